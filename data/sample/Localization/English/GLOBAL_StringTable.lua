-- The sample's game-wide texts.
local t = Global.StringTable.Global
t.GLZJ005TO = "Loading..."
t.GLZE018TO = "The saved game could not be read."
