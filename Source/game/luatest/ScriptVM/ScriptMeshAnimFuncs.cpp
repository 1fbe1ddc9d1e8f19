// Mesh properties and keyframe mesh animations from scripts: the bounding
// box, fragment and material flags, animation speed, containment, and
// starting, stopping and testing a mesh's keyframe animation by model name
// or by entity.
#include <climits>

#include "DebugServer/TWConsole.h"
#include "Game/AppManagers.h"
#include "ScriptVM/LuaHelper.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Scene.h"

namespace script_mesh {
// Reads an optional flag: an argument that was not passed counts as false, so callers need not
// check the argument count themselves.
bool ReadFlag(lua_State* L, int iIndex) {
  if (lua_gettop(L) < iIndex) return false;
  return Lua_TruncToInt(Lua_ToNumberStrict(L, iIndex, true)) != 0;
}

// The mesh of that model name in the active domain of the current scene.
EMesh* FindNamedMesh(lua_State* L, int iIndex) {
  // The type is tested directly because lua_tostring would also accept a number and turn the
  // argument into a string in place. A missing manager, scene or domain ends in null, just like an
  // unknown name.
  if (lua_type(L, iIndex) != LUA_TSTRING) return nullptr;
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  EDomain* pDomain = pScenes ? pScenes->GetActiveDomain() : nullptr;
  return pDomain ? pDomain->FindMesh(lua_tostring(L, iIndex)) : nullptr;
}

// Makes the argument fit for a %s in a trace message: lua_tostring returns null for a value that
// is neither string nor number, and formatting a null pointer is undefined.
const char* NameText(lua_State* L, int iIndex) {
  const char* sz = lua_tostring(L, iIndex);
  return sz ? sz : "(null)";
}

// SetMeshProperty and SetMeshMaterialProperty: the bits, on or off, and an
// optional texture that limits the mesh's own fragments.
int SetProperty(lua_State* L, bool bMaterial) {
  if (!_lh_checkArgs(L, 3, 4)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  const unsigned dwBits = (unsigned)Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  const bool bOn = Lua_TruncToInt(Lua_ToNumberStrict(L, 3, false)) != 0;
  // A handle of 0 stands for no texture. It is also what remains when argument 4 is given but
  // FindTexture finds nothing.
  unsigned hTexture = 0;
  if (lua_gettop(L) >= 4) {
    if (EGameTexture* pTexture = FindTexture(L, 4)) hTexture = pTexture->m_id;
  }
  // Bits of 0 only bring a console message; the call on the mesh is still made.
  if (dwBits == 0)
    SingletonTWConsole::AddString("ScriptVM: 0 passed in as property constant. This probably isn't what you want.");
  if (bMaterial)
    pMesh->SetMaterialFlagRecursive(dwBits, bOn, hTexture);
  else
    pMesh->SetMeshFragFlagRecursive(dwBits, bOn, hTexture);
  return 0;
}

// Shared by SetAnimSpeedScale and SetEntityAnimSpeedScale, which therefore behave alike. An
// argument that yields no mesh is ignored without a message.
int SetSpeedScale(lua_State* L) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  pMesh->SetAnimSpeedScale(Lua_ToNumberStrict(L, 2, false));
  return 0;
}

// Reads the running flag from the mesh itself, so both "done" natives reflect its present state
// and keep no record of their own.
bool IsAnimating(const EMesh* pMesh) { return (pMesh->GetFlags() & EMesh::kFLAG_FrameAnimRunning) != 0; }
}  // namespace script_mesh

LUA_NATIVE(GetBoundingBox) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  const EBox3& box = pMesh->GetBox();
  // The box goes back as its centre and then its half extents, six numbers in all. A box from
  // (-2,0,0) to (4,2,8) gives the centre (1,1,4) and the half extents (3,1,4).
  Lua_PushVector(L, (box.vMin + box.vMax) * 0.5f);
  Lua_PushVector(L, (box.vMax - box.vMin) * 0.5f);
  return 6;
}

