// The journal's load and save pages on the real save service: a profile in a
// user data folder of the test's own with slots 0 and 2 in use, the start-up
// font of known metrics, a Global string table compiled with mklub, and the
// page's texts read back through the overlay recorder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Game/BubbleControlHandler.h"
#include "Game/ControlHandler.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UILoadSavePages.h"
#include "Game/UIMenu.h"
#include "Game/tests/MessageBoxAnswer.h"
#include "Game/tests/SaveGameTestSupport.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "harness/ControlHarness.h"
#include "harness/OverlayRecorder.h"

namespace {

const char* const kGlobalClass =
    "function Holder()\n"
    "  local o = CreateObject(nil)\n"
    "  o.setState = function(self, s) APISetState(self, s) end\n"
    "  return o\n"
    "end\n";

const char* const kStrings =
    "Global.StringTable.Global.GLZD343TO = 'Delete this game?'\n"
    "Global.StringTable.Global.GLZD344TO = 'Load this game?'\n"
    "Global.StringTable.Global.GLZD346TO = 'Overwrite this game?'\n"
    "Global.StringTable.Global.GLZD507TO = 'Saving'\n"
    "Global.StringTable.Global.GLZD378TO = 'Empty'\n"
    "Global.StringTable.Global.GLZD338TO = 'Save'\n"
    "Global.StringTable.Global.GLZD383TO = 'Yes'\n"
    "Global.StringTable.Global.GLZD384TO = 'No'\n";

// The application's current control handler, of the type the test asks for.
class TypedHandler : public EControlHandler {
public:
  TypedHandler(GameApp* pApp, CONTROL_HANDLER_TYPE eType) : EControlHandler(pApp), m_eShownType(eType) {}
  CONTROL_HANDLER_TYPE Type() override { return m_eShownType; }
  void HandleControls_Internal(Input&) override {}
  CONTROL_HANDLER_TYPE m_eShownType;
};

class LoadSavePages : public SaveDirTest {
protected:
  void SetUp() override {
    SaveDirTest::SetUp();
    const std::string game = m_dir / "game";
    filetest::WriteText(game + "/scripts/Holder.lua", kGlobalClass);
    ASSERT_TRUE(fonttest::WriteStartUpFonts(game));
    filetest::WriteText(m_dir / "strings.lua", kStrings);
    filetest::MakeDirs(game + "/Localization/English");
    const std::string cmd = std::string(QUILLOMAR_MKLUB) + " '" + (m_dir / "strings.lua") + "' '" + game +
                            "/Localization/English/GLOBAL_StringTable.lub'";
    ASSERT_EQ(0, system(cmd.c_str()));
    m_files->AddReadPath(game.c_str(), true);

    m_vm = m_app.GetScriptVM();
    m_vm->Initialise();
    m_global = m_vm->CreateScriptObject("Holder", "Global", nullptr, nullptr, false, false, true, false);
    ASSERT_NE(nullptr, m_global);
    ASSERT_TRUE(m_vm->RunLuaCommands(
        "Global = gLSO.Global  Global.player = { stats = { } }  Global.saved = { }"
        "  Global.StringTable = { Global = { }, Level = { } }",
        nullptr, nullptr, 0));
    m_globalEntity = new EMeshEntity(nullptr, "Global");
    m_globalEntity->SetScriptObject(m_global);
    m_app.m_pGlobalEntity = m_globalEntity;
    m_app.SetLanguage(kLANGUAGE_English);
    m_app.LoadLocalizedTextBank("GLOBAL");
    ASSERT_STREQ("Saving", m_app.LookupLocalizedString("/GLZD507TO/"));

    m_app.m_iMainFont = (int)m_app.LoadFont("fonts\\Bagel.twf");
    ASSERT_EQ(1, m_app.m_iMainFont);
    m_app.m_pSoundManager = &m_sound;
    m_app.m_auStartupSoundCues[34] = m_sound.GetSoundCue("MenuLetterToggle");
    m_app.m_pUIMenu = &m_menu;
    m_menu.StartUp("MainMenu");
    m_app.m_pControlHandler = &m_inGame;

    // The level the saves name, where the level loader finds it.
    filetest::WriteText(m_dir / "game/Levels/cagp.plb", "");
    m_saves.Startup();
    ASSERT_TRUE(m_saves.CreateCurrentProfile(0, "Raz"));
    for (int q = 0; q < 3; ++q) EBubbleControlHandler::SetQuickPickPower((QUICKPICK)q, 0);
    m_app.m_bLevelLoaded = true;
    strcpy(m_app.m_szFullCurrentLevelName, "CAGP");
    m_app.m_dSimElapsedTime = 62.0;
    ASSERT_GT(m_saves.Save("Autosave", 0, true), 0);
    ASSERT_GT(m_saves.Save("Mine", 2, true), 0);
    m_sound.m_Calls.clear();
  }
  void TearDown() override {
    m_app.m_pControlHandler = nullptr;
    m_app.m_pUIMenu = nullptr;
    m_app.m_pSoundManager = nullptr;
    m_app.m_pGlobalEntity = nullptr;
    if (m_globalEntity) m_globalEntity->SetScriptObject(nullptr);
    delete m_globalEntity;
    m_app.DeleteFonts();
    if (m_vm && m_vm->IsInitialised()) m_vm->Shutdown();
    SaveDirTest::TearDown();
  }

