/*
 * Checks how line codes between slashes become text: which compiled string tables load, which of
 * them answers first, and how button tokens in the found text turn into input names. The fixture
 * builds a temporary game folder, compiles Lua sources into it and runs them in a script VM whose
 * Global object holds the tables. A test writes a table, loads its bank and then looks a text up,
 * while reported messages are caught and counted. Bindings and the joystick are shared input
 * state, so the fixture resets them for each test. Two plain tests at the end cover bounded
 * formatting and language names.
 */
#include "Game/LocalizedText.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Game/GameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"

#ifndef QUILLOMAR_MKLUB
#error "the string-table compiler mklub is needed (tools/CMakeLists.txt)"
#endif

namespace {

class TextApp : public GameApp {
public:
  EVec2* GetMousePoint() override { return &m_vPoint; }
  void UnlockAchievement(const char*) override {}
  EVec2 m_vPoint;
};

std::vector<std::string>* s_pLines = nullptr;
// The console callback is a plain function without a context argument, so it reaches the running
// test's lines through s_pLines. Messages are dropped while that is null, and a null text is kept
// as an empty line.
void LocalizedTextCapture(const char* text) {
  if (s_pLines) s_pLines->push_back(text ? text : "");
}

// A joystick that is present and reads nothing.
const EJoystickDevice kIDLE_JOYSTICK = {[] { return 0; }, [](int) { return 0; }, [] { return 0; },
                                        [](int) { return 0; }, [] { return 0; }, [](int) { return 0; },
                                        [] {}};

const PHYSICAL_INPUT kSPACEBAR = (PHYSICAL_INPUT)57;
// Button index 1 is shown as "Joy2", since the displayed names count from one.
const PHYSICAL_INPUT kJOY2 = (PHYSICAL_INPUT)(kINPUT_JOY_BUTTON0 + 1);

// Game data in a temporary folder with string tables compiled by mklub, and
// an interpreter whose "Global" script object belongs to the global entity.
class LocalizedText : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillomar-text-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    m_dir = tmpl;
    m_pOldFiles = gFile;
    // The file manager is global. The test's own one must be in place before the VM looks for
    // Base.lua, and the previous one is kept for TearDown.
    gFile = new EFileManager();
    gFile->AddReadPath(m_dir.c_str(), false);
    s_pLines = &m_lines;
    g_ErrorManager.SetConsoleCallback(LocalizedTextCapture);

    WriteFile("scripts/Base.lua",
              "function Base()\n"
              "  local o = CreateObject(nil)\n"
              "  o.setState = function(self, s) APISetState(self, s) end\n"
              "  return o\n"
              "end\n");
    // Removed scripts wait on the application's deletion queue.
    m_pPrevApp = gGameApp;
    gGameApp = &m_app;
    m_app.GetScriptVM()->Initialise();
    // The start-up script makes the empty Global and Level tables. Each compiled string table only
    // assigns fields into them, so without them a table would stop with an error at its first
    // assignment.
    m_pGlobalObject = m_app.GetScriptVM()->CreateScriptObject(
        "Base", "Global", nullptr, "Global = self\nself.StringTable = { Global = {}, Level = {} }", false, true, false,
        false);
    ASSERT_NE(nullptr, m_pGlobalObject);
    m_app.m_pGlobalEntity = new EMeshEntity(nullptr, "Global");
    m_app.m_pGlobalEntity->SetScriptObject(m_pGlobalObject);

