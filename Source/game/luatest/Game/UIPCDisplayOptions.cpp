/*
 * Fills a display menu from the running renderer and the application's debug hooks, and applies it
 * on accept. RefreshChoices gathers the screen sizes through a replaceable source, and Open then
 * sets the boxes and the slider. Gamma acts at once while the slider moves; the other choices wait
 * in the widgets until accept copies them into the hooks, resets the renderer if MustResetDevice
 * asks for it and redraws. WriteOptionsToDisk saves what is in effect, so it has to follow those
 * steps.
 */
#include "Game/UIPCDisplayOptions.h"

#include <SDL/SDL.h>

#include <cstdio>

#include "DirectX/SDLInput.h"
#include "Game/GameApp.h"
#include "Game/GameSettings.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/TWUnixCompat.h"

namespace displayopts {

SDL_Rect** SdlListModes(SDL_PixelFormat* pFormat, uint32_t uFlags) { return SDL_ListModes(pFormat, uFlags); }
const EVideoModeSource kSDL_SOURCE = {SdlListModes, SDL_GetVideoInfo};
const EVideoModeSource* s_pSource = &kSDL_SOURCE;

ERenderer* Renderer() { return g_pCurrentRenderer; }

ELabelCheckBox* AddBox(EWidget* pMenu, const char* szCode, const EVec2& vPos) {
  ELabelCheckBox* pBox = new ELabelCheckBox();
  pMenu->AddChild(pBox);
  pBox->SetPos(vPos);
  pBox->SetStringCode(szCode);
  return pBox;
}

ETextButton* AddText(EWidget* pMenu, const char* szCode, const EVec2& vPos, bool bCentered) {
  ETextButton* pButton = new ETextButton(szCode);
  pMenu->AddChild(pButton);
  pButton->SetCentered(bCentered);
  pButton->SetPos(vPos);
  pButton->SetSizeFromString();
  return pButton;
}

}  // namespace displayopts


// Null goes back to SDL's own functions, so s_pSource is never null. The pointer is kept and the
// table is not copied, so a given source must outlive its use by the menu.
void SetVideoModeSource(const EVideoModeSource* pSource) { displayopts::s_pSource = pSource ? pSource : &displayopts::kSDL_SOURCE; }

EDisplayOptionsWidget::EDisplayOptionsWidget() {
  SetSize(EVec2(540.0f, 480.0f));
  // Centres the menu on a 640 by 480 screen: x is 50 and y is 0.
  SetPos(EVec2((640.0f - 540.0f) * 0.5f, (480.0f - 480.0f) * 0.5f));
  EBitmapButton* pIcon = new EBitmapButton(LoadWidgetTexture("WorkResource/textures/MenuUI/Journal/Options_VideoIcon.dds"));
  AddChild(pIcon);
  pIcon->SetPos(EVec2(97.0f, 50.0f));
  ETextButton* pTitle = displayopts::AddText(this, "/GLPC047TO/", EVec2(173.0f, 75.0f), false);
  pTitle->m_vHighlightColor = pTitle->m_vColor;
  m_pResolution = new ELeftRightSelector();
  AddChild(m_pResolution);
  m_pResolution->SetPos(EVec2(70.0f, 130.0f));
  m_pResolution->SetSize(EVec2(400.0f, 24.0f));
  m_pResolution->m_vHighlightColor = m_pResolution->m_vColor;
  m_pFullScreen = displayopts::AddBox(this, "/GLPC048TO/", EVec2(57.0f, 170.0f));
  m_pVSync = displayopts::AddBox(this, "/GLPC049TO/", EVec2(365.0f, 170.0f));
  m_pMultisample = displayopts::AddBox(this, "/GLPC050TO/", EVec2(57.0f, 210.0f));
  STUBBED("multisample");
  m_pFullScreenEffects = displayopts::AddBox(this, "/GLPC051TO/", EVec2(365.0f, 210.0f));
  m_pAdvancedShading = displayopts::AddBox(this, "/GLPC052TO/", EVec2(57.0f, 250.0f));
  m_pShadows = displayopts::AddBox(this, "/GLPC053TO/", EVec2(365.0f, 250.0f));
  ETextButton* pGammaLabel = displayopts::AddText(this, "/GLPC054TO/", EVec2(76.63f, 311.75f), true);
  pGammaLabel->m_vHighlightColor = pGammaLabel->m_vColor;
  m_pGamma = new ESlider();
  AddChild(m_pGamma);
  m_pGamma->SetPos(EVec2(245.18f, 307.7f));
  m_pGamma->SetSize(EVec2(200.0f, 32.0f));
  m_pAcceptButton = displayopts::AddText(this, "/GLPC026TO/", EVec2(145.01f, 390.0f), false);
  m_pKeysEnd = m_pAcceptButton;
  m_pCancelButton = displayopts::AddText(this, "/GLPC027TO/", EVec2(290.25f, 390.0f), false);
}

