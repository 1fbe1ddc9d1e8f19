// Camera natives: tuning of the chase camera, the rail camera's paths and
// distances, and placing the fly camera.
#include "Game/AppCameras.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptCameraUtil.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshEntity.h"

namespace scriptcamera {

// The current camera when it is a chase camera, else null after the
// function's error line.
ECamera* ChaseCamera(const char* szFunction) {
  ECamera* pCamera = Current();
  if (IsType(pCamera, kCAMERA_CHASE)) return pCamera;
  g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: %s Error. Current camera is not a chase camera", szFunction);
  return nullptr;
}

// The counterpart of ChaseCamera for fly cameras. A null result has already been traced under
// szFunction, so the caller only has to return.
ECamera* FlyCamera(const char* szFunction) {
  ECamera* pCamera = Current();
  if (IsType(pCamera, kCAMERA_FLY)) return pCamera;
  g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: %s Error. Current camera is not a fly camera", szFunction);
  return nullptr;
}

// The current camera when the guard holds.
ECamera* Guarded() { return Allowed() ? Current() : nullptr; }

// Null when there is no world, no player, or a player that is not a mesh entity; the class test is
// what makes the cast valid. Callers pass the result on as the camera's primary target.
EMeshEntity* Player() {
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  return pPlayer && pPlayer->IsA(EMeshEntity::StaticClass()) ? static_cast<EMeshEntity*>(pPlayer) : nullptr;
}

// The chase presets: radius, altitude, target height, field of view.
void ApplyChasePreset(ECamera* pCamera, float fRadius, float fAltitude, float fHeight, float fFov) {
  pCamera->SetIdealRadius(fRadius);
  pCamera->SetIdealAltitude(fAltitude);
  pCamera->SetTargetHeight(fHeight);
  pCamera->SetFieldOfView(fFov);
  // Has to come last, so that the camera moves to the values just set and not to the old ones.
  pCamera->MoveToIdeal();
}

// A rail distance: the number, or 1e9 (unset) for nil.
float RailDistance(lua_State* L) {
  // A script's 500 stays 500. Only nil gives the unset value; 0 is a real distance.
  const float f = Lua_ToNumberStrict(L, 1, false);
  return lua_isnil(L, 1) ? 1000000000.0f : f;
}

// Picks x, y or z by index and cuts off the fraction for the %i fields of the traces: -12.7 prints
// as -12. The camera itself gets the full floats.
int Trunc3(const EVec3& v, int i) { return Lua_TruncToInt(i == 0 ? v.x : i == 1 ? v.y : v.z); }

}  // namespace scriptcamera

using scriptcamera::Trunc3;

// SetChaseCameraFixedPosition(x, y, z [, continuous [, second]])
LUA_NATIVE(SetChaseCameraFixedPosition) {
  if (!_lh_checkArgs(L, 3, 5)) return 0;
  const EVec3 v = scriptcamera::Vec(L, 1);
  const bool bContinuous = scriptcamera::OptFlag(L, 4, false);
  // Defaults to true when left out, unlike the continuous flag before it.
  const bool bSecond = scriptcamera::OptFlag(L, 5, true);
  ECamera* pCamera = scriptcamera::ChaseCamera("SetChaseCameraFixedPosition");
  if (!pCamera) return 0;
  // The last flag is false here; SetChaseCameraPaused makes the same call with true for its own
  // kind of pin.
  pCamera->SetFixedPosition(v, bContinuous, bSecond, false);
  // Written only after the change was made. The name in brackets is the script object found on the
  // Lua stack, or "Engine" when there is none.
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetChaseCameraFixedPosition %i, %i, %i\n",
                               EScriptVM::GetCallersName(L), Trunc3(v, 0), Trunc3(v, 1), Trunc3(v, 2));
  return 0;
}

