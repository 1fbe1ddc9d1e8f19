// The developer natives through the interpreter, on the control bench: the
// debug page's custom tab, debug lines, switches by name, the self-tests,
// fragment bisection, the fatal tests in child processes, and the script
// memory dump read back as XML.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "DebugServer/TWConsole.h"
#include "Entity/PlayerEntity.h"
#include "Game/Camera.h"
#include "Game/UIIngameMenu/InGameDebugPage.h"
#include "Game/UIMenu.h"
#include "NativeTable.h"
#include "ScriptJointMesh.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptLuaMemoryDump.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/MeshEntity.h"

// Checks the debugging natives by running script calls against a harness application and comparing
// what comes back: results, trace lines, console lines and changed application state. A table
// drives the argument count checks for the whole family, and single tests then follow the natives
// that keep state from one call to the next. The memory dump is rebuilt from its trace pieces,
// parsed by small readers and matched against objects the test made itself. Calls that end the
// process run in death test children. The last tests check the registration list of all natives
// and the display mode change.
extern int g_iMinFrag, g_iMaxFrag, g_iSavedMaxFrag;

using nativetable::Outcome;
using nativetable::Runner;
using nativetable::NameOf;

namespace {

// The smallest base constructor for script objects: it makes an object and gives it a setState
// that hands over to the native APISetState.
const char kDebugFuncsBase[] =
    "function Base()\n"
    "  local o = CreateObject(nil)\n"
    "  o.setState = function(self, s) APISetState(self, s) end\n"
    "  return o\n"
    "end\n";

// Fixture that lends the harness application a line manager, a console and a probe entity for one
// test. m_H is declared first and so destroyed last, after the members that work on its
// application.
class DebugNatives : public ::testing::Test {
protected:
  void SetUp() override {
    // A console that already exists is used as it is. One made here is also shut down here, so
    // that the fixture does not take away a console it does not own.
    m_bOwnConsole = !SingletonTWConsole::Exists();
    if (m_bOwnConsole) SingletonTWConsole::CreateConsole(nullptr, 0);
    std::ofstream(m_H.Folder() + "/scripts/Base.lua", std::ios::binary) << kDebugFuncsBase;
    App().m_pDebugLineManager = &m_Lines;
    m_pRunner.reset(new Runner(*App().GetScriptVM(), m_H.Folder(), m_H.m_Traces));
    // The tests flip many switches on the application, so the whole set is copied here and put
    // back in TearDown.
    m_SavedHooks = App().m_DebugHooks;
    App().GetPrefs().m_bProductionLoading = false;
    // An entity with a script object that knows it.
    EMeshEntity* pProbe = EMeshEntity::Create(App().m_pMainDomain, "Probe");
    // The link is made in both directions: the script object is created for the entity, and the
    // entity is given the script object. The table's calls reach it as gLSO.Probe.
    pProbe->SetScriptObject(
        App().GetScriptVM()->CreateScriptObject("HarnessLogger", "Probe", pProbe, nullptr, false, true, false, false));
  }
  void TearDown() override {
    // The runner was built on the harness's interpreter and trace list, so it goes before anything
    // else is undone.
    m_pRunner.reset();
    App().m_DebugHooks = m_SavedHooks;
    // The line manager is a member of this fixture and is destroyed before the harness, so the
    // application must not keep its address.
    App().m_pDebugLineManager = nullptr;
    // The menu test points this at a local menu. Clearing it here too covers a test that returns
    // early on a failed ASSERT.
    App().m_pUIMenu = nullptr;
    if (m_bOwnConsole) SingletonTWConsole::ShutdownConsole();
  }
  HarnessApp& App() { return m_H.App(); }
  // Runs one call and returns its Outcome, which holds the results, the trace lines and the
  // console lines. R and Console pick one of these for tests that need nothing else.
  Outcome Call(const std::string& call) { return m_pRunner->Call(call); }
  std::string R(const std::string& call) { return Call(call).Results(); }
  std::vector<std::string> Console(const std::string& call) { return Call(call).console; }

