-- A canoe: a placed mesh floating on a pool, with its water line (the
-- height of the feet of the one who sits in it). The level script puts the
-- player in it and takes him out; while he paddles it rides with him.
function Canoe()
  local o = CreateObject("base.SampleObject")
  o.fWaterLine = -40
  -- The player sits in it: it rides with him, and his input paddles.
  o.board = function(self)
    local ruzi = FindScriptObject("Ruzi")
    local x, y, z = GetAbsPosition(self)
    SetAbsPosition(ruzi, x, self.fWaterLine, z)
    -- He sits down still: the way he walked onto the dock would carry the
    -- canoe on sideways, which the water's drag across the hull, weak at
    -- low speed, takes seconds to stop.
    SetVelocity(ruzi, 0, 0, 0)
    SetAbsOrientation(ruzi, 0, 0, 0)
    SetAbsOrientation(self, 0, 0, 0)
    AttachEntityToEntity(self, ruzi, 0)
    SetControlHandler(kCONTROL_CANOE, self)
    print("canoe: boarded")
  end
  -- He gets out at (x, y, z): the canoe stays where it is. Let go of him,
  -- it would fly on with his paddling speed (a detached object keeps its
  -- parent's motion) and, touching nothing, glide through the pool's side
  -- and the shore's floor, its planks sticking out of the floor round
  -- him, and on out through the wall: it is stopped.
  o.leave = function(self, x, y, z)
    DetachEntityFromParent(self)
    SetVelocity(self, 0, 0, 0)
    SetControlHandler(kCONTROL_PLAYER)
    SetAbsPosition(FindScriptObject("Ruzi"), x, y, z)
    print("canoe: left")
  end
  return o
end
