// The screen overlays: stored and immediate 2D lines, hand-drawn clouds,
// the say-line bubble, the choice bubble's drawing, the screen fade and
// movie subtitles, seen through the overlay recorder on a real renderer and
// sprite manager.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Game/BubbleControlHandler.h"
#include "Game/Camera.h"
#include "Game/ControlHandler.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserInterfaceManager.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/ETga.h"
#include "VERirezo/Font.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "VERirezo/tests/SpriteTestSupport.h"
#include "OverlayFixture.h"
#include "OverlayRecorder.h"
#include "TwsWriter.h"
#include "ZoeSampleMovie.h"
#include "harness/ControlHarness.h"

namespace {

// Base of the fixtures below. It adds the handle of the texture that 2D lines and clouds are drawn
// with, which the tests use to pick their sprites out of the recorder, and a step that runs one
// frame of the stored lines.
class OverlayTest : public overlaytest::OverlayFixture {
protected:
  uint32_t Brush() const { return m_pLines->m_hBrushTexture; }
  // Takes milliseconds, while the app's delta is in seconds. Recorder and sprite manager are
  // emptied before the lines are drawn, so afterwards the recorder holds the sprites of this one
  // frame only. A value of 0 draws a frame in which no game time passes.
  void SimFrame(float ms) {
    m_pApp->m_fSimDeltaTime = ms / 1000.0f;
    m_pRec->Clear();
    m_pSprites->ResetFrame();
    m_pLines->RequestRender();
  }
};

// With the default fade of 0 the line has full alpha from its first frame and leaves on the first
// frame after its removal.
E2DLine OverlayLine(EVec2 a, EVec2 b, float fade = 0.0f) {
  E2DLine l;
  l.m_vStart = a;
  l.m_vEnd = b;
  l.m_fFadeTimeMS = fade;
  return l;
}

// ---- 2D lines ----

TEST_F(OverlayTest, StoredLinesFillTheRingThenAreRefusedWithATrace) {
  const E2DLine l = OverlayLine(EVec2(10, 10), EVec2(20, 10));
  // The indexes must come back as 0 to 99 in order; the removals below rely on slot numbers
  // matching the order of adding.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(i, m_pLines->AddLine(&l));
  gfxtest::Traces().clear();
  EXPECT_EQ(-1, m_pLines->AddLine(&l));
  int n = 0;
  // The comparison adds 1 for a trace that contains the message and 0 otherwise, so n counts
  // matching traces.
  for (const std::string& t : gfxtest::Traces()) n += t.find("2D lines are over the allocated amount") != std::string::npos;
  EXPECT_EQ(1, n);

  // Slot 0 is freed; the ring goes on from 0 and skips every live entry.
  m_pLines->RemoveLine(0);
  // Both indexes lie just outside 0..99 and must be ignored. If either removed a live line, the
  // count of 100 used slots further down would not be reached.
  m_pLines->RemoveLine(-1);
  m_pLines->RemoveLine(100);
  // RemoveLine only starts the removal; the slot becomes free when the next frame is processed.
  // Without this frame the ring would still be full for the next AddLine.
  SimFrame(16);
  EXPECT_EQ(nullptr, m_pLines->GetLine(0));
  EXPECT_EQ(0, m_pLines->AddLine(&l));
  m_pLines->RemoveLine(50);
  SimFrame(16);
  // The ring position is 1, slots 1..49 are live: the new line takes 50 and
  // orphans none.
  EXPECT_EQ(50, m_pLines->AddLine(&l));
  // Two lines were taken out and two added, so 100 - 2 + 2 slots are in use. A new line written
  // over a live one would give a smaller number.
  EXPECT_EQ(100, m_pLines->m_pLines->GetNumUsed());
  // Unlike RemoveLine, Purge empties the list at once, with no frame in between.
  m_pLines->Purge();
  EXPECT_EQ(0, m_pLines->m_pLines->GetNumUsed());
}

// The line is 160 px long and a sprite is laid each 5 px from its start, which makes 160 / 5 = 32.
// The last one stands at x = 255, so the end point at 260 gets none. After 250 of 1,000 ms the
// fade-in has reached an alpha of 0.25.
TEST_F(OverlayTest, AStoredLineLaysBrushSpritesAlongItAndFadesOnSimulatedTime) {
  E2DLine l = OverlayLine(EVec2(100, 100), EVec2(260, 100), 1000.0f);
  const int slot = m_pLines->AddLine(&l);
  SimFrame(250);
  const std::vector<OverlayRecorder::Sprite> s = m_pRec->SpritesOf(Brush());
  ASSERT_EQ(32u, s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_NEAR(100.0f + 5.0f * (float)i, s[i].x, 1e-3f);
    EXPECT_EQ(20u, s[i].layer);
    EXPECT_NEAR(0.25f, s[i].colour.w, 1e-5f);
  }
  SimFrame(0);  // the game's time stands still
  EXPECT_NEAR(0.25f, m_pRec->SpritesOf(Brush())[0].colour.w, 1e-5f);
  // 250 + 0 + 750 ms completes the fade time of 1,000 ms.
  SimFrame(750);
  EXPECT_NEAR(1.0f, m_pRec->SpritesOf(Brush())[0].colour.w, 1e-5f);

  // A fade-out with a positive fade time frees the line once it is done.
  m_pLines->RemoveLine(slot);
  SimFrame(500);
  EXPECT_NEAR(0.5f, m_pRec->SpritesOf(Brush())[0].colour.w, 1e-5f);
  // Halfway through the fade-out the line still holds its slot; it is freed only when the whole
  // 1,000 ms have passed.
  ASSERT_NE(nullptr, m_pLines->GetLine(slot));
  SimFrame(500);
  EXPECT_EQ(nullptr, m_pLines->GetLine(slot));
  EXPECT_EQ(0, m_pLines->m_pLines->GetNumUsed());

  // Fade 0: full alpha at once; removed, gone on the next frame.
  l.m_fFadeTimeMS = 0.0f;
  const int s0 = m_pLines->AddLine(&l);
  SimFrame(0);
  EXPECT_NEAR(1.0f, m_pRec->SpritesOf(Brush())[0].colour.w, 1e-5f);
  m_pLines->RemoveLine(s0);
  SimFrame(0);
  EXPECT_EQ(nullptr, m_pLines->GetLine(s0));
}

TEST_F(OverlayTest, CurvesNeedFourPointsAndCloudsFollowTheirSizesAndPeriod) {
  // Only the stretch between the two middle points is drawn, x from 100 to 200 with 1 px of
  // tolerance; the outer points merely shape it. With three points there is no such stretch and
  // nothing is drawn, so the recorder needs no clearing before the second call.
  const EVec3 pts[4] = {EVec3(0, 0, 0), EVec3(100, 100, 0), EVec3(200, 100, 0), EVec3(300, 0, 0)};
  m_pLines->DrawCurve(pts, 3, 10, 1.0f, cg_vWhite, 2);
  EXPECT_TRUE(m_pRec->SpritesOf(Brush()).empty());
  m_pLines->DrawCurve(pts, 4, 10, 1.0f, cg_vWhite, 2);
  const std::vector<OverlayRecorder::Sprite> seg = m_pRec->SpritesOf(Brush());
  ASSERT_FALSE(seg.empty());
  for (const OverlayRecorder::Sprite& s : seg) {
    EXPECT_GE(s.x, 99.0f);
    EXPECT_LE(s.x, 201.0f);
  }

  EMat4 at = cg_mIdentity;
  at.SetTranslation(EVec3(320, 240, 0));
  m_pApp->m_iFrameCount = 1000;
  // Returns the sprite positions of one cloud in drawing order. The outline depends on the frame
  // count, so two results can be compared exactly only if the count is the same or a whole period
  // apart.
  auto cloud = [&](float sx, float sy) {
    m_pRec->Clear();
    m_pLines->DrawHanddrawnCloud(at, sx, sy, cg_vWhite, 0, 0, 0, 0, 0, 0);
    std::vector<std::pair<float, float>> out;
    for (const OverlayRecorder::Sprite& s : m_pRec->SpritesOf(Brush())) out.emplace_back(s.x, s.y);
    return out;
  };
  // A cloud of 10 by 10 is too small to get any sprite.
  EXPECT_TRUE(cloud(10, 10).empty());
  const auto positive = cloud(200, 100);
  EXPECT_FALSE(positive.empty());
  // The sign of the sizes makes no difference: both calls run at frame 1000 and must give
  // identical points.
  EXPECT_EQ(positive, cloud(-200, -100));

  std::vector<std::vector<std::pair<float, float>>> first;
  // From the second frame after the first call the outline repeats every
  // 11 shapes of 120 frames.
  for (int f = 1001; f < 1002 + 1320 + 130; ++f) {
    m_pApp->m_iFrameCount = f;
    const auto shape = cloud(200, 100);
    if (f >= 1002 && f < 1002 + 130) {
      first.push_back(shape);
    } else if (f >= 1002 + 1320) {
      EXPECT_EQ(first[(size_t)(f - 1002 - 1320)], shape) << f;
    }
  }
  // Guards against a still outline, which would pass the comparison above as well.
  EXPECT_NE(first[5], first[60]);  // it moves
}

// ---- Say-line bubbles ----

TEST_F(OverlayTest, BubbleTimesComeFromTheCueOrTheWords) {
  // With no cue given, the three words alone set the time to 1,500 ms. With cue 7 the length
  // reported by the sound side, 4,200 ms, takes the place of the word count.
  ASSERT_EQ(0, Say("one two three"));
  EXPECT_FLOAT_EQ(1500.0f, SayLines()->m_pCurrent->m_fRemainingMS);
  m_Sound.m_uCueLength = 4200;
  ASSERT_EQ(0, Say("one two three", false, 7));
  EXPECT_FLOAT_EQ(4200.0f, SayLines()->m_pCurrent->m_fRemainingMS);
  // 0 is the number Say returned and its bubble is still showing. No bubble with number 3 is
  // showing, so it counts as done.
  EXPECT_FALSE(SayLines()->IsDialogDone((unsigned short)0));
  EXPECT_TRUE(SayLines()->IsDialogDone((unsigned short)3));

  // With subtitles switched off Say refuses the line with -1. They must be on again for the rest
  // of the test.
  m_pApp->m_DebugHooks.Subtitles = false;
  EXPECT_EQ(-1, Say("hidden"));
  m_pApp->m_DebugHooks.Subtitles = true;

  // Chatter wraps narrower, outlives DeleteAllDialog(false) and never pages.
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "word ";
  ASSERT_EQ(0, Say(longText.c_str(), true));
  ESayLineEntity* b = SayLines()->m_pCurrent;
  // A line may be up to 283 px wide, the wrap width of 263 plus 20 px of tolerance.
  for (int i = 0; i < b->m_aLines.Num(); ++i) EXPECT_LE(Width(*b->m_aLines[i]), 263.0f + 20.0f);
  EXPECT_GE(b->m_aLines.Num(), 4);
  // The result tells whether everything is gone: false while the chatter bubble stays, true once
  // the argument forces it out as well.
  EXPECT_FALSE(SayLines()->DeleteAllDialog(false));
  // 2,000 ms pass in steps of 10. A paging bubble of this length would have moved its top line by
  // then; here it stays at 0 and neither the arrow nor the button text is drawn.
  for (int f = 0; f < 200; ++f) DialogFrame(10);
  EXPECT_EQ(0, SayLines()->m_iTopLine);
  EXPECT_TRUE(m_pRec->SpritesOf(SayLines()->m_hArrowTexture).empty());
  for (const OverlayRecorder::Text& t : m_pRec->m_Texts) EXPECT_EQ(std::string::npos, t.text.find("AButton"));
  EXPECT_TRUE(SayLines()->DeleteAllDialog(true));
  EXPECT_FALSE(SayLines()->IsActive());
}

TEST_F(OverlayTest, ALongBubblePagesEveryLineTimeAndGoesWhenItsTimeIsUp) {
  // Eight wrapped lines over 4,000 ms: a line time of 500 ms.
  std::string text;
  // Each word is wide enough to fill a line of its own, so eight words wrap into eight lines.
  for (int i = 0; i < 8; ++i) text += "mmmmmmmmmmmmmmmmmmmm ";
  ASSERT_EQ(0, Say(text.c_str()));
  ESayLineDisplayManager* say = SayLines();
  ASSERT_EQ(8, say->m_pCurrent->m_aLines.Num());
  say->SetCurrentSaylineLineTime(4000.0f);
  int t = 0;
  // Entry i keeps the time at which line i first became the top line, with -1 for not yet. The
  // loop checks the index against the array size before using it, and the limit of 5,000 ms ends
  // the loop if the bubble never closes.
  int topAt[6] = {0, -1, -1, -1, -1, -1};
  while (say->IsActive() && t < 5000) {
    DialogFrame(10);
    t += 10;
    if (say->IsActive() && say->m_iTopLine < 6 && topAt[say->m_iTopLine] < 0) topAt[say->m_iTopLine] = t;
  }
  // The first step comes at 690 ms and the fifth at 5 * 690 = 3,450 ms. That leaves 550 ms for the
  // last lines before the bubble goes at 4,000 ms.
  EXPECT_EQ(690, topAt[1]);
  EXPECT_EQ(3450, topAt[5]);
  EXPECT_EQ(4000, t);

  // A stalled frame counts 47 ms.
  ASSERT_EQ(0, Say("one two three"));
  DialogFrame(5000);
  EXPECT_FLOAT_EQ(1500.0f - 47.0f, say->m_pCurrent->m_fRemainingMS);
}

}  // namespace

