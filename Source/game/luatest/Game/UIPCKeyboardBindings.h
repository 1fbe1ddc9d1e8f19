// The key-bindings menu: a scrolling table of the 21 game actions with
// their primary and alternate bindings; a click arms a binding button and
// the next input pressed becomes the binding ("/Escape/" cancels).
#pragma once

#include "DirectX/SDLInput.h"
#include "Game/UIWidget.h"

// One binding of one action in one map; shows the name of the bound input.
class EKBTextButton : public ETextButton {
public:
  EKBTextButton(GAME_ACTION eAction, INPUT_MAP eMap);
  void Render() override;
  // Arms the button unless some button is armed already.
  void OnClicked(EWidget* pWidget) override;
  // Binds the input to the button's action in its map and disarms.
  void BindAction(PHYSICAL_INPUT eInput);
  // The input layer's next-input callback while a button is armed.
  static bool InputPressed(PHYSICAL_INPUT eInput, bool bPressed, void* pData);

  static bool s_bWaitingForKeypress;
  bool m_bWaitingForKeypress;
  INPUT_MAP m_eInputMap;
  GAME_ACTION m_eAction;
};

// The six clouds behind the visible action names.
class EKBGridBoundary : public EWidget {
public:
  enum { kNUM_BOXES = 6 };
  EKBGridBoundary();
  void Render() override;

  unsigned m_hCloud;
  EBox2 m_aBoxes[kNUM_BOXES];
};

// The 21 rows: the action's name, then its primary and alternate buttons.
class EKBWidgetGrid : public EWidget {
public:
  enum { kNUM_ROWS = kACTION_NUMACTIONS, kVISIBLE_ROWS = 6, kROW_HEIGHT = 45 };
  explicit EKBWidgetGrid(const EVec2& vSize);
  // Scrolls by the step, within 0..m_nMaxFirstRow, and shows or hides the
  // menu's scroll arrows.
  void ChangeDisplayIndex(int iStep);
  // The profile's default bindings, bound live.
  void LoadDefaults();
  // The profile's stored bindings, bound live.
  void RestoreBindings();
  // Stores the live bindings in the profile and writes its options files.
  bool CommitBindings();

  int m_nFirstRow;
  int m_nMaxFirstRow;
  EKBTextButton* m_aPrimaryButtons[kNUM_ROWS];
  EKBTextButton* m_aAlternateButtons[kNUM_ROWS];
};

class EKeyboardBindingsWidget : public EWidgetMenu {
public:
  enum { kANIM_MS = 600 };
  EKeyboardBindingsWidget();
  void Render() override;
  void OnClicked(EWidget* pWidget) override;

  EKBWidgetGrid* m_pGrid;
  EKBGridBoundary* m_pBoundary;
  ETextButton* m_pAcceptButton;
  ETextButton* m_pDefaultsButton;
  ETextButton* m_pCancelButton;
  EBitmapButton* m_pUpArrow;
  EBitmapButton* m_pDownArrow;
};
