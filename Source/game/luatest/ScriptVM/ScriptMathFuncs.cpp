// Natives for what scripts cannot do in single precision: quaternions,
// curves, bit operations, id comparison; and the link and test natives.
#include <cmath>
#include <cstdint>

#include "Game/AppWorld.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Curve.h"
#include "TWMath/Quaternion.h"
#include "TWMath/Vector.h"
#include "TWUtil/ErrorManager.h"

// The families of natives kept by the build through LinkCheckOnly (the
// debug, psi-power, particle and sound families define theirs in their own files).
void LinkScript_PsiPowers();
void LinkScript_Debug();
void LinkScript_NonGeneric();
void LinkScript_Particle();
void LinkScript_Sound();

// Pushes x, y, z and w in that order, so w ends on top. A native that finishes with this call
// returns 4, and ReadQuat expects the same order when a script passes the four numbers back.
void Lua_PushQuat(lua_State* L, const EQuat& q) {
  lua_pushnumber(L, q.x);
  lua_pushnumber(L, q.y);
  lua_pushnumber(L, q.z);
  lua_pushnumber(L, q.w);
}

namespace script_math {
// Takes four consecutive arguments as x, y, z and w: with iFirst 5 it reads arguments 5 to 8.
EQuat ReadQuat(lua_State* L, int iFirst) {
  return EQuat(Lua_ToNumberStrict(L, iFirst, false), Lua_ToNumberStrict(L, iFirst + 1, false),
               Lua_ToNumberStrict(L, iFirst + 2, false), Lua_ToNumberStrict(L, iFirst + 3, false));
}
EVec3 ReadVec(lua_State* L, int iFirst) {
  return EVec3(Lua_ToNumberStrict(L, iFirst, false), Lua_ToNumberStrict(L, iFirst + 1, false),
               Lua_ToNumberStrict(L, iFirst + 2, false));
}
// A number truncated toward zero, modulo 2^32.
uint32_t ReadBits(lua_State* L, int iIndex) {
  // The arithmetic is done in double because a float cannot hold every whole number below 2^32,
  // while a double can.
  double d = std::trunc((double)Lua_ToNumberStrict(L, iIndex, false));
  // Infinity and NaN have no defined conversion to an integer, so they read as 0.
  if (!std::isfinite(d)) return 0;
  d = std::fmod(d, 4294967296.0);
  // fmod keeps the sign of its first operand, so a negative remainder is moved up into range: -1
  // becomes 4294967295, which has all 32 bits set.
  if (d < 0) d += 4294967296.0;
  return (uint32_t)d;
}
// The result goes back as a float, which holds every whole number only up to 2^24. A result that
// needs more significant bits is rounded: 16777217 is pushed as 16777216.
int PushBits(lua_State* L, uint32_t u) {
  lua_pushnumber(L, (float)u);
  return 1;
}
// The low width bits set; all 32 for a width of 32 or more.
uint32_t LowMask(uint32_t uWidth) { return uWidth >= 32 ? 0xFFFFFFFFu : (1u << uWidth) - 1u; }
}  // namespace script_math

// Arguments 1 to 4 are the left operand and 5 to 8 the right one. The order matters, as quaternion
// products do not commute.
LUA_NATIVE(NativeMulQuatQuat) {
  if (!_lh_checkArgs(L, 8, 8)) return 0;
  Lua_PushQuat(L, script_math::ReadQuat(L, 1) * script_math::ReadQuat(L, 5));
  return 4;
}

// The quaternion comes first, in arguments 1 to 4, and the vector follows in 5 to 7; three numbers
// go back.
LUA_NATIVE(NativeMulQuatVec) {
  if (!_lh_checkArgs(L, 7, 7)) return 0;
  Lua_PushVector(L, script_math::ReadQuat(L, 1) * script_math::ReadVec(L, 5));
  return 3;
}

LUA_NATIVE(NativeQuatToEuler) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  Lua_PushVector(L, script_math::ReadQuat(L, 1).ToEuler());
  return 3;
}

