#include "DebugServer/BreakpointManager.h"

#include <cstdio>
#include <cstring>

#include "DebugServer/DebugManager.h"
#include "Game/AppManagers.h"
#include "Lua/luadebug.h"
#include "TWUtil/ErrorManager.h"

const char EBreakpointManager::kSOURCE_PREFIX[] = "@workresource\\scripts\\";
EBreakpointManager* EBreakpointManager::m_pBreakpointManager = nullptr;

static_assert(sizeof(EBreakpointManager::kSOURCE_PREFIX) - 1 == EBreakpointManager::kSOURCE_PREFIX_LENGTH,
              "the file key follows the 22-character prefix");

namespace {
EDebugManager* OwningDebugManager() { return AppManagers() ? AppManagers()->GetDebugManager() : nullptr; }

// Whether the hook's event name is "call" or "return": spelt out letter by
// letter (each test stops at the first difference, so nothing is read past
// the name's end), as the call hook asks on every call and return and a
// loop over the letters cost it more than anything else it does there.
inline bool IsCallEvent(const char* e) { return e[0] == 'c' && e[1] == 'a' && e[2] == 'l' && e[3] == 'l' && !e[4]; }
inline bool IsReturnEvent(const char* e) {
  return e[0] == 'r' && e[1] == 'e' && e[2] == 't' && e[3] == 'u' && e[4] == 'r' && e[5] == 'n' && !e[6];
}
}  // namespace

int EBreakpointList::Find(int iLine) const {
  for (int i = 0; i < (int)Num(); ++i)
    if ((*this)[i].m_iLine == iLine) return i;
  return -1;
}

EBreakpointManager::EBreakpointManager()
    : m_BreakOnNext(kMEMTYPE_Debug),
      m_bBreakImmediately(false),
      m_bStep(false),
      m_bStepOver(false),
      m_iStepOverDepth(0),
      m_Breakpoints(kMEMTYPE_Debug),
      m_pScriptVM(nullptr),
      m_pCurrentList(nullptr),
      m_pCachedList(nullptr),
      m_iRunAllScriptsDepth(0),
      m_iRunScriptDepth(0) {
  m_szCachedSource[0] = 0;
}

EBreakpointManager::~EBreakpointManager() {
  RemoveAllBreakpoints();
  if (m_pScriptVM && m_pScriptVM->GetScriptVMCallbackHandler() == this) {
    m_pScriptVM->DebugInstallLineHook(false);
    m_pScriptVM->DebugInstallCallHook(false);
    m_pScriptVM->SetScriptVMCallbackHandler(nullptr);
  }
}

bool EBreakpointManager::Init() {
  if (m_pBreakpointManager) {
    fprintf(stderr, "ERROR: BreakpointManager already initialized\r\n");
    return false;
  }
  m_pBreakpointManager = new EBreakpointManager;
  return true;
}

bool EBreakpointManager::Destroy() {
  if (!m_pBreakpointManager) {
    fprintf(stderr, "ERROR: BreakpointManager was never initialized\r\n");
    return false;
  }
  delete m_pBreakpointManager;
  m_pBreakpointManager = nullptr;
  return true;
}

void EBreakpointManager::onInitLua(EScriptVM* pScriptVM) {
  EBreakpointManager* m = m_pBreakpointManager;
  if (!m) return;
  EASSERT(m_pBreakpointManager->m_pScriptVM == 0);
  m->m_pScriptVM = pScriptVM;
  // The interpreter starts with no runs in progress and nothing current.
  m->m_iRunAllScriptsDepth = 0;
  m->m_iRunScriptDepth = 0;
  m->m_pCurrentList = nullptr;
  if (m->IsArmed()) m->Attach();
}

void EBreakpointManager::onShutdownLua() {
  EBreakpointManager* m = m_pBreakpointManager;
  if (!m) return;
  EASSERT(m_pBreakpointManager->m_pScriptVM != 0);
  // The debug server may go before the interpreter (the game's shut-down
  // stops it first, then runs the scripts' shut-down hook): the interpreter
  // must not call back into a manager that is about to be destroyed.
  if (m->IsAttached()) m->m_pScriptVM->SetScriptVMCallbackHandler(nullptr);
  m->m_pScriptVM = nullptr;
  m->m_pCurrentList = nullptr;
}

const char* EBreakpointManager::FileKey(const char* szSource) {
  if (!szSource || strncmp(szSource, kSOURCE_PREFIX, kSOURCE_PREFIX_LENGTH) != 0) return nullptr;
  return szSource + kSOURCE_PREFIX_LENGTH;
}

