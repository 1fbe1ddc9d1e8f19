// Camera natives: the camera mode, and camera paths built from waypoint
// tables and flown by the script camera.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "DebugServer/TWConsole.h"
#include "Game/AppCameras.h"
#include "Game/Camera.h"
#include "Game/CameraPath.h"
#include "ScriptVM/CameraPathFile.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptCameraUtil.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "ScriptVM/ScriptWait.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/EGameFile.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

// Zeroes vOut before any lookup, so each failure leaves the zero vector and only the return value
// tells it from a real position at the origin. An entity's position wins over the table's numbers,
// which are read only when the object has no entity. An argument that resolves to no script object
// fails without a warning.
bool scriptcamera::FindLuaObjPosition(lua_State* L, const void* pTable, EVec3& vOut) {
  vOut = EVec3(0.0f, 0.0f, 0.0f);
  EScriptObject* pObject = Lua_LSOToScriptObject(L, pTable, false, false);
  if (!pObject) return false;
  if (EEntity* pEntity = pObject->GetEntity()) {
    vOut = pEntity->GetPosition();
    return true;
  }
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  float f[3];
  // All three numbers go into a local array first, so vOut is never half filled: a table with PosX
  // and PosY but no PosZ falls through to the warning with vOut still zero.
  if (pVM && pVM->GetScriptTableValue(pObject, "PosX", f[0]) && pVM->GetScriptTableValue(pObject, "PosY", f[1]) &&
      pVM->GetScriptTableValue(pObject, "PosZ", f[2])) {
    vOut = EVec3(f[0], f[1], f[2]);
    return true;
  }
  g_ErrorManager.TraceMessagef(TT_Warning, "Couldn't find the position in the script table of a locator object\n");
  return false;
}

// The position of a script object: its entity's, or for a locator object
// (no entity) the numbers PosX, PosY and PosZ of its table.
EVec3 GetLuaObjPosition(lua_State* L, const void* pTable) {
  EVec3 v;
  // The success flag is dropped here, so a caller that must react to a missing position has to
  // call FindLuaObjPosition itself, as SetCameraPrimaryTarget does.
  scriptcamera::FindLuaObjPosition(L, pTable, v);
  return v;
}

// Keeps this family in a build that takes it from a library.
void LinkScript_Camera() {}

namespace scriptcamera {

// A number field of the table on top of the stack, when present.
void ReadField(lua_State* L, const char* szField, float& fOut) {
  // The key goes on top of the table, which is why the table is then at -2. lua_gettable replaces
  // the key with the value, and the single pop leaves the table on top again, so calls can follow
  // one another.
  lua_pushstring(L, szField);
  lua_gettable(L, -2);
  // An absent field leaves fOut as the caller set it. CreateCameraPath relies on this: its
  // waypoints are zeroed first, so zero is the default for each missing field.
  if (!lua_isnil(L, -1)) fOut = lua_tonumber(L, -1);
  lua_pop(L, 1);
}

// The script object of a camera target, or nil.
int PushTarget(lua_State* L, EMeshEntity* pTarget) {
  // Nil stands in both for no target and for a target that Lua_PushEntity could not push, so the
  // getters can return exactly one value in either case.
  if (!pTarget || !Lua_PushEntity(L, pTarget, false)) lua_pushnil(L);
  return 1;
}

// Returns the number of Lua results, three, so that a native can end with this call and hand the
// vector to the script as x, y, z.
int PushVec(lua_State* L, const EVec3& v) {
  Lua_PushVector(L, v);
  return 3;
}

// The entity of a target argument, with the family's two error lines.
EMeshEntity* TargetEntity(lua_State* L, const char* szFunction) {
  // The target is taken from argument 1, whatever native is calling; szFunction serves only the
  // error lines. A null result means the error has been logged, and callers return without
  // touching the camera's current target.
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: %s Error. LSO passed in does not have an entity", szFunction);
    return nullptr;
  }
  // This check is what makes the static_cast at the end valid; an entity of another class must not
  // get that far.
  if (!pEntity->IsA(EMeshEntity::StaticClass())) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: %s Error. LSO passed in does not have a Mesh Entity",
                                 szFunction);
    return nullptr;
  }
  return static_cast<EMeshEntity*>(pEntity);
}

}  // namespace scriptcamera

