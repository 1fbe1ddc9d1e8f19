// Camera paths and the cameras that move by themselves: the script camera
// flying a path, the rail camera, the fly camera and the sphere camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DirectX/SDLInput.h"
#include "Game/Camera.h"
#include "Game/CameraPath.h"
#include "Game/ControlHandler.h"
#include "Game/GameApp.h"
#include "TWGraphics/Color.h"
#include "TWMath/MathGeneral.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/MeshEntity.h"

namespace {

// One waypoint in brief: a position and a field of view in degrees. Rotation, flags and path
// parameter are left out because MakeWaypoints zeroes them; a test that needs one of these sets it
// in the returned array before building the path.
struct Key {
  float x, y, z;
  float fov;
};

// Returns a malloc'd array in which everything but position and field of view is zero, so flags
// and m_fT start at 0. Ownership depends on the use: the tests free the array themselves after
// InitAndSubdivide, but not after handing it to Init. The vector must not be empty.
ECameraWaypoint* MakeWaypoints(const std::vector<Key>& keys) {
  ECameraWaypoint* w = static_cast<ECameraWaypoint*>(malloc(keys.size() * sizeof(ECameraWaypoint)));
  memset(static_cast<void*>(w), 0, keys.size() * sizeof(ECameraWaypoint));
  for (size_t i = 0; i < keys.size(); ++i) {
    w[i].m_vPosition = EVec3(keys[i].x, keys[i].y, keys[i].z);
    w[i].m_vRotation = EVec3(0.0f, 0.0f, 0.0f);
    w[i].m_fFieldOfView = keys[i].fov;
  }
  return w;
}

// ---- Building paths ----

TEST(CameraPath, SubdividedKeysLieOnTheirWaypointsTimedByDistance) {
  // Each of the two spans becomes 127 steps, so 3 keys give 2 * 127 + 1 = 255 waypoints and the
  // keys land on indices 0, 127 and 254. The duration goes in as seconds and comes out as
  // milliseconds.
  ECameraWaypoint* keys = MakeWaypoints({{0, 0, 0, 60}, {100, 0, 0, 90}, {200, 0, 0, 120}});
  ECameraPath path;
  ASSERT_TRUE(path.InitAndSubdivide(keys, 3, 2.0f, 0.0f, 0.0f));
  ASSERT_EQ(255, path.GetWaypointCount());
  EXPECT_EQ(2000.0f, path.GetDurationMs());

  struct {
    int waypoint, key;
    float t;
  } const onKeys[] = {{0, 0, 0.0f}, {127, 1, 0.5f}, {254, 2, 1.0f}};
  for (const auto& c : onKeys) {
    SCOPED_TRACE(c.waypoint);
    const ECameraWaypoint& w = path.GetWaypoint(c.waypoint);
    EXPECT_EQ((uint32_t)ECameraWaypoint::kKEY, w.m_dwFlags);
    EXPECT_NEAR(0.0f, (w.m_vPosition - keys[c.key].m_vPosition).Length(), 1e-3f);
    EXPECT_NEAR(c.t, w.m_fT, 1e-5f);
    EXPECT_NEAR(c.t, keys[c.key].m_fT, 1e-5f);  // written back into the caller's keys
    EXPECT_NEAR(keys[c.key].m_fFieldOfView, w.m_fFieldOfView, 1e-3f);
  }
  // Compared exactly, unlike the 1e-5 tolerance in the table above: a parameter beyond the last
  // waypoint's finds no segment, so an end that fell short of 1 would leave the tail of the path
  // unreachable.
  EXPECT_EQ(1.0f, path.GetWaypoint(254).m_fT);
  for (int i = 1; i < 255; ++i) {
    if (i != 127 && i != 254) {
      EXPECT_EQ(0u, path.GetWaypoint(i).m_dwFlags) << i;
    }
    EXPECT_GE(path.GetWaypoint(i).m_fT, path.GetWaypoint(i - 1).m_fT) << i;
  }
  // Positions follow the curve parameter; time and the field of view the distance.
  EXPECT_NEAR(0.39988f, path.GetWaypoint(1).m_vPosition.x, 1e-4f);
  // Waypoint 63 is 63/127 of the way through the first span by index, yet lies at 43.3 and not
  // 49.6 because the curve eases out of the first key. Its time is 43.3075 / 200 = 0.216537, and
  // its field of view 60 + 30 * 0.433075 = 72.992.
  EXPECT_NEAR(43.3075f, path.GetWaypoint(63).m_vPosition.x, 1e-3f);
  EXPECT_NEAR(0.216537f, path.GetWaypoint(63).m_fT, 1e-5f);
  EXPECT_NEAR(72.992f, path.GetWaypoint(63).m_fFieldOfView, 1e-3f);
  free(keys);
}

TEST(CameraPath, KeyParametersFollowTheDistanceBetweenKeys) {
  // Keys bunched at the start move the middle key's parameter early.
  ECameraWaypoint* keys = MakeWaypoints({{0, 0, 0, 60}, {100, 0, 0, 60}, {400, 0, 0, 60}});
  ECameraPath uneven;
  ASSERT_TRUE(uneven.InitAndSubdivide(keys, 3, 1.0f, 0.0f, 0.0f));
  // The spans are 100 and 300 long, so the middle key sits at 100 / 400 = 0.25. It is still
  // waypoint 127, since the number of steps in a span does not depend on its length.
  EXPECT_NEAR(0.25f, keys[1].m_fT, 1e-4f);
  EXPECT_NEAR(0.25f, uneven.GetWaypoint(127).m_fT, 1e-4f);
  free(keys);

  // All keys at one place: spread evenly, no division by zero.
  keys = MakeWaypoints({{5, 5, 5, 60}, {5, 5, 5, 70}, {5, 5, 5, 80}});
  ECameraPath still;
  ASSERT_TRUE(still.InitAndSubdivide(keys, 3, 1.0f, 0.0f, 0.0f));
  // With a total length of 0 the parameter falls back to the index, k / 254, which puts the middle
  // key at 127 / 254 = 0.5.
  for (int k = 0; k < 255; ++k) EXPECT_NEAR((float)k / 254.0f, still.GetWaypoint(k).m_fT, 1e-6f) << k;
  EXPECT_NEAR(0.5f, keys[1].m_fT, 1e-6f);
  EXPECT_EQ(1.0f, keys[2].m_fT);
  free(keys);

  // Two keys stay two waypoints, as given, with parameters 0 and 1.
  keys = MakeWaypoints({{0, 0, 0, 60}, {50, 10, 0, 90}});
  // The flag is expected back as kCUT alone: with two keys nothing is subdivided, and kKEY is not
  // added to the waypoints.
  keys[0].m_dwFlags = ECameraWaypoint::kCUT;
  ECameraPath two;
  ASSERT_TRUE(two.InitAndSubdivide(keys, 2, 1.0f, 0.0f, 0.0f));
  ASSERT_EQ(2, two.GetWaypointCount());
  EXPECT_EQ(0.0f, two.GetWaypoint(0).m_fT);
  EXPECT_EQ(1.0f, two.GetWaypoint(1).m_fT);
  EXPECT_EQ((uint32_t)ECameraWaypoint::kCUT, two.GetWaypoint(0).m_dwFlags);
  EXPECT_EQ(EVec3(50.0f, 10.0f, 0.0f), two.GetWaypoint(1).m_vPosition);
  free(keys);
}

TEST(CameraPath, TwoKeysAtOnePlaceInsideAPathStillBuildIt) {
  // The first span has no length: its parameter range is empty.
  ECameraWaypoint* keys = MakeWaypoints({{0, 0, 0, 60}, {0, 0, 0, 90}, {0, 0, 0, 100}, {100, 0, 0, 120}});
  // Gives the second key a rotation of its own, so that waypoint 127 shows whether the end of the
  // empty span took that key's values. Interpolating over the empty range would be 0 / 0, and the
  // isfinite checks below catch the NaN this would spread.
  keys[1].m_vRotation = EVec3(0.0f, 90.0f, 0.0f);
  ECameraPath path;
  ASSERT_TRUE(path.InitAndSubdivide(keys, 4, 1.0f, 0.0f, 0.0f));
  EXPECT_EQ(0.0f, keys[1].m_fT);
  for (int i = 0; i < path.GetWaypointCount(); ++i) {
    const ECameraWaypoint& w = path.GetWaypoint(i);
    EXPECT_TRUE(std::isfinite(w.m_fFieldOfView) && std::isfinite(w.m_vRotation.y)) << i;
  }
  EXPECT_NEAR(90.0f, path.GetWaypoint(127).m_fFieldOfView, 1e-4f);
  EXPECT_NEAR(90.0f, path.GetWaypoint(127).m_vRotation.y, 1e-2f);
  free(keys);
}

// EXPECT_DEATH runs its statement in a child process, so the failed calls leave this process's
// path untouched and the real InitAndSubdivide can still succeed. Only after that does the second
// call hit the check that the path is still unbuilt. The strings are patterns matched against the
// text of the failed check.
TEST(CameraPathDeathTest, ChecksRefuseBadKeysAndASecondInit) {
  ECameraWaypoint* keys = MakeWaypoints({{0, 0, 0, 60}, {1, 0, 0, 60}, {2, 0, 0, 60}});
  ECameraPath path;
  EXPECT_DEATH(path.InitAndSubdivide(keys, 1, 1.0f, 0.0f, 0.0f), "pKey && iKeyCount >= 2");
  EXPECT_DEATH(path.InitAndSubdivide(nullptr, 3, 1.0f, 0.0f, 0.0f), "pKey && iKeyCount >= 2");
  EXPECT_DEATH(path.Init(keys, 1, 1.0f, 0.0f, 0.0f), "pWaypoint && iWaypointCount >= 2");
  ASSERT_TRUE(path.InitAndSubdivide(keys, 3, 1.0f, 0.0f, 0.0f));
  EXPECT_DEATH(path.InitAndSubdivide(keys, 3, 1.0f, 0.0f, 0.0f), "m_pWaypoint == NULL");
  free(keys);
}

TEST(CameraPath, SegmentSearchMovesForwardOnly) {
  ECameraPath path;
  // Init spaces the waypoints evenly by index and ignores distance, so they sit at 0, 0.5 and 1
  // although the second segment is twice as long as the first.
  ASSERT_TRUE(path.Init(MakeWaypoints({{0, 0, 0, 60}, {100, 0, 0, 60}, {300, 0, 0, 60}}), 3, 2.0f, 0.0f, 0.0f));
  // The inputs are a parameter and the segment to start from; the outputs are the two waypoints
  // and the fraction u between them. For example 0.75 lies in 0.5..1, so u = 0.25 / 0.5 = 0.5. A
  // parameter exactly on a waypoint belongs to the segment that ends there, so 0.5 gives segment 0
  // with u = 1. Starting from segment 1, 0.25 is not found because the search does not go back.
  struct {
    float t;
    int start;
    bool found;
    int i0, i1;
    float u;
  } const cases[] = {
      {0.0f, 0, true, 0, 1, 0.0f},  {0.25f, 0, true, 0, 1, 0.5f}, {0.5f, 0, true, 0, 1, 1.0f},
      {0.75f, 0, true, 1, 2, 0.5f}, {1.0f, 0, true, 1, 2, 1.0f},  {0.25f, 1, false, 0, 0, 0.0f},
      {0.75f, 1, true, 1, 2, 0.5f}, {1.5f, 0, false, 0, 0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t << " from " << c.start);
    int i0 = -1, i1 = -1;
    float u = -1.0f;
    ASSERT_EQ(c.found, path.GetSegmentPosition(c.t, c.start, i0, i1, u));
    if (!c.found) continue;
    EXPECT_EQ(c.i0, i0);
    EXPECT_EQ(c.i1, i1);
    EXPECT_FLOAT_EQ(c.u, u);
  }
  // A cut holds its waypoint through the whole segment.
  ECameraWaypoint* w = MakeWaypoints({{0, 0, 0, 60}, {100, 0, 0, 60}, {300, 0, 0, 60}});
  // The same parameter, 0.75, gave u = 0.5 in the table above. With the cut on the segment's first
  // waypoint u stays 0, so the camera holds there and then jumps instead of gliding.
  w[1].m_dwFlags = ECameraWaypoint::kCUT;
  ECameraPath cut;
  ASSERT_TRUE(cut.Init(w, 3, 2.0f, 0.0f, 0.0f));
  int i0 = -1, i1 = -1;
  float u = -1.0f;
  ASSERT_TRUE(cut.GetSegmentPosition(0.75f, 0, i0, i1, u));
  EXPECT_EQ(1, i0);
  EXPECT_EQ(0.0f, u);
}

TEST(CameraPath, DebugDrawingMarksTheEndsAndTheKeys) {
  ECameraWaypoint* w = MakeWaypoints({{0, 0, 0, 60}, {100, 0, 0, 60}, {200, 0, 0, 60}, {300, 0, 0, 60}});
  w[1].m_dwFlags = ECameraWaypoint::kKEY;
  ECameraPath path;
  ASSERT_TRUE(path.Init(w, 4, 1.0f, 0.0f, 0.0f));
  EDebugLineManager sphere, lines;
  // Draws one sphere into a manager of its own to learn how many lines it takes, so the expected
  // total does not depend on how finely spheres are divided. Both line counts are summed here and
  // below, so it does not matter which of the two a line falls under.
  sphere.AddSphere(EVec3(0.0f, 0.0f, 0.0f), 50.0f, nullptr);
  const int perSphere = sphere.GetLineCount(0) + sphere.GetLineCount(1);
  EDebugLineManager* pSaved = gDebugLine;
  // Drawing goes through the global manager, so it is swapped just for this call and put back
  // before any check can leave the test. Waypoints 0 and 3 are marked for being the ends, 1 for
  // its key flag, and 2 gets no marker.
  gDebugLine = &lines;
  path.RequestRender(EVec4(1.0f, 0.0f, 0.0f, 1.0f));
  gDebugLine = pSaved;
  // Three segments; a sphere and a three-line arrow at waypoints 0, 1 and 3.
  EXPECT_EQ(3 + 3 * (perSphere + 3), lines.GetLineCount(0) + lines.GetLineCount(1));
}

// ---- An application with the camera-path pool ----

class PathApp : public GameApp {
public:
  PathApp() { BuildDomainTree(); }
  EVec2* GetMousePoint() override { return &m_vPoint; }
  void UnlockAchievement(const char*) override {}
  EVec2 m_vPoint;
};

// The console callback is a plain function without a context argument, so the running fixture's
// trace list is reached through this pointer. It is null outside a fixture test, and text arriving
// then is dropped.
std::vector<std::string>* s_pPathTraces = nullptr;
void CapturePathTrace(const char* text) {
  if (s_pPathTraces) s_pPathTraces->push_back(text);
}
// Answers false to every collision query, so that scene geometry has no say in the camera
// positions the tests expect.
bool NoSceneCollision(ECollide&) { return false; }

class CameraPathFixture : public ::testing::Test {
protected:
  // Puts the global application pointer in place first, then the path pool the cameras look their
  // ids up in. The real delta of 0.018 s equals one 18 ms camera slice; the fly camera tests
  // change it, since that camera runs on real time.
  void SetUp() override {
    gGameApp = &m_App;
    m_App.m_pCameraPaths = CreateCameraPathPool();
    m_App.m_fRealDeltaTime = 0.018f;
    ECamera::sm_pfnSceneCollision = NoSceneCollision;
    s_pPathTraces = &m_Traces;
    g_ErrorManager.SetConsoleCallback(CapturePathTrace);
    ECamera::ResetStaticGlobals();
  }
  // Undoes the static and global state, which would otherwise carry over into the next test in the
  // same process. The mode hook is cleared here too, because a failed ASSERT can leave a test
  // before its own cleanup. gGameApp must be null before m_App is destroyed along with the
  // fixture.
  void TearDown() override {
    g_ErrorManager.SetConsoleCallback(nullptr);
    s_pPathTraces = nullptr;
    ECamera::sm_pfnModeUpdateHook = nullptr;
    ECamera::sm_pfnSceneCollision = &ECamera::DefaultSceneCollision;
    ECamera::ResetStaticGlobals();
    EControlHandler::PauseControls(false, false);
    gGameApp = nullptr;
  }
  ECameraPathPool& Pool() { return *m_App.m_pCameraPaths; }
  // A path spread evenly by Init.
  uint32_t AddPath(const std::vector<Key>& keys, float seconds, float accel = 0.0f, float decel = 0.0f) {
    // Adds a path to the pool and returns its id, which is what the cameras hold instead of a
    // pointer. Because Init spaces waypoints by index, each segment takes the same share of the
    // duration whatever its length. accel and decel are the ramp times in seconds.
    const uint32_t id = Pool().ElementNew();
    EXPECT_TRUE(Pool().ElementGet(id)->Init(MakeWaypoints(keys), (int)keys.size(), seconds, accel, decel));
    return id;
  }
  // Counts the captured messages that contain the text. The comparison adds 0 or 1, so a message
  // that holds the text twice still counts once.
  int CountTraces(const char* szText) const {
    int n = 0;
    for (const std::string& s : m_Traces) n += s.find(szText) != std::string::npos;
    return n;
  }

