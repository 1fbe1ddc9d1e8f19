// The application's render set-up and render passes.
#include "Game/GameRender.h"
#include "Game/GameRenderResources.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Game/GameApp.h"
#include "Game/Camera.h"
#include "Game/GameRenderResources.h"
#include "Game/GameShaderPasses.h"
#include "Game/GameShaders.h"
#include "Game/PCGameApp.h"
#include "Game/ShaderConstants.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/TWUnixCompat.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Font.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshFragFacts.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/ParticleRenderHooks.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/Text3D.h"
#include "VERirezo/TextureManager.h"

// What particle drawing reaches of the application while it renders.
namespace GameRenderParticleHooks {
void SetShaderParticleBillboard(float fScaleX, float fScaleY, const EVec4& vColor) {
  if (!gGameApp || !gGameApp->m_pShaderPasses) return;
  // The passes read the draw state, not the application, so the current matrices and camera are
  // copied over first. Otherwise the billboard would be drawn with those of an earlier draw.
  gGameApp->SyncShaderDrawState();
  gGameApp->m_pShaderPasses->SetShaderParticleBillboard(fScaleX, fScaleY, vColor);
}
void SetModelToWorld(const EMat4& m) {
  if (gGameApp) gGameApp->SetModelToWorld(m);
}
void SetWorldToModel(const EMat4& m) {
  if (gGameApp) gGameApp->SetWorldToModel(m);
}
HTEXTURE GetScreenImageTexture() { return gGameApp ? gGameApp->GetScreenImageTexture() : 0; }
HTEXTURE GetScreenDepthTexture() { return gGameApp ? gGameApp->GetScreenDepthTexture() : 0; }
bool TestFixedBackground() { return gGameApp && gGameApp->GetMainChannel().TestFixedBackground(); }
void CalculateScreenRect(ECamera* pCamera, const EBox3& box, ERect& rect) {
  // Without a camera the rectangle comes from the default particle hooks, so the caller's rect is
  // still handed to something that can fill it.
  if (pCamera) rect = pCamera->CalculateScreenRect(box);
  else ParticleDefaultRenderHooks().pfnCalculateScreenRect(pCamera, box, rect);
}
}  // namespace GameRenderParticleHooks

namespace GameRenderSettings {
// A settings file once written under the unconverted name, "<user
// dir>\\<name>" taken literally as one file name, is moved to the converted
// path so that it is read from now on.
void MoveSettingsFileToConvertedName(const char* szName) {
  const char* dir = gFile ? gFile->GetUserDataDir() : nullptr;
  if (!dir) return;
  char raw[4096], converted[4096];
  // A return value of the buffer size or more means the path was cut short. The move is then given
  // up, since a shortened path could name some other file.
  if (snprintf(raw, sizeof(raw), "%s\\%s", dir, szName) >= (int)sizeof(raw)) return;
  convertUnixFilename(converted, raw);
  // Equal names mean the conversion changed nothing, so there is no file to move.
  if (strcmp(raw, converted) == 0) return;
  // Opening for reading serves only as a test that the old file exists. With no such file the
  // converted path is left alone.
  if (FILE* f = fopen(raw, "r")) {
    fclose(f);
    rename(raw, converted);
  }
}
}  // namespace GameRenderSettings

// The target is stored in any case, and null clears it. Camera 8 is touched only on request: it is
// attached to the new target, or goes back to chasing the player when there is none. Each branch
// calls Init before it attaches or sets a target, so the camera's kind is settled first.
void GameApp::SetClairvoyanceTarget(EMeshEntity* pEntity, bool bMoveCamera) {
  m_pClairvoyanceTarget = pEntity;
  ECamera* pCamera = bMoveCamera ? m_aCameras[8] : nullptr;
  if (!pCamera) return;
  if (pEntity) {
    pCamera->Init(kCAMERA_SCRIPT);
    pCamera->AttachToEntity(pEntity, EVec3(0.0f, 0.0f, 0.0f), EQuat(), false);
  } else {
    pCamera->Init(kCAMERA_CHASE);
    // The type test has to come before the static_cast, which checks nothing itself. A player that
    // is not a mesh entity leaves the camera without a target.
    pCamera->SetPrimaryTarget(m_pPlayer && m_pPlayer->IsMeshEntity() ? static_cast<EMeshEntity*>(m_pPlayer) : nullptr, false);
  }
}

