// Script output and the debugger's pass-back, and the argument rules of
// every native of the spawning, walking, flag and output families.
#include <climits>
#include <cstring>

#include "ScriptWorldFixture.h"

class ScriptOutputTest : public ScriptWorldTest {
protected:
  // The lines since the last clear that contain text.
  bool Has(const std::string& text) const { return CountLines(text) > 0; }
};

TEST_F(ScriptOutputTest, GamePrintLabelsWithTheCallerOnTheAskedChannel) {
  Make("Door01", EVec3(0, 0, 0));
  // Printing from inside a method makes Door01 the caller, and its name becomes the label. The
  // other calls come from no object and are labelled Engine.
  ASSERT_TRUE(Run("gLSO.Door01.Say = function(self, ...) call(GamePrint, arg) end"));
  // A leading number selects the channel, and without one the whole text is printed. Channel 0
  // drops the label. In GamePrint(1, 2, 'third') the 2 is not printed, and the numbers 99 and -5
  // still produce a line.
  const struct {
    const char* call;
    const char* line;  // exact line, or null for none
    bool bScriptTag;
  } cases[] = {
      {"gLSO.Door01:Say(10, 'x')", "Door01 x", true},
      {"GamePrint('plain')", "Engine plain", false},
      {"GamePrint(0, 'bare')", "bare", false},
      {"GamePrint(1, 2, 'third')", "Engine third", false},
      {"GamePrint(99, 'far')", "Engine far", false},
      {"GamePrint(-5, 'neg')", "Engine neg", false},
      {"GamePrint()", nullptr, false},
  };
  for (const auto& c : cases) {
    m_Lines.clear();
    ASSERT_TRUE(Run(c.call)) << c.call;
    if (!c.line) {
      EXPECT_TRUE(m_Lines.empty()) << c.call << "\n" << AllLines();
      continue;
    }
    ASSERT_EQ(1u, m_Lines.size()) << c.call << "\n" << AllLines();
    const std::string& got = m_Lines[0];
    // The wanted text has to end the line, and anything may stand before it: "Engine plain" has 12
    // characters, so in a line of 20 it must start at position 8. Only the channel 0 case is
    // compared as a whole.
    EXPECT_EQ(got.size() - strlen(c.line), got.rfind(c.line)) << c.call << ": " << got;
    if (strcmp(c.call, "GamePrint(0, 'bare')") == 0) {
      EXPECT_EQ("bare", got);
    }
  }
  // The channel decides whether the line is written at all.
  g_ErrorManager.SetEnabled(TT_Script, false);
  m_Lines.clear();
  // Channel 10 is silenced together with TT_Script, while channel 0 does not depend on it.
  ASSERT_TRUE(Run("GamePrint(10, 'hidden') GamePrint(0, 'shown')"));
  // The error manager is global, so the setting has to be restored for the tests that run later.
  g_ErrorManager.SetEnabled(TT_Script, true);
  EXPECT_EQ(0, CountLines("hidden"));
  EXPECT_EQ(1, CountLines("shown"));
}

TEST_F(ScriptOutputTest, DebugPrintsDescribeValuesAndTheirTypes) {
  Make("Door01", EVec3(0, 0, 0));
  m_Lines.clear();
  ASSERT_TRUE(Run("DebugPrint(1.5, nil, 'x', gLSO.Door01, {}, print)"));
  const char* want[] = {"1: 1.5\t(number)", "2: 0\t(nil)", "3: x\t(string)", "4: Thing Door01\t(LSO/table)",
                        "5: ??\t(table)", "6: 0\t(function)"};
  // The size is asserted first because the loop indexes m_Lines without a check of its own.
  ASSERT_EQ(6u, m_Lines.size()) << AllLines();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(want[i], m_Lines[i]);

  m_Lines.clear();
  // Unlike DebugPrint, this form takes a label and a single value, and it puts strings in quotes.
  ASSERT_TRUE(Run("DebugPrint2('speed', 3) DebugPrint2('who', gLSO.Door01) DebugPrint2('s', 'hi') "
                  "DebugPrint2('t', {})"));
  const char* want2[] = {"speed            number   3", "who              LSO      Thing Door01",
                         "s                string   'hi'", "t                table    ??"};
  ASSERT_EQ(4u, m_Lines.size()) << AllLines();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(want2[i], m_Lines[i]);
}

TEST_F(ScriptOutputTest, PassbackFillsTheBufferAsFarAsItHolds) {
  Make("Door01", EVec3(0, 0, 0));
  // Numbers are written with six decimals and strings in quotes, each followed by a space. Every
  // call starts the buffer afresh, so the next result holds nothing of this one.
  ASSERT_TRUE(Run("DebugPassbackResults(3, 'a')"));
  EXPECT_STREQ("3.000000 'a' ", g_szDbgPassbackBuffer);
  ASSERT_TRUE(Run("DebugPassbackResults(gLSO.Door01, nil)"));
  EXPECT_STREQ("Thing,Door01 0.000000 ", g_szDbgPassbackBuffer);
  // A table of no script object is reported by the conversion, once.
  m_Lines.clear();
  ASSERT_TRUE(Run("DebugPassbackResults({})"));
  EXPECT_STREQ("?? ", g_szDbgPassbackBuffer);
  ASSERT_EQ(1u, m_Lines.size()) << AllLines();
  EXPECT_NE(std::string::npos, m_Lines[0].find("DebugPassbackResults (null): Could not find script object"))
      << m_Lines[0];
  ASSERT_TRUE(Run("DebugPassbackResults()"));
  EXPECT_STREQ("", g_szDbgPassbackBuffer);

  // A piece is cut at the working buffer; pieces stop at the buffer's end.
  ASSERT_TRUE(Run("gS = strrep('y', 6000) DebugPassbackResults(gS)"));
  // The quotes and the trailing space would bring the piece to 6003 characters; 1023 of them
  // remain, which with the terminator makes 1024.
  EXPECT_EQ(1023u, strlen(g_szDbgPassbackBuffer));
  EXPECT_EQ('\'', g_szDbgPassbackBuffer[0]);
  ASSERT_TRUE(Run("DebugPassbackResults(gS, gS, gS, gS, gS, gS, gS)"));
  // Seven pieces of 1023 characters would need 7161. Five take 5115, so the sixth is cut after 4
  // characters and the seventh adds nothing.
  EXPECT_EQ(5119u, strlen(g_szDbgPassbackBuffer));
}

