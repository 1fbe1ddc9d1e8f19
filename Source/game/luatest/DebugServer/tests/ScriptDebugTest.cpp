// The debugger against the real script host: script files from a temporary
// game folder, the server on free loopback ports, a test client, and a game
// thread that runs frames while the client drives the breaks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DebugClient.h"
#include "DebugServerFixture.h"
#include "DebugServer/BreakpointManager.h"
#include "DebugServer/DebugCommands.h"
#include "DebugServer/DebugManager.h"
#include "DebugServer/ScriptProfiler.h"
#include "Game/PCGameApp.h"
#include "Lua/lua.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/Profiler.h"

namespace {
using namespace debug_client;

// What the hooks were at the moment a script called ProbeHooks().
std::string g_Probes;
int ProbeHooks(lua_State*) {
  EScriptVM* vm = EScriptVM::m_spScriptVM;
  g_Probes += vm->DebugIsLineHookInstalled() ? 'L' : 'l';
  g_Probes += vm->DebugIsCallHookInstalled() ? 'C' : 'c';
  g_Probes += ' ';
  return 0;
}
ELuaHelper s_ProbeHooks(ProbeHooks, "ProbeHooks");

int64_t g_FakeNow = 0;
int64_t FakeClock() { return g_FakeNow += 1000; }  // one millisecond a read

const char kBase[] =
    "function Base()\n"
    "  local o = CreateObject(nil)\n"
    "  o.setState = function(self, s) APISetState(self, s) end\n"
    "  o.SetState = o.setState\n"
    "  return o\n"
    "end\n";

// Line numbers matter: the tests break on them.
const char kLoop[] =
    "function Loop()\n"                              // 1
    "  local o = CreateObject(\"Base\")\n"           // 2
    "  o.helper = function(self, v)\n"               // 3
    "    local w = v * 2\n"                          // 4
    "    return w\n"                                 // 5
    "  end\n"                                        // 6
    "  o.initialState = function(self)\n"            // 7
    "    while 1 do\n"                               // 8
    "      local a = 1\n"                            // 9
    "      local b = 2\n"                            // 10
    "      local c = 3\n"                            // 11
    "      c = self:helper(a)\n"                     // 12
    "      self.count = (self.count or 0) + c\n"     // 13
    "      ProbeHooks()\n"                           // 14
    "      Yield()\n"                                // 15
    "    end\n"                                      // 16
    "  end\n"                                        // 17
    "  o.empty = {}\n"                               // 18
    "  return o\n"                                   // 19
    "end\n";                                         // 20

const char kProf[] =
    "function f(n)\n"
    "  if n > 0 then f(n - 1) end\n"
    "end\n"
    "function Prof()\n"
    "  local o = CreateObject(\"Base\")\n"
    "  o.initialState = function(self)\n"
    "    while 1 do\n"
    "      f(3)\n"
    "      Yield()\n"
    "    end\n"
    "  end\n"
    "  return o\n"
    "end\n";

const char kLoopSource[] = "@workresource\\scripts\\dbg\\loop.lua";

class ScriptDebug : public DebugServerFixture {
protected:
  void SetUp() override {
    g_Probes.clear();
    char tmpl[] = "/tmp/quillomar-scriptdebug-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    m_Dir = tmpl;
    WriteFile("scripts/Base.lua", kBase);
    WriteFile("scripts/dbg/Loop.lua", kLoop);
    WriteFile("scripts/dbg/Prof.lua", kProf);
    gFile->AddReadPath(m_Dir.c_str(), true);
    ASSERT_NO_FATAL_FAILURE(CreateManager());
    ASSERT_NO_FATAL_FAILURE(StartManager());
    vm = m_App.GetScriptVM();
    vm->Initialise();
    m_pManager->onInitLua();
  }
  void TearDown() override {
    if (m_Game.joinable()) m_Game.join();
    m_pClient.reset();
    if (vm->IsInitialised()) vm->Shutdown();
    DestroyManager();
    Profile_SetClock(nullptr);
    std::string cmd = "rm -rf '" + m_Dir + "'";
    EXPECT_EQ(0, system(cmd.c_str()));
  }
  void WriteFile(const std::string& rel, const std::string& text) {
    std::string path = m_Dir + "/" + rel;
    for (size_t i = m_Dir.size() + 1; i < path.size(); ++i)
      if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    std::ofstream(path, std::ios::binary) << text;
  }
  EScriptObject* Create(const char* szClass, const char* szName) {
    EScriptObject* o = vm->CreateScriptObject(szClass, szName, nullptr, nullptr, false, false, true, false);
    if (!o) {
      std::lock_guard<std::mutex> lock(g_TraceLock);
      for (const std::string& t : g_Traces) fprintf(stderr, "trace: %s\n", t.c_str());
    }
    return o;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      vm->RunAllScripts();
      vm->DestroyDeletedScriptObjects();
      m_pManager->Update();
    }
  }
  // The game runs frames on its own thread; the test thread is the debugger.
  void FramesOnGameThread(int n) {
    m_bGameDone = false;
    m_Game = std::thread([this, n] {
      Frames(n);
      m_bGameDone = true;
    });
  }
  void JoinGame() { m_Game.join(); }
  void Attach() {
    m_pClient.reset(new Client(m_wPort));
    ASSERT_TRUE(m_pClient->m_bConnected);
    ASSERT_TRUE(m_pClient->Greet());
    ASSERT_EQ(Event(8), PumpFor(*m_pClient, 5).data);
  }
  // Between frames: the test thread runs the manager.
  std::string Ask(const std::string& text, uint32_t value = 1) {
    m_pClient->Command(text, value);
    return PumpFor(*m_pClient, 3).data;
  }
  // While the game thread sits in a break: it answers.
  std::string AskBroken(const std::string& text, uint32_t value = 1) {
    m_pClient->Command(text, value);
    Frame f = m_pClient->ReadType(3);
    EXPECT_TRUE(f.ok) << text;
    return f.data;
  }
  // Waits for a breakpoint stop and returns its line ("" when none came).
  std::string NextBreakLine() {
    Frame d = m_pClient->ReadType(8);
    if (!d.ok) return "";
    EXPECT_EQ(Event(0), d.data);
    // A resume sent before the stop comes first.
    Frame e;
    do e = m_pClient->ReadType(5); while (e.ok && e.data == Event(8));
    EXPECT_EQ(Event(7), e.data.substr(0, 4));
    m_LastLocation = e.data;
    std::string loc = e.data.substr(4);
    if (!loc.empty() && loc.back() == '\0') loc.pop_back();
    size_t bar = loc.rfind('\x01');
    return bar == std::string::npos ? "" : loc.substr(bar + 1);
  }
  std::string Global(const char* szName) {
    lua_State* L = vm->GetGlobalState();
    lua_getglobal(L, szName);
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "nil";
    lua_pop(L, 1);
    return s;
  }

