/*
 * Feeds made-up input to the game's menus and checks which moves reach a page, when they come, and
 * what opening, closing and idling do to the rest of the game. The first fixture hands input
 * records straight to EUIMenu::Handle_Controls on a bench app; the second runs whole frames
 * through FrontEndDriver, from key press to page, and needs its files written before Start. In
 * both, a RecordingPage takes the place of a real page and logs moves as "what@time"; taking the
 * log empties it, so a check sees what came since the last one. Tests that change key bindings or
 * the layout language put them back at their end. The remaining tests check single pages, the
 * curve and timer helpers, and the layout tables.
 */
#include "Game/UIMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "DirectX/SDLInput.h"
#include "FrontEndDriver.h"
#include "Game/GameApp.h"
#include "Game/PCGameApp.h"
#include "Game/RecordPlayback.h"
#include "Game/UIMessageBox.h"
#include "PlbWriter.h"
#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWUtil/tests/FileTestSupport.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshManager.h"

namespace {

// A page that logs the moves that reach it, with the time they came at.
class RecordingPage : public EMenuPage {
public:
  // The tests ask for the page by this name, as in SetCurrentPage("Recording"), once
  // AddMenuToIterator has registered it with the menu.
  RecordingPage() { SetPageName("Recording"); }
  void IncrementMenuSelectionRow() override { Log("row+"); }
  void DecrementMenuSelectionRow() override { Log("row-"); }
  void IncrementTabSelectionColumn() override { Log("tab+"); }
  void DecrementTabSelectionColumn() override { Log("tab-"); }
  void ItemSelected() override { Log("accept"); }
  // Returns itself, so a back press names no other page to go to and the log goes on filling.
  EMenuPage* GoBack() override {
    Log("back");
    return this;
  }
  // The stamp is the time the test last put in m_iNow, not a measured one: a row down at 500 ms
  // reads "row+@500". A test that leaves m_iNow alone gets the stamp 0.
  void Log(const char* what) { m_Log.push_back(std::string(what) + "@" + std::to_string(m_iNow)); }
  // Swapping with an empty vector hands the log over and clears it in one step, so moves are not
  // counted twice by two checks in a row.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(m_Log);
    return out;
  }
  // Milliseconds since the start of the current hold. Hold and RowsOfAPress set it just before the
  // frame they run.
  int m_iNow = 0;
  std::vector<std::string> m_Log;
};

// Fixture for the menu on its own: no window, no launcher and no real frames, just the bench's app
// with a menu and the recording page registered in it. Time passes as the tests set it.
class Menus : public ::testing::Test {
protected:
  void SetUp() override {
    App().m_pUIMenu = &m_Menu;
    m_Menu.StartUp("MainMenu");
    m_Menu.AddMenuToIterator(&m_Page);
  }
  void TearDown() override {
    App().m_pUIMenu = nullptr;  // the test owns the menu
    // JournalWaitsForTheThoughtBubble points this at an entity of its own. Clearing it here also
    // covers the case where an ASSERT ends that test early, since TearDown still runs then.
    App().m_pThoughtBubble = nullptr;
  }
  HarnessApp& App() { return m_Bench.App(); }

  // Shows the recording page in the front end (the title page's place) and
  // in the journal's place.
  void ShowInFrontEnd() {
    // Closes a journal that an earlier part of the test may have opened;
    // RightStickPagesTenRowsWherePagingIsAllowed goes from the journal to the front end this way.
    m_Menu.ReturnToGame();
    App().m_bLevelLoaded = false;
    m_Menu.GetMainMenu()->SetCurrentPage("Recording");
    m_Menu.GetInGameMenu()->SetVisiblePage(&m_Page, false);
  }
  void ShowInJournal() {
    App().m_bLevelLoaded = true;
    m_Menu.ShowInGame(0);
    m_Menu.GetInGameMenu()->Frame();
    // This has to follow ShowInGame and the journal's own frame, so that the recording page
    // replaces the page the journal has chosen to show.
    m_Menu.GetInGameMenu()->SetVisiblePage(&m_Page, false);
    ASSERT_EQ(1, m_Menu.GetMenuMode());
  }
  // Holds the record for the time in 10 ms frames; the moves that reached
  // the page.
  std::vector<std::string> Hold(const Input& held, int ms) {
    // Hold(in, 1000) runs 100 frames, stamped 0 to 990; a length that is no multiple of 10 is
    // rounded up to a whole frame. The record is copied anew for the frame because Handle_Controls
    // may clear it, as FrontEndLeavesNoPressInTheRecord checks. A button marked pressed therefore
    // counts as newly pressed in each of the frames.
    for (int t = 0; t < ms; t += 10) {
      Input in = held;
      m_Page.m_iNow = t;
      // Must match the 10 ms step of the loop. If one is changed without the other, the repeat
      // timers run at another speed than the stamps and the expected times no longer fit.
      App().m_fRealDeltaTime = 0.01f;
      m_Menu.Handle_Controls(&in);
    }
    return m_Page.Take();
  }

  ControlHarness m_Bench;
  EUIMenu m_Menu;
  RecordingPage m_Page;
};

typedef std::vector<std::string> Moves;

// Puts a mesh entity into an action without an action table.
struct ActionSetter : EMeshEntity {
  // Naming the method through the derived struct satisfies the access check even for a protected
  // member, while the resulting pointer has the type of the class that declares it, so it can be
  // called on a plain EMeshEntity that is no ActionSetter.
  static void Set(EMeshEntity* pEntity, int iAction) { (pEntity->*(&ActionSetter::SetCurActionNumber))(iAction); }
};

// Mind the argument order: left Y, right Y, then left X. A positive Y moves down the list and a
// positive X moves to the next tab, so UIMenuStick(0, 0, 30) is a push to the side.
Input UIMenuStick(int leftY, int rightY = 0, int leftX = 0) {
  Input in;
  in.m_nMoveY = leftY;
  in.m_nLookY = rightY;
  in.m_nMoveX = leftX;
  return in;
}

// A direction held steps a row at once, again after 500 ms, and from then
// on at the pace of its deflection (150 ms at full, 232 for the D-pad).
TEST_F(Menus, RowsRepeatAtThePaceOfTheStickAndDPad) {
  // A direction on the D-pad is an angle in hundredths of a degree, clockwise from up: 18000 is
  // down, and 9000, used in the tab test, is right.
  Input dpad;
  dpad.m_aPOV[0] = 18000;
  // The stick times fit a pace of 350 ms less 2 ms per unit of deflection: 100 gives 150, 50 gives
  // 250, and 16 gives 318, seen in the 10 ms frames as 320. The D-pad's 232 ms after 500 falls due
  // at 732 and shows at 740; the wait starts again from that frame, so the next is due at 972 and
  // shows at 980. Carrying the lost 8 ms over would give 970 instead.
  struct Case {
    const char* what;
    Input in;
    Moves moves;
  } cases[] = {
      {"full stick", UIMenuStick(100), {"row+@0", "row+@500", "row+@650", "row+@800", "row+@950"}},
      {"stick up", UIMenuStick(-100), {"row-@0", "row-@500", "row-@650", "row-@800", "row-@950"}},
      {"d-pad", dpad, {"row+@0", "row+@500", "row+@740", "row+@980"}},
      {"stick just past the dead zone", UIMenuStick(16), {"row+@0", "row+@500", "row+@820"}},
      {"stick in the dead zone", UIMenuStick(15), {}},
      {"both sticks alike", UIMenuStick(50, 50), {}},
      {"diagonal tie", UIMenuStick(50, 0, 50), {"row+@0", "row+@500", "row+@750"}},
  };
  // The same table runs against the front end and then the journal, as both must repeat at the
  // same pace.
  for (int journal = 0; journal < 2; ++journal) {
    if (journal) ShowInJournal();
    else ShowInFrontEnd();
    m_Menu.GetMainMenu()->SetStarted(true);  // rows reach the front end's pages once started
    m_Page.m_bNavigateWithStick = true;
    for (const Case& c : cases) {
      // The last frame is stamped 990, so a repeat due later is not in the list: at full
      // deflection the one after 950 would come at 1100.
      EXPECT_EQ(c.moves, Hold(c.in, 1000)) << c.what << (journal ? " in the journal" : " in the front end");
      Hold(Input(), 10);  // let go
    }
  }
}

// A page jump is ten single row moves in one frame, so the log shows ten entries with the same
// stamp. Without paging the same push gives one entry.
TEST_F(Menus, RightStickPagesTenRowsWherePagingIsAllowed) {
  ShowInJournal();
  EXPECT_EQ(1u, Hold(UIMenuStick(0, 100), 10).size()) << "no paging on the page";
  // Rests the stick for 40 frames so that the next push counts as new and is not held back by the
  // repeat delay of the last one.
  Hold(Input(), 400);
  m_Page.m_bAllowPage = true;
  const Moves moves = Hold(UIMenuStick(0, 100), 10);
  EXPECT_EQ(Moves(10, "row+@0"), moves);
  Hold(Input(), 400);
  ShowInFrontEnd();  // the front end always pages
  m_Menu.GetMainMenu()->SetStarted(true);
  // Turned off again to show that the front end pages without the page's consent, which the
  // journal needs.
  m_Page.m_bAllowPage = false;
  EXPECT_EQ(Moves(10, "row-@0"), Hold(UIMenuStick(0, -100), 10));
}

