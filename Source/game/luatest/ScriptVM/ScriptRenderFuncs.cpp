// Renderer natives: the current scene's render settings, scene lights, how
// single entities look, textures, one-frame ribbons and light trails, movies,
// captures and shader reloads. The natives are defined in their registration
// order.
#include <cstring>

#include "DebugServer/TWConsole.h"
#include "Game/AppFrontEnd.h"
#include "Game/AppInput.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppWorld.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptCameraUtil.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/IAUDSoundManager/IAUDSoundManager.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/LightTrail.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/RenderSpline.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TexAnim.h"
#include "VERirezo/TextureManager.h"

// Keeps this family in a build that takes it from a library.
void LinkScript_Renderer() {}

// The natives live in the family's namespace too, so that nothing here meets
// the names of the other families' files.
namespace scriptrender {

using scriptcamera::Num;
using scriptcamera::OptFlag;

// Walks from the application's managers through the scene manager to the current scene, and gives
// null as soon as one link is missing. The natives below test the result and drop the change
// without a message, so a value set before a scene is current is lost and has to be set again.
ESceneSettings* Settings() {
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  EScene* pScene = pScenes ? pScenes->GetCurrentScene() : nullptr;
  return pScene ? &pScene->GetSettings() : nullptr;
}

// Clamps with the upper bound tested first (a range whose bounds cross
// gives the upper one).
inline float Clamp(float v, float lo, float hi) { return v > hi ? hi : (v < lo ? lo : v); }
// Tests in the same order as Clamp. With bounds 4 and 100, a 2 becomes 4 and a 300 becomes 100.
inline int ClampInt(int v, int lo, int hi) { return v > hi ? hi : (v < lo ? lo : v); }
// Read without a type report: anything but a number reads as 0.
inline float Lenient(lua_State* L, int i) { return lua_tonumber(L, i); }
// A value other than exactly zero counts as on, so 0.5 and -1 both switch something on.
// SetEntityVisible differs: it truncates first, so 0.5 hides there.
inline bool Flag(lua_State* L, int i) { return Num(L, i) != 0.0f; }
// An optional number (nil allowed): the default when not given.
inline float Opt(lua_State* L, int i, float fDefault) {
  // The count is tested before nil because lua_isnil answers false for an index past the top.
  // Without that test an omitted argument would go to the strict read instead of giving the
  // default.
  return lua_gettop(L) >= i && !lua_isnil(L, i) ? Lua_ToNumberStrict(L, i, true) : fDefault;
}
// Seconds given by a script, as milliseconds, never below 0.
inline float SecondsToMs(float fSeconds) { return fSeconds > 0.0f ? fSeconds * 1000.0f : 0.0f; }
// Each channel is cut on its own, so the ratio between channels can change: (2, 0.5, -1) becomes
// (1, 0.5, 0).
inline EVec3 Clamp01(const EVec3& v) { return EVec3(Clamp(v.x, 0, 1), Clamp(v.y, 0, 1), Clamp(v.z, 0, 1)); }
// An argument as text for a message.
inline const char* ArgText(lua_State* L, int i) {
  // lua_isstring accepts numbers too, so 12 prints as its digits, while a table or nil falls
  // through to the name of its type. Callers can therefore hand the result to %s without a null
  // test.
  const char* s = lua_isstring(L, i) ? lua_tostring(L, i) : nullptr;
  return s ? s : lua_typename(L, lua_type(L, i));
}

// The scene's light factors reach the light manager, which lights with them;
// static lighting is cached per domain and has to be worked out again.
void LightFactorsChanged(const ESceneSettings& s) {
  // The manager holds its own copy of these factors, so a native that writes them to the settings
  // has to call this afterwards, or the lights go on with the earlier values. AppManagers() is
  // used without a test because the settings passed in come from Settings(), which gives null when
  // there are no managers.
  if (ELightManager* pLights = AppManagers()->GetLightManager()) {
    ESceneLightFactors& f = pLights->m_SceneFactors;
    f.m_fStaticLightIntensity = s.m_fStaticLightIntensity;
    f.m_fDynamicLightIntensity = s.m_fDynamicLightIntensity;
    f.m_fLightRigIntensity = s.m_fLightRigIntensity;
    f.m_vLightRigBoost = s.m_vLightRigBoost;
  }
  // This runs whether or not a light manager was found, and it needs a level to exist.
  AppLevel()->InvalidateCachedData();
}

// The light an id names; null for 0, a removed light or an id of no slot.
ELight* Light(lua_Id id) {
  // The low 16 bits of an id are its slot in the light array. The slot is compared with the
  // allocated count before the lookup, so with 6 slots allocated 0x30005 (slot 5) goes on and
  // 0x30006 (slot 6) gives null. The whole id, upper bits included, is then passed to GetLight.
  ELightManager* pLights = AppManagers() ? AppManagers()->GetLightManager() : nullptr;
  if (!pLights || !id || (int)(id & 0xFFFF) >= pLights->GetLightArray()->GetAllocCount()) return nullptr;
  return pLights->GetLight(id);
}

// Null until the managers exist, so callers test it before they use it.
EGameTextureManager* Textures() { return AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr; }

// The game texture an id names (read with lua_toid), or null.
EGameTexture* TextureById(lua_Id id) {
  // Works like Light(): the low 16 bits are checked against the pool's allocated count before the
  // id is looked up. A non-null answer also proves that Textures() is not null, which lets callers
  // use both in one expression.
  EGameTextureManager* pTextures = Textures();
  if (!pTextures || !id || (int)(id & 0xFFFF) >= pTextures->GetTexturePool().GetAllocCount()) return nullptr;
  return pTextures->GetTexture(id);
}

// The fragments of the mesh that show the texture.
template <class F> void ForFragsShowing(EMesh* pMesh, unsigned idTexture, F f) {
  // Calls f in index order for each fragment whose base texture has this id, and skips empty
  // entries. When nothing matches, f is not called and nothing is reported, so a native given a
  // mesh that does not show the texture changes nothing.
  for (int i = 0; i < pMesh->GetNumMeshFrags(); ++i) {
    EMeshFrag* pFrag = pMesh->GetMeshFrag(i);
    if (pFrag && pFrag->GetBaseTexture() == idTexture) f(pFrag);
  }
}
// The own animation of the first fragment showing the texture that has one.
ETexAnimInfo* FirstOwnAnim(EMesh* pMesh, unsigned idTexture) {
  // Stays null when no fragment shows the texture or none of those that do has an animation of its
  // own. The getters then answer with a default value.
  ETexAnimInfo* pFound = nullptr;
  ForFragsShowing(pMesh, idTexture, [&](EMeshFrag* pFrag) {
    // The loop has no early exit, so this test is what keeps the first hit. If fragments 2, 5 and
    // 7 show the texture and 2 has no animation, 5 is returned and 7 is passed over.
    if (!pFound) pFound = pFrag->GetTexAnimInfo();
  });
  return pFound;
}

// The animated-texture natives' common start: the texture (argument 1), its
// animation and the optional mesh at iMesh. False (traced) when the texture
// is unknown or, with bNeedAnim, not animated.
struct EAnimArgs {
  // Set whenever ReadAnimArgs returns true, so the natives use it without a further test.
  EGameTexture* pTexture = nullptr;
  // Null means the call is about the animation held by the texture itself. When set, the call is
  // about the animations held by this mesh's fragments, and the texture's own is left alone.
  EMesh* pMesh = nullptr;
};
// Fills the arguments in a fixed order, texture first, then animation, then mesh, and stops at the
// first that fails. A caller passing bNeedAnim as true may use m_pTexAnimInfo directly after
// success, while one passing false has to allow for null.
bool ReadAnimArgs(lua_State* L, const char* szName, int iMesh, bool bNeedAnim, EAnimArgs& a) {
  a.pTexture = FindTexture(L, 1);
  if (!a.pTexture) {
    g_ErrorManager.TraceMessagef("%s: Unable to find texture <%s>", szName, ArgText(L, 1));
    return false;
  }
  if (bNeedAnim && !a.pTexture->m_pTexAnimInfo) {
    g_ErrorManager.TraceMessagef("%s: Texture not animated <%s>", szName, ArgText(L, 1));
    return false;
  }
  // A missing or nil mesh is valid and leaves pMesh null, which selects the texture's own
  // animation.
  if (lua_gettop(L) >= iMesh && !lua_isnil(L, iMesh)) {
    a.pMesh = Lua_LSOToMesh(L, LuaArg(iMesh), true);
    // A mesh that was given but cannot be resolved ends the call. Going on with null would apply
    // the change to the texture itself instead of to one mesh.
    if (!a.pMesh) return false;
  }
  return true;
}

// Appends the positions of the waypoint table at iTable to the point list:
// elements 0 (optional) to n, each a position holder or a table whose
// "locator" is one. True when the list as a whole holds a point.
bool ReadWaypoints(lua_State* L, int iTable, ETempArray<EVec3>& points) {
  // An argument that is not a table adds nothing and is not reported here. The result then depends
  // on what the list already held.
  if (lua_istable(L, iTable)) {
    // lua_getn gives the count for elements starting at 1, and the loop visits 0 as well. A table
    // filled from 0 to 3 has n = 3 and yields four points; one filled from 1 to 3 yields three.
    const int n = lua_getn(L, iTable);
    for (int i = 0; i <= n; ++i) {
      lua_rawgeti(L, iTable, i);
      if (lua_isnil(L, -1)) {
        // Element 0 may be absent, so only gaps from 1 on are reported. A gap does not end the
        // loop, and the later waypoints still join the list.
        if (i > 0) g_ErrorManager.TraceMessagef(TT_Warning, "%s: Missing waypoint %d", GetScriptName(L), i);
      } else {
        if (lua_istable(L, -1)) {
          // The key is pushed and lua_rawget replaces it with the value found, which leaves the
          // element at -2 and its locator, or nil, on top. Both branches below reduce that to a
          // single value, so the pop at the end of the loop balances the stack in each case.
          lua_pushstring(L, "locator");
          lua_rawget(L, -2);
          if (lua_isnil(L, -1))
            lua_pop(L, 1);
          else
            lua_remove(L, -2);  // the locator stands for the element
        }
        // At this point the top of the stack is either the element itself or its locator. A value
        // without a position is reported and skipped, which makes the line one point shorter.
        EVec3 v;
        if (Lua_GetLSOPosition(L, lua_gettop(L), v))
          points.AddData(v);
        else
          g_ErrorManager.TraceMessagef(TT_Warning, "%s: Bad waypoint %d", GetScriptName(L), i);
      }
      lua_pop(L, 1);
    }
  }
  // Tests the whole list and not just what this call added. RenderLightTrail reads several lines
  // into one list, so an empty second line still returns true here and is caught there by the
  // comparison of the counts.
  return points.Num() > 0;
}

// Passed to the movie player as a plain function pointer, so it holds no state and finds the input
// object anew at each poll. Without an input object it answers false.
bool VideoSkipPoll() { return AppInput() && AppInput()->RendererInputCallback(); }


// ---- Scene render settings ------------------------------------------------

LUA_NATIVE(SetViewportNearZ) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // The near plane is kept at least 0.1 in front of the stored far plane: with far at 100, a
  // request for 150 gives 99.9. The bound comes from the value stored now, not from one the script
  // means to set later.
  if (ESceneSettings* s = Settings()) s->m_fNearClip = Clamp(Lenient(L, 1), 0.0f, s->m_fFarClip - 0.1f);
  return 0;
}

