// Level flow and launches from scripts, and the argument rules of every
// native that places, turns, launches or computes vectors.
#include <cstring>
#include <memory>

#include "Game/ControlHandler.h"
#include "ScriptPhysicsWorld.h"
#include "VERirezo/PhysicsConstants.h"

namespace {
// An input mode that only reports its type.
class StubHandler : public EControlHandler {
public:
  StubHandler(GameApp* pApp, CONTROL_HANDLER_TYPE eType) : EControlHandler(pApp), m_eStubType(eType) {}
  CONTROL_HANDLER_TYPE Type() override { return m_eStubType; }
  void HandleControls_Internal(Input&) override {}

private:
  CONTROL_HANDLER_TYPE m_eStubType;
};

// One stub of every type in the application's table for the test's span.
class StubHandlers {
public:
  // The application's table holds bare pointers while m_a owns the stubs. Each stub sits at the
  // index of the type it reports, so a lookup by type finds the matching one.
  explicit StubHandlers(GameApp& app) : m_App(app) {
    for (int i = 0; i < kCONTROL_NUMTYPES; ++i) {
      m_a.emplace_back(new StubHandler(&app, (CONTROL_HANDLER_TYPE)i));
      app.m_aControlHandlers[i] = m_a.back().get();
    }
  }
  ~StubHandlers() {
    // The destructor's body runs before m_a frees the stubs, so the application drops its pointers
    // while they are still valid.
    m_App.m_pControlHandler = nullptr;
    for (int i = 0; i < kCONTROL_NUMTYPES; ++i) m_App.m_aControlHandlers[i] = nullptr;
  }
  StubHandlers(const StubHandlers&) = delete;
  StubHandlers& operator=(const StubHandlers&) = delete;

private:
  // Held by reference, so the application has to outlive this object; in the test it belongs to
  // the fixture.
  GameApp& m_App;
  std::vector<std::unique_ptr<StubHandler>> m_a;
};

// Compares each component on its own; an eps of 0 demands exact equality.
void LaunchFuncsExpectNear(const EVec3& want, const EVec3& got, float eps, const std::string& what) {
  EXPECT_NEAR(want.x, got.x, eps) << what;
  EXPECT_NEAR(want.y, got.y, eps) << what;
  EXPECT_NEAR(want.z, got.z, eps) << what;
}
}  // namespace

class ScriptLaunchTest : public ScriptPhysicsTest {
protected:
  void SetUp() override {
    ScriptPhysicsTest::SetUp();
    // The expected speeds and angles in these tests are worked out for a gravity of 1500
    // downwards, so a different constant stops the test here.
    ASSERT_EQ(-1500.0f, kPC_GRAVITY);
    ASSERT_TRUE(Run("function Collect(...) gRes = arg end"));
  }
  // Returns everything a script call gives back, as numbers. Collect packs the results into a
  // table with their count in n, and each is then read by its index from 1. A native that returns
  // nothing yields an empty vector.
  std::vector<float> Results(const std::string& call) {
    Run(("gRes = nil Collect(" + call + ") gN = gRes.n").c_str());
    std::vector<float> v;
    const int n = (int)Num("gN");
    for (int i = 1; i <= n; ++i) v.push_back(Num("gRes[" + std::to_string(i) + "]"));
    return v;
  }
};

