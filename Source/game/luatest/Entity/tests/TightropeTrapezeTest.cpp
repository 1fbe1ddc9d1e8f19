// Tightropes (the spring, the rider's weight, the displaced rope, its
// ribbons and its script functions) and trapezes (geometry, energy, the
// pendulum step and their script functions).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CollisionTreeWriter.h"
#include "Entity/PropEntities.h"
#include "Game/TightropeControlHandler.h"
#include "ScriptVM/tests/ScriptPhysicsWorld.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/Model.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/RenderSpline.h"
#include "VERirezo/tests/QuadGeometry.h"

namespace {

// Compares by the distance between the points, not per component, so eps bounds the whole error; a
// distance of exactly eps still passes.
bool Near(const EVec3& a, const EVec3& b, float eps = 1e-3f) { return (a - b).Length() <= eps; }

// Takes one 0.05 s step from a side offset of 10 and compares it with hand-worked results. For
// Euler, the side velocity is -80 * 10 / 0.3 * 0.05 = -133.333 and the sag velocity is -1500 *
// 0.05 = -75, while both positions stay put because the starting velocities are zero. Integrator 5
// matches no known method and must leave the state untouched.
TEST(TightropeSpring, OneStepOfEachIntegrator) {
  struct Case {
    int iIntegrator;
    BodyState expected;
  } cases[] = {
      {DampedSpring::kEULER, BodyState(10.0f, -133.333f, 0.0f, -75.0f)},
      {DampedSpring::kMIDPOINT, BodyState(6.66667f, -104.444f, -1.875f, -58.75f)},
      {DampedSpring::kRK4, BodyState(7.28117f, -96.5603f, -1.52934f, -54.3152f)},
      {5, BodyState(10.0f, 0.0f, 0.0f, 0.0f)},
  };
  // Gravity is a global constant, so it is saved here and put back at the end. The checks in
  // between are EXPECTs, which do not return early; a failing ASSERT would skip the restore and
  // leak -1500 into later tests.
  const float fSavedG = GetPhysicsConstant(PHYSICS_GRAVITY);
  SetPhysicsConstant(PHYSICS_GRAVITY, -1500.0f);
  for (const Case& c : cases) {
    // The arguments are mass, damping and stiffness, in that order.
    DampedSpring s(0.3f, 2.6f, 80.0f);
    s.m_State = BodyState(10.0f, 0.0f, 0.0f, 0.0f);
    s.Integrate(0.05f, c.iIntegrator);
    EXPECT_NEAR(c.expected.fSide, s.m_State.fSide, 1e-3f) << c.iIntegrator;
    EXPECT_NEAR(c.expected.fSideVel, s.m_State.fSideVel, 1e-2f) << c.iIntegrator;
    EXPECT_NEAR(c.expected.fSag, s.m_State.fSag, 1e-3f) << c.iIntegrator;
    EXPECT_NEAR(c.expected.fSagVel, s.m_State.fSagVel, 1e-2f) << c.iIntegrator;
  }
  // At rest the sag is m g / k: 0.3 alone, 1.3 with a rider.
  for (const float m : {0.3f, 1.3f}) {
    DampedSpring s(m, 2.6f, 80.0f);
    // 2000 steps of 0.01 s make 20 s, long enough for the damping to remove the swing even at the
    // heavier mass, so what is left is the rest sag: -5.625 for 0.3 and -24.375 for 1.3.
    for (int i = 0; i < 2000; ++i) s.Integrate(0.01f, DampedSpring::kRK4);
    EXPECT_NEAR(m * -1500.0f / 80.0f, s.m_State.fSag, 1e-3f);
  }
  SetPhysicsConstant(PHYSICS_GRAVITY, fSavedG);
}

// Fixture that captures the error manager's output and the ribbons a rope requests, so tests can
// check both. It changes global state (the console callback, the warning switch and the app's
// spline manager), and TearDown has to undo all of it.
class TightropeWorld : public ScriptPhysicsTest {
protected:
  void SetUp() override {
    ScriptPhysicsTest::SetUp();
    // Warnings are switched on because the refusal checks count them; the earlier setting is kept
    // for TearDown.
    m_bWarnings = g_ErrorManager.IsEnabled(TT_Warning);
    g_ErrorManager.SetEnabled(TT_Warning, true);
    g_ErrorManager.SetConsoleCallback(&TightropeWorld::Trace);
    // The list is static and outlives each test, so it is emptied to keep one test's messages out
    // of the next one's counts.
    s_Traces.clear();
  }
  void TearDown() override {
    g_ErrorManager.SetConsoleCallback(nullptr);
    g_ErrorManager.SetEnabled(TT_Warning, m_bWarnings);
    if (m_pSplines) {
      // The app's pointer is cleared before the manager is deleted, so the base teardown that
      // follows cannot reach a dead spline manager.
      app.m_pRenderSplineManager = nullptr;
      delete m_pSplines;
    }
    ScriptPhysicsTest::TearDown();
  }
  static void Trace(const char* sz) { s_Traces.push_back(sz ? sz : ""); }
  // A rope through the points, its times the point indices.
  ETightropeEntity* Rope(const char* szName, std::vector<EVec3> points, const char* szFields = "") {
    ETightropeEntity* e = ETightropeEntity::Create(app.m_pLevelDomain, szName);
    EXPECT_TRUE(e->AttachScript("test.Thing", szName, nullptr, false, true, false));
    // Runs after AttachScript because the statement addresses the entity by name through gLSO.
    if (szFields[0]) Run((std::string("gLSO.") + szName + "." + szFields).c_str());
    std::vector<EVec3> normals;
    ELineCollision* pLines = new ELineCollision(e);
    pLines->SetRadius(90.0f);
    // With point indices as times, a two-point rope runs from 0 to 1, so in these tests 0.5 is the
    // middle, x = 300 on a rope 600 long.
    pLines->Init(points, normals, ELineCollision::kTIME_PointIndex, nullptr, false);
    e->SetLineCollision(pLines);
    e->SetVisible(true);
    return e;
  }
  // The ribbons the rope asked for, each as its points and straight flag.
  struct Ribbon {
    std::vector<EVec3> points;
    bool bStraight;
  };
  // Plays one render frame for a single rope and returns copies of the ribbons it requested. The
  // spline manager is created on first use and kept for later calls.
  std::vector<Ribbon> Draw(ETightropeEntity* pRope) {
    if (!m_pSplines) {
      m_pSplines = new ERenderSplineManager();
      app.m_pRenderSplineManager = m_pSplines;
    }
    // Drops the requests of the previous call, so a second Draw in the same test reports only its
    // own ribbons.
    m_pSplines->ResetFrame();
    pRope->RequestRender();
    std::vector<Ribbon> out;
    EDataArray<ERenderSpline>& a = *m_pSplines->GetSplineArray();
    // GetHighestUsed is an index, not a count, hence the <=. Slots below it can be free, which an
    // id of zero marks.
    for (int slot = 0; slot <= a.GetHighestUsed(); ++slot) {
      const ERenderSpline& s = a[slot];
      if (!s.m_id) continue;
      Ribbon r;
      r.points.assign(s.m_pPoints, s.m_pPoints + s.m_iPointCount);
      r.bStraight = (s.m_dwFlags & kRENDERSPLINEFLAG_NO_SMOOTHING) != 0;
      EXPECT_EQ(4, s.m_iPointsPerSpan);
      EXPECT_EQ(kBLENDMODE_DECAL, s.m_eBlendMode);
      out.push_back(r);
    }
    return out;
  }
  int CountTraces(const std::string& text) const {
    int n = 0;
    // Adds one per matching message, however often the text occurs within it.
    for (const std::string& s : s_Traces) n += s.find(text) != std::string::npos;
    return n;
  }