    InitDirectInput(nullptr);
    // With every action unbound and no joystick, a button token's text depends only on what the
    // test itself binds.
    for (int m = 0; m < kINPUTMAP_NUMMAPS; ++m)
      for (int a = 0; a < kACTION_NUMACTIONS; ++a) ZARInput_UnbindAction((GAME_ACTION)a, (INPUT_MAP)m);
    ZARInput_SetJoystickDevice(nullptr, nullptr);
  }
  // Undoes SetUp in an order that matters: the entity lets go of its script object before it is
  // deleted and before the VM shuts down, and gGameApp still points at this app during the
  // shutdown, because removed scripts go through its deletion queue.
  void TearDown() override {
    ZARInput_SetJoystickDevice(nullptr, nullptr);
    m_app.m_pGlobalEntity->SetScriptObject(nullptr);
    delete m_app.m_pGlobalEntity;
    m_app.m_pGlobalEntity = nullptr;
    m_app.GetScriptVM()->Shutdown();
    gGameApp = m_pPrevApp;
    g_ErrorManager.SetConsoleCallback(nullptr);
    // m_lines is declared after m_app and so is destroyed before it. Nothing reported during the
    // app's destruction may reach the vector.
    s_pLines = nullptr;
    delete gFile;
    gFile = m_pOldFiles;
    EXPECT_EQ(0, system(("rm -rf '" + m_dir + "'").c_str()));
  }

  // Writes a file below the test folder and replaces what it held. The loop makes a folder at each
  // slash after the root, so "a/b/c.lua" creates "a" and then "a/b". A mkdir that fails because
  // the folder exists is ignored, which lets tests rewrite the same table.
  void WriteFile(const std::string& rel, const std::string& text) {
    std::string path = m_dir + "/" + rel;
    for (size_t i = m_dir.size() + 1; i < path.size(); ++i) {
      if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    }
    std::ofstream f(path, std::ios::binary);
    f << text;
  }
  // Compiles the source into Localization/<language>/<file> with mklub.
  void WriteTable(const std::string& language, const std::string& file, const std::string& source) {
    WriteFile("src.lua", source);
    // Writing an empty file first creates the language folder that mklub puts its output in.
    WriteFile("Localization/" + language + "/" + file, "");
    std::string cmd = std::string(QUILLOMAR_MKLUB) + " '" + m_dir + "/src.lua' '" + m_dir + "/Localization/" +
                      language + "/" + file + "'";
    // A failed assertion leaves only this helper, not the calling test. A caller that must stop as
    // well wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(0, system(cmd.c_str())) << cmd;
  }
  // Counts the lines that contain the text, not its occurrences: a line that holds it twice counts
  // once. Lines add up over the whole test unless the test clears m_lines.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& s : m_lines) n += s.find(text) != std::string::npos;
    return n;
  }
  // Copies the result into a string, so it compares contents. Tests that need the returned pointer
  // itself, or pass null, call the app directly.
  std::string Lookup(const char* text) { return m_app.LookupLocalizedString(text); }

  TextApp m_app;
  GameApp* m_pPrevApp = nullptr;
  EScriptObject* m_pGlobalObject = nullptr;
  std::string m_dir;
  EFileManager* m_pOldFiles = nullptr;
  std::vector<std::string> m_lines;
};

TEST_F(LocalizedText, LevelTableFirstThenGlobal) {
  WriteTable("English", "GLOBAL_StringTable.lub",
             "local t = Global.StringTable.Global\n"
             "t.GLZD507TO = 'global text'\n"
             "t.GLZD508TO = 'only global'\n");
  WriteTable("English", "CA_StringTable.lub", "Global.StringTable.Level.GLZD507TO = 'level text'\n");
  m_app.LoadLocalizedTextBank("GLOBAL");
  EXPECT_EQ("global text", Lookup("/GLZD507TO/"));
  m_app.LoadLocalizedTextBank("CA");
  // The missing PC table is reported, but the main table has already loaded and its text is found.
  EXPECT_EQ(1, Count("Could not open Localization file 'Localization/English/CA_StringTablePC.lub'"));
  EXPECT_EQ("level text", Lookup("/GLZD507TO/"));
  EXPECT_EQ("only global", Lookup("/glzd508to/")) << "codes are looked up in upper case";
  // Only the level table is emptied. The global text that it hid shows again without a reload.
  m_app.UnloadLocalizedLevelTextBank();
  EXPECT_EQ("global text", Lookup("/GLZD507TO/"));
  EXPECT_EQ(0, Count("Raw string"));
  EXPECT_EQ(0, Count("Could not find string table tag"));
}

TEST_F(LocalizedText, PCTableRunsAfterTheTableAndWithoutItNothingLoads) {
  WriteTable("English", "GLOBAL_StringTable.lub", "Global.StringTable.Global.A = 'plain'\nGlobal.StringTable.Global.B = 'b'\n");
  WriteTable("English", "GLOBAL_StringTablePC.lub", "Global.StringTable.Global.A = 'for PC'\n");
  WriteTable("English", "XX_StringTablePC.lub", "Global.StringTable.Level.XX = 'must not load'\n");
  m_app.LoadLocalizedTextBank("GLOBAL");
  // The PC table replaces A and leaves B as the main table set it, so it only needs to hold the
  // texts that differ.
  EXPECT_EQ("for PC b", Lookup("/A/ /B/"));

  m_app.LoadLocalizedTextBank("XX");
  EXPECT_EQ(1, Count("Could not open Localization file 'Localization/English/XX_StringTable.lub'"));
  EXPECT_EQ(0, Count("XX_StringTablePC.lub"));
  // XX stays unknown although its PC table is on disk: a main table that cannot be opened ends the
  // load before the PC table's turn.
  EXPECT_EQ("Unknown Text String '/XX/'", Lookup("/XX/"));
}

