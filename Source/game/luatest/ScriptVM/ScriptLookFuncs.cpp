// Look targets and head control: the point others look at, what a mesh
// entity looks at, the player's lock-on and look box, and the head joint
// with its rest rotation and limits.
#include <climits>
#include <cmath>

#include "Entity/PlayerEntity.h"
#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "TWMath/Matrix.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"

namespace script_look {
// The result is null without a world, without a player, or when the player is of another class, so
// callers test it before use. The class check has to come first because static_cast checks nothing
// itself.
EPlayerEntity* Player() {
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  return pPlayer && pPlayer->IsA(EPlayerEntity::StaticClass()) ? static_cast<EPlayerEntity*>(pPlayer) : nullptr;
}

// One head limit: half the number truncated toward zero, held in a signed
// byte (a larger half is held at the byte's end rather than wrapped).
uint8_t HeadLimit(float f) {
  // The shift rounds a negative odd number down: 91.7 gives 91 and then 45, while -91.7 gives -91
  // and then -46.
  int iHalf = Lua_TruncToInt(f) >> 1;
  if (iHalf < -128) iHalf = -128;
  if (iHalf > 127) iHalf = 127;
  // The byte keeps the signed bit pattern, so -46 is passed on as 210.
  return (uint8_t)(int8_t)iHalf;
}
}  // namespace script_look

LUA_NATIVE(SetEntityLookOffsetPos) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const float x = Lua_ToNumberStrict(L, 2, false);
  const float y = Lua_ToNumberStrict(L, 3, false);
  const float z = Lua_ToNumberStrict(L, 4, false);
  pEntity->SetLookTargetOffset(EVec3(x, y, z));
  return 0;
}

// Leaves x, y and z as three results, or no result when the argument gives no entity.
LUA_NATIVE(GetEntityLookOffsetPos) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  Lua_PushVector(L, pEntity->GetLookTargetOffset());
  return 3;
}

LUA_NATIVE(GetEntityLookOffsetPos_Local) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  Lua_PushVector(L, pEntity->GetLookTargetOffset_Local());
  return 3;
}

LUA_NATIVE(EnableLooking) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  // Any number other than zero switches it on, negative ones included.
  pEntity->SetLookAtInterestingThings(Lua_ToNumberStrict(L, 2, false) != 0.0f);
  return 0;
}

// The second result is 1 or 0 for the lock-on when the asked entity is the player, and nil for
// another entity that has a target.
LUA_NATIVE(GetLookTarget) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  EEntity* pTarget = pEntity->GetLookTarget();
  if (!Lua_PushEntity(L, pTarget, false)) {
    lua_pushnil(L);
    return 2;
  }
  EPlayerEntity* pPlayer = script_look::Player();
  if (pPlayer && pPlayer == pEntity)
    lua_pushint(L, pPlayer->IsZLock() ? 1 : 0);
  else
    lua_pushnil(L);
  return 2;
}

// Gives 0 without a player, so a script gets a number in either case.
LUA_NATIVE(IsZolZLocked) {
  EPlayerEntity* pPlayer = script_look::Player();
  lua_pushint(L, pPlayer && pPlayer->IsZLock() ? 1 : 0);
  return 1;
}

LUA_NATIVE(BreakZLock) {
  if (EPlayerEntity* pPlayer = script_look::Player()) pPlayer->SetZLock(false);
  return 0;
}

LUA_NATIVE(LookAtEntity) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  // Unlike the first argument, a null target does not end the call; it is handed on to
  // SetLookTarget.
  EMeshEntity* pTarget = Lua_LSOToMeshEntity(L, LuaArg(2), true);
  pEntity->SetLookTarget(pTarget, true, true);
  return 0;
}

LUA_NATIVE(SetHeadJoint) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const char* szJoint = Lua_ToStringStrict(L, 2, false);
  // A failed call is traced and the script runs on. The null name is replaced because null for %s
  // is undefined.
  if (!pEntity->SetHeadJoint(szJoint))
    g_ErrorManager.TraceMessagef(TT_Warning, "%s has no joint named %s", pEntity->GetName(),
                                 szJoint ? szJoint : "(null)");
  return 0;
}

