/*
 * Runs native calls from Lua and turns their return values, trace lines and console lines into an
 * Outcome of strings. Call clears the global gNT_R first, the call's packed results land there,
 * and collect reads it last, so a gNT_R that is no table means the call has not returned. State
 * and handler calls pass through a second global, gNT_Call, which the caller object's script picks
 * up. Console lines arrive through one static pointer, so only the latest Runner receives them.
 */
#include "NativeTable.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "DebugServer/TWConsole.h"
#include "Lua/lua.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"

namespace nativetable {
namespace {

std::vector<std::string>* s_pConsole = nullptr;
void ConsoleLine(const char* szLine) {
  if (s_pConsole) s_pConsole->push_back(szLine ? szLine : "");
}

// The caller's class: the state function and the handler run gNT_Call.
const char kCallerClass[] =
    "function Caller()\n"
    "  local o = CreateObject(\"Base\")\n"
    "  o.initialState = function(self)\n"
    "    while 1 do\n"
    "      if gNT_Call then local f = gNT_Call gNT_Call = nil gNT_R = f() end\n"
    "      Yield()\n"
    "    end\n"
    "  end\n"
    "  o.onNTCall = function(self) local f = gNT_Call gNT_Call = nil gNT_R = f() end\n"
    "  return o\n"
    "end\n";

// i must be an absolute stack index: the table case pushes a key before it indexes, which would
// shift a negative one.
std::string Describe(lua_State* L, int i) {
  char buf[64];
  switch (lua_type(L, i)) {
    case LUA_TNIL:
      return "nil";
    case LUA_TNUMBER:
      snprintf(buf, sizeof(buf), "%g", (double)lua_tonumber(L, i) + 0.0);  // no "-0"
      return buf;
    case LUA_TSTRING:
      return std::string("'") + lua_tostring(L, i) + "'";
    case LUA_TTABLE: {
      lua_pushstring(L, "Name");
      lua_gettable(L, i);
      std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "table";
      lua_pop(L, 1);
      return s;
    }
    default:
      return lua_typename(L, lua_type(L, i));
  }
}

}  // namespace

std::string NameOf(const char* call) { return std::string(call, strchr(call, '(') - call); }

std::string WrongCountLine(const char* call, const std::string& need) {
  return "[dostring](1) " + NameOf(call) + " (null): invalid # of arguments (" + need + ")";
}

std::string Outcome::Results() const {
  std::string s;
  for (size_t i = 0; i < results.size(); ++i) s += (i ? ", " : "") + results[i];
  return s;
}

Runner::Runner(EScriptVM& vm, const std::string& dataDir, std::vector<std::string>& lines)
    : m_VM(vm), L(vm.GetGlobalState()), m_Dir(dataDir), m_Lines(lines) {
  s_pConsole = &m_Console;
  SingletonTWConsole::SetLineCallback(&ConsoleLine);
  // Lua's arg table holds the count in its field n, so trailing nils survive: a native returning
  // 1, nil gives n = 2 and two results.
  m_VM.RunLuaCommands("function NT_Pack(...) return arg end", nullptr, nullptr, 0);
}

Runner::~Runner() {
  SingletonTWConsole::SetLineCallback(nullptr);
  // The pointer leads to a member of this object, so it must not outlive it.
  s_pConsole = nullptr;
}

EScriptObject* Runner::Caller() {
  if (m_pCaller) return m_pCaller;
  mkdir((m_Dir + "/scripts").c_str(), 0755);
  mkdir((m_Dir + "/scripts/nativetable").c_str(), 0755);
  // The temporary stream closes at the end of this statement, so the script is written out before
  // the object is created from it.
  std::ofstream(m_Dir + "/scripts/nativetable/Caller.lua", std::ios::binary) << kCallerClass;
  m_pCaller = m_VM.CreateScriptObject("nativetable.Caller", "Caller", nullptr, nullptr, false, false, true, false);
  return m_pCaller;
}

Outcome Runner::collect(size_t uFirstLine) {
  Outcome out;
  for (size_t i = uFirstLine; i < m_Lines.size(); ++i) out.lines.push_back(m_Lines[i]);
  out.console = m_Console;
  lua_getglobal(L, "gNT_R");
  if (lua_istable(L, -1)) {
    out.bRan = true;
    lua_pushstring(L, "n");
    lua_gettable(L, -2);
    const int n = (int)lua_tonumber(L, -1);
    lua_pop(L, 1);
    const int t = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, t, i);
      out.results.push_back(Describe(L, lua_gettop(L)));
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return out;
}

Outcome Runner::Call(const std::string& call, EWhere where) {
  m_Console.clear();
  m_VM.RunLuaCommands("gNT_R = nil", nullptr, nullptr, 0);
  // m_Lines keeps growing over all calls; this mark lets collect copy just the lines added from
  // here on.
  const size_t uFirst = m_Lines.size();
  if (where == kCHUNK) {
    m_VM.RunLuaCommands(("gNT_R = NT_Pack(" + call + ")").c_str(), nullptr, nullptr, 0);
    return collect(uFirst);
  }
  EScriptObject* pCaller = Caller();
  if (!pCaller) return collect(uFirst);
  // The function wrapper delays the native until the caller's script runs it. The script sets
  // gNT_Call to nil before calling, so a call that fails or waits is not started twice.
  m_VM.RunLuaCommands(("gNT_Call = function() return NT_Pack(" + call + ") end").c_str(), nullptr, nullptr, 0);
  if (where == kSTATE)
    m_VM.RunAllScripts();
  else
    pCaller->SendMessagef("NTCall", nullptr, kMESSAGE_Immediate, nullptr);
  return collect(uFirst);
}

std::vector<std::string> Runner::Sweep(const std::vector<std::string>& natives, const std::string& staleId) {
  const std::string values[] = {"nil", "'x'", "{}", staleId, "-1", "1e9", "0/0"};
  std::vector<std::string> failed;
  for (const std::string& name : natives) {
    std::vector<std::string> calls = {name + "()"};
    for (const std::string& v : values) {
      std::string args = v;
      // Each value gives nine calls, from name(nil) up to nine nils; with the empty call that is 1
      // + 7 * 9 = 64 calls per native.
      for (int n = 1; n <= 9; ++n, args += ", " + v) calls.push_back(name + "(" + args + ")");
    }
    for (const std::string& c : calls) {
      if (!m_VM.RunLuaCommands(("gNT_R = NT_Pack(" + c + ")").c_str(), nullptr, nullptr, 0)) failed.push_back(c);
    }
  }
  return failed;
}

}  // namespace nativetable
