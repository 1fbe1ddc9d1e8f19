// The on-foot mode moving the player: turning, the locomotion cycles, turn
// animations, the ground rules, take-off, the double jump, air steering,
// edge catching and the psi float. The bench's player has an action table
// that knows every state and every change between them, and a skeleton
// that plays the animations the mode asks for from files of the bench.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Entity/PlayerEntity.h"
#include "Game/GameApp.h"
#include "Game/PlayerControlHandler.h"
#include "PlayerBench.h"
#include "ScriptVM/ScriptObject.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace {

using namespace playerbench;

// The on-foot mode with the ledge step that other code fills counted.
class BenchFoot : public EPlayerControlHandler {
public:
  // The type must be the number of the slot that SetUp puts the handler into, kCONTROL_PLAYER.
  explicit BenchFoot(GameApp* pApp) : EPlayerControlHandler(pApp) {
    m_eType = kCONTROL_PLAYER;
    m_pszName = "player";
  }
  // The base version is not called, so a caught edge only raises the count. The edge test resets
  // the count before each case and reads it afterwards.
  void TransitionToHangFromAbove() override { ++m_nHangs; }
  int m_nHangs = 0;
};

// Every animation the mode may play.
const char* const kAnimFiles[] = {"creep",
                                  "walk",
                                  "run",
                                  "LO/walk",
                                  "LO/run",
                                  "StrafeLeft",
                                  "StrafeRight",
                                  "StrafeBack",
                                  "180",
                                  "TrnLfCycle",
                                  "TrnRtCycle",
                                  "RailSlideFlat",
                                  "RailSlide45angle",
                                  "Run_OnFire",
                                  "CartwheelRight",
                                  "CartwheelLeft",
                                  "TumbleForward",
                                  "TumbleBackward",
                                  "jump",
                                  "JumpHigh",
                                  "LongJump_OnFire",
                                  "holddown"};

// Fixture that puts a BenchFoot into the app's handler table in place of the handler found there,
// and puts that one back afterwards. The tests call single steps of the mode such as HC_Rotate or
// HC_OnGround directly, or HandleControls for a whole frame, and move the clock themselves with
// SetTime.
class OnFootMove : public PlayerBench {
protected:
  void SetUp() override {
    PlayerBench::SetUp();
    // The files are written before the handler exists, so whatever the mode asks for can be
    // loaded. The names with "LO/" land in a subfolder. The expected values further down count on
    // 60 frames a file, played at 30 a second.
    for (const char* szName : kAnimFiles) WriteAnim(std::string("anims/DivuRoz/") + szName + ".jan");
    m_pFoot = new BenchFoot(&m_H.App());
    m_pSaved = m_H.App().m_aControlHandlers[kCONTROL_PLAYER];
    m_H.App().m_aControlHandlers[kCONTROL_PLAYER] = m_pFoot;
    // The switch comes after the slot has been replaced, so that the app takes up the bench's
    // handler and not the one saved above.
    m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
    m_H.SetAction(kAS_Stand);
    // Sounds, queued work and log lines left over from the set-up are dropped here, so that a test
    // which compares them exactly sees just what it caused itself.
    m_H.Sound().m_Calls.clear();
    m_H.Turn();
    m_H.TakeLog();
  }
  void TearDown() override {
    // The app would otherwise keep a pointer to a deleted handler. The check is needed because a
    // test may end in another mode, as the mount of the ball does, and that handler must stay as
    // it is.
    if (m_H.App().m_pControlHandler == m_pFoot) m_H.App().m_pControlHandler = nullptr;
    // The slot gets its old handler back before the delete, and all of this runs before the
    // bench's own TearDown, while the app can still be reached.
    m_H.App().m_aControlHandlers[kCONTROL_PLAYER] = m_pSaved;
    delete m_pFoot;
    PlayerBench::TearDown();
  }
  // The frame record for the input.
  EHandleControlsHelper Helper(Input& in) { return EHandleControlsHelper(m_pFoot, &in); }

  // Owned by the fixture: made in SetUp and deleted in TearDown. The app's table holds the same
  // pointer in between.
  BenchFoot* m_pFoot = nullptr;
  // The handler that was in the slot before. It is not deleted here, just put back.
  EControlHandler* m_pSaved = nullptr;
};

// ---- Locomotion cycles ----

TEST_F(OnFootMove, TheStickPicksTwoCyclesTheirBlendAndTheGroundSpeed) {
  // In the rows without LO the ground speed is mixed like the cycles: 0.3 gives a blend of 0.4
  // between 85 and 280, so 85 + 0.4 * 195 = 163. A cycle's rate is the ground speed over the speed
  // it was made for, 163 / 85 = 1.91765 and 163 / 280 = 0.58214, which keeps the feet from
  // sliding. The LO cycles use 46 and 232: 151 / 46 = 3.28261.
  struct Case {
    float fMag;
    bool bLO;
    const char* szLower;
    const char* szUpper;
    float fBlend, fSpeed, fRateLower, fRateUpper;
  } cases[] = {
      {0.1f, false, "divuroz/creep.jan", "divuroz/walk.jan", 0.0f, 85.0f, 1.0f, 0.30357f},
      {0.3f, false, "divuroz/creep.jan", "divuroz/walk.jan", 0.4f, 163.0f, 1.91765f, 0.58214f},
      {0.5f, false, "divuroz/walk.jan", "divuroz/run.jan", 0.0f, 280.0f, 1.0f, 0.43077f},
      {0.7f, false, "divuroz/walk.jan", "divuroz/run.jan", 0.38462f, 422.31f, 1.50825f, 0.64971f},
      {1.0f, false, "divuroz/walk.jan", "divuroz/run.jan", 1.0f, 650.0f, 2.32143f, 1.0f},
      {0.2f, true, "lo/walk.jan", "lo/run.jan", 0.0f, 46.5f, 1.01087f, 0.20043f},
      {0.5f, true, "lo/walk.jan", "lo/run.jan", 0.5f, 151.0f, 3.28261f, 0.65086f},
      {1.3f, true, "lo/walk.jan", "lo/run.jan", 1.0f, 311.0f, 6.76087f, 1.34052f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fMag) + (c.bLO ? " LO" : ""));
    SetLevelScript(c.bLO ? "bUseLOAnims = 1" : "");
    // Without this the cycles of the previous case would still be fading and would be counted
    // among the two expected below.
    m_pSkeleton->RemoveAllSkelAnims(true);
    Input in;
    EHandleControlsHelper h = Helper(in);
    const EVec3 vForward = Physics()->GetForward();
    // The speed is right from the first frame, but the blend needs time: it moves by at most a
    // sixth a frame, so a full change takes six frames and eight are enough to settle.
    for (int i = 0; i < 8; ++i) ASSERT_NEAR(c.fSpeed, m_pFoot->HC_MoveAnim(h, c.fMag, vForward, false), 0.01f);
    const std::vector<ESkelAnim*> anims = Anims();
    ASSERT_EQ(2u, anims.size());
    // The slower cycle comes second in the list and lies over the faster one.
    ESkelAnim* pPrimary = anims[1];
    ESkelAnim* pSecondary = anims[0];
    EXPECT_NE(std::string::npos, FileOf(pPrimary).find(c.szLower)) << FileOf(pPrimary);
    EXPECT_NE(std::string::npos, FileOf(pSecondary).find(c.szUpper)) << FileOf(pSecondary);
    // Just the upper layer is faded; the one below stays at full weight and shows through. At 0.7
    // the walk has 1 - 0.38462 = 0.61538 and the run shows with the rest.
    EXPECT_NEAR(1.0f - c.fBlend, pPrimary->GetBlendFactor(), 1e-4f);
    EXPECT_NEAR(1.0f, pSecondary->GetBlendFactor(), 1e-6f);
    // Both move on by the same fraction of a cycle, their rates blended.
    const float fFrom = pPrimary->GetFramePct();
    m_pFoot->HC_MoveAnim(h, c.fMag, vForward, false);
    // At 0.3 the blended rate is 1.91765 * 0.6 + 0.58214 * 0.4 = 1.38345. One frame of a 60th of a
    // second plays half a file frame, 1/120 of the cycle, so the step is about 0.01153.
    const float fStep = 30.0f * kDt / 60.0f * (c.fRateLower * (1.0f - c.fBlend) + c.fRateUpper * c.fBlend);
    // The fraction wraps at the end of the cycle, hence the fmod on the expected side.
    EXPECT_NEAR(std::fmod(fFrom + fStep, 1.0f), pPrimary->GetFramePct(), 1e-4f);
    EXPECT_NEAR(pPrimary->GetFramePct(), pSecondary->GetFramePct(), 1e-5f);
  }
}

