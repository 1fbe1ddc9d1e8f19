/*
 * Runs a whole game through a FrontEndDriver and checks that what the tests feed in, such as step
 * lengths, keys, pointer motion and clicks, comes out in the application's clocks, in a test
 * page's accept count and in the texts recorded from a frame. The fixture writes the preferences
 * and the string table first, then starts the game and adds its page to the running menu. Input
 * set on the driver is seen by the next frame run, so each check follows a Frame call. A separate
 * test makes a start fail and then runs a second game in the same process.
 */
#include "FrontEndDriver.h"

#include <gtest/gtest.h>

#include <string>

#include "Game/PCGameApp.h"
#include "Game/UIMenu.h"
#include "TWUtil/tests/FileTestSupport.h"
#include "VERirezo/Font.h"

namespace {

// A page on the title page's place that writes a looked-up line and
// counts the accepts that reach it.
class TextPage : public EMenuPage {
public:
  // The name is the key by which the tests make this page current with
  // SetCurrentPage("DriverText").
  TextPage() { SetPageName("DriverText"); }
  void RenderMenu() override {
    EFont* pFont = gGameApp->GetFont(gGameApp->m_iMainFont);
    if (pFont) pFont->DisplayText2(100.0f, 200.0f, gGameApp->LookupLocalizedString("/GLZD900TO/"), 0);
  }
  void ItemSelected() override { ++m_nAccepts; }
  int m_nAccepts = 0;
};

class Driver : public ::testing::Test {
protected:
  // The display check comes before the start, so a machine without one skips the test. Google Test
  // still runs TearDown after a skip, which is why TearDown asks whether the game started.
  void SetUp() override {
    m_Driver.AddPrefs("main_menu 1\n");
    ASSERT_TRUE(m_Driver.WriteStringTable("English", "GLOBAL", "Global.StringTable.Global.GLZD900TO = 'Hello camp'\n"));
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    ASSERT_TRUE(m_Driver.Start()) << Joined();
    m_Driver.Menu().AddMenuToIterator(&m_Page);
  }
  void TearDown() override {
    // Members are destroyed in reverse order, m_Page before m_Driver, so the title page is made
    // current again while the test's page still exists.
    if (m_Driver.Started()) m_Driver.Menu().GetMainMenu()->SetCurrentPage("MainMenu");
  }
  std::string Joined() const {
    std::string s;
    for (const std::string& t : m_Driver.Traces()) s += t + "\n";
    return s;
  }

