// The dialogue manager: text boxes, timed dialogue lines, production notes
// and proximity hints, seen through the overlay recorder on a real renderer
// and sprite manager.
#include <string>

#include "Game/ControlHandler.h"
#include "Game/tests/harness/OverlayFixture.h"

namespace {

class DialogManagerTest : public overlaytest::OverlayFixture {
protected:
  uint32_t LeftCap() const { return m_pApp->m_UserInterface.GetTextBoxLeftTexture(); }
  uint32_t MiddlePiece() const { return m_pApp->m_UserInterface.GetTextBoxMiddleTexture(); }
  uint32_t RightCap() const { return m_pApp->m_UserInterface.GetTextBoxRightTexture(); }
};

// ---- Text boxes ----

TEST_F(DialogManagerTest, ACentredBoxPlacesItsLinesAndStripAroundThePosition) {
  // Two lines: "mmmmm..." widths measured by the font.
  EArray<EString> lines;
  lines.AddData(EString("mmmmmmmmm"));
  lines.AddData(EString("mmmm"));
  const float W = Width("mmmmmmmmm");
  EVec2 at(320, 200);
  m_pDialog->RenderTextBox(1, &at, &lines, nullptr, EVec2(1, 1), 1, false, 1, nullptr);
  ASSERT_EQ(2u, m_pRec->m_Texts.size());
  for (const OverlayRecorder::Text& t : m_pRec->m_Texts) {
    EXPECT_FLOAT_EQ(320.0f - W / 2, t.x);
    EXPECT_EQ(2u, t.layer);
    EXPECT_FALSE(t.box);
  }
  EXPECT_FLOAT_EQ(228.0f, m_pRec->m_Texts[1].y);
  const auto left = m_pRec->SpritesOf(LeftCap()), right = m_pRec->SpritesOf(RightCap()),
             middle = m_pRec->SpritesOf(MiddlePiece());
  ASSERT_EQ(1u, left.size());
  ASSERT_EQ(1u, right.size());
  ASSERT_EQ(1u, middle.size());
  const float xText = (float)(int)(320.0f - W / 2);
  EXPECT_FLOAT_EQ(xText - 22.0f, left[0].x);
  EXPECT_EQ(1u, left[0].layer);
  // The right cap ends 22 pixels right of the (whole-pixel) text width.
  EXPECT_FLOAT_EQ(xText + (float)(int)W + 22.0f, right[0].x + 32.0f);
  EXPECT_FLOAT_EQ(((float)(int)W + 22.0f - 42.0f) / 16.0f, middle[0].scale.x);
}

TEST_F(DialogManagerTest, BoxHeightSelectionCloudAndNarrowCaps) {
  // Ordinary glyphs: ascent 8, descent 2; three lines at scale 1 make a
  // text height of 8 + 28 + 28 + 2 and a box 24 higher.
  EArray<EString> lines;
  for (const char* s : {"ab", "cd", "ef"}) lines.AddData(EString(s));
  EVec2 at(100, 200);
  int selection = 1;
  const EVec4 colour(1, 1, 1, 0.5f);
  m_pDialog->RenderTextBox(1, &at, &lines, &colour, EVec2(1, 1), 0, true, 1, &selection);
  const auto left = m_pRec->SpritesOf(LeftCap());
  ASSERT_EQ(1u, left.size());
  const float boxH = 66.0f + 24.0f, top = 200.0f - 8.0f - 12.0f;
  EXPECT_NEAR(boxH / 35.0f, left[0].scale.y, 1e-5f);
  EXPECT_NEAR(top - 15.0f * boxH / 35.0f, left[0].y, 1e-4f);
  EXPECT_NEAR(0.5f, left[0].colour.w, 1e-6f);
  ASSERT_EQ(3u, m_pRec->m_Texts.size());
  for (int i = 0; i < 3; ++i) {
    const OverlayRecorder::Text& t = m_pRec->m_Texts[(size_t)i];
    EXPECT_TRUE(t.box);
    const float grey = i == 1 ? 0.9f : 1.0f;
    EXPECT_FLOAT_EQ(grey, t.colour.x) << i;
    EXPECT_FLOAT_EQ(0.5f, t.colour.w);
    EXPECT_FLOAT_EQ(0.5f, t.shadow.w);
    EXPECT_FLOAT_EQ(0.0f, t.shadow.x);
  }
  ASSERT_EQ(1u, m_pRec->m_Clouds.size());
  const OverlayRecorder::Cloud& c = m_pRec->m_Clouds[0];
  const float W = Width("ab");
  EXPECT_NEAR(W / 1.27f, c.sizeX, 1e-4f);
  EXPECT_NEAR(boxH / 1.35f, c.sizeY, 1e-4f);
  EXPECT_NEAR(128.0f / 255, c.colour.x, 1e-6f);
  EXPECT_NEAR(178.0f / 255, c.colour.y, 1e-6f);
  EXPECT_NEAR(20.0f / 255, c.colour.z, 1e-6f);
  EXPECT_NEAR(64.0f / 255, c.colour.w, 1e-6f);
  EXPECT_NEAR(100.0f + W / 2 - 24.0f, c.centre.x, 1e-4f);
  EXPECT_NEAR(top + 36.0f, c.centre.y, 1e-4f);

  // A narrow box: caps scaled by (width + 22) / (2w - 22), no middle piece.
  m_pRec->Clear();
  m_pDialog->DrawTextBackground(EVec2(50, 50), 10.0f, 35.0f, 1, 1.0f);
  EXPECT_TRUE(m_pRec->SpritesOf(MiddlePiece()).empty());
  ASSERT_EQ(1u, m_pRec->SpritesOf(RightCap()).size());
  EXPECT_NEAR(32.0f / 42.0f, m_pRec->SpritesOf(LeftCap())[0].scale.x, 1e-6f);

  // A font that is not loaded draws nothing.
  m_pRec->Clear();
  m_pDialog->RenderTextBox(9, &at, &lines, nullptr, EVec2(1, 1), 0, true, 1, nullptr);
  m_pDialog->RenderTextBox(0, &at, "text", 100.0f, nullptr, EVec2(1, 1), 0, false, 1, nullptr);
  EXPECT_TRUE(m_pRec->m_Sprites.empty());
  EXPECT_TRUE(m_pRec->m_Texts.empty());
}

// ---- Dialogue lines, notes and hints ----

TEST_F(DialogManagerTest, SpeakerlessLinesReplaceEachOtherAndLastByTheirWords) {
  const EVec4 white(1, 1, 1, 1), black(0, 0, 0, 1);
  EXPECT_EQ(0, m_pDialog->SayDialogLine("first line", nullptr, 1, white, black, EVec2(1, 1), EVec2(-1, -1), white,
                                        950.0f, false, 0, 0));
  EXPECT_EQ(0, m_pDialog->SayDialogLine("a b c", nullptr, 1, white, black, EVec2(1, 1), EVec2(-1, -1), white, 950.0f,
                                        false, 0, 0));
  EXPECT_EQ(1, m_pDialog->m_DialogLines.GetCount());
  int ms = 0;
  while (!m_pDialog->IsDialogLineDone(0) && ms < 10000) {
    DialogFrame(10);
    ms += 10;
  }
  EXPECT_EQ(2850, ms);

  // The box: main font, layer 1, at (290 - W / 2, 450 - H).
  m_pDialog->SayDialogLine("mmm", nullptr, 3, white, black, EVec2(1, 1), EVec2(5, 5), white, 950.0f, false, 0, 0);
  DialogFrame(10);
  ASSERT_EQ(1u, m_pRec->m_Texts.size());
  EXPECT_FLOAT_EQ(290.0f - Width("mmm") / 2, m_pRec->m_Texts[0].x);
  // 'm' has ascent 8 and descent 2: H = 10, baseline at 450 - 10 + 0.
  EXPECT_FLOAT_EQ(440.0f, m_pRec->m_Texts[0].y);

  // A long text wrapped to five lines at 300 is wrapped at 350.
  std::string text;
  for (int i = 0; i < 20; ++i) text += "mmmmmm ";
  EArray<EString> at300, at350;
  Font()->WordWrap(text.c_str(), 300.0f, at300, 1.0f);
  Font()->WordWrap(text.c_str(), 350.0f, at350, 1.0f);
  ASSERT_GT(at300.Num(), 4);
  m_pDialog->SayDialogLine(text.c_str(), nullptr, 1, white, black, EVec2(1, 1), EVec2(0, 0), white, 950.0f, false, 0,
                           0);
  DialogFrame(10);
  EXPECT_EQ((size_t)at350.Num(), m_pRec->m_Texts.size());

  // A null text is reported and shows nothing.
  EXPECT_EQ(0xFFFF, m_pDialog->SayDialogLine(nullptr, nullptr, 1, white, black, EVec2(1, 1), EVec2(0, 0), white,
                                             950.0f, false, 0, 0));
  EXPECT_EQ(1, m_pDialog->m_DialogLines.GetCount());
}

TEST_F(DialogManagerTest, SpokenLinesFollowTheBubbleAndRefusalsAreDoneAtOnce) {
  const EVec4 white(1, 1, 1, 1), black(0, 0, 0, 1);
  SayLines();
  // A refused spoken line (subtitles off): id 65535, done at once. The
  // speaker is not looked at when subtitles are off.
  EScriptObject* speaker = reinterpret_cast<EScriptObject*>(&m_Sound);
  m_pApp->m_DebugHooks.Subtitles = false;
  const unsigned short id =
      m_pDialog->SayDialogLine("x", speaker, 0, white, black, EVec2(1, 1), EVec2(0, 0), white, 800.0f, false, 0, 0);
  EXPECT_EQ(65535, id);
  EXPECT_TRUE(m_pDialog->IsDialogLineDone(id));
  m_pApp->m_DebugHooks.Subtitles = true;
  ASSERT_EQ(0, Say("one two three"));
  m_pDialog->m_bSpeakerLinePending = true;
  EXPECT_FALSE(m_pDialog->IsDialogLineDone(0));
  // While the bubble shows, notes and lines stand still.
  m_pDialog->PrintProductionNote("note");
  m_pDialog->SayDialogLine("a b", nullptr, 1, white, black, EVec2(1, 1), EVec2(0, 0), white, 950.0f, false, 0, 0);
  const float x0 = m_pDialog->m_ProductionNotes.GetHead()->m_vPosition.x;
  DialogFrame(100);
  EXPECT_FLOAT_EQ(x0, m_pDialog->m_ProductionNotes.GetHead()->m_vPosition.x);
  EXPECT_FLOAT_EQ(1900.0f, m_pDialog->m_DialogLines.GetHead()->m_fTimeLeftMS);
  SayLines()->DeleteAllDialog(true);
  EXPECT_TRUE(m_pDialog->IsDialogLineDone(0));
  EXPECT_FALSE(m_pDialog->m_bSpeakerLinePending);
  EXPECT_FALSE(m_pDialog->IsDialogLineDone(0));  // the queued line again
}

TEST_F(DialogManagerTest, NotesTickAcrossTheTopAndHintsShareOneBox) {
  m_pDialog->PrintProductionNote("mm");
  m_pDialog->PrintProductionNote("mmmm");
  m_pDialog->PrintProductionNote("m");
  const float a = Width("mm"), b = Width("mmmm");
  POSITION pos = m_pDialog->m_ProductionNotes.GetHeadPosition();
  const float expect[3] = {640.0f, 640.0f + a + 75.0f, 640.0f + a + b + 150.0f};
  for (int i = 0; pos; ++i) EXPECT_FLOAT_EQ(expect[i], m_pDialog->m_ProductionNotes.GetNext(pos)->m_vPosition.x);
  DialogFrame(100);
  EXPECT_FLOAT_EQ(615.0f, m_pDialog->m_ProductionNotes.GetHead()->m_vPosition.x);
  ASSERT_EQ(1u, m_pRec->m_Texts.size());
  EXPECT_FLOAT_EQ(615.0f, m_pRec->m_Texts[0].x);
  EXPECT_FLOAT_EQ(70.0f, m_pRec->m_Texts[0].y);
  EXPECT_EQ(1u, m_pRec->m_Texts[0].layer);
  EGameTextureManager* tm = m_pApp->GetGameTextureManager();
  const auto icons = m_pRec->SpritesOf(tm->GetTextureHandle(m_pDialog->m_idNoteIcon));
  ASSERT_EQ(2u, icons.size());
  EXPECT_FLOAT_EQ(615.0f - 55.0f, icons[0].x);
  EXPECT_FLOAT_EQ(615.0f + a - 15.0f, icons[1].x);
  EXPECT_FLOAT_EQ(30.0f, icons[0].y);
  EXPECT_FLOAT_EQ(0.7f, icons[0].colour.w);
  EXPECT_FLOAT_EQ(0.5f, icons[0].scale.x);
  m_pDialog->Shutdown();

  // Two hints add up in one box, shown only while the player can activate.
  m_pDialog->SetProximityHint("mm", false);
  m_pDialog->SetProximityHint("mmmm", false);
  ASSERT_EQ(2, m_pDialog->m_aProximityHint.Num());
  EControlHandler::sm_bCanActivate = false;
  DialogFrame(10);
  EXPECT_TRUE(m_pRec->m_Texts.empty());
  EControlHandler::sm_bCanActivate = true;
  DialogFrame(10);
  EControlHandler::sm_bCanActivate = false;
  ASSERT_EQ(2u, m_pRec->m_Texts.size());
  EXPECT_FLOAT_EQ(320.0f - Width("mmmm", 0.9f) / 2, m_pRec->m_Texts[0].x);
  EXPECT_FLOAT_EQ(405.0f, m_pRec->m_Texts[0].y);
  m_pDialog->SetProximityHint("m", true);
  DialogFrame(10);
  EXPECT_EQ(3u, m_pRec->m_Texts.size());
  m_pDialog->SetProximityHint(nullptr, false);
  DialogFrame(10);
  EXPECT_TRUE(m_pRec->m_Texts.empty());
}

}  // namespace
