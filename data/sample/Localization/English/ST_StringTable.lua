-- The main-menu scene's texts: its title and door labels are the game's
-- own (GLOBAL_StringTable), so the scene has none of its own.
local t = Global.StringTable.Level
-- The goal the scene lists in the journal.
t.STMU020TO = "Walk to a door and pick it: a new game, continue, load or options."
