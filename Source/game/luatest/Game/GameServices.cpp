// Services of the application to the control handlers, menus, scripts and
// the frame: switching the input mode, camera resets, the clairvoyance
// tint, the loading override and the input read between movie frames.
#include "Game/GameApp.h"

#include <cstring>

#include "Game/Camera.h"
#include "Game/SlideshowControlHandler.h"
#include "Game/UIIngameMenu/IngameCreditsInterface.h"
#include "Game/UIMenu.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Scene.h"

// The scan goes by each handler's own Type(), so the order of the slots does not matter, but those
// up to the match must be filled. kCONTROL_NONE gives null quietly; a type that no slot answers to
// is reported and also gives null.
EControlHandler* GameApp::GetControlHandlerByType(CONTROL_HANDLER_TYPE eType) {
  if (eType == kCONTROL_NONE) return nullptr;
  for (int i = 0; i < kCONTROL_NUMTYPES; ++i) {
    if (!m_aControlHandlers[i]) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "m_aControlHandlers[i]", false);
    if (m_aControlHandlers[i]->Type() == eType) return m_aControlHandlers[i];
  }
  g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "0", false);
  return nullptr;
}

CONTROL_HANDLER_TYPE GameApp::GetControlHandlerType() {
  return m_pControlHandler ? m_pControlHandler->Type() : kCONTROL_NONE;
}

// kCONTROL_NONE matches whenever no main handler is set, even while a UI handler runs.
bool GameApp::InControlHandler(CONTROL_HANDLER_TYPE eType) {
  if (GetControlHandlerType() == eType) return true;
  return m_pUIControlHandler && m_pUIControlHandler->Type() == eType;
}

// The old handler is deactivated while it is still current, and the new one is already current
// when its Activate runs. Asking for kCONTROL_NONE switches the old one off and returns false, so
// false does not always mean a refusal.
bool GameApp::SetControlHandler(CONTROL_HANDLER_TYPE eType, void* pData) {
  if (eType == GetControlHandlerType()) return true;
  if (m_pControlHandler) m_pControlHandler->Deactivate();
  m_pControlHandler = GetControlHandlerByType(eType);
  if (!m_pControlHandler) return false;
  if (!m_pControlHandler->Activate(pData)) {
    // The recursion ends at once if the player's handler is itself the one that refused: it is
    // already current, and the inner call returns at its first test.
    SetControlHandler(kCONTROL_PLAYER, nullptr);
    return false;
  }
  EScriptObject* pPlayer = m_pPlayer ? m_pPlayer->GetScriptObject() : nullptr;
  if (pPlayer) pPlayer->SendMessagef("ControlHandlerChanged", nullptr, kMESSAGE_Queued, "i", (int)eType);
  return true;
}

// kCONTROL_NONE looks up as null, which takes the UI handler off without a successor. A main
// handler stays set beneath a UI handler that accepts.
void GameApp::SetUIControlHandler(CONTROL_HANDLER_TYPE eType) {
  EControlHandler* pHandler = GetControlHandlerByType(eType);
  if (pHandler == m_pUIControlHandler) return;
  if (m_pUIControlHandler) m_pUIControlHandler->Deactivate();
  m_pUIControlHandler = pHandler;
  if (pHandler && !pHandler->Activate(nullptr)) {
    // A handler that refused is not kept: the frame would feed it the
    // controls. The main handler goes off all the same.
    m_pUIControlHandler = nullptr;
    SetControlHandler(kCONTROL_NONE, nullptr);
  }
}

// Chase, rail and sphere cameras let the controls run and get the player's handler if none is set.
// Under other types they are paused, and a missing camera counts as a fly camera. A dialogue
// choice keeps its state whatever the camera.
void GameApp::SetControlsFromCurrentCamera() {
  if (GetControlHandlerType() == kCONTROL_DIALOGCHOICE) return;
  ECamera* pCamera = GetCurrentCamera();
  const CAMERATYPE eType = pCamera ? pCamera->GetType() : kCAMERA_FLY;
  if (eType == kCAMERA_CHASE || eType == kCAMERA_RAIL || eType == kCAMERA_SPHERE) {
    if (!m_pControlHandler) SetControlHandler(kCONTROL_PLAYER, nullptr);
    EControlHandler::PauseControls(false, false);
  } else if (m_pControlHandler) {
    EControlHandler::PauseControls(true, false);
  }
}

// A missing camera does not forbid the changes; only a current fly camera or the debug hook does.
bool GameApp::AllowCameraScriptMods() {
  ECamera* pCamera = GetCurrentCamera();
  return m_DebugHooks.CameraScriptMods && !(pCamera && pCamera->GetType() == kCAMERA_FLY);
}

void GameApp::ResetCameras() {
  ECamera::ResetStaticGlobals();
  for (int i = 0; i < kNUM_CAMERAS; ++i) {
    delete m_aCameras[i];
    m_aCameras[i] = new ECamera();
  }
  for (ECamera* camera : m_aCameras) camera->Init(kCAMERA_SCRIPT);
  ReleaseChannelTextures();
  for (int i = 0; i < kNUM_CAMERA_CHANNELS; ++i) {
    ECameraChannel& channel = m_aCameraChannels[i];
    channel.Clear();
    // The first eight channels are tied to the new camera of the same index, replacing pointers to
    // cameras deleted above. The others stay as Clear left them.
    if (i < 8) channel.m_pCamera = m_aCameras[i];
  }
  // Set again last, since the render camera may have been one of those deleted.
  SetRenderCamera(GetCurrentCamera());
}

