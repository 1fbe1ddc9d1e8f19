// Sound timelines of sound events on the recording driver, cycled by the
// test: seamless detection, drawn delays, pauses, whole-timeline loops and
// what damaged track lists do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NonTW/IAUDEng/CSoundTimeline.h"
#include "NonTW/IAUDEng/tests/ContentTestSupport.h"

namespace {

using contenttest::ContentRuntimeTest;
using contenttest::EventList;

// One record of the trck chunk. Timeline writes the kind as a fourcc and then the four numbers in
// the order they are declared here, so the field order must match the order of the text it builds.
struct TimelineTrack {
  const char* kind;
  uint32_t event, start, delayMin, delayMax;
};

class SoundTimelineTest : public ContentRuntimeTest {
 protected:
  // Events of the given lengths and a timeline of the tracks.
  CSoundTimeline* Timeline(const std::vector<uint32_t>& lengths, const std::vector<TimelineTrack>& tracks,
                           uint32_t independent = 0, const std::string& extra = "") {
    // Event i lasts lengths[i] ms. A track may name an event index that has no list here, as the
    // duration test does with event 7.
    std::string lists;
    for (uint32_t i = 0; i < lengths.size(); ++i) lists += EventList(i, AddSample(lengths[i]));
    lists += " LIST sdtl\n  chunk stin u32 " + std::to_string(independent) + "\n";
    // With no tracks the trck chunk is left out altogether instead of being written empty.
    if (!tracks.empty()) {
      lists += "  chunk trck";
      for (const TimelineTrack& t : tracks)
        lists += std::string(" fourcc ") + t.kind + " u32 " + std::to_string(t.event) + " " + std::to_string(t.start) +
                 " " + std::to_string(t.delayMin) + " " + std::to_string(t.delayMax);
      lists += "\n";
    }
    lists += extra + " end\n";
    return Bank(lists)->GetSoundTimeline(0);
  }
  // Millisecond of each driver track's first start, -1 when it never started.
  struct Run {
    std::vector<int32_t> results;
    std::vector<int64_t> firstStart;
    int32_t loops;
  };
  // Opens a voice with one driver track per timeline track, starts the object, then ticks and
  // cycles it until a cycle returns 0 or the periods run out. Timeline track k is read as driver
  // track k; that holds because voices take the lowest free tracks first and the voice is closed
  // again before returning.
  Run Play(CSoundTimeline* t, int32_t loops, int periods, int pauseAt = -1, int pauseFor = 0) {
    // With the driver reporting nothing as playing, a track counts as ended as soon as its
    // computed end time has passed.
    render.playing = false;
    uint32_t n = t->GetNumTracks();
    // A request for zero tracks gets no handle, so an empty timeline runs with a null voice and
    // must not close one at the end.
    void* voice = n ? OpenVoice(n) : nullptr;
    void* inst = nullptr;
    t->InitObject(&inst);
    // The log is cleared here and not after the run, so that note and the counts a test makes
    // after Play see this run's starts alone.
    render.calls.clear();
    t->StartObject(voice, nullptr, inst, (uint32_t)loops, nullptr);
    Run r{{}, std::vector<int64_t>(n, -1), loops};
    auto note = [&] {
      // The space after the number keeps track 1 from matching track 10.
      for (uint32_t k = 0; k < n; ++k)
        if (r.firstStart[k] < 0 && Count("PlayTracks " + std::to_string(k) + " ") > 0) r.firstStart[k] = Now();
    };
    // Taken before the first tick, this catches the tracks that StartObject itself starts, at the
    // unchanged clock.
    note();
    for (int i = 0; i < periods; ++i) {
      // The clock runs for pauseFor periods without a cycle, so 300 means 3000 ms of pause.
      if (i == pauseAt) {
        t->PauseObject(voice, inst);
        Tick(pauseFor);
        t->RestartObject(voice, inst);
      }
      Tick();
      int32_t result = t->CycleObject(voice, &r.loops, inst, nullptr);
      r.results.push_back(result);
      note();
      if (result == 0) break;
    }
    t->ReleaseObject(inst);
    if (voice) vc->CloseVoiceHandle(voice);
    return r;
  }
};

TEST_F(SoundTimelineTest, TracksLastingWithinTenMillisecondsLoopOnTheirOwn) {
  // The lengths differ by 5 ms, so each track is started once with the driver's loop flag. The
  // pair further down differs by 20 ms and has to be restarted together.
  CSoundTimeline* t = Timeline({2000, 2005}, {{"snde", 0, 0, 0, 0}, {"snde", 1, 0, 0, 0}});
  ASSERT_NE(t, nullptr);
  Run r = Play(t, 2, 10);
  EXPECT_TRUE(t->IsSeamless());
  EXPECT_EQ(Count("PlayTracks 0 loop 1"), 1);
  EXPECT_EQ(Count("PlayTracks 1 loop 1"), 1);

  CSoundTimeline* apart = Timeline({2000, 2020}, {{"snde", 0, 0, 0, 0}, {"snde", 1, 0, 0, 0}});
  // One loop means two passes of 2020 ms, so 700 periods leave ample room for the end at about
  // 4040 ms.
  Run whole = Play(apart, 1, 700);
  EXPECT_FALSE(apart->IsSeamless());
  EXPECT_EQ(Count("PlayTracks 0 loop 0"), 2) << "started again as a whole";
  EXPECT_EQ(Count("PlayTracks 1 loop 0"), 2);
  // A result of 2 marks a period in which a new pass began. Result i is read after i + 1 ticks, so
  // the index times 10 is one period short of the elapsed time, which the tolerance absorbs.
  std::vector<size_t> restarts;
  for (size_t i = 0; i < whole.results.size(); ++i)
    if (whole.results[i] == 2) restarts.push_back(i);
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_NEAR((double)restarts[0] * 10, 2020.0, 20.0) << "after the longer track ended";
  EXPECT_EQ(whole.results.back(), 0);
  EXPECT_NEAR((double)whole.results.size() * 10, 4040.0, 40.0);
}

// The track starts at the first period at or after its drawn offset.
TEST_F(SoundTimelineTest, DelayedTracksStartWithinTheirDrawnDelay) {
  CSoundTimeline* t = Timeline({50, 50}, {{"snde", 0, 0, 0, 0}, {"snde", 1, 500, 0, 100}});
  std::vector<int64_t> starts;
  for (unsigned seed : {1u, 7u, 42u, 1234u, 99999u, 5u}) {
    srand(seed);
    uint32_t t0 = Now();
    Run r = Play(t, 0, 80);
    EXPECT_EQ(r.firstStart[0], (int64_t)t0);
    ASSERT_GE(r.firstStart[1], 0);
    // The offset is 500 plus a draw from 0 to 100, and waiting for the next 10 ms period can add
    // up to 10 more, hence the bound of 610.
    int64_t at = r.firstStart[1] - t0;
    EXPECT_GE(at, 500);
    EXPECT_LE(at, 610);
    starts.push_back(at);
  }
  EXPECT_NE(*std::min_element(starts.begin(), starts.end()), *std::max_element(starts.begin(), starts.end()))
      << "the delay is drawn";
}

TEST_F(SoundTimelineTest, APauseDelaysTheWaitingTracks) {
  CSoundTimeline* t = Timeline({50, 50}, {{"snde", 0, 0, 0, 0}, {"snde", 1, 500, 0, 0}});
  uint32_t t0 = Now();
  // The pause comes before period 10, with the second track still waiting. Its 500 ms offset plus
  // 300 periods of 10 ms gives 3500.
  Run r = Play(t, 0, 100, 10, 300);
  ASSERT_GE(r.firstStart[1], 0);
  EXPECT_NEAR((double)(r.firstStart[1] - t0), 3500.0, 10.0);
}

TEST_F(SoundTimelineTest, IndependentLoopsGiveADelayedTrackItsOwnCount) {
  CSoundTimeline* t = Timeline({100, 100}, {{"snde", 0, 0, 0, 0}, {"snde", 1, 200, 0, 0}}, 1);
  // Thirty periods end at 300 ms. Track 1 starts at 200 and its three passes of 100 ms last until
  // 500, so the timeline is still running at the final cycle.
  Run r = Play(t, 2, 30);
  EXPECT_EQ(Count("PlayTracks 0 loop 1"), 1);
  EXPECT_EQ(Count("PlayTracks 1 loop 1"), 1);
  EXPECT_NE(r.results.back(), 0);
}

// Damaged track lists: a maximum below the minimum, a track of another
// kind, tracks spread over two chunks; and no tracks at all.
TEST_F(SoundTimelineTest, OddTrackListsStillPlayAndEnd) {
  // With a maximum of 200 below the minimum of 300 the minimum is used whatever the seed: 100 +
  // 300 = 400 ms.
  CSoundTimeline* backwards = Timeline({50}, {{"snde", 0, 100, 300, 200}});
  for (unsigned seed : {3u, 4u}) {
    srand(seed);
    uint32_t t0 = Now();
    Run r = Play(backwards, 0, 60);
    EXPECT_NEAR((double)(r.firstStart[0] - t0), 400.0, 10.0);
  }

  CSoundTimeline* mixed = Timeline({50}, {{"snde", 0, 0, 0, 0}, {"sdqu", 0, 100, 0, 0}});
  Run r = Play(mixed, 0, 100);
  EXPECT_EQ(r.results.back(), 0) << "the other kind counts as ended once due";
  EXPECT_LT(r.results.size(), 20u);

  // The records of the sttk chunk carry an event and a start but no delay range. Its two tracks
  // add to the one from trck, which makes three.
  CSoundTimeline* split = Timeline({50}, {{"snde", 0, 0, 0, 0}}, 0,
                                   "  chunk sttk fourcc snde u32 0 30 fourcc snde u32 0 60\n");
  EXPECT_EQ(split->GetTrackCount(), 3);
  EXPECT_EQ(split->GetNumTracks(), 3u);
  Run all = Play(split, 0, 30);
  EXPECT_GE(all.firstStart[2], 0);

  CSoundTimeline* empty = Timeline({}, {});
  EXPECT_EQ(empty->GetNumTracks(), 0u);
  // Three loops are asked for, yet the first cycle already returns 0 because there is nothing to
  // repeat.
  Run none = Play(empty, 3, 10);
  EXPECT_EQ(none.results, (std::vector<int32_t>{0}));
}

TEST_F(SoundTimelineTest, DurationsAndTheWriter) {
  CSoundTimeline* t = Timeline({2000, 300}, {{"snde", 0, 0, 0, 0}, {"snde", 1, 1000, 50, 400}, {"snde", 7, 0, 0, 0}});
  uint32_t lo = 0, hi = 0;
  t->GetMinMaxDuration(&lo, &hi);
  // The low value comes from track 1: start 1000 + least delay 50 + length 300 = 1350. The high
  // value is track 0's 2000, above track 1's latest end of 1000 + 400 + 300 = 1700. The track
  // naming event 7 shows in neither.
  EXPECT_EQ(lo, 1350u);
  EXPECT_EQ(hi, 2000u);
  std::vector<uint8_t> first = iaudtest::Archive(t);
  // owned.back() must still be the bank that Timeline built, so the reload comes before the new
  // bank is pushed.
  IAUDContentBank* again = iaudtest::SaveAndReload(owned.back(), dir, "again.icb");
  owned.push_back(again);
  ASSERT_NE(again->GetSoundTimeline(0), nullptr);
  EXPECT_EQ(iaudtest::Archive(again->GetSoundTimeline(0)), first);
}

}  // namespace