// Reads the display settings, starts the renderer with them, then builds what draws through it:
// textures, unit buffers, managers, fonts, shader passes and particle hooks. The order matters,
// since the makers need a started renderer and the passes take pointers to objects made just
// before them. It must not run again until ShutdownRender has cleared m_pRenderer.
bool GameApp::InitRender(void* data) {
  EASSERT(m_pRenderer == NULL);
  m_pRenderer = new ERenderer();

  // The display settings file; when missing every setting keeps its value.
  // The display size is taken only when the file names both its width and
  // its height (the settings list itself always holds both).
  bool sizeInFile = false;
  // Must come before the open below, which would otherwise miss a file still lying under its old
  // name.
  GameRenderSettings::MoveSettingsFileToConvertedName("DisplaySettings.ini");
  if (FILE* file = OpenUserSettingsFile("DisplaySettings.ini", '\\', "r")) {
    m_GraphicsSettings.ReadSettingsFromFile(file);
    // A second list starts with INT_MIN in both sizes and reads the same file after a rewind. A
    // value still at INT_MIN was not in the file: one naming only a width of 1024 leaves the
    // height at INT_MIN, and the renderer keeps its own size.
    EGameSettingsList probe("DisplaySettings");
    probe.AddSetting(EGraphicsSettings::s_szScreenWidth, INT_MIN);
    probe.AddSetting(EGraphicsSettings::s_szScreenHeight, INT_MIN);
    rewind(file);
    probe.ReadSettingsFromFile(file);
    int w = INT_MIN, h = INT_MIN;
    probe.GetSettingValue(EGraphicsSettings::s_szScreenWidth, w);
    probe.GetSettingValue(EGraphicsSettings::s_szScreenHeight, h);
    sizeInFile = w != INT_MIN && h != INT_MIN;
    fclose(file);
  }
  EDisplayOptions& options = m_pRenderer->m_DisplayOptions;
  int width = 0, height = 0;
  if (sizeInFile && m_GraphicsSettings.GetSettingValue(EGraphicsSettings::s_szScreenWidth, width) &&
      m_GraphicsSettings.GetSettingValue(EGraphicsSettings::s_szScreenHeight, height) && width > 0 && height > 0) {
    options.m_dwWidth = (unsigned)width;
    options.m_dwHeight = (unsigned)height;
  }
  // One variable serves several settings, so it is used only when the lookup just made has
  // succeeded.
  bool value = false;
  if (m_GraphicsSettings.GetSettingValue(EGraphicsSettings::s_szFullScreen, value)) options.m_bFullScreen = value;
  if (m_GraphicsSettings.GetSettingValue(EGraphicsSettings::s_szFSAA, value)) m_DebugHooks.FullSceneAntialias = value;
  if (m_GraphicsSettings.GetSettingValue(EGraphicsSettings::s_szFSFX, value))
    m_DebugHooks.ShowGlare = m_DebugHooks.ShowDistortion = value;
  // One setting drives three hooks, with SimpleShading as the opposite of the other two. It also
  // decides the cheap water set on the shader passes further down.
  if (m_GraphicsSettings.GetSettingValue(EGraphicsSettings::s_szAdvancedShading, value)) {
    m_DebugHooks.ShowBumpmaps = m_DebugHooks.ShowSpecularLight = value;
    m_DebugHooks.SimpleShading = !value;
  }
  if (m_GraphicsSettings.GetSettingValue(EGraphicsSettings::s_szVSync, value)) m_DebugHooks.SyncFrameRate = value;
  if (m_GraphicsSettings.GetSettingValue(EGraphicsSettings::s_szShadows, value)) m_DebugHooks.ShowShadows = value;
  float gamma = 1.0f;
  if (m_GraphicsSettings.GetSettingValue(EGraphicsSettings::s_szGammaCorrection, gamma)) options.m_fGamma = gamma;
  // Runs after the file's settings, so whatever it changes takes precedence over them.
  ApplyCommandLineDisplayOptions(options);

  // Has to follow the settings above: the vertical sync and antialias flags come from hooks those
  // settings have just changed.
  m_dwRendererFlags = GetIdealRendererFlags();
  // On failure m_pRenderer goes back to null, which InitShaders and ShutdownRender take to mean
  // there is no renderer.
  if (!m_pRenderer->Init(data, m_dwRendererFlags)) {
    delete m_pRenderer;
    m_pRenderer = nullptr;
    return false;
  }

  // The game texture manager, with the procedural textures it hands out:
  // "ErrorTexture" for every texture that fails to load.
  m_pGameTextureManager = new EGameTextureManager();
  m_hWhiteTexture = createLuminTexture(1.0f);
  m_hBlackTexture = createLuminTexture(0.0f);
  m_hGreyTexture = createLuminTexture(0.5f);
  m_hErrorTexture = createErrorTexture();
  m_hNullBumpmapTexture = createNullBumpmapTexture();
  m_hDebugTexture = createDebugTexture();
  m_hExponentTexture = createExponentTexture();
  m_hNormalizationCubemap = createNormalizationCubemap(256);
  m_hZeroAlphaTexture = createZeroAlphaTexture();
  // Registering gives the texture an id in the game texture manager beside its renderer handle.
  // releaseRenderResources deletes the texture through the handle and resets the id to 0 once the
  // manager is gone.
  m_idExponentTexture = m_pGameTextureManager->AddProceduralTexture(m_hExponentTexture, false, "Exponent");
  m_idErrorTexture = m_pGameTextureManager->AddProceduralTexture(m_hErrorTexture, false, "ErrorTexture");

  m_hUnitScreenTriVB = createUnitScreenTriVB();
  m_hUnitWorldQuadVB = createUnitWorldQuadVB();
  m_hUnitWorldBoxVB = createUnitWorldBoxVB();
  // The palette of palettised normal maps.
  m_hBumpmapPalette = m_pGameTextureManager->CreateBumpmapPalette();

  m_pMeshFragManager = new EMeshFragManager();
  createLightManagers();
  // The 2D sprites and 3D text, and the fonts that draw through them.
  m_pSpriteManager = new ESpriteManager();
  m_pText3DManager = new EText3DManager();
  m_pDebugLineManager = new EDebugLineManager();
  m_pDebugTriManager = new EDebugTriManager();
  // The globals point at the same objects as the members and own nothing. releaseRenderResources
  // sets them to null along with the members.
  gDebugLine = m_pDebugLineManager;
  gDebugTri = m_pDebugTriManager;
  LoadStartUpFonts();

  // The drawing passes over the shader library (whose shaders InitShaders
  // loads), with the cheap water unless advanced shading is on.
  if (!m_pGameShaders) m_pGameShaders = new EGameShaders(m_pRenderer);
  m_pShaderDrawState = new EShaderDrawState();
  m_pSceneShading = new ESceneShading();
  m_pPassResources = new ERenderResources();
  // These are copies of the handles. If the application ever replaces one of its own, the copy
  // here must be updated too, or the passes go on using the old handle.
  m_pPassResources->m_hWhiteTexture = m_hWhiteTexture;
  m_pPassResources->m_hBlackTexture = m_hBlackTexture;
  m_pPassResources->m_hGreyTexture = m_hGreyTexture;
  m_pPassResources->m_hErrorTexture = m_hErrorTexture;
  m_pPassResources->m_hNullBumpmapTexture = m_hNullBumpmapTexture;
  m_pPassResources->m_hDebugTexture = m_hDebugTexture;
  m_pPassResources->m_hExponentTexture = m_hExponentTexture;
  m_pPassResources->m_hNormalizationCubemap = m_hNormalizationCubemap;
  m_pPassResources->m_hZeroAlphaTexture = m_hZeroAlphaTexture;
  m_pPassResources->m_hUnitScreenTriVB = m_hUnitScreenTriVB;
  m_pPassResources->m_hUnitWorldQuadVB = m_hUnitWorldQuadVB;
  m_pPassResources->m_hUnitWorldBoxVB = m_hUnitWorldBoxVB;
  // The passes are built over these five objects, so releaseRenderResources deletes the passes
  // before any of the other four it owns, and the renderer last.
  m_pShaderPasses =
      new EShaderPasses(m_pRenderer, m_pGameShaders, m_pShaderDrawState, m_pSceneShading, m_pPassResources);
  m_pShaderPasses->m_hBumpmapPalette = m_hBumpmapPalette;
  m_pShaderPasses->m_bCheapWater = m_DebugHooks.SimpleShading;
  m_pShaderPasses->m_dSimElapsedTime = m_dSimElapsedTime;

  // The particle manager, and what particle drawing takes of the
  // application.
  m_pParticleManager = new EParticleManager();
  m_pParticleManager->Init();
  ConnectParticleRenderHooks();
  createEffectStores();
  return true;
}

