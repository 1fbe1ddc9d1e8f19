// Skeletal and blend animations from scripts: playing, restacking, blending
// out, preloading and querying skeletal animations on mesh entities, and
// starting, stopping and querying their blend animations.
#include <strings.h>

#include <climits>
#include <cstdio>

#include "DebugServer/TWConsole.h"
#include "ScriptVM/LuaHelper.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/List.h"
#include "TWUtil/Profiler.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

namespace script_anim {
// An optional number: its default when absent or nil.
float ReadNumber(lua_State* L, int iIndex, float fDefault) {
  // An omitted argument must be caught here, before the strict read, which is told not to accept
  // nil.
  if (lua_gettop(L) < iIndex || lua_isnil(L, iIndex)) return fDefault;
  return Lua_ToNumberStrict(L, iIndex, false);
}

// An optional flag: on when the number is not 0.
bool ReadFlag(lua_State* L, int iIndex, bool bDefault) {
  if (lua_gettop(L) < iIndex || lua_isnil(L, iIndex)) return bDefault;
  return Lua_ToNumberStrict(L, iIndex, false) != 0.0f;
}

// An optional text; null when absent or not text.
const char* ReadText(lua_State* L, int iIndex) {
  if (lua_gettop(L) < iIndex) return nullptr;
  return Lua_ToStringStrict(L, iIndex, true);
}

// The animations of the mesh's first skeleton, or null.
EList<ESkelAnim*>* FirstSkeletonAnims(EMeshEntity* pEntity) {
  // HasSkeleton is tested before skeleton 0 is fetched. The result points at the skeleton's own
  // list, not at a copy, so it must not be kept beyond the native that asked for it.
  EMesh* pMesh = pEntity->GetMesh();
  if (!pMesh || !pMesh->HasSkeleton()) return nullptr;
  return &pMesh->GetSkeleton(0)->GetSkelAnims();
}

// The newest animation of the first skeleton, searched from the highest
// priority down, of the priority (any when negative) and of the name
// (any when null; compared without folder and case).
ESkelAnim* FindAnim(EList<ESkelAnim*>& anims, int iPriority, const char* szName) {
  // GetPrev returns the entry at pos and steps pos back, so the continues below cannot stall the
  // loop. With priorities 0, 2, 2 from head to tail, a search for 2 returns the last entry, and so
  // does a search for -1; a search for 0 returns the first.
  for (POSITION pos = anims.GetTailPosition(); pos;) {
    ESkelAnim* pAnim = anims.GetPrev(pos);
    if (iPriority >= 0 && pAnim->GetPriority() != iPriority) continue;
    if (szName && strcasecmp(szName, pAnim->GetName()) != 0) continue;
    return pAnim;
  }
  return nullptr;
}

// The skeletal start shared by LoadAnim and LoadPriorityAnim.
int StartAnim(lua_State* L, EMeshEntity* pEntity, const char* szFile, float fBlendTime, bool bLoop,
              const ELoadAnimArgs& args) {
  // The name is checked here for both callers, which read it without testing it. Success returns
  // 1; either failure traces a warning and returns nothing, which a script reads as nil.
  if (!szFile) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: No anim passed", Lua_GetFrameInfo(L));
    return 0;
  }
  if (!pEntity->LoadAnim(szFile, fBlendTime, bLoop, args)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Anim %s failed to load", Lua_GetFrameInfo(L), szFile);
    return 0;
  }
  lua_pushnumber(L, 1.0f);
  return 1;
}

// Preloading shared by PreloadAnim and PreloadAnimData.
void Preload(lua_State* L, const char* szFile, float fBias, unsigned uFlags, bool bTraceNull) {
  // A negative bias only brings a warning; the value is still passed on to the manager.
  if (fBias < 0.0f) g_ErrorManager.TraceMessagef(TT_Warning, "%s: Bad bias %f", Lua_GetFrameInfo(L), fBias);
  if (!szFile) {
    if (bTraceNull) g_ErrorManager.TraceMessagef(TT_Warning, "%s: null anim", Lua_GetFrameInfo(L));
    return;
  }
  // The manager is asked for only once it exists; before that the request is dropped silently.
  if (!EAnimManager::IsCreated()) return;
  EAnimManager::Get()->Preload(szFile, fBias, uFlags);
}

