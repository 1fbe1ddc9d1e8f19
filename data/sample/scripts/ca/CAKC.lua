-- The sample level's script: says when the level begins and ends.
function CAKC()
  local o = CreateObject(nil)
  o.setState = function(self, s) APISetState(self, s) end
  o.onBeginLevel = function(self)
    print("sample level: begin")
    self.pendingStateMessage = nil
  end
  o.onEndLevel = function(self)
    print("sample level: end")
  end
  return o
end
