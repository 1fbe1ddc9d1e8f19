// Camera natives: the camera mode, and camera paths built from waypoint
// tables and flown by the script camera.
#include <cstring>
#include <new>

#include "Game/Camera.h"
#include "Game/CameraPath.h"
#include "Game/GameApp.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "ScriptVM/ScriptWait.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Physics.h"

// The position of a script object: its entity's, or for a locator object
// (no entity) the numbers PosX, PosY and PosZ of its table.
EVec3 GetLuaObjPosition(lua_State* L, const void* pTable) {
  EScriptObject* pObject = Lua_LSOToScriptObject(L, pTable, false, false);
  if (!pObject) return EVec3(0.0f, 0.0f, 0.0f);
  if (EEntity* pEntity = pObject->GetEntity()) return pEntity->GetPosition();
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  float f[3];
  if (pVM && pVM->GetScriptTableValue(pObject, "PosX", f[0]) && pVM->GetScriptTableValue(pObject, "PosY", f[1]) &&
      pVM->GetScriptTableValue(pObject, "PosZ", f[2]))
    return EVec3(f[0], f[1], f[2]);
  g_ErrorManager.TraceMessagef(TT_Warning, "Couldn't find the position in the script table of a locator object\n");
  return EVec3(0.0f, 0.0f, 0.0f);
}

// Keeps this family in a build that takes it from a library.
void LinkScript_Camera() {}

namespace scriptcamera {

ECamera* Current() { return gGameApp ? gGameApp->GetCurrentCamera() : nullptr; }

bool Allowed() { return gGameApp && gGameApp->AllowCameraScriptMods(); }

// A number field of the table on top of the stack, when present.
void ReadField(lua_State* L, const char* szField, float& fOut) {
  lua_pushstring(L, szField);
  lua_gettable(L, -2);
  if (!lua_isnil(L, -1)) fOut = lua_tonumber(L, -1);
  lua_pop(L, 1);
}

bool IsScriptCamera(const ECamera* pCamera) { return pCamera && pCamera->GetType() == kCAMERA_SCRIPT; }

}  // namespace scriptcamera

// SetCamera(mode [, force])
LUA_NATIVE(SetCamera) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const int iMode = (int)Lua_ToNumberStrict(L, 1, false);
  if (lua_isnil(L, 1)) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: invalid argument %d", Lua_GetFrameInfo(L), 1);
    return 0;
  }
  const bool bForce = lua_gettop(L) >= 2 && Lua_ToNumberStrict(L, 2, true) != 0.0f;
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !(bForce || scriptcamera::Allowed())) return 0;
  if (iMode < kCAMERA_FLY || iMode > kCAMERA_SPHERE) return 0;  // no such mode
  gGameApp->SetCameraType(pCamera, (CAMERATYPE)iMode);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetCameraType %s\n", EScriptVM::GetCallersName(L),
                               ECamera::GetTypeName(iMode));
  return 0;
}

LUA_NATIVE(GetCamera) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  lua_pushnumber(L, (float)pCamera->GetType());
  return 1;
}

