// The tightrope mode on a 600-long rope: mounting with the player's
// momentum, walking and running, turning round, the ends, the drop to a
// hang, the climb up from one and the rope's spring throwing the player.
#include "AttachBench.h"
#include "Entity/TightropeEntity.h"
#include "Game/TightropeControlHandler.h"
#include "VERirezo/SkelAnimInstance.h"

namespace {

using namespace attachbench;

// Each test mounts the player on a straight rope through the real mode handler, then feeds it
// single frames of made-up input or calls its methods directly. Places on the rope are compared as
// a fraction of its length, so x 300 of 600 reads as 0.5.
class TightropeBench : public AttachBench {
protected:
  void SetUp() override {
    AttachBench::SetUp();
    // A fatal failure in the base set-up ends just that function, so without this check the lines
    // below would run on a half-built bench.
    if (HasFatalFailure()) return;
    m_pMode = static_cast<ETightropeControlHandler*>(m_H.App().GetControlHandler(kCONTROL_TIGHTROPE2));
    // The camera looks along +x, the way the player faces on the rope, so pushing the stick up, as
    // in Stick(0, -100), means straight ahead.
    m_H.PoseCamera(EVec3(-600, 200, 0), EVec3(1, 0, 0));
  }
  // A rope along x from 0 to 600 (times the point indices).
  ETightropeEntity* Rope(const std::string& fields = "self.bTightrope = 1") {
    ETightropeEntity* pRope = Prop<ETightropeEntity>("Rope", "global.props.Tightrope", fields);
    Line(pRope, {EVec3(0, 0, 0), EVec3(600, 0, 0)}, {}, 90.0f, ELineCollision::kTIME_PointIndex);
    pRope->m_vRight = EVec3(0, 0, 1);
    return pRope;
  }
  // The player on the rope at x, facing +x.
  bool Walk(ETightropeEntity* pRope, float x, const EVec3& velocity = EVec3(0, 0, 0)) {
    // Going back on foot first makes each call a fresh mount, even when the previous pass of a
    // loop left the player on a rope. The result is false when the mode refuses the rope.
    BackOnFoot();
    Place(EVec3(x, 0, 0), EVec3(1, 0, 0));
    m_H.SetVelocity(velocity);
    return m_H.App().SetControlHandler(kCONTROL_TIGHTROPE2, pRope);
  }
  // The handler takes a non-const reference; the cast lets tests pass temporaries such as Input()
  // or Stick(0, -100).
  void Frame(const Input& in) { m_pMode->HandleControls_Internal(*const_cast<Input*>(&in)); }

  ETightropeControlHandler* m_pMode = nullptr;
};

TEST_F(TightropeBench, MountingFindsTheRopeAndGivesItThePlayersMomentum) {
  ETightropeEntity* pRope = Rope();
  ASSERT_TRUE(Walk(pRope, 300, EVec3(0, -100, 1000)));
  EXPECT_EQ(kCONTROL_TIGHTROPE2, Type());
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Tightrope_Idle));
  EXPECT_NEAR(0.5f, m_pMode->m_fT, 1e-4f);
  EXPECT_TRUE(m_pMode->GetFacingForward());
  // The rope takes 0.8 of the arrival velocity: 1000 sideways gives 800, which is limited to 700,
  // and -100 downward gives -80, which is under the limit.
  EXPECT_FLOAT_EQ(700.0f, pRope->m_Spring.m_State.fSideVel) << "800 held to 700";
  EXPECT_FLOAT_EQ(-80.0f, pRope->m_Spring.m_State.fSagVel);
  EXPECT_EQ(EVec3(0, 0, 0), m_pPhysics->GetVelocity());
  EXPECT_FLOAT_EQ(1.3f, pRope->m_Spring.m_fM) << "the rider weighs on the rope";
  EXPECT_TRUE(m_pPhysics->GetStateFlag(PHYSICSSTATE_ONTIGHTROPE));

  BackOnFoot();
  EXPECT_EQ(-1.0f, pRope->GetZolPosition());
  EXPECT_FLOAT_EQ(0.3f, pRope->m_Spring.m_fM);
  EXPECT_FALSE(m_pPhysics->GetStateFlag(PHYSICSSTATE_ONTIGHTROPE));

  // No rope near the player: refused.
  Place(EVec3(300, 0, 900), EVec3(1, 0, 0));
  // Naming the rope in the call is not enough: from 900 to the side the mount fails, and the
  // player must still be in the on-foot mode afterwards.
  EXPECT_FALSE(m_H.App().SetControlHandler(kCONTROL_TIGHTROPE2, pRope));
  EXPECT_EQ(kCONTROL_PLAYER, Type());
}

