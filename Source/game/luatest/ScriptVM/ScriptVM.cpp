// The script host's life cycle: opening and preparing the interpreter, its
// tags and tag methods, the error handler, the collector callbacks and the
// memory policy, and closing it again.
#include "ScriptVM/ScriptVM.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DebugServer/DebugManager.h"
#include "Game/AppManagers.h"
#include "Lua/lstate.h"
#include "Lua/lstring.h"
#include "Lua/lualib.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptClass.h"
#include "ScriptVM/ScriptConstants.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptThread.h"
#include "TWUtil/DataArray.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/BucketAlloc.h"

// Runs a Lua interpreter from opening to closing and supplies the functions Lua calls back into
// while it is open. Initialise opens the state, installs tags, callbacks and global tables, and
// publishes the host in a static pointer through which the static callbacks reach the instance;
// Shutdown takes it down again and asserts that Initialise came first. In between, the error
// handler acts on the script object bound to the state, and the memory checks force collections by
// lowering Lua's threshold.
int gLuaDefaultTableTag = 0;
int gLuaInheritTag = 0;
int gLuaROTableTag = 0;
bool g_bUseFastLookup = true;

EScriptVM* EScriptVM::m_spScriptVM = nullptr;

namespace {
long s_lHostBytes = 0;
int s_iHostAllocs = 0;

// The cap is raised once, from 60 to 90 megabytes; after that CheckMemoryAfterPass reports an
// error instead.
const float kMEMORY_CAP_MB = 60.0f;
const float kMEMORY_CAP_RAISE_MB = 30.0f;
const unsigned kFREE_MEMORY_WATERMARK = 2097152;
}  // namespace

// ---------------------------------------------------------------------------
// The host's own memory (memory type 4), counted so that a shut-down host
// can be shown to hold nothing.

void EScriptVM::HostAccount(long bytes, int allocs) {
  s_lHostBytes += bytes;
  s_iHostAllocs += allocs;
}

// A request for zero bytes still takes one byte from malloc, so the result is a distinct block,
// but it is charged as 0 bytes and 1 allocation. HostFree must be given the same size that was
// asked for here, or the totals drift.
void* EScriptVM::HostAlloc(size_t bytes) {
  void* p = malloc(bytes ? bytes : 1);
  EASSERT(p);
  HostAccount((long)bytes, 1);
  return p;
}

void EScriptVM::HostFree(void* p, size_t bytes) {
  if (!p) return;
  HostAccount(-(long)bytes, -1);
  free(p);
}

char* EScriptVM::HostCopyText(const char* szText) {
  if (!szText) return nullptr;
  size_t n = strlen(szText) + 1;
  char* p = static_cast<char*>(HostAlloc(n));
  memcpy(p, szText, n);
  return p;
}

// The size is measured again from the text, so its length must not change between HostCopyText and
// this call. "abc" is charged as 4 bytes and returned as 4; cut to "a" in between, it would return
// only 2.
void EScriptVM::HostFreeText(char* szText) {
  if (szText) HostFree(szText, strlen(szText) + 1);
}

long EScriptVM::GetHostBytesInUse() { return s_lHostBytes; }
int EScriptVM::GetHostAllocsInUse() { return s_iHostAllocs; }

void ScriptConsoleLine(const char* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  g_ErrorManager.TraceMessagev(TT_None, szFormat, args);
  va_end(args);
}

// ---------------------------------------------------------------------------

EScriptVM::EScriptVM()
    : m_szCurrentFunctionName(nullptr), m_iRunAllScriptsDepth(0), m_iRunOneScriptDepth(0), m_pRunOneObject(nullptr),
      m_bInitialized(false), m_bRunning(false), m_bLineHookInstalled(false), m_bCallHookInstalled(false),
      m_pGlobalState(nullptr), m_pScriptObjectKey(nullptr), m_pCallbackHandler(nullptr), m_iAllocatedThreads(0), m_iPeakAllocatedThreads(0),
      m_uThreadSlotsInUse(0), m_iSuppressWarnings(0), m_pMostExpensiveScript(nullptr), m_fMostExpensiveTime(0.0f),
      m_fMaxRunTime(0.0f), m_bHandlerLocked(false), m_aStartupDoFiles(kMEMTYPE_ScriptVM),
      m_aLevelDoFiles(kMEMTYPE_ScriptVM), m_fMemoryCapMB(kMEMORY_CAP_MB),
      m_uFreeMemoryWatermark(kFREE_MEMORY_WATERMARK), m_BaseClassHash(kMEMTYPE_ScriptVM), m_pBaseClassPool(nullptr),
      m_PassCur(nullptr), m_PassPrev(nullptr) {
  m_szFunctionNameBuffer[0] = '\0';
  m_szLastClassType[0] = '\0';
  for (int i = 0; i < kNUM_THREADS; ++i) m_AllocatedThreadPool[i] = nullptr;
}

