// The ladder mode on a vertical test ladder: hugging and climbing, the top
// and bottom ends, jumping off, the held stick, losing the ladder, and
// leaving it through another mode's switch.
#include "AttachBench.h"
#include "Game/LadderControlHandler.h"

namespace {

using namespace attachbench;

// A test builds a ladder with Ladder, puts the player on it with Mount, forces an action with
// SetAction and runs Frame once per stick position. The action matters because the limits differ
// between a player already climbing and one holding still.
class LadderBench : public AttachBench {
protected:
  void SetUp() override {
    AttachBench::SetUp();
    // A failed assertion in the base SetUp returns from that function only, so it has to be
    // checked before the harness is used.
    if (HasFatalFailure()) return;
    m_pLadderMode = static_cast<ELadderControlHandler*>(m_H.App().GetControlHandler(kCONTROL_LADDER));
    // The camera looks along -z, into the ladder, so stick forward (negative y) and the climbing
    // direction agree unless a test moves the camera.
    m_H.PoseCamera(EVec3(0, 200, 600), EVec3(0, 0, -1));
  }
  // A ladder from y0 to y1 at the origin whose climber stands on +z.
  EMeshEntity* Ladder(float y0, float y1, const std::string& fields = "") {
    // The player leaves any other mode before the props are dropped, so the ladder mode is not
    // left on a ladder that goes away.
    if (Type() != kCONTROL_PLAYER) BackOnFoot();
    DropProps();
    EMeshEntity* pLadder = Prop<EMeshEntity>("Ladder", "global.props.Ladder", fields);
    Line(pLadder, {EVec3(0, y0, 0), EVec3(0, y1, 0)}, {EVec3(0, 0, 1), EVec3(0, 0, 1)}, 20.0f,
         ELineCollision::kTIME_ArcLength);
    // LadderLog sees just the messages listened for here; a new message to be checked has to be
    // added to these.
    m_H.Listen(pLadder->GetScriptObject(), "PlayerAttach");
    m_H.Listen(pLadder->GetScriptObject(), "PlayerDetach");
    m_H.Listen(pLadder->GetScriptObject(), "PlayerDismountTop");
    return pLadder;
  }
  // Puts the player on the ladder with his hands fHands above its foot
  // (the hands are 105 above his feet), hugging it.
  void Mount(EMeshEntity* pLadder, float fHands, float fFoot = 0.0f) {
    BackOnFoot();
    // Hands 200 above a foot at 0 put his feet at 95. He stands 42 in front of the ladder and
    // faces it before the switch.
    Place(EVec3(0, fFoot + fHands - 105.0f, 42), EVec3(0, 0, -1));
    m_H.SetVelocity(EVec3(0, 0, 0));
    ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_LADDER, pLadder));
    // Drops the PlayerAttach message of the mount, so a later LadderLog shows what the tested step
    // caused.
    m_H.TakeLog();
  }
  // Calls the ladder mode's handler directly, which lets a test decide on one input without
  // running a harness turn.
  void Frame(const Input& in) { m_pLadderMode->HandleControls_Internal(*const_cast<Input*>(&in)); }
  // The messages heard, without their sender.
  std::vector<std::string> LadderLog() {
    std::vector<std::string> log = m_H.TakeLog();
    // A line without " from " is kept whole, since find then returns npos.
    for (std::string& line : log) line = line.substr(0, line.find(" from "));
    return log;
  }

  ELadderControlHandler* m_pLadderMode = nullptr;
};

TEST_F(LadderBench, ActivationTakesOnlyAMeshEntityAndTellsItsScript) {
  EXPECT_FALSE(m_H.App().SetControlHandler(kCONTROL_LADDER, nullptr));
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  EMeshEntity* pLadder = Ladder(0, 400);
  BackOnFoot();
  // Setting up the ladder and going back on foot may leave messages and sounds behind; both
  // records are emptied so that the checks see this activation alone.
  m_H.TakeLog();
  m_H.Sound().m_Calls.clear();
  EXPECT_TRUE(m_H.App().SetControlHandler(kCONTROL_LADDER, pLadder));
  EXPECT_EQ(std::vector<std::string>{"PlayerAttach(nil)"}, LadderLog());
  bool bCue = false;
  for (const std::string& s : m_H.Sound().m_Calls) bCue |= s == "cue LadderMount";
  EXPECT_TRUE(bCue);
  EXPECT_EQ(pLadder, m_pLadderMode->GetActionItem());
}

