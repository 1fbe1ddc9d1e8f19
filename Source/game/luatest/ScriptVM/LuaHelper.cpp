// Native function registration, the native wrapper and the conversions
// between script values and engine objects.
#include "ScriptVM/LuaHelper.h"

#include "Game/AppManagers.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Scene.h"
#include "VERirezo/TextureManager.h"

#include <climits>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "Lua/lapi.h"
#include "Lua/ldo.h"
#include "Lua/lstate.h"
#include "Lua/ltable.h"
#include "Lua/ltm.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptThread.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/Vector.h"
#include "TWUtil/ErrorManager.h"

// Constant initial values are in place before any constructor of a static object runs, so helpers
// in any source file can link themselves in regardless of initialization order.
ELuaHelper* ELuaHelper::sm_Head = nullptr;
int ELuaHelper::sm_iNum = 0;

// Puts itself at the head, so the list runs from the newest helper to the oldest.
ELuaHelper::ELuaHelper(lua_CFunction fnFunction, const char* szName)
    : m_pFunction(fnFunction), m_szName(szName), m_pNext(sm_Head) {
  EASSERT((sm_iNum == 0) || (sm_Head != 0));
  sm_Head = this;
  ++sm_iNum;
}

// Sorts the list in place, then makes each entry a global function of L. Where two entries have
// the identical name, the later one in the list overwrites the earlier, yet both are counted.
void RegisterScriptAPIFunctions(lua_State* L) {
  // Bubble sort of the list by name, ignoring case; equal names keep their
  // order.
  bool bSwapped = true;
  // Repeats until a pass makes no swap: C, A, B becomes A, B, C in the first pass, and the second
  // only confirms it.
  while (bSwapped) {
    bSwapped = false;
    ELuaHelper** ppLink = &ELuaHelper::sm_Head;
    ELuaHelper* pCur = *ppLink;
    while (pCur && pCur->m_pNext) {
      ELuaHelper* pNext = pCur->m_pNext;
      if (strcasecmp(pCur->m_szName, pNext->m_szName) > 0) {
        // Swaps the two by relinking them. ppLink is the link that led to pCur, whether the list
        // head or the previous entry's next pointer, so the head needs no special case.
        pCur->m_pNext = pNext->m_pNext;
        pNext->m_pNext = pCur;
        *ppLink = pNext;
        // pCur has moved one place back and is compared again with its new successor, so only the
        // link advances.
        ppLink = &pNext->m_pNext;
        bSwapped = true;
      } else {
        ppLink = &pCur->m_pNext;
        pCur = pNext;
      }
    }
  }

  int iRegistered = 0;
  for (ELuaHelper* p = ELuaHelper::sm_Head; p; p = p->m_pNext) {
    lua_pushcclosure(L, p->m_pFunction, 0);
    lua_setglobal(L, p->m_szName);
    ++iRegistered;
  }
  // Every family registers: a shorter list means one went missing.
  EASSERT(iRegistered > (0x32e - 8));
  // The walk must meet as many entries as constructors ran; a difference means the relinking lost
  // some.
  EASSERT(iRegistered == ELuaHelper::sm_iNum);
}

// Raises the flag only if no enclosing scope has done so and there is an original stack. m_bSet
// records whether this scope is the one that raised it.
ELuaNativeScope::ELuaNativeScope() : m_bSet(false) {
  if (!g_bStackSwapped && g_pOriginalStack) {
    g_bStackSwapped = true;
    m_bSet = true;
  }
}

// A nested scope leaves the flag alone, so it stays up until the outermost one ends.
ELuaNativeScope::~ELuaNativeScope() {
  if (m_bSet) g_bStackSwapped = false;
}

// ---------------------------------------------------------------------------
// Checks and diagnostics.

bool _lh_checkArgs(lua_State* L, int iMin, int iMax) {
  // On entry a native's stack holds just its arguments, so the check has to come before the native
  // pushes anything.
  int n = lua_gettop(L);
  if (n >= iMin && n <= iMax) return true;
  if (iMin == iMax)
    g_ErrorManager.TraceMessagef(TT_None, "%s: invalid # of arguments (need %d)", Lua_GetFrameInfo(L), iMin);
  else
    g_ErrorManager.TraceMessagef(TT_None, "%s: invalid # of arguments (need %d-%d)", Lua_GetFrameInfo(L), iMin,
                                 iMax);
  return false;
}

