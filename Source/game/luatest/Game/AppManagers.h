// The managers and services the engine's subsystems look up in the
// application: the renderer and the sound manager, the scene, texture,
// light, mesh-fragment, effect and debug-drawing managers, the animation,
// path and dialogue managers, the menus, the user interface and its HUD,
// and the recorders. The application
// makes and deletes them (GameApp derives from this); a pointer is null
// until start-up or rendering makes its manager.
#pragma once

#include "TWUtil/Array.h"

class E2DLinesManager;
class ELoadSaveGame;
class ESayLineDisplayManager;
class EScreenFade;
class EScriptSpriteManager;
class EScriptTextManager;
class EBlendAnimManager;
class EDebugLineManager;
class EDebugManager;
class EDebugTriManager;
class EDecalManager;
class EDialogManager;
class EDialogueManager;
class EEventAnimManager;
class EFreezeManager;
class EGameShaders;
class EGameTextureManager;
class EHaloManager;
class ELightManager;
class ELightTrailManager;
class EMeshFragManager;
class EMessageBoxManager;
class EParticleManager;
class EPersistentHUD;
class EPathAIManager;
class EPathManager;
class EPsiBlastManager;
class ERecordPlayback;
class ERenderer;
class ERenderPatchManager;
class ERenderSplineManager;
class ESceneManager;
class EScriptVM;
class ESoundManager;
class ESpriteManager;
class EText3DManager;
class ETutorialBoxManager;
class EUIMenu;
class EUserInterfaceManager;
class EWaterManager;

class EAppManagers {
public:
  ESceneManager* GetSceneManager() { return m_pSceneManager; }
  EFreezeManager* GetFreezeManager() { return m_pFreezeManager; }
  EGameTextureManager* GetGameTextureManager() const { return m_pGameTextureManager; }
  EGameShaders* GetGameShaders() const { return m_pGameShaders; }
  EMeshFragManager* GetMeshFragManager() const { return m_pMeshFragManager; }
  ELightManager* GetLightManager() const { return m_pLightManager; }
  EHaloManager* GetHaloManager() const { return m_pHaloManager; }
  EParticleManager* GetParticleManager() const { return m_pParticleManager; }
  EDecalManager* GetDecalManager() const { return m_pDecalManager; }
  ERenderPatchManager* GetRenderPatchManager() const { return m_pRenderPatchManager; }
  ERenderSplineManager* GetRenderSplineManager() const { return m_pRenderSplineManager; }
  EWaterManager* GetWaterManager() const { return m_pWaterManager; }
  EBlendAnimManager* GetBlendAnimManager() { return m_pBlendAnimManager; }
  EPathManager* GetPathManager() { return m_pPathManager; }
  EDebugManager* GetDebugManager() { return m_pDebugManager; }
  ERecordPlayback* GetRecordPlayback() { return m_pRecordPlayback; }
  EUIMenu* GetUIMenu() { return m_pUIMenu; }
  ELoadSaveGame* GetSaveLoadInterface() { return m_pSaveLoadInterface; }
  // Memory in use (what the renderer holds) and in total, in bytes; their
  // difference is free memory.
  virtual void GetRetailMemState(float& used, float& total) = 0;
  // The script interpreter's host and the dialogue boxes, owned by the
  // application itself.
  virtual EScriptVM* GetScriptVM() = 0;
  virtual EDialogManager* GetDialogManager() = 0;
  // The user interface (HUD, pop-ups and menus' state), a part of the
  // application itself (read inline: the HUD asks for it for every sprite).
  EUserInterfaceManager& GetUserInterface() { return *m_pUserInterface; }

  // The application's own user interface, set by its constructor.
  EUserInterfaceManager* m_pUserInterface = nullptr;
  ERenderer* m_pRenderer = nullptr;
  ESoundManager* m_pSoundManager = nullptr;
  enum { kNUM_STARTUP_SOUND_CUES = 40 };
  // The cues engine code plays, in the order of GameSound.cpp's cue table
  // ("DoubleJumpBubble" first).
  unsigned m_auStartupSoundCues[kNUM_STARTUP_SOUND_CUES] = {};
  ESceneManager* m_pSceneManager = nullptr;
  EFreezeManager* m_pFreezeManager = nullptr;
  // Made when rendering starts.
  EGameTextureManager* m_pGameTextureManager = nullptr;
  // What the texture manager keeps in the application: the run-time texture
  // reductions so far, and the game textures of the player model with the
  // sum of their sizes.
  unsigned m_dwTextureReductions = 0;
  EArray<unsigned int> m_aPlayerModelTextures;
  unsigned m_dwPlayerModelTextureBytes = 0;
  EGameShaders* m_pGameShaders = nullptr;
  EMeshFragManager* m_pMeshFragManager = nullptr;
  EDebugLineManager* m_pDebugLineManager = nullptr;
  EDebugTriManager* m_pDebugTriManager = nullptr;
  ELightManager* m_pLightManager = nullptr;
  EHaloManager* m_pHaloManager = nullptr;
  ESpriteManager* m_pSpriteManager = nullptr;
  EText3DManager* m_pText3DManager = nullptr;
  ELightTrailManager* m_pLightTrailManager = nullptr;
  // The frame's particle emitters: initialised by InitRender, shut down and
  // deleted when rendering is released.
  EParticleManager* m_pParticleManager = nullptr;
  EDecalManager* m_pDecalManager = nullptr;
  ERenderPatchManager* m_pRenderPatchManager = nullptr;
  ERenderSplineManager* m_pRenderSplineManager = nullptr;
  EWaterManager* m_pWaterManager = nullptr;
  // Made at start-up.
  EBlendAnimManager* m_pBlendAnimManager = nullptr;
  EEventAnimManager* m_pEventAnimManager = nullptr;
  EDialogueManager* m_pDialogueManager = nullptr;
  EPathManager* m_pPathManager = nullptr;
  EPathAIManager* m_pPathAIManager = nullptr;
  EDebugManager* m_pDebugManager = nullptr;
  EUIMenu* m_pUIMenu = nullptr;
  EMessageBoxManager* m_pMessageBoxManager = nullptr;
  ETutorialBoxManager* m_pTutorialBoxManager = nullptr;
  ERecordPlayback* m_pRecordPlayback = nullptr;
  ELoadSaveGame* m_pSaveLoadInterface = nullptr;
  // The script-driven screen overlays: the fade, the said lines, sprites,
  // 2D lines and texts.
  EScreenFade* m_pScreenFade = nullptr;
  ESayLineDisplayManager* m_pSayLineDisplayManager = nullptr;
  EScriptSpriteManager* m_pScriptSpriteManager = nullptr;
  E2DLinesManager* m_p2DLinesManager = nullptr;
  EScriptTextManager* m_pScriptTextManager = nullptr;
  // The psi blasts and the HUD's quick-pick buttons; null until they exist.
  EPsiBlastManager* m_pPsiBlastManager = nullptr;
  EPersistentHUD* m_pPersistentHUD = nullptr;
  // The HUD is hidden (the script function "HideHUD", the keypad and the
  // menu mode set it): the power buttons, with the HUD's hide-all the rest.
  bool m_bHideHUD = false;

protected:
  ~EAppManagers() = default;
};

// The running application's managers; null while there is no application.
// Kept by the assignment of gGameApp (Game/GameApp.h); read inline, as the
// engine reaches it in its inner loops.
extern EAppManagers* g_pAppManagers;
inline EAppManagers* AppManagers() { return g_pAppManagers; }