// The scale acts on the resulting speed and not on the stick. Full stick gives 650 * 0.5 = 325,
// while a stick halved to 0.5 would give 280 and another blend.
TEST_F(OnFootMove, TheMovementScaleScalesTheGroundSpeed) {
  ASSERT_TRUE(m_H.Run(nullptr, "SetPlayerMovementScale(0.5)"));
  Input in;
  EHandleControlsHelper h = Helper(in);
  EXPECT_NEAR(325.0f, m_pFoot->HC_MoveAnim(h, 1.0f, Physics()->GetForward(), false), 1e-3f);
  EXPECT_NEAR(81.5f, m_pFoot->HC_MoveAnim(h, 0.3f, Physics()->GetForward(), false), 1e-3f);
}

TEST_F(OnFootMove, AHeavyStaggerAtFullStickRunsBeyondTheTable) {
  // The frame record picks the factor up from the script when it is built, so the script value has
  // to be set before Helper is called.
  m_H.Run(m_H.PlayerScript(), "self.staggerFactor = 2");
  SetTime(1.2);
  Input in;
  EHandleControlsHelper h = Helper(in);
  ASSERT_EQ(2.0f, h.fStaggerFactor);
  EVec3 vDir = Physics()->GetForward();
  float fMagnitude = 1.0f;
  float fTurn = 0.0f;
  // Direction, magnitude and turn are passed as variables that the stagger may change; the changed
  // magnitude and direction then go into HC_MoveAnim as they would in a frame.
  m_pFoot->HC_Stagger(h, vDir, fMagnitude, fTurn);
  ASSERT_GT(fMagnitude, 2.0f) << "the stagger pushes the stick past the last cycle";
  // Past the last cycle of the table the speed stays at that cycle's 650 instead of being
  // extrapolated.
  EXPECT_NEAR(650.0f, m_pFoot->HC_MoveAnim(h, fMagnitude, vDir, false), 1e-3f);
  const std::vector<ESkelAnim*> anims = Anims();
  ASSERT_EQ(2u, anims.size());
  EXPECT_STRCASEEQ("run.jan", anims[0]->GetName());
  EXPECT_NEAR(0.0f, anims[1]->GetBlendFactor(), 1e-6f) << "the run alone";
}

TEST_F(OnFootMove, StrafingPlaysTheSideCycleHalfACycleFromTheOthers) {
  m_H.Player()->SetZLock(true);
  // The mesh's animation speed scale goes into the ground speed as well: 650 * 1.5 = 975.
  m_H.Player()->GetMesh()->SetAnimSpeedScale(1.5f);
  Input in;
  EHandleControlsHelper h = Helper(in);
  // He faces +z, and +x is then his left.
  const EVec3 vLeft(1.0f, 0.0f, 0.0f);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(975.0f, m_pFoot->HC_MoveAnim(h, 1.0f, vLeft, false), 1e-3f);
  const std::vector<ESkelAnim*> anims = Anims();
  ASSERT_EQ(2u, anims.size());
  EXPECT_STRCASEEQ("StrafeLeft.jan", anims[1]->GetName());
  EXPECT_STRCASEEQ("StrafeBack.jan", anims[0]->GetName());
  EXPECT_NEAR(1.0f, anims[1]->GetBlendFactor(), 1e-6f) << "the side cycle alone";
  // The added 1 keeps the difference positive before the fmod: phases of 0.1 and 0.6 give -0.5 + 1
  // = 0.5, and 0.6 and 0.1 give 1.5, which wraps to 0.5 too.
  EXPECT_NEAR(0.5f, std::fmod(anims[0]->GetFramePct() - anims[1]->GetFramePct() + 1.0f, 1.0f), 1e-4f);
  // 975 / 650: a cycle and a half per natural cycle.
  const float fFrom = anims[1]->GetFramePct();
  m_pFoot->HC_MoveAnim(h, 1.0f, vLeft, false);
  EXPECT_NEAR(std::fmod(fFrom + 30.0f * kDt / 60.0f * 1.5f, 1.0f), anims[1]->GetFramePct(), 1e-4f);
}

TEST_F(OnFootMove, BlendsMoveAtMostTenPerSecond) {
  Input in;
  EHandleControlsHelper h = Helper(in);
  const EVec3 vForward = Physics()->GetForward();
  // At 0.5 the pair is walk and run with the walk at full weight. Full stick uses the same pair,
  // so the loop below sees the one walk animation fade and no new one started.
  for (int i = 0; i < 8; ++i) m_pFoot->HC_MoveAnim(h, 0.5f, vForward, false);
  ESkelAnim* pWalk = Anims()[1];
  ASSERT_STRCASEEQ("walk.jan", pWalk->GetName());
  ASSERT_NEAR(1.0f, pWalk->GetBlendFactor(), 1e-6f);
  // Toward the run: the walk fades by a sixth a frame.
  for (float fExpected : {0.83333f, 0.66667f, 0.5f, 0.33333f, 0.16667f, 0.0f, 0.0f}) {
    // Ten per second at 60 frames a second is 0.16667 a frame. The expected values end with a
    // second zero to show that the fade stops there and does not go negative.
    m_pFoot->HC_MoveAnim(h, 1.0f, vForward, false);
    EXPECT_NEAR(fExpected, pWalk->GetBlendFactor(), 1e-4f);
  }
}

