-- Lines the end-to-end run appends to the sample's boot script (after a line
-- that sets e2e_mode to "record" or "replay"). From start-up the game's own
-- recorder records the input, or plays back the committed recording
-- "e2e"; a timer of the game-wide object reports, every tenth of a
-- simulated second, what the one who records needs to steer by, and takes
-- the pictures at moments the game itself decides (so that a replay takes
-- them at the same frames as any other):
--   1 "title"    the main-menu scene's title, a second after it loaded;
--   2 "dialogue" the sign's choice, half a second after it opened;
--   3 "walk"     the player on foot on his way up the ramp to the gem, as
--                he is 40 above the floor (the sign, which asks as he comes
--                before it, stands a few steps from his start);
--   4 "hud"      the level with the gem counted, a second after the pick-up;
--   5 "title"    again, once the player has quit to it;
--   6 "loaded"   the level after the saved game was loaded, two seconds in.
-- (The journal stops the game's timer, and the game takes no picture while
-- it is open: the test looks at it from outside.)
-- Every level load starts a fresh interpreter, and this table with it: the
-- level tells a loaded save (its script put the player back) from a new
-- start.
-- It also says once each when the player's footsteps, the gem's pick-up and
-- the sign's voice are heard.
e2e = { t = 0, shots = {}, heard = {}, restored = nil, level = "", since = 0, handler = -1, handlerSince = 0, gemAt = nil }

function e2e_heard(name, playing)
  if playing == 1 and not e2e.heard[name] then
    e2e.heard[name] = 1
    print("e2e: heard " .. name)
  end
end

-- The sounds are looked at in every frame, not only at the tenths: on a
-- slow machine the 0.3 s pick-up can start and end between two tenths.
function e2e_listen()
  e2e_heard("footsteps", IsEntityPlayingCategory(nil, kSOUNDCAT_FOOTSTEPS))
  local levelScript = e2e.levelScript
  if levelScript and levelScript.pickup then e2e_heard("pickup", IsSoundPlaying(levelScript.pickup)) end
  if levelScript and levelScript.voice then e2e_heard("voice", IsSoundPlaying(levelScript.voice)) end
end

function e2e_shot(name)
  if e2e.shots[name] then return end
  e2e.shots[name] = 1
  CaptureScreenShot(0, 1)
  print("e2e: shot " .. name)
end

function e2e_tick(self)
  e2e.t = e2e.t + 0.1
  local level = GetCurrentLevelName() or ""
  if level ~= e2e.level then
    e2e.level = level
    e2e.since = e2e.t
    print("e2e: level " .. level)
  end
  local handler = GetControlHandler()
  if handler ~= e2e.handler then
    e2e.handler = handler
    e2e.handlerSince = e2e.t
    print("e2e: handler " .. handler)
  end
  local x, y, z = GetPlayerPosition()
  local vx, vy, vz = GetCameraViewVector()
  local rx, ry, rz = GetCameraRightVector()
  local gems = 0
  if Global.player and Global.player.stats and Global.player.stats.arrowheads then
    gems = Global.player.stats.arrowheads
  end
  -- The sample level's script, once it runs (asked for only then: the
  -- search traces a warning when there is none).
  local levelScript = nil
  if strlower(level) == "cakc" and e2e.t - e2e.since >= 0.5 then levelScript = FindScriptObject("LevelScript") end
  if levelScript and e2e.restored == nil then
    e2e.restored = (levelScript.state and levelScript.state.xpos) and 1 or 0
  end
  if x and vx and rx then
    print(format("e2e: at %.1f pos %.1f %.1f %.1f view %.3f %.3f right %.3f %.3f handler %d gems %d",
                 e2e.t, x, y, z, vx, vz, rx, rz, handler, gems))
  end
  e2e.levelScript = levelScript
  e2e_listen()
  local sinceLevel = e2e.t - e2e.since
  if strlower(level) == "stmu" and sinceLevel >= 1 then e2e_shot("title") end
  -- On foot up the ramp, before the gem.
  if strlower(level) == "cakc" and e2e.restored == 0 and handler == 0 and y and y > 40 and gems == 0 then
    e2e_shot("walk")
  end
  if strlower(level) == "cakc" and handler == 14 and e2e.t - e2e.handlerSince >= 0.5 then
    e2e_shot("dialogue")
  end
  if gems > 0 and e2e.restored == 0 then
    if not e2e.gemAt then e2e.gemAt = e2e.t end
    if e2e.t - e2e.gemAt >= 1 then e2e_shot("hud") end
  end
  if e2e.restored == 1 and sinceLevel >= 2 then e2e_shot("loaded") end
  if e2e_mode == "replay" and IsPlaybackDone() == 1 and not e2e.done then
    e2e.done = 1
    print("e2e: playback done")
  end
  flush()
end

e2e_sampleHook = run_hook
function run_hook(name)
  if name == "startup" then
    -- Every level load starts a fresh interpreter and runs this hook again:
    -- the recorder goes on with what it does.
    if e2e_mode == "record" and IsRecordMode() == 0 then
      RecordControllerInput("e2e")
    elseif e2e_mode == "replay" and IsPlaybackMode() == 0 and IsRecordMode() == 0 and GetCurrentLevelName() == "" then
      PlaybackControllerInput("e2e")
    end
    -- A returning player has seen the journal's first-visit tutorials (a
    -- box that comes up once the journal has flown in would take the
    -- keys meant for the game sheet).
    Global.saved = Global.saved or {}
    Global.saved.Global = Global.saved.Global or {}
    for i = 0, 5 do Global.saved.Global["bSeenJournalPage" .. i] = 1 end
    Global.onTimerE2E = e2e_tick
    CreateNamedTimer(Global, 0.1, "E2E", 1000000)
    Global.onTimerE2EListen = function(self) e2e_listen() end
    CreateNamedTimer(Global, 0.001, "E2EListen", 2)
  end
  e2e_sampleHook(name)
end
