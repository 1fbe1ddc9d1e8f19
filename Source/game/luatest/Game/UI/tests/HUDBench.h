// The bench of the HUD tests: the control bench's application with its
// player, global script and render camera, plus a real renderer on the test
// display with the game texture and sprite managers, the HUD's pictures
// written as placeholders under the bench's folder, the HUD set up, and the
// overlay recorder listening. Skips without a display.
#pragma once

#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "Game/GameApp.h"
#include "Game/UI/HealthBar.h"
#include "Game/UI/RankCounter.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UI/UserItems.h"
#include "Game/UI/tests/HUDPictures.h"
#include "OverlayRecorder.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "VERirezo/TextureManager.h"

namespace hudtest {

// A 640 x 480 window's renderer, begun, with the application's texture and
// sprite managers made; null (and nothing made) when no renderer starts.
inline ERenderer* StartDrawing(GameApp& app) {
  ERenderer* pRenderer = gfxtest::StartWindowedRenderer(640, 480);
  if (!pRenderer) return nullptr;
  app.m_pGameTextureManager = new EGameTextureManager();
  app.m_pSpriteManager = new ESpriteManager();
  pRenderer->BeginRender();
  return pRenderer;
}

// Undoes StartDrawing once the script objects are gone: drops the destroyed
// entities and the fonts, the managers and the renderer, and the video.
inline void StopDrawing(GameApp& app, ERenderer* pRenderer) {
  app.CleanupDestroyedEntities(false);
  app.DeleteFonts();
  delete app.m_pSpriteManager;
  app.m_pSpriteManager = nullptr;
  delete app.m_pGameTextureManager;
  app.m_pGameTextureManager = nullptr;
  if (pRenderer) {
    pRenderer->EndRender();
    pRenderer->Shutdown();
    delete pRenderer;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

class HUDBench : public ::testing::Test {
protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    m_pH.reset(new ControlHarness());
    ASSERT_TRUE(WriteHUDPictures(m_pH->Folder()));
    m_pRenderer = StartDrawing(App());
    ASSERT_NE(nullptr, m_pRenderer);
    ASSERT_TRUE(fonttest::WriteStartUpFonts(m_pH->Folder()));
    App().m_iMainFont = (int)App().LoadFont("fonts\\Bagel.twf");
    ASSERT_EQ(1, App().m_iMainFont);
    EUserInterfaceManager::s_fLivesBounceTimer = EUserInterfaceManager::s_fLivesFadeTimer =
        EUserInterfaceManager::s_fLivesPulseTimer = 0.0f;
    EUserInterfaceManager::s_bCutsceneLatch = EUserInterfaceManager::s_bEmoBagLatch = false;
    EHealthBar::s_fThrobTimer = 0.0f;
    EHealthBar::s_bThrobDone = true;
    EHealthBar::s_iLobeCount = 0;
    UI().Setup();
    m_pRec.reset(new OverlayRecorder());
  }

  void TearDown() override {
    m_pRec.reset();
    if (!m_pH) return;
    UI().Shutdown();
    if (m_pLevel) App().GetScriptVM()->RemoveScript(m_pLevel, true);
    StopDrawing(App(), m_pRenderer);
    m_pH.reset();
  }

  HarnessApp& App() { return m_pH->App(); }
  EUserInterfaceManager& UI() { return m_pH->App().m_UserInterface; }
  // Sets a value of the player's stats table ("stats.<key> = value").
  void Stat(const std::string& key, const std::string& value) {
    ASSERT_TRUE(m_pH->Run(m_pH->PlayerScript(), "self.stats." + key + " = " + value)) << key;
  }
  // The level script object, made on first use, with a field set.
  void Level(const std::string& key, const std::string& value) {
    if (!m_pLevel)
      m_pLevel = App().GetScriptVM()->CreateScriptObject("HarnessLogger", "LevelScript", nullptr, nullptr, false, true,
                                                         false, false);
    ASSERT_NE(nullptr, m_pLevel);
    ASSERT_TRUE(m_pH->Run(m_pLevel, "self." + key + " = " + value));
  }
  // One HUD frame on simulated (and real) time, recorded afresh.
  void Frame(float ms) {
    App().m_fSimDeltaTime = ms / 1000.0f;
    App().m_fRealDeltaTime = ms / 1000.0f;
    m_pRec->Clear();
    App().m_pSpriteManager->ResetFrame();
    UI().Render();
  }
  std::vector<OverlayRecorder::Sprite> Of(int iTexture) const {
    return m_pRec->SpritesOf(m_pH->App().m_UserInterface.GetTexture(iTexture));
  }
  std::vector<OverlayRecorder::Sprite> Digits() const {
    std::vector<OverlayRecorder::Sprite> out;
    for (const OverlayRecorder::Sprite& s : m_pRec->m_Sprites)
      for (int i = 0; i < EUserInterfaceManager::kNUM_NUMBER_TEXTURES; ++i)
        if (s.hTexture && s.hTexture == m_pH->App().m_UserInterface.GetNumberTextureHandle(i)) out.push_back(s);
    return out;
  }
  unsigned Digit(int i) const { return m_pH->App().m_UserInterface.GetNumberTextureHandle(i); }

  std::unique_ptr<ControlHarness> m_pH;
  std::unique_ptr<OverlayRecorder> m_pRec;
  ERenderer* m_pRenderer = nullptr;
  EScriptObject* m_pLevel = nullptr;
};

}  // namespace hudtest