  ControlHarness m_H;
  EDebugLineManager m_Lines;
  EDebugHooks m_SavedHooks;
  bool m_bOwnConsole = false;
  std::unique_ptr<Runner> m_pRunner;
};

// One native's checks: a call with a count it accepts and the results expected of it, then a call
// with a refused count and the range its complaint must name.
struct DebugRow {
  const char* worked;
  // The results as one string, with strings in quotes. An empty string means no results, except
  // for the three natives whose results the test does not compare.
  const char* results;
  const char* wrong;  // null: any count
  // The text expected inside the parentheses of the complaint, such as "need 2-3". It is null
  // together with wrong.
  const char* need;
};
// One row per native, run from top to bottom in one fixture, so a row sees the state that earlier
// rows left. A new native needs a row here and a new total in the test below.
const DebugRow kDebugRows[] = {
    {"DbgMenuReset()", "", "DbgMenuReset(1)", "need 0"},
    {"DbgMenuAppend('Warp', 'warp1')", "", "DbgMenuAppend('Warp')", "need 2-3"},
    {"DBGMenuSetCheck('Warp', 1)", "", "DBGMenuSetCheck('Warp')", "need 2"},
    {"DBGMenuSelect('Warp')", "", "DBGMenuSelect()", "need 1"},
    {"DrawLine(0, 0, -50, 1, 1, -50)", "", "DrawLine(0, 0, 0)", "need 6-11"},
    {"DrawSphere(0, 0, -50, 2)", "", "DrawSphere(0, 0)", "need 4-8"},
    {"DrawText(0, 0, -50, 'here')", "", "DrawText(0, 0, 0)", "need 4-5"},
    {"DrawCircle(0, 0, -50, 0, 90, 0, 5, 255, 0, 0, 255, 0)", "", "DrawCircle(0, 0, 0)", "need 12"},
    {"DrawCylinder(0, 0, -50, 0, 0, 0, 4, 1, 2, 255, 0, 0, 255, 0)", "", "DrawCylinder(0)", "need 14"},
    {"ShowTimingInfo(2)", "", "ShowTimingInfo()", "need 1"},
    {"DebugSetGameSpeed(1)", "", "DebugSetGameSpeed()", "need 1"},
    {"DebugCycleCollisionDisplay()", "", "DebugCycleCollisionDisplay(1)", "need 0"},
    {"ShowDebugInfo(0)", "", "ShowDebugInfo()", "need 1"},
    {"SetAnimDisplayEntity(nil)", "", "SetAnimDisplayEntity()", "need 1"},
    {"TraceSetEnabled(19, 1)", "", "TraceSetEnabled(3)", "need 2"},
    {"DebugIs3dFlyCamera()", "0", "DebugIs3dFlyCamera(1)", "need 0"},
    {"DebugToggleInGameMenu()", "", "DebugToggleInGameMenu(1)", "need 0"},
    {"DebugTogglePrimaryTarget(1)", "", "DebugTogglePrimaryTarget(1, 2)", "need 0-1"},
    {"DebugCycleHighlightedSurface()", "", "DebugCycleHighlightedSurface(1, 2)", "need 0-1"},
    {"DebugCycleHighlightedSurface2()", "", "DebugCycleHighlightedSurface2(1)", "need 0"},
    {"DebugResetZol()", "", "DebugResetZol(1)", "need 0"},
    {"DebugHookVars(0, 'ShowWireframe')", "0", "DebugHookVars(0)", "need 2-3"},
    {"SetPCDisplayOptions(640, 480)", "", "SetPCDisplayOptions(640)", "need 2-4"},
    {"Debug_SetProductionLoading(0)", "0", "Debug_SetProductionLoading()", "need 1"},
    {"DebugDumpCollisionMem()", "", "DebugDumpCollisionMem(1)", "need 0"},
    {"DumpTextureInfo()", "", "DumpTextureInfo(1, 2)", "need 0-1"},
    {"DumpLightInfo()", "", "DumpLightInfo(1)", "need 0"},
    {"DumpMeshManagerInfo()", "", "DumpMeshManagerInfo(1)", "need 0"},
    {"DumpSkeletonInfo(gLSO.Probe)", "", "DumpSkeletonInfo()", "need 1"},
    {"DumpEntityInfo()", "", "DumpEntityInfo(1)", "need 0"},
    {"DebugSetAnimCacheSize(0)", "", "DebugSetAnimCacheSize()", "need 1"},
    {"TestBitfields()", "", "TestBitfields(1)", "need 0"},
    {"StackTrace(0, 1)", "", "StackTrace(1, 2, 3)", "need 0-2"},
    {"SetTriCache(gLSO.Probe, 0, 0, 0, 1)", "", "SetTriCache(gLSO.Probe)", "need 5"},
    {"ReportTriCache(gLSO.Probe)", "", "ReportTriCache()", "need 1"},
    {"DebugDumpSounds()", "", "DebugDumpSounds(1, 2)", "need 0-1"},
    {"dcs()", "", "dcs(1, 2)", "need 0-1"},
    {"DebugDumpBlendShapes()", "", "DebugDumpBlendShapes(1)", "need 0"},
    {"DebugDumpMemory()", "", "DebugDumpMemory(1)", "need 0"},
    {"DebugDumpParticles()", "", "DebugDumpParticles(1, 2, 3)", "need 0-2"},
    {"DebugDumpBlendshape(gLSO.Probe)", "", "DebugDumpBlendshape()", "need 1"},
    {"DumpDoFileArray()", "", "DumpDoFileArray(1, 2)", "need 0-1"},
    {"DebugDumpBaseClassHash()", "", "DebugDumpBaseClassHash(1)", "need 0"},
    {"DebugGetSharedBase('NoSuchClass')", "", "DebugGetSharedBase()", "need 1"},
    {"DebugReloadClassConstructor('NoSuchClass')", "", "DebugReloadClassConstructor()", "need 1"},
    {"StartGlobalTimer()", "", nullptr, nullptr},
    {"EndGlobalTimer()", "", nullptr, nullptr},
    {"TestSegFault()", "", nullptr, nullptr},
    {"TestAssertWarn()", "", nullptr, nullptr},
    {"TestAssertfWarn()", "", nullptr, nullptr},
    {"GetXboxMem()", "524288", nullptr, nullptr},
    {"WriteAllTexturesToPackFile(0, 1)", "", "WriteAllTexturesToPackFile(0)", "need 2"},
    {"DebugDumpLSODupes()", "", "DebugDumpLSODupes(1)", "need 0"},
    {"DebugGetScriptTime(gLSO.Probe)", "0", "DebugGetScriptTime()", "need 1"},
    {"DebugGetAverageScriptTime(gLSO.Probe)", "0", "DebugGetAverageScriptTime()", "need 1"},
    {"DebugGetTableSize({})", "", "DebugGetTableSize()", "need 1"},
    {"DebugDumpNonGarbage()", "", nullptr, nullptr},
    {"Debug_GetEntityName(gLSO.Probe)", "'Probe'", "Debug_GetEntityName()", "need 1"},
    {"Debug_GetEntityType(gLSO.Probe)", "", "Debug_GetEntityType()", "need 1"},
    {"FragDebug_Reset()", "", nullptr, nullptr},
    {"FragDebug_CanSee(1)", "", "FragDebug_CanSee()", "need 1"},
    {"DebugShowUnusedMeshes()", "", "DebugShowUnusedMeshes(1)", "need 0"},
    {"DebugShowEmptyMeshEntities()", "", "DebugShowEmptyMeshEntities(1)", "need 0"},
    {"DebugShowSizeSummary()", "", "DebugShowSizeSummary(1)", "need 0"},
    {"DebugDumpEntireLuaMemoryState()", "", "DebugDumpEntireLuaMemoryState(1)", "need 0"},
    {"GetLuaMem()", "", "GetLuaMem(1)", "need 0"},
};
}  // namespace