void GameApp::ConnectParticleRenderHooks() {
  // These hooks lead particle drawing into the application until releaseRenderResources puts the
  // defaults back.
  g_ParticleRenderHooks.pfnSetShaderParticleBillboard = GameRenderParticleHooks::SetShaderParticleBillboard;
  g_ParticleRenderHooks.pfnSetModelToWorld = GameRenderParticleHooks::SetModelToWorld;
  g_ParticleRenderHooks.pfnSetWorldToModel = GameRenderParticleHooks::SetWorldToModel;
  g_ParticleRenderHooks.pfnGetScreenImageTexture = GameRenderParticleHooks::GetScreenImageTexture;
  g_ParticleRenderHooks.pfnGetScreenDepthTexture = GameRenderParticleHooks::GetScreenDepthTexture;
  g_ParticleRenderHooks.pfnCalculateScreenRect = GameRenderParticleHooks::CalculateScreenRect;
  g_ParticleRenderHooks.pfnTestFixedBackground = GameRenderParticleHooks::TestFixedBackground;
}

// Copies one way, from the application to the draw state and the passes. Nothing flows back, so a
// matrix or camera changed afterwards reaches the passes only through another call.
void GameApp::SyncShaderDrawState() {
  if (!m_pShaderDrawState) return;
  EShaderDrawState& s = *m_pShaderDrawState;
  s.m_mModelToWorld = m_mModelToWorld;
  s.m_mWorldToModel = m_mWorldToModel;
  // Without a render camera the view, projection and position of the last one stay in place.
  if (m_pRenderCamera) {
    s.m_mCameraView = m_pRenderCamera->GetViewMatrix();
    s.m_mCameraProjection = m_pRenderCamera->GetProjectionMatrix();
    s.m_vCameraPosition = m_pRenderCamera->GetPosition();
  }
  // The layered fog of the current scene: distance fog is layer 1, height
  // fog layer 2.
  EScene* pScene = m_pSceneManager ? m_pSceneManager->GetCurrentScene() : nullptr;
  // With no current scene the fog layers keep their previous values. The array counts from 0, so
  // layer 1 is entry 0 and layer 2 is entry 1.
  if (m_pSceneShading && pScene) {
    const ESceneSettings& settings = pScene->GetSettings();
    m_pSceneShading->m_aFogLayers[0] = {settings.m_bDistanceFog, settings.m_fDistanceFogStart,
                                        settings.m_fDistanceFogEnd};
    m_pSceneShading->m_aFogLayers[1] = {settings.m_bHeightFog, settings.m_fHeightFogStart,
                                        settings.m_fHeightFogEnd};
  }
  // The scene's fog colour, shadow settings and water scales for the passes.
  if (m_pShaderPasses) {
    const ESceneSettings& settings = MeshFragSceneSettings();
    EScenePassValues& values = m_pShaderPasses->m_SceneValues;
    values.m_vFogColor = settings.m_vFogColor;
    values.m_vShadowColor = settings.m_vShadowColor;
    values.m_bShadowFixedDirection = settings.m_bShadowFixedDirection;
    values.m_fShadowCullingBias = settings.m_fShadowCullingBias;
    values.m_bShaderLOD = settings.m_bShaderLOD;
    values.m_fReflectionScale = settings.m_fReflectionScale;
    values.m_fRefractionScale = settings.m_fRefractionScale;
  }
}

