// Trigger volume natives: scripts find the level's named boxes, make
// spheres and mesh volumes, reshape them, ask what is inside and listen to
// them. Handles travel to scripts as id values and go stale with their
// trigger.
#include <cmath>

#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/TriggerShapes.h"

namespace scripttrigger {

EDomain* LevelDomain() { return AppWorld() ? AppWorld()->m_pLevelDomain : nullptr; }

const char* ObjectName(EScriptObject* pObject) {
  const char* szName = pObject ? pObject->DebugGetName() : nullptr;
  return szName ? szName : "";
}

bool Quiet(lua_State* L, int iIndex) {
  return lua_gettop(L) >= iIndex && Lua_ToNumberStrict(L, iIndex, true) != 0.0f;
}

// Reads the numbers at iFirst.. into pOut. Shapes are filed in the
// collision grid by their bounds: a number that is not finite is refused
// ("invalid argument") and the call does nothing.
bool ReadFinite(lua_State* L, int iFirst, int nCount, float* pOut) {
  for (int i = 0; i < nCount; ++i) {
    pOut[i] = Lua_ToNumberStrict(L, iFirst + i, false);
    if (!std::isfinite(pOut[i])) {
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: invalid argument %d", Lua_GetFrameInfo(L), iFirst + i);
      return false;
    }
  }
  return true;
}

// The trigger of the handle at iIndex when it is of the kind asked for
// (kTRIGGER_None: any kind); else traced and null. A handle that names no
// trigger at all is traced as such before the kind's own line.
ETriggerWithContents* CheckHandle(lua_State* L, int iIndex, ETriggerType eKind) {
  ETriggerBase* pTrigger = lua_isnumber(L, iIndex) ? ETriggerBase::Get((unsigned)lua_toid(L, iIndex)) : nullptr;
  const ETriggerType eType = pTrigger ? pTrigger->GetType() : kTRIGGER_None;
  const bool bAny = eType == kTRIGGER_OBB || eType == kTRIGGER_SPHERE || eType == kTRIGGER_MESH;
  if (!bAny) g_ErrorManager.TraceMessagef(TT_None, "%s: invalid trigger handle", Lua_GetFrameInfo(L));
  if (eKind == kTRIGGER_None) return bAny ? static_cast<ETriggerWithContents*>(pTrigger) : nullptr;
  if (bAny && eType == eKind) return static_cast<ETriggerWithContents*>(pTrigger);
  const char* szKind = eKind == kTRIGGER_SPHERE ? "sphere" : eKind == kTRIGGER_OBB ? "obb" : "mesh";
  g_ErrorManager.TraceMessagef(TT_None, "%s: invalid trigger %s handle", Lua_GetFrameInfo(L), szKind);
  return nullptr;
}

ETriggerSphere* Sphere(lua_State* L, int iIndex) {
  return static_cast<ETriggerSphere*>(CheckHandle(L, iIndex, kTRIGGER_SPHERE));
}
ETriggerOBB* Box(lua_State* L, int iIndex) { return static_cast<ETriggerOBB*>(CheckHandle(L, iIndex, kTRIGGER_OBB)); }

// The mesh of a mesh entity, or null.
EMesh* MeshOf(EEntity* pEntity) {
  return pEntity && pEntity->IsMeshEntity() ? static_cast<EMeshEntity*>(pEntity)->GetMesh() : nullptr;
}

// The named box: on the given mesh, then the mesh of the object's entity,
// then the level's domains, then every mesh entity of the level.
ETriggerOBB* Lookup(const char* szName, EMesh* pMesh, EScriptObject* pObject) {
  if (!szName) return nullptr;
  if (pMesh) {
    if (ETriggerOBB* pFound = pMesh->FindTrigger(szName)) return pFound;
  }
  if (EMesh* pOwn = MeshOf(pObject ? pObject->GetEntity() : nullptr)) {
    if (ETriggerOBB* pFound = pOwn->FindTrigger(szName)) return pFound;
  }
  EDomain* pLevel = LevelDomain();
  if (!pLevel) return nullptr;
  if (ETriggerOBB* pFound = pLevel->FindTrigger(szName)) return pFound;
  for (EEntityIter it(pLevel, true, false); it; ++it) {
    if (EMesh* pEntityMesh = MeshOf(*it)) {
      if (ETriggerOBB* pFound = pEntityMesh->FindTrigger(szName)) return pFound;
    }
  }
  return nullptr;
}

void PushHandle(lua_State* L, ETriggerBase* pTrigger) {
  lua_pushid(L, (lua_Id)pTrigger->GetHandle());
}

// One line per named box of the mesh, then its child meshes one step in.
void DumpMesh(EMesh* pMesh, int iIndent) {
  EMeshEntity* pOwner = pMesh->GetOwner();
  const char* szEntity = pOwner && pOwner->GetName() ? pOwner->GetName() : "-";
  const char* szMesh = pMesh->GetName() ? pMesh->GetName() : "-";
  for (int i = 0; i < pMesh->GetNumTriggers(); ++i) {
    ETriggerOBB* pTrigger = pMesh->GetTrigger(i);
    const char* szName = pTrigger ? pTrigger->GetName() : nullptr;
    if (szName) g_ErrorManager.TraceMessagef(TT_None, "%*s %s/%s: %s", iIndent, "", szEntity, szMesh, szName);
  }
  for (int i = 0; i < pMesh->GetNumChildren(); ++i) DumpMesh(pMesh->GetChild(i), iIndent + 1);
}

void DumpDomain(EDomain* pDomain, int iIndent) {
  g_ErrorManager.TraceMessagef(TT_None, "%*s Domain %s", iIndent, "", pDomain->GetName() ? pDomain->GetName() : "");
  const EList<EMesh*>& lMeshes = pDomain->GetMeshes();
  for (POSITION pos = lMeshes.GetHeadPosition(); pos;) DumpMesh(lMeshes.GetNext(pos), iIndent);
  const EList<EDomain*>& lChildren = pDomain->GetChildDomains();
  for (POSITION pos = lChildren.GetHeadPosition(); pos;) DumpDomain(lChildren.GetNext(pos), iIndent + 1);
}

}  // namespace scripttrigger

