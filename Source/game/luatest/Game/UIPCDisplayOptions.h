// The display options: the video mode, the display switches and the gamma.
// Only the gamma acts while the menu is open; accept applies the rest,
// resets the display when the mode, full screen, vertical sync or
// multisampling changed, and writes "DisplaySettings.ini".
#pragma once

#include <cstdint>

#include "Game/UIWidget.h"
#include "TWUtil/Array.h"

struct SDL_PixelFormat;
struct SDL_Rect;
struct SDL_VideoInfo;

struct EVideoMode {
  EVideoMode() : m_dwWidth(0), m_dwHeight(0), m_dwRefreshRate(0) {}
  uint32_t m_dwWidth;
  uint32_t m_dwHeight;
  uint32_t m_dwRefreshRate;  // Hz; 0 when not given
};

// Where the menu asks for the full-screen modes and the desktop size: SDL
// unless replaced (null puts SDL back).
struct EVideoModeSource {
  SDL_Rect** (*ListModes)(SDL_PixelFormat* pFormat, uint32_t uFlags);
  const SDL_VideoInfo* (*GetVideoInfo)();
};
void SetVideoModeSource(const EVideoModeSource* pSource);

class EDisplayOptionsWidget : public EWidgetMenu {
public:
  EDisplayOptionsWidget();
  ~EDisplayOptionsWidget() override;
  void OnClicked(EWidget* pWidget) override;
  void OnDragged(EWidget* pWidget) override;
  // Lists the modes again and shows the running values.
  void Open() override;
  void RefreshChoices();
  bool MustResetDevice();
  // Stores the running values in the graphics settings and writes them.
  bool WriteOptionsToDisk();

  ETextButton* m_pAcceptButton;
  ETextButton* m_pCancelButton;
  ELeftRightSelector* m_pResolution;
  ELabelCheckBox* m_pFullScreen;
  ELabelCheckBox* m_pVSync;
  ELabelCheckBox* m_pMultisample;
  ELabelCheckBox* m_pFullScreenEffects;
  ELabelCheckBox* m_pAdvancedShading;
  ELabelCheckBox* m_pShadows;
  ESlider* m_pGamma;
  EArray<EVideoMode> m_aModes;

private:
  void applyGamma();
};
