// The player character: set-up and reset, the lean and offset of the drawn
// body, falling off the ball, idles and the dance, alternate animations,
// the look box, held targets and lock-on, and its script functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Entity/PlayerEntity.h"
#include "Entity/PowerEntities.h"
#include "Game/Camera.h"
#include "PlbWriter.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/tests/ScriptWorldFixture.h"
#include "TWMath/Random.h"
#include "VERirezo/ActionTable.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/PhysicsCollide.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/Skeleton.h"

namespace {

// Sets up a player character in a small script world and checks how it resets, leans, falls off
// the ball, picks idles, chooses look targets and loads its mesh. The script class in this string
// writes a line to gLog from its callbacks, so a test can compare both which callbacks ran and in
// what order. Tests change the player through its C++ methods or through script calls, then read
// its state, the log or the trace lines. Look target changes reach the script through a message
// queue, so a test has to process that queue before the log shows them.
const char kRuziBody[] =
    "  o.createEmitters = function(self)\n"
    "    Log('create')\n"
    "    return CreateParticleEmitter('RuziA', 10), CreateParticleEmitter('RuziB', 10)\n"
    "  end\n"
    "  o.initEmitters = function(self, a, b) Log('init') end\n"
    "  o.setZLock = function(self, on) Log('zlock ' .. on) end\n"
    "  o.onLookTargetChanged = function(self, a, sender, b) Log('changed ' .. a .. '|' .. b) end\n";

class PlayerWorld : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    ASSERT_TRUE(EAnimManager::Create(0));
    // The class has to be written before the player is created, because the player's script object
    // is made from it.
    WriteClass("Ruzi", kRuziBody);
    player = EPlayerEntity::Create(app.m_pMainDomain, "Ruzi");
    ASSERT_NE(player, nullptr);
    app.m_pPlayer = player;
    player->Reset();
    // Creation and the first Reset have already logged their callbacks. Emptying the log lets a
    // test compare it with just what the test itself caused.
    Run("gLog = ''");
  }
  void TearDown() override {
    ScriptWorldTest::TearDown();
    // Goes last, in the reverse order of SetUp, so the animation manager outlives the world that
    // was built on top of it.
    EAnimManager::Destroy();
  }
  std::string Log() { return Str("gLog"); }
  float TiltDegrees() {
    const EVec3& t = player->GetCurrentTilt();
    // The zero vector stands for "no lean" and has no angle to measure, so it is answered before
    // the angle is taken. Otherwise the tilt is an up vector and the result is its angle from
    // straight up, in degrees.
    if (t.x == 0.0f && t.y == 0.0f && t.z == 0.0f) return 0.0f;
    return GetAngleBetween(t, EVec3(0, 1, 0));
  }
  EPlayerEntity* player = nullptr;
};

TEST_F(PlayerWorld, StartsAsTheGameSetsItUp) {
  EXPECT_TRUE(player->GetEntityFlag(ENTITY_DRAWSHADOW));
  EXPECT_TRUE(player->GetEntityFlag(ENTITY_CAMERA_INVIS_INTERIOR));
  EXPECT_TRUE(player->GetEntityFlag(ENTITY_LIGHT_RIG));
  EXPECT_TRUE(player->GetPhysics()->GetFlag(PHYSICS_CHECKTRIGGERS));
  EXPECT_TRUE(player->GetPhysics()->IsPlayer());
  EXPECT_EQ(player->GetViewCone(), 30.0f);
  ASSERT_NE(player->GetScriptObject(), nullptr);
  EXPECT_STREQ(player->GetScriptObject()->GetName(), "Ruzi");
  ASSERT_NE(player->GetBubble(), nullptr);
  ASSERT_NE(player->GetKnapsack(), nullptr);
  EXPECT_EQ(player->GetBubble()->GetOwnerDomain(), app.m_pMainDomain);
  EXPECT_EQ(player->GetKnapsack()->GetOwnerDomain(), app.m_pMainDomain);
  EXPECT_EQ(player->GetBubble()->GetSquish(), 1.0f);
  // Both emitters of the script are kept, in the player's domain, inactive
  // and hanging from the player.
  for (EEntity* e : {player->GetEmitterA(), player->GetEmitterB()}) {
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetOwnerDomain(), app.m_pMainDomain);
    EXPECT_EQ(e->GetParentEntity(), player);
    EXPECT_FALSE(static_cast<EParticleEmitterEntity*>(e)->GetActive());
  }

  // Reset from a changed state.
  player->SetPosition(EVec3(500, 60, 70));
  player->SetVelocity(EVec3(1, 2, 3));
  player->SetPhysicsStateFlag(PHYSICSSTATE_ONGROUND);
  player->SetVisible(false);
  player->SetAlpha(0.25f);
  player->SetConfused(true);
  player->EnableJumping(false);
  player->AddCustomIdle("wave", true, true);
  player->Reset();
  // Reset puts the player at this fixed place, not at the origin. Later tests count on it, such as
  // the drawn body's translation and the height limit for look targets.
  EXPECT_EQ(player->GetPosition(), EVec3(0, 2, 1));
  EXPECT_EQ(player->GetVelocity(), EVec3(0, 0, 0));
  EXPECT_FALSE(player->GetPhysicsStateFlag(PHYSICSSTATE_ONGROUND));
  EXPECT_TRUE(player->GetVisible());
  EXPECT_EQ(player->GetAlpha(), 1.0f);
  EXPECT_TRUE(player->GetEntityFlag(ENTITY_LOOKATINTERESTINGTHINGS));
  EXPECT_FALSE(player->IsConfused());
  EXPECT_TRUE(player->IsJumpingEnabled());
  EXPECT_EQ(player->GetNumCustomIdles(), 0);
  EXPECT_FALSE(player->CustomIdlesExclusive());
  EXPECT_TRUE(player->GetPhysics()->GetFlag(PHYSICS_CHECKTRIGGERS));
  // Reset hands the existing emitters to initEmitters again but does not create new ones, so
  // 'create' must not appear here.
  EXPECT_EQ(Log(), "init;");
}

