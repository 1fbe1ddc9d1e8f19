// The HUD, collectible, journal, menu and credits natives through the
// interpreter, on the control bench with its player and global script
// objects, four fonts, a texture manager, the HUD, and the menu manager with
// its journal, quick menu and official level list.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>

#include "ControlHarness.h"
#include "DebugServer/TWConsole.h"
#include "DialogManager/DialogManager.h"
#include "Game/MenuControlHandler.h"
#include "Game/ProfileControlHandler.h"
#include "Game/RecordPlayback.h"
#include "Game/SaveLoadGame.h"
#include "Game/SlideshowControlHandler.h"
#include "Game/UI/RankCounter.h"
#include "Game/UI/RankupCheering.h"
#include "Game/UI/UserItems.h"
#include "Game/UIIngameMenu/JournalSheets.h"
#include "Game/UIIngameMenu/GoalSheet.h"
#include "Game/UIIngameMenu/IngameCreditsInterface.h"
#include "Game/UIMenu.h"
#include "Game/UILevelPages.h"
#include "NativeTable.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "VERirezo/Font.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/tests/FontTestSupport.h"

using nativetable::Outcome;
using nativetable::Runner;
using nativetable::NameOf;

namespace {

// The trace lines without the localiser's complaints about plain texts
// where it wants line codes (each with its call stack).
std::vector<std::string> Meaningful(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    // A line starting with a digit and containing ": " counts as a call stack entry, so "1: f" is
    // dropped. A native's own trace in that form would be hidden too. The cast is needed because
    // isdigit is undefined for negative char values.
    if (l.find("Raw string passed instead of Line Code") != std::string::npos || l == "* Stack Trace" ||
        (!l.empty() && isdigit((unsigned char)l[0]) && l.find(": ") != std::string::npos))
      continue;
    out.push_back(l);
  }
  return out;
}

}  // namespace

// The natives reach the HUD, menus, fonts and saved games through the application object, so the
// fixture plugs its parts into that object's pointers and unplugs them in TearDown. The HUD and
// menus are set up by the tests that want them, which lets the others see how the natives behave
// without them.
class UIGameNatives : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fonttest::WriteStartUpFonts(m_H.Folder()));
    // Four fonts make 1 to 4 the numbers the font natives accept. StringDimensions expects 0 and 5
    // to be refused, and the quick menu test expects them to fall back to 1, so a further font
    // here would change both.
    for (const char* name : {"Bagel", "Arial", "Tahoma", "ZolNotebook"})
      App().LoadFont((std::string("fonts\\") + name + ".twf").c_str());
    App().m_iMainFont = 1;
    App().m_pGameTextureManager = &m_Textures;
    // The texture only has to exist by name: tests that pass 'pic.tga' want the lookup to succeed,
    // and PicHandle reads its handle.
    m_Textures.CreateEmptyTexture("pic.tga", 0);
    // The console is a singleton that may already exist. The flag records whether this fixture
    // made it, so that TearDown does not shut down one it does not own.
    m_bOwnConsole = !SingletonTWConsole::Exists();
    if (m_bOwnConsole) SingletonTWConsole::CreateConsole(nullptr, 0);
    // The level's name becomes part of the save path, which is why the tests look under
    // "saved.CAKC".
    snprintf(App().m_szCurrentLevelName, sizeof(App().m_szCurrentLevelName), "%s", "CAKC");
    // Coin has no entity and Sign has a mesh entity. Natives that need a mesh in the scene, such
    // as AddCreditsTextToMesh, refuse the first and accept the second.
    m_pCoin = Object("Coin", nullptr);
    m_pSign = EMeshEntity::Create(App().m_pMainDomain, "Sign");
    ASSERT_NE(nullptr, VM().CreateScriptObject("HarnessLogger", "Sign", m_pSign, nullptr, false, true, false, false));
    // The runner is given the bench's VM, folder and trace list, so it is made last and dropped
    // first.
    m_pRunner.reset(new Runner(VM(), m_H.Folder(), m_H.m_Traces));
  }
  void TearDown() override {
    m_pRunner.reset();
    // The menu goes back to the game while the application still points at it, and the pointer is
    // cleared afterwards. Tests that did not call SetUpMenu skip both steps.
    if (m_bMenu) {
      m_Menu.ReturnToGame();
      App().m_pUIMenu = nullptr;
    }
    // Tests point this at an ELoadSaveGame on their own stack, so it is cleared and not deleted.
    // The tutorial box manager, in contrast, is allocated with new by its test and deleted here;
    // where no test made one, deleting null does nothing.
    App().m_pSaveLoadInterface = nullptr;
    delete App().m_pTutorialBoxManager;
    App().m_pTutorialBoxManager = nullptr;
    App().m_UserInterface.Shutdown();
    App().m_pGameTextureManager = nullptr;
    App().DeleteFonts();
    if (m_bOwnConsole) SingletonTWConsole::ShutdownConsole();
  }

  HarnessApp& App() { return m_H.App(); }
  EScriptVM& VM() { return *App().GetScriptVM(); }
  // The init text is Lua run for the new object, which it knows as self: "self.GIOColNum = 3" sets
  // a field on it. A null text sets nothing.
  EScriptObject* Object(const char* szName, const char* szInit) {
    return VM().CreateScriptObject("HarnessLogger", szName, nullptr, szInit, false, true, false, false);
  }
  // Call gives back an Outcome with the results, trace lines and console lines of one native call.
  // Run just executes a chunk, so a test that uses it reads values back through globals.
  Outcome Call(const std::string& call) { return m_pRunner->Call(call); }
  bool Run(const std::string& code) { return m_H.Run(nullptr, code); }
  // The text form keeps "no result" apart from nil: the first is an empty string and the second is
  // "nil". String results come with single quotes around them, as in "'U:0.0'".
  std::string Result(const std::string& call) { return Call(call).Results(); }
  int Traces(const std::string& text) { return m_H.CountTraces(text); }
  // Bit b of the player's field at the path.
  bool PlayerBit(const char* szPath, unsigned b) {
    return VM().GetScriptTableBitfield(m_H.PlayerScript(), szPath, b);
  }
  // The value travels through the global gStr. If the chunk fails before the assignment, gStr
  // keeps its former value and that is what comes back, so a surprising answer may belong to an
  // earlier call.
  std::string Str(const std::string& expr) {
    Run("gStr = tostring(" + expr + ")");
    lua_State* L = VM().GetGlobalState();
    lua_getglobal(L, "gStr");
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return s;
  }
  // The application's level unload (the bench's level domain is not in the
  // collision world), and the same level's next load.
  void UnloadLevel() {
    EDomain* pDomain = App().m_pLevelDomain;
    // This is a copy, not a pointer into the application's buffer, so the name can be written back
    // whatever the unload does to it.
    const std::string level = App().m_szCurrentLevelName;
    App().m_pLevelDomain = nullptr;
    App().unloadLevel();
    App().m_pLevelDomain = pDomain;
    snprintf(App().m_szCurrentLevelName, sizeof(App().m_szCurrentLevelName), "%s", level.c_str());
  }
  // The HUD's parts and the menu manager with its pages.
  void SetUpHUD() { App().m_UserInterface.Setup(); }
  // Setting m_bMenu is what makes TearDown return to the game and clear the pointer, so a test
  // that wants menus should come through here.
  void SetUpMenu() {
    App().m_pUIMenu = &m_Menu;
    m_Menu.StartUp("MainMenu");
    m_bMenu = true;
  }
  EUserInterfaceManager& HUD() { return App().m_UserInterface; }
  // The texts of the journal's completed goals in tree order.
  std::string CompletedGoals() {
    ETypedPtrList<false, EJournalGoal*> all;
    m_Menu.GetInGameMenu()->GetGoalsSheet()->GetAllGoals(&all);
    std::string texts;
    // GetNext returns the current goal and moves pos on; pos becomes null after the last one,
    // which ends the loop. An empty list starts with null and gives an empty text.
    for (POSITION pos = all.GetHeadPosition(); pos;) {
      const EJournalGoal* pGoal = all.GetNext(pos);
      if (pGoal->m_bCompleted) texts += (texts.empty() ? "" : " ") + std::string(pGoal->m_szText);
    }
    return texts;
  }
  ERankupCheering& Banner(int i) { return *HUD().GetRankupCheering(i); }
  unsigned PicHandle() { return m_Textures.FindTextureByName("pic.tga")->m_phTextures[0]; }

  // Members are destroyed in reverse order, so the bench and its application outlive the texture
  // manager and the menu declared below. That is why TearDown has to clear the application's
  // pointers to them.
  ControlHarness m_H;
  EGameTextureManager m_Textures;
  EUIMenu m_Menu;
  bool m_bMenu = false;
  bool m_bOwnConsole = false;
  EScriptObject* m_pCoin = nullptr;
  EMeshEntity* m_pSign = nullptr;
  std::unique_ptr<Runner> m_pRunner;
};

