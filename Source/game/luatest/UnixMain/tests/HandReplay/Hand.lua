-- Lines a hand-like run appends to the sample's boot script (after a line
-- that sets hand_mode to "record" or "replay"). From start-up the game's own
-- recorder records the input ("hand"), or plays a recording back. Once the
-- front end's first scene is up the sample level is asked for. Every tenth
-- of a second of simulated time a timer of the game-wide object reports
-- what a player sees of himself (his place, the camera's axes, the input
-- mode, the action his figure plays and the level); it takes no pictures.
hand = recorded_play("hand", hand_mode, "Hand", 1)
