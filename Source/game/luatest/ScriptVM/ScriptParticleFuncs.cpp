// Particle natives: emitters made by scripts (handed back as entity ids),
// switched on and off, and the settings of how they emit and look.
#include <cstdio>
#include <cstring>

#include "Game/GameApp.h"
#include "Lua/lstate.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/GameTexture.h"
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

// Where an emitter made by the running script object goes: its mesh
// entity's domain, else the level's.
EDomain* EmitterDomain(lua_State* L) {
  EMeshEntity* pMesh = L->scriptObject ? L->scriptObject->GetMeshEntity() : nullptr;
  if (pMesh && pMesh->GetOwnerDomain()) return pMesh->GetOwnerDomain();
  ESceneManager* pScenes = gGameApp ? gGameApp->GetSceneManager() : nullptr;
  EDomain* pRoot = pScenes ? pScenes->GetDefaultSceneRootDomain() : nullptr;
  return pRoot ? pRoot->FindDomain("Level") : nullptr;
}

}  // namespace scriptparticle

// CreateParticleEmitter(name, max particles [, initial particles]): the new
// emitter's entity id.
LUA_NATIVE(CreateParticleEmitter) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  const int iMax = (int)Lua_ToNumberStrict(L, 2, false);
  const int iInitial = lua_gettop(L) >= 3 ? (int)Lua_ToNumberStrict(L, 3, true) : 0;
  if (!szName || !*szName) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: creating unnamed emitter", Lua_GetFrameInfo(L));
    szName = scriptparticle::NextUnnamedName();
  }
  EDomain* pDomain = scriptparticle::EmitterDomain(L);
  if (!pDomain) return 0;  // no level to put it in
  EParticleEmitterEntity* pEmitter = EParticleEmitterEntity::Create(pDomain, szName);
  if (!pEmitter) return 0;
  pEmitter->SetMaxParticles(iMax);
  if (iInitial != 0) pEmitter->SetInitialParticles(iInitial);
  lua_pushid(L, pEmitter->GetScriptId());
  return 1;
}

// PESetActive(emitter, on)
LUA_NATIVE(PESetActive) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  pEmitter->SetActive(Lua_ToNumberStrict(L, 2, false) != 0.0f);
  return 0;
}

LUA_NATIVE(PEGetActive) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  lua_pushnumber(L, pEmitter->GetActive() ? 1.0f : 0.0f);
  return 1;
}

LUA_NATIVE(PEGetNumActiveParticles) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  lua_pushint(L, pEmitter->GetNumActiveParticles());
  return 1;
}

// PESetParticlesPerSec(emitter, min, max)
LUA_NATIVE(PESetParticlesPerSec) {
  if (lua_gettop(L) != 3) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM Usage: PESetParticlesPerSec(lua_obj,fMin,fMax);");
    return 0;
  }
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  pEmitter->SetMinParticlesPerSec(Lua_ToNumberStrict(L, 2, false));
  pEmitter->SetMaxParticlesPerSec(Lua_ToNumberStrict(L, 3, false));
  return 0;
}

// PESetParticleLifetime(emitter, min [, max])
LUA_NATIVE(PESetParticleLifetime) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  const float fMin = Lua_ToNumberStrict(L, 2, false);
  const float fMax = lua_gettop(L) >= 3 ? Lua_ToNumberStrict(L, 3, true) : fMin;
  pEmitter->SetParticleLifetime(fMin, fMax);
  return 0;
}

// PESetParticleSpeed(emitter, min, max)
LUA_NATIVE(PESetParticleSpeed) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  pEmitter->SetParticleSpeed(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false));
  return 0;
}

// PESetConeAngle(emitter, inner, outer): degrees.
LUA_NATIVE(PESetConeAngle) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  pEmitter->SetConeAngle(Lua_ToNumberStrict(L, 2, false) * 0.017453292f, Lua_ToNumberStrict(L, 3, false) * 0.017453292f);
  return 0;
}

// PESetParticleSize(emitter, min, max)
LUA_NATIVE(PESetParticleSize) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  pEmitter->SetParticleStartSize(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false));
  return 0;
}

// PESetStartColor(emitter, red, green, blue, alpha): 0 to 255.
LUA_NATIVE(PESetStartColor) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  if (!pEmitter) return 0;
  const EVec4 c = Lua_ToColor(L, 2, false);
  pEmitter->SetStartColor(c.x, c.y, c.z, c.w);
  return 0;
}

// PESetTexture(emitter, texture id or name [, lock]): a name not loaded yet
// is loaded.
LUA_NATIVE(PESetTexture) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EParticleEmitterEntity* pEmitter = scriptparticle::EmitterArg(L, 1);
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  const bool bLock = lua_gettop(L) >= 3 && Lua_ToNumberStrict(L, 3, true) != 0.0f;
  if (!pEmitter || !pTextures) return 0;
  EGameTexture* pTexture = nullptr;
  if (lua_type(L, 2) == LUA_TSTRING) {
    const char* szName = lua_tostring(L, 2);
    pTexture = pTextures->FindTextureByName(szName);
    if (!pTexture) pTexture = pTextures->GetTexture(pTextures->AddTexture(szName, 0, nullptr));
  } else if (lua_isid(L, 2)) {
    pTexture = pTextures->GetTexture((unsigned)lua_toid(L, 2));
  }
  if (!pTexture) return 0;
  if (bLock) pTexture->m_dwFlags |= kGAMETEXTURE_LOCKED;
  pEmitter->SetTexture(pTexture->m_id);
  return 0;
}