TEST_F(DebugNatives, EveryNativeHasItsWorkedCallAndWrongCount) {
  std::set<std::string> names;
  for (const DebugRow& r : kDebugRows) {
    SCOPED_TRACE(r.worked);
    // The names go into a set, so a native listed twice would make the total at the end come out
    // too low.
    names.insert(NameOf(r.worked));
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan);
    // Results that depend on the run (sizes, memory, types) only count.
    if (strcmp(r.results, "") || !strstr("DebugGetTableSize GetLuaMem Debug_GetEntityType", NameOf(r.worked).c_str())) {
      EXPECT_EQ(r.results, o.Results());
    }
    // A native that takes any count has no refused call to try.
    if (!r.wrong) continue;
    o = Call(r.wrong);
    // A refused call must return nothing and trace the range. DbgMenuAppend('Warp') has one
    // argument, so a line with "invalid # of arguments (need 2-3)" has to appear, among others if
    // there are any.
    EXPECT_EQ("", o.Results());
    bool bFound = false;
    for (const std::string& l : o.lines) bFound |= l.find(std::string("invalid # of arguments (") + r.need + ")") !=
                                                  std::string::npos;
    EXPECT_TRUE(bFound) << ::testing::PrintToString(o.lines);
  }
  // With the four that end the program and the one that empties the
  // globals, the family's 71.
  for (const char* extra : {"TestAssert", "TestAssertf", "Halt", "TestExit", "DebugClearGlobals"})
    EXPECT_TRUE(names.insert(extra).second) << extra;
  // The 66 rows and the five names above make 71.
  EXPECT_EQ(71u, names.size());
  // The sweep gets the table's names alone. The five extra names stay out, since calling them
  // would end the process or empty the globals in the middle of the run.
  std::vector<std::string> sweep;
  for (const DebugRow& r : kDebugRows) sweep.push_back(NameOf(r.worked));
  EXPECT_EQ(std::vector<std::string>(), m_pRunner->Sweep(sweep, "-2"));
}

using DebugNativesDeathTest = DebugNatives;