// ---- Turning ----

TEST_F(OnFootMove, TheTurnPerFrameDependsOnSpeedGroundAndFire) {
  // The angles are a 60th of the turn rates in degrees a second: 860 at full stick, 602 when
  // walking, 258 when creeping, 290 in the air and 215 on fire, a quarter of the full rate.
  // Without air control he does not turn at all.
  struct Case {
    const char* szWhat;
    float fMag;
    bool bOnGround, bOnFire, bAirControl;
    float fDegrees;
  } cases[] = {
      {"full stick", 1.0f, true, false, true, 14.3333f}, {"walking", 0.8f, true, false, true, 10.0333f},
      {"creeping", 0.5f, true, false, true, 4.3f},       {"in the air", 1.0f, false, false, true, 4.8333f},
      {"on fire", 1.0f, true, true, true, 3.5833f},      {"teetering", 1.0f, true, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    // The case before has turned him, so the facing is reset to keep the angle to the stick at
    // exactly 90 degrees.
    Face(EVec3(0.0f, 0.0f, 1.0f));
    m_H.Run(m_H.PlayerScript(), c.bOnFire ? "self.bOnFire = 1" : "self.bOnFire = nil");
    Input in;
    EHandleControlsHelper h = Helper(in);
    // The record was filled from the physics; these fields are overwritten afterwards to set up
    // the case without touching the physics state.
    h.bOnGround = h.bOnWalkableGround = c.bOnGround;
    h.bAirControl = c.bAirControl;
    EVec3 vDir(1.0f, 0.0f, 0.0f);
    float fMagnitude = c.fMag;
    float fTurn = 0.0f;
    m_pFoot->HC_Rotate(h, vDir, fMagnitude, fTurn);
    // The turn handed back is the angle before this frame's step. The ground code depends on that,
    // since it decides by it whether he may walk off yet.
    EXPECT_NEAR(90.0f, fTurn, 1e-3f) << "the whole angle to the stick";
    EXPECT_NEAR(c.fDegrees, FacingFrom(EVec3(0.0f, 0.0f, 1.0f)), 1e-3f);
  }
  m_H.Run(m_H.PlayerScript(), "self.bOnFire = nil");
}

// The stick points to -x while the target is on the +x side, so a facing left at zero in the near
// case shows that neither the target nor the stick turns him.
TEST_F(OnFootMove, LockedOnThePlayerFacesATargetUnlessItIsWithinThirty) {
  EMeshEntity* pTarget = EMeshEntity::Create(m_H.App().m_pMainDomain, "target");
  pTarget->SetVisible(true);
  pTarget->SetBaseInterestLevel(1);
  m_H.Player()->SetZLock(true);
  m_H.Player()->SetLookTarget(pTarget, false, false);
  // Guards the set-up: if the target were not accepted as the look target, the angles measured
  // below would say nothing about lock-on.
  ASSERT_EQ(pTarget, m_H.Player()->GetLookTarget());
  for (const auto& c : {std::make_pair(31.0f, 12.0f), std::make_pair(30.0f, 0.0f)}) {
    Face(EVec3(0.0f, 0.0f, 1.0f));
    // The target sits 50 higher, which does not count: the limit is on the horizontal distance, or
    // 30 across and 50 up would already be far enough away. Beyond it he turns 12 degrees a frame,
    // 720 a second.
    pTarget->GetPhysics()->SetPosition(EVec3(c.first, 50.0f, 0.0f));
    Input in;
    EHandleControlsHelper h = Helper(in);
    EVec3 vDir(-1.0f, 0.0f, 0.0f);
    float fMagnitude = 1.0f;
    float fTurn = 0.0f;
    m_pFoot->HC_Rotate(h, vDir, fMagnitude, fTurn);
    EXPECT_NEAR(c.second, FacingFrom(EVec3(0.0f, 0.0f, 1.0f)), 1e-3f) << "target " << c.first << " away";
  }
}

TEST_F(OnFootMove, StandingPlayerTurnsOnTheSpotBeforeWalkingOff) {
  const EVec3 vLeft(1.0f, 0.0f, 0.0f);
  bool bCyclePlayed = false;
  int nStill = 0;
  for (int i = 0; i < 20; ++i) {
    SetTime(10.0 + i * kDt);
    Input in;
    EHandleControlsHelper h = Helper(in);
    EVec3 vDir = vLeft;
    float fMagnitude = 0.8f;
    float fTurn = 0.0f;
    m_pFoot->HC_Rotate(h, vDir, fMagnitude, fTurn);
    // HC_Rotate has to run first, because the turn it hands back is what HC_OnGround uses to
    // choose between turning on the spot and walking.
    m_pFoot->HC_OnGround(h, fMagnitude, vDir, fTurn);
    bCyclePlayed |= m_H.Player()->IsPlayingAnim("TrnLfCycle.jan") != nullptr;
    const float fSpeed = Physics()->GetVelocity().Length();
    // The angle reads 90, 79.97, 69.93 and so on down to 19.77 in the eight still frames, and 9.73
    // in the ninth, where he starts to walk.
    if (fTurn > 10.0f) {
      EXPECT_EQ(0.0f, fSpeed) << "frame " << i << " turn " << fTurn;
      ++nStill;
    } else {
      EXPECT_GT(fSpeed, 0.0f) << "frame " << i << " turn " << fTurn;
    }
  }
  EXPECT_TRUE(bCyclePlayed);
  EXPECT_EQ(8, nStill) << "90 degrees at 10.03 a frame";
  EXPECT_TRUE(InAction(kAS_Movement));
}

TEST_F(OnFootMove, ReversingAtARunPlaysTheAboutFaceInAThirdOfASecond) {
  m_H.SetAction(kAS_Movement);
  // The run goes along +z and the stick below points to -z, a full reversal. The smoothed motion
  // is set as well, since the handler carries it from frame to frame and no earlier frames have
  // run here.
  m_H.SetVelocity(EVec3(0.0f, 0.0f, 650.0f));
  m_pFoot->m_vSmoothedMotion = EVec3(0.0f, 0.0f, 651.0f);
  ESkelAnim* p180 = nullptr;
  for (int i = 0; i < 19; ++i) {
    SetTime(10.0 + i * kDt);
    Input in;
    EHandleControlsHelper h = Helper(in);
    EVec3 vDir(0.0f, 0.0f, -1.0f);
    float fMagnitude = 1.0f;
    float fTurn = 0.0f;
    m_pFoot->HC_Rotate(h, vDir, fMagnitude, fTurn);
    m_pFoot->HC_Move(h, fMagnitude, vDir, fTurn);
    if (i == 0) {
      p180 = m_H.Player()->IsPlayingAnim("180.jan");
      ASSERT_NE(nullptr, p180);
      // The mode sets the frame from the clock itself, so the animation must not advance on its
      // own as well.
      EXPECT_TRUE(p180->IsManualFrame());
      EXPECT_EQ(0.0f, p180->GetFrame());
      continue;
    }
    // Looked up by pointer and not by name, so an about-face that was started anew would fail
    // here.
    ASSERT_TRUE(m_H.Player()->IsPlayingAnim(p180));
    // 60 frames in 0.3 s are 200 a second, or 3.333 a step: frame 30 at step 9 and the last frame
    // at step 18.
    const float fExpected = std::min(60.0f, i * 60.0f * kDt / 0.3f);
    EXPECT_NEAR(fExpected, p180->GetFrame(), 1e-3f) << i;
    // The w of a rotation is the cosine of half its angle. The absolute value is taken because a
    // quaternion and its negative are the same rotation, and the minimum keeps rounding from
    // leaving the range of acos.
    const float fRoot = 2.0f * std::acos(std::min(1.0f, std::fabs(p180->GetRootRotation().w))) * 180.0f / (float)M_PI;
    EXPECT_NEAR(fExpected / 60.0f * 180.0f, fRoot, 0.05f) << i;
  }
  EXPECT_TRUE(p180->IsDone()) << "done after 18 frames";
}

TEST_F(OnFootMove, WalkingLeansIntoTheAccelerationReached) {
  Input in;
  EHandleControlsHelper h = Helper(in);
  const EVec3 vTarget(300.0f, 0.0f, 0.0f);
  // 6000 a second over a 60th of a second lets the speed change by 100 a call, so the target of
  // 300 is not reached at once.
  m_pFoot->WalkAccelerateTo(h, vTarget, 6000.0f, 0.0f);
  EXPECT_NEAR(100.0f, Physics()->GetVelocity().x, 1e-3f) << "6000 a second";
  const EVec3 vFirst = m_H.Player()->GetDesiredTilt();
  EXPECT_NEAR(1.0f, vFirst.y, 1e-5f) << "nothing reached yet: upright";
  m_pFoot->WalkAccelerateTo(h, vTarget, 6000.0f, 0.0f);
  EXPECT_NEAR(200.0f, Physics()->GetVelocity().x, 1e-3f);
  // 6000 to his left against 15000 up, in his own frame (+x left).
  const EVec3 vLean = m_H.Player()->GetDesiredTilt();
  // The tilt is a unit vector: the length of (6000, 15000) is about 16155, so x is 6000 / 16155 =
  // 0.37139 and y is 15000 / 16155 = 0.92848.
  EXPECT_NEAR(0.37139f, vLean.x, 1e-4f);
  EXPECT_NEAR(0.92848f, vLean.y, 1e-4f);
  EXPECT_EQ(0.0f, vLean.z);
  // The zero vector is not the same as upright, which was (0, 1, 0) above. This call also brakes
  // the speed from 200 to 100, the value the last check finds unchanged.
  m_pFoot->WalkAccelerateTo(h, EVec3(0.0f, 0.0f, 0.0f), 6000.0f, 0.0f);
  EXPECT_EQ(EVec3(0.0f, 0.0f, 0.0f), m_H.Player()->GetDesiredTilt()) << "braking: no lean";
  // Off walkable ground nothing changes.
  h.bOnWalkableGround = false;
  m_pFoot->WalkAccelerateTo(h, vTarget, 6000.0f, 0.0f);
  EXPECT_NEAR(100.0f, Physics()->GetVelocity().x, 1e-3f);
}

TEST_F(OnFootMove, ASlideKeepsTheCyclesAMomentThenSlidesUntilTheGroundIsWalkable) {
  // The bit is changed before Helper is called, because the frame record takes over the ground
  // state when it is built.
  m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, false);
  m_H.SetAction(kAS_Slide);
  Input in;
  EHandleControlsHelper h = Helper(in);
  m_pFoot->HC_DoSlide(h);
  // The first slide frame notes the time, here the bench's 10, and leaves the locomotion cycles
  // playing. By 10.21 the slide poses have taken over.
  EXPECT_FLOAT_EQ(10.0f, m_pFoot->m_fSlideStartTime);
  EXPECT_NE(nullptr, m_H.Player()->IsPlayingAnim("creep.jan"));
  SetTime(10.21);
  m_pFoot->HC_DoSlide(h);
  const std::vector<ESkelAnim*> anims = Anims();
  // Cycles from the first frame may still be in the list, so the two slide poses are picked from
  // its end.
  ASSERT_GE(anims.size(), 2u);
  ESkelAnim* pFlat = anims[anims.size() - 1];
  ESkelAnim* pSteep = anims[anims.size() - 2];
  EXPECT_STRCASEEQ("RailSlideFlat.jan", pFlat->GetName());
  EXPECT_STRCASEEQ("RailSlide45angle.jan", pSteep->GetName());
  EXPECT_FALSE(pFlat->IsManualFrame());
  // The flat pose runs by itself and the steep one copies its phase. Moving the flat one by hand
  // shows which of them leads.
  pFlat->SetFramePct(0.25f);
  m_pFoot->HC_DoSlide(h);
  EXPECT_NEAR(0.25f, pSteep->GetFramePct(), 1e-5f) << "the steep pose follows the flat one";

  m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, true);
  // A fresh record is needed, as the old one still says that the ground cannot be walked on.
  EHandleControlsHelper walkable = Helper(in);
  m_pFoot->HC_DoSlide(walkable);
  EXPECT_TRUE(InAction(kAS_Stand));
  // Zero means that no slide is running; a start time left here would make the next slide skip its
  // first moment.
  EXPECT_EQ(0.0f, m_pFoot->m_fSlideStartTime);
}