// ---- Dialogue-choice bubble ----

namespace {

// The bubble drawn with the camera at the origin looking along +z (up +y,
// field of view 75) onto the real sprite manager and 2D lines.
class ChoiceBubbleDrawing : public OverlayTest {
protected:
  // Returns early if the base could not set up, because the app and the texture folder would not
  // be usable. The textures are written before the bubble is built so that it can find its arrow,
  // which the last assertion checks.
  void SetUp() override {
    OverlayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WriteTga("Textures/UI/arrow.tga", 16, 16);
    WriteTga("Textures/sayline_bkgd.tga", 64, 32);
    m_Camera.SetPosition(EVec3(0, 0, 0));
    m_Camera.SetRotation(EVec3(-1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, 1));
    m_Camera.SetFieldOfView(75.0f);
    m_Camera.SetViewportWidth(640);
    m_Camera.SetViewportHeight(480);
    // Comes after position, rotation, field of view and viewport, since the matrices are built
    // from these values.
    m_Camera.UpdateMatrices();
    // The camera is given to the app both as channel 0 and as the render camera. It is a member of
    // this fixture, so TearDown has to take both pointers back.
    m_pApp->m_aCameraChannels[0].m_pCamera = &m_Camera;
    m_pApp->SetRenderCamera(&m_Camera);
    m_pApp->m_szFullCurrentLevelName[0] = '\0';
    m_pBubble = new EDialogChoiceControlHandler(m_pApp);
    m_pBubble->SetDialogFont(1);
    ASSERT_NE(0u, m_pBubble->GetArrowTexture());
  }
  // Also runs when SetUp ended early: deleting a null bubble does nothing, and the app is checked
  // before use. The bubble goes while the app it was built with still exists, and the camera
  // pointers are cleared before the base takes the app down.
  void TearDown() override {
    delete m_pBubble;
    if (m_pApp) {
      m_pApp->m_aCameraChannels[0].m_pCamera = nullptr;
      m_pApp->SetRenderCamera(nullptr);
    }
    OverlayTest::TearDown();
  }
  // A fresh bubble with the options, not opened (this bench has no input
  // modes to switch).
  void Options(const std::vector<std::string>& texts) {
    // A new bubble starts with no options, no selection and no scroll from an earlier list. The
    // font has to be set again, and before the options are added, because an option is split into
    // lines before anything is drawn.
    delete m_pBubble;
    m_pBubble = new EDialogChoiceControlHandler(m_pApp);
    m_pBubble->SetDialogFont(1);
    for (const std::string& t : texts) m_pBubble->AddDialogLine(t.c_str());
  }
  // Draws the bubble first and its text second, as separate calls. The recorder then holds one
  // complete drawing and nothing from an earlier one.
  void Draw() {
    m_pRec->Clear();
    m_pSprites->ResetFrame();
    m_pBubble->RenderDialogBubble();
    m_pBubble->RenderText();
  }
  // The recorded option lines, and the bullets or buttons before options
  // (drawn in the plain shadow style).
  std::vector<OverlayRecorder::Text> Lines() const { return TextsWithFlags(0x11); }
  std::vector<OverlayRecorder::Text> Prefixes() const { return TextsWithFlags(kFONTSTYLE_SHADOW); }
  // Compares the whole flag value and not single bits, so option lines and prefixes end up in
  // separate lists even if their styles share a bit. Drawing order is kept.
  std::vector<OverlayRecorder::Text> TextsWithFlags(unsigned flags) const {
    std::vector<OverlayRecorder::Text> out;
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
      if (t.flags == flags) out.push_back(t);
    return out;
  }

