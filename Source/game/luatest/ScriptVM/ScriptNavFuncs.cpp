// The navigation family: where an entity or a point stands on the
// navigation meshes, whether and in which direction a target can be
// reached, whether the way there is solid ground, nav groups, links between
// meshes, obstacles and the debug displays of the meshes.
//
// The probes answer from the navigation info an entity's physics already
// holds when allowed (SetGroundNav) and not asked for a fresh answer;
// otherwise they cast a thin ray down onto the level and mesh geometry.
#include <cmath>
#include <cstdint>

#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/DebugScreen.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"

// The nav group whose polygons the collision debug drawing marks (0: none).
int g_iSelectedNavGroup = 0;

namespace script_nav {

// The probes may answer from the navigation info the physics holds.
bool s_bUseGroundNav = true;

const unsigned kNO_NAV = 255;
const float kPROBE_RADIUS = 0.00001f;

bool OptFlag(lua_State* L, int i, bool bDefault) {
  return lua_gettop(L) >= i ? Lua_ToNumberStrict(L, i, true) != 0.0f : bDefault;
}
int OptInt(lua_State* L, int i) { return lua_gettop(L) >= i ? Lua_TruncToInt(Lua_ToNumberStrict(L, i, true)) : 0; }

// Argument i as an entity with physics: null when it names no entity or
// the entity has none.
EEntity* PhysicalEntityArg(lua_State* L, int i) {
  EEntity* e = Lua_LSOToEntity(L, LuaArg(i), false);
  return e && e->GetPhysics() ? e : nullptr;
}
// The mover (argument 1, with physics) and the target (argument 2) of a
// query between entities; false when either is missing.
bool MoverAndTarget(lua_State* L, EEntity*& pMover, EEntity*& pTarget) {
  pMover = PhysicalEntityArg(L, 1);
  pTarget = Lua_LSOToEntity(L, LuaArg(2), false);
  return pMover && pTarget;
}

EVec3 ReadVec(lua_State* L, int iFirst) {
  const float x = Lua_ToNumberStrict(L, iFirst, false);
  const float y = Lua_ToNumberStrict(L, iFirst + 1, false);
  const float z = Lua_ToNumberStrict(L, iFirst + 2, false);
  return EVec3(x, y, z);
}
// The up vector given from argument iFirst on, straight up when absent.
EVec3 OptUp(lua_State* L, int iFirst) {
  if (lua_gettop(L) < iFirst) return EVec3(0.0f, 1.0f, 0.0f);
  const float x = Lua_ToNumberStrict(L, iFirst, true);
  const float y = Lua_ToNumberStrict(L, iFirst + 1, true);
  const float z = Lua_ToNumberStrict(L, iFirst + 2, true);
  return EVec3(x, y, z);
}

EScene* CurrentScene() {
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  return pScenes ? pScenes->GetCurrentScene() : nullptr;
}
EDomain* ActiveDomain() {
  EScene* pScene = CurrentScene();
  return pScene ? pScene->ActiveDomain() : nullptr;
}
ENavMesh* SceneNav() {
  EScene* pScene = CurrentScene();
  return pScene ? pScene->GetNavMesh() : nullptr;
}
EEntity* GlobalEntity() { return AppWorld() ? AppWorld()->GetGlobalEntity() : nullptr; }
bool IsLevel(const EEntity* e) { return !e || e == GlobalEntity(); }

bool IsSphereType(int eType) { return eType >= CPT_OneSphere && eType <= CPT_Spheres_ModelSpace; }

// Where a probe found its ground.
struct Probe {
  EVec3 vPoint{0.0f, 0.0f, 0.0f};
  EMesh* pMesh = nullptr;
  ENavMesh* pNav = nullptr;
  unsigned nIndex = kNO_NAV;
  unsigned nPoly = 0;
};

// The mesh of a hit entity, when it is a mesh entity.
EMesh* MeshOf(EEntity* e) { return e && e->IsMeshEntity() ? static_cast<EMeshEntity*>(e)->GetMesh() : nullptr; }

// The thin ray from 10 above to 2000 below the start along up, against the
// level and mesh geometry only.
bool Cast(EDomain* pDomain, EEntity* pCollider, const EVec3& vStart, const EVec3& vUp, ECollide& hit) {
  if (!pDomain) return false;
  // The collision grid takes only finite coordinates; script points may be NaN.
  const EVec3 vTop = vStart + vUp * 10.0f;
  const EVec3 vBottom = vStart - vUp * 2000.0f;
  for (const EVec3* v : {&vTop, &vBottom})
    if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) return false;
  hit.pCollider = pCollider;
  hit.dwFlags |= kCOLLIDEFLAG_IgnoreSpheres;
  hit.eSrcType = CPT_OneSphere;
  hit.fRadius = kPROBE_RADIUS;
  hit.InitSegment(vTop, vBottom);
  return pDomain->CheckForCollision(hit) && hit.IsTriangleHit();
}