// In the threadsafe style googletest starts the test program again for each child, so the fixture
// is set up anew there before the call is made.
TEST_F(DebugNativesDeathTest, TheFatalTestsEndTheProgram) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The empty pattern accepts whatever the child writes to stderr, so the exit status decides
  // alone.
  EXPECT_EXIT(Call("TestExit()"), ::testing::ExitedWithCode(255), "");
  // The reports go to the error manager's own output; the status tells.
  EXPECT_EXIT(Call("TestAssert()"), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(Call("TestAssertf()"), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(Call("Halt()"), ::testing::ExitedWithCode(255), "");
}

TEST_F(DebugNatives, DebugClearGlobalsLeavesAnEmptyTableOfGlobals) {
  lua_State* L = App().GetScriptVM()->GetGlobalState();
  // This goes straight to the interpreter, and the outcome is read through the C API, because no
  // global is left afterwards for a script to call.
  App().GetScriptVM()->RunLuaCommands("gKept = 1 DebugClearGlobals()", nullptr, nullptr, 0);
  lua_getglobal(L, "gKept");
  EXPECT_TRUE(lua_isnil(L, -1));
  // The native has removed its own name as well.
  lua_getglobal(L, "DebugClearGlobals");
  EXPECT_TRUE(lua_isnil(L, -1));
  // Each lookup pushed a value, nil included, so two come off.
  lua_pop(L, 2);
}

// The first argument picks the action: 0 reads, 1 sets to the third argument and 2 flips. The
// answer is the value after the action, and names match in any case.
TEST_F(DebugNatives, DebugHookVarsReadsSetsAndFlipsByName) {
  EDebugHooks& h = App().m_DebugHooks;
  // The steps form one sequence, so the first flip needs a known start: false becomes 1, the read
  // repeats 1, and the next flip gives 0.
  h.ShowWireframe = false;
  const struct {
    const char* call;
    const char* result;
  } steps[] = {
      {"DebugHookVars(2, 'ShowWireframe')", "1"},  {"DebugHookVars(0, 'ShowWireframe')", "1"},
      {"DebugHookVars(2, 'showwireframe')", "0"},  {"DebugHookVars(0, 'SHOWWIREFRAME')", "0"},
      {"DebugHookVars(1, 'ShowWireframe', 5)", "1"}, {"DebugHookVars(1, 'ShowWireframe', -1)", "0"},
      {"DebugHookVars(1, 'camerainfo', 1)", "1"},  {"DebugHookVars(0, 'camerainfo')", "1"},
      {"DebugHookVars(1, 'camerainfo', 0)", "0"},  {"DebugHookVars(2, 'scriptinfo')", "1"},
      {"DebugHookVars(0, 'NoSuchSwitch')", "-1"},  {"DebugHookVars(1, 'maxfps', 30)", "30"},
      {"DebugHookVars(2, 'showcollision')", "1"},  {"DebugHookVars(0, 'showcollision')", "1"},
      {"DebugHookVars(1, 'maxscripttime', 4)", "4"}, {"DebugHookVars(0, 'maxscripttime')", "4"},
      {"DebugHookVars(1, 'relativegamespeed', 0.5)", "0.5"},
  };
  // An on/off switch answers 1 or 0 whatever number was set, so 5 gives 1 and -1 gives 0. Limits
  // such as maxfps answer the number itself, and an unknown name answers -1.
  for (const auto& s : steps) EXPECT_EQ(s.result, R(s.call)) << s.call;
  // The frame limit is stored as a time per frame: 30 frames a second become 1000 / 30, or about
  // 33.3 ms.
  EXPECT_NEAR(1000.0f / 30.0f, h.MinFrameTimeMS, 1e-3f);
  // This is the state after camerainfo was set and cleared and scriptinfo was flipped on.
  EXPECT_EQ(16, h.DebugDisplay);
  EXPECT_EQ(1.0f, h.SavedGameSpeed);
  EXPECT_EQ(0.5f, h.GameSpeed);

  // Queries change nothing; set and toggle do what they say; the two that
  // pushed nothing give the switch.
  h.LightVisibility = true;
  h.RotKeysErrorLevel = 0.3f;
  // This one lives on the application and not among the hooks, so TearDown does not restore it.
  // The last step that touches it sets it back to 0.
  App().m_bLockSimulationPosition = false;
  const struct {
    const char* call;
    const char* result;
  } fixed[] = {
      {"DebugHookVars(0, 'lightvisibility')", "1"},          {"DebugHookVars(0, 'lightvisibility')", "1"},
      {"DebugHookVars(2, 'lightvisibility')", "0"},          {"DebugHookVars(1, 'lightvisibility', 1)", "1"},
      {"DebugHookVars(0, 'rotkeyserrorlevel')", "0.3"},      {"DebugHookVars(1, 'rotkeyserrorlevel', 2)", "2"},
      {"DebugHookVars(0, 'rotkeyserrorlevel')", "2"},        {"DebugHookVars(0, 'locksimulationposition')", "0"},
      {"DebugHookVars(2, 'locksimulationposition')", "1"},   {"DebugHookVars(0, 'locksimulationposition')", "1"},
      {"DebugHookVars(1, 'locksimulationposition', 0)", "0"}, {"DebugHookVars(0, 'enabledebug', 7)", "1"},
  };
  // Two cases beyond on and off: rotkeyserrorlevel keeps its number, 0.3 and then 2, and a read
  // ignores a third argument, as with enabledebug and 7.
  for (const auto& s : fixed) EXPECT_EQ(s.result, R(s.call)) << s.call;

  // A nil name is traced, not fatal.
  const Outcome o = Call("DebugHookVars(0, nil)");
  EXPECT_EQ("-1", o.Results());
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_NE(std::string::npos, o.lines[0].find("invalid argument 2"));
}

TEST_F(DebugNatives, ScreensLinesStubsAndQueries) {
  EDebugHooks& h = App().m_DebugHooks;
  h.DebugDisplay = 0;
  Call("ShowDebugInfo(7)");
  EXPECT_EQ(7, h.DebugDisplay);
  // Asking for the screen that is already shown turns it off, so the second 7 brings the display
  // back to 0.
  Call("ShowDebugInfo(7)");
  EXPECT_EQ(0, h.DebugDisplay);
  // These two negative numbers act as commands: -1 turns the timing flag on and -2 turns it off.
  Call("ShowTimingInfo(-1)");
  EXPECT_TRUE(h.TimingFlag);
  Call("ShowTimingInfo(-2)");
  EXPECT_FALSE(h.TimingFlag);
  const Outcome nil = Call("ShowDebugInfo(nil)");
  // Exactly one complaint about the argument is wanted. Other trace lines are allowed beside it.
  EXPECT_EQ(1, (int)std::count_if(nil.lines.begin(), nil.lines.end(), [](const std::string& l) {
              return l.find("invalid argument 1") != std::string::npos;
            }));

  // DrawLine: six numbers draw opaque white; seven read the colour with
  // nil components as 0.
  m_Lines.ResetFrame();
  Call("DrawLine(0, 0, -50, 1, 1, -50)");
  Call("DrawLine(0, 0, -50, 1, 1, -50, 255)");
  std::vector<uint32_t> colours;
  EDataArray<EDebugLine>* pPool = m_Lines.GetPool();
  // The highest used index is itself in use, hence the <=. Slots with id 0 are free and are
  // skipped. The first vertex stands for the colour of its line.
  for (int i = 0; i <= pPool->GetHighestUsed(); ++i)
    if ((*pPool)[i].m_id) colours.push_back((*pPool)[i].m_aVerts[0].m_dwColor);
  ASSERT_EQ(2u, colours.size());
  EXPECT_EQ(ColorVectorToRGBA(EVec4(1, 1, 1, 1)), colours[0]);
  // Components run from 0 to 255 in script and from 0 to 1 in the vector. The lone 255 is red, and
  // the absent green, blue and alpha become 0, so this line is fully transparent.
  EXPECT_EQ(ColorVectorToRGBA(EVec4(1, 0, 0, 0)), colours[1]);

  // Stubs say so once; GetXboxMem always answers.
  const int before = m_H.CountTraces("STUBBED");
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) Call("StartGlobalTimer()");
  const std::string err = testing::internal::GetCapturedStderr();
  size_t n = 0;
  for (size_t at = err.find("STUBBED: need this? at Lua_StartGlobalTimer"); at != std::string::npos;
       at = err.find("STUBBED: need this? at Lua_StartGlobalTimer", at + 1))
    ++n;
  // The notice may already have been printed by an earlier test in the same process, so none at
  // all is also right.
  EXPECT_LE(n, 1u);
  // The notice goes to stderr and must not turn up among the script traces.
  EXPECT_EQ(before, m_H.CountTraces("STUBBED"));
  for (int i = 0; i < 2; ++i) EXPECT_EQ("524288", R("GetXboxMem()"));

  // Table sizes are node counts times 8.
  lua_State* L = App().GetScriptVM()->GetGlobalState();
  App().GetScriptVM()->RunLuaCommands("gT = {1, 2, 3, 4, 5, 6, 7, 8, 9}", nullptr, nullptr, 0);
  lua_getglobal(L, "gT");
  // The interpreter chooses the node count, which need not be the nine elements stored, so the
  // expected size is taken from the table itself.
  const int nodes = lua_gettablesize(L, -1);
  lua_pop(L, 1);
  EXPECT_EQ(std::to_string(nodes * 8), R("DebugGetTableSize(gT)"));
  // A value that is not a table gives -1.
  EXPECT_EQ("-1", R("DebugGetTableSize(1)"));
  EXPECT_EQ("'Probe'", R("Debug_GetEntityName(gLSO.Probe)"));
}

