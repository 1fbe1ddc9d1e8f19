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
    self.pendingStateMessage = nil
  end
  return o
end