// ---- The ground rules ----

TEST_F(OnFootMove, ATeeterStartsAtMostEveryTwoSecondsAndNotNearALine) {
  m_H.SetStateBit(PHYSICSSTATE_ATTEETEREDGE, true);
  // One standing frame at the given time with the teeter edge bit set. It tells whether the frame
  // started a teeter.
  auto Try = [&](double t) {
    SetTime(t);
    m_H.SetAction(kAS_Stand);
    // He must be moving, or the check that the teeter stops him would hold in any case.
    m_H.SetVelocity(EVec3(0.0f, 0.0f, 100.0f));
    Input in;
    EHandleControlsHelper h = Helper(in);
    m_pFoot->HC_OnGround(h, 0.0f, EVec3(0.0f, 0.0f, 0.0f), 0.0f);
    const bool bTeeter = InAction(kAS_Teeter);
    if (bTeeter) {
      EXPECT_EQ(0.0f, Physics()->GetVelocity().Length()) << "stopped at the edge";
    }
    // The flag would carry a teeter over into the next try, so it is cleared to leave the clock as
    // the thing under test.
    m_pFoot->m_bTeetering = false;
    return bTeeter;
  };
  EXPECT_TRUE(Try(10.0));
  // 1.99 s after the last teeter is too soon, and 12.01 is allowed. The refused try therefore does
  // not restart the wait, or 12.01 would be refused too.
  EXPECT_FALSE(Try(11.99));
  EXPECT_TRUE(Try(12.01));
  // A line touched in this frame holds the teeter off for 0.04 s.
  m_pFoot->m_fNoTeeterUntil = 20.04f;
  // Both tries are long past the two seconds since 12.01, so just the hold until 20.04 tells them
  // apart.
  EXPECT_FALSE(Try(20.03));
  EXPECT_TRUE(Try(20.05));
}

