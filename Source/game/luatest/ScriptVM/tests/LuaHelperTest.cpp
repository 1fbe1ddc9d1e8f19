// Native registration, argument checks and conversions.
#include <strings.h>

#include "ScriptVMTestUtil.h"
#include "TWMath/Vector.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"

namespace {
// Runs short Lua snippets and direct stack calls against the helpers that natives are built on.
// The natives defined here do no work of their own: those that take part in a check store the
// helper's answer in a file static, which the test reads after the script has run. Static
// registration objects put natives in the ELuaHelper list before the tests start, and scripts then
// call them as Lua globals. The conversion tests clear the stack first, so that argument positions
// and lua_gettop counts start from zero.
int Nothing(lua_State*) { return 0; }
// The three are registered out of order, and only alpha starts with a small letter: a
// case-sensitive sort would put it after Beta and Gamma instead of first.
ELuaHelper s_Beta(Nothing, "zzOrderBeta");
ELuaHelper s_Alpha(Nothing, "zzOrderalpha");
ELuaHelper s_Gamma(Nothing, "zzOrderGamma");

int s_iArgsOk = -1;
LUA_NATIVE(TestCheckArgs) {
  s_iArgsOk = _lh_checkArgs(L, 1, 3) ? 1 : 0;
  return 0;
}
LUA_NATIVE(TestCheckTwo) {
  s_iArgsOk = _lh_checkArgs(L, 2, 2) ? 1 : 0;
  return 0;
}
bool s_bSwappedInside = false;
LUA_NATIVE(TestSwapped) {
  s_bSwappedInside = g_bStackSwapped;
  return 0;
}
EEntity* s_pGot = nullptr;
LUA_NATIVE(TestEntity) {
  // A second argument turns on the flag that lets nil pass quietly, so "nil, 1" gives no message
  // while "nil" is reported.
  s_pGot = Lua_LSOToEntity(L, LuaArg(1), lua_gettop(L) > 1);
  return 0;
}
}  // namespace

class LuaHelperTest : public ScriptVMTest {};

TEST_F(LuaHelperTest, RegistrationsAreSortedIgnoringCase) {
  std::vector<std::string> order;
  for (ELuaHelper* p = ELuaHelper::sm_Head; p; p = p->m_pNext) {
    if (strncmp(p->m_szName, "zzOrder", 7) == 0) order.push_back(p->m_szName);
  }
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], "zzOrderalpha");
  EXPECT_EQ(order[1], "zzOrderBeta");
  EXPECT_EQ(order[2], "zzOrderGamma");
  // The whole list is checked pair by pair, since the order must hold for the other registered
  // natives too.
  for (ELuaHelper* p = ELuaHelper::sm_Head; p && p->m_pNext; p = p->m_pNext)
    EXPECT_LE(strcasecmp(p->m_szName, p->m_pNext->m_szName), 0);
  EXPECT_EQ(Num("type(Yield) == 'function' and type(zzOrderBeta) == 'function' and 1 or 0"), 1.0f);
}

TEST_F(LuaHelperTest, ArgumentCountsAreChecked) {
  struct Case {
    const char* call;
    int ok;
    const char* message;
  } cases[] = {
      {"TestCheckArgs()", 0, "[dostring](1) TestCheckArgs (null): invalid # of arguments (need 1-3)"},
      {"TestCheckArgs(1, 2)", 1, nullptr},
      {"TestCheckArgs(1, 2, 3, 4)", 0, "invalid # of arguments (need 1-3)"},
      {"TestCheckTwo(1, 2, 3)", 0, "TestCheckTwo (null): invalid # of arguments (need 2)"},
  };
  for (const Case& c : cases) {
    m_Lines.clear();
    // A wrong count is reported but raises no Lua error, so Run succeeds in the refused cases as
    // well.
    EXPECT_TRUE(Run(c.call));
    EXPECT_EQ(s_iArgsOk, c.ok) << c.call;
    if (c.message) EXPECT_EQ(CountLines(c.message), 1) << c.call << "\n" << AllLines();
    else EXPECT_TRUE(m_Lines.empty()) << AllLines();
  }
}

TEST_F(LuaHelperTest, WrapperMarksNativesRunInsideAThread) {
  WriteClass("test.Swap", "  o.initialState = function(self) TestSwapped() self:SetState(nil) end");
  Run("TestSwapped()");
  EXPECT_FALSE(s_bSwappedInside);
  // initialState runs on the script's own thread during the frame, unlike the direct Run above;
  // once the frame is over, the swap marks must be back at their resting values.
  vm.CreateScriptObject("test.Swap", "swap", nullptr, nullptr, false, false, true, false);
  Frames(1);
  EXPECT_TRUE(s_bSwappedInside);
  EXPECT_FALSE(g_bStackSwapped);
  EXPECT_EQ(g_pOriginalStack, nullptr);
}

