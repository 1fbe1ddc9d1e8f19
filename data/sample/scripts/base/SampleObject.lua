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
  -- A hall's level script: says the stage once, the first time it is
  -- reached, with the player's place and input mode under the hall's
  -- stagePrefix, and counts it as a card: the player's statistics
  -- ("stats.cardsInInv", the stats page's Cards) and the HUD's card counter
  -- show the stages done in the hall (it keeps self.reached and self.done,
  -- which the hall makes as its level begins).
  o.reach = function(self, stage)
    if self.reached[stage] then return end
    self.reached[stage] = 1
    self.done = self.done + 1
    local x, y, z = GetPlayerPosition()
    print(format("%s: %s at %.0f %.0f %.0f handler %d", self.stagePrefix, stage, x, y, z, GetControlHandler()))
    Global.player.stats.cardsInInv = self.done
    UI_SetNumCollectibles("PSICards", self.done)
    flush()
  end
  local done = function(self) self.pendingStateMessage = nil end
  o.onSpawn = done
  o.onPreBeginLevel = done
  o.onBeginLevel = done
  o.onPostBeginLevel = done
  o.onEndLevel = done
  return o
end
