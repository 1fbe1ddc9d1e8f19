// Counts the calls of each script function of one named script object and
// the time they take. During a run it is the script host's only callback
// handler (locked), and the call hook is on only while that object runs.
#pragma once

#include <cstdint>

#include "ScriptVM/ScriptVM.h"
#include "TWNet/TWNet.h"
#include "TWUtil/Array.h"
#include "TWUtil/HashTable.h"

struct EProfEntry {
  uint32_t m_nCalls = 0;
  int64_t m_InclusiveTime = 0;
  int64_t m_SelfTime = 0;
};

class EScriptProfiler final : public EScriptVMCallbackHandler {
public:
  enum { kNAME_SIZE = 1024, kKEY_SIZE = 500, kREPLY_SIZE = 1024 };

  static void Init(EScriptVM* pScriptVM);
  static void Shutdown();
  static EScriptProfiler* GetProfiler() { return m_spScriptProfiler; }

  // Writes the reply text (at most kREPLY_SIZE bytes with its NUL).
  void StartProfileRun(const char* szObjectName, char* szReply);
  NCMESSAGE* EndProfileRun(const char* szObjectName, NCMESSAGE* pRequest);
  bool IsProfiling() const { return m_bProfiling; }

  void StartScriptRun(const char* szObjectName) override;
  void EndScriptRun(const char* szObjectName) override;
  void StartRunningAllScripts() override {}
  void EndRunningAllScripts() override {}
  void LuaLineHook(lua_State*, lua_Debug*) override {}
  void LuaCallHook(lua_State* L, lua_Debug* ar) override;

  static EScriptProfiler* m_spScriptProfiler;

private:
  explicit EScriptProfiler(EScriptVM* pScriptVM);
  ~EScriptProfiler();
  EScriptProfiler(const EScriptProfiler&) = delete;
  EScriptProfiler& operator=(const EScriptProfiler&) = delete;

  void FreeEntries();

  EScriptVM* m_pScriptVM;
  bool m_bProfiling;
  bool m_bInProfiledScript;
  char m_szProfiledName[kNAME_SIZE];
  EScriptVMCallbackHandler* m_pPreviousHandler;
  EArray<EProfEntry*> m_CallStack;
  int64_t m_LastTime;
  int64_t m_Total;
  EHashTable<EProfEntry*> m_Entries;
};
