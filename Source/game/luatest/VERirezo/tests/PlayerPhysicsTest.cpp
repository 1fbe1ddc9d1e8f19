// The player's physics: its shapes and the canoe, the ledge geometry and
// alignments, the movement modes with landing, friction, slides and the
// canoe, and the collision step on small hand-built levels: auto-mount,
// ledges to hang from, ladders, climbing walls, the walking hands, the jump
// clamp, the ground-distance probe, the ball and the out-of-world recovery.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "CollisionTreeWriter.h"
#include "CollisionWorld.h"
#include "QuadGeometry.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PowerEntities.h"
#include "Game/PCGameApp.h"
#include "Game/RailControlHandler.h"
#include "ScriptVM/tests/ScriptVMTestUtil.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/EStream.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Model.h"
#include "VERirezo/PhysicsCollide.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/PlayerPhysics.h"
#include "VERirezo/Trigger.h"

namespace playerphystest {

using collisionwriter::Poly;

const float kDt = 1.0f / 30.0f;

// Quads given by centre, facing normal and two half extents.
struct Level : quadgeometry::QuadGeometry {
  // Horizontal ground at height y over x in [-1000, 1000], z in [z0, z1].
  void Ground(float y, float z0, float z1, uint32_t flags = kSurfacePhysical) {
    Quad(EVec3(0, y, (z0 + z1) * 0.5f), EVec3(0, 1, 0), EVec3(1000, 0, 0), EVec3(0, 0, (z1 - z0) * 0.5f), flags);
  }
  // A wall across z = z facing -z (toward a player walking along +z), from y0 to y1.
  void WallFacingPlayer(float z, float y0, float y1, uint32_t flags = kSurfacePhysical, float x0 = -1000,
                        float x1 = 1000) {
    Quad(EVec3((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, z), EVec3(0, 0, -1), EVec3((x1 - x0) * 0.5f, 0, 0),
         EVec3(0, (y1 - y0) * 0.5f, 0), flags);
  }
};

// The player with doubles for the ball, the bubble and the backpack.
class TestPlayer : public EPlayerEntity {
  DECLARE_ENTITY_CLASS(TestPlayer)
public:
  TestPlayer(EDomain* pDomain, const char* szName) : EPlayerEntity(pDomain, szName) {}
  bool MaybeFallOffBall(EPhysics::ECollideEx&) override {
    ++m_nFallChecks;
    return m_nFallChecks <= m_nFallOffs;
  }
  // The doubles replace the companion and backpack the player made, which go.
  void Give(EThoughtBubbleEntity* pBubble, EKnapsackEntity* pPack) {
    for (EEntity* pOwn : {static_cast<EEntity*>(m_pBubble), static_cast<EEntity*>(m_pKnapsack)})
      if (pOwn && pOwn != pBubble && pOwn != pPack && gGameApp) gGameApp->DelayedDelete(pOwn);
    m_pBubble = pBubble;
    m_pKnapsack = pPack;
  }
  // The fixture deletes the doubles itself.
  void ForgetDoubles(const std::vector<EEntity*>& made) {
    for (EEntity* e : made) {
      if (e == m_pBubble) m_pBubble = nullptr;
      if (e == m_pKnapsack) m_pKnapsack = nullptr;
    }
  }
  int m_nFallChecks = 0;
  int m_nFallOffs = 0;
};

// The companion, able to take its snap-trap action.
class TestBubble : public EThoughtBubbleEntity {
  DECLARE_ENTITY_CLASS(TestBubble)
public:
  TestBubble(EDomain* pDomain, const char* szName) : EThoughtBubbleEntity(pDomain, szName) {}
  void SetAction(int iAction) { SetCurActionNumber(iAction); }
};

class TestPack : public EKnapsackEntity {
public:
  TestPack(EDomain* pDomain, const char* szName) : EKnapsackEntity(pDomain, szName) {}
  void UpdatePosition(const EVec3& v, float dt) override {
    m_vAnchor = v;
    m_fDt = dt;
    ++m_nCalls;
  }
  EVec3 m_vAnchor;
  float m_fDt = 0.0f;
  int m_nCalls = 0;
};

bool Near(const EVec3& a, const EVec3& b, float eps) { return (a - b).Length() <= eps; }

}  // namespace playerphystest

// The doubles' class records take their factories only while a test of
// this file runs, so that the rest of the program sees only the game's classes.
EEntity::EClassInfo playerphystest::TestPlayer::sm_ClassInfo("ETestPlayerDouble", EntityType_NameOnly, nullptr,
                                                             &EPlayerEntity::sm_ClassInfo);
EEntity::EClassInfo playerphystest::TestBubble::sm_ClassInfo("ETestBubbleDouble", EntityType_NameOnly, nullptr,
                                                             &EThoughtBubbleEntity::sm_ClassInfo);

using namespace playerphystest;

class PlayerPhysicsTest : public CollisionWorld {
protected:
  void SetUp() override {
    CollisionWorld::SetUp();
    TestPlayer::sm_ClassInfo.m_fnFactory = &TestPlayer::New;
    TestBubble::sm_ClassInfo.m_fnFactory = &TestBubble::New;
  }
  void TearDown() override {
    EPhysics::StaticPostProcess();
    for (EEntity* e : m_made)
      if (e->IsA(TestPlayer::StaticClass())) static_cast<TestPlayer*>(e)->ForgetDoubles(m_made);
    m_app.m_pPlayer = nullptr;
    m_app.m_pControlHandler = nullptr;
    CollisionWorld::TearDown();
    EPlayerPhysicsInt::DisableOOWKludge(false);
    TestPlayer::sm_ClassInfo.m_fnFactory = nullptr;
    TestBubble::sm_ClassInfo.m_fnFactory = nullptr;
  }
  void Build(const Level& g) { BuildWorld(g, "player.col", true); }
  // An entity of the player's class (the one the physics recognises).
  TestPlayer* MakePlayerEntity(const char* szName) {
    TestPlayer* e = TestPlayer::Create(m_pDomain, szName);
    m_made.push_back(e);
    return e;
  }
  // A player standing (or floating) at p, facing +z; the players made
  // before stop being collidees, so each case of a table meets only its level.
  EPlayerPhysicsInt* Player(const EVec3& p, TestPlayer** ppOwner = nullptr) {
    for (EPhysics* old : m_players) old->SetFlag(PHYSICS_COLLIDEE, false);
    TestPlayer* e = MakePlayerEntity("Ruzi");
    e->SetPhysics(EPhysicsFactory::CreatePlayerPhysics(e));
    EPlayerPhysicsInt* phys = static_cast<EPlayerPhysicsInt*>(e->GetPhysics());
    phys->SetAbsPosition(p, true);
    m_players.push_back(phys);
    if (ppOwner) *ppOwner = e;
    return phys;
  }
  // One collision step from where the player stands to `to`.
  bool Step(EPlayerPhysicsInt* phys, const EVec3& to) {
    const EMat4 mOld = phys->GetRelTrans();
    EMat4 mNew = mOld;
    mNew.SetTranslation(to);
    return phys->Collide_Internal(mOld, mNew, false);
  }

