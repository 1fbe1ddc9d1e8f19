// Skeletons from scripts: putting the roots back at the origin, scaling,
// the newest skeletal animation of a mesh entity, and joints in the world.
#include <climits>

#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Skeleton.h"

namespace script_skeleton {
}  // namespace script_skeleton

// Takes a mesh, a joint name and an optional joint id. Gives six numbers, the world position and
// then the Euler angles, or no results when the mesh or joint is not found.
int ScriptJointWorldPos(lua_State* L) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  const char* szJoint = Lua_ToStringStrict(L, 2, false);
  int iId = 0;
  if (lua_gettop(L) >= 3) iId = Lua_TruncToInt(Lua_ToNumberStrict(L, 3, true));
  // A nonzero id wins, and the name is not tried if that id finds nothing. Only its low 16 bits
  // are looked up: 65537 asks for id 1, and -1 for 65535.
  EJoint* pJoint = iId != 0 ? pMesh->GetJointFromID((unsigned)iId & 0xFFFF) : (szJoint ? pMesh->FindJoint(szJoint) : nullptr);
  if (!pJoint) return 0;
  const EMat4 mWorld = pMesh->GetInclusiveTrans() * pJoint->GetTransNoScale();
  Lua_PushVector(L, mWorld.GetTranslation());
  const EEuler e = mWorld.ToEuler();
  Lua_PushVector(L, EVec3(e.x, e.y, e.z));
  return 6;
}

LUA_NATIVE(GetJointWorldPos) { return ScriptJointWorldPos(L); }

LUA_NATIVE(ResetMeshSkelPos) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  for (int i = 0; i < pMesh->GetNumSkeletons(); ++i) {
    ESkeleton* pSkel = pMesh->GetSkeleton(i);
    EASSERT(pSkel->m_pRootJoint);
    EJoint* pRoot = pSkel->m_pRootJoint;
    pRoot->m_vLocalPosition = EVec3(0.0f, 0.0f, 0.0f);
    // The model joint, where the root has one, gets the same base position so that the two agree.
    // Both are written before Transform, which has to work from the new values.
    if (EModelJoint* pModelJoint = pRoot->GetModelJoint()) pModelJoint->m_vBasePosition = pRoot->m_vLocalPosition;
    pSkel->Transform();
  }
  return 0;
}

LUA_NATIVE(SetSkeletonScale) {
  if (!_lh_checkArgs(L, 4, 5)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  EVec3 vScale;
  vScale.z = Lua_ToNumberStrict(L, 4, false);
  vScale.y = Lua_ToNumberStrict(L, 3, false);
  vScale.x = Lua_ToNumberStrict(L, 2, false);
  const int iIndex = lua_gettop(L) >= 5 ? Lua_TruncToInt(Lua_ToNumberStrict(L, 5, false)) : 0;
  // The index was truncated first, so 1.9 tests as 1. With two skeletons 0 and 1 pass, while 2 and
  // -1 are traced and leave the mesh unchanged.
  if (iIndex < 0 || iIndex >= pMesh->GetNumSkeletons()) {
    g_ErrorManager.TraceMessagef("SetSkeletonScale: Mesh '%s' has no skeleton at index '%i'", pMesh->GetName(), iIndex);
    Lua_DoCallStackDump(L, 0, 0);
    return 0;
  }
  ESkeleton* pSkel = pMesh->GetSkeleton(iIndex);
  EASSERT(pSkel);
  const EVec3& vOld = pSkel->GetScale();
  // An exact match leaves early, so a script that sets the same scale again and again does not pay
  // for the transform and the bounding box each time.
  if (vOld.x == vScale.x && vOld.y == vScale.y && vOld.z == vScale.z) return 0;
  pSkel->SetScale(vScale);
  // The order matters: the joints are transformed with the new scale first, then the mesh's box is
  // brought up to date with them.
  pSkel->Transform();
  pMesh->UpdateDynamicBoundingBox();
  return 0;
}

// Takes a mesh and an optional skeleton index, 0 by default. Gives the scale as x, y, z, or no
// results for a bad index.
LUA_NATIVE(GetSkeletonScale) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  const int iIndex = lua_gettop(L) >= 2 ? Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false)) : 0;
  if (iIndex < 0 || iIndex >= pMesh->GetNumSkeletons()) {
    g_ErrorManager.TraceMessagef("GetSkeletonScale: Mesh '%s' has no skeleton at index '%i'", pMesh->GetName(), iIndex);
    return 0;
  }
  ESkeleton* pSkel = pMesh->GetSkeleton(iIndex);
  EASSERT(pSkel);
  Lua_PushVector(L, pSkel->GetScale());
  return 3;
}

LUA_NATIVE(IsSkelAnimDone) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  lua_pushint(L, pEntity->IsLastSkelAnimDone() ? 1 : 0);
  return 1;
}

LUA_NATIVE(SetLastSkelAnimTranslateMode) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  // The mode is truncated to a whole number, so 1.9 selects mode 1.
  pEntity->SetLastSkelAnimTransMode(Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false)));
  return 0;
}

LUA_NATIVE(GetLastSkelAnimLenSecs) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  lua_pushnumber(L, pEntity->GetLastSkelAnimLenSecs());
  return 1;
}
