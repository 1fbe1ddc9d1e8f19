// The cantilever mode hanging from a rope: the arrival swing, the pendulum
// and its energy, pumping and damping, letting go at the bottom, the jump
// launch, an obstructed mount and a rope that may not be hung from.
#include <cstdlib>

#include "AttachBench.h"
#include "Entity/TightropeEntity.h"
#include "Game/CantileverControlHandler.h"
#include "TWUtil/ErrorManager.h"

namespace {

using namespace attachbench;

// Drives the hanging mode step by step on a bench with one rope or bar and checks the swing state,
// the script messages and the mode that follows. Rope builds the prop and listens to it, Hang puts
// the player on it, Frame runs one step of the mode, and RopeLog delivers the queued messages and
// reads them back. RopeLog works on the rope that Hang stored, so Hang has to come first. Hang
// also sets the clock to 10 s with steps of 1/60 s, which later expected numbers count on. The
// tests of the swing alone write m_State directly and need no rope.
class CantileverBench : public AttachBench {
protected:
  void SetUp() override {
    AttachBench::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the lines below would run on a half-built bench.
    if (HasFatalFailure()) return;
    m_pMode = static_cast<ECantileverControlHandler*>(m_H.App().GetControlHandler(kCONTROL_CANTILEVER));
    // The camera looks along +z, the way Hang turns the player, so a stick at y = -100 points
    // along the player's own forward direction.
    m_H.PoseCamera(EVec3(300, 0, -600), EVec3(0, 0, 1));
    // The error manager is global to the process, so the channel's former state is kept here and
    // put back in TearDown for the tests that follow.
    m_bDeveloper = g_ErrorManager.IsEnabled(TT_Developer1);
    g_ErrorManager.SetEnabled(TT_Developer1, true);
  }
  void TearDown() override {
    g_ErrorManager.SetEnabled(TT_Developer1, m_bDeveloper);
    AttachBench::TearDown();
  }
  // A rope along x from 0 to 600 that may be hung from.
  ETightropeEntity* Rope(const std::string& fields = "self.bCantilever = 1 self.bTightrope = 1") {
    ETightropeEntity* pRope = Prop<ETightropeEntity>("Rope", "global.props.Tightrope", fields);
    Line(pRope, {EVec3(0, 0, 0), EVec3(600, 0, 0)}, {}, 90.0f, ELineCollision::kTIME_PointIndex);
    // The rope runs along x, so a right vector along z matches the direction in which Hang sends
    // the player across it.
    pRope->m_vRight = EVec3(0, 0, 1);
    pRope->SetBouncy(false);
    m_H.Listen(pRope->GetScriptObject(), "PlayerAttach");
    m_H.Listen(pRope->GetScriptObject(), "PlayerDetach");
    return pRope;
  }
  // The player jumps up to the rope from 100 below it, crossing it at the
  // speed, and takes hold.
  void Hang(ETightropeEntity* pRope, float fSpeed = 0.0f) {
    m_pRope = pRope;
    // Going back on foot first lets a test call Hang again while the player still hangs, as the
    // loop over arrival speeds does.
    BackOnFoot();
    m_H.SetSimTime(10.0, 1.0f / 60.0f);
    Place(EVec3(300, -100, 0), EVec3(0, 0, 1));
    m_H.SetVelocity(EVec3(0, 0, fSpeed));
    m_H.SetAction(kAS_Jump);
    EMemMark mark(*GetThreadLocalStack());
    // A failed ASSERT ends Hang but not the test that called it, so the tests that depend on the
    // hold check Type() as well.
    ASSERT_TRUE(m_pFoot->TryAttachNewTightrope(BodyHits(), EVec3(0, 0, 0), 0.0f));
  }
  // Calls the mode's own step directly, without the shared preamble of HandleControls. The cast is
  // needed because the mode takes a non-const record while the tests pass temporaries.
  void Frame(const Input& in) { m_pMode->HandleControls_Internal(*const_cast<Input*>(&in)); }
  static Input Press(int iButton, Input in = Input()) {
    in.m_aButtonPressed[iButton] = 1;
    return in;
  }
  // The number a message carried.
  static float Arg(const std::string& line) { return (float)atof(line.c_str() + line.find('(') + 1); }

  // The rope's script takes the messages sent to it; the log of what it
  // heard.
  std::vector<std::string> RopeLog() {
    // Messages wait in the script object's queue until they are processed, so reading the log
    // without this step would miss them.
    m_pRope->GetScriptObject()->ProcessMessages(m_H.App().GetScriptVM()->GetGlobalState());
    return m_H.TakeLog();
  }

