// Script objects: creation, lookup, attachment to entities, state changes,
// two-step removal and soft references; and the natives that make object
// tables and set states.
#include "ScriptVM/ScriptObject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "DebugServer/DebugManager.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Lua/lstate.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptIds.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptThread.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"

namespace {
// Built on first use, so the table exists however early the first object is made. The constructor
// adds each object, the destructor removes it, and FromScriptId searches it.
EScriptIdTable& ScriptObjectIds() {
  static EScriptIdTable s_Ids(EScriptIdTable::kKIND_ScriptObject);
  return s_Ids;
}

// Written into a table's m_pScriptObject when its object is removed or fails to start. Scripts may
// hold the table long after that, and this id stops it from leading back to an object.
const lua_Id kREMOVED_OBJECT_ID = 1;
}  // namespace

// ---------------------------------------------------------------------------
// EScriptObject

void* EScriptObject::operator new(size_t bytes) { return EScriptVM::HostAlloc(bytes); }
void EScriptObject::operator delete(void* p, size_t bytes) { EScriptVM::HostFree(p, bytes); }

// The object starts with no table: m_hObject is 0, so PushTable returns false until
// CreateScriptObject stores the reference.
EScriptObject::EScriptObject()
    : m_pEntity(nullptr), m_fLastRunTime(0.0f), m_uFlags(0), m_uStateMessagesSent(0), m_uDeletionState(kDELETE_Live),
      m_threadIndex(0), m_hObject(0), m_szName(nullptr), m_uScriptId(0) {
  m_uScriptId = ScriptObjectIds().Add(this);
  EASSERT(m_uScriptId != 0);
}

// Destruction normally follows RemoveScript. CreateScriptObject also deletes a half-made object
// directly, which is then still live.
EScriptObject::~EScriptObject() {
  if (m_uDeletionState == kDELETE_Live) DelayedDelete();
  m_uDeletionState = kDELETE_Destroyed;
  FreeMessages();
  // The id table holds a plain pointer, so the entry must go before the memory does.
  ScriptObjectIds().Remove(m_uScriptId);
  EScriptVM::HostFreeText(m_szName);
  m_szName = nullptr;
  // ReleaseObjectThread has to come before the delete, as both RemoveScript and the failure path
  // of CreateScriptObject arrange.
  EASSERT(m_threadIndex == 0);
}

// A released object keeps its id until its destructor runs, so the IsDead test is what hides it in
// between. An object merely flagged as being removed is still found.
EScriptObject* EScriptObject::FromScriptId(uint32_t id) {
  EScriptObject* pObject = static_cast<EScriptObject*>(ScriptObjectIds().Find(id));
  return (pObject && !pObject->IsDead()) ? pObject : nullptr;
}

// The old text is freed before the copy is made, so szName must not be the object's own
// DebugGetName() pointer. The table's Name field is not touched.
void EScriptObject::SetName(const char* szName) {
  EScriptVM::HostFreeText(m_szName);
  m_szName = EScriptVM::HostCopyText(szName);
}

// On success exactly one value, the table, is left on the stack for the caller to pop. Callers
// here save the top first and restore it whatever the result.
bool EScriptObject::PushTable(lua_State* L) const {
  if (m_hObject == 0) return false;
  int iTop = lua_gettop(L);
  if (!lua_getref(L, m_hObject)) return false;
  if (!lua_istable(L, -1)) {
    lua_settop(L, iTop);
    return false;
  }
  return true;
}

// Reads the Name field as scripts see it now, which a script may have changed since creation;
// DebugGetName returns the host's own copy instead.
const char* EScriptObject::GetName() const {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM || !pVM->GetGlobalState()) return nullptr;
  lua_State* L = pVM->GetGlobalState();
  int iTop = lua_gettop(L);
  const char* szName = nullptr;
  if (PushTable(L)) {
    lua_pushstring(L, "Name");
    lua_gettable(L, -2);
    if (lua_isstring(L, -1)) szName = lua_tostring(L, -1);
  }
  lua_settop(L, iTop);
  return szName;
}

