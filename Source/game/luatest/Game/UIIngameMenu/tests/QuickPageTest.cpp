// The quick menu: the item pool and its limits, the interlude before the
// list, the list with its scrolling and arrows, the moves and the choice
// sent to the "Debug" script object.
#include "JournalBench.h"

#include "Game/UIIngameMenu/QuickPage.h"

namespace {

using journaltest::JournalBench;

class QuickPage : public JournalBench {
protected:
  void SetUp() override {
    JournalBench::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    App().m_pScreenFade = new EScreenFade();
    App().m_hBlackTexture = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 4, 4, 1, 0);
  }
  void TearDown() override {
    if (m_pH) {
      m_pRenderer->DeleteTexture(App().m_hBlackTexture, true);
      App().m_hBlackTexture = 0;
      delete App().m_pScreenFade;
      App().m_pScreenFade = nullptr;
    }
    JournalBench::TearDown();
  }
  EQuickPage& Quick() { return *Menu().GetQuickMenu(); }
  void Fill(int n) {
    for (int i = 0; i < n; ++i)
      Quick().AddMenuItem(("Entry " + std::to_string(i)).c_str(), ("cmd" + std::to_string(i)).c_str());
  }
  // One quick-menu frame; the fade runs on the same clock.
  void QuickFrame(float ms) {
    App().m_fRealDeltaTime = ms / 1000.0f;
    App().m_fSimDeltaTime = ms / 1000.0f;
    App().m_pScreenFade->run();
    m_pRec->Clear();
    App().m_pSpriteManager->ResetFrame();
    Quick().RenderMenu();
  }
  const OverlayRecorder::Text* FindText(const std::string& s) const {
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
      if (t.text == s) return &t;
    return nullptr;
  }
  // The messages the object receives once its queue is delivered, without
  // their sender.
  std::vector<std::string> Delivered(EScriptObject* pObject) {
    m_pH->Listen(pObject, "QuickMenu");
    pObject->ProcessMessages(App().GetScriptVM()->GetGlobalState());
    std::vector<std::string> out;
    for (const std::string& line : m_pH->TakeLog()) out.push_back(line.substr(0, line.find(" from")));
    return out;
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    for (const OverlayRecorder::Text& t : m_pRec->m_Texts)
      if (t.text.rfind("Entry ", 0) == 0) out.push_back(t.text);
    return out;
  }
};

TEST_F(QuickPage, KeepsTwentyFiveItemsCutToTheirFields) {
  EXPECT_STREQ("QuickMenu", Quick().GetPageName());
  const std::string longText(300, 'x');
  Quick().AddMenuItem(longText.c_str(), longText.c_str());
  Fill(30);
  ASSERT_EQ(25, Quick().GetItemCount());
  EXPECT_EQ(254u, strlen(Quick().GetItem(0)->m_szLabel));
  EXPECT_EQ(254u, strlen(Quick().GetItem(0)->m_szCommand));
  EXPECT_STREQ("Entry 23", Quick().GetItem(24)->m_szLabel) << "the 26th and later are ignored";
  EXPECT_EQ(nullptr, Quick().GetItem(25));
}

TEST_F(QuickPage, TheInterludeWaitsForBlackThenFadesTheLineInAndOut) {
  Fill(3);
  Menu().ShowQuickMenu(false);
  EXPECT_EQ(1.0f, App().m_pScreenFade->GetDuration());
  EXPECT_EQ(1.0f, App().m_pScreenFade->GetEndColor().w);
  EXPECT_EQ(50u, App().m_pScreenFade->GetLayer());
  // Frames of real time: nothing until the screen is black, then the line
  // fades in over 500 ms and out from 3,500 to 4,000 ms of the interlude.
  struct Step {
    float ms;
    float alpha;  // -1: nothing drawn
    bool done;
  } steps[] = {{500, -1, false},   {250, -1, false},   {250, 0.5f, false}, {250, 1, false},
               {3000, 1, false},   {250, 0.5f, false}, {250, 0, false},    {1, 0, true}};
  for (const Step& s : steps) {
    QuickFrame(s.ms);
    SCOPED_TRACE(Quick().m_fInterludeTime);
    const OverlayRecorder::Text* t = FindText("To be continued...");
    if (s.alpha < 0) {
      EXPECT_TRUE(m_pRec->m_Texts.empty() && m_pRec->SpritesOf(App().m_hBlackTexture).empty()) << "still fading";
      Quick().IncrementMenuSelectionRow();
      EXPECT_EQ(0, Quick().m_iSelectedRow) << "rows stay during the interlude";
      continue;
    }
    ASSERT_NE(nullptr, t);
    EXPECT_NEAR(s.alpha, t->colour.w, 1e-4f);
    EXPECT_EQ(320.0f, t->x);
    EXPECT_EQ(250.0f, t->y);
    EXPECT_EQ(52u, t->layer);
    EXPECT_EQ(s.done, Quick().IsInterludeDone());
    EXPECT_EQ(s.done ? 3u : 0u, Labels().size()) << "the list follows once done, in the same frame";
  }
  ASSERT_TRUE(Quick().IsInterludeDone()) << "done past four seconds";
  EXPECT_EQ(0.0f, App().m_pScreenFade->GetEndColor().w) << "the fade back to clear started";
  EXPECT_EQ(1.0f, App().m_pScreenFade->GetDuration());
}

