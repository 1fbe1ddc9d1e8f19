// The climbing-wall mode over a hand-built net: taking hold, the stick's
// eight directions and the camera, mounting over the top edge, stepping
// off, letting go and holding on at the edge of the net.
#include "AttachBench.h"
#include "Game/WallControlHandler.h"
#include "TWUtil/ErrorManager.h"

namespace {

using namespace attachbench;

// A test calls Climb to enter wall mode at time 10 s, then Frame to run the handler once at a
// chosen time after that. Climb can be called again within a test, since it starts by going back
// on foot.
class WallBench : public AttachBench {
protected:
  void SetUp() override {
    AttachBench::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be checked
    // before the harness is used here.
    if (HasFatalFailure()) return;
    m_pWall = static_cast<EWallControlHandler*>(m_H.App().GetControlHandler(kCONTROL_WALL));
    m_H.PoseCamera(EVec3(0, 200, 600), EVec3(0, 0, -1));
    // A net at z = 0 facing +z from x = -500 to 500, climbable up to 300,
    // its top 50 also a hang edge; a floor in front of it and one on top
    // behind it; at x = 2000 a plain wall.
    Walls g;
    g.Strip(EVec3(-500, 0, 0), EVec3(500, 0, 0), 0, 250, kSurfacePhysical | kSurfaceClimbUDRL);
    g.Strip(EVec3(-500, 0, 0), EVec3(500, 0, 0), 250, 300, kSurfacePhysical | kSurfaceClimbUDRL | kSurfaceHang);
    g.Strip(EVec3(1500, 0, 0), EVec3(2500, 0, 0), 0, 300, kSurfacePhysical);
    g.Ground(0, 0, 1000, -600, 2600);
    g.Ground(300, -1000, 0, -600, 600);
    // The flag is read while the geometry is built, so a derived fixture must set it before
    // calling this SetUp.
    if (m_bBoxedIn) {
      // Two faces closing in on the place above the top edge.
      g.Strip(EVec3(-600, 0, -10), EVec3(600, 0, -10), 300, 600, kSurfacePhysical);
      // The ends are given in reverse order, so this face looks back at the other one. The gap
      // runs from z = -10 to z = 26, leaving 18 on either side of z = 8, where the mount would put
      // the player.
      g.Strip(EVec3(600, 0, 26), EVec3(-600, 0, 26), 330, 600, kSurfacePhysical);
    }
    Build(g);
  }
  // The player on the net at x and height y, facing it, 44 in front.
  void Climb(float x, float y) {
    BackOnFoot();
    Place(EVec3(x, y, 44), EVec3(0, 0, -1));
    m_H.SetSimTime(10.0, 1.0f / 60.0f);
    // ASSERT here only leaves Climb; the calling test goes on with its next statement.
    ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_WALL, nullptr));
    EXPECT_TRUE(m_H.Player()->InAction(kAS_Wall_Still));
  }
  void Frame(const Input& in, float fSince = 0.1f) {
    m_H.SetSimTime(10.0 + fSince, 1.0f / 60.0f);
    // The handler takes a non-const Input, while callers pass temporaries such as Left(0).
    m_pWall->HandleControls_Internal(*const_cast<Input*>(&in));
  }
  // The stick fDegrees left of forward.
  static Input Left(float fDegrees) {
    const float r = fDegrees * (float)M_PI / 180.0f;
    // Forward is negative y: Left(0) gives (0, -10000), Left(90) gives (-10000, 0) and Left(-90)
    // gives (10000, 0).
    return Stick((int)lroundf(-10000.0f * sinf(r)), (int)lroundf(-10000.0f * cosf(r)));
  }

  EWallControlHandler* m_pWall = nullptr;
  bool m_bBoxedIn = false;
};