  ECamera m_Camera;
  EDialogChoiceControlHandler* m_pBubble = nullptr;
};

TEST_F(ChoiceBubbleDrawing, TheCloudSitsAboveTheViewWithItsSizesAndTheLevelsColour) {
  // The centre in the world: 350 ahead, 120 s up and 15 s right, s = 0.5.
  const EVec3 centre = m_Camera.WorldCoordsToScreen(EVec3(7.5f, 60.0f, 350.0f), true);
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += "m";
  // The first two cases differ only in the level and so in the colour. The third keeps the first
  // level and has one wide option, which may change the width but not height, place or colour.
  const struct {
    const char* level;
    std::vector<std::string> options;
    EVec4 colour;
  } cases[] = {
      {"CAKC", {"Yes", "No"}, EVec4(128, 178, 20, 128) / 255.0f},
      {"ASBVA", {"Yes", "No"}, EVec4(105, 0, 235, 128) / 255.0f},
      {"CAKC", {"Yes", wide}, EVec4(128, 178, 20, 128) / 255.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.level) + " " + c.options.back());
    // The level name selects the colour, so it is set before the bubble is built and drawn.
    snprintf(m_pApp->m_szFullCurrentLevelName, sizeof(m_pApp->m_szFullCurrentLevelName), "%s", c.level);
    Options(c.options);
    Draw();
    EXPECT_FLOAT_EQ(0.5f, m_pBubble->GetViewScale());
    ASSERT_EQ(1u, m_pRec->m_Clouds.size());
    const OverlayRecorder::Cloud& cloud = m_pRec->m_Clouds[0];
    EXPECT_NEAR(centre.x, cloud.centre.x, 1e-3f);
    EXPECT_NEAR(centre.y, cloud.centre.y, 1e-3f);
    // Screen y grows downwards, and 240 is the middle of the 480 px viewport.
    EXPECT_LT(cloud.centre.y, 240.0f) << "above the middle";
    float widest = 0.0f;
    for (const std::string& o : c.options) widest = std::max(widest, Width(o.c_str(), 0.8f));
    // The width follows the widest option at text scale 0.8 but never falls below 0.4 of 355. An
    // option of up to 188.8 px gives W = 142 and a cloud size of 1.15 * 142 = 163.3.
    const float W = 355.0f * std::max(0.4f, widest / 472.0f);
    EXPECT_NEAR(1.15f * W, cloud.sizeX, 1.0f);
    EXPECT_NEAR(125.8f, cloud.sizeY, 1e-3f);
    EXPECT_NEAR(c.colour.x, cloud.colour.x, 1e-6f);
    EXPECT_NEAR(c.colour.y, cloud.colour.y, 1e-6f);
    EXPECT_NEAR(c.colour.z, cloud.colour.z, 1e-6f);
    EXPECT_NEAR(c.colour.w, cloud.colour.w, 1e-6f);
  }
}

