// The goal sheet: ids that encode a goal's place, duplicates, full lists,
// completion, the tree order the save game reads, the drawn list with its
// strokes and scroll arrows, and the script-value markers of goal texts.
#include "JournalBench.h"

#include <cstring>

namespace {

using journaltest::JournalBench;

// Drives the goal sheet of the bench's journal by adding, finding, completing and drawing goals,
// then reads the result back from ids, traces and recorded strokes. Add hands each goal's text to
// the sheet and returns the id, which the tests feed back as a parent or lookup key. The drawing
// tests set the journal's scale and position, render the sheet, and inspect the overlay recorder.
// What the recorder or the trace log already holds would be counted again, so they are cleared
// before a count that must start afresh.
class Goals : public JournalBench {
protected:
  EGoalSheet& Sheet() { return *Journal().GetGoalsSheet(); }
  // A refused goal comes back as a null pointer, which must not be used to build a std::string, so
  // it is turned into "(null)" for comparison. The default flag gives ids starting "U:0."; passing
  // 0 gives "U:1.".
  std::string Add(const char* szParent, const std::string& text, int flags = kGOAL_FLAG_2) {
    const char* sz = Sheet().JournalAddGoal(szParent, text.c_str(), nullptr, flags);
    return sz ? sz : "(null)";
  }
};

TEST_F(Goals, IdsEncodeThePlaceOfAGoal) {
  EXPECT_EQ("U:0.0", Add(nullptr, "find the lantern"));
  EXPECT_EQ("U:1.1", Add(nullptr, "cross the bridge", 0));
  // Two failed lookups would also be equal, so the next check reads the text through the pointer
  // as well.
  EXPECT_EQ(Sheet().FindGoal("U:0.1"), Sheet().FindGoal("U:1.1")) << "the first number is not read";
  EXPECT_STREQ("cross the bridge", Sheet().FindGoal("U:0.1")->m_szText);
  // Adding a text again returns the existing id and leaves the count at 2.
  EXPECT_EQ("U:0.0", Add(nullptr, "find the lantern")) << "the same text names the same goal";
  EXPECT_EQ(2, Sheet().GetNumGoals());
  Add(nullptr, "third");
  EXPECT_EQ("U:0.3", Add(nullptr, "fourth"));
  EXPECT_EQ("U:0.3.0", Add("U:0.3", "first step"));
  // The parent is written with 1 although its id starts "U:0.3", because parent lookup skips the
  // first number too.
  EXPECT_EQ("U:0.3.1", Add("U:1.3", "second step"));
  EXPECT_EQ("U:0.3.0.0", Add("U:0.3.0", "a detail"));
  EXPECT_EQ("U:0.3.0", Add("U:0.3", "first step")) << "duplicates are per list";
  // Four roots, two steps under the fourth and one detail under the first step make 7; the
  // repeated adds count for nothing.
  EXPECT_EQ(7, Sheet().GetNumGoals());

  // Tree order: a goal, its sub-goals, then the next goal.
  ETypedPtrList<false, EJournalGoal*> list;
  Sheet().GetAllGoals(&list);
  std::vector<std::string> order;
  for (EListIter_<EJournalGoal*> it(list); it; ++it) order.push_back((*it)->m_szGoalId);
  EXPECT_EQ((std::vector<std::string>{"U:0.0", "U:1.1", "U:0.2", "U:0.3", "U:0.3.0", "U:0.3.0.0", "U:0.3.1"}), order);
  // A null list must be tolerated; the check is simply that the call returns.
  Sheet().GetAllGoals(nullptr);
}

TEST_F(Goals, FullListsAndBadIdsAreRefusedWithTheirTraces) {
  // The root list holds 20 goals, indices 0 to 19, so the next add is refused.
  for (int i = 0; i < 20; ++i) ASSERT_EQ("U:0." + std::to_string(i), Add(nullptr, "goal " + std::to_string(i)));
  EXPECT_EQ("(null)", Add(nullptr, "goal 21"));
  // A refused add empties the last id instead of leaving the previous "U:0.19" there.
  EXPECT_STREQ("", Sheet().GetLastId());
  // A sub-list is shorter than the root list: it takes 10 steps, and the eleventh is refused.
  for (int i = 0; i < 10; ++i) ASSERT_EQ("U:0.4." + std::to_string(i), Add("U:0.4", "step " + std::to_string(i)));
  EXPECT_EQ("(null)", Add("U:0.4", "step 11"));

  Sheet().JournalClearAllGoals();
  EXPECT_EQ(0, Sheet().GetNumGoals());
  EXPECT_EQ("U:0.0", Add(nullptr, "again")) << "after clearing the first root takes index 0";

  // Dropping earlier traces lets each count of 1 below stand for the call just before it.
  m_pH->m_Traces.clear();
  // Only root 0 exists after the clear, so index 5 names no parent. The trace shows the part after
  // the dot, here "5".
  EXPECT_EQ("(null)", Add("U:0.5", "orphan"));
  EXPECT_EQ(1, m_pH->CountTraces("Journal Goals Parent is invalid: 5"));
  Sheet().JournalGoalCompleted("U:0.7");
  EXPECT_EQ(1, m_pH->CountTraces("Journal Goals completed arg is invalid: 7"));
  // Without a dot there is no first number to skip, so the trace shows all that follows "U:".
  Sheet().JournalGoalCompleted("U:nodot");
  EXPECT_EQ(1, m_pH->CountTraces("Journal Goals completed arg is invalid: nodot"));
  // Null must do no harm, and the goal added as "U:0.0" is completed under its other spelling
  // "U:1.0".
  Sheet().JournalGoalCompleted(nullptr);
  Sheet().JournalGoalCompleted("U:1.0");
  EXPECT_TRUE(Sheet().FindGoal("U:0.0")->m_bCompleted);
}

TEST_F(Goals, CompletedLinesAreStruckAndArrowsShowOnlyForMoreThanElevenLines) {
  Journal().m_fScale = 1.0f;
  Journal().m_vCurrentPos = EVec2(15.0f, 30.0f);
  // The arrow's handle picks its sprites out of the recorded frame, which needs this path to lead
  // to the same texture the sheet draws with.
  const uint32_t hArrow =
      App().m_pGameTextureManager->GetTextureHandle(App().m_pGameTextureManager->AddTexture(
          "Workresource\\Textures\\UI\\arrow.tga", 1, nullptr));
  for (int i = 0; i < 3; ++i) Add(nullptr, "goal " + std::to_string(i));
  Sheet().JournalGoalCompleted("U:0.1");
  Sheet().RenderMenu();
  EXPECT_EQ(3, Sheet().m_iLineCounter);
  EXPECT_EQ(1, m_pRec->m_nLines) << "one stroke for the completed goal";
  EXPECT_TRUE(m_pRec->SpritesOf(hArrow).empty());
  Sheet().IncrementMenuSelectionRow();
  EXPECT_EQ(0, Sheet().m_iFirstLine) << "nothing to scroll";

  // Nine more goals make 12 lines, one more than the sheet shows at once.
  for (int i = 3; i < 12; ++i) Add(nullptr, "goal " + std::to_string(i));
  m_pRec->Clear();
  Sheet().RenderMenu();
  EXPECT_EQ(12, Sheet().m_iLineCounter);
  std::vector<OverlayRecorder::Sprite> arrows = m_pRec->SpritesOf(hArrow);
  ASSERT_EQ(1u, arrows.size()) << "the down arrow only";
  // Both arrows share one picture, so the rotation tells them apart: -90 points down, 90 points
  // up.
  EXPECT_EQ(-90.0f, arrows[0].rotation);
  Sheet().IncrementMenuSelectionRow();
  EXPECT_EQ(1, Sheet().m_iFirstLine);
  // The end line is one past the last shown: 1 + 11 = 12. That is also the line count, so the next
  // step down must leave the first line at 1.
  EXPECT_EQ(12, Sheet().m_iEndLine);
  Sheet().IncrementMenuSelectionRow();
  EXPECT_EQ(1, Sheet().m_iFirstLine) << "no further than the last line";
  m_pRec->Clear();
  Sheet().RenderMenu();
  arrows = m_pRec->SpritesOf(hArrow);
  ASSERT_EQ(1u, arrows.size()) << "the up arrow only";
  EXPECT_EQ(90.0f, arrows[0].rotation);
  Sheet().DecrementMenuSelectionRow();
  EXPECT_EQ(0, Sheet().m_iFirstLine);

  // A sub-goal is joined to its goal by a curve and a two-stroke arrowhead.
  Sheet().JournalClearAllGoals();
  Add(nullptr, "parent");
  Add("U:0.0", "child");
  m_pRec->Clear();
  Sheet().RenderMenu();
  int arrowCurves = 0;
  // Seven points on layer 56 set the joining curve apart from others, such as the title's
  // ten-point underline. Each match adds 1.
  for (const OverlayRecorder::Curve& c : m_pRec->m_Curves) arrowCurves += c.count == 7 && c.layer == 56;
  EXPECT_EQ(1, arrowCurves);
  // Neither goal is completed, so both lines belong to the arrowhead and none is a strike.
  EXPECT_EQ(2, m_pRec->m_nLines);
}

// The sheet's title is underlined below its letters.
TEST_F(Goals, TheTitleIsUnderlinedBelowItsLetters) {
  Journal().m_fScale = 1.0f;
  Journal().m_vCurrentPos = EVec2(15.0f, 30.0f);
  Sheet().RenderMenu();
  ExpectUnderlinedBelowItsLetters("GLZD317TO");
}

TEST_F(Goals, ScriptValuesFillTheMarkersOfAText) {
  ASSERT_TRUE(m_pH->Run(m_pH->PlayerScript(), "self.coins = 12  self.keys = 3"));
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"have /{coins}/ now", "have 12 now"},
      {"/{coins}/ and /{keys}/", "12 and 3"},
      {"none /{missing}/ here", "none 0 here"},
      {"open /{coins without end", "open /{coins without end"},
      {"/{keys}/ then /{open", "3 then /{open"},
      {"no markers", "no markers"},
  };
  for (const Case& c : cases) {
    // The text is rewritten in place, so each case is copied from its literal into a writable
    // buffer first.
    char sz[256];
    snprintf(sz, sizeof(sz), "%s", c.in);
    FormatStringToScriptStats(sz);
    // A name the script lacks becomes 0, and a marker that is never closed stays as written, even
    // after an earlier one was filled.
    EXPECT_STREQ(c.out, sz) << c.in;
  }
}

}  // namespace