// Steps 3 to 5 of the probes: the cast and what its hit says. A hit on an
// entity whose mesh has no navigation mesh hides what lies below it.
void CastProbe(EDomain* pDomain, EEntity* pCollider, const EVec3& vStart, const EVec3& vUp, Probe& r) {
  ECollide hit;
  r.nIndex = kNO_NAV;
  if (!Cast(pDomain, pCollider, vStart, vUp, hit)) return;
  const bool bLevel = IsLevel(hit.pEntity);
  EMesh* pHitMesh = bLevel ? nullptr : MeshOf(hit.pEntity);
  if (!bLevel && (!pHitMesh || !pHitMesh->GetNavMesh())) return;
  hit.GetNavPoly(r.nIndex, r.nPoly);
  r.vPoint = hit.vEnd;
  if (!bLevel) {
    r.pMesh = pHitMesh;
    r.pNav = pHitMesh->GetNavMesh();
  }
}

// The ground probe of an entity (or of the point in r.vPoint without one);
// the caller presets the mesh, the nav mesh and the index.
void GroundProbe(EDomain* pDomain, EEntity* pEntity, Probe& r, const EVec3* pUp, bool bFresh) {
  EPhysics* p = pEntity ? pEntity->GetPhysics() : nullptr;
  const EVec3 vStart = pEntity ? pEntity->GetPosition() : r.vPoint;
  r.nIndex = kNO_NAV;
  if (p) p->GetNavInfo(r.nIndex, r.nPoly);
  if (p && r.nIndex != kNO_NAV && s_bUseGroundNav && !bFresh) {
    const EVec3& n = p->GetGroundPlaneNormal();
    if (IsSphereType(p->GetCollisionType())) {
      const ESphere s = p->GetTransformedCollideSphere(0);
      r.vPoint = s.centre - n * s.radius;
    } else {
      r.vPoint = pEntity->GetPosition() - n * p->GetGroundDist();
    }
    EPhysics* pBase = p->GetBase();
    EMeshEntity* pBaseME = pBase ? pBase->GetOwnerME() : nullptr;
    if (pBaseME && pBaseME != GlobalEntity()) {
      r.pMesh = pBaseME->GetMesh();
      r.pNav = r.pMesh ? r.pMesh->GetNavMesh() : nullptr;
    }
    return;
  }
  const EVec3 vUp = p ? p->GetUp() : pUp ? *pUp : EVec3(0.0f, 1.0f, 0.0f);
  CastProbe(pDomain, pEntity, vStart, vUp, r);
}

// The position probe: a nav polygon under the point, or false.
bool PositionProbe(const EVec3& vPoint, const EVec3& vUp, unsigned& nIndex, unsigned& nPoly) {
  Probe r;
  CastProbe(ActiveDomain(), nullptr, vPoint, vUp, r);
  nIndex = r.nIndex;
  nPoly = r.nPoly;
  return r.nIndex != kNO_NAV;
}

// Radius of the mover in the queries: its first sphere's for the sphere
// kinds given, else 30.
float MoverRadius(EPhysics* p, bool bModelSpaceToo) {
  const int eType = p->GetCollisionType();
  const bool bSphere = eType == CPT_OneSphere || eType == CPT_Spheres || (bModelSpaceToo && eType == CPT_Spheres_ModelSpace);
  return bSphere ? p->GetCollideSphere(0)->radius : 30.0f;
}

