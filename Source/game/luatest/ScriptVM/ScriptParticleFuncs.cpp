// Particle natives: emitters of every kind made by scripts (handed back as
// entity ids), driven, and the settings of how they emit, move, look and
// draw.
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "DebugServer/TWConsole.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Lua/lstate.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/Primitives.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Font.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/Joint.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEmitterEntity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/ParticleDistributions.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/TableEmitterEntity.h"
#include "VERirezo/TextureManager.h"

// Keeps this family in a build that takes it from a library.
void LinkScript_Particle() {}

namespace scriptparticle {

// Unnamed emitters are numbered from 0 through the run.
int s_iUnnamedCounter = -1;
char s_szUnnamedName[50];

const char kUNNAMED_PREFIX[] = "ParticleEmitter";

// The name for an unnamed emitter that no script object bears.
const char* NextUnnamedName() {
  ++s_iUnnamedCounter;
  snprintf(s_szUnnamedName, 49, "%s%d", kUNNAMED_PREFIX, s_iUnnamedCounter);
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  while (pVM && pVM->FindScriptByName(s_szUnnamedName)) {
    ++s_iUnnamedCounter;
    snprintf(s_szUnnamedName + sizeof(kUNNAMED_PREFIX) - 1, 49 - (sizeof(kUNNAMED_PREFIX) - 1), "%d",
             s_iUnnamedCounter);
  }
  return s_szUnnamedName;
}

EParticleEmitterEntity* EmitterArg(lua_State* L, int iIndex) {
  return static_cast<EParticleEmitterEntity*>(
      Lua_LSOToEntity(L, LuaArg(iIndex), false, EParticleEmitterEntity::StaticClass()));
}

// The count check and the emitter of argument 1; null when either fails.
EParticleEmitterEntity* Emitter(lua_State* L, int iMin, int iMax) {
  if (!_lh_checkArgs(L, iMin, iMax)) return nullptr;
  return EmitterArg(L, 1);
}

// A count, index or kind: the number truncated toward zero.
int IntArg(lua_State* L, int iIndex) { return Lua_TruncToInt(Lua_ToNumberStrict(L, iIndex, false)); }
int OptIntArg(lua_State* L, int iIndex) {
  return lua_gettop(L) >= iIndex ? Lua_TruncToInt(Lua_ToNumberStrict(L, iIndex, true)) : 0;
}

// The most particle slots a script may give one emitter: a larger count
// would exhaust memory when the slots are made.
const int kMAX_SCRIPT_PARTICLES = 65536;
// A slot count, cut to the most a script may ask for (with a warning).
int MaxCountArg(lua_State* L, int iIndex) {
  const int n = IntArg(L, iIndex);
  if (n <= kMAX_SCRIPT_PARTICLES) return n;
  g_ErrorManager.TraceMessagef(TT_Warning, "%s: particle count %d cut to %d", Lua_GetFrameInfo(L), n,
                               kMAX_SCRIPT_PARTICLES);
  return kMAX_SCRIPT_PARTICLES;
}

// The longest a script may run an emitter ahead, in seconds: beyond it the
// step count would stall the frame (and the single-precision sum of steps
// stops growing near 2^21 s).
const float kMAX_TICK_SECONDS = 3600.0f;
float NumArg(lua_State* L, int iIndex) { return Lua_ToNumberStrict(L, iIndex, false); }
// A flag: set when not 0 (NaN included).
bool FlagArg(lua_State* L, int iIndex) { return Lua_ToNumberStrict(L, iIndex, false) != 0.0f; }
// An optional flag: clear when absent.
bool OptFlagArg(lua_State* L, int iIndex) {
  return lua_gettop(L) >= iIndex && Lua_ToNumberStrict(L, iIndex, true) != 0.0f;
}

// The emitter name of argument 1, or a generated one (with its warning).
const char* EmitterName(lua_State* L) {
  const char* szName = Lua_ToStringStrict(L, 1, false);
  if (szName && *szName) return szName;
  g_ErrorManager.TraceMessagef(TT_Warning, "%s: creating unnamed emitter", Lua_GetFrameInfo(L));
  return NextUnnamedName();
}

// Where an emitter made by the running script object goes: its mesh
// entity's domain, else the level's.
EDomain* CallerMeshDomain(lua_State* L) {
  EMeshEntity* pMesh = L->scriptObject ? L->scriptObject->GetMeshEntity() : nullptr;
  return pMesh ? pMesh->GetOwnerDomain() : nullptr;
}
EDomain* EmitterDomain(lua_State* L) {
  if (EDomain* pDomain = CallerMeshDomain(L)) return pDomain;
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  EDomain* pRoot = pScenes ? pScenes->GetDefaultSceneRootDomain() : nullptr;
  return pRoot ? pRoot->FindDomain("Level") : nullptr;
}

void PushFlag(lua_State* L, const EParticleEmitterEntity* pEmitter, uint32_t dwBit) {
  lua_pushint(L, pEmitter->GetFlag(dwBit) ? 1 : 0);
}
void SetFlagTo(EParticleEmitterEntity* pEmitter, uint32_t dwBit, bool bOn) {
  if (bOn)
    pEmitter->SetFlag(dwBit);
  else
    pEmitter->UnsetFlag(dwBit);
}
// A colour read back in 0 to 255, unrounded.
void PushColor(lua_State* L, const EVec4& c) {
  lua_pushnumber(L, c.x * 255.0f);
  lua_pushnumber(L, c.y * 255.0f);
  lua_pushnumber(L, c.z * 255.0f);
  lua_pushnumber(L, c.w * 255.0f);
}

}  // namespace scriptparticle

// A plain on/off switch of the emitter's flag word: Set(emitter, on) and
// Get(emitter) answering 1 or 0.
#define PE_SWITCH(SetName, GetName, Bit)                                       \
  LUA_NATIVE(SetName) {                                                        \
    EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);       \
    if (!pEmitter) return 0;                                                   \
    scriptparticle::SetFlagTo(pEmitter, Bit, scriptparticle::FlagArg(L, 2));   \
    return 0;                                                                  \
  }                                                                            \
  LUA_NATIVE(GetName) {                                                        \
    EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);       \
    if (!pEmitter) return 0;                                                   \
    scriptparticle::PushFlag(L, pEmitter, Bit);                                \
    return 1;                                                                  \
  }

// ---------------------------------------------------------------------------
// Creation and control.

// CreateParticleEmitter(name, max particles [, initial particles]): the new
// emitter's entity id.
LUA_NATIVE(CreateParticleEmitter) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const char* szName = scriptparticle::EmitterName(L);
  const int iMax = scriptparticle::MaxCountArg(L, 2);
  const int iInitial = scriptparticle::OptIntArg(L, 3);
  EDomain* pDomain = scriptparticle::EmitterDomain(L);
  if (!pDomain) return 0;  // no level to put it in
  EParticleEmitterEntity* pEmitter = EParticleEmitterEntity::Create(pDomain, szName);
  if (!pEmitter) return 0;
  pEmitter->SetMaxParticles(iMax);
  if (iInitial != 0) pEmitter->SetInitialParticles(iInitial);
  lua_pushid(L, pEmitter->GetScriptId());
  return 1;
}

// CreateLineParticleEmitter(name, max particles [, soft]): the new line
// emitter's entity id.
LUA_NATIVE(CreateLineParticleEmitter) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const char* szName = scriptparticle::EmitterName(L);
  const int iMax = scriptparticle::MaxCountArg(L, 2);
  const bool bSoft = scriptparticle::OptFlagArg(L, 3);
  EDomain* pDomain = scriptparticle::EmitterDomain(L);
  if (!pDomain) return 0;
  EParticleEmitterEntity* pEmitter = nullptr;
  if (bSoft)
    pEmitter = ESoftLineParticleEntity::Create(pDomain, szName);
  else
    pEmitter = ELineParticleEntity::Create(pDomain, szName);
  if (!pEmitter) return 0;
  pEmitter->SetMaxParticles(iMax);
  lua_pushid(L, pEmitter->GetScriptId());
  return 1;
}

// CreateMeshEmitter(name, mesh name, max particles [, initial particles]):
// the new mesh emitter's entity id, once its mesh has loaded.
LUA_NATIVE(CreateMeshEmitter) {
  if (!_lh_checkArgs(L, 3, 4)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  const char* szMesh = Lua_ToStringStrict(L, 2, false);
  const int iMax = scriptparticle::MaxCountArg(L, 3);
  const int iInitial = scriptparticle::OptIntArg(L, 4);
  if (!szName || !*szName) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: creating unnamed emitter", Lua_GetFrameInfo(L));
    szName = scriptparticle::NextUnnamedName();
  }
  if (!szMesh || !*szMesh) {
    SingletonTWConsole::AddStringf("ScriptVM: CreateMeshEmitter error: invalid name - '%s'", szMesh ? szMesh : "NULL");
    Lua_DoCallStackDump(L, 0, 0);
    return 0;
  }
  EDomain* pDomain = scriptparticle::CallerMeshDomain(L);
  if (!pDomain && AppWorld()) pDomain = AppWorld()->m_pLevelDomain;
  if (!pDomain) return 0;
  EMeshManager* pMeshes = EMeshManager::Get();
  if (!pMeshes || !pMeshes->PreloadMesh(szMesh, kDATATYPE_LEVEL_MISC)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: mesh failed to load", Lua_GetFrameInfo(L));
    return 0;
  }
  EMeshEmitterEntity* pEmitter = EMeshEmitterEntity::Create(pDomain, szName);
  if (!pEmitter) return 0;
  pEmitter->SetMeshName(szMesh);
  pEmitter->SetMaxParticles(iMax);
  pEmitter->InitParticleEmitter();
  if (iInitial != 0) pEmitter->SetInitialParticles(iInitial);
  lua_pushid(L, pEmitter->GetScriptId());
  return 1;
}

