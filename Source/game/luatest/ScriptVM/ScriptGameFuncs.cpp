// Natives that reach engine objects directly: the camera, entity movement,
// build queries, the domain tree, the gameplay logger, script pausing, the
// clairvoyance cloud and the player's confusion and jumps.
#include <cstring>

#include "Entity/KnapsackConstants.h"
#include "Entity/PlayerEntity.h"
#include "Game/AppCameras.h"
#include "Game/AppControls.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "Game/GameplayLogger.h"
#include "Game/PlayerControlHandler.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/FreezeManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/Skeleton.h"

// Read by nothing; scripts may set it.
float g_fHACKAnimYaw = 0.0f;

// Returns six numbers, the y axis of the billboard matrix before its x axis; the z axis is
// dropped. Without a render camera the script gets no values.
LUA_NATIVE(GetBillboard) {
  ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
  if (!pCamera) return 0;
  EVec3 x, y, z;
  pCamera->GetBillboardMatrix().GetBasisVectors(x, y, z);
  Lua_PushVector(L, y);
  Lua_PushVector(L, x);
  return 6;
}

// Takes whatever arguments a script passes, reads none of them and returns nothing.
LUA_NATIVE(PurgeBlendAnims) { return 0; }

// NudgeTowardPosition(entity, x, y, z, rate [, orient]): turns the velocity
// toward the target by at most rate degrees per second.
LUA_NATIVE(NudgeTowardPosition) {
  if (!_lh_checkArgs(L, 5, 6)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const EVec3 vTarget(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false),
                      Lua_ToNumberStrict(L, 4, false));
  const float fRate = Lua_ToNumberStrict(L, 5, false);
  const bool bOrient = lua_gettop(L) >= 6 && Lua_ToNumberStrict(L, 6, true) != 0.0f;

  EVec3 v = pEntity->GetVelocity();
  // The speed is taken before v is normalised, since the new heading is multiplied by it at the
  // end: the call changes the direction of travel and keeps its speed.
  const float fSpeed = v.Length();
  v.Normalize();
  EVec3 w = vTarget - pEntity->GetPosition();
  w.Normalize();
  const float fAngle = ArcCos(v.Dot(w));
  // An entity already on course is left as it is, so bOrient has no effect then either. This also
  // keeps a zero angle away from the division below.
  if (fAngle < 0.00001f) return 0;
  // The cap is for one simulation step: a rate of 90 with a step of 1/30 second allows 3 degrees.
  // Without a clock it is 0 and the heading stays.
  const float fMax = fRate * (AppClock() ? AppClock()->GetSimDeltaTime() : 0.0f);
  EVec3 n = w;
  if (fAngle > fMax) {
    g_ErrorManager.TraceMessagef("Capping %f degrees to %f\n", (double)fAngle, (double)fMax);
    const float f = fMax / fAngle;
    // This is a weighted mean of two unit vectors, not an exact rotation, so the turn only comes
    // near the cap: at 60 degrees with a cap of 6, f is 0.1 and the turn about 5.2 degrees. The
    // mean is shorter than 1 and is normalised, or the entity would lose speed with each nudge.
    n = w * f + v * (1.0f - f);
    n.Normalize();
  }
  if (bOrient) {
    // the rotation of the new heading
    EPhysics* pPhysics = pEntity->GetPhysics();
    pPhysics->SetAbsRotation(MatrixRotateEuler(EEuler(n.CartesianToEuler())), false);
  }
  pEntity->SetVelocity(n * fSpeed);
  pEntity->GetPhysics()->DebugCheckCollision("Luanudge");
  return 0;
}

// Answers 1 when there is a level object whose preferences do not have the main menu flag set, and
// 0 otherwise, also before the level object exists.
LUA_NATIVE(IsRunningAtTW) {
  lua_pushnumber(L, AppLevel() && !AppLevel()->GetPrefs().m_bMainMenu ? 1.0f : 0.0f);
  return 1;
}

// Reads the build flag from the level preferences, so the answer is 0 while there is no level
// object.
LUA_NATIVE(IsOXMBuild) {
  lua_pushnumber(L, AppLevel() && AppLevel()->GetPrefs().m_bOxmBuild ? 1.0f : 0.0f);
  return 1;
}

