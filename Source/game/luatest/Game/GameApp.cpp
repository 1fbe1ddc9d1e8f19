/*
 * Runs the application's frame: it reads input, advances the clocks, drives control handlers,
 * entities, scripts and cameras, and queues what is to be drawn. InitFrame first picks one of two
 * paths: a menu frame, in which only real time runs and the world stands still, or a full frame,
 * in which simulated time advances and the level is simulated. Order matters in the full frame,
 * because cameras follow the moved entities, and visuals follow the cameras. Killed entities and
 * scripts are queued by DelayedDelete and freed in EndFrame, after a sweep has dropped the
 * pointers to them.
 */
#include "Game/GameApp.h"
#include "Entity/FirestartingEntity.h"
#include "Entity/InvisibilityEntity.h"
#include "Entity/PsiBlastManager.h"
#include "Game/DebugTextHelper.h"
#include "Game/GameplayLogger.h"
#include "Game/GameLevelNames.h"
#include "Game/GameShaders.h"
#include "DirectX/SDLInput.h"

#include <SDL/SDL.h>
#include <cstdio>
#include <cstring>

#include "DebugServer/DebugManager.h"
#include "Game/Camera.h"
#include "Game/UIIngameMenu/IngameCreditsInterface.h"
#include "Game/CameraPath.h"
#include "Game/DialogueManager.h"
#include "Game/GameShaderPasses.h"
#include "Game/MenuControlHandler.h"
#include "Game/ProfileControlHandler.h"
#include "Game/SlideshowControlHandler.h"
#include "Game/RecordPlayback.h"
#include "Game/SaveLoadGame.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/ScreenOverlays.h"
#include "Game/UIMenu.h"
#include "PathAI/PathAIManager.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/Array.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/TextureManager.h"
#include "TWUtil/Profiler.h"
#include "TWUtil/String.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EBlendAnimManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/FreezeManager.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/Trigger.h"
#include "VERirezo/Physics.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/Text3D.h"

ERunningApp gGameApp;

// The application's parts as the engine's subsystems look them up: null
// while there is no application.
EFrameClock* g_pAppClock = nullptr;
EAppCameras* g_pAppCameras = nullptr;
EAppManagers* g_pAppManagers = nullptr;
EAppWorld* g_pAppWorld = nullptr;
EAppLevel* g_pAppLevel = nullptr;
EAppControls* g_pAppControls = nullptr;
EAppText* g_pAppText = nullptr;
EAppInput* g_pAppInput = nullptr;
EAppFrontEnd* g_pAppFrontEnd = nullptr;
EAppSound* g_pAppSound = nullptr;
EAppRenderState* g_pAppRenderState = nullptr;
EDebugHooks* g_pAppDebugHooks = nullptr;

// Each part is a base of GameApp, so every assignment below converts the pointer and may adjust
// its address. The globals therefore need not hold the same address, and must be set together here
// rather than copied from one another.
ERunningApp& ERunningApp::operator=(GameApp* pApp) {
  m_pApp = pApp;
  // A null application converts to null parts.
  g_pAppClock = pApp;
  g_pAppCameras = pApp;
  g_pAppManagers = pApp;
  g_pAppWorld = pApp;
  g_pAppLevel = pApp;
  g_pAppControls = pApp;
  g_pAppText = pApp;
  g_pAppInput = pApp;
  g_pAppFrontEnd = pApp;
  g_pAppSound = pApp;
  g_pAppRenderState = pApp;
  // The hooks are a member and not a base, so a null application would not convert to null by
  // itself and has to be tested.
  g_pAppDebugHooks = pApp ? &pApp->m_DebugHooks : nullptr;
  return *this;
}

// Set only while SimulateFrame processes its entities. It points at a mark on that function's
// stack, so it is null at other times and must not be kept.
EMemMark* g_pAffectorMark = nullptr;

namespace {
// A message or tutorial box took the frame's input: the menus under it get
// none. The journal's options menus read the input layer's presses while
// they draw, after the box has answered (and may have closed on that very
// press): the presses are spent.
void SpendBoxPresses() { ZARInput_ResetPhysicalInputs(false); }

// The frame-rate of movie capture.
const float kMOVIE_CAPTURE_STEP = 1.0f / 30.0f;
// The menu idle timer restarts at these values (ms).
const float kMENU_IDLE_TIME = 100000.0f;
const float kMENU_IDLE_TIME_OXM = 20000.0f;
}  // namespace

GameApp::GameApp()
    : m_GraphicsSettings("DisplaySettings"),
      m_SoundSettings("AudioSettings"),
      m_pLanguageInfo(nullptr),
      m_pProfilerStats(new EProfilerStats()),
      m_sLevelFilter("*.plb"),
      m_bSoundPositionCameraRelative(true),
      m_bSoundOrientationCameraRelative(true),
      m_bMenuFrame(false),
      m_dwInitializedSubsystems(0) {
  m_pUserInterface = &m_UserInterface;
  m_fMenuIdleTime = kMENU_IDLE_TIME;
  m_pFreezeManager = new EFreezeManager();
  m_szLocalizedText[0] = '\0';
  m_pRecordPlayback = nullptr;
  m_bInputFromPlayback = false;
  m_szRequestedLevel[0] = '\0';
  m_bNewLevelRequested = false;
  m_bReturnToStartMenuRequested = false;
  m_pGameTextureManager = nullptr;
  m_pGameShaders = nullptr;
  m_idErrorTexture = 0;
  m_hBumpmapPalette = 0;
  // Equal start and end times mean that no curve runs: UpdateRumble needs the time to lie strictly
  // between the two.
  for (ERumbleMotor& motor : m_Rumble.m_aMotors) {
    motor.m_fStartTime = motor.m_fEndTime = motor.m_fTimeScale = motor.m_fOutput = 0.0f;
    for (EVec2& point : motor.m_aCurve) point.Zero();
  }
  for (EControlHandler*& handler : m_aControlHandlers) handler = nullptr;
  for (ECamera*& camera : m_aCameras) camera = nullptr;
  m_Input = Input();
  m_DebugInput = Input();
  SetLanguage(kLANGUAGE_English);
}

