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
onfoot = { t = 0, level = "", handler = -1, action = "", shots = {} }

function onfoot_shot(name)
  if onfoot.shots[name] then return end
  onfoot.shots[name] = 1
  CaptureScreenShot(0, 1)
  print("onfoot e2e: shot " .. name)
end

-- What changed since the last tick, said once.
function onfoot_watch(key, value, words)
  if onfoot[key] == value then return end
  onfoot[key] = value
  print(format("onfoot e2e: %s %s", words, tostring(value)))
end

function onfoot_tick(self)
  onfoot.t = onfoot.t + 0.1
  local level = GetCurrentLevelName() or ""
  onfoot_watch("level", level, "level")
  if (level == "CABU" or level == "STMU") and not onfoot.asked then
    onfoot.asked = 1
    LoadNewLevel("CAKC")
  end
  local handler = GetControlHandler()
  onfoot_watch("handler", handler, "handler")
  local ruzi = FindScriptObject("Ruzi", 1)
  local action = ruzi and GetActionState(ruzi) or ""
  onfoot_watch("action", action, "action")
  local x, y, z = GetPlayerPosition()
  local vx, vy, vz = GetCameraViewVector()
  local rx, ry, rz = GetCameraRightVector()
  if x and vx and rx then
    print(format("onfoot e2e: at %.1f pos %.1f %.1f %.1f view %.3f %.3f right %.3f %.3f handler %d",
                 onfoot.t, x, y, z, vx, vz, rx, rz, handler))
  end
  if strlower(level) == "caft" then
    if action == "Hang Still" then onfoot_shot("hang") end
    local hall = FindScriptObject("LevelScript", 1)
    if onfoot.shots["hang"] and hall and hall.reached and hall.reached["riding"] then onfoot_shot("mover") end
    if hall and hall.reached and hall.reached["bounce"] then
      if onfoot.lastY and y < onfoot.lastY then onfoot.down = (onfoot.down or 0) + 1 end
      if onfoot.down == 2 then onfoot_shot("bounce") end
      onfoot.lastY = y
    end
  end
  if onfoot_mode == "replay" and IsPlaybackDone() == 1 and not onfoot.done then
    onfoot.done = 1
    print("onfoot e2e: playback done")
  end
  flush()
end

onfoot_sampleHook = run_hook
function run_hook(name)
  if name == "startup" then
    -- Each level load starts a fresh interpreter and this hook again: the
    -- recorder carries on with what it was doing.
    if onfoot_mode == "record" and IsRecordMode() == 0 then
      RecordControllerInput("onfoot")
    elseif onfoot_mode == "replay" and IsPlaybackMode() == 0 and IsRecordMode() == 0 and GetCurrentLevelName() == "" then
      PlaybackControllerInput("onfoot")
    end
    Global.onTimerOnFoot = onfoot_tick
    CreateNamedTimer(Global, 0.1, "OnFoot", 1000000)
  end
  onfoot_sampleHook(name)
end