// SetCamera(mode [, force])
LUA_NATIVE(SetCamera) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const int iMode = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false));
  if (lua_isnil(L, 1)) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: invalid argument %d", Lua_GetFrameInfo(L), 1);
    return 0;
  }
  // The force flag is looked at only when a second argument was given. A nonzero value lets the
  // mode change go through even when scriptcamera::Allowed() refuses it; the other setters here
  // that ask Allowed() have no such override.
  const bool bForce = lua_gettop(L) >= 2 && Lua_ToNumberStrict(L, 2, true) != 0.0f;
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !(bForce || scriptcamera::Allowed())) return 0;
  // The cast to CAMERATYPE and the name lookup for the trace both come after this test, so they
  // see only values from kCAMERA_FLY to kCAMERA_SPHERE, both ends included. A mode outside the
  // range is dropped without a message.
  if (iMode < kCAMERA_FLY || iMode > kCAMERA_SPHERE) return 0;  // no such mode
  AppCameras()->SetCameraType(pCamera, (CAMERATYPE)iMode);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetCameraType %s\n", EScriptVM::GetCallersName(L),
                               ECamera::GetTypeName(iMode));
  return 0;
}

// Gives the mode as a number, the same numbering SetCamera takes. With no current camera it
// returns no values, which a script reads as nil.
LUA_NATIVE(GetCamera) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  lua_pushnumber(L, (float)pCamera->GetType());
  return 1;
}

// SetCurrentCamera(camera number): puts that camera on the main channel.
LUA_NATIVE(SetCurrentCamera) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iCamera = Lua_TruncToInt(scriptcamera::Num(L, 1));
  // Allowed() comes first, so while scripts may not change the camera the number is not even
  // checked. ValidCamera must pass before the number reaches AssignCameraToChannel.
  if (!scriptcamera::Allowed() || !scriptcamera::ValidCamera(L, iCamera, 1)) return 0;
  AppCameras()->AssignCameraToChannel(iCamera, 0);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetCurrentCamera %i\n", EScriptVM::GetCallersName(L), iCamera);
  return 0;
}

// The number of the current camera among the application's nine; -1 for a
// camera a script made.
LUA_NATIVE(GetCurrentCamera) {
  ECamera* pCamera = scriptcamera::Current();
  // No camera at all gives no result, which a script can tell apart from the -1 given for a camera
  // outside the array.
  if (!pCamera) return 0;
  int iIndex = -1;
  for (int i = 0; i < EAppCameras::kNUM_CAMERAS; ++i)
    if (AppCameras()->m_aCameras[i] == pCamera) iIndex = i;
  lua_pushnumber(L, (float)iIndex);
  return 1;
}

// Takes exactly three numbers. They are read before the camera is looked up, so the arguments are
// checked even when there is no camera or the change is not allowed.
LUA_NATIVE(SetCameraPosition) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const EVec3 v = scriptcamera::Vec(L, 1);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !scriptcamera::Allowed()) return 0;
  pCamera->SetPosition(v);
  // Marks the change as a jump. The orientation and field of view setters make the same call, also
  // after their new value has been set.
  pCamera->MarkDiscontinousUpdate();
  // The trace shows whole numbers only: an x of 12.7 is logged as 12, while the camera receives
  // the full value.
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetCameraPosition %i, %i, %i\n", EScriptVM::GetCallersName(L),
                               Lua_TruncToInt(v.x), Lua_TruncToInt(v.y),
                               Lua_TruncToInt(v.z));
  return 0;
}