LUA_NATIVE(SetMeshProperty) { return script_mesh::SetProperty(L, false); }
LUA_NATIVE(SetMeshMaterialProperty) { return script_mesh::SetProperty(L, true); }
LUA_NATIVE(SetAnimSpeedScale) { return script_mesh::SetSpeedScale(L); }
LUA_NATIVE(SetEntityAnimSpeedScale) { return script_mesh::SetSpeedScale(L); }

// Returns one number, or no result when the argument yields no mesh, so a script sees nil and not
// a default scale.
LUA_NATIVE(GetEntityAnimSpeedScale) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  lua_pushnumber(L, pMesh->GetAnimSpeedScale());
  return 1;
}

// The point comes first, in arguments 1 to 3, and the mesh last, in argument 4. The result is the
// number 1 or 0, and nothing is returned without a mesh.
LUA_NATIVE(PointIsContainedBy) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EVec3 vPoint;
  vPoint.z = Lua_ToNumberStrict(L, 3, false);
  vPoint.y = Lua_ToNumberStrict(L, 2, false);
  vPoint.x = Lua_ToNumberStrict(L, 1, false);
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(4), false);
  if (!pMesh) return 0;
  lua_pushnumber(L, pMesh->CheckForContainment(vPoint, false) ? 1.0f : 0.0f);
  return 1;
}

// Looks the mesh up by name on every call, so the name has to be in the active domain at that
// moment. A failed lookup is traced and the script carries on without a result.
LUA_NATIVE(StartMeshAnim) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EMesh* pMesh = script_mesh::FindNamedMesh(L, 1);
  if (!pMesh) {
    g_ErrorManager.TraceMessagef("ScriptVM StartMeshAnim: Could not find mesh '%s'", script_mesh::NameText(L, 1));
    return 0;
  }
  const int iNumber = Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  // The optional third argument is handed to StartAnimation as a flag and is false when left out.
  pMesh->StartAnimation(iNumber, script_mesh::ReadFlag(L, 3));
  return 0;
}

LUA_NATIVE(StopMeshAnim) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EMesh* pMesh = script_mesh::FindNamedMesh(L, 1);
  if (!pMesh) {
    g_ErrorManager.TraceMessagef("ScriptVM StopMeshAnim: Could not find mesh '%s'", script_mesh::NameText(L, 1));
    return 0;
  }
  // Here the optional flag is argument 2, since no animation number is passed.
  pMesh->StopAnimation(script_mesh::ReadFlag(L, 2));
  return 0;
}

// Answers 1 whenever the running flag is clear, which does not prove that an animation was ever
// started. An unknown name gives a trace message and no result, so a script can tell it from 0.
LUA_NATIVE(IsMeshAnimDone) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMesh* pMesh = script_mesh::FindNamedMesh(L, 1);
  if (!pMesh) {
    g_ErrorManager.TraceMessagef("ScriptVM IsMeshAnimDone: Could not find mesh '%s'", script_mesh::NameText(L, 1));
    return 0;
  }
  lua_pushint(L, script_mesh::IsAnimating(pMesh) ? 0 : 1);
  return 1;
}

// The counterpart of StartMeshAnim for a script object: the mesh comes from argument 1 directly,
// without a search of the active domain, and a failed conversion ends the call without a trace
// message here.
LUA_NATIVE(StartEntityMeshAnim) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  const int iNumber = Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  pMesh->StartAnimation(iNumber, script_mesh::ReadFlag(L, 3));
  return 0;
}

LUA_NATIVE(StopEntityMeshAnim) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  pMesh->StopAnimation(script_mesh::ReadFlag(L, 2));
  return 0;
}

// Gives the same answer as IsMeshAnimDone, 1 for not running and 0 for running, but for the mesh
// behind a script object.
LUA_NATIVE(IsEntityMeshAnimDone) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  lua_pushint(L, script_mesh::IsAnimating(pMesh) ? 0 : 1);
  return 1;
}
