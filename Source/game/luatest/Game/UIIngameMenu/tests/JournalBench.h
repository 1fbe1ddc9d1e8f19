// The bench of the journal tests: the control bench's application (player,
// global script, cameras, sound log) with a real renderer on the test
// display, the sprite and texture managers, the 2D lines, the message and
// tutorial boxes, the fonts, and the menu manager with the journal's
// pictures written as placeholders; the overlay recorder listens.
#pragma once

#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "Game/AppText.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UI/tests/HUDBench.h"
#include "Game/UI/tests/HUDPictures.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "OverlayRecorder.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/tests/FontTestSupport.h"

namespace journaltest {

inline bool WriteJournalPictures(const std::string& root) {
  using hudtest::WriteDds;
  using hudtest::WriteTga;
  bool ok = WriteTga(root, "Textures/MenuUI/Journal/Zols_Journalhalf.tga", 256, 256);
  for (const char* tab : {"Zol", "AreaStats", "GlobalStats", "Goals", "Memories", "map"})
    ok = ok && WriteDds(root, std::string("Textures/MenuUI/Journal/Tab_") + tab + ".dds", 64, 32);
  for (int i = 1; i <= 5; ++i)
    ok = ok && WriteTga(root, "Textures/MenuUI/Journal/Zols_JournalFlip0" + std::to_string(i) + ".tga", 128, 128);
  for (int i = 1; i <= 6; ++i)
    ok = ok && WriteTga(root, "Textures/HUD/Journal_open0" + std::to_string(i) + ".tga", 64, 64);
  return ok && WriteTga(root, "Textures/UI/arrow.tga", 32, 32) && WriteTga(root, "Textures/phatline_white.tga", 16, 16);
}

class JournalBench : public ::testing::Test {
protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    m_pH.reset(new ControlHarness());
    ASSERT_TRUE(WriteJournalPictures(m_pH->Folder()));
    ASSERT_TRUE(hudtest::WriteHUDPictures(m_pH->Folder()));
    ASSERT_TRUE(fonttest::WriteStartUpFonts(m_pH->Folder()));
    GameApp& app = App();
    m_pRenderer = hudtest::StartDrawing(app);
    ASSERT_NE(nullptr, m_pRenderer);
    app.m_iMainFont = (int)app.LoadFont("fonts\\Bagel.twf");
    app.m_iZolFont = (int)app.LoadFont("fonts\\ZolNotebook.twf");
    ASSERT_EQ(2, app.m_iZolFont);
    app.m_p2DLinesManager = new E2DLinesManager();
    app.m_p2DLinesManager->StartUp();
    app.m_pMessageBoxManager = new EMessageBoxManager();
    app.m_pTutorialBoxManager = new ETutorialBoxManager();
    app.m_pMapCamera = new ECamera();
    app.m_UserInterface.Setup();
    app.m_pUIMenu = new EUIMenu();
    app.m_pUIMenu->StartUp("MainMenu");
    app.m_pUIMenu->LoadInGameMenuTextures();
    app.m_bLevelLoaded = true;
    snprintf(app.m_szCurrentLevelName, sizeof(app.m_szCurrentLevelName), "CAKC");
    EInGamePage::s_iBoxToggle = 0;
    EInGamePage::s_iCurvedBoxToggle = 1;
    m_pRec.reset(new OverlayRecorder());
  }

  void TearDown() override {
    m_pRec.reset();
    if (!m_pH) return;
    GameApp& app = App();
    app.m_pUIMenu->Shutdown();
    delete app.m_pUIMenu;
    app.m_pUIMenu = nullptr;
    app.m_UserInterface.Shutdown();
    delete app.m_pMapCamera;
    app.m_pMapCamera = nullptr;
    delete app.m_pTutorialBoxManager;
    app.m_pTutorialBoxManager = nullptr;
    delete app.m_pMessageBoxManager;
    app.m_pMessageBoxManager = nullptr;
    app.m_p2DLinesManager->Shutdown();
    delete app.m_p2DLinesManager;
    app.m_p2DLinesManager = nullptr;
    for (EScriptObject* p : m_Objects) app.GetScriptVM()->RemoveScript(p, true);
    hudtest::StopDrawing(app, m_pRenderer);
    m_pH.reset();
  }

