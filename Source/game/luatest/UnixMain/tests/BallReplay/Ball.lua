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
ball = { t = 0, level = "", handler = -1, handlerSince = 0, action = "", actionSince = 0, shots = {} }

function ball_shot(name)
  if ball.shots[name] then return end
  ball.shots[name] = 1
  CaptureScreenShot(0, 1)
  print("ball e2e: shot " .. name)
end

-- What changed since the last tick, said once; the time it changed kept.
function ball_watch(key, value, words)
  if ball[key] == value then return end
  ball[key] = value
  ball[key .. "Since"] = ball.t
  print(format("ball e2e: %s %s", words, tostring(value)))
end

function ball_tick(self)
  ball.t = ball.t + 0.1
  local level = GetCurrentLevelName() or ""
  ball_watch("level", level, "level")
  if (level == "CABU" or level == "STMU") and not ball.asked then
    ball.asked = 1
    LoadNewLevel("CAKC")
  end
  local handler = GetControlHandler()
  ball_watch("handler", handler, "handler")
  local ruzi = FindScriptObject("Ruzi", 1)
  local action = ruzi and GetActionState(ruzi) or ""
  ball_watch("action", action, "action")
  local x, y, z = GetPlayerPosition()
  local vx, vy, vz = GetCameraViewVector()
  local rx, ry, rz = GetCameraRightVector()
  if x and vx and rx then
    print(format("ball e2e: at %.1f pos %.1f %.1f %.1f view %.3f %.3f right %.3f %.3f handler %d",
                 ball.t, x, y, z, vx, vz, rx, rz, handler))
  end
  if strlower(level) == "cawb" then
    if handler == kCONTROL_BALL and action == "Bubble Walk" and ball.t - ball.actionSince >= 0.5 then
      ball_shot("ball")
    end
    if handler == kCONTROL_CANOE and action == "Canoe Move" and z and z > 850 then ball_shot("canoe") end
  end
  if ball_mode == "replay" and IsPlaybackDone() == 1 and not ball.done then
    ball.done = 1
    print("ball e2e: playback done")
  end
  flush()
end

ball_sampleHook = run_hook
function run_hook(name)
  if name == "startup" then
    -- Each level load starts a fresh interpreter and this hook again: the
    -- recorder carries on with what it was doing.
    if ball_mode == "record" and IsRecordMode() == 0 then
      RecordControllerInput("ball")
    elseif ball_mode == "replay" and IsPlaybackMode() == 0 and IsRecordMode() == 0 and GetCurrentLevelName() == "" then
      PlaybackControllerInput("ball")
    end
    Global.onTimerBall = ball_tick
    CreateNamedTimer(Global, 0.1, "Ball", 1000000)
  end
  ball_sampleHook(name)
end
