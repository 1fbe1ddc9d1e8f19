-- The floor switch of the powers' room: a plate that is pressed once the
-- crate comes to rest on it. Thrown objects snap their aim onto it from
-- within its snap range. It looks for the crate ten times a second and
-- tells the level script until the level takes the press.
function FloorSwitch()
  local o = CreateObject("base.SampleObject")
  o.TKSnapRange = 1200
  o.onBeginLevel = function(self)
    CreateNamedTimer(self, 0.1, "Watch", 1000000)
    self.pendingStateMessage = nil
  end
  o.onTimerWatch = function(self)
    if self.pressed then return end
    local crate = FindScriptObject("Crate", 1)
    if not crate then return end
    local x, y, z = GetPosition(crate)
    local sx, sy, sz = GetPosition(self)
    if not (x and sx) then return end
    -- On the plate (100 to either side of its middle) and down on it.
    if abs(x - sx) < 100 and abs(z - sz) < 100 and y - sy < 40 then
      if not self.said then
        self.said = 1
        print(format("switch: pressed by the crate at %.0f %.0f %.0f", x, y, z))
      end
      -- Pressed for good once the room takes it (a crate that lies on the
      -- plate before the room asked for it keeps it pressed till then).
      local level = FindScriptObject("LevelScript", 1)
      if level and level.onSwitchPressed and level:onSwitchPressed() then self.pressed = 1 end
    end
  end
  return o
end