// Returns three numbers, or none without a current camera. Reading does not depend on Allowed(),
// so scripts can query the camera even while they may not move it.
LUA_NATIVE(GetCameraPosition) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  return scriptcamera::PushVec(L, pCamera->GetPosition());
}

LUA_NATIVE(SetCameraOrientation) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const EVec3 v = scriptcamera::Vec(L, 1);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !scriptcamera::Allowed()) return 0;
  // The three angles are turned into a quaternion, the form in which the camera takes its
  // rotation.
  pCamera->SetRotationQuat(EQuat(v));
  pCamera->MarkDiscontinousUpdate();
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetCameraOrientation %i, %i, %i\n", EScriptVM::GetCallersName(L),
                               Lua_TruncToInt(v.x), Lua_TruncToInt(v.y),
                               Lua_TruncToInt(v.z));
  return 0;
}

// The angles are worked out from the camera's quaternion, not remembered from
// SetCameraOrientation. One rotation has several sets of Euler angles, so a script may read back
// other numbers than it set for the same view.
LUA_NATIVE(GetCameraOrientation) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  return scriptcamera::PushVec(L, pCamera->GetRotationQuat().ToEuler());
}

// SetCameraFieldOfView(degrees [, seconds [, accel [, decel]]])
LUA_NATIVE(SetCameraFieldOfView) {
  if (!_lh_checkArgs(L, 1, 4)) return 0;
  const float fFov = scriptcamera::Num(L, 1);
  // The three optional values default to zero, so a call with the degrees alone passes no
  // transition time and no acceleration or deceleration.
  const float fTime = scriptcamera::OptNum(L, 2, 0.0f);
  const float fAccel = scriptcamera::OptNum(L, 3, 0.0f);
  const float fDecel = scriptcamera::OptNum(L, 4, 0.0f);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !scriptcamera::Allowed()) return 0;
  pCamera->SetFieldOfView(fFov, fTime, fAccel, fDecel);
  pCamera->MarkDiscontinousUpdate();
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetFieldOfView %.2f\n", EScriptVM::GetCallersName(L), (double)fFov);
  return 0;
}

LUA_NATIVE(GetCameraFieldOfView) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  lua_pushnumber(L, pCamera->GetFieldOfView());
  return 1;
}

// Answers with a constant and asks no camera, so it gives a value even when there is no current
// camera and does not follow SetCameraFieldOfView.
LUA_NATIVE(GetCameraDefaultFOV) {
  lua_pushnumber(L, 104.0f);
  return 1;
}

// Three numbers for the direction of view, or no result without a camera; GetCameraRightVector
// works the same way for the right axis.
LUA_NATIVE(GetCameraViewVector) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  return scriptcamera::PushVec(L, pCamera->GetViewVector());
}

LUA_NATIVE(GetCameraRightVector) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  return scriptcamera::PushVec(L, pCamera->GetRightVector());
}

// SetCameraPrimaryTarget(target or nil [, continuous]): a mesh entity is
// followed; anything else is a locator whose position becomes a fixed target.
LUA_NATIVE(SetCameraPrimaryTarget) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const bool bContinuous = scriptcamera::OptFlag(L, 2, false);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !scriptcamera::Allowed()) return 0;
  const char* szCaller = EScriptVM::GetCallersName(L);
  // An explicit nil clears the target. It has to be handled before the entity lookup, because
  // further down a value that is neither a mesh entity nor a table with a position leaves the
  // target as it is.
  if (lua_isnil(L, 1)) {
    pCamera->SetPrimaryTarget(nullptr, bContinuous);
    g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetPrimaryTarget nil\n", szCaller);
    return 0;
  }
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  // Entities that are not mesh entities fall through to the locator branch, where
  // FindLuaObjPosition can still use their position.
  if (pEntity && pEntity->IsA(EMeshEntity::StaticClass())) {
    pCamera->SetPrimaryTarget(static_cast<EMeshEntity*>(pEntity), bContinuous);
    g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetPrimaryTarget %s\n", szCaller, pEntity->GetName());
    return 0;
  }
  // A locator without a position keeps the current target (after the
  // warning) rather than swinging the camera to the world origin.
  EVec3 v;
  if (!lua_istable(L, 1) || !scriptcamera::FindLuaObjPosition(L, lua_topointer(L, 1), v)) return 0;
  // Only the coordinates are handed over, so the camera does not follow a locator that moves
  // later; the script has to call again. The continuous flag has no part in this branch.
  pCamera->SetFixedTarget(v, false);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetPrimaryTarget fixed locator %i, %i, %i\n", szCaller,
                               Lua_TruncToInt(v.x), Lua_TruncToInt(v.y),
                               Lua_TruncToInt(v.z));
  return 0;
}