namespace {
// A row pairs a call that should work with one that has the wrong number of arguments. The line
// text is matched as a part of the trace, so it holds just the count, such as "need 1-2".
struct UIGameFuncsRow {
  const char* worked;
  const char* results;  // with nothing behind the natives; null: not compared
  const char* wrong;    // null: the native takes any count
  const char* line;     // the trace of the wrong count
};
// The rows run from top to bottom on one bench with nothing reset in between, so a worked call
// must not change the answer a later row expects. CollectiblePickedUp('Coin'), for example,
// follows the row that registers Coin, because without a number it would log a trace.
const UIGameFuncsRow kUIGameFuncsRows[] = {
    // HUD, collectibles and autosaves.
    {"SetCollectedItemFlyTime(300)", "", "SetCollectedItemFlyTime()", "need 1"},
    {"SetCollectedItemText('Found it')", "", "SetCollectedItemText()", "need 1-2"},
    {"ClearCollectedItemText()", "", "ClearCollectedItemText(1)", "need 0"},
    {"HideZadeCheering(300)", "", "HideZadeCheering()", "need 1"},
    {"RestoreZadeCheering()", "", "RestoreZadeCheering(1)", "need 0"},
    {"ShowHealth(1, 2, 3)", "", nullptr, nullptr},
    {"HideHUD(0)", "", "HideHUD()", "need 1-2"},
    {"RegisterCollectible('Coin')", "1", "RegisterCollectible()", "need 1"},
    {"CollectiblePickedUp('Coin')", "", "CollectiblePickedUp()", "need 1"},
    {"UI_SetNumCollectibles('arrowhead', 3)", "", "UI_SetNumCollectibles('arrowhead')", "need 2"},
    {"UI_AdjustCollectible('arrowhead', 1, 'Sign')", "", "UI_AdjustCollectible('arrowhead', 1)", "need 3"},
    {"UI_AddFigment('pic.tga', 1, 2, 3, 4, 5, 6)", "", "UI_AddFigment('pic.tga')", "need 7"},
    {"CustomAutosave('/GLZD001TO/')", "", "CustomAutosave()", "need 1"},
    {"Autosave()", "", "Autosave(1)", "need 0"},
    // Journal, quick menu and map.
    {"JournalAddGoal('/GOAL001/')", "", "JournalAddGoal()", "need 1-5"},
    {"JournalCompletedGoal('U:0.0')", "", "JournalCompletedGoal()", "need 1"},
    {"JournalRemoveAllGoals()", "", "JournalRemoveAllGoals(1)", "need 0"},
    {"JournalAddScrapbookItem('a', 'b', 'CA')", "", "JournalAddScrapbookItem('a')", "need 2-3"},
    {"JournalAddEmoBagItem('a', 'b', 'CA')", "", "JournalAddEmoBagItem('a')", "need 2-3"},
    {"JournalAddMovie('Movies/CAIN.zoe')", "", "JournalAddMovie()", "need 1"},
    {"RegisterScrapbookEnvelope('Camp', 'The camp', 'CA')", "", "RegisterScrapbookEnvelope('Camp')", "need 3"},
    {"ShowQuickPickMenu(0)", "", "ShowQuickPickMenu(1, 2)", "need 0-1"},
    {"ShowJournal(1)", "", "ShowJournal()", "need 1"},
    {"ExitJournal()", "", "ExitJournal(1)", "need 0"},
    {"JournalAddGameMenuItem('Quit', 'quit')", "", "JournalAddGameMenuItem('Quit')", "need 2"},
    {"JournalRemoveGameMenuItem()", "", "JournalRemoveGameMenuItem(1)", "need 0"},
    {"AddQuickMenuItem('Warp', 'warp')", "", "AddQuickMenuItem('Warp')", "need 2"},
    {"ClearAllQuickMenuItems(1)", "", "ClearAllQuickMenuItems()", "need 1"},
    {"SetQuickMenuTextColor(255, 0, 0)", "", "SetQuickMenuTextColor(255)", "need 3"},
    {"SetQuickMenuFont(2)", "", "SetQuickMenuFont()", "need 1"},
    {"InitMap('Map.plb')", "", "InitMap()", "need 1"},
    {"ShowMap()", "", "ShowMap(1)", "need 0"},
    {"AddMapLabel(gLSO.Coin)", "", "AddMapLabel()", "need 1-6"},
    {"CollectibleToJournalDisplay('pic.tga', 'Found', 1, 2, 3, 4)", "", "CollectibleToJournalDisplay('pic.tga')",
     "need 6"},
    {"ShowScavengerHuntSheet(1)", "", "ShowScavengerHuntSheet()", "need 1"},
    {"GetCollectedFigmentCount()", "0", "GetCollectedFigmentCount(1)", "need 0"},
    {"IsExitFromJournal()", "0", "IsExitFromJournal(1)", "need 0"},
    // Bunkhouse, keypad, official levels and tutorial boxes.
    {"BunkhouseUIAnimComplete()", "", "BunkhouseUIAnimComplete(1, 2)", "need 0-1"},
    {"BunkhouseUIShowKeyboardUI()", "", "BunkhouseUIShowKeyboardUI(1, 2)", "need 0-1"},
    {"BunkhouseUIPauseControls()", "", "BunkhouseUIPauseControls(1, 2)", "need 0-1"},
    {"BunkhouseUIGetBunkDisplayName(1)", "", "BunkhouseUIGetBunkDisplayName()", "need 1"},
    {"InitKeypad('1234')", "", "InitKeypad()", "need 1-3"},
    {"ExitKeypad()", "", "ExitKeypad(1)", "need 0"},
    {"KeypadAddNumber(1)", "", "KeypadAddNumber()", "need 1"},
    {"AddPolishedMenuTitle('Camp')", "", "AddPolishedMenuTitle()", "need 1"},
    {"AddLevelsToPolishedMenu(0, 'CAKC', 'Camp')", "", "AddLevelsToPolishedMenu(0)", "need 3"},
    {"AddTutorialBox('Press A')", nullptr, "AddTutorialBox()", "need 1-5"},
    // Rank-up counter, input modes, mood and camera settings.
    {"HUDRankup(1, 2, 3)", "", "HUDRankup(1, 2)", "need 3"},
    {"ActivateBunkControlHandler(1)", "", nullptr, nullptr},
    {"DeactivateBunkControlHandler(1)", "", nullptr, nullptr},
    {"ActivateMainMenuControlHandler(1)", "", nullptr, nullptr},
    {"DeactivateMainMenuControlHandler(1)", "", nullptr, nullptr},
    {"ActivateFigmentControlHandler()", "", "ActivateFigmentControlHandler(1)", "need 0"},
    {"ActivateSlideshowControlHandler('Slide1.tga', 3, 'Art')", "", "ActivateSlideshowControlHandler('a')",
     "need 3"},
    {"DeactivateSlideshowControlHandler(1)", "", nullptr, nullptr},
    {"InitPlayerMood(5)", "", "InitPlayerMood()", "need 1-2"},
    {"GetPlayerMaxMood()", "0", "GetPlayerMaxMood(1)", "need 0"},
    {"SetPlayerMaxMood(5)", "", "SetPlayerMaxMood()", "need 1"},
    {"AdjustPlayerMood(5)", "", "AdjustPlayerMood()", "need 1"},
    {"GetPlayerMood(1, 2)", "0", nullptr, nullptr},
    {"SetCamInvertPitch(1)", "", "SetCamInvertPitch(1, 2)", "need 0-1"},
    {"SetCamInvertYaw(1)", "", "SetCamInvertYaw(1, 2)", "need 0-1"},
    {"SetCamFirstPersonInvertPitch(1)", "", "SetCamFirstPersonInvertPitch(1, 2)", "need 0-1"},
    // Rank-up banners, main-menu scene, HUD counters and queries.
    {"RankupCheerNoPower(1, 2, 'Rank')", "", "RankupCheerNoPower(1, 2)", "need 3"},
    {"IsRankupCheerDone()", "1", "IsRankupCheerDone(1)", "need 0"},
    {"RankupCheerNewPower(1, 2, 'Rank', 'pic.tga')", "", "RankupCheerNewPower(1, 2, 'Rank')", "need 4"},
    {"RemoveRankupCheer()", "", "RemoveRankupCheer(1)", "need 0"},
    {"DrawMainMenuText(1)", "", "DrawMainMenuText()", "need 1"},
    {"HideMainMenuText(1)", "", "HideMainMenuText()", "need 1"},
    {"ShowHUDCollectible(1, 1)", "", "ShowHUDCollectible(1)", "need 2"},
    {"IsSubtitlesEnabled()", "0", "IsSubtitlesEnabled(1)", "need 0"},
    {"MainMenuProcessSelection(3)", "", "MainMenuProcessSelection()", "need 1"},
    {"PauseMenuControlHandler(1)", "", "PauseMenuControlHandler()", "need 1"},
    {"ShowMainMenuText(1)", "", "ShowMainMenuText()", "need 1"},
    {"ClearZolTable()", "", "ClearZolTable(1)", "need 0"},
    {"IsMainMenuStartPressed()", "0", "IsMainMenuStartPressed(1)", "need 0"},
    // Goal pop-ups, saved games, credits and text.
    {"AddCompletedGoalDisplay('/GOAL001/', 'U:0.0')", "", "AddCompletedGoalDisplay()", "need 1-2"},
    {"AddNewGoalDisplay('/GOAL001/')", "", "AddNewGoalDisplay()", "need 1"},
    {"IsNewGoalDisplayDone()", "1", "IsNewGoalDisplayDone(1)", "need 0"},
    {"IsCompletedGoalDisplayDone()", "1", "IsCompletedGoalDisplayDone(1)", "need 0"},
    {"DoesContinueExist()", "0", "DoesContinueExist(1)", "need 0"},
    {"DoesAnyGameProfileExist()", "0", "DoesAnyGameProfileExist(1)", "need 0"},
    {"AddCreditsTextToMesh('Head', 'Body', 'Sign')", "", "AddCreditsTextToMesh('Head')", "need 2-11"},
    {"SetCreditsText('Head', 'Body', 0)", "0", "SetCreditsText('Head', 'Body')", "need 3-11"},
    {"PurgeCreditsText()", "", "PurgeCreditsText(1)", "need 0"},
    {"GetStringDims(9, 'abc')", "", "GetStringDims(1)", "need 2-6"},
    {"AddEndingCredits('Cast', 'Names')", "", "AddEndingCredits('Cast')", "need 2"},
    {"InitEndingCredits()", "", "InitEndingCredits(1)", "need 0"},
    {"IsEndCreditsDone()", "1", "IsEndCreditsDone(1)", "need 0"},
    {"IsPCBuild()", "1", "IsPCBuild(1)", "need 0"},
    {"StopEndingCredits()", "", "StopEndingCredits(1)", "need 0"},
    {"ShowDemoEndScreen(1)", "", "ShowDemoEndScreen()", "need 1"},
    {"AddFontTexturedMesh('Sign', 'Exit')", "", "AddFontTexturedMesh('Sign')", "need 2-9"},
    {"RemoveAllFontTexturedMeshes()", "", "RemoveAllFontTexturedMeshes(1)", "need 0"},
    // Game information.
    {"GetCurrentProfileName()", "''", "GetCurrentProfileName(1)", "need 0"},
    {"GetGameTimePlayedSecs()", nullptr, "GetGameTimePlayedSecs(1)", "need 0"},
    {"GetLanguage()", "1", "GetLanguage(1)", "need 0"},
};
}  // namespace

