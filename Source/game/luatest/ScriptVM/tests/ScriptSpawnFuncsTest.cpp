// Spawning and finding script objects, and the script-object, class and
// script-folder natives.
#include <cmath>
#include <cstdio>

#include "ScriptWorldFixture.h"

// Runs Lua snippets through the world fixture and checks their effect from both sides: globals
// read back with Str and Num, and the C++ registry, entities and trace lines. Snippets leave their
// results in globals such as gX, since a later snippet or expression can reach them there. Trace
// lines pile up in m_Lines, so a test clears them before a step whose lines it counts. Tests that
// change the app, such as its level domain or a preference, put the old value back before later
// steps rely on it.
extern unsigned s_iSpawnNameCounter;

class ScriptSpawnTest : public ScriptWorldTest {};

TEST_F(ScriptSpawnTest, GeneratedNamesCountInCapitalHexAndTakenNamesGoToTheEntity) {
  // The counter is a global that earlier spawns in the process may have moved, so the expected
  // names are worked out from its present value.
  const unsigned uStart = s_iSpawnNameCounter;
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(Run("gLast = SpawnScript('props.Crate')"));
  char szWant[32];
  // Eleven spawns use the numbers uStart to uStart + 10. From a start of 0 the last number is 10,
  // which prints as A and so tells hex from decimal.
  snprintf(szWant, sizeof(szWant), "Crate%X", uStart + 10);
  EXPECT_EQ(szWant, Str("gLast.Name"));
  if (uStart == 0) {
    EXPECT_EQ("CrateA", Str("gLast.Name"));
  }
  // A given name does not move the counter.
  ASSERT_TRUE(Run("gA = SpawnScript('props.Crate', 'Box')"));
  EXPECT_EQ(uStart + 11, s_iSpawnNameCounter);
  EXPECT_NE(std::string::npos, Log().find("spawn Box;"));

  ASSERT_TRUE(Run("gB = SpawnScript('props.Crate', 'Box')"));
  // Registry names must be unique, so the second Box is registered under a made-up name while its
  // entity keeps the name that was asked for.
  EXPECT_EQ("__Dupe_Box__1", Str("gB.Name"));
  EScriptObject* pDupe = vm.FindScriptByName("__Dupe_Box__1");
  ASSERT_NE(nullptr, pDupe);
  ASSERT_NE(nullptr, pDupe->GetEntity());
  EXPECT_STREQ("Box", pDupe->GetEntity()->GetName());
  EXPECT_EQ(1.0f, Num("HasEntity(gB)"));
}

TEST_F(ScriptSpawnTest, PositionRotationAndThePhysicsOfTheNewEntity) {
  ASSERT_TRUE(Run("gA = SpawnScript('props.Crate', 'Moved', '', 1, 1, 0, 0, 25)"));
  // The call passes eight arguments, of which the eighth is x = 25. The missing y and z are
  // reported once each and read as 0.
  EXPECT_EQ(1, CountLines("argument 10 is no value (not a number)")) << AllLines();
  EXPECT_EQ(1, CountLines("argument 9 is no value (not a number)")) << AllLines();
  const size_t i10 = AllLines().find("argument 10"), i9 = AllLines().find("argument 9 ");
  EXPECT_LT(i10, i9) << "z is read before y";
  EXPECT_EQ(0, CountLines("argument 11")) << "no rotation is read with 8 arguments";
  EEntity* e = vm.FindScriptByName("Moved")->GetEntity();
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(e->GetOwnerDomain(), app.m_pLevelDomain);
  EXPECT_NEAR(25.0f, e->GetPosition().x, 1e-5f);
  EXPECT_NEAR(0.0f, e->GetPosition().y, 1e-5f);
  EXPECT_NEAR(0.0f, e->GetPosition().z, 1e-5f);
  EXPECT_EQ(1.0f, Num("gA.bDynamicallyCreated"));

  // A turned entity falls along its own up axis.
  ASSERT_TRUE(Run("gB = SpawnScript('props.Crate', 'Turned', nil, 1, 1, 0, 0, 1, 2, 3, 0, 0, 90)"));
  EPhysics* p = vm.FindScriptByName("Turned")->GetEntity()->GetPhysics();
  // Arguments 8 to 10 are the position and 11 to 13 the rotation, so 90 is the angle about z. It
  // swings up from the y axis onto the x axis, and gravity must point the same way as up, sign
  // included.
  const EVec3 up = p->GetUp(), g = p->GetGravityDir();
  EXPECT_NEAR(up.x, g.x, 1e-5f);
  EXPECT_NEAR(up.y, g.y, 1e-5f);
  EXPECT_NEAR(up.z, g.z, 1e-5f);
  EXPECT_GT(std::fabs(up.x), 0.9f) << "rolled a quarter turn about z";
  EXPECT_NEAR(3.0f, p->GetAbsPosition().z, 1e-5f);
}

