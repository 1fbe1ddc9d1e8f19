// The trapeze mode on a trapeze of length 200: taking hold with the
// player's momentum, the swing reports, and the dismount: refused early,
// let go for lack of energy, or scheduled for the best angle.
#include "AttachBench.h"
#include "Entity/TrapezeEntity.h"
#include "Game/TrapezeControlHandler.h"
#include "TWUtil/ErrorManager.h"

namespace {

using namespace attachbench;

// The trapeze's pivot is at y 400 and its bar 200 below. Tests take hold through the on-foot
// handler, set the swing by hand with Pose, and run single frames at chosen times after the grab,
// so that no result depends on a simulated swing.
class TrapezeBench : public AttachBench {
protected:
  void SetUp() override {
    AttachBench::SetUp();
    if (HasFatalFailure()) return;
    m_pMode = static_cast<ETrapezeControlHandler*>(m_H.App().GetControlHandler(kCONTROL_TRAPEZE));
    // The dismount tests count developer traces, so these are switched on here; the earlier
    // setting is kept for TearDown to put back.
    m_bDeveloper = g_ErrorManager.IsEnabled(TT_Developer1);
    g_ErrorManager.SetEnabled(TT_Developer1, true);
    // Its collision spans y from -300 to -200 and z from -40 to 60.
    quadgeometry::QuadGeometry g;
    // The two half-sizes of 50 around the centre (0, -250, 10) give the spans named above. The top
    // edge, 200 below the origin, agrees with the length checked at the end.
    g.Quad(EVec3(0, -250, 10), EVec3(1, 0, 0), EVec3(0, 50, 0), EVec3(0, 0, 50));
    std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(g.v, g.p, 317);
    quadgeometry::NamedTreeReader s(bytes, 317, "trapeze.col");
    ASSERT_TRUE(m_TrapezeTree.Read(s));
    EModel* pModel = new EModel();
    // The model points at the fixture's own tree, which must therefore outlive the mesh; TearDown
    // deletes the mesh while the members still exist.
    pModel->m_pCollisionTree = &m_TrapezeTree;
    m_pTrapezeMesh = new EMesh();
    m_pTrapezeMesh->SetModel(pModel);
    m_pTrapezeMesh->Instantiate();  // the entity's use
    m_pTrapeze = Prop<ETrapezeEntity>("Trapeze", "global.props.Trapeze");
    m_pTrapeze->SetMesh(m_pTrapezeMesh, false);
    m_pTrapeze->GetPhysics()->SetAbsPosition(EVec3(0, 400, 0), true);
    ASSERT_TRUE(m_pTrapeze->InitTrapeze());
    m_pSwing = m_pTrapeze->GetTrapezePhysics();
    ASSERT_FLOAT_EQ(200.0f, m_pSwing->GetLength());
  }
  void TearDown() override {
    // A test may end while the player still hangs, so he is detached before the bench is taken
    // down.
    if (m_H.Player()->GetPhysics()->GetAttachParent()) m_H.Player()->GetPhysics()->DetachFromParent();
    g_ErrorManager.SetEnabled(TT_Developer1, m_bDeveloper);
    AttachBench::TearDown();
    delete m_pTrapezeMesh;
  }
  // The player touches the bar facing +x with the velocity and takes it.
  void Grab(const EVec3& velocity) {
    BackOnFoot();
    // The grab happens at time 10, and Frame counts its seconds from here. A second Grab in one
    // test therefore starts the half-second wait again.
    m_H.SetSimTime(10.0, 1.0f / 60.0f);
    // A height of 80 is 120 below the resting bar, since 400 - 200 - 120 = 80.
    Place(EVec3(0, 80, 0), EVec3(1, 0, 0));
    m_H.SetVelocity(velocity);
    m_H.SetAction(kAS_Jump);
    // Sets by hand what a collision with the trapeze would leave behind, so that the attach can be
    // tried without running the physics.
    m_pPhysics->SetCollidedWithEntity(m_pTrapeze);
    m_H.SetStateBit(PHYSICSSTATE_HITTRAPEZE, true);
    ASSERT_TRUE(m_pFoot->TryAttachTrapeze());
    ASSERT_EQ(kCONTROL_TRAPEZE, Type());
  }
  // Swings the trapeze to the angle (degrees) at the rate (radians a second).
  void Pose(float fDegrees, float fOmega) {
    // Angle, rate and rotation have to be set together, or the swing's numbers and the bar's real
    // place disagree. The stored angle is in radians, while the rotation matrix takes degrees.
    m_pSwing->m_fTheta = fDegrees * 0.017453292f;
    m_pSwing->SetOmega(fOmega);
    m_pSwing->SetRelRotation(m_pSwing->GetOriginalOrientation() * MatrixRotateZ(fDegrees), false);
  }
  void Frame(const Input& in, float fSince) {
    m_H.SetSimTime(10.0 + fSince, 1.0f / 60.0f);
    m_pMode->HandleControls_Internal(*const_cast<Input*>(&in));
  }
  static Input Jump() {
    Input in;
    in.m_aButtonPressed[kBUTTON_A] = 1;
    return in;
  }

