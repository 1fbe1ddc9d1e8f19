-- The sample level's script: greets the player in the game's language when
-- the level begins, shows the room from a camera path, sends a spark round
-- the room that trails particles, rings a chime, and says when it ends.
function CAKC()
  local o = CreateObject("base.SampleObject")

  -- The camera's tour, each view on the middle of the room (angles in
  -- degrees: a negative x angle looks down; y angle 180 looks along +z):
  -- from the open corner along the open side, round to the east, and back
  -- up to a view of the whole room.
  o.cameraTour = {
    { xpos = -800, ypos = 500, zpos = -900, xang = -18, yang = 222, zang = 0, field_of_view = 90 },
    { xpos = 0, ypos = 300, zpos = -900, xang = -12, yang = 180, zang = 0, field_of_view = 80 },
    { xpos = 700, ypos = 400, zpos = -600, xang = -18, yang = 131, zang = 0, field_of_view = 80 },
    { xpos = -600, ypos = 700, zpos = -800, xang = -31, yang = 217, zang = 0, field_of_view = 90 },
  }
  -- The spark's loop round the room, a little above the floor.
  o.sparkLoop = {
    { xpos = -500, ypos = 100, zpos = 500 },
    { xpos = 500, ypos = 200, zpos = 500 },
    { xpos = 500, ypos = 100, zpos = -500 },
    { xpos = -500, ypos = 200, zpos = -500 },
  }

  o.onBeginLevel = function(self)
    print("sample level: begin")
    print(Global.StringTable.Level.CAKC001TO)

    SetCamera(1)
    self.cameraPath = CreateCameraPath(self.cameraTour, 6, 1, 1)

    self.spark = CreateParticleEmitter("Spark", 64)
    PESetTexture(self.spark, "textures\\sample\\spark.dds")
    PESetParticlesPerSec(self.spark, 20, 30)
    PESetParticleLifetime(self.spark, 1, 1.5)
    PESetParticleSpeed(self.spark, 50, 150)
    PESetParticleSize(self.spark, 30, 60)
    PESetActive(self.spark, 1)
    CreateAbsolutePath(self.spark, 8, 1, self.sparkLoop)
    self.pendingStateMessage = nil
  end

  o.onPostBeginLevel = function(self)
    self.chime = LoadSound("SampleChime")
    PlaySound(nil, self.chime)
    print("sample level: chime")
    self:setState(self.tour)
    self.pendingStateMessage = nil
  end

  -- The camera flies the tour while the spark goes round; once the tour
  -- is over the camera stays on its last view.
  o.tour = function(self)
    print("sample level: camera path started")
    RunCameraPath(self.cameraPath, 1)
    -- Said on the error stream, which is not held back like the output.
    local mode, direction, progress = SplineInfo(self.spark)
    _ALERT("sample level: camera path ended, spark at " .. progress .. ", " ..
           PEGetNumActiveParticles(self.spark) .. " particles\n")
    self:setState(nil)
  end

  o.onEndLevel = function(self)
    print("sample level: end")
    self.pendingStateMessage = nil
  end
  return o
end