// Mirrors SetViewportNearZ, so the order of the two calls matters. To go from 1..100 to 200..500,
// set far first, or near is cut to 99.9. To go back down, set near first, or far stops at 200.1.
LUA_NATIVE(SetViewportFarZ) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (ESceneSettings* s = Settings()) s->m_fFarClip = Clamp(Lenient(L, 1), s->m_fNearClip + 0.1f, 1e9f);
  return 0;
}

LUA_NATIVE(SetDistanceFogEnable) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = Flag(L, 1);
  // Changes only the switch. The colour and range stay stored, so the fog comes back as it was
  // when switched on again.
  if (ESceneSettings* s = Settings()) s->m_bDistanceFog = bOn;
  return 0;
}

LUA_NATIVE(SetDistanceFogColor) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  if (ESceneSettings* s = Settings()) s->m_vFogColor = Clamp01(EVec3(Lenient(L, 1), Lenient(L, 2), Lenient(L, 3)));
  return 0;
}

LUA_NATIVE(SetDistanceFogRange) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  if (ESceneSettings* s = Settings()) {
    // The start has to be stored first, since the next line uses it as the lower bound for the
    // end. A script passing (50, 20) gets 50 and 50, so the end does not come before the start.
    s->m_fDistanceFogStart = Clamp(Lenient(L, 1), 0.0f, 1e9f);
    s->m_fDistanceFogEnd = Clamp(Lenient(L, 2), s->m_fDistanceFogStart, 1e9f);
  }
  return 0;
}

LUA_NATIVE(SetHeightFogEnable) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = Flag(L, 1);
  if (ESceneSettings* s = Settings()) s->m_bHeightFog = bOn;
  return 0;
}

// Both fogs have one colour.
LUA_NATIVE(SetHeightFogColor) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  if (ESceneSettings* s = Settings()) s->m_vFogColor = Clamp01(EVec3(Lenient(L, 1), Lenient(L, 2), Lenient(L, 3)));
  return 0;
}

LUA_NATIVE(SetHeightFogRange) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  if (ESceneSettings* s = Settings()) {
    // Both heights are stored as given, with no clamp and no order between them, unlike the
    // distance range. Negative heights are accepted.
    s->m_fHeightFogStart = Lenient(L, 1);
    s->m_fHeightFogEnd = Lenient(L, 2);
  }
  return 0;
}

LUA_NATIVE(SetVolumeFogColor) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  if (ESceneSettings* s = Settings())
    s->m_vVolumeFogColor = EVec4(Clamp(Lenient(L, 1), 0, 1), Clamp(Lenient(L, 2), 0, 1), Clamp(Lenient(L, 3), 0, 1),
                                 Clamp(Lenient(L, 4), 0, 1));
  return 0;
}

LUA_NATIVE(SetDetailCullingRange) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const float fFade = Num(L, 1), fCull = Num(L, 2);
  if (ESceneSettings* s = Settings()) {
    // The fade value is fixed first because the cull value is bounded by it, 0.01 lower at most.
    // (0.5, 0.8) is stored as 0.5 and 0.49, and (0, 0.3) as 0.01 and 0, so the two never meet.
    s->m_fDetailCullingRange[0] = Clamp(fFade, 0.01f, 1.0f);
    s->m_fDetailCullingRange[1] = Clamp(fCull, 0.0f, s->m_fDetailCullingRange[0] - 0.01f);
  }
  return 0;
}

LUA_NATIVE(SetDistortionScale) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (ESceneSettings* s = Settings()) s->m_fDistortionScale = Clamp(Lenient(L, 1), 0.0f, 1000.0f);
  return 0;
}

LUA_NATIVE(SetDistortionColor) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  if (ESceneSettings* s = Settings())
    s->m_vDistortionColor = Clamp01(EVec3(Lenient(L, 1), Lenient(L, 2), Lenient(L, 3)));
  return 0;
}

