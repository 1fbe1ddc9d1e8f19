-- The sample level's texts.
local t = Global.StringTable.Level
t.CAKC001TO = "Welcome to the sample level."
t.CAKC002TO = "You found the sign that talks. Will you climb the ledge for the gem?"
t.CAKC003TO = "Yes, I will."
t.CAKC004TO = "Not today."
t.CAKC005TO = "Good luck: the ramp is by the west wall."
t.CAKC006TO = "Then just enjoy the room."
t.CAKC007TO = "Gems: %d"
t.CAKC008TO = "Checkpoint"
