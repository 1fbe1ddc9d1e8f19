// Entity flags, simulation culling, view distance and interest level.
#include <climits>

#include "ScriptWorldFixture.h"
#include "VERirezo/MeshEntityRenderOptions.h"

// Runs the entity natives from Lua and checks their effect on the C++ entity, or changes the
// entity and reads it back through a script. Make creates the entity, and the scripts reach it as
// gLSO.Box, by id or by name. Odd numbers are pasted into the script text so that they pass
// through Lua's own number handling. Several tests record a value before the call, because an
// unchanged value is what shows that a call was refused or had no side effect.
class ScriptEntityFlagTest : public ScriptWorldTest {};

TEST_F(ScriptEntityFlagTest, CheckTriggersIsThePhysicsFlag) {
  EMeshEntity* e = Make("Box", EVec3(0, 0, 0));
  // Cleared first, so that finding the flag set afterwards can only be the script's doing.
  e->GetPhysics()->SetFlag(PHYSICS_CHECKTRIGGERS, false);
  const uint32_t uBefore = e->GetEntityFlags();
  ASSERT_TRUE(Run("SetEntityFlag(gLSO.Box, ENTITY_CHECKTRIGGERS, 1)"));
  EXPECT_TRUE(e->GetPhysics()->GetFlag((uint32_t)PHYSICS_CHECKTRIGGERS));
  EXPECT_EQ(uBefore, e->GetEntityFlags()) << "entity bit 16 untouched";
  EXPECT_EQ(1.0f, Num("GetEntityFlag(gLSO.Box, ENTITY_CHECKTRIGGERS)"));
  // The two places are now made to disagree, entity bit on and physics flag off, so the answer 0
  // shows which one is read.
  e->SetEntityFlag(ENTITY_CHECKTRIGGERS, true);
  e->GetPhysics()->SetFlag(PHYSICS_CHECKTRIGGERS, false);
  EXPECT_EQ(0.0f, Num("GetEntityFlag(gLSO.Box, ENTITY_CHECKTRIGGERS)")) << "read from the physics";
}

TEST_F(ScriptEntityFlagTest, FlagNumbersAndTheirSideEffects) {
  EMeshEntity* e = Make("Box", EVec3(0, 0, 0));
  const uint32_t uBefore = e->GetEntityFlags();
  // Creates the rare options up front, so there is a fade time to compare with before the first
  // call.
  e->InstanceRenderOptionsRare();
  const float fFadeBefore = e->GetRenderOptionsRare()->m_fAuraFadeTime;
  ASSERT_TRUE(Run("SetEntityFlag(gLSO.Box, ENTITY_NO_TARGET_AURA, 0)"));
  EXPECT_EQ(fFadeBefore, e->GetRenderOptionsRare()->m_fAuraFadeTime) << "clearing starts no fade";
  // If the fade time were already 1, the check after setting the flag would pass without any
  // change.
  ASSERT_NE(1.0f, fFadeBefore);
  ASSERT_TRUE(Run("SetEntityFlag(gLSO.Box, ENTITY_NO_TARGET_AURA, 1)"));
  EXPECT_TRUE(e->GetEntityFlags() & 0x80000000u);
  ASSERT_NE(nullptr, e->GetRenderOptionsRare());
  EXPECT_NEAR(1.0f, e->GetRenderOptionsRare()->m_fAuraFadeTime, 1e-4f) << "0.001 s in milliseconds";
  EXPECT_EQ(1.0f, Num("GetEntityFlag(gLSO.Box, ENTITY_NO_TARGET_AURA)"));

  // Numbers that truncate to no flag, or to flag 0, change nothing.
  m_Lines.clear();
  for (const char* bad : {"1e30", "-1e30", "0/0", "0.5"}) {
    ASSERT_TRUE(Run((std::string("SetEntityFlag(gLSO.Box, ") + bad + ", 1)").c_str()));
    // The aura bit was set by the call above, so it belongs to the expected value; no other bit
    // may differ.
    EXPECT_EQ(uBefore | 0x80000000u, e->GetEntityFlags()) << bad;
  }
  EXPECT_TRUE(m_Lines.empty()) << AllLines();
  ASSERT_TRUE(Run("SetEntityFlag(gLSO.Box, 2.9, 1)"));
  EXPECT_TRUE(e->GetEntityFlags() & 2u) << "truncated toward zero";
  ASSERT_TRUE(Run("SetEntityFlag(gLSO.Box, 2, 0)"));
  EXPECT_FALSE(e->GetEntityFlags() & 2u);

  m_Lines.clear();
  // The 5 is there to be overwritten: reading nil afterwards shows that the failed call returned
  // nothing and the script still went on.
  ASSERT_TRUE(Run("gR = 5; gR = GetEntityFlag(gLSO.Box, nil)"));
  EXPECT_EQ(1, CountLines("argument 2 is nil (not a number)")) << AllLines();
  EXPECT_EQ(1, CountLines("invalid argument 2")) << AllLines();
  EXPECT_EQ("nil", Str("gR"));
}

