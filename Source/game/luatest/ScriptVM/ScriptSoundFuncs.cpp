// Sound natives: cues looked up by name, played on entities or without a
// position, voiced lines with their lip-sync or babble animation, waits
// until a cue ends, and the sound manager's categories, trigger variables,
// listener and banks.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "DebugServer/TWConsole.h"
#include "Game/AppInput.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppSound.h"
#include "Game/AppWorld.h"
#include "Game/ScreenOverlays.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptVM.h"
#include "ScriptVM/ScriptWait.h"
#include "DirectX/SDLInput.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/Profiler.h"
#include "VERirezo/EBlendAnimManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"

// Keeps this family in a build that takes it from a library.
void LinkScript_Sound() {}

namespace scriptsound {

// Fetched afresh at each use and null until the application's managers exist, so callers test the
// result. The waits below call it again at each check instead of holding a pointer across script
// turns.
ESoundManager* Manager() { return AppManagers() ? AppManagers()->m_pSoundManager : nullptr; }

// The cue a sound argument names: an id value as it is, a name looked up
// (slowly), anything else none.
uint32_t FindSound(lua_State* L, int iIndex) {
  // An index of 20 or more in either direction is taken as naming no argument and gives 0, the
  // value the play natives refuse.
  if (abs(iIndex) >= 20) return 0;
  if (lua_isid(L, iIndex)) return (uint32_t)lua_toid(L, iIndex);
  if (lua_type(L, iIndex) == LUA_TSTRING) {
    const char* szName = lua_tostring(L, iIndex);
    // The trace carries the calling script's frame, which shows where a name is passed in place of
    // an id from LoadSound.
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: argument %d is string (not a handle) - doing slow lookup for '%s'",
                                 Lua_GetFrameInfo(L), iIndex, szName);
    ESoundManager* pManager = Manager();
    return pManager ? pManager->GetSoundCue(szName) : 0;
  }
  return 0;
}

// A number argument truncated toward zero, 0 when absent.
int TruncatedArg(lua_State* L, int iIndex) {
  // Absence is judged by the argument count alone. Truncation matters for arguments used as
  // switches: a wait of 0.5 becomes 0 and does not wait, while FlagArg would read the same 0.5 as
  // true.
  return lua_gettop(L) >= iIndex ? Lua_TruncToInt(Lua_ToNumberStrict(L, iIndex, true)) : 0;
}

// An optional flag: the default when absent, else true when not 0.
bool FlagArg(lua_State* L, int iIndex, bool bDefault) {
  // Only a shorter argument list gives the default. A nil that is passed counts as present and
  // goes through the number conversion instead.
  if (lua_gettop(L) < iIndex) return bDefault;
  return Lua_ToNumberStrict(L, iIndex, true) != 0.0f;
}

// A category argument: nil is traced and refused; a number outside the
// manager's categories (0 to 11) is refused without a trace, since its
// tables hold no more.
bool CategoryNotNil(lua_State* L, int iIndex) {
  // Callers ask this before TruncatedArg, which turns an absent argument into 0. Since 0 is itself
  // a valid category, a forgotten argument would otherwise act on that category.
  if (lua_gettop(L) >= iIndex && !lua_isnil(L, iIndex)) return true;
  g_ErrorManager.TraceMessagef(TT_None, "%s: invalid argument %d", Lua_GetFrameInfo(L), iIndex);
  return false;
}
// Tested before each cast to SOUNDCATEGORY: 0 and 11 pass, -1 and 12 do not.
bool ValidCategory(int iCategory) { return iCategory >= 0 && iCategory < kNUM_SOUNDCATEGORIES; }