LUA_NATIVE(SetDistortionFilter) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // The number loses its fraction, so 1.9 selects filter 1, and no range is checked before it is
  // stored.
  const int iFilter = Lua_TruncToInt(Num(L, 1));
  if (ESceneSettings* s = Settings()) s->m_iDistortionFilter = iFilter;
  return 0;
}

LUA_NATIVE(SetDistortionTexture) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // The id is stored as read, without looking the texture up, so an id that names nothing gives no
  // message here.
  if (ESceneSettings* s = Settings()) s->m_hDistortionTexture = lua_toid(L, 1);
  return 0;
}

LUA_NATIVE(SetDistortionFullScreen) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (ESceneSettings* s = Settings()) s->m_bDistortionFullScreen = Lenient(L, 1) != 0.0f;
  return 0;
}

LUA_NATIVE(SetShadowColor) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  if (ESceneSettings* s = Settings())
    s->m_vShadowColor = EVec4(Clamp(Lenient(L, 1), 0, 1), Clamp(Lenient(L, 2), 0, 1), Clamp(Lenient(L, 3), 0, 1),
                              Clamp(Lenient(L, 4), 0, 1));
  return 0;
}

LUA_NATIVE(SetShadowBlendMode) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iMode = Lua_TruncToInt(Lenient(L, 1));
  // Modes start at 1, so 0 and negative numbers are raised to 1. There is no upper limit here.
  if (ESceneSettings* s = Settings()) s->m_iShadowBlendMode = iMode > 1 ? iMode : 1;
  return 0;
}

LUA_NATIVE(SetShadowFixedDirection) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = Flag(L, 1);
  if (ESceneSettings* s = Settings()) s->m_bShadowFixedDirection = bOn;
  return 0;
}

LUA_NATIVE(SetShadowFixedLightSource) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // Keeps the id and not a light pointer, and does not check that it names a light.
  if (ESceneSettings* s = Settings()) s->m_idShadowFixedLightSource = lua_toid(L, 1);
  return 0;
}

LUA_NATIVE(SetShadowCullingBias) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fBias = Num(L, 1);
  if (ESceneSettings* s = Settings()) s->m_fShadowCullingBias = fBias;
  return 0;
}

// ---- Scene light factors (the light family, first part) -------------------

LUA_NATIVE(SetStaticLightIntensity) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float f = Num(L, 1);
  if (ESceneSettings* s = Settings()) {
    // The settings are written before LightFactorsChanged because that function copies from them.
    // In the other order the light manager would receive the previous intensity. The two intensity
    // natives below and SetLightRigBoost depend on the same order.
    s->m_fStaticLightIntensity = f;
    LightFactorsChanged(*s);
  }
  return 0;
}

LUA_NATIVE(SetDynamicLightIntensity) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float f = Num(L, 1);
  if (ESceneSettings* s = Settings()) {
    s->m_fDynamicLightIntensity = f;
    LightFactorsChanged(*s);
  }
  return 0;
}

LUA_NATIVE(SetLightRigIntensity) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float f = Num(L, 1);
  if (ESceneSettings* s = Settings()) {
    s->m_fLightRigIntensity = f;
    LightFactorsChanged(*s);
  }
  return 0;
}

LUA_NATIVE(SetLightRigBoost) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  // The boost stops at 0.75 per channel and not at 1: (1, 0.5, -0.2) is stored as (0.75, 0.5, 0).
  const EVec3 v(Clamp(Num(L, 1), 0, 0.75f), Clamp(Num(L, 2), 0, 0.75f), Clamp(Num(L, 3), 0, 0.75f));
  if (ESceneSettings* s = Settings()) {
    s->m_vLightRigBoost = v;
    LightFactorsChanged(*s);
  }
  return 0;
}

LUA_NATIVE(SetPsiLightColor) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const EVec3 c = Clamp01(EVec3(Num(L, 1), Num(L, 2), Num(L, 3)));
  // This colour is not among the factors LightFactorsChanged copies, so it goes to the light
  // manager directly and to the settings separately. The manager receives it even when no scene is
  // current, and the level's cached lighting is left alone.
  if (ELightManager* pLights = AppManagers() ? AppManagers()->GetLightManager() : nullptr) pLights->SetPsiLightColor(c);
  if (ESceneSettings* s = Settings()) s->m_vPsiLightColor = c;
  return 0;
}

// ---- Blurs, glare and motion blur ------------------------------------------

// A negative count is taken as none: the reflection blur loop runs no pass.
LUA_NATIVE(SetNumWaterBlurs) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iCount = Lua_TruncToInt(Num(L, 1));
  if (ESceneSettings* s = Settings()) s->m_iNumWaterBlurs = iCount > 0 ? iCount : 0;
  return 0;
}

LUA_NATIVE(SetNumGlowBlurs) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iCount = Lua_TruncToInt(Num(L, 1));
  // A count below 1 is refused and the earlier one stays, where SetNumWaterBlurs would store 0.
  // The test comes after the truncation, so 0.9 counts as 0 and is refused.
  if (iCount < 1) {
    g_ErrorManager.TraceMessagef("SetNumGlowBlurs: Cannot set number of blurs below 1");
    return 0;
  }
  if (ESceneSettings* s = Settings()) s->m_iNumGlowBlurs = iCount;
  return 0;
}

LUA_NATIVE(SetGlareColor) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const EVec4 c(Clamp(Num(L, 1), 0, 1), Clamp(Num(L, 2), 0, 1), Clamp(Num(L, 3), 0, 1), Clamp(Num(L, 4), 0, 1));
  if (ESceneSettings* s = Settings()) s->m_vGlareColor = c;
  return 0;
}

LUA_NATIVE(SetMotionBlurEnable) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const bool bOn = Flag(L, 1);
  // Seconds from the script become milliseconds, so 0.5 is stored as 500. The time is written on
  // each call, so leaving it out resets an earlier one to 0. SetMotionBlurOutput writes the same
  // member, and the later of the two calls decides.
  const float fMs = SecondsToMs(Opt(L, 2, 0));
  if (ESceneSettings* s = Settings()) {
    s->m_bMotionBlur = bOn;
    s->m_fMotionBlurBlendMs = fMs;
  }
  return 0;
}

LUA_NATIVE(SetMotionBlurInput) {
  if (!_lh_checkArgs(L, 1, 3)) return 0;
  const float fBlend = Clamp(Num(L, 1), 0, 1);
  // The optional values may be negative, down to -1, and go to the X and Y offsets in that order.
  // When omitted they are written as 0, so the call replaces both offsets even when it is meant to
  // change only the amount.
  const float fAdd = Clamp(Opt(L, 2, 0), -1, 1), fWhite = Clamp(Opt(L, 3, 0), -1, 1);
  if (ESceneSettings* s = Settings()) {
    s->m_fMotionBlurInputAmount = fBlend;
    s->m_fMotionBlurInputOffsetX = fAdd;
    s->m_fMotionBlurInputOffsetY = fWhite;
  }
  return 0;
}

LUA_NATIVE(SetMotionBlurOutput) {
  if (!_lh_checkArgs(L, 1, 4)) return 0;
  const float fAlpha = Clamp(Num(L, 1), 0, 1);
  const float fMs = SecondsToMs(Opt(L, 2, 0));
  // The period is multiplied directly instead of through SecondsToMs, so its sign is kept: 1.5
  // gives 1500 and -2 gives -2000. The amplitude is stored without limits.
  const float fAmplitude = Opt(L, 3, 0), fPeriod = Opt(L, 4, 0) * 1000.0f;
  if (ESceneSettings* s = Settings()) {
    s->m_fMotionBlurOutputAmount = fAlpha;
    s->m_fMotionBlurBlendMs = fMs;
    s->m_fMotionBlurWobbleAmplitude = fAmplitude;
    s->m_fMotionBlurWobblePeriodMs = fPeriod;
  }
  return 0;
}

