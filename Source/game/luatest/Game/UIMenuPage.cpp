/*
 * Gives menu pages their shared behaviour. A page shows either itself or another page through
 * m_pVisiblePage, and input and the navigation queries follow that chain down to the page at its
 * end. The graph-paper sheet flies by a timer that Activate sets back to 0, so the timer has to be
 * restarted before a new flight. The save notice is raised through the message box manager, and
 * the page keeps its id, its time left and the pending action.
 */
#include "Game/UIMenuPage.h"

#include <cstdio>
#include <cstring>

#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/FrameClock.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UIMessageBox.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

bool PtInBox(EVec2 pt, EBox2 box) {
  return box.vMin.x < pt.x && pt.x < box.vMax.x && box.vMin.y < pt.y && pt.y < box.vMax.y;
}

// The four weights add up to 1. At t = 0 only w0 is left and at t = 1 only w3, so a flight starts
// on p0 and ends on p3; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
EVec2 Menu_bezier(float t, const EVec2& p0, const EVec2& p1, const EVec2& p2, const EVec2& p3) {
  const float u = 1.0f - t;
  const float w0 = u * u * u;
  const float w1 = 3.0f * t * u * u;
  const float w2 = 3.0f * t * t * u;
  const float w3 = t * t * t;
  return EVec2(w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y);
}

EMenuPage::EMenuPage()
    : m_iLastRow(0),
      m_vPosition(0.0f, 0.0f),
      m_iSelectedRow(0),
      m_hBackgroundTexture(0),
      m_bNavigateWithStick(false),
      m_bNavigateWithTriggers(false),
      m_bActivated(false),
      m_pVisiblePage(this),
      m_pParent(nullptr),
      m_bAllowPage(false),
      m_fAnimProgress(1.0f),
      m_iMouseOverIndex(-1),
      m_fTextFadeTime(0.0f),
      m_fBackgroundAnimTime(0.0f),
      m_fFlipAnimTime(0.0f),
      m_bAcceptSettingsPending(false),
      m_bSaveWarningShowing(false),
      m_fSaveWarningTimeLeft(0.0f),
      m_iSaveWarningBox(0xFFFFFFFFu) {
  m_szPageName[0] = '\0';
}

void EMenuPage::SetPageName(const char* szName) {
  if (!szName) szName = "";
  // strncpy writes no terminator when the name has 49 characters or more, so the extra byte at
  // kMAX_NAME is set by hand.
  strncpy(m_szPageName, szName, kMAX_NAME);
  m_szPageName[kMAX_NAME] = '\0';
}

void EMenuPage::SetVisiblePage(EMenuPage* pPage, bool bActivate) {
  if (bActivate && pPage) pPage->Activate();
  m_pVisiblePage = pPage;
}

void EMenuPage::Activate() {
  m_fTextFadeTime = 0.0f;
  m_fBackgroundAnimTime = 0.0f;
  m_bActivated = true;
}

void EMenuPage::Handle_ControlsInt(Input* pInput) {
  // A page that shows itself stops here; without the second test it would call itself without end.
  if (m_pVisiblePage && m_pVisiblePage != this) m_pVisiblePage->Handle_ControlsInt(pInput);
}

bool EMenuPage::CanNavigateWithStick() const {
  const EMenuPage* p = this;
  // Down the chain to the page that shows itself; a loop answers false.
  for (int guard = 0; guard < 64; ++guard) {
    if (!p->m_pVisiblePage) return false;
    if (p->m_pVisiblePage == p) return p->m_bNavigateWithStick;
    p = p->m_pVisiblePage;
  }
  return false;
}

bool EMenuPage::AllowPage() const {
  const EMenuPage* p = this;
  for (int guard = 0; guard < 64; ++guard) {
    if (!p->m_pVisiblePage) return false;
    if (p->m_pVisiblePage == p) return p->m_bAllowPage;
    p = p->m_pVisiblePage;
  }
  return false;
}

float EMenuPage::RenderGraphPaperBackground(EVec2 vSize, EVec2& vPlace, float& fRotation, EVec2& vCorner,
                                            unsigned uLayer, bool bOpening, bool bCentred, unsigned hTexture,
                                            EVec4* pColour) {
  unsigned idTexture = hTexture;
  if (!idTexture && AppManagers()) idTexture = AppManagers()->GetUserInterface().GetGraphPaperTexture();

  m_fBackgroundAnimTime += AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f;
  float t = m_fBackgroundAnimTime / 300.0f;
  if (t > 1.0f) {
    t = 1.0f;
    m_fBackgroundAnimTime = 300.0f;
  }

  EVec2 vNew;
  if (bOpening) {
    vNew = Menu_bezier(t, EVec2(300.0f, 650.0f), EVec2(80.0f, 460.0f), EVec2(120.0f, 380.0f), vPlace);
    fRotation = 180.0f * t - 180.0f;
  } else {
    vNew = Menu_bezier(t, vPlace, EVec2(160.0f, 380.0f), EVec2(80.0f, 460.0f), EVec2(120.0f, 650.0f));
    fRotation = 180.0f - 180.0f * t;
  }
  const EVec4 vColour = pColour ? *pColour : EVec4(1.0f, 1.0f, 1.0f, 1.0f);

  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  const unsigned hRenderTexture = pTextures && idTexture ? pTextures->GetTextureHandle(idTexture) : 0;
  unsigned w = 0, h = 0;
  if (hRenderTexture && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(hRenderTexture, w, h);
  // Without a picture the sheet has no size of its own: no pivot, unscaled.
  const EVec2 vCentre(w * 0.5f, h * 0.5f);
  const EVec2 vScale(w ? vSize.x / (float)w : 1.0f, h ? vSize.y / (float)h : 1.0f);
  if (bCentred) vNew = EVec2(vNew.x - vCentre.x, vNew.y - vCentre.y);

  if (hRenderTexture && AppManagers() && AppManagers()->m_pSpriteManager) {
    AppManagers()->m_pSpriteManager->AddSprite(hRenderTexture, vNew.x, vNew.y, uLayer, cg_TexFrameFlipY, &vColour,
                                               &vCentre, &vScale, fRotation);
  }
  vPlace = vNew;
  // With bCentred the half size taken off above is added back here, which makes vCorner the curve
  // point itself.
  vCorner = EVec2(vNew.x + vCentre.x, vNew.y + vCentre.y);
  return t;
}

void EMenuPage::ShowSaveWarning(bool) {
  // Refused while the page is still opening. The argument is not read, so a call can raise the
  // notice but not take it down.
  if (m_fAnimProgress < 1.0f) return;
  m_bAcceptSettingsPending = true;
  m_bSaveWarningShowing = true;
  m_fSaveWarningTimeLeft = 800.0f;
  char szText[255];
  snprintf(szText, sizeof(szText), "%s", AppText() ? AppText()->LookupLocalizedString("/GLZD507TO/") : "/GLZD507TO/");
  EMessageBoxManager* pBoxes = AppManagers() ? AppManagers()->m_pMessageBoxManager : nullptr;
  m_iSaveWarningBox = pBoxes ? pBoxes->AddMessageBox(szText, 8, nullptr, false) : 0xFFFFFFFFu;
}
