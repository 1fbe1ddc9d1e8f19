// The end-credits roll: its rows by language, the plain roll's scrolling
// and controls, and the ending roll with its pictures, music and return to
// the start menu.
#include "HUDBench.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>

#include "DirectX/SDLInput.h"
#include "Game/ScreenOverlays.h"
#include "Game/UIIngameMenu/IngameCreditsInterface.h"

namespace {

using hudtest::HUDBench;

const char* const kCODES[14] = {"BB", "NI", "MI", "SA", "LL", "LO", "AS", "MM", "TH", "WW", "BV", "MC", "CA", "Team"};

class Credits : public HUDBench {
protected:
  void SetUp() override {
    HUDBench::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    App().m_pScreenFade = new EScreenFade();
    for (int i = 0; i < 13; ++i)
      ASSERT_TRUE(hudtest::WriteDds(m_pH->Folder(), std::string("Textures/EndCredits/") + kCODES[i] + "_endcredits.dds",
                                    64, 64));
    ASSERT_TRUE(hudtest::WriteDds(m_pH->Folder(), "Textures/EndCredits/TeamPicture.dds", 64, 64));
  }
  void TearDown() override {
    if (m_pH) {
      Roll().EndCredits();
      delete App().m_pScreenFade;
      App().m_pScreenFade = nullptr;
      App().m_eLanguage = (EGameLanguage)0;
    }
    HUDBench::TearDown();
  }
  EIngameCreditsInterface& Roll() { return *UI().GetCreditsInterface(); }
  // One menu frame of the roll: its controls, then its drawing; the fade
  // advances on the same clock.
  void RollFrame(const Input& in, float ms) {
    App().m_fRealDeltaTime = ms / 1000.0f;
    App().m_fSimDeltaTime = ms / 1000.0f;
    App().m_pScreenFade->run();
    m_pRec->Clear();
    App().m_pSpriteManager->ResetFrame();
    Input copy = in;
    if (Roll().IsShowing()) Roll().HandleControls(copy);
    Roll().Render();
  }
  // The sample's English global string table, as the game loads it: the
  // texts of the roll's rows.
  void LoadSampleStringTable() {
    std::ifstream in(std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/Localization/English/GLOBAL_StringTable.lua");
    std::stringstream table;
    table << in.rdbuf();
    std::string code = table.str();
    const std::string global = "Global.StringTable.Global";
    const size_t at = code.find(global);
    ASSERT_NE(std::string::npos, at);
    code.replace(at, global.size(), "self.StringTable.Global");
    ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), "self.StringTable = {Global = {}, Level = {}}"));
    ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(), code));
  }
  static Input Stick(int y, bool bAccept = false) {
    Input in;
    in.m_nMoveY = y;
    in.m_aButtonDown[kBUTTON_A] = bAccept;
    return in;
  }
};

TEST_F(Credits, TheRowsFollowTheLanguage) {
  struct Case {
    int language, rows;
  } cases[] = {{0, 122}, {1, 108}, {2, 109}, {3, 72}};
  for (const Case& c : cases) {
    App().m_eLanguage = (EGameLanguage)c.language;
    Roll().Init(false);
    EXPECT_EQ(c.rows, Roll().GetNumRows()) << c.language;
    Roll().EndCredits();
    EXPECT_EQ(0, Roll().GetNumRows());
  }
  ASSERT_TRUE(m_pH->Run(m_pH->GlobalScript(),
                        "self.StringTable = {Global = {GLZD388TO = 'Title', GLCN001TO = 'Who'}, Level = {}}"));
  Roll().AddCredits(nullptr, "");
  Roll().AddCredits("/GLZD388TO/", "names");
  Roll().AddCredits("/GLZD388TO/", "/GLCN001TO/");
  Roll().AddCredits("plain", "a/b");
  EXPECT_STREQ(" ", *Roll().m_aHeadings[0]);
  EXPECT_STREQ(" ", *Roll().m_aNames[0]);
  EXPECT_STREQ("Title", *Roll().m_aHeadings[1]);
  EXPECT_STREQ("names", *Roll().m_aNames[1]);
  // A names block that is a line code is looked up as well, each part on its own.
  EXPECT_STREQ("Title", *Roll().m_aHeadings[2]);
  EXPECT_STREQ("Who", *Roll().m_aNames[2]);
  EXPECT_STREQ("plain", *Roll().m_aHeadings[3]);
  EXPECT_STREQ("a/b", *Roll().m_aNames[3]);
}

