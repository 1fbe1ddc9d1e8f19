-- The player's script class "Ruzi": the stand-in of the sample makes no
-- emitters of its own and leaves lock-on, dust and the slide sound alone.
-- It keeps the player's statistics ("stats", a saved table: the HUD's gem
-- counter reads "stats.arrowheads") and, when the game is saved, lets the
-- level script put its state into the saved tables first.
-- (It stands alone: the pack makes classes in the order of their names, so
-- it cannot derive from a class in "base".)
function Ruzi()
  local o = CreateObject(nil)
  o.setState = function(self, s) APISetState(self, s) end
  local done = function(self) self.pendingStateMessage = nil end
  o.onSpawn = function(self)
    self.stats = self.stats or {}
    if Global then
      Global.player = self
      Global:startStats(self)
      self.saved = Global.saved
    end
    self.pendingStateMessage = nil
  end
  o.onPreBeginLevel = done
  o.onBeginLevel = done
  o.onPostBeginLevel = done
  o.onEndLevel = done
  o.onSaving = function(self)
    local level = FindScriptObject("LevelScript")
    if level and level.onSaving then level:onSaving() end
  end
  o.createEmitters = function(self) return nil, nil end
  o.initEmitters = function(self, a, b) end
  o.setZLock = function(self, on) end
  o.onEnableDust = function(self, on) end
  o.onEnableSlideSound = function(self, on) end
  return o
end
