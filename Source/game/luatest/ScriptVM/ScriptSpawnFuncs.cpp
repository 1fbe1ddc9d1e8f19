// Spawning and finding script objects: SpawnScript, FindScriptObject,
// HasEntity and MakeSharedTableWritable.
#include <climits>
#include <cstdio>
#include <cstring>

#include "DebugServer/TWConsole.h"
#include "Game/AppLevel.h"
#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Physics.h"

// Counter of generated object names; process-wide and never reset.
unsigned s_iSpawnNameCounter = 0;

namespace script_spawn {
// An optional switch: its default when absent or nil, else on when the
// number truncated toward zero is not 0.
bool ReadSwitch(lua_State* L, int iIndex, bool bDefault) {
  if (lua_gettop(L) < iIndex || lua_isnil(L, iIndex)) return bDefault;
  // The fraction is dropped first, so 0.5 reads as off while -1 reads as on.
  return Lua_TruncToInt(Lua_ToNumberStrict(L, iIndex, false)) != 0;
}

// One coordinate of the position or rotation group: nil reads as 0 without
// a trace, a position beyond the arguments as 0 after the reader's trace.
float ReadCoordinate(lua_State* L, int iIndex) {
  // For a position past the top lua_type gives LUA_TNONE, not LUA_TNIL, so a missing argument
  // falls through to the strict reader and only an explicit nil is silent.
  if (lua_type(L, iIndex) == LUA_TNIL) return 0.0f;
  return Lua_ToNumberStrict(L, iIndex, false);
}

// Raises the host's warning suppression for the rest of the call.
class ESuppressScope {
public:
  // A null m_pVM records that nothing was raised, so the destructor lowers only what this object
  // raised.
  ESuppressScope(EScriptVM* pVM, bool bOn) : m_pVM(bOn ? pVM : nullptr) {
    if (m_pVM) m_pVM->SuppressWarnings(true);
  }
  ~ESuppressScope() {
    if (m_pVM) m_pVM->SuppressWarnings(false);
  }
  // A copy would lower the suppression a second time for a single raise.
  ESuppressScope(const ESuppressScope&) = delete;
  ESuppressScope& operator=(const ESuppressScope&) = delete;

private:
  EScriptVM* m_pVM;
};

// Gives the table at iIndex the default tag and enters every read-only
// table it holds.
void MakeWritable(lua_State* L, int iIndex) {
  // lua_settag works on the value on top of the stack; the copy refers to the same table, so the
  // new tag outlives the pop.
  lua_pushvalue(L, iIndex);
  // Retagging before the descent ends cycles: a table that contains itself no longer carries the
  // read-only tag when the loop meets it.
  lua_settag(L, gLuaDefaultTableTag);
  lua_pop(L, 1);
  // A chain deeper than the interpreter's stack allows stops there.
  if (lua_stackspace(L) < 8) return;
  lua_pushnil(L);
  // iIndex must be an absolute position, because the key and value pushed here would shift a
  // relative one. The recursion therefore passes lua_gettop.
  while (lua_next(L, iIndex)) {
    if (lua_istable(L, -1) && lua_tag(L, -1) == gLuaROTableTag) MakeWritable(L, lua_gettop(L));
    // Drops the value but leaves the key, which the next lua_next needs to continue.
    lua_pop(L, 1);
  }
}
}  // namespace script_spawn

