// The sound natives as scripts call them, on a sound manager that records
// what it is asked.
#include "ScriptVMTestUtil.h"
#include "TWSound/SoundManager.h"

namespace {
// Cues by name: "Chime" is 0x51, "Drone" 0x52 (music); a cue plays until
// the test stops it.
class CueRecorder : public ESoundManager {
public:
  uint32_t GetSoundCue(const char* szName) override {
    m_aLookups.push_back(szName);
    if (!strcmp(szName, "Chime")) return 0x51;
    if (!strcmp(szName, "Drone")) return 0x52;
    return 0;
  }
  int PlaySoundCue(uint32_t uiCue, uint32_t uiSource, bool bIgnoreDistance) override {
    m_aPlays.push_back({uiCue, uiSource, bIgnoreDistance});
    m_uPlaying = uiCue;
    return 700 + (int)m_aPlays.size();
  }
  bool SoundCueIsPlaying(uint32_t uiCue) override { return uiCue == m_uPlaying; }
  bool IsSoundCueInCategory(uint32_t uCue, SOUNDCATEGORY eCategory) override {
    return uCue == 0x52 && eCategory == kSOUNDCAT_MUSIC;
  }
  void StopSoundCue(uint32_t uCue, uint32_t uSource, uint32_t uInstance) override {
    m_aStops.push_back({uCue, uSource, uInstance != 0});
    if (uCue == m_uPlaying) m_uPlaying = 0;
  }
  void SetActive(bool b) { m_bActive = b; }

  struct Play {
    uint32_t cue, source;
    bool ignoreDistance;
  };
  std::vector<Play> m_aPlays, m_aStops;
  std::vector<std::string> m_aLookups;
  uint32_t m_uPlaying = 0;
};
}  // namespace

class ScriptSoundFuncsTest : public ScriptVMTest {
protected:
  void SetUp() override {
    ScriptVMTest::SetUp();
    m_pPrevSound = m_HostApp.m_pSoundManager;
    m_HostApp.m_pSoundManager = &m_Sound;
    m_Sound.SetActive(true);
    m_iPrevLoaded = m_HostApp.m_iLevelLoadedState;
    m_HostApp.m_iLevelLoadedState = 0;
  }
  void TearDown() override {
    m_HostApp.m_pSoundManager = m_pPrevSound;
    m_HostApp.m_iLevelLoadedState = m_iPrevLoaded;
    ScriptVMTest::TearDown();
  }
  CueRecorder m_Sound;
  ESoundManager* m_pPrevSound = nullptr;
  int m_iPrevLoaded = 0;
};

TEST_F(ScriptSoundFuncsTest, LoadSoundGivesTheCueOrAllBitsWhileSoundIsOff) {
  ASSERT_TRUE(Run("gChime = LoadSound('Chime') gNone = LoadSound('Nothing')"));
  EXPECT_EQ(1.0f, Num("IDsAreEqual(gChime, LoadSound('Chime')) and 1 or 0"));
  lua_getglobal(L, "gChime");
  EXPECT_EQ(0x51u, (uint32_t)lua_toid(L, -1));
  lua_getglobal(L, "gNone");
  EXPECT_EQ(0u, (uint32_t)lua_toid(L, -1));
  lua_pop(L, 2);

  m_Sound.SetActive(false);
  const size_t lookups = m_Sound.m_aLookups.size();
  ASSERT_TRUE(Run("gOff = LoadSound('Chime') gNil = (LoadSound(nil) == nil) and 1 or 0"));
  lua_getglobal(L, "gOff");
  EXPECT_EQ(0xFFFFFFFFu, (uint32_t)lua_toid(L, -1));
  lua_pop(L, 1);
  EXPECT_EQ(lookups, m_Sound.m_aLookups.size());  // an inactive manager is not asked
  EXPECT_EQ(1.0f, Num("gNil"));
  EXPECT_EQ(1, CountLines("ERROR: Can't load a null sound."));
}