// Null when the state has no script object, so callers must supply their own text before printing
// it.
const char* GetScriptName(lua_State* L) {
  EScriptObject* pObject = L->scriptObject;
  return pObject ? pObject->DebugGetName() : nullptr;
}

// Builds "source(line) function object" for messages. The text sits in one static buffer that the
// next call overwrites, so use it at once and do not call this twice for the same message.
const char* Lua_GetFrameInfo(lua_State* L) {
  static char s_szBuffer[100];
  lua_Debug ar0, ar1;
  const char* szFunction = nullptr;
  // Level 0 is the running native itself, which supplies the function name.
  if (lua_getstack(L, 0, &ar0) && lua_getinfo(L, "lnS", &ar0)) szFunction = ar0.name;
  char szSource[LUA_IDSIZE + 16];
  szSource[0] = '\0';
  int iLine = 0;
  if (lua_getstack(L, 1, &ar1) && lua_getinfo(L, "lnS", &ar1)) {
    iLine = ar1.currentline;
    const char* src = ar1.short_src;
    if (strncmp(src, "string ", 7) == 0) {
      snprintf(szSource, sizeof(szSource), "[dostring] ");
    } else {
      const char* pFound = nullptr;
      // Looks for a "scripts" folder with a separator on both sides and keeps what follows it. The
      // 9 characters skipped are the two separators and the seven letters.
      for (const char* p = src; *p && !pFound; ++p) {
        if ((*p == '\\' || *p == '/') && strncasecmp(p + 1, "scripts", 7) == 0 && (p[8] == '\\' || p[8] == '/'))
          pFound = p + 9;
      }
      snprintf(szSource, sizeof(szSource), "%s", pFound ? pFound : src);
    }
  }
  const char* szObject = GetScriptName(L);
  snprintf(s_szBuffer, sizeof(s_szBuffer), "%s%d) %s %s", szSource, iLine, szFunction ? szFunction : "(null)",
           szObject ? szObject : "(null)");
  // The source part's last character (the closing quote of a file chunk, or
  // the blank after [dostring]) becomes the bracket before the line.
  size_t uLen = strlen(szSource);
  if (uLen > 0 && uLen <= sizeof(s_szBuffer) - 1) s_szBuffer[uLen - 1] = '(';
  return s_szBuffer;
}

// ---------------------------------------------------------------------------
// Script objects and entities.

static bool IsTableIdentity(const void* pDesignator) {
  // A designator is either a stack index or a table's address in one pointer-sized value. Values
  // from -19 to 19 count as indices, anything else as an address.
  intptr_t i = reinterpret_cast<intptr_t>(pDesignator);
  return i >= 20 || i <= -20;
}

// Tries the running script object first, as scripts often pass themselves, and searches the VM
// only when that fails. A dead running object is not matched by the shortcut.
EScriptObject* APIFastFindScript(lua_State* L, const void* pTable) {
  EScriptObject* pRunning = L->scriptObject;
  if (pRunning && !pRunning->IsDead() && pRunning->GetLuaObj() == pTable) return pRunning;
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  return pVM ? pVM->FindScriptByLuaPtr(pTable) : nullptr;
}

// The host's interned key "m_pScriptObject" when L is its global state, else
// null.
static TString* HostScriptObjectKey(lua_State* L) {
  // An interned string belongs to one global state, so the stored key may be used only with that
  // state.
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  return pVM && pVM->GetGlobalState() == L ? pVM->GetScriptObjectKey() : nullptr;
}

// Pushes the key "m_pScriptObject": the host's interned string when L is its
// global state, else the name interned anew.
static void PushScriptObjectKey(lua_State* L) {
  TString* pKey = HostScriptObjectKey(L);
  if (!pKey) {
    lua_pushstring(L, "m_pScriptObject");
    return;
  }
  // Writes the string straight into the top stack slot, which spares interning the name again.
  setsvalue(L->top, pKey);
  incr_top;
}

