// The shader library on a real renderer: source lookup, the named tables,
// refresh, and the build of the linked table from module files.
#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <mojoshader.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Game/GameShaders.h"
#include "Game/PCGameApp.h"
#include "Game/ShaderConstants.h"
#include "VERirezo/Light.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/tests/FileTestSupport.h"

namespace {

// Messages the error manager has sent to the console callback since the last clear. SetUp empties
// the list before it starts the renderer, and tests that look at a second build clear it again so
// that their counts cover that build alone.
std::vector<std::string> s_shaderTraces;
void CollectShaderTrace(const char* text) { s_shaderTraces.push_back(text); }
// Counts messages, not occurrences: a message that holds the needle twice still adds one. A count
// of 1 therefore means that one trace mentioned the text.
int CountShaderTraces(const std::string& needle) {
  int n = 0;
  for (const std::string& t : s_shaderTraces) n += t.find(needle) != std::string::npos;
  return n;
}

// Creates the parent folders first, so the path needs at least one '/'. An existing file is
// replaced, and the temporary stream closes at the end of the statement, so the bytes are on disk
// before the shader library reads them.
void WriteShaderFile(const std::string& path, const std::string& bytes) {
  filetest::MakeDirs(path.substr(0, path.rfind('/')));
  std::ofstream(path, std::ios::binary) << bytes;
}

// Shader and module names use backslashes, as in Modules\Fog\FogLayered.vsh. The tests create the
// files with '/' paths, while the traces they look for still show the backslash form.
std::string SlashPath(const char* name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Byte code of a pixel shader that passes the vertex colour on.
std::string ColourPixelByteCode() {
  const char* text = "ps_2_0\ndcl v0\nmov oC0, v0\n";
  const MOJOSHADER_parseData* pd =
      MOJOSHADER_assemble("colour", text, (unsigned)strlen(text), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
  std::string out;
  // The output belongs to the parse data, so it is copied before the free below. On an assembly
  // error the string stays empty, which WritePixelShaders turns into a test failure.
  if (pd && pd->error_count == 0) out.assign(pd->output, pd->output_len);
  if (pd) MOJOSHADER_freeParseData(pd);
  return out;
}

// A clock driven by its own readings: each call to FakeTicks first adds s_tickStep and then
// returns the sum. With step 0 time stands still. The sum is not reset between tests, so it is the
// difference between two readings that has a meaning.
unsigned s_fakeTicks = 0;
unsigned s_tickStep = 0;
unsigned FakeTicks() { return s_fakeTicks += s_tickStep; }
int s_progressText = 0, s_progressClear = 0;
// Stands in for drawing a progress frame: a call with text true counts as the message appearing, a
// call with false as the message being wiped away.
void CountProgress(EGameShaders*, bool text) { ++(text ? s_progressText : s_progressClear); }

// Base of the tests that need a device. SetUp builds the chain of temporary folder, file manager,
// renderer and shader library, each needing the one before it, and TearDown takes it apart from
// the other end.
class GameShaders : public ::testing::Test {
protected:
  // m_dir is declared before m_env and m_cwd, so it is constructed first and its path is ready for
  // both. Destruction runs the other way round: working directory, environment variable, then the
  // folder. Reordering the members would break this.
  GameShaders() : m_env("XDG_DATA_HOME", (m_dir / "xdg").c_str()), m_cwd(m_dir.path()) {}

  void SetUp() override {
    // Skipping returns from SetUp at once, but gtest still calls TearDown. The pointers are then
    // all null, which is why TearDown tests them before use.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    filetest::MakeDirs(m_dir / "Workresource/VertexShaders/cache");
    m_pManager = new EFileManager;
    // Both paths are relative, so they depend on m_cwd having made the temporary folder the
    // working directory. The same folder serves for reading and writing, which keeps whatever the
    // library writes apart from the project's own data.
    m_pManager->AddReadPath("Workresource", false);
    m_pManager->SetWritePath("Workresource");
    gFile = m_pManager;
    s_shaderTraces.clear();
    g_ErrorManager.SetConsoleCallback(CollectShaderTrace);
    // The profile is forced just while the renderer starts and is reset straight after, before the
    // assertion below can leave SetUp, so the setting does not leak into later tests.
    GForceMojoShaderProfile = "glsl120";
    m_pRenderer = gfxtest::StartWindowedRenderer(64, 64);
    GForceMojoShaderProfile = nullptr;
    const bool started = m_pRenderer != nullptr;
    // The collected traces are printed before the fatal assertion, since the assertion itself can
    // show no more than SDL's last error.
    if (!started)
      for (const std::string& t : s_shaderTraces) fprintf(stderr, "trace: %s\n", t.c_str());
    ASSERT_TRUE(started) << SDL_GetError();
    m_pShaders = new EGameShaders(m_pRenderer);
    // The clock and the progress drawing are replaced before any build can run. With the step at 0
    // no build seems to take time, so progress frames appear just in the test that sets a step.
    m_pShaders->m_pfnTicks = FakeTicks;
    m_pShaders->m_pfnProgressFrame = CountProgress;
    s_tickStep = 0;
    s_progressText = s_progressClear = 0;
    // The flag is static and would carry over from one test to the next. It is saved and cleared
    // here so that each test starts like a fresh run of the program.
    m_bSavedProgress = EGameShaders::s_bProgressShown;
    EGameShaders::s_bProgressShown = false;
  }

  void TearDown() override {
    // Shaders are deleted through the renderer, so the library has to go before the renderer is
    // shut down.
    if (m_pShaders) {
      m_pShaders->ShutdownVertexShaders();
      m_pShaders->ShutdownPixelShaders();
      // ShutdownPixelShaders leaves the two screen wipes loaded on purpose, as
      // PixelShutdownAndRefreshKeepTheScreenWipes checks, so they are deleted here by hand. A
      // handle of 0 means there is nothing to delete.
      for (EGamePixelShader wipe : {kGPS_ScreenWipeSub, kGPS_ScreenWipeAdd})
        if (m_pShaders->GetPixelShader(wipe)) m_pRenderer->DeletePixelShader(m_pShaders->GetPixelShader(wipe));
      delete m_pShaders;
      // Restored inside this branch because the value is saved after m_pShaders is created;
      // without a library there is no saved value to put back.
      EGameShaders::s_bProgressShown = m_bSavedProgress;
    }
    if (m_pRenderer) {
      m_pRenderer->Shutdown();
      delete m_pRenderer;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_ErrorManager.SetConsoleCallback(nullptr);
    // The global pointer goes back to the default manager before this test's manager is deleted,
    // so that it does not point at freed memory in between.
    gFile = &gFile_twutil;
    delete m_pManager;
  }

  std::string VS(const char* name) { return m_dir / ("Workresource/VertexShaders/" + SlashPath(name)); }

  // Named vertex shaders and modules that assemble; fog and texture
  // modules add nothing.
  void WriteVertexShaders(const char* skipModule = nullptr) {
    // The texts are the least that assembles: a named shader writes a position and a colour by
    // itself, while a linked shader gets its position from the geometry module and its colour from
    // the diffuse module.
    for (int i = 0; i < kNUM_GAME_VERTEX_SHADERS; ++i)
      WriteShaderFile(VS(EGameShaders::VertexShaderFile((EGameVertexShader)i)), "mov oPos, v0\nmov oD0, c1\n");
    // m4x4 reads four registers in a row, here c6 to c9, one for each component of the position.
    // ProjectionDepthPerRenderDomain takes c8 and c9 from the same block as the rows for depth and
    // w.
    for (int g = 0; g < kNUM_VSGEOM; ++g) WriteShaderFile(VS(GeomModuleFile(g)), "m4x4 oPos, v0, c6\n");
    for (int d = 0; d < kNUM_VSDIFFUSE; ++d) WriteShaderFile(VS(DiffuseModuleFile(d)), "mov oD0, c2\n");
    // The empty files still have to exist. An empty module adds no instructions, whereas a missing
    // one leaves the combinations that use it at 0, as MissingFogModuleEmptiesOnlyItsEntries
    // shows.
    for (int f = 0; f < kNUM_VSFOG; ++f) WriteShaderFile(VS(FogModuleFile(f)), "");
    for (int t = 0; t < kNUM_VSTEXTURE; ++t) WriteShaderFile(VS(TextureModuleFile(t)), "");
    // The removal comes last, so it also takes away a file that an earlier call in the same test
    // has written.
    if (skipModule) remove(VS(skipModule).c_str());
  }

  // Gives all pixel shader files the same byte code, because these tests look at handles and not
  // at pictures. The skipped name has to match the file name exactly, such as Water.fpo.
  void WritePixelShaders(const char* skip = nullptr) {
    const std::string code = ColourPixelByteCode();
    // A fatal assertion returns from this helper alone. The calling test goes on, but is already
    // marked as failed.
    ASSERT_FALSE(code.empty());
    for (int i = 0; i < kNUM_GAME_PIXEL_SHADER_FILES; ++i) {
      const char* name = EGameShaders::PixelShaderFile((EGamePixelShader)i);
      if (!skip || strcmp(skip, name)) WriteShaderFile(m_dir / ("Workresource/PixelShaders/fpo/" + std::string(name)), code);
    }
  }

  // Counts the non-zero entries of the linked table, for one geometry module or, with g = -1, for
  // the whole table. One geometry module owns 1326 consecutive entries, so entry 1400 gives 1400 /
  // 1326 = 1 and belongs to module 1.
  int LinkedCount(int g = -1) {
    int n = 0;
    for (int i = 0; i < kNUM_LINKED_SHADERS; ++i)
      if (m_pShaders->GetLinkedTable()[i] && (g < 0 || i / 1326 == g)) ++n;
    return n;
  }

  filetest::TempDir m_dir;
  filetest::ScopedEnv m_env;
  filetest::ScopedChdir m_cwd;
  EFileManager* m_pManager = nullptr;
  ERenderer* m_pRenderer = nullptr;
  EGameShaders* m_pShaders = nullptr;
  bool m_bSavedProgress = false;
};

// The returned length counts the text without its terminating zero. For Foo.psh the 7 characters
// of the version line and the 3 of the source give 10; names ending in .fpo or .hlps keep their 3.
TEST(GameShaderText, VersionLineOnlyForPreprocessedNames) {
  std::vector<char> out;
  EXPECT_EQ(3u + 7u, EGameShaders::PreparePixelShaderText("Foo.psh", "abc", 3, out));
  EXPECT_EQ(0, memcmp(out.data(), "ps.1.1\nabc", 10));
  EXPECT_EQ(3u, EGameShaders::PreparePixelShaderText("Foo.fpo", "abc", 3, out));
  // Compares four bytes although the length is 3, which shows that the buffer holds a zero after
  // the text.
  EXPECT_EQ(0, memcmp(out.data(), "abc\0", 4));
  EXPECT_EQ(3u, EGameShaders::PreparePixelShaderText("x.hlps", "abc", 3, out));
  // Longer than the old fixed working buffer: the buffer follows the text.
  std::string big(20000, 'x');
  EXPECT_EQ(20007u, EGameShaders::PreparePixelShaderText("Big.psh", big.data(), (unsigned)big.size(), out));
  EXPECT_GE(out.size(), 20007u);
}

TEST_F(GameShaders, SourceFolderFollowsTheName) {
  // This name carries two suffixes, and the last one decides: it is looked for in the fpo folder
  // and not in hlps.
  WriteShaderFile(m_dir / "Workresource/PixelShaders/fpo/A.hlps.fpo", "fpo");
  WriteShaderFile(m_dir / "Workresource/PixelShaders/hlps/B.hlps", "hlps!");
  WriteShaderFile(m_dir / "Workresource/PixelShaders/Preprocessed_win32/Foo.psh", "pre");
  WriteShaderFile(VS("V.vsh"), "vertex");
  struct Case {
    const char* name;
    bool pixel;
    const char* text;
  } cases[] = {{"A.hlps.fpo", true, "fpo"}, {"B.hlps", true, "hlps!"}, {"Foo.psh", true, "pre"}, {"V.vsh", false, "vertex"}};
  for (const Case& c : cases) {
    // The start values differ from every expected result, so a loader that left either output
    // unset would fail the checks below.
    unsigned length = 99;
    long long time = 0;
    char* text = m_pShaders->LoadShaderSource(c.name, length, time, c.pixel);
    ASSERT_NE(nullptr, text) << c.name;
    // The string is built from the returned length and not up to a zero byte, so a wrong length
    // fails even if the characters are right.
    EXPECT_EQ(std::string(c.text), std::string(text, length));
    EXPECT_NE(0, time);
    // The source comes back in a malloc buffer that the caller owns.
    free(text);
  }
}

TEST_F(GameShaders, MissingPixelShaderIsTracedAndOnlyItsHandleIsZero) {
  WritePixelShaders("Water.fpo");
  // One missing file does not make the whole initialisation fail: the call still returns true, and
  // the gap shows up as a trace and a handle of 0.
  ASSERT_TRUE(m_pShaders->InitPixelShaders());
  EXPECT_EQ(1, CountShaderTraces("Couldn't load shader source: Workresource\\PixelShaders\\fpo\\Water.fpo"));
  for (int i = 0; i < kNUM_GAME_PIXEL_SHADER_FILES; ++i)
    EXPECT_EQ(i != kGPS_Water, m_pShaders->GetPixelShader((EGamePixelShader)i) != 0) << i;
  // This shader lies outside the range that is loaded from files, so its handle is 0 even when
  // nothing is missing.
  EXPECT_EQ(0u, m_pShaders->GetPixelShader(kGPS_FilterMatrix));
}

TEST_F(GameShaders, WithoutPixelShaderSupportEveryHandleStaysZero) {
  // All files are present, so the zeros below come from the device flag and not from failed loads.
  // The flag is put back right after the call because the renderer is still needed by TearDown.
  WritePixelShaders();
  m_pRenderer->m_DeviceSupport.m_bPixelShaderSupport = false;
  EXPECT_TRUE(m_pShaders->InitPixelShaders());
  m_pRenderer->m_DeviceSupport.m_bPixelShaderSupport = true;
  EXPECT_EQ(1, CountShaderTraces("Pixel shaders not supported by this device!"));
  for (int i = 0; i < kNUM_GAME_PIXEL_SHADERS; ++i) EXPECT_EQ(0u, m_pShaders->GetPixelShader((EGamePixelShader)i));
}

TEST_F(GameShaders, PixelShutdownAndRefreshKeepTheScreenWipes) {
  WritePixelShaders();
  m_pShaders->InitPixelShaders();
  const unsigned sub = m_pShaders->GetPixelShader(kGPS_ScreenWipeSub);
  const unsigned add = m_pShaders->GetPixelShader(kGPS_ScreenWipeAdd);
  ASSERT_NE(0u, sub);
  ASSERT_NE(0u, add);
  m_pShaders->ShutdownPixelShaders();
  // The handles have to be the same numbers as before the shutdown, not just non-zero, since that
  // shows the wipes were kept and not loaded again. An ordinary shader such as kGPS_Color1Tex
  // drops to 0.
  EXPECT_EQ(sub, m_pShaders->GetPixelShader(kGPS_ScreenWipeSub));
  EXPECT_EQ(add, m_pShaders->GetPixelShader(kGPS_ScreenWipeAdd));
  EXPECT_EQ(0u, m_pShaders->GetPixelShader(kGPS_Color1Tex));
  // A refresh does not load the wipes a second time.
  s_shaderTraces.clear();
  // The request just notes that a refresh is wanted; ServiceRefresh does the reloading.
  m_pShaders->RequestPixelShaderRefresh();
  m_pShaders->ServiceRefresh();
  EXPECT_NE(0u, m_pShaders->GetPixelShader(kGPS_Color1Tex));
  EXPECT_EQ(sub, m_pShaders->GetPixelShader(kGPS_ScreenWipeSub));
  EXPECT_EQ(add, m_pShaders->GetPixelShader(kGPS_ScreenWipeAdd));
}

TEST_F(GameShaders, LinkedTableFromModules) {
  WriteVertexShaders();
  // A module that exists but does not assemble differs from a missing one. Its combinations get
  // the renderer's error shader, whose handle is not 0, so the counts below are the same as with a
  // good module.
  WriteShaderFile(VS(DiffuseModuleFile(11)), "this is not a shader\n");
  ASSERT_TRUE(m_pShaders->InitVertexShaders());
  // Number of allowed combinations for each geometry module. They add up to 140 + 57 + 115 + 17 +
  // 107 + 9 = 445, the total that ProjectShaderFilesAllLoad expects from the project's own files.
  const int expected[kNUM_VSGEOM] = {140, 57, 115, 17, 107, 9};
  for (int g = 0; g < kNUM_VSGEOM; ++g) EXPECT_EQ(expected[g], LinkedCount(g)) << g;
  // Samples from both sides of the rules, given as geometry, diffuse, fog and texture module. The
  // first two are allowed; the three after them are excluded and stay 0 although all their module
  // files exist.
  EXPECT_NE(0u, m_pShaders->GetLinkedShader(5, 0, 0, 8));
  EXPECT_NE(0u, m_pShaders->GetLinkedShader(1, 0, 0, 32));
  EXPECT_EQ(0u, m_pShaders->GetLinkedShader(5, 2, 0, 1));
  EXPECT_EQ(0u, m_pShaders->GetLinkedShader(0, 0, 0, 32));
  EXPECT_EQ(0u, m_pShaders->GetLinkedShader(2, 0, 0, 30));
  for (int i = 0; i < kNUM_GAME_VERTEX_SHADERS; ++i) EXPECT_NE(0u, m_pShaders->GetVertexShader((EGameVertexShader)i));
  // The broken module names its combinations in the renderer's report.
  EXPECT_EQ(1, CountShaderTraces("'Linked shader 2.11.1.11'"));
  EXPECT_EQ(0, CountShaderTraces("Couldn't load shader source"));
}

TEST_F(GameShaders, MissingFogModuleEmptiesOnlyItsEntries) {
  WriteVertexShaders();
  m_pShaders->InitVertexShaders();
  // Remembers which entries a complete build fills. Without this the zeros of excluded
  // combinations could not be told from the zeros caused by the missing module.
  std::vector<bool> full(kNUM_LINKED_SHADERS);
  for (int i = 0; i < kNUM_LINKED_SHADERS; ++i) full[i] = m_pShaders->GetLinkedTable()[i] != 0;
  m_pShaders->ShutdownVertexShaders();
  WriteVertexShaders("Modules\\Fog\\FogLayered.vsh");
  m_pShaders->InitVertexShaders();
  // Many combinations need the missing file, yet it is reported a single time for the whole build.
  EXPECT_EQ(1, CountShaderTraces("Couldn't load shader source: Workresource\\VertexShaders\\Modules\\Fog\\FogLayered.vsh"));
  for (int i = 0; i < kNUM_LINKED_SHADERS; ++i) {
    // Within a block of 78 entries the first 39 use fog module 0 and the last 39 fog module 1.
    // Entry 40 is thus fog 1 with texture 1 and has to be empty, while entry 38 is fog 0 with
    // texture 38 and keeps its former state.
    const bool fogLayered = (i % 78) >= 39;
    EXPECT_EQ(fogLayered ? false : (bool)full[i], m_pShaders->GetLinkedTable()[i] != 0) << i;
  }
}

TEST_F(GameShaders, ProgressFrameOnlyForLongBuildsAndOncePerRun) {
  WriteVertexShaders();
  // At one clock reading per assembly, 445 x 6 ms is 2.67 s and the later step of 40 ms gives 17.8
  // s. The first lies below the duration at which the progress frame appears, the second above it.
  s_tickStep = 6;  // 445 assemblies take about 2.7 s
  m_pShaders->InitVertexShaders();
  EXPECT_EQ(0, s_progressText + s_progressClear);
  // The short build must not use up the one display of the run: the frame still has to appear in
  // the long build that follows.
  m_pShaders->ShutdownVertexShaders();
  s_tickStep = 40;  // about 18 s
  m_pShaders->InitVertexShaders();
  EXPECT_EQ(1, s_progressText);
  EXPECT_EQ(1, s_progressClear);
  // A refresh later in the run does not show the text again.
  m_pShaders->RequestVertexShaderRefresh();
  // The step is still 40, so this rebuild seems as long as the one before it. What holds the text
  // back is the static flag and not a short duration.
  m_pShaders->ServiceRefresh();
  EXPECT_EQ(1, s_progressText);
}

TEST_F(GameShaders, VertexRefreshRenewsVertexShadersOnly) {
  WriteVertexShaders();
  WritePixelShaders();
  m_pShaders->InitVertexShaders();
  m_pShaders->InitPixelShaders();
  const unsigned pixel = m_pShaders->GetPixelShader(kGPS_Color1Tex);
  const unsigned oldLinked = m_pShaders->GetLinkedShader(0, 0, 0, 1);
  // A changed module reaches the linked shaders after the refresh.
  WriteShaderFile(VS(TextureModuleFile(1)), "mov oT0, v1\n");
  s_shaderTraces.clear();
  m_pShaders->RequestVertexShaderRefresh();
  EXPECT_EQ(oldLinked, m_pShaders->GetLinkedShader(0, 0, 0, 1));  // nothing until the frame
  m_pShaders->ServiceRefresh();
  // Checks for a valid handle and not for a different number, because a renderer may hand out a
  // freed number again.
  EXPECT_NE(0u, m_pShaders->GetLinkedShader(0, 0, 0, 1));
  EXPECT_GT(CountShaderTraces("Building VS cache"), 0);
  // The unchanged handle and the missing trace below together show that the pixel shaders were
  // left alone by the vertex refresh.
  EXPECT_EQ(pixel, m_pShaders->GetPixelShader(kGPS_Color1Tex));
  EXPECT_EQ(0, CountShaderTraces("Building PS cache"));
}

// Sources and joined modules longer than 16 KB reach the assembler whole:
// the instructions after the padding still count.
TEST_F(GameShaders, LongSourcesAndJoinedModulesAssembleWhole) {
  WriteVertexShaders();
  std::string padding;
  while (padding.size() < 20000) padding += "// padding line of a long shader source, all comment\n";
  // The padding consists of whole comment lines, so the two instructions start on a line of their
  // own, beyond the first 20000 characters.
  WriteShaderFile(VS(EGameShaders::VertexShaderFile(kGVS_XRay)), padding + "mov oPos, v0\nmov oD0, c1\n");
  WriteShaderFile(VS(GeomModuleFile(0)), padding.substr(0, 9000) + "m4x4 oPos, v0, c6\n");
  WriteShaderFile(VS(TextureModuleFile(1)), padding.substr(0, 9000) + "mov oT0, v1\n");
  ASSERT_TRUE(m_pShaders->InitVertexShaders());
  EXPECT_NE(0u, m_pShaders->GetVertexShader(kGVS_XRay));
  EXPECT_NE(0u, m_pShaders->GetLinkedShader(0, 0, 0, 1));  // 18 KB joined
  EXPECT_EQ(140, LinkedCount(0));
  // A source that fails to assemble still gets a non-zero handle, that of the error shader. The
  // handles above therefore prove little alone, and it is the absence of this message that shows
  // success.
  EXPECT_EQ(0, CountShaderTraces("error shader"));
  WriteShaderFile(m_dir / "Workresource/PixelShaders/Preprocessed_win32/Long.psh", padding + "mov r0, v0\n");
  const unsigned pixel = m_pShaders->LoadPixelShader("Long.psh");
  EXPECT_NE(0u, pixel);
  // LoadPixelShader was called directly, so the handle is not in the library's table and no
  // shutdown would delete it.
  m_pRenderer->DeletePixelShader(pixel);
  EXPECT_EQ(0, CountShaderTraces("error shader"));
}

// The shared setters, read back from the renderer's constant cache.
class ShaderConstantsTest : public GameShaders {
protected:
  void SetUp() override {
    GameShaders::SetUp();
    // A skip or failed assertion in the base SetUp returns from that function alone, so both
    // outcomes are asked for again here before the renderer is used.
    if (IsSkipped() || !m_pRenderer) return;
    m_pConstants = new EShaderConstants(m_pRenderer, &m_State, &m_Scene);
  }
  void TearDown() override {
    delete m_pConstants;
    GameShaders::TearDown();
  }
  // Reads the renderer's own copy of a constant register, so the setter tests need no drawing.
  const EVec4& C(int r) const { return m_pRenderer->m_avVertexConstants[r]; }
  // Plants known values in a register. Tests that fill a register with 7 before a setter runs can
  // then tell whether the setter wrote there or left it alone.
  void Put(int r, float x, float y, float z, float w) {
    const EVec4 v(x, y, z, w);
    m_pRenderer->SetVertexShaderConstant(r, &v, 1);
  }
  void ExpectC(int r, float x, float y, float z, float w, float tol = 1e-5f) {
    EXPECT_NEAR(x, C(r).x, tol) << "c" << r;
    EXPECT_NEAR(y, C(r).y, tol) << "c" << r;
    EXPECT_NEAR(z, C(r).z, tol) << "c" << r;
    EXPECT_NEAR(w, C(r).w, tol) << "c" << r;
  }

  EShaderDrawState m_State;
  ESceneShading m_Scene;
  EShaderConstants* m_pConstants = nullptr;
};

TEST_F(ShaderConstantsTest, FogCoefficients) {
  m_pRenderer->m_DeviceSupport.m_bFog = true;
  Put(kVSC_FOG, 7, 7, 7, 7);
  Put(kVSC_EYE, 7, 7, 7, 7);
  Put(kVSC_WORLD_HEIGHT, 7, 7, 7, 7);
  m_pConstants->SetFogVertexConstants();  // both layers off
  ExpectC(kVSC_FOG, 7, 7, 7, 7);
  ExpectC(kVSC_EYE, 7, 7, 7, 7);
  ExpectC(kVSC_WORLD_HEIGHT, 7, 7, 7, 7);
  EXPECT_EQ(0, m_Scene.GetFogShaderFragment());

  // The layer runs from distance 2000 to 20000. Its factor is (20000 - distance) / 18000, which is
  // 1 at 2000 and 0 at 20000, stored as slope -1/18000 and offset 20000/18000. The height layer is
  // off and gets slope 0 and offset 1, so it multiplies by 1.
  m_Scene.m_aFogLayers[0] = {true, 2000, 20000};
  m_State.m_mModelToWorld = MatrixTranslate(0, 5, 0);
  m_State.m_mWorldToModel = MatrixTranslate(0, -5, 0);
  m_State.m_vCameraPosition = EVec3(1, 2, 3);
  m_pConstants->SetFogVertexConstants();
  EXPECT_EQ(1, m_Scene.GetFogShaderFragment());
  ExpectC(kVSC_FOG, -1.0f / 18000, 20000.0f / 18000, 0, 1, 1e-7f);
  // The eye is stored in model space: the camera at (1, 2, 3) taken through the world-to-model
  // offset of -5 in y gives (1, -3, 3).
  ExpectC(kVSC_EYE, 1, -3, 3, 1);
  ExpectC(kVSC_WORLD_HEIGHT, 0, 1, 0, 5);  // world height of (p, 1) is p.y + 5
  // Layer 2 alone, with equal distances: the divide is guarded.
  m_Scene.m_aFogLayers[0].m_bOn = false;
  m_Scene.m_aFogLayers[1] = {true, 10, 10};
  m_pConstants->SetFogVertexConstants();
  // Now the distance layer is the neutral one, with slope 0 and offset 1. The height layer's range
  // is 10 - 10 = 0, and its slope comes out as a large finite number, -1e9, instead of an
  // infinity.
  EXPECT_EQ(0, C(kVSC_FOG).x);
  EXPECT_EQ(1, C(kVSC_FOG).y);
  EXPECT_FLOAT_EQ(-1e9f, C(kVSC_FOG).z);
}

TEST_F(ShaderConstantsTest, ProjectionDepthPerRenderDomain) {
  m_State.m_mCameraView = MatrixTranslate(0, 0, 3);
  m_State.m_mCameraProjection = MatrixPerspectiveProjection(60, 1, 1, 100);
  m_State.m_fTexcoordCompressScale = 0.5f;
  const EVec3 p(0.25f, -0.5f, -7);
  // Sets the constants for one render domain, then does by hand what the vertex shader does for
  // depth: the point times row c8, divided by the point times row c9.
  auto clipDepth = [&](int domain) {
    m_State.m_iRenderDomain = domain;
    m_pConstants->SetProjectionVertexConstants();
    auto dot = [&](const EVec4& c) { return p.x * c.x + p.y * c.y + p.z * c.z + c.w; };
    return dot(C(8)) / dot(C(9));
  };
  const EVec4 viewClip = m_State.m_mCameraProjection.MulVec4(EVec4(p.x, p.y, p.z + 3, 1));
  const EVec4 skyClip = m_State.m_mCameraProjection.MulVec4(EVec4(p.x, p.y, p.z, 1));  // no translation
  // The scene keeps the lower 0.99 of the depth range. The view moves p to z = -4, whose projected
  // depth is 300 / 396 = 0.7576, so 0.75 is expected.
  EXPECT_NEAR(0.99f * viewClip.z / viewClip.w, clipDepth(0), 1e-3f);
  // The sky box is squeezed into the last hundredth, behind the scene, and ignores the view's
  // translation. With z still at -7 the depth is 600 / 693 = 0.8658, which becomes 0.99 + 0.0087 =
  // 0.9987.
  EXPECT_NEAR(0.99f + 0.01f * skyClip.z / skyClip.w, clipDepth(1), 1e-3f);
  ExpectC(kVSC_TEXCOORD_SCALE, 0.5f, 0.5f, 0.5f, 1);
}

// The view-to-clip matrix a thread of its own works out for the state: its
// memo of the last camera is empty.
EMat4 FreshViewToClip(const EShaderDrawState& state) {
  EMat4 m;
  // The lambda refers to the local matrix and to the caller's state, so the thread is joined
  // before either can go away.
  std::thread([&] { m = EShaderConstants::ViewToClip(state); }).join();
  return m;
}

// Compares exactly and without a tolerance, because a kept matrix should equal the newly computed
// one element for element.
void ExpectSameViewToClip(const EMat4& expected, const EMat4& actual) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(expected.m[i], actual.m[i]) << "element " << i;
}

// The view-to-clip matrix is kept for the domain, view and projection it was
// last worked out for: each step below changes one of the three from the
// step before, and is answered with its own matrix, not the kept one.
TEST(ShaderViewToClipMemo, EachPartOfTheCameraStateIsAskedAfresh) {
  const EMat4 view = MatrixTranslate(0, 0, 3), moved = MatrixTranslate(40, -25, 3);
  // The last steps use the sky box's domain, which drops the view's translation. A mere move would
  // give the same matrix there, so a rotation is needed to make the changed view visible.
  const EMat4 turned = MatrixRotateY(0.5f) * MatrixTranslate(40, -25, 3);
  const EMat4 lens = MatrixPerspectiveProjection(60, 1, 1, 100), wide = MatrixPerspectiveProjection(90, 1.5f, 1, 100);
  struct Step {
    const char* change;
    int domain;
    EMat4 view, projection;
  };
  // Neighbouring steps differ in one part. The third step goes back to the state of the first, so
  // a memo that ignored the domain would wrongly answer it with the sky box matrix kept from the
  // second.
  const Step steps[] = {
      {"the scene", 0, view, lens},
      {"the sky box's domain", 1, view, lens},
      {"the scene's domain again", 0, view, lens},
      {"the view moved", 0, moved, lens},
      {"the projection widened", 0, moved, wide},
      {"the sky box's domain again", 1, moved, wide},
      {"the view turned", 1, turned, wide},
      {"the projection back", 1, turned, lens},
  };
  EMat4 previous;
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(s.change);
    EShaderDrawState state;
    state.m_iRenderDomain = s.domain;
    state.m_mCameraView = s.view;
    state.m_mCameraProjection = s.projection;
    const EMat4 expected = FreshViewToClip(state);
    // The change makes a matrix of its own (else a key without it would
    // pass unseen).
    if (i > 0) EXPECT_NE(0, memcmp(previous.m, expected.m, sizeof(expected.m)));
    const EMat4 actual = EShaderConstants::ViewToClip(state);
    ExpectSameViewToClip(expected, actual);
    // Asked again, the kept matrix is the same.
    ExpectSameViewToClip(expected, EShaderConstants::ViewToClip(state));
    previous = actual;
  }
}

TEST_F(ShaderConstantsTest, VertexLightsAndFiller) {
  // Each light gets its own x position and linear attenuation, so the registers show which light
  // went into which slot.
  ELight lights[12];
  ELightBlock block;
  for (int i = 0; i < 12; ++i) {
    lights[i].m_vPosition = EVec3((float)i, 0, 0);
    lights[i].m_vColor = EVec3(1, 0.5f, 0.25f);
    lights[i].m_fLinearAtten = 0.1f * i;
    block.m_apLights[i] = &lights[i];
    block.m_afVisibility[i] = 0.5f;
  }
  m_Scene.m_vAmbientColor = EVec3(0.2f, 0.4f, 0.6f);
  m_Scene.m_fAmbientIntensity = 0.5f;
  m_State.m_mLightToModel = MatrixTranslate(0, 10, 0);
  block.m_iLightCount = 3;
  m_pConstants->SetVertexLightingConstants(&block, 0, EVec4(1, 2, 3, 4), false, false);
  ExpectC(kVSC_MATERIAL, 1, 2, 3, 4);
  // Colour times intensity: (0.2, 0.4, 0.6) x 0.5 gives (0.1, 0.2, 0.3), with w fixed at 1.
  ExpectC(kVSC_AMBIENT, 0.1f, 0.2f, 0.3f, 1);
  // A slot takes three registers from c64 on: position in model space, colour times visibility,
  // attenuation. Light 2 fills c70 to c72 with (2, 10, 0), (0.5, 0.25, 0.125) and (1, 0.2, 0); the
  // y of 10 comes from m_mLightToModel.
  for (int i = 0; i < 3; ++i) {
    ExpectC(64 + 3 * i, (float)i, 10, 0, 1);
    ExpectC(65 + 3 * i, 0.5f, 0.25f, 0.125f, 1);
    ExpectC(66 + 3 * i, 1, 0.1f * i, 0, 1);
  }
  // Slots beyond the light count are filled with a black light, so values of an earlier draw
  // cannot shine through. The constant attenuation stays 1, which keeps the divisor from being 0;
  // the w of 0 sets filler apart from a real light.
  for (int slot = 3; slot < 8; ++slot) {
    ExpectC(64 + 3 * slot, 0, 0, 0, 1);
    ExpectC(65 + 3 * slot, 0, 0, 0, 1);
    ExpectC(66 + 3 * slot, 1, 0, 0, 0);
  }
  // An offset shifts the slots; lights below the count are never filler.
  block.m_iLightCount = 12;
  m_pConstants->SetVertexLightingConstants(&block, 5, EVec4(1, 1, 1, 1), false, false);
  // Starting at light 5 of 12 leaves 7 lights, 5 to 11, for slots 0 to 6. Slot 7, at c64 + 21 =
  // c85, is filler.
  for (int slot = 0; slot < 7; ++slot) ExpectC(64 + 3 * slot, (float)(5 + slot), 10, 0, 1);
  ExpectC(64 + 21, 0, 0, 0, 1);
  // Debug switches light everything white.
  m_State.m_bDebugMeshFrags = true;
  m_pConstants->SetVertexLightingConstants(&block, 0, EVec4(1, 1, 1, 1), false, true);
  // The normal path would store the colour times its visibility, (0.5, 0.25, 0.125). The debug
  // path replaces both.
  ExpectC(65, 1, 1, 1, 1);
}

TEST_F(ShaderConstantsTest, SpotParameters) {
  ELight point, spot;
  spot.m_eType = kLIGHTTYPE_SPOT;
  spot.m_vDirection = EVec3(0, 0, 1);
  spot.m_fConeAngle = 60;
  spot.m_fPenumbraAngle = 60;  // inner cone 0: cos 1
  ELightBlock block;
  block.m_apLights[0] = &point;
  block.m_apLights[1] = &spot;
  block.m_iLightCount = 2;
  m_pConstants->SetVertexLightingConstants(&block, 0, EVec4(1, 1, 1, 1), true, false);
  // Spot data takes two registers per light from c88 on. A point light gets scale 0 and offset 1
  // in the second one, so its cone factor is 1 in any direction.
  ExpectC(88, 0, 1, 0, 0);
  ExpectC(89, 0, 1, 0, 0);
  ExpectC(90, 0, 0, 1, 1);
  // The cone factor is scale times cosine plus offset. With 2 and -1 it is 1 on the axis, where
  // the cosine is 1, and 0 at the cone's edge of 60 degrees, where the cosine is 0.5.
  ExpectC(91, 2, -1, 0, 0, 1e-4f);  // s = 1 / (0.5 - 1) = -2
}

TEST_F(ShaderConstantsTest, HardwareSkinning) {
  Put(kVSC_SKINNING_INDEX, 7, 7, 7, 7);
  Put(kVSC_SKINNING, 7, 7, 7, 7);
  // With software skinning the setter must not touch the skinning registers, so the planted sevens
  // have to survive.
  m_pRenderer->m_DeviceSupport.m_bSoftwareSkinning = true;
  m_pConstants->SetHWSkinningConstants(2);
  ExpectC(kVSC_SKINNING_INDEX, 7, 7, 7, 7);
  ExpectC(kVSC_SKINNING, 7, 7, 7, 7);
  m_pRenderer->m_DeviceSupport.m_bSoftwareSkinning = false;

  const EMat4 moved = MatrixTranslate(4, 5, 6);
  // Entry 1 stays null to stand for a joint without a matrix; the other entries share one
  // translation.
  const EMat4* table[40] = {};
  table[0] = &moved;
  for (int i = 2; i < 40; ++i) table[i] = &moved;
  m_State.m_ppJointSkinning = table;
  m_State.m_iJointTableSize = 40;
  m_pConstants->SetHWSkinningConstants(2);
  ExpectC(kVSC_SKINNING_INDEX, 766.5f, 96, 0, 0);
  // Each joint takes three registers from c96 on, holding the first three rows of its matrix with
  // the translation in w. Joint j starts at 96 + 3j, so joint 1 starts at c99.
  ExpectC(96, 1, 0, 0, 4);
  ExpectC(97, 0, 1, 0, 5);
  ExpectC(98, 0, 0, 1, 6);
  ExpectC(99, 1, 0, 0, 0);  // joint 1 missing: identity
  ExpectC(100, 0, 1, 0, 0);
  ExpectC(101, 0, 0, 1, 0);
  // Above 32 joints the count is clamped with a warning.
  s_shaderTraces.clear();
  // 32 joints of three registers end at c191. The sevens in c192 show that the clamped upload
  // stops there, and c189 is the first row of joint 31, the last one written.
  Put(192, 7, 7, 7, 7);
  m_pConstants->SetHWSkinningConstants(40);
  ExpectC(189, 1, 0, 0, 4);
  ExpectC(192, 7, 7, 7, 7);
  EXPECT_EQ(1, CountShaderTraces("40 joints"));
}

TEST_F(ShaderConstantsTest, BlendShapes) {
  m_pConstants->SetBlendShapeConstants(1, 2, 3, 4, 5, 6, 7, 8, 0.5f);
  ExpectC(24, 1, 2, 3, 4);
  ExpectC(25, 5, 6, 7, 8);
  // The blend factor is repeated in all four components, so one multiplication scales a whole
  // vector.
  ExpectC(26, 0.5f, 0.5f, 0.5f, 0.5f);
}

TEST_F(ShaderConstantsTest, AnisotropicFiltering) {
  m_pRenderer->m_DeviceSupport.m_bAnisotropicMin = true;
  ETextureStageState stages[2];
  stages[0].m_eFilterMode = stages[1].m_eFilterMode = kFILTERMODE_LINEAR;
  stages[0].m_dwMaxAnisotropy = stages[1].m_dwMaxAnisotropy = 1;
  // The stored anisotropy is four times the level, rounded. 0.1 gives 0.4 and rounds to 0, which
  // counts as off: the call returns false and leaves the stages as they were. Further down, 2.0
  // gives 8.
  m_State.m_fAnisotropyLevel = 0.1f;
  EXPECT_FALSE(m_pConstants->SetAnisotropicFiltering(stages, 2));
  EXPECT_EQ(kFILTERMODE_LINEAR, stages[0].m_eFilterMode);
  EXPECT_EQ(1u, stages[1].m_dwMaxAnisotropy);
  m_State.m_fAnisotropyLevel = 2.0f;
  m_State.m_bDebugLights = true;
  EXPECT_FALSE(m_pConstants->SetAnisotropicFiltering(stages, 2));
  m_State.m_bDebugLights = false;
  EXPECT_TRUE(m_pConstants->SetAnisotropicFiltering(stages, 1));
  EXPECT_EQ(kFILTERMODE_ANISOTROPIC, stages[0].m_eFilterMode);
  EXPECT_EQ(8u, stages[0].m_dwMaxAnisotropy);
  // The call above was given one stage, so the second one has to keep its old value.
  EXPECT_EQ(1u, stages[1].m_dwMaxAnisotropy);
  // 0.125 x 4 is exactly 0.5 and becomes 1, the smallest level that still turns the filter on.
  m_State.m_fAnisotropyLevel = 0.125f;  // 0.5 rounds away from zero
  EXPECT_TRUE(m_pConstants->SetAnisotropicFiltering(stages, 1));
  EXPECT_EQ(1u, stages[0].m_dwMaxAnisotropy);
  // Support for either direction, minification or magnification, may be enough for the filter, so
  // both flags are cleared to test a device without it.
  m_pRenderer->m_DeviceSupport.m_bAnisotropicMin = false;
  m_pRenderer->m_DeviceSupport.m_bAnisotropicMag = false;
  EXPECT_FALSE(m_pConstants->SetAnisotropicFiltering(stages, 1));
}

#if defined(QUILLOMAR_SHADER_DATA) && defined(QUILLOMAR_FPO_DIR)
// The project's vertex shader sources and assembled pixel shaders, copied
// under the test's own Workresource folder.
int CopyProjectShaderData(const filetest::TempDir& dir) {
  const std::string data = QUILLOMAR_SHADER_DATA;
  // The trailing /. copies the folder's contents into the folder that SetUp has already made,
  // while the fpo folder has to be created first. The *.fpo stands outside the quotes so that the
  // shell expands it. The result is 0 when all three commands succeed.
  const std::string copy = "cp -r '" + data + "/VertexShaders/.' '" + (dir / "Workresource/VertexShaders") +
                           "' && mkdir -p '" + (dir / "Workresource/PixelShaders/fpo") + "' && cp '" +
                           QUILLOMAR_FPO_DIR + "/'*.fpo '" + (dir / "Workresource/PixelShaders/fpo") + "'";
  return system(copy.c_str());
}

// Every named shader and every allowed linked combination of the project's
// own files loads, assembles and translates: no missing file, no error
// shader, no translation failure; the combinations the rules exclude stay
// 0. A vs_1_1 device takes them as well, except the skinned geometry: the
// assembler cannot encode relative addressing for vs_1_1.
TEST_F(GameShaders, ProjectShaderFilesAllLoad) {
  ASSERT_EQ(0, CopyProjectShaderData(m_dir));
  const unsigned savedVersion = m_pRenderer->m_DeviceSupport.m_dwVertexShaderVersion;
  // Runs the whole build twice, first with the version the device reports and then with 0x101,
  // which is shader model 1.1. The traces are cleared in each pass so that the failures of one are
  // not counted in the other.
  for (unsigned version : {savedVersion, 0x101u}) {
    SCOPED_TRACE(::testing::Message() << "vertex shader version " << std::hex << version);
    const bool skinning = version >= 0x200;
    m_pRenderer->m_DeviceSupport.m_dwVertexShaderVersion = version;
    s_shaderTraces.clear();
    m_pShaders->InitVertexShaders();
    m_pShaders->InitPixelShaders();
    for (int i = 0; i < kNUM_GAME_VERTEX_SHADERS; ++i)
      EXPECT_NE(0u, m_pShaders->GetVertexShader((EGameVertexShader)i))
          << EGameShaders::VertexShaderFile((EGameVertexShader)i);
    for (int i = 0; i < kNUM_GAME_PIXEL_SHADER_FILES; ++i)
      EXPECT_NE(0u, m_pShaders->GetPixelShader((EGamePixelShader)i))
          << EGameShaders::PixelShaderFile((EGamePixelShader)i);
    int linked = 0;
    for (int g = 0; g < kNUM_VSGEOM; ++g)
      for (int d = 0; d < kNUM_VSDIFFUSE; ++d)
        for (int f = 0; f < kNUM_VSFOG; ++f)
          for (int t = 0; t < kNUM_VSTEXTURE; ++t) {
            const bool built = m_pShaders->GetLinkedShader(g, d, f, t) != 0;
            // A combination that fails to assemble still counts as built, because it holds the
            // error shader. This check is thus about the rules of the table, and the traces below
            // are about the assembly.
            EXPECT_EQ(LinkedShaderAllowed(g, d, f, t), built) << g << "." << d << "." << f << "." << t;
            linked += built;
          }
    EXPECT_EQ(445, linked);
    int failed = 0;
    for (const std::string& t : s_shaderTraces) {
      EXPECT_EQ(std::string::npos, t.find("Couldn't")) << t;  // missing files and includes
      if (t.find("is replaced by the error shader") == std::string::npos) continue;
      ++failed;
      const bool skinned = t.find("'Linked shader 2.") != std::string::npos ||
                           t.find("'Linked shader 3.") != std::string::npos ||
                           t.find("'Linked shader 4.") != std::string::npos;
      // With shader model 2 or higher any failure is an error. With 1.1 a failure is accepted for
      // geometry modules 2, 3 and 4, the skinned ones.
      if (skinning || !skinned) ADD_FAILURE() << t;
    }
    // For 1.1 all combinations of the three skinned modules must fail, which makes 115 + 17 + 107
    // = 239. A smaller number would mean that some of them assembled after all.
    EXPECT_EQ(skinning ? 0 : 115 + 17 + 107, failed);
    EXPECT_EQ(0, CountShaderTraces("Failed to compile"));  // the GL translation
    // Both tables are emptied so that the second pass really builds again under the other version.
    m_pShaders->ShutdownVertexShaders();
    m_pShaders->ShutdownPixelShaders();
  }
  m_pRenderer->m_DeviceSupport.m_dwVertexShaderVersion = savedVersion;
}

// A 2x2 texture drawn over the window through the projecting linked shader
// with the material colour (0.5, 1, 1, 1): every texel shows with its red
// halved.
TEST_F(GameShaders, ProjectedQuadHalvesRedOfEachTexel) {
  ASSERT_EQ(0, CopyProjectShaderData(m_dir));
  m_pShaders->InitVertexShaders();
  m_pShaders->InitPixelShaders();
  const uint32_t vs = m_pShaders->GetLinkedShader(0, 0, 0, 1);
  const uint32_t ps = m_pShaders->GetPixelShader(kGPS_Color1Tex);
  ASSERT_NE(0u, vs);
  ASSERT_NE(0u, ps);
  typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);
  typedef void (*FinishFn)();
  // The GL functions are looked up at run time through SDL, so the test needs no GL header or
  // direct link; the enum values are written as numbers for the same reason.
  ReadPixelsFn readPixels = (ReadPixelsFn)SDL_GL_GetProcAddress("glReadPixels");
  FinishFn finish = (FinishFn)SDL_GL_GetProcAddress("glFinish");
  ASSERT_TRUE(readPixels && finish);

  // Texels as A8R8G8B8, row 0 at v = 0.
  const uint32_t texels[4] = {0xFFC83C14u, 0xFF28A0F0u, 0xFF6464C8u, 0xFFF0F028u};
  HTEXTURE tex = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 2, 2, 1, 0);
  ASSERT_NE(0u, (unsigned)tex);
  uint32_t* t = static_cast<uint32_t*>(m_pRenderer->LockTexture(tex, 0, nullptr, false, (CUBEMAPFACE)-1, true));
  ASSERT_NE(nullptr, t);
  // Copies both rows in one go, which relies on the two 8-byte rows of the locked texture lying
  // directly after each other.
  memcpy(t, texels, sizeof(texels));
  m_pRenderer->UnlockTexture(tex, 0, false, (CUBEMAPFACE)-1);

