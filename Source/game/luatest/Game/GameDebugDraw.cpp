// The frame's debug drawing and its gameplay status record.
#include "Game/Camera.h"
#include "Game/DebugTextHelper.h"
#include "Game/GameApp.h"
#include "Game/GameplayLogger.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Rect.h"
#include "TWMath/BoundingBox.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Physics.h"

namespace {

// The build text turns yellow, then red, as the simulated step grows.
const float kSTEP_YELLOW = 0.034333f;
const float kSTEP_RED = 0.051f;

// The memory bar beside the build text: its frame, and the part in use.
const float kMEMBAR_X = 540.0f, kMEMBAR_Y = 50.0f, kMEMBAR_WIDTH = 50.0f, kMEMBAR_HEIGHT = 6.0f;

// Fraction of memory in use. This platform reports no memory status.
float MemoryInUse() {
  STUBBED("memory status");
  return 0.0f;
}

const char* const kNOTICE_LINES[] = {"Attention: There were one or more important",
                                     "but non-fatal problems.",
                                     "Please see the message log for complete details.",
                                     "---",
                                     "The most recent message was:",
                                     ""};

}  // namespace

void GameApp::requestRenderDebugDrawing() {
  EDebugHooks& h = m_DebugHooks;
  if (!h.AllowDebugDisplay) return;
  // A screenshot without overlays keeps the debug drawing out of its frame.
  if (h.ScreenShotRequested && h.ScreenShotHighRes) return;

  if (ECamera* pCamera = GetCurrentCamera()) {
    if (h.CollisionDisplay == 2 || h.ShowFocusNode) pCamera->RequestRenderTargetSpheres();
    if (h.CollisionDisplay == 2 || h.ShowCameraPaths) pCamera->RequestRenderPaths();
  }
  if (m_pLightManager) {
    if (h.DebugLights || h.DebugLightRange) m_pLightManager->RequestRenderSpheres(nullptr);
    if (h.DebugLightBlocks) m_pLightManager->DisplayLightBlocks();
  }

  DisplayTextHelper text(this, (unsigned)m_iTahomaFont, 50, 45, 15);
  const EVec4 vPreviousColor = m_vTextColor;

  if (h.ShowBuildText && m_DialogManager.IsPrintMessageDone() && h.DebugDisplay != 3 && text.m_pFont) {
    const char* szBuild = GetBuildString() ? GetBuildString() : "";
    if (m_fSimDeltaTime <= kSTEP_YELLOW)
      SetTextColor(EVec4(1.0f, 1.0f, 1.0f, 0.5f));
    else if (m_fSimDeltaTime <= kSTEP_RED)
      SetTextColor(cg_vYellow);
    else
      SetTextColor(EVec4(1.0f, 0.2f, 0.2f, 1.0f));
    text.SetPos((unsigned)(600 - (int)text.m_pFont->TextLength(szBuild)), 45);
    text.Printf("%s", szBuild);
    const float fUsed = MemoryInUse();
    text.DrawBox(EVec2(kMEMBAR_X, kMEMBAR_Y), EVec2(kMEMBAR_X + kMEMBAR_WIDTH, kMEMBAR_Y + kMEMBAR_HEIGHT),
                 EVec4(0.2f, 0.2f, 0.2f, 0.5f), 1);
    if (fUsed > 0.0f)
      text.DrawBox(EVec2(kMEMBAR_X, kMEMBAR_Y), EVec2(kMEMBAR_X + kMEMBAR_WIDTH * fUsed, kMEMBAR_Y + kMEMBAR_HEIGHT),
                   EVec4(0.2f, 1.0f, 0.2f, 0.5f), 2);
  }

  // The notice counts down one drawn frame at a time and fades over the
  // last 30 of them: it is still faintly there on its last frame.
  if (h.CheckMessageLogCountdown > 0) {
    const int iFramesLeft = h.CheckMessageLogCountdown--;
    float fAlpha = (float)iFramesLeft / 30.0f;
    if (fAlpha > 1.0f) fAlpha = 1.0f;
    if (text.m_pFont) {
      const ERect x = text.m_pFont->GetCharRects('X');
      SetTextColor(EVec4(1.0f, 0.6f, 0.2f, fAlpha));
      text.SetPos(40, 80);
      text.m_LineHeight = (int)(1.2f * (float)(x.bottom - x.top));
      for (const char* szLine : kNOTICE_LINES) text.Printf("%s", szLine);
      if (h.GetLastImportantMessage()[0]) text.Printf("%s", h.GetLastImportantMessage());
    }
  }
  text.m_LineHeight = 15;
  requestRenderDebugScreen(text);
  SetTextColor(vPreviousColor);
}

void GameApp::logGameplayStatus() {
  m_fGameplayLogMS += GetSimDeltaTimeMS();
  if (m_fGameplayLogMS <= 1000.0f) return;
  m_fGameplayLogMS -= 1000.0f;
  const EPhysics* pPhysics = m_pPlayer ? m_pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  const EVec3 position = pPhysics->GetAbsTrans().GetTranslation();
  if ((position - m_vLastGameplayLogPosition).Length() <= 5.0f) return;
  m_vLastGameplayLogPosition = position;
  if (!g_pGameplayLogger) return;
  unsigned dwFlags = m_ScriptVM.IsInitialised() && m_ScriptVM.InCutscene() ? 1u : 2u;
  if (m_bClairvoyanceActive) dwFlags += 4;
  if (InControlHandler(kCONTROL_BALL)) dwFlags += 8;
  g_pGameplayLogger->Logf(0x53544154u, "efd", m_pPlayer, m_dRealElapsedTime, dwFlags);  // 'STAT'
}