LUA_NATIVE(SetMotionBlurScale) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // The lower bound keeps the scale above zero, so 0 and negative numbers are stored as 0.001.
  const float f = Clamp(Num(L, 1), 0.001f, 1000.0f);
  if (ESceneSettings* s = Settings()) s->m_fMotionBlurScale = f;
  return 0;
}

LUA_NATIVE(SetMotionBlurFilter) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iFilter = Lua_TruncToInt(Num(L, 1));
  if (ESceneSettings* s = Settings()) s->m_iMotionBlurFilter = iFilter;
  return 0;
}

LUA_NATIVE(SetMotionBlurMaskTexture) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (ESceneSettings* s = Settings()) s->m_idMotionBlurMaskTexture = lua_toid(L, 1);
  return 0;
}

LUA_NATIVE(SetMotionBlurState) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const int iState = Lua_TruncToInt(Num(L, 1));
  const float fMs = SecondsToMs(Opt(L, 2, 0));
  if (ESceneSettings* s = Settings()) s->SetMotionBlurState(iState, fMs);
  return 0;
}

// ---- Rope settings, ribbons and light trails --------------------------------

LUA_NATIVE(SetRenderSplineTexture) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (ESceneSettings* s = Settings()) s->m_hRenderSplineTexture = lua_toid(L, 1);
  return 0;
}

LUA_NATIVE(SetRenderSplineThickness) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float f = Num(L, 1);
  if (ESceneSettings* s = Settings()) s->m_fRenderSplineThickness = f;
  return 0;
}

LUA_NATIVE(SetRenderSplineDensity) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float f = Num(L, 1);
  if (ESceneSettings* s = Settings()) s->m_fRenderSplineDensity = f;
  return 0;
}

// RenderSpline(texture, width, density, points per segment, waypoints
// [, blend mode [, r, g, b, a]]): a ribbon for this frame.
LUA_NATIVE(RenderSpline) {
  if (!_lh_checkArgs(L, 5, 10)) return 0;
  EGameTexture* pTexture = FindTexture(L, 1);
  const float fWidth = Num(L, 2), fDensity = Num(L, 3);
  int iPointsPerSegment = Lua_TruncToInt(Num(L, 4));
  int iBlend = kBLENDMODE_DECAL;
  if (lua_gettop(L) > 5) {
    // A nil here is refused instead of being read as omitted, so a script that wants to pass a
    // colour has to name a blend mode too. With five arguments this block is skipped and the decal
    // mode stays.
    if (lua_isnil(L, 6)) {
      g_ErrorManager.TraceMessagef("%s: invalid argument %d", Lua_GetFrameInfo(L), 6);
      return 0;
    }
    iBlend = Lua_TruncToInt(Lenient(L, 6));
  }
  // Four numbers from argument 7 on, or opaque white when the script stops before them.
  const EVec4 vColor = lua_gettop(L) >= 7 ? Lua_ToColor(L, 7, true) : EVec4(1, 1, 1, 1);
  // A count outside the range is corrected without a message: 1 becomes 4 and 500 becomes 100.
  iPointsPerSegment = ClampInt(iPointsPerSegment, 4, 100);
  ERenderSplineManager* pSplines = AppManagers() ? AppManagers()->GetRenderSplineManager() : nullptr;
  // A local list on the thread's temporary stack. AddSpline below gets a pointer into it, and the
  // list lasts no longer than this call.
  ETempArray<EVec3> points(*GetThreadLocalStack());
  // The waypoints are read before the manager is tested, so missing or bad ones are reported even
  // when no ribbon can be added. A table that yields no point at all ends the call.
  if (!ReadWaypoints(L, 5, points) || !pSplines) return 0;
  // An unknown texture does not stop the ribbon: it is added with the error texture, which makes
  // the mistake visible on screen.
  pSplines->AddSpline(points.GetData(), (int)points.Num(), fWidth,
                      pTexture ? pTexture->m_id : AppRenderState()->m_idErrorTexture, fDensity, iPointsPerSegment, 0,
                      (BLENDMODE)iBlend, &vColor);
  return 0;
}

// RenderLightTrail(texture, second texture, width, a, b, points per segment,
// blend mode, r, g, b, a, line 1, line 2 [, ... line 9]): a band of equal
// point lines for this frame.
LUA_NATIVE(RenderLightTrail) {
  // Eleven arguments come before the lines, so the first line is argument 12 and the ninth is
  // argument 20. That last index is the upper limit in the argument check below, so kMAX_LINES,
  // kFIRST_LINE and the two limits have to change together.
  enum { kFIRST_LINE = 12, kMAX_LINES = 9 };
  if (!_lh_checkArgs(L, 13, 20)) return 0;
  EGameTexture* pTexture = FindTexture(L, 1);
  EGameTexture* pSecond = FindTexture(L, 2);
  const float fWidth = Num(L, 3), fA = Num(L, 4), fB = Num(L, 5);
  const int iPointsPerSegment = Lua_TruncToInt(Num(L, 6));
  if (lua_isnil(L, 7)) {
    g_ErrorManager.TraceMessagef("%s: invalid argument %d", Lua_GetFrameInfo(L), 7);
    return 0;
  }
  const int iBlend = Lua_TruncToInt(Num(L, 7));
  const EVec4 vColor = Lua_ToColor(L, 8, false);
  // 13 arguments give 2 lines and 20 give 9. The argument check above keeps the count within the
  // two arrays of kMAX_LINES entries.
  const int iLines = lua_gettop(L) - (kFIRST_LINE - 1);

  // Each line's start is kept as an index: the list may move as it grows,
  // so the pointers are taken once every line is in.
  ETempArray<EVec3> points(*GetThreadLocalStack());
  unsigned auStart[kMAX_LINES];
  // Points in the first line, which the later lines have to match.
  unsigned uPerLine = 0;
  for (int i = 0; i < iLines; ++i) {
    auStart[i] = points.Num();
    // This ends the call when the first line holds no point. A later empty line passes, because
    // the list already has points, and fails on its count below.
    if (!ReadWaypoints(L, kFIRST_LINE + i, points)) return 0;
    // The points this line added are the growth of the list since its start. Lines of 5, 5 and 4
    // points start at 0, 5 and 10, and the third is refused. A bad waypoint that was skipped makes
    // its line shorter and leads to the same refusal.
    const unsigned uAdded = points.Num() - auStart[i];
    if (i == 0) {
      uPerLine = uAdded;
    } else if (uAdded != uPerLine) {
      SingletonTWConsole::AddStringf("Sample point lines do not match!\n");
      return 0;
    }
  }
  ELightTrailManager* pTrails = AppManagers() ? AppManagers()->m_pLightTrailManager : nullptr;
  if (!pTrails) return 0;
  const EVec3* apLines[kMAX_LINES];
  // With the list complete the indices become pointers: starts 0, 5 and 10 point at the first
  // point of each line, and each is followed by uPerLine points.
  for (int i = 0; i < iLines; ++i) apLines[i] = points.GetData() + auStart[i];
  // The two textures differ when they are not found: the first is replaced by the error texture,
  // while the second is passed as 0.
  pTrails->AddTrail(apLines, iLines, (int)uPerLine, fWidth,
                    pTexture ? pTexture->m_id : AppRenderState()->m_idErrorTexture, pSecond ? pSecond->m_id : 0, fA, fB,
                    iPointsPerSegment, (BLENDMODE)iBlend, vColor, 0);
  return 0;
}

