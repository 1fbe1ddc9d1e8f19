-- The game-wide script object: holds the string tables and the state the
-- scripts keep from level to level. The tables belong to the object made
-- from the class (its spawn), not to the class itself, whose tables are
-- read-only.
function GlobalClass()
  local o = CreateObject("base.SampleObject")
  o.onSpawn = function(self)
    Global = self
    self.StringTable = { Global = {}, Level = {} }
    self.saved = {}
    -- The player's statistics; saved games keep them with the saved state.
    self.player = { stats = {}, saved = self.saved }
    self.pendingStateMessage = nil
  end
  -- A new game starts with nothing kept from an earlier one.
  o.prepareNewGame = function(self)
    self.saved = {}
    self.player = { stats = {}, saved = self.saved }
    print("global: new game")
  end
  return o
end
