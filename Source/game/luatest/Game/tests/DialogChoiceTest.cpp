// The dialogue-choice bubble on the input-mode bench: opening over the
// script mode, the stick's repeat, accept and cancel with and without the
// message, the scroll window, and the trail's clouds.
#include <cmath>
#include <string>
#include <vector>

#include "Game/Camera.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/ScriptControlHandler.h"
#include "ScriptVM/ScriptObject.h"
#include "VERirezo/Font.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "harness/ControlHarness.h"

namespace {

// Runs the bubble on top of the script mode, which is the mode it must give back when it closes.
class DialogChoice : public ::testing::Test {
protected:
  void SetUp() override {
    // The order matters: the font files must exist before LoadFont, and the handlers are fetched
    // after InitRealModes. The script mode gets its controlling script before it becomes current,
    // so the tests can check that the same script is back afterwards.
    ASSERT_TRUE(fonttest::WriteStartUpFonts(m_H.Folder()));
    m_H.App().m_iZolFont = (int)m_H.App().LoadFont("fonts\\ZolNotebook.twf");
    ASSERT_EQ(1, m_H.App().m_iZolFont);
    m_H.InitRealModes();
    m_pBubble = m_H.App().m_pDialogChoiceControlHandler;
    ASSERT_NE(nullptr, m_pBubble);
    m_pScriptMode = static_cast<EScriptControlHandler*>(m_H.App().GetControlHandler(kCONTROL_SCRIPT));
    m_pScriptMode->SetControllingScript(m_H.GlobalScript());
    ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_SCRIPT, nullptr));
    // Slot 34 holds the cue played when the selection moves; Toggles looks for it by the same
    // slot.
    m_H.App().m_auStartupSoundCues[34] = m_H.Sound().GetSoundCue("MenuLetterToggle");
    // Drops the calls made during set-up, so the first one a test sees comes from its own actions.
    m_H.Sound().m_Calls.clear();
  }
  void TearDown() override { m_H.App().DeleteFonts(); }

  // Opens with a reset, which starts the selection on option 1. The selection is worked out again
  // after the lines are in, since it depends on how many there are.
  void Open(int nOptions, bool bSend, const char* szText = "Yes") {
    m_pBubble->InitDialogBubble(bSend, false, true);
    for (int i = 0; i < nOptions; ++i) m_pBubble->AddDialogLine(szText);
    m_pBubble->RecalculateSelection();
  }
  // One frame with the game's time scale at 0 and the real clock moving by ms.
  void Frame(const Input& in, double ms) { m_H.Frame(in, 0.0f, ms); }
  // A positive y moves down the list and a negative one up. The hat is an angle in hundredths of a
  // degree, so 18000 is down and 0 is up; -1 means centred.
  static Input Stick(int y, int hat = -1) {
    Input in;
    in.m_nMoveY = y;
    in.m_aPOV[0] = hat;
    return in;
  }
  static Input Press(int button) {
    Input in;
    in.m_aButtonPressed[button] = 1;
    in.m_aButtonDown[button] = 1;
    return in;
  }
  // Counts exact matches of the play call, so the cue played on opening isn't counted as a move.
  int Toggles() {
    const std::string play = "play " + std::to_string(m_H.App().m_auStartupSoundCues[34]) + " 0 0";
    int n = 0;
    for (const std::string& c : m_H.Sound().m_Calls) n += c == play;
    return n;
  }

  // The choices waiting in the player's queue.
  int QueuedChoices() {
    int n = 0;
    // Finding the text at position 0 makes this a test of how the message starts; the option index
    // after the bracket may be anything.
    for (const std::string& m : m_H.Queued(m_H.PlayerScript())) n += m.rfind("DialogBubbleChosen(", 0) == 0;
    return n;
  }

  ControlHarness m_H;
  EDialogChoiceControlHandler* m_pBubble = nullptr;
  EScriptControlHandler* m_pScriptMode = nullptr;
};

