// The player's look targets and lock-on: candidates from a box in the
// player's frame kept to the look box, targets held only within reach
// above and below, auras and the script told of changes, and the lock on
// marked targets.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Entity/PlayerEntity.h"
#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "ScriptVM/ScriptObject.h"
#include "TWUtil/Array.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Physics.h"

namespace playerlook {
const float kBehind = 100.0f;        // how far behind the player the search reaches
const float kHoldHeight = 2000.0f;   // farthest above or below a target may be held
const float kAuraFadeSeconds = 0.5f;

// EMat4::MulVec3 and Mul3Vec3 with the same arithmetic, inline: the
// candidate search applies them to every collidee it walks.
inline EVec3 MulPoint(const EMat4& M, const EVec3& p) {
  const float* m = M.m;
  return EVec3(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
               p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}
inline EVec3 MulDir(const EMat4& M, const EVec3& v) {
  const float* m = M.m;
  return EVec3(v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
               v.x * m[2] + v.y * m[6] + v.z * m[10]);
}

// Strictly inside the box of half size vHalf about the origin.
inline bool StrictlyInside(const EVec3& vHalf, const EVec3& local) {
  return -vHalf.x < local.x && local.x < vHalf.x && -vHalf.y < local.y && local.y < vHalf.y && -vHalf.z < local.z &&
         local.z < vHalf.z;
}

// Strictly inside the box of half size vHalf about vOrigin in the frame.
inline bool InsideLookBox(const EMat4& mToLocal, const EVec3& vOrigin, const EVec3& vHalf, const EVec3& vPos) {
  return StrictlyInside(vHalf, MulDir(mToLocal, vPos - vOrigin));
}

const char* ScriptName(EEntity* pEntity) {
  EScriptObject* pScript = pEntity ? pEntity->GetScriptObject() : nullptr;
  const char* szName = pScript ? pScript->GetName() : nullptr;
  return szName ? szName : "";
}
}  // namespace playerlook

void EPlayerEntity::GetCandidateLookTargets(ETempArray<LookTarget>& aOut, float& fMaxInterest, unsigned dwRequiredFlag,
                                            const EVec3* pDir, const EVec3* pRefPos) {
  EDomain* pDomain = GetOwnerDomain();
  ECollisionManager* pCM = pDomain ? pDomain->GetCollisionManager() : nullptr;
  EPhysics* pPhysics = GetPhysics();
  if (!pCM || !pPhysics) return;
  const float d = m_vLookBox.z;
  const EBox3 local(EVec3(-d, -d, -playerlook::kBehind), EVec3(d, d, d));
  EBox3 box = local;
  box.TransformBy(pPhysics->GetAbsTrans());
  // The walk gives every collidee filed in the grid cells the box touches:
  // each is held to the box in the player's frame as well.
  const EMat4 toLocal = pPhysics->GetAbsTrans().OrthoInverse();
  const LookFrame sight = GetLookFrame(pDir, pRefPos);
  // QuickCullLookTarget with this class's CanHoldLookTarget, the player's
  // own position and up taken once for the whole walk.
  const EVec3 vOwn = pPhysics->GetAbsPosition();
  const EVec3 vUp = pPhysics->GetUp();
  // With no direction and no reference place the look frame is the
  // player's own frame at his position.
  const bool bOwnFrame = !pDir && !pRefPos;
  auto culled = [&](EEntity* pEntity, const EVec3& vPos, float& fOutInterest) {
    if (pEntity == this) return true;
    const EPhysics* pOther = pEntity->GetPhysics();
    if (pOther && pOther->GetAttachParent() == pPhysics) return true;
    if (!pEntity->GetVisible() || pEntity->DomainIsSleeping()) return true;
    const float fInterest = (float)pEntity->GetBaseInterestLevel();
    if (fInterest <= 0.0f) return true;
    const EVec3 d = vPos - vOwn;
    if (pOther) {
      const float fMax = pEntity->GetMaxLookDistance();
      if (d.LengthSquared() > fMax * fMax) return true;
    }
    if (std::fabs(d.Dot(vUp)) > playerlook::kHoldHeight) return true;
    if (m_bZLock && !pEntity->GetEntityFlag(ENTITY_ZLOCK) && !pEntity->GetEntityFlag(ENTITY_SECONDARY_ZLOCK))
      return true;
    if (dwRequiredFlag && !pEntity->GetEntityFlag(dwRequiredFlag)) return true;
    fOutInterest = fInterest;
    return false;
  };
  // The walk holds the memory stack: gather first, append after it. Each
  // target is written in place (a whole record copied from one just
  // written field by field stalls the store).
  EArray<LookTarget> aFound(kMEMTYPE_Entity);
  {
    // The walk's own loop (the same records in the same order as advancing
    // it one at a time).
    ECollisionManager::CollideeInfo::Iter it(pCM, box, ECollisionManager::kCollideeEntity, *GetThreadLocalStack());
    it.ForEachLeft([&](ECollisionManager::CollideeInfo& info) {
      EEntity* pEntity = static_cast<EEntity*>(info.pObject);
      // EEntity::GetPosition, read here without the call.
      const EPhysics* pOther = pEntity->GetPhysics();
      const EVec3 vPos = pOther ? pOther->GetAbsPosition() : EVec3(0.0f, 0.0f, 0.0f);
      // In the look box's own frame when that is the player's: one
      // product then serves both boxes.
      const EVec3 p = bOwnFrame ? playerlook::MulDir(toLocal, vPos - vOwn) : playerlook::MulPoint(toLocal, vPos);
      if (p.x < local.vMin.x || p.x > local.vMax.x || p.y < local.vMin.y || p.y > local.vMax.y ||
          p.z < local.vMin.z || p.z > local.vMax.z)
        return;
      float fInterest = 0.0f;
      if (culled(pEntity, vPos, fInterest)) return;
      if (bOwnFrame ? !playerlook::StrictlyInside(sight.vHalf, p)
                    : !playerlook::InsideLookBox(sight.mToLocal, sight.vOrigin, sight.vHalf, vPos))
        return;
      LookTarget& target = aFound[aFound.Add()];
      target.m_pEntity = static_cast<EMeshEntity*>(pEntity);
      target.m_fInterest = fInterest;
      target.m_fScore = 0.0f;
      fMaxInterest = std::max(fMaxInterest, fInterest);
    });
  }
  // Appended in one go (records of plain data).
  if (const unsigned n = (unsigned)aFound.Num()) {
    const unsigned at = aOut.Add(n);
    memcpy(&aOut[at], &aFound[0], n * sizeof(LookTarget));
  }
}

EPlayerEntity::LookFrame EPlayerEntity::GetLookFrame(const EVec3* pDir, const EVec3* pRefPos) {
  LookFrame frame;
  EPhysics* pPhysics = GetPhysics();
  frame.vOrigin = pRefPos ? *pRefPos : GetPosition();
  const EVec3 up = pPhysics->GetUp();
  if (pDir) {
    const EVec3 f = *pDir;
    const EVec3 r = f.Cross(up).SafeGetNormal();
    frame.mFrame.LoadIdentity();
    frame.mFrame.SetFromBasisVectors(r, up, f);
    frame.mFrame.SetTranslation(frame.vOrigin);
  } else {
    frame.mFrame = pPhysics->GetAbsTrans();
  }
  frame.mToLocal = frame.mFrame.OrthoInverse();
  frame.vHalf = EVec3(pDir ? m_vLookBox.x * 2.0f : m_vLookBox.x, m_vLookBox.y, m_vLookBox.z);
  if (AppDebugHooks() && AppDebugHooks()->ShowTargets && AppManagers()->m_pDebugLineManager)
    AppManagers()->m_pDebugLineManager->AddBox(
        EBox3(EVec3(-m_vLookBox.x, -m_vLookBox.y, 0.0f), EVec3(m_vLookBox.x, m_vLookBox.y, m_vLookBox.z)),
        &frame.mFrame, nullptr, 0);
  return frame;
}

bool EPlayerEntity::LookFrame::Inside(const EVec3& vPos) const {
  return playerlook::InsideLookBox(mToLocal, vOrigin, vHalf, vPos);
}

bool EPlayerEntity::OutOfSight(EEntity* pEntity, const EVec3* pDir, const EVec3* pRefPos) {
  if (!pEntity || !GetPhysics()) return true;
  return !GetLookFrame(pDir, pRefPos).Inside(pEntity->GetPosition());
}

bool EPlayerEntity::CanHoldLookTarget(EEntity* pEntity) {
  EPhysics* pPhysics = GetPhysics();
  if (!pEntity || !pPhysics) return false;
  if (std::fabs((pEntity->GetPosition() - GetPosition()).Dot(pPhysics->GetUp())) > playerlook::kHoldHeight)
    return false;
  if (m_bZLock && !pEntity->GetEntityFlag(ENTITY_ZLOCK) && !pEntity->GetEntityFlag(ENTITY_SECONDARY_ZLOCK))
    return false;
  return true;
}

void EPlayerEntity::SetLookTarget(EEntity* pTarget, bool bFixed, bool bTemporary) {
  EEntity* pOld = GetLookTarget();
  if (m_bZLock) SetEntityFlag(ENTITY_LOOKATINTERESTINGTHINGS, pTarget != nullptr);
  EMeshEntity::SetLookTarget(pTarget, bFixed, bTemporary);
  EEntity* pNew = GetLookTarget();
  const char* szOld = "";
  const char* szNew = "";
  if (pOld && pOld->IsMeshEntity()) {
    if (!pOld->GetEntityFlag(ENTITY_NO_TARGET_AURA))
      static_cast<EMeshEntity*>(pOld)->FadeOutAura(playerlook::kAuraFadeSeconds);
    szOld = playerlook::ScriptName(pOld);
  }
  if (pNew && pNew->IsMeshEntity()) {
    if (!pNew->GetEntityFlag(ENTITY_NO_TARGET_AURA))
      static_cast<EMeshEntity*>(pNew)->FadeInAura(playerlook::kAuraFadeSeconds);
    szNew = playerlook::ScriptName(pNew);
  }
  if (pOld != pNew)
    if (EScriptObject* pScript = GetScriptObject())
      pScript->SendMessagef("LookTargetChanged", pScript, 0, "ss", szNew, szOld);
}

void EPlayerEntity::SetZLock(bool bOn) {
  const bool bWas = m_bZLock;
  m_bZLock = bOn;
  if (bOn && !bWas) {
    const bool bCameraLock = !AppDebugHooks() || AppDebugHooks()->CameraZLock;
    EEntity* pTarget = GetLookTarget();
    if (bCameraLock) {
      EEntity* t = nullptr;
      ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
      if (pCamera && GetPhysics()) {
        const EVec3 up = GetPhysics()->GetUp();
        EVec3 v = pCamera->GetViewVector();
        v = (v - up * up.Dot(v)).SafeGetNormal();
        t = FindNextInterestingTarget(nullptr, &v, ENTITY_ZLOCK);
      }
      if (!t) t = FindNextInterestingTarget(pTarget, nullptr, ENTITY_SECONDARY_ZLOCK);
      if (!t) t = pTarget;
      SetLookTarget(t, true, true);
    } else {
      if (!pTarget || !pTarget->GetEntityFlag(ENTITY_ZLOCK)) {
        SetEntityFlag(ENTITY_LOOKATINTERESTINGTHINGS, false);
        if (pTarget) {
          EEntity* t = FindNextInterestingTarget(pTarget, nullptr, ENTITY_ZLOCK);
          if (!t) t = FindNextInterestingTarget(pTarget, nullptr, ENTITY_SECONDARY_ZLOCK);
          SetLookTarget(t, true, true);
        }
      } else {
        SetLookTarget(pTarget, true, true);  // the same target, now fixed
      }
    }
  } else if (!bOn && bWas) {
    SetEntityFlag(ENTITY_LOOKATINTERESTINGTHINGS, true);
    SetLookTarget(GetLookTarget(), false, false);
  }
  if (EScriptObject* pScript = GetScriptObject()) pScript->CallMethodf("setZLock", "b", (int)bOn);
}
