/*
 * Turns a script debugger's text commands into calls on the script VM, the breakpoint manager, the
 * profiler and the debug manager. A handler receives the argument text and the request, and
 * returns a reply message, or null to let the dispatcher send its default answer. Handlers that
 * need Lua look the script host up on each call because it can be absent, and those that push
 * values on the Lua stack restore its top before they return. Handlers are found by name, first in
 * a constant table and then in a linked list of self-registering records.
 */
#include "DebugServer/DebugCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "DebugServer/BreakpointManager.h"
#include "DebugServer/ScriptProfiler.h"
#include "DebugServer/TWConsole.h"
#include "Game/AppManagers.h"
#include "Lua/lua.h"
#include "Lua/luadebug.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"

// Initialised with a constant, so it is already null when the first record's constructor runs,
// whichever source file holds that record.
EDbgCmdHelper* EDbgCmdHelper::sm_Head = nullptr;
int EDbgCmdHelper::sm_iNum = 0;

// m_pNext takes the old head before the body replaces it, so the list runs from the newest record
// to the oldest. The name pointer is kept, not copied: pass a literal or other text that outlives
// the record.
EDbgCmdHelper::EDbgCmdHelper(DebugCommandHandler pHandler, const char* szName)
    : m_pHandler(pHandler), m_szName(szName), m_pNext(sm_Head) {
  sm_Head = this;
  ++sm_iNum;
}