  m_pRenderer->BeginRender();
  ERenderState state;
  state.m_eBlendMode = kBLENDMODE_DECAL;
  state.m_eCullMode = kCULL_NONE;
  state.m_bAlphaTestEnable = false;
  state.m_bZEnable = false;
  m_pRenderer->SetRenderState(&state);
  ETextureStageState stage;
  stage.m_hTexture = tex;
  // Point sampling without mipmaps gives each quarter of the window one flat texel colour; linear
  // filtering would blend the texels into one another.
  stage.m_eFilterMode = kFILTERMODE_POINT;
  stage.m_eMipFilterMode = kFILTERMODE_NONE;
  m_pRenderer->SetTextureStages(&stage, 1);
  const EVec4 rows[4] = {EVec4(1, 0, 0, 0), EVec4(0, 1, 0, 0), EVec4(0, 0, 1, 0), EVec4(0, 0, 0, 1)};
  // The identity in c6 to c9 makes the vertex positions clip coordinates, so -1 to 1 spans the
  // whole window.
  m_pRenderer->SetVertexShaderConstant(6, rows, 4);
  const EVec4 colour(0.5f, 1, 1, 1);
  m_pRenderer->SetVertexShaderConstant(2, &colour, 1);
  const EVec4 unscaled(1, 1, 1, 1);  // texture coordinates stored as they are
  m_pRenderer->SetVertexShaderConstant(94, &unscaled, 1);
  // The projecting geometry reads positions and normals from stream 0 and
  // the texture module coordinate set 0 from stream 1.
  struct PN {
    float x, y, z, nx, ny, nz;
  };
  struct UV {
    float u, v;
  };
  uint32_t vbs[2] = {m_pRenderer->CreateVertexBuffer(kVBFORMAT_POSITION_NORMAL, 4, 0, "Quad"),
                     m_pRenderer->CreateVertexBuffer(kVBFORMAT_TEXCOORD0, 4, 0, "Quad coordinates")};
  PN* p = static_cast<PN*>(m_pRenderer->LockVertexBuffer(vbs[0], 0, 0, 0));
  ASSERT_NE(nullptr, p);
  // Window bottom (y = -1) takes v = 0.
  p[0] = {-1, -1, 0, 0, 0, 1};
  p[1] = {1, -1, 0, 0, 0, 1};
  p[2] = {-1, 1, 0, 0, 0, 1};
  p[3] = {1, 1, 0, 0, 0, 1};
  m_pRenderer->UnlockVertexBuffer(vbs[0]);
  UV* uv = static_cast<UV*>(m_pRenderer->LockVertexBuffer(vbs[1], 0, 0, 0));
  ASSERT_NE(nullptr, uv);
  uv[0] = {0, 0};
  uv[1] = {1, 0};
  uv[2] = {0, 1};
  uv[3] = {1, 1};
  m_pRenderer->UnlockVertexBuffer(vbs[1]);
  m_pRenderer->SetVertexShader(vs);
  m_pRenderer->SetPixelShader(ps);
  m_pRenderer->DrawUnindexedVertexBuffers(kVBDRAWMODE_TRIANGLESTRIP, 2, vbs, 4, 0);
  // Waits until the drawing is complete before the pixels are read.
  finish();
  // Read-back origin is the window bottom: texel (i, j) covers x in
  // [32i, 32i + 32) and y in [32j, 32j + 32).
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      unsigned char px[4];
      // Samples the middle of each quarter, at 16 and 48, well away from the borders between
      // texels.
      readPixels(16 + 32 * i, 16 + 32 * j, 1, 1, 0x1908 /* RGBA */, 0x1401 /* UNSIGNED_BYTE */, px);
      const uint32_t texel = texels[2 * j + i];
      SCOPED_TRACE(::testing::Message() << "texel " << i << "," << j);
      // The texel is packed with red in bits 16 to 23, while the read-back delivers red first. The
      // tolerance of 2 allows for rounding on the way through the shader.
      EXPECT_NEAR(((texel >> 16) & 0xFF) / 2.0, px[0], 2);
      EXPECT_NEAR((texel >> 8) & 0xFF, px[1], 2);
      EXPECT_NEAR(texel & 0xFF, px[2], 2);
    }
  // The stage is released first, so the texture is no longer bound when it is deleted.
  m_pRenderer->SetTextureStages(nullptr, 0);
  m_pRenderer->DeleteVertexBuffer(vbs[0]);
  m_pRenderer->DeleteVertexBuffer(vbs[1]);
  m_pRenderer->EndRender();
  m_pRenderer->DeleteTexture(tex, true);
}
// Pictures drawn with the project's shaders and the shared setters, read
// back from the 64x64 window (origin at its bottom left).
class ShaderPictures : public ShaderConstantsTest {
protected:
  typedef void (*ReadPixelsFn)(int, int, int, int, unsigned, unsigned, void*);
  typedef void (*FinishFn)();