GameApp::~GameApp() {
  // A run whose shut-down never came still lets go of its logger.
  if (g_pGameplayLogger == m_pGameplayLogger) g_pGameplayLogger = nullptr;
  delete m_pGameplayLogger;
  m_pGameplayLogger = nullptr;
  // Entities still in the domains go with the application.
  if (m_pSceneManager) {
    // The entities are listed first and killed afterwards, so that the iterator is not walking the
    // domains while InternalDelayedDelete runs on their members.
    EArray<EEntity*> remaining(kMEMTYPE_Entity);
    for (EEntityIter it(m_pSceneManager->GetDefaultSceneRootDomain(), true); it; ++it) remaining.AddData(*it);
    for (int i = 0; i < remaining.Num(); ++i) DelayedDelete(remaining[i]);
    delete m_pSceneManager;
    m_pSceneManager = nullptr;
    m_pMainDomain = m_pLevelDomain = m_pSkyBoxDomain = m_pInventoryDomain = m_pInvItemsDomain = nullptr;
  }
  // Holds the entities gathered above and those killed earlier but not yet freed. DelayedDelete
  // turns away an entity that is already dead, so one killed before the shut-down is not entered a
  // second time.
  for (int i = 0; i < m_aDelayedDeleteEntities.Num(); ++i) delete m_aDelayedDeleteEntities[i];
  m_aDelayedDeleteEntities.Empty();
  for (int i = kNUM_CAMERAS - 1; i >= 0; --i) {
    delete m_aCameras[i];
    m_aCameras[i] = nullptr;
  }
  delete m_pCameraPaths;
  m_pCameraPaths = nullptr;
  // The two active pointers do not own their handlers. They are cleared before the table is
  // deleted, so that they do not dangle while handler destructors run.
  m_pControlHandler = nullptr;
  m_pUIControlHandler = nullptr;
  for (EControlHandler*& handler : m_aControlHandlers) {
    delete handler;
    handler = nullptr;
  }
  delete m_pLanguageInfo;
  delete m_pTutorialBoxManager;
  delete m_pMessageBoxManager;
  delete m_pFreezeManager;
  delete m_pSayLineDisplayManager;
  delete m_pUIMenu;
  delete m_pScriptSpriteManager;
  delete m_pSaveLoadInterface;
  delete m_p2DLinesManager;
  delete m_pScriptTextManager;
  delete m_pProfilerStats;
  delete m_pRecordPlayback;
  // Comes last, so that the destructors above can still look up the application and its parts. If
  // another application has been assigned meanwhile, its pointers are left alone.
  if (gGameApp == this) gGameApp = nullptr;
}

// Each call is expected to change the state. Marking a subsystem as initialized when its bit is
// already set, or clearing a bit already clear, is reported, and the write below then leaves the
// bits as they were.
void GameApp::SetInitialized(EGameSubsystem eSubsystem, bool bValue) {
  if (((m_dwInitializedSubsystems & eSubsystem) != 0) == bValue) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "!(m_dwInitializedSubsystems & subsystem) == bValue", false);
  }
  if (bValue) m_dwInitializedSubsystems |= eSubsystem;
  else m_dwInitializedSubsystems &= ~(unsigned)eSubsystem;
}

// Pads the major number to four digits and leaves out a minor number of zero: (57, 0) gives
// "P0057" and (1234, 2) gives "P1234.2".
void GameApp::WriteBuildString(unsigned dwMajor, unsigned dwMinor) {
  if (dwMinor) m_sBuildString.Printf("%c%04i.%d", 'P', (int)dwMajor, (int)dwMinor);
  else m_sBuildString.Printf("%c%04i", 'P', (int)dwMajor);
}

// Frame

