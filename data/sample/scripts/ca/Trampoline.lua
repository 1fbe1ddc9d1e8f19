-- The on-foot hall's trampoline: its bed is the volume of a mesh of its
-- own (the closed box inside the frame, in the trampoline's frame), a
-- trigger riding the trampoline. Whoever falls into it bounces; the bed
-- throws the player at least "minBounce" over its rim, three times as high
-- as his jump rises. It tells the level script when the player lands in
-- the bed and when it lets him go upwards.
function Trampoline()
  local o = CreateObject("base.SampleObject")
  o.EntityType = "ETrampolineEntity"
  o.TriggerTexture = "textures\\sample\\cloth.dds"
  o.stiffness = 400
  o.minBounce = 420
  o.maxBounce = 450
  o.onBeginLevel = function(self)
    self.hTrig = TriggerMesh_New("Levels\\CAFT\\TrampolineBed.plb", self)
    Trampoline_onBeginLevel(self)
    Trigger_RegisterListener(self.hTrig, self)
    self.pendingStateMessage = nil
  end
  -- (the message's sender comes after its first value)
  o.onEnteredTriggerVolume = function(self, h, who)
    if who ~= FindScriptObject("Ruzi") then return end
    Trampoline_onEntered(self, who)
    local level = FindScriptObject("LevelScript", 1)
    if level and level.onTrampolineEntered then level:onTrampolineEntered() end
  end
  o.onTrampolineRelease = function(self, who, speed, x, y, z)
    print(format("trampoline: let go at %.0f upwards at %.0f %.0f %.0f", speed, x, y, z))
    local level = FindScriptObject("LevelScript", 1)
    if level and level.onTrampolineRelease then level:onTrampolineRelease(speed) end
  end
  return o
end