TEST_F(LuaHelperTest, FrameInfoOutsideAnyScriptStaysInItsBuffer) {
  EXPECT_STREQ(Lua_GetFrameInfo(L), "0) (null) (null)");
}

TEST_F(LuaHelperTest, FrameInfoNamesTheFileBelowScripts) {
  WriteFile("scripts/levels/ca/cabin.lua", "\n\nTestCheckArgs()\n");
  vm.SuppressWarnings(false);
  vm.DoFile("scripts/levels/ca/cabin.lua", false);
  EXPECT_EQ(CountLines("levels\\ca\\cabin.lua(3) TestCheckArgs (null): invalid"), 1) << AllLines();
}

TEST_F(LuaHelperTest, NumbersStringsColoursAndVectors) {
  lua_settop(L, 0);
  m_Lines.clear();
  lua_pushstring(L, "abc");
  lua_pushnil(L);
  lua_newtable(L);
  // Text that is no number gives 0 silently, and nil is reported only while the last argument is
  // false.
  EXPECT_EQ(Lua_ToNumberStrict(L, 1, false), 0.0f);
  EXPECT_TRUE(m_Lines.empty());
  EXPECT_EQ(Lua_ToNumberStrict(L, 2, true), 0.0f);
  EXPECT_TRUE(m_Lines.empty());
  Lua_ToNumberStrict(L, 2, false);
  EXPECT_EQ(CountLines("argument 2 is nil (not a number)"), 1);
  EXPECT_EQ(Lua_ToStringStrict(L, 3, false), nullptr);
  EXPECT_EQ(CountLines("argument 3: expected string, got table"), 1);
  lua_settop(L, 0);

  // Channels are divided by 255 and held to 0..1: 300 gives 1, -5 gives 0 and 127.5 gives 0.5.
  lua_pushnumber(L, 300);
  lua_pushnumber(L, -5);
  lua_pushnumber(L, 127.5f);
  lua_pushnumber(L, 255);
  EVec4 c = Lua_ToColor(L, 1, false);
  EXPECT_EQ(c.x, 1.0f);
  EXPECT_EQ(c.y, 0.0f);
  EXPECT_NEAR(c.z, 0.5f, 1e-6f);
  EXPECT_EQ(c.w, 1.0f);
  lua_settop(L, 0);

  Run("tv = { x = 2 }");
  lua_getglobal(L, "tv");
  m_Lines.clear();
  EVec3 v = Lua_TableToEVec3(L, -1);
  EXPECT_EQ(v.x, 2.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_TRUE(m_Lines.empty());
  lua_settop(L, 0);

  Lua_PushTableVector(L, EVec3(1, 2, 3), "tv");
  EXPECT_TRUE(lua_istable(L, -1));
  lua_settop(L, 0);
  EXPECT_EQ(Num("tv.z"), 3.0f);
  // Without a table of that name nil is still pushed, so the caller finds a value on top of the
  // stack either way.
  Lua_PushTableVector(L, EVec3(1, 2, 3), "noSuchGlobal");
  EXPECT_TRUE(lua_isnil(L, -1));
  EXPECT_EQ(CountLines("global 'noSuchGlobal' is not a table"), 1);
  lua_settop(L, 0);
}

TEST_F(LuaHelperTest, CallMethodLeavesTheStackAsFound) {
  WriteClass("test.Pos", "  o.getPosition = function(self) return 1, 2, 3 end\n  o.fails = function(self) error('x') end");
  vm.CreateScriptObject("test.Pos", "pos", nullptr, nullptr, false, false, true, false);
  lua_settop(L, 0);
  Run("plain = { xpos = 4, ypos = 5, zpos = 6 } partial = { xpos = 1 }");
  lua_getglobal(L, "gLSO");
  lua_pushstring(L, "pos");
  lua_rawget(L, -2);
  EVec3 p;
  EXPECT_TRUE(Lua_GetLSOPosition(L, -1, p));
  EXPECT_EQ(p.z, 3.0f);
  float r;
  // Both a method that raises an error and one that does not exist must leave just gLSO and the
  // object, hence the depth of 2.
  EXPECT_FALSE(Lua_CallMethod(L, -1, "fails", 0, nullptr, 1, &r));
  EXPECT_FALSE(Lua_CallMethod(L, -1, "missing", 0, nullptr, 1, &r));
  EXPECT_EQ(lua_gettop(L), 2);
  lua_getglobal(L, "plain");
  EXPECT_TRUE(Lua_GetLSOPosition(L, -1, p));
  EXPECT_EQ(p.y, 5.0f);
  lua_getglobal(L, "partial");
  // partial has xpos but no ypos or zpos; the lookup fails as a whole and p.x becomes 0, neither
  // the 1 in the table nor the 4 left from plain.
  EXPECT_FALSE(Lua_GetLSOPosition(L, -1, p));
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(lua_gettop(L), 4);
  EEuler e;
  EXPECT_FALSE(Lua_GetLSOOrientation(L, -1, e));
  lua_settop(L, 0);
}

TEST_F(LuaHelperTest, EntitiesResolveOnlyThroughTheirOwnIds) {
  WriteClass("test.Body", "");
  EMeshEntity* pEntity = new EMeshEntity(nullptr, "Body01");
  EScriptObject* withEntity = vm.CreateScriptObject("test.Body", "body", pEntity, nullptr, false, false, true, false);
  pEntity->SetScriptObject(withEntity);
  EScriptObject* without = vm.CreateScriptObject("test.Body", "ghost", nullptr, nullptr, false, false, true, false);
  ASSERT_TRUE(withEntity && without);

  uint32_t id = pEntity->GetScriptId();
  lua_pushid(L, id);
  lua_setglobal(L, "bodyId");
  // The ghost's id is real but belongs to a script object, so it has to be refused just like the
  // made-up 12345.
  lua_pushid(L, without->GetScriptId());
  lua_setglobal(L, "objectId");
  // Tables that name the body through tag methods: one without the field,
  // whose index method supplies the body's; one holding the ghost's, whose
  // gettable method answers the body's instead.
  ASSERT_TRUE(Run("local viaIndexTag = newtag()\n"
                  "settagmethod(viaIndexTag, 'index', function(t, k) return rawget(gLSO.body, k) end)\n"
                  "viaIndex = settag({}, viaIndexTag)\n"
                  "local viaGettableTag = newtag()\n"
                  "settagmethod(viaGettableTag, 'gettable', function(t, k) return rawget(gLSO.body, k) end)\n"
                  "viaGettable = settag({m_pScriptObject = rawget(gLSO.ghost, 'm_pScriptObject')}, viaGettableTag)\n"));

  struct Case {
    const char* args;
    EEntity* expected;
    const char* message;
  } cases[] = {
      {"gLSO.body", pEntity, nullptr},
      {"'body'", pEntity, nullptr},
      {"bodyId", pEntity, nullptr},
      {"12345", nullptr, "is not an entity id"},
      {"objectId", nullptr, "is not an entity id"},
      {"gLSO.ghost", nullptr, "Warn: LSO ghost does not have an entity"},
      {"'nobody'", nullptr, "Could not find script object named 'nobody'"},
      {"nil, 1", nullptr, nullptr},
      {"nil", nullptr, "NULL script object passed"},
      {"{}", nullptr, nullptr},
      {"{m_pScriptObject = 'body'}", nullptr, nullptr},
      {"viaIndex", pEntity, nullptr},
      {"viaGettable", pEntity, nullptr},
  };
  for (const Case& c : cases) {
    m_Lines.clear();
    // The marker address is never followed; it shows that a null result was written by the native
    // and not left from the case before.
    s_pGot = reinterpret_cast<EEntity*>(1);
    EXPECT_TRUE(Run((std::string("TestEntity(") + c.args + ")").c_str()));
    EXPECT_EQ(s_pGot, c.expected) << c.args;
    if (c.message) EXPECT_EQ(CountLines(c.message), 1) << c.args << "\n" << AllLines();
    else EXPECT_TRUE(m_Lines.empty()) << c.args << "\n" << AllLines();
  }

  // A dead entity gives null quietly (its deletion request removed its
  // script object too); after its deletion the id names nothing.
  pEntity->InternalDelayedDelete();
  EXPECT_TRUE(withEntity->IsDead());
  m_Lines.clear();
  Run("TestEntity(bodyId)");
  EXPECT_EQ(s_pGot, nullptr);
  EXPECT_TRUE(m_Lines.empty());
  vm.DestroyDeletedScriptObjects();
  delete pEntity;
  // bodyId keeps its old value in Lua, so the same call that was quiet for the dead entity now
  // reports an id that names nothing.
  Run("TestEntity(bodyId)");
  EXPECT_EQ(s_pGot, nullptr);
  EXPECT_EQ(CountLines("is not an entity id"), 1);
}

TEST_F(LuaHelperTest, PushEntityGivesTableIdOrNil) {
  lua_settop(L, 0);
  // With the last argument true, a null entity counts as success and is pushed as id 0; with false
  // it is a failure and pushes nil. One value lands on the stack in both cases.
  EXPECT_TRUE(Lua_PushEntity(L, nullptr, true));
  EXPECT_EQ(lua_toid(L, -1), 0u);
  EXPECT_FALSE(Lua_PushEntity(L, nullptr, false));
  EXPECT_TRUE(lua_isnil(L, -1));
  EMeshEntity e(nullptr, "Loose");
  EXPECT_TRUE(Lua_PushEntity(L, &e, true));
  EXPECT_EQ(EEntity::FromScriptId(lua_toid(L, -1)), &e);
  lua_settop(L, 0);
}
