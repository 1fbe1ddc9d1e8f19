-- Lines the on-foot end-to-end run appends to the sample's boot script
-- (after a line that sets onfoot_mode to "record" or "replay"). From
-- start-up the game's own recorder records the input ("onfoot"), or plays
-- the committed recording back. Once the front end's first scene is up the
-- sample level is asked for; the player walks from its south-east corner
-- into the on-foot hall. Every tenth of a second of simulated time a timer
-- of the game-wide object reports what the one who records steers by (the
-- player's place, the camera's axes and the input mode) and the player's
-- action when it changes, and takes the pictures when the game reaches
-- them, so that a replay takes them in the same frames:
--   "hang"   the player hanging from the ledge, at the first tick he is in
--            the still hang after dropping into it;
--   "mover"  the player riding the mover, at the first tick after the
--            level says he rides it;
--   "bounce" the player thrown up by the trampoline, at the second tick
--            after the level says it let him go at which he is lower than
--            at the tick before (just past the top, over the loft: by then
--            the chase camera, which trails the fast rise, has him whole in
--            its view).
onfoot = recorded_play("onfoot", onfoot_mode, "OnFoot", 1)

function onfoot.shoot(play, level, handler, action, x, y, z)
  if level ~= "caft" then return end
  if action == "Hang Still" then recorded_play_shot(play, "hang") end
  local hall = FindScriptObject("LevelScript", 1)
  if play.shots["hang"] and hall and hall.reached and hall.reached["riding"] then recorded_play_shot(play, "mover") end
  if hall and hall.reached and hall.reached["bounce"] then
    if play.lastY and y < play.lastY then play.down = (play.down or 0) + 1 end
    if play.down == 2 then recorded_play_shot(play, "bounce") end
    play.lastY = y
  end
end
