-- A ladder: a placed mesh whose line runs from its foot straight up by
-- "height" (380 unless the placement's variables say otherwise), on the
-- side its front faces (-z of its frame), where the climber stands. The
-- player's climbing mode finds it by this class. It says when the player
-- gets on and off; the level hears which ladder he got on.
function Ladder()
  local o = CreateObject("base.SampleObject")
  o.height = 380
  o.onBeginLevel = function(self)
    StartLineCollision()
    AddLineCollision(0, 0, 0, 0, 0, -1)
    AddLineCollision(0, self.height, 0, 0, 0, -1)
    EndLineCollision(self, 25)
    self.pendingStateMessage = nil
  end
  o.onPlayerAttach = function(self)
    print("ladder: on")
    local level = FindScriptObject("LevelScript")
    if level and level.onLadderOn then level:onLadderOn(self) end
  end
  o.onPlayerDismountTop = function(self)
    print("ladder: off at the top")
  end
  o.onPlayerDetach = function(self)
    print("ladder: off")
  end
  return o
end
