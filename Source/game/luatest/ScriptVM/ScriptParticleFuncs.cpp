// Particle natives: emitters of every kind made by scripts (handed back as
// entity ids), driven, and the settings of how they emit, move, look and
// draw.
#include <climits>
#include <cstdio>
#include <cstring>

#include "DebugServer/TWConsole.h"
#include "Game/GameApp.h"
#include "Lua/lstate.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/MeshEmitterEntity.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/Scene.h"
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

// Truncation toward zero that NaN and out-of-range values survive.
int TruncToInt(float f) {
  if (f != f) return 0;
  if (f >= 2147483648.0f) return INT_MAX;
  if (f < -2147483648.0f) return INT_MIN;
  return (int)f;
}

// A count, index or kind: the number truncated toward zero.
int IntArg(lua_State* L, int iIndex) { return TruncToInt(Lua_ToNumberStrict(L, iIndex, false)); }
int OptIntArg(lua_State* L, int iIndex) {
  return lua_gettop(L) >= iIndex ? TruncToInt(Lua_ToNumberStrict(L, iIndex, true)) : 0;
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
  ESceneManager* pScenes = gGameApp ? gGameApp->GetSceneManager() : nullptr;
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
  if (!pDomain && gGameApp) pDomain = gGameApp->m_pLevelDomain;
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
  if (pEmitter && gGameApp) gGameApp->DelayedDelete(pEmitter);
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
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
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
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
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