namespace script_game {
// Deeper levels are written with the indentation of the deepest one.
const int kListIndentLevels = 24;

// Prints a domain before its children and goes down by recursion, so the output reads as an
// indented tree. pDomain must not be null.
void ListDomainTree(EDomain* pDomain, int iLevel) {
  char szIndent[100];
  // The cap keeps the indentation inside szIndent: 24 levels of 4 spaces make 96 characters, which
  // with the terminator fit in 100. A domain at level 30 is indented by 96 too. Raising
  // kListIndentLevels needs a larger buffer.
  const int iSpaces = 4 * (iLevel < kListIndentLevels ? iLevel : kListIndentLevels);
  memset(szIndent, ' ', (size_t)iSpaces);
  szIndent[iSpaces] = '\0';
  ScriptConsoleLine("%s%s", szIndent, pDomain->GetName() ? pDomain->GetName() : "Root");
  const EList<EDomain*>& children = pDomain->GetChildDomains();
  for (POSITION pos = children.GetHeadPosition(); pos;) ListDomainTree(children.GetNext(pos), iLevel + 1);
}
}  // namespace script_game

LUA_NATIVE(ListDomains) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  ESceneManager* pScenes = AppManagers() ? AppManagers()->GetSceneManager() : nullptr;
  EDomain* pDomain = pScenes ? pScenes->GetDefaultSceneRootDomain() : nullptr;
  const char* szName = lua_gettop(L) >= 1 ? Lua_ToStringStrict(L, 1, true) : nullptr;
  // Without a name the listing starts at the root of the default scene; with one, the search for
  // the starting domain begins at that root.
  if (pDomain && szName) pDomain = pDomain->FindDomain(szName);
  // Also reached when there is no scene root at all, and the message then shows an empty name if
  // none was passed.
  if (!pDomain) {
    g_ErrorManager.TraceMessagef("ListDomains Error: Could not find domain '%s'\n", szName ? szName : "");
    return 0;
  }
  ScriptConsoleLine("Listing domains starting at '%s'", pDomain->GetName() ? pDomain->GetName() : "Root");
  script_game::ListDomainTree(pDomain, 0);
  return 0;
}

// GameLog(type, values...): one record of the gameplay logger.
LUA_NATIVE(GameLog) {
  if (!_lh_checkArgs(L, 1, 5)) return 0;
  const char* szType = Lua_ToStringStrict(L, 1, false);
  if (!g_pGameplayLogger) return 0;
  // The first four characters of the type are packed with the first in the highest byte, and a
  // shorter type is filled up with spaces: "AB" gives 0x41422020. Characters after the fourth are
  // ignored, and a null type gives four spaces. Once bEnded is set the string is not read again,
  // so the loop stays within its terminator.
  uint32_t uCode = 0;
  bool bEnded = !szType;
  for (int i = 0; i < 4; ++i) {
    const char c = bEnded || !szType[i] ? ' ' : szType[i];
    if (!bEnded && !szType[i]) bEnded = true;
    // The cast to uint8_t keeps a character above 127 from being sign-extended over the bytes
    // already packed.
    uCode = (uCode << 8) | (uint8_t)c;
  }
  // The values must be written between LogStart and LogEnd, in argument order; the loop has no
  // early return that could leave the record open.
  g_pGameplayLogger->LogStart(uCode);
  for (int i = 2; i <= lua_gettop(L); ++i) {
    // lua_type is used because lua_isstring also accepts numbers, which would then be logged as
    // text.
    if (lua_type(L, i) == LUA_TSTRING) {
      g_pGameplayLogger->LogWrite(lua_tostring(L, i), false);
    } else if (lua_istable(L, i) && lua_tag(L, i) == gLuaInheritTag) {
      // A table counts as an entity by its tag; a table with another tag falls through to the
      // number case.
      g_pGameplayLogger->LogWrite(Lua_LSOToEntity(L, LuaArg(i), true));
    } else {
      g_pGameplayLogger->LogWrite(Lua_ToNumberStrict(L, i, true));
    }
  }
  g_pGameplayLogger->LogEnd();
  return 0;
}

LUA_NATIVE(SetHackAnimYaw) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  g_fHACKAnimYaw = Lua_ToNumberStrict(L, 1, false);
  return 0;
}