TEST_F(ScriptSoundFuncsTest, PlaySoundPlaysWithoutPositionAndGivesTheInstance) {
  struct Case {
    const char* call;
    bool plays;
    const char* trace;  // null: none
  } const cases[] = {
      {"PlaySound(nil, LoadSound('Chime'))", true, nullptr},
      {"PlaySound(nil, 'Chime')", true, "argument 2 is string (not a handle) - doing slow lookup for 'Chime'"},
      {"PlaySound(nil, LoadSound('Chime'), 0, 0.5)", true, nullptr},  // wait 0.5 truncates to no wait
      {"PlaySound(nil, LoadSound('Nothing'))", false, nullptr},
      {"PlaySound(nil, {})", false, nullptr},
      {"PlaySound(nil)", false, "invalid # of arguments (need 2-6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    m_Lines.clear();
    m_Sound.m_aPlays.clear();
    ASSERT_TRUE(Run((std::string("gInstance = ") + c.call).c_str()));
    ASSERT_EQ(c.plays ? 1u : 0u, m_Sound.m_aPlays.size());
    if (c.plays) {
      EXPECT_EQ(0x51u, m_Sound.m_aPlays[0].cue);
      EXPECT_EQ(0u, m_Sound.m_aPlays[0].source);
      EXPECT_FALSE(m_Sound.m_aPlays[0].ignoreDistance);
      lua_getglobal(L, "gInstance");
      EXPECT_EQ(701u, (uint32_t)lua_toid(L, -1));
      lua_pop(L, 1);
    } else {
      EXPECT_EQ(1.0f, Num("(gInstance == nil) and 1 or 0"));
    }
    if (c.trace) {
      EXPECT_EQ(1, CountLines(c.trace)) << AllLines();
    }
    EXPECT_EQ(0, CountLines("Should not play a sound")) << AllLines();
  }
}

TEST_F(ScriptSoundFuncsTest, PlaySoundWhileTheLevelBeginsIsReportedAndPlayed) {
  for (int state : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(state);
    m_HostApp.m_iLevelLoadedState = state;
    m_Lines.clear();
    m_Sound.m_aPlays.clear();
    ASSERT_TRUE(Run("PlaySound(nil, LoadSound('Chime'))"));
    EXPECT_EQ(1u, m_Sound.m_aPlays.size());
    const bool bBeginning = state == 1 || state == 4;
    EXPECT_EQ(bBeginning ? 1 : 0,
              CountLines("Should not play a sound before onPostBeginLevel. Sound id = 0x00000051"))
        << AllLines();
  }
}

TEST_F(ScriptSoundFuncsTest, PlaySoundWithWaitResumesTheThreadOnceTheCueHasStopped) {
  WriteClass("test.Bell",
             "  o.initialState = function(self)\n"
             "    self.instance = PlaySound(nil, LoadSound('Chime'), 0, 1)\n"
             "    self.done = 1\n"
             "    self:SetState(nil)\n"
             "  end");
  ASSERT_NE(nullptr, vm.CreateScriptObject("test.Bell", "bell", nullptr, nullptr, false, false, true, false));
  for (int frame = 0; frame < 3; ++frame) {
    Frames(1);
    EXPECT_EQ(0.0f, Num("gLSO.bell.done or 0")) << frame;
  }
  m_Sound.m_uPlaying = 0;  // the chime has ended
  Frames(1);
  EXPECT_EQ(1.0f, Num("gLSO.bell.done or 0"));
  ASSERT_TRUE(Run("gInstance = gLSO.bell.instance"));
  lua_getglobal(L, "gInstance");
  EXPECT_EQ(701u, (uint32_t)lua_toid(L, -1));
  lua_pop(L, 1);
  EXPECT_EQ(1u, m_Sound.m_aPlays.size());

  // Outside a script thread a waiting call cannot wait: no result, and the
  // cue plays on.
  ASSERT_TRUE(Run("gWaited = (PlaySound(nil, LoadSound('Chime'), 0, 1) == nil) and 1 or 0"));
  EXPECT_EQ(1.0f, Num("gWaited"));
  EXPECT_EQ(0x51u, m_Sound.m_uPlaying);
  EXPECT_EQ(1, CountLines("Yield not allowed without a thread"));
}

TEST_F(ScriptSoundFuncsTest, IsSoundPlayingFollowsTheCueUntilStopSound) {
  ASSERT_TRUE(Run("gBefore = IsSoundPlaying(LoadSound('Chime')) PlaySound(nil, LoadSound('Chime'))\n"
                  "gDuring = IsSoundPlaying(LoadSound('Chime')) gOther = IsSoundPlaying(LoadSound('Drone'))"));
  EXPECT_EQ(0.0f, Num("gBefore"));
  EXPECT_EQ(1.0f, Num("gDuring"));
  EXPECT_EQ(0.0f, Num("gOther"));
  ASSERT_TRUE(Run("StopSound(LoadSound('Chime')) gAfter = IsSoundPlaying(LoadSound('Chime'))"));
  EXPECT_EQ(0.0f, Num("gAfter"));
  ASSERT_EQ(1u, m_Sound.m_aStops.size());
  EXPECT_EQ(0x51u, m_Sound.m_aStops[0].cue);
  EXPECT_EQ(0u, m_Sound.m_aStops[0].source);
}