TEST_F(TightropeBench, TheStickWalksAndRunsTowardItsSpeed) {
  GiveSkeleton();
  // The animation cache asks for its files in lower case.
  WriteAnim("anims/divuroz/tightropewalk.jan", 60);
  WriteAnim("anims/divuroz/tightroperun.jan", 40);
  ETightropeEntity* pRope = Rope();
  ASSERT_TRUE(Walk(pRope, 300));
  // The targets fit a walk of 240 up to a stick of 0.5, then a straight rise to 650 at 0.9. A
  // stick of 0.7 is halfway up that rise: 240 + 0.5 x 410 = 445.
  struct Case {
    float stick, target;
  } cases[] = {{0.6f, 342.5f}, {0.4f, 240.0f}, {0.95f, 650.0f}, {0.7f, 445.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stick);
    // Speed builds up from call to call, so each case has to start again from rest and from the
    // middle of the rope.
    m_pMode->m_fSpeed = 0.0f;
    m_pMode->SetT(0.5f);
    float fSpeed = 0.0f;
    // Speed grows by 20 a step, so the highest target, 650, is reached on step 33; the remaining
    // steps check that it is held and not passed.
    for (int i = 0; i < 40; ++i) {
      const float t = m_pMode->HC_Move(c.stick);
      fSpeed = std::min(c.target, fSpeed + 20.0f);
      ASSERT_NEAR(fSpeed, m_pMode->m_fSpeed, 1e-3f) << i;
      if (i == 0) {
        EXPECT_NEAR(0.5f + 20.0f / 60.0f / 600.0f, t, 1e-5f) << "300 along, then 1/3 further";
      }
    }
  }
}

TEST_F(TightropeBench, WithoutItsAnimationsThePlayerStaysOnTheRope) {
  ETightropeEntity* pRope = Rope();
  ASSERT_TRUE(Walk(pRope, 300));
  // Ends the turn begun by mounting, so that the frame is about the stick alone.
  m_pMode->m_bRealigning = false;
  Frame(Stick(0, -100));
  EXPECT_EQ(kCONTROL_TIGHTROPE2, Type());
  // No walk or run animation was written for this test, so even a full push ahead must leave the
  // player where he was, still on the rope.
  EXPECT_NEAR(0.5f, m_pMode->m_fT, 1e-5f);
}

TEST_F(TightropeBench, PullingBackTurnsRoundWithoutWalking) {
  ETightropeEntity* pRope = Rope();
  ASSERT_TRUE(Walk(pRope, 300));
  m_pMode->m_fSpeed = 100.0f;
  m_H.SetAction(kAS_Tightrope_Walk);
  // 140 degrees from the facing, to the right.
  Frame(Stick(64, 77));
  EXPECT_FALSE(m_pMode->GetFacingForward());
  // Speed counts along the facing. Turning round flips its sign, so 100 forward becomes -100 and
  // the player's motion along the rope is unchanged.
  EXPECT_EQ(-100.0f, m_pMode->m_fSpeed);
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Tightrope_Idle));
  EXPECT_NEAR(0.5f, m_pMode->m_fT, 1e-5f);
  EXPECT_TRUE(m_pMode->m_bRealigning) << "he turns toward the other way";
}

TEST_F(TightropeBench, NearEitherEndThePlayerStepsOffWithoutAJump) {
  ETightropeEntity* pRope = Rope();
  // The ends reach 2 units in: 1.5 and 598.5 are inside them, while 2.5 is just outside and keeps
  // the player on. No button or stick is needed to step off.
  for (const float x : {1.5f, 598.5f, 2.5f}) {
    SCOPED_TRACE(x);
    ASSERT_TRUE(Walk(pRope, x));
    m_pMode->m_bRealigning = false;
    Frame(Input());
    const bool bOff = x < 2.0f || x > 598.0f;
    EXPECT_EQ(bOff ? kCONTROL_PLAYER : kCONTROL_TIGHTROPE2, Type());
    if (bOff) {
      EXPECT_TRUE(m_H.Player()->InAction(kAS_Stand));
    }
  }
}

TEST_F(TightropeBench, CancelDropsToAHangOnlyFromAHangingRope) {
  for (const bool bCantilever : {false, true}) {
    SCOPED_TRACE(bCantilever);
    // Removes the rope of the previous pass, so that the player mounts the one made with this
    // pass's fields.
    DropProps();
    ETightropeEntity* pRope = Rope(bCantilever ? "self.bTightrope = 1 self.bCantilever = 1" : "self.bTightrope = 1");
    ASSERT_TRUE(Walk(pRope, 300));
    // Mounting may have set the rope moving; clearing the spring means the sag speed read below
    // comes from the cancel press.
    pRope->m_Spring.m_State = BodyState();
    Input cancel;
    cancel.m_aButtonPressed[kBUTTON_B] = 1;
    Frame(cancel);
    // The press pushes the rope down but does not change the mode within the same frame, whichever
    // kind of rope it is.
    EXPECT_EQ(kCONTROL_TIGHTROPE2, Type());
    EXPECT_EQ(bCantilever ? -300.0f : 0.0f, pRope->m_Spring.m_State.fSagVel);
    EXPECT_EQ(bCantilever, m_pMode->m_bLandingKick);
  }
}

