// A script pass of 200 objects with one breakpoint in a file none of them
// runs (the call hook runs, the line hook stays off), against the same pass
// with no breakpoint at all.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchRatios.h"
#include "DebugServer/BreakpointManager.h"
#include "Game/PCGameApp.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"

namespace {
void Quiet(const char*) {}

const char kBase[] =
    "function Base()\n"
    "  local o = CreateObject(nil)\n"
    "  o.setState = function(self, s) APISetState(self, s) end\n"
    "  o.SetState = o.setState\n"
    "  return o\n"
    "end\n";

const char kWorker[] =
    "function Worker()\n"
    "  local o = CreateObject(\"Base\")\n"
    "  o.step = function(self, n)\n"
    "    local s = 0\n"
    "    for i = 1, n do s = s + i end\n"
    "    return s\n"
    "  end\n"
    "  o.initialState = function(self)\n"
    "    while 1 do\n"
    "      self.total = (self.total or 0) + self:step(8)\n"
    "      self.last = self:step(4)\n"
    "      Yield()\n"
    "    end\n"
    "  end\n"
    "  return o\n"
    "end\n";

// A game folder with the worker class, a script host running 200 workers,
// and the breakpoint manager following it.
class PassWorld {
public:
  explicit PassWorld(bool bBreakpoint) {
    g_ErrorManager.SetConsoleCallback(Quiet);
    char tmpl[] = "/tmp/quillomar-bpbench-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    m_Dir = tmpl;
    mkdir((m_Dir + "/scripts").c_str(), 0755);
    mkdir((m_Dir + "/scripts/bench").c_str(), 0755);
    std::ofstream(m_Dir + "/scripts/Base.lua") << kBase;
    std::ofstream(m_Dir + "/scripts/bench/Worker.lua") << kWorker;
    gFile->AddReadPath(m_Dir.c_str(), true);
    gGameApp = &m_App;
    m_pVM = m_App.GetScriptVM();
    m_pVM->Initialise();
    EBreakpointManager::Init();
    EBreakpointManager::onInitLua(m_pVM);
    for (int i = 0; i < 200; ++i) {
      std::string name = "w" + std::to_string(i);
      if (!m_pVM->CreateScriptObject("bench.Worker", name.c_str(), nullptr, nullptr, false, false, true, false))
        abort();
    }
    if (bBreakpoint) EBreakpointManager::Get()->AddBreakpoint("bench\\elsewhere.lua", 3, true);
    Pass();
  }
  ~PassWorld() {
    m_pVM->Shutdown();
    EBreakpointManager::onShutdownLua();
    EBreakpointManager::Destroy();
    gGameApp = nullptr;
    g_ErrorManager.SetConsoleCallback(nullptr);
    std::string cmd = "rm -rf '" + m_Dir + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", m_Dir.c_str());
  }
  void Pass() {
    m_pVM->RunAllScripts();
    m_pVM->DestroyDeletedScriptObjects();
  }
  bool LineHookOn() const { return m_pVM->DebugIsLineHookInstalled(); }
  // Adds or removes the breakpoint elsewhere; the manager switches the hooks
  // at the next pass's start (added) or end (removed).
  void SetBreakpoint(bool bOn) {
    if (bOn) EBreakpointManager::Get()->AddBreakpoint("bench\\elsewhere.lua", 3, true);
    else EBreakpointManager::Get()->RemoveBreakpoint("bench\\elsewhere.lua", 3);
  }

private:
  PCGameApp m_App;
  EScriptVM* m_pVM = nullptr;
  std::string m_Dir;
};

void Run(benchmark::State& state, bool bBreakpoint) {
  PassWorld world(bBreakpoint);
  for (auto _ : state) world.Pass();
  if (world.LineHookOn()) state.SkipWithError("the line hook stayed on");
}

// The two passes in turns within one world (see TimeInTurns), so that the
// load of a shared machine weighs on both sides alike. Before each turn,
// untimed, the breakpoint is added or removed and one pass is run: the
// manager switches the call hook on at a pass's start once a breakpoint
// exists, and off at the end of a pass after the last one went.
void BM_PassesInTurns(benchmark::State& state) {
  PassWorld world(false);
  auto ready = [&](bool bBreakpoint) {
    world.SetBreakpoint(bBreakpoint);
    world.Pass();
  };
  benchratios::TimeInTurns(
      state, [&] { ready(true); }, [&] { world.Pass(); }, [&] { ready(false); }, [&] { world.Pass(); });
  if (world.LineHookOn()) state.SkipWithError("the line hook stayed on");
}

void BM_PassNoBreakpoints(benchmark::State& state) { Run(state, false); }
void BM_PassBreakpointElsewhere(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_PassNoBreakpoints)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassBreakpointElsewhere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassesInTurns)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  return benchratios::RunAndPrintRatios(
      argc, argv,
      {{"pass of 200, breakpoint elsewhere / none, timed in turns (target <= 1.5)", "BM_PassesInTurns:ours",
        "BM_PassesInTurns:base"}});
}
