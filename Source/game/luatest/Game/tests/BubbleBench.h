// The bench of the bubble tests: the real modes on the control bench, a
// HUD that records its calls, a level script object that logs the
// selection messages, and helpers for frames, cues and items.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "Entity/PlayerEntity.h"
#include "Game/BubbleControlHandler.h"
#include "Game/BubbleLayout.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/PersistentHUD.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptObject.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"

namespace bubblebench {

// A HUD that keeps a line per call.
class RecordingHUD : public EPersistentHUD {
public:
  void ButtonPressed(int eSlot, float fValue) override {
    m_Calls.push_back("pressed " + std::to_string(eSlot) + " " + std::to_string(fValue).substr(0, 3));
  }
  void ProgramButton(int eSlot) override { m_Calls.push_back("program " + std::to_string(eSlot)); }
  void ResetButton(int eSlot) override { m_Calls.push_back("reset " + std::to_string(eSlot)); }
  void SetQuickPowerButton(int eSlot) override { m_Calls.push_back("swapped " + std::to_string(eSlot)); }
  void InitLevel() override { m_Calls.push_back("initlevel"); }
  std::vector<std::string> m_Calls;
};

inline Input Pad(int iPov) {
  Input in;
  in.m_aPOV[0] = iPov;
  in.m_aPOVChanged[0] = iPov;
  return in;
}

inline Input Press(int iButton) {
  Input in;
  in.m_aButtonPressed[iButton] = 1;
  in.m_aButtonDown[iButton] = 1;
  in.m_aAnalogButton[iButton] = 255;
  return in;
}

class BubbleBench : public ::testing::Test {
protected:
  void SetUp() override {
    m_H.InitRealModes();
    m_pBubble = m_H.App().m_pBubbleControlHandler;
    ResetPowers();
    ResetSlots();
    m_pFoot = m_H.App().GetControlHandler(kCONTROL_PLAYER);
    m_H.App().m_pPersistentHUD = &m_HUD;
    m_pLevel = m_H.App().GetScriptVM()->CreateScriptObject("HarnessLogger", "LevelScript", nullptr, "", false, true,
                                                           false, false);
    m_H.Listen(m_pLevel, "SelectedPower");
    m_H.Listen(m_pLevel, "QuickSelectedPower");
    m_H.Answer(m_H.PlayerScript(), "passInventoryToPsack", "nil");
    m_H.Run(m_H.PlayerScript(), "self.saved = {seenEmptyPower = 1, seenPower = 1, seenInventory = 1, "
                                "seenMultiInventory = 1}");
    ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr));
    m_H.App().m_DebugHooks.GameSpeed = 1.0f;
    m_H.Turn();
    m_H.TakeLog();
  }
  void TearDown() override {
    if (!m_SavedActions.empty()) {
      size_t i = 0;
#define BUBBLEBENCH_RESTORE_AS(id, name) kAS_##id = m_SavedActions[i++];
#define BUBBLEBENCH_RESTORE_BAS(id, name) kBAS_##id = m_SavedActions[i++];
      MESHENTITY_PLAYER_ACTIONS(BUBBLEBENCH_RESTORE_AS)
      MESHENTITY_BUBBLE_ACTIONS(BUBBLEBENCH_RESTORE_BAS)
#undef BUBBLEBENCH_RESTORE_AS
#undef BUBBLEBENCH_RESTORE_BAS
      meshentityactions::g_bPlayerActionsResolved = m_bSavedPlayerResolved;
      meshentityactions::g_bBubbleActionsResolved = m_bSavedBubbleResolved;
    }
    // The items go before the script host does.
    for (EMeshEntity* pItem : m_Items) m_H.App().DelayedDelete(pItem);
    m_H.App().CleanupDestroyedEntities(false);
    if (m_H.App().GetControlHandler() == m_pBubble) m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
    m_H.App().m_pPersistentHUD = nullptr;
    m_H.App().m_DebugHooks.GameSpeed = 1.0f;
    m_pBubble->SetSelectOnRelease(false);
    ResetPowers();
    ResetSlots();
  }

  // The slots as at start: telekinesis, levitation, none; no button held.
  static void ResetSlots() {
    const int kStart[kQUICKPICK_NUM] = {kPSI_TELEKINESIS, kPSI_LEVITATION, kPSI_NONE};
    for (int q = 0; q < kQUICKPICK_NUM; ++q) {
      EBubbleControlHandler::SetQuickPickPower((QUICKPICK)q, kStart[q]);
      if (gGameApp && gGameApp->m_pBubbleControlHandler)
        gGameApp->m_pBubbleControlHandler->UpdateButtonStatus(EBubbleControlHandler::GetQuickPickButton((QUICKPICK)q), 0);
    }
  }
  // The power table as at start.
  void ResetPowers() {
    const bool kNeedsTarget[kPSI_NUM] = {false, false, false, true, false, false, false, false};
    const bool kNeedsBubble[kPSI_NUM] = {false, true, false, true, true, false, true, false};
    for (int i = 0; i < kPSI_NUM; ++i) {
      if (m_pBubble) m_pBubble->AllowPower(i, false);
      EBubbleControlHandler::SetNeedsTarget(i, kNeedsTarget[i]);
      EBubbleControlHandler::SetQuickNeedsBubble(i, kNeedsBubble[i]);
      EBubbleControlHandler::CoolDownPower(i, false);
    }
  }

  // The level script's messages delivered since the last call, and the
  // player script's calls.
  std::vector<std::string> Messages() {
    m_pLevel->ProcessMessages(m_H.App().GetScriptVM()->GetGlobalState());
    m_H.Turn();
    return m_H.TakeLog();
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Whether the named cue was played since the bench started.
  bool Played(const char* szCue) {
    const std::vector<std::string>& names = m_H.Sound().m_CueNames;
    auto it = std::find(names.begin(), names.end(), szCue);
    if (it == names.end()) return false;
    return Has(m_H.Sound().m_Calls, "play " + std::to_string(it - names.begin() + 1) + " 0 0");
  }
  // The frames that a press takes in the bubble: the press, then a rest.
  void Frame(const Input& in) { m_H.FrameAtAppSpeed(in, 16.0); }
  bool Open(int eMode) {
    m_H.App().m_DebugHooks.GameSpeed = 1.0f;
    return m_pFoot->OpenThoughtBubble(eMode, false);
  }
  // Letting go of everything until the bubble has handed control back.
  void RunUntilClosed() {
    for (int i = 0; i < 5 && m_H.App().GetControlHandler() == m_pBubble; ++i) Frame(Input());
  }

  // A mesh entity with a script object of the name (the item a script
  // hands to the inventory).
  EMeshEntity* MakeItem(const std::string& name, const std::string& init = "") {
    EMeshEntity* pEntity = EMeshEntity::Create(m_H.App().m_pMainDomain, name.c_str());
    EXPECT_TRUE(pEntity->AttachScript("HarnessLogger", name.c_str(), init.c_str(), false, true, false));
    m_Items.push_back(pEntity);
    return pEntity;
  }

  // Action tables for the player and his companion with every state of
  // theirs and a move between every two; the action numbers follow them.
  void GiveActions() {
#define BUBBLEBENCH_SAVE_AS(id, name) m_SavedActions.push_back(kAS_##id);
#define BUBBLEBENCH_SAVE_BAS(id, name) m_SavedActions.push_back(kBAS_##id);
    MESHENTITY_PLAYER_ACTIONS(BUBBLEBENCH_SAVE_AS)
    MESHENTITY_BUBBLE_ACTIONS(BUBBLEBENCH_SAVE_BAS)
#undef BUBBLEBENCH_SAVE_AS
#undef BUBBLEBENCH_SAVE_BAS
    m_bSavedPlayerResolved = meshentityactions::g_bPlayerActionsResolved;
    m_bSavedBubbleResolved = meshentityactions::g_bBubbleActionsResolved;
    std::vector<std::string> player = {"Init"}, bubble = {"Init"};
#define BUBBLEBENCH_NAME_AS(id, name) player.push_back(name);
#define BUBBLEBENCH_NAME_BAS(id, name) bubble.push_back(name);
    MESHENTITY_PLAYER_ACTIONS(BUBBLEBENCH_NAME_AS)
    MESHENTITY_BUBBLE_ACTIONS(BUBBLEBENCH_NAME_BAS)
#undef BUBBLEBENCH_NAME_AS
#undef BUBBLEBENCH_NAME_BAS
    WriteTable("ruzi.asd", player);
    WriteTable("anims/Thought_Bubble/ThoughtBubble.asd", bubble);
    meshentityactions::g_bPlayerActionsResolved = false;
    meshentityactions::g_bBubbleActionsResolved = false;
    ASSERT_TRUE(m_H.Player()->SetActionTable("ruzi.asd", false));
    ASSERT_NE(nullptr, m_H.Player()->GetBubble());
    ASSERT_TRUE(m_H.Player()->GetBubble()->SetActionTable("anims/Thought_Bubble/ThoughtBubble.asd", false));
    m_H.Player()->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
  }
  void WriteTable(const std::string& rel, const std::vector<std::string>& states) {
    std::string text = "ActionFile\n";
    for (const std::string& state : states) text += state + "\n0\n";
    text += "[EndHeaders]\n";
    for (size_t a = 0; a < states.size(); ++a) {
      for (size_t b = 0; b < states.size(); ++b) {
        if (a != b) text += "[" + std::to_string(a) + "," + std::to_string(b) + "]\n4\n";
      }
    }
    text += "[End]\n";
    std::string path = m_H.Folder();
    for (size_t start = 0, slash; (slash = rel.find('/', start)) != std::string::npos; start = slash + 1) {
      path += "/" + rel.substr(start, slash - start);
      mkdir(path.c_str(), 0755);
    }
    std::ofstream(m_H.Folder() + "/" + rel) << text;
  }

  ControlHarness m_H;
  RecordingHUD m_HUD;
  EBubbleControlHandler* m_pBubble = nullptr;
  EControlHandler* m_pFoot = nullptr;
  EScriptObject* m_pLevel = nullptr;
  std::vector<EMeshEntity*> m_Items;
  std::vector<int> m_SavedActions;
  bool m_bSavedPlayerResolved = false, m_bSavedBubbleResolved = false;
};

}  // namespace bubblebench
