// The thought-bubble companion (creation, squish, rolling, action changes,
// light, cloud placement), its ball trail and the bouncing backpack with
// its spring-mass system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Entity/KnapsackConstants.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PowerEntities.h"
#include "Entity/SpringMassSystem.h"
#include "Game/ControlHandler.h"
#include "JanWriter.h"
#include "ScriptVM/tests/ScriptJointMesh.h"
#include "ScriptVM/tests/ScriptPhysicsWorld.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/SkelAnimInstance.h"

namespace {

// A control handler that only answers its type.
class TypeOnlyHandler : public EControlHandler {
public:
  TypeOnlyHandler(GameApp* pApp, CONTROL_HANDLER_TYPE eType) : EControlHandler(pApp), m_eType(eType) {}
  CONTROL_HANDLER_TYPE Type() override { return m_eType; }
  void HandleControls_Internal(Input&) override {}
  CONTROL_HANDLER_TYPE m_eType;
};

// Writes an action table as text: a header entry for each bubble state, then one transition for
// each ordered pair of different states. With 23 states that is 23 · 22 = 506 transitions, so a
// test can go straight from one state to another.
std::string BubbleTable() {
  std::string s = "ActionFile\n";
#define COMPANION_STATE(id, name) s += std::string(name) + "\n0\n";
  MESHENTITY_BUBBLE_ACTIONS(COMPANION_STATE)
#undef COMPANION_STATE
  s += "[EndHeaders]\n";
  const int n = 23;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j) s += "[" + std::to_string(i) + "," + std::to_string(j) + "]\n4\n";
  return s + "[End]\n";
}

// A physics world with a player and the thought bubble that comes with it. The bubble's script
// callbacks append to gLog, which lets tests check which callbacks ran and in what order.
class CompanionWorld : public ScriptPhysicsTest {
protected:
  void SetUp() override {
    ScriptPhysicsTest::SetUp();
    // The flag is global, so its value is saved here and put back in TearDown. Clearing it makes
    // the bubble's action ids resolve again, against the table written below.
    m_bSavedResolved = meshentityactions::g_bBubbleActionsResolved;
    meshentityactions::g_bBubbleActionsResolved = false;
    ASSERT_TRUE(EAnimManager::Create(0));
    WriteClass("Ruzi", "");
    WriteClass("ParticleEmitter", "");
    WriteClass("ThoughtBubble",
               "  o.onBubbleUpdate = function(self, s, r) Log('update ' .. r) end\n"
               "  o.onRollStart = function(self) Log('rollstart') end\n"
               "  o.onRollEnd = function(self) Log('rollend') end\n"
               "  o.onDoubleJumpStart = function(self) Log('djstart') end\n"
               "  o.onDoubleJumpEnd = function(self) Log('djend') end\n");
    // The script classes and the action table have to be on disk before the player is created,
    // because the bubble is fetched from that player straight afterwards.
    WriteFile("anims/Thought_Bubble/ThoughtBubble.asd", BubbleTable());
    player = EPlayerEntity::Create(app.m_pMainDomain, "Ruzi");
    ASSERT_NE(player, nullptr);
    app.m_pPlayer = player;
    player->Reset();
    bubble = player->GetBubble();
    ASSERT_NE(bubble, nullptr);
    // Drops whatever the setup itself logged, so each test starts with an empty log.
    Run("gLog = ''");
  }
  void TearDown() override {
    // Tests install a handler that lives on their own stack and is gone by now, so the pointer is
    // cleared before the base teardown runs.
    app.m_pControlHandler = nullptr;
    ScriptPhysicsTest::TearDown();
    EAnimManager::Destroy();
    meshentityactions::g_bBubbleActionsResolved = m_bSavedResolved;
  }
  // The player rides the ball on the ground.
  void Ride(TypeOnlyHandler& ball) {
    // Keeps a pointer to the caller's handler, which must outlive the frames run with it.
    app.m_pControlHandler = &ball;
    player->SetPhysicsStateFlag(PHYSICSSTATE_RIDINGBALL);
    player->SetPhysicsStateFlag(PHYSICSSTATE_ONGROUND);
  }
  // One frame of the bubble alone (the player counts as run already).
  void Frame(float ms) {
    player->ResetFrameCount();
    app.m_iFrameCount = 0;
    bubble->ProcessFrame(ms);
  }
  std::string Log() { return Str("gLog"); }

  EPlayerEntity* player = nullptr;
  EThoughtBubbleEntity* bubble = nullptr;
  bool m_bSavedResolved = false;
};

