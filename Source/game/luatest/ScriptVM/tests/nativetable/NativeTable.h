// Calls natives the way scripts do and records what they give back: the
// table runner of the native tests and their argument sweep.
#pragma once

#include <string>
#include <vector>

class EScriptVM;
class EScriptObject;
struct lua_State;

namespace nativetable {

// Where a call is made from: a chunk run by the host (caller "Engine"), the
// state function of a script object named "Caller" (in its script thread),
// or that object's message handler (no thread).
enum EWhere { kCHUNK, kSTATE, kHANDLER };

struct Outcome {
  bool bRan = false;                 // the call returned (a state call may still wait)
  std::vector<std::string> results;  // "nil", numbers as %g, strings quoted, tables by Name or "table"
  std::vector<std::string> lines;    // trace lines during the call
  std::vector<std::string> console;  // output console lines during the call
  std::string Results() const;       // the results joined by ", "
};

// The native's name in a call written "Name(arguments)".
std::string NameOf(const char* call);
// The trace line of a call with a count of arguments the native refuses;
// need is what the native asks for ("need 1", "need 0-2").
std::string WrongCountLine(const char* call, const std::string& need);

class Runner {
public:
  // The host must be open with the given data folder among its read paths;
  // lines is the vector the test's trace capture fills.
  Runner(EScriptVM& vm, const std::string& dataDir, std::vector<std::string>& lines);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Calls the expression (one native call) and gathers its outcome.
  Outcome Call(const std::string& call, EWhere where = kCHUNK);
  // The script object of the state and handler calls (made on first use).
  EScriptObject* Caller();

  // Calls each native with (), nil, a string, {}, the stale id, -1, 1e9,
  // NaN, each value repeated up to nine times (one past the natives'
  // largest count); returns the calls that raised a script error.
  std::vector<std::string> Sweep(const std::vector<std::string>& natives, const std::string& staleId);

private:
  Outcome collect(size_t uFirstLine);
  EScriptVM& m_VM;
  lua_State* L;
  std::string m_Dir;
  std::vector<std::string>& m_Lines;
  std::vector<std::string> m_Console;
  EScriptObject* m_pCaller = nullptr;
};

}  // namespace nativetable
