-- Lines the powers' end-to-end run appends to the sample's boot script
-- (after a line that sets powers_mode to "record" or "replay"). From
-- start-up the game's own recorder records the input ("powers"), or plays
-- the committed recording back. Once the front end's first scene is up the
-- sample level is asked for; the player walks from its ledge into the
-- powers' room. Every tenth of a second of simulated time a timer of the
-- game-wide object reports what the one who records steers by (the
-- player's place, the camera's axes, the input mode and the player's
-- action), and takes the pictures when the game reaches them, so that a
-- replay takes them in the same frames:
--   "bubble"     the power wheel open, when its pointer first moves (the
--                world, and with it every timer, stands still while the
--                bubble is open: the level script says when the pointer
--                moves, and the lines below listen to what is printed);
--   "psi blast"  the player's psi blast, in its first tenth of a second
--                (before the blast leaves and breaks the target);
--   "telekinesis" the crate held up by the claw, when the level script
--                first says so;
--   "fire"       the woodpile alight, when the level script says so;
--   "knapsack"   the knapsack open, a second and a half after the player
--                began opening it (the ring open and the lantern on it
--                grown to its full size).
powers = recorded_play("powers", powers_mode, "Powers", 1)

function powers.shoot(play, level, handler, action, x, y, z)
  if level ~= "capo" then return end
  if action == "Psi Blast" then recorded_play_shot(play, "psi blast") end
  if action == "PsackOpen" and play.t - play.actionSince >= 1.5 then recorded_play_shot(play, "knapsack") end
end

-- The level script says each move of the wheel's pointer ("powers: wheel
-- None"); these lines listen to what is printed.
powers_print = print
function print(...)
  call(powers_print, arg)
  if arg[1] == "powers: wheel None" then recorded_play_shot(powers, "bubble") end
  if strfind(arg[1] or "", "^powers: crate held at") then recorded_play_shot(powers, "telekinesis") end
  if strfind(arg[1] or "", "^powers: alight at") then recorded_play_shot(powers, "fire") end
end