// The path of a voiced line's lip-sync animation: in a folder named by the
// line's first two letters for the player and for DivuRoz, else flat.
// False (no path) without a set or a line name.
bool LipSyncPath(const char* szSet, const char* szLine, EEntity* pSpeaker, char (&szPath)[255]) {
  if (!szSet || !szLine) return false;
  // The set name is compared without regard to case, but goes into the path spelled as the caller
  // gave it. A null speaker can still get the folder through the set name.
  const bool bFolder = (pSpeaker && AppWorld() && pSpeaker == AppWorld()->GetPlayer()) || !strcasecmp(szSet, "divuroz");
  // Line "ab12" of set "divuroz" gives Anims/divuroz/LipSync/ab/ab12.pba; for another set and a
  // speaker who is not the player there is no "ab" folder. A one-letter line stays flat, because
  // its second character is the terminator, which would end the path in the middle.
  if (bFolder && strlen(szLine) >= 2)
    snprintf(szPath, sizeof(szPath), "Anims/%s/LipSync/%c%c/%s.pba", szSet, szLine[0], szLine[1], szLine);
  else
    snprintf(szPath, sizeof(szPath), "Anims/%s/LipSync/%s.pba", szSet, szLine);
  return true;
}

// Whether this turn's input asks to skip the line: an A press, or a line
// the global input step already took off the screen.
bool SkipRequested() {
  // Without an input object nothing counts as a skip, not even the dialog flag.
  return AppInput() && (AppInput()->m_Input.m_aButtonPressed[kBUTTON_A] || AppSound()->m_bDialogSkipped);
}
// Uses up the A press, so that a later check in the same turn, such as the wait of a following
// line, does not take it as a second skip. The dialog-skipped flag is left as it is.
void ClearSkipPress() {
  if (AppInput()) AppInput()->m_Input.m_aButtonPressed[kBUTTON_A] = 0;
}
// Clears all dialogue on screen, not just the line that belongs to the skipped cue. Does nothing
// until the display manager exists.
void DeleteLinesOnScreen() {
  if (AppManagers() && AppManagers()->m_pSayLineDisplayManager)
    AppManagers()->m_pSayLineDisplayManager->DeleteAllDialog(false);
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
  // The value given while sound is off is not 0, so the play natives do not refuse it as a missing
  // sound and scripts run on as usual. With sound on, the id comes from the cue's name.
  lua_pushid(L, pManager && pManager->IsActive() ? pManager->GetSoundCue(szName) : 0xFFFFFFFFu);
  return 1;
}

// GetSoundName(sound): the cue's name, "Unknown" while sound is off.
LUA_NATIVE(GetSoundName) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const uint32_t uSound = scriptsound::FindSound(L, 1);
  if (!uSound) {
    SingletonTWConsole::AddStringf("ScriptVM: Invalid sound handle ");
    return 0;
  }
  ESoundManager* pManager = scriptsound::Manager();
  // A null name from the manager ends as "Unknown" too, so a nonzero handle gives a string in each
  // case.
  const char* szName = pManager && pManager->IsActive() ? pManager->GetCueName(uSound) : nullptr;
  lua_pushstring(L, szName ? szName : "Unknown");
  return 1;
}

