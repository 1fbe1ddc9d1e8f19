-- The base class of the sample's script objects: every state message the
-- engine sends reaches it, and an object that has nothing more to do for a
-- message leaves it at that.
-- (In the folder "base": the pack holds its classes in the order of their
-- names, and a class is made after the class it derives from.)
function SampleObject()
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