bool GameApp::InitFrame() {
  // Chooses the path before anything is read or advanced, so that a frame is wholly a menu frame
  // or wholly a full one. What opens a menu or box later in this call takes effect as a menu frame
  // from the next call on.
  EProfileZone zone("Init Frame", 0, false);
  m_bMenuFrame = false;

  // The thought bubble is never opening or closing while there is no player.
  const bool bBubbleMoving = false;
  bool bMenuFrame = false;
  // The debug menu is left out on purpose: the world goes on running beneath it, and the full
  // frame draws it through DrawMenus.
  if (m_pUIMenu && m_pUIMenu->IsInGameMenuActive() && !m_pUIMenu->GetInGameMenu()->IsDebugMenuActive()) {
    bMenuFrame = true;
  } else if (m_pMessageBoxManager && m_pMessageBoxManager->IsMessageBoxActive() && !bBubbleMoving) {
    bMenuFrame = true;
  } else if (m_pTutorialBoxManager && m_pTutorialBoxManager->IsActive() && !bBubbleMoving) {
    bMenuFrame = true;
  } else if (InControlHandler(kCONTROL_SLIDESHOW) || InControlHandler(kCONTROL_FIGMENT)) {
    bMenuFrame = true;
  } else if (m_UserInterface.GetCreditsInterface() && m_UserInterface.GetCreditsInterface()->IsShowing()) {
    bMenuFrame = true;
  }
  if (bMenuFrame) {
    m_bMenuFrame = true;
    // Simulated time stands still in a menu frame, so a running rumble curve would hold its
    // present level for as long as the menu stays open.
    KillRumble();
    UpdateRumble(1.0f);
    return InGameMenuInitFrame();
  }

  InitDbgCollideStats();
  ReadLiveInput();
  // The clock has not advanced yet, so both the time and the step used here are those of the
  // previous frame.
  if (m_DebugHooks.Rumble && m_DebugHooks.RumbleSaved) UpdateRumble(m_fSimDeltaTime);

  // Must come before the first producer of the frame, since requests queued earlier would be
  // thrown away with the last frame's.
  ResetFrame();

  // Texts on meshes (and the front end's own) into their textures.
  if (m_bLevelLoaded && m_pRenderer) {
    m_pRenderer->BeginRender();
    offscreenDrawAllTextToTextures();
    if (m_pMenuControlHandler && m_pControlHandler == m_pMenuControlHandler)
      m_pMenuControlHandler->OffscreenRenderToTextures();
    m_pRenderer->EndRender();
  }

  if (m_bLevelLoaded && !InControlHandler(kCONTROL_MENU)) {
    if (!IsJoystickPresent((unsigned short)(GetCurrentControllerPort() - 1))) displayMissingControllerError();
    HandleApplicationSwitchMessageBox();
  }

  // Real time.
  LatchRealFrameTime();

  // Simulated time: the real step bounded, then scaled; one tick overrides.
  float step = m_DebugHooks.MovieCapture ? kMOVIE_CAPTURE_STEP : m_fRealDeltaTime;
  // The limits are in milliseconds and the step in seconds. The game speed is applied after the
  // limits, so it can carry the step past them: with limits of 5 and 50 ms and a speed of 2, a
  // hitch of 0.2 s is cut to 0.05 s and then becomes 0.1 s. The movie capture step goes through
  // the same limits and scale.
  const float fMin = m_DebugHooks.MinFrameTimeMS * 0.001f;
  const float fMax = m_DebugHooks.MaxFrameTimeMS * 0.001f;
  if (step > fMax) step = fMax;
  else if (step < fMin) step = fMin;
  step *= m_DebugHooks.GameSpeed;
  // A single tick is given in seconds, ignores the limits and the game speed, and is used up at
  // once. With a game speed of 0 it moves the world on by one step.
  if (m_DebugHooks.OneTick > 0.0f) {
    step = m_DebugHooks.OneTick;
    m_DebugHooks.OneTick = 0.0f;
  }
  m_fSimDeltaTime = step;
  m_dSimElapsedTime += step;
  ++m_iFrameCount;
  if (m_pGameTextureManager) m_pGameTextureManager->AnimateTextures();

  // Menu idle timer.
  if (areControllersIdle() && InControlHandler(kCONTROL_MENU)) {
    // Counted in real time, so the game speed does not alter the wait. It stays at zero until a
    // frame that fails the test refills it.
    m_fMenuIdleTime -= GetRealDeltaTimeMS();
    if (m_fMenuIdleTime < 0.0f) m_fMenuIdleTime = 0.0f;
  } else {
    m_fMenuIdleTime = m_Prefs.m_bOxmBuild ? kMENU_IDLE_TIME_OXM : kMENU_IDLE_TIME;
  }

  ProcessGlobalInput(m_Input);

  if (m_pPathAIManager) m_pPathAIManager->doIt();
  if (m_Prefs.m_bDebugServer && m_pDebugManager) m_pDebugManager->Update();

  if (!m_bLevelLoaded && m_DebugHooks.AttractMode && m_pUIMenu) m_pUIMenu->TickAttractMode();
  if (!m_bLevelLoaded && m_pRecordPlayback && m_pRecordPlayback->IsPlaybackLooping() &&
      !m_pRecordPlayback->IsPlayBack()) {
    // A looping recording that has run out starts again from the same file, but only once no level
    // is loaded.
    m_pRecordPlayback->InitPlayback(m_pRecordPlayback->GetLoopFilename(), true);
  }

  // Controls.
  if (m_pUIControlHandler) m_pUIControlHandler->HandleControls_Internal(m_Input);
  EControlHandler* pHandler = m_pControlHandler;
  // Boxes that were open at the start of the call led to a menu frame, so one found here was
  // opened since then. Only one of message box, tutorial box and control handler gets the input;
  // the UI handler above has had it in any case.
  if (m_pMessageBoxManager && m_pMessageBoxManager->IsMessageBoxActive()) {
    m_pMessageBoxManager->Handle_controls(&m_Input);
    SpendBoxPresses();
    if (!m_bCopyFrameBuffer) m_pMessageBoxManager->RenderAll();
    if (m_pUIMenu) m_pUIMenu->DrawMouseCursor(m_hCursorTexture);
  } else if (m_pTutorialBoxManager && m_pTutorialBoxManager->IsActive()) {
    m_pTutorialBoxManager->Handle_Controls(&m_Input);
    SpendBoxPresses();
    m_pTutorialBoxManager->RenderAll();
    if (m_pUIMenu) m_pUIMenu->DrawMouseCursor(m_hCursorTexture);
  } else if (pHandler) {
    pHandler->HandleControls(m_Input);
  }

  if (m_pSaveLoadInterface) m_pSaveLoadInterface->Frame();
  if (EScene* pScene = m_pSceneManager ? m_pSceneManager->GetCurrentScene() : nullptr)
    pScene->Update(GetRealDeltaTimeMS(), GetSimDeltaTimeMS());

  EDomain* pActive = m_pSceneManager ? m_pSceneManager->GetActiveDomain() : nullptr;
  if (m_bLevelLoaded && pActive) SimulateFrame(pActive);

  // A handler that was replaced during the frame is not called again, and its successor gets no
  // post step before its own first HandleControls. The post step is also left out when simulated
  // time stands still.
  if (pHandler && pHandler == m_pControlHandler && m_fSimDeltaTime != 0.0f) pHandler->PostHandleControls(m_Input);

  // Scripts run after the simulation and before the cameras, so they see this frame's entity
  // positions and the cameras take in what the scripts change.
  if (m_ScriptVM.IsInitialised()) {
    EProfileZone scripts("Run Scripts", 0, false);
    m_ScriptVM.RunAllScripts();
  }

  if (m_bLevelLoaded) {
    for (ECamera* camera : m_aCameras) {
      if (!camera) continue;
      // Copied afresh each frame, so a change to the scene's clip distances reaches all cameras,
      // not just the current one.
      if (EScene* pScene = m_pSceneManager ? m_pSceneManager->GetCurrentScene() : nullptr) {
        camera->SetViewportNearZ(pScene->GetSettings().m_fNearClip);
        camera->SetViewportFarZ(pScene->GetSettings().m_fFarClip);
      }
      // Every camera is updated, but only the current one may react to the player; the others get
      // this blank input.
      static const Input s_NoInput = Input();
      const bool bFly = camera->GetType() == kCAMERA_FLY;
      const Input* input = camera == GetCurrentCamera() ? &m_Input : &s_NoInput;
      if (camera->GetFullSimSpeed()) {
        // An open thought bubble takes the input from a camera that runs on real time, except from
        // a fly camera.
        if (m_bThoughtBubbleOpen && !bFly) input = &s_NoInput;
        camera->Update(input, GetRealDeltaTimeMS());
      } else {
        // A fly camera on simulated time answers the input only while the controls are paused, as
        // otherwise the same sticks would move both it and whatever the control handler drives.
        if (bFly && !EControlHandler::ControlsPaused()) input = &s_NoInput;
        camera->Update(input, GetSimDeltaTimeMS());
      }
    }
  }

  // Option fades and the camera fade of every mesh entity, from where the
  // cameras now stand: a chase camera pressed up to the player this frame
  // hides him in the picture of this frame, not the next.
  if (EDomain* pVisible = m_pSceneManager ? m_pSceneManager->GetActiveDomain() : nullptr)
    if (m_bLevelLoaded) UpdateVisuals(pVisible);

  // Done once for each load, and only after the level's first pass through simulation, scripts and
  // cameras.
  if (gbLevelJustLoaded) {
    gbLevelJustLoaded = false;
    if (m_pLevelDomain) m_pLevelDomain->UpdateBoundingBox();
    m_UserInterface.InitLevel();
  }

  // True for a menu that was already open only if it is the debug menu. An in-game menu opened
  // during this frame is first drawn by the menu frame that follows.
  if (m_pUIMenu && !(m_pUIMenu->IsInGameMenuActive() && !m_pUIMenu->GetInGameMenu()->IsDebugMenuActive())) {
    m_pUIMenu->DrawMenus();
  }
  // The main-menu scene's title and door labels.
  if (m_pMenuControlHandler && m_pControlHandler == m_pMenuControlHandler) m_pMenuControlHandler->Render();
  // The bunkhouse's prompt, labels and bookkeeping.
  if (m_pProfileControlHandler) m_pProfileControlHandler->DisplayInfo();

  if (m_pFreezeManager) m_pFreezeManager->ProcessFrame(m_fSimDeltaTime);

  if (m_bLevelLoaded) {
    m_UserInterface.Render();
    if (m_pDialogueManager) m_pDialogueManager->update();
    m_DialogManager.RenderDialog(GetRealDeltaTimeMS());
    if (m_pDialogChoiceControlHandler) m_pDialogChoiceControlHandler->Render();
    if (m_pScriptTextManager) m_pScriptTextManager->Render();
    if (m_pScriptSpriteManager) m_pScriptSpriteManager->RequestRenderAll();
    if (m_p2DLinesManager) m_p2DLinesManager->RequestRender();
    requestRenderDebugDrawing();
  }

  m_Timing.RemoveStoppedTimers();
  ResetRenderStatistics();
  // The pages have shown this frame's counts; the next frame counts afresh.
  ResetDebugFrameCounters();

  if (m_pScreenFade) m_pScreenFade->PreProcess();

  if (m_pSoundManager) {
    // The listener is set after the cameras have moved and committed before DoWork, so that the
    // sound step runs with this frame's listener.
    UpdateSoundListener();
    m_pSoundManager->CommitListenerSettings();
    m_pSoundManager->DoWork(m_fRealDeltaTime);
  }

  // Counts down in real seconds and resumes the held categories once. From 0.05 with frames of
  // 0.02 it goes to 0.03, 0.01 and then below zero, so the third frame resumes them. The exact
  // zero stored then keeps this block from running again.
  if (m_fDelayedStartTime > 0.0f) {
    m_fDelayedStartTime -= m_fRealDeltaTime;
    if (m_fDelayedStartTime <= 0.0f) {
      m_fDelayedStartTime = 0.0f;
      if (m_pSoundManager && m_bDelayedMusicStart) m_pSoundManager->ResumeCategory(kSOUNDCAT_MUSIC);
      if (m_pSoundManager && m_bDelayedAmbienceStart) m_pSoundManager->ResumeCategory(kSOUNDCAT_AMBFX);
    }
  }

  if (m_pBlendAnimManager) m_pBlendAnimManager->DoWork(m_fRealDeltaTime);
  UpdateCheatCodes(&m_Input);
  logGameplayStatus();
  // The frame's last producer, so it has to stay ahead of PreprocessRenderManagers, which sorts
  // what has been queued by then.
  RequestRenderFrame();
  PreprocessRenderManagers();
  return true;
}