const void* EScriptObject::GetLuaObj() const {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM || !pVM->GetGlobalState()) return nullptr;
  lua_State* L = pVM->GetGlobalState();
  int iTop = lua_gettop(L);
  const void* p = PushTable(L) ? lua_topointer(L, -1) : nullptr;
  lua_settop(L, iTop);
  return p;
}

bool EScriptObject::IsA(const char* szClass) {
  bool bResult = false;
  // The class name goes in before the slash and a boolean comes back after it. A failed call and a
  // plain "no" both give false.
  if (!CallMethodf("IsA", "s/b", szClass, &bResult)) return false;
  return bResult;
}

const EEntity::EClassInfo* EScriptObject::GetEntityClass() const {
  const EEntity::EClassInfo* pClass = nullptr;
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  lua_State* L = pVM ? pVM->GetGlobalState() : nullptr;
  if (L) {
    const int iTop = lua_gettop(L);
    if (PushTable(L)) {
      lua_pushstring(L, "EntityType");
      // lua_gettable follows inheritance, so an object without its own EntityType takes the one
      // from its class.
      lua_gettable(L, -2);
      const char* szName = DebugGetName() ? DebugGetName() : "";
      // The exact type is tested because lua_isnumber also accepts numeric text: the string "12"
      // must be looked up as a class name, not as type 12.
      if (lua_type(L, -1) == LUA_TNUMBER) {
        const int iType = (int)lua_tonumber(L, -1);
        // This is the one case that yields null; it returns here so that the mesh-entity fallback
        // below does not apply.
        if (iType == EntityType_None) {
          lua_settop(L, iTop);
          return nullptr;
        }
        pClass = EEntity::EClassInfo::Lookup(iType);
        if (!pClass) g_ErrorManager.TraceMessagef(TT_Warning, "%s: Unknown entity type %d", szName, iType);
      } else if (lua_type(L, -1) == LUA_TSTRING) {
        const char* szType = lua_tostring(L, -1);
        pClass = EEntity::EClassInfo::Lookup(szType);
        if (!pClass) g_ErrorManager.TraceMessagef(TT_Warning, "%s: Unknown entity type %s", szName, szType);
      }
    }
    lua_settop(L, iTop);
  }
  return pClass ? pClass : EMeshEntity::StaticClass();
}

// Links both sides or neither: both refusals come before the first write.
bool EScriptObject::AttachToEntity(EEntity* pEntity) {
  if (pEntity->GetScriptObject()) {
    g_ErrorManager.TraceMessagef(TT_None, "ERROR: Entity already has a script");
    return false;
  }
  if (m_pEntity) {
    g_ErrorManager.TraceMessagef(TT_None, "ERROR: Script already has an entity attached");
    return false;
  }
  pEntity->SetScriptObject(this);
  m_pEntity = pEntity;
  // An attached object does not carry this flag, matching CreateScriptObject, which leaves it off
  // when an entity is given.
  SetFlag(kFLAG_GoesWithLevel, false);
  return true;
}

bool EScriptObject::DetachFromEntity() {
  if (!m_pEntity) {
    g_ErrorManager.TraceMessagef(TT_None, "ERROR: Script does not have an entity to remove itself from");
    return false;
  }
  m_pEntity->SetScriptObject(nullptr);
  m_pEntity = nullptr;
  // Set whatever the flag was before attachment, so an object created without it has it after a
  // detach.
  SetFlag(kFLAG_GoesWithLevel, true);
  return true;
}

EMeshEntity* EScriptObject::GetMeshEntity() const {
  return (m_pEntity && m_pEntity->IsMeshEntity()) ? static_cast<EMeshEntity*>(m_pEntity) : nullptr;
}

