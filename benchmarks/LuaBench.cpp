// Script interpreter: table and string operations, and script workloads run
// from hand-made chunks next to the same algorithms in C++.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchRatios.h"
#include "ChunkWriter.h"
#include "lstring.h"
#include "ltable.h"
#include "lua.h"

using namespace luachunk;

namespace {

// Tables ------------------------------------------------------------------

void BM_TableNumberKeys(benchmark::State& state) {
  lua_State* L = lua_open(0);
  const int n = (int)state.range(0);
  for (auto _ : state) {
    // Only this C pointer refers to the table; nothing on the Lua stack keeps it alive, so it must
    // not be used after the collection at the end of the iteration.
    Hash* t = luaH_new(L, 0);
    for (int i = 0; i < n; i++) {
      TObject v;
      setnvalue(&v, (float)i);
      setnodeval(luaH_setint(L, t, i), &v);
    }
    float sum = 0;
    for (int i = 0; i < n; i++) sum += luaH_getnum(t, (float)i)->val.n;
    benchmark::DoNotOptimize(sum);
    // A threshold of zero makes Lua collect at once, which frees this iteration's table. The
    // collection is inside the timed loop, so its cost is part of the result.
    lua_setgcthreshold(L, 0);
  }
  // Each key is written once and read once, so 1,000 keys count as 2,000 items per iteration.
  state.SetItemsProcessed(state.iterations() * n * 2);
  lua_close(L);
}
BENCHMARK(BM_TableNumberKeys)->Arg(1000)->Arg(10000);

void BM_TableIdKeys(benchmark::State& state) {
  lua_State* L = lua_open(0);
  const int n = (int)state.range(0);
  for (auto _ : state) {
    Hash* t = luaH_new(L, 0);
    for (int i = 0; i < n; i++) {
      TObject k, v;
      // For i = 5 the key is 0x80050005. The largest i is 999 (0x3E7), so the shifted part stays
      // clear of the top bit.
      setidvalue(&k, 0x80000000u | ((uint32_t)i << 16) | (uint32_t)i);  // serial above slot
      setnvalue(&v, 1);
      setnodeval(luaH_set(L, t, &k), &v);
    }
    int found = 0;
    for (int i = 0; i < n; i++)
      found += luaH_getnumbits(t, 0x80000000u | ((uint32_t)i << 16) | (uint32_t)i)->val_tt == LUA_TNUMBER;
    benchmark::DoNotOptimize(found);
    lua_setgcthreshold(L, 0);
  }
  state.SetItemsProcessed(state.iterations() * n * 2);
  lua_close(L);
}
// Data ids mostly read as tiny or negative floats; the number hash spreads
// such patterns by their bits, so this should stay close to the number keys.
BENCHMARK(BM_TableIdKeys)->Arg(100)->Arg(1000);

void BM_TableStringKeys(benchmark::State& state) {
  lua_State* L = lua_open(0);
  const int n = (int)state.range(0);
  std::vector<TString*> keys;
  lua_newtable(L);  // keeps the keys alive
  for (int i = 0; i < n; i++) {
    keys.push_back(luaS_new(L, ("key" + std::to_string(i)).c_str()));
    // Strings are interned, so pushing the same text yields the same TString, and storing it in
    // the table at stack index 1 keeps the raw pointer in keys valid.
    lua_pushstring(L, keys.back()->str);
    lua_rawseti(L, 1, i + 1);
  }
  for (auto _ : state) {
    Hash* t = luaH_new(L, 0);
    for (int i = 0; i < n; i++) {
      TObject k, v;
      setsvalue(&k, keys[(size_t)i]);
      setnvalue(&v, (float)i);
      setnodeval(luaH_set(L, t, &k), &v);
    }
    float sum = 0;
    for (int i = 0; i < n; i++) sum += luaH_getstr(t, keys[(size_t)i])->val.n;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n * 2);
  lua_close(L);
}
BENCHMARK(BM_TableStringKeys)->Arg(1000)->Arg(10000);

void BM_StringInterning(benchmark::State& state) {
  lua_State* L = lua_open(0);
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; i++) texts.push_back("interned text number " + std::to_string(i));
  for (auto _ : state) {
    // The first pass creates the strings; with no collection requested in the loop, later passes
    // find them already interned and measure hashing and lookup.
    for (const std::string& s : texts) benchmark::DoNotOptimize(luaS_newlstr(L, s.data(), s.size()));
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)texts.size());
  lua_close(L);
}
BENCHMARK(BM_StringInterning);

