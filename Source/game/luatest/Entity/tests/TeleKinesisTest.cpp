// The telekinesis claw: its helpers, level meshes, states, targets, the
// search under it, the arc, its pose and its light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Entity/TeleKinesisEntity.h"
#include "Game/TKControlHandler.h"
#include "JanWriter.h"
#include "Path/SplineController.h"
#include "PlbWriter.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/tests/ScriptJointMesh.h"
#include "ScriptVM/tests/ScriptPhysicsWorld.h"
#include "VERirezo/AnimManager.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Model.h"
#include "VERirezo/tests/QuadGeometry.h"
#include "Path/PathManager.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace {

// Compares axis by axis, so a failure names the component that is off. The default tolerance of
// 0.01 suits world positions; for unit vectors callers pass 1e-3 to 1e-5, since 0.01 there would
// hide a small turn. A failure is reported at these lines and not at the caller's, which is why
// the loops over case tables set SCOPED_TRACE.
void ExpectVec(const EVec3& a, const EVec3& b, float eps = 0.01f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Shared fixture: a script world with a player, small stand-alone meshes and animations, and one
// claw named "K". A test drives the claw by calling SetState and ProcessFrame itself and then
// reads the results back through getters, the script log and the message queues of the objects.
class ClawWorld : public ScriptPhysicsTest {
protected:
  // The order matters: the base fixture comes first because the file, script and app helpers
  // belong to it, then the managers, then the class, mesh and animation files, and the claw last,
  // because its creation and later calls look those files up.
  void SetUp() override {
    ScriptPhysicsTest::SetUp();
    ASSERT_TRUE(EAnimManager::Create(0));
    EMeshManager::Get();
    // A static that outlives a test, so it is cleared here and again in TearDown. Tests therefore
    // begin in standard mode, and those that need carry mode switch it on themselves.
    ETKControlHandler::sm_bCarry = false;
    // The script's ReleaseTarget writes a line with the claw's name, so a test can tell from the
    // log that the claw called its own script: "ReleaseTarget K;".
    WriteClass("TKClaw", "  o.ReleaseTarget = function(self) Log('ReleaseTarget ' .. self.Name) end\n");
    WriteClass("dummy", "");
    WriteClass("ParticleEmitter", "");

    PlbMeshDesc clawMesh = MeshWithJoint("Claw", "ClawRoot");
    clawMesh.children.push_back(MeshWithJoint("ClawA", nullptr));
    // The offset (3, 7) is unlike any other position in the mesh, so the light test can tell that
    // the claw's light sits at this child: it expects the light at (3, 7, 0).
    PlbMeshDesc b = MeshWithJoint("ClawB", nullptr);
    b.position[0] = 3;
    b.position[1] = 7;
    clawMesh.children.push_back(b);
    WriteMesh("characters/genericmover.plb", clawMesh);
    WriteMesh("characters/characterprops/zol_meleearmrt_2.plb", MeshWithJoint("Hand", "meleeArmRtRootJ_1"));
    WriteMesh("characters/characterprops/zol_meleearmrt_2bv.plb", MeshWithJoint("HandBV", "meleeArmRtRootJ_1"));
    WriteMesh("globalmodels/go_globalobjects/tk_arrow.plb", MeshWithJoint("Arrow", nullptr));
    WriteMesh("globalmodels/fx_models/tkreticlebv.plb", MeshWithJoint("ReticleBV", nullptr));
    // The box is uneven about the origin, -20 to 80 in y. With no offset given by script, the
    // tests expect the hand 90 above a crate of scale 1 and 180 above one stretched to twice its
    // height.
    PlbMeshDesc crate = MeshWithJoint("Crate", nullptr);
    crate.boxMin[1] = -20;
    crate.boxMax[1] = 80;
    WriteMesh("crate.plb", crate);
    // The joint named in each animation is the one the matching mesh was written with: ClawRoot
    // for the claw and meleeArmRtRootJ_1 for the hand.
    WriteAnim("anims/objects/tk_claw_open.jan", "ClawRoot", 4);
    WriteAnim("anims/objects/tk_claw_closed.jan", "ClawRoot", 4);
    WriteAnim("anims/divuroz/meleearms/tk/grab.jan", "meleeArmRtRootJ_1", 6);
    WriteAnim("anims/divuroz/meleearms/tk/lift.jan", "meleeArmRtRootJ_1", 6);
    WriteAnim("anims/tk_mover/land.jan", "ClawRoot", 6);

    player = MakePlayer(EVec3(0, 0, -300));
    EMesh* body = new EMesh;
    SkeletonDesc d;
    d.name = "Body";
    const struct {
      const char* name;
      float x, y;
    } joints[] = {{"rootJ_1", 0, 0}, {"armJEndRt_1", 10, 15}, {"headJEnd_1", 0, 20}};
    for (const auto& j : joints) {
      SkeletonJointDesc jd;
      jd.name = j.name;
      jd.position[0] = j.x;
      jd.position[1] = j.y;
      // The list is still empty for the first joint, which becomes the root with parent -1. The
      // later ones get parent 0, so the arm and the head both hang straight from the root.
      jd.parent = d.joints.empty() ? -1 : 0;
      d.joints.push_back(jd);
    }
    AddTestSkeleton(body, d);
    player->SetMesh(body, false);

    claw = ETelekinesisEntity::Create(app.m_pMainDomain, "K");
    ASSERT_NE(claw, nullptr) << AllLines();
    // Drops whatever the scripts logged while the claw was being created, so a test compares its
    // own lines alone.
    Run("gLog = ''");
  }
  // Undoes SetUp from the far end: the statics and the claw pointer are cleared before the base
  // fixture takes the world down, and the mesh and animation managers go last, in the reverse of
  // the order they were made.
  void TearDown() override {
    ETKControlHandler::sm_bCarry = false;
    ETKControlHandler::sm_pLight = nullptr;
    claw = nullptr;
    ScriptPhysicsTest::TearDown();
    // Light managers exist just in the tests that create them, hence the check.
    if (app.GetLightManager()) app.releaseLightManagers();
    EMeshManager::Destroy();
    EAnimManager::Destroy();
  }
  void WriteMesh(const char* szFile, const PlbMeshDesc& mesh) {
    const std::vector<uint8_t> bytes = MakeSingleMeshScene(mesh);
    WriteFile(szFile, std::string(bytes.begin(), bytes.end()));
  }
  // Writes an animation in which the joint stands still: two equal keys, at frame 0 and at the
  // last frame. With iFrames 6 the text reads "length 6" and "pos 0: 0 0 0, 6: 0 0 0". The length
  // is what matters to the claw's states, and the zero keys put no movement of their own into the
  // positions. An ASSERT that fails here leaves this helper, not its caller.
  void WriteAnim(const char* szFile, const char* szJoint, int iFrames) {
    JanAnim anim;
    std::vector<uint8_t> bytes;
    std::string error;
    const std::string text = "version 201\nlength " + std::to_string(iFrames) + "\njoint " + szJoint +
                             " 0\npos 0: 0 0 0, " + std::to_string(iFrames) + ": 0 0 0\n";
    ASSERT_TRUE(ParseJanText(text, anim, error)) << error;
    ASSERT_TRUE(WriteJan(anim, bytes, error)) << error;
    WriteFile(szFile, std::string(bytes.begin(), bytes.end()));
  }
  // A telekinesis-able object of the level: one collision sphere, the
  // script's "Telekinesis" value, the crate mesh.
  EMeshEntity* Target(const char* szName, const EVec3& vPos, int iValue = 1) {
    EMeshEntity* e = Make(szName, vPos);
    EXPECT_TRUE(e->LoadMesh("crate.plb", kDATATYPE_LEVEL_MISC)) << AllLines();
    // The radius of 12 shows up again in the aiming tests: an object flying at a wall at x = 600
    // has its centre at about 588 when it strikes.
    const ESphere s(EVec3(0, 0, 0), 12.0f);
    e->GetPhysics()->SetCollision(&s, 1);
    // The value decides how the claw treats the object: 0 is not taken by the search, 1 is lifted
    // hanging from the hand, 5 is held without being hung from it.
    Set(szName, "Telekinesis", std::to_string(iValue));
    return e;
  }
  // The value is pasted into a Lua statement as source text. "40" therefore sets a number and
  // "nil" clears the field; a string would have to bring its own quotes.
  void Set(const char* szObject, const char* szField, const std::string& value) {
    ASSERT_TRUE(Run((std::string("FindScriptObject('") + szObject + "')." + szField + " = " + value).c_str()));
  }
  // The names of the messages queued on the entity's script object, in order.
  static std::string Queued(EEntity* e) {
    // Reads the queue without removing anything, so the expected strings grow through a test, for
    // example "TKPickup;" and later "TKPickup;TKRelease;". A null entity or one with no script
    // object gives an empty string.
    std::string s;
    EScriptObject* p = e ? e->GetScriptObject() : nullptr;
    if (!p) return s;
    auto& q = p->GetMessageQueue();
    for (POSITION pos = q.GetHeadPosition(); pos;) s += std::string(q.GetNext(pos)->GetName()) + ";";
    return s;
  }
  // Runs every animation on the hand's first skeleton to its end.
  void FinishHandAnims() {
    // Changes the frame numbers and nothing else. The claw notices that the animations are over in
    // its next ProcessFrame, so a call to that has to follow.
    EList<ESkelAnim*>& anims = claw->GetHolder()->GetMesh()->GetSkeleton(0)->GetSkelAnims();
    for (POSITION pos = anims.GetHeadPosition(); pos;) {
      ESkelAnim* a = anims.GetNext(pos);
      a->SetFrame((float)a->GetLength());
    }
  }

  // The level's collision geometry from quads (centre, facing, half extents).
  void BuildWorld(const quadgeometry::QuadGeometry& g) {
    std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(g.v, g.p, 317);
    quadgeometry::NamedTreeReader s(bytes, 317, "world.col");
    ASSERT_TRUE(m_tree.Read(s));
    EModel* pModel = new EModel();
    // The model refers to the fixture's own tree, and the collision manager is then given the
    // fixture's mesh. Both are members, so they outlast the body of the test that sweeps against
    // them.
    pModel->m_pCollisionTree = &m_tree;
    m_mesh.SetModel(pModel);
    ECollisionManager::sm_CM.SetRootDomainCollision(&m_mesh);
  }
  // The claw as the physics would leave it after the frame's move.
  void Arrive() { claw->GetPhysics()->SetPosition(claw->GetPhysics()->GetMoveToPosition()); }
  // The place the claw has asked the physics to move to. Its position stays behind until the
  // physics runs or Arrive() is called, so the steering tests look here for the result.
  EVec3 MoveTo() { return claw->GetPhysics()->GetMoveToPosition(); }

  EMeshEntity* player = nullptr;
  ETelekinesisEntity* claw = nullptr;
};

// The helpers take their names from the claw's own, "K" giving "KTKHolder", and they are created
// along with it, before a target or a level is known.
TEST_F(ClawWorld, CreatesItsHelpersHiddenAndQueuesThemForDeletionWithIt) {
  struct {
    EEntity* e;
    const char* szName;
  } helpers[] = {{claw->GetHolder(), "KTKHolder"},
                 {claw->GetCameraTarget(), "KTKCameraTarget"},
                 {claw->GetMarker(), "KTKMarker"},
                 {claw->GetClawLine(), "KTKClawLine"}};
  for (const auto& h : helpers) {
    ASSERT_NE(h.e, nullptr) << h.szName;
    EXPECT_STREQ(h.e->GetName(), h.szName);
    EXPECT_FALSE(h.e->GetPhysics()->GetFlag(PHYSICS_COLLIDER | PHYSICS_COLLIDEE)) << h.szName;
  }
  EXPECT_FALSE(claw->GetVisible());
  EXPECT_EQ(claw->GetState(), kTKSTATE_IDLE);
  // Records that a reach or a release may read before anything sets them.
  EXPECT_EQ(claw->GetOpenTime(), 0.0f);
  EXPECT_EQ(claw->GetTargetMass(), 0.0f);
  EXPECT_FALSE(claw->IsOpenFromTarget());
  EXPECT_FALSE(claw->GetCameraTarget()->GetVisible());
  EXPECT_TRUE(claw->GetCameraTarget()->GetPhysics()->GetFlag(PHYSICS_NOPHYSICS));
  EXPECT_FALSE(claw->GetMarker()->GetVisible());
  EXPECT_EQ(claw->GetMarker()->GetAlpha(), 0.0f);
  EXPECT_EQ(claw->GetHolder()->GetAlpha(), 0.0f);
  EXPECT_FALSE(claw->GetHolder()->GetPhysics()->GetFlag(PHYSICS_NOPHYSICS));

  ELineParticleEntity* line = claw->GetClawLine();
  // The requested count may sit in either of the two values, current or deferred, so the larger
  // one is compared.
  EXPECT_EQ(std::max(line->GetMaxParticles(), line->GetDeferredMaxParticles()), 1350);
  EXPECT_TRUE(line->GetFlag(kPARTICLEEMITTER_POINTSPRITE));
  EXPECT_FALSE(line->GetActive());
  EXPECT_EQ(Str("FindScriptObject('K').lineEmitter ~= nil"), "1");
  EXPECT_EQ(Str("FindScriptObject('KZolTKClawLine') ~= nil"), "1");
  EXPECT_EQ(Str("FindScriptObject('KTKHolder') ~= nil"), "1");

  app.DelayedDelete(claw);
  // Copied into a vector so that one comparison covers the number of entities and their order: the
  // claw first, then its four helpers. Queuing the claw alone has to bring the helpers along, each
  // of them once.
  std::vector<EEntity*> queued(app.m_aDelayedDeleteEntities.Num());
  for (int i = 0; i < app.m_aDelayedDeleteEntities.Num(); ++i) queued[i] = app.m_aDelayedDeleteEntities[i];
  const std::vector<EEntity*> expected = {claw, claw->GetHolder(), claw->GetCameraTarget(), claw->GetMarker(),
                                          claw->GetClawLine()};
  EXPECT_EQ(queued, expected);
}

// The switch goes by the first two letters of the level's name, in capitals: "bvCastle" fails on
// case and "B" is too short.
TEST_F(ClawWorld, LevelMeshesSwitchOnlyForLevelsNamedBV) {
  EMesh* standardHand = claw->GetHolder()->GetMesh();
  // Without a switch, unloading changes nothing.
  claw->UnloadMeshes("BVmain");
  EXPECT_EQ(claw->GetHolder()->GetMesh(), standardHand);
  EXPECT_FALSE(claw->HasLevelMeshes());

  // The one name that switches comes last. The earlier rows thus run with the standard meshes in
  // place and must leave them there.
  const struct {
    const char* szLevel;
    bool bSwitch;
  } cases[] = {{"bvCastle", false}, {"CAKC", false}, {"B", false}, {"BVCastle", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szLevel);
    claw->LoadMeshes(c.szLevel);
    EXPECT_EQ(claw->HasLevelMeshes(), c.bSwitch);
    EXPECT_STREQ(claw->GetHolder()->GetMesh()->GetName(), c.bSwitch ? "HandBV" : "Hand");
    EXPECT_STREQ(claw->GetMarker()->GetMesh()->GetName(), c.bSwitch ? "ReticleBV" : "Arrow");
  }
  // Changing the mesh must not bring the hand into view or make it collide; it stays as it was set
  // up at creation.
  EXPECT_EQ(claw->GetHolder()->GetAlpha(), 0.0f);
  EXPECT_FALSE(claw->GetHolder()->GetPhysics()->GetFlag(PHYSICS_COLLIDER));
  // The way back needs no level name. What counts is whether a switch was made, as the call with
  // "BVmain" before any switch showed.
  claw->UnloadMeshes(nullptr);
  EXPECT_FALSE(claw->HasLevelMeshes());
  EXPECT_STREQ(claw->GetHolder()->GetMesh()->GetName(), "Hand");
  EXPECT_STREQ(claw->GetMarker()->GetMesh()->GetName(), "Arrow");
}

// Covers three things about idle: asking for the current state succeeds without running its entry
// action, freezing waits for the hand to be fully gone, and coming back from another state does
// run the entry action.
TEST_F(ClawWorld, IdleStateEntryLeavingAndFreezing) {
  // AddLight takes its light from the light manager, which SetUp does not create. It has to exist
  // before the call.
  app.createLightManagers();
  claw->AddLight();
  ASSERT_EQ(claw->GetMesh()->GetNumLights(), 1);
  // The state it is in: true and no entry action (the light stays).
  EXPECT_TRUE(claw->SetState(kTKSTATE_IDLE));
  EXPECT_EQ(claw->GetMesh()->GetNumLights(), 1);

  // An idle claw keeps simulating until its hand's alpha is exactly 0.
  claw->GetHolder()->SetAlpha(0.001f, 0.0f);
  claw->ProcessFrame(100.0f);
  EXPECT_FALSE(claw->GetEntityFlag(ENTITY_NOSIMULATE));
  claw->GetHolder()->SetAlpha(0.0f, 0.0f);
  claw->ProcessFrame(100.0f);
  EXPECT_TRUE(claw->GetEntityFlag(ENTITY_NOSIMULATE));
  EXPECT_TRUE(claw->GetHolder()->GetEntityFlag(ENTITY_NOSIMULATE));

  // Leaving idle lets both simulate again; coming back deletes the light.
  EXPECT_TRUE(claw->SetState(kTKSTATE_HOLD));
  EXPECT_FALSE(claw->GetEntityFlag(ENTITY_NOSIMULATE));
  EXPECT_FALSE(claw->GetHolder()->GetEntityFlag(ENTITY_NOSIMULATE));
  EXPECT_TRUE(claw->SetState(kTKSTATE_IDLE));
  EXPECT_EQ(claw->GetMesh()->GetNumLights(), 0);
}

// The open time has to pass 300 ms, not just reach it. Three frames of 100 add up to exactly 300
// and the claw still reaches; the fourth makes 400 and ends it, in a grab with a target and in a
// hold without one.
TEST_F(ClawWorld, ReachEndsInItsFourthFrameOfAHundredMilliseconds) {
  for (bool bTarget : {true, false}) {
    SCOPED_TRACE(bTarget);
    claw->SetState(kTKSTATE_IDLE);
    EMeshEntity* box = bTarget ? Target(bTarget ? "Box" : "None", EVec3(0, 0, 200)) : nullptr;
    claw->SetTargetEntity(box);
    // Sets the open time back to 0. Otherwise the second round would begin with the 400 ms left by
    // the first and the reach would end too early.
    claw->HideBubble();
    ASSERT_TRUE(claw->SetState(kTKSTATE_REACH));
    for (int i = 0; i < 3; ++i) {
      claw->ProcessFrame(100.0f);
      EXPECT_EQ(claw->GetState(), kTKSTATE_REACH) << "frame " << i + 1;
    }
    claw->ProcessFrame(100.0f);
    EXPECT_EQ(claw->GetState(), bTarget ? kTKSTATE_GRAB : kTKSTATE_HOLD);
    EXPECT_FLOAT_EQ(claw->GetOpenTime(), 400.0f);
    if (box) {
      // The object is let go before it is queued for deletion, so the claw does not enter the next
      // round still holding it.
      claw->ReleaseTarget(true);
      app.DelayedDelete(box);
    }
  }
}

// The grab is paced by the hand's animation and not by a fixed time. Both rounds follow the same
// path until the animation is over; then value 1 goes on to the lift and value 5 straight to the
// hold.
TEST_F(ClawWorld, GrabWaitsForTheHandThenLiftsOrHolds) {
  for (int iValue : {1, 5}) {
    SCOPED_TRACE(iValue);
    claw->SetState(kTKSTATE_IDLE);
    EMeshEntity* box = Target(iValue == 1 ? "Lifted" : "Held", EVec3(0, 0, 200), iValue);
    claw->SetTargetEntity(box);
    // Taking the target already starts Grab.jan on the hand, before the claw is put into the grab
    // state.
    ASSERT_NE(claw->GetHolder()->IsPlayingAnim("Grab.jan"), nullptr) << AllLines();
    ASSERT_TRUE(claw->SetState(kTKSTATE_GRAB));
    for (int i = 0; i < 3; ++i) claw->ProcessFrame(100.0f);
    EXPECT_EQ(claw->GetState(), kTKSTATE_GRAB);
    EXPECT_EQ(claw->GetTimeToDestination(), 1.0f);
    // The claw and the marker follow the target, the hand sits above it.
    box->GetPhysics()->SetPosition(EVec3(0, 0, 150));
    claw->ProcessFrame(100.0f);
    ExpectVec(claw->GetPosition(), EVec3(0, 0, 150));
    ExpectVec(claw->GetMarker()->GetPosition(), EVec3(0, 0, 150));
    ExpectVec(claw->GetCameraTarget()->GetPosition(), EVec3(0, 0, 150));
    // The target's place plus the grip offset of an unscaled crate: (0, 0, 150) + (0, 90, 0).
    ExpectVec(claw->GetHolder()->GetPosition(), EVec3(0, 90, 150));
    FinishHandAnims();
    claw->ProcessFrame(100.0f);
    // Lift.jan starts on the hand in both cases, even though value 5 skips the lift state.
    EXPECT_EQ(claw->GetState(), iValue == 5 ? kTKSTATE_HOLD : kTKSTATE_LIFT);
    EXPECT_NE(claw->GetHolder()->IsPlayingAnim("Lift.jan"), nullptr);
    // Value 5 is never hung from the hand.
    EXPECT_EQ(box->GetPhysics()->GetAttachParent() == claw->GetHolder()->GetPhysics(), iValue == 1);
    claw->ReleaseTarget(true);
    EXPECT_EQ(box->GetPhysics()->GetAttachParent(), nullptr);
    app.DelayedDelete(box);
  }
}

// The gravity direction here points away from the ground, (0, 1, 0) for an upright object, so the
// grip offset is laid along it and lifts the hand clear. A sideways direction of (1, 0, 0) turns
// an offset of 40 into (40, 0, 0).
TEST_F(ClawWorld, StandardTargetTakesTheObjectWithAGripOffsetAlongGravity) {
  const struct {
    const char* szName;
    const char* szYOffset;  // null: from the mesh box
    EVec3 vGravity;
    EVec3 vOffset;
  } cases[] = {
      {"Tall", nullptr, EVec3(0, 1, 0), EVec3(0, 180, 0)},
      {"Given", "40", EVec3(0, 1, 0), EVec3(0, 40, 0)},
      {"Sideways", "40", EVec3(1, 0, 0), EVec3(40, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    EMeshEntity* box = Target(c.szName, EVec3(100, 0, 0));
    // Twice the height doubles the offset taken from the mesh box, 90 to 180. An offset given by
    // script is used as it stands: 40 stays 40 in spite of the scale.
    box->SetScale(EVec3(1, 2, 1));
    box->GetPhysics()->SetGravityDir(c.vGravity);
    box->GetPhysics()->SetFlag(PHYSICS_APPLYGRAVITY, true);
    box->GetPhysics()->SetVelocity(EVec3(0, -50, 0));
    // These two must have no effect. If either were read, the expected offsets, which lie on the
    // gravity axis alone, would be off by 77 or 33.
    Set(c.szName, "TK_XOffset", "77");
    Set(c.szName, "TK_ZOffset", "-33");
    if (c.szYOffset) Set(c.szName, "TK_YOffset", c.szYOffset);
    claw->SetTargetEntity(box);
    ExpectVec(claw->GetTargetOffset(), c.vOffset);
    ExpectVec(claw->GetPosition(), EVec3(100, 0, 0));
    ExpectVec(claw->GetMarker()->GetPosition(), EVec3(100, 0, 0));
    ExpectVec(claw->GetCameraTarget()->GetPosition(), EVec3(100, 0, 0));
    ExpectVec(claw->GetHolder()->GetPosition(), EVec3(100, 0, 0) + c.vOffset);
    ExpectVec(claw->GetCollideNormal(), c.vGravity);
    EXPECT_EQ(claw->GetHolder()->GetAlpha(), 0.0f);
    // While held, the object must not fall or drift on, so its gravity is switched off and its
    // velocity of 50 is cleared.
    EXPECT_FALSE(box->GetPhysics()->GetFlag(PHYSICS_APPLYGRAVITY));
    EXPECT_EQ(box->GetPhysics()->GetVelocity(), EVec3(0, 0, 0));
    EXPECT_EQ(Queued(box), "TKPickup;");
    EXPECT_EQ(claw->GetTargetMass(), 0.0f);
    // The hand faces the player: its forward axis points away from it.
    EXPECT_LT(claw->GetHolder()->GetPhysics()->GetForward().z, 0.0f);
    claw->ReleaseTarget(false);
    // A plain release gives gravity back and sends nothing.
    EXPECT_TRUE(box->GetPhysics()->GetFlag(PHYSICS_APPLYGRAVITY));
    EXPECT_EQ(Queued(box), "TKPickup;");
    EXPECT_EQ(claw->GetTargetEntity(), nullptr);
    app.DelayedDelete(box);
  }
  // A null target only clears it: the helpers stay where they are.
  claw->SetTargetEntity(nullptr);
  ExpectVec(claw->GetMarker()->GetPosition(), EVec3(100, 0, 0));
}

// The fade runs on the hand's own visual update: 250 of 500 ms gives about one half. The next 300
// ms overshoot the end, and the alpha has to stop at exactly 1.
TEST_F(ClawWorld, TheHandFadesInOverHalfASecond) {
  EMeshEntity* box = Target("Box", EVec3(0, 0, 0));
  claw->SetTargetEntity(box);
  EXPECT_EQ(claw->GetHolder()->GetAlpha(), 0.0f);
  claw->GetHolder()->UpdateVisuals(250.0f);
  EXPECT_NEAR(claw->GetHolder()->GetAlpha(), 0.5f, 0.05f);
  claw->GetHolder()->UpdateVisuals(300.0f);
  EXPECT_EQ(claw->GetHolder()->GetAlpha(), 1.0f);
}

// The forced form of ReleaseTarget does more than the plain one: besides detaching the object and
// giving gravity back, it sends TKRelease, calls the claw's script, stops the spline and puts the
// claw into idle.
TEST_F(ClawWorld, ForcedReleaseLetsGoTellsTheScriptsAndEndsAThrow) {
  EMeshEntity* box = Target("Box", EVec3(0, 0, 0));
  box->GetPhysics()->SetFlag(PHYSICS_APPLYGRAVITY, true);
  box->SetEntityFlag(ENTITY_DRAWSHADOW, false);
  claw->SetTargetEntity(box);
  claw->SetState(kTKSTATE_LIFT);
  // The object is hung from the hand on entering the lift, with no frame run in between.
  ASSERT_EQ(box->GetPhysics()->GetAttachParent(), claw->GetHolder()->GetPhysics());
  claw->SetState(kTKSTATE_THROW);
  ESplineController* spline = claw->getSplineController();
  // Makes the spline look as if a flight were under way, so that the checks below can see the
  // release end it.
  spline->setActive(true);
  // The result is thrown away on purpose; the check after the release expects that call's line
  // alone.
  Log();
  claw->ReleaseTarget(true);
  EXPECT_EQ(box->GetPhysics()->GetAttachParent(), nullptr);
  EXPECT_EQ(Queued(box), "TKPickup;TKRelease;");
  EXPECT_EQ(Log(), "ReleaseTarget K;");
  EXPECT_TRUE(box->GetPhysics()->GetFlag(PHYSICS_APPLYGRAVITY));
  // Standard mode never took over the shadow: the release leaves it off.
  EXPECT_FALSE(box->GetEntityFlag(ENTITY_DRAWSHADOW));
  EXPECT_FALSE(spline->GetFlags() & ESplineController::kFLAG_Active);
  EXPECT_EQ(spline->getSplinePath(), nullptr);
  EXPECT_EQ(claw->GetState(), kTKSTATE_IDLE);
  EXPECT_EQ(claw->GetTargetEntity(), nullptr);
}

// The claw keeps a record of the target's shadow and uses it on release. The test goes from
// standard mode to carry mode and back, because a record left over from one target would switch
// the shadow off on the next.
TEST_F(ClawWorld, ForcedReleaseInStandardModeKeepsAShadowNoGrabChanged) {
  // The shadow record starts true, and a standard-mode target sets it true.
  EMeshEntity* box = Target("Box", EVec3(0, 0, 0));
  box->SetEntityFlag(ENTITY_DRAWSHADOW, true);
  claw->SetTargetEntity(box);
  claw->ReleaseTarget(true);
  EXPECT_TRUE(box->GetEntityFlag(ENTITY_DRAWSHADOW));

  // A carry-mode grab records a shadow it had to switch on, and clears it again.
  ETKControlHandler::sm_bCarry = true;
  EMeshEntity* crate = Target("Crate", EVec3(0, -100, 0));
  crate->SetEntityFlag(ENTITY_DRAWSHADOW, false);
  Set("Crate", "mass", "12");
  // GrabTarget is given no object. It takes the one under the claw, so the claw is placed at the
  // origin with the crate 100 below it.
  claw->GetPhysics()->SetPosition(EVec3(0, 0, 0));
  claw->GrabTarget();
  ASSERT_EQ(claw->GetTargetEntity(), crate);
  EXPECT_TRUE(crate->GetEntityFlag(ENTITY_DRAWSHADOW));
  // In carry mode the mass comes from the object's script field. In standard mode the target mass
  // is 0 after taking an object.
  EXPECT_EQ(claw->GetTargetMass(), 12.0f);
  claw->ReleaseTarget(false);
  EXPECT_FALSE(crate->GetEntityFlag(ENTITY_DRAWSHADOW));
  // A plain release in carry mode does send TKRelease, unlike one in standard mode. There is no
  // TKPickup before it, so this way of grabbing does not send one.
  EXPECT_EQ(Queued(crate), "TKRelease;");

  // A later standard-mode target does not inherit that record.
  ETKControlHandler::sm_bCarry = false;
  claw->SetTargetEntity(box);
  claw->ReleaseTarget(true);
  EXPECT_TRUE(box->GetEntityFlag(ENTITY_DRAWSHADOW));
}

// Three ways out of the lift: a negative mass, reaching the grab height, and a stall. Each run
// finishes the hand's animations first.
TEST_F(ClawWorld, TheLiftEnds) {
  // With a negative mass: in its first frame.
  EMeshEntity* box = Target("Box", EVec3(0, 0, 0));
  claw->SetTargetEntity(box);
  // Set after taking the target, because taking it in standard mode leaves the mass at 0.
  claw->SetTargetMass(-1.0f);
  claw->SetState(kTKSTATE_LIFT);
  FinishHandAnims();
  claw->ProcessFrame(25.0f);
  EXPECT_EQ(claw->GetState(), kTKSTATE_HOLD);
  claw->ReleaseTarget(true);

  // Hung below its grab point, it lifts until it is back at that height;
  // a stall (a still object past 175 ms with the hand's animations done)
  // ends it earlier.
  for (bool bStall : {false, true}) {
    SCOPED_TRACE(bStall);
    claw->SetTargetEntity(box);
    claw->SetState(kTKSTATE_LIFT);
    FinishHandAnims();
    // The object hangs 90 below the hand's root (the grip offset it had
    // when taken); the hand starts it 50 below its grab height.
    float y = -50.0f;
    int iFrames = 0;
    // The limit of 40 frames makes a lift that never ends fail the test instead of hanging it.
    while (claw->GetState() == kTKSTATE_LIFT && iFrames < 40) {
      if (!bStall) y += 10.0f;
      // The object hangs 90 below the hand, so the hand is put at y + 90 to bring the object to y.
      // In the rising round y runs through -40, -30, -20, -10 and 0.
      claw->GetHolder()->GetPhysics()->SetPosition(EVec3(0, y + 90.0f, 0));
      claw->ProcessFrame(50.0f);
      ++iFrames;
    }
    EXPECT_EQ(claw->GetState(), kTKSTATE_HOLD);
    // Rising 10 a frame it reaches the grab height in the fifth frame; held
    // still, the fifth frame is the first past 175 ms.
    EXPECT_EQ(iFrames, 5);
    // The height tells the two endings apart: the rising object is back at its grab height, the
    // stalled one is still 50 below it.
    EXPECT_NEAR(box->GetPosition().y, bStall ? -50.0f : 0.0f, 0.01f);
    claw->ReleaseTarget(true);
  }
}

TEST_F(ClawWorld, ATargetThatDoesNotHangFromTheHandIsTraced) {
  EMeshEntity* box = Target("Box", EVec3(0, 0, 0));
  EMeshEntity* rack = Make("Rack", EVec3(0, 0, 0));
  EMeshEntity* wall = Make("Wall", EVec3(0, 0, 0));
  claw->SetTargetEntity(box);
  // Hung from a rack that already hangs from something else.
  ASSERT_TRUE(box->AttachToParent(rack, nullptr, nullptr));
  // With a parent that has a parent itself, the object cannot be moved over to the hand. The claw
  // reports this with a trace line.
  ASSERT_TRUE(rack->AttachToParent(wall, nullptr, nullptr));
  // Empties the trace so that the count below covers this lift alone.
  m_Lines.clear();
  claw->SetState(kTKSTATE_LIFT);
  EXPECT_EQ(CountLines("Box did not attach to claw K"), 1) << AllLines();
}

// The claw stands at height 500. A target must lie below it, less than 50 away along x and along
// z, and within 1000. The bounds are strict: 49 is found and 50 is not, the same height is
// refused, and "Far" is 1100 away.
TEST_F(ClawWorld, TheSearchUnderTheClaw) {
  const struct {
    const char* szName;
    EVec3 vPos;
    int iValue;
    bool bFound;
  } cases[] = {
      {"Corner", EVec3(49, 0, -49), 1, true},   {"SideX", EVec3(50, 0, 0), 1, false},
      {"SideZ", EVec3(0, 0, -50), 1, false},    {"Level", EVec3(0, 500, 0), 1, false},
      {"Above", EVec3(0, 520, 0), 1, false},    {"Far", EVec3(0, -600, 0), 1, false},
      {"NotTK", EVec3(0, 0, 0), 0, false},
  };
  claw->GetPhysics()->SetPosition(EVec3(0, 500, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    EMeshEntity* e = Target(c.szName, c.vPos, c.iValue);
    EXPECT_EQ(claw->FindTargetUnderClaw(), c.bFound ? e : nullptr);
    // Queuing for deletion leaves the entity in the world for now, so it is hidden as well.
    // Otherwise "Corner" would go on answering in the rows after it.
    app.DelayedDelete(e);
    e->SetVisible(false);
  }
  // Several qualify: the first in the query's order wins.
  EMeshEntity* first = Target("First", EVec3(10, 0, 10));
  // This one is nearer, 100 below the claw against 500 for the first, and is still not chosen: the
  // order of the query decides, not the distance.
  Target("Second", EVec3(0, 400, 0));
  EXPECT_EQ(claw->FindTargetUnderClaw(), first);

  // An empty holding claw that finds something roams to it.
  claw->SetState(kTKSTATE_HOLD);
  claw->ProcessFrame(10.0f);
  EXPECT_EQ(claw->GetState(), kTKSTATE_ROAM);
}

// The search as a plain query and a sift of its answer: every entity within
// 1000 in the query's order, the first below the claw, inside its square
// and taken by the handler's test.
static EMeshEntity* PlainSearchUnderClaw(EDomain* pLevel, const EVec3& P) {
  // The list takes its memory from the thread's temporary stack and ends with this function; what
  // leaves it is a pointer to an entity, not to the list.
  ETempArray<EEntity*> found(*GetThreadLocalStack());
  pLevel->GetEntitiesWithinDistance(P, 1000.0f, true, found);
  for (unsigned i = 0; i < found.Num(); ++i) {
    const EVec3 Q = found[i]->GetPosition();
    // Written as reasons to skip, so equality rejects: an entity at the claw's height, or exactly
    // 50 away along x or z, is passed over.
    if (Q.y >= P.y || fabsf(Q.x - P.x) >= 50.0f || fabsf(Q.z - P.z) >= 50.0f) continue;
    EMeshEntity* pMesh = static_cast<EMeshEntity*>(found[i]);
    if (ETKControlHandler::TestEntityForTKAbility(pMesh)) return pMesh;
  }
  return nullptr;
}

// Checks the claw's search against the plain version above over many random layouts. Both must
// name the same entity, not merely some valid one, so a faster search has to keep the query's
// order.
TEST_F(ClawWorld, TheSearchUnderTheClawIsTheQuerySiftedInOrder) {
  // Entities on a 25-unit grid round the claw's places, so that many lie
  // exactly on the square's sides, at the claw's height or 1000 from it;
  // few can be taken, some are hidden, some are not mesh entities.
  std::mt19937 rng(146);
  // Returns a number from 0 to n - 1, taken straight from the generator, which starts from a fixed
  // seed.
  auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
  std::vector<EEntity*> all;
  for (int i = 0; i < 240; ++i) {
    const std::string name = "Thing" + std::to_string(i);
    // Gives x and z from -100 to 100 and y from -200 to 1000, in steps of 25. The claw's places
    // use the same steps, so exact ties are common: a claw at x = 50 and a thing at x = 100 are
    // exactly 50 apart.
    const EVec3 at(25.0f * (pick(9) - 4), 25.0f * (pick(49) - 8), 25.0f * (pick(9) - 4));
    EEntity* e = nullptr;
    if (pick(10) == 0) {
      e = ELineParticleEntity::Create(app.m_pLevelDomain, name.c_str());
      e->GetPhysics()->SetPosition(at);
      e->SetVisible(true);
    } else {
      // About one in six of the mesh entities can be taken, and one in eight is then hidden. The
      // rest stand in the way and have to be sifted out.
      e = Target(name.c_str(), at, pick(6) == 0 ? 1 : 0);
      if (pick(8) == 0) e->SetVisible(false);
    }
    all.push_back(e);
  }
  // Counts the rounds with an answer. Without it the test could pass with both searches returning
  // null all the time; it must end between 31 and 269 out of 300.
  int iFound = 0;
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const EVec3 P(25.0f * (pick(5) - 2), 25.0f * (pick(49) - 8), 25.0f * (pick(5) - 2));
    claw->GetPhysics()->SetPosition(P);
    EMeshEntity* pExpected = PlainSearchUnderClaw(app.m_pLevelDomain, P);
    EXPECT_EQ(claw->FindTargetUnderClaw(), pExpected);
    if (pExpected) ++iFound;
    // Now and then one moves, so the query's order and answers change.
    all[pick((int)all.size())]->GetPhysics()->SetPosition(
        EVec3(25.0f * (pick(9) - 4), 25.0f * (pick(49) - 8), 25.0f * (pick(9) - 4)));
  }
  // Both answers came up often.
  EXPECT_GT(iFound, 30);
  EXPECT_LT(iFound, 270);
}

// While roaming in carry mode the claw searches below itself in each of these frames. The target
// keeps it roaming at first; once the claw is 300 to the side, the target lies outside the square
// of 50 and the claw goes back to holding.
TEST_F(ClawWorld, CarryModeRoamWithNothingBelowHolds) {
  ETKControlHandler::sm_bCarry = true;
  claw->GetPhysics()->SetPosition(EVec3(0, 500, 0));
  claw->SetState(kTKSTATE_HOLD);
  claw->SetState(kTKSTATE_ROAM);
  Target("Below", EVec3(0, 0, 0));
  claw->ProcessFrame(10.0f);
  EXPECT_EQ(claw->GetState(), kTKSTATE_ROAM);
  claw->GetPhysics()->SetPosition(EVec3(300, 500, 0));
  claw->ProcessFrame(10.0f);
  EXPECT_EQ(claw->GetState(), kTKSTATE_HOLD);
}

TEST_F(ClawWorld, TheArcBulgesOverTheChord) {
  // Asking for 3 inner points fills 7 entries: the start twice, the 3 points, and the end twice.
  // The array must have room for the four extra entries.
  EVec3 arc[7];
  claw->CalculateArc(arc, 3, EVec3(0, 0, 0), EVec3(400, 0, 0), false);
  const EVec3 expected[7] = {EVec3(0, 0, 0),        EVec3(0, 0, 0),         EVec3(65.915f, 56.626f, 0),
                             EVec3(200, 93.868f, 0), EVec3(334.085f, 56.626f, 0), EVec3(400, 0, 0),
                             EVec3(400, 0, 0)};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    ExpectVec(arc[i], expected[i], 0.002f);
  }
  const struct {
    float t;
    EVec3 v;
  } cases[] = {{0.0f, expected[1]}, {0.25f, expected[2]}, {0.5f, expected[3]},
               {0.75f, expected[4]}, {1.0f, expected[5]}, {1.5f, expected[5]}};
  // The parameter runs from 0 to 1 over the chord, so each quarter lands on the next point of the
  // array. Values past 1 stay at the end, as 1.5 shows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    ExpectVec(claw->FindInterimArcPos(EVec3(0, 0, 0), EVec3(400, 0, 0), c.t), c.v, 0.002f);
  }
  for (float t : {0.0f, 0.3f, 1.0f}) {
    // With start and end the same there is no chord to take a direction from. The point has to
    // come back unchanged, and the exact comparison would also catch a NaN.
    EXPECT_EQ(claw->FindInterimArcPos(EVec3(5, 6, 7), EVec3(5, 6, 7), t), EVec3(5, 6, 7)) << t;
  }
}

// Each call tilts by 11.25 until the limit: after -45 the next step would give -56.25 and is held
// at -50.
TEST_F(ClawWorld, SteeringTiltsTheClawAndATargetStraightensIt) {
  const float down[] = {-11.25f, -22.5f, -33.75f, -45.0f, -50.0f, -50.0f};
  for (float z : down) {
    claw->RotateClaw(EVec3(1, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(claw->GetSway().z, z);
    EXPECT_EQ(claw->GetSway().x, 0.0f);
  }
  EMeshEntity* box = Target("Box", EVec3(0, 0, 0));
  claw->SetTargetEntity(box);
  // With a target the tilt halves per call although the steering goes on. After -3.125 the rest is
  // small enough to be set to 0 at once, so it does not creep toward it for ever.
  const float back[] = {-25.0f, -12.5f, -6.25f, -3.125f, 0.0f};
  for (float z : back) {
    claw->RotateClaw(EVec3(1, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(claw->GetSway().z, z);
  }
  // The spin wraps once per call: 600 degrees a second for 1/30 s each.
  for (int i = 0; i < 18; ++i) claw->RotateClaw(EVec3(0, 0, 0), 600.0f);
  // 18 calls of 20 degrees make one full turn, which wraps back to 0.
  EXPECT_NEAR(claw->GetSpin(), 0.0f, 0.01f);
  claw->RotateClaw(EVec3(0, 0, 0), 600.0f);
  EXPECT_NEAR(claw->GetSpin(), 20.0f, 0.01f);
  claw->RotateClaw(EVec3(0, 0, 0), -1200.0f);
  // A turn of -40 from 20 gives -20, and adding one full turn makes 340.
  EXPECT_NEAR(claw->GetSpin(), 340.0f, 0.01f);
  // Far over a turn in one call stays outside until later calls.
  claw->RotateClaw(EVec3(0, 0, 0), 30000.0f);
  // The call adds 1000 to 340. Taking one turn off the 1340 leaves 980, still well over 360.
  EXPECT_GT(claw->GetSpin(), 360.0f);
}

// In a frame of 0.1 s an empty claw covers 30 units and one with a target 20. A distance equal to
// the step counts as arrival, and one unit more does not.
TEST_F(ClawWorld, MoveTowardArrivesWithinOneFramesTravel) {
  app.m_fSimDeltaTime = 0.1f;
  EMeshEntity* box = Target("Box", EVec3(0, 0, 0));
  const struct {
    float fDist;
    bool bTarget, bArrives;
  } cases[] = {{20.0f, false, true}, {30.0f, false, true}, {31.0f, false, false},
               {20.0f, true, true},  {21.0f, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fDist);
    claw->SetTargetEntity(c.bTarget ? box : nullptr);
    // The claw goes back to the origin for each row, because the move before and the taking of a
    // target may have changed its place.
    claw->GetPhysics()->SetPosition(EVec3(0, 0, 0));
    EVec3 p(0, 0, c.fDist);
    EXPECT_EQ(claw->MoveToward(p, 0.0f), c.bArrives);
  }
}

TEST_F(ClawWorld, TheClawsLightAndItsDimmingThroughTheDrop) {
  app.createLightManagers();
  // Set before AddLight, which copies this colour into the new light.
  app.GetLightManager()->SetPsiLightColor(EVec3(0.25f, 0.5f, 1.0f));
  claw->AddLight();
  ASSERT_EQ(claw->GetMesh()->GetNumLights(), 1);
  ELight* light = claw->GetMesh()->GetLight(0);
  EXPECT_EQ(light->m_eType, kLIGHTTYPE_POINT);
  EXPECT_EQ(light->GetMesh(), claw->GetMesh());
  EXPECT_EQ(light->m_vColor, EVec3(0.25f, 0.5f, 1.0f));
  EXPECT_EQ(light->m_dwFlags & 0x81u, 0x81u);
  EXPECT_EQ(light->m_fRange, 1000.0f);
  EXPECT_EQ(light->m_fIntensity, 1.0f);
  EXPECT_EQ(light->m_vPosition, EVec3(3, 7, 0));
  // A second light replaces the first.
  claw->AddLight();
  EXPECT_EQ(claw->GetMesh()->GetNumLights(), 1);
  // Taken after the second AddLight, so the check further down can tell that the light's slot in
  // the manager was given back and not just unlinked from the mesh.
  const int iUsed = app.GetLightManager()->GetLightArray()->GetNumUsed();

  claw->SetState(kTKSTATE_HOLD);
  claw->SetState(kTKSTATE_DROP);
  // Entering the drop already dims the light once, from 1 to 0.8, before a frame has run.
  EXPECT_FLOAT_EQ(claw->GetMesh()->GetLight(0)->m_fIntensity, 0.8f);
  for (int i = 0; i < 12; ++i) claw->ProcessFrame(100.0f);
  ASSERT_EQ(claw->GetMesh()->GetNumLights(), 1);
  claw->ProcessFrame(100.0f);
  EXPECT_EQ(claw->GetMesh()->GetNumLights(), 0);
  EXPECT_EQ(app.GetLightManager()->GetLightArray()->GetNumUsed(), iUsed - 1);
  // At 1300 ms the light is gone but the drop is not over, since its time has to pass 1300 and not
  // just equal it. The light therefore goes out one frame before the state changes.
  EXPECT_EQ(claw->GetState(), kTKSTATE_DROP);
  claw->ProcessFrame(100.0f);
  EXPECT_EQ(claw->GetState(), kTKSTATE_IDLE);  // the 14th frame: 1400 > 1300
}

// With drawing off, AddLight does nothing, while dimming and deleting still work on a light made
// earlier. Otherwise a light lit before the switch would stay on with nothing to put it out.
TEST_F(ClawWorld, DrawingDisabledMakesNoLightButStillPutsOneOut) {
  app.createLightManagers();
  claw->AddLight();
  claw->EnableRender(false);
  claw->AddLight();
  ASSERT_EQ(claw->GetMesh()->GetNumLights(), 1);
  claw->DimLight();
  EXPECT_FLOAT_EQ(claw->GetMesh()->GetLight(0)->m_fIntensity, 0.8f);
  claw->DeleteLight();
  EXPECT_EQ(claw->GetMesh()->GetNumLights(), 0);
  EXPECT_EQ(app.GetLightManager()->GetLightArray()->GetNumUsed(), 0);
  claw->AddLight();
  // The earlier call could not show this by the count, as a replaced light also leaves 1. Starting
  // from 0, a light made here would be seen.
  EXPECT_EQ(claw->GetMesh()->GetNumLights(), 0);
}

// The line's alpha falls in a straight line over the 1300 ms of the drop: about 0.92 at 100 ms,
// 0.5 at 650 and 0 at 1300.
TEST_F(ClawWorld, TheDropFadesTheCarryLine) {
  ETKControlHandler::sm_bCarry = true;
  claw->SetState(kTKSTATE_HOLD);
  claw->SetState(kTKSTATE_DROP);
  const float fades[] = {100.0f, 650.0f, 1300.0f};
  float fTotal = 0.0f;
  for (float f : fades) {
    // The table holds times since the start of the drop, while ProcessFrame wants the length of
    // one frame, so the difference is passed: 100, 550 and 650.
    claw->ProcessFrame(f - fTotal);
    fTotal = f;
    EXPECT_NEAR(claw->GetLineColor().w, (1300.0f - f) / 1300.0f, 1e-5f) << f;
  }
}

TEST_F(ClawWorld, AnOpenFromAHeldTargetIsForgottenWhenTheClawGoesIdle) {
  ETKControlHandler::sm_bCarry = true;
  EMeshEntity* box = Target("Box", EVec3(0, 0, 0));
  claw->SetTargetEntity(box);
  // Opening the claw on an object it holds starts a reach and notes where it came from. The
  // release must clear that note, or a later reach without a target would be treated the same way.
  claw->OpenClaw();
  EXPECT_TRUE(claw->IsOpenFromTarget());
  EXPECT_EQ(claw->GetState(), kTKSTATE_REACH);
  claw->ReleaseTarget(true);
  EXPECT_FALSE(claw->IsOpenFromTarget());
  // HideBubble restarts the open time again, so a later reach takes its
  // 300 ms.
  claw->SetState(kTKSTATE_HOLD);
  // Longer than the 300 ms of a reach, so any of this time carried over would end the reach below
  // in its first frame.
  claw->ProcessFrame(400.0f);
  claw->HideBubble();
  EXPECT_EQ(claw->GetOpenTime(), 0.0f);
  claw->SetState(kTKSTATE_REACH);
  claw->ProcessFrame(100.0f);
  EXPECT_EQ(claw->GetState(), kTKSTATE_REACH);
}

TEST_F(ClawWorld, TheUpAlignmentTurnsYOntoTheUpAxis) {
  // The first axis is Y itself, where there is nothing to turn, two lie flat, and the last is
  // tilted. Between them they cover the cases where finding a rotation axis from Y and U could
  // fail.
  const EVec3 ups[] = {EVec3(0, 1, 0), EVec3(1, 0, 0), EVec3(0, 0, -1), EVec3(0.6f, 0.8f, 0)};
  for (const EVec3& U : ups) {
    const EMat4 M = ETelekinesisEntity::UpAlignment(U);
    // Y goes onto U, so the middle row of the matrix is U. That leaves the first and third rows to
    // be checked below, against U and against each other.
    ExpectVec(M.Mul3Vec3(EVec3(0, 1, 0)), U, 1e-4f);
    // The rows stay square to each other.
    const EVec3 r(M.m[0], M.m[1], M.m[2]), f(M.m[8], M.m[9], M.m[10]);
    EXPECT_NEAR(r.Dot(U), 0.0f, 1e-4f);
    EXPECT_NEAR(f.Dot(U), 0.0f, 1e-4f);
    EXPECT_NEAR(r.Dot(f), 0.0f, 1e-4f);
  }
}

// ---------------------------------------------------------------- steering

TEST_F(ClawWorld, CarryModeMovesAlongTheSteeringAndTheCameraTargetFollowsAtMost1500) {
  ETKControlHandler::sm_bCarry = true;
  // An empty type turns snapping off, so the steering alone decides where the claw goes.
  claw->SetSnapEntityType("");
  app.m_fSimDeltaTime = 0.1f;
  claw->GetPhysics()->SetPosition(EVec3(10, 20, 30));
  EVec3 dir(0, 0, 1);
  claw->AdjustPosition(1.0f, dir, 0.5f, 0.0f);
  // Full input covers 30 units in 0.1 s and the vertical input of 0.5 covers 15: (10, 20, 30)
  // becomes (10, 35, 60).
  ExpectVec(MoveTo(), EVec3(10, 35, 60));

  // Nothing moves with a negative mass.
  EMeshEntity* box = Target("Box", EVec3(0, 0, 0));
  claw->SetTargetEntity(box);
  claw->SetTargetMass(-1.0f);
  const EVec3 before = MoveTo(), marker = claw->GetMarker()->GetPosition();
  claw->AdjustPosition(1.0f, dir, 0.5f, 0.0f);
  EXPECT_EQ(MoveTo(), before);
  EXPECT_EQ(claw->GetMarker()->GetPosition(), marker);

  EEntity* cam = claw->GetCameraTarget();
  cam->GetPhysics()->SetPosition(EVec3(0, 0, 0));
  // Each row starts where the one before ended. At 1500 a second a frame of 0.1 s allows 150, so
  // the first row stops short of 1000 and the second arrives. In the third the frame is too short
  // for a visible step.
  const struct {
    float dt;
    EVec3 to, expected;
  } cases[] = {{0.1f, EVec3(1000, 0, 0), EVec3(150, 0, 0)},
               {0.1f, EVec3(150, 100, 0), EVec3(150, 100, 0)},
               {0.000001f, EVec3(0, 0, 0), EVec3(150, 100, 0)},
               // Already there: it stays (no direction to normalise).
               {0.1f, EVec3(150, 100, 0), EVec3(150, 100, 0)}};
  for (const auto& c : cases) {
    claw->AdjustCameraTarget(c.dt, c.to);
    const EVec3 p = cam->GetPosition();
    EXPECT_FALSE(std::isnan(p.x)) << c.dt;
    ExpectVec(p, c.expected);
  }
}

// A small world of flat surfaces to crawl on. Each quad has a centre, a facing and two half
// extents, so the wall stands at x = 200 from y 0 to 400, the overhang covers x 0 to 200 at y =
// 300, and the table ends at x = 500.
class ClawCrawl : public ClawWorld {
protected:
  void SetUp() override {
    ClawWorld::SetUp();
    quadgeometry::QuadGeometry g;
    g.Quad(EVec3(0, 0, 0), EVec3(0, 1, 0), EVec3(3000, 0, 0), EVec3(0, 0, 3000));        // floor
    g.Quad(EVec3(200, 200, 0), EVec3(-1, 0, 0), EVec3(0, 200, 0), EVec3(0, 0, 300));     // wall facing -x
    g.Quad(EVec3(100, 300, 0), EVec3(0, -1, 0), EVec3(100, 0, 0), EVec3(0, 0, 300));  // overhang over the wall's foot
    g.Quad(EVec3(400, 100, -600), EVec3(0, 1, 0), EVec3(100, 0, 0), EVec3(0, 0, 100));   // table top
    g.Quad(EVec3(500, 50, -600), EVec3(1, 0, 0), EVec3(0, 50, 0), EVec3(0, 0, 100));     // its side
    g.Quad(EVec3(-400, 100, 600), EVec3(0, 1, 0), EVec3(100, 0, 0), EVec3(0, 0, 100));   // a slab with no side
    BuildWorld(g);
    claw->SetSnapEntityType("");
    app.m_fSimDeltaTime = 0.1f;
    // The claw's leash is measured from the player. With the player at the origin, the length of a
    // position is the distance to compare.
    player->GetPhysics()->SetPosition(EVec3(0, 0, 0));
  }
  // Places the claw as if it had already crawled there: up is the normal of the surface it is on
  // and forward is the way it is heading.
  void Stand(const EVec3& at, const EVec3& up, const EVec3& forward) {
    claw->GetPhysics()->SetPosition(at);
    ETelekinesisEntity::OrientEntity(claw, up, forward);
  }
};

// An input of 10 asks for 300 units. The claw covers 80 of them to x = 180, which is 20 short of
// the wall, and spends the rest going up.
TEST_F(ClawCrawl, PushedIntoAWallTheClawClimbsIt) {
  Stand(EVec3(100, 20, 0), EVec3(0, 1, 0), EVec3(1, 0, 0));
  EVec3 dir(1, 0, 0);
  claw->AdjustPosition(10.0f, dir, 0.0f, 0.0f);
  EXPECT_NEAR(MoveTo().x, 180.0f, 1.0f);
  EXPECT_GT(MoveTo().y, 100.0f);
  ExpectVec(claw->GetCollideNormal(), EVec3(-1, 0, 0));
  ExpectVec(claw->GetPhysics()->GetUp(), EVec3(-1, 0, 0), 1e-3f);
  // The direction is passed by reference and turned along with the claw: a push toward +x becomes
  // a push toward +y, so the same steering carries on up the wall.
  ExpectVec(dir, EVec3(0, 1, 0), 1e-3f);
  ExpectVec(claw->GetApparentDestination(), MoveTo());
  ExpectVec(claw->GetMarker()->GetPosition(), MoveTo());
}

// The 300 units asked for would end at y = 400. The overhang at 300 stops the claw 20 below it,
// and it is not turned away from the wall.
TEST_F(ClawCrawl, UnderTheOverhangItStopsAtTheContact) {
  Stand(EVec3(180, 100, 0), EVec3(-1, 0, 0), EVec3(0, 1, 0));
  EVec3 dir(0, 1, 0);
  claw->AdjustPosition(10.0f, dir, 0.0f, 0.0f);
  EXPECT_NEAR(MoveTo().y, 300.0f - 15.0f - 5.0f, 1.0f);
  EXPECT_NEAR(MoveTo().x, 180.0f, 0.01f);
}

// The step would end at z = -1290. It is cut back until the claw is 1000 from the player, its
// height included.
TEST_F(ClawCrawl, TheLeashHoldsItWithinTheMaximumDistance) {
  Stand(EVec3(0, 20, -990), EVec3(0, 1, 0), EVec3(0, 0, -1));
  EVec3 dir(0, 0, -1);
  claw->AdjustPosition(10.0f, dir, 0.0f, 0.0f);
  EXPECT_NEAR(MoveTo().Length(), 1000.0f, 0.1f);
}

TEST_F(ClawCrawl, OffAnEdgeItWrapsRoundOrStays) {
  // The table has a side to wrap onto.
  Stand(EVec3(450, 120, -600), EVec3(0, 1, 0), EVec3(1, 0, 0));
  EVec3 dir(1, 0, 0);
  // This input is 100 units, which would end at x = 550, past the table's edge at 500. The claw is
  // put on the side face instead, 10 below the top, and its gravity turns to that face.
  claw->AdjustPosition(100.0f / 30.0f, dir, 0.0f, 0.0f);
  ExpectVec(claw->GetPhysics()->GetGravityDir(), EVec3(1, 0, 0), 1e-4f);
  ExpectVec(claw->GetCollideNormal(), EVec3(1, 0, 0), 1e-4f);
  EXPECT_NEAR(MoveTo().x, 500.0f + 14.0f, 8.0f);
  EXPECT_NEAR(MoveTo().y, 90.0f, 1.0f);
  // The slab has none: the claw stays where it was.
  Stand(EVec3(-350, 120, 600), EVec3(0, 1, 0), EVec3(-1, 0, 0));
  // Set anew, because the call before may have changed the direction.
  dir = EVec3(-1, 0, 0);
  // 200 units would pass the slab's edge at x = -500. With no face to wrap onto, the whole step is
  // given up and not shortened.
  claw->AdjustPosition(200.0f / 30.0f, dir, 0.0f, 0.0f);
  ExpectVec(MoveTo(), EVec3(-350, 120, 600));
}

// Follows the snap states through one catch: 1 while being pulled, 2 once on the point, and 3 when
// the player steers away from it.
TEST_F(ClawCrawl, WithTheStickReleasedTheClawIsPulledOntoASnapPoint) {
  claw->SetSnapEntityType("Snap");
  Stand(EVec3(0, 20, -100), EVec3(0, 1, 0), EVec3(0, 0, 1));
  EMeshEntity* snap = Make("Post", EVec3(30, 0, -100));
  Set("Post", "TKSnapRange", "200");
  EVec3 dir(0, 0, 0);
  // The first call just picks the snap point. The pull begins with the next one, so the claw has
  // not been asked to move yet.
  claw->AdjustPosition(0.0f, dir, 0.0f, 0.0f);
  EXPECT_EQ(claw->GetSnapState(), 1);
  EXPECT_EQ(claw->GetSnapEntity(), snap);
  ExpectVec(MoveTo(), EVec3(0, 20, -100));
  // The pull is 1 at a planar distance of 30: one frame brings it there.
  dir = EVec3(0, 0, 0);
  claw->AdjustPosition(0.0f, dir, 0.0f, 0.0f);
  ExpectVec(MoveTo(), EVec3(30, 20, -100), 0.05f);
  // The distance is measured from the actual position, so the claw must really be on the point
  // before the next call can find it there.
  Arrive();
  dir = EVec3(0, 0, 0);
  claw->AdjustPosition(0.0f, dir, 0.0f, 0.0f);
  EXPECT_EQ(claw->GetSnapState(), 2);
  // Forward steering along the claw's up does not count; sideways does.
  float input = 1.0f;
  dir = EVec3(0, 1, 0);
  claw->SnapInput(input, dir);
  EXPECT_EQ(claw->GetSnapState(), 2);
  dir = EVec3(1, 0, 0);
  claw->SnapInput(input, dir);
  EXPECT_EQ(claw->GetSnapState(), 3);
}

// The pull is 0.5 up to a distance of 10 and then grows by 1/40 per unit: 30 gives 0.5 + 20/40 =
// 1, and 49 gives 1.475. It is capped at 1.5 from 50 on.
TEST_F(ClawWorld, ThePullGrowsWithTheDistanceFromHalfToOneAndAHalf) {
  claw->GetPhysics()->SetPosition(EVec3(0, 0, 0));
  EMeshEntity* post = Make("Post", EVec3(0, 0, 0));
  Set("Post", "TKSnapRange", "200");
  const struct {
    float fDist, fPull;
  } cases[] = {{10.0f, 0.5f}, {30.0f, 1.0f}, {49.0f, 1.475f}, {50.0f, 1.5f}, {150.0f, 1.5f}};
  for (const auto& c : cases) {
    post->GetPhysics()->SetPosition(EVec3(c.fDist, 0, 0));
    claw->SetSnapEntity(post);
    claw->SetSnapState(1);
    EVec3 dir(0, 0, 0);
    float input = 0.0f;
    // Both arguments are also results. With no steering, the input becomes the strength of the
    // pull and the direction a unit vector toward the snap point.
    claw->SnapInput(input, dir);
    EXPECT_EQ(claw->GetSnapState(), 1) << c.fDist;
    EXPECT_NEAR(input, c.fPull, 1e-5f) << c.fDist;
    ExpectVec(dir, EVec3(1, 0, 0), 1e-5f);
  }
}

TEST_F(ClawWorld, SnapMessagesGoToTheHeldTarget) {
  EMeshEntity* box = Target("Box", EVec3(0, 0, 0));
  claw->SetTargetEntity(box);
  EMeshEntity* post = Make("Post", EVec3(30, 0, 0));
  Set("Post", "TKSnapRange", "200");
  EVec3 dir(0, 0, 0);
  float input = 0.0f;
  claw->SnapInput(input, dir);
  EXPECT_EQ(claw->GetSnapState(), 1);
  EXPECT_EQ(Queued(box), "TKPickup;TKAimAt;");
  // Steering away past 1.1 x the range loses it.
  post->GetPhysics()->SetPosition(EVec3(230, 0, 0));
  // State 3 means the player is steering away. The point at 230 is past 1.1 times its range of
  // 200, which is 220, so it is let go.
  claw->SetSnapState(3);
  dir = EVec3(-1, 0, 0);
  input = 1.0f;
  claw->SnapInput(input, dir);
  EXPECT_EQ(claw->GetSnapState(), 0);
  EXPECT_EQ(claw->GetSnapEntity(), nullptr);
  EXPECT_EQ(Queued(box), "TKPickup;TKAimAt;TKAimAt;");
  auto& q = box->GetScriptObject()->GetMessageQueue();
  POSITION pos = q.GetHeadPosition();
  // Steps over TKPickup. Of the two TKAimAt messages, the first carries one string and the second
  // nothing, which is how the object tells the start of an aim from its end.
  q.GetNext(pos);
  EXPECT_STREQ(q.GetNext(pos)->GetLetters(), "s");
  EXPECT_STREQ(q.GetNext(pos)->GetLetters(), "");

  // Beyond the maximum distance it is dropped without a word.
  claw->SetSnapEntity(post);
  claw->SetSnapState(2);
  // Past the limit of 1000 the snap point is forgotten and the object gets no closing TKAimAt,
  // unlike when the player steers away.
  post->GetPhysics()->SetPosition(EVec3(1200, 0, 0));
  dir = EVec3(0, 0, 0);
  claw->SnapInput(input, dir);
  EXPECT_EQ(claw->GetSnapEntity(), nullptr);
  EXPECT_EQ(claw->GetSnapState(), 0);
  EXPECT_EQ(Queued(box), "TKPickup;TKAimAt;TKAimAt;");
}

// While roaming, the claw looks for telekinesis objects and not for snap points. "Ranged" is
// nearer and has a range but no Telekinesis value, so it is passed over; "NoRange" at 150 is
// accepted on the default range.
TEST_F(ClawWorld, RoamingClawsSnapToTelekinesisObjectsWithTheDefaultRange) {
  claw->SetState(kTKSTATE_ROAM);
  claw->GetPhysics()->SetPosition(EVec3(0, 0, 0));
  Make("NoRange", EVec3(150, 0, 0));
  Set("NoRange", "Telekinesis", "1");
  Make("Ranged", EVec3(100, 0, 0));
  Set("Ranged", "TKSnapRange", "500");
  EVec3 dir(0, 0, 0);
  float input = 0.0f;
  claw->SnapInput(input, dir);
  ASSERT_NE(claw->GetSnapEntity(), nullptr);
  EXPECT_STREQ(claw->GetSnapEntity()->GetName(), "NoRange");
}

TEST_F(ClawWorld, SmallRulesOfDroppingDestinationsSnapTypesAndThePrompt) {
  EMeshEntity* box = Target("Box", EVec3(0, 0, 0));
  // TKDontDropMe refuses in each row that sets it. Otherwise an object may be dropped when no snap
  // type is set or when the claw sits on a snap point, state 2. With no object held there is
  // nothing to refuse.
  const struct {
    bool bSnapOn, bTarget;
    int iSnapState;
    const char* szDont;
    bool bAllowed;
  } drops[] = {{true, true, 0, nullptr, false}, {true, true, 2, nullptr, true}, {false, true, 0, nullptr, true},
               {false, true, 0, "1", false},   {true, true, 2, "1", false},   {true, false, 0, nullptr, true}};
  for (const auto& d : drops) {
    claw->SetSnapEntityType(d.bSnapOn ? "Snap" : nullptr);
    claw->SetTargetEntity(d.bTarget ? box : nullptr);
    claw->SetSnapState(d.iSnapState);
    Set("Box", "TKDontDropMe", d.szDont ? d.szDont : "nil");
    EXPECT_EQ(claw->AllowedToDrop(), d.bAllowed) << d.bSnapOn << d.bTarget << d.iSnapState;
  }

  claw->SetTargetEntity(box);
  Set("Box", "TKDesiredX", "1");
  Set("Box", "TKDesiredY", "2");
  // Two of the three fields are not enough; the script's destination counts once X, Y and Z are
  // all set. Until then the claw's own estimate is returned.
  ExpectVec(claw->GetDestination(), claw->GetApparentDestination());
  Set("Box", "TKDesiredZ", "3");
  ExpectVec(claw->GetDestination(), EVec3(1, 2, 3));

  const std::string longName(150, 'x');
  // The order matters here: an empty or null name turns snapping off but leaves the last name
  // stored, so the length stays at the 4 of "Hook". A name of 150 characters is cut to 99.
  const struct {
    const char* szName;
    bool bOn;
    size_t uLen;
  } types[] = {{"Hook", true, 4}, {"", false, 4}, {nullptr, false, 4}, {longName.c_str(), true, 99}};
  for (const auto& t : types) {
    claw->SetSnapEntityType(t.szName);
    EXPECT_EQ(claw->IsSnapTypeSet(), t.bOn);
    EXPECT_EQ(strlen(claw->GetSnapEntityType()), t.uLen);
  }

  // The prompt is centred on the point, so x is the screen position less half the width, and is
  // then kept between 35 and 500 for a width of 100; y is kept between 30 and 430. At 85 the
  // result just meets the left limit, and at 86 it is free of it.
  const struct {
    EVec3 screen;
    float w;
    EVec2 at;
  } prompts[] = {{EVec3(320, 10, 1), 100, EVec2(270, 30)},  {EVec3(320, 470, 1), 100, EVec2(270, 430)},
                 {EVec3(60, 200, 1), 100, EVec2(35, 200)},  {EVec3(560, 200, 1), 100, EVec2(500, 200)},
                 {EVec3(85, 200, 1), 100, EVec2(35, 200)},  {EVec3(86, 200, 1), 100, EVec2(36, 200)}};
  for (const auto& p : prompts) {
    const EVec2 at = ETelekinesisEntity::GrabPromptPosition(p.screen, p.w);
    EXPECT_FLOAT_EQ(at.x, p.at.x) << p.screen.x;
    EXPECT_FLOAT_EQ(at.y, p.at.y) << p.screen.y;
  }
}

// ---------------------------------------------------------------- aiming

class ClawAim : public ClawWorld {
protected:
  // Taking the box at the origin puts the claw there too, so each aim starts from (0, 0, 0) with
  // the object right under the claw. Snapping is off, so it cannot bend the aim.
  void SetUp() override {
    ClawWorld::SetUp();
    claw->SetSnapEntityType("");
    app.m_fSimDeltaTime = 0.1f;
    player->GetPhysics()->SetPosition(EVec3(0, 0, -500));
    box = Target("Box", EVec3(0, 0, 0));
    claw->SetTargetEntity(box);
  }
  // Aims at the point along x from the claw at the origin.
  void AimAt(float x) {
    EVec3 dir(x >= 0 ? 1.0f : -1.0f, 0, 0);
    // The sign of x goes into the direction and its size into the input. An input of 1 is worth
    // 200 * 0.1 = 20 units, so 1000 becomes an input of 50.
    claw->PrecomputeTrajectory(dir, 0.1f, fabsf(x) / 20.0f, 200.0f);
  }
  EMeshEntity* box = nullptr;
};

TEST_F(ClawAim, ALobOrAFlatThrowIsSimulatedTillItSinksBelowThePlayer) {
  // Read before aiming, because the aim turns the hand and the check needs the angle between the
  // two.
  const EVec3 handForward = claw->GetHolder()->GetPhysics()->GetForward();
  AimAt(1000);
  // The claw stands right over the object: the object hears it aims.
  EXPECT_EQ(Queued(box), "TKPickup;TKAiming;");
  // The hand turns toward the aim by at most 12.6 degrees a frame.
  EXPECT_NEAR(GetAngleBetween(handForward, claw->GetHolder()->GetPhysics()->GetForward()), 12.6f, 0.05f);
  EXPECT_FALSE(claw->HitSomething());
  // The flight is stepped by 0.035 s until the object is below the player's height of 0. The
  // numbers fit y = 375t - 187.5t²: step 57 is still at about 1.9, and step 58 at -11.42 is the
  // first one below.
  EXPECT_NEAR(claw->GetTimeToDestination(), 58 * 0.035f, 1e-4f);
  ExpectVec(claw->GetApparentDestination(), EVec3(1015.0f, -11.42f, 0), 0.02f);
  EXPECT_EQ(claw->GetTrajectoryHit(), nullptr);

  // A claw tilted more than 45 degrees from the object's gravity throws flat.
  ETelekinesisEntity::OrientEntity(claw, EVec3(1, 0, 0), EVec3(0, 0, 1));
  AimAt(1000);
  // The flat throw covers 4000 a second along x. It ends after 8 steps, 0.28 s, where y is 52.5 -
  // 58.8 = -6.3; one step earlier it was still about 0.9 above.
  ExpectVec(claw->GetApparentDestination(), EVec3(4000 * 0.28f, 187.5f * 0.28f - 750.0f * 0.28f * 0.28f, 0), 0.02f);
}

TEST_F(ClawAim, AWallStrikeIsRecordedWithTheClawAsWhatWasStruck) {
  quadgeometry::QuadGeometry g;
  g.Quad(EVec3(600, 0, 0), EVec3(-1, 0, 0), EVec3(0, 1000, 0), EVec3(0, 0, 1000));
  BuildWorld(g);
  AimAt(1000);
  EXPECT_TRUE(claw->HitSomething());
  // The level's geometry is no entity of its own, so the claw itself is recorded as what was
  // struck. A null here means that nothing was hit.
  EXPECT_EQ(claw->GetTrajectoryHit(), claw);
  EXPECT_NEAR(claw->GetApparentDestination().x, 600.0f - 12.0f, 2.0f);
  ExpectVec(claw->GetCollideNormal(), EVec3(-1, 0, 0), 1e-3f);
  EXPECT_LT(claw->GetTimeToDestination(), 1.0f);

}

TEST_F(ClawAim, AStrikeWithin50OfTheStartLeavesTheApparentDestination) {
  // Aimed in the empty world first, so there is an apparent destination that the near strike must
  // leave alone.
  AimAt(1000);
  const EVec3 before = claw->GetApparentDestination();
  quadgeometry::QuadGeometry g;
  g.Quad(EVec3(20, 0, 0), EVec3(-1, 0, 0), EVec3(0, 1000, 0), EVec3(0, 0, 1000));
  BuildWorld(g);
  // The wall at x = 20 is struck within a few units of the start. The hit is recorded, but a
  // destination that close is not taken over.
  AimAt(40);
  EXPECT_TRUE(claw->HitSomething());
  EXPECT_EQ(claw->GetApparentDestination(), before);
}

TEST_F(ClawAim, AnAimAtTheStartOrStraightAboveItChangesNothing) {
  AimAt(1000);
  const EVec3 apparent = claw->GetApparentDestination();
  const float time = claw->GetTimeToDestination();
  const EVec3 up(0, 1, 0);
  // Neither direction gives a heading over the ground: one has no length and the other points
  // straight up. Both calls must leave the results of the first aim in place.
  for (EVec3 dir : {EVec3(0, 0, 0), up}) {
    claw->PrecomputeTrajectory(dir, 0.1f, 25.0f, 200.0f);
    EXPECT_EQ(claw->GetApparentDestination(), apparent);
    EXPECT_EQ(claw->GetTimeToDestination(), time);
  }
}

// ---------------------------------------------------------------- the end of a throw

class ClawFling : public ClawWorld {
protected:
  // Sets up the end of a throw by hand: the object hangs from the claw itself and no longer from
  // the hand, the snap point is chosen, and the up axis for the landing is given. HandleFlinging
  // can then be called without aiming first.
  void SetUp() override {
    ClawWorld::SetUp();
    WriteClass("test.Snap", "");
    box = Target("Box", EVec3(0, 0, 0));
    snap = Make("Snap", EVec3(500, 0, 0), "test.Snap");
    claw->SetTargetEntity(box);
    claw->SetState(kTKSTATE_THROW);
    ASSERT_TRUE(box->AttachToParent(claw, nullptr, nullptr));
    claw->SetSnapEntity(snap);
    claw->SetDstUp(EVec3(1, 0, 0));
    claw->getSplineController()->setSplineTraversalPeriod(1.0f);
    Log();
  }
  // Shrinks the spline's period to almost nothing, so that the next HandleFlinging finds the
  // flight over without having to wait.
  void EndFlight() { claw->getSplineController()->setSplineTraversalPeriod(0.000001f); }
  EMeshEntity* box = nullptr;
  EMeshEntity* snap = nullptr;
};

TEST_F(ClawFling, AFlatThrowLetsGoUprightWhenTheSplineEnds) {
  claw->SetThrown(true);
  // With a period of a full second the flight is still going on, so this call must leave the state
  // and the attachment alone.
  claw->HandleFlinging();
  EXPECT_EQ(claw->GetState(), kTKSTATE_THROW);
  EXPECT_EQ(box->GetPhysics()->GetAttachParent(), claw->GetPhysics());
  EndFlight();
  claw->HandleFlinging();
  EXPECT_EQ(claw->GetState(), kTKSTATE_IDLE);
  EXPECT_EQ(box->GetPhysics()->GetAttachParent(), nullptr);
  // On release the object is turned so that its up axis matches the one set for the destination.
  ExpectVec(box->GetPhysics()->GetUp(), EVec3(1, 0, 0), 1e-4f);
  EXPECT_EQ(Queued(snap), "TKCollide;");
  // The collision is announced before the release, so the object's script handles the strike
  // first.
  EXPECT_EQ(Queued(box), "TKPickup;TKCollide;TKRelease;");
  EXPECT_EQ(Log(), "ReleaseTarget K;");
  EXPECT_FALSE(claw->GetVisible());
  EXPECT_EQ(claw->GetTargetEntity(), nullptr);
}

TEST_F(ClawFling, ALobOntoASphereLandsAndSettlesOnceLandJanHasRun) {
  claw->SetThrown(false);
  // The collision sphere on the snap point makes the difference: with it a lob lands and settles,
  // while in the test after this one, where none is given, the object is let go at once.
  const ESphere s(EVec3(0, 0, 0), 40.0f);
  snap->GetPhysics()->SetCollision(&s, 1);
  EndFlight();
  claw->HandleFlinging();
  EXPECT_EQ(claw->GetState(), kTKSTATE_SETTLE);
  EXPECT_EQ(Queued(snap), "TKCollide;");
  EXPECT_EQ(Queued(box), "TKPickup;TKCollide;TKLand;");
  ESkelAnim* land = claw->IsPlayingAnim("Land.jan");
  ASSERT_NE(land, nullptr) << AllLines();
  // The object is kept until Land.jan is over. This first call finds it still running and changes
  // nothing; the call after the jump to the last frame lets go and sends TKRelease.
  claw->HandleSettling();
  EXPECT_EQ(claw->GetState(), kTKSTATE_SETTLE);
  land->SetFrame((float)land->GetLength());
  claw->HandleSettling();
  EXPECT_EQ(claw->GetState(), kTKSTATE_IDLE);
  EXPECT_EQ(Queued(box), "TKPickup;TKCollide;TKLand;TKRelease;");
  EXPECT_EQ(box->GetPhysics()->GetAttachParent(), nullptr);
  EXPECT_EQ(Log(), "ReleaseTarget K;");
}

TEST_F(ClawFling, ALobThatStruckSomethingElseLetsGoAtOnce) {
  claw->SetThrown(false);
  EndFlight();
  claw->HandleFlinging();
  EXPECT_EQ(claw->GetState(), kTKSTATE_IDLE);
  EXPECT_EQ(Queued(box), "TKPickup;TKCollide;TKRelease;");
  EXPECT_EQ(box->GetPhysics()->GetAttachParent(), nullptr);
}

TEST_F(ClawWorld, ADeadTargetIsDroppedFromTheClaw) {
  EMeshEntity* box = Target("Box", EVec3(0, 0, 0));
  claw->SetTargetEntity(box);
  claw->SetState(kTKSTATE_HOLD);
  // This queues the box for deletion and does not free it yet. CleanupReferences has to let go of
  // it in that interval, and a holding claw then goes into the drop without a frame being run.
  app.DelayedDelete(box);
  claw->CleanupReferences();
  EXPECT_EQ(claw->GetTargetEntity(), nullptr);
  EXPECT_EQ(claw->GetState(), kTKSTATE_DROP);
}

}  // namespace
