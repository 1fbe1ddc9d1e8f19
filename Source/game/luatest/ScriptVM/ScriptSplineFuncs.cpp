// Spline path natives: paths through tables of waypoints in the path
// manager, entities put on them by their spline controllers.
#include "Game/GameApp.h"
#include "Path/PathManager.h"
#include "Path/SplineController.h"
#include "ScriptVM/LuaHelper.h"
#include "TWMath/Curve.h"
#include "TWMath/Matrix.h"
#include "TWUtil/Array.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"

namespace scriptspline {

EPathManager* Paths() { return gGameApp ? gGameApp->GetPathManager() : nullptr; }

// Builds the path dwPath (0: a new one) through the waypoints of the table
// at iTable: entries 0 or 1 to n, each a position holder or a table whose
// "locator" is one. Up vectors come from the waypoints' orientations while
// every waypoint has one. The path's handle, or 0 when none was built.
unsigned CreatePathFromWaypointTable(lua_State* L, int iTable, bool bClosed, bool bNoResample, unsigned dwPath) {
  EPathManager* pPaths = Paths();
  if (!pPaths || !lua_istable(L, iTable)) return 0;
  const int n = lua_getn(L, iTable);
  EArray<EVec3> aPositions, aUps;
  bool bUpsDropped = false, bHasZero = false;
  for (int i = 0; i <= n; ++i) {
    lua_rawgeti(L, iTable, i);
    if (!lua_isnil(L, -1)) {
      lua_pushstring(L, "locator");
      lua_gettable(L, -2);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
      } else {
        lua_remove(L, -2);  // the locator stands for the entry
      }
      EVec3 vPosition;
      if (!Lua_GetLSOPosition(L, -1, vPosition)) {
        g_ErrorManager.TraceMessagef(TT_Warning, "%s: Bad waypoint %d", GetScriptName(L), i);
      } else {
        aPositions.AddData(vPosition);
        EEuler eAngles;
        if (!bUpsDropped) {
          if (Lua_GetLSOOrientation(L, -1, eAngles))
            aUps.AddData(eAngles.ToMatrix() / EVec3(0.0f, 1.0f, 0.0f));
          else
            bUpsDropped = true;
        }
        if (i == 0) bHasZero = true;
      }
    } else if (i != 0 && !(i == n && bHasZero)) {
      g_ErrorManager.TraceMessagef(TT_Warning, "%s: Missing waypoint %d", GetScriptName(L), i);
    }
    lua_pop(L, 1);
  }
  if (aPositions.Num() == 0) return 0;
  if (!dwPath) dwPath = pPaths->getNewPath();
  ESplinePath* pPath = dwPath ? pPaths->getPath(dwPath) : nullptr;
  if (!pPath) return 0;
  pPath->setPath(bClosed, (unsigned)aPositions.Num(), &aPositions[0], bUpsDropped ? nullptr : &aUps[0], !bNoResample);
  return dwPath;
}

// CreateAbsolutePath / CreateRelativePath: a new path from the table at 4
// that the entity at 1 follows with the period and loop mode at 2 and 3.
int CreateAndAttach(lua_State* L, bool bRelative) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  const float fPeriod = Lua_ToNumberStrict(L, 2, false);
  const int iLoopMode = (int)Lua_ToNumberStrict(L, 3, false);
  if (!pEntity) return 0;
  if (fPeriod == 0.0f) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: period=0 not allowed", Lua_GetFrameInfo(L));
    lua_pushnumber(L, 0.0f);
    return 1;
  }
  const unsigned dwPath = CreatePathFromWaypointTable(L, 4, iLoopMode == kSPLINEPATH_LOOPING, false, 0);
  if (!dwPath) {
    lua_pushnumber(L, 0.0f);
    return 1;
  }
  ESplineController* pController = pEntity->getSplineController();
  pController->setPath(dwPath);
  pController->init((uint32_t)iLoopMode, fPeriod);
  if (bRelative) pController->setSplineOrigin(pEntity->GetPosition());
  pController->setRelativeSplineFlag(bRelative);
  lua_pushid(L, dwPath);
  return 1;
}

}  // namespace scriptspline

// CreateSplinePath(loop mode, waypoints [, no resampling]): a path nobody
// follows yet.
LUA_NATIVE(CreateSplinePath) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const int iLoopMode = (int)Lua_ToNumberStrict(L, 1, false);
  const bool bNoResample = lua_gettop(L) >= 3 && Lua_ToNumberStrict(L, 3, true) != 0.0f;
  lua_pushid(L, scriptspline::CreatePathFromWaypointTable(L, 2, iLoopMode == kSPLINEPATH_LOOPING, bNoResample, 0));
  return 1;
}

// CreateAbsolutePath(entity, period, loop mode, waypoints)
LUA_NATIVE(CreateAbsolutePath) { return scriptspline::CreateAndAttach(L, false); }

// CreateRelativePath(entity, period, loop mode, waypoints): the waypoints
// are offsets from where the entity stands now.
LUA_NATIVE(CreateRelativePath) { return scriptspline::CreateAndAttach(L, true); }

// DestroyPath(id): gives the script's use of the path back.
LUA_NATIVE(DestroyPath) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const unsigned dwPath = (unsigned)lua_toid(L, 1);
  EPathManager* pPaths = scriptspline::Paths();
  if (!dwPath || !pPaths) return 0;
  if (pPaths->getRefCount(dwPath) <= 0) {
    g_ErrorManager.TraceMessagef(TT_None, "Failed to delete path 0x%x, have you already destroyed it? - %s", dwPath,
                                 Lua_GetFrameInfo(L));
    return 0;
  }
  pPaths->releasePath(dwPath);
  return 0;
}

// SplineInfo(entity): loop mode, direction, progress and period of the
// entity's spline controller.
LUA_NATIVE(SplineInfo) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  ESplineController* pController = pEntity->getSplineController();
  lua_pushint(L, (int)pController->splineLoopMode());
  lua_pushnumber(L, pController->splineTraversalDirection());
  lua_pushnumber(L, pController->splineTraversalProgress());
  lua_pushnumber(L, pController->splineTraversalPeriod());
  return 4;
}