// GetMeshEmitterMeshEntity(emitter): the script object of the mesh entity
// that holds a mesh emitter's instances; nil while it has none.
LUA_NATIVE(GetMeshEmitterMeshEntity) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  if (!pEmitter->IsMeshEmitter()) {
    SingletonTWConsole::AddString("ScriptVM: GetMeshEmitterMeshEntity called on non MeshEmitter entity");
    return 0;
  }
  // The holder is made without a script object: nil until one is attached.
  Lua_PushEntity(L, static_cast<EMeshEmitterEntity*>(pEmitter)->GetMeshEntity(), false);
  return 1;
}

// PEDestroyEmitter(emitter): deleted at the end of the frame.
LUA_NATIVE(PEDestroyEmitter) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (pEmitter && AppWorld()) AppWorld()->DelayedDelete(pEmitter);
  return 0;
}

// EntityIsPE(entity): 1 for an emitter of any kind, else 0.
LUA_NATIVE(EntityIsPE) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  lua_pushint(L, pEntity->IsA(EntityType_ParticleEmitter, false) ? 1 : 0);
  return 1;
}

// PESetMaxParticles(emitter, count): 0 frees the particles.
LUA_NATIVE(PESetMaxParticles) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  const int n = scriptparticle::MaxCountArg(L, 2);
  if (n < 0) {
    SingletonTWConsole::AddString("ScriptVM: PESetMaxParticles called with non-positive particle count");
    return 0;
  }
  pEmitter->SetMaxParticles(n);
  return 0;
}

LUA_NATIVE(PEGetMaxParticles) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  lua_pushint(L, pEmitter->GetMaxParticles());
  return 1;
}

LUA_NATIVE(PEGetNumActiveParticles) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  lua_pushint(L, pEmitter->GetNumActiveParticles());
  return 1;
}

// PEInjectParticles(emitter, count): emitted at once.
LUA_NATIVE(PEInjectParticles) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  const int n = scriptparticle::IntArg(L, 2);
  if (n <= 0) {
    SingletonTWConsole::AddString("ScriptVM: PEInjectParticles called with non-positive particle count");
    return 0;
  }
  pEmitter->SetInitialParticles(n);
  return 0;
}

// PETickEmitter(emitter, seconds): runs the emitter ahead in steps of 0.1 s.
LUA_NATIVE(PETickEmitter) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  const float fTime = scriptparticle::NumArg(L, 2);
  if (fTime > 15.0f) SingletonTWConsole::AddString("ScriptVM: PETickEmitter called with large tick time");
  const float fRun = fTime > scriptparticle::kMAX_TICK_SECONDS ? scriptparticle::kMAX_TICK_SECONDS : fTime;
  for (float fDone = 0.0f; fRun > fDone; fDone += 0.1f) {
    pEmitter->WakeUp(true);
    pEmitter->Update(0.1f);
  }
  return 0;
}

// PEReset(emitter [, only when ready]): kills the live particles; a line
// emitter asked to wait resets only once its refresh countdown has run out.
LUA_NATIVE(PEReset) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 2);
  if (!pEmitter) return 0;
  if (scriptparticle::OptFlagArg(L, 2) && pEmitter->IsLineEmitter() &&
      !static_cast<ELineParticleEntity*>(pEmitter)->ReadyToRefresh())
    return 0;
  pEmitter->ResetParticleEmitter();
  return 0;
}

// PESetActive(emitter, on)
LUA_NATIVE(PESetActive) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  pEmitter->SetActive(scriptparticle::FlagArg(L, 2));
  return 0;
}

LUA_NATIVE(PEGetActive) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  lua_pushint(L, pEmitter->GetActive() ? 1 : 0);
  return 1;
}

// PEAgeParticles(emitter, fraction of their lives)
LUA_NATIVE(PEAgeParticles) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  pEmitter->AgeParticles(scriptparticle::NumArg(L, 2));
  return 0;
}

// PEAttachChild(child, parent)
LUA_NATIVE(PEAttachChild) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EParticleEmitterEntity* pChild = scriptparticle::EmitterArg(L, 1);
  EParticleEmitterEntity* pParent = pChild ? scriptparticle::EmitterArg(L, 2) : nullptr;
  if (!pParent) return 0;
  pParent->AttachChildEmitter(pChild);
  return 0;
}

// PEDetachChild(emitter): leaves its parent's list.
LUA_NATIVE(PEDetachChild) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (pEmitter) pEmitter->DetachFromParentEmitter();
  return 0;
}

// PESetMeshName(mesh emitter, mesh name): the instances are loaded again
// under the new name (no check that it exists).
LUA_NATIVE(PESetMeshName) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEmitterEntity* pEmitter = static_cast<EMeshEmitterEntity*>(
      Lua_LSOToEntity(L, LuaArg(1), false, EMeshEmitterEntity::StaticClass()));
  if (!pEmitter) return 0;
  pEmitter->SetMeshName(Lua_ToStringStrict(L, 2, false));
  pEmitter->ReallocateParticles();
  return 0;
}

// ---------------------------------------------------------------------------
// Emission and motion.

// PESetConeAngle(emitter, inner, outer): degrees in, radians stored.
LUA_NATIVE(PESetConeAngle) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 3, 3);
  if (!pEmitter) return 0;
  pEmitter->SetConeAngle(scriptparticle::NumArg(L, 2) * 0.017453292f, scriptparticle::NumArg(L, 3) * 0.017453292f);
  return 0;
}

LUA_NATIVE(PEGetConeAngle) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  lua_pushnumber(L, pEmitter->GetMinConeAngle() * 57.29578f);
  lua_pushnumber(L, pEmitter->GetMaxConeAngle() * 57.29578f);
  return 2;
}

// PESetParticleRotation(emitter, min, max [, start unrotated]): the spin in
// the view plane, degrees per second.
LUA_NATIVE(PESetParticleRotation) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 3, 4);
  if (!pEmitter) return 0;
  pEmitter->SetParticleDegreesPerSec(scriptparticle::NumArg(L, 2), scriptparticle::NumArg(L, 3),
                                     scriptparticle::OptFlagArg(L, 4));
  return 0;
}

LUA_NATIVE(PEGetParticleRotation) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  lua_pushnumber(L, pEmitter->GetMinParticleDegreesPerSec());
  lua_pushnumber(L, pEmitter->GetMaxParticleDegreesPerSec());
  return 2;
}

// PESetParticle3DRotation(emitter, min x, max x, min y, max y, min z, max z
// [, start unrotated])
LUA_NATIVE(PESetParticle3DRotation) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 7, 8);
  if (!pEmitter) return 0;
  float f[6];
  for (int i = 0; i < 6; ++i) f[i] = scriptparticle::NumArg(L, 2 + i);
  pEmitter->SetParticle3DDegreesPerSec(EVec3(f[0], f[2], f[4]), EVec3(f[1], f[3], f[5]),
                                       scriptparticle::OptFlagArg(L, 8));
  return 0;
}

// PESetParticleSpeed(emitter, min, max)
LUA_NATIVE(PESetParticleSpeed) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 3, 3);
  if (!pEmitter) return 0;
  pEmitter->SetParticleSpeed(scriptparticle::NumArg(L, 2), scriptparticle::NumArg(L, 3));
  return 0;
}

LUA_NATIVE(PEGetParticleSpeed) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  lua_pushnumber(L, pEmitter->GetMinParticleSpeed());
  lua_pushnumber(L, pEmitter->GetMaxParticleSpeed());
  return 2;
}

// PESetMaxParticlesPerSec(emitter, rate): a minimum above it comes down.
LUA_NATIVE(PESetMaxParticlesPerSec) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  pEmitter->SetMaxParticlesPerSec(scriptparticle::NumArg(L, 2));
  return 0;
}

// PESetParticlesPerSec(emitter, min, max)
LUA_NATIVE(PESetParticlesPerSec) {
  if (lua_gettop(L) != 3) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: PESetParticlesPerSec(lua_obj,fMin,fMax);");
    return 0;
  }
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  pEmitter->SetMinParticlesPerSec(scriptparticle::NumArg(L, 2));
  pEmitter->SetMaxParticlesPerSec(scriptparticle::NumArg(L, 3));
  return 0;
}

LUA_NATIVE(PEGetParticlesPerSec) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  lua_pushnumber(L, pEmitter->GetMinParticlesPerSec());
  lua_pushnumber(L, pEmitter->GetMaxParticlesPerSec());
  return 2;
}

// PESetMaxStartOffset(emitter, distance)
LUA_NATIVE(PESetMaxStartOffset) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  pEmitter->SetMaxStartOffset(scriptparticle::NumArg(L, 2));
  return 0;
}

LUA_NATIVE(PEGetMaxStartOffset) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  lua_pushnumber(L, pEmitter->GetMaxStartOffset());
  return 1;
}