TEST_F(ChoiceBubbleDrawing, AShortListSitsLowerAndWrappedLinesAreIndentedWithoutPrefix) {
  // Lines are 24 px apart and the top moves down by 12 for each line fewer than five, so the
  // middle of the list stays put: two options start (5 - 2) * 12 = 36 px lower than five.
  Options({"Yes", "No", "Maybe", "Later", "Never"});
  Draw();
  ASSERT_EQ(5u, Lines().size());
  const float top5 = Lines()[0].y;
  Options({"Yes", "No"});
  Draw();
  ASSERT_EQ(2u, Lines().size());
  EXPECT_FLOAT_EQ(top5 + 36.0f, Lines()[0].y) << "three missing lines of 12";
  EXPECT_FLOAT_EQ(Lines()[0].y + 24.0f, Lines()[1].y);

  // An option of three lines: the second and third 10 px in, no prefix.
  std::string longText;
  for (int i = 0; i < 3; ++i) longText += "mmmmmmmmmmmmmmmmmmmmmmmmmm ";
  // Each of the three words takes a line of its own, so lines[0] is "Yes" and lines[1] to lines[3]
  // belong to the second option.
  Options({"Yes", longText});
  ASSERT_EQ(3, m_pBubble->GetOption(1).m_aLines.Num());
  Draw();
  const std::vector<OverlayRecorder::Text> lines = Lines(), prefixes = Prefixes();
  ASSERT_EQ(4u, lines.size());
  ASSERT_EQ(2u, prefixes.size()) << "one per option";
  // The prefix takes the width of a space plus 32 px, all at text scale 0.8. A space of 8 px would
  // give (8 + 32) * 0.8 = 32.
  const float back = ((float)Font()->GetCharRects(' ').Width() + 32.0f) * 0.8f;
  // Each first line's prefix starts `back` left of the column.
  const float column = prefixes[1].x + back;
  EXPECT_FLOAT_EQ(prefixes[0].x, prefixes[1].x);
  EXPECT_GT(lines[1].x, column) << "the first line follows its prefix";
  EXPECT_FLOAT_EQ(column + 10.0f, lines[2].x);
  EXPECT_FLOAT_EQ(column + 10.0f, lines[3].x);
  EXPECT_FLOAT_EQ(lines[1].y + 24.0f, lines[2].y);
  EXPECT_FLOAT_EQ(lines[2].y + 24.0f, lines[3].y);
}

TEST_F(ChoiceBubbleDrawing, TheUpperArrowShowsBesideTheFirstVisibleLineOnceScrolled) {
  // Seven one-line options with room for five. With selection 5 the list still stands at its top,
  // and selection 6 scrolls it by one, so that o2 to o6 are visible with one option hidden at
  // either end.
  Options({"o1", "o2", "o3", "o4", "o5", "o6", "o7"});
  m_pBubble->SetCurrentSelection(5);
  Draw();
  EXPECT_EQ(0, m_pBubble->GetScroll());
  std::vector<OverlayRecorder::Sprite> arrows = m_pRec->SpritesOf(m_pBubble->GetArrowTexture());
  ASSERT_EQ(1u, arrows.size()) << "only the lower arrow";
  EXPECT_FLOAT_EQ(-90.0f, arrows[0].rotation);

  m_pBubble->SetCurrentSelection(6);
  EXPECT_EQ(1, m_pBubble->GetScroll());
  Draw();
  const std::vector<OverlayRecorder::Text> lines = Lines();
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ("o2", lines[0].text);
  arrows = m_pRec->SpritesOf(m_pBubble->GetArrowTexture());
  // The upper arrow is recorded before the lower one, so the indexes below depend on that drawing
  // order. Rotation tells them apart: 90 for the upper, -90 for the lower.
  ASSERT_EQ(2u, arrows.size());
  const OverlayRecorder::Sprite& up = arrows[0];
  EXPECT_FLOAT_EQ(90.0f, up.rotation);
  // The arrow's height is measured from the line's y and may differ by up to 2 px: 69 px above the
  // first visible line here, 8 px above the last one for the lower arrow.
  EXPECT_NEAR(lines[0].y - 69.0f, up.y, 2.0f + 1e-4f);
  EXPECT_LT(up.x, lines[0].x) << "left of the line";
  EXPECT_EQ(2u, up.layer);
  EXPECT_FLOAT_EQ(-90.0f, arrows[1].rotation);
  EXPECT_NEAR(lines[4].y - 8.0f, arrows[1].y, 2.0f + 1e-4f);
}

}  // namespace