// Get2DCoordsFromPos(entity [, scale]): screen x, y and 1000 / depth * scale.
LUA_NATIVE(Get2DCoordsFromPos) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const float fScale = lua_gettop(L) >= 2 ? Lua_ToNumberStrict(L, 2, true) : 1.0f;
  ECamera* pCamera = AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr;
  if (!pCamera) return 0;
  const EVec3 s = pCamera->WorldCoordsToScreen(pEntity->GetPosition(), false);
  // A depth of exactly 0 is replaced by 1 to avoid a division by zero.
  const float fDepth = s.z == 0.0f ? 1.0f : s.z;
  lua_pushnumber(L, s.x);
  lua_pushnumber(L, s.y);
  // The third result shrinks with distance, so scripts can size things by it: a depth of 500 with
  // a scale of 2 gives 4.
  lua_pushnumber(L, 1000.0f / fDepth * fScale);
  return 3;
}

LUA_NATIVE(PauseScript) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  if (!pObject) return 0;
  // The number is cut to an integer first, so 0.5 counts as 0 and unpauses the script.
  pObject->SetPaused((int)Lua_ToNumberStrict(L, 2, false) != 0);
  return 0;
}

LUA_NATIVE(FreezeManager_SetInstaThaw) {
  if (EFreezeManager* pFreeze = AppManagers() ? AppManagers()->GetFreezeManager() : nullptr) pFreeze->SetInstaThaw();
  return 0;
}

namespace script_game {
// The box of the collision tree of the mesh's model in the tree's own
// coordinates; without a tree, the mesh's world-space collision box (a
// zero box), so that the centre and the extent come from one box.
EBox3 FeelBox(EMesh* pMesh) {
  // The tree belongs to the mesh and is only read here; the box is returned by value, so callers
  // hold no pointer into it.
  ECollisionTree* pTree = pMesh->GetCollisionTree();
  return pTree ? pTree->GetBoundingBox() : pMesh->GetTransformedCollisionBoundingBox();
}
}  // namespace script_game

LUA_NATIVE(GetEntityFeelCenter) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  Lua_PushVector(L, script_game::FeelBox(pMesh).GetCenter());
  return 3;
}

LUA_NATIVE(GetEntityFeelExtent) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  Lua_PushVector(L, script_game::FeelBox(pMesh).GetExtent());
  return 3;
}

// This centre comes from the transformed bounding box, while GetEntityFeelCenter answers in the
// collision tree's own coordinates when there is a tree. The two must not be mixed without a
// conversion.
LUA_NATIVE(GetEntityLookCenter) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  Lua_PushVector(L, pMesh->GetTransformedBoundingBox().GetCenter());
  return 3;
}

// CopyStaticPose(source, target [, by frames])
LUA_NATIVE(CopyStaticPose) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EMesh* pSource = Lua_LSOToMesh(L, LuaArg(1), false);
  // The target is looked up only after the source was found, so the one null check below covers
  // both.
  EMesh* pTarget = pSource ? Lua_LSOToMesh(L, LuaArg(2), false) : nullptr;
  if (!pTarget) return 0;
  const bool bFrames = lua_gettop(L) >= 3 && Lua_ToNumberStrict(L, 3, true) != 0.0f;
  pTarget->CopyStaticPose(pSource, bFrames);
  return 0;
}

LUA_NATIVE(GetRootJointName) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  // Only the first skeleton is asked. A mesh without one yields no value, which the script sees as
  // nil.
  if (!pMesh || !pMesh->HasSkeleton()) return 0;
  EJoint* pRoot = pMesh->GetSkeleton(0)->GetRootJoint();
  if (!pRoot) return 0;
  lua_pushstring(L, pRoot->GetName());
  return 1;
}

LUA_NATIVE(SetKnapsackConstant) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const int i = (int)Lua_ToNumberStrict(L, 1, false);
  const float fValue = Lua_ToNumberStrict(L, 2, false);
  // The range is checked before the cast to the enum. The index was cut towards zero, so -0.5
  // passes as constant 0 while -1 is refused.
  if (i < 0 || i >= KNAPSACK_NUM_CONSTANTS) {
    g_ErrorManager.TraceMessagef("ScriptVM: SetKnapsackConstant is setting an invalid constant");
    return 0;
  }
  SetKnapsackConstant((KNAPSACK_CONSTANT)i, fValue);
  return 0;
}

LUA_NATIVE(GetKnapsackConstant) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int i = (int)Lua_ToNumberStrict(L, 1, false);
  // The same range as in SetKnapsackConstant. A bad index returns no value instead of 0, so a
  // script can tell it from a constant that is 0.
  if (i < 0 || i >= KNAPSACK_NUM_CONSTANTS) {
    g_ErrorManager.TraceMessagef("ScriptVM: GetKnapsackConstant is setting an invalid constant");
    return 0;
  }
  lua_pushnumber(L, GetKnapsackConstant((KNAPSACK_CONSTANT)i));
  return 1;
}