// The selector's items point into m_aModes, so they go before the modes do.
EDisplayOptionsWidget::~EDisplayOptionsWidget() {
  m_pResolution->ClearItems();
  m_aModes.Empty();
}

void EDisplayOptionsWidget::RefreshChoices() {
  m_pResolution->ClearItems();
  m_aModes.Empty();
  ERenderer* pRenderer = displayopts::Renderer();
  const unsigned uRunW = pRenderer ? pRenderer->m_DisplayOptions.m_dwWidth : 0;
  const unsigned uRunH = pRenderer ? pRenderer->m_DisplayOptions.m_dwHeight : 0;

  SDL_Rect** ppModes = displayopts::s_pSource->ListModes(nullptr, SDL_FULLSCREEN | SDL_OPENGL);
  // SDL answers -1 when any size will do and null when it has none. Either way there is no list to
  // walk, so the current size becomes the one entry, with 1024 standing in for a width or height
  // that is unknown.
  if (ppModes == (SDL_Rect**)-1 || !ppModes) {
    const SDL_VideoInfo* pInfo = displayopts::s_pSource->GetVideoInfo();
    EVideoMode mode;
    mode.m_dwWidth = pInfo && pInfo->current_w > 0 ? (uint32_t)pInfo->current_w : 1024;
    mode.m_dwHeight = pInfo && pInfo->current_h > 0 ? (uint32_t)pInfo->current_h : 1024;
    m_aModes.AddData(mode);
  } else {
    for (SDL_Rect** pp = ppModes; *pp; ++pp) {
      EVideoMode mode;
      mode.m_dwWidth = (*pp)->w;
      mode.m_dwHeight = (*pp)->h;
      m_aModes.AddData(mode);
    }
  }
  // The running size is offered even when SDL does not list it, so that an
  // accept without a choice keeps it.
  bool bRunning = false;
  for (int i = 0; i < m_aModes.Num(); ++i)
    bRunning = bRunning || (m_aModes[i].m_dwWidth == uRunW && m_aModes[i].m_dwHeight == uRunH);
  if (!bRunning && uRunW && uRunH) {
    EVideoMode mode;
    mode.m_dwWidth = uRunW;
    mode.m_dwHeight = uRunH;
    m_aModes.AddData(mode);
  }
  // Smallest first; equal pixel counts keep their order.
  const int n = m_aModes.Num();
  // Compares pixel counts and swaps neighbours: 1280x720 (921600), 800x600 (480000), 1024x768
  // (786432) becomes 800x600, 1024x768, 1280x720 in the first pass. n passes are enough for any
  // starting order.
  for (int pass = 0; pass < n; ++pass) {
    for (int i = 0; i + 1 < n; ++i) {
      const unsigned a = m_aModes[i].m_dwWidth * m_aModes[i].m_dwHeight;
      const unsigned b = m_aModes[i + 1].m_dwWidth * m_aModes[i + 1].m_dwHeight;
      if (b < a) {
        const EVideoMode t = m_aModes[i];
        m_aModes[i] = m_aModes[i + 1];
        m_aModes[i + 1] = t;
      }
    }
  }
  // Index 0, the smallest size, is selected when the running one is not listed, as happens without
  // a renderer.
  int iCurrent = 0;
  for (int i = 0; i < n; ++i) {
    char szText[255];
    snprintf(szText, sizeof(szText), "%dx%d", (int)m_aModes[i].m_dwWidth, (int)m_aModes[i].m_dwHeight);
    // The item gets the address of the array's entry, so the modes must be complete and sorted by
    // now: a later swap would put another size behind this text.
    m_pResolution->AddItem(szText, &m_aModes[i]);
    if (m_aModes[i].m_dwWidth == uRunW && m_aModes[i].m_dwHeight == uRunH) iCurrent = i;
  }
  m_pResolution->SetIndex(iCurrent);
}