  ECantileverControlHandler* m_pMode = nullptr;
  ETightropeEntity* m_pRope = nullptr;
  bool m_bDeveloper = false;
};

TEST_F(CantileverBench, TheArrivalSpeedStartsTheSwing) {
  ETightropeEntity* pRope = Rope();
  // The speed across the rope becomes degrees per second at a radius of 60: 600 / 60 = 10 rad/s =
  // 572.96. The same sum gives -859.4 for -900, so the expected -600 shows the limit.
  struct Case {
    float speed, omega;
  } cases[] = {{600, 572.96f}, {0, 0}, {-900, -600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Hang(pRope, c.speed);
    ASSERT_EQ(kCONTROL_CANTILEVER, Type());
    EXPECT_NEAR(c.omega, m_pMode->m_State.fOmega, 0.01f);
    // The swing starts 0.05 s of travel before the bottom, on the side the player came from:
    // 572.96 * -0.05 = -28.65 degrees.
    EXPECT_NEAR(c.omega * -0.05f, m_pMode->m_State.fTheta, 0.01f);
    EXPECT_EQ(EVec3(0, 0, 0), m_pPhysics->GetVelocity());
    EXPECT_TRUE(m_H.Player()->InAction(kAS_Cantilever_Hang));
    // The player holds on at x = 300 of a rope 600 long, which is half way.
    EXPECT_NEAR(0.5f, m_pMode->m_fT, 1e-4f);
    EXPECT_NEAR(0.0f, m_pPhysics->GetAbsPosition().y, 1e-3f) << "snapped to the rope's height";
    // (The hang before, if any, was left on the way: "PlayerDetach".)
    std::vector<std::string> attach;
    for (const std::string& line : RopeLog()) {
      if (line.find("PlayerAttach(") == 0) attach.push_back(line);
    }
    ASSERT_EQ(1u, attach.size());
    // The script hears the angular speed with its sign turned round.
    EXPECT_NEAR(-c.omega, Arg(attach[0]), 0.01f);
  }
}

TEST_F(CantileverBench, EnergyIsPumpedInAndBounded) {
  // Energy is a fraction of what a full loop needs, and at the bottom it goes with the square of
  // the speed. Fraction 1 is about 496.19 degrees per second, so 0.35 from rest gives 496.19 *
  // sqrt(0.35) = 293.55 and a bound of 1.08 gives 515.66. The sign of a pump is its direction:
  // against a swing of 400 it leaves sqrt(400^2 - 293.55^2) = 271.71.
  struct Case {
    const char* what;
    float theta, omega;
    float energy;  // AddEnergy; 0: none
    float bound;   // BoundEnergy; negative: none
    float result;
  } cases[] = {
      {"forward pump from rest", 0, 0, 0.35f, -1, 293.55f},
      {"back pump from rest", 0, 0, -0.2f, -1, -221.91f},
      {"forward bound at the bottom", 0, 600, 0, 1.08f, 515.66f},
      {"back bound at the bottom", 0, -600, 0, 0.8f, -443.81f},
      {"below the bound", 0, 300, 0, 1.08f, 300},
      {"a pump against the swing slows it", 0, 400.0f, -0.35f, -1, 271.71f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_pMode->m_State = CantiState(c.theta, c.omega);
    if (c.energy != 0.0f) m_pMode->AddEnergy(c.energy);
    if (c.bound >= 0.0f) m_pMode->BoundEnergy(c.bound);
    EXPECT_NEAR(c.result, m_pMode->m_State.fOmega, 0.02f);
  }
}

TEST_F(CantileverBench, ThePendulumStepAndTheReleasedStick) {
  m_H.SetSimTime(10.0, 1.0f / 60.0f);
  m_pMode->m_State = CantiState(90.0f, 0.0f);
  m_pMode->HC_Integrate();
  // From rest at 90 degrees one step of 1/60 s gains -17.9049 of speed. The angle moves by the
  // mean of old and new speed, 17.9049 / 2 / 60 = 0.1492, hence 89.8508.
  EXPECT_NEAR(89.8508f, m_pMode->m_State.fTheta, 1e-3f);
  EXPECT_NEAR(-17.9049f, m_pMode->m_State.fOmega, 1e-3f);
  EXPECT_EQ(90.0f, m_pMode->m_fPrevTheta);

  // Below the horizontal a released stick damps the swing by 2 a second.
  m_pMode->m_fPendingEnergy = 0.0f;
  m_pMode->m_State = CantiState(10.0f, 100.0f);
  m_pMode->HC_ApplyInput(0.0f);
  const CantiState damped = m_pMode->m_State;
  // HC_ApplyInput also takes the pendulum step, so the comparison state is damped by hand to 96.67
  // and then integrated the same way.
  m_pMode->m_State = CantiState(10.0f, 100.0f * (1.0f - 2.0f / 60.0f));
  m_pMode->HC_Integrate();
  EXPECT_NEAR(m_pMode->m_State.fOmega, damped.fOmega, 1e-3f);
  EXPECT_NEAR(m_pMode->m_State.fTheta, damped.fTheta, 1e-3f);

  // A forward push from rest feeds 0.35 of the loop energy at 3 a second.
  m_pMode->m_State = CantiState(0.0f, 0.0f);
  m_pMode->HC_ApplyInput(1.0f);
  // One step takes 3 / 60 = 0.05 out of the 0.35, leaving 0.3 pending. The part taken gives 496.19
  // * sqrt(0.05), about 110.95 degrees per second.
  EXPECT_NEAR(0.3f, m_pMode->m_fPendingEnergy, 1e-5f);
  EXPECT_NEAR(110.99f, m_pMode->m_State.fOmega, 0.5f);
}

TEST_F(CantileverBench, CancelLetsGoOnlyNearTheBottomAndSlow) {
  ETightropeEntity* pRope = Rope();
  Hang(pRope);
  // Throws away the attach message, so that the log read at the end holds nothing but the letting
  // go.
  RopeLog();
  // At 60 degrees the press cannot act yet, but it stays in m_eRequest. The two later frames carry
  // no press and still act on it.
  m_pMode->m_State = CantiState(60.0f, 100.0f);
  Frame(Press(kBUTTON_B));
  EXPECT_EQ(kCONTROL_CANTILEVER, Type());
  EXPECT_EQ(ECantileverControlHandler::kDISMOUNT_LetGo, m_pMode->m_eRequest);
  m_pMode->m_State = CantiState(10.0f, 300.0f);
  Frame(Input());
  EXPECT_EQ(kCONTROL_CANTILEVER, Type()) << "too fast";
  m_pMode->m_State = CantiState(10.0f, 100.0f);
  const float y = m_pPhysics->GetAbsPosition().y;
  Frame(Input());
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  EXPECT_NEAR(y - 190.0f, m_pPhysics->GetAbsPosition().y, 1e-2f);
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Fall));
  EXPECT_EQ(EVec3(0, 0, 0), m_pPhysics->GetVelocity());
  EXPECT_EQ(0.2f, m_pPhysics->GetNoAttachTime());
  const std::vector<std::string> log = RopeLog();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(0u, log[0].find("PlayerDetach("));
  // A position of -1 on the rope means that nobody is on it.
  EXPECT_EQ(-1.0f, pRope->GetZolPosition()) << "the rider left";
}

TEST_F(CantileverBench, JumpLaunchesOnlySwingingForwardFast) {
  ETightropeEntity* pRope = Rope();
  Hang(pRope);
  m_pMode->m_State = CantiState(0.0f, -300.0f);
  Frame(Press(kBUTTON_A, Stick(0, -100)));
  EXPECT_EQ(1, m_H.CountTraces("No speed for dismount: -300"));
  EXPECT_EQ(kCONTROL_CANTILEVER, Type());

  // The tick is static and outlives a test, so it is cleared to make sure the value checked below
  // comes from this launch.
  EControlHandler::sm_dwEnglishResumeTick = 0.0f;
  m_pMode->m_State = CantiState(0.0f, 300.0f);
  Frame(Press(kBUTTON_A, Stick(0, -100)));
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  // 800 along (0, 0.5, 0.866) of the player's frame, who faces +z.
  EXPECT_TRUE(Near(EVec3(0, 400, 692.82f), m_pPhysics->GetVelocity(), 0.05f)) << Str(m_pPhysics->GetVelocity());
  // The clock stands at 10 s, so one second more is 11000 in milliseconds.
  EXPECT_NEAR(11000.0f, EControlHandler::sm_dwEnglishResumeTick, 0.5f) << "no steering for a second";
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Fall));
}

