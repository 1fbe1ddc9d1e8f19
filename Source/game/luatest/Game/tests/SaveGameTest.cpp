/*
 * Checks saving and loading of games end to end: the bytes of a save, the profile record, the Lua
 * tables and scrapbook carried in it, and the refusals and messages when a save or the disk is no
 * good. The fixture sets up a profile, script host and menu; a test then writes a slot through
 * Save, or by hand with PutSave, and looks at the raw bytes, the slot info or the Lua values.
 * Loading takes two steps in a fixed order: Load checks the file and requests its level, and
 * LoadTableToGame then applies the contents. The load counts as pending until ClearPendingLoad, so
 * tests that go on afterwards clear it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Game/BubbleControlHandler.h"
#include "Game/SaveLoadGame.h"
#include "Game/UILevelPages.h"
#include "Game/UIMainPage.h"
#include "Game/UIMenu.h"
#include "Game/tests/MessageBoxAnswer.h"
#include "Game/tests/SaveGameTestSupport.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"

namespace {

// A profile in a user data directory of its own, with the real script host
// holding the "Global" script object.
class SaveGames : public SaveDirTest {
protected:
  // The order matters: the holder scripts are on disk before the host creates an object from them,
  // the Lua tables exist before anything can save them, and the menu is up before the profile is
  // created.
  void SetUp() override {
    SaveDirTest::SetUp();
    WriteHolderScripts();
    m_vm = m_app.GetScriptVM();
    m_vm->Initialise();
    m_global = m_vm->CreateScriptObject("Holder", "Global", nullptr, nullptr, false, false, true, false);
    ASSERT_NE(nullptr, m_global);
    // Gives the script object the short name Global, which the Lua snippets and saved paths in the
    // tests rely on, and creates the tables that saves are written from and read into.
    Run("Global = gLSO.Global  Global.player = { stats = { } }  Global.saved = { }");
    m_app.m_pUIMenu = &m_menu;
    m_menu.StartUp("MainMenu");
    // The levels the saves name, where the level loader finds them.
    filetest::WriteText(m_dir / "game/Levels/level.plb", "");
    // Empty files will do, because the tests apply a save by calling LoadTableToGame themselves
    // and do not run the level.
    filetest::WriteText(m_dir / "game/Levels/cagp.plb", "");
    m_saves.Startup();
    ASSERT_TRUE(m_saves.CreateCurrentProfile(0, "Raz"));
    // The powers are set through the class rather than an object of this fixture, so they are put
    // back to 0 to keep one test's values out of the next one's save.
    for (int q = 0; q < 3; ++q) EBubbleControlHandler::SetQuickPickPower((QUICKPICK)q, 0);
  }
  // The app's pointer to the menu is dropped first, since the menu is a member of this fixture.
  // The host is shut down before the base class takes down the rest; the checks cover a SetUp that
  // stopped early, as TearDown runs then too.
  void TearDown() override {
    m_app.m_pUIMenu = nullptr;
    if (m_vm && m_vm->IsInitialised()) m_vm->Shutdown();
    SaveDirTest::TearDown();
  }

  bool Run(const std::string& code) { return m_vm->RunLuaCommands(code.c_str(), nullptr, nullptr, 0); }
  // The Lua type name and text of an expression.
  std::string Value(const std::string& expr) {
    // The expression is pasted in twice, so it should have no side effects. A number 3 gives
    // "number:3", the text 3 gives "string:3" and a missing field "nil:nil", which lets one
    // comparison check both type and value.
    Run("__probe = type(" + expr + ") .. ':' .. tostring(" + expr + ")");
    const char* text = nullptr;
    lua_State* L = m_vm->GetGlobalState();
    lua_getglobal(L, "__probe");
    text = lua_tostring(L, -1);
    // The text belongs to Lua and is sure to stay valid just while its value is on the stack, so
    // it is copied before the pop. The pop leaves the stack as it was found.
    std::string out = text ? text : "";
    lua_pop(L, 1);
    return out;
  }
  // Relative to the user data directory, the form Bytes and SetTime take here; direct writes go
  // through Abs first.
  std::string Slot(int slot) { return "Profiles/Profile 1/SavedGame" + std::to_string(slot); }
  // Skips the 8 signature bytes, so index 0 is the first letter of the title line. A file of 8
  // bytes or fewer gives an empty string.
  std::string SlotText(int slot) {
    std::vector<unsigned char> b = Bytes(Slot(slot));
    return b.size() > 8 ? std::string(b.begin() + 8, b.end()) : std::string();
  }
  // A save file of the given lines after the zero signature area, padded as
  // the game pads its saves, with the tail after the padding line.
  void PutSave(int slot, const std::string& text, const std::string& tail = "") {
    // Changes just the file: the slot's info and the profile record keep what they held, so a test
    // needing a used slot or a description sets that itself.
    std::vector<unsigned char> bytes(8, 0);
    bytes.insert(bytes.end(), text.begin(), text.end());
    int total = 0;
    // Adds up the line lengths, line feeds included, with each line counted for at most
    // kMAX_LINE_COUNTED bytes. A last line without a line feed counts up to the end of the text.
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      total += std::min<int>((int)(end - at), ELoadSaveGame::kMAX_LINE_COUNTED);
      at = end;
    }
    // Padding is added only while the signature, the lines and 8192 more bytes stay below the file
    // size. The padding line is the byte 2, then size - 8 - total - 2 bytes of 1, then a line
    // feed, so signature, lines and padding come to exactly kSAVE_FILE_SIZE when no line passed
    // the counting limit. A tail then lies beyond that size.
    if (total + 8 + 8192 <= ELoadSaveGame::kSAVE_FILE_SIZE - 1) {
      std::string padding(1, '\x02');
      padding.append((size_t)(ELoadSaveGame::kSAVE_FILE_SIZE - 8 - total - 2), '\x01');
      padding += '\n';
      bytes.insert(bytes.end(), padding.begin(), padding.end());
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    filetest::WriteBytes(Abs(Slot(slot)), bytes);
  }
  // Applies the save in the slot as the level loader does.
  bool Apply(int slot) {
    // The description is filled in because PutSave leaves the slot's info alone. A refused load
    // returns before anything is applied; an accepted one is cleared whether or not applying it
    // worked, so the next Apply starts with nothing pending.
    ESavedGameInfo* info = m_saves.GetCurrentProfileGameInfo(slot);
    strcpy(info->m_szDescription, "test");
    if (!m_saves.Load(info)) return false;
    bool ok = m_saves.LoadTableToGame(true);
    m_saves.ClearPendingLoad();
    return ok;
  }

  // Obtained from m_app in SetUp; the fixture shuts it down but does not delete it.
  EScriptVM* m_vm = nullptr;
  EScriptObject* m_global = nullptr;
  // m_app points at this object from SetUp until TearDown clears the pointer.
  EUIMenu m_menu;
};

TEST_F(SaveGames, FileIsPaddedToFifteenBlocks) {
  // 3725.9 seconds is 1 hour, 2 minutes and 5.9 seconds; the title shows 01:02:05, so the fraction
  // is dropped and not rounded up.
  m_app.m_dSimElapsedTime = 3725.9;
  // Three different powers reveal the order in the file: it holds 2, 4, 7, so kQUICKPICK_1 is
  // written first, then kQUICKPICK_0, then kQUICKPICK_2.
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_0, 4);
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_1, 2);
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_2, 7);
  int estimate = m_saves.Save("Mine", 3, true);
  std::vector<unsigned char> bytes = Bytes(Slot(3));
  // 61440 is 15 blocks of 4096 bytes. Without the 8 signature bytes, 61432 are left for the lines
  // and the padding.
  ASSERT_EQ(61440u, bytes.size());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(0, bytes[i]);
  std::string text(bytes.begin() + 8, bytes.end());
  const std::string head =
      "levelnotloaded - levelnotloaded 01:02:05\nlevelnotloaded\n2\n4\n7\nscrap\n0\n";
  ASSERT_EQ(head, text.substr(0, head.size()));
  // The padding line: the byte 2, bytes of 1, a line feed.
  size_t pad = text.find('\x02');
  ASSERT_NE(std::string::npos, pad);
  // The index of the byte 2 is also the number of bytes in the lines before it. Save returns that
  // plus 8 for the signature and 8192 more, which is an estimate and not the file's size of 61440.
  int lines = (int)pad;
  EXPECT_EQ(lines + 8200, estimate);
  // The padding line fills the remaining 61432 - lines bytes; taking off its leading byte 2 and
  // its closing line feed gives the count of 1 bytes.
  EXPECT_EQ(std::string(61432 - lines - 2, '\x01'), text.substr(pad + 1, 61432 - lines - 2));
  EXPECT_EQ('\n', text.back());

  // The slot shows its title, and the profile record marks it used.
  ESavedGameInfo* info = m_saves.GetCurrentProfileGameInfo(3);
  EXPECT_TRUE(info->m_bUsed);
  EXPECT_STREQ("levelnotloaded - levelnotloaded 01:02:05", info->m_szDescription);
  // Slot 3's used flag is byte 53 of the profile record, and the deletion test finds slot 2's at
  // byte 52, so the flags follow the slot numbers.
  EXPECT_EQ(1, Bytes("Profiles/Profile 1/Profile 1- Raz")[53]);
  EXPECT_EQ(1, m_saves.GetNumSavedGames());
  EXPECT_TRUE(m_saves.ContinueExists());

  // Written again, the slot still counts once.
  EXPECT_GT(m_saves.Save("Mine", 3, true), 0);
  EXPECT_EQ(1, m_saves.GetNumSavedGames());
}

TEST_F(SaveGames, SomeLevelsAreNeverSaved) {
  m_app.m_bLevelLoaded = true;
  strcpy(m_app.m_szFullCurrentLevelName, "CABU_Intro");
  // The slot's bytes are kept from before the refused save, to show that a return of 0 also means
  // the file was not touched.
  std::vector<unsigned char> before = Bytes(Slot(2));
  EXPECT_EQ(0, m_saves.Save("Mine", 2, true));
  EXPECT_EQ(before, Bytes(Slot(2)));
  // Here the letters that rule the level out stand in the middle of the name, so the check is not
  // a comparison of the whole name.
  strcpy(m_app.m_szFullCurrentLevelName, "xxSTMUxx");
  EXPECT_EQ(0, m_saves.Save("Mine", 2, false));
  strcpy(m_app.m_szFullCurrentLevelName, "CAGP");
  EXPECT_GT(m_saves.Save("Mine", 2, true), 0);
  // The 26 characters are the title line, 21 with its line feed, and the level line, 5 with its
  // own. The level name is written in lower case although the app holds it in capitals.
  EXPECT_EQ("cagp - cagp 00:00:00\ncagp\n", SlotText(2).substr(0, 26));
}

TEST_F(SaveGames, AFailedWriteKeepsTheOldSave) {
  ASSERT_GT(m_saves.Save("Autosave", 0, true), 0);
  std::vector<unsigned char> before = Bytes(Slot(0));
  // A different time would give the new save the title 02:00:00, so equal bytes afterwards can
  // only mean the old save survived.
  m_app.m_dSimElapsedTime = 7200.0;
  {
    // A save needs 61440 bytes, so a limit of 4096 makes the write fail partway. The limit ends
    // with this block, which lets the last save of the test succeed.
    ScopedFileSizeLimit full(4096);
    EXPECT_EQ(0, m_saves.Save("Autosave", 0, true));
  }
  EXPECT_EQ(before, Bytes(Slot(0))) << "the autosave is not deleted before the new one is complete";
  EArray<EString> files;
  EWin32File::GetDirectory(Abs("Profiles/Profile 1").c_str(), "*", files);
  EXPECT_EQ(9, files.Num()) << "no temporary file is left behind";
  EXPECT_GT(m_saves.Save("Autosave", 0, true), 0);
  EXPECT_EQ(61440u, Bytes(Slot(0)).size());
}

// Closing the journal while a saved game waits to load clears the rumble
// instead of bringing back the one saved when it opened.
TEST_F(SaveGames, ClosingTheJournalBeforeALoadClearsTheRumble) {
  m_app.m_bLevelLoaded = true;
  strcpy(m_app.m_szFullCurrentLevelName, "CAGP");
  ASSERT_GT(m_saves.Save("Mine", 1, true), 0);
  // The case without a load comes first, because the load started in the second pass stays pending
  // until it is cleared after the loop.
  for (bool pending : {false, true}) {
    // 0.5 is the output when the journal opens and 0.25 the one set while it is open. Getting 0.5
    // after ReturnToGame therefore proves a restore, and not a value that was simply left alone.
    m_app.m_Rumble.m_aMotors[0].m_fOutput = 0.5f;
    m_menu.ShowInGame(0);
    ASSERT_EQ(1, m_menu.GetMenuMode());
    // Reset after opening, so the flag read below can only have been set by ReturnToGame.
    m_menu.GetInGameMenu()->m_bRumbleCleared = false;
    if (pending) {
      ASSERT_TRUE(m_saves.Load(m_saves.GetCurrentProfileGameInfo(1)));
    }
    ASSERT_EQ(pending, m_saves.IsLoadPending());
    m_app.m_Rumble.m_aMotors[0].m_fOutput = 0.25f;
    m_menu.ReturnToGame();
    EXPECT_EQ(pending, m_menu.GetInGameMenu()->m_bRumbleCleared) << pending;
    if (pending) EXPECT_NE(0.5f, m_app.m_Rumble.m_aMotors[0].m_fOutput) << "not restored";
    else EXPECT_EQ(0.5f, m_app.m_Rumble.m_aMotors[0].m_fOutput) << "restored";
  }
  m_saves.ClearPendingLoad();
}

TEST_F(SaveGames, LoadingRequestsTheLevelAndAppliesTheSave) {
  m_app.m_bLevelLoaded = true;
  strcpy(m_app.m_szFullCurrentLevelName, "CAGP");
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_1, 5);
  EScrapBookSheet* sheet = m_menu.GetInGameMenu()->GetScrapbookSheet();
  // The texts hold the save's own field separator and a line break, and some fields are empty:
  // both would shift the fields of a line if they were written as they are. The items after it
  // name the prefix ENV1, which files them under this envelope.
  sheet->RegisterEnvelope("", "A | bar\nand a line", "ENV1");
  sheet->RegisterScrapbookItem("", "m|sg", "ENV1");
  sheet->RegisterEmoBagItem("la|bel", "", "ENV1");
  sheet->RegisterMovieToScrapbook("intro.zoe", "ENV1");
  ASSERT_GT(m_saves.Save("Mine", 1, true), 0);

  // The scrapbook and the power are emptied, so whatever is found after the load must have come
  // from the save.
  sheet->RemoveAllScrapbookItems();
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_1, 0);
  m_app.m_dSimElapsedTime = 50.0;
  ESavedGameInfo* info = m_saves.GetCurrentProfileGameInfo(1);
  ASSERT_TRUE(m_saves.Load(info));
  EXPECT_TRUE(m_app.m_bNewLevelRequested);
  EXPECT_STREQ("workresource\\Levels\\cagp.plb", m_app.m_szRequestedLevel);
  // Load sets the base to the current elapsed time, so time spent before it is not counted as play
  // time of the loaded game.
  EXPECT_EQ(50.0, m_app.m_dPlayTimeBase);
  EXPECT_TRUE(m_saves.IsLoadPending());
  EXPECT_EQ(0, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_1)) << "checking applies nothing";

  // Stands in for the moment when the requested level is up; the power and the scrapbook change
  // here and not in Load.
  ASSERT_TRUE(m_saves.LoadTableToGame(true));
  EXPECT_EQ(5, EBubbleControlHandler::GetQuickPickPower(kQUICKPICK_1));
  // Empty fields keep their places; separators and line breaks in a text
  // come back as they were.
  ASSERT_EQ(1, sheet->GetScrapbookEnvelopes().Num());
  EScrapBookEnvelope* env = sheet->GetScrapbookEnvelopes()[0];
  EXPECT_STREQ("ENV1", env->m_szPrefix);
  EXPECT_STREQ("", env->m_szTitle);
  EXPECT_STREQ("A | bar\nand a line", env->m_szHead);
  ASSERT_EQ(1, env->m_aVaults.Num());
  EXPECT_STREQ("", env->m_aVaults[0].m_szLabel);
  EXPECT_STREQ("m|sg", env->m_aVaults[0].m_szMessage);
  ASSERT_EQ(1, env->m_aConcepts.Num());
  EXPECT_STREQ("la|bel", env->m_aConcepts[0].m_szLabel);
  EXPECT_STREQ("", env->m_aConcepts[0].m_szMessage);
  ASSERT_EQ(1, env->m_aMovies.Num());
  EXPECT_STREQ("intro.zoe", env->m_aMovies[0].m_szFile);
}

// The player's script fills its saved tables when told the game is saved.
const char* const kPlayerClass =
    "function Player()\n"
    "  local o = CreateObject(\"Base\")\n"
    "  o.onSaving = function(self) Global.saved.fromHandler = 'saving' end\n"
    "  return o\n"
    "end\n";

// A save's title line names the level by its group in the level menu and
// its description there (what Continue and the load page show); a level the
// menu does not list keeps its name for both, and the save slot's own name
// stays its description.
TEST_F(SaveGames, TheTitleLineNamesTheLevelAsTheLevelMenuDoes) {
  ASSERT_NE(nullptr, m_menu.GetMainMenu());
  EOfficialLevelsPage* page = m_menu.GetMainMenu()->GetPolishedPage();
  ASSERT_NE(nullptr, page);
  page->AddLevelsToSeparator(page->AddLevelSeparator("The Grounds"), "CAGP", "Paths between the cabins");
  m_app.m_bLevelLoaded = true;
  // All three saves are given the name Mine, but only slot 6 shows it. Slots 2 and 3 take the
  // level's description from the menu, or its plain name when the menu does not list it.
  const struct {
    const char* szLevel;
    int slot;
    const char* szTitleLine;
  } kCases[] = {
      {"CAGP", 2, "The Grounds - Paths between the cabins 00:00:00\ncagp\n"},
      {"level", 3, "level - level 00:00:00\nlevel\n"},
      {"CAGP", 6, "The Grounds - Mine 00:00:00\ncagp\n"},
  };
  for (const auto& c : kCases) {
    strcpy(m_app.m_szFullCurrentLevelName, c.szLevel);
    ASSERT_GT(m_saves.Save("Mine", c.slot, true), 0) << c.szLevel;
    // A find result of 0 means the save starts with the expected title and level lines.
    EXPECT_EQ(0u, SlotText(c.slot).find(c.szTitleLine)) << SlotText(c.slot).substr(0, 80);
    const ESavedGameInfo* info = m_saves.GetLastSavedGameInfo();
    ASSERT_NE(nullptr, info);
    // The slot's description is the title line up to, but without, its line feed.
    EXPECT_EQ(std::string(c.szTitleLine).substr(0, std::string(c.szTitleLine).find('\n')), info->m_szDescription);
  }
}

// The label a slot shows once the game starts again (its profile found on
// the disk anew) is the one it showed when the game was saved: the whole
// title line, commas and all. A level whose description holds a comma was
// listed as "The Course - Ladder" with no time after a restart. A save
// written by an earlier game (the same lines, put on the disk by hand) reads
// back whole too.
TEST_F(SaveGames, ASlotsLabelReadsBackWholeAfterARestart) {
  EOfficialLevelsPage* page = m_menu.GetMainMenu()->GetPolishedPage();
  ASSERT_NE(nullptr, page);
  page->AddLevelsToSeparator(page->AddLevelSeparator("The Grounds"), "CAGP", "Ladder, pole, rail and trapeze");
  m_app.m_bLevelLoaded = true;
  // 1140 seconds are 19 minutes, hence 00:19:00 at the end of the label.
  m_app.m_dSimElapsedTime = 1140.0;
  strcpy(m_app.m_szFullCurrentLevelName, "CAGP");
  ASSERT_GT(m_saves.Save("Mine", 2, true), 0);
  const std::string shown = m_saves.GetCurrentProfileGameInfo(2)->m_szDescription;
  EXPECT_EQ("The Grounds - Ladder, pole, rail and trapeze 00:19:00", shown);

  // An earlier save of slot 4, commas in its title and one in a value.
  ASSERT_GT(m_saves.Save("Mine", 4, true), 0);
  // The real save before this marks slot 4 as used; PutSave then swaps the file's contents and
  // leaves that mark in place.
  PutSave(4, "The Grounds - Paths, cabins, and the lake 01:02:03\ncagp\n0\n0\n0\nsaved.note|yes, later\n");

  // A second save object has none of the labels m_saves holds in memory, so what it shows was read
  // from the disk. The app points to it while it is in use and must be pointed back before the
  // end, as it is a local object.
  ELoadSaveGame other;
  m_app.m_pSaveLoadInterface = &other;
  other.RefreshProfileInfo(true);
  EXPECT_EQ(shown, other.GetCurrentProfileGameInfo(2)->m_szDescription);
  EXPECT_STREQ("The Grounds - Paths, cabins, and the lake 01:02:03", other.GetCurrentProfileGameInfo(4)->m_szDescription);
  // Both load as before.
  for (int slot : {2, 4}) {
    EXPECT_TRUE(other.Load(other.GetCurrentProfileGameInfo(slot))) << slot;
    other.ClearPendingLoad();
  }
  m_app.m_pSaveLoadInterface = &m_saves;
}

TEST_F(SaveGames, SavedTablesComeBackAfterALoad) {
  // The script has to be on disk before the Player object is created from it.
  filetest::WriteText(m_dir / "game/scripts/Player.lua", kPlayerClass);
  EEntity* player = new EMeshEntity(nullptr, "Player");
  EScriptObject* playerScript = m_vm->CreateScriptObject("Player", "Player", player, nullptr, false, false, true, false);
  ASSERT_NE(nullptr, playerScript);
  player->SetScriptObject(playerScript);
  // The save tells the player's script about it through this pointer; without it onSaving would
  // not run and saved.fromHandler would be missing.
  m_app.m_pPlayer = player;

  // Covers values that are easy to lose: a separator and line break in a text, digits followed by
  // letters, an empty text, a fraction, nested tables, a list with number keys and 2^24 written
  // out in full. The last line makes the table contain itself, which would send a writer that
  // doesn't remember the tables it has met round for ever.
  ASSERT_TRUE(Run(
      "Global.player.stats = { rank = 3, name = 'Raz', flag = 1, off = 0, ratio = 0.125 }\n"
      "Global.saved = { text = 'a|b\\nc', mixed = '12abc', empty = '', neg = -2.5,\n"
      "  deep = { er = { est = 'bottom', n = 7 } }, list = { 4, 'five', 6 }, big = 16777216 }\n"
      "Global.saved.self = Global.saved\n"));
  m_app.m_dSimElapsedTime = 100.0;
  m_app.m_bLevelLoaded = true;
  strcpy(m_app.m_szFullCurrentLevelName, "CAGP");
  ASSERT_GT(m_saves.Save("Mine", 3, true), 0);
  EXPECT_EQ(61440u, Bytes(Slot(3)).size());
  EXPECT_EQ(0u, SlotText(3).find("cagp - cagp 00:01:40\ncagp\n"));
  EXPECT_NE(std::string::npos, SlotText(3).find("saved.fromHandler|saving\n"));
  // The time played so far went into the statistics, and counts from now.
  EXPECT_EQ(100.0, m_app.m_dPlayTimeBase);

  // Overwrites the tables with other values. After the load stale must be gone, which shows that
  // the saved table is replaced and not merged into.
  ASSERT_TRUE(Run("Global.saved = { stale = 1 }  Global.player.stats = { rank = 99 }"));
  ESavedGameInfo* info = m_saves.GetCurrentProfileGameInfo(3);
  ASSERT_TRUE(m_saves.Load(info));
  ASSERT_TRUE(m_saves.LoadTableToGame(true));
  // Used twice, for the file and for the string, so both ways must give the same types and values.
  // fTimePlayed stays 100 in the second round because the elapsed time and its base are both 100
  // by then.
  struct {
    const char* expr;
    const char* value;
  } cases[] = {
      {"Global.player.stats.rank", "number:3"},
      {"Global.player.stats.name", "string:Raz"},
      {"Global.player.stats.flag", "number:1"},
      {"Global.player.stats.off", "number:0"},
      {"Global.player.stats.ratio", "number:0.125"},
      {"Global.player.stats.fTimePlayed", "number:100"},
      {"Global.saved.text", "string:a|b\nc"},
      {"Global.saved.mixed", "string:12abc"},
      {"Global.saved.empty", "string:"},
      {"Global.saved.neg", "number:-2.5"},
      {"Global.saved.big", "number:16777216"},
      {"Global.saved.deep.er.est", "string:bottom"},
      {"Global.saved.deep.er.n", "number:7"},
      {"Global.saved.list[1]", "number:4"},
      {"Global.saved.list[2]", "string:five"},
      {"Global.saved.list[3]", "number:6"},
      {"Global.saved.fromHandler", "string:saving"},
      {"Global.saved.stale", "nil:nil"},
      {"type(Global.saved.self)", "string:nil"},  // a table met again is not written again
  };
  for (auto& c : cases) EXPECT_EQ(c.value, Value(c.expr)) << c.expr;

  // The same state carried in one string, as across a level reload.
  EString state;
  m_saves.SaveLuaSaveableStateToString(state);
  ASSERT_GT(state.Length(), 0);
  // Emptied so that the values checked next can only come from the string.
  ASSERT_TRUE(Run("Global.saved = { }  Global.player.stats = { }"));
  m_saves.LoadLuaSaveableStateFromString(state);
  for (auto& c : cases) EXPECT_EQ(c.value, Value(c.expr)) << "from the string: " << c.expr;

  // The app lets go of the player and the script is detached before the entity is deleted, so
  // neither is left tied to a deleted object.
  m_app.m_pPlayer = nullptr;
  player->DetachScript();
  delete player;
}

TEST_F(SaveGames, ValuesReadBackAsNumbersOnlyWhenTheirWholeTextIsANumber) {
  // Each line is a path, a separator and a value. A part such as [3] is a number key, a Table line
  // makes an empty table together with its parents, and the byte 1 followed by s or n stands for a
  // separator or a line feed. The last lines aim outside the saved tables, some with names that
  // merely begin like an allowed one. The tail follows the padding line and must be ignored.
  PutSave(4,
          "T\nlevel\n1\n2\n3\n"
          "saved.zero|0\nsaved.zeroPoint|0.0\nsaved.mixed|12abc\nsaved.word|abc\nsaved.empty|\n"
          "saved.neg|-3.5e2\nsaved.spaced| 5\nsaved.hex|0x10\nsaved.sub.deep|1\n"
          "saved.nan|Nan\nsaved.inf|-Infinity\nsaved.half|.5\n"
          "Table|saved.made.here\nsaved.BV.[3]|7\nsaved.BV.[4]|seven\n"
          "saved.esc|a\x01sb\x01nc\n"
          "Name|Hacked\nsavedExtra|1\nTable|notSaved.t\nplayer.statsX|1\nplayer.stats.ok|1\n",
          "saved.after|1\n");
  m_saves.GetCurrentProfile()->GetSavedGameInfo(4)->m_bUsed = true;
  ASSERT_TRUE(Apply(4));
  // Plain decimals become numbers, with sign, exponent or leading point: -3.5e2 gives -350 and .5
  // gives 0.5. A leading space, hexadecimal digits, Nan and Infinity keep the value a string. A
  // true comparison shows as "number:1" because this script host yields 1 for it and not a
  // boolean.
  struct {
    const char* expr;
    const char* value;
  } cases[] = {
      {"Global.saved.zero", "number:0"},
      {"Global.saved.zeroPoint", "number:0"},
      {"Global.saved.mixed", "string:12abc"},
      {"Global.saved.word", "string:abc"},
      {"Global.saved.empty", "string:"},
      {"Global.saved.neg", "number:-350"},
      {"Global.saved.spaced", "string: 5"},
      {"Global.saved.hex", "string:0x10"},
      {"Global.saved.nan", "string:Nan"},
      {"Global.saved.inf", "string:-Infinity"},
      {"Global.saved.half", "number:0.5"},
      {"Global.saved.sub.deep", "number:1"},
      {"type(Global.saved.made.here)", "string:table"},
      {"Global.saved.BV[3]", "number:7"},
      {"Global.saved.BV[4]", "string:seven"},
      {"Global.saved.esc", "string:a|b\nc"},
      {"Global.saved.after", "nil:nil"},
      {"Global.player.saved == Global.saved", "number:1"},
      // Only the saved tables can be written by a save.
      {"Global.Name", "string:Global"},
      {"Global.savedExtra", "nil:nil"},
      {"Global.notSaved", "nil:nil"},
      {"Global.player.statsX", "nil:nil"},
      {"Global.player.stats.ok", "number:1"},
  };
  for (auto& c : cases) EXPECT_EQ(c.value, Value(c.expr)) << c.expr;
}

TEST_F(SaveGames, DamagedSavesFailTheCheck) {
  // One scrapbook line is announced and one follows. It must load first, or the refusals below
  // could have some cause other than the damage they name.
  std::string good = "T\nlevel\n1\n2\n3\nscrap\n1\nenv|a|b|P\n";
  struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"preallocated", std::string(61432, '\0')},
      {"no quick picks", "T\nlevel\n1\n"},
      {"scrapbook lines missing", "T\nlevel\n1\n2\n3\nscrap\n3\nenv|a|b|P\n"},
      {"bad count", "T\nlevel\n1\n2\n3\nscrap\nmany\n"},
      {"negative count", "T\nlevel\n1\n2\n3\nscrap\n-1\n"},
      {"level too long", "T\n" + std::string(300, 'l') + "\n1\n2\n3\n"},
  };
  PutSave(5, good);
  ESavedGameInfo* info = m_saves.GetCurrentProfileGameInfo(5);
  strcpy(info->m_szDescription, "x");
  EXPECT_TRUE(m_saves.Load(info)) << "the good one";
  for (auto& c : cases) {
    // PutSave works out the padding anew for each text, so the cases are about the lines
    // themselves and not about a file of the wrong length.
    PutSave(5, c.text);
    EXPECT_FALSE(m_saves.Load(info)) << c.what;
  }
  filetest::WriteBytes(Abs(Slot(5)), {0, 0, 0});
  EXPECT_FALSE(m_saves.Load(info)) << "shorter than the signature area";
  EXPECT_TRUE(Traced("saveLoad error"));
}

// A save cut short anywhere, or one naming a level the game does not have,
// is refused before anything changes: the message box and the log say so,
// no level is asked for, the scripts' tables stay as they were and the
// other slots and the profile record keep their bytes.
TEST_F(SaveGames, ACutShortSaveOrAnUnknownLevelIsRefusedWithNothingHalfLoaded) {
  m_app.m_bLevelLoaded = true;
  strcpy(m_app.m_szFullCurrentLevelName, "CAGP");
  ASSERT_TRUE(Run("Global.saved = { a = 1, list = { 1, 2, 3 }, deep = { er = 'x' } } "
                  "Global.player.stats = { rank = 4 }"));
  ASSERT_GT(m_saves.Save("Mine", 1, true), 0);
  ASSERT_GT(m_saves.Save("Other", 2, true), 0);
  // Bytes of both slots and of the record are kept, to compare after each refusal and to put the
  // whole save back at the end.
  const std::vector<unsigned char> whole = Bytes(Slot(1)), other = Bytes(Slot(2));
  const std::vector<unsigned char> record = Bytes("Profiles/Profile 1/Profile 1- Raz");
  const std::string text(whole.begin() + 8, whole.end());
  const size_t padding = text.find('\x02');
  ASSERT_NE(std::string::npos, padding);
  // Positions in text are 8 less than in the file, hence the 8 added when the cuts are made. If
  // nothing is found the result is npos, the largest value, so the comparison with padding fails
  // as well.
  const size_t tables = text.find("saved.");
  ASSERT_LT(tables, padding);
  // The live tables now differ from the saved ones, so even a partly applied save would show.
  ASSERT_TRUE(Run("Global.saved = { now = 1 } Global.player.stats = { rank = 9 }"));

  std::string unknown = text;
  // The line feeds on both sides pick out the level line and pass over the same name in the title.
  // The replacement also has four letters, so size and padding stay right and the name is the sole
  // reason to refuse.
  const size_t level = unknown.find("\ncagp\n");
  ASSERT_NE(std::string::npos, level);
  unknown.replace(level + 1, 4, "zzzz");
  struct {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* traced;
  } cases[] = {
      {"cut in a table line", std::vector<unsigned char>(whole.begin(), whole.begin() + 8 + tables + 3),
       "is cut short"},
      {"cut after the last table line", std::vector<unsigned char>(whole.begin(), whole.begin() + 8 + padding),
       "is cut short"},
      {"cut in the padding", std::vector<unsigned char>(whole.begin(), whole.begin() + 8 + padding + 100),
       "is cut short"},
      {"one byte short", std::vector<unsigned char>(whole.begin(), whole.end() - 1), "is cut short"},
      {"an unknown level", std::vector<unsigned char>(whole.begin(), whole.begin() + 8), "not in the game"},
  };
  // The last case started with just the 8 signature bytes; the altered text completes it to full
  // length.
  cases[4].bytes.insert(cases[4].bytes.end(), unknown.begin(), unknown.end());
  ESavedGameInfo* info = m_saves.GetCurrentProfileGameInfo(1);
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    filetest::WriteBytes(Abs(Slot(1)), c.bytes);
    // Trace and request flag are cleared for each case, so an earlier refusal cannot satisfy the
    // checks of a later one.
    m_trace.clear();
    m_app.m_bNewLevelRequested = false;
    EXPECT_FALSE(m_saves.Load(info));
    EXPECT_TRUE(Traced(c.traced));
    EXPECT_TRUE(Traced("saveLoad error"));
    EXPECT_TRUE(m_boxes.IsMessageBoxActive());
    EXPECT_FALSE(m_app.m_bNewLevelRequested) << "no level asked for";
    EXPECT_FALSE(m_saves.IsLoadPending());
    EXPECT_EQ("number:1", Value("Global.saved.now"));
    EXPECT_EQ("number:9", Value("Global.player.stats.rank"));
    EXPECT_EQ(other, Bytes(Slot(2)));
    EXPECT_EQ(record, Bytes("Profiles/Profile 1/Profile 1- Raz"));
    EXPECT_EQ(c.bytes, Bytes(Slot(1))) << "the refused file stays as it was";
    // Answering the box and running a frame puts the message away, so an active box in the next
    // case is that case's own.
    AnswerCurrentBox(m_boxes, m_app, kBUTTON_A);
    m_saves.Frame();
  }

  // The whole save loads.
  filetest::WriteBytes(Abs(Slot(1)), whole);
  EXPECT_TRUE(m_saves.Load(info));
  EXPECT_TRUE(m_app.m_bNewLevelRequested);
  ASSERT_TRUE(m_saves.LoadTableToGame(true));
  m_saves.ClearPendingLoad();
  // Rank is 4 from the save and no longer the 9 set before the refusals.
  EXPECT_EQ("number:4", Value("Global.player.stats.rank"));
  EXPECT_EQ("string:x", Value("Global.saved.deep.er"));
}

TEST_F(SaveGames, FailedLoadMessageIsClearedOnceAnswered) {
  ESavedGameInfo* info = m_saves.GetCurrentProfileGameInfo(2);
  strcpy(info->m_szDescription, "x");
  EXPECT_FALSE(m_saves.Load(info)) << "a preallocated slot";
  ASSERT_TRUE(m_saves.IsMessagePending());
  EXPECT_EQ(ELoadSaveGame::kMSG_LoadFailed, m_saves.GetPendingMessageKind());
  EXPECT_TRUE(m_boxes.IsMessageBoxActive());
  // Frame is what looks for the answer: with the box still open it leaves the message pending, and
  // after the answer it clears it.
  m_saves.Frame();
  EXPECT_TRUE(m_saves.IsMessagePending()) << "not answered yet";

  // Answered, it no longer holds back the disk-space message.
  AnswerCurrentBox(m_boxes, m_app, kBUTTON_A);
  m_saves.Frame();
  EXPECT_FALSE(m_saves.IsMessagePending());
  // The amount is in bytes: 0xF0000000 is 4026531840, or 983040 blocks of 4096. It is above the
  // largest signed 32-bit value, so it must be handled as unsigned.
  m_saves.ShowHardDriveErrorSaveGame(0xF0000000u);
  ASSERT_TRUE(m_saves.IsMessagePending());
  EXPECT_EQ(ELoadSaveGame::kMSG_DiskSpace, m_saves.GetPendingMessageKind());
  char text[1024];
  EXPECT_EQ(EMessageBoxManager::kRESULT_NONE, m_boxes.GetMsgBoxResult(m_boxes.GetCurrentId(), text));
  EXPECT_NE(nullptr, strstr(text, " 458752 ")) << text;  // 983040 blocks needed, 524288 free
  AnswerCurrentBox(m_boxes, m_app, kBUTTON_A);  // the notice's Jump: result 3
  m_saves.Frame();
  EXPECT_FALSE(m_saves.IsMessagePending());
  EXPECT_FALSE(m_app.m_bQuit);
}

TEST_F(SaveGames, SlotsAfterDiscoveryAndDeletion) {
  ASSERT_GT(m_saves.Save("Mine", 2, true), 0);
  ASSERT_GT(m_saves.Save("Other", 5, true), 0);
  // Slot 2 was saved first but gets the later file time, so finding it as the last save shows that
  // the file's time decides and not the order of the calls.
  SetTime(Slot(2), 2000000000);
  SetTime(Slot(5), 1000000000);
  // Unused in the record and no save: preallocated again.
  const std::string junk = std::string(8, '\0') + "not a save";
  filetest::WriteBytes(Abs(Slot(6)), std::vector<unsigned char>(junk.begin(), junk.end()));

  ELoadSaveGame other;
  m_app.m_pSaveLoadInterface = &other;
  other.RefreshProfileInfo(true);
  EXPECT_EQ(2, other.GetNumSavedGames());
  EXPECT_TRUE(other.ContinueExists());
  ESavedGameInfo* last = other.GetLastSavedGameInfo();
  EXPECT_EQ(other.GetCurrentProfileGameInfo(2), last);
  EXPECT_STREQ("levelnotloaded - levelnotloaded 00:00:00", last->m_szDescription);
  EXPECT_EQ(61440u, Bytes(Slot(6)).size());
  // Byte 8 held the n of the junk text, so a zero here shows the contents were replaced and not
  // just extended to full size.
  EXPECT_EQ(0, Bytes(Slot(6))[8]);

  EXPECT_TRUE(other.DeleteSavedGame(last));
  EXPECT_EQ(1, other.GetNumSavedGames());
  EXPECT_FALSE(last->m_bUsed);
  std::vector<unsigned char> zeros(61440, 0);
  // Deleting keeps the file at its full 61440 bytes, all zero, and clears slot 2's flag in the
  // record; slot 5 remains as the one save counted.
  EXPECT_EQ(zeros, Bytes(Slot(2)));
  EXPECT_EQ(0, Bytes("Profiles/Profile 1/Profile 1- Raz")[52]);
  m_app.m_pSaveLoadInterface = &m_saves;
}

TEST_F(SaveGames, BlocksAndSpace) {
  EXPECT_EQ(0u, ELoadSaveGame::ConvertBytesToBlocks(0));
  // A started block counts as a whole one: 1 byte takes 1 block, 61440 bytes take exactly 15, and
  // one byte more takes 16.
  EXPECT_EQ(1u, ELoadSaveGame::ConvertBytesToBlocks(1));
  EXPECT_EQ(15u, ELoadSaveGame::ConvertBytesToBlocks(61440));
  EXPECT_EQ(16u, ELoadSaveGame::ConvertBytesToBlocks(61441));
  EXPECT_EQ(108u, ELoadSaveGame::GetTotalProfileBlocks());
  EXPECT_EQ(524288u, m_saves.GetAvailableBlocks());
  EXPECT_TRUE(m_saves.CanSaveGameInSlot(0, "Autosave", true));
  EXPECT_TRUE(m_saves.HasSpaceToCreateProfile());
  EXPECT_TRUE(m_saves.HasSpaceForProfile());
  int shortfall = 0;
  // 0x80000001 bytes are 2147483649, one more than 524288 blocks hold, so 524289 blocks are needed
  // and one is short. The last call shows that the shortfall pointer may be null when there is
  // room.
  EXPECT_FALSE(m_saves.CheckForDiskFreeSpace(0x80000001u, &shortfall));
  EXPECT_EQ(1, shortfall);
  EXPECT_TRUE(m_saves.CheckForDiskFreeSpace(0, nullptr));
}

}  // namespace
