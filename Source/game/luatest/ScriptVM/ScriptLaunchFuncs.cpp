// Level flow and ballistic launches: the current level's name, reloading
// it, returning to the start menu; shooting an entity from one point to
// another in a given time, launching it along a direction, and the launch
// angles that reach a point at a given speed.
#include <cmath>
#include <cstdio>

#include "Game/AppControls.h"
#include "Game/AppLevel.h"
#include "Game/AppWorld.h"
#include "Game/ControlHandler.h"
#include "ScriptVM/LuaHelper.h"
#include "TWMath/MathGeneral.h"
#include "TWUtil/EGameFile.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"

namespace script_launch {
// Scene file paths with their terminating zero.
const int kResetPathSize = 200;

EVec3 ReadXYZ(lua_State* L, int iFirst) {
  const float x = Lua_ToNumberStrict(L, iFirst, false);
  const float y = Lua_ToNumberStrict(L, iFirst + 1, false);
  const float z = Lua_ToNumberStrict(L, iFirst + 2, false);
  return EVec3(x, y, z);
}

bool IsPlayer(EEntity* pEntity) { return AppWorld() && pEntity == AppWorld()->GetPlayer(); }

// The player starts falling in the action of its input mode: on foot the
// fall, in the ball the ball fall, under a script nothing; any other mode
// gives way to on foot first.
void StartPlayerFall(EEntity* pPlayer) {
  if (!pPlayer->IsMeshEntity()) return;
  EMeshEntity* pMesh = static_cast<EMeshEntity*>(pPlayer);
  int iFall = kAS_Fall;
  switch (AppControls()->GetControlHandlerType()) {
    case kCONTROL_PLAYER: break;
    case kCONTROL_BALL: iFall = kAS_Bubble_Fall; break;
    case kCONTROL_SCRIPT: return;
    default: AppControls()->SetControlHandler(kCONTROL_PLAYER, nullptr); break;
  }
  if (!pMesh->InActions(iFall, kAS_Do_Nothing, 0)) pMesh->SetNewActionEx(iFall, nullptr, true, nullptr);
}
}  // namespace script_launch

LUA_NATIVE(GetCurrentLevelName) {
  if (!_lh_checkArgs(L, 0, 0) || !AppLevel()) return 0;
  lua_pushstring(L, AppLevel()->GetCurrentLevelName());
  return 1;
}

// Reset(): reloads the current level from its scene file at a later frame.
LUA_NATIVE(Reset) {
  if (!_lh_checkArgs(L, 0, 0) || !AppLevel()) return 0;
  char szPath[script_launch::kResetPathSize];
  // A longer name is cut at the buffer's end.
  if (snprintf(szPath, sizeof(szPath), "workresource\\levels\\%s.plb", AppLevel()->GetCurrentLevelName()) < 0) return 0;
  for (char* p = szPath; *p; ++p)
    if (*p == '/') *p = '\\';
  EGameFile file;
  if (!file.Open(szPath, false)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Couldn't open %s", Lua_GetFrameInfo(L), szPath);
    return 0;
  }
  file.Close();
  AppLevel()->RequestNewLevel(szPath, false);
  return 0;
}

// ReturnToStartMenu(any...)
LUA_NATIVE(ReturnToStartMenu) {
  if (AppLevel()) AppLevel()->ReturnToStartMenu();
  return 0;
}

// ShootEntityAtTarget(entity, start x, y, z, target x, y, z, seconds):
// places the entity at the start with the velocity that reaches the target
// after the flight time under its gravity. The player aims its feet at the
// target and falls in the action of its input mode.
LUA_NATIVE(ShootEntityAtTarget) {
  if (!_lh_checkArgs(L, 8, 8)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity || !pEntity->GetPhysics()) return 0;
  const EVec3 S = script_launch::ReadXYZ(L, 2);
  EVec3 T = script_launch::ReadXYZ(L, 5);
  const float t = Lua_ToNumberStrict(L, 8, false);
  if (t == 0.0f) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: invalid argument %d", Lua_GetFrameInfo(L), 8);
    return 0;
  }
  EPhysics* P = pEntity->GetPhysics();
  if (script_launch::IsPlayer(pEntity)) {
    T = T - P->GetUp() * P->GetMinY();
    script_launch::StartPlayerFall(pEntity);
    EControlHandler::DisableAirControl(t);
  }
  const EVec3 g = P->GetFlag(PHYSICS_APPLYGRAVITY) ? P->GetGravityDir() * kPC_GRAVITY : EVec3(0.0f, 0.0f, 0.0f);
  const EVec3 V = (T - S) / t - g * (t * 0.5f);
  P->UnsetStateFlag(PHYSICSSTATE_ONGROUND);
  P->SetAbsPosition(S, true);
  P->SetVelocity(V);
  return 0;
}

