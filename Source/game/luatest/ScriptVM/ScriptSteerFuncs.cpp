// Turning entities and reading their directions: turns towards a point a
// step a frame (holding the script thread until the entity faces it when
// asked), turns about the entity's own Y axis, and the forward, up and
// gravity directions.
#include "Game/FrameClock.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Matrix.h"
#include "TWMath/Quaternion.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace script_steer {
EVec3 ReadXYZ(lua_State* L, int iFirst) {
  const float x = Lua_ToNumberStrict(L, iFirst, false);
  const float y = Lua_ToNumberStrict(L, iFirst + 1, false);
  const float z = Lua_ToNumberStrict(L, iFirst + 2, false);
  return EVec3(x, y, z);
}

bool ReadFlag(lua_State* L, int iIndex) {
  return lua_gettop(L) >= iIndex && Lua_ToNumberStrict(L, iIndex, true) != 0.0f;
}

float FrameStep(float fRate) { return (AppClock() ? AppClock()->GetSimDeltaTime() : 0.0f) * fRate; }

// One frame's turn of the entity's forward axis towards the target about
// its up axis; true when it faces the target.
bool TurnStep2D(EEntity* pEntity, const EVec3& vTarget, float fRate) {
  EPhysics* P = pEntity->GetPhysics();
  const float fMax = FrameStep(fRate);
  const EVec3 vWant = (vTarget - P->GetAbsPosition()).SafeGetNormal();
  const float fAngle = PIN(GetAngleBetween(P->GetForward(), vWant, P->GetUp()), -fMax, fMax);
  P->SetRelRotation(P->GetRelTrans() * MatrixRotateY(fAngle), false);
  if (pEntity->IsMeshEntity()) {
    if (EMesh* pMesh = static_cast<EMeshEntity*>(pEntity)->GetMesh()) pMesh->SetRotation(P->GetAbsTrans().ToEuler());
  }
  P->DebugCheckCollision("Lua rot2d");
  return ABS(fAngle) < fMax;
}

// The same turn in 3D, straight towards the target; kept upright against
// the gravity direction when asked.
bool TurnStep3D(EEntity* pEntity, const EVec3& vTarget, float fRate, bool bUpright) {
  EPhysics* P = pEntity->GetPhysics();
  const float fMax = FrameStep(fRate);
  const EVec3 vWant = (vTarget - P->GetAbsPosition()).SafeGetNormal();
  EVec4 axisAngle = GetAxisAngleBetween(P->GetForward(), vWant);
  axisAngle.w = PIN(axisAngle.w, -fMax, fMax);
  const EQuat q(axisAngle);
  if (bUpright) {
    const EVec3 nf = q * P->GetForward();
    const EVec3 r = nf.Cross(P->GetGravityDir()).SafeGetNormal();
    const EVec3 u = r.Cross(nf);
    P->SetAbsRotation(r, nf, u, false);
  } else {
    P->SetAbsRotation(EMat4(q) * P->GetAbsTrans(), false);
  }
  return ABS(axisAngle.w) < fMax;
}

// The turn of RotateTowards2D and RotateTowards3D: a step a frame while
// keep-turning holds the script thread. Outside a thread nothing can wait,
// so the call takes its one step and returns.
int RotateTowards(lua_State* L, bool b3D) {
  if (!_lh_checkArgs(L, 5, b3D ? 7 : 6)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity || !pEntity->GetPhysics()) return 0;
  const EVec3 vTarget = ReadXYZ(L, 2);
  const float fRate = Lua_ToNumberStrict(L, 5, false);
  const bool bKeepTurning = ReadFlag(L, 6);
  const bool bUpright = b3D && ReadFlag(L, 7);
  for (;;) {
    const bool bFacing = b3D ? TurnStep3D(pEntity, vTarget, fRate, bUpright) : TurnStep2D(pEntity, vTarget, fRate);
    EScriptVM* pVM = EScriptVM::m_spScriptVM;
    if (bFacing || !bKeepTurning || !pVM || !pVM->YieldThread(L)) {
      lua_pushnumber(L, bFacing ? 1.0f : 0.0f);
      return 1;
    }
    // Resumed in a later frame: the entity may have gone meanwhile.
    pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
    if (!pEntity || !pEntity->GetPhysics()) return 0;
  }
}