TEST_F(PlayerWorld, DeletingQueuesTheCompanionBackpackAndEmitters) {
  // The pointers are collected before the player is queued, so the loop below does not have to ask
  // a player that is on its way out.
  EEntity* owned[] = {player->GetBubble(), player->GetKnapsack(), player->GetEmitterA(), player->GetEmitterB()};
  app.DelayedDelete(player);
  for (EEntity* e : owned) {
    bool bQueued = false;
    for (int i = 0; i < app.m_aDelayedDeleteEntities.Num(); ++i) bQueued |= app.m_aDelayedDeleteEntities[i] == e;
    EXPECT_TRUE(bQueued) << e->GetName();
  }
  // The app must not keep pointing at a player that is queued for deletion when the world is torn
  // down.
  app.m_pPlayer = nullptr;
}

TEST_F(PlayerWorld, LeansForOneFrameThenStraightensAndTheOffsetDiesAway) {
  player->SetTiltParams(3.0f, 3.0f);
  player->SetDesiredTilt(EVec3(1, 0, 0), false);
  player->ProcessFrame(100.0f);
  // The wanted tilt lies 90 degrees from up. A frame of 100 ms at rate 3 covers 0.3 of that, which
  // is 27 degrees.
  EXPECT_NEAR(TiltDegrees(), 27.0f, 0.01f);
  float fExpected = 27.0f;
  for (int i = 1; i < 14; ++i) {
    player->ProcessFrame(100.0f);
    // The wanted tilt holds for one frame, so from here the lean goes back towards upright and
    // keeps 0.7 of its angle per frame: 27, 18.9, 13.23 and so on.
    fExpected *= 0.7f;
    EXPECT_NEAR(TiltDegrees(), fExpected, 0.01f) << i;
    EXPECT_GT(TiltDegrees(), 0.0f) << i;
  }
  player->ProcessFrame(100.0f);
  // The loop ended at about 0.26 degrees. The next step would leave about 0.18, and there the lean
  // snaps to exactly zero instead of shrinking on without end.
  EXPECT_EQ(player->GetCurrentTilt(), EVec3(0, 0, 0));

  player->SetCurrentOffset(EVec3(30, 0, 40));
  player->ProcessFrame(100.0f);
  // The offset shrinks along its own direction: (30, 0, 40) has length 50 and (12, 0, 16) has
  // length 20. The frame after that must reach exactly zero.
  EXPECT_NEAR(player->GetCurrentOffset().x, 12.0f, 1e-4f);
  EXPECT_NEAR(player->GetCurrentOffset().z, 16.0f, 1e-4f);
  player->ProcessFrame(100.0f);
  EXPECT_EQ(player->GetCurrentOffset(), EVec3(0, 0, 0));
}