// Goes the opposite way to NativeQuatToEuler: the three angles travel as one vector into the
// quaternion's constructor.
LUA_NATIVE(NativeEulerToQuat) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  Lua_PushQuat(L, EQuat(script_math::ReadVec(L, 1)));
  return 4;
}

// The axis and the angle travel in one four-part vector, the angle as its last part. The axis is
// passed on as given, without being normalized here.
LUA_NATIVE(NativeQuatFromAxisAngle) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const EVec3 axis = script_math::ReadVec(L, 1);
  Lua_PushQuat(L, EQuat(EVec4(axis.x, axis.y, axis.z, Lua_ToNumberStrict(L, 4, false))));
  return 4;
}

// Both vectors are normalized first, so only their directions count: (2,0,0) with (0,5,0) gives
// the same rotation as (1,0,0) with (0,1,0).
LUA_NATIVE(NativeQuatFromVectorPair) {
  if (!_lh_checkArgs(L, 6, 6)) return 0;
  EVec3 a = script_math::ReadVec(L, 1), b = script_math::ReadVec(L, 4);
  a.Normalize();
  b.Normalize();
  Lua_PushQuat(L, ShortestArcQuaternion(a, b));
  return 4;
}

// Argument 9 is the blend factor between the quaternions at 1 and 5. The last flag of Slerp is
// fixed at true, so scripts cannot choose it.
LUA_NATIVE(NativeQuatSlerp) {
  if (!_lh_checkArgs(L, 9, 9)) return 0;
  Lua_PushQuat(L, script_math::ReadQuat(L, 1).Slerp(script_math::ReadQuat(L, 5), Lua_ToNumberStrict(L, 9, false), true));
  return 4;
}

LUA_NATIVE(EvaluateCurve) {
  if (!_lh_checkArgs(L, 13, 13)) return 0;
  EVec3 k[4];
  // The four control points start at arguments 1, 4, 7 and 10, which leaves argument 13 for the
  // position on the segment.
  for (int i = 0; i < 4; ++i) k[i] = script_math::ReadVec(L, 1 + 3 * i);
  EPositionCurveSegment seg;
  seg.InitCatmullRom(k);
  Lua_PushVector(L, seg.Evaluate(Lua_ToNumberStrict(L, 13, false)));
  return 3;
}

// The up direction is the fixed default vector, so a script passes only the direction to work
// from.
LUA_NATIVE(CalculateRightVector) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  Lua_PushVector(L, script_math::ReadVec(L, 1).CalculateRightVector(cg_vDefaultUpVector));
  return 3;
}

LUA_NATIVE(BitAnd) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  return script_math::PushBits(L, script_math::ReadBits(L, 1) & script_math::ReadBits(L, 2));
}

LUA_NATIVE(BitOr) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  return script_math::PushBits(L, script_math::ReadBits(L, 1) | script_math::ReadBits(L, 2));
}

LUA_NATIVE(BitXor) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  return script_math::PushBits(L, script_math::ReadBits(L, 1) ^ script_math::ReadBits(L, 2));
}

// The complement kept to 23 bits, so that it stays exact as a number.
LUA_NATIVE(BitNot) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // The complement of 5 comes back as 8388602, which is 0x7FFFFA. Bits 23 to 31 of the operand
  // have no effect on the result.
  return script_math::PushBits(L, ~script_math::ReadBits(L, 1) & 0x7FFFFFu);
}

LUA_NATIVE(BitLsh) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  // Only the low five bits of the count are used, since shifting a 32-bit value by 32 or more is
  // undefined in C++. A count of 33 therefore shifts by 1.
  return script_math::PushBits(L, script_math::ReadBits(L, 1) << (script_math::ReadBits(L, 2) & 31u));
}

// The value is unsigned, so zeros come in at the top even for a negative argument: -8 reads as
// 0xFFFFFFF8, and shifted right by 28 it gives 15.
LUA_NATIVE(BitRsh) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  return script_math::PushBits(L, script_math::ReadBits(L, 1) >> (script_math::ReadBits(L, 2) & 31u));
}

