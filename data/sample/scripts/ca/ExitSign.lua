-- A sign over a door of the sample: once the level has begun it writes its
-- line, the name of the hall the door leads to (or the way back, or the
-- main-menu scene's choice), onto its mesh, in the game's language, and
-- says so in the log.
-- In the sample level the level script's zones lead on through the doors;
-- a player coming back from a hall is put in front of that hall's door,
-- clear of every door's zone and facing away from the door, with the chase
-- camera brought behind him at once.
-- In a hall the sign over the door back is the door itself: walking into
-- its zone loads the sample level. A sign of a hall without a door only
-- shows its line.
function ExitSign()
  local o = CreateObject("base.SampleObject")

  -- Each sign by its placed name: its line; in the sample level the hall
  -- its door leads to and where a player coming back from there stands;
  -- in a hall the zone of the door back and the level it leads to. The
  -- arrival's fourth number is the way he faces (degrees about the
  -- vertical: 0 north, along +z; 90 east, along +x).
  o.signs = {
    CourseSign = { line = "/CAKC010TO/", hall = "CACO", arrival = { 540, 0, 480, 215 } },
    PowersSign = { line = "/CAKC011TO/", hall = "CAPO", arrival = { -600, 150, 540, 180 } },
    BallSign = { line = "/CAKC012TO/", hall = "CAWB", arrival = { 500, 0, -525, -90 } },
    OnFootSign = { line = "/CAKC013TO/", hall = "CAFT", arrival = { -325, 0, -500, 0 } },
    BackSign = { line = "/CAKC014TO/", zone = "BackZone", level = "CAKC" },
    -- (no door: signs that show the way on to a hall's next station: the
    -- on-foot hall's on its east wall to the trampoline, on the step's face
    -- and over the hang edge, the course's on its north wall over the rail)
    TrampolineSign = { line = "/CAFT030TO/" },
    StepSign = { line = "/CAFT031TO/" },
    -- (a line twice as long as the others', on a face as wide: its letters
    -- narrower, to keep it on one line within a wrapping width of 640)
    HangSign = { line = "/CAFT032TO/", text = { 1.2, 7.0, 640, 250 } },
    RailSign = { line = "/CACO030TO/" },
    RailSignLow = { line = "/CACO032TO/", text = { 1.6, 7.6, 640, 250 } },
    -- (the course's way back named again, high over its door: read from
    -- the far end of the hall, over the tower)
    BackSignHigh = { line = "/CAKC014TO/" },
    MatSign = { line = "/CAKC009TO/", text = { 1.6, 9.0, 640, 250 } },
    -- (the main-menu scene's signs, one over each door, naming its choice
    -- with the label the door shows as he stands before it, in letters
    -- larger than the others', to be read from the room's south end)
    NewGameSign = { line = "/GLZZ001TO/", text = { 3.0, 10.4, 600, 250 } },
    ContinueSign = { line = "/GLZZ002TO/", text = { 3.0, 10.4, 600, 250 } },
    LoadGameSign = { line = "/GLZZ003TO/", text = { 3.0, 10.4, 600, 250 } },
    OptionsSign = { line = "/GLZZ004TO/", text = { 3.0, 10.4, 600, 250 } },
  }

  o.onBeginLevel = function(self)
    local sign = self.signs[self.Name]
    if sign then
      -- colour, scale across and down, wrapping width, height of the line
      local t = sign.text or { 2.2, 7.6, 600, 250 }
      AddFontTexturedMesh(self, sign.line, 255, 230, 140, t[1], t[2], t[3], t[4])
      local code = strsub(sign.line, 2, -2)
      print(format("exit sign %s in %s: %s", self.Name, GetCurrentLevelName(),
                   Global.StringTable.Level[code] or Global.StringTable.Global[code] or sign.line))
      flush()
      if sign.zone then RegisterTriggerVolume(self, sign.zone) end
    end
    self.pendingStateMessage = nil
  end

  -- Back from the sign's hall: the player stands before its door, his back
  -- to it, and the chase camera (the level script chose it in place of its
  -- tour) goes straight to its place behind him. The keys that walked him
  -- into the hall's door back are mostly still down as the room appears:
  -- they would run him on across the room (from the course's door straight
  -- to the on-foot hall's), so he stands at his door until they are let go.
  o.onPostBeginLevel = function(self)
    local sign = self.signs[self.Name]
    if sign and sign.hall and strupper(Global.saved.cameBackFrom or "") == sign.hall then
      Global.saved.cameBackFrom = nil
      local ruzi = FindScriptObject("Ruzi")
      local a = sign.arrival
      SetAbsPosition(ruzi, a[1], a[2], a[3])
      SetAbsOrientation(ruzi, 0, a[4], 0)
      MoveCameraToIdeal()
      print(format("exit sign %s: back from %s", self.Name, sign.hall))
      if self:walkHeld() then
        PausePlayerControls(1)
        self.waitingForLetGo = 1
        CreateNamedTimer(self, 0.05, "LetGo", 1)
        print(format("exit sign %s: he stands until the keys he walked in with are let go", self.Name))
      end
      flush()
    end
    self.pendingStateMessage = nil
  end

  -- Whether a walk is held (keys or stick), whichever way.
  o.walkHeld = function(self)
    local x, y, z = GetPlayerControlCameraRelativeVector()
    return x and x * x + z * z > 0.01
  end

  o.onTimerLetGo = function(self)
    if not self.waitingForLetGo or self:walkHeld() then return end
    self.waitingForLetGo = nil
    KillTimer(self, 1, 1, "LetGo")
    PausePlayerControls(0)
    print(format("exit sign %s: the keys let go, he walks on his own", self.Name))
    flush()
  end

  o.onEnteredTriggerVolume = function(self, name, who)
    local sign = self.signs[self.Name]
    if not sign or name ~= sign.zone or who ~= FindScriptObject("Ruzi") or self.leaving then return end
    self.leaving = 1
    Global.saved.cameBackFrom = strupper(GetCurrentLevelName() or "")
    print(format("exit sign %s: back to %s from %s", self.Name, sign.level, Global.saved.cameBackFrom))
    flush()
    LoadNewLevel(sign.level)
  end
  return o
end