// Slot 7 is the trigger for the next tab and slot 6 the one for the previous. The analog value
// alone is enough: 200 without a press mark moves a tab, while 48 without one does not.
TEST_F(Menus, TriggersAndStickMoveTabs) {
  ShowInJournal();
  m_Page.m_bNavigateWithTriggers = true;
  Input next;
  next.m_aAnalogButton[7] = 49;
  next.m_aButtonPressed[7] = 1;
  // While the trigger is held a tab turns every 330 ms in these 10 ms frames; the fourth would
  // come at 990, beyond the 700 ms of the hold.
  EXPECT_EQ(Moves({"tab+@0", "tab+@330", "tab+@660"}), Hold(next, 700));
  Hold(Input(), 400);
  Input weak;
  weak.m_aAnalogButton[6] = 48;
  EXPECT_EQ(Moves(), Hold(weak, 700));
  Input prev;
  prev.m_aAnalogButton[6] = 200;
  EXPECT_EQ(Moves({"tab-@0"}), Hold(prev, 10));
  Hold(Input(), 400);

  // With the triggers switched off for the page, the tab moves that follow can come from the stick
  // and the D-pad alone.
  m_Page.m_bNavigateWithTriggers = false;
  m_Page.m_bNavigateWithStick = true;
  // A sideways direction newly pushed turns a tab at once, the next once it
  // has been held for 500 ms, then one each 350 ms.
  EXPECT_EQ(Moves({"tab+@0", "tab+@500", "tab+@850"}), Hold(UIMenuStick(0, 0, 30), 900));
  Hold(Input(), 400);
  Input dpadRight;
  dpadRight.m_aPOV[0] = 9000;
  EXPECT_EQ(Moves({"tab+@0"}), Hold(dpadRight, 10));
  Hold(Input(), 400);

  // Under the main-menu scene's handler nothing moves a tab.
  HarnessMode* scene = m_Bench.InstallStub(kCONTROL_MENU);
  App().m_pControlHandler = scene;
  // The stick is still allowed from above, so with this both ways of turning tabs are open on the
  // page and the silence below is due to the handler.
  m_Page.m_bNavigateWithTriggers = true;
  EXPECT_EQ(Moves(), Hold(next, 700));
  EXPECT_EQ(Moves(), Hold(UIMenuStick(0, 0, 100), 700));
  App().m_pControlHandler = nullptr;
}

// Fills each slot with a value other than zero, the index plus one, so that a slot the menu
// forgets to clear shows up by its number. What is left in the record after the menus have run
// would reach whatever reads it next.
TEST_F(Menus, FrontEndLeavesNoPressInTheRecord) {
  ShowInFrontEnd();
  m_Menu.GetMainMenu()->SetStarted(true);
  Input in;
  for (int i = 0; i < kBUTTON_NUMBUTTONS; ++i) in.m_aAnalogButton[i] = in.m_aButtonPressed[i] = (uint8_t)(i + 1);
  App().m_fRealDeltaTime = 0.01f;
  m_Menu.Handle_Controls(&in);
  for (int i = 0; i < kBUTTON_NUMBUTTONS; ++i) {
    EXPECT_EQ(0, in.m_aButtonPressed[i]) << i;
    EXPECT_EQ(0, in.m_aAnalogButton[i]) << i;
  }
  // Both back slots, 1 and 10, are set, yet one "back" is logged, and it comes before the "accept"
  // of the same frame. The stamps are 0 because the test does not touch m_iNow.
  EXPECT_EQ(Moves({"back@0", "accept@0"}), m_Page.Take()) << "slot 10 goes back; start on a started title page "
                                                               "takes the item";
}

TEST_F(Menus, SaveWarningAndLockOutSwallowInput) {
  ShowInJournal();
  // While the warning shows, the page gets neither the row move of the stick nor the presses in
  // slot 0 (accept) and slot 1 (back).
  m_Page.m_bSaveWarningShowing = true;
  Input in = UIMenuStick(100);
  in.m_aButtonPressed[0] = in.m_aButtonPressed[1] = 1;
  EXPECT_EQ(Moves(), Hold(in, 100));
  m_Page.m_bSaveWarningShowing = false;

  // The lock-out is in milliseconds and runs down in real time. The 39 frames of the next hold use
  // up 390 of the 400 ms, and the single frame after them reaches the end and lets the accept
  // through.
  m_Menu.SetAcceptLockout(400.0f);
  Input accept;
  accept.m_aButtonPressed[0] = 1;
  EXPECT_EQ(Moves(), Hold(accept, 390));
  EXPECT_EQ(Moves({"accept@0"}), Hold(accept, 10)) << "the lock-out ran out";
}

// A hit box holds the address of an int and writes its value there when the mouse is inside. With
// clear-on-leave set, a miss writes -1, unless a box handled earlier in the same update has hit
// that same int.
TEST_F(Menus, MouseBoxesWriteTheirValues) {
  // The list is shared and not part of the fixture, so it is emptied before the first box goes in
  // and between the steps.
  EArray<EMenuBox>& boxes = GetMenuHitBoxes();
  m_Menu.EmptyMouseOverBoxes();
  const EBox2 area(EVec2(10.0f, 10.0f), EVec2(100.0f, 50.0f));
  const EBox2 elsewhere(EVec2(200.0f, 200.0f), EVec2(300.0f, 250.0f));
  int target = 0;
  // Appends in calling order, which matters because UpdateMouseSelection lets a later box
  // overwrite an earlier one.
  auto add = [&](const EBox2& box, int value, bool clear) {
    EMenuBox b(&target, value, false, clear, nullptr);
    b.m_Box = box;
    boxes.AddData(b);
  };
  App().m_vMouse = EVec2(50.0f, 30.0f);

  // Both boxes cover the mouse at (50, 30), so 3 is written first and 5 replaces it.
  add(area, 3, false);
  add(area, 5, false);
  m_Menu.UpdateMouseSelection();
  EXPECT_EQ(5, target) << "a later hit overwrites";
  EXPECT_TRUE(m_Menu.IsMouseOverBox());

  m_Menu.EmptyMouseOverBoxes();
  add(area, 3, false);
  // This box misses and would clear the target, but the one before it has just written 3 there.
  // Without that exception, several boxes sharing one target would wipe out each other's hits.
  add(elsewhere, 7, true);
  m_Menu.UpdateMouseSelection();
  EXPECT_EQ(3, target) << "a clear-on-leave miss after a hit on its target";

  m_Menu.EmptyMouseOverBoxes();
  add(elsewhere, 7, true);
  // A value that no box writes, so that the -1 below must come from the clearing.
  target = 9;
  m_Menu.UpdateMouseSelection();
  EXPECT_EQ(-1, target);
  EXPECT_FALSE(m_Menu.IsMouseOverBox());

  m_Menu.EmptyMouseOverBoxes();
  target = 9;
  add(area, 3, true);
  App().m_vMouse = EVec2(10.0f, 30.0f);  // on the left edge
  m_Menu.UpdateMouseSelection();
  EXPECT_EQ(-1, target) << "an edge is outside";
  // The comparisons are strict on the right and bottom edges as well: x equal to 100 and y equal
  // to 50 are outside, 99.9 and 49.9 inside. Two boxes that share an edge thus never both claim
  // the mouse.
  EXPECT_FALSE(PtInBox(EVec2(100.0f, 30.0f), area));
  EXPECT_FALSE(PtInBox(EVec2(50.0f, 50.0f), area));
  EXPECT_TRUE(PtInBox(EVec2(99.9f, 49.9f), area));
  // The boxes still point at this function's local target, so they must be gone before it returns.
  m_Menu.EmptyMouseOverBoxes();
  EXPECT_EQ(0, boxes.Num());
}

// Opening the journal pauses the sounds outside the menus and saves the rumble state; closing it
// resumes them, stops the map sounds still playing and puts the rumble back.
TEST_F(Menus, JournalPausesSoundAndRestoresRumble) {
  HarnessSoundManager& sound = m_Bench.Sound();
  App().m_bLevelLoaded = true;
  // Two different fields on two different motors, so that a restore of just one motor or one field
  // is noticed.
  App().m_Rumble.m_aMotors[0].m_fOutput = 0.5f;
  App().m_Rumble.m_aMotors[1].m_fEndTime = 12.0f;
  m_Menu.ShowInGame(2);
  EXPECT_EQ(1, m_Menu.GetMenuMode());
  EXPECT_EQ(2, m_Menu.GetInGameMenu()->GetCurrentTab());
  EXPECT_EQ(1u, std::count(sound.m_Calls.begin(), sound.m_Calls.end(), "pausenonmenu"));
  EXPECT_TRUE(App().m_bCopyFrameBuffer);
  EXPECT_TRUE(App().m_bSkipSwap);
  EXPECT_FALSE(m_Menu.GetInGameMenu()->IsDebugMenuActive());

  const unsigned zoomIn = sound.GetSoundCue("JournalMapZoomIn");
  const unsigned zoomOut = sound.GetSoundCue("JournalMapZoomOut");
  const unsigned scroll = sound.GetSoundCue("JournalMapScroll");
  // The menu looks for its map cues in these fixed startup slots, so the test must fill the same
  // three indices.
  App().m_auStartupSoundCues[36] = zoomIn;
  App().m_auStartupSoundCues[37] = zoomOut;
  App().m_auStartupSoundCues[38] = scroll;
  // The zoom-out cue is left out on purpose: the expected calls below contain no stop for it,
  // which shows that a cue that is not playing is left alone.
  sound.m_Playing = {zoomIn, scroll};
  // Changed while the journal is open, so that the 0.5 checked after closing can come from the
  // saved state alone.
  App().m_Rumble.m_aMotors[0].m_fOutput = 0.0f;
  // Drops the calls made on opening; the comparison below then covers the closing calls alone,
  // including their order.
  sound.m_Calls.clear();
  m_Menu.ReturnToGame();
  EXPECT_EQ(0, m_Menu.GetMenuMode());
  EXPECT_EQ(std::vector<std::string>({"resumenonmenu", "stop " + std::to_string(zoomIn) + " 0 0",
                                      "stop " + std::to_string(scroll) + " 0 0"}),
            sound.m_Calls);
  EXPECT_EQ(0.5f, App().m_Rumble.m_aMotors[0].m_fOutput) << "the saved rumble is back";
  EXPECT_EQ(12.0f, App().m_Rumble.m_aMotors[1].m_fEndTime);
}

