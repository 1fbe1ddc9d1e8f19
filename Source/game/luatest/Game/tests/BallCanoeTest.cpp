// The levitation ball (rolling, jumps, pops and the hand-over to the
// on-foot mode) and the canoe (paddling, turning, drag and buoyancy) on the
// control bench.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Entity/PlayerEntity.h"
#include "Game/BallControlHandler.h"
#include "Game/BubbleControlHandler.h"
#include "Game/CanoeControlHandler.h"
#include "Game/GameApp.h"
#include "PlayerBench.h"
#include "ScriptVM/ScriptObject.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/SkelAnimInstance.h"

namespace {

using namespace playerbench;

// A selection bubble that logs what the ball tells it of the quick-pick
// buttons.
class BallCanoeLoggingBubble : public EBubbleControlHandler {
public:
  // Takes the type and name of the selection mode, because the Ball fixture puts it into the app's
  // own kCONTROL_BUBBLE slot.
  explicit BallCanoeLoggingBubble(GameApp* pApp) : EBubbleControlHandler(pApp) {
    m_eType = kCONTROL_BUBBLE;
    m_pszName = "bubble";
  }
  // Logs the call as "button=value" and does nothing else, so a pressure of 10 on button 2 reads
  // "2=10". Entries stay in call order, which the cancel test relies on.
  void UpdateButtonStatus(int iButton, int iValue) override {
    m_Calls.push_back(std::to_string(iButton) + "=" + std::to_string(iValue));
  }
  std::vector<std::string> m_Calls;
};

// Compares component by component, so a failure names the axis that is off; eps is the limit for
// each axis and not for the length of the difference.
void ExpectNear(const EVec3& want, const EVec3& got, float eps, const char* szWhat) {
  EXPECT_NEAR(want.x, got.x, eps) << szWhat;
  EXPECT_NEAR(want.y, got.y, eps) << szWhat;
  EXPECT_NEAR(want.z, got.z, eps) << szWhat;
}

// Bench for the ball mode. SetUp swaps the app's selection bubble for a logging one and TearDown
// puts the old one back. Tests either mount through the control handler, call Ride to skip the
// mounting stage, or call single steps such as HC_IdleWalk directly on a player placed with Face.
// Calling a step directly bypasses the per-frame bookkeeping of HandleControls_Internal, so those
// tests reset flags such as m_bJumped by hand.
class Ball : public PlayerBench {
protected:
  void SetUp() override {
    // Named ahead of the base SetUp; the hard landing test fetches this state as ExtraState(0).
    m_ExtraStates = {"Bubble Lose Control Spin"};
    PlayerBench::SetUp();
    for (const char* szName :
         {"balloonwalkslow", "balloonwalk", "balloonrun", "balloonspeedmount", "bubblejump", "jump"})
      WriteAnim(std::string("Anims/DivuRoz/") + szName + ".jan");
    m_pBall = static_cast<EBallControlHandler*>(m_H.App().GetControlHandler(kCONTROL_BALL));
    m_H.App().m_pThoughtBubble = m_H.Player()->GetBubble();
    m_pSelection = new BallCanoeLoggingBubble(&m_H.App());
    // The app refers to the selection bubble in two places, the handler table and
    // m_pBubbleControlHandler. Both must point at the logging one, and the old pointer is kept so
    // that TearDown can restore both.
    m_pSavedSelection = m_H.App().m_aControlHandlers[kCONTROL_BUBBLE];
    m_H.App().m_aControlHandlers[kCONTROL_BUBBLE] = m_pSelection;
    m_H.App().m_pBubbleControlHandler = m_pSelection;
  }
  void TearDown() override {
    // If a test ended in selection mode, the app's current handler is the object deleted below, so
    // it is cleared first to leave no dangling pointer.
    if (m_H.App().GetControlHandler() == m_pSelection) m_H.App().m_pControlHandler = nullptr;
    m_H.App().m_aControlHandlers[kCONTROL_BUBBLE] = m_pSavedSelection;
    m_H.App().m_pBubbleControlHandler = static_cast<EBubbleControlHandler*>(m_pSavedSelection);
    delete m_pSelection;
    m_H.App().m_pThoughtBubble = nullptr;
    PlayerBench::TearDown();
  }
  // The ball mounted at once and ridden, in the action.
  void Ride(int iAction) {
    // The pointer argument serves as a flag here and is no real address, so nothing may
    // dereference it; the fast mount test passes the same value.
    m_H.App().SetControlHandler(kCONTROL_BALL, reinterpret_cast<void*>(1));
    ASSERT_EQ(kCONTROL_BALL, m_H.App().GetControlHandlerType());
    // Skips the mounting stage, which otherwise takes a frame to become riding. State, physics
    // flag and action are set together so that the next frame starts from a consistent ride.
    m_pBall->m_eRideState = EBallControlHandler::kRIDE_RIDING;
    m_H.SetStateBit(PHYSICSSTATE_RIDINGBALL, true);
    m_H.SetAction(iAction);
    // Drops the sounds of mounting, so Cues reports only what the test itself causes.
    m_H.Sound().m_Calls.clear();
  }
  void InAir() {
    // Both ground flags go, since a rider on walkable ground has both; tests that land him again
    // set only the one they need.
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, false);
    m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, false);
  }
  // One frame of the ball's own steps.
  void Frame(const Input& in = Input()) {
    // The handler takes its input by non-const reference, so a copy lets callers pass a temporary
    // or reuse the same input unchanged.
    Input copy = in;
    m_pBall->HandleControls_Internal(copy);
  }
  // The jump animation playing at the fraction.
  void JumpAnimAt(float fPlayed) {
    // Other animations are removed first so that the jump is the one the ball finds. The fraction
    // is turned into a frame on a scale of 60: 0.2 becomes frame 12 and 0.8 frame 48.
    m_pSkeleton->RemoveAllSkelAnims(true);
    ESkelAnim* pJump = m_H.Player()->LoadAnim("Anims/DivuRoz/bubblejump.jan", 0.0f, false);
    ASSERT_NE(nullptr, pJump);
    pJump->SetFrame(fPlayed * 60.0f);
  }

  EBallControlHandler* m_pBall = nullptr;
  // Owned by the fixture: created in SetUp, deleted in TearDown.
  BallCanoeLoggingBubble* m_pSelection = nullptr;
  // The app's own selection handler, parked here while the logging one stands in for it.
  EControlHandler* m_pSavedSelection = nullptr;
};

