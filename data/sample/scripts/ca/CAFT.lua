-- The on-foot hall's level script: puts the player at the start by the
-- south wall, hands the view to the chase camera and counts the stages as
-- the player reaches them: each stage is said in the log ("onfoot: hang at
-- ...") and the HUD's card counter shows how many are done. Its stations
-- (the way up, the ledge, the mover and the trampoline) may be taken in any
-- order: each stage waits only for the stages of its own station before it.
function CAFT()
  local o = CreateObject("base.SampleObject")

  -- The stages in their order.
  o.stages = { "start", "jump", "on the step", "platform", "hang", "shimmy", "climb", "climbed",
               "on the mover", "riding", "shelf", "trampoline", "bounce", "loft" }
  -- The stations, each ending in its journal goal: a goal reached counts
  -- the stages of its station before it that were not (a climb with no
  -- shimmy, the platform reached by the blocks beside it, with no jump onto
  -- the step), so that once the journal's goals are all struck the card
  -- counter shows every stage of the hall.
  o.stations = { { "jump", "on the step", "platform" }, { "hang", "shimmy", "climb", "climbed" },
                 { "on the mover", "riding", "shelf" }, { "trampoline", "bounce", "loft" } }
  o.reachOne = o.reach
  o.reach = function(self, stage)
    if self.reached[stage] then return end
    for i = 1, getn(self.stations) do
      local station = self.stations[i]
      if station[getn(station)] == stage then
        for j = 1, getn(station) - 1 do self:reachOne(station[j]) end
      end
    end
    self:reachOne(stage)
  end

  o.stagePrefix = "onfoot"
  -- The goals he takes here are kept when he leaves (keepsGoals): coming
  -- back in, they stand struck.
  o.keepsGoals = 1

  -- A saved game keeps where he stands in the hall.
  o.onSaving = function(self) self:savePlace("CAFT") end

  o.onBeginLevel = function(self)
    print("onfoot: begin")
    self:setJournal({ { "platform", "/CAFT020TO/" }, { "climbed", "/CAFT021TO/" }, { "shelf", "/CAFT022TO/" },
                      { "loft", "/CAFT023TO/" } })
    -- (made here: the tables made with the class are the class's own)
    self.reached = {}
    self.done = 0
    self.top = 0
    self:takeKeptStages()
    -- He faces north, the block he jumps onto straight ahead of him (he
    -- comes in from the sample level's door walking south, and would face
    -- the wall behind the start).
    SetAbsPosition(FindScriptObject("Ruzi"), 0, 0, -850)
    SetAbsOrientation(FindScriptObject("Ruzi"), 0, 0, 0)
    -- What the player does is watched ten times a second.
    CreateNamedTimer(self, 0.1, "Watch", 1000000)
    SetCamera(kCAMERA_CHASE)
    self:takeSavedPlace("CAFT")
    self.pendingStateMessage = nil
  end

  o.onPostBeginLevel = function(self)
    -- The start is too near the south wall for the chase camera to stand
    -- behind him: placed there, it slid aside along the wall and looked
    -- west, past the block, and W led him west off its side. It is held
    -- high against the wall behind him, looking north at the block and up
    -- its ramp, until he stands on the platform or leaves the way up (off
    -- its sides, north past it, or back towards the wall, where it would
    -- stand over his head).
    SetChaseCameraFixedPosition(0, 380, -985)
    MoveCameraToIdeal()
    self.startCamera = 1
    self:reach("start")
    -- The sample's music, its layer following the player's pace.
    self:startMusic()
    self.pendingStateMessage = nil
  end

  -- The stations show in the player's action, his height and whether he
  -- stands on something.
  o.onTimerWatch = function(self)
    local ruzi = FindScriptObject("Ruzi")
    local action = GetActionState(ruzi)
    local x, y, z = GetPlayerPosition()
    local onGround = GetPhysicsState(ruzi, PHYSICSSTATE_ONGROUND) == 1
    -- (let go where it stands, so that it swings round behind him from
    -- there rather than jumping, which turned the keys of a player on the
    -- way up)
    -- (put somewhere else at once, as a saved game or a test puts him, he
    -- has the chase camera behind him at once)
    local moved = self.lastX and abs(x - self.lastX) + abs(z - self.lastZ) or abs(x) + abs(z + 850)
    self.lastX, self.lastZ = x, z
    if self.startCamera and (z > 100 or z < -900 or abs(x) > 320 or y > 290) then
      self.startCamera = nil
      if moved > 250 then SetChaseCameraFreePosition() else SetChaseCameraFreePosition(1) end
    end
    -- The jump: the highest point of the first one is said when he lands.
    if action == "Jump" then self:reach("jump") end
    if self.reached["jump"] and not self.reached["on the step"] and y > self.top then self.top = y end
    -- (on the step, or the ramp's foot, at the step's height; on the
    -- platform's top, however he came up)
    local overWayUp = abs(x) < 300 and z > -500 and z < 100
    if onGround and overWayUp and y > 100 and y < 200 then
      if self.reached["jump"] and not self.reached["on the step"] then
        print(format("onfoot: the jump rose to %.0f", self.top))
      end
      self:reach("on the step")
    end
    if onGround and y > 290 and abs(x) <= 300 and z >= 100 and z <= 500 then self:reach("platform") end
    -- The ledge: what his hands do on it is counted, however he came to it
    -- and however far the edge let him go: the hang (hanging still or
    -- moving along it), a shimmy of any length, the climb, and standing on
    -- the platform's top again.
    local hanging = action == "Hang Still" or action == "Hang Shimmy L" or action == "Hang Shimmy R"
    local onLedge = hanging or action == "Hang Ledge" or action == "Climb Ledge"
    -- Hanging, he faces the platform's face, with the chase camera on the
    -- platform behind him: the camera is held out in front of the face,
    -- looking at him, while his hands are on the edge (dropping into the
    -- hang, hanging, climbing), and let go as soon as they are not.
    if onLedge and action ~= "Climb Ledge" and not self.cameraHeld then
      self.cameraHeld = 1
      SetChaseCameraFixedPosition(0, 420, 1150)
    elseif self.cameraHeld and not onLedge then
      self.cameraHeld = nil
      SetChaseCameraFreePosition()
    end
    if hanging or action == "Climb Ledge" then self:reach("hang") end
    if self.reached["hang"] and (action == "Hang Shimmy L" or action == "Hang Shimmy R") then
      self:reach("shimmy")
    end
    if self.reached["hang"] and action == "Climb Ledge" then self:reach("climb") end
    if self.reached["climb"] and action ~= "Climb Ledge" and onGround and y > 290 then self:reach("climbed") end
    -- The mover waits for him from the start, whatever he did at the ledge
    -- (he may board it from the platform or from the blocks beside it).
    self:watchMover(x, y, z, onGround, action)
    if self.reached["bounce"] then self:watchBounce(x, y, z, onGround) end
    local inBed = x > 440 and x < 660 and z > -760 and z < -540
    if self.bounceCamera and onGround and not inBed and (y > 440 or y < 5) then
      self.bounceCamera = nil
      SetChaseCameraFreePosition(1)
    end
  end

  -- The mover waits by the platform's west face until the player stands
  -- on it, then carries him south along the hall to the shelf, stopping
  -- against its face; once he has left it there it goes back. Should he come off it on the way (down on
  -- the floor, where the shelf is out of his reach), it goes back to wait
  -- by the platform again, and sets off again when he boards it.
  o.watchMover = function(self, x, y, z, onGround, action)
    local mover = FindScriptObject("Mover")
    local mx, my, mz = GetPosition(mover)
    local onMover = onGround and abs(x - mx) < 245 and abs(z - mz) < 140 and y > my - 15 and y < my + 15
    if onMover and not self.reached["on the mover"] then self:reach("on the mover") end
    if onMover and not self.reached["shelf"] and not self.moverGoing then
      self.moverGoing = 1
      self.boardZ = z
      mover:moveTo(-620)
    elseif self.moverGoing and not self.reached["shelf"] and onGround and y < 50 then
      self.moverGoing = nil
      mover:moveTo(235)
    end
    -- (back in a hall whose shelf he reached before, the mover does not
    -- set off and there is no place he boarded it)
    if onMover and self.reached["on the mover"] and self.boardZ and z < self.boardZ - 500 and
       not self.reached["riding"] then
      print(format("onfoot: the mover at %.0f %.0f %.0f", mx, my, mz))
      self:reach("riding")
    end
    if onGround and y > 240 and z < -760 and x < -300 and not self.reached["shelf"] then
      self:reach("shelf")
      mover:moveTo(235)
    end
    -- On the shelf, before the trampoline, once he has stood there with no
    -- key down for a second the chase camera is held over its west end,
    -- behind him as he looks east across the hall to the loft, its sign
    -- and its lamp (held at once, it would turn the keys of a player
    -- still walking onto the shelf east, off its edge); let go once he
    -- leaves the shelf.
    local overShelf = y > 200 and z < -750 and x < -290
    if self.reached["shelf"] and not self.reached["trampoline"] and overShelf and onGround and not self.shelfCamera then
      if action == "Stand" or action == "Land" then
        self.shelfStill = (self.shelfStill or 0) + 0.1
      else
        self.shelfStill = 0
      end
      if self.shelfStill >= 1 then
        self.shelfCamera = 1
        SetChaseCameraFixedPosition(-790, 560, -880)
      end
    elseif self.shelfCamera and not overShelf then
      self.shelfCamera = nil
      self.shelfStill = 0
      SetChaseCameraFreePosition()
    end
  end

  -- The trampoline says when the player lands in its bed (whatever he has
  -- done before) and when it
  -- throws him up; the highest point he reaches after that is said when he
  -- lands on the loft.
  -- While he bounces, the chase camera is held high south-west of the bed,
  -- looking at him: following him, it stayed low behind the loft's west
  -- arm, and at the top of a bounce he was out of the picture. It is let
  -- go where it stands once he is on his feet off the bed (on the loft or
  -- the floor).
  o.onTrampolineEntered = function(self)
    self:reach("trampoline")
    if not self.bounceCamera then
      self.bounceCamera = 1
      SetChaseCameraFixedPosition(300, 750, -980)
    end
  end
  o.onTrampolineRelease = function(self, speed)
    if not self.reached["trampoline"] then return end
    self:reach("bounce")
    self.bounceTop = self.bounceTop or 0
  end
  o.watchBounce = function(self, x, y, z, onGround)
    if self.reached["loft"] then return end
    if y > self.bounceTop then self.bounceTop = y end
    if onGround and y > 440 then
      print(format("onfoot: the bounce rose to %.0f", self.bounceTop))
      self:reach("loft")
    end
  end

  o.onEndLevel = function(self)
    print("onfoot: end")
    self.pendingStateMessage = nil
  end
  return o
end