TEST_F(DialogChoice, OpeningTakesTheControlsAndPlaysTheMenuCue) {
  EXPECT_FALSE(EDialogChoiceControlHandler::IsActive());
  Open(3, false);
  EXPECT_EQ(kCONTROL_DIALOGCHOICE, m_H.App().GetControlHandlerType());
  EXPECT_TRUE(EDialogChoiceControlHandler::IsActive());
  const std::vector<std::string>& calls = m_H.Sound().m_Calls;
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ("cue Menu", calls[0]);
  EXPECT_EQ(0u, calls[1].find("play "));
  EXPECT_EQ(1, m_pBubble->GetCurrentSelection());
}

TEST_F(DialogChoice, AHeldStickMovesAtOnceThenAfterTheFirstDelayThenFaster) {
  Open(7, false);
  // The steps run in order on one bubble, and each relies on the state left by the one before.
  struct Step {
    Input in;
    double ms;
    // Options count from 1 here. While the stick is held, the waits add up across frames: 0.44 +
    // 0.02 = 0.46 s passes the first delay of 0.45 s, then 0.17 + 0.02 = 0.19 s passes the shorter
    // 0.18 s. Letting go makes the next push move at once again.
    int selection;  // 1-based, after the frame
  } steps[] = {
      {Stick(100), 16, 2},     // moves at once
      {Stick(100), 440, 2},    // 0.44 s: not yet
      {Stick(100), 20, 3},     // past 0.45 s
      {Stick(100), 170, 3},    // 0.17 s
      {Stick(100), 20, 4},     // past 0.18 s
      {Stick(0), 16, 4},       // let go
      {Stick(0, 18000), 16, 5},  // the hat moves at once again
      {Stick(-100), 16, 4},    // up moves at once
      {Stick(-100, 0), 100, 4},  // same direction: waits
  };
  int i = 0;
  for (const Step& s : steps) {
    Frame(s.in, s.ms);
    EXPECT_EQ(s.selection, m_pBubble->GetCurrentSelection()) << "step " << i;
    ++i;
  }
  // The selection went 2, 3, 4, 5, 4: five moves and five cues. Frames that only wait play
  // nothing.
  EXPECT_EQ(5, Toggles());
}

TEST_F(DialogChoice, AcceptChoosesWithoutAMessageAndGivesTheScriptModeBack) {
  m_H.Listen(m_H.PlayerScript(), "DialogBubbleChosen");
  Open(3, false);
  Frame(Stick(100), 16);
  // The stick is let go between the pushes; held, the second one would have to wait out the first
  // delay.
  Frame(Stick(0), 16);
  Frame(Stick(100), 16);
  Frame(Press(kBUTTON_A), 16);
  EXPECT_FALSE(m_pBubble->IsSelected()) << "still closing";
  // An accept closes 0.2 s later: 0.19 s is too early, and 0.21 s is past it.
  Frame(Input(), 190);
  EXPECT_FALSE(m_pBubble->IsSelected());
  Frame(Input(), 20);
  EXPECT_TRUE(m_pBubble->IsSelected());
  EXPECT_EQ(3, m_pBubble->GetCurrentSelection());
  EXPECT_EQ(kCONTROL_SCRIPT, m_H.App().GetControlHandlerType());
  EXPECT_EQ(m_H.GlobalScript(), m_pScriptMode->GetControllingScript());
  EXPECT_FALSE(EDialogChoiceControlHandler::IsActive());
  // The script listens, but the bubble was opened without the message, so the choice is read from
  // the bubble alone.
  EXPECT_EQ(0, QueuedChoices());

  // Opened again without a reset, it starts from the last choice.
  m_pBubble->InitDialogBubble(false, false, false);
  for (int i = 0; i < 3; ++i) m_pBubble->AddDialogLine("Again");
  EXPECT_EQ(3, m_pBubble->GetCurrentSelection());
  // Closes the bubble before the test ends, so it isn't left active.
  m_pBubble->DialogSelected(-1);
}

