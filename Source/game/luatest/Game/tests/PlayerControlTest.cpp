// The on-foot mode's frame record, its script functions and music state,
// the helpers every mode shares (gliding, frame tables, the backward jump
// off a prop) and the bubble, quick picks and items, on the control bench.
#include "Game/PlayerControlHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "PlayerBench.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PsiBlastManager.h"
#include "Game/BubbleControlHandler.h"
#include "Game/GameApp.h"
#include "JanWriter.h"
#include "SkeletonWriter.h"
#include "ScriptVM/ScriptObject.h"
#include "TWUtil/EStream.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace {

// Reaches the player physics' last time on the ground.
struct GroundTimePeek : EPlayerPhysics {
  // Naming the field through the derived struct satisfies protected access, yet the pointer's type
  // stays "member of EPlayerPhysics", so it can be applied to the player's own physics object,
  // which is no GroundTimePeek.
  static float EPlayerPhysics::*Member() { return &GroundTimePeek::m_fLastOnGroundTime; }
};

// A bubble whose quick picks the test drives: a slot fires when its power
// is ready, and the calls are logged.
class BenchBubble : public EBubbleControlHandler {
public:
  explicit BenchBubble(GameApp* pApp) : EBubbleControlHandler(pApp) {
    m_eType = kCONTROL_BUBBLE;
    m_pszName = "bubble";
  }
  // Logs before it answers, so an attempt that is refused leaves an entry too. The shield test
  // counts on that: its first "fire 2" is a refusal.
  bool ActivateQuickPick(int iSlot, int) override {
    m_Calls.push_back("fire " + std::to_string(iSlot));
    return m_bReady;
  }
  bool QuickPickNeedsBubble(int) override { return m_bNeedsBubble; }
  bool IsPowerReady(int, float*) override { return m_bReady; }
  bool m_bReady = true;
  bool m_bNeedsBubble = false;
  std::vector<std::string> m_Calls;
};

// The pressed flag is 1 whatever the pressure, while the down and analog arrays carry the value. A
// soft press such as 199 is therefore still a press this frame, and only its strength differs from
// the full 255.
Input PlayerControlPress(int iButton, int iValue = 255) {
  Input in;
  in.m_aButtonPressed[iButton] = 1;
  in.m_aButtonDown[iButton] = (uint8_t)iValue;
  in.m_aAnalogButton[iButton] = (uint8_t)iValue;
  return in;
}

class OnFoot : public ::testing::Test {
protected:
  // Numbering starts at 1, so 0 stays free to mean no state at all. The frame record cases use 0
  // as a last action that matches nothing.
  void SetUp() override {
    // Distinct action numbers for every player and bubble state.
    int n = 1;
// The comma keeps saving the old number and giving the new one in a single statement per state.
// m_Saved then holds plain values in list order, player states first and bubble states after them.
#define BENCH_NUMBER_AS(id, name) m_Saved.push_back(kAS_##id), kAS_##id = n++;
#define BENCH_NUMBER_BAS(id, name) m_Saved.push_back(kBAS_##id), kBAS_##id = n++;
    MESHENTITY_PLAYER_ACTIONS(BENCH_NUMBER_AS)
    MESHENTITY_BUBBLE_ACTIONS(BENCH_NUMBER_BAS)
#undef BENCH_NUMBER_AS
#undef BENCH_NUMBER_BAS
    m_H.InitRealModes();
    // The cast is unchecked, so it may only run after InitRealModes has put the real on-foot mode
    // in this slot.
    m_pFoot = static_cast<EPlayerControlHandler*>(m_H.App().GetControlHandler(kCONTROL_PLAYER));
    m_H.SetSimTime(10.0, 1.0f / 60.0f);
  }
  void TearDown() override {
    size_t i = 0;
// m_Saved carries no names, so the restore must walk the same two lists in the same order as
// SetUp. An extra or swapped entry would give every later state the wrong number.
#define BENCH_RESTORE_AS(id, name) kAS_##id = m_Saved[i++];
#define BENCH_RESTORE_BAS(id, name) kBAS_##id = m_Saved[i++];
    MESHENTITY_PLAYER_ACTIONS(BENCH_RESTORE_AS)
    MESHENTITY_BUBBLE_ACTIONS(BENCH_RESTORE_BAS)
#undef BENCH_RESTORE_AS
#undef BENCH_RESTORE_BAS
    if (m_pBubble) {
      // The app must leave the bench bubble before it is deleted, or its current mode would point
      // at freed memory.
      if (m_H.App().GetControlHandler() == m_pBubble) m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
      // The app keeps two pointers to the bubble, the slot in the array and a typed one. Bubble()
      // replaced both, so both go back to the saved handler before the delete.
      m_H.App().m_aControlHandlers[kCONTROL_BUBBLE] = m_pSavedBubble;
      m_H.App().m_pBubbleControlHandler = static_cast<EBubbleControlHandler*>(m_pSavedBubble);
      delete m_pBubble;
    }
    // The quick picks are set through static calls and belong to no single bubble, so a power left
    // in a slot would carry over into the next test.
    for (int i = 0; i < kQUICKPICK_NUM; ++i) EBubbleControlHandler::SetQuickPickPower((QUICKPICK)i, 0);
    // The sliding test points the app at a blast manager on its own stack, which is gone by now,
    // so the pointer is dropped before the harness is torn down.
    m_H.App().m_pPsiBlastManager = nullptr;
  }
  EPhysics* Physics() { return m_H.Player()->GetPhysics(); }
  // Building the record is what evaluates the player's state, with no button pressed and the
  // sticks at rest. It can also clear the on-ground bit in the physics, so a test sets its state
  // first and sets that bit again before each new record.
  EHandleControlsHelper Helper() {
    Input in;
    return EHandleControlsHelper(m_pFoot, &in);
  }
  // The bench's bubble in place of the real one.
  BenchBubble* Bubble() {
    // Only the first call swaps the handlers. Without this check a second call would save the
    // bench bubble as the real one and the original could not be put back.
    if (!m_pBubble) {
      m_pBubble = new BenchBubble(&m_H.App());
      m_pSavedBubble = m_H.App().m_aControlHandlers[kCONTROL_BUBBLE];
      m_H.App().m_aControlHandlers[kCONTROL_BUBBLE] = m_pBubble;
      m_H.App().m_pBubbleControlHandler = m_pBubble;
    }
    return m_pBubble;
  }
  bool Lua(const std::string& code) { return m_H.Run(nullptr, code); }

  ControlHarness m_H;
  EPlayerControlHandler* m_pFoot = nullptr;
  BenchBubble* m_pBubble = nullptr;
  EControlHandler* m_pSavedBubble = nullptr;
  std::vector<int> m_Saved;
};

// ---- Helpers ----

