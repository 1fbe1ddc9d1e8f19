// One renderer over a 64x64 window with the project's shader library and
// render resources, in a private folder: the start and end of a picture
// suite.
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Game/GameRenderResources.h"
#include "Game/GameShaders.h"
#include "Game/PCGameApp.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/VertexCacheSeed.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWMath/Vector.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/tests/FileTestSupport.h"

// Members are destroyed in reverse order, so env and cwd end before dir, the folder they both
// point into.
struct ShaderWorld {
  filetest::TempDir dir;
  std::unique_ptr<filetest::ScopedChdir> cwd;
  std::unique_ptr<filetest::ScopedEnv> env;
  EFileManager* manager = nullptr;
  ERenderer* renderer = nullptr;
  EGameShaders* shaders = nullptr;
  ERenderResources resources;

  // Null without a display; the renderer stays null when it did not start.
  static ShaderWorld* Start() {
    if (!getenv("DISPLAY")) return nullptr;
    ShaderWorld* pWorld = new ShaderWorld;
    ShaderWorld& w = *pWorld;
    w.env.reset(new filetest::ScopedEnv("XDG_DATA_HOME", (w.dir / "xdg").c_str()));
    w.cwd.reset(new filetest::ScopedChdir(w.dir.path()));
    filetest::MakeDirs(w.dir / "Workresource/VertexShaders/cache");
    const std::string data = QUILLOMAR_SHADER_DATA;
    // The glob stands outside the quotes so the shell expands it, and the && chain makes a failure
    // of either copy or the mkdir show in the exit status.
    const std::string copy = "cp -r '" + data + "/VertexShaders/.' '" + (w.dir / "Workresource/VertexShaders") +
                             "' && mkdir -p '" + (w.dir / "Workresource/PixelShaders/fpo") + "' && cp '" +
                             QUILLOMAR_FPO_DIR + "/'*.fpo '" + (w.dir / "Workresource/PixelShaders/fpo") + "'";
    // Failure here returns a world rather than null, so the caller tells it by the null renderer
    // and still has to pass it to Stop.
    if (system(copy.c_str()) != 0) return pWorld;
    vscache::Fill(w.dir / "Workresource/VertexShaders/cache");
    w.manager = new EFileManager;
    // These relative paths resolve inside dir because cwd has already moved the process there.
    w.manager->AddReadPath("Workresource", false);
    w.manager->SetWritePath("Workresource");
    gFile = w.manager;
    GForceMojoShaderProfile = "glsl120";
    w.renderer = gfxtest::StartWindowedRenderer(64, 64);
    // Cleared before the renderer is checked, so the forced profile does not outlast a failed
    // start.
    GForceMojoShaderProfile = nullptr;
    if (!w.renderer) return pWorld;
    w.shaders = new EGameShaders(w.renderer);
    w.shaders->InitVertexShaders();
    w.shaders->InitPixelShaders();
    vscache::Keep(w.dir / "Workresource/VertexShaders/cache");
    CreateRenderResources(w.renderer, w.resources);
    return pWorld;
  }

  static void Stop(ShaderWorld*& pWorld) {
    if (!pWorld) return;
    ShaderWorld& w = *pWorld;
    // A renderer implies shaders and resources: Start has no return between making the first and
    // the last of them.
    if (w.renderer) {
      // The texture stages are emptied first, so none still refers to a resource destroyed on the
      // next line.
      w.renderer->SetTextureStages(nullptr, 0);
      DestroyRenderResources(w.renderer, w.resources);
      w.shaders->ShutdownVertexShaders();
      w.shaders->ShutdownPixelShaders();
      // Needs both w.shaders, which hands out the handles, and a running renderer, so it comes
      // before either is deleted.
      for (EGamePixelShader wipe : {kGPS_ScreenWipeSub, kGPS_ScreenWipeAdd})
        if (w.shaders->GetPixelShader(wipe)) w.renderer->DeletePixelShader(w.shaders->GetPixelShader(wipe));
      delete w.shaders;
      w.renderer->Shutdown();
      delete w.renderer;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The global goes back to the default manager before the one it points to is deleted.
    gFile = &gFile_twutil;
    delete w.manager;
    delete pWorld;
    // pWorld is the caller's own pointer, so a second Stop returns at once.
    pWorld = nullptr;
  }
};

// One pixel of the window read back through GL's glReadPixels, as 0..255.
typedef void (*GLReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);
// GL counts y from the bottom row of the window. The alpha byte is read but dropped.
inline EVec3 ReadRgb(GLReadPixelsFn pfnRead, int x, int y) {
  unsigned char px[4] = {};
  pfnRead(x, y, 1, 1, 0x1908 /* RGBA */, 0x1401 /* UNSIGNED_BYTE */, px);
  return EVec3(px[0], px[1], px[2]);
}
inline void ExpectRgbAt(GLReadPixelsFn pfnRead, int x, int y, float red, float green, float blue, float tol) {
  const EVec3 c = ReadRgb(pfnRead, x, y);
  EXPECT_NEAR(red, c.x, tol) << "red at " << x << "," << y;
  EXPECT_NEAR(green, c.y, tol) << "green at " << x << "," << y;
  EXPECT_NEAR(blue, c.z, tol) << "blue at " << x << "," << y;
}