  ETrapezeControlHandler* m_pMode = nullptr;
  ETrapezeEntity* m_pTrapeze = nullptr;
  ETrapezePhysics* m_pSwing = nullptr;
  ECollisionTree m_TrapezeTree;
  EMesh* m_pTrapezeMesh = nullptr;
  bool m_bDeveloper = false;
};

TEST_F(TrapezeBench, TheArrivalSpeedStartsTheSwing) {
  // An earlier rate of 10 makes no difference to the result, but at 25 the swing keeps half of its
  // own, 12.5, instead of the 4.2 from the arrival.
  struct Case {
    const char* what;
    float omegaBefore;  // radians a second
    float omegaAfter;
  } cases[] = {{"at rest", 0.0f, 4.2f}, {"swinging slowly", 10.0f, 4.2f}, {"swinging fast", 25.0f, 12.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pose(0.0f, c.omegaBefore);
    Grab(EVec3(600, 0, 0));
    EXPECT_NEAR(c.omegaAfter, m_pSwing->GetOmega(), 1e-3f);
    EXPECT_EQ(EVec3(0, 0, 0), m_pPhysics->GetVelocity());
    EXPECT_TRUE(m_H.Player()->InAction(kAS_Trapeze_Idle));
    EXPECT_EQ(m_pTrapeze, m_pMode->GetActionItem());
    if (c.omegaBefore == 0.0f) {
      // The swing speed is in degrees a second: 4.2 x 57.296 = 240.64.
      EXPECT_NEAR(240.64f, m_pSwing->GetSwingSpeed(), 0.01f);
    }
  }
}

TEST_F(TrapezeBench, ALevelChangeResetsTheHandlersCommonState) {
  // The fields get values other than zero, so the checks can tell a reset from a field that was
  // never touched.
  m_pMode->m_eHandsState = 2;
  m_pMode->m_fBlinkTimer = 7.0f;
  m_pMode->m_fAttachTime = 3.0f;
  m_pMode->m_fAngle = 20.0f;
  m_pMode->LevelInit();
  EXPECT_EQ(0, m_pMode->m_eHandsState);
  EXPECT_EQ(0.0f, m_pMode->m_fBlinkTimer);
  EXPECT_EQ(0.0f, m_pMode->m_fAttachTime);
  EXPECT_EQ(0.0f, m_pMode->m_fAngle);
}

TEST_F(TrapezeBench, TheTrapezesScriptHearsTheSwingPassTheBottom) {
  Grab(EVec3(0, 0, 0));
  m_H.Listen(m_pTrapeze->GetScriptObject(), "PlayerSwing");
  Pose(-10.0f, 0.05f);
  Frame(Input(), 0.1f);
  // Drops whatever the first frame reported; that frame just tells the handler which side the
  // swing is on.
  m_H.TakeLog();
  Pose(-8.0f, 0.05f);
  Frame(Input(), 0.2f);
  EXPECT_TRUE(m_H.TakeLog().empty()) << "the same side";
  Pose(10.0f, 0.05f);
  Frame(Input(), 0.3f);
  std::vector<std::string> log = m_H.TakeLog();
  ASSERT_EQ(1u, log.size());
  // Compares the start of the call alone, which leaves the number's decimals and anything after it
  // open.
  EXPECT_EQ(0u, log[0].find("PlayerSwing(10")) << log[0] << " (200 x 0.05)";
}

TEST_F(TrapezeBench, JumpInTheFirstHalfSecondDoesNothingAndWithoutEnergyLetsGo) {
  Grab(EVec3(0, 0, 0));
  // Multiplying by this sign makes a positive rate or angle mean forward for the player, whichever
  // way the trapeze counts its angle.
  const float sign = m_pMode->m_fFacingSign;
  // A pendulum that reaches 63 degrees from 4 rad/s gets to only about 7.5 degrees from 0.5, far
  // short of the 45 wanted for a leap.
  Pose(0.0f, 0.5f * sign);
  Frame(Jump(), 0.4f);
  EXPECT_EQ(kCONTROL_TRAPEZE, Type());
  // The early press is dropped, not stored, so the dismount at 0.6 comes from the second press.
  EXPECT_FALSE(m_pMode->m_bDismountRequested);
  Frame(Jump(), 0.6f);
  EXPECT_EQ(1, m_H.CountTraces("Too little energy."));
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  EXPECT_EQ(nullptr, m_pPhysics->GetAttachParent());
  EXPECT_TRUE(Near(m_pTrapeze->GetTangentialVel(), m_pPhysics->GetVelocity(), 1e-3f));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Fall));
  // For half a second he may not attach again, and he ignores the trapeze he left; otherwise he
  // could catch it again while still touching it.
  EXPECT_EQ(0.5f, m_pPhysics->GetNoAttachTime());
  EXPECT_EQ(m_pTrapeze, m_pPhysics->GetCollideIgnoreEntity());
}

