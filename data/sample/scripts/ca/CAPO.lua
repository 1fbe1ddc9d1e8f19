-- The powers' room's level script: puts the player at the start, 550 out
-- from the south wall and facing the target, hands the view to the chase
-- camera, gives the player psi blasts and counts the stages as he reaches
-- them, in their order: each stage is said in the log ("powers: bubble
-- open") and the HUD's card counter shows how many are done. Its stations (the target,
-- the watcher, the crate, the woodpile, the companion and the lantern) may
-- be taken in any order: each stage waits only for what it is made of (the
-- crate's throw for its hold, the fire for its power on a quick pick).
--   start          the player stands at the start;
--   bubble open    the thought bubble opened on the power wheel;
--   quick pick     the bubble closed with the psi blast on a quick pick;
--   psi blast      the quick pick fired the psi blast;
--   target broken  the blast struck the target, which broke;
--   invisible      the player turned invisible and the watcher lost him;
--   visible again  the invisibility wore off and the watcher saw him again;
--   telekinesis ready  the bubble closed with telekinesis on a quick pick,
--                  or the claw took hold of the crate (the crate is a look
--                  target from the start, for one who stands near it);
--   crate held     telekinesis lifted the crate and holds it;
--   crate thrown   he let go of the quick pick and the claw threw it;
--   switch pressed the crate came down on the floor switch;
--   firestarting ready  the bubble closed with firestarting on a quick pick,
--                  or the power began to heat the woodpile (a look target
--                  from the start, for one who stands near it);
--   fire started   firestarting began to heat the woodpile;
--   alight         the woodpile caught fire;
--   companion      he jumped and, in mid-air, sprang off his companion, the
--                  thought bubble, which came to his feet;
--   lantern picked up  he pressed the use key (F) by the lantern, or walked
--                  into the zone round it once he had sprung off the
--                  companion, and it went into his inventory; the script
--                  opens the knapsack;
--   knapsack open  the knapsack's ring asked for his items and shows them
--                  (its input mode, the knapsack's, is reported);
--   knapsack closed  he took the lantern from the ring (or closed it) and
--                  the player's own input mode is back.
-- The psi blast is power 7, invisibility 2, telekinesis 1, firestarting 3;
-- the quick picks are slots 0 to 2.
function CAPO()
  local o = CreateObject("base.SampleObject")

  -- The stages in their order (the journal counts them as the hall's cards).
  o.stages = { "start", "bubble open", "quick pick", "psi blast", "target broken", "invisible",
               "visible again", "telekinesis ready", "crate held", "crate thrown", "switch pressed",
               "firestarting ready", "fire started", "alight", "companion", "lantern picked up",
               "knapsack open", "knapsack closed" }

  o.stagePrefix = "powers"
  -- The goals he takes here are kept when he leaves (keepsGoals): coming
  -- back in, they stand struck.
  o.keepsGoals = 1

  -- The slot the power sits on, or nil.
  o.slotOf = function(self, power)
    for slot = 0, 2 do
      if GetMappedPower(slot) == power then return slot end
    end
    return nil
  end

  -- A saved game keeps where he stands in the hall.
  o.onSaving = function(self) self:savePlace("CAPO") end

  o.onBeginLevel = function(self)
    print("powers: begin")
    self:setJournal({ { "psi blast", "/CAPO020TO/" }, { "target broken", "/CAPO021TO/" }, { "invisible", "/CAPO022TO/" },
                      { "crate thrown", "/CAPO023TO/" }, { "alight", "/CAPO024TO/" }, { "companion", "/CAPO027TO/" },
                      { "lantern picked up", "/CAPO025TO/" }, { "knapsack open", "/CAPO026TO/" } })
    -- (made here: the tables made with the class are the class's own)
    self.reached = {}
    self.done = 0
    self:takeKeptStages()
    -- He starts 550 from the south wall facing north, the target on its
    -- post ahead of him: the chase camera has room to stand straight
    -- behind him, and the door back is well behind him, off his way.
    SetAbsPosition(FindScriptObject("Ruzi"), -100, 0, -250)
    SetAbsOrientation(FindScriptObject("Ruzi"), 0, 0, 0)
    SetCamera(kCAMERA_CHASE)
    -- (five psi blasts, kept in his statistics too: he takes what is left of
    -- them with him when he leaves)
    SetPsiBlastAmmo(5)
    if Global and Global.player and Global.player.stats then Global.player.stats.psiBlastAmmo = 5 end
    -- He has had the bubble's first tips: the room goes straight to the
    -- wheel, and its recording does not wait on the tip boxes.
    local ruzi = FindScriptObject("Ruzi")
    if ruzi and ruzi.saved then
      ruzi.saved.seenEmptyPower = 1
      ruzi.saved.seenPower = 1
    end
    -- (and his invisibility lasts three seconds here)
    if ruzi then ruzi.InvisibilityDuration = 3 end
    RegisterTriggerVolume(self, "KnapsackZone")
    -- The lantern he carries already is not in the room: it stood there
    -- again while his knapsack showed it, and could not be picked up.
    if self:carriesLantern() then SetEntityVisible(FindScriptObject("Lantern"), 0) end
    -- The crate, for telekinesis, is watched from the start.
    CreateNamedTimer(self, 0.1, "Crate", 1000000)
    self:takeSavedPlace("CAPO")
    self.pendingStateMessage = nil
  end

  o.onPostBeginLevel = function(self)
    -- The chase camera straight to its place behind him, from the first
    -- frame.
    MoveCameraToIdeal()
    self:reach("start")
    -- The sample's music, its layer following the player's pace.
    self:startMusic()
    self.pendingStateMessage = nil
  end

  -- The bubble tells the power its wheel points at when it opens, and
  -- "closed" when it closes.
  o.onSelectedPower = function(self, power)
    print("powers: wheel " .. (power or ""))
    -- (said at once: nothing else flushes while the world stands still)
    flush()
    if power == "closed" then
      -- Each stage whose powers now sit on quick picks is reached, whatever
      -- was picked at an earlier close (firestarting picked before the
      -- switch was pressed is ready once it is).
      self:readyPowers()
    elseif power ~= "None" then
      self:reach("bubble open")
    end
  end

  -- The quick picks' stages: each reached once its powers sit on quick
  -- picks, in any order of the closes and of the stations (telekinesis and
  -- firestarting once waited for the stations before theirs: one who went
  -- to the crate or the woodpile first never had them counted).
  o.readyPowers = function(self)
    local blast, invisibility = self:slotOf(7), self:slotOf(2)
    local telekinesis, fire = self:slotOf(1), self:slotOf(3)
    if self.reached["bubble open"] and blast and invisibility and not self.reached["quick pick"] then
      print(format("powers: psi blast on slot %d, invisibility on slot %d", blast, invisibility))
      self:reach("quick pick")
    end
    if telekinesis and not self.reached["telekinesis ready"] then
      print(format("powers: telekinesis on slot %d", telekinesis))
      self:reach("telekinesis ready")
    end
    if fire and not self.reached["firestarting ready"] then
      print(format("powers: firestarting on slot %d", fire))
      self:reach("firestarting ready")
    end
  end

  -- The player's psi blast animation let the blast go.
  -- Fired from its quick pick, it counts, whether or not invisibility sits
  -- on the other yet (the journal's goal asks only for the blast; waiting
  -- for both left the goal open after the blast had gone).
  o.onPsiBlastReleased = function(self)
    self:readyPowers()
    if self.reached["quick pick"] or self:slotOf(7) then self:reach("psi blast") end
  end

  o.onTargetBroken = function(self)
    self:reach("target broken")
  end

  -- The watcher lost the player, and saw him again: turning invisible
  -- counts whenever he does it (only after the target had broken, one who
  -- turned invisible first saw the journal's goal stay open).
  o.onWatcherLost = function(self)
    self:reach("invisible")
  end
  o.onWatcherSees = function(self)
    if self.reached["invisible"] then self:reach("visible again") end
  end
  -- The crate and the woodpile are things to look at, and so the targets of
  -- telekinesis and firestarting, from the start (Crate.lua, Woodpile.lua):
  -- near, and of less interest than the target, they draw his look only
  -- from one who stands by them, and the psi blast fired from the start, or
  -- on the way to the target, still goes to the target. (They were nothing
  -- to look at until the stations before theirs were done: telekinesis
  -- used at the crate first failed, and firestarting at the woodpile did
  -- nothing.)

  -- Telekinesis: the claw holds the crate up off the floor, then throws it.
  o.onTimerCrate = function(self)
    self:watchBallDoubleJump()
    local crate = FindScriptObject("Crate", 1)
    if not crate then return end
    local look = GetLookTarget(FindScriptObject("Ruzi"))
    if look ~= self.look then
      self.look = look
      print("powers: looking at " .. ((look and (look.Name or look.Type or "something")) or "nothing"))
    end
    local x, y, z = GetPosition(crate)
    local held = GetTKClawTarget() == crate
    -- The claw on the crate: telekinesis is on a quick pick, whenever the
    -- bubble closed with it there.
    if held then self:readyPowers() end
    if not self.reached["telekinesis ready"] then return end
    if held and y > 50 and GetControlHandler() == kCONTROL_TELEKINESIS and not self.reached["crate held"] then
      print(format("powers: the crate is up at %.0f %.0f %.0f", x, y, z))
      self:reach("crate held")
    end
  end
  o.onCrateThrown = function(self)
    self:readyPowers()
    if self.reached["crate held"] then self:reach("crate thrown") end
  end
  -- The switch asks until the room takes its press (it keeps looking while
  -- the crate lies on it before it was thrown there).
  o.onSwitchPressed = function(self)
    if not self.reached["crate thrown"] then return nil end
    self:reach("switch pressed")
    -- (The crate stays something to take hold of: on the switch it lies
    -- beyond the reach of the look from the woodpile and the lantern, and
    -- one who throws it again may.)
    return 1
  end

  -- Firestarting: the woodpile heats up, then burns.
  -- The power at work on the pile says it sits on a quick pick, whenever
  -- the bubble last closed: picked before the switch was pressed, the room
  -- stayed short of "firestarting ready" and the pile burnt for nothing.
  o.onFireStarted = function(self)
    self:readyPowers()
    if self.reached["firestarting ready"] then self:reach("fire started") end
  end
  o.onWoodAlight = function(self)
    self:readyPowers()
    if self.reached["firestarting ready"] then self:reach("fire started") end
    if self.reached["fire started"] then self:reach("alight") end
  end

  -- A jump on the levitation ball (grown with its quick pick, whichever
  -- key holds it) is no double jump off the companion: from a standing
  -- ball Space is its super jump, which takes no second press. One who
  -- jumps on it before the companion's goal is told once, at the foot of
  -- the screen, how the goal is taken (three jumps on the ball went
  -- uncounted without a word). A double jump on a rolling ball springs
  -- him off the bubble under him, and counts (watched with the crate).
  o.watchBallDoubleJump = function(self)
    if self.reached["companion"] then return end
    local action = GetActionState(FindScriptObject("Ruzi")) or ""
    if action == "Bubble Double Jump" then
      print("powers: a double jump on the ball")
      self:reach("companion")
    elseif (action == "Bubble Super Jump" or action == "Bubble Jump") and not self.toldBallJump then
      self.toldBallJump = 1
      PrintMessage("/CAPO029TO/", 0)
      print("powers: said /CAPO029TO/")
    end
  end

  -- The companion: the thought bubble comes under him as he springs off it,
  -- whenever he does.
  o.onCompanionSprings = function(self, bubble)
    if self.reached["companion"] then return end
    local bx, by, bz = GetPosition(bubble)
    local x, y, z = GetPlayerPosition()
    print(format("powers: the companion at %.0f %.0f %.0f, the player at %.0f %.0f %.0f", bx, by, bz, x, y, z))
    self:reach("companion")
  end

  -- The lantern: the use key (F) pressed by it, whenever he comes to it,
  -- picks it up into his inventory, and the knapsack opens to show it (F
  -- reached no script, and the lantern waited for the walk in after the
  -- companion). Walking into the zone round it picks it up too, once he has
  -- sprung off the companion: before, one who crosses the room on his way
  -- to another station would be stopped there by the knapsack.
  o.onEnteredTriggerVolume = function(self, name, who)
    if who ~= FindScriptObject("Ruzi") then return end
    if name ~= "KnapsackZone" or not self.reached["companion"] then return end
    self:pickUpLantern()
  end
  -- (F within 150 of the lantern, along the floor: over it or just short)
  o.onUse = function(self)
    local lx, ly, lz = GetPosition(FindScriptObject("Lantern"))
    local x, y, z = GetPlayerPosition()
    if not (lx and x) or (x - lx) * (x - lx) + (z - lz) * (z - lz) > 150 * 150 then return end
    self:pickUpLantern()
  end
  -- Whether he carries the lantern: his knapsack goes with him from room to
  -- room, and one who picked it up on an earlier visit still has it.
  o.carriesLantern = function(self)
    local ruzi = FindScriptObject("Ruzi")
    for i = 1, (ruzi and ruzi.inventoryCount or 0) do
      if ruzi.inventory[i] == "Lantern" then return 1 end
    end
    return nil
  end
  o.pickUpLantern = function(self)
    if self:carriesLantern() then return end
    local who = FindScriptObject("Ruzi")
    local lantern = FindScriptObject("Lantern")
    SetEntityVisible(lantern, 0)
    who:addToInventory("Lantern")
    self:reach("lantern picked up")
    -- The knapsack opens with him on his feet: one who jumped or fell into
    -- the zone lands first (it has no opening from the air).
    self.knapsackDue = 1
    self:openKnapsackIfLanded()
    if self.knapsackDue then CreateNamedTimer(self, 0.1, "Landing", 1000000) end
  end
  o.openKnapsackIfLanded = function(self)
    local ruzi = FindScriptObject("Ruzi")
    if not self.knapsackDue or GetPhysicsState(ruzi, PHYSICSSTATE_ONGROUND) ~= 1 then return end
    -- His feet on the floor, the fall itself may last a frame longer; it has
    -- no way on into the opening either.
    local action = GetActionState(ruzi) or ""
    if action == "Fall" or strfind(action, "^Jump") then return end
    self.knapsackDue = nil
    -- He stops where he is to open it (nothing steers him while it is open,
    -- and his run would carry him on past the ring).
    SetVelocity(ruzi, 0, 0, 0)
    SetControlHandler(kCONTROL_PSACK)
  end
  o.onTimerLanding = function(self) self:openKnapsackIfLanded() end
  -- The knapsack's first frame: the player handed it his items. It
  -- opened without a word, and while it is open the power bubble's key
  -- only turns its ring: the foot of the screen says which keys take the
  -- lantern and close it.
  o.onKnapsackOpen = function(self, count)
    if not self.reached["lantern picked up"] then return end
    print(format("powers: %d in the knapsack", count))
    self:reach("knapsack open")
    PrintMessage("/CAPO028TO/", 0)
    print("powers: said /CAPO028TO/")
    CreateNamedTimer(self, 0.1, "Knapsack", 1000000)
  end
  o.onKnapsackItemTaken = function(self, name)
    print("powers: took " .. (name or "nothing") .. " from the knapsack")
  end
  -- Closed once his own input mode is back.
  o.onTimerKnapsack = function(self)
    if self.reached["knapsack open"] and GetControlHandler() == kCONTROL_PLAYER then
      self:reach("knapsack closed")
    end
  end

  o.onEndLevel = function(self)
    print("powers: end")
    self.pendingStateMessage = nil
  end
  return o
end