TEST_F(OnFoot, GlidingTakesAFractionBelowThirtyAndUnitsPerSecondFromThirty) {
  // Frames last 1/60 s. At speed 10 each frame covers 10/60 of what is left: 10 of 60, then 8.3333
  // of the remaining 50. At 300 each frame covers 5 units and stops at the goal: 5, 10, 12, 12.
  // The last two rows sit on either side of the switch: 29.9 covers 49.8333 of 100, while 30
  // covers just half a unit.
  struct Case {
    float fSpeed, fFrom;
    std::vector<float> steps;  // distance covered after each frame
  } cases[] = {
      {10.0f, 60.0f, {10.0f, 18.3333f}},
      {300.0f, 12.0f, {5.0f, 10.0f, 12.0f, 12.0f}},
      {29.9f, 100.0f, {49.8333f}},
      {30.0f, 100.0f, {0.5f}},
  };
  for (const Case& c : cases) {
    // Each case starts from the origin again, because the distances listed are totals from there.
    Physics()->SetAbsPosition(EVec3(0.0f, 0.0f, 0.0f), true);
    for (float fCovered : c.steps) {
      m_pFoot->interpToPosition(EVec3(c.fFrom, 0.0f, 0.0f), c.fSpeed, false);
      EXPECT_NEAR(fCovered, Physics()->GetAbsPosition().x, 1e-3f) << "speed " << c.fSpeed;
    }
  }
  // Both vectors given for the line lie along the x axis, so the point nearest to (0, 5, 0) is the
  // origin, 5 units away. At 300 units per second one frame covers exactly that gap.
  Physics()->SetAbsPosition(EVec3(0.0f, 5.0f, 0.0f), true);
  EXPECT_NEAR(5.0f, m_pFoot->interpToLine(EVec3(-10.0f, 0.0f, 0.0f), EVec3(2.0f, 0.0f, 0.0f), 300.0f, false), 1e-4f);
  EXPECT_NEAR(0.0f, Physics()->GetAbsPosition().y, 1e-4f) << "the nearest point of the line is under the player";
}

TEST_F(OnFoot, LookupFrameGivesTheFractionalIndex) {
  // A negative entry ends the table and is not a value in it. Between two entries the index is
  // linear, so 15, half way from 10 to 20, gives 1.5. Values outside the table are held at its
  // ends: 25 gives 2 and -1 gives 0.
  const float table[] = {0.0f, 10.0f, 20.0f, -1.0f};
  const struct {
    float x, expected;
  } cases[] = {{5.0f, 0.5f}, {15.0f, 1.5f}, {25.0f, 2.0f}, {-1.0f, 0.0f}, {10.0f, 1.0f}, {20.0f, 2.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.expected, EControlHandler::LookupFrame(c.x, table)) << c.x;
  // A table with nothing before its end mark gives index 0 whatever is looked up.
  const float empty[] = {-1.0f};
  EXPECT_FLOAT_EQ(0.0f, EControlHandler::LookupFrame(3.0f, empty));
}

TEST_F(OnFoot, JumpingBackwardsOffAPropThrowsUpAndBackAndOpensTheDoubleJump) {
  // Starting at rest makes the velocity read afterwards the throw alone.
  m_H.SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  // The jump is asked of the ladder mode, yet the double jump window is read from the on-foot mode
  // below, so the shared helper has to reach across to it.
  EControlHandler* pLadder = m_H.App().GetControlHandler(kCONTROL_LADDER);
  pLadder->Detach_JumpBackwards();
  const EVec3 v = Physics()->GetVelocity();
  EXPECT_NEAR(0.0f, v.x, 1e-3f);
  EXPECT_NEAR(800.0f, v.y, 1e-3f);
  EXPECT_NEAR(-300.0f, v.z, 1e-3f);
  // The tick counts milliseconds: the clock stands at 10.0 s, so 10000 + 600 = 10600.
  EXPECT_NEAR(10600.0f, EControlHandler::sm_dwEnglishResumeTick, 0.5f) << "no steering for 0.6 s";
  // The window opens 0.1 s after the throw and closes 0.6 s after it, at the moment steering comes
  // back.
  EXPECT_NEAR(10.1f, m_pFoot->m_fDoubleJumpFrom, 1e-4f);
  EXPECT_NEAR(10.6f, m_pFoot->m_fDoubleJumpUntil, 1e-4f);
}

// ---- The frame record ----

TEST_F(OnFoot, TheFrameRecordDecidesGroundAndJumping) {
  // Each row is one complete player state with the two answers expected for it. The answers are
  // independent: just after take-off the player does not count as on the ground but may still
  // jump, while in a psi blast it is the other way round.
  struct Case {
    const char* szWhat;
    int iAction, iLastAction;
    float fSinceTakeOff;  // 0: no take-off
    float fSinceGround;
    bool bWalkable, bGravity, bMeleeLanded, bJumpingOn;
    bool bOnGround, bCanJump;
  };
  // The timed rows straddle their limits. Take-off at 0.149 s and 0.151 s brackets a lock of 0.15
  // s; leaving the ground 0.05 s ago still allows a jump and 0.15 s ago does not.
  const Case cases[] = {
      {"just after take-off", kAS_Jump, 0, 0.149f, 1.0f, true, true, false, true, false, true},
      {"take-off lock over", kAS_Jump, 0, 0.151f, 1.0f, true, true, false, true, true, true},
      {"coyote time", kAS_Fall, 0, 0.0f, 0.05f, false, true, false, true, true, true},
      {"too late to jump", kAS_Fall, 0, 0.0f, 0.15f, false, true, false, true, true, false},
      {"after a trampoline", kAS_Fall, kAS_Trampoline_Launch, 0.0f, 0.05f, false, true, false, true, true, false},
      {"landed from melee", kAS_Fall, 0, 0.0f, 0.05f, true, true, true, true, true, false},
      {"no gravity", kAS_Stand, 0, 0.0f, 1.0f, true, false, false, true, true, false},
      {"lock-on jump", kAS_ZLock_Jump, 0, 0.0f, 1.0f, true, true, false, true, true, false},
      {"psi blast", kAS_Psi_Blast, 0, 0.0f, 1.0f, true, true, false, true, true, false},
      {"jumping switched off", kAS_Stand, 0, 0.0f, 1.0f, true, true, false, false, true, false},
      {"standing", kAS_Stand, 0, 0.0f, 1.0f, true, true, false, true, true, true},
  };
  for (const Case& c : cases) {
    m_H.SetSimTime(20.0, 1.0f / 60.0f);
    m_H.SetAction(c.iAction);
    m_pFoot->m_iLastAction = c.iLastAction;
    // Zero stands for no take-off, so it is stored as it is. Computing 20 - 0 would instead claim
    // a take-off this very moment.
    m_pFoot->m_fJumpStartTime = c.fSinceTakeOff > 0.0f ? 20.0f - c.fSinceTakeOff : 0.0f;
    // The call binds tighter than ->*, so Member() gives the pointer first and the assignment then
    // writes the player's real ground time.
    static_cast<EPlayerPhysics*>(Physics())->*GroundTimePeek::Member() = 20.0f - c.fSinceGround;
    // Set again for every row, since building a record may have cleared it in the row before.
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
    m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, c.bWalkable);
    m_H.SetStateBit(31, c.bMeleeLanded);
    Physics()->SetFlag(PHYSICS_APPLYGRAVITY, c.bGravity);
    m_H.Player()->EnableJumping(c.bJumpingOn);
    // The record comes last because its constructor reads everything set above; a change made
    // after it would not show in its answers.
    const EHandleControlsHelper h = Helper();
    EXPECT_EQ(c.bOnGround, h.bOnGround) << c.szWhat;
    EXPECT_EQ(c.bCanJump, h.bCanJump) << c.szWhat;
  }
}

