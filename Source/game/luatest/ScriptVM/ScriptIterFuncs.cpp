// Entity and script-object iteration: ForEachEntityInRadius, foreach_entity,
// foreach_lso, foreach_entity_unsafe and FindNearestEntity.
//
// The four walks call script code, which may suspend its thread and resume
// after the end-of-frame deletions. So they hold entities and objects by
// their script ids, look each up again at its turn (skipping one gone by
// then), keep their lists in ordinary memory rather than on the shared
// scratch stack, and keep no entity-table walk or collision query open
// across a call.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/BoundingBox.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"

namespace script_iter {
EDomain* ActiveDomain() {
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  return pScenes ? pScenes->GetActiveDomain() : nullptr;
}

// The live entity of an id, or null once it is gone or being deleted.
EEntity* LiveEntity(uint32_t uId) {
  EEntity* pEntity = EEntity::FromScriptId(uId);
  return pEntity && !pEntity->IsDead() ? pEntity : nullptr;
}

// The ids of the entities of the domain's subtree (or, with bAll, of the
// whole entity table), in entity-table order.
void CollectEntityIds(EDomain* pDomain, bool bAll, std::vector<uint32_t>& ids) {
  if (bAll) {
    for (EEntityIter it(nullptr); it; ++it) ids.push_back(it->GetScriptId());
  } else if (pDomain) {
    for (EEntityIter it(pDomain, true); it; ++it) ids.push_back(it->GetScriptId());
  }
}

// Calls the function at stack index 1 with the extra value at index 3 (when
// bExtra) and the value on top of the stack, which it pops; one result is
// left on the stack. False (traced, nothing left) when the call fails.
bool CallBack(lua_State* L, bool bExtra) {
  const int iArg = lua_gettop(L);
  lua_pushvalue(L, 1);
  if (bExtra) lua_pushvalue(L, 3);
  lua_pushvalue(L, iArg);
  if (lua_call(L, bExtra ? 2 : 1, 1) != 0) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: error calling function", Lua_GetFrameInfo(L));
    lua_settop(L, iArg - 1);
    return false;
  }
  lua_remove(L, iArg);
  return true;
}

struct EntityInfo {
  uint32_t uId;
  float fDistSq;
};
}  // namespace script_iter

LUA_NATIVE_BARE(foreach_entity) {
  if (!_lh_checkArgs(L, 1, 4)) return 0;
  const int n = lua_gettop(L);
  const bool bSort = n >= 2 && Lua_ToNumberStrict(L, 2, true) != 0.0f;
  const bool bAll = n >= 4 && Lua_ToNumberStrict(L, 4, true) != 0.0f;
  const bool bExtra = n >= 3;

  std::vector<uint32_t> ids;
  script_iter::CollectEntityIds(script_iter::ActiveDomain(), bAll, ids);
  std::vector<script_iter::EntityInfo> list(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) list[i] = {ids[i], 0.0f};
  if (bSort) {
    EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
    const EVec3 vPlayer = pPlayer ? pPlayer->GetPosition() : EVec3(0.0f, 0.0f, 0.0f);
    for (script_iter::EntityInfo& info : list) {
      EEntity* pEntity = script_iter::LiveEntity(info.uId);
      info.fDistSq = pEntity ? (pEntity->GetPosition() - vPlayer).LengthSquared() : 0.0f;
    }
    std::sort(list.begin(), list.end(), [](const script_iter::EntityInfo& a, const script_iter::EntityInfo& b) {
      return a.fDistSq < b.fDistSq;
    });
  }

  for (const script_iter::EntityInfo& info : list) {
    EEntity* pEntity = script_iter::LiveEntity(info.uId);
    if (!pEntity || !pEntity->GetScriptObject()) continue;
    Lua_PushEntity(L, pEntity, false);
    if (!script_iter::CallBack(L, bExtra)) return 0;
    const bool bStop = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (bStop) {
      Lua_PushEntity(L, script_iter::LiveEntity(info.uId), false);
      return 1;
    }
  }
  return 0;
}

LUA_NATIVE_BARE(foreach_entity_unsafe) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  std::vector<uint32_t> ids;
  script_iter::CollectEntityIds(script_iter::ActiveDomain(), false, ids);
  for (uint32_t uId : ids) {
    EEntity* pEntity = script_iter::LiveEntity(uId);
    if (!pEntity) continue;
    Lua_PushEntity(L, pEntity, true);
    if (!script_iter::CallBack(L, false)) return 0;
    const bool bStop = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (bStop) {
      Lua_PushEntity(L, script_iter::LiveEntity(uId), false);
      return 1;
    }
  }
  return 0;
}

LUA_NATIVE_BARE(foreach_lso) {
  if (!_lh_checkArgs(L, 1, 3)) return 0;
  const int n = lua_gettop(L);
  if (n >= 2) Lua_ToNumberStrict(L, 2, true);
  const bool bExtra = n >= 3;
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM) return 0;
  EList<EScriptObject*>& objects = pVM->GetScriptList();

  // The walk follows the list as it stands, so objects a call creates are
  // visited too. When the object just called has left the list by the time
  // the call returns, the walk takes up the list again from its head,
  // passing over what it has visited.
  std::vector<uint32_t> visited;
  bool bRescan = false;
  POSITION pos = objects.GetHeadPosition();
  while (pos) {
    const POSITION posCurrent = pos;
    EScriptObject* pObject = objects.GetNext(pos);
    if (pObject->IsDead()) continue;
    const uint32_t uId = pObject->GetScriptId();
    if (bRescan && std::binary_search(visited.begin(), visited.end(), uId)) continue;
    if (bRescan) {
      visited.insert(std::upper_bound(visited.begin(), visited.end(), uId), uId);
    } else {
      visited.push_back(uId);
    }
    Lua_PushLSO(L, pObject);
    if (!script_iter::CallBack(L, bExtra)) return 0;
    const bool bStop = !lua_isnil(L, -1);
    lua_pop(L, 1);
    EScriptObject* pStill = EScriptObject::FromScriptId(uId);
    if (bStop) {
      Lua_PushLSO(L, pStill && !pStill->IsDead() ? pStill : nullptr);
      return 1;
    }
    // A live object is still in the list at its place (the host takes an
    // object out of the list only as it removes it), but its successor may
    // have gone meanwhile: the next step is read afresh.
    if (pStill && !pStill->IsDead()) {
      pos = posCurrent;
      objects.GetNext(pos);
    } else {
      if (!bRescan) std::sort(visited.begin(), visited.end());
      bRescan = true;
      pos = objects.GetHeadPosition();
    }
  }
  return 0;
}

