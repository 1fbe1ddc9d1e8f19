// Liveness, inventories, attachment and bones: whether a script object
// lives, items for the companion's and the knapsack's inventories, attaching
// entities to each other, to bones and to hands, the knapsack rig, and the
// bones' places and ids.
#include <climits>

#include "Game/AppControls.h"
#include "Game/AppWorld.h"
#include "Game/BubbleControlHandler.h"
#include "Game/PsackControlHandler.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Skeleton.h"

namespace script_attach {
// An optional flag: its default when absent or nil, else on when not 0.
bool ReadFlag(lua_State* L, int iIndex, bool bDefault) {
  if (lua_gettop(L) < iIndex || lua_isnil(L, iIndex)) return bDefault;
  return Lua_ToNumberStrict(L, iIndex, false) != 0.0f;
}

// A number of the object's table; 0 when missing or not a number.
float HeldValue(EScriptObject* pObject, const char* szField) {
  float f = 0.0f;
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pVM || !pVM->GetScriptTableValue(pObject, szField, f)) return 0.0f;
  return f;
}

// Attaches the child; with bKeep it keeps its world placement, else it
// snaps onto the parent (or its joint).
void Attach(EEntity* pChild, EEntity* pParent, const char* szJoint, bool bKeep) {
  const EMat4 mIdentity;
  pChild->AttachToParent(pParent, bKeep ? nullptr : &mIdentity, szJoint);
}

// The joint of argument 2 (by name) or of the id of argument 3 when it is
// given and not 0; null (and nothing more read) when the name is missing.
EJoint* ReadJoint(lua_State* L, EMesh* pMesh) {
  const char* szJoint = Lua_ToStringStrict(L, 2, false);
  int iId = 0;
  if (lua_gettop(L) >= 3) iId = Lua_TruncToInt(Lua_ToNumberStrict(L, 3, true));
  if (iId != 0) return pMesh->GetJointFromID((unsigned)iId & 0xFFFFu);
  return szJoint ? pMesh->FindJoint(szJoint) : nullptr;
}
}  // namespace script_attach

LUA_NATIVE(IsDead) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), true, true);
  lua_pushint(L, pObject && !pObject->IsBeingRemoved() ? 0 : 1);
  return 1;
}

LUA_NATIVE(PassItemToPsack) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const char* szItem = Lua_ToStringStrict(L, 1, false);
  const bool bStack = script_attach::ReadFlag(L, 2, false);
  if (!AppControls() || !szItem) return 0;
  if (AppControls()->GetControlHandlerType() == kCONTROL_PSACK)
    static_cast<EPsackControlHandler*>(AppControls()->GetControlHandler())->AddToInventory(szItem);
  if (EBubbleControlHandler* pBubble = AppControls()->m_pBubbleControlHandler) pBubble->AddToInventory(szItem, bStack);
  return 0;
}

LUA_NATIVE(NotifyItemRemovedFromInventory) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szItem = Lua_ToStringStrict(L, 1, false);
  if (!AppControls() || !szItem) return 0;
  if (EBubbleControlHandler* pBubble = AppControls()->m_pBubbleControlHandler) pBubble->NotifyRemovedFromInventory(szItem);
  return 0;
}

LUA_NATIVE(GetParentEntity) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  Lua_PushEntity(L, pEntity->GetParentEntity(), false);
  return 1;
}

LUA_NATIVE(AttachInventoryEntityToPlayer) {
  if (!_lh_checkArgs(L, 1, 3)) return 0;
  const int n = lua_gettop(L);
  EMeshEntity* pItem = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (!pItem) return 0;
  const char* szJoint = n >= 2 ? Lua_ToStringStrict(L, 2, true) : "handJEndLf_2";
  EEntity* pHolder = n >= 3 ? Lua_LSOToMeshEntity(L, LuaArg(3), true) : nullptr;
  if (!pHolder && AppWorld()) pHolder = AppWorld()->GetPlayer();
  if (!pHolder) return 0;
  // The held offset is the item's script's: without one it is unknown.
  EScriptObject* pScript = pItem->GetScriptObject();
  if (!pScript) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: '%s' has no script object for its held offset",
                                 Lua_GetFrameInfo(L), pItem->GetName());
    return 0;
  }
  using script_attach::HeldValue;
  EMat4 mOffset;
  mOffset.Translate(HeldValue(pScript, "HeldPosX"), HeldValue(pScript, "HeldPosY"), HeldValue(pScript, "HeldPosZ"));
  mOffset.RotateEuler(EEuler(HeldValue(pScript, "HeldRotX"), HeldValue(pScript, "HeldRotY"), HeldValue(pScript, "HeldRotZ")));
  const EMat4 mInverse = mOffset.Inverse();
  pItem->AttachToParent(pHolder, &mInverse, szJoint);
  return 0;
}

