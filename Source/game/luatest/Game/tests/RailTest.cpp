// The rail mode: its speed limits, one-way rails, the ends, hops and jumps
// off, and transfers in an arc onto a neighbouring rail.
#include "AttachBench.h"
#include "Game/RailControlHandler.h"
#include "VERirezo/SkelAnimInstance.h"
#include "TWUtil/ErrorManager.h"

namespace {

using namespace attachbench;

class RailBench : public AttachBench {
protected:
  void SetUp() override {
    AttachBench::SetUp();
    if (HasFatalFailure()) return;
    m_pRailMode = static_cast<RailControlHandler*>(m_H.App().GetControlHandler(kCONTROL_RAIL));
  }
  // A rail through the points with the script fields given.
  EMeshEntity* Rail(const char* szName, std::vector<EVec3> points, const std::string& fields = "",
                    int iTimes = ELineCollision::kTIME_ArcLength) {
    EMeshEntity* pRail = Prop<EMeshEntity>(szName, "global.props.Railslide", fields);
    std::vector<EVec3> normals(points.size(), EVec3(0, 1, 0));
    Line(pRail, points, normals, 10.0f, iTimes);
    return pRail;
  }
  // The player 10 above the rail point p, facing fx along x, with the
  // camera behind him (on the ground as far as his physics knows, when he
  // comes from it); the rail mode takes the rail.
  void Ride(EEntity* pRail, const EVec3& p, float fx = 1.0f, const EVec3& velocity = EVec3(0, 0, 0),
            bool bFromGround = false) {
    BackOnFoot();
    m_H.SetSimTime(10.0, 1.0f / 60.0f);
    Place(p + EVec3(0, 10, 0), EVec3(fx, 0, 0));
    m_H.PoseCamera(p + EVec3(-600 * fx, 200, 0), EVec3(fx, 0, 0));
    m_H.SetVelocity(velocity);
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, bFromGround);
    ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_RAIL, pRail));
    EXPECT_TRUE(m_H.Player()->InAction(kAS_Slide));
    EXPECT_TRUE(m_pPhysics->GetStateFlag(PHYSICSSTATE_ONRAIL));
  }
  void Post(const Input& in = Input()) { m_pRailMode->PostHandleControls_Internal(*const_cast<Input*>(&in)); }
  void Pre(const Input& in) { m_pRailMode->HandleControls_Internal(*const_cast<Input*>(&in)); }
  static Input Jump(int x = 0, int y = 0) {
    Input in = Stick(x, y);
    in.m_aButtonPressed[0] = 1;
    return in;
  }

  RailControlHandler* m_pRailMode = nullptr;
};