  std::vector<EPhysics*> m_players;
};

// ---------------------------------------------------------------- shapes

TEST_F(PlayerPhysicsTest, ANewPlayerPhysicsHasItsFlagsAndTheWalkingShape) {
  TestPlayer* owner = nullptr;
  EPlayerPhysicsInt* p = Player(EVec3(0, 0, 0), &owner);
  const uint32_t want =
      PHYSICS_COLLIDER | PHYSICS_ORIENTTOGRAVITY | PHYSICS_COLLIDEE | PHYSICS_APPLYGRAVITY | PHYSICS_SLIDEONCOLLIDE;
  EXPECT_EQ(p->GetFlags() & want, want);
  EXPECT_TRUE(p->IsPlayer());
  EXPECT_TRUE(owner->IsMeshBackwards());
  EXPECT_EQ(p->GetCollisionType(), CPT_Spheres);
  ASSERT_EQ(p->GetNumCollideSpheres(), 2);
  const ESphere want3[3] = {ESphere(EVec3(0, 42, 0), 42), ESphere(EVec3(0, 110, 0), 40), ESphere(EVec3(0, -50, 0), 50)};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(p->GetCollideSphere(i)->centre, want3[i].centre) << i;
    EXPECT_EQ(p->GetCollideSphere(i)->radius, want3[i].radius) << i;
  }
  EXPECT_EQ(p->GetLastOnGroundPos(), EVec3(0, 0, 0));
  EXPECT_EQ(p->GetLastOnGroundTime(), 0.0f);
  EXPECT_EQ(p->GetSmush(), 0.0f);
  EXPECT_EQ(p->GetStateFlags().GetWord(0) | p->GetStateFlags().GetWord(1), 0u);
}

TEST_F(PlayerPhysicsTest, TheCanoeShapeComesAndGoesWithTheTriggeringSphere) {
  TestPlayer* owner = nullptr;
  EPlayerPhysicsInt* p = Player(EVec3(100, 0, 0), &owner);
  m_app.m_pPlayer = owner;
  EPhysics* base = MakePlayerEntity("raft")->GetPhysics();
  p->SetBase(base, true);
  ASSERT_EQ(p->GetBase(), base);

  p->onEnterCanoe(true);
  EXPECT_TRUE(p->GetStateFlag(PHYSICSSTATE_INCANOE));
  EXPECT_EQ(p->GetBase(), nullptr) << "the canoe leaves the base";
  ASSERT_EQ(p->GetNumCollideSpheres(), 3);
  const EVec3 canoe[3] = {EVec3(0, 40, 0), EVec3(0, 40, 220), EVec3(0, 40, -220)};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(p->GetCollideSphere(i)->centre, canoe[i]) << i;
    EXPECT_EQ(p->GetCollideSphere(i)->radius, 40.0f) << i;
  }
  ESphere s = ETriggerBase::GetTriggeringSphere(owner);
  EXPECT_TRUE(Near(s.centre, EVec3(100, 40, -220), 1e-3f));
  EXPECT_EQ(s.radius, 40.0f);

  p->onEnterCanoe(false);
  EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_INCANOE));
  EXPECT_EQ(p->GetNumCollideSpheres(), 2);
  EXPECT_EQ(p->GetCollideSphere(0)->centre, EVec3(0, 42, 0));
  s = ETriggerBase::GetTriggeringSphere(owner);
  EXPECT_TRUE(Near(s.centre, EVec3(100, 42, 0), 1e-3f)) << "sphere 0 again";
  EXPECT_EQ(s.radius, 42.0f);
}

// ---------------------------------------------------------------- ledge geometry

TEST_F(PlayerPhysicsTest, TheTopEdgeOfALedgeTriangle) {
  EPlayerPhysicsInt* p = Player(EVec3(0, 0, 0));
  struct Case {
    const char* name;
    ETri3 tri;
    EVec3 start, end;
  } cases[] = {
      {"corner above p0", ETri3(EVec3(0, 0, 0), EVec3(100, 0, 0), EVec3(0, 50, 0)), EVec3(0, 50, 0), EVec3(100, 50, 0)},
      {"corner above p1", ETri3(EVec3(0, 0, 0), EVec3(100, 0, 0), EVec3(100, 50, 0)), EVec3(0, 50, 0),
       EVec3(100, 50, 0)},
      {"corner below", ETri3(EVec3(0, 0, 0), EVec3(100, 0, 0), EVec3(0, -50, 0)), EVec3(0, 0, 0), EVec3(100, 0, 0)},
      // e1 is the shorter edge but points down: e2 is not tried.
      {"short edge down", ETri3(EVec3(0, 0, 0), EVec3(100, 0, 0), EVec3(100, -50, 0)), EVec3(0, 0, 0),
       EVec3(100, 0, 0)},
  };
  for (const Case& c : cases) {
    const ESeg3 top = p->GetTriangleTop(c.tri);
    EXPECT_TRUE(Near(top.start, c.start, 1e-4f)) << c.name;
    EXPECT_TRUE(Near(top.end, c.end, 1e-4f)) << c.name;
    EXPECT_NEAR(top.length, 100.0f, 1e-3f) << c.name;
    EXPECT_TRUE(Near(top.dir, EVec3(1, 0, 0), 1e-5f)) << c.name;
  }
}