TEST_F(CompanionWorld, CreatesItsSixEmittersAndStartsInactive) {
  struct {
    EEntity* e;
    const char* szName;
    const char* szField;
    bool bSoft;
    int iMax;
  } expected[] = {
      {bubble->GetRollEmitter(), "Thought_Bubble_Roll", "rollEmitter", false, 4500},
      {bubble->GetSpiroEmitter(), "Thought_Cloud", "spiroEmitter", false, 2400},
      {bubble->GetSubCloudEmitter(0), "Thought_SubCloud_0", "subEmitter0", true, 100},
      {bubble->GetSubCloudEmitter(1), "Thought_SubCloud_1", "subEmitter1", true, 100},
      {bubble->GetSubCloudEmitter(2), "Thought_SubCloud_2", "subEmitter2", true, 100},
      {bubble->GetJumpEmitter(), "Thought_Bubble_Spring", "jumpEmitter", false, 2000},
  };
  for (const auto& x : expected) {
    SCOPED_TRACE(x.szName);
    ASSERT_NE(x.e, nullptr);
    EXPECT_STREQ(x.e->GetName(), x.szName);
    EXPECT_EQ(x.e->IsA(ESoftLineParticleEntity::StaticClass()), x.bSoft);
    EXPECT_TRUE(x.e->IsA(ELineParticleEntity::StaticClass()));
    auto* p = static_cast<ELineParticleEntity*>(x.e);
    // Inactive emitters keep their count for when they wake.
    EXPECT_EQ(std::max(p->GetMaxParticles(), p->GetDeferredMaxParticles()), x.iMax);
    EXPECT_FALSE(p->GetActive());
    EXPECT_TRUE(p->GetFlag(kPARTICLEEMITTER_POINTSPRITE | kPARTICLEEMITTER_NOPHYSICS | kPARTICLEEMITTER_ALWAYSDRAW));
    ASSERT_NE(x.e->GetScriptObject(), nullptr);
    // The emitter must also be reachable from Lua, as a field of the bubble's script object.
    EXPECT_EQ(Str(std::string("FindScriptObject('ThoughtBubble').") + x.szField + " ~= nil"), "1");
  }
  EXPECT_TRUE(bubble->GetSpiroEmitter()->GetFlag(kPARTICLEEMITTER_POSTONLY | kPARTICLEEMITTER_NOZBUFFER));
  EXPECT_FALSE(bubble->GetJumpEmitter()->GetFlag(kPARTICLEEMITTER_POSTONLY));

  // Visibility and glare are moved away from their reset values first, so the checks below show
  // that the reset really writes them.
  bubble->SetVisible(true);
  bubble->SetGlare(0.0f, 0.0f);
  bubble->ResetThoughtBubble();
  EXPECT_FALSE(bubble->GetVisible());
  // Without this check the next comparison could pass on two equal values of 0xFFFF.
  EXPECT_NE(kBAS_Inactive, 0xFFFF);
  EXPECT_EQ(bubble->GetCurAction(), kBAS_Inactive);
  EXPECT_FLOAT_EQ(bubble->GetGlare(), 0.4f);
  EXPECT_EQ(app.GetThoughtBubble1(), nullptr);  // the application holds none yet
  app.m_pThoughtBubble = bubble;
  EXPECT_EQ(app.GetThoughtBubble1(), bubble);
  app.m_pThoughtBubble = nullptr;
}

// Follows the squish and its speed frame by frame. Moving 10 units in 25 ms is 400 units/s, and
// reaching that from standstill within one frame is 400 / 0.025 = 16000 units/s².
TEST_F(CompanionWorld, SquishSpringsWithThePlayersAcceleration) {
  TypeOnlyHandler ball(&app, kCONTROL_BALL);
  Ride(ball);
  Frame(25.0f);  // still
  EXPECT_FLOAT_EQ(bubble->GetSquish(), 1.0f);
  bubble->AddPlayerMovement(EVec3(0, 10, 0));
  Frame(25.0f);
  EXPECT_NEAR(bubble->GetPlayerAcceleration().y, 16000.0f, 0.5f);
  // The squish moves by the mean of the old and new speed: 1 + (0 - 8) / 2 · 0.025 = 0.9. The next
  // frame follows the same rule: 0.9 + (-8 + 2.2) / 2 · 0.025 = 0.8275.
  EXPECT_NEAR(bubble->GetSquish(), 0.9f, 1e-5f);
  EXPECT_NEAR(bubble->GetSquishP(), -8.0f, 1e-4f);
  Frame(25.0f);
  EXPECT_NEAR(bubble->GetSquish(), 0.82750f, 1e-4f);
  EXPECT_NEAR(bubble->GetSquishP(), 2.1996f, 1e-3f);
  // A frame of no time changes nothing.
  Frame(0.0f);
  EXPECT_NEAR(bubble->GetSquish(), 0.82750f, 1e-4f);
  // Hard shoves never leave the bounds.
  for (int i = 0; i < 40; ++i) {
    // Alternating shoves of 400 units reverse the velocity from one frame to the next, which gives
    // accelerations far beyond what the spring could absorb without its limits.
    bubble->AddPlayerMovement(EVec3(0, (i % 2) ? 400.0f : -400.0f, 0));
    Frame(25.0f);
    EXPECT_GE(bubble->GetSquish(), 0.2f);
    EXPECT_LE(bubble->GetSquish(), 1.1f);
    EXPECT_LE(std::fabs(bubble->GetSquishP()), 10.0f);
  }
  // Not ridden: round and still.
  app.m_pControlHandler = nullptr;
  Frame(25.0f);
  EXPECT_EQ(bubble->GetSquish(), 1.0f);
  EXPECT_EQ(bubble->GetSquishP(), 0.0f);
}

