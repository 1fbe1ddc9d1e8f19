-- A rail to slide along: a placed mesh whose line runs straight ahead
-- (+z of its frame) from its start by "length" (600 unless the placement's
-- variables say otherwise), "height" (10) above the floor, its normal up.
-- The player's on-foot mode takes it by this class when his body meets it,
-- and the rail mode slides him along it to its far end.
function Railslide()
  local o = CreateObject("base.SampleObject")
  o.length = 600
  o.height = 10
  o.onBeginLevel = function(self)
    StartLineCollision()
    AddLineCollision(0, self.height, 0, 0, 1, 0)
    AddLineCollision(0, self.height, self.length, 0, 1, 0)
    EndLineCollision(self, 8)
    self.pendingStateMessage = nil
  end
  return o
end