  void SetUp() override {
    ShaderConstantsTest::SetUp();
    // Checked once more, for the base SetUp may have ended in a skip or a failure without stopping
    // this one.
    if (IsSkipped() || !m_pRenderer) return;
    ASSERT_EQ(0, CopyProjectShaderData(m_dir));
    m_pShaders->InitVertexShaders();
    m_pShaders->InitPixelShaders();
    m_pfnReadPixels = (ReadPixelsFn)SDL_GL_GetProcAddress("glReadPixels");
    m_pfnFinish = (FinishFn)SDL_GL_GetProcAddress("glFinish");
    ASSERT_TRUE(m_pfnReadPixels && m_pfnFinish);
  }

  template <class T, size_t N>
  uint32_t Buffer(VBFORMAT format, const T (&vertices)[N]) {
    // The vertices are copied as raw bytes, so the struct must be exactly as large as a vertex of
    // the given format. The vertex count comes from the array type and cannot disagree with the
    // data.
    EXPECT_EQ(sizeof(T), GetVertexSize(format));
    const uint32_t vb = m_pRenderer->CreateVertexBuffer(format, (unsigned)N, 0, "Picture");
    T* p = static_cast<T*>(m_pRenderer->LockVertexBuffer(vb, 0, 0, 0));
    EXPECT_NE(nullptr, p);
    if (p) memcpy(p, vertices, sizeof(vertices));
    m_pRenderer->UnlockVertexBuffer(vb);
    // Remembered so that End can delete the buffer; a test does not delete it itself.
    m_aBuffers.push_back(vb);
    return vb;
  }