TEST_F(RailBench, TheSpeedMovesTowardTheRailsLimits) {
  struct Case {
    const char* what;
    std::string fields;
    float speed;
    std::vector<float> after;  // the speed after each frame
  } cases[] = {
      {"from rest", "", 0, {11.6667f, 23.3333f}},
      {"just below the minimum", "", 275, {280}},
      {"from 1400", "", 1400, {1383.333f, 1366.667f}},
      {"within the limits", "", 700, {700}},
      {"own minimum", "self.fMinSpeed = 100 self.fMinSpeedAccel = 60", 0, {1, 2}},
      {"no limits", "self.fMinSpeed = 0 self.fMaxSpeed = 0", 0, {0}},
      {"no limits, fast", "self.fMinSpeed = 0 self.fMaxSpeed = 0", 3000, {3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropProps();
    EMeshEntity* pRail = Rail("Flat", {EVec3(0, 0, 0), EVec3(4000, 0, 0)}, c.fields);
    Ride(pRail, EVec3(500, 0, 0), 1.0f, EVec3(c.speed, 0, 0));
    for (float fExpected : c.after) {
      Post();
      ASSERT_EQ(kCONTROL_RAIL, Type());
      const EVec3 v = m_pPhysics->GetRelVelocity();
      EXPECT_NEAR(fExpected, v.x, 1e-2f);
      EXPECT_NEAR(0.0f, v.y, 1e-4f);
      EXPECT_NEAR(0.0f, v.z, 1e-4f);
      EXPECT_NEAR(10.0f, m_pPhysics->GetAbsPosition().y, 1e-3f) << "10 above the rail";
      EXPECT_NEAR(500.0f, m_pPhysics->GetAbsPosition().x, 1e-2f) << "held where he is along the rail";
    }
  }
}

TEST_F(RailBench, ThePlayerIsHeldWhereTheRailWasFoundWhateverItsTimes) {
  for (const int iTimes : {(int)ELineCollision::kTIME_ArcLength, (int)ELineCollision::kTIME_PointIndex}) {
    SCOPED_TRACE(iTimes);
    DropProps();
    Ride(Rail("Times", {EVec3(0, 0, 0), EVec3(2000, 0, 0)}, "self.fMinSpeed = 0", iTimes), EVec3(500, 0, 0));
    for (int i = 0; i < 3; ++i) Post();
    EXPECT_TRUE(Near(EVec3(500, 10, 0), m_pPhysics->GetAbsPosition(), 1e-2f)) << Str(m_pPhysics->GetAbsPosition());
  }
}

TEST_F(RailBench, OneWayRailsDriveThePlayerTheirWay) {
  struct Case {
    const char* what;
    int oneWay;
    float facing;
    float sign;  // of the velocity along x
  } cases[] = {
      {"downhill rail, facing downhill", 1, 1, 1},    {"downhill rail, facing uphill", 1, -1, 1},
      {"uphill rail, facing downhill", -1, 1, -1},    {"uphill rail, facing uphill", -1, -1, -1},
      {"two-way rail, facing uphill", 0, -1, -1},     {"two-way rail, facing downhill", 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropProps();
    // Downhill runs along +x.
    EMeshEntity* pRail =
        Rail("Slope", {EVec3(0, 200, 0), EVec3(2000, 0, 0)}, "self.bOneWay = " + std::to_string(c.oneWay));
    Ride(pRail, EVec3(1000, 100, 0), c.facing);
    EXPECT_EQ((float)c.oneWay, m_pRailMode->m_fOneWay);
    for (int i = 0; i < 3; ++i) Post();
    ASSERT_EQ(kCONTROL_RAIL, Type());
    EXPECT_GT(m_pPhysics->GetRelVelocity().x * c.sign, 10.0f);
  }
}

TEST_F(RailBench, TheEndsDropThePlayerUnlessTheRailLoops) {
  struct Case {
    const char* what;
    float x;
    bool looping;
    bool stays;
  } cases[] = {
      {"9 from the start", 9, false, false},    {"11 from the start", 11, false, true},
      {"9 from the end", 1991, false, false},   {"11 from the end", 1989, false, true},
      {"looping, 9 from the start", 9, true, true}, {"looping, 1 from the end", 1999, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropProps();
    EMeshEntity* pRail =
        Rail("Ends", {EVec3(0, 0, 0), EVec3(2000, 0, 0)}, std::string("self.bLooping = ") + (c.looping ? "1" : "0"));
    Ride(pRail, EVec3(c.x, 0, 0));
    Post();
    EXPECT_EQ(c.stays ? kCONTROL_RAIL : kCONTROL_PLAYER, Type());
    if (!c.stays) {
      EXPECT_FALSE(m_pPhysics->GetStateFlag(PHYSICSSTATE_ONRAIL));
      EXPECT_EQ(0.0f, m_pPhysics->GetNoAttachTime()) << "a fall does not block attaching";
    }
  }
  // Far from the rail it is lost.
  Ride(Rail("Lost", {EVec3(0, 0, 5000), EVec3(2000, 0, 5000)}), EVec3(1000, 0, 0));
  Post();
  EXPECT_EQ(kCONTROL_PLAYER, Type());
}

TEST_F(RailBench, JumpHopsOrLeavesByTheStick) {
  struct Case {
    const char* what;
    std::string fields;
    Input in;
    bool left;
    float side;     // velocity along the player's right after leaving
    bool noSteer;   // air control off for a second
  } cases[] = {
      {"centred stick hops", "", Jump(), false, 0, false},
      {"side component 0.86598 hops", "", Jump(8660, -5001), false, 0, false},
      {"side component 0.86609 jumps right", "", Jump(8661, -4999), true, 400, true},
      {"stick left jumps left", "", Jump(-100, 0), true, -400, true},
      {"not sticky: straight up", "self.bSticky = 0", Jump(100, 0), true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropProps();
    EControlHandler::sm_dwEnglishResumeTick = 0.0f;
    Ride(Rail("Jumps", {EVec3(0, 0, 0), EVec3(4000, 0, 0)}, c.fields), EVec3(500, 0, 0), 1.0f,
         EVec3(300, 0, 0));
    Pre(c.in);
    EXPECT_TRUE(m_H.Player()->InAction(kAS_Jump));
    EXPECT_EQ(c.left ? kCONTROL_PLAYER : kCONTROL_RAIL, Type());
    if (c.left) {
      EXPECT_EQ(0.5f, m_pPhysics->GetNoAttachTime());
      EXPECT_NEAR(c.side, m_pPhysics->GetRelVelocity().Dot(m_pPhysics->GetRight()), 1e-3f);
      EXPECT_NEAR(300.0f, m_pPhysics->GetRelVelocity().x, 1e-3f);
      EXPECT_EQ(c.noSteer ? 11000.0f : 0.0f, EControlHandler::sm_dwEnglishResumeTick);
    }
  }
  // A side jump with the rail out of reach says so and still jumps off.
  DropProps();
  Ride(Rail("Gone", {EVec3(0, 0, 0), EVec3(4000, 0, 0)}), EVec3(500, 0, 0));
  Place(EVec3(500, 10, 900), EVec3(1, 0, 0));
  Pre(Jump(100, 0));
  EXPECT_EQ(1, m_H.CountTraces("!!! Jumping off a nonexistent rail?"));
  EXPECT_EQ(kCONTROL_PLAYER, Type());
}

TEST_F(RailBench, AttackOnTheRailTellsThePlayersScript) {
  Ride(Rail("Melee", {EVec3(0, 0, 0), EVec3(4000, 0, 0)}), EVec3(500, 0, 0));
  m_H.Turn();
  Input in;
  in.m_aButtonPressed[3] = 1;
  Pre(in);
  EXPECT_EQ(std::vector<std::string>{"MeleePress()"}, m_H.Queued(m_H.PlayerScript()));
}

// A rail like the course's: its line 10 over the floor along x for 60,
// climbing 40 over the next 160 (its curve steepest some 66 into the
// climb), then on that high. He comes onto it off the floor at a walk, on
// the ground as far as the physics knows, and is left to the rail's
// minimum speed, or taps the stick forward once; at 60 and at 30 frames a
// second (the ground snap reaches 22.5 and 45 below his feet). The rail
// holds him 10 over its line all the way and carries him over the climb:
// snapped down to the floor each frame while it lay within the snap's
// reach, he was put back where the rail is nearest the floor under him,
// at the foot of the climb or on it, and stood there for good.
TEST_F(RailBench, AWalkerIsCarriedOverTheClimbOfARailLowOverTheFloor) {
  struct Case {
    const char* what;
    float dt;
    float speed;    // along the rail as he comes on
    int tapFrames;  // frames of the stick pushed forward at the start
  } cases[] = {
      {"at a walk, 60 frames a second", 1.0f / 60.0f, 150, 0},
      {"at a walk, 30 frames a second", 1.0f / 30.0f, 150, 0},
      {"from standing, 30 frames a second", 1.0f / 30.0f, 0, 0},
      {"at a walk, the stick tapped forward", 1.0f / 30.0f, 150, 3},
  };
  Walls floor;
  floor.Ground(0, -1000, 1000, -1000, 1000);
  Build(floor);
  // The line's height over the floor at x.
  const auto lineAt = [](float x) { return x < 60 ? 10.0f : x < 220 ? 10.0f + 40.0f * (x - 60) / 160 : 50.0f; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropProps();
    EMeshEntity* pRail = Rail("Climb", {EVec3(0, 10, 0), EVec3(60, 10, 0), EVec3(220, 50, 0), EVec3(600, 50, 0)});
    Ride(pRail, EVec3(20, 10, 0), 1.0f, EVec3(c.speed, 0, 0), true);
    float fLowest = 10.0f, fHighest = 10.0f;
    int i = 0;
    for (; i < (int)(4.0f / c.dt) && m_pPhysics->GetAbsPosition().x < 300.0f; ++i) {
      m_H.SetSimTime(10.0 + i * c.dt, c.dt);
      const Input in = i < c.tapFrames ? Stick(0, -10000) : Input();
      Pre(in);
      m_pPhysics->ProcessFrame(c.dt);
      EPhysics::StaticPostProcess();
      Post(in);
      ASSERT_EQ(kCONTROL_RAIL, Type()) << "frame " << i;
      const EVec3 p = m_pPhysics->GetAbsPosition();
      fLowest = std::min(fLowest, p.y - lineAt(p.x));
      fHighest = std::max(fHighest, p.y - lineAt(p.x));
    }
    const EVec3 p = m_pPhysics->GetAbsPosition();
    EXPECT_GE(p.x, 300.0f) << "stood at " << Str(p) << " after " << i * c.dt << " s";
    EXPECT_NEAR(60.0f, p.y, 1.0f) << Str(p);
    // (The line's polyline, which the rail holds him over, and its curve
    // part a little over the climb.)
    EXPECT_GT(fLowest, 8.0f);
    EXPECT_LT(fHighest, 12.0f);
  }
}

class RailTransferBench : public RailBench {
protected:
  // Rail A along x at z = 0 (its times point indices: 0 to 1 over 2000),
  // rail B 1500 aside along x at the player's height; A's script names B
  // on its left and answers the parameter it is asked about.
  void Rails(const std::string& fieldsA) {
    DropProps();
    m_pB = Rail("RailB", {EVec3(0, 10, -1500), EVec3(2000, 10, -1500)});
    m_H.Run(m_pB->GetScriptObject(), "gRailB = self");
    m_pA = Rail("RailA", {EVec3(0, 0, 0), EVec3(2000, 0, 0)},
                fieldsA + " self.getSideDismountPos = function(self, left, facing, t)"
                          " if left == 1 then return t * 2000, gRailB end end",
                ELineCollision::kTIME_PointIndex);
  }
  EMeshEntity* m_pA = nullptr;
  EMeshEntity* m_pB = nullptr;
};

TEST_F(RailTransferBench, ATransferLastsByItsDistanceOrTheRailsJumpTime) {
  struct Case {
    const char* what;
    std::string fields;
    float duration;
  } cases[] = {{"1500 away", "", 1.1180f}, {"fJumpTime 0.75", "self.fJumpTime = 0.75", 0.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rails(c.fields);
    Ride(m_pA, EVec3(500, 0, 0), 1.0f, EVec3(400, 0, 0));
    Post();
    Pre(Jump(-100, 0));
    EXPECT_EQ(kCONTROL_RAIL, Type());
    ASSERT_EQ(m_pB, m_pRailMode->m_pTransferTarget);
    EXPECT_NEAR(c.duration, m_pRailMode->m_fTransferEnd - m_pRailMode->m_fTransferStart, 1e-3f);
    EXPECT_NEAR(0.25f, m_pRailMode->m_fTransferFromT, 1e-4f);
    EXPECT_NEAR(500.0f, m_pRailMode->m_fTargetFromT, 0.1f);
    // The landing parameter on A is 400 a second further along A's length.
    const float fLanding = (500.0f + 400.0f * c.duration) / 2000.0f;
    EXPECT_NEAR(fLanding, m_pRailMode->m_fTransferToT, 1e-4f);
    EXPECT_NEAR(fLanding * 2000.0f, m_pRailMode->m_fTargetToT, 0.1f);
    EXPECT_EQ(0.0f, m_pPhysics->GetNoAttachTime()) << "the mode stays";
  }
}

TEST_F(RailTransferBench, TheArcRisesAboveTheStraightPathAndLandsOnTheTarget) {
  Rails("self.fJumpTime = 1 self.fMinSpeed = 0");
  Ride(m_pA, EVec3(500, 0, 0), 1.0f, EVec3(0, 0, 0));
  Post();
  Pre(Jump(-100, 0));
  ASSERT_EQ(m_pB, m_pRailMode->m_pTransferTarget);
  m_H.SetSimTime(10.5, 1.0f / 60.0f);
  Pre(Input());
  EXPECT_TRUE(Near(EVec3(500, 0.5f * 0 + 0.5f * 10 + 187.5f + 10, -750), m_pPhysics->GetMoveToPosition(), 0.05f))
      << Str(m_pPhysics->GetMoveToPosition());
  EXPECT_EQ(m_pA, m_pRailMode->GetRail());
  Post();
  EXPECT_EQ(m_pB, m_pRailMode->m_pTransferTarget) << "nothing after the physics during a transfer";
  m_H.SetSimTime(11.0, 1.0f / 60.0f);
  Pre(Input());
  EXPECT_EQ(nullptr, m_pRailMode->m_pTransferTarget);
  EXPECT_EQ(m_pB, m_pRailMode->GetRail());
  EXPECT_EQ(kCONTROL_RAIL, Type());
}

TEST_F(RailTransferBench, TheTumbleLastsAsLongAsTheTransfer) {
  GiveSkeleton();
  // The animation cache asks for its files in lower case.
  WriteAnim("anims/divuroz/railtumbleleft.jan", 45);
  Rails("self.fJumpTime = 1");
  Ride(m_pA, EVec3(500, 0, 0));
  Post();
  Pre(Jump(-100, 0));
  ASSERT_EQ(m_pB, m_pRailMode->m_pTransferTarget);
  ASSERT_TRUE(m_pRailMode->m_pTumbleAnim);
  EXPECT_FLOAT_EQ(1.5f, m_pRailMode->m_pTumbleAnim->GetAnimRate()) << "45 frames at 30 a second over 1 s";
}

TEST_F(RailTransferBench, NoNeighbourOnThatSideJumpsOff) {
  Rails("");
  Ride(m_pA, EVec3(500, 0, 0));
  Post();
  Pre(Jump(100, 0));
  EXPECT_EQ(nullptr, m_pRailMode->m_pTransferTarget);
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  EXPECT_EQ(0.5f, m_pPhysics->GetNoAttachTime());
}

}  // namespace