TEST_F(PlayerWorld, TheDrawnBodyLeansAndSitsOnTheBall) {
  EMat4 m;
  player->GetMeshTrans(m);
  EXPECT_EQ(m.GetTranslation(), EVec3(0, 2, 1));
  // The offset moves the drawn body.
  player->SetCurrentOffset(EVec3(30, 0, 40));
  player->GetMeshTrans(m);
  EXPECT_EQ(m.GetTranslation(), EVec3(30, 2, 41));
  player->SetCurrentOffset(EVec3(0, 0, 0));

  // On the ball a squashed ball lowers the body on the ground, not in the air.
  const ESphere spheres[3] = {ESphere(EVec3(0, 20, 0), 20), ESphere(EVec3(0, 50, 0), 20), ESphere(EVec3(0, -30, 0), 40)};
  // Having three spheres is what puts the player on the ball. The third, at index 2, is the
  // ball's, and a fall takes it away again.
  player->GetPhysics()->SetCollision(spheres, 3);
  ASSERT_EQ(player->GetPhysics()->GetNumCollideSpheres(), 3);
  player->GetBubble()->SetSquish(0.9f);
  player->SetPhysicsStateFlag(PHYSICSSTATE_ONGROUND);
  player->GetMeshTrans(m);
  // A squish of 0.9 lowers the drawn body by 10 from its height of 2. Without the ground flag the
  // same squish leaves the height alone, as checked next.
  EXPECT_NEAR(m.GetTranslation().y, 2.0f - 10.0f, 1e-4f);
  player->UnsetPhysicsStateFlag(PHYSICSSTATE_ONGROUND);
  player->GetMeshTrans(m);
  EXPECT_NEAR(m.GetTranslation().y, 2.0f, 1e-4f);
}

// One hit of the ball: the player at 1000 along z with the response
// velocity braking it by 600 unless the case says otherwise.
struct FallCase {
  const char* what;
  // fSpeed is the player's speed along z before the hit, and fBrake is how much of it the
  // collision response takes away.
  float fBrake, fSpeed;
  // iSphere is the index of the player's sphere that was hit, with 2 for the ball. iKind goes into
  // eCollisionType.
  int iSphere, iKind;
  bool bDisabled, bWall;
  // Value given to the global lose-ball constant for this case; the brake has to exceed it.
  float fLoseBallSpeed;
  bool bThrown;
};

TEST_F(PlayerWorld, FallsOffTheBallOnlyOnAHardBrakeWithRoomAhead) {
  // Each row after the first changes one input of the "hard brake" row, so a wrong result points
  // to one condition. In "fast, small part" the brake is again 600, but that is a fifth of 3000
  // where it was three fifths of 1000, so the share of the speed counts as well as the amount.
  const FallCase cases[] = {
      {"hard brake", 600, 1000, 2, 0, false, false, 500, true},
      {"wall ahead", 600, 1000, 2, 0, false, true, 500, false},
      {"soft brake", 400, 1000, 2, 0, false, false, 500, false},
      {"fast, small part", 600, 3000, 2, 0, false, false, 500, false},
      {"body sphere", 600, 1000, 1, 0, false, false, 500, false},
      {"sphere contact", 600, 1000, 2, 1, false, false, 500, false},
      {"disabled", 600, 1000, 2, 0, true, false, 500, false},
      {"negative constant", 600, 1000, 2, 0, false, false, -500, false},
  };
  EMeshEntity* wall = Make("Wall", EVec3(0, 12, 100), nullptr);
  const ESphere ball(EVec3(0, 0, 0), 40);
  player->GetBubble()->GetPhysics()->SetCollision(&ball, 1);
  for (const FallCase& k : cases) {
    SCOPED_TRACE(k.what);
    // One wall entity serves the whole table. After the "wall ahead" row it keeps its sphere and
    // its collidee flag, so the later rows rely on it being moved far away.
    wall->GetPhysics()->SetPosition(k.bWall ? EVec3(0, 12, 100) : EVec3(5000, 0, 5000));
    if (k.bWall) {
      const ESphere s(EVec3(0, 0, 0), 30);
      wall->GetPhysics()->SetCollision(&s, 1);
      wall->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
    }
    // Position, spheres and flag were just changed directly, so the collision manager has to be
    // brought up to date before the player looks for room ahead.
    if (ECollisionManager* pCM = wall->GetCollisionManager()) pCM->Update(wall);
    const ESphere spheres[3] = {ESphere(EVec3(0, 20, 0), 20), ESphere(EVec3(0, 50, 0), 20),
                                ESphere(EVec3(0, -30, 0), 40)};
    // A throw removes the ball's sphere, sets the pop-ball state and makes the ball collidable.
    // These are put back for each case, or the row after a throw would start without a ball.
    player->GetPhysics()->SetCollision(spheres, 3);
    player->GetPhysics()->UnsetStateFlag(PHYSICSSTATE_POPBALL);
    player->GetBubble()->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, false);
    player->DisableFallOffBall(k.bDisabled);
    // The constant is shared by the whole program. It is restored straight after the call, with no
    // ASSERT in between that could return early and leave a test value behind.
    const float fSaved = kPC_LoseBallSpeed;
    SetPhysicsConstant(PHYSICS_LoseBallSpeed, k.fLoseBallSpeed);
    player->GetPhysics()->SetVelocity(EVec3(0, 0, k.fSpeed));
    EPhysics::ECollideEx c(player);
    c.iSrcPrimitive = k.iSphere;
    c.eCollisionType = k.iKind;
    c.nSpheres = 3;
    c.m_vVelocity = EVec3(0, 300, k.fSpeed - k.fBrake);  // the upward part does not count
    EXPECT_EQ(player->MaybeFallOffBall(c), k.bThrown);
    SetPhysicsConstant(PHYSICS_LoseBallSpeed, fSaved);
    EXPECT_EQ(player->GetPhysics()->GetStateFlag(PHYSICSSTATE_POPBALL), k.bThrown);
    EXPECT_EQ(player->GetPhysics()->GetNumCollideSpheres(), k.bThrown ? 2 : 3);
    // The collision record carries its own sphere count, set to 3 above. It has to drop along with
    // the player's, or the rest of the collision handling would count a sphere that is gone.
    EXPECT_EQ(c.nSpheres, k.bThrown ? 2 : 3);
    EXPECT_EQ(player->GetBubble()->GetPhysics()->IsCollidee(), k.bThrown);
  }
}