TEST_F(CompanionWorld, RollsOneRadianPerFiftyUnitsAtMostSixtyDegrees) {
  const struct {
    float fMove, fDegrees;
  } cases[] = {{50.0f, 57.2958f}, {100.0f, 60.0f}, {10.0f, 11.4592f}};
  player->GetPhysics()->SetPosition(EVec3(0, 0, 0));
  ASSERT_TRUE(bubble->SetNewActionEx(kBAS_Roll, nullptr, true, nullptr));
  for (const auto& k : cases) {
    SCOPED_TRACE(k.fMove);
    const EMat4 before = bubble->GetPhysics()->GetAbsTrans().GetRotation();
    bubble->AddPlayerMovement(EVec3(0, 0, k.fMove));
    Frame(25.0f);
    const EMat4 after = bubble->GetPhysics()->GetAbsTrans().GetRotation();
    // Elements 4 to 6 hold the up axis. Movement along z tips that axis within a plane, so the
    // angle between the old and new up vectors is the whole rotation.
    const EVec3 a(before.m[4], before.m[5], before.m[6]), b(after.m[4], after.m[5], after.m[6]);
    EXPECT_NEAR(GetAngleBetween(a, b), k.fDegrees, 0.01f);
  }
  // With the player at the origin the ball's centre sits 50 below, the same 50 that serves as its
  // rolling radius.
  EXPECT_EQ(bubble->GetPosition(), EVec3(0, -50, 0));
}

TEST_F(CompanionWorld, LeavingTheRollNotifiesTheScriptAndDimsTheLight) {
  EBallTrailEntity* trail = static_cast<EBallTrailEntity*>(EBallTrailEntity::Create(app.m_pMainDomain, "Tail"));
  bubble->SetTrail(trail);
  EXPECT_EQ(trail->GetOwner(), bubble);
  ASSERT_TRUE(bubble->SetNewActionEx(kBAS_Roll, nullptr, true, nullptr));
  EXPECT_TRUE(trail->IsEnabled());
  // The fixture may give the bubble no mesh, so the flag is checked just when there is one.
  EXPECT_TRUE(bubble->GetMesh() == nullptr || (bubble->GetMesh()->GetFlags() & EMesh::kFLAG_OwnerTrans));
  EXPECT_EQ(Log(), "rollstart;");
  Run("gLog = ''");
  ASSERT_TRUE(bubble->SetNewActionEx(kBAS_Inactive, nullptr, true, nullptr));
  // The order counts: leaving the roll sends a last update with a rotation of 0 before the end
  // callback, so the script does not keep a stale roll speed.
  EXPECT_EQ(Log(), "update 0;rollend;");
  EXPECT_FALSE(trail->IsEnabled());
  EXPECT_TRUE(bubble->IsDimming());

  Run("gLog = ''");
  // Starting another visible action must cancel the dimming that leaving the roll began. The
  // double jump logs its own pair of callbacks and no update.
  ASSERT_TRUE(bubble->SetNewActionEx(kBAS_Double_Jump, nullptr, true, nullptr));
  EXPECT_TRUE(bubble->GetVisible());
  EXPECT_FALSE(bubble->IsDimming());
  ASSERT_TRUE(bubble->SetNewActionEx(kBAS_Inactive, nullptr, true, nullptr));
  EXPECT_EQ(Log(), "djstart;djend;");
}

