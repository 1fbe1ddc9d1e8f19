// Shared steps of the camera natives: the current camera, the permission
// test, argument readers and the range checks of camera, channel and
// physics-state numbers.
#pragma once

#include <climits>

#include "Game/AppCameras.h"
#include "Game/Camera.h"
#include "ScriptVM/LuaHelper.h"
#include "TWUtil/ErrorManager.h"

namespace scriptcamera {

inline ECamera* Current() { return AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr; }

// Scripts may change the camera: the switch is on and the current camera is
// not the fly camera.
inline bool Allowed() { return AppCameras() && AppCameras()->AllowCameraScriptMods(); }

inline bool IsType(const ECamera* pCamera, CAMERATYPE eType) { return pCamera && pCamera->GetType() == eType; }
inline bool IsScriptCamera(const ECamera* pCamera) { return IsType(pCamera, kCAMERA_SCRIPT); }

inline float Num(lua_State* L, int i) { return Lua_ToNumberStrict(L, i, false); }
// An optional number: the default when the count does not reach it.
inline float OptNum(lua_State* L, int i, float fDefault) {
  return lua_gettop(L) >= i ? Lua_ToNumberStrict(L, i, true) : fDefault;
}
// A flag: set when not 0 (NaN counts as set); nil reads as clear.
inline bool OptFlag(lua_State* L, int i, bool bDefault) {
  return lua_gettop(L) >= i ? Lua_ToNumberStrict(L, i, true) != 0.0f : bDefault;
}
inline EVec3 Vec(lua_State* L, int i) { return EVec3(Num(L, i), Num(L, i + 1), Num(L, i + 2)); }
inline const char* TrueFalse(bool b) { return b ? "true" : "false"; }

// A number outside lo..hi from a script is traced and refused instead of
// reaching the engine's fatal range checks.
inline bool InRange(lua_State* L, int iValue, int iLo, int iHi, int iArg) {
  if (iValue >= iLo && iValue <= iHi) return true;
  g_ErrorManager.TraceMessagef(TT_None, "%s: invalid argument %d", Lua_GetFrameInfo(L), iArg);
  return false;
}
inline bool ValidChannel(lua_State* L, int iChannel, int iArg) {
  return InRange(L, iChannel, 0, EAppCameras::kNUM_CAMERA_CHANNELS - 1, iArg);
}
inline bool ValidCamera(lua_State* L, int iCamera, int iArg) {
  return InRange(L, iCamera, 0, EAppCameras::kNUM_CAMERAS - 1, iArg);
}

// The position of a script object (its entity's, else a locator's PosX,
// PosY and PosZ); false after the warning when it has none.
bool FindLuaObjPosition(lua_State* L, const void* pTable, EVec3& vOut);

}  // namespace scriptcamera

// The position of a script object, (0, 0, 0) when it has none.
EVec3 GetLuaObjPosition(lua_State* L, const void* pTable);
