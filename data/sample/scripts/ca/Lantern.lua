-- The lantern in the powers' room: an item to pick up. The level script
-- hides it and hands its name to the player's inventory; the open knapsack
-- shows it on its ring, and the bubble's inventory wheel (key 1) by its
-- picture, Textures/icons/InventoryItems/Lantern.tga.
function Lantern()
  local o = CreateObject("base.SampleObject")
  o.pickupSpriteName = "Lantern"
  return o
end