LUA_NATIVE_BARE(ForEachEntityInRadius) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  const EVec3 vCentre(Lua_ToNumberStrict(L, 1, false), Lua_ToNumberStrict(L, 2, false),
                      Lua_ToNumberStrict(L, 3, false));
  const float fRadius = Lua_ToNumberStrict(L, 4, false);
  // The callback is called with the entity's table only.
  lua_settop(L, 5);
  lua_insert(L, 1);
  lua_settop(L, 1);

  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  ECollisionManager* pCM = pPlayer && pPlayer->GetOwnerDomain() ? pPlayer->GetOwnerDomain()->GetCollisionManager()
                                                                : nullptr;
  if (!pCM) return 0;
  const EPhysics* pPlayerPhysics = pPlayer->GetPhysics();
  const float fRadiusSq = fRadius * fRadius;
  std::vector<uint32_t> kept;
  {
    const EVec3 vExtent(fRadius, fRadius, fRadius);
    ECollisionManager::CollideeInfo::Iter it(pCM, EBox3(vCentre - vExtent, vCentre + vExtent),
                                             ECollisionManager::kCollideeEntity, *GetThreadLocalStack());
    for (; it; ++it) {
      EEntity* pEntity = static_cast<EEntity*>(it->pObject);
      if (!pEntity || !pEntity->IsMeshEntity() || !pEntity->GetScriptObject()) continue;
      const EPhysics* pPhysics = pEntity->GetPhysics();
      if (!pPhysics || (pPlayerPhysics && pPhysics->GetAttachParent() == pPlayerPhysics)) continue;
      if (!pEntity->GetVisible() || pEntity->DomainIsSleeping()) continue;
      if ((pPhysics->GetAbsPosition() - vCentre).LengthSquared() > fRadiusSq) continue;
      kept.push_back(pEntity->GetScriptId());
    }
  }
  for (uint32_t uId : kept) {
    EEntity* pEntity = script_iter::LiveEntity(uId);
    if (!pEntity || !pEntity->GetScriptObject()) continue;
    Lua_PushEntity(L, pEntity, false);
    if (script_iter::CallBack(L, false)) lua_pop(L, 1);
  }
  return 0;
}

LUA_NATIVE(FindNearestEntity) {
  if (!_lh_checkArgs(L, 2, 4)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  float fRadius = Lua_ToNumberStrict(L, 2, false);
  if (fRadius < 0.0f) fRadius = 1e11f;
  const char* szType = lua_gettop(L) >= 3 ? Lua_ToStringStrict(L, 3, true) : nullptr;
  if (szType && !szType[0]) szType = nullptr;
  EEntity* pCurrent = lua_gettop(L) >= 4 ? Lua_LSOToEntity(L, LuaArg(4), true) : nullptr;
  EDomain* pLevel = AppWorld() ? AppWorld()->m_pLevelDomain : nullptr;
  if (!pLevel || EEntityIter::GetNumActive() != 0) return 0;

  const EVec3 vFrom = pEntity->GetPosition();
  ETempArray<EEntity*> candidates(*GetThreadLocalStack());
  pLevel->GetEntitiesWithinDistance(vFrom, fRadius, true, candidates);
  const float fCurrentDist = pCurrent ? (pCurrent->GetPosition() - vFrom).Length() : -1.0f;
  bool bPassedCurrent = false;
  EEntity* pBest = nullptr;
  float fBestDist = 0.0f;
  const int iTop = lua_gettop(L);
  for (unsigned i = 0; i < candidates.Num(); ++i) {
    EEntity* pCandidate = candidates[i];
    if (pCandidate == pEntity || !pCandidate->GetScriptObject()) continue;
    // An ordinary read: an inherited Type counts.
    if (!pCandidate->GetScriptObject()->PushTable(L)) {
      lua_settop(L, iTop);
      continue;
    }
    lua_pushstring(L, "Type");
    lua_gettable(L, -2);
    bool bMatch = lua_type(L, -1) == LUA_TSTRING;
    if (bMatch && szType) {
      char szCandidateType[512];
      snprintf(szCandidateType, sizeof(szCandidateType), "%s", lua_tostring(L, -1));
      bMatch = strcasecmp(szCandidateType, szType) == 0;
    }
    lua_settop(L, iTop);
    if (!bMatch) continue;
    const float fDist = (pCandidate->GetPosition() - vFrom).Length();
    if (pCandidate == pCurrent) {
      bPassedCurrent = true;
      continue;
    }
    if (fDist < fCurrentDist || (fDist == fCurrentDist && !bPassedCurrent)) continue;
    if (!pBest || fDist < fBestDist) {
      pBest = pCandidate;
      fBestDist = fDist;
    }
  }
  if (!pBest) return 0;
  Lua_PushEntity(L, pBest, false);
  return 1;
}
