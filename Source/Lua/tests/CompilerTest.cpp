// Compiler tests: the code emitted for small sources, the syntax-error
// messages, and the limits where operands stop fitting their fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompilerTestUtil.h"
#include "lopcodes.h"

namespace {

using Code = std::vector<std::string>;

// Compiles short Lua sources and compares the disassembled instructions, prototype fields or error
// text with expected values. Most tests go through Compile, which empties the stack, clears
// lastError and returns the prototype without running it, or null when the source is refused; the
// reason is then read from lastError, which the state's error handler fills. Several limits are
// tested in pairs: the largest source that fits next to the smallest that does not. The
// syntax-error and lexical tests call lua_dostring or lua_dobuffer instead, since they check the
// returned status or the value a chunk leaves in a global.
class CompilerTest : public LuaFixture {};

// Operands are written as the disassembler prints them. Name constants are numbered in the order
// the source mentions them, so in x = a.b the target x is 0, a is 1 and b is 2, although x is
// stored last. Jump distances count from the instruction after the jump: in the if/else case JMPF
// 3 sits at index 1 and goes to 2 + 3 = 5, the first instruction of the else branch; in while 1 do
// x = 1 end the JMP -3 at index 2 goes back to 3 - 3 = 0.
struct CodeCase {
  const char* source;
  Code code;  // main function, END included
};

// Every case is worked out by hand from the folding rules.
const CodeCase kCodeCases[] = {
    {"x = 5", {"PUSHINT 5", "SETGLOBAL 0", "END"}},
    {"x = 512", {"PUSHNUM 0", "SETGLOBAL 0", "END"}},
    {"x = 2.5", {"PUSHNUM 0", "SETGLOBAL 0", "END"}},
    {"x = a.b", {"GETGLOBAL 1", "GETDOTTED 2", "SETGLOBAL 0", "END"}},
    {"local a; x = a.b", {"PUSHNIL 1", "GETLOCAL 0", "GETDOTTED 1", "SETGLOBAL 0", "END"}},
    {"local a, i; x = a[i]", {"PUSHNIL 2", "GETLOCAL 0", "GETINDEXED 1", "SETGLOBAL 0", "END"}},
    {"x = y - 1", {"GETGLOBAL 1", "ADDI -1", "SETGLOBAL 0", "END"}},
    {"x = y + 3", {"GETGLOBAL 1", "ADDI 3", "SETGLOBAL 0", "END"}},
    {"x = -5", {"PUSHINT -5", "SETGLOBAL 0", "END"}},
    {"x = -2.5", {"PUSHNEGNUM 0", "SETGLOBAL 0", "END"}},
    {"x = -y", {"GETGLOBAL 1", "MINUS", "SETGLOBAL 0", "END"}},
    {"x = a .. b .. c", {"GETGLOBAL 1", "GETGLOBAL 2", "GETGLOBAL 3", "CONCAT 3", "SETGLOBAL 0", "END"}},
    {"x = a ^ b", {"GETGLOBAL 1", "GETGLOBAL 2", "POW", "SETGLOBAL 0", "END"}},
    {"x = 1.5 + 1.5", {"PUSHNUM 0", "PUSHNUM 0", "ADD", "SETGLOBAL 0", "END"}},
    {"x = nil", {"PUSHNIL 1", "SETGLOBAL 0", "END"}},
    {"local a, b, c", {"PUSHNIL 3", "END"}},
    {"return f(x)", {"GETGLOBAL 0", "GETGLOBAL 1", "TAILCALL 0 0", "END"}},
    {"local a; return a, f()", {"PUSHNIL 1", "GETLOCAL 0", "GETGLOBAL 0", "TAILCALL 2 1", "END"}},
    {"f(1, 2)", {"GETGLOBAL 0", "PUSHINT 1", "PUSHINT 2", "CALL 0 0", "END"}},
    {"f(g())", {"GETGLOBAL 0", "GETGLOBAL 1", "CALL 1 31", "CALL 0 0", "END"}},
    {"f(g(), 1)", {"GETGLOBAL 0", "GETGLOBAL 1", "CALL 1 1", "PUSHINT 1", "CALL 0 0", "END"}},
    {"local a, b = f()", {"GETGLOBAL 0", "CALL 0 2", "END"}},
    {"local a, b = 1, 2, 3", {"PUSHINT 1", "PUSHINT 2", "PUSHINT 3", "POP 1", "END"}},
    {"local a, b = 1, f()", {"PUSHINT 1", "GETGLOBAL 0", "CALL 1 1", "END"}},
    {"local a = 1, f()", {"PUSHINT 1", "GETGLOBAL 0", "CALL 1 0", "END"}},
    {"o:m(1)", {"GETGLOBAL 0", "PUSHSELF 1", "PUSHINT 1", "CALL 0 0", "END"}},
    {"f 'x'", {"GETGLOBAL 0", "PUSHSTRING 1", "CALL 0 0", "END"}},
    {"if x == nil then y = 1 end", {"GETGLOBAL 0", "JMPT 2", "PUSHINT 1", "SETGLOBAL 1", "END"}},
    {"if x ~= nil then y = 1 end", {"GETGLOBAL 0", "JMPF 2", "PUSHINT 1", "SETGLOBAL 1", "END"}},
    {"if x then y = 1 else y = 2 end",
     {"GETGLOBAL 0", "JMPF 3", "PUSHINT 1", "SETGLOBAL 1", "JMP 2", "PUSHINT 2", "SETGLOBAL 1",
      "END"}},
    {"if not x then y = 1 end", {"GETGLOBAL 0", "JMPT 2", "PUSHINT 1", "SETGLOBAL 1", "END"}},
    {"if x < y then z = 1 end",
     {"GETGLOBAL 0", "GETGLOBAL 1", "JMPGE 2", "PUSHINT 1", "SETGLOBAL 2", "END"}},
    {"if nil then x = 1 end", {"JMP 2", "PUSHINT 1", "SETGLOBAL 0", "END"}},
    {"while 1 do x = 1 end", {"PUSHINT 1", "SETGLOBAL 0", "JMP -3", "END"}},
    {"while x do x = nil end",
     {"GETGLOBAL 0", "JMPF 3", "PUSHNIL 1", "SETGLOBAL 0", "JMP -5", "END"}},
    {"repeat x = 1 until y", {"PUSHINT 1", "SETGLOBAL 0", "GETGLOBAL 1", "JMPF -4", "END"}},
    {"x = a and b", {"GETGLOBAL 1", "JMPONF 1", "GETGLOBAL 2", "SETGLOBAL 0", "END"}},
    {"x = a or b", {"GETGLOBAL 1", "JMPONT 1", "GETGLOBAL 2", "SETGLOBAL 0", "END"}},
    {"x = a == b",
     {"GETGLOBAL 1", "GETGLOBAL 2", "JMPEQ 1", "PUSHNILJMP", "PUSHINT 1", "SETGLOBAL 0", "END"}},
    // the value of c is kept by a jump over the two pushes; the POP keeps
    // the straight-line stack height right
    {"x = a == b or c",
     {"GETGLOBAL 1", "GETGLOBAL 2", "JMPEQ 4", "GETGLOBAL 3", "JMP 3", "POP 1", "PUSHNILJMP",
      "PUSHINT 1", "SETGLOBAL 0", "END"}},
    {"x = 1 and 2", {"PUSHINT 2", "SETGLOBAL 0", "END"}},
    {"x = nil or 3", {"PUSHINT 3", "SETGLOBAL 0", "END"}},
    {"x = not y", {"GETGLOBAL 1", "NOT", "SETGLOBAL 0", "END"}},
    {"for i = 1, 10 do x = i end",
     {"PUSHINT 1", "PUSHINT 10", "PUSHINT 1", "FORPREP 3", "GETLOCAL 0", "SETGLOBAL 0",
      "FORLOOP -3", "END"}},
    {"for i = 10, 1, -1 do end", {"PUSHINT 10", "PUSHINT 1", "PUSHINT -1", "FORPREP 1", "FORLOOP -1", "END"}},
    {"for k, v in t do end", {"GETGLOBAL 0", "LFORPREP 1", "LFORLOOP -1", "END"}},
    {"while x do break end", {"GETGLOBAL 0", "JMPF 2", "JMP 1", "JMP -4", "END"}},
    {"for i = 1, 2 do local a = 1; break end",
     {"PUSHINT 1", "PUSHINT 2", "PUSHINT 1", "FORPREP 6", "PUSHINT 1", "POP 4", "JMP 3",
      "PUSHNIL 4", "POP 1", "FORLOOP -6", "END"}},
    {"x = {}", {"CREATETABLE 0", "SETGLOBAL 0", "END"}},
    {"x = {1, 2; a = 3}",
     {"CREATETABLE 3", "PUSHINT 1", "PUSHINT 2", "SETLIST 0 2", "PUSHSTRING 1", "PUSHINT 3",
      "SETMAP 1", "SETGLOBAL 0", "END"}},
    {"x = {[1] = 2, y = 3,}",
     {"CREATETABLE 2", "PUSHINT 1", "PUSHINT 2", "PUSHSTRING 1", "PUSHINT 3", "SETMAP 2",
      "SETGLOBAL 0", "END"}},
    {"a.b = 1", {"GETGLOBAL 0", "PUSHSTRING 1", "PUSHINT 1", "SETTABLE 3 3", "END"}},
    {"a.x, b = 1, 2",
     {"GETGLOBAL 0", "PUSHSTRING 1", "PUSHINT 1", "PUSHINT 2", "SETGLOBAL 2", "SETTABLE 3 3",
      "END"}},
    {"b, a.x = 1, 2",
     {"GETGLOBAL 1", "PUSHSTRING 2", "PUSHINT 1", "PUSHINT 2", "SETTABLE 4 1", "SETGLOBAL 0",
      "POP 2", "END"}},
    {"local a; a = 1", {"PUSHNIL 1", "PUSHINT 1", "SETLOCAL 0", "END"}},
    {"function f() end", {"CLOSURE 0 0", "SETGLOBAL 0", "END"}},
    {"function a.b() end", {"GETGLOBAL 0", "PUSHSTRING 1", "CLOSURE 0 0", "SETTABLE 3 3", "END"}},
    {"local a; do local b = 1 end", {"PUSHNIL 1", "PUSHINT 1", "POP 1", "END"}},
};

// All rows share one interpreter state, but constants are numbered per function, so the numbering
// starts at 0 again in each row. A code mismatch is reported and the loop goes on, while a row
// that does not compile ends the test.
TEST_F(CompilerTest, MainCodeMatchesInstructionForInstruction) {
  for (const CodeCase& c : kCodeCases) {
    // The prototype has to be used before the next turn: the next Compile empties the stack, and a
    // collection may then free it.
    Proto* f = Compile(c.source);
    ASSERT_NE(f, nullptr) << c.source << ": " << lastError;
    EXPECT_EQ(Disassemble(f), c.code) << c.source;
  }
}

TEST_F(CompilerTest, NestedFunctionsUpvaluesAndParameters) {
  // The first mention of %b gives it upvalue 0 and %a gets 1; the second %b reuses 0 instead of
  // adding a third. That is why the closure is made with two upvalues and g pushes 0, 1, 0.
  Proto* f = Compile("local a\nfunction g(x, ...) return %b, %a, %b, x end");
  ASSERT_NE(f, nullptr) << lastError;
  // upvalues are pushed in the parent, in upvalue order: global b, local a
  EXPECT_EQ(Disassemble(f), (Code{"PUSHNIL 1", "GETGLOBAL 1", "GETLOCAL 0", "CLOSURE 0 2",
                                  "SETGLOBAL 0", "END"}));
  ASSERT_EQ(f->nkproto, 1);
  Proto* g = f->kproto[0];
  // The three dots are not counted as a parameter; they set is_vararg instead.
  EXPECT_EQ(g->numparams, 1);
  EXPECT_EQ(g->is_vararg, 1);
  EXPECT_EQ(g->lineDefined, 2);
  // RETURN 2 names the stack slot of the first returned value: x and the vararg table fill slots 0
  // and 1, so the four results start at slot 2.
  EXPECT_EQ(Disassemble(g),
            (Code{"PUSHUPVALUE 0", "PUSHUPVALUE 1", "PUSHUPVALUE 0", "GETLOCAL 0", "RETURN 2", "END"}));
  // locals: x, then the vararg table "arg"
  ASSERT_EQ(g->nlocvars, 2);
  EXPECT_STREQ(g->locvars[0].varname->str, "x");
  EXPECT_STREQ(g->locvars[1].varname->str, "arg");
  // Two locals plus the four values on the stack just before the return make 6.
  EXPECT_EQ(g->maxstacksize, 6);
}

// The colon form adds a hidden first parameter, so self is local 0, a is local 1 and numparams is
// 2 for a single written parameter. The returned value then starts at slot 2.
TEST_F(CompilerTest, MethodDefinitionGetsSelf) {
  Proto* f = Compile("function o:m(a) return self end");
  ASSERT_NE(f, nullptr) << lastError;
  Proto* m = f->kproto[0];
  EXPECT_EQ(m->numparams, 2);
  EXPECT_STREQ(m->locvars[0].varname->str, "self");
  EXPECT_EQ(Disassemble(m), (Code{"GETLOCAL 0", "RETURN 2", "END"}));
}

// A new local becomes visible after its initializer has been compiled. In the first source the
// right-hand x is therefore the older local in slot 0, and the pushed copy simply stays in slot 1
// as the new variable, with no store instruction. In the second source no local x exists yet, so
// the same statement reads the global.
TEST_F(CompilerTest, LocalStatementReadsTheVariableVisibleBefore) {
  Proto* f = Compile("local x = 1\nlocal x = x");
  ASSERT_NE(f, nullptr) << lastError;
  EXPECT_EQ(Disassemble(f), (Code{"PUSHINT 1", "GETLOCAL 0", "END"}));
  f = Compile("local x = x");
  ASSERT_NE(f, nullptr) << lastError;
  EXPECT_EQ(Disassemble(f), (Code{"GETGLOBAL 0", "END"}));
}

// Loops keep their hidden state in ordinary local slots, under names in parentheses that no script
// can write. The numeric loop adds three locals and the generic one three more, and the records of
// the first loop stay in the table after its scope has ended.
TEST_F(CompilerTest, InternalLocalsOfLoopsAndTheirScopes) {
  Proto* f = Compile("for i = 1, 2 do end\nfor k, v in t do end");
  ASSERT_NE(f, nullptr) << lastError;
  const char* names[] = {"i", "(limit)", "(step)", "(table)", "k", "v"};
  // Stops here on a wrong count, since the loop below indexes both arrays up to 5.
  ASSERT_EQ(f->nlocvars, 6);
  for (int i = 0; i < 6; i++) EXPECT_STREQ(f->locvars[i].varname->str, names[i]);
  // the numeric loop's variables live from the body start to the loop end
  EXPECT_EQ(f->locvars[0].startpc, 4);
  // The three pushes and FORPREP take positions 0 to 3. With an empty body FORLOOP stands at 4, so
  // the range starts there and ends at 5, one past it.
  EXPECT_EQ(f->locvars[0].endpc, 5);
}

TEST_F(CompilerTest, LineTableSkipsLinesWithoutCode) {
  Proto* f = Compile("x = 1\n\n\ny = 2\nz = 3");
  ASSERT_NE(f, nullptr) << lastError;
  std::vector<int> lines(f->lineinfo, f->lineinfo + f->nlineinfo);
  EXPECT_EQ(lines, (std::vector<int>{0, -2, 2, 4, 0x7FFFFFFD}));
}

// A repeated number reuses its constant if it is found among the latest twenty. The integers from
// 1000 up are too big for PUSHINT, so each takes a constant of its own: 0.5 and twenty others make
// 21, and the last 0.5 is added again as number 22. In the short source only 1000 lies between the
// two 0.5, so they share one entry.
TEST_F(CompilerTest, NumberConstantsAreSharedAmongTheLastTwenty) {
  std::string src = "x = 0.5";
  for (int i = 0; i < 20; i++) src += " + " + std::to_string(1000 + i);
  src += " + 0.5";
  Proto* f = Compile(src.c_str());
  ASSERT_NE(f, nullptr) << lastError;
  EXPECT_EQ(f->nknum, 22);  // 0.5 fell out of the searched window
  Proto* g = Compile("x = 0.5 + 1000 + 0.5");
  ASSERT_NE(g, nullptr) << lastError;
  EXPECT_EQ(g->nknum, 2);
}

// ---------------------------------------------------------------------------
// Operands that do not fit their fields

std::string CompilerLocals(int n) {
  std::string s = "local ";
  // For n = 3 this gives local a1, a2, a3. The names are distinct and each variable takes one
  // stack slot, so code placed after the declaration starts working at slot n.
  for (int i = 1; i <= n; i++) s += (i > 1 ? ", a" : "a") + std::to_string(i);
  return s + "\n";
}

// The first operand of CALL is the slot of the called function. With 31 locals in slots 0 to 30, f
// lands in slot 31, which still fits; one more local moves it to 32, and the slot is then carried
// by a separate EXTARGU before CALLEXT.
TEST_F(CompilerTest, CallFromSlot32UsesTheExtensionOpcode) {
  Proto* f = Compile((CompilerLocals(31) + "f()").c_str());
  ASSERT_NE(f, nullptr) << lastError;
  EXPECT_EQ(Disassemble(f), (Code{"PUSHNIL 31", "GETGLOBAL 0", "CALL 31 0", "END"}));
  f = Compile((CompilerLocals(32) + "f()").c_str());
  ASSERT_NE(f, nullptr) << lastError;
  EXPECT_EQ(Disassemble(f), (Code{"PUSHNIL 32", "GETGLOBAL 0", "EXTARGU 32", "CALLEXT 0 0", "END"}));
  // an open extended call is adjusted like any other, but never becomes a tail call
  f = Compile((CompilerLocals(32) + "return f()").c_str());
  ASSERT_NE(f, nullptr) << lastError;
  // The 31 in the second operand leaves the number of results open, as in CALL 1 31 for f(g()).
  // RETURN 32 then returns what the call left from slot 32 upwards.
  EXPECT_EQ(Disassemble(f),
            (Code{"PUSHNIL 32", "GETGLOBAL 0", "EXTARGU 32", "CALLEXT 0 31", "RETURN 32", "END"}));
}

// Each definition takes two instructions, so function i starts at index 2 * i: 58 for number 29
// and 60 for number 30. Number 30 is the first to need the extra EXTARGU, which makes the total 31
// * 2 + 1, plus END.
TEST_F(CompilerTest, ThirtyFirstNestedFunctionUsesTheExtensionOpcode) {
  std::string src;
  for (int i = 0; i < 31; i++) src += "function f" + std::to_string(i) + "() end\n";
  Proto* f = Compile(src.c_str());
  ASSERT_NE(f, nullptr) << lastError;
  Code code = Disassemble(f);
  ASSERT_EQ(code.size(), 31u * 2 + 2);
  EXPECT_EQ(code[58], "CLOSURE 29 0");
  EXPECT_EQ(code[60], "EXTARGU 30");
  EXPECT_EQ(code[61], "CLOSUREEXT 0");
  // The names are f0 to f30 in order, so the index of the global equals the function number, and
  // the store follows the two-instruction closure.
  EXPECT_EQ(code[62], "SETGLOBAL 30");
}

// SETLIST holds the group number and the item count. Index 0 creates the table, 1 to 31 push the
// first group and 32 stores it; the nine remaining items are pushed at 33 to 41 and stored at 42
// as group 1. Flushing in groups keeps the stack from growing with the length of the list.
TEST_F(CompilerTest, ListConstructorFlushesEvery31Items) {
  std::string src = "x = {";
  for (int i = 1; i <= 40; i++) src += std::to_string(i) + ",";
  src += "}";
  Proto* f = Compile(src.c_str());
  ASSERT_NE(f, nullptr) << lastError;
  Code code = Disassemble(f);
  ASSERT_EQ(code.size(), 1u + 40 + 2 + 2);
  EXPECT_EQ(code[0], "CREATETABLE 40");
  EXPECT_EQ(code[32], "SETLIST 0 31");
  EXPECT_EQ(code[42], "SETLIST 1 9");
}

// Groups are numbered 0 to 31. The largest accepted list has 31 full groups and 30 more items, 31
// * 31 + 30 = 991. One more item makes 32 * 31 = 992, fills the last group and is refused.
TEST_F(CompilerTest, ListConstructorLimitIs991Items) {
  auto list = [](int n) {
    std::string s = "x = {";
    for (int i = 0; i < n; i++) s += "1,";
    return s + "}";
  };
  Proto* f = Compile(list(991).c_str());
  ASSERT_NE(f, nullptr) << lastError;
  // The last SETLIST comes after the CREATETABLE, 991 pushes and the 31 earlier SETLISTs.
  EXPECT_EQ(Disassemble(f)[1 + 991 + 31], "SETLIST 31 30");
  EXPECT_EQ(Compile(list(992).c_str()), nullptr);
  EXPECT_NE(lastError.find("too many `item groups' in a list initializer (limit=31)"),
            std::string::npos)
      << lastError;
}

// Leaving the inner block drops its 40 locals right after a store that already pops 3 values.
// Merged into the SETTABLE this would be a count of 43, so the expected code keeps POP 40 as an
// instruction of its own.
TEST_F(CompilerTest, PopAfterStoreIsFoldedOnlyWhileFieldBHoldsIt) {
  Proto* f = Compile((CompilerLocals(1) + "do " + CompilerLocals(40) + " a1.x = 1 end").c_str());
  ASSERT_NE(f, nullptr) << lastError;
  Code code = Disassemble(f);
  // The indices below count back from the end and are unsigned, so a shorter list would wrap
  // around.
  ASSERT_GE(code.size(), 3u);
  EXPECT_EQ(code[code.size() - 3], "SETTABLE 3 3");
  EXPECT_EQ(code[code.size() - 2], "POP 40");
}

// The result count 31 already marks a call with open results, so 30 is the largest fixed number
// one call can deliver. The 30 results land directly in the slots of the new locals, which is why
// no store or PUSHNIL appears.
TEST_F(CompilerTest, CallAdjustedTo31ResultsIsRefused) {
  // The substr cuts the newline that CompilerLocals appends, so the initializer continues on the
  // line of the declaration.
  Proto* f = Compile((CompilerLocals(30).substr(0, CompilerLocals(30).size() - 1) + " = f()").c_str());
  ASSERT_NE(f, nullptr) << lastError;
  EXPECT_EQ(Disassemble(f), (Code{"GETGLOBAL 0", "CALL 0 30", "END"}));
  EXPECT_EQ(Compile((CompilerLocals(31).substr(0, CompilerLocals(31).size() - 1) + " = f()").c_str()), nullptr);
  EXPECT_NE(lastError.find("too many results of a call (limit=30)"), std::string::npos)
      << lastError;
}

// ---------------------------------------------------------------------------
// Limits

TEST_F(CompilerTest, LimitsOfOneFunction) {
  // Each row holds a source exactly at a limit, the same kind of source one step past it, and a
  // part of the expected message. Strings are stored by value because the sources come from
  // temporaries built by the lambdas.
  struct Limit {
    std::string ok, bad, message;
  };
  auto upvalues = [](int n) {
    std::string s = "function f() return ";
    // Every name is different, since a repeated one would share its upvalue and not bring the
    // count closer to the limit.
    for (int i = 0; i < n; i++) s += (i ? ", %u" : "%u") + std::to_string(i);
    return s + " end";
  };
  auto params = [](int n) {
    std::string s = "function f(";
    for (int i = 0; i < n; i++) s += (i ? ", p" : "p") + std::to_string(i);
    return s + ") end";
  };
  auto targets = [](int n) {
    std::string s;
    // Just one value is given for all the targets, so the number of variables is what reaches the
    // limit, not the number of expressions.
    for (int i = 0; i < n; i++) s += (i ? ", v" : "v") + std::to_string(i);
    return s + " = 1";
  };
  auto records = [](int n) {
    std::string s = "x = {";
    // Keys stay below 500, small enough for PUSHINT, so the number constants cannot fill up first.
    // They repeat from entry 500 on, which shows that the limit counts written entries and not
    // distinct keys.
    for (int i = 0; i < n; i++) s += "[" + std::to_string(i % 500) + "] = 1,";
    return s + "}";
  };
  auto strings = [](int n) {
    std::string s;
    // Each statement brings one new name, and the assigned 1 needs no constant, so the string
    // constants grow by exactly one per statement.
    for (int i = 0; i < n; i++) s += "x" + std::to_string(i) + " = 1\n";
    return s;
  };
  const Limit limits[] = {
      {upvalues(31), upvalues(32), "too many upvalues (limit=31)"},
      {params(100), params(101), "too many parameters (limit=100)"},
      {CompilerLocals(200), CompilerLocals(201), "too many local variables (limit=200)"},
      {targets(30), targets(31), "too many variables in a multiple assignment (limit=30)"},
      {records(1023), records(1024), "too many elements in a table constructor (limit=1023)"},
      {strings(1022), strings(1023), "constant table overflow"},
  };
  // Both halves matter: the first source shows that the limit is not too low, the second that it
  // is not too high. Compile clears lastError on entry, so the text searched at the end comes from
  // the refused source.
  for (const Limit& l : limits) {
    EXPECT_NE(Compile(l.ok.c_str()), nullptr) << l.message << ": " << lastError;
    EXPECT_EQ(Compile(l.bad.c_str()), nullptr) << l.message;
    EXPECT_NE(lastError.find(l.message), std::string::npos) << lastError;
  }
}

// Each parenthesis or do nests the parser one level deeper. Neither source is ever closed, so
// reaching its end would give an error about a missing token; the expected message shows that the
// parser stops at its own depth limit long before that.
TEST_F(CompilerTest, DeepNestingIsRefusedNotOverflowed) {
  std::string deep(100000, '(');
  EXPECT_EQ(Compile(("x = " + deep).c_str()), nullptr);
  EXPECT_NE(lastError.find("too many syntax levels"), std::string::npos) << lastError;
  std::string blocks;
  for (int i = 0; i < 100000; i++) blocks += "do ";
  EXPECT_EQ(Compile(blocks.c_str()), nullptr);
  EXPECT_NE(lastError.find("too many syntax levels"), std::string::npos) << lastError;
}

TEST_F(CompilerTest, TooComplexExpressionAndTooLongJump) {
  std::string wide = "x = f(";
  // Each argument occupies a stack slot until the call, so 300 of them plus the function exceed
  // what one function may use, although every single instruction is small.
  for (int i = 0; i < 300; i++) wide += (i ? ", 1" : "1");
  EXPECT_EQ(Compile((wide + ")").c_str()), nullptr);
  EXPECT_NE(lastError.find("function or expression too complex"), std::string::npos) << lastError;
  std::string body = "while x do ";
  // Each y = 1 is two instructions. The exit jump of the loop has to pass the 600 of the body and
  // the jump back, 601 in all, which its field cannot hold.
  for (int i = 0; i < 300; i++) body += "y = 1 ";
  EXPECT_EQ(Compile((body + "end").c_str()), nullptr);
  EXPECT_NE(lastError.find("control structure too long"), std::string::npos) << lastError;
}

// ---------------------------------------------------------------------------
// Syntax errors

struct ErrorCase {
  const char* source;
  const char* message;  // the whole text passed to _ERRORMESSAGE
};

const ErrorCase kErrorCases[] = {
    {"x =", "<expression> expected;\n  last token read: `<eof>' at line 1 in string \"x =\""},
    {"return;", "<expression> expected;\n  last token read: `;' at line 1 in string \"return;\""},
    {"x y", "`=' expected;\n  last token read: `y' at line 1 in string \"x y\""},
    {"f() = 1", "<statement> expected;\n  last token read: `=' at line 1 in string \"f() = 1\""},
    {"x, f() = 1", "syntax error;\n  last token read: `=' at line 1 in string \"x, f() = 1\""},
    {"%x = 1", "cannot access upvalue in main;\n  last token read: `x' at line 1 in string \"%x = 1\""},
    {"local x; function f() return x end",
     "cannot access a variable in outer scope;\n  last token read: `x' at line 1 in string \"local "
     "x; function f() return x end\""},
    {"local y; function f() return function() return %y end end",
     "upvalue must be global or local to immediately outer scope;\n  last token read: `y' at line "
     "1 in string \"local y; function f() return function() return %y end end\""},
    {"for k, v on t do end", "`in' expected;\n  last token read: `on' at line 1 in string \"for k, v on t do end\""},
    {"for k do end", "`=' or `,' expected;\n  last token read: `do' at line 1 in string \"for k do end\""},
    {"x = {1; 2}", "invalid constructor syntax;\n  last token read: `}' at line 1 in string \"x = {1; 2}\""},
    {"x = {a = 1, 2}", "<name> or `[' expected;\n  last token read: `2' at line 1 in string \"x = {a = 1, 2}\""},
    {"function f(a, 1) end", "<name> or `...' expected;\n  last token read: `1' at line 1 in string \"function f(a, 1) end\""},
    {"break", "no loop to break;\n  last token read: `break' at line 1 in string \"break\""},
    {"return 1 x = 2", "<eof> expected;\n  last token read: `x' at line 1 in string \"return 1 x = 2\""},
    {"while 1 do", "`end' expected;\n  last token read: `<eof>' at line 1 in string \"while 1 do\""},
    {"while 1 do\n", "`end' expected (to close `while' at line 1);\n  last token read: `<eof>' at "
                     "line 2 in string \"while 1 do...\""},
    {"f(1,\n2", "`)' expected (to close `(' at line 1);\n  last token read: `<eof>' at line 2 in string \"f(1,...\""},
    {"o:m", "function arguments expected;\n  last token read: `<eof>' at line 1 in string \"o:m\""},
    // lexical errors
    {"x = 3..2", "ambiguous syntax (decimal point x string concatenation);\n  last token read: "
                 "`3..' at line 1 in string \"x = 3..2\""},
    {"x = 1e", "malformed number;\n  last token read: `1e' at line 1 in string \"x = 1e\""},
    {"x = '\\256'", "escape sequence too large;\n  last token read: `'' at line 1 in string \"x = '\\256'\""},
    {"x = 'abc", "unfinished string;\n  last token read: `'abc' at line 1 in string \"x = 'abc\""},
    {"x = 'a\nb'", "unfinished string;\n  last token read: `'a' at line 1 in string \"x = 'a...\""},
    {"x = [[ab", "unfinished long string;\n  last token read: `[[ab' at line 1 in string \"x = [[ab\""},
    {"x = 1 --[[ open", "unfinished comment;\n  last token read: `<eof>' at line 1 in string \"x = 1 --[[ open\""},
    {"x = 1\f", "invalid control char;\n  last token read: `0x0C' at line 1 in string \"x = 1\f\""},
    {"$debug", "unexpected `$' (pragmas are no longer supported);\n  last token read: `$' at line 1 "
               "in string \"$debug\""},
    {"#!/bin/lua\nx =", "<expression> expected;\n  last token read: `<eof>' at line 2 in string \"#!/bin/lua...\""},
};

TEST_F(CompilerTest, SyntaxErrorMessagesAreExact) {
  for (const ErrorCase& c : kErrorCases) {
    // lua_dostring does not go through Compile, so the message of the previous row has to be
    // removed by hand; otherwise a row that reports nothing would be compared with old text.
    lastError.clear();
    EXPECT_EQ(lua_dostring(L, c.source), LUA_ERRSYNTAX) << c.source;
    EXPECT_EQ(lastError, c.message) << c.source;
  }
}

TEST_F(CompilerTest, ChunkNameOfAFileInMessages) {
  const char src[] = "x = = 1";
  // A leading @ marks the chunk name as a file name, and the message shows it without the mark.
  // The size leaves out the terminating zero of the array, which is not part of the source.
  EXPECT_EQ(lua_dobuffer(L, src, sizeof(src) - 1, "@scripts/level/intro.lua"), LUA_ERRSYNTAX);
  EXPECT_EQ(lastError,
            "<expression> expected;\n  last token read: `=' at line 1 in file `scripts/level/intro.lua'");
  // The path has 110 characters after the mark, too many for the message, so it is shortened at
  // the front and the dots come first.
  std::string longname = "@" + std::string(100, 'd') + "/intro.lua";
  EXPECT_EQ(lua_dobuffer(L, src, sizeof(src) - 1, longname.c_str()), LUA_ERRSYNTAX);
  EXPECT_NE(lastError.find("in file `..."), std::string::npos) << lastError;
}

// These chunks are run, and the lexer is judged by the final value of x. Two rows show that
// numbers are single precision: 16777217 is 2^24 + 1, which has no exact float and becomes
// 16777216, and 0.1 prints as the nearest float. In 3 ..2 the space ends the number, so the dots
// concatenate and give 32. Long brackets nest, so the comment with an inner pair ends at the
// second closing pair.
TEST_F(CompilerTest, LexicalForms) {
  struct Case {
    const char* source;
    const char* value;  // printed value of x
  };
  const Case cases[] = {
      {"x = 1 --[[ c ]] x = x + 1", "2"},
      {"x = 1 --[ line comment x = 5\n", "1"},
      {"x = 1 --[[ a [[ b ]] c ]] x = 7", "7"},
      {"x = 3 ..2", "32"},
      {"x = '\\065\\066'", "AB"},
      {"x = 'a\\\nb'", "a\nb"},
      {"x = \"q\\\"q\"", "q\"q"},
      {"x = [[\nab\n[[c]]]]", "\nab\n[[c]]"},
      {"x = .5 + 0.25e1", "3"},
      {"x = 16777217", "16777216"},
      {"x = 0.1 .. ''", "0.1000000014901161"},
      {"#first line\nx = 4", "4"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(lua_dostring(L, c.source), 0) << c.source << ": " << lastError;
    lua_getglobal(L, "x");
    const char* s = lua_tostring(L, -1);
    EXPECT_STREQ(s ? s : "(nil)", c.value) << c.source;
    lua_settop(L, 0);
  }
}

}  // namespace