// Stopping shared by StopBlendAnim and StopAllBlendAnims: a time near 0
// unloads, any other stops (and above 0 fades out).
void StopBlends(EMesh* pMesh, const char* szFile, float fTime) {
  if (!pMesh) return;
  // The callers' default of -1 passes the second test and stops the blend, 0.5 passes the first
  // and fades, and 0 falls through to the unload. A NaN fails both tests and unloads too. A null
  // szFile goes through unchanged, which StopAllBlendAnims relies on.
  if (fTime > 0.00001f || fTime < -0.00001f)
    pMesh->stopBlendAnim(szFile, fTime);
  else
    pMesh->unloadBlendAnim(szFile);
}
}  // namespace script_anim

// ---------------------------------------------------------------------------
// Skeletal animations.

LUA_NATIVE(LoadAnim) {
  if (!_lh_checkArgs(L, 2, 6)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const char* szFile = Lua_ToStringStrict(L, 2, false);
  const float fBlend = script_anim::ReadNumber(L, 3, 0.5f);
  const bool bLoop = script_anim::ReadFlag(L, 4, true);
  const bool bRestack = script_anim::ReadFlag(L, 5, false);
  const bool bHold = script_anim::ReadFlag(L, 6, false);
  ELoadAnimArgs args;
  // The fields are written only when their flag is on, so otherwise the defaults of ELoadAnimArgs
  // stand.
  if (bRestack) args.m_iStackPos = 0;
  if (bHold) args.m_bBlendOutAtEnd = true;
  return script_anim::StartAnim(L, pEntity, szFile, fBlend, bLoop, args);
}

LUA_NATIVE(LoadPriorityAnim) {
  if (!_lh_checkArgs(L, 3, 6)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const char* szFile = Lua_ToStringStrict(L, 2, false);
  ELoadAnimArgs args;
  // The priority takes the third place, so blend time and loop flag sit one argument later than in
  // LoadAnim. Fractions are cut toward zero: 2.9 gives priority 2 and -0.5 gives 0.
  args.m_iPriority = Lua_TruncToInt(Lua_ToNumberStrict(L, 3, false));
  const float fBlend = script_anim::ReadNumber(L, 4, 0.5f);
  const bool bLoop = script_anim::ReadFlag(L, 5, true);
  if (script_anim::ReadFlag(L, 6, false)) args.m_bBlendOutAtEnd = true;
  return script_anim::StartAnim(L, pEntity, szFile, fBlend, bLoop, args);
}

LUA_NATIVE(UnLoadPriorityAnim) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const int iPriority = Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  const float fBlendOut = script_anim::ReadNumber(L, 3, 0.5f);
  pEntity->removeAllSkelAnimsWithPriority(iPriority, fBlendOut);
  return 0;
}

LUA_NATIVE(PreloadAnim) {
  if (!_lh_checkArgs(L, 2, 4)) return 0;
  // The file name is argument 2; argument 1 is counted but not read. PreloadAnimData takes the
  // name first.
  const char* szFile = Lua_ToStringStrict(L, 2, false);
  const float fBias = script_anim::ReadNumber(L, 3, 0.0f);
  const bool bCommon = script_anim::ReadFlag(L, 4, false);
  // NoReload is set whatever the script passes, and argument 4 adds Common to it. PreloadAnimData
  // passes no flags and stays silent about a null name, where this native warns.
  const unsigned uFlags = EAnimManager::kFLAG_NoReload | (bCommon ? (unsigned)EAnimManager::kFLAG_Common : 0u);
  script_anim::Preload(L, szFile, fBias, uFlags, true);
  return 0;
}

LUA_NATIVE(PreloadAnimData) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const char* szFile = Lua_ToStringStrict(L, 1, false);
  const float fBias = script_anim::ReadNumber(L, 2, 0.0f);
  script_anim::Preload(L, szFile, fBias, 0u, false);
  return 0;
}

