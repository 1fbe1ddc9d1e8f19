// The journal's load and save pages: the saved games of the current profile,
// loaded, saved into a slot, overwritten or deleted.
#pragma once

#include <cstdint>

#include "Game/UIMenuPage.h"

class EFont;

class ELoadGamePage : public EMenuPage {
public:
  ELoadGamePage();
  void DrawMenu() override;
  void StartUp(EMenuPage* pParent) override;
  void Shutdown() override {}
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void ItemSelected() override;
  void ReInit() override;
  void RenderMenu() override { DrawMenu(); }
  EMenuPage* GoBack() override;
  void ConfirmDelSavedGame();
  void deleteSelectedSavedGame();

  bool m_bSkipDraw;
  bool m_bDeleteQuestion;
  bool m_bLoadQuestion;
  int32_t m_nNumSlots;
  EFont* m_pFont;
  uint32_t m_nQuestionBoxId;
};

class ESaveGamePage : public EMenuPage {
public:
  ESaveGamePage();
  void DrawMenu() override;
  void StartUp(EMenuPage* pParent) override;
  void Shutdown() override {}
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void ItemSelected() override;
  void ReInit() override {}
  void RenderMenu() override { DrawMenu(); }
  EMenuPage* GoBack() override;
  void ConfirmDelSavedGame();
  void deleteSelectedSavedGame();
  // Starts a save behind the save warning.
  void saveGame() { ShowSaveWarning(true); }

  bool m_bQuestion;
  EFont* m_pFont;
  int32_t m_nItemBase;
  uint32_t m_nQuestionBoxId;
};