  EScriptVM* vm = nullptr;
  std::unique_ptr<Client> m_pClient;
  std::thread m_Game;
  std::atomic<bool> m_bGameDone{false};
  std::string m_LastLocation;
  std::string m_Dir;
};

// A reply text with its NUL.
std::string Z(const std::string& s) { return s + '\0'; }
const std::string kOkay = Z("Okay :)");
const std::string kFailedReply = Z("Failed");

TEST_F(ScriptDebug, BreakpointStopsReadsAndSetsLocalsThenRuns) {
  ASSERT_NE(nullptr, Create("dbg.Loop", "loop1"));
  Frames(1);  // the state function is already running when the breakpoint comes
  Attach();
  EXPECT_EQ(kOkay, Ask("SetManagerOptions BreakOnError 1"));
  EXPECT_EQ(kOkay, Ask("AddBreakpoint dbg\\loop.lua 12 1"));
  FramesOnGameThread(1);
  EXPECT_EQ("13", NextBreakLine());
  const std::string tail = std::string("\x01") + kLoopSource + "\x01" "13" + '\0';
  ASSERT_GE(m_LastLocation.size(), tail.size());
  EXPECT_EQ(tail, m_LastLocation.substr(m_LastLocation.size() - tail.size()));

  std::string locals = AskBroken("GetLocals 0");
  ASSERT_GE(locals.size(), 5u);
  EXPECT_TRUE(isdigit(locals[0]) && isdigit(locals[1]) && isdigit(locals[2]));
  EXPECT_EQ('\x01', locals[3]);
  EXPECT_EQ("004", locals.substr(0, 3));
  EXPECT_NE(std::string::npos, locals.find(std::string("a\x02" "2\x02" "1\x02\x01")));
  EXPECT_NE(std::string::npos, locals.find(std::string("self\x02", 5) + std::to_string(gLuaInheritTag) + "\x02loop1\x02\x01"));
  EXPECT_EQ('\0', locals.back());

  std::string stack = AskBroken("GetCallStack 0");
  EXPECT_NE(std::string::npos, stack.find(std::string(kLoopSource) + "\x01" "13"));
  EXPECT_EQ('\x02', stack[stack.find_first_not_of("0123456789")]);

  EXPECT_EQ(Z("Set local:a"), AskBroken(std::string("SetLocal 0\x01" "2\x01" "return 7, 8")));
  EXPECT_EQ(Z("Set global:g = local:a"), AskBroken(std::string("GetLocal g\x01" "0\x01" "2")));
  EXPECT_EQ(kFailedReply, AskBroken(std::string("SetLocal 0\x01" "99\x01" "return 1")));
  EXPECT_EQ(kFailedReply, AskBroken(std::string("SetLocal 0\x01" "2\x01" "return (")));
  EXPECT_EQ(kFailedReply, AskBroken(std::string("GetLocal g\x01" "0")));

  m_pClient->Command("ExecutionRun", 2);
  EXPECT_EQ(Event(8), m_pClient->ReadType(5).data);
  EXPECT_EQ(kOkay, m_pClient->ReadType(3).data);
  JoinGame();
  EXPECT_EQ("7", Global("g"));
  EXPECT_EQ(kDBGSTATE_Running, m_pManager->GetExecutionState());
}

