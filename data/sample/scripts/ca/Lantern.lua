-- The lantern in the powers' room: an item to pick up. The level script
-- hides it and hands its name to the player's inventory; the open knapsack
-- shows it on its ring.
function Lantern()
  local o = CreateObject("base.SampleObject")
  return o
end