// Unlike the getters that return numbers, the three target getters give an explicit nil when there
// is no camera, so the script always receives one value.
LUA_NATIVE(GetCameraPrimaryTarget) {
  ECamera* pCamera = scriptcamera::Current();
  return scriptcamera::PushTarget(L, pCamera ? pCamera->GetPrimaryTarget() : nullptr);
}

// SetCameraSecondaryTarget(target or nil [, flags [, continuous]])
LUA_NATIVE(SetCameraSecondaryTarget) {
  if (!_lh_checkArgs(L, 1, 3)) return 0;
  // Flags left out count as 1. They are passed on when the target is cleared as well as when it is
  // set.
  const int iFlags = Lua_TruncToInt(scriptcamera::OptNum(L, 2, 1.0f));
  const bool bContinuous = scriptcamera::OptFlag(L, 3, false);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !scriptcamera::Allowed()) return 0;
  const char* szCaller = EScriptVM::GetCallersName(L);
  if (lua_isnil(L, 1)) {
    pCamera->SetSecondaryTarget(nullptr, (uint32_t)iFlags, bContinuous);
    g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetSecondaryTarget nil, %i\n", szCaller, iFlags);
    return 0;
  }
  // There is no locator fallback here as there is for the primary target: only a mesh entity is
  // accepted, and anything else but nil is logged and leaves the secondary target unchanged.
  EMeshEntity* pEntity = scriptcamera::TargetEntity(L, "SetCameraSecondaryTarget");
  if (!pEntity) return 0;
  pCamera->SetSecondaryTarget(pEntity, (uint32_t)iFlags, bContinuous);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetSecondaryTarget %s, %i\n", szCaller, pEntity->GetName(), iFlags);
  return 0;
}

LUA_NATIVE(GetCameraSecondaryTarget) {
  ECamera* pCamera = scriptcamera::Current();
  return scriptcamera::PushTarget(L, pCamera ? pCamera->GetSecondaryTarget() : nullptr);
}

// Follows the pattern of the secondary target, with nil to clear and a mesh entity to set, but
// takes neither flags nor a continuous option.
LUA_NATIVE(SetCameraTertiaryTarget) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !scriptcamera::Allowed()) return 0;
  const char* szCaller = EScriptVM::GetCallersName(L);
  if (lua_isnil(L, 1)) {
    pCamera->SetTertiaryTarget(nullptr);
    g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetTertiaryTarget nil\n", szCaller);
    return 0;
  }
  EMeshEntity* pEntity = scriptcamera::TargetEntity(L, "SetCameraTertiaryTarget");
  if (!pEntity) return 0;
  pCamera->SetTertiaryTarget(pEntity);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetTertiaryTarget %s\n", szCaller, pEntity->GetName());
  return 0;
}

LUA_NATIVE(GetCameraTertiaryTarget) {
  ECamera* pCamera = scriptcamera::Current();
  return scriptcamera::PushTarget(L, pCamera ? pCamera->GetTertiaryTarget() : nullptr);
}