TEST_F(ScriptDebug, BlankAndSeparatorFormsAddOneBreakpoint) {
  Attach();
  EXPECT_EQ(kOkay, Ask("AddBreakpoint dbg\\loop.lua 12 1"));
  EXPECT_EQ(kOkay, Ask(std::string("AddBreakpoint dbg\\loop.lua\x01" "12\x01" "0")));
  EXPECT_EQ(kOkay, Ask(std::string("AddBreakpoint dir with blanks\\x.lua\x01" "3\x01" "0")));
  EBreakpointManager* b = EBreakpointManager::Get();
  ASSERT_NE(nullptr, b->FindList("dbg\\loop.lua"));
  EXPECT_EQ(1, (int)b->FindList("dbg\\loop.lua")->Num());
  EXPECT_EQ(1u, b->FindList("dbg\\loop.lua")->operator[](0).m_bFlag);  // the first flag stays
  ASSERT_NE(nullptr, b->FindList("dir with blanks\\x.lua"));
  EXPECT_EQ(kOkay, Ask("RemoveBreakpoint dbg\\loop.lua 12"));
  EXPECT_EQ(nullptr, b->FindList("dbg\\loop.lua"));
  EXPECT_EQ(kOkay, Ask("RemoveAllBreakpointFromFile dir with blanks\\x.lua"));
  EXPECT_EQ(0, b->GetNumFiles());
  EXPECT_EQ(kOkay, Ask("RemoveAllBreakpointFromFile"));  // the empty key names no file
}

TEST_F(ScriptDebug, StepOverStaysInTheFunctionAndLeavesToTheCaller) {
  ASSERT_NE(nullptr, Create("dbg.Loop", "loop1"));
  Attach();
  EXPECT_EQ(kOkay, Ask("SetManagerOptions BreakOnError 1"));
  EXPECT_EQ(kOkay, Ask("AddBreakpoint dbg\\loop.lua 11 0"));
  FramesOnGameThread(2);
  EXPECT_EQ("12", NextBreakLine());  // c = self:helper(a)
  AskBroken("StepOver");
  EXPECT_EQ("13", NextBreakLine());  // not inside helper
  EXPECT_EQ(kOkay, AskBroken("RemoveAllBreakpoint"));
  EXPECT_EQ(kOkay, AskBroken("AddBreakpoint dbg\\loop.lua 4 0"));
  AskBroken("ExecutionRun");
  EXPECT_EQ("5", NextBreakLine());  // return w, in the next frame
  AskBroken("StepOver");
  EXPECT_EQ("13", NextBreakLine());  // the caller's next line
  AskBroken("RemoveAllBreakpoint");
  AskBroken("ExecutionRun");
  JoinGame();
  EXPECT_EQ(kDBGSTATE_Running, m_pManager->GetExecutionState());
}

