-- The crate of the powers' room: telekinesis lifts it (its "Telekinesis"
-- behaviour is the standard lift, carry and throw) by the one collision
-- sphere it is given, 30 across its middle. It is a look target, and so
-- telekinesis's, from the start, but only within 350 of the player and
-- of half the psi target's interest: he looks at it once he stands by it,
-- while the psi blast fired from the room's start or on the way to the
-- target, the crate off to one side, still goes to the target. (It was no
-- look target until the target had broken and he had been invisible:
-- telekinesis used at it first failed.) It has weight: a collider under gravity,
-- it stands on the floor, and wherever the claw lets it go it falls and
-- comes to rest there (the claw takes its gravity away while it holds it
-- and gives it back as it lets go; without it, it hung in the air where it
-- was let go, inside the player when he threw it back at himself). It says
-- what the claw does with it.
function Crate()
  local o = CreateObject("base.SampleObject")
  o.Telekinesis = 1
  o.onBeginLevel = function(self)
    SetEntityCollideSphere(self, 30, 0, 30, 0)
    SetEntityInterestLevel(self, 5)
    SetMaxViewDistance(self, 350)
    -- (a collidee: the player's look finds only those)
    SetPhysicsFlag(self, PHYSICS_COLLIDEE, 1)
    SetPhysicsFlag(self, PHYSICS_COLLIDER, 1)
    SetPhysicsFlag(self, PHYSICS_APPLYGRAVITY, 1)
    self.pendingStateMessage = nil
  end
  o.onTKPickup = function(self)
    print("crate: picked up")
  end
  -- (the message's sender comes after its first value)
  o.onTKThrown = function(self, x, sender, y, z)
    print(format("crate: thrown towards %.0f %.0f %.0f", x or 0, y or 0, z or 0))
    local level = FindScriptObject("LevelScript", 1)
    if level and level.onCrateThrown then level:onCrateThrown() end
  end
  o.onTKRelease = function(self, how)
    local x, y, z = GetPosition(self)
    print(format("crate: let go at %.0f %.0f %.0f", x or 0, y or 0, z or 0))
  end
  o.onTKFail = function(self)
    print("crate: telekinesis refused")
  end
  return o
end
