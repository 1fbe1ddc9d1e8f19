// The journal's debug page: five tabs of items that toggle the debug
// switches, step their cycles, run developer actions, or send the commands
// scripts gave them; and the tab control that holds and draws them.
#pragma once

#include <cstdint>

#include "Game/UIMenuPage.h"
#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/DataArray.h"
#include "TWUtil/String.h"

class EDebugHooks;

enum TAB_STYLE {
  TAB_STYLE_NONE = 0,
  TAB_STYLE_CYCLE = 1,   // runs its named action
  TAB_STYLE_TOGGLE = 2,  // toggles its switch (or runs its named action); shows checked
  TAB_STYLE_ACTION = 3,  // runs its named action
  TAB_STYLE_SCRIPT = 4,  // sends its command to the script object "Debug"; shows checked
};

// One line of a tab. It keeps its own copies of its label, description and
// command.
class ETabItem {
public:
  typedef bool EDebugHooks::*SwitchMember;
  enum { kDESC_SIZE = 256 };

  ETabItem();
  void Init(const char* szLabel, const char* szDesc, TAB_STYLE eStyle);
  // A toggle bound to a switch.
  void Init(const char* szLabel, const char* szDesc, SwitchMember pMember);
  // A script item; no description shows the label.
  void Init(const char* szLabel, const char* szDesc, const char* szCommand);

  // Toggles follow their switch, or the camera type or the pause for the
  // three that have none.
  void UpdateState();
  // The on texture for a checked toggle or script item, else the off one.
  unsigned GetTextureId();
  void ProcessSelection();

  void SetItemNum(int i) { m_iItemNum = i; }
  int GetItemNum() const { return m_iItemNum; }
  const char* GetDisplayName() const { return m_sDisplayName.Length() ? *m_sDisplayName : ""; }
  const char* GetCommand() const { return m_sCommand.Length() ? *m_sCommand : ""; }
  void SetParentTabSize(const EVec2& v) { m_vParentTabSize = v; }
  const char* GetCommandDesc() const { return m_szCommandDesc; }
  void SetChecked(bool b) { m_bChecked = b; }
  bool IsChecked() const { return m_bChecked; }
  TAB_STYLE GetStyle() const { return m_eStyle; }
  SwitchMember GetMember() const { return m_pMember; }

private:
  SwitchMember m_pMember;
  TAB_STYLE m_eStyle;
  EVec2 m_vParentTabSize;
  unsigned m_dwOffTexture;
  unsigned m_dwOnTexture;
  EString m_sCommand;
  EString m_sDisplayName;
  char m_szCommandDesc[kDESC_SIZE];
  int m_iItemNum;
  bool m_bChecked;
};

class ETab : public EDataElement {
public:
  static const char* const sm_szDefaultUnselectedTex;
  static const char* const sm_szDefaultSelectedTex;

  ETab();
  void InitTab(const char* szName, int iNumber);
  ETabItem* NewItem();
  ETabItem* GetItem(int i) { return i >= 0 && i < m_Items.Num() ? &m_Items[i] : nullptr; }
  int GetItemCount() const { return m_Items.Num(); }
  void ClearItems();
  void SetTabNum(int i) { m_iTabNum = i; }
  int GetTabNum() const { return m_iTabNum; }
  const char* GetDisplayName() const { return m_sDisplayName.Length() ? *m_sDisplayName : ""; }
  void SetTabPos(const EVec2& v) { m_vPos = v; }
  const EVec2& GetTabPos() const { return m_vPos; }
  const EVec2& GetSize() const { return m_vSize; }
  // The description of the item drawn as selected at the last draw; null
  // when none was.
  const char* GetCurrentCommandDesc() const { return m_pszCurrentCommandDesc; }
  unsigned GetTextureId(bool bSelected) const { return bSelected ? m_dwSelectedTexture : m_dwUnselectedTexture; }
  void ItemSelected(int iTab, int iRow);
  void DrawTabItems(int iCurrentTab, int iRow, int iFirstTab);
  void Shutdown() {}

private:
  EVec2 m_vSize;
  EVec2 m_vPos;
  EArray<ETabItem> m_Items;
  int m_iTabNum;
  unsigned m_dwUnselectedTexture;
  unsigned m_dwSelectedTexture;
  EString m_sDisplayName;
  const char* m_pszCurrentCommandDesc;
};

class ETabCtrl {
public:
  ETabCtrl();
  ~ETabCtrl() { Shutdown(); }
  ETabCtrl(const ETabCtrl&) = delete;
  ETabCtrl& operator=(const ETabCtrl&) = delete;

  // A pool of iCount tabs; it does not grow.
  void InitTabCtrl(int iCount);
  // Null when the pool is full.
  ETab* InsertTab(const char* szName);
  // Exact comparison.
  ETab* GetTab(const char* szName);
  ETab* GetTabByNum(int iTab);
  int GetTabNumItems(int iTab);
  int GetNumTabs() const { return m_iNumTabs; }
  void ItemSelected(int iTab, int iRow);
  void DrawTabs(int iCurrentTab, int iFirstTab, int iRow);
  // The description drawn in the panel at the last draw; null for none.
  const char* GetCurrentDesc() const { return m_pszCurrentDesc; }
  void Shutdown();

private:
  const char* m_pszCurrentDesc;
  EDataArray<ETab>* m_pTabs;
  uint32_t m_dwPanelTexture;
  int m_iNumTabs;
  EDataId* m_pTabIds;
  // The scroll arrows of a row of more than five tabs (not drawn with five).
  unsigned m_dwLeftArrow;
  unsigned m_dwRightArrow;
};

class EInGameDebugPage : public EMenuPage {
public:
  EInGameDebugPage();
  ~EInGameDebugPage() override;

  void DrawMenu() override;
  void StartUp(EMenuPage* pParent) override;
  void Shutdown() override;
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void IncrementTabSelectionColumn() override { IncrementMenuSelectionColumn(); }
  void DecrementTabSelectionColumn() override { DecrementMenuSelectionColumn(); }
  void IncrementMenuSelectionColumn() override;
  void DecrementMenuSelectionColumn() override;
  void ItemSelected() override;
  void ReInit() override {}
  void RenderMenu() override { DrawMenu(); }
  EMenuPage* GoBack() override;
  void ResetMenuSelection() override;

  // The "Custom" tab that scripts fill.
  void AdddCustomTabItem(const char* szLabel, const char* szDesc, const char* szCommand);
  void ClearCustomTab();
  void SetCustomTabChecked(const char* szLabel, bool bChecked);
  // Chooses the first item of that label (any case) in the tabs "Debug",
  // "Render", "Options", "Custom" and "Misc"; false when none has it.
  bool SelectItem(const char* szLabel);
  void DebugIncrementColumnSelection();
  void DebugDecrementColumnSelection();

  ETabCtrl* GetTabCtrl() { return m_pTabCtrl; }
  int GetCurTab() const { return m_iCurTab; }
  int GetFirstTab() const { return m_iFirstTab; }

private:
  int CurrentTabItems();

  ETabCtrl* m_pTabCtrl;
  int m_iCurTab;
  int m_iFirstTab;
  ETab* m_pCustomTab;
};