TEST_F(WallBench, TakingHoldNeedsTheContactAClimbableFaceAndTheStickIntoIt) {
  // A level unit vector turned away from straight into the net: 0 degrees is (0, 0, -1), 40
  // degrees about (0.64, 0, -0.77).
  const auto Off = [](float deg) {
    const float r = deg * (float)M_PI / 180.0f;
    return EVec3(sinf(r), 0, -cosf(r));
  };
  // Each refused row changes one thing from the first, so the refusal has a single cause. The rows
  // at 40 and 50 degrees bracket the angle limit.
  struct Case {
    const char* what;
    float x;
    bool contact;
    EVec3 stick;
    bool allowed;
  } cases[] = {
      {"straight in", 0, true, Off(0), true},
      {"40 degrees off", 0, true, Off(40), true},
      {"50 degrees off", 0, true, Off(50), false},
      {"no contact bit", 0, false, Off(0), false},
      {"a plain wall", 2000, true, Off(0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackOnFoot();
    m_pPhysics->SetNoAttachTime(1.0f);  // does not hold walls
    Place(EVec3(c.x, 50, 100), EVec3(0, 0, -1));
    m_H.SetStateBit(PHYSICSSTATE_HITCLIMBWALL, c.contact);
    EXPECT_EQ(c.allowed, EWallControlHandler::AllowWallAttach(c.stick, m_pPhysics));
    // A velocity other than zero, so that the zero checked below must come from taking hold.
    m_H.SetVelocity(EVec3(1, 2, 3));
    EXPECT_EQ(c.allowed, m_pFoot->TryAttachClimbWall(c.stick));
    EXPECT_EQ(c.allowed ? kCONTROL_WALL : kCONTROL_PLAYER, Type());
    if (c.allowed) {
      EXPECT_EQ(EVec3(0, 0, 0), m_pPhysics->GetVelocity());
    }
  }
  // Out of reach: the probe runs 120 from the chest.
  BackOnFoot();
  Place(EVec3(0, 50, 125), EVec3(0, 0, -1));
  // With the contact bit set, distance is the only thing left to refuse the hold: 125 lies beyond
  // the probe's 120, 115 within it.
  m_H.SetStateBit(PHYSICSSTATE_HITCLIMBWALL, true);
  EXPECT_FALSE(EWallControlHandler::AllowWallAttach(Off(0), m_pPhysics));
  Place(EVec3(0, 50, 115), EVec3(0, 0, -1));
  EXPECT_TRUE(EWallControlHandler::AllowWallAttach(Off(0), m_pPhysics));
}

TEST_F(WallBench, TheStickClimbsInEightDirectionsAsTheCameraSeesThem) {
  struct Case {
    const char* what;
    // Stick directions are turned by this view. With the camera looking along +z its left is world
    // +x, the climber's right, hence netRt. Looking along -x, its left points straight out of the
    // net, which leaves no sideways part to climb by.
    EVec3 cameraForward;
    Input in;
    const char* anim;  // null: holds still
  } cases[] = {
      {"forward", EVec3(0, 0, -1), Left(0), "netUp.jan"},
      {"45 left", EVec3(0, 0, -1), Left(45), "netUpLf.jan"},
      {"60 left", EVec3(0, 0, -1), Left(60.01f), "netLf.jan"},
      {"left", EVec3(0, 0, -1), Left(90), "netLf.jan"},
      {"135 left", EVec3(0, 0, -1), Left(135), "netDnLf.jan"},
      {"back", EVec3(0, 0, -1), Left(180), "netDn.jan"},
      {"right", EVec3(0, 0, -1), Left(-90), "netRt.jan"},
      {"45 right", EVec3(0, 0, -1), Left(-45), "netUpRt.jan"},
      {"135 right", EVec3(0, 0, -1), Left(-135), "netDnRt.jan"},
      {"left, camera facing the climber", EVec3(0, 0, 1), Left(90), "netRt.jan"},
      {"45 left, camera facing the climber", EVec3(0, 0, 1), Left(45), "netUpRt.jan"},
      {"left, camera along the wall", EVec3(-1, 0, 0), Left(90), nullptr},
      {"released", EVec3(0, 0, -1), Input(), nullptr},
  };
  Climb(0, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_H.PoseCamera(EVec3(0, 200, 600), c.cameraForward);
    m_pWall->HC_UpdateClimbState();
    // All four ways must be open, so that a null animation can only come from the stick and the
    // camera.
    ASSERT_TRUE(m_pWall->m_bOnWall && m_pWall->m_bCanUp && m_pWall->m_bCanDown && m_pWall->m_bCanLeft &&
                m_pWall->m_bCanRight);
    // These start without values; HC_GetMove has to write all five before they are read.
    bool bUp, bDown, bLeft, bRight, bTop;
    m_pWall->HC_GetMove(c.in, bUp, bDown, bLeft, bRight, bTop);
    EXPECT_FALSE(bTop);
    const char* szAnim = m_pWall->HC_DoMove(bUp, bDown, bLeft, bRight);
    EXPECT_STREQ(c.anim, szAnim);
    EXPECT_TRUE(m_H.Player()->InAction(c.anim ? kAS_Wall_Move : kAS_Wall_Still));
  }
}

TEST_F(WallBench, ClimbingUpOntoAHangEdgeMountsOverTheTop) {
  // From 170 the hang strip at 250 begins 80 above the player, near enough to mount. From 100, as
  // in the next test, it is 150 above and he just climbs.
  Climb(0, 170);
  // Cleared so that the cue found below was played during this frame.
  m_H.Sound().m_Calls.clear();
  Frame(Left(0));
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Climb_Ledge));
  EXPECT_TRUE(Near(EVec3(0, 301, 8), m_pPhysics->GetAbsPosition(), 0.5f)) << Str(m_pPhysics->GetAbsPosition());
  // In milliseconds: the frame runs at 10.1 s, or 10100, and control comes back 300 later.
  EXPECT_NEAR(10400.0f, EControlHandler::m_dwControlResumeTick, 0.5f);
  // Mounting leaves this at zero, unlike letting go or stepping off, which set 0.5.
  EXPECT_EQ(0.0f, m_pPhysics->GetNoAttachTime());
  bool bCue = false;
  for (const std::string& s : m_H.Sound().m_Calls) bCue |= s == "cue ledge_climb";
  EXPECT_TRUE(bCue);
  EXPECT_FALSE(m_pPhysics->GetStateFlag(PHYSICSSTATE_ONCLIMBWALL));
}