using scripttrigger::CheckHandle;

// Trigger_ContainsEntity(handle, entity): 1 when the entity is inside.
LUA_NATIVE(Trigger_ContainsEntity) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ETriggerWithContents* pTrigger = CheckHandle(L, 1, kTRIGGER_None);
  if (!pTrigger) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(2), false);
  if (!pEntity) return 0;
  lua_pushnumber(L, pTrigger->HasInContents(pEntity) ? 1.0f : 0.0f);
  return 1;
}

// Trigger_RegisterListener(handle, object [, quiet]): the object hears of
// entries and exits, at once of every entity already inside.
LUA_NATIVE(Trigger_RegisterListener) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  ETriggerWithContents* pTrigger = CheckHandle(L, 1, kTRIGGER_None);
  if (!pTrigger) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(2), false, false);
  if (!pObject) return 0;
  if (!pTrigger->RegisterListener(pObject) && !scripttrigger::Quiet(L, 3)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Trigger 0x%8x couldn't register '%s'", Lua_GetFrameInfo(L),
                                 pTrigger->GetHandle(), scripttrigger::ObjectName(pObject));
  }
  return 0;
}

// Trigger_UnregisterListener(handle, object [, quiet])
LUA_NATIVE(Trigger_UnregisterListener) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  ETriggerWithContents* pTrigger = CheckHandle(L, 1, kTRIGGER_None);
  if (!pTrigger) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(2), false, false);
  if (!pObject) return 0;
  if (!pTrigger->UnregisterListener(pObject) && !scripttrigger::Quiet(L, 3)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Trigger 0x%8x couldn't unregister '%s'", Lua_GetFrameInfo(L),
                                 pTrigger->GetHandle(), scripttrigger::ObjectName(pObject));
  }
  return 0;
}

// Trigger_GetListeners(handle): the listeners' tables in registration order.
LUA_NATIVE(Trigger_GetListeners) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ETriggerWithContents* pTrigger = CheckHandle(L, 1, kTRIGGER_None);
  if (!pTrigger) return 0;
  const EArray<EScriptObject*>& aListeners = pTrigger->GetListeners();
  int n = 0;
  for (int i = 0; i < aListeners.Num() && lua_stackspace(L) > 2; ++i, ++n) Lua_PushLSO(L, aListeners[i]);
  return n;
}

// TriggerSphere_New(x, y, z, radius [, entity]): a sphere whose centre is
// relative to the entity when one is given.
LUA_NATIVE(TriggerSphere_New) {
  if (!_lh_checkArgs(L, 4, 5)) return 0;
  float f[4];
  if (!scripttrigger::ReadFinite(L, 1, 4, f)) return 0;
  EEntity* pEntity = lua_gettop(L) >= 5 ? Lua_LSOToEntity(L, LuaArg(5), true) : nullptr;
  lua_pushid(L, (lua_Id)ETriggerSphere::Create(ESphere(EVec3(f[0], f[1], f[2]), f[3]), pEntity));
  return 1;
}

LUA_NATIVE(TriggerSphere_Delete) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (ETriggerSphere* pSphere = scripttrigger::Sphere(L, 1)) ETriggerSphere::Destroy(pSphere);
  return 0;
}