// Expects the native's own stack: the object table at 1 and the state function, nil or nothing at
// 2. lua_error does not return, so the code after each check can rely on valid arguments.
void EScriptObject::SetState(lua_State* L) {
  int n = lua_gettop(L);
  if (n == 0) lua_error(L, "ScriptVM: Wrong call to SetState. Usage: object:SetState(object.NewState);");
  int t2 = lua_type(L, 2);
  // SetState(object) and SetState(object, nil) mean the same: the object is left without a state.
  bool bNil = (t2 == LUA_TNIL || t2 == LUA_TNONE);
  if (!lua_istable(L, 1) || (!bNil && t2 != LUA_TFUNCTION))
    lua_error(L, "ScriptVM: Wrong args passed to SetState. Usage: object:SetState(object.NewState);");
  // Works on a copy of the table, so that settable and the pop leave the caller's arguments as
  // they were.
  lua_pushvalue(L, 1);
  lua_pushstring(L, "CurrentState");
  if (bNil)
    lua_pushnil(L);
  else
    lua_pushvalue(L, 2);
  lua_settable(L, -3);
  lua_pop(L, 1);
  SetFlag(kFLAG_NoState, bNil);
  // A state function paused in a yield is dropped; the new state starts
  // from its beginning at the next turn.
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  // Only a paused thread is released; a thread in another state is left alone.
  EScriptThread* pThread = pVM ? pVM->GetThreadFromIndex(m_threadIndex) : nullptr;
  if (pThread && pThread->GetState() == EScriptThread::kThreadPaused) pVM->ReleaseObjectThread(this);
}

// Inherited functions count too, since the lookup goes through lua_gettable rather than
// lua_rawget.
bool EScriptObject::HasFunction(const char* szName) {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM || !pVM->GetGlobalState()) return false;
  lua_State* L = pVM->GetGlobalState();
  int iTop = lua_gettop(L);
  bool bResult = false;
  if (PushTable(L)) {
    lua_pushstring(L, szName);
    lua_gettable(L, -2);
    bResult = lua_isfunction(L, -1);
  }
  lua_settop(L, iTop);
  return bResult;
}

// The handler name is "on" plus the message, so "Damage" looks for "onDamage". The buffer holds
// 297 characters of the message; longer names are cut before the lookup.
bool EScriptObject::CanHandleMessage(const char* szMessage) {
  char szName[300];
  snprintf(szName, sizeof(szName), "on%s", szMessage ? szMessage : "");
  return HasFunction(szName);
}

// Gives up the table reference but keeps the object, its id and its queued messages until the
// destructor. From here IsDead is true. A second call finds the handle at 0 and does not release
// it again.
void EScriptObject::DelayedDelete() {
  if (m_hObject != 0) {
    EScriptVM* pVM = EScriptVM::m_spScriptVM;
    if (pVM && pVM->GetGlobalState()) lua_unref(pVM->GetGlobalState(), m_hObject);
    m_hObject = 0;
  }
  m_uDeletionState = kDELETE_Released;
}

void EScriptObject::CleanupReferences() {
  // Drops the pointer without calling back into the dead entity; the queued messages then get the
  // chance to do the same.
  if (m_pEntity && m_pEntity->IsDead()) m_pEntity = nullptr;
  for (POSITION pos = m_MessageQueue.GetHeadPosition(); pos;) m_MessageQueue.GetNext(pos)->CleanupReferences();
}