TEST_F(Ball, AFastMountRidesAtOnceAndTheRideSoundsAndAttacks) {
  // Hidden beforehand, so that finding it visible after the mount proves the mount showed it.
  m_H.Player()->GetBubble()->SetVisible(false);
  m_H.App().SetControlHandler(kCONTROL_BALL, reinterpret_cast<void*>(1));
  EXPECT_EQ(3, Physics()->GetNumCollideSpheres());
  EXPECT_TRUE(InAction(kAS_Bubble_Idle));
  EXPECT_TRUE(m_H.Player()->GetBubble()->GetVisible());
  EXPECT_EQ(std::vector<std::string>{"PsiBubbleHum"}, Cues());
  EXPECT_EQ(EBallControlHandler::kRIDE_MOUNTING, m_pBall->GetRideState());
  Frame();
  EXPECT_EQ(EBallControlHandler::kRIDE_RIDING, m_pBall->GetRideState());

  // Rolling sounds while walking only.
  m_H.Sound().m_Calls.clear();
  m_H.SetAction(kAS_Bubble_Walk);
  m_H.SetVelocity(EVec3(300, 0, 0));
  Frame();
  EXPECT_EQ(std::vector<std::string>{"PsiBubbleRoll"}, Cues());
  InAir();
  m_H.SetAction(kAS_Bubble_Fall);
  Frame();
  EXPECT_EQ(std::vector<std::string>{"PsiBubbleRoll"}, Cues("stop "));

  // An attack from the air.
  m_H.Turn();
  Input attack;
  attack.m_aButtonPressed[kBUTTON_X] = 1;
  Frame(attack);
  EXPECT_TRUE(InAction(kAS_Bubble_Air_Melee));
  // The whole queue is compared, so the attack must send exactly one message and nothing beside
  // it.
  EXPECT_EQ(std::vector<std::string>{"MeleePress()"}, m_H.Queued(m_H.PlayerScript()));
}

TEST_F(Ball, AFastMountSettlesTheRiderOntoTheBallOnceItsAnimationIsUnderWay) {
  quadgeometry::QuadGeometry g;
  g.Quad(EVec3(0, 0, 0), EVec3(0, 1, 0), EVec3(2000, 0, 0), EVec3(0, 0, 2000));
  BuildLevel(g);
  Ride(kAS_Bubble_Mount_Fast);
  // Two spheres instead of the ball's three, so the last check can tell whether settling leaves
  // the shape as it found it.
  Physics()->SetNumCollideSpheres(2);
  ESkelAnim* pMount = m_H.Player()->LoadAnim("Anims/DivuRoz/balloonspeedmount.jan", 0.0f, false);
  ASSERT_NE(nullptr, pMount);
  // The ball's bottom 25 above the floor.
  Physics()->SetAbsPosition(EVec3(0, 125, 0), true);
  // Frame 18 of 60 is still too early to settle and frame 21, set below, is late enough, so the
  // switch lies between 0.3 and 0.35 of the mount. The resting height is 100 because the ball's
  // bottom is 100 below the position.
  pMount->SetFrame(0.3f * 60.0f);
  Input in;
  m_pBall->PostHandleControls_Internal(in);
  EXPECT_EQ(125.0f, Physics()->GetAbsPosition().y) << "not yet";
  pMount->SetFrame(0.35f * 60.0f);
  m_pBall->PostHandleControls_Internal(in);
  EXPECT_NEAR(100.0f, Physics()->GetAbsPosition().y, 1.5f) << "down onto the floor";
  EXPECT_EQ(2, Physics()->GetNumCollideSpheres()) << "its shape as it was";
}

// ---- Rolling ----