void GameApp::OverrideIngameLoading(bool bOn) {
  static bool s_bOverride = false;
  static int s_iSavedState = 0;
  // Repeated calls with the same value must not pass, or a second "on" would save the 0 set by the
  // first. With state 2: on saves 2 and sets 0, on again does nothing, off restores 2. A state set
  // during the override is lost when it ends.
  if (bOn == s_bOverride) return;
  s_bOverride = bOn;
  if (bOn) {
    s_iSavedState = m_iLevelLoadedState;
    m_iLevelLoadedState = 0;
  } else {
    m_iLevelLoadedState = s_iSavedState;
  }
}

void GameApp::InvalidateCachedData() {
  EDomain* pDomain = m_pSceneManager ? m_pSceneManager->GetActiveDomain() : nullptr;
  if (pDomain) pDomain->InvalidateCachedData();
}

bool GameApp::RendererInputCallback() {
  UpdateInput(&m_Input, &m_DebugInput);
  if (m_Input.m_aButtonPressed[kBUTTON_B] || ZARInput_WasInputPressed(kINPUT_KEY_ESCAPE) ||
      ZARInput_WasActionPressed(kACTION_CANCEL)) {
    // The press is used up here, so that later readers of m_Input do not take the same press as
    // their own.
    m_Input.m_aButtonPressed[kBUTTON_B] = 0;
    m_bSkipRequested = true;
    return true;
  }
  return false;
}

void GameApp::InitClairvoyanceCloud(EVec4 colour) {
  m_bClairvoyanceActive = true;
  const float w = m_pRenderer ? (float)m_pRenderer->GetDisplayWidth() : 0.0f;
  const float h = m_pRenderer ? (float)m_pRenderer->GetDisplayHeight() : 0.0f;
  const uint32_t rgba = ColorVectorToRGBA(colour);
  // Two triangles as x, y, u, v, sharing the diagonal from (0, 0) to (w, h). At 800 x 600 the
  // second runs (0, 0), (800, 600), (800, 0). Without a renderer both sizes are 0 and the corners
  // coincide.
  const float corners[6][4] = {{0, h, 0, 1}, {w, h, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {w, h, 1, 1}, {w, 0, 1, 0}};
  for (int i = 0; i < 6; ++i) {
    ETintVertex& v = m_aClairvoyanceTint[i];
    v.x = corners[i][0];
    v.y = corners[i][1];
    v.z = 0.0f;
    v.diffuse = rgba;
    v.u = corners[i][2];
    v.v = corners[i][3];
  }
  if (m_pRenderer && m_hClairvoyanceTintVB) {
    // A failed lock leaves the buffer's contents as they were, while m_aClairvoyanceTint already
    // holds the new corners.
    if (void* pData = m_pRenderer->LockVertexBuffer(m_hClairvoyanceTintVB, 6, 0, 0)) {
      memcpy(pData, m_aClairvoyanceTint, sizeof(m_aClairvoyanceTint));
      m_pRenderer->UnlockVertexBuffer(m_hClairvoyanceTintVB);
    }
  }
}

void GameApp::ExitClairvoyanceCloud() {
  if (!m_bClairvoyanceActive) return;
  m_bClairvoyanceActive = false;
  if (m_pClairvoyanceCloud) {
    m_pClairvoyanceCloud->ResetParticleEmitter();
    m_pClairvoyanceCloud->Deactivate();
  }
}

// Serves the requests gathered in flags, with the unloads before the loads: if both menu texture
// requests are set, the textures end up loaded.
void GameApp::ui_assetSwap() {
  if (m_bUnloadInGameMenuTexturesRequest && m_pUIMenu) m_pUIMenu->UnloadInGameMenuTextures();
  // The viewers give their pictures back once they have been closed (before
  // start-up made the handlers there are none).
  ESlideshowControlHandler* pSlides = m_pSlideshowControlHandler;
  EFigmentControlHandler* pFigments = m_pFigmentControlHandler;
  if (pSlides && pSlides->IsUnloadRequested()) pSlides->UnloadAssets();
  if (pFigments && pFigments->IsUnloadRequested()) pFigments->UnloadAssets();
  EIngameCreditsInterface* pCredits = m_UserInterface.GetCreditsInterface();
  if (m_bEndCreditsRequest && pCredits) pCredits->EndCredits();
  if (m_bResumeNonMenuSoundRequest && m_pSoundManager) m_pSoundManager->ResumeNonMenu();
  if (m_bLoadInGameMenuTexturesRequest && m_pUIMenu) m_pUIMenu->LoadInGameMenuTextures();
  // At most one viewer is set up per call, and the slideshow goes first. A viewer that is not the
  // active main or UI handler waits with its request.
  if (pSlides && InControlHandler(kCONTROL_SLIDESHOW) && pSlides->IsSetupRequested())
    pSlides->SetupAssets();
  else if (pFigments && InControlHandler(kCONTROL_FIGMENT) && pFigments->IsSetupRequested())
    pFigments->SetupAssets();
  if (pCredits) pCredits->SetupAssets();
  // The requests are dropped even when the object that should serve them was missing, so they do
  // not carry over to a later call.
  m_bLoadInGameMenuTexturesRequest = m_bResumeNonMenuSoundRequest = m_bAssetSwapSpareRequest = false;
  m_bUnloadInGameMenuTexturesRequest = m_bEndCreditsRequest = false;
}
