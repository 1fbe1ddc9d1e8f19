// Spline path natives: paths through tables of waypoints in the path
// manager, entities put on them by their spline controllers.
#include <cmath>
#include <climits>
#include <vector>

#include "DebugServer/TWConsole.h"
#include "Game/AppManagers.h"
#include "Path/PathManager.h"
#include "Path/SplineController.h"
#include "ScriptVM/LuaHelper.h"
#include "TWMath/Curve.h"
#include "TWMath/Matrix.h"
#include "TWUtil/Array.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"

namespace scriptspline {

EPathManager* Paths() { return AppManagers() ? AppManagers()->GetPathManager() : nullptr; }

// Sample counts beyond this are refused: a script number must not size an
// allocation of gigabytes.
const int kMAX_SAMPLES = 65536;

// The pooled path of a script's path id; null for 0 and for ids that name
// no record (stale, destroyed and freed, or never handed out).
ESplinePath* FindPath(unsigned dwPath) {
  EPathManager* pPaths = Paths();
  return dwPath && pPaths ? pPaths->getPath(dwPath) : nullptr;
}

bool Flag(lua_State* L, int iIndex) { return Lua_ToNumberStrict(L, iIndex, false) != 0.0f; }

void InvalidArgument(lua_State* L, int iIndex) {
  g_ErrorManager.TraceMessagef(TT_Warning, "%s: invalid argument %d", Lua_GetFrameInfo(L), iIndex);
}

// The spline controller of the entity at argument 1 after the count check;
// null (nothing to do) when the count is wrong or the entity is not found.
ESplineController* Controller(lua_State* L, int iMin, int iMax) {
  if (!_lh_checkArgs(L, iMin, iMax)) return nullptr;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  return pEntity ? pEntity->getSplineController() : nullptr;
}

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

enum EAttachKind { kATTACH_ABSOLUTE, kATTACH_RELATIVE, kATTACH_CHASE };

// The creating functions: a new path from the waypoint table that the
// entity at 1 follows. Absolute and relative take (entity, period, loop
// mode, waypoints); the chase takes (entity, target, period, loop mode,
// waypoints, chase speed, rise speed, chase distance).
int CreateAndAttach(lua_State* L, EAttachKind eKind) {
  const bool bChase = eKind == kATTACH_CHASE;
  if (!_lh_checkArgs(L, bChase ? 8 : 4, bChase ? 8 : 4)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  EEntity* pTarget = nullptr;
  float fPeriod;
  int iLoopMode, iTable;
  if (bChase) {
    pTarget = Lua_LSOToEntity(L, LuaArg(2), false);
    // Without a target there is nothing to chase: no path is made.
    if (!pTarget) return 0;
    fPeriod = lua_tonumber(L, 3);
    iLoopMode = Lua_TruncToInt(lua_tonumber(L, 4));
    iTable = 5;
  } else {
    fPeriod = Lua_ToNumberStrict(L, 2, false);
    iLoopMode = Lua_TruncToInt(Lua_ToNumberStrict(L, 3, false));
    iTable = 4;
  }
  if (fPeriod == 0.0f) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: period=0 not allowed", Lua_GetFrameInfo(L));
    lua_pushnumber(L, 0.0f);
    return 1;
  }
  const unsigned dwPath = CreatePathFromWaypointTable(L, iTable, iLoopMode == kSPLINEPATH_LOOPING, false, 0);
  if (!dwPath) {
    lua_pushnumber(L, 0.0f);
    return 1;
  }
  ESplineController* pController = pEntity->getSplineController();
  pController->setPath(dwPath);
  pController->init((uint32_t)iLoopMode, fPeriod);
  switch (eKind) {
    case kATTACH_ABSOLUTE:
      pController->setRelativeSplineFlag(false);
      break;
    case kATTACH_RELATIVE:
      pController->setSplineOrigin(pEntity->GetPosition());
      pController->setRelativeSplineFlag(true);
      break;
    case kATTACH_CHASE:
      pController->setSplineEntity(pTarget);
      pController->setSplineOrigin(pTarget->GetPosition());
      pController->setSplineChaseVelocity(lua_tonumber(L, 6), lua_tonumber(L, 7));
      pController->setSplineChaseDistance(lua_tonumber(L, 8));
      pController->setRelativeSplineFlag(true);
      break;
  }
  lua_pushid(L, dwPath);
  return 1;
}

// FollowOnSpline and FormationOnSpline: the follower rides the leader's
// path in step with it, the offset along the path behind or ahead.
void FollowLeader(lua_State* L, bool bFormation) {
  EEntity* pLeader = Lua_LSOToEntity(L, LuaArg(1), false);
  EEntity* pFollower = Lua_LSOToEntity(L, LuaArg(2), false);
  const float fOffset = Lua_ToNumberStrict(L, 3, false);
  if (!pLeader || !pFollower) return;
  ESplineController* pLead = pLeader->getSplineController();
  ESplinePath* pPath = pLead->getSplinePath();
  if (!pPath) return;
  ESplineController* pController = pFollower->getSplineController();
  pController->setPath(pPath);
  pController->init(pLead->splineLoopMode(), pLead->splineTraversalPeriod());
  pController->setOffset(fOffset);
  if (bFormation) {
    pController->setFormationPosition(EVec3(Lua_ToNumberStrict(L, 4, false), Lua_ToNumberStrict(L, 5, false),
                                            Lua_ToNumberStrict(L, 6, false)));
  }
  pController->setFormationFlag(bFormation);
  pController->setSync(true);
  pController->setActive(true);
  pController->setExternalController(pLeader);
}

// SplineUniformSubdivision and SplineAdaptiveSubdivision: n samples per
// segment, n at least 1.
void Subdivide(lua_State* L, ESplineController* pController) {
  const int n = Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  if (n < 1 || n > kMAX_SAMPLES) {
    InvalidArgument(L, 2);
    return;
  }
  ESplinePath* pPath = pController->getSplinePath();
  if (pPath && (unsigned)n * pPath->getSegmentCount() <= (unsigned)kMAX_SAMPLES) pController->createUniformPath((unsigned)n);
}

}  // namespace scriptspline