// Aims at a point given as three numbers, with an optional fourth argument for the continuous
// flag, which is off when left out. SetCameraPrimaryTarget reaches the same camera call through a
// locator.
LUA_NATIVE(SetCameraFixedTarget) {
  if (!_lh_checkArgs(L, 3, 4)) return 0;
  const EVec3 v = scriptcamera::Vec(L, 1);
  const bool bContinuous = scriptcamera::OptFlag(L, 4, false);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !scriptcamera::Allowed()) return 0;
  pCamera->SetFixedTarget(v, bContinuous);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetFixedTarget %i, %i, %i\n", EScriptVM::GetCallersName(L),
                               Lua_TruncToInt(v.x), Lua_TruncToInt(v.y),
                               Lua_TruncToInt(v.z));
  return 0;
}

LUA_NATIVE(SetCameraUpwardTracking) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  // Switches come in as numbers: zero is off and any other value is on. The second switch is off
  // when left out.
  const bool bOn = scriptcamera::Num(L, 1) != 0.0f;
  const bool bSecond = scriptcamera::OptFlag(L, 2, false);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !scriptcamera::Allowed()) return 0;
  pCamera->SetUpwardTracking(bOn, bSecond);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetCameraUpwardTracking: %s, %s\n", EScriptVM::GetCallersName(L),
                               scriptcamera::TrueFalse(bOn), scriptcamera::TrueFalse(bSecond));
  return 0;
}

LUA_NATIVE(SetCameraRotateToTarget) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = scriptcamera::Num(L, 1) != 0.0f;
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !scriptcamera::Allowed()) return 0;
  pCamera->SetRotateToTarget(bOn);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetRotateToTarget: %s\n", EScriptVM::GetCallersName(L),
                               scriptcamera::TrueFalse(bOn));
  return 0;
}

// Hands the point to the camera's floating target, which is set through a call of its own and
// takes no continuous flag, unlike the fixed target.
LUA_NATIVE(SetCameraFloatingTarget) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const EVec3 v = scriptcamera::Vec(L, 1);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !scriptcamera::Allowed()) return 0;
  pCamera->SetFloatingTarget(v);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetFloatingTarget %i, %i, %i\n", EScriptVM::GetCallersName(L),
                               Lua_TruncToInt(v.x), Lua_TruncToInt(v.y),
                               Lua_TruncToInt(v.z));
  return 0;
}

// SetCameraTargetHeight(height): a wrong count gets the usage line on the
// output console.
LUA_NATIVE(SetCameraTargetHeight) {
  ECamera* pCamera = scriptcamera::Current();
  // This test comes before the argument count, so the usage line appears only when there is a
  // camera that scripts may change.
  if (!pCamera || !scriptcamera::Allowed()) return 0;
  if (lua_gettop(L) != 1) {
    SingletonTWConsole::AddString(
        "ScriptVM: Wrong number of args to SetCameraTargetHeight. Usage: SetCameraTargetHeight(target_height);");
    return 0;
  }
  // A value that cannot be converted to a number becomes 0 here, because lua_tonumber itself
  // reports no error.
  const float fHeight = lua_tonumber(L, 1);
  pCamera->SetTargetHeight(fHeight);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetTargetHeight %.2f\n", EScriptVM::GetCallersName(L),
                               (double)fHeight);
  return 0;
}

LUA_NATIVE(GetCameraTargetHeight) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  lua_pushnumber(L, pCamera->GetTargetHeight());
  return 1;
}

// Does not ask Allowed(), so it works even while the setters are refused.
LUA_NATIVE(MoveCameraToIdeal) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  pCamera->MoveToIdeal();
  // Follows the move so that interpolation frames held from before it are dropped along with the
  // old placement.
  pCamera->ClearInterpFrames();
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] MoveToIdeal\n", EScriptVM::GetCallersName(L));
  return 0;
}