  void Begin(bool depth) {
    m_pRenderer->BeginRender();
    // Black and depth 1 are what pixels outside the drawn shape show, which the tests for unlit
    // pixels rely on.
    m_pRenderer->ClearRenderTarget(EVec4(0, 0, 0, 0), true, true, false, 1.0f);
    ERenderState state;
    state.m_eBlendMode = kBLENDMODE_DECAL;
    state.m_eCullMode = kCULL_NONE;
    state.m_bAlphaTestEnable = false;
    state.m_bZEnable = depth;
    state.m_bZWriteEnable = depth;
    // The comparison lets every fragment pass, so with depth on the buffer holds the depth of the
    // last drawing and not the nearest one.
    state.m_eZFunc = kCMP_ALWAYS;
    m_pRenderer->SetRenderState(&state);
  }

  void End() {
    // The drawing is finished before its buffers are deleted, and so the pixels are ready when a
    // test reads them after End.
    m_pfnFinish();
    for (uint32_t vb : m_aBuffers) m_pRenderer->DeleteVertexBuffer(vb);
    m_aBuffers.clear();
    m_pRenderer->EndRender();
  }

  float Depth(int x, int y) {
    // Depths lie between 0 and 1, so -1 gives away a read that delivered nothing.
    float d = -1;
    m_pfnReadPixels(x, y, 1, 1, 0x1902 /* DEPTH_COMPONENT */, 0x1406 /* FLOAT */, &d);
    return d;
  }
  bool Lit(int x, int y) {
    unsigned char px[4] = {};
    m_pfnReadPixels(x, y, 1, 1, 0x1908 /* RGBA */, 0x1401 /* UNSIGNED_BYTE */, px);
    // Looks at green alone, which suits the tests that draw with the material colour (0, 1, 0)
    // over black.
    return px[1] > 128;
  }

