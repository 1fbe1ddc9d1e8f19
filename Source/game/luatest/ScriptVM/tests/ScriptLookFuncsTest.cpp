// Look offsets, look targets, the player's lock-on and look box, and the
// head's rest rotation, limits and forward direction, through the real
// interpreter.
#include <cstdint>

#include "Entity/PlayerEntity.h"
#include "ScriptJointMesh.h"
#include "ScriptWorldFixture.h"

// Tests looking through scripts in the world that ScriptWorldTest builds. Natives with several
// results are wrapped in the Lua helpers V and T, which turn them into one string to compare.
// Tests about the lock-on or the look box first need MakeRealPlayer, as those natives work on
// app.m_pPlayer.
class ScriptLookTest : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    // V joins three numbers with spaces. T guards against a nil target, as "t and t.Name" stops at
    // nil, so no target and no second value read as "nil nil".
    ASSERT_TRUE(Run("function V(x, y, z) return x .. ' ' .. y .. ' ' .. z end\n"
                    "function T(t, z) return tostring(t and t.Name) .. ' ' .. tostring(z) end\n"));
  }
  EPlayerEntity* MakeRealPlayer() {
    EPlayerEntity* p = EPlayerEntity::Create(app.m_pMainDomain, "Player");
    EXPECT_TRUE(p->AttachScript("test.Thing", "Player", nullptr, false, true, false));
    // From here on the player natives find this entity; before it they have no player to work on.
    app.m_pPlayer = p;
    return p;
  }
};

TEST_F(ScriptLookTest, LookOffsets) {
  Make("Box", EVec3(0, 0, 0))->SetMesh(MakeJointMesh(false), false);
  ASSERT_TRUE(Run("SetEntityLookOffsetPos(gLSO.Box, 1, 2, 3)"));
  // With Box at the origin, both the local and the plain getter give back the stored 1 2 3.
  EXPECT_EQ("1 2 3", Str("V(GetEntityLookOffsetPos_Local(gLSO.Box))"));
  EXPECT_EQ("1 2 3", Str("V(GetEntityLookOffsetPos(gLSO.Box))"));
}

TEST_F(ScriptLookTest, RestRotationAndHeadLimits) {
  EMeshEntity* e = Make("Hero", EVec3(0, 0, 0));
  e->SetMesh(MakeJointMesh(false), false);
  const struct {
    float x, y, z;
    // The script gives x, y and z, and w is filled in to make a unit quaternion: 0.6 leaves w =
    // sqrt(1 - 0.36) = 0.8. A vector longer than 1 is scaled down with w = 0, so (0, 3, 4) of
    // length 5 becomes (0, 0.6, 0.8).
    EQuat q;
  } rests[] = {
      {2, 0, 0, EQuat(1, 0, 0, 0)},
      {0, 0, 0, EQuat(0, 0, 0, 1)},
      {0, 0.6f, 0, EQuat(0, 0.6f, 0, 0.8f)},
      {0, 3, 4, EQuat(0, 0.6f, 0.8f, 0)},
  };
  for (const auto& c : rests) {
    const std::string call = "SetMeshLookAtParams(gLSO.Hero, " + std::to_string(c.x) + ", " + std::to_string(c.y) +
                             ", " + std::to_string(c.z) + ")";
    ASSERT_TRUE(Run(call.c_str()));
    const EQuat& q = e->GetLookAtParams();
    EXPECT_NEAR(c.q.x, q.x, 1e-5f) << call;
    EXPECT_NEAR(c.q.y, q.y, 1e-5f) << call;
    EXPECT_NEAR(c.q.z, q.z, 1e-5f) << call;
    EXPECT_NEAR(c.q.w, q.w, 1e-5f) << call;
  }

  const struct {
    const char* args;
    // Limits are stored halved, rounded down and held to a signed byte: 45 gives 22, -1 gives -1,
    // 1 gives 0, and 1000 and -1000 stop at 127 and -128.
    int a, b, c;
  } limits[] = {
      {"90, 45, -90", 45, 22, -45},
      {"1000, -1000, 255.9", 127, -128, 127},
      {"-1, 1, 0", -1, 0, 0},
  };
  for (const auto& c : limits) {
    ASSERT_TRUE(Run((std::string("SetHeadConstraint(gLSO.Hero, ") + c.args + ")").c_str()));
    // The cast reads the stored value as a signed byte, so that -45 compares as -45.
    EXPECT_EQ(c.a, (int8_t)e->GetHeadConstraint(0)) << c.args;
    EXPECT_EQ(c.b, (int8_t)e->GetHeadConstraint(1)) << c.args;
    EXPECT_EQ(c.c, (int8_t)e->GetHeadConstraint(2)) << c.args;
  }

  // The head joint by name, and the call that reproduces its rotation.
  m_Lines.clear();
  // The unknown name sets no joint, so the dump that follows has none to describe and one script
  // leaves both traces.
  ASSERT_TRUE(Run("SetHeadJoint(gLSO.Hero, 'neckJ_1') DumpMeshLookAtParams(gLSO.Hero)"));
  EXPECT_EQ(1, CountLines("Hero has no joint named neckJ_1")) << AllLines();
  EXPECT_EQ(1, CountLines("Hero has no head joint")) << AllLines();
  m_Lines.clear();
  ASSERT_TRUE(Run("SetHeadJoint(gLSO.Hero, 'headJEnd_1') DumpMeshLookAtParams(gLSO.Hero)"));
  EXPECT_NE(nullptr, e->GetHeadJoint());
  // Asserted, because the next line reads m_Lines[0].
  ASSERT_EQ(1u, m_Lines.size()) << AllLines();
  EXPECT_EQ("SetMeshLookAtParams(<OBJ>, 0.000000,0.000000,0.000000)", m_Lines[0]);

  // The head faces the mesh's forward.
  EXPECT_EQ("0 0 -1", Str("V(GetHeadForwardVector(gLSO.Hero))"));
  // A backwards mesh turns the forward vector round, from -z to +z.
  e->SetMeshIsBackwards(true);
  EXPECT_EQ("0 0 1", Str("V(GetHeadForwardVector(gLSO.Hero))"));
}