TEST_F(CompanionWorld, TheHumPlaysOnFromOpeningToFloatingOnly) {
  // Records plays and stops as text in call order, so one string comparison covers both which cues
  // were used and their sequence.
  struct Recorder : ESoundManager {
    int PlaySoundCue(uint32_t uCue, uint32_t, bool) override {
      log += "play " + std::to_string(uCue) + ";";
      return 1;
    }
    void StopSoundCue(uint32_t uCue, uint32_t, uint32_t) override { log += "stop " + std::to_string(uCue) + ";"; }
    std::string log;
  } sound;
  app.m_pSoundManager = &sound;
  // Slot i gets cue 100 + i, so a logged number names its slot: 107, 114 and 116 are slots 7, 14
  // and 16. Cue 114 is the one that has to last beyond the opening.
  for (int i = 0; i < GameApp::kNUM_STARTUP_SOUND_CUES; ++i) app.m_auStartupSoundCues[i] = 100 + i;
  ASSERT_TRUE(bubble->SetNewActionEx(kBAS_Open_Psi_Float, nullptr, true, nullptr));
  EXPECT_EQ(sound.log, "play 107;play 114;play 116;");
  EXPECT_TRUE(bubble->GetVisible());
  sound.log.clear();
  ASSERT_TRUE(bubble->SetNewActionEx(kBAS_Psi_Float, nullptr, true, nullptr));
  // Going from opening to floating must neither stop the hum nor start it a second time.
  EXPECT_EQ(sound.log, "");
  ASSERT_TRUE(bubble->SetNewActionEx(kBAS_Close_Psi_Float, nullptr, true, nullptr));
  EXPECT_EQ(sound.log, "stop 114;");
  sound.log.clear();
  // The second way out: cutting the opening short by going inactive has to stop the hum just as
  // closing does.
  ASSERT_TRUE(bubble->SetNewActionEx(kBAS_Open_Psi_Float, nullptr, true, nullptr));
  sound.log.clear();
  ASSERT_TRUE(bubble->SetNewActionEx(kBAS_Inactive, nullptr, true, nullptr));
  EXPECT_EQ(sound.log, "stop 114;");
  // The recorder is a local variable, so the application must let go of it before the test
  // returns.
  app.m_pSoundManager = nullptr;
}

TEST_F(CompanionWorld, ThePointLightComesOnceAndDimsOutInFourteenFrames) {
  // The mesh manager and the light managers have to exist before a mesh is set and a light is
  // added to it. They are taken down again at the end, after the mesh has been deleted.
  EMeshManager::Get();
  app.createLightManagers();
  bubble->SetMesh(THE_EMPTY_MESH, false);
  EMesh* mesh = bubble->GetMesh();
  ASSERT_NE(mesh, nullptr);
  // Held as an instance: with a light it is no longer a bare empty mesh.
  mesh->Instantiate();
  bubble->EnableLight();
  // The second call must find the existing light and add no other.
  bubble->EnableLight();
  ASSERT_EQ(bubble->GetMesh()->GetNumLights(), 1);
  ELight* light = bubble->GetMesh()->GetLight(0);
  EXPECT_EQ(light->m_eType, kLIGHTTYPE_POINT);
  EXPECT_EQ(light->m_vColor, EVec3(0.9f, 0.7f, 0.0f));
  EXPECT_EQ(light->m_fRange, 1000.0f);
  EXPECT_EQ(light->m_fIntensity, 1.0f);
  EXPECT_EQ(light->GetFlags() & 0x81u, 0x81u);
  bubble->StartDimming();
  int frames = 0;
  // The limit of 100 frames ends the loop if the light never dims, so the test fails instead of
  // hanging.
  while (light->m_fIntensity > 0.0f && frames < 100) {
    Frame(25.0f);
    ++frames;
  }
  // After 13 frames of 25 ms, or 325 ms, some light is left; the 14th frame puts it out and also
  // ends the dimming state.
  EXPECT_EQ(frames, 14);
  EXPECT_FALSE(bubble->IsDimming());
  // The bubble drops its pointer first, because the mesh is deleted by hand on the next line.
  bubble->SetMesh(nullptr, false);
  delete mesh;
  app.releaseLightManagers();
  EMeshManager::Destroy();
}

// Pins two view angles: 150 gives scale 1 at distance 350, and 75 gives scale 1.5 at distance 900.
// The course between them is not tested.
TEST(CompanionCloud, SitsNearerAndSmallerWithAWideView) {
  float s = 0, d = 0;
  EThoughtBubbleEntity::CloudScaleAndDistance(150.0f, s, d);
  EXPECT_FLOAT_EQ(s, 1.0f);
  EXPECT_FLOAT_EQ(d, 350.0f);
  EThoughtBubbleEntity::CloudScaleAndDistance(75.0f, s, d);
  EXPECT_FLOAT_EQ(s, 1.5f);
  EXPECT_FLOAT_EQ(d, 900.0f);
}

// ---- The tail ----

class TrailWorld : public CompanionWorld {
protected:
  void SetUp() override {
    CompanionWorld::SetUp();
    trail = static_cast<EBallTrailEntity*>(EBallTrailEntity::Create(app.m_pMainDomain, "Tail"));
    ASSERT_NE(trail, nullptr);
    ASSERT_EQ(trail->GetNumMeshes(), 3);
    player->GetPhysics()->SetPosition(EVec3(0, 0, 0));
    bubble->GetPhysics()->SetPosition(EVec3(0, 100, 0));
  }
  EBallTrailEntity* trail = nullptr;
};