  PathApp m_App;
  std::vector<std::string> m_Traces;
};

TEST_F(CameraPathFixture, LevelUnloadKeepsOnlyKeptPaths) {
  const uint32_t a = AddPath({{0, 0, 0, 60}, {1, 0, 0, 60}}, 1.0f);
  const uint32_t b = AddPath({{0, 0, 0, 60}, {1, 0, 0, 60}}, 1.0f);
  ECameraPath::Find(b)->SetKeep(true);
  // Only two paths were added, so the 16 is the room the pool has allocated and not the number of
  // live paths.
  EXPECT_EQ(16, Pool().GetAllocCount());
  DeleteUnkeptCameraPaths(Pool());
  EXPECT_EQ(nullptr, ECameraPath::Find(a));
  EXPECT_NE(nullptr, ECameraPath::Find(b));
  // Id 0 stands for no path; the script camera is stopped by passing it.
  EXPECT_EQ(nullptr, ECameraPath::Find(0));
}

// The camera's paths in use are drawn each in its colour: the script path
// blue, the rail's position path red and its look path green.
TEST_F(CameraPathFixture, TheCamerasPathsInUseAreDrawnInTheirColours) {
  EDebugLineManager lines;
  EDebugLineManager* pSaved = gDebugLine;
  gDebugLine = &lines;
  const uint32_t script = AddPath({{0, 0, -100, 60}, {100, 0, -100, 60}}, 1.0f);
  const uint32_t position = AddPath({{0, 50, -100, 60}, {100, 50, -100, 60}}, 1.0f);
  const uint32_t look = AddPath({{0, 90, -100, 60}, {100, 90, -100, 60}}, 1.0f);
  ECamera camera;
  camera.RequestRenderPaths();
  EXPECT_EQ(0, lines.GetLineCount(0)) << "no path in use";
  camera.SetScriptCameraPath(script, nullptr);
  camera.SetRailCameraPaths(position, look);
  camera.RequestRenderPaths();
  gDebugLine = pSaved;
  struct Want {
    float y;
    EVec4 colour;
  };
  const Want want[] = {{0, EVec4(0.3f, 0.3f, 1.0f, 1.0f)}, {50, EVec4(1.0f, 0.3f, 0.3f, 1.0f)},
                       {90, EVec4(0.3f, 1.0f, 0.3f, 1.0f)}};
  // The three paths differ only in height, so y identifies a path's line. The loop includes
  // GetHighestUsed itself and skips pool slots whose id is 0, as these are free. Marker lines drop
  // out because their ends are not the two waypoints, which leaves exactly one segment per path to
  // check for colour.
  for (const Want& w : want) {
    SCOPED_TRACE(w.y);
    int segments = 0, other = 0;
    for (int i = 0; i <= lines.GetPool()->GetHighestUsed(); ++i) {
      const EDebugLine& l = (*lines.GetPool())[i];
      if (!l.m_id) continue;
      const bool bThisPath = l.m_aVerts[0].m_vPosition == EVec3(0, w.y, -100) &&
                             l.m_aVerts[1].m_vPosition == EVec3(100, w.y, -100);
      if (!bThisPath) continue;
      ++segments;
      other += l.m_aVerts[0].m_dwColor != ColorVectorToRGBA(w.colour);
    }
    EXPECT_EQ(1, segments);
    EXPECT_EQ(0, other);
  }
}

// ---- Script camera ----

const std::vector<Key> kScriptKeys = {{0, 0, 0, 60}, {100, 0, 0, 90}, {300, 0, 0, 120}};

struct SliceState {
  bool active;
  float x;
};
std::vector<SliceState>* s_pScriptSlices = nullptr;
// Takes the place of the camera's own mode update, so it has to advance the script camera itself
// before recording. Each entry shows the state after one slice, which a look at the camera after
// Update could not tell apart.
void ScriptSlice(ECamera* pCamera, const Input* pInput, float fStepMs) {
  pCamera->UpdateScriptCamera(pInput, fStepMs);
  s_pScriptSlices->push_back({pCamera->IsScriptCameraPathActive(), pCamera->GetPosition().x});
}

TEST_F(CameraPathFixture, ScriptCameraFliesThePathAndEndsOnItsLastWaypoint) {
  ECamera camera;
  camera.Init(kCAMERA_SCRIPT);
  camera.SetScriptCameraPath(AddPath(kScriptKeys, 2.0f), nullptr);
  ASSERT_TRUE(camera.IsScriptCameraPathActive());

  // Each of the two segments takes 1 s. After 25 updates of 20 ms the camera is halfway along the
  // first, at x = 50; after 50 it is on the middle waypoint; after 75 it is halfway from 100 to
  // 300.
  struct {
    int updates;
    float x, fov;
  } const marks[] = {{25, 50.0f, LerpFieldOfView(60.0f, 90.0f, 0.5f)}, {50, 100.0f, 90.0f}, {75, 200.0f, 105.0f}};
  int done = 0;
  for (const auto& m : marks) {
    for (; done < m.updates; ++done) camera.Update(nullptr, 20.0f);
    SCOPED_TRACE(done);
    EXPECT_NEAR(m.x, camera.GetPosition().x, 1e-3f);
    // The field of view is not checked at 75 updates because 105 is the plain average, and
    // LerpFieldOfView does not average angles: halfway from 60 to 90 it gives 72.41, not 75. That
    // figure matches averaging the cotangents of the half angles, 1.732 and 1, to 1.366.
    if (m.updates != 75) {
      EXPECT_NEAR(m.fov, camera.GetFieldOfView(), 1e-3f);
    }
  }
  EXPECT_NEAR(72.41f, LerpFieldOfView(60.0f, 90.0f, 0.5f), 0.01f);
  // Euler 0 everywhere: the path holds the orientation level, looking down -Z.
  EXPECT_NEAR(0.0f, (camera.GetViewVector() - EVec3(0.0f, 0.0f, -1.0f)).Length(), 1e-4f);

  // In 40 ms updates the path ends in the third slice of the 50th update.
  std::vector<SliceState> slices;
  s_pScriptSlices = &slices;
  ECamera::sm_pfnModeUpdateHook = ScriptSlice;
  camera.SetScriptCameraPath(AddPath(kScriptKeys, 2.0f), nullptr);
  // An update is cut into slices of at most 18 ms, so 40 ms runs as 18, 18 and 4. After 49 updates
  // the path is at 1960 ms, and the 50th passes 1978 and 1996 before reaching 2000, where it ends.
  for (int i = 0; i < 49; ++i) camera.Update(nullptr, 40.0f);
  EXPECT_TRUE(camera.IsScriptCameraPathActive());
  // Drops the records of the first 49 updates so that just the slices of the last one are counted.
  slices.clear();
  camera.Update(nullptr, 40.0f);
  ECamera::sm_pfnModeUpdateHook = nullptr;
  s_pScriptSlices = nullptr;
  ASSERT_EQ(3u, slices.size());
  EXPECT_TRUE(slices[0].active);
  EXPECT_TRUE(slices[1].active);
  EXPECT_FALSE(slices[2].active);
  EXPECT_EQ(300.0f, camera.GetPosition().x);
  EXPECT_FALSE(camera.IsScriptCameraPathActive());
  // The field of view stays as the last interpolated slice (1996 ms) left it.
  EXPECT_NEAR(LerpFieldOfView(90.0f, 120.0f, 0.996f), camera.GetFieldOfView(), 1e-3f);
}

TEST_F(CameraPathFixture, ScriptCameraEasesInAndStopsWhenAsked) {
  ECamera camera;
  camera.Init(kCAMERA_SCRIPT);
  camera.SetScriptCameraPath(AddPath(kScriptKeys, 2.0f, 0.5f, 0.5f), nullptr);
  for (int i = 0; i < 25; ++i) camera.Update(nullptr, 10.0f);
  // With half a second of ramp at both ends the top speed is 1 / (2 - 0.25 - 0.25) = 0.667 of the
  // path per second. After 0.25 s, halfway up the ramp, the camera has covered 0.5 * (0.667 / 0.5)
  // * 0.25^2 = 0.04167 of the path, or x = 8.333. Without easing it would be at 25.
  EXPECT_NEAR(8.333f, camera.GetPosition().x, 2e-3f);

  // Stopping leaves the camera where it is.
  const EVec3 at = camera.GetPosition();
  camera.SetScriptCameraPath(0, nullptr);
  EXPECT_FALSE(camera.IsScriptCameraPathActive());
  camera.Update(nullptr, 100.0f);
  EXPECT_EQ(at, camera.GetPosition());

  // An id that names no live path starts nothing; clearing stops a running one.
  camera.SetScriptCameraPath(0x8123u << 16 | 5u, nullptr);
  EXPECT_FALSE(camera.IsScriptCameraPathActive());
  camera.SetScriptCameraPath(AddPath(kScriptKeys, 2.0f), nullptr);
  camera.ClearScriptCameraPath();
  EXPECT_FALSE(camera.IsScriptCameraPathActive());

  // A path with no duration ends at its first slice, on its last waypoint.
  camera.SetScriptCameraPath(AddPath(kScriptKeys, 0.0f), nullptr);
  camera.Update(nullptr, 1.0f);
  EXPECT_FALSE(camera.IsScriptCameraPathActive());
  EXPECT_EQ(300.0f, camera.GetPosition().x);
}

TEST_F(CameraPathFixture, ScriptPathMovedByATransformOrAimedAtATarget) {
  const uint32_t id = AddPath(kScriptKeys, 2.0f);
  EMat4 shift;
  shift.SetTranslation(EVec3(10.0f, 20.0f, 30.0f));
  ECamera plain, moved;
  plain.Init(kCAMERA_SCRIPT);
  moved.Init(kCAMERA_SCRIPT);
  plain.SetScriptCameraPath(id, nullptr);
  // Both cameras fly the same path id, so the transform has to act on this camera's result and not
  // on the shared waypoints. A pure translation shifts the position and must leave the view
  // direction alone.
  moved.SetScriptCameraPath(id, &shift);
  for (int i = 0; i < 30; ++i) {
    plain.Update(nullptr, 20.0f);
    moved.Update(nullptr, 20.0f);
    ASSERT_NEAR(0.0f, (moved.GetPosition() - plain.GetPosition() - EVec3(10.0f, 20.0f, 30.0f)).Length(), 1e-3f) << i;
    ASSERT_NEAR(0.0f, (moved.GetViewVector() - plain.GetViewVector()).Length(), 1e-5f) << i;
  }

  // With a target the path moves the camera but the target turns it.
  EMeshEntity* pTarget = EMeshEntity::Create(m_App.m_pMainDomain, "Target");
  pTarget->SetPosition(EVec3(100.0f, -150.0f, -500.0f));
  ECamera aimed;
  aimed.Init(kCAMERA_SCRIPT);
  aimed.SetPrimaryTarget(pTarget, false);
  aimed.SetScriptCameraPath(id, nullptr);
  // Runs for the same 600 ms as the cameras above, so that the position can be compared with where
  // plain stopped.
  for (int i = 0; i < 30; ++i) aimed.Update(nullptr, 20.0f);
  EXPECT_NEAR(0.0f, (aimed.GetPosition() - plain.GetPosition()).Length(), 1e-3f);
  EVec3 dir = aimed.GetTargetPosition(true) - aimed.GetPosition();
  dir.Normalize();
  EXPECT_NEAR(0.0f, (aimed.GetViewVector() - dir).Length(), 1e-4f);
  aimed.SetPrimaryTarget(nullptr, false);
}

TEST_F(CameraPathFixture, DeletedScriptPathIsWarnedAboutOnceAndForgotten) {
  ECamera camera;
  camera.Init(kCAMERA_SCRIPT);
  const uint32_t id = AddPath(kScriptKeys, 2.0f);
  camera.SetScriptCameraPath(id, nullptr);
  camera.Update(nullptr, 500.0f);
  const EVec3 at = camera.GetPosition();
  Pool().ElementDeleteByID(id);
  // Each 100 ms update runs several slices, and any of them could warn again. One single message
  // therefore shows that the camera drops the id the first time it fails to find the path.
  for (int i = 0; i < 5; ++i) camera.Update(nullptr, 100.0f);
  EXPECT_EQ(1, CountTraces("Script camera still has a reference to a deleted path"));
  EXPECT_FALSE(camera.IsScriptCameraPathActive());
  EXPECT_EQ(at, camera.GetPosition());
}

// ---- Rail camera ----

TEST(RailCamera, SpringStepClosesPartOfTheGapAndNeverOvershoots) {
  // d is the offset from the goal and the step is -d * k: 0.5 * 0.2 gives -0.1. Its size is kept
  // within lo and hi, which turns 0.1 into 0.05 in the fourth case. In the last case lo would
  // raise 0.002 to 0.5, but the step never exceeds the gap itself, so it ends at 0.01.
  struct {
    float d, k, lo, hi, expected;
  } const cases[] = {
      {0.5f, 0.2f, 0.0f, 1e9f, -0.1f}, {-0.5f, 0.2f, 0.0f, 1e9f, 0.1f}, {0.0f, 0.2f, 0.0f, 1e9f, 0.0f},
      {0.5f, 0.2f, 0.0f, 0.05f, -0.05f}, {0.01f, 0.2f, 0.5f, 1e9f, -0.01f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.expected, GetSimpleSpringVelocity(c.d, c.k, c.lo, c.hi)) << c.d;
}

TEST_F(CameraPathFixture, RailParameterSpringsTowardTheTargetAndJumpsDuringABlend) {
  const uint32_t pos = AddPath({{0, 500, 500, 60}, {1000, 500, 500, 60}}, 1.0f);
  const uint32_t look = AddPath({{0, 0, 0, 60}, {1000, 0, 0, 60}}, 1.0f);
  ECamera camera;
  camera.Init(kCAMERA_RAIL);
  camera.SetFixedTarget(EVec3(0.0f, 0.0f, 0.0f), false);
  // Setting the paths puts the rail parameter straight onto the ideal value for the current
  // target, here 0. The target is moved only afterwards, so that there is a gap of 0.5 for the
  // spring to close.
  camera.SetRailCameraPaths(pos, look);
  EXPECT_EQ(0.0f, camera.GetRailT());
  camera.SetFixedTarget(EVec3(500.0f, 0.0f, 0.0f), false);
  // Each slice closes a fifth of the gap: 0.5 * 0.8 = 0.4, then 0.32, then 0.256.
  const float gaps[] = {0.4f, 0.32f, 0.256f};
  for (float gap : gaps) {
    camera.Update(nullptr, 18.0f);
    EXPECT_NEAR(gap, 0.5f - camera.GetRailT(), 1e-5f);
  }
  // The step is per slice: one 40 ms update runs three of them.
  camera.SetFixedTarget(EVec3(0.0f, 0.0f, 0.0f), false);
  camera.SetRailCameraPaths(pos, look);
  camera.SetFixedTarget(EVec3(500.0f, 0.0f, 0.0f), false);
  camera.Update(nullptr, 40.0f);
  // The slices of 18, 18 and 4 ms each close the same fifth, since the step is not scaled by the
  // slice's length: 0.5 * 0.8^3 = 0.256, the same as three full slices.
  EXPECT_NEAR(0.256f, 0.5f - camera.GetRailT(), 1e-5f);
  // The camera rides the position path and looks at the look path.
  EXPECT_NEAR(0.0f, (camera.GetPosition() - EVec3(1000.0f * camera.GetRailT(), 500.0f, 500.0f)).Length(), 1e-2f);
  EVec3 dir = EVec3(1000.0f * camera.GetRailT(), 0.0f, 0.0f) - camera.GetPosition();
  dir.Normalize();
  EXPECT_NEAR(0.0f, (camera.GetViewVector() - dir).Length(), 1e-4f);

  // Coming from the chase camera a blend runs, and the parameter jumps.
  ECamera blended;
  blended.Init(kCAMERA_CHASE);
  // The change of mode is what starts the blend. While it runs the spring is skipped and the
  // parameter goes to the ideal value in one slice, 700 / 1000 = 0.7.
  blended.Init(kCAMERA_RAIL);
  blended.SetFixedTarget(EVec3(0.0f, 0.0f, 0.0f), false);
  blended.SetRailCameraPaths(pos, look);
  blended.SetFixedTarget(EVec3(700.0f, 0.0f, 0.0f), false);
  blended.Update(nullptr, 18.0f);
  EXPECT_NEAR(0.7f, blended.GetRailT(), 1e-5f);
}

TEST_F(CameraPathFixture, IdealParameterIsMeasuredAlongTheLookPath) {
  const uint32_t look = AddPath({{0, 0, 0, 60}, {1000, 0, 0, 60}, {2000, 0, 0, 60}}, 1.0f);
  const uint32_t bent = AddPath({{0, 0, 0, 60}, {1000, 0, 0, 60}, {1000, 0, 1000, 60}}, 1.0f);
  // The target is projected onto a segment next to its nearest waypoint, and the fraction is
  // scaled by the segment's share of the path, here one half. At x = 1400 that is 0.5 + 0.4 * 0.5
  // = 0.7, with the sideways offset ignored. On the bent path, z = 300 past the corner gives 0.5 +
  // 0.3 * 0.5 = 0.65. Beyond either end the result is held at 0 or 1.
  struct {
    uint32_t path;
    float x, z, t;
  } const cases[] = {
      {look, 250, 300, 0.125f},   // nearest the first waypoint: only the first segment
      {look, -500, 0, 0.0f},      // before the start
      {look, 1400, -50, 0.7f},    // after waypoint 1
      {look, 2600, 0, 1.0f},      // past the end
      {bent, 900, 0, 0.45f},      // before the corner
      {bent, 1100, 300, 0.65f},   // after it
  };
  ECamera camera;
  camera.Init(kCAMERA_RAIL);
  for (const auto& c : cases) {
    camera.SetFixedTarget(EVec3(c.x, 0.0f, c.z), false);
    camera.SetRailCameraPaths(c.path, c.path);
    EXPECT_NEAR(c.t, camera.GetIdealT(), 1e-5f) << c.x << ", " << c.z;
  }
  // A look path the pool does not know gives 0.
  camera.SetRailCameraPaths(look, 0x8765u << 16 | 3u);
  EXPECT_EQ(0.0f, camera.GetIdealT());
}

TEST_F(CameraPathFixture, RailRefusesShortPathsAndStopsOnDeletedOnes) {
  const uint32_t pos = AddPath({{0, 500, 500, 60}, {1000, 500, 500, 60}}, 1.0f);
  const uint32_t look = AddPath({{0, 0, 0, 60}, {1000, 0, 0, 60}}, 1.0f);
  const uint32_t empty = Pool().ElementNew();  // a path never built
  ECamera camera;
  camera.Init(kCAMERA_RAIL);
  camera.SetFixedTarget(EVec3(300.0f, 0.0f, 0.0f), false);
  camera.SetRailCameraPaths(pos, look);
  // Each of these calls has one good and one empty path. The whole call is refused, so neither id
  // may change, not even the one that was valid.
  camera.SetRailCameraPaths(pos, empty);
  camera.SetRailCameraPaths(empty, look);
  EXPECT_EQ(2, CountTraces("at least 2 are needed"));
  EXPECT_EQ(look, camera.GetRailLookPath());
  EXPECT_EQ(pos, camera.GetRailPositionPath());
  camera.Update(nullptr, 18.0f);
  EXPECT_NEAR(300.0f, camera.GetPosition().x, 1e-2f);

  // Either path deleted: the camera stays where it is.
  const EVec3 at = camera.GetPosition();
  // Moves the target far along the rail before the path is deleted. Without this the camera would
  // have no reason to move, and standing still would prove nothing.
  camera.SetFixedTarget(EVec3(900.0f, 0.0f, 0.0f), false);
  Pool().ElementDeleteByID(look);
  camera.Update(nullptr, 18.0f);
  EXPECT_EQ(at, camera.GetPosition());

  const uint32_t look2 = AddPath({{0, 0, 0, 60}, {1000, 0, 0, 60}}, 1.0f);
  ECamera other;
  other.Init(kCAMERA_RAIL);
  other.SetFixedTarget(EVec3(300.0f, 0.0f, 0.0f), false);
  other.SetRailCameraPaths(pos, look2);
  other.Update(nullptr, 18.0f);
  const EVec3 otherAt = other.GetPosition();
  other.SetFixedTarget(EVec3(900.0f, 0.0f, 0.0f), false);
  Pool().ElementDeleteByID(pos);
  other.Update(nullptr, 18.0f);
  EXPECT_EQ(otherAt, other.GetPosition());
}

TEST_F(CameraPathFixture, RailAltitudeOverrideKeepsTheDistanceFromTheRaisedLookPoint) {
  const uint32_t pos = AddPath({{0, 0, 600, 60}, {1000, 0, 600, 60}}, 1.0f);
  const uint32_t look = AddPath({{0, 0, 0, 60}, {1000, 0, 0, 60}}, 1.0f);
  ECamera camera;
  camera.Init(kCAMERA_RAIL);
  camera.SetFixedTarget(EVec3(500.0f, 0.0f, 0.0f), false);
  camera.SetRailCameraPaths(pos, look);
  camera.SetRailCameraAltitude(30.0f);
  camera.Update(nullptr, 18.0f);
  // With the altitude override the look point is lifted by 150. The radius is the distance from
  // there to the point on the position path, sqrt(150^2 + 600^2) = 618.5, and the camera keeps it
  // while rising to 30 degrees. In the spherical vector x is the radius and z the altitude. A
  // radius override replaces the 618.5.
  const EVec3 raised(500.0f, 150.0f, 0.0f);
  const EVec3 s = (camera.GetPosition() - raised).CartesianToSpherical();
  EXPECT_NEAR((EVec3(500.0f, 0.0f, 600.0f) - raised).Length(), s.x, 1e-2f);
  EXPECT_NEAR(30.0f, s.z, 1e-3f);
  camera.SetRailCameraRadius(100.0f);
  camera.Update(nullptr, 18.0f);
  EXPECT_NEAR(100.0f, (camera.GetPosition() - raised).Length(), 1e-2f);
}

// ---- Fly camera ----

TEST(FlyCamera, ResponseCurves) {
  // The expected values follow (e^(k * x) - 1) / (e^k - 1), mirrored for negative x: for 0.5 and
  // 2.5 that is 2.490 / 11.182 = 0.2227. Input beyond 1 is clamped, and k = 0, where the formula
  // would divide by zero, is linear.
  struct {
    float x, k, expected;
  } const ranges[] = {
      {0.5f, 2.5f, 0.22270f}, {-0.5f, 2.5f, -0.22270f}, {1.0f, 2.5f, 1.0f}, {3.0f, 2.5f, 1.0f},
      {0.0f, 2.5f, 0.0f},     {0.5f, 0.0f, 0.5f},       {-2.0f, -1.0f, -1.0f},
  };
  for (const auto& c : ranges) EXPECT_NEAR(c.expected, _AddDynamicRange(c.x, c.k), 1e-5f) << c.x << " " << c.k;
  // Past the zone the rest is stretched back to the full range, (0.65 - 0.3) / (1 - 0.3) = 0.5, so
  // the response starts from 0 at the edge instead of jumping.
  struct {
    float x, zone, expected;
  } const zones[] = {{0.3f, 0.3f, 0.0f}, {-0.2f, 0.3f, 0.0f}, {1.0f, 0.3f, 1.0f}, {-1.0f, 0.3f, -1.0f}, {0.65f, 0.3f, 0.5f}};
  for (const auto& c : zones) EXPECT_NEAR(c.expected, _KillDeadzone(c.x, c.zone), 1e-6f) << c.x;
}

class FlyFixture : public CameraPathFixture {
protected:
  void SetUp() override {
    CameraPathFixture::SetUp();
    m_Camera.Init(kCAMERA_FLY);
    m_Camera.SetRotationQuat(EQuat(EVec3(0.0f, 30.0f, 0.0f)));
  }
  // One second of real time with this input.
  void FlySecond(const Input& input) {
    m_App.m_fRealDeltaTime = 1.0f;
    m_Camera.Update(&input, 0.0f);
  }
  ECamera m_Camera;
};

TEST_F(FlyFixture, SticksAndButtonsSetTheSpeed) {
  enum { kJUMP = 0, kATTACK = 3, kUSE = 4, kLOCKON = 6, kPSI1 = 7, kSTATS = 8 };
  // Full forward stick flies 1700 units a second. LockOn adds 2 to the base factor of 1, and Stats
  // and Use each multiply that added part by ten: 1 + 2 * 10 = 21 and 1 + 2 * 100 = 201. Stats
  // alone has nothing to multiply, so the factor stays 1.
  struct {
    const char* name;
    std::vector<int> buttons;
    float factor;
  } const cases[] = {
      {"none", {}, 1.0f},
      {"Stats alone", {kSTATS}, 1.0f},
      {"LockOn", {kLOCKON}, 3.0f},
      {"LockOn and Stats", {kLOCKON, kSTATS}, 21.0f},
      {"LockOn, Stats and Use", {kLOCKON, kSTATS, kUSE}, 201.0f},
      {"PsiPower1", {kPSI1}, 1.0f / 8.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Input input;
    input.m_nMoveY = -100;
    for (int b : c.buttons) input.m_aAnalogButton[b] = 255;
    m_Camera.SetPosition(EVec3(0.0f, 0.0f, 0.0f));  // far out, float steps grow
    const EVec3 start = m_Camera.GetPosition();
    const EVec3 view = m_Camera.GetViewVector();
    FlySecond(input);
    const EVec3 moved = m_Camera.GetPosition() - start;
    EXPECT_NEAR(0.0f, (moved - view * (1700.0f * c.factor)).Length(), 0.02f * c.factor);
  }
  // Attack moves up in camera space, Jump down.
  struct {
    int button;
    float sign;
  } const vertical[] = {{kATTACK, 1.0f}, {kJUMP, -1.0f}};
  for (const auto& c : vertical) {
    Input input;
    input.m_aAnalogButton[c.button] = 255;
    const EVec3 start = m_Camera.GetPosition();
    FlySecond(input);
    EXPECT_NEAR(0.0f, ((m_Camera.GetPosition() - start) - m_Camera.GetUpVector() * (1000.0f * c.sign)).Length(), 0.02f);
  }
}

TEST_F(FlyFixture, TurningStopsAtEightyDegreesAndSlowsWithANarrowView) {
  struct {
    int lookY;
    float pitch;
  } const cases[] = {{-100, 80.0f}, {100, -80.0f}};
  for (const auto& c : cases) {
    Input input;
    input.m_nLookY = c.lookY;
    // Three seconds at full deflection is far more than the turn needs, so the pitch has to come
    // to rest on the limit.
    for (int i = 0; i < 3; ++i) FlySecond(input);
    EXPECT_NEAR(c.pitch, asinf(m_Camera.GetViewVector().y) * 57.29578f, 0.01f) << c.lookY;
  }

  // Yaw of one 18 ms slice at full deflection, wide and narrow.
  auto yawOfOneSlice = [&](float fov) {
    m_Camera.SetRotationQuat(EQuat());
    m_Camera.SetFieldOfView(fov);
    Input input;
    input.m_nLookX = -100;
    m_App.m_fRealDeltaTime = 0.018f;
    m_Camera.Update(&input, 0.0f);
    const EVec3 v = m_Camera.GetViewVector();
    return atan2f(-v.x, -v.z) * 57.29578f;
  };
  const float wide = yawOfOneSlice(104.0f);
  EXPECT_NEAR(170.0f * 0.018f, wide, 1e-3f);
  // At 30 degrees the turn rate is half the wide one, not 30 / 104 of it, so the slowdown is not
  // simply proportional to the field of view.
  EXPECT_NEAR(0.5f, yawOfOneSlice(30.0f) / wide, 1e-4f);
}

TEST_F(FlyFixture, FieldOfViewModeStaysInItsRangeAndStopsTheFlight) {
  Input input;
  input.m_aAnalogButton[5] = 255;  // PsiPower3
  input.m_nMoveY = -100;
  const EVec3 start = m_Camera.GetPosition();
  FlySecond(input);
  // While the button is held the move stick changes the field of view by 60 degrees a second and
  // no longer moves the camera. The second second would take 44 below zero and stops at 0.1; seven
  // seconds the other way would reach 420 and stop at 360.
  EXPECT_NEAR(104.0f - 60.0f, m_Camera.GetFieldOfView(), 1e-3f);
  EXPECT_EQ(start, m_Camera.GetPosition());
  FlySecond(input);
  EXPECT_EQ(0.1f, m_Camera.GetFieldOfView());
  input.m_nMoveY = 100;
  for (int i = 0; i < 7; ++i) FlySecond(input);
  EXPECT_EQ(360.0f, m_Camera.GetFieldOfView());
}

TEST_F(FlyFixture, StatusLineAndTheThreeDimensionalToggle) {
  enum { kPSI2 = 2, kUSE = 4, kPSI3 = 5, kLOCKON = 6, kPSI1 = 7, kSTATS = 8 };
  // The first word depends on whether the controls are paused: Fly when they are, Fixed when not.
  // PsiPower3 shows the field of view in place of the speed, even with LockOn held.
  struct {
    bool paused;
    std::vector<int> buttons;
    const char* text;
  } const cases[] = {
      {false, {kLOCKON, kSTATS}, "Fixed fast x10"},
      {true, {}, "Fly"},
      {false, {kPSI1, kUSE, kSTATS}, "Fixed slow x10 x10"},
      {false, {kPSI3, kLOCKON}, "Fixed fov=104"},
  };
  for (const auto& c : cases) {
    EControlHandler::PauseControls(c.paused, false);
    Input input;
    for (int b : c.buttons) input.m_aAnalogButton[b] = 255;
    char sz[100];
    m_Camera.FormatFlyStatusLine(input, sz, sizeof(sz));
    EXPECT_STREQ(c.text, sz);
  }
  EControlHandler::PauseControls(false, false);

  // PsiPower2 toggles the 3D mode; in it Use rolls instead of speeding up.
  Input toggle;
  // The toggle reads the pressed array, while the held buttons elsewhere in these tests use the
  // analog one. The same input is used again below to switch the mode back off.
  toggle.m_aButtonPressed[kPSI2] = 1;
  m_App.m_fRealDeltaTime = 0.018f;
  m_Camera.Update(&toggle, 0.0f);
  ASSERT_TRUE(m_Camera.GetFreeRotation());
  Input roll;
  roll.m_aAnalogButton[kUSE] = 255;
  char sz[100];
  m_Camera.FormatFlyStatusLine(roll, sz, sizeof(sz));
  EXPECT_STREQ("Fixed 3D", sz);
  const EVec3 view = m_Camera.GetViewVector();
  m_App.m_fRealDeltaTime = 0.25f;
  m_Camera.Update(&roll, 0.0f);
  // A roll turns the camera about its own view axis, so the view must not change while the up
  // vector tips by 120 * 0.25 = 30 degrees.
  EXPECT_NEAR(0.0f, (m_Camera.GetViewVector() - view).Length(), 1e-4f);
  EXPECT_NEAR(Cosine(30.0f), m_Camera.GetUpVector().y, 1e-4f);  // 120 degrees a second for 0.25 s

  // Leaving 3D while rolled makes the roll the new level.
  m_App.m_fRealDeltaTime = 0.018f;
  m_Camera.Update(&toggle, 0.0f);
  ASSERT_FALSE(m_Camera.GetFreeRotation());
  EXPECT_TRUE(m_Camera.GetTargetFrameRotationFlag());
  EXPECT_NEAR(0.0f, (m_Camera.GetTargetUpVector() - m_Camera.GetUpVector()).Length(), 1e-4f);
}

// ---- Sphere camera ----

TEST_F(CameraPathFixture, SphereCameraOrbitsZoomsAndKeepsItsLimits) {
  ECamera camera;
  camera.SetPosition(EVec3(0.0f, 150.0f, 1000.0f));
  camera.Init(kCAMERA_SPHERE);
  // Init moves the camera along its line to the centre at (0, 150, 0) until it is 735 away,
  // instead of keeping the 1000 it started from.
  EXPECT_NEAR(0.0f, (camera.GetPosition() - EVec3(0.0f, 150.0f, 735.0f)).Length(), 1e-3f);
  EXPECT_NEAR(735.0f, camera.GetLastSpherical().x, 1e-4f);

  // The rows build on each other, as the camera is not reset between them. Full deflection turns
  // 75 degrees a second in altitude and 100 in azimuth. The second row would reach 150 and is
  // pinned at 89; in the fourth, 180 + 100 = 280 wraps to -80, and the fifth goes on to 20.
  struct {
    int lookX, lookY;
    float seconds;
    float azimuth, altitude;  // added, or where it ends up when pinned or wrapped
  } const cases[] = {
      {0, 100, 1.0f, 180.0f, 75.0f},   // seen from +Z the azimuth is 180
      {0, 100, 1.0f, 180.0f, 89.0f},   // pinned
      {0, -100, 3.0f, 180.0f, -89.0f},  // pinned below
      {100, 0, 1.0f, -80.0f, -89.0f},   // 280 wraps
      {100, 0, 1.0f, 20.0f, -89.0f},
  };
  for (const auto& c : cases) {
    Input input;
    input.m_nLookX = c.lookX;
    input.m_nLookY = c.lookY;
    for (float s = 0.0f; s < c.seconds; s += 1.0f) camera.Update(&input, 1000.0f);
    EXPECT_NEAR(c.azimuth, camera.GetLastSpherical().y, 1e-3f) << c.lookX << " " << c.lookY;
    EXPECT_NEAR(c.altitude, camera.GetLastSpherical().z, 1e-3f) << c.lookX << " " << c.lookY;
  }
  // Always on the sphere, looking at the target point.
  const EVec3 target(0.0f, 150.0f, 0.0f);
  EXPECT_NEAR(735.0f, (camera.GetPosition() - target).Length(), 1e-2f);
  EVec3 dir = target - camera.GetPosition();
  dir.Normalize();
  EXPECT_NEAR(0.0f, (camera.GetViewVector() - dir).Length(), 1e-4f);

  // Zoom: at 2000 both buttons give one step in; the radius keeps to 1..2000.
  Input out;
  out.m_aAnalogButton[6] = 255;
  for (int i = 0; i < 3; ++i) camera.Update(&out, 1000.0f);
  EXPECT_EQ(2000.0f, camera.GetLastSpherical().x);
  Input both = out;
  both.m_aAnalogButton[7] = 255;
  camera.Update(&both, 18.0f);
  // Zooming runs at 1200 units a second, so one 18 ms slice is 21.6. The outward step is clamped
  // at 2000 before the inward one is taken, giving 2000 - 21.6 = 1978.4; clamping only after both
  // steps would let them cancel out.
  EXPECT_NEAR(1978.4f, camera.GetLastSpherical().x, 1e-3f);
  Input in;
  in.m_aAnalogButton[7] = 255;
  for (int i = 0; i < 3; ++i) camera.Update(&in, 1000.0f);
  EXPECT_EQ(1.0f, camera.GetLastSpherical().x);
  // Without input nothing moves.
  const EVec3 at = camera.GetPosition();
  camera.Update(nullptr, 1000.0f);
  EXPECT_EQ(at, camera.GetPosition());
}

}  // namespace
