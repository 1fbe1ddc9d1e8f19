-- What the recorded plays of the sample's halls share, appended to the
-- sample's boot script before a play's own lines. A play is the table
-- recorded_play(name, mode, timer, watchAction) makes: from start-up the
-- game's own recorder records the input under the play's name (mode
-- "record") or plays the committed recording back ("replay"). Once the front
-- end's first scene is up the sample level is asked for. Every tenth of a
-- second of simulated time the play's timer says each change of level, input
-- mode and (with watchAction) the player's action, keeping the time of the
-- change; reports what the one who records steers by ("<name> e2e: at ...":
-- the player's place, the camera's axes and the input mode); calls the
-- play's own shoot(play, level, handler, action, x, y, z), which takes the
-- pictures when the game reaches them, so that a replay takes them in the
-- same frames; and says when the playback is done. Each level load starts a
-- fresh interpreter and these lines again: the recorder carries on.

function recorded_play_shot(play, name)
  if play.shots[name] then return end
  play.shots[name] = 1
  CaptureScreenShot(0, 1)
  print(play.name .. " e2e: shot " .. name)
end

-- What changed since the last tick, said once; the time it changed kept.
function recorded_play_watch(play, key, value, words)
  if play[key] == value then return end
  play[key] = value
  play[key .. "Since"] = play.t
  print(format("%s e2e: %s %s", play.name, words, tostring(value)))
end

function recorded_play_tick(play)
  play.t = play.t + 0.1
  local level = GetCurrentLevelName() or ""
  recorded_play_watch(play, "level", level, "level")
  if (level == "CABU" or level == "STMU") and not play.asked then
    play.asked = 1
    LoadNewLevel("CAKC")
  end
  local handler = GetControlHandler()
  recorded_play_watch(play, "handler", handler, "handler")
  local action = ""
  if play.watchAction then
    local ruzi = FindScriptObject("Ruzi", 1)
    action = ruzi and GetActionState(ruzi) or ""
    recorded_play_watch(play, "action", action, "action")
  end
  local x, y, z = GetPlayerPosition()
  local vx, vy, vz = GetCameraViewVector()
  local rx, ry, rz = GetCameraRightVector()
  if x and vx and rx then
    print(format("%s e2e: at %.1f pos %.1f %.1f %.1f view %.3f %.3f right %.3f %.3f handler %d",
                 play.name, play.t, x, y, z, vx, vz, rx, rz, handler))
  end
  if play.shoot then play.shoot(play, strlower(level), handler, action, x, y, z) end
  if play.mode == "replay" and IsPlaybackDone() == 1 and not play.done then
    play.done = 1
    print(play.name .. " e2e: playback done")
  end
  flush()
  -- A recorder in step with the game (the run's boot lines then define
  -- recorded_play_in_step) has the game wait here after each report until
  -- it has read it and set its keys.
  if x and vx and rx and play.mode == "record" and recorded_play_in_step then recorded_play_in_step() end
end

function recorded_play(name, mode, timer, watchAction)
  local play = { name = name, mode = mode, timer = timer, watchAction = watchAction, t = 0, shots = {},
                 level = "", levelSince = 0, handler = -1, handlerSince = 0, action = "", actionSince = 0 }
  local sampleHook = run_hook
  run_hook = function(hookName)
    local play = %play
    if hookName == "startup" then
      if play.mode == "record" and IsRecordMode() == 0 then
        RecordControllerInput(play.name)
      elseif play.mode == "replay" and IsPlaybackMode() == 0 and IsRecordMode() == 0 and GetCurrentLevelName() == "" then
        PlaybackControllerInput(play.name)
      end
      Global["onTimer" .. play.timer] = function(self) recorded_play_tick(%play) end
      CreateNamedTimer(Global, 0.1, play.timer, 1000000)
    end
    %sampleHook(hookName)
  end
  return play
end