EPhysics* ResolvePhysics(lua_State* L) {
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  return pEntity ? pEntity->GetPhysics() : nullptr;
}
}  // namespace script_steer

// RotateTowards2D(entity, x, y, z, degrees per second [, keep turning])
LUA_NATIVE_BARE(RotateTowards2D) { return script_steer::RotateTowards(L, false); }

// RotateTowards3D(entity, x, y, z, degrees per second [, keep turning
// [, upright]])
LUA_NATIVE_BARE(RotateTowards3D) { return script_steer::RotateTowards(L, true); }

// GetEntityOrientationVector(mesh entity, x, y, z): the vector turned by the
// mesh's rotation, normalised.
LUA_NATIVE(GetEntityOrientationVector) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity || !pEntity->GetMesh()) return 0;
  EVec3 v = script_steer::ReadXYZ(L, 2).RotateByEulerAngles(pEntity->GetMeshRotation());
  v.Normalize();
  Lua_PushVector(L, v);
  return 3;
}

LUA_NATIVE(GetEntityForwardVector) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* P = script_steer::ResolvePhysics(L);
  if (!P) return 0;
  Lua_PushVector(L, P->GetForward());
  return 3;
}

LUA_NATIVE(GetEntityUp) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* P = script_steer::ResolvePhysics(L);
  if (!P) return 0;
  Lua_PushVector(L, P->GetUp());
  return 3;
}

LUA_NATIVE(GetEntityGravityDir) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EPhysics* P = script_steer::ResolvePhysics(L);
  if (!P) return 0;
  Lua_PushVector(L, P->GetGravityDir());
  return 3;
}

LUA_NATIVE(SetEntityGravityDir) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EPhysics* P = script_steer::ResolvePhysics(L);
  if (!P) return 0;
  EVec3 v = script_steer::ReadXYZ(L, 2);
  v.Normalize();
  P->SetGravityDir(v);
  return 0;
}

// RotateEntityY(entity, degrees [, delayed [, rotate root animation]]):
// delayed, the entity's script turns it at its next turn ("DelayedRotateY");
// the root flag also turns the root of the last playing animation of
// priority 0.
LUA_NATIVE(RotateEntityY) {
  if (!_lh_checkArgs(L, 2, 4)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity || !pEntity->GetPhysics()) return 0;
  const float fAngle = Lua_ToNumberStrict(L, 2, false);
  const bool bDelayed = script_steer::ReadFlag(L, 3);
  const bool bRootAnim = script_steer::ReadFlag(L, 4);
  if (bDelayed) {
    if (EScriptObject* pObject = pEntity->GetScriptObject())
      pObject->SendMessagef("DelayedRotateY", nullptr, kMESSAGE_Queued, "f", (double)fAngle);
    return 0;
  }
  EPhysics* P = pEntity->GetPhysics();
  P->SetRelRotation(P->GetRelTrans() * MatrixRotateY(fAngle), false);
  EMesh* pMesh = bRootAnim && pEntity->IsMeshEntity() ? static_cast<EMeshEntity*>(pEntity)->GetMesh() : nullptr;
  if (pMesh && pMesh->HasSkeleton()) {
    EList<ESkelAnim*>& anims = pMesh->GetSkeleton(0)->GetSkelAnims();
    for (POSITION pos = anims.GetTailPosition(); pos;) {
      ESkelAnim* pAnim = anims.GetPrev(pos);
      if (pAnim->GetPriority() != 0) continue;
      pAnim->SetRootRotation(EQuat(EVec4(0.0f, -1.0f, 0.0f, fAngle)));
      break;
    }
  }
  P->DebugCheckCollision("Lua roty");
  return 0;
}