// BitStore(value, field, shift, width): an id value.
LUA_NATIVE(BitStore) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  uint32_t uValue = script_math::ReadBits(L, 1);
  uint32_t uField = script_math::ReadBits(L, 2);
  const uint32_t uShift = script_math::ReadBits(L, 3);
  const uint32_t uWidth = script_math::ReadBits(L, 4);
  // The field has to end within 32 bits. Shift 30 with width 4 would need 34, so the script gets
  // its value back unchanged along with a warning.
  if (uShift + uWidth > 32u) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Not enough bits to store %d at << %d", (int)uWidth, (int)uShift);
    lua_pushid(L, uValue);
    return 1;
  }
  uint32_t uMask = script_math::LowMask(uWidth);
  // An oversized field is cut to its width so that it cannot spill into neighbouring bits: 9 in a
  // width of 3 is stored as 1.
  if (uField & ~uMask) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Field %#x too big to fit in %#x (%d bits)", uField, uMask, (int)uWidth);
    uField &= uMask;
  }
  // a shift of 32 comes only with a width of 0: nothing to store
  uMask = uShift >= 32 ? 0 : uMask << uShift;
  uField = uShift >= 32 ? 0 : uField << uShift;
  // Old bits under the mask are cleared before the merge, because the final OR would otherwise mix
  // old and new data. Storing 5 at shift 4, width 3, into 0 uses the mask 0x70 and gives 0x50.
  if (uValue & uMask) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%#x already has data at %#x", uValue, uMask);
    uValue &= ~uMask;
  }
  lua_pushid(L, uValue | uField);
  return 1;
}

// BitFetch(value, shift, width): an id value.
LUA_NATIVE(BitFetch) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const uint32_t uValue = script_math::ReadBits(L, 1);
  const uint32_t uShift = script_math::ReadBits(L, 2);
  const uint32_t uWidth = script_math::ReadBits(L, 3);
  // A range that runs past bit 31 yields the id 0 and a warning, so the caller still receives one
  // result.
  if (uShift + uWidth > 32u) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Not enough bits to fetch %d at << %d", (int)uWidth, (int)uShift);
    lua_pushid(L, 0);
    return 1;
  }
  // Undoes BitStore: 0x50 with shift 4 and width 3 gives 5. The test for a shift of 32 avoids an
  // undefined shift, and the mask is 0 there because the width must be 0.
  lua_pushid(L, (uShift >= 32 ? 0u : uValue >> uShift) & script_math::LowMask(uWidth));
  return 1;
}

LUA_NATIVE(IDsAreEqual) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  // Both arguments are compared as ids, not as floats, since two different ids could round to the
  // same float. The answer is the number 1 or 0.
  lua_pushnumber(L, lua_toid(L, 1) == lua_toid(L, 2) ? 1.0f : 0.0f);
  return 1;
}

LUA_NATIVE(DoNothing) { return 0; }

// Each call refers to a function in another family's source, which makes the linker keep that
// object file and the natives in it.
LUA_NATIVE(LinkCheckOnly) {
  LinkScript_PsiPowers();
  LinkScript_Particle();
  LinkScript_Debug();
  LinkScript_NonGeneric();
  LinkScript_Sound();
  return 0;
}

// Writes fixed values into the player's "stats" table through the table
// writers. The thought-bubble companion is not part of this build, so
// stats.Yes1 is not written.
LUA_NATIVE(SetScriptValueTest) {
  // With no world, no player or no script object on the player, the native does nothing.
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  EScriptObject* pObject = pPlayer ? pPlayer->GetScriptObject() : nullptr;
  if (!pObject) return 0;
  // The height is remembered because the lookup leaves a varying number of values behind;
  // lua_settop drops them all, whichever way the test went.
  const int iTop = lua_gettop(L);
  bool bHasStats = false;
  if (pObject->PushTable(L)) {
    lua_pushstring(L, "stats");
    lua_gettable(L, -2);
    bHasStats = lua_istable(L, -1);
  }
  lua_settop(L, iTop);
  if (!bHasStats) return 0;
  // The three writes use a text, an integer and a float, so each goes through a different kind of
  // value.
  pObject->SetTableValue("stats.Yes2", "Howdy");
  pObject->SetTableValue("stats.Yes3", 34);
  pObject->SetTableValue("stats.Yes4", 98.7f);
  return 0;
}