TEST_F(PlayerPhysicsTest, AlignmentToTheTopEdgeKeepsTheMarginFromItsEnds) {
  EPlayerPhysicsInt* p = Player(EVec3(0, 0, -100));
  struct Case {
    float length, playerX, margin, expectS;
  } cases[] = {
      {50, -100, 30, 25},  // too short for the margin: the middle
      {50, 40, 30, 25},    {100, -20, 30, 30}, {100, 50, 30, 50},
      {100, 90, 30, 70},   {100, 130, 30, 70}, {100, -20, -1, -20},  // no margin: unclamped
  };
  for (const Case& c : cases) {
    // Third corner below edge 0: the edge itself is the top; the face looks along +z.
    const ETri3 tri(EVec3(0, 0, 0), EVec3(c.length, 0, 0), EVec3(0, -50, 0));
    p->SetAbsPosition(EVec3(c.playerX, 0, -100), true);
    const EVec3 r = p->AlignToTriangleTop(tri, 10.0f, 5.0f, c.margin);
    EXPECT_TRUE(Near(r, EVec3(c.expectS, 5, 10), 1e-3f))
        << c.length << " " << c.playerX << " -> " << r.x << "," << r.y << "," << r.z;
  }
}

// ---------------------------------------------------------------- movement

TEST_F(PlayerPhysicsTest, FastFallsLandHardAndTumbleWhenRunningForward) {
  struct Case {
    EVec3 velocity;
    bool hard, tumble;
  } cases[] = {
      {EVec3(0, -2000, 0), true, false},   {EVec3(0, -1000, 0), false, false}, {EVec3(0, 2000, 0), false, false},
      {EVec3(0, -2000, 600), true, true},  {EVec3(600, -2000, 0), true, false},  // sideways: no tumble
      {EVec3(0, -2000, 400), true, false},                                        // too slow to tumble
  };
  EPlayerPhysicsInt* p = Player(EVec3(0, 500, 0));
  for (const Case& c : cases) {
    p->SetVelocity(c.velocity);
    p->SetStateFlag(PHYSICSSTATE_TUMBLELANDING);
    EMat4 m = p->GetRelTrans();
    p->Move(m, kDt);
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_HARDLANDING), c.hard) << c.velocity.y << " " << c.velocity.z;
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_TUMBLELANDING), c.tumble) << c.velocity.y << " " << c.velocity.z;
  }
}

TEST_F(PlayerPhysicsTest, InTheAirGravityMovesHalfAStepThisFrame) {
  EPlayerPhysicsInt* p = Player(EVec3(0, 500, 0));
  EMat4 m = p->GetRelTrans();
  EXPECT_EQ(p->Move(m, kDt), (unsigned)(SRT_Position | SRT_Sweep));
  EXPECT_NEAR(p->GetVelocity().y, -50.0f, 1e-3f);
  EXPECT_NEAR(m.GetTranslation().y, 500.0f - 50.0f * kDt * 0.5f, 1e-3f);
  // Jumping and z-locked jumps take no gravity from the move.
  const PhysicsStateFlag noGravity[] = {PHYSICSSTATE_JUMPING, PHYSICSSTATE_ZLOCKJUMP};
  for (PhysicsStateFlag f : noGravity) {
    p->SetVelocity(EVec3(0, 300, 0));
    p->SetStateFlag(f);
    m = p->GetRelTrans();
    p->Move(m, kDt);
    EXPECT_EQ(p->GetVelocity(), EVec3(0, 300, 0)) << f;
    EXPECT_NEAR(m.GetTranslation().y, 510.0f, 1e-3f) << f;
    p->UnsetStateFlag(f);
  }
}

TEST_F(PlayerPhysicsTest, GroundFrictionStopsTheHorizontalMotionOnly) {
  TestPlayer* owner = nullptr;
  EPlayerPhysicsInt* p = Player(EVec3(0, 0, 0), &owner);
  p->SetStateFlag(PHYSICSSTATE_ONGROUND);
  p->SetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND);
  struct Case {
    const char* name;
    bool moving, jumping;
    EVec3 expect;
  } cases[] = {
      {"standing", false, false, EVec3(0, -7, 0)},
      {"in the movement action", true, false, EVec3(50, -57, 0)},  // gravity instead of friction
      {"jumping", false, true, EVec3(50, -7, 0)},
  };
  for (const Case& c : cases) {
    owner->SetCurrentAction(c.moving ? kAS_Movement : -1);
    if (c.jumping) p->SetStateFlag(PHYSICSSTATE_JUMPING);
    else p->UnsetStateFlag(PHYSICSSTATE_JUMPING);
    p->SetVelocity(EVec3(50, -7, 0));
    EMat4 m = p->GetRelTrans();
    p->Move(m, kDt);
    EXPECT_TRUE(Near(p->GetVelocity(), c.expect, 1e-4f)) << c.name;
  }
  // Friction of a frame never reverses a fast motion: 10000 / 30 of 400 goes.
  owner->SetCurrentAction(-1);
  p->UnsetStateFlag(PHYSICSSTATE_JUMPING);
  p->SetVelocity(EVec3(0, 0, 400));
  EMat4 m = p->GetRelTrans();
  p->Move(m, kDt);
  EXPECT_NEAR(p->GetVelocity().z, 400.0f - 10000.0f * kDt, 1e-2f);
  // Steep ground: one gravity a frame, not four.
  p->UnsetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND);
  p->SetVelocity(EVec3(0, 0, 0));
  m = p->GetRelTrans();
  p->Move(m, kDt);
  EXPECT_NEAR(p->GetVelocity().y, -50.0f, 1e-3f);
}

