// The HUD and its parts.
#pragma once

class EUserInterfaceManager {
public:
  EUserInterfaceManager() : m_bSetup(false) {}
  // Loads the HUD's pictures: the journal's graph paper among them.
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
  // The game texture id of the graph paper that menu sheets are drawn on.
  unsigned GetGraphPaperTexture() const { return m_idGraphPaper; }
  bool m_bShowingEndDemo = false;

private:
  bool m_bSetup;
  int m_nInventoryShown = 0;
  unsigned m_idGraphPaper = 0;
};
