-- The script side of the engine's particle emitters (the clairvoyance
-- cloud): it only answers the state messages every object receives.
-- It stands alone: the pack makes this class before those of "base".
function ParticleEmitter()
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