namespace {

const char kFAILED_REPLY[] = "Failed";
const int kMAX_OBJECT_NAME = 199;
const int kVECTOR_TAG = 12;
// The stack slots a query pushes at most.
const int kSTACK_MARGIN = 8;

// Null before the application managers exist, so callers test the result.
EDebugManager* CommandsManager() { return AppManagers() ? AppManagers()->GetDebugManager() : nullptr; }

// The script host while its interpreter runs.
EScriptVM* ScriptHost() {
  EScriptVM* vm = AppManagers() ? AppManagers()->GetScriptVM() : nullptr;
  // A VM without a Lua state counts as absent, which leaves callers a single null test.
  return vm && vm->IsInitialised() && vm->GetGlobalState() ? vm : nullptr;
}

// sizeof counts the closing NUL, so 7 bytes are sent.
NCMESSAGE* Failed(NCMESSAGE* pRequest) { return EDebugManager::CreateReply(pRequest, kFAILED_REPLY, (int)sizeof(kFAILED_REPLY)); }

// The closing NUL is part of the reply; an empty text is therefore a reply of one byte, not of
// none.
NCMESSAGE* ReplyText(NCMESSAGE* pRequest, const char* szText) {
  return EDebugManager::CreateReply(pRequest, szText, (int)strlen(szText) + 1);
}

// The text goes through "%s" because script code may hold percent signs, which must not be read as
// a format.
void Console(const char* szText) { ScriptConsoleLine("%s", szText); }

// The core splitter holds MAX_PATH - 2 characters and kMAX_SPLITS
// separators and stops the game on anything larger: such texts are refused
// here before it sees them.
class ESafeSplit {
public:
  // A refused text leaves m_pSplit null: Ok() is then false and Num() is 0. Callers must test one
  // of them before they index.
  ESafeSplit(const char* szText, char cSeparator) {
    const size_t uLen = strlen(szText);
    // With a MAX_PATH of 260, a text of 258 characters passes and one of 259 is refused.
    if (uLen >= MAX_PATH - 1) return;
    int iSeparators = 0;
    for (size_t i = 0; i < uLen; ++i)
      if (szText[i] == cSeparator) ++iSeparators;
    if (iSeparators > EStringSplit::kMAX_SPLITS) return;
    m_pSplit.reset(new EStringSplit(szText, cSeparator));
  }
  bool Ok() const { return m_pSplit != nullptr; }
  int Num() const { return m_pSplit ? m_pSplit->GetNumStrings() : 0; }
  // Dereferences the splitter without a test, so it may be used only after Ok(), with an index
  // below Num().
  const char* operator[](int i) const { return (*m_pSplit)[i]; }

private:
  std::unique_ptr<EStringSplit> m_pSplit;
};

// A decimal int: an optional sign, digits, nothing else.
bool ParseInt(const char* szText, int& iValue) {
  if (!szText || !*szText) return false;
  char* pEnd = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would look like a failure.
  errno = 0;
  long l = strtol(szText, &pEnd, 10);
  // "12x" fails because pEnd stops at the x. The range test matters where long has 64 bits:
  // 2147483648 fits there but not in an int.
  if (errno || *pEnd || pEnd == szText || l < -0x7FFFFFFFL - 1 || l > 0x7FFFFFFFL) return false;
  // strtol skips leading blanks by itself, so " 5" would otherwise pass as 5.
  if (szText[0] == ' ' || szText[0] == '\t' || szText[0] == '\n') return false;
  // Written only on success; after a failure the caller's value is unchanged.
  iValue = (int)l;
  return true;
}

// Level 0 is the function running now and higher levels are its callers. lua_getstack returns 0
// past the last level, and negative levels are refused before it is called.
bool GetStackLevel(lua_State* L, int iLevel, lua_Debug& ar) { return iLevel >= 0 && lua_getstack(L, iLevel, &ar); }

// ---- Script text ----

NCMESSAGE* RunLua(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  EScriptVM* vm = ScriptHost();
  if (!vm) return Failed(pRequest);
  Console(szArgs);
  // The outcome of the chunk is not reported: the null return below gets the default answer,
  // whatever the script did.
  vm->RunLuaCommands(szArgs, nullptr, nullptr, 0);
  return nullptr;
}

// Runs the chunk as RunLua does but leaves the console untouched, for commands that should not
// show up there.
NCMESSAGE* RunLuaNoEcho(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  EScriptVM* vm = ScriptHost();
  if (!vm) return Failed(pRequest);
  vm->RunLuaCommands(szArgs, nullptr, nullptr, 0);
  return nullptr;
}

NCMESSAGE* RunLuaGetResult(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  EScriptVM* vm = ScriptHost();
  if (!vm) return Failed(pRequest);
  // The arguments become those of a Lua call: "a, b" runs as "DebugPassbackResults(a, b)". They
  // must therefore be expressions, not statements.
  std::string text = "DebugPassbackResults(";
  text += szArgs;
  text += ")";
  vm->RunLuaCommands(text.c_str(), nullptr, nullptr, 0);
  // ReplyText measures the buffer with strlen, so a NUL in the last byte keeps that scan inside
  // it.
  g_szDbgPassbackBuffer[sizeof(g_szDbgPassbackBuffer) - 1] = 0;
  return ReplyText(pRequest, g_szDbgPassbackBuffer);
}

NCMESSAGE* RunLuaOnLSO(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  EScriptVM* vm = ScriptHost();
  if (!vm) return Failed(pRequest);
  // The first blank divides the script's name from the code: "door open()" runs "open()" on the
  // script named door. A name with a blank in it cannot be addressed this way.
  const char* pBlank = strchr(szArgs, ' ');
  if (!pBlank) {
    Console("Invalid args to RunLuaOnLSO");
    return nullptr;
  }
  char szName[kMAX_OBJECT_NAME + 1];
  int n = (int)(pBlank - szArgs);
  // Keeps the copy and its NUL within the 200 bytes of szName; the search then uses the shortened
  // name.
  if (n > kMAX_OBJECT_NAME) n = kMAX_OBJECT_NAME;
  memcpy(szName, szArgs, (size_t)n);
  szName[n] = 0;
  EScriptObject* pObject = vm->FindScriptByName(szName);
  if (!pObject) {
    Console("Could not find script in RunLuaOnLSO");
    return nullptr;
  }
  Console(szArgs);
  vm->RunLuaCommands(pBlank + 1, pObject, nullptr, 0);
  return nullptr;
}

// ---- Script objects ----

NCMESSAGE* RemoveLSO(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  EScriptVM* vm = ScriptHost();
  if (!vm) return Failed(pRequest);
  // The whole argument is the name. Unknown and protected scripts are reported on the console
  // only, since each path from here returns null and gets the default answer.
  EScriptObject* pObject = vm->FindScriptByName(szArgs);
  if (!pObject) {
    Console("Unknown script name for RemoveLSO");
  } else if (pObject->IsProtected()) {
    ScriptConsoleLine("Cannot remove protected script '%s'", szArgs);
  } else {
    vm->DelayedRemoveScript(pObject);
  }
  return nullptr;
}

NCMESSAGE* GetCurrentLSOList(const char*, const char*, int, NCMESSAGE* pRequest) {
  EScriptVM* vm = ScriptHost();
  // Without a host the debugger gets an empty list instead of a failure.
  if (!vm) return ReplyText(pRequest, "");
  EString list;
  vm->DebugListAllScripts(list);
  return ReplyText(pRequest, list.Length() ? *list : "");
}

NCMESSAGE* GetLuaTableEntries(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  EScriptVM* vm = ScriptHost();
  if (!vm) return nullptr;
  int iLength = 0;
  // The buffer belongs to this handler and is freed once the reply has been built. Its size comes
  // back in iLength, so the text is not measured with strlen.
  char* pText = vm->DebugGetLuaTableEntries(szArgs, iLength);
  if (!pText) return nullptr;
  NCMESSAGE* pReply = EDebugManager::CreateReply(pRequest, pText, iLength);
  free(pText);
  return pReply;
}

// ---- The manager ----

NCMESSAGE* SetManagerOptions(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  ESafeSplit pieces(szArgs, ' ');
  // Options come as pairs of name and value, such as "BreakOnError 1", so an odd number of pieces
  // is refused before any option changes.
  if (!pieces.Ok() || pieces.Num() % 2 != 0) {
    g_ErrorManager.TraceMessagef("Malformed command.");
    return Failed(pRequest);
  }
  EDebugManager* pManager = CommandsManager();
  for (int i = 0; i + 1 < pieces.Num(); i += 2) {
    // The first unknown name ends the loop; pairs before it stay applied and those after it are
    // ignored.
    if (strcmp(pieces[i], "BreakOnError") != 0) break;
    if (pManager) pManager->GetManagerOptions().m_bBreakOnError = pieces[i + 1][0] != '0';
  }
  return nullptr;
}

NCMESSAGE* GetLastError(const char*, const char*, int, NCMESSAGE* pRequest) {
  EDebugManager* pManager = CommandsManager();
  return ReplyText(pRequest, pManager ? pManager->GetLastError() : "None");
}

NCMESSAGE* ExecutionRun(const char*, const char*, int, NCMESSAGE*) {
  // This ends a break: the loop in BreakExecution sees the new state once the Update that
  // dispatched this command returns.
  if (EDebugManager* pManager = CommandsManager()) pManager->SetExecutionState(kDBGSTATE_Running);
  return nullptr;
}

// ---- Stack levels ----

NCMESSAGE* GetCallStack(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  EScriptVM* vm = ScriptHost();
  EDebugManager* pManager = CommandsManager();
  int iLevel = 0;
  // A stack is given only while execution is broken. A missing host or manager, a running game or
  // a bad level all lead to the "0" reply below.
  if (vm && pManager && pManager->GetExecutionState() == kDBGSTATE_Broken && ParseInt(szArgs, iLevel)) {
    if (char* pText = vm->GetCallStack(iLevel)) {
      NCMESSAGE* pReply = ReplyText(pRequest, pText);
      free(pText);
      return pReply;
    }
  }
  return ReplyText(pRequest, "0");
}

// The debugger's text of the value on top of the stack.
void AppendValueText(lua_State* L, std::string& out) {
  // Leaves the stack as it found it. A value that fits none of the branches, such as nil, adds
  // nothing, so its field stays empty.
  const int iTag = lua_tag(L, -1);
  if (iTag == gLuaInheritTag) {
    EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(lua_gettop(L)), false, true);
    const char* szName = pObject ? pObject->GetName() : nullptr;
    out += szName ? szName : "(null)";
  } else if (iTag == LUA_TSTRING || iTag == LUA_TNUMBER) {
    // lua_tostring turns a number into a string in its own stack slot, so it works on a copy and
    // the original keeps its type.
    lua_pushvalue(L, -1);
    const char* s = lua_tostring(L, -1);
    out += s ? s : "";
    lua_pop(L, 1);
  } else if (iTag == LUA_TTABLE) {
    out += "(table)";
  } else if (iTag == kVECTOR_TAG) {
    // The components stay zero if the value is not a table. For 1, 2.5 and 0 the text is "1.000000
    // 2.500000 0.000000".
    double v[3] = {0, 0, 0};
    if (lua_istable(L, -1)) {
      static const char* const kFIELDS[] = {"x", "y", "z"};
      for (int i = 0; i < 3; ++i) {
        lua_pushstring(L, kFIELDS[i]);
        // Replaces the key on top with the field's value; the table is at -2 while the key is
        // above it. Raw access runs no tag methods.
        lua_rawget(L, -2);
        v[i] = lua_tonumber(L, -1);
        lua_pop(L, 1);
      }
    }
    char sz[128];
    snprintf(sz, sizeof(sz), "%f %f %f", v[0], v[1], v[2]);
    out += sz;
  } else if (lua_isstring(L, -1)) {
    lua_pushvalue(L, -1);
    const char* s = lua_tostring(L, -1);
    out += s ? s : "";
    lua_pop(L, 1);
  }
}

