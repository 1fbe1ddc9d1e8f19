// A group's gain changed on the game thread while the scheduler's tick, on
// its own thread, ends the sound whose voice is being given the new gain.
// The driver below has a real exclusive mode (a recursive mutex, as the
// OpenAL driver's). The first level the game thread sends runs one tick on
// another thread and waits until that tick has either run to its end or is
// held at the exclusive mode: a gain change that does not keep the tick out
// lets it close the voice under the game thread's feet.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "NonTW/IAUDEng/CPlayer.h"
#include "NonTW/IAUDEng/IAUDApi.h"
#include "NonTW/IAUDEng/IAUDResourceManager.h"
#include "NonTW/IAUDEng/IAUDVoiceController.h"
#include "NonTW/IAUDEng/tests/PlayerTestSupport.h"

namespace {

using playertest::ScriptedContent;

class LockingRender : public playertest::LevelRender {
 public:
  void BeginExclusiveMode() override {
    if (!m_lock.try_lock()) {
      {
        std::lock_guard<std::mutex> g(m_state);
        if (std::this_thread::get_id() == m_tickThread) m_tickHeld = true;
      }
      m_changed.notify_all();
      m_lock.lock();
    }
    LevelRender::BeginExclusiveMode();
  }
  void EndExclusiveMode() override {
    LevelRender::EndExclusiveMode();
    m_lock.unlock();
  }
  void SetTrackLevel(long track, float level) override {
    if (m_armed && std::this_thread::get_id() == m_gameThread) {
      m_armed = false;
      RunTickAside();
    }
    LevelRender::SetTrackLevel(track, level);
  }

  // The next level sent from this thread runs a tick on another one.
  void ArmTick() {
    JoinTick();
    m_gameThread = std::this_thread::get_id();
    m_armed = true;
    m_tickStarted = m_tickDone = m_tickHeld = false;
  }
  // Waits for the tick started by the armed level to end; whether it had to
  // wait for the exclusive mode.
  bool JoinTick() {
    if (m_tick.joinable()) m_tick.join();
    return m_tickHeld;
  }
  bool TickRan() const { return m_tickStarted; }

 private:
  void RunTickAside() {
    std::unique_lock<std::mutex> g(m_state);
    m_tickStarted = true;
    m_tick = std::thread([this] {
      {
        std::lock_guard<std::mutex> start(m_state);
        m_tickThread = std::this_thread::get_id();
      }
      proc();
      {
        std::lock_guard<std::mutex> done(m_state);
        m_tickDone = true;
      }
      m_changed.notify_all();
    });
    m_changed.wait(g, [this] { return m_tickDone || m_tickHeld; });
  }

  std::recursive_mutex m_lock;
  std::mutex m_state;
  std::condition_variable m_changed;
  std::thread m_tick;
  std::thread::id m_gameThread, m_tickThread;
  bool m_armed = false, m_tickStarted = false, m_tickDone = false, m_tickHeld = false;
};

class GroupGainRaceTest : public ::testing::Test {
 protected:
  void SetUp() override { new IAUDResourceManager(&render); }
  void TearDown() override {
    render.JoinTick();
    IAUDResourceManager::ReleaseAll();
    delete m_papiResourceManager;
    m_papiResourceManager = nullptr;
  }
  LockingRender render;
};

// Sounds of one and of several tracks, in the group or in none (their voices
// are then left alone), each ending on the tick that races the gain change.
TEST_F(GroupGainRaceTest, ASoundEndingOnTheTickWhileItsGroupGainChanges) {
  struct Case {
    uint32_t tracks;
    bool inGroup;
  };
  const Case cases[] = {{1, true}, {2, true}, {4, true}, {2, false}};
  int32_t group = IAUDResourceManager::AddGroup(reinterpret_cast<const uint16_t*>(u"effects"));
  int32_t other = IAUDResourceManager::AddGroup(reinterpret_cast<const uint16_t*>(u"voices"));
  void* handle = reinterpret_cast<void*>((uintptr_t)group + 1);
  // The group's handful of players, all ending on the next tick; the player
  // under test is the last made, the first in the list and so the first
  // to be given the gain.
  float gain = 1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tracks << " tracks, " << (c.inGroup ? "in the group" : "in another group"));
    ScriptedContent content(nullptr, c.tracks);
    content.SetGroupIndex(c.inGroup ? group : other);
    content.cyclesToPlay = 1;  // the first cycle ends it
    ScriptedContent bystander(nullptr, 1);
    bystander.SetGroupIndex(group);
    bystander.cyclesToPlay = -1;
    CPlayer keeps;
    keeps.AttachPrimaryContent(&bystander);
    keeps.StartPlayer();
    CPlayer ends;
    ends.AttachPrimaryContent(&content);
    ends.StartPlayer();
    IAUDVoiceController* vc = IAUDResourceManager::GetVoiceController();
    void* voice = ends.GetPrimaryVoice();
    ASSERT_TRUE(vc->IsHandleValid(voice));
    long firstTrack = vc->GetVoiceTrack(voice, 0);

    gain = gain == 0.5f ? 0.25f : 0.5f;
    render.levelLog.clear();
    render.ArmTick();
    ASSERT_EQ(apiSetGroupGain(handle, gain), kIAUD_OK);
    bool held = render.JoinTick();
    ASSERT_TRUE(render.TickRan());
    EXPECT_TRUE(held) << "the tick ran while the gain was being applied";

    // The tick ran afterwards: the sound ended and its voice is closed; the
    // new gain reached the voice of each player in the group before that.
    EXPECT_EQ(ends.GetPrimaryVoice(), nullptr);
    EXPECT_FALSE(vc->IsHandleValid(voice));
    EXPECT_EQ(ends.GetPlayerStatus(), CPlayer::kStopped);
    EXPECT_EQ(keeps.GetPlayerStatus(), CPlayer::kPlaying);
    std::vector<playertest::LevelSent> sent = render.For(firstTrack);
    if (c.inGroup) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_FLOAT_EQ(sent.front().level, gain);
    } else {
      EXPECT_TRUE(sent.empty());
    }
    std::vector<playertest::LevelSent> kept = render.For(vc->GetVoiceTrack(keeps.GetPrimaryVoice(), 0));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FLOAT_EQ(kept.front().level, gain);
    ends.AttachPrimaryContent(nullptr);
    keeps.AttachPrimaryContent(nullptr);
  }
}

// A handle that its owner has already closed is not touched by the gain
// change: the controller looks it up among the open ones first.
TEST_F(GroupGainRaceTest, AClosedHandleIsLeftAlone) {
  int32_t group = IAUDResourceManager::AddGroup(reinterpret_cast<const uint16_t*>(u"effects"));
  ScriptedContent content(nullptr, 2);
  content.SetGroupIndex(group);
  CPlayer player;
  player.AttachPrimaryContent(&content);
  player.StartPlayer();
  IAUDVoiceController* vc = IAUDResourceManager::GetVoiceController();
  void* voice = player.GetPrimaryVoice();
  ASSERT_NE(voice, nullptr);
  player.StopPlayer();
  ASSERT_FALSE(vc->IsHandleValid(voice));
  size_t before = render.trackLevels.size();
  vc->SetVoiceGroupGain(voice);
  EXPECT_EQ(render.trackLevels.size(), before);
  player.AttachPrimaryContent(nullptr);
}

}  // namespace