TEST_F(CantileverBench, HangingStillJumpClimbsOntoAWalkableRope) {
  ETightropeEntity* pRope = Rope();
  Hang(pRope);
  m_pMode->m_State = CantiState(5.0f, 10.0f);
  // The rope's spring is put to rest so that the sag speed of -400 can come from nothing but the
  // climb.
  pRope->m_Spring.m_State = BodyState();
  Frame(Press(kBUTTON_A));
  EXPECT_EQ(kCONTROL_TIGHTROPE2, Type());
  EXPECT_EQ(-400.0f, pRope->m_Spring.m_State.fSagVel);
}

TEST_F(CantileverBench, ARopeThatMayNotBeHungFromPutsThePlayerOnTop) {
  ETightropeEntity* pRope = Rope("self.bTightrope = 1");
  Hang(pRope);
  ASSERT_EQ(kCONTROL_CANTILEVER, Type());
  // The attach itself still ends in the cantilever mode. The mode's first frame then finds that
  // the rope does not allow hanging and hands over to the tightrope mode.
  Frame(Input());
  EXPECT_EQ(kCONTROL_TIGHTROPE2, Type());
}

TEST_F(CantileverBench, ABarsFrameComesFromTheHeldTriangleAndTheSwingIsReported) {
  EMeshEntity* pBar = Prop<EMeshEntity>("Bar", "global.props.Bar");
  m_H.Listen(pBar->GetScriptObject(), "PlayerSpin");
  // A bar that stops being a collidee throws the player off: it has a shape.
  const ESphere shape(EVec3(0, 0, 0), 5.0f);
  pBar->GetPhysics()->SetCollision(&shape, 1);
  pBar->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
  // The bar's edge runs along x at height 200; the held triangle hangs below it.
  static_cast<EPlayerPhysics*>(m_pPhysics)->*ContactPeek::Poly() =
      ETri3(EVec3(-100, 200, 0), EVec3(100, 200, 0), EVec3(-100, 180, 0));
  Place(EVec3(0, 100, 0), EVec3(0, 0, 1));
  m_H.SetVelocity(EVec3(0, 0, 600));
  m_H.SetStateBit(PHYSICSSTATE_CANMOVELEFT, true);
  m_H.SetStateBit(PHYSICSSTATE_CANMOVERIGHT, true);
  // The contact is set up by hand in place of a real collision: the held triangle, the free sides
  // and the entity all have to be there before the attach call.
  m_pPhysics->SetCollidedWithEntity(pBar);
  m_pFoot->attachToCantilever();
  ASSERT_EQ(kCONTROL_CANTILEVER, Type());
  EXPECT_FALSE(m_pMode->m_bIsSpline);
  EXPECT_TRUE(Near(EVec3(0, 200, 0), m_pMode->m_mWorldBar.GetTranslation(), 1e-3f)) << "the middle of the upper edge";
  EXPECT_TRUE(Near(EVec3(1, 0, 0), EVec3(m_pMode->m_mWorldBar.m[0], m_pMode->m_mWorldBar.m[1], m_pMode->m_mWorldBar.m[2]), 1e-4f));
  EXPECT_NEAR(200.0f, m_pPhysics->GetAbsPosition().y, 1e-3f);
  EXPECT_NEAR(572.96f, m_pMode->m_State.fOmega, 0.01f);

  m_H.Sound().m_Calls.clear();
  // At 400 degrees per second the body passes from -5 to beyond 0 within the frame, which is what
  // brings the report and the sound.
  m_pMode->m_State = CantiState(-5.0f, 400.0f);
  Frame(Input());
  EXPECT_GT(m_pMode->m_State.fTheta, 0.0f);
  pBar->GetScriptObject()->ProcessMessages(m_H.App().GetScriptVM()->GetGlobalState());
  const std::vector<std::string> log = m_H.TakeLog();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(0u, log[0].find("PlayerSpin(")) << log[0];
  EXPECT_NE(std::string::npos, log[0].find(",1)")) << "passing the bottom: " << log[0];
  bool bCue = false;
  for (const std::string& call : m_H.Sound().m_Calls) bCue |= call == "cue CantileverSwing";
  EXPECT_TRUE(bCue);
  EXPECT_NEAR(201.0f, m_pPhysics->GetAbsPosition().y, 1e-3f) << "held on the bar";
}

TEST_F(CantileverBench, AnObstructedMountIsRefused) {
  attachbench::Walls g;
  // The two walls stand at z = -30 and z = 30 beside the rope, leaving a gap of 60 around the
  // place where the player would hang.
  g.Strip(EVec3(100, 0, -30), EVec3(500, 0, -30), -300, 300, kSurfacePhysical);
  g.Strip(EVec3(500, 0, 30), EVec3(100, 0, 30), -300, 300, kSurfacePhysical);
  Build(g);
  ETightropeEntity* pRope = Rope();
  BackOnFoot();
  Place(EVec3(300, -100, 0), EVec3(0, 0, 1));
  EMemMark mark(*GetThreadLocalStack());
  m_pFoot->TryAttachNewTightrope(BodyHits(), EVec3(0, 0, 0), 0.0f);
  EXPECT_EQ(1, m_H.CountTraces("Obstructed canti mount!"));
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  // A refused mount must leave no trace on the rope, so it still counts as free.
  EXPECT_EQ(-1.0f, pRope->GetZolPosition());
}

}  // namespace