LUA_NATIVE(AttachEntityToEntity) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  EEntity* pChild = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pChild) return 0;
  EEntity* pParent = Lua_LSOToEntity(L, LuaArg(2), false);
  if (!pParent) return 0;
  script_attach::Attach(pChild, pParent, nullptr, script_attach::ReadFlag(L, 3, true));
  return 0;
}

LUA_NATIVE(AttachEntityToEntityBone) {
  if (!_lh_checkArgs(L, 3, 4)) return 0;
  EEntity* pChild = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pChild) return 0;
  EMeshEntity* pParent = Lua_LSOToMeshEntity(L, LuaArg(2), false);
  if (!pParent) return 0;
  const char* szJoint = Lua_ToStringStrict(L, 3, false);
  script_attach::Attach(pChild, pParent, szJoint, script_attach::ReadFlag(L, 4, false));
  return 0;
}

LUA_NATIVE(DetachEntityFromParent) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  EEntity* pExpected = lua_gettop(L) >= 2 ? Lua_LSOToEntity(L, LuaArg(2), true) : nullptr;
  if (pExpected && pExpected != pEntity->GetParentEntity()) return 0;
  pEntity->DetachFromParent();
  return 0;
}

LUA_NATIVE(DetachChildEntity) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EEntity* pParent = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pParent) return 0;
  EEntity* pChild = Lua_LSOToEntity(L, LuaArg(2), false);
  if (!pChild) return 0;
  if (pChild->GetParentEntity() == pParent) pChild->DetachFromParent();
  return 0;
}

LUA_NATIVE(AttachKnapsackToPlayer) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  EMeshEntity* pEntity = nullptr;
  if (lua_gettop(L) >= 1) {
    pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), true);
  } else if (AppWorld() && AppWorld()->GetPlayer() && AppWorld()->GetPlayer()->IsMeshEntity()) {
    pEntity = static_cast<EMeshEntity*>(AppWorld()->GetPlayer());
  }
  if (!pEntity) return 0;
  EMesh* pMesh = pEntity->GetMesh();
  // A model without the helmet rig is a content error, not the end of the
  // game: the rest is left alone.
  ESkeleton* pHatSkel = pEntity->FindSkeleton("hatRoot_1");
  EJoint* pConnectedJoint = pMesh ? pMesh->FindJoint("headJEnd_1") : nullptr;
  if (!pHatSkel || !pConnectedJoint) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: '%s' has no %s", Lua_GetFrameInfo(L), pEntity->GetName(),
                                 pHatSkel ? "joint 'headJEnd_1'" : "skeleton 'hatRoot_1'");
    return 0;
  }
  pHatSkel->Constrain(pConnectedJoint);
  pEntity->LoadAnim("anims/divuRoz/Helmet/ZaduVudoraDefPose.jan", 0.0f, false);
  ESkeleton* pPackSkel = pEntity->FindSkeleton("PackRootJ_1");
  EJoint* pSpine = pMesh->FindJoint("spineJC_1");
  if (pPackSkel && pSpine)
    pPackSkel->Constrain(pSpine);
  else
    g_ErrorManager.TraceMessagef(TT_Warning, "AttachKnapsackToRuzi: Entity is not Ruzi entity");
  return 0;
}

// One body with GetJointWorldPos.
LUA_NATIVE(GetBoneWorldPosition) { return ScriptJointWorldPos(L); }

namespace script_attach {
// GetBoneID and GetJointID: one body under two names.
int PushBoneId(lua_State* L) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  const char* szName = Lua_ToStringStrict(L, 2, false);
  if (!szName) return 0;
  EJoint* pJoint = pMesh->FindJoint(szName);
  if (!pJoint) {
    g_ErrorManager.TraceMessagef(TT_Warning, "GetBoneID: Bone '%s' not found", szName);
    return 0;
  }
  lua_pushnumber(L, (float)pJoint->GetId());
  return 1;
}
}  // namespace script_attach

LUA_NATIVE(GetBoneID) { return script_attach::PushBoneId(L); }
LUA_NATIVE(GetJointID) { return script_attach::PushBoneId(L); }