  // The colour under a pixel, 0 to 255 each.
  EVec3 Rgb(int x, int y) {
    unsigned char px[4] = {};
    m_pfnReadPixels(x, y, 1, 1, 0x1908 /* RGBA */, 0x1401 /* UNSIGNED_BYTE */, px);
    return EVec3(px[0], px[1], px[2]);
  }
  void ExpectRgb(int x, int y, float r, float g, float b) {
    const EVec3 c = Rgb(x, y);
    EXPECT_NEAR(r, c.x, 2) << "red at " << x << "," << y;
    EXPECT_NEAR(g, c.y, 2) << "green at " << x << "," << y;
    EXPECT_NEAR(b, c.z, 2) << "blue at " << x << "," << y;
  }
  // A 1x1 texture of one A8R8G8B8 colour, deleted by TearDown.
  HTEXTURE SolidTexture(uint32_t argb) {
    HTEXTURE tex = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 1, 1, 1, 0);
    EXPECT_NE(0u, (unsigned)tex);
    uint32_t* t = static_cast<uint32_t*>(m_pRenderer->LockTexture(tex, 0, nullptr, false, (CUBEMAPFACE)-1, true));
    EXPECT_NE(nullptr, t);
    if (t) *t = argb;
    m_pRenderer->UnlockTexture(tex, 0, false, (CUBEMAPFACE)-1);
    m_aTextures.push_back(tex);
    return tex;
  }
  void TearDown() override {
    // Textures have to go while the renderer still exists, so this comes before the base TearDown,
    // and the stages are released first. After a skipped SetUp there is no renderer and the list
    // is empty.
    if (m_pRenderer) {
      m_pRenderer->SetTextureStages(nullptr, 0);
      for (HTEXTURE t : m_aTextures) m_pRenderer->DeleteTexture(t, true);
    }
    ShaderConstantsTest::TearDown();
  }

  ReadPixelsFn m_pfnReadPixels = nullptr;
  FinishFn m_pfnFinish = nullptr;
  std::vector<uint32_t> m_aBuffers;
  std::vector<HTEXTURE> m_aTextures;
};

