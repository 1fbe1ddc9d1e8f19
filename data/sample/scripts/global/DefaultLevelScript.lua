-- The level script of a level that brings none of its own.
function DefaultLevelScript()
  local o = CreateObject(nil)
  o.setState = function(self, s) APISetState(self, s) end
  o.onSpawn = function(self) self.pendingStateMessage = nil end
  o.onPreBeginLevel = function(self) self.pendingStateMessage = nil end
  o.onBeginLevel = function(self) self.pendingStateMessage = nil end
  o.onPostBeginLevel = function(self) self.pendingStateMessage = nil end
  return o
end