namespace {
// ":Type" of each table up the chain of "Parent" tables, root first.
EString ClassPathOf(EScriptObject* pObject) {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  EString sClassPath;
  if (pVM && pVM->GetGlobalState()) {
    lua_State* L = pVM->GetGlobalState();
    int iTop = lua_gettop(L);
    if (pObject->PushTable(L)) {
      // Collect the ancestors' own Types, then write them root first.
      EArray<EString> aTypes(kMEMTYPE_ScriptVM);
      // The depth limit ends the walk even if the Parent tables form a loop.
      for (int iDepth = 0; iDepth < 256; ++iDepth) {
        // Each round replaces the table on the stack with its Parent, so the stack does not grow.
        // The object's own Type is therefore not part of the path.
        lua_pushstring(L, "Parent");
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (!lua_istable(L, -1)) break;
        lua_pushstring(L, "Type");
        // A raw read, so that a class without its own Type adds nothing instead of repeating an
        // inherited one.
        lua_rawget(L, -2);
        if (lua_isstring(L, -1)) aTypes.AddData(EString(lua_tostring(L, -1)));
        lua_pop(L, 1);
      }
      // Collected from the nearest ancestor upward, so written backwards: a parent of Type "B"
      // whose own parent is "A" gives ":A:B".
      for (int i = aTypes.Num() - 1; i >= 0; --i) {
        sClassPath += ":";
        sClassPath += aTypes[i];
      }
    }
    lua_settop(L, iTop);
  }
  return sClassPath;
}

// Tells attached script debuggers that a script object came or went:
// "ScriptAdded <name>" or "ScriptRemoved <name>", 0x01, the class path.
void NotifyDebuggers(const char* szWhat, EScriptObject* pObject) {
  EDebugManager* pManager = AppManagers() ? AppManagers()->GetDebugManager() : nullptr;
  // Leaves before any text is built when no debugger is connected.
  if (!pManager || !pManager->Connected()) return;
  EString sText;
  sText += szWhat;
  sText += " ";
  sText += pObject->DebugGetName() ? pObject->DebugGetName() : "";
  sText += "\x01";
  sText += ClassPathOf(pObject);
  // The length includes the closing zero: "ScriptAdded door", 0x01 and ":A:B" are 21 characters,
  // sent as 22 bytes.
  pManager->SendNotification(kDBGMSG_ScriptObject, (uint32_t)sText.Length() + 1, *sText);
}
}  // namespace

void EScriptObject::DebugAppendClassPath(EString& sPath) {
  EString sClassPath = ClassPathOf(this);
  // The path can only be read while the table reference is held, so call this before
  // DelayedDelete.
  EASSERT(sClassPath.Length() > 0);
  sPath += sClassPath;
}

// ---------------------------------------------------------------------------
// Soft references

void EScriptObjectSoftReference::Release() {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  // The interpreter may already be gone when a reference is destroyed; then the number is simply
  // forgotten. -1 means that no reference is held.
  if (m_iRef != -1 && pVM && pVM->GetGlobalState()) lua_unref(pVM->GetGlobalState(), m_iRef);
  m_iRef = -1;
}

// Tries the remembered table first and searches by name only when that fails. A remembered hit is
// not compared with szName, so use one reference for one name.
EScriptObject* EScriptObjectSoftReference::Find(const char* szName) {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM || !pVM->GetGlobalState()) return nullptr;
  lua_State* L = pVM->GetGlobalState();
  int iTop = lua_gettop(L);
  if (m_iRef != -1 && lua_getref(L, m_iRef) && lua_istable(L, -1)) {
    lua_pushstring(L, "m_pScriptObject");
    // Read raw, so that only the table's own id counts and not one inherited from a parent.
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TNUMBER && lua_toid(L, -1) != kREMOVED_OBJECT_ID) {
      EScriptObject* pObject = EScriptObject::FromScriptId(lua_toid(L, -1));
      if (pObject) {
        lua_settop(L, iTop);
        return pObject;
      }
    }
  }
  lua_settop(L, iTop);
  // The remembered table was collected or no longer leads to a live object, so its reference is
  // given back before a new one is taken.
  Release();
  EScriptObject* pObject = pVM->FindScriptByName(szName);
  // The 0 makes the reference unlocked, so it does not keep the table alive; CreateScriptObject
  // passes 1 to hold its table.
  if (pObject && pObject->PushTable(L)) m_iRef = lua_ref(L, 0);
  lua_settop(L, iTop);
  return pObject;
}

// ---------------------------------------------------------------------------
// Creation, lookup and removal (members of the host)

