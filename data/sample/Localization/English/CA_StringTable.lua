-- The sample level's texts.
local t = Global.StringTable.Level
t.CAKC001TO = "Welcome to the sample level."
