// Natives of the clock, rounding and voice lines: the application's frame
// counter and steps, the simulated time, the local time of day, rounding to
// an integer and the sound cue of a spoken line.
#include <cstdio>
#include <ctime>

#include "Game/AppManagers.h"
#include "Game/FrameClock.h"
#include "ScriptVM/LuaHelper.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"

namespace script_clock {
// Spoken lines are looked up in this language's folder, whatever the game's
// language.
const char kSAYLINE_LANGUAGE[] = "English";
// Periods not above this give 0.
const float kMIN_PERIOD_SECS = 0.00001f;
}  // namespace script_clock

// GetFrameCount(): frames since the application started.
LUA_NATIVE(GetFrameCount) {
  lua_pushuint(L, AppClock() ? (unsigned)AppClock()->m_iFrameCount : 0u);
  return 1;
}

// GetFrame60ths([real]): the simulated step, or the real one, times 60.
LUA_NATIVE(GetFrame60ths) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bReal = lua_gettop(L) >= 1 && Lua_TruncToInt(Lua_ToNumberStrict(L, 1, true)) != 0;
  const float fStep = !AppClock() ? 0.0f : bReal ? AppClock()->GetRealDeltaTime() : AppClock()->GetSimDeltaTime();
  lua_pushnumber(L, fStep * 60.0f);
  return 1;
}

// GetFrameSecs(): the simulated step.
LUA_NATIVE(GetFrameSecs) {
  lua_pushnumber(L, AppClock() ? AppClock()->GetSimDeltaTime() : 0.0f);
  return 1;
}

// GetGameTimeSecs(): the simulated time.
LUA_NATIVE(GetGameTimeSecs) {
  lua_pushnumber(L, AppClock() ? (float)AppClock()->GetSimElapsedTime() : 0.0f);
  return 1;
}

// GetPeriodicGameTimeSecs(period): the simulated time within the current
// period, to the whole millisecond.
LUA_NATIVE(GetPeriodicGameTimeSecs) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fPeriod = Lua_ToNumberStrict(L, 1, false);
  const float fNow = AppClock() ? (float)AppClock()->GetSimElapsedTime() : 0.0f;
  const int iPeriodMS = fPeriod > script_clock::kMIN_PERIOD_SECS ? Lua_TruncToInt(fPeriod * 1000.0f) : 0;
  // A period under a millisecond has no whole milliseconds to count in.
  if (iPeriodMS <= 0) {
    lua_pushnumber(L, 0.0f);
    return 1;
  }
  const int iNowMS = Lua_TruncToInt(fNow * 1000.0f);
  lua_pushnumber(L, (float)(iNowMS % iPeriodMS) / 1000.0f);
  return 1;
}

// GetLocalTime(): the hour and the minute of the local time of day.
LUA_NATIVE(GetLocalTime) {
  const time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  lua_pushnumber(L, (float)local.tm_hour);
  lua_pushnumber(L, (float)local.tm_min);
  return 2;
}

// RoundToInt(number): halves rounded up; anything not a number reads as 0.
LUA_NATIVE(RoundToInt) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float f = lua_tonumber(L, 1);
  lua_pushint(L, Lua_TruncToInt(f + 0.5f));
  return 1;
}

// XSayLine(symbol): the sound cue of the spoken line, 0 while sound is off.
LUA_NATIVE(XSayLine) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (!lua_isstring(L, 1)) {
    g_ErrorManager.TraceMessagef(TT_None, "ERROR: Can't load a null symbol.");
    return 0;
  }
  char szPath[255];
  snprintf(szPath, sizeof(szPath), "WorkResource\\SayLine\\%s\\%s.wav", script_clock::kSAYLINE_LANGUAGE,
           lua_tostring(L, 1));
  ESoundManager* pSound = AppManagers() ? AppManagers()->m_pSoundManager : nullptr;
  lua_pushid(L, pSound && pSound->IsActive() ? pSound->GetSoundCue(szPath) : 0u);
  return 1;
}