TEST_F(PlayerPhysicsTest, SlidesSteerAboveSixHundredAndStopAtTerminalSpeed) {
  EPlayerPhysicsInt* p = Player(EVec3(0, 0, 0));
  p->SetStateFlag(PHYSICSSTATE_ONGROUND);
  p->SetStateFlag(PHYSICSSTATE_SLIDING);
  // Right is -x; the side speed is 100 and the frame's gravity cancels the
  // given 50 upward, so the speed at the steering step is `speed`.
  struct Case {
    float speed, share;  // the share of the frame's steering that applies
  } cases[] = {{500, 0.0f}, {600, 0.0f}, {800, 0.5f}, {1000, 1.0f}, {1200, 1.0f}};
  for (const Case& c : cases) {
    const float f = std::sqrt(c.speed * c.speed - 100.0f * 100.0f);
    p->SetVelocity(EVec3(100, 50, f));
    EMat4 m = p->GetRelTrans();
    p->Move(m, kDt);
    const float side = 100.0f - 100.0f * (kDt * 2.5f) * c.share;
    EXPECT_NEAR(p->GetVelocity().x, side, 1e-2f) << c.speed;
    EXPECT_NEAR(p->GetVelocity().z, f, 1e-2f) << c.speed;
  }
  p->SetVelocity(EVec3(0, 50, 3000));
  EMat4 m = p->GetRelTrans();
  p->Move(m, kDt);
  EXPECT_NEAR(p->GetVelocity().Length(), 1500.0f, 1e-2f);
}

TEST_F(PlayerPhysicsTest, TheCanoeDragsAndLimitsTheSpeed) {
  EPlayerPhysicsInt* p = Player(EVec3(0, 0, 0));
  p->onEnterCanoe(true);
  struct Case {
    float speed, expect;
  } cases[] = {{300, 300 * (1 - kDt)}, {900, 900 * (1 - kDt)}, {5000, 1000}};
  for (const Case& c : cases) {
    p->SetVelocity(EVec3(0, 0, c.speed));
    EMat4 m = p->GetRelTrans();
    p->Move(m, kDt);
    EXPECT_NEAR(p->GetVelocity().z, c.expect, 1e-2f) << c.speed;
    EXPECT_EQ(p->GetVelocity().y, 0.0f) << "no gravity on the water";
    EXPECT_NEAR(m.GetTranslation().z, c.speed * kDt, 1e-3f) << "this frame moves at the speed it started with";
  }
}

TEST_F(PlayerPhysicsTest, RailAndTightropeMovesAndTheBackpack) {
  TestPlayer* owner = nullptr;
  EPlayerPhysicsInt* p = Player(EVec3(0, 0, 0), &owner);
  // On a tightrope the rope handler places the player: velocity does not move it.
  p->SetStateFlag(PHYSICSSTATE_ONTIGHTROPE);
  p->SetVelocity(EVec3(0, 0, 300));
  EMat4 m = p->GetRelTrans();
  p->Move(m, kDt);
  EXPECT_EQ(m.GetTranslation(), EVec3(0, 0, 0));
  p->UnsetStateFlag(PHYSICSSTATE_ONTIGHTROPE);
  p->SetVelocity(EVec3(0, 0, 0));

  // The rail move hands the animation's rise to the rail handler, only while it is the active one.
  RailControlHandler rail(&m_app);
  p->SetStateFlag(PHYSICSSTATE_ONRAIL);
  p->ApplyAnimTranslation(EVec3(0, 6, 3), nullptr);
  const EVec3 move = p->GetRelAnimMove();
  m = p->GetRelTrans();
  EXPECT_EQ(p->Move(m, kDt), 0u);
  EXPECT_EQ(p->GetRelAnimMove(), move) << "no rail handler: untouched";
  m_app.m_pControlHandler = &rail;
  p->Move(m, kDt);
  EXPECT_NEAR(rail.GetDesiredHeight(), move.y, 1e-4f);
  EXPECT_EQ(p->GetRelAnimMove(), EVec3(0, 0, 0));
  EXPECT_EQ(m.GetTranslation(), EVec3(0, 0, 0)) << "the rail handler moves the player";
  m_app.m_pControlHandler = nullptr;
  p->UnsetStateFlag(PHYSICSSTATE_ONRAIL);

  // Every move tells the backpack where to hang.
  TestPack* pack = Make<TestPack>("Knapsack");
  owner->Give(nullptr, pack);
  m = p->GetRelTrans();
  p->Move(m, kDt);
  EXPECT_EQ(pack->m_nCalls, 1);
  EXPECT_EQ(pack->m_fDt, kDt);
}

// ---------------------------------------------------------------- collision step

TEST_F(PlayerPhysicsTest, AJumpIsNeverLiftedByACollision) {
  Level g;
  // A steep slope rising along +x, facing back toward the player.
  const EVec3 n = EVec3(-2, 1, 0).SafeGetNormal();
  g.Quad(EVec3(200, 0, 0), n, EVec3(1, 2, 0).SafeGetNormal() * 1000.0f, EVec3(0, 0, 1000));
  Build(g);
  struct Case {
    const char* name;
    int state;  // a state bit, or -1
    float entryUp;
    float maxUp;  // the upward speed after the step is at most this
  } cases[] = {
      {"free", -1, 0, FLT_MAX},
      {"jumping", PHYSICSSTATE_JUMPING, 0, 0},
      {"jumping up", PHYSICSSTATE_JUMPING, 100, 100},
      {"jumping, falling", PHYSICSSTATE_JUMPING, -100, 0},
      {"psi-float", PHYSICSSTATE_PSIFLOAT, 0, 0},
      {"psi-float up", PHYSICSSTATE_PSIFLOAT, 100, 100},
  };
  for (const Case& c : cases) {
    EPlayerPhysicsInt* p = Player(EVec3(0, 100, 0));
    if (c.state >= 0) p->SetStateFlag((PhysicsStateFlag)c.state);
    p->SetVelocity(EVec3(1500, c.entryUp, 0));
    ASSERT_TRUE(Step(p, EVec3(300, 100, 0))) << "the slope is hit";
    EXPECT_LE(p->GetVelocity().y, c.maxUp + 1e-3f) << c.name;
    if (c.state < 0) {
      EXPECT_GT(p->GetVelocity().y, 100.0f) << "the slope turns the motion upward";
    }
    EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_HITSTEEPWALL)) << "a slope of 63 degrees is not a wall";
  }
}

