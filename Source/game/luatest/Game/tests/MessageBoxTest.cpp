// The message-box contract on the input-mode bench: answers per flags and
// press, the fly-in and fly-out, the pool's limits, stacked boxes, quiet
// boxes, removal by id, and the tutorial boxes' refusals and answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/ScreenOverlays.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "harness/ControlHarness.h"

namespace {

// Only the one button is set, so a frame made from this carries a single press and nothing else.
Input BoxPress(int button) {
  Input in;
  in.m_aButtonPressed[button] = 1;
  return in;
}

// Puts a real menu and box manager into the harness app and drives them frame by frame. The app
// holds plain pointers to both members, so TearDown clears them before the members are destroyed;
// m_H is declared first and therefore outlives the other two.
class MessageBoxes : public ::testing::Test {
protected:
  void SetUp() override {
    App().m_pUIMenu = &m_Menu;
    m_Menu.StartUp("MainMenu");
    App().m_pMessageBoxManager = &m_Boxes;
    // The toggle sound is found through this slot of the start-up cues, so it must hold the same
    // cue id that Plays("MenuLetterToggle") looks up.
    App().m_auStartupSoundCues[34] = m_H.Sound().GetSoundCue("MenuLetterToggle");
    // Anything logged while the menu started is dropped, so that the tests count from zero.
    m_H.Sound().m_Calls.clear();
  }
  void TearDown() override {
    App().m_pMessageBoxManager = nullptr;
    App().m_pUIMenu = nullptr;
  }
  HarnessApp& App() { return m_H.App(); }
  // One 20 ms frame: input, then drawing.
  void Step(const Input& in = Input()) {
    App().m_fRealDeltaTime = 0.02f;
    // Handle_controls takes a non-const pointer, so it gets a copy and the caller's input can be
    // sent again unchanged on the next frame.
    Input copy = in;
    m_Boxes.Handle_controls(&copy);
    m_Boxes.RenderAll();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // Counts exact log lines: the cue name is turned into its id and matched as "play <id> 0 0". A
  // play of the same cue with other trailing values would not be counted.
  int Plays(const char* szCue) {
    const std::string play = "play " + std::to_string(m_H.Sound().GetSoundCue(szCue)) + " 0 0";
    int n = 0;
    for (const std::string& c : m_H.Sound().m_Calls) n += c == play;
    return n;
  }
  int Calls(const char* szCall) {
    int n = 0;
    for (const std::string& c : m_H.Sound().m_Calls) n += c == szCall;
    return n;
  }

  ControlHarness m_H;
  EUIMenu m_Menu;
  EMessageBoxManager m_Boxes;
};

// Each case opens a box, lets it fly in, presses one button and collects the answer. Collecting
// also removes the box, so every case starts with an empty manager.
TEST_F(MessageBoxes, AnswersByFlagsAndPress) {
  Input hatDown;
  hatDown.m_aPOV[0] = 18000;
  struct Case {
    const char* what;
    unsigned flags;
    std::vector<Input> before;  // frames after the fly-in, before the press
    int button;
    int result;
  } cases[] = {
      {"yes/no, hat down then Jump", 1, std::vector<Input>(10, hatDown), kBUTTON_A, 1},
      {"yes/no, Cancel on the first choice", 1, {}, kBUTTON_B, 1},
      {"yes/no, Jump", 1, {}, kBUTTON_A, 0},
      {"1 | 8 as 1", 9, {}, kBUTTON_A, 0},
      {"acknowledge, Jump", 2, {}, kBUTTON_A, 2},
      {"journal only, Journal", 4, {}, kBUTTON_START, 2},
  };
  for (const Case& c : cases) {
    m_H.Sound().m_Calls.clear();
    const uint32_t id = m_Boxes.AddMessageBox("Question", c.flags, nullptr, false);
    ASSERT_NE(EMessageBoxManager::kINVALID_ID, id) << c.what;
    Steps(15);  // 300 ms of fly-in
    for (const Input& in : c.before) Step(in);
    Step(BoxPress(c.button));
    // Until the fly-out has ended there is no answer.
    for (int i = 0; i < 14; ++i) {
      EXPECT_EQ(EMessageBoxManager::kRESULT_NONE, m_Boxes.GetMsgBoxResult(id, nullptr)) << c.what << " frame " << i;
      Step();
    }
    Steps(2);
    EXPECT_EQ(c.result, m_Boxes.GetMsgBoxResult(id, nullptr)) << c.what;
    EXPECT_EQ(EMessageBoxManager::kRESULT_NONE, m_Boxes.GetMsgBoxResult(id, nullptr)) << c.what << ": collected";
    EXPECT_FALSE(m_Boxes.IsMessageBoxActive()) << c.what;
    // The hat is held for ten frames, yet the highlight moves and sounds only once. The cases
    // without earlier frames must not sound the toggle at all.
    EXPECT_EQ(c.before.empty() ? 0 : 1, Plays("MenuLetterToggle")) << c.what;
  }
}

TEST_F(MessageBoxes, JournalOnlyBoxIgnoresJumpAndCancel) {
  const uint32_t id = m_Boxes.AddMessageBox("Wait", 4, nullptr, false);
  Steps(15);
  Step(BoxPress(kBUTTON_A));
  Step(BoxPress(kBUTTON_B));
  // 400 ms is longer than the fly-out takes, so a box that had accepted either press would have
  // its answer ready by now.
  Steps(20);
  EXPECT_EQ(EMessageBoxManager::kRESULT_NONE, m_Boxes.GetMsgBoxResult(id, nullptr));
  Input up;
  up.m_nMoveY = 100;
  Step(up);
  EXPECT_EQ(0, Plays("MenuLetterToggle")) << "no choices to move between";
}

// A box with flag 8 reports which button was pressed instead of a choice. It has no fly-out to
// wait for, and 600 ms after the press it is still open; the first GetMsgBoxResult returns the
// button's number and removes it, which makes room for the next case.
TEST_F(MessageBoxes, ButtonReportAnswersAtOnceAndStays) {
  const struct {
    int button, result;
  } cases[] = {{kBUTTON_A, 3}, {kBUTTON_B, 4}, {kBUTTON_X, 5}, {kBUTTON_Y, 6}};
  for (const auto& c : cases) {
    const uint32_t id = m_Boxes.AddMessageBox("Report", 8, nullptr, false);
    Steps(15);
    // Cleared after the fly-in, so the check below covers just the press and the 30 frames that
    // follow it.
    m_H.Sound().m_Calls.clear();
    Step(BoxPress(c.button));
    Steps(30);
    EXPECT_TRUE(m_Boxes.IsMessageBoxActive()) << "stays until collected";
    EXPECT_TRUE(m_H.Sound().m_Calls.empty()) << c.result;
    EXPECT_EQ(c.result, m_Boxes.GetMsgBoxResult(id, nullptr));
    EXPECT_EQ(EMessageBoxManager::kRESULT_NONE, m_Boxes.GetMsgBoxResult(id, nullptr));
  }
}

TEST_F(MessageBoxes, PoolLimitUnknownIdsAndLockout) {
  for (int i = 0; i < 5; ++i) ASSERT_NE(EMessageBoxManager::kINVALID_ID, m_Boxes.AddMessageBox("x", 1, nullptr, false));
  // Forgets the sounds of the five accepted boxes; the refused sixth must return the invalid id
  // without adding any of its own.
  m_H.Sound().m_Calls.clear();
  EXPECT_EQ(EMessageBoxManager::kINVALID_ID, m_Boxes.AddMessageBox("sixth", 1, nullptr, false));
  EXPECT_TRUE(m_H.Sound().m_Calls.empty());
  EXPECT_EQ(EMessageBoxManager::kRESULT_NONE, m_Boxes.GetMsgBoxResult(EMessageBoxManager::kINVALID_ID, nullptr));
  EXPECT_EQ(EMessageBoxManager::kRESULT_NONE, m_Boxes.GetMsgBoxResult(12345, nullptr));
  m_Boxes.DeleteMessageBoxId(EMessageBoxManager::kINVALID_ID);  // nothing

  // The accept lock-out holds a shown box for its time.
  EMessageBoxManager boxes;
  App().m_pMessageBoxManager = &boxes;
  const uint32_t id = boxes.AddMessageBox("Locked", 2, nullptr, false);
  App().m_fRealDeltaTime = 0.02f;
  // Drawing alone carries the box through its fly-in; no input is handled yet, so the lock-out set
  // next is still whole when the presses begin.
  for (int i = 0; i < 15; ++i) boxes.RenderAll();
  m_Menu.SetAcceptLockout(200.0f);
  // Nine presses at 20 ms each use up 180 of the 200 ms and are ignored. The tenth, below, reaches
  // 200 ms and starts the closing, which shows as m_bOpening turning false.
  for (int i = 0; i < 9; ++i) {
    Input in = BoxPress(kBUTTON_A);
    boxes.Handle_controls(&in);
  }
  EXPECT_TRUE(boxes.GetBox(id)->m_bOpening) << "180 ms into the lock-out";
  Input in = BoxPress(kBUTTON_A);
  boxes.Handle_controls(&in);
  EXPECT_FALSE(boxes.GetBox(id)->m_bOpening) << "the lock-out has run out";
  // The local manager dies at the end of this test, so the app must stop pointing at it first.
  App().m_pMessageBoxManager = &m_Boxes;
}

// Only the newest box is current: it alone is drawn, takes input and can give an answer. One
// beneath it keeps its animation time, here 100 ms, and continues from there to 120 ms once the
// box above has been collected.
TEST_F(MessageBoxes, StackedBoxesAndRemovalById) {
  const uint32_t first = m_Boxes.AddMessageBox("first", 1, nullptr, false);
  Steps(5);  // the first is 100 ms into its fly-in
  const uint32_t second = m_Boxes.AddMessageBox("second", 2, nullptr, false);
  EXPECT_EQ(second, m_Boxes.GetCurrentId());
  Steps(15);
  EXPECT_FLOAT_EQ(100.0f, m_Boxes.GetBox(first)->m_fAnimTime) << "waits undrawn";
  Step(BoxPress(kBUTTON_A));
  Steps(16);
  EXPECT_EQ(EMessageBoxManager::kRESULT_NONE, m_Boxes.GetMsgBoxResult(first, nullptr)) << "not current";
  EXPECT_EQ(2, m_Boxes.GetMsgBoxResult(second, nullptr));
  EXPECT_EQ(first, m_Boxes.GetCurrentId());
  Step();
  EXPECT_FLOAT_EQ(120.0f, m_Boxes.GetBox(first)->m_fAnimTime) << "goes on where it stood";

  // A notice under a later box is removed by its id; the current box stays.
  const uint32_t notice = m_Boxes.AddMessageBox("autosave", 8, nullptr, true);
  const uint32_t later = m_Boxes.AddMessageBox("later", 1, nullptr, false);
  // This takes a box out of the middle of the stack, with one below it and one above, so removal
  // must not assume that the id belongs to the current box.
  m_Boxes.DeleteMessageBoxId(notice);
  EXPECT_EQ(nullptr, m_Boxes.GetBox(notice));
  EXPECT_EQ(later, m_Boxes.GetCurrentId());
  m_Boxes.DeleteMessageBoxId(later);
  m_Boxes.DeleteMessageBoxId(first);
  EXPECT_FALSE(m_Boxes.IsMessageBoxActive());
}

// The last argument of AddMessageBox makes a box quiet: it neither plays the opening sound nor
// pauses the other sounds, and removing it resumes nothing if nothing was paused.
TEST_F(MessageBoxes, QuietBoxesAndTheSoundPause) {
  const uint32_t quiet = m_Boxes.AddMessageBox("quiet", 8, nullptr, true);
  EXPECT_EQ(0, Plays("JournalUp"));
  EXPECT_EQ(0, Calls("pausenonmenu"));
  m_Boxes.DeleteMessageBoxId(quiet);
  EXPECT_EQ(0, Calls("resumenonmenu"));

  // A quiet box over a loud one: the sound the loud one paused comes back.
  const uint32_t loud = m_Boxes.AddMessageBox("loud", 2, nullptr, false);
  EXPECT_EQ(1, Plays("JournalUp"));
  EXPECT_EQ(1, Calls("pausenonmenu"));
  const uint32_t over = m_Boxes.AddMessageBox("quiet", 8, nullptr, true);
  m_Boxes.DeleteMessageBoxId(over);
  EXPECT_EQ(0, Calls("resumenonmenu")) << "a box is still open";
  m_Boxes.DeleteMessageBoxId(loud);
  EXPECT_EQ(1, Calls("resumenonmenu"));
}

TEST_F(MessageBoxes, PollFunctionClosesTheBox) {
  static bool s_bDone = false;
  // A static is used because a lambda without captures can still read it. It keeps its value
  // between runs in one process, so it is reset here.
  s_bDone = false;
  m_Boxes.AddMessageBox("poll", 8, [] { return s_bDone; }, false);
  Steps(20);
  Step(BoxPress(kBUTTON_A));
  EXPECT_TRUE(m_Boxes.IsMessageBoxActive());
  s_bDone = true;
  // One frame is enough once the function returns true: the box goes without a fly-out and without
  // its result being collected. The earlier press on this flag 8 box did not remove it.
  Step();
  EXPECT_FALSE(m_Boxes.IsMessageBoxActive());
}

TEST_F(MessageBoxes, TextIsCutAt254) {
  const std::string longText(400, 'a');
  const uint32_t id = m_Boxes.AddMessageBox(longText.c_str(), 8, nullptr, true);
  char text[EMessageBox::kTEXT_SIZE + 16];
  // The 'z' filling makes a missing terminator after the 254th letter show up in the comparison.
  // The text is copied out even though the box has not been answered.
  memset(text, 'z', sizeof(text));
  m_Boxes.GetMsgBoxResult(id, text);
  EXPECT_EQ(std::string(254, 'a'), std::string(text));
}

// ---- Tutorial boxes ----

class TutorialBoxes : public MessageBoxes {
protected:
  void SetUp() override {
    MessageBoxes::SetUp();
    App().m_pScreenFade = &m_Fade;
    m_pTutorials = new ETutorialBoxManager();
    App().m_pTutorialBoxManager = m_pTutorials;
  }
  void TearDown() override {
    App().m_pTutorialBoxManager = nullptr;
    delete m_pTutorials;
    App().m_pScreenFade = nullptr;
    MessageBoxes::TearDown();
  }
  // Writes a number the scripts see as saved.Global.<name>; the table has to exist before a value
  // can be set in it. A failed ASSERT here leaves only this helper, and the calling test goes on.
  void Saved(const char* szName, float fValue) {
    EScriptVM* pVM = App().GetScriptVM();
    ASSERT_TRUE(pVM->CheckOrCreateTable(m_H.GlobalScript(), "saved.Global"));
    ASSERT_TRUE(pVM->SetScriptTableValue(m_H.GlobalScript(), (std::string("saved.Global.") + szName).c_str(), fValue));
  }
  // Handles input without drawing or setting a frame time. That is enough for tutorial boxes,
  // which answer and close within the same call.
  void TStep(const Input& in) {
    Input copy = in;
    m_pTutorials->Handle_Controls(&copy);
  }
  int Choices() {
    int n = 0;
    for (const std::string& m : m_H.Queued(m_H.PlayerScript())) n += m.rfind("TutorialChoice", 0) == 0;
    return n;
  }
  // Reading empties the harness log, so each call returns just the choices logged since the one
  // before. Lines about other messages are dropped.
  std::vector<std::string> Log() {
    std::vector<std::string> out;
    for (const std::string& s : m_H.TakeLog())
      if (s.find("TutorialChoice") != std::string::npos) out.push_back(s);
    return out;
  }

