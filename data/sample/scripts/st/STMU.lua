-- The main-menu scene's script. It hands the scene to the main-menu
-- handler, which shows the pulsing title until the player presses Start;
-- then the player walks to the four doors of the north wall. Standing in
-- the zone before a door shows the door's label, leaving it hides the
-- label. When the player picks the door whose label is shown, the handler
-- fades the label out and reports the door closed; the door's menu choice
-- is then carried out.
function STMU()
  local o = CreateObject("base.SampleObject")

  -- Progress lines go out at once (standard output is held back otherwise).
  o.say = function(self, text)
    print(text)
    flush()
  end

  -- The zones before the doors, in the order of the menu's choices
  -- (1 new game, 2 continue, 3 load, 4 options): each door's number is its
  -- label's number and its choice.
  o.doors = { "Door1", "Door2", "Door3", "Door4" }
  -- The door the player picked, until its label has faded out.
  o.picked = nil

  o.onBeginLevel = function(self)
    -- The player starts in the middle of the room, facing the doors.
    SetAbsPosition(FindScriptObject("Ruzi"), 0, 50000, -600)
    for i = 1, 4 do
      RegisterTriggerVolume(self, self.doors[i])
    end
    ActivateMainMenuControlHandler()
    self:setJournal({ { "door", "/STMU020TO/" } })
    -- The title is shown from the south end of the room, over the player
    -- and the doors; the chase camera takes over once Start is pressed.
    SetCamera(1)
    SetCameraPosition(0, 50420, -1450)
    SetCameraOrientation(-14, 180, 0)
    self:say("main menu: begin")
    self.pendingStateMessage = nil
  end

  -- The scene's music: the pad of the sample's music, from the scene's own
  -- music bank.
  o.onPostBeginLevel = function(self)
    self:startMusic("MenuMusic")
    self.pendingStateMessage = nil
  end

  -- The number of the door whose zone is named so; nil for another zone.
  o.doorOf = function(self, name)
    for i = 1, 4 do
      if self.doors[i] == name then return i end
    end
    return nil
  end

  o.onStartButton = function(self)
    -- The scene's handler sets the chase camera up for a small round world
    -- (far behind, aimed below the player's feet); this room is flat, where
    -- that camera would stand under the floor. Near and aimed at the player,
    -- it stays in the room and shows him before the doors.
    SetCamera(kCAMERA_CHASE)
    SetChaseCameraRadius(800)
    SetCameraTargetHeight(150)
    self:say("main menu: started")
  end

  o.onEnteredTriggerVolume = function(self, name, who)
    local door = self:doorOf(name)
    if not door or who ~= FindScriptObject("Ruzi") then return end
    DrawMainMenuText(door)
    self:say("main menu: label " .. door .. " shown")
  end

  o.onExitedTriggerVolume = function(self, name, who)
    local door = self:doorOf(name)
    if not door or who ~= FindScriptObject("Ruzi") then return end
    HideMainMenuText(door)
    self:say("main menu: label " .. door .. " hidden")
  end

  -- The handler names the picked option from 0; its doors count from 1.
  o.onItemSelected = function(self, option)
    self.picked = option + 1
    self:say("main menu: door " .. self.picked .. " picked")
  end

  -- A label that faded out: the picked door's choice is carried out; a
  -- label the player walked away from closes with no choice.
  o.onCurrentDoorClosed = function(self, door)
    if door ~= self.picked then return end
    self.picked = nil
    self:say("main menu: choice " .. door)
    MainMenuProcessSelection(door)
  end
  return o
end