// The procedural textures and unit buffers are made by the render-resource
// makers the shader passes share.
unsigned GameApp::createErrorTexture() { return CreateErrorTexture(m_pRenderer); }
unsigned GameApp::createExponentTexture() { return CreateExponentTexture(m_pRenderer); }

unsigned GameApp::GetIdealRendererFlags() {
  unsigned flags = 0;
  if (m_DebugHooks.SyncFrameRate) flags |= kRENDERER_VSYNC;
  if (m_DebugHooks.FullSceneAntialias) flags |= kRENDERER_ANTIALIAS;
  if (m_DebugHooks.TripleBuffering) flags |= 0x4;
  return flags;
}

// The frame shown once while a long linked-shader build runs: the text in
// the first font over black; the closing frame is black alone and leaves
// no sprite queued.
namespace GameRenderShaderProgress {
void ShowFrame(EGameShaders* pShaders, bool bShowText) {
  ERenderer* pRenderer = pShaders->GetRenderer();
  ESpriteManager* pSprites = gGameApp ? gGameApp->m_pSpriteManager : nullptr;
  // Falls back to a plain black frame when no text is wanted, there is no application or sprite
  // manager, or font 1 is not loaded. A non-null pSprites also proves that gGameApp is set, so the
  // order of these tests matters.
  if (!bShowText || !pSprites || !gGameApp->GetFont(1)) {
    // The text's sprites must not stay queued for the first real frame.
    if (pSprites) pSprites->ResetFrame();
    EGameShaders::PresentClearedFrame(pRenderer);
    return;
  }
  // Drops sprites queued earlier so that this frame shows the text alone. DisplayText only queues
  // sprites, which is why they are preprocessed and drawn by hand below.
  pSprites->ResetFrame();
  gGameApp->DisplayText(1, 50, 435, "Assembling Shaders...");
  pSprites->PreprocessAll();
  pRenderer->BeginRender();
  pRenderer->ClearRenderTarget(EVec4(0, 0, 0, 0), true, true, true, 1.0f);
  pSprites->DrawAll();
  pRenderer->EndRender();
  pRenderer->Present(false);
}
}  // namespace GameRenderShaderProgress

