-- Lines the course's end-to-end run appends to the sample's boot script
-- (after a line that sets course_mode to "record" or "replay"). From
-- start-up the game's own recorder records the input, or plays back the
-- committed recording "course". Once the front end has loaded its first
-- scene the sample level is asked for; the player walks from it into the
-- course. A timer of the game-wide object reports, every tenth of a
-- simulated second, what the one who records steers by, and takes the
-- pictures at moments the game itself decides (so that a replay takes them
-- at the same frames as any other):
--   "ladder"  on the ladder, a second after getting on;
--   "pole"    on the pole, 1.5 s after getting on, as he climbs it (the
--             camera held behind him and a little to his left);
--   "rail"    on the rail, 0.3 s after getting on;
--   "tightrope" on the tightrope, a second after getting on;
--   "trapeze" on the trapeze, once half a second after getting on it
--             swings through the bottom (faster than 250 degrees a
--             second).
-- On the trapeze it also reports the swing's speed (degrees a second,
-- toward -x while negative), which the one who records lets go by.
-- Every level load starts a fresh interpreter, and this table with it.
course = recorded_play("course", course_mode, "Course")

function course.shoot(play, level, handler, action, x, y, z)
  if level ~= "caco" then return end
  if handler == 15 and play.t - play.handlerSince >= 1 then recorded_play_shot(play, "ladder") end
  if handler == 6 and play.t - play.handlerSince >= 1.5 then recorded_play_shot(play, "pole") end
  if handler == 16 and play.t - play.handlerSince >= 0.3 then recorded_play_shot(play, "rail") end
  if handler == 7 and play.t - play.handlerSince >= 1 then recorded_play_shot(play, "tightrope") end
  if handler == 4 then
    local trapeze = FindScriptObject("Trapeze")
    local swing = trapeze and TrapezeGetSwingSpeed(trapeze) or 0
    print(format("course e2e: swing %.0f", swing))
    if play.t - play.handlerSince >= 0.5 and abs(swing) > 250 then recorded_play_shot(play, "trapeze") end
  end
end