TEST_F(PlayerPhysicsTest, TheGroundDistanceProbe) {
  Level g;
  g.Ground(0, -1000, 1000);
  g.Ground(-20000, 3000, 5000);
  Build(g);
  struct Case {
    EVec3 at;
    float dist;
  } cases[] = {
      {EVec3(0, 30, 0), 30},
      {EVec3(0, 300, 0), 300},
      {EVec3(0, -20, 0), 0},            // feet below the surface: 22 from the probe's start
      {EVec3(0, -20, 4000), FLT_MAX},   // nothing within 10000
  };
  for (const Case& c : cases) {
    EPlayerPhysicsInt* p = Player(c.at);
    Step(p, c.at);
    EXPECT_NEAR(p->GetGroundDist(), c.dist, c.dist == FLT_MAX ? 0.0f : 1e-3f) << c.at.y;
    EXPECT_EQ(p->GetGroundPlaneNormal(), EVec3(0, 1, 0));
  }
}

TEST_F(PlayerPhysicsTest, StandingOnWalkableGroundRemembersThePlace) {
  Level g;
  g.Ground(0, -1000, 1000);
  Build(g);
  m_app.SetSimElapsedTime(12.5);
  EPlayerPhysicsInt* p = Player(EVec3(0, 5, 0));
  p->SetStateFlag(PHYSICSSTATE_ONGROUND);
  Step(p, EVec3(0, 5, 10));
  ASSERT_TRUE(p->GetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND));
  EXPECT_NEAR(p->GetAbsPosition().y, 0.0f, 1.0f) << "snapped to the ground";
  EXPECT_EQ(p->GetLastOnGroundTime(), 12.5f);
  EXPECT_EQ(p->GetLastOnGroundPos(), EVec3(0, 5, 0)) << "where the step started";
}

TEST_F(PlayerPhysicsTest, OutOfTheWorldThePlayerGoesBackToWhereItLastStood) {
  Level g;
  g.Ground(0, -1000, 1000);
  g.Ground(-5000, 6000, 8000);
  Build(g);
  m_app.m_bLevelLoaded = true;
  EPlayerPhysicsInt* p = Player(EVec3(0, 5, 0));
  p->SetStateFlag(PHYSICSSTATE_ONGROUND);
  Step(p, EVec3(0, 5, 0));
  const EVec3 stood = p->GetLastOnGroundPos();
  ASSERT_EQ(stood, EVec3(0, 5, 0));

  // Sunk into the ground by less than 60: stood back onto it.
  EMat4 m;
  m.SetTranslation(EVec3(0, -30, 0));
  p->Collide_OOW_Kludge(m);
  EXPECT_TRUE(Near(m.GetTranslation(), EVec3(0, 0, 0), 1.5f));

  struct Case {
    const char* name;
    EVec3 at;
    bool disabled, levelLoaded;
    bool back;
  } cases[] = {
      {"nothing below", EVec3(3000, 500, 0), false, true, true},
      {"ground 5000 below", EVec3(0, 0, 7000), false, true, false},
      {"disabled", EVec3(3000, 500, 0), true, true, false},
      {"no level", EVec3(3000, 500, 0), false, false, false},
  };
  for (const Case& c : cases) {
    p->SetAbsPosition(c.at, true);
    p->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
    Step(p, c.at);
    p->SetVelocity(EVec3(0, -900, 0));
    EPlayerPhysicsInt::DisableOOWKludge(c.disabled);
    m_app.m_bLevelLoaded = c.levelLoaded;
    m = p->GetRelTrans();
    p->Collide_OOW_Kludge(m);
    EXPECT_EQ(m.GetTranslation(), c.back ? stood : c.at) << c.name;
    EXPECT_EQ(p->GetVelocity(), c.back ? EVec3(0, 0, 0) : EVec3(0, -900, 0)) << c.name;
  }
  // Up not along gravity: left alone.
  EPlayerPhysicsInt::DisableOOWKludge(false);
  m_app.m_bLevelLoaded = true;
  p->SetAbsPosition(EVec3(3000, 500, 0), true);
  Step(p, EVec3(3000, 500, 0));
  m = MatrixRotateX(30.0f);
  m.SetTranslation(EVec3(3000, 500, 0));
  p->Collide_OOW_Kludge(m);
  EXPECT_EQ(m.GetTranslation(), EVec3(3000, 500, 0));
}