// ---- Screen fade ----

namespace {

class FadeTest : public OverlayTest {
protected:
  // The simulated and the real delta are set separately, in seconds, so a test can let one clock
  // run while the other stands still and see which one the fade follows. PreProcess both advances
  // the fade and draws it.
  void FadeFrame(EScreenFade& fade, float simSeconds, float realSeconds) {
    m_pApp->m_fSimDeltaTime = simSeconds;
    m_pApp->m_fRealDeltaTime = realSeconds;
    m_pRec->Clear();
    m_pSprites->ResetFrame();
    fade.PreProcess();
  }
};

TEST_F(FadeTest, ABlackFadeOutRunsOnSimulatedTimeAndEndsTransparent) {
  // Layers without a texture name are drawn with the app's white texture. Giving it the brush
  // handle lets SpritesOf(Brush()) find them.
  m_pApp->m_hWhiteTexture = Brush();
  EScreenFade fade;
  EXPECT_TRUE(fade.FadeIsTransparent());
  // The alphas choose the kind. A start alpha of 1 over an end alpha of 0 means the start layer
  // fades out; a lower start alpha means the end layer fades in.
  fade.InitScreenFade(EVec4(0, 0, 0, 1), "", EVec4(0, 0, 0, 0), "", 0.5f, false, 50);
  EXPECT_EQ(EScreenFade::kKIND_FADE_OUT_START, fade.GetKind());
  FadeFrame(fade, 0.0f, 0.25f);  // time scale 0: stands still
  EXPECT_FLOAT_EQ(0.0f, fade.GetCurrentState().m_fProgress);
  // 0.25 of 0.5 seconds is a progress of 0.5, so the start alpha falls from 1 to 0.5 while the end
  // layer keeps its alpha of 0.
  FadeFrame(fade, 0.25f, 0.0f);
  std::vector<OverlayRecorder::Sprite> s = m_pRec->SpritesOf(Brush());
  ASSERT_EQ(2u, s.size());
  EXPECT_EQ(49u, s[0].layer);  // the end layer under the start layer
  EXPECT_FLOAT_EQ(0.0f, s[0].colour.w);
  EXPECT_EQ(50u, s[1].layer);
  EXPECT_FLOAT_EQ(0.5f, s[1].colour.w);
  EXPECT_FLOAT_EQ(0.5f, fade.GetCurrentState().m_vColor.w);
  EXPECT_FLOAT_EQ(0.5f, fade.GetCurrentState().m_fProgress);
  FadeFrame(fade, 0.25f, 0.0f);
  EXPECT_TRUE(fade.FadeIsTransparent());
  EXPECT_FLOAT_EQ(1.0f, fade.GetCurrentState().m_fProgress);
  // Once the fade has ended transparent, later frames draw no sprites at all.
  FadeFrame(fade, 0.25f, 0.0f);
  EXPECT_TRUE(m_pRec->m_Sprites.empty());

  // A real-time fade runs while the game stands still.
  fade.InitScreenFade(EVec4(0, 0, 0, 1), nullptr, EVec4(0, 0, 0, 0), nullptr, 0.5f, true, 50);
  FadeFrame(fade, 0.0f, 0.25f);
  EXPECT_FLOAT_EQ(0.5f, fade.GetCurrentState().m_fProgress);
}

TEST_F(FadeTest, AFadeInHoldsTheEndLayerAndEqualAlphasFadeTheStartOut) {
  m_pApp->m_hWhiteTexture = Brush();
  EScreenFade fade;
  fade.InitScreenFade(EVec4(0, 0, 0, 0), "", EVec4(1, 1, 1, 1), "", 2.0f, false, 50);
  EXPECT_EQ(EScreenFade::kKIND_FADE_IN_END, fade.GetKind());
  // Three seconds are run on a fade of two, so the last frame lies past the end. The end layer
  // must stay on screen at full alpha, and the duration then reads 0.
  for (int i = 0; i < 3; ++i) FadeFrame(fade, 1.0f, 0.0f);
  std::vector<OverlayRecorder::Sprite> s = m_pRec->SpritesOf(Brush());
  ASSERT_EQ(2u, s.size()) << "still drawn after the end";
  EXPECT_EQ(49u, s[0].layer);
  EXPECT_FLOAT_EQ(1.0f, s[0].colour.x);
  EXPECT_FLOAT_EQ(1.0f, s[0].colour.w);
  EXPECT_FLOAT_EQ(0.0f, fade.GetDuration());
  EXPECT_FALSE(fade.FadeIsTransparent());

  fade.InitScreenFade(EVec4(0, 0, 0, 1), "", EVec4(1, 1, 1, 1), "", 1.0f, false, 50);
  EXPECT_EQ(EScreenFade::kKIND_FADE_OUT_START, fade.GetKind());
  // With equal alphas only the start layer changes: it falls to 0.5 while the white end layer
  // below stays at 1 and shows through. The current colour follows the start layer.
  FadeFrame(fade, 0.5f, 0.0f);
  EXPECT_FLOAT_EQ(0.5f, fade.GetStartColor().w);
  EXPECT_FLOAT_EQ(1.0f, fade.GetEndColor().w);
  EXPECT_FLOAT_EQ(0.5f, fade.GetCurrentState().m_vColor.w);
}

TEST_F(FadeTest, AnEndTextureIsStretchedUntintedAndTheBubbleHidesTheFade) {
  WriteTga("Textures/fadepic.tga", 64, 32);
  EScreenFade fade;
  // The picture is stretched over the whole 640 by 480 screen: 640 / 64 = 10 across and 480 / 32 =
  // 15 down. Of the end colour only the alpha of 0.8 is used; red, green and blue are drawn as 1.
  fade.InitScreenFade(EVec4(0, 0, 0, 0), "", EVec4(0.2f, 0.3f, 0.4f, 0.8f), "Textures/fadepic.tga", 1.0f, false, 50);
  EXPECT_STREQ("Textures/fadepic.tga", fade.GetCurrentState().m_szTexture);
  FadeFrame(fade, 1.0f, 0.0f);
  ASSERT_EQ(2u, m_pRec->m_Sprites.size());
  const OverlayRecorder::Sprite& end = m_pRec->m_Sprites[0];
  EXPECT_EQ(49u, end.layer);
  EXPECT_FLOAT_EQ(10.0f, end.scale.x);
  EXPECT_FLOAT_EQ(15.0f, end.scale.y);
  EXPECT_FLOAT_EQ(1.0f, end.colour.x);
  EXPECT_FLOAT_EQ(1.0f, end.colour.z);
  EXPECT_FLOAT_EQ(0.8f, end.colour.w);

  // Sets the state directly in the constructor, so the fade sees an open bubble without going
  // through the opening itself.
  struct OpenBubble : EBubbleControlHandler {
    explicit OpenBubble(GameApp* pApp) : EBubbleControlHandler(pApp) { m_eState = kBUBBLE_OPEN; }
  } bubble(m_pApp);
  m_pApp->m_pBubbleControlHandler = &bubble;
  fade.InitScreenFade(EVec4(0, 0, 0, 1), "", EVec4(0, 0, 0, 0), "", 1.0f, false, 50);
  FadeFrame(fade, 0.5f, 0.0f);
  EXPECT_TRUE(m_pRec->m_Sprites.empty());
  EXPECT_FLOAT_EQ(0.5f, fade.GetCurrentState().m_fProgress) << "advances while hidden";
  // The bubble is a local object, so the app must let go of it before the test returns.
  m_pApp->m_pBubbleControlHandler = nullptr;
}

}  // namespace