  ERenderSplineManager* m_pSplines = nullptr;
  bool m_bWarnings = false;
  // Static because the console callback is a plain function pointer and carries no fixture
  // instance.
  static std::vector<std::string> s_Traces;
};
std::vector<std::string> TightropeWorld::s_Traces;

TEST_F(TightropeWorld, AFrameStepsTheSpringByAtMostFiftyMilliseconds) {
  ETightropeEntity* pRope = Rope("Rope", {EVec3(0, 0, 0), EVec3(600, 0, 0)});
  EXPECT_TRUE(pRope->GetPhysics() && dynamic_cast<ETightropePhysics*>(pRope->GetPhysics()));
  pRope->m_Spring.m_State = BodyState(10.0f, 0.0f, 0.0f, 0.0f);
  // A copy of the rope's own spring is stepped by hand, so the check holds whatever gravity, mass
  // and stiffness are in force.
  DampedSpring expected = pRope->m_Spring;
  expected.Integrate(0.05f, DampedSpring::kMIDPOINT);
  // The frame time is in milliseconds: 200 would be 0.2 s, but the spring must advance by only
  // 0.05 s, in a single midpoint step.
  pRope->ProcessFrame(200.0f);
  EXPECT_NEAR(expected.m_State.fSide, pRope->m_Spring.m_State.fSide, 1e-4f);
  EXPECT_NEAR(expected.m_State.fSagVel, pRope->m_Spring.m_State.fSagVel, 1e-3f);
  EXPECT_TRUE(pRope->m_bRightReady);
  // Either sign is accepted: the test fixes the axis across the rope, not which side counts as
  // right.
  EXPECT_TRUE(Near(EVec3(0, 0, 1), pRope->GetTightropeRight()) || Near(EVec3(0, 0, -1), pRope->GetTightropeRight()));

  // A rope that is not bouncy stays straight.
  Run("TightropeSetBouncy(gLSO.Rope, 0)");
  EXPECT_FALSE(pRope->IsBouncy());
  EXPECT_EQ(0.0f, pRope->m_Spring.m_State.fSide);
  pRope->ProcessFrame(16.0f);
  // The point lies 50 below and 30 beside the rope, yet a rope that is not bouncy must ignore both
  // offsets.
  pRope->SetParametricPos(0.5f, EVec3(300, -50, 30));
  EXPECT_EQ(0.0f, pRope->m_Spring.m_State.fSide);
  EXPECT_EQ(0.0f, pRope->m_Spring.m_State.fSag);
}

TEST_F(TightropeWorld, TheRopeBendsWhereItIsSetAndTheRiderWeighsOneUnit) {
  ETightropeEntity* pRope = Rope("Rope", {EVec3(0, 0, 0), EVec3(600, 0, 0)});
  // Set by hand because no frame has run to work it out; it also fixes the sign of the side offset
  // checked below.
  pRope->m_vRight = EVec3(0, 0, 1);
  pRope->SetParametricPos(0.5f, EVec3(300, -20, 30));
  EXPECT_NEAR(30.0f, pRope->m_Spring.m_State.fSide, 1e-4f);
  EXPECT_NEAR(-20.0f, pRope->m_Spring.m_State.fSag, 1e-4f);
  EXPECT_TRUE(Near(EVec3(300, -20, 30), pRope->ParametricToPoint(0.5f)));
  // Near an end the bend counts at least 0.7, and offsets stay within 200.
  pRope->SetParametricPos(0.05f, EVec3(30, -100, 0));
  // The bend follows sin(pi t), about 0.16 at t = 0.05. Dividing by that would give a sag of about
  // -640, so the divisor is held at 0.7 and the result is -142.86.
  EXPECT_NEAR(-100.0f / 0.7f, pRope->m_Spring.m_State.fSag, 1e-2f);
  pRope->SetParametricPos(0.5f, EVec3(300, -500, 0));
  EXPECT_EQ(-200.0f, pRope->m_Spring.m_State.fSag);

  struct Case {
    float from, to, massChange;
  } cases[] = {{-1, 0, 1}, {0, 0.7f, 0}, {2.3f, 0.7f, 0}, {0.7f, -1, -1}, {-1, -2, 0}};
  for (const Case& c : cases) {
    // Written directly, not through SetZolPosition, so that preparing the case does not itself
    // change the mass.
    pRope->m_fZolPos = c.from;
    const float fBefore = pRope->m_Spring.m_fM;
    pRope->SetZolPosition(c.to);
    EXPECT_NEAR(c.massChange, pRope->m_Spring.m_fM - fBefore, 1e-5f) << c.from << " -> " << c.to;
    EXPECT_EQ(c.to, pRope->GetZolPosition());
  }
}

TEST_F(TightropeWorld, ScriptsTuneTheRopeButNeverLeaveItWithoutMass) {
  ETightropeEntity* pRope = Rope("Rope", {EVec3(0, 0, 0), EVec3(600, 0, 0)});
  Run("TightropeSetStiffness(gLSO.Rope, 4, 1)");
  EXPECT_FLOAT_EQ(320.0f, pRope->m_Spring.m_fStiffness);
  // Stiffness times 4 doubles the damping although its own factor is 1. Critical damping grows
  // with the square root of stiffness, so this keeps the rope equally damped at the same mass.
  EXPECT_FLOAT_EQ(5.2f, pRope->m_Spring.m_fDamping);
  // Factors of 1 bring back 80 and 2.6, so they apply to the defaults and do not build up from
  // call to call.
  Run("TightropeSetStiffness(gLSO.Rope, 1, 1)");
  EXPECT_FLOAT_EQ(80.0f, pRope->m_Spring.m_fStiffness);
  EXPECT_FLOAT_EQ(2.6f, pRope->m_Spring.m_fDamping);

  struct Case {
    const char* what;
    float rider;
    const char* mass;
    float expected;
    bool refused;
  } cases[] = {
      {"0 changes nothing", -1, "0", 0.3f, false},
      {"a new mass", -1, "2", 2.0f, false},
      {"a negative mass", -1, "-1", 0.3f, true},
      {"0.5 with a rider on", 0.5f, "0.5", 1.3f, true},
      {"2.5 with a rider on", 0.5f, "2.5", 2.5f, false},
  };
  // The script sets the total mass, rider included. With a rider on, 0.5 is refused because taking
  // off the rider's 1 would leave -0.5; 2.5 is accepted and leaves 1.5. A refused call keeps the
  // old mass and logs one warning, while 0 is ignored silently.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Mass and position are reset directly before the rider steps on, so each case starts from
    // 0.3, or 1.3 with a rider.
    pRope->m_Spring.m_fM = 0.3f;
    pRope->m_fZolPos = -1.0f;
    pRope->SetZolPosition(c.rider);
    s_Traces.clear();
    Run((std::string("TightropeSetMass(gLSO.Rope, ") + c.mass + ")").c_str());
    EXPECT_FLOAT_EQ(c.expected, pRope->m_Spring.m_fM);
    EXPECT_EQ(c.refused ? 1 : 0, CountTraces("is refused"));
    pRope->ClearZolPosition();
    EXPECT_GT(pRope->m_Spring.m_fM, 0.0f) << "the rider left";
  }
}