using scriptspline::Controller;
using scriptspline::Flag;

// ---------------------------------------------------------------- paths

// CreateSplinePath(loop mode, waypoints [, no resampling]): a path nobody
// follows yet.
LUA_NATIVE(CreateSplinePath) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const int iLoopMode = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false));
  const bool bNoResample = lua_gettop(L) >= 3 && Lua_ToNumberStrict(L, 3, true) != 0.0f;
  lua_pushid(L, scriptspline::CreatePathFromWaypointTable(L, 2, iLoopMode == kSPLINEPATH_LOOPING, bNoResample, 0));
  return 1;
}

// AdjustSplinePath(id, closed, waypoints): rebuilds an existing path; a
// sampled path is sampled again through the new waypoints.
LUA_NATIVE(AdjustSplinePath) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const unsigned dwPath = (unsigned)lua_toid(L, 1);
  const bool bClosed = Flag(L, 2);
  ESplinePath* pPath = scriptspline::FindPath(dwPath);
  if (!pPath) return 0;
  scriptspline::CreatePathFromWaypointTable(L, 3, bClosed, !pPath->IsExplicit(), dwPath);
  return 0;
}

// CreateGravitySpline(count, from x, y, z, to x, y, z, seconds [, up x, y, z]):
// a ballistic arc sampled at count points evenly spaced in flight time.
LUA_NATIVE(CreateGravitySpline) {
  if (!_lh_checkArgs(L, 8, 11)) return 0;
  const int nCount = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false));
  const EVec3 vFrom(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false));
  const EVec3 vTo(Lua_ToNumberStrict(L, 5, false), Lua_ToNumberStrict(L, 6, false), Lua_ToNumberStrict(L, 7, false));
  const float fTime = Lua_ToNumberStrict(L, 8, false);
  EVec3 vUp(0.0f, 1.0f, 0.0f);
  if (lua_gettop(L) >= 9)
    vUp = EVec3(Lua_ToNumberStrict(L, 9, true), Lua_ToNumberStrict(L, 10, true), Lua_ToNumberStrict(L, 11, true));
  if (!(fTime >= 0.00001f)) {
    SingletonTWConsole::AddString("Zero time not allowed in CreateGravitySpline");
    return 0;
  }
  // The arc needs its two end points; the samples are allocated by count.
  if (nCount < 2 || nCount > scriptspline::kMAX_SAMPLES) {
    scriptspline::InvalidArgument(L, 1);
    return 0;
  }
  EPathManager* pPaths = scriptspline::Paths();
  const unsigned dwPath = pPaths ? pPaths->getNewPath() : 0;
  if (dwPath) pPaths->getPath(dwPath)->createGravityPath(nCount, vFrom, vTo, fTime, kPC_GRAVITY, vUp);
  lua_pushid(L, dwPath);
  return 1;
}

