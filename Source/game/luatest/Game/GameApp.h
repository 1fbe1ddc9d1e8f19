// The application object: owns the game's managers and runs start-up,
// frames and shut-down.
#pragma once

#include <cstdarg>

#include "DialogManager/DialogManager.h"
#include "Game/AppCameras.h"
#include "Game/AppControls.h"
#include "Game/AppFrontEnd.h"
#include "Game/AppInput.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppSound.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/CameraChannel.h"
#include "Game/ControlHandler.h"
#include "Game/DebugScreen.h"
#include "Game/FigmentControlHandler.h"
#include "Game/FrameClock.h"
#include "Game/GamePassState.h"
#include "Game/GameRender.h"
#include "Game/GameSessionState.h"
#include "Game/GameSettings.h"
#include "Game/LinkedShaders.h"
#include "Game/UI/UserInterfaceManager.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Rect.h"
#include "TWMath/BoundingBox.h"
#include "TWMath/Matrix.h"
#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/List.h"
#include "TWUtil/String.h"
#include "UnixMain/UnixMain.h"

class DisplayTextHelper;
class ELanguageInfo;
class EProfilerStats;
class EFileReader;

// The subsystem-initialised flags of the application.
enum EGameSubsystem {
  kSUBSYSTEM_Entity = 1,
  kSUBSYSTEM_Lua = 2,
  kSUBSYSTEM_UIMenu = 4,
  kSUBSYSTEM_ControlHandler = 8,
};

EGameLanguage GetDefaultGameLanguage();

// The cubic Bezier point of four control points at t, in single precision.
EVec2 bezier(float t, const EVec2& p0, const EVec2& p1, const EVec2& p2, const EVec2& p3);

