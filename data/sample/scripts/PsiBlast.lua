-- The script class "PsiBlast" of the player's six psi blasts: the sample
-- draws no beam or explosion, so the blast's messages (Fire, FireExternal,
-- Detonate, Deflected, DeflectedFX, BlastDead, Chain) find no handler and
-- are dropped; it only answers the state messages every object receives.
-- It stands alone: the pack makes classes in the order of their names.
function PsiBlast()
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