// Having no renderer counts as success, with nothing to build, so the result cannot tell whether
// shaders were loaded.
bool GameApp::InitShaders() {
  if (!m_pRenderer) return true;
  if (!m_pGameShaders) m_pGameShaders = new EGameShaders(m_pRenderer);
  // Set before the two builds, since they are what the progress frame is shown for.
  m_pGameShaders->m_pfnProgressFrame = GameRenderShaderProgress::ShowFrame;
  m_Timing.StartSubTimer("InitShaders", 0);
  m_pGameShaders->InitVertexShaders();
  m_pGameShaders->InitPixelShaders();
  m_Timing.StopSubTimer("InitShaders");
  // The timer counts milliseconds: 2500 is printed as 2.50 seconds.
  g_ErrorManager.TraceMessagef("Shader assembly time: %.2f seconds", m_Timing.GetMSTime("InitShaders") * 0.001f);
  return true;
}

void GameApp::ShutdownRender() {
  // Must come first, while the renderer still exists, as textures, buffers and the palette are
  // deleted through it. It runs even without a renderer, so that managers left over are freed too.
  releaseRenderResources();
  if (!m_pRenderer) return;
  m_pRenderer->Shutdown();
  delete m_pRenderer;
  m_pRenderer = nullptr;
}

// Takes down what InitRender and the screen targets made, users before the things they use.
// Pointers and handles are set to null or 0 as they go, so a later call finds nothing to delete
// twice.
void GameApp::releaseRenderResources() {
  m_lShadowCasters.RemoveAll();
  releaseEffectStores();
  // Comes before the sprite and text managers are deleted, because the fonts draw through them.
  DeleteFonts();
  delete m_pMeshFragManager;
  m_pMeshFragManager = nullptr;
  releaseLightManagers();
  delete m_pDebugTriManager;
  m_pDebugTriManager = nullptr;
  gDebugTri = nullptr;
  delete m_pDebugLineManager;
  m_pDebugLineManager = nullptr;
  gDebugLine = nullptr;
  delete m_pSpriteManager;
  m_pSpriteManager = nullptr;
  delete m_pText3DManager;
  m_pText3DManager = nullptr;
  if (m_pParticleManager) {
    m_pParticleManager->Shutdown();
    delete m_pParticleManager;
    m_pParticleManager = nullptr;
    // From here on particle drawing must not call into an application whose passes are about to
    // go, so the default hooks return.
    g_ParticleRenderHooks = ParticleDefaultRenderHooks();
  }
  ReleaseShaderPasses();
  // The passes hold pointers to the draw state, the scene shading, the resources and the shader
  // library, so they are deleted ahead of all four.
  delete m_pShaderPasses;
  m_pShaderPasses = nullptr;
  delete m_pShaderDrawState;
  m_pShaderDrawState = nullptr;
  delete m_pSceneShading;
  m_pSceneShading = nullptr;
  delete m_pPassResources;
  m_pPassResources = nullptr;
  if (m_pGameShaders) {
    m_pGameShaders->ShutdownVertexShaders();
    m_pGameShaders->ShutdownPixelShaders();
    delete m_pGameShaders;
    m_pGameShaders = nullptr;
  }
  // Without a renderer the buffer cannot be deleted, and only its handle is forgotten.
  if (m_pRenderer && m_hClairvoyanceTintVB) m_pRenderer->DeleteVertexBuffer(m_hClairvoyanceTintVB);
  m_hClairvoyanceTintVB = 0;
  if (m_pRenderer) {
    // The list holds the addresses of the handles, so the loop can zero the members themselves as
    // well as delete the textures.
    unsigned* textures[] = {&m_hWhiteTexture,   &m_hBlackTexture,        &m_hGreyTexture,     &m_hNullBumpmapTexture,
                            &m_hDebugTexture,   &m_hExponentTexture,     &m_hNormalizationCubemap,
                            &m_hMapAlphaTexture, &m_hErrorTexture,       &m_hZeroAlphaTexture};
    for (unsigned* h : textures) {
      if (*h) m_pRenderer->DeleteTexture(*h, true);
      *h = 0;
    }
    // Needs the game texture manager to unregister the screen image, so it must stay ahead of that
    // manager's deletion below.
    ReleaseScreenTargetTextures();
    ReleaseChannelTextures();
    unsigned* buffers[] = {&m_hUnitScreenTriVB, &m_hUnitWorldQuadVB, &m_hUnitWorldBoxVB, &m_hClairvoyanceCloudVB};
    for (unsigned* h : buffers) {
      if (*h) m_pRenderer->DeleteVertexBuffer(*h);
      *h = 0;
    }
    if (m_hBumpmapPalette) m_pRenderer->DeletePalette(m_hBumpmapPalette);
  }
  m_hBumpmapPalette = 0;
  delete m_pGameTextureManager;
  m_pGameTextureManager = nullptr;
  m_idExponentTexture = m_idErrorTexture = 0;
}