LUA_NATIVE(SpawnScript) {
  if (!_lh_checkArgs(L, 1, 13)) return 0;
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM) return 0;
  const int n = lua_gettop(L);
  const char* szClass = Lua_ToStringStrict(L, 1, false);
  const char* szName = n >= 2 ? Lua_ToStringStrict(L, 2, true) : nullptr;
  const char* szInit = n >= 3 ? Lua_ToStringStrict(L, 3, true) : nullptr;
  if (!szInit) szInit = "";
  const bool bHasEntity = script_spawn::ReadSwitch(L, 4, true);
  const bool bDeleteOnUnload = script_spawn::ReadSwitch(L, 5, true);
  const bool bSuppress = script_spawn::ReadSwitch(L, 6, false);
  const bool bProtected = script_spawn::ReadSwitch(L, 7, false);
  EVec3 vPosition(0.0f, 0.0f, 0.0f);
  EVec3 vRotation(0.0f, 0.0f, 0.0f);
  // With 8 arguments x comes from the eighth, while y and z read as 0 with a trace each.
  if (n > 7) {
    vPosition.z = script_spawn::ReadCoordinate(L, 10);
    vPosition.y = script_spawn::ReadCoordinate(L, 9);
    vPosition.x = script_spawn::ReadCoordinate(L, 8);
  }
  if (n > 10) {
    vRotation.z = script_spawn::ReadCoordinate(L, 13);
    vRotation.y = script_spawn::ReadCoordinate(L, 12);
    vRotation.x = script_spawn::ReadCoordinate(L, 11);
  }

  if (AppLevel() && AppLevel()->GetLevelLoadedState() != 3) EScriptVM::ScriptVM_GCCallback(GCCALLBACK_HOST, L);
  if (bHasEntity && !bDeleteOnUnload)
    pVM->HardBreak("Cannot specify has-entity=1 and bDeleteOnLevelUnload=0; entity takes precedence", L);
  if (!szClass || !szClass[0]) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Null script class in SpawnScript.\n");
    Lua_DoCallStackDump(L, 0, 0);
    // A missing class returns no value at all, whereas a failed creation further down returns nil.
    return 0;
  }
  // Starts after the class check, so that trace is outside the suppression. The destructor ends it
  // on each return below.
  script_spawn::ESuppressScope suppress(pVM, bSuppress);

  char szGenerated[4095];
  if (!szName || !szName[0]) {
    // Only the part after the last dot is used: class "props.Crate" with the counter at 26 gives
    // "Crate1A".
    const char* szDot = strrchr(szClass, '.');
    snprintf(szGenerated, sizeof(szGenerated), "%s%X", szDot ? szDot + 1 : szClass, s_iSpawnNameCounter);
    // The number is used up even if the spawn fails later.
    ++s_iSpawnNameCounter;
    szName = szGenerated;
  }
  char szCanonical[100];
  EScriptVM::MakeClassNameCanonical(szClass, szCanonical, (int)sizeof(szCanonical));

  EScriptObject* pObject =
      pVM->CreateScriptObject(szCanonical, szName, nullptr, szInit, false, bProtected, bDeleteOnUnload, false);
  if (!pObject) {
    lua_pushnil(L);
    return 1;
  }

  // With no entity class the position and rotation arguments have no effect and
  // bDynamicallyCreated is not set.
  const EEntity::EClassInfo* pClass = bHasEntity ? pObject->GetEntityClass() : nullptr;
  if (pClass) {
    // An object whose entity cannot be made is not kept: the script would
    // never get hold of it.
    EDomain* pLevel = AppWorld() ? AppWorld()->m_pLevelDomain : nullptr;
    EEntity* pEntity = pLevel ? pClass->Create(pLevel, szName) : nullptr;
    if (!pEntity) {
      if (!pLevel)
        g_ErrorManager.TraceMessagef(TT_Warning, "%s: SpawnScript: no level domain for '%s'", Lua_GetFrameInfo(L),
                                     szName);
      else
        g_ErrorManager.TraceMessagef(TT_Warning, "%s: SpawnScript: no entity of class %s for '%s'",
                                     Lua_GetFrameInfo(L), pClass->m_szName, szName);
      pVM->DelayedRemoveScript(pObject);
      lua_pushnil(L);
      return 1;
    }
    pObject->AttachToEntity(pEntity);
    EMat4 mTrans = MatrixRotateEuler(EEuler(vRotation.x, vRotation.y, vRotation.z));
    mTrans.SetTranslation(vPosition);
    // An entity without physics is still attached and returned, but the requested transform is not
    // applied.
    if (EPhysics* pPhysics = pEntity->GetPhysics()) {
      pPhysics->SetAbsTrans(mTrans, SRT_Position | SRT_Rotation | SRT_Teleport);
      // GetUp must be read after SetAbsTrans, so that it reflects the new rotation.
      pPhysics->SetGravityDir(pPhysics->GetUp());
    }
    pObject->SetTableValue("bDynamicallyCreated", 1);
  }
  // Comes after attaching and placing, so whatever these messages trigger finds the entity in
  // position.
  pObject->SendUnsentStateMessages();
  Lua_PushLSO(L, pObject);
  return 1;
}

LUA_NATIVE(FindScriptObject) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  // No truncation here, unlike ReadSwitch: 0.5 counts as quiet.
  const bool bQuiet = lua_gettop(L) >= 2 && Lua_ToNumberStrict(L, 2, true) != 0.0f;
  if (!szName || !szName[0]) return 0;
  lua_getglobal(L, "gLSO");
  if (lua_istable(L, -1)) {
    lua_pushstring(L, szName);
    // The raw read bypasses tag methods. gLSO stays below the result, but returning 1 hands over
    // only the top value.
    lua_rawget(L, -2);
  } else {
    // Stands in for the lookup result when gLSO is not a table, so both cases share the report and
    // return below.
    lua_pushnil(L);
  }
  if (lua_isnil(L, -1) && !bQuiet) {
    const char* szRunning = GetScriptName(L);
    g_ErrorManager.TraceMessagef(TT_Script, "%s could not find script '%s'", szRunning ? szRunning : "(null)",
                                 szName);
    if (g_ErrorManager.IsEnabled(TT_Script)) Lua_DoCallStackDump(L, 0, 0);
  }
  return 1;
}

LUA_NATIVE(HasEntity) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  // An unresolved object gives no value, which differs from the 0 for an object without an entity.
  if (!pObject) return 0;
  lua_pushnumber(L, pObject->GetEntity() ? 1.0f : 0.0f);
  return 1;
}

LUA_NATIVE(MakeSharedTableWritable) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (!lua_istable(L, 1)) {
    SingletonTWConsole::AddStringf("MakeSharedTableWritable Error: first arg is not a table");
    return 0;
  }
  script_spawn::MakeWritable(L, 1);
  return 0;
}
