/*
 * Checks how the interpreter names and reports errors, what its debug interface tells about
 * running calls, and how files and strings are run. Scripts run in the fixture's state L, and the
 * tests then read the status, the last message, globals or the stack. C callbacks and hooks cannot
 * capture variables, so they report through g_infos and g_hookevents. A test points these at a
 * local vector before its script runs, and switches its hooks off before that vector goes away.
 * Files are written to a TempDir that deletes itself.
 */
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "ChunkWriter.h"
#include "LuaTestUtil.h"

namespace {

using namespace luachunk;

// size is the room luaO_chunkid may use, terminator included, so it must not exceed the 128 bytes
// of out. With 8, "=0123456789" gives the 7 characters 0123456.
std::string ChunkId(const char* source, int size) {
  char out[128];
  luaO_chunkid(out, source, size);
  return out;
}

// A long path keeps its end, the part that tells files apart: 9 characters of prefix, 47 of the 50
// q's and the closing quote fit into 60. Source text keeps its start instead, and is cut at the
// first line break even when it is short.
TEST(ChunkId, NamesSourcesByTheirKind) {
  EXPECT_EQ(ChunkId("=stdin", 60), "stdin");
  EXPECT_EQ(ChunkId("=0123456789", 8), "0123456");
  EXPECT_EQ(ChunkId("@scripts/a.lua", 60), "file `scripts/a.lua'");
  std::string path = "@" + std::string(150, 'p') + std::string(50, 'q');
  std::string id = ChunkId(path.c_str(), 60);
  EXPECT_EQ(id, "file `..." + std::string(47, 'q') + "'");
  EXPECT_EQ(ChunkId("x = 1", 60), "string \"x = 1\"");
  EXPECT_EQ(ChunkId("x = 1\ny = 2", 60), "string \"x = 1...\"");
  std::string longtext(100, 'a');
  EXPECT_EQ(ChunkId(longtext.c_str(), 60), "string \"" + std::string(43, 'a') + "...\"");
}

TEST_F(LuaTest, SyntaxErrorsAreStatusThreeWithTheChunkName) {
  EXPECT_EQ(Run("x = "), LUA_ERRSYNTAX);
  EXPECT_NE(LastMessage().find("in string \"x = \""), std::string::npos) << LastMessage();
}

// The name is worked out from how the value was fetched: from a local, a global or a field with a
// constant string key. A method call counts as a field. t[1] and the constant nil offer no such
// name, so the message gives just the type.
TEST_F(LuaTest, CallErrorsNameTheValueWhenTheyCan) {
  EXPECT_EQ(Run("local f = 1 f()"), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "attempt to call local `f' (a number value)");
  EXPECT_EQ(Run("x = 3 x()"), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "attempt to call global `x' (a number value)");
  EXPECT_EQ(Run("t = {} t.field()"), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "attempt to call field `field' (a nil value)");
  EXPECT_EQ(Run("local t = {} t:method()"), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "attempt to call field `method' (a nil value)");
  EXPECT_EQ(Run("local t = {1} t[1]()"), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "attempt to call a number value");
  EXPECT_EQ(Run("x = nil + 1"), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "attempt to perform arithmetic on a nil value");
  EXPECT_EQ(Run("local s = {} x = 1 .. s"), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "attempt to concat local `s' (a table value)");
  EXPECT_EQ(Run("x = y.z"), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "attempt to index global `y' (a nil value)");
}

TEST_F(LuaTest, StackOverflowRecoversForTheNextCall) {
  // The + 1 keeps each call pending, so the frames pile up until the stack is full.
  EXPECT_EQ(Run("function f() return f() + 1 end f()"), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "stack overflow");
  // The limit must be back one slot before the end of the stack, so that later overflows are
  // caught at the usual place. g(50) then adds 1 at each of 50 levels, which needs a stack that is
  // usable again.
  EXPECT_EQ(L->stack_last, L->stack + (L->stacksize - 1));
  EXPECT_EQ(Run("function g(n) if n > 0 then return g(n - 1) + 1 end return 0 end x = g(50)"), 0);
  EXPECT_EQ(Num("x"), 50);
}

// The handler calls itself, so reporting the first overflow causes a second one. That must end the
// run with LUA_ERRERR and not start another round of error handling, and the stack limit must
// still be restored.
TEST_F(LuaTest, OverflowInsideTheErrorHandlerIsStatusFive) {
  ASSERT_EQ(Run("function _ERRORMESSAGE(m) _ERRORMESSAGE(m) end"), 0);
  EXPECT_EQ(Run("function f() return f() + 1 end f()"), LUA_ERRERR);
  EXPECT_EQ(L->stack_last, L->stack + (L->stacksize - 1));
}

TEST_F(LuaTest, ErrorOutsideAnyProtectedCallIsFatal) {
  // EXPECT_EXIT runs the block in a child process, so the exit does not end the test program.
  // Index -3 is the first nil, below the key 1 and the value nil.
  EXPECT_EXIT(
      {
        lua_State* S = lua_open(0);
        lua_pushnil(S);
        lua_pushnumber(S, 1);
        lua_pushnil(S);
        lua_rawset(S, -3);  // not a table, no protected call
      },
      testing::ExitedWithCode(255), "unable to recover; exiting");
}

// A copy of one lua_Debug. The strings are copied because short_src lies inside the record, which
// is gone after each pass of the loop in Inspect.
struct Info {
  std::string what, namewhat, name, source;
  int currentline, linedefined, nups;
};
std::vector<Info>* g_infos;

// Walks the active calls from level 0, which is Inspect itself, outwards to the main chunk.
// lua_getstack returns 0 past the last level and ends the loop. name can be null, so it is
// replaced by an empty string.
int Inspect(lua_State* L) {
  for (int level = 0;; level++) {
    lua_Debug ar;
    if (!lua_getstack(L, level, &ar)) break;
    EXPECT_EQ(lua_getinfo(L, "Slnu", &ar), 1);
    g_infos->push_back({ar.what, ar.namewhat, ar.name ? ar.name : "", ar.short_src, ar.currentline,
                        ar.linedefined, ar.nups});
  }
  return 0;
}

TEST_F(LuaTest, GetstackAndGetinfoDescribeActiveCalls) {
  std::vector<Info> infos;
  g_infos = &infos;
  lua_register(L, "inspect", Inspect);
  ASSERT_EQ(Run("function outer()\n  inspect()\nend\nouter()"), 0);
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0].what, "C");
  EXPECT_EQ(infos[0].currentline, -1);
  EXPECT_EQ(infos[0].linedefined, -1);
  EXPECT_EQ(infos[0].namewhat, "global");
  EXPECT_EQ(infos[0].name, "inspect");
  EXPECT_EQ(infos[1].what, "Lua");
  EXPECT_EQ(infos[1].currentline, 2);
  EXPECT_EQ(infos[1].linedefined, 1);
  EXPECT_EQ(infos[1].name, "outer");
  EXPECT_EQ(infos[2].what, "main");
  EXPECT_EQ(infos[2].currentline, 4);
  EXPECT_EQ(infos[2].source, "string \"function outer()...\"");

  lua_pushnumber(L, 1);
  // The '>' option takes the function from the top of the stack, where a number is found here. The
  // query runs inside lua_call so that the error comes back as a status and does not end the
  // process.
  lua_pushcfunction(L, [](lua_State* L) {
    lua_Debug ar;
    lua_pushnumber(L, 1);
    lua_getinfo(L, ">S", &ar);
    return 0;
  });
  EXPECT_EQ(lua_call(L, 0, 0), LUA_ERRRUN);
  EXPECT_EQ(LastMessage(), "value for `lua_getinfo' is not a function");
  lua_pushcfunction(L, Inspect);
  lua_Debug ar;
  // 'x' is not a known option, which the result 0 reports.
  EXPECT_EQ(lua_getinfo(L, ">Sx", &ar), 0);
  EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION);  // left on the stack
}

