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
powers = { t = 0, level = "", handler = -1, handlerSince = 0, action = "", actionSince = 0, shots = {} }

function powers_shot(name)
  if powers.shots[name] then return end
  powers.shots[name] = 1
  CaptureScreenShot(0, 1)
  print("powers e2e: shot " .. name)
end

-- What changed since the last tick, said once; the time it changed kept.
function powers_watch(key, value, words)
  if powers[key] == value then return end
  powers[key] = value
  powers[key .. "Since"] = powers.t
  print(format("powers e2e: %s %s", words, tostring(value)))
end

function powers_tick(self)
  powers.t = powers.t + 0.1
  local level = GetCurrentLevelName() or ""
  powers_watch("level", level, "level")
  if (level == "CABU" or level == "STMU") and not powers.asked then
    powers.asked = 1
    LoadNewLevel("CAKC")
  end
  local handler = GetControlHandler()
  powers_watch("handler", handler, "handler")
  local ruzi = FindScriptObject("Ruzi", 1)
  local action = ruzi and GetActionState(ruzi) or ""
  powers_watch("action", action, "action")
  local x, y, z = GetPlayerPosition()
  local vx, vy, vz = GetCameraViewVector()
  local rx, ry, rz = GetCameraRightVector()
  if x and vx and rx then
    print(format("powers e2e: at %.1f pos %.1f %.1f %.1f view %.3f %.3f right %.3f %.3f handler %d",
                 powers.t, x, y, z, vx, vz, rx, rz, handler))
  end
  if strlower(level) == "capo" then
    if action == "Psi Blast" then powers_shot("psi blast") end
    if action == "PsackOpen" and powers.t - powers.actionSince >= 1.5 then powers_shot("knapsack") end
  end
  if powers_mode == "replay" and IsPlaybackDone() == 1 and not powers.done then
    powers.done = 1
    print("powers e2e: playback done")
  end
  flush()
end

-- The level script says each move of the wheel's pointer ("powers: wheel
-- None"); these lines listen to what is printed.
powers_print = print
function print(...)
  call(powers_print, arg)
  if arg[1] == "powers: wheel None" then powers_shot("bubble") end
  if strfind(arg[1] or "", "^powers: crate held at") then powers_shot("telekinesis") end
  if strfind(arg[1] or "", "^powers: alight at") then powers_shot("fire") end
end

powers_sampleHook = run_hook
function run_hook(name)
  if name == "startup" then
    -- Each level load starts a fresh interpreter and this hook again: the
    -- recorder carries on with what it was doing.
    if powers_mode == "record" and IsRecordMode() == 0 then
      RecordControllerInput("powers")
    elseif powers_mode == "replay" and IsPlaybackMode() == 0 and IsRecordMode() == 0 and GetCurrentLevelName() == "" then
      PlaybackControllerInput("powers")
    end
    Global.onTimerPowers = powers_tick
    CreateNamedTimer(Global, 0.1, "Powers", 1000000)
  end
  powers_sampleHook(name)
end