// Accepts a table address, or a stack index holding a name, nil or a table. All failures return
// null; bQuiet suppresses the messages, and bAllowNil only the one for nil or a missing argument.
EScriptObject* Lua_LSOToScriptObject(lua_State* L, const void* pDesignator, bool bAllowNil, bool bQuiet) {
  if (IsTableIdentity(pDesignator)) {
    EScriptObject* pObject = APIFastFindScript(L, pDesignator);
    if (!pObject && !bQuiet) g_ErrorManager.TraceMessagef(TT_Warning, "%s: Could not find script object", Lua_GetFrameInfo(L));
    return pObject;
  }
  int iIndex = (int)reinterpret_cast<intptr_t>(pDesignator);
  switch (lua_type(L, iIndex)) {
    case LUA_TSTRING: {
      const char* szName = lua_tostring(L, iIndex);
      EScriptVM* pVM = EScriptVM::m_spScriptVM;
      EScriptObject* pObject = pVM ? pVM->FindScriptByName(szName) : nullptr;
      if (!pObject && !bQuiet)
        g_ErrorManager.TraceMessagef(TT_Warning, "%s: Could not find script object named '%s'", Lua_GetFrameInfo(L),
                                     szName);
      return pObject;
    }
    case LUA_TNIL:
    case LUA_TNONE:
      if (!bAllowNil && !bQuiet) g_ErrorManager.TraceMessagef(TT_Warning, "%s: NULL script object passed", Lua_GetFrameInfo(L));
      return nullptr;
    case LUA_TTABLE: {
      // The table's own field is read straight from it, as lua_gettable
      // would, when no tag method of its tag stands in for the read; a
      // table whose tag has one, or without the field (its index method may
      // supply one), goes through lua_gettable.
      bool bNumber = false;
      lua_Id id = 0;
      TString* pKey = HostScriptObjectKey(L);
      const Hash* pTable = hvalue(luaA_index(L, iIndex));
      const Node* pField = nullptr;
      if (pKey && (pTable->htag == LUA_TTABLE || luaT_gettm(L, pTable->htag, TM_GETTABLE) == nullptr)) {
        pField = luaH_getstr(pTable, pKey);
        // A nil field counts as absent, so the slower route below gets a chance to supply it.
        if (pField->val_tt == LUA_TNIL) pField = nullptr;
      }
      if (pField) {
        bNumber = pField->val_tt == LUA_TNUMBER;
        if (bNumber) id = pField->val.id;
      } else {
        // The top is remembered because the copy of the table and the fetched value must both be
        // gone before returning.
        int iTop = lua_gettop(L);
        lua_pushvalue(L, iIndex);
        PushScriptObjectKey(L);
        lua_gettable(L, -2);
        bNumber = lua_type(L, -1) == LUA_TNUMBER;
        if (bNumber) id = lua_toid(L, -1);
        lua_settop(L, iTop);
      }
      EScriptObject* pObject = nullptr;
      if (bNumber) {
        // Id 1 marks an object that has been removed, so it gives null without a message; other
        // ids that match nothing are reported with a call stack.
        if (id == 1) {
          // A removed script object.
        } else {
          pObject = EScriptObject::FromScriptId(id);
          if (!pObject && !bQuiet) {
            g_ErrorManager.TraceMessagef(TT_Warning, "%s: Could not find script object", Lua_GetFrameInfo(L));
            Lua_DoCallStackDump(L, 0, 0);
          }
        }
      }
      return pObject;
    }
    default:
      if (!bQuiet)
        g_ErrorManager.TraceMessagef(TT_Warning, "%s: Non table and non NULL script object passed", Lua_GetFrameInfo(L));
      return nullptr;
  }
}

static EEntity* CheckEntityClass(lua_State* L, EEntity* pEntity, const EEntity::EClassInfo* pClass) {
  // A null class accepts every entity. The entity itself must not be null.
  if (pClass && !pEntity->IsA(pClass, false)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Entity '%s' is not a %s", Lua_GetFrameInfo(L), pEntity->GetName(),
                                 pClass->m_szName);
    return nullptr;
  }
  return pEntity;
}

