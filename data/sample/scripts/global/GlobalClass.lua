-- The game-wide script object: holds the string tables and the state the
-- scripts keep from level to level. The tables belong to the object made
-- from the class (its spawn), not to the class itself, whose tables are
-- read-only. "player" is the player's script object, whose "stats" and
-- this object's "saved" are what a saved game keeps; the player reaches
-- "saved" as its own "saved".
function GlobalClass()
  local o = CreateObject("base.SampleObject")
  o.onSpawn = function(self)
    Global = self
    self.StringTable = { Global = {}, Level = {} }
    self.saved = {}
    local ruzi = FindScriptObject("Ruzi")
    if ruzi then
      self.player = ruzi
      ruzi.stats = ruzi.stats or {}
      ruzi.saved = self.saved
    end
    self.pendingStateMessage = nil
  end
  return o
end