TEST_F(Ball, RollingBrakesAcceleratesAndKeepsToItsCap) {
  // A frame is 1/60 of a second, so gravity of 1500 takes 25 along up. Braking at 2450 takes
  // 40.8333 from 200 and leaves 159.1667; braking at 800 takes 13.3333 from 600. On the slope with
  // up (0, 0.8, 0.6) the same 25 splits into 20 and 15. Downhill the push is 50 a frame, or 3000 a
  // second, against 8.899 uphill.
  struct Case {
    const char* szWhat;
    EVec3 vFrom, vStick;
    float fMag;
    EVec3 vUp;
    EVec3 vAfter;  // with this frame's gravity along up
    int* pAction;
  } cases[] = {
      {"no stick, slow: brake 2450", EVec3(200, 0, 0), EVec3(0, 0, 0), 0.0f, EVec3(0, 1, 0), EVec3(159.1667f, -25, 0),
       &kAS_Bubble_Walk},
      {"no stick, fast: brake 800", EVec3(600, 0, 0), EVec3(0, 0, 0), 0.0f, EVec3(0, 1, 0), EVec3(586.6667f, -25, 0),
       &kAS_Bubble_Walk},
      {"no stick on a slope", EVec3(200, 0, 0), EVec3(0, 0, 0), 0.0f, EVec3(0, 0.8f, 0.6f), EVec3(196.5048f, -20, -15),
       &kAS_Bubble_Walk},
      {"pushing uphill", EVec3(0, 0, 0), EVec3(1, 0, 0), 1.0f, EVec3(0.5f, 0.8660254f, 0),
       EVec3(8.8990f - 12.5f, -21.6506f, 0), &kAS_Bubble_Idle},
      {"pushing downhill", EVec3(0, 0, 0), EVec3(-1, 0, 0), 1.0f, EVec3(0.5f, 0.8660254f, 0),
       EVec3(-50.0f - 12.5f, -21.6506f, 0), &kAS_Bubble_Idle},
      {"faster than the stick asks", EVec3(1200, 0, 0), EVec3(1, 0, 0), 1.0f, EVec3(0, 1, 0), EVec3(1200, -25, 0),
       &kAS_Bubble_Walk},
      {"half stick caps at 500", EVec3(500, 0, 0), EVec3(1, 0, 0), 0.5f, EVec3(0, 1, 0), EVec3(500, -25, 0),
       &kAS_Bubble_Walk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    // The facing has to be at right angles to up. The ramps that tilt along x therefore face z,
    // and the others face x.
    const EVec3 vForward = std::fabs(c.vUp.x) > 0.1f ? EVec3(0, 0, 1) : EVec3(1, 0, 0);
    Face(vForward, c.vUp);
    // Each case starts from idle and not jumping, so the action checked afterwards was chosen by
    // this one call and not left by the case before.
    m_H.SetAction(kAS_Bubble_Idle);
    m_H.SetStateBit(PHYSICSSTATE_JUMPING, false);
    m_H.SetVelocity(c.vFrom);
    Input in;
    m_pBall->HC_IdleWalk(in, c.fMag, c.vStick);
    ExpectNear(c.vAfter, Physics()->GetVelocity(), 2e-3f, c.szWhat);
    EXPECT_TRUE(InAction(*c.pAction));
  }
  // Rolling slower than 25 goes back to idle.
  Face(EVec3(0, 0, 1));
  m_H.SetAction(kAS_Bubble_Walk);
  m_H.SetVelocity(EVec3(20, 0, 0));
  Input in;
  m_pBall->HC_IdleWalk(in, 0.0f, EVec3(0, 0, 0));
  EXPECT_TRUE(InAction(kAS_Bubble_Idle));
}

TEST_F(Ball, TheRiderTurnsTowardHisMotionFasterWithSpeed) {
  // Pairs of speed and degrees turned in one frame. The full 3.3333 degrees is 200 a second; at 15
  // it is half of that, and at 5 the rider does not turn at all.
  for (const auto& c : {std::make_pair(5.0f, 0.0f), std::make_pair(15.0f, 1.6667f), std::make_pair(25.0f, 3.3333f),
                        std::make_pair(400.0f, 3.3333f)}) {
    Ride(kAS_Bubble_Fall);
    InAir();
    Face(EVec3(0, 0, 1));
    m_H.SetVelocity(EVec3(c.first, 0, 0));
    Frame();
    EXPECT_NEAR(c.second, FacingFrom(EVec3(0, 0, 1)), 1e-3f) << "at " << c.first;
  }
}

TEST_F(Ball, WithoutAStickTheAirAddsExtraGravityAndTheSpeedBleedsToTheLimit) {
  Ride(kAS_Bubble_Fall);
  InAir();
  m_H.SetVelocity(EVec3(0, 0, 0));
  Frame();
  EXPECT_NEAR(-25.0f, Physics()->GetVelocity().y, 1e-3f);
  EXPECT_TRUE(InAction(kAS_Bubble_Fall)) << "no ground near";
  // Jumping: no extra gravity; 1200 loses 1000 a second of its excess.
  m_H.SetAction(kAS_Bubble_Jump);
  // The flag goes with the jump action: it is what keeps gravity off, so y must stay 0 below. The
  // excess speed loses 1000 / 60 = 16.667 in the frame, giving 1183.333.
  m_H.SetStateBit(PHYSICSSTATE_JUMPING, true);
  JumpAnimAt(0.5f);
  m_H.SetVelocity(EVec3(1200, 0, 0));
  Frame();
  EXPECT_NEAR(1183.333f, Physics()->GetVelocity().Length(), 1e-2f);
  EXPECT_NEAR(0.0f, Physics()->GetVelocity().y, 1e-4f);
}

// ---- Jumps ----

TEST_F(Ball, AJumpPressJustBeforeTheJumpMayStartStillJumpsASuperJumpByDefault) {
  struct Case {
    float fEarly;
    bool bToggled;
    int* pJump;  // null: no jump
  } cases[] = {{0.09f, false, &kAS_Bubble_Super_Jump}, {0.1f, false, nullptr}, {0.05f, true, &kAS_Bubble_Jump}};
  // The press is stamped at 20 and the jump is allowed fEarly later, so fEarly is also the age of
  // the press when it is finally looked at. An age of 0.09 still counts and 0.1 does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fEarly);
    // The toggle is shared by all ball handlers and stays switched until it is toggled again, so
    // this case must come last and the test switches it back at the end.
    if (c.bToggled) {
      ASSERT_TRUE(m_H.Run(nullptr, "ToggleSuperJump()"));
      EXPECT_EQ(1, m_H.CountTraces("Super jump: 0"));
    }
    Face(EVec3(0, 0, 1));
    m_H.SetAction(kAS_Bubble_Idle);
    m_H.SetStateBit(PHYSICSSTATE_JUMPING, false);
    m_H.SetVelocity(EVec3(0, 0, 0));
    // A jump leaves this set and it blocks the next one. It is cleared in the full frame step,
    // which this test never runs.
    m_pBall->m_bJumped = false;
    // InhibitJump keeps the later deadline, so the old one must go: the 20.1 of the second case
    // would otherwise outlast the 20.05 of the third and hold its jump off.
    m_pBall->m_fJumpInhibitTime = 0.0f;
    SetTime(20.0);
    EControlHandler::sm_fBufferedPressTime[kBUTTON_A] = 20.0f;
    m_pBall->InhibitJump(c.fEarly);
    Input in;
    // Before the deadline, so the call must leave the rider idle.
    SetTime(20.0 - 1.0 / 120.0);
    m_pBall->HC_IdleWalk(in, 0.0f, EVec3(0, 0, 0));
    ASSERT_TRUE(InAction(kAS_Bubble_Idle)) << "held off";
    SetTime(20.0 + c.fEarly);
    // The held-off call above has already added a frame of gravity, which would spoil the check
    // that the jump itself starts with no speed.
    m_H.SetVelocity(EVec3(0, 0, 0));
    m_H.Sound().m_Calls.clear();
    m_H.Sound().m_Playing.clear();
    m_pBall->HC_IdleWalk(in, 0.0f, EVec3(0, 0, 0));
    if (!c.pJump) {
      EXPECT_TRUE(InAction(kAS_Bubble_Idle));
      continue;
    }
    EXPECT_TRUE(InAction(*c.pJump));
    EXPECT_TRUE(Physics()->GetStateFlag(PHYSICSSTATE_JUMPING));
    EXPECT_EQ(std::vector<std::string>{"TBBounce"}, Cues());
    EXPECT_TRUE(m_pBall->m_bJumped);
    EXPECT_EQ(0.0f, Physics()->GetVelocity().Length()) << "flat ground: no push, no gravity";
  }
  ASSERT_TRUE(m_H.Run(nullptr, "ToggleSuperJump()"));
  EXPECT_TRUE(EBallControlHandler::IsSuperJump());
}