// With nothing behind them (no HUD parts, no menus, no profile, no modes)
// the natives answer as the table says and trace nothing; a wrong count is
// traced and answered with nothing; the sweep raises no script error.
TEST_F(UIGameNatives, EveryNativeHasItsWorkedCallAndWrongCount) {
  std::set<std::string> names;
  for (const UIGameFuncsRow& r : kUIGameFuncsRows) {
    SCOPED_TRACE(r.worked);
    names.insert(NameOf(r.worked));
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan);
    if (r.results) {
      EXPECT_EQ(r.results, o.Results());
    }
    // Localiser complaints are filtered out here because many worked calls pass plain texts. The
    // wrong counts below are checked on the unfiltered lines, so those calls must log exactly one
    // line of any sort.
    EXPECT_TRUE(Meaningful(o.lines).empty()) << ::testing::PrintToString(o.lines);
    EXPECT_TRUE(o.console.empty()) << ::testing::PrintToString(o.console);
    if (!r.wrong) continue;
    o = Call(r.wrong);
    EXPECT_EQ("", o.Results());
    ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
    EXPECT_NE(std::string::npos, o.lines[0].find(r.line)) << o.lines[0];
  }
  // The set ignores repeats, so a row overwritten with a copy of another lowers this number.
  // Adding a native to the table means raising it.
  EXPECT_EQ(97u, names.size());
  // Nothing was there to change: no record, request, setting or mode.
  EXPECT_EQ(0, App().m_aTextMeshes.Num());
  EXPECT_FALSE(App().m_bNewLevelRequested);
  EXPECT_EQ(nullptr, App().GetControlHandler());

  std::vector<std::string> natives(names.begin(), names.end());
  // The first sweep runs with nothing set up, so odd arguments meet the paths for absent parts.
  // The second repeats it with the HUD, menus and input modes present, where the same arguments
  // get further into the natives. An empty answer means no script error.
  EXPECT_TRUE(m_pRunner->Sweep(natives, "-2").empty());
  // Again with everything behind them.
  SetUpHUD();
  SetUpMenu();
  m_H.InitRealModes();
  EXPECT_TRUE(m_pRunner->Sweep(natives, "-2").empty());
}

// Ordinary collectibles number themselves 0, 1, ... from each level unload;
// a picked-up one answers 0 at its next registration. The record lives in
// the player's "saved.<level>" table.
TEST_F(UIGameNatives, OrdinaryCollectiblesTakeTheLevelsNextBit) {
  Object("Gem", nullptr);
  // The 7 is there to be wiped out: if the unload did not reset the counter, Coin would get 7
  // instead of 0.
  App().m_iCollectibleCounter = 7;
  UnloadLevel();
  EXPECT_EQ("1", Result("RegisterCollectible('Coin')"));
  EXPECT_EQ("1", Result("RegisterCollectible('Gem')"));
  EXPECT_EQ("0", Str("gLSO.Coin.RegCollectibleNumber"));
  EXPECT_EQ("1", Str("gLSO.Gem.RegCollectibleNumber"));

  // Picking up the same object twice must leave the record as it was after the first time. Gem
  // holds number 1, so bit 1 is set and Coin's bit 0 stays clear.
  ASSERT_TRUE(Call("CollectiblePickedUp('Gem')").bRan);
  ASSERT_TRUE(Call("CollectiblePickedUp('Gem')").bRan);
  EXPECT_TRUE(PlayerBit("saved.CAKC.Collectibles", 1));
  EXPECT_FALSE(PlayerBit("saved.CAKC.Collectibles", 0));

  // The next visit registers them in the same order.
  UnloadLevel();
  EXPECT_EQ("1", Result("RegisterCollectible('Coin')"));
  EXPECT_EQ("0", Result("RegisterCollectible('Gem')"));
  // Registering again takes a new number.
  EXPECT_EQ("1", Result("RegisterCollectible('Gem')"));
  EXPECT_EQ("2", Str("gLSO.Gem.RegCollectibleNumber"));

  // At most 50 characters of the level's name make the path.
  const std::string kLong(60, 'L');
  snprintf(App().m_szCurrentLevelName, sizeof(App().m_szCurrentLevelName), "%s", kLong.c_str());
  ASSERT_TRUE(Call("CollectiblePickedUp('Coin')").bRan);
  EXPECT_TRUE(PlayerBit(("saved." + kLong.substr(0, 50) + ".Collectibles").c_str(), 0));

  m_H.m_Traces.clear();
  // Plain was not registered, so it has no RegCollectibleNumber, and picking it up logs an error
  // instead of setting a bit.
  Object("Plain", nullptr);
  ASSERT_TRUE(Call("CollectiblePickedUp('Plain')").bRan);
  EXPECT_EQ(1, Traces("ERROR: Could not get RegCollectibleNumber for script 'Plain'"));
}

