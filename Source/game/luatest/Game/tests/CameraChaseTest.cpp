#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DirectX/SDLInput.h"
#include "Game/Camera.h"
#include "Game/CameraSpring.h"
#include "Game/RailControlHandler.h"
#include "Game/tests/BoxOccluders.h"
#include "Game/tests/harness/ControlHarness.h"
#include "Entity/PlayerEntity.h"
#include "TWGraphics/Color.h"
#include "TWMath/MathGeneral.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/Physics.h"

// Reaches the chase camera's offsets that only the update moves.
class ECameraTestProbe {
public:
  static void SetUserAltitude(ECamera& c, float f) { c.m_fUserAltitudeDelta = f; }
  static void SetVisibilityAltitude(ECamera& c, float f) { c.m_fVisibilityAltitudeDelta = f; }
  static void SetGradientAltitude(ECamera& c, float f) { c.m_fGradientAltitudeDelta = f; }
  static float InterpFrames(const ECamera& c) { return c.m_fInterpFrames; }
};

using boxoccluders::OccluderBox;

namespace {

const float kUNSET = 1e9f;

// ---- A level of boxes that the camera's queries run against ----

struct BoxWorld {
  std::vector<OccluderBox> boxes;
  int queries = 0;
};
BoxWorld* s_pBoxes = nullptr;

bool BoxCollision(ECollide& q) {
  ++s_pBoxes->queries;
  return boxoccluders::SweptSphere(q, s_pBoxes->boxes);
}

const OccluderBox kFLOOR = {EVec3(-100000.0f, -1000.0f, -100000.0f), EVec3(100000.0f, 0.0f, 100000.0f)};
// The pressed camera's tables: a wall 600 behind him (the camera starts
// south of him), and a low ceiling over the ground between him and it.
const OccluderBox kWALL_BEHIND = {EVec3(-2000.0f, -100.0f, -601.0f), EVec3(2000.0f, 5000.0f, -599.0f)};
const OccluderBox kLOW_CEILING = {EVec3(-2000.0f, 330.0f, -2000.0f), EVec3(2000.0f, 340.0f, -300.0f)};

// A bench with a chase camera on the player standing at the origin, in a
// level that is a floor and the boxes a test adds.
class ChaseFixture : public ::testing::Test {
protected:
  void SetUp() override {
    m_iSavedCameraPolys = ECollisionTree::sm_iGlobalCameraPolyCount;
    m_iSavedTerrainPolys = ECollisionTree::sm_iGlobalTerrainPolyCount;
    ECollisionTree::sm_iGlobalCameraPolyCount = 100;
    ECollisionTree::sm_iGlobalTerrainPolyCount = 0;
    m_World.boxes.push_back(kFLOOR);
    s_pBoxes = &m_World;
    ECamera::sm_pfnSceneCollision = BoxCollision;
    ECamera::ResetStaticGlobals();
    m_Bench.App().m_DebugHooks.AutoSurfaceGradient = false;
    m_Bench.App().m_DebugHooks.CameraSurfaceGradient = false;
    Player()->SetPosition(EVec3(0.0f, 0.0f, 0.0f));
    m_Bench.SetStateBit(0, true);  // on the ground
    m_Camera.Init(kCAMERA_CHASE);
  }
  void TearDown() override {
    ECamera::ResetStaticGlobals();
    ECamera::sm_pfnSceneCollision = &ECamera::DefaultSceneCollision;
    s_pBoxes = nullptr;
    ECollisionTree::sm_iGlobalCameraPolyCount = m_iSavedCameraPolys;
    ECollisionTree::sm_iGlobalTerrainPolyCount = m_iSavedTerrainPolys;
  }
public:
  EEntity* Player() { return m_Bench.Player(); }
  // Frames of 18 ms with the record as input.
  void Run(const Input& in, int n) {
    for (int i = 0; i < n; ++i) m_Camera.Update(&in, 18.0f);
  }
  void AddBox(const EVec3& lo, const EVec3& hi) {
    m_World.boxes.push_back({lo, hi});
    ECamera::ClearCollisionHistory();
  }

  ControlHarness m_Bench;
  // The floor and the walls given, and no collision remembered from before.
  void Among(const std::vector<OccluderBox>& walls = {}) {
    m_World.boxes.resize(1);
    for (const OccluderBox& b : walls) m_World.boxes.push_back(b);
    ECamera::ClearCollisionHistory();
  }
  // He stands at the origin, and the chase camera starts at its ideal place.
  void StartChase(ECamera& camera) {
    Player()->SetPosition(EVec3(0.0f, 0.0f, 0.0f));
    camera.Init(kCAMERA_CHASE);
    camera.MoveToIdeal();
  }

