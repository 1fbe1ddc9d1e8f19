// Animated-texture records stepped on a clock the test sets, and ".atx" text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/TexAnim.h"

using ::testing::HasSubstr;

namespace {

using gfxtest::AllTraces;
using gfxtest::Traces;

// Animation records are stepped by passing times in milliseconds to Advance, and the frame,
// direction and mode left in the record are compared with expected values. The later tests feed
// text to ReadATXText, which fills a record and passes frame names to a sink that only notes them,
// so no texture files are needed. Most records here run at rate 10, where one frame lasts 100 ms.
ETexAnimInfo TexAnimRecord(int frames, float rate, int mode) {
  ETexAnimInfo info;
  info.m_iNumFrames = frames;
  info.m_fFrameRate = rate;
  info.m_eMode = mode;
  return info;
}

// Frames shown at the given times, in order, on one record.
std::vector<int> Play(ETexAnimInfo info, const std::vector<float>& times) {
  // The record is a copy, so the caller's stays as it was, while the steps in one call build on
  // each other.
  std::vector<int> frames;
  for (float t : times) {
    info.Advance(t);
    frames.push_back(info.GetFrameIndex());
  }
  return frames;
}

}  // namespace

TEST(TexAnimTest, PlayModesStepByRate) {
  const std::vector<float> times = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
  struct Case {
    int mode;
    std::vector<int> frames;
  } cases[] = {
      {kANIMTEXMODE_LOOP, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}},
      {kANIMTEXMODE_LOOPONCE, {0, 1, 2, 3, 3, 3, 3, 3, 3, 3}},
      {kANIMTEXMODE_OSCILLATE, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3}},
      {kANIMTEXMODE_OSCILLATEOUTONCE, {0, 1, 2, 3, 3, 3, 3, 3, 3, 3}},
      {kANIMTEXMODE_STOP, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {42, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  // Oscillating over 4 frames repeats after 6 steps, because the end frames are not shown twice:
  // 600 ms is frame 0 again and 700 ms is frame 1. A mode value that is not known, 42 here, stays
  // on frame 0 as the stop mode does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(Play(TexAnimRecord(4, 10.0f, c.mode), times), c.frames);
  }
}

TEST(TexAnimTest, LoopFrameAtTwoHundredAndFiftyMs) {
  ETexAnimInfo info = TexAnimRecord(4, 10.0f, kANIMTEXMODE_LOOP);
  // 250 ms at rate 10 is 2.5 frames, and the record keeps the whole frame, 2. At 400 ms the count
  // is 4, which wraps to 0 even though frame 3 was never stepped on.
  info.Advance(250.0f);
  EXPECT_EQ(info.m_fCurFrame, 2.0f);
  info.Advance(400.0f);
  EXPECT_EQ(info.m_fCurFrame, 0.0f);
}

TEST(TexAnimTest, PlayOnceModesEndInStop) {
  ETexAnimInfo once = TexAnimRecord(4, 10.0f, kANIMTEXMODE_LOOPONCE);
  for (float t : {0.0f, 100.0f, 200.0f, 300.0f}) once.Advance(t);
  EXPECT_EQ(once.m_fCurFrame, 3.0f);
  EXPECT_EQ(once.m_eMode, kANIMTEXMODE_LOOPONCE);
  // Reaching the last frame at 300 ms does not end the mode. Only an Advance past it switches to
  // stop, and however late that comes, the frame remains 3.
  once.Advance(5000.0f);
  EXPECT_EQ(once.m_eMode, kANIMTEXMODE_STOP);
  EXPECT_EQ(once.m_fCurFrame, 3.0f);

  // One swing that holds frame 1 without changing its mode.
  ETexAnimInfo swing = TexAnimRecord(4, 10.0f, kANIMTEXMODE_OSCILLATEONCE);
  // Three steps lead up to frame 3 and two more back to 1, which is reached at 500 ms. Multiples
  // of 100 are exact in a float, so the loop does include 500.
  for (float t = 0; t <= 500.0f; t += 100.0f) swing.Advance(t);
  EXPECT_EQ(swing.m_fCurFrame, 1.0f);
  EXPECT_FALSE(swing.m_bForward);
  swing.Advance(700.0f);
  EXPECT_EQ(swing.m_fCurFrame, 1.0f);
  EXPECT_EQ(swing.m_eMode, kANIMTEXMODE_OSCILLATEONCE);

  // Back once starts on the last frame running backward and stops at 1.
  ETexAnimInfo back = TexAnimRecord(4, 10.0f, kANIMTEXMODE_STOP);
  back.SetPlayMode(kANIMTEXMODE_OSCILLATEBACKONCE, 1000.0f, -1);
  EXPECT_EQ(back.m_fCurFrame, 3.0f);
  EXPECT_FALSE(back.m_bForward);
  std::vector<int> frames;
  for (float t = 1000.0f; t <= 1700.0f; t += 100.0f) {
    back.Advance(t);
    frames.push_back(back.GetFrameIndex());
  }
  // Frame 3 from SetPlayMode lasts only until the first Advance. At the start time, 1000, the
  // index is 0; it climbs to 3 at 1300, returns to 1 at 1500 and holds there.
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 2, 1, 1, 1}));
  EXPECT_EQ(back.m_eMode, kANIMTEXMODE_STOP);
}