TEST_F(ScriptLookTest, LookTargetsAndTheLockOn) {
  EMeshEntity* e = Make("Hero", EVec3(0, 0, 0));
  Make("Door", EVec3(5, 0, 0));
  const char* kTarget = "T(GetLookTarget(gLSO.Hero))";
  EXPECT_EQ("nil nil", Str(kTarget));

  // Looking switched off: the target is cleared with both flags.
  e->SetEntityFlag(ENTITY_FIXEDLOOKTARGET | ENTITY_PERSISTENTLOOKTARGET, true);
  ASSERT_TRUE(Run("LookAtEntity(gLSO.Hero, gLSO.Door)"));
  EXPECT_EQ(nullptr, e->GetLookTarget());
  EXPECT_FALSE(e->GetEntityFlag(ENTITY_FIXEDLOOKTARGET));
  EXPECT_FALSE(e->GetEntityFlag(ENTITY_PERSISTENTLOOKTARGET));

  ASSERT_TRUE(Run("EnableLooking(gLSO.Hero, 1) LookAtEntity(gLSO.Hero, gLSO.Door)"));
  // The second result is nil for this entity; for the locked player further down it is 1.
  EXPECT_EQ("Door nil", Str(kTarget));
  EXPECT_TRUE(e->GetEntityFlag(ENTITY_FIXEDLOOKTARGET));
  EXPECT_FALSE(e->GetEntityFlag(ENTITY_PERSISTENTLOOKTARGET));
  ASSERT_TRUE(Run("LookAtEntity(gLSO.Hero, nil)"));
  EXPECT_EQ("nil nil", Str(kTarget));

  // Without a player the lock-on natives answer 0 and do nothing.
  EXPECT_EQ("0", Str("IsZolZLocked(1, 2)"));
  ASSERT_TRUE(Run("BreakZLock() SetPlayerLookBox(1, 2)"));

  EPlayerEntity* p = MakeRealPlayer();
  // The lock is set directly in C++, so the script side only has to report it and break it.
  p->SetZLock(true);
  ASSERT_TRUE(Run("EnableLooking(gLSO.Player, 1) LookAtEntity(gLSO.Player, gLSO.Door)"));
  EXPECT_EQ("Door 1", Str("T(GetLookTarget(gLSO.Player))"));
  EXPECT_EQ("1", Str("IsZolZLocked()"));
  // The extra argument has no effect on the result, just as for the lock query without a player
  // above.
  ASSERT_TRUE(Run("BreakZLock(7)"));
  EXPECT_EQ("0", Str("IsZolZLocked()"));
  EXPECT_FALSE(p->IsZLock());
}

TEST_F(ScriptLookTest, ThePlayersLookBox) {
  EPlayerEntity* p = MakeRealPlayer();
  EXPECT_EQ(EVec3(250, 700, 1000), p->GetLookBox());
  const struct {
    const char* call;
    // The cases build on each other: a third size that is left out, zero or negative keeps the
    // depth in force. That is 1000 for the first two, and for the last the 7 set just before it.
    EVec3 box;
  } cases[] = {
      {"SetPlayerLookBox(1, 2)", EVec3(1, 2, 1000)},
      {"SetPlayerLookBox(3, 4, 0)", EVec3(3, 4, 1000)},
      {"SetPlayerLookBox(5, 6, 7)", EVec3(5, 6, 7)},
      {"SetPlayerLookBox(8, 9, -1)", EVec3(8, 9, 7)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Run(c.call));
    EXPECT_EQ(c.box, p->GetLookBox()) << c.call;
  }
}