TEST_F(OnFootMove, LandingRunsOnWithTheStickAndLandsWithout) {
  // The actions are held as pointers because their numbers are variables; the value is read when
  // the case runs.
  struct Case {
    const char* szWhat;
    float fMag;
    bool bMeleeLanded;
    int* pAction;
  } cases[] = {
      {"stick pushed", 0.8f, false, &kAS_Movement},
      {"stick released", 0.0f, false, &kAS_Land},
      {"from a jump attack", 0.0f, true, &kAS_Land},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    m_H.SetAction(kAS_Fall);
    m_H.SetStateBit(PHYSICSSTATE_LANDEDFROMMELEE, c.bMeleeLanded);
    // The hard landing bit is set by the test and must be gone after the landing frame, so that
    // one landing is handled once.
    m_H.SetStateBit(PHYSICSSTATE_HARDLANDING, true);
    m_H.Sound().m_Calls.clear();
    Input in;
    EHandleControlsHelper h = Helper(in);
    m_pFoot->HC_OnGround(h, c.fMag, EVec3(1.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_TRUE(InAction(*c.pAction));
    EXPECT_EQ(std::vector<std::string>{"Dirt_jump_2"}, Cues());
    EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_HARDLANDING));
    // The impact call is put in the script's queue and not run within the frame, so it is looked
    // for there.
    const std::vector<std::string> queued = m_H.Queued(m_H.PlayerScript());
    if (c.bMeleeLanded)
      EXPECT_EQ(std::vector<std::string>{"JumpAttackImpact()"}, queued);
    else
      EXPECT_TRUE(queued.empty());
    // Lets the queued call go, so that the next case starts with an empty queue.
    m_H.Turn();
  }
  m_H.SetStateBit(PHYSICSSTATE_LANDEDFROMMELEE, false);
  // Just after a take-off the jump does not land yet.
  m_H.SetAction(kAS_Jump);
  // 0.1 s lies within the lock after a take-off, when the physics may still report ground under
  // him. The next test shows the lock ending between 0.14 and 0.16 s.
  m_pFoot->m_fJumpStartTime = (float)Now() - 0.1f;
  Input in;
  EHandleControlsHelper h = Helper(in);
  m_pFoot->HC_OnGround(h, 0.0f, EVec3(0.0f, 0.0f, 0.0f), 0.0f);
  EXPECT_TRUE(InAction(kAS_Jump));
}

TEST_F(OnFootMove, UnwalkableGroundSlidesOnlyOnceTheTakeOffLockIsOver) {
  // The ground bit stays on while the walkable bit is off, which is what makes it a slide and not
  // a fall.
  m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, false);
  for (const auto& c : {std::make_pair(0.14f, false), std::make_pair(0.16f, true)}) {
    m_H.SetAction(kAS_Stand);
    m_pFoot->m_fJumpStartTime = (float)Now() - c.first;
    Input in;
    EHandleControlsHelper h = Helper(in);
    h.bOnGround = true;
    m_pFoot->HC_OnGround(h, 0.0f, EVec3(0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(c.second, InAction(kAS_Slide)) << c.first << " s after the take-off";
  }
}

TEST_F(OnFootMove, AJumpPressJustBeforeJumpingIsPossibleStillJumps) {
  // The press is repeated 0.06 s later, when it still counts, and 0.1 s later, when it has
  // expired.
  for (const auto& c : {std::make_pair(0.06, true), std::make_pair(0.1, false)}) {
    SCOPED_TRACE(c.first);
    // The button buffer is static and outlives a handler and a case, so a press kept from the
    // first case could otherwise trigger the second.
    EControlHandler::ClearButtonBuffer();
    m_H.SetAction(kAS_Stand);
    m_H.SetStateBit(PHYSICSSTATE_JUMPING, false);
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
    m_pFoot->m_fJumpStartTime = 0.0f;
    m_H.Player()->EnableJumping(false);
    SetTime(30.0);
    Input press;
    // A press is marked apart from the held value: this array is for the frame the button goes
    // down in, the next two say that it is held.
    press.m_aButtonPressed[kBUTTON_A] = 1;
    press.m_aAnalogButton[kBUTTON_A] = press.m_aButtonDown[kBUTTON_A] = 255;
    m_pFoot->HandleControls(press);
    EXPECT_FALSE(InAction(kAS_Jump)) << "jumping is switched off";
    m_H.Player()->EnableJumping(true);
    SetTime(30.0 + c.first);
    // The button is still held but not newly pressed, so a jump in this frame can come from the
    // remembered press alone.
    Input held;
    held.m_aAnalogButton[kBUTTON_A] = held.m_aButtonDown[kBUTTON_A] = 255;
    m_pFoot->HandleControls(held);
    EXPECT_EQ(c.second, InAction(kAS_Jump));
    EXPECT_EQ(c.second, Physics()->GetStateFlag(PHYSICSSTATE_JUMPING));
  }
}

TEST_F(OnFootMove, LockedOnAJumpIsACartwheelOrATumble) {
  struct Case {
    EVec3 vStick;
    const char* szAnim;
  } cases[] = {
      {EVec3(-1.0f, 0.0f, 0.0f), "CartwheelRight.jan"},  {EVec3(1.0f, 0.0f, 0.0f), "CartwheelLeft.jan"},
      {EVec3(0.0f, 0.0f, 1.0f), "TumbleForward.jan"},    {EVec3(0.0f, 0.0f, -1.0f), "TumbleBackward.jan"},
      {EVec3(-0.8f, 0.0f, -0.6f), "TumbleBackward.jan"},
  };
  m_H.Player()->SetZLock(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szAnim);
    m_H.SetAction(kAS_Stand);
    // Clears the animation of the last case, or it could be found still playing.
    m_pSkeleton->RemoveAllSkelAnims(true);
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
    m_H.SetStateBit(PHYSICSSTATE_ZLOCKJUMP, false);
    // A speed is given so that the zero at the end shows the jump taking it away.
    m_H.SetVelocity(EVec3(100.0f, 0.0f, 100.0f));
    // The input below is blank; the jump is asked for by the buffered press time, set straight to
    // the present.
    EControlHandler::sm_fBufferedPressTime[kBUTTON_A] = (float)Now();
    Input in;
    EHandleControlsHelper h = Helper(in);
    ASSERT_TRUE(h.bCanJump);
    m_pFoot->HC_OnGround(h, 1.0f, c.vStick, 0.0f);
    EXPECT_TRUE(InAction(kAS_ZLock_Jump));
    EXPECT_NE(nullptr, m_H.Player()->IsPlayingAnim(c.szAnim));
    EXPECT_TRUE(Physics()->GetStateFlag(PHYSICSSTATE_ZLOCKJUMP));
    EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_ONGROUND));
    EXPECT_EQ(0.0f, Physics()->GetVelocity().Length());
  }
}