TEST_F(PlayerPhysicsTest, TheBallAndTheBubbleHearOfEachStep) {
  Level g;
  g.Ground(0, -1000, 1000);
  g.WallFacingPlayer(100, 0, 400);
  Build(g);
  TestPlayer* owner = nullptr;
  EPlayerPhysicsInt* p = Player(EVec3(0, 5, 0), &owner);
  EThoughtBubbleEntity* bubble = Make<EThoughtBubbleEntity>("ThoughtBubble");
  owner->Give(bubble, nullptr);
  Step(p, EVec3(0, 5, 30));
  EXPECT_TRUE(Near(bubble->GetPlayerMovement(), p->GetAbsPosition() - EVec3(0, 5, 0), 1e-4f));
  EXPECT_EQ(owner->m_nFallChecks, 0) << "not riding the ball";

  // Riding into the wall: asked once per sweep; thrown off, the sweep runs again without the ball.
  struct Case {
    int fallOffs, checks;
  } cases[] = {{0, 1}, {1, 1}};
  for (const Case& c : cases) {
    p->SetAbsPosition(EVec3(0, 5, 0), true);
    p->SetStateFlag(PHYSICSSTATE_RIDINGBALL);
    owner->m_nFallChecks = 0;
    owner->m_nFallOffs = c.fallOffs;
    Step(p, EVec3(0, 5, 200));
    EXPECT_EQ(owner->m_nFallChecks, c.checks) << c.fallOffs;
    p->UnsetStateFlag(PHYSICSSTATE_RIDINGBALL);
  }
}

TEST_F(PlayerPhysicsTest, RunningIntoTheBubbleInItsSnapTrapIsReported) {
  Level g;
  g.Ground(0, -1000, 1000);
  Build(g);
  struct Case {
    bool snapping;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    TestBubble* bubble = TestBubble::Create(m_pDomain, "ThoughtBubble");
    m_made.push_back(bubble);
    // A new companion lets the player through for a while; this one stands
    // in the way at once.
    bubble->GetPhysics()->SetCollideIgnoreEntity(nullptr);
    bubble->SetVisible(true);
    const ESphere s(EVec3(0, 0, 0), 50.0f);
    bubble->GetPhysics()->SetCollision(&s, 1);
    bubble->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
    bubble->GetPhysics()->SetAbsPosition(EVec3(0, 142, 150), true);
    bubble->SetAction(c.snapping ? kBAS_Snap_Trap : -1);
    // Jumping at it head-on.
    EPlayerPhysicsInt* p = Player(EVec3(0, 100, 0));
    ASSERT_TRUE(Step(p, EVec3(0, 100, 100))) << "the bubble is in the way";
    EXPECT_LT(p->GetAbsPosition().z, 60.0f);
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_HITSNAPTRAP), c.snapping);
    bubble->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, false);
  }
}

// ---------------------------------------------------------------- contacts

TEST_F(PlayerPhysicsTest, ALowFlatTopWallCanBeMounted) {
  struct Case {
    float height;
    bool mount;
  } cases[] = {{60, false}, {100, true}, {120, false}};
  for (const Case& c : cases) {
    Level g;
    g.Ground(0, -1000, 1000);
    g.WallFacingPlayer(100, 0, c.height);
    g.Quad(EVec3(0, c.height, 200), EVec3(0, 1, 0), EVec3(1000, 0, 0), EVec3(0, 0, 100));
    Build(g);
    EPlayerPhysicsInt* p = Player(EVec3(0, 0.5f, 40));
    p->SetStateFlag(PHYSICSSTATE_ONGROUND);
    p->SetVelocity(EVec3(0, 0, 300));
    EXPECT_TRUE(Step(p, EVec3(0, 0.5f, 150))) << c.height;
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_CANMOUNT), c.mount) << c.height;
    EXPECT_LT(p->GetAbsPosition().z, 60.0f) << "stopped at the wall";
    EXPECT_TRUE(p->GetStateFlag(PHYSICSSTATE_HITSTEEPWALL)) << c.height;
    if (c.mount) {
      EXPECT_NEAR(p->GetCollidePlane().n.z, -1.0f, 1e-4f) << "the wall face is the contact";
    }
  }
}

TEST_F(PlayerPhysicsTest, WalkingOffAHighDropFindsTheEdgeToHangFrom) {
  struct Case {
    const char* name;
    float drop;
    uint32_t faceFlags;
    bool straightjacket;
    bool hang, teeter;
  } cases[] = {
      {"hang edge", 250, kSurfacePhysical | kSurfaceHang, false, true, false},
      {"low drop", 150, kSurfacePhysical | kSurfaceHang, false, false, false},
      {"plain edge", 250, kSurfacePhysical, false, false, true},
      {"no teeter", 250, kSurfacePhysical | kSurfaceNoTeeter, false, false, false},
      {"straightjacket", 250, kSurfacePhysical | kSurfaceHang, true, false, true},
  };
  for (const Case& c : cases) {
    Level g;
    g.Ground(0, -1000, 100);
    // The edge face looks along +z, down to the lower ground.
    g.Quad(EVec3(0, -c.drop * 0.5f, 100), EVec3(0, 0, 1), EVec3(1000, 0, 0), EVec3(0, c.drop * 0.5f, 0), c.faceFlags);
    g.Ground(-c.drop, 100, 1000);
    Build(g);
    EPlayerPhysicsInt* p = Player(EVec3(0, 0.5f, 85));
    p->SetStateFlag(PHYSICSSTATE_ONGROUND);
    if (c.straightjacket) p->SetStateFlag(PHYSICSSTATE_Straightjacket);
    Step(p, EVec3(0, 0.5f, 95));
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_ATHANGEDGE), c.hang) << c.name;
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_ATTEETEREDGE), c.teeter) << c.name;
    if (c.hang) {
      EXPECT_NEAR(p->GetCollidePlane().n.z, 1.0f, 1e-4f) << "the edge face is the contact";
    }
  }
}

TEST_F(PlayerPhysicsTest, FallingJustPastTheLastPlaceStoodOnFindsTheEdge) {
  Level g;
  g.Ground(0, -1000, 100);
  g.Quad(EVec3(0, -500, 100), EVec3(0, 0, 1), EVec3(1000, 0, 0), EVec3(0, 500, 0), kSurfacePhysical | kSurfaceHang);
  Build(g);
  EPlayerPhysicsInt* p = Player(EVec3(0, 0.5f, 80));
  p->SetStateFlag(PHYSICSSTATE_ONGROUND);
  Step(p, EVec3(0, 0.5f, 80));
  ASSERT_EQ(p->GetLastOnGroundPos(), EVec3(0, 0.5f, 80));
  struct Case {
    float y;
    bool hang;
  } cases[] = {{-30, true}, {-79, true}, {-100, false}, {20, false}};
  for (const Case& c : cases) {
    const EVec3 at(0, c.y, 140);
    p->SetAbsPosition(at, true);
    p->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
    Step(p, at);
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_ATHANGEDGE), c.hang) << c.y;
  }
}