LUA_NATIVE(SetChaseCameraFreePosition) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bContinuous = scriptcamera::OptFlag(L, 1, false);
  // Takes the current camera whatever its type, whereas SetChaseCameraFixedPosition insists on a
  // chase camera.
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  pCamera->SetFreePosition(bContinuous);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetChaseCameraFreePosition\n", EScriptVM::GetCallersName(L));
  return 0;
}

// SetChaseCameraPaused([pause]): a script camera becomes a chase camera
// pinned where it is, looking where it looked; resuming frees it.
LUA_NATIVE(SetChaseCameraPaused) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bPause = scriptcamera::OptFlag(L, 1, true);
  ECamera* pCamera = scriptcamera::Guarded();
  if (!pCamera) return 0;
  if (bPause) {
    // Only pausing needs a script camera. By the time of the resume the pause has turned it into a
    // chase camera, so this test would refuse it.
    if (!scriptcamera::IsScriptCamera(pCamera)) {
      g_ErrorManager.TraceMessagef(
          TT_Warning, "SetChaseCameraPaused can only be called on script cameras, and the current camera is of type %s",
          ECamera::GetTypeName(pCamera->GetType()));
      return 0;
    }
    // Position and target are read while the camera is still a script camera, because the change
    // of type below may alter what these calls return.
    const EVec3 vPosition = pCamera->GetPosition();
    const EVec3 vTarget = pCamera->GetProxyTargetPosition();
    AppCameras()->SetCameraType(pCamera, kCAMERA_CHASE);
    pCamera->SetFixedPosition(vPosition, false, true, true);
    pCamera->SetFixedTarget(vTarget, false);
    // Moves the camera only once both the position and the target are pinned, so it settles
    // straight into the saved view.
    pCamera->MoveToIdeal();
  } else if (pCamera->TestFixedPositionPaused()) {
    // The pause aimed the camera at a fixed point, so the player has to become the target again
    // along with the release of the position.
    pCamera->SetPrimaryTarget(scriptcamera::Player(), true);
    pCamera->SetFreePosition(true);
  }
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetChaseCameraPaused %i\n", EScriptVM::GetCallersName(L),
                               bPause ? 1 : 0);
  return 0;
}

// SetChaseCameraStatic(px, py, pz, tx, ty, tz [, continuous])
LUA_NATIVE(SetChaseCameraStatic) {
  if (!_lh_checkArgs(L, 6, 7)) return 0;
  const EVec3 p = scriptcamera::Vec(L, 1);
  // Arguments 4 to 6 are the point to look at and 1 to 3 the place to look from.
  const EVec3 t = scriptcamera::Vec(L, 4);
  const bool bContinuous = scriptcamera::OptFlag(L, 7, false);
  ECamera* pCamera = scriptcamera::ChaseCamera("SetChaseCameraStatic");
  if (!pCamera) return 0;
  pCamera->SetFixedTarget(t, true);
  // The script's continuous flag reaches only the position; the target is set the same way
  // whatever it says.
  pCamera->SetFixedPosition(p, bContinuous, false, false);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetChaseCameraStatic (%i, %i, %i) (%i, %i, %i)\n",
                               EScriptVM::GetCallersName(L), Trunc3(p, 0), Trunc3(p, 1), Trunc3(p, 2), Trunc3(t, 0),
                               Trunc3(t, 1), Trunc3(t, 2));
  return 0;
}

// SetChaseCameraFixedSpherical(radius, azimuth, altitude [, continuous])
LUA_NATIVE(SetChaseCameraFixedSpherical) {
  if (!_lh_checkArgs(L, 3, 4)) return 0;
  // Not a point in the world: x holds the radius, y the azimuth and z the altitude.
  const EVec3 s = scriptcamera::Vec(L, 1);
  const bool bContinuous = scriptcamera::OptFlag(L, 4, false);
  ECamera* pCamera = scriptcamera::ChaseCamera("SetChaseCameraFixedSpherical");
  if (!pCamera) return 0;
  pCamera->SetFixedSpherical(s, bContinuous);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetChaseCameraFixedSpherical %i, %i, %i\n",
                               EScriptVM::GetCallersName(L), Trunc3(s, 0), Trunc3(s, 1), Trunc3(s, 2));
  return 0;
}