TEST_F(DebugNatives, TestBitfieldsPassesOnAFreshPlayer) {
  const std::vector<std::string> lines = Console("TestBitfields()");
  const std::vector<std::string> want = {"Test 1 Passed!", "Test 2 Passed!", "Test 3 Passed!", "Test 4 Passed!",
                                         "Test 5 Passed!", "Test 6 Passed!", "All Bitfield tests complete!"};
  // The complete list is compared in order, so a missing pass or an extra line between two passes
  // fails the test.
  EXPECT_EQ(want, lines);
}

// The natives search for one fragment by halving a range. Each answer says whether it is visible
// with the current upper bound, and the saved bound lets a "no" go back to the upper half.
TEST_F(DebugNatives, FragmentBisection) {
  // These globals outlive a test and the table test moves them, so the state before any reset is
  // set by hand.
  g_iMinFrag = g_iMaxFrag = g_iSavedMaxFrag = -1;
  Outcome o = Call("FragDebug_CanSee(1)");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_NE(std::string::npos, o.lines[0].find("Call FragDebug_Reset() first"));
  Call("FragDebug_Reset()");
  Call("FragDebug_CanSee(1)");
  EXPECT_EQ(0, g_iMinFrag);
  // The range after a reset is 0 to 2147483647. A "yes" keeps the lower half, so the upper bound
  // drops to 2147483647 / 2 = 1073741823 and the old one is saved.
  EXPECT_EQ(1073741823, g_iMaxFrag);
  Call("FragDebug_CanSee(0)");
  EXPECT_EQ(2147483647, g_iMaxFrag);
  // A "no" means the fragment lies above the bound just tried. That bound becomes the lower one,
  // and the saved bound becomes the upper one again.
  EXPECT_EQ(1073741823, g_iMinFrag);
  EXPECT_EQ(2147483647, g_iSavedMaxFrag);
  // Not visible without a saved bound starts again.
  Call("FragDebug_Reset()");
  // An odd lower bound that only a restart would bring back to 0.
  g_iMinFrag = 7;
  Call("FragDebug_CanSee(0)");
  EXPECT_EQ(0, g_iMinFrag);
  EXPECT_EQ(2147483647, g_iMaxFrag);
  g_iMinFrag = 5;
  g_iMaxFrag = 6;
  // Between 5 and 6 the halved index is 5 again, so the range cannot shrink and the search reports
  // 5 as its answer.
  o = Call("FragDebug_CanSee(1)");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_NE(std::string::npos, o.lines[0].find("Cannot reduce range any more.  Visible index: 0x5"));
}

// Each root is announced and its own tree listed before the next root begins. A joint below a root
// is written as child<-parent.
TEST_F(DebugNatives, DumpSkeletonInfoWalksTheJointTree) {
  EMeshEntity* pEntity = EMeshEntity::Create(App().m_pMainDomain, "Skel");
  pEntity->SetMesh(MakeJointMesh(true), false);
  App().GetScriptVM()->CreateScriptObject("HarnessLogger", "Skel", pEntity, nullptr, false, true, false, false);
  const Outcome o = Call("DumpSkeletonInfo(gLSO.Skel)");
  // Each trace line ends with a line feed, which the capture drops.
  const std::vector<std::string> want = {"Root Joint: rootJ_1", "rootJ_1",      "handJEndLf_2<-rootJ_1",
                                         "headJEnd_1<-rootJ_1", "spineJC_1<-rootJ_1", "Root Joint: hatRoot_1J",
                                         "hatRoot_1J",          "Root Joint: PackRootJ_1J", "PackRootJ_1J",
                                         "Analyzed 6 bones"};
  // Ten lines: three root headings, six joints and the total, which counts the joints and not the
  // headings.
  EXPECT_EQ(want, o.lines);
}

TEST_F(DebugNatives, TheCustomTabThroughTheMenu) {
  // Menu and page are locals that the application sees through a plain pointer, so that pointer is
  // cleared before they go out of scope.
  EUIMenu menu;
  EInGameDebugPage page;
  page.StartUp(nullptr);
  menu.AddMenuToIterator(&page);
  App().m_pUIMenu = &menu;
  // Choosing a custom item calls on the script object named Debug, so one has to exist before the
  // selection below.
  EScriptObject* pDebug =
      App().GetScriptVM()->CreateScriptObject("HarnessLogger", "Debug", nullptr, nullptr, false, true, false, false);
  ASSERT_NE(nullptr, pDebug);
  Call("DbgMenuReset()");
  Call("DbgMenuAppend('Warp', 'warp1', 'Warp to one')");
  ETab* pCustom = page.GetTabCtrl()->GetTab("Custom");
  ASSERT_EQ(1, pCustom->GetItemCount());
  // The third argument is the text shown, while the item is still found by the first, in any case,
  // as 'warp' and 'WARP' show.
  EXPECT_STREQ("Warp to one", pCustom->GetItem(0)->GetCommandDesc());
  Call("DBGMenuSetCheck('warp', 1)");
  EXPECT_TRUE(pCustom->GetItem(0)->IsChecked());
  Call("DBGMenuSelect('WARP')");
  // The selection leaves a single DebugMenu call in the object's queue.
  EXPECT_EQ(std::vector<std::string>{"DebugMenu(s)"}, m_H.Queued(pDebug));
  // This item was not appended here but comes with the page, and it acts on the hook directly. Its
  // first value is read, not assumed, so the check holds for either default.
  const bool bRumble = App().m_DebugHooks.Rumble;
  Call("DBGMenuSelect('rumble on/off')");
  EXPECT_EQ(!bRumble, App().m_DebugHooks.Rumble);
  App().m_pUIMenu = nullptr;
  page.Shutdown();
}