// Only warns: the interpreter is not closed here, so the owner has to call Shutdown first.
EScriptVM::~EScriptVM() {
  if (m_bInitialized) g_ErrorManager.TraceMessagef(TT_Warning, "ScriptVM needs call to Shutdown()");
}

// Forgets the thread pointers without deleting anything, so it belongs at a point where the pool
// holds no live threads.
void EScriptVM::ResetPoolCounters() {
  for (int i = 0; i < kNUM_THREADS; ++i) m_AllocatedThreadPool[i] = nullptr;
  m_uThreadSlotsInUse = 0;
  m_iAllocatedThreads = 0;
  m_iPeakAllocatedThreads = 0;
}

EScriptVM* EScriptVM::Initialise() {
  EASSERT(!m_bInitialized);

  m_pGlobalState = lua_open(0);
  EASSERT(m_pGlobalState);
  // A fixed string is exempt from collection, so this raw pointer stays good until lua_close;
  // Shutdown clears it right after.
  m_pScriptObjectKey = luaS_newfixed(m_pGlobalState, "m_pScriptObject");

  ResetPoolCounters();
  m_iSuppressWarnings = 0;
  m_fMemoryCapMB = kMEMORY_CAP_MB;
  m_uFreeMemoryWatermark = kFREE_MEMORY_WATERMARK;
  m_pGlobalState->scriptThread = nullptr;
  m_pGlobalState->scriptObject = nullptr;
  m_bHandlerLocked = false;

  lua_baselibopen(m_pGlobalState);
  lua_iolibopen(m_pGlobalState);
  lua_strlibopen(m_pGlobalState);
  lua_mathlibopen(m_pGlobalState);
  lua_dblibopen(m_pGlobalState);

  // Registered after the libraries are opened, so this handler is the one left in the global that
  // Lua calls on an error.
  lua_register(m_pGlobalState, LUA_ERRORMESSAGE, ScriptErrorHandler);

  gLuaDefaultTableTag = lua_newtag(m_pGlobalState);
  // Lua calls the "index" method only for a key the table lacks, so a class's own fields are found
  // without it. lua_settagmethod pops the function pushed before it.
  gLuaInheritTag = lua_newtag(m_pGlobalState);
  lua_pushcfunction(m_pGlobalState, InheritIndexTagMethod);
  lua_settagmethod(m_pGlobalState, gLuaInheritTag, "index");
  gLuaROTableTag = lua_newtag(m_pGlobalState);
  lua_pushcfunction(m_pGlobalState, ReadOnlyTableSetTagMethod);
  lua_settagmethod(m_pGlobalState, gLuaROTableTag, "settable");

  m_pBaseClassPool = new EDataArray<ESVMBaseClassEntry>("ScriptVM Base Classes", kMAX_CLASSES, 0, kMEMTYPE_ScriptVM);

  // The published host is needed by the callbacks from here on.
  m_spScriptVM = this;
  // Neither callback is handed the host, so the thread callback finds it through the pointer
  // published just above.
  lua_setgcthreadcallback(GCThreadCallbackThunk);
  lua_setgccallback(ScriptVM_GCCallback);

  RegisterScriptAPIFunctions(m_pGlobalState);

  // The debugger's hooks survive a reboot of the interpreter.
  if (m_bLineHookInstalled) lua_sethostlinehook(m_pGlobalState, &LineHookForwarder);
  if (m_bCallHookInstalled) lua_setcallhook(m_pGlobalState, &CallHookForwarder);

  lua_newtable(m_pGlobalState);
  lua_setglobal(m_pGlobalState, "gLSO");
  lua_newtable(m_pGlobalState);
  static const char* const s_apszControlTables[] = {"button_pressed", "button_released", "button_state"};
  for (const char* szName : s_apszControlTables) {
    lua_pushstring(m_pGlobalState, szName);
    lua_newtable(m_pGlobalState);
    // Takes the name and the empty table off the stack, leaving the outer table on top for the
    // next round and finally for lua_setglobal.
    lua_settable(m_pGlobalState, -3);
  }
  lua_setglobal(m_pGlobalState, "ControlTable");

  m_pCallbackHandler = nullptr;
  m_spScriptVM = this;
  RegisterScriptConstants(m_pGlobalState);

  m_bInitialized = true;
  return this;
}