LUA_NATIVE(SetChaseCameraFree) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bContinuous = scriptcamera::OptFlag(L, 1, false);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  // Undoes what the three fixing natives set up: the target of SetChaseCameraStatic, the fixed
  // position and the fixed spherical placement. Each release gets the same continuous flag, so
  // they all change over in the same manner.
  pCamera->SetPrimaryTarget(scriptcamera::Player(), bContinuous);
  pCamera->SetFreePosition(bContinuous);
  pCamera->SetFreeSpherical(bContinuous);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetChaseCameraFree\n", EScriptVM::GetCallersName(L));
  return 0;
}

LUA_NATIVE(SetChaseCameraRadius) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fRadius = lua_tonumber(L, 1);
  // Null when the guard refuses or when there is no camera. Both cases drop the request without a
  // trace, so a missing trace line means it had no effect.
  ECamera* pCamera = scriptcamera::Guarded();
  if (!pCamera) return 0;
  pCamera->SetIdealRadius(fRadius);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetChaseCameraRadius %.2f\n", EScriptVM::GetCallersName(L),
                               (double)fRadius);
  return 0;
}

// The getters neither check their arguments nor ask the guard. With no current camera they return
// no value, which a script sees as nil.
LUA_NATIVE(GetChaseCameraRadius) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  // Gives the ideal that SetChaseCameraRadius sets, which need not be the distance the camera has
  // at this moment.
  lua_pushnumber(L, pCamera->GetIdealRadius());
  return 1;
}

// SetChaseCameraAzimuth(azimuth [, entity]): with an entity the azimuth is
// relative to the entity's facing.
LUA_NATIVE(SetChaseCameraAzimuth) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  float fAzimuth = scriptcamera::Num(L, 1);
  // A missing second argument means an absolute azimuth, which is then passed on just as the
  // script gave it.
  EMeshEntity* pEntity = lua_gettop(L) >= 2 ? Lua_LSOToMeshEntity(L, LuaArg(2), true) : nullptr;
  ECamera* pCamera = scriptcamera::Guarded();
  if (!pCamera) return 0;
  if (pEntity) {
    const EEuler e = pEntity->GetMeshRotation();
    // The entity's rotation is turned into the camera's own angles, whose y is the facing as an
    // azimuth. A script azimuth of 90 and a facing of 30 give 120, and NormalizeAngle wraps sums
    // that leave its range.
    const EVec3 vRelative = pCamera->QuaternionToRelativeEuler(EQuat(EVec3(e.x, e.y, e.z)));
    fAzimuth = NormalizeAngle(fAzimuth + vRelative.y);
  }
  pCamera->SetIdealAzimuth(fAzimuth);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetChaseCameraAzimuth %.2f\n", EScriptVM::GetCallersName(L),
                               (double)fAzimuth);
  return 0;
}

LUA_NATIVE(GetChaseCameraAzimuth) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  lua_pushnumber(L, pCamera->GetIdealAzimuth());
  return 1;
}

LUA_NATIVE(SetChaseCameraAltitude) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fAltitude = lua_tonumber(L, 1);
  ECamera* pCamera = scriptcamera::Guarded();
  if (!pCamera) return 0;
  pCamera->SetIdealAltitude(fAltitude);
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetChaseCameraAltitude %.2f\n", EScriptVM::GetCallersName(L),
                               (double)fAltitude);
  return 0;
}

LUA_NATIVE(GetChaseCameraAltitude) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  lua_pushnumber(L, pCamera->GetIdealAltitude());
  return 1;
}

LUA_NATIVE(GetChaseCameraIdealPosition) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  Lua_PushVector(L, pCamera->GetIdealPosition());
  // Must match the three numbers Lua_PushVector left on the stack: x, y and z.
  return 3;
}