// CreateRelativePath(entity, period, loop mode, waypoints): the waypoints
// are offsets from where the entity stands now.
LUA_NATIVE(CreateRelativePath) { return scriptspline::CreateAndAttach(L, scriptspline::kATTACH_RELATIVE); }

// CreateChasePath(entity, target, period, loop mode, waypoints, speed,
// rise speed, distance): the path's origin follows the target.
LUA_NATIVE(CreateChasePath) { return scriptspline::CreateAndAttach(L, scriptspline::kATTACH_CHASE); }

// CreateAbsolutePath(entity, period, loop mode, waypoints)
LUA_NATIVE(CreateAbsolutePath) { return scriptspline::CreateAndAttach(L, scriptspline::kATTACH_ABSOLUTE); }

LUA_NATIVE(CreateLocatorPath) { return scriptspline::CreateAndAttach(L, scriptspline::kATTACH_ABSOLUTE); }

// UsePath(id, entity, period, loop mode): puts the entity on an existing path.
LUA_NATIVE(UsePath) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const unsigned dwPath = (unsigned)lua_toid(L, 1);
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(2), false);
  const float fPeriod = Lua_ToNumberStrict(L, 3, false);
  const int iLoopMode = Lua_TruncToInt(Lua_ToNumberStrict(L, 4, false));
  if (!pEntity) return 0;
  if (fPeriod == 0.0f) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: period=0 not allowed", Lua_GetFrameInfo(L));
    return 0;
  }
  if (!dwPath) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: invalid path", Lua_GetFrameInfo(L));
    return 0;
  }
  ESplinePath* pPath = scriptspline::FindPath(dwPath);
  if (!pPath) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: invalid path reference", Lua_GetFrameInfo(L));
    return 0;
  }
  ESplineController* pController = pEntity->getSplineController();
  pController->setPath(pPath);  // the path it may already follow keeps its use
  pController->init((uint32_t)iLoopMode, fPeriod);
  pController->setRelativeSplineFlag(false);
  return 0;
}

// AttachToSpline(source, target, period, loop mode): the target takes the
// source's path.
LUA_NATIVE(AttachToSpline) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  EEntity* pSource = Lua_LSOToEntity(L, LuaArg(1), false);
  EEntity* pTarget = Lua_LSOToEntity(L, LuaArg(2), false);
  const float fPeriod = Lua_ToNumberStrict(L, 3, false);
  const int iLoopMode = Lua_TruncToInt(Lua_ToNumberStrict(L, 4, false));
  if (!pSource || !pTarget) return 0;
  ESplinePath* pPath = pSource->getSplineController()->getSplinePath();
  if (!pPath) return 0;
  ESplineController* pController = pTarget->getSplineController();
  pController->setPath(pPath);
  pController->init((uint32_t)iLoopMode, fPeriod);
  return 0;
}

// FollowOnSpline(leader, follower, offset)
LUA_NATIVE(FollowOnSpline) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  scriptspline::FollowLeader(L, false);
  return 0;
}

// FormationOnSpline(leader, follower, offset, x, y, z)
LUA_NATIVE(FormationOnSpline) {
  if (!_lh_checkArgs(L, 6, 6)) return 0;
  scriptspline::FollowLeader(L, true);
  return 0;
}

// AnimateOnSpline(leader, entity): the entity's own animation moves it
// along its path.
LUA_NATIVE(AnimateOnSpline) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* pLeader = Lua_LSOToEntity(L, LuaArg(1), false);
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(2), false);
  if (!pLeader || !pEntity || !pLeader->getSplineController()->getSplinePath()) return 0;
  ESplineController* pController = pEntity->getSplineController();
  pController->setAnimationFlag(true);
  pController->setSync(false);
  pController->setExternalController(nullptr);
  return 0;
}