TEST_F(Ball, AJumpFromASlopeIsPushedDownhillAndASecondNeedsTheGround) {
  // Up is tilted while the push is worked out from a ground normal of (0, 1, 0). Their dot product
  // is 0.8, so what remains is (0, 1, 0) - 0.8 * (0, 0.8, 0.6) = (0, 0.36, -0.48), and times 700
  // that is (0, 252, -336).
  Face(EVec3(1, 0, 0), EVec3(0, 0.8f, 0.6f));
  m_H.SetAction(kAS_Bubble_Idle);
  m_H.SetVelocity(EVec3(0, 0, 0));
  // Writes the press time straight into the shared buffer, so the jump starts without any button
  // in the input.
  EControlHandler::sm_fBufferedPressTime[kBUTTON_A] = (float)Now();
  Input in;
  m_pBall->HC_IdleWalk(in, 0.0f, EVec3(0, 0, 0));
  ASSERT_TRUE(InAction(kAS_Bubble_Super_Jump));
  // The ground's normal without its part along up, times 700.
  ExpectNear(EVec3(0, 252, -336), Physics()->GetVelocity(), 1e-2f, "pushed off the slope");

  Face(EVec3(0, 0, 1));
  m_H.SetAction(kAS_Bubble_Idle);
  m_H.SetStateBit(PHYSICSSTATE_JUMPING, false);
  m_pBall->HC_IdleWalk(in, 0.0f, EVec3(0, 0, 0));
  EXPECT_TRUE(InAction(kAS_Bubble_Idle)) << "not again before the ground";
  Ride(kAS_Bubble_Idle);
  m_pBall->m_bJumped = true;
  // A press still in the buffer could start a new jump within this frame and set the flag again.
  EControlHandler::ClearButtonBuffer();
  Frame();
  EXPECT_FALSE(m_pBall->m_bJumped) << "walkable ground again";
}

TEST_F(Ball, TheDoubleJumpIsTakenFromAFifthToFourFifthsOfTheJump) {
  // Both ends of the window count: 0.2 and 0.8 jump, 0.19 and 0.81 do not. A refused press must
  // not sound the bounce either.
  for (const auto& c : {std::make_pair(0.19f, false), std::make_pair(0.2f, true), std::make_pair(0.8f, true),
                        std::make_pair(0.81f, false)}) {
    SCOPED_TRACE(c.first);
    Ride(kAS_Bubble_Jump);
    InAir();
    m_H.SetStateBit(PHYSICSSTATE_JUMPING, true);
    JumpAnimAt(c.first);
    Input in;
    in.m_aButtonPressed[kBUTTON_A] = 1;
    Frame(in);
    EXPECT_EQ(c.second, InAction(kAS_Bubble_Double_Jump));
    EXPECT_EQ(c.second ? std::vector<std::string>{"TBBounce"} : std::vector<std::string>{}, Cues());
  }
}

TEST_F(Ball, InhibitingTheJumpKeepsTheLaterDeadline) {
  SetTime(30.0);
  // Deadlines are absolute times. The first call gives 32 and the second 33; the third would give
  // 31.5 + 0.5 = 32, which is earlier, so 33 stands.
  m_pBall->InhibitJump(2.0f);
  SetTime(31.0);
  m_pBall->InhibitJump(2.0f);
  EXPECT_FLOAT_EQ(33.0f, m_pBall->GetJumpInhibitTime());
  SetTime(31.5);
  m_pBall->InhibitJump(0.5f);
  EXPECT_FLOAT_EQ(33.0f, m_pBall->GetJumpInhibitTime());
}