// FindPathToEntity and FindPathToPosition: the direction to walk and
// whether the way is walked, or nothing.
int PathQuery(lua_State* L, EEntity* pMover, EEntity* pTarget, const EVec3& vTargetPoint, const EVec3& vTargetUp,
              bool bNoSteer, bool bFresh, int iGroup) {
  EDomain* pDomain = ActiveDomain();
  ENavMesh* pNav = SceneNav();
  EPhysics* p = pMover->GetPhysics();
  p->SetNavGroup((unsigned)iGroup);
  Probe src, dst;
  src.pNav = dst.pNav = pNav;
  GroundProbe(pDomain, pMover, src, nullptr, bFresh);
  if (pTarget) {
    GroundProbe(pDomain, pTarget, dst, nullptr, bFresh);
  } else {
    dst.vPoint = vTargetPoint;
    GroundProbe(pDomain, nullptr, dst, &vTargetUp, true);
  }
  if (src.nIndex == kNO_NAV || dst.nIndex == kNO_NAV) return 0;
  EVec3 vDir(0.0f, 0.0f, 0.0f);
  ENavQuery q;
  q.Init(src.pMesh, dst.pMesh, src.pNav, dst.pNav, (int)src.nIndex, (int)src.nPoly, (int)dst.nIndex, (int)dst.nPoly,
         MoverRadius(p, true), &src.vPoint, &dst.vPoint, bNoSteer ? nullptr : &vDir, pMover, pTarget, 0u, iGroup);
  if (src.pNav && src.pNav->IsReachable(q)) {
    if (bNoSteer) {
      vDir = EVec3(0.0f, 0.0f, 0.0f);
    } else if (!p->GetFlag(PHYSICS_SLIDEONCOLLIDE)) {
      const EVec3& g = p->GetGravityDir();
      vDir = vDir - g * vDir.Dot(g);
      const float fLen = vDir.Length();
      if (fLen > 0.00001f) vDir = vDir * (1.0f / fLen);
    }
    Lua_PushVector(L, vDir);
    lua_pushint(L, (q.m_dwFlags & ENavQuery::kSolidPath) ? 0 : 1);
    return 4;
  }
  if (AppDebugHooks() && AppDebugHooks()->DebugNavPath && gDebugLine) {
    const EVec3 vFrom = pMover->GetPosition();
    const EVec3 vTo = pTarget ? pTarget->GetPosition() : vTargetPoint;
    gDebugLine->AddSphere(vFrom, 15.0f, nullptr);
    gDebugLine->AddSphere(vTo, 15.0f, nullptr);
    gDebugLine->AddArrow(vFrom, vTo, nullptr, 0);
  }
  return 0;
}

// IsPathToEntitySolid and IsPathToPositionSolid: 1 solid all the way, -1 no
// way, 2 an end off the nav meshes, or 0 and where the ground resumes.
int SolidQuery(lua_State* L, EEntity* pMover, EEntity* pTarget, const EVec3& vTargetPoint, bool bFresh, int iGroup,
               bool bRandom) {
  EDomain* pDomain = ActiveDomain();
  ENavMesh* pNav = SceneNav();
  EPhysics* p = pMover->GetPhysics();
  Probe src, dst;
  src.pNav = dst.pNav = pNav;
  GroundProbe(pDomain, pMover, src, nullptr, bFresh);
  if (pTarget) {
    GroundProbe(pDomain, pTarget, dst, nullptr, bFresh);
  } else {
    dst.vPoint = vTargetPoint;
    PositionProbe(vTargetPoint, p->GetUp(), dst.nIndex, dst.nPoly);
  }
  if (src.nIndex == kNO_NAV || dst.nIndex == kNO_NAV) {
    lua_pushint(L, 2);
    return 1;
  }
  EVec3 vLand(0.0f, 0.0f, 0.0f);
  ENavQuery q;
  q.Init(src.pMesh, dst.pMesh, src.pNav, dst.pNav, (int)src.nIndex, (int)src.nPoly, (int)dst.nIndex, (int)dst.nPoly,
         MoverRadius(p, false), &src.vPoint, &dst.vPoint, &vLand, pMover, pTarget,
         ENavQuery::kSolidPath | (bRandom ? ENavQuery::kRandomLand : 0u), iGroup);
  if (src.pNav && src.pNav->IsReachable(q)) {
    lua_pushint(L, 1);
    return 1;
  }
  if (q.m_dwFlags & ENavQuery::kNoPath) {
    lua_pushint(L, -1);
    return 1;
  }
  lua_pushint(L, 0);
  Lua_PushVector(L, vLand);
  return 4;
}

// The nav mesh an argument names: nil (or absent) the scene's, a mesh
// entity its mesh's; null when that has none or the argument names nothing.
ENavMesh* NavOfArg(lua_State* L, int i) {
  if (lua_gettop(L) < i || lua_isnil(L, i)) return SceneNav();
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(i), true);
  return pMesh ? pMesh->GetNavMesh() : nullptr;
}

