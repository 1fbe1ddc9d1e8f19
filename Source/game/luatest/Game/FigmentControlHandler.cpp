#include "Game/FigmentControlHandler.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DirectX/SDLInput.h"
#include "Game/GameApp.h"
#include "Game/UIMenu.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/TextureManager.h"

namespace {

const float kPAGE_WIDTH = 432.0f;  // six columns of 72
const float kMOVE_MS = 300.0f;
const float kSCROLL_MS = 1100.0f;
const float kSCROLL_SETTLED = 0.65f;
const float kZOOM_AFTER_SCROLL_MS = 700.0f;
const unsigned kMENU_LETTER_TOGGLE_CUE = 34;

const char* const kFIGMENT_TEXTURES[4] = {
    "WorkResource/Textures/MenuUI/Journal/FigViewer_BG.tga",
    "WorkResource\\Textures\\vaults\\title.tga",
    "WorkResource/Textures/MenuUI/Journal/FigViewer_QuestionMark.tga",
    "Workresource/Textures/MenuUI/Journal/FigViewerMask.tga",
};

void FigmentToggleCue() {
  if (gGameApp && gGameApp->m_pSoundManager)
    gGameApp->m_pSoundManager->PlaySoundCue(gGameApp->m_auStartupSoundCues[kMENU_LETTER_TOGGLE_CUE], 0, false);
}

}  // namespace

void EFigmentInfo::ParseData(const char* szData) {
  if (!szData) return;
  if (const char* p = strstr(szData, "self.value")) sscanf(p, "self.value = %d", &m_iValue);
  if (const char* p = strstr(szData, "self.GIOColNum")) sscanf(p, "self.GIOColNum=%d", &m_iCollectibleNum);
}

EFigmentControlHandler::EFigmentControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {
  m_bRunWhenTimeStopped = true;
}

EFigmentControlHandler::~EFigmentControlHandler() {}

bool EFigmentControlHandler::Activate(void* pData) {
  if (!gGameApp || gGameApp->GetUIControlHandler() != this) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Figment control handler must use SetUIControlHandler");
    return false;
  }
  gGameApp->m_bCopyFrameBuffer = true;
  m_fScrollPosition = m_fScrollTarget = 0.0f;
  m_fScrollTimer = 0.0f;
  m_fZoomTimer = m_fZoomDuration = 1000.0f;
  m_bZoomed = false;
  m_iCollected = 0;
  m_iFigmentCount = 50;
  if (EScriptObject* pHelper = gGameApp->GetScriptVM()->FindScriptByName("FigmentHelper"))
    pHelper->GetTableValue("nFigments", m_iFigmentCount);
  if (m_iFigmentCount < 0) m_iFigmentCount = 0;
  m_fContentWidth = (float)((m_iFigmentCount + kPER_PAGE - 1) / kPER_PAGE) * kPAGE_WIDTH;
  m_iSelected = 0;
  m_iFirstVisible = 0;
  UnloadAssets();  // clears the flags; nothing is loaded yet
  if (!EControlHandler::Activate(pData)) return false;
  RequestSetup();
  return true;
}

bool EFigmentControlHandler::Deactivate() {
  RequestUnload();
  if (gGameApp) gGameApp->m_bLoadInGameMenuTexturesRequest = true;
  return EControlHandler::Deactivate();
}

void EFigmentControlHandler::SetupAssets() {
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  if (gGameApp) gGameApp->OverrideIngameLoading(true);
  m_iMouseOverIndex = -1;
  if (pTextures) {
    for (int i = 0; i < 4; ++i) m_aidTextures[i] = pTextures->AddTexture(kFIGMENT_TEXTURES[i], 8, nullptr);
    m_idArrow = pTextures->AddTexture("Workresource/Textures/UI/arrow.tga", 8, nullptr);
    m_idSelectBox = pTextures->AddTexture("WorkResource/Textures/MenuUI/Journal/FigViewer_SelectBox.tga", 1, nullptr);
  }
  if (g_pCurrentRenderer) m_hViewerTexture = g_pCurrentRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 512, 512, 1, 12);
  if (gGameApp) gGameApp->OverrideIngameLoading(false);
  EViewerAssets::SetupAssets();
  m_fPanTimer = 0.0f;
  m_fHoverHoldOff = 0.0f;
}