TEST_F(ScriptSpawnTest, WhichObjectsGetAnEntity) {
  // The fourth argument asks for the entity: 0.5 counts as 0, while a number as large as 1e30
  // counts as on. A failing init string or an unknown class leaves no object at all, and then
  // fHasEntity is not looked at.
  const struct {
    const char* call;
    const char* name;
    bool bObject;
    float fHasEntity;
  } cases[] = {
      {"SpawnScript('test.NoEntity', 'n1')", "n1", true, 0.0f},
      {"SpawnScript('props.Crate', 'n2', '', 0)", "n2", true, 0.0f},
      {"SpawnScript('props.Crate', 'n3', '', 0.5)", "n3", true, 0.0f},
      {"SpawnScript('test.Thing', 'n4')", "n4", true, 1.0f},
      {"SpawnScript('props.Crate', 'n5', '', 1e30)", "n5", true, 1.0f},
      {"SpawnScript('props.Crate', 'n6', 'error(1)')", "n6", false, 0.0f},
      {"SpawnScript('props.Missing', 'n7')", "n7", false, 0.0f},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Run((std::string("gX = ") + c.call).c_str())) << c.call;
    EScriptObject* o = vm.FindScriptByName(c.name);
    EXPECT_EQ(c.bObject, o != nullptr) << c.call;
    if (!o) {
      EXPECT_EQ("nil", Str("gX")) << c.call;
      continue;
    }
    EXPECT_EQ(c.fHasEntity, Num("HasEntity(gX)")) << c.call;
  }
  // Asking for an entity that goes with the level reports and goes on.
  m_Lines.clear();
  ASSERT_TRUE(Run("gX = SpawnScript('props.Crate', 'kept', '', 1, 0)"));
  EXPECT_EQ(1.0f, Num("HasEntity(gX)"));
  // The fifth argument was 0, so the object must not go with the level, yet it still has its
  // entity.
  EXPECT_FALSE(vm.FindScriptByName("kept")->GoesWithLevel());

  m_Lines.clear();
  // gX is set to 5 first, so the nil read below can only come from the call.
  ASSERT_TRUE(Run("gX = 5; gX = SpawnScript('')"));
  EXPECT_EQ(1, CountLines("Null script class in SpawnScript.")) << AllLines();
  EXPECT_EQ("nil", Str("gX"));
}

TEST_F(ScriptSpawnTest, SuppressedWarningsCoverOnlyTheCall) {
  m_Lines.clear();
  // The sixth argument silences the error of the init string. The flag must be off again
  // afterwards even though the spawn failed, which the same call without that argument confirms by
  // logging its error.
  ASSERT_TRUE(Run("gX = SpawnScript('props.Crate', 'quiet', 'error(1)', 1, 1, 1)"));
  EXPECT_EQ(0, CountLines("Lua Error")) << AllLines();
  EXPECT_FALSE(vm.WarningsSuppressed());
  ASSERT_TRUE(Run("gX = SpawnScript('props.Crate', 'loud', 'error(1)')"));
  EXPECT_EQ(1, CountLines("Lua Error")) << AllLines();
}