// PlaySoundWithBabble(set, speaker or nil, sound [, line [, wait
// [, non-positional [, skippable [, blend seconds]]]]]): plays a voiced line
// with its lip-sync animation on the speaker's face, or the set's looping
// babble when the line has none; gives the instance id and 1 when the
// lip-sync animation plays, else 0.
LUA_NATIVE_BARE(PlaySoundWithBabble) {
  // The steps run in order: read the arguments, choose and load the face animation, start the
  // sound, wait if asked, then push the two results. The animation comes first because whether it
  // loaded decides how the sound is started.
  if (!_lh_checkArgs(L, 3, 8)) return 0;
  const int n = lua_gettop(L);
  const char* szSet = Lua_ToStringStrict(L, 1, false);
  EMeshEntity* pSpeaker = Lua_LSOToMeshEntity(L, LuaArg(2), true);
  const uint32_t uSound = scriptsound::FindSound(L, 3);
  const char* szLine = n >= 4 ? Lua_ToStringStrict(L, 4, true) : nullptr;
  const int iWait = scriptsound::TruncatedArg(L, 5);
  const bool bNonPositional = scriptsound::FlagArg(L, 6, false);
  const int iSkippable = scriptsound::TruncatedArg(L, 7);
  const float fBlend = n >= 8 ? Lua_ToNumberStrict(L, 8, true) : 0.0f;
  // Checked after all arguments are read, so a call without a valid sound still has its other
  // arguments converted, but starts no animation and gives no results.
  if (!uSound) return 0;

  int iInstance = 0;
  bool bLipSync = false;
  // Declared outside the manager block's inner steps because the skip handler needs the same path
  // again to stop the animation.
  char szLipSync[255] = "";
  ESoundManager* pManager = scriptsound::Manager();
  if (pManager) {
    EMesh* pMesh = pSpeaker ? pSpeaker->GetMesh() : nullptr;
    const int64_t t0 = Profile_GetTimestamp();
    // Without a line name there is no path and the load is not tried. Both that case and a failed
    // load leave bLipSync false, which leads to the babble below.
    if (pMesh && scriptsound::LipSyncPath(szSet, szLine, pSpeaker, szLipSync))
      bLipSync = pMesh->loadBlendAnim(szLipSync, false, false, nullptr, fBlend, true, true);
    // The fallback needs the set name to build its path. With a mesh but no set, the sound plays
    // without either animation being loaded here.
    if (pMesh && !bLipSync && szSet) {
      char szBabble[255];
      snprintf(szBabble, sizeof(szBabble), "Anims/%s/Babble.pba", szSet);
      if (pMesh->loadBlendAnim(szBabble, true, false, nullptr, fBlend, false, false))
        g_ErrorManager.TraceMessagef(TT_Warning, "Using autobabble on %s for line %s", pSpeaker->GetName(),
                                     szLine ? szLine : "");
      // The speaker is given the cached babble as its automatic blend animation. The warning above
      // depends on the load's result; this step does not.
      if (EBlendAnimManager* pBlends = AppManagers()->GetBlendAnimManager())
        pSpeaker->setAutoBlendAnim(pBlends->getBlendAnimCacheRef(szBabble));
    }
    const int64_t t1 = Profile_GetTimestamp();
    if (pSpeaker) {
      // The last argument is the one PlaySound fills from its force flag; a lip-synced line sets
      // it. Without lip-sync the speaker's babble variant starts the sound instead.
      iInstance = bLipSync ? pSpeaker->PlaySoundCue(uSound, bNonPositional, true)
                           : pSpeaker->PlaySoundCueWithBabble(uSound, bNonPositional);
      // A non-positional instance is linked to the speaker explicitly here, using the instance id
      // just returned, so this has to follow the play call.
      if (bNonPositional) pManager->AssociateEntityWithInstance(pSpeaker, (uint32_t)iInstance);
    } else {
      // With no speaker the cue goes to source 0, which stands for no entity, and the
      // non-positional argument plays no part.
      iInstance = pManager->PlaySoundCue(uSound, 0, true);
    }
    const int64_t t2 = Profile_GetTimestamp();
    // Warns when loading and starting together take more than 50 ms. For example 0.04 s of blend
    // and 0.02 s of sound make 0.06 s and are traced, with each share shown.
    if (Profile_TimestampsToSeconds(t2 - t0) > 0.05)
      g_ErrorManager.TraceMessagef(TT_Warning, "PlaySoundWithBabble: %s on %s took %lf secs (%lf blend, %lf sound)",
                                   szLine ? szLine : "UnknownSound", pSpeaker ? pSpeaker->GetName() : "nothing(?" "?" "?)",
                                   Profile_TimestampsToSeconds(t2 - t0), Profile_TimestampsToSeconds(t1 - t0),
                                   Profile_TimestampsToSeconds(t2 - t1));

    if (iWait) {
      // The speaker is found again at each turn: it may be gone by then.
      const uint32_t uSpeaker = pSpeaker ? pSpeaker->GetScriptId() : 0;
      // The first function says whether to keep waiting, the second whether a skip ends the wait
      // early. The second captures by reference, which works because WaitWhile gives its result
      // back here while these locals still exist.
      const scriptwait::EWaitEnd end = scriptwait::WaitWhile(
          L,
          [uSound] {
            ESoundManager* pPlaying = scriptsound::Manager();
            // The wait follows the cue, not the instance started above, so another playing
            // instance of the same cue prolongs it. If the manager goes away the answer is false
            // and the wait ends.
            return pPlaying && pPlaying->SoundCueIsPlaying(uSound);
          },
          [&] {
            if (!iSkippable || !scriptsound::SkipRequested()) return false;
            // The zeros name no particular source or instance, as in StopSound without an entity.
            if (ESoundManager* pPlaying = scriptsound::Manager()) pPlaying->StopSoundCue(uSound, 0, 0);
            scriptsound::DeleteLinesOnScreen();
            scriptsound::ClearSkipPress();
            if (bLipSync) {
              EEntity* pNow = uSpeaker ? EEntity::FromScriptId(uSpeaker) : nullptr;
              // The type is tested before the cast, since the id alone does not show that the
              // entity found is a mesh entity.
              EMesh* pNowMesh = pNow && pNow->IsMeshEntity() ? static_cast<EMeshEntity*>(pNow)->GetMesh() : nullptr;
              if (pNowMesh) pNowMesh->stopBlendAnim(szLipSync, -1.0f);
              // Cleared even if the speaker is gone, so the second result does not report an
              // animation for a line that was skipped.
              bLipSync = false;
            }
            return true;
          });
      if (end == scriptwait::kWAIT_YIELD_FAILED)
        g_ErrorManager.TraceMessagef(TT_Warning, "Couldn't yield thread in blocking PlaySound, aborting");
      // Any end other than done returns no results, so the script gets neither the instance id nor
      // the lip-sync number.
      if (end != scriptwait::kWAIT_DONE) return 0;
    }
  }
  // Without a sound manager this still pushes two results, both 0, so callers that expect a pair
  // keep working.
  lua_pushid(L, (lua_Id)iInstance);
  lua_pushnumber(L, bLipSync ? 1.0f : 0.0f);
  return 2;
}