// PESetParticleLifetime(emitter, min [, max]): kills the live particles.
LUA_NATIVE(PESetParticleLifetime) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 3);
  if (!pEmitter) return 0;
  const float fMin = scriptparticle::NumArg(L, 2);
  const float fMax = lua_gettop(L) >= 3 ? Lua_ToNumberStrict(L, 3, true) : fMin;
  pEmitter->SetParticleLifetime(fMin, fMax);
  return 0;
}

LUA_NATIVE(PEGetParticleLifetime) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  lua_pushnumber(L, pEmitter->GetMinParticleLifetime());
  lua_pushnumber(L, pEmitter->GetMaxParticleLifetime());
  return 2;
}

// PESetParticleForce(emitter, x, y, z): a force too small to matter is none.
LUA_NATIVE(PESetParticleForce) {
  if (lua_gettop(L) != 4) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: PESetParticleForce(lua_obj,x,y,z);");
    return 0;
  }
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  pEmitter->SetParticleForce(scriptparticle::NumArg(L, 2), scriptparticle::NumArg(L, 3), scriptparticle::NumArg(L, 4));
  return 0;
}

LUA_NATIVE(PEGetParticleForce) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  Lua_PushVector(L, pEmitter->GetParticleForce());
  return 3;
}

// PESetParticleBounceFactor(emitter, bounce)
LUA_NATIVE(PESetParticleBounceFactor) {
  if (lua_gettop(L) != 2) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: PESetParticleBounceFactor(lua_obj,bounce);");
    return 0;
  }
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  pEmitter->SetParticleBounceFactor(scriptparticle::NumArg(L, 2));
  return 0;
}

PE_SWITCH(PESetApplyGravity, PEGetApplyGravity, kPARTICLEEMITTER_APPLYGRAVITY)
PE_SWITCH(PESetNoSpread, PEGetNoSpread, kPARTICLEEMITTER_NOSPREAD)
PE_SWITCH(PESetRelative, PEGetRelative, kPARTICLEEMITTER_RELATIVE)
PE_SWITCH(PESetRelGravForce, PEGetRelGravForce, kPARTICLEEMITTER_RELGRAVFORCE)

// PESetCollideWithGround(emitter, on [, second flag]): the second flag is
// kept beside the switch and cleared when absent.
LUA_NATIVE(PESetCollideWithGround) {
  const int n = lua_gettop(L);
  if (n < 2 || n > 3) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: PESetCollideWithGround(lua_obj,iVal);");
    return 0;
  }
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  scriptparticle::SetFlagTo(pEmitter, kPARTICLEEMITTER_COLLIDEWITHGROUND, scriptparticle::FlagArg(L, 2));
  scriptparticle::SetFlagTo(pEmitter, kPARTICLEEMITTER_COLLIDE2, scriptparticle::OptFlagArg(L, 3));
  return 0;
}

LUA_NATIVE(PEGetCollideWithGround) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  scriptparticle::PushFlag(L, pEmitter, kPARTICLEEMITTER_COLLIDEWITHGROUND);
  return 1;
}

// PESetGroundStopRotation(emitter, on)
LUA_NATIVE(PESetGroundStopRotation) {
  if (lua_gettop(L) != 2) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: PESetGroundStopRotation(lua_obj,iVal);");
    return 0;
  }
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  scriptparticle::SetFlagTo(pEmitter, kPARTICLEEMITTER_GROUNDSTOPROTATION, scriptparticle::FlagArg(L, 2));
  return 0;
}

LUA_NATIVE(PEGetGroundStopRotation) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  scriptparticle::PushFlag(L, pEmitter, kPARTICLEEMITTER_GROUNDSTOPROTATION);
  return 1;
}

// ---------------------------------------------------------------------------
// Appearance and drawing.

// PESetTexture(emitter, texture id or name [, lock]): a name not loaded yet
// is loaded; a locked texture survives purges.
LUA_NATIVE(PESetTexture) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 3);
  if (!pEmitter) return 0;
  const bool bLock = scriptparticle::OptFlagArg(L, 3);
  EGameTexture* pTexture = FindTexture(L, 2);
  if (!pTexture) return 0;
  if (bLock) pTexture->m_dwFlags |= kGAMETEXTURE_LOCKED;
  pEmitter->SetTexture(pTexture->m_id);
  return 0;
}

namespace scriptparticle {
// The name of a game texture, "" for none.
void PushTextureName(lua_State* L, uint32_t hTexture) {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  const EGameTexture* pTexture = pTextures ? pTextures->GetTexture(hTexture) : nullptr;
  lua_pushstring(L, pTexture && pTexture->m_szName ? pTexture->m_szName : "");
}
}  // namespace scriptparticle

LUA_NATIVE(PEGetTexture) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  scriptparticle::PushTextureName(L, pEmitter->GetTexture());
  return 1;
}

// PESetDepthTexture(emitter, texture name)
LUA_NATIVE(PESetDepthTexture) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  const char* szName = Lua_ToStringStrict(L, 2, false);
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  // Without a name there is nothing to load.
  const unsigned hTexture = pTextures && szName ? pTextures->AddTexture(szName, 1, nullptr) : 0;
  if (!hTexture) {
    char szLine[256];
    snprintf(szLine, sizeof(szLine), "ScriptVM: PESetDepthTexture unable to load texture <%s>", szName ? szName : "");
    SingletonTWConsole::AddString(szLine);
    return 0;
  }
  pEmitter->SetDepthTexture(hTexture);
  return 0;
}

LUA_NATIVE(PEGetDepthTexture) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  scriptparticle::PushTextureName(L, pEmitter->GetDepthTexture());
  return 1;
}

// PESetNumStages(emitter, count): the emitter refuses fewer than 2.
LUA_NATIVE(PESetNumStages) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  pEmitter->SetNumStages((unsigned)scriptparticle::IntArg(L, 2));
  return 0;
}

// PESetActiveStage(emitter, index): the stage the stage setters address.
LUA_NATIVE(PESetActiveStage) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  pEmitter->SetActiveStage((unsigned)scriptparticle::IntArg(L, 2));
  return 0;
}

LUA_NATIVE(PESetStageDuration) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  pEmitter->SetStageDuration(scriptparticle::NumArg(L, 2));
  return 0;
}

LUA_NATIVE(PESetParticleStageSize) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  pEmitter->SetParticleStageSize(scriptparticle::NumArg(L, 2));
  return 0;
}

// PESetStartColor(emitter, red, green, blue, alpha): 0 to 255.
LUA_NATIVE(PESetStartColor) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 5, 5);
  if (!pEmitter) return 0;
  const EVec4 c = Lua_ToColor(L, 2, false);
  pEmitter->SetStartColor(c.x, c.y, c.z, c.w);
  return 0;
}

LUA_NATIVE(PEGetStartColor) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  scriptparticle::PushColor(L, pEmitter->GetStartColor());
  return 4;
}

// PESetEndColor(emitter, red, green, blue, alpha): 0 to 255.
LUA_NATIVE(PESetEndColor) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 5, 5);
  if (!pEmitter) return 0;
  const EVec4 c = Lua_ToColor(L, 2, false);
  pEmitter->SetEndColor(c.x, c.y, c.z, c.w);
  return 0;
}

LUA_NATIVE(PEGetEndColor) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  scriptparticle::PushColor(L, pEmitter->GetEndColor());
  return 4;
}

// PESetStartAlpha(emitter, alpha): 0 to 255, whole steps.
LUA_NATIVE(PESetStartAlpha) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  pEmitter->SetStartAlpha((float)scriptparticle::IntArg(L, 2) / 255.0f);
  return 0;
}

LUA_NATIVE(PESetEndAlpha) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  pEmitter->SetEndAlpha((float)scriptparticle::IntArg(L, 2) / 255.0f);
  return 0;
}

LUA_NATIVE(PESetMaterialColor) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 5, 5);
  if (!pEmitter) return 0;
  pEmitter->SetMaterialColor(Lua_ToColor(L, 2, false));
  return 0;
}

LUA_NATIVE(PEGetMaterialColor) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  scriptparticle::PushColor(L, pEmitter->GetMaterialColor());
  return 4;
}

// PESetParticleSize(emitter, min, max): a random birth size.
LUA_NATIVE(PESetParticleSize) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 3, 3);
  if (!pEmitter) return 0;
  pEmitter->SetParticleStartSize(scriptparticle::NumArg(L, 2), scriptparticle::NumArg(L, 3));
  return 0;
}

// PESetParticleStartEndSize(emitter, start, end): particles grow over life.
LUA_NATIVE(PESetParticleStartEndSize) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 3, 3);
  if (!pEmitter) return 0;
  pEmitter->SetParticleStartEndSize(scriptparticle::NumArg(L, 2), scriptparticle::NumArg(L, 3));
  return 0;
}

// PEGetParticleSize(emitter): start and end size, or the birth range; then 1.
LUA_NATIVE(PEGetParticleSize) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  if (pEmitter->GetFlag(kPARTICLEEMITTER_STARTENDSIZE)) {
    lua_pushnumber(L, pEmitter->GetParticleStartSize());
    lua_pushnumber(L, pEmitter->GetParticleEndSize());
  } else {
    lua_pushnumber(L, pEmitter->GetParticleMinSize());
    lua_pushnumber(L, pEmitter->GetParticleMaxSize());
  }
  lua_pushnumber(L, 1.0f);
  return 3;
}