  EInGamePage* Journal() { return m_menu.GetInGameMenu(); }
  ELoadGamePage* LoadPage() { return Journal()->GetLoadGamePage(); }
  ESaveGamePage* SavePage() { return Journal()->GetSaveGamePage(); }

  // One 20 ms menu frame: the boxes take the input and draw, then the page.
  void Frame(EMenuPage* pPage, const Input& in = Input()) {
    m_app.m_fRealDeltaTime = 0.02f;
    m_rec.Clear();
    Input copy = in;
    m_boxes.Handle_controls(&copy);
    m_boxes.RenderAll();
    pPage->DrawMenu();
  }
  // Shows the page from the journal and lets its background unfold.
  void Open(EMenuPage* pPage) {
    Journal()->SetVisiblePage(pPage);
    for (int i = 0; i < 15; ++i) Frame(pPage);
    ASSERT_EQ(1.0f, pPage->m_fAnimProgress);
  }
  // Answers the current box with the button, then frames until the page
  // has collected the answer.
  void Answer(EMenuPage* pPage, int iButton) {
    AnswerCurrentBox(m_boxes, m_app, iButton);
    Frame(pPage);
  }

  // The texts the page drew last frame.
  std::vector<OverlayRecorder::Text> PageTexts() const {
    std::vector<OverlayRecorder::Text> out;
    for (const OverlayRecorder::Text& t : m_rec.m_Texts)
      if (t.layer == 55) out.push_back(t);
    return out;
  }
  // The prefixes of the slot rows ("A:", "1:", ...) in the order drawn.
  std::vector<std::string> Prefixes(const std::string& sep) const {
    std::vector<std::string> out;
    for (const OverlayRecorder::Text& t : PageTexts()) {
      const std::string& s = t.text;
      if (s.size() == 1 + sep.size() && s.compare(1, std::string::npos, sep) == 0) out.push_back(s);
    }
    return out;
  }
  float YOf(const std::string& text) const {
    for (const OverlayRecorder::Text& t : PageTexts())
      if (t.text == text) return t.y;
    ADD_FAILURE() << "no text '" << text << "'";
    return -1.0f;
  }
  bool Drew(const std::string& text) const {
    for (const OverlayRecorder::Text& t : PageTexts())
      if (t.text == text) return true;
    return false;
  }
  // A wrapped line, without the spaces the word wrap leaves around it.
  bool DrewLine(const std::string& text) const {
    for (const OverlayRecorder::Text& t : PageTexts()) {
      const size_t first = t.text.find_first_not_of(' '), last = t.text.find_last_not_of(' ');
      if (first != std::string::npos && t.text.substr(first, last - first + 1) == text) return true;
    }
    return false;
  }
  std::string Slot(int slot) { return "Profiles/Profile 1/SavedGame" + std::to_string(slot); }
  // The text of the current message box; empty when none is open.
  std::string CurrentBoxText() {
    EMessageBox* pBox = m_boxes.GetBox(m_boxes.GetCurrentId());
    return pBox ? pBox->GetMsg() : "";
  }
  int Stops() const {
    int n = 0;
    for (const std::string& c : m_sound.m_Calls) n += c == "stopall";
    return n;
  }