// StopBabbleForLine(speaker, set, line): stops the line's lip-sync
// animation at once.
LUA_NATIVE(StopBabbleForLine) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EMeshEntity* pSpeaker = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  const char* szSet = Lua_ToStringStrict(L, 2, false);
  const char* szLine = Lua_ToStringStrict(L, 3, false);
  EMesh* pMesh = pSpeaker ? pSpeaker->GetMesh() : nullptr;
  char szPath[255];
  // The path is rebuilt by the rule that PlaySoundWithBabble uses, so speaker, set and line must
  // match that call; the player's folder depends on the speaker. The looping babble and the sound
  // itself are not touched.
  if (pMesh && scriptsound::LipSyncPath(szSet, szLine, pSpeaker, szPath)) pMesh->stopBlendAnim(szPath, -1.0f);
  return 0;
}

// PlaySound(entity or nil, sound [, unused [, wait [, skippable [, force]]]]):
// the instance id; with wait set the script thread resumes once the cue has
// stopped (or is skipped).
LUA_NATIVE_BARE(PlaySound) {
  if (!_lh_checkArgs(L, 2, 6)) return 0;
  const int n = lua_gettop(L);
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), true);
  const uint32_t uSound = scriptsound::FindSound(L, 2);
  // The value is dropped, but the argument keeps its place so that wait, skippable and force stay
  // fourth, fifth and sixth.
  if (n >= 3) Lua_ToNumberStrict(L, 3, true);
  const int iWait = scriptsound::TruncatedArg(L, 4);
  const int iSkippable = scriptsound::TruncatedArg(L, 5);
  const bool bForce = n >= 6 && Lua_ToNumberStrict(L, 6, true) != 0.0f;
  if (!uSound) return 0;

  const int iLoaded = AppLevel() ? AppLevel()->GetLevelLoadedState() : 0;
  // States 0, 2 and 3 pass quietly and a missing level counts as 0. Any other state, such as 1, is
  // traced with a call stack, but the sound is still played.
  if (iLoaded != 0 && iLoaded != 2 && iLoaded != 3) {
    g_ErrorManager.TraceMessagef(TT_Error, "%s: Should not play a sound before onPostBeginLevel. Sound id = 0x%08x",
                                 Lua_GetFrameInfo(L), uSound);
    Lua_DoCallStackDump(L, 0, 0);
  }
  ESoundManager* pManager = scriptsound::Manager();
  int iInstance = 0;
  // An entity plays the cue itself and receives the force flag. Without one the cue goes to source
  // 0 and the flag is not used.
  if (pEntity)
    iInstance = pEntity->PlaySoundCue(uSound, false, bForce);
  else if (pManager)
    iInstance = pManager->PlaySoundCue(uSound, 0, false);
  // The two tests are independent, so a cue that belongs to both categories makes both calls. They
  // come before the wait, so they are not held back until the cue ends.
  if (pManager && pManager->IsSoundCueInCategory(uSound, kSOUNDCAT_MUSIC)) AppSound()->SetDelayedStartMusic();
  if (pManager && pManager->IsSoundCueInCategory(uSound, kSOUNDCAT_AMBFX)) AppSound()->SetDelayedStartAmbFx();

  if (iWait) {
    // Waits on the cue as PlaySoundWithBabble does, but has no animation to stop and does not
    // trace a failed yield. Both functions capture plain values, so nothing here refers to the
    // entity.
    const scriptwait::EWaitEnd end = scriptwait::WaitWhile(
        L,
        [uSound] {
          ESoundManager* pPlaying = scriptsound::Manager();
          return pPlaying && pPlaying->SoundCueIsPlaying(uSound);
        },
        [uSound, iSkippable] {
          if (!iSkippable || !scriptsound::SkipRequested()) return false;
          scriptsound::DeleteLinesOnScreen();
          if (ESoundManager* pPlaying = scriptsound::Manager()) pPlaying->StopSoundCue(uSound, 0, 0);
          scriptsound::ClearSkipPress();
          return true;
        });
    // The instance id is returned only when the wait ends as done; otherwise the script gets
    // nothing.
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
  // A missing manager reads as not playing, so a call with the right argument count gives a number
  // either way.
  lua_pushnumber(L, pManager && pManager->SoundCueIsPlaying(uSound) ? 1.0f : 0.0f);
  return 1;
}

