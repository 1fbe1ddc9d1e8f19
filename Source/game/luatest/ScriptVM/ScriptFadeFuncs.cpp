// Natives of the full-screen fade and of blank render-target textures that
// scripts and effects draw into.
#include <cstdio>
#include <cstring>

#include "DebugServer/TWConsole.h"
#include "Game/AppManagers.h"
#include "Game/ScreenOverlays.h"
#include "ScriptVM/LuaHelper.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/TextureManager.h"

namespace script_fade {
// The sprite layer of fades that scripts start.
const unsigned kSCRIPT_FADE_LAYER = 50;
// Render target in the "Script" memory category.
const unsigned kPROCEDURAL_TEXTURE_FLAGS = 0x50008;
const float kINV_255 = 1.0f / 255.0f;

// A picture argument: nil, "" and "0" mean none.
const char* Picture(lua_State* L, int iIndex) {
  if (!lua_isstring(L, iIndex)) return nullptr;
  const char* sz = lua_tostring(L, iIndex);
  return sz && *sz && strcmp(sz, "0") != 0 ? sz : nullptr;
}

EVec4 Colour(lua_State* L, int iFirst) {
  return EVec4(lua_tonumber(L, iFirst) * kINV_255, lua_tonumber(L, iFirst + 1) * kINV_255,
               lua_tonumber(L, iFirst + 2) * kINV_255, lua_tonumber(L, iFirst + 3) * kINV_255);
}

SFadeState CurrentState() {
  return AppManagers() && AppManagers()->m_pScreenFade ? AppManagers()->m_pScreenFade->GetCurrentState() : SFadeState();
}
}  // namespace script_fade

// FadeToColor(start red, green, blue, alpha, start picture, end red, green,
// blue, alpha, end picture, time, [real time])
LUA_NATIVE(FadeToColor) {
  const int n = lua_gettop(L);
  if (n < 4 || n > 12) {
    g_ErrorManager.TraceMessagef(TT_None,
                                 "ScriptVM: NewFadeToColor Error: Usage: FadeToColor(iStartRed,iStartGreen,iStartBlue,"
                                 "iStartAlpha, sStartFilename,iEndRed,iEndGreen,iEndBlue,iEndAlpha, "
                                 "sEndFilename,TimeAmount)");
    return 0;
  }
  if (n <= 10) return 0;
  const EVec4 vStart = script_fade::Colour(L, 1);
  const EVec4 vEnd = script_fade::Colour(L, 6);
  const char* szStart = script_fade::Picture(L, 5);
  const char* szEnd = script_fade::Picture(L, 10);
  const float fTime = lua_tonumber(L, 11);
  const bool bRealTime = n == 12 && lua_tonumber(L, 12) != 0.0f;
  if (AppManagers() && AppManagers()->m_pScreenFade)
    AppManagers()->m_pScreenFade->InitScreenFade(vStart, szStart, vEnd, szEnd, fTime, bRealTime,
                                            script_fade::kSCRIPT_FADE_LAYER);
  return 0;
}

// FadeGetCurrentState(): red, green, blue, alpha (0 to 255) and the picture.
LUA_NATIVE(FadeGetCurrentState) {
  if (lua_gettop(L) != 0) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: FadeGetCurrentState Error: Usage: FadeGetCurrentState()");
    return 0;
  }
  const SFadeState state = script_fade::CurrentState();
  char szPicture[300];
  snprintf(szPicture, sizeof(szPicture), "%.299s", state.m_szTexture);
  SingletonTWConsole::AddString(szPicture);
  lua_pushnumber(L, state.m_vColor.x * 255.0f);
  lua_pushnumber(L, state.m_vColor.y * 255.0f);
  lua_pushnumber(L, state.m_vColor.z * 255.0f);
  lua_pushnumber(L, state.m_vColor.w * 255.0f);
  lua_pushstring(L, szPicture);
  return 5;
}

// GetFadeCompletion(): 0 at the start of the fade, 1 once it has run.
LUA_NATIVE(GetFadeCompletion) {
  lua_pushnumber(L, script_fade::CurrentState().m_fProgress);
  return 1;
}

// CreateProceduralTexture(width, height, [name]): a blank render target
// registered with the texture manager; its game texture id.
LUA_NATIVE(CreateProceduralTexture) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const int iSize[2] = {Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false)),
                        Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false))};
  const char* szName = lua_gettop(L) >= 3 && !lua_isnil(L, 3) ? Lua_ToStringStrict(L, 3, true) : nullptr;
  // The renderer makes no texture without texels.
  for (int i = 0; i < 2; ++i) {
    if (iSize[i] < 1) {
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: invalid argument %d", Lua_GetFrameInfo(L), i + 1);
      return 0;
    }
  }
  ERenderer* pRenderer = AppManagers() ? AppManagers()->m_pRenderer : nullptr;
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  if (!pRenderer || !pTextures) return 0;
  const HTEXTURE hTexture = pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, (unsigned)iSize[0],
                                                           (unsigned)iSize[1], 1, script_fade::kPROCEDURAL_TEXTURE_FLAGS);
  const unsigned id = pTextures->AddProceduralTexture(hTexture, true, szName);
  if (!id) {
    pRenderer->DeleteTexture(hTexture, true);
    return 0;
  }
  lua_pushid(L, id);
  return 1;
}