// Script workloads ----------------------------------------------------------

Function Proto(int numparams, int maxstack, std::vector<Instruction> code) {
  // maxstack has to cover the parameters, the locals and the deepest pile of temporaries, since
  // the hand-written code has no compiler to work it out.
  Function f;
  f.lineDefined = 1;
  f.numparams = numparams;
  f.maxstacksize = maxstack;
  f.code = std::move(code);
  return f;
}

// fib(n), loop(n) (sum of 1..n), fill(n) (t[i] = i) and cat(n) (n concatenations).
std::string WorkloadChunk() {
  Function main;
  main.maxstacksize = 1;
  int fib = main.AddString("fib");
  // Slot 0 holds n. The first call's function sits in slot 1 and its result stays there, so the
  // second call's function sits in slot 2, hence the differing first operands of OP_CALL. The
  // deepest point is n, the first result, fib and its argument: four slots.
  Function pfib = Proto(1, 4, {
      OpU(OP_GETLOCAL, 0), OpS(OP_PUSHINT, 2), OpS(OP_JMPGE, 2),  // if n >= 2 goto 5
      OpU(OP_GETLOCAL, 0), OpU(OP_RETURN, 1),
      OpU(OP_GETGLOBAL, 0), OpU(OP_GETLOCAL, 0), OpS(OP_ADDI, -1), OpAB(OP_CALL, 1, 1),
      OpU(OP_GETGLOBAL, 0), OpU(OP_GETLOCAL, 0), OpS(OP_ADDI, -2), OpAB(OP_CALL, 2, 1),
      Op(OP_ADD), OpU(OP_RETURN, 1), Op(OP_END)});
  pfib.kstr = {"fib"};
  // Slots are n, the sum, then the loop's index, limit and step; two operands on top make seven.
  // FORPREP skips five instructions to just past FORLOOP when the loop has nothing to do, so
  // loop(0) returns 0, and FORLOOP jumps back five to the first body instruction. Leaving the loop
  // drops its three control values, which puts the returned copy in slot 2.
  Function ploop = Proto(1, 7, {
      OpS(OP_PUSHINT, 0), OpS(OP_PUSHINT, 1), OpU(OP_GETLOCAL, 0), OpS(OP_PUSHINT, 1),
      OpS(OP_FORPREP, 5),
      OpU(OP_GETLOCAL, 1), OpU(OP_GETLOCAL, 2), Op(OP_ADD), OpU(OP_SETLOCAL, 1),
      OpS(OP_FORLOOP, -5),
      OpU(OP_GETLOCAL, 1), OpU(OP_RETURN, 2), Op(OP_END)});
  // The body pushes the table, the key and the value, one more than in loop, so the stack needs
  // eight slots. SETTABLE finds the table three below the top and pops all three.
  Function pfill = Proto(1, 8, {
      OpU(OP_CREATETABLE, 0), OpS(OP_PUSHINT, 1), OpU(OP_GETLOCAL, 0), OpS(OP_PUSHINT, 1),
      OpS(OP_FORPREP, 5),
      OpU(OP_GETLOCAL, 1), OpU(OP_GETLOCAL, 2), OpU(OP_GETLOCAL, 2), OpAB(OP_SETTABLE, 3, 3),
      OpS(OP_FORLOOP, -5),
      OpU(OP_GETLOCAL, 1), OpU(OP_RETURN, 2), Op(OP_END)});
  // Each pass joins the current string with one more character into a new string, so the copying
  // grows with the square of n.
  Function pcat = Proto(1, 7, {
      OpU(OP_PUSHSTRING, 0), OpS(OP_PUSHINT, 1), OpU(OP_GETLOCAL, 0), OpS(OP_PUSHINT, 1),
      OpS(OP_FORPREP, 5),
      OpU(OP_GETLOCAL, 1), OpU(OP_PUSHSTRING, 1), OpU(OP_CONCAT, 2), OpU(OP_SETLOCAL, 1),
      OpS(OP_FORLOOP, -5),
      OpU(OP_GETLOCAL, 1), OpU(OP_RETURN, 2), Op(OP_END)});
  pcat.kstr = {"", "x"};
  // The order here must match names below, because OP_CLOSURE picks a prototype by its index k and
  // the result is stored under names[k].
  main.kproto = {pfib, ploop, pfill, pcat};
  int names[4] = {fib, main.AddString("loop"), main.AddString("fill"), main.AddString("cat")};
  for (int k = 0; k < 4; k++) {
    // Each closure is stored before the next is pushed, so one stack slot is enough for the main
    // function.
    main.code.push_back(OpAB(OP_CLOSURE, k, 0));
    main.code.push_back(OpU(OP_SETGLOBAL, names[k]));
  }
  main.code.push_back(Op(OP_END));
  return WriteChunk(main);
}