// DetachFromSpline(entity): stops it and lets its path go.
LUA_NATIVE(DetachFromSpline) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  ESplineController* pController = pEntity->getSplineController();
  if (!pController->getSplinePath()) return 0;
  pController->setActive(false);
  pController->setSync(false);
  pController->setFormationFlag(false);
  pController->setAnimationFlag(false);
  pController->setExternalController(nullptr);
  pController->setPath(0u);
  if (EPhysics* pPhysics = pEntity->GetPhysics()) pPhysics->ZeroRelAnimMove();
  return 0;
}

// ---------------------------------------------------------------- the controller

// SplineInfo(entity): loop mode, direction, progress and period of the
// entity's spline controller.
LUA_NATIVE(SplineInfo) {
  ESplineController* pController = Controller(L, 1, 1);
  if (!pController) return 0;
  lua_pushint(L, (int)pController->splineLoopMode());
  lua_pushnumber(L, pController->splineTraversalDirection());
  lua_pushnumber(L, pController->splineTraversalProgress());
  lua_pushnumber(L, pController->splineTraversalPeriod());
  return 4;
}

// The switches: (entity, flag).
#define SPLINE_FLAG_NATIVE(Name, Setter)                           \
  LUA_NATIVE(Name) {                                               \
    if (ESplineController* pController = Controller(L, 2, 2))      \
      pController->Setter(Flag(L, 2));                             \
    return 0;                                                      \
  }

SPLINE_FLAG_NATIVE(SplineCharacter, setCharacterSplineFlag)
SPLINE_FLAG_NATIVE(SplineDisplay, setDisplaySplineFlag)
SPLINE_FLAG_NATIVE(SplineDisplayUp, setDisplaySplineUpFlag)
SPLINE_FLAG_NATIVE(SplineDisplayAxis, setDisplaySplineAxisFlag)
SPLINE_FLAG_NATIVE(SplineFwdOnlyFlag, setFwdOrientateSplineFlag)
SPLINE_FLAG_NATIVE(SplineOrientationFlag, setOrientateWithSplineFlag)

// SplinePeriodInSecs(entity, seconds): one traversal of the path.
LUA_NATIVE(SplinePeriodInSecs) {
  ESplineController* pController = Controller(L, 2, 2);
  if (!pController) return 0;
  const float fPeriod = Lua_ToNumberStrict(L, 2, false);
  if (fPeriod == 0.0f) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: traversalPeriod = 0", Lua_GetFrameInfo(L));
    return 0;
  }
  pController->setSplineTraversalPeriod(fPeriod);
  return 0;
}

LUA_NATIVE(SplineSpeedRel) {
  if (ESplineController* pController = Controller(L, 2, 2))
    pController->setSplineTraversalRelSpeed(Lua_ToNumberStrict(L, 2, false));
  return 0;
}

// SplineSpeedAbs(entity, metres per second)
LUA_NATIVE(SplineSpeedAbs) {
  if (ESplineController* pController = Controller(L, 2, 2))
    pController->setSplineAbsSpeed((float)lua_tonumber(L, 2) * 100.0f);
  return 0;
}

LUA_NATIVE(SplineOrigin) {
  if (ESplineController* pController = Controller(L, 4, 4)) {
    pController->setSplineOrigin(
        EVec3(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false)));
  }
  return 0;
}

// SplineChase(entity, target or nil, speed, rise speed, distance)
LUA_NATIVE(SplineChase) {
  ESplineController* pController = Controller(L, 5, 5);
  if (!pController) return 0;
  pController->setSplineEntity(Lua_LSOToEntity(L, LuaArg(2), true));
  pController->setSplineChaseVelocity(Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false));
  pController->setSplineChaseDistance(Lua_ToNumberStrict(L, 5, false));
  return 0;
}