NCMESSAGE* GetLocals(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  // The count -1 in the "%03d" form used below, so a level that cannot be read differs from one
  // with no locals, which gives "000".
  static const char kNO_LEVEL[] = "-01\x01";
  EScriptVM* vm = ScriptHost();
  lua_State* L = vm ? vm->GetGlobalState() : nullptr;
  lua_Debug ar;
  int iLevel = 0;
  if (!L || !ParseInt(szArgs, iLevel) || !GetStackLevel(L, iLevel, ar) || lua_stackspace(L) < kSTACK_MARGIN)
    return ReplyText(pRequest, kNO_LEVEL);
  const int iTop = lua_gettop(L);
  std::string entries;
  int iCount = 0;
  // Locals are numbered from 1, and a null name marks the end. A name found leaves its value on
  // the stack for the tag and the text.
  for (int i = 1;; ++i) {
    const char* szName = lua_getlocal(L, &ar, i);
    if (!szName) break;
    char szTag[16];
    snprintf(szTag, sizeof(szTag), "%d", lua_tag(L, -1));
    // Each entry is name, 0x02, tag, 0x02, value, 0x02, 0x01. A local n holding 5 gives "n", its
    // tag and "5" with those separators.
    entries += szName;
    entries += '\x02';
    entries += szTag;
    entries += '\x02';
    AppendValueText(L, entries);
    entries += "\x02\x01";
    // Drops the value before the next round, so the stack does not grow with the number of locals.
    lua_settop(L, iTop);
    ++iCount;
  }
  lua_settop(L, iTop);
  char szHead[16];
  // The count goes first, padded to three digits: two locals give "002" and 0x01.
  snprintf(szHead, sizeof(szHead), "%03d\x01", iCount);
  return ReplyText(pRequest, (szHead + entries).c_str());
}

