-- PC texts of the main-menu scene: none.
local t = Global.StringTable.Level