TEST_F(ScriptDebug, StepAtTheEndOfARunIsDroppedBreakOnNextStopsTheNamedObject) {
  ASSERT_NE(nullptr, Create("dbg.Loop", "loop1"));
  ASSERT_NE(nullptr, Create("dbg.Loop", "loop2"));
  Attach();
  EXPECT_EQ(kOkay, Ask("SetManagerOptions BreakOnError 1"));
  EXPECT_EQ(kOkay, Ask("AddBreakpoint dbg\\loop.lua 14 0"));
  FramesOnGameThread(1);
  EXPECT_EQ("15", NextBreakLine());  // Yield(): the run ends inside it
  AskBroken("RemoveAllBreakpoint");
  AskBroken("StepInto");
  // loop2 runs its whole turn: no break follows.
  JoinGame();
  EXPECT_EQ(kDBGSTATE_Running, m_pManager->GetExecutionState());
  Frame none = m_pClient->ReadType(8, 200);
  EXPECT_FALSE(none.ok);

  EXPECT_EQ(kOkay, Ask("BreakOnNextExecution loop2"));
  FramesOnGameThread(1);
  EXPECT_EQ("15", NextBreakLine());  // loop2's next run: it goes on from Yield()
  std::string locals = AskBroken("GetLocals 0");
  EXPECT_NE(std::string::npos, locals.find("\x02loop2\x02"));
  AskBroken("ExecutionRun");
  JoinGame();
}

TEST_F(ScriptDebug, HooksStayOffUntilNeeded) {
  ASSERT_NE(nullptr, Create("dbg.Loop", "loop1"));
  EBreakpointManager* b = EBreakpointManager::Get();
  ASSERT_NE(nullptr, b);
  Frames(1);
  EXPECT_EQ(nullptr, vm->GetScriptVMCallbackHandler());
  EXPECT_EQ("lc ", g_Probes);

  // A breakpoint in a file that does not run: the call hook, no line hook.
  g_Probes.clear();
  b->AddBreakpoint("dbg\\other.lua", 3, false);
  EXPECT_EQ(b, vm->GetScriptVMCallbackHandler());
  Frames(2);
  EXPECT_EQ("lC lC ", g_Probes);
  EXPECT_FALSE(vm->DebugIsLineHookInstalled());

  // One in the running file: its functions run with the line hook on (the
  // probe, a native, sees it off: entering a native chooses no file); the
  // end of the pass turns it off. The stops themselves are shown end to end.
  g_Probes.clear();
  b->AddBreakpoint("dbg\\loop.lua", 100, false);
  Frames(1);
  EXPECT_EQ("lC ", g_Probes);
  EXPECT_FALSE(vm->DebugIsLineHookInstalled());
  EXPECT_TRUE(vm->DebugIsCallHookInstalled());

  // Nothing armed: the pass ends with both hooks off and the manager gone.
  b->RemoveAllBreakpoints();
  Frames(1);
  EXPECT_FALSE(vm->DebugIsCallHookInstalled());
  EXPECT_EQ(nullptr, vm->GetScriptVMCallbackHandler());

  // An unknown break-on-next name stays armed, and the manager with it.
  b->BreakOnNextExecution("nobody");
  Frames(2);
  EXPECT_TRUE(b->IsBreakOnNextName("nobody"));
  EXPECT_EQ(b, vm->GetScriptVMCallbackHandler());

  // Breakpoints survive a level load; the manager attaches to the new host.
  vm->Shutdown();
  m_pManager->onShutdownLua();
  b->AddBreakpoint("dbg\\loop.lua", 100, false);
  vm->Initialise();
  m_pManager->onInitLua();
  EXPECT_EQ(b, vm->GetScriptVMCallbackHandler());
  EXPECT_NE(nullptr, b->FindList("dbg\\loop.lua"));

  testing::internal::CaptureStderr();
  EXPECT_FALSE(EBreakpointManager::Init());
  EXPECT_EQ("ERROR: BreakpointManager already initialized\r\n", testing::internal::GetCapturedStderr());
}

