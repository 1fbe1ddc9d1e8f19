-- The woodpile of the powers' room: firestarting sets it alight. It is
-- solid from the start (a collidee: the player stops against its logs, out
-- of its flames), but no look target until the room's script makes it one
-- (its interest level stays 0 till then). The power tells it
-- when the player starts to focus on it ("FireStart"), every frame he
-- keeps at it ("FireBurn"), and when he stops short ("FireAbort"); after
-- twenty frames of heat it catches fire, shows its flames, crackles (a
-- looping cue) and tells the power and the level script.
function Woodpile()
  local o = CreateObject("base.SampleObject")
  o.onBeginLevel = function(self)
    SetEntityCollideSphere(self, 50, 0, 30, 0)
    SetPhysicsFlag(self, PHYSICS_COLLIDEE, 1)
    self.heat = 0
    self.pendingStateMessage = nil
  end
  o.onFireStart = function(self)
    print("woodpile: warming up")
    local level = FindScriptObject("LevelScript", 1)
    if level and level.onFireStarted then level:onFireStarted() end
  end
  o.onFireBurn = function(self)
    if self.alight then return end
    self.heat = self.heat + 1
    if self.heat < 20 then return end
    self.alight = 1
    print(format("woodpile: alight after %d frames of heat", self.heat))
    SetEntityVisible(FindScriptObject("Flames"), 1)
    -- The fire crackles from the pile as long as the level lasts.
    PlaySound(self, LoadSound("FireLoop"))
    FirestartingIgnited()
    local level = FindScriptObject("LevelScript", 1)
    if level and level.onWoodAlight then level:onWoodAlight() end
  end
  o.onFireAbort = function(self)
    if not self.alight then print("woodpile: the heat died away") end
  end
  return o
end
