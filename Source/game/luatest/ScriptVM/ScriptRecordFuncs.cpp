// Script functions of the input recorder (record, play back, attract mode,
// stop, and which mode runs) and the screenshot request. The recorder keeps
// the files and the modes; these only turn script arguments into its calls.
#include <cstdio>
#include <cstring>

#include "Game/AppManagers.h"
#include "Game/RecordPlayback.h"
#include "ScriptVM/LuaHelper.h"
#include "TWUtil/ErrorManager.h"

namespace script_recordinput {

// "workresource\Levels\" and at most iMaxName characters of the level name,
// with ".plb" when the whole path holds no '.'; at most 254 characters.
void LevelPath(const char* szName, int iMaxName, char (&szPath)[255]) {
  snprintf(szPath, sizeof(szPath), "workresource\\Levels\\%.*s", iMaxName, szName ? szName : "");
  if (!strchr(szPath, '.')) {
    const size_t n = strlen(szPath);
    snprintf(szPath + n, sizeof(szPath) - n, ".plb");
  }
}

ERecordPlayback* Recorder() { return AppManagers() ? AppManagers()->GetRecordPlayback() : nullptr; }

// A mode query: any argument is refused with the usage message and nothing
// is returned; else the state is traced with the format and the answer is
// the state, or its opposite.
int ModeQuery(lua_State* L, const char* szUsage, const char* szTrace, bool bState, bool bAnswerOpposite = false) {
  if (lua_gettop(L) != 0) {
    g_ErrorManager.TraceMessagef(TT_None, "%s", szUsage);
    return 0;
  }
  g_ErrorManager.TraceMessagef(TT_Developer5, szTrace, bState ? 1 : 0);
  lua_pushnumber(L, bState != bAnswerOpposite ? 1 : 0);
  return 1;
}

}  // namespace script_recordinput

// ShowRecPlayInfo(show): the recorder's information switch.
LUA_NATIVE(ShowRecPlayInfo) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bShow = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  if (ERecordPlayback* pRecorder = script_recordinput::Recorder()) pRecorder->ShowInfo(bShow);
  return 0;
}

// RecordControllerInput([name [, level]])
LUA_NATIVE(RecordControllerInput) {
  if (!_lh_checkArgs(L, 0, 2)) return 0;
  ERecordPlayback* pRecorder = script_recordinput::Recorder();
  if (!pRecorder) return 0;
  const int n = lua_gettop(L);
  const char* szName = n >= 1 ? Lua_ToStringStrict(L, 1, true) : nullptr;
  if (n == 0) {
    pRecorder->InitRecord("demo", nullptr);
  } else if (n == 1) {
    pRecorder->InitRecord(szName, nullptr);
  } else {
    const char* szLevel = Lua_ToStringStrict(L, 2, true);
    if (!szLevel) {
      pRecorder->InitRecord(szName, nullptr);
      return 0;
    }
    char szPath[255];
    script_recordinput::LevelPath(szLevel, 100, szPath);
    pRecorder->InitRecord(szName, szPath);
  }
  return 0;
}

// AttractModeRecordInput(level)
LUA_NATIVE(AttractModeRecordInput) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szLevel = Lua_ToStringStrict(L, 1, false);
  ERecordPlayback* pRecorder = script_recordinput::Recorder();
  if (!szLevel || !pRecorder) return 0;
  char szPath[255];
  script_recordinput::LevelPath(szLevel, 50, szPath);
  pRecorder->AttractModeRecord(szPath);
  return 0;
}

// AttractModeRecordInputUseSaveGame(saved game)
LUA_NATIVE(AttractModeRecordInputUseSaveGame) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szSave = Lua_ToStringStrict(L, 1, false);
  ERecordPlayback* pRecorder = script_recordinput::Recorder();
  if (szSave && pRecorder) pRecorder->AttractModeRecordUseSaveGame(szSave);
  return 0;
}

// AttractModePlaybackInputUseSaveGame(saved game)
LUA_NATIVE(AttractModePlaybackInputUseSaveGame) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szSave = Lua_ToStringStrict(L, 1, false);
  ERecordPlayback* pRecorder = script_recordinput::Recorder();
  if (szSave && pRecorder) pRecorder->AttractModePlaybackUseSavedGame(szSave);
  return 0;
}

// AttractModePlaybackInput(level)
LUA_NATIVE(AttractModePlaybackInput) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szLevel = Lua_ToStringStrict(L, 1, false);
  ERecordPlayback* pRecorder = script_recordinput::Recorder();
  if (szLevel && pRecorder) pRecorder->AttractModePlayback(szLevel);
  return 0;
}

// StopRecordingInput()
LUA_NATIVE(StopRecordingInput) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  ERecordPlayback* pRecorder = script_recordinput::Recorder();
  if (pRecorder && pRecorder->IsRecording()) pRecorder->StopRecording();
  return 0;
}

// StopPlaybackInput()
LUA_NATIVE(StopPlaybackInput) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  ERecordPlayback* pRecorder = script_recordinput::Recorder();
  if (pRecorder && pRecorder->IsPlayBack()) pRecorder->StopPlayback();
  return 0;
}

// IsPlaybackDone() -> 1 when nothing plays back
LUA_NATIVE(IsPlaybackDone) {
  ERecordPlayback* pRecorder = script_recordinput::Recorder();
  return script_recordinput::ModeQuery(L, "ScriptVM: StopPlaybackInput Error: Usage: IsPlaybackDone()",
                                       "Is Playing = %d", pRecorder && pRecorder->IsPlayBack(), true);
}

// IsPlaybackMode() -> 1 while playing back
LUA_NATIVE(IsPlaybackMode) {
  ERecordPlayback* pRecorder = script_recordinput::Recorder();
  return script_recordinput::ModeQuery(L, "ScriptVM: IsPlaybackMode Error: Usage: IsPlaybackMode()",
                                       "Is Playing = %d", pRecorder && pRecorder->IsPlayBack());
}

// IsRecordMode() -> 1 while recording
LUA_NATIVE(IsRecordMode) {
  ERecordPlayback* pRecorder = script_recordinput::Recorder();
  return script_recordinput::ModeQuery(L, "ScriptVM: IsRecordMode Error: Usage: IsRecordMode()",
                                       "Is Recording = %d", pRecorder && pRecorder->IsRecording());
}

// PlaybackControllerInput([name])
LUA_NATIVE(PlaybackControllerInput) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const char* szName = lua_gettop(L) >= 1 ? Lua_ToStringStrict(L, 1, true) : nullptr;
  ERecordPlayback* pRecorder = script_recordinput::Recorder();
  if (pRecorder) pRecorder->InitPlayback(szName ? szName : "Demo", false);
  return 0;
}