void EFigmentControlHandler::UnloadAssets() {
  EViewerAssets::UnloadAssets();
  Shutdown();
}

void EFigmentControlHandler::Shutdown() {
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  for (unsigned& id : m_aidTextures) {
    if (id && pTextures) pTextures->DeleteTexture(id, false);
    id = 0;
  }
  if (m_hViewerTexture && g_pCurrentRenderer) g_pCurrentRenderer->DeleteTexture(m_hViewerTexture, true);
  m_hViewerTexture = 0;
  EViewerAssets::UnloadAssets();
}

void EFigmentControlHandler::resetZoom() {
  m_fPanTimer = 0.0f;
  m_fZoomDuration = 250.0f;
}

int EFigmentControlHandler::getFigmentValue(int i) {
  if (!gGameApp) return 0;
  const EArray<EFigmentInfo>& a = gGameApp->m_aFigments;
  for (int k = 0; k < a.Num(); ++k)
    if (a[k].m_iCollectibleNum == i) return a[k].m_iValue;
  return 0;
}

bool EFigmentControlHandler::NewSelectionCallback() {
  EFigmentControlHandler* p = gGameApp ? gGameApp->m_pFigmentControlHandler : nullptr;
  if (p && p->m_fHoverHoldOff <= 0.0f) {
    p->m_fHoverHoldOff = 600.0f;
    FigmentToggleCue();
    p->m_fPanTimer = 0.0f;
  }
  return true;
}