TEST_F(TightropeWorld, TheWalkersRopeIsPushedThroughItsMode) {
  ETightropeEntity* pRope = Rope("Rope", {EVec3(0, 0, 0), EVec3(600, 0, 0)});
  app.InitControlHandlers();
  auto* pMode = static_cast<ETightropeControlHandler*>(app.GetControlHandler(kCONTROL_TIGHTROPE2));
  EXPECT_EQ("nil", Str("TightropeGetRope()"));
  // With no rope in the mode the call must simply do nothing.
  Run("TightropeAddVel(100, 0)");
  pMode->m_pRope = pRope;
  pMode->m_bFacingForward = false;
  EXPECT_EQ("Rope", Str("NameOf(TightropeGetRope())"));
  pRope->m_Spring.m_State = BodyState(0.0f, 20.0f, 0.0f, 50.0f);
  // Facing backwards flips the side push: 20 - 100 = -80. A zero argument does not leave its
  // velocity alone but stops it, so the sag velocity drops from 50 to 0.
  Run("TightropeAddVel(100, 0)");
  EXPECT_FLOAT_EQ(-80.0f, pRope->m_Spring.m_State.fSideVel);
  EXPECT_EQ(0.0f, pRope->m_Spring.m_State.fSagVel);
  pMode->m_bFacingForward = true;
  // The same rule the other way round: the zero side argument clears the -80, and 30 is added to a
  // sag velocity of 0.
  Run("TightropeAddVel(0, 30)");
  EXPECT_EQ(0.0f, pRope->m_Spring.m_State.fSideVel);
  EXPECT_FLOAT_EQ(30.0f, pRope->m_Spring.m_State.fSagVel);
  // The handler belongs to the app, so it must not keep pointing at this test's rope.
  pMode->m_pRope = nullptr;
}

