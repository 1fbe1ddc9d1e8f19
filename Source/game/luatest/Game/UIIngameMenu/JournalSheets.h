// The journal's game sheet and the scrapbook pop-up. The journal makes,
// drives and frees them.
#pragma once

#include <cstdint>

#include "Game/UIIngameMenu/JournalPropSheet.h"
#include "TWUtil/Array.h"
#include "TWUtil/String.h"
#include "Game/UIIngameMenu/KidBrainPage.h"
#include "Game/UIIngameMenu/ScavengerHuntPage.h"
#include "Game/UIMenuPage.h"

// Tab 0: the game's menu: resume, options, load, save, quit and credits,
// one entry a level script may add at the top, and the badges earned.
// Rows are told apart by their line codes at fixed offsets from the first
// standard row (1 with a script entry, else 0).
class EGameSheet : public EJournalPropSheet {
public:
  EGameSheet();
  ~EGameSheet() {}
  void RenderMenu() override;
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void Startup(EInGamePage* pPage) override;
  void Shutdown() override {}
  void ItemSelected() override;

  void AddCustomMenu(const char* szLabel, const char* szCommand);
  void ClearCustomMenu();
  // True while saving is not allowed: a cutscene, the main-menu controls, a
  // dying player or a profile that plays without saving.
  bool DisableSaveMenu() const;

  int32_t m_iSelectedRow;
  int32_t m_iRowCount;
  EInGamePage* m_pPage;
  EArray<EString> m_aRows;
  char m_szCustomCommand[255];
  bool m_bCustomPresent;
  bool m_bQuitPending;
  bool m_bCustomPending;
  uint32_t m_uMessageBox;
  uint32_t m_hBrainingBadge, m_hBoatmanBadge, m_hMagnetBadge;
  int32_t m_iBaseRowCount;

private:
  // The row shown after a move from r by the step, skipping hidden rows.
  int nextRow(int r, int step, bool bSaveDisabled) const;
  void pollConfirmation();
};

// The scrapbook's pop-up of one envelope: its vault, concept and movie
// slots in a grid, the description of the slot under the cursor, and the
// choice that replays a movie or tells the scripts which vault was chosen.
struct EScrapBookEnvelope;
struct EScrapbookItem;
struct EScrapbookMovie;
class EScrapBookPopup : public EMenuPage {
public:
  EScrapBookPopup();
  void Startup();
  void Shutdown() override {}
  void InitMenu(EScrapBookEnvelope* pEnvelope);
  // False for the levels without vaults (CA, AS, LL).
  static bool HasVaults(const char* szLevel);
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void IncrementTabSelectionColumn() override;
  void DecrementTabSelectionColumn() override;
  void ItemSelected() override;
  void RenderMenu() override;
  EMenuPage* GoBack() override;

  int m_iItemCount;      // the slots drawn in the last frame
  int m_iBackSelection;  // -1 none, 0 the view line, 1 the back line
  EScrapBookEnvelope* m_pEnvelope;
  uint32_t m_hTutorialBox, m_hVaultReel, m_hVaultReel2, m_hProjector;
  EScrapbookItem* m_pSelectedItem;
  EScrapbookMovie* m_pSelectedMovie;
  char m_szDescription[50];
};