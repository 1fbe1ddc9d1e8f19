// The options page: a menu page that runs the PC options' widget menus, the
// top options menu with its display, sound and controls sub-menus, and the
// sound options (four live volumes and the subtitles switch, stored in
// "AudioSettings.ini").
#pragma once

#include "Game/UIMenuPage.h"
#include "Game/UIWidget.h"

class EDisplayOptionsWidget;
class EPCControlsWidget;
class EPCOptionsWidget;

namespace pcoptions {

// A text button placed and sized from its text; labels do not light up.
ETextButton* AddText(EWidget* pMenu, const char* szCode, const EVec2& vPos, bool bCentered, bool bLabel);
// An icon of the texture at the place, scaled from its own size.
EBitmapButton* AddIcon(EWidget* pMenu, const char* szTexture, const EVec2& vPos, float fScale = 1.0f);

}  // namespace pcoptions

class EPCSoundOptionsWidget : public EWidgetMenu {
public:
  EPCSoundOptionsWidget();
  void OnClicked(EWidget* pWidget) override;
  void OnDragged(EWidget* pWidget) override;
  void Open() override;
  // The live volumes and subtitles switch into the controls.
  void RefreshSliders();
  // Stores the live values and writes the file; false when it could not be
  // written.
  bool CommitVolumes();
  void RestoreVolumes();
  void LoadDefaults();
  bool WriteOptionsToDisk();

  ETextButton* m_pAcceptButton;
  ETextButton* m_pCancelButton;
  ETextButton* m_pDefaultsButton;
  ESlider* m_pMasterSlider;
  ESlider* m_pFXSlider;
  ESlider* m_pMusicSlider;
  ESlider* m_pVoiceSlider;
  ELabelCheckBox* m_pSubtitlesBox;
};

class EPCOptionsPage : public EMenuPage {
public:
  EPCOptionsPage();
  ~EPCOptionsPage() override;
  // Runs the current widget menu; with none, hands the journal its own page.
  void DrawMenu() override;
  void StartUp(EMenuPage* pParent) override;
  void Shutdown() override {}
  void ReInit() override {}
  void RenderMenu() override { DrawMenu(); }
  // Stays shown: leaving belongs to the widget menus.
  EMenuPage* GoBack() override;
  // Opens the options menu.
  void Activate() override;
  // The menus' row moves (up and down keys, with their repeat) step the
  // current widget menu's controls.
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;

  EPCOptionsWidget* m_pOptionsWidget;

private:
  // Left and right: a slider or selector under the pointer moves, elsewhere
  // the controls step; a held key repeats as the menus' rows do.
  void HandleSideways();
  float m_fSidewaysRepeatMS = 0.0f;
  int m_iSidewaysSign = 0;  // the way of the hold that is stepping, 0 at rest
};

class EPCOptionsWidget : public EWidgetMenu {
public:
  explicit EPCOptionsWidget(EPCOptionsPage* pPage);
  ~EPCOptionsWidget() override;
  void OnClicked(EWidget* pWidget) override;
  void SetupSubMenus();

  EPCOptionsPage* m_pPage;
  ETextButton* m_pBackButton;
  ETextButton* m_pSoundButton;
  ETextButton* m_pDisplayButton;
  ETextButton* m_pControlsButton;
  EPCSoundOptionsWidget* m_pSoundMenu;
  EDisplayOptionsWidget* m_pDisplayMenu;
  EPCControlsWidget* m_pControlsMenu;
};
