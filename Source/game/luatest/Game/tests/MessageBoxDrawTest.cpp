// Where a message box puts its paper, lines, choices and highlight, on the
// overlay bench with the start-up font of known metrics: an ordinary glyph
// is 6 wide with an English kerning of 3 (9 a letter), ascent 8, descent 2;
// 'M' is 10 wide (13 a letter) with ascent 10, descent 2; a space is 9, and
// the word wrap keeps a line break as a space at the line's end. The graph paper
// is 128 x 64.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "OverlayFixture.h"

namespace {

class MessageBoxDrawing : public overlaytest::OverlayFixture {
protected:
  void SetUp() override {
    OverlayFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    WriteTga("Textures/MenuUI/Journal/GraphPaper.tga", 128, 64);
    m_pApp->m_pUIMenu = &m_Menu;
    m_Menu.StartUp("MainMenu");
    m_pApp->m_pMessageBoxManager = &m_Boxes;
  }
  void TearDown() override {
    if (m_pApp) {
      m_pApp->m_pMessageBoxManager = nullptr;
      m_pApp->m_pUIMenu = nullptr;
    }
    OverlayFixture::TearDown();
  }
  EInGamePage* Journal() { return m_Menu.GetInGameMenu(); }
  // 20 ms frames of drawing; the recorder keeps the last one.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      m_pApp->m_fRealDeltaTime = 0.02f;
      m_pRec->Clear();
      m_pSprites->ResetFrame();
      m_Boxes.RenderAll();
    }
  }
  std::vector<OverlayRecorder::Sprite> SpritesOnLayer(unsigned uLayer) const {
    std::vector<OverlayRecorder::Sprite> out;
    for (const OverlayRecorder::Sprite& s : m_pRec->m_Sprites)
      if (s.layer == uLayer) out.push_back(s);
    return out;
  }

  EUIMenu m_Menu;
  EMessageBoxManager m_Boxes;
};

TEST_F(MessageBoxDrawing, PaperLinesChoicesAndHighlight) {
  const struct {
    const char* what;
    const char* text;
    unsigned flags;
    float textWidth;   // the widest wrapped line at 0.9
    float textHeight;  // ascent of the first line and descent of the last, at 0.9, and 30 a further line
    float extra;       // room for the choices
    int choices;
  } cases[] = {
      {"one line, two choices", "aaaa", 1, 36.0f * 0.9f, 9.0f, 75.0f, 2},
      {"two lines, acknowledge", "aaaa\nMM", 2, 45.0f * 0.9f, 39.0f, 45.0f, 1},
      {"acknowledge hidden by the button report", "aaaa", 2 | 8, 36.0f * 0.9f, 9.0f, 45.0f, 0},
      {"notice", "aaaa\nMM", 8, 45.0f * 0.9f, 39.0f, 0.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t id = m_Boxes.AddMessageBox(c.text, c.flags, nullptr, true);
    ASSERT_NE(EMessageBoxManager::kINVALID_ID, id);
    Frames(15);

    const float H = c.textHeight + c.extra;
    const std::vector<OverlayRecorder::Sprite> paper = SpritesOnLayer(102), shadow = SpritesOnLayer(101);
    ASSERT_EQ(1u, paper.size());
    ASSERT_EQ(1u, shadow.size());
    EXPECT_FLOAT_EQ(320.0f - 64.0f, paper[0].x);
    EXPECT_FLOAT_EQ(250.0f - 32.0f, paper[0].y);
    EXPECT_FLOAT_EQ((c.textWidth + 95.0f) / 128.0f, paper[0].scale.x);
    EXPECT_NEAR((H + 69.3f) / 64.0f, paper[0].scale.y, 1e-5f);
    EXPECT_FLOAT_EQ(0.25f, paper[0].colour.x);
    EXPECT_FLOAT_EQ(0.35f, paper[0].colour.y);
    EXPECT_FLOAT_EQ(0.5f, paper[0].colour.z);
    EXPECT_FLOAT_EQ(paper[0].x, shadow[0].x);
    EXPECT_FLOAT_EQ(paper[0].y + 4.0f, shadow[0].y);
    EXPECT_EQ(0.0f, shadow[0].colour.x + shadow[0].colour.y + shadow[0].colour.z);

    // The lines at layer 103, the first at 266 - H / 2.
    std::vector<OverlayRecorder::Text> lines, choices;
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts) {
      ASSERT_EQ(103u, t.layer) << t.text;
      (t.box ? choices : lines).push_back(t);
    }
    ASSERT_FALSE(lines.empty());
    const float x = 197.0f + 64.0f - c.textWidth / 2.0f;
    const float y = 266.0f - H / 2.0f;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_FLOAT_EQ(x, lines[i].x) << i;
      EXPECT_FLOAT_EQ(y + 30.0f * (float)i, lines[i].y) << i;
      EXPECT_FLOAT_EQ(0.9f, lines[i].scale.x);
    }
    const float last = lines.back().y;

    // The choices under the last line, centred on 320, each a hit box; the
    // flashing highlight on the first at layer 107.
    ASSERT_EQ((size_t)c.choices, choices.size());
    const float offsets[2] = {c.choices == 2 ? 45.0f : 30.0f, 75.0f};
    for (size_t i = 0; i < choices.size(); ++i) {
      EXPECT_FLOAT_EQ(320.0f, choices[i].x) << i;
      EXPECT_FLOAT_EQ(last + offsets[i], choices[i].y) << i;
      EXPECT_EQ((unsigned)kFONTSTYLE_CENTERED, choices[i].flags);
    }
    // The highlight: the journal's flashing box, four curves of six points.
    int highlight = 0;
    for (const OverlayRecorder::Curve& curve : m_pRec->m_Curves) highlight += curve.layer == 107 && curve.count == 6;
    EXPECT_EQ(c.choices ? 4 : 0, highlight);
    m_Boxes.DeleteMessageBoxId(id);
  }
}

}  // namespace