const EBreakpointList* EBreakpointManager::FindList(const char* szFile) const {
  if (!szFile || !*szFile) return nullptr;
  return m_Breakpoints.Find(szFile, nullptr);
}

bool EBreakpointManager::IsArmed() const {
  return m_bBreakImmediately || m_bStep || HaveBreakpoints() || m_BreakOnNext.GetNumEntries() > 0;
}

bool EBreakpointManager::IsAttached() const {
  return m_pScriptVM && m_pScriptVM->GetScriptVMCallbackHandler() == this;
}

void EBreakpointManager::Attach() {
  // A locked handler (the profiler's) stays: the host ignores the request.
  if (m_pScriptVM && !IsAttached()) m_pScriptVM->SetScriptVMCallbackHandler(this);
}

void EBreakpointManager::SwitchLineHook() {
  if (!IsAttached()) return;
  // Asked on every call and return: the host is only called when the hook
  // has to change (it would ignore the request otherwise).
  const bool bNeeded = m_bStep || m_bBreakImmediately || m_bStepOver || m_pCurrentList;
  if (bNeeded != m_pScriptVM->DebugIsLineHookInstalled()) m_pScriptVM->DebugInstallLineHook(bNeeded);
}

void EBreakpointManager::SwitchCallHookOnWhenNeeded() {
  if (!IsAttached()) return;
  if (m_bStep || m_bBreakImmediately || HaveBreakpoints()) m_pScriptVM->DebugInstallCallHook(true);
}

void EBreakpointManager::ChooseCurrentList(const char* szSource) {
  PickCurrentList(szSource);
  SwitchLineHook();
}

// The current list for a function source, without switching the line hook.
// A source that is no file (a native's "=C", a string chunk) has none, told
// by its first letter; the file source seen last answers from the cache
// with one comparison.
void EBreakpointManager::PickCurrentList(const char* szSource) {
  if (!szSource || szSource[0] != kSOURCE_PREFIX[0]) {
    m_pCurrentList = nullptr;
    return;
  }
  if (m_szCachedSource[0] && strcmp(szSource, m_szCachedSource) == 0) {
    m_pCurrentList = m_pCachedList;
    return;
  }
  const char* szKey = FileKey(szSource);
  m_pCurrentList = (szKey && *szKey) ? m_Breakpoints.Find(szKey, nullptr) : nullptr;
  if (strlen(szSource) < kCACHED_SOURCE_SIZE) {
    strcpy(m_szCachedSource, szSource);
    m_pCachedList = m_pCurrentList;
  }
}

void EBreakpointManager::AddBreakpoint(const char* szFile, int iLine, bool bFlag) {
  // An empty key names no script file (and the table keeps no empty keys).
  if (!szFile || !*szFile) return;
  EBreakpointList* pList = m_Breakpoints.Find(szFile, nullptr);
  if (!pList) {
    pList = new EBreakpointList;
    m_Breakpoints.Set(szFile, pList);
    m_szCachedSource[0] = 0;
  }
  if (pList->Find(iLine) < 0) {
    EBreakpoint bp;
    bp.m_iLine = iLine;
    bp.m_bFlag = bFlag ? 1 : 0;
    pList->AddData(bp);
  }
  Attach();
  EDebugManager* pManager = OwningDebugManager();
  if (pManager && pManager->GetExecutionState() == kDBGSTATE_Broken && m_pScriptVM && IsAttached()) {
    lua_State* L = m_pScriptVM->GetGlobalState();
    lua_Debug ar;
    for (int level = 0; L && lua_getstack(L, level, &ar); ++level) {
      if (!lua_getinfo(L, "S", &ar) || (ar.what && strcmp(ar.what, "C") == 0)) continue;
      ChooseCurrentList(ar.source);
      break;
    }
  }
  SwitchLineHook();
}

void EBreakpointManager::RemoveBreakpoint(const char* szFile, int iLine) {
  if (!szFile || !*szFile) return;
  EBreakpointList* pList = m_Breakpoints.Find(szFile, nullptr);
  if (!pList) return;
  const int i = pList->Find(iLine);
  if (i >= 0) pList->Remove(i);
  if (pList->Num() == 0) RemoveAllBreakpointsFromFile(szFile);
}

void EBreakpointManager::RemoveAllBreakpointsFromFile(const char* szFile) {
  if (!szFile || !*szFile) return;
  EBreakpointList* pList = m_Breakpoints.Remove(szFile, nullptr);
  if (!pList) return;
  if (m_pCurrentList == pList) m_pCurrentList = nullptr;
  m_szCachedSource[0] = 0;
  delete pList;
}

