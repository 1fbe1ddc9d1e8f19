// Natives of meshes and world meshes: the mesh cache, new meshes for mesh
// entities and the player, extra world meshes from scene files and which
// of them the level collides with, forced levels of detail, skeletons, and
// a console list of a domain's entities.
#include <cstdio>

#include "DebugServer/TWConsole.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PowerEntities.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/Array.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"

namespace script_worldmesh {

// Selectors below this are positions in the level domain's mesh list.
const uint32_t kFIRST_MESH_ID = 100;

// Common data when asked for or while the game starts; level characters
// otherwise.
DATATYPE MeshCategory(bool bCommon) {
  const bool bStarting = AppLevel() && !AppLevel()->StartUpComplete();
  return bCommon || bStarting ? kDATATYPE_COMMON : kDATATYPE_LEVEL_CHARACTER;
}

// An optional flag argument at iIndex: false when not given or nil.
bool OptionalFlag(lua_State* L, int iIndex) {
  if (lua_gettop(L) < iIndex) return false;
  const float f = Lua_ToNumberStrict(L, iIndex, true);
  return f != 0.0f;
}

EScene* CurrentScene() {
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  return pScenes ? pScenes->GetCurrentScene() : nullptr;
}

EDomain* SceneRoot() {
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  return pScenes ? pScenes->GetDefaultSceneRootDomain() : nullptr;
}

// The world mesh a selector names: a position (0 to 99) in the level
// domain's mesh list, falling back to the first mesh, or a mesh id, which
// must name one of the level domain's meshes. bValid is false for an id
// that names none of them.
EMesh* SelectWorldMesh(lua_State* L, EDomain* pLevel, uint32_t uSelector, bool& bValid) {
  const EList<EMesh*>& lMeshes = pLevel->GetMeshes();
  bValid = true;
  if (uSelector < kFIRST_MESH_ID) {
    POSITION pos = lMeshes.FindIndex(uSelector);
    if (!pos) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Invalid world mesh index %d", (int)uSelector);
      pos = lMeshes.FindIndex(0);
      if (!pos) {
        g_ErrorManager.TraceMessagef(TT_Warning, "No world meshes at all!");
        return nullptr;
      }
    }
    return lMeshes.GetAt(pos);
  }
  EMesh* pMesh = EMesh::FromScriptId(uSelector);
  for (POSITION pos = lMeshes.GetHeadPosition(); pMesh && pos;) {
    if (lMeshes.GetNext(pos) == pMesh) return pMesh;
  }
  g_ErrorManager.TraceMessagef(TT_Warning, "%s: %u is not a world mesh of the level", Lua_GetFrameInfo(L),
                               (unsigned)uSelector);
  bValid = false;
  return nullptr;
}

}  // namespace script_worldmesh

// PreloadMesh(name, [common])
LUA_NATIVE(PreloadMesh) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const bool bCommon = script_worldmesh::OptionalFlag(L, 2);
  if (!lua_isstring(L, 1)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: nil passed to PreloadMesh()", Lua_GetFrameInfo(L));
    Lua_DoCallStackDump(L, 0, 0);
    return 0;
  }
  EMeshManager::Get()->PreloadMesh(lua_tostring(L, 1), script_worldmesh::MeshCategory(bCommon));
  return 0;
}

// LoadMesh(mesh entity, name, [common]): 1, or nil when the mesh did not
// load; a nil name gives the empty mesh.
LUA_NATIVE(LoadMesh) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const char* szName = lua_isnil(L, 2) ? nullptr : Lua_ToStringStrict(L, 2, true);
  const bool bCommon = script_worldmesh::OptionalFlag(L, 3);
  if (pEntity->GetMesh() && pEntity->GetMesh()->IsEntityMesh()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Can't load mesh data over an existing entity mesh: %s",
                                 pEntity->GetName());
    lua_pushnil(L);
    return 1;
  }
  if (!pEntity->LoadMesh(szName, script_worldmesh::MeshCategory(bCommon)) && szName) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: load mesh '%s' failed", Lua_GetFrameInfo(L), szName);
    lua_pushnil(L);
    return 1;
  }
  if (AppWorld() && pEntity == AppWorld()->GetPlayer()) {
    EPlayerEntity* pPlayer = AppWorld()->GetPlayer1();
    if (pPlayer && pPlayer->GetKnapsack()) pPlayer->GetKnapsack()->InitAnims();
  }
  lua_pushint(L, 1);
  return 1;
}

// LoadNewPlayerMesh(name, [stand]): the player keeps its place.
LUA_NATIVE(LoadNewPlayerMesh) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const char* szName = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
  const bool bStand = script_worldmesh::OptionalFlag(L, 2);
  EPlayerEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer1() : nullptr;
  if (!szName || !pPlayer || !pPlayer->GetPhysics()) return 0;
  const EMat4 mTrans = pPlayer->GetPhysics()->GetAbsTrans();
  pPlayer->SetupMesh(szName, kDATATYPE_LEVEL_CHARACTER, bStand);
  pPlayer->GetPhysics()->SetAbsTrans(mTrans, 11);
  return 0;
}