TEST_F(DialogChoice, CancelChoosesTheLastOptionAndSendsItsIndex) {
  m_H.Listen(m_H.PlayerScript(), "DialogBubbleChosen");
  Open(3, true);
  Frame(Press(kBUTTON_B), 16);
  // Cancel picks the last option. The selection counts from 1 and reads 3, while the message
  // carries the index from 0 and says 2.
  EXPECT_EQ(3, m_pBubble->GetCurrentSelection());
  // Queued, it reached the script in the frame's script step.
  EXPECT_EQ(std::vector<std::string>{"DialogBubbleChosen(2) from nil"}, m_H.TakeLog());
  Frame(Input(), 290);
  EXPECT_TRUE(m_pBubble->IsShowing()) << "a cancel closes 0.3 s later";
  Frame(Input(), 20);
  EXPECT_FALSE(m_pBubble->IsShowing());
  EXPECT_EQ(kCONTROL_SCRIPT, m_H.App().GetControlHandlerType());
}

TEST_F(DialogChoice, AChoiceIsQueuedAtPriorityZero) {
  m_H.Listen(m_H.PlayerScript(), "DialogBubbleChosen");
  Open(3, true);
  // SetCurrentSelection counts from 1 and DialogSelected from 0, so both name the second option
  // here.
  m_pBubble->SetCurrentSelection(2);
  m_pBubble->DialogSelected(1);
  // No frame has run since the choice, so the message is still in the queue and the script has
  // heard nothing; Turn delivers it.
  EXPECT_EQ(1, QueuedChoices());
  EXPECT_TRUE(m_H.TakeLog().empty());
  m_H.Turn();
  EXPECT_EQ(std::vector<std::string>{"DialogBubbleChosen(1) from nil"}, m_H.TakeLog());
  m_pBubble->ResetDialogBubble();
}

TEST_F(DialogChoice, ExitClosesAtOnceOnTheLastOptionWithoutAMessage) {
  Open(4, true);
  // An index of -1 is the exit: it takes the last option, skips the closing delay and sends
  // nothing, even though the bubble was opened with the message on.
  m_pBubble->DialogSelected(-1);
  EXPECT_TRUE(m_pBubble->IsSelected());
  EXPECT_EQ(4, m_pBubble->GetCurrentSelection());
  EXPECT_EQ(kCONTROL_SCRIPT, m_H.App().GetControlHandlerType());
  EXPECT_EQ(0, QueuedChoices());
  // Closed, it ignores further choices.
  m_pBubble->DialogSelected(0);
  EXPECT_EQ(0, QueuedChoices());
}

TEST_F(DialogChoice, MovingPastTheFifthLineScrollsTheWindow) {
  Open(7, false);
  for (int i = 0; i < 4; ++i) {
    Frame(Stick(100), 16);
    Frame(Stick(0), 16);
  }
  EXPECT_EQ(5, m_pBubble->GetCurrentSelection());
  EXPECT_EQ(0, m_pBubble->GetScroll());
  Frame(Stick(100), 16);
  EXPECT_EQ(6, m_pBubble->GetCurrentSelection());
  EXPECT_EQ(1, m_pBubble->GetScroll());
  // Back up to the first: the window follows.
  for (int i = 0; i < 5; ++i) {
    Frame(Stick(0), 16);
    Frame(Stick(-100), 16);
  }
  EXPECT_EQ(1, m_pBubble->GetCurrentSelection());
  EXPECT_EQ(0, m_pBubble->GetScroll());
  m_pBubble->DialogSelected(-1);
}

TEST_F(DialogChoice, SetCurrentSelectionChecksTheRangeAndKeepsTheSelectionVisible) {
  Open(7, false);
  struct Case {
    int arg, selection, scroll;
    bool traced;
  } cases[] = {{8, 1, 0, true}, {7, 7, 2, false}, {0, 1, 0, false}, {6, 6, 1, false}, {3, 3, 1, false}};
  for (const Case& c : cases) {
    m_H.m_Traces.clear();
    m_pBubble->SetCurrentSelection(c.arg);
    EXPECT_EQ(c.selection, m_pBubble->GetCurrentSelection()) << c.arg;
    EXPECT_EQ(c.scroll, m_pBubble->GetScroll()) << c.arg;
    const std::string error = "SetDialogBubbleCurSelection ERROR: " + std::to_string(c.arg) +
                              " is greater than the maximum selection";
    EXPECT_EQ(c.traced ? 1 : 0, m_H.CountTraces(error)) << c.arg;
  }
  m_pBubble->DialogSelected(-1);
}