// ---- The memory dump ----

namespace {

// A small tag-matching reader: every element opens and closes in order.
bool WellFormed(const std::string& doc, std::string& error) {
  // The names of the elements still open, the innermost last.
  std::vector<std::string> open;
  size_t i = 0;
  while ((i = doc.find('<', i)) != std::string::npos) {
    // A raw '>' inside an attribute value ends the tag too early. The cut leaves a quote without
    // its partner, which is reported below as unbalanced quotes.
    const size_t end = doc.find('>', i);
    if (end == std::string::npos) {
      error = "unclosed tag at " + std::to_string(i);
      return false;
    }
    std::string tag = doc.substr(i + 1, end - i - 1);
    if (tag.find('<') != std::string::npos) {
      error = "'<' inside a tag: " + tag;
      return false;
    }
    // Attribute values hold no raw markup characters.
    for (size_t q = tag.find('"'); q != std::string::npos; q = tag.find('"', q + 1)) {
      const size_t close = tag.find('"', q + 1);
      if (close == std::string::npos) {
        error = "unbalanced quotes: " + tag;
        return false;
      }
      const std::string value = tag.substr(q + 1, close - q - 1);
      // Each '&' must have a ';' somewhere after it in the same value. Whether the entity between
      // them exists is not checked.
      for (size_t a = value.find('&'); a != std::string::npos; a = value.find('&', a + 1))
        if (value.find(';', a) == std::string::npos) {
          error = "bare '&' in " + value;
          return false;
        }
      q = close;
    }
    if (tag[0] == '/') {
      // An end tag must name the innermost open element, so <A><B></A> fails at </A> with B still
      // open.
      const std::string name = tag.substr(1);
      if (open.empty() || open.back() != name) {
        error = "</" + name + "> closes " + (open.empty() ? "nothing" : open.back());
        return false;
      }
      open.pop_back();
    } else if (tag.back() != '/') {
      // The name ends at the first space. Without one, find gives npos and substr takes the whole
      // tag. A tag that ends in '/' opens nothing and is not pushed.
      open.push_back(tag.substr(0, tag.find(' ')));
    }
    i = end + 1;
  }
  if (!open.empty()) error = "unclosed " + open.back();
  return open.empty();
}

// Splits at line feeds and drops any text after the last one. The dump test ends each piece with a
// line feed, so it loses nothing.
std::vector<std::string> Lines(const std::string& doc) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = doc.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(doc.substr(start, nl - start));
  return out;
}

// The lines of the element that starts with the line, up to its end tag.
std::vector<std::string> Block(const std::vector<std::string>& lines, size_t first, const std::string& endTag) {
  std::vector<std::string> out;
  for (size_t i = first; i < lines.size(); ++i) {
    out.push_back(lines[i]);
    // The first line equal to the end tag stops the block, so an element nested in one of its own
    // kind would cut it short. Without an end tag the block runs to the last line.
    if (lines[i] == endTag) break;
  }
  return out;
}

}  // namespace

