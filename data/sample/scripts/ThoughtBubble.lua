-- The script class "ThoughtBubble" of the player's companion: the sample's
-- companion has no sounds or emitter changes of its own, so the calls the
-- engine makes on it (its speed each frame, rolling, the double jump) are
-- answered and left at that. The engine puts the ids of the companion's six
-- emitters in rollEmitter, jumpEmitter, spiroEmitter and subEmitter0..2.
-- (It stands alone: the pack makes classes in the order of their names.)
function ThoughtBubble()
  local o = CreateObject(nil)
  o.setState = function(self, s) APISetState(self, s) end
  local done = function(self) self.pendingStateMessage = nil end
  o.onSpawn = done
  o.onPreBeginLevel = done
  o.onBeginLevel = done
  o.onPostBeginLevel = done
  o.onEndLevel = done
  o.onBubbleUpdate = function(self, speed, rolling) end
  o.onRollStart = function(self) end
  o.onRollEnd = function(self) end
  -- The player springs off the companion in mid-air: a level script that
  -- listens is told.
  o.onDoubleJumpStart = function(self)
    local level = FindScriptObject("LevelScript", 1)
    if level and level.onCompanionSprings then level:onCompanionSprings(self) end
  end
  o.onDoubleJumpEnd = function(self) end
  return o
end
