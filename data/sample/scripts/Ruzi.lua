-- The player's script class "Ruzi": the stand-in of the sample makes no
-- emitters of its own and leaves lock-on, dust and the slide sound alone.
-- It keeps the player's statistics ("stats", a saved table: the HUD's gem
-- counter reads "stats.arrowheads") and, when the game is saved, lets the
-- level script, when there is one, put its state into the saved tables
-- first.
-- (It stands alone: the pack makes classes in the order of their names, so
-- it cannot derive from a class in "base".)
function Ruzi()
  local o = CreateObject(nil)
  o.setState = function(self, s) APISetState(self, s) end
  local done = function(self) self.pendingStateMessage = nil end
  o.onSpawn = function(self)
    self.stats = self.stats or {}
    if Global then
      Global.player = self
      Global:startStats(self)
      self.saved = Global.saved
    end
    self.pendingStateMessage = nil
  end
  o.onPreBeginLevel = done
  -- Head tracking turns the head joint by its angles taken into the frame
  -- that the look parameters give. The engine's default for the player fits
  -- a head joint whose axes are turned against the figure's; the sample's
  -- figure has no rest rotation on its joints, so the head's frame is the
  -- figure's and the angles go in as they are (else a turn of the head is a
  -- nod and looking up tilts it sideways). Set once the mesh is there: it
  -- loads after this object is made, and loading it resets the parameters.
  -- The player fades out (camera alpha) while the chase camera is so close
  -- to him that it would see him from inside: backed against a wall, the
  -- camera the wall holds comes up to him.
  -- His psi blasts go with him from level to level: the engine makes their
  -- count again with every level, before his statistics are back, so the
  -- count kept in "stats.psiBlastAmmo" (written at every shot, and by a
  -- level that hands him blasts) is given back here.
  o.onBeginLevel = function(self)
    if self.stats and self.stats.psiBlastAmmo then SetPsiBlastAmmo(self.stats.psiBlastAmmo) end
    SetMeshLookAtParams(self, 0, 0, 0)
    SetEntityFlag(self, ENTITY_CAMERA_ALPHA, 1)
    self.pendingStateMessage = nil
  end
  o.onPostBeginLevel = done
  o.onEndLevel = done
  -- A save between two levels (the state the scripts carry into the next
  -- level, saved after the old level script is gone) has no level script to
  -- ask: it is looked up quietly.
  o.onSaving = function(self)
    local level = FindScriptObject("LevelScript", 1)
    if level and level.onSaving then level:onSaving() end
  end
  -- The level loader has put a saved game back: the level about to begin
  -- is entered from that save (a hall then puts him where it was saved).
  o.onLoading = function(self)
    Global.enteredFromSave = 1
  end
  -- The player's pace changed (0 standing, 1 walking, 2 running): the level
  -- script's music follows it.
  o.onSetMusicState = function(self, pace)
    local level = FindScriptObject("LevelScript", 1)
    if level and level.onSetMusicState then level:onSetMusicState(pace) end
  end
  -- The psi blast animation's event track says when the blast leaves the
  -- head: it is fired then, and the level script, when it listens, is told.
  o.onPsiBlastRelease = function(self)
    print("player: psi blast")
    FirePsiBlast()
    local level = FindScriptObject("LevelScript", 1)
    if level and level.onPsiBlastReleased then level:onPsiBlastReleased() end
  end
  -- The invisibility power asks the player to turn invisible, and says
  -- when it wears off; the level script, when it listens, is told.
  o.onInvisibilityHopThroughLasso = function(self)
    print("player: invisible")
    InvisibilityHopThroughLasso()
  end
  o.onInvisibilityEnded = function(self)
    print("player: visible again")
  end
  -- The use key (F): the level script, when it listens, hears it (the
  -- powers' room's lantern is picked up with it).
  o.useSelectedItem = function(self, hard)
    print("player: use")
    local level = FindScriptObject("LevelScript", 1)
    if level and level.onUse then level:onUse(hard) end
  end
  -- A power that could not be used.
  o.onPowerFailed = function(self, power)
    print(format("player: power %d failed", power or -1))
  end
  -- The knapsack: the items he carries are the names in "inventory" (a
  -- list of "inventoryCount" names of script objects with a mesh). When the
  -- knapsack opens it asks for them and shows each on its ring; when it
  -- closes with one taken it names that one. The level script, when it
  -- listens, is told of both.
  o.addToInventory = function(self, name)
    self.inventory = self.inventory or {}
    self.inventoryCount = (self.inventoryCount or 0) + 1
    self.inventory[self.inventoryCount] = name
    print(format("player: %s into the knapsack", name))
  end
  o.replaceSelectedItemInPsack = function(self)
    print("player: knapsack opens")
    self.selectedItem = nil
  end
  -- (The thought bubble asks for them too, for its inventory wheel.)
  o.passInventoryToPsack = function(self)
    local n = self.inventoryCount or 0
    for i = 1, n do PassItemToPsack(self.inventory[i]) end
    if GetControlHandler() ~= kCONTROL_PSACK then return end
    print(format("player: %d in the knapsack", n))
    local level = FindScriptObject("LevelScript", 1)
    if level and level.onKnapsackOpen then level:onKnapsackOpen(n) end
  end
  o.setSelectedItem = function(self, name)
    self.selectedItem = name
    print(format("player: took %s from the knapsack", name or ""))
    local level = FindScriptObject("LevelScript", 1)
    if level and level.onKnapsackItemTaken then level:onKnapsackItemTaken(name) end
  end
  o.createEmitters = function(self) return nil, nil end
  o.initEmitters = function(self, a, b) end
  o.setZLock = function(self, on) end
  o.onEnableDust = function(self, on) end
  o.onEnableSlideSound = function(self, on) end
  return o
end