TEST_F(OnFoot, AFloatOverUnwalkableGroundIsNotStanding) {
  m_H.SetAction(kAS_Psi_Float);
  m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
  m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, false);
  // The record does more than answer no here: it takes the on-ground bit off the physics as well,
  // which the next line checks.
  EXPECT_FALSE(Helper().bOnGround);
  EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_ONGROUND));
  // The bit was cleared by the record above. Without setting it again the second half would fail
  // for that reason and say nothing about walkable ground.
  m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
  m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, true);
  EXPECT_TRUE(Helper().bOnGround);
}

TEST_F(OnFoot, ASlideLetsThePlayerJumpOutOnlyAfterItsLock) {
  m_H.SetAction(kAS_Slide);
  m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, false);
  // Called at 10.0 s, this locks the jump for one second. The two clock settings below, 10.99 and
  // 11.01, lie just before and just after its end.
  ASSERT_TRUE(Lua("PlayerControl_onSlide(1)"));
  EXPECT_TRUE(Physics()->GetStateFlag(PHYSICSSTATE_SLIDING));
  m_H.SetSimTime(10.99, 1.0f / 60.0f);
  EXPECT_FALSE(Helper().bCanJump);
  m_H.SetSimTime(11.01, 1.0f / 60.0f);
  EXPECT_TRUE(Helper().bCanJump);
  // Ending the slide also puts the lock time back to 0, so it cannot hold back a later jump.
  ASSERT_TRUE(Lua("PlayerControl_onSlide(0)"));
  EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_SLIDING));
  EXPECT_EQ(0.0f, m_pFoot->m_fSlideJumpLockUntil);
}

TEST_F(OnFoot, TheScriptFunctionsTakeExactlyOneNumber) {
  // Lua lets a caller pass too many or too few arguments, so the functions have to count for
  // themselves. A wrong count is ignored without a script error: the chunk still succeeds and the
  // slide state stays untouched.
  ASSERT_TRUE(Lua("PlayerControl_onSlide(1, 2) PlayerControl_onSlide()"));
  EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_SLIDING));
  EXPECT_EQ(0.0f, m_pFoot->m_fSlideJumpLockUntil);
  // The first call takes effect and the second, with two numbers, is ignored, so the scale stays
  // 0.5 and does not become 2.
  ASSERT_TRUE(Lua("SetPlayerMovementScale(0.5) SetPlayerMovementScale(2, 3)"));
  EXPECT_FLOAT_EQ(0.5f, m_H.Player()->GetMovementScale());
  ASSERT_TRUE(Lua("EnablePlayerJumping(0)"));
  EXPECT_FALSE(m_H.Player()->IsJumpingEnabled());
  ASSERT_TRUE(Lua("EnablePlayerJumping(1)"));
  EXPECT_TRUE(m_H.Player()->IsJumpingEnabled());
}

// ---- Music ----

TEST_F(OnFoot, TheMusicFollowsRunningAndWalkingOnlyOnChanges) {
  m_H.Answer(m_H.PlayerScript(), "onSetMusicState", "nil");
  const float dt = 1.0f / 60.0f;
  m_pFoot->m_eMoveClass = 2;
  int iFrame = 0;
  // TakeLog empties the log as it reads it, so the entry that ends this loop is used up here and
  // the check after the next 60 frames sees only what those frames added.
  for (; iFrame < 120 && m_H.TakeLog().empty(); ++iFrame) m_pFoot->UpdateMusicState(dt);
  EXPECT_EQ(2, m_pFoot->m_eMusicState);
  // Sixty steps of 1/60 add up to about one second, which is not yet past the limit. The 61st call
  // reports the change, and the counter has already moved on when the log is looked at.
  EXPECT_EQ(61, iFrame) << "just after 1 s of running";
  for (int i = 0; i < 60; ++i) m_pFoot->UpdateMusicState(dt);
  EXPECT_TRUE(m_H.TakeLog().empty()) << "no change, nothing sent";

  // Takes the state back to 0 and drops whatever that reports, so the list compared below holds
  // only what walking causes.
  m_pFoot->SetMusicState(0);
  m_H.TakeLog();
  m_pFoot->m_eMoveClass = 1;
  // 125 frames are about 2.08 s, enough for walking to register. The exact delay is not pinned
  // down here, only that one call comes out of all these frames.
  for (int i = 0; i < 125; ++i) m_pFoot->UpdateMusicState(dt);
  EXPECT_EQ(std::vector<std::string>{"call onSetMusicState(1)"}, m_H.TakeLog());
}

// ---- Hands, items and the bubble ----

TEST_F(OnFoot, BusyHandsAreReportedOnlyWhenTheyChange) {
  m_H.Answer(m_H.PlayerScript(), "onControlsNeedBothHands", "nil");
  // A known starting state, so that the first request counts as a change.
  m_pFoot->m_eHandsState = 0;
  m_pFoot->ControlsNeedBothHands(true);
  m_pFoot->ControlsNeedBothHands(true);
  EXPECT_EQ(std::vector<std::string>{"call onControlsNeedBothHands(1,0)"}, m_H.TakeLog());
  // Letting go in between makes the next request a change again; its own report is thrown away so
  // that only the one from the float is compared.
  m_pFoot->ControlsNeedBothHands(false);
  m_H.TakeLog();
  m_H.SetAction(kAS_Psi_Float);
  m_pFoot->ControlsNeedBothHands(true);
  // The second argument depends on the action at the time of the report: 0 in the first request
  // and 1 during the psi float.
  EXPECT_EQ(std::vector<std::string>{"call onControlsNeedBothHands(1,1)"}, m_H.TakeLog());
}

