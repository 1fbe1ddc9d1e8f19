// The quick menu: a full-screen list of up to 25 entries that scripts fill,
// each a label and a command; choosing one sends its command to the script
// object "Debug". Opened without skipping, an interlude runs first: the
// screen fades to black and "To be continued..." fades in and out.
#pragma once

#include <cstdint>

#include "Game/UIMenuPage.h"
#include "TWMath/Vector.h"
#include "TWUtil/DataArray.h"

struct EQuickPageMenuItem : public EDataElement {
  EQuickPageMenuItem() {
    m_szLabel[0] = '\0';
    m_szCommand[0] = '\0';
  }
  char m_szLabel[255];
  char m_szCommand[255];
};

class EQuickPage : public EMenuPage {
public:
  enum { kMAX_ITEMS = 25, kLISTED = 10 };

  EQuickPage();
  ~EQuickPage() override;
  void DrawMenu() override { RenderMenu(); }
  void StartUp(EMenuPage* pParent) override;
  void Shutdown() override;
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void IncrementTabSelectionColumn() override {}
  void DecrementTabSelectionColumn() override {}
  void ItemSelected() override;
  void ReInit() override {}
  void RenderMenu() override;
  EMenuPage* GoBack() override { return nullptr; }

  // Labels and commands are cut to 254 characters; a 26th item is ignored.
  void AddMenuItem(const char* szLabel, const char* szCommand);
  void ClearMenuItems();
  void SetTextColor(const EVec4& v) { m_vTextColour = v; }
  void SetFont(int iFont) { m_iFont = iFont; }
  // Starts the interlude: a second's fade to black first.
  void InitQuickMenu();
  // Straight to the list.
  void DisableInitFade() { m_bInterludeDone = true; }
  void DebugIncrementColumnSelection() {}
  void DebugDecrementColumnSelection() {}

  int GetItemCount() const { return m_iLastRow; }
  const EQuickPageMenuItem* GetItem(int i) const;
  bool IsInterludeDone() const { return m_bInterludeDone; }

  // The number of items is kept in the base's last-row field.
  EDataArray<EQuickPageMenuItem>* m_pItems;
  EDataId* m_pItemIds;  // kMAX_ITEMS, in the order of adding
  uint32_t m_hArrow;
  EQuickPageMenuItem* m_pSelectedItem;  // drawn at the selection row in the last draw
  int m_iFirstVisible;
  EVec4 m_vTextColour;
  int m_iFont;
  bool m_bInterludeDone;
  float m_fInterludeTime;  // ms
};
