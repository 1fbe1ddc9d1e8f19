-- A placed object of the sample level without an entity: it reports where
-- the level put it when it spawns.
function Beacon()
  local o = CreateObject("base.SampleObject")
  o.onSpawn = function(self)
    print("beacon " .. tostring(self.Name) .. " placed")
    self.pendingStateMessage = nil
  end
  return o
end