TEST_F(Ball, AJumpRisingFasterThanFiftyIsCorrectedToItsHeight) {
  struct Case {
    int* pAction;
    float w, fAfter;
  } cases[] = {
      {&kAS_Bubble_Jump, 300.0f, -255.005f},         // sqrt(300^2 + 2 1500 208) - 1100
      {&kAS_Bubble_Jump, 49.0f, 49.0f},              // below 50: left alone
      {&kAS_Bubble_Double_Jump, 300.0f, -404.575f},  // sqrt(300^2 + 2 1500 415) - 1560
      {&kAS_Bubble_Super_Jump, 300.0f, -503.550f},   // sqrt(300^2 + 2 1500 623) - sqrt(623 5814)
      {&kAS_Bubble_Idle, 300.0f, 300.0f},
  };
  // The speed along up is replaced by a value that depends on the jump action. For the plain jump
  // at 300 it is about 845 - 1100 = -255, so a fast riser is sent downward. The sideways 40 must
  // come through untouched.
  for (const Case& c : cases) {
    m_H.SetAction(*c.pAction);
    m_H.SetVelocity(EVec3(40.0f, c.w, 0.0f));
    m_pBall->AdjustVelocityForJump();
    EXPECT_NEAR(c.fAfter, Physics()->GetVelocity().y, 1e-2f) << *c.pAction << " " << c.w;
    EXPECT_EQ(40.0f, Physics()->GetVelocity().x);
  }
  // Along the physics' own gravity direction.
  m_H.SetGravityDir(EVec3(1, 0, 0));
  m_H.SetAction(kAS_Bubble_Jump);
  m_H.SetVelocity(EVec3(300.0f, 0.0f, 0.0f));
  m_pBall->AdjustVelocityForJump();
  EXPECT_NEAR(-255.005f, Physics()->GetVelocity().x, 1e-2f);
  m_H.SetGravityDir(EVec3(0, 1, 0));
}

// The three jumps from rest on flat ground, with the real physics carrying
// the rider and the jump animation (without root motion) stepped at 30
// frames a second: the highest rise above the take-off within two seconds.
// Rising from rest the correction never applies (the speed along the
// gravity direction, which points up, is below 50), nothing else lifts the
// rider, and while JUMPING neither the physics nor the ball adds gravity.
TEST_F(Ball, TheApexOfTheJumpsFromRestOnFlatGround) {
  quadgeometry::QuadGeometry g;
  g.Quad(EVec3(0, 0, 0), EVec3(0, 1, 0), EVec3(5000, 0, 0), EVec3(0, 0, 5000));
  BuildLevel(g);
  struct Case {
    const char* szWhat;
    bool bSuper, bDouble;
    int* pAction;
  } cases[] = {{"jump", false, false, &kAS_Bubble_Jump},
               {"super jump", true, false, &kAS_Bubble_Super_Jump},
               {"double jump", false, true, &kAS_Bubble_Double_Jump}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    // The setting is static and carries over from the previous case, so it is toggled only when it
    // differs from what the case needs.
    if (EBallControlHandler::IsSuperJump() != c.bSuper) EBallControlHandler::ToggleSuperJump();
    // Goes back on foot first, so that Ride makes a fresh mount for each case.
    m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
    // One unit above the resting height of 100; the 30 frames before the press give the rider half
    // a second to come to rest.
    Physics()->SetAbsPosition(EVec3(0, 101, 0), true);
    m_H.SetVelocity(EVec3(0, 0, 0));
    Ride(kAS_Bubble_Idle);
    m_pBall->m_bJumped = false;
    m_pSkeleton->RemoveAllSkelAnims(true);
    EControlHandler::ClearButtonBuffer();
    float fTakeOff = 0.0f;
    float fApex = -1.0f;
    bool bDoubled = false;
    // Frames 0 to 29 settle the rider, frame 30 presses jump, and the remaining 120 frames cover
    // the two seconds.
    for (int i = 0; i < 150; ++i) {
      Input in;
      if (i == 30) in.m_aButtonPressed[kBUTTON_A] = 1;
      // The second press waits for the plain jump to be 0.3 played, well inside the window from
      // 0.2 to 0.8, and bDoubled lets it happen once.
      if (c.bDouble && !bDoubled && InAction(kAS_Bubble_Jump)) {
        if (ESkelAnim* pJump = m_pBall->GetCurrentAnim(0); pJump && pJump->GetFramePct() >= 0.3f) {
          in.m_aButtonPressed[kBUTTON_A] = 1;
          bDoubled = true;
        }
      }
      SetTime(20.0 + i * kDt);
      m_pBall->HandleControls(in);
      // This call takes milliseconds, whereas SetTime above works in seconds.
      m_H.Player()->ProcessFrame(kDt * 1000.0f);
      // Half a frame per step at 60 steps a second gives the 30 frames a second, wrapped at 60 so
      // that the animation loops.
      if (ESkelAnim* pJump = m_H.Player()->IsPlayingAnim("jump.jan"))
        pJump->SetFrame(std::fmod(pJump->GetFrame() + 0.5f, 60.0f));
      if (i == 30) fTakeOff = Physics()->GetAbsPosition().y;
      // At frame 30 the difference is 0, so the apex never ends below 0; the check after the loop
      // limits how far the rider rises, not how far he sinks.
      if (i >= 30) fApex = std::max(fApex, Physics()->GetAbsPosition().y - fTakeOff);
    }
    EXPECT_TRUE(InAction(*c.pAction)) << m_H.Player()->GetActionName(-1);
    EXPECT_EQ(c.bDouble, bDoubled);
    // Stores the measured height in the test report, so the number can be read even when the test
    // passes.
    RecordProperty(std::string("apex ") + c.szWhat, std::to_string(fApex));
    EXPECT_NEAR(0.0f, fApex, 0.01f);
  }
  // Leaves the shared setting at its default for the tests that follow.
  if (!EBallControlHandler::IsSuperJump()) EBallControlHandler::ToggleSuperJump();
}

