// The attach tests (rails, ladders, ropes, trapezes, poles, walls, ledges,
// water) on props filed with the real collision manager, and the on-foot
// mode's ledge hanging over hand-built walls with the real player physics.
#include "AttachBench.h"

namespace {

using namespace attachbench;

// ---- Rails ----

TEST_F(AttachBench, RailsAttachAwayFromTheirEndsFacingAlongThem) {
  // The stub takes the rail mode's place and keeps the data it was last activated with in
  // m_pLastData. That lets the test check both the switch of mode and which prop was handed over,
  // without any rail movement running.
  HarnessMode* pRail = m_H.InstallStub(kCONTROL_RAIL, "rail");
  EMeshEntity* pRailProp = Prop<EMeshEntity>("Rail", "global.props.Railslide");
  Line(pRailProp, {EVec3(0, 0, 0), EVec3(200, 0, 0)}, {}, 10.0f, ELineCollision::kTIME_ArcLength);
  EMeshEntity* pLadder = Prop<EMeshEntity>("LadderRail", "global.props.Ladder");
  // The line has the same shape and settings as the rail's and lies 500 further along z. The last
  // case stands on it just as the middle case stands on the rail, so the prop's class is what
  // makes the refusal.
  Line(pLadder, {EVec3(0, 0, 500), EVec3(200, 0, 500)}, {}, 10.0f, ELineCollision::kTIME_ArcLength);
  struct Case {
    const char* what;
    EVec3 at;
    float facing;  // x of the facing
    float noAttach;
    // Two separate results: attached is the expected return value, atEnd the flag written through
    // the pointer. At x = 199.5 facing +x the player is 0.5 short of the end at 200, so the call
    // returns false but sets the flag. At x = 3 facing the start it returns false and leaves the
    // flag alone.
    bool attached, atEnd;
  } cases[] = {
      {"0.5 from the end", EVec3(199.5f, 0, 0), 1, 0, false, true},
      {"3 from the start facing away", EVec3(3, 0, 0), 1, 0, true, false},
      {"3 from the start facing it", EVec3(3, 0, 0), -1, 0, false, false},
      {"3 from the end facing away", EVec3(197, 0, 0), -1, 0, true, false},
      {"middle", EVec3(100, 0, 0), -1, 0, true, false},
      {"20 below", EVec3(100, -20, 0), 1, 0, true, false},
      {"21 below", EVec3(100, -21, 0), 1, 0, false, false},
      {"no attach time", EVec3(100, 0, 0), 1, 0.1f, false, false},
      {"a ladder's line", EVec3(100, 0, 500), 1, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case that attaches leaves the rail mode active, while the refused cases expect
    // kCONTROL_PLAYER, so every case has to start on foot again.
    BackOnFoot();
    Place(c.at, EVec3(c.facing, 0, 0));
    m_pPhysics->SetNoAttachTime(c.noAttach);
    // Declared before BodyHits() is called, so the mark is released at the end of the case, after
    // the last use of the hits.
    EMemMark mark(*GetThreadLocalStack());
    bool bAtEnd = false;
    // Cleared for each case; otherwise the prop left by an earlier attach would still be here when
    // a refused case expects null.
    pRail->m_pLastData = nullptr;
    EXPECT_EQ(c.attached, m_pFoot->TryAttachNewRail(BodyHits(), EVec3(0, 0, 0), 0.0f, &bAtEnd));
    EXPECT_EQ(c.atEnd, bAtEnd);
    EXPECT_EQ(c.attached ? kCONTROL_RAIL : kCONTROL_PLAYER, Type());
    EXPECT_EQ(c.attached ? pRailProp : nullptr, pRail->m_pLastData);
  }
}

// ---- Ladders ----

TEST_F(AttachBench, TheLadderFrontTakesAPlayerFacingItWithTheStickPushingIn) {
  HarnessMode* pMode = m_H.InstallStub(kCONTROL_LADDER, "ladder");
  // A ladder 300 high at the origin; its climber stands on +z.
  EMeshEntity* pLadder = Prop<EMeshEntity>("Ladder", "global.props.Ladder");
  Line(pLadder, {EVec3(0, 0, 0), EVec3(0, 300, 0)}, {EVec3(0, 0, 1), EVec3(0, 0, 1)}, 60.0f,
       ELineCollision::kTIME_ArcLength);
  // The loader's class says nothing about ladders; its script Type is what gets it accepted. The
  // crate below is set up the same way with another Type and is refused, which shows that a line
  // with normals alone does not make a ladder.
  EMeshEntity* pLoader = Prop<EMeshEntity>("Loader", "nothing", "self.Type = 'GEN_PropLoader'");
  Line(pLoader, {EVec3(1000, 0, 0), EVec3(1000, 300, 0)}, {EVec3(0, 0, 1), EVec3(0, 0, 1)}, 60.0f,
       ELineCollision::kTIME_ArcLength);
  EMeshEntity* pOther = Prop<EMeshEntity>("Other", "nothing", "self.Type = 'crate'");
  Line(pOther, {EVec3(2000, 0, 0), EVec3(2000, 300, 0)}, {EVec3(0, 0, 1), EVec3(0, 0, 1)}, 60.0f,
       ELineCollision::kTIME_ArcLength);
  // Turns the push about the vertical, away from straight into the ladder. Off(0) is (0, 0, -1),
  // against the climber's side at +z; Off(50) is about (0.77, 0, -0.64) and still attaches,
  // Off(70) about (0.94, 0, -0.34) and does not.
  const auto Off = [](float deg) {
    const float r = deg * (float)M_PI / 180.0f;
    return EVec3(sinf(r), 0, -cosf(r));
  };
  struct Case {
    const char* what;
    EVec3 at;
    EVec3 dir;
    float magnitude;
    bool straightjacket;
    float noAttach;
    // The entity the ladder mode should receive; null means the attach is refused, so one field
    // gives both the expected return value and the expected data.
    EEntity* ladder;
  } cases[] = {
      {"stick 50 degrees off", EVec3(0, 0, 30), Off(50), 1, false, 0, pLadder},
      {"stick 70 degrees off", EVec3(0, 0, 30), Off(70), 1, false, 0, nullptr},
      {"stick released", EVec3(0, 0, 30), Off(0), 0, false, 0, nullptr},
      {"straightjacket", EVec3(0, 0, 30), Off(0), 1, true, 0, nullptr},
      {"no attach time", EVec3(0, 0, 30), Off(0), 1, false, 0.2f, nullptr},
      {"hands at the bottom point", EVec3(0, -130, 30), Off(0), 1, false, 0, nullptr},
      {"hands at the top point", EVec3(0, 215, 30), Off(0), 1, false, 0, nullptr},
      {"a prop loader", EVec3(1000, 0, 30), Off(0), 1, false, 0, pLoader},
      {"another prop", EVec3(2000, 0, 30), Off(0), 1, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackOnFoot();
    pMode->m_pLastData = nullptr;
    Place(c.at, EVec3(0, 0, -1));
    // A velocity other than zero, so that the zero expected after an attach can only come from the
    // attach itself.
    m_H.SetVelocity(EVec3(5, 6, 7));
    m_H.SetStateBit(PHYSICSSTATE_Straightjacket, c.straightjacket);
    m_pPhysics->SetNoAttachTime(c.noAttach);
    EMemMark mark(*GetThreadLocalStack());
    EXPECT_EQ(c.ladder != nullptr, m_pFoot->TryAttachNewLadder_Front(BodyHits(), c.dir, c.magnitude));
    EXPECT_EQ(c.ladder, pMode->m_pLastData);
    if (c.ladder) {
      EXPECT_EQ(kCONTROL_LADDER, Type());
      EXPECT_TRUE(m_H.Player()->InAction(kAS_Ladder_Still));
      EXPECT_EQ(EVec3(0, 0, 0), m_pPhysics->GetVelocity());
    }
  }
  m_H.SetStateBit(PHYSICSSTATE_Straightjacket, false);
}

TEST_F(AttachBench, WalkingOffTheTopEndOfALadderMountsIt) {
  HarnessMode* pMode = m_H.InstallStub(kCONTROL_LADDER, "ladder");
  // Ladders 300 high whose climbers stand on +z: one straight, one of two
  // segments, and one whose line is drawn from the top down.
  EMeshEntity* pLadder = Prop<EMeshEntity>("Ladder", "global.props.Ladder");
  Line(pLadder, {EVec3(0, 0, 0), EVec3(0, 300, 0)}, {EVec3(0, 0, 1), EVec3(0, 0, 1)}, 20.0f,
       ELineCollision::kTIME_ArcLength);
  EMeshEntity* pBent = Prop<EMeshEntity>("Bent", "global.props.Ladder");
  // The inner point at 150 is a point of the line but not its top. The middle point case stands at
  // 108, 42 below it, and must not mount there, although facing and stick are the same as in the
  // top end case.
  Line(pBent, {EVec3(1000, 0, 0), EVec3(1000, 150, 0), EVec3(1000, 300, 0)},
       {EVec3(0, 0, 1), EVec3(0, 0, 1), EVec3(0, 0, 1)}, 20.0f, ELineCollision::kTIME_ArcLength);
  EMeshEntity* pDown = Prop<EMeshEntity>("Down", "global.props.Ladder");
  // Here the top is the first point and not the last. Mounting it shows that the top end is told
  // by height and not by the order in which the line was drawn.
  Line(pDown, {EVec3(2000, 300, 0), EVec3(2000, 0, 0)}, {EVec3(0, 0, 1), EVec3(0, 0, 1)}, 20.0f,
       ELineCollision::kTIME_ArcLength);
  struct Case {
    const char* what;
    EVec3 at;
    EVec3 facing, stick;
    // The entity the mount should hand to the ladder mode and leave as the collided entity; null
    // when no mount is expected.
    EEntity* ladder;
  } cases[] = {
      {"top end", EVec3(0, 300, 0), EVec3(0, 0, 1), EVec3(0, 0, 1), pLadder},
      {"20 behind the face", EVec3(0, 300, -20), EVec3(0, 0, 1), EVec3(0, 0, 1), pLadder},
      {"25 behind the face", EVec3(0, 300, -25), EVec3(0, 0, 1), EVec3(0, 0, 1), nullptr},
      {"facing the wall", EVec3(0, 300, 0), EVec3(0, 0, -1), EVec3(0, 0, 1), nullptr},
      {"stick sideways", EVec3(0, 300, 0), EVec3(0, 0, 1), EVec3(1, 0, 0), nullptr},
      {"bottom end", EVec3(0, 0, 0), EVec3(0, 0, 1), EVec3(0, 0, 1), nullptr},
      {"middle point", EVec3(1000, 108, 0), EVec3(0, 0, 1), EVec3(0, 0, 1), nullptr},
      {"top of a line drawn downwards", EVec3(2000, 300, 0), EVec3(0, 0, 1), EVec3(0, 0, 1), pDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackOnFoot();
    pMode->m_pLastData = nullptr;
    // Emptied so that the check for the collided entity below passes only if the mount itself
    // stored the ladder there.
    m_pPhysics->SetCollidedWithEntity(nullptr);
    Place(c.at, c.facing);
    m_H.SetAction(kAS_Movement);
    m_H.SetVelocity(EVec3(0, 0, 100));
    // The front test's block does not hold the top.
    m_pPhysics->SetNoAttachTime(0.3f);
    EMemMark mark(*GetThreadLocalStack());
    EXPECT_EQ(c.ladder != nullptr, m_pFoot->TryAttachNewLadder_Top(BodyHits(), c.stick, 1.0f));
    EXPECT_EQ(c.ladder, pMode->m_pLastData);
    if (c.ladder) {
      EXPECT_EQ(c.ladder, m_pPhysics->GetCollidedWithEntity());
      EXPECT_TRUE(m_H.Player()->InAction(kAS_Ladder_Mount_Top));
      EXPECT_EQ(EVec3(0, 0, 0), m_pPhysics->GetRelVelocity());
    } else {
      // A refused mount must leave the walking action running; the attempt may not start the mount
      // animation before all its conditions hold.
      EXPECT_TRUE(m_H.Player()->InAction(kAS_Movement));
    }
  }
}

// ---- Ropes ----

TEST_F(AttachBench, RopesAreGrabbedFromBelowOrWalkedOnFromAbove) {
  // The two ways onto a rope end in different modes: walking on top in the tightrope mode, which
  // gets the rope itself as data, and hanging below in the cantilever mode, which gets a
  // CantileverActivateData.
  HarnessMode* pWalk = m_H.InstallStub(kCONTROL_TIGHTROPE2, "tightrope");
  RecordingCantilever* pCanti = Cantilever();
  // bTightrope is what allows walking on top. The second rope lacks it: it can still be grabbed
  // from below, but standing 5 above it attaches nothing.
  ETightropeEntity* pRope = Prop<ETightropeEntity>("Rope", "global.props.Tightrope", "self.bTightrope = 1");
  Line(pRope, {EVec3(0, 0, 0), EVec3(600, 0, 0)}, {}, 90.0f, ELineCollision::kTIME_PointIndex);
  ETightropeEntity* pHang = Prop<ETightropeEntity>("Hang", "global.props.Tightrope");
  Line(pHang, {EVec3(0, 0, 1000), EVec3(600, 0, 1000)}, {}, 90.0f, ELineCollision::kTIME_PointIndex);
  // It has the same class name and the same script flag as the walkable rope, but is a plain
  // EMeshEntity. The last case expects no attach, so the C++ type of the entity counts as well as
  // its script data.
  EMeshEntity* pFake = Prop<EMeshEntity>("Fake", "global.props.Tightrope", "self.bTightrope = 1");
  Line(pFake, {EVec3(0, 0, 2000), EVec3(600, 0, 2000)}, {}, 90.0f, ELineCollision::kTIME_PointIndex);
  // Velocities are per second, so dividing by dt writes them as a distance per frame: -30 / dt is
  // -1800, which moves the player 30 down in one frame.
  const float dt = 1.0f / 60.0f;
  struct Case {
    const char* what;
    EVec3 at;
    EVec3 velocity;
    int action;
    float noAttach;
    CONTROL_HANDLER_TYPE mode;
    EEntity* rope;
    // Here the flag does not mean the end of the line. Rising away at (300, -20, 40) is in the
    // middle of the 600 long rope and about 45 from it, inside the 90 radius: nothing attaches,
    // yet the flag is expected. At z = 95, outside the radius, it stays false.
    bool atEnd;
  } cases[] = {
      {"60 below, -30 a frame", EVec3(300, -60, 0), EVec3(0, -30 / dt, 0), kAS_Jump, 0, kCONTROL_CANTILEVER, pRope,
       false},
      {"60 below, falling past", EVec3(300, -60, 1000), EVec3(0, -60 / dt, 0), kAS_Fall, 0, kCONTROL_PLAYER, nullptr,
       false},
      {"a rope without bCantilever", EVec3(300, -60, 1000), EVec3(0, 0, 0), kAS_Jump, 0, kCONTROL_CANTILEVER, pHang,
       false},
      {"rising away, inside the radius", EVec3(300, -20, 40), EVec3(0, 100, 100), kAS_Jump, 0, kCONTROL_PLAYER,
       nullptr, true},
      {"rising away, outside the radius", EVec3(300, 0, 95), EVec3(0, 100, 100), kAS_Jump, 0, kCONTROL_PLAYER,
       nullptr, false},
      {"on top", EVec3(300, 5, 0), EVec3(0, 0, 0), kAS_Fall, 0, kCONTROL_TIGHTROPE2, pRope, false},
      {"11 above", EVec3(300, 11, 0), EVec3(0, 0, 0), kAS_Fall, 0, kCONTROL_PLAYER, nullptr, false},
      {"on top of a rope not to walk on", EVec3(300, 5, 1000), EVec3(0, 0, 0), kAS_Fall, 0, kCONTROL_PLAYER,
       nullptr, false},
      {"hanging from a ledge", EVec3(300, 5, 0), EVec3(0, 0, 0), kAS_Hang_Still, 0, kCONTROL_PLAYER, nullptr, false},
      {"no attach time", EVec3(300, 5, 0), EVec3(0, 0, 0), kAS_Fall, 0.1f, kCONTROL_PLAYER, nullptr, false},
      {"not a tightrope entity", EVec3(300, 5, 2000), EVec3(0, 0, 0), kAS_Fall, 0, kCONTROL_PLAYER, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackOnFoot();
    pWalk->m_pLastData = nullptr;
    // Marks the recorded data as not received. Without this a grab that passed no data would be
    // checked against what an earlier case left in m_Data.
    pCanti->m_bData = false;
    Place(c.at, EVec3(1, 0, 0));
    m_H.SetVelocity(c.velocity);
    m_H.SetAction(c.action);
    m_pPhysics->SetNoAttachTime(c.noAttach);
    EMemMark mark(*GetThreadLocalStack());
    bool bAtEnd = false;
    EXPECT_EQ(c.rope != nullptr, m_pFoot->TryAttachNewTightrope(BodyHits(), EVec3(0, 0, 0), 0.0f, &bAtEnd));
    EXPECT_EQ(c.mode, Type());
    EXPECT_EQ(c.atEnd, bAtEnd);
    if (c.mode == kCONTROL_CANTILEVER) {
      // Fatal on purpose: if no data arrived, the checks of its fields below would read leftovers.
      ASSERT_TRUE(pCanti->m_bData);
      EXPECT_TRUE(pCanti->m_Data.IsValid());
      EXPECT_EQ(0x00CA1771u, pCanti->m_Data.m_uTag);
      EXPECT_EQ(c.rope, pCanti->m_Data.m_pCantilever);
      ASSERT_TRUE(pCanti->m_bHit);
      // A rope found by the line test also passes its hit along, and the hit must point at the
      // lines of the same rope that is named in the data.
      EXPECT_EQ(c.rope->GetLineCollision(), pCanti->m_Hit.pLines);
    }
    // The walking mode must stay untouched when the rope was grabbed from below, so its data is
    // null in every case that does not end in the tightrope mode.
    EXPECT_EQ(c.mode == kCONTROL_TIGHTROPE2 ? c.rope : nullptr, pWalk->m_pLastData);
  }
  // The counterpart to the valid data above: a tag that differs by one is refused, so IsValid()
  // does depend on the tag and not just on the data being there.
  CantileverActivateData data;
  data.m_uTag = 0x00CA1770u;
  EXPECT_FALSE(data.IsValid());
}

// ---- Grabs of what the physics touched ----

TEST_F(AttachBench, TrapezesLiftThePlayerOntoThemAsTheirChild) {
  HarnessMode* pMode = m_H.InstallStub(kCONTROL_TRAPEZE, "trapeze");
  ETrapezeEntity* pTrapeze = ETrapezeEntity::Create(m_H.Player()->GetOwnerDomain(), "Trapeze");
  m_Made.push_back(pTrapeze);
  // The trapeze is 200 above the player. After the attach he is expected at y = 320, which is 80
  // below the trapeze, so the grab moves him and does not merely switch the mode.
  pTrapeze->GetPhysics()->SetAbsPosition(EVec3(0, 400, 0), true);
  Place(EVec3(0, 200, 0), EVec3(0, 0, -1));
  m_H.SetAction(kAS_Jump);
  m_H.SetStateBit(PHYSICSSTATE_HITTRAPEZE, true);
  m_pPhysics->SetNoAttachTime(1.0f);  // does not hold trapezes

  // With the contact bit set but no entity, the call reports true, traces the miss and leaves the
  // player on foot. A caller cannot take true as proof that the mode has changed.
  m_pPhysics->SetCollidedWithEntity(nullptr);
  EXPECT_TRUE(m_pFoot->TryAttachTrapeze());
  EXPECT_EQ(1, m_H.CountTraces("trapeze: No entity to attach to!"));
  EXPECT_EQ(kCONTROL_PLAYER, Type());

  m_pPhysics->SetCollidedWithEntity(pTrapeze);
  // Entity and contact bit are both in place for this call, so the refusal comes from the action
  // alone. The bit is set only once, at the top of the test, and must survive until the attach
  // that finally clears it.
  m_H.SetAction(kAS_Trapeze_Idle);
  EXPECT_FALSE(m_pFoot->TryAttachTrapeze()) << "already on a trapeze";
  m_H.SetAction(kAS_Jump);
  EXPECT_TRUE(m_pFoot->TryAttachTrapeze());
  EXPECT_EQ(kCONTROL_TRAPEZE, Type());
  // The trapeze mode gets the bare value 1 and not a pointer to the trapeze, so a mode entered
  // this way must not dereference its data. The trapeze is found through the collided entity and
  // becomes the attach parent.
  EXPECT_EQ(reinterpret_cast<void*>(1), pMode->m_pLastData);
  EXPECT_TRUE(Near(EVec3(0, 320, 0), m_pPhysics->GetAbsPosition(), 1e-3f)) << Str(m_pPhysics->GetAbsPosition());
  EXPECT_EQ(pTrapeze->GetPhysics(), m_pPhysics->GetAttachParent());
  EXPECT_FALSE(m_pPhysics->GetStateFlag(PHYSICSSTATE_HITTRAPEZE));
}

TEST_F(AttachBench, GrabsWithoutAnEntitySayWhatTheyMissed) {
  // attachToCantilever takes its target from the collided entity, attachToLadder from its
  // argument. Both are null here; each has to trace its own message once and leave the mode as it
  // was.
  m_pPhysics->SetCollidedWithEntity(nullptr);
  m_pFoot->attachToCantilever();
  m_pFoot->attachToLadder(nullptr);
  EXPECT_EQ(1, m_H.CountTraces("cantilever: No entity to attach to!"));
  EXPECT_EQ(1, m_H.CountTraces("ladder: No entity to attach to!"));
  EXPECT_EQ(kCONTROL_PLAYER, Type());

  RecordingCantilever* pCanti = Cantilever();
  EMeshEntity* pBar = Prop<EMeshEntity>("Bar", "global.props.Bar");
  m_pPhysics->SetCollidedWithEntity(pBar);
  m_pFoot->attachToCantilever();
  EXPECT_EQ(kCONTROL_CANTILEVER, Type());
  EXPECT_TRUE(pCanti->m_Data.IsValid());
  EXPECT_EQ(pBar, pCanti->m_Data.m_pCantilever);
  // This grab starts from an entity the physics touched and not from a line test, so there is no
  // hit to pass on. The cantilever mode has to cope with data without a hit; a rope grab does
  // bring one.
  EXPECT_FALSE(pCanti->m_bHit);
}

TEST_F(AttachBench, PolesAreTakenUnlessIgnoredOrRefused) {
  HarnessMode* pMode = m_H.InstallStub(kCONTROL_POLE, "pole");
  EMeshEntity* pPole = Prop<EMeshEntity>("Pole", "global.props.Pole");
  m_pPhysics->SetNoAttachTime(1.0f);  // does not hold poles
  struct Case {
    const char* what;
    bool bHit, bEntity, bIgnored, bRefuse;
    bool attached;
  } cases[] = {
      {"touching", true, true, false, false, true},
      {"no contact bit", false, true, false, false, false},
      {"no entity", true, false, false, false, false},
      {"ignored", true, true, true, false, false},
      {"the mode refuses", true, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the player back on foot, since the pole mode stays active after a case that attaches.
    m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
    m_H.SetVelocity(EVec3(1, 2, 3));
    m_H.SetStateBit(PHYSICSSTATE_HITPOLE, c.bHit);
    m_pPhysics->SetCollidedWithEntity(c.bEntity ? pPole : nullptr);
    // Set in every case, with null where no pole is to be ignored, so that the pole ignored in one
    // case does not carry over into the next.
    m_H.Player()->IgnorePole(c.bIgnored ? pPole : nullptr, 1.0f);
    // Makes the stub turn the activation down. The attach must then report false and leave the
    // player on foot with his velocity.
    pMode->m_bActivateResult = !c.bRefuse;
    pMode->m_pLastData = nullptr;
    EXPECT_EQ(c.attached, m_pFoot->TryAttachPole());
    EXPECT_EQ(c.attached ? kCONTROL_POLE : kCONTROL_PLAYER, Type());
    // Only a grab that succeeds may stop the player. A refused one, even when it is the mode that
    // refuses, must leave him moving at (1, 2, 3), or he would halt in the air beside the pole.
    EXPECT_EQ(c.attached ? EVec3(0, 0, 0) : EVec3(1, 2, 3), m_pPhysics->GetVelocity());
    if (c.attached) {
      EXPECT_EQ(reinterpret_cast<void*>(1), pMode->m_pLastData);
    }
  }
}

// ---- Water ----

TEST_F(AttachBench, WaterAsksForTheCanoeWhichRefusesAndThePlayerStaysOnFoot) {
  // Runs what is already waiting and empties the log before listening, so that the comparison
  // below sees only what the water causes.
  m_H.Turn();
  m_H.TakeLog();
  m_H.Listen(m_H.PlayerScript(), "ControlHandlerChanged");
  m_H.SetStateBit(PHYSICSSTATE_HITWATER, true);
  // Both bits are set beforehand so that their clearing shows. They must go even though the canoe
  // refuses and the player stays in the on-foot mode.
  m_H.SetStateBit(PHYSICSSTATE_JUMPING, true);
  m_H.SetStateBit(PHYSICSSTATE_PSIFLOAT, true);
  Input in;
  m_pFoot->HandleControls_Internal(in);
  EXPECT_FALSE(m_pPhysics->GetStateFlag(PHYSICSSTATE_JUMPING));
  EXPECT_FALSE(m_pPhysics->GetStateFlag(PHYSICSSTATE_PSIFLOAT));
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  m_H.Turn();
  EXPECT_EQ(std::vector<std::string>{"ControlHandlerChanged(0) from nil"}, m_H.TakeLog());

  // Scripts enter the canoe with its entity.
  EMeshEntity* pCanoe = Prop<EMeshEntity>("Canoe", "global.props.Canoe");
  // The same mode accepts when it is given an entity, so the refusal above comes from how the
  // water asks for it and not from the mode being unavailable.
  EXPECT_TRUE(m_H.App().SetControlHandler(kCONTROL_CANOE, pCanoe));
  EXPECT_EQ(kCONTROL_CANOE, Type());
  m_H.SetStateBit(PHYSICSSTATE_HITWATER, false);
}

// The physics finds the water again at every step while the player stands
// in it; only stepping in switches modes (and tells the script), not every
// frame spent there. Stepping out and in again is a new entry.
TEST_F(AttachBench, StandingInWaterSwitchesModesOncePerEntry) {
  Walls g;
  g.Quad(EVec3(0, 0, 0), EVec3(0, 1, 0), EVec3(500, 0, 0), EVec3(0, 0, 500), kSurfacePhysical | kSurfaceWater);
  g.Quad(EVec3(2000, 0, 0), EVec3(0, 1, 0), EVec3(500, 0, 0), EVec3(0, 0, 500), kSurfacePhysical);
  Build(g);
  // A fatal failure inside a helper only returns from that helper, so the test has to stop itself
  // here before it runs on walls that were not built.
  if (HasFatalFailure()) return;
  m_H.Turn();
  m_H.TakeLog();
  m_H.Listen(m_H.PlayerScript(), "ControlHandlerChanged");
  m_H.Listen(m_H.PlayerScript(), "ExitCanoeControlHandler");
  // The messages of one entry, in order: the canoe mode's exit first, then the change of mode.
  // Each may appear once per stay, however many frames the stay lasts.
  const std::vector<std::string> kOneEntry = {"ExitCanoeControlHandler(nil) from nil",
                                              "ControlHandlerChanged(0) from nil"};
  struct Stay {
    const char* what;
    float x;
    int frames;
    std::vector<std::string> log;
  } stays[] = {
      {"five frames in the water", 0.0f, 5, kOneEntry},
      {"on dry ground", 2000.0f, 3, {}},
      {"back in the water", 0.0f, 5, kOneEntry},
  };
  for (const Stay& k : stays) {
    SCOPED_TRACE(k.what);
    Place(EVec3(k.x, 0, 0), EVec3(0, 0, -1));
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
    // Counts the frames that end in contact. Without it a single entry in the log could also mean
    // that the water was found only once; five of five shows that the contact was there
    // throughout.
    int nTouching = 0;
    for (int i = 0; i < k.frames; ++i) {
      // The modes run, then the physics steps (the bench's frames simulate
      // no domain).
      m_H.Frame(Input(), 1.0f / 60.0f);
      // The step comes after the modes, so contact found in one frame is first seen by the modes
      // in the next. In a stay of five frames they meet the water in the last four, and just one
      // of those may switch.
      m_pPhysics->ProcessFrame(1.0f / 60.0f);
      nTouching += m_pPhysics->GetStateFlag(PHYSICSSTATE_HITWATER) ? 1 : 0;
    }
    m_H.Turn();
    EXPECT_EQ(k.log.empty() ? 0 : k.frames, nTouching) << "the physics' water contact after each frame";
    EXPECT_EQ(k.log, m_H.TakeLog());
    EXPECT_EQ(kCONTROL_PLAYER, Type());
  }
  // The player steps off the ground he stood on while this application is
  // still the current one (the bench's teardown is not).
  m_pPhysics->SetBase(nullptr, true);
}

// ---- Ledge candidate ----

TEST_F(AttachBench, ALedgeSeenWhileRisingIsTakenTheNextFrameOnly) {
  // The no-attach time does not hold ledges.
  m_pPhysics->SetNoAttachTime(1.0f);
  // The place to hang that is offered to the first call. The second call passes an identity
  // matrix, so ending up at (0, 230, 40) proves that the position was kept from the frame before.
  EMat4 mCandidate;
  mCandidate.SetTranslation(EVec3(0, 230, 40));
  struct Case {
    const char* what;
    int framesLater;
    EVec3 at;
    // The first place is 20 below and 30 behind the candidate, about 36 away, and is taken. The
    // second is 50 below and 40 behind, about 64 away. The third is only 10 away, so it fails by
    // the frame count alone.
    bool taken;
  } cases[] = {
      {"next frame, near", 1, EVec3(0, 210, 10), true},
      {"next frame, 50 away", 1, EVec3(0, 180, 0), false},
      {"two frames later", 2, EVec3(0, 220, 40), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_H.SetFrameCount(100);
    // Forgets the candidate of the case before, so that the 100 expected after the first call was
    // written by that call.
    m_pFoot->m_iLedgeCandidateFrame = 0;
    m_H.SetAction(kAS_Jump);
    Place(EVec3(0, 200, 0), EVec3(0, 0, -1));
    m_pPhysics->SetNumCollideSpheres(3);
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, false);
    m_H.SetStateBit(PHYSICSSTATE_CANCLIMB, true);
    m_H.SetStateBit(PHYSICSSTATE_CANMOVELEFT, true);
    // Moving up is what delays the grab: the first call only notes the ledge and the frame,
    // returns false and leaves the jump running.
    m_H.SetVelocity(EVec3(0, 300, 0));
    EXPECT_FALSE(m_pFoot->TryAttachLedge(mCandidate));
    EXPECT_EQ(100, m_pFoot->m_iLedgeCandidateFrame);
    EXPECT_TRUE(m_H.Player()->InAction(kAS_Jump));

    m_H.SetFrameCount(100 + c.framesLater);
    // The climb bits are taken away, so the second call cannot find a ledge of its own and has to
    // rely on the one it remembered.
    m_H.SetStateBit(PHYSICSSTATE_CANCLIMB, false);
    m_H.SetStateBit(PHYSICSSTATE_CANMOVELEFT, false);
    Place(c.at, EVec3(0, 0, -1));
    EXPECT_EQ(c.taken, m_pFoot->TryAttachLedge(EMat4()));
    EXPECT_EQ(c.taken, m_H.Player()->InAction(kAS_Hang_Still));
    if (c.taken) {
      EXPECT_TRUE(Near(EVec3(0, 230, 40), m_pPhysics->GetAbsPosition(), 1e-3f));
      EXPECT_EQ(2, m_pPhysics->GetNumCollideSpheres());
      EXPECT_TRUE(m_pPhysics->GetStateFlag(PHYSICSSTATE_HANGING));
      EXPECT_GT(m_pFoot->m_fLedgeGrabTime, 0.0f);
      EXPECT_TRUE(EControlHandler::ControlsTemporarilyPaused());
    }
    // The pause is static and outlives the case that was taken. It is lifted here so that the next
    // case does not start with its controls paused.
    EControlHandler::m_dwControlResumeTick = 0.0f;
    m_H.SetStateBit(PHYSICSSTATE_HANGING, false);
  }
  // Falling onto a ledge takes it at once; standing never does.
  m_H.SetAction(kAS_Fall);
  m_H.SetStateBit(PHYSICSSTATE_CANCLIMB, true);
  m_H.SetStateBit(PHYSICSSTATE_CANMOVERIGHT, true);
  m_H.SetVelocity(EVec3(0, -10, 0));
  m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
  EXPECT_FALSE(m_pFoot->TryAttachLedge(mCandidate));
  m_H.SetStateBit(PHYSICSSTATE_ONGROUND, false);
  EXPECT_TRUE(m_pFoot->TryAttachLedge(mCandidate));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Hang_Still));
}

// ---- Hanging from a wall ----

class LedgeBench : public AttachBench {
protected:
  void SetUp() override {
    AttachBench::SetUp();
    if (HasFatalFailure()) return;
    // Walls 300 high facing +z at z = 100: A from x = -300 to 30, B from
    // 1700 to 2030; to the right (+x) of each a face turning away from it
    // by 40 (A) or 30 (B) degrees, 200 long.
    Walls g;
    // The top of wall A, level with its edge at y = 0, for the player to walk off. Wall B gets
    // none; the tests there only hang from it.
    g.Ground(0, -1000, 100, -300, 30);
    for (const float fWall : {0.0f, 2000.0f}) {
      g.Strip(EVec3(fWall - 300, 0, 100), EVec3(fWall + 30, 0, 100), -300, 0, kSurfacePhysical | kSurfaceHang);
      const float r = (fWall == 0.0f ? 40.0f : 30.0f) * (float)M_PI / 180.0f;
      // The turned face starts at the wall's right end and runs back behind the wall's plane. For
      // A it ends at about x = 183, z = -29; for B, turned less, at about x = 2203, z = 0.
      g.Strip(EVec3(fWall + 30, 0, 100), EVec3(fWall + 30 + 200 * cosf(r), 0, 100 - 200 * sinf(r)), -300, 0,
              kSurfacePhysical | kSurfaceHang);
    }
    g.Ground(-300, 100, 1000);
    Build(g);
  }
  // Hangs the player at x, 150 below the edge unless told, facing the
  // wall, holding its front triangle, with no grab movement running.
  void Hang(float x, float y = -150.0f) {
    // The wall face is at z = 100, so 145 puts him 45 out, the same place a drop from above
    // reaches.
    Place(EVec3(x, y, 145), EVec3(0, 0, -1));
    m_H.SetAction(kAS_Hang_Still);
    m_H.SetStateBit(PHYSICSSTATE_HANGING, true);
    m_H.SetStateBit(PHYSICSSTATE_CANCLIMB, true);
    const float fWall = x < 1000.0f ? 0.0f : 2000.0f;
    // Writes the contact triangle straight into the physics, because no collision step runs here
    // to find it. It is half of the wall's front face, with one corner on the edge at y = 0, and
    // it stays the same even for an x beyond the wall's end.
    PlayerPhysics()->*ContactPeek::Poly() =
        ETri3(EVec3(fWall + 30, -300, 100), EVec3(fWall - 300, -300, 100), EVec3(fWall + 30, 0, 100));
    m_pFoot->m_fLedgeGrabTime = 0.0f;
  }
  // Runs the ledge handler alone, without physics or other modes, and returns whether it handled
  // the frame: false once the player no longer hangs. The helper takes a pointer to input that can
  // be changed, hence the copy.
  bool Frame(const Input& in) {
    Input copy = in;
    EHandleControlsHelper h(m_pFoot, &copy);
    return m_pFoot->HC_HandleLedges_New(h);
  }
};

TEST_F(LedgeBench, WalkingOffTheTopDropsIntoAHang150BelowAnd45Out) {
  EMeshEntity* pWall = Prop<EMeshEntity>("Wall", "global.props.Wall");
  m_H.Listen(pWall->GetScriptObject(), "PlayerMountTop");
  EPlayerPhysicsInt* pPhysics = dynamic_cast<EPlayerPhysicsInt*>(m_pPhysics);
  ASSERT_TRUE(pPhysics);
  Place(EVec3(0, 0.5f, 85), EVec3(0, 0, 1));
  m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
  // Keeps the player's rotation and replaces only the position: a step of 10 toward the edge at z
  // = 100, which the collision below has to recognise as walking off it.
  EMat4 mNew = pPhysics->GetRelTrans();
  mNew.SetTranslation(EVec3(0, 0.5f, 95));
  pPhysics->Collide_Internal(pPhysics->GetRelTrans(), mNew, false);
  ASSERT_TRUE(pPhysics->GetStateFlag(PHYSICSSTATE_ATHANGEDGE));
  // Set after the collision step, so that the step cannot replace it. This entity is the one that
  // must receive PlayerMountTop.
  m_pPhysics->SetCollidedWithEntity(pWall);

  m_pFoot->TransitionToHangFromAbove();
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Hang_Ledge));
  // Derived from the edge at y = 0, z = 100: 150 down gives -150, 45 out gives 145. He walked off
  // facing +z and so also has to be turned round to face the wall.
  EXPECT_TRUE(Near(EVec3(0, -150, 145), m_pPhysics->GetAbsPosition(), 0.01f)) << Str(m_pPhysics->GetAbsPosition());
  EXPECT_TRUE(Near(EVec3(0, 0, -1), m_pPhysics->GetForward(), 1e-3f)) << "he faces the wall";
  EXPECT_FALSE(m_pPhysics->GetStateFlag(PHYSICSSTATE_ONGROUND));
  EXPECT_TRUE(m_pPhysics->GetStateFlag(PHYSICSSTATE_DROPDOWNLEDGE));
  EXPECT_TRUE(m_pPhysics->GetStateFlag(PHYSICSSTATE_HANGING));
  EXPECT_EQ(std::vector<std::string>{"PlayerMountTop()"}, m_H.Queued(pWall->GetScriptObject()));

  // The grab movement finds him in place and ends; the drop plays out.
  EXPECT_TRUE(Frame(Input()));
  EXPECT_EQ(0.0f, m_pFoot->m_fLedgeGrabTime);
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Hang_Ledge));
  EXPECT_TRUE(Frame(Input()));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Hang_Ledge));
}

TEST_F(LedgeBench, TheHeightSettles150BelowTheEdge) {
  // Starts 10 too high. The handler corrects the height over many frames, and the loop stops at
  // the first one that no longer counts as hanging.
  Hang(0, -140);
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(Frame(Input()));
  EXPECT_NEAR(-150.0f, m_pPhysics->GetAbsPosition().y, 0.05f);
  EXPECT_NEAR(0.0f, m_pPhysics->GetAbsPosition().x, 0.05f) << "only the height changes";
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Hang_Still));
  // While he hangs the ground bit is expected to be set, though it is off right after a drop from
  // above. Taken alone it does not tell standing from hanging.
  EXPECT_TRUE(m_pPhysics->GetStateFlag(PHYSICSSTATE_ONGROUND));
  EXPECT_EQ(10.0f, m_pFoot->m_fLedgeReleaseTime);
}

TEST_F(LedgeBench, JumpClimbsOrDropsByTheStickAndCancelDrops) {
  struct Case {
    const char* what;
    Input in;
    int action;
  } cases[] = {
      {"jump, stick released", Hold(kBUTTON_A), kAS_Climb_Ledge},
      {"jump, stick toward the wall", Hold(kBUTTON_A, Stick(0, -100)), kAS_Climb_Ledge},
      {"jump, stick pulled back", Hold(kBUTTON_A, Stick(0, 100)), kAS_Hang_Dismount},
      {"jump below 65", [] {
         Input in;
         in.m_aAnalogButton[kBUTTON_A] = 64;
         return in;
       }(),
       kAS_Hang_Still},
      {"cancel", [] {
         Input in;
         in.m_aButtonPressed[kBUTTON_B] = 1;
         return in;
       }(),
       kAS_Hang_Dismount},
  };
  // Behind the player and looking at the wall, because the stick is read relative to the camera:
  // pushing it up, which is negative y, then means toward the wall.
  m_H.PoseCamera(EVec3(0, 0, 600), EVec3(0, 0, -1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hang(0);
    m_H.Sound().m_Calls.clear();
    EXPECT_TRUE(Frame(c.in));
    EXPECT_TRUE(m_H.Player()->InAction(c.action));
    if (c.action == kAS_Climb_Ledge) {
      // The climb moves him in the same frame that starts the action: 1 above the edge and 7 out
      // from the wall face.
      EXPECT_TRUE(Near(EVec3(0, 1, 107), m_pPhysics->GetAbsPosition(), 0.01f)) << Str(m_pPhysics->GetAbsPosition());
      bool bCue = false;
      for (const std::string& s : m_H.Sound().m_Calls) bCue |= s == "cue ledge_climb";
      EXPECT_TRUE(bCue);
    }
    if (c.action == kAS_Hang_Dismount) {
      EXPECT_FALSE(m_pPhysics->GetStateFlag(PHYSICSSTATE_HANGING));
    }
  }
}

// Jump with the stick along the wall, as during a shimmy, climbs however
// the camera stands a little aside; pushed away from the wall by more than
// 30 degrees from along it, it lets go. (Decided by the sign of the push
// alone, a shimmy key and Space climbed or let go by a degree of the
// camera's turn.)
TEST_F(LedgeBench, JumpWithTheStickAlongTheWallClimbsAndWellAwayLetsGo) {
  struct Case {
    float cameraTurn;  // degrees about the vertical from square behind him
    int stickX, stickY;
    int action;
  } cases[] = {
      {10, -100, 0, kAS_Climb_Ledge},  {-10, -100, 0, kAS_Climb_Ledge}, {10, 100, 0, kAS_Climb_Ledge},
      {-10, 100, 0, kAS_Climb_Ledge},  {25, 100, 0, kAS_Climb_Ledge},   {-25, -100, 0, kAS_Climb_Ledge},
      {0, 100, 100, kAS_Hang_Dismount}, {0, -100, 100, kAS_Hang_Dismount}, {40, -100, 0, kAS_Hang_Dismount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("camera turned " + std::to_string((int)c.cameraTurn) + ", stick " + std::to_string(c.stickX) +
                 " " + std::to_string(c.stickY));
    const float r = c.cameraTurn * (float)M_PI / 180.0f;
    // The camera circles the player at a distance of 600 and keeps facing him. Turned by 10, stick
    // left pushes away from the wall by sin 10, about 0.17, below the 0.5 of 30 degrees, so he
    // climbs; turned by 40 it is about 0.64 and he lets go.
    m_H.PoseCamera(EVec3(600 * sinf(r), -100, 145 + 600 * cosf(r)), EVec3(-sinf(r), 0, -cosf(r)));
    Hang(0);
    Input in = Hold(kBUTTON_A, Stick(c.stickX, c.stickY));
    EXPECT_TRUE(Frame(in));
    EXPECT_TRUE(m_H.Player()->InAction(c.action));
  }
}

TEST_F(LedgeBench, ShimmyingFollowsTheScreenAndStopsAtFacesTurningAway) {
  struct Case {
    const char* what;
    float x;             // 0: the right face turns 40 degrees away; 2000: 30
    bool cameraInFront;  // the camera looks at the player's front
    int stickX;
    int action;
  } cases[] = {
      {"screen right from behind", 2000, false, 100, kAS_Hang_Shimmy_R},
      {"screen left from behind", 2000, false, -100, kAS_Hang_Shimmy_L},
      {"screen left from the front", 2000, true, -100, kAS_Hang_Shimmy_R},
      {"screen right from the front", 2000, true, 100, kAS_Hang_Shimmy_L},
      {"toward a face turning 40 degrees away", 0, false, 100, kAS_Hang_Still},
      {"away from a face turning 40 degrees away", 0, false, -100, kAS_Hang_Shimmy_L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the view direction is turned round; the position stays at z = 600. Looking along +z,
    // screen right is -x, which is the player's left because he faces -z, so the shimmy actions
    // swap.
    m_H.PoseCamera(EVec3(c.x, -100, 600), EVec3(0, 0, c.cameraInFront ? 1.0f : -1.0f));
    // Both places are 30 from the corner at the wall's right end, so the two rightward cases
    // differ in the angle of the next face: 30 degrees lets him shimmy on, 40 stops him.
    Hang(c.x);
    EXPECT_TRUE(Frame(Stick(c.stickX, 0)));
    EXPECT_TRUE(m_H.Player()->InAction(c.action));
  }
}

TEST_F(LedgeBench, PastTheEndOfTheEdgeThePlayerFallsAndMayGrabAgain) {
  // Any value other than zero, to show that the fall resets it. While he hangs normally the
  // handler stamps a time here.
  m_pFoot->m_fLedgeReleaseTime = 5.0f;
  // Wall A starts at x = -300, so he is 100 past its end although the contact triangle is still
  // that of the wall.
  Hang(-400);
  EXPECT_TRUE(Frame(Input()));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Fall));
  EXPECT_FALSE(m_pPhysics->GetStateFlag(PHYSICSSTATE_HANGING));
  EXPECT_EQ(0.0f, m_pFoot->m_fLedgeReleaseTime);
  EXPECT_FALSE(Frame(Input())) << "no longer hanging";
}

TEST_F(LedgeBench, AGrabFromBelowPausesTheStickSoJumpClimbs) {
  m_H.PoseCamera(EVec3(0, 0, 600), EVec3(0, 0, -1));
  Hang(0);
  m_pFoot->TransitionToHangFromBelow();
  // Ends the grab movement at once but leaves the stick's pause running, so that the handler gets
  // as far as the jump button.
  m_pFoot->m_fLedgeGrabTime = 0.0f;
  const Input back = Hold(kBUTTON_A, Stick(0, 100));
  m_H.SetSimTime(10.299, 1.0f / 60.0f);
  EXPECT_TRUE(Frame(back));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Climb_Ledge)) << "the pulled stick counts as released";

  // Hangs him again without a new transition, so the pause still counts from the first grab. It
  // has run out between 10.299 and 10.301, and the same input now lets go.
  Hang(0);
  m_H.SetSimTime(10.301, 1.0f / 60.0f);
  EXPECT_TRUE(Frame(back));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Hang_Dismount));
}