// A player off the ground right where he last stood (just put down a unit
// above a platform's top, say) has passed no edge: the look back finds
// nothing, even past a hang edge solid from both sides behind him.
TEST_F(PlayerPhysicsTest, OffTheGroundWhereHeLastStoodFindsNoEdge) {
  Level g;
  g.Ground(0, -1000, 100);
  g.Quad(EVec3(0, -150, 100), EVec3(0, 0, 1), EVec3(1000, 0, 0), EVec3(0, 150, 0),
         kSurfacePhysical | kSurfaceHang | kSurfaceDoubleSided);
  g.Ground(-300, 100, 1000);
  Build(g);
  EPlayerPhysicsInt* p = Player(EVec3(0, 0.5f, 40));
  p->SetStateFlag(PHYSICSSTATE_ONGROUND);
  Step(p, EVec3(0, 0.5f, 40));
  ASSERT_EQ(p->GetLastOnGroundPos(), EVec3(0, 0.5f, 40));
  const EVec3 at(0, 0.2f, 40);
  p->SetAbsPosition(at, true);
  p->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
  Step(p, at);
  EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_ATHANGEDGE));
  EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_ATTEETEREDGE));
}

TEST_F(PlayerPhysicsTest, LaddersAndPolesTellWhereTheyGoOn) {
  struct Case {
    const char* name;
    float top;
    uint32_t flags;
    bool straightjacket;
    bool found, up, down, water;
  } cases[] = {
      {"top at the hands", 130, kSurfaceClimb, false, true, false, true, false},
      {"tall ladder", 400, kSurfaceClimb, false, true, true, true, false},
      {"below the hands", 110, kSurfaceClimb, false, false, false, false, false},
      {"straightjacket", 400, kSurfaceClimb, true, false, false, false, false},
      {"pole top at the hands", 130, kSurfacePole, false, true, false, true, false},
      {"waterfall", 400, kSurfaceWater, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    Level g;
    g.Ground(0, -1000, 1000);
    g.WallFacingPlayer(100, 0, c.top, kSurfacePhysical | c.flags);
    Build(g);
    EPlayerPhysicsInt* p = Player(EVec3(0, 0.5f, 40));
    p->SetStateFlag(PHYSICSSTATE_ONGROUND);
    if (c.straightjacket) p->SetStateFlag(PHYSICSSTATE_Straightjacket);
    Step(p, EVec3(0, 0.5f, 40));
    // A ladder of the level names no entity: its plane is the contact.
    EXPECT_EQ(p->GetCollidePlane().n.z < -0.99f, c.found) << c.name;
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_CANMOVEUP), c.up) << c.name;
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_CANMOVEDOWN), c.down) << c.name;
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_HITWATER), c.water) << c.name;
  }
}

TEST_F(PlayerPhysicsTest, TheHandsHoldTheRoundedEdgeOfAnOverhang) {
  // A hang face leaning toward the player: its top edge, 130 high, is
  // closer than the face at the hands' height, so the thick probe meets the
  // edge. The face runs from x = -20 to 60; right is -x.
  Level g;
  g.Ground(0, -1000, 1000);
  g.Quad(EVec3(20, 65, 160.5f), EVec3(0, -1, -1).SafeGetNormal(), EVec3(40, 0, 0), EVec3(0, 65, -65),
         kSurfacePhysical | kSurfaceHang);
  Build(g);
  EPlayerPhysicsInt* p = Player(EVec3(0, 0.5f, 40));
  p->SetStateFlag(PHYSICSSTATE_ONGROUND);
  Step(p, EVec3(0, 0.5f, 40));
  EXPECT_TRUE(p->GetStateFlag(PHYSICSSTATE_CANCLIMB));
  // The plane held touches the edge and faces the hands.
  const EPlane& plane = p->GetCollidePlane();
  const EVec3 edge(0, 130, 95.5f);
  EXPECT_NEAR(plane.n.Dot(edge) + plane.d, 0.0f, 1.5f);
  EXPECT_LT(plane.n.z, -0.9f);
  EXPECT_LT(plane.n.y, -0.1f) << "rounded: between the face and the top";
  EXPECT_TRUE(p->GetStateFlag(PHYSICSSTATE_CANMOVELEFT)) << "the edge goes on at x = 40";
  EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_CANMOVERIGHT)) << "it ends before x = -40";
}

TEST_F(PlayerPhysicsTest, TheHandsWalkBackAlongTheMoveAtMostFiveTimes) {
  // A strip of ladder 6 wide at x = `strip`, out of the body's way; the
  // player moves along +x from 0 by `move`.
  struct Case {
    float move, strip;
    bool found;
  } cases[] = {
      {80, 80, true}, {80, 64, true}, {80, 16, true}, {80, 8, false}, {80, 0, false},
      {10, 10, true}, {10, 3, false},  // one hand position only
      {30, 15, true},                  // two: 30 and 15
  };
  for (const Case& c : cases) {
    Level g;
    g.Ground(0, -1000, 1000);
    g.WallFacingPlayer(100, 60, 300, kSurfacePhysical | kSurfaceClimb, c.strip - 3, c.strip + 3);
    Build(g);
    EPlayerPhysicsInt* p = Player(EVec3(0, 0.5f, 40));
    p->SetStateFlag(PHYSICSSTATE_ONGROUND);
    Step(p, EVec3(c.move, 0.5f, 40));
    ASSERT_NEAR(p->GetAbsPosition().x, c.move, 1e-3f);
    EXPECT_EQ(p->GetCollidePlane().n.z < -0.99f, c.found) << c.move << " " << c.strip;
  }
}

