-- The sample game's boot script. Start-up and shut-down call run_hook; the
-- game itself starts from the title page's launcher, which plays the
-- opening movies and asks for the bunkhouse (a first start) or the
-- main-menu scene (a returning player).
function run_hook(name)
  print("hook " .. name)
end

-- The menus call this once at start-up to fill the official level list.
-- Its first entry, "Start Here", is the menus' own and leads back to the
-- launcher; the sample adds its level in a group of its own, which also
-- gives saved games and the journal the level's title and description.
function SetupLevelMenu()
  local group = AddPolishedMenuTitle("/GLZL001TO/")
  AddLevelsToPolishedMenu(group, "CAKC", "/GLZL002TO/")
end