TEST_F(Ball, TheRollingCyclesFollowTheSpeed) {
  struct Case {
    float fSpeed;
    const char* szFirst;
    const char* szSecond;
    float fFirstBlend;
  } cases[] = {{550.0f, "balloonwalkslow.jan", "balloonwalk.jan", 0.5f},
               {1050.0f, "balloonwalk.jan", "balloonrun.jan", 0.5f},
               {300.0f, "balloonwalkslow.jan", "balloonwalk.jan", 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fSpeed);
    m_pSkeleton->RemoveAllSkelAnims(true);
    m_H.SetVelocity(EVec3(c.fSpeed, 0, 0));
    Input in;
    // Several calls with the speed held constant, so that both cycles are present and the blend
    // can be read afterwards.
    for (int i = 0; i < 10; ++i) m_pBall->HC_WalkAnim(in, 0.0f, EVec3(0, 0, 0));
    const std::vector<ESkelAnim*> anims = Anims();
    ASSERT_EQ(2u, anims.size());
    EXPECT_STRCASEEQ(c.szFirst, anims[1]->GetName());
    EXPECT_STRCASEEQ(c.szSecond, anims[0]->GetName());
    // The slower cycle sits at index 1 and carries the weight, while the faster one at index 0
    // stays at 1. At 550 and at 1050 the weight is one half; at 300 the slower cycle has it all.
    EXPECT_NEAR(c.fFirstBlend, anims[1]->GetBlendFactor(), 1e-4f);
    EXPECT_NEAR(1.0f, anims[0]->GetBlendFactor(), 1e-6f);
  }
  // In the slow pair the slow walk takes two steps to the walk's one, half
  // a cycle apart.
  m_pSkeleton->RemoveAllSkelAnims(true);
  m_H.SetVelocity(EVec3(450, 0, 0));
  Input in;
  for (int i = 0; i < 20; ++i) m_pBall->HC_WalkAnim(in, 0.0f, EVec3(0, 0, 0));
  const std::vector<ESkelAnim*> anims = Anims();
  ASSERT_EQ(2u, anims.size());
  const float fSlow = anims[1]->GetFramePct();
  // The walk's phase follows from the slow walk's: with the slow walk at 0.3 of its cycle, 0.5 +
  // 0.6 = 1.1 wraps round to 0.1.
  EXPECT_NEAR(std::fmod(0.5f + 2.0f * fSlow, 1.0f), anims[0]->GetFramePct(), 2e-3f);
}

// ---- Pops and the hand-over ----

TEST_F(Ball, CancelPopsTheBallAndTheOnFootModeTakesOverFalling) {
  Ride(kAS_Bubble_Idle);
  Input cancel;
  cancel.m_aButtonPressed[kBUTTON_B] = 1;
  // Three different pressures, so a value reported for the wrong button would show.
  cancel.m_aAnalogButton[kBUTTON_BLACK] = 10;
  cancel.m_aAnalogButton[kBUTTON_WHITE] = 20;
  cancel.m_aAnalogButton[kBUTTON_RIGHTFLIPPER] = 30;
  Frame(cancel);
  EXPECT_EQ(EBallControlHandler::kRIDE_POPPED, m_pBall->GetRideState());
  EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_RIDINGBALL));
  EXPECT_EQ(std::vector<std::string>{"thought_balloon_pop"}, Cues());
  // Has to stop the test when there are too few calls, because the comparison below steps back
  // three entries from the end.
  ASSERT_GE(m_pSelection->m_Calls.size(), 3u);
  EXPECT_EQ((std::vector<std::string>{"2=10", "5=20", "7=30"}),
            std::vector<std::string>(m_pSelection->m_Calls.end() - 3, m_pSelection->m_Calls.end()))
      << "the pressures of the quick-pick buttons, last";
  EXPECT_EQ(kCONTROL_BALL, m_H.App().GetControlHandlerType()) << "the hand-over waits for the next frame";
  // The first frame only marks the ball as popped; this one acts on it and switches the mode.
  Frame();
  EXPECT_EQ(kCONTROL_PLAYER, m_H.App().GetControlHandlerType());
  EXPECT_TRUE(InAction(kAS_Fall));
  EXPECT_EQ(2, Physics()->GetNumCollideSpheres());
}

TEST_F(Ball, AQuickPickHoldingLevitationPopsTheBall) {
  for (const auto& c : {std::make_pair(1, false), std::make_pair(0, true)}) {
    // The slot is the one behind the black button. Power 0 in it pops the ball, while power 1
    // leaves the rider on it.
    EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_0, c.first);
    Ride(kAS_Bubble_Idle);
    m_pBall->m_eRideState = EBallControlHandler::kRIDE_RIDING;
    Input press;
    press.m_aButtonPressed[kBUTTON_BLACK] = 1;
    press.m_aAnalogButton[kBUTTON_BLACK] = 255;
    Frame(press);
    EXPECT_EQ(c.second, m_pBall->GetRideState() == EBallControlHandler::kRIDE_POPPED) << "power " << c.first;
  }
  // The slot setting is static and would otherwise outlast the test.
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_0, 0);
}

TEST_F(Ball, LandingAfterLosingControlLandsHard) {
  Ride(kAS_Bubble_Fall);
  InAir();
  // The ball has to see this state for a frame while airborne. The fall and the landing come
  // afterwards, and the pop reason shows that the loss of control was remembered in between.
  m_H.SetAction(ExtraState(0));
  Frame();
  m_H.SetAction(kAS_Bubble_Fall);
  m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
  Frame();
  EXPECT_EQ(EBallControlHandler::kRIDE_POPPED, m_pBall->GetRideState());
  EXPECT_EQ(EBallControlHandler::kPOP_LANDHARD, m_pBall->GetPopReason());
  Frame();
  EXPECT_EQ(kCONTROL_PLAYER, m_H.App().GetControlHandlerType());
  EXPECT_TRUE(InAction(kAS_Land_Hard));
}

