-- A rope barrier: a springy rope stretched level from where it is placed
-- along +x by "length" (400 unless the placement's variables say
-- otherwise). Pressed into from either side it pushes back out to that
-- side and bends round the one pressing; let go, it shakes and settles. It
-- is not a mode of moving: the player stays on foot.
function RopeBarrier()
  local o = CreateObject("base.SampleObject")
  o.EntityType = "ERopeEntity"
  o.length = 400
  o.onBeginLevel = function(self)
    local x, y, z = GetAbsPosition(self)
    RopeSetStart(self, x, y, z)
    RopeSetEnd(self, x + self.length, y, z)
    self.pendingStateMessage = nil
  end
  return o
end