  FrontEndDriver m_Driver;
  TextPage m_Page;
};

// A start that fails part way (SDL's video driver without OpenGL), in the
// test program's own process: the driver says which step failed and why,
// so does the game's output, once; the half-started game shuts down without
// a word about what it never made; and a game started after it in the same
// process starts and runs its frames.
TEST(DriverStart, AFailedStartNamesItsStepAndAGameStartedAfterItRuns) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const char* kSAID = "loading OpenGL: SDL_GL_LoadLibrary() failed: ";
  testing::internal::CaptureStderr();
  {
    FrontEndDriver failing;
    {
      // The override lasts only to the end of this inner block, so the second game below starts
      // with the ordinary video driver.
      filetest::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
      EXPECT_FALSE(failing.Start());
    }
    EXPECT_FALSE(failing.Started());
    // A find result of 0 means the failure begins with this text; the reason SDL appends after it
    // is left open.
    EXPECT_EQ(0u, failing.StartFailure().find(kSAID)) << failing.StartFailure();
    ASSERT_FALSE(failing.Traces().empty());
    EXPECT_EQ("start-up failed: " + failing.StartFailure(), failing.Traces().back());
    EXPECT_FALSE(failing.Start()) << "a failed start is not tried again on the same game";
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // Each search resumes one character past the last hit, so the loop counts every occurrence and
  // ends at npos.
  size_t said = 0;
  for (size_t at = err.find("Start-up failed: "); at != std::string::npos; at = err.find("Start-up failed: ", at + 1))
    ++said;
  EXPECT_EQ(1u, said) << err;
  EXPECT_NE(std::string::npos, err.find(std::string("Start-up failed: ") + kSAID)) << err;
  EXPECT_EQ(std::string::npos, err.find("AnimManager was not initialized")) << err;

  FrontEndDriver next;
  next.AddPrefs("main_menu 1\n");
  ASSERT_TRUE(next.Start()) << next.StartFailure();
  ASSERT_TRUE(next.SettleLauncher());
  // Settling the launcher has already run frames, so the count is compared with its value here and
  // not with zero.
  const int frames = next.App().m_iFrameCount;
  next.Frames(3);
  EXPECT_EQ(frames + 3, next.App().m_iFrameCount);
}

TEST_F(Driver, StepsBothClocks) {
  ASSERT_TRUE(m_Driver.SettleLauncher());
  PCGameApp& app = m_Driver.App();
  const int frames = app.m_iFrameCount;
  const double sim = app.GetSimElapsedTime();
  // The first argument is the real step in milliseconds, the second the simulated step in seconds:
  // 25 ms gives a real delta of 0.025 while the world moves 0.5 s.
  m_Driver.Frame(25.0f, 0.5f);
  EXPECT_EQ(frames + 1, app.m_iFrameCount);
  EXPECT_FLOAT_EQ(0.025f, app.GetRealDeltaTime());
  EXPECT_FLOAT_EQ(0.5f, app.GetSimDeltaTime());
  EXPECT_NEAR(sim + 0.5, app.GetSimElapsedTime(), 1e-6);
  m_Driver.Frame(40.0f, 0.0f);
  EXPECT_FLOAT_EQ(0.04f, app.GetRealDeltaTime());
  EXPECT_EQ(0.0f, app.GetSimDeltaTime()) << "the world stood still";
  EXPECT_EQ(1.0f, app.m_DebugHooks.GameSpeed) << "and runs again after";
  m_Driver.Frame(20.0f);
  EXPECT_FLOAT_EQ(0.02f, app.GetSimDeltaTime()) << "the game's own step follows the real one";
}

TEST_F(Driver, ReadsBackTheTextsAPageDraws) {
  ASSERT_TRUE(m_Driver.SettleLauncher());
  EXPECT_FALSE(m_Driver.ShowsText("Hello camp")) << "the title page shows itself";
  m_Driver.Menu().GetMainMenu()->SetCurrentPage("DriverText");
  m_Driver.Frame();
  ASSERT_TRUE(m_Driver.ShowsText("Hello camp")) << "the string table's line in the sample font";
  for (const OverlayRecorder::Text& t : m_Driver.Texts()) {
    if (t.text != "Hello camp") continue;
    EXPECT_EQ(100.0f, t.x);
    EXPECT_EQ(200.0f, t.y);
  }
  m_Driver.Frame();
  // The page draws one line a frame, so two frames gathered together would give 2 here.
  EXPECT_EQ(1u, m_Driver.Texts().size()) << "each frame's own read-back";
}

TEST_F(Driver, KeysReachTheShownPage) {
  EMainPage* title = m_Driver.Menu().GetMainMenu();
  title->SetStarted(true);
  title->SetCurrentPage("DriverText");
  m_Driver.Key(SDLK_RETURN, true);
  m_Driver.Frame(16.0f);
  EXPECT_EQ(1, m_Page.m_nAccepts);
  m_Driver.Frame(16.0f);
  EXPECT_EQ(1, m_Page.m_nAccepts) << "held, not pressed again";
  m_Driver.Key(SDLK_RETURN, false);
  // 40 frames of 16 ms hold the key up for 640 ms before the second press.
  m_Driver.Frames(40, 16.0f);  // past the menus' press debounce
  m_Driver.Key(SDLK_RETURN, true);
  m_Driver.Frame(16.0f);
  EXPECT_EQ(2, m_Page.m_nAccepts);
}

// A left click is an accept only with the pointer over a box a page
// registered; the pointer moves by the mouse's motion.
TEST_F(Driver, PointerAndButtonsGoThroughTheMouse) {
  EMainPage* title = m_Driver.Menu().GetMainMenu();
  title->SetStarted(true);
  title->SetCurrentPage("DriverText");
  m_Driver.SetPointer(EVec2(100.0f, 100.0f));
  m_Driver.MoveMouse(2, 1);
  m_Driver.SetMouseButtons(SDL_BUTTON(1));
  m_Driver.Frame(16.0f);
  const EVec2 moved = *m_Driver.App().GetMousePoint();
  // Only the direction is checked, because the distance for a motion of (2, 1) depends on the
  // game's mouse speed.
  EXPECT_GT(moved.x, 100.0f) << "to the right, by the mouse's speed";
  EXPECT_GT(moved.y, 100.0f) << "down";
  EXPECT_EQ(0, m_Page.m_nAccepts) << "a click over no box";
  m_Driver.Frame(16.0f);
  EXPECT_EQ(moved, *m_Driver.App().GetMousePoint()) << "the motion is read once";
  m_Driver.SetMouseButtons(0);
  m_Driver.Frames(40, 16.0f);

  // Starts at -1 so that the 4, the box's own number, can only have come from the hit.
  int over = -1;
  EMenuBox box(&over, 4, false, false, nullptr);
  box.m_Box = EBox2(EVec2(90.0f, 90.0f), EVec2(140.0f, 140.0f));
  GetMenuHitBoxes().AddData(box);
  m_Driver.MoveMouse(1, 1);
  m_Driver.SetMouseButtons(SDL_BUTTON(1));
  m_Driver.Frame(16.0f);
  EXPECT_EQ(4, over);
  EXPECT_EQ(1, m_Page.m_nAccepts) << "a click over the box";
  m_Driver.SetMouseButtons(0);
}

}  // namespace