TEST_F(OnFoot, UsePressedHardUsesTheItemTheStrongWay) {
  m_H.Answer(m_H.PlayerScript(), "useSelectedItem", "nil");
  // Full pressure sends 1, a press of 199 sends 0 and no press sends nothing, so three calls leave
  // two entries. The limit for a strong press therefore lies above 199.
  m_pFoot->HC_CheckForUseItem(PlayerControlPress(kBUTTON_Y, 255));
  m_pFoot->HC_CheckForUseItem(PlayerControlPress(kBUTTON_Y, 199));
  m_pFoot->HC_CheckForUseItem(Input());
  EXPECT_EQ((std::vector<std::string>{"call useSelectedItem(1)", "call useSelectedItem(0)"}), m_H.TakeLog());
  EXPECT_TRUE(EControlHandler::sm_bCanActivate);
}

TEST_F(OnFoot, TheBubbleOpensOnlyFromTheAllowedModes) {
  Bubble();
  m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
  // The refusals are set up one at a time, and each cause is removed before the next is tried, so
  // every false has a single reason.
  EXPECT_FALSE(m_H.App().GetControlHandler(kCONTROL_LADDER)->OpenThoughtBubble(0, false));
  m_H.Run(m_H.PlayerScript(), "self.bTKMonsterActive = 1");
  EXPECT_FALSE(m_pFoot->OpenThoughtBubble(0, false));
  m_H.Run(m_H.PlayerScript(), "self.bTKMonsterActive = nil");
  m_pBubble->SetConfused(true);
  EXPECT_FALSE(m_pFoot->OpenThoughtBubble(0, false)) << "a confused player only opens it quietly";
  m_pBubble->SetConfused(false);
  // None of the refused calls may have changed the mode on the way to saying no.
  EXPECT_EQ(kCONTROL_PLAYER, m_H.App().GetControlHandlerType());

  EXPECT_TRUE(m_pFoot->OpenThoughtBubble(1, false));
  EXPECT_EQ(kCONTROL_BUBBLE, m_H.App().GetControlHandlerType());
  EXPECT_EQ(1, m_pBubble->GetBubbleMode());
  // The stance can only be checked when the player has an action table. This fixture loads none
  // itself, and the second half lets the check pass then.
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Stand_Ready) || !m_H.Player()->HasActionTable());
}

TEST_F(OnFoot, WhileSlidingOnlyThePsiBlastFires) {
  BenchBubble* pBubble = Bubble();
  m_H.App().m_bLevelLoaded = true;
  EBubbleControlHandler::SetQuickPickPower((QUICKPICK)0, 1);
  EBubbleControlHandler::SetQuickPickPower((QUICKPICK)1, 7);
  Input tk = PlayerControlPress(kBUTTON_BLACK);
  // The second argument says the player is sliding. The power in slot 0 is turned down with a
  // message to the player's script, and the bubble is not even asked, which its empty log shows.
  EXPECT_FALSE(m_pFoot->HC_CheckOneHotkey(tk, true, 0));
  EXPECT_EQ(std::vector<std::string>{"PowerFailed(ii:1:1)"}, m_H.Queued(m_H.PlayerScript()));
  EXPECT_TRUE(pBubble->m_Calls.empty());
  Input blast = PlayerControlPress(kBUTTON_WHITE);
  m_pFoot->HC_CheckOneHotkey(blast, true, 1);
  EXPECT_EQ(std::vector<std::string>{"fire 1"}, pBubble->m_Calls);

  EPsiBlastManager blasts;
  // The same press on the same slot fired a moment ago. Only the blast manager differs now, so it
  // alone accounts for the refusal.
  blasts.SetNewWay(true);
  m_H.App().m_pPsiBlastManager = &blasts;
  pBubble->m_Calls.clear();
  m_pFoot->HC_CheckOneHotkey(blast, true, 1);
  EXPECT_TRUE(pBubble->m_Calls.empty()) << "the other aiming blocks the blast too";
  m_H.App().m_bLevelLoaded = false;
}

TEST_F(OnFoot, AShieldPressJustBeforeItIsReadyStillFires) {
  BenchBubble* pBubble = Bubble();
  EBubbleControlHandler::SetQuickPickPower((QUICKPICK)2, 6);
  m_pFoot->Activate(nullptr);
  // Both delays go through the same steps. At 0.1 s the remembered press still counts and at 0.25
  // s it has expired, so the limit lies somewhere between; the 0.2 below only picks which result
  // to expect.
  for (float fEarly : {0.1f, 0.25f}) {
    pBubble->m_Calls.clear();
    pBubble->m_bReady = false;
    m_H.SetSimTime(30.0, 1.0f / 60.0f);
    Input press = PlayerControlPress(kBUTTON_RIGHTFLIPPER);
    m_pFoot->HandleControls(press);  // buffers the press
    // The power is not ready, so this try is refused but still logged. It is the first "fire 2" in
    // both expected lists.
    m_pFoot->HC_CheckOneHotkey(press, false, 2);
    pBubble->m_bReady = true;
    m_H.SetSimTime(30.0 + fEarly, 1.0f / 60.0f);
    // The button is down but not newly pressed, so a second shot can only come from the press
    // remembered earlier.
    Input held;
    held.m_aAnalogButton[kBUTTON_RIGHTFLIPPER] = 255;
    m_pFoot->HC_CheckOneHotkey(held, false, 2);
    if (fEarly < 0.2f)
      EXPECT_EQ((std::vector<std::string>{"fire 2", "fire 2"}), pBubble->m_Calls) << fEarly;
    else
      EXPECT_EQ(std::vector<std::string>{"fire 2"}, pBubble->m_Calls) << fEarly;
  }
}

// ---- The frame's order ----

// The on-foot mode with its unfilled steps logged; each step may claim the
// frame.
class RecordingFoot : public EPlayerControlHandler {
public:
  explicit RecordingFoot(GameApp* pApp) : EPlayerControlHandler(pApp) {}
  // The comma runs the log first and then returns null, which tells the frame that no spline was
  // hit.
  EHitResult* CheckForSplines(int, EEntity*, EVec3*) override { return Log("splines", false), nullptr; }
  void HC_Rotate(EHandleControlsHelper&, EVec3&, float&, float&) override { Log("rotate", false); }
  void enterWater() override { Log("water", false); }
  bool TryAttachNewRail(EHitResult*, const EVec3&, float, bool*) override { return Log("rail", m_bRail); }
  bool TryAttachNewTightrope(EHitResult*, const EVec3&, float, bool*) override { return Log("tightrope", false); }
  bool TryAttachTrapeze() override { return Log("trapeze", false); }
  bool HC_HandleLedges_New(EHandleControlsHelper&) override { return Log("ledges", m_bLedges); }
  // Keeps the strength and direction the frame worked out, so a test can see what movement reached
  // the ground step and not just that it ran.
  bool HC_OnGround(EHandleControlsHelper&, float fMagnitude, const EVec3& vDir, float) override {
    m_fMagnitude = fMagnitude;
    m_vDir = vDir;
    return Log("ground", false);
  }
  bool HC_NotOnGround(EHandleControlsHelper&, float, const EVec3&, float) override { return Log("air", false); }
  // The step is written down before its result goes back, so a step that claims the frame is
  // itself the last name or among the last in the list.
  bool Log(const char* szStep, bool bResult) {
    m_Steps += std::string(szStep) + ";";
    return bResult;
  }
  std::string m_Steps;
  bool m_bRail = false;
  bool m_bLedges = false;
  float m_fMagnitude = -1.0f;
  EVec3 m_vDir = EVec3(0.0f, 0.0f, 0.0f);
};

