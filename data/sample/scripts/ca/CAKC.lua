-- The sample level's script: greets the player in the game's language when
-- the level begins, and says when it ends.
function CAKC()
  local o = CreateObject("base.SampleObject")
  o.onBeginLevel = function(self)
    print("sample level: begin")
    print(Global.StringTable.Level.CAKC001TO)
    self.pendingStateMessage = nil
  end
  o.onEndLevel = function(self)
    print("sample level: end")
    self.pendingStateMessage = nil
  end
  return o
end
