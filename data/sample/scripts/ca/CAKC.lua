-- The sample level's script: greets the player in the game's language when
-- the level begins, shows the room from a camera path and then hands the
-- view to the chase camera behind the player, sends a spark round the room
-- that trails particles, rings a chime, and says when it ends.
-- Its zones (trigger volumes of the floor) start the sign's line and its
-- two-way choice (once the player has stopped before the sign, facing it),
-- pick up the gem on the ledge (the HUD's gem counter counts it), mark the
-- checkpoint by the ramp and, in the north-east corner, lead on to the
-- course (the level CACO), in the ledge's north-east corner to the powers'
-- room (CAPO), through the doorway in the east wall to the ball hall (CAWB)
-- and through the doorway in the south wall to the on-foot hall (CAFT); it
-- keeps the answer, the gems found and the checkpoint.
-- A player coming back from a hall (the hall's door back says which) is
-- put before that hall's door by its sign (ca.ExitSign), with the chase
-- camera behind him at once: no camera tour, and no place from a save.
-- The answer, the gems and, when the game is saved, the player's place live
-- in the saved table "saved.CAKC" (and the gem count in the player's
-- "stats.arrowheads"), so a saved game keeps them: a level entered from a
-- save puts the player back, hides a gem already found and asks no more
-- once he has said yes.
function CAKC()
  local o = CreateObject("base.SampleObject")

  -- The camera's tour, each view on the middle of the room (angles in
  -- degrees: a negative x angle looks down; y angle 180 looks along +z):
  -- from the open corner along the open side, round to the east, and back
  -- up to a view of the whole room.
  o.cameraTour = {
    { xpos = -800, ypos = 500, zpos = -900, xang = -18, yang = 222, zang = 0, field_of_view = 90 },
    { xpos = 0, ypos = 300, zpos = -900, xang = -12, yang = 180, zang = 0, field_of_view = 80 },
    { xpos = 700, ypos = 400, zpos = -600, xang = -18, yang = 131, zang = 0, field_of_view = 80 },
    { xpos = -600, ypos = 700, zpos = -800, xang = -31, yang = 217, zang = 0, field_of_view = 90 },
  }
  -- The spark's loop round the room, a little above the floor.
  o.sparkLoop = {
    { xpos = -500, ypos = 100, zpos = 500 },
    { xpos = 500, ypos = 200, zpos = 500 },
    { xpos = 500, ypos = 100, zpos = -500 },
    { xpos = -500, ypos = 200, zpos = -500 },
  }

  -- What the player has done here: the answer to the sign (nil before the
  -- conversation, else the answer's number: 1 or 2), the gems picked up and
  -- the last checkpoint. The answer and the gems come from the saved table
  -- when the level begins.
  o.answer = nil
  o.gems = 0
  o.checkpoint = nil

  -- The level's saved table, made when missing; what a loaded save brought
  -- is put back into the level.
  o.restore = function(self)
    Global.saved.CAKC = Global.saved.CAKC or {}
    self.state = Global.saved.CAKC
    self.answer = self.state.answer
    self.gems = self.state.gems or 0
    if self.gems > 0 then
      SetEntityVisible(FindScriptObject("Gem"), 0)
      UI_SetNumCollectibles("arrowhead", Global.player.stats.arrowheads or self.gems)
    end
    if self.cameBack then
      -- Back through a door: the door's sign places him; a place a save
      -- left in the table is not his any more.
      self.state.xpos, self.state.ypos, self.state.zpos = nil, nil, nil
    elseif self.state.xpos then
      SetAbsPosition(FindScriptObject("Ruzi"), self.state.xpos, self.state.ypos, self.state.zpos)
      print(format("sample level: restored the player at %.0f %.0f %.0f, %d gems, answer %s",
                   self.state.xpos, self.state.ypos, self.state.zpos, self.gems, tostring(self.answer)))
    end
  end

  -- The game is being saved (the player's script passes the message on):
  -- the player's place goes into the saved table.
  o.onSaving = function(self)
    if not self.state then return end
    local x, y, z = GetPlayerPosition()
    self.state.xpos, self.state.ypos, self.state.zpos = x, y, z
    print(format("sample level: saving at %.0f %.0f %.0f", x, y, z))
    -- (saved from the journal, where nothing else runs for a while)
    flush()
  end

  o.onBeginLevel = function(self)
    print("sample level: begin")
    self.cameBack = Global.saved.cameBackFrom
    self:setJournal({ { "talk", "/CAKC020TO/" }, { "gem", "/CAKC021TO/" }, { "checkpoint", "/CAKC022TO/" },
                      { "door", "/CAKC023TO/" } })
    self:restore()
    if self.answer then self:completeGoal("talk") end
    if self.gems > 0 then self:completeGoal("gem") end
    -- (a door he went through, or the checkpoint he reached, on an earlier
    -- visit; coming back through a hall's door is going through a door)
    if self.state.checkpoint then self:completeGoal("checkpoint") end
    if self.state.door or self.cameBack then
      self.state.door = 1
      self:completeGoal("door")
    end
    RegisterTriggerVolume(self, "TalkZone")
    RegisterTriggerVolume(self, "GemZone")
    RegisterTriggerVolume(self, "CheckpointZone")
    RegisterTriggerVolume(self, "CourseZone")
    RegisterTriggerVolume(self, "PowersZone")
    RegisterTriggerVolume(self, "BallZone")
    RegisterTriggerVolume(self, "OnFootZone")
    print(Global.StringTable.Level.CAKC001TO)

    if self.cameBack then
      SetCamera(kCAMERA_CHASE)
    else
      SetCamera(1)
      self.cameraPath = CreateCameraPath(self.cameraTour, 6, 1, 1)
    end

    self.spark = CreateParticleEmitter("Spark", 64)
    PESetTexture(self.spark, "textures\\sample\\spark.dds")
    PESetParticlesPerSec(self.spark, 20, 30)
    PESetParticleLifetime(self.spark, 1, 1.5)
    PESetParticleSpeed(self.spark, 50, 150)
    PESetParticleSize(self.spark, 30, 60)
    PESetActive(self.spark, 1)
    CreateAbsolutePath(self.spark, 8, 1, self.sparkLoop)
    self.pendingStateMessage = nil
  end

  o.onPostBeginLevel = function(self)
    self.chime = LoadSound("SampleChime")
    self.pickup = LoadSound("SamplePickup")
    self.voice = LoadSound("SampleVoice")
    PlaySound(nil, self.chime)
    print("sample level: chime")
    -- The music: its layer follows the player's pace (onSetMusicState).
    self:startMusic()
    -- (no conversation while the tour flies)
    if not self.cameBack then
      self.touring = 1
      self:setState(self.tour)
    end
    self.pendingStateMessage = nil
  end

  -- The camera flies the tour while the spark goes round; once the tour
  -- is over the chase camera follows the player.
  o.tour = function(self)
    print("sample level: camera path started")
    RunCameraPath(self.cameraPath, 1)
    -- Said on the error stream, which is not held back like the output.
    local mode, direction, progress = SplineInfo(self.spark)
    _ALERT("sample level: camera path ended, spark at " .. progress .. ", " ..
           PEGetNumActiveParticles(self.spark) .. " particles\n")
    SetCamera(kCAMERA_CHASE)
    self.touring = nil
    self:setState(nil)
  end

  -- The sign: the middle of its board (across the floor), the way its
  -- face looks and the way along it (from its east end to its west end).
  -- Its board is 970 wide; the middle 700 of it carry the lettering (one
  -- who walks east past it, south of its middle, looks past its east end).
  o.signAt = { 202.4, 303.2 }
  o.signFacing = { -0.6, -0.8 }
  o.signAlong = { -0.8, 0.6 }
  o.signHalfWidth = 350
  -- Where a player stands by the sign: from 250 in front of its board
  -- (short of the room's start, 364 in front) to 250 behind it (one who
  -- walked on a few steps past it and turned back to it, or came from the
  -- north-east); and no further along it than its lettering reaches.
  -- Within 60 of its face he stands under it.
  o.signNear, o.signFar, o.signUnder = -250, 250, -60
  -- How far the player stands in front of the sign's board (less than 0
  -- behind it) and how far along it from its middle, when he stands
  -- before it; nil elsewhere.
  o.beforeTheSign = function(self)
    local x, y, z = GetPlayerPosition()
    if not x then return nil end
    local dx, dz = x - self.signAt[1], z - self.signAt[2]
    local before = dx * self.signFacing[1] + dz * self.signFacing[2]
    local along = dx * self.signAlong[1] + dz * self.signAlong[2]
    if before < self.signNear or before > self.signFar or abs(along) > self.signHalfWidth + 50 then
      return nil
    end
    return before, along
  end
  -- Whether the player stands by the sign and looks at it, as one does
  -- who walks up to it: the line he faces meets the board's lettering
  -- ahead of him (from a few steps aside of it he looks at it askew), at
  -- most 75 degrees from square on to the board, from in front of it or
  -- under it the way its face looks, from beyond it the other way (he
  -- walked on a step too far and turned back to it). One who walks away
  -- from it, or along the room past its ends towards a door, is not
  -- looking at it.
  o.facesSign = function(self)
    local before, along = self:beforeTheSign()
    if not before then return nil end
    local ax, ay = GetAbsOrientation(FindScriptObject("Ruzi"))
    local fx, fz = sin(ay), cos(ay)
    local square = -(fx * self.signFacing[1] + fz * self.signFacing[2])
    local towards = square
    if before < 0 and square < 0 then
      towards = -square
    elseif before < self.signUnder then
      return nil
    end
    if towards < 0.26 then return nil end
    -- Where the line he faces meets the board (from under it: where he is).
    local sideways = fx * self.signAlong[1] + fz * self.signAlong[2]
    local off = before
    if square > 0 then off = max(before, 0) end
    local meets = along + abs(off) / towards * sideways
    return abs(meets) <= self.signHalfWidth
  end
  -- Whether the player has stopped: on his feet and in one place (moved
  -- less than signStillStep in a tenth of a second) for signStillFor
  -- seconds of the game's time, not walking or running on. Looked at
  -- every tenth of a second while he is in the sign's zone.
  o.signStillStep, o.signStillFor = 4, 0.3
  o.hasStopped = function(self)
    local ruzi = FindScriptObject("Ruzi")
    local x, y, z = GetPlayerPosition()
    local now = GetGameTimeSecs()
    local last = self.lastPlace
    self.lastPlace = x and { x, z, now }
    if not x or not last or GetPhysicsState(ruzi, PHYSICSSTATE_ONGROUND) ~= 1 then
      self.stillSince = nil
      return nil
    end
    local dt = max(now - last[3], 0.1)
    if abs(x - last[1]) + abs(z - last[2]) > self.signStillStep * dt / 0.1 then
      self.stillSince = nil
      return nil
    end
    self.stillSince = self.stillSince or last[3]
    return now - self.stillSince >= self.signStillFor
  end
  -- In the sign's zone (the floor round the sign) the player is asked once
  -- he has stopped before it, facing it, as one does who has come to read
  -- it; a tenth of a second's look while he stays in the zone. One who
  -- walks or runs on past it, or stands with his back to it, is not asked.
  -- It asks once each time he comes before it, until he has said yes:
  -- after "Not today." (or a question left without an answer) it asks
  -- again once he has stepped away from before it and comes up to it
  -- again.
  o.onTimerSign = function(self)
    if not self.beforeSign then return end
    local stopped = self:hasStopped()
    if self.askedHere and not self.talking and not self:beforeTheSign() then self.askedHere = nil end
    if not self.askedHere and self.answer ~= 1 and not self.talking and not self.touring
       and GetControlHandler() == 0 and stopped and self:facesSign() then
      self.talking = 1
      self.askedHere = 1
      self:setState(self.talk)
    end
  end

  o.onExitedTriggerVolume = function(self, name, who)
    if name == "TalkZone" and who == FindScriptObject("Ruzi") then
      self.beforeSign = nil
      self.askedHere = nil
      self.lastPlace, self.stillSince = nil, nil
    end
  end

  -- A zone the player walked into.
  o.onEnteredTriggerVolume = function(self, name, who)
    if who ~= FindScriptObject("Ruzi") then return end
    if name == "TalkZone" then
      self.beforeSign = 1
      if not self.signTimer then
        self.signTimer = 1
        CreateNamedTimer(self, 0.1, "Sign", 1000000000)
      end
      self:onTimerSign()
    elseif name == "GemZone" and self.gems == 0 then
      local gem = FindScriptObject("Gem")
      self.gems = 1
      self.state.gems = self.gems
      local stats = Global.player.stats
      stats.arrowheads = (stats.arrowheads or 0) + 1
      -- The gem's picture flies into the HUD's counter, which counts it
      -- when it lands.
      UI_AdjustCollectible("arrowhead", 1, gem)
      SetEntityVisible(gem, 0)
      PlaySound(nil, self.pickup)
      print(format(Global.StringTable.Level.CAKC007TO, self.gems))
      self:completeGoal("gem")
    elseif name == "CheckpointZone" then
      local x, y, z = GetPlayerPosition()
      self.checkpoint = { xpos = x, ypos = y, zpos = z }
      print(format("sample level: checkpoint at %.0f %.0f %.0f", x, y, z))
      self.state.checkpoint = 1
      self:completeGoal("checkpoint")
    elseif name == "CourseZone" and not self.leaving then
      self.leaving = 1
      print("sample level: on to the course")
      self.state.door = 1
      LoadNewLevel("CACO")
    elseif name == "PowersZone" and not self.leaving then
      self.leaving = 1
      print("sample level: on to the powers")
      self.state.door = 1
      LoadNewLevel("CAPO")
    elseif name == "BallZone" and not self.leaving then
      self.leaving = 1
      print("sample level: on to the ball and the boat")
      self.state.door = 1
      LoadNewLevel("CAWB")
    elseif name == "OnFootZone" and not self.leaving then
      self.leaving = 1
      print("sample level: on to the on-foot hall")
      self.state.door = 1
      LoadNewLevel("CAFT")
    end
  end

  -- The sign says its line with its voice, offers its two answers and
  -- replies to the one chosen.
  -- The view of the conversation: from before the sign, below it, looking
  -- up at its board, which fills the lower half of the picture under the
  -- choice's bubble (angles in degrees, as the tour's).
  o.signView = { -280, 330, -340, 27, 216.9, 0 }
  o.talk = function(self)
    local sign = FindScriptObject("Sign")
    PlaySound(nil, self.voice)
    SayLine(sign, "/CAKC002TO/", 1)
    -- The line above shows only with subtitles on: while the choice is
    -- open the sign's board itself asks the question (its face with the
    -- question in place of the greeting), in view.
    local question = FindScriptObject("SignQuestion")
    SetEntityVisible(sign, 0)
    SetEntityVisible(question, 1)
    local v = self.signView
    SetCamera(1)
    SetCameraPosition(v[1], v[2], v[3])
    SetCameraOrientation(v[4], v[5], v[6])
    -- The bubble's backing is a white cloud: its default colours (the
    -- chosen answer white, the others olive) would leave the chosen answer
    -- the faint line beside a bold olive one with a dot. The chosen answer
    -- is drawn in the orange of the bubble's arrows, beside the accept
    -- key; the others in a quiet grey. A new question starts on the first
    -- answer.
    SetDialogBubbleFontColors(200, 56, 0, 160, 160, 160)
    local choice = DialogChoiceBubble({ [0] = "/CAKC003TO/", [1] = "/CAKC004TO/" }, 1, 0, 1)
    SetEntityVisible(question, 0)
    SetEntityVisible(sign, 1)
    SetCamera(kCAMERA_CHASE)
    if choice then
      self.answer = choice
      self.state.answer = choice
      self:completeGoal("talk")
      print("sample level: answer " .. choice)
      -- The reply as a line at the foot of the screen, not as the sign's
      -- spoken line: that shows only with subtitles on, which they are not
      -- at first, and the answer went without a word back.
      local reply = choice == 1 and "/CAKC005TO/" or "/CAKC006TO/"
      PrintMessage(reply, 0)
      print("sample level: reply " .. reply)
    end
    self.talking = nil
    self:setState(nil)
  end

  o.onEndLevel = function(self)
    print("sample level: end")
    self.pendingStateMessage = nil
  end
  return o
end