// PESetScale(emitter, scale [, second scale])
LUA_NATIVE(PESetScale) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 3);
  if (!pEmitter) return 0;
  const float x = scriptparticle::NumArg(L, 2);
  pEmitter->SetScale(x, lua_gettop(L) >= 3 ? Lua_ToNumberStrict(L, 3, true) : x);
  return 0;
}

LUA_NATIVE(PEGetScale) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  float x, y;
  pEmitter->GetScale(x, y);
  lua_pushnumber(L, x);
  lua_pushnumber(L, y);
  return 2;
}

// PESetTexAnimInfo(emitter, frames, start, end, rate [, restart]): one row
// of frames; live particles past a shorter animation go to its last frame.
LUA_NATIVE(PESetTexAnimInfo) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 5, 6);
  if (!pEmitter) return 0;
  const int iFrames = scriptparticle::IntArg(L, 2);
  const int iStart = scriptparticle::IntArg(L, 3);
  const int iEnd = scriptparticle::IntArg(L, 4);
  const float fRate = scriptparticle::NumArg(L, 5);
  const bool bWasAnimated = pEmitter->GetFlag(kPARTICLEEMITTER_ANIMATED);
  pEmitter->SetTexAnimInfo(iFrames, iStart, iEnd, fRate, scriptparticle::OptFlagArg(L, 6));
  if (bWasAnimated) pEmitter->CropFrames(iFrames);
  return 0;
}

// PEGetTexAnimInfo(emitter): animated, frames across, start, end, rate.
LUA_NATIVE(PEGetTexAnimInfo) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  int iFrames, iStart, iEnd;
  float fRate;
  pEmitter->GetTexAnimInfo(iFrames, iStart, iEnd, fRate);
  scriptparticle::PushFlag(L, pEmitter, kPARTICLEEMITTER_ANIMATED);
  lua_pushint(L, iFrames);
  lua_pushint(L, iStart);
  lua_pushint(L, iEnd);
  lua_pushnumber(L, fRate);
  return 5;
}

// PESetTexAnimInfo2D(emitter, across, down, start, end, rate)
LUA_NATIVE(PESetTexAnimInfo2D) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 6, 6);
  if (!pEmitter) return 0;
  pEmitter->SetTexAnimInfo2D(scriptparticle::IntArg(L, 2), scriptparticle::IntArg(L, 3), scriptparticle::IntArg(L, 4),
                             scriptparticle::IntArg(L, 5), scriptparticle::NumArg(L, 6), false);
  return 0;
}

// PESetParticleBlendMode(emitter, kBLENDMODE_...)
LUA_NATIVE(PESetParticleBlendMode) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  const int iMode = scriptparticle::IntArg(L, 2);
  if (lua_isnil(L, 2)) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: invalid argument %d", Lua_GetFrameInfo(L), 2);
    return 0;
  }
  pEmitter->SetParticleBlendMode(iMode);
  return 0;
}

LUA_NATIVE(PEGetParticleBlendMode) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  lua_pushint(L, pEmitter->GetParticleBlendMode());
  return 1;
}

// PESetSortBuddy(emitter, mesh entity [, flag]): drawn in order with the
// mesh entity. The flag is read and has no effect.
LUA_NATIVE(PESetSortBuddy) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 3);
  if (!pEmitter) return 0;
  EMeshEntity* pBuddy = Lua_LSOToMeshEntity(L, LuaArg(2), false);
  const bool bFlag = scriptparticle::OptFlagArg(L, 3);
  if (!pBuddy) return 0;
  pEmitter->SetSortBuddy(pBuddy, bFlag);
  return 0;
}

PE_SWITCH(PESetPointSprite, PEGetPointSprite, kPARTICLEEMITTER_POINTSPRITE)
PE_SWITCH(PESetZSprite, PEGetZSprite, kPARTICLEEMITTER_ZSPRITE)
PE_SWITCH(PESetDepthSort, PEGetDepthSort, kPARTICLEEMITTER_DEPTHSORT)
PE_SWITCH(PESetNoZBuffer, PEGetNoZBuffer, kPARTICLEEMITTER_NOZBUFFER)
PE_SWITCH(PESetPostOnly, PEGetPostOnly, kPARTICLEEMITTER_POSTONLY)
PE_SWITCH(PESetDistortion, PEGetDistortion, kPARTICLEEMITTER_DISTORTION)
PE_SWITCH(PESetLit, PEGetLit, kPARTICLEEMITTER_LIT)
PE_SWITCH(PESetAlwaysDraw, PEGetAlwaysDraw, kPARTICLEEMITTER_ALWAYSDRAW)

// PESetOriented(emitter, on [, option]): the particles are set up again.
LUA_NATIVE(PESetOriented) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 3);
  if (!pEmitter) return 0;
  scriptparticle::SetFlagTo(pEmitter, kPARTICLEEMITTER_ORIENTED, scriptparticle::FlagArg(L, 2));
  scriptparticle::SetFlagTo(pEmitter, kPARTICLEEMITTER_ORIENTED2, scriptparticle::OptFlagArg(L, 3));
  pEmitter->ReallocateParticles();
  return 0;
}

LUA_NATIVE(PEGetOriented) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  scriptparticle::PushFlag(L, pEmitter, kPARTICLEEMITTER_ORIENTED);
  return 1;
}

// PESetGlare(emitter, on [, second glare]): the second needs the first.
LUA_NATIVE(PESetGlare) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 3);
  if (!pEmitter) return 0;
  const bool bGlare = scriptparticle::FlagArg(L, 2);
  const bool bSecond = scriptparticle::OptFlagArg(L, 3);
  scriptparticle::SetFlagTo(pEmitter, kPARTICLEEMITTER_GLARE, bGlare);
  scriptparticle::SetFlagTo(pEmitter, kPARTICLEEMITTER_GLARE2, bGlare && bSecond);
  return 0;
}

LUA_NATIVE(PEGetGlare) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 1, 1);
  if (!pEmitter) return 0;
  scriptparticle::PushFlag(L, pEmitter, kPARTICLEEMITTER_GLARE);
  scriptparticle::PushFlag(L, pEmitter, kPARTICLEEMITTER_GLARE2);
  return 2;
}

// ---------------------------------------------------------------------------
// Distributions: where particles are born.