TEST_F(PlayerWorld, TheDanceOpensFixedThenRunsRandomSteps) {
  // The state machine alone: four Dance01, eight DanceLoop_01, then the
  // random step picked with the number given.
  uint32_t uState = 0;
  std::string seq;
  // Twelve calls cover the fixed opening, four plus eight. The random number takes effect where a
  // step ends and the next is picked: the 1 passed here gives step 2 in the next eight calls, and
  // the 3 passed there gives step 4 in the six after them.
  for (int i = 0; i < 12; ++i) seq += std::string(EPlayerEntity::NextDanceStep(uState, 1)) + " ";
  EXPECT_EQ(seq, "Dance01 Dance01 Dance01 Dance01 DanceLoop_01 DanceLoop_01 DanceLoop_01 DanceLoop_01 "
                 "DanceLoop_01 DanceLoop_01 DanceLoop_01 DanceLoop_01 ");
  // random 1 -> step 2 ("Dance05", 8 long); then random 3 -> step 4.
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(EPlayerEntity::NextDanceStep(uState, 3), "Dance05") << i;
  std::string step4;
  for (int i = 0; i < 6; ++i) step4 += std::string(EPlayerEntity::NextDanceStep(uState, 0)) + " ";
  EXPECT_EQ(step4, "DanceLoop_01 DanceLoop_01 DanceLoop_01 DanceLoop_01 DanceLoop_02 DanceLoop_01 ");

  // Through the idle choice: a custom-only dance.
  g_SimRand.Seed(7);
  // The second argument makes custom idles the sole choice, so no default idle can be picked here.
  // The third, false here, would make the item wait for a beat.
  player->AddCustomIdle("dance_party", true, false);
  std::string got;
  EXPECT_STREQ(player->GetIdle(true), "Dance01");
  // GetIdle(true) begins an item and GetIdle(false) continues it. The call above used up the first
  // Dance01, so these eleven start with the remaining three.
  for (int i = 0; i < 11; ++i) got += std::string(player->GetIdle(false)) + " ";
  EXPECT_EQ(got, "Dance01 Dance01 Dance01 DanceLoop_01 DanceLoop_01 DanceLoop_01 DanceLoop_01 DanceLoop_01 "
                 "DanceLoop_01 DanceLoop_01 DanceLoop_01 ");
  // An ordinary idle plays once per item.
  player->ClearCustomIdles();
  // Clearing the custom idles also ends their exclusive use, so the choice falls back to the
  // default list. Which one comes up is random, so the test checks membership and not a name.
  const char* szFirst = player->GetIdle(true);
  ASSERT_NE(szFirst, nullptr);
  bool bDefault = false;
  for (const char* s : EPlayerEntity::kDefaultIdles) bDefault |= std::string(s) == szFirst;
  EXPECT_TRUE(bDefault) << szFirst;
  // A null result for a continued item means it is over. Only the dance goes on by itself.
  EXPECT_EQ(player->GetIdle(false), nullptr);
}

TEST_F(PlayerWorld, IdleItemsWaitForTheBeatAndEndWithoutAnimation) {
  EActionPos pos;
  // Wait for a beat: nothing starts until the sound callback.
  player->AddCustomIdle("wave", false, true);
  // False means the item is still running, true that it has ended. The second call shows that
  // asking again does not end the wait.
  EXPECT_FALSE(player->Action_PlayRandomIdle(pos));
  EXPECT_FALSE(player->Action_PlayRandomIdle(pos));
  player->onSoundCallback(0);
  // The beat came: the idle starts; there is no mesh to play it on, so the
  // load fails with the trace and the item ends.
  EXPECT_TRUE(player->Action_PlayRandomIdle(pos));
  // The custom idle is not exclusive here, so the file asked for may differ. That is why the trace
  // is matched only up to the folder.
  EXPECT_GE(CountLines("ExecuteAction: Could not load anim 'anims/divuroz/"), 1);

  // An interrupted item ends at once.
  EActionPos interrupted;
  interrupted.m_bInterrupted = true;
  EXPECT_TRUE(player->Action_PlayRandomIdle(interrupted));
  // The action clears the interruption flag when it acts on it, so the flag cannot end the next
  // item as well.
  EXPECT_FALSE(interrupted.m_bInterrupted);
}