// StopSound(sound [, entity])
LUA_NATIVE(StopSound) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const uint32_t uSound = scriptsound::FindSound(L, 1);
  EEntity* pEntity = lua_gettop(L) >= 2 ? Lua_LSOToEntity(L, LuaArg(2), true) : nullptr;
  ESoundManager* pManager = scriptsound::Manager();
  // A missing or nil entity passes source 0, which limits the stop to no particular source. The
  // instance is left at 0 too; StopSoundInstance is the native that fills it.
  if (pManager) pManager->StopSoundCue(uSound, pEntity ? pEntity->GetSoundSource() : 0, 0);
  return 0;
}

// StopSoundsOnEntity(entity): every sound on the entity's source.
LUA_NATIVE(StopSoundsOnEntity) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (pEntity && scriptsound::Manager()) pEntity->StopSounds();
  return 0;
}

// StopSoundInstance(sound, instance): that one instance.
LUA_NATIVE(StopSoundInstance) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const uint32_t uSound = scriptsound::FindSound(L, 1);
  const uint32_t uInstance = (uint32_t)lua_toid(L, 2);
  // Both ids go along, so the script has to pass the cue as well as the instance id it got from a
  // play native.
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->StopSoundCue(uSound, 0, uInstance);
  return 0;
}

LUA_NATIVE(StopAllSounds) {
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->StopAll();
  return 0;
}

// SoundStopCategory(category)
LUA_NATIVE(SoundStopCategory) {
  // The order of the tests is kept by the category natives: argument count, then nil, then range
  // after truncation. A category out of range is ignored without a result.
  if (!_lh_checkArgs(L, 1, 1) || !scriptsound::CategoryNotNil(L, 1)) return 0;
  const int iCategory = scriptsound::TruncatedArg(L, 1);
  ESoundManager* pManager = scriptsound::Manager();
  if (pManager && scriptsound::ValidCategory(iCategory)) pManager->StopCategory((SOUNDCATEGORY)iCategory);
  return 0;
}