TEST_F(LuaTest, LocalsOfAnActiveFunction) {
  lua_register(L, "probe", [](lua_State* L) {
    lua_Debug ar;
    // Level 1 is the function that called probe, whose locals are to be read.
    lua_getstack(L, 1, &ar);
    std::string names;
    for (int n = 1;; n++) {
      // lua_getlocal pushes the value it finds, so each pass pops it again; a null name means
      // there are no more locals.
      const char* name = lua_getlocal(L, &ar, n);
      if (!name) break;
      names += name;
      names += "=";
      names += lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
      names += " ";
      lua_pop(L, 1);
    }
    lua_pushnumber(L, 99);
    const char* set = lua_setlocal(L, &ar, 3);  // "(limit)"
    lua_pushnumber(L, 7);
    lua_setlocal(L, &ar, 1);  // a
    lua_pushstring(L, names.c_str());
    lua_pushstring(L, set ? set : "");
    return 2;
  });
  // The locals are a, i, (limit) and (step), so number 3 is the limit and number 1 is a. The
  // change to a shows in b. Expecting a=5 and i=1 also means the loop ran once: with a limit of 99
  // a second pass would have overwritten names.
  ASSERT_EQ(Run("local a = 5 for i = 1, 1 do names, set = probe() end b = a"), 0);
  EXPECT_EQ(Str("names"), "a=5 i=1 (limit)=1 (step)=1 ");
  EXPECT_EQ(Str("set"), "(limit)");
  EXPECT_EQ(Num("b"), 7);
}