TEST_F(PlayerWorld, AlternateAnimationsComeFromTheLevelFolder) {
  strcpy(app.m_szCurrentLevelName, "ABCD");
  EString out;
  float f = 0.0f;
  EXPECT_FALSE(player->GetAlternateAnim("anims/divuroz/x.jan", out, f));  // no level script
  WriteClass("test.Level", "  o.bUseLOAnims = 1\n");
  EScriptObject* pLevel = vm.CreateScriptObject("test.Level", "LevelScript", nullptr, nullptr, false, true, false, false);
  ASSERT_NE(pLevel, nullptr);
  ASSERT_EQ(vm.GetLevelScriptObject(), pLevel);
  ASSERT_TRUE(player->GetAlternateAnim("anims/divuroz/x.jan", out, f));
  // The first two letters of the level name, "AB" from "ABCD", become an extra folder in front of
  // the last slash. The mixed separators are part of the expected result.
  EXPECT_STREQ(*out, "anims/divuroz\\AB/x.jan");
  // A path without a folder has no place to insert the level folder, so there is no alternate.
  EXPECT_FALSE(player->GetAlternateAnim("x.jan", out, f));
  pLevel->SetTableValue("sLOAnimsCustomDir", "XYZ");
  ASSERT_TRUE(player->GetAlternateAnim("a/b/c.jan", out, f));
  // The custom folder name takes the place of the level name and is cut to two letters in the same
  // way, so "XYZ" gives "XY".
  EXPECT_STREQ(*out, "a/b\\XY/c.jan");
  // The switch has to be 1. Another non-zero value such as 2 turns the alternates off.
  pLevel->SetTableValue("bUseLOAnims", 2);
  EXPECT_FALSE(player->GetAlternateAnim("a/b/c.jan", out, f));
  app.m_szCurrentLevelName[0] = '\0';
}

TEST_F(PlayerWorld, TheLookBoxIsStrictAndDoublesWithADirection) {
  // With the player at the origin, a target's position is also its offset from him.
  player->GetPhysics()->SetPosition(EVec3(0, 0, 0));
  EMeshEntity* t = Make("Target", EVec3(0, 0, 0));
  const EVec3 fwd = player->GetPhysics()->GetForward();
  const EVec3 right = fwd.Cross(player->GetPhysics()->GetUp()).SafeGetNormal();
  // The limits are 250 to either side, 1000 along the view and 700 in height, and a target exactly
  // on a limit is out. Passing a direction doubles the side limit, so 499 is in and 500 is out.
  // The direction passed is the player's own forward, so the doubling is the sole difference.
  struct Case {
    EVec3 pos;
    bool bWithDir;
    bool bOut;
  } cases[] = {
      {right * 250.0f, false, true},  {right * 249.0f, false, false}, {right * -250.0f, false, true},
      {right * 499.0f, true, false},  {right * 500.0f, true, true},   {fwd * -999.0f, false, false},
      {fwd * 1000.0f, false, true},   {EVec3(0, 699, 0), false, false}, {EVec3(0, 700, 0), false, true},
  };
  for (const Case& c : cases) {
    t->GetPhysics()->SetPosition(c.pos);
    EXPECT_EQ(player->OutOfSight(t, c.bWithDir ? &fwd : nullptr, nullptr), c.bOut)
        << c.pos.x << "," << c.pos.y << "," << c.pos.z << " dir " << c.bWithDir;
  }
}

TEST_F(PlayerWorld, CandidatesComeFromTheSearchBox) {
  player->GetPhysics()->SetPosition(EVec3(0, 0, 0));
  const EVec3 fwd = player->GetPhysics()->GetForward();
  EMeshEntity* ahead = Make("Ahead", fwd * 500.0f);
  EMeshEntity* behindNear = Make("BehindNear", fwd * -90.0f);
  // In the same grid cell as the box, but beyond its 100 behind.
  EMeshEntity* behindFar = Make("BehindFar", fwd * -300.0f);
  EMeshEntity* aside = Make("Aside", EVec3(0, 0, 0) + fwd.Cross(EVec3(0, 1, 0)).SafeGetNormal() * 600.0f);
  for (EMeshEntity* e : {ahead, behindNear, behindFar, aside}) {
    // This level is what fMax must report at the end. It starts at -1, below the level given here,
    // and has to rise to 1.
    e->SetBaseInterestLevel(1);
    File(e);
  }
  ETempArray<EMeshEntity::LookTarget> found(*GetThreadLocalStack());
  float fMax = -1.0f;
  player->GetCandidateLookTargets(found, fMax, 0, nullptr, nullptr);
  std::string names;
  for (unsigned i = 0; i < found.Num(); ++i) names += std::string(found[i].m_pEntity->GetName()) + " ";
  EXPECT_NE(names.find("Ahead"), std::string::npos) << names;
  EXPECT_NE(names.find("BehindNear"), std::string::npos) << names;
  EXPECT_EQ(names.find("Aside"), std::string::npos) << names;
  EXPECT_EQ(names.find("BehindFar"), std::string::npos) << names;
  EXPECT_EQ(fMax, 1.0f);
}