TEST_F(TrailWorld, LongFramesAreCappedAndTheTailCurlsBehind) {
  // The expected positions rely on this: with the player facing +z, "behind" means negative z.
  ASSERT_EQ(player->GetPhysics()->GetForward(), EVec3(0, 0, 1));
  bubble->SetTrail(trail);
  trail->SetEnabled(true);
  // Enabling the trail gathers all three balls at the bubble, which gives a known starting point.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(trail->GetBall(i).m_vPosition, EVec3(0, 100, 0));
  trail->ProcessFrame(100.0f);
  const EVec3 first = trail->GetBall(0).m_vPosition;
  EXPECT_NEAR(first.x, 0.0f, 1e-3f);
  EXPECT_NEAR(first.y, 99.529f, 1e-3f);
  EXPECT_NEAR(first.z, -7.207f, 1e-3f);

  // The same from the start with a long frame.
  trail->SetEnabled(false);
  // The stretch speeds left by the first run are cleared by hand, so that the second run starts
  // from the same state.
  for (int i = 0; i < 3; ++i) {
    trail->GetBall(i).m_fStretchSpeed = 0.0f;
  }
  trail->SetEnabled(true);
  trail->ProcessFrame(1000.0f);
  // One frame of 1000 ms lands exactly where one of 100 ms did, which shows that longer frames are
  // cut to a common limit.
  EXPECT_EQ(trail->GetBall(0).m_vPosition, first);

  for (int i = 0; i < 600; ++i) {
    trail->ProcessFrame(1000.0f / 30.0f);
    EVec3 anchor(0, 100, 0);
    for (int b = 0; b < 3; ++b) {
      const MiniBall& ball = trail->GetBall(b);
      // Each link is measured from the ball before it, the first from the bubble, and may stretch
      // to 1.5 times its rest distance at most.
      EXPECT_LE((ball.m_vPosition - anchor).Length(), 1.5f * ball.m_fRestDistance + 1e-3f);
      anchor = ball.m_vPosition;
    }
  }
  const EVec3 rest = trail->GetBall(0).m_vPosition;
  // After 600 frames, or 20 s, the tail has settled. 19.5 down and 62.006 back make a first link
  // of √(19.5² + 62.006²) = 65 units.
  EXPECT_NEAR(100.0f - rest.y, 19.5f, 0.05f);
  EXPECT_NEAR(-rest.z, 62.006f, 0.05f);
}

TEST_F(TrailWorld, AnEnabledTrailWithoutALiveOwnerSkipsItsFrame) {
  trail->SetEnabled(true);
  const EVec3 before = trail->GetBall(0).m_vPosition;
  trail->ProcessFrame(25.0f);  // no owner
  EXPECT_EQ(trail->GetBall(0).m_vPosition, before);
  trail->SetOwner(bubble);
  // The second case has an owner but no player to take a direction from. The player is put back
  // before the teardown.
  app.m_pPlayer = nullptr;  // the owner has no player
  trail->ProcessFrame(25.0f);
  EXPECT_EQ(trail->GetBall(0).m_vPosition, before);
  app.m_pPlayer = player;
}

