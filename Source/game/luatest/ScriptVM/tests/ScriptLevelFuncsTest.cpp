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
      {"LoadNewLevel('levels/x.plb')", false, "levels\\x.plb"},  // a one-letter level name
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

TEST_F(ScriptLevelFuncsTest, LongPathsAreCutTo199Characters) {
  app.GetPrefs().m_bDvdEnvironment = true;
  const std::string name(250, 'A');
  ASSERT_TRUE(Run(("LoadNewLevel('" + name + "')").c_str()));
  ASSERT_TRUE(app.m_bNewLevelRequested);
  const std::string want = ("workresource\\levels\\" + name).substr(0, 199);
  EXPECT_EQ(want, app.m_szRequestedLevel);
}

}  // namespace