// Resolves an entity from an id, a script object or a name, in that order. Dead entities give null
// without a message, and the class check comes last on every route.
EEntity* Lua_LSOToEntity(lua_State* L, const void* pDesignator, bool bAllowNil, const EEntity::EClassInfo* pClass) {
  if (!IsTableIdentity(pDesignator)) {
    int iIndex = (int)reinterpret_cast<intptr_t>(pDesignator);
    // A string of digits has type string, so it is taken as a name and not as an id.
    if (lua_type(L, iIndex) == LUA_TNUMBER) {
      // Only the engine's own entity ids name entities; any other number
      // (a stale id, another object's id, a plain value) names nothing.
      EEntity* pEntity = EEntity::FromScriptId(lua_toid(L, iIndex));
      if (!pEntity) {
        g_ErrorManager.TraceMessagef(TT_Warning, "%s: %s is not an entity id", Lua_GetFrameInfo(L),
                                     lua_tostring(L, iIndex) ? lua_tostring(L, iIndex) : "?");
        return nullptr;
      }
      if (pEntity->IsDead()) return nullptr;
      // An id gets the same class check as a name or a table: a mesh-entity
      // native handed a plain entity's id must not treat it as a mesh entity.
      return CheckEntityClass(L, pEntity, pClass);
    }
  }
  EEntity* pCandidate = nullptr;
  // Not quiet, so a failed lookup is reported there and the code below need not repeat it.
  EScriptObject* pObject = Lua_LSOToScriptObject(L, pDesignator, bAllowNil, false);
  if (pObject) {
    pCandidate = pObject->GetEntity();
    if (!pCandidate) {
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: Warn: LSO %s does not have an entity", Lua_GetFrameInfo(L),
                                   pObject->DebugGetName() ? pObject->DebugGetName() : "(null)");
      // A script object was found but has no entity, so the search by entity name is not tried.
      return nullptr;
    }
  } else {
    // No script object of that name: the first entity of the name in the
    // current scene's domain tree.
    if (IsTableIdentity(pDesignator)) return nullptr;
    // Only a string can still name an entity; nil and tables that led nowhere end here.
    int iIndex = (int)reinterpret_cast<intptr_t>(pDesignator);
    if (lua_type(L, iIndex) != LUA_TSTRING) return nullptr;
    ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
    EDomain* pRoot = pScenes ? pScenes->GetDefaultSceneRootDomain() : nullptr;
    // A walk of the entity table may be open (one at a time): no search then.
    if (!pRoot || EEntityIter::GetNumActive() != 0) return nullptr;
    pCandidate = pRoot->FindEntity(lua_tostring(L, iIndex));
    if (!pCandidate) return nullptr;
  }
  if (pCandidate->IsDead()) return nullptr;
  return CheckEntityClass(L, pCandidate, pClass);
}

EMeshEntity* Lua_LSOToMeshEntity(lua_State* L, const void* pDesignator, bool bAllowNil) {
  // The downcast is sound because the class check has already turned away anything that is not a
  // mesh entity; null passes through unchanged.
  return static_cast<EMeshEntity*>(Lua_LSOToEntity(L, pDesignator, bAllowNil, EMeshEntity::StaticClass()));
}

EMesh* Lua_LSOToMesh(lua_State* L, const void* pDesignator, bool bAllowNil) {
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, pDesignator, bAllowNil);
  if (!pEntity) return nullptr;
  EMesh* pMesh = pEntity->GetMesh();
  if (!pMesh)
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Warn: Entity '%s' does not have a mesh", Lua_GetFrameInfo(L),
                                 pEntity->GetName());
  return pMesh;
}

// ---------------------------------------------------------------------------
// Plain values.

int Lua_TruncToInt(float f) {
  // NaN is the one value unequal to itself. It must go first, as both range tests below are false
  // for it and the cast would be undefined.
  if (f != f) return 0;
  // The limit is 2 to the 31st, one more than INT_MAX, because a float cannot hold INT_MAX
  // exactly.
  if (f >= 2147483648.0f) return INT_MAX;
  if (f < -2147483648.0f) return INT_MIN;
  return (int)f;
}

// Strict only in what it reports: a wrong type is traced, but the call still returns the converted
// value, which is 0 for anything not numeric. A string is accepted without a message even when it
// does not hold a number.
float Lua_ToNumberStrict(lua_State* L, int iIndex, bool bAllowNil) {
  int t = lua_type(L, iIndex);
  if (bAllowNil && (t == LUA_TNIL || t == LUA_TNONE)) return 0.0f;
  if (t != LUA_TNUMBER && t != LUA_TSTRING)
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: argument %d is %s (not a number)", Lua_GetFrameInfo(L), iIndex,
                                 lua_typename(L, t));
  return lua_tonumber(L, iIndex);
}

// Nil and missing arguments pass without a message and give null, so callers must allow for it. A
// number is turned into a string in its stack slot, which changes its type for later reads.
const char* Lua_ToStringStrict(lua_State* L, int iIndex, bool) {
  int t = lua_type(L, iIndex);
  if (t != LUA_TSTRING && t != LUA_TNUMBER && t != LUA_TNIL && t != LUA_TNONE)
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: argument %d: expected string, got %s", Lua_GetFrameInfo(L), iIndex,
                                 lua_typename(L, t));
  return lua_tostring(L, iIndex);
}

