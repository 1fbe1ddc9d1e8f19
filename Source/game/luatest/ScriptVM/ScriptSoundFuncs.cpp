// Sound natives: cues looked up by name, played on entities or without a
// position, and their state.
#include <cstdint>
#include <cstdlib>

#include "Game/GameApp.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptVM.h"
#include "ScriptVM/ScriptWait.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"

// Keeps this family in a build that takes it from a library.
void LinkScript_Sound() {}

namespace scriptsound {

ESoundManager* Manager() { return gGameApp ? gGameApp->m_pSoundManager : nullptr; }

// The cue a sound argument names: an id value as it is, a name looked up
// (slowly), anything else none.
uint32_t FindSound(lua_State* L, int iIndex) {
  if (abs(iIndex) >= 20) return 0;
  if (lua_isid(L, iIndex)) return (uint32_t)lua_toid(L, iIndex);
  if (lua_type(L, iIndex) == LUA_TSTRING) {
    const char* szName = lua_tostring(L, iIndex);
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: argument %d is string (not a handle) - doing slow lookup for '%s'",
                                 Lua_GetFrameInfo(L), iIndex, szName);
    ESoundManager* pManager = Manager();
    return pManager ? pManager->GetSoundCue(szName) : 0;
  }
  return 0;
}

// A number argument truncated toward zero, 0 when absent.
int TruncatedArg(lua_State* L, int iIndex) {
  return lua_gettop(L) >= iIndex ? (int)Lua_ToNumberStrict(L, iIndex, true) : 0;
}

}  // namespace scriptsound

// LoadSound(name): the cue's id; all bits set while sound is off.
LUA_NATIVE(LoadSound) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  if (!szName) {
    g_ErrorManager.TraceMessagef(TT_None, "ERROR: Can't load a null sound.");
    return 0;
  }
  ESoundManager* pManager = scriptsound::Manager();
  lua_pushid(L, pManager && pManager->IsActive() ? pManager->GetSoundCue(szName) : 0xFFFFFFFFu);
  return 1;
}

// PlaySound(entity or nil, sound [, unused [, wait [, skippable [, force]]]]):
// the instance id; with wait set the script thread resumes once the cue has
// stopped (or is skipped).
LUA_NATIVE_BARE(PlaySound) {
  if (!_lh_checkArgs(L, 2, 6)) return 0;
  const int n = lua_gettop(L);
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), true);
  const uint32_t uSound = scriptsound::FindSound(L, 2);
  if (n >= 3) Lua_ToNumberStrict(L, 3, true);
  const int iWait = scriptsound::TruncatedArg(L, 4);
  const int iSkippable = scriptsound::TruncatedArg(L, 5);
  const bool bForce = n >= 6 && Lua_ToNumberStrict(L, 6, true) != 0.0f;
  if (!uSound) return 0;

  const int iLoaded = gGameApp ? gGameApp->GetLevelLoadedState() : 0;
  if (iLoaded != 0 && iLoaded != 2 && iLoaded != 3) {
    g_ErrorManager.TraceMessagef(TT_Error, "%s: Should not play a sound before onPostBeginLevel. Sound id = 0x%08x",
                                 Lua_GetFrameInfo(L), uSound);
    Lua_DoCallStackDump(L, 0, 0);
  }
  ESoundManager* pManager = scriptsound::Manager();
  int iInstance = 0;
  if (pEntity)
    iInstance = pEntity->PlaySoundCue(uSound, false, bForce);
  else if (pManager)
    iInstance = pManager->PlaySoundCue(uSound, 0, false);
  if (pManager && pManager->IsSoundCueInCategory(uSound, kSOUNDCAT_MUSIC)) gGameApp->SetDelayedStartMusic();
  if (pManager && pManager->IsSoundCueInCategory(uSound, kSOUNDCAT_AMBFX)) gGameApp->SetDelayedStartAmbFx();

  if (iWait) {
    // A skippable wait would end on a button press from the second turn on;
    // the game keeps no per-frame press record to skip with yet.
    (void)iSkippable;
    const scriptwait::EWaitEnd end = scriptwait::WaitWhile(L, [uSound] {
      ESoundManager* pPlaying = scriptsound::Manager();
      return pPlaying && pPlaying->SoundCueIsPlaying(uSound);
    });
    if (end != scriptwait::kWAIT_DONE) return 0;
  }
  lua_pushid(L, (lua_Id)iInstance);
  return 1;
}

// IsSoundPlaying(sound): 1 while any instance of the cue plays.
LUA_NATIVE(IsSoundPlaying) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const uint32_t uSound = scriptsound::FindSound(L, 1);
  ESoundManager* pManager = scriptsound::Manager();
  lua_pushnumber(L, pManager && pManager->SoundCueIsPlaying(uSound) ? 1.0f : 0.0f);
  return 1;
}

// StopSound(sound [, entity])
LUA_NATIVE(StopSound) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const uint32_t uSound = scriptsound::FindSound(L, 1);
  EEntity* pEntity = lua_gettop(L) >= 2 ? Lua_LSOToEntity(L, LuaArg(2), true) : nullptr;
  ESoundManager* pManager = scriptsound::Manager();
  if (pManager) pManager->StopSoundCue(uSound, pEntity ? pEntity->GetSoundSource() : 0, 0);
  return 0;
}