TEST_F(QuickPage, TheListScrollsWithItsArrowsAndSendsTheChoice) {
  Fill(12);
  Menu().ShowQuickMenu(true);
  QuickFrame(16.0f);
  ASSERT_EQ(1u, m_pRec->SpritesOf(App().m_hBlackTexture).size());
  EXPECT_EQ(EVec2(160.0f, 120.0f), m_pRec->SpritesOf(App().m_hBlackTexture)[0].scale);
  const OverlayRecorder::Text* title = FindText("Quillomar");
  ASSERT_NE(nullptr, title);
  EXPECT_EQ(320.0f, title->x);
  EXPECT_EQ(100.0f, title->y);
  std::vector<std::string> labels = Labels();
  ASSERT_EQ(10u, labels.size());
  EXPECT_EQ("Entry 0", labels.front());
  const OverlayRecorder::Text* second = FindText("Entry 1");
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(95.0f, second->x);
  EXPECT_EQ(185.0f, second->y);
  // The cursor and the down arrow; no up arrow at the top.
  std::vector<OverlayRecorder::Sprite> arrows = m_pRec->SpritesOf(Quick().m_hArrow);
  ASSERT_EQ(2u, arrows.size());
  EXPECT_EQ(EVec2(60.0f, 112.0f), EVec2(arrows[0].x, arrows[0].y));
  EXPECT_EQ(180.0f, arrows[0].rotation);
  EXPECT_EQ(EVec2(0.45f, 0.7f), arrows[0].scale);
  EXPECT_EQ(EVec2(60.0f, 380.0f), EVec2(arrows[1].x, arrows[1].y));
  EXPECT_EQ(-90.0f, arrows[1].rotation);

  // Ten steps down: the eleventh item is selected and the list moves by one.
  for (int i = 0; i < 10; ++i) Quick().IncrementMenuSelectionRow();
  EXPECT_EQ(10, Quick().m_iSelectedRow);
  EXPECT_EQ(1, Quick().m_iFirstVisible);
  QuickFrame(16.0f);
  labels = Labels();
  ASSERT_EQ(10u, labels.size());
  EXPECT_EQ("Entry 1", labels.front());
  arrows = m_pRec->SpritesOf(Quick().m_hArrow);
  ASSERT_EQ(3u, arrows.size()) << "cursor, down and up";
  EXPECT_EQ(EVec2(60.0f, 427.0f), EVec2(arrows[0].x, arrows[0].y)) << "the eleventh item's cursor, tenth row";
  EXPECT_EQ(90.0f, arrows[2].rotation);
  EXPECT_EQ(40.0f, arrows[2].y);

  // Past the last item nothing moves and nothing plays.
  Quick().IncrementMenuSelectionRow();
  Sounds();
  Quick().IncrementMenuSelectionRow();
  EXPECT_EQ(11, Quick().m_iSelectedRow);
  EXPECT_TRUE(Sounds().empty());
  QuickFrame(16.0f);
  EXPECT_EQ(1u, m_pRec->SpritesOf(Quick().m_hArrow).size() - 1) << "only the up arrow besides the cursor";
  Quick().DecrementMenuSelectionRow();
  const std::vector<std::string> calls = Sounds();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(Play("MenuLetterToggle"), calls.back());
  EXPECT_EQ(10, Quick().m_iSelectedRow);

  // Choosing without "Debug" does nothing; with it the command is queued.
  QuickFrame(16.0f);
  Quick().ItemSelected();
  EScriptObject* pDebug = Object("Debug", nullptr);
  ASSERT_NE(nullptr, pDebug);
  Quick().ItemSelected();
  EXPECT_EQ(std::vector<std::string>{"QuickMenu(cmd10)"}, Delivered(pDebug));
}

// Clearing forgets the selection too, so a choice cannot send a freed item's
// command and the list cannot start past its end.
TEST_F(QuickPage, ClearingStartsTheListAfresh) {
  Fill(12);
  Menu().ShowQuickMenu(true);
  for (int i = 0; i < 11; ++i) Quick().IncrementMenuSelectionRow();
  QuickFrame(16.0f);
  ASSERT_NE(nullptr, Quick().m_pSelectedItem);
  Quick().ClearMenuItems();
  EXPECT_EQ(0, Quick().GetItemCount());
  EXPECT_EQ(nullptr, Quick().m_pSelectedItem);
  EXPECT_EQ(0, Quick().m_iSelectedRow);
  EXPECT_EQ(0, Quick().m_iFirstVisible);
  EScriptObject* pDebug = Object("Debug", nullptr);
  Quick().ItemSelected();
  EXPECT_TRUE(Delivered(pDebug).empty());
  Fill(2);
  QuickFrame(16.0f);
  EXPECT_EQ(2u, Labels().size());
  Quick().ItemSelected();
  EXPECT_EQ(std::vector<std::string>{"QuickMenu(cmd0)"}, Delivered(pDebug));
}

}  // namespace