// Away from the origin and turned, the search in his own frame (no
// direction, no reference place) keeps the same candidates as the same
// frame given through a reference place at his position: the look box's
// sides (250 to either hand) and the search box's reach behind him (100).
TEST_F(PlayerWorld, CandidatesInHisOwnFrameAreTheSameAwayFromTheOriginAndTurned) {
  const EVec3 up(0, 1, 0);
  // A frame turned by 45 degrees shows whether the box turns with the player. RightOut lies 251 to
  // his right but only about 177 along x, so a box left along the world axes would wrongly take it
  // as within 250.
  const EVec3 fwd = EVec3(1, 0, 1).SafeGetNormal();
  const EVec3 right = fwd.Cross(up).SafeGetNormal();
  const EVec3 at(1200, 40, -3000);
  player->GetPhysics()->SetPosition(at);
  ASSERT_TRUE(player->GetPhysics()->SetAbsRotation(right, fwd, up, true));
  // The case positions are built from these axes and from this place, so the test first makes sure
  // that the turn took effect and did not move him.
  ASSERT_NEAR(1.0f, player->GetPhysics()->GetForward().Dot(fwd), 1e-5f);
  ASSERT_NEAR(0.0f, (player->GetPosition() - at).Length(), 1e-3f);
  const struct {
    const char* szName;
    EVec3 offset;
    bool bFound;
  } cases[] = {
      {"RightIn", right * 249.0f, true},        {"RightOut", right * 251.0f, false},
      {"LeftIn", right * -249.0f, true},        {"LeftOut", right * -251.0f, false},
      {"BehindIn", fwd * -99.0f, true},         {"BehindOut", fwd * -101.0f, false},
      {"AheadAside", fwd * 300.0f + right * 200.0f, true},
  };
  std::string want;
  for (const auto& c : cases) {
    EMeshEntity* e = Make(c.szName, at + c.offset);
    e->SetBaseInterestLevel(1);
    File(e);
    // The expected names are joined in table order. The lambda below also walks the table, so the
    // order in which the search finds the entities does not matter.
    if (c.bFound) want += std::string(c.szName) + " ";
  }
  auto found = [&](const EVec3* pRefPos) {
    ETempArray<EMeshEntity::LookTarget> targets(*GetThreadLocalStack());
    float fMax = -1.0f;
    player->GetCandidateLookTargets(targets, fMax, 0, nullptr, pRefPos);
    std::vector<std::string> names;
    for (unsigned i = 0; i < targets.Num(); ++i) names.push_back(targets[i].m_pEntity->GetName());
    std::string all;
    for (const auto& c : cases)
      if (std::find(names.begin(), names.end(), c.szName) != names.end()) all += std::string(c.szName) + " ";
    return all;
  };
  EXPECT_EQ(want, found(nullptr));
  EXPECT_EQ(want, found(&at));
}

TEST_F(PlayerWorld, TargetsFarAboveOrUnmarkedUnderLockAreDropped) {
  EMeshEntity* t = Make("Target", EVec3(0, 1999, 0));
  t->SetVisible(true);
  player->SetLookTarget(t, false, false);
  ASSERT_EQ(player->GetLookTarget(), t);
  player->ProcessFrame(16.0f);
  EXPECT_EQ(player->GetLookTarget(), t);
  // The limit is a height difference of 2000 from the player, who stands at 2 after Reset. The
  // target at 1999 was 1997 above him and was held; at 2003 it is 2001 above and is dropped.
  t->GetPhysics()->SetPosition(EVec3(0, 2001 + 2, 0));
  // Setting the target has queued a change message of its own. It is thrown away here so that the
  // queue holds just the one from the drop.
  player->GetScriptObject()->FreeMessages();
  player->ProcessFrame(16.0f);
  EXPECT_EQ(player->GetLookTarget(), nullptr);
  Run("gLog = ''");
  player->GetScriptObject()->ProcessMessages(L);
  // The script gets the new target's name first, empty here because there is none, and then the
  // old one's.
  EXPECT_EQ(Log(), "changed |Target;");

  // Under lock-on only marked targets are held.
  t->GetPhysics()->SetPosition(EVec3(0, 0, 0));
  player->SetLookTarget(t, false, false);
  EXPECT_TRUE(player->CanHoldLookTarget(t));
  player->SetZLock(true);
  EXPECT_FALSE(player->CanHoldLookTarget(t));
  // The secondary mark is enough for holding a target under lock-on; the full ENTITY_ZLOCK mark is
  // not needed.
  t->SetEntityFlag(ENTITY_SECONDARY_ZLOCK, true);
  EXPECT_TRUE(player->CanHoldLookTarget(t));
  player->SetZLock(false);
}

