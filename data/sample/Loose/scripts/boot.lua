-- The sample game's boot script. Start-up and shut-down call run_hook;
-- start-up asks for the sample level the way the level menu does.
function run_hook(name)
  print("hook " .. name)
  if name == "startup" and LoadNewLevel then
    LoadNewLevel("CAKC")
  end
end

-- The menus call this once at start-up; the sample has no level menu.
function SetupLevelMenu()
end