TEST_F(ScriptSpawnTest, NoEntityMeansNoObject) {
  // Without a level domain the object cannot get its entity: it is removed
  // and the script gets nil.
  EDomain* pLevel = app.m_pLevelDomain;
  app.m_pLevelDomain = nullptr;
  m_Lines.clear();
  ASSERT_TRUE(Run("gX = SpawnScript('props.Crate', 'orphan')"));
  // The level domain goes back before the frame below runs, since that frame needs a normal world.
  app.m_pLevelDomain = pLevel;
  EXPECT_EQ("nil", Str("gX"));
  EXPECT_EQ(1, CountLines("SpawnScript: no level domain for 'orphan'")) << AllLines();
  EXPECT_EQ(nullptr, vm.FindScriptByName("orphan"));
  Frames(1);
  EXPECT_EQ("nil", Str("FindScriptObject('orphan', 1)"));
}

TEST_F(ScriptSpawnTest, FindScriptObjectReadsTheRegistry) {
  Make("Door01", EVec3(0, 0, 0));
  m_Lines.clear();
  EXPECT_EQ("Door01", Str("FindScriptObject('Door01').Name"));
  EXPECT_EQ("nil", Str("FindScriptObject('')"));
  EXPECT_EQ("nil", Str("FindScriptObject('Nobody', 1)"));
  // Three lookups must have left no line: a hit, an empty name, and a miss with the second
  // argument set. The plain miss that follows is the one that reports.
  EXPECT_TRUE(m_Lines.empty()) << AllLines();
  EXPECT_EQ("nil", Str("FindScriptObject('Nobody')"));
  EXPECT_EQ(1, CountLines("(null) could not find script 'Nobody'")) << AllLines();
}

TEST_F(ScriptSpawnTest, MakeSharedTableWritableFollowsOnlyReadOnlyTables) {
  ASSERT_TRUE(Run("gOuter = {inner = {deep = {}}, plain = {}}"));
  // The tag is set on the table on top of the Lua stack. Tables are shared by reference, so
  // tagging through gTagMe tags the table inside the larger structure too.
  auto tagGlobal = [&](const char* szExpr, int iTag) {
    Run((std::string("gTagMe = ") + szExpr).c_str());
    lua_getglobal(L, "gTagMe");
    lua_settag(L, iTag);
    lua_pop(L, 1);
  };
  const int iPlainTag = lua_newtag(L);
  // Tags go on from the inside out, so that the expressions naming the inner tables still read
  // through untagged outer ones.
  tagGlobal("gOuter.inner.deep", gLuaROTableTag);
  tagGlobal("gOuter.inner", gLuaROTableTag);
  tagGlobal("gOuter.plain", iPlainTag);
  tagGlobal("gOuter", gLuaROTableTag);
  // The result of Run is not checked, because what counts is that the write left no value behind.
  Run("gOuter.inner.deep.x = 1");
  EXPECT_EQ("nil", Str("gOuter.inner.deep.x")) << "read-only before";
  ASSERT_TRUE(Run("MakeSharedTableWritable(gOuter)"));
  ASSERT_TRUE(Run("gOuter.inner.y = 2; gOuter.inner.deep.x = 1"));
  EXPECT_EQ(2.0f, Num("gOuter.inner.y"));
  EXPECT_EQ(1.0f, Num("gOuter.inner.deep.x"));
  // A table with some other tag keeps it: the walk resets tables that carry the read-only tag and
  // leaves this one alone.
  EXPECT_EQ(iPlainTag, (int)Num("tag(gOuter.plain)"));
  EXPECT_EQ(gLuaDefaultTableTag, (int)Num("tag(gOuter)"));

  // A cycle of read-only tables ends.
  ASSERT_TRUE(Run("gA = {}; gB = {a = gA}; gA.b = gB"));
  tagGlobal("gA", gLuaROTableTag);
  tagGlobal("gB", gLuaROTableTag);
  // gA and gB point at each other, so a walk that entered finished tables again would never
  // return. The tag of gB shows that the walk did get past gA.
  ASSERT_TRUE(Run("MakeSharedTableWritable(gA)"));
  EXPECT_EQ(gLuaDefaultTableTag, (int)Num("tag(gB)"));
}

// ---- GetBaseClass, KillScript, GetPlayerLSO and the script folders ----