TEST_F(PlayerPhysicsTest, AClimbWallHandsItsMaterialToThePlayer) {
  Level g;
  g.Ground(0, -1000, 1000);
  g.WallFacingPlayer(100, 0, 400, kSurfacePhysical | kSurfaceClimbUDRL | (9u << kSurfaceMaterialShift), -50, 50);
  Build(g);
  TestPlayer* owner = nullptr;
  EPlayerPhysicsInt* p = Player(EVec3(0, 0.5f, 40), &owner);
  p->SetStateFlag(PHYSICSSTATE_ONGROUND);
  Step(p, EVec3(0, 0.5f, 40));
  EXPECT_TRUE(p->GetStateFlag(PHYSICSSTATE_HITCLIMBWALL));
  EXPECT_NEAR(p->GetCollidePoly().p0.z, 100.0f, 1e-3f) << "the wall's triangle is held";
  EXPECT_EQ(owner->GetWallMaterial(), 9);
  EXPECT_TRUE(p->GetStateFlag(PHYSICSSTATE_CANMOVEUP));
  EXPECT_TRUE(p->GetStateFlag(PHYSICSSTATE_CANMOVEDOWN));
  EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_WALLCANMOVELEFT)) << "the wall is 100 wide: 70 aside is off it";
  EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_WALLCANMOVERIGHT));
  // Holding the wall: 50 out from its face, straight out from where the player is.
  p->PlaneAlignFace(50.0f);
  EXPECT_NEAR(p->GetAbsPosition().z, 50.0f, 1e-3f);
  EXPECT_NEAR(p->GetAbsPosition().x, 0.0f, 1e-3f);
  // The line halfway up the wall's triangle, 50 out from it.
  const ESeg3 mid = p->PlaneAlignCenter(50.0f, true);
  EXPECT_NEAR(mid.start.z, 100.0f, 1e-3f);
  EXPECT_NEAR(mid.end.z, 100.0f, 1e-3f);
  EXPECT_NEAR(p->GetAbsPosition().z, 50.0f, 1e-3f);
  // Told to let go for a while, the player keeps no hold.
  p->SetNoAttachTime(0.5f);
  Step(p, p->GetAbsPosition());
  EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_HITCLIMBWALL));
  EXPECT_TRUE(p->GetStateFlag(PHYSICSSTATE_CANMOVEUP)) << "only the contact bits go";
  p->SetNoAttachTime(0.0f);
  // Stepping away from it: the material is forgotten.
  p->SetAbsPosition(EVec3(500, 0.5f, 40), true);
  Step(p, EVec3(500, 0.5f, 40));
  EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_HITCLIMBWALL));
  EXPECT_EQ(owner->GetWallMaterial(), 0);
}

TEST_F(PlayerPhysicsTest, HangEdgesOnMovingObjectsAreIgnored) {
  EPlayerPhysicsInt* p = Player(EVec3(0, 0, 0));
  TestPlayer* ball = MakePlayerEntity("platform");
  const ESphere s(EVec3(0, 0, 0), 50.0f);
  ball->GetPhysics()->SetCollision(&s, 1);
  TestPlayer* slab = MakePlayerEntity("slab");
  slab->GetPhysics()->SetCollisionType(CPT_Triangles);
  TestPlayer* global = MakePlayerEntity("global");
  m_app.m_pGlobalEntity = global;
  struct Case {
    const char* name;
    EEntity* entity;
    bool hang;
  } cases[] = {{"level", nullptr, true}, {"sphere mover", ball, false}, {"triangles", slab, true},
               {"global entity", global, true}};
  for (const Case& c : cases) {
    p->UnsetStateFlag(PHYSICSSTATE_ATHANGEDGE);
    p->UnsetStateFlag(PHYSICSSTATE_CANMOUNT);
    ECollide hit(nullptr);
    hit.pEntity = c.entity;
    hit.dwSurfaceFlags = kSurfacePhysical | kSurfaceHang;
    p->handleHangPlane(hit);
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_ATHANGEDGE), c.hang) << c.name;
    EXPECT_EQ(p->GetCollidedWithEntity(), c.hang ? c.entity : nullptr) << c.name;
    p->handleMount(hit);
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_CANMOUNT), c.hang) << c.name;
    p->setHitEntityAndFlag(nullptr, -1);
  }
}

TEST_F(PlayerPhysicsTest, TheContactNamesOneEntityAtATime) {
  EPlayerPhysicsInt* p = Player(EVec3(0, 0, 0));
  EEntity* a = MakePlayerEntity("a");
  EEntity* b = MakePlayerEntity("b");
  p->setHitEntityAndFlag(a, PHYSICSSTATE_HITLADDER);
  EXPECT_TRUE(p->GetStateFlag(PHYSICSSTATE_HITLADDER));
  EXPECT_EQ(p->GetCollidedWithEntity(), a);
  // Without a bit the entity stays while a contact bit is held.
  p->setHitEntityAndFlag(b, -1);
  EXPECT_EQ(p->GetCollidedWithEntity(), a);
  // A new contact bit replaces the old one.
  p->setHitEntityAndFlag(b, PHYSICSSTATE_HITPOLE);
  EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_HITLADDER));
  EXPECT_TRUE(p->GetStateFlag(PHYSICSSTATE_HITPOLE));
  EXPECT_EQ(p->GetCollidedWithEntity(), b);
  // No entity: every contact bit goes.
  p->setHitEntityAndFlag(nullptr, PHYSICSSTATE_HITTRAPEZE);
  EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_HITPOLE));
  EXPECT_FALSE(p->GetStateFlag(PHYSICSSTATE_HITTRAPEZE));
  EXPECT_EQ(p->GetCollidedWithEntity(), nullptr);
  p->setHitEntityAndFlag(a, -1);
  EXPECT_EQ(p->GetCollidedWithEntity(), a);
}