TEST_F(TrailWorld, BallsThatSinkTowardTheFloorRestNineAboveIt) {
  // The level's floor at y 0, written as a collision tree; the bubble 20
  // above it, so the curled tail (19.5 below the bubble) reaches it.
  BuildFloor();
  bubble->GetPhysics()->SetPosition(EVec3(0, 20, 0));
  bubble->SetTrail(trail);
  trail->SetEnabled(true);
  // The first frame leaves the balls above the clearance: no lift.
  trail->ProcessFrame(100.0f);
  // The same drop of 0.471 as in the test without a floor, where the ball went from 100 to 99.529.
  EXPECT_NEAR(trail->GetBall(0).m_vPosition.y, 19.529f, 1e-3f);
  // Where the ground query of a ball sinking through y 0 reports the floor.
  ECollide probe(nullptr);
  probe.dwFlags |= kCOLLIDEFLAG_IgnoreSpheres;  // as the trail asks
  ASSERT_TRUE(ECollisionManager::sm_CM.LineCheck(EVec3(0, 79, -30), EVec3(0, -10, -30), probe, nullptr, 0.0f));
  // The expected height comes from the query's own hit point and not from the floor's nominal 0,
  // because the two can differ slightly.
  const float fLifted = probe.vEnd.y + 9.0f;
  EXPECT_NEAR(probe.vEnd.y, 0.0f, 1.0f);
  // Without the floor ball 0 would come to rest at y 0.5 and the others
  // lower still; with it no ball goes below 9 above the floor, and each is
  // put 9 above the query's hit in the frames it sinks toward the floor
  // (the query's hit lies a little back along the line, depending on
  // where the line starts).
  int lifted[3] = {0, 0, 0};
  for (int i = 0; i < 600; ++i) {
    trail->ProcessFrame(1000.0f / 30.0f);
    for (int b = 0; b < 3; ++b) {
      const float y = trail->GetBall(b).m_vPosition.y;
      EXPECT_GE(y, 9.0f - 1e-3f) << "ball " << b << " frame " << i;
      if (std::fabs(y - fLifted) < 1e-3f) ++lifted[b];
    }
  }
  EXPECT_GT(lifted[0] + lifted[1] + lifted[2], 0);
  for (int b = 0; b < 3; ++b) {
    EXPECT_LE(trail->GetBall(b).m_vPosition.y, fLifted + 1e-3f) << "ball " << b;  // down on the floor
    EXPECT_LT(trail->GetBall(b).m_vPosition.z, 0.0f) << "ball " << b;  // still behind the player
  }
  // High above the floor the balls hang free again.
  bubble->GetPhysics()->SetPosition(EVec3(0, 300, 0));
  for (int i = 0; i < 600; ++i) trail->ProcessFrame(1000.0f / 30.0f);
  EXPECT_NEAR(300.0f - trail->GetBall(0).m_vPosition.y, 19.5f, 0.05f);
}

TEST(BallTrail, ExpSlerpKeepsTheLinkLength) {
  const EVec3 from(0, 0, 0), to(10, 0, 0);
  // A rate of 2 for 0.25 s covers half of the 90 degrees between the link and the target
  // direction. At 45 degrees x and y are equal, and the length stays 10.
  const EVec3 r = EBallTrailEntity::_ExpSlerp(from, to, EVec3(0, 1, 0), 2.0f, 0.25f);
  EXPECT_NEAR((r - from).Length(), 10.0f, 1e-3f);
  EXPECT_NEAR(r.x, r.y, 1e-3f);  // half way round
  // Rate times time is 10 here, far more than a full turn to the target, yet the link stops at the
  // target direction instead of swinging past it.
  const EVec3 all = EBallTrailEntity::_ExpSlerp(from, to, EVec3(0, 1, 0), 10.0f, 1.0f);
  EXPECT_NEAR(all.y, 10.0f, 1e-3f);
}

// ---- The backpack ----

class KnapsackWorld : public CompanionWorld {
protected:
  void SetUp() override {
    CompanionWorld::SetUp();
    pack = player->GetKnapsack();
    ASSERT_NE(pack, nullptr);
    ASSERT_NE(pack->GetSpringSystem(), nullptr);
  }
  void TearDown() override {
    // The constants are global, so the defaults are restored in index order for the tests that
    // follow.
    const float defaults[] = {15, 800, 11, 100, 50, 100};
    for (int i = 0; i < KNAPSACK_NUM_CONSTANTS; ++i) SetKnapsackConstant((KNAPSACK_CONSTANT)i, defaults[i]);
    CompanionWorld::TearDown();
  }
  // Mass 4 is the one that moves; masses 0 to 3 are anchors and stay still.
  float X() { return pack->GetSpringSystem()->GetMass(4).position.x; }
  EKnapsackEntity* pack = nullptr;
};

TEST_F(KnapsackWorld, APushMovesTheFreeMassAndItSettles) {
  pack->deflect(3000.0f, 0.0f);
  pack->GetSpringSystem()->Update(0.02f);
  // One step by hand: 3000 / 15 = 200 units/s², times 0.02 is a speed of 4, damped by 1 - 11 ·
  // 0.02 = 0.78 to 3.12, which moves the mass 3.12 · 0.02 = 0.0624.
  EXPECT_NEAR(X(), 0.0624f, 1e-4f);
  pack->GetSpringSystem()->Update(0.02f);
  EXPECT_NEAR(X(), 0.17140f, 1e-4f);
  for (int i = 0; i < 2000; ++i) pack->GetSpringSystem()->Update(0.02f);
  // At rest the springs balance the push. Two springs of 800 give roughly 3000 / 1600 = 1.875,
  // close to the value expected here.
  EXPECT_NEAR(X(), 1.8747f, 1e-3f);
  // A frame of no time still works out the animation frames, here 1 + 1.8747 / 100 = 1.0187.
  pack->ProcessFrame(0.0f);
  EXPECT_NEAR(pack->GetLeftRightFrame(), 1.0187f, 1e-4f);
  EXPECT_EQ(pack->GetSpringSystem()->GetMass(4).position.z, 0.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pack->GetSpringSystem()->GetMass(i).velocity, EVec3(0, 0, 0));
}

