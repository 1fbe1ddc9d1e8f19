-- The player's script class "Ruzi": the stand-in of the sample makes no
-- emitters of its own and leaves lock-on, dust and the slide sound alone.
-- (It stands alone: the pack makes classes in the order of their names, so
-- it cannot derive from a class in "base".)
function Ruzi()
  local o = CreateObject(nil)
  o.setState = function(self, s) APISetState(self, s) end
  local done = function(self) self.pendingStateMessage = nil end
  o.onSpawn = done
  o.onPreBeginLevel = done
  o.onBeginLevel = done
  o.onPostBeginLevel = done
  o.onEndLevel = done
  o.createEmitters = function(self) return nil, nil end
  o.initEmitters = function(self, a, b) end
  o.setZLock = function(self, on) end
  o.onEnableDust = function(self, on) end
  o.onEnableSlideSound = function(self, on) end
  return o
end
