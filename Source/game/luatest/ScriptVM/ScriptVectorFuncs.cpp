// Vector and rotation math on the triples scripts use for vectors and Euler
// angles (degrees), and the scripts' random numbers: `random` replaces the
// math library's function of that name, because the natives are installed
// after the libraries.
#include <cmath>

#include "ScriptVM/LuaHelper.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Matrix.h"
#include "TWMath/Random.h"
#include "TWMath/Vector.h"
#include "TWUtil/ErrorManager.h"

namespace script_vec {
EVec3 ReadVec(lua_State* L, int iFirst) {
  const float x = Lua_ToNumberStrict(L, iFirst, false);
  const float y = Lua_ToNumberStrict(L, iFirst + 1, false);
  const float z = Lua_ToNumberStrict(L, iFirst + 2, false);
  return EVec3(x, y, z);
}

// An optional number: its default unless at least iIndex arguments came.
float ReadOptional(lua_State* L, int iIndex, float fDefault) {
  return lua_gettop(L) >= iIndex ? Lua_ToNumberStrict(L, iIndex, true) : fDefault;
}

// An optional vector from iFirst on, each component defaulting on its own.
EVec3 ReadOptionalVec(lua_State* L, int iFirst, const EVec3& vDefault) {
  const float x = ReadOptional(L, iFirst, vDefault.x);
  const float y = ReadOptional(L, iFirst + 1, vDefault.y);
  const float z = ReadOptional(L, iFirst + 2, vDefault.z);
  return EVec3(x, y, z);
}

// The two vectors of arguments 1-6, normalised when flag 7 is set.
void ReadPair(lua_State* L, EVec3& a, EVec3& b) {
  a = ReadVec(L, 1);
  b = ReadVec(L, 4);
  if (ReadOptional(L, 7, 0.0f) != 0.0f) {
    a.Normalize();
    b.Normalize();
  }
}

// The rotation from a to b about the up vector (arguments 7-9, default
// (0, 1, 0)), all three normalised.
EVec4 AxisAngleAbout(lua_State* L) {
  EVec3 a = ReadVec(L, 1);
  EVec3 b = ReadVec(L, 4);
  EVec3 up = ReadOptionalVec(L, 7, EVec3(0.0f, 1.0f, 0.0f));
  a.Normalize();
  b.Normalize();
  up.Normalize();
  return GetAxisAngleBetween(a, b, up);
}

void PushVec4(lua_State* L, const EVec4& v) {
  lua_pushnumber(L, v.x);
  lua_pushnumber(L, v.y);
  lua_pushnumber(L, v.z);
  lua_pushnumber(L, v.w);
}
}  // namespace script_vec

// AlignY(x1, z1, x2, z2): the heading from point 2 to point 1.
LUA_NATIVE(AlignY) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const float x1 = Lua_ToNumberStrict(L, 1, false);
  const float z1 = Lua_ToNumberStrict(L, 2, false);
  const float x2 = Lua_ToNumberStrict(L, 3, false);
  const float z2 = Lua_ToNumberStrict(L, 4, false);
  lua_pushnumber(L, atan2f(x1 - x2, z1 - z2) * 57.29578f);
  return 1;
}

// NormalizeVector(x, y, z): the unit vector and the length it had.
LUA_NATIVE(NormalizeVector) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EVec3 v = script_vec::ReadVec(L, 1);
  const float fLength = v.Normalize();
  Lua_PushVector(L, v);
  lua_pushnumber(L, fLength);
  return 4;
}

LUA_NATIVE(EulerToAxisAngle) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  script_vec::PushVec4(L, script_vec::ReadVec(L, 1).EulerToAxisAngle());
  return 4;
}

LUA_NATIVE(AxisAngleToEuler) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const EVec3 axis = script_vec::ReadVec(L, 1);
  const float fAngle = Lua_ToNumberStrict(L, 4, false);
  Lua_PushVector(L, EVec4(axis, fAngle).AxisAngleToEuler());
  return 3;
}

// VectorToEuler(direction [, up]): the angles of a frame facing along the
// direction; the up components not given count as 0.
LUA_NATIVE(VectorToEuler) {
  if (!_lh_checkArgs(L, 3, 6)) return 0;
  const EVec3 dir = script_vec::ReadVec(L, 1);
  EVec3 up(0.0f, 1.0f, 0.0f);
  if (lua_gettop(L) >= 4) up = script_vec::ReadOptionalVec(L, 4, EVec3(0.0f, 0.0f, 0.0f));
  if (dir == EVec3(0.0f, 0.0f, 0.0f)) {
    Lua_PushVector(L, dir);
    return 3;
  }
  EMat4 m;
  m.FromFwd(dir, up);
  Lua_PushVector(L, EVec3(m.ToEuler()));
  return 3;
}

LUA_NATIVE(EulerToVector) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  Lua_PushVector(L, script_vec::ReadVec(L, 1).EulerToCartesian());
  return 3;
}

// CrossProduct(a, b [, normalise first])
LUA_NATIVE(CrossProduct) {
  if (!_lh_checkArgs(L, 6, 7)) return 0;
  EVec3 a, b;
  script_vec::ReadPair(L, a, b);
  Lua_PushVector(L, a.Cross(b));
  return 3;
}

