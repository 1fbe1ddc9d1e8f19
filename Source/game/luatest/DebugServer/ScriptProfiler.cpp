/*
 * Counts calls and times of Lua functions while one named script object runs, and turns the
 * figures into a reply for the debugger. StartProfileRun makes the profiler the script host's
 * callback handler; StartScriptRun then turns the call hook on when the named object begins, and
 * LuaCallHook updates entries as functions are entered and left. EndProfileRun builds the report,
 * gives the handler back and frees the entries. The table owns the entries, while the call stack
 * only points at them.
 */
#include "DebugServer/ScriptProfiler.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "DebugServer/DebugManager.h"
#include "Lua/luadebug.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/Profiler.h"

EScriptProfiler* EScriptProfiler::m_spScriptProfiler = nullptr;

namespace {
const int kCALL_STACK_RESERVE = 100;

double Milliseconds(int64_t stamps) { return Profile_TimestampsToSeconds(stamps) * 1000.0; }
}  // namespace

EScriptProfiler::EScriptProfiler(EScriptVM* pScriptVM)
    : m_pScriptVM(pScriptVM),
      m_bProfiling(false),
      m_bInProfiledScript(false),
      m_pPreviousHandler(nullptr),
      m_CallStack(kMEMTYPE_Debug),
      m_LastTime(0),
      m_Total(0),
      m_Entries(kMEMTYPE_Debug) {
  m_szProfiledName[0] = 0;
}

EScriptProfiler::~EScriptProfiler() { FreeEntries(); }

void EScriptProfiler::Init(EScriptVM* pScriptVM) {
  EASSERT(m_spScriptProfiler == 0);
  if (m_spScriptProfiler) return;
  m_spScriptProfiler = new EScriptProfiler(pScriptVM);
}

void EScriptProfiler::Shutdown() {
  EASSERT(m_spScriptProfiler != 0);
  delete m_spScriptProfiler;
  m_spScriptProfiler = nullptr;
}

// The call stack may still point at deleted entries after this; StartProfileRun empties it before
// the hook can use it again.
void EScriptProfiler::FreeEntries() {
  for (EHashIter<EProfEntry*> it(m_Entries); it; ++it) delete *it;
  m_Entries.RemoveAll();
}

void EScriptProfiler::StartProfileRun(const char* szObjectName, char* szReply) {
  if (!szObjectName) szObjectName = "";
  if (m_bProfiling) {
    // A name too long for the reply is cut; the closing quote stays.
    const int iRoom = kREPLY_SIZE - (int)sizeof("failed\x01" "Already profiling script ''");
    // The literal is split after \x01 because a hex escape swallows following hex digits, and the
    // A of Already is one. Fixed text and NUL take 35 bytes, leaving 989 for the name.
    snprintf(szReply, kREPLY_SIZE, "failed\x01" "Already profiling script '%.*s'", iRoom, m_szProfiledName);
    return;
  }
  snprintf(m_szProfiledName, sizeof(m_szProfiledName), "%s", szObjectName);
  m_bProfiling = true;
  m_bInProfiledScript = false;
  m_pPreviousHandler = m_pScriptVM->GetScriptVMCallbackHandler();
  m_pScriptVM->SetScriptVMCallbackHandler(this);
  // The lock comes after this handler is installed; EndProfileRun goes the other way, unlocking
  // before it restores the previous one.
  m_pScriptVM->DebugLockCallbackHandler();
  m_pScriptVM->DebugInstallLineHook(false);
  m_pScriptVM->DebugInstallCallHook(false);
  m_CallStack.Reserve(kCALL_STACK_RESERVE);
  m_CallStack.Remove(0, (int)m_CallStack.Num());
  m_LastTime = Profile_GetTimestamp();
  m_Total = 0;
  snprintf(szReply, kREPLY_SIZE, "success\x01%s", szObjectName);
}

