-- The woodpile of the powers' room: firestarting sets it alight. It is
-- solid from the start (a collidee: the player stops against its logs, out
-- of its flames), and a look target, firestarting's, from the start, but
-- only within 350 of the player and of half the psi target's interest: he
-- looks at it once he stands by it, while the psi blast fired on the way
-- to the target beyond it still goes to the target. (It was no look target
-- until the crate had pressed the floor switch: firestarting used at it
-- first did nothing.) The power tells it
-- when the player starts to focus on it ("FireStart"), every frame he
-- keeps at it ("FireBurn"), and when he stops short ("FireAbort"); after
-- twenty frames of heat it catches fire, shows its flames, crackles (a
-- looping cue) and tells the power and the level script.
function Woodpile()
  local o = CreateObject("base.SampleObject")
  o.onBeginLevel = function(self)
    SetEntityCollideSphere(self, 50, 0, 30, 0)
    SetPhysicsFlag(self, PHYSICS_COLLIDEE, 1)
    SetEntityInterestLevel(self, 5)
    SetMaxViewDistance(self, 350)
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
