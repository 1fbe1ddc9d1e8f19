// The application's effect stores: decals, render patches, render splines,
// light trails and water (the halos live with the lights), made with rendering and called
// at fixed points of the frame.
#include "Game/GameApp.h"
#include "VERirezo/Decal.h"
#include "VERirezo/HaloManager.h"
#include "VERirezo/LightTrail.h"
#include "VERirezo/RenderPatch.h"
#include "VERirezo/RenderSpline.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/Water.h"

// Creates, resets, prepares, draws and frees the effect managers held by GameApp, testing each
// pointer before use so that a missing manager is skipped. Creation fills only null slots and
// release nulls them again, so the two can alternate. Within a frame, ResetFrame and PreprocessAll
// go through the managers as a group, while drawing is split into small calls that
// RenderSceneGeometry places between its own passes.
void GameApp::createEffectStores() {
  if (!m_pDecalManager) m_pDecalManager = new EDecalManager();
  if (!m_pRenderPatchManager) m_pRenderPatchManager = new ERenderPatchManager();
  if (!m_pRenderSplineManager) m_pRenderSplineManager = new ERenderSplineManager();
  if (!m_pLightTrailManager) m_pLightTrailManager = new ELightTrailManager();
  if (!m_pWaterManager) {
    m_pWaterManager = new EWaterManager();
    m_pWaterManager->Init();
  }
}

void GameApp::releaseEffectStores() {
  // Water was started with Init, so it is shut down before it is deleted.
  if (m_pWaterManager) m_pWaterManager->Shutdown();
  delete m_pWaterManager;
  m_pWaterManager = nullptr;
  delete m_pLightTrailManager;
  m_pLightTrailManager = nullptr;
  delete m_pRenderSplineManager;
  m_pRenderSplineManager = nullptr;
  delete m_pRenderPatchManager;
  m_pRenderPatchManager = nullptr;
  delete m_pDecalManager;
  m_pDecalManager = nullptr;
  // A zero id makes GetRopeTexture ask the texture manager again after the next creation.
  m_idRopeTexture = 0;
  m_bGlowingDecals = false;
}

// Looked up on first use and then kept; while the id is still 0, each call tries again.
unsigned GameApp::GetRopeTexture() {
  if (!m_idRopeTexture && m_pGameTextureManager)
    m_idRopeTexture =
        m_pGameTextureManager->AddTexture("WorkResource\\Textures\\LevelTextures\\AS_Asylum\\AS_rope.dds", 0, nullptr);
  return m_idRopeTexture;
}

void GameApp::ResetEffectStores() {
  if (m_pHaloManager) m_pHaloManager->ResetFrame();
  if (m_pWaterManager) m_pWaterManager->ResetFrame();
  if (m_pRenderSplineManager) m_pRenderSplineManager->ResetFrame();
  if (m_pRenderPatchManager) m_pRenderPatchManager->ResetFrame();
  if (m_pLightTrailManager) m_pLightTrailManager->ResetFrame();
}

void GameApp::PreprocessEffectStores() {
  if (m_pDecalManager) m_pDecalManager->PreprocessAll();
  if (m_pHaloManager) m_pHaloManager->PreprocessAll();
  // With ShowWater off the water is neither prepared nor moved, although ResetEffectStores still
  // resets it.
  if (m_pWaterManager && m_DebugHooks.ShowWater) {
    m_pWaterManager->PreprocessAll();
    m_pWaterManager->MoveWater();
  }
  if (m_pRenderSplineManager) m_pRenderSplineManager->PreprocessAll();
  if (m_pRenderPatchManager) m_pRenderPatchManager->PreprocessAll();
  if (m_pLightTrailManager) m_pLightTrailManager->PreprocessAll();
}

void GameApp::RenderWaterPortals() {
  // Mirrors are drawn only when at least one reflector is listed.
  if (m_pWaterManager && m_DebugHooks.ShowWater && m_lReflectors.GetCount() > 0) m_pWaterManager->DrawMirrors();
}

void GameApp::RenderSplinesAndPatches() {
  if (m_pRenderSplineManager) m_pRenderSplineManager->DrawAll();
  if (m_pRenderPatchManager) m_pRenderPatchManager->DrawAll();
}

void GameApp::RenderDecalsAndWater() {
  if (m_pDecalManager && m_DebugHooks.ShowDynamicDecals) m_pDecalManager->DrawAll(false);
  if (m_pWaterManager && m_DebugHooks.ShowWater) m_pWaterManager->DrawAll();
}

void GameApp::RenderGlareDecals() {
  // The true argument selects the glare pass; RequestRenderFrame clears m_bGlowingDecals, so the
  // flag must be raised again for each frame.
  if (m_pDecalManager && m_bGlowingDecals) m_pDecalManager->DrawAll(true);
}

void GameApp::RenderHalos() {
  if (!m_pHaloManager) return;
  // Visibility is tested before each draw.
  m_pHaloManager->TestVisibilityAll();
  m_pHaloManager->DrawAll();
}

void GameApp::CleanupEffectReferences() {
  if (m_pDecalManager) m_pDecalManager->CleanupReferences();
}

void GameApp::EffectStoresLevelLoaded() {
  if (m_pDecalManager) m_pDecalManager->RestoreSize();
  if (m_pRenderPatchManager) m_pRenderPatchManager->RestoreSize();
  if (m_pRenderSplineManager) m_pRenderSplineManager->RestoreSize();
}