  EScreenFade m_Fade;
  ETutorialBoxManager* m_pTutorials = nullptr;
};

// The disable switch refuses boxes only while bLoadedFromMainMenu is 0; with it at 1 the same box
// is accepted. That box and the nine from the loop make ten, the limit, so the next is refused.
TEST_F(TutorialBoxes, RefusalsAndTheSwitch) {
  Saved("bDisableTutorialBoxes", 1.0f);
  Saved("bLoadedFromMainMenu", 0.0f);
  EXPECT_EQ(ETutorialBoxManager::kINVALID_ID, m_pTutorials->AddTutuorialBox("hint", 0, nullptr, nullptr, nullptr));
  Saved("bLoadedFromMainMenu", 1.0f);
  EXPECT_NE(ETutorialBoxManager::kINVALID_ID, m_pTutorials->AddTutuorialBox("hint", 0, nullptr, nullptr, nullptr));
  for (int i = 1; i < 10; ++i)
    ASSERT_NE(ETutorialBoxManager::kINVALID_ID, m_pTutorials->AddTutuorialBox("more", 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(ETutorialBoxManager::kINVALID_ID, m_pTutorials->AddTutuorialBox("11th", 0, nullptr, nullptr, nullptr));
}

TEST_F(TutorialBoxes, AnswersAndTheDim) {
  m_H.Listen(m_H.PlayerScript(), "TutorialChoice");
  // Throws away whatever was logged before the first box is shown.
  m_H.TakeLog();
  m_pTutorials->AddTutuorialBox("/KEY/", 0, "Yes", nullptr, m_H.PlayerScript());
  EXPECT_EQ(EVec4(0, 0, 0, 0.4f).w, m_Fade.GetEndColor().w) << "dimmed";
  TStep(BoxPress(kBUTTON_A));
  EXPECT_FALSE(m_pTutorials->IsActive());
  EXPECT_EQ(std::vector<std::string>{"TutorialChoice(/KEY/,1) from nil"}, Log());
  EXPECT_EQ(0.0f, m_Fade.GetEndColor().w) << "faded back";

  m_pTutorials->AddTutuorialBox("/KEY/", 0, "Yes", "No", m_H.PlayerScript());
  TStep(BoxPress(kBUTTON_B));
  EXPECT_EQ(std::vector<std::string>{"TutorialChoice(/KEY/,0) from nil"}, Log());

  // Without answers Jump keeps the box unless the pointer is on its close
  // text; Cancel closes it with 0.
  m_pTutorials->AddTutuorialBox("plain", 0, nullptr, nullptr, m_H.PlayerScript());
  TStep(BoxPress(kBUTTON_A));
  EXPECT_TRUE(m_pTutorials->IsActive());
  // The presses carry no pointer position, so the hover is set directly; the same Jump that was
  // ignored above now closes the box.
  m_pTutorials->GetCurrent()->m_iMouseOver = 0;
  TStep(BoxPress(kBUTTON_A));
  EXPECT_FALSE(m_pTutorials->IsActive());
  EXPECT_EQ(std::vector<std::string>{"TutorialChoice(plain,0) from nil"}, Log());
}

// The object that showed the box may be gone by the time it closes.
TEST_F(TutorialBoxes, NoChoiceForARemovedObject) {
  EScriptVM* pVM = App().GetScriptVM();
  // The first pass answers while the object is marked for removal but still exists, the second
  // after it has been destroyed. The box must close in both, and no choice may be sent.
  for (bool bDestroyed : {false, true}) {
    EScriptObject* pHelper =
        pVM->CreateScriptObject("HarnessLogger", "Helper", nullptr, nullptr, false, false, false, false);
    ASSERT_NE(nullptr, pHelper);
    m_H.Listen(pHelper, "TutorialChoice");
    m_H.TakeLog();
    m_pTutorials->AddTutuorialBox("/KEY/", 0, "Yes", "No", pHelper);
    pVM->DelayedRemoveScript(pHelper);
    if (bDestroyed) pVM->DestroyDeletedScriptObjects();
    TStep(BoxPress(kBUTTON_A));
    EXPECT_FALSE(m_pTutorials->IsActive()) << bDestroyed;
    // Only in this pass does pHelper still point to an object whose queue can be looked at; in the
    // other it is already gone.
    if (!bDestroyed) {
      EXPECT_TRUE(m_H.Queued(pHelper).empty()) << "being removed";
      pVM->DestroyDeletedScriptObjects();
    }
    m_H.Turn();
    EXPECT_TRUE(Log().empty()) << bDestroyed;
  }
}

TEST_F(TutorialBoxes, AScriptsFadeIsNotUndone) {
  // A fade that already ends in full black, with alpha 1. Showing the box must not lower that to
  // the dim's 0.4, and closing it must not bring it to 0.
  m_Fade.InitScreenFade(EVec4(0, 0, 0, 1), nullptr, EVec4(0, 0, 0, 1), nullptr, 0.0f, false, 50);
  m_pTutorials->AddTutuorialBox("hint", 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(1.0f, m_Fade.GetEndColor().w) << "the black screen stays";
  TStep(BoxPress(kBUTTON_B));
  EXPECT_EQ(1.0f, m_Fade.GetEndColor().w) << "not faded back from a dim it did not make";
}

}  // namespace