// LaunchEntity(entity, start x, y, z, angles x, y, z, speed [, gravity
// [, seconds without air control]])
LUA_NATIVE(LaunchEntity) {
  if (!_lh_checkArgs(L, 8, 10)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity || !pEntity->GetPhysics()) return 0;
  const EVec3 vStart = script_launch::ReadXYZ(L, 2);
  const EEuler angles(script_launch::ReadXYZ(L, 5));
  const float fSpeed = Lua_ToNumberStrict(L, 8, false);
  const int n = lua_gettop(L);
  const bool bGravity = n >= 9 && Lua_ToNumberStrict(L, 9, true) != 0.0f;
  const float fLock = n >= 10 ? Lua_ToNumberStrict(L, 10, true) : 0.0f;
  pEntity->SetPosition(vStart);
  const EVec3 v = EVec3(0.0f, 0.0f, -1.0f).RotateByEulerAngles(angles) * fSpeed;
  pEntity->UnsetPhysicsStateFlag(PHYSICSSTATE_ONGROUND);
  if (bGravity) pEntity->GetPhysics()->SetFlag(PHYSICS_APPLYGRAVITY, true);
  if (script_launch::IsPlayer(pEntity) && fLock > 0.0f) EControlHandler::DisableAirControl(fLock);
  pEntity->SetVelocity(v);
  return 0;
}

// FindTrajectory(start x, y, z, target x, y, z, speed [, gravity [, up x, y,
// z]]): launch pitch, yaw and velocity. A negative speed asks for the high
// arc; without gravity the velocity is the unit direction.
LUA_NATIVE(FindTrajectory) {
  if (!_lh_checkArgs(L, 7, 11)) return 0;
  const int n = lua_gettop(L);
  const EVec3 S = script_launch::ReadXYZ(L, 1);
  const EVec3 T = script_launch::ReadXYZ(L, 4);
  float v = Lua_ToNumberStrict(L, 7, false);
  const bool bGravity = n < 8 || Lua_ToNumberStrict(L, 8, true) != 0.0f;
  EVec3 U(0.0f, 1.0f, 0.0f);
  if (n >= 9)
    U = EVec3(Lua_ToNumberStrict(L, 9, true), Lua_ToNumberStrict(L, 10, true), Lua_ToNumberStrict(L, 11, true));
  if (v == 0.0f) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: invalid argument %d", Lua_GetFrameInfo(L), 7);
    return 0;
  }
  const bool bHigh = v < 0.0f;
  if (bHigh) v = -v;

  EVec3 D = T - S;
  if (!bGravity) {
    D.Normalize();
    const EVec3 e = D.CartesianToEuler();
    lua_pushnumber(L, e.x);
    lua_pushnumber(L, e.y);
    Lua_PushVector(L, D);
    return 5;
  }
  const float g = kPC_GRAVITY;
  const float fLength = D.Normalize();
  const float c = PIN(D % U, -1.0f, 1.0f);
  EVec3 H = D - U * c;
  const float x = H.Length() * fLength;
  const float y = c * fLength;
  if (ABS(x) < 0.00001f) {
    lua_pushnumber(L, 90.0f);
    lua_pushnumber(L, 0.0f);
    Lua_PushVector(L, U);
    return 5;
  }
  H.Normalize();
  const float X = x * x;
  const float V = v * v;
  const float disc = X - (g * g * X * X / (V * V) + (-2.0f * g) * X * y / V);
  float fPitch = 45.0f;
  if (disc >= 0.0f) {
    const float fRoot = sqrtf(disc);
    const float t1 = (fRoot + x) / (-g * X) * V;
    const float t2 = (x - fRoot) / (-g * X) * V;
    const float p1 = atanf(t1) * 180.0f / 3.1415927f;
    const float p2 = atanf(t2) * 180.0f / 3.1415927f;
    fPitch = bHigh ? MAX(p1, p2) : MIN(p1, p2);
  }
  EVec3 e = H.CartesianToEuler();
  e.x = fPitch;
  const EVec3 dir = EEuler(e).ToCartesian();
  lua_pushnumber(L, fPitch);
  lua_pushnumber(L, e.y);
  Lua_PushVector(L, dir * v);
  return 5;
}