TEST_F(Menus, DebugPageStopsTheGameUntilTheJournalCloses) {
  App().m_bLevelLoaded = true;
  // With both preferences off, ShowInGame opens the debug page in place of the journal.
  App().m_Prefs.m_bMainMenu = App().m_Prefs.m_bInGameMenu = false;
  // An uncommon speed, so that the check after closing tells a restored value from a reset to 1.
  App().m_DebugHooks.GameSpeed = 0.7f;
  m_Menu.ShowInGame(0);
  EXPECT_TRUE(m_Menu.GetInGameMenu()->IsDebugMenuActive());
  EXPECT_EQ(0.0f, App().m_DebugHooks.GameSpeed);
  EXPECT_EQ(m_Menu.GetInGameMenu()->GetDebugMenu(), m_Menu.FindMenu("debugpage"));
  m_Menu.GoBack();  // back on the debug page returns to the game
  EXPECT_EQ(0, m_Menu.GetMenuMode());
  EXPECT_EQ(0.7f, App().m_DebugHooks.GameSpeed);

  // A forced journal shows the journal itself.
  m_Menu.GetInGameMenu()->SetVisiblePage(m_Menu.GetInGameMenu(), false);
  // Forcing the journal wins over the two preferences, which are still off, and the game speed
  // stays at 0.7 because the debug page is what stops the game.
  m_Menu.GetInGameMenu()->SetForceJournal(true);
  m_Menu.ShowInGame(0);
  EXPECT_FALSE(m_Menu.GetInGameMenu()->IsDebugMenuActive());
  EXPECT_EQ(0.7f, App().m_DebugHooks.GameSpeed);
  App().m_Prefs.m_bMainMenu = true;
}

// While the bubble is opening or closing, ShowInGame does not open the journal. It hands control
// to the player's handler and leaves a request, which a later frame carries out once the bubble
// has no action.
TEST_F(Menus, JournalWaitsForTheThoughtBubble) {
  App().m_bLevelLoaded = true;
  HarnessMode* player = m_Bench.InstallStub(kCONTROL_PLAYER);
  HarnessMode* other = m_Bench.InstallStub(kCONTROL_SCRIPT);
  App().m_pControlHandler = other;
  EMeshEntity* bubble = EMeshEntity::Create(App().m_pMainDomain, "Bubble");
  ASSERT_NE(nullptr, bubble);
  App().m_pThoughtBubble = bubble;
  for (int action : {kBAS_Open, kBAS_Closing}) {
    ActionSetter::Set(bubble, action);
    // Both the handler and the request flag are set back for the second action, otherwise the
    // results of the first pass would satisfy its checks.
    App().m_pControlHandler = other;
    App().m_bShowInGameMenuRequest = false;
    m_Menu.ShowInGame(0);
    EXPECT_EQ(0, m_Menu.GetMenuMode());
    EXPECT_EQ(player, App().GetControlHandler());
    EXPECT_TRUE(App().m_bShowInGameMenuRequest);
  }
  // With -1 the bubble is in neither of the two actions, so the waiting request can be carried out
  // in the next frame.
  ActionSetter::Set(bubble, -1);
  m_Bench.Frame(Input(), 0.0f, 10.0);
  EXPECT_EQ(1, m_Menu.GetMenuMode()) << "opened after the rendered frame";
}

// Slot 11 is start and slot 0 accept. Start has three meanings in turn: it ends the intro, then
// starts the title page, and from then on takes the current item like accept. A one-frame hold is
// one press, and no release is needed between two of them.
TEST_F(Menus, TitlePageStartsAfterTheLogo) {
  ShowInFrontEnd();
  EMainPage* title = m_Menu.GetMainMenu();
  Input start;
  start.m_aButtonPressed[11] = 1;
  Input accept;
  accept.m_aButtonPressed[0] = 1;

  App().m_Prefs.m_bOxmBuild = true;
  Hold(start, 10);
  Hold(accept, 10);
  EXPECT_FALSE(title->IsLogoDone()) << "with oxm_build neither cuts the intro";
  EXPECT_FALSE(title->IsStarted());
  App().m_Prefs.m_bOxmBuild = false;

  Hold(start, 10);
  EXPECT_TRUE(title->IsLogoDone()) << "start during the intro ends it";
  EXPECT_FALSE(title->IsStarted());
  // The press that starts the title page is used up by it; passing it on as well would pick a menu
  // item the player has not yet seen.
  EXPECT_EQ(Moves(), Hold(start, 10));
  EXPECT_TRUE(title->IsStarted());
  EXPECT_EQ(Moves({"accept@0"}), Hold(accept, 10));
  EXPECT_EQ(Moves({"accept@0"}), Hold(start, 10)) << "once started, start takes the item too";
}

// Accept shares the first of start's meanings: it ends the intro but does not start the title page
// in the same press.
TEST_F(Menus, AcceptBeforeTheStartCutsTheIntro) {
  ShowInFrontEnd();
  Input accept;
  accept.m_aButtonPressed[0] = 1;
  Hold(accept, 10);
  EXPECT_TRUE(m_Menu.GetMainMenu()->IsLogoDone());
  EXPECT_FALSE(m_Menu.GetMainMenu()->IsStarted());
}

TEST_F(Menus, AttractModeAfterThirtyIdleSeconds) {
  EMainPage* title = m_Menu.GetMainMenu();
  title->SetCurrentPage("MainMenu");
  // Idle time counts simulated seconds. Half a second is exact in binary, so 60 ticks add up to
  // 30.0 without rounding and the exact comparison below holds.
  App().m_fSimDeltaTime = 0.5f;
  for (int i = 0; i < 60; ++i) m_Menu.TickAttractMode();
  EXPECT_EQ(30.0f, m_Menu.GetIdleTime());
  // Reaching 30 seconds is not enough by itself; it is the next tick, the 61st, that starts the
  // recording and sets the time back to 0.
  m_Menu.TickAttractMode();
  EXPECT_EQ(0.0f, m_Menu.GetIdleTime()) << "the attract recording started";
  // Moves keep it at 0; another page does not count.
  m_Menu.TickAttractMode();
  // The tick before has brought the idle time to 0.5, and moving a row sets it back to 0.
  m_Menu.IncrementMenuSelectionRow();
  EXPECT_EQ(0.0f, m_Menu.GetIdleTime());
  title->SetCurrentPage("Recording");
  m_Menu.TickAttractMode();
  EXPECT_EQ(0.0f, m_Menu.GetIdleTime());
}

TEST_F(Menus, MenuTexturesKeepTheirIndices) {
  EXPECT_EQ(EUIMenu::kNUM_MENU_TEXTURES, m_Menu.GetMenuTextures().Num());
  // A second load that appended to the list would double its length, and code that looks a texture
  // up by a fixed index would go on finding the old entries.
  m_Menu.LoadInGameMenuTextures();
  EXPECT_EQ(41, m_Menu.GetMenuTextures().Num()) << "reloading starts the list again";
}

TEST(MenuPage, NamesAnimationAndChains) {
  EMenuPage page;
  // Longer than a page name may be: the first 49 characters are kept and the rest is dropped.
  const std::string longName(60, 'x');
  page.SetPageName(longName.c_str());
  EXPECT_EQ(std::string(49, 'x'), page.GetPageName());
  // Almost 1 does not count as done; the progress has to reach 1 in full.
  page.m_fAnimProgress = 0.9999f;
  EXPECT_FALSE(page.IsMenuAnimDone());
  page.m_fAnimProgress = 1.0f;
  EXPECT_TRUE(page.IsMenuAnimDone());

  // UIMenuStick navigation and paging follow the chain of shown pages.
  EMenuPage sub;
  // Set on the sub page alone. When the outer page then answers yes, the answer can have come down
  // the chain of visible pages and not from its own flags.
  sub.m_bNavigateWithStick = sub.m_bAllowPage = true;
  page.SetVisiblePage(&sub, true);
  EXPECT_TRUE(sub.m_bActivated);
  EXPECT_TRUE(page.CanNavigateWithStick());
  EXPECT_TRUE(page.AllowPage());
  EXPECT_FALSE(page.CanNavigateWithTriggers()) << "triggers are the page's own";
  // Without a visible page the chain ends at the outer page, whose own flags are off.
  page.SetVisiblePage(nullptr, false);
  EXPECT_FALSE(page.CanNavigateWithStick());
  EXPECT_FALSE(page.AllowPage());

  // A page deleted through the base runs its own destructor.
  struct Owned : EMenuPage {
    explicit Owned(bool* p) : m_pGone(p) {}
    // The override compiles only as long as the destructor in EMenuPage is virtual. The flag lives
    // outside the object so that it can still be read after the delete.
    ~Owned() override { *m_pGone = true; }
    bool* m_pGone;
  };
  bool gone = false;
  EMenuPage* owned = new Owned(&gone);
  delete owned;
  EXPECT_TRUE(gone);
}