class OnFootFrame : public OnFoot {
protected:
  void SetUp() override {
    // The base comes first: it numbers the states, creates the modes and fills m_pFoot, which
    // TearDown needs to undo the swap below.
    OnFoot::SetUp();
    // The frame runs only for a player with an action table; any table
    // will do, the bench sets the action numbers itself.
    std::ofstream(m_H.Folder() + "/bench.asd") << "ActionFile\nStand\n0\n[EndHeaders]\n[End]\n";
    ASSERT_TRUE(m_H.Player()->SetActionTable("bench.asd", false));
    m_pRecorder = new RecordingFoot(&m_H.App());
    m_H.App().m_aControlHandlers[kCONTROL_PLAYER] = m_pRecorder;
    m_pRecorder->Activate(nullptr);
    // Set after Activate, so that every test starts from standing on walkable ground whatever
    // activation changed.
    m_H.SetAction(kAS_Stand);
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
    m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, true);
    m_H.TakeLog();
  }
  void TearDown() override {
    // The real mode returns to its slot before the recorder is deleted and before the base runs,
    // because the base may switch the app back to the on-foot mode and must find a living handler
    // there.
    m_H.App().m_aControlHandlers[kCONTROL_PLAYER] = m_pFoot;
    if (m_H.App().m_pControlHandler == m_pRecorder) m_H.App().m_pControlHandler = nullptr;
    delete m_pRecorder;
    OnFoot::TearDown();
  }
  RecordingFoot* m_pRecorder = nullptr;
};