TEST_F(ScriptSpawnTest, BaseClassesAndCreateObjectsTrace) {
  const int iClasses = vm.GetNumBaseClasses();
  EXPECT_EQ("nil", Str("GetBaseClass('props.Crate')")) << "not loaded";
  EXPECT_EQ(iClasses, vm.GetNumBaseClasses()) << "and not loaded by asking";
  EXPECT_EQ("nil", Str("GetBaseClass({})"));
  ASSERT_TRUE(Run("gO = CreateObject('props.Crate')"));
  // CreateObject has loaded the class by now, so the same lookup finds it and gives the very table
  // the object has as its Parent.
  EXPECT_EQ(1.0f, Num("GetBaseClass('props.Crate') == gO.Parent and 1 or 0"));

  app.GetPrefs().m_bScriptDebug = true;
  m_Lines.clear();
  ASSERT_TRUE(Run("gO = CreateObject(nil)"));
  EXPECT_EQ(1, CountLines("ScriptVM: Created object of type '")) << AllLines();
  app.GetPrefs().m_bScriptDebug = false;
  m_Lines.clear();
  ASSERT_TRUE(Run("gO = CreateObject(nil)"));
  EXPECT_EQ(0, CountLines("Created object"));
}

TEST_F(ScriptSpawnTest, KillScriptAndThePlayersObject) {
  ASSERT_TRUE(Run("gX = SpawnScript('test.NoEntity', 'victim')"));
  m_Lines.clear();
  ASSERT_TRUE(Run("KillScript(gX); KillScript(gX)"));
  EXPECT_EQ(0, CountLines("Double DelayedRemoveScript")) << AllLines();
  // The object leaves gLSO at once, before a frame has run, and the second KillScript on it stays
  // quiet.
  EXPECT_EQ("nil", Str("gLSO.victim"));
  Frames(1);

  EXPECT_EQ("nil", Str("GetPlayerLSO()")) << "no player";
  EMeshEntity* p = MakePlayer(EVec3(0, 0, 0));
  EXPECT_EQ("Player", Str("GetPlayerLSO().Name"));
  p->DetachScript();
  EXPECT_EQ("nil", Str("GetPlayerLSO()")) << "a player without its script object";
}

TEST_F(ScriptSpawnTest, FolderListingAndRunningAFolder) {
  WriteFile("levels/a.lua", "Log('a')");
  WriteFile("levels/b.lua", "Log('b')");
  ASSERT_TRUE(Run("gT = GetDirectoryListing('levels')"));
  EXPECT_EQ(2.0f, Num("getn(gT)"));
  // The order of a folder listing is not fixed, so both orders are accepted, here and for the run
  // of the folder below.
  EXPECT_EQ(1.0f, Num("((gT[1] == 'a.lua' and gT[2] == 'b.lua') or (gT[1] == 'b.lua' and gT[2] == 'a.lua')) and 1 or 0"));
  // A folder that does not exist gives an empty table, not nil, so scripts can loop over the
  // result without a check.
  EXPECT_EQ(0.0f, Num("getn(GetDirectoryListing('nowhere'))"));

  m_Lines.clear();
  ASSERT_TRUE(Run("DoFileDirectory('levels', 1)"));
  const std::string log = Log();
  EXPECT_TRUE(log == "a;b;" || log == "b;a;") << log;
  EXPECT_EQ(1, CountLines("Executing file 'a.lua' from dir 'levels'")) << AllLines();

  app.GetPrefs().m_bDvdEnvironment = true;
  m_Lines.clear();
  ASSERT_TRUE(Run("DoFileDirectory('levels'); gT = GetDirectoryListing('levels')"));
  EXPECT_EQ("", Log());
  // gT still held the earlier listing, so nil here shows that the refused call assigned nothing to
  // it.
  EXPECT_EQ("nil", Str("gT"));
  EXPECT_EQ(1, CountLines("Cannot call DoFileDirectory when running from the DVD")) << AllLines();
  EXPECT_EQ(1, CountLines("Cannot call GetDirectoryListing when running from the DVD")) << AllLines();
  app.GetPrefs().m_bDvdEnvironment = false;
}
