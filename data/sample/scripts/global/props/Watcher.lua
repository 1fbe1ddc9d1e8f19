-- A watcher: a placed mesh (an eye on a post) that keeps an eye on the
-- player and says when it loses sight of him, as he turns invisible, and
-- when it sees him again; the level script is told too.
function Watcher()
  local o = CreateObject("base.SampleObject")
  o.onBeginLevel = function(self)
    self.seeing = 1
    CreateNamedTimer(self, 0.1, "Look", 1)
    self.pendingStateMessage = nil
  end
  o.onTimerLook = function(self)
    local invisible = GetPlayerInvisibility() or 0
    local level = FindScriptObject("LevelScript", 1)
    if self.seeing and invisible > 0.5 then
      self.seeing = nil
      print("watcher: lost sight of the player")
      if level and level.onWatcherLost then level:onWatcherLost() end
    elseif not self.seeing and invisible < 0.01 then
      self.seeing = 1
      print("watcher: sees the player again")
      if level and level.onWatcherSees then level:onWatcherSees() end
    end
  end
  return o
end