// Every text of the roll comes from the game's string tables: without them,
// in every language, each row is blank or a line code that was not found,
// so that no game built on the engine shows another game's credits.
TEST_F(Credits, TheEngineGivesNoTextOfItsOwn) {
  const std::string unknown = "Unknown Text String '/";
  for (int language : {0, 1, 2, 3}) {
    App().m_eLanguage = (EGameLanguage)language;
    Roll().Init(false);
    ASSERT_GT(Roll().GetNumRows(), 0);
    int nCodes = 0;
    for (int i = 0; i < Roll().GetNumRows(); ++i)
      for (const char* sz : {*Roll().m_aHeadings[i], *Roll().m_aNames[i]}) {
        const std::string text = sz;
        if (text == " ") continue;
        EXPECT_EQ(0u, text.find(unknown)) << "language " << language << ", row " << i << ": " << text;
        ++nCodes;
      }
    EXPECT_GT(nCodes, 20) << language;
    Roll().EndCredits();
  }
}

// The sample's credits are in its data: with the sample's English string
// table every row's code is found, and between them the rows name every
// sample level and every tool that makes its data.
TEST_F(Credits, TheSampleStringTableHoldsTheSampleCredits) {
  ASSERT_NO_FATAL_FAILURE(LoadSampleStringTable());
  Roll().Init(false);
  std::string all;
  for (int i = 0; i < Roll().GetNumRows(); ++i) all += std::string(*Roll().m_aHeadings[i]) + "\n" + *Roll().m_aNames[i] + "\n";
  EXPECT_EQ(std::string::npos, all.find("Unknown Text String")) << all;
  for (const char* szStandIn : {"Character 1", "Voice Actor", "placeholder"})
    EXPECT_EQ(std::string::npos, all.find(szStandIn)) << szStandIn;
  for (const char* szLevel : {"CAKC", "CACO", "CAPO", "CAWB", "CAFT", "CABU", "STMU"})
    EXPECT_NE(std::string::npos, all.find(szLevel)) << szLevel;
  int nTools = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::string(QUILLOMAR_SOURCE_DIR) + "/tools")) {
    if (!e.is_directory()) continue;
    ++nTools;
    const std::string tool = e.path().filename().string();
    EXPECT_NE(std::string::npos, all.find(tool)) << tool;
  }
  EXPECT_GT(nTools, 20);
}

TEST_F(Credits, ThePlainRollClimbsOnceBlackAndAnswersTheStickAndAccept) {
  UI().GetArrowHead()->ScriptShowCollectable(true);
  Frame(16.0f);
  EXPECT_FALSE(Of(EUserInterfaceManager::kTEX_Arrowhead).empty());
  Roll().Init(false);
  EXPECT_TRUE(Roll().IsShowing());
  Frame(16.0f);
  EXPECT_TRUE(m_pRec->m_Sprites.empty()) << "the roll alone while it shows";
  EXPECT_EQ(99u, App().m_pScreenFade->GetLayer());
  RollFrame(Stick(0), 500.0f);
  EXPECT_EQ(480.0f, Roll().m_fScrollY) << "waits for the fade to black";
  EXPECT_TRUE(m_pRec->m_Texts.empty());
  RollFrame(Stick(0), 500.0f);
  EXPECT_FLOAT_EQ(480.0f - 27.5f, Roll().m_fScrollY) << "55 pixels a second";
  for (const OverlayRecorder::Text& t : m_pRec->m_Texts) {
    EXPECT_EQ(320.0f, t.x);
    EXPECT_GT(t.y, 0.0f);
    EXPECT_LT(t.y, 500.0f);
    EXPECT_EQ(100u, t.layer);
    EXPECT_EQ(EVec2(0.7f, 0.7f), t.scale);
  }
  struct Case {
    int stick;
    bool accept;
    float moved;  // up, in one 100 ms frame
  } cases[] = {{100, false, 44.0f}, {-100, false, -44.0f}, {5, false, 5.5f}, {0, true, 0.0f}, {50, true, 5.0f},
               {-50, true, -5.0f}};
  for (const Case& c : cases) {
    Roll().m_fScrollY = 300.0f;
    RollFrame(Stick(c.stick, c.accept), 100.0f);
    EXPECT_NEAR(300.0f - c.moved, Roll().m_fScrollY, 1e-3f) << c.stick << " " << c.accept;
  }
  Roll().m_fScrollY = 470.0f;
  RollFrame(Stick(-100), 100.0f);
  EXPECT_EQ(480.0f, Roll().m_fScrollY) << "no lower than the render target's height";

  // Lines 30 apart, rows 20 apart: the fourth row's title under three blank rows.
  Roll().m_fScrollY = 100.0f;
  RollFrame(Stick(0, true), 100.0f);
  ASSERT_FALSE(m_pRec->m_Texts.empty());
  EXPECT_EQ(std::string(App().LookupLocalizedString("/GLZD388TO/")), m_pRec->m_Texts[0].text);
  EXPECT_EQ(160.0f, m_pRec->m_Texts[0].y);

  Input back;
  back.m_aButtonPressed[kBUTTON_B] = 1;
  Roll().HandleControls(back);
  EXPECT_EQ(0, back.m_aButtonPressed[kBUTTON_B]) << "the press is taken";
  EXPECT_FALSE(Roll().IsShowing());
  EXPECT_TRUE(Roll().IsDone());
  EXPECT_EQ(1.0f, App().m_pScreenFade->GetDuration()) << "a second's fade back";
  EXPECT_EQ(1.0f, App().m_pScreenFade->GetStartColor().w);
}