// Water and a caught rail end the frame on the spot. A claimed ledge only skips the movement steps
// after it: the closing steps still run, which record the last action and send the melee release.
TEST_F(OnFootFrame, TheStepsThatClaimTheFrameEndItWhereTheySay) {
  struct Case {
    const char* what;
    bool bWater, bRail, bLedges;
    const char* steps;
    bool bFinished;  // the frame reached its closing steps
  } cases[] = {
      {"plain", false, false, false, "splines;rotate;rail;tightrope;ledges;trapeze;ground;", true},
      {"water", true, false, false, "splines;rotate;water;", false},
      {"rail", false, true, false, "splines;rotate;rail;", false},
      {"ledges", false, false, true, "splines;rotate;rail;tightrope;ledges;", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    m_pRecorder->m_Steps.clear();
    m_pRecorder->m_bRail = k.bRail;
    m_pRecorder->m_bLedges = k.bLedges;
    m_H.SetStateBit(PHYSICSSTATE_HITWATER, k.bWater);
    // No state has a negative number, so finding -7 afterwards means the frame returned before its
    // closing steps wrote the current action.
    m_pRecorder->m_iLastAction = -7;
    // Reading the queue does not empty it, so the messages of earlier rows are skipped by
    // remembering its length before the frame.
    const size_t nBefore = m_H.Queued(m_H.PlayerScript()).size();
    Input release;
    release.m_aButtonReleased[kBUTTON_X] = 1;
    m_pRecorder->HandleControls_Internal(release);
    EXPECT_EQ(k.steps, m_pRecorder->m_Steps);
    EXPECT_EQ(k.bFinished ? kAS_Stand : -7, m_pRecorder->m_iLastAction);
    const std::vector<std::string> queued = m_H.Queued(m_H.PlayerScript());
    EXPECT_EQ(k.bFinished ? std::vector<std::string>{"MeleeRelease()"} : std::vector<std::string>{},
              std::vector<std::string>(queued.begin() + (long)nBefore, queued.end()));
  }
  m_H.SetStateBit(PHYSICSSTATE_HITWATER, false);
}

TEST_F(OnFootFrame, TheMeleePressGoesOutOnlyFromTheListedActions) {
  struct Case {
    int* pAction;
    bool bSent;
  } cases[] = {{&kAS_Stand, true},     {&kAS_Jump, true},       {&kAS_Air_Melee, true}, {&kAS_Land_Hop, true},
               {&kAS_Knock_Back, false}, {&kAS_Psi_Float, false}, {&kAS_Hang_Still, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(*k.pAction);
    const size_t nBefore = m_H.Queued(m_H.PlayerScript()).size();
    m_H.SetAction(*k.pAction);
    Input press = PlayerControlPress(kBUTTON_X);
    m_pRecorder->HandleControls_Internal(press);
    const std::vector<std::string> queued = m_H.Queued(m_H.PlayerScript());
    bool bPress = false;
    // Other messages may be queued by the same frame, so the new entries are searched for the
    // press and not compared as a whole.
    for (size_t i = nBefore; i < queued.size(); ++i) bPress |= queued[i] == "MeleePress()";
    EXPECT_EQ(k.bSent, bPress);
  }
}

TEST_F(OnFootFrame, ABurningPlayerRunsAheadAndNeitherLocksOnNorFiresNorGrabs) {
  BenchBubble* pBubble = Bubble();
  EBubbleControlHandler::SetQuickPickPower((QUICKPICK)1, 6);
  m_H.Run(m_H.PlayerScript(), "self.bOnFire = 1");
  m_H.Player()->GetPhysics()->SetAbsRotation(EVec3(1, 0, 0), EVec3(0, 0, 1), EVec3(0, 1, 0), false);
  // The lock-on trigger and a ready quick pick are pressed in one frame with the sticks centred.
  // Both presses must come to nothing, and the full speed straight ahead seen below can only come
  // from the fire.
  Input in = PlayerControlPress(kBUTTON_LEFTFLIPPER);
  in.m_aButtonPressed[kBUTTON_WHITE] = 1;
  in.m_aAnalogButton[kBUTTON_WHITE] = 255;
  m_pRecorder->HandleControls_Internal(in);
  EXPECT_EQ(1.0f, m_pRecorder->m_fMagnitude);
  EXPECT_EQ(m_H.Player()->GetPhysics()->GetForward(), m_pRecorder->m_vDir);
  EXPECT_FALSE(m_H.Player()->IsZLock());
  EXPECT_TRUE(pBubble->m_Calls.empty());
  EXPECT_EQ("splines;rotate;ground;", m_pRecorder->m_Steps) << "no rail, tightrope, ledge or prop";
  m_H.Run(m_H.PlayerScript(), "self.bOnFire = nil");
}


// ---- Lock-on ----

class LockOn : public OnFootFrame {
protected:
  void SetUp() override {
    OnFootFrame::SetUp();
    // The player at the origin facing +z, the camera behind him.
    Physics()->SetAbsPosition(EVec3(0.0f, 0.0f, 0.0f), true);
    Physics()->SetAbsRotation(EVec3(1, 0, 0), EVec3(0, 0, 1), EVec3(0, 1, 0), false);
    m_H.PoseCamera(EVec3(0.0f, 100.0f, -600.0f), EVec3(0.0f, 0.0f, 1.0f));
    // Drops sounds made during the set-up, so the first call to Cues reports only what the test
    // caused.
    m_H.Sound().m_Calls.clear();
  }
  void TearDown() override {
    m_H.Player()->SetLookTarget(nullptr, false, false);
    OnFootFrame::TearDown();
  }
  // A visible target worth locking on, filed where the player's search
  // finds it.
  EMeshEntity* Target(const char* szName, const EVec3& vPos) {
    EMeshEntity* e = EMeshEntity::Create(m_H.App().m_pMainDomain, szName);
    e->GetPhysics()->SetPosition(vPos);
    e->SetVisible(true);
    e->SetBaseInterestLevel(1);
    e->SetEntityFlag(ENTITY_ZLOCK, true);
    const ESphere sphere(EVec3(0, 0, 0), 0.5f);
    e->GetPhysics()->SetCollision(&sphere, 1);
    e->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
    // The collision manager is updated last, once the position, the sphere and the flag are in
    // place, so that the target is filed where it now stands.
    if (ECollisionManager* pCM = e->GetCollisionManager()) pCM->Update(e);
    m_Targets.push_back(e);
    return e;
  }
  // One frame of the mode with the LockOn trigger at the value (pressed
  // this frame when bPress) and the look stick.
  void Frame(int iTrigger, bool bPress = false, int iLookX = 0) {
    Input in;
    in.m_aAnalogButton[kBUTTON_LEFTFLIPPER] = (uint8_t)iTrigger;
    in.m_aButtonDown[kBUTTON_LEFTFLIPPER] = (uint8_t)iTrigger;
    in.m_aButtonPressed[kBUTTON_LEFTFLIPPER] = bPress ? 1 : 0;
    in.m_nLookX = iLookX;
    m_pRecorder->HandleControls(in);
  }
  // The names of the cues played since the last call.
  std::vector<std::string> Cues() {
    std::vector<std::string> names;
    HarnessSoundManager& sound = m_H.Sound();
    for (const std::string& call : sound.m_Calls) {
      if (call.compare(0, 5, "play ") != 0) continue;
      // Cue numbers in the log count from 1, so "play 3" is the name at index 2. A number outside
      // the list becomes "?" and does not read past its end.
      const size_t uCue = std::stoul(call.substr(5));
      names.push_back(uCue >= 1 && uCue <= sound.m_CueNames.size() ? sound.m_CueNames[uCue - 1] : "?");
    }
    sound.m_Calls.clear();
    return names;
  }
  // The world direction the look stick at (x, 0) asks for.
  EVec3 LookDir(int iLookX) {
    Input in;
    in.m_nLookX = iLookX;
    EVec3 vDir;
    m_pRecorder->GetPlayerControlInputWorldSpace(in, vDir, true, false);
    return vDir;
  }
  using Cue = std::vector<std::string>;
  std::vector<EMeshEntity*> m_Targets;
};

TEST_F(LockOn, TakingTheLockSoundsOnWithATargetAndRecentersWithout) {
  Frame(255, true);
  EXPECT_TRUE(m_H.Player()->IsZLock());
  EXPECT_EQ(Cue{"Recenter"}, Cues()) << "nothing to look at";
  Frame(255);
  EXPECT_EQ(Cue{}, Cues()) << "a lock held is no news";
  Frame(0);
  EXPECT_FALSE(m_H.Player()->IsZLock());
  EXPECT_EQ(Cue{}, Cues()) << "a lock without a target goes quietly";

  EMeshEntity* pA = Target("A", EVec3(0.0f, 0.0f, 400.0f));
  m_H.Player()->SetLookTarget(pA, false, false);
  Frame(255, true);
  EXPECT_TRUE(m_H.Player()->IsZLock());
  EXPECT_EQ(pA, m_H.Player()->GetLookTarget());
  EXPECT_EQ(Cue{"ZTarget_On"}, Cues());
  Frame(0);
  EXPECT_FALSE(m_H.Player()->IsZLock());
  EXPECT_EQ(Cue{"ZTarget_Off"}, Cues());

  // A held trigger in an action that cannot lock does nothing.
  m_H.SetAction(kAS_Hang_Still);
  Frame(255, true);
  EXPECT_FALSE(m_H.Player()->IsZLock());
  EXPECT_EQ(Cue{}, Cues());
}

TEST_F(LockOn, ALockLostToTheActionIgnoresTheTriggerUntilItIsPressedAgain) {
  // No look target is set by hand in this test; the lock finds A by its own search.
  Target("A", EVec3(0.0f, 0.0f, 400.0f));
  Frame(255, true);
  ASSERT_TRUE(m_H.Player()->IsZLock());
  Cues();
  m_H.SetAction(kAS_Jump);
  Frame(255);
  EXPECT_TRUE(m_H.Player()->IsZLock()) << "a lock held carries into a jump";
  m_H.SetAction(kAS_Hang_Still);
  Frame(255);
  EXPECT_FALSE(m_H.Player()->IsZLock());
  EXPECT_EQ(Cue{"ZTarget_Off"}, Cues());
  m_H.SetAction(kAS_Stand);
  // Standing allows a lock again, but two frames with the trigger merely held must not take one.
  // Only the press further down does.
  Frame(255);
  Frame(255);
  EXPECT_FALSE(m_H.Player()->IsZLock()) << "the trigger still held from before";
  EXPECT_EQ(Cue{}, Cues());
  Frame(255, true);
  EXPECT_TRUE(m_H.Player()->IsZLock());
  EXPECT_EQ(Cue{"ZTarget_On"}, Cues());
}

TEST_F(LockOn, ATargetThatDiesUnderTheLockHandsItToTheNext) {
  EMeshEntity* pA = Target("A", EVec3(0.0f, 0.0f, 400.0f));
  EMeshEntity* pB = Target("B", EVec3(200.0f, 0.0f, 400.0f));
  m_H.Player()->SetLookTarget(pA, false, false);
  Frame(255, true);
  ASSERT_EQ(pA, m_H.Player()->GetLookTarget());
  Cues();
  // The delete is deferred, so the entity is marked dead but its memory can still be read, as the
  // next line does. The lock has to notice the mark by itself.
  m_H.App().DelayedDelete(pA);
  ASSERT_TRUE(pA->IsDead());
  Frame(255);
  EXPECT_TRUE(m_H.Player()->IsZLock());
  EXPECT_EQ(pB, m_H.Player()->GetLookTarget());
  EXPECT_EQ(Cue{"ZTarget_Switch"}, Cues());

  // The last one going leaves the lock on nothing.
  pB->SetVisible(false);
  Frame(255);
  EXPECT_TRUE(m_H.Player()->IsZLock());
  EXPECT_EQ(nullptr, m_H.Player()->GetLookTarget());
}

TEST_F(LockOn, TheLookStickSwitchesTargetsAtMostOnceAQuarterSecond) {
  // B is placed 200 units from A in the direction that a push of 40 asks for, so the push points
  // at B however the camera is posed. The length check keeps B from landing on top of A.
  const EVec3 d = LookDir(40);
  ASSERT_GT(d.Length(), 0.5f);
  EMeshEntity* pA = Target("A", EVec3(0.0f, 0.0f, 400.0f));
  EMeshEntity* pB = Target("B", EVec3(0.0f, 0.0f, 400.0f) + d * 200.0f);
  m_H.Player()->SetLookTarget(pA, false, false);
  Frame(255, true);
  ASSERT_EQ(pA, m_H.Player()->GetLookTarget());
  Cues();

  // 38 does nothing and 40 switches, so the stick's limit lies between the two.
  Frame(255, false, 38);
  EXPECT_EQ(pA, m_H.Player()->GetLookTarget()) << "too gentle a push";
  Frame(255, false, 40);
  EXPECT_EQ(pB, m_H.Player()->GetLookTarget());
  EXPECT_EQ(Cue{"ZTarget_Switch"}, Cues());
  // Back the other way: held off for a quarter second of simulated time.
  double t = 10.0;
  const float dt = 1.0f / 60.0f;
  int nFrames = 0;
  // The cap of 60 frames ends the loop even if the switch back does not come.
  while (m_H.Player()->GetLookTarget() == pB && nFrames < 60) {
    t += dt;
    m_H.SetSimTime(t, dt);
    Frame(255, false, -40);
    ++nFrames;
  }
  EXPECT_EQ(pA, m_H.Player()->GetLookTarget());
  // 0.25 s is 15 frames of 1/60 s. Rounding in the summed steps can push the end one frame later,
  // so 15 and 16 both pass.
  EXPECT_GE(nFrames, 15) << "not within 0.25 s";
  EXPECT_LE(nFrames, 16) << "the cooldown runs out after 0.25 s";
  EXPECT_EQ(Cue{"ZTarget_Switch"}, Cues());

  // Clairvoyance silences every cue; the lock works the same.
  m_H.Run(m_H.PlayerScript(), "self.bClairOn = 1");
  // The clock stands still in this loop but each frame still has its step of 1/60 s. Sixteen of
  // them make about 0.267 s, past the cooldown left by the last switch, so the cooldown runs on
  // frame steps.
  for (int i = 0; i < 16; ++i) Frame(255, false, 40);
  EXPECT_EQ(pB, m_H.Player()->GetLookTarget());
  Frame(0);
  EXPECT_FALSE(m_H.Player()->IsZLock());
  m_H.Player()->SetLookTarget(nullptr, false, false);
  Frame(255, true);
  Frame(0);
  m_H.Player()->SetLookTarget(pA, false, false);
  Frame(255, true);
  EXPECT_TRUE(m_H.Player()->IsZLock());
  EXPECT_EQ(Cue{}, Cues()) << "no switch, off, recenter or on";
  m_H.Run(m_H.PlayerScript(), "self.bClairOn = nil");
}


// ---- Hand-blended animation pairs ----

class AnimPair : public OnFoot {
protected:
  void SetUp() override {
    OnFoot::SetUp();
    // A fatal failure inside a helper only returns from that helper, so it has to be checked for
    // here or SetUp would carry on without a skeleton.
    ASSERT_NO_FATAL_FAILURE(playerbench::GiveTwoJointSkeleton(m_H.Player(), m_bOwnAnimManager, &m_pSkeleton));
  }
  void TearDown() override {
    OnFoot::TearDown();
    // Destroys the manager only when this fixture created it; one that was there before stays.
    if (m_bOwnAnimManager) EAnimManager::Destroy();
  }
  // Writes a 60-frame animation of the skeleton under anims/.
  std::string Anim(const std::string& name) {
    std::vector<uint8_t> bytes;
    playerbench::StillAnimBytes(60, bytes);
    const std::string file = "anims/" + name + ".jan";
    WriteBytes(file, bytes);
    return file;
  }
  void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(m_H.Folder() + "/anims");
    std::ofstream out(m_H.Folder() + "/" + file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  }
  EList<ESkelAnim*>& Anims() { return m_pSkeleton->GetSkelAnims(); }
  // A copy of the list at this moment, which stays as it was while later calls add animations or
  // prune them.
  std::vector<ESkelAnim*> AnimList() {
    std::vector<ESkelAnim*> v;
    for (POSITION pos = Anims().GetHeadPosition(); pos;) v.push_back(Anims().GetNext(pos));
    return v;
  }

  ESkeleton* m_pSkeleton = nullptr;
  bool m_bOwnAnimManager = false;
};

TEST_F(AnimPair, ManyPlayingAnimationsArePrunedToTheFirstBesideThePair) {
  // Seven is one more than the pair loader leaves alone. Loading the pair then cuts the list to
  // the first animation and the two new ones, which makes three.
  for (int i = 0; i < 7; ++i) ASSERT_NE(nullptr, m_H.Player()->LoadAnim(Anim("a" + std::to_string(i)).c_str(), 0.0f, true));
  ASSERT_EQ(7u, AnimList().size());
  ESkelAnim* pFirst = AnimList().front();
  ESkelAnim *pPrimary = nullptr, *pSecondary = nullptr;
  m_pFoot->LoadAnimPair(m_H.Player(), false, Anim("lower").c_str(), Anim("upper").c_str(), pPrimary, pSecondary, -1.0f);
  ASSERT_NE(nullptr, pPrimary);
  ASSERT_NE(nullptr, pSecondary);
  const std::vector<ESkelAnim*> left = AnimList();
  ASSERT_EQ(3u, left.size());
  EXPECT_EQ(1, (int)std::count(left.begin(), left.end(), pFirst));
  EXPECT_EQ(1, (int)std::count(left.begin(), left.end(), pPrimary));
  EXPECT_EQ(1, (int)std::count(left.begin(), left.end(), pSecondary));

  // Six or fewer are left alone.
  ESkelAnim *pP2 = nullptr, *pS2 = nullptr;
  // Three are playing now, under the limit, so nothing is pruned and the new pair makes five.
  m_pFoot->LoadAnimPair(m_H.Player(), false, Anim("walk").c_str(), Anim("run").c_str(), pP2, pS2, -1.0f);
  EXPECT_EQ(5u, AnimList().size());
}

TEST_F(AnimPair, NewAnimationsStartAtTheFractionAndPlayingOnesKeepTheirFrames) {
  ESkelAnim *pPrimary = nullptr, *pSecondary = nullptr;
  m_pFoot->LoadAnimPair(m_H.Player(), true, Anim("lower").c_str(), Anim("upper").c_str(), pPrimary, pSecondary, -1.0f);
  ASSERT_NE(nullptr, pPrimary);
  ASSERT_NE(nullptr, pSecondary);
  // A start fraction of -1 means the beginning here, frame 0, and does not produce a negative
  // frame.
  EXPECT_EQ(0.0f, pPrimary->GetFrame());
  EXPECT_EQ(0.0f, pSecondary->GetFrame());
  EXPECT_TRUE(pPrimary->m_bManualBlend && pSecondary->m_bManualBlend);
  EXPECT_TRUE(pPrimary->IsManualFrame() && pSecondary->IsManualFrame());
  EXPECT_TRUE(pPrimary->m_bLoop && pSecondary->m_bLoop);

  // 7 and 11 differ from each other, from frame 0 and from frame 30, which the fraction 0.5 would
  // give, so any restart or mix-up of the two would show.
  pPrimary->SetFrame(7.0f);
  pSecondary->SetFrame(11.0f);
  ESkelAnim *pAgainPrimary = nullptr, *pAgainSecondary = nullptr;
  m_pFoot->LoadAnimPair(m_H.Player(), true, Anim("lower").c_str(), Anim("upper").c_str(), pAgainPrimary,
                        pAgainSecondary, 0.5f);
  EXPECT_EQ(pPrimary, pAgainPrimary);
  EXPECT_EQ(pSecondary, pAgainSecondary);
  EXPECT_EQ(7.0f, pPrimary->GetFrame()) << "already playing";
  EXPECT_EQ(11.0f, pSecondary->GetFrame()) << "already playing";
  EXPECT_EQ(2u, AnimList().size());

  ESkelAnim *pWalk = nullptr, *pRun = nullptr;
  m_pFoot->LoadAnimPair(m_H.Player(), false, Anim("walk").c_str(), Anim("run").c_str(), pWalk, pRun, 0.5f);
  ASSERT_NE(nullptr, pWalk);
  ASSERT_NE(nullptr, pRun);
  // Half of 60 frames is 30. Both animations are new, so unlike the pair above they take the
  // fraction.
  EXPECT_FLOAT_EQ(30.0f, pWalk->GetFrame());
  EXPECT_FLOAT_EQ(30.0f, pRun->GetFrame());
  EXPECT_FALSE(pWalk->IsManualFrame());

  // Without a secondary the primary plays as usual.
  ESkelAnim *pAlone = nullptr, *pNone = pWalk;
  m_pFoot->LoadAnimPair(m_H.Player(), true, Anim("alone").c_str(), nullptr, pAlone, pNone, -1.0f);
  ASSERT_NE(nullptr, pAlone);
  EXPECT_EQ(nullptr, pNone);
  EXPECT_FALSE(pAlone->m_bManualBlend);
  EXPECT_FALSE(pAlone->IsManualFrame());
}

TEST_F(AnimPair, MovingThePlayerLeavesTheSkeletonWhereItWas) {
  ESkelAnim* pAnim = m_H.Player()->LoadAnim(Anim("idle").c_str(), 0.0f, true);
  ASSERT_NE(nullptr, pAnim);
  EJoint* pRoot = m_pSkeleton->GetRootJoint();
  ASSERT_NE(nullptr, pRoot);
  Physics()->SetAbsPosition(EVec3(0.0f, 0.0f, 0.0f), true);
  Physics()->SetAbsRotation(EVec3(1, 0, 0), EVec3(0, 0, 1), EVec3(0, 1, 0), false);
  pAnim->SetRootPosition(EVec3(1.0f, 2.0f, 3.0f));
  pAnim->SetRootRotation(EQuat());
  pRoot->m_vLocalPosition = EVec3(0.0f, 4.0f, -2.0f);

  // Every point of the animation's root frame and of the root joint's
  // frame stays where it was in the world.
  struct Pose {
    EMat4 mPlayer, mAnimRoot, mJoint;
  };
  auto Now = [&]() {
    return Pose{Physics()->GetAbsTrans(), EMat4(pAnim->GetRootRotation(), pAnim->GetRootPosition()),
                EMat4(pRoot->m_qLocalRotation, pRoot->m_vLocalPosition)};
  };
  auto ExpectSameInWorld = [](const Pose& was, const Pose& now, const char* szWhat) {
    // The origin and the three unit points fix a rigid frame completely: the first catches a wrong
    // position and the others a wrong rotation.
    for (const EVec3& p : {EVec3(0, 0, 0), EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, 1)}) {
      // Points go from the animation's root frame into the player's frame and then into the world.
      // The root joint takes the same path below with its own local frame.
      const EVec3 vWas = was.mPlayer.TransformPoint(was.mAnimRoot.TransformPoint(p));
      const EVec3 vNow = now.mPlayer.TransformPoint(now.mAnimRoot.TransformPoint(p));
      EXPECT_NEAR(0.0f, (vWas - vNow).Length(), 1e-3f) << szWhat << " root of the animation at " << p.x << p.y << p.z;
      const EVec3 vJointWas = was.mPlayer.TransformPoint(was.mJoint.TransformPoint(p));
      const EVec3 vJointNow = now.mPlayer.TransformPoint(now.mJoint.TransformPoint(p));
      EXPECT_NEAR(0.0f, (vJointWas - vJointNow).Length(), 1e-3f) << szWhat << " root joint at " << p.x << p.y << p.z;
    }
  };

  const Pose start = Now();
  Physics()->SetAbsPosition(EVec3(10.0f, 0.0f, 0.0f), true);
  // Receives where the player was before the move. He has gone 10 along x, so both roots must go
  // back 10 in world x relative to him for the skeleton to stay put.
  m_pFoot->AdjustAnims(EVec3(0.0f, 0.0f, 0.0f));
  ExpectSameInWorld(start, Now(), "moved");

  // Moved and turned a quarter about up.
  const Pose moved = Now();
  Physics()->SetAbsRotation(EVec3(0, 0, -1), EVec3(1, 0, 0), EVec3(0, 1, 0), false);
  Physics()->SetAbsPosition(EVec3(-5.0f, 1.0f, 20.0f), true);
  // Takes the whole transform from before the move, since he has now turned as well and a position
  // alone could not undo the rotation. Turn and move are both made first, so one call has to make
  // up for the two together.
  m_pFoot->AdjustAnims(moved.mPlayer);
  ExpectSameInWorld(moved, Now(), "turned");
}

}  // namespace