TEST_F(DebugNatives, TheMemoryDumpIsAWellFormedDocumentOfTheInterpreter) {
  EScriptVM& vm = *App().GetScriptVM();
  lua_State* L = vm.GetGlobalState();
  char szRun[512];
  // snprintf turns %%a into %a, the script's mark for an upvalue, so gTwoUp carries the values 1
  // and 2 with it. The other globals each give the dump one case to show: an empty table, a
  // fraction, a markup character, a byte above 127 and a closure without upvalues.
  snprintf(szRun, sizeof(szRun),
           "gEmpty = {} gNum = 1.5 gLess = 'a<b' gHigh = strchar(200) gNoUp = function() end\n"
           "local a, b = 1, 2 gTwoUp = function() return %%a + %%b end");
  ASSERT_TRUE(vm.RunLuaCommands(szRun, nullptr, nullptr, 0));
  // A script object whose name needs escaping.
  vm.CreateScriptObject("HarnessLogger", "Odd<&>Name", nullptr, nullptr, false, true, false, false);

  // From inside a script function, so that a call mark stands on the stack.
  m_H.m_Traces.clear();
  ASSERT_TRUE(vm.RunLuaCommands("function DumpFromHere() DebugDumpEntireLuaMemoryState() end DumpFromHere()", nullptr,
                                nullptr, 0));
  std::string doc;
  // Zero stands for "not found". The ASSERT_GT below therefore demands both the summary and at
  // least one piece of document before it.
  size_t iSummary = 0;
  for (size_t i = 0; i < m_H.m_Traces.size(); ++i) {
    const std::string& piece = m_H.m_Traces[i];
    if (piece.rfind("Total Lua tables is", 0) == 0) {
      iSummary = i;
      break;
    }
    // The dump is traced in pieces of at most 4000 characters, cut between lines so that no tag is
    // split over two traces.
    EXPECT_LE(piece.size(), 4000u);
    EXPECT_FALSE(piece.empty());
    EXPECT_EQ('>', piece.back()) << "a piece ends at a line end";
    // The line feed at the end of a piece is dropped by the trace capture, so it is put back
    // before the pieces are joined.
    doc += piece + "\n";
  }
  ASSERT_GT(iSummary, 0u);
  std::string error;
  EXPECT_TRUE(WellFormed(doc, error)) << error;
  const std::vector<std::string> lines = Lines(doc);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ("<LuaMemoryDump ver=\"1\" >", lines[0]);
  EXPECT_EQ("<LuaState active=\"1\" id=\"Global\" sz=\"144\">", lines[1]);
  EXPECT_EQ("</LuaMemoryDump>", lines.back());

  // Gives the index of the first line that holds the text, or lines.size() if there is none. The
  // checks below use that both ways: less than the size means present, equal to it means absent.
  auto find = [&](const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return i;
    return lines.size();
  };
  // The dump names tables and closures by address, so printing the global's own pointer with %p
  // gives the id to look for.
  auto address = [&](const char* szGlobal) {
    lua_getglobal(L, szGlobal);
    char sz[32];
    snprintf(sz, sizeof(sz), "%p", lua_topointer(L, -1));
    lua_pop(L, 1);
    return std::string(sz);
  };
  // The empty table: sz 96, every node an E of two nils.
  const size_t iEmpty = find("<TABLE id=\"" + address("gEmpty") + "\"");
  ASSERT_LT(iEmpty, lines.size());
  EXPECT_NE(std::string::npos, lines[iEmpty].find("sz=\"96\""));
  const std::vector<std::string> empty = Block(lines, iEmpty, "</TABLE>");
  // Six lines are the least that can hold one node: the start tag, the four lines of an E and the
  // end tag.
  ASSERT_GE(empty.size(), 6u);
  // Steps from node to node. The condition i + 1 < size stops before the end tag, which is the
  // last line.
  for (size_t i = 1; i + 1 < empty.size(); i += 4) {
    EXPECT_EQ("<E>", empty[i]);
    EXPECT_EQ("<K t=\"nil\"/>", empty[i + 1]);
    EXPECT_EQ("<V t=\"nil\"/>", empty[i + 2]);
    EXPECT_EQ("</E>", empty[i + 3]);
  }
  // Closures: without upvalues one line of sz 32, with two an UPVALUES
  // block of two.
  const size_t iNoUp = find("<CLOSURE id=\"" + address("gNoUp") + "\"");
  ASSERT_LT(iNoUp, lines.size());
  EXPECT_NE(std::string::npos, lines[iNoUp].find("sz=\"32\" c=\"0\""));
  // With nothing inside, the element closes itself on its own line.
  EXPECT_EQ("/>", lines[iNoUp].substr(lines[iNoUp].size() - 2));
  const size_t iTwo = find("<CLOSURE id=\"" + address("gTwoUp") + "\"");
  ASSERT_LT(iTwo, lines.size());
  const std::vector<std::string> two = Block(lines, iTwo, "</CLOSURE>");
  // The six lines are the start tag, <UPVALUES>, the two values in the order they were captured,
  // </UPVALUES> and the end tag.
  ASSERT_EQ(6u, two.size());
  EXPECT_EQ("<UPVALUES>", two[1]);
  EXPECT_EQ("<V t=\"num\" v=\"1.000000\"/>", two[2]);
  EXPECT_EQ("<V t=\"num\" v=\"2.000000\"/>", two[3]);
  EXPECT_EQ("</UPVALUES>", two[4]);
  // Numbers, escaped strings, names.
  EXPECT_LT(find("t=\"num\" v=\"1.500000\""), lines.size());
  // The length is that of the raw string: 'a<b' counts 3, although its escaped form takes 6
  // characters.
  EXPECT_LT(find("l=\"3\" d=\"a&lt;b\"/>"), lines.size());
  EXPECT_LT(find("l=\"1\" d=\"&#200;\"/>"), lines.size());
  EXPECT_LT(find("<EScriptObject instanceName=\"Odd&lt;&amp;&gt;Name\""), lines.size());
  EXPECT_EQ(lines.size(), find("unk 6"));
  // The stack holds the call mark of DumpFromHere as a function element.
  const size_t iStack = find("<STACK ");
  ASSERT_LT(iStack, lines.size());
  int nFunctions = 0;
  for (const std::string& l : Block(lines, iStack, "</STACK>")) nFunctions += l.find("t=\"cfn\"") != std::string::npos;
  EXPECT_GE(nFunctions, 1);

  // The summary, in order.
  const char* kSummary[] = {"Total Lua tables is",          "(Lua table entries are",
                            "Total Lua functions is",       "Total Lua closures is",
                            "Total Lua strings is",         "Total Lua userdata is",
                            "Total Lua reference table is", "Total Lua tag table is",
                            "Total Lua string table is",    "Total Lua user data table is",
                            "Total Lua Mbuffer is",         "Total Script timers 0 bytes (0.000000 Kb) in 0 entries",
                            "Total Lua master state/stack is", "Total Lua object names",
                            "Total Lua memory is",          "Total Lua memory is"};
  // The summary is exactly 16 traces long and nothing may follow it.
  ASSERT_EQ(iSummary + 16, m_H.m_Traces.size());
  // Position 0 means that the trace begins with the text, so each entry must stand in its place.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(0u, m_H.m_Traces[iSummary + i].find(kSummary[i])) << i;
  // The last two totals open with the same words, so their endings tell them apart: 12 characters
  // for the sum and 31 for the tracker.
  const std::string& bySum = m_H.m_Traces[iSummary + 14];
  const std::string& byTracker = m_H.m_Traces[iSummary + 15];
  EXPECT_EQ("by summation", bySum.substr(bySum.size() - 12));
  EXPECT_EQ("according to allocation tracker", byTracker.substr(byTracker.size() - 31));
}

