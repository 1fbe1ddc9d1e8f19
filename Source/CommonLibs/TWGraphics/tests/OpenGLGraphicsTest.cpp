// The entry-point table, extension detection and the start-up checks that
// depend on them.
#include <gtest/gtest.h>

#include <string>

#include "RendererTestSupport.h"
#include "TWGraphics/OpenGLGraphics.h"
#include "TWGraphics/Renderer.h"

using rtest::hooks;

namespace {

// Any blank separates names, a tab included, and a null or empty list holds none. One failed hit
// must not end the search: in the sixth case the name is first found at offset 0, where "_ext"
// follows it, and only the second hit has a blank or the list's end on both sides.
TEST(ExtensionListed, MatchesWholeBlankSeparatedNamesOnly) {
  struct Case {
    const char* list;
    const char* name;
    bool listed;
  } cases[] = {
      {"GL_A GL_B GL_C", "GL_B", true},
      {"GL_A GL_B GL_C", "GL_C", true},
      {"GL_A\tGL_B", "GL_B", true},
      {"GL_B", "GL_B", true},
      {"  GL_B  ", "GL_B", true},
      // A longer name that begins with the wanted one, listed first.
      {"GL_ARB_point_sprite_ext GL_ARB_point_sprite", "GL_ARB_point_sprite", true},
      {"GL_ARB_point_sprite_ext", "GL_ARB_point_sprite", false},
      // The wanted name as the tail of a longer one.
      {"XGL_ARB_point_sprite", "GL_ARB_point_sprite", false},
      {"GL_A GL_C", "GL_B", false},
      {"", "GL_B", false},
      {nullptr, "GL_B", false},
  };
  // A null list is swapped for "(null)" in the message, since a null char pointer must not be
  // streamed.
  for (const Case& c : cases)
    EXPECT_EQ(c.listed, EOpenGLRenderer::ExtensionListed(c.list, c.name))
        << "'" << (c.list ? c.list : "(null)") << "' / " << c.name;
}

// A bare OpenGL window with the test lookup in front of SDL's.
class EntryPoints : public ::testing::Test {
protected:
  // The skip comes first so that no SDL call is made without a display. The hooks go in before the
  // window is opened and stay until TearDown, so every Load of a test sees them.
  void SetUp() override {
    SKIP_WITHOUT_DISPLAY();
    rtest::InstallHooks();
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    ASSERT_NE(nullptr, SDL_SetVideoMode(64, 64, 0, SDL_OPENGL)) << SDL_GetError();
    const GLubyte* (*getString)(GLenum) =
        reinterpret_cast<const GLubyte* (*)(GLenum)>(SDL_GL_GetProcAddress("glGetString"));
    // Copied before a test replaces the extension list, so that tests can add names to the
    // driver's own list or cut names out of it.
    m_Real = reinterpret_cast<const char*>(getString(GL_EXTENSIONS));
  }
  // GoogleTest calls this even when SetUp skipped or failed, so both calls here can run without
  // their counterparts having run.
  void TearDown() override {
    rtest::RemoveHooks();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Loads a fresh table and returns what it printed.
  std::string Load(bool expected) {
    ::testing::internal::CaptureStderr();
    // The result is kept until the capture has ended. The check can then quote the loader's
    // output, and its own failure text isn't captured along with it.
    bool ok = m_GL.LoadEntryPoints();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(expected, ok) << err;
    return err;
  }

  std::string m_Real;
  // GoogleTest builds a new fixture for each test, so no table carries over from one test to the
  // next. Within a test, a second Load fills this same object again and must replace what the
  // first one left.
  EOpenGLRenderer m_GL;
};

// The empty output is the strict part. A missing function of an optional group still lets the load
// succeed, but it prints a line, so a true result alone wouldn't show that every group is
// complete.
TEST_F(EntryPoints, LoadsEverythingTheDriverOffers) {
  std::string err = Load(true);
  EXPECT_EQ("", err);
  EXPECT_TRUE(m_GL.supports_GL_ARB_point_sprite());
  EXPECT_TRUE(m_GL.supports_GL_ARB_point_parameters());
  EXPECT_TRUE(m_GL.supports_GL_ARB_sampler_objects());
  EXPECT_TRUE(m_GL.supports_GL_ARB_occlusion_query());
  EXPECT_NE(nullptr, m_GL.glGetString(GL_VERSION));
}

// Anisotropic filtering is used wherever the driver offers it, except on
// llvmpipe, where it can stall a frame for minutes.
TEST_F(EntryPoints, AnisotropicFilteringIsOffOnlyOnTheSoftwareRasterizer) {
  // Kept in a local so that the pointer from c_str() stays valid through both loads below.
  const std::string ext = m_Real + " GL_EXT_texture_filter_anisotropic";
  hooks().extensions = ext.c_str();
  struct Case {
    const char* renderer;
    bool anisotropic;
  };
  // Both names contain "LLVM 15.0.6", so a check for LLVM alone would also turn the filtering off
  // for the second one. Only "llvmpipe" tells them apart.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", true},
  };
  for (const Case& c : cases) {
    hooks().renderer = c.renderer;
    Load(true);
    EXPECT_EQ(c.anisotropic, m_GL.supports_GL_EXT_texture_filter_anisotropic()) << c.renderer;
  }
}

TEST_F(EntryPoints, AMissingCoreFunctionFailsAndClearsTheTable) {
  hooks().hidden = {"glDepthRange"};
  std::string err = Load(false);
  EXPECT_EQ(
      "Missing OpenGL entry point 'glDepthRange' for 'OpenGL'\n"
      "ERROR: Missing required core OpenGL functions\n",
      err);
  // The support flags must read false after a failed load, even for an extension that the driver
  // lists.
  EXPECT_FALSE(m_GL.supports_GL_ARB_vertex_buffer_object());
  // Loading again once the function is back works.
  hooks().hidden.clear();
  Load(true);
}

// The extension is still listed here, so two messages are due: one for the function that can't be
// found and one for the required group that is lost with it.
TEST_F(EntryPoints, AMissingRequiredExtensionFunctionNamesItAndFails) {
  hooks().hidden = {"glBlitFramebufferEXT"};
  std::string err = Load(false);
  EXPECT_EQ(
      "Missing OpenGL entry point 'glBlitFramebufferEXT' for 'GL_EXT_framebuffer_blit'\n"
      "ERROR: Missing required OpenGL extensions:\n"
      "    - GL_EXT_framebuffer_blit\n",
      err);
}

TEST_F(EntryPoints, WithoutS3TCTheStartFailsNamingIt) {
  // The added blanks let the search below find the name at either end of the list, and keep it
  // from hitting a longer name that begins or ends the same way.
  std::string ext = " " + m_Real + " ";
  size_t at = ext.find(" GL_EXT_texture_compression_s3tc ");
  ASSERT_NE(std::string::npos, at);
  // Only the leading blank goes with the name. The trailing one stays to part the neighbours: " A
  // X B " becomes " A B ".
  ext.erase(at, strlen(" GL_EXT_texture_compression_s3tc"));
  hooks().extensions = ext.c_str();
  std::string err = Load(false);
  EXPECT_EQ("ERROR: Missing required OpenGL extensions:\n    - GL_EXT_texture_compression_s3tc\n", err);
}

TEST_F(EntryPoints, ARequiredExtensionPrecededByALongerNameStillCounts) {
  // The longer name comes first; a plain substring search would stop there.
  std::string ext = "GL_EXT_texture_compression_s3tc_srgb " + m_Real;
  hooks().extensions = ext.c_str();
  Load(true);
}

// In contrast to a required group, the load goes on: one line names the function, its group is
// switched off and an unrelated group stays on.
TEST_F(EntryPoints, AMissingOptionalFunctionTurnsOnlyItsGroupOff) {
  hooks().hidden = {"glSamplerParameterfv"};
  std::string err = Load(true);
  EXPECT_EQ("Missing OpenGL entry point 'glSamplerParameterfv' for 'GL_ARB_sampler_objects'\n", err);
  EXPECT_FALSE(m_GL.supports_GL_ARB_sampler_objects());
  EXPECT_TRUE(m_GL.supports_GL_ARB_occlusion_query());
}

TEST_F(EntryPoints, WithBothBufferRangeExtensionsOnlyTheARBOneStaysOn) {
  // Mesa offers no Apple extension; list one and serve its functions.
  std::string ext = m_Real + " GL_APPLE_flush_buffer_range";
  hooks().extensions = ext.c_str();
  Load(true);
  EXPECT_TRUE(m_GL.supports_GL_ARB_map_buffer_range());
  EXPECT_FALSE(m_GL.supports_GL_APPLE_flush_buffer_range());

  // Without the ARB one the Apple group is kept.
  std::string apple = " " + m_Real + " ";
  size_t at = apple.find(" GL_ARB_map_buffer_range ");
  ASSERT_NE(std::string::npos, at);
  apple.erase(at, strlen(" GL_ARB_map_buffer_range"));
  // The list still ends in the blank added above, so the name can follow directly.
  apple += "GL_APPLE_flush_buffer_range";
  hooks().extensions = apple.c_str();
  Load(true);
  EXPECT_FALSE(m_GL.supports_GL_ARB_map_buffer_range());
}

// ---------------------------------------------------------------------------
// Start-up failures of the whole renderer.

class StartUpFailure : public rtest::RendererFixture {};

// A failed start has to undo what it did, down to the window and the global renderer pointer,
// because the same process starts again further down.
TEST_F(StartUpFailure, AMissingCoreFunctionFailsTheStartAndLeavesNoRenderer) {
  hooks().hidden = {"glViewport"};
  ::testing::internal::CaptureStderr();
  bool ok = Start(320, 240);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  // Searched for rather than compared whole, since a full start may print other lines too.
  EXPECT_NE(std::string::npos, err.find("Missing OpenGL entry point 'glViewport' for 'OpenGL'\n"
                                        "ERROR: Missing required core OpenGL functions\n"))
      << err;
  EXPECT_NE(std::string::npos,
            err.find("Start-up failed: loading OpenGL's functions: the OpenGL library lacks the core function glViewport\n"))
      << err;
  EXPECT_EQ(nullptr, g_pCurrentRenderer);
  EXPECT_EQ(nullptr, SDL_GetVideoSurface()) << "the window of a failed start stays open";

  // A later start succeeds.
  hooks().hidden.clear();
  EXPECT_TRUE(Start(320, 240));
  EXPECT_EQ(m_pRenderer, g_pCurrentRenderer);
}

TEST_F(StartUpFailure, FourTextureUnitsAreNotEnough) {
  hooks().textureUnits = 4;
  ::testing::internal::CaptureStderr();
  bool ok = Start(320, 240);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_NE(std::string::npos, err.find("Not enough texture image units! (need 5, have 4)\n")) << err;
  EXPECT_NE(std::string::npos,
            err.find("Start-up failed: checking the OpenGL device: it has 4 texture image units, 5 are needed\n"))
      << err;
  EXPECT_EQ(nullptr, g_pCurrentRenderer);

  // Five is the exact minimum, so the two starts check both sides of the limit whatever the driver
  // offers.
  hooks().textureUnits = 5;
  EXPECT_TRUE(Start(320, 240));
}

}  // namespace