  BoxWorld m_World;
  ECamera m_Camera;
  int m_iSavedCameraPolys = 0;
  int m_iSavedTerrainPolys = 0;
};

bool ChaseNear(const EVec3& a, const EVec3& b, float eps) { return (a - b).Length() <= eps; }

// ---- State and ideal placement ----

TEST_F(ChaseFixture, IdealRadiusAndAltitudeCompoundTheirOffsets) {
  EXPECT_EQ(735.0f, m_Camera.GetIdealRadius());
  EXPECT_EQ(14.0f, m_Camera.GetIdealAltitude());
  EXPECT_EQ(735.0f, m_Camera.GetLimitedRadius());
  EXPECT_EQ(450.0f, m_Camera.getMinRadius());

  struct Case {
    float user, radius;
  };
  const Case cases[] = {{-45.0f, 150.0f}, {45.0f, 1000.0f}, {-22.5f, 442.5f}, {0.0f, 735.0f}};
  for (const Case& c : cases) {
    ECameraTestProbe::SetUserAltitude(m_Camera, c.user);
    EXPECT_FLOAT_EQ(c.radius, m_Camera.getCompoundIdealRadius()) << c.user;
    EXPECT_LE(m_Camera.getMinRadius(), 450.0f);
  }

  // The altitude stays within +-60 whatever the offsets add up to.
  ECameraTestProbe::SetUserAltitude(m_Camera, 45.0f);
  ECameraTestProbe::SetVisibilityAltitude(m_Camera, 30.0f);
  ECameraTestProbe::SetGradientAltitude(m_Camera, 20.0f);
  EXPECT_EQ(60.0f, m_Camera.getCompoundIdealAltitude());
  ECameraTestProbe::SetUserAltitude(m_Camera, -45.0f);
  ECameraTestProbe::SetVisibilityAltitude(m_Camera, -30.0f);
  ECameraTestProbe::SetGradientAltitude(m_Camera, -20.0f);
  EXPECT_EQ(-60.0f, m_Camera.getCompoundIdealAltitude());

  // The thought bubble frames close and low whatever the other terms.
  m_Camera.SetThoughtBubbleMode(true);
  EXPECT_EQ(220.0f, m_Camera.getCompoundIdealRadius());
  EXPECT_EQ(-8.0f, m_Camera.getCompoundIdealAltitude());
  m_Camera.SetThoughtBubbleMode(false);
}

TEST_F(ChaseFixture, NewIdealsDriftInAndBadAltitudesAreRefused) {
  m_Camera.SetIdealRadius(400.0f);
  EXPECT_EQ(400.0f, m_Camera.GetIdealRadius());
  EXPECT_FLOAT_EQ(735.0f, m_Camera.getCompoundIdealRadius());
  Input in;
  Run(in, 30);
  EXPECT_LT(m_Camera.getCompoundIdealRadius(), 735.0f);  // the drift springs away
  EXPECT_GT(m_Camera.getCompoundIdealRadius(), 400.0f);

  m_Camera.SetIdealAltitude(60.0f);
  EXPECT_EQ(60.0f, m_Camera.GetIdealAltitude());
  EXPECT_EQ(0, m_Bench.CountTraces("SetIdealAltitude"));
  m_Camera.SetIdealAltitude(60.01f);
  m_Camera.SetIdealAltitude(-61.0f);
  EXPECT_EQ(60.0f, m_Camera.GetIdealAltitude());
  EXPECT_EQ(1, m_Bench.CountTraces("Can't call SetIdealAltitude with value 60.01"));
  EXPECT_EQ(1, m_Bench.CountTraces("Can't call SetIdealAltitude with value -61.00"));
}

TEST_F(ChaseFixture, CutToIdealStandsBehindAndAboveTheTarget) {
  m_Camera.MoveToIdeal();
  EXPECT_TRUE(ChaseNear(EVec3(0.0f, 327.813f, -713.167f), m_Camera.GetPosition(), 0.01f)) << m_Camera.GetPosition().y;
  const EVec3 view = m_Camera.GetViewVector();
  const EVec3 toTarget = (EVec3(0.0f, 150.0f, 0.0f) - m_Camera.GetPosition()).SafeGetNormal();
  EXPECT_NEAR(1.0f, view.Dot(toTarget), 1e-5f);
  EXPECT_TRUE(ChaseNear(m_Camera.GetIdealPosition(), m_Camera.GetPosition(), 0.01f));
}

// The orientation that looks along a direction is upright whichever way
// it looks: its forward is the direction, its up leans no further from the
// world's up than the pitch, and read back as Euler angles it has the
// direction's pitch and yaw and no roll (looking north and down, a shortest
// turn from the default forward, south, would stand it on its head).
TEST_F(ChaseFixture, LookingAlongADirectionIsUprightWhicheverWayItLooks) {
  const EVec3 directions[] = {
      EVec3(0.0f, -0.24f, 0.97f),  // north and down, as behind a player heading north
      EVec3(0.0f, 0.3f, 1.0f),     // north and up
      EVec3(0.0f, -0.3f, -1.0f),   // south and down
      EVec3(1.0f, -0.5f, 0.2f),    // east, down
      EVec3(-0.7f, 0.1f, 0.7f),    // north-west
      EVec3(0.2f, -3.0f, 0.5f),    // steeply down
  };
  for (const EVec3& d : directions) {
    SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
    const EVec3 dir = d.SafeGetNormal();
    const EQuat q = m_Camera.CartesianToQuaternion(d * 300.0f);
    EXPECT_TRUE(ChaseNear(dir, q.Transform(EVec3(0.0f, 0.0f, -1.0f)), 1e-4f));
    const EVec3 up = q.Transform(EVec3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(sqrtf(dir.x * dir.x + dir.z * dir.z), up.y, 1e-4f) << "the up leans only by the pitch";
    const EVec3 e = m_Camera.QuaternionToRelativeEuler(q);
    const EVec3 want = m_Camera.CartesianToRelativeEuler(d);
    EXPECT_NEAR(want.x, e.x, 0.01f) << "pitch";
    EXPECT_NEAR(0.0f, AbsDiffAngle(want.y, e.y), 0.01f) << "yaw";
    EXPECT_NEAR(0.0f, e.z, 0.01f) << "roll";
  }
}

// A target off the ground (a jump, a canoe on the water, which holds the
// player off the ground) seen from behind: the framing of an airborne
// target turns the camera only as far as keeps the target in view, and
// the camera goes on looking at it whichever way the target heads.
TEST_F(ChaseFixture, AnAirborneTargetHeadingNorthStaysInTheMiddleOfTheView) {
  m_Bench.SetStateBit(0, false);
  Player()->SetPosition(EVec3(0.0f, 60.0f, 0.0f));
  m_Camera.MoveToIdeal();
  ASSERT_TRUE(m_Camera.GetTargetAerial());
  ASSERT_LT(m_Camera.GetPosition().z, -500.0f) << "behind the player, to the south";
  Input in;
  for (int i = 0; i < 120; ++i) {
    // Drifting north as a paddled canoe does.
    Player()->SetPosition(EVec3(0.0f, 60.0f, 5.0f * (float)i));
    m_Camera.Update(&in, 18.0f);
  }
  const EVec3 toTarget = (m_Camera.GetTargetPosition(true) - m_Camera.GetPosition()).SafeGetNormal();
  EXPECT_GT(m_Camera.GetViewVector().Dot(toTarget), cosf(10.0f * 3.14159265f / 180.0f));
  EXPECT_GT(m_Camera.GetViewVector().z, 0.8f) << "looking north";
  EXPECT_NEAR(0.0f, m_Camera.GetFrustumPitchDelta(), 5.0f);
  m_Bench.SetStateBit(0, true);
}

// A player sliding along a rail whose gravity leans (the rail's gravity
// angle): the camera's frame follows the leaning up, and the chase camera
// behind him goes on looking at him, whichever side the up leans to.
TEST_F(ChaseFixture, ATargetUnderLeaningGravityStaysInTheMiddleOfTheView) {
  struct Case {
    float degrees;
    float towardX, towardZ;
  };
  const Case cases[] = {{15.0f, 0.0f, 1.0f}, {15.0f, 1.0f, 0.0f}, {40.0f, 0.0f, -1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " deg toward " << c.towardX << "," << c.towardZ);
    const float a = c.degrees * 3.14159265f / 180.0f;
    m_Bench.SetGravityDir(EVec3(c.towardX * sinf(a), cosf(a), c.towardZ * sinf(a)).SafeGetNormal());
    Player()->SetPosition(EVec3(0.0f, 0.0f, 0.0f));
    ECamera camera;
    camera.Init(kCAMERA_CHASE);
    camera.MoveToIdeal();
    Input in;
    for (int i = 0; i < 240; ++i) {
      // Along the rail, eastwards.
      Player()->SetPosition(EVec3(4.0f * (float)i, 0.0f, 0.0f));
      camera.Update(&in, 18.0f);
    }
    ASSERT_GT(camera.GetTargetUpVector().Dot(EVec3(0.0f, 1.0f, 0.0f)), cosf(a) - 0.01f);
    ASSERT_TRUE(camera.GetTargetFrameRotationFlag());
    const EVec3 toTarget = (camera.GetTargetPosition(true) - camera.GetPosition()).SafeGetNormal();
    const float off = acosf(std::min(1.0f, camera.GetViewVector().Dot(toTarget))) * 57.29578f;
    EXPECT_LT(off, 2.0f) << "the view is " << off << " deg off the player";
  }
  m_Bench.SetGravityDir(EVec3(0.0f, 1.0f, 0.0f));
}

TEST_F(ChaseFixture, FixedPositionHidesTheCloseTargetWithHysteresis) {
  m_Camera.SetFixedPosition(EVec3(0.0f, 150.0f, -100.0f), false, false, false);
  EXPECT_EQ(3, m_Camera.GetPositionMode());
  struct Step {
    float distance, alpha;
  };
  const Step steps[] = {{60.0f, 0.0f}, {90.0f, 0.0f}, {115.0f, 1.0f}, {80.0f, 1.0f}};
  Input in;
  for (const Step& s : steps) {
    Player()->SetPosition(EVec3(0.0f, 0.0f, s.distance - 100.0f));
    m_Camera.Update(&in, 18.0f);
    EXPECT_TRUE(ChaseNear(EVec3(0.0f, 150.0f, -100.0f), m_Camera.GetPosition(), 1e-3f));
    EXPECT_EQ(s.alpha, m_Camera.GetPrimaryTargetAlpha()) << s.distance;
  }
  // The stick frees a camera that asked for it.
  m_Camera.SetFixedPosition(EVec3(0.0f, 150.0f, -100.0f), true, true, false);
  in.m_nLookX = 50;
  m_Camera.Update(&in, 18.0f);
  EXPECT_EQ(0, m_Camera.GetPositionMode());
}

// ---- The slice update ----

TEST_F(ChaseFixture, AltitudeStickHasADeadZone) {
  struct Case {
    int stick;
    float user;
  };
  const Case cases[] = {{100, 0.1926f}, {65, 0.0963f}, {30, 0.0f}, {-100, -0.1926f}};
  for (const Case& c : cases) {
    ECamera camera;
    camera.Init(kCAMERA_CHASE);
    Input in;
    in.m_nLookY = c.stick;
    camera.Update(&in, 18.0f);
    EXPECT_NEAR(c.user, camera.GetUserAltitudeDelta(), 2e-4f) << c.stick;
  }
}

TEST_F(ChaseFixture, FirstPersonButtonEntersAndLeavesFreeLook) {
  m_Bench.Listen(m_Bench.PlayerScript(), "FirstPersonCamera");
  Input press;
  press.m_aButtonPressed[9] = 1;
  Input none;

  // Not with the thought bubble up.
  m_Camera.SetThoughtBubbleMode(true);
  m_Camera.Update(&press, 18.0f);
  m_Camera.SetThoughtBubbleMode(false);
  m_Camera.Update(&none, 18.0f);
  EXPECT_FALSE(m_Camera.TestFreeLookMode());
  m_Bench.TakeLog();

  m_Camera.Update(&press, 18.0f);
  EXPECT_TRUE(m_Camera.TestFreeLookMode());
  const std::vector<std::string> log = m_Bench.TakeLog();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(0u, log[0].find("FirstPersonCamera(1)"));
  EXPECT_EQ(0.0f, m_Camera.GetPrimaryTargetAlpha());

  // The pitch stays within -60..80 however long the stick is held.
  for (int stick : {100, -100}) {
    Input look;
    look.m_nLookY = stick;
    Run(look, 200);
    EXPECT_TRUE(m_Camera.TestFreeLookMode());
    EXPECT_GE(m_Camera.GetEuler().x, -60.001f) << stick;
    EXPECT_LE(m_Camera.GetEuler().x, 80.001f) << stick;
    EXPECT_GT(fabsf(m_Camera.GetEuler().x), 59.9f) << stick;
  }

  m_Camera.Update(&press, 18.0f);
  EXPECT_FALSE(m_Camera.TestFreeLookMode());
  EXPECT_TRUE(m_Bench.TakeLog().empty());
  const std::vector<std::string> queued = m_Bench.Queued(m_Bench.PlayerScript());
  ASSERT_EQ(1u, queued.size());
  EXPECT_EQ("FirstPersonCamera(i:0)", queued[0]);
  // The view blends back over 30 frames.
  EXPECT_EQ(30.0f, ECameraTestProbe::InterpFrames(m_Camera));
}

TEST_F(ChaseFixture, TelekinesisKeepsTheCameraOutOfFreeLook) {
  m_Bench.App().m_pControlHandler = m_Bench.InstallStub(kCONTROL_TELEKINESIS);
  ASSERT_EQ(kCONTROL_TELEKINESIS, m_Bench.App().GetControlHandlerType());
  Input press;
  press.m_aButtonPressed[9] = 1;
  m_Camera.Update(&press, 18.0f);
  EXPECT_FALSE(m_Camera.TestFreeLookMode());
  m_Bench.App().m_pControlHandler = nullptr;
}

// The look keys turn the camera no faster than 2.5 degrees a frame. The
// mouse turns it while it moves, a full push at that speed, and it stops
// where the mouse stopped: no speed of the mouse's runs on (it built up
// unbounded and carried the camera on past where the mouse stopped).
TEST_F(ChaseFixture, TheKeysTurnNoFasterThanTheirCapAndTheMouseNoFurtherThanItMoves) {
  Input in;
  in.m_nLookX = 300;  // more than a full push
  float fastest = 0.0f;
  for (int i = 0; i < 120; ++i) {
    m_Camera.Update(&in, 18.0f);
    fastest = MAX(fastest, fabsf(m_Camera.GetSphericalVelocity().y));
  }
  EXPECT_EQ(2.5f, fastest);

  struct Case {
    int look;
    float perFrame;  // degrees a 60th of a second while the mouse moves
  };
  for (const Case& c : {Case{100, 2.5f}, Case{40, 1.0f}, Case{-100, -2.5f}}) {
    SCOPED_TRACE(c.look);
    ECamera camera;
    StartChase(camera);
    Input mouse;
    mouse.m_nLookX = c.look;
    mouse.m_bMouseMoved = 1;
    const float from = camera.GetSphericalPosition().y;
    for (int i = 0; i < 10; ++i) camera.Update(&mouse, 1000.0f / 60.0f);
    const float moved = NormalizeAngle(camera.GetSphericalPosition().y - from);
    EXPECT_NEAR(c.perFrame * 10.0f, moved, fabsf(c.perFrame) * 1.5f);
    Input still;
    const float stopped = camera.GetSphericalPosition().y;
    for (int i = 0; i < 60; ++i) camera.Update(&still, 1000.0f / 60.0f);
    EXPECT_LT(fabsf(NormalizeAngle(camera.GetSphericalPosition().y - stopped)), 0.5f)
        << "the turn ran on once the mouse stopped";
  }
}

TEST_F(ChaseFixture, PsiFloatOverADropCountsAsFalling) {
  struct Case {
    bool psiFloat;
    int framesToFall;  // 0: never
  };
  const Case cases[] = {{true, 10}, {false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.psiFloat);
    m_Bench.SetStateBit(0, false);  // in the air, 200 above the floor
    m_Bench.SetStateBit(14, false);
    Player()->SetPosition(EVec3(0.0f, 200.0f, 0.0f));
    ECamera camera;
    camera.Init(kCAMERA_CHASE);
    Input in;
    camera.Update(&in, 18.0f);
    EXPECT_FALSE(camera.GetTargetFalling());
    if (c.psiFloat) m_Bench.SetStateBit(14, true);
    int fell = 0;
    for (int i = 1; i <= 30 && !fell; ++i) {
      camera.Update(&in, 18.0f);
      if (camera.GetTargetFalling()) fell = i;
    }
    EXPECT_EQ(c.framesToFall, fell);
    if (fell) {
      // Still falling after the float ends, while in the air.
      m_Bench.SetStateBit(14, false);
      Run(in, 5);
      camera.Update(&in, 18.0f);
      EXPECT_TRUE(camera.GetTargetFalling());
    }
  }
  m_Bench.SetStateBit(14, false);
}

TEST_F(ChaseFixture, OnALadderTheCameraSwingsSlowlyBehind) {
  m_Camera.MoveToIdeal();
  m_Camera.SetLadderAzimuth(30.0f);
  m_Bench.SetStateBit(28, true);
  Input in;
  m_Camera.Update(&in, 18.0f);
  const float expected = GetDampedSpringAccel<float>(-30.0f, 0.0f, 1.08f, 0.002f, 1.0f);
  EXPECT_NEAR(expected, m_Camera.GetSphericalVelocity().y, 1e-5f);
  Run(in, 600);
  EXPECT_NEAR(30.0f, m_Camera.GetSphericalPosition().y, 1.0f);
  m_Bench.SetStateBit(28, false);
}

TEST_F(ChaseFixture, CorrectionAzimuthSwingsUntilReachedOrInput) {
  struct Case {
    int lookX;
    bool stickEnabled;
    bool endsAtOnce;
  };
  const Case cases[] = {{0, true, false}, {50, true, true}, {50, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookX * 10 + c.stickEnabled);
    ECamera camera;
    camera.Init(kCAMERA_CHASE);
    camera.SetRightStickEnabled(c.stickEnabled);
    camera.SetCorrectionAzimuth(40.0f);
    ASSERT_EQ(1, camera.GetPositionMode());
    Input in;
    in.m_nLookX = c.lookX;
    camera.Update(&in, 18.0f);
    EXPECT_EQ(c.endsAtOnce ? 0 : 1, camera.GetPositionMode());
    if (c.endsAtOnce) continue;
    int frames = 1;
    while (camera.GetPositionMode() == 1 && frames < 2000) {
      camera.Update(&in, 18.0f);
      ++frames;
    }
    EXPECT_LT(frames, 2000);
    EXPECT_NEAR(40.0f, camera.GetLastSpherical().y, 0.1f);
  }
}

TEST_F(ChaseFixture, FixedSphericalHoldsThePlacementUntilFreed) {
  const EVec3 held(500.0f, 90.0f, 20.0f);
  m_Camera.SetFixedSpherical(held, false);
  const EVec3 T(0.0f, 150.0f, 0.0f);
  EXPECT_TRUE(ChaseNear(T + m_Camera.RelativeSphericalToCartesian(held), m_Camera.GetPosition(), 0.01f));
  Input in;
  in.m_nLookX = 100;  // the stick is ignored while the placement is held
  Run(in, 30);
  EXPECT_TRUE(ChaseNear(T + m_Camera.RelativeSphericalToCartesian(held), m_Camera.GetPosition(), 0.5f));
  // Freed with continuity the camera starts where it is and drifts home.
  m_Camera.SetFreeSpherical(true);
  const EVec3 start = m_Camera.GetPosition();
  in.m_nLookX = 0;
  m_Camera.Update(&in, 18.0f);
  EXPECT_LT((m_Camera.GetPosition() - start).Length(), 5.0f);
  Run(in, 600);
  EXPECT_NEAR(735.0f, m_Camera.GetSphericalPosition().x, 5.0f);
}

// ---- Sight ----

// A thin tall wall 400 behind the target that hides it from every camera
// placement whose azimuth is within 14.95 degrees of straight behind (for
// sight tests of radius 35).
void AddNarrowWall(std::vector<OccluderBox>& boxes) {
  const float reach = 364.0f * tanf(14.95f * 0.017453292f);  // where the 35-grown wall's near face is crossed
  const float half = reach - 35.0f;
  boxes.push_back({EVec3(-half, -100.0f, -401.0f), EVec3(half, 5000.0f, -399.0f)});
  ECamera::ClearCollisionHistory();
}

TEST_F(ChaseFixture, NearestVisiblePlacementSearchesOutThenRefines) {
  const EVec3 T(0.0f, 150.0f, 0.0f);
  m_Camera.updateBoundedTargetPosition(T);
  const EVec3 start(735.0f, 0.0f, 14.0f);
  EXPECT_EQ(start, m_Camera.findVisibleSphericalNear(start));  // in full view: unchanged

  AddNarrowWall(m_World.boxes);
  EXPECT_FALSE(m_Camera.testLineOfSight(start, 35.0f));
  EXPECT_FALSE(m_Camera.testLineOfSight(EVec3(735.0f, 14.0f, 14.0f), 35.0f));
  EXPECT_TRUE(m_Camera.testLineOfSight(EVec3(735.0f, 15.0f, 14.0f), 35.0f));
  const EVec3 found = m_Camera.findVisibleSphericalNear(start);
  EXPECT_EQ(735.0f, found.x);
  EXPECT_FLOAT_EQ(15.0f, found.y);
  EXPECT_FLOAT_EQ(14.0f, found.z);

  // Seeing only the point 5 below the look-ahead target counts.
  m_World.boxes.resize(1);
  m_World.boxes.push_back({EVec3(-50.0f, -100.0f, -301.0f), EVec3(50.0f, 120.0f, -299.0f)});
  ECamera::ClearCollisionHistory();
  EXPECT_TRUE(m_Camera.testLineOfSight(EVec3(735.0f, 0.0f, 0.0f), 0.0f));

  // Nothing visible anywhere.
  m_World.boxes.push_back({EVec3(-20000.0f, -100.0f, -301.0f), EVec3(20000.0f, 20000.0f, -299.0f)});
  m_World.boxes.push_back({EVec3(-20000.0f, -100.0f, 299.0f), EVec3(20000.0f, 20000.0f, 301.0f)});
  m_World.boxes.push_back({EVec3(-301.0f, -100.0f, -20000.0f), EVec3(-299.0f, 20000.0f, 20000.0f)});
  m_World.boxes.push_back({EVec3(299.0f, -100.0f, -20000.0f), EVec3(301.0f, 20000.0f, 20000.0f)});
  ECamera::ClearCollisionHistory();
  EXPECT_EQ(kUNSET, m_Camera.findVisibleSphericalNear(start).x);
}

// A closed room around the target, 300 each way: nothing outside sees in.
void AddRoom(std::vector<OccluderBox>& boxes) {
  boxes.push_back({EVec3(-301.0f, -100.0f, -301.0f), EVec3(301.0f, 700.0f, -299.0f)});
  boxes.push_back({EVec3(-301.0f, -100.0f, 299.0f), EVec3(301.0f, 700.0f, 301.0f)});
  boxes.push_back({EVec3(-301.0f, -100.0f, -301.0f), EVec3(-299.0f, 700.0f, 301.0f)});
  boxes.push_back({EVec3(299.0f, -100.0f, -301.0f), EVec3(301.0f, 700.0f, 301.0f)});
  boxes.push_back({EVec3(-301.0f, 599.0f, -301.0f), EVec3(301.0f, 601.0f, 301.0f)});
  ECamera::ClearCollisionHistory();
}

TEST_F(ChaseFixture, SightLossDependsOnDistance) {
  struct Case {
    float idealRadius;
    bool lost, cut;
  };
  const Case cases[] = {{95.0f, false, false}, {735.0f, true, false}, {6000.0f, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idealRadius);
    Among();
    ECamera camera;
    camera.Init(kCAMERA_CHASE);
    camera.SetIdealRadius(c.idealRadius);
    camera.MoveToIdeal();
    Input in;
    camera.Update(&in, 18.0f);
    ASSERT_FALSE(camera.TestSightLost());
    // A wall between the camera and the target, wide and tall.
    m_World.boxes.push_back({EVec3(-20000.0f, -100.0f, -61.0f), EVec3(20000.0f, 20000.0f, -59.0f)});
    ECamera::ClearCollisionHistory();
    const EVec3 before = camera.GetPosition();
    camera.Update(&in, 18.0f);
    EXPECT_EQ(c.cut, camera.GetLastUpdateDiscontinuous());
    if (!c.cut) {
      EXPECT_EQ(c.lost, camera.TestSightLost());
      EXPECT_LT((camera.GetPosition() - before).Length(), 50.0f);
    }
  }
}

TEST_F(ChaseFixture, LostWithoutARouteCutsAfterThirtyFrames) {
  struct Case {
    int lookX;
    int cutFrame;  // 0: no cut within 60 frames
  };
  const Case cases[] = {{0, 29}, {40, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookX);
    Among();
    ECamera camera;
    camera.Init(kCAMERA_CHASE);
    camera.MoveToIdeal();
    Input in;
    camera.Update(&in, 18.0f);
    AddRoom(m_World.boxes);
    in.m_nLookX = c.lookX;
    int cut = 0;
    for (int i = 1; i <= 60 && !cut; ++i) {
      camera.Update(&in, 18.0f);
      if (i == 1 && c.lookX == 0) {
        EXPECT_TRUE(camera.TestSightLost());
        EXPECT_TRUE(camera.TestRouteFailed());
      }
      if (camera.GetLastUpdateDiscontinuous()) cut = i;
    }
    EXPECT_EQ(c.cutFrame, cut);
  }
}

TEST_F(ChaseFixture, UnsetHistoryEntriesAreNoWaypoints) {
  m_Camera.MoveToIdeal();
  Input in;
  // Wall A hides the target from behind; box B, low, stands between the
  // camera and the placements that do see it; only a leg climbing steeply
  // toward the far unset corner of space gets past both.
  AddBox(EVec3(-2000.0f, -100.0f, -201.0f), EVec3(200.0f, 5000.0f, -199.0f));
  AddBox(EVec3(200.0f, -100.0f, -800.0f), EVec3(300.0f, 400.0f, -250.0f));
  m_Camera.Update(&in, 18.0f);
  ASSERT_TRUE(m_Camera.TestSightLost());
  EXPECT_TRUE(m_Camera.TestRouteFailed());
  EXPECT_EQ(kUNSET, m_Camera.GetRouteWaypoint().x);
  for (int i = 0; i < 20; ++i) {
    m_Camera.Update(&in, 18.0f);
    EXPECT_LT(m_Camera.GetPosition().Length(), 2000.0f);
    EXPECT_LT(m_Camera.GetPathfindingVelocity().AbsComponentSum(), 10.0f);
  }
}

TEST_F(ChaseFixture, RouteGoesRoundAWallToAVisiblePlacement) {
  m_Camera.MoveToIdeal();
  Input in;
  // A wall that hides the target from behind but leaves the side open.
  AddBox(EVec3(-2000.0f, -100.0f, -201.0f), EVec3(200.0f, 5000.0f, -199.0f));
  m_Camera.Update(&in, 18.0f);
  ASSERT_TRUE(m_Camera.TestSightLost());
  EXPECT_TRUE(m_Camera.TestRouteActive());
  EXPECT_FALSE(m_Camera.TestRouteFailed());
  EXPECT_GT(fabsf(m_Camera.GetRouteSpherical().y), 20.0f);
  int frames = 0;
  while (m_Camera.TestSightLost() && frames < 300) {
    m_Camera.Update(&in, 18.0f);
    ++frames;
  }
  EXPECT_LT(frames, 300);
  EXPECT_FALSE(m_Camera.GetLastUpdateDiscontinuous());
  EXPECT_TRUE(m_Camera.testLineOfSight(m_Camera.GetSphericalPosition(), 25.0f));
}

TEST_F(ChaseFixture, HistoriesAreRingsOf32) {
  ECamera camera;
  for (int i = 0; i < 33; ++i) {
    camera.updateBoundedTargetPosition(EVec3(30.0f * (float)(i + 1), 150.0f, 0.0f));
    if (i == 31) {
      EXPECT_EQ(EVec3(30.0f, 290.0f, 0.0f), camera.GetTargetHistory(0));
    }
  }
  EXPECT_EQ(EVec3(30.0f * 33.0f, 290.0f, 0.0f), camera.GetTargetHistory(0));
  EXPECT_EQ(EVec3(60.0f, 290.0f, 0.0f), camera.GetTargetHistory(1));
}

// ---- Debug drawing ----

// The lines a debug-line manager holds, read back.
struct DrawnLines {
  std::vector<EDebugLine> lines;
  explicit DrawnLines(EDebugLineManager& m) {
    for (int i = 0; i <= m.GetPool()->GetHighestUsed(); ++i)
      if ((*m.GetPool())[i].m_id) lines.push_back((*m.GetPool())[i]);
  }
  // Lines of the colour with both ends on the sphere.
  int OnSphere(const EVec3& centre, float radius, const EVec4& colour) const {
    const uint32_t packed = ColorVectorToRGBA(colour);
    int n = 0;
    for (const EDebugLine& l : lines)
      n += l.m_aVerts[0].m_dwColor == packed && fabsf((l.m_aVerts[0].m_vPosition - centre).Length() - radius) < 0.05f &&
           fabsf((l.m_aVerts[1].m_vPosition - centre).Length() - radius) < 0.05f;
    return n;
  }
  int From(const EVec3& p, const EVec3& to) const {
    int n = 0;
    for (const EDebugLine& l : lines)
      n += ChaseNear(l.m_aVerts[0].m_vPosition, p, 0.01f) && ChaseNear(l.m_aVerts[1].m_vPosition, to, 0.01f);
    return n;
  }
};

const EVec4 kWHITE(1.0f, 1.0f, 1.0f, 1.0f);
const EVec4 kRED(1.0f, 0.2f, 0.2f, 1.0f);
const EVec4 kGREEN(0.0f, 1.0f, 0.0f, 1.0f);
const EVec4 kMAGENTA(1.0f, 0.0f, 1.0f, 1.0f);

// The fixture's camera as the application's camera 0 while a fly camera,
// far behind and looking down -z over the whole scene, is current; debug
// lines go to a manager of the view's own. All is put back at the end.
class FlyView {
public:
  FlyView(GameApp& app, ECamera& game) : m_App(app) {
    m_pSavedLines = gDebugLine;
    gDebugLine = &m_Lines;
    m_pSavedCamera0 = app.m_aCameras[0];
    m_pSavedCurrent = app.m_aCameraChannels[0].m_pCamera;
    m_Fly.Init(kCAMERA_FLY);
    m_Fly.SetPosition(EVec3(0.0f, 500.0f, 9000.0f));
    m_Fly.SetRotation(EVec3(1.0f, 0.0f, 0.0f), EVec3(0.0f, 1.0f, 0.0f), EVec3(0.0f, 0.0f, -1.0f));
    m_Fly.SetViewportFarZ(1.0e6f);
    m_Fly.UpdateMatrices();
    app.m_aCameras[0] = &game;
  }
  ~FlyView() {
    m_App.m_aCameras[0] = m_pSavedCamera0;
    m_App.m_aCameraChannels[0].m_pCamera = m_pSavedCurrent;
    gDebugLine = m_pSavedLines;
  }
  void FlyIsCurrent(bool bOn) { m_App.m_aCameraChannels[0].m_pCamera = bOn ? &m_Fly : m_pSavedCurrent; }
  EDebugLineManager& Lines() { return m_Lines; }
  int Queued() const { return m_Lines.GetLineCount(0) + m_Lines.GetLineCount(1); }

private:
  GameApp& m_App;
  EDebugLineManager m_Lines;
  EDebugLineManager* m_pSavedLines;
  ECamera* m_pSavedCamera0;
  ECamera* m_pSavedCurrent;
  ECamera m_Fly;
};

// Seen from a fly camera, the game camera draws itself, where it wants to
// be, its bounded target and both histories.
TEST_F(ChaseFixture, TheGameCameraDrawsItselfForAFlyCamera) {
  FlyView view(m_Bench.App(), m_Camera);
  m_Camera.MoveToIdeal();
  Input in;
  for (int i = 0; i < 40; ++i) {
    Player()->SetPosition(EVec3(12.0f * (float)i, 0.0f, 0.0f));
    m_Camera.Update(&in, 18.0f);
  }
  EXPECT_EQ(0, view.Queued()) << "nothing while the game camera is current";

  view.FlyIsCurrent(true);
  m_Camera.Update(&in, 18.0f);
  const DrawnLines d(view.Lines());
  const EVec3 pos = m_Camera.GetPosition();
  EXPECT_GE(d.OnSphere(pos, 24.0f, kRED), 24);
  EXPECT_EQ(1, d.From(pos, pos + m_Camera.GetViewVector() * 50.0f)) << "the arrow of its view";
  EXPECT_GE(d.OnSphere(m_Camera.GetDesiredPosition(), 25.0f, kWHITE), 24);
  EXPECT_GE(d.OnSphere(m_Camera.GetLastBoundedTargetPosition(), 45.0f, kGREEN), 24);
  int positions = 0, targets = 0;
  for (int i = 0; i < ECamera::kCHASE_HISTORY; ++i) {
    const EVec3& p = m_Camera.GetPositionHistory(i);
    if (p.x != kUNSET) {
      ++positions;
      EXPECT_GE(d.OnSphere(p, 10.0f, kRED), 24) << "position history " << i;
    }
    const EVec3& t = m_Camera.GetTargetHistory(i);
    if (t.x != kUNSET) {
      ++targets;
      EXPECT_GE(d.OnSphere(t, 10.0f, kGREEN), 24) << "target history " << i;
    }
  }
  EXPECT_GT(positions, 1);
  EXPECT_GT(targets, 1);
  const uint32_t magenta = ColorVectorToRGBA(kMAGENTA);
  for (const EDebugLine& l : d.lines) EXPECT_NE(magenta, l.m_aVerts[0].m_dwColor) << "no route goal in sight";

  // Another camera than camera 0 draws nothing of itself.
  view.Lines().ResetFrame();
  ECamera other;
  other.Init(kCAMERA_CHASE);
  other.MoveToIdeal();
  other.Update(&in, 18.0f);
  EXPECT_EQ(0, view.Queued());
}

// While it looks for a way back to sight, the goal of its route is drawn as
// a magenta sphere of radius 43.
TEST_F(ChaseFixture, TheRouteGoalIsDrawnForAFlyCamera) {
  m_Camera.MoveToIdeal();
  Input in;
  AddBox(EVec3(-2000.0f, -100.0f, -201.0f), EVec3(200.0f, 5000.0f, -199.0f));
  FlyView view(m_Bench.App(), m_Camera);
  view.FlyIsCurrent(true);
  m_Camera.Update(&in, 18.0f);
  ASSERT_TRUE(m_Camera.TestSightLost());
  ASSERT_TRUE(m_Camera.TestRouteActive());
  const DrawnLines d(view.Lines());
  const uint32_t packed = ColorVectorToRGBA(kMAGENTA);
  std::vector<EVec3> ends;
  for (const EDebugLine& l : d.lines)
    if (l.m_aVerts[0].m_dwColor == packed) ends.push_back(l.m_aVerts[0].m_vPosition);
  ASSERT_GE(ends.size(), 24u);
  // Three circles about one centre: opposite points of a circle are 86 apart.
  float widest = 0.0f;
  for (const EVec3& a : ends)
    for (const EVec3& b : ends) widest = std::max(widest, (a - b).Length());
  EXPECT_NEAR(86.0f, widest, 0.5f);
}

TEST_F(ChaseFixture, TargetSpheresMarkTheBoundedTargetAndTheTargets) {
  EDebugLineManager lines;
  EDebugLineManager* pSavedLines = gDebugLine;
  gDebugLine = &lines;
  ECamera* pSavedCurrent = m_Bench.App().m_aCameraChannels[0].m_pCamera;
  m_Bench.App().m_aCameraChannels[0].m_pCamera = nullptr;  // nothing culled
  EMeshEntity* pOther = EMeshEntity::Create(m_Bench.App().m_pMainDomain, "Other");
  pOther->SetPosition(EVec3(500.0f, 0.0f, 0.0f));

  struct Case {
    const char* name;
    EVec3 bounded;
    EEntity* secondary;
    int redSpheres;  // at the primary target
  };
  const EVec3 atPlayer = Player()->GetPosition();
  const Case cases[] = {
      {"bounded apart", EVec3(0.0f, 0.0f, 300.0f), nullptr, 1},
      {"bounded on the target", atPlayer + EVec3(0.2f, 0.0f, 0.0f), nullptr, 0},
      {"with a secondary target", atPlayer, pOther, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.ResetFrame();
    m_Camera.SetSecondaryTarget(static_cast<EMeshEntity*>(c.secondary), 1, true);
    m_Camera.SetLastBoundedTargetPosition(c.bounded);
    m_Camera.RequestRenderTargetSpheres();
    const DrawnLines d(lines);
    EXPECT_GE(d.OnSphere(c.bounded, 45.0f, kWHITE), 24);
    EXPECT_EQ(c.redSpheres != 0, d.OnSphere(atPlayer, 45.0f, kRED) > 0);
    EXPECT_EQ(c.secondary != nullptr, d.OnSphere(pOther->GetPosition(), 45.0f, kRED) > 0);
  }
  m_Camera.SetSecondaryTarget(nullptr, 1, true);
  pOther->InternalDelayedDelete();
  delete pOther;
  m_Bench.App().m_aCameraChannels[0].m_pCamera = pSavedCurrent;
  gDebugLine = pSavedLines;
}

// ---- Rail steering ----

// The azimuth velocity of a camera following the player as it walks 200
// units a second along a straight rail 300 to its side, with the rail's
// points timed by index or by length (or no rail at all).
float RailSteeredAzimuthVelocity(ChaseFixture& f, ControlHarness& bench, int iTimeStyle) {
  EMeshEntity* pRail = EMeshEntity::Create(bench.App().m_pMainDomain, "Rail");
  ELineCollision* pLines = new ELineCollision(pRail);
  std::vector<EVec3> points = {EVec3(-1000.0f, 0.0f, -300.0f), EVec3(0.0f, 0.0f, -300.0f),
                               EVec3(1000.0f, 0.0f, -300.0f), EVec3(2000.0f, 0.0f, -300.0f)};
  std::vector<EVec3> normals;
  pLines->Init(points, normals, iTimeStyle, nullptr, false);
  pRail->SetLineCollision(pLines);
  RailControlHandler handler(&bench.App());
  handler.m_pRail = iTimeStyle ? pRail : nullptr;
  handler.m_vRailTangent = EVec3(1.0f, 0.0f, 0.0f);
  bench.App().m_pControlHandler = &handler;

  ECamera camera;
  camera.Init(kCAMERA_CHASE);
  camera.MoveToIdeal();
  Input in;
  for (int i = 0; i < 10; ++i) {
    const float x = 3.6f * (float)i;
    f.Player()->SetPosition(EVec3(x, 0.0f, 0.0f));
    handler.m_fT = pLines->DistanceToParametric(1000.0f + x);
    camera.Update(&in, 18.0f);
  }
  bench.App().m_pControlHandler = nullptr;
  pRail->SetLineCollision(nullptr);
  return camera.GetSphericalVelocity().y;
}

TEST_F(ChaseFixture, RailSteeringLooksAheadByDistanceWhateverTheRailsTiming) {
  const float byLength = RailSteeredAzimuthVelocity(*this, m_Bench, ELineCollision::kTIME_ArcLength);
  const float byIndex = RailSteeredAzimuthVelocity(*this, m_Bench, ELineCollision::kTIME_PointIndex);
  const float none = RailSteeredAzimuthVelocity(*this, m_Bench, 0);
  EXPECT_EQ(0.0f, none);
  // The look-ahead point 100 units ahead on the rail pulls the camera round.
  EXPECT_GT(fabsf(byLength), 0.01f);
  EXPECT_NEAR(byLength, byIndex, 0.1f * fabsf(byLength));
}

}  // namespace

namespace {

// ---- The map camera ----

class MapFixture : public ::testing::Test {
protected:
  void SetUp() override {
    m_Bench.App().m_fRealDeltaTime = 0.016f;
    m_uCue = m_Bench.Sound().GetSoundCue("JournalMapScroll");
    m_Bench.App().m_auStartupSoundCues[38] = m_uCue;
    m_Camera.Init(kCAMERA_MAP);
  }
  bool Called(const std::string& line) {
    for (const std::string& s : m_Bench.Sound().m_Calls)
      if (s == line) return true;
    return false;
  }

  ControlHarness m_Bench;
  ECamera m_Camera;
  uint32_t m_uCue = 0;
};

TEST_F(MapFixture, ResetCentresOnTheLevelOrThePlayer) {
  struct Case {
    const char* level;
    EVec3 expected;
  };
  m_Bench.Player()->SetPosition(EVec3(123.0f, 456.0f, -789.0f));
  const Case cases[] = {
      {"casa", EVec3(6482.6f, 20000.0f, -6900.4f)},
      {"CAJA", EVec3(-21564.7f, 20000.0f, -240.7f)},
      {"CALI", EVec3(-3800.1f, 20000.0f, 6074.3f)},
      {"CAKC", EVec3(123.0f, 20000.0f, -789.0f)},
  };
  for (const Case& c : cases) {
    snprintf(m_Bench.App().m_szCurrentLevelName, sizeof(m_Bench.App().m_szCurrentLevelName), "%s", c.level);
    m_Camera.ResetMapCamera();
    EXPECT_EQ(c.expected, m_Camera.GetPosition()) << c.level;
  }
  m_Bench.App().m_szCurrentLevelName[0] = '\0';
}

TEST_F(MapFixture, JournalMapPansWithTheStickWithinItsBounds) {
  EXPECT_EQ(2, m_Camera.GetMapCameraType());
  EXPECT_EQ(0.0f, m_Camera.GetFieldOfView());
  m_Camera.SetMapCameraBounds(EVec2(-1000.0f, -1000.0f), EVec2(1000.0f, 500.0f), EVec2(-10.0f, -10.0f),
                              EVec2(10.0f, 10.0f));
  m_Camera.SetPosition(EVec3(0.0f, 20000.0f, 0.0f));
  Input in;
  in.m_nLookX = 100;
  m_Camera.Update(&in, 16.0f);
  EXPECT_EQ(1.0f, m_Camera.GetMapZoom());
  EXPECT_NEAR(240.0f, m_Camera.GetPosition().x, 1e-3f);
  EXPECT_EQ(31510u, m_Camera.GetViewportWidth());
  EXPECT_EQ(31350u, m_Camera.GetViewportHeight());
  // Seen from straight above.
  EXPECT_NEAR(-1.0f, m_Camera.GetViewVector().y, 1e-5f);

  for (int i = 0; i < 10; ++i) m_Camera.Update(&in, 16.0f);
  EXPECT_EQ(1000.0f, m_Camera.GetPosition().x);  // the widest window's edge
  in.m_nLookX = 0;
  in.m_nLookY = 100;
  for (int i = 0; i < 10; ++i) m_Camera.Update(&in, 16.0f);
  EXPECT_EQ(500.0f, m_Camera.GetPosition().z);
}

// The map pans by the frame's real time, whatever the camera's steps: a
// frame longer than one camera step moves it once, as far as a frame of
// that length asks, not once per step. The menu's map turns, tilts and
// draws back by its sticks' steps once per slice of the time the update is
// given (18 ms, or 1 ms under the fine camera steps), as fast at 10 frames
// a second as at 60, and whatever the application's clock says.
TEST_F(MapFixture, ALongFramePansTheMapOnce) {
  m_Camera.SetMapCameraBounds(EVec2(-100000.0f, -100000.0f), EVec2(100000.0f, 100000.0f),
                              EVec2(-100000.0f, -100000.0f), EVec2(100000.0f, 100000.0f));
  struct Case {
    float clockMs;   // the application's real frame time
    float updateMs;  // the time the camera's update is given
    bool fine;       // the debug screen's fine camera steps
    int slices;      // the update's slices
  };
  const Case cases[] = {{16.0f, 16.0f, false, 1},  {18.0f, 18.0f, false, 1}, {54.0f, 54.0f, false, 3},
                        {100.0f, 100.0f, false, 6}, {16.0f, 100.0f, false, 6}, {100.0f, 16.0f, false, 1},
                        {16.0f, 5.0f, true, 5},     {16.0f, 0.0f, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clockMs << " ms by the clock, " << c.updateMs << " ms given"
                                    << (c.fine ? ", fine steps" : ""));
    m_Bench.App().m_fRealDeltaTime = c.clockMs / 1000.0f;
    m_Bench.App().m_DebugHooks.CameraHighResSim = c.fine;
    m_Camera.SetMapCameraType(2);
    m_Camera.SetPosition(EVec3(0.0f, 20000.0f, 0.0f));
    Input in;
    in.m_nLookX = 100;
    m_Camera.Update(&in, c.updateMs);
    // At the widest extent: 15 units a millisecond of the clock's, once;
    // an update given no time moves nothing.
    EXPECT_NEAR(c.slices ? 15.0f * c.clockMs : 0.0f, m_Camera.GetPosition().x, 1e-2f);
    m_Camera.SetMapCameraType(1);
    const float fYaw = m_Camera.GetMenuMapYaw(), fPitch = m_Camera.GetMenuMapPitch();
    const float fDistance = m_Camera.GetMenuMapDistance();
    Input turn;
    turn.m_nMoveX = 60;
    turn.m_nMoveY = -30;
    turn.m_nLookY = 50;
    m_Camera.Update(&turn, c.updateMs);
    EXPECT_NEAR(0.01f * (float)c.slices, m_Camera.GetMenuMapYaw() - fYaw, 1e-5f);
    EXPECT_NEAR(-0.005f * (float)c.slices, m_Camera.GetMenuMapPitch() - fPitch, 1e-5f);
    EXPECT_NEAR(100.0f * (float)c.slices, m_Camera.GetMenuMapDistance() - fDistance, 1e-2f);
  }
  m_Bench.App().m_DebugHooks.CameraHighResSim = false;
  m_Bench.App().m_fRealDeltaTime = 0.016f;
}

TEST_F(MapFixture, ScrollSoundPlaysWhileTheMapMoves) {
  m_Camera.SetMapCameraBounds(EVec2(-1000.0f, -1000.0f), EVec2(1000.0f, 1000.0f), EVec2(-10.0f, -10.0f),
                              EVec2(10.0f, 10.0f));
  m_Camera.SetPosition(EVec3(0.0f, 20000.0f, 0.0f));
  const std::string play = "play " + std::to_string(m_uCue) + " 0 0";
  const std::string stop = "stop " + std::to_string(m_uCue) + " 0 0";
  struct Step {
    int x, y;
  };
  // Free, then along the right edge (one axis held), into the corner (both
  // held), and still.
  const Step steps[] = {{100, 0}, {100, 0}, {100, 0}, {100, 0},   {100, 0},   {100, 50},  {100, 100},
                        {100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}, {0, 0}};
  int corners = 0;
  int i = 0;
  for (const Step& s : steps) {
    Input in;
    in.m_nLookX = s.x;
    in.m_nLookY = s.y;
    m_Bench.Sound().m_Calls.clear();
    m_Camera.Update(&in, 16.0f);
    const EVec3 p = m_Camera.GetPosition();
    const bool corner = p.x == 1000.0f && p.z == 1000.0f;
    SCOPED_TRACE(i++);
    if (s.x == 0 && s.y == 0) {
      EXPECT_TRUE(Called(stop));
    } else if (corner) {
      ++corners;
      EXPECT_TRUE(Called(stop));
      EXPECT_FALSE(m_Bench.Sound().SoundCueIsPlaying(m_uCue));
    } else {
      EXPECT_FALSE(Called(stop));
      EXPECT_TRUE(m_Bench.Sound().SoundCueIsPlaying(m_uCue));
    }
  }
  EXPECT_GE(corners, 2);
  // It starts once, not every frame.
  m_Bench.Sound().m_Calls.clear();
  m_Camera.SetPosition(EVec3(0.0f, 20000.0f, 0.0f));
  Input in;
  in.m_nLookX = 10;
  m_Camera.Update(&in, 16.0f);
  m_Camera.Update(&in, 16.0f);
  int plays = 0;
  for (const std::string& s : m_Bench.Sound().m_Calls) plays += s == play;
  EXPECT_EQ(1, plays);
}

TEST_F(MapFixture, MenuMapOrbitsTheOriginWithinItsLimits) {
  m_Camera.SetMapCameraType(1);
  EXPECT_EQ(90.0f, m_Camera.GetFieldOfView());
  EXPECT_EQ(70000.0f, m_Camera.GetViewportFarZ());
  Input in;
  in.m_nMoveX = 60;
  m_Camera.Update(&in, 16.0f);
  EXPECT_NEAR(0.01f, m_Camera.GetMenuMapYaw(), 1e-6f);
  EXPECT_NEAR(30000.0f, m_Camera.GetPosition().Length(), 0.5f);
  // The camera looks at the origin.
  EXPECT_NEAR(-1.0f, m_Camera.GetViewVector().Dot(m_Camera.GetPosition().SafeGetNormal()), 1e-4f);

  struct Case {
    int lookY, moveY;
    float distance, pitch;
  };
  const Case cases[] = {{100, 100, 49794.0f, 1.5707963f}, {-100, -100, 19128.0f, -1.5707963f}};
  for (const Case& c : cases) {
    in.m_nLookY = c.lookY;
    in.m_nMoveY = c.moveY;
    for (int i = 0; i < 400; ++i) m_Camera.Update(&in, 16.0f);
    EXPECT_EQ(c.distance, m_Camera.GetMenuMapDistance());
    EXPECT_FLOAT_EQ(c.pitch, m_Camera.GetMenuMapPitch());
  }
}

// The heading of the camera's view round the vertical, in degrees.
float ViewHeading(const ECamera& c) { return atan2f(c.GetViewVector().x, c.GetViewVector().z) * 57.29578f; }

// How steeply the camera's view looks down, in degrees (negative: up).
float ChaseViewFall(const ECamera& c) {
  const EVec3 v = c.GetViewVector();
  return atan2f(-v.y, std::hypot(v.x, v.z)) * 57.29578f;
}

// Whether the camera's eye lies within the near plane (10) of one of the
// boxes other than the floor, or under the floor.
bool ChaseEyeInABox(const std::vector<OccluderBox>& boxes, const EVec3& p) {
  if (p.y < 0.0f) return true;
  for (size_t i = 1; i < boxes.size(); ++i) {
    const OccluderBox& b = boxes[i];
    const float dx = std::max({b.lo.x - p.x, 0.0f, p.x - b.hi.x});
    const float dy = std::max({b.lo.y - p.y, 0.0f, p.y - b.hi.y});
    const float dz = std::max({b.lo.z - p.z, 0.0f, p.z - b.hi.z});
    if (dx * dx + dy * dy + dz * dz < 100.0f) return true;
  }
  return false;
}

// The look keys swing the camera round the player standing at the origin,
// and are let go: the view stays on the heading they left it on. Where the
// swing runs it into a wall it slides along the wall, never into it, and
// out of a corner it started in; it looks down no steeper than 60 degrees.
TEST_F(ChaseFixture, ASwungViewStaysWhereTheLookKeysLeftIt) {
  struct Case {
    const char* szWhere;
    std::vector<OccluderBox> walls;
    float azimuth;  // where it stands round him as the keys take it
  };
  const OccluderBox south = {EVec3(-2000.0f, -100.0f, -101.0f), EVec3(2000.0f, 5000.0f, -99.0f)};
  const OccluderBox west = {EVec3(-101.0f, -100.0f, -2000.0f), EVec3(-99.0f, 5000.0f, 2000.0f)};
  const OccluderBox block = {EVec3(-1200.0f, 0.0f, -300.0f), EVec3(-700.0f, 400.0f, 300.0f)};
  const Case cases[] = {
      {"in the open", {}, 0.0f},
      {"against a wall", {south}, 0.0f},
      {"turned into a block", {block}, 0.0f},
      {"in a corner", {south, west}, 45.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhere);
    Among(c.walls);
    ECamera camera;
    camera.Init(kCAMERA_CHASE);
    camera.MoveToIdeal();
    Input in;
    for (int i = 0; i < 30; ++i) camera.Update(&in, 18.0f);
    camera.SetIdealAzimuth(c.azimuth);
    for (int i = 0; i < 30; ++i) camera.Update(&in, 18.0f);
    in.m_nLookX = 100;
    for (int i = 0; i < 40; ++i) {
      camera.Update(&in, 18.0f);
      EXPECT_FALSE(ChaseEyeInABox(m_World.boxes, camera.GetPosition())) << "turning, frame " << i;
    }
    in.m_nLookX = 0;
    const float swung = ViewHeading(camera);
    float most = 0.0f;
    for (int i = 0; i < 200; ++i) {
      camera.Update(&in, 18.0f);
      EXPECT_FALSE(camera.GetLastUpdateDiscontinuous()) << "frame " << i;
      EXPECT_FALSE(ChaseEyeInABox(m_World.boxes, camera.GetPosition())) << "let go, frame " << i;
      most = std::max(most, fabsf(NormalizeAngle(ViewHeading(camera) - swung)));
    }
    // (the swing's own speed carries it on a few degrees once let go)
    EXPECT_LT(most, 6.0f) << "the view turned from the heading it was swung to, by " << most;
    const EVec3 S = camera.GetSphericalPosition();
    EXPECT_GT(S.x, 110.0f) << "near enough to hide him";
    EXPECT_LE(ChaseViewFall(camera), 60.5f);
    // (the line, not a sphere: risen by a wall it stands nearer it)
    EXPECT_TRUE(camera.testLineOfSight(S, 0.0f));
  }
}

// He walks backwards at the camera into a wall behind it, stands two
// seconds, walks away and stands again, at 18, 33 and 56 ms frames. The
// camera never turns its heading on its own (the keys follow it); pressed
// up to him it climbs over him rather than come near enough to hide him,
// never stands inside a wall or him, and comes down again once he has
// walked off. A wall beside his way does not press it. A movement key held
// or not changes none of it.
// Risen over him, the camera shows the floor ahead of him along its
// heading, and him: the view's line meets the height of the point it
// follows on him ahead of that point (a risen camera looking straight down
// at him showed his hat and the floor round his feet, and not the way the
// keys walk him), looking down no steeper than 60 degrees, and his middle
// and head project into an 800 by 600 picture (him from the waist up), his
// middle into its lower half.
void ExpectRisenViewShowsTheWayAhead(ECamera& camera, const EVec3& feet) {
  const EVec3 eye = camera.GetPosition(), view = camera.GetViewVector(), T = camera.GetTargetPosition(true);
  const float l = std::hypot(view.x, view.z);
  ASSERT_GT(l, 0.01f) << "looking straight down: no heading";
  ASSERT_LT(view.y, -0.05f) << "risen, yet not looking down";
  EXPECT_LE(ChaseViewFall(camera), 60.5f);
  // Where the view's line comes down to the followed point's height,
  // measured along the heading from that point.
  const float s = (T.y - eye.y) / view.y;
  const EVec3 hit = eye + view * s;
  const float ahead = ((hit.x - T.x) * view.x + (hit.z - T.z) * view.z) / l;
  EXPECT_GT(ahead, 30.0f) << "the view aims " << ahead << " along its heading from him";
  camera.SetViewportWidth(800);
  camera.SetViewportHeight(600);
  camera.UpdateMatrices();
  struct Part {
    const char* szName;
    float height;
  };
  for (const Part& part : {Part{"middle", 90.0f}, Part{"head", 170.0f}}) {
    SCOPED_TRACE(part.szName);
    const EVec3 p = feet + EVec3(0.0f, part.height, 0.0f);
    ASSERT_GT((p - eye).Dot(view), 0.0f) << "behind the eye";
    const EVec3 on = camera.WorldCoordsToScreen(p, false);
    EXPECT_TRUE(on.x >= 0.0f && on.x <= 800.0f && on.y >= 0.0f && on.y <= 600.0f)
        << "out of the picture at " << on.x << " " << on.y;
    if (part.height == 90.0f) EXPECT_GT(on.y, 300.0f) << "his middle above the picture's middle";
  }
}

TEST_F(ChaseFixture, APressedCameraClimbsOverHimOnItsOwnHeading) {
  const OccluderBox& south = kWALL_BEHIND;
  const OccluderBox west = {EVec3(-101.0f, -100.0f, -2000.0f), EVec3(-99.0f, 5000.0f, 2000.0f)};
  const OccluderBox& overhang = kLOW_CEILING;
  struct Wall {
    const char* szWhere;
    std::vector<OccluderBox> walls;
    bool pressed;
  };
  const Wall walls[] = {
      {"a wall behind", {south}, true},
      {"a wall beside his way", {west}, false},
      {"in a corner", {south, west}, true},
      {"a wall behind under a low ceiling", {south, overhang}, true},
  };
  const float kSPEED = 300.0f, kBACKED = -570.0f;  // units a second; where he stands against the wall
  for (const Wall& w : walls)
    for (float ms : {18.0f, 33.0f, 56.0f}) {
      SCOPED_TRACE(std::string(w.szWhere) + ", frames of " + std::to_string((int)ms) + " ms");
      Among(w.walls);
      EVec3 at(0.0f, 0.0f, 0.0f);
      ECamera camera;
      StartChase(camera);
      Input in;
      for (int i = 0; i < 20; ++i) camera.Update(&in, ms);
      const float heading = ViewHeading(camera);
      float turned = 0.0f, nearest = 1e9f, highest = -90.0f;
      int inside = 0, inHim = 0;
      const auto run = [&](float seconds, float dz) {
        in.m_nMoveY = dz < 0.0f ? -100 : dz > 0.0f ? 100 : 0;
        for (float t = 0.0f; t < seconds; t += ms / 1000.0f) {
          at.z = PIN(at.z + dz * ms / 1000.0f, kBACKED, 0.0f);
          Player()->SetPosition(at);
          camera.Update(&in, ms);
          const EVec3 eye = camera.GetPosition(), S = camera.GetSphericalPosition();
          turned = std::max(turned, fabsf(NormalizeAngle(ViewHeading(camera) - heading)));
          nearest = std::min(nearest, S.x);
          highest = std::max(highest, S.z);
          if (ChaseEyeInABox(m_World.boxes, eye)) ++inside;
          const EVec3 o = eye - at;
          if (std::hypot(o.x, o.z) < 40.0f && o.y > -10.0f && o.y < 190.0f) ++inHim;
        }
      };
      run(2.2f, -kSPEED);  // backwards at the camera, into the wall
      run(2.0f, 0.0f);     // standing against it
      const EVec3 pressed = camera.GetSphericalPosition();
      EXPECT_LT(turned, 10.0f) << "the view's heading turned on its own";
      EXPECT_GT(nearest, 70.0f) << "near enough to hide him";
      EXPECT_EQ(0, inside) << "frames with the eye in a wall";
      EXPECT_EQ(0, inHim) << "frames with the eye in him";
      if (w.pressed) {
        EXPECT_GT(pressed.z, 40.0f) << "pressed, it did not rise over him";
        ExpectRisenViewShowsTheWayAhead(camera, at);
      } else {
        EXPECT_LT(highest, 30.0f) << "climbed with nothing pressing it";
      }
      run(2.5f, kSPEED);  // away from the wall
      run(3.0f, 0.0f);
      const EVec3 S = camera.GetSphericalPosition();
      EXPECT_LT(turned, 10.0f) << "the view's heading turned on its own";
      EXPECT_EQ(0, inside) << "frames with the eye in a wall";
      EXPECT_LT(S.z, 25.0f) << "still up over him once he walked off";
      EXPECT_GT(S.x, 500.0f) << "still drawn in once he walked off";
    }

  // In the open, a short ideal radius keeps the camera near him with
  // nothing pressing it: it neither circles nor climbs.
  Among();
  Player()->SetPosition(EVec3(0.0f, 0.0f, 0.0f));
  ECamera camera;
  camera.Init(kCAMERA_CHASE);
  camera.SetIdealRadius(200.0f);
  camera.MoveToIdeal();
  Input in;
  for (int i = 0; i < 600; ++i) camera.Update(&in, 18.0f);
  const EVec3 standing = camera.GetSphericalPosition();
  for (int i = 0; i < 200; ++i) camera.Update(&in, 18.0f);
  EXPECT_LT(AbsDiffAngle(camera.GetSphericalPosition().y, standing.y), 2.0f) << "circled him in the open";
  EXPECT_LT(camera.GetSphericalPosition().z, 20.0f) << "climbed in the open";
}

// The way a movement key takes him, read relative to the camera as the
// game reads it: ahead is the view's heading laid flat on the floor, back
// the other way (however steeply the view looks down).
EVec3 KeyWay(const ECamera& c, float fAhead) {
  const EVec3 v = c.GetViewVector();
  const float l = std::hypot(v.x, v.z);
  return EVec3(v.x / l * fAhead, 0.0f, v.z / l * fAhead);
}

// He walks back at the camera (the key read relative to the camera every
// frame, as the game reads it), under it until the wall behind it stops
// him, stands two seconds and walks away again, at 18, 33 and 56 ms
// frames; the camera straight behind him or aside, into a corner, under a
// low ceiling. However near the wall stops him, short of the camera's own
// place out from the wall or nearer the wall than it, the heading of the
// view stays where it was (the keys follow it: a turn of it turns the world
// under his feet, and the key that walked him at the wall walks him off
// it), and he stays in view: the line from him to the eye is clear, he is
// within the view, the eye in neither a wall nor him. (Stopped nearer the
// wall than the camera's radius, the camera went through the wall, lost
// him and cut to a place behind his back: the view turned round.)
TEST_F(ChaseFixture, WalkingUnderAPressedCameraLeavesItsHeadingAlone) {
  const OccluderBox& south = kWALL_BEHIND;
  const OccluderBox cornerSouth = {EVec3(-2000.0f, -100.0f, -301.0f), EVec3(2000.0f, 5000.0f, -299.0f)};
  const OccluderBox cornerWest = {EVec3(-301.0f, -100.0f, -2000.0f), EVec3(-299.0f, 5000.0f, 2000.0f)};
  const OccluderBox& overhang = kLOW_CEILING;
  struct Wall {
    const char* szWhere;
    std::vector<OccluderBox> walls;
    float azimuth;  // where the camera stands round him at the start
    bool corner;
  };
  const Wall walls[] = {
      {"a wall behind", {south}, 0.0f, false},
      {"a wall behind, the camera aside of his back", {south}, 30.0f, false},
      {"into a corner, the camera in it", {cornerSouth, cornerWest}, 45.0f, true},
      {"a wall behind under a low ceiling", {south, overhang}, 0.0f, false},
      {"a wall behind under a low ceiling, the camera aside", {south, overhang}, -30.0f, false},
  };
  // How near his centre comes to a wall: short of the camera's place (it
  // keeps 25 clear of walls), at it, and nearer than that.
  const float stops[] = {45.0f, 25.0f, 15.0f};
  const float kSPEED = 300.0f;  // units a second
  for (const Wall& w : walls)
    for (float stop : stops)
      for (float ms : {18.0f, 33.0f, 56.0f}) {
        SCOPED_TRACE(std::string(w.szWhere) + ", he stops " + std::to_string((int)stop) + " from the wall, frames of " +
                     std::to_string((int)ms) + " ms");
        Among(w.walls);
        EVec3 at(0.0f, 0.0f, 0.0f);
        ECamera camera;
        StartChase(camera);
        camera.SetIdealAzimuth(w.azimuth);
        Input in;
        for (int i = 0; i < 30; ++i) camera.Update(&in, ms);
        if (camera.GetPosition().z > -200.0f || (w.corner && camera.GetPosition().x > -200.0f)) {
          ADD_FAILURE() << "the camera does not stand toward the walls";
          continue;
        }
        const float heading = ViewHeading(camera);
        float turned = 0.0f, turnedWhen = 0.0f, clock = 0.0f;
        int inside = 0, inHim = 0, hidden = 0, outOfView = 0;
        // The walls stop his centre this far from them.
        const auto stopped = [&](EVec3 p) {
          for (size_t i = 1; i < m_World.boxes.size(); ++i) {
            const OccluderBox& b = m_World.boxes[i];
            if (b.lo.y > 200.0f) continue;  // overhead
            if (b.hi.x - b.lo.x < 10.0f) p.x = std::max(p.x, b.hi.x + stop);
            if (b.hi.z - b.lo.z < 10.0f) p.z = std::max(p.z, b.hi.z + stop);
          }
          return p;
        };
        const auto run = [&](float seconds, float ahead) {
          in.m_nMoveY = ahead > 0.0f ? -100 : ahead < 0.0f ? 100 : 0;
          for (float t = 0.0f; t < seconds; t += ms / 1000.0f) {
            at = stopped(at + KeyWay(camera, ahead) * (kSPEED * ms / 1000.0f));
            Player()->SetPosition(at);
            camera.Update(&in, ms);
            clock += ms / 1000.0f;
            const float d = fabsf(NormalizeAngle(ViewHeading(camera) - heading));
            if (d > turned) {
              turned = d;
              turnedWhen = clock;
            }
            const EVec3 eye = camera.GetPosition(), S = camera.GetSphericalPosition();
            if (ChaseEyeInABox(m_World.boxes, eye)) ++inside;
            const EVec3 o = eye - at;
            if (std::hypot(o.x, o.z) < 40.0f && o.y > -10.0f && o.y < 190.0f) ++inHim;
            if (!camera.testLineOfSight(S, 0.0f)) ++hidden;
            // His middle within the view's cone (the view shows some 50
            // degrees either way of its middle).
            const EVec3 toHim = (at + EVec3(0.0f, 90.0f, 0.0f) - eye).SafeGetNormal();
            if (toHim.Dot(camera.GetViewVector()) < cosf(40.0f / 57.29578f)) ++outOfView;
          }
        };
        run(3.0f, -1.0f);  // back at the camera until the wall stops him
        run(2.0f, 0.0f);   // standing against it
        const EVec3 pressed = camera.GetSphericalPosition(), atWall = at;
        run(2.5f, 1.0f);  // ahead, away from the wall
        run(2.0f, 0.0f);
        EXPECT_LT(turned, 10.0f) << "the view's heading turned on its own, at " << turnedWhen << " s";
        EXPECT_GT(pressed.z, 40.0f) << "pressed, it did not rise over him";
        EXPECT_EQ(0, inside) << "frames with the eye in a wall";
        EXPECT_EQ(0, inHim) << "frames with the eye in him";
        EXPECT_EQ(0, hidden) << "frames with him hidden from the eye";
        // (Stopped nearer the wall than the camera can stand behind him, he
        // walked on under it: it looks down the way ahead no steeper than
        // 60 degrees, and he is under the picture.)
        if (stop >= 25.0f) EXPECT_EQ(0, outOfView) << "frames with him out of the view";
        EXPECT_GT((at - atWall).Length(), 600.0f) << "he did not walk off the wall";
      }
}

// He stands with his back to a wall, looks about in first person, turned
// round, and leaves it: within half a second the chase camera stands clear
// behind him over him, on the heading he last looked along, and never in
// the wall on its way there.
TEST_F(ChaseFixture, LeavingFirstPersonWithAWallBehindHimPutsTheCameraClearOverHim) {
  AddBox(EVec3(-2000.0f, -100.0f, -601.0f), EVec3(2000.0f, 5000.0f, -599.0f));
  Player()->SetPosition(EVec3(0.0f, 0.0f, -570.0f));
  m_Camera.MoveToIdeal();
  Input none, press;
  press.m_aButtonPressed[9] = 1;
  Run(none, 60);
  m_Camera.Update(&press, 18.0f);
  ASSERT_TRUE(m_Camera.TestFreeLookMode());
  Input look;
  look.m_nLookX = 100;
  Run(look, 20);
  Run(none, 5);
  m_Camera.Update(&press, 18.0f);
  ASSERT_FALSE(m_Camera.TestFreeLookMode());
  const float heading = ViewHeading(m_Camera);
  for (int i = 0; i < 28; ++i) {
    m_Camera.Update(&none, 18.0f);
    EXPECT_FALSE(ChaseEyeInABox(m_World.boxes, m_Camera.GetPosition())) << "frame " << i;
  }
  const EVec3 S = m_Camera.GetSphericalPosition();
  EXPECT_GT(S.x, 110.0f) << "near enough to hide him, half a second on";
  EXPECT_TRUE(m_Camera.testLineOfSight(S, 0.0f));
  EXPECT_LT(fabsf(NormalizeAngle(ViewHeading(m_Camera) - heading)), 10.0f);
}

// Shut in a pocket where no place round him is clear, the camera's scene
// queries stay within the few a slice of the bounding, the rise and the
// sight test (about 7 to 8): nothing searches round him again every slice
// (a search round him for a clear side took some 40).
TEST_F(ChaseFixture, InAPocketWithNoClearPlaceTheCameraAsksLittleOfTheScene) {
  for (const OccluderBox& b :
       {OccluderBox{EVec3(-2000.0f, -100.0f, -81.0f), EVec3(2000.0f, 5000.0f, -79.0f)},
        OccluderBox{EVec3(-2000.0f, -100.0f, 79.0f), EVec3(2000.0f, 5000.0f, 81.0f)},
        OccluderBox{EVec3(-81.0f, -100.0f, -2000.0f), EVec3(-79.0f, 5000.0f, 2000.0f)},
        OccluderBox{EVec3(79.0f, -100.0f, -2000.0f), EVec3(81.0f, 5000.0f, 2000.0f)},
        OccluderBox{EVec3(-2000.0f, 260.0f, -2000.0f), EVec3(2000.0f, 270.0f, 2000.0f)}})
    AddBox(b.lo, b.hi);
  m_Camera.MoveToIdeal();
  Input in;
  Run(in, 60);
  for (float ms : {18.0f, 33.0f, 56.0f}) {
    SCOPED_TRACE(std::to_string((int)ms) + " ms frames");
    m_World.queries = 0;
    const int frames = 100;
    for (int i = 0; i < frames; ++i) m_Camera.Update(&in, ms);
    const float slices = (float)frames * std::ceil(ms / 18.0f);
    EXPECT_LT((float)m_World.queries / slices, 12.0f) << m_World.queries << " queries in " << slices << " slices";
  }
}

// Whether the eye stands in his figure (a column 40 round his feet, from
// under them to over his hat).
bool ChaseEyeInHim(const EVec3& eye, const EVec3& feet) {
  const EVec3 o = eye - feet;
  return std::hypot(o.x, o.z) < 40.0f && o.y > -10.0f && o.y < 200.0f;
}

// He walks at the camera from standing, straight or 30 degrees aside, at
// 450 units a second for three seconds, at 18, 33 and 56 ms frames, in the
// open or towards a wall some way behind the camera's place, which stops
// him 30 short of it; then stands a second. In the open the camera backs
// off before him at his pace: its distance and its look down on him stay
// within a tenth and 5 degrees of what they were as he stood (it came near
// and rose over him as if a wall stood there). Where the wall stops it, it
// looks down no steeper than 60 degrees, never stands in him or the wall,
// and never comes near enough to hide him.
TEST_F(ChaseFixture, WalkingAtTheCameraBacksItOffUnlessAWallStopsIt) {
  const float kSPEED = 450.0f;
  struct Approach {
    const char* szWhat;
    float aside;    // degrees off the line to the camera
    float behind;   // how far behind the camera's place the wall stands; 0: no wall
  };
  const Approach approaches[] = {
      {"straight, in the open", 0.0f, 0.0f},          {"30 degrees aside, in the open", 30.0f, 0.0f},
      {"straight, a wall 100 behind it", 0.0f, 100.0f}, {"straight, a wall 300 behind it", 0.0f, 300.0f},
      {"straight, a wall 600 behind it", 0.0f, 600.0f}, {"30 degrees aside, a wall 100 behind it", 30.0f, 100.0f},
      {"30 degrees aside, a wall 300 behind it", 30.0f, 300.0f},
      {"30 degrees aside, a wall 600 behind it", 30.0f, 600.0f},
  };
  for (const Approach& a : approaches)
    for (float ms : {18.0f, 33.0f, 56.0f}) {
      SCOPED_TRACE(std::string(a.szWhat) + ", frames of " + std::to_string((int)ms) + " ms");
      Among();
      ECamera camera;
      StartChase(camera);
      Input in;
      for (int i = 0; i < 30; ++i) camera.Update(&in, ms);
      const EVec3 standing = camera.GetSphericalPosition();
      const float standingFall = ChaseViewFall(camera);
      const EVec3 eye0 = camera.GetPosition();
      float wallZ = -1e9f;
      if (a.behind > 0.0f) {
        wallZ = eye0.z - a.behind;
        Among({OccluderBox{EVec3(-5000.0f, -100.0f, wallZ - 2.0f), EVec3(5000.0f, 5000.0f, wallZ)}});
      }
      // towards the camera's place, turned aside
      const EVec3 to = (EVec3(eye0.x, 0.0f, eye0.z)).SafeGetNormal();
      const float c = cosf(a.aside / 57.29578f), s = sinf(a.aside / 57.29578f);
      const EVec3 way(to.x * c - to.z * s, 0.0f, to.x * s + to.z * c);
      EVec3 at(0.0f, 0.0f, 0.0f);
      float worstRadius = 0.0f, worstAltitude = 0.0f, worstFall = 0.0f, steepest = -90.0f, nearest = 1e9f;
      int inWall = 0, inHim = 0;
      in.m_nMoveY = 100;
      for (float t = 0.0f; t < 4.0f; t += ms / 1000.0f) {
        if (t >= 3.0f) in.m_nMoveY = 0;
        if (t < 3.0f) {
          at = at + way * (kSPEED * ms / 1000.0f);
          at.z = std::max(at.z, wallZ + 30.0f);
        }
        Player()->SetPosition(at);
        camera.Update(&in, ms);
        const EVec3 S = camera.GetSphericalPosition(), eye = camera.GetPosition();
        if (ChaseEyeInABox(m_World.boxes, eye)) ++inWall;
        if (ChaseEyeInHim(eye, at)) ++inHim;
        steepest = std::max(steepest, ChaseViewFall(camera));
        nearest = std::min(nearest, S.x);
        if (t < 0.2f) continue;  // he sets off
        worstRadius = std::max(worstRadius, fabsf(S.x - standing.x));
        worstAltitude = std::max(worstAltitude, fabsf(S.z - standing.z));
        worstFall = std::max(worstFall, fabsf(ChaseViewFall(camera) - standingFall));
      }
      EXPECT_EQ(0, inWall) << "frames with the eye in a wall";
      EXPECT_EQ(0, inHim) << "frames with the eye in him";
      EXPECT_LE(steepest, 60.5f) << "looked down on him too steeply";
      EXPECT_GT(nearest, 70.0f) << "came near enough to hide him";
      if (a.behind == 0.0f) {
        EXPECT_LE(worstRadius, 0.1f * standing.x) << "its distance went from " << standing.x;
        EXPECT_LE(worstAltitude, 5.0f) << "its altitude went from " << standing.z;
        EXPECT_LE(worstFall, 5.0f) << "its look down went from " << standingFall;
      }
    }
}

// He runs away from the camera, which trails him stretched past its
// distance, stops, and runs back at it; a slab stands over the way under
// the camera's place, its edge towards him. The camera stands still while
// he comes (its distance stretched), and his coming on brings the slab's
// edge between them: at 18, 33 and 56 ms frames, his middle is never
// hidden from the eye before he comes under the slab, and the eye never
// stands in it.
TEST_F(ChaseFixture, RunBackAtTheCameraTheSlabItStandsOverNeverHidesHim) {
  const float kSPEED = 650.0f;
  for (float ms : {18.0f, 33.0f, 56.0f}) {
    SCOPED_TRACE("frames of " + std::to_string((int)ms) + " ms");
    Among();
    ECamera camera;
    StartChase(camera);
    Input in;
    for (int i = 0; i < 30; ++i) camera.Update(&in, ms);
    // away from it (north: the camera starts south of him), then standing
    EVec3 at(0.0f, 0.0f, 0.0f);
    in.m_nMoveY = -100;
    for (float t = 0.0f; t < 1.0f; t += ms / 1000.0f) {
      at.z += kSPEED * ms / 1000.0f;
      Player()->SetPosition(at);
      camera.Update(&in, ms);
    }
    in.m_nMoveY = 0;
    for (float t = 0.0f; t < 0.3f; t += ms / 1000.0f) camera.Update(&in, ms);
    const EVec3 eye0 = camera.GetPosition();
    ASSERT_LT(eye0.z, at.z - 300.0f);
    // the slab: its edge 150 on his side of the eye, 60 to 90 under it,
    // running on 600 behind the camera
    const float edge = eye0.z + 150.0f;
    Among({OccluderBox{EVec3(-3000.0f, eye0.y - 90.0f, eye0.z - 600.0f), EVec3(3000.0f, eye0.y - 60.0f, edge)}});
    int hidden = 0, inBox = 0;
    in.m_nMoveY = 100;
    for (float t = 0.0f; t < 1.5f && at.z > edge + 60.0f; t += ms / 1000.0f) {
      at.z -= kSPEED * ms / 1000.0f;
      Player()->SetPosition(at);
      camera.Update(&in, ms);
      const EVec3 eye = camera.GetPosition(), middle = at + EVec3(0.0f, 90.0f, 0.0f);
      if (camera.TestSceneCollision(eye, middle, 0.0f, ECamera::kSCENE_NoBackfaceCull)) ++hidden;
      if (ChaseEyeInABox(m_World.boxes, eye)) ++inBox;
    }
    EXPECT_LE(at.z, edge + 60.0f + kSPEED * ms / 1000.0f) << "he never came to the slab's edge";
    EXPECT_EQ(0, hidden) << "frames with his middle hidden by the slab";
    EXPECT_EQ(0, inBox) << "frames with the eye in the slab";
  }
}

// The look keys turn the camera round him as he stands, one way and the
// other, for three seconds, and are let go, at 18, 33 and 56 ms frames:
// in the open, along a wall, past a tower block, a post and a low board.
// Each frame the eye moves no further than the keys' fastest turn (2.5
// degrees a 60th of a second) carries it at its distance (at 450, nearer
// him), coming in front of a block and going back out included: it slides along
// the wall and comes in front of what the turn would put between them,
// and never cuts. It never stands in a wall, a block or him; his middle is
// never hidden from it, but by a thing so near him that no place in front
// of it shows him (the post, the board at his side), which the turn passes
// (and let go behind it, runs on past) within a second and a half; and
// from then on the view stays where the keys left it.
TEST_F(ChaseFixture, TurnedByTheLookKeysTheEyeMovesAndNeverCuts) {
  struct Case {
    const char* szWhat;
    std::vector<OccluderBox> boxes;
    bool passes = false;
  };
  const Case cases[] = {
      {"in the open", {}},
      {"along a wall 200 south", {{EVec3(-3000.0f, -100.0f, -202.0f), EVec3(3000.0f, 5000.0f, -200.0f)}}},
      {"past a tower block 100 north of him", {{EVec3(-300.0f, 0.0f, 100.0f), EVec3(300.0f, 400.0f, 400.0f)}}},
      {"past a tower block beside him", {{EVec3(100.0f, 0.0f, -150.0f), EVec3(400.0f, 400.0f, 450.0f)}}},
      {"past a post 30 across, 50 north of him", {{EVec3(-15.0f, 0.0f, 35.0f), EVec3(15.0f, 600.0f, 65.0f)}}, true},
      {"past a board at his side", {{EVec3(150.0f, 0.0f, -200.0f), EVec3(160.0f, 130.0f, 200.0f)}}, true},
      {"in a corner, walls 100 south and west",
       {{EVec3(-3000.0f, -100.0f, -102.0f), EVec3(3000.0f, 5000.0f, -100.0f)},
        {EVec3(-102.0f, -100.0f, -3000.0f), EVec3(-100.0f, 5000.0f, 3000.0f)}}},
      {"backed against a wall 60 south", {{EVec3(-3000.0f, -100.0f, -62.0f), EVec3(3000.0f, 5000.0f, -60.0f)}}},
      {"backed against a wall 120 south", {{EVec3(-3000.0f, -100.0f, -122.0f), EVec3(3000.0f, 5000.0f, -120.0f)}}},
      {"in a corner, walls 300 south and west",
       {{EVec3(-3000.0f, -100.0f, -302.0f), EVec3(3000.0f, 5000.0f, -300.0f)},
        {EVec3(-302.0f, -100.0f, -3000.0f), EVec3(-300.0f, 5000.0f, 3000.0f)}}},
  };
  for (const Case& c : cases)
    for (int way : {1, -1})
      for (float ms : {18.0f, 33.0f, 56.0f}) {
        SCOPED_TRACE(std::string(c.szWhat) + (way > 0 ? ", keys one way" : ", keys the other way") + ", frames of " +
                     std::to_string((int)ms) + " ms");
        Among(c.boxes);
        ECamera camera;
        StartChase(camera);
        Input in;
        for (int i = 0; i < 30; ++i) camera.Update(&in, ms);
        const EVec3 middle(0.0f, 90.0f, 0.0f);
        int inBox = 0, inHim = 0, cuts = 0, hidden = 0, hiddenLetGo = 0;
        float fastest = 0.0f;
        EVec3 before = camera.GetPosition();
        const auto frame = [&]() {
          camera.Update(&in, ms);
          const EVec3 eye = camera.GetPosition();
          // the keys' fastest turn at its distance (450 nearer him), a
          // little over for the rise's own spring
          const float r = std::max({450.0f, (before - middle).Length(), (eye - middle).Length()});
          const float most = 2.5f / 57.29578f * (ms * 0.06f) * r * 1.15f + 2.0f;
          fastest = std::max(fastest, (eye - before).Length() / most);
          if ((eye - before).Length() > most) ++cuts;
          if (camera.GetLastUpdateDiscontinuous()) ++cuts;
          if (ChaseEyeInABox(m_World.boxes, eye)) ++inBox;
          if (ChaseEyeInHim(eye, EVec3(0.0f, 0.0f, 0.0f))) ++inHim;
          if (camera.TestSceneCollision(eye, middle, 0.0f, ECamera::kSCENE_NoBackfaceCull)) ++hidden;
          before = eye;
        };
        in.m_nLookX = 100 * way;
        float swept = 0.0f, heading = ViewHeading(camera);
        for (float t = 0.0f; t < 3.0f; t += ms / 1000.0f) {
          frame();
          swept += fabsf(NormalizeAngle(ViewHeading(camera) - heading));
          heading = ViewHeading(camera);
        }
        in.m_nLookX = 0;
        for (float t = 0.0f; t < 1.5f; t += ms / 1000.0f) frame();
        const int hiddenTurning = hidden;
        const float left = ViewHeading(camera);
        float turned = 0.0f;
        for (float t = 0.0f; t < 2.0f; t += ms / 1000.0f) {
          frame();
          turned = std::max(turned, fabsf(NormalizeAngle(ViewHeading(camera) - left)));
        }
        hiddenLetGo = hidden - hiddenTurning;
        EXPECT_EQ(0, cuts) << "frames in which the eye moved faster than the keys turn it (the worst "
                           << fastest << " times that)";
        EXPECT_EQ(0, inBox) << "frames with the eye in a wall or a block";
        EXPECT_EQ(0, inHim) << "frames with the eye in him";
        EXPECT_EQ(0, hiddenLetGo) << "frames with his middle hidden from the eye 1.5 s after the keys were let go";
        if (!c.passes) EXPECT_EQ(0, hidden) << "frames with his middle hidden from the eye";
        EXPECT_LT(turned, 5.0f) << "let go, the view turned from where the keys left it";
        EXPECT_GE(swept, 180.0f) << "the keys turned the view no further round him";
      }
}

// He walks back at the camera from standing, at 650 units a second (the
// game's player), with a wall behind the camera's place (600 south: it is
// pressed from the first step; 1000 south: it backs off before him until
// the wall stops it), on into the wall, which stops him 43 short of it as
// the game's player stops, and the camera pressed against it rises over
// him; then the look keys are held three seconds one way or the other,
// with the movement key let go, or still held (he walks on at the camera
// as it turns, the wall stopping him), and with the mouse moving as they
// are held or not (the hand on it: its motion turns the camera the keys'
// way at their pace), at 18, 33 and 56 ms frames. The view turns on round
// him the whole time: more than half round in all, and never still for a
// second (a new player found the keys dead for seconds once the camera
// had risen by a wall); the eye never stands in the wall or in him.
TEST_F(ChaseFixture, WalkedIntoAWallBehindTheCameraTheLookKeysStillTurnIt) {
  const float kSPEED = 650.0f, kSTOPPED = 43.0f;
  for (float wallZ : {-600.0f, -1000.0f})
    for (bool held : {false, true})
      for (bool mouse : {false, true})
        for (int way : {1, -1})
          for (float ms : {18.0f, 33.0f, 56.0f}) {
            SCOPED_TRACE("a wall " + std::to_string((int)-wallZ) + " south, " +
                         (held ? "the movement key held" : "the movement key let go") +
                         (mouse ? ", the mouse moving" : "") + (way > 0 ? ", keys one way" : ", keys the other way") +
                         ", frames of " + std::to_string((int)ms) + " ms");
            Among({{EVec3(-5000.0f, -100.0f, wallZ - 2.0f), EVec3(5000.0f, 5000.0f, wallZ)}});
            ECamera camera;
            StartChase(camera);
            Input in;
            for (int i = 0; i < 30; ++i) camera.Update(&in, ms);
            EVec3 at(0.0f, 0.0f, 0.0f);
            int inWall = 0, inHim = 0;
            // A frame in which he walks the way given (none: he stands), the
            // wall stopping him.
            const auto frame = [&](const EVec3& way) {
              at = at + way * (kSPEED * ms / 1000.0f);
              at.z = std::max(at.z, wallZ + kSTOPPED);
              Player()->SetPosition(at);
              camera.Update(&in, ms);
              if (ChaseEyeInABox(m_World.boxes, camera.GetPosition())) ++inWall;
              if (ChaseEyeInHim(camera.GetPosition(), at)) ++inHim;
            };
            in.m_nMoveY = 100;
            for (float t = 0.0f; t < 2.5f; t += ms / 1000.0f) frame(EVec3(0.0f, 0.0f, -1.0f));
            ASSERT_EQ(wallZ + kSTOPPED, at.z) << "he did not reach the wall";
            in.m_nMoveY = held ? 100 : 0;
            in.m_nLookX = 100 * way;
            in.m_bMouseMoved = mouse ? 1 : 0;
            float swept = 0.0f, still = 0.0f, stillest = 0.0f, heading = ViewHeading(camera);
            for (float t = 0.0f; t < 3.0f; t += ms / 1000.0f) {
              // (held, the key walks him at the camera: the way to it on the floor)
              const EVec3 to = camera.GetPosition() - at;
              frame(held ? EVec3(to.x, 0.0f, to.z).SafeGetNormal() : EVec3(0.0f, 0.0f, 0.0f));
              const float turn = fabsf(NormalizeAngle(ViewHeading(camera) - heading));
              heading = ViewHeading(camera);
              swept += turn;
              // (a tenth of the keys' pace, 2.5 degrees a 60th of a second)
              still = turn < 0.25f * ms * 0.06f ? still + ms / 1000.0f : 0.0f;
              stillest = std::max(stillest, still);
            }
            EXPECT_GE(swept, 180.0f) << "the keys turned the view no further round him";
            EXPECT_LT(stillest, 1.0f) << "the keys held, the view stood still";
            EXPECT_EQ(0, inWall) << "frames with the eye in the wall";
            EXPECT_EQ(0, inHim) << "frames with the eye in him";
          }
}

}  // namespace
