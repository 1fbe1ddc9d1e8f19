-- The bunkhouse's script: the profile screen. It hands the scene to the
-- profile handler, which tells it what happens through messages: it shows
-- each bunk from its view, says when the screen may take input again,
-- opens the name keyboard, and starts the new game once a new profile has
-- been made.
function CABU()
  local o = CreateObject("base.SampleObject")

  -- Progress lines go out at once (standard output is held back otherwise).
  o.say = function(self, text)
    print(text)
    flush()
  end

  -- The views of the three bunks (position, then angles in degrees), the
  -- same as the handler's own camera moves end on.
  o.views = {
    { -7527, 4991, -12830, -11, 108, 0 },
    { -7367, 5036, -13146, -19, 30, 0 },
    { -7523, 4997, -13174, -17, -82, 0 },
  }

  o.onBeginLevel = function(self)
    -- The player waits in the corner by the door, out of the bunks' views.
    SetAbsPosition(FindScriptObject("Ruzi"), -7350, 4700, -12450)
    ActivateBunkControlHandler()
    self:setJournal({ { "bunk", "/CABU020TO/" } })
    self:say("bunkhouse: begin")
    self.pendingStateMessage = nil
  end

  -- The sample's music under the screen.
  o.onPostBeginLevel = function(self)
    self:startMusic()
    -- The screen's cues, from the menus' own: a bunk chosen, a key typed,
    -- the name entered.
    self.bunkCue = LoadSound("Menu_Toggle_Bubble")
    self.keyCue = LoadSound("MenuLetterToggle")
    self.enterCue = LoadSound("Popup")
    self.pendingStateMessage = nil
  end

  -- The screen starts at a bunk: the camera shows it at once.
  o.onBunkhouseIntro = function(self, bunk)
    local v = self.views[bunk]
    SetCameraPosition(v[1], v[2], v[3])
    SetCameraOrientation(v[4], v[5], v[6])
    self:say("bunkhouse: intro at bunk " .. bunk)
  end

  -- The camera has come to a bunk: the bunk's prompt may show.
  o.onChangeBunk = function(self, bunk)
    self:say("bunkhouse: at bunk " .. bunk)
    PlaySound(nil, self.bunkCue)
    BunkhouseUIAnimComplete()
  end

  o.onSetProfileName = function(self, bunk)
    self:say("bunkhouse: naming bunk " .. bunk)
    PlaySound(nil, self.bunkCue)
    BunkhouseUIShowKeyboardUI(1)
  end

  o.onKeyboardPress = function(self) PlaySound(nil, self.keyCue) end
  o.onKeyboardRelease = function(self) end

  o.onKeyboardCancel = function(self)
    BunkhouseUIShowKeyboardUI(0)
    self:say("bunkhouse: naming cancelled")
  end

  o.onDeleteProfile = function(self, bunk)
    self:say("bunkhouse: bunk " .. bunk .. " emptied")
  end

  -- The new profile is saved: the handler goes on once the script is ready.
  o.onProfileCreated = function(self)
    self:completeGoal("bunk")
    self:say("bunkhouse: profile made")
    PlaySound(nil, self.enterCue)
    BunkhouseUIAnimComplete()
  end

  -- The new profile is current: a new game starts in the first level.
  o.onCoachCutscene = function(self)
    self:say("bunkhouse: new game for " .. GetCurrentProfileName())
    Global:prepareNewGame()
    DeactivateBunkControlHandler()
    LoadNewLevel("CAKC")
  end
  return o
end
