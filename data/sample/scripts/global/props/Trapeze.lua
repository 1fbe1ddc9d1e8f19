-- A trapeze: a placed mesh hanging from its origin, whose collision is the
-- bar, along z of its frame below the origin; the bar's depth below the
-- origin and its ends come from that collision. The entity swings about its
-- z axis as a pendulum. The on-foot mode takes it when the player's body
-- meets the bar, and the trapeze mode swings him on it until he lets go.
-- It says each time the swing passes the bottom with the player on it.
function Trapeze()
  local o = CreateObject("base.SampleObject")
  o.EntityType = "EntityType_Trapeze"
  o.onPlayerSwing = function(self, speed)
    print(format("trapeze: swing %.0f", speed or -1))
  end
  return o
end