// Does nothing without a current camera, and like MoveCameraToIdeal does not depend on Allowed().
LUA_NATIVE(ResetCameraMode) {
  if (ECamera* pCamera = scriptcamera::Current()) pCamera->ResetMode();
  return 0;
}

// AttachCameraToEntity(entity or nil [, x, y, z [, ax, ay, az [, relative]]])
LUA_NATIVE(AttachCameraToEntity) {
  if (!_lh_checkArgs(L, 1, 8)) return 0;
  ECamera* pCamera = scriptcamera::Current();
  if (lua_isnil(L, 1)) {
    // Nil detaches the camera. The offset, rotation and relative flag are only there to fill the
    // call's parameters.
    if (pCamera) pCamera->AttachToEntity(nullptr, EVec3(0.0f, 0.0f, 0.0f), EQuat(), true);
    return 0;
  }
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), true);
  const int n = lua_gettop(L);
  EVec3 vOffset(0.0f, 0.0f, 0.0f), vAngles(0.0f, 0.0f, 0.0f);
  // A partly given offset is filled up with zeros: a call with the entity and the single number 5
  // gives the offset (5, 0, 0). The angles below are treated the same way.
  if (n >= 2)
    vOffset = EVec3(scriptcamera::OptNum(L, 2, 0.0f), scriptcamera::OptNum(L, 3, 0.0f),
                    scriptcamera::OptNum(L, 4, 0.0f));
  if (n >= 5)
    vAngles = EVec3(scriptcamera::OptNum(L, 5, 0.0f), scriptcamera::OptNum(L, 6, 0.0f),
                    scriptcamera::OptNum(L, 7, 0.0f));
  // Left out, the relative flag is true, unlike the other optional flags in these natives, which
  // default to false.
  const bool bRelative = scriptcamera::OptFlag(L, 8, true);
  if (pCamera) pCamera->AttachToEntity(pEntity, vOffset, EQuat(vAngles), bRelative);
  return 0;
}

// CreateCameraPath(waypoints, seconds, accel seconds, decel seconds [, re-base]):
// a smooth path through the waypoints' positions, angles and fields of view.
LUA_NATIVE(CreateCameraPath) {
  if (!_lh_checkArgs(L, 4, 5)) return 0;
  // From here on each failure pushes nil and returns one value, so a script can test the result;
  // only a wrong argument count returns nothing.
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
  // Waypoint tables may start at index 0 or 1, and lua_getn does not count slot 0. With n = 3, a
  // table that has a slot 0 gives iFirst 0 and four waypoints, 0 to 3; one without it gives iFirst
  // 1 and three waypoints, 1 to 3. A table holding slot 0 alone has already been turned away by
  // the test on n.
  lua_rawgeti(L, 1, 0);
  const int iFirst = lua_isnil(L, -1) ? 1 : 0;
  lua_pop(L, 1);
  const int iCount = n + 1 - iFirst;

  EMemStack& stack = *GetThreadLocalStack();
  EMemMark mark(stack);
  // The waypoints live on the thread's memory stack under the mark, so none of the returns below
  // frees them. They are working data for this call only.
  ECameraWaypoint* pKeys = reinterpret_cast<ECameraWaypoint*>(stack.Push(sizeof(ECameraWaypoint) * (unsigned)iCount));
  for (int i = 0; i < iCount; ++i) {
    new (&pKeys[i]) ECameraWaypoint();
    // Zeroing after construction gives each field a known value, since ReadField writes only the
    // fields the script's table contains.
    memset(static_cast<void*>(&pKeys[i]), 0, sizeof(ECameraWaypoint));
  }
  for (int i = 0; i < iCount; ++i) {
    lua_rawgeti(L, 1, iFirst + i);
    // A hole in the table ends the whole call instead of being skipped. The nil entry is popped
    // before the result is pushed, and no path has been taken from the pool yet.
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
    // The locator is read after xpos, ypos and zpos, so its position replaces them when both are
    // present. Angles and field of view still come from the waypoint's own fields.
    lua_pushstring(L, "locator");
    lua_gettable(L, -2);
    if (lua_istable(L, -1)) w.m_vPosition = GetLuaObjPosition(L, lua_topointer(L, -1));
    // Removes two values, the locator field and the waypoint table, so the stack is level again
    // for the next index.
    lua_pop(L, 2);
  }
  if (bRebase) {
    ECamera* pCamera = scriptcamera::Current();
    // The up vector is taken once and used for all waypoints; without a current camera it is the
    // positive Y axis.
    const EVec3 vUp = pCamera ? pCamera->GetUpVector() : EVec3(0.0f, 1.0f, 0.0f);
    for (int i = 0; i < iCount; ++i) pKeys[i].m_vRotation = EQuat(pKeys[i].m_vRotation).InterpretAsForward(vUp).ToEuler();
  }
  // A path needs two waypoints at least.
  if (iCount < 2) {
    lua_pushnil(L);
    return 1;
  }
  ECameraPathPool* pPool = AppCameras() ? AppCameras()->m_pCameraPaths : nullptr;
  // Id 0 means no path. It covers both a missing pool and a pool that could not supply an element,
  // so one test handles the two.
  const uint32_t id = pPool ? pPool->ElementNew() : 0;
  if (!id) {
    lua_pushnil(L);
    return 1;
  }
  if (!pPool->ElementGet(id)->InitAndSubdivide(pKeys, iCount, fSeconds, fAccel, fDecel)) {
    // The element was already taken from the pool, so it has to be given back when the path cannot
    // be built; otherwise each failed call would use up a slot.
    pPool->ElementDeleteByID(id);
    lua_pushnil(L);
    return 1;
  }
  lua_pushid(L, id);
  return 1;
}