  HarnessApp& App() { return m_pH->App(); }
  EUIMenu& Menu() { return *m_pH->App().m_pUIMenu; }
  EInGamePage& Journal() { return *m_pH->App().m_pUIMenu->GetInGameMenu(); }
  // A script object of the bench's class with the given table text.
  EScriptObject* Object(const char* szName, const char* szTable) {
    EScriptObject* p =
        App().GetScriptVM()->CreateScriptObject("HarnessLogger", szName, nullptr, szTable, false, true, false, false);
    if (p) m_Objects.push_back(p);
    return p;
  }
  // One journal frame of real time, recorded afresh.
  void Frame(float ms) {
    App().m_fRealDeltaTime = ms / 1000.0f;
    m_pRec->Clear();
    App().m_pSpriteManager->ResetFrame();
    GetMenuHitBoxes().Empty();
    Journal().RenderMenu();
  }
  // The renderer handle of a menu texture.
  uint32_t MenuHandle(int i) {
    return App().m_pGameTextureManager->GetTextureHandle(Menu().GetMenuTextures()[i]);
  }
  // Sound calls since the last look.
  std::vector<std::string> Sounds() {
    std::vector<std::string> out = m_pH->Sound().m_Calls;
    m_pH->Sound().m_Calls.clear();
    return out;
  }
  // The line the sound log shows for playing the cue (asked for before).
  std::string Play(const char* szCue) {
    const std::vector<std::string>& names = m_pH->Sound().m_CueNames;
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == szCue) return "play " + std::to_string(i + 1) + " 0 0";
    return "play ? (" + std::string(szCue) + " never asked for)";
  }
  // Checks the last frame's title holding the text code: one underline (the
  // curve of ten points) under its letters. The stroke rises from its tail,
  // so it is placed under the title's lowest letters as the journal's font
  // draws them, every point with half the stroke's width below them.
  void ExpectUnderlinedBelowItsLetters(const char* szTitleCode) {
    EFont* pFont = AppText()->GetFont((unsigned)AppText()->m_iZolFont);
    ASSERT_NE(nullptr, pFont);
    const OverlayRecorder::Text* pTitle = nullptr;
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
      if (!pTitle && t.text.find(szTitleCode) != std::string::npos) pTitle = &t;
    ASSERT_NE(nullptr, pTitle);
    int ascent = 0, descent = 0;
    pFont->GetStringHeight(pTitle->text.c_str(), ascent, descent);
    const float fLettersBottom = pTitle->y + (float)descent * pTitle->scale.y;
    int nUnderlines = 0;
    for (const OverlayRecorder::Curve& curve : m_pRec->m_Curves) {
      if (curve.count != 10) continue;  // the underline's ten points
      ++nUnderlines;
      for (const EVec3& p : curve.points) EXPECT_GT(p.y - 0.5f * curve.width, fLettersBottom) << "at x " << p.x;
    }
    EXPECT_EQ(1, nUnderlines);
  }
  // A step of a page's selection: from the row, by the page's step, to the
  // row.
  template <class Page>
  struct SelectionMove {
    int from;
    void (Page::*op)();
    int to;
  };
  // Each step lands on its row and sounds the menu's letter toggle.
  template <class Page>
  void ExpectSelectionMoves(Page& page, const std::vector<SelectionMove<Page>>& moves) {
    for (const SelectionMove<Page>& m : moves) {
      SCOPED_TRACE(m.from);
      page.m_iSelectedRow = m.from;
      Sounds();
      (page.*m.op)();
      EXPECT_EQ(m.to, page.m_iSelectedRow);
      const std::vector<std::string> calls = Sounds();
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(Play("MenuLetterToggle"), calls.back());
    }
  }
  static bool Has(const std::vector<std::string>& calls, const std::string& line) {
    for (const std::string& c : calls)
      if (c == line) return true;
    return false;
  }

  std::unique_ptr<ControlHarness> m_pH;
  std::unique_ptr<OverlayRecorder> m_pRec;
  ERenderer* m_pRenderer = nullptr;
  std::vector<EScriptObject*> m_Objects;
};

}  // namespace journaltest