  EScriptVM* m_vm = nullptr;
  EScriptObject* m_global = nullptr;
  EMeshEntity* m_globalEntity = nullptr;
  EUIMenu m_menu;
  HarnessSoundManager m_sound;
  OverlayRecorder m_rec;
  TypedHandler m_inGame{&m_app, kCONTROL_NONE};
  TypedHandler m_frontEnd{&m_app, kCONTROL_PROFILE};
};

TEST_F(LoadSavePages, RowsAndPrefixesPerLanguage) {
  const struct {
    EGameLanguage language;
    const char* sep;
  } cases[] = {{kLANGUAGE_English, ":"}, {kLANGUAGE_French, " : "}, {kLANGUAGE_German, ": "}};
  for (const auto& c : cases) {
    m_app.SetLanguage(c.language);
    Open(LoadPage());
    const std::string s = c.sep;
    EXPECT_EQ((std::vector<std::string>{"A" + s, "1" + s, "2" + s, "3" + s, "4" + s, "5" + s}), Prefixes(s))
        << "slot 6 is free";
    EXPECT_TRUE(Drew("Empty")) << "a free slot";
    LoadPage()->GoBack();
    for (int i = 0; i < 15; ++i) Frame(LoadPage());
  }
  m_app.SetLanguage(kLANGUAGE_English);

  // The selection stops at row 5 while slot 6 is free.
  Open(LoadPage());
  for (int i = 0; i < 8; ++i) LoadPage()->IncrementMenuSelectionRow();
  EXPECT_EQ(5, LoadPage()->m_iSelectedRow);
  ASSERT_GT(m_saves.Save("Point of no return", 6, true), 0);
  Frame(LoadPage());
  EXPECT_EQ((std::vector<std::string>{"A:", "1:", "2:", "3:", "4:", "5:", "A:"}), Prefixes(":"));
  LoadPage()->IncrementMenuSelectionRow();
  EXPECT_EQ(6, LoadPage()->m_iSelectedRow) << "slot 6 holds a save";

  // The save page lists slots 1 to 5 only.
  Open(SavePage());
  EXPECT_EQ((std::vector<std::string>{"1:", "2:", "3:", "4:", "5:"}), Prefixes(":"));
}

// The level title "Ab-cd" has a hyphen of its own: German keeps it whole.
TEST_F(LoadSavePages, DescriptionsSplitAtTheFirstHyphenOrInGermanTheSecond) {
  strcpy(m_app.m_szFullCurrentLevelName, "Ab-cd");
  m_app.m_dSimElapsedTime = m_app.m_dPlayTimeBase + 62.0;
  ASSERT_GT(m_saves.Save("Ort", 6, true), 0);
  ASSERT_STREQ("ab-cd - Ort 00:01:02", m_saves.GetCurrentProfileGameInfo(6)->m_szDescription);
  Open(LoadPage());
  EXPECT_TRUE(DrewLine("ab")) << "English splits at the first hyphen";
  EXPECT_TRUE(DrewLine("cd - Ort 00:01:02"));
  m_app.SetLanguage(kLANGUAGE_German);
  Frame(LoadPage());
  EXPECT_TRUE(DrewLine("ab-cd")) << "German splits at the second";
  EXPECT_TRUE(DrewLine("Ort 00:01:02"));
  m_app.SetLanguage(kLANGUAGE_English);
}

// One-line (free) and two-line (used) slots take the same height.
TEST_F(LoadSavePages, SlotsAdvanceTheSameForOneAndTwoLines) {
  Open(LoadPage());
  for (int slot = 0; slot < 5; ++slot)
    EXPECT_FLOAT_EQ(47.0f, YOf(std::to_string(slot + 1) + ":") - YOf(slot ? std::to_string(slot) + ":" : "A:"))
        << "load page, after slot " << slot;
  Open(SavePage());
  for (int slot = 1; slot < 5; ++slot)
    EXPECT_FLOAT_EQ(50.0f, YOf(std::to_string(slot + 1) + ":") - YOf(std::to_string(slot) + ":"))
        << "save page, after slot " << slot;
}

TEST_F(LoadSavePages, FrontEndLoadsAtOnceAndTheGameAsksFirst) {
  // From the front end: no question.
  m_app.m_pControlHandler = &m_frontEnd;
  Open(LoadPage());
  LoadPage()->m_iSelectedRow = 1;
  LoadPage()->ItemSelected();
  EXPECT_FALSE(m_saves.IsLoadPending()) << "a free slot loads nothing";
  LoadPage()->m_iSelectedRow = 2;
  LoadPage()->ItemSelected();
  EXPECT_FALSE(m_boxes.IsMessageBoxActive());
  EXPECT_TRUE(m_saves.IsLoadPending());
  EXPECT_TRUE(m_app.m_bNewLevelRequested);
  EXPECT_EQ(1, Stops());
  m_saves.ClearPendingLoad();
  m_app.m_bNewLevelRequested = false;

  // In the game: "/GLZD344TO/" first; No leaves everything, Yes loads.
  m_app.m_pControlHandler = &m_inGame;
  m_sound.m_Calls.clear();
  for (const auto& answer : {std::make_pair(kBUTTON_B, false), std::make_pair(kBUTTON_A, true)}) {
    LoadPage()->ItemSelected();
    EXPECT_EQ("Load this game?", CurrentBoxText());
    EXPECT_FALSE(m_saves.IsLoadPending());
    Answer(LoadPage(), answer.first);
    EXPECT_FALSE(LoadPage()->m_bLoadQuestion);
    EXPECT_EQ(0u, LoadPage()->m_nQuestionBoxId);
    EXPECT_EQ(answer.second, m_saves.IsLoadPending());
    EXPECT_EQ(answer.second ? 1 : 0, Stops());
  }
  m_saves.ClearPendingLoad();
}

TEST_F(LoadSavePages, OverwriteShowsTheWarningThenWritesTheSlot) {
  const std::vector<unsigned char> before = Bytes(Slot(2));
  m_app.m_dSimElapsedTime = m_app.m_dPlayTimeBase + 3725.0;
  Open(SavePage());
  SavePage()->m_iSelectedRow = 1;
  SavePage()->ItemSelected();
  EXPECT_EQ("Overwrite this game?", CurrentBoxText());
  AnswerCurrentBox(m_boxes, m_app, kBUTTON_A);
  // The frame that collects the yes opens the warning and counts its first
  // 20 ms; the save is written when 800 ms have gone.
  for (int ms = 20; ms < 800; ms += 20) {
    Frame(SavePage());
    ASSERT_EQ("Saving", CurrentBoxText()) << ms << " ms";
    ASSERT_EQ(before, Bytes(Slot(2))) << ms << " ms: the old save stays";
  }
  Frame(SavePage());
  EXPECT_FALSE(m_boxes.IsMessageBoxActive());
  EXPECT_FALSE(SavePage()->m_bSaveWarningShowing);
  EXPECT_FALSE(SavePage()->m_bAcceptSettingsPending);
  EXPECT_NE(before, Bytes(Slot(2)));
  EXPECT_STREQ("cagp - cagp 01:02:05", m_saves.GetCurrentProfileGameInfo(2)->m_szDescription);
  const std::vector<unsigned char> after = Bytes(Slot(2));
  EXPECT_NE(std::string::npos, std::string(after.begin(), after.end()).find("cagp - cagp 01:02:05\n"));
}

// A write that fails leaves the old save in its slot.
TEST_F(LoadSavePages, AFailedOverwriteKeepsTheOldSave) {
  const std::vector<unsigned char> before = Bytes(Slot(2));
  const std::string description = m_saves.GetCurrentProfileGameInfo(2)->m_szDescription;
  m_app.m_dSimElapsedTime = m_app.m_dPlayTimeBase + 3725.0;
  Open(SavePage());
  SavePage()->m_iSelectedRow = 1;
  SavePage()->ItemSelected();
  AnswerCurrentBox(m_boxes, m_app, kBUTTON_A);
  {
    ScopedFileSizeLimit full(4096);
    for (int i = 0; i < 40; ++i) Frame(SavePage());
  }
  EXPECT_FALSE(SavePage()->m_bSaveWarningShowing);
  EXPECT_EQ(before, Bytes(Slot(2)));
  EXPECT_TRUE(m_saves.GetCurrentProfileGameInfo(2)->m_bUsed);
  EXPECT_EQ(description, m_saves.GetCurrentProfileGameInfo(2)->m_szDescription);
}

TEST_F(LoadSavePages, ADyingRuziRefusesSilently) {
  ASSERT_TRUE(m_vm->RunLuaCommands("Global.player.bRuziIsDying = 1", nullptr, nullptr, 0));
  Open(SavePage());
  EXPECT_FALSE(Drew("Save")) << "the save text is hidden";
  SavePage()->m_iSelectedRow = 0;
  SavePage()->ItemSelected();
  SavePage()->m_iSelectedRow = 1;
  SavePage()->ItemSelected();
  for (int i = 0; i < 50; ++i) Frame(SavePage());
  EXPECT_FALSE(m_boxes.IsMessageBoxActive());
  EXPECT_FALSE(SavePage()->m_bSaveWarningShowing);
  EXPECT_FALSE(Has(Slot(1)) && m_saves.GetCurrentProfileGameInfo(1)->m_bUsed);
  EXPECT_TRUE(m_sound.m_Calls.empty());

  ASSERT_TRUE(m_vm->RunLuaCommands("Global.player.bRuziIsDying = 0", nullptr, nullptr, 0));
  Frame(SavePage());
  EXPECT_TRUE(Drew("Save"));
}

// The load page keeps a save whose delete question, once localised, names
// the autosave; the save page deletes on the same answer.
TEST_F(LoadSavePages, DeleteQuestions) {
  const struct {
    const char* question;
    bool savePage;
    bool deleted;
  } cases[] = {
      {"Delete this game?", false, true},
      {"Delete the Autosave?", false, false},
      {"Delete the Autosave?", true, true},
  };
  for (const auto& c : cases) {
    ASSERT_GT(m_saves.Save("Mine", 2, true), 0);
    ASSERT_TRUE(m_vm->RunLuaCommands(
        (std::string("Global.StringTable.Global.GLZD343TO = '") + c.question + "'").c_str(), nullptr, nullptr, 0));
    EMenuPage* pPage = c.savePage ? (EMenuPage*)SavePage() : (EMenuPage*)LoadPage();
    Open(pPage);
    if (c.savePage) {
      SavePage()->m_iSelectedRow = 1;
      SavePage()->ConfirmDelSavedGame();
    } else {
      LoadPage()->m_iSelectedRow = 2;
      LoadPage()->ConfirmDelSavedGame();
    }
    EXPECT_EQ(c.question, CurrentBoxText());
    Answer(pPage, kBUTTON_A);
    EXPECT_FALSE(m_boxes.IsMessageBoxActive());
    EXPECT_EQ(!c.deleted, m_saves.GetCurrentProfileGameInfo(2)->m_bUsed) << c.question << " " << c.savePage;
  }
  // A free slot is not asked about.
  LoadPage()->m_iSelectedRow = 3;
  LoadPage()->ConfirmDelSavedGame();
  EXPECT_FALSE(m_boxes.IsMessageBoxActive());
  EXPECT_FALSE(LoadPage()->m_bDeleteQuestion);
}

// With the pool full no question opens, and neither page waits for one.
TEST_F(LoadSavePages, NoQuestionWithoutABox) {
  for (int i = 0; i < 5; ++i) ASSERT_NE(EMessageBoxManager::kINVALID_ID, m_boxes.AddMessageBox("x", 8, nullptr, true));
  ELoadGamePage* pLoad = LoadPage();
  pLoad->m_iSelectedRow = 2;
  pLoad->ItemSelected();
  EXPECT_FALSE(pLoad->m_bLoadQuestion);
  pLoad->ConfirmDelSavedGame();
  EXPECT_FALSE(pLoad->m_bDeleteQuestion);
  EXPECT_EQ(0u, pLoad->m_nQuestionBoxId);
  ESaveGamePage* pSave = SavePage();
  pSave->m_iSelectedRow = 1;
  pSave->ItemSelected();
  EXPECT_FALSE(pSave->m_bQuestion);
  pSave->ConfirmDelSavedGame();
  EXPECT_FALSE(pSave->m_bQuestion);
  EXPECT_EQ(0u, pSave->m_nQuestionBoxId);
}

}  // namespace