TEST(TexAnimTest, LoopTailCyclesFromTheLoopFrame) {
  ETexAnimInfo info = TexAnimRecord(5, 10.0f, kANIMTEXMODE_LOOPTAIL);
  info.m_fLoopFrame = 2.0f;
  // After frame 4 the cycle is frames 2, 3 and 4. At 800 ms, step 8, (8 - 2) mod 3 is 0, which
  // gives frame 2.
  EXPECT_EQ(Play(info, {0, 100, 200, 300, 400, 500, 600, 700, 800}), (std::vector<int>{0, 1, 2, 3, 4, 2, 3, 4, 2}));

  // For this mode the last argument is the loop frame. With 5 frames, 7 is out of range and leaves
  // the old value, -1 selects the last frame, 4, and 1 is taken as given.
  info.SetPlayMode(kANIMTEXMODE_LOOPTAIL, 0.0f, 7);
  EXPECT_EQ(info.m_fLoopFrame, 2.0f);
  info.SetPlayMode(kANIMTEXMODE_LOOPTAIL, 0.0f, -1);
  EXPECT_EQ(info.m_fLoopFrame, 4.0f);
  info.SetPlayMode(kANIMTEXMODE_LOOPTAIL, 0.0f, 1);
  EXPECT_EQ(info.m_fLoopFrame, 1.0f);
}

TEST(TexAnimTest, StillRecordsAndOddInputs) {
  // Rate 0 never moves.
  ETexAnimInfo still = TexAnimRecord(4, 0.0f, kANIMTEXMODE_LOOP);
  // A frame other than 0 is needed here, since a reset to the start would otherwise go unnoticed.
  still.m_fCurFrame = 2.0f;
  still.Advance(12345.0f);
  EXPECT_EQ(still.m_fCurFrame, 2.0f);

  // A start in the future plays as time 0.
  ETexAnimInfo future = TexAnimRecord(4, 10.0f, kANIMTEXMODE_LOOP);
  future.m_fCurFrame = 3.0f;
  future.m_fStartTime = 5000.0f;
  // The elapsed time would be 100 - 5000 = -4900 ms. It counts as 0, so the frame goes from 3 to
  // 0.
  future.Advance(100.0f);
  EXPECT_EQ(future.m_fCurFrame, 0.0f);

  // One frame in an oscillating mode always draws frame 0.
  for (int mode : {kANIMTEXMODE_OSCILLATE, kANIMTEXMODE_OSCILLATEOUTONCE, kANIMTEXMODE_OSCILLATEBACKONCE}) {
    // A swing lasts 2 * (frames - 1) steps, which is 6 for 4 frames but 0 for a single one, so
    // this is the case where there is no length to wrap by.
    ETexAnimInfo one = TexAnimRecord(1, 10.0f, mode);
    for (float t : {0.0f, 50.0f, 1000.0f}) {
      one.Advance(t);
      EXPECT_EQ(one.GetFrameIndex(), 0);
    }
  }
}

TEST(TexAnimTest, PlayModeResetsFrameAndDirection) {
  ETexAnimInfo info = TexAnimRecord(4, 10.0f, kANIMTEXMODE_OSCILLATE);
  info.m_fCurFrame = 2.0f;
  info.m_bForward = 0;
  info.SetPlayMode(kANIMTEXMODE_LOOP, 300.0f, -1);
  EXPECT_EQ(info.m_fCurFrame, 0.0f);
  EXPECT_TRUE(info.m_bForward);
  EXPECT_EQ(info.m_fStartTime, 300.0f);
  // Time counts from the new start: 400 - 300 is 100 ms, one frame.
  info.Advance(400.0f);
  EXPECT_EQ(info.m_fCurFrame, 1.0f);

  info.m_fCurFrame = 2.0f;
  // Unlike the switch to loop above, stopping keeps the frame being shown.
  info.SetPlayMode(kANIMTEXMODE_STOP, 0.0f, -1);
  EXPECT_EQ(info.m_fCurFrame, 2.0f);
  EXPECT_EQ(info.m_eMode, kANIMTEXMODE_STOP);
}

namespace {

struct FakeSink : EATXSink {
  void SetFrameCount(int count) override { frameCount = count; }
  bool LoadFrame(int index, const char* filename) override {
    indices.push_back(index);
    names.push_back(filename);
    // The call is noted before the result is given, so a frame that fails still appears in both
    // lists. Frame indices begin at 0, so the default failAt of -1 lets each one succeed.
    return failAt != index;
  }
  int frameCount = -1;
  int failAt = -1;
  std::vector<int> indices;
  std::vector<std::string> names;
};

class ATXTest : public ::testing::Test {
protected:
  void SetUp() override {
    gfxtest::StartTraces();
  }
  void TearDown() override { gfxtest::StopTraces(); }

