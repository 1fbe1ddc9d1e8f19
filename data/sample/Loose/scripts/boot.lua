-- The sample game's boot script. Start-up and shut-down call run_hook; the
-- game itself starts from the title page's launcher, which plays the
-- opening movies and asks for the bunkhouse (a first start) or the
-- main-menu scene (a returning player).
function run_hook(name)
  print("hook " .. name)
end

-- The menus call this once at start-up to fill the official level list.
-- Its first entry, "Start Here", is the menus' own and leads back to the
-- launcher; the sample adds each of its levels in a group of its own, which
-- also gives saved games, Continue, Load and the journal the level's title
-- and description.
function SetupLevelMenu()
  local levels = {
    { "CAKC", "/GLZL001TO/", "/GLZL002TO/" },
    { "CACO", "/GLZL003TO/", "/GLZL004TO/" },
    { "CAPO", "/GLZL005TO/", "/GLZL006TO/" },
    { "CAWB", "/GLZL007TO/", "/GLZL008TO/" },
    { "CAFT", "/GLZL009TO/", "/GLZL010TO/" },
  }
  for i = 1, getn(levels) do
    local level = levels[i]
    AddLevelsToPolishedMenu(AddPolishedMenuTitle(level[2]), level[1], level[3])
  end
end