TEST_F(Ball, AMountThatEndsWithoutTheBallShapePops) {
  Ride(kAS_Bubble_Idle);
  m_pBall->m_eRideState = EBallControlHandler::kRIDE_MOUNTING;
  // Two spheres is the on-foot shape, so a mount that ends with it has no ball to ride and pops.
  // With three, the same frame goes on to riding.
  Physics()->SetNumCollideSpheres(2);
  Frame();
  EXPECT_EQ(EBallControlHandler::kRIDE_POPPED, m_pBall->GetRideState());
  Physics()->SetNumCollideSpheres(3);
  // Set back by hand, since another frame in the popped state would hand over to the on-foot mode.
  m_pBall->m_eRideState = EBallControlHandler::kRIDE_MOUNTING;
  Frame();
  EXPECT_EQ(EBallControlHandler::kRIDE_RIDING, m_pBall->GetRideState());
}

TEST_F(Ball, LeavingTheBallKeepsAtMostThreeHundredUpward) {
  // Pairs of vertical speed before and after leaving. Only a rise above 300 is cut; a slower rise,
  // a fall and the sideways speed are kept.
  for (const auto& c :
       {std::make_pair(500.0f, 300.0f), std::make_pair(200.0f, 200.0f), std::make_pair(-80.0f, -80.0f)}) {
    Ride(kAS_Bubble_Fall);
    m_H.SetVelocity(EVec3(10.0f, c.first, 0.0f));
    m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
    EXPECT_NEAR(c.second, Physics()->GetVelocity().y, 1e-3f) << c.first;
    EXPECT_EQ(10.0f, Physics()->GetVelocity().x);
    EXPECT_TRUE(InAction(kAS_Stand)) << "riding ends standing";
  }
}

TEST_F(Ball, NearTheGroundTheAirKeepsTheRidingPose) {
  quadgeometry::QuadGeometry g;
  g.Quad(EVec3(0, 0, 0), EVec3(0, 1, 0), EVec3(2000, 0, 0), EVec3(0, 0, 2000));
  BuildLevel(g);
  // The ground distance is measured from the rider's feet, 100 above the
  // ball's bottom.
  for (const auto& c : {std::make_pair(120.0f, &kAS_Bubble_Idle), std::make_pair(400.0f, &kAS_Bubble_Fall)}) {
    Ride(kAS_Bubble_Fall);
    Physics()->SetAbsPosition(EVec3(0, c.first, 0), true);
    m_H.SetVelocity(EVec3(0, 0, 0));
    // The physics step measures the distance to the floor. InAir follows it so that whatever
    // ground flags the step leaves are cleared before the ball's own frame.
    Physics()->ProcessFrame(kDt);
    InAir();
    Frame();
    EXPECT_TRUE(InAction(*c.second)) << "ground " << Physics()->GetGroundDist() << " below";
  }
}

// ---- The canoe ----

class Canoe : public PlayerBench {
protected:
  void SetUp() override {
    PlayerBench::SetUp();
    m_pCanoe = static_cast<ECanoeControlHandler*>(m_H.App().GetControlHandler(kCONTROL_CANOE));
    // The mode receives this mesh as its start argument, since without a canoe it refuses to
    // start.
    m_pBoat = EMeshEntity::Create(m_H.App().m_pMainDomain, "canoe");
  }
  void Board() {
    ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_CANOE, m_pBoat));
    // Placed only after the mode has started, because boarding can change the water line; at that
    // height and at rest, buoyancy adds nothing.
    Physics()->SetAbsPosition(EVec3(0.0f, m_pCanoe->GetWaterLine(), 0.0f), true);
    Face(EVec3(0, 0, 1));
  }
  void Frame(const Input& in = Input()) {
    Input copy = in;
    m_pCanoe->HandleControls_Internal(copy);
  }
  ECanoeControlHandler* m_pCanoe = nullptr;
  EMeshEntity* m_pBoat = nullptr;
};

TEST_F(Canoe, WithoutACanoeTheModeRefusesAndOnFootTakesOver) {
  // Starts from the ladder so that ending up on foot is a real change and not simply the mode that
  // was already active.
  m_H.App().SetControlHandler(kCONTROL_LADDER, nullptr);
  EXPECT_FALSE(m_H.App().SetControlHandler(kCONTROL_CANOE, nullptr));
  EXPECT_EQ(kCONTROL_PLAYER, m_H.App().GetControlHandlerType());
  EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_INCANOE));
}

TEST_F(Canoe, BoardingAndLeavingSetTheCanoeStateAndTellTheScript) {
  Board();
  EXPECT_TRUE(Physics()->GetStateFlag(PHYSICSSTATE_INCANOE));
  EXPECT_EQ(3, Physics()->GetNumCollideSpheres());
  EXPECT_TRUE(InAction(kAS_Canoe_Idle));
  // Set by hand to show that leaving clears it together with the canoe flag.
  m_H.SetStateBit(PHYSICSSTATE_HITWATER, true);
  m_H.Turn();
  m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
  EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_INCANOE));
  EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_HITWATER));
  EXPECT_EQ(2, Physics()->GetNumCollideSpheres());
  const std::vector<std::string> queued = m_H.Queued(m_H.PlayerScript());
  // Counts this one message, since leaving may queue others beside it.
  EXPECT_EQ(1, std::count(queued.begin(), queued.end(), "ExitCanoeControlHandler()"));
}

TEST_F(Canoe, TheWaterLineComesFromTheCanoeAndStaysForTheNext) {
  EXPECT_EQ(275.0f, m_pCanoe->GetWaterLine());
  // Attached before boarding, as that is when the script's value is taken over. The plain canoe
  // later has no such value, so 120 stays instead of going back to 275.
  ASSERT_TRUE(m_pBoat->AttachScript("HarnessLogger", "boat", "self.fWaterLine = 120", false, true, false));
  Board();
  EXPECT_EQ(120.0f, m_pCanoe->GetWaterLine());
  m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
  EMeshEntity* pPlain = EMeshEntity::Create(m_H.App().m_pMainDomain, "plain");
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_CANOE, pPlain));
  EXPECT_EQ(120.0f, m_pCanoe->GetWaterLine());
}