// LoadWorldMesh(scene file, [domain name]): the scene's meshes join the
// level domain inactive, its entities the named domain (else the level
// domain); the last mesh's id, 0 for a scene without meshes.
LUA_NATIVE(LoadWorldMesh) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const char* szFile = Lua_ToStringStrict(L, 1, false);
  const char* szDomain = lua_gettop(L) >= 2 && !lua_isnil(L, 2) ? Lua_ToStringStrict(L, 2, true) : nullptr;
  EScene* pScene = script_worldmesh::CurrentScene();
  EDomain* pLevel = AppWorld() ? AppWorld()->m_pLevelDomain : nullptr;
  // The entities are moved in a walk of the entity table, of which only
  // one may be open.
  if (!szFile || !pScene || !pLevel || EEntityIter::GetNumActive() != 0) return 0;

  EDomain temp(pScene, nullptr);
  const bool bLoaded = pScene->LoadSceneInto(&temp, szFile, false, kDATATYPE_LEVEL_WORLD);
  pScene->RemoveRuntimeReferences(&temp);
  if (!bLoaded) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: load mesh '%s' failed", Lua_GetFrameInfo(L), szFile);
    return 0;
  }
  EMesh* pLast = nullptr;
  while (EMesh* pMesh = temp.RemoveHeadMesh()) {
    pMesh->SetActive(false);
    pLevel->AddMesh(pMesh);
    pLast = pMesh;
  }
  EDomain* pTarget = pLevel;
  if (szDomain) {
    EDomain* pRoot = script_worldmesh::SceneRoot();
    EDomain* pFound = pRoot ? pRoot->FindDomain(szDomain) : nullptr;
    if (pFound)
      pTarget = pFound;
    else
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: Couldn't find domain %s", Lua_GetFrameInfo(L), szDomain);
  }
  // Gathered first: moving an entity tells its script, which must not run
  // inside the walk.
  EArray<EEntity*> aEntities(kMEMTYPE_Entity);
  for (EEntityIter it(&temp); it; ++it) aEntities.AddData(*it);
  for (int i = 0; i < aEntities.Num(); ++i) {
    if (!aEntities[i]->IsDead()) aEntities[i]->SetOwnerDomain(pTarget);
  }
  lua_pushid(L, pLast ? pLast->GetScriptId() : 0);
  return 1;
}

// SetWorldMeshActive(world mesh selector, flag, [flag]): the selected
// world mesh becomes the level's only active collision mesh; the flags
// change nothing.
LUA_NATIVE(SetWorldMeshActive) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const uint32_t uSelector = lua_toid(L, 1);
  Lua_ToNumberStrict(L, 2, false);
  EDomain* pLevel = AppWorld() ? AppWorld()->m_pLevelDomain : nullptr;
  if (!pLevel) return 0;
  bool bValid = true;
  EMesh* pMesh = script_worldmesh::SelectWorldMesh(L, pLevel, uSelector, bValid);
  if (!bValid) return 0;
  EScene* pScene = script_worldmesh::CurrentScene();
  if (ENavMesh* pNav = pScene ? pScene->GetNavMesh() : nullptr) {
    if (pNav->GetMesh() != pMesh) pNav->ClearObstacles();
  }
  pLevel->SetCollisionMesh(pMesh);
  EDomain* pActive = pScene ? pScene->ActiveDomain() : nullptr;
  if (pActive && EEntityIter::GetNumActive() == 0) {
    for (EEntityIter it(pActive, true); it; ++it) {
      if (EPhysics* pPhysics = it->GetPhysics()) pPhysics->ResetNavInfo(false);
    }
  }
  return 0;
}

// LockMeshEntityLODLevel(mesh entity, level): the level's low byte; 0
// releases the lock.
LUA_NATIVE(LockMeshEntityLODLevel) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const int iLevel = Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  if (pEntity->GetMesh()) pEntity->ForceLODValue((uint8_t)(iLevel & 0xFF));
  return 0;
}

// EntityHasSkeleton(mesh entity or nil)
LUA_NATIVE(EntityHasSkeleton) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), true);
  lua_pushint(L, pMesh && pMesh->GetNumSkeletons() > 0 ? 1 : 0);
  return 1;
}

// DebugDumpDomainEntities([domain name], [recursive]): one console line per
// entity of the domain (the scene's root domain when no name is given).
LUA_NATIVE(DebugDumpDomainEntities) {
  if (!_lh_checkArgs(L, 0, 2)) return 0;
  const char* szName = lua_gettop(L) >= 1 && !lua_isnil(L, 1) ? Lua_ToStringStrict(L, 1, true) : nullptr;
  const bool bRecursive = script_worldmesh::OptionalFlag(L, 2);
  EDomain* pRoot = script_worldmesh::SceneRoot();
  EDomain* pDomain = pRoot && szName ? pRoot->FindDomain(szName) : pRoot;
  if (!pDomain) {
    g_ErrorManager.TraceMessagef(TT_Warning, "DebugDumpDomainEntries: Invalid Domain '%s'", szName ? szName : "");
    return 0;
  }
  if (EEntityIter::GetNumActive() != 0) return 0;
  SingletonTWConsole::AddString("Starting entity dump of domains");
  for (EEntityIter it(pDomain, bRecursive); it; ++it) {
    if (bRecursive) {
      EDomain* pOwner = it->GetOwnerDomain();
      SingletonTWConsole::AddStringf("(%s) - %s", pOwner && pOwner->GetName() ? pOwner->GetName() : "(null)",
                                     it->GetName());
    } else {
      SingletonTWConsole::AddStringf("- %s", it->GetName());
    }
  }
  return 0;
}