TEST_F(LocalizedText, DamagedOrEmptyTablesAreHarmless) {
  WriteFile("Localization/English/GLOBAL_StringTable.lub", "");
  WriteTable("English", "GLOBAL_StringTablePC.lub", "Global.StringTable.Global.PC = 'pc'\n");
  m_app.LoadLocalizedTextBank("GLOBAL");
  // Unlike a missing file, an empty one is only skipped, and the load goes on to the PC table.
  EXPECT_EQ(1, Count("Localization file 'Localization/English/GLOBAL_StringTable.lub' is empty or too large (0 bytes)"));
  EXPECT_EQ("pc", Lookup("/PC/")) << "the PC table still runs";

  WriteTable("English", "CA_StringTable.lub", "Global.StringTable.Level.CA = 'level'\n");
  const std::string path = m_dir + "/Localization/English/CA_StringTable.lub";
  std::string chunk;
  {
    std::ifstream f(path, std::ios::binary);
    chunk.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Half a chunk breaks off in its body, and five bytes break off in the header that every
  // compiled Lua chunk starts with. Lua runs nothing of a chunk it cannot read whole, so CA is
  // never assigned.
  for (size_t cut : {chunk.size() / 2, (size_t)5}) {
    WriteFile("Localization/English/CA_StringTable.lub", chunk.substr(0, cut));
    m_app.LoadLocalizedTextBank("CA");
    EXPECT_EQ("Unknown Text String '/CA/'", Lookup("/CA/")) << cut;
  }
}

TEST_F(LocalizedText, LanguageAndNonsenseChooseTheFolder) {
  WriteTable("French", "GLOBAL_StringTable.lub", "Global.StringTable.Global.HI = 'bonjour'\n");
  WriteTable("Nonsense", "GLOBAL_StringTable.lub", "Global.StringTable.Global.HI = 'blorp'\n");
  m_app.SetLanguage(kLANGUAGE_French);
  EXPECT_STREQ("French", m_app.GetLanguageString());
  m_app.LoadLocalizedTextBank("GLOBAL");
  EXPECT_EQ("bonjour", Lookup("/HI/"));
  // The hook goes before the language, which is still French here. The new load overwrites HI in
  // the same Global table.
  m_app.m_DebugHooks.NonsenseLanguage = true;
  m_app.LoadLocalizedTextBank("GLOBAL");
  EXPECT_EQ("blorp", Lookup("/HI/"));
}

TEST_F(LocalizedText, UnknownCodesAndValuesThatAreNotStrings) {
  WriteTable("English", "GLOBAL_StringTable.lub",
             "local t = Global.StringTable.Global\n"
             "t.NUM = 12\n"
             "t.TAB = {}\n"
             "Global.StringTable.Level.NUM = nil\n");
  m_app.LoadLocalizedTextBank("GLOBAL");
  // The code appears in upper case in the result, because that is the form it was looked up in.
  // The text around it is kept.
  EXPECT_EQ("Say Unknown Text String '/NOSUCH/'!", Lookup("Say /nosuch/!"));
  EXPECT_EQ(1, Count("Could not find string table tag 'NOSUCH' in either level or global string tables"));
  EXPECT_EQ(0, Count("Raw string")) << "an unknown code still counts as a code";
  // Values that are not strings are unknown codes, not fatal.
  EXPECT_EQ("Unknown Text String '/NUM/'", Lookup("/NUM/"));
  // Lua itself would turn the number 12 into a string on request, so NUM checks that the lookup
  // asks for a real string and TAB that a table is refused too.
  EXPECT_EQ("Unknown Text String '/TAB/'", Lookup("/TAB/"));

  // Without string tables at all.
  m_app.m_pGlobalEntity->SetScriptObject(nullptr);
  // With no script object there are no tables to ask, and the lookup must still give the
  // unknown-code text.
  EXPECT_EQ("Unknown Text String '/HI/'", Lookup("/HI/"));
}

// Slashes are paired from left to right. In "1/x/2/x" the first two enclose x, which becomes "ex";
// the third finds no partner and is copied with the rest, giving "1ex2/x". The raw flag says
// whether the warning for a text without any code is expected.
TEST_F(LocalizedText, WalkingTheText) {
  WriteTable("English", "GLOBAL_StringTable.lub", "Global.StringTable.Global.X = 'ex'\n");
  m_app.LoadLocalizedTextBank("GLOBAL");
  struct Case {
    const char* text;
    const char* expected;
    bool raw;
  } cases[] = {
      {"plain words", "plain words", true},
      {"a/b", "a/b", true},           // a single slash is no code
      {"x//y", "xy", false},          // an empty code disappears and counts
      {"/x/ and /X/", "ex and ex", false},
      {"1/x/2/x", "1ex2/x", false},   // the trailing slash has no partner
  };
  for (const Case& c : cases) {
    // Each case counts only its own warnings.
    m_lines.clear();
    EXPECT_EQ(c.expected, Lookup(c.text)) << c.text;
    EXPECT_EQ(c.raw ? 1 : 0, Count("Raw string passed instead of Line Code\nOriginal String '" + std::string(c.text) + "'"))
        << c.text;
  }
  // With break_on_rawstring the script debugger (when one is attached) stops on it.
  m_lines.clear();
  m_app.m_Prefs.m_bBreakOnRawString = true;
  EXPECT_EQ("raw", Lookup("raw"));
  EXPECT_EQ(1, Count("Raw string passed instead of Line Code\nOriginal String 'raw'"));
  // Null comes back as null, so callers may pass a text that is not set.
  EXPECT_EQ(nullptr, m_app.LookupLocalizedString(nullptr));
  const char* empty = "";
  // Compares addresses: the caller's own pointer comes back, not a copy in the lookup's buffer.
  EXPECT_EQ(empty, m_app.LookupLocalizedString(empty));
}

// Two limits with similar messages are tested here. "The buffer" takes the code between two
// slashes, at most 256 characters, and "dest buffer" takes the finished text, at most 1023
// characters and a terminator. When either is exceeded the caller's own pointer is returned, which
// is why addresses are compared.
TEST_F(LocalizedText, TextsThatWouldNotFitAreReturnedUnchanged) {
  WriteTable("English", "GLOBAL_StringTable.lub", "Global.StringTable.Global.LONG = strrep('w', 600)\n");
  m_app.LoadLocalizedTextBank("GLOBAL");

  const std::string longCode = "/" + std::string(257, 'C') + "/";
  EXPECT_EQ(longCode.c_str(), m_app.LookupLocalizedString(longCode.c_str()));
  EXPECT_EQ(1, Count("Linecode will not fit in the buffer."));
  // 256 characters are the longest code that is still looked up. It is in no table, so it ends as
  // an unknown code and not as a text returned unchanged.
  const std::string code256 = "/" + std::string(256, 'C') + "/";
  EXPECT_EQ("Unknown Text String '" + code256 + "'", Lookup(code256.c_str()));

  const std::string twice = "/LONG//LONG/";
  // Two texts of 600 characters make 1200 and do not fit. The half already built is dropped, and
  // the caller gets the codes back.
  EXPECT_EQ(twice.c_str(), m_app.LookupLocalizedString(twice.c_str()));
  EXPECT_EQ(1, Count("Linecode will not fit in dest buffer."));
  EXPECT_EQ(std::string(600, 'w'), Lookup("/LONG/"));

  // Plain characters are bounded too.
  const std::string plain = std::string(3000, 'p') + "//";
  EXPECT_EQ(plain.c_str(), m_app.LookupLocalizedString(plain.c_str()));
  EXPECT_EQ(1, Count("Text will not fit in dest buffer."));
  const std::string fits = std::string(1023, 'p');
  EXPECT_EQ(fits, Lookup(fits.c_str()));
  // One character more than the text above leaves no room for the terminator.
  const std::string over = std::string(1024, 'p');
  EXPECT_EQ(over.c_str(), m_app.LookupLocalizedString(over.c_str()));
}

// With ShowPrimaryBindingOnly a key wins over a joystick button in whichever map it is bound, and
// a button is named even with no joystick present. Without the hook both are named, joined by
// "or", but the button only when a joystick is present. If nothing is left to name, the action's
// own text "Jump" stands in. Input names keep their slashes in the result.
TEST_F(LocalizedText, ButtonTokensNameTheBoundInput) {
  // Tokens come in the tables' texts.
  WriteTable("English", "GLOBAL_StringTable.lub",
             "local t = Global.StringTable.Global\n"
             "t.GLPC004TO = 'Jump'\n"
             "t.PRESS = 'Press /AButton/ now'\n"
             "t.TWO = '/AButton/, /ABUTTON/ and /abutton/'\n"
             "t.BANG = '/AButton/!'\n");
  m_app.LoadLocalizedTextBank("GLOBAL");
  struct Case {
    PHYSICAL_INPUT primary, alternate;
    bool joystick, primaryOnly;
    const char* expected;
  } cases[] = {
      {kSPACEBAR, kJOY2, true, true, "Press /Spacebar/ now"},
      {kSPACEBAR, kJOY2, false, true, "Press /Spacebar/ now"},
      {kINPUT_NONE, kJOY2, true, true, "Press /Joy2/ now"},
      {kJOY2, kSPACEBAR, true, true, "Press /Spacebar/ now"},
      {kJOY2, kINPUT_NONE, false, true, "Press /Joy2/ now"},
      {kINPUT_NONE, kINPUT_NONE, true, true, "Press Jump now"},
      {kSPACEBAR, kJOY2, true, false, "Press /Spacebar/ or /Joy2/ now"},
      {kSPACEBAR, kJOY2, false, false, "Press /Spacebar/ now"},
      {kJOY2, kINPUT_NONE, false, false, "Press Jump now"},
  };
  for (const Case& c : cases) {
    // Bindings outlast a case, so both maps are cleared before the next one is set up.
    ZARInput_UnbindAction(kACTION_JUMP, kINPUTMAP_PRIMARY);
    ZARInput_UnbindAction(kACTION_JUMP, kINPUTMAP_ALTERNATE);
    if (c.primary) ZARInput_BindAction(kACTION_JUMP, c.primary, kINPUTMAP_PRIMARY);
    if (c.alternate) ZARInput_BindAction(kACTION_JUMP, c.alternate, kINPUTMAP_ALTERNATE);
    ZARInput_SetJoystickDevice(c.joystick ? &kIDLE_JOYSTICK : nullptr, "pad");
    m_app.m_DebugHooks.ShowPrimaryBindingOnly = c.primaryOnly;
    EXPECT_EQ(c.expected, Lookup("/PRESS/")) << c.primary << " " << c.alternate << " " << c.joystick;
  }

  ZARInput_BindAction(kACTION_JUMP, kSPACEBAR, kINPUTMAP_PRIMARY);
  m_app.m_DebugHooks.ShowPrimaryBindingOnly = true;
  // Two spellings are known as tokens, "AButton" and "ABUTTON". The lower-case one is left as it
  // is.
  EXPECT_EQ("/Spacebar/, /Spacebar/ and /abutton/", Lookup("/TWO/"));
  // This hook shows the action's text even though the space bar is bound.
  m_app.m_DebugHooks.ReplaceButtonWithAction = true;
  EXPECT_EQ("Jump!", Lookup("/BANG/"));
}

TEST_F(LocalizedText, GroupTokensUseTheTemplateWithAJoystick) {
  WriteTable("English", "GLOBAL_StringTable.lub",
             "local t = Global.StringTable.Global\n"
             "t.GLPC080TO = 'left stick'\n"
             "t.GLPC081TO = 'right stick'\n"
             "t.BOTH = 'Move: /MovementControls/. Look: /LookControls/.'\n"
             "t.MOVE = '/MovementControls/'\n"
             "t.LOOK = '/LookControls/'\n");
  m_app.LoadLocalizedTextBank("GLOBAL");
  // Without a joystick each group token names only the keyboard or mouse group, and no template is
  // needed.
  EXPECT_EQ("Move: /MovementKeys/. Look: /FullMouse/.", Lookup("/BOTH/"));

  ZARInput_SetJoystickDevice(&kIDLE_JOYSTICK, "pad");
  // Without a template in the tables the unknown-code text has no markers.
  EXPECT_EQ("Move: /MovementKeys/", Lookup("Move: /MOVE/"));
  // Loading GLOBAL again runs both tables again, so each new template replaces the one before.
  WriteTable("English", "GLOBAL_StringTablePC.lub", "Global.StringTable.Global.GLPC082TO = '/FirstKey/ or /SecondKey/'\n");
  m_app.LoadLocalizedTextBank("GLOBAL");
  EXPECT_EQ("Move: /MovementKeys/ or left stick", Lookup("Move: /MOVE/"));
  WriteTable("English", "GLOBAL_StringTablePC.lub",
             "Global.StringTable.Global.GLPC082TO = 'use /SecondKey/ (or /FirstKey/) %s'\n");
  m_app.LoadLocalizedTextBank("GLOBAL");
  // The template may name the second input first, since each marker is replaced by its name and
  // not by its position. The "%s" comes through as plain text, which shows that the template is
  // not used as a format string.
  EXPECT_EQ("Look: use right stick (or /FullMouse/) %s", Lookup("Look: /LOOK/"));
  WriteTable("English", "GLOBAL_StringTablePC.lub", "Global.StringTable.Global.GLPC082TO = 'only /FirstKey/'\n");
  m_app.LoadLocalizedTextBank("GLOBAL");
  // Both markers are needed. This template lacks /SecondKey/, so all of it is dropped, the word
  // "only" included, and the token falls back to the mouse alone.
  EXPECT_EQ("Look: /FullMouse/", Lookup("Look: /LOOK/"));
}

TEST_F(LocalizedText, ReplacementsThatWouldNotFitLeaveTheToken) {
  ZARInput_BindAction(kACTION_JUMP, kSPACEBAR, kINPUTMAP_PRIMARY);
  // "/AButton/" (9) becomes "/Spacebar/" (10): one byte more each time.
  std::vector<char> text(GameApp::kLOCALIZED_TEXT_SIZE, '\0');
  std::string start = std::string(1013, 'x') + "/AButton/";  // 1022 characters
  memcpy(text.data(), start.c_str(), start.size() + 1);
  // 1022 characters grow to 1023, which with the terminator fills the buffer exactly.
  m_app.ReplaceButtonTokens(text.data());
  EXPECT_EQ(std::string(1013, 'x') + "/Spacebar/", text.data()) << "1023 characters still fit";

  start = std::string(1014, 'x') + "/AButton/";  // would become 1024 characters
  memcpy(text.data(), start.c_str(), start.size() + 1);
  m_app.ReplaceButtonTokens(text.data());
  // A replacement that does not fit leaves the whole text as it was, not cut short.
  EXPECT_EQ(start, text.data());
  EXPECT_EQ(1, Count("Button text will not fit in dest buffer."));

  // A long action name in place of the binding.
  ZARInput_UnbindAction(kACTION_JUMP, kINPUTMAP_PRIMARY);
  WriteTable("English", "GLOBAL_StringTable.lub",
             "Global.StringTable.Global.GLPC004TO = strrep('J', 1000)\n"
             "Global.StringTable.Global.TWICE = '/AButton/ /AButton/'\n");
  m_app.LoadLocalizedTextBank("GLOBAL");
  // The looked-up text has 10 + 19 = 29 characters. Replacing the first token gives 29 - 9 + 1000
  // = 1020, which fits; the second would give 2011, so that token stays while the first
  // replacement is kept.
  EXPECT_EQ(std::string(10, 'y') + std::string(1000, 'J') + " /AButton/", Lookup("yyyyyyyyyy/TWICE/"));
}

// Every line code the game's code and the sample's scripts and levels name
// is in the sample's string tables, in every language the sample carries:
// each looked up through the real loader and lookup, with the table of its
// level group loaded (the game-wide codes with none), gives a text and no
// warning.
TEST_F(LocalizedText, SampleTablesHoldEveryCodeTheGameShows) {
  namespace fs = std::filesystem;
  const fs::path root(QUILLOMAR_SOURCE_DIR);
  // Four capitals, three digits and "TO", with or without slashes. The capture leaves the slashes
  // out, so "/GLZD343TO/" and "GLZD343TO" become one entry in the set.
  const std::regex code("/?([A-Z]{4}[0-9]{3}TO)/?");
  std::set<std::string> codes;
  auto scan = [&](const fs::path& dir, const std::vector<std::string>& extensions) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
      const fs::path& p = e.path();
      // Test sources are left out, because they use codes of their own that the sample's tables
      // need not hold.
      if (!e.is_regular_file() || p.string().find("/tests/") != std::string::npos) continue;
      if (std::find(extensions.begin(), extensions.end(), p.extension().string()) == extensions.end()) continue;
      std::ifstream f(p);
      const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      for (std::sregex_iterator m(text.begin(), text.end(), code), end; m != end; ++m) codes.insert((*m)[1]);
    }
  };
  scan(root / "Source/game", {".cpp", ".h"});
  scan(root / "data/sample/scripts", {".lua"});
  scan(root / "data/sample/Levels", {".txt"});
  // Without this a wrong path would leave the set empty or nearly so, and the loops below would
  // pass with little or nothing checked.
  ASSERT_GT(codes.size(), 100u) << "the scan found the game's codes";

  int nLanguages = 0;
  for (const fs::directory_entry& folder : fs::directory_iterator(root / "data/sample/Localization")) {
    const std::string language = folder.path().filename().string();
    SCOPED_TRACE(language);
    int id = -1;
    // Finds the language whose name is the folder's name. Nonsense is left out, so a folder of
    // that name would fail the assertion below.
    for (int l = kLANGUAGE_English; l < kLANGUAGE_Nonsense; ++l)
      if (language == GameApp::GetLanguageString((EGameLanguage)l)) id = l;
    ASSERT_NE(-1, id) << "a language the game knows";
    ++nLanguages;
    std::set<std::string> groups;
    for (const fs::directory_entry& table : fs::directory_iterator(folder.path())) {
      const std::string name = table.path().filename().string();
      std::ifstream f(table.path());
      const std::string source((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      // The sample keeps Lua sources while the loader reads compiled tables, so each one is
      // compiled under the same stem: "CA_StringTable.lua" becomes "CA_StringTable.lub".
      ASSERT_NO_FATAL_FAILURE(WriteTable(language, table.path().stem().string() + ".lub", source));
      // A group is the part before the underscore, "CA" in this example. PC tables do not match,
      // because a PC table alone would not load.
      if (name.find("_StringTable.lua") != std::string::npos) groups.insert(name.substr(0, name.find('_')));
    }
    m_app.SetLanguage((EGameLanguage)id);
    m_app.LoadLocalizedTextBank("GLOBAL");
    for (const std::string& c : codes) {
      const std::string group = c.substr(0, 2);
      // Empties the level table first, so that a code cannot be answered by the group loaded for
      // the code before it.
      m_app.UnloadLocalizedLevelTextBank();
      if (groups.count(group) && group != "GL") m_app.LoadLocalizedTextBank(group.c_str());
      // Cleared after the load, so that only warnings from the lookup itself are counted.
      m_lines.clear();
      const std::string text = Lookup(("/" + c + "/").c_str());
      EXPECT_EQ(std::string::npos, text.find("Unknown Text String")) << c;
      EXPECT_EQ(0, Count("LOC WARN") + Count("Could not find string table tag")) << c;
    }
  }
  // Fails when there is no language folder, in which case nothing above was checked.
  EXPECT_GT(nLanguages, 0);
}

// The result is the length written, or -1 when the text was cut. A buffer of 8 holds 7 characters
// and the terminator, so "0123456" fits and "01234567" is already cut.
TEST(SprintfSafe, TerminatesInsideTheBufferAndReportsCutting) {
  char buffer[8];
  EXPECT_EQ(5, sprintf_safe(buffer, (int)sizeof(buffer), "%s-%d", "ab", 42));
  EXPECT_STREQ("ab-42", buffer);
  // Filled with 'z' so that the terminator found below must come from the call and not from
  // earlier contents.
  memset(buffer, 'z', sizeof(buffer));
  EXPECT_EQ(-1, sprintf_safe(buffer, (int)sizeof(buffer), "%s", "0123456789"));
  EXPECT_STREQ("0123456", buffer);
  EXPECT_EQ(-1, sprintf_safe(buffer, (int)sizeof(buffer), "%s", "01234567"));
  EXPECT_EQ(7, sprintf_safe(buffer, (int)sizeof(buffer), "%s", "0123456"));
}

TEST(GameLanguage, NamesAndRange) {
  EXPECT_STREQ("English", GameApp::GetLanguageString(kLANGUAGE_English));
  EXPECT_STREQ("Nonsense", GameApp::GetLanguageString(kLANGUAGE_Nonsense));
  // A value outside the enum ends the process, so a caller never gets a made-up folder name.
  EXPECT_DEATH(GameApp::GetLanguageString((EGameLanguage)4), "");
}

}  // namespace
