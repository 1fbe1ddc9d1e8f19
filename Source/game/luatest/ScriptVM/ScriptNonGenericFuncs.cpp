// The non-generic natives: turning an entity about a vertical axis through
// a point of the world's X axis.
#include "ScriptVM/LuaHelper.h"
#include "TWMath/Matrix.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

// Keeps this family in a build that takes it from a library.
void LinkScript_NonGeneric() {}

// RotateDiraruror(entity, degrees, distance): turns the entity about the Z
// axis through the world point (distance, 0, 0).
LUA_NATIVE(RotateDiraruror) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  const float fAngle = Lua_ToNumberStrict(L, 2, false);
  const float fDistance = Lua_ToNumberStrict(L, 3, false);
  if (!pEntity || !pEntity->GetPhysics()) return 0;
  EPhysics* pPhysics = pEntity->GetPhysics();
  // The matrix product applies its right operand first.
  const EMat4 m = MatrixTranslate(fDistance, 0.0f, 0.0f) * MatrixRotateZ(fAngle) *
                  MatrixTranslate(-fDistance, 0.0f, 0.0f) * pPhysics->GetAbsTrans();
  pPhysics->SetAbsTrans(m, SRT_Position | SRT_Rotation | SRT_Teleport);
  return 0;
}
