-- The on-foot hall's mover: a slab whose body hangs on a stiff spring and
-- a torque spring that hold it level, so that it carries a rider along
-- while his weight presses it down a little. The level script asks it to
-- go to a place along the hall (moveTo): twenty times a second it moves
-- the spring's anchor on towards that place at its speed, and the body
-- follows.
function Mover()
  local o = CreateObject("base.SampleObject")
  o.EntityType = "EMoverEntity"
  -- Units a second along the hall.
  o.speed = 150
  o.onBeginLevel = function(self)
    local x, y, z = GetPosition(self)
    self.x, self.y, self.z = x, y, z
    self.goalZ = z
    MoverSetMass(self, 20)
    MoverCalculateMassDistribution(self, 1)
    self.spring = MoverAddSpring(self, 3000, 1, 0, 0, 0, x, y, z)
    -- (as stiff for its size as the torque holding a slab half as wide
    -- level)
    MoverAddTorqueSpring(self, 340, 1)
    CreateNamedTimer(self, 0.05, "Step", 1000000)
    self.pendingStateMessage = nil
  end
  o.moveTo = function(self, z)
    if self.goalZ == z then return end
    self.goalZ = z
    print(format("mover: to %.0f", z))
  end
  -- Whether the anchor has reached the place asked for.
  o.arrived = function(self)
    return self.z == self.goalZ
  end
  o.onTimerStep = function(self)
    local d = self.goalZ - self.z
    if d == 0 then return end
    local step = self.speed * 0.05
    if d > step then d = step elseif d < -step then d = -step end
    self.z = self.z + d
    MoverSetSpringWorldPos(self, self.spring, self.x, self.y, self.z)
    if self.z == self.goalZ then print(format("mover: at %.0f", self.z)) end
  end
  return o
end