struct PictureNormalVertex {
  float x, y, z, nx, ny, nz;
};

// A plane 4 units in front of the camera fills the window; the depth it
// leaves is the projection's depth d squeezed into the sky box's slice or
// scaled below it.
TEST_F(ShaderPictures, ProjectionDepthPerRenderDomain) {
  const uint32_t vs = m_pShaders->GetLinkedShader(0, 0, 0, 0);
  const uint32_t ps = m_pShaders->GetPixelShader(kGPS_DiffuseColor);
  ASSERT_NE(0u, vs);
  ASSERT_NE(0u, ps);
  m_State.m_mCameraProjection = MatrixPerspectiveProjection(60, 1, 1, 100);
  const EVec4 clip = m_State.m_mCameraProjection.MulVec4(EVec4(0, 0, -4, 1));
  const float d = clip.z / clip.w;
  EXPECT_NEAR(300.0f / 396.0f, d, 1e-5f);  // (100 * 4 - 100) / (99 * 4)
  const PictureNormalVertex plane[4] = {
      {-100, -100, -4, 0, 0, 1}, {100, -100, -4, 0, 0, 1}, {-100, 100, -4, 0, 0, 1}, {100, 100, -4, 0, 0, 1}};
  const struct Case {
    int domain;
    // With d = 0.7576 the scene stores 0.75 and the sky box 0.9976. The sky slice is 0.01 deep,
    // and the tolerance of 0.001 is fine enough to see a position inside it. Domain 2 is treated
    // like the scene.
    float stored;
  } cases[] = {{0, 0.99f * d}, {1, 0.99f + 0.01f * d}, {2, 0.99f * d}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "render domain " << c.domain);
    // The sky box ignores where the camera stands.
    m_State.m_mCameraView = c.domain == 1 ? MatrixTranslate(0, 0, 50) : EMat4();
    m_State.m_iRenderDomain = c.domain;
    Begin(true);
    uint32_t vb = Buffer(kVBFORMAT_POSITION_NORMAL, plane);
    m_pConstants->SetMaterialVertexConstants(EVec4(0, 1, 0, 1));
    m_pConstants->SetProjectionVertexConstants();
    m_pRenderer->SetVertexShader(vs);
    m_pRenderer->SetPixelShader(ps);
    m_pRenderer->DrawUnindexedVertexBuffers(kVBDRAWMODE_TRIANGLESTRIP, 1, &vb, 4, 0);
    End();
    // The plane faces the camera, so its depth is the same at the centre and near a corner.
    EXPECT_NEAR(c.stored, Depth(32, 32), 0.001f);
    EXPECT_NEAR(c.stored, Depth(3, 60), 0.001f);
    EXPECT_TRUE(Lit(32, 32));
  }
}

