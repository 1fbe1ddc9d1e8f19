-- A water surface: a placed mesh that the water drawer fills in each frame
-- (it reflects nothing: no reflection texture).
function Water()
  local o = CreateObject("base.SampleObject")
  o.onBeginLevel = function(self)
    SetEntityFlag(self, ENTITY_REFLECTOR, 1)
    self.pendingStateMessage = nil
  end
  return o
end
