-- PC texts of the sample level: none differ.
local t = Global.StringTable.Level