// The game's shut-down stops the debug server before the scripts' own
// shut-down hook runs: the interpreter keeps no handler to call into the
// breakpoint manager that the server's shut-down destroys.
TEST_F(ScriptDebug, ServerStoppedBeforeTheInterpreterLeavesItNoHandler) {
  ASSERT_NE(nullptr, Create("dbg.Loop", "loop1"));
  EBreakpointManager::Get()->AddBreakpoint("dbg\\loop.lua", 100, false);
  Frames(1);
  ASSERT_NE(nullptr, vm->GetScriptVMCallbackHandler());
  m_pManager->Shutdown(true);
  EXPECT_EQ(nullptr, EBreakpointManager::Get());
  EXPECT_EQ(nullptr, vm->GetScriptVMCallbackHandler());
  // Scripts still run (the shut-down hook): no call reaches the old manager.
  vm->RunAllScripts();
  vm->DestroyDeletedScriptObjects();
}

TEST_F(ScriptDebug, FileKeysComeOnlyFromScriptFileSources) {
  struct Case {
    const char* source;
    const char* key;
  } cases[] = {
      {"@workresource\\scripts\\dbg\\loop.lua", "dbg\\loop.lua"},
      {"@workresource\\scripts\\", ""},
      {"@x", nullptr},  // shorter than the prefix: never read past its end
      {"@", nullptr},
      {"=C", nullptr},
      {"return 1", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const char* key = EBreakpointManager::FileKey(c.source);
    if (!c.key)
      EXPECT_EQ(nullptr, key) << (c.source ? c.source : "(null)");
    else
      EXPECT_STREQ(c.key, key);
  }
}

TEST_F(ScriptDebug, RepliesToQueriesAndObjectCommands) {
  EScriptObject* loop = Create("dbg.Loop", "loop1");
  EScriptObject* guard = Create("dbg.Loop", "guard");
  ASSERT_TRUE(loop && guard);
  guard->SetFlag(EScriptObject::kFLAG_Protected, true);
  Attach();
  EXPECT_EQ(Z("0"), Ask("GetCallStack 0"));
  EXPECT_EQ(Z("0"), Ask("GetCallStack x"));
  EXPECT_EQ(Z("-01\x01"), Ask("GetLocals 0"));
  EXPECT_EQ(Z("-01\x01"), Ask("GetLocals nine"));
  EXPECT_EQ(std::string("", 1), Ask("GetLuaTableEntries loop1.empty"));
  EXPECT_EQ(kOkay, Ask("GetLuaTableEntries nobody.x"));
  EXPECT_EQ(Z("None"), Ask("GetLastError"));
  EXPECT_EQ(Z("1.000000 'a' "), Ask("RunLuaGetResult 1, 'a'"));

  std::string list = Ask("GetCurrentLSOList");
  EXPECT_EQ(0u, list.find("loop1\x01"));
  EXPECT_NE(std::string::npos, list.find("\nguard\x01"));
  EXPECT_EQ(std::string("\n", 2), list.substr(list.size() - 2));

  EXPECT_EQ(kOkay, Ask("RunLuaOnLSO loop1"));
  EXPECT_TRUE(WaitForTrace("Invalid args to RunLuaOnLSO", 0));
  EXPECT_EQ(kOkay, Ask("RunLuaOnLSO nobody x = 1"));
  EXPECT_TRUE(WaitForTrace("Could not find script in RunLuaOnLSO", 0));
  EXPECT_EQ(kOkay, Ask("RunLuaOnLSO loop1 self.marked = 5"));
  EXPECT_EQ(Z("5.000000 "), Ask("RunLuaGetResult gLSO.loop1.marked"));
  EXPECT_EQ(kOkay, Ask("RunLuaNoEcho seen = 'yes'"));
  EXPECT_EQ("yes", Global("seen"));

  EXPECT_EQ(kOkay, Ask("RemoveLSO guard"));
  EXPECT_TRUE(WaitForTrace("Cannot remove protected script 'guard'", 0));
  EXPECT_EQ(kOkay, Ask("RemoveLSO nobody"));
  EXPECT_TRUE(WaitForTrace("Unknown script name for RemoveLSO", 0));
  EXPECT_EQ(kOkay, Ask("RemoveLSO loop1"));
  Frames(1);
  EXPECT_EQ(nullptr, vm->FindScriptByName("loop1"));
  EXPECT_NE(nullptr, vm->FindScriptByName("guard"));
}

TEST_F(ScriptDebug, MalformedArgumentsAreRefused) {
  Attach();
  EXPECT_EQ(kFailedReply, Ask("AddBreakpoint dbg\\loop.lua 12"));
  EXPECT_TRUE(WaitForTrace("malformed command", 0));
  EXPECT_EQ(kFailedReply, Ask("AddBreakpoint dbg\\loop.lua twelve 1"));
  EXPECT_EQ(kFailedReply, Ask("RemoveBreakpoint a b c"));
  EXPECT_EQ(kFailedReply, Ask(std::string("RemoveAllBreakpointFromFile a\x01" "b")));
  EXPECT_EQ(kFailedReply, Ask("SetManagerOptions BreakOnError"));
  EXPECT_TRUE(WaitForTrace("Malformed command.", 0));

  // Too long or too many separators for the splitter: refused, not split.
  EXPECT_EQ(kFailedReply, Ask("AddBreakpoint " + std::string(5000, 'a') + " 1 1"));
  EXPECT_EQ(kFailedReply, Ask("SetManagerOptions" + std::string(40, ' ')));
  std::string many = "x";
  for (int i = 0; i < 20; ++i) many += "\x01y";
  EXPECT_EQ(kFailedReply, Ask("GetLocal " + many));
  EXPECT_EQ(0, EBreakpointManager::Get()->GetNumFiles());

  EXPECT_EQ(kOkay, Ask("SetManagerOptions BreakOnError 1"));
  EXPECT_TRUE(m_pManager->GetManagerOptions().m_bBreakOnError);
  EXPECT_EQ(kOkay, Ask("SetManagerOptions BreakOnError 0"));
  EXPECT_FALSE(m_pManager->GetManagerOptions().m_bBreakOnError);
  EXPECT_EQ(kOkay, Ask("SetManagerOptions BreakOnError  Other 0"));  // an empty value turns it on
  EXPECT_TRUE(m_pManager->GetManagerOptions().m_bBreakOnError);
}

TEST_F(ScriptDebug, LastDebuggerLeavingClearsBreakpoints) {
  Attach();
  EXPECT_EQ(kOkay, Ask("AddBreakpoint dbg\\loop.lua 12 1"));
  EXPECT_EQ(EBreakpointManager::Get(), vm->GetScriptVMCallbackHandler());
  m_pClient->Close();
  EXPECT_TRUE(PumpUntil([&] { return !m_pManager->IsDebuggerAttached(); }));
  EXPECT_EQ(0, EBreakpointManager::Get()->GetNumFiles());
  EXPECT_EQ(nullptr, vm->GetScriptVMCallbackHandler());
  EXPECT_FALSE(vm->DebugIsCallHookInstalled());
}

// Reads the report into key -> "calls self inclusive".
std::map<std::string, std::string> ReportEntries(const std::string& report, std::string& head) {
  std::map<std::string, std::string> out;
  size_t p = report.find('\x01');
  p = report.find('\x01', p + 1);
  head = report.substr(0, p + 1);
  for (size_t q = p + 1; q < report.size();) {
    size_t sep = report.find('\x02', q), end = report.find('\x03', q);
    if (sep == std::string::npos || end == std::string::npos) break;
    out[report.substr(q, sep - q)] = report.substr(sep + 1, end - sep - 1);
    q = end + 1;
  }
  return out;
}

// A profiled name too long for the busy reply is cut there; the reply keeps
// its closing quote and its size.
TEST_F(ScriptDebug, ProfilerBusyReplyCutsALongNameBeforeTheQuote) {
  Attach();
  const std::string name(995, 'n');
  EXPECT_EQ(Z("success\x01" + name), Ask("StartScriptProfile " + name));
  const std::string busy = Ask("StartScriptProfile other");
  const std::string head = "failed\x01" "Already profiling script '";
  EXPECT_EQ(Z(head + name.substr(0, EScriptProfiler::kREPLY_SIZE - 1 - head.size() - 1) + "'"), busy);
  EXPECT_EQ(size_t(EScriptProfiler::kREPLY_SIZE), busy.size());
  Ask("EndScriptProfile " + name);
}

TEST_F(ScriptDebug, ProfilerCountsCallsAndTimesOfOneObject) {
  Profile_SetClock(FakeClock);
  ASSERT_NE(nullptr, Create("dbg.Prof", "prof"));
  ASSERT_NE(nullptr, Create("dbg.Loop", "loop1"));
  Attach();
  EXPECT_EQ(Z("Not Profiling"), Ask("EndScriptProfile prof"));
  EXPECT_EQ(Z("success\x01prof"), Ask("StartScriptProfile prof"));
  EXPECT_EQ(Z("failed\x01" "Already profiling script 'prof'"), Ask("StartScriptProfile loop1"));
  EXPECT_EQ(Z("The script being profiled 'prof' does not match the one you passed in 'x'"),
            Ask("EndScriptProfile x"));
  // Breakpoints cannot take the handler during the run.
  EXPECT_EQ(kOkay, Ask("AddBreakpoint dbg\\loop.lua 12 1"));
  EXPECT_EQ(EScriptProfiler::GetProfiler(), vm->GetScriptVMCallbackHandler());

  Frames(1);
  std::string report = Ask("EndScriptProfile prof");
  ASSERT_FALSE(report.empty());
  EXPECT_NE('\0', report.back());
  std::string head;
  std::map<std::string, std::string> entries = ReportEntries(report, head);
  // Every read of the clock is 1 ms on; each return is 1 ms after the event
  // before it. f(3) recurses to f(0): four returns of f, each counted in
  // every f below it and in the state function. The fifth return is the
  // host's look-up of the state function (the "index" tag method), before
  // the state function is on the stack; Yield has not returned yet.
  EXPECT_EQ(std::string("5.000000\x01" "4\x01", 11), head) << report;
  EXPECT_EQ("1 1.000000 1.000000", entries["=C:index"]);
  EXPECT_EQ("1 0.000000 0.000000", entries["=C:Yield"]);
  const std::string fKey = "@workresource\\scripts\\dbg\\prof.lua:f";
  ASSERT_TRUE(entries.count(fKey)) << report;
  EXPECT_EQ("4 4.000000 10.000000", entries[fKey]);
  bool stateSeen = false;
  for (auto& e : entries)
    if (e.second == "1 0.000000 4.000000") stateSeen = true;
  EXPECT_TRUE(stateSeen) << report;
  EXPECT_EQ(nullptr, vm->GetScriptVMCallbackHandler());  // the handler of before, none

  // An object that never runs: an empty report of 11 bytes.
  EXPECT_EQ(Z("success\x01nobody"), Ask("StartScriptProfile nobody"));
  Frames(1);
  EXPECT_EQ(std::string("0.000000\x01" "0\x01", 11), Ask("EndScriptProfile nobody"));

  // A level load ends a run without a report.
  Ask("StartScriptProfile prof");
  vm->Shutdown();
  m_pManager->onShutdownLua();
  vm->Initialise();
  m_pManager->onInitLua();
  EXPECT_EQ(Z("Not Profiling"), Ask("EndScriptProfile prof"));
}

TEST_F(ScriptDebug, ProfileReportIsSentWhole) {
  Profile_SetClock(FakeClock);
  std::string many = "function Many()\n  local o = CreateObject(\"Base\")\n  o.initialState = function(self)\n";
  for (int i = 0; i < 30; ++i) many += "    function_with_a_long_name_" + std::to_string(i) + "()\n";
  many += "    Yield()\n  end\n  return o\nend\n";
  for (int i = 0; i < 30; ++i) many += "function function_with_a_long_name_" + std::to_string(i) + "() end\n";
  WriteFile("scripts/dbg/Many.lua", many);
  ASSERT_NE(nullptr, Create("dbg.Many", "many"));
  Attach();
  Ask("StartScriptProfile many");
  Frames(1);
  std::string report = Ask("EndScriptProfile many");
  std::string head;
  std::map<std::string, std::string> entries = ReportEntries(report, head);
  EXPECT_GT(report.size(), 239u);
  EXPECT_EQ('\x03', report.back());
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(1u, entries.count("@workresource\\scripts\\dbg\\many.lua:function_with_a_long_name_" + std::to_string(i)));
}

#ifdef QUILLOMAR_QDBG
// qdbg with its input and output on pipes, its lines read on a thread.
class QdbgProcess {
public:
  explicit QdbgProcess(uint16_t port) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    m_Pid = fork();
    if (m_Pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::string where = "127.0.0.1:" + std::to_string(port);
      execl(QUILLOMAR_QDBG, "qdbg", where.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_In = in[1];
    m_Reader = std::thread([this, fd = out[0]] {
      std::string line;
      char c;
      while (read(fd, &c, 1) == 1) {
        if (c != '\n') {
          line += c;
          continue;
        }
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Lines.push_back(line);
        line.clear();
        m_Cond.notify_all();
      }
      close(fd);
    });
  }
  ~QdbgProcess() {
    if (m_In >= 0) close(m_In);
    if (m_Pid > 0) {
      kill(m_Pid, SIGTERM);
      waitpid(m_Pid, nullptr, 0);
    }
    if (m_Reader.joinable()) m_Reader.join();
  }
  void Type(const std::string& line) { ASSERT_EQ((ssize_t)line.size() + 1, write(m_In, (line + "\n").c_str(), line.size() + 1)); }
  bool WaitForLine(const std::string& part, int ms = 10000) {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (const std::string& l : m_Lines)
        if (l.find(part) != std::string::npos) return true;
      return false;
    });
  }
  std::string All() {
    std::lock_guard<std::mutex> lock(m_Lock);
    std::string s;
    for (const std::string& l : m_Lines) s += l + "\n";
    return s;
  }
  pid_t m_Pid = -1;

private:
  int m_In = -1;
  std::thread m_Reader;
  std::mutex m_Lock;
  std::condition_variable m_Cond;
  std::vector<std::string> m_Lines;
};

