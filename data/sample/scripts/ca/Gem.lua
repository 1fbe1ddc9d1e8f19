-- The gem on the ledge, the level's one collectible: the level script hides
-- it once the player has picked it up.
function Gem()
  local o = CreateObject("base.SampleObject")
  return o
end