// ---- Take-off and the air ----

TEST_F(OnFootMove, TheTakeOffKeepsTheRunAndAddsTheBase) {
  // The vertical 250 is dropped at take-off in each case. A wall hit 0.05 s ago leaves three
  // tenths of the rest, 300 to 90 and 40 to 12, while after 0.15 s it no longer matters. The base
  // adds its own speed: 40 + 50 = 90.
  struct Case {
    const char* szWhat;
    float fSinceWallHit;  // negative: none
    bool bBase;
    EVec3 vExpected;
  } cases[] = {
      {"running", -1.0f, false, EVec3(300.0f, 0.0f, 40.0f)},
      {"off a wall just hit", 0.05f, false, EVec3(90.0f, 0.0f, 12.0f)},
      {"wall hit long ago", 0.15f, false, EVec3(300.0f, 0.0f, 40.0f)},
      {"on a moving base", -1.0f, true, EVec3(300.0f, 0.0f, 90.0f)},
  };
  EMeshEntity* pBase = EMeshEntity::Create(m_H.App().m_pMainDomain, "lift");
  pBase->GetPhysics()->SetVelocity(EVec3(0.0f, 0.0f, 50.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    m_H.SetAction(kAS_Stand);
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
    m_H.SetStateBit(PHYSICSSTATE_JUMPING, false);
    // Zero stands for no wall hit.
    m_pFoot->m_fLastWallHitTime = c.fSinceWallHit < 0.0f ? 0.0f : (float)Now() - c.fSinceWallHit;
    Physics()->SetBase(c.bBase ? pBase->GetPhysics() : nullptr, true);
    m_H.SetVelocity(EVec3(300.0f, 250.0f, 40.0f));
    m_pFoot->TransitionToJump(false, nullptr);
    const EVec3 v = Physics()->GetRelVelocity();
    EXPECT_NEAR(c.vExpected.x, v.x, 1e-3f);
    EXPECT_NEAR(c.vExpected.y, v.y, 1e-3f);
    EXPECT_NEAR(c.vExpected.z, v.z, 1e-3f);
    EXPECT_TRUE(InAction(kAS_Jump));
    EXPECT_TRUE(Physics()->GetStateFlag(PHYSICSSTATE_JUMPING));
    EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_ONGROUND));
    EXPECT_FLOAT_EQ((float)Now(), m_pFoot->m_fJumpStartTime);
    // The window in which a second jump is still allowed while falling is opened here, 1.05 s
    // long. MaybeDoubleJump is tested against it below.
    EXPECT_NEAR(Now() + 1.05, m_pFoot->m_fDoubleJumpUntil, 1e-4);
  }
  // Takes him off the lift again, so that the physics does not keep it as its base.
  Physics()->SetBase(nullptr, true);
}

TEST_F(OnFootMove, TheDoubleJumpOpensAtAFifthOfTheJumpAndNeverAfterAForcedOne) {
  struct Case {
    float fPlayed;
    bool bForced;
    bool bTaken;
  } cases[] = {{0.19f, false, false}, {0.2f, false, true}, {0.9f, false, true}, {0.5f, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fPlayed) + (c.bForced ? " forced" : ""));
    // Makes sure that the jump found below is the one started in this case and not an earlier one.
    m_pSkeleton->RemoveAllSkelAnims(true);
    m_H.SetAction(kAS_Stand);
    m_pFoot->TransitionToJump(c.bForced, nullptr);
    ESkelAnim* pJump = m_H.Player()->IsPlayingAnim("jump.jan");
    ASSERT_NE(nullptr, pJump);
    // A fifth of 60 frames is frame 12; 0.19 is frame 11.4, just short of it.
    pJump->SetFrame(c.fPlayed * 60.0f);
    Input in;
    in.m_aButtonPressed[kBUTTON_A] = 1;
    EHandleControlsHelper h = Helper(in);
    EXPECT_EQ(c.bTaken, m_pFoot->MaybeDoubleJump(h));
  }
  // Falling, within the window after the take-off and not after it.
  m_H.SetAction(kAS_Stand);
  m_pFoot->TransitionToJump(false, nullptr);
  // In a fall the played part of the jump no longer decides, just the time since the take-off.
  m_H.SetAction(kAS_Fall);
  Input in;
  in.m_aButtonPressed[kBUTTON_A] = 1;
  SetTime(Now() + 1.0);
  EHandleControlsHelper h = Helper(in);
  EXPECT_TRUE(m_pFoot->MaybeDoubleJump(h));
  // Now 1.1 s after the take-off, past the window of 1.05. The same record is used again, so the
  // refusal comes from the clock and not from a new input.
  SetTime(Now() + 0.1);
  EXPECT_FALSE(m_pFoot->MaybeDoubleJump(h));
}

TEST_F(OnFootMove, TheDoubleJumpPushesAlongTheStickUpToTheAirSpeed) {
  // The world direction this stick position stands for. The test measures along it and so need not
  // know how the camera is turned.
  const EVec3 d = StickDir(100, 0);
  ASSERT_NEAR(1.0f, d.Length(), 1e-4f);
  m_H.SetAction(kAS_Jump);
  m_H.SetVelocity(d * 300.0f + EVec3(0.0f, 400.0f, 0.0f));
  Input in;
  in.m_nMoveX = 100;
  in.m_aButtonPressed[kBUTTON_A] = 1;
  m_pFoot->DoubleJump(in);
  EXPECT_TRUE(InAction(kAS_Double_Jump));
  const EVec3 v = Physics()->GetVelocity();
  EXPECT_NEAR(0.0f, (v - d * 550.0f).Length(), 1e-2f) << "vertical speed gone, 550 along the stick";
  EXPECT_EQ(std::vector<std::string>{"DoubleJumpBubble"}, Cues());
  // An attack press attacks from the air and restarts the jump clock.
  m_H.SetAction(kAS_Jump);
  Input attack;
  attack.m_aButtonPressed[kBUTTON_X] = 1;
  SetTime(12.0);
  m_pFoot->DoubleJump(attack);
  EXPECT_TRUE(InAction(kAS_Air_Melee));
  // The time of the attack becomes the new jump start, so the rules that count from the take-off,
  // such as the landing lock, begin again.
  EXPECT_FLOAT_EQ(12.0f, m_pFoot->m_fJumpStartTime);
}