lua_State* OpenWorkloads() {
  lua_State* L = lua_open(0);
  std::string chunk = WorkloadChunk();
  // Running the chunk executes its main function, which sets the four globals that RunScript looks
  // up by name.
  if (lua_dobuffer(L, chunk.data(), chunk.size(), "=workloads") != 0) abort();
  return L;
}

float RunScript(lua_State* L, const char* name, float arg) {
  lua_getglobal(L, name);
  lua_pushnumber(L, arg);
  lua_call(L, 1, 1);
  // lua_isstring also accepts numbers, so the type test is what separates the two. A string gives
  // its length (cat), a number its value, and the table from fill gives 0.
  float r = lua_isstring(L, -1) && lua_type(L, -1) == LUA_TSTRING ? (float)lua_strlen(L, -1)
                                                                 : lua_tonumber(L, -1);
  // Removes the result so that the stack stays level over many iterations.
  lua_pop(L, 1);
  return r;
}

__attribute__((noinline)) float FibNative(float n) {
  if (n < 2) return n;
  return FibNative(n - 1) + FibNative(n - 2);
}

// The sum of 1 to 100,000 passes 2^24, so a float rounds it; i itself stays exact, so the loop
// ends on time. The barrier on s at each step stops the compiler from folding or vectorising the
// additions.
__attribute__((noinline)) float LoopNative(float n) {
  float s = 0;
  for (float i = 1; i <= n; i += 1) {
    s += i;
    benchmark::DoNotOptimize(s);
  }
  return s;
}

void BM_ScriptFib(benchmark::State& state) {
  lua_State* L = OpenWorkloads();
  for (auto _ : state) benchmark::DoNotOptimize(RunScript(L, "fib", 20));
  lua_close(L);
}
BENCHMARK(BM_ScriptFib)->Unit(benchmark::kMillisecond);

void BM_NativeFib(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FibNative(20));
}
BENCHMARK(BM_NativeFib)->Unit(benchmark::kMillisecond);

void BM_ScriptLoop(benchmark::State& state) {
  lua_State* L = OpenWorkloads();
  for (auto _ : state) benchmark::DoNotOptimize(RunScript(L, "loop", 100000));
  lua_close(L);
}
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);

void BM_NativeLoop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LoopNative(100000));
}
BENCHMARK(BM_NativeLoop)->Unit(benchmark::kMillisecond);

void BM_ScriptTableFill(benchmark::State& state) {
  lua_State* L = OpenWorkloads();
  for (auto _ : state) benchmark::DoNotOptimize(RunScript(L, "fill", 10000));
  lua_close(L);
}
BENCHMARK(BM_ScriptTableFill)->Unit(benchmark::kMillisecond);

void BM_ScriptConcat(benchmark::State& state) {
  lua_State* L = OpenWorkloads();
  for (auto _ : state) benchmark::DoNotOptimize(RunScript(L, "cat", 2000));
  lua_close(L);
}
BENCHMARK(BM_ScriptConcat)->Unit(benchmark::kMillisecond);

}  // namespace

// The call-heavy and the loop-heavy workloads against the same algorithms in
// C++, optimised, measured side by side in one run.
int main(int argc, char** argv) {
  // The strings must match the registered benchmark names. Only fib and loop have a C++
  // counterpart; the table fill and concatenation are timed without a ratio.
  return benchratios::RunAndPrintRatios(
      argc, argv,
      {{"recursive calls (fib 20) in script / in C++ (target <= 50)", "BM_ScriptFib", "BM_NativeFib"},
       {"numeric loop in script / in C++ (target <= 50)", "BM_ScriptLoop", "BM_NativeLoop"}});
}