TEST_F(TightropeWorld, TheRopeIsDrawnAsSagsOrWithAKinkAtTheRider) {
  ETightropeEntity* pRope = Rope("Rope", {EVec3(0, 0, 0), EVec3(600, 0, 0)});
  pRope->m_vRight = EVec3(0, 0, 1);
  // The rest sag of the bare rope, 0.3 * -1500 / 80.
  pRope->m_Spring.m_State.fSag = -5.625f;
  std::vector<Ribbon> ribbons = Draw(pRope);
  ASSERT_EQ(1u, ribbons.size());
  ASSERT_EQ(7u, ribbons[0].points.size());
  EXPECT_FALSE(ribbons[0].bStraight);
  // One point per 100 units, each at the sag times sin(pi t): half of -5.625 at x = 100 and 0.866
  // of it at x = 200.
  const float ys[] = {0.0f, -2.8125f, -4.8714f, -5.625f, -4.8714f, -2.8125f, 0.0f};
  for (int k = 0; k < 7; ++k) {
    EXPECT_NEAR(100.0f * (float)k, ribbons[0].points[k].x, 1e-3f) << k;
    EXPECT_NEAR(ys[k], ribbons[0].points[k].y, 1e-3f) << k;
  }

  pRope->SetZolPosition(0.5f);
  pRope->m_Spring.m_State.fSag = -24.375f;
  ribbons = Draw(pRope);
  ASSERT_EQ(1u, ribbons.size());
  EXPECT_TRUE(ribbons[0].bStraight);
  // The rider at x = 300 gets a flat stretch 25 units to either side at the full sag, with
  // straight runs to the ends. Smoothing must be off, or the corners would be rounded.
  const std::vector<EVec3> kink = {EVec3(0, 0, 0), EVec3(275, -24.375f, 0), EVec3(325, -24.375f, 0),
                                   EVec3(600, 0, 0)};
  ASSERT_EQ(kink.size(), ribbons[0].points.size());
  for (size_t i = 0; i < kink.size(); ++i) EXPECT_TRUE(Near(kink[i], ribbons[0].points[i])) << i;

  // A rope without a line shape draws as a plain mesh.
  ETightropeEntity* pPlain = ETightropeEntity::Create(app.m_pLevelDomain, "Plain");
  pPlain->SetVisible(true);
  EXPECT_TRUE(Draw(pPlain).empty());
  EXPECT_TRUE(pPlain->GetVisible());
}