// DotProduct(a, b [, normalise first])
LUA_NATIVE(DotProduct) {
  if (!_lh_checkArgs(L, 6, 7)) return 0;
  EVec3 a, b;
  script_vec::ReadPair(L, a, b);
  lua_pushnumber(L, a % b);
  return 1;
}

// GetAngleBetween(a, b [, up])
LUA_NATIVE(GetAngleBetween) {
  if (!_lh_checkArgs(L, 6, 9)) return 0;
  lua_pushnumber(L, script_vec::AxisAngleAbout(L).w);
  return 1;
}

// GetAxisAngleBetween(a, b [, up])
LUA_NATIVE(GetAxisAngleBetween) {
  if (!_lh_checkArgs(L, 6, 9)) return 0;
  script_vec::PushVec4(L, script_vec::AxisAngleAbout(L));
  return 4;
}

// RotateLike(a, b, v): v turned by the rotation that takes direction a to
// direction b.
LUA_NATIVE(RotateLike) {
  if (!_lh_checkArgs(L, 9, 9)) return 0;
  EVec3 a = script_vec::ReadVec(L, 1);
  EVec3 b = script_vec::ReadVec(L, 4);
  const EVec3 v = script_vec::ReadVec(L, 7);
  a.Normalize();
  b.Normalize();
  const EVec3 angles = GetAxisAngleBetween(a, b).AxisAngleToEuler();
  Lua_PushVector(L, v.RotateByEulerAngles(EEuler(angles)));
  return 3;
}

// MathRotateY(degrees, x, z): the point (x, 0, z) turned about Y.
LUA_NATIVE(MathRotateY) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const float fAngle = Lua_ToNumberStrict(L, 1, false);
  const float x = Lua_ToNumberStrict(L, 2, false);
  const float z = Lua_ToNumberStrict(L, 3, false);
  EMat4 m;
  m.RotateY(fAngle);
  const EVec3 p = m.MulVec3(EVec3(x, 0.0f, z));
  lua_pushnumber(L, p.x);
  lua_pushnumber(L, p.z);
  return 2;
}

// ApplyOrientation(e1, e2): the angles of e1's rotation times e2's.
LUA_NATIVE(ApplyOrientation) {
  if (!_lh_checkArgs(L, 6, 6)) return 0;
  const EEuler e1(script_vec::ReadVec(L, 1));
  const EEuler e2(script_vec::ReadVec(L, 4));
  Lua_PushVector(L, EVec3((MatrixRotateEuler(e1) * MatrixRotateEuler(e2)).ToEuler()));
  return 3;
}

LUA_NATIVE(InvertOrientation) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const EEuler e(script_vec::ReadVec(L, 1));
  Lua_PushVector(L, EVec3(MatrixRotateEuler(e).OrthoInverse().ToEuler()));
  return 3;
}

// RotateVector(angles, v)
LUA_NATIVE(RotateVector) {
  if (!_lh_checkArgs(L, 6, 6)) return 0;
  const EEuler e(script_vec::ReadVec(L, 1));
  Lua_PushVector(L, script_vec::ReadVec(L, 4).RotateByEulerAngles(e));
  return 3;
}

// RandomVector([cosine bound one [, cosine bound two]]): a unit vector in
// the cone between the bounds, the whole sphere by default. Bounds outside
// -1..1 or in the wrong order are refused.
LUA_NATIVE(RandomVector) {
  if (!_lh_checkArgs(L, 0, 2)) return 0;
  const float fCosMin = script_vec::ReadOptional(L, 1, 1.0f);
  const float fCosMax = script_vec::ReadOptional(L, 2, -1.0f);
  if (!(fCosMin <= 1.0f) || !(fCosMax >= -1.0f && fCosMin >= fCosMax)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: invalid argument %d", Lua_GetFrameInfo(L),
                                 fCosMin <= 1.0f ? 2 : 1);
    return 0;
  }
  Lua_PushVector(L, EVec3::Random(fCosMin, fCosMax, -1.0f, -1.0f));
  return 3;
}

// random(): a number from 0 up to 1; random(n): an integer from 1 to n;
// random(lo, hi): an integer from lo to hi. Arguments are truncated toward
// zero and the interval is not checked.
LUA_NATIVE(random) {
  if (!_lh_checkArgs(L, 0, 2)) return 0;
  const int n = lua_gettop(L);
  const double a = n >= 1 ? std::trunc((double)Lua_ToNumberStrict(L, 1, true)) : 0.0;
  const double b = n >= 2 ? std::trunc((double)Lua_ToNumberStrict(L, 2, true)) : 0.0;
  const double r = (double)(g_ScriptRand.rand() % 2147483647) / 2147483647.0;
  if (n == 0)
    lua_pushnumber(L, (float)r);
  else if (n == 1)
    lua_pushnumber(L, (float)(std::trunc(a * r) + 1.0));
  else
    lua_pushnumber(L, (float)(a + std::trunc((b - a + 1.0) * r)));
  return 1;
}
