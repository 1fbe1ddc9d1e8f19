// The bench of the screen overlay tests: a real renderer and sprite manager,
// the start-up fonts, the text box and line textures, the 2D lines, the
// dialogue manager and the say-line bubbles, with the overlay recorder
// listening. Header only: the test programs that use it link GoogleTest.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ControlHarness.h"
#include "DialogManager/DialogManager.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserInterfaceManager.h"
#include "OverlayRecorder.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/ETga.h"
#include "VERirezo/Font.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "VERirezo/tests/SpriteTestSupport.h"

namespace overlaytest {

class OverlayFixture : public spritetest::SpriteFixture {
protected:
  void SetUp() override {
    spritetest::SpriteFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(WriteStripPictures());
    WriteTga("Textures/phatline_white.tga", 16, 16);
    WriteTga("Textures/icons/pNote.tga", 64, 64);
    ASSERT_NO_FATAL_FAILURE(WriteFonts());
    m_pApp->m_iMainFont = (int)m_pApp->LoadFont("fonts\\Bagel.twf");
    ASSERT_EQ(1, m_pApp->m_iMainFont);
    m_pApp->m_UserInterface.Setup();
    m_pApp->m_p2DLinesManager = new E2DLinesManager();
    m_pApp->m_p2DLinesManager->StartUp();
    m_pLines = m_pApp->m_p2DLinesManager;
    m_pApp->m_pSoundManager = &m_Sound;
    m_pApp->m_DebugHooks.Subtitles = true;
    m_pApp->m_fRealDeltaTime = 0.0f;
    m_pApp->m_fSimDeltaTime = 0.0f;
    m_pDialog = m_pApp->GetDialogManager();
    m_pDialog->Init(nullptr);
    m_pRec = new OverlayRecorder();
  }
  void TearDown() override {
    delete m_pRec;
    if (m_pApp) {
      m_pApp->GetDialogManager()->Shutdown();
      delete m_pApp->m_pSayLineDisplayManager;
      m_pApp->m_pSayLineDisplayManager = nullptr;
      delete m_pApp->m_p2DLinesManager;
      m_pApp->m_p2DLinesManager = nullptr;
      m_pApp->m_pSoundManager = nullptr;
    }
    spritetest::SpriteFixture::TearDown();
  }
  // A w x h picture of one colour (opaque white unless told) at the path
  // under the fixture's folder, its folders made.
  void WriteTga(const std::string& rel, unsigned w, unsigned h, uint32_t argb = 0xFFFFFFFFu) {
    std::string path = m_Dir;
    size_t start = 0;
    for (size_t slash; (slash = rel.find('/', start)) != std::string::npos; start = slash + 1) {
      path += "/" + rel.substr(start, slash - start);
      mkdir(path.c_str(), 0755);
    }
    EBitmap bitmap;
    bitmap.Init(w, h, 0, nullptr, false);
    uint32_t* pPixels = reinterpret_cast<uint32_t*>(bitmap.Buffer());
    for (size_t i = 0; i < (size_t)w * h; ++i) pPixels[i] = argb;
    EFile* f = EWin32File::Open((m_Dir + "/" + rel).c_str(), FILE_WRITE | FILE_CREATE | FILE_TRUNCATE);
    ASSERT_NE(nullptr, f);
    ETGAFile tga;
    ASSERT_TRUE(tga.WriteImage(f, &bitmap));
    f->Close();
  }
  // The text boxes' background pieces and the start-up fonts, made before
  // anything loads them; a bench of other pictures or fonts writes its own.
  virtual void WriteStripPictures() {
    WriteTga("Textures/HUD/Brain_BG_left.tga", 32, 35);
    WriteTga("Textures/HUD/Brain_BG_right.tga", 32, 35);
    WriteTga("Textures/HUD/Brain_BG_middle.tga", 16, 35);
  }
  virtual void WriteFonts() { ASSERT_TRUE(fonttest::WriteStartUpFonts(m_Dir)); }
  EFont* Font() { return m_pApp->GetFont(1); }
  float Width(const char* s, float scale = 1.0f) { return (float)Font()->TextLength(s) * scale; }
  // One frame of real time through the dialogue manager, recorded afresh.
  void DialogFrame(float ms) {
    m_pApp->m_fRealDeltaTime = ms / 1000.0f;
    m_pRec->Clear();
    m_pSprites->ResetFrame();
    m_pDialog->RenderDialog(ms);
  }
  ESayLineDisplayManager* SayLines() {
    if (!m_pApp->m_pSayLineDisplayManager) m_pApp->m_pSayLineDisplayManager = new ESayLineDisplayManager();
    return m_pApp->m_pSayLineDisplayManager;
  }
  int Say(const char* text, bool chatter = false, int cue = 0, float msPerWord = 400.0f) {
    return SayLines()->InsertMesh(nullptr, text, 1, chatter, EVec4(1, 1, 1, 1), EVec4(0, 0, 0, 1), EVec4(1, 1, 1, 1),
                                  EVec2(1, 1), msPerWord, cue, 0, EVec2(32, 325));
  }

  E2DLinesManager* m_pLines = nullptr;
  EDialogManager* m_pDialog = nullptr;
  OverlayRecorder* m_pRec = nullptr;
  HarnessSoundManager m_Sound;
};

}  // namespace overlaytest
