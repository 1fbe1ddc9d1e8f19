// The developer switches held by the application (m_DebugHooks): display,
// debug and feature switches, the cycled debug counters, and the last
// important problem message. Every subsystem reads them through AppDebugHooks();
// the debug page, the script debug functions, the preferences file and the
// options menus write them. The members keep the order of the switch list.
#pragma once

#include <cstdint>

#include "TWMath/Vector.h"

class EMeshEntity;

class EDebugHooks {
public:
  // Steps the entity-label mode through 0..2.
  void CycleLabelDisplay() { LabelDisplay = (LabelDisplay + 1) % 3; }
  // Steps the timing page through 0..5.
  void CycleTimingDisplay() { TimingDisplay = (TimingDisplay + 1) % 6; }
  // Steps the collision display mode through 0..3.
  void CycleCollisionDisplay() { CollisionDisplay = (CollisionDisplay + 1) % 4; }
  // Steps the LOD override through 0..4.
  void CycleLODLevelDisplay() { LODOverride = (uint8_t)((LODOverride + 1) % 5); }
  // Steps the debug screen page through its cycle (DebugScreen.cpp).
  void CycleDebugDisplay();
  // Steps the highlighted surface mask forward (direction >= 0) or backward.
  void CycleHighlightedSurface(int iDirection);
  // Steps the trigger or material number of the highlighted field mask.
  void CycleHighlightedSurface2();
  // The scene is drawn as usual in collision display modes 0 and 3.
  bool IsNormalCollisionDisplay() const { return CollisionDisplay == 0 || CollisionDisplay == 3; }

  // Starts the on-screen notice that a problem was written to the log.
  void ShowCheckMessageLogMessage() { CheckMessageLogCountdown = 500; }
  // Keeps at most 127 characters of the text.
  void SetLastImportantMessage(const char* szText);
  const char* GetLastImportantMessage() const { return m_szLastImportantMessage; }

  // The pages of CycleDebugDisplay in their order (22 entries).
  static const int s_aDebugDisplayCycle[22];