LUA_NATIVE(GetChaseCameraIdealOrientation) {
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  // The rotation is kept as a quaternion; scripts receive three Euler angles instead.
  Lua_PushVector(L, pCamera->GetIdealRotation().ToEuler());
  return 3;
}

// SetChaseCameraPhysicsRadius(physics state, radius)
LUA_NATIVE(SetChaseCameraPhysicsRadius) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const int iState = Lua_TruncToInt(lua_tonumber(L, 1));
  const float fRadius = lua_tonumber(L, 2);
  // States run from 0 to kNUM_PHYSICS_STATES - 1, and a number outside is refused before it can
  // index anything. The radius is stored for the class, so it holds for every camera and needs no
  // current one.
  if (!scriptcamera::Allowed() || !scriptcamera::InRange(L, iState, 0, ECamera::kNUM_PHYSICS_STATES - 1, 1)) return 0;
  ECamera::SetPhysicsStateRadius(iState, fRadius);
  return 0;
}

LUA_NATIVE(SetChaseCameraPhysicsAltitude) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const int iState = Lua_TruncToInt(lua_tonumber(L, 1));
  const float fAltitude = lua_tonumber(L, 2);
  // The same range as for the radius, and the altitude too is shared by the whole class.
  if (!scriptcamera::InRange(L, iState, 0, ECamera::kNUM_PHYSICS_STATES - 1, 1)) return 0;
  ECamera::SetPhysicsStateAltitude(iState, fAltitude);
  return 0;
}

// SetChaseCameraHintAzimuth(azimuth): only while the player has the smart
// camera on.
LUA_NATIVE(SetChaseCameraHintAzimuth) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fAzimuth = scriptcamera::Num(L, 1);
  ECamera* pCamera = scriptcamera::Guarded();
  // With the smart camera off the hint is dropped silently, before the type test, so scripts may
  // send hints without asking for the setting first.
  if (!pCamera || !AppDebugHooks()->SmartCamera) return 0;
  if (!scriptcamera::IsType(pCamera, kCAMERA_CHASE)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Current camera is not a chase camera in SetChaseCameraHintAzimuth\n");
    return 0;
  }
  // The camera gets the normalized angle, while the trace shows the script's own number without
  // its fraction; the two can differ.
  pCamera->SetHintAzimuth(NormalizeAngle(fAzimuth));
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetChaseCameraHintAzimuth: %i\n", EScriptVM::GetCallersName(L),
                               Lua_TruncToInt(fAzimuth));
  return 0;
}

LUA_NATIVE(SetChaseCameraLadderAzimuth) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fAzimuth = scriptcamera::Num(L, 1);
  ECamera* pCamera = scriptcamera::Guarded();
  if (!pCamera) return 0;
  pCamera->SetLadderAzimuth(NormalizeAngle(fAzimuth));
  g_ErrorManager.TraceMessagef(TT_Camera, "[%s] SetChaseCameraLadderAzimuth: %i\n", EScriptVM::GetCallersName(L),
                               Lua_TruncToInt(fAzimuth));
  return 0;
}

LUA_NATIVE(SetChaseCameraAutoRotateRange) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  // The first argument becomes x and the second y; they are passed on in the script's order,
  // without sorting.
  const EVec2 v(scriptcamera::Num(L, 1), scriptcamera::Num(L, 2));
  if (ECamera* pCamera = scriptcamera::Guarded()) pCamera->SetAutoRotateRange(v);
  return 0;
}

LUA_NATIVE(SetChaseCameraDistanceAdjustRange) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float f = scriptcamera::Num(L, 1);
  // A range can't be negative, so -5 is taken as 0. There is no upper limit.
  if (ECamera* pCamera = scriptcamera::Guarded()) pCamera->SetDistanceAdjustRange(f < 0.0f ? 0.0f : f);
  return 0;
}