// LoadCameraPath(file name [, keep flag [, entity]]): a path from a camera
// path file, one waypoint each thirtieth of a second; a version 200 file is
// placed in the entity's frame.
LUA_NATIVE(LoadCameraPath) {
  if (!_lh_checkArgs(L, 1, 3)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  const bool bKeep = scriptcamera::OptFlag(L, 2, false);
  EEntity* pEntity = lua_gettop(L) >= 3 ? Lua_LSOToMeshEntity(L, LuaArg(3), true) : nullptr;
  // The frame stays null when no entity was given or the entity has no physics, and the reader is
  // then called without one.
  const EMat4* pFrame = pEntity && pEntity->GetPhysics() ? &pEntity->GetPhysics()->GetAbsTrans() : nullptr;
  // Keeps a null pointer from reaching Open and the %s of the messages when the argument gives no
  // string.
  if (!szName) szName = "";
  EGameFile file;
  if (!file.Open(szName, false)) {
    g_ErrorManager.TraceMessagef(TT_None, "Failed to open camera path file: %s\n", szName);
    lua_pushnil(L);
    return 1;
  }
  const int iSize = file.GetFilesize();
  std::vector<uint8_t> aBytes(iSize > 0 ? (size_t)iSize : 0u);
  // The file is read as one block of its full size, so a short read counts as failure. An empty
  // file skips the read and goes to the parser with size 0, where a null result leads to the same
  // message as a damaged file.
  const bool bRead = aBytes.empty() || file.Read(aBytes.data(), (int)aBytes.size(), 1) == 1;
  file.Close();
  uint32_t uCount = 0;
  ECameraWaypoint* pWaypoints =
      bRead ? camerapathfile::Read(aBytes.data(), aBytes.size(), pFrame, uCount) : nullptr;
  if (!pWaypoints) {
    g_ErrorManager.TraceMessagef(TT_None, "Camera path file is not valid: %s\n", szName);
    lua_pushnil(L);
    return 1;
  }
  ECameraPathPool* pPool = AppCameras() ? AppCameras()->m_pCameraPaths : nullptr;
  const uint32_t id = pPool ? pPool->ElementNew() : 0;
  if (!id) {
    // The waypoints from camerapathfile::Read belong to this function until Init succeeds, so each
    // failure after the parse has to free them. They are not freed after success, when the path
    // has taken them over.
    free(pWaypoints);
    g_ErrorManager.TraceMessagef(TT_None, "No free camera paths\n");
    lua_pushnil(L);
    return 1;
  }
  ECameraPath* pPath = pPool->ElementGet(id);
  // The running time follows from the count at thirty waypoints a second: 90 waypoints give 3
  // seconds. The two zeros are the acceleration and deceleration times, so the recorded timing is
  // not eased.
  if (!pPath->Init(pWaypoints, (int)uCount, (float)uCount / 30.0f, 0.0f, 0.0f)) {
    free(pWaypoints);
    pPool->ElementDeleteByID(id);
    lua_pushnil(L);
    return 1;
  }
  pPath->SetKeep(bKeep);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] Loaded camera path '%s'\n", EScriptVM::GetCallersName(L), szName);
  lua_pushid(L, id);
  return 1;
}