TEST_F(ScriptLaunchTest, FindTrajectoryGivesTheLowOrHighArcAtTheSpeed) {
  // The level range at speed v is v * v * sin(2a) / g. For 500 at 1000, sin(2a) is 0.75, so a is
  // 24.295 or 65.705 degrees, and a negative speed picks the steeper one. The longest range is
  // 1000000 / 1500, about 667, so a target at 1000 gets 45 degrees. The yaw of -90 stands for the
  // direction along x.
  const struct {
    const char* call;
    std::vector<float> want;  // pitch, yaw, velocity
    // The arcs get a wider tolerance because their expected values are rounded; the unit
    // directions are held to a tighter one.
    float eps;
  } cases[] = {
      {"FindTrajectory(0, 0, 0, 500, 0, 0, 1000)", {24.295f, -90, 911.44f, 411.44f, 0}, 0.02f},
      {"FindTrajectory(0, 0, 0, 500, 0, 0, -1000)", {65.705f, -90, 411.44f, 911.44f, 0}, 0.02f},
      // Out of reach: 45 degrees at the speed.
      {"FindTrajectory(0, 0, 0, 1000, 0, 0, 1000)", {45, -90, 707.107f, 707.107f, 0}, 0.02f},
      // Without gravity: the unit direction, not scaled.
      {"FindTrajectory(0, 0, 0, 0, 0, -50, 1000, 0)", {0, 0, 0, 0, -1}, 1e-4f},
      // Straight above: 90, 0 and the up vector, not scaled.
      {"FindTrajectory(0, 0, 0, 0, 300, 0, 1000)", {90, 0, 0, 1, 0}, 1e-4f},
      {"FindTrajectory(0, 0, 0, 0, 0, 300, 1000, 1, 0, 0, 1)", {90, 0, 0, 0, 1}, 1e-4f},
  };
  for (const auto& c : cases) {
    const std::vector<float> got = Results(c.call);
    // Checked before the loop, which would otherwise read past the shorter of the two lists.
    ASSERT_EQ(c.want.size(), got.size()) << c.call;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(c.want[i], got[i], c.eps) << c.call << " [" << i << "]";
  }
  // A speed of 0 has no arc.
  m_Lines.clear();
  // The speed is the seventh argument, which is the number named in the trace.
  EXPECT_TRUE(Results("FindTrajectory(0, 0, 0, 500, 0, 0, 0)").empty());
  EXPECT_EQ(1, CountLines("[dostring](1) FindTrajectory (null): invalid argument 7")) << AllLines();
}

TEST_F(ScriptLaunchTest, ShootAndLaunchSetThePlaceAndTheVelocity) {
  // Rock starts away from the launch point, so being at the origin afterwards shows that the
  // native moved it.
  EMeshEntity* rock = Make("Rock", EVec3(50, 50, 50));
  EPhysics* p = rock->GetPhysics();
  // Set by hand to show that a launch takes the entity off the ground.
  p->SetStateFlag(PHYSICSSTATE_ONGROUND);
  // 300 units in 2 seconds need a speed of 150 along x, with no climb as long as gravity is not
  // applied.
  ASSERT_TRUE(Run("ShootEntityAtTarget('Rock', 0, 0, 0, 300, 0, 0, 2)"));
  LaunchFuncsExpectNear(EVec3(0, 0, 0), rock->GetPosition(), 0.0f, "at the start");
  LaunchFuncsExpectNear(EVec3(150, 0, 0), p->GetVelocity(), 1e-4f, "straight without gravity");
  EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_ONGROUND));
  p->SetFlag(PHYSICS_APPLYGRAVITY, true);
  // With gravity the climb has to last half the flight: 1500 * 2 / 2 = 1500 upwards, while the
  // speed along x stays 150.
  ASSERT_TRUE(Run("ShootEntityAtTarget('Rock', 0, 0, 0, 300, 0, 0, 2)"));
  LaunchFuncsExpectNear(EVec3(150, 1500, 0), p->GetVelocity(), 1e-3f, "against gravity");

  // No flight time: refused, nothing changed.
  m_Lines.clear();
  // The start at 9, 9, 9 differs from the current place, so a call that moved the entity before
  // checking the time would be noticed.
  ASSERT_TRUE(Run("ShootEntityAtTarget('Rock', 9, 9, 9, 300, 0, 0, 0)"));
  EXPECT_EQ(1, CountLines("[dostring](1) ShootEntityAtTarget (null): invalid argument 8")) << AllLines();
  LaunchFuncsExpectNear(EVec3(0, 0, 0), rock->GetPosition(), 0.0f, "not moved");
  LaunchFuncsExpectNear(EVec3(150, 1500, 0), p->GetVelocity(), 1e-3f, "velocity kept");

  EMeshEntity* dart = Make("Dart", EVec3(0, 0, 0));
  // Angles of 0 give negative z, so a yaw of 90 turns the launch to negative x. Without a ninth
  // argument gravity ends up off.
  ASSERT_TRUE(Run("LaunchEntity('Dart', 1, 2, 3, 0, 90, 0, 10)"));
  LaunchFuncsExpectNear(EVec3(1, 2, 3), dart->GetPosition(), 0.0f, "from the start");
  LaunchFuncsExpectNear(EVec3(-10, 0, 0), dart->GetVelocity(), 1e-5f, "along the angles");
  EXPECT_FALSE(dart->GetPhysics()->GetFlag(PHYSICS_APPLYGRAVITY));
  // The ninth argument of 1 switches gravity on.
  ASSERT_TRUE(Run("LaunchEntity('Dart', 0, 0, 0, 0, 0, 0, 10, 1)"));
  LaunchFuncsExpectNear(EVec3(0, 0, -10), dart->GetVelocity(), 1e-5f, "forward");
  EXPECT_TRUE(dart->GetPhysics()->GetFlag(PHYSICS_APPLYGRAVITY));
}