TEST_F(TrapezeBench, AScheduledDismountWaitsForFortyFiveDegrees) {
  Grab(EVec3(0, 0, 0));
  const float sign = m_pMode->m_fFacingSign;
  // 4 rad/s reaches 63 degrees.
  Pose(0.0f, 4.0f * sign);
  // This is the one press in the test. The later frames have empty input, so the leap at 46
  // degrees shows that the request is remembered.
  Frame(Jump(), 0.6f);
  EXPECT_EQ(1, m_H.CountTraces(sign > 0 ? "Desired dismount at 45.0" : "Desired dismount at -45.0"));
  EXPECT_EQ(1, m_H.CountTraces("Delaying dismount (delta 45.0)")) << "at once, from the bottom";
  EXPECT_EQ(kCONTROL_TRAPEZE, Type());
  Pose(20.0f * sign, 3.0f * sign);
  Frame(Input(), 0.7f);
  // The delta is what is left to the wanted angle: 45 - 20 = 25. At 46 nothing is left and the
  // dismount goes ahead.
  EXPECT_EQ(1, m_H.CountTraces("Delaying dismount (delta 25.0)"));
  EXPECT_EQ(kCONTROL_TRAPEZE, Type());
  Pose(46.0f * sign, 2.0f * sign);
  Frame(Input(), 0.8f);
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  EXPECT_EQ(0.5f, m_pPhysics->GetNoAttachTime());
  EXPECT_EQ(m_pTrapeze, m_pPhysics->GetCollideIgnoreEntity());
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Fall));
  // Launched from 120 below the bar at 45 degrees: 320 from the pivot.
  EXPECT_NEAR(320.0f, (m_pPhysics->GetAbsPosition() - EVec3(0, 400, 0)).Length(), 1.0f);
  EXPECT_GT(m_pPhysics->GetVelocity().Length(), 1.0f);
  EXPECT_NEAR(46.0f * sign, m_pSwing->GetTheta() * 57.29578f, 0.01f) << "the trapeze keeps its own swing";
}

TEST_F(TrapezeBench, JumpOnASlowBackSwingTurnsTheSwingRound) {
  Grab(EVec3(0, 0, 0));
  const float sign = m_pMode->m_fFacingSign;
  // Swinging back at 20 degrees a second from 60 degrees: energy to spare;
  // turned round, the swing is already past 45 and the leap is made.
  Pose(60.0f * sign, -0.349f * sign);
  Frame(Jump(), 0.6f);
  EXPECT_EQ(1, m_H.CountTraces("Desired dismount at"));
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  // The rate has the same size but the opposite sign, so the trapeze itself was turned and not
  // just the player's leap.
  EXPECT_NEAR(0.349f * sign, m_pSwing->GetOmega(), 1e-3f);
  // Swinging back faster from where leaping now would fall short: let go.
  Grab(EVec3(0, 0, 0));
  // This is 40 degrees a second, twice the rate above, from the same angle; here the rate must
  // come through unchanged.
  Pose(60.0f * sign, -0.7f * sign);
  Frame(Jump(), 0.6f);
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  EXPECT_NEAR(-0.7f * sign, m_pSwing->GetOmega(), 1e-3f) << "not turned round";
}

}  // namespace
