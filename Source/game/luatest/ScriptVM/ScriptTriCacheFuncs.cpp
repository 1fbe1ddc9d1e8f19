// Natives of the triangle cache.
#include "ScriptVM/LuaHelper.h"
#include "TWMath/Primitives.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/TriCache.h"

// SetTriCache(entity, x, y, z, radius): gives the mesh entity's physics a
// triangle cache (when it has none) and fills it around the sphere.
LUA_NATIVE(SetTriCache) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  const ESphere sphere(EVec3(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false),
                             Lua_ToNumberStrict(L, 4, false)),
                       Lua_ToNumberStrict(L, 5, false));
  EPhysics* pPhysics = pEntity ? pEntity->GetPhysics() : nullptr;
  ETriCache* pCache = pPhysics ? pPhysics->GetTriCache(true) : nullptr;
  if (pCache) pCache->Fill(sphere);
  return 0;
}