// "level" 0x01 "index" 0x01 chunk.
bool ParseSetLocal(const char* szArgs, int& iLevel, int& iIndex, const char*& szChunk) {
  // Only the first two separators count, so the chunk may contain 0x01 itself and is not held to
  // the length limit of ESafeSplit. "0", "2" and "return 5" mean level 0, local 2 and the new
  // value 5.
  const char* p1 = strchr(szArgs, '\x01');
  if (!p1) return false;
  const char* p2 = strchr(p1 + 1, '\x01');
  if (!p2) return false;
  std::string level(szArgs, p1), index(p1 + 1, p2);
  if (!ParseInt(level.c_str(), iLevel) || !ParseInt(index.c_str(), iIndex)) return false;
  // Points into szArgs and is valid only as long as that text.
  szChunk = p2 + 1;
  return true;
}

NCMESSAGE* SetLocal(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  int iLevel = 0, iIndex = 0;
  const char* szChunk = nullptr;
  if (!ParseSetLocal(szArgs, iLevel, iIndex, szChunk)) return Failed(pRequest);
  EScriptVM* vm = ScriptHost();
  lua_State* L = vm ? vm->GetGlobalState() : nullptr;
  if (!L || lua_stackspace(L) < kSTACK_MARGIN) return Failed(pRequest);
  const int iTop = lua_gettop(L);
  // The chunk runs before the local is looked up, so its side effects remain even if the level or
  // index turns out not to exist.
  if (lua_dostring(L, szChunk) != 0) {
    lua_settop(L, iTop);
    return Failed(pRequest);
  }
  // The first result; none is nil.
  if (lua_gettop(L) == iTop) lua_pushnil(L);
  // Cuts extra results, leaving the new value on top where lua_setlocal takes it from.
  lua_settop(L, iTop + 1);
  lua_Debug ar;
  const char* szName = nullptr;
  if (iIndex >= 1 && GetStackLevel(L, iLevel, ar)) szName = lua_setlocal(L, &ar, iIndex);
  lua_settop(L, iTop);
  if (!szName) return Failed(pRequest);
  std::string reply = std::string("Set local:") + szName;
  return ReplyText(pRequest, reply.c_str());
}