TEST_F(ScriptLaunchTest, LaunchingThePlayerAimsItsFeetAndLocksItsAirControl) {
  // Stubs fill every mode, so the handler can be switched and its type read without the real
  // controls running.
  StubHandlers handlers(app);
  EMeshEntity* player = MakePlayer(EVec3(0, 0, 0));
  EPhysics* p = player->GetPhysics();
  const ESphere s(EVec3(0, 10, 0), 10.0f);  // lowest point at the origin
  const ESphere low(EVec3(0, 0, 0), 10.0f);  // 10 below it
  // The clock stands at 2 seconds, and the resume tick below is in milliseconds: 2 seconds plus
  // the flight time of 2 gives 4000.
  app.SetSimElapsedTime(2.0);
  EControlHandler::sm_dwEnglishResumeTick = 0.0f;

  ASSERT_TRUE(app.SetControlHandler(kCONTROL_SCRIPT, nullptr));
  p->SetCollision(&s, 1);
  ASSERT_TRUE(Run("ShootEntityAtTarget(gLSO.Player, 0, 0, 0, 300, 0, 0, 2)"));
  LaunchFuncsExpectNear(EVec3(150, 0, 0), p->GetVelocity(), 1e-3f, "feet at the target");
  EXPECT_EQ(4000.0f, EControlHandler::sm_dwEnglishResumeTick);
  EXPECT_EQ(kCONTROL_SCRIPT, app.GetControlHandlerType()) << "a script keeps the controls";
  p->SetCollision(&low, 1);
  ASSERT_TRUE(Run("ShootEntityAtTarget(gLSO.Player, 0, 0, 0, 300, 0, 0, 2)"));
  // The lowest point of the sphere is 10 below the player's position, so the aim rises by 10.
  // Spread over 2 seconds, that adds 5 to the upward speed.
  LaunchFuncsExpectNear(EVec3(150, 5, 0), p->GetVelocity(), 1e-3f, "the target raised by the spheres' depth");

  // Other modes than on foot, the ball and a script give way to on foot.
  const struct {
    // from is the mode set before the shot and to the one expected after it; only the first case
    // changes.
    CONTROL_HANDLER_TYPE from, to;
  } modes[] = {{kCONTROL_PSACK, kCONTROL_PLAYER}, {kCONTROL_BALL, kCONTROL_BALL}, {kCONTROL_PLAYER, kCONTROL_PLAYER}};
  for (const auto& m : modes) {
    ASSERT_TRUE(app.SetControlHandler(m.from, nullptr));
    ASSERT_TRUE(Run("ShootEntityAtTarget(gLSO.Player, 0, 0, 0, 300, 0, 0, 2)"));
    EXPECT_EQ(m.to, app.GetControlHandlerType()) << m.from;
  }

  EControlHandler::sm_dwEnglishResumeTick = 0.0f;
  // The tenth argument is the lock time in seconds. 0 leaves the tick untouched, while 1.5 on top
  // of the clock's 2 seconds gives 3500.
  ASSERT_TRUE(Run("LaunchEntity(gLSO.Player, 0, 0, 0, 0, 0, 0, 10, 0, 0)"));
  EXPECT_EQ(0.0f, EControlHandler::sm_dwEnglishResumeTick) << "no lock time";
  ASSERT_TRUE(Run("LaunchEntity(gLSO.Player, 0, 0, 0, 0, 0, 0, 10, 0, 1.5)"));
  EXPECT_EQ(3500.0f, EControlHandler::sm_dwEnglishResumeTick);
  // The tick is static and would carry over into later tests.
  EControlHandler::sm_dwEnglishResumeTick = 0.0f;
}

