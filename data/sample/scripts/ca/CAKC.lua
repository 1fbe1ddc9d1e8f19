-- The sample level's script: says when the level begins and ends.
function CAKC()
  local o = CreateObject("base.SampleObject")
  o.onBeginLevel = function(self)
    print("sample level: begin")
    self.pendingStateMessage = nil
  end
  o.onEndLevel = function(self)
    print("sample level: end")
    self.pendingStateMessage = nil
  end
  return o
end