// The application owns the parts the engine's subsystems reach through the
// small headers (the clock, cameras, render state, managers, world, level
// state, control handlers, text, input, front end and sound) and keeps
// their names; its own state is in GamePassState.h and GameSessionState.h.
class GameApp : public EFrameClock, public EAppCameras, public EAppRenderState, public EAppManagers,
                public EAppWorld, public EAppLevel, public EAppControls, public EAppText, public EAppInput,
                public EAppFrontEnd, public EAppSound, public EGamePassState, public EGameSessionState {
public:
  GameApp();
  virtual ~GameApp();

  virtual bool StartUp(void* data);
  virtual bool Shutdown();
  virtual bool InitFrame();
  virtual bool InGameMenuInitFrame();
  virtual bool RenderFrame();
  virtual bool InGameMenuRenderFrame();
  virtual bool EndFrame();
  virtual bool InitRender(void* data);
  virtual void ShutdownRender();
  // Control handlers (GameServices.cpp).
  bool SetControlHandler(CONTROL_HANDLER_TYPE eType, void* pData) override;
  void SetUIControlHandler(CONTROL_HANDLER_TYPE eType) override;
  EControlHandler* GetControlHandlerByType(CONTROL_HANDLER_TYPE eType) override;
  // Pauses the controls under the fly, script and map cameras.
  void SetControlsFromCurrentCamera();
  virtual bool InitInput(void* data);
  virtual bool IsJoystickPresent(unsigned short port);
  virtual void UpdateInput(Input* input, Input* debugInput);
  virtual void UpdateRumble(float dt);
  virtual int GetCurrentControllerPort();
  void SetMousePoint(EVec2 point) override;
  virtual void ValidateGraphics();
  virtual bool CreateSaveGame(const char* name, unsigned mode, unsigned unused, char* folder, int folderSize,
                              bool profile);
  virtual bool DeleteSaveGame(const char* name);
  virtual void GetSavedGamesDirectory(EArray<EString>& out);
  virtual void SetWindowActive(bool active);
  virtual void DoInstallation();
  virtual void displayMissingControllerError();
  virtual void checkControllerAcknowledge();
  virtual bool areControllersIdle();

  // Raises a fatal error when the flag is already in the requested state.
  void SetInitialized(EGameSubsystem eSubsystem, bool bValue);
  // True when all the given flags are set.
  bool IsInitialized(unsigned dwSubsystems) const {
    return (m_dwInitializedSubsystems & dwSubsystems) == dwSubsystems;
  }

  void InitLua();
  void InitLua2();
  void ShutdownLua();
  void InitControlHandlers();
  void InitEntities();
  void ShutdownEntities();
  // The domains under the scene's root: "MainGame" (active) holding "Level",
  // "SkyBox", and "Inventory" holding "InvItems".
  void BuildDomainTree();
  // The context lines that a fatal report can print.
  static void DumpGameContext();
  static void OnNonfatalProblem(const char* szMessage);

  // The frame (see GameApp.cpp).
  void ResetFrame();
  void PreprocessRenderManagers();
  void ResetRenderStatistics();
  void InitDbgCollideStats();
  void DelayedDelete(EEntity* pEntity) override;
  void DelayedDelete(EScriptObject* pObject) override;
  void CleanupDestroyedEntities(bool bUnused) override;
  void CleanupReferences();
  // One simulated frame of the entities of the domain's subtree.
  void SimulateFrame(EDomain* pDomain);
  // Every mesh entity's option fades and camera fade, once the cameras
  // have moved for the frame.
  void UpdateVisuals(EDomain* pDomain);
  // True when the active or the user-interface handler has the type.
  bool InControlHandler(CONTROL_HANDLER_TYPE eType);
  virtual bool ProcessGlobalInput(Input& input);
  virtual bool ProcessDebugInput(Input& input);
  void HandleApplicationSwitchMessageBox();

  // Scene rendering (GameRender.cpp).
  bool BoxVisible(const EBox3& box, EVisibilityCache* pCache = nullptr, bool bRelative = false) const override;
  float NearestViewDistance(const EBox3& box) override;
  float LargestPixelDiagonal(const EBox3& box) override;
  // Bit 0 vertical sync, bit 1 antialiasing, bit 2 the third display flag.
  unsigned GetIdealRendererFlags();
  void SetClairvoyanceTarget(EMeshEntity* pEntity, bool bMoveCamera = false) override;
  EMeshEntity* GetClairvoyanceTarget() const { return m_pClairvoyanceTarget; }
  // Everything InitRender and the screen targets made, short of the
  // renderer itself; ShutdownRender then takes the renderer down.
  void releaseRenderResources();
  void CreateScreenTargetTextures();
  void ReleaseScreenTargetTextures();
  // Fills the viewport (or, with the scissor switch, the rectangle) with a
  // colour, leaving depth alone; the stencil clear sets the stencil to 0.
  void RenderColorClear(const EVec4& colour, const ERect* pRect = nullptr) override;
  void RenderStencilClear(const ERect* pRect = nullptr);
  // An invisible camera-facing quad, or the unit box under the transform,
  // drawn inside a visibility test with the query id; returns what the test
  // gives, 0 without drawing while visibility tests are off.
  int RenderVisibilityTestQuad(const EVec3& vPosition, float fSize, int iQueryId, bool bDepthTest);
  int RenderVisibilityTestBox(const EMat4& mTransform, int iQueryId, bool bDepthTest) override;
  void RenderUnitScreenTri() override;
  void RenderUnitWorldQuad();
  void RenderUnitWorldBox();
  unsigned createUnitScreenTriVB();
  unsigned createUnitWorldQuadVB();
  unsigned createUnitWorldBoxVB();
  unsigned createLuminTexture(float fValue);
  unsigned createZeroAlphaTexture();
  unsigned createNullBumpmapTexture();
  unsigned createDebugTexture();
  unsigned createNormalizationCubemap(unsigned dwEdge);
  // Shader passes of the render set-up (GameShaderPasses.cpp): one colour
  // through the render camera, and the vertex colours times a colour
  // through the render camera.
  void SetShaderConstantColor(const EVec4& colour) override;
  void SetShaderDiffuseColor(const EVec4& colour) override;
  void RenderSceneOverlays();
  void RenderSpriteOverlays();
  // The frame (GameFrame.cpp): the update's render requests, the main
  // scene pass, the channel monitors and occlusion queries, frame copies.
  void RequestRenderFrame();
  bool RenderSceneGeometry();
  void requestRenderMonitors();
  void renderMonitorsToTexture();
  void UpdateVisibilityQuerys();
  // Visible / total pixels pinned to 0..1; 0 when the total is 0.
  static float QueryVisibleRatio(unsigned total, unsigned visible);
  // 1 to 4 for a texture named "..._ch1." to "..._ch4.", else -1.
  static int ConvertNameToMonitorChannel(const char* szTextureName);
  // The channel's texture size from the texture (0: 128 x 128).
  void SetMonitorChannelDimensions(int iChannel, unsigned hTexture);
  void ReleaseChannelTextures();
  void CopyFrameBuffer();
  void RerenderFrame();
  // Blits (GameBlits.cpp): a target of -1 is the screen, a source of -1
  // the screen's picture. Offsets and scissors are in target pixels.
  void BlitTextureFiltered(uint32_t hTexture, int iTarget, int eBlendMode, unsigned eFilter, const EVec2* pOffset,
                           const EVec2* pScale, const EVec4* pColour, const struct ERect* pScissor) override;
  void BlitTextureAveraged(const unsigned ahTextures[4], int iTarget, int eBlendMode, const EVec4* pColour);
  void BlitTextureAlphaMasked(uint32_t hTexture, int iTarget, uint32_t hMask, int eBlendMode,
                              const EVec4* pColour) override;
  void BlitTextureDistorted(uint32_t hTexture, int iTarget, int eBlendMode, uint32_t hDistortion, const EVec2& scroll,
                            float fStrength, const struct ERect* pScissor);
  void BlitTextureCubemap(uint32_t hTexture, uint32_t hCubemap, int eFace);
  void CreateDownsampledZBuffer();
  // Flag 4: the screen image supplies the offsets; flag 8: no stencil mask.
  void ApplyDistortionToScreen(unsigned dwFlags, float fStrength, const EVec3& colour,
                               const struct ERect* pScissor) override;

  EScriptVM* GetScriptVM() override { return &m_ScriptVM; }
  EPlayerEntity* GetPlayer1() override;
  EThoughtBubbleEntity* GetThoughtBubble1() override;
  EDialogManager* GetDialogManager() override { return &m_DialogManager; }
  // Cameras and channels (GameCameraChannels.cpp).
  ECamera* GetCamera(int dwCameraIndex) override;
  ECameraChannel& GetCameraChannel(int dwChannelIndex) override;
  void AssignCameraToChannel(int dwCameraIndex, int dwChannelIndex) override;
  void AssignCameraToChannel(ECamera* pCamera, int dwChannelIndex) override;
  void SetCameraType(int dwCameraIndex, CAMERATYPE eType) override;
  void SetCameraType(ECamera* pCamera, CAMERATYPE eType) override;
  void DumpEntityInfo() override;
  void UpdateMemoryTracking();
  const char* GetBuildString() const { return *m_sBuildString; }
  const char* GetLevelFilter() const override { return *m_sLevelFilter; }
  void SetLevelFilter(const char* szFilter) override { m_sLevelFilter = szFilter; }

  void SetLanguage(EGameLanguage language);

  // Localised text (LocalizedText.cpp).
  void LoadLocalizedTextBank(const char* szGroup) override;
  void UnloadLocalizedLevelTextBank();
  char* InternalLookupLinecode(const char* szCode);
  char* LookupLocalizedString(const char* szText) override;
  void ReplaceButtonTokens(char* szText) override;

  // Input recording and playback (RecordPlayback.cpp).
  // The frame's real step: from the clock (and recorded when recording) or
  // from the recording being played back, which then also gives the input.
  void LatchRealFrameTime();
  // The frame's live read of the input devices into m_Input (see
  // RecordPlayback.cpp).
  void ReadLiveInput();

  // Level requests.
  void RequestNewLevel(const char* szPath, bool bUnused) override;
  bool LevelSceneExists(const char* szPath) override;
  void ReturnToStartMenu() override;
  // Levels (GameLevel.cpp). loadLevel serves the pending request, first
  // taking the running level down; unloadLevel takes it down.
  void loadLevel();
  void unloadLevel();
  // Rebuilds the script interpreter and the entities, keeping the scripts'
  // saveable state.
  void RebootLuaAndEntities();
  // The level pack "PCLevelPackFiles/<name>.ppf" (or "common") and the
  // animation pack beside it: true when the level pack was read;
  // *pbSceneLoaded tells whether its scene loaded.
  bool LoadPackFile(const char* szName, bool bCommon, bool* pbSceneLoaded = nullptr);
  bool ReadLevelPack(EFileReader& reader, bool bCommon, bool* pbSceneLoaded);
  // The texture, mesh and script packs of the name; the script pack's result.
  bool LoadIndividualPackFiles(const char* szName, bool bCommon);
  bool SetSkyBox(const char* szScenePath, unsigned slot) override;
  void SetActiveSkyBox(unsigned slot) override;
  void processLevelFigments();
  void RegisterSplineFigment(const char* szData) override;
  // The asset step after each rendered frame (GameServices.cpp).
  void ui_assetSwap();
  void SetDelayedStartMusic() override;
  void SetDelayedStartAmbFx() override;
  void ShowDebugMemory() override;
  void ShowMemoryDumpInfo();
  // How the unload's sound fade waits between its steps (milliseconds);
  // benchmarks put a function that returns at once.
  static void (*sm_pfnLevelFadeSleep)(unsigned ms);

  // Profile options into the running game (GameGlobalInput.cpp).
  void RefreshAllSettings();
  void RefreshGlobalSettings();
  void RefreshInputSettings();
  void RefreshGraphicsSettings() {}
  void RefreshSoundSettings();

  // Hidden button codes: six presses while both flippers are held.
  void UpdateCheatCodes(Input* input);
  void AddCheatInput(unsigned char slot);

  // Application services (GameServices.cpp).
  bool AllowCameraScriptMods() override;
  // Fresh cameras and channels for a level.
  void ResetCameras();
  void OverrideIngameLoading(bool bOn) override;
  bool RendererInputCallback() override;
  void InvalidateCachedData() override;
  void InitClairvoyanceCloud(EVec4 colour) override;
  void ExitClairvoyanceCloud() override;
  ELineParticleEntity* CreateClairvoyanceCloudEmitter();

  CONTROL_HANDLER_TYPE GetControlHandlerType() override;
  float GetPlayedTimeSecs() override;
  void KillRumble() override;

  // The listener at the camera or the player (GameSound.cpp).
  void UpdateSoundListener();

  // Full-screen movies (VERirezo/MoviePlayer.cpp).
  bool PlayVideo(const char* szName, VideoSkipCallback pfnSkip, bool bUnused, float fVolumeScale, uint32_t dwUnused,
                 bool bRunSoundManager) override;
  bool PlayVideoFromMemory(const void* pData, VideoSkipCallback pfnSkip, bool bUnused, float fVolumeScale,
                           uint32_t dwUnused, bool bRunSoundManager) override;
  bool playVideoZoet(const void* pNameOrData, VideoSkipCallback pfnSkip, bool bUnused, float fVolumeScale,
                     uint32_t dwUnused, bool bRunSoundManager, bool bFromMemory);
  // Draws the whole texture over the target (-1: the back buffer) at the
  // offset, sized as the target times the scale.
  void BlitTexture(uint32_t hTexture, int iTarget, int eBlendMode, const EVec2* pOffset, const EVec2* pScale,
                   const EVec4* pColour, float fAlphaScale, const struct ERect* pScissor, bool bTexTransform) override;

  EDebugHooks m_DebugHooks;
  EGraphicsSettings m_GraphicsSettings;
  ESoundSettings m_SoundSettings;

  // Sound start-up (GameSound.cpp): the manager, the bank files, the banks
  // of a level, the cues engine code plays.
  void InitSound(void* pData);
  void InitSoundFiles(void* pData);
  void LoadSoundData(const char* szLevel, bool bLoad, bool bBySubstring) override;
  void ShutdownSound();
  ELanguageInfo* m_pLanguageInfo;
  EProfilerStats* m_pProfilerStats;
  EUserInterfaceManager m_UserInterface;
  EDialogManager m_DialogManager;
  EScriptVM m_ScriptVM;

  // Per-frame and flag state.
  EString m_sLevelFilter;
  EString m_sBuildString;
  bool m_bSoundPositionCameraRelative;
  bool m_bSoundOrientationCameraRelative;
  bool m_bMenuFrame;
  unsigned m_dwInitializedSubsystems;

  // Textures (GameRenderResources.cpp).
  void GetRetailMemState(float& used, float& total) override;
  // Procedural textures made when rendering starts; renderer handles or 0.
  unsigned createErrorTexture();
  unsigned createExponentTexture();

  // The shader library (GameShaders.cpp): made by InitShaders, released by
  // ShutdownRender; its refresh requests are served by the next RenderFrame.
  bool InitShaders();
  void SyncShaderDrawState() override;
  // Pieces of the level sequence.
  void levelMemoryReport(const char* szWhen, const char* szRule);
  void sampleLoadStatistics(int iPair);
  void stopMenuMusic();
  void fadeOutLevelSound();
  void purgeLevelSound();
  // Points particle drawing at the application's passes, transforms, screen
  // targets and camera (the application in gGameApp).
  static void ConnectParticleRenderHooks();

  // Fonts, sprites and 3D text (GameFonts.cpp). Fonts are numbered from 1.
  unsigned LoadFont(const char* szPath) override;
  void DeleteFonts();
  // The four fonts of start-up: Bagel (the main font), Arial, Tahoma and
  // ZolNotebook.
  void LoadStartUpFonts();
  __attribute__((format(printf, 5, 6))) void DisplayText(unsigned font, unsigned x, unsigned y,
                                                         const char* szFormat, ...) override;
  void DisplayTextv(unsigned font, unsigned x, unsigned y, const char* szFormat, va_list args);
  // The frame's debug drawing (GameDebugDraw.cpp): the current camera's
  // targets and paths, the light displays, the build text with its memory
  // bar and the notice that points to the message log.
  void requestRenderDebugDrawing();
  // The debug pages (DebugPages.cpp): the page chosen by DebugDisplay,
  // written through the writer.
  void requestRenderDebugScreen(DisplayTextHelper& text);
  void ShowDebugWarnings(DisplayTextHelper& text, bool bAlways);
  void ShowTesterImportantData(DisplayTextHelper& text);
  void ShowDebugContent(DisplayTextHelper& text);
  void ShowDebugItemCounts(DisplayTextHelper& text);
  void ShowDebugMemory(DisplayTextHelper& text, bool bFull);
  void ShowDebugMemoryDeltas(DisplayTextHelper& text);
  void ShowDebugPerformance(DisplayTextHelper& text);
  void ShowDebugSound(DisplayTextHelper& text);
  void ShowDebugEvents(DisplayTextHelper& text);
  void ShowDebugScripts(DisplayTextHelper& text);
  void ShowDebugNetwork(DisplayTextHelper& text);
  void ShowDebugAnimCompression(DisplayTextHelper& text);
  void ShowDebugTimer(DisplayTextHelper& text);
  void ShowDebugPhysics(DisplayTextHelper& text);
  void ShowDebugPlayer(DisplayTextHelper& text);
  void ShowDebugCamera(DisplayTextHelper& text);
  void ShowDebugAnim(DisplayTextHelper& text);
  void ShowDebugBlendAnim(DisplayTextHelper& text);
  void ShowDebugParticles(DisplayTextHelper& text);
  void ShowDebugPathInfo(DisplayTextHelper& text);
  void ShowDebugPathAIInfo(DisplayTextHelper& text);
  // Zeroes the per-frame animation, blend and particle counters that the
  // debug pages show, once at the start of every frame.
  static void ResetDebugFrameCounters();
  // One "STAT" gameplay record per second of simulated time, once the
  // player moved more than 5 units since the last one.
  void logGameplayStatus();
  // Texts on meshes.
  void AddProceduralTextOnMeshEntity(EMeshEntity* pEntity, const char* szText, EVec4 vColor, EVec2 vScale,
                                     float fWidth, float fCenterY) override;
  void UnloadTextMeshTextures() override;
  // Redraws every text into its texture in the main font; called inside a
  // begun render while a level is loaded. The sprites it queues never
  // reach the screen.
  void offscreenDrawAllTextToTextures();
  // Drops the texts whose entity died, with their textures; the others keep
  // their order.
  void removeDeadTextMeshes();
  void deleteTextMeshTexture(unsigned hTexture);
  // Finds the value of the key in a frozen object's edit variables: the
  // text between the next two single quotes, at most size - 1 characters
  // and terminated. False when the key is missing; a missing closing quote
  // or an empty value is traced.
  static bool ReadEditVariable(const char* szVariables, const char* szKey, char* szOut, int iSize);

  // Lights (GameLighting.cpp): the light and halo managers that InitRender
  // makes, and the setters of the lighting values of the fragment being
  // drawn, which also hand them to the passes' draw state.
  void SetLightRigTarget(EMeshEntity* pEntity) override;
  void SetDirectionalLightTarget(const EVec3& v) override;
  void SetDetailTexture(unsigned hTexture) override;
  void SetDetailFactor(const EVec2& v) override;
  void SetAnisotropyLevel(float f) override;
  void SetTexcoordCompressScale(float f) override;
  void createLightManagers();
  void releaseLightManagers();
  // Empties the five lists and the reflection request; the frame starts here.
  void ResetFrameEntityLists();
  // Full-screen effects the scene pass runs (GameScreenEffects.cpp).
  void renderGlareToTexture();
  void renderGlareToScreen(const EVec2* pOffset, const EVec2* pScale);
  void renderAuraToScreen(EMeshEntity* pEntity);
  void renderAurasToScreen();
  void requestRenderPsychedelic();
  void renderPsychedelicToScreen();
  void renderMotionBlurToTexture();
  void renderMotionBlurToScreen();
  void renderClairvoyanceCloud();
  void renderClairvoyanceTint();
  void renderNightvisionFilter(const EVec4& colour, bool bAnimated);
  void renderVolumeFogToTexture();
  void renderVolumeFogToScreen();
  // Reflections, projected shadows and projected lights (GameReflections.cpp).
  void requestRenderReflectors();
  void renderReflections(int iTileColumn, int iTileRow);
  void renderReflection(EMeshEntity* pEntity, int iTileColumn, int iTileRow);
  void renderProjectedShadowsToTexture();
  void renderProjectedLightsToTexture();
  // Developer captures taken inside the frame (GameCaptures.cpp).
  bool CaptureScreenShot();
  bool CaptureHighResTiles();
  bool ConvertTilesToScreenShot(const char* szFileName);
  void CaptureEnvironmentMap(unsigned dwFaceSize, float fBlurExponent);
  // The effect stores (GameEffects.cpp): decals, render patches and
  // splines and water, made and released with rendering; the frame empties,
  // prepares and draws them at fixed points.
  void createEffectStores();
  void releaseEffectStores();
  void ResetEffectStores();
  void PreprocessEffectStores();
  // Scene-pass steps: the water portals before the opaque geometry; the
  // splines and patches after it (again for the downsampled depth); the
  // decals and the water before the transparent geometry; the glowing
  // decals in the glare pass; the halos last.
  void RenderWaterPortals();
  void RenderSplinesAndPatches();
  void RenderDecalsAndWater();
  void RenderGlareDecals();
  void RenderHalos();
  // Level load shrinks the pools (the unload clears the decals and ends the
  // water's level itself).
  void EffectStoresLevelLoaded();
  // Decals on entities that died go.
  void CleanupEffectReferences();
  unsigned GetRopeTexture() override;
  // Mesh-fragment drawing (GameMeshFragViews.cpp).
  unsigned GetMonitorChannelTexture(int iChannel) override;
  void SetLightToModel(const EMat4& m) override;
  static void ReleaseShaderPasses();

protected:
  // The build string "P0602" (with ".minor" when the minor number is set).
  void WriteBuildString(unsigned dwMajor, unsigned dwMinor);
  void initUIMenu();
};

// The running application; null while there is none. It reads and compares
// as a GameApp*; assigning it also points the small headers' accessors
// (AppClock(), AppWorld(), AppDebugHooks() ...) at the application's parts,
// so that the engine reaches each part with one load instead of a call.
class ERunningApp {
public:
  ERunningApp& operator=(GameApp* pApp);
  ERunningApp& operator=(const ERunningApp&) = delete;
  operator GameApp*() const { return m_pApp; }
  GameApp* operator->() const { return m_pApp; }

private:
  GameApp* m_pApp = nullptr;
};

extern ERunningApp gGameApp;
