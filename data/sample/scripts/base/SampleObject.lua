-- The base class of the sample's script objects: every state message the
-- engine sends reaches it, and an object that has nothing more to do for a
-- message leaves it at that.
-- (In the folder "base": the pack holds its classes in the order of their
-- names, and a class is made after the class it derives from.)
function SampleObject()
  local o = CreateObject(nil)
  o.setState = function(self, s) APISetState(self, s) end
  -- Whether the object is of the class (its "Type", which CreateObject
  -- writes) or derives from it; the engine asks it to tell a prop's kind.
  -- Every sample class derives from this one directly.
  o.IsA = function(self, name)
    local want = strlower(name or "")
    return want == strlower(self.Type or "") or want == "base.sampleobject"
  end
  local done = function(self) self.pendingStateMessage = nil end
  o.onSpawn = done
  o.onPreBeginLevel = done
  o.onBeginLevel = done
  o.onPostBeginLevel = done
  o.onEndLevel = done
  return o
end