// What the frame queued for the 2D and 3D text passes is sorted and written
// into the managers' buffers once the frame's producers have run.
void GameApp::PreprocessRenderManagers() {
  if (m_pMeshFragManager && m_bLevelLoaded) m_pMeshFragManager->PreprocessAll(m_fSimDeltaTime);
  // With the scene hidden the particles are not prepared, while sprites and 3D text below still
  // are.
  if (m_pParticleManager && m_DebugHooks.ShowScene) m_pParticleManager->PreprocessAll();
  PreprocessEffectStores();
  if (m_pSpriteManager) m_pSpriteManager->PreprocessAll();
  if (m_pText3DManager) m_pText3DManager->PreprocessAll();
}

// The menu counterpart of the full frame. It leaves out SimulateFrame, the scripts and the camera
// updates and never touches the simulated clock, but keeps input, sound, debug server and the
// render managers going.
bool GameApp::InGameMenuInitFrame() {
  ReadLiveInput();
  ResetFrame();
  ResetRenderStatistics();

  if (m_bLevelLoaded) {
    if (!IsJoystickPresent((unsigned short)(GetCurrentControllerPort() - 1))) displayMissingControllerError();
    HandleApplicationSwitchMessageBox();
  }

  // Real time only: the world stands still.
  LatchRealFrameTime();
  // The frame number advances even though simulated time does not. SimulateFrame compares it with
  // each entity's own frame count, so it has to go on changing.
  ++m_iFrameCount;

  if (m_Prefs.m_bDebugServer && m_pDebugManager) m_pDebugManager->Update();

  if (m_pRenderer) m_pRenderer->BeginRender();
  if (m_pUIMenu) m_pUIMenu->OffScreenRender(&m_Input);
  if (m_pSlideshowControlHandler && InControlHandler(kCONTROL_SLIDESHOW)) m_pSlideshowControlHandler->OffscreenBlurr();
  if (m_pRenderer) m_pRenderer->EndRender();

  if (m_pUIMenu) m_pUIMenu->DrawMouseCursor(m_hCursorTexture);
  m_UserInterface.PauseModeFrame();

  // Records whether someone has already used this frame's input. The UI handler is run even under
  // an open box, but the credits and the in-game menu get the input only when nobody before them
  // took it. The credits are still drawn when they get none.
  bool bTaken = false;
  if (m_pMessageBoxManager && m_pMessageBoxManager->IsMessageBoxActive()) {
    m_pMessageBoxManager->Handle_controls(&m_Input);
    SpendBoxPresses();
    m_pMessageBoxManager->RenderAll();
    bTaken = true;
  } else if (m_pTutorialBoxManager && m_pTutorialBoxManager->IsActive()) {
    m_pTutorialBoxManager->Handle_Controls(&m_Input);
    SpendBoxPresses();
    m_pTutorialBoxManager->RenderAll();
    bTaken = true;
  }
  if (m_pUIControlHandler) {
    m_pUIControlHandler->HandleControls_Internal(m_Input);
    bTaken = true;
  }
  EIngameCreditsInterface* pCredits = m_UserInterface.GetCreditsInterface();
  if (pCredits && pCredits->IsShowing()) {
    if (!bTaken) pCredits->HandleControls(m_Input);
    pCredits->Render();
    bTaken = true;
  }
  if (!bTaken && m_pUIMenu) m_pUIMenu->Handle_Controls(&m_Input);

  if (m_pUIMenu) {
    // The slideshow and the figment viewer cover the menu, so its pages are not drawn under them.
    // The in-game menu then gets only its Frame call, as it also does while it is closed.
    if (m_pUIMenu->IsInGameMenuActive() && !InControlHandler(kCONTROL_SLIDESHOW) && !InControlHandler(kCONTROL_FIGMENT)) {
      m_pUIMenu->DrawMenus();
    } else if (m_pUIMenu->GetInGameMenu()) {
      m_pUIMenu->GetInGameMenu()->Frame();
    }
  }
  if (m_pFigmentControlHandler) m_pFigmentControlHandler->RequestRender();
  if (m_pSlideshowControlHandler && InControlHandler(kCONTROL_SLIDESHOW)) m_pSlideshowControlHandler->RequestRender();
  if (m_pProfileControlHandler && m_pControlHandler == m_pProfileControlHandler) m_pProfileControlHandler->Frame();

  {
    DisplayTextHelper text(this, (unsigned)m_iTahomaFont, 50, 45, 15);
    requestRenderDebugScreen(text);
    ResetDebugFrameCounters();
  }

  if (m_pScreenFade) m_pScreenFade->PreProcess();
  if (m_p2DLinesManager) m_p2DLinesManager->RequestRender();
  if (m_pSaveLoadInterface) m_pSaveLoadInterface->Frame();
  if (m_pSoundManager) m_pSoundManager->DoWork(m_fRealDeltaTime);
  PreprocessRenderManagers();
  return true;
}