TEST_F(WallBench, LowerDownTheNetClimbsOnWithoutAHangEdge) {
  Climb(0, 100);
  Frame(Left(0));
  EXPECT_EQ(kCONTROL_WALL, Type());
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Wall_Move));
}

class BoxedInWallBench : public WallBench {
protected:
  void SetUp() override {
    m_bBoxedIn = true;
    WallBench::SetUp();
  }
};

TEST_F(BoxedInWallBench, WithNoRoomAboveTheTopThePlayerStaysOnTheNet) {
  const bool bWasOn = g_ErrorManager.IsEnabled(TT_Developer1);
  // The channel is switched on for the count below and put back before the checks.
  g_ErrorManager.SetEnabled(TT_Developer1, true);
  Climb(0, 170);
  Frame(Left(0));
  g_ErrorManager.SetEnabled(TT_Developer1, bWasOn);
  // The trace shows that the mount was tried and refused, not merely never attempted.
  EXPECT_EQ(1, m_H.CountTraces("Couldn't find wall top-mount position"));
  EXPECT_EQ(kCONTROL_WALL, Type());
  EXPECT_FALSE(m_H.Player()->InAction(kAS_Climb_Ledge));
}

TEST_F(WallBench, PastTheSideOfTheNetThePlayerIsPutBack) {
  // Before he ever faced the net, losing it lets go.
  Climb(0, 100);
  Place(EVec3(700, 100, 44), EVec3(0, 0, -1));
  Frame(Input());
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  EXPECT_EQ(0.5f, m_pPhysics->GetNoAttachTime());

  Climb(470, 100);
  // An idle frame on the net marks it as faced and leaves a good position to return to. The first
  // half skips this step, which is why the player falls off there.
  Frame(Input());
  ASSERT_TRUE(m_pWall->m_bFaced);
  const EVec3 vGood = m_pWall->m_vLastGoodPosition;
  // 40 past the net's end at x = 500 and turned along it, so both position and facing have to be
  // restored.
  Place(EVec3(540, 110, 44), EVec3(1, 0, 0));
  Frame(Input(), 0.2f);
  EXPECT_EQ(kCONTROL_WALL, Type());
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Wall_Still));
  EXPECT_EQ(vGood, m_pPhysics->GetAbsPosition());
  EXPECT_TRUE(Near(EVec3(0, 0, -1), m_pPhysics->GetForward(), 1e-3f)) << Str(m_pPhysics->GetForward());
}