// The nav mesh an entity's cached info belongs to: the scene's, or that of
// the mesh entity it stands on.
ENavMesh* NavOfStanding(EPhysics* p) {
  EPhysics* pBase = p->GetBase();
  EMeshEntity* pBaseME = pBase ? pBase->GetOwnerME() : nullptr;
  if (!pBase || (pBase->GetOwner() && pBase->GetOwner() == GlobalEntity())) return SceneNav();
  EMesh* pMesh = pBaseME ? pBaseME->GetMesh() : nullptr;
  return pMesh ? pMesh->GetNavMesh() : nullptr;
}

}  // namespace script_nav

using namespace script_nav;

// SetGroundNav(on).
LUA_NATIVE(SetGroundNav) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  s_bUseGroundNav = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  return 0;
}

// FindPathToEntity(mover, target, [noSteer], [fresh], [nav group]).
LUA_NATIVE(FindPathToEntity) {
  if (!_lh_checkArgs(L, 2, 5)) return 0;
  EEntity *pMover, *pTarget;
  if (!MoverAndTarget(L, pMover, pTarget)) return 0;
  const bool bNoSteer = OptFlag(L, 3, false);
  const bool bFresh = OptFlag(L, 4, false);
  const int iGroup = OptInt(L, 5);
  return PathQuery(L, pMover, pTarget, EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 1.0f, 0.0f), bNoSteer, bFresh, iGroup);
}

// FindPathToPosition(mover, x, y, z, [noSteer], [fresh], [nav group],
// [upX, upY, upZ]).
LUA_NATIVE(FindPathToPosition) {
  if (!_lh_checkArgs(L, 4, 10)) return 0;
  EEntity* pMover = PhysicalEntityArg(L, 1);
  if (!pMover) return 0;
  const EVec3 vTarget = ReadVec(L, 2);
  const bool bNoSteer = OptFlag(L, 5, false);
  const bool bFresh = OptFlag(L, 6, false);
  const int iGroup = OptInt(L, 7);
  const EVec3 vUp = OptUp(L, 8);
  return PathQuery(L, pMover, nullptr, vTarget, vUp, bNoSteer, bFresh, iGroup);
}

// IsPositionOnPath(x, y, z, [upX, upY, upZ]).
LUA_NATIVE(IsPositionOnPath) {
  if (!_lh_checkArgs(L, 3, 6)) return 0;
  const EVec3 vPoint = ReadVec(L, 1);
  const EVec3 vUp = OptUp(L, 4);
  unsigned nIndex = kNO_NAV, nPoly = 0;
  lua_pushint(L, PositionProbe(vPoint, vUp, nIndex, nPoly) ? 1 : 0);
  return 1;
}

// IsEntityOnPath(entity, [fresh]).
LUA_NATIVE(IsEntityOnPath) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EEntity* e = PhysicalEntityArg(L, 1);
  if (!e) return 0;
  Probe r;
  r.pNav = SceneNav();
  GroundProbe(ActiveDomain(), e, r, nullptr, OptFlag(L, 2, false));
  lua_pushint(L, r.nIndex != kNO_NAV ? 1 : 0);
  return 1;
}

// IsPathToEntitySolid(mover, target, [fresh], [nav group], [random landing]).
LUA_NATIVE(IsPathToEntitySolid) {
  if (!_lh_checkArgs(L, 2, 5)) return 0;
  EEntity *pMover, *pTarget;
  if (!MoverAndTarget(L, pMover, pTarget)) return 0;
  const bool bFresh = OptFlag(L, 3, false);
  const int iGroup = OptInt(L, 4);
  const bool bRandom = OptFlag(L, 5, true);
  return SolidQuery(L, pMover, pTarget, EVec3(0.0f, 0.0f, 0.0f), bFresh, iGroup, bRandom);
}

// IsPathToPositionSolid(mover, x, y, z, [fresh], [nav group], [random landing]).
LUA_NATIVE(IsPathToPositionSolid) {
  if (!_lh_checkArgs(L, 4, 7)) return 0;
  EEntity* pMover = PhysicalEntityArg(L, 1);
  if (!pMover) return 0;
  const EVec3 vTarget = ReadVec(L, 2);
  const bool bFresh = OptFlag(L, 5, false);
  const int iGroup = OptInt(L, 6);
  const bool bRandom = OptFlag(L, 7, true);
  return SolidQuery(L, pMover, nullptr, vTarget, bFresh, iGroup, bRandom);
}