void EBreakpointManager::RemoveAllBreakpoints() {
  for (EHashIter<EBreakpointList*> it(m_Breakpoints); it; ++it) delete *it;
  m_Breakpoints.RemoveAll();
  m_pCurrentList = nullptr;
  m_szCachedSource[0] = 0;
}

void EBreakpointManager::BreakOnNextExecution(const char* szObjectName) {
  if (szObjectName && *szObjectName) m_BreakOnNext.Set(szObjectName, 1);
  Attach();
}

void EBreakpointManager::BreakImmediately() {
  m_bBreakImmediately = true;
  Attach();
  SwitchCallHookOnWhenNeeded();
  SwitchLineHook();
}

void EBreakpointManager::StepInto() {
  EDebugManager* pManager = OwningDebugManager();
  if (!pManager || pManager->GetExecutionState() != kDBGSTATE_Broken) return;
  m_bStep = true;
  SwitchCallHookOnWhenNeeded();
  SwitchLineHook();
  pManager->SetExecutionState(kDBGSTATE_Running);
}

void EBreakpointManager::StepOver() {
  EDebugManager* pManager = OwningDebugManager();
  if (!pManager || pManager->GetExecutionState() != kDBGSTATE_Broken) return;
  m_bStep = true;
  m_bStepOver = true;
  m_iStepOverDepth = 0;
  if (IsAttached()) {
    m_pScriptVM->DebugInstallLineHook(true);
    m_pScriptVM->DebugInstallCallHook(true);
  }
  pManager->SetExecutionState(kDBGSTATE_Running);
}

void EBreakpointManager::StartScriptRun(const char* szObjectName) {
  if (m_iRunScriptDepth == 0) {
    if (IsBreakOnNextName(szObjectName)) {
      m_bStep = true;
      m_BreakOnNext.Remove(szObjectName, 0);
      SwitchCallHookOnWhenNeeded();
    } else if (m_bBreakImmediately) {
      SwitchCallHookOnWhenNeeded();
    }
  }
  ++m_iRunScriptDepth;
}

void EBreakpointManager::EndScriptRun(const char*) {
  EASSERT(m_iRunScriptDepth > 0);
  if (m_iRunScriptDepth <= 0) return;
  if (--m_iRunScriptDepth == 0) m_bStep = false;
}

void EBreakpointManager::StartRunningAllScripts() {
  if (m_iRunAllScriptsDepth == 0 && HaveBreakpoints() && IsAttached()) m_pScriptVM->DebugInstallCallHook(true);
  ++m_iRunAllScriptsDepth;
}

void EBreakpointManager::EndRunningAllScripts() {
  EASSERT(m_iRunAllScriptsDepth > 0);
  if (m_iRunAllScriptsDepth <= 0) return;
  if (--m_iRunAllScriptsDepth != 0) return;
  if (!IsAttached()) return;
  m_pScriptVM->DebugInstallLineHook(false);
  if (!HaveBreakpoints()) m_pScriptVM->DebugInstallCallHook(false);
  if (!IsArmed()) m_pScriptVM->SetScriptVMCallbackHandler(nullptr);
}

void EBreakpointManager::LuaCallHook(lua_State* L, lua_Debug* ar) {
  if (!ar || !ar->event) return;
  const bool bCall = IsCallEvent(ar->event);
  const bool bReturn = !bCall && IsReturnEvent(ar->event);
  if ((m_bStep || m_bBreakImmediately) && IsAttached()) m_pScriptVM->DebugInstallLineHook(true);
  if (m_bStepOver) {
    if (bCall) {
      ++m_iStepOverDepth;
      m_bStep = false;
    } else if (bReturn) {
      if (m_iStepOverDepth-- == 1) m_bStep = true;
    }
  }
  if (HaveBreakpoints()) {
    // The list is picked here and the line hook switched once, below.
    if (bCall) {
      if (lua_getinfo(L, "s", ar)) PickCurrentList(ar->source);
    } else if (bReturn) {
      lua_Debug caller;
      if (!lua_getstack(L, 1, &caller) || !lua_getinfo(L, "s", &caller)) {
        m_pCurrentList = nullptr;
        return;
      }
      PickCurrentList(caller.source);
    }
  }
  SwitchLineHook();
}

void EBreakpointManager::LuaLineHook(lua_State*, lua_Debug* ar) {
  EDebugManager* pManager = OwningDebugManager();
  if (m_bStep || m_bBreakImmediately) {
    m_bStep = false;
    m_bBreakImmediately = false;
    m_bStepOver = false;
    if (pManager) pManager->HandleBreakpoint();
    return;
  }
  if (m_pCurrentList && ar && m_pCurrentList->Find(ar->currentline - 1) >= 0) {
    m_bStepOver = false;
    if (pManager) pManager->HandleBreakpoint();
  }
}