// TriggerSphere_SetSphere(handle, x, y, z, radius)
LUA_NATIVE(TriggerSphere_SetSphere) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  ETriggerSphere* pSphere = scripttrigger::Sphere(L, 1);
  if (!pSphere) return 0;
  float f[4];
  if (scripttrigger::ReadFinite(L, 2, 4, f)) pSphere->SetSphere(ESphere(EVec3(f[0], f[1], f[2]), f[3]));
  return 0;
}

LUA_NATIVE(TriggerSphere_SetPosition) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  ETriggerSphere* pSphere = scripttrigger::Sphere(L, 1);
  if (!pSphere) return 0;
  float f[3];
  if (scripttrigger::ReadFinite(L, 2, 3, f)) pSphere->SetSphere(ESphere(EVec3(f[0], f[1], f[2]), pSphere->GetRadius()));
  return 0;
}

LUA_NATIVE(TriggerSphere_SetRadius) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ETriggerSphere* pSphere = scripttrigger::Sphere(L, 1);
  if (!pSphere) return 0;
  float fRadius;
  if (scripttrigger::ReadFinite(L, 2, 1, &fRadius)) pSphere->SetSphere(ESphere(pSphere->GetRelPosition(), fRadius));
  return 0;
}

// TriggerSphere_GetSphere(handle): the centre relative to its entity, then the radius.
LUA_NATIVE(TriggerSphere_GetSphere) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ETriggerSphere* pSphere = scripttrigger::Sphere(L, 1);
  if (!pSphere) return 0;
  Lua_PushVector(L, pSphere->GetRelPosition());
  lua_pushnumber(L, pSphere->GetRadius());
  return 4;
}

// TriggerOBB_Lookup(mesh or nil, name): the box of that name on the mesh,
// or anywhere in the level's domains for nil.
LUA_NATIVE(TriggerOBB_Lookup) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const char* szName = Lua_ToStringStrict(L, 2, false);
  if (!szName) return 0;
  ETriggerOBB* pFound = nullptr;
  if (lua_isnil(L, 1)) {
    EDomain* pLevel = scripttrigger::LevelDomain();
    pFound = pLevel ? pLevel->FindTrigger(szName) : nullptr;
  } else if (EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false)) {
    pFound = pMesh->FindTrigger(szName);
  }
  if (!pFound) return 0;
  scripttrigger::PushHandle(L, pFound);
  return 1;
}

LUA_NATIVE(TriggerOBB_GetName) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ETriggerOBB* pBox = scripttrigger::Box(L, 1);
  if (!pBox || !pBox->GetName()) return 0;
  lua_pushstring(L, pBox->GetName());
  return 1;
}

// TriggerOBB_SetPointCheck(handle, on): entities count by their centre alone.
LUA_NATIVE(TriggerOBB_SetPointCheck) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ETriggerOBB* pBox = scripttrigger::Box(L, 1);
  if (pBox) pBox->SetPointCheck(Lua_ToNumberStrict(L, 2, false) != 0.0f);
  return 0;
}

// TriggerOBB_GetAABB(handle): centre, then extent, of the world bounds.
LUA_NATIVE(TriggerOBB_GetAABB) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ETriggerOBB* pBox = scripttrigger::Box(L, 1);
  if (!pBox) return 0;
  const EBox3 box = pBox->GetCollisionBoundingBox();
  Lua_PushVector(L, box.GetCenter());
  Lua_PushVector(L, box.GetExtent());
  return 6;
}

// TriggerOBB_GetExtent(handle): half the size of the box in its own frame.
LUA_NATIVE(TriggerOBB_GetExtent) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ETriggerOBB* pBox = scripttrigger::Box(L, 1);
  if (!pBox || !pBox->GetModelTrigger()) return 0;
  Lua_PushVector(L, pBox->GetBox().GetExtent());
  return 3;
}

// TriggerOBB_SetExtent(handle, x, y, z): the box keeps its centre; signs
// are dropped.
LUA_NATIVE(TriggerOBB_SetExtent) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  ETriggerOBB* pBox = scripttrigger::Box(L, 1);
  if (!pBox || !pBox->GetModelTrigger()) return 0;
  float f[3];
  if (!scripttrigger::ReadFinite(L, 2, 3, f)) return 0;
  const EVec3 vExtent(fabsf(f[0]), fabsf(f[1]), fabsf(f[2]));
  const EVec3 vCentre = pBox->GetBox().GetCenter();
  pBox->SetBox(EBox3(vCentre - vExtent, vCentre + vExtent));
  return 0;
}

