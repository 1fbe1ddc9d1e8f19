// A waiting PlaySound end to end: the game's sound manager on OpenAL Soft's
// null output, with banks written by mkriff, plays a cue on a scripted
// entity while the script thread that asked for it waits, frame by frame,
// until the cue has stopped by itself.
#include <chrono>
#include <string>
#include <thread>

#include "ScriptWorldFixture.h"
#include "TWSound/IAUDSoundManager/IAUDSoundManager.h"
#include "TWSound/IAUDSoundManager/tests/SoundManagerTestSupport.h"

namespace {

class ScriptSoundPlaybackTest : public ScriptWorldTest {};

TEST_F(ScriptSoundPlaybackTest, AWaitingPlaySoundReturnsTheInstanceOnceTheCueHasStopped) {
  WriteClass("test.Bell",
             "  o.initialState = function(self)\n"
             "    self.instance = PlaySound(self, LoadSound('Jump'), 0, 1)\n"
             "    self.done = 1\n"
             "    self:SetState(nil)\n"
             "  end");
  // The manager, its banks and the entity live in the child process of the
  // scenario only.
  soundtest::InSoundFolder("null", "", [&](const AudioDrvTest::SRun&) {
    EIAUDSoundManager* pManager = new EIAUDSoundManager(true, false);
    ASSERT_TRUE(pManager->IsActive());
    ASSERT_NE(0u, pManager->RegisterMemoryWaveBank("WorkResource\\Sounds\\CommonFX.isb", true));
    ASSERT_NE(0u, pManager->LoadSoundBank("WorkResource\\Sounds\\commonfx.icb", true));
    const uint32_t uJump = pManager->GetSoundCue("Jump");
    ASSERT_NE(0u, uJump);
    app.m_pSoundManager = pManager;

    EMeshEntity* pBell = Make("Bell", EVec3(0, 0, 0), "test.Bell");
    // Each game frame services the manager with the frame's step, then runs
    // the scripts. The thread resumes in the first frame that finds the cue
    // stopped, and in no earlier one.
    const float kStep = 1.0f / 60.0f;
    int iFrames = 0;
    bool bPlaying = false, bDone = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!bDone) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the cue never ended";
      if (iFrames > 0) pManager->DoWork(kStep);
      bPlaying = pManager->SoundCueIsPlaying(uJump);
      Frames(1);
      ++iFrames;
      bDone = Num("gLSO.Bell.done or 0") == 1.0f;
      if (iFrames == 1) {
        ASSERT_FALSE(bDone) << "the cue has just started";
        ASSERT_TRUE(pManager->SoundCueIsPlaying(uJump));
      } else if (!bDone) {
        ASSERT_TRUE(bPlaying) << "frame " << iFrames;
      }
      std::this_thread::yield();
    }
    EXPECT_FALSE(bPlaying) << "resumed while the cue played";
    EXPECT_GT(iFrames, 2);
    EXPECT_FALSE(pManager->SoundCueIsPlaying(uJump));

    // The result is the instance of the cue that stopped, played on the
    // entity's own sound source.
    ASSERT_TRUE(Run("gInstance = gLSO.Bell.instance"));
    lua_getglobal(L, "gInstance");
    const uint32_t uInstance = (uint32_t)lua_toid(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(0u, uInstance);
    ASSERT_NE(0u, pBell->GetSoundSource());
    char szStopped[128];
    snprintf(szStopped, sizeof(szStopped), "Cue 'Jump'(cue: %08x src: %08x inst: %08x) stopped", uJump,
             pBell->GetSoundSource(), uInstance);
    EXPECT_TRUE(soundtest::Traced(szStopped)) << szStopped;
    EXPECT_EQ(nullptr, pManager->GetChannel(uInstance));

    app.m_pSoundManager = nullptr;
    delete pManager;
  });
}

}  // namespace
