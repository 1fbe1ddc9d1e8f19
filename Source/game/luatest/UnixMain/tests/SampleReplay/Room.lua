-- Lines the room test appends to the sample's boot script (after a line
-- that sets room_mode to "record" or "replay"). At start-up the game's own
-- recorder records the input, or plays back the committed recording
-- "room", and the sample level starts; a timer of the game-wide object
-- reports, every tenth of a simulated second, where the player and the
-- camera are and which way the camera looks (what the one who records
-- steers by, and what the test checks), and says when the playback is
-- over. The journal's first-visit tutorials count as seen, so that the keys
-- pressed in the journal reach its game sheet. The welcome sign has had its
-- yes, so that it asks no more: the walks pass before it, and its question
-- would hold the player and show the sign's own view.
room = { t = 0 }

function room_tick(self)
  room.t = room.t + 0.1
  local level = FindScriptObject("LevelScript")
  if level and level.answer ~= 1 then level.answer = 1 end
  local x, y, z = GetPlayerPosition()
  local cx, cy, cz = GetCameraPosition()
  local vx, vy, vz = GetCameraViewVector()
  local rx, ry, rz = GetCameraRightVector()
  if x and cx and vx and rx then
    print(format("room: at %.1f pos %.1f %.1f %.1f camera %.1f %.1f %.1f view %.3f %.3f right %.3f %.3f handler %d",
                 room.t, x, y, z, cx, cy, cz, vx, vz, rx, rz, GetControlHandler()))
  end
  if room_mode == "replay" and IsPlaybackDone() == 1 and not room.done then
    room.done = 1
    print("room: playback done")
  end
  flush()
end

room_sampleHook = run_hook
function run_hook(name)
  if name == "startup" then
    if room_mode == "record" then
      RecordControllerInput("room")
    else
      PlaybackControllerInput("room")
    end
    Global.saved = Global.saved or {}
    Global.saved.Global = Global.saved.Global or {}
    for i = 0, 5 do Global.saved.Global["bSeenJournalPage" .. i] = 1 end
    LoadNewLevel("CAKC")
    Global.onTimerRoom = room_tick
    CreateNamedTimer(Global, 0.1, "Room", 1000000)
  end
  room_sampleHook(name)
end