std::vector<std::string>* g_hookevents;

TEST_F(LuaTest, CallAndLineHooks) {
  std::vector<std::string> events;
  g_hookevents = &events;
  lua_setlinehook(L, [](lua_State* L, lua_Debug* ar) {
    // Hooks are disabled while one is running, so a hook cannot set itself off.
    EXPECT_EQ(L->allowhooks, 0);
    g_hookevents->push_back("line " + std::to_string(ar->currentline));
  });
  ASSERT_EQ(Run("x = 1\ny = 2\nfor i = 1, 2 do\n  z = i\nend"), 0);
  std::vector<std::string> expected = {"line 1", "line 2", "line 3", "line 4", "line 4", "line 5"};
  // the loop body runs twice: the backward jump reports its line again
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events[0], "line 1");
  EXPECT_EQ(events[1], "line 2");
  EXPECT_EQ(events[2], "line 3");
  EXPECT_EQ(std::count(events.begin(), events.end(), "line 4"), 2);
  // The line hook is switched off first, so the events collected below come from calls alone.
  lua_setlinehook(L, nullptr);

  events.clear();
  lua_setcallhook(L, [](lua_State* L, lua_Debug* ar) {
    lua_getinfo(L, "S", ar);
    g_hookevents->push_back(std::string(ar->event) + " " + ar->what);
  });
  ASSERT_EQ(Run("function f() end f()"), 0);
  lua_setcallhook(L, nullptr);
  // Calls and returns nest: f returns before the main chunk that called it.
  expected = {"call main", "call Lua", "return Lua", "return main"};
  EXPECT_EQ(events, expected);
}

// The host's line hook is switched while a function runs: the running
// function reports lines from the switch on, and stops at the switch off.
TEST_F(LuaTest, LineHookSwitchedInsideARunningFunction) {
  std::vector<std::string> events;
  g_hookevents = &events;
  // Static, so that the lambda registered as hookon can use it without a capture.
  static lua_Hook s_hook = [](lua_State*, lua_Debug* ar) {
    g_hookevents->push_back("line " + std::to_string(ar->currentline));
  };
  lua_register(L, "hookon", [](lua_State* L) {
    lua_sethostlinehook(L, s_hook);
    return 0;
  });
  lua_register(L, "hookoff", [](lua_State* L) {
    lua_sethostlinehook(L, nullptr);
    return 0;
  });
  ASSERT_EQ(Run("function f()\n  hookon()\n  a = 1\n  hookoff()\n  b = 2\nend\nf()"), 0);
  std::vector<std::string> expected = {"line 3", "line 4"};
  EXPECT_EQ(events, expected);
}