// SplinePositionParametric(entity, 0..1): puts the entity there at once.
LUA_NATIVE(SplinePositionParametric) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const float t = Lua_ToNumberStrict(L, 2, false);
  ESplineController* pController = pEntity->getSplineController();
  if (!pController->getSplinePath()) {
    g_ErrorManager.TraceMessagef(TT_Warning,
                                 "Call to SplinePositionParametric with LSO ('%s') that does not have a spline path",
                                 pEntity->GetName() ? pEntity->GetName() : "");
    return 0;
  }
  // The path is evaluated there at once: no position for a value that is none.
  if (t != t) {
    scriptspline::InvalidArgument(L, 2);
    return 0;
  }
  pController->setSplineTraversalPosition(t);
  return 0;
}

// SplinePositionAtWaypoint(entity, waypoint)
LUA_NATIVE(SplinePositionAtWaypoint) {
  ESplineController* pController = Controller(L, 2, 2);
  if (!pController) return 0;
  const int iWaypoint = Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  if (pController->getSplinePath()) pController->setSplineTraversalToWaypoint((unsigned)iWaypoint);
  return 0;
}

// SplinePositionInMeters(entity, metres from the start)
LUA_NATIVE(SplinePositionInMeters) {
  ESplineController* pController = Controller(L, 2, 2);
  if (!pController) return 0;
  const float fMeters = Lua_ToNumberStrict(L, 2, false);
  if (!pController->getSplinePath()) return 0;
  if (fMeters != fMeters) {
    scriptspline::InvalidArgument(L, 2);
    return 0;
  }
  pController->setSplineTraversalPositionInMeters(fMeters);
  return 0;
}

// SplineDirection(entity, sign): backward below 0, else forward.
LUA_NATIVE(SplineDirection) {
  if (ESplineController* pController = Controller(L, 2, 2))
    pController->setSplineTraversalDirection(Lua_ToNumberStrict(L, 2, false) < 0.0f ? -1.0f : 1.0f);
  return 0;
}

LUA_NATIVE(SplineLoopMode) {
  if (ESplineController* pController = Controller(L, 2, 2))
    pController->setSplineLoopMode((uint32_t)Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false)));
  return 0;
}

LUA_NATIVE(SplineBanking) {
  if (ESplineController* pController = Controller(L, 2, 2))
    pController->setSplineRollFactor(Lua_ToNumberStrict(L, 2, false));
  return 0;
}

LUA_NATIVE(SplineUnidirectional) {
  if (ESplineController* pController = Controller(L, 2, 2))
    pController->setSplineUniDirection(Lua_ToNumberStrict(L, 2, false));
  return 0;
}

// SplineUniformSubdivision(entity, samples per segment)
LUA_NATIVE(SplineUniformSubdivision) {
  if (ESplineController* pController = Controller(L, 2, 2)) scriptspline::Subdivide(L, pController);
  return 0;
}

// SplineAdaptiveSubdivision(entity, samples per segment, tolerance): the
// tolerance is read and not used; the path is sampled uniformly.
LUA_NATIVE(SplineAdaptiveSubdivision) {
  ESplineController* pController = Controller(L, 3, 3);
  if (!pController) return 0;
  Lua_ToNumberStrict(L, 3, false);
  scriptspline::Subdivide(L, pController);
  return 0;
}

SPLINE_FLAG_NATIVE(SplineConformJoints, setConformJointsFlag)
SPLINE_FLAG_NATIVE(SplineForceMove, setForceMoveFlag)

// SplineEaseInOut(entity, ease in, ease out [, ends only])
LUA_NATIVE(SplineEaseInOut) {
  ESplineController* pController = Controller(L, 3, 4);
  if (!pController) return 0;
  const float fIn = Lua_ToNumberStrict(L, 2, false);
  const float fOut = Lua_ToNumberStrict(L, 3, false);
  const bool bFlag = lua_gettop(L) >= 4 && Flag(L, 4);
  pController->setSplineEaseInOut(fIn, fOut, bFlag);
  return 0;
}

LUA_NATIVE(SplineWorldOffset) {
  if (ESplineController* pController = Controller(L, 4, 4)) {
    pController->setWorldOffset(
        EVec3(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false)));
  }
  return 0;
}