NCMESSAGE* GetLocal(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  ESafeSplit pieces(szArgs, '\x01');
  int iLevel = 0, iIndex = 0;
  // The pieces are a global's name, a level and a local's index: "g", "0" and "2" copy local 2 of
  // level 0 into the global g.
  if (!pieces.Ok() || pieces.Num() != 3 || !ParseInt(pieces[1], iLevel) || !ParseInt(pieces[2], iIndex))
    return Failed(pRequest);
  EScriptVM* vm = ScriptHost();
  lua_State* L = vm ? vm->GetGlobalState() : nullptr;
  if (!L || lua_stackspace(L) < kSTACK_MARGIN) return Failed(pRequest);
  const int iTop = lua_gettop(L);
  lua_Debug ar;
  const char* szLocal = nullptr;
  if (iIndex >= 1 && GetStackLevel(L, iLevel, ar)) szLocal = lua_getlocal(L, &ar, iIndex);
  if (!szLocal) {
    lua_settop(L, iTop);
    return Failed(pRequest);
  }
  std::string reply = std::string("Set global:") + pieces[0] + " = local:" + szLocal;
  // Pops the value that lua_getlocal left on top and stores it under the requested name.
  lua_setglobal(L, pieces[0]);
  lua_settop(L, iTop);
  return ReplyText(pRequest, reply.c_str());
}

// ---- Execution and breakpoints ----

NCMESSAGE* StepInto(const char*, const char*, int, NCMESSAGE*) {
  // Without a breakpoint manager this does nothing, and the debugger still gets the default
  // answer. The other execution commands below act alike.
  if (EBreakpointManager* b = EBreakpointManager::Get()) b->StepInto();
  return nullptr;
}

NCMESSAGE* StepOver(const char*, const char*, int, NCMESSAGE*) {
  if (EBreakpointManager* b = EBreakpointManager::Get()) b->StepOver();
  return nullptr;
}

NCMESSAGE* BreakOnNextExecution(const char*, const char* szArgs, int, NCMESSAGE*) {
  if (EBreakpointManager* b = EBreakpointManager::Get()) b->BreakOnNextExecution(szArgs);
  return nullptr;
}

NCMESSAGE* BreakImmediately(const char*, const char*, int, NCMESSAGE*) {
  if (EBreakpointManager* b = EBreakpointManager::Get()) b->BreakImmediately();
  return nullptr;
}

// The pieces of a breakpoint command: split at 0x01 when that gives the
// count, else at blanks.
bool SplitBreakpointArgs(const char* szArgs, int iCount, std::unique_ptr<ESafeSplit>& pieces) {
  // Trying 0x01 first lets a file name contain blanks: "my file.lua", "12" and "1" stay three
  // pieces. The blank form "a.lua 12 1" works only if the name has none.
  pieces.reset(new ESafeSplit(szArgs, '\x01'));
  if (pieces->Ok() && pieces->Num() == iCount) return true;
  pieces.reset(new ESafeSplit(szArgs, ' '));
  return pieces->Ok() && pieces->Num() == iCount;
}

NCMESSAGE* AddBreakpoint(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  std::unique_ptr<ESafeSplit> pieces;
  int iLine = 0, iFlag = 0;
  // The split is tested first because the pieces may be indexed only when their number is right.
  // They are file, line and a flag, where any nonzero number means true.
  if (!SplitBreakpointArgs(szArgs, 3, pieces) || !ParseInt((*pieces)[1], iLine) || !ParseInt((*pieces)[2], iFlag)) {
    g_ErrorManager.TraceMessagef("malformed command");
    return Failed(pRequest);
  }
  if (EBreakpointManager* b = EBreakpointManager::Get()) b->AddBreakpoint((*pieces)[0], iLine, iFlag != 0);
  return nullptr;
}

NCMESSAGE* RemoveBreakpoint(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  std::unique_ptr<ESafeSplit> pieces;
  int iLine = 0;
  if (!SplitBreakpointArgs(szArgs, 2, pieces) || !ParseInt((*pieces)[1], iLine)) {
    g_ErrorManager.TraceMessagef("Malformed command.");
    return Failed(pRequest);
  }
  if (EBreakpointManager* b = EBreakpointManager::Get()) b->RemoveBreakpoint((*pieces)[0], iLine);
  return nullptr;
}