TEST(SpringMassSystem, DampingStopsAndTheRangeHolds) {
  CSpringMassSystem sys(0, 1);
  mass_s& m = sys.GetMass(0);
  m.mass = 1.0f;
  m.damping = 60.0f;  // x dt 0.02 > 1
  m.velocity = EVec3(5, 0, 0);
  // 60 · 0.02 = 1.2 would turn the speed round, so the damping stops the mass at 0 instead. The
  // position stays put as well, so damping acts before the move.
  sys.Update(0.02f);
  EXPECT_EQ(m.velocity, EVec3(0, 0, 0));
  EXPECT_EQ(m.position, EVec3(0, 0, 0));

  m.damping = 0.0f;
  m.velocity = EVec3(20000, -30000, 7);
  // Unlimited, x would reach 400 and y -600. Both are held at 100 from the centre and lose their
  // speed, while z stays within range and keeps its 7.
  sys.Update(0.02f);
  EXPECT_EQ(m.position.x, 100.0f);
  EXPECT_EQ(m.position.y, -100.0f);
  EXPECT_EQ(m.velocity.x, 0.0f);
  EXPECT_EQ(m.velocity.y, 0.0f);
  EXPECT_EQ(m.velocity.z, 7.0f);
}

TEST(Knapsack, FramesFollowTheFreeMass) {
  const struct {
    float x, y, lr, ud;
  } cases[] = {{0, 0, 1, 1}, {0, -25, 1, 1.5f}, {0, -50, 1, 2}, {0, 30, 1, 0.4f}, {0, 80, 1, 0}, {150, 0, 2, 1}, {-50, 0, 0.5f, 1}};
  for (const auto& k : cases) {
    float lr = 0, ud = 0;
    EKnapsackEntity::FramesFor(k.x, k.y, 100.0f, lr, ud);
    EXPECT_FLOAT_EQ(lr, k.lr) << k.x << "," << k.y;
    EXPECT_FLOAT_EQ(ud, k.ud) << k.x << "," << k.y;
  }
}

TEST_F(KnapsackWorld, DisabledBothFramesAreTwo) {
  pack->DisableBounce(true);
  pack->ProcessFrame(20.0f);
  EXPECT_EQ(pack->GetLeftRightFrame(), 2.0f);
  EXPECT_EQ(pack->GetUpDownFrame(), 2.0f);
  pack->DisableBounce(false);
  pack->ProcessFrame(20.0f);
  EXPECT_EQ(pack->GetUpDownFrame(), 1.0f);
}

TEST_F(KnapsackWorld, TheFirstAnchorOnlyRecordsAndLaterOnesPush) {
  // There is no earlier anchor to compare with, so a large first position must not be taken for a
  // sudden movement.
  pack->UpdatePosition(EVec3(500, 300, 100), 0.02f);
  EXPECT_EQ(pack->GetSpringSystem()->GetMass(4).externalForce, EVec3(0, 0, 0));
  pack->UpdatePosition(EVec3(500, 300, 100), 0.0f);  // no time: nothing
  pack->UpdatePosition(EVec3(500, 300, 100), 0.02f);
  EXPECT_EQ(pack->GetSpringSystem()->GetMass(4).externalForce, EVec3(0, 0, 0));
  // Moving right at 1 unit per step: 2500 units/s² at once, pushed left.
  pack->UpdatePosition(EVec3(501, 300, 100), 0.02f);
  const EVec3 right = player->GetPhysics()->GetRight();
  // 1 unit in 0.02 s is 50 units/s, gained within one step: 50 / 0.02 = 2500. The force is that
  // times 100, against the movement and measured along the player's right axis.
  EXPECT_NEAR(pack->GetSpringSystem()->GetMass(4).externalForce.x, -100.0f * 2500.0f * right.x, 0.5f);
}

TEST_F(KnapsackWorld, AMassOrRangeOfZeroIsRefused) {
  for (KNAPSACK_CONSTANT c : {KNAPSACK_MASS, KNAPSACK_RANGE}) {
    const float before = GetKnapsackConstant(c);
    // Counts the messages already there, so just the two refusals below are checked.
    const int traced = CountLines("must be above 0");
    SetKnapsackConstant(c, 0.0f);
    SetKnapsackConstant(c, -3.0f);
    EXPECT_EQ(GetKnapsackConstant(c), before);
    EXPECT_EQ(CountLines("must be above 0") - traced, 2);
  }
  SetKnapsackConstant(KNAPSACK_DAMPING, 0.0f);
  EXPECT_EQ(GetKnapsackConstant(KNAPSACK_DAMPING), 0.0f);
  // The script function follows the same rule: constant 0 is the mass, and it keeps its default of
  // 15.
  Run("SetKnapsackConstant(0, 0)");
  EXPECT_EQ(GetKnapsackConstant(KNAPSACK_MASS), 15.0f);
}