TEST_F(OnFootMove, AirSteeringIsLimitedAndAReleasedStickBrakes) {
  const EVec3 d = StickDir(100, 0);
  // In a 60th of a second full stick adds 33.333, 2000 a second, and a released stick takes off
  // 16.667, 1000 a second. Half a stick does half of both: 300 + 16.667 - 8.333 = 308.333. At 700
  // full stick neither adds speed nor brakes.
  struct Case {
    const char* szWhat;
    float fFrom;  // along the stick direction
    float fMag;
    float fAfter;
  } cases[] = {
      {"from still, full stick", 0.0f, 1.0f, 33.333f},
      {"released", 300.0f, 0.0f, 283.333f},
      {"half stick", 300.0f, 0.5f, 300.0f + 16.667f - 8.333f},
      {"fast keeps its speed", 700.0f, 1.0f, 700.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    m_H.SetAction(kAS_Jump);
    m_H.SetStateBit(PHYSICSSTATE_JUMPING, true);
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, false);
    // The vertical speed is there to show that steering leaves it alone.
    m_H.SetVelocity(d * c.fFrom + EVec3(0.0f, -200.0f, 0.0f));
    Input in;
    EHandleControlsHelper h = Helper(in);
    m_pFoot->HC_NotOnGround(h, c.fMag, d, 0.0f);
    const EVec3 v = Physics()->GetVelocity();
    EXPECT_NEAR(c.fAfter, v.Dot(d), 1e-2f);
    EXPECT_NEAR(-200.0f, v.y, 1e-3f);
  }
}

TEST_F(OnFootMove, AnEdgeJustWalkedOffIsCaughtUnlessTheStickPushesAway) {
  struct Case {
    const char* szWhat;
    float fSinceGround, fMag;
    EVec3 vStick;
    bool bHangs;
  } cases[] = {
      {"stick released", 0.1f, 0.0f, EVec3(0, 0, 0), true},
      {"pushed back against the edge", 0.1f, 1.0f, EVec3(0, 0, -1), true},
      {"pushed on", 0.1f, 1.0f, EVec3(0, 0, 1), false},
      {"pushed along the edge", 0.1f, 1.0f, EVec3(1, 0, 0), false},
      {"too late", 0.15f, 0.0f, EVec3(0, 0, 0), false},
  };
  // The contact plane faces +z, so he went off the edge along +z and a stick at -z pushes him back
  // against it. ContactPeek gives member pointers to physics fields the test cannot name directly.
  PlayerPhysics()->*ContactPeek::Plane() = EPlane(EVec3(0.0f, 0.0f, 1.0f), 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    m_pFoot->m_nHangs = 0;
    m_H.SetAction(kAS_Fall);
    m_H.SetStateBit(PHYSICSSTATE_ATHANGEDGE, true);
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, false);
    // The time he last stood on the ground: 0.1 s ago is soon enough to catch the edge, 0.15 s is
    // too late.
    PlayerPhysics()->*ContactPeek::GroundTime() = (float)Now() - c.fSinceGround;
    // Falling and moving outward, so that the catch has a speed to take away.
    m_H.SetVelocity(EVec3(0.0f, -100.0f, 200.0f));
    Input in;
    EHandleControlsHelper h = Helper(in);
    m_pFoot->HC_NotOnGround(h, c.fMag, c.vStick, 0.0f);
    EXPECT_EQ(c.bHangs ? 1 : 0, m_pFoot->m_nHangs);
    if (c.bHangs) {
      EXPECT_EQ(0.0f, Physics()->GetVelocity().Length());
    }
  }
}

TEST_F(OnFootMove, TheAirFrameJumpsLateHitsItsHeadPlungesAndStartsFalls) {
  // The plunge takes 166.667 off in one frame, 10000 a second. The last two rows differ in the
  // action before: after an air attack the fall becomes a melee fall, otherwise a plain one.
  struct Case {
    const char* szWhat;
    int* pAction;
    int* pLastAction;
    int iState;  // a physics state bit set, or -1
    bool bJumpPress;
    int* pAfter;
    float fVerticalAfter;
  } cases[] = {
      {"a Jump press just after walking off", &kAS_Fall, &kAS_Movement, -1, true, &kAS_Jump, 0.0f},
      {"a head hit", &kAS_Jump, &kAS_Jump, PHYSICSSTATE_HEADCOLLIDED, false, &kAS_Hit_Head, 0.0f},
      {"the plunge of an air attack", &kAS_Melee_Fall, &kAS_Air_Melee, -1, false, &kAS_Melee_Fall, 200.0f - 166.667f},
      {"walking off", &kAS_Movement, &kAS_Movement, -1, false, &kAS_Fall, 200.0f},
      {"after an air attack", &kAS_Land, &kAS_Air_Melee, -1, false, &kAS_Melee_Fall, 200.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    m_H.SetAction(*c.pAction);
    m_pFoot->m_iLastAction = *c.pLastAction;
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, false);
    m_H.SetStateBit(PHYSICSSTATE_JUMPING, false);
    // The bit from the head hit row is cleared before the state of this case is set, or it would
    // stop the jumps of the rows after it.
    m_H.SetStateBit(PHYSICSSTATE_HEADCOLLIDED, false);
    if (c.iState >= 0) m_H.SetStateBit(c.iState, true);
    // He left the ground 0.05 s ago, recent enough for the late jump of the first row.
    PlayerPhysics()->*ContactPeek::GroundTime() = (float)Now() - 0.05f;
    m_H.SetVelocity(EVec3(0.0f, 200.0f, 0.0f));
    Input in;
    in.m_aButtonPressed[kBUTTON_A] = c.bJumpPress ? 1 : 0;
    EHandleControlsHelper h = Helper(in);
    m_pFoot->HC_NotOnGround(h, 0.0f, EVec3(0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_TRUE(InAction(*c.pAfter));
    EXPECT_NEAR(c.fVerticalAfter, Physics()->GetVelocity().y, 1e-2f);
    EXPECT_TRUE(m_pFoot->m_bBubbleWasBlocked) << "no bubble from the air";
  }
  m_H.SetStateBit(PHYSICSSTATE_HEADCOLLIDED, false);
}

TEST_F(OnFootMove, ABubbleAskedForInTheAirOpensOnTheGroundAtOnce) {
  // Stands for a request made in the air. It is kept through the sliding frame, where it cannot be
  // met, and used up by the first frame on walkable ground, so that it cannot open a bubble much
  // later.
  m_pFoot->m_bBubbleWasBlocked = true;
  m_H.SetAction(kAS_Slide);
  m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, false);
  Input in;
  EHandleControlsHelper sliding = Helper(in);
  EXPECT_FALSE(m_pFoot->HC_OnGround(sliding, 0.0f, EVec3(0.0f, 0.0f, 0.0f), 0.0f));
  EXPECT_TRUE(m_pFoot->m_bBubbleWasBlocked);
  m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, true);
  m_H.SetAction(kAS_Stand);
  EHandleControlsHelper standing = Helper(in);
  EXPECT_FALSE(m_pFoot->HC_OnGround(standing, 0.0f, EVec3(0.0f, 0.0f, 0.0f), 0.0f));
  EXPECT_FALSE(m_pFoot->m_bBubbleWasBlocked) << "nothing asked for the bubble";
}

// ---- The psi float ----

