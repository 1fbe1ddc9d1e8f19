/*
 * Effect code reaches the scene, textures, clock and draw state of the application through these
 * free functions. They follow the application's global pointers anew on each call and fall back to
 * defaults, null, 0 or no action where a link is missing, so they can be called before a scene
 * exists.
 */
#include "VERirezo/EffectScene.h"

#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/FrameClock.h"
#include "Game/GameShaderPasses.h"
#include "Game/ShaderConstants.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TextureManager.h"

namespace effectscene {

ESceneSettings& Settings() {
  // Without a running scene (tools, tests of one store) the level-start
  // values serve.
  static ESceneSettings s_Defaults;
  // The fallback is one static object, so a change made through the returned reference stays for
  // later callers.
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  EScene* pScene = pScenes ? pScenes->GetCurrentScene() : nullptr;
  return pScene ? pScene->GetSettings() : s_Defaults;
}

EDomain* ActiveDomain() {
  return AppManagers() && AppManagers()->GetSceneManager() ? AppManagers()->GetSceneManager()->GetActiveDomain() : nullptr;
}

EShaderPasses* Passes() {
  if (!AppRenderState() || !AppRenderState()->m_pShaderPasses) return nullptr;
  // The sync happens only on this call, so ask for the passes again after changing a transform.
  AppRenderState()->SyncShaderDrawState();
  return AppRenderState()->m_pShaderPasses;
}

uint32_t TextureHandle(uint32_t idTexture) {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return pTextures && idTexture ? pTextures->GetTextureHandle(idTexture) : 0;
}

float Now() { return AppClock() ? (float)AppClock()->GetSimElapsedTime() : 0.0f; }

void IdentityTransforms() {
  if (!AppRenderState()) return;
  const EMat4 identity;
  AppRenderState()->SetModelToWorld(identity);
  AppRenderState()->SetWorldToModel(identity);
  if (AppRenderState()->m_pShaderDrawState) AppRenderState()->m_pShaderDrawState->m_mLightToModel = identity;
}

}  // namespace effectscene
