-- The flames on the woodpile of the powers' room: out of sight until the
-- woodpile catches fire and shows them.
function Flames()
  local o = CreateObject("base.SampleObject")
  o.onBeginLevel = function(self)
    SetEntityVisible(self, 0)
    self.pendingStateMessage = nil
  end
  return o
end