// A quad on joint-skinned vertices lands where its joints move it: the
// 16x16-pixel square at (16, 16) moves by the weighted joint offsets, at
// 32 pixels per clip unit.
TEST_F(ShaderPictures, SkinnedQuadMovesWithItsJoints) {
  const uint32_t vs = m_pShaders->GetLinkedShader(2, 0, 0, 1);
  const uint32_t ps = m_pShaders->GetPixelShader(kGPS_DiffuseColor);
  ASSERT_NE(0u, vs);
  ASSERT_NE(0u, ps);
  const EMat4 joints[3] = {EMat4(), MatrixTranslate(0.5f, 0.25f, 0), MatrixTranslate(-0.5f, 0, 0)};
  const EMat4* table[3] = {&joints[0], &joints[1], &joints[2]};
  m_State.m_ppJointSkinning = table;
  m_State.m_iJointTableSize = 3;
  const PictureNormalVertex quad[4] = {
      {-0.5f, -0.5f, 0.5f, 0, 0, 1}, {0, -0.5f, 0.5f, 0, 0, 1}, {-0.5f, 0, 0.5f, 0, 0, 1}, {0, 0, 0.5f, 0, 0, 1}};
  struct UV {
    float u, v;
  };
  const UV uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // Joint indices as a colour: red names the first joint, green the second.
  struct JointRef {
    uint32_t indices;
    float weight;
  };
  const struct Case {
    int first, second;
    // Weight of the first joint; the second one gets the rest. In the last case 0.75 of (0.5,
    // 0.25) is (0.375, 0.1875), and at 32 pixels per unit that is 12 and 6.
    float weight;
    int dx, dy;
  } cases[] = {
      {0, 0, 1.0f, 0, 0},    // identity
      {1, 0, 1.0f, 16, 8},   // (0.5, 0.25) whole
      {1, 2, 0.5f, 0, 4},    // half of (0.5, 0.25) and half of (-0.5, 0)
      {0, 1, 0.25f, 12, 6},  // a quarter of identity, three quarters of joint 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "joints " << c.first << ", " << c.second << " weight " << c.weight);
    // Red is bits 16 to 23 of the packed colour and green bits 8 to 15, so joints 1 and 2 give
    // 0x00010200.
    const uint32_t indices = (uint32_t)c.first << 16 | (uint32_t)c.second << 8;
    const JointRef refs[4] = {{indices, c.weight}, {indices, c.weight}, {indices, c.weight}, {indices, c.weight}};
    Begin(false);
    // The order of the array is the order of the streams: positions and normals, texture
    // coordinates, joint references.
    uint32_t vbs[3] = {Buffer(kVBFORMAT_POSITION_NORMAL, quad), Buffer(kVBFORMAT_TEXCOORD0, uv),
                       Buffer(kVBFORMAT_TEXCOORD67, refs)};
    m_pConstants->SetMaterialVertexConstants(EVec4(0, 1, 0, 1));
    m_pConstants->SetProjectionVertexConstants();
    m_pConstants->SetHWSkinningConstants(3);
    m_pRenderer->SetVertexShader(vs);
    m_pRenderer->SetPixelShader(ps);
    m_pRenderer->DrawUnindexedVertexBuffers(kVBDRAWMODE_TRIANGLESTRIP, 3, vbs, 4, 0);
    End();
    // The moved square covers x0 to x0 + 15 and likewise in y. Two opposite corners are probed
    // just inside, and each of the four sides just outside, so a wrong size is noticed as well as
    // a wrong position.
    const int x0 = 16 + c.dx, y0 = 16 + c.dy;
    EXPECT_TRUE(Lit(x0 + 1, y0 + 1));
    EXPECT_TRUE(Lit(x0 + 14, y0 + 14));
    EXPECT_FALSE(Lit(x0 - 2, y0 + 8));
    EXPECT_FALSE(Lit(x0 + 17, y0 + 8));
    EXPECT_FALSE(Lit(x0 + 8, y0 - 2));
    EXPECT_FALSE(Lit(x0 + 8, y0 + 17));
  }
}
// A window-filling quad facing +z, lit per vertex by one point light through
// the point-light module: every corner sees the light at distance sqrt(3)
// under N.L = 1/sqrt(3), so the colour is the material colour times
// (ambient + light colour x (1/sqrt(3)) / (1 + 0.5 sqrt(3))).
TEST_F(ShaderPictures, VertexPointLightColoursTheQuad) {
  const uint32_t vs = m_pShaders->GetLinkedShader(0, 2, 0, 0);
  const uint32_t ps = m_pShaders->GetPixelShader(kGPS_DiffuseColor);
  ASSERT_NE(0u, vs);
  ASSERT_NE(0u, ps);
  const PictureNormalVertex quad[4] = {{-1, -1, 0, 0, 0, 1}, {1, -1, 0, 0, 0, 1}, {-1, 1, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 1}};
  ELight light;
  light.m_vColor = EVec3(1, 0.5f, 0.25f);
  light.m_fConstantAtten = 1;
  light.m_fLinearAtten = 0.5f;
  ELightBlock block;
  block.m_apLights[0] = &light;
  block.m_afVisibility[0] = 1;
  block.m_iLightCount = 1;
  m_Scene.m_vAmbientColor = EVec3(0.1f, 0.1f, 0.1f);
  // 0.5774 / 1.8660 is about 0.309. With the ambient part the first case expects (0.409, 0.255,
  // 0.177), or roughly (104, 65, 45) when read back.
  const float lit = (1 / sqrtf(3)) / (1 + 0.5f * sqrtf(3));
  const struct Case {
    float lightZ;
    EVec4 material;
    float r, g, b;  // expected, 0 to 1
  } cases[] = {
      {1, EVec4(1, 1, 1, 1), 0.1f + lit, 0.1f + 0.5f * lit, 0.1f + 0.25f * lit},
      {1, EVec4(1, 0.5f, 1, 1), 0.1f + lit, 0.5f * (0.1f + 0.5f * lit), 0.1f + 0.25f * lit},
      {-1, EVec4(1, 1, 1, 1), 0.1f, 0.1f, 0.1f},  // behind the surface: ambient only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "light z " << c.lightZ << ", material green " << c.material.y);
    // The block holds a pointer to this light, so moving the light here is enough for the next
    // setter call to see it.
    light.m_vPosition = EVec3(0, 0, c.lightZ);
    Begin(false);
    uint32_t vb = Buffer(kVBFORMAT_POSITION_NORMAL, quad);
    m_pConstants->SetVertexLightingConstants(&block, 0, c.material, false, false);
    m_pRenderer->SetVertexShader(vs);
    m_pRenderer->SetPixelShader(ps);
    m_pRenderer->DrawUnindexedVertexBuffers(kVBDRAWMODE_TRIANGLESTRIP, 1, &vb, 4, 0);
    End();
    ExpectRgb(32, 32, 255 * c.r, 255 * c.g, 255 * c.b);
    // The second pixel lies near a corner. All four vertices have the same colour, so the quad
    // must be evenly lit.
    ExpectRgb(3, 60, 255 * c.r, 255 * c.g, 255 * c.b);
  }
}