LUA_NATIVE(SetViewCone) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  pEntity->SetViewCone(Lua_ToNumberStrict(L, 2, false));
  return 0;
}

LUA_NATIVE(SetEntityAnimationMovementScale) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  pEntity->SetAnimationMovementScale(Lua_ToNumberStrict(L, 2, false));
  return 0;
}

// Levitate(entity, height, unused): lifts the entity by height.
LUA_NATIVE(Levitate) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  const float fHeight = Lua_ToNumberStrict(L, 2, false);
  // The third argument must be passed, but its value is dropped after the conversion.
  Lua_ToNumberStrict(L, 3, false);
  EPhysics* pPhysics = pEntity->GetPhysics();
  // The height is added to the present position, so two calls with 50 lift the entity by 100.
  pPhysics->AddRelPosition(EVec3(0, fHeight, 0));
  return 0;
}

// SetEditableLightMode(mode): any mode but 0 hides the meshes' precomputed
// lighting.
LUA_NATIVE(SetEditableLightMode) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iMode = (int)Lua_ToNumberStrict(L, 1, false);
  // The mode has been cut to an integer, so 0.5 counts as 0 and leaves the precomputed lighting
  // on.
  if (AppDebugHooks()) AppDebugHooks()->PrecomputedLighting = iMode == 0;
  return 0;
}

// EnterClairvoyanceCloud([red, green, blue, alpha]): 0 to 255 each.
LUA_NATIVE(EnterClairvoyanceCloud) {
  if (!_lh_checkArgs(L, 0, 4)) return 0;
  // The defaults are on the same 0 to 255 scale as the arguments and are divided along with them:
  // the alpha of 51 becomes 0.2.
  const float aDefaults[4] = {252, 103, 0, 51};
  float aColour[4];
  // Each component falls back on its own, so a call with one argument sets red and keeps the
  // default green, blue and alpha. Values are not clamped: 510 becomes 2.
  for (int i = 0; i < 4; ++i)
    aColour[i] = (lua_gettop(L) > i ? Lua_ToNumberStrict(L, i + 1, true) : aDefaults[i]) / 255.0f;
  if (AppRenderState()) AppRenderState()->InitClairvoyanceCloud(EVec4(aColour[0], aColour[1], aColour[2], aColour[3]));
  return 0;
}

LUA_NATIVE(ExitClairvoyanceCloud) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (AppRenderState()) AppRenderState()->ExitClairvoyanceCloud();
  return 0;
}

namespace script_game {
// The class is checked before the cast, as the world's player is held as a plain entity. Null
// means no world, no player or a player of another class, so callers must test the result.
EPlayerEntity* Player() {
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  return pPlayer && pPlayer->IsA(EPlayerEntity::StaticClass()) ? static_cast<EPlayerEntity*>(pPlayer) : nullptr;
}
}  // namespace script_game

LUA_NATIVE(SetPlayerIsConfused) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bConfused = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  if (EPlayerEntity* pPlayer = script_game::Player()) pPlayer->SetConfused(bConfused);
  return 0;
}

// ForceZolJump(jump name): the player jumps from where it stands, on foot.
LUA_NATIVE(ForceZolJump) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szJump = Lua_ToStringStrict(L, 1, false);
  EPlayerEntity* pPlayer = script_game::Player();
  if (!pPlayer) return 0;
  EControlHandler* pHandler = AppControls()->GetControlHandler(kCONTROL_PLAYER);
  // The switch to on foot is made only when that mode has a handler to carry out the jump;
  // otherwise the current mode is kept.
  if (pHandler && AppControls()->GetControlHandlerType() != kCONTROL_PLAYER)
    AppControls()->SetControlHandler(kCONTROL_PLAYER, nullptr);
  // The stand action and the ground flag are set before the jump, so the handler starts from a
  // player standing on the ground even if it was in another action or in the air.
  pPlayer->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
  pPlayer->SetPhysicsStateFlag(PHYSICSSTATE_ONWALKABLEGROUND);
  // The type is checked before the cast. Without a matching handler the player is left standing
  // and no jump starts.
  if (pHandler && pHandler->Type() == kCONTROL_PLAYER)
    static_cast<EPlayerControlHandler*>(pHandler)->TransitionToJump(true, szJump);
  return 0;
}