// ---- Movie subtitles ----

namespace {

// Drives the subtitle manager directly in most tests: write a timing file, initialise with the
// movie's name, feed movie time through Callback, then finish with EndMovie.
class MovieSubtitles : public OverlayTest {
protected:
  void SetUp() override {
    OverlayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_pSay = SayLines();
  }
  void WriteTws(const std::string& rel, const std::string& text) {
    std::string path = m_Dir;
    size_t start = 0;
    // mkdir makes one level at a time, so each folder of the relative path is created in turn:
    // "movies/v1.2/ASIF.tws" makes "movies", then "movies/v1.2". A folder that already exists
    // makes mkdir fail without harm; the assertion on the write catches real trouble.
    for (size_t slash; (slash = rel.find('/', start)) != std::string::npos; start = slash + 1) {
      path += "/" + rel.substr(start, slash - start);
      mkdir(path.c_str(), 0755);
    }
    ASSERT_TRUE(twswriter::Write(m_Dir + "/" + rel, text));
  }
  // A head picture, as the content folder holds them.
  void WriteHead(const char* szFile) {
    std::string path = m_Dir;
    for (const char* d : {"Textures", "UI", "Sayline Heads"}) {
      path += std::string("/") + d;
      mkdir(path.c_str(), 0755);
    }
    ASSERT_TRUE(gfxtest::WritePlainDDS(path + "/" + szFile, kTEXTUREFORMAT_8888, 8, 8));
  }
  // One movie frame. The milliseconds add to the movie's own clock, independent of the app's
  // simulated time, and the recorder holds just what this frame drew.
  void Callback(float ms) {
    m_pRec->Clear();
    m_pSprites->ResetFrame();
    ESayLineDisplayManager::SaylineCallback(ms);
  }
  // The order matters: CleanupPrerender brings back a bubble that was put aside for the movie, so
  // the movie's own bubble has to be deleted before it. Done afterwards, the deletion would take
  // the restored bubble too.
  void EndMovie() {
    m_pSay->DeleteAllDialog(true);
    m_pSay->m_aPrerenderTimings.Empty();
    m_pSay->CleanupPrerender();
  }
  // Counts the traces that contain the text; a trace containing it twice still counts once.
  int Traced(const std::string& text) {
    int n = 0;
    for (const std::string& t : gfxtest::Traces()) n += t.find(text) != std::string::npos;
    return n;
  }
  ESayLineDisplayManager* m_pSay = nullptr;
};

TEST_F(MovieSubtitles, LinesStartAsTheMovieClockPassesThemAndLastTheirTime) {
  // Written as the content does: "\r" line ends and an empty line.
  WriteHead("OverrideAsif.dds");
  WriteTws("movies/ASIF.tws", "ASIF002NP/ x 1500 y 4000\r\rLOIN008LR/ x 1600 y 2000\r");
  m_pSay->InitPrerenderSayline("movies/ASIF.zoe");
  ASSERT_EQ(2, m_pSay->m_aPrerenderTimings.Num());
  // Speakers missing from the table keep their codes.
  EXPECT_STREQ("ASIF002NP", m_pSay->m_aPrerenderTimings[0].m_szCode);
  EXPECT_STREQ("LOIN008LR", m_pSay->m_aPrerenderTimings[1].m_szCode);
  EXPECT_STREQ("AS", m_pSay->m_szMoviePrefix);
  EXPECT_TRUE(m_pSay->m_bPrerenderMode);

  // Fifteen calls bring the clock to exactly 1,500, the start of the first line. That is not
  // enough: a line starts only when the clock is past its start.
  for (int i = 0; i < 15; ++i) {
    Callback(100.0f);
    EXPECT_FALSE(m_pSay->IsActive()) << i;
  }
  Callback(100.0f);  // the clock reaches 1,600
  ASSERT_TRUE(m_pSay->IsActive());
  EXPECT_TRUE(m_pRec->m_Texts.empty()) << "a starting line draws nothing";
  // The time is end minus start, 4,000 - 1,500, even though the line starts 100 ms late.
  EXPECT_FLOAT_EQ(2500.0f, m_pSay->m_pCurrent->m_fRemainingMS);
  EXPECT_FLOAT_EQ(32.0f, m_pSay->m_pCurrent->GetPosition().x);
  EXPECT_FLOAT_EQ(325.0f, m_pSay->m_pCurrent->GetPosition().y);
  EXPECT_NE(0u, m_pSay->m_pCurrent->m_hHead) << "the head override of the line";

  Callback(100.0f);  // the second line replaces the first
  ASSERT_TRUE(m_pSay->IsActive());
  // At 1,600 the clock had only reached the second line's start, so it begins at 1,700 with 2,000
  // - 1,600 = 400 ms. Three more calls leave 100 ms, and the fourth uses them up.
  EXPECT_FLOAT_EQ(400.0f, m_pSay->m_pCurrent->m_fRemainingMS);
  for (int i = 0; i < 3; ++i) {
    Callback(100.0f);
    EXPECT_TRUE(m_pSay->IsActive()) << i;
    EXPECT_FALSE(m_pRec->m_Texts.empty()) << "drawn on movie time";
  }
  Callback(100.0f);
  EXPECT_FALSE(m_pSay->IsActive());
  EndMovie();
  EXPECT_FALSE(m_pSay->m_bPrerenderMode);
}

TEST_F(MovieSubtitles, TheTimingFileReplacesOnlyTheFileNamesExtension) {
  WriteTws("movies/v1.2/ASIF.tws", twswriter::Text({{"ASIF002NP", 10, 20}}));
  // A decoy: cutting the path at its first dot would open this file. It holds two lines, so a
  // count of one already shows that the right file was read.
  WriteTws("movies/v1.tws", twswriter::Text({{"WRONG01XX", 10, 20}, {"WRONG02XX", 30, 40}}));
  m_pSay->InitPrerenderSayline("movies/v1.2/ASIF.zoe");
  ASSERT_EQ(1, m_pSay->m_aPrerenderTimings.Num());
  EXPECT_STREQ("ASIF002NP", m_pSay->m_aPrerenderTimings[0].m_szCode);
  EndMovie();

  gfxtest::Traces().clear();
  m_pSay->InitPrerenderSayline("movies/NONE.zoe");
  EXPECT_EQ(1, Traced("Prerender subtitle file: movies/NONE.tws not found"));
  EXPECT_EQ(0, m_pSay->m_aPrerenderTimings.Num());
  Callback(100.0f);  // nothing to show
  EXPECT_FALSE(m_pSay->IsActive());
  EndMovie();
}

// In the first two texts a valid line comes before the bad one. It must not be kept: one bad line
// leaves the whole list empty, with a single trace.
TEST_F(MovieSubtitles, DamagedTimingFilesAreRefusedWhole) {
  const std::string longToken(400, 'A');
  const char* const texts[] = {
      "GOOD001TO/ x 10 y 20\nBAD002TO/ x ten y 20\n",  // a time that is no number
      "GOOD001TO/ x 10 y 20\nSHORT/ x\n",             // fields missing
      "X/ x 10 y 20\n",                               // no speaker key
  };
  for (const char* text : texts) {
    WriteTws("movies/BAD.tws", text);
    gfxtest::Traces().clear();
    m_pSay->InitPrerenderSayline("movies/BAD.zoe");
    EXPECT_EQ(0, m_pSay->m_aPrerenderTimings.Num()) << text;
    EXPECT_EQ(1, Traced("Prerender subtitle file: movies/BAD.tws timing line")) << text;
    // Each turn ends its movie, so the next file starts with an empty list and outside movie mode.
    EndMovie();
  }
  // A token longer than the fields is refused, not overrun.
  WriteTws("movies/BAD.tws", longToken + "/ x 10 y 20\n");
  m_pSay->InitPrerenderSayline("movies/BAD.zoe");
  EXPECT_EQ(0, m_pSay->m_aPrerenderTimings.Num());
  EndMovie();
}

TEST_F(MovieSubtitles, TheBubbleShowingBeforeTheMovieReturnsAfterIt) {
  ASSERT_EQ(0, Say("one two three four five six seven eight nine ten", false, 0, 900.0f));
  ESayLineDisplayManager* say = m_pSay;
  // Three different non-zero clocks and a moved top line, so that a value reset or exchanged on
  // the way back would be noticed.
  say->m_fBubbleAgeMS = 120.0f;
  say->m_fPageClockMS = 80.0f;
  say->m_fScrollClockMS = 40.0f;
  say->m_iTopLine = 1;
  const float remaining = say->m_pCurrent->m_fRemainingMS;
  const int lines = say->m_pCurrent->m_aLines.Num();

  WriteTws("movies/TALK.tws", twswriter::Text({{"TALK001TO", 0, 500}}));
  say->InitPrerenderSayline("movies/TALK.zoe");
  EXPECT_FALSE(say->IsActive()) << "put aside during the movie";
  // The line starts at 0, so the first call already passes its start and shows the movie's bubble
  // while the older one is put aside.
  Callback(100.0f);
  EXPECT_TRUE(say->IsActive());
  EndMovie();

  ASSERT_TRUE(say->IsActive());
  EXPECT_FLOAT_EQ(remaining, say->m_pCurrent->m_fRemainingMS);
  EXPECT_EQ(lines, say->m_pCurrent->m_aLines.Num());
  EXPECT_FLOAT_EQ(120.0f, say->m_fBubbleAgeMS);
  EXPECT_FLOAT_EQ(80.0f, say->m_fPageClockMS);
  EXPECT_FLOAT_EQ(40.0f, say->m_fScrollClockMS);
  EXPECT_EQ(1, say->m_iTopLine);
  EXPECT_FALSE(say->m_bSavedBubble);
}

// Keeps, with each text drawn, the movie clock of the subtitles.
class MovieClockRecorder : public OverlayRecorder {
public:
  explicit MovieClockRecorder(const ESayLineDisplayManager* pSay) : m_pSay(pSay) {}
  // Adds the clock once for each call passed on to the base, which keeps both lists in step:
  // m_afMovieMS[i] belongs to m_Texts[i].
  void OnText(float x, float y, const char* szText, unsigned flags, const EVec4* pColor, const EVec4* pShadowColor,
              const EVec2* pScale, unsigned layer, const EMenuBox* pMenuBox) override {
    OverlayRecorder::OnText(x, y, szText, flags, pColor, pShadowColor, pScale, layer, pMenuBox);
    m_afMovieMS.push_back(m_pSay->m_fMovieTimeMS);
  }
  const ESayLineDisplayManager* m_pSay;
  std::vector<float> m_afMovieMS;  // one per recorded text
};

// End to end: a written movie of one second at 30 frames a second with its
// timing file beside it, played by the movie player with subtitles on. The
// line shows from the frame after the one whose clock passes its start
// until its time is up, and nothing is left once the movie is over.
TEST_F(MovieSubtitles, AWrittenMovieShowsItsLineInTheFramesOfItsTime) {
  zoeenc::SampleMovieSpec spec;
  spec.width = 64;
  spec.height = 48;
  spec.frames = 30;
  spec.solid = true;
  spec.y = 81;
  spec.u = 90;
  spec.v = 240;
  const std::vector<uint8_t> movie = zoeenc::MakeSampleMovie(spec);
  ASSERT_FALSE(movie.empty());
  WriteTws("movies/TALK.tws", twswriter::Text({{"TALK001TO", 310, 610}}));
  {
    // The block closes the file before the player opens it, so all the data is written out by
    // then.
    FILE* f = fopen((m_Dir + "/movies/TALK.zoe").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(movie.data(), 1, movie.size(), f);
    fclose(f);
  }
  m_pApp->m_pRenderer = m_pRenderer;
  MovieClockRecorder rec(m_pSay);
  const bool played = m_pApp->PlayVideo("movies/TALK", nullptr, false, 1.0f, 0, false);
  // Taken back before the assertion, which leaves the test at once on failure and would otherwise
  // skip this line.
  m_pApp->m_pRenderer = nullptr;
  ASSERT_TRUE(played);

  const float period = 1000.0f / 30.0f;
  std::vector<float> shown;  // movie times of the frames that drew the line
  for (size_t i = 0; i < rec.m_Texts.size(); ++i) {
    if (rec.m_Texts[i].text.find("TALK001TO") == std::string::npos) continue;
    // One frame can draw several texts at the same movie time. Comparing with the last entry keeps
    // one time per frame; exact comparison works because texts of a frame read the same stored
    // clock value.
    if (shown.empty() || shown.back() != rec.m_afMovieMS[i]) shown.push_back(rec.m_afMovieMS[i]);
  }
  ASSERT_FALSE(shown.empty()) << "the line was never drawn";
  // The clock passes 310 in the tenth frame (333 ms), which starts the
  // line; it is drawn from the eleventh on for 300 ms of movie time.
  EXPECT_NEAR(11 * period, shown.front(), 1e-2f);
  // 300 ms at 33.3 ms a frame are nine frames. One frame of tolerance covers rounding where the
  // time runs out.
  EXPECT_NEAR(9.0f, (float)shown.size(), 1.0f);
  EXPECT_LE(shown.back(), 610.0f + 2 * period + 1e-2f);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_NEAR(period, shown[i] - shown[i - 1], 1e-2f) << "every frame";
  // The test does not call EndMovie: the player itself has to remove the bubble, empty the timings
  // and leave movie mode.
  EXPECT_FALSE(m_pSay->IsActive()) << "the movie's line is gone afterwards";
  EXPECT_EQ(0, m_pSay->m_aPrerenderTimings.Num());
  EXPECT_FALSE(m_pSay->m_bPrerenderMode);
}

TEST_F(MovieSubtitles, HeadsLoadedForTheMovieGoAfterItAndTheLevelsStay) {
  EGameTextureManager* textures = m_pApp->GetGameTextureManager();
  // The texture manager knows the heads by these names with backslashes, while WriteHead puts the
  // files under the test folder.
  const char* const orla = "workresource\\Textures\\UI\\Sayline Heads\\Orla.dds";
  const char* const tamsin = "workresource\\Textures\\UI\\Sayline Heads\\Tamsin.dds";
  WriteHead("Orla.dds");
  WriteHead("Tamsin.dds");
  // Loaded before the movie, so the movie finds it present and does not list it as its own. Only
  // Orla is loaded for the movie, which makes the list below one entry long.
  textures->AddTexture(tamsin, 8, nullptr);  // the level's
  WriteTws("movies/HEAD.tws", twswriter::Text({{"HEAD001TO", 0, 500}, {"HEAD002TI", 600, 900}}));
  m_pSay->InitPrerenderSayline("movies/HEAD.zoe");
  ASSERT_EQ(2, m_pSay->m_aPrerenderTimings.Num());
  EXPECT_NE(0u, m_pSay->m_aPrerenderTimings[0].m_hHead);
  EXPECT_NE(0u, m_pSay->m_aPrerenderTimings[1].m_hHead);
  EXPECT_EQ(1, m_pSay->m_aPrerenderTextures.Num());
  EXPECT_NE(nullptr, textures->FindTextureByName(orla));
  EndMovie();
  // Ending the movie releases only the textures on its own list, so the level's head can still be
  // found.
  EXPECT_EQ(nullptr, textures->FindTextureByName(orla));
  EXPECT_NE(nullptr, textures->FindTextureByName(tamsin));
}

}  // namespace