TEST_F(ScriptLaunchTest, LevelFlowGoesThroughTheApplicationsRequests) {
  strcpy(app.m_szCurrentLevelName, "SAMP");
  app.m_bNewLevelRequested = false;
  app.m_bReturnToStartMenuRequested = false;
  EXPECT_EQ("SAMP", Str("GetCurrentLevelName()"));

  m_Lines.clear();
  // Reset looks for the scene file of the current level first. Without it there is a warning and
  // no request, though the script line itself succeeds.
  ASSERT_TRUE(Run("Reset()"));
  EXPECT_FALSE(app.m_bNewLevelRequested) << "no scene file";
  EXPECT_EQ(1, CountLines("WARN: [dostring](1) Reset (null): Couldn't open workresource\\levels\\SAMP.plb"))
      << AllLines();
  // The content does not matter, because the test only checks that a request is recorded and never
  // loads the level.
  WriteFile("levels/SAMP.plb", "scene");
  ASSERT_TRUE(Run("Reset()"));
  EXPECT_TRUE(app.m_bNewLevelRequested);
  EXPECT_STREQ("workresource\\levels\\SAMP.plb", app.m_szRequestedLevel);

  // The arguments are ignored, whatever their number or type.
  ASSERT_TRUE(Run("ReturnToStartMenu(1, 'a', nil)"));
  EXPECT_TRUE(app.m_bReturnToStartMenuRequested);
  app.m_bNewLevelRequested = false;
  app.m_bReturnToStartMenuRequested = false;
}