// SplineEnd(entity): stops following and lets the path go.
LUA_NATIVE(SplineEnd) {
  ESplineController* pController = Controller(L, 1, 1);
  if (!pController) return 0;
  pController->setFollowSplineFlag(false);
  pController->setFormationFlag(false);
  pController->setAnimationFlag(false);
  pController->releasePath();
  return 0;
}

// DestroyPath(id): gives the script's use of the path back and marks it
// deleted; a controller still on it keeps it until it lets it go.
LUA_NATIVE(DestroyPath) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const unsigned dwPath = (unsigned)lua_toid(L, 1);
  EPathManager* pPaths = scriptspline::Paths();
  if (!dwPath || !pPaths) return 0;
  if (!pPaths->deletePathByReference(dwPath)) {
    g_ErrorManager.TraceMessagef(TT_None, "Failed to delete path 0x%x, have you already destroyed it? - %s", dwPath,
                                 Lua_GetFrameInfo(L));
  }
  return 0;
}

// SplineRelative(entity, origin entity or nil): path positions become
// offsets from where the origin entity stands now; nil ends that.
LUA_NATIVE(SplineRelative) {
  ESplineController* pController = Controller(L, 2, 2);
  if (!pController) return 0;
  EEntity* pOrigin = Lua_LSOToEntity(L, LuaArg(2), true);
  pController->setRelativeSplineFlag(pOrigin != nullptr);
  if (pOrigin) pController->setSplineOrigin(pOrigin->GetPosition());
  return 0;
}

// SplineSetValues(id, values): the parameter of each waypoint, entries 0..n.
LUA_NATIVE(SplineSetValues) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ESplinePath* pPath = scriptspline::FindPath((unsigned)lua_toid(L, 1));
  if (!pPath || !lua_istable(L, 2)) return 0;
  const int n = lua_getn(L, 2);
  // A path takes one value per waypoint; past one too many the path
  // refuses the list whatever it holds, so no more are read.
  const int iLast = n < 0 ? 0 : (n > (int)pPath->getSegmentCount() + 1 ? (int)pPath->getSegmentCount() + 1 : n);
  std::vector<float> aValues((size_t)iLast + 1);
  for (int i = 0; i <= iLast; ++i) {
    lua_rawgeti(L, 2, i);
    aValues[(size_t)i] = (float)lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  if (!pPath->SetExplicitParametricValues(aValues.data(), (unsigned)aValues.size()))
    g_ErrorManager.TraceMessagef(TT_None, "SplineSetValues() failed\n");
  return 0;
}

// SplineSetListener(entity, script object or nil): who hears the
// controller's waypoint messages; nil gives them back to the entity.
LUA_NATIVE(SplineSetListener) {
  ESplineController* pController = Controller(L, 2, 2);
  if (!pController) return 0;
  pController->SetListener(Lua_LSOToScriptObject(L, LuaArg(2), true, false));
  return 0;
}

// SplineGetNearestPoint(id, x, y, z): the parameter of the nearest sample.
LUA_NATIVE(SplineGetNearestPoint) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  ESplinePath* pPath = scriptspline::FindPath((unsigned)lua_toid(L, 1));
  const EVec3 v(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false));
  if (!pPath) return 0;
  lua_pushnumber(L, pPath->getNearestPoint(v));
  return 1;
}

// SplineGetNumWaypoints(id): segments + 1 (a closed path counts its start twice).
LUA_NATIVE(SplineGetNumWaypoints) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ESplinePath* pPath = scriptspline::FindPath((unsigned)lua_toid(L, 1));
  if (!pPath) return 0;
  lua_pushint(L, (int)pPath->getSegmentCount() + 1);
  return 1;
}

LUA_NATIVE(LocatorPath) { return scriptspline::CreateAndAttach(L, scriptspline::kATTACH_ABSOLUTE); }
LUA_NATIVE(SplinePath) { return scriptspline::CreateAndAttach(L, scriptspline::kATTACH_ABSOLUTE); }
LUA_NATIVE(SplineRelativePath) { return scriptspline::CreateAndAttach(L, scriptspline::kATTACH_RELATIVE); }

// SplineEE(on): every controller evaluates sampled paths through their samples.
LUA_NATIVE(SplineEE) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ESplineController::setExplicitEvaluation(Flag(L, 1));
  return 0;
}