// Packs a normal as opaque ARGB with x in red, y in green and z in blue. Each component maps from
// -1..1 to 0..255: -1 gives 0, 0 gives 128 and 1 gives 255, so (0, 0, 1) becomes 0xFF8080FF.
// Components must stay within the range: 1.1 would come to 268, which the mask wraps round to 12.
uint32_t NormalVectorToRGBA(const EVec3& v) {
  EASSERT(v.x >= -1.0f && v.x <= 1.0f && v.y >= -1.0f && v.y <= 1.0f && v.z >= -1.0f && v.z <= 1.0f);
  auto channel = [](float c) { return (uint32_t)floorf((c + 1.0f) * 127.5f + 0.5f) & 0xFF; };
  return 0xFF000000u | channel(v.x) << 16 | channel(v.y) << 8 | channel(v.z);
}

unsigned GameApp::createLuminTexture(float fValue) { return CreateLuminTexture(m_pRenderer, fValue); }
unsigned GameApp::createZeroAlphaTexture() { return CreateZeroAlphaTexture(m_pRenderer); }
unsigned GameApp::createNullBumpmapTexture() { return CreateNullBumpmapTexture(m_pRenderer); }
unsigned GameApp::createDebugTexture() { return CreateDebugTexture(m_pRenderer); }
unsigned GameApp::createNormalizationCubemap(unsigned dwEdge) { return CreateNormalizationCubemap(m_pRenderer, dwEdge); }
unsigned GameApp::createUnitScreenTriVB() { return CreateUnitScreenTriVB(m_pRenderer); }
unsigned GameApp::createUnitWorldQuadVB() { return CreateUnitWorldQuadVB(m_pRenderer); }
unsigned GameApp::createUnitWorldBoxVB() { return CreateUnitWorldBoxVB(m_pRenderer); }

void GameApp::RenderUnitScreenTri() {
  // Three vertices of a strip make a single triangle.
  m_pRenderer->DrawUnindexedVertexBuffer(m_hUnitScreenTriVB, kVBDRAWMODE_TRIANGLESTRIP, 3, 0);
}

void GameApp::RenderUnitWorldQuad() {
  // Six vertices are the two triangles of one quad.
  m_pRenderer->DrawUnindexedVertexBuffer(m_hUnitWorldQuadVB, kVBDRAWMODE_TRIANGLELIST, 6, 0);
}

void GameApp::RenderUnitWorldBox() {
  // Thirty-six vertices are six faces of two triangles each.
  m_pRenderer->DrawUnindexedVertexBuffer(m_hUnitWorldBoxVB, kVBDRAWMODE_TRIANGLELIST, 36, 0);
}

// ---------------------------------------------------------------------------
// Screen targets.

namespace {

// A colour target cleared to transparent black.
HTEXTURE RenderSetupClearedTarget(ERenderer* r, unsigned w, unsigned h) {
  // Returns 0 when the texture cannot be made. On success the new texture stays bound as the
  // render target, so the caller has to restore the target when it has finished.
  HTEXTURE t = r->CreateBitmapTexture(kTEXTUREFORMAT_8888, w, h, 1, 12);
  if (!t) return 0;
  r->SetRenderTarget(t, 0, kCUBEMAP_POSITIVE_X);
  r->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, false, false, 1.0f);
  return t;
}

}  // namespace