// An ordinary ladder is left at the top once the hands are within 30 of it. A topless one holds
// the player instead, with a gap between stopping and starting: at 15 below the top a climb goes
// on but a still player does not start, at 9 the climb stops, and at 25 a still player starts.
TEST_F(LadderBench, ClimbingUpStopsOrDismountsAtTheTop) {
  struct Case {
    const char* what;
    int topless;
    float toTop;
    int before;
    int after;
    float moveScale;
    bool dismount;
  } cases[] = {
      {"35 below the top", 0, 35, kAS_Ladder_Still, kAS_Ladder_Up, 1, false},
      {"within 30 of the top", 0, 25, kAS_Ladder_Up, kAS_Ladder_Dismount_Top, 1, true},
      {"topless, 15 below, climbing", 1, 15, kAS_Ladder_Up, kAS_Ladder_Up, 1, false},
      {"topless, 15 below, from still", 1, 15, kAS_Ladder_Still, kAS_Ladder_Still, 0, false},
      {"topless, 25 below, from still", 1, 25, kAS_Ladder_Still, kAS_Ladder_Up, 1, false},
      {"topless, 9 below, climbing", 1, 9, kAS_Ladder_Up, kAS_Ladder_Still, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The clock is put back to 10 s for each case and the static resume tick cleared, since a
    // dismount sets it. The expected 10300 is 10 s in milliseconds plus 300 during which control
    // is held back.
    m_H.SetSimTime(10.0, 1.0f / 60.0f);
    EControlHandler::m_dwControlResumeTick = 0.0f;
    EMeshEntity* pLadder = Ladder(0, 400, "self.bTopless = " + std::to_string(c.topless));
    Mount(pLadder, 400 - c.toTop);
    m_H.SetAction(c.before);
    Frame(Stick(0, -100));
    EXPECT_TRUE(m_H.Player()->InAction(c.after));
    EXPECT_EQ(c.moveScale, m_H.Player()->GetAnimationMovementScale());
    if (c.dismount) {
      EXPECT_EQ(kCONTROL_PLAYER, Type());
      // Leaving over the top sends its own message in place of PlayerDetach and sets no time
      // during which he cannot attach again.
      EXPECT_EQ(std::vector<std::string>{"PlayerDismountTop(nil)"}, LadderLog());
      EXPECT_NEAR(10300.0f, EControlHandler::m_dwControlResumeTick, 0.5f);
      EXPECT_EQ(0.0f, m_pPhysics->GetNoAttachTime());
    } else {
      EXPECT_EQ(kCONTROL_LADDER, Type());
      EXPECT_TRUE(LadderLog().empty());
      float fToBottom = 0, fToTop = 0;
      // Distances are measured from the hands: with toTop 35 on this 400 ladder they are 365 to
      // the bottom and 35 to the top.
      m_pLadderMode->GetDistances(fToBottom, fToTop);
      EXPECT_NEAR(c.toTop, fToTop, 0.01f);
      EXPECT_NEAR(400 - c.toTop, fToBottom, 0.01f);
      EXPECT_EQ(pLadder, m_pLadderMode->GetLadder());
      EXPECT_TRUE(m_pPhysics->GetStateFlag(PHYSICSSTATE_ONLADDER));
    }
    BackOnFoot();
  }
}

// The limits have a gap here too: at 95 a climb down continues but does not start from still, at
// 105 it starts, and at 85 it stops. A movement scale of 0 goes with the still action.
TEST_F(LadderBench, ClimbingDownStopsAboveTheBottomUnlessTheGroundIsNear) {
  struct Case {
    const char* what;
    float toBottom;
    int before;
    int after;
    float moveScale;
  } cases[] = {
      {"95 above, climbing down", 95, kAS_Ladder_Down, kAS_Ladder_Down, 1},
      {"95 above, from still", 95, kAS_Ladder_Still, kAS_Ladder_Still, 0},
      {"105 above, from still", 105, kAS_Ladder_Still, kAS_Ladder_Down, 1},
      {"85 above, climbing down", 85, kAS_Ladder_Down, kAS_Ladder_Still, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mount(Ladder(0, 400), c.toBottom);
    m_H.SetAction(c.before);
    Frame(Stick(0, 100));
    EXPECT_TRUE(m_H.Player()->InAction(c.after));
    EXPECT_EQ(c.moveScale, m_H.Player()->GetAnimationMovementScale());
    EXPECT_EQ(kCONTROL_LADDER, Type());
    BackOnFoot();
  }
}

TEST_F(LadderBench, NearTheGroundClimbingDownStepsBackOntoIt) {
  attachbench::Walls g;
  g.Ground(0, -1000, 1000);
  Build(g);
  for (const float fAbove : {5.0f, 15.0f}) {
    SCOPED_TRACE(fAbove);
    // The ladder goes on below the floor: there is room below.
    EMeshEntity* pLadder = Ladder(-300, 400);
    // For fAbove 5 the hands are 410 above a foot at -300, so at 110, and the feet are at 5. The
    // ladder's end is far below, so its bottom limit cannot be what stops him.
    Mount(pLadder, 300 + fAbove + 105, -300);
    // One collision step measures the ground below the feet.
    EPlayerPhysicsInt* pPhysics = dynamic_cast<EPlayerPhysicsInt*>(m_pPhysics);
    ASSERT_TRUE(pPhysics);
    EMat4 mNew = pPhysics->GetRelTrans();
    // Placing the player does not measure the ground; the collision step does, and a shift of 0.01
    // is enough of a move for it.
    mNew.SetTranslation(mNew.GetTranslation() + EVec3(0, 0, -0.01f));
    pPhysics->Collide_Internal(pPhysics->GetRelTrans(), mNew, false);
    ASSERT_NEAR(fAbove, m_pPhysics->GetGroundDist(), 0.1f);
    m_H.SetAction(kAS_Ladder_Down);
    const EVec3 vBefore = m_pPhysics->GetAbsPosition();
    Frame(Stick(0, 100));
    // At 5 above the floor he steps off, at 15 he climbs on. Stepping off also blocks attaching
    // for 0.5 s, so he does not take hold again at once.
    if (fAbove < 10.0f) {
      EXPECT_TRUE(m_H.Player()->InAction(kAS_Stand));
      EXPECT_EQ(kCONTROL_PLAYER, Type());
      EXPECT_EQ(0.5f, m_pPhysics->GetNoAttachTime());
      EXPECT_NEAR(vBefore.z + 40.0f, m_pPhysics->GetAbsPosition().z, 0.5f) << "40 back from the ladder";
      EXPECT_EQ(std::vector<std::string>{"PlayerDetach(nil)"}, LadderLog());
    } else {
      EXPECT_TRUE(m_H.Player()->InAction(kAS_Ladder_Down));
      EXPECT_EQ(kCONTROL_LADDER, Type());
    }
    BackOnFoot();
  }
}

// Jump is ignored 0.5 s after the mount and works at 0.7 s, while cancel has no such wait. With
// the hands at 95, jump with the stick held back drops him straight down at 100; without the stick
// he is thrown off as from higher up.
TEST_F(LadderBench, JumpLetsGoAfterAMomentCancelAtOnceAndAtTheBottomJumpDrops) {
  struct Case {
    const char* what;
    float hands;
    float after;  // seconds since the mount
    Input in;
    bool left, drop;
  } cases[] = {
      {"jump at 0.5 s", 200, 0.5f, [] {
         Input in;
         in.m_aButtonPressed[0] = 1;
         return in;
       }(),
       false, false},
      {"jump at 0.7 s", 200, 0.7f, [] {
         Input in;
         in.m_aButtonPressed[0] = 1;
         return in;
       }(),
       true, false},
      {"cancel at once", 200, 0.0f, [] {
         Input in;
         in.m_aButtonPressed[1] = 1;
         return in;
       }(),
       true, false},
      {"jump at the bottom, stick back", 95, 0.7f, [] {
         Input in = Stick(0, 100);
         in.m_aButtonPressed[0] = 1;
         return in;
       }(),
       true, true},
      {"jump at the bottom, stick released", 95, 0.7f, [] {
         Input in;
         in.m_aButtonPressed[0] = 1;
         return in;
       }(),
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_H.SetSimTime(10.0, 1.0f / 60.0f);
    Mount(Ladder(0, 400), c.hands);
    m_H.SetAction(kAS_Ladder_Still);
    // The clock moves on after the mount, which took place at 10 s; set before it, the time since
    // the mount would be zero.
    m_H.SetSimTime(10.0 + c.after, 1.0f / 60.0f);
    Frame(c.in);
    EXPECT_EQ(c.left ? kCONTROL_PLAYER : kCONTROL_LADDER, Type());
    if (c.left) {
      EXPECT_EQ(0.5f, m_pPhysics->GetNoAttachTime());
      EXPECT_TRUE(m_H.Player()->InAction(kAS_Fall));
      const EVec3 v = m_pPhysics->GetVelocity();
      if (c.drop)
        EXPECT_TRUE(Near(EVec3(0, -100, 0), v, 1e-3f)) << Str(v);
      else
        EXPECT_TRUE(Near(EVec3(0, 800, 300), v, 1e-3f)) << "thrown backwards, away from the ladder: " << Str(v);
      EXPECT_EQ(std::vector<std::string>{"PlayerDetach(nil)"}, LadderLog());
    }
    BackOnFoot();
  }
}

TEST_F(LadderBench, TheStickHeldFromTheMountClimbsWhateverTheCameraDoes) {
  // The camera looks along -x: pushing into the ladder (-z) is the stick's
  // right.
  m_H.PoseCamera(EVec3(600, 200, 42), EVec3(-1, 0, 0));
  Mount(Ladder(0, 400), 200);
  m_H.SetAction(kAS_Ladder_Still);
  Frame(Stick(100, 0));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Ladder_Up)) << "the held stick pushes into the ladder";
  // The stick (100, 10) against the held (100, 0) gives a dot product of about 0.995, above 0.97,
  // so it counts as the same direction.
  Frame(Stick(100, 10));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Ladder_Up)) << "within dot 0.97 it is still held";
  Frame(Stick(0, 0));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Ladder_Still));
  // The release ended the hold, so the same push is now plain sideways and does not climb,
  // although it still points into the ladder in the world.
  Frame(Stick(100, 0));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Ladder_Still)) << "released once: the stick's own forward climbs";
  Frame(Stick(0, -100));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Ladder_Up));
}