// 's' gives the source and kind that 'S' gives, and leaves short_src alone.
TEST_F(LuaTest, GetInfoSourceOnly) {
  std::vector<std::string> events;
  g_hookevents = &events;
  lua_setcallhook(L, [](lua_State* L, lua_Debug* ar) {
    // The copy lets both options describe the same call without one overwriting the result of the
    // other. The marker text in short_src would be lost if 's' filled that field.
    lua_Debug full = *ar;
    strcpy(ar->short_src, "untouched");
    lua_getinfo(L, "s", ar);
    lua_getinfo(L, "S", &full);
    EXPECT_STREQ(full.source, ar->source);
    EXPECT_STREQ(full.what, ar->what);
    EXPECT_STREQ("untouched", ar->short_src);
    g_hookevents->push_back(std::string(ar->what) + " " + ar->source);
  });
  lua_register(L, "cf", [](lua_State*) { return 0; });
  const char kChunk[] = "function f() end f() cf()";
  ASSERT_EQ(lua_dobuffer(L, kChunk, sizeof(kChunk) - 1, "@x.lua"), 0);
  lua_setcallhook(L, nullptr);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ("main @x.lua", events[0]);
  EXPECT_EQ("Lua @x.lua", events[1]);
  EXPECT_NE(std::find(events.begin(), events.end(), "C =C"), events.end());
}

class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/luatestXXXXXX";
    m_path = mkdtemp(tmpl);
  }
  ~TempDir() { (void)system(("rm -rf " + m_path).c_str()); }
  std::string Write(const char* name, const std::string& bytes) {
    std::string p = m_path + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

private:
  std::string m_path;
};

TEST_F(LuaTest, DofileRunsSourceAndPrecompiledFiles) {
  TempDir dir;
  // Write returns the path of x, and appending to it gives xmissing, a name in the same directory
  // that does not exist.
  EXPECT_EQ(lua_dofile(L, (dir.Write("x", "") + "missing").c_str()), LUA_ERRFILE);
  EXPECT_EQ(lua_dofile(L, dir.Write("a.lua", "x = 41 + 1").c_str()), 0);
  EXPECT_EQ(Num("x"), 42);
  EXPECT_EQ(lua_dofile(L, dir.Write("bad.lua", "x = ").c_str()), LUA_ERRSYNTAX);
  EXPECT_NE(LastMessage().find("in file `"), std::string::npos) << LastMessage();

  // A function built by hand: push 7, store it in the global y, end. One stack slot is enough.
  Function f;
  f.maxstacksize = 1;
  f.code = {OpS(OP_PUSHINT, 7), OpU(OP_SETGLOBAL, f.AddString("y")), Op(OP_END)};
  std::string chunk = WriteChunk(f);
  chunk[20] = '\n';  // a line break inside the binary must survive
  // The source name now starts with a line break, so the chunk written below contains that byte as
  // data.
  f.source = std::string(1, '\n') + "=bin";
  chunk = WriteChunk(f);
  EXPECT_EQ(lua_dofile(L, dir.Write("c.luc", chunk).c_str()), 0);
  EXPECT_EQ(Num("y"), 7);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaTest, DostringReturnsItsResultsOnTheStack) {
  // The results stay on the stack in order, and a trailing nil counts as one of them, so the top
  // is 3.
  ASSERT_EQ(Run("return 1, 'two', nil"), 0);
  ASSERT_EQ(lua_gettop(L), 3);
  EXPECT_EQ(lua_tonumber(L, 1), 1);
  EXPECT_STREQ(lua_tostring(L, 2), "two");
  EXPECT_EQ(lua_type(L, 3), LUA_TNIL);
  lua_settop(L, 0);
  // A null buffer of size 0 counts as a successful run.
  EXPECT_EQ(lua_dobuffer(L, nullptr, 0, nullptr), 0);
}

}  // namespace
