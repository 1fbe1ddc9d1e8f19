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
-- The signs over the doors: the halls the sample level's doors lead to,
-- and the door back in every hall.
t.CAKC010TO = "The Course"
t.CAKC011TO = "Powers' Room"
t.CAKC012TO = "Ball and Boat"
t.CAKC013TO = "On-Foot Hall"
t.CAKC014TO = "Back to the Sample"
-- The bunkhouse's profile screen: its titles (making a new profile, or
-- choosing one to load), a bunk's label, its prompts and the name
-- keyboard's caption. A prompt's lines answer Jump, then Attack, then
-- Cancel.
t.CAZJ000TO = "Choose a bunk for your new profile"
t.CAZJ001TO = "Choose your profile"
t.CAZJ002TO = "Profile"
t.CAZJ003TO = "Empty bunk"
t.CAZJ004TO = "Jump: choose this bunk"
t.CAZJ005TO = "Jump: make a new profile here\nAttack: delete this profile"
t.CAZJ007TO = "Type your name"