namespace scriptparticle {

// The emitter's distribution when it is of the kind, else a new one of the
// type in its place (the old one released).
template <class T>
T* DistributionOfKind(EParticleEmitterEntity* pEmitter, ParticleDistributionType eKind) {
  EParticleDistribution* pDist = pEmitter->GetDistribution();
  if (pDist && pDist->GetDistType() == eKind) return static_cast<T*>(pDist);
  pEmitter->ReleaseDistribution();
  T* pNew = new T();
  pEmitter->SetDistribution(pNew);
  return pNew;
}

// 0 keeps the distribution's own velocity type; a value that names no type
// is not applied either.
void ApplyVelocity(EParticleDistribution* pDist, int iVelocity) {
  if (iVelocity >= kPDV_NORMAL && iVelocity <= kPDV_NONE)
    pDist->SetVelocityType((ParticleDistributionVelocity)iVelocity);
}

// The characters of a text that become particles: all but line feeds, cut
// to the most a script may give one emitter.
int TextParticles(const char* szText) {
  int n = 0;
  for (const char* c = szText; *c; ++c)
    if (*c != '\n') ++n;
  return n < kMAX_SCRIPT_PARTICLES ? n : kMAX_SCRIPT_PARTICLES;
}

// A loaded font of that file name, or the font loaded from it; null when it
// cannot be had.
EFont* FindOrLoadFont(const char* szName) {
  if (!AppText() || !szName || !*szName) return nullptr;
  for (int i = 0; i < AppText()->m_lFonts.Num(); ++i) {
    EFont* pFont = AppText()->m_lFonts[i];
    if (pFont && pFont->GetFilename() && strcasecmp(pFont->GetFilename(), szName) == 0) return pFont;
  }
  // The font loader needs an extension to find its file.
  if (!strchr(szName, '.')) return nullptr;
  return AppText()->GetFont(AppText()->LoadFont(szName));
}

const int kCURVE_BUFFER = 20;

void Usage(const char* szLine) { g_ErrorManager.TraceMessagef(TT_None, "%s", szLine); }

// Kind 1: the curve's points with an end control point at either side.
void SetCurveDistribution(lua_State* L, EParticleEmitterEntity* pEmitter, int iVelocity) {
  const int nArgs = lua_gettop(L);
  if (nArgs < 7) {
    Usage("ScriptVM Usage: PESetDistribution(lua_obj,kPD_SPLINE,vel_type,continuity,x1,y1,z1,x2,y2,z2...);");
    return;
  }
  const int iContinuity = Lua_TruncToInt(lua_tonumber(L, 4));
  const int iProgression = Lua_TruncToInt(lua_tonumber(L, 5));
  float fMinStep = 0.0f, fMaxStep = 0.0f;
  int iFirst = 6;
  if (iProgression == kSPLPROG_PROGRESSIVE) {
    fMinStep = lua_tonumber(L, 6);
    fMaxStep = lua_tonumber(L, 7);
    iFirst = 8;
  }
  const int nCoords = nArgs - iFirst + 1;
  if (nCoords < 6 || nCoords % 3 != 0 || nCoords / 3 > kCURVE_BUFFER - 2) {
    SingletonTWConsole::AddString("PESetDistribution: Not enough coordinates");
    return;
  }
  ESplineDistribution* pCurve = DistributionOfKind<ESplineDistribution>(pEmitter, kPD_SPLINE);
  ApplyVelocity(pCurve, iVelocity);
  EVec3 aPoints[kCURVE_BUFFER];
  const int n = nCoords / 3;
  for (int i = 0; i < n; ++i) {
    const int a = iFirst + 3 * i;
    aPoints[i + 1] = EVec3(lua_tonumber(L, a), lua_tonumber(L, a + 1), lua_tonumber(L, a + 2));
    g_ErrorManager.TraceMessagef(TT_None, "PESetDistribution - Spline: %d = (%f, %f, %f)\n", i,
                                 (double)aPoints[i + 1].x, (double)aPoints[i + 1].y, (double)aPoints[i + 1].z);
  }
  if (iContinuity == 0 || iContinuity == 2) {
    aPoints[0] = aPoints[1] * 2.0f - aPoints[2];
    aPoints[n + 1] = aPoints[n] * 2.0f - aPoints[n - 1];
  } else if (iContinuity == 1) {
    aPoints[0] = aPoints[n];
    aPoints[n + 1] = aPoints[1];
  } else {
    aPoints[0] = aPoints[n + 1] = EVec3(0.0f, 0.0f, 0.0f);
  }
  pCurve->SetCurve(n + 2, aPoints);
  pCurve->SetProgressiveEmission(iProgression == kSPLPROG_PROGRESSIVE ? kSPLPROG_PROGRESSIVE : kSPLPROG_RANDOM,
                                 fMinStep, fMaxStep);
}

// Kind 6: the letters of a text; the emitter's former distribution places
// the particles while there is no text.
void SetTextDistribution(lua_State* L, EParticleEmitterEntity* pEmitter) {
  if (lua_gettop(L) != 5) {
    Usage("ScriptVM Usage: PESetDistribution(lua_obj,kPD_TEXT,vel_type,fontname,text);");
    return;
  }
  const char* szFont = Lua_ToStringStrict(L, 4, false);
  const char* szText = Lua_ToStringStrict(L, 5, false);
  EFont* pFont = FindOrLoadFont(szFont);
  if (!pFont || !szText) {
    SingletonTWConsole::AddStringf("PESetDistribution: Unable to find font '%s'", szFont ? szFont : "NULL");
    return;
  }
  ETextDistribution* pText = new ETextDistribution();
  pText->SetFont(pFont);
  pText->SetText(szText);
  const int n = TextParticles(szText);
  if (n != 0) pEmitter->SetMaxParticles(n);
  EParticleDistribution* pOld = pEmitter->GetDistribution();
  if (pOld && pOld->GetDistType() == kPD_TEXT) {
    // A text replacing a text keeps only what the old one kept inside.
    ETextDistribution* pOldText = static_cast<ETextDistribution*>(pOld);
    pText->SetSubDistribution(pOldText->TakeSubDistribution());
    delete pOldText;
  } else {
    pText->SetSubDistribution(pOld);
  }
  pEmitter->SetDistribution(pText);
  pText->SetParent(pEmitter);
  pEmitter->SetTexAnimInfo(2, 0, 0, 0.0f, false);
  pEmitter->SetTexture(pFont->GetTexture());
  // Injected once the slots are set up for animation, which empties them.
  // The count is the new maximum: a released emitter (a new one, or one
  // that ran dry) reports none until the injection wakes it.
  if (n != 0) pEmitter->SetInitialParticles(n);
}

}  // namespace scriptparticle

// PESetDistribution(emitter, kind, velocity type, ...): the arguments after
// the third depend on the kind (see the usage lines).
LUA_NATIVE(PESetDistribution) {
  using namespace scriptparticle;
  EParticleEmitterEntity* pEmitter = Emitter(L, 3, 60);
  if (!pEmitter) return 0;
  const int iKind = Lua_TruncToInt(lua_tonumber(L, 2));
  const int iVelocity = iKind != 0 ? Lua_TruncToInt(lua_tonumber(L, 3)) : 0;
  // Whatever the kind, the emitter collides as a unit sphere.
  if (EPhysics* pPhysics = pEmitter->GetPhysics()) {
    const ESphere sphere(EVec3(0.0f, 0.0f, 0.0f), 1.0f);
    pPhysics->SetCollision(&sphere, 1);
  }
  const int nArgs = lua_gettop(L);
  switch (iKind) {
    case kPD_NONE:
      pEmitter->ReleaseDistribution();
      break;
    case kPD_SPLINE:
      SetCurveDistribution(L, pEmitter, iVelocity);
      break;
    case kPD_MESH: {
      if (nArgs != 6) {
        Usage("ScriptVM Usage: PESetDistribution(lua_obj,kPD_MESH,vel_type,mesh_entity,min_offset,max_offset);");
        break;
      }
      EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(4), false);
      if (!pEntity) {
        SingletonTWConsole::AddString("PESetDistribution: Unable to find target entity");
        break;
      }
      if (!pEntity->IsMeshEntity()) {
        SingletonTWConsole::AddString("PESetDistribution: Entity is not mesh entity");
        break;
      }
      EMeshDistribution* pMesh = DistributionOfKind<EMeshDistribution>(pEmitter, kPD_MESH);
      ApplyVelocity(pMesh, iVelocity);
      pMesh->SetMeshEntity(static_cast<EMeshEntity*>(pEntity));
      pMesh->SetMinMaxOffset(lua_tonumber(L, 5), lua_tonumber(L, 6));
      break;
    }
    case kPD_SPHERE: {
      if (nArgs != 8) {
        Usage("ScriptVM Usage: PESetDistribution(lua_obj,kPD_SPHERE,vel_type,centerX,centerY,centerZ,minRadius,"
              "maxRadius);");
        break;
      }
      EVolumeDistribution* pVolume = DistributionOfKind<EVolumeDistribution>(pEmitter, kPD_SPHERE);
      ApplyVelocity(pVolume, iVelocity);
      pVolume->SetSphere(EVec3(lua_tonumber(L, 4), lua_tonumber(L, 5), lua_tonumber(L, 6)), lua_tonumber(L, 7),
                         lua_tonumber(L, 8));
      break;
    }
    case kPD_CYLINDER: {
      if (nArgs != 9) {
        Usage("ScriptVM Usage: PESetDistribution(lua_obj,kPD_CYLINDER,vel_type,centerX,centerY,centerZ,minRadius,"
              "maxRadius,height);");
        break;
      }
      EVolumeDistribution* pVolume = DistributionOfKind<EVolumeDistribution>(pEmitter, kPD_CYLINDER);
      ApplyVelocity(pVolume, iVelocity);
      pVolume->SetCylinder(EVec3(lua_tonumber(L, 4), lua_tonumber(L, 5), lua_tonumber(L, 6)), lua_tonumber(L, 7),
                           lua_tonumber(L, 8), lua_tonumber(L, 9));
      break;
    }
    case kPD_BOX: {
      if (nArgs != 9) {
        Usage("ScriptVM Usage: PESetDistribution(lua_obj,kPD_BOX,vel_type,minX,minY,minZ,maxX,maxY,maxZ);");
        break;
      }
      EVolumeDistribution* pVolume = DistributionOfKind<EVolumeDistribution>(pEmitter, kPD_BOX);
      ApplyVelocity(pVolume, iVelocity);
      pVolume->SetBox(EVec3(lua_tonumber(L, 4), lua_tonumber(L, 5), lua_tonumber(L, 6)),
                      EVec3(lua_tonumber(L, 7), lua_tonumber(L, 8), lua_tonumber(L, 9)));
      break;
    }
    case kPD_TEXT:
      SetTextDistribution(L, pEmitter);
      break;
    default:
      break;
  }
  return 0;
}

// PESetDistributionFlag(emitter, bits [, on]): on by default.
LUA_NATIVE(PESetDistributionFlag) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 3);
  if (!pEmitter) return 0;
  const uint32_t dwBits = (uint32_t)scriptparticle::IntArg(L, 2);
  if (lua_isnil(L, 2)) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: invalid argument %d", Lua_GetFrameInfo(L), 2);
    return 0;
  }
  const bool bOn = lua_gettop(L) < 3 || Lua_ToNumberStrict(L, 3, true) != 0.0f;
  EParticleDistribution* pDist = pEmitter->GetDistribution();
  if (!pDist) return 0;
  if (bOn)
    pDist->SetFlag(dwBits);
  else
    pDist->ClearFlag(dwBits);
  return 0;
}

// PESetText(emitter, text): a text emitter starts over with the new text.
LUA_NATIVE(PESetText) {
  EParticleEmitterEntity* pEmitter = scriptparticle::Emitter(L, 2, 2);
  if (!pEmitter) return 0;
  const char* szText = Lua_ToStringStrict(L, 2, false);
  EParticleDistribution* pDist = pEmitter->GetDistribution();
  if (!szText || !pDist || pDist->GetDistType() != kPD_TEXT) return 0;
  static_cast<ETextDistribution*>(pDist)->SetText(szText);
  const int n = scriptparticle::TextParticles(szText);
  if (pEmitter->GetMaxParticles() < n) pEmitter->SetMaxParticles(n);
  pEmitter->ResetParticleEmitter();
  pEmitter->SetInitialParticles(n);
  return 0;
}