// CreateCameraPath(waypoints, seconds, accel seconds, decel seconds [, re-base]):
// a smooth path through the waypoints' positions, angles and fields of view.
LUA_NATIVE(CreateCameraPath) {
  if (!_lh_checkArgs(L, 4, 5)) return 0;
  if (!lua_istable(L, 1)) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: CreateCameraPath Error: CameraPath arg is not a table");
    lua_pushnil(L);
    return 1;
  }
  const float fSeconds = Lua_ToNumberStrict(L, 2, false);
  const float fAccel = Lua_ToNumberStrict(L, 3, false);
  const float fDecel = Lua_ToNumberStrict(L, 4, false);
  const bool bRebase = lua_gettop(L) >= 5 && Lua_ToNumberStrict(L, 5, true) != 0.0f;
  int n = lua_getn(L, 1);
  if (n <= 0) {
    g_ErrorManager.TraceMessagef(
        TT_None, "ScriptVM: CreateCameraPath Error: There are no valid camera points in the CameraPath table");
    lua_pushnil(L);
    return 1;
  }
  lua_rawgeti(L, 1, 0);
  const int iFirst = lua_isnil(L, -1) ? 1 : 0;
  lua_pop(L, 1);
  const int iCount = n + 1 - iFirst;

  EMemStack& stack = *GetThreadLocalStack();
  EMemMark mark(stack);
  ECameraWaypoint* pKeys = reinterpret_cast<ECameraWaypoint*>(stack.Push(sizeof(ECameraWaypoint) * (unsigned)iCount));
  for (int i = 0; i < iCount; ++i) {
    new (&pKeys[i]) ECameraWaypoint();
    memset(static_cast<void*>(&pKeys[i]), 0, sizeof(ECameraWaypoint));
  }
  for (int i = 0; i < iCount; ++i) {
    lua_rawgeti(L, 1, iFirst + i);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: CreateCameraPath Error: Could not get table index for index %i",
                                   i);
      lua_pushnil(L);
      return 1;
    }
    ECameraWaypoint& w = pKeys[i];
    scriptcamera::ReadField(L, "xpos", w.m_vPosition.x);
    scriptcamera::ReadField(L, "ypos", w.m_vPosition.y);
    scriptcamera::ReadField(L, "zpos", w.m_vPosition.z);
    scriptcamera::ReadField(L, "xang", w.m_vRotation.x);
    scriptcamera::ReadField(L, "yang", w.m_vRotation.y);
    scriptcamera::ReadField(L, "zang", w.m_vRotation.z);
    scriptcamera::ReadField(L, "field_of_view", w.m_fFieldOfView);
    lua_pushstring(L, "locator");
    lua_gettable(L, -2);
    if (lua_istable(L, -1)) w.m_vPosition = GetLuaObjPosition(L, lua_topointer(L, -1));
    lua_pop(L, 2);
  }
  if (bRebase) {
    ECamera* pCamera = scriptcamera::Current();
    const EVec3 vUp = pCamera ? pCamera->GetUpVector() : EVec3(0.0f, 1.0f, 0.0f);
    for (int i = 0; i < iCount; ++i) pKeys[i].m_vRotation = EQuat(pKeys[i].m_vRotation).InterpretAsForward(vUp).ToEuler();
  }
  ECameraPathPool* pPool = gGameApp ? gGameApp->m_pCameraPaths : nullptr;
  const uint32_t id = pPool ? pPool->ElementNew() : 0;
  if (!id) {
    lua_pushnil(L);
    return 1;
  }
  if (!pPool->ElementGet(id)->InitAndSubdivide(pKeys, iCount, fSeconds, fAccel, fDecel)) {
    pPool->ElementDeleteByID(id);
    lua_pushnil(L);
    return 1;
  }
  lua_pushid(L, id);
  return 1;
}

// DeleteCameraPath(id)
LUA_NATIVE(DeleteCameraPath) {
  if (!_lh_checkArgs(L, 1, 1) || lua_isnil(L, 1)) return 0;
  const uint32_t id = (uint32_t)lua_toid(L, 1);
  ECameraPathPool* pPool = gGameApp ? gGameApp->m_pCameraPaths : nullptr;
  if (id && pPool && ECameraPath::Find(id)) pPool->ElementDeleteByID(id);
  return 0;
}

// RunCameraPath(id, wait [, entity]): flies the path on the script camera;
// with wait set the calling script thread resumes once the path has ended.
LUA_NATIVE_BARE(RunCameraPath) {
  if (!_lh_checkArgs(L, 2, 3) || !scriptcamera::Allowed()) return 0;
  ECamera* pCamera = scriptcamera::Current();
  if (!scriptcamera::IsScriptCamera(pCamera)) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: RunCameraPath Error. Current camera is not a script camera");
    return 0;
  }
  if (lua_isnil(L, 1)) return 0;
  const uint32_t id = (uint32_t)lua_toid(L, 1);
  if (!id) return 0;
  const float fWait = lua_tonumber(L, 2);
  const EMat4* pFrame = nullptr;
  if (lua_gettop(L) >= 3) {
    EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(3), true);
    if (pEntity && pEntity->GetPhysics()) pFrame = &pEntity->GetPhysics()->GetAbsTrans();
  }
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] Running camera path\n", EScriptVM::GetCallersName(L));
  pCamera->SetScriptCameraPath(id, pFrame);
  if (fWait == 0.0f) return 0;
  // Outside a script thread nothing can wait: the path plays on.
  scriptwait::WaitWhile(L, [pCamera] { return pCamera->IsScriptCameraPathActive(); });
  return 0;
}

LUA_NATIVE(ClearCameraPath) {
  ECamera* pCamera = scriptcamera::Current();
  if (!scriptcamera::IsScriptCamera(pCamera)) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: ClearCameraPath Error. Current camera is not a script camera");
    return 0;
  }
  pCamera->ClearScriptCameraPath();
  return 0;
}

LUA_NATIVE(IsCameraPathRunning) {
  ECamera* pCamera = scriptcamera::Current();
  if (!scriptcamera::IsScriptCamera(pCamera)) {
    g_ErrorManager.TraceMessagef(TT_None,
                                 "ScriptVM: IsCameraPathRunning Error. Current camera is not a script camera");
    return 0;
  }
  lua_pushnumber(L, pCamera->IsScriptCameraPathActive() ? 1.0f : 0.0f);
  return 1;
}