// ---- Scene switches ---------------------------------------------------------

LUA_NATIVE(FreezeCoyoteProjections) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = Flag(L, 1);
  if (ESceneSettings* s = Settings()) s->m_bCoyoteProjectionsFrozen = bOn;
  return 0;
}

// At once without a time; else the overlay fades there in simulated time.
LUA_NATIVE(SetPsychedelicAlpha) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const float fAlpha = Clamp(Num(L, 1), 0, 1);
  const float fMs = SecondsToMs(Opt(L, 2, 0));
  if (ESceneSettings* s = Settings()) {
    // With a time, only the target and the duration are stored, and the present alpha is left as
    // the start of the fade. Without one, the alpha is written at once and the duration cleared,
    // which also drops a fade asked for earlier.
    if (fMs != 0) {
      s->m_fPsychedelicAlphaTarget = fAlpha;
      s->m_fPsychedelicBlendMs = fMs;
    } else {
      s->m_fPsychedelicAlpha = fAlpha;
      s->m_fPsychedelicBlendMs = 0;
    }
  }
  return 0;
}

LUA_NATIVE(SetShaderLOD) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = Flag(L, 1);
  if (ESceneSettings* s = Settings()) s->m_bShaderLOD = bOn;
  return 0;
}

LUA_NATIVE(SetMirrorScene) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = Flag(L, 1);
  if (ESceneSettings* s = Settings()) s->m_bMirrorScene = bOn;
  return 0;
}

LUA_NATIVE(SetBinaryAlphaThreshhold) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // The clamp has to come before the cast to a byte below, where 256 would otherwise wrap round to
  // 0.
  const int iThreshold = ClampInt(Lua_TruncToInt(Num(L, 1)), 0, 255);
  if (ESceneSettings* s = Settings()) s->m_byBinaryAlphaThreshold = (uint8_t)iThreshold;
  return 0;
}

// ---- Movies, captures and shader reloads -----------------------------------

// PlayVideo(file [, flag [, number [, keep sound]]]): plays the movie inside
// the call; 1 when it was skipped (or could not start), else 0.
LUA_NATIVE(PlayVideo) {
  if (!_lh_checkArgs(L, 1, 4) || !AppLevel()) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  const bool bFlag = OptFlag(L, 2, false);
  const int iNumber = Lua_TruncToInt(Opt(L, 3, 0));
  const bool bKeepSound = OptFlag(L, 4, false);
  // In this load state the movie is not played. The script gets 1, the answer for a skipped movie,
  // so its code can go on as it would after a skip.
  if (AppLevel()->GetLevelLoadedState() == 1) {
    if (EScriptVM::m_spScriptVM) EScriptVM::m_spScriptVM->HardBreak("PlayVideo called before PostBeginLevel", nullptr);
    lua_pushnumber(L, 1);
    return 1;
  }
  if (!szName) return 0;
  // The movie runs inside this call, so rumble is stopped before it starts and does not last
  // through it.
  AppInput()->KillRumble();
  if (EScriptVM::m_spScriptVM) EScriptVM::m_spScriptVM->ForceGarbageCollection();
  // Cleared before the movie because the same flag gives the result at the end. A request left
  // over from earlier would otherwise be reported as a skip of this movie.
  AppInput()->m_bSkipRequested = false;
  AppFrontEnd()->m_bSkipSwap = true;  // this frame is not presented over the movie's last picture
  // The cast gives null when there is no sound manager or it is of another kind, and the movie
  // then plays at volume 1.
  const EIAUDSoundManager* pSound = dynamic_cast<const EIAUDSoundManager*>(AppManagers()->m_pSoundManager);
  const float fVolume = pSound ? pSound->GetMasterVolume() : 1.0f;
  if (AppManagers()->m_pRenderer)
    AppFrontEnd()->PlayVideo(szName, &VideoSkipPoll, bFlag, fVolume, (uint32_t)iNumber, bKeepSound);
  AppInput()->RendererInputCallback();  // a press during the last picture still counts
  lua_pushnumber(L, AppInput()->m_bSkipRequested ? 1.0f : 0.0f);
  return 1;
}

LUA_NATIVE(SetVideoVolume) {
  if (!_lh_checkArgs(L, 1, 1) || !AppFrontEnd()) return 0;
  const float f = Num(L, 1);
  // Values outside the range are ignored instead of clamped, so the earlier volume stays. The test
  // also fails for a NaN, so the cast to int gets a number it can hold, at most 65535.
  if (f >= 0.0f && f < 65536.0f) AppFrontEnd()->SetVideoVolume((int)f);
  return 0;
}

// CaptureScreenShot([high resolution [, with sprites]]): the frame writes
// the screenshot at the end of its drawing.
LUA_NATIVE(CaptureScreenShot) {
  if (!_lh_checkArgs(L, 0, 2) || !AppDebugHooks()) return 0;
  const bool bHighRes = lua_gettop(L) >= 1 && !lua_isnil(L, 1) && Lua_ToNumberStrict(L, 1, true) != 0.0f;
  const bool bSprites = lua_gettop(L) >= 2 && !lua_isnil(L, 2) && Lua_ToNumberStrict(L, 2, true) != 0.0f;
  EDebugHooks& hooks = *AppDebugHooks();
  // This only leaves a request with its options. Two calls before the frame acts on it make one
  // request, with the options of the second.
  hooks.ScreenShotRequested = true;
  hooks.ScreenShotHighRes = bHighRes;
  hooks.ScreenShotWithSprites = bSprites;
  return 0;
}

// CaptureEnvironmentMap([size [, exponent]]): the next frame captures a
// cube map at the render camera.
LUA_NATIVE(CaptureEnvironmentMap) {
  if (!_lh_checkArgs(L, 0, 2) || !AppDebugHooks()) return 0;
  // Without arguments the request is for size 128 and exponent 0. The size is truncated to an
  // integer and not limited here.
  const int iSize = Lua_TruncToInt(Opt(L, 1, 128));
  const float fExponent = Opt(L, 2, 0);
  EDebugHooks& hooks = *AppDebugHooks();
  hooks.CaptureEnvironmentMapRequested = true;
  hooks.EnvironmentMapSize = iSize;
  hooks.EnvironmentMapParam = fExponent;
  return 0;
}

// MovieCaptureMode(on [, show sprites]): a fixed 1/30 s frame; sprites and
// the HUD show together, and always while the mode is off.
LUA_NATIVE(MovieCaptureMode) {
  if (!_lh_checkArgs(L, 1, 2) || !AppDebugHooks()) return 0;
  const bool bOn = Flag(L, 1);
  const bool bShow = OptFlag(L, 2, false);
  EDebugHooks& hooks = *AppDebugHooks();
  hooks.MovieCapture = bOn;
  hooks.ShowSprites = bOn ? bShow : true;
  // Derived from the line above, so the order matters. (1) hides both sprites and HUD, (1, 1)
  // shows both, and (0) shows both whatever the second argument says.
  hooks.NoHUD = !hooks.ShowSprites;
  return 0;
}

LUA_NATIVE(RefreshVertexShaders) {
  if (!_lh_checkArgs(L, 0, 0) || !AppDebugHooks()) return 0;
  // Sets a request flag and returns, so the shaders are not reloaded yet when the script's next
  // statement runs.
  AppDebugHooks()->RefreshVertexShadersRequested = true;
  return 0;
}

LUA_NATIVE(RefreshPixelShaders) {
  if (!_lh_checkArgs(L, 0, 0) || !AppDebugHooks()) return 0;
  AppDebugHooks()->RefreshPixelShadersRequested = true;
  return 0;
}