// The screen-rectangle geometry and the four-tap texture module carry the
// unit square onto a rectangle given in pixels from the top left, and the
// filter pixel shader averages its four stages.
TEST_F(ShaderPictures, BlitRectangleAveragesFourTextures) {
  const uint32_t vs = m_pShaders->GetLinkedShader(5, 0, 0, 10);
  const uint32_t ps = m_pShaders->GetPixelShader(kGPS_FilterBlit);
  ASSERT_NE(0u, vs);
  ASSERT_NE(0u, ps);
  struct ScreenVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  const ScreenVertex square[4] = {{0, 0, 0, 0xFFFFFFFFu, 0, 0},
                                  {1, 0, 0, 0xFFFFFFFFu, 1, 0},
                                  {0, 1, 0, 0xFFFFFFFFu, 0, 1},
                                  {1, 1, 0, 0xFFFFFFFFu, 1, 1}};
  ETextureStageState stages[4];
  // Three stages carry one channel each, 240 red, 120 green and 80 blue, and the fourth adds 40 to
  // all of them. The average is (280, 160, 120) / 4 = (70, 40, 30), and a stage left out or used
  // twice would change it.
  const uint32_t colours[4] = {0xFFF00000u, 0xFF007800u, 0xFF000050u, 0xFF282828u};
  for (int i = 0; i < 4; ++i) {
    stages[i].m_hTexture = SolidTexture(colours[i]);
    stages[i].m_eFilterMode = kFILTERMODE_POINT;
    stages[i].m_eMipFilterMode = kFILTERMODE_NONE;
  }
  // A rectangle 16 wide and 40 high at (8, 4) from the top left of the 64x64
  // window: read back from the bottom, it covers x 8-24 and y 20-60.
  const float sizeX = 16, sizeY = 40, posX = 8, posY = 4, screen = 64;
  // Scale and offset from the unit square to clip space, with y turned over because pixels count
  // from the top. Here they are (0.5, -1.25) and (-0.75, 0.875): x runs from -0.75 to -0.25, which
  // is pixel 8 to 24, and y from 0.875 down to -0.375, pixel 60 to 20.
  const EVec4 rect[2] = {EVec4(2 * sizeX / screen, -2 * sizeY / screen, 1, 1),
                         EVec4(2 * posX / screen - 1, -2 * posY / screen + 1, 0, 0)};
  EVec4 taps[8];
  // Four scales of 1 followed by four offsets of 0, so all four taps read the same, unshifted
  // coordinate. They go into the registers right behind the two of the rectangle.
  for (int i = 0; i < 4; ++i) taps[i] = EVec4(1, 1, 1, 1), taps[4 + i] = EVec4(0, 0, 0, 0);
  Begin(false);
  uint32_t vb = Buffer(kVBFORMAT_POSITION_COLOR_TEXCOORD0, square);
  m_pConstants->SetMaterialVertexConstants(EVec4(1, 1, 1, 1));
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS, rect, 2);
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS + 2, taps, 8);
  m_pRenderer->SetVertexShader(vs);
  m_pRenderer->SetPixelShader(ps);
  m_pRenderer->SetTextureStages(stages, 4);
  m_pRenderer->DrawUnindexedVertexBuffers(kVBDRAWMODE_TRIANGLESTRIP, 1, &vb, 4, 0);
  End();
  ExpectRgb(16, 40, (240 + 40) / 4.0f, (120 + 40) / 4.0f, (80 + 40) / 4.0f);
  ExpectRgb(9, 21, 70, 40, 30);
  ExpectRgb(23, 59, 70, 40, 30);
  // One point each below, above, left and right of the rectangle, where the cleared black must
  // remain.
  const int outside[4][2] = {{16, 10}, {16, 62}, {4, 40}, {28, 40}};
  for (const auto& p : outside) ExpectRgb(p[0], p[1], 0, 0, 0);
}

// Blend shapes move the quad by the weighted sum of its targets' offsets,
// times the blend factor, before the (identity) joint places it.
TEST_F(ShaderPictures, BlendShapesMoveTheQuad) {
  const uint32_t vs = m_pShaders->GetLinkedShader(4, 0, 0, 1);
  const uint32_t ps = m_pShaders->GetPixelShader(kGPS_DiffuseColor);
  ASSERT_NE(0u, vs);
  ASSERT_NE(0u, ps);
  const PictureNormalVertex quad[4] = {
      {-0.5f, -0.5f, 0.5f, 0, 0, 1}, {0, -0.5f, 0.5f, 0, 0, 1}, {-0.5f, 0, 0.5f, 0, 0, 1}, {0, 0, 0.5f, 0, 0, 1}};
  struct UV {
    float u, v;
  };
  const UV uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  struct JointRef {
    uint32_t indices;
    float weight;
  };
  const JointRef refs[4] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};  // joint 0 whole
  // Target offsets of every vertex: (0.5, 0), (0, 0.25), (0.25, 0.25), (-0.25, 0).
  const float offsets[4][2] = {{0.5f, 0}, {0, 0.25f}, {0.25f, 0.25f}, {-0.25f, 0}};
  PictureNormalVertex targets[4][4];
  for (int t = 0; t < 4; ++t)
    for (int v = 0; v < 4; ++v) targets[t][v] = {offsets[t][0], offsets[t][1], 0, 0, 0, 0};
  const struct Case {
    // The shift is the weighted sum times the factor. Weights (0, 0, 1, 1) give (0.25, 0.25) +
    // (-0.25, 0) = (0, 0.25), or 8 pixels up. Weights (0.5, 0, 0, 1) cancel out, so even a factor
    // of 2 leaves the quad in place.
    float w[4], factor;
    int dx, dy;  // pixels, 32 per clip unit
  } cases[] = {
      {{0, 0, 0, 0}, 1, 0, 0},
      {{1, 0, 0, 0}, 1, 16, 0},
      {{0, 1, 0, 0}, 0.5f, 0, 4},
      {{0, 0, 1, 1}, 1, 0, 8},
      {{0.5f, 0, 0, 1}, 2, 0, 0},
      {{0, 0, 0, 1}, 1, -8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "weights " << c.w[0] << " " << c.w[1] << " " << c.w[2] << " " << c.w[3]
                                      << " factor " << c.factor);
    Begin(false);
    uint32_t vbs[7] = {Buffer(kVBFORMAT_POSITION_NORMAL, quad), Buffer(kVBFORMAT_TEXCOORD0, uv),
                       Buffer(kVBFORMAT_TEXCOORD67, refs),      Buffer(kVBFORMAT_BLEND1, targets[0]),
                       Buffer(kVBFORMAT_BLEND2, targets[1]),    Buffer(kVBFORMAT_BLEND3, targets[2]),
                       Buffer(kVBFORMAT_BLEND4, targets[3])};
    m_pConstants->SetMaterialVertexConstants(EVec4(0, 1, 0, 1));
    m_pConstants->SetProjectionVertexConstants();
    m_pConstants->SetHWSkinningConstants(1);
    // The second group of four weights has no targets in this draw. The large value 9 would push
    // the quad far off if the shader mixed those weights in.
    m_pConstants->SetBlendShapeConstants(c.w[0], c.w[1], c.w[2], c.w[3], 9, 9, 9, 9, c.factor);
    m_pRenderer->SetVertexShader(vs);
    m_pRenderer->SetPixelShader(ps);
    m_pRenderer->DrawUnindexedVertexBuffers(kVBDRAWMODE_TRIANGLESTRIP, 7, vbs, 4, 0);
    End();
    const int x0 = 16 + c.dx, y0 = 16 + c.dy;
    EXPECT_TRUE(Lit(x0 + 1, y0 + 1));
    EXPECT_TRUE(Lit(x0 + 14, y0 + 14));
    EXPECT_FALSE(Lit(x0 - 2, y0 + 8));
    EXPECT_FALSE(Lit(x0 + 17, y0 + 8));
    EXPECT_FALSE(Lit(x0 + 8, y0 - 2));
    EXPECT_FALSE(Lit(x0 + 8, y0 + 17));
  }
}
// The layered-fog pass draws the fog as alpha over the surface: 1 - F, F the
// distance layer times the height layer, from the registers the fog setter
// writes. Blended over black, a pixel shows the fog colour times 1 - F. The
// eye stands at distance 3 from every corner of the window-filling quad,
// and the height layer is linear over it, so the vertex values interpolate
// exactly.
TEST_F(ShaderPictures, LayeredFogAlphaFromDistanceAndHeight) {
  const uint32_t vs = m_pShaders->GetLinkedShader(0, 10, 0, 0);
  const uint32_t ps = m_pShaders->GetPixelShader(kGPS_DiffuseColor);
  ASSERT_NE(0u, vs);
  ASSERT_NE(0u, ps);
  m_pRenderer->m_DeviceSupport.m_bFog = true;
  const PictureNormalVertex quad[4] = {{-1, -1, 0, 0, 0, 1}, {1, -1, 0, 0, 0, 1}, {-1, 1, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 1}};
  // A corner at (1, 1, 0) is sqrt(1 + 1 + 7) = 3 away from this eye.
  m_State.m_vCameraPosition = EVec3(0, 0, sqrtf(7));
  // Turns a window row into the height at the centre of its pixels: row 32 gives 32.5 / 32 - 1 =
  // 0.0156, and row 60 gives 0.8906.
  auto heightAt = [](int row) { return (row + 0.5f) / 32 - 1; };
  const struct Case {
    bool heightLayer;
    int row;
    // Distance 3 in a layer from 0 to 10 gives the factor 0.7, hence 0.3 without the height layer.
    // That layer falls from 1 at height 2 to 0 at height -2, so its factor is (height + 2) / 4. At
    // row 32 this is 0.504, and the fog is 1 - 0.7 x 0.504 = 0.647.
    float fog;  // 1 - F
  } cases[] = {
      {false, 32, 0.3f},
      {false, 60, 0.3f},
      {true, 32, 1 - 0.7f * (heightAt(32) + 2) / 4},
      {true, 60, 1 - 0.7f * (heightAt(60) + 2) / 4},
      {true, 3, 1 - 0.7f * (heightAt(3) + 2) / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "height layer " << c.heightLayer << ", row " << c.row);
    m_Scene.m_aFogLayers[0] = {true, 0, 10};
    m_Scene.m_aFogLayers[1] = {c.heightLayer, 2, -2};
    Begin(false);
    ERenderState state;
    state.m_eBlendMode = kBLENDMODE_ALPHA_BLEND;
    state.m_eCullMode = kCULL_NONE;
    state.m_bAlphaTestEnable = false;
    state.m_bZEnable = false;
    // Replaces the decal state that Begin has set, because the fog reaches the picture through its
    // alpha.
    m_pRenderer->SetRenderState(&state);
    uint32_t vb = Buffer(kVBFORMAT_POSITION_NORMAL, quad);
    m_pConstants->SetMaterialVertexConstants(EVec4(1, 0.5f, 0.25f, 1));
    m_pConstants->SetProjectionVertexConstants();
    m_pConstants->SetFogVertexConstants();
    m_pRenderer->SetVertexShader(vs);
    m_pRenderer->SetPixelShader(ps);
    m_pRenderer->DrawUnindexedVertexBuffers(kVBDRAWMODE_TRIANGLESTRIP, 1, &vb, 4, 0);
    End();
    // The factors are the fog colour (1, 0.5, 0.25) in steps of 255. Over black, blending leaves
    // colour times alpha, so a fog of 0.3 reads as about (77, 38, 19).
    ExpectRgb(40, c.row, 255 * c.fog, 127.5f * c.fog, 63.75f * c.fog);
  }
}
#endif

}  // namespace
