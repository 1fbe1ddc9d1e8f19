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
--   "rail"    on the rail, 0.3 s after getting on;
--   "tightrope" on the tightrope, a second after getting on;
--   "trapeze" on the trapeze, once half a second after getting on it
--             swings through the bottom (faster than 250 degrees a
--             second).
-- On the trapeze it also reports the swing's speed (degrees a second,
-- toward -x while negative), which the one who records lets go by.
-- Every level load starts a fresh interpreter, and this table with it.
course = { t = 0, shots = {}, level = "", since = 0, handler = -1, handlerSince = 0 }

function course_shot(name)
  if course.shots[name] then return end
  course.shots[name] = 1
  CaptureScreenShot(0, 1)
  print("course e2e: shot " .. name)
end

function course_tick(self)
  course.t = course.t + 0.1
  local level = GetCurrentLevelName() or ""
  if level ~= course.level then
    course.level = level
    course.since = course.t
    print("course e2e: level " .. level)
  end
  -- The front end's first scene: on to the sample level.
  if (level == "CABU" or level == "STMU") and not course.asked then
    course.asked = 1
    LoadNewLevel("CAKC")
  end
  local handler = GetControlHandler()
  if handler ~= course.handler then
    course.handler = handler
    course.handlerSince = course.t
    print("course e2e: handler " .. handler)
  end
  local x, y, z = GetPlayerPosition()
  local vx, vy, vz = GetCameraViewVector()
  local rx, ry, rz = GetCameraRightVector()
  if x and vx and rx then
    print(format("course e2e: at %.1f pos %.1f %.1f %.1f view %.3f %.3f right %.3f %.3f handler %d",
                 course.t, x, y, z, vx, vz, rx, rz, handler))
  end
  if strlower(level) == "caco" and handler == 15 and course.t - course.handlerSince >= 1 then
    course_shot("ladder")
  end
  if strlower(level) == "caco" and handler == 16 and course.t - course.handlerSince >= 0.3 then
    course_shot("rail")
  end
  if strlower(level) == "caco" and handler == 7 and course.t - course.handlerSince >= 1 then
    course_shot("tightrope")
  end
  if strlower(level) == "caco" and handler == 4 then
    local trapeze = FindScriptObject("Trapeze")
    local swing = trapeze and TrapezeGetSwingSpeed(trapeze) or 0
    print(format("course e2e: swing %.0f", swing))
    if course.t - course.handlerSince >= 0.5 and abs(swing) > 250 then course_shot("trapeze") end
  end
  if course_mode == "replay" and IsPlaybackDone() == 1 and not course.done then
    course.done = 1
    print("course e2e: playback done")
  end
  flush()
end

course_sampleHook = run_hook
function run_hook(name)
  if name == "startup" then
    -- Every level load starts a fresh interpreter and runs this hook again:
    -- the recorder goes on with what it does.
    if course_mode == "record" and IsRecordMode() == 0 then
      RecordControllerInput("course")
    elseif course_mode == "replay" and IsPlaybackMode() == 0 and IsRecordMode() == 0 and GetCurrentLevelName() == "" then
      PlaybackControllerInput("course")
    end
    Global.onTimerCourse = course_tick
    CreateNamedTimer(Global, 0.1, "Course", 1000000)
  end
  course_sampleHook(name)
end