void EFigmentControlHandler::HandleControls_Internal(Input& in) {
  enum { kJUMP = 0, kCANCEL = 1, kLEFT_TRIGGER = 6, kRIGHT_TRIGGER = 7 };
  // The mouse's picks arrive as Jump on an item.
  if (m_iMouseOverIndex >= 0 && in.m_aButtonPressed[kJUMP]) {
    switch (m_iMouseOverIndex) {
      case 0:
        in.m_aButtonPressed[kCANCEL] = 0;
        break;
      case 1:
        in.m_aButtonPressed[kCANCEL] = 1;
        break;
      case 2:
        in.m_aAnalogButton[kLEFT_TRIGGER] = 49;
        break;
      case 3:
        in.m_aAnalogButton[kRIGHT_TRIGGER] = 49;
        break;
      default:
        break;
    }
    if (m_iMouseOverIndex >= 1 && m_iMouseOverIndex <= 3) in.m_aButtonPressed[kJUMP] = 0;
  }
  if (m_bZoomed && in.m_aButtonPressed[kCANCEL]) {
    in.m_aButtonPressed[kCANCEL] = 0;
    in.m_aButtonPressed[kJUMP] = 1;
  }
  if (in.m_aButtonPressed[kJUMP] && m_fScrollTimer >= kZOOM_AFTER_SCROLL_MS) {
    m_bZoomed = !m_bZoomed;
    m_fZoomTimer = 0.0f;
    if (m_bZoomed) resetZoom();
    in.m_aButtonPressed[kJUMP] = 0;
  }
  if (!m_bZoomed && in.m_aButtonPressed[kCANCEL]) {
    in.m_aButtonPressed[kCANCEL] = 0;
    if (gGameApp) gGameApp->SetUIControlHandler((CONTROL_HANDLER_TYPE)-1);
    return;
  }

  const float dt = gGameApp ? gGameApp->GetRealDeltaTimeMS() : 0.0f;
  m_fScrollTimer += dt;
  m_fMoveTimer += dt;
  const float s = fminf(1.0f, m_fScrollTimer / kSCROLL_MS);
  const float m = fminf(1.0f, m_fMoveTimer / kMOVE_MS);
  m_fScrollPosition += (m_fScrollTarget - m_fScrollPosition) * s;
  if (s < kSCROLL_SETTLED) return;

  int iPage = (int)(fabsf(m_fScrollTarget / (m_fContentWidth > 0.0f ? m_fContentWidth : 1.0f)) *
                        (m_fContentWidth / kPAGE_WIDTH) +
                    1.0f);
  if (!m_bZoomed) {
    if (in.m_aAnalogButton[kRIGHT_TRIGGER] > 48) {
      if (m_fScrollTarget - kPAGE_WIDTH > -m_fContentWidth) {
        m_fScrollTarget -= kPAGE_WIDTH;
        m_fScrollTimer = 0.0f;
        m_iSelected = iPage * kPER_PAGE;
        ++iPage;
      }
      in.m_aAnalogButton[kRIGHT_TRIGGER] = 0;
    }
    if (in.m_aAnalogButton[kLEFT_TRIGGER] > 48) {
      if (m_fScrollTarget + kPAGE_WIDTH <= 0.0f) {
        m_fScrollTarget += kPAGE_WIDTH;
        m_fScrollTimer = 0.0f;
        m_iSelected = (iPage - 2) * kPER_PAGE;
        --iPage;
      }
      in.m_aAnalogButton[kLEFT_TRIGGER] = 0;
    }
  }
  m_iFirstVisible = (iPage - 1) * kPER_PAGE;
  const int iPageEnd = iPage * kPER_PAGE < m_iFigmentCount ? iPage * kPER_PAGE : m_iFigmentCount;

  float h = (float)in.m_nMoveX / 100.0f, v = (float)in.m_nMoveY / 100.0f;
  if (fabsf(h) < fabsf(v))
    h = 0.0f;
  else
    v = 0.0f;
  if (fabsf(h) < 0.1f && fabsf(v) < 0.1f) {
    switch (in.m_aPOV[0]) {
      case 18000:
        v = 1.0f;
        break;
      case 0:
        v = -1.0f;
        break;
      case 9000:
        h = 1.0f;
        break;
      case 27000:
        h = -1.0f;
        break;
      default:
        break;
    }
  }
  const int iColumn = (m_iSelected - m_iFirstVisible) % kCOLUMNS;
  if (fabsf(h) > 0.1f && m == 1.0f) {
    if (h > 0.0f) {
      if (m_iSelected < iPageEnd - 1 && !(m_bZoomed && iColumn == kCOLUMNS - 1)) {
        ++m_iSelected;
        FigmentToggleCue();
      }
    } else if (m_iSelected > m_iFirstVisible && !(m_bZoomed && iColumn == 0)) {
      --m_iSelected;
      FigmentToggleCue();
    }
    m_fMoveTimer = 0.0f;
  } else if (fabsf(v) > 0.1f && m == 1.0f) {
    if (v > 0.0f) {
      if (m_iSelected + kCOLUMNS < iPageEnd) {
        m_iSelected += kCOLUMNS;
        FigmentToggleCue();
      } else if (!m_bZoomed) {
        for (int back = 3 * kCOLUMNS; back >= kCOLUMNS; back -= kCOLUMNS) {
          if (m_iSelected - back >= m_iFirstVisible) {
            m_iSelected -= back;
            FigmentToggleCue();
            break;
          }
        }
      }
    } else {
      if (m_iSelected - kCOLUMNS >= m_iFirstVisible) {
        m_iSelected -= kCOLUMNS;
        FigmentToggleCue();
      } else if (!m_bZoomed) {
        for (int on = 3 * kCOLUMNS; on >= kCOLUMNS; on -= kCOLUMNS) {
          if (m_iSelected + on < iPageEnd) {
            m_iSelected += on;
            FigmentToggleCue();
          }
        }
      }
    }
    m_fMoveTimer = 0.0f;
  }
  if (m_bZoomed && (h != 0.0f || v != 0.0f) && m_fPanTimer >= kMOVE_MS) m_fPanTimer = 0.0f;
  memset(in.m_aButtonPressed, 0, sizeof(in.m_aButtonPressed));
}