  // Record and sink start afresh on each call, so nothing carries over between cases. It also
  // wipes failAt, so a test that wants a failing frame has to call ReadATXText itself.
  bool Read(const char* text) {
    info = ETexAnimInfo();
    sink = FakeSink();
    return ReadATXText(text, "textures\\fx\\fire.atx", "textures\\fx\\fire.dds", info, sink);
  }
  ETexAnimInfo info;
  FakeSink sink;
};

}  // namespace

TEST_F(ATXTest, ReadsFramesAndSettings) {
  // The text mixes line endings, blank lines, indentation, upper-case keys and a trailing word,
  // none of which may change the result. The unknown key and the key without a value are passed
  // over without a message.
  ASSERT_TRUE(Read("NumFrames 3\r\n\ntexture fire01.tga\ntexture fire02\n  texture sub\\fire03.dds  extra\n"
                   "framerate 12.5\nPLAYMODE OscillateOnce\nstartframe 2\nloopframe 1\nunknown key\nlonely\n"));
  EXPECT_EQ(sink.frameCount, 3);
  // Names are placed in the folder of the animation file, and one without an extension gets .dds.
  EXPECT_EQ(sink.names, (std::vector<std::string>{"textures\\fx\\fire01.tga", "textures\\fx\\fire02.dds",
                                                  "textures\\fx\\sub\\fire03.dds"}));
  EXPECT_EQ(sink.indices, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(info.m_iNumFrames, 3);
  EXPECT_EQ(info.m_fFrameRate, 12.5f);
  EXPECT_EQ(info.m_eMode, kANIMTEXMODE_OSCILLATEONCE);
  EXPECT_EQ(info.m_fCurFrame, 2.0f);
  EXPECT_EQ(info.m_fLoopFrame, 1.0f);
  EXPECT_EQ(AllTraces(), "");
}

TEST_F(ATXTest, DefaultsWithoutRateOrMode) {
  // The last line has no line break and must still be read.
  ASSERT_TRUE(Read("numframes 1\ntexture a"));
  EXPECT_EQ(info.m_fFrameRate, 0.0f);
  EXPECT_EQ(info.m_eMode, kANIMTEXMODE_LOOP);
  // A frame name without a folder of its own.
  ETexAnimInfo bare;
  FakeSink s;
  ASSERT_TRUE(ReadATXText("numframes 1\ntexture b.tga\n", "loose.atx", "loose.dds", bare, s));
  EXPECT_EQ(s.names[0], "b.tga");
}

TEST_F(ATXTest, ErrorsNameTheFile) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"texture a\nnumframes 1\n", "Atx file <textures\\fx\\fire.atx> must specify 'numframes' before 'texture'."},
      {"startframe 0\n", "Atx file <textures\\fx\\fire.atx> must specify 'numframes' before 'startframe'."},
      {"loopframe 0\n", "Atx file <textures\\fx\\fire.atx> must specify 'numframes' before 'loopframe'."},
      {"numframes 1\ntexture a\ntexture b\n", "Atx file <textures\\fx\\fire.atx> has more frames than specified"},
      {"numframes 2\nstartframe 2\n",
       "Atx file <textures\\fx\\fire.atx> must have 'startframe' between 0 and 'numframes' - 1."},
      {"numframes 2\nstartframe -1\n",
       "Atx file <textures\\fx\\fire.atx> must have 'startframe' between 0 and 'numframes' - 1."},
      {"numframes 2\nloopframe nan\n",
       "Atx file <textures\\fx\\fire.atx> must have 'loopframe' between 0 and 'numframes'-1."},
      {"numframes 2\nplaymode Bounce\n", "Atx file <textures\\fx\\fire.atx> has invalid playmode <Bounce>"},
      {"numframes 4\ntexture a\ntexture b\ntexture c\n",
       "Atx file <textures\\fx\\fire.dds> specifies <4> frames but names <3> textures."},
      {"", "Atx file <textures\\fx\\fire.dds> specifies <1> frames but names <0> textures."},
      {"numframes 0\n", "Atx file <textures\\fx\\fire.atx> has invalid 'numframes' <0>."},
      {"numframes -3\ntexture a\n", "Atx file <textures\\fx\\fire.atx> has invalid 'numframes' <-3>."},
      {"numframes 99999999\n", "has invalid 'numframes' <99999999>."},
      {"numframes 1\nnumframes 2\n", "specifies 'numframes' twice."},
  };
  // Messages are matched as substrings, so some cases give only the tail. The nan case matters
  // because NaN compares false with both bounds, so testing for "too small" or "too large" would
  // let it through. Empty text counts as one frame with no textures.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Without this, a message left by an earlier case could satisfy the check.
    Traces().clear();
    EXPECT_FALSE(Read(c.text));
    EXPECT_THAT(AllTraces(), HasSubstr(c.message));
  }
}

TEST_F(ATXTest, AFrameThatFailsEndsTheFile) {
  info = ETexAnimInfo();
  sink = FakeSink();
  sink.failAt = 1;
  EXPECT_FALSE(ReadATXText("numframes 3\ntexture a\ntexture b\ntexture c\n", "x.atx", "x.dds", info, sink));
  // Frame 1 was tried and failed, and frame 2 was never asked for.
  EXPECT_EQ(sink.indices, (std::vector<int>{0, 1}));
}