LUA_NATIVE(PalettizeLightmaps) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  // A static function, so unlike most natives here it needs neither the managers nor a current
  // scene, and it is called at once instead of leaving a request.
  EModelFragManager::PalettizeLightmaps();
  return 0;
}

// ---- Entity appearance --------------------------------------------------

LUA_NATIVE(SetEntityVisible) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  // The number is truncated before the test, so 0.5 hides the entity while 1 and -1 show it. This
  // works on a plain entity, where the natives below need a mesh entity.
  if (pEntity) pEntity->SetVisible(Lua_TruncToInt(Num(L, 2)) != 0);
  return 0;
}

LUA_NATIVE(SetEntityColor) {
  if (!_lh_checkArgs(L, 4, 5)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!e) return 0;
  const EVec3 c = Clamp01(EVec3(Num(L, 2), Num(L, 3), Num(L, 4)));
  // The fade time arrives in seconds and is passed on in milliseconds: 2 becomes 2000, and an
  // omitted or negative time becomes 0.
  e->SetColor(c, SecondsToMs(Opt(L, 5, 0)));
  return 0;
}

LUA_NATIVE(SetEntityAlpha) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!e) return 0;
  const float fAlpha = Clamp(Num(L, 2), 0, 1);
  e->SetAlpha(fAlpha, SecondsToMs(Opt(L, 3, 0)));
  return 0;
}

LUA_NATIVE(GetEntityAlpha) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  // Without a mesh entity nothing is pushed, so the script receives nil and can tell this from an
  // alpha of 0.
  if (!e) return 0;
  lua_pushnumber(L, e->GetAlpha());
  return 1;
}

LUA_NATIVE(SetEntityAmbientLight) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (e) e->SetAmbientLightColor(Clamp01(EVec3(Num(L, 2), Num(L, 3), Num(L, 4))));
  return 0;
}

// Without the glare pass the player glows in a solid amber instead.
LUA_NATIVE(SetEntityGlow) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EMeshEntity* e = AppDebugHooks() ? Lua_LSOToMeshEntity(L, LuaArg(1), false) : nullptr;
  if (!e) return 0;
  // Glow goes up to 2, not 1. On the amber path it is scaled by 0.25, so the largest glow gives an
  // intensity of 0.5.
  const float fGlow = Clamp(Lenient(L, 2), 0, 2);
  const float fSeconds = Lenient(L, 3) > 0 ? Lenient(L, 3) : 0.0f;
  if (!AppDebugHooks()->ShowGlare && (EEntity*)e == AppWorld()->GetPlayer()) {
    e->SetSolidColor(EVec4(1, 0.8f, 0, 1));
    e->SetSolidColorIntensity(fGlow * 0.25f, fSeconds);
  } else {
    // SetGlare takes milliseconds, whereas SetSolidColorIntensity above takes seconds. A script
    // time of 1.5 is passed as 1500 here and as 1.5 there.
    e->SetGlare(fGlow, fSeconds * 1000.0f);
  }
  return 0;
}

LUA_NATIVE(SetEntityAura) {
  if (!_lh_checkArgs(L, 5, 10)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!e) return 0;
  const EVec4 c = Lua_ToColor(L, 2, false);
  // Going to milliseconds and back changes only negative times, which become 0. The aura fades
  // take seconds, so 2 ends up as 2 again.
  const float fSeconds = SecondsToMs(Opt(L, 6, 0)) / 1000.0f;
  // The alpha decides the direction. At 0 the colour is not written, so the aura fades out in the
  // colour it has instead of jumping to the new one first.
  if (c.w != 0) {
    e->SetAuraColor(c);
    e->FadeInAura(fSeconds);
  } else {
    e->FadeOutAura(fSeconds);
  }
  return 0;
}

LUA_NATIVE(SetEntityAuraColor) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  // Changes the colour alone and starts no fade, unlike SetEntityAura, and an alpha of 0 has no
  // special meaning here.
  if (e) e->SetAuraColor(Lua_ToColor(L, 2, false));
  return 0;
}

LUA_NATIVE(EnableAuras) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = Flag(L, 1);
  if (ESceneSettings* s = Settings()) s->m_bAuras = bOn;
  return 0;
}

LUA_NATIVE(SetEntitySolidColor) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (e)
    e->SetSolidColor(
        EVec4(Clamp(Num(L, 2), 0, 1), Clamp(Num(L, 3), 0, 1), Clamp(Num(L, 4), 0, 1), Clamp(Num(L, 5), 0, 1)));
  return 0;
}

LUA_NATIVE(SetEntitySolidColorIntensity) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!e) return 0;
  const float fIntensity = Num(L, 2);
  // The intensity is passed on without limits, and the time goes on in seconds with negative
  // values raised to 0.
  e->SetSolidColorIntensity(fIntensity, SecondsToMs(Opt(L, 3, 0)) / 1000.0f);
  return 0;
}

LUA_NATIVE(SetEntityTexCoordVel) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (e) e->SetTexCoordTransVel(EVec2(Num(L, 2), Num(L, 3)));
  return 0;
}

LUA_NATIVE(GetEntityTexCoordVel) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!e) return 0;
  const EVec2 v = e->GetTexCoordTransVel();
  lua_pushnumber(L, v.x);
  lua_pushnumber(L, v.y);
  return 2;
}

// The second argument is read and has no effect.
LUA_NATIVE(SetEntitySortingSphere) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!e) return 0;
  Num(L, 2);
  // A scene holds one such entity, so a later call replaces the one set before.
  if (ESceneSettings* s = Settings()) s->m_pSortingSphereEntity = e;
  return 0;
}

LUA_NATIVE(SetEntityCameraAlphaRadius) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (e) e->SetCameraAlphaRadius(Num(L, 2));
  return 0;
}

LUA_NATIVE(SetEntityDistortionScale) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (e) e->SetDistortionScale(Num(L, 2));
  return 0;
}

LUA_NATIVE(SetEntityDistortionColor) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  // The channels are passed on as given, whereas the scene-wide SetDistortionColor limits them to
  // 0..1.
  if (e) e->SetDistortionColor(EVec3(Num(L, 2), Num(L, 3), Num(L, 4)));
  return 0;
}

LUA_NATIVE(SetEntityLightRigScale) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EMeshEntity* e = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (e) e->SetLightRigScale(EVec3(Num(L, 2), Num(L, 3), Num(L, 4)));
  return 0;
}

// ---- Single lights ----------------------------------------------------------

LUA_NATIVE(FindLight) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), true);
  const char* szName = Lua_ToStringStrict(L, 2, false);
  ELightManager* pLights = AppManagers() ? AppManagers()->GetLightManager() : nullptr;
  // Stays 0 when the name is missing, the light is not found or there is no light manager. The 0
  // is still pushed after the warning, and Light() answers null for it, so a native given this
  // result warns and changes nothing.
  const unsigned id = pLights && szName ? pLights->FindLightByName(szName, pMesh) : 0;
  if (!id) g_ErrorManager.TraceMessagef(TT_Warning, "Could not find light '%s'", szName ? szName : "");
  lua_pushid(L, id);
  return 1;
}

// A light whose cached lighting is baked into the scene makes the scene's
// cache stale.
void LightChanged(ELight* pLight) {
  // Dynamic lights are left out, so a script can move or recolour one each frame without making
  // the level work out its lighting again each time.
  if (!pLight->IsDynamic()) AppLevel()->InvalidateCachedData();
}

