// What the camera aims at: its targets, the aim point and the entity it
// rides.
#include <cstdio>

#include "Game/Camera.h"
#include "Game/AppWorld.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

namespace CameraTarget {
// Physics states that keep a target on something.
const int kGROUNDED_STATES[] = {PHYSICSSTATE_ONGROUND,     PHYSICSSTATE_HANGING,  PHYSICSSTATE_DROPDOWNLEDGE,
                                PHYSICSSTATE_MOUNTINGBALL, PHYSICSSTATE_ONLADDER, PHYSICSSTATE_ONPOLE,
                                PHYSICSSTATE_ONTRAPEZE};
// GetTargetAerial treats both lists alike: one set state from either is enough to make the target
// count as supported.
const int kSUPPORTED_STATES[] = {PHYSICSSTATE_ONCANTILEVER, PHYSICSSTATE_ONCLIMBWALL, PHYSICSSTATE_ONTIGHTROPE};

// An entity without physics answers false for each state, so GetTargetAerial finds nothing that
// holds it and reports it as aerial.
bool TestState(const EEntity* pEntity, int iState) {
  if (!pEntity->GetPhysics()) return false;
  return pEntity->GetPhysicsStateFlag(iState);
}
}  // namespace CameraTarget

// A null name just clears the use flag and leaves the old name in the buffer, so readers must test
// kTARGET_UseJoint before the name. A name too long for the buffer is cut off and still ends in a
// zero.
void ECamera::SetPrimaryTargetJoint(const char* szJoint) {
  if (!szJoint) {
    setTargetFlag(kTARGET_UseJoint, false);
    return;
  }
  snprintf(m_szPrimaryTargetJoint, sizeof(m_szPrimaryTargetJoint), "%s", szJoint);
  setTargetFlag(kTARGET_UseJoint, true);
}

void ECamera::SetUpwardTracking(bool bUpward, bool bFast) {
  setTargetFlag(kTARGET_UpwardTracking, bUpward);
  setTargetFlag(kTARGET_UpwardTrackingFast, bFast);
}

void ECamera::SetThoughtBubbleMode(bool bOn) {
  // The old mode bit becomes the previous bit as the new mode is stored, so calls on, off, off
  // give mode, then previous, then neither. The right side is worked out in full before the byte
  // is written.
  m_byBubbleFlags = (m_byBubbleFlags & ~(kBUBBLE_Mode | kBUBBLE_Previous)) |
                    ((m_byBubbleFlags & kBUBBLE_Mode) ? kBUBBLE_Previous : 0) | (bOn ? kBUBBLE_Mode : 0);
}

EVec3 ECamera::GetTargetOffset() const {
  EVec3 v(0.0f, 0.0f, 0.0f);
  // Height is added for an entity target alone; a fixed point is aimed at as given.
  if (!(m_byTargetFlags & kTARGET_Fixed)) v.y += GetTargetHeight();
  if (m_eType == kCAMERA_CHASE) v += m_vTargetOffsetDrift;
  return v;
}

EVec3 ECamera::GetTargetPosition(bool bOnGround) {
  EVec3 p;
  if (m_byTargetFlags & kTARGET_Fixed) {
    p = m_vTargetPosition;
  } else {
    p = getEntityPosition(m_pPrimaryTarget, bOnGround);
    // The aim slides from the primary towards the secondary target by m_fDistanceAdjustParam; the
    // 0.5 from initTrackingState gives the midpoint. Without bit 2 in the flags the secondary has
    // no pull here.
    if (m_pSecondaryTarget && (m_dwSecondaryFlags & 2))
      p += (getEntityPosition(m_pSecondaryTarget, false) - p) * m_fDistanceAdjustParam;
  }
  return p + RelativeCartesianToCartesian(GetTargetOffset());
}

bool ECamera::GetTargetAerial() const {
  if (!m_pPrimaryTarget) return false;
  for (int s : CameraTarget::kGROUNDED_STATES)
    if (CameraTarget::TestState(m_pPrimaryTarget, s)) return false;
  for (int s : CameraTarget::kSUPPORTED_STATES)
    if (CameraTarget::TestState(m_pPrimaryTarget, s)) return false;
  return true;
}