TEST_F(Credits, TheEndingRollPlacesThePicturesInOrderAndReturnsToTheStartMenu) {
  // The sample's credits are long enough for every picture.
  ASSERT_NO_FATAL_FAILURE(LoadSampleStringTable());
  Roll().Init(true);
  EXPECT_FALSE(Roll().IsShowing()) << "from the asset swap on";
  bool bLoop = false;
  for (const std::string& c : m_pH->Sound().m_Calls) bLoop |= c.find("play") == 0;
  EXPECT_TRUE(bLoop) << "\"CreditsLoop\" plays";
  App().ui_assetSwap();
  ASSERT_TRUE(Roll().IsShowing());
  ASSERT_EQ(14, Roll().m_aPictures.Num());
  std::map<uint32_t, std::string> pictures;
  std::vector<unsigned> ids;
  for (int i = 0; i < 14; ++i) {
    ids.push_back(Roll().m_aPictures[i].GetDataID());
    pictures[App().m_pGameTextureManager->GetTextureHandle(ids.back())] = kCODES[i];
  }
  std::vector<std::string> order;
  int frames = 0;
  while (!App().m_bEndCreditsRequest && frames < 400) {
    RollFrame(Stick(100), 1000.0f);
    ++frames;
    for (const OverlayRecorder::Sprite& s : m_pRec->m_Sprites) {
      auto it = pictures.find(s.hTexture);
      if (it != pictures.end() && (order.empty() || order.back() != it->second)) order.push_back(it->second);
    }
  }
  ASSERT_TRUE(App().m_bEndCreditsRequest);
  EXPECT_EQ((std::vector<std::string>(kCODES, kCODES + 14)), order);
  EXPECT_GT(Roll().m_fEndTimer, 4500.0f);
  App().ui_assetSwap();
  EXPECT_TRUE(Roll().IsDone());
  EXPECT_TRUE(App().m_bReturnToStartMenuRequested);
  EXPECT_EQ(0, Roll().m_aPictures.Num());
  for (unsigned id : ids) EXPECT_EQ(0u, App().m_pGameTextureManager->GetTextureHandle(id)) << "deleted";
  EXPECT_EQ(0.0f, App().m_pScreenFade->GetDuration()) << "no fade back: the screen stays black";
}

// A roll whose rows run out before every level picture is placed ends by
// itself once its last row has left the screen, as the closing picture
// would have ended it.
TEST_F(Credits, AnEndingRollShortOfRowsStillEnds) {
  App().m_eLanguage = (EGameLanguage)3;
  Roll().Init(true);
  App().ui_assetSwap();
  int frames = 0;
  while (!App().m_bEndCreditsRequest && frames < 400) {
    RollFrame(Stick(100), 1000.0f);
    ++frames;
  }
  EXPECT_TRUE(App().m_bEndCreditsRequest);
  EXPECT_EQ(0.0f, Roll().m_fEndTimer) << "the closing picture was never reached";
  App().ui_assetSwap();
  EXPECT_TRUE(Roll().IsDone());
  EXPECT_TRUE(App().m_bReturnToStartMenuRequested);
}

TEST_F(Credits, APictureHolderHandsItsTextureOver) {
  std::vector<unsigned> ids;
  {
    EIngameCreditsInterface::AsyncTextureLoad a("workresource\\textures\\EndCredits\\BB_endcredits.dds");
    ASSERT_NE(0u, a.GetDataID());
    const unsigned id = a.GetDataID();
    EIngameCreditsInterface::AsyncTextureLoad b(a);
    EXPECT_EQ(0u, a.GetDataID());
    EXPECT_EQ(id, b.GetDataID());
    EXPECT_NE(0u, App().m_pGameTextureManager->GetTextureHandle(id));
    ids.push_back(id);
  }
  EXPECT_EQ(0u, App().m_pGameTextureManager->GetTextureHandle(ids[0])) << "the holder that owns it deletes it";
}

}  // namespace
