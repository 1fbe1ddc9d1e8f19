// Script workloads compiled from source: the compiler's own speed on a
// level-sized script, and the virtual machine on programs as scripts write
// them (recursion, numeric loops, table fills, string building, closures).

#include <benchmark/benchmark.h>

#include <string>

#include "BenchRatios.h"
#include "Lua/ldo.h"
#include "Lua/lua.h"
#include "Lua/lzio.h"

namespace {

// Takes the place of Lua's default error handler, which would print the message; callers learn of
// a failure from the return codes instead.
int IgnoreError(lua_State*) { return 0; }

lua_State* OpenState() {
  // No standard library is opened on this state, so the workload scripts can use only the language
  // itself.
  lua_State* L = lua_open(0);
  lua_register(L, LUA_ERRORMESSAGE, IgnoreError);
  return L;
}

// A script of the size and shape of a level script: many small functions
// with locals, tables, conditions and calls.
std::string LevelScript(int functions) {
  std::string s;
  for (int i = 0; i < functions; i++) {
    std::string n = std::to_string(i);
    // The number goes into the function's name and a string constant, so each copy brings new
    // names for the compiler to intern instead of repeating the same text.
    s += "function Obj" + n + ":OnMessage(msg, a, b)\n"
         "  local state = self.state or {count = 0, name = \"obj" + n + "\"}\n"
         "  if msg == \"spawn\" then\n"
         "    state.count = state.count + 1\n"
         "    self.pos = {x = a * 2, y = b - 1, z = 0}\n"
         "  elseif msg == \"timer\" and state.count > 3 then\n"
         "    for i = 1, 10 do state[i] = i * i end\n"
         "  else\n"
         "    for k, v in state do if v == nil then break end end\n"
         "  end\n"
         "  self.state = state\n"
         "  return state.name .. \":\" .. state.count\n"
         "end\n";
  }
  return s;
}

void BM_CompileLevelScript(benchmark::State& st) {
  lua_State* L = OpenState();
  std::string src;
  // These assignments add to the text to compile but never run, since the benchmark parses the
  // chunk without calling it.
  for (int i = 0; i < 100; i++) src += "Obj" + std::to_string(i) + " = {}\n";
  src += LevelScript(100);
  for (auto _ : st) {
    // Parsing consumes the stream, so every iteration opens a new one over the same text.
    ZIO z;
    luaZ_mopen(&z, src.data(), src.size(), "=level");
    if (luaD_protectedparser(L, &z, 0) != 0) st.SkipWithError("compile failed");
    // Drops the compiled function left on the stack, which would otherwise grow by one entry per
    // iteration.
    lua_settop(L, 0);
  }
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)src.size());
  lua_close(L);
}
BENCHMARK(BM_CompileLevelScript);

// Compiles the workload once, then calls its function `run' per iteration.
void RunWorkload(benchmark::State& st, const char* source) {
  lua_State* L = OpenState();
  // Runs the chunk's top level once, outside the timing, to define `run' and whatever globals it
  // uses.
  if (lua_dostring(L, source) != 0) {
    st.SkipWithError("workload does not compile");
    lua_close(L);
    return;
  }
  for (auto _ : st) {
    lua_getglobal(L, "run");
    // A failed call leaves the loop with break, so the state is still closed below.
    if (lua_call(L, 0, 1) != 0) {
      st.SkipWithError("workload failed");
      break;
    }
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    // Clears the result only after it has been read, so each call starts from an empty stack.
    lua_settop(L, 0);
  }
  lua_close(L);
}

// fib(20) is 6765 and takes 21,891 calls, so call and return costs dominate.
void BM_SourceRecursiveCalls(benchmark::State& st) {
  RunWorkload(st,
              "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
              "function run() return fib(20) end");
}
BENCHMARK(BM_SourceRecursiveCalls);

