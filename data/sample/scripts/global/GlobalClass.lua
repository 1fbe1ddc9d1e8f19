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
    self:attachPlayer()
    self.pendingStateMessage = nil
  end
  -- The player's script object as "player", with its statistics and this
  -- object's "saved" as its own (a plain table while there is no player).
  o.attachPlayer = function(self)
    self.player = FindScriptObject("Ruzi") or self.player or {}
    self:startStats(self.player)
    self.player.saved = self.saved
  end
  -- The statistics a player starts with: the HUD's lives counter reads
  -- "stats.ruziLives", its health meter "stats.psiHealth" out of
  -- "stats.maxHealth" (four to a lobe). A saved game's statistics keep
  -- their own counts. (A player with no health at all left the meter
  -- starting to show him full again every frame, and the lives display,
  -- which fades with the meter, stood faintly at the top left in play.)
  o.startingLives = 3
  o.startingHealth = 12
  o.startStats = function(self, player)
    player.stats = player.stats or {}
    player.stats.ruziLives = player.stats.ruziLives or self.startingLives
    player.stats.maxHealth = player.stats.maxHealth or self.startingHealth
    player.stats.psiHealth = player.stats.psiHealth or player.stats.maxHealth
  end
  -- A new game starts with nothing kept from an earlier one.
  o.prepareNewGame = function(self)
    self.saved = {}
    if self.player then self.player.stats = {} end
    self:attachPlayer()
    print("global: new game")
  end
  return o
end