// Numbered collectibles use their own number in ".GIOCollectibles" and file
// their figment picture once per name; an unset number (or one the field
// cannot hold) is traced and counts as collected without touching the
// record.
TEST_F(UIGameNatives, NumberedCollectiblesAndTheirFigmentPictures) {
  Object("Fig3", "self.GIOColNum = 3 self.textureName = 'a.tga'");
  Object("Fig7", "self.GIOColNum = 7 self.textureName = 'a.tga'");
  Object("Fig5", "self.GIOColNum = 5 self.textureName = 'b.tga'");
  Object("Fig9", "self.GIOColNum = 9");
  // Numbered collectibles must not use up the level's counter. It stays at 4, and Fig3 gets no
  // RegCollectibleNumber.
  App().m_iCollectibleCounter = 4;
  EXPECT_EQ("1", Result("RegisterCollectible('Fig3')"));
  EXPECT_EQ(4, App().m_iCollectibleCounter);
  EXPECT_EQ("nil", Str("gLSO.Fig3.RegCollectibleNumber"));

  // The order of pick-up decides the picture slots. Fig3 files 'a.tga' in slot 0, Fig7 finds it
  // there and reuses slot 0, and Fig5 files 'b.tga' in slot 1. The lookup table then maps 3 to 0,
  // 7 to 0 and 5 to 1, and slot 2 stays nil.
  for (const char* name : {"Fig3", "Fig7", "Fig5"})
    ASSERT_TRUE(Call(std::string("CollectiblePickedUp('") + name + "')").bRan);
  EXPECT_EQ("0", Result("RegisterCollectible('Fig3')"));
  EXPECT_EQ("1", Result("RegisterCollectible('Fig9')"));
  for (unsigned b : {3u, 5u, 7u}) EXPECT_TRUE(PlayerBit("saved.CAKC.GIOCollectibles", b)) << b;
  EXPECT_EQ("a.tga b.tga nil", Str("gLSO.Ruzi.saved.CAKC.figmentTextures[0] .. ' ' .. "
                                   "gLSO.Ruzi.saved.CAKC.figmentTextures[1] .. ' ' .. "
                                   "tostring(gLSO.Ruzi.saved.CAKC.figmentTextures[2])"));
  EXPECT_EQ("0 0 1", Str("gLSO.Ruzi.saved.CAKC.figmentTextureLookup[3] .. ' ' .. "
                         "gLSO.Ruzi.saved.CAKC.figmentTextureLookup[7] .. ' ' .. "
                         "gLSO.Ruzi.saved.CAKC.figmentTextureLookup[5]"));

  // Without a texture name the bit is still set.
  m_H.m_Traces.clear();
  ASSERT_TRUE(Call("CollectiblePickedUp('Fig9')").bRan);
  EXPECT_EQ(1, Traces("Figment: Could not get figment texture name"));
  EXPECT_TRUE(PlayerBit("saved.CAKC.GIOCollectibles", 9));

  // The field holds bits 0 to 65535, so 65536 is the first number too large. Negative numbers
  // count as not set.
  for (const char* number : {"-1", "-2", "65536", "2000000000"}) {
    SCOPED_TRACE(number);
    Object("Odd", (std::string("self.GIOColNum = ") + number + " self.textureName = 'c.tga'").c_str());
    // The saved table is blanked before each number, so finding saved.CAKC still nil afterwards
    // proves that neither native created a record.
    VM().SetScriptTableValueToBlankTable(m_H.PlayerScript(), "saved");
    m_H.m_Traces.clear();
    EXPECT_EQ("0", Result("RegisterCollectible('Odd')"));
    ASSERT_TRUE(Call("CollectiblePickedUp('Odd')").bRan);
    // One of the two traces comes from the registration and the other from the pick-up.
    EXPECT_EQ(2, Traces("GIO Collectible 'Odd' has not had it's collectible number set"));
    EXPECT_EQ("nil", Str("gLSO.Ruzi.saved.CAKC"));
    // The script is removed so that the next round can create another one under the same name.
    VM().RemoveScript(VM().FindScriptByName("Odd"), true);
  }
  // The highest number the field holds.
  Object("Top", "self.GIOColNum = 65535 self.textureName = 'a.tga'");
  ASSERT_TRUE(Call("CollectiblePickedUp('Top')").bRan);
  EXPECT_TRUE(PlayerBit("saved.CAKC.GIOCollectibles", 65535));
}

// The collected figments of the level: set bits among the first
// "nFigments" of the global script's field.
TEST_F(UIGameNatives, CollectedFigmentsAreCountedUpToTheHelpersNumber) {
  SetUpMenu();
  EXPECT_EQ("0", Result("GetCollectedFigmentCount()"));
  VM().CheckOrCreateTable(m_H.GlobalScript(), "saved.CAKC.GIOCollectibles");
  // Bits 1 and 3 lie below the helper's nFigments of 10 and bit 12 lies above it, so two are
  // counted. Until the helper exists the answer is 0, even though the bits are already set.
  for (unsigned b : {1u, 3u, 12u}) VM().SetScriptTableBitfield(m_H.GlobalScript(), "saved.CAKC.GIOCollectibles", b, true);
  EXPECT_EQ("0", Result("GetCollectedFigmentCount()")) << "no FigmentHelper";
  Object("FigmentHelper", "self.nFigments = 10");
  EXPECT_EQ("2", Result("GetCollectedFigmentCount()"));
}