static float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

// Reads red, green, blue and alpha from four consecutive slots and scales 0-255 to 0-1; 128
// becomes about 0.502. With bAllowNil a component left out is 0, alpha included.
EVec4 Lua_ToColor(lua_State* L, int iIndex, bool bAllowNil) {
  const float kInv255 = 0.0039215689f;
  float a = Lua_ToNumberStrict(L, iIndex + 3, bAllowNil);
  float b = Lua_ToNumberStrict(L, iIndex + 2, bAllowNil);
  float g = Lua_ToNumberStrict(L, iIndex + 1, bAllowNil);
  float r = Lua_ToNumberStrict(L, iIndex, bAllowNil);
  // Clamping also catches 255 itself, as the rounded factor can carry it a hair over 1.
  return EVec4(Clamp01(r * kInv255), Clamp01(g * kInv255), Clamp01(b * kInv255), Clamp01(a * kInv255));
}

EVec3 Lua_TableToEVec3(lua_State* L, int iIndex) {
  if (!lua_istable(L, iIndex)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: argument is not a table-vector", Lua_GetFrameInfo(L));
    return EVec3(0.0f, 0.0f, 0.0f);
  }
  // Made absolute because the pushes below shift what a negative index refers to: with 5 values on
  // the stack, -2 becomes 4.
  if (iIndex < 0) iIndex = lua_gettop(L) + 1 + iIndex;
  float f[3];
  static const char* const s_apszFields[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    lua_pushstring(L, s_apszFields[i]);
    // A raw read, so tag methods are not consulted; a missing field is nil and converts to 0.
    lua_rawget(L, iIndex);
    f[i] = lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  return EVec3(f[0], f[1], f[2]);
}

// Expects the table on top of the stack and leaves the field's value above it, even when it is
// nil. The caller must pop that value in both cases.
bool GetLuaTableParameter(lua_State* L, const char* szField, int) {
  lua_pushstring(L, szField);
  lua_gettable(L, -2);
  return !lua_isnil(L, -1);
}

// Calls a method of the object at iIndex with the object as first argument and numbers after it.
// The stack is back at its old height on every return, and pResults is written only on success.
// iNumResults must be an exact count, since it also locates the results.
bool Lua_CallMethod(lua_State* L, int iIndex, const char* szMethod, int iNumArgs, const float* pArgs,
                    int iNumResults, float* pResults) {
  int iTop = lua_gettop(L);
  // Made absolute before anything is pushed, because the index is used again once the method is on
  // the stack.
  if (iIndex < 0 && iIndex > -20) iIndex = iTop + 1 + iIndex;
  if (lua_isnil(L, iIndex) || lua_type(L, iIndex) == LUA_TNONE) {
    lua_settop(L, iTop);
    return false;
  }
  lua_pushvalue(L, iIndex);
  lua_pushstring(L, szMethod);
  // Replaces the key with the method, found through the table's tag methods if need be. The table
  // copy stays underneath until the final settop.
  lua_gettable(L, -2);
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, iTop);
    return false;
  }
  lua_pushvalue(L, iIndex);
  for (int i = 0; i < iNumArgs; ++i) lua_pushnumber(L, pArgs[i]);
  // A nonzero result means the script raised an error; it is given back to the caller as false.
  if (lua_call(L, iNumArgs + 1, iNumResults) != 0) {
    lua_settop(L, iTop);
    return false;
  }
  // Lua pads or cuts the results to the number asked for, so the first lies that far below the
  // top: with top 7 and 3 results, it is at 5. A result the method did not return reads as 0.
  int iFirst = lua_gettop(L) - iNumResults + 1;
  for (int i = 0; i < iNumResults; ++i) pResults[i] = lua_tonumber(L, iFirst + i);
  lua_settop(L, iTop);
  return true;
}