TEST_F(LadderBench, AwayFromTheLadderThePlayerLetsGo) {
  EMeshEntity* pLadder = Ladder(0, 400);
  Mount(pLadder, 200);
  m_H.SetGravityDir(EVec3(0, 1, 0));
  Place(EVec3(0, 95, 300), EVec3(0, 0, -1));
  // The collided entity and the ladder flag are set by hand so that the checks below can show that
  // letting go clears them.
  m_pPhysics->SetCollidedWithEntity(pLadder);
  m_H.SetStateBit(PHYSICSSTATE_HITLADDER, true);
  Frame(Input());
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  EXPECT_EQ(0.3f, m_pPhysics->GetNoAttachTime());
  EXPECT_EQ(nullptr, m_pPhysics->GetCollidedWithEntity());
  EXPECT_FALSE(m_pPhysics->GetStateFlag(PHYSICSSTATE_HITLADDER));
  EXPECT_EQ(std::vector<std::string>{"PlayerDetach(nil)"}, LadderLog());
  EXPECT_EQ(nullptr, m_pLadderMode->GetLadder());
}

TEST_F(LadderBench, AScriptSwitchingModesLeavesTheLadderOnceForItsOwnMode) {
  HarnessMode* pSelection = m_H.InstallStub(kCONTROL_SELECTION, "selection");
  Mount(Ladder(0, 400), 200);
  // Runs a turn and empties the log before listening to the player's script, so messages still
  // queued from the mount are not counted as part of the switch.
  m_H.Turn();
  m_H.TakeLog();
  m_H.Listen(m_H.PlayerScript(), "ControlHandlerChanged");
  const int nFootActivations = m_pFoot->m_bActivated ? 1 : 0;
  EXPECT_EQ(0, nFootActivations);
  EXPECT_TRUE(m_H.App().SetControlHandler(kCONTROL_SELECTION, nullptr));
  EXPECT_EQ(kCONTROL_SELECTION, Type());
  EXPECT_EQ(1, pSelection->m_nActivated);
  EXPECT_FALSE(m_pFoot->m_bActivated) << "the on-foot mode was not activated on the way";
  // Leaving through another mode pushes him away from the ladder at 450 along +z, with no upward
  // part, unlike a jump.
  EXPECT_TRUE(Near(EVec3(0, 0, 450), m_pPhysics->GetVelocity(), 1e-3f)) << Str(m_pPhysics->GetVelocity());
  EXPECT_EQ(0.3f, m_pPhysics->GetNoAttachTime());
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Stand));
  EXPECT_EQ(std::vector<std::string>{"PlayerDetach(nil)"}, LadderLog());
  // ControlHandlerChanged is queued and heard after a turn, whereas PlayerDetach was already in
  // the log. A single message shows that no change to the on-foot mode was announced in between.
  m_H.Turn();
  EXPECT_EQ(std::vector<std::string>{"ControlHandlerChanged(13) from nil"}, m_H.TakeLog());
}

}  // namespace
