-- A tightrope: a placed mesh whose line, the rope, runs straight ahead
-- (+z of its frame) from its start by "length" (600 unless the placement's
-- variables say otherwise) at the height of its frame. The entity is a
-- springy rope that sways and sags under the walker and draws itself; the
-- on-foot mode takes it by this class when the player's body meets its line
-- at his feet, and the tightrope mode walks him along it.
function Tightrope()
  local o = CreateObject("base.SampleObject")
  o.EntityType = "ETightropeEntity"
  o.bTightrope = 1
  o.length = 600
  o.onBeginLevel = function(self)
    StartLineCollision()
    AddLineCollision(0, 0, 0, 0, 1, 0)
    AddLineCollision(0, 0, self.length, 0, 1, 0)
    EndLineCollision(self, 90)
    self.pendingStateMessage = nil
  end
  return o
end