NCMESSAGE* RemoveAllBreakpointFromFile(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  // The whole argument is the file name, so a separator means that more fields were sent than this
  // command takes.
  if (strchr(szArgs, '\x01')) {
    g_ErrorManager.TraceMessagef("Malformed command.");
    return Failed(pRequest);
  }
  if (EBreakpointManager* b = EBreakpointManager::Get()) b->RemoveAllBreakpointsFromFile(szArgs);
  return nullptr;
}

NCMESSAGE* RemoveAllBreakpoint(const char*, const char*, int, NCMESSAGE*) {
  if (EBreakpointManager* b = EBreakpointManager::Get()) b->RemoveAllBreakpoints();
  return nullptr;
}

// ---- The profiler ----

NCMESSAGE* StartScriptProfile(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  EScriptProfiler* p = EScriptProfiler::GetProfiler();
  if (!p) return Failed(pRequest);
  // StartProfileRun writes its answer here, so the size comes from the profiler's own constant.
  char szReply[EScriptProfiler::kREPLY_SIZE];
  p->StartProfileRun(szArgs, szReply);
  return ReplyText(pRequest, szReply);
}

NCMESSAGE* EndScriptProfile(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  EScriptProfiler* p = EScriptProfiler::GetProfiler();
  if (!p) return ReplyText(pRequest, "Not Profiling");
  // The profiler builds this reply itself, which is why it is handed the request.
  return p->EndProfileRun(szArgs, pRequest);
}

struct DebugCommandRow {
  const char* m_szName;
  DebugCommandHandler m_pHandler;
};

// Order matters only for equal names, where the first row wins. SetLocal and GetLocal have no row
// and are reached through the records below.
const DebugCommandRow DebugCommands[] = {
    {"RunLua", RunLua},
    {"RunLuaNoEcho", RunLuaNoEcho},
    {"RunLuaGetResult", RunLuaGetResult},
    {"RunLuaOnLSO", RunLuaOnLSO},
    {"RemoveLSO", RemoveLSO},
    {"GetCurrentLSOList", GetCurrentLSOList},
    {"SetManagerOptions", SetManagerOptions},
    {"GetLuaTableEntries", GetLuaTableEntries},
    {"GetLastError", GetLastError},
    {"GetCallStack", GetCallStack},
    {"GetLocals", GetLocals},
    {"ExecutionRun", ExecutionRun},
    {"StepInto", StepInto},
    {"StepOver", StepOver},
    {"BreakOnNextExecution", BreakOnNextExecution},
    {"BreakImmediately", BreakImmediately},
    {"AddBreakpoint", AddBreakpoint},
    {"RemoveBreakpoint", RemoveBreakpoint},
    {"RemoveAllBreakpointFromFile", RemoveAllBreakpointFromFile},
    {"RemoveAllBreakpoint", RemoveAllBreakpoint},
    {"StartScriptProfile", StartScriptProfile},
    {"EndScriptProfile", EndScriptProfile},
};

// GetLocals also has a row in the table, which is found first; both lead to the same handler.
EDbgCmdHelper s_GetLocalsCommand(GetLocals, "GetLocals");
EDbgCmdHelper s_SetLocalCommand(SetLocal, "SetLocal");
EDbgCmdHelper s_GetLocalCommand(GetLocal, "GetLocal");

}  // namespace

// Call once per manager, which must not be null: registration appends without looking for
// duplicates, and the dispatcher takes the first match.
void RegisterDebugCommands(EDebugManager* pManager) {
  for (const DebugCommandRow& row : DebugCommands) pManager->RegisterDebugCommand(row.m_szName, row.m_pHandler);
  for (EDbgCmdHelper* h = EDbgCmdHelper::sm_Head; h; h = h->m_pNext) pManager->RegisterDebugCommand(h->m_szName, h->m_pHandler);
}

// Searches in the order of registration, so it finds the same handler that the dispatcher would
// run. Names must match exactly, including case.
DebugCommandHandler FindDebugCommandHandler(const char* szName) {
  if (!szName) return nullptr;
  for (const DebugCommandRow& row : DebugCommands)
    if (strcmp(row.m_szName, szName) == 0) return row.m_pHandler;
  for (EDbgCmdHelper* h = EDbgCmdHelper::sm_Head; h; h = h->m_pNext)
    if (strcmp(h->m_szName, szName) == 0) return h->m_pHandler;
  return nullptr;
}