  int DebugDisplay = 0;
  int CollisionDisplay = 0;
  int LabelDisplay = 0;
  int TimingDisplay = 0;
  bool ShowCollisionTree = false;
  bool ShowCollisionSpheres = false;
  bool invulnerable = false;
  bool ShowTargets = false;
  bool ShowHealthText = false;
  bool ShowWireframe = false;
  bool ShowCollisionWireframe = false;
  bool ShowSkeletons = false;
  bool ShowSkeletonsOnly = true;
  bool ShowNormals = false;
  bool ShowBases = false;
  bool ShowLightVectors = false;
  bool ShowDomains = false;
  bool ShowScene = true;
  bool ShowLights = true;
  bool ShowAmbientLight = true;
  bool ShowDiffuseLight = true;
  bool ShowSpecularLight = true;
  bool ShowDynamicLights = true;
  bool ShowReflections = true;
  bool ShowLightmaps = true;
  bool ShowBumpmaps = true;
  bool ShowGlossmaps = true;
  bool ShowParticles = true;
  bool ShowDistributions = false;
  bool ShowParticleAffectors = false;
  bool ShowSprites = true;
  bool ShowSkyBox = true;
  bool ShowTriggerVolumes = false;
  bool ShowFocusNode = false;
  bool ShowCameraPaths = false;
  bool ShowHalos = true;
  bool ShowGlare = true;
  bool ShowAuroras = true;
  bool ShowShadows = true;
  bool ShowFresnel = true;
  bool ShowDecals = true;
  bool ShowDynamicDecals = true;
  bool ShowBinaryAlpha = true;
  bool ShowMonitors = true;
  bool ShowVisibilityTree = false;
  bool ShowWater = false;
  bool ShowAuras = true;
  bool ShowDetailMaps = true;
  bool ShowRenderSplines = true;
  bool ShowLightTrails = true;
  bool ShowCharacters = true;
  bool ShowLineCollision = false;
  bool ShowDistortion = true;
  bool ShowTransparent = true;
  bool ShowBlendShapes = true;
  bool ShowPerPixelLighting = true;
  bool ShowRenderPatches = true;
  bool ShowDistantGeometry = true;
  bool ShowLookAt = false;
  bool DebugLights = false;
  bool DebugDynamicLights = false;
  bool DebugBaseTextures = false;
  bool DebugLayerTextures = false;
  bool DebugBlendTextures = false;
  bool DebugBumpmaps = false;
  bool DebugGlossmaps = false;
  bool DebugGlare = false;
  bool DebugGlareMasks = false;
  bool DebugDecals = false;
  bool DebugShadows = false;
  bool DebugShadowReceivers = false;
  bool DebugBlendShapes = false;
  bool DebugSwitchLights = false;
  bool DebugReflections = false;
  bool DebugFresnel = false;
  bool DebugMeshFrags = false;
  bool DebugMeshTextures = false;
  bool DebugTristrips = false;
  bool DebugDuplicates = false;
  bool DebugNavPath = false;
  bool DebugTK = false;
  bool DebugDetailMaps = false;
  bool DebugTextureDensity = false;
  bool DebugSurfaceGradient = false;
  bool DebugDistortion = false;
  bool DebugCameraAlpha = false;
  bool DebugLightRange = false;
  bool DebugInfluences = false;
  bool DebugDetailCulling = false;
  bool DebugLightVisibility = false;
  bool DebugLightBlocks = false;
  bool DebugAlphaBlend = false;
  bool DebugAdditiveBlend = false;
  bool DebugEdgeAlpha = false;
  bool DebugAuras = false;
  bool DebugLightTrails = false;
  bool DebugNormals = false;
  bool DeadLSOBreak = false;
  bool DebugBases = false;
  bool DebugTextureReduction = false;
  bool DebugPathAI = false;
  bool DebugDistantGeometry = false;
  bool HideMissingLightmaps = false;
  bool AutoSurfaceGradient = false;
  bool VisibilityTesting = true;
  bool VisibilityTree = true;
  bool PrecomputedLighting = true;
  bool LightCaching = true;
  bool LightDistanceCulling = true;
  bool LightVisibility = true;
  bool LitReflections = true;
  bool DetailCulling = true;
  bool ScissorsRegions = true;
  bool CameraPositionSpring = true;
  bool CameraRotationSpring = true;
  bool CameraGroundSpring = true;
  bool CameraAlternateSpring = false;
  bool CameraInvertRotateX = false;
  bool CameraInvertRotateY = true;
  bool CameraInvertFirstPerson = false;
  bool CameraCollisions = true;
  bool CameraLineOfSight = true;
  bool CameraScriptMods = true;
  bool CameraHighResSim = false;
  bool CameraTargetBox = false;
  bool CameraSurfaceGradient = true;
  bool CameraAlpha = true;
  bool SimpleDebugCombo = false;
  bool Rumble = true;
  bool RumbleSaved = false;
  bool Subtitles = false;
  bool AllowDebugDisplay = true;
  bool CompressBumpmaps = false;
  bool AutoReduceTextures = false;
  bool AutoReduceBreak = true;
  bool NPCDebug = false;
  bool ScreenShotRequested = false;
  bool ScreenShotHighRes = false;
  bool ScreenShotWithSprites = false;
  bool MovieCapture = false;
  bool ShowBuildText = true;
  bool SyncFrameRate = true;
  bool FullSceneAntialias = true;
  bool TripleBuffering = false;
  bool DirectOverlays = false;
  bool AnisotropicFiltering = true;
  bool CaptureEnvironmentMapRequested = false;
  bool RefreshVertexShadersRequested = false;
  bool RefreshPixelShadersRequested = false;
  bool TimingFlag = true;
  bool UseTriCache = true;
  bool FreezeBillboardMatrices = false;
  bool UseAnimatedBoundingBoxes = true;
  bool ABBUsePrimaryBoneOnly = true;
  bool ShowMeshBoundingBoxes = false;
  bool HideEntities = false;
  bool TraceLookTargets = true;
  bool LazyUpdateParticles = true;
  bool NoHUD = false;
  bool AttractMode = false;
  bool SortTimersByHierTime = true;
  bool CameraZLock = true;
  bool SoftwareVerts = false;
  bool CompressAnimQuats = false;
  bool CompressAnimKeys = false;
  bool SparseDebug = false;
  bool PrintMemDump = false;
  bool HideContentWarnings = false;
  bool PlayerOnly = false;
  bool DumpActiveAffectors = false;
  bool DumpActiveColliders = false;
  bool LockSimPosition = false;
  bool DebugInput = true;
  bool MakingPackfiles = false;
  bool DebugLuaDeadRef = false;
  bool FirstHalfDemo = false;
  bool NonsenseLanguage = false;
  bool ReplaceButtonWithAction = false;
  bool ShowPrimaryBindingOnly = true;
  bool ShowGoalPopups = true;
  bool SimpleShading = false;
  bool SmartCamera = true;
  bool CameraAltitudeDampening = true;
  unsigned HighlightedSurface = 1;
  int HighlightedMaterial = 0;
  int HighlightedTrigger = 0;
  uint8_t LODOverride = 0;
  uint8_t TimingWidth = 1;
  float GameSpeed = 1.0f;
  float SavedGameSpeed = 1.0f;
  float OneTick = 0.0f;
  bool DebugPaused = false;
  float MinFrameTimeMS = 0.0f;
  float MaxFrameTimeMS = 56.0f;
  int EnvironmentMapSize = 0;
  float EnvironmentMapParam = 0.0f;
  float MaxScriptTime = 0.0f;
  float ScriptDisplayTime = 0.1f;
  float PosKeysErrorLevel = 1.1f;
  float RotKeysErrorLevel = 0.3f;
  EVec3 LockedSimPosition = EVec3(0.0f, 0.0f, 0.0f);
  int CheckMessageLogCountdown = 0;
  char m_szLastImportantMessage[128] = {};
  EMeshEntity* AnimDisplayEntity = nullptr;

  // Read by mesh entities: the entity axes / collision-sphere view (1 and 2
  // draw axes, 1 also spheres), skinned meshes hidden, and static light
  // blocks recomputed every frame.
  int m_iDebugGeometryMode = 0;
  bool m_bHideSkinnedMeshes = false;
  bool m_bRecomputeStaticLighting = false;

private:
  // The user's subtitle and HUD settings, kept while the page cycle is away
  // from page 0.
  bool m_bCycleSaved = false;
  bool m_bSavedSubtitles = false;
  bool m_bSavedNoHUD = false;
};

// The running application's switches (GameApp::m_DebugHooks); null while
// there is no application.
// Kept by the assignment of gGameApp (Game/GameApp.h); read inline, as the
// engine reaches it in its inner loops.
extern EDebugHooks* g_pAppDebugHooks;
inline EDebugHooks* AppDebugHooks() { return g_pAppDebugHooks; }