TEST(MenuPage, FindMenuMatchesTheStoredName) {
  ControlHarness bench;
  EUIMenu menu;
  bench.App().m_pUIMenu = &menu;
  menu.StartUp("MainMenu");
  EMenuPage page;
  // 59 characters, of which the page stores the first 49, all of them "a".
  const std::string longName = std::string(49, 'a') + "bcdefghijk";
  page.SetPageName(longName.c_str());
  menu.AddMenuToIterator(&page);
  // The search ignores case, so 49 capitals find the page. The name searched for is not cut to 49,
  // however: the full 59 characters that were given to SetPageName do not match in the next line.
  EXPECT_EQ(&page, menu.FindMenu(std::string(49, 'A').c_str()));
  EXPECT_EQ(nullptr, menu.FindMenu(longName.c_str()));
  EXPECT_EQ(menu.GetInGameMenu(), menu.FindMenu("INGAMEMENU"));
  EXPECT_EQ(nullptr, menu.FindMenu("nothing"));
  EXPECT_EQ(nullptr, menu.FindMenu(nullptr));
  // The menu is a local that is destroyed before the bench, so the app must not keep its address.
  bench.App().m_pUIMenu = nullptr;
}

// The flight takes 300 ms: 150 ms give a progress of 0.5, another 150 ms give 1, and 500 ms more
// change nothing.
TEST(MenuPage, GraphPaperFliesInAlongItsCurve) {
  ControlHarness bench;
  EMenuPage page;
  page.Activate();
  // Runs one draw with the given real time and returns the progress. The place goes in as the
  // resting position and comes out as the spot on the curve, so callers have to set it again
  // before the next draw.
  auto draw = [&](float ms, bool opening, EVec2& place, float& rotation) {
    bench.App().m_fRealDeltaTime = ms / 1000.0f;
    EVec2 corner;
    return page.RenderGraphPaperBackground(EVec2(400.0f, 300.0f), place, rotation, corner, 10, opening, false, 0,
                                           nullptr);
  };
  EVec2 place(120.0f, 40.0f);
  float rotation = 0.0f;
  EXPECT_FLOAT_EQ(0.5f, draw(150.0f, true, place, rotation));
  EXPECT_FLOAT_EQ(127.5f, place.x);
  EXPECT_FLOAT_EQ(401.25f, place.y);
  EXPECT_FLOAT_EQ(-90.0f, rotation);
  // The first pass brings the total to 300 ms, the second far beyond it. In both the paper lies
  // exactly at its resting place, unturned, so a long frame cannot carry it past its end.
  for (float ms : {150.0f, 500.0f}) {
    place = EVec2(120.0f, 40.0f);
    EXPECT_EQ(1.0f, draw(ms, true, place, rotation));
    EXPECT_FLOAT_EQ(120.0f, place.x);
    EXPECT_FLOAT_EQ(40.0f, place.y);
    EXPECT_FLOAT_EQ(0.0f, rotation);
  }
  // Activating again starts the progress from zero. The closing flight also lasts 300 ms, but it
  // ends at y 650 instead of at the place passed in, with x unchanged.
  page.Activate();
  place = EVec2(120.0f, 40.0f);
  EXPECT_EQ(1.0f, draw(300.0f, false, place, rotation));
  EXPECT_FLOAT_EQ(120.0f, place.x);
  EXPECT_FLOAT_EQ(650.0f, place.y);
  EXPECT_FLOAT_EQ(0.0f, rotation);
}

// A cubic curve passes through its first and last points, whatever the two between them are. The
// same test checks the control timers, which stop at 0: 5 less 10 gives 0 and not -5.
TEST(MenuPage, BezierEnds) {
  const EVec2 p0(1.0f, 2.0f), p1(5.0f, -3.0f), p2(7.0f, 8.0f), p3(10.0f, 4.0f);
  EXPECT_FLOAT_EQ(p0.x, Menu_bezier(0.0f, p0, p1, p2, p3).x);
  EXPECT_FLOAT_EQ(p3.y, Menu_bezier(1.0f, p0, p1, p2, p3).y);
  EMenuControlStates timers;
  timers.m_afTimers[0] = 5.0f;
  timers.m_afTimers[1] = 20.0f;
  timers.UpdateTimer(10.0f);
  EXPECT_EQ(0.0f, timers.m_afTimers[0]);
  EXPECT_EQ(10.0f, timers.m_afTimers[1]);
  EXPECT_EQ(0.0f, timers.m_afTimers[2]);
}