TEST_F(WallBench, JumpLetsGoAfterAMomentAndCancelAtOnce) {
  struct Case {
    const char* what;
    // Index into m_aButtonPressed: 0 is jump, 1 is cancel.
    int button;
    float since;
    bool left;
  } cases[] = {{"jump at 0.5 s", 0, 0.5f, false}, {"jump at 0.7 s", 0, 0.7f, true}, {"cancel", 1, 0.05f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Climb(0, 100);
    // Starting from rest, the velocity checked below is wholly the push-off: 800 up and 300 along
    // +z, away from the net.
    m_H.SetVelocity(EVec3(0, 0, 0));
    Input in;
    in.m_aButtonPressed[c.button] = 1;
    Frame(in, c.since);
    EXPECT_EQ(c.left ? kCONTROL_PLAYER : kCONTROL_WALL, Type());
    if (c.left) {
      EXPECT_EQ(0.5f, m_pPhysics->GetNoAttachTime());
      EXPECT_TRUE(Near(EVec3(0, 800, 300), m_pPhysics->GetVelocity(), 1e-3f)) << Str(m_pPhysics->GetVelocity());
      EXPECT_TRUE(m_H.Player()->InAction(kAS_Fall));
    }
  }
}

TEST_F(WallBench, ClimbingDownNearTheGroundStepsOff) {
  for (const float fAbove : {5.0f, 40.0f}) {
    SCOPED_TRACE(fAbove);
    Climb(0, fAbove);
    EPlayerPhysicsInt* pPhysics = dynamic_cast<EPlayerPhysicsInt*>(m_pPhysics);
    ASSERT_TRUE(pPhysics);
    EMat4 mNew = pPhysics->GetRelTrans();
    mNew.SetTranslation(mNew.GetTranslation() + EVec3(0, 0, 0.01f));
    // A sweep of only 0.01 runs the collision code, so that the ground distance matches the new
    // height before the handler reads it.
    pPhysics->Collide_Internal(pPhysics->GetRelTrans(), mNew, false);
    ASSERT_NEAR(fAbove, m_pPhysics->GetGroundDist(), 0.1f);
    Frame(Left(180));
    // 10 only tells the two cases of this loop apart; the tested heights show no more than that
    // the limit lies between 5 and 40.
    if (fAbove < 10.0f) {
      EXPECT_EQ(kCONTROL_PLAYER, Type());
      EXPECT_TRUE(m_H.Player()->InAction(kAS_Stand));
      EXPECT_EQ(0.5f, m_pPhysics->GetNoAttachTime());
    } else {
      EXPECT_EQ(kCONTROL_WALL, Type());
      EXPECT_TRUE(m_H.Player()->InAction(kAS_Wall_Move));
    }
  }
}

}  // namespace