void EDisplayOptionsWidget::Open() {
  EWidgetMenu::Open();
  RefreshChoices();
  ERenderer* pRenderer = displayopts::Renderer();
  if (!gGameApp) return;
  const EDebugHooks& hooks = gGameApp->m_DebugHooks;
  m_pFullScreen->SetChecked(pRenderer && pRenderer->m_DisplayOptions.m_bFullScreen);
  m_pMultisample->SetChecked(hooks.FullSceneAntialias);
  m_pFullScreenEffects->SetChecked(hooks.ShowGlare);
  m_pAdvancedShading->SetChecked(hooks.ShowBumpmaps);
  m_pShadows->SetChecked(hooks.ShowShadows);
  m_pVSync->SetChecked(hooks.SyncFrameRate);
  // The inverse of applyGamma: gamma 1.0 gives (1.0 - 0.25) / 2.25, about 0.33 on the slider.
  if (pRenderer) m_pGamma->SetValue((pRenderer->GetGammaCorrection().x - 0.25f) / 2.25f);
}

// Compares the widgets with what is running, so it must be asked before accept copies the sync and
// antialias boxes into the hooks; afterwards those would match and a change would go unseen.
bool EDisplayOptionsWidget::MustResetDevice() {
  ERenderer* pRenderer = displayopts::Renderer();
  if (!pRenderer || !gGameApp) return false;
  const EDisplayOptions& running = pRenderer->m_DisplayOptions;
  if (ESelectorItem* pItem = m_pResolution->GetCurItem()) {
    const EVideoMode* pMode = static_cast<const EVideoMode*>(pItem->GetData());
    if (pMode && (running.m_dwWidth != pMode->m_dwWidth || running.m_dwHeight != pMode->m_dwHeight ||
                  running.m_bFullScreen != m_pFullScreen->GetChecked()))
      return true;
    // The listed modes carry no rate: a rate is compared only when given.
    if (pMode && pMode->m_dwRefreshRate && running.m_dwRefreshRate != pMode->m_dwRefreshRate) return true;
  }
  const EDebugHooks& hooks = gGameApp->m_DebugHooks;
  return hooks.SyncFrameRate != m_pVSync->GetChecked() || hooks.FullSceneAntialias != m_pMultisample->GetChecked();
}

void EDisplayOptionsWidget::applyGamma() {
  // Slider 0 gives 0.25, 0.5 gives 1.375 and 1 gives 2.5, the same in the three components.
  const float g = 0.25f + 2.25f * m_pGamma->GetValue();
  if (ERenderer* pRenderer = displayopts::Renderer()) pRenderer->SetGammaCorrection(EVec3(g, g, g), false);
}

void EDisplayOptionsWidget::OnDragged(EWidget* pWidget) {
  if (pWidget == m_pGamma) applyGamma();
}