TEST_F(Canoe, TurningNeedsWayOnAndFollowsTheStick) {
  struct Case {
    float fSpeed;
    int iStickX;
    float fDegreesPerSecond;  // toward the player's left positive
  } cases[] = {
      {300.0f, 100, -25.0f}, {600.0f, 100, -100.0f}, {900.0f, 100, -100.0f}, {0.0f, 100, 0.0f}, {300.0f, -100, 25.0f}};
  for (const Case& c : cases) {
    // Boarding again also resets the facing, so every case measures its turn from the same
    // heading.
    Board();
    m_H.SetVelocity(EVec3(0, 0, c.fSpeed));
    Input in;
    in.m_nMoveX = c.iStickX;
    Frame(in);
    EXPECT_NEAR(c.fDegreesPerSecond * kDt, FacingFrom(EVec3(0, 0, 1)), 1e-3f) << c.fSpeed << " " << c.iStickX;
  }
}

// The canoe's spheres keep their offsets in world axes (they do not turn
// with it): a turn is refused exactly where the canoe is pressed into
// something.
TEST_F(Canoe, ATurnWhoseShapeWouldBeEmbeddedIsSkipped) {
  quadgeometry::QuadGeometry g;
  g.Quad(EVec3(44, 40, 0), EVec3(-1, 0, 0), EVec3(0, 0, 600), EVec3(0, 200, 0));
  BuildLevel(g);
  // The wall stands at x = 44 and the shape reaches 40 out. At 0 there is a gap of 4 and the turn
  // of 100 / 60 = 1.6667 degrees goes through; at 10 the shape is 6 deep in the wall and the
  // heading must not change.
  for (const auto& c : {std::make_pair(0.0f, -1.6667f), std::make_pair(10.0f, 0.0f)}) {
    Board();
    // Replaces the height that Board chose, bringing the canoe down level with the wall.
    Physics()->SetAbsPosition(EVec3(c.first, 0, 0), true);
    m_H.SetVelocity(EVec3(0, 0, 600));
    Input in;
    in.m_nMoveX = 100;
    Frame(in);
    EXPECT_NEAR(c.second, FacingFrom(EVec3(0, 0, 1)), 1e-3f) << "4 from the wall at " << c.first;
  }
}

TEST_F(Canoe, PaddlingDragAndBuoyancy) {
  struct Case {
    const char* szWhat;
    int iJump, iCancel;
    EVec3 vFrom;
    float fHeight;  // above the water line
    EVec3 vChange;  // per frame
    int* pAction;
  } cases[] = {
      {"paddling forward", 255, 0, EVec3(0, 0, 0), 0.0f, EVec3(0, 350.0f / 60.0f, 1000.0f / 60.0f), &kAS_Canoe_Move},
      {"back-paddling while moving", 0, 255, EVec3(0, 0, 100), 0.0f,
       EVec3(0, -700.0f / 60.0f, (-2000.0f - 9.0f) / 60.0f), &kAS_Canoe_Move},
      {"back-paddling from rest", 0, 255, EVec3(0, 0, 0), 0.0f, EVec3(0, -175.0f / 60.0f, -500.0f / 60.0f),
       &kAS_Canoe_Move},
      {"drag along the heading", 0, 0, EVec3(0, 0, 100), 0.0f, EVec3(0, 0, -9.0f / 60.0f), &kAS_Canoe_Idle},
      {"drag across it", 0, 0, EVec3(100, 0, 0), 0.0f, EVec3(-64.0f / 60.0f, 0, 0), &kAS_Canoe_Idle},
      {"above the water line", 0, 0, EVec3(0, 0, 0), 10.0f, EVec3(0, -8.3333f, 0), &kAS_Canoe_Idle},
      {"sinking", 0, 0, EVec3(0, -100, 0), 0.0f, EVec3(0, 0.2f * 100.0f * 14.1421f / 60.0f, 0), &kAS_Canoe_Idle},
  };
  // Paddling also moves the canoe vertically by 0.35 of its push: 1000 gives 350 up, and backward
  // 2000 gives 700 down. From rest back-paddling has a quarter of that strength, 500 and 175. At a
  // speed of 100, drag takes 9 a second along the heading but 64 across it, so the canoe slips
  // forward more easily than sideways.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    Board();
    Physics()->SetAbsPosition(EVec3(0.0f, m_pCanoe->GetWaterLine() + c.fHeight, 0.0f), true);
    m_H.SetVelocity(c.vFrom);
    Input in;
    // Paddling is driven by the pressure of the buttons and not by their press, and 255 is full
    // pressure.
    in.m_aAnalogButton[kBUTTON_A] = (uint8_t)c.iJump;
    in.m_aAnalogButton[kBUTTON_B] = (uint8_t)c.iCancel;
    Frame(in);
    ExpectNear(c.vFrom + c.vChange, Physics()->GetVelocity(), 2e-3f, c.szWhat);
    EXPECT_TRUE(InAction(*c.pAction));
    // The ground flag must be off even at rest on the water line.
    EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_ONGROUND));
  }
}

TEST_F(Canoe, TheFloatButtonLocksTheCameraAndRecentersOnItsPress) {
  Board();
  Input held;
  // Only the held pressure is set at first, without a press. Holding alone must stay silent; the
  // press added afterwards gives the one sound.
  held.m_aAnalogButton[kBUTTON_LEFTFLIPPER] = 100;
  m_H.Sound().m_Calls.clear();
  Frame(held);
  EXPECT_TRUE(Cues().empty());
  held.m_aButtonPressed[kBUTTON_LEFTFLIPPER] = 1;
  Frame(held);
  EXPECT_EQ(std::vector<std::string>{"Recenter"}, Cues());
}

}  // namespace
