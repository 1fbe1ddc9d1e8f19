-- The script class "dummy": a script object for engine-made helpers (the
-- telekinesis hand) that need a name scripts can find and nothing more.
function dummy()
  local o = CreateObject(nil)
  o.setState = function(self, s) APISetState(self, s) end
  local done = function(self) self.pendingStateMessage = nil end
  o.onSpawn = done
  o.onPreBeginLevel = done
  o.onBeginLevel = done
  o.onPostBeginLevel = done
  o.onEndLevel = done
  return o
end