// Objects killed during the frame are freed here and not at the moment of the kill, so code that
// still holds a pointer can use it until the frame ends.
bool GameApp::EndFrame() {
  if (m_pGameTextureManager) m_pGameTextureManager->ValidateTextures();
  UpdateMemoryTracking();
  CleanupDestroyedEntities(false);
  NextKeyPress();
  return true;
}

// Accepts null and ignores an entity that is already dead, so callers need not test first. The
// memory stays valid until CleanupDestroyedEntities.
void GameApp::DelayedDelete(EEntity* pEntity) {
  if (!pEntity || pEntity->IsDead()) return;
  m_aDelayedDeleteEntities.AddData(pEntity);
  pEntity->InternalDelayedDelete();
}

// Stricter than the overload for entities: the object must not be null, and killing it twice is
// reported as an error.
void GameApp::DelayedDelete(EScriptObject* pObject) {
  if (pObject->IsDead()) EERRORF("Re-killing a dead script: %s", pObject->DebugGetName() ? pObject->DebugGetName() : "");
  m_aDelayedDeleteScriptObjects.AddData(pObject);
  pObject->DelayedDelete();
}

// Works in three steps: take over the two queues, let each holder of pointers drop those to dead
// objects, then free the objects. A new class that keeps entity or script pointers across frames
// needs a call in the middle step.
void GameApp::CleanupDestroyedEntities(bool) {
  if (m_aDelayedDeleteEntities.Num() == 0 && m_aDelayedDeleteScriptObjects.Num() == 0) return;

  // Deletions requested while cleaning up wait for the next frame.
  EArray<EEntity*> entities(kMEMTYPE_Entity);
  EArray<EScriptObject*> scripts(kMEMTYPE_ScriptVM);
  // After the swap the member queues are empty. A destructor that kills a further object adds to
  // those, and not to the array being walked below.
  EArrayBase::Swap(entities, m_aDelayedDeleteEntities);
  EArrayBase::Swap(scripts, m_aDelayedDeleteScriptObjects);

  // Nothing may point at a dead object once it is freed.
  EPhysics::StaticCleanupReferences();
  ETriggerBase::StaticCleanupReferences();
  CleanupReferences();
  for (EEntityIter it(nullptr); it; ++it) it->CleanupReferences();
  // The running script host (the application's own in the game).
  if (EScriptVM* pHost = EScriptVM::m_spScriptVM) {
    if (pHost->IsInitialised()) pHost->CleanupReferences();
  }
  if (m_pSayLineDisplayManager) m_pSayLineDisplayManager->CleanupReferences();
  if (m_pScriptTextManager) m_pScriptTextManager->CleanupReferences();
  if (m_pFreezeManager) m_pFreezeManager->CleanupReferences();
  if (m_pPathAIManager) m_pPathAIManager->CleanupReferences();
  m_UserInterface.CleanupReferences();
  // Level geometry is no entity: its navigation mesh's obstacles and links
  // are cleaned here.
  if (EScene* pScene = m_pSceneManager ? m_pSceneManager->GetCurrentScene() : nullptr) {
    if (ENavMesh* pNav = pScene->GetNavMesh()) pNav->CleanupReferences();
    ESceneSettings& settings = pScene->GetSettings();
    if (settings.m_pSortingSphereEntity && settings.m_pSortingSphereEntity->IsDead())
      settings.m_pSortingSphereEntity = nullptr;
  }
  // A projected light's shadow entity.
  if (m_pLightManager) m_pLightManager->CleanupReferences();
  for (ECamera* camera : m_aCameras) {
    if (camera) camera->CleanupReferences();
  }
  for (EControlHandler* handler : m_aControlHandlers) {
    if (handler) handler->CleanupReferences();
  }

  // Holders recognise a dead object by asking it through IsDead, which reads its memory. The whole
  // sweep must therefore be finished before the first delete.
  for (int i = 0; i < entities.Num(); ++i) delete entities[i];
  for (int i = 0; i < scripts.Num(); ++i) delete scripts[i];
}