LUA_NATIVE(SetLightPosition) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const float z = Num(L, 4), y = Num(L, 3), x = Num(L, 2);
  ELight* pLight = Light(lua_toid(L, 1));
  if (!pLight) {
    // Despite the wording this also appears for the id of a removed light or one beyond the array,
    // since Light() gives null for those as well.
    g_ErrorManager.TraceMessagef(TT_Warning, "Zero light id in SetLightPosition");
    return 0;
  }
  pLight->m_vPosition = EVec3(x, y, z);
  // Moving a light makes two caches stale: the light's own, dropped here for each kind of light,
  // and the level's, dropped next for a light that is not dynamic. Both come after the new
  // position is stored.
  pLight->InvalidateCachedData();
  LightChanged(pLight);
  return 0;
}

LUA_NATIVE(GetLightPosition) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ELight* pLight = Light(lua_toid(L, 1));
  if (!pLight) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Zero light id in GetLightPosition");
    return 0;
  }
  Lua_PushVector(L, pLight->GetInclusivePosition(nullptr, nullptr));
  return 3;
}

// At once, or over the given milliseconds; an immediate colour also ends a
// colour fade still running, which would otherwise overwrite it.
LUA_NATIVE(SetLightColor) {
  if (!_lh_checkArgs(L, 4, 5)) return 0;
  if (lua_isnil(L, 1)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Nil light ID in SetLightColor");
    return 0;
  }
  const EVec3 c = Clamp01(EVec3(Num(L, 2), Num(L, 3), Num(L, 4)));
  // This time is in milliseconds, unlike the entity natives, which take seconds: half a second is
  // 500 here and 0.5 in SetEntityColor. Negative times count as 0, which means at once.
  const float t = Opt(L, 5, 0) > 0 ? Opt(L, 5, 0) : 0.0f;
  ELight* pLight = Light(lua_toid(L, 1));
  if (!pLight) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Zero light id in SetLightColor");
    return 0;
  }
  if (t != 0) {
    // Only the target and time are stored, so the present colour stays as the start of the fade.
    pLight->m_vTargetColor = c;
    pLight->m_fColorFadeTime = t;
  } else {
    pLight->m_vColor = c;
    pLight->m_fColorFadeTime = 0;
  }
  LightChanged(pLight);
  return 0;
}

LUA_NATIVE(GetLightColor) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // Black is the answer when the id is nil or names no light, so the script gets three numbers in
  // each case. GetLightPosition differs and returns nothing for such an id.
  EVec3 c(0, 0, 0);
  if (lua_isnil(L, 1)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Nil light ID in GetLightColor");
  } else if (ELight* pLight = Light(lua_toid(L, 1))) {
    // Reads the present colour and not the fade's target, so just after SetLightColor with a time
    // this is not yet the colour that was asked for.
    c = pLight->m_vColor;
  } else {
    g_ErrorManager.TraceMessagef(TT_Warning, "Zero light id in GetLightColor");
  }
  Lua_PushVector(L, c);
  return 3;
}

LUA_NATIVE(SetLightBrightness) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  if (lua_isnil(L, 1)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Nil light ID in SetLightBrightness");
    return 0;
  }
  const float b = Clamp(Num(L, 2), 0, 1);
  // Milliseconds again, with negative values taken as 0.
  const float t = Opt(L, 3, 0) > 0 ? Opt(L, 3, 0) : 0.0f;
  ELight* pLight = Light(lua_toid(L, 1));
  if (!pLight) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Zero light id in SetLightBrightness");
    return 0;
  }
  if (t != 0) {
    pLight->m_fTargetIntensity = b;
    pLight->m_fIntensityFadeTime = t;
  } else {
    // Clearing the time together with writing the intensity ends a fade still running, which would
    // otherwise go on towards its old target.
    pLight->m_fIntensity = b;
    pLight->m_fIntensityFadeTime = 0;
  }
  LightChanged(pLight);
  return 0;
}

LUA_NATIVE(GetLightBrightness) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // A nil or unknown id leaves this at 0, so the script gets a number either way, and 0 can mean a
  // dark light or no light.
  float b = 0;
  if (lua_isnil(L, 1)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Nil light ID in GetLightBrightness");
  } else if (ELight* pLight = Light(lua_toid(L, 1))) {
    b = pLight->m_fIntensity;
  } else {
    g_ErrorManager.TraceMessagef(TT_Warning, "Zero light id in GetLightBrightness");
  }
  lua_pushnumber(L, b);
  return 1;
}

LUA_NATIVE(SetLightRadius) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const float fRadius = Num(L, 2);
  ELight* pLight = Light(lua_toid(L, 1));
  if (!pLight) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Zero light id in SetLightRadius");
  } else if (pLight->GetType() == kLIGHTTYPE_POINT && pLight->IsDynamic()) {
    // No LightChanged is needed after this, since only dynamic lights reach the line and it does
    // nothing for those.
    pLight->m_fRange = fRadius;
  } else {
    g_ErrorManager.TraceMessagef(TT_Warning, "Only dynamic point lights can be used with SetLightRadius");
  }
  return 0;
}

LUA_NATIVE(SetLightAttenRange) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const float fStart = Num(L, 2), fEnd = Num(L, 3);
  ELight* pLight = Light(lua_toid(L, 1));
  if (!pLight) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Zero light id in SetLightAttenRange");
  } else if (pLight->GetType() == kLIGHTTYPE_PROJECTED && pLight->GetProjectedLight()) {
    // The condition above tests both the type and the projected part, because the part is used
    // here without a further test. The two distances are stored as given, with no order enforced.
    pLight->GetProjectedLight()->m_fAttenStart = fStart;
    pLight->GetProjectedLight()->m_fAttenEnd = fEnd;
  } else {
    g_ErrorManager.TraceMessagef(TT_Warning, "Only projected lights can be used with SetLightAttenRange");
  }
  return 0;
}

LUA_NATIVE(SetLightShadowEntity) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ELight* pLight = Light(lua_toid(L, 1));
  if (!pLight) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Zero light id in SetLightShadowEntity");
  } else if (pLight->GetType() == kLIGHTTYPE_PROJECTED && pLight->GetProjectedLight()) {
    // Whatever the lookup gives is stored, null included, and a null leaves the light without a
    // shadow entity.
    pLight->GetProjectedLight()->m_pShadowEntity = Lua_LSOToMeshEntity(L, LuaArg(2), true);
  } else {
    g_ErrorManager.TraceMessagef(TT_Warning, "Only projected lights can be used with SetLightShadowEntity");
  }
  return 0;
}

// ---- Textures -------------------------------------------------------------

LUA_NATIVE(LoadTexture) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  const bool bCommon = OptFlag(L, 2, false);
  EGameTextureManager* pTextures = Textures();
  if (!szName || !pTextures) return 0;
  // The second argument adds the locked flag to the fixed ones. The script receives the texture's
  // id, not a renderer handle, and that id is what the other texture natives look up.
  lua_pushid(L, pTextures->AddTexture(szName, 0x50000u | (bCommon ? (unsigned)kGAMETEXTURE_LOCKED : 0u), nullptr));
  return 1;
}

LUA_NATIVE(GetTextureDimensions) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const lua_Id id = lua_toid(L, 1);
  // The renderer works with handles, so the id is translated first. TextureById goes before
  // GetTextureHandle so that an id of no slot ends as 0 and takes the warning path below.
  const HTEXTURE hTexture = TextureById(id) ? Textures()->GetTextureHandle(id) : 0;
  ERenderer* pRenderer = AppManagers() ? AppManagers()->m_pRenderer : nullptr;
  if (!hTexture || !pRenderer) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Invalid texture handle in GetTextureDimensions: %i", (int)id);
    return 0;
  }
  unsigned w = 0, h = 0;
  pRenderer->GetTextureDimensions(hTexture, w, h);
  lua_pushnumber(L, (float)w);
  lua_pushnumber(L, (float)h);
  return 2;
}