// Muting by output kind is not done on this platform.
LUA_NATIVE(SoundMuteAll) { return 0; }
LUA_NATIVE(SoundMute2D) { return 0; }
LUA_NATIVE(SoundMute3D) { return 0; }
LUA_NATIVE(SoundMuteNone) { return 0; }

// SoundVolumeCategory(category, volume [, fade seconds])
LUA_NATIVE(SoundVolumeCategory) {
  if (!_lh_checkArgs(L, 2, 3) || !scriptsound::CategoryNotNil(L, 1)) return 0;
  const int iCategory = scriptsound::TruncatedArg(L, 1);
  const float fVolume = Lua_ToNumberStrict(L, 2, false);
  // A missing fade is 0 seconds. The volume is handed on as given, with no limit applied here.
  const float fFade = lua_gettop(L) >= 3 ? Lua_ToNumberStrict(L, 3, true) : 0.0f;
  ESoundManager* pManager = scriptsound::Manager();
  if (pManager && scriptsound::ValidCategory(iCategory))
    pManager->SetDesiredCategoryVolume((SOUNDCATEGORY)iCategory, fVolume, fFade);
  return 0;
}

// SoundSetDucking(flag): read, no effect.
LUA_NATIVE(SoundSetDucking) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  Lua_ToNumberStrict(L, 1, false);
  return 0;
}

LUA_NATIVE(FXVolume) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fVolume = Lua_ToNumberStrict(L, 1, false);
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->SetFXVolume(fVolume, 0);
  return 0;
}

LUA_NATIVE(VoiceVolume) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fVolume = Lua_ToNumberStrict(L, 1, false);
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->SetVoiceVolume(fVolume, 0);
  return 0;
}

LUA_NATIVE(MusicVolume) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fVolume = Lua_ToNumberStrict(L, 1, false);
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->SetMusicVolume(fVolume, 0);
  return 0;
}

// SoundMuteCategory(category [, fade seconds]); 11 mutes every category.
LUA_NATIVE(SoundMuteCategory) {
  if (!_lh_checkArgs(L, 1, 2) || !scriptsound::CategoryNotNil(L, 1)) return 0;
  const int iCategory = scriptsound::TruncatedArg(L, 1);
  const float fFade = lua_gettop(L) >= 2 ? Lua_ToNumberStrict(L, 2, true) : 0.0f;
  ESoundManager* pManager = scriptsound::Manager();
  // Category 11 passes the range test like the others, so muting everything needs no separate
  // branch here.
  if (pManager && scriptsound::ValidCategory(iCategory)) pManager->MuteCategory((SOUNDCATEGORY)iCategory, fFade);
  return 0;
}

// SoundUnmuteCategory(category [, unused])
LUA_NATIVE(SoundUnmuteCategory) {
  if (!_lh_checkArgs(L, 1, 2) || !scriptsound::CategoryNotNil(L, 1)) return 0;
  const int iCategory = scriptsound::TruncatedArg(L, 1);
  // Accepts the same arguments as SoundMuteCategory, but the second has no influence on the
  // unmute.
  if (lua_gettop(L) >= 2) Lua_ToNumberStrict(L, 2, true);
  ESoundManager* pManager = scriptsound::Manager();
  if (pManager && scriptsound::ValidCategory(iCategory)) pManager->UnmuteCategory((SOUNDCATEGORY)iCategory);
  return 0;
}

LUA_NATIVE(SoundPauseAll) {
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->PauseAll();
  return 0;
}

LUA_NATIVE(SoundResumeAll) {
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->ResumeAll();
  return 0;
}

// SoundPauseCategory(category)
LUA_NATIVE(SoundPauseCategory) {
  if (!_lh_checkArgs(L, 1, 1) || !scriptsound::CategoryNotNil(L, 1)) return 0;
  const int iCategory = scriptsound::TruncatedArg(L, 1);
  ESoundManager* pManager = scriptsound::Manager();
  if (pManager && scriptsound::ValidCategory(iCategory)) pManager->PauseCategory((SOUNDCATEGORY)iCategory);
  return 0;
}

LUA_NATIVE(SoundPauseNonMenu) {
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->PauseNonMenu();
  return 0;
}

