// Water natives: the water switch, the current scene's water scales, the
// textures of the water drawer, and a test of reading script-object arrays.
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/DebugScreen.h"
#include "Game/ScreenOverlays.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/Array.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/MemType.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/Water.h"

namespace scriptwater {

ESceneSettings* CurrentSettings() {
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  EScene* pScene = pScenes ? pScenes->GetCurrentScene() : nullptr;
  return pScene ? &pScene->GetSettings() : nullptr;
}

// Scale(value): the scene value is the script value times the factor.
int SetScale(lua_State* L, float ESceneSettings::*pField, float fFactor) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float f = Lua_ToNumberStrict(L, 1, false);
  if (ESceneSettings* pSettings = CurrentSettings()) pSettings->*pField = f * fFactor;
  return 0;
}

EWaterManager* Water() { return AppManagers() ? AppManagers()->GetWaterManager() : nullptr; }

// The handle of the texture an argument names, 0 when it names none.
unsigned TextureArg(lua_State* L, int iIndex) {
  EGameTexture* pTexture = FindTexture(L, iIndex);
  return pTexture ? pTexture->m_id : 0;
}

// A default water texture, loaded by name; 0 when it cannot be loaded.
unsigned DefaultTexture(const char* szName) {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  if (!pTextures) return 0;
  const unsigned h = pTextures->AddTexture(szName, 0, nullptr);
  return h == AppRenderState()->m_idErrorTexture ? 0 : h;
}

// Sets one water texture from an argument: nothing when it names none.
int SetTexture(lua_State* L, void (EWaterManager::*pSet)(uint32_t)) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const unsigned h = TextureArg(L, 1);
  EWaterManager* pWater = Water();
  if (h && pWater) (pWater->*pSet)(h);
  return 0;
}

}  // namespace scriptwater

// EnableWater(on): water is drawn until the level is unloaded.
LUA_NATIVE(EnableWater) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  if (AppDebugHooks()) AppDebugHooks()->ShowWater = bOn;
  return 0;
}

// DisplayReflectionTexture([renderer texture handle]): shows the game
// texture of that handle as a script sprite; its id, or nothing.
LUA_NATIVE(DisplayReflectionTexture) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  if (lua_gettop(L) < 1) return 0;
  const float f = Lua_ToNumberStrict(L, 1, true);
  // Handles are whole numbers; any other value names no texture.
  if (!(f >= 1.0f && f < 4294967296.0f)) return 0;
  const unsigned hRenderer = (unsigned)f;
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  EGameTexture* pTexture = pTextures ? pTextures->FindTextureByHandle(hRenderer) : nullptr;
  EScriptSpriteManager* pSprites = AppManagers() ? AppManagers()->m_pScriptSpriteManager : nullptr;
  if (!pTexture || !pSprites) return 0;
  const unsigned uId = pSprites->AddSprite(pTexture->m_id, EVec2(0.0f, 0.0f), 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f,
                                           false, 1, EVec4(1.0f, 1.0f, 1.0f, 1.0f));
  lua_pushint(L, (int)uId);
  return 1;
}

LUA_NATIVE(SetReflectionScale) { return scriptwater::SetScale(L, &ESceneSettings::m_fReflectionScale, 0.002f); }
LUA_NATIVE(SetRefractionScale) { return scriptwater::SetScale(L, &ESceneSettings::m_fRefractionScale, 0.002f); }
LUA_NATIVE(SetReflectionBumpScale) {
  return scriptwater::SetScale(L, &ESceneSettings::m_fReflectionBumpScale, 0.05f);
}
LUA_NATIVE(SetRefractionBumpScale) {
  return scriptwater::SetScale(L, &ESceneSettings::m_fRefractionBumpScale, 0.05f);
}
LUA_NATIVE(SetFresnelBumpScale) { return scriptwater::SetScale(L, &ESceneSettings::m_fFresnelBumpScale, 0.5f); }

// SetWater...Texture(texture id or name)
LUA_NATIVE(SetWaterRefractionTexture) { return scriptwater::SetTexture(L, &EWaterManager::SetRefractionTexture); }
LUA_NATIVE(SetWaterBumpTexture) { return scriptwater::SetTexture(L, &EWaterManager::SetWaterBumpTexture); }
LUA_NATIVE(SetWaterFresnelTexture) { return scriptwater::SetTexture(L, &EWaterManager::SetFresnelTexture); }

// SetupWaterTextures([refraction [, bump [, fresnel]]]): each texture not
// given, or not found, is the level's default.
LUA_NATIVE(SetupWaterTextures) {
  if (!_lh_checkArgs(L, 0, 3)) return 0;
  static const char* const kDefaults[3] = {
      "Textures/FXTextures/Water/Bumps/waterNoise2.tga",
      "Textures/FXTextures/Water/Bumps/DefaultWaterBump.atx",
      "Textures/FXTextures/Water/Bumps/fresnel-refract.tga",
  };
  unsigned ah[3];
  for (int i = 0; i < 3; ++i) {
    ah[i] = lua_gettop(L) > i ? scriptwater::TextureArg(L, i + 1) : 0;
    if (!ah[i]) ah[i] = scriptwater::DefaultTexture(kDefaults[i]);
  }
  EWaterManager* pWater = scriptwater::Water();
  if (!pWater) return 0;
  pWater->SetRefractionTexture(ah[0]);
  pWater->SetWaterBumpTexture(ah[1]);
  pWater->SetFresnelTexture(ah[2]);
  return 0;
}

// TestTableArray(script object, field): traces the name of each script
// object of the array field, in order.
LUA_NATIVE(TestTableArray) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  const char* szField = Lua_ToStringStrict(L, 2, false);
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pObject || !szField || !pVM) return 0;
  EArray<EScriptObject*> objects(kMEMTYPE_ScriptVM);
  pVM->GetTableArray(pObject, szField, &objects);
  for (int i = 0; i < objects.Num(); ++i) {
    const char* szName = objects[i] ? objects[i]->GetName() : nullptr;
    g_ErrorManager.TraceMessagef(TT_None, "TestTableArray extracted '%s'\n", szName ? szName : "");
  }
  return 0;
}