TEST_F(TightropeBench, ArrivingFromAHangPushesTheRopeOnceAtFrameNineteen) {
  GiveSkeleton();
  WriteAnim("anims/climb.jan", 40);
  ETightropeEntity* pRope = Rope();
  BackOnFoot();
  Place(EVec3(300, 0, 0), EVec3(0, 0, 1));
  // The hang action must be set before the mount, because the mode decides then whether to arm the
  // landing push.
  m_H.SetAction(kAS_Cantilever_Hang);
  ESkelAnim* pClimb = m_H.Player()->LoadAnim("anims/climb.jan", 0.0f, false);
  ASSERT_TRUE(pClimb);
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_TIGHTROPE2, pRope));
  EXPECT_TRUE(m_pMode->m_bLandingKick);
  pRope->m_Spring.m_State = BodyState();
  // Frame 10 is before the push, 19 sets it off, and 20 shows that it does not come a second time:
  // the sag speed stays at -470.
  for (const float f : {10.0f, 19.0f, 20.0f}) {
    pClimb->SetFrame(f);
    Frame(Input());
    EXPECT_EQ(f < 19.0f ? 0.0f : -470.0f, pRope->m_Spring.m_State.fSagVel) << f;
  }
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Cantilever_Hang));
  // The climb was written with a length of 40, so this puts it at its end, where the mode hands
  // over to the idle action.
  pClimb->SetFrame(40.0f);
  Frame(Input());
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Tightrope_Idle));
}

TEST_F(TightropeBench, JumpLeavesTheRopeTowardThePointAheadWhenWalking) {
  GiveSkeleton();
  WriteAnim("anims/divuroz/tightropewalk.jan", 60);
  WriteAnim("anims/divuroz/tightroperun.jan", 40);
  ETightropeEntity* pRope = Rope();
  // Both passes have the walk action and a speed of 300; the stick alone decides whether the jump
  // is aimed ahead or keeps the velocity he had.
  for (const bool bWalking : {false, true}) {
    SCOPED_TRACE(bWalking);
    ASSERT_TRUE(Walk(pRope, 300));
    m_H.SetAction(kAS_Tightrope_Walk);
    m_pMode->m_fSpeed = 300.0f;
    m_H.SetVelocity(EVec3(0, 0, 50));
    pRope->m_Spring.m_State.fSagVel = 40.0f;
    // Forgets earlier sounds, so a cue found below was played by this jump.
    m_H.Sound().m_Calls.clear();
    Input jump = bWalking ? Stick(0, -100) : Input();
    jump.m_aButtonPressed[kBUTTON_A] = 1;
    Frame(jump);
    EXPECT_EQ(kCONTROL_PLAYER, Type());
    EXPECT_TRUE(m_H.Player()->InAction(kAS_Jump));
    EXPECT_EQ(0.0f, pRope->m_Spring.m_State.fSagVel);
    bool bCue = false;
    for (const std::string& s : m_H.Sound().m_Calls) bCue |= s == "cue TightropeJump";
    EXPECT_TRUE(bCue);
    // For the walking jump, speed first rises from 300 to 320. One frame's step is then 320 / 60,
    // about 5.3 units, and scaled to a second it gives 320 along x.
    const EVec3 v = m_pPhysics->GetVelocity();
    if (bWalking)
      EXPECT_NEAR(300.0f + 20.0f, v.x, 1.0f) << "one step of the walk ahead, a second's worth";
    else
      EXPECT_TRUE(Near(EVec3(0, 0, 50), v, 1e-3f)) << "the velocity is kept";
  }
}

TEST_F(TightropeBench, LeavingBelowTheRopeTheSpringThrowsThePlayer) {
  // A springiness of 2 doubles the throw, 118.6 to 237.2. A player just 20 below is sent downward,
  // and one above the rope, given as a negative depth, gets no throw.
  struct Case {
    float below;
    std::string springiness;
    float vy;
  } cases[] = {{100, "", 118.6f}, {20, "", -115.6f}, {100, "self.fSpringiness = 2", 237.2f}, {-10, "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.below);
    DropProps();
    ETightropeEntity* pRope = Rope("self.bTightrope = 1 " + c.springiness);
    ASSERT_TRUE(Walk(pRope, 300));
    Place(EVec3(300, -c.below, 0), EVec3(1, 0, 0));
    // Starts from rest, so the vertical speed measured after Detach is the spring's throw alone.
    m_H.SetVelocity(EVec3(0, 0, 0));
    m_pMode->Detach(false);
    EXPECT_EQ(kCONTROL_PLAYER, Type());
    EXPECT_NEAR(c.vy, m_pPhysics->GetVelocity().y, 0.05f);
  }
}

}  // namespace