// ---- Trapezes ----

class TrapezeWorld : public ScriptPhysicsTest {
protected:
  // The meshes (which own their models) go once their entities are gone;
  // the trees outlive them.
  void TearDown() override {
    // The base teardown goes first because it removes the entities that still use these meshes.
    ScriptPhysicsTest::TearDown();
    for (EMesh* pMesh : m_Meshes) delete pMesh;
  }
  // A trapeze whose collision spans y from y0 to y1 and z from -40 to 60.
  ETrapezeEntity* Trapeze(const char* szName, float y0, float y1) {
    quadgeometry::QuadGeometry g;
    // The quad is centred on z = 10 with a half extent of 50, which gives the uneven range -40 to
    // 60 and lets a test tell left from right.
    g.Quad(EVec3(0, (y0 + y1) * 0.5f, 10), EVec3(1, 0, 0), EVec3(0, (y1 - y0) * 0.5f, 0), EVec3(0, 0, 50));
    std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(g.v, g.p, 317);
    quadgeometry::NamedTreeReader s(bytes, 317, "trapeze.col");
    ECollisionTree* pTree = new ECollisionTree();
    EXPECT_TRUE(pTree->Read(s));
    m_Trees.emplace_back(pTree);
    EModel* pModel = new EModel();
    pModel->m_pCollisionTree = pTree;
    EMesh* pMesh = new EMesh();
    pMesh->SetModel(pModel);
    m_Meshes.push_back(pMesh);
    pMesh->Instantiate();  // the entity's use
    ETrapezeEntity* e = ETrapezeEntity::Create(app.m_pLevelDomain, szName);
    EXPECT_TRUE(e->AttachScript("test.Thing", szName, nullptr, false, true, false));
    e->SetMesh(pMesh, false);
    return e;
  }
  std::vector<std::unique_ptr<ECollisionTree>> m_Trees;
  std::vector<EMesh*> m_Meshes;
};

