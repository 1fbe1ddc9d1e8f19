-- The ball and the boat's level script: puts the player at the start of
-- the lane, facing north along it, hands the view to the chase camera,
-- puts the levitation ball on the first quick pick (Q), and counts the
-- stages as he reaches them, in their order: each stage is said in the log
-- ("ball: mounted") with the player's place and input mode, and the HUD's
-- card counter shows how many are done.
--   start          the player stands at the start of the lane;
--   mounted        he rides the ball (the ball's input mode, still);
--   rolled         he rolled the ball to the end of the lane;
--   jumped         the ball jumped with him, high over the floor, anywhere
--                  once he has mounted it (its double jump too);
--   landed         the ball came down and rolls on;
--   popped         the ball popped and he stands on his feet again;
--   boarded        he stepped from the dock into the canoe, or climbed
--                  into it from the water;
--   paddled        he paddled the canoe out over the pool;
--   ashore         the canoe reached the far end and he got out;
--   waded          he stepped down into the pool, where he wades on its
--                  bottom with the water up to his chest (he cannot swim:
--                  the water hands him back to his feet).
-- Levitation is power 0; the quick picks are slots 0 to 2.
function CAWB()
  local o = CreateObject("base.SampleObject")

  -- The stages in their order (the journal counts them as the hall's cards).
  o.stages = { "start", "mounted", "rolled", "jumped", "landed", "popped", "boarded", "paddled", "ashore",
               "waded" }

  o.stagePrefix = "ball"
  -- The goals he takes here are kept when he leaves (keepsGoals): coming
  -- back in, they stand struck.
  o.keepsGoals = 1

  -- A saved game keeps where he stands in the hall.
  o.onSaving = function(self) self:savePlace("CAWB") end

  o.onBeginLevel = function(self)
    print("ball: begin")
    self:setJournal({ { "jumped", "/CAWB020TO/" }, { "popped", "/CAWB021TO/" }, { "paddled", "/CAWB022TO/" },
                      { "ashore", "/CAWB023TO/" }, { "waded", "/CAWB024TO/" } })
    -- (made here: the tables made with the class are the class's own)
    self.reached = {}
    self.done = 0
    self:takeKeptStages()
    SetAbsPosition(FindScriptObject("Ruzi"), 0, 0, -1500)
    SetCamera(kCAMERA_CHASE)
    print(format("ball: levitation on slot 0: %d", MapPowerToButton(0, 0) or -1))
    -- The pool's water, drawn from the sample's own picture.
    EnableWater(1)
    SetupWaterTextures("textures\\sample\\water.dds", "textures\\sample\\water.dds", "textures\\sample\\water.dds")
    RegisterTriggerVolume(self, "LaneEnd")
    RegisterTriggerVolume(self, "DockZone")
    RegisterTriggerVolume(self, "LandZone")
    CreateNamedTimer(self, 0.1, "Stages", 1000000)
    self:takeSavedPlace("CAWB")
    self.pendingStateMessage = nil
  end

  o.onPostBeginLevel = function(self)
    self:reach("start")
    -- The sample's music, its layer following the player's pace.
    self:startMusic()
    self.pendingStateMessage = nil
  end

  -- The stages the player's mode, action and height tell, looked at every
  -- tenth of a second.
  o.onTimerStages = function(self)
    local handler = GetControlHandler()
    local action = GetActionState(FindScriptObject("Ruzi")) or ""
    local x, y, z = GetPlayerPosition()
    local r = self.reached
    if handler == kCONTROL_BALL and action == "Bubble Idle" and r["start"] then self:reach("mounted") end
    if handler == kCONTROL_BALL and r["mounted"] and y > 250 and
       (action == "Bubble Jump" or action == "Bubble Double Jump" or action == "Bubble Super Jump") then
      self:reach("jumped")
    end
    if handler == kCONTROL_BALL and r["jumped"] and y < 130 and (action == "Bubble Idle" or action == "Bubble Walk") then
      self:reach("landed")
    end
    -- (popped whenever he is back on his feet off a ball he rode, the jump
    -- done or not)
    if handler == kCONTROL_PLAYER and r["mounted"] and y < 10 and not r["popped"] then
      self:reach("popped")
    end
    if handler == kCONTROL_PLAYER and r["ashore"] and y < -140 then self:reach("waded") end
    -- (he may have stood on the dock already when the ball popped, and he
    -- wades up to the canoe in no zone)
    if not r["boarded"] then self:board() end
    if handler == kCONTROL_CANOE and r["boarded"] and action == "Canoe Move" and z > 850 then self:reach("paddled") end
    self:land()
  end

  -- In the canoe in the pool's north end (the landing zone, z 850 on) he
  -- gets out on the far shore, however the canoe came there: paddled all
  -- the way, or a stroke and a glide. The zone's entry alone was not
  -- enough: a canoe that glided in (no paddle in the water, so not yet
  -- "paddled") went on to the far wall and stayed there nose-first, inside
  -- the zone, which it never entered again.
  o.land = function(self)
    if GetControlHandler() ~= kCONTROL_CANOE or not self.reached["boarded"] then return end
    local x, y, z = GetPlayerPosition()
    if z < 850 then return end
    self:reach("paddled")
    FindScriptObject("Canoe"):leave(x, 0, 1550)
    self:reach("ashore")
  end

  -- On foot on the dock he steps into the canoe; wading in the pool, he
  -- climbs into it as he walks up to its side or its end (its hull does not
  -- stop him). The ball's stations need not be done first: one whose jump
  -- on the ball did not count, or who went to the pool first, stood in the
  -- canoe and nothing happened.
  o.board = function(self)
    if GetControlHandler() ~= kCONTROL_PLAYER or self.reached["boarded"] then return end
    local x, y, z = GetPlayerPosition()
    local onDock = abs(x) <= 200 and z >= 250 and z <= 400 and y >= -10
    local cx, cy, cz = GetAbsPosition(FindScriptObject("Canoe"))
    local atHull = y < -100 and abs(x - cx) < 110 and abs(z - cz) < 310
    if not onDock and not atHull then return end
    -- The chase camera follows him over the pool as it does on foot.
    FindScriptObject("Canoe"):board()
    self:reach("boarded")
  end

  o.onEnteredTriggerVolume = function(self, name, who)
    if who ~= FindScriptObject("Ruzi") then return end
    local handler = GetControlHandler()
    if name == "LaneEnd" and handler == kCONTROL_BALL and self.reached["mounted"] then
      self:reach("rolled")
    elseif name == "DockZone" then
      self:board()
    elseif name == "LandZone" then
      self:land()
    end
  end

  o.onEndLevel = function(self)
    print("ball: end")
    self.pendingStateMessage = nil
  end
  return o
end