// Covers the pointers the application itself keeps. It may run only while the dead objects are
// still allocated, since each test reads the object.
void GameApp::CleanupReferences() {
  if (m_pPlayer && m_pPlayer->IsDead()) m_pPlayer = nullptr;
  if (m_pGlobalEntity && m_pGlobalEntity->IsDead()) m_pGlobalEntity = nullptr;
  if (m_pClairvoyanceCloud && m_pClairvoyanceCloud->IsDead()) m_pClairvoyanceCloud = nullptr;
  if (m_pPsiBlastManager) m_pPsiBlastManager->CleanupReferences();
  if (m_pInvisibilityEntity && m_pInvisibilityEntity->IsDead()) m_pInvisibilityEntity = nullptr;
  if (m_pFirestartingEntity && m_pFirestartingEntity->IsDead()) m_pFirestartingEntity = nullptr;
  if (m_pCurrentEntity && m_pCurrentEntity->IsDead()) m_pCurrentEntity = nullptr;
  if (m_pCurrentScriptObject && m_pCurrentScriptObject->IsDead()) m_pCurrentScriptObject = nullptr;
  if (m_pThoughtBubble && m_pThoughtBubble->IsDead()) m_pThoughtBubble = nullptr;
  if (m_DebugHooks.AnimDisplayEntity && m_DebugHooks.AnimDisplayEntity->IsDead()) m_DebugHooks.AnimDisplayEntity = nullptr;
  CleanupEffectReferences();
  removeDeadTextMeshes();
}

