// A four-line text box with its hand-drawn cloud, against a plain loop of
// as many ESpriteManager::AddSprite calls as the box queues (counted by an
// overlay recorder). Needs an X display with OpenGL, for example:
//   xvfb-run -a -s "-screen 0 640x480x24 +extension GLX" build/benchmarks/TextBoxBench
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "DialogManager/DialogManager.h"
#include "Game/PCGameApp.h"
#include "Game/ScreenOverlays.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ETga.h"
#include "VERirezo/FontWriter.h"
#include "VERirezo/OverlayRecord.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/tests/FontTestSupport.h"

namespace {

// Measures what a text box costs beyond the sprites it queues. main writes a font and textures to
// a temporary folder, starts the renderer and the app's managers, and draws the box once with a
// recorder attached to learn its sprite count. That count must be set before the benchmarks run,
// because the plain loop queues exactly that many. The benchmark functions receive only their
// State, so the app, text, count and plain texture are shared through these statics.
PCGameApp* s_pApp = nullptr;
ERenderer* s_pRenderer = nullptr;
EArray<EString> s_Lines;
int s_nSprites = 0;
uint32_t s_hPlain = 0;

// Counts the sprites a call queues.
class CountingRecorder : public EOverlayRecorder {
public:
  // Only sprites add to n; text, icons, lines, curves and clouds reported through the other
  // callbacks are ignored.
  void OnSprite(uint32_t, float, float, unsigned, const EVec4*, const EVec2*, const EVec2*, float) override { ++n; }
  void OnText(float, float, const char*, unsigned, const EVec4*, const EVec4*, const EVec2*, unsigned,
              const EMenuBox*) override {}
  void OnIcon(const char*, float, float, unsigned, const EVec4*, const EVec2&) override {}
  void OnLine(const EVec2&, const EVec2&, float, const EVec4&, unsigned) override {}
  void OnCurve(const EVec3*, int, float, const EVec4&, unsigned) override {}
  void OnCloud(const EMat4&, float, float, const EVec4&) override {}
  int n = 0;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

void WriteTga(const std::string& path, unsigned w, unsigned h) {
  EBitmap bitmap;
  bitmap.Init(w, h, 0, nullptr, false);
  // Four bytes a pixel, all 255, gives opaque white; a 32 by 35 image fills 4,480 bytes.
  memset(bitmap.Buffer(), 0xFF, (size_t)w * h * 4);
  EFile* f = EWin32File::Open(path.c_str(), FILE_WRITE | FILE_CREATE | FILE_TRUNCATE);
  if (!f) return;
  ETGAFile tga;
  tga.WriteImage(f, &bitmap);
  f->Close();
}

// Serves both the counting pass and the timed loop, so the count belongs to the very box being
// timed. The reset comes first so that sprites from earlier passes do not pile up in the queue.
void DrawBox() {
  s_pApp->m_pSpriteManager->ResetFrame();
  EVec2 at(320, 200);
  const EVec4 colour(1, 1, 1, 1);
  s_pApp->GetDialogManager()->RenderTextBox(1, &at, &s_Lines, &colour, EVec2(1, 1), 1, true, 1, nullptr);
}

void BM_TextBoxWithCloud(benchmark::State& state) {
  for (auto _ : state) DrawBox();
  state.counters["sprites"] = s_nSprites;
}
BENCHMARK(BM_TextBoxWithCloud);

void BM_PlainAddSprites(benchmark::State& state) {
  const EVec4 colour(1, 1, 1, 1);
  const EVec2 scale(1, 1), pivot(0, 0);
  ESpriteManager* pSprites = s_pApp->m_pSpriteManager;
  for (auto _ : state) {
    // The same reset as in DrawBox, so both sides of the ratio pay for it.
    pSprites->ResetFrame();
    // The remainders keep the positions inside the 640 by 480 window however many sprites there
    // are: i = 450 gives x = 150 and y = 200.
    for (int i = 0; i < s_nSprites; ++i)
      pSprites->AddSprite(s_hPlain, (float)(100 + (i % 400)), (float)(150 + (i % 200)), 1 + (unsigned)(i % 3),
                          cg_TexFrameFlipY, &colour, &pivot, &scale);
  }
  state.counters["sprites"] = s_nSprites;
}
BENCHMARK(BM_PlainAddSprites);

}  // namespace

int main(int argc, char** argv) {
  // Returns 0, so a machine without a display does not count as a failed run.
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "TextBoxBench needs an X display with OpenGL (try xvfb-run).\n");
    return 0;
  }
  // A writable array, because mkdtemp puts the folder's real name over the X characters.
  char pattern[] = "/tmp/textboxbenchXXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  // Parents come before children: /Textures must exist before /Textures/HUD can be made.
  for (const char* sub : {"/fonts", "/Textures", "/Textures/HUD"}) mkdir((dir + sub).c_str(), 0755);
  WriteBytes(dir + "/fonts/Bagel_lin.twf", fonttest::MakeGridFontBytes());
  WriteTga(dir + "/Textures/HUD/Brain_BG_left.tga", 32, 35);
  WriteTga(dir + "/Textures/HUD/Brain_BG_right.tga", 32, 35);
  WriteTga(dir + "/Textures/HUD/Brain_BG_middle.tga", 16, 35);
  WriteTga(dir + "/Textures/phatline_white.tga", 16, 16);
  // Must come before the font and textures are loaded, so that the engine can find the files just
  // written.
  gFile->AddReadPath(dir.c_str(), true);

  s_pApp = new PCGameApp();
  gGameApp = s_pApp;
  s_pRenderer = gfxtest::StartWindowedRenderer(640, 480);
  if (!s_pRenderer) {
    fprintf(stderr, "The renderer did not start.\n");
    return 1;
  }
  s_pApp->m_pGameTextureManager = new EGameTextureManager();
  s_pApp->m_pSpriteManager = new ESpriteManager();
  s_pApp->m_iMainFont = (int)s_pApp->LoadFont("fonts\\Bagel.twf");
  s_pApp->m_UserInterface.Setup();
  s_pApp->m_p2DLinesManager = new E2DLinesManager();
  s_pApp->m_p2DLinesManager->StartUp();
  s_pApp->m_iFrameCount = 1;
  // Needs the renderer running. The plain loop draws every sprite with this one texture.
  s_hPlain = s_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 16, 16, 1, 0);
  for (const char* line : {"The lantern by the old mill", "flickers when the wind turns;", "follow it past the bridge",
                           "and knock twice."})
    s_Lines.AddData(EString(line));

  CountingRecorder counter;
  // Attached for a single draw and cleared again before the timing, so the recorder adds nothing
  // to the timed passes and no pointer to this local is left behind.
  g_pOverlayRecorder = &counter;
  // The frame stays open through the counting draw and all the benchmarks, until EndRender below.
  s_pRenderer->BeginRender();
  DrawBox();
  g_pOverlayRecorder = nullptr;
  s_nSprites = counter.n;
  printf("A four-line text box with its cloud queues %d sprites.\n", s_nSprites);

  // The result is kept rather than returned at once, so the teardown and the removal of the folder
  // still happen.
  const int rc = benchratios::RunAndPrintRatios(
      argc, argv, {{"text box with cloud / as many AddSprite calls (target <= 2)", "BM_TextBoxWithCloud",
                    "BM_PlainAddSprites"}});

  // From here the order matters: the frame is closed first, the line, font, sprite and texture
  // objects go while the renderer still exists, then the renderer, SDL and last the app that held
  // the managers.
  s_pRenderer->EndRender();
  s_Lines.Empty();
  s_pApp->m_p2DLinesManager->Shutdown();
  delete s_pApp->m_p2DLinesManager;
  s_pApp->m_p2DLinesManager = nullptr;
  s_pApp->DeleteFonts();
  delete s_pApp->m_pSpriteManager;
  s_pApp->m_pSpriteManager = nullptr;
  delete s_pApp->m_pGameTextureManager;
  s_pApp->m_pGameTextureManager = nullptr;
  s_pRenderer->Shutdown();
  delete s_pRenderer;
  SDL_Quit();
  gGameApp = nullptr;
  delete s_pApp;
  // A folder that cannot be removed turns the exit code into 1, whatever the benchmarks returned.
  if (system(("rm -rf " + dir).c_str()) != 0) return 1;
  return rc;
}