// The two bounce animations, written as the sample's are (frame 0 at one
// end, 1 at rest, 2 at the other), on a player mesh with the pack's
// skeleton: the springs choose the frames the player's mesh shows.
TEST_F(KnapsackWorld, TheSpringsDriveTheBounceAnimationsAndWriteTheRestFrameOnce) {
  const struct {
    const char* szFile;
    const char* szKeys;
  } anims[] = {{"anims/divuroz/pack/packbounce_up_dn.jan", "pos 0: 0 8 0, 1: 0 0 0, 2: 0 -8 0\n"},
               {"anims/divuroz/pack/packbounce_lf_rt.jan", "pos 0: -8 0 0, 1: 0 0 0, 2: 8 0 0\n"}};
  for (const auto& a : anims) {
    JanAnim anim;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ParseJanText(std::string("version 201\nlength 3\njoint PackRootJ_1J 0\n") + a.szKeys, anim, error))
        << error;
    ASSERT_TRUE(WriteJan(anim, bytes, error)) << error;
    WriteFile(a.szFile, std::string(bytes.begin(), bytes.end()));
  }
  EMeshManager::Get();
  EMesh* mesh = MakeJointMesh(true);
  player->SetMesh(mesh, false);
  // Comes after both animation files are written and the mesh is set, since the animations are
  // loaded for the player's current mesh.
  pack->InitAnims();
  ESkelAnim* ud = pack->GetUpDownAnim();
  ESkelAnim* lr = pack->GetLeftRightAnim();
  ASSERT_NE(ud, nullptr) << AllLines();
  ASSERT_NE(lr, nullptr) << AllLines();
  for (ESkelAnim* a : {ud, lr}) {
    EXPECT_TRUE(a->IsManualFrame());
    EXPECT_TRUE(a->IsLocked());
  }

  // A push to the right and down shows on both animations.
  pack->deflect(3000.0f, -3000.0f);
  // 50 frames of 20 ms, one second, are enough to carry both frames clear of rest. Pushing down
  // raises the up-down frame, since frame 2 is the lower end.
  for (int i = 0; i < 50; ++i) pack->ProcessFrame(20.0f);
  EXPECT_GT(lr->GetFrame(), 1.01f);
  EXPECT_GT(ud->GetFrame(), 1.01f);
  EXPECT_EQ(lr->GetFrame(), pack->GetLeftRightFrame());
  EXPECT_EQ(ud->GetFrame(), pack->GetUpDownFrame());

  // Let go, the pack settles: the animations end at the rest frame, not at
  // the last frame written outside the band round it.
  pack->deflect(0.0f, 0.0f);
  for (int i = 0; i < 3000; ++i) pack->ProcessFrame(20.0f);
  EXPECT_EQ(lr->GetFrame(), 1.0f);
  EXPECT_EQ(ud->GetFrame(), 1.0f);

  // Disabled both show frame 2; enabled again at rest, frame 1 at once.
  pack->DisableBounce(true);
  pack->ProcessFrame(20.0f);
  EXPECT_EQ(lr->GetFrame(), 2.0f);
  EXPECT_EQ(ud->GetFrame(), 2.0f);
  pack->DisableBounce(false);
  pack->ProcessFrame(20.0f);
  EXPECT_EQ(lr->GetFrame(), 1.0f);
  EXPECT_EQ(ud->GetFrame(), 1.0f);

  player->SetMesh(nullptr, false);  // lets the mesh go
  // Initialising again without a mesh must clear the old animation pointers, which belonged to the
  // mesh just let go.
  pack->InitAnims();
  EXPECT_EQ(pack->GetUpDownAnim(), nullptr);
  EMeshManager::Destroy();
}

TEST_F(KnapsackWorld, APlayerMeshWithoutThePackSkeletonShowsNoBounce) {
  EMeshManager::Get();
  player->SetMesh(THE_EMPTY_MESH, false);
  // The missing first letter lets the search match both "Error" and "error".
  const int errors = CountLines("rror");
  pack->InitAnims();
  EXPECT_EQ(pack->GetUpDownAnim(), nullptr);
  EXPECT_EQ(pack->GetLeftRightAnim(), nullptr);
  pack->deflect(3000.0f, 0.0f);
  // With no animations to write to, the springs still have to run through a frame without logging
  // an error.
  pack->ProcessFrame(20.0f);
  EXPECT_EQ(CountLines("rror"), errors);
  player->SetMesh(nullptr, false);
  EMeshManager::Destroy();
}

}  // namespace
