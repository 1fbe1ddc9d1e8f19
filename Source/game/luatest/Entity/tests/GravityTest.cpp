// Gravity fields: the registered list and the scripted gravity volume.
#include <gtest/gtest.h>

#include "Entity/PropEntities.h"
#include "ScriptVM/tests/ScriptWorldFixture.h"

namespace {

// Drives a gravity entity through its script functions and checks two things: which objects its
// registered list holds, and which gravity direction a DoWork call gives the player and other
// objects. SetUp creates the field and attaches its script, so the tests can name it as 'Field' in
// script calls and read the result back from the C++ objects. GiveVolume puts a volume on an
// entity's script object, where DoWork finds the up vector that becomes the gravity direction.
class GravityWorld : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    WriteClass("test.Gravity", "  o.EntityType = 'EMMGravityEntity'\n");
    field = EMMGravityEntity::Create(app.m_pLevelDomain, "Field");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->AttachScript("test.Gravity", "Field", nullptr, false, true, false));
  }
  // A script object made by the script global, stored in the entity's
  // field "current_gravity_volume".
  void GiveVolume(EEntity* e, const char* szGlobal, const char* szFields) {
    // The object also stays in a script global, so a test can change its fields later, as with
    // gPlayerVolume.up_z, without storing it again.
    ASSERT_TRUE(Run((std::string(szGlobal) + " = SpawnScript('test.NoEntity', '" + szGlobal + "') " + szFields).c_str()));
    lua_getglobal(L, szGlobal);
    EScriptObject* pVolume = APIFastFindScript(L, lua_topointer(L, -1));
    lua_pop(L, 1);
    ASSERT_NE(pVolume, nullptr);
    ASSERT_TRUE(e->GetScriptObject()->SetTableValue("current_gravity_volume", pVolume));
  }
  EMMGravityEntity* field = nullptr;
};

TEST_F(GravityWorld, RegisterKeepsOneEntryAndSwapRemoves) {
  Make("A", EVec3(0, 0, 0));
  Make("B", EVec3(0, 0, 0));
  Run("MMGravityEntity_Register('Field', 'A') MMGravityEntity_Register('Field', 'A')");
  EXPECT_EQ(field->GetNumRegistered(), 1);
  Run("MMGravityEntity_Register('Field', 'B') MMGravityEntity_Unregister('Field', 'Nobody')");
  EXPECT_EQ(field->GetNumRegistered(), 2);
  // 'A' is no gravity entity, so registering 'B' with it adds nothing to the field. Removing 'A'
  // then takes the count from 2 to 1.
  Run("MMGravityEntity_Register('A', 'B') MMGravityEntity_Unregister('Field', 'A')");
  EXPECT_EQ(field->GetNumRegistered(), 1);
  Run("MMGravityEntity_Unregister('Field', 'B')");
  EXPECT_EQ(field->GetNumRegistered(), 0);
}

TEST_F(GravityWorld, VolumeSteersThePlayerEvenUnregistered) {
  EMeshEntity* player = MakePlayer(EVec3(0, 5000, 0));
  EMeshEntity* other = Make("Other", EVec3(0, 5000, 0));
  other->GetPhysics()->SetFlag(PHYSICS_ENHANCED_GRAVITY, true);
  const EVec3 before = player->GetPhysics()->GetGravityDir();
  // Two of the three components: no direction.
  GiveVolume(player, "gPlayerVolume", "gPlayerVolume.up_x = 3 gPlayerVolume.up_y = 4");
  Run("MMGravityEntity_DoWork('Field')");
  EXPECT_EQ(player->GetPhysics()->GetGravityDir(), before);
  Run("gPlayerVolume.up_z = 0");
  GiveVolume(other, "gOtherVolume", "gOtherVolume.up_x = 0 gOtherVolume.up_y = 0 gOtherVolume.up_z = -2");
  Run("MMGravityEntity_DoWork('Field')");
  // The up vector (3, 4, 0) has length 5, so the direction is (0.6, 0.8, 0). A component of 0
  // counts as given; a missing one does not.
  const EVec3 d = player->GetPhysics()->GetGravityDir();
  EXPECT_NEAR(d.x, 0.6f, 1e-5f);
  EXPECT_NEAR(d.y, 0.8f, 1e-5f);
  EXPECT_EQ(d.z, 0.0f);
  // The unregistered other object is left alone until registered.
  EXPECT_NE(other->GetPhysics()->GetGravityDir(), EVec3(0, 0, -1));
  Run("MMGravityEntity_Register('Field', 'Other') MMGravityEntity_DoWork('Field')");
  // up_z = -2 is brought to unit length, giving exactly -1.
  EXPECT_EQ(other->GetPhysics()->GetGravityDir(), EVec3(0, 0, -1));
  // Without the flag a registered object only follows gravity ground.
  other->GetPhysics()->SetFlag(PHYSICS_ENHANCED_GRAVITY, false);
  other->GetPhysics()->SetGravityDir(EVec3(0, 1, 0));
  Run("MMGravityEntity_DoWork('Field')");
  EXPECT_EQ(other->GetPhysics()->GetGravityDir(), EVec3(0, 1, 0));
}

TEST_F(GravityWorld, DeadOwnersAreCleanedUp) {
  EMeshEntity* a = Make("A", EVec3(0, 0, 0));
  Make("B", EVec3(0, 0, 0));
  Run("MMGravityEntity_Register('Field', 'A') MMGravityEntity_Register('Field', 'B')");
  app.DelayedDelete(a);
  field->CleanupReferences();
  EXPECT_EQ(field->GetNumRegistered(), 1);
}

}  // namespace