LUA_NATIVE(SetChaseCameraDistanceAdjustParam) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float f = scriptcamera::Num(L, 1);
  // Held between 0 and 1: 1.5 becomes 1 and -0.2 becomes 0.
  if (ECamera* pCamera = scriptcamera::Guarded()) pCamera->SetDistanceAdjustParam(PIN(f, 0.0f, 1.0f));
  return 0;
}

LUA_NATIVE(SetChaseCameraFallingAltitude) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float f = scriptcamera::Num(L, 1);
  if (ECamera* pCamera = scriptcamera::Guarded()) pCamera->SetFallingAltitude(f);
  return 0;
}

LUA_NATIVE(SetChaseCameraZLock) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = scriptcamera::Num(L, 1) != 0.0f;
  if (ECamera* pCamera = scriptcamera::Guarded()) pCamera->SetZLock(bOn);
  return 0;
}

LUA_NATIVE(AlternateChaseCameraSettings) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  // Compared with RestoreChaseCameraSettings the camera comes closer (620 against 735), aims
  // higher (180 against 150) and sees wider (110 against 104); the altitude of 14 is the same in
  // both.
  if (ECamera* pCamera = scriptcamera::Guarded()) scriptcamera::ApplyChasePreset(pCamera, 620.0f, 14.0f, 180.0f, 110.0f);
  return 0;
}

LUA_NATIVE(RestoreChaseCameraSettings) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  // These are fixed numbers, not values saved by AlternateChaseCameraSettings, so a radius or
  // altitude a script had set before is not brought back. A change to the standard view has to be
  // made here as well.
  if (ECamera* pCamera = scriptcamera::Guarded()) scriptcamera::ApplyChasePreset(pCamera, 735.0f, 14.0f, 150.0f, 104.0f);
  return 0;
}

// SetRailCameraPaths(position path, look path)
LUA_NATIVE(SetRailCameraPaths) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const unsigned idPosition = (unsigned)lua_toid(L, 1);
  const unsigned idLook = (unsigned)lua_toid(L, 2);
  // Both paths are replaced in one call, so a script that wants to change one has to pass the
  // other again.
  if (ECamera* pCamera = scriptcamera::Guarded()) pCamera->SetRailCameraPaths(idPosition, idLook);
  return 0;
}

LUA_NATIVE(SetRailCameraRadius) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // Read before the guard is asked. A nil argument is allowed and clears the radius to the unset
  // value.
  const float f = scriptcamera::RailDistance(L);
  if (ECamera* pCamera = scriptcamera::Guarded()) pCamera->SetRailCameraRadius(f);
  return 0;
}

LUA_NATIVE(SetRailCameraAltitude) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float f = scriptcamera::RailDistance(L);
  // Follows the same nil rule as the radius, so each of the two can be unset without touching the
  // other.
  if (ECamera* pCamera = scriptcamera::Guarded()) pCamera->SetRailCameraAltitude(f);
  return 0;
}

LUA_NATIVE(SetFlyCamPos) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const EVec3 v = scriptcamera::Vec(L, 1);
  ECamera* pCamera = scriptcamera::FlyCamera("SetFlyCamPos");
  if (!pCamera) return 0;
  pCamera->SetPosition(v);
  // Placing the camera is a jump, so the update is marked as discontinuous each time a script sets
  // the position or the rotation.
  pCamera->MarkDiscontinousUpdate();
  return 0;
}

LUA_NATIVE(SetFlyCamOri) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const EVec3 v = scriptcamera::Vec(L, 1);
  ECamera* pCamera = scriptcamera::FlyCamera("SetFlyCamOri");
  if (!pCamera) return 0;
  // The three script numbers are Euler angles, turned into the quaternion the camera keeps. The
  // position is left as it was.
  pCamera->SetRotationQuat(EQuat(v));
  pCamera->MarkDiscontinousUpdate();
  return 0;
}