EScriptObject* EScriptVM::CreateScriptObject(const char* szClass, const char* szName, EEntity* pEntity,
                                             const char* szInit, bool, bool bProtected, bool bGoesWithLevel,
                                             bool bSendSpawn) {
  lua_State* L = m_pGlobalState;
  char szUnique[255];
  snprintf(szUnique, sizeof(szUnique), "%s", szName ? szName : "");
  EScriptObject* pExisting = FindScriptByName(szUnique);
  // A name whose holder is already being removed may be taken again at once.
  if (pExisting && !pExisting->IsBeingRemoved()) {
    // If "door" is taken, "__Dupe_door__1" is tried, then "__Dupe_door__2", until a name is free.
    for (int i = 1;; ++i) {
      snprintf(szUnique, sizeof(szUnique), "__Dupe_%s__%i", szName, i);
      if (!FindScriptByName(szUnique)) break;
    }
    g_ErrorManager.TraceMessagef(TT_Warning, "A Script called '%s' has already been created. Renaming to '%s'", szName,
                                 szUnique);
    Lua_DoCallStackDump(L, 0, 0);
  }

  // The class is resolved before anything is made, so an unknown class needs no undoing.
  int iBase = GetBaseClass(szClass, "CreateScriptObject", false);
  if (iBase == 0) return nullptr;

  int iTop = lua_gettop(L);
  EScriptObject* pObject = new EScriptObject();
  pObject->SetName(szUnique);
  if (bProtected) pObject->m_uFlags |= EScriptObject::kFLAG_Protected;
  if (bGoesWithLevel && !pEntity) pObject->m_uFlags |= EScriptObject::kFLAG_GoesWithLevel;

  lua_newtable(L);
  // The tag makes lookups fall through to Parent. The fields below are set raw so that they land
  // in this table itself.
  lua_settag(L, gLuaInheritTag);
  int iTable = lua_gettop(L);
  lua_pushstring(L, "Parent");
  lua_getref(L, iBase);
  lua_rawset(L, iTable);
  lua_pushstring(L, "Name");
  lua_pushstring(L, szUnique);
  lua_rawset(L, iTable);
  lua_pushstring(L, "m_pScriptObject");
  // The table carries an id instead of an address; FromScriptId turns it back and gives null once
  // the object is dead.
  lua_pushid(L, pObject->GetScriptId());
  lua_rawset(L, iTable);

  // Errors while the new object sets itself up belong to it, not to the
  // object whose script asked for it.
  EScriptObject* pRunning = L->scriptObject;
  EScriptThread* pRunningThread = L->scriptThread;
  L->scriptObject = nullptr;
  bool bOk = true;
  if (szInit && szInit[0]) {
    // The init text refers to the new object as "self", so the global is borrowed and the old
    // value kept on the stack.
    lua_getglobal(L, "self");
    int iSavedSelf = lua_gettop(L);
    lua_pushvalue(L, iTable);
    lua_setglobal(L, "self");
    int iResult = lua_dostring(L, szInit);
    if (iResult != 0) {
      bOk = false;
      if (!m_iSuppressWarnings)
        g_ErrorManager.TraceMessagef(TT_None, "Lua Error %d when initializing %s with:\n%s\n", iResult, szUnique, szInit);
    }
    // Put back on failure as well, before bOk is acted on, so the calling script gets its own
    // "self" again.
    lua_pushvalue(L, iSavedSelf);
    lua_setglobal(L, "self");
    lua_settop(L, iTable);
  }
  if (bOk) {
    // Amounts to object:setState(object.initialState). Both fields may be inherited, and a missing
    // initialState is passed as nil.
    lua_pushstring(L, "setState");
    lua_gettable(L, iTable);
    lua_pushvalue(L, iTable);
    lua_pushstring(L, "initialState");
    lua_gettable(L, iTable);
    if (lua_call(L, 2, 0) != 0) {
      bOk = false;
      if (!m_iSuppressWarnings) g_ErrorManager.TraceMessagef(TT_Warning, "Error in %s setState", szClass);
    }
    lua_settop(L, iTable);
  }
  L->scriptObject = pRunning;
  L->scriptThread = pRunningThread;
  if (!bOk) {
    // A half-made object is not kept.
    lua_pushstring(L, "m_pScriptObject");
    // The init text may have stored the table somewhere, so it is marked before the object goes.
    lua_pushid(L, kREMOVED_OBJECT_ID);
    lua_rawset(L, iTable);
    lua_settop(L, iTop);
    // Setup may already have given the object a thread, and the destructor requires that there is
    // none.
    if (pObject->m_threadIndex) ReleaseObjectThread(pObject);
    delete pObject;
    return nullptr;
  }

  lua_pushvalue(L, iTable);
  // The locked reference keeps the table alive until DelayedDelete. Until this line PushTable
  // fails, so methods that read the table find nothing during setup.
  pObject->m_hObject = lua_ref(L, 1);
  EASSERT(pObject->m_hObject > 0);
  pObject->m_pEntity = pEntity;
  // Sent before the object enters m_ScriptList and gLSO, so a search by name at this moment does
  // not find it.
  if (bSendSpawn) pObject->SendStateMessage(kSSM_Spawn);

  m_ScriptList.AddTail(pObject);
  // gLSO maps names to tables for the fast path of FindScriptByName. DelayedRemoveScript takes the
  // entry out again.
  lua_getglobal(L, "gLSO");
  if (lua_istable(L, -1)) {
    lua_pushstring(L, szUnique);
    lua_pushvalue(L, iTable);
    lua_rawset(L, -3);
  }
  lua_settop(L, iTop);
  NotifyDebuggers("ScriptAdded", pObject);
  return pObject;
}