// SoundResumeCategory(category)
LUA_NATIVE(SoundResumeCategory) {
  if (!_lh_checkArgs(L, 1, 1) || !scriptsound::CategoryNotNil(L, 1)) return 0;
  const int iCategory = scriptsound::TruncatedArg(L, 1);
  ESoundManager* pManager = scriptsound::Manager();
  if (pManager && scriptsound::ValidCategory(iCategory)) pManager->ResumeCategory((SOUNDCATEGORY)iCategory);
  return 0;
}

LUA_NATIVE(SoundResumeNonMenu) {
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->ResumeNonMenu();
  return 0;
}

namespace scriptsound {
// Allows 0 to 31. The test is made on the signed value, before the cast to unsigned would turn -1
// into 4294967295.
bool ValidTriggerVariable(int iIndex) { return iIndex >= 0 && iIndex < 32; }
}  // namespace scriptsound

// SoundSetTriggerVariable(index, value)
LUA_NATIVE(SoundSetTriggerVariable) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  // Truncated before the range test, so 31.9 sets variable 31 and 32 is ignored.
  const int iIndex = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false));
  const float fValue = Lua_ToNumberStrict(L, 2, false);
  ESoundManager* pManager = scriptsound::Manager();
  if (pManager && scriptsound::ValidTriggerVariable(iIndex)) pManager->SetTriggerVariable((uint32_t)iIndex, fValue, false);
  return 0;
}

// SoundGetTriggerVariable(index)
LUA_NATIVE(SoundGetTriggerVariable) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iIndex = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false));
  ESoundManager* pManager = scriptsound::Manager();
  // A bad index or a missing manager gives no result at all, which a script can tell apart from a
  // variable whose value is 0.
  if (!pManager || !scriptsound::ValidTriggerVariable(iIndex)) return 0;
  lua_pushnumber(L, pManager->GetTriggerVariable((uint32_t)iIndex));
  return 1;
}

// SoundSetParameterControl(sound, instance, parameter, value)
LUA_NATIVE(SoundSetParameterControl) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const uint32_t uSound = scriptsound::FindSound(L, 1);
  const uint32_t uInstance = (uint32_t)lua_toid(L, 2);
  const char* szParameter = Lua_ToStringStrict(L, 3, false);
  const float fValue = Lua_ToNumberStrict(L, 4, false);
  ESoundManager* pManager = scriptsound::Manager();
  // The manager takes the instance before the sound, the reverse of the script's order. Both are
  // plain 32-bit ids, so the compiler would not notice if they were swapped.
  if (pManager && szParameter) pManager->SetParameterControl(szParameter, fValue, uInstance, uSound);
  return 0;
}

LUA_NATIVE(SoundSetDistanceFactor) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fFactor = Lua_ToNumberStrict(L, 1, false);
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->SetDistanceFactor(fFactor);
  return 0;
}

LUA_NATIVE(SoundSetRolloffFactor) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fFactor = Lua_ToNumberStrict(L, 1, false);
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->SetRolloffFactor(fFactor);
  return 0;
}

LUA_NATIVE(SoundIsDolbyDigital) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  ESoundManager* pManager = scriptsound::Manager();
  lua_pushnumber(L, pManager && pManager->IsDolbyDigital() ? 1.0f : 0.0f);
  return 1;
}

// SoundSetCameraRelative(position from camera [, orientation from camera])
LUA_NATIVE(SoundSetCameraRelative) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const bool bPosition = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  // Orientation defaults to true whatever the position flag says: a call with just 0 gives
  // position false and orientation true.
  const bool bOrientation = scriptsound::FlagArg(L, 2, true);
  if (AppSound()) AppSound()->SetSoundCameraRelative(bPosition, bOrientation);
  return 0;
}

// SoundSetEcho(entity, echo)
LUA_NATIVE(SoundSetEcho) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  const bool bEcho = Lua_ToNumberStrict(L, 2, false) != 0.0f;
  if (!pEntity) return 0;
  // The entity is told even when sound is off. The manager is told as well only if the entity
  // already has a source, since 0 names none.
  pEntity->SetEchoSound(bEcho);
  ESoundManager* pManager = scriptsound::Manager();
  if (pManager && pEntity->GetSoundSource()) pManager->SetSoundSourceEcho(pEntity->GetSoundSource(), bEcho);
  return 0;
}

