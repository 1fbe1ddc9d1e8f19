-- Lines the ball's end-to-end run appends to the sample's boot script
-- (after a line that sets ball_mode to "record" or "replay"). From
-- start-up the game's own recorder records the input ("ball"), or plays
-- the committed recording back. Once the front end's first scene is up the
-- sample level is asked for; the player walks from its east wall into the
-- hall of the ball and the boat. Every tenth of a second of simulated time
-- a timer of the game-wide object reports what the one who records steers
-- by (the player's place, the camera's axes, the input mode and the
-- player's action), and takes the pictures when the game reaches them, so
-- that a replay takes them in the same frames:
--   "ball"   the player rolling the ball along the lane, half a second
--            after he set off;
--   "canoe"  the player paddling the canoe out over the pool.
ball = recorded_play("ball", ball_mode, "Ball", 1)

function ball.shoot(play, level, handler, action, x, y, z)
  if level ~= "cawb" then return end
  if handler == kCONTROL_BALL and action == "Bubble Walk" and play.t - play.actionSince >= 0.5 then
    recorded_play_shot(play, "ball")
  end
  -- (before z 850, where the hall puts him ashore within a tenth of a second)
  if handler == kCONTROL_CANOE and action == "Canoe Move" and z and z > 780 then recorded_play_shot(play, "canoe") end
end