// HideHUD's second flag counts only together with the first; the counters
// take the scripts' counts and fly-ins by name, in any case.
TEST_F(UIGameNatives, HUDFlagsAndCounters) {
  SetUpHUD();
  // The cases run in order and each starts from the state the last one left. HideHUD(0, 1) follows
  // a case that hid everything, so it shows both that a first 0 clears the full hiding and that
  // the second flag does not bring it back.
  const struct {
    const char* call;
    bool hidden, all;
  } cases[] = {
      {"HideHUD(1, 1)", true, true}, {"HideHUD(0, 1)", false, false}, {"HideHUD(1)", true, false},
      {"HideHUD(1, nil)", true, false}, {"HideHUD(0)", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_TRUE(Call(c.call).bRan);
    EXPECT_EQ(c.hidden, App().m_bHideHUD);
    EXPECT_EQ(c.all, HUD().IsHideAll());
  }

  // Counts are cut to whole numbers, so 7.9 becomes 7. The unknown name 'cobwebs' is accepted
  // without a script error, and its 99 reaches neither counter.
  ASSERT_TRUE(Call("UI_SetNumCollectibles('PSICARDS', 7.9)").bRan);
  ASSERT_TRUE(Call("UI_SetNumCollectibles('Arrowhead', 12)").bRan);
  ASSERT_TRUE(Call("UI_SetNumCollectibles('cobwebs', 99)").bRan);
  EXPECT_EQ(7, HUD().GetPsiCards()->GetCount());
  EXPECT_EQ(12, HUD().GetArrowHead()->GetCount());

  EUserItems& arrows = *HUD().GetArrowHead();
  // None of these may start a flight for the arrowheads: 0.5 is cut to 0, a nil source gives
  // nowhere to fly from, and 'cobwebs' is not their name. An unused slot index of 0 shows it.
  for (const char* call : {"UI_AdjustCollectible('arrowhead', 0.5, 'Sign')", "UI_AdjustCollectible('arrowhead', 2, nil)",
                           "UI_AdjustCollectible('cobwebs', 2, 'Sign')"}) {
    ASSERT_TRUE(Call(call).bRan);
    EXPECT_EQ(0, arrows.m_iNextSlot) << call;
  }
  // A valid call fills slot 0 with the entity of the named script and the amount, then moves the
  // next slot on to 1.
  ASSERT_TRUE(Call("UI_AdjustCollectible('arrowhead', 2, 'Sign')").bRan);
  EXPECT_EQ(1, arrows.m_iNextSlot);
  EXPECT_EQ(m_pSign, arrows.m_aSlots[0].m_pEntity);
  EXPECT_EQ(2, arrows.m_aSlots[0].m_iAmount);

  // Item 1 is the rank counter and item 2 the arrowheads, and the second argument pins or
  // releases. Item 3 releases neither of them, so both are still pinned until item 2 is given with
  // 0.
  ASSERT_TRUE(Call("ShowHUDCollectible(1, 1)").bRan);
  ASSERT_TRUE(Call("ShowHUDCollectible(2, 1)").bRan);
  EXPECT_TRUE(HUD().GetRankCounter()->IsPinned());
  EXPECT_TRUE(arrows.IsPinned());
  ASSERT_TRUE(Call("ShowHUDCollectible(3, 0)").bRan);
  EXPECT_TRUE(HUD().GetRankCounter()->IsPinned());
  EXPECT_TRUE(arrows.IsPinned());
  ASSERT_TRUE(Call("ShowHUDCollectible(2, 0)").bRan);
  EXPECT_FALSE(arrows.IsPinned());

  ASSERT_TRUE(Call("HUDRankup(5, 6, 3.7)").bRan);
  EXPECT_EQ(3, HUD().GetRankCounter()->m_iTargetRank);
  EXPECT_EQ(5.0f, HUD().GetRankCounter()->m_vRankupStart.x);
  EXPECT_EQ(6.0f, HUD().GetRankCounter()->m_vRankupStart.y);

  m_H.m_Traces.clear();
  // Without a texture the figment is traced and takes no entry. The same kind of call with
  // 'pic.tga' then uses exactly one.
  ASSERT_TRUE(Call("UI_AddFigment(nil, 1, 2, 255, 0, 0, 5)").bRan);
  EXPECT_EQ(1, Traces("Could not find texture for this figment"));
  EXPECT_EQ(0, HUD().GetRankCounter()->m_pFigments->GetNumUsed());
  ASSERT_TRUE(Call("UI_AddFigment('pic.tga', 1, 2, 255, 0, 51, 5)").bRan);
  ASSERT_EQ(1, HUD().GetRankCounter()->m_pFigments->GetNumUsed());
}

// The two banners: the first without a power, the second with one; the
// collected-item natives fade the second one's picture while it shows.
TEST_F(UIGameNatives, RankupBanners) {
  SetUpHUD();
  EXPECT_EQ("1", Result("IsRankupCheerDone()"));
  // The fade natives act on a banner that is showing. The second banner is idle here, so the call
  // must neither start a fade nor store 300 as its time.
  ASSERT_TRUE(Call("SetCollectedItemFlyTime(300)").bRan);
  EXPECT_FALSE(Banner(1).m_bFading) << "an idle banner does not fade";
  EXPECT_NE(300.0f, Banner(1).m_fFadeTime);

  ASSERT_TRUE(Call("RankupCheerNoPower(10, 20, 'Rank up!')").bRan);
  EXPECT_EQ(ERankupCheering::kKIND_NO_POWER, Banner(0).m_iKind);
  EXPECT_STREQ("Rank up!", Banner(0).m_szText);
  EXPECT_EQ(10.0f, Banner(0).m_vStart.x);
  EXPECT_EQ(20.0f, Banner(0).m_vStart.y);
  // One running banner is enough for the answer 0. The second banner has not been started yet.
  EXPECT_EQ("0", Result("IsRankupCheerDone()"));

  ASSERT_TRUE(Call("RankupCheerNewPower(1, 2, 'ignored', 'pic.tga')").bRan);
  EXPECT_EQ(ERankupCheering::kKIND_NEW_POWER, Banner(1).m_iKind);
  EXPECT_EQ(PicHandle(), Banner(1).m_hPowerTexture);
  EXPECT_EQ(std::string(App().LookupLocalizedString("/GLZF027TO/")), Banner(1).m_szText)
      << "the power banner shows its own line, not the script's text";
  ASSERT_TRUE(Call("RankupCheerNewPower(1, 2, 'ignored', nil)").bRan);
  EXPECT_EQ(0u, Banner(1).m_hPowerTexture) << "a picture that cannot be found is not drawn";

  // Time and delay are the values the banner should hold after each call.
  // SetCollectedItemFlyTime(300) passes its 300 through, while HideZadeCheering(0) ends up with
  // 100 instead of 0. In the rows that fade out the delay is 0; in those that bring the picture
  // back it is 1000 with a time of 2000.
  const struct {
    const char* call;
    float time, delay;
    bool out;
  } fades[] = {
      {"SetCollectedItemFlyTime(300)", 300, 0, true},
      {"RestoreZadeCheering()", 2000, 1000, false},
      {"HideZadeCheering(0)", 100, 0, true},
      {"ClearCollectedItemText()", 2000, 1000, false},
      {"CollectibleToJournalDisplay('pic.tga', 'Found', 1, 2, 3, 4)", 500, 0, true},
  };
  for (const auto& f : fades) {
    SCOPED_TRACE(f.call);
    ASSERT_TRUE(Call(f.call).bRan);
    EXPECT_TRUE(Banner(1).m_bFading);
    EXPECT_EQ(f.time, Banner(1).m_fFadeTime);
    EXPECT_EQ(f.delay, Banner(1).m_fFadeDelay);
    EXPECT_EQ(f.out, Banner(1).m_bFadeReverse);
  }

  // This ends the second banner and leaves the first one running. The second is then started
  // again, so that both are active when ClearZolTable has to end them together.
  ASSERT_TRUE(Call("RemoveRankupCheer()").bRan);
  EXPECT_TRUE(Banner(1).IsDone());
  EXPECT_FALSE(Banner(0).IsDone());
  ASSERT_TRUE(Call("RankupCheerNewPower(1, 2, 'x', 'pic.tga')").bRan);
  ELoadSaveGame saves;
  App().m_pSaveLoadInterface = &saves;
  ASSERT_TRUE(Call("ClearZolTable()").bRan);
  EXPECT_TRUE(Banner(0).IsDone());
  EXPECT_TRUE(Banner(1).IsDone());
}

// The goal pop-ups follow the switch; the journal goal is marked completed
// whether or not the pop-up shows.
TEST_F(UIGameNatives, GoalPopupsFollowTheSwitchButGoalsAreAlwaysCompleted) {
  SetUpHUD();
  SetUpMenu();
  // Four goals of the first kind take "U:0.0" to "U:0.3", the fifth, of the
  // second kind, "U:1.4".
  for (const char* text : {"A", "B", "C", "D"}) ASSERT_TRUE(Call(std::string("JournalAddGoal('") + text + "')").bRan);
  // The number after the dot counts goals of both kinds together, which is why the first goal of
  // the second kind gets 4 and not 0. The assertion guards the ids that the calls below rely on.
  ASSERT_EQ("'U:1.4'", Result("JournalAddGoal('E', nil, nil, 0, 2)"));
  App().m_DebugHooks.ShowGoalPopups = false;
  ASSERT_TRUE(Call("AddNewGoalDisplay('/GOAL001/')").bRan);
  // With pop-ups off both displays report that they are done, yet goal D is marked. The later call
  // without an id names no goal, so the list still reads "D".
  ASSERT_TRUE(Call("AddCompletedGoalDisplay('/GOAL001/', 'U:0.3')").bRan);
  EXPECT_EQ("1", Result("IsNewGoalDisplayDone()"));
  EXPECT_EQ("1", Result("IsCompletedGoalDisplayDone()"));
  ASSERT_TRUE(Call("AddCompletedGoalDisplay('/GOAL001/')").bRan);
  EXPECT_EQ("D", CompletedGoals());
  App().m_DebugHooks.ShowGoalPopups = true;
  ASSERT_TRUE(Call("AddCompletedGoalDisplay('/GOAL002/', 'U:1.4')").bRan);
  EXPECT_EQ("D E", CompletedGoals());
}

// The journal's goal natives on the real goals sheet: kind 1 (the default)
// makes "U:0." goals, kind 2 "U:1." ones and kind 0 adds nothing; the same
// text at the same level answers the same id.
TEST_F(UIGameNatives, JournalGoalsReachTheGoalsSheet) {
  EXPECT_EQ("", Result("JournalAddGoal('Find')")) << "no journal";
  SetUpMenu();
  EGoalSheet& goals = *m_Menu.GetInGameMenu()->GetGoalsSheet();
  // The cases build on one sheet. The third gives the text "Find" again but under parent U:0.0, so
  // it is a new goal; it takes its parent's prefix although kind 2 is asked for. Kind 0 gives no
  // result at all, while an unknown parent such as U:0.7 gives nil, and neither adds a goal.
  const struct {
    const char* call;
    const char* result;
    int goals;  // on the sheet afterwards
  } cases[] = {
      {"JournalAddGoal('Find')", "'U:0.0'", 1},
      {"JournalAddGoal('Find', nil, nil, 1)", "'U:0.0'", 1},
      {"JournalAddGoal('Find', 'U:0.0', 'Sum', 0, 2)", "'U:0.0.0'", 2},
      {"JournalAddGoal('Find', nil, nil, 0, 0)", "", 2},
      {"JournalAddGoal('Other', nil, nil, 0, 2)", "'U:1.1'", 3},
      {"JournalAddGoal('Other', 'U:0.7')", "nil", 3},
      {"JournalCompletedGoal('U:1.1')", "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(c.result, Result(c.call));
    EXPECT_EQ(c.goals, goals.GetNumGoals());
  }
  // The child's id is found by its full path, and its text equals the parent's. Texts are
  // therefore matched within one level of the tree, not across the sheet.
  EXPECT_STREQ("Find", goals.FindGoal("U:0.0.0")->m_szText);
  EXPECT_EQ("Other", CompletedGoals());
  ASSERT_TRUE(Call("JournalRemoveAllGoals()").bRan);
  EXPECT_EQ(0, goals.GetNumGoals());
  EXPECT_EQ("'U:0.0'", Result("JournalAddGoal('Again')")) << "a cleared sheet starts again at slot 0";
}

// Movies file under the envelope their path names; items need an envelope.
TEST_F(UIGameNatives, ScrapbookMoviesAndItems) {
  SetUpMenu();
  EScrapBookSheet& book = *m_Menu.GetInGameMenu()->GetScrapbookSheet();
  ASSERT_TRUE(Call("RegisterScrapbookEnvelope('Camp', 'The camp', 'CA')").bRan);
  ASSERT_TRUE(Call("RegisterScrapbookEnvelope('Meat', 'The meat circus', 'MM')").bRan);
  ASSERT_TRUE(Call("RegisterScrapbookEnvelope('Lungs', 'The lungs', 'LL')").bRan);
  // The first two letters of the file's own name pick the envelope, in any case: "mmdd" goes to
  // MM. Folders do not count, so LL/SLAC.zoe is not filed under LL. Names whose letters match no
  // envelope, here "intro" and "SLAC", end up in CA.
  const struct {
    const char* path;
    const char* envelope;
  } movies[] = {
      {"Movies/CABV.zoe", "CA"},   {"Movies\\\\mmdd.zoe", "MM"}, {"CASR.zoe", "CA"},
      {"Movies/intro.zoe", "CA"},  {"LL/SLAC.zoe", "CA"},       {"Movies/llbt.zoe", "LL"},
  };
  for (const auto& m : movies) {
    SCOPED_TRACE(m.path);
    ASSERT_TRUE(Call(std::string("JournalAddMovie('") + m.path + "')").bRan);
    EScrapBookEnvelope* pEnvelope = book.GetScrapbookEnvelopeFromPrefix(m.envelope);
    ASSERT_NE(nullptr, pEnvelope);
    ASSERT_LT(0, pEnvelope->m_aMovies.Num());
    std::string path = m.path;
    // The table's path is written for Lua source, where a backslash is doubled. The loop reduces
    // each pair to one, giving the text the script really passed.
    for (size_t i; (i = path.find("\\\\")) != std::string::npos;) path.erase(i, 1);
    EXPECT_EQ(path, pEnvelope->m_aMovies[pEnvelope->m_aMovies.Num() - 1].m_szFile);
  }
  // CABV, CASR, intro and SLAC make four.
  EXPECT_EQ(4, book.GetScrapbookEnvelopeFromPrefix("CA")->m_aMovies.Num());
  // Only the game's prerendered movies are kept.
  ASSERT_TRUE(Call("JournalAddMovie('Movies/CAXX.zoe')").bRan);
  EXPECT_EQ(4, book.GetScrapbookEnvelopeFromPrefix("CA")->m_aMovies.Num());

  ASSERT_TRUE(Call("JournalAddScrapbookItem('first', 'second', 'CA')").bRan);
  ASSERT_TRUE(Call("JournalAddEmoBagItem('bag', 'label', 'MM')").bRan);
  // The first script argument is kept as the message and the second as the label. Scrapbook items
  // go to the envelope's vaults and emo bag items to its concepts.
  ASSERT_EQ(1, book.GetScrapbookEnvelopeFromPrefix("CA")->m_aVaults.Num());
  EXPECT_STREQ("second", book.GetScrapbookEnvelopeFromPrefix("CA")->m_aVaults[0].m_szLabel);
  EXPECT_STREQ("first", book.GetScrapbookEnvelopeFromPrefix("CA")->m_aVaults[0].m_szMessage);
  ASSERT_EQ(1, book.GetScrapbookEnvelopeFromPrefix("MM")->m_aConcepts.Num());
  EXPECT_STREQ("label", book.GetScrapbookEnvelopeFromPrefix("MM")->m_aConcepts[0].m_szLabel);

  // Two arguments pass the count of two to three, but the envelope is still required. Leaving it
  // out or passing nil is traced as an invalid third argument, and the item counts below stay at
  // one.
  for (const char* call : {"JournalAddScrapbookItem('first', 'second')", "JournalAddEmoBagItem('a', 'b', nil)"}) {
    SCOPED_TRACE(call);
    m_H.m_Traces.clear();
    ASSERT_TRUE(Call(call).bRan);
    EXPECT_EQ(1, Traces(NameOf(call) + ": invalid argument 3"));
  }
  EXPECT_EQ(1, book.GetScrapbookEnvelopeFromPrefix("CA")->m_aVaults.Num());
  EXPECT_EQ(1, book.GetScrapbookEnvelopeFromPrefix("MM")->m_aConcepts.Num());
}

// The quick menu's font and colour, its opening and closing, the journal's
// exit flag and the official level menu.
TEST_F(UIGameNatives, QuickMenuJournalAndOfficialLevels) {
  SetUpMenu();
  EQuickPage& quick = *m_Menu.GetQuickMenu();
  // The font is set to 3 before each call so that falling back to 1 is visible. The value 0.9 is
  // cut to 0 and so falls back as well, and 5 is one past the four loaded fonts.
  for (const char* font : {"0", "5", "-2", "0.9"}) {
    quick.SetFont(3);
    ASSERT_TRUE(Call(std::string("SetQuickMenuFont(") + font + ")").bRan);
    EXPECT_EQ(1, quick.m_iFont) << font;
  }
  ASSERT_TRUE(Call("SetQuickMenuFont(4)").bRan);
  EXPECT_EQ(4, quick.m_iFont);
  // Colours are given from 0 to 255 and stored from 0 to 1: 51 / 255 = 0.2. The script gives no
  // alpha, which is set to 1.
  ASSERT_TRUE(Call("SetQuickMenuTextColor(255, 0, 51)").bRan);
  EXPECT_FLOAT_EQ(1.0f, quick.m_vTextColour.x);
  EXPECT_FLOAT_EQ(0.2f, quick.m_vTextColour.z);
  EXPECT_FLOAT_EQ(1.0f, quick.m_vTextColour.w);

  // The journal does not open without a loaded level, as the call after this flag is cleared
  // shows. In the modes checked below, 0 is the game, 1 the journal and 2 the quick menu.
  App().m_bLevelLoaded = true;
  ASSERT_TRUE(Call("ShowQuickPickMenu()").bRan);
  EXPECT_EQ(2, m_Menu.GetMenuMode());
  ASSERT_TRUE(Call("ShowQuickPickMenu(0)").bRan);
  EXPECT_EQ(0, m_Menu.GetMenuMode());

  // The journal flies out of the hand on its first draws and back into it
  // after ExitJournal; the game comes back when that flight ends.
  EInGamePage& journal = *m_Menu.GetInGameMenu();
  // The step is shared application state. It is put back after the flights so that the rest of the
  // test runs with the usual one.
  const float fRealStep = App().m_fRealDeltaTime;
  App().m_fRealDeltaTime = 0.6f;  // longer than a flight
  ASSERT_TRUE(Call("ShowJournal(1)").bRan);
  EXPECT_EQ(1, m_Menu.GetMenuMode());
  EXPECT_TRUE(journal.GetForceJournal());
  journal.DrawMenu();  // takes off
  journal.DrawMenu();  // has arrived
  ASSERT_TRUE(journal.IsMenuAnimDone());
  // ExitJournal only starts the flight back: the menu mode changes with the next draw, which is
  // long enough to finish it.
  ASSERT_TRUE(Call("ExitJournal()").bRan);
  EXPECT_FALSE(journal.IsMenuAnimDone()) << "flying back";
  journal.DrawMenu();
  EXPECT_EQ(0, m_Menu.GetMenuMode());
  App().m_fRealDeltaTime = fRealStep;
  App().m_bLevelLoaded = false;
  ASSERT_TRUE(Call("ShowJournal(1)").bRan);
  EXPECT_EQ(0, m_Menu.GetMenuMode()) << "no level";

  // Without a map model the map does not show.
  ASSERT_TRUE(Call("InitMap('nothere.plb')").bRan);
  ASSERT_TRUE(Call("ShowMap()").bRan);
  EXPECT_FALSE(m_Menu.IsShowingMap());

  // The flag is set directly here, without leaving the journal through the menus. A level unload
  // has to clear it, or the next level would still see the exit.
  m_Menu.GetInGameMenu()->SetExitFromJournal(true);
  EXPECT_EQ("1", Result("IsExitFromJournal()"));
  UnloadLevel();
  EXPECT_EQ("0", Result("IsExitFromJournal()"));

  // Map labels are not shown; the object is still checked.
  for (const char* call : {"AddMapLabel(nil)", "AddMapLabel({})", "AddMapLabel(gLSO.Coin, 1, 2, 3, 4, 5)"}) {
    SCOPED_TRACE(call);
    const Outcome o = Call(call);
    const std::vector<std::string> lines = Meaningful(o.lines);
    // The call is compared as a std::string because comparing two char pointers would compare
    // addresses, not texts. A nil is no object at all, while {} is a table without a script object
    // behind it, so the two get different messages.
    const std::string expected = std::string(call) == "AddMapLabel(nil)"  ? "Error: not lua object"
                                 : std::string(call) == "AddMapLabel({})" ? "Error: not script object"
                                                                          : "";
    if (expected.empty())
      EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
    else
      EXPECT_EQ(std::vector<std::string>{expected}, lines);
  }

  // The main page's official level list opens with its own group.
  EOfficialLevelsPage& levels = *m_Menu.GetMainMenu()->GetPolishedPage();
  ASSERT_EQ(1, levels.GetNumGroups());
  // The answer is the group's index. Group 0 was there already, so the new titles get 1 and 2, and
  // repeating 'Camp' returns 1 without adding a group.
  EXPECT_EQ("1", Result("AddPolishedMenuTitle('Camp')"));
  EXPECT_EQ("2", Result("AddPolishedMenuTitle('Brains')"));
  EXPECT_EQ("1", Result("AddPolishedMenuTitle('Camp')"));
  // A level code is stored once per group, so the second BBA1 is dropped and the description stays
  // "Basic". Groups run from 0 to 2 here; 3 and -1 are ignored without a script error.
  for (const char* call : {"AddLevelsToPolishedMenu(2, 'BBA1', 'Basic')", "AddLevelsToPolishedMenu(2, 'BBA1', 'Again')",
                           "AddLevelsToPolishedMenu(3, 'XX', 'x')", "AddLevelsToPolishedMenu(-1, 'XX', 'x')"})
    ASSERT_TRUE(Call(call).bRan) << call;
  ASSERT_EQ(3, levels.GetNumGroups());
  EXPECT_EQ(0, levels.GetGroup(0)->m_aLevelCodes.Num());
  EXPECT_EQ(0, levels.GetGroup(1)->m_aLevelCodes.Num());
  ASSERT_EQ(1, levels.GetGroup(2)->m_aLevelCodes.Num());
  EXPECT_STREQ("BBA1", *levels.GetGroup(2)->m_aLevelCodes[0]);
  EXPECT_STREQ("Basic", *levels.GetGroup(2)->m_aDescriptions[0]);
}

// The camera inversions go into the current profile's settings: pitch under
// "InvertCamHoriz", yaw under "InvertCamVert"; no value switches one off.
TEST_F(UIGameNatives, CameraInversionsAreWrittenToTheProfile) {
  ELoadSaveGame saves;
  App().m_pSaveLoadInterface = &saves;
  EGameProfile& profile = *saves.GetCurrentProfile();
  // In these cases a missing value, nil and 0 each switch an inversion off, while 1 and 2 switch
  // one on.
  const struct {
    const char* call;
    const char* setting;
    bool value;
  } cases[] = {
      {"SetCamInvertPitch(1)", "InvertCamHoriz", true},      {"SetCamInvertPitch()", "InvertCamHoriz", false},
      {"SetCamInvertYaw(2)", "InvertCamVert", true},         {"SetCamInvertYaw(0)", "InvertCamVert", false},
      {"SetCamFirstPersonInvertPitch(1)", "InvertFPCam", true}, {"SetCamFirstPersonInvertPitch(nil)", "InvertFPCam", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // The setting is first stored as the opposite of what the call should write, so a native that
    // wrote nothing would be caught.
    bool b = !c.value;
    profile.SetSetting(c.setting, b);
    ASSERT_TRUE(Call(c.call).bRan);
    ASSERT_TRUE(profile.GetSetting(c.setting, b));
    EXPECT_EQ(c.value, b);
  }
  // The last yaw case left InvertCamVert false. Switching the pitch on must keep it so, and bYaw
  // starts as true to make sure the false really comes from the profile.
  bool bYaw = true;
  ASSERT_TRUE(Call("SetCamInvertPitch(1)").bRan);
  ASSERT_TRUE(profile.GetSetting("InvertCamVert", bYaw));
  EXPECT_FALSE(bYaw) << "the pitch is not stored under the yaw's key";

  profile.SetProfileDisplayName("Sasha");
  EXPECT_EQ("'Sasha'", Result("GetCurrentProfileName()"));
}

// Tutorial boxes: a nil text is traced and answered with -1; while input is
// recorded nothing happens.
TEST_F(UIGameNatives, TutorialBoxes) {
  // The manager is handed over to TearDown, which deletes it, so the test does not free it even
  // when an assertion ends it early.
  App().m_pTutorialBoxManager = new ETutorialBoxManager();
  m_H.m_Traces.clear();
  Run("gBox = AddTutorialBox(nil)");
  EXPECT_EQ(1, Traces("WARN: AddTutorialBox text is nil"));
  lua_State* L = VM().GetGlobalState();
  lua_getglobal(L, "gBox");
  // The id is read from the Lua stack with lua_toid and compared as 32 unsigned bits, so that the
  // invalid id matches whether it is held as -1 or as a large unsigned number.
  EXPECT_EQ((uint32_t)ETutorialBoxManager::kINVALID_ID, (uint32_t)lua_toid(L, -1));
  lua_pop(L, 1);
  Run("gBox = AddTutorialBox('/GLZT001TO/', 'pic.tga', 'yes', nil, gLSO.Coin)");
  lua_getglobal(L, "gBox");
  EXPECT_NE((uint32_t)ETutorialBoxManager::kINVALID_ID, (uint32_t)lua_toid(L, -1));
  lua_pop(L, 1);

  char szOld[4096];
  ASSERT_NE(nullptr, getcwd(szOld, sizeof(szOld)));
  ASSERT_EQ(0, chdir(m_H.Folder().c_str()));
  // The recorder's folder is given with a drive letter. Here "d:" is an ordinary directory name,
  // so after the chdir it is created inside the bench's folder.
  ASSERT_EQ(0, system("mkdir -p d:/workresource/InputRecord"));
  ERecordPlayback recorder;
  App().m_pRecordPlayback = &recorder;
  recorder.InitRecord("tutorial", nullptr);
  // The state and the outcome are kept in locals and asserted after the recorder is closed, its
  // pointer cleared and the directory restored. An assertion failing earlier would return from the
  // test with the application pointing at a dead local and the process in the wrong directory.
  const bool bRecording = recorder.IsRecording();
  m_H.m_Traces.clear();
  const Outcome o = Call("AddTutorialBox(nil)");
  recorder.Close();
  App().m_pRecordPlayback = nullptr;
  ASSERT_EQ(0, chdir(szOld));
  ASSERT_TRUE(bRecording);
  // While recording, the native leaves before it looks at the text: there is no warning and no
  // result, where the same nil gave a warning and an id above.
  EXPECT_EQ("", o.Results());
  EXPECT_EQ(0, Traces("WARN: AddTutorialBox text is nil"));
}

// The front end's input modes, the bunkhouse switches, the main-menu scene's
// selection and texts, and the slideshow's first slide (kept as a copy).
TEST_F(UIGameNatives, FrontEndModesAndSwitches) {
  m_H.InitRealModes();
  ELoadSaveGame saves;
  App().m_pSaveLoadInterface = &saves;
  EProfileControlHandler& bunkhouse = *App().m_pProfileControlHandler;
  EMenuControlHandler& scene = *App().m_pMenuControlHandler;

  // Without an argument the switch goes on. The explicit 2 turns the keyboard off again, and 0
  // does the same for the controls.
  ASSERT_TRUE(Call("BunkhouseUIShowKeyboardUI()").bRan);
  EXPECT_TRUE(bunkhouse.m_bKeyboardShown);
  ASSERT_TRUE(Call("BunkhouseUIShowKeyboardUI(2)").bRan);
  EXPECT_FALSE(bunkhouse.m_bKeyboardShown);
  ASSERT_TRUE(Call("BunkhouseUIPauseControls()").bRan);
  EXPECT_TRUE(bunkhouse.m_bControlsPaused);
  ASSERT_TRUE(Call("BunkhouseUIPauseControls(0)").bRan);
  EXPECT_FALSE(bunkhouse.m_bControlsPaused);
  // The flag is raised first so that the native's lowering of it can be seen.
  bunkhouse.SetReadyForInput(true);
  ASSERT_TRUE(Call("BunkhouseUIAnimComplete(3)").bRan);
  EXPECT_FALSE(bunkhouse.m_bReadyForInput);
  // Scripts count bunks from 1 and profiles are indexed from 0, so bunk 3 is profile 2. Bunk 9 is
  // beyond the last one and is answered with the third profile's name too.
  saves.GetProfileFromIndex(2)->SetProfileDisplayName("Third");
  EXPECT_EQ("'Third'", Result("BunkhouseUIGetBunkDisplayName(3)"));
  EXPECT_EQ("'Third'", Result("BunkhouseUIGetBunkDisplayName(9)"));

  ASSERT_TRUE(Call("ActivateBunkControlHandler()").bRan);
  EXPECT_EQ(kCONTROL_PROFILE, App().GetControlHandlerType());
  // Leaving the bunkhouse mode hands control to the player handler, whichever mode was active
  // before.
  ASSERT_TRUE(Call("DeactivateBunkControlHandler()").bRan);
  EXPECT_EQ(kCONTROL_PLAYER, App().GetControlHandlerType());

  ASSERT_TRUE(Call("PauseMenuControlHandler(1)").bRan);
  EXPECT_TRUE(scene.m_bPaused);
  ASSERT_TRUE(Call("ShowMainMenuText(1)").bRan);
  EXPECT_TRUE(scene.m_bMenuTextEnabled);
  ASSERT_TRUE(Call("ShowMainMenuText(0)").bRan);
  EXPECT_FALSE(scene.m_bMenuTextEnabled);
  // The request flag is cleared before each item, so one item's request cannot be taken for
  // another's. Item 2 is left out of the loop because it is the one that asks for a level.
  for (const char* item : {"0", "1", "3", "4", "5"}) {
    App().m_bNewLevelRequested = false;
    ASSERT_TRUE(Call(std::string("MainMenuProcessSelection(") + item + ")").bRan);
    EXPECT_FALSE(App().m_bNewLevelRequested) << item;
  }
  ASSERT_TRUE(Call("MainMenuProcessSelection(2)").bRan);
  EXPECT_TRUE(App().m_bNewLevelRequested);
  EXPECT_STREQ("workresource\\Levels\\Cakc.plb", App().m_szRequestedLevel);

  // The first slide's name outlives the script's string.
  Run("gSlide = 'Slides/Concept' .. 'Art1.tga'");
  Run("ActivateSlideshowControlHandler(gSlide, 4, 'Art') gSlide = nil collectgarbage(0)");
  EXPECT_STREQ("Slides/ConceptArt1.tga", App().m_pSlideshowControlHandler->GetPictureName());
  EXPECT_EQ(5, App().m_pSlideshowControlHandler->m_iSlideCount) << "the title slide and four pictures";

  // The mood setters run without error but store nothing: after a start of 5, a maximum of 7 and
  // an increase of 2, both queries still answer 0.
  ASSERT_TRUE(Call("InitPlayerMood(5, 9)").bRan);
  ASSERT_TRUE(Call("SetPlayerMaxMood(7)").bRan);
  ASSERT_TRUE(Call("AdjustPlayerMood(2)").bRan);
  EXPECT_EQ("0", Result("GetPlayerMood()"));
  EXPECT_EQ("0", Result("GetPlayerMaxMood()"));

  App().m_DebugHooks.Subtitles = true;
  EXPECT_EQ("1", Result("IsSubtitlesEnabled()"));
  SetUpMenu();
  m_Menu.GetMainMenu()->SetStarted(true);
  EXPECT_EQ("1", Result("IsMainMenuStartPressed()"));
}

// Credits texts on the scene's meshes: a record per call with a mesh, its
// wrapped line count as the answer; refills only of existing records.
TEST_F(UIGameNatives, CreditsTextsOnMeshes) {
  m_H.InitRealModes();
  EMenuControlHandler& scene = *App().m_pMenuControlHandler;
  // Without a mesh there is no record and no result. Leaving the name out, passing nil and naming
  // a script without an entity are treated alike.
  EXPECT_EQ("", Result("AddCreditsTextToMesh('Head', 'Body')"));
  EXPECT_EQ("", Result("AddCreditsTextToMesh('Head', 'Body', nil)"));
  EXPECT_EQ("", Result("AddCreditsTextToMesh('Head', 'Body', 'Coin')"));
  EXPECT_EQ(0, scene.GetNumCredits());
  // Heading and body each fit on one line at the default wrap width of 500, so the answer is 1 + 1
  // = 2.
  EXPECT_EQ("2", Result("AddCreditsTextToMesh('Head', 'Body', 'Sign')"));
  ASSERT_EQ(1, scene.GetNumCredits());
  {
    const ECreditsText& text = scene.GetCredit(0);
    EXPECT_EQ(m_pSign, text.m_pEntity);
    EXPECT_STREQ("Head", *text.m_sFirst);
    EXPECT_STREQ("Body", *text.m_sSecond);
    EXPECT_EQ(500.0f, text.m_fWrapWidth);
    EXPECT_EQ(40.0f, text.m_fFirstLineHeight);
    EXPECT_EQ(40.0f, text.m_fSecondLineHeight);
    EXPECT_EQ(0, text.m_iStyle) << "no style given leaves the record's own";
  }

  // Heading scale from 4 and 5, body scale from 6 and 7.
  EXPECT_EQ("2", Result("AddCreditsTextToMesh('Head', 'Body', 'Sign', 2, 3, 4, 5, 30, 20, 400, 6)"));
  ASSERT_EQ(2, scene.GetNumCredits());
  // This reference stays in use through the refills below, which is possible because
  // SetCreditsText changes a record in place and adds none. It must not be used after the purge.
  const ECreditsText& second = scene.GetCredit(1);
  EXPECT_EQ(2.0f, second.m_vFirstScale.x);
  EXPECT_EQ(3.0f, second.m_vFirstScale.y);
  EXPECT_EQ(4.0f, second.m_vSecondScale.x);
  EXPECT_EQ(5.0f, second.m_vSecondScale.y);
  EXPECT_EQ(30.0f, second.m_fFirstLineHeight);
  EXPECT_EQ(20.0f, second.m_fSecondLineHeight);
  EXPECT_EQ(400.0f, second.m_fWrapWidth);
  EXPECT_EQ(6, second.m_iStyle);

  // Two records exist, so 0 and 1 are valid and 2 and -1 are refused. A nil body is refused even
  // for an existing record. Each refusal answers 0, unlike AddCreditsTextToMesh, which answers
  // nothing.
  EXPECT_EQ("0", Result("SetCreditsText('Head', 'Body', 2)"));
  EXPECT_EQ("0", Result("SetCreditsText('Head', nil, 0)"));
  EXPECT_EQ("0", Result("SetCreditsText('Head', 'Body', -1)"));
  EXPECT_EQ("2", Result("SetCreditsText('Directors', 'A name', 1)"));
  EXPECT_STREQ("Directors", *second.m_sFirst);
  EXPECT_STREQ("A name", *second.m_sSecond);
  EXPECT_EQ(6, second.m_iStyle) << "style -1 leaves it";
  // This call gives all eleven arguments, the last of them the style, so it changes from 6 to 2.
  // The shorter call above left it alone.
  ASSERT_TRUE(Call("SetCreditsText('Hi', 'A name', 1, 1, 1, 1, 1, 40, 40, 500, 2)").bRan);
  EXPECT_STREQ(" ", *second.m_sFirst);
  EXPECT_EQ(2, second.m_iStyle);
  ASSERT_TRUE(Call("PurgeCreditsText()").bRan);
  EXPECT_EQ(0, scene.GetNumCredits());
}

// Text measures with a real font: the first line's ascent, the spacing for
// every further line and the last line's descent, times the y scale.
TEST_F(UIGameNatives, StringDimensions) {
  EFont& font = *App().GetFont(1);
  // Two texts are measured because the block's height mixes lines: the ascent comes from the first
  // line, "Ag", and the descent from the last, "Th".
  int iAscentA = 0, iDescentA = 0, iAscentB = 0, iDescentB = 0;
  font.GetStringHeight("Ag", iAscentA, iDescentA);
  font.GetStringHeight("Th", iAscentB, iDescentB);
  ASSERT_GT(iAscentA, 0);

  lua_State* L = VM().GetGlobalState();
  // Both results are pushed before either is read, so the width lies at -2 and the height at -1.
  // The pop of two leaves the Lua stack as it was.
  auto dims = [&](const std::string& call, float& w, float& h) {
    Run("gW, gH = " + call);
    lua_getglobal(L, "gW");
    lua_getglobal(L, "gH");
    w = (float)lua_tonumber(L, -2);
    h = (float)lua_tonumber(L, -1);
    lua_pop(L, 2);
  };
  float w = 0, h = 0;
  // The scales are 1 across and 2 down, so the width equals the plain word wrap at the default
  // 500, and the single line's ascent plus descent is doubled.
  dims("GetStringDims(1, 'Ag', 1, 2)", w, h);
  EArray<EString> lines;
  EXPECT_FLOAT_EQ(font.WordWrap("Ag", 500.0f, lines, 1.0f), w);
  EXPECT_FLOAT_EQ((float)(iAscentA + iDescentA) * 2.0f, h);

  // Three lines at a width that holds one word.
  lines.Empty();
  const float fWide = font.WordWrap("Ag Ag Th", 1.0f, lines, 1.0f);
  ASSERT_EQ(3, lines.Num());
  // Font 1.9 is cut to 1. The remaining arguments are the two scales, a line spacing of 30 and a
  // wrap width of 1. With an ascent of 20 and a descent of 5, the height would be (20 + 2 * 30 +
  // 5) * 0.5 = 42.5.
  dims("GetStringDims(1.9, 'Ag Ag Th', 1, 0.5, 30, 1)", w, h);
  EXPECT_FLOAT_EQ(fWide, w);
  EXPECT_FLOAT_EQ(((float)iAscentA + 2.0f * 30.0f + (float)iDescentB) * 0.5f, h);

  dims("GetStringDims(1, '')", w, h);
  EXPECT_EQ(0.0f, h);
  // Font numbers outside 1 to 4 give no result at all, not a size of zero.
  EXPECT_EQ("", Result("GetStringDims(0, 'Ag')"));
  EXPECT_EQ("", Result("GetStringDims(5, 'Ag')"));
}

// The end-credits roll, the languages and the platform.
TEST_F(UIGameNatives, EndCreditsLanguagesAndPlatform) {
  SetUpHUD();
  EIngameCreditsInterface& credits = *HUD().GetCreditsInterface();
  ASSERT_TRUE(Call("AddEndingCredits('', 'Names')").bRan);
  // A row is added even when both texts are nil, with a single space standing in for each.
  // Headings and names therefore keep the same length, and one index fits both arrays.
  ASSERT_TRUE(Call("AddEndingCredits(nil, nil)").bRan);
  ASSERT_TRUE(Call("AddEndingCredits('Cast', 'A, B')").bRan);
  ASSERT_EQ(3, credits.GetNumRows());
  EXPECT_STREQ(" ", *credits.m_aHeadings[0]);
  EXPECT_STREQ("Names", *credits.m_aNames[0]);
  EXPECT_STREQ(" ", *credits.m_aNames[1]);
  EXPECT_STREQ("Cast", *credits.m_aHeadings[2]);
  // Adding rows does not start the roll. After this call the roll is under way, and
  // IsEndCreditsDone answers 0 where it answers 1 when no HUD exists.
  ASSERT_TRUE(Call("InitEndingCredits()").bRan);
  EXPECT_EQ("0", Result("IsEndCreditsDone()"));

  // The script's number is the enum value plus one for 0 to 2. The value 3 is beyond that range
  // and is reported as 1, the same as 0.
  const struct {
    EGameLanguage language;
    const char* result;
  } languages[] = {{(EGameLanguage)0, "1"}, {(EGameLanguage)1, "2"}, {(EGameLanguage)2, "3"}, {(EGameLanguage)3, "1"}};
  for (const auto& l : languages) {
    App().m_eLanguage = l.language;
    EXPECT_EQ(l.result, Result("GetLanguage()")) << (int)l.language;
  }
  App().m_eLanguage = (EGameLanguage)0;
  EXPECT_EQ("1", Result("IsPCBuild()"));
}