EScriptObject* EScriptVM::CreateScriptObject1(const char* szClass, const char* szName, unsigned uSwitches,
                                              const char* szInit, EEntity* pEntity) {
  // 0x02 switches protection on, while 0x04 and 0x08 switch things off. 0 gives an unprotected
  // object that goes with the level and gets its spawn message; 0x0A gives a protected one without
  // the message.
  return CreateScriptObject(szClass, szName, pEntity, szInit, false, (uSwitches & 0x02) != 0,
                            (uSwitches & 0x04) == 0, (uSwitches & 0x08) == 0);
}

EScriptObject* EScriptVM::FindScriptByName(const char* szName) {
  if (!szName || !m_pGlobalState) return nullptr;
  // The fast path finds the name given at creation and loses the object once its removal is
  // requested. The walk below compares the table's current Name and finds the object until
  // RemoveScript unlinks it.
  if (g_bUseFastLookup) {
    lua_State* L = m_pGlobalState;
    int iTop = lua_gettop(L);
    EScriptObject* pObject = nullptr;
    lua_getglobal(L, "gLSO");
    if (lua_istable(L, -1)) {
      lua_pushstring(L, szName);
      lua_rawget(L, -2);
      pObject = Lua_LSOToScriptObject(L, LuaArg(-1), true, true);
    }
    lua_settop(L, iTop);
    return pObject;
  }
  POSITION pos = m_ScriptList.GetHeadPosition();
  while (pos) {
    EScriptObject* pObject = m_ScriptList.GetNext(pos);
    const char* szObjectName = pObject->GetName();
    if (szObjectName && strcmp(szObjectName, szName) == 0) return pObject;
  }
  return nullptr;
}

EScriptObject* EScriptVM::FindScriptByLuaPtr(const void* pTable) {
  if (!pTable) return nullptr;
  POSITION pos = m_ScriptList.GetHeadPosition();
  while (pos) {
    EScriptObject* pObject = m_ScriptList.GetNext(pos);
    // GetLuaObj gives null for an object without a table, which cannot match because pTable is not
    // null.
    if (pObject->GetLuaObj() == pTable) return pObject;
  }
  return nullptr;
}

