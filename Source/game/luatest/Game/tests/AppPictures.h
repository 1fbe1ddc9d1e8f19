// A started application over a window of a chosen size, with the shader
// library, the screen targets and a camera at the origin looking down -Z:
// the fixture of the picture suites that draw through the application.
#pragma once

#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Game/Camera.h"
#include "Game/GameCaptures.h"
#include "Game/GameScreenBlits.h"
#include "Game/PCGameApp.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/VertexCacheSeed.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/StartUpFailure.h"
#include "TWUtil/tests/FileTestSupport.h"
#include "VERirezo/MeshFragFacts.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/tests/FontTestSupport.h"

// Starts a test's application with the call given (a fixture's Start or a
// suite's own start on it): the test is skipped where there is no X display,
// as every test that draws is, and fails, naming the reason, when the start
// fails (a failed start is never taken for a missing display).
#define APP_PICTURES_START(call)                                                                   \
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)"; \
  ASSERT_TRUE(call) << "the start failed: " << StartFailure()

class AppPictures : public ::testing::Test {
protected:
  void TearDown() override {
    gamecaptures::SetSceneDrawer(nullptr);
    screenblit::SetLog(nullptr);
    SetMeshFragSceneSettings(nullptr);
    if (m_pApp) {
      m_pApp->SetRenderCamera(nullptr);
      m_pApp->m_aCameraChannels[0].m_pCamera = nullptr;
      if (m_pApp->m_pRenderer) {
        m_pApp->m_pRenderer->EndRender();
        m_pApp->ShutdownRender();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
      }
      gGameApp = nullptr;
      delete m_pApp;
      m_pApp = nullptr;
      gFile = m_pOldFiles;
      delete m_pFiles;
    }
  }

  // An application over a window of the size, with the shader library, the
  // screen targets and a camera at the origin looking down -Z. False, with
  // the reason in StartFailure(), when a step fails.
  bool Start(unsigned w, unsigned h) {
    if (!getenv("DISPLAY")) return Failed("there is no X display (DISPLAY is unset)");
    m_pXdg.reset(new filetest::ScopedEnv("XDG_DATA_HOME", (m_dir / "xdg").c_str()));
    m_pCwd.reset(new filetest::ScopedChdir(m_dir.path()));
    filetest::MakeDirs(m_dir / "Workresource/VertexShaders/cache");
    const std::string data = QUILLOMAR_SHADER_DATA;
    const std::string copy = "cp -r '" + data + "/VertexShaders/.' '" + (m_dir / "Workresource/VertexShaders") +
                             "' && mkdir -p '" + (m_dir / "Workresource/PixelShaders/fpo") + "' && cp '" +
                             QUILLOMAR_FPO_DIR + "/'*.fpo '" + (m_dir / "Workresource/PixelShaders/fpo") + "'";
    if (system(copy.c_str()) != 0) return Failed("copying the shader library failed: " + copy);
    vscache::Fill(m_dir / "Workresource/VertexShaders/cache");
    if (!fonttest::WriteStartUpFonts(m_dir / "Workresource")) return Failed("the start-up fonts could not be written");
    m_pFiles = new EFileManager();
    m_pFiles->AddReadPath("Workresource", false);
    m_pFiles->SetWritePath("Workresource");
    m_pOldFiles = gFile;
    gFile = m_pFiles;
    filetest::MakeDirs(m_pFiles->GetUserDataDir());
    FILE* f = fopen((std::string(m_pFiles->GetUserDataDir()) + "/DisplaySettings.ini").c_str(), "w");
    if (!f) return Failed(std::string("DisplaySettings.ini could not be written in ") + m_pFiles->GetUserDataDir());
    fprintf(f, "[DisplaySettings]\nScreenWidth=%u\nScreenHeight=%u\n", w, h);
    fclose(f);
    m_pApp = MakeApp();
    gGameApp = m_pApp;
    GForceMojoShaderProfile = "glsl120";
    startup::Clear();
    const bool started = m_pApp->InitRender(nullptr);
    if (started) m_pApp->InitShaders();
    GForceMojoShaderProfile = nullptr;
    if (!started) return Failed(std::string("the renderer did not start: ") + startup::Failure());
    vscache::Keep(m_dir / "Workresource/VertexShaders/cache");
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    r = m_pApp->m_pRenderer;
    m_pApp->CreateScreenTargetTextures();
    r->BeginRender();
    m_Camera.SetPosition(EVec3(0, 0, 0));
    m_Camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
    m_Camera.SetViewportWidth(w);
    m_Camera.SetViewportHeight(h);
    m_Camera.UpdateMatrices();
    m_pApp->SetRenderCamera(&m_Camera);
    m_pApp->m_aCameraChannels[0].m_pCamera = &m_Camera;
    SetMeshFragSceneSettings(&m_Scene);
    return true;
  }

  // Why the last Start failed.
  const std::string& StartFailure() const { return m_StartFailure; }
  bool Failed(const std::string& why) {
    m_StartFailure = why;
    return false;
  }

  // The application to start; a suite may give its own kind.
  virtual PCGameApp* MakeApp() { return new PCGameApp(); }

  // A game texture of one colour (A8R8G8B8).
  unsigned Plain(uint32_t colour) {
    const HTEXTURE h = r->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, 0);
    uint32_t* t = static_cast<uint32_t*>(r->LockTexture(h, 0, nullptr, false, (CUBEMAPFACE)-1, true));
    if (t)
      for (int i = 0; i < 16; ++i) t[i] = colour;
    r->UnlockTexture(h, 0, false, (CUBEMAPFACE)-1);
    return m_pApp->m_pGameTextureManager->AddProceduralTexture(h, true, nullptr);
  }

  std::string Written(const char* name) { return m_dir / (std::string("Workresource/") + name); }

  // One texel (A8R8G8B8) of a texture's level 0.
  uint32_t Texel(unsigned hTexture, unsigned x, unsigned y, CUBEMAPFACE face = (CUBEMAPFACE)-1) {
    unsigned pitch = 0;
    const uint8_t* p = (const uint8_t*)r->LockTexture(hTexture, 0, &pitch, true, face, false);
    uint32_t t = 0;
    if (p) memcpy(&t, p + y * pitch + x * 4, 4);
    r->UnlockTexture(hTexture, 0, true, face);
    return t;
  }

  filetest::TempDir m_dir;
  std::unique_ptr<filetest::ScopedEnv> m_pXdg;
  std::unique_ptr<filetest::ScopedChdir> m_pCwd;
  EFileManager* m_pFiles = nullptr;
  EFileManager* m_pOldFiles = nullptr;
  PCGameApp* m_pApp = nullptr;
  ERenderer* r = nullptr;
  std::string m_StartFailure;
  ECamera m_Camera;
  ESceneSettings m_Scene;
};

