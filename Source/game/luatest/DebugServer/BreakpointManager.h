// Where script execution stops for the debugger: line breakpoints per script
// file, the first line of a named object's next run, the next line of any
// script, and the ends of a step into or over. It follows the script host as
// its callback handler and keeps the interpreter's line and call hooks off
// whenever nothing needs them.
#pragma once

#include "ScriptVM/ScriptVM.h"
#include "TWUtil/Array.h"
#include "TWUtil/HashTable.h"

struct EBreakpoint {
  int m_iLine;
  unsigned m_bFlag : 1;
};

class EBreakpointList : public EArray<EBreakpoint> {
public:
  EBreakpointList() : EArray<EBreakpoint>(kMEMTYPE_Debug) {}
  int Find(int iLine) const;
};

class EBreakpointManager final : public EScriptVMCallbackHandler {
public:
  // The chunk sources of script files begin with this; the rest is the
  // file key.
  static const char kSOURCE_PREFIX[];
  enum { kSOURCE_PREFIX_LENGTH = 22 };

  static bool Init();
  static bool Destroy();
  static EBreakpointManager* GetBreakpointManager() { return m_pBreakpointManager; }
  static EBreakpointManager* Get() { return m_pBreakpointManager; }
  static void onInitLua(EScriptVM* pScriptVM);
  static void onShutdownLua();

  // The file key of a chunk source, or null when the chunk is no script
  // file (only "@workresource\scripts\..." sources have one).
  static const char* FileKey(const char* szSource);

  void AddBreakpoint(const char* szFile, int iLine, bool bFlag);
  void RemoveBreakpoint(const char* szFile, int iLine);
  void RemoveAllBreakpointsFromFile(const char* szFile);
  void RemoveAllBreakpoints();
  void Reset() { RemoveAllBreakpoints(); }
  void BreakOnNextExecution(const char* szObjectName);
  void BreakImmediately();
  void StepInto();
  void StepOver();

  const EBreakpointList* FindList(const char* szFile) const;
  int GetNumFiles() const { return (int)m_Breakpoints.GetNumEntries(); }
  // Asked at the start of every script object's run: an empty table answers
  // without hashing the name.
  bool IsBreakOnNextName(const char* szName) const {
    return m_BreakOnNext.GetNumEntries() > 0 && szName && *szName && m_BreakOnNext.Contains(szName);
  }
  EScriptVM* GetScriptVM() const { return m_pScriptVM; }

  void StartScriptRun(const char* szObjectName) override;
  void EndScriptRun(const char* szObjectName) override;
  void StartRunningAllScripts() override;
  void EndRunningAllScripts() override;
  void LuaLineHook(lua_State* L, lua_Debug* ar) override;
  void LuaCallHook(lua_State* L, lua_Debug* ar) override;

private:
  EBreakpointManager();
  ~EBreakpointManager();
  EBreakpointManager(const EBreakpointManager&) = delete;
  EBreakpointManager& operator=(const EBreakpointManager&) = delete;

  bool HaveBreakpoints() const { return m_Breakpoints.GetNumEntries() > 0; }
  bool IsArmed() const;
  bool IsAttached() const;
  void Attach();
  void SwitchLineHook();
  void SwitchCallHookOnWhenNeeded();
  void ChooseCurrentList(const char* szSource);
  void PickCurrentList(const char* szSource);

  static EBreakpointManager* m_pBreakpointManager;

  EHashTable<int> m_BreakOnNext;
  bool m_bBreakImmediately;
  bool m_bStep;
  bool m_bStepOver;
  int m_iStepOverDepth;
  EHashTable<EBreakpointList*> m_Breakpoints;
  EScriptVM* m_pScriptVM;
  EBreakpointList* m_pCurrentList;
  // The function source looked up last and its list (null for a source
  // without a file key too): the hooks meet the same few sources call after
  // call. Cleared whenever lists come or go.
  enum { kCACHED_SOURCE_SIZE = 256 };
  char m_szCachedSource[kCACHED_SOURCE_SIZE];
  EBreakpointList* m_pCachedList;
  int m_iRunAllScriptsDepth;
  int m_iRunScriptDepth;
};
