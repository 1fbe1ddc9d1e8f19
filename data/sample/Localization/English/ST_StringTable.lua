-- The main-menu scene's texts: its title and door labels are the game's
-- own (GLOBAL_StringTable), so the scene has none of its own.
local t = Global.StringTable.Level