TEST_F(ScriptDebug, QdbgThroughAPipe) {
  ASSERT_NE(nullptr, Create("dbg.Loop", "loop1"));
  QdbgProcess qdbg(m_wPort);
  ASSERT_GT(qdbg.m_Pid, 0);
  // qdbg turns stopping on as it connects.
  ASSERT_TRUE(PumpUntil([&] { return m_pManager->GetManagerOptions().m_bBreakOnError; }, 10000));
  qdbg.Type("break dbg/loop.lua 13");
  ASSERT_TRUE(PumpUntil([&] { return EBreakpointManager::Get()->FindList("dbg\\loop.lua") != nullptr; }, 10000));
  EXPECT_EQ(0, EBreakpointManager::Get()->FindList("dbg\\loop.lua")->operator[](0).m_iLine - 12);
  FramesOnGameThread(1);
  EXPECT_TRUE(qdbg.WaitForLine("dbg\\loop.lua:13 in ")) << qdbg.All();
  qdbg.Type("locals");
  EXPECT_TRUE(qdbg.WaitForLine("a = 1")) << qdbg.All();
  EXPECT_TRUE(qdbg.WaitForLine("self = loop1")) << qdbg.All();
  qdbg.Type("over");
  EXPECT_TRUE(qdbg.WaitForLine("dbg\\loop.lua:14 in ")) << qdbg.All();
  qdbg.Type("run");
  JoinGame();
  EXPECT_EQ(kDBGSTATE_Running, m_pManager->GetExecutionState());
}
#endif

TEST(DebugCommandsTable, HelperRecordsRunGetLocalSetLocalGetLocals) {
  ASSERT_EQ(3, EDbgCmdHelper::sm_iNum);
  std::vector<std::string> names;
  for (EDbgCmdHelper* h = EDbgCmdHelper::sm_Head; h; h = h->m_pNext) names.push_back(h->m_szName);
  EXPECT_EQ((std::vector<std::string>{"GetLocal", "SetLocal", "GetLocals"}), names);
  for (const char* name : {"RunLua", "RunLuaNoEcho", "RunLuaGetResult", "RunLuaOnLSO", "RemoveLSO",
                           "GetCurrentLSOList", "SetManagerOptions", "GetLuaTableEntries", "GetLastError",
                           "GetCallStack", "GetLocals", "ExecutionRun", "StepInto", "StepOver",
                           "BreakOnNextExecution", "BreakImmediately", "AddBreakpoint", "RemoveBreakpoint",
                           "RemoveAllBreakpointFromFile", "RemoveAllBreakpoint", "StartScriptProfile",
                           "EndScriptProfile", "SetLocal", "GetLocal"})
    EXPECT_NE(nullptr, FindDebugCommandHandler(name)) << name;
}

}  // namespace