// ---------------------------------------------------------------------------
// Line emitters: shapes drawn now, their wave settings, and the joint
// switches of skeleton drawing.

namespace scriptparticle {

ELineParticleEntity* LineArg(lua_State* L) {
  return static_cast<ELineParticleEntity*>(
      Lua_LSOToEntity(L, LuaArg(1), false, ELineParticleEntity::StaticClass()));
}
ELineParticleEntity* Line(lua_State* L, int iMin, int iMax) {
  if (!_lh_checkArgs(L, iMin, iMax)) return nullptr;
  return LineArg(L);
}

EVec3 VecArg(lua_State* L, int iIndex) { return EVec3(NumArg(L, iIndex), NumArg(L, iIndex + 1), NumArg(L, iIndex + 2)); }

// A shape placed at a centre and turned by Euler angles (degrees) about it:
// the rotation first, then the move.
EMat4 ShapeMatrix(lua_State* L, int iIndex) {
  const EVec3 vCentre = VecArg(L, iIndex);
  const EVec3 vAngles = VecArg(L, iIndex + 3);
  return MatrixTranslate(vCentre).Mul(MatrixRotateEuler(EEuler(vAngles.x, vAngles.y, vAngles.z)));
}

// The most segments a wavy line is drawn with: each gives at least one
// particle, and more than an emitter may hold only stall the frame.
const int kMAX_LINE_SEGMENTS = kMAX_SCRIPT_PARTICLES;
// The most points of a curve drawn through a table.
const int kMAX_CURVE_POINTS = 50;

// Sets or clears a line-drawing bit of the named joint; the console line
// names a joint the mesh does not have.
void SetJointBit(lua_State* L, const char* szNative, uint8_t byBit) {
  if (!_lh_checkArgs(L, 2, 3)) return;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  const char* szJoint = Lua_ToStringStrict(L, 2, false);
  const bool bOn = lua_gettop(L) < 3 || Lua_ToNumberStrict(L, 3, true) != 0.0f;
  if (!pMesh) return;
  EJoint* pJoint = szJoint ? pMesh->FindJoint(szJoint) : nullptr;
  if (!pJoint) {
    SingletonTWConsole::AddStringf("ScriptVM: %s can't find joint '%s'", szNative, szJoint ? szJoint : "NULL");
    return;
  }
  if (bOn)
    pJoint->m_byFlags |= byBit;
  else
    pJoint->m_byFlags &= (uint8_t)~byBit;
}

}  // namespace scriptparticle

// LPEDrawWaveyLine(emitter, x1, y1, z1, x2, y2, z2, segments, r, g, b, a,
// jitter): a negative jitter is the same every frame.
LUA_NATIVE(LPEDrawWaveyLine) {
  using namespace scriptparticle;
  ELineParticleEntity* pLine = Line(L, 13, 13);
  if (!pLine) return 0;
  int iSegments = IntArg(L, 8);
  if (iSegments > kMAX_LINE_SEGMENTS) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: segment count %d cut to %d", Lua_GetFrameInfo(L), iSegments,
                                 kMAX_LINE_SEGMENTS);
    iSegments = kMAX_LINE_SEGMENTS;
  }
  const EVec4 vColor = Lua_ToColor(L, 9, false);
  pLine->DrawWaveyLine(cg_mIdentity, VecArg(L, 2), VecArg(L, 5), iSegments, NumArg(L, 13), &vColor);
  return 0;
}

// LPEDrawWaveyCircle(emitter, centre, angles, radius, r, g, b, a)
LUA_NATIVE(LPEDrawWaveyCircle) {
  using namespace scriptparticle;
  ELineParticleEntity* pLine = Line(L, 12, 12);
  if (!pLine) return 0;
  const EMat4 m = ShapeMatrix(L, 2);
  const float fRadius = NumArg(L, 8);
  pLine->DrawWaveyCircle(m, fRadius, Lua_ToColor(L, 9, false));
  return 0;
}

// LPEDrawWaveyEllipse(emitter, centre, angles, radius 1, radius 2, colour)
LUA_NATIVE(LPEDrawWaveyEllipse) {
  using namespace scriptparticle;
  ELineParticleEntity* pLine = Line(L, 13, 13);
  if (!pLine) return 0;
  const EMat4 m = ShapeMatrix(L, 2);
  const float fRadius1 = NumArg(L, 8);
  const float fRadius2 = NumArg(L, 9);
  pLine->DrawWaveyEllipse(m, fRadius1, fRadius2, Lua_ToColor(L, 10, false));
  return 0;
}

// LPEDrawWaveyHelix(emitter, centre, angles, top radius, base radius,
// height, count, colour): the coil turns as the player's mesh is turned;
// a count of 1 or less draws the top circle.
LUA_NATIVE(LPEDrawWaveyHelix) {
  using namespace scriptparticle;
  ELineParticleEntity* pLine = Line(L, 15, 15);
  if (!pLine) return 0;
  const EMat4 mBase = ShapeMatrix(L, 2);
  const float fTopRadius = NumArg(L, 8);
  const float fBaseRadius = NumArg(L, 9);
  const float fHeight = NumArg(L, 10);
  const int iCount = IntArg(L, 11);
  const EVec4 vColor = Lua_ToColor(L, 12, false);
  const EVec3 vCentre = VecArg(L, 2);
  EMat4 mTop = MatrixTranslate(vCentre.x, vCentre.y + fHeight, vCentre.z);
  // The drawer reads the turn of every point from the first row.
  EEuler turn(0.0f, 0.0f, 0.0f);
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  if (pPlayer && pPlayer->IsMeshEntity()) turn = static_cast<EMeshEntity*>(pPlayer)->GetMeshRotation();
  mTop.m[0] = turn.x;
  mTop.m[1] = turn.y;
  mTop.m[2] = turn.z;
  pLine->DrawWaveyHelix(mBase, mTop, fTopRadius, fBaseRadius, iCount, vColor);
  return 0;
}

// LPEDrawWaveySkeleton(emitter, mesh entity [, r, g, b, a [, jitter [,
// joint]]]): the bones from the joint (the root without one), white and
// steady by default.
LUA_NATIVE(LPEDrawWaveySkeleton) {
  using namespace scriptparticle;
  ELineParticleEntity* pLine = Line(L, 2, 8);
  if (!pLine) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(2), false);
  if (!pMesh) return 0;
  const int nArgs = lua_gettop(L);
  const EVec4 vColor = nArgs >= 3 ? Lua_ToColor(L, 3, true) : EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  const float fJitter = nArgs >= 7 ? Lua_ToNumberStrict(L, 7, true) : 0.0f;
  const char* szJoint = nArgs >= 8 ? Lua_ToStringStrict(L, 8, true) : nullptr;
  if (!pMesh->HasSkeleton()) return 0;
  EJoint* pFrom = szJoint ? pMesh->FindJoint(szJoint) : nullptr;
  pLine->DrawSkeleton(pMesh->GetInclusiveTrans(), pMesh->GetSkeleton(0), vColor, fJitter, pFrom);
  return 0;
}

// LPEDrawWaveyCurve(emitter, points): a curve through the table's entries
// from 0, each with xpos, ypos and zpos, in the emitter's start colour. The
// first and last points only shape the ends.
LUA_NATIVE(LPEDrawWaveyCurve) {
  using namespace scriptparticle;
  ELineParticleEntity* pLine = Line(L, 2, 60);
  if (!pLine || !lua_istable(L, 2)) return 0;
  const int iTop = lua_gettop(L);
  int n = lua_getn(L, 2);
  n = n < kMAX_CURVE_POINTS ? n + 1 : kMAX_CURVE_POINTS + 1;
  if (n > kMAX_CURVE_POINTS) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: curve cut to its first %d points", Lua_GetFrameInfo(L),
                                 kMAX_CURVE_POINTS);
    n = kMAX_CURVE_POINTS;
  }
  EVec3 aPoints[kMAX_CURVE_POINTS];
  for (int i = 0; i < n; ++i) {
    lua_rawgeti(L, 2, i);
    if (lua_isnil(L, -1)) {
      const char* szName = GetScriptName(L);
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: Missing waypoint %d", szName ? szName : "(null)", i);
      lua_settop(L, iTop);
      return 0;
    }
    // A waypoint that is not a table has no fields.
    if (!lua_istable(L, -1)) {
      lua_settop(L, iTop);
      return 0;
    }
    float afCoords[3];
    const char* aszFields[3] = {"xpos", "ypos", "zpos"};
    for (int k = 0; k < 3; ++k) {
      if (!GetLuaTableParameter(L, aszFields[k], 0)) {
        lua_settop(L, iTop);
        return 0;
      }
      afCoords[k] = lua_tonumber(L, -1);
      lua_pop(L, 1);
    }
    aPoints[i] = EVec3(afCoords[0], afCoords[1], afCoords[2]);
    lua_pop(L, 1);
  }
  pLine->DrawCurve(aPoints, n, 10, pLine->GetStartColor(), nullptr, nullptr);
  return 0;
}