TEST_F(ScriptOutputTest, CommandListAndTheRiddle) {
  m_Lines.clear();
  ASSERT_TRUE(Run("ShowAllCommands()"));
  ASSERT_GE(m_Lines.size(), 3u);
  EXPECT_EQ("==Console Commands List Start==", m_Lines.front());
  EXPECT_EQ("==Console Commands List End==", m_Lines.back());
  EXPECT_EQ(1, CountLines("  SpawnScript"));
  EXPECT_EQ(1, CountLines("  foreach_entity_unsafe"));

  Make("Bwlb", EVec3(0, 0, 0));
  m_Lines.clear();
  EXPECT_EQ(4.0f, Num("LightBulbRiddle(2, 'newid', gLSO.Bwlb, 1, 0)"));
  ASSERT_EQ(2u, m_Lines.size()) << AllLines();
  EXPECT_EQ("Faint o athrawon prifysgol sydd rhaid am newid bwlb 2.000000 golau?", m_Lines[0]);
  EXPECT_EQ("Bwlb cant ac un.  Un i wneud y gwaith, a phedwar cant i sefyll mewn pwllgor yn Aberystwyth i gael gair "
            "am \"newid\".",
            m_Lines[1]);
}

// Every native of these families through the interpreter: a wrong count is
// traced on TT_None after the location and the script gets nothing; an
// unresolved object gives the conversion's trace and no results.
TEST_F(ScriptOutputTest, ArgumentRulesOfEveryNative) {
  // Calls that test a wrong count pass Box where an object is wanted, so an unresolved object
  // cannot be the reason for the trace.
  Make("Box", EVec3(0, 0, 0));
  // The same wrong value is reported differently depending on what the native accepts. HasEntity
  // takes script objects, so 3 is a non-table, while FindNearestEntity and SetEntityInterestLevel
  // also take numbers as entity ids and complain that the id is unknown.
  const struct {
    const char* call;
    const char* trace;  // a part of the expected line, null for none
  } cases[] = {
      {"SpawnScript()", "need 1-13"},
      {"FindScriptObject()", "need 1-2"},
      {"HasEntity()", "need 1"},
      {"HasEntity(nil)", "NULL script object passed"},
      {"HasEntity(3)", "Non table and non NULL script object passed"},
      {"HasEntity('Nobody')", "Could not find script object named 'Nobody'"},
      {"MakeSharedTableWritable({}, 1)", "need 1"},
      {"ForEachEntityInRadius(0, 0, 0, 1)", "need 5"},
      {"foreach_entity()", "need 1-4"},
      {"foreach_lso(print, 1, 2, 3)", "need 1-3"},
      {"foreach_entity_unsafe()", "need 1"},
      {"FindNearestEntity(gLSO.Box)", "need 2-4"},
      {"FindNearestEntity(nil, 1)", "NULL script object passed"},
      {"FindNearestEntity(12345, 1)", "is not an entity id"},
      {"GetBaseClass()", "need 1"},
      {"KillScript()", "need 1"},
      {"KillScript(nil)", "NULL script object passed"},
      {"GetDirectoryListing()", "need 1"},
      {"DoFileDirectory()", "need 1-2"},
      {"SetEntityFlag(gLSO.Box, 1)", "need 3"},
      {"SetEntityFlag(nil, 1, 1)", "NULL script object passed"},
      {"GetEntityFlag(gLSO.Box)", "need 2"},
      {"IsSimulationCulled()", "need 1"},
      {"SetSimulationCullDistance(gLSO.Box)", "need 2"},
      {"GetSimulationCullDistance('Nobody')", "Could not find script object named 'Nobody'"},
      {"SetMaxViewDistance(gLSO.Box)", "need 2"},
      {"SetEntityInterestLevel(3, 1)", "is not an entity id"},
      {"DebugPrint2('a')", "need 2"},
      {"ShowAllCommands(1)", "need 0"},
      {"LightBulbRiddle(1, 'a')", "need 3-5"},
      {"LightBulbRiddle(1, 'a', nil)", "NULL script object passed"},
      // Unchecked natives take any count.
      {"GetPlayerLSO(1, 2, 3)", nullptr},
      {"DebugPrint()", nullptr},
      {"DebugPassbackResults()", nullptr},
  };
  // A fatal assertion inside the helper would only leave the helper; the macro makes it end the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(ExpectArgRules(cases));
}