NCMESSAGE* EScriptProfiler::EndProfileRun(const char* szObjectName, NCMESSAGE* pRequest) {
  if (!szObjectName) szObjectName = "";
  if (!m_bProfiling) {
    static const char kNOT[] = "Not Profiling";
    return EDebugManager::CreateReply(pRequest, kNOT, (int)sizeof(kNOT));
  }
  if (strcmp(szObjectName, m_szProfiledName) != 0) {
    std::string text = "The script being profiled '";
    text += m_szProfiledName;
    text += "' does not match the one you passed in '";
    text += szObjectName;
    text += "'";
    return EDebugManager::CreateReply(pRequest, text.c_str(), (int)text.size() + 1);
  }
  // The whole report, however many functions it names; no NUL.
  std::string report;
  char szNumber[128];
  // Byte 1 closes both header fields: 12.5 ms and two functions give 12.500000, byte 1, 2, byte 1.
  // In a function's record, byte 2 ends the key and byte 3 ends the record.
  snprintf(szNumber, sizeof(szNumber), "%f\x01%i\x01", Milliseconds(m_Total), (int)m_Entries.GetNumEntries());
  report += szNumber;
  for (EHashIter<EProfEntry*> it(m_Entries); it; ++it) {
    const EProfEntry* e = *it;
    report += it.key();
    snprintf(szNumber, sizeof(szNumber), "\x02%i %f %f\x03", (int)e->m_nCalls, Milliseconds(e->m_SelfTime),
             Milliseconds(e->m_InclusiveTime));
    report += szNumber;
  }
  NCMESSAGE* pReply = EDebugManager::CreateReply(pRequest, report.data(), (int)report.size());

  m_pScriptVM->DebugUnlockCallbackHandler();
  if (m_bInProfiledScript) m_pScriptVM->DebugInstallCallHook(false);
  m_bInProfiledScript = false;
  m_pScriptVM->SetScriptVMCallbackHandler(m_pPreviousHandler);
  m_pPreviousHandler = nullptr;
  FreeEntries();
  m_bProfiling = false;
  return pReply;
}

void EScriptProfiler::StartScriptRun(const char* szObjectName) {
  if (!szObjectName || strcmp(szObjectName, m_szProfiledName) != 0) return;
  m_pScriptVM->DebugInstallCallHook(true);
  m_bInProfiledScript = true;
  m_LastTime = Profile_GetTimestamp();
}

void EScriptProfiler::EndScriptRun(const char*) {
  if (!m_bInProfiledScript) return;
  m_bInProfiledScript = false;
  m_pScriptVM->DebugInstallCallHook(false);
}

// A return charges the interval since the last handled event. If A called B and 5 stamps have
// passed since B was entered, B gets 5 self, A and B get 5 inclusive each, and B is popped.
void EScriptProfiler::LuaCallHook(lua_State* L, lua_Debug* ar) {
  const int64_t now = Profile_GetTimestamp();
  if (!ar || !ar->event) return;
  if (strcmp(ar->event, "call") == 0) {
    const char* szSource = "";
    const char* szName = nullptr;
    if (lua_getinfo(L, "Sn", ar)) {
      szSource = ar->source ? ar->source : "";
      szName = ar->name;
    }
    if (!szName) szName = m_pScriptVM->DebugGetCurrentFunctionName();
    if (!szName) szName = "Default";
    char szKey[kKEY_SIZE];
    snprintf(szKey, sizeof(szKey), "%s:%s", szSource, szName);
    EProfEntry* e = m_Entries.Find(szKey, nullptr);
    if (!e) {
      e = new EProfEntry;
      m_Entries.Set(szKey, e);
    }
    ++e->m_nCalls;
    m_CallStack.AddData(e);
  } else if (strcmp(ar->event, "return") == 0) {
    const int n = (int)m_CallStack.Num();
    // The stack is empty when the returning function was entered before the hook was on; such a
    // return adds no time.
    if (n > 0) {
      const int64_t elapsed = now - m_LastTime;
      m_CallStack[n - 1]->m_SelfTime += elapsed;
      m_Total += elapsed;
      for (int i = 0; i < n; ++i) m_CallStack[i]->m_InclusiveTime += elapsed;
      m_CallStack.Remove(n - 1);
    }
  } else {
    return;
  }
  // Read again instead of reusing now, so that the hook's own lookup and formatting stay out of
  // the next interval.
  m_LastTime = Profile_GetTimestamp();
}