TEST_F(TrapezeWorld, TheBarsLengthAndExtentsComeFromItsCollision) {
  // The length is the drop from the pivot at y = 0 to the top of the collision, and at least 50. A
  // top of -280 gives 280, while tops of 10 and 0 both give 50. The lower edge plays no part.
  struct Case {
    float y0, y1, length;
  } cases[] = {{-300, 10, 50}, {-300, -280, 280}, {-200, 0, 50}, {-400, -120, 120}};
  int n = 0;
  for (const Case& c : cases) {
    ETrapezeEntity* e = Trapeze(("T" + std::to_string(n++)).c_str(), c.y0, c.y1);
    ASSERT_TRUE(e->InitTrapeze());
    EXPECT_FLOAT_EQ(c.length, e->GetTrapezePhysics()->GetLength()) << c.y0 << " " << c.y1;
    // The left width is a signed coordinate, not a distance.
    EXPECT_FLOAT_EQ(-40.0f, e->GetLeftWidth());
    EXPECT_FLOAT_EQ(60.0f, e->GetRightWidth());
  }
  ETrapezeEntity* pBare = ETrapezeEntity::Create(app.m_pLevelDomain, "Bare");
  // Without a mesh there is nothing to measure, so setup fails, but the entity still has its
  // collidee physics.
  EXPECT_FALSE(pBare->InitTrapeze());
  EXPECT_EQ((uint32_t)PHYSICS_COLLIDEE, pBare->GetPhysics()->GetFlags());
  EXPECT_EQ(CPT_Triangles, pBare->GetPhysics()->GetCollisionType());
  EXPECT_TRUE(pBare->IsA(EntityType_Trapeze));
}

