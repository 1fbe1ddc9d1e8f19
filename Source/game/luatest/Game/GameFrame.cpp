// The drawn frame: the render requests of the update, the order of the
// passes, the main scene pass, the overlays, the camera channels with their
// monitors and occlusion queries, and the frame copies.
#include <cmath>
#include <cstring>

#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/GameShaderPasses.h"
#include "Game/GameShaders.h"
#include "Game/UIMenu.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshFragRules.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/Text3D.h"
#include "VERirezo/TextureManager.h"

namespace gameframe {

// The renderer's ids of the channel query's two counts.
const int kQUERY_TOTAL = 6584;
// Samples that pass the depth test; UpdateVisibilityQuerys divides them by the total, which is
// counted without depth.
const int kQUERY_VISIBLE = 6585;
// Returned in place of a count while the result is still outstanding.
const unsigned kQUERY_NOT_READY = 0xFFFFFFFFu;

EScene* CurrentScene(GameApp& app) {
  return app.GetSceneManager() ? app.GetSceneManager()->GetCurrentScene() : nullptr;
}

// Points into the current scene's own settings, and is null without a scene, so callers test it
// before reading.
ESceneSettings* CurrentSettings(GameApp& app) {
  EScene* pScene = CurrentScene(app);
  return pScene ? &pScene->GetSettings() : nullptr;
}

// Gives 0 for id 0 or without a texture manager, which callers take as "nothing to blit".
unsigned TextureHandle(GameApp& app, unsigned id) {
  return (id && app.GetGameTextureManager()) ? app.GetGameTextureManager()->GetTextureHandle(id) : 0;
}

// The rendering random generator: uniform in 0..1.
float RenderRandom() {
  static uint32_t s_dwSeed = 0x2545F491u;
  s_dwSeed = s_dwSeed * 1664525u + 1013904223u;
  // Dropping the low 8 bits leaves 24, which a float holds exactly; the largest result is
  // 16777215/16777216, just below 1.
  return (float)(s_dwSeed >> 8) * (1.0f / 16777216.0f);
}

bool ShowingMap(GameApp& app) { return app.GetUIMenu() && app.GetUIMenu()->IsShowingMap(); }

}  // namespace gameframe

// True while a still texture stands in for the scene. A pending frame copy turns it off, so the
// live scene, its monitors and its reflections are then requested and drawn.
bool ECameraChannel::TestFixedBackground() const {
  return m_idDeeLiteTexture != 0 && !(gGameApp && gGameApp->m_bCopyFrameBuffer);
}

// ---------------------------------------------------------------------------
// Channels.

int GameApp::ConvertNameToMonitorChannel(const char* szTextureName) {
  // Returns 1 to 4, or -1 for no match: "tv_ch3.dds" gives 3. The closing dot in each name keeps
  // "_ch10." from matching channel 1.
  if (!szTextureName) return -1;
  static const char* const kNames[] = {"_ch1.", "_ch2.", "_ch3.", "_ch4."};
  for (int i = 0; i < 4; ++i)
    if (strstr(szTextureName, kNames[i])) return i + 1;
  return -1;
}

void GameApp::SetMonitorChannelDimensions(int iChannel, unsigned hTexture) {
  ECameraChannel& channel = GetCameraChannel(iChannel);
  // 128 x 128 stands when there is no texture or renderer to ask. renderMonitorsToTexture reads
  // the size when it creates the channel's texture.
  unsigned w = 128, h = 128;
  if (hTexture && m_pRenderer) m_pRenderer->GetTextureDimensions(hTexture, w, h);
  channel.m_dwWidth = w;
  channel.m_dwHeight = h;
}

int EAppRenderState::MonitorChannelOfTexture(const char* szTextureName, unsigned hTexture) {
  const int iChannel = GameApp::ConvertNameToMonitorChannel(szTextureName);
  if (iChannel != -1 && gGameApp) gGameApp->SetMonitorChannelDimensions(iChannel, hTexture);
  return iChannel;
}

unsigned GameApp::GetMonitorChannelTexture(int iChannel) {
  // Returns no picture during the monitor pass itself, so a screen seen by a channel's camera does
  // not sample a channel texture while these are being drawn.
  if (!m_DebugHooks.ShowMonitors || m_iRenderMode == kRENDERMODE_MONITORS) return 0;
  if (iChannel < 0 || iChannel >= kNUM_CAMERA_CHANNELS) return 0;
  const ECameraChannel& channel = m_aCameraChannels[iChannel];
  return (channel.m_dwFlags & kCHANNELFLAG_SCRIPT_CAMERA) ? 0 : channel.m_hTexture;
}

