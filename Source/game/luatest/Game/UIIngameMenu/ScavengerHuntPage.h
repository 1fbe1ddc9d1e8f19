// The journal's scavenger-hunt page: the sixteen hidden objects in two rows
// of eight, found ones in colour and the rest as silhouettes, the selected
// one enlarged with its name and, once found, its description.
#pragma once

#include <cstdint>

#include "Game/UIMenuPage.h"
#include "TWUtil/Array.h"
#include "TWUtil/String.h"

struct EScavengerHuntItem {
  EScavengerHuntItem() {}
  EScavengerHuntItem(const EScavengerHuntItem& o)
      : m_hTexture(o.m_hTexture), m_sName(o.m_sName), m_sDescription(o.m_sDescription), m_sScriptKey(o.m_sScriptKey) {}
  uint32_t m_hTexture = 0;
  EString m_sName;
  EString m_sDescription;
  EString m_sScriptKey;
};

class EScavengerHuntPage : public EMenuPage {
public:
  enum { kNUM_ITEMS = 16, kPER_ROW = 8 };

  EScavengerHuntPage();
  ~EScavengerHuntPage() override { m_aItems.Empty(); }
  void DrawMenu() override;
  void StartUp(EMenuPage* pParent) override;
  void Shutdown() override { m_aItems.Empty(); }
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void IncrementTabSelectionColumn() override;
  void DecrementTabSelectionColumn() override;
  void ItemSelected() override;
  void RenderMenu() override;
  EMenuPage* GoBack() override;

  // The found test: any string at "player.stats.scavengerHuntItems.<key>".
  bool IsFound(int i) const;
  int GetSelection() const { return m_iSelectedRow; }

  float m_fProgress;
  EArray<EScavengerHuntItem> m_aItems;
  int m_iExitSelection;  // the exit line's hit-box word; -1 off it
  // The select box's pulse, shared by every page of this kind.
  static float s_fTimer;  // ms
};