// Goes over the entities in separate passes: first it decides which ones to simulate, then all
// affectors run, then each chosen entity is processed, and last come physics and animation. No
// entity is processed before the affectors of all have run.
void GameApp::SimulateFrame(EDomain* pDomain) {
  EProfileZone zone("Simulate Frame", 0, false);
  const float fSimMS = GetSimDeltaTimeMS();
  const float fRealMS = GetRealDeltaTimeMS();
  // Filled completely before the mark further down is taken. Growing it after that would put its
  // storage among the frame's temporaries, which go when the mark does.
  ETempArray<EEntity*> simulated(*GetThreadLocalStack());

  EVec3 vCamera(0.0f, 0.0f, 0.0f), vPlayer(0.0f, 0.0f, 0.0f);
  // Culling is measured from these two points. A locked position replaces both, so the same
  // entities stay active wherever the camera goes. Without a camera or player the point stays at
  // the origin.
  if (m_bLockSimulationPosition) {
    vCamera = vPlayer = m_vLockedSimulationPosition;
  } else {
    if (ECamera* pCamera = GetCurrentCamera()) vCamera = pCamera->GetPosition();
    if (m_pPlayer) vPlayer = m_pPlayer->GetPosition();
  }

  {
    EEntityIter it(pDomain, true, true);
    for (; it; ++it) {
      EEntity* pEntity = *it;
      // Must be read before the next line: the simulated flag is a transient one, so clearing the
      // flags loses last frame's answer.
      const bool bWasSimulated = !pEntity->IsSimulationCulled();
      pEntity->ClearTransientFlags();
      const bool bSimulate = it.GetInfo().domain && it.GetInfo().domain->IsMarked() &&
                             !pEntity->ShouldBeSimulationCulled(vCamera, vPlayer);
      if (bSimulate) {
        pEntity->SetTransientFlag(ENTITYTRANSIENT_SIMULATED, true);
        simulated.AddData(pEntity);
      }
      pEntity->Debug_CheckPhysics();
      // The script hears only about changes. An entity that was simulated and now falls outside
      // gets onSimulationCulled with true, and with false when it comes back.
      if (bSimulate != bWasSimulated && pEntity->GetScriptObject())
        pEntity->GetScriptObject()->CallMethodf("onSimulationCulled", "b", !bSimulate);
      // A culled entity is missing from the list and so gets no ProcessFrame below; its sound
      // source is served here instead.
      if (!bSimulate && pEntity->GetSoundSource()) pEntity->ProcessSoundSource();
    }
  }

  pDomain->RunAffectors(fSimMS);
  for (unsigned i = 0; i < simulated.Num(); ++i) {
    m_pCurrentEntity = simulated[i];
    simulated[i]->RunAffectors();
  }
  m_pCurrentEntity = nullptr;

  {
    // The frame's temporary allocations go above the array.
    EMemMark frameMark(*GetThreadLocalStack());
    g_pAffectorMark = &frameMark;
    for (unsigned i = 0; i < simulated.Num(); ++i) {
      EEntity* pEntity = simulated[i];
      // An entity may already have been processed this frame, for instance by one earlier in the
      // list. The frame count keeps it from advancing twice.
      if (pEntity->GetFrameCount() == (uint32_t)m_iFrameCount) continue;
      // Entities with the full speed flag ignore the game speed: at half speed a real frame of 20
      // ms advances them by 20 ms and the others by 10.
      pEntity->ProcessFrame(pEntity->GetEntityFlag(ENTITY_FULL_SIM_SPEED) ? fRealMS : fSimMS);
    }
    m_pCurrentEntity = nullptr;
    EPhysics::StaticPostProcess();
    // Cleared before the mark goes out of scope at the end of this block, so that the global never
    // points at a dead stack object.
    g_pAffectorMark = nullptr;
  }
  // The request is good for one simulated frame only.
  m_DebugHooks.DumpActiveColliders = false;

  if (EAnimManager::IsCreated()) EAnimManager::Get()->ProcessFrame(m_fSimDeltaTime);
}

// Unlike SimulateFrame this does not ask whether an entity was culled, so mesh entities outside
// the simulated range get their fades too.
void GameApp::UpdateVisuals(EDomain* pDomain) {
  const float fSimMS = GetSimDeltaTimeMS();
  const float fRealMS = GetRealDeltaTimeMS();
  EEntityIter it(pDomain, true, true);
  for (; it; ++it) {
    EEntity* pEntity = *it;
    // Guards the cast below, which does no check of its own.
    if (!pEntity->IsMeshEntity()) continue;
    static_cast<EMeshEntity*>(pEntity)->UpdateVisuals(pEntity->GetEntityFlag(ENTITY_FULL_SIM_SPEED) ? fRealMS : fSimMS);
  }
}

// Shared by both kinds of frame. Each manager may be missing, as frames can run before all of them
// exist.
void GameApp::ResetFrame() {
  ResetFrameEntityLists();
  if (m_pSpriteManager) m_pSpriteManager->ResetFrame();
  if (m_pText3DManager) m_pText3DManager->ResetFrame();
  if (m_pDebugLineManager) m_pDebugLineManager->ResetFrame();
  if (m_pDebugTriManager) m_pDebugTriManager->ResetFrame();
  if (m_pMeshFragManager) m_pMeshFragManager->ResetFrame();
  if (m_pParticleManager) m_pParticleManager->ResetFrame();
  ResetEffectStores();
}

void GameApp::ResetRenderStatistics() { m_RenderStats = RenderStatistics(); }

void GameApp::InitDbgCollideStats() {
  memset(&g_CollideStats, 0, sizeof(g_CollideStats));
  gProcessFrameNumColliders = 0;
  gProcessFrameNumCollidees = 0;
}