// The frame shown now is taken: a later frame of an animated texture is
// not followed.
LUA_NATIVE(SetEnvironmentMap) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const lua_Id id = lua_toid(L, 1);
  // An id of 0 leaves the present map in place, while any other id that names no texture clears it
  // to 0 below.
  if (!id) return 0;
  ESceneSettings* s = Settings();
  if (s && Textures()) s->m_hEnvironmentMap = TextureById(id) ? Textures()->GetTextureHandle(id) : 0;
  return 0;
}

LUA_NATIVE(SetBaseTexture) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  EGameTexture* pNew = FindTexture(L, 2);
  // The warning does not end the call. The mesh then gets 0 as its new texture, which is the same
  // call RestoreBaseTexture makes.
  if (!pNew)
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Specified an invalid texture in SetBaseTexture: %s.",
                                 Lua_GetFrameInfo(L), ArgText(L, 2));
  // An old texture that is omitted or not found is passed as 0, and no message tells the two
  // apart.
  EGameTexture* pOld = lua_gettop(L) >= 3 ? FindTexture(L, 3) : nullptr;
  pMesh->SetBaseTexture(pNew ? pNew->m_id : 0, pOld ? pOld->m_id : 0, false);
  return 0;
}

LUA_NATIVE(RestoreBaseTexture) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  EGameTexture* pOld = lua_gettop(L) >= 2 ? FindTexture(L, 2) : nullptr;
  pMesh->SetBaseTexture(0, pOld ? pOld->m_id : 0, false);
  return 0;
}

LUA_NATIVE(SetTrapTextureString) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szTrap = Lua_ToStringStrict(L, 1, false);
  EGameTextureManager* pTextures = Textures();
  if (!szTrap || !pTextures) return 0;
  pTextures->SetTrapTextureString(szTrap);
  g_ErrorManager.TraceMessagef("Waiting for texture string: %s", szTrap);
  return 0;
}

LUA_NATIVE(GetAnimatedTextureFrame) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EAnimArgs a;
  if (!ReadAnimArgs(L, "GetAnimatedTextureFrame", 2, true, a)) return 0;
  // With a mesh the answer comes from the first of its fragments that has its own animation,
  // otherwise from the texture. If no fragment has one the script gets 0, not the texture's frame.
  const ETexAnimInfo* pAnim = a.pMesh ? FirstOwnAnim(a.pMesh, a.pTexture->m_id) : a.pTexture->m_pTexAnimInfo;
  lua_pushnumber(L, pAnim ? pAnim->m_fCurFrame : 0.0f);
  return 1;
}

LUA_NATIVE(SetAnimatedTextureFrame) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EAnimArgs a;
  if (!ReadAnimArgs(L, "SetAnimatedTextureFrame", 3, true, a)) return 0;
  const float fFrame = Num(L, 2);
  // Fractions are allowed: with 8 frames, 7.9 is accepted and 8 is refused. Writing the test as a
  // negated range also refuses a NaN. The frame count comes from the texture's animation even when
  // a mesh is given.
  if (!(fFrame >= 0.0f && fFrame < (float)a.pTexture->m_pTexAnimInfo->m_iNumFrames)) {
    g_ErrorManager.TraceMessagef("SetAnimatedTextureFrame: Tried to set an invalid frame value <%d>", Lua_TruncToInt(fFrame));
    return 0;
  }
  if (a.pMesh)
    ForFragsShowing(a.pMesh, a.pTexture->m_id, [&](EMeshFrag* pFrag) {
      // Each fragment showing the texture is set, but those without an animation of their own are
      // skipped.
      if (ETexAnimInfo* pOwn = pFrag->GetTexAnimInfo()) pOwn->m_fCurFrame = fFrame;
    });
  else
    a.pTexture->m_pTexAnimInfo->m_fCurFrame = fFrame;
  return 0;
}

LUA_NATIVE(GetAnimatedTextureFramerate) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EAnimArgs a;
  if (!ReadAnimArgs(L, "GetAnimatedTextureFramerate", 2, true, a)) return 0;
  const ETexAnimInfo* pAnim = a.pMesh ? FirstOwnAnim(a.pMesh, a.pTexture->m_id) : a.pTexture->m_pTexAnimInfo;
  lua_pushnumber(L, pAnim ? pAnim->m_fFrameRate : 0.0f);
  return 1;
}

LUA_NATIVE(SetAnimatedTextureFramerate) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EAnimArgs a;
  if (!ReadAnimArgs(L, "SetAnimatedTextureFramerate", 3, true, a)) return 0;
  const float fRate = Num(L, 2);
  if (a.pMesh)
    ForFragsShowing(a.pMesh, a.pTexture->m_id, [&](EMeshFrag* pFrag) {
      // The rate is stored without limits, on each matching fragment that has its own animation,
      // while the texture's rate stays as it is.
      if (ETexAnimInfo* pOwn = pFrag->GetTexAnimInfo()) pOwn->m_fFrameRate = fRate;
    });
  else
    a.pTexture->m_pTexAnimInfo->m_fFrameRate = fRate;
  return 0;
}

// A texture without animation plays in the default mode (8).
LUA_NATIVE(GetAnimatedTexturePlayMode) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EAnimArgs a;
  // Passing false lets a texture without animation through, so the pointer read below can be null
  // and is tested before its mode is used.
  if (!ReadAnimArgs(L, "GetAnimatedTexturePlayMode", 2, false, a)) return 0;
  const ETexAnimInfo* pAnim = a.pMesh ? FirstOwnAnim(a.pMesh, a.pTexture->m_id) : a.pTexture->m_pTexAnimInfo;
  lua_pushnumber(L, (float)(pAnim ? pAnim->m_eMode : kANIMTEXMODE_DEFAULT));
  return 1;
}

LUA_NATIVE(SetAnimatedTexturePlayMode) {
  if (!_lh_checkArgs(L, 2, 4)) return 0;
  // ReadAnimArgs is not used here: the mesh is argument 4, and a texture without an animation is
  // accepted without a message, unlike in the frame and rate setters.
  EGameTexture* pTexture = FindTexture(L, 1);
  if (!pTexture) {
    g_ErrorManager.TraceMessagef("%s: Unable to find texture <%s>", Lua_GetFrameInfo(L), ArgText(L, 1));
    return 0;
  }
  const int iMode = Lua_TruncToInt(Num(L, 2));
  // Passed on as -1 when the script names no loop frame.
  const int iLoopFrame = Lua_TruncToInt(Opt(L, 3, -1));
  EMesh* pMesh = nullptr;
  // A mesh that was given but not resolved ends the call, so the mode is not set on the texture
  // itself by mistake.
  if (lua_gettop(L) >= 4 && !lua_isnil(L, 4) && !(pMesh = Lua_LSOToMesh(L, LuaArg(4), true))) return 0;
  // The simulated time is read once, so the fragments all receive the same start time.
  const float fNow = (float)AppClock()->GetSimElapsedTimeMS();
  if (pMesh)
    ForFragsShowing(pMesh, pTexture->m_id,
                    [&](EMeshFrag* pFrag) { pFrag->SetTexturePlayMode(iMode, fNow, iLoopFrame); });
  else
    pTexture->SetPlayMode(iMode, fNow, iLoopFrame);
  return 0;
}

LUA_NATIVE(GetViewPortDimensions) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  ERenderer* pRenderer = AppManagers() ? AppManagers()->m_pRenderer : nullptr;
  // Without a renderer nothing is pushed, and the script receives nil for both values instead of
  // zeros.
  if (!pRenderer) return 0;
  unsigned w = 0, h = 0;
  pRenderer->GetRenderTargetDimensions(w, h);
  lua_pushnumber(L, (float)w);
  lua_pushnumber(L, (float)h);
  return 2;
}

}  // namespace scriptrender