TEST(LuaMemoryDump, SizesEscapesAndPieces) {
  const struct {
    unsigned n, alloc;
  } sizes[] = {{0, 0}, {1, 32}, {16, 32}, {17, 48}, {72, 96}, {120, 144}};
  // A request is rounded up to a multiple of 16 and 16 more are added: 17 becomes 32 + 16 = 48,
  // and 72 becomes 80 + 16 = 96. Zero stays zero.
  for (const auto& s : sizes) EXPECT_EQ(s.alloc, luamemory::Alloc(s.n)) << s.n;
  // Zero stays zero here too, an exact power is kept, and anything between goes up, as 9 to 16.
  EXPECT_EQ(0u, luamemory::PowerOfTwoAtLeast(0));
  EXPECT_EQ(8u, luamemory::PowerOfTwoAtLeast(8));
  EXPECT_EQ(16u, luamemory::PowerOfTwoAtLeast(9));

  // The five markup characters get names, and control and high bytes get their unsigned number, so
  // \xff is 255 and not -1. The length is passed along, since script strings may hold any byte.
  EXPECT_EQ("&quot;&amp;&apos;&lt;&gt;&#1;&#127;&#255;x", luamemory::EscapeData("\"&'<>\x01\x7f\xffx", 9));
  // At most 63 characters, never half an escape.
  const std::string many(70, 'a');
  EXPECT_EQ(63u, luamemory::EscapeData(many.data(), many.size()).size());
  const std::string amps(20, '&');
  // Each '&' becomes five characters. Twelve make 60, and a thirteenth would reach 65 and pass 63,
  // so it is left out whole.
  EXPECT_EQ(std::string(12 * 5, ' ').size(), luamemory::EscapeData(amps.data(), amps.size()).size());
  EXPECT_EQ("a&lt;b", luamemory::EscapeName("a<b"));
}

// ---- The whole library ----

TEST_F(DebugNatives, EveryNativeIsAGlobalFunctionOnceIgnoringCase) {
  lua_State* L = App().GetScriptVM()->GetGlobalState();
  // 0x32e - 8 is 806, the count that the next test shows to be fatal, so the full list must hold
  // more.
  EXPECT_GT(ELuaHelper::sm_iNum, 0x32e - 8);
  std::set<std::string> lower;
  int n = 0;
  for (ELuaHelper* p = ELuaHelper::sm_Head; p; p = p->m_pNext, ++n) {
    std::string name = p->m_szName;
    // tolower is undefined for negative values, and a plain char can be negative, hence the cast.
    for (char& c : name) c = (char)tolower((unsigned char)c);
    // The insert fails when two names differ in case alone.
    EXPECT_TRUE(lower.insert(name).second) << p->m_szName;
    lua_getglobal(L, p->m_szName);
    EXPECT_TRUE(lua_iscfunction(L, -1)) << p->m_szName;
    lua_pop(L, 1);
  }
  // The count kept beside the list must equal the number of records actually linked.
  EXPECT_EQ(ELuaHelper::sm_iNum, n);
}

TEST_F(DebugNativesDeathTest, AListCutTo806RecordsIsFatal) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The block runs in the child, so the list of this process stays whole. The loop takes 805 steps
  // from the head and stands on record 806, where the list is cut. If registration came through,
  // exit(0) would give the wrong status and fail the test.
  EXPECT_EXIT(
      {
        ELuaHelper* p = ELuaHelper::sm_Head;
        for (int i = 1; i < 0x32e - 8 && p; ++i) p = p->m_pNext;
        if (p) p->m_pNext = nullptr;
        ELuaHelper::sm_iNum = 0x32e - 8;  // the list and its count agree
        RegisterScriptAPIFunctions(App().GetScriptVM()->GetGlobalState());
        exit(0);
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(DebugNatives, SetPCDisplayOptionsResetsTheRendererOnlyForANewMode) {
  // The test opens a real window, so without a display it is skipped and not failed.
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  ERenderer* pRenderer = gfxtest::StartWindowedRenderer(640, 480);
  ASSERT_NE(nullptr, pRenderer);
  pRenderer->m_DisplayOptions.m_dwRefreshRate = 75;
  App().m_pRenderer = pRenderer;
  // Starts on, so that the first call, which leaves out the third argument, can be seen to turn it
  // off.
  App().m_DebugHooks.FullSceneAntialias = true;
  // The same mode: the switch follows, the window stays.
  Call("SetPCDisplayOptions(640.9, 480.2)");
  EXPECT_FALSE(App().m_DebugHooks.FullSceneAntialias);
  EXPECT_EQ(640u, pRenderer->GetDisplayWidth());
  EXPECT_EQ(1.0f, pRenderer->m_DisplayOptions.m_fGamma);
  // A new size resets the renderer into it.
  Call("SetPCDisplayOptions(320, 240, 1)");
  EXPECT_TRUE(App().m_DebugHooks.FullSceneAntialias);
  // The size is checked in the stored options and in the renderer's own answer, since a reset has
  // to change both.
  EXPECT_EQ(320u, pRenderer->m_DisplayOptions.m_dwWidth);
  EXPECT_EQ(320u, pRenderer->GetDisplayWidth());
  EXPECT_EQ(240u, pRenderer->GetDisplayHeight());
  EXPECT_EQ(1.0f, pRenderer->m_DisplayOptions.m_fGamma);
  // The application lets go of the renderer before it is shut down and deleted, and SDL's video
  // system is closed last, once nothing uses its window.
  App().m_pRenderer = nullptr;
  pRenderer->Shutdown();
  delete pRenderer;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