// LPESetPeriod(emitter, min, max): seconds between refreshes.
LUA_NATIVE(LPESetPeriod) {
  ELineParticleEntity* pLine = scriptparticle::Line(L, 3, 3);
  if (!pLine) return 0;
  pLine->SetPeriod(scriptparticle::NumArg(L, 2), scriptparticle::NumArg(L, 3));
  return 0;
}

// LPESetSoftPeriod(emitter, min, max): the same as LPESetPeriod.
LUA_NATIVE(LPESetSoftPeriod) {
  ELineParticleEntity* pLine = scriptparticle::Line(L, 3, 3);
  if (!pLine) return 0;
  pLine->SetPeriod(scriptparticle::NumArg(L, 2), scriptparticle::NumArg(L, 3));
  return 0;
}

LUA_NATIVE(LPESetFrequency) {
  ELineParticleEntity* pLine = scriptparticle::Line(L, 2, 2);
  if (!pLine) return 0;
  pLine->SetFrequency(scriptparticle::NumArg(L, 2));
  return 0;
}

LUA_NATIVE(LPESetAmplitude) {
  ELineParticleEntity* pLine = scriptparticle::Line(L, 2, 2);
  if (!pLine) return 0;
  pLine->SetAmplitude(scriptparticle::NumArg(L, 2));
  return 0;
}

LUA_NATIVE(LPESetDensity) {
  ELineParticleEntity* pLine = scriptparticle::Line(L, 2, 2);
  if (!pLine) return 0;
  pLine->SetParticleDensity(scriptparticle::NumArg(L, 2));
  return 0;
}

// LPEDeactivateSoftEmitter(emitter): a soft emitter stops and lets its
// particles go; a plain one is not changed.
LUA_NATIVE(LPEDeactivateSoftEmitter) {
  ELineParticleEntity* pLine = scriptparticle::Line(L, 1, 1);
  if (pLine) pLine->Deactivate();
  return 0;
}

// LPESetJoint...(mesh entity, joint name [, on]): on by default.
LUA_NATIVE(LPESetJointNoDraw) {
  scriptparticle::SetJointBit(L, "LPESetJointNoDraw", EJoint::kFLAG_LPNoDraw);
  return 0;
}
LUA_NATIVE(LPESetJointNoDrawSkip) {
  scriptparticle::SetJointBit(L, "LPESetJointNoDrawSkip", EJoint::kFLAG_LPNoDrawSkip);
  return 0;
}
LUA_NATIVE(LPESetJointNoDrawChildren) {
  scriptparticle::SetJointBit(L, "LPESetJointNoDrawChildren", EJoint::kFLAG_LPNoDrawChildren);
  return 0;
}
LUA_NATIVE(LPESetJointFlare) {
  scriptparticle::SetJointBit(L, "LPESetJointFlare", EJoint::kFLAG_LPFlare);
  return 0;
}

// ---------------------------------------------------------------------------
// Affectors, deflectors and table emitters.

namespace scriptparticle {

EParticleAffectorEntity* AffectorArg(lua_State* L, int iIndex) {
  return static_cast<EParticleAffectorEntity*>(
      Lua_LSOToEntity(L, LuaArg(iIndex), false, EParticleAffectorEntity::StaticClass()));
}
EParticleAffectorEntity* Affector(lua_State* L, int iMin, int iMax) {
  if (!_lh_checkArgs(L, iMin, iMax)) return nullptr;
  return AffectorArg(L, 1);
}
ETableEmitterEntity* Table(lua_State* L, int iMin, int iMax) {
  if (!_lh_checkArgs(L, iMin, iMax)) return nullptr;
  return static_cast<ETableEmitterEntity*>(
      Lua_LSOToEntity(L, LuaArg(1), false, ETableEmitterEntity::StaticClass()));
}

// Rows of a table emitter and slots of an affector list that a script may
// address: a larger or negative index is refused, so that no script grows
// a list past what a level could use.
const int kMAX_SCRIPT_INDEX = 255;
bool IndexArg(lua_State* L, int iIndex, unsigned& uOut) {
  const int i = IntArg(L, iIndex);
  if (i < 0 || i > kMAX_SCRIPT_INDEX) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: invalid argument %d", Lua_GetFrameInfo(L), iIndex);
    return false;
  }
  uOut = (unsigned)i;
  return true;
}

// An index for reading: any value; a negative one counts as past the end.
unsigned RowArg(lua_State* L, int iIndex) { return (unsigned)IntArg(L, iIndex); }

// The affector made by a creator, with its script object; nil (the entity
// gone again) when the script object cannot be made.
int FinishAffector(lua_State* L, EParticleAffectorEntity* pAffector, const char* szClass, const char* szName,
                   const char* szNative) {
  if (!pAffector->AttachScript(szClass, szName, nullptr, false, false, true)) {
    pAffector->InternalDelayedDelete();
    delete pAffector;
    lua_pushnil(L);
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: %s error: could not create entity", szNative);
    return 1;
  }
  Lua_PushLSO(L, pAffector->GetScriptObject());
  return 1;
}

// Makes an affector of the kind with both radii and three forces.
int CreateAffector(lua_State* L, const char* szNative, const char* szName, uint32_t dwKind, float r1, float r2,
                   float f1, float f2, float f3, const char* szClass) {
  if (!szName) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: %s error: invalid name", szNative);
    return 0;
  }
  EDomain* pDomain = EmitterDomain(L);
  if (!pDomain) return 0;
  EParticleAffectorEntity* pAffector = EParticleAffectorEntity::Create(pDomain, szName);
  if (!pAffector) return 0;
  pAffector->set(dwKind, r1, r2, f1, f2, f3);
  return FinishAffector(L, pAffector, szClass, szName, szNative);
}

const char* LenientName(lua_State* L, int iIndex) { return lua_isstring(L, iIndex) ? lua_tostring(L, iIndex) : nullptr; }

}  // namespace scriptparticle

// CreateSphericalParticleDeflector(name, radius, force 1, force 2, force 3)
LUA_NATIVE(CreateSphericalParticleDeflector) {
  using namespace scriptparticle;
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  const float r = lua_tonumber(L, 2);
  return CreateAffector(L, "CreateSphericalParticleDeflector", LenientName(L, 1), kPARTICLEDEFLECTOR_SPHERE, r, r,
                        lua_tonumber(L, 3), lua_tonumber(L, 4), lua_tonumber(L, 5), "ParticleEmitter");
}

// CreateCylindricalParticleDeflector(name, second radius, first radius)
LUA_NATIVE(CreateCylindricalParticleDeflector) {
  using namespace scriptparticle;
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  const float fSecond = NumArg(L, 2);
  const float fFirst = NumArg(L, 3);
  return CreateAffector(L, "CreateCylindricalParticleDeflector", szName, kPARTICLEDEFLECTOR_CYLINDER, fFirst, fSecond,
                        0.0f, 0.0f, 0.0f, "dummy");
}

// CreateSphericalParticleAffector(name, radius, force 1, force 2, force 3)
LUA_NATIVE(CreateSphericalParticleAffector) {
  using namespace scriptparticle;
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  const float r = lua_tonumber(L, 2);
  return CreateAffector(L, "CreateSphericalParticleAffector", LenientName(L, 1), kPARTICLEAFFECTOR_SPHERE, r, r,
                        lua_tonumber(L, 3), lua_tonumber(L, 4), lua_tonumber(L, 5), "dummy");
}

// CreateCylindricalParticleAffector(name, radius 1, radius 2, force 1,
// force 2, force 3)
LUA_NATIVE(CreateCylindricalParticleAffector) {
  using namespace scriptparticle;
  if (!_lh_checkArgs(L, 6, 6)) return 0;
  return CreateAffector(L, "CreateCylindricalParticleAffector", LenientName(L, 1), kPARTICLEAFFECTOR_CYLINDER,
                        lua_tonumber(L, 2), lua_tonumber(L, 3), lua_tonumber(L, 4), lua_tonumber(L, 5),
                        lua_tonumber(L, 6), "dummy");
}

// PASetActive(affector, on)
LUA_NATIVE(PASetActive) {
  EParticleAffectorEntity* pAffector = scriptparticle::Affector(L, 2, 2);
  if (pAffector) pAffector->SetActive(scriptparticle::FlagArg(L, 2));
  return 0;
}

// PASetInverse(affector, on): pulls in place of pushing.
LUA_NATIVE(PASetInverse) {
  EParticleAffectorEntity* pAffector = scriptparticle::Affector(L, 2, 2);
  if (!pAffector) return 0;
  if (scriptparticle::FlagArg(L, 2))
    pAffector->m_dwFlags |= kPARTICLEAFFECTOR_INVERSE;
  else
    pAffector->m_dwFlags &= ~(uint32_t)kPARTICLEAFFECTOR_INVERSE;
  return 0;
}

// PASetType(affector, kind): the modifiers stay.
LUA_NATIVE(PASetType) {
  EParticleAffectorEntity* pAffector = scriptparticle::Affector(L, 2, 2);
  if (!pAffector) return 0;
  const uint32_t dwKind = (uint32_t)scriptparticle::IntArg(L, 2);
  if (dwKind > 0xFFFFu) g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: PASetType error: can not set flags with this function");
  pAffector->m_dwFlags = (pAffector->m_dwFlags & 0xFFFF0000u) | dwKind;
  return 0;
}