// DeleteCameraPath(id)
LUA_NATIVE(DeleteCameraPath) {
  if (!_lh_checkArgs(L, 1, 1) || lua_isnil(L, 1)) return 0;
  const uint32_t id = (uint32_t)lua_toid(L, 1);
  ECameraPathPool* pPool = AppCameras() ? AppCameras()->m_pCameraPaths : nullptr;
  // The lookup makes a stale id harmless: deleting the same path a second time, or passing an id
  // that was never given out, does nothing.
  if (id && pPool && ECameraPath::Find(id)) pPool->ElementDeleteByID(id);
  return 0;
}

// RunCameraPath(id, wait [, entity]): flies the path on the script camera;
// with wait set the calling script thread resumes once the path has ended.
LUA_NATIVE_BARE(RunCameraPath) {
  if (!_lh_checkArgs(L, 2, 3) || !scriptcamera::Allowed()) return 0;
  ECamera* pCamera = scriptcamera::Current();
  // The path calls that follow are made only on a script camera, so the type is checked before the
  // id is even read. ClearCameraPath and IsCameraPathRunning make the same check.
  if (!scriptcamera::IsScriptCamera(pCamera)) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: RunCameraPath Error. Current camera is not a script camera");
    return 0;
  }
  if (lua_isnil(L, 1)) return 0;
  const uint32_t id = (uint32_t)lua_toid(L, 1);
  if (!id) return 0;
  // A wait argument that is nil or not a number converts to 0, which means start the path and
  // return at once.
  const float fWait = lua_tonumber(L, 2);
  const EMat4* pFrame = nullptr;
  if (lua_gettop(L) >= 3) {
    EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(3), true);
    // An entity without physics leaves the frame null, and the path is then run as if no entity
    // had been given.
    if (pEntity && pEntity->GetPhysics()) pFrame = &pEntity->GetPhysics()->GetAbsTrans();
  }
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] Running camera path\n", EScriptVM::GetCallersName(L));
  pCamera->SetScriptCameraPath(id, pFrame);
  // The path has already started at this point, so the wait flag affects only the calling script.
  // The condition below holds on to this camera, so it keeps asking the one that flies the path
  // even if another becomes current in the meantime.
  if (fWait == 0.0f) return 0;
  // Outside a script thread nothing can wait: the path plays on.
  scriptwait::WaitWhile(L, [pCamera] { return pCamera->IsScriptCameraPathActive(); });
  return 0;
}

// Stops the script camera's path without asking Allowed(), so a script can end a flight even when
// it could not start one.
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
  // The answer is the number 1 or 0, not a boolean. In Lua 0 counts as true, so scripts have to
  // compare the value rather than test it directly.
  lua_pushnumber(L, pCamera->IsScriptCameraPathActive() ? 1.0f : 0.0f);
  return 1;
}