// Scripts, timers, the base class pool and threads go while the interpreter is still open, because
// lua_close ends the state they may refer to. The callbacks are cleared only after the close.
void EScriptVM::Shutdown() {
  EASSERT(m_bInitialized);

  m_aStartupDoFiles.Empty();
  m_aLevelDoFiles.Empty();
  DestroyAllTimers();

  // The loop ends only because RemoveScript takes the object off this list; a removal that left it
  // at the head would spin forever.
  while (!m_ScriptList.IsEmpty()) {
    EScriptObject* pObject = m_ScriptList.GetHead();
    if (!pObject->IsBeingRemoved())
      g_ErrorManager.TraceMessagef(TT_None, "Script not removed yet: %s",
                                   pObject->DebugGetName() ? pObject->DebugGetName() : "(null)");
    RemoveScript(pObject, true);
  }
  DestroyDeletedScriptObjects();

  while (!m_ConsoleCommands.IsEmpty()) free(m_ConsoleCommands.RemoveHead());
  m_CutsceneList.RemoveAll();

  delete m_pBaseClassPool;
  m_pBaseClassPool = nullptr;
  DestroyAllThreads();

  lua_close(m_pGlobalState);
  m_pGlobalState = nullptr;
  m_pScriptObjectKey = nullptr;
  m_pCallbackHandler = nullptr;
  lua_setgccallback(nullptr);
  lua_setgcthreadcallback(nullptr);

  m_BaseClassHash.RemoveAll();
  m_BaseClassHash.Rehash(7);
  m_pMostExpensiveScript = nullptr;
  m_pRunOneObject = nullptr;
  if (m_spScriptVM == this) m_spScriptVM = nullptr;

  m_bInitialized = false;
}

// The script function runs first so that whatever references it drops can already be reclaimed by
// the collection that follows. The counts are logged only if the call succeeded and something was
// removed.
void EScriptVM::CleanUp() {
  int iRemoved = 0, iSeen = 0;
  bool bOk = CallFunctionf("onEndLevel_static", "/ii", &iRemoved, &iSeen);
  ForceGarbageCollection();
  FreeUnusedThreads();
  if (bOk && iRemoved != 0) g_ErrorManager.TraceMessagef(TT_Script, "Removed %d/%d lso refs", iRemoved, iSeen);
}

void EScriptVM::CleanupReferences() {
  POSITION pos = m_ScriptList.GetHeadPosition();
  while (pos) m_ScriptList.GetNext(pos)->CleanupReferences();
  CleanupTimerReferences();
  pos = m_CutsceneList.GetHeadPosition();
  while (pos) {
    // GetNext moves pos on before the entry is removed, so the walk never continues from a deleted
    // node.
    POSITION cur = pos;
    EScriptObject* pObject = m_CutsceneList.GetNext(pos);
    if (pObject->IsDead()) m_CutsceneList.RemoveAt(cur);
  }
}

// ---------------------------------------------------------------------------
// Tags and tag methods.

int EScriptVM::InheritIndexTagMethod(lua_State* L) {
  // Arguments: the table and the key it lacks.
  lua_pushstring(L, "Parent");
  lua_rawget(L, 1);
  while (lua_istable(L, -1)) {
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    lua_pushstring(L, "Parent");
    lua_rawget(L, -2);
    // Drops the table just searched from beneath its parent, so the stack stays the same height
    // however long the chain is.
    lua_remove(L, -2);
  }
  lua_pushnil(L);
  return 1;
}

// Lua leaves the assignment to this method, and nothing is stored here, so the table keeps its old
// contents.
int EScriptVM::ReadOnlyTableSetTagMethod(lua_State* L) {
  if (m_spScriptVM) m_spScriptVM->HardBreak("Tried to set value in shared base class table", L);
  return 0;
}