TEST_F(PlayerWorld, SettingTheSameTargetFadesTheAuraButSendsNoChange) {
  EMeshEntity* t = Make("Target", EVec3(0, 0, 100));
  player->SetLookTarget(t, false, false);
  // The first call queued a change. The queue has to be empty before the repeat, or its silence
  // could not be seen.
  player->GetScriptObject()->FreeMessages();
  player->SetLookTarget(t, false, false);
  EXPECT_TRUE(player->GetScriptObject()->GetMessageQueue().IsEmpty());
  player->SetLookTarget(nullptr, false, false);
  ASSERT_FALSE(player->GetScriptObject()->GetMessageQueue().IsEmpty());
  EXPECT_STREQ(player->GetScriptObject()->GetMessageQueue().GetHead()->GetName(), "LookTargetChanged");
}

TEST_F(PlayerWorld, LockOnPicksTheMarkedEntityTheCameraFaces) {
  ECamera camera;
  app.SetRenderCamera(&camera);
  player->GetPhysics()->SetPosition(EVec3(0, 0, 0));
  const EVec3 fwd = player->GetPhysics()->GetForward();
  // The camera sits 500 behind the player and 300 above him, and this direction points from there
  // straight at him.
  const EVec3 view = (fwd * 500.0f - EVec3(0, 300, 0)).SafeGetNormal();
  const EVec3 right = view.Cross(EVec3(0, 1, 0)).SafeGetNormal();
  camera.SetPosition(EVec3(0, 300, 0) - fwd * 500.0f);
  camera.SetRotation(right, right.Cross(view), view);
  // Has to follow the new position and rotation, since the matrices are worked out from both.
  camera.UpdateMatrices();
  // The unmarked entity is the nearer one, 300 against 600, so a choice by distance alone would
  // pick the wrong one.
  EMeshEntity* plain = Make("Plain", fwd * 300.0f);
  EMeshEntity* locked = Make("Locked", fwd * 600.0f);
  for (EMeshEntity* e : {plain, locked}) {
    e->SetBaseInterestLevel(1);
    File(e);
  }
  locked->SetEntityFlag(ENTITY_ZLOCK, true);
  player->SetZLock(true);
  EXPECT_TRUE(player->IsZLock());
  EXPECT_EQ(player->GetLookTarget(), locked);
  EXPECT_TRUE(player->GetEntityFlag(ENTITY_FIXEDLOOKTARGET));
  player->SetZLock(true);
  EXPECT_EQ(player->GetLookTarget(), locked);
  player->SetZLock(false);
  EXPECT_FALSE(player->IsZLock());
  EXPECT_FALSE(player->GetEntityFlag(ENTITY_FIXEDLOOKTARGET));
  // The script hears of each SetZLock call at once, even the repeated one that changes nothing.
  // The target change does not show here because it waits in the message queue.
  EXPECT_EQ(Log(), "zlock 1;zlock 1;zlock 0;");
  // The camera lives on this function's stack, so the app must let go of it before the test
  // returns.
  app.SetRenderCamera(nullptr);
}

TEST_F(PlayerWorld, ScriptFunctionsReachThePlayer) {
  Run("PlayerSetLookTargetSearchDist(FindScriptObject('Ruzi'), 1500)");
  EXPECT_EQ(player->GetLookBox().z, 1500.0f);
  // A call without the distance must leave the old value in place and not set it to 0.
  Run("PlayerSetLookTargetSearchDist(FindScriptObject('Ruzi'))");
  EXPECT_EQ(player->GetLookBox().z, 1500.0f);
  // No animation plays: both mode values are 0.
  player->SetPhysicsStateFlag(PHYSICSSTATE_ONGROUND);
  Run("gA, gB, gC = PlayerGetSuckStatus_LLLL(FindScriptObject('Ruzi'))");
  EXPECT_EQ(Num("gA"), 1.0f);
  EXPECT_EQ(Num("gB"), 0.0f);
  EXPECT_EQ(Num("gC"), 0.0f);
  Run("Cutscene_DisableBackpackBounce(1)");
  EXPECT_TRUE(player->GetKnapsack()->IsBounceDisabled());
  Run("Cutscene_DisableBackpackBounce(0)");
  EXPECT_FALSE(player->GetKnapsack()->IsBounceDisabled());
}