// Every native of these families through the interpreter: a wrong count is
// traced on TT_None after the location and the script gets nothing; an
// unresolved entity gives the conversion's trace and nothing.
TEST_F(ScriptLaunchTest, ArgumentRulesOfEveryNative) {
  Make("Box", EVec3(0, 0, 0));
  // These natives take exactly one entity, so the loop below gives each the same three bad calls:
  // no argument, one too many and a nil entity.
  const char* const kEntity1[] = {
      "GetAbsPosition",   "GetPosition",           "GetRelPosition",         "GetAbsOrientation",
      "GetRelOrientation", "GetOrientation",       "GetVelocity",            "GetAnimVelocity",
      "GetTotalVelocity", "GetScale",              "GetMeshIsBackwards",     "GetEntityForwardVector",
      "GetEntityUp",      "GetEntityGravityDir",
  };
  struct Case {
    std::string call;
    std::string trace;  // a part of the expected line; "" for none
  };
  std::vector<Case> cases;
  for (const char* fn : kEntity1) {
    cases.push_back({std::string(fn) + "()", "need 1"});
    cases.push_back({std::string(fn) + "('Box', 1)", "need 1"});
    cases.push_back({std::string(fn) + "(nil)", "NULL script object passed"});
  }
  // Each count lies just outside or well outside the accepted range, and the trace names that
  // range. The calls with a correct count fail on the entity instead.
  const Case more[] = {
      {"SetAbsPosition('Box', 1, 2)", "need 4-6"},
      {"SetAbsPosition('Nobody', 1, 2, 3)", "Could not find script object named 'Nobody'"},
      {"SetRelPosition('Box', 1, 2, 3, 4, 5)", "need 4-5"},
      {"SetPosition('Box')", "need 4-5"},
      {"InitPosition('Box', 1, 2, 3, 4)", "need 4"},
      {"MoveToPosition('Box', 1, 2)", "need 4-6"},
      {"SetAbsOrientation('Box', 1, 2)", "need 4"},
      {"SetRelOrientation('Box', 1, 2)", "need 4"},
      {"SetOrientation('Box', 1, 2, 3, 4)", "need 4"},
      {"SetOrientation(3, 1, 2, 3)", "is not an entity id"},
      {"GetDistance(1, 2, 3, 4, 5)", "need 6"},
      {"SetVelocity('Box', 1, 2)", "need 4"},
      {"SetScale('Box', 1)", "need 4"},
      {"SetMeshIsBackwards('Box')", "need 2"},
      {"SetPhysics('Box')", "need 2"},
      {"SetPhysics(nil, 1)", "NULL script object passed"},
      {"RotateTowards2D('Box', 1, 2, 3)", "need 5-6"},
      {"RotateTowards2D('Nobody', 1, 2, 3, 4)", "Could not find script object named 'Nobody'"},
      {"RotateTowards3D('Box', 1, 2, 3, 4, 5, 6, 7)", "need 5-7"},
      {"GetEntityOrientationVector('Box')", "need 4"},
      {"SetEntityGravityDir('Box', 1)", "need 4"},
      {"RotateEntityY('Box')", "need 2-4"},
      {"RotateEntityY(nil, 1)", "NULL script object passed"},
      {"AlignY(1, 2, 3)", "need 4"},
      {"NormalizeVector(1)", "need 3"},
      {"EulerToAxisAngle()", "need 3"},
      {"AxisAngleToEuler(1, 2, 3)", "need 4"},
      {"VectorToEuler(1, 2)", "need 3-6"},
      {"EulerToVector(1, 2, 3, 4)", "need 3"},
      {"CrossProduct(1, 2, 3, 4, 5)", "need 6-7"},
      {"DotProduct()", "need 6-7"},
      {"GetAngleBetween(1, 2, 3)", "need 6-9"},
      {"GetAxisAngleBetween(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)", "need 6-9"},
      {"RotateLike(1, 2, 3)", "need 9"},
      {"MathRotateY(1)", "need 3"},
      {"ApplyOrientation(1)", "need 6"},
      {"InvertOrientation(1)", "need 3"},
      {"RotateVector(1)", "need 6"},
      {"RandomVector(1, 2, 3)", "need 0-2"},
      {"random(1, 2, 3)", "need 0-2"},
      {"GetCurrentLevelName(1)", "need 0"},
      {"Reset(1)", "need 0"},
      {"ShootEntityAtTarget('Box', 1)", "need 8"},
      {"ShootEntityAtTarget('Nobody', 0, 0, 0, 1, 1, 1, 1)", "Could not find script object named 'Nobody'"},
      {"LaunchEntity('Box', 1)", "need 8-10"},
      {"LaunchEntity(nil, 0, 0, 0, 0, 0, 0, 1)", "NULL script object passed"},
      {"FindTrajectory(1, 2, 3, 4, 5, 6)", "need 7-11"},
      // Unchecked natives take any count.
      {"GetPlayerPosition(1, 2, 3)", ""},
      {"GetPlayerDist('Box', 2, 3)", ""},
      {"ReturnToStartMenu(1, 2, 3)", ""},
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  for (const Case& c : cases) {
    m_Lines.clear();
    // gR is given a text first, so reading nil afterwards proves that the native returned nothing,
    // not that the assignment never ran.
    ASSERT_TRUE(Run(("gR = 'kept'; gR = " + c.call).c_str())) << c.call;
    // For the unchecked natives only the absence of a complaint about the count matters; their
    // results are not looked at.
    if (c.trace.empty()) {
      EXPECT_EQ(0, CountLines("invalid # of arguments")) << c.call << "\n" << AllLines();
      continue;
    }
    EXPECT_EQ(1, CountLines(c.trace)) << c.call << "\n" << AllLines();
    EXPECT_EQ("nil", Str("gR")) << c.call;
    // A wrong count must be the only thing traced, with its exact wording. SetScale('Box', 1)
    // gives "[dostring](1) SetScale (null): invalid # of arguments (need 4)", so no entity error
    // may join it.
    if (c.trace.compare(0, 4, "need") == 0) {
      ASSERT_EQ(1u, m_Lines.size()) << AllLines();
      const std::string fn = c.call.substr(0, c.call.find('('));
      EXPECT_EQ("[dostring](1) " + fn + " (null): invalid # of arguments (" + c.trace + ")", m_Lines[0]);
    }
  }
  // One of the cases above asks for the start menu, so the request is withdrawn here.
  app.m_bReturnToStartMenuRequested = false;
}
