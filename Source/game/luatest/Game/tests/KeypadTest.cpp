/*
 * Feeds key presses, stick moves and script numbers to the numbered keypad and typed keys to the
 * name keyboard, then reads the resulting state directly. A keypad test calls InitKeypad first,
 * enters keys through UpdateControls or ScriptAddNumber, and lets time pass with Render, which
 * closes the pad some time after a result. The key spacing timers are static, so they are shared
 * between pads and have to be set before a press that must count. The name keyboard gets
 * characters from the app's last key press and special keys through a callback, and reports both
 * through the return value of Handle_Controls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlHarness.h"
#include "Game/UIKeypad.h"

namespace {

class Keypad : public ::testing::Test {
protected:
  void SetUp() override {
    m_H.App().m_pSoundManager = &m_H.Sound();
    m_H.m_Traces.clear();
  }
  void TearDown() override {
    // A pad still open is closed while the sound manager is installed; the pointer is cleared only
    // afterwards.
    if (m_Pad.IsActive()) m_Pad.ExitKeypad();
    m_H.App().m_pSoundManager = nullptr;
  }
  // One controller step with the spacing timers run out.
  void Step(const Input& in) {
    // At 1000 both timers are far past any spacing, so the step counts however soon it follows the
    // last one.
    ENumberedKeypad::s_fStickTimer = ENumberedKeypad::s_fKeyTimer = 1000.0f;
    Input copy = in;
    m_Pad.UpdateControls(&copy);
  }
  static Input Press(int slot) {
    Input in;
    in.m_aButtonPressed[slot] = 1;
    return in;
  }
  // The keypad's frame with the real step.
  void Render(float ms) {
    m_H.App().m_fRealDeltaTime = ms / 1000.0f;
    m_Pad.Render();
  }

  ControlHarness m_H;
  ENumberedKeypad m_Pad;
};

TEST_F(Keypad, SelectionMovesWrapAroundTheGrid) {
  m_Pad.InitKeypad("1234", true, nullptr);
  auto stick = [](int x, int y, int pov) {
    Input in;
    in.m_nMoveX = x;
    in.m_nMoveY = y;
    in.m_aPOV[0] = pov;
    return in;
  };
  // Keys are numbered row by row, three to a row: 0 to 8 are the digits 1 to 9, 10 is the digit 0
  // and 11 is enter. Moves wrap within their row or column: down from 10 (row 3, column 1) gives 1
  // (row 0, column 1). A hat value of -1 is centred, and a stick at 14 is too weak to move.
  const struct {
    const char* what;
    int from;
    Input in;
    int to;
  } cases[] = {
      {"up from 1", 0, stick(0, -100, -1), 9},      {"right from enter", 11, stick(100, 0, -1), 9},
      {"down from 0", 10, stick(0, 100, -1), 1},    {"right from 3", 2, stick(100, 0, -1), 0},
      {"left from 1", 0, stick(-100, 0, -1), 2},    {"stick at 14", 4, stick(14, -14, -1), 4},
      {"hat down", 4, stick(0, 0, 18000), 7},       {"hat down and right", 4, stick(0, 0, 13500), 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_Pad.m_iSelectedKey = c.from;
    Step(c.in);
    EXPECT_EQ(c.to, m_Pad.m_iSelectedKey);
  }
}

TEST_F(Keypad, TheRightCodeIsGrantedAndTheScriptHearsItLater) {
  EScriptObject* pScript = m_H.PlayerScript();
  m_Pad.InitKeypad("1234", false, pScript);
  for (int n : {1, 2, 3, 4}) m_Pad.ScriptAddNumber(n);
  EXPECT_STREQ("1234", m_Pad.m_szEntry);
  // 12 submits the entry, as the enter key does. The result text then replaces the digits in
  // m_szEntry, so the digits have to be checked before this call.
  m_Pad.ScriptAddNumber(12);
  EXPECT_EQ(ENumberedKeypad::kRESULT_GRANTED, m_Pad.m_iResult);
  EXPECT_EQ(std::string(m_H.App().LookupLocalizedString("/GLZD373TO/")), m_Pad.m_szEntry) << "the granted text";
  Render(1000.0f);
  EXPECT_TRUE(m_Pad.IsActive()) << "the result shows for 1.5 s";
  EXPECT_TRUE(m_H.Queued(pScript).empty());
  // 1000 ms and 600 ms make 1.6 s, past the 1.5 s limit. The script's message is queued when the
  // pad closes, not when the code is accepted.
  Render(600.0f);
  EXPECT_FALSE(m_Pad.IsActive());
  EXPECT_EQ(std::vector<std::string>({"KeypadEntry(s)"}), m_H.Queued(pScript));
}

TEST_F(Keypad, EntryRulesAndScriptKeys) {
  m_Pad.InitKeypad("42", true, nullptr);
  // Cancel submits: an empty entry is denied, in red.
  Step(Press(1));
  EXPECT_EQ(ENumberedKeypad::kRESULT_DENIED, m_Pad.m_iResult);
  EXPECT_EQ(11, m_Pad.m_iSelectedKey);
  EXPECT_FLOAT_EQ(1.0f, m_Pad.m_vEntryColor.x);
  EXPECT_FLOAT_EQ(0.0f, m_Pad.m_vEntryColor.y);
  m_Pad.ExitKeypad();

  // Six digits at most; with the controller read, presses 200 ms apart
  // count once; without it every press counts.
  m_Pad.InitKeypad("42", true, nullptr);
  m_Pad.m_iSelectedKey = 6;  // "7"
  Step(Press(0));
  // UpdateControls is called directly here because Step would run the timers out and make this
  // press count.
  m_H.App().m_fRealDeltaTime = 0.2f;
  Input in = Press(0);
  m_Pad.UpdateControls(&in);
  EXPECT_STREQ("7", m_Pad.m_szEntry) << "200 ms after the first press";
  // With the first "7" this makes eight presses, yet the entry stays at six digits.
  for (int i = 0; i < 7; ++i) Step(Press(0));
  EXPECT_STREQ("777777", m_Pad.m_szEntry) << "a seventh digit is ignored";
  m_Pad.ExitKeypad();

  m_Pad.InitKeypad("42", false, nullptr);
  m_H.App().m_fRealDeltaTime = 0.0f;
  m_Pad.ScriptAddNumber(0);
  m_Pad.ScriptAddNumber(5);
  EXPECT_STREQ("05", m_Pad.m_szEntry) << "no spacing without the controller";
  m_Pad.ScriptAddNumber(10);
  EXPECT_STREQ("0", m_Pad.m_szEntry) << "10 deletes";
  // Numbers outside the key range change nothing but leave a trace each; the count of two relies
  // on SetUp having cleared the traces.
  for (int n : {13, -1}) {
    m_Pad.ScriptAddNumber(n);
    EXPECT_STREQ("0", m_Pad.m_szEntry) << n;
  }
  EXPECT_EQ(2, m_H.CountTraces("names no key"));
  m_Pad.ScriptAddNumber(12);
  EXPECT_EQ(ENumberedKeypad::kRESULT_DENIED, m_Pad.m_iResult);
}

TEST_F(Keypad, TheNameKeyboardTakesValidCharactersUpToEight) {
  EKeyboardUI kb;
  kb.Activate();
  kb.InitDisplayText("Zol");
  Input in;
  // Returns 1 for a character taken, 0 for nothing done and 2 for enter. The key is cleared
  // afterwards so that a later Handle_Controls call, also on another keyboard, does not read it
  // again.
  auto type = [&](int c) {
    m_H.App().m_iLastKeyPress = c;
    const int r = kb.Handle_Controls(in);
    m_H.App().m_iLastKeyPress = 0;
    return r;
  };
  EXPECT_EQ(1, type('B'));
  EXPECT_STREQ("B", kb.GetEnteredString()) << "the first letter replaces the preset";
  EXPECT_EQ(1, type('o'));
  EXPECT_EQ(1, type('b'));
  EXPECT_STREQ("Bob", kb.GetEnteredString());

  // A first backspace erases instead.
  EKeyboardUI other;
  other.Activate();
  other.InitDisplayText("Zol");
  other.m_fRepeatTime = 0.0f;
  // Unlike a letter, a backspace keeps the preset and removes its last character: "Zol" becomes
  // "Zo".
  EXPECT_TRUE(EKeyboardUI::NextInputCallback((PHYSICAL_INPUT)14, true, &other));
  EXPECT_EQ(0, other.Handle_Controls(in));
  EXPECT_STREQ("Zo", other.GetEnteredString());

  for (const char* s : {"ABCDE"}) for (const char* p = s; *p; ++p) type(*p);
  EXPECT_STREQ("BobABCDE", kb.GetEnteredString());
  EXPECT_EQ(0, type('Z')) << "a ninth character";
  const struct {
    unsigned char c;
    bool valid;
  } keys[] = {{0xC9, true}, {'-', true}, {'!', false}, {0, false}, {0x8C, true}, {0xD0, false}};
  // Codes above 0x7F are judged one by one: 0xC9 and 0x8C pass, 0xD0 does not.
  for (const auto& k : keys) EXPECT_EQ(k.valid, keyIsValid(k.c)) << (int)k.c;

  // Enter: nothing without a name, 2 with one; Escape ends the entry and
  // removes the callback.
  EKeyboardUI empty;
  empty.Activate();
  empty.m_fRepeatTime = 0.0f;
  // The callback's return value says whether it stays registered: true keeps it, false, as for
  // Escape below, ends it.
  EXPECT_TRUE(EKeyboardUI::NextInputCallback(kINPUT_KEY_ENTER, true, &empty)) << "kept while the name is empty";
  EXPECT_EQ(0, empty.Handle_Controls(in));
  EXPECT_EQ(2, type(13));
  kb.m_fRepeatTime = 0.0f;
  EXPECT_FALSE(EKeyboardUI::NextInputCallback(kINPUT_KEY_ESCAPE, true, &kb));
  EXPECT_EQ(3, kb.Handle_Controls(in));
  EXPECT_TRUE(EKeyboardUI::NextInputCallback((PHYSICAL_INPUT)42, true, &kb)) << "shift stays";
  EXPECT_TRUE(EKeyboardUI::NextInputCallback((PHYSICAL_INPUT)30, false, &kb)) << "releases stay";
  // The keyboards are locals of this test, so no callback may stay registered with a pointer to
  // one of them.
  ZARInput_GetNextInputPressed(nullptr, nullptr);
}

}  // namespace
