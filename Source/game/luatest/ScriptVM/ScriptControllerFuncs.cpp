// The controller's script functions: the dead zone (which this platform
// does not tune), whether rumble is allowed, and the rumble curves of the
// two motors, written into the application's rumble state for its
// per-frame rumble update to evaluate.
#include "Game/AppInput.h"
#include "Game/FrameClock.h"
#include "ScriptVM/LuaHelper.h"
#include "TWUtil/ErrorManager.h"

// While false, every rumble request writes a flat curve at level 0.
static bool sg_bAllowRumble = true;

namespace scriptrumble {

enum { kLEFT = 0, kRIGHT = 1 };

float Now() { return AppClock() ? (float)AppClock()->GetSimElapsedTime() : 0.0f; }

// 1 / (end - start) from the stored times, 1 when they meet.
void SetTimes(ERumbleMotor& m, float fStart, float fEnd) {
  m.m_fStartTime = fStart;
  m.m_fEndTime = fEnd;
  const float fLength = m.m_fEndTime - m.m_fStartTime;
  m.m_fTimeScale = fLength != 0.0f ? 1.0f / fLength : 1.0f;
}

// A near-straight ramp from one level to another over the duration.
void WriteRamp(int iMotor, float fDuration, float fFrom, float fTo) {
  if (!AppInput()) return;
  if (!sg_bAllowRumble) {
    fDuration = 1.0f;
    fFrom = fTo = 0.0f;
  }
  ERumbleMotor& m = AppInput()->m_Rumble.m_aMotors[iMotor];
  const float fNow = Now();
  SetTimes(m, fNow, fNow + fDuration);
  const float fRise = fTo - fFrom;
  m.m_aCurve[0] = EVec2(0.0f, fFrom);
  m.m_aCurve[1] = EVec2(0.333f * fDuration, fFrom + 0.333f * fRise);
  m.m_aCurve[2] = EVec2(0.666f * fDuration, fFrom + 0.666f * fRise);
  m.m_aCurve[3] = EVec2(fDuration, fTo);
}

// A free cubic curve; its first and last x place it in time from now.
int WriteBezier(lua_State* L, int iMotor) {
  if (!_lh_checkArgs(L, 8, 8)) return 0;
  float v[8];
  for (int i = 0; i < 8; ++i) v[i] = Lua_ToNumberStrict(L, i + 1, false);
  if (!AppInput()) return 0;
  if (!sg_bAllowRumble)
    for (float& f : v) f = 0.0f;
  ERumbleMotor& m = AppInput()->m_Rumble.m_aMotors[iMotor];
  const float fNow = Now();
  SetTimes(m, fNow + v[0], fNow + v[6]);
  for (int i = 0; i < 4; ++i) m.m_aCurve[i] = EVec2(v[2 * i], v[2 * i + 1]);
  return 0;
}

int Ramp(lua_State* L, int iMotor) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const float fDuration = Lua_ToNumberStrict(L, 1, false);
  const float fFrom = Lua_ToNumberStrict(L, 2, false);
  const float fTo = Lua_ToNumberStrict(L, 3, false);
  WriteRamp(iMotor, fDuration, fFrom, fTo);
  return 0;
}

float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

}  // namespace scriptrumble

// SetDeadZone(value): read and ignored.
LUA_NATIVE(SetDeadZone) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  Lua_ToNumberStrict(L, 1, false);
  return 0;
}

LUA_NATIVE(GetDeadZone) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  lua_pushnumber(L, 0.0f);
  return 1;
}

// EnableRumble(on)
LUA_NATIVE(EnableRumble) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  sg_bAllowRumble = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  return 0;
}

// RumbleSpeed(left, right): each motor flat at its level for a second.
LUA_NATIVE(RumbleSpeed) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  float fLevel[2] = {Lua_ToNumberStrict(L, 1, false), Lua_ToNumberStrict(L, 2, false)};
  g_ErrorManager.TraceMessagef(TT_Warning, "RumbleSpeed is a deprecated function!");
  if (!AppInput()) return 0;
  const float fNow = scriptrumble::Now();
  for (int i = 0; i < 2; ++i) {
    const float f = sg_bAllowRumble ? scriptrumble::Clamp01(fLevel[i]) : 0.0f;
    ERumbleMotor& m = AppInput()->m_Rumble.m_aMotors[i];
    m.m_fStartTime = fNow;
    m.m_fEndTime = fNow + 1.0f;
    m.m_fTimeScale = 1.0f;
    m.m_aCurve[0] = EVec2(0.0f, f);
    m.m_aCurve[1] = EVec2(0.333f, f);
    m.m_aCurve[2] = EVec2(0.666f, f);
    m.m_aCurve[3] = EVec2(1.0f, f);
  }
  return 0;
}

// RumbleLeft(duration, from, to) / RumbleRight
LUA_NATIVE(RumbleLeft) { return scriptrumble::Ramp(L, scriptrumble::kLEFT); }
LUA_NATIVE(RumbleRight) { return scriptrumble::Ramp(L, scriptrumble::kRIGHT); }

// RumbleLeftBezier(x0, y0, x1, y1, x2, y2, x3, y3) / RumbleRightBezier
LUA_NATIVE(RumbleLeftBezier) { return scriptrumble::WriteBezier(L, scriptrumble::kLEFT); }
LUA_NATIVE(RumbleRightBezier) { return scriptrumble::WriteBezier(L, scriptrumble::kRIGHT); }