// GetPathInfo(entity, [fresh]): nav-mesh index and polygon where it stands.
LUA_NATIVE(GetPathInfo) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EEntity* e = PhysicalEntityArg(L, 1);
  if (!e) return 0;
  const bool bFresh = OptFlag(L, 2, false);
  EPhysics* p = e->GetPhysics();
  unsigned nIndex = kNO_NAV, nPoly = 0;
  p->GetNavInfo(nIndex, nPoly);
  if (nIndex == kNO_NAV || !s_bUseGroundNav || bFresh) {
    ECollide hit;
    if (!Cast(ActiveDomain(), e, e->GetPosition(), p->GetUp(), hit) || !IsLevel(hit.pEntity)) return 0;
    hit.GetNavPoly(nIndex, nPoly);
  }
  lua_pushuint(L, nIndex);
  lua_pushuint(L, nPoly);
  return 2;
}

// SlerpVectors(x1, y1, z1, x2, y2, z2, t): the unit direction t of the way
// from the first direction to the second, along the shorter arc.
LUA_NATIVE(SlerpVectors) {
  if (!_lh_checkArgs(L, 7, 7)) return 0;
  const EVec3 a = ReadVec(L, 1);
  const EVec3 b = ReadVec(L, 4);
  const float t = Lua_ToNumberStrict(L, 7, false);
  const EQuat qa(a.CartesianToEuler());
  const EQuat qb(b.CartesianToEuler());
  const EQuat q = qa.Slerp(qb, t, true);
  Lua_PushVector(L, EEuler(q.ToEuler()).ToCartesian());
  return 3;
}

// RegisterNavLink(...): links come with the level; only the count is checked.
LUA_NATIVE(RegisterNavLink) {
  if (!_lh_checkArgs(L, 6, 7)) return 0;
  return 0;
}

// ConnectNavLinks(mesh entity or nil, name, mesh entity or nil, name, [both ways]).
LUA_NATIVE(ConnectNavLinks) {
  if (!_lh_checkArgs(L, 4, 5)) return 0;
  ENavMesh* pFirst = NavOfArg(L, 1);
  const char* szFirst = Lua_ToStringStrict(L, 2, false);
  if (!pFirst || !szFirst) return 0;
  ENavMesh* pSecond = NavOfArg(L, 3);
  const char* szSecond = Lua_ToStringStrict(L, 4, false);
  if (!pSecond || !szSecond) return 0;
  const bool bBoth = OptFlag(L, 5, true);
  ENavLink* a = pFirst->FindNavLink(szFirst);
  ENavLink* b = pSecond->FindNavLink(szSecond);
  if (a && b) ENavMesh::ConnectNavLinks(a, b, bBoth);
  return 0;
}

// DisconnectNavLink(mesh entity or nil, name, [mesh entity or nil], [name]).
LUA_NATIVE(DisconnectNavLink) {
  if (!_lh_checkArgs(L, 2, 4)) return 0;
  ENavMesh* pFirst = NavOfArg(L, 1);
  const char* szFirst = Lua_ToStringStrict(L, 2, false);
  if (pFirst && szFirst)
    if (ENavLink* a = pFirst->FindNavLink(szFirst)) ENavMesh::DisconnectNavLink(a);
  if (lua_gettop(L) < 4) return 0;
  const char* szSecond = Lua_ToStringStrict(L, 4, true);
  ENavMesh* pSecond = NavOfArg(L, 3);
  if (pSecond && szSecond)
    if (ENavLink* b = pSecond->FindNavLink(szSecond)) ENavMesh::DisconnectNavLink(b);
  return 0;
}

// SetNavGroup(entity, group 0-7).
LUA_NATIVE(SetNavGroup) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* e = PhysicalEntityArg(L, 1);
  if (!e) return 0;
  int iGroup = Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  if ((unsigned)iGroup > 7u) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Are you *really* using nav group %d?", iGroup);
    iGroup = 7;
  }
  e->GetPhysics()->SetNavGroup((unsigned)iGroup);
  return 0;
}

