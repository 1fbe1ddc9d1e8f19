-- A target for the psi blast: a placed mesh that breaks when a blast
-- strikes it. It goes out of sight and tells the level script, once.
function PsiTarget()
  local o = CreateObject("base.SampleObject")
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