// Layout values per language: English, French, German, Nonsense.
TEST(LanguageLayout, ValuesPerLanguage) {
  ControlHarness bench;
  // The getters are static members, so plain function pointers can hold them and the tables can
  // list them beside their values.
  typedef float (*FloatGetter)();
  typedef EVec2 (*VecGetter)();
  struct FloatRow {
    const char* name;
    FloatGetter get;
    float values[4];
  };
  struct VecRow {
    const char* name;
    VecGetter get;
    float values[4][2];
  };
  const FloatRow floats[] = {
      {"GetFigmentViewerBorderPos", &ELanguageInfo::GetFigmentViewerBorderPos, {-28, -33, -33, -28}},
      {"GetProfileHandlerCreateBunkTitleMaxWordWrap", &ELanguageInfo::GetProfileHandlerCreateBunkTitleMaxWordWrap, {200, 280, 280, 200}},
      {"GetDialogBubbleMaxWordWrap", &ELanguageInfo::GetDialogBubbleMaxWordWrap, {270, 240, 240, 270}},
      {"GetUICollectibleTextAdjustment", &ELanguageInfo::GetUICollectibleTextAdjustment, {2, 3.5, 3.5, 2}},
      {"GetTutorialBoxExtraWordWrap", &ELanguageInfo::GetTutorialBoxExtraWordWrap, {10, 0, -2, 10}},
      {"GetTutorialBoxResizeExtraWordWrap", &ELanguageInfo::GetTutorialBoxResizeExtraWordWrap, {0, -2, -2, 0}},
      {"GetScrapbookTextOffset", &ELanguageInfo::GetScrapbookTextOffset, {100, 94, 94, 100}},
      {"GetScrapbookIconOffset", &ELanguageInfo::GetScrapbookIconOffset, {220, 235, 235, 220}},
      {"GetScrapbookIconWidth", &ELanguageInfo::GetScrapbookIconWidth, {240, 260, 260, 240}},
      {"GetScrapbookFlashingBoxOffset", &ELanguageInfo::GetScrapbookFlashingBoxOffset, {35, 30, 30, 35}},
      {"GetGameSheetHeightOffset", &ELanguageInfo::GetGameSheetHeightOffset, {45, 45, 43, 45}},
      {"GetGameSheetOarsmanWordWrap", &ELanguageInfo::GetGameSheetOarsmanWordWrap, {90, 90, 110, 90}},
      {"GetScavengerHuntWordWrap", &ELanguageInfo::GetScavengerHuntWordWrap, {427, 420, 420, 427}},
      {"GetMainMenuHandlerMinScale", &ELanguageInfo::GetMainMenuHandlerMinScale, {0.9, 0.8, 0.8, 0.9}},
      {"GetLoadMenuWordWrapLength", &ELanguageInfo::GetLoadMenuWordWrapLength, {425, 455, 455, 425}},
      {"GetSaveMenuWordWrapLength", &ELanguageInfo::GetSaveMenuWordWrapLength, {450, 455, 455, 450}},
      {"GetSaylineHeightOffset", &ELanguageInfo::GetSaylineHeightOffset, {32, 32, 32, 32}},
  };
  const VecRow vecs[] = {
      {"GetFigmentJoystickTextPos", &ELanguageInfo::GetFigmentJoystickTextPos, {{70, 450}, {50, 440}, {20, 440}, {70, 450}}},
      {"GetFigmentJoystickTextScale", &ELanguageInfo::GetFigmentJoystickTextScale, {{0.85, 0.85}, {0.8, 0.8}, {0.8, 0.8}, {0.85, 0.85}}},
      {"GetFigmentAbuttonTextPos", &ELanguageInfo::GetFigmentAbuttonTextPos, {{270, 450}, {285, 440}, {260, 440}, {270, 450}}},
      {"GetFigmentAbuttonTextScale", &ELanguageInfo::GetFigmentAbuttonTextScale, {{0.8, 0.8}, {0.8, 0.8}, {0.75, 0.75}, {0.8, 0.8}}},
      {"GetFigmentExitButtonTextPos", &ELanguageInfo::GetFigmentExitButtonTextPos, {{460, 450}, {445, 440}, {470, 440}, {460, 450}}},
      {"GetFigmentExitButtonTextScale", &ELanguageInfo::GetFigmentExitButtonTextScale, {{0.8, 0.8}, {0.8, 0.8}, {0.75, 0.75}, {0.8, 0.8}}},
      {"GetSlideshowTitleScale", &ELanguageInfo::GetSlideshowTitleScale, {{1.3, 1.3}, {1.25, 1.25}, {1.25, 1.25}, {1.3, 1.3}}},
      {"GetSlideshowTitlePos", &ELanguageInfo::GetSlideshowTitlePos, {{325, 370}, {325, 360}, {325, 360}, {325, 370}}},
      {"GetTutorialBoxScale", &ELanguageInfo::GetTutorialBoxScale, {{0.87, 0.87}, {0.87, 0.87}, {0.84, 0.84}, {0.87, 0.87}}},
      {"GetInGameMenuStatItemScale", &ELanguageInfo::GetInGameMenuStatItemScale, {{0.6, 0.6}, {0.58, 0.58}, {0.58, 0.58}, {0.6, 0.6}}},
      {"GetCampMenuRankOffset", &ELanguageInfo::GetCampMenuRankOffset, {{32, 7}, {18, 48}, {18, 48}, {32, 7}}},
      {"GetCampMenuVaultOffset", &ELanguageInfo::GetCampMenuVaultOffset, {{84, 0}, {89, 10}, {89, 10}, {84, 0}}},
      {"GetCampMenuArrowheadsOffset", &ELanguageInfo::GetCampMenuArrowheadsOffset, {{173, 32}, {184, 40}, {184, 40}, {173, 32}}},
      {"GetCampMenuEmoBagOffset", &ELanguageInfo::GetCampMenuEmoBagOffset, {{262, 15}, {279, 9}, {270, 9}, {262, 15}}},
      {"GetCampMenuScavHuntOffset", &ELanguageInfo::GetCampMenuScavHuntOffset, {{357, 25}, {362, 29}, {362, 29}, {357, 25}}},
      {"GetCampMenuZadeTextOffset", &ELanguageInfo::GetCampMenuZadeTextOffset, {{0, 175}, {0, 173}, {0, 173}, {0, 175}}},
      {"GetCampMenuCobwebsOffset", &ELanguageInfo::GetCampMenuCobwebsOffset, {{125, 190}, {130, 180}, {130, 180}, {125, 190}}},
      {"GetCampMenuPSICoreOffset", &ELanguageInfo::GetCampMenuPSICoreOffset, {{230, 190}, {248, 190}, {248, 190}, {230, 190}}},
      {"GetScrapbookMenuFontScale", &ELanguageInfo::GetScrapbookMenuFontScale, {{0.85, 0.85}, {0.635, 0.635}, {0.635, 0.635}, {0.85, 0.85}}},
      {"GetGameSheetStartPos", &ELanguageInfo::GetGameSheetStartPos, {{270, 115}, {270, 115}, {270, 138}, {270, 115}}},
      {"GetGameSheetTextScale", &ELanguageInfo::GetGameSheetTextScale, {{1.15, 1.15}, {1.15, 1.15}, {0.92, 0.92}, {1.15, 1.15}}},
      {"GetGameSheetBBSpritePos", &ELanguageInfo::GetGameSheetBBSpritePos, {{138, 0}, {138, 0}, {163, 0}, {138, 0}}},
      {"GetGameSheetBBTextPos", &ELanguageInfo::GetGameSheetBBTextPos, {{70, 0}, {70, 0}, {100, 0}, {70, 0}}},
      {"GetGameSheetMMSpritePos", &ELanguageInfo::GetGameSheetMMSpritePos, {{138, 0}, {138, 0}, {173, 0}, {138, 0}}},
      {"GetGameSheetMMTextPos", &ELanguageInfo::GetGameSheetMMTextPos, {{170, 0}, {170, 0}, {208, 0}, {170, 0}}},
      {"GetMapSheetScale", &ELanguageInfo::GetMapSheetScale, {{0.8, 0.8}, {0.7, 0.7}, {0.7, 0.7}, {0.8, 0.8}}},
      {"GetGameSheetOffset", &ELanguageInfo::GetGameSheetOffset, {{325, 390}, {108, 390}, {105, 390}, {325, 390}}},
      {"GetScavengerHuntTitleScale", &ELanguageInfo::GetScavengerHuntTitleScale, {{0.9, 0.9}, {0.9, 0.9}, {0.75, 0.75}, {0.9, 0.9}}},
      {"GetScavengerHuntOffset", &ELanguageInfo::GetScavengerHuntOffset, {{0, 105}, {0, 118}, {0, 122}, {0, 105}}},
      {"GetScavengerHuntBGScale", &ELanguageInfo::GetScavengerHuntBGScale, {{2, 0.4}, {2, 0.6}, {2, 0.6}, {2, 0.4}}},
      {"GetScavengerHuntSummaryPos", &ELanguageInfo::GetScavengerHuntSummaryPos, {{373, 0}, {368, 0}, {368, 0}, {373, 0}}},
      {"GetScavengerHuntExitTextPos", &ELanguageInfo::GetScavengerHuntExitTextPos, {{490, 436}, {476, 436}, {470, 436}, {490, 436}}},
      {"GetScavengerHuntExitTextScale", &ELanguageInfo::GetScavengerHuntExitTextScale, {{0.8, 0.8}, {0.7, 0.7}, {0.7, 0.7}, {0.8, 0.8}}},
      {"GetGoalSheetTitleTextScale", &ELanguageInfo::GetGoalSheetTitleTextScale, {{0.7, 0.7}, {0.7, 0.7}, {0.65, 0.65}, {0.7, 0.7}}},
      {"GetGoalSheetTitleTextOffset", &ELanguageInfo::GetGoalSheetTitleTextOffset, {{0, 0}, {0, 0}, {20, 5}, {0, 0}}},
      {"GetKidPageOffset", &ELanguageInfo::GetKidPageOffset, {{0, 105}, {0, 126}, {0, 126}, {0, 105}}},
      {"GetKidPageFaceTextureOffset", &ELanguageInfo::GetKidPageFaceTextureOffset, {{20, 0}, {-10, 0}, {-10, 0}, {20, 0}}},
      {"GetKidPageFaceBGTextureOffset", &ELanguageInfo::GetKidPageFaceBGTextureOffset, {{5, 0}, {-20, 0}, {-20, 0}, {5, 0}}},
      {"GetKidPageFaceTextOffset", &ELanguageInfo::GetKidPageFaceTextOffset, {{320, 0}, {300, 0}, {300, 0}, {320, 0}}},
      {"GetKidPageExitTextPos", &ELanguageInfo::GetKidPageExitTextPos, {{490, 434}, {450, 434}, {450, 434}, {490, 434}}},
      {"GetKeypadIconScale", &ELanguageInfo::GetKeypadIconScale, {{0.85, 0.85}, {0.6, 0.6}, {0.6, 0.6}, {0.85, 0.85}}},
      {"GetKeypadExitTextPos", &ELanguageInfo::GetKeypadExitTextPos, {{400, 445}, {470, 410}, {450, 410}, {400, 445}}},
      {"GetKeypadScale", &ELanguageInfo::GetKeypadScale, {{2, 2}, {1.5, 1.5}, {1.5, 1.5}, {2, 2}}},
      {"GetMainMenuHandlerTitlePos", &ELanguageInfo::GetMainMenuHandlerTitlePos, {{0, 430}, {0, 390}, {0, 390}, {0, 430}}},
      {"GetLoadMenuBGSize", &ELanguageInfo::GetLoadMenuBGSize, {{570, 500}, {590, 500}, {590, 500}, {570, 500}}},
      {"GetLoadMenuStartPos", &ELanguageInfo::GetLoadMenuStartPos, {{95, 85}, {85, 85}, {85, 85}, {95, 85}}},
      {"GetLoadMenuTextScale", &ELanguageInfo::GetLoadMenuTextScale, {{0.68, 0.68}, {0.625, 0.625}, {0.625, 0.625}, {0.68, 0.68}}},
      {"GetLoadMenuAButtonPos", &ELanguageInfo::GetLoadMenuAButtonPos, {{170, 0}, {100, 0}, {100, 0}, {170, 0}}},
      {"GetSaveMenuBGSize", &ELanguageInfo::GetSaveMenuBGSize, {{550, 450}, {590, 450}, {590, 450}, {550, 450}}},
      {"GetSaveMenuStartPos", &ELanguageInfo::GetSaveMenuStartPos, {{110, 92}, {80, 92}, {80, 92}, {110, 92}}},
      {"GetSaveMenuTextScale", &ELanguageInfo::GetSaveMenuTextScale, {{0.7, 0.7}, {0.625, 0.625}, {0.625, 0.625}, {0.7, 0.7}}},
      {"GetSaveMenuAButtonPos", &ELanguageInfo::GetSaveMenuAButtonPos, {{170, 0}, {75, 0}, {75, 0}, {170, 0}}},
      {"GetSaveMenuBButtonPos", &ELanguageInfo::GetSaveMenuBButtonPos, {{400, 0}, {405, 0}, {405, 0}, {400, 0}}},
  };
  GameApp& app = bench.App();
  // Made-up handles that just have to differ, so that the check can tell which of the two fonts a
  // getter returned.
  bench.App().m_iTahomaFont = 3;
  bench.App().m_iZolFont = 4;
  const int fonts[4] = {3, 4, 4, 3};
  const int kerning[4] = {3, 2, 2, 2};
  for (int lang = 0; lang < 4; ++lang) {
    // The getters take no argument and look the language up in the app when called, so setting it
    // here is enough to switch every one of them.
    app.m_eLanguage = (EGameLanguage)lang;
    for (const FloatRow& r : floats) EXPECT_FLOAT_EQ(r.values[lang], r.get()) << r.name << " language " << lang;
    for (const VecRow& r : vecs) {
      const EVec2 v = r.get();
      EXPECT_FLOAT_EQ(r.values[lang][0], v.x) << r.name << " language " << lang;
      EXPECT_FLOAT_EQ(r.values[lang][1], v.y) << r.name << " language " << lang;
    }
    EXPECT_EQ(fonts[lang], ELanguageInfo::GetScrapbookMenuFont()) << lang;
    EXPECT_EQ(kerning[lang], ELanguageInfo::GetFontKerningLength()) << lang;
  }
  app.m_eLanguage = (EGameLanguage)0;
}