TEST_F(TrapezeWorld, EnergyIsBoundedAndAFreeSwingDiesAway) {
  ETrapezeEntity* e = Trapeze("Swing", -300, -200);
  ASSERT_TRUE(e->InitTrapeze());
  ETrapezePhysics* p = e->GetTrapezePhysics();
  ASSERT_FLOAT_EQ(200.0f, p->GetLength());
  EXPECT_FLOAT_EQ(522000.0f, p->GetEnergyBound());
  // The highest angle is where all energy has become height: acos(1 - E / 580000) at this length,
  // so 20000 gives 15.09 degrees. The factor 57.29578 turns radians into degrees.
  EXPECT_NEAR(15.09f, p->GetMaxTheta(20000.0f) * 57.29578f, 0.01f);
  EXPECT_NEAR(46.40f, p->GetMaxTheta(180000.0f) * 57.29578f, 0.01f);

  Run("TrapezeSetMaxEnergyPct(gLSO.Swing, 5)");
  // The script's value is clamped to the range 0.1 to 2.
  EXPECT_FLOAT_EQ(2.0f, p->GetEnergyBoundPct());
  Run("TrapezeSetMaxEnergyPct(gLSO.Swing, 0)");
  EXPECT_FLOAT_EQ(0.1f, p->GetEnergyBoundPct());
  p->SetEnergyBoundPct(0.45f);

  p->SetOmega(1.0f);
  // Kinetic energy is half of (length * omega) squared, 20000 at 1 rad/s. Taking 30000 leaves
  // -10000, which becomes a swing the other way at sqrt(2 * 10000) / 200 = 0.7071.
  p->AddKineticEnergy(-30000.0f);
  EXPECT_NEAR(-0.7071f, p->GetOmega(), 1e-4f) << "taking more than the swing holds turns it round";
  p->SetOmega(1.0f);
  p->AddKineticEnergy(60000.0f);
  // 20000 + 60000 = 80000, four times the energy and so twice the speed.
  EXPECT_NEAR(2.0f, p->GetOmega(), 1e-4f);

  // At rest nothing moves.
  p->SetOmega(0.0f);
  EMat4 m = p->GetRelTrans();
  EXPECT_EQ(0u, p->Move(m, 1.0f / 60.0f));

  // A free swing from the bottom at 1 rad/s.
  Run("TrapezeSetSwingSpeed(gLSO.Swing, 57.29578)");
  EXPECT_NEAR(1.0f, p->GetOmega(), 1e-5f);
  EXPECT_NEAR(57.29578f, Num("TrapezeGetSwingSpeed(gLSO.Swing)"), 1e-3f);
  const float E0 = p->CalculateEnergy();
  ASSERT_FLOAT_EQ(20000.0f, E0);
  // One second in 60 steps. Move works on the matrix it is given, so each step reads the current
  // transform and writes the result back before the next.
  for (int i = 0; i < 60; ++i) {
    m = p->GetRelTrans();
    ASSERT_EQ(2u, p->Move(m, 1.0f / 60.0f));
    p->SetRelRotation(m, false);
  }
  EXPECT_NEAR(0.466f, p->CalculateEnergy() / E0, 0.005f);

  // Below an energy of 1 it stops outright.
  Run("TrapezeSetSwingSpeed(gLSO.Swing, 0.2)");
  // Rotation and angle both go back to the bottom, since leftover height would count as energy:
  // about 0.11 degrees is already enough to reach 1.
  p->SetRelRotation(p->GetOriginalOrientation(), false);
  p->m_fTheta = 0.0f;
  m = p->GetRelTrans();
  // The step that stops the swing still reports movement; only the next call returns 0.
  EXPECT_EQ(2u, p->Move(m, 1.0f / 60.0f));
  EXPECT_EQ(0.0f, p->GetOmega());
  EXPECT_EQ(0.0f, p->GetTheta());
  EXPECT_EQ(0u, p->Move(m, 1.0f / 60.0f));
}

TEST_F(TrapezeWorld, ConstantEnergyMovesOnlyToReachableAngles) {
  ETrapezeEntity* e = Trapeze("Swing", -300, -200);
  ASSERT_TRUE(e->InitTrapeze());
  ETrapezePhysics* p = e->GetTrapezePhysics();
  p->SetOmega(1.0f);
  const float E = p->CalculateEnergy();
  // Raising the bar to 0.2 rad costs about 11560 of the 20000, so the speed falls to about 0.65
  // rad/s and keeps its direction.
  p->SetTheta_ConstantEnergy(0.2f);
  EXPECT_FLOAT_EQ(0.2f, p->GetTheta());
  EXPECT_NEAR(E, p->CalculateEnergy(), 1.0f);
  EXPECT_GT(p->GetOmega(), 0.0f);
  const float fOmega = p->GetOmega();
  // An angle the energy cannot reach is rejected as a whole: neither angle nor speed changes, and
  // the angle is not clamped to the limit.
  p->SetTheta_ConstantEnergy(1.0f);  // beyond the 15-degree reach
  EXPECT_FLOAT_EQ(0.2f, p->GetTheta());
  EXPECT_FLOAT_EQ(fOmega, p->GetOmega());
}

}  // namespace