// Expects the table on top of the stack and leaves it there. The table itself is not tagged, only
// the tables among its values; those with the inherit tag are skipped along with their contents.
void EScriptVM::MarkContainedTablesAsReadOnly(bool bRecurse) {
  lua_State* L = m_pGlobalState;
  // An absolute index is needed because lua_next and the recursion push more values above the
  // table.
  int iTable = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, iTable)) {
    if (lua_istable(L, -1)) {
      int iTag = lua_tag(L, -1);
      if (iTag != gLuaInheritTag && iTag != gLuaROTableTag) {
        // Tagging before descending makes a table that is reached again, even through a cycle, be
        // skipped by the test above.
        lua_settag(L, gLuaROTableTag);
        if (bRecurse) MarkContainedTablesAsReadOnly(true);
      }
    }
    // Removes the value but keeps the key, which lua_next needs to find the following entry.
    lua_pop(L, 1);
  }
}

// ---------------------------------------------------------------------------
// The error handler.

int EScriptVM::ScriptErrorHandler(lua_State* L) {
  const char* pErrorString = lua_tostring(L, 1);
  EASSERT(pErrorString);
  ScriptConsoleLine("-- Lua ERROR: %s", pErrorString);
  Lua_DoCallStackDump(L, 0, 0);
  if (AppManagers() && AppManagers()->GetDebugManager()) AppManagers()->GetDebugManager()->HandleScriptError(nullptr);

  EScriptObject* pObject = L->scriptObject;
  if (!pObject || !m_spScriptVM) return 0;
  const char* szName = pObject->DebugGetName() ? pObject->DebugGetName() : "";
  if (pObject->IsProtected()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Error in protected script %s", szName);
  } else if (strcmp(szName, "Ruzi") == 0) {
    ScriptConsoleLine("Got Error in Ruzi's script... Will not remove");
  } else if (strcmp(szName, "LevelScript") == 0) {
    ScriptConsoleLine("Got Error in LevelScript script... Will not remove");
  } else if (!pObject->IsDead()) {
    m_spScriptVM->DelayedRemoveScript(pObject);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Memory policy.

void EScriptVM::ForceGarbageCollection() { lua_setgcthreshold(m_pGlobalState, 1); }

// Lua counts in whole kilobytes, so the result in bytes is a multiple of 1024.
unsigned EScriptVM::GetVMMem() const { return (unsigned)lua_getgccount(m_pGlobalState) * 1024u; }

// A constant 30 megabytes, so comparing two calls shows no change.
unsigned EScriptVM::GetFreeMemoryEstimate() { return 31457280u; }

// Applies two separate limits: a cap on the interpreter's own heap, then a watermark on free
// memory. The heap is measured again after the collection, so the cap is raised only if collecting
// did not help.
void EScriptVM::CheckMemoryAfterPass() {
  unsigned uMem = GetVMMem();
  if ((float)uMem / 1048576.0f > m_fMemoryCapMB) {
    ForceGarbageCollection();
    g_ErrorManager.TraceMessagef(TT_Warning, "Forcing in-level Lua garbage collection. mem exceeded %i Megs",
                                 (int)m_fMemoryCapMB);
    uMem = GetVMMem();
    if ((float)uMem / 1048576.0f > m_fMemoryCapMB) {
      // Exact float comparison works because Initialise stores this very constant; any other cap
      // counts as already raised.
      if (m_fMemoryCapMB == kMEMORY_CAP_MB) {
        g_ErrorManager.TraceMessagef(
            TT_Warning, "ERROR: Could not recover enough lua memory. Upping max to %i Megs so game can still run",
            (int)(kMEMORY_CAP_MB + kMEMORY_CAP_RAISE_MB));
        m_fMemoryCapMB += kMEMORY_CAP_RAISE_MB;
      } else {
        g_ErrorManager.ErrorMessage(__FILE__, __LINE__,
                                    "ERROR: Ran out of lua memory. We have already used up the safty buffer", false);
      }
    }
  }

  unsigned uFree = GetFreeMemoryEstimate();
  while (2u * m_uFreeMemoryWatermark < uFree && m_uFreeMemoryWatermark <= 2097151u) m_uFreeMemoryWatermark *= 2;
  // The watermark is then halved until it no longer exceeds the free memory or reaches 16384, so
  // one lasting shortage does not force a collection after each pass. With 1500000 bytes free,
  // 2097152 would become 1048576. The loop above doubles it again only when free memory is more
  // than twice the mark.
  if (uFree < m_uFreeMemoryWatermark) {
    ForceGarbageCollection();
    unsigned uNow = GetFreeMemoryEstimate();
    g_ErrorManager.TraceMessagef(
        TT_Warning, "Forced in-level Lua garbage collection. free memory dropped below %d (was %d, now %d free)",
        (int)m_uFreeMemoryWatermark, (int)uFree, (int)uNow);
    while (m_uFreeMemoryWatermark > uNow && m_uFreeMemoryWatermark > 16384) m_uFreeMemoryWatermark /= 2;
  }
}

// Lua's counts and the free estimate are compared in kilobytes here. The begin notice is only
// logged, a host request may start a collection, and the remaining path returns spare buckets and
// may lower the next threshold.
void EScriptVM::ScriptVM_GCCallback(GCCALLBACK_REASON reason, lua_State* L) {
  if (reason == GCCALLBACK_BEGIN) {
    g_ErrorManager.TraceMessagef(TT_Warning, "ENGINE: Lua garbage collection starting");
    return;
  }
  // No level system yet: the level is never counted as fully loaded.
  const bool bLevelLoaded = false;
  const unsigned uReserveKB = bLevelLoaded ? 2000u : 800u;
  unsigned uFreeKB = GetFreeMemoryEstimate() / 1024u;
  unsigned uThreshold = (unsigned)lua_getgcthreshold(L);
  unsigned uCount = (unsigned)lua_getgccount(L);
  unsigned uHeadroom = uThreshold - uCount;
  if (reason == GCCALLBACK_HOST) {
    // Headroom is what Lua may still allocate before it collects by itself. With 30720 KB free and
    // 800 in reserve, a headroom above 29920 KB triggers a collection now.
    if (uFreeKB < uHeadroom + uReserveKB) lua_setgcthreshold(L, 1);
    return;
  }
  unsigned uFreeBefore = GetFreeMemoryEstimate();
  FreeUnusedBlocksInBuckets();
  g_ErrorManager.TraceMessagef(TT_None, "FreeUnusedBlocksInBuckets released %d Kb",
                               (int)((GetFreeMemoryEstimate() - uFreeBefore) / 1024u));
  unsigned uLimit = bLevelLoaded ? 1048576u : 838860u;
  if (uFreeKB < uLimit / 1024u) {
    g_ErrorManager.TraceMessagef(TT_Warning,
                                 "Forcing texture size reduction. Memory dropped below limit of %dKb (currently %dKb)",
                                 (int)(uLimit / 1024u), (int)uFreeKB);
    uFreeKB = GetFreeMemoryEstimate() / 1024u;
    g_ErrorManager.TraceMessagef(TT_None, "After texture reduction, %dKb free", (int)uFreeKB);
  }
  // The first test keeps the unsigned subtraction from wrapping. The second finds a heap that
  // could outgrow free memory before its next collection.
  if (uFreeKB > uReserveKB && uFreeKB - uReserveKB < uHeadroom) {
    unsigned uBest = uCount + uFreeKB - uReserveKB;
    unsigned uThird = uCount + uCount / 3;
    g_ErrorManager.TraceMessagef(TT_None, "GC Info. Best Size = '%i' ThirdSize = '%i'", (int)uBest, (int)uThird);
    // Takes the tighter of two limits. With 24000 KB used, a threshold of 60000 and 30720 free,
    // the best size is 53920 and a third of growth gives 32000, so 32000 is chosen.
    unsigned uNew = uBest < uThird ? uBest : uThird;
    // Only ever lowered; setting it must not start another collection.
    if (uNew < uThreshold && uNew > uCount) L->GCthreshold = (lu_mem)uNew * 1024;
  }
}

void EScriptVM::GCThreadCallbackThunk(lua_MarkStackFn fnMark) {
  if (m_spScriptVM) m_spScriptVM->GCThreadCallback(fnMark);
}

// Marks the stacks of pooled threads, so that values held only there survive the collection. The
// bound thread is left out of the loop and its saved state is marked instead.
void EScriptVM::GCThreadCallback(lua_MarkStackFn fnMark) {
  EScriptThread* pBound = m_pGlobalState ? m_pGlobalState->scriptThread : nullptr;
  for (int i = 0; i < kNUM_THREADS; ++i) {
    // The 64-bit one matters for slots above 31, and the mask allows for at most 64 threads.
    if (!(m_uThreadSlotsInUse & (1ull << i)) || !m_AllocatedThreadPool[i]) continue;
    EScriptThread* pThread = m_AllocatedThreadPool[i];
    if (pThread == pBound) continue;
    fnMark(pThread->GetCurrentLuaState());
  }
  // The stack that the bound thread displaced holds values of the caller of
  // the script pass; they must survive as well.
  if (pBound) fnMark(pBound->GetSavedLuaState());
}