class PsiFloat : public OnFootMove {
protected:
  // One air frame with the float button at the value (pressed this frame
  // when bPress) and Jump pressed when bJump.
  bool Air(int iButton, bool bPress = false, bool bJump = false, float fMag = 0.0f) {
    Input in;
    in.m_aAnalogButton[kBUTTON_LEFTFLIPPER] = in.m_aButtonDown[kBUTTON_LEFTFLIPPER] = (uint8_t)iButton;
    in.m_aButtonPressed[kBUTTON_LEFTFLIPPER] = bPress ? 1 : 0;
    in.m_aButtonPressed[kBUTTON_A] = bJump ? 1 : 0;
    EHandleControlsHelper h = Helper(in);
    // The result of the air step is passed on; it is true when the frame changed over to the ball,
    // as the mount test checks.
    return m_pFoot->HC_NotOnGround(h, fMag, EVec3(0.0f, 0.0f, 0.0f), 0.0f);
  }
  // Action and physics bits have to agree, or the air step would take him for standing or jumping.
  void Falling() {
    m_H.SetAction(kAS_Fall);
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, false);
    m_H.SetStateBit(PHYSICSSTATE_JUMPING, false);
  }
};

TEST_F(PsiFloat, HoldingTheButtonFloatsDownAtThreeHundred) {
  Falling();
  // Faster than the float's 300 down, so the float has to slow him.
  m_H.SetVelocity(EVec3(300.0f, -600.0f, 0.0f));
  Air(255, true);
  ASSERT_TRUE(InAction(kAS_Psi_Float));
  EXPECT_TRUE(m_pFoot->m_bPsiFloating);
  EXPECT_TRUE(Physics()->GetStateFlag(PHYSICSSTATE_PSIFLOAT));
  // The speed is set again after the starting frame, so the next two checks measure a single frame
  // of floating.
  m_H.SetVelocity(EVec3(300.0f, -600.0f, 0.0f));
  Air(255);
  // The float adds 35 upward and gravity takes 25 a frame, so the fall slows by 10 a frame: -600
  // becomes -565 and then -590.
  EXPECT_NEAR(-565.0f, Physics()->GetVelocity().y, 1e-3f) << "-590 once the physics adds gravity";
  EXPECT_NEAR(292.5f, Physics()->GetVelocity().x, 1e-3f);
  for (int i = 0; i < 600; ++i) {
    // No physics step runs in this test, so gravity is applied by hand before each air frame. 600
    // frames are ten seconds, enough for both speeds to settle.
    Physics()->ApplyVelocity(EVec3(0.0f, kPC_GRAVITY * kDt, 0.0f));
    Air(255);
  }
  // The air step leaves -275, and the next 25 of gravity makes it the steady -300.
  EXPECT_NEAR(-300.0f, Physics()->GetVelocity().y + kPC_GRAVITY * kDt, 0.01f);
  EXPECT_NEAR(0.0f, Physics()->GetVelocity().x, 0.01f);

  // Let go: he falls, and the hum stops.
  Air(0);
  EXPECT_TRUE(InAction(kAS_Fall));
  m_H.Sound().m_Calls.clear();
  // The frame of the release just changes the action; the hum and the physics bit are ended by the
  // air frame after it, so a second one is run with the calls cleared in between.
  Air(0);
  EXPECT_EQ(std::vector<std::string>{"MenuBubbleHum"}, Cues("stop "));
  EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_PSIFLOAT));
}

TEST_F(PsiFloat, ThereIsNoFloatInLOLevels) {
  // The mode goes by the level's name here, not by the script setting that picks the LO cycles.
  strcpy(m_H.App().m_szCurrentLevelName, "LOMA");
  Falling();
  Air(255, true);
  // A second frame with the button held but not pressed. The refusal must not be queued again for
  // it.
  Air(255);
  EXPECT_TRUE(InAction(kAS_Fall));
  EXPECT_EQ(std::vector<std::string>{"PowerFailed(i:0)"}, m_H.Queued(m_H.PlayerScript())) << "once, on the press";
  m_H.App().m_szCurrentLevelName[0] = '\0';
}

TEST_F(PsiFloat, JumpFromTheFloatMountsTheBall) {
  Falling();
  Air(255, true);
  ASSERT_TRUE(InAction(kAS_Psi_Float));
  m_H.SetVelocity(EVec3(0.0f, -300.0f, 0.0f));
  // The first argument keeps the float button held, so the mount comes from the Jump press and not
  // from letting go.
  EXPECT_TRUE(Air(255, false, true));
  EXPECT_TRUE(InAction(kAS_Bubble_Mount_Air));
  EXPECT_NEAR(0.0f, Physics()->GetVelocity().y, 1e-3f) << "300 up";
  EXPECT_EQ(3, Physics()->GetNumCollideSpheres());
  EXPECT_FALSE(m_pFoot->m_bPsiFloating);
  // The app now runs another handler, so the fixture's TearDown finds a current handler that is
  // not its own and leaves it.
  EXPECT_EQ(kCONTROL_BALL, m_H.App().GetControlHandlerType());
}

// Against a low wall he could mount (the physics says so), full stick mounts
// it; a figure whose action table has no "Ledge Mount" (its number is then
// the table's not-found 0xFFFF) walks on instead: the mount is not asked for,
// so no failed change is reported and the frame's walking is not lost.
TEST_F(OnFootMove, AMountableWallIsMountedOnlyByAFigureThatHasTheMount) {
  // The action number is a global shared with the other tests, so it is kept here and put back at
  // the end.
  const int iMount = kAS_Ledge_Mount;
  for (const bool bHasMount : {true, false}) {
    SCOPED_TRACE(bHasMount ? "the table has the mount" : "the table has no mount");
    kAS_Ledge_Mount = bHasMount ? iMount : 0xFFFF;
    // The first pass leaves him mounting with the bit set, so action and bits are all set anew for
    // the second.
    m_H.SetAction(kAS_Stand);
    m_H.SetStateBit(PHYSICSSTATE_MOUNTING_LEDGE, false);
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, true);
    m_H.SetStateBit(PHYSICSSTATE_CANMOUNT, true);
    // Empties the log, so that the search below covers this frame alone.
    m_H.TakeLog();
    Input in;
    in.m_nMoveY = 100;
    // The whole frame is run and not a single step, because the walking that must not be lost
    // comes from later in the same frame.
    m_pFoot->HandleControls(in);
    std::string log;
    for (const std::string& line : m_H.TakeLog()) log += line + "\n";
    // A change to an action the table does not know is reported with this word. The log is joined
    // so that a failure shows all of it.
    EXPECT_EQ(std::string::npos, log.find("undefined")) << log;
    if (bHasMount) {
      EXPECT_TRUE(InAction(iMount));
      EXPECT_TRUE(Physics()->GetStateFlag(PHYSICSSTATE_MOUNTING_LEDGE));
    } else {
      EXPECT_TRUE(InAction(kAS_Movement)) << "he walks on";
      EXPECT_FALSE(Physics()->GetStateFlag(PHYSICSSTATE_MOUNTING_LEDGE));
    }
  }
  kAS_Ledge_Mount = iMount;
}

}  // namespace
