// The HUD and its parts.
#pragma once

#include <cstdint>

class ENumberedKeypad;

// The HUD's health bar.
class EHealthBar {
public:
  // Its current alpha, 0..1.
  float GetAlpha() const { return m_fAlpha; }
  float m_fAlpha = 0.0f;
};

class EUserInterfaceManager {
public:
  EUserInterfaceManager() : m_bSetup(false) {}
  // Loads the HUD's textures: the text-box strip and the journal's graph
  // paper among them.
  void Setup();
  void Shutdown() { m_bSetup = false; }
  bool IsSetup() const { return m_bSetup; }
  void InitLevel() {}
  void Render() {}
  // The HUD's frame while a menu owns the screen.
  void PauseModeFrame() {}
  void CleanupReferences() {}
  // Resets the HUD's programmable (quick-pick) buttons, when the HUD exists.
  void ResetProgrammableButtons() {}
  // Hides the inventory screen at once.
  void ForceHideInventory() {}
  // Opens the inventory screen.
  void DisplayInventory(bool, bool) { ++m_nInventoryShown; }
  int GetNumInventoryShown() const { return m_nInventoryShown; }
  // The end-of-demo screen is up.
  bool IsShowingEndDemo() const { return m_bShowingEndDemo; }
  // Creates the profile of the slot with the name (the bunkhouse's naming)
  // and tells the bunkhouse script.
  void SaveProfile(int iSlot, const char* szName);
  // Shows the demo's end screen.
  void EnableEndDemoTexture(bool bShow, bool) { m_bShowingEndDemo = bShow; }
  // The game texture id of the graph paper that menu sheets are drawn on.
  unsigned GetGraphPaperTexture() const { return m_idGraphPaper; }
  bool m_bShowingEndDemo = false;
  // The number keypad, null while the HUD has none.
  ENumberedKeypad* GetKeypad() { return m_pKeypad; }
  // Renderer handles of the text-box background strip's pieces (0 when
  // not loaded).
  uint32_t GetTextBoxLeftTexture() const;
  uint32_t GetTextBoxRightTexture() const;
  uint32_t GetTextBoxMiddleTexture() const;

  // How much of the HUD shows: the largest alpha of the counters being
  // shown, 0 while the HUD is hidden. Kept by the HUD each frame.
  float m_fHUDVisibility = 0.0f;
  // The current alphas (0..1) of the counters and of the lives display.
  float m_fArrowheadAlpha = 0.0f;
  float m_fPsiCardAlpha = 0.0f;
  float m_fRankAlpha = 0.0f;
  float m_fLivesAlpha = 0.0f;
  float GetLivesHUDAlpha() const { return m_fLivesAlpha; }
  EHealthBar* GetHealthBar() { return &m_HealthBar; }

private:
  EHealthBar m_HealthBar;
  bool m_bSetup;
  int m_nInventoryShown = 0;
  unsigned m_idGraphPaper = 0;
  ENumberedKeypad* m_pKeypad = nullptr;
  // Game texture ids of the strip's left cap, right cap and middle.
  unsigned m_aidTextBox[3] = {0, 0, 0};
};