TEST_F(ScriptEntityFlagTest, CullDistanceViewDistanceAndInterest) {
  EMeshEntity* e = Make("Box", EVec3(0, 0, 0));
  const struct {
    const char* set;
    float fRead;
  } culls[] = {{"30", 30.0f}, {"-1", -1.0f}, {"0", 0.0f}};
  for (const auto& c : culls) {
    ASSERT_TRUE(Run((std::string("SetSimulationCullDistance(gLSO.Box, ") + c.set + ")").c_str()));
    EXPECT_NEAR(c.fRead, Num("GetSimulationCullDistance(gLSO.Box)"), 1e-4f) << c.set;
  }
  // The native answers from this transient flag, so the test sets it directly instead of moving
  // the entity out of range.
  e->SetTransientFlag(ENTITYTRANSIENT_SIMULATED, false);
  EXPECT_EQ(1.0f, Num("IsSimulationCulled(gLSO.Box)"));
  e->SetTransientFlag(ENTITYTRANSIENT_SIMULATED, true);
  EXPECT_EQ(0.0f, Num("IsSimulationCulled(gLSO.Box)"));

  ASSERT_TRUE(Run("SetMaxViewDistance(gLSO.Box, 123.5)"));
  EXPECT_EQ(123.5f, e->GetMaxLookDistance());
  const struct {
    const char* level;
    int iStored;
  } levels[] = {{"2.9", 2}, {"-2.9", -2}, {"1e30", INT_MAX}, {"0/0", 0}};
  for (const auto& c : levels) {
    ASSERT_TRUE(Run((std::string("SetEntityInterestLevel(gLSO.Box, ") + c.level + ")").c_str()));
    EXPECT_EQ(c.iStored, e->GetBaseInterestLevel()) << c.level;
  }
}

// Entities named by their ids meet the class check as named ones do, and an
// entity without a script object is found by its name in the scene.
TEST_F(ScriptEntityFlagTest, EntitiesByIdAndByNameMeetTheClassCheck) {
  const EEntity::EClassInfo* pPlain = EEntity::EClassInfo::Lookup("EntityType_Knapsack");
  ASSERT_NE(nullptr, pPlain);
  EEntity* sack = pPlain->Create(app.m_pLevelDomain, "Sack");
  ASSERT_NE(nullptr, sack);
  // The refusals below rely on this: a mesh entity would pass the class check and the test would
  // show nothing.
  ASSERT_FALSE(sack->IsMeshEntity());
  EMeshEntity* bare = Make("BareMesh", EVec3(0, 0, 0), nullptr);
  lua_pushid(L, sack->GetScriptId());
  lua_setglobal(L, "gSackId");
  lua_pushid(L, bare->GetScriptId());
  lua_setglobal(L, "gBareId");

  // Kept to show that the refused call leaves the view distance alone. Run still succeeds, because
  // the refusal is only traced and does not stop the script.
  const float fLook = sack->GetMaxLookDistance();
  m_Lines.clear();
  ASSERT_TRUE(Run("SetMaxViewDistance(gSackId, 77)"));
  EXPECT_EQ(fLook, sack->GetMaxLookDistance());
  EXPECT_EQ(1, CountLines("Entity 'Sack' is not a EntityType_Mesh")) << AllLines();
  ASSERT_TRUE(Run("SetMaxViewDistance(gBareId, 77)"));
  EXPECT_EQ(77.0f, bare->GetMaxLookDistance());

  // By name: the script-object lookup fails (traced), the scene finds it.
  m_Lines.clear();
  // The entity was created as BareMesh, so the scene lookup ignores case.
  ASSERT_TRUE(Run("SetEntityInterestLevel('baremesh', 5)"));
  EXPECT_EQ(5, bare->GetBaseInterestLevel());
  EXPECT_EQ(1, CountLines("Could not find script object named 'baremesh'")) << AllLines();
  m_Lines.clear();
  ASSERT_TRUE(Run("SetMaxViewDistance('Sack', 9)"));
  EXPECT_EQ(1, CountLines("Entity 'Sack' is not a EntityType_Mesh")) << AllLines();
  // The same entity that SetMaxViewDistance has just refused is accepted here, because an interest
  // level does not require a mesh.
  ASSERT_TRUE(Run("SetEntityInterestLevel('Sack', 3)"));
  EXPECT_EQ(3, sack->GetBaseInterestLevel()) << "any class will do";
}