// IsEntityPlayingCategory(entity or nil, category): without an entity,
// whether anything of the category plays.
LUA_NATIVE(IsEntityPlayingCategory) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), true);
  // A nil category gives no result, while a number out of range falls through and gives 0.
  if (!scriptsound::CategoryNotNil(L, 2)) return 0;
  const int iCategory = scriptsound::TruncatedArg(L, 2);
  ESoundManager* pManager = scriptsound::Manager();
  bool bPlaying = false;
  if (pManager && scriptsound::ValidCategory(iCategory))
    bPlaying = pEntity ? pManager->IsEntityPlayingCategory(pEntity, (SOUNDCATEGORY)iCategory)
                       : pManager->IsSourcePlayingCategory(0, (SOUNDCATEGORY)iCategory);
  lua_pushnumber(L, bPlaying ? 1.0f : 0.0f);
  return 1;
}

// LoadSoundData(level prefix [, permanent [, match by substring]])
LUA_NATIVE(LoadSoundData) {
  if (!_lh_checkArgs(L, 1, 3)) return 0;
  const char* szPrefix = Lua_ToStringStrict(L, 1, true);
  const bool bPermanent = scriptsound::FlagArg(L, 2, false);
  const bool bSubstring = scriptsound::FlagArg(L, 3, false);
  if (!AppSound()) return 0;
  // A nil and an empty prefix are treated alike: both reach the loader as null, with substring
  // matching off because there is nothing to match.
  if (szPrefix && *szPrefix) {
    char szLower[300];
    snprintf(szLower, sizeof(szLower), "%s", szPrefix);
    // Works on a copy because the string belongs to Lua and must not be changed. "Level_A" becomes
    // "level_a", and text beyond 299 characters is cut. The cast to unsigned char is needed
    // because tolower is undefined for other negative values.
    for (char* p = szLower; *p; ++p) *p = (char)tolower((unsigned char)*p);
    AppSound()->LoadSoundData(szLower, bPermanent, bSubstring);
  } else {
    AppSound()->LoadSoundData(nullptr, bPermanent, false);
  }
  return 0;
}

// PurgeSoundData([level prefix [, purge all]])
LUA_NATIVE(PurgeSoundData) {
  if (!_lh_checkArgs(L, 0, 2)) return 0;
  const char* szPrefix = lua_gettop(L) >= 1 ? Lua_ToStringStrict(L, 1, true) : nullptr;
  const bool bAll = scriptsound::FlagArg(L, 2, false);
  char szCut[300];
  if (szPrefix) snprintf(szCut, sizeof(szCut), "%s", szPrefix);
  // Without a prefix the manager receives null, not the unfilled buffer. A given prefix is cut to
  // 299 characters.
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->PurgeBanks(szPrefix ? szCut : nullptr, "_night", bAll);
  return 0;
}

LUA_NATIVE(AnalyzeSounds) { return 0; }

// GetCueLength(sound): the cue's length as the manager holds it.
LUA_NATIVE(GetCueLength) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const uint32_t uSound = scriptsound::FindSound(L, 1);
  ESoundManager* pManager = scriptsound::Manager();
  // Without a manager the length is 0, so a script that waits by this number does not wait at all.
  lua_pushnumber(L, pManager ? (float)pManager->SoundCueLength(uSound) : 0.0f);
  return 1;
}

LUA_NATIVE(Set2DAttenuation) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // The value is truncated toward zero before it is passed on, so 2.7 becomes 2.
  const int iValue = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false));
  if (ESoundManager* pManager = scriptsound::Manager()) pManager->Set2DAttenuation(iValue);
  return 0;
}

// SoundEnableDebugStreams(flag): read, no effect.
LUA_NATIVE(SoundEnableDebugStreams) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  Lua_ToNumberStrict(L, 1, false);
  return 0;
}
