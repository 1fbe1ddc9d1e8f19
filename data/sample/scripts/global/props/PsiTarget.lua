-- A target for the psi blast: a placed mesh that breaks when a blast
-- strikes it. It goes out of sight and tells the level script, once.
-- Until then it is something to look at: a blast let go while the player
-- looks its way flies at the middle of its board (190 over its foot)
-- from wherever he stands in front of it. Fired along his facing alone, a
-- blast from a few steps aside went past the board.
function PsiTarget()
  local o = CreateObject("base.SampleObject")
  o.onBeginLevel = function(self)
    -- (a collidee: the player's look finds only those; and seen from the
    -- whole room, not only within the 600 of a thing's look)
    SetPhysicsFlag(self, PHYSICS_COLLIDEE, 1)
    SetMaxViewDistance(self, 1600)
    SetEntityInterestLevel(self, 10)
    SetEntityLookOffsetPos(self, 0, 190, 0)
    self.pendingStateMessage = nil
  end
  o.onPsiBlast = function(self, chained)
    if self.broken then return end
    self.broken = 1
    print("psi target: struck")
    SetEntityVisible(self, 0)
    local level = FindScriptObject("LevelScript")
    if level and level.onTargetBroken then level:onTargetBroken() end
  end
  return o
end