// The three numbers are the vector part of a unit quaternion, and w is worked out from them as a
// non-negative root. For (0, 0.6, 0), m is 0.36 and w is sqrt(0.64) = 0.8.
LUA_NATIVE(SetMeshLookAtParams) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  EVec3 v(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false));
  float m = v.x * v.x + v.y * v.y + v.z * v.z;
  // A longer vector is scaled to unit length, which leaves w at 0: (0, 3, 4) has m = 25 and
  // becomes (0, 0.6, 0.8). Setting m to exactly 1 keeps rounding from putting a negative number
  // under the root.
  if (m > 1.0f) {
    const float fLength = std::sqrt(m);
    v = EVec3(v.x / fLength, v.y / fLength, v.z / fLength);
    m = 1.0f;
  }
  // NaN components give no rotation at all.
  const float w = m <= 1.0f ? std::sqrt(1.0f - m) : 1.0f;
  // The negated test is true for NaN, where m > 1.0f would be false. With w at 1 this makes the
  // identity.
  if (!(m <= 1.0f)) v = EVec3(0.0f, 0.0f, 0.0f);
  pEntity->SetLookAtParams(EQuat(v.x, v.y, v.z, w));
  return 0;
}

LUA_NATIVE(DumpMeshLookAtParams) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  EJoint* pHead = pEntity->GetHeadJoint();
  if (!pHead) {
    g_ErrorManager.TraceMessagef(TT_None, "%s has no head joint", pEntity->GetName());
    return 0;
  }
  EQuat q(pHead->m_mPose);
  // q and -q are the same rotation, but SetMeshLookAtParams rebuilds w as non-negative. Without
  // the flip, (0, -0.6, 0, -0.8) would be traced as -0.6 and read back with w = 0.8, the opposite
  // turn.
  if (q.w < 0.0f) q = EQuat(-q.x, -q.y, -q.z, -q.w);
  g_ErrorManager.TraceMessagef(TT_None, "SetMeshLookAtParams(<OBJ>, %f,%f,%f)", (double)q.x, (double)q.y,
                               (double)q.z);
  return 0;
}

LUA_NATIVE(SetHeadConstraint) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  // Arguments 2 to 4 set limits 0 to 2.
  for (int i = 0; i < 3; ++i) pEntity->SetHeadConstraint(i, script_look::HeadLimit(Lua_ToNumberStrict(L, 2 + i, false)));
  return 0;
}

LUA_NATIVE(GetHeadForwardVector) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const EVec3 vForward(0.0f, 0.0f, pEntity->IsMeshBackwards() ? 1.0f : -1.0f);
  const EVec3& vAngles = pEntity->GetCurrentHeadAngles();
  const EMat4 mHead = MatrixRotateEuler(EEuler(vAngles.x, vAngles.y, vAngles.z));
  EMesh* pMesh = pEntity->GetMesh();
  // Without a mesh the result reflects the head angles alone.
  const EMat4 m = pMesh ? pMesh->GetInclusiveTrans() * mHead : mHead;
  Lua_PushVector(L, m.Mul3Vec3(vForward));
  return 3;
}

LUA_NATIVE(SetPlayerLookBox) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const float fFirst = Lua_ToNumberStrict(L, 1, false);
  const float fSecond = Lua_ToNumberStrict(L, 2, false);
  // The default of -1 fails the test below, so leaving the argument out, or passing zero or less,
  // does not touch the third value.
  const float fThird = lua_gettop(L) >= 3 ? Lua_ToNumberStrict(L, 3, false) : -1.0f;
  EPlayerEntity* pPlayer = script_look::Player();
  if (!pPlayer) return 0;
  pPlayer->SetLookBox(fFirst, fSecond);
  if (fThird > 0.0f) pPlayer->SetLookBoxThird(fThird);
  return 0;
}