TEST_F(PlayerWorld, PolesAreIgnoredForAWhile) {
  EMeshEntity* pole = Make("Pole", EVec3(0, 0, 0));
  app.m_dSimElapsedTime = 10.0;
  player->IgnorePole(pole, 0.5f);
  EXPECT_TRUE(player->IsIgnoringPole(pole));
  EXPECT_FALSE(player->IsIgnoringPole(player));
  // The pole was ignored from 10.0 for 0.5 seconds. At exactly 10.5 the time is already up.
  app.m_dSimElapsedTime = 10.5;
  EXPECT_FALSE(player->IsIgnoringPole(pole));
}

// A player mesh: the body skeleton (root, spine, head end) and the helmet
// and pack skeletons of one joint each; a joint or skeleton named in
// szLeftOut is not written.
std::string PlayerMeshBytes(const std::string& szLeftOut) {
  PlbMeshDesc mesh;
  mesh.name = "Stand-in";
  SkeletonDesc body;
  body.name = "Body";
  for (const char* szJoint : {"rootJ_1", "spineJC_1", "headJEnd_1"}) {
    if (szLeftOut == szJoint) continue;
    SkeletonJointDesc j;
    j.name = szJoint;
    // Joints are stacked 10 apart by how many are already written: 0, 10, 20. With the spine left
    // out, the head end moves down to 10.
    j.position[1] = body.joints.empty() ? 0.0f : 10.0f * (float)body.joints.size();
    // The first joint is the root and has no parent. The others hang from joint 0 and not from the
    // one before, so the index stays valid when a joint is left out.
    j.parent = body.joints.empty() ? -1 : 0;
    body.joints.push_back(j);
  }
  mesh.skeletons.push_back(body);
  for (const char* szSkeleton : {"hatRoot_1", "PackRootJ_1"}) {
    if (szLeftOut == szSkeleton) continue;
    SkeletonDesc rig;
    rig.name = szSkeleton;
    SkeletonJointDesc j;
    j.name = std::string(szSkeleton) + "J";
    rig.joints.push_back(j);
    mesh.skeletons.push_back(rig);
  }
  const std::vector<uint8_t> bytes = MakeSingleMeshScene(mesh);
  // Built from a range and not from a C string, because the bytes can contain zeros that would cut
  // the text short.
  return std::string(bytes.begin(), bytes.end());
}

// A mesh that lacks a joint or skeleton of the helmet or the pack loses only
// that constraint, with a warning; the other constraint and the load itself
// stay.
TEST_F(PlayerWorld, AMeshWithoutAHelmetOrPackJointKeepsTheRestOfItsSetUp) {
  EMeshManager::Get();
  // The helmet and the pack differ when their skeleton is missing: the helmet's absence is warned
  // about, while a mesh without a pack loads silently.
  const struct {
    const char* szLeftOut;
    const char* szWarning;  // nullptr: no warning
    bool bHat, bPack;       // constrained afterwards
  } cases[] = {
      {"", nullptr, true, true},
      {"hatRoot_1", "has no skeleton 'hatRoot_1'", false, true},
      {"headJEnd_1", "has no joint 'headJEnd_1'", false, true},
      {"spineJC_1", "has no joint 'spineJC_1'", true, false},
      {"PackRootJ_1", nullptr, true, false},  // no pack: nothing to constrain
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szLeftOut);
    // Each case loads a file of its own name, so it cannot end up with the mesh of an earlier
    // case.
    const std::string file = "player" + std::to_string(i++) + ".plb";
    WriteFile(file, PlayerMeshBytes(c.szLeftOut));
    // Trace lines of earlier cases are still there, so the warnings of this load are counted as a
    // difference.
    const int before = CountLines("has no ");
    ASSERT_TRUE(player->SetupMesh(file.c_str(), kDATATYPE_LEVEL_MISC, false)) << AllLines();
    EMesh* mesh = player->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(CountLines("has no ") - before, c.szWarning ? 1 : 0) << AllLines();
    if (c.szWarning) {
      EXPECT_EQ(CountLines(c.szWarning), 1) << AllLines();
    }
    ESkeleton* hat = mesh->FindSkeleton("hatRoot_1");
    ESkeleton* pack = mesh->FindSkeleton("PackRootJ_1");
    // The last term matters when the joint is missing: the constraint and the joint looked up are
    // then both null and compare equal, which would pass for a constrained helmet.
    EXPECT_EQ(hat && hat->m_pConstraint == mesh->FindJoint("headJEnd_1") && hat->m_pConstraint, c.bHat);
    EXPECT_EQ(pack && pack->m_pConstraint == mesh->FindJoint("spineJC_1") && pack->m_pConstraint, c.bPack);
  }
  // The player outlives this test body, so it has to give up its mesh before the mesh manager is
  // destroyed.
  player->SetMesh(nullptr, false);
  EMeshManager::Destroy();
}

}  // namespace