// ---- The started game, through the front-end driver ----

// A recorder that notes the attract time-out's requests.
class AttractRecorder : public ERecordPlayback {
public:
  // Notes the request and starts no playback, so the title page stays as it was. A null name gets
  // a text of its own because a std::string must not be built from a null pointer.
  void AttractModePlayback(const char* szLevel) override { m_Calls.push_back(szLevel ? szLevel : "(no name)"); }
  std::vector<std::string> m_Calls;
};

// Fixture for the started game. Starting is left to the tests and not done in SetUp, so that they
// can first put textures and scenes on disk for the game to find.
class FrontEnd : public ::testing::Test {
protected:
  void SetUp() override {
    m_Driver.AddPrefs("main_menu 1\n");
    // Skipping in SetUp keeps gtest from running the test body, so a machine without a display
    // reports the tests as skipped and not as failed.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  }
  // An ASSERT in here leaves this helper alone, which is why the tests call it inside
  // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a game that has not started.
  void Start() {
    ASSERT_TRUE(m_Driver.Start()) << m_Driver.StartFailure();
    m_Driver.Menu().AddMenuToIterator(&m_Page);
  }

  FrontEndDriver m_Driver;
  RecordingPage m_Page;
};

// The sprite lies 8 to the left of the pointer and 4 above it: a pointer at (200, 100) gives a
// sprite at (192, 96).
TEST_F(FrontEnd, CursorAtThePointerOnlyWhileGrabbed) {
  ASSERT_NO_FATAL_FAILURE(Start());
  m_Driver.SetPointer(EVec2(200.0f, 100.0f));
  m_Driver.SetMouseGrabbed(true);
  m_Driver.Frame();
  const std::vector<OverlayRecorder::Sprite> cursor = m_Driver.SpritesOnLayer(9999);
  ASSERT_EQ(1u, cursor.size());
  EXPECT_EQ(m_Driver.App().m_hCursorTexture, cursor[0].hTexture);
  EXPECT_EQ(192.0f, cursor[0].x);
  EXPECT_EQ(96.0f, cursor[0].y);
  for (float c : {cursor[0].colour.x, cursor[0].colour.y, cursor[0].colour.z, cursor[0].colour.w}) EXPECT_EQ(1.0f, c);
  EXPECT_EQ(0.0f, cursor[0].rotation);
  m_Driver.SetMouseGrabbed(false);
  m_Driver.Frame();
  EXPECT_TRUE(m_Driver.SpritesOnLayer(9999).empty());
}

// Only the signs are on disk: every other id is the stand-in of a missing
// file, and none shifts an index.
TEST_F(FrontEnd, MenuTexturesPerLanguage) {
  const std::string folder = m_Driver.ResourceFolder() + "/Textures/MenuUI/Journal/";
  filetest::MakeDirs(folder);
  // The texture manager reads a ".tga" name from the ".dds" file beside it.
  for (const char* sign : {"Camp_Sign.dds", "Camp_Sign_french.dds", "Camp_Sign_german.dds"})
    ASSERT_TRUE(gfxtest::WritePlainDDS(folder + sign, kTEXTUREFORMAT_8888, 4, 4));
  ASSERT_NO_FATAL_FAILURE(Start());
  // In lower case because the texture's name is lowered before the search. The last language has
  // no sign of its own and gets the English one.
  const char* const expected[4] = {"camp_sign.dds", "camp_sign_french.dds", "camp_sign_german.dds", "camp_sign.dds"};
  EGameTextureManager* textures = m_Driver.App().GetGameTextureManager();
  ASSERT_NE(nullptr, textures);
  for (int lang = 0; lang < 4; ++lang) {
    m_Driver.App().m_eLanguage = (EGameLanguage)lang;
    // The language picks the file while the list is being loaded, so the list has to be loaded
    // again after a change.
    m_Driver.Menu().LoadInGameMenuTextures();
    const EArray<unsigned>& ids = m_Driver.Menu().GetMenuTextures();
    ASSERT_EQ(41, ids.Num()) << lang;
    EGameTexture* sign = textures->GetTexture(ids[24]);
    ASSERT_NE(nullptr, sign) << lang;
    ASSERT_NE(nullptr, sign->m_szName) << lang;
    std::string name = sign->m_szName;
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    EXPECT_NE(std::string::npos, name.find(std::string("journal\\") + expected[lang])) << lang << ": " << name;
    EXPECT_NE(ids[23], ids[24]) << lang;
    EXPECT_EQ(ids[23], ids[25]) << "missing files keep their places";
  }
  m_Driver.App().m_eLanguage = (EGameLanguage)0;
}

// Slots 1 and 10 close the map, and it swallows the other input meanwhile, so the list beneath
// does not move while the player cannot see it.
TEST_F(FrontEnd, MapTakesOnlyBackAndSlotTen) {
  const std::vector<uint8_t> bytes = MakeSingleMeshScene([] {
    PlbMeshDesc m;
    m.name = "Map";
    return m;
  }());
  m_Driver.WriteFile("map.plb", std::string(bytes.begin(), bytes.end()));
  ASSERT_NO_FATAL_FAILURE(Start());
  EUIMenu& menu = m_Driver.Menu();
  // Asking for the map before a model is loaded is ignored and leaves the menu usable.
  menu.ShowMap();
  EXPECT_FALSE(menu.IsShowingMap()) << "no map model yet";
  menu.InitMap("map.plb");
  ASSERT_NE(nullptr, menu.GetMapMesh());
  EMesh* first = menu.GetMapMesh();
  menu.InitMap("other.plb");
  EXPECT_EQ(first, menu.GetMapMesh()) << "the first model stays";

  menu.GetMainMenu()->SetStarted(true);
  menu.GetMainMenu()->SetCurrentPage("Recording");
  for (int closer : {1, 10}) {  // back, then slot 10
    menu.ShowMap();
    ASSERT_TRUE(menu.IsShowingMap());
    Input in = UIMenuStick(100);
    in.m_aButtonPressed[0] = in.m_aButtonPressed[11] = in.m_aButtonPressed[3] = 1;
    in.m_aAnalogButton[7] = 200;
    // Three frames of half a second go well past the 500 ms repeat delay, so a row step held back
    // at first would show up too.
    m_Driver.App().m_fRealDeltaTime = 0.5f;
    for (int i = 0; i < 3; ++i) {
      // A fresh copy for the frame, since the menu may clear the presses in the record it is
      // given.
      Input copy = in;
      menu.Handle_Controls(&copy);
    }
    EXPECT_TRUE(menu.IsShowingMap());
    EXPECT_EQ(Moves(), m_Page.Take()) << "nothing reaches the page under the map";
    Input close;
    close.m_aButtonPressed[closer] = 1;
    menu.Handle_Controls(&close);
    EXPECT_FALSE(menu.IsShowingMap()) << closer;
    EXPECT_EQ(Moves(), m_Page.Take()) << "the press only closed the map";
  }
  // The map model belongs to the level: after the cleanup the pointer is null, and InitMap may
  // load another one.
  menu.LevelCleanup();
  EXPECT_EQ(nullptr, menu.GetMapMesh());
}

// In a map level the map picture (texture 18) becomes the base texture of
// the first map mesh, once more than one map mesh is loaded.
TEST_F(FrontEnd, MapPictureBecomesTheFirstMapMeshsBaseTexture) {
  const std::string mapFolder = m_Driver.ResourceFolder() + "/Textures/LevelTextures/CA_Campgrounds/";
  filetest::MakeDirs(mapFolder);
  ASSERT_TRUE(gfxtest::WritePlainDDS(mapFolder + "CA_MAP.dds", kTEXTUREFORMAT_8888, 4, 4));
  // The meshes' own texture is on disk too, so that it is not the stand-in
  // of a missing file, which the no-map picture is.
  ASSERT_TRUE(gfxtest::WritePlainDDS(m_Driver.ResourceFolder() + "/Textures/ground.dds", kTEXTUREFORMAT_8888, 4, 4));
  // Two scenes that differ in name but share one ground texture, so that a changed base texture on
  // either mesh is easy to tell.
  for (const char* name : {"map.plb", "overlay.plb"}) {
    PlbSceneDesc scene;
    scene.textures.push_back(PlbTexture{"WorkResource/Textures/ground.tga"});
    PlbMeshDesc mesh;
    mesh.name = name;
    const float c[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    mesh.frags.push_back(PlbQuadFrag(0, c, u, v));
    scene.root.meshes.push_back(mesh);
    std::vector<uint8_t> bytes;
    WritePlbScene(bytes, scene);
    m_Driver.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  ASSERT_NO_FATAL_FAILURE(Start());
  PCGameApp& app = m_Driver.App();
  EUIMenu& menu = m_Driver.Menu();
  EMeshManager* meshes = EMeshManager::GetMeshManager();
  ASSERT_NE(nullptr, meshes);
  EMesh* map = meshes->LoadMesh("map.plb", kDATATYPE_LEVEL_MISC);
  EMesh* overlay = meshes->LoadMesh("overlay.plb", kDATATYPE_LEVEL_MISC);
  ASSERT_NE(nullptr, map);
  ASSERT_NE(nullptr, overlay);
  ASSERT_EQ(1, map->GetNumMeshFrags());
  const unsigned ground = map->GetMeshFrag(0)->GetBaseTexture();
  // If the two meshes did not start with the same texture, the comparisons with ground in the loop
  // would say nothing about the overlay.
  ASSERT_EQ(ground, overlay->GetMeshFrag(0)->GetBaseTexture());

  struct Case {
    const char* level;
    int meshes;
    bool mapPicture, firstTakesIt;
  };
  const Case cases[] = {
      {"SAMP", 2, false, false},     // no map in this level
      {"CAMA", 1, true, false},      // one map mesh only
      {"CALI_Night", 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    snprintf(app.m_szCurrentLevelName, sizeof(app.m_szCurrentLevelName), "%s", c.level);
    // Gives the mesh its ground texture back, so that a case does not start with the picture an
    // earlier one has put there.
    map->GetMeshFrag(0)->SetBaseTexture(0, 0, false);
    menu.GetMapMeshes().Empty();
    menu.GetMapMeshes().AddData(map);
    if (c.meshes > 1) menu.GetMapMeshes().AddData(overlay);
    menu.LoadInGameMenuTextures();
    const unsigned picture = menu.GetMenuTextures()[18];
    EGameTexture* texture = app.GetGameTextureManager()->GetTexture(picture);
    ASSERT_NE(nullptr, texture);
    ASSERT_NE(nullptr, texture->m_szName);
    EXPECT_EQ(c.mapPicture, strstr(texture->m_szName, "ca_campgrounds\\ca_map") != nullptr) << texture->m_szName;
    // Were the two ids equal, the next check could not tell whether the mesh had been changed.
    ASSERT_NE(ground, picture);
    EXPECT_EQ(c.firstTakesIt ? picture : ground, map->GetMeshFrag(0)->GetBaseTexture());
    EXPECT_EQ(ground, overlay->GetMeshFrag(0)->GetBaseTexture()) << "only the first map mesh";
  }
  // Fills the list again so that the cleanup has two entries to remove.
  menu.GetMapMeshes().Empty();
  menu.GetMapMeshes().AddData(map);
  menu.GetMapMeshes().AddData(overlay);
  menu.LevelCleanup();
  EXPECT_EQ(0, menu.GetMapMeshes().Num());
}

// Whole frames of 16 ms with a key bound to moving down held for a moment:
// the first row moves in the frame of the press, the next only once the key
// has been held for the first repeat's 500 ms and the third 150 ms (the full
// stick's pace) later; the frame in which the key is let go moves nothing
// (32 frames held end at 496 ms). Pressed again at once, it moves a row
// again at once.
TEST_F(FrontEnd, AKeyHeldForAMomentMovesOneRow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(m_Driver.SettleLauncher());
  const PHYSICAL_INPUT eSaved = ZARInput_GetActionBinding(kACTION_MOVEBACKWARD, kINPUTMAP_PRIMARY);
  ASSERT_TRUE(ZARInput_BindAction(kACTION_MOVEBACKWARD, (PHYSICAL_INPUT)208, kINPUTMAP_PRIMARY));  // cursor down
  EUIMenu& menu = m_Driver.Menu();
  menu.GetMainMenu()->SetStarted(true);
  menu.GetMainMenu()->SetCurrentPage("Recording");
  // The first row falls in the frame at 0 ms. The 33rd frame, at 512 ms, is the first at or past
  // 500 and brings the second row. The third is due at 662 ms: the 42nd frame, at 656, is too
  // early and the 43rd, at 672, brings it.
  struct Case {
    int frames;
    size_t rows;
  } cases[] = {{1, 1}, {3, 1}, {10, 1}, {32, 1}, {33, 2}, {42, 2}, {43, 3}};
  for (const Case& c : cases) {
    m_Driver.Key(SDLK_DOWN, true);
    m_Driver.Frames(c.frames, 16.0f, 0.016f);
    m_Driver.Key(SDLK_DOWN, false);
    // Two frames with the key up, just 32 ms, are enough for the next case to count as a new
    // press.
    m_Driver.Frames(2, 16.0f, 0.016f);
    EXPECT_EQ(c.rows, m_Page.Take().size()) << "held through " << c.frames << " frames";
  }
  ZARInput_BindAction(kACTION_MOVEBACKWARD, eSaved, kINPUTMAP_PRIMARY);
}

// Frames of the pattern's real lengths (repeated) until fEndMs; the key is
// down in the frames that come at or after fDownMs and before fUpMs, as a
// key pressed and let go at those times is seen. The times of the rows the
// page moved down, in ms.
std::vector<int> RowsOfAPress(FrontEndDriver& driver, RecordingPage& page, const std::vector<float>& pattern,
                              float fDownMs, float fUpMs, float fEndMs) {
  float t = 0.0f;
  for (size_t i = 0; t < fEndMs; ++i) {
    const float dt = pattern[i % pattern.size()];
    t += dt;
    // The time has already been moved to the end of the frame, and the press covers fDownMs but
    // not fUpMs. A key pressed and let go between two frames is therefore not seen at all.
    driver.Key(SDLK_DOWN, t >= fDownMs && t < fUpMs);
    // Cutting off the fraction can make the gap between two stamps up to 1 ms too short or too
    // long, which is why the callers allow 499 for 500 and 149 for 150.
    page.m_iNow = (int)t;
    driver.Frame(dt, 0.0f);
  }
  std::vector<int> rows;
  for (const std::string& move : page.Take()) {
    // An EXPECT and not an ASSERT, because an ASSERT returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_EQ(0u, move.find("row+@")) << move;
    rows.push_back(std::stoi(move.substr(move.find('@') + 1)));
  }
  return rows;
}

// At the frame rates of a loaded machine, even and uneven, and whatever the
// phase of the frames: a press of 0.15 s or of 0.49 s, shorter than the
// first repeat's delay, moves the list one row; so does a press seen in a
// single frame; a held key moves a row in the first frame of its press,
// again in the first frame at or after 500 ms, then after each 150 ms,
// never in the frame that sees it let go.
TEST_F(FrontEnd, PressesMoveRowsAtTheRepeatPaceAtAnyFrameRate) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(m_Driver.SettleLauncher());
  const PHYSICAL_INPUT eSaved = ZARInput_GetActionBinding(kACTION_MOVEBACKWARD, kINPUTMAP_PRIMARY);
  ASSERT_TRUE(ZARInput_BindAction(kACTION_MOVEBACKWARD, (PHYSICAL_INPUT)208, kINPUTMAP_PRIMARY));  // cursor down
  m_Driver.Menu().GetMainMenu()->SetStarted(true);
  m_Driver.Menu().GetMainMenu()->SetCurrentPage("Recording");
  const std::vector<std::vector<float>> patterns = {
      {16.667f}, {33.333f}, {100.0f}, {10.0f, 45.0f, 20.0f, 80.0f, 30.0f}, {60.0f, 8.0f, 25.0f}};
  for (const std::vector<float>& pattern : patterns) {
    // A row shows in the first frame at or after its due time, so it can be late by up to one
    // frame. The longest frame of the pattern is therefore the tolerance in the upper bounds
    // below.
    const float fLongest = *std::max_element(pattern.begin(), pattern.end());
    for (float fPhase : {0.5f, 11.5f, 37.5f}) {
      const std::string what = "frames of " + std::to_string(pattern[0]) + " ms and on, phase " + std::to_string(fPhase);
      // The key is up for longer than the repeat delay before each press.
      const float fDown = 160.0f + fPhase;
      for (float fHeld : {150.0f, 490.0f})
        EXPECT_EQ(1u, RowsOfAPress(m_Driver, m_Page, pattern, fDown, fDown + fHeld, fDown + fHeld + 150.0f).size())
            << what << ": a press of " << fHeld << " ms";

      const std::vector<int> rows = RowsOfAPress(m_Driver, m_Page, pattern, fDown, fDown + 950.0f, fDown + 1150.0f);
      ASSERT_GE(rows.size(), 2u) << what;
      EXPECT_LT(rows.front(), fDown + fLongest) << what << ": the first row in the first frame of the press";
      EXPECT_GE(rows[1] - rows[0], 499) << what << ": the first repeat";
      EXPECT_LE(rows[1] - rows[0], 501 + fLongest) << what << ": the first repeat";
      for (size_t r = 2; r < rows.size(); ++r) {
        EXPECT_GE(rows[r] - rows[r - 1], 149) << what << ", row " << r;
        EXPECT_LE(rows[r] - rows[r - 1], 151 + fLongest) << what << ", row " << r;
      }
      EXPECT_LT(rows.back(), fDown + 950.0f) << what << ": none once let go";
      // The least number of rows a hold of 950 ms must give: two, plus the repeats that fit if
      // each comes a whole frame late. With frames of 100 ms that is 349 / 251, cut to 1, so at
      // least 3; with 16.667 ms it is 432 / 167, cut to 2, so at least 4.
      EXPECT_GE(rows.size(), 2 + (size_t)((950.0f - 501.0f - fLongest) / (151.0f + fLongest))) << what;
    }
    // Down in one frame only.
    m_Driver.Key(SDLK_DOWN, true);
    m_Driver.Frame(pattern[0], 0.0f);
    m_Driver.Key(SDLK_DOWN, false);
    // Eight frames with the key up show that the single press leaves nothing behind that steps
    // another row.
    m_Driver.Frames(8, pattern[0], 0.0f);
    EXPECT_EQ(1u, m_Page.Take().size()) << "frames of " << pattern[0] << " ms: a press seen in one frame";
  }
  ZARInput_BindAction(kACTION_MOVEBACKWARD, eSaved, kINPUTMAP_PRIMARY);
}

// Down on the cursor key and Cancel on X for as long as it lives, the
// bindings before given back as it goes, however the test ends.
struct DownAndCancelOnKeys {
  // Members are set up in the order they are declared, so the two saved bindings must stay above
  // bound, whose initialiser makes the new ones. Below it they would save the test's own keys.
  const PHYSICAL_INPUT eSavedDown = ZARInput_GetActionBinding(kACTION_MOVEBACKWARD, kINPUTMAP_PRIMARY);
  const PHYSICAL_INPUT eSavedCancel = ZARInput_GetActionBinding(kACTION_CANCEL, kINPUTMAP_PRIMARY);
  const bool bound = ZARInput_BindAction(kACTION_MOVEBACKWARD, (PHYSICAL_INPUT)208, kINPUTMAP_PRIMARY) &&  // cursor down
                     ZARInput_BindAction(kACTION_CANCEL, (PHYSICAL_INPUT)45, kINPUTMAP_PRIMARY);           // X
  ~DownAndCancelOnKeys() {
    ZARInput_BindAction(kACTION_MOVEBACKWARD, eSavedDown, kINPUTMAP_PRIMARY);
    ZARInput_BindAction(kACTION_CANCEL, eSavedCancel, kINPUTMAP_PRIMARY);
  }
};

// A key held for 0.3 s is one press however the frames fall, and frames in
// which the menus do not read the keys change nothing: here a tip comes up
// while Down is held, takes the keys for a few frames and is closed by X,
// with Down still held; at slow and uneven frame rates the list moves one
// row, in the first frame of the press. (The menus took a direction as
// held on only when they had seen it in the frame just before, so after
// the tip the held key counted as a new press and stepped a second row.)
TEST_F(FrontEnd, AKeyHeldThroughFramesTheMenusDoNotReadIsStillOnePress) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(m_Driver.SettleLauncher());
  const DownAndCancelOnKeys keys;
  ASSERT_TRUE(keys.bound);
  m_Driver.Menu().GetMainMenu()->SetStarted(true);
  m_Driver.Menu().GetMainMenu()->SetCurrentPage("Recording");
  ETutorialBoxManager* pTips = m_Driver.App().m_pTutorialBoxManager;
  ASSERT_NE(nullptr, pTips);
  const std::vector<std::vector<float>> patterns = {{100.0f}, {33.333f}, {10.0f, 45.0f, 20.0f, 80.0f, 30.0f}, {60.0f, 8.0f, 25.0f}};
  for (const std::vector<float>& pattern : patterns) {
    const std::string what = "frames of " + std::to_string(pattern[0]) + " ms and on";
    // Long at rest first.
    m_Driver.Frames(10, 100.0f, 0.0f);
    m_Page.Take();
    // Down is held from the first frame on for 0.3 s; the tip comes up
    // before the second frame, X is down in the third and up from the
    // fourth.
    float t = 0.0f;
    // Runs at least four frames, so that X has been let go by the last of them. With frames of 100
    // ms that makes the press 400 ms long and not 300, which is still short of the 500 ms at which
    // a second row would be right.
    for (int frame = 0; frame <= 3 || t < 300.0f; ++frame) {
      const float dt = pattern[frame % pattern.size()];
      if (frame == 1)
        ASSERT_NE(ETutorialBoxManager::kINVALID_ID, pTips->AddTutuorialBox("/GLZG049TO/", 0, nullptr, nullptr, nullptr))
            << what;
      m_Driver.Key(SDLK_DOWN, true);
      // X is down in a single frame, the one after the frame in which the tip was first shown.
      m_Driver.Key(SDLK_x, frame == 2);
      m_Driver.Frame(dt, 0.0f);
      if (frame == 1) EXPECT_TRUE(pTips->IsActive()) << what;
      t += dt;
    }
    EXPECT_FALSE(pTips->IsActive()) << what << ": X closed the tip";
    m_Driver.Key(SDLK_x, false);
    m_Driver.Key(SDLK_DOWN, false);
    m_Driver.Frames(4, pattern[0], 0.0f);
    EXPECT_EQ(1u, m_Page.Take().size()) << what << ": a press of 0.3 s";
  }
}

// A tip (a tutorial box without answers, as the journal raises on each tab's
// first visit) holds the menus until it closes: the arrows do nothing
// meanwhile; X, Space (Jump) and Enter each close it (it puts the pointer on
// its close text), without going on to the menu behind, and then the arrows
// move the list again. (Space and Enter left it open: only X closed it.)
TEST_F(FrontEnd, ATipHoldsTheMenusUntilXSpaceOrEnterClosesIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(m_Driver.SettleLauncher());
  const DownAndCancelOnKeys keys;
  ASSERT_TRUE(keys.bound);
  m_Driver.Menu().GetMainMenu()->SetStarted(true);
  m_Driver.Menu().GetMainMenu()->SetCurrentPage("Recording");
  ETutorialBoxManager* pTips = m_Driver.App().m_pTutorialBoxManager;
  ASSERT_NE(nullptr, pTips);
  // A tap holds the key for 48 ms, too short to repeat, and then leaves it up for 640 ms.
  auto tap = [&](SDLKey key) {
    m_Driver.Key(key, true);
    m_Driver.Frames(3, 16.0f, 0.0f);
    m_Driver.Key(key, false);
    m_Driver.Frames(40, 16.0f, 0.0f);  // past the menus' 500 ms lock-out after a press
  };
  for (SDLKey closer : {SDLK_x, SDLK_SPACE, SDLK_RETURN}) {
    SCOPED_TRACE(closer);
    ASSERT_NE(-1, pTips->AddTutuorialBox("/GLZG049TO/", 0, nullptr, nullptr, nullptr));
    m_Driver.Frames(3, 16.0f, 0.0f);
    // Down is tapped under the tip first, to show that the tip blocks it, and again after the
    // closing, to show that the list has come back to life.
    tap(SDLK_DOWN);
    EXPECT_TRUE(pTips->IsActive());
    EXPECT_TRUE(m_Page.Take().empty()) << "Down reached the menu under the tip";
    tap(closer);
    EXPECT_FALSE(pTips->IsActive());
    EXPECT_TRUE(m_Page.Take().empty()) << "the press that closed the tip goes no further";
    tap(SDLK_DOWN);
    EXPECT_EQ(1u, m_Page.Take().size());
  }
}

// Thirty simulated seconds of idling on the title page ask for the attract
// recording once; never while input is recorded.
TEST_F(FrontEnd, AttractModeAfterThirtyIdleSeconds) {
  ASSERT_NO_FATAL_FAILURE(Start());
  PCGameApp& app = m_Driver.App();
  app.m_DebugHooks.AttractMode = true;
  ERecordPlayback* real = app.m_pRecordPlayback;
  AttractRecorder recorder;
  app.m_pRecordPlayback = &recorder;
  EMainPage* title = m_Driver.Menu().GetMainMenu();
  ASSERT_EQ(title, title->GetCurrentPage());
  ASSERT_TRUE(m_Driver.SettleLauncher());
  // 60 frames of 16 ms are under a second of real time but 30 simulated seconds, so it is the
  // simulated time that counts. As in the menu's own test, the request comes one frame after the
  // 30 seconds are full.
  m_Driver.Frames(60, 16.0f, 0.5f);
  EXPECT_TRUE(recorder.m_Calls.empty());
  m_Driver.Frame(16.0f, 0.5f);
  EXPECT_EQ(std::vector<std::string>({"(no name)"}), recorder.m_Calls);
  EXPECT_EQ(0.0f, m_Driver.Menu().GetIdleTime());
  EXPECT_EQ(title, title->GetCurrentPage());

  recorder.InitRecord("attract", nullptr);
  ASSERT_TRUE(recorder.IsRecording());
  // 35 simulated seconds, enough for a second request if recording did not hold it back.
  m_Driver.Frames(70, 16.0f, 0.5f);
  EXPECT_EQ(1u, recorder.m_Calls.size()) << "not while recording";
  recorder.StopRecording();
  m_Driver.Frame(16.0f, 0.5f);
  recorder.Close();
  app.m_pRecordPlayback = real;
}

}  // namespace
