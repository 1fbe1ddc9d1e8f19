-- The course's level script: puts the player at the start by the south
-- wall, hands the view to the chase camera and counts the stations as the
-- player reaches them, in their order: each stage is said in the log
-- ("course: ladder top") and the HUD's card counter shows how many are done.
-- The course keeps the stages he has reached up to the last goal he took
-- (keepsStages): coming back in, through the door or after he went out,
-- he goes on from there ("course: 5 stages kept from before, up to slope
-- foot").
function CACO()
  local o = CreateObject("base.SampleObject")

  -- The stages in their order; the HUD's card counter shows how many of
  -- them have been reached.
  o.stages = { "start", "ladder", "ladder top", "slide", "slope foot", "pole", "pole top", "off the pole", "rail",
               "rail end", "wall", "wall top",
               "tightrope", "tightrope end", "trapeze grab", "trapeze let go", "trapeze across", "rope",
               "rope let go" }

  o.stagePrefix = "course"
  o.keepsStages = 1

  -- A saved game keeps where he stands in the hall.
  o.onSaving = function(self) self:savePlace("CACO") end

  o.onBeginLevel = function(self)
    print("course: begin")
    self:setJournal({ { "slope foot", "/CACO020TO/" }, { "pole top", "/CACO021TO/" }, { "rail end", "/CACO022TO/" },
                      { "wall top", "/CACO023TO/" }, { "tightrope end", "/CACO024TO/" },
                      { "trapeze across", "/CACO025TO/" }, { "rope let go", "/CACO026TO/" } })
    -- (made here: the tables made with the class are the class's own)
    self.reached = {}
    self.done = 0
    self:takeKeptStages()
    -- He starts near the door facing north, the tower's green ladder ahead
    -- of him past the chevrons (he came in through the sample level's
    -- north-east corner, and kept that way). He stands 550 out from the
    -- south wall, so that the chase camera finds room straight behind him
    -- and shows the ladder over his head: W walks him at it. (At 300 out
    -- there was no room behind him for the chase camera: it stood some 50
    -- degrees aside and looked at the east wall, and a camera held behind
    -- him there gave way to it as he walked off, the view swinging under
    -- his first W.)
    SetAbsPosition(FindScriptObject("Ruzi"), 0, 0, -1050)
    SetAbsOrientation(FindScriptObject("Ruzi"), 0, 0, 0)
    RegisterTriggerVolume(self, "LadderTop")
    RegisterTriggerVolume(self, "SlopeFoot")
    RegisterTriggerVolume(self, "PoleTop")
    -- What the player does is watched ten times a second.
    CreateNamedTimer(self, 0.1, "Watch", 1000000)
    SetCamera(kCAMERA_CHASE)
    self:takeSavedPlace("CACO")
    self.pendingStateMessage = nil
  end

  o.onPostBeginLevel = function(self)
    self:reach("start")
    -- The sample's music, its layer following the player's pace.
    self:startMusic()
    self.pendingStateMessage = nil
  end

  -- The stages count in their order only: one counts once the stage
  -- before it has (walked past the slope's foot from the start, he was
  -- counted down the slope, its goal struck, before he had been up the
  -- ladder). A stage taken before its turn is not counted, and he is told
  -- so once, at the foot of the screen: the journal shows the goal he has
  -- still to take (the goal of a station he had taken stayed unticked
  -- without a word, and those after it with it).
  o.reachAny = o.reach
  o.reach = function(self, stage)
    for i = 2, getn(self.stages) do
      if self.stages[i] == stage then
        if not self.reached[self.stages[i - 1]] then
          self:notYet(stage)
          return
        end
        break
      end
    end
    self:reachAny(stage)
  end
  o.notYet = function(self, stage)
    self.toldNotYet = self.toldNotYet or {}
    if self.toldNotYet[stage] then return end
    self.toldNotYet[stage] = 1
    print("course: not counted yet: " .. stage)
    flush()
    PrintMessage("/CACO031TO/", 0)
  end

  -- The props tell the level what the player does on them: the ladder
  -- stage is the tower's ladder's (the second and third ladders, up the
  -- block and the platform, counted it too).
  o.onLadderOn = function(self, ladder)
    if ladder == FindScriptObject("Ladder") then self:reach("ladder") end
  end

  o.onEnteredTriggerVolume = function(self, name, who)
    if who ~= FindScriptObject("Ruzi") then return end
    if name == "LadderTop" then self:reach("ladder top") end
    if name == "SlopeFoot" then self:reach("slope foot") end
    if name == "PoleTop" and GetControlHandler() == kCONTROL_POLE then self:reach("pole top") end
  end

  -- Sliding down the slope shows in the player's action, the pole in the
  -- input mode; off the pole once back on the ground after its top.
  o.onTimerWatch = function(self)
    local action = GetActionState(FindScriptObject("Ruzi"))
    if action == "Slide" and self.reached["ladder top"] then self:reach("slide") end
    -- While he is on the pole the chase camera is held behind him, on the
    -- side of the post his body hangs on (he faces the post), 20 degrees to
    -- his left: it sees his back with the post beyond him, whichever side he
    -- took the pole from. It keeps 200 above his feet, looking at his back
    -- rather than down on his hat and knapsack; over the ladder's tower and
    -- the slope, east of the pole, it keeps 60 above them. As he swings
    -- round the post it follows him, a sixth of a turn at most from where it
    -- stands each time, so that it eases round the post rather than across
    -- it (sent straight to the far side, it crossed over the post and
    -- through him), and it is held anew only once it has come most of the
    -- way (each new place starts it again from rest) or his height has
    -- moved on by 40: when he holds still it comes to rest behind him.
    -- (Held 450 up, it looked down 36 degrees at his middle as he began to
    -- climb and saw his hat and knapsack rather than his suit; moved a
    -- quarter turn at a time from where it had been held, it came within
    -- 180 of the post's axis as he swung half round.) Once he stands on the floor
    -- again, from the top or from wherever he let go, it is his again (it
    -- stayed held over the pole while one who had let go below the top
    -- walked on).
    if GetControlHandler() == kCONTROL_POLE then
      self:reach("pole")
      local fx, fy, fz = GetEntityForwardVector(FindScriptObject("Ruzi"))
      local px, py, pz = GetAbsPosition(FindScriptObject("Pole"))
      local x, y, z = GetPlayerPosition()
      local goal = atan2(-fx + 0.36 * fz, -fz - 0.36 * fx)
      local around, due = goal, self.held ~= "pole"
      if not due then
        local cx, cy, cz = GetCameraPosition()
        local now = atan2(cx - px, cz - pz)
        around = now + min(max(mod(goal - now + 900, 360) - 180, -60), 60)
        -- A held camera only closes on the place it is held at; once it
        -- stands further from it than at the last look, the look keys have
        -- freed it and turned it (they free a held camera), and it never
        -- comes near where it was held again. It is then his until he swings
        -- round the post with A or D (or climbs on by 40): then it is held
        -- anew from where it stands. (Waiting for it to come most of the
        -- way, the level held it no more once the keys had turned it: A and
        -- D swung him round the post and the post stayed between them.)
        local gap = sqrt((cx - self.poleX) * (cx - self.poleX) + (cz - self.poleZ) * (cz - self.poleZ))
        if not self.poleFreed and gap > self.poleGap + 5 then self.poleFreed = goal end
        self.poleGap = gap
        if self.poleFreed then
          due = abs(mod(goal - self.poleFreed + 900, 360) - 180) > 3 or abs(y - self.poleY) > 40
        else
          due = (abs(mod(self.poleAround - now + 900, 360) - 180) < 20 and
                 abs(mod(goal - self.poleAround + 900, 360) - 180) > 3) or abs(y - self.poleY) > 40
        end
      end
      if due then
        local camX, camZ = px + 330 * sin(around), pz + 330 * cos(around)
        local camY = min(max(y + 200, self:courseTopUnder(camX, camZ) + 60), 740)
        self.poleAround, self.poleY = around, y
        self.poleX, self.poleZ, self.poleGap, self.poleFreed = camX, camZ, 1000000, nil
        if self.held ~= "pole" then
          self:freeCamera()
          self.held = "pole"
          SetChaseCameraFixedPosition(camX, camY, camZ)
        else
          SetChaseCameraFixedPosition(camX, camY, camZ, 1)
        end
      end
    end
    local onFoot = GetControlHandler() == kCONTROL_PLAYER and
                   GetPhysicsState(FindScriptObject("Ruzi"), PHYSICSSTATE_ONGROUND) == 1
    if self.held == "pole" and onFoot then self:freeCamera() end
    if self.reached["pole top"] and onFoot then self:reach("off the pole") end
    -- The rail in the input mode; its end once back on the ground past it.
    -- A rail's end that sets him down on the climbing wall's block (300
    -- up, east of the wall's top at x 250, north of z 1900) has carried him
    -- up the wall: its goal counts with the rail's (it stayed unticked, and
    -- only the wall's ladder down and a climb up again took it).
    if GetControlHandler() == kCONTROL_RAIL then self:reach("rail") end
    if self.reached["rail"] and not self.reached["rail end"] and GetControlHandler() == kCONTROL_PLAYER and
       GetPhysicsState(FindScriptObject("Ruzi"), PHYSICSSTATE_ONGROUND) == 1 then
      self:reach("rail end")
      local x, y, z = GetPlayerPosition()
      if y > 250 and x > 250 and z > 1900 then
        print("course: the rail's end set him on the climbing wall's top")
        self:reach("wall")
        self:reach("wall top")
      end
    end
    -- The climbing wall in the input mode; its top once standing on the
    -- block above it (300 up) in the on-foot mode again.
    if GetControlHandler() == kCONTROL_WALL then self:reach("wall") end
    if self.reached["wall"] and GetControlHandler() == kCONTROL_PLAYER and
       GetPhysicsState(FindScriptObject("Ruzi"), PHYSICSSTATE_ONGROUND) == 1 then
      local x, y, z = GetPlayerPosition()
      if y > 250 then self:reach("wall top") end
    end
    -- The tightrope in the input mode; its end once standing on foot on
    -- the platform at its south end (300 up, south of z 1400).
    if GetControlHandler() == kCONTROL_TIGHTROPE2 then self:reach("tightrope") end
    if self.reached["tightrope"] and GetControlHandler() == kCONTROL_PLAYER and
       GetPhysicsState(FindScriptObject("Ruzi"), PHYSICSSTATE_ONGROUND) == 1 then
      local x, y, z = GetPlayerPosition()
      if y > 250 and z < 1400 then self:reach("tightrope end") end
    end
    -- The trapeze in the input mode; let go once he flies on foot again;
    -- across once he stands on the platform west of the gap (300 up, west
    -- of x -60).
    -- On foot on the tightrope's platform before he is across, west of
    -- x 700 and clear of the rope's end (south of z 1345, where he steps
    -- off it: standing on foot over the rope's last stretch, from z 1350,
    -- the rope takes him again), the chase camera is held over the
    -- platform's east end at the height of his head, due east of him, and
    -- follows him along z as he moves: looking west past him, it shows the
    -- green take-off mark on the platform before him, the trapeze's bar
    -- over the platform's west end beyond it, and the gap and the far
    -- platform past that. W then runs him straight west at the bar, under
    -- it wherever he stands on the platform, and A and D step him along
    -- it. (Held at one point, z 1250, the camera looked at him askew from
    -- anywhere else: W ran him north-west, past the bar's north end or back
    -- onto the rope, where players came off it.) It is taken only once he
    -- stands still there, his keys let go: walked off the rope with W held,
    -- the view turned west under the key ran him on off the platform's west
    -- edge into the gap, and so it did when the held W had only pressed him
    -- still against the platform's south lip (his action still the run's).
    -- Further east he would stand too near the held camera, and it follows
    -- him as ever.
    -- From the grab until he stands across (or is back on the floor), the
    -- chase camera is held high north-east of the trapeze, over the
    -- tightrope, looking south-west past him: it sees the bar and the swing
    -- three-quarters on and, left of him and beyond, the platform he must
    -- fly to (from the north-west it saw him on the bar but not the
    -- platform, off to its left). On the trapeze his place is his hands on
    -- the bar, so while it is held the camera looks at a point 40 below it,
    -- at his body, rather than the usual 150 above it, which looked level
    -- into the ceiling. The look keys (and the mouse) leave it held there:
    -- the view stays still while he swings, so that he lets go as the far
    -- platform comes under him. Freed by them, the chase camera turned
    -- round him and then rode his swing to and fro, some 300 in half a
    -- second, across its whole sweep, and as he dropped back onto the
    -- tightrope's platform it sank into it; it stayed his own for the rest
    -- of the swing (this watch holds it only at the grab).
    local x, y, z = GetPlayerPosition()
    local handler = GetControlHandler()
    local grounded = GetPhysicsState(FindScriptObject("Ruzi"), PHYSICSSTATE_ONGROUND) == 1
    if self.reached["tightrope end"] and handler == kCONTROL_TRAPEZE and self.held ~= "trapeze" then
      self:reach("trapeze grab")
      self.held = "trapeze"
      self.targetHeight = self.targetHeight or GetCameraTargetHeight()
      SetCameraTargetHeight(-40)
      SetChaseCameraFixedPosition(700, 770, 1850, 0, 0)
    end
    if self.reached["trapeze grab"] and handler == kCONTROL_PLAYER then self:reach("trapeze let go") end
    -- Across, while he stands on the far platform, the chase camera is
    -- held high over its north-west corner, looking south-east past him:
    -- beyond him, below, the chevrons down off the platform's south side
    -- and the rope barrier on the floor, the last station. (He lands
    -- facing west, the barrier behind him.) W then walks him that way; off
    -- the platform the camera is his again.
    if self.reached["trapeze let go"] and handler == kCONTROL_PLAYER and grounded and not self.reached["trapeze across"] and
       y > 250 and x < -60 then
      self:reach("trapeze across")
      self:freeCamera()
      self.held = "across"
      SetChaseCameraFixedPosition(-680, 650, 1440)
    end
    if self.held == "across" and (handler ~= kCONTROL_PLAYER or y < 250 or x > -60) then self:freeCamera() end
    if not self.reached["trapeze across"] and handler == kCONTROL_PLAYER and grounded then
      if y > 250 and x > 200 and x < 700 and z > 1100 and z < 1345 then
        local along = min(max(z, 1130), 1370)
        local still = self.standX and abs(x - self.standX) + abs(z - self.standZ) < 3 and action ~= "Movement"
        if self.held == "platform" or still then self:holdCamera("platform", 785, 480, along) end
      elseif self.held and self.held ~= "floor" then
        self:freeCamera()
      end
    end
    if self.held == "platform" and handler ~= kCONTROL_PLAYER and handler ~= kCONTROL_TRAPEZE then self:freeCamera() end
    -- Fallen from the rope onto the floor between the platform and the
    -- block, the chase camera is held behind him on the line from a point
    -- behind the second ladder (x 350, z 2200) through him, high enough to
    -- see him over the platform's edge, and follows him: W then walks him
    -- at the ladder, up against the block's face beside it and along the
    -- face into it, and on up it. He lands facing the platform's bare face,
    -- the way he walked the rope, with the ladder behind him: the free
    -- camera stays behind him and shows only that face, W walks him into
    -- it, and the ladder is behind the camera, out of sight (walked back
    -- at the camera, he is seen from over his hat, the floor before him).
    local onFloor = handler == kCONTROL_PLAYER and grounded and y < 60 and x > 250 and x < 800 and z > 1400 and
                    z < 1900 and not self.reached["trapeze across"]
    if onFloor then
      local dx, dz = x - 350, z - 2200
      local d = sqrt(dx * dx + dz * dz)
      local back = min(max((z - 1400) * 1.5, 40), 260)
      local camX, camZ = min(x + dx / d * back, 780), z + dz / d * back
      self:holdCamera("floor", camX, 620, camZ)
    elseif self.held == "floor" and (handler ~= kCONTROL_PLAYER or y >= 60 or x <= 250 or x >= 800 or z <= 1400 or
                                     z >= 1900) then
      self:freeCamera()
    end
    self.standX, self.standZ = x, z
    -- The rope barrier (z 700, x 330 to 730), the last station, presses
    -- back whoever comes within 40 of it between its posts, from either
    -- side: pressed into once the player is that close, let go once it has
    -- pushed him back out of its reach on the side he came from (a run
    -- carries him some 40 past the line before it turns him). The side is
    -- where he was at the last look, before he came that close. (Counted
    -- by anywhere south of z 740, a walk through it from the south counted
    -- as a press.)
    if self.reached["trapeze across"] then
      local x, y, z = GetPlayerPosition()
      if not self.reached["rope"] and x > 330 and x < 730 and abs(z - 700) < 40 then
        self.ropeSide = (self.lastZ or z) >= 700 and 1 or -1
        self:reach("rope")
      end
      -- (the rope kept from an earlier visit: the side he is on now)
      if self.reached["rope"] and not self.ropeSide then self.ropeSide = z >= 700 and 1 or -1 end
      if self.reached["rope"] and ((z - 700) * self.ropeSide >= 40 or x <= 330 or x >= 730) then
        self:reach("rope let go")
      end
      self.lastZ = z
    end
  end

  -- The chase camera held at a place under a name (what holds it): taken
  -- there from wherever it is as the name takes it, then eased along from
  -- where it stands each time the place moves on by more than 2.
  o.holdCamera = function(self, name, x, y, z)
    if self.held ~= name then
      self:freeCamera()
      self.held = name
      self.heldX, self.heldZ = x, z
      SetChaseCameraFixedPosition(x, y, z)
    elseif abs(x - self.heldX) + abs(z - self.heldZ) > 2 then
      self.heldX, self.heldZ = x, z
      SetChaseCameraFixedPosition(x, y, z, 1)
    end
  end

  -- The height of the course's ladder tower (x -300 to 300, z 0 to 300,
  -- 400 high) or of the slope north of it (down to the floor at z 580)
  -- under a place; 0 over the floor.
  o.courseTopUnder = function(self, x, z)
    if x < -300 or x > 300 or z < 0 or z > 580 then return 0 end
    if z <= 300 then return 400 end
    return 400 * (580 - z) / 280
  end

  -- The chase camera free again behind him, looking at his head.
  o.freeCamera = function(self)
    if self.held == "trapeze" then SetCameraTargetHeight(self.targetHeight or 150) end
    self.held = nil
    SetChaseCameraFreePosition()
  end

  o.onEndLevel = function(self)
    print("course: end")
    self.pendingStateMessage = nil
  end
  return o
end