// First step of removal: the name is freed and the flag set, but the object stays in m_ScriptList
// with its table and entity until RemoveScript runs.
void EScriptVM::DelayedRemoveScript(EScriptObject* pObject) {
  const char* szName = pObject->DebugGetName() ? pObject->DebugGetName() : "";
  if (pObject->IsBeingRemoved()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Double DelayedRemoveScript of %s", szName);
    return;
  }
  lua_State* L = m_pGlobalState;
  int iTop = lua_gettop(L);
  lua_getglobal(L, "gLSO");
  if (lua_istable(L, -1)) {
    // The key is the host's copy of the name, the same text that CreateScriptObject used, so a
    // changed Name field does not matter.
    lua_pushstring(L, szName);
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_settop(L, iTop);
  pObject->m_uFlags |= EScriptObject::kFLAG_BeingRemoved;
}

void EScriptVM::RemoveScript(EScriptObject* pObject, bool bDeleteEntity) {
  if (!pObject->IsBeingRemoved()) DelayedRemoveScript(pObject);
  if (pObject->IsDead()) EERRORF("Re-killing a dead script: %s", pObject->DebugGetName() ? pObject->DebugGetName() : "");
  POSITION ScriptPos = m_ScriptList.Find(pObject);
  EASSERT(ScriptPos);
  // A pass over the list may be under way. Its cursors are moved off this node while pPrev can
  // still be read, which has to happen before RemoveAt.
  if (ScriptPos == m_PassCur) m_PassCur = nullptr;
  if (ScriptPos == m_PassPrev) m_PassPrev = ScriptPos->pPrev;
  m_ScriptList.RemoveAt(ScriptPos);
  NotifyDebuggers("ScriptRemoved", pObject);

  if (!(pObject->m_uStateMessagesSent & (1u << kSSM_Destroyed))) {
    // The bit is set before sending, so a removal handler that leads back here does not cause a
    // second message. The handler gets the argument 1 when the level is unloading and none
    // otherwise.
    pObject->m_uStateMessagesSent |= (uint8_t)(1u << kSSM_Destroyed);
    if (AppLevel() && AppLevel()->LevelUnloading())
      pObject->SendMessagef(sScriptStateMessage[kSSM_Destroyed], nullptr, kMESSAGE_Immediate, "i", 1);
    else
      pObject->SendMessagef(sScriptStateMessage[kSSM_Destroyed], nullptr, kMESSAGE_Immediate, nullptr);
  }

  lua_State* L = m_pGlobalState;
  int iTop = lua_gettop(L);
  // Done after the message above, so the handler could still reach the object through its table.
  if (pObject->PushTable(L)) {
    lua_pushstring(L, "m_pScriptObject");
    lua_pushid(L, kREMOVED_OBJECT_ID);
    lua_rawset(L, -3);
  }
  lua_settop(L, iTop);

  if (EEntity* pEntity = pObject->m_pEntity) {
    pEntity->DetachScript();
    // Both sides are unlinked before the entity is queued for deletion, so neither keeps a pointer
    // to the other.
    pObject->m_pEntity = nullptr;
    if (bDeleteEntity && !pEntity->IsDead()) {
      if (AppWorld())
        AppWorld()->DelayedDelete(pEntity);
      else
        pEntity->InternalDelayedDelete();
    }
  }
  // Must precede the deletion, since the destructor asserts that no thread is left.
  ReleaseObjectThread(pObject);

  // Queued with the application's deletions at the end of the frame; the
  // table goes at once.
  EASSERT(AppWorld());
  AppWorld()->DelayedDelete(pObject);
}

void EScriptVM::ProcessRemovals() {
  POSITION pos = m_ScriptList.GetHeadPosition();
  while (pos) {
    // GetNext moves pos on first, so RemoveScript can unlink this object without breaking the
    // walk. Entities of the removed objects are deleted with them.
    EScriptObject* pObject = m_ScriptList.GetNext(pos);
    if (pObject->IsBeingRemoved() && !pObject->IsDead()) RemoveScript(pObject, true);
  }
}

void EScriptVM::DestroyDeletedScriptObjects() {
  if (AppWorld()) AppWorld()->CleanupDestroyedEntities(false);
}

int EScriptVM::GetNumPendingDeletes() const { return AppWorld() ? AppWorld()->m_aDelayedDeleteScriptObjects.Num() : 0; }

void EScriptVM::RegisterCutscene(EScriptObject* pObject) { m_CutsceneList.AddTail(pObject); }

bool EScriptVM::CutsceneOverride() {
  if (m_CutsceneList.IsEmpty()) return true;
  // Only the cutscene registered last is told, through its queue. The result is true whether or
  // not one was registered.
  EScriptObject* pLast = m_CutsceneList.GetTail();
  pLast->SendMessagef("CutsceneOverride", pLast, kMESSAGE_Queued, "s", (const char*)nullptr);
  return true;
}

// Takes out one entry; false means the object was not registered.
bool EScriptVM::UnregisterCutscene(EScriptObject* pObject) {
  POSITION pos = m_CutsceneList.Find(pObject);
  if (!pos) return false;
  m_CutsceneList.RemoveAt(pos);
  return true;
}

void EScriptVM::DebugListAllScripts(EString& sText) {
  POSITION pos = m_ScriptList.GetHeadPosition();
  while (pos) {
    EScriptObject* pObject = m_ScriptList.GetNext(pos);
    sText += pObject->DebugGetName() ? pObject->DebugGetName() : "";
    // One line per object: the name, 0x01, the class path and a newline.
    sText += "\x01";
    pObject->DebugAppendClassPath(sText);
    sText += "\n";
  }
}

void EScriptVM::DebugDumpDupeLSOs() {
  POSITION pos = m_ScriptList.GetHeadPosition();
  while (pos) {
    EScriptObject* pObject = m_ScriptList.GetNext(pos);
    const char* szName = pObject->GetName();
    if (!szName) continue;
    // Copied so that the comparison text does not depend on the string held by the interpreter.
    EString sName(szName);
    int iCount = 0;
    // pos already points past this object, so each name is compared only with later ones: three
    // objects called "door" are reported as 2 times, then 1 time.
    POSITION pos2 = pos;
    while (pos2) {
      const char* szOther = m_ScriptList.GetNext(pos2)->GetName();
      if (szOther && strcmp(szOther, *sName) == 0) ++iCount;
    }
    if (iCount) g_ErrorManager.TraceMessagef(TT_None, "Dupe '%s' %i times", *sName, iCount);
  }
}

// ---------------------------------------------------------------------------
// Natives that make object tables and change states.

LUA_NATIVE(CreateObject) {
  int n = lua_gettop(L);
  if (n != 1 && n != 2)
    g_ErrorManager.TraceMessagef(TT_None, "Incorrect args to CreateObject\nShould be:\nCreateObject(BaseClass)");
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM) return 0;
  lua_newtable(L);
  int iTable = lua_gettop(L);
  char szType[4096];
  // Copied before GetBaseClass is called, so Type is the class name in force when the native was
  // entered, whatever that call changes.
  snprintf(szType, sizeof(szType), "%s", pVM->GetLastClassType());
  int t = lua_type(L, 1);
  if (t == LUA_TSTRING || t == LUA_TNUMBER) {
    int iRef = pVM->GetBaseClass(lua_tostring(L, 1), "", false);
    if (iRef == 0) return 0;
    lua_pushstring(L, "Parent");
    lua_getref(L, iRef);
    lua_rawset(L, iTable);
  } else if (t != LUA_TNIL) {
    g_ErrorManager.TraceMessagef(TT_None, "Could not get baseclass of script");
    return 0;
  }
  lua_pushstring(L, "Type");
  lua_pushstring(L, szType);
  lua_rawset(L, iTable);
  // The copy refers to the same table, so tagging it tags the original, and it stays on top as the
  // return value.
  lua_pushvalue(L, iTable);
  lua_settag(L, gLuaInheritTag);
  if (AppLevel() && AppLevel()->GetPrefs().m_bScriptDebug)
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: Created object of type '%s'", szType);
  return 1;
}

LUA_NATIVE(APISetState) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  if (!pObject) return 0;
  // SetState reads the same stack, so nothing may be pushed or popped between the argument check
  // and this call.
  pObject->SetState(L);
  return 0;
}