void ECamera::SetTargetHeight(float fHeight) {
  // The drift takes up the change, so a chase camera's aim does not jump: from 150 down to 100
  // adds 50 to the drift. It must run before the new height is stored.
  m_vTargetOffsetDrift.y += GetTargetHeight() - fHeight;
  m_fTargetHeight = fHeight;
}

EVec3 ECamera::GetSphericalPosition() { return CartesianToRelativeSpherical(GetPosition() - GetTargetPosition(true)); }

// vOld must be the aim point read before the target changed. When keeping the camera, the
// difference goes into the drift, which GetTargetOffset adds back for a chase camera.
void ECamera::applyKeepCamera(const EVec3& vOld, bool bKeepCamera) {
  if (bKeepCamera)
    m_vTargetOffsetDrift += CartesianToRelativeCartesian(vOld - GetTargetPosition(true));
  else
    MoveToIdeal();
}

void ECamera::SetPrimaryTarget(EMeshEntity* pEntity, bool bKeepCamera) {
  if (pEntity == m_pPrimaryTarget) return;
  const EVec3 vOld = GetTargetPosition(true);
  EMeshEntity* pOldTarget = m_pPrimaryTarget;
  m_pPrimaryTarget = pEntity;
  if (pEntity) setTargetFlag(kTARGET_Fixed, false);
  const bool bPlayer = pEntity && AppWorld() && AppWorld()->GetPlayer() == pEntity;
  SetPrimaryTargetJoint(bPlayer ? "focus_1" : nullptr);
  if (pEntity) applyKeepCamera(vOld, bKeepCamera);
  // A chase camera that loses its target keeps looking at where it was.
  if (m_eType == kCAMERA_CHASE && !pEntity && pOldTarget) SetFixedTarget(vOld, false);
  // SetFixedTarget above calls back into this method with null, but the target is null by then and
  // the first test ends the recursion.
  settleGround();
}

void ECamera::SetSecondaryTarget(EMeshEntity* pEntity, uint32_t dwFlags, bool bKeepCamera) {
  if (pEntity == m_pSecondaryTarget && dwFlags == m_dwSecondaryFlags) return;
  // The refused call leaves the former secondary target and its flags in force. A null entity
  // passes with zero flags.
  if (pEntity && dwFlags == 0) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Attempting to set a secondary target with zero flags\n");
    return;
  }
  const EVec3 vOld = GetTargetPosition(true);
  m_pSecondaryTarget = pEntity;
  m_dwSecondaryFlags = dwFlags;
  applyKeepCamera(vOld, bKeepCamera);
}

void ECamera::SetFixedTarget(const EVec3& vPoint, bool bKeepCamera) {
  const EVec3 vOld = GetTargetPosition(true);
  SetPrimaryTarget(nullptr, false);
  SetSecondaryTarget(nullptr, 1, false);
  // The flag and the point must be in place before applyKeepCamera, which reads the new aim
  // through GetTargetPosition.
  setTargetFlag(kTARGET_Fixed, true);
  m_vTargetPosition = vPoint;
  m_qTargetRotation = EQuat();
  applyKeepCamera(vOld, bKeepCamera);
}

void ECamera::SetFloatingTarget(const EVec3& vPoint) {
  setTargetFlag(kTARGET_Floating, true);
  m_vFloatingTarget = vPoint;
}

void ECamera::AttachToEntity(EMeshEntity* pEntity, const EVec3& vOffset, const EQuat& qRotation, bool bKeepUp) {
  m_pAttachEntity = pEntity;
  m_vAttachOffset = vOffset;
  m_qAttachRotation = qRotation;
  // Bit 1 is read in Update, where it makes the ridden rotation stay aligned to the target's up
  // vector.
  m_byAttachFlags = bKeepUp ? (m_byAttachFlags | 1) : (m_byAttachFlags & ~1);
  if (pEntity && pEntity->GetPhysics()) {
    const EVec3 up = getDesiredUpVector();
    setTargetUpVector(up, up);
  }
}