void GameApp::ReleaseChannelTextures() {
  for (ECameraChannel& channel : m_aCameraChannels) {
    if (channel.m_hTexture && m_pRenderer) m_pRenderer->DeleteTexture(channel.m_hTexture, true);
    // A zero handle makes renderMonitorsToTexture create the texture again when the channel is
    // next drawn.
    channel.m_hTexture = 0;
  }
}

// True as soon as one channel's camera sees the box, so something outside the main view is kept if
// an active monitor shows it.
bool GameApp::BoxVisible(const EBox3& box, EVisibilityCache* pCache, bool bRelative) const {
  for (int i = 0; i < kNUM_CAMERA_CHANNELS; ++i) {
    const ECameraChannel& channel = m_aCameraChannels[i];
    // Channel 0 needs only a camera; the others must also be active.
    if (!channel.m_pCamera || (i != 0 && !(channel.m_dwFlags & kCHANNELFLAG_ACTIVE))) continue;
    if (channel.m_pCamera->BoxVisible(box, pCache, bRelative)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The update's render requests.

void GameApp::RequestRenderFrame() {
  // Cleared before anything is requested, so that RenderSceneGeometry sees only the glare, glowing
  // decals and fog reported for this frame and not those of the last one.
  m_bGlareMeshFrags = false;
  m_bGlareParticles = false;
  m_bGlowingDecals = false;
  m_bVolumeFogValid = false;
  m_pGlareSunFrag = nullptr;
  if (m_bClairvoyanceActive) renderClairvoyanceCloud();
  ESceneSettings* pSettings = gameframe::CurrentSettings(*this);
  if (pSettings && pSettings->m_fPsychedelicAlpha != 0.0f) requestRenderPsychedelic();
  EScene* pScene = gameframe::CurrentScene(*this);
  if (!m_bLevelLoaded || !pScene) return;
  // The collision display's navigation mode shows the connectors.
  if (m_DebugHooks.CollisionDisplay == 1) {
    if (ENavMesh* pNav = pScene->GetNavMesh()) pNav->RenderNavConnectors();
  }
  ECamera* pCurrent = GetCurrentCamera();
  // An environment capture looks in other directions than the camera, so its visibility check is
  // off for these requests; RenderFrame switches it on again after the capture.
  if (m_DebugHooks.CaptureEnvironmentMapRequested && pCurrent) pCurrent->SetVisibilityCheck(false);
  for (ECameraChannel& channel : m_aCameraChannels) {
    // Every channel starts inactive and far away. The main request follows, and
    // requestRenderMonitors then takes the channels that have been activated since, so this reset
    // has to come before both.
    channel.m_dwFlags &= ~(unsigned)kCHANNELFLAG_ACTIVE;
    channel.m_fDistance = 1e9f;
  }
  SetRenderCamera(pCurrent);
  pScene->RequestRender(kRENDERMODE_MAIN, 0);
  m_iRenderMode = kRENDERMODE_MAIN;
  if (!GetMainChannel().TestFixedBackground()) {
    requestRenderMonitors();
    requestRenderReflectors();
  }
}

// Requests the scene once more for each channel in use, through that channel's camera. A channel
// that only waits for a visibility query is included, because the query draws the opaque scene
// from its camera.
void GameApp::requestRenderMonitors() {
  EScene* pScene = gameframe::CurrentScene(*this);
  if (!pScene) return;
  for (int i = 0; i < kNUM_CAMERA_CHANNELS; ++i) {
    ECameraChannel& channel = m_aCameraChannels[i];
    // A channel with a fixed texture shows that picture and needs no scene request.
    if (!(channel.m_dwFlags & (kCHANNELFLAG_ACTIVE | kCHANNELFLAG_QUERY_WANTED)) || !channel.m_pCamera ||
        channel.m_idFixedTexture)
      continue;
    SetRenderCamera(channel.m_pCamera);
    // With an entity of its own, the channel requests that entity alone instead of the whole
    // scene.
    if (channel.m_pDeeLiteEntity) {
      SetRenderChannel(&channel);
      m_iRenderMode = kRENDERMODE_MONITORS;
      channel.m_pDeeLiteEntity->RequestRender();
      SetRenderChannel(nullptr);
    } else {
      pScene->RequestRender(kRENDERMODE_MONITORS, i);
    }
  }
  // The loop changed the mode and camera, so both return to the main view for whatever is
  // requested next.
  m_iRenderMode = kRENDERMODE_MAIN;
  SetRenderCamera(GetCurrentCamera());
}

// ---------------------------------------------------------------------------
// Monitors and occlusion queries.

void GameApp::renderMonitorsToTexture() {
  // Draws each active channel into the shared square image, copies that to the channel's own
  // texture, and then adds static, mask and filter there. The square image is reused by the next
  // channel, so the copy has to happen inside the loop.
  if (!m_DebugHooks.ShowMonitors || !m_pRenderer) return;
  ERenderer* r = m_pRenderer;
  m_iRenderMode = kRENDERMODE_MONITORS;
  for (int i = 0; i < kNUM_CAMERA_CHANNELS; ++i) {
    ECameraChannel& channel = m_aCameraChannels[i];
    if (!(channel.m_dwFlags & kCHANNELFLAG_ACTIVE) || (channel.m_dwFlags & kCHANNELFLAG_SCRIPT_CAMERA) ||
        !channel.m_pCamera)
      continue;
    // Created on first use. If that fails the handle stays 0, the copy further down is skipped,
    // and creation is tried again on the next pass.
    if (!channel.m_hTexture) {
      channel.m_hTexture = r->CreateBitmapTexture(kTEXTUREFORMAT_8888, channel.m_dwWidth, channel.m_dwHeight, 1, 8);
      if (!channel.m_hTexture)
        g_ErrorManager.TraceMessagef(TT_Warning, "Not enough contiguous memory to allocate monitor texture\n");
    }
    const unsigned hSquare = m_ahSquareImage[0][0];
    if (const unsigned hDeeLite = gameframe::TextureHandle(*this, channel.m_idDeeLiteTexture))
      BlitTexture(hDeeLite, (int)hSquare, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr, false);
    SetRenderCamera(channel.m_pCamera);
    r->SetRenderTarget(hSquare, m_ahSquareDepth[0], kCUBEMAP_POSITIVE_X);
    unsigned w = 0, h = 0;
    // Read after the target is set, so that the camera's matrices are built for the square image
    // and not for the screen.
    r->GetViewportDimensions(w, h);
    channel.m_pCamera->SetViewportWidth(w);
    channel.m_pCamera->SetViewportHeight(h);
    channel.m_pCamera->UpdateMatrices();
    // Colour is not cleared, since the background picture may just have been blitted into this
    // image.
    r->ClearRenderTarget(EVec4(0, 0, 0, 0), false, true, true, 1.0f);
    if (channel.m_idFixedTexture) {
      if (const unsigned hFixed = gameframe::TextureHandle(*this, channel.m_idFixedTexture))
        BlitTexture(hFixed, (int)hSquare, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr, false);
    } else {
      SetRenderChannel(&channel);
      if (channel.m_pDeeLiteEntity) {
        if (m_pMeshFragManager) m_pMeshFragManager->DrawMeshEntity(channel.m_pDeeLiteEntity);
      } else if (m_pMeshFragManager) {
        m_pMeshFragManager->DrawAllDefault(kRENDERDOMAIN_SCENE);
      }
      SetRenderChannel(nullptr);
    }
    if (!channel.m_hTexture) continue;
    BlitTexture(hSquare, (int)channel.m_hTexture, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr, false);
    // Movie static over the picture.
    ESceneSettings* pSettings = gameframe::CurrentSettings(*this);
    // The scene keeps the game texture id of the movie static.
    const unsigned hStatic = pSettings ? gameframe::TextureHandle(*this, pSettings->m_hMovieStaticTexture) : 0;
    // A maximum alpha of 0 switches the static off.
    if (channel.m_fStaticMaxAlpha != 0.0f && hStatic) {
      unsigned sw = 0, sh = 0;
      r->GetTextureDimensions(hStatic, sw, sh);
      const float r1 = gameframe::RenderRandom();
      const float r2 = gameframe::RenderRandom();
      const float s = channel.m_fStaticScale;
      // Picks a random part of the static each time, offset by at most the share that the scale
      // leaves over: width 256, scale 0.25 and r2 = 0.5 give 0.5 * 256 * 0.75 = 96. A scale of 1
      // gives no offset.
      const EVec2 offset(r2 * (float)sw * (1.0f - s), r1 * (float)sh * (1.0f - s));
      const EVec2 scale(s, s);
      // A random blend between the two limits: 0.1 and 0.3 with a random value of 0.5 give 0.2.
      const float a = channel.m_fStaticMinAlpha +
                      (channel.m_fStaticMaxAlpha - channel.m_fStaticMinAlpha) * gameframe::RenderRandom();
      const EVec4 colour(1, 1, 1, a);
      BlitTexture(hStatic, (int)channel.m_hTexture, kBLENDMODE_SUBTRACT, &offset, &scale,
                  &colour, 0.0f, nullptr, false);
    }
    if (const unsigned hMask = gameframe::TextureHandle(*this, channel.m_idMaskTexture))
      BlitTexture(hMask, (int)channel.m_hTexture, kBLENDMODE_MODULATE, nullptr, nullptr, nullptr, 0.0f, nullptr,
                  false);
    // A texture cannot be read and written in one blit, so the filter goes through a second square
    // image. Luminance copies out and filters on the way back; the other filters work on the way
    // out and copy back. Either way the result ends in the channel's texture.
    if (channel.m_eFilter) {
      const unsigned hAlias = m_ahSquareImage[1][0];
      const EVec4 white(1, 1, 1, 1);
      if (channel.m_eFilter == kFILTERTYPE_LUMINANCE) {
        BlitTexture(channel.m_hTexture, (int)hAlias, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr, false);
        BlitTextureFiltered(hAlias, (int)channel.m_hTexture, kBLENDMODE_DECAL, channel.m_eFilter, nullptr, nullptr,
                            &white, nullptr);
      } else {
        BlitTextureFiltered(channel.m_hTexture, (int)hAlias, kBLENDMODE_DECAL, channel.m_eFilter, nullptr, nullptr,
                            &white, nullptr);
        BlitTexture(hAlias, (int)channel.m_hTexture, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr, false);
      }
    }
  }
  r->RestoreRenderTarget();
  SetRenderCamera(GetCurrentCamera());
  m_iRenderMode = kRENDERMODE_MAIN;
}

// Measures how much of a channel's query entity is visible, over several calls: one call draws and
// starts the counts, and a later one reads them and stores the ratio. The two query ids are shared
// by all channels, so no new query starts while one is outstanding.
void GameApp::UpdateVisibilityQuerys() {
  if (!m_pRenderer) return;
  ERenderer* r = m_pRenderer;
  for (ECameraChannel& channel : m_aCameraChannels) {
    if (!(channel.m_dwFlags & kCHANNELFLAG_QUERY_PENDING)) continue;
    const unsigned total = r->GetVisibilityTestResult(gameframe::kQUERY_TOTAL);
    const unsigned visible = r->GetVisibilityTestResult(gameframe::kQUERY_VISIBLE);
    // Not ready yet: the channel keeps its previous ratio and stays pending, and leaving here also
    // holds back any new query.
    if (total == gameframe::kQUERY_NOT_READY || visible == gameframe::kQUERY_NOT_READY) return;
    channel.m_fVisibleRatio = QueryVisibleRatio(total, visible);
    channel.m_dwFlags &= ~(unsigned)kCHANNELFLAG_QUERY_PENDING;
  }
  ECameraChannel* pChannel = nullptr;
  for (ECameraChannel& channel : m_aCameraChannels)
    if (channel.m_dwFlags & kCHANNELFLAG_QUERY_WANTED) {
      // One query per call, lowest channel first; other channels keep their wanted flag for a
      // later call.
      pChannel = &channel;
      break;
    }
  if (!pChannel) return;
  SetRenderCamera(pChannel->m_pCamera);
  SetRenderChannel(pChannel);
  r->SetRenderTarget(m_hQueryImage, m_hQueryDepth, kCUBEMAP_POSITIVE_X);
  r->ClearRenderTarget(EVec4(0, 0, 0, 0), false, true, true, 1.0f);
  if (m_pMeshFragManager) {
    m_iRenderMode = kRENDERMODE_OCCLUSION_QUERY;
    // The opaque scene is drawn first to lay down the depth that the second count is tested
    // against.
    m_pMeshFragManager->DrawAllOpaque(kRENDERDOMAIN_SCENE);
    m_iRenderMode = kRENDERMODE_MAIN;
    m_eRenderDomain = kRENDERDOMAIN_SCENE;
    const EVec4 white(1, 1, 1, 1);
    r->BeginVisibilityTest();
    // Drawn without depth to count every sample the entity could cover; the depth-tested draw
    // below counts those left in front of the scene.
    m_pMeshFragManager->DrawMeshEntityConstantColor(pChannel->m_pQueryEntity, white, kCONSTANTCOLORMODE_NO_DEPTH,
                                                     false);
    r->EndVisibilityTest(gameframe::kQUERY_TOTAL);
    r->BeginVisibilityTest();
    m_pMeshFragManager->DrawMeshEntityConstantColor(pChannel->m_pQueryEntity, white, kCONSTANTCOLORMODE_DEPTH_TEST,
                                                     false);
    r->EndVisibilityTest(gameframe::kQUERY_VISIBLE);
  }
  SetRenderCamera(GetCurrentCamera());
  SetRenderChannel(nullptr);
  r->RestoreRenderTarget();
  // Moves the channel from wanted to pending, so the next call looks for its result.
  pChannel->m_dwFlags &= ~(unsigned)kCHANNELFLAG_QUERY_WANTED;
  pChannel->m_dwFlags |= kCHANNELFLAG_QUERY_PENDING;
}

// 50 visible of 200 gives 0.25. A total of 0, with the entity covering nothing, gives 0 instead of
// a division by zero, and a visible count above the total is held at 1.
float GameApp::QueryVisibleRatio(unsigned total, unsigned visible) {
  if (total == 0) return 0.0f;
  const float ratio = (float)visible / (float)total;
  return ratio < 0.0f ? 0.0f : ratio > 1.0f ? 1.0f : ratio;
}

// ---------------------------------------------------------------------------
// The frame.

bool GameApp::RenderFrame() {
  // Lives until the function returns, so it spans the menu frame as well.
  EThreadProtectD3D lock;
  if (m_bMenuFrame) return InGameMenuRenderFrame();

  ECamera* pCurrent = GetCurrentCamera();
  m_pRenderCamera = pCurrent;
  if (m_pRenderer) {
    ERenderer* r = m_pRenderer;
    if (m_pShaderPasses) m_pShaderPasses->m_dSimElapsedTime = m_dSimElapsedTime;
    SyncShaderDrawState();
    // Channel pictures, shadows and reflections into their textures.
    if (m_bLevelLoaded && !GetMainChannel().TestFixedBackground()) {
      // The texture passes have their own begin and end pair, closed before the capture and the
      // screen pass start.
      r->BeginRender();
      renderMonitorsToTexture();
      if (m_DebugHooks.ShowShadows) {
        renderProjectedShadowsToTexture();
        renderProjectedLightsToTexture();
      }
      if (m_DebugHooks.ShowWater) renderReflections(-1, -1);
      r->EndRender();
    }
    if (m_DebugHooks.CaptureEnvironmentMapRequested) {
      CaptureEnvironmentMap(m_DebugHooks.EnvironmentMapSize, m_DebugHooks.EnvironmentMapParam);
      // Lowered once served, or the capture would run again in every frame.
      m_DebugHooks.CaptureEnvironmentMapRequested = false;
    }
    if (pCurrent) pCurrent->SetVisibilityCheck(true);
    // Shader refresh requests (scripts and the debug page raise the switches;
    // the shader library serves them, each once).
    if (m_pGameShaders) {
      if (m_DebugHooks.RefreshVertexShadersRequested) m_pGameShaders->RequestVertexShaderRefresh();
      if (m_DebugHooks.RefreshPixelShadersRequested) m_pGameShaders->RequestPixelShaderRefresh();
      m_pGameShaders->ServiceRefresh();
    }
    // Lowered even without a shader library, so a request does not wait for one to appear.
    m_DebugHooks.RefreshVertexShadersRequested = m_DebugHooks.RefreshPixelShadersRequested = false;

    // The passes above may have left another render camera set, so the camera and the shader state
    // are set again before the screen is drawn.
    m_pRenderCamera = pCurrent;
    SyncShaderDrawState();
    r->RestoreRenderTarget();
    r->BeginRender();
    const bool bMap = gameframe::ShowingMap(*this);
    if (!bMap && m_pParticleManager) m_pParticleManager->StartRender();
    // Runs before the scene is drawn because it switches to the query target and then restores the
    // screen.
    if (m_bLevelLoaded) UpdateVisibilityQuerys();
    if (m_bLevelLoaded && !bMap)
      RenderSceneGeometry();
    else if (!m_Prefs.m_bOxmBuild)
      r->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, true, true, 1.0f);
    if (m_pText3DManager) m_pText3DManager->DrawAll();
    if (m_pDebugTriManager) m_pDebugTriManager->DrawAll();
    if (m_pDebugLineManager) m_pDebugLineManager->DrawAll();
    // The high-resolution shot is taken here, before the scene and sprite overlays are drawn.
    if (m_DebugHooks.ScreenShotRequested && m_DebugHooks.ScreenShotHighRes) CaptureScreenShot();
    // The overlays are drawn once, either before BeginSwap or, with DirectOverlays, after it.
    if (!m_DebugHooks.DirectOverlays) {
      RenderSceneOverlays();
      RenderSpriteOverlays();
    }
    if (!m_bSkipSwap) r->BeginSwap();
    if (m_DebugHooks.DirectOverlays) {
      RenderSceneOverlays();
      RenderSpriteOverlays();
    }
    r->EndRender();
    // CopyFrameBuffer opens its own begin and end pair, so it has to wait for EndRender; it still
    // comes before EndSwap, while the finished picture is there to read.
    if (m_bCopyFrameBuffer) CopyFrameBuffer();
    if (m_DebugHooks.ScreenShotRequested) CaptureScreenShot();
    if (!m_bSkipSwap) r->EndSwap(true);
  }
  ui_assetSwap();
  if (m_bShowInGameMenuRequest && m_pUIMenu) m_pUIMenu->ShowInGame(0);

  // These requests last one frame and are dropped even if no renderer was there to serve them.
  m_DebugHooks.ScreenShotRequested = false;
  m_DebugHooks.ScreenShotWithSprites = false;
  m_DebugHooks.ScreenShotHighRes = false;
  m_bShowInGameMenuRequest = false;
  m_bDialogSkipped = false;
  m_bSkipSwap = false;
  return true;
}

// Draws the menu over the stored screen image, the one CopyFrameBuffer fills, without drawing the
// scene again; without that image the screen is cleared.
bool GameApp::InGameMenuRenderFrame() {
  m_pRenderCamera = GetCurrentCamera();
  if (m_pRenderer) {
    ERenderer* r = m_pRenderer;
    r->RestoreRenderTarget();
    r->BeginRender();
    if (m_ahScreenImage[0][0])
      BlitTexture(m_ahScreenImage[0][0], -1, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr, false);
    else
      r->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, true, true, 1.0f);
    if (m_pText3DManager) m_pText3DManager->DrawAll();
    if (m_pSpriteManager) m_pSpriteManager->DrawAll();
    if (m_pFigmentControlHandler) m_pFigmentControlHandler->OffscreenRender();
    r->BeginSwap();
    r->EndRender();
    r->EndSwap(true);
  }
  ui_assetSwap();
  return true;
}

// Draws the main view in a fixed order: sky and opaque geometry, decals and water, transparent
// fragments with emitters, then the screen effects, which work on the picture made so far. It also
// sets m_iFirstPostEmitter, which RenderSceneOverlays reads, so it must run before the overlays.
bool GameApp::RenderSceneGeometry() {
  ERenderer* r = m_pRenderer;
  if (!r) return false;
  const EDebugHooks& h = m_DebugHooks;
  ECamera* pCamera = m_pRenderCamera;
  ESceneSettings* pSettings = gameframe::CurrentSettings(*this);
  ECameraChannel& main = GetMainChannel();
  const bool bWorld = m_bLevelLoaded && h.ShowScene && h.IsNormalCollisionDisplay();
  const bool bSky = bWorld && m_pSkyBoxDomain && m_bSkyBoxSet && !h.DebugLights;
  // A fixed projection matrix leaves out glare, volume fog, auras, distortion and motion blur.
  const bool bFixed = pCamera && pCamera->TestFixedProjectionMatrix();
  const bool bGlare = !bFixed && h.ShowGlare && h.ShowLights && !h.DebugLights && !h.DebugMeshFrags &&
                      !h.DebugMeshTextures && !h.DebugNormals && !h.DebugBases &&
                      (m_bGlareMeshFrags || m_bGlareParticles || m_bGlowingDecals);
  const bool bVolumeFog = !bFixed && m_bVolumeFogValid;
  const bool bAuras =
      !bFixed && m_lAuraEntities.GetCount() > 0 && pSettings && pSettings->m_bAuras && h.ShowAuras;
  const bool bDistortion = !bFixed && pSettings && pSettings->m_bDistortionFullScreen;
  const bool bMotionBlur = !bFixed && pSettings && pSettings->m_fMotionBlurCurrentOutput != 0.0f;
  // In normal play the colour is left uncleared, as the world is drawn over it. It is cleared when
  // there is no world or in the special views listed here, but not when a background texture is
  // set.
  const bool bClearColour =
      !main.m_idDeeLiteTexture && (!bWorld || h.DebugLights || h.CaptureEnvironmentMapRequested || ECamera::GetLockedVisCamera());
  // With stencil casters the sky goes in before the opaque geometry; otherwise it follows, when
  // the scene's depth is already in place.
  const bool bSkyFirst = bSky && m_lStencilCasters.GetCount() > 0;

  m_iRenderMode = kRENDERMODE_MAIN;
  m_eRenderDomain = kRENDERDOMAIN_SCENE;
  EVec4 clear = cg_vDefaultBackgroundColor;
  if (h.CaptureEnvironmentMapRequested) clear.w = 1.0f;
  r->ClearRenderTarget(clear, bClearColour, true, true, 1.0f);
  if (main.TestFixedBackground())
    if (const unsigned hDeeLite = gameframe::TextureHandle(*this, main.m_idDeeLiteTexture))
      BlitTexture(hDeeLite, -1, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr, false);
  // The channel's own entity replaces the whole scene, except when a frame copy is due, which
  // needs the real one. The first post emitter is still looked up here, because the usual search
  // is skipped by the early return.
  if (main.m_pDeeLiteEntity && !m_bCopyFrameBuffer) {
    if (m_pMeshFragManager) m_pMeshFragManager->DrawMeshEntity(main.m_pDeeLiteEntity);
    m_iFirstPostEmitter = m_pParticleManager ? m_pParticleManager->FindFirstPostEmitter() : -1;
    return true;
  }
  if (!bWorld || !m_pMeshFragManager) return true;
  if (pCamera) {
    unsigned w = 0, hgt = 0;
    r->GetViewportDimensions(w, hgt);
    pCamera->SetViewportWidth(w);
    pCamera->SetViewportHeight(hgt);
  }
  RenderWaterPortals();
  if (bSkyFirst) {
    m_pMeshFragManager->DrawAllDefault(kRENDERDOMAIN_SKYBOX);
    m_eRenderDomain = kRENDERDOMAIN_SCENE;
  }
  // The index returned is where the opaque pass stopped; the transparent pass starts from it.
  int iIndex = m_pMeshFragManager->DrawAllOpaque(kRENDERDOMAIN_SCENE);
  RenderSplinesAndPatches();
  if (bSky && !bSkyFirst) {
    m_pMeshFragManager->DrawAllDefault(kRENDERDOMAIN_SKYBOX);
    // The skybox pass works in its own domain, so the scene domain is put back for the passes that
    // follow.
    m_eRenderDomain = kRENDERDOMAIN_SCENE;
  }
  // Made once the opaque scene is complete and before decals, water and transparent fragments are
  // drawn.
  CreateDownsampledZBuffer();
  RenderDecalsAndWater();
  m_iRenderMode = kRENDERMODE_MAIN;
  // Transparent fragments, emitters and trails back to front.
  EMeshFrag* pFrag = iIndex < m_pMeshFragManager->GetVisibleCount(kRENDERDOMAIN_SCENE)
                         ? m_pMeshFragManager->GetVisibleMeshFrag(kRENDERDOMAIN_SCENE, iIndex)
                         : nullptr;
  // -1 stands for none, both for the first post emitter and for the place where the pass stopped.
  int iEmitter = 0, iPost = -1, iStop = -1;
  EParticleAssembly* pEmitter = nullptr;
  m_pMeshFragManager->DrawAllTransparent(kRENDERDOMAIN_SCENE, iIndex, pFrag, iEmitter, pEmitter, iPost, iStop);
  m_eRenderDomain = kRENDERDOMAIN_SCENE;
  m_iFirstPostEmitter = iPost;
  if (iStop != -1 && m_pParticleManager) {
    EParticleManager* pm = m_pParticleManager;
    for (int i = iStop; i < pm->GetNumActiveEmitters(); ++i) {
      EParticleAssembly* a = pm->GetEmitterArray()->ElementGet(pm->GetSortedEmitters()[i]);
      const uint32_t flags = (a && a->m_pEmitter) ? a->m_pEmitter->GetFlags() : 0;
      // From the stopping point on, only emitters that were skipped and are not marked as post are
      // drawn; the post ones are left to RenderSceneOverlays.
      if ((flags & meshfragrules::kEMITTER_SKIPPED) && !(flags & meshfragrules::kEMITTER_POST)) pm->DrawEmitter(i);
    }
  }
  // Glare and fog are gathered into textures before the halos and auras are drawn, and laid over
  // the screen after them.
  if (bGlare) renderGlareToTexture();
  if (bVolumeFog) renderVolumeFogToTexture();
  if (h.ShowHalos) RenderHalos();
  if (bAuras) renderAurasToScreen();
  if (bVolumeFog) renderVolumeFogToScreen();
  if (bDistortion && pSettings->m_hDistortionTexture) {
    BlitTexture(pSettings->m_hDistortionTexture, (int)m_ahScreenImage[0][0], kBLENDMODE_DECAL, nullptr, nullptr,
                nullptr, 0.0f, nullptr, false);
    ApplyDistortionToScreen(0, pSettings->m_fDistortionScale, pSettings->m_vDistortionColor, nullptr);
  }
  if (bGlare) renderGlareToScreen(nullptr, nullptr);
  if (pSettings && pSettings->m_fPsychedelicAlpha != 0.0f) renderPsychedelicToScreen();
  if (bMotionBlur) {
    renderMotionBlurToTexture();
    renderMotionBlurToScreen();
  }
  if (m_lPostEffectEntities.GetCount() > 0) {
    // Depth is cleared and colour kept, so these entities are not hidden by the scene behind them.
    r->ClearRenderTarget(EVec4(0, 0, 0, 0), false, true, true, 1.0f);
    for (EListIter<EMeshEntity*> it(m_lPostEffectEntities); it; ++it) {
      const int saved = m_iRenderMode;
      m_iRenderMode = kRENDERMODE_SPRITE_OVERLAYS;
      m_pMeshFragManager->DrawMeshEntity(*it);
      m_iRenderMode = saved;
    }
  }
  m_eRenderDomain = kRENDERDOMAIN_SCENE;
  m_iRenderMode = kRENDERMODE_MAIN;
  return true;
}

void GameApp::RenderSceneOverlays() {
  if (!m_DebugHooks.ShowScene || !m_bLevelLoaded || !m_DebugHooks.IsNormalCollisionDisplay()) return;
  // A copy taken while a background texture is set holds the scene without overlays;
  // RenderSpriteOverlays leaves its sprites out in the same case.
  if (GetMainChannel().m_idDeeLiteTexture && m_bCopyFrameBuffer) return;
  if (m_bClairvoyanceActive) renderClairvoyanceTint();
  // Draws the emitters held back from the scene pass, from the first post emitter to the end of
  // the sorted list.
  if (m_iFirstPostEmitter != -1 && m_pParticleManager)
    for (int i = m_iFirstPostEmitter; i < m_pParticleManager->GetNumActiveEmitters(); ++i)
      m_pParticleManager->DrawEmitter(i);
}

void GameApp::RenderSpriteOverlays() {
  ESceneSettings* pSettings = gameframe::CurrentSettings(*this);
  if (pSettings && pSettings->m_bMirrorScene && m_pRenderer && m_ahScreenImage[0][0] &&
      !(m_pControlHandler && m_pControlHandler == m_aControlHandlers[kCONTROL_BUBBLE])) {
    // Offset 1 with scale -1 turns u into 1 - u, so 0.25 reads from 0.75. The screen is flipped
    // into the image and then copied back, before the sprites are drawn, which keeps them
    // unmirrored.
    SetTexCoordTrans(EVec2(1.0f, 0.0f));
    SetTexCoordScale(EVec2(-1.0f, 1.0f));
    BlitTexture((uint32_t)-1, (int)m_ahScreenImage[0][0], kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr,
                true);
    BlitTexture(m_ahScreenImage[0][0], -1, kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr, false);
  }
  // A screenshot leaves the sprites out unless it was asked for with them.
  const bool bNoHud = m_DebugHooks.ScreenShotRequested && !m_DebugHooks.ScreenShotWithSprites;
  const bool bCopyOverDeeLite = m_bCopyFrameBuffer && GetMainChannel().m_idDeeLiteTexture;
  if (m_DebugHooks.ShowSprites && !bNoHud && !bCopyOverDeeLite && m_pSpriteManager) m_pSpriteManager->DrawAll();
}

// Copies the screen, given as source -1, into the image that the menu frame shows as its
// background.
void GameApp::CopyFrameBuffer() {
  if (m_pRenderer) {
    m_pRenderer->BeginRender();
    BlitTexture((uint32_t)-1, (int)m_ahScreenImage[0][0], kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f, nullptr,
                false);
    m_pRenderer->RestoreRenderTarget();
    m_pRenderer->EndRender();
  }
  // Dropped only after the copy, because TestFixedBackground and the overlays read it while the
  // frame is being drawn.
  m_bCopyFrameBuffer = false;
}

// Requests, prepares and draws the scene again in one call and leaves the result in the stored
// screen image; nothing is swapped to the display and the sprites are not drawn.
void GameApp::RerenderFrame() {
  ECamera* pCurrent = GetCurrentCamera();
  SetRenderCamera(pCurrent);
  if (EScene* pScene = gameframe::CurrentScene(*this)) {
    pScene->RequestRender(kRENDERMODE_MAIN, 0);
    m_iRenderMode = kRENDERMODE_MAIN;
  }
  if (!GetMainChannel().TestFixedBackground()) {
    requestRenderMonitors();
    requestRenderReflectors();
  }
  // Preparation has to follow all the requests and precede the first draw, since the passes below
  // draw the prepared fragments.
  if (m_pMeshFragManager) m_pMeshFragManager->PreprocessAll(0.0f);
  if (!m_pRenderer) return;
  m_pRenderer->BeginRender();
  renderMonitorsToTexture();
  if (m_DebugHooks.ShowShadows) {
    renderProjectedShadowsToTexture();
    renderProjectedLightsToTexture();
  }
  m_pRenderer->RestoreRenderTarget();
  RenderSceneGeometry();
  RenderSceneOverlays();
  m_pRenderer->EndRender();
  CopyFrameBuffer();
}