void GameApp::HandleApplicationSwitchMessageBox() {}

bool GameApp::InitInput(void*) { return false; }

bool GameApp::IsJoystickPresent(unsigned short) { return false; }

void GameApp::UpdateInput(Input*, Input*) {}

// A point on a cubic curve: t = 0 gives p0 and t = 1 gives p3, while p1 and p2 only pull at it. At
// t = 0.5 the weights are 0.125, 0.375, 0.375 and 0.125; they add up to 1 for every t.
EVec2 bezier(float t, const EVec2& p0, const EVec2& p1, const EVec2& p2, const EVec2& p3) {
  const float u = 1.0f - t;
  const float a = u * u * u, b = 3.0f * t * u * u, c = 3.0f * t * t * u, d = t * t * t;
  return EVec2(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y);
}

// Each motor's level from its curve at the simulated time; the levels go
// to the controller while a curve runs, and once more in the frame after
// one ended so that the motor stops.
void GameApp::UpdateRumble(float dt) {
  const float now = (float)GetSimElapsedTime();
  bool bSend = false;
  for (ERumbleMotor& m : m_Rumble.m_aMotors) {
    if (m.m_fStartTime < now && now < m.m_fEndTime) {
      // The time scale turns seconds into the curve's parameter. With a start of 10, an end of 12
      // and a scale of 0.5, the time 11 gives t = 0.5. Only the y of the resulting point is used
      // as the level.
      const float t = (now - m.m_fStartTime) * m.m_fTimeScale;
      m.m_fOutput = bezier(t, m.m_aCurve[0], m.m_aCurve[1], m.m_aCurve[2], m.m_aCurve[3]).y;
      bSend = true;
    } else {
      m.m_fOutput = 0.0f;
      // True in the first frame after the end: with an end at 12.00 and a step of 0.016, the time
      // 12.010 still sends the zero, but 12.026 does not. The test against the start keeps a motor
      // whose curve lies in the future from sending.
      if (now > m.m_fStartTime && dt >= now - m.m_fEndTime) bSend = true;
    }
  }
  // Both levels go out in one call, so a running curve on one motor also sends the current level,
  // zero if idle, of the other.
  if (bSend) TWXInputSetState(m_Rumble.m_aMotors[0].m_fOutput, m_Rumble.m_aMotors[1].m_fOutput);
}

int GameApp::GetCurrentControllerPort() { return 0; }

void GameApp::SetMousePoint(EVec2) {}

void GameApp::ValidateGraphics() {}

bool GameApp::CreateSaveGame(const char*, unsigned, unsigned, char*, int, bool) { return false; }

bool GameApp::DeleteSaveGame(const char*) { return true; }

void GameApp::GetSavedGamesDirectory(EArray<EString>& out) {
  gFile->GetDirectory(out, "Workresource\\SavedGames", "*.csv", kFILELOC_ReadPaths);
}

void GameApp::SetWindowActive(bool) {}

void GameApp::DoInstallation() {}

void GameApp::displayMissingControllerError() {}

void GameApp::checkControllerAcknowledge() {}

bool GameApp::areControllersIdle() { return false; }

// Adds the time since m_dPlayTimeBase to the player's saved statistic: 3600 saved, a base of 100
// and an elapsed time of 160 give 3660. Without a player or its script object the saved part
// counts as zero. The sum is made in double and narrowed only at the end.
float GameApp::GetPlayedTimeSecs() {
  float fStat = 0.0f;
  EScriptObject* pPlayer = m_pPlayer ? m_pPlayer->GetScriptObject() : nullptr;
  if (pPlayer) pPlayer->GetTableValue("stats.fTimePlayed", fStat);
  return (float)(fStat + GetSimElapsedTime() - m_dPlayTimeBase);
}

// Indexed directly by EGameLanguage, so the order here has to match that enumeration, and a new
// language needs an entry in both.
static const char* const szLanguages[] = {"English", "French", "German", "Nonsense"};

const char* EAppLevel::GetLanguageString(EGameLanguage language) {
  // The cast turns a negative value into a huge one, so this single comparison covers both ends of
  // the range.
  EASSERT((unsigned)language < sizeof(szLanguages) / sizeof(szLanguages[0]));
  return szLanguages[language];
}

// The name is looked up before anything is stored, so a value out of range meets the assertion
// first. A name too long for the buffer is cut and still terminated.
void GameApp::SetLanguage(EGameLanguage language) {
  const char* name = GetLanguageString(language);
  m_eLanguage = language;
  snprintf(m_szLanguage, sizeof(m_szLanguage), "%s", name);
}



// Stops the motors by giving them a flat curve instead of ending the old one. The start time is
// left alone, so a motor whose start has passed counts as running for two more simulated seconds
// and keeps sending zero.
void GameApp::KillRumble() {
  float now = (float)GetSimElapsedTime();
  for (ERumbleMotor& motor : m_Rumble.m_aMotors) {
    motor.m_fEndTime = now + 2.0f;
    motor.m_fTimeScale = 1.0f;
    motor.m_aCurve[0] = EVec2(0.0f, 0.0f);
    motor.m_aCurve[1] = EVec2(0.0f, 0.0f);
    motor.m_aCurve[2] = EVec2(0.0f, 0.0f);
    // The x of 0.01 has no effect on the level, since UpdateRumble reads only y.
    motor.m_aCurve[3] = EVec2(0.01f, 0.0f);
  }
  // Sends the zero levels at once, without waiting for the next frame's update.
  UpdateRumble(1.0f);
}

