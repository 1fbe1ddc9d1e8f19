// The level-change native: which requests reach the application, with which
// scene file path, and which are refused.
#include "Game/PCGameApp.h"
#include "ScriptVMTestUtil.h"

namespace {

class ScriptLevelFuncsTest : public ScriptVMTest {
protected:
  void SetUp() override {
    ScriptVMTest::SetUp();
    gGameApp = &app;
    app.m_bNewLevelRequested = false;
    app.m_szRequestedLevel[0] = '\0';
    WriteFile("levels/SAMP.plb", "scene");
    WriteFile("levels/deep/ROOM.plb", "scene");
    WriteFile("levels/x.plb", "scene");
  }
  void TearDown() override {
    app.GetPrefs().m_bDvdEnvironment = false;
    ScriptVMTest::TearDown();
  }
  PCGameApp app;
};

TEST_F(ScriptLevelFuncsTest, RequestsTheLevelWhenItsSceneFileOpens) {
  const struct {
    const char* call;
    bool dvd;
    const char* requested;  // null: nothing requested
  } cases[] = {
      {"LoadNewLevel('SAMP')", false, "workresource\\levels\\SAMP.plb"},
      {"LoadNewLevel('workresource/levels/deep/ROOM.plb')", false, "workresource\\levels\\deep\\ROOM.plb"},
      {"LoadNewLevel('levels\\\\SAMP.plb')", false, "levels\\SAMP.plb"},
      {"LoadNewLevel('levels/x.plb')", false, nullptr},  // a one-letter level name: the application refuses it
      {"LoadNewLevel('NONE')", false, nullptr},
      {"LoadNewLevel('NONE')", true, "workresource\\levels\\NONE.plb"},  // packed data: no look first
      {"LoadNewLevel()", false, nullptr},
      {"LoadNewLevel('SAMP', 2)", false, nullptr},
      {"LoadNewLevel({})", false, nullptr},
  };
  for (const auto& c : cases) {
    app.m_bNewLevelRequested = false;
    app.m_szRequestedLevel[0] = '\0';
    app.GetPrefs().m_bDvdEnvironment = c.dvd;
    ASSERT_TRUE(Run(c.call)) << c.call;
    EXPECT_EQ(c.requested != nullptr, app.m_bNewLevelRequested) << c.call;
    if (c.requested) {
      EXPECT_STREQ(c.requested, app.m_szRequestedLevel) << c.call;
    }
  }
  EXPECT_EQ(1, CountLines("Couldn't open workresource\\levels\\NONE.plb")) << AllLines();
}

// A long path goes to the application whole, never cut into another file's
// name: a long folder is fine, a name too long to load is refused.
TEST_F(ScriptLevelFuncsTest, LongPathsAreNeverCut) {
  app.GetPrefs().m_bDvdEnvironment = true;
  const std::string folder = "workresource/" + std::string(230, 'f') + "/SAMP.plb";
  ASSERT_TRUE(Run(("LoadNewLevel('" + folder + "')").c_str()));
  ASSERT_TRUE(app.m_bNewLevelRequested);
  EXPECT_EQ("workresource\\" + std::string(230, 'f') + "\\SAMP.plb", app.m_szRequestedLevel);

  app.m_bNewLevelRequested = false;
  ASSERT_TRUE(Run(("LoadNewLevel('" + std::string(250, 'A') + "')").c_str()));
  EXPECT_FALSE(app.m_bNewLevelRequested);
  EXPECT_EQ(1, CountLines("not loaded: a level name has at most 50 characters")) << AllLines();
}

}  // namespace
