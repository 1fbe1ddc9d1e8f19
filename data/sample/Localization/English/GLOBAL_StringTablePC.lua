-- Texts of the PC version that differ from the others: none in the sample.
local t = Global.StringTable.Global