// Asks the object's getPosition method first and falls back on the fields xpos, ypos and zpos. The
// fields are looked up in the table on top of the stack.
bool Lua_GetLSOPosition(lua_State* L, int iIndex, EVec3& vPosition) {
  float f[3];
  if (Lua_CallMethod(L, iIndex, "getPosition", 0, nullptr, 3, f)) {
    vPosition.Set(f[0], f[1], f[2]);
    return true;
  }
  static const char* const s_apszFields[3] = {"xpos", "ypos", "zpos"};
  for (int i = 0; i < 3; ++i) {
    if (!GetLuaTableParameter(L, s_apszFields[i], 0)) {
      // A missing field makes the whole position zero, so no half-filled vector gets out.
      lua_pop(L, 1);
      vPosition.Set(0.0f, 0.0f, 0.0f);
      return false;
    }
    f[i] = lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  vPosition.Set(f[0], f[1], f[2]);
  return true;
}

// Unlike the position, there are no fields to fall back on: without a working getOrientation
// method the angles are zero and the result is false.
bool Lua_GetLSOOrientation(lua_State* L, int iIndex, EEuler& eAngles) {
  float f[3];
  if (Lua_CallMethod(L, iIndex, "getOrientation", 0, nullptr, 3, f)) {
    eAngles.Set(f[0], f[1], f[2]);
    return true;
  }
  eAngles.Set(0.0f, 0.0f, 0.0f);
  return false;
}

// Takes a texture handle or a name. A name not yet known is added to the manager, so this lookup
// can create a texture.
EGameTexture* FindTexture(lua_State* L, int iIndex) {
  if (iIndex >= 20 || iIndex <= -20) return nullptr;
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  if (!pTextures) return nullptr;
  switch (lua_type(L, iIndex)) {
    case LUA_TNUMBER: {
      // A script's number may name a slot the pool never had.
      const unsigned hTexture = (unsigned)lua_toid(L, iIndex);
      // The low 16 bits of a handle are the slot, so 0x30005 is checked as slot 5. A zero handle
      // is rejected before that.
      if (!hTexture || (int)(hTexture & 0xFFFF) >= pTextures->GetTexturePool().GetAllocCount()) return nullptr;
      return pTextures->GetTexture(hTexture);
    }
    case LUA_TSTRING: {
      const char* szName = lua_tostring(L, iIndex);
      if (EGameTexture* pTexture = pTextures->FindTextureByName(szName)) return pTexture;
      const unsigned hTexture = pTextures->AddTexture(szName, 0x50000, nullptr);
      return hTexture ? pTextures->GetTexture(hTexture) : nullptr;
    }
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Engine values to script values.

void Lua_PushVector(lua_State* L, const EVec3& v) {
  lua_pushnumber(L, v.x);
  lua_pushnumber(L, v.y);
  lua_pushnumber(L, v.z);
}

// Fills the fields of the table already held in a global and leaves that table on the stack,
// instead of making a new one. A second call with the same global overwrites the first vector, so
// a script that wants to keep it must copy the fields.
void Lua_PushTableVector(lua_State* L, const EVec3& v, const char* szGlobal) {
  lua_getglobal(L, szGlobal);
  if (!lua_istable(L, -1)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: global '%s' is not a table", Lua_GetFrameInfo(L),
                                 szGlobal ? szGlobal : "(null)");
    lua_pop(L, 1);
    // The nil takes the table's place, so callers find one value on the stack either way.
    lua_pushnil(L);
    return;
  }
  const float af[3] = {v.x, v.y, v.z};
  static const char* const s_apszFields[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    lua_pushstring(L, s_apszFields[i]);
    lua_pushnumber(L, af[i]);
    // The key and value lie above the table, which puts it at -3; the store removes both, ready
    // for the next field.
    lua_rawset(L, -3);
  }
}

// Prefers the entity's script table. Without one it pushes the id when bPushId is set, and that
// counts as success even for a null entity, whose id is 0; otherwise it pushes nil and returns
// false.
bool Lua_PushEntity(lua_State* L, EEntity* pEntity, bool bPushId) {
  if (pEntity && pEntity->GetScriptObject() && pEntity->GetScriptObject()->PushTable(L)) return true;
  if (bPushId) {
    lua_pushid(L, pEntity ? pEntity->GetScriptId() : 0);
    return true;
  }
  lua_pushnil(L);
  return false;
}

// Pushes nil for a null object or one whose table cannot be pushed, so that a native can return
// the value directly.
bool Lua_PushLSO(lua_State* L, EScriptObject* pObject) {
  if (pObject && pObject->PushTable(L)) return true;
  lua_pushnil(L);
  return false;
}

// ---------------------------------------------------------------------------
// Yield: suspends the running state function until its object's next turn.

LUA_NATIVE_BARE(Yield) {
  // Without a VM the call does nothing, and the script simply carries on.
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (pVM) pVM->YieldThread(L);
  return 0;
}