// SelectNavMesh([index]): no index or a negative one clears the selection.
LUA_NATIVE(SelectNavMesh) {
  const int i = lua_gettop(L) >= 1 ? Lua_TruncToInt((float)lua_tonumber(L, 1)) : -1;
  g_bOnlyShowSelectedNavMesh = i >= 0;
  g_iSelectedNavMesh = i >= 0 ? i : 255;
  return 0;
}

// SelectNavGroup([group]).
LUA_NATIVE(SelectNavGroup) {
  const int i = lua_gettop(L) >= 1 ? Lua_TruncToInt((float)lua_tonumber(L, 1)) : 0;
  g_iSelectedNavGroup = i > 0 ? i : 0;
  return 0;
}

// RegisterNavObstacle(entity, nav radius): the entity becomes an obstacle
// of the nav polygon under it.
LUA_NATIVE(RegisterNavObstacle) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* e = PhysicalEntityArg(L, 1);
  if (!e) return 0;
  const float fRadius = Lua_ToNumberStrict(L, 2, false);
  EPhysics* p = e->GetPhysics();
  EDomain* pDomain = ActiveDomain();
  const EVec3 g = p->GetGravityDir();
  const EVec3 vPos = e->GetPosition();
  ECollide hit;
  hit.dwFlags |= kCOLLIDEFLAG_IgnoreSpheres;
  if (!pDomain || !pDomain->LineCheck(vPos + g * 100.0f, vPos - g * 2000.0f, hit, e, 0.0f) || !hit.IsTriangleHit()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "RegisterNavObstacle FAILED!  Entity = %s", e->GetName() ? e->GetName() : "");
    return 0;
  }
  unsigned nIndex = kNO_NAV, nPoly = 0;
  hit.GetNavPoly(nIndex, nPoly);
  if (nIndex == kNO_NAV) return 0;
  // The level's geometry answers for the scene's nav mesh when its own mesh carries none.
  EMesh* pMesh = hit.GetMesh();
  ENavMesh* pNav = pMesh ? pMesh->GetNavMesh() : nullptr;
  if (!pNav && IsLevel(hit.pEntity)) pNav = SceneNav();
  if (!pNav || !pNav->RegisterObject(e, (int)nIndex, (int)nPoly)) return 0;
  if (EScriptObject* pObject = e->GetScriptObject()) {
    p->SetNavInfo(nIndex, nPoly);
    pObject->SetTableValue("navRadius", fRadius);
  }
  return 0;
}

// DeregisterNavObstacle(entity).
LUA_NATIVE(DeregisterNavObstacle) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* e = PhysicalEntityArg(L, 1);
  if (!e) return 0;
  unsigned nIndex = kNO_NAV, nPoly = 0;
  e->GetPhysics()->GetNavInfo(nIndex, nPoly);
  if (nIndex == kNO_NAV) return 0;
  if (ENavMesh* pNav = NavOfStanding(e->GetPhysics())) pNav->DeregisterObject(e, (int)nIndex, (int)nPoly);
  return 0;
}

// ListNavObstacles(entity): the obstacles of the sub-mesh under it.
LUA_NATIVE(ListNavObstacles) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* e = PhysicalEntityArg(L, 1);
  if (!e) return 0;
  Probe r;
  r.pNav = SceneNav();
  GroundProbe(ActiveDomain(), e, r, nullptr, false);
  if (r.pNav && r.nIndex != kNO_NAV && (int)r.nIndex < r.pNav->GetNumPlaygrounds()) r.pNav->ListObstacles((int)r.nIndex);
  return 0;
}

// RenderReachable(entity): draws what can be reached from its polygon.
LUA_NATIVE(RenderReachable) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* e = PhysicalEntityArg(L, 1);
  if (!e) return 0;
  unsigned nIndex = kNO_NAV, nPoly = 0;
  e->GetPhysics()->GetNavInfo(nIndex, nPoly);
  if (nIndex == kNO_NAV || !s_bUseGroundNav) return 0;
  ENavMesh* pNav = SceneNav();
  if (pNav && (int)nIndex < pNav->GetNumPlaygrounds()) pNav->RenderReachable((int)nIndex, (int)nPoly);
  return 0;
}

// DumpNavMeshInfo(): the scene's nav-mesh summary.
LUA_NATIVE(DumpNavMeshInfo) {
  if (ENavMesh* pNav = SceneNav()) pNav->DumpInfo();
  return 0;
}

// StraightNav(on).
LUA_NATIVE(StraightNav) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  g_bStraightNav = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  return 0;
}
