// The controls menu of the PC options and its three sub-menus: the key
// bindings, the advanced options (mouse sensitivity and joystick dead zone)
// and the camera options (six switches). Changes show at once in the live
// values; accept stores them in the current profile and writes its files,
// cancel puts back the stored values, defaults puts in the defaults live.
#pragma once

#include "Game/UIWidget.h"

class EKeyboardBindingsWidget;

class EAdvancedOptionsWidget : public EWidgetMenu {
public:
  EAdvancedOptionsWidget();
  void OnClicked(EWidget* pWidget) override;
  void OnDragged(EWidget* pWidget) override;
  void Open() override;
  // The live values into the sliders.
  void RefreshSettings();
  void CommitSettings();
  void RestoreSettings();
  void LoadDefaults();

  ETextButton* m_pAcceptButton;
  ETextButton* m_pCancelButton;
  ETextButton* m_pDefaultsButton;
  ESlider* m_pMouseSlider;
  ESlider* m_pDeadzoneSlider;
};

class ECameraOptionsWidget : public EWidgetMenu {
public:
  enum { kNUM_SWITCHES = 6 };
  ECameraOptionsWidget();
  void OnClicked(EWidget* pWidget) override;
  void OnDragged(EWidget*) override {}
  void Open() override;
  // The live application flags into the check boxes.
  void RefreshSettings();
  void CommitSettings();
  void RestoreSettings();
  void LoadDefaults();

  // The settings key of each switch and the application flag it drives.
  static const char* GetSwitchKey(int i);
  static bool& GetSwitchFlag(int i);

  ETextButton* m_pAcceptButton;
  ETextButton* m_pCancelButton;
  ETextButton* m_pDefaultsButton;
  ELabelCheckBox* m_apSwitches[kNUM_SWITCHES];
};

class EPCControlsWidget : public EWidgetMenu {
public:
  EPCControlsWidget();
  // Deletes the three sub-menus.
  ~EPCControlsWidget() override;
  void OnClicked(EWidget* pWidget) override;
  // Builds the sub-menus, disabled, each returning to this menu.
  void SetupSubMenus();

  ETextButton* m_pBackButton;
  ETextButton* m_pBindingsButton;
  ETextButton* m_pAdvancedButton;
  ETextButton* m_pCameraButton;
  EKeyboardBindingsWidget* m_pKeyboardBindings;
  EAdvancedOptionsWidget* m_pAdvancedOptions;
  ECameraOptionsWidget* m_pCameraOptions;
};