TEST_F(DialogChoice, TheTrailDrawsThreeWaveyCirclesBelowTheBubble) {
  m_pBubble->InitEntities();
  ASSERT_NE(nullptr, m_pBubble->GetCloud());
  ESoftLineParticleEntity* aSubs[3];
  for (int k = 0; k < 3; ++k) {
    aSubs[k] = m_pBubble->GetSubCloud(k);
    ASSERT_NE(nullptr, aSubs[k]);
    EXPECT_FALSE(aSubs[k]->IsActive());
  }
  // This field of view gives the view scale of 0.5 checked below. The camera sits at the origin
  // and looks along z, so positions can be read straight as offsets.
  m_H.Camera()->SetFieldOfView(75.0f);
  m_H.PoseCamera(EVec3(0, 0, 0), EVec3(0, 0, 1));
  Open(2, false);
  m_pBubble->RenderDialogBubble();
  EXPECT_FLOAT_EQ(0.5f, m_pBubble->GetViewScale());
  const float radii[3] = {12.0f, 8.0f, 4.0f};
  const EVec3 offsets[3] = {EVec3(-17.5653f, 167.1489f, 24.5984f), EVec3(-26.0187f, 142.7895f, 34.2728f),
                            EVec3(-9.6837f, 130.2145f, 32.9435f)};
  for (int k = 0; k < 3; ++k) {
    ESoftLineParticleEntity* p = aSubs[k];
    EXPECT_EQ(2, p->GetShapeKind()) << k;
    // The tail point 350 ahead and 240 s below the camera, plus the
    // circle's offset (not mirrored: the player stands at the origin).
    const EVec3 at = p->GetShapeTransform().GetTranslation();
    EXPECT_NEAR(offsets[k].x, at.x, 1e-3f) << k;
    // The drop below the camera is scaled by the view: 240 * 0.5 = 120.
    EXPECT_NEAR(-120.0f + offsets[k].y, at.y, 1e-3f) << k;
    EXPECT_NEAR(350.0f + offsets[k].z, at.z, 1e-3f) << k;
    for (int i = 0; i < p->GetNumPoints(); ++i) {
      const EVec3 q = p->GetCurvePoints(0)[i];
      // The outline wavers by up to a fifth of its radius either way, so the circle of 12 stays
      // between 9.6 and 14.4.
      const float r = sqrtf(q.x * q.x + q.y * q.y + q.z * q.z);
      EXPECT_GE(r, 0.8f * radii[k] - 1e-3f) << k;
      EXPECT_LE(r, 1.2f * radii[k] + 1e-3f) << k;
    }
  }
  // Closing resets and deactivates the emitters.
  m_pBubble->DialogSelected(-1);
  for (ESoftLineParticleEntity* p : aSubs) EXPECT_FALSE(p->IsActive());
  m_pBubble->ShutdownEntities();
  m_H.App().CleanupDestroyedEntities(false);
  EXPECT_EQ(nullptr, m_pBubble->GetCloud());
}

TEST_F(DialogChoice, TheScreenshotBackgroundIsKeptOnlyInMentalLevels) {
  // No texture manager on the bench: a mental level reads as a request that
  // finds no handle, so only the refusal paths are visible here.
  m_H.SetLevelType("mental");
  m_pBubble->PreloadLevelTexture();
  m_H.DropGlobalScript();
  // Asked again with the global script gone: the preload has to cope without it, and the handle is
  // still 0.
  m_pBubble->PreloadLevelTexture();
  EXPECT_EQ(0u, m_pBubble->GetScreenshotBackground());
}

}  // namespace
