// The camera natives as scripts call them: the camera mode and camera paths
// made from waypoint tables, run on the script camera.
#include "Game/Camera.h"
#include "Game/CameraPath.h"
#include "ScriptVMTestUtil.h"

// Puts a camera of its own into channel 0 and a fresh path pool on the host application. The
// natives find both through the application, so the tests can drive m_Camera directly and see what
// a script did to it.
class ScriptCameraFuncsTest : public ScriptVMTest {
protected:
  void SetUp() override {
    ScriptVMTest::SetUp();
    m_HostApp.m_pCameraPaths = CreateCameraPathPool();
    // Script mode is the starting point because the path natives refuse to work on a camera in
    // another mode.
    m_Camera.Init(kCAMERA_SCRIPT);
    // Saved before the slot is overwritten, since TearDown has to put this pointer back.
    m_pPrevCamera = m_HostApp.m_aCameraChannels[0].m_pCamera;
    m_HostApp.m_aCameraChannels[0].m_pCamera = &m_Camera;
  }
  void TearDown() override {
    // m_Camera is a member and dies with the fixture, so the channel must stop pointing at it
    // before then. The base class is torn down last, once the application no longer refers to
    // anything made here.
    m_HostApp.m_aCameraChannels[0].m_pCamera = m_pPrevCamera;
    delete m_HostApp.m_pCameraPaths;
    m_HostApp.m_pCameraPaths = nullptr;
    ScriptVMTest::TearDown();
  }
  // The path the script global names.
  const ECameraPath* PathOf(const char* szGlobal) {
    lua_getglobal(L, szGlobal);
    // A global that holds no id, such as nil after a refused creation, becomes 0 instead of being
    // read as an id. The value is read before the pop, which leaves the stack as it was.
    const uint32_t id = lua_isid(L, -1) ? (uint32_t)lua_toid(L, -1) : 0;
    lua_pop(L, 1);
    return ECameraPath::Find(id);
  }
  // A path can hold more waypoints than the script's table had entries, so the flagged ones are
  // counted, not all of them. The inner brackets matter: != binds tighter than &.
  static int Keys(const ECameraPath* pPath) {
    int n = 0;
    for (int i = 0; i < pPath->GetWaypointCount(); ++i)
      n += (pPath->GetWaypoint(i).m_dwFlags & ECameraWaypoint::kKEY) != 0;
    return n;
  }

  ECamera m_Camera;
  ECamera* m_pPrevCamera = nullptr;
};

TEST_F(ScriptCameraFuncsTest, CreateCameraPathReadsTheWaypointsOfTheTable) {
  // A locator: a script object without entity holding its position.
  WriteClass("test.Locator", "  o.PosX = 70 o.PosY = 80 o.PosZ = 90");
  ASSERT_NE(nullptr, vm.CreateScriptObject("test.Locator", "loc", nullptr, nullptr, false, false, true, false));
  // The duration is given in seconds, so 2 becomes the 2000 ms checked below. In the second table,
  // [0] is a keyed entry and the four after it take indices 1 to 4, which makes five keys.
  ASSERT_TRUE(Run("gFromOne = CreateCameraPath({{xpos = 1, ypos = 2, zpos = 3, field_of_view = 60},"
                  "  {ypos = 5, zpos = 6, xang = 10, yang = 20, field_of_view = 70},"
                  "  {xpos = 100, zpos = 6, locator = gLSO.loc}, {xpos = 200, field_of_view = 80}}, 2, 0, 0)\n"
                  "gFromZero = CreateCameraPath({[0] = {xpos = -100}; {xpos = 0}, {xpos = 100}, {xpos = 200},"
                  "  {xpos = 300}}, 2, 0, 0)"));
  const ECameraPath* pOne = PathOf("gFromOne");
  const ECameraPath* pZero = PathOf("gFromZero");
  // Both pointers are dereferenced from here on, so a refused path has to end the test.
  ASSERT_NE(nullptr, pOne);
  ASSERT_NE(nullptr, pZero);
  EXPECT_EQ(4, Keys(pOne));
  EXPECT_EQ(5, Keys(pZero));  // entries 0 to 4
  EXPECT_FLOAT_EQ(2000.0f, pOne->GetDurationMs());

  const ECameraWaypoint& first = pOne->GetWaypoint(0);
  EXPECT_EQ(EVec3(1, 2, 3), first.m_vPosition);
  EXPECT_FLOAT_EQ(60.0f, first.m_fFieldOfView);
  EXPECT_EQ(EVec3(-100, 0, 0), pZero->GetWaypoint(0).m_vPosition);
  // The keys in order along the path: a missing field is 0, a locator's
  // position wins over the entry's own.
  std::vector<EVec3> keys;
  std::vector<EVec3> angles;
  for (int i = 0; i < pOne->GetWaypointCount(); ++i) {
    if (!(pOne->GetWaypoint(i).m_dwFlags & ECameraWaypoint::kKEY)) continue;
    keys.push_back(pOne->GetWaypoint(i).m_vPosition);
    angles.push_back(pOne->GetWaypoint(i).m_vRotation);
  }
  // The size is asserted before the fixed indices below are used. keys[1] had no xpos and starts
  // at x 0; keys[2] gave xpos 100 and zpos 6, but the locator's (70, 80, 90) replaces both.
  ASSERT_EQ(4u, keys.size());
  EXPECT_EQ(EVec3(0, 5, 6), keys[1]);
  // The third angle was left out of the entry and counts as 0. Rotations are compared by the
  // length of the difference, with a tolerance, unlike the exact positions.
  EXPECT_NEAR(0.0f, (angles[1] - EVec3(10, 20, 0)).Length(), 1e-3f);
  EXPECT_EQ(EVec3(70, 80, 90), keys[2]);
  EXPECT_EQ(EVec3(200, 0, 0), keys[3]);
}