// Builds the chain of screen images and depth buffers, their square counterparts and some small
// effect targets. Level 0 must be made first, because the smaller levels are created as aliases of
// its image and depth buffer.
void GameApp::CreateScreenTargetTextures() {
  ERenderer* r = m_pRenderer;
  for (int level = 0; level < kNUM_SCREEN_LEVELS; ++level) {
    // Level 0 follows the display. The others are fixed fractions of 640 x 480 whatever the
    // display size: 320 x 240 at level 1 and 160 x 120 at level 2.
    const unsigned w = level ? 640u >> level : r->GetDisplayWidth();
    const unsigned h = level ? 480u >> level : r->GetDisplayHeight();
    m_ahScreenImage[level][0] = RenderSetupClearedTarget(r, w, h);
    m_ahScreenImage[level][1] =
        level ? r->CreateSurfaceAliasTexture(m_ahScreenImage[0][0], kTEXTURETYPE_BITMAP, w, h) : 0;
    m_ahScreenDepth[level] = level ? r->CreateSurfaceAliasTexture(m_ahScreenDepth[0], kTEXTURETYPE_DEPTHBUFFER, w, h)
                                   : r->CreateDepthTexture(w, h, 32);
  }
  for (int level = 0; level < kNUM_SCREEN_LEVELS; ++level) {
    // The squares measure 512, 256 and 128 at levels 0, 1 and 2. Level 0 has no second image, so
    // its second square stays 0 as well.
    const unsigned size = 512u >> level;
    for (int k = 0; k < 2; ++k)
      m_ahSquareImage[level][k] = m_ahScreenImage[level][k]
                                      ? r->CreateSurfaceAliasTexture(m_ahScreenImage[level][k], kTEXTURETYPE_BITMAP,
                                                                     size, size)
                                      : 0;
    m_ahSquareDepth[level] = r->CreateSurfaceAliasTexture(m_ahScreenDepth[level], kTEXTURETYPE_DEPTHBUFFER, size, size);
  }
  m_hGlareTexture = RenderSetupClearedTarget(r, 320, 240);
  m_hMotionBlurTexture = RenderSetupClearedTarget(r, 160, 120);
  m_hQueryImage = RenderSetupClearedTarget(r, 32, 32);
  m_hQueryDepth = r->CreateDepthTexture(32, 32, 32);
  if (m_pGameTextureManager)
    m_idScreenImageTexture =
        m_pGameTextureManager->AddProceduralTexture(m_ahScreenImage[0][0], false, "Screen Image Texture");
  // The cleared targets above leave the last of them bound, so the normal render target is put
  // back here.
  r->RestoreRenderTarget();
}

void GameApp::ReleaseScreenTargetTextures() {
  ERenderer* r = m_pRenderer;
  // Done first so that none of the textures deleted below is still the render target.
  r->RestoreRenderTarget();
  // Skips handles that are 0 and zeroes those it deletes, so targets that were never made cause no
  // trouble.
  auto release = [r](unsigned& h) {
    if (h) r->DeleteTexture(h, true);
    h = 0;
  };
  for (int level = 0; level < kNUM_SCREEN_LEVELS; ++level) {
    release(m_ahScreenImage[level][0]);
    release(m_ahScreenImage[level][1]);
    release(m_ahScreenDepth[level]);
    release(m_ahSquareImage[level][0]);
    release(m_ahSquareImage[level][1]);
    release(m_ahSquareDepth[level]);
  }
  release(m_hGlareTexture);
  release(m_hMotionBlurTexture);
  release(m_hQueryImage);
  release(m_hQueryDepth);
  if (m_idScreenImageTexture && m_pGameTextureManager) {
    // The texture itself went above.
    m_pGameTextureManager->SetTextureHandle(m_idScreenImageTexture, 0);
    m_pGameTextureManager->DeleteTexture(m_idScreenImageTexture, true);
  }
  m_idScreenImageTexture = 0;
}

// ---------------------------------------------------------------------------
// Clears and visibility tests.

