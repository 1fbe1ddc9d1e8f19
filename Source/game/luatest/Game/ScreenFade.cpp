// The full-screen fade between two colour or texture layers.
#include <cmath>
#include <cstdio>

#include "Game/BubbleControlHandler.h"
#include "Game/GameApp.h"
#include "Game/ScreenOverlays.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace {

// Draws a full-screen fade as two sprites, the start layer on uLayer and the end layer one below
// it. InitScreenFade stores colours, textures and time and picks the kind: either the end layer
// fades in or the start layer fades out. PreProcess then has run advance that one layer's alpha
// each frame and draws both, while m_State keeps a summary for GetCurrentState.
unsigned LoadFadeTexture(const char* szName) {
  EGameTextureManager* p = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  return p && szName && *szName ? p->AddTexture(szName, kGAMETEXTURE_PURGE_OK, nullptr) : 0;
}

}  // namespace

EScreenFade::EScreenFade()
    : m_iKind(kKIND_FADE_OUT_START),
      m_bRealTime(false),
      m_fElapsed(0.0f),
      m_fTargetAlpha(0.0f),
      m_fStartAlpha(0.0f),
      m_fDuration(0.0f),
      m_vEndColor(0.0f, 0.0f, 0.0f, 0.0f),
      m_vStartColor(0.0f, 0.0f, 0.0f, 0.0f),
      m_idEndTexture(0),
      m_idStartTexture(0),
      m_uLayer(0) {
  m_State.m_vColor = EVec4(0.0f, 0.0f, 0.0f, 1.0f);
}

void EScreenFade::InitScreenFade(const EVec4& vStart, const char* szStartTexture, const EVec4& vEnd,
                                 const char* szEndTexture, float fTime, bool bRealTime, unsigned uLayer) {
  m_uLayer = uLayer;
  m_bRealTime = bRealTime;
  m_idStartTexture = m_idEndTexture = 0;
  m_vStartColor = vStart;
  m_vEndColor = vEnd;
  // A textured layer is drawn untinted with the given alpha.
  if (szStartTexture && *szStartTexture) {
    m_idStartTexture = LoadFadeTexture(szStartTexture);
    m_vStartColor = EVec4(1.0f, 1.0f, 1.0f, vStart.w);
  }
  if (szEndTexture && *szEndTexture) {
    m_idEndTexture = LoadFadeTexture(szEndTexture);
    m_vEndColor = EVec4(1.0f, 1.0f, 1.0f, vEnd.w);
  }
  // run scales from these copies because it overwrites the alphas in the layer colours.
  m_fStartAlpha = m_vStartColor.w;
  m_fTargetAlpha = m_vEndColor.w;
  m_fDuration = fTime;
  m_fElapsed = 0.0f;
  m_State.m_vColor = EVec4(vEnd.x, vEnd.y, vEnd.z, fTime == 0.0f ? vEnd.w : vStart.w);
  snprintf(m_State.m_szTexture, sizeof(m_State.m_szTexture), "%s", szEndTexture ? szEndTexture : "");
  m_State.m_fProgress = 0.0f;
  // Equal alphas count as fading out the start: from 1 to 1 the start layer uncovers an end layer
  // that is already opaque.
  m_iKind = vEnd.w > vStart.w ? kKIND_FADE_IN_END : kKIND_FADE_OUT_START;
}

void EScreenFade::run() {
  const float dt = gGameApp ? (m_bRealTime ? gGameApp->GetRealDeltaTime() : gGameApp->GetSimDeltaTime()) : 0.0f;
  m_fElapsed += dt;
  float f = m_fDuration > 0.0f ? m_fElapsed / m_fDuration : 1.0f;
  if (f >= 1.0f) {
    f = 1.0f;
    // A duration of 0 marks the end: later calls take f = 1 directly and the alphas stay put.
    m_fDuration = 0.0f;
  }
  if (m_iKind == kKIND_FADE_OUT_START) {
    // From alpha 1 to 0, f = 0.25 leaves 0.75 here, and the state reports |0 - 0.75| = 0.75.
    m_vStartColor.w = m_fStartAlpha * (1.0f - f);
    m_State.m_vColor.w = fabsf(m_fTargetAlpha - m_vStartColor.w);
  } else {
    m_vEndColor.w = m_fTargetAlpha * f;
    m_State.m_vColor.w = m_vEndColor.w;
  }
  m_State.m_fProgress = f;
}

void EScreenFade::drawLayer(unsigned idTexture, unsigned uLayer, const EVec4& vColor) const {
  EGameTextureManager* pTextures = gGameApp->GetGameTextureManager();
  uint32_t hTexture = idTexture && pTextures ? pTextures->GetTextureHandle(idTexture) : 0;
  // A plain colour layer is the white texture tinted by vColor.
  if (!hTexture) hTexture = gGameApp->m_hWhiteTexture;
  unsigned w = 0, h = 0;
  if (hTexture && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(hTexture, w, h);
  // Stretches the texture over 640 x 480: a 256 x 240 one gets 2.5 and 2. A size of 0 counts as 1
  // to avoid dividing by zero.
  const EVec2 pivot(0.0f, 0.0f), scale(640.0f / (float)(w ? w : 1), 480.0f / (float)(h ? h : 1));
  gGameApp->m_pSpriteManager->AddSprite(hTexture, 0.0f, 0.0f, uLayer, cg_TexFrameFlipY, &vColor, &pivot, &scale,
                                        0.0f);
}

void EScreenFade::PreProcess() {
  // A fade that ended transparent stops here; one that ended opaque is still drawn each frame.
  if (FadeIsTransparent()) return;
  // Comes before the checks below, so time passes even in frames that draw nothing.
  run();
  if (!gGameApp) return;
  if (gGameApp->m_pBubbleControlHandler && gGameApp->m_pBubbleControlHandler->GetBubbleState() == 2) return;
  if (ERenderer* r = gGameApp->m_pRenderer) {
    ERenderState state;
    state.Reset();
    state.m_eCullMode = kCULL_NONE;
    state.m_bZEnable = false;
    state.m_bZWriteEnable = false;
    r->SetRenderState(&state);
    r->RestoreRenderTarget();
  }
  if (!gGameApp->m_pSpriteManager) return;
  // uLayer must be at least 1, as the unsigned subtraction would wrap at 0.
  drawLayer(m_idEndTexture, m_uLayer - 1, m_vEndColor);
  drawLayer(m_idStartTexture, m_uLayer, m_vStartColor);
}