TEST_F(ScriptCameraFuncsTest, CreateCameraPathRefusesBadTablesAndAFullPoolWithNil) {
  // The third row has entries at 0, 1 and 3, so the hole is reported at index 2 instead of the
  // path being cut short there. The last row passes six arguments where five are the limit.
  struct Case {
    const char* call;
    const char* trace;  // null: no trace
  } const cases[] = {
      {"CreateCameraPath(5, 1, 0, 0)", "ScriptVM: CreateCameraPath Error: CameraPath arg is not a table"},
      {"CreateCameraPath({}, 1, 0, 0)",
       "ScriptVM: CreateCameraPath Error: There are no valid camera points in the CameraPath table"},
      {"CreateCameraPath({[0] = {xpos = 1}; {xpos = 2}, nil, {xpos = 4}}, 1, 0, 0)",
       "ScriptVM: CreateCameraPath Error: Could not get table index for index 2"},
      {"CreateCameraPath({{xpos = 1}}, 1, 0, 0, 0, 9)", "invalid # of arguments (need 4-5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    m_Lines.clear();
    EXPECT_TRUE(Run((std::string("gId = ") + c.call + " gIsNil = (gId == nil) and 1 or 0").c_str()));
    EXPECT_EQ(1.0f, Num("gIsNil"));
    EXPECT_EQ(1, CountLines(c.trace)) << AllLines();
    // A refused call must not hold on to a pool slot, whichever check turned it down.
    EXPECT_EQ(0, m_HostApp.m_pCameraPaths->GetNumUsed());
  }
  // Sixteen paths fill the pool; the seventeenth is nil without a word, and
  // a deleted one makes room again.
  m_Lines.clear();
  ASSERT_TRUE(Run("gIds = {} for i = 1, 17 do gIds[i] = CreateCameraPath({{xpos = 0}, {xpos = i}}, 1, 0, 0) end\n"
                  "gLastNil = (gIds[17] == nil) and 1 or 0"));
  EXPECT_EQ(1.0f, Num("gLastNil"));
  EXPECT_EQ(16, m_HostApp.m_pCameraPaths->GetNumUsed());
  EXPECT_TRUE(m_Lines.empty()) << AllLines();
  // Deleting the same id twice, and nil, must free one slot in total: 16 - 1 + 1 gives 16 again.
  // If the repeat released another path, the count would end at 15.
  ASSERT_TRUE(Run("DeleteCameraPath(gIds[3]) DeleteCameraPath(gIds[3]) DeleteCameraPath(nil)\n"
                  "gAgain = CreateCameraPath({{xpos = 0}, {xpos = 1}}, 1, 0, 0)"));
  EXPECT_NE(nullptr, PathOf("gAgain"));
  EXPECT_EQ(16, m_HostApp.m_pCameraPaths->GetNumUsed());
}

TEST_F(ScriptCameraFuncsTest, RunCameraPathWithWaitHoldsTheScriptThreadUntilThePathEnds) {
  // The state records its progress in fields of self, so the test can see from outside on which
  // side of RunCameraPath the script stands. The 1 in that call asks for the wait.
  WriteClass("test.Director",
             "  o.initialState = function(self)\n"
             "    local path = CreateCameraPath({{xpos = 0, zpos = 0}, {xpos = 100, zpos = 0}}, 1, 0, 0)\n"
             "    self.started = 1\n"
             "    RunCameraPath(path, 1)\n"
             "    self.ended = 1\n"
             "    self.running = IsCameraPathRunning()\n"
             "    self:SetState(nil)\n"
             "  end");
  ASSERT_NE(nullptr, vm.CreateScriptObject("test.Director", "dir", nullptr, nullptr, false, false, true, false));
  // One frame takes the new object's state up to the wait: started is set and the path is active,
  // but ended is not yet there.
  Frames(1);
  EXPECT_EQ(1.0f, Num("gLSO.dir.started"));
  EXPECT_TRUE(m_Camera.IsScriptCameraPathActive());
  EXPECT_EQ(1, CountLines("[dir] Running camera path")) << AllLines();
  // The camera flies the one-second path in 250 ms steps; the script goes
  // on at its first turn after the path has ended.
  for (int step = 0; step < 4; ++step) {
    // The camera moves before the scripts get their turn. After the fourth step 4 * 250 = 1000 ms
    // have passed, so the path is over when the script is looked at and it goes on in that same
    // frame; at steps 0 to 2 it still waits.
    m_Camera.UpdateScriptCamera(nullptr, 250.0f);
    Frames(1);
    EXPECT_EQ(step == 3 ? 1.0f : 0.0f, Num("gLSO.dir.ended or 0")) << "step " << step;
  }
  EXPECT_EQ(0.0f, Num("gLSO.dir.running"));
  EXPECT_NEAR(100.0f, m_Camera.GetPosition().x, 1e-3f);
}

TEST_F(ScriptCameraFuncsTest, RunCameraPathWithoutWaitReturnsAndNeedsAScriptCamera) {
  // With 0 the native returns at once, so the query in the same run already sees the path as
  // active.
  ASSERT_TRUE(Run("gPath = CreateCameraPath({{xpos = 0}, {xpos = 10}}, 1, 0, 0)\n"
                  "RunCameraPath(gPath, 0) gRunning = IsCameraPathRunning()"));
  EXPECT_EQ(1.0f, Num("gRunning"));
  // gRunning is read between the clear and the two calls with no usable path. Whether nil or 0
  // started anything is therefore checked on the camera itself, two lines down.
  ASSERT_TRUE(Run("ClearCameraPath() gRunning = IsCameraPathRunning() RunCameraPath(nil, 0) RunCameraPath(0, 0)"));
  EXPECT_EQ(0.0f, Num("gRunning"));
  EXPECT_FALSE(m_Camera.IsScriptCameraPathActive());

  // Another mode: refused with its message, the camera untouched.
  m_Camera.Init(kCAMERA_CHASE);
  m_Lines.clear();
  ASSERT_TRUE(Run("RunCameraPath(gPath, 0) gRunning = IsCameraPathRunning() ClearCameraPath()"));
  EXPECT_EQ(1, CountLines("ScriptVM: RunCameraPath Error. Current camera is not a script camera")) << AllLines();
  EXPECT_EQ(1, CountLines("ScriptVM: IsCameraPathRunning Error. Current camera is not a script camera"));
  EXPECT_EQ(1, CountLines("ScriptVM: ClearCameraPath Error. Current camera is not a script camera"));
  // In the wrong mode the answer is nil, not the 0 that a script camera without a path gives.
  EXPECT_EQ(1.0f, Num("(gRunning == nil) and 1 or 0"));
  EXPECT_FALSE(m_Camera.IsScriptCameraPathActive());
}

TEST_F(ScriptCameraFuncsTest, SetCameraChangesTheModeUnlessTheFlyCameraHoldsIt) {
  // Each row gives the mode before, the call and the mode after. Numbers lose their fraction, so
  // 2.9 is 2, the chase camera. Out of fly mode a second argument of 1 is needed; 0 is the same as
  // leaving it out.
  struct Case {
    CAMERATYPE from;
    const char* call;
    CAMERATYPE expected;
  } const cases[] = {
      {kCAMERA_CHASE, "SetCamera(1)", kCAMERA_SCRIPT},
      {kCAMERA_SCRIPT, "SetCamera(2.9)", kCAMERA_CHASE},  // truncated
      {kCAMERA_FLY, "SetCamera(1)", kCAMERA_FLY},         // the fly camera is the debugger's
      {kCAMERA_FLY, "SetCamera(1, 0)", kCAMERA_FLY},
      {kCAMERA_FLY, "SetCamera(1, 1)", kCAMERA_SCRIPT},  // forced
      {kCAMERA_CHASE, "SetCamera(nil)", kCAMERA_CHASE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Init sets the starting mode directly, so a row that leaves the fly camera in place cannot
    // block the row after it.
    m_Camera.Init(c.from);
    ASSERT_TRUE(Run((std::string(c.call) + " gMode = GetCamera()").c_str()));
    EXPECT_EQ(c.expected, m_Camera.GetType());
    EXPECT_EQ((float)c.expected, Num("gMode"));
  }
  // m_Lines is not cleared in the loop, so these counts cover the whole table: one bad argument
  // from the nil row, and one change to chase from the 2.9 row.
  EXPECT_EQ(1, CountLines("invalid argument 1"));
  EXPECT_EQ(1, CountLines("[Engine] SetCameraType Chase"));
}