LUA_NATIVE(DisableAllDeltaTransAnims) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  pEntity->DisableAllDeltaTransAnims();
  // The animations are disabled first and the physics' relative animation velocity is cleared
  // after them, as it could otherwise keep the last value. An entity may have no physics.
  if (EPhysics* pPhysics = pEntity->GetPhysics()) pPhysics->ZeroRelAnimVel();
  return 0;
}

LUA_NATIVE(IsPlayingAnim) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const char* szName = script_anim::ReadText(L, 2);
  EList<ESkelAnim*>* pAnims = script_anim::FirstSkeletonAnims(pEntity);
  const ESkelAnim* pAnim = pAnims ? script_anim::FindAnim(*pAnims, -1, szName) : nullptr;
  // The result is 0 when no animation matches, 1 for a one-shot that is still running, and 2 for
  // one that loops or is done. A script must therefore not take every nonzero result as still
  // running. Without a name, the animation nearest the tail of the list decides.
  int iResult = 0;
  if (pAnim) iResult = (pAnim->m_bLoop || pAnim->IsDone()) ? 2 : 1;
  lua_pushint(L, iResult);
  return 1;
}

LUA_NATIVE(GetAnimCompletion) {
  if (!_lh_checkArgs(L, 1, 4)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  // An omitted priority means 0, not any: only animations of priority 0 are then searched. A
  // script passes a negative whole number such as -1 to search them all.
  const int iPriority = Lua_TruncToInt(script_anim::ReadNumber(L, 2, 0.0f));
  const char* szName = script_anim::ReadText(L, 3);
  const bool bFrames = script_anim::ReadFlag(L, 4, false);
  EList<ESkelAnim*>* pAnims = script_anim::FirstSkeletonAnims(pEntity);
  const ESkelAnim* pAnim = pAnims ? script_anim::FindAnim(*pAnims, iPriority, szName) : nullptr;
  if (!pAnim)
    lua_pushnil(L);
  else
    lua_pushnumber(L, bFrames ? pAnim->GetFrame() : pAnim->GetFramePct());
  return 1;
}

LUA_NATIVE(SetAnimCompletion) {
  if (!_lh_checkArgs(L, 3, 4)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const char* szName = Lua_ToStringStrict(L, 2, false);
  const float fValue = Lua_ToNumberStrict(L, 3, false);
  const bool bFrames = script_anim::ReadFlag(L, 4, false);
  EList<ESkelAnim*>* pAnims = script_anim::FirstSkeletonAnims(pEntity);
  // A mesh without a skeleton gives nil as a result, while a skeleton without a matching animation
  // falls through and gives no result.
  if (!pAnims) {
    lua_pushnil(L);
    return 1;
  }
  // Only one animation is moved: if several share the name, it is the first met from the tail,
  // whatever its priority.
  if (ESkelAnim* pAnim = script_anim::FindAnim(*pAnims, -1, szName)) {
    if (bFrames)
      pAnim->SetFrame(fValue);
    else
      pAnim->SetFramePct(fValue);
  }
  return 0;
}

LUA_NATIVE(GetCurrentAnimName) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const ESkelAnim* pBest = nullptr;
  if (EList<ESkelAnim*>* pAnims = script_anim::FirstSkeletonAnims(pEntity)) {
    // Starting below 0 lets an animation of weight 0 be chosen when nothing weighs more. The
    // comparison is strict, so equal weights go to the one nearer the tail: with 0.5, 0.5, 0.2
    // from head to tail, the middle one wins.
    float fBest = -1.0f;
    for (POSITION pos = pAnims->GetTailPosition(); pos;) {
      const ESkelAnim* pAnim = pAnims->GetPrev(pos);
      if (pAnim->m_fEffectiveWeight > fBest) {
        fBest = pAnim->m_fEffectiveWeight;
        pBest = pAnim;
      }
    }
  }
  // No skeleton or no animation gives an empty text, so a script with a valid entity gets text,
  // not nil.
  lua_pushstring(L, pBest ? pBest->GetName() : "");
  return 1;
}

// ---------------------------------------------------------------------------
// Blend animations.

LUA_NATIVE(LoadBlendAnim) {
  if (!_lh_checkArgs(L, 3, 5)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const char* szFile = Lua_ToStringStrict(L, 2, false);
  const bool bLoop = Lua_ToNumberStrict(L, 3, false) != 0.0f;
  const bool bReplace = script_anim::ReadFlag(L, 4, false);
  const float fBlendIn = script_anim::ReadNumber(L, 5, 0.0f);
  // Tested after the arguments are read but before the mesh is used; this path returns nothing,
  // unlike a failed load, which returns 1.
  if (!szFile) return 0;

  EMesh* pMesh = pEntity->GetMesh();
  const int64_t iStart = Profile_GetTimestamp();
  // A missing mesh leaves bLoaded false and is reported below like a failed load.
  const bool bLoaded = pMesh && pMesh->loadBlendAnim(szFile, bLoop, bReplace, nullptr, fBlendIn, true, false);
  const double fSeconds = Profile_TimestampsToSeconds(Profile_GetTimestamp() - iStart);
  // The limit is in seconds: a load of 0.06 is traced, one of 0.04 is not. Only loadBlendAnim lies
  // between the two timestamps, and a failed load is timed as well.
  if (fSeconds > 0.05) {
    const char* szEntity = pEntity->GetName();
    g_ErrorManager.TraceMessagef(TT_Warning, "LoadBlendAnim: %s on %s took %lf secs", szFile,
                                 szEntity ? szEntity : "nothing(\?\?\?)", fSeconds);
  }
  // An empty name has still gone through the load above, but its failure is not printed.
  if (!szFile[0]) {
    lua_pushnumber(L, 1.0f);
    return 1;
  }
  if (!bLoaded) {
    char szLine[256];
    // snprintf cuts the line to the buffer, so a long file name is shortened rather than
    // overrunning it. The script still gets 1 and cannot tell the failure from the result.
    snprintf(szLine, sizeof(szLine), "Error: failed to load blendanim %s", szFile);
    SingletonTWConsole::AddString(szLine);
  }
  lua_pushnumber(L, 1.0f);
  return 1;
}

LUA_NATIVE(StopBlendAnim) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  // Nil is accepted here and the name is not tested before it goes to StopBlends.
  const char* szFile = Lua_ToStringStrict(L, 2, true);
  const float fTime = script_anim::ReadNumber(L, 3, -1.0f);
  script_anim::StopBlends(pEntity->GetMesh(), szFile, fTime);
  lua_pushnumber(L, 1.0f);
  return 1;
}

LUA_NATIVE(StopAllBlendAnims) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const float fTime = script_anim::ReadNumber(L, 2, -1.0f);
  script_anim::StopBlends(pEntity->GetMesh(), nullptr, fTime);
  lua_pushnumber(L, 1.0f);
  return 1;
}

LUA_NATIVE(GetBlendAnimCompletion) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const char* szFile = Lua_ToStringStrict(L, 2, false);
  EMesh* pMesh = pEntity->GetMesh();
  // Without a mesh or a name the answer is 1 rather than nil, so a valid entity gives the script a
  // number.
  lua_pushnumber(L, (pMesh && szFile) ? pMesh->GetBlendAnimCompletion(szFile) : 1.0f);
  return 1;
}

// Does nothing and returns nothing, but its registration keeps the name callable: calling a global
// that does not exist is a script error.
LUA_NATIVE(PurgeBlends) { return 0; }