TEST_F(LedgeBench, TheGrabMovementLetsGoWhenItMovesAwayFarFromThePoint) {
  struct Case {
    const char* what;
    float start, pushedTo;  // distance out from the hang point, before each frame
    bool letGo, moving;     // after the second frame
  } cases[] = {
      {"moving away at 30", 30, 40, true, false},
      {"moving away at 12", 12, 14, false, false},
      {"getting closer", 30, 25, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before moved the clock on to 10.1, and the grab's duration is measured from this
    // time.
    m_H.SetSimTime(10.0, 1.0f / 60.0f);
    Hang(0, -150);
    // Letting go sets it to 0.5, which would otherwise still be there in the cases that expect
    // zero.
    m_pPhysics->SetNoAttachTime(0.0f);
    m_pFoot->TransitionToHangFromBelow();
    // Moved only after the transition, so the hang point stays at z = 145 and the offset becomes
    // the distance still to cover. The first frame takes that distance in; the second compares it
    // with the new one.
    Place(EVec3(0, -150, 145 + c.start), EVec3(0, 0, -1));
    EXPECT_TRUE(Frame(Input()));
    EXPECT_TRUE(m_H.Player()->InAction(kAS_Hang_Still));
    EXPECT_GT(m_pFoot->m_fLedgeGrabTime, 0.0f);
    Place(EVec3(0, -150, 145 + c.pushedTo), EVec3(0, 0, -1));
    m_H.SetSimTime(10.1, 1.0f / 60.0f);
    EXPECT_TRUE(Frame(Input()));
    // Both conditions are needed to let go: farther away than before and well off the point. From
    // 30 to 40 he falls; from 12 to 14 the movement just ends and he keeps hanging; from 30 to 25
    // it goes on.
    EXPECT_EQ(c.letGo, m_H.Player()->InAction(kAS_Fall));
    EXPECT_EQ(c.letGo ? 0.5f : 0.0f, m_pPhysics->GetNoAttachTime());
    EXPECT_EQ(c.moving, m_pFoot->m_fLedgeGrabTime > 0.0f);
  }
  // It ends after a second whatever happens.
  m_H.SetSimTime(10.0, 1.0f / 60.0f);
  Hang(0, -150);
  m_pFoot->TransitionToHangFromBelow();
  // 100 out from the hang point and 1.01 seconds after the grab. Running out of time ends the
  // movement without a fall, even at that distance.
  Place(EVec3(0, -150, 245), EVec3(0, 0, -1));
  m_H.SetSimTime(11.01, 1.0f / 60.0f);
  EXPECT_TRUE(Frame(Input()));
  EXPECT_EQ(0.0f, m_pFoot->m_fLedgeGrabTime);
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Hang_Still));
}

TEST_F(LedgeBench, AGrabMovementOnAnEntityThatDiesEnds) {
  EMeshEntity* pLift = EMeshEntity::Create(m_H.Player()->GetOwnerDomain(), "Lift");
  Hang(0, -150);
  m_pFoot->TransitionToHangFromBelow();
  // Ties the movement to the lift by hand, as if the ledge belonged to it. Destroying the lift
  // must clear this pointer and stop the movement before another frame runs, or the handler would
  // follow a deleted entity.
  m_pFoot->m_pLedgeEntity = pLift;
  m_pFoot->m_vLedgeHangPoint = EVec3(0, -150, 145);
  m_H.App().DelayedDelete(pLift);
  m_H.App().CleanupDestroyedEntities(false);
  EXPECT_EQ(nullptr, m_pFoot->m_pLedgeEntity);
  EXPECT_EQ(0.0f, m_pFoot->m_fLedgeGrabTime);
  // Losing the entity ends only the movement; the hang itself goes on.
  EXPECT_TRUE(Frame(Input()));
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Hang_Still));
}

}  // namespace