void EDisplayOptionsWidget::OnClicked(EWidget* pWidget) {
  if (pWidget == m_pGamma) {
    applyGamma();
    return;
  }
  if (pWidget == m_pCancelButton) {
    float g = 1.0f;
    // Gamma is the one setting that changes before accept, so it alone is put back. If the
    // settings hold no value for it, the live gamma stays.
    if (gGameApp && gGameApp->m_GraphicsSettings.GetSettingValue(EGraphicsSettings::s_szGammaCorrection, g)) {
      if (ERenderer* pRenderer = displayopts::Renderer()) pRenderer->SetGammaCorrection(EVec3(g, g, g), false);
    }
    Close(true);
    return;
  }
  if (pWidget != m_pAcceptButton || !gGameApp) return;
  EASSERT_WARN(m_aModes.Num() != 0);
  EDebugHooks& hooks = gGameApp->m_DebugHooks;
  // One box drives two flags here and on the next line. Open and WriteOptionsToDisk read just
  // ShowGlare and ShowBumpmaps, so the partners must be set along with them.
  hooks.ShowGlare = hooks.ShowDistortion = m_pFullScreenEffects->GetChecked();
  hooks.ShowBumpmaps = hooks.ShowSpecularLight = m_pAdvancedShading->GetChecked();
  hooks.SimpleShading = !m_pAdvancedShading->GetChecked();
  hooks.ShowShadows = m_pShadows->GetChecked();
  ESelectorItem* pItem = m_pResolution->GetCurItem();
  EASSERT_WARN(pItem);
  ERenderer* pRenderer = displayopts::Renderer();
  if (pItem && pRenderer && MustResetDevice()) {
    hooks.SyncFrameRate = m_pVSync->GetChecked();
    hooks.FullSceneAntialias = m_pMultisample->GetChecked();
    const EVideoMode* pMode = static_cast<const EVideoMode*>(pItem->GetData());
    EDisplayOptions options;
    options.m_dwWidth = pMode->m_dwWidth;
    options.m_dwHeight = pMode->m_dwHeight;
    options.m_dwRefreshRate = pMode->m_dwRefreshRate;
    options.m_bFullScreen = m_pFullScreen->GetChecked();
    // options is a new object, so the gamma has to be carried over from the running one.
    options.m_fGamma = pRenderer->m_DisplayOptions.m_fGamma;
    SetMouseAcquire(false);
    // Reset is handed just the flags, so the new size must be in the renderer before it runs. The
    // mouse is let go before this and taken again after.
    pRenderer->m_DisplayOptions = options;
    pRenderer->Reset(gGameApp->GetIdealRendererFlags());
    SetMouseAcquire(true);
  }
  // Done even without a reset, since the glare, shading and shadow flags may have changed.
  gGameApp->RerenderFrame();
  gGameApp->CopyFrameBuffer();
  WriteOptionsToDisk();
  Close(true);
}

// Saves what the renderer and the hooks hold, not what the widgets show. Without a renderer the
// size, full screen and gamma entries keep their earlier values.
bool EDisplayOptionsWidget::WriteOptionsToDisk() {
  if (!gGameApp || !gFile) return false;
  ERenderer* pRenderer = displayopts::Renderer();
  EGraphicsSettings& settings = gGameApp->m_GraphicsSettings;
  const EDebugHooks& hooks = gGameApp->m_DebugHooks;
  if (pRenderer) {
    settings.SetSettingValue(EGraphicsSettings::s_szScreenWidth, (int)pRenderer->m_DisplayOptions.m_dwWidth);
    settings.SetSettingValue(EGraphicsSettings::s_szScreenHeight, (int)pRenderer->m_DisplayOptions.m_dwHeight);
    settings.SetSettingValue(EGraphicsSettings::s_szFullScreen, pRenderer->m_DisplayOptions.m_bFullScreen);
  }
  settings.SetSettingValue(EGraphicsSettings::s_szVSync, hooks.SyncFrameRate);
  settings.SetSettingValue(EGraphicsSettings::s_szFSAA, hooks.FullSceneAntialias);
  settings.SetSettingValue(EGraphicsSettings::s_szFSFX, hooks.ShowGlare);
  settings.SetSettingValue(EGraphicsSettings::s_szAdvancedShading, hooks.ShowBumpmaps);
  settings.SetSettingValue(EGraphicsSettings::s_szShadows, hooks.ShowShadows);
  // The menu sets the three components alike, so x stands for them all.
  if (pRenderer) settings.SetSettingValue(EGraphicsSettings::s_szGammaCorrection, pRenderer->GetGammaCorrection().x);

  char szPath[EFileManager::kMAX_PATH];
  snprintf(szPath, sizeof(szPath), "%s\\DisplaySettings.ini", gFile->GetUserDataDir());
  convertUnixFilename(szPath, szPath);
  FILE* pFile = fopen(szPath, "w");
  if (!pFile) {
    // The new settings stay in effect for the run and in the list.
    g_ErrorManager.TraceMessagef(TT_Warning, "Could not write the display settings to %s\n", szPath);
    return false;
  }
  settings.WriteSettingsToFile(pFile);
  // fclose writes out what is still buffered, so a full disk may show up only here; that is why
  // its result decides the answer.
  const bool bOk = fclose(pFile) == 0;
  if (!bOk) g_ErrorManager.TraceMessagef(TT_Warning, "Could not write the display settings to %s\n", szPath);
  return bOk;
}