// TriggerMesh_New(mesh name, entity) or (mesh name, x, y, z): a volume
// shaped by the named mesh's collision, riding the entity or placed there.
LUA_NATIVE(TriggerMesh_New) {
  if (!_lh_checkArgs(L, 2, 4)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  ETriggerMesh* pTrigger = nullptr;
  if (szName && lua_istable(L, 2)) {
    EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(2), false);
    if (!pEntity) return 0;
    pTrigger = new ETriggerMesh(szName, pEntity);
  } else if (!szName || lua_gettop(L) != 4) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Bad args.", Lua_GetFrameInfo(L));
    return 0;
  } else {
    float f[3];
    if (!scripttrigger::ReadFinite(L, 2, 3, f)) return 0;
    pTrigger = new ETriggerMesh(szName, MatrixTranslate(EVec3(f[0], f[1], f[2])));
  }
  if (!pTrigger->IsValid()) {
    delete pTrigger;
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: failed to create.", Lua_GetFrameInfo(L));
    return 0;
  }
  scripttrigger::PushHandle(L, pTrigger);
  return 1;
}

LUA_NATIVE(TriggerMesh_Delete) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  delete CheckHandle(L, 1, kTRIGGER_MESH);
  return 0;
}

// GetTriggerVolumeBounds(name, unused [, mesh]): size, then centre, of the
// named box's world bounds.
LUA_NATIVE(GetTriggerVolumeBounds) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  EMesh* pMesh = lua_gettop(L) >= 3 ? Lua_LSOToMesh(L, LuaArg(3), true) : nullptr;
  ETriggerOBB* pBox = scripttrigger::Lookup(szName, pMesh, nullptr);
  if (!pBox) return 0;
  const EBox3 box = pBox->GetCollisionBoundingBox();
  Lua_PushVector(L, box.GetExtent() * 2.0f);
  Lua_PushVector(L, box.GetCenter());
  return 6;
}

// RegisterTriggerVolume(object, name [, point check [, mesh]]): the object
// listens to the named box, which counts entities by their centre unless
// told otherwise.
LUA_NATIVE(RegisterTriggerVolume) {
  if (!_lh_checkArgs(L, 2, 4)) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  const char* szName = Lua_ToStringStrict(L, 2, false);
  if (!pObject || !szName) return 0;
  const bool bPointCheck = lua_gettop(L) < 3 || lua_isnil(L, 3) || Lua_ToNumberStrict(L, 3, false) != 0.0f;
  EMesh* pMesh = lua_gettop(L) >= 4 ? Lua_LSOToMesh(L, LuaArg(4), true) : nullptr;
  ETriggerOBB* pBox = scripttrigger::Lookup(szName, pMesh, pObject);
  if (!pBox) {
    g_ErrorManager.TraceMessagef(TT_Script, "%s: Could not find trigger volume '%s'", Lua_GetFrameInfo(L), szName);
    return 0;
  }
  pBox->RegisterListener(pObject);
  pBox->SetPointCheck(bPointCheck);
  return 0;
}

// UnregisterTriggerVolume(object, name [, quiet])
LUA_NATIVE(UnregisterTriggerVolume) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  const char* szName = Lua_ToStringStrict(L, 2, false);
  if (!pObject || !szName) return 0;
  const bool bQuiet = scripttrigger::Quiet(L, 3);
  ETriggerOBB* pBox = scripttrigger::Lookup(szName, nullptr, pObject);
  if (!pBox) {
    if (!bQuiet) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Could not find trigger volume '%s' for script '%s'", szName,
                                   scripttrigger::ObjectName(pObject));
    }
    return 0;
  }
  if (!pBox->UnregisterListener(pObject) && !bQuiet) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Trigger volume '%s' couldn't unregister script '%s'", szName,
                                 scripttrigger::ObjectName(pObject));
  }
  return 0;
}

LUA_NATIVE(GetTriggerVolumeOrientation) {
  g_ErrorManager.TraceMessagef(TT_Warning, "%s: doesn't work any more", Lua_GetFrameInfo(L));
  Lua_PushVector(L, EVec3(0.0f, 0.0f, 0.0f));
  return 3;
}

// DumpTriggerOBBs(): every named box of the level, by domain and by entity.
LUA_NATIVE(DumpTriggerOBBs) {
  EDomain* pLevel = scripttrigger::LevelDomain();
  g_ErrorManager.TraceMessagef(TT_None, "Domains");
  if (pLevel) scripttrigger::DumpDomain(pLevel, 1);
  g_ErrorManager.TraceMessagef(TT_None, "Entities");
  if (!pLevel) return 0;
  for (EEntityIter it(pLevel, true, false); it; ++it) {
    if (EMesh* pMesh = scripttrigger::MeshOf(*it)) scripttrigger::DumpMesh(pMesh, 1);
  }
  return 0;
}