// After i passes s is i * i, for example 9 after three. From i = 4096 on it is past 2^24, where
// single precision starts to round; the C++ loop evaluates the same expression in floats.
void BM_SourceNumericLoops(benchmark::State& st) {
  RunWorkload(st,
              "function run()\n"
              "  local s = 0\n"
              "  for i = 1, 10000 do s = s + i * 2 - 1 end\n"
              "  local n = 0\n"
              "  while n < 10000 do n = n + 1 end\n"
              "  return s + n\n"
              "end");
}
BENCHMARK(BM_SourceNumericLoops);

// The same two algorithms in C++, in the interpreter's single-precision
// numbers.
__attribute__((noinline)) float Fib(float n) { return n < 2 ? n : Fib(n - 1) + Fib(n - 2); }

void BM_NativeRecursiveCalls(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(Fib(20));
}
BENCHMARK(BM_NativeRecursiveCalls);

void BM_NativeNumericLoops(benchmark::State& st) {
  for (auto _ : st) {
    float s = 0;
    for (float i = 1; i <= 10000; i += 1) {
      s = s + i * 2 - 1;
      // Without the barriers in both loops the compiler could work out the results ahead of time;
      // the second loop, for one, is simply n = 10,000.
      benchmark::DoNotOptimize(s);
    }
    float n = 0;
    while (n < 10000) {
      n = n + 1;
      benchmark::DoNotOptimize(n);
    }
    benchmark::DoNotOptimize(s + n);
  }
}
BENCHMARK(BM_NativeNumericLoops);

// Covers integer keys, built string keys with a small table each, and traversal. The sum is
// 2,001,000, below 2^24, so it is exact in whatever order the traversal visits the entries.
void BM_SourceTableFill(benchmark::State& st) {
  RunWorkload(st,
              "function run()\n"
              "  local t = {}\n"
              "  for i = 1, 2000 do t[i] = i end\n"
              "  local r = {}\n"
              "  for i = 1, 500 do r[\"k\" .. i] = {x = i, y = i} end\n"
              "  local s = 0\n"
              "  for k, v in t do s = s + v end\n"
              "  return s\n"
              "end");
}
BENCHMARK(BM_SourceTableFill);

// Each pass converts i to text and builds a new, longer string, adding six characters for i = 1
// and eight for i = 300. The function returns 1 because RunWorkload reads a number.
void BM_SourceStringBuild(benchmark::State& st) {
  RunWorkload(st,
              "function run()\n"
              "  local s = \"\"\n"
              "  for i = 1, 300 do s = s .. \"item\" .. i .. \",\" end\n"
              "  return 1\n"
              "end");
}
BENCHMARK(BM_SourceStringBuild);

// %step is an upvalue, copied into the closure when make runs. The object carries add itself, so
// c:add finds it by a plain field lookup. After 2,000 passes v is 4,000 and c.n is 2,000, so run
// returns 6,000.
void BM_SourceClosuresAndMethods(benchmark::State& st) {
  RunWorkload(st,
              "Counter = {}\n"
              "function Counter:add(k) self.n = self.n + k return self.n end\n"
              "function make(step) return function(x) return x + %step end end\n"
              "function run()\n"
              "  local c = {n = 0, add = Counter.add}\n"
              "  local inc = make(2)\n"
              "  local v = 0\n"
              "  for i = 1, 2000 do v = inc(v); c:add(1) end\n"
              "  return v + c.n\n"
              "end");
}
BENCHMARK(BM_SourceClosuresAndMethods);

}  // namespace

// The call-heavy and the loop-heavy workloads compiled from source against
// the same algorithms in C++, measured side by side in one run.
int main(int argc, char** argv) {
  // Each pair runs the same algorithm with the same counts on both sides; changing a script's
  // limits means changing its C++ twin too, or the ratio loses its meaning.
  return benchratios::RunAndPrintRatios(
      argc, argv,
      {{"recursive calls (fib 20) from source / in C++ (target <= 50)", "BM_SourceRecursiveCalls",
        "BM_NativeRecursiveCalls"},
       {"numeric loops from source / in C++ (target <= 50)", "BM_SourceNumericLoops", "BM_NativeNumericLoops"}});
}
