-- The script class "TKClaw" of the telekinesis claws: the engine puts the
-- id of the claw's line emitter in lineEmitter and calls ReleaseTarget when
-- the claw lets its object go; the sample has nothing to do then.
-- (It stands alone: the pack makes classes in the order of their names.)
function TKClaw()
  local o = CreateObject(nil)
  o.setState = function(self, s) APISetState(self, s) end
  local done = function(self) self.pendingStateMessage = nil end
  o.onSpawn = done
  o.onPreBeginLevel = done
  o.onBeginLevel = done
  o.onPostBeginLevel = done
  o.onEndLevel = done
  o.ReleaseTarget = function(self) end
  return o
end