// PASetFlag(affector, modifier bits [, on]): on by default.
LUA_NATIVE(PASetFlag) {
  EParticleAffectorEntity* pAffector = scriptparticle::Affector(L, 2, 3);
  if (!pAffector) return 0;
  const uint32_t dwBits = (uint32_t)scriptparticle::IntArg(L, 2);
  const bool bOn = lua_gettop(L) < 3 || Lua_ToNumberStrict(L, 3, true) != 0.0f;
  if (dwBits <= 0xFFFFu) g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: PASetFlag error: can not set type with this function");
  if (bOn)
    pAffector->m_dwFlags |= dwBits;
  else
    pAffector->m_dwFlags &= ~dwBits;
  return 0;
}

// PASetDimensions(affector, radius 1, radius 2): a radius of 0 or less has
// the inverse square 1.
LUA_NATIVE(PASetDimensions) {
  EParticleAffectorEntity* pAffector = scriptparticle::Affector(L, 3, 3);
  if (!pAffector) return 0;
  const float r1 = scriptparticle::NumArg(L, 2);
  const float r2 = scriptparticle::NumArg(L, 3);
  pAffector->m_fRadius1 = r1;
  pAffector->m_fRadius2 = r2;
  pAffector->m_fRadius1Sq = r1 * r1;
  pAffector->m_fRadius2Sq = r2 * r2;
  pAffector->m_fInvRadius1Sq = r1 > 0.0f ? 1.0f / pAffector->m_fRadius1Sq : 1.0f;
  pAffector->m_fInvRadius2Sq = r2 > 0.0f ? 1.0f / pAffector->m_fRadius2Sq : 1.0f;
  return 0;
}

// PASetForces(affector, force 1, force 2, force 3)
LUA_NATIVE(PASetForces) {
  EParticleAffectorEntity* pAffector = scriptparticle::Affector(L, 4, 4);
  if (pAffector)
    pAffector->SetStrengths(scriptparticle::NumArg(L, 2), scriptparticle::NumArg(L, 3), scriptparticle::NumArg(L, 4));
  return 0;
}

// PASetTurbulence(affector, x, y, z)
LUA_NATIVE(PASetTurbulence) {
  EParticleAffectorEntity* pAffector = scriptparticle::Affector(L, 4, 4);
  if (pAffector) pAffector->SetTurbulence(scriptparticle::VecArg(L, 2));
  return 0;
}

namespace scriptparticle {
// The emitter of argument 1 and the affector of argument 2; false unless
// both resolve.
bool EmitterAndAffector(lua_State* L, int iMin, int iMax, EParticleEmitterEntity*& pEmitter,
                        EParticleAffectorEntity*& pAffector) {
  pEmitter = Emitter(L, iMin, iMax);
  pAffector = pEmitter ? AffectorArg(L, 2) : nullptr;
  return pAffector != nullptr;
}
}  // namespace scriptparticle

// SetPrimaryAffector(emitter, affector)
LUA_NATIVE(SetPrimaryAffector) {
  EParticleEmitterEntity* pEmitter;
  EParticleAffectorEntity* pAffector;
  if (scriptparticle::EmitterAndAffector(L, 2, 2, pEmitter, pAffector)) pEmitter->setPrimaryParticleAffector(pAffector);
  return 0;
}

// SetSecondaryAffector(emitter, affector)
LUA_NATIVE(SetSecondaryAffector) {
  EParticleEmitterEntity* pEmitter;
  EParticleAffectorEntity* pAffector;
  if (scriptparticle::EmitterAndAffector(L, 2, 2, pEmitter, pAffector))
    pEmitter->setSecondaryParticleAffector(pAffector);
  return 0;
}

// PESetAffector(emitter, affector, slot 0 to 255)
LUA_NATIVE(PESetAffector) {
  EParticleEmitterEntity* pEmitter;
  EParticleAffectorEntity* pAffector;
  if (!scriptparticle::EmitterAndAffector(L, 3, 3, pEmitter, pAffector)) return 0;
  unsigned uSlot;
  if (scriptparticle::IndexArg(L, 3, uSlot)) pEmitter->setParticleAffector(uSlot, pAffector);
  return 0;
}

// PEAddAffector(emitter, affector): the slot it took.
LUA_NATIVE(PEAddAffector) {
  EParticleEmitterEntity* pEmitter;
  EParticleAffectorEntity* pAffector;
  if (!scriptparticle::EmitterAndAffector(L, 2, 2, pEmitter, pAffector)) return 0;
  lua_pushint(L, pEmitter->AddParticleAffector(pAffector));
  return 1;
}

// TESetPE(table, row 0 to 255, emitter): the row is made when missing.
LUA_NATIVE(TESetPE) {
  ETableEmitterEntity* pTable = scriptparticle::Table(L, 3, 3);
  if (!pTable) return 0;
  unsigned uRow;
  if (!scriptparticle::IndexArg(L, 2, uRow)) return 0;
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 3);
  if (pEmitter) (*pTable)[uRow].m_pParticleEmitter = pEmitter;
  return 0;
}

// TEGetPE(table, row): the row's emitter as an entity id, or nothing.
LUA_NATIVE(TEGetPE) {
  ETableEmitterEntity* pTable = scriptparticle::Table(L, 2, 2);
  if (!pTable) return 0;
  const unsigned uRow = scriptparticle::RowArg(L, 2);
  if (uRow >= pTable->GetNumEntries()) return 0;
  EParticleEmitterEntity* pEmitter = (*pTable)[uRow].m_pParticleEmitter;
  if (!pEmitter || pEmitter->IsDead()) return 0;
  lua_pushid(L, pEmitter->GetScriptId());
  return 1;
}

// TESetPA(table, row, slot 0 or 1, affector): rows are not made here.
LUA_NATIVE(TESetPA) {
  ETableEmitterEntity* pTable = scriptparticle::Table(L, 4, 4);
  if (!pTable) return 0;
  const unsigned uRow = scriptparticle::RowArg(L, 2);
  const int iSlot = scriptparticle::IntArg(L, 3);
  EParticleAffectorEntity* pAffector = scriptparticle::AffectorArg(L, 4);
  if (!pAffector || uRow >= pTable->GetNumEntries()) return 0;
  EmitterData& row = (*pTable)[uRow];
  if (iSlot == 0)
    row.m_pAffector0 = pAffector;
  else if (iSlot == 1)
    row.m_pAffector1 = pAffector;
  return 0;
}

// TEGetPA(table, row, slot): the affector's script table, or nothing.
LUA_NATIVE(TEGetPA) {
  ETableEmitterEntity* pTable = scriptparticle::Table(L, 3, 3);
  if (!pTable) return 0;
  const unsigned uRow = scriptparticle::RowArg(L, 2);
  const int iSlot = scriptparticle::IntArg(L, 3);
  if (uRow >= pTable->GetNumEntries()) return 0;
  const EmitterData& row = (*pTable)[uRow];
  EParticleAffectorEntity* pAffector = iSlot != 0 ? row.m_pAffector1 : row.m_pAffector0;
  if (!pAffector || pAffector->IsDead() || !pAffector->GetScriptObject()) return 0;
  return Lua_PushLSO(L, pAffector->GetScriptObject()) ? 1 : 0;
}

// TEKillPE(table, row): the row's emitter is deleted and its affectors'
// script objects removed; the row stays, empty.
LUA_NATIVE(TEKillPE) {
  ETableEmitterEntity* pTable = scriptparticle::Table(L, 2, 2);
  if (!pTable) return 0;
  const unsigned uRow = scriptparticle::RowArg(L, 2);
  if (uRow >= pTable->GetNumEntries()) return 0;
  EmitterData& row = (*pTable)[uRow];
  if (AppWorld()) AppWorld()->DelayedDelete(row.m_pParticleEmitter);
  for (EParticleAffectorEntity* pAffector : {row.m_pAffector0, row.m_pAffector1}) {
    if (!pAffector || pAffector->IsDead()) continue;
    EScriptObject* pObject = pAffector->GetScriptObject();
    if (pObject && EScriptVM::m_spScriptVM) EScriptVM::m_spScriptVM->DelayedRemoveScript(pObject);
  }
  row = EmitterData();
  return 0;
}

namespace scriptparticle {
// The offset setters only make the row; the offsets are not kept.
int SetOffsets(lua_State* L) {
  ETableEmitterEntity* pTable = Table(L, 5, 5);
  if (!pTable) return 0;
  unsigned uRow;
  if (IndexArg(L, 2, uRow)) (void)(*pTable)[uRow];
  return 0;
}
// Three zeros for a row that exists, else nothing.
int GetOffsets(lua_State* L) {
  ETableEmitterEntity* pTable = Table(L, 2, 2);
  if (!pTable || RowArg(L, 2) >= pTable->GetNumEntries()) return 0;
  Lua_PushVector(L, EVec3(0.0f, 0.0f, 0.0f));
  return 3;
}
}  // namespace scriptparticle

LUA_NATIVE(TESetTranslationOffsets) { return scriptparticle::SetOffsets(L); }
LUA_NATIVE(TEGetTranslationOffsets) { return scriptparticle::GetOffsets(L); }
LUA_NATIVE(TESetRotationOffsets) { return scriptparticle::SetOffsets(L); }
LUA_NATIVE(TEGetRotationOffsets) { return scriptparticle::GetOffsets(L); }