namespace {

// Clears by drawing one screen-filling triangle, which lets the clear be limited to a rectangle.
// In stencil mode it writes 0 to the stencil and no colour; otherwise it writes the colour and
// leaves the stencil alone.
void RenderSetupClear(GameApp* app, const EVec4& colour, const ERect* pRect, bool bStencil) {
  ERenderer* r = app->m_pRenderer;
  ERenderState state;
  state.m_eBlendMode = bStencil ? kBLENDMODE_NO_COLOR_WRITE : kBLENDMODE_DECAL;
  if (bStencil) {
    state.m_eStencilMode = kSTENCILMODE_WRITE;
    state.m_byStencilRef = 0;
  }
  state.m_bAlphaTestEnable = false;
  // With the depth test off every pixel is reached, and with depth writes off the depth buffer
  // keeps its contents.
  state.m_bZEnable = false;
  state.m_bZWriteEnable = false;
  state.m_bFastColorFill = true;
  r->SetRenderState(&state);
  unsigned w = 0, h = 0;
  r->GetViewportDimensions(w, h);
  // A single triangle has to reach beyond the viewport to cover it, hence the doubled height: a
  // 640 x 480 viewport passes (640, 960) as the first pair.
  GameApp::SetShaderColorBlit(EVec2((float)w, 2.0f * (float)h), EVec2(0.0f, 0.0f), EVec2((float)w, (float)h),
                              colour);
  // Without a rectangle, or with the scissors hook off, the whole viewport is cleared. The region
  // is removed again after the draw so that it does not cut off later ones.
  const bool scissor = pRect && app->m_DebugHooks.ScissorsRegions;
  if (scissor) r->SetScissorsRegion(*pRect, true);
  app->RenderUnitScreenTri();
  if (scissor) r->ClearScissorsRegion();
}

}  // namespace

void GameApp::RenderColorClear(const EVec4& colour, const ERect* pRect) { RenderSetupClear(this, colour, pRect, false); }

void GameApp::RenderStencilClear(const ERect* pRect) {
  // The white is never seen, since stencil mode turns colour writes off.
  RenderSetupClear(this, EVec4(1.0f, 1.0f, 1.0f, 1.0f), pRect, true);
}

// Draws an invisible quad facing the camera inside a visibility test filed under iQueryId. The
// return value is 0 when testing is switched off, and otherwise passes on what EndVisibilityTest
// reported.
int GameApp::RenderVisibilityTestQuad(const EVec3& vPosition, float fSize, int iQueryId, bool bDepthTest) {
  if (!m_DebugHooks.VisibilityTesting) return 0;
  ERenderState state;
  // Neither colour nor depth is written, so the test leaves no mark on the picture or on what is
  // drawn later. Without bDepthTest the quad passes wherever it is on screen, even behind other
  // geometry.
  state.m_eBlendMode = kBLENDMODE_NO_COLOR_WRITE;
  state.m_eCullMode = kCULL_NONE;
  state.m_bZWriteEnable = false;
  state.m_eZFunc = bDepthTest ? kCMP_LESSEQUAL : kCMP_ALWAYS;
  m_pRenderer->SetRenderState(&state);
  EMat4 placed = MatrixTranslate(vPosition) * MatrixScale(fSize, fSize, fSize);
  // Turns the quad toward the camera about its own centre before it is scaled and moved into
  // place. Without a render camera it keeps its original facing.
  if (m_pRenderCamera) placed = placed * m_pRenderCamera->GetBillboardMatrix();
  SetModelToWorld(placed);
  SetWorldToModel(placed.Inverse());
  // Clears any joint table set for an earlier skinned mesh, which has no meaning for this plain
  // quad.
  SetJointTable(nullptr);
  SetGeomShader(kVSGEOM_PROJECT);
  SetShaderConstantColor(EVec4(1.0f, 1.0f, 1.0f, 1.0f));
  // Only what is drawn between the begin and the end is counted, so the state and matrices are set
  // up beforehand.
  m_pRenderer->BeginVisibilityTest();
  RenderUnitWorldQuad();
  return m_pRenderer->EndVisibilityTest(iQueryId) ? 1 : 0;
}

// The same test as RenderVisibilityTestQuad, but with the unit box placed by mTransform and not
// turned toward the camera. The matrix must have an inverse, so a scale of 0 along an axis will
// not do.
int GameApp::RenderVisibilityTestBox(const EMat4& mTransform, int iQueryId, bool bDepthTest) {
  if (!m_DebugHooks.VisibilityTesting) return 0;
  ERenderState state;
  state.m_eBlendMode = kBLENDMODE_NO_COLOR_WRITE;
  state.m_bZWriteEnable = false;
  state.m_eZFunc = bDepthTest ? kCMP_LESSEQUAL : kCMP_ALWAYS;
  m_pRenderer->SetRenderState(&state);
  SetModelToWorld(mTransform);
  SetWorldToModel(mTransform.Inverse());
  SetJointTable(nullptr);
  SetGeomShader(kVSGEOM_PROJECT);
  SetShaderConstantColor(EVec4(1.0f, 1.0f, 1.0f, 1.0f));
  m_pRenderer->BeginVisibilityTest();
  RenderUnitWorldBox();
  return m_pRenderer->EndVisibilityTest(iQueryId) ? 1 : 0;
}
