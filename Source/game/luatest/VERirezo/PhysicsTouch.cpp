// What a physics object tells the game about its contacts: collision
// callbacks, the two-slot touch memory with its script messages, pushing by
// push level; and cube gravity and the navigation limit of the collision stage.
#include <cmath>

#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/FrameClock.h"
#include "Path/SplineController.h"
#include "ScriptVM/ScriptObject.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/PhysicsCollide.h"
#include "VERirezo/Scene.h"

namespace physicstouch {

void Fatal(int iLine, const char* szExpr) { g_ErrorManager.ErrorMessage("PhysicsTouch.cpp", iLine, szExpr, false); }

EScriptObject* ScriptOf(const EEntity* e) { return e ? e->GetScriptObject() : nullptr; }

// The entity must not be null, but it may lack physics, which gives null.
ECollisionManager* ManagerOf(EEntity* e) {
  EPhysics* p = e->GetPhysics();
  return p ? p->GetCollisionManager() : nullptr;
}

// Records the touch on both sides, in the frame's scratch memory.
void RecordBoth(EEntity* pMover, EEntity* pHit, const EVec3& vNormal) {
  // Touches with the global entity are not recorded, so they cause no touch messages.
  if (!pHit || pHit == (AppWorld() ? AppWorld()->GetGlobalEntity() : nullptr)) return;
  // Both sides must belong to the same collision manager. A hit entity without physics yields null
  // here and so counts as a mismatch with a mover that has one.
  if (ManagerOf(pMover) != ManagerOf(pHit)) {
    g_ErrorManager.ErrorMessage("PhysicsTouch.cpp", __LINE__, "false", true);
    return;
  }
  // Touches live until the end of the frame: without its scratch mark there is nowhere to keep them.
  if (!g_pAffectorMark) return;
  g_pAffectorMark->MakeTop(0);
  if (g_pAffectorMark->m_Stack.GetTopMark() != g_pAffectorMark) Fatal(__LINE__, "g_pAffectorMark->IsTopMark()");
  if (EPhysics* p = pMover->GetPhysics()) p->InsertTouch(pHit, vNormal);
  // Each side gets the normal from its own point of view, hence the reversed sign for the object
  // that was hit.
  if (EPhysics* p = pHit->GetPhysics()) p->InsertTouch(pMover, -vNormal);
}

// Null when a link on the way to the scene is absent; handleNavigationConstraints then uses group
// 0, which matches no allowed group.
ENavMesh* CurrentNavMesh() {
  if (!AppManagers() || !AppManagers()->GetSceneManager()) return nullptr;
  EScene* pScene = AppManagers()->GetSceneManager()->GetCurrentScene();
  return pScene ? pScene->GetNavMesh() : nullptr;
}

}  // namespace physicstouch

// ---------------------------------------------------------------- callbacks

void EPhysics::SendCollideNotification(ECollideEx& c, bool& bOnGround) {
  // The velocity and the attachment are noted before the callbacks so that changes made by them
  // can be detected afterwards.
  const EVec3 vVelocity = m_vVelocity;
  const bool bWasAttached = m_pAttach != nullptr;
  // Set ahead of the callbacks so that they can see the landing and refuse it by clearing the
  // state.
  if (c.m_bOnGround) SetStateFlag(PHYSICSSTATE_ONGROUND);
  if (m_pOwner) m_pOwner->onCollide(c.pEntity, c.vNormal, c.iSrcPrimitive, c.dwSurfaceFlags, false);
  // The last argument tells the sides apart: false for the object that moved, true for the one it
  // hit.
  if (c.pEntity) c.pEntity->onCollide(m_pOwner, c.vNormal, -1, 0, true);
  // A velocity set in a callback wins over the one from the slide. Without this copy
  // Collide_Internal would overwrite it with c.m_vVelocity.
  if (!(m_vVelocity == vVelocity)) {
    c.m_vVelocity = m_vVelocity;
    m_vRelAnimVel = EVec3(0.0f, 0.0f, 0.0f);
  }
  // A callback took the object off the ground, for instance by a jump. Clearing the hit's flags
  // keeps handleGroundCollide from setting the states again, and bOnGround stops the ground snap.
  if (c.m_bOnGround && !GetStateFlag(PHYSICSSTATE_ONGROUND)) {
    bOnGround = false;
    c.m_bOnGround = false;
    c.m_bWalkable = false;
  }
  if (!bWasAttached && m_pAttach)
    g_ErrorManager.TraceMessagef(TT_Warning, "%s changed attachment in onCollide.  See onCollide docs.",
                                 m_pOwner ? m_pOwner->GetName() : "(null)");
}

// ---------------------------------------------------------------- touches

void EPhysics::ProcessTouch(const ECollide& hit) {
  if (!hit.pCollider) {
    physicstouch::Fatal(__LINE__, "hit.pCollider");
    return;
  }
  physicstouch::RecordBoth(hit.pCollider, hit.pEntity, hit.vNormal);
}

// An EHitResult does not supply the moving entity here, so the caller passes it separately.
void EPhysics::ProcessTouch(const EHitResult& hit, EEntity* pCollider) {
  if (!pCollider) {
    physicstouch::Fatal(__LINE__, "hit.pCollider");
    return;
  }
  physicstouch::RecordBoth(pCollider, hit.pEntity, hit.vNormal);
}

void EPhysics::InsertTouch(EEntity* pOther, const EVec3& vNormal) {
  // Owners that are not simulated keep no touches, so their list has to be empty.
  if (!m_pOwner || !m_pOwner->GetTransientFlag(ENTITYTRANSIENT_SIMULATED)) {
    if (m_pTempTouchHead) physicstouch::Fatal(__LINE__, "m_pTempTouchHead == 0");
    return;
  }
  EMemStack& stack = g_pAffectorMark ? g_pAffectorMark->m_Stack : *GetThreadLocalStack();
  // There is one record per entity and frame. A repeated contact only updates the normal, so the
  // latest one is reported.
  for (TempTouch* t = m_pTempTouchHead; t; t = t->pNext) {
    if (!stack.IsValidPointer(t)) physicstouch::Fatal(__LINE__, "g_Stack.IsValidPointer(pCursor)");
    if (t->pEntity != pOther) continue;
    t->vNormal = vNormal;
    return;
  }
  // Needed for objects that were merely hit: without registering they might not reach End, and the
  // touch would go unreported.
  RegisterPostprocess();
  TempTouch rec;
  rec.pEntity = pOther;
  rec.vNormal = vNormal;
  // New records go to the front, so End_ProcessTouch meets the latest touch first.
  rec.pNext = m_pTempTouchHead;
  rec.bUsed = false;
  m_pTempTouchHead = PushData(stack, rec);
}

// Compares last frame's two slots with this frame's list. With A and B in the slots and touches on
// C and B, A gets an exit message, B moves to the first slot, and C takes the second with a new
// touch message.
void EPhysics::End_ProcessTouch() {
  EScriptObject* pSelf = physicstouch::ScriptOf(m_pOwner);
  for (int i = 0; i < (int)m_nNumTouching; i++) {
    TempTouch* t = m_pTempTouchHead;
    while (t && t->pEntity != m_apTouching[i]) t = t->pNext;
    if (t) {
      // Marks a touch that was already known, so the second pass does not announce it again.
      t->bUsed = true;
      continue;
    }
    if (pSelf) pSelf->SendMessagef("NewMoveCollideExit", physicstouch::ScriptOf(m_apTouching[i]), 0, nullptr);
    m_apTouching[i] = nullptr;
  }
  // Closes gaps while keeping the order, so a free slot is always at the end.
  int n = 0;
  for (int i = 0; i < (int)m_nNumTouching; i++)
    if (m_apTouching[i]) m_apTouching[n++] = m_apTouching[i];
  for (int i = n; i < 2; i++) m_apTouching[i] = nullptr;
  m_nNumTouching = (unsigned)n;
  // Once no touches are remembered, ProcessFrame no longer registers the object on their account.
  if (n == 0) m_dwFlags &= ~PHYSICS_HASTOUCHES;
  for (TempTouch* t = m_pTempTouchHead; t; t = t->pNext) {
    if (t->bUsed) continue;
    // Further touches are dropped without a message. If the contact lasts, they can still get a
    // slot in a later frame.
    if (n == 2) break;
    if (n == 0) m_dwFlags |= PHYSICS_HASTOUCHES;
    m_apTouching[n++] = t->pEntity;
    // The count is stored before the message goes out, so script code sees the new touch already
    // in place.
    m_nNumTouching = (unsigned)n;
    if (pSelf)
      pSelf->SendMessagef("NewMoveCollide", physicstouch::ScriptOf(t->pEntity), 0, "fff", (double)t->vNormal.x,
                          (double)t->vNormal.y, (double)t->vNormal.z);
  }
  // The records lie in the frame's scratch memory, so the list must not be kept beyond this point.
  m_pTempTouchHead = nullptr;
}

// ---------------------------------------------------------------- pushing

bool EPhysics::CanPush(EPhysics* pOther) const {
  if (!pOther || pOther->m_pAttach || m_nPushLevel == 0 || pOther->m_nPushLevel == 0) return false;
  // Clearing the lowest bit pairs the levels. Two objects of level 3 can push each other, since 3
  // > 2, but two of level 2 cannot. Level 2 cannot push level 3 either, while 3 can push 2.
  return m_nPushLevel > (pOther->m_nPushLevel & ~1u) && pOther->IsCollider();
}

void EPhysics::onPushed(EPhysics* pPusher, const EVec3& vDir, float fLength) {
  const float dt = AppClock() ? AppClock()->GetSimDeltaTime() : 0.0f;
  // Limits the push to the object's own push speed. A speed of 120 at 1/60 s allows 2 units,
  // however far the pusher wants to go.
  const float fMax = dt * (float)m_nPushSpeed;
  const float d = fLength < fMax ? fLength : fMax;
  const EMat4 mOld = m_mAbsTrans;
  EMat4 mTarget = m_mAbsTrans;
  mTarget.SetTranslation(mTarget.GetTranslation() + vDir * d);
  if (GetAttachParent()) {
    physicstouch::Fatal(__LINE__, "GetAttachParent() == 0");
    return;
  }
  // The script hears of the push before the object moves.
  if (EScriptObject* pSelf = physicstouch::ScriptOf(m_pOwner))
    pSelf->SendMessagef("Pushed", nullptr, 1, "E", pPusher ? pPusher->m_pOwner : nullptr);
  // Collide places the object itself, so mTarget is not needed afterwards. Passing true skips the
  // forced-move branch and the touch record, but the pushed object can still push the next one. If
  // it is already inside its own Collide, nothing moves.
  Collide(mOld, mTarget, true);
}

// ---------------------------------------------------------------- gravity

void EPhysics::DoCubeGravity(const EBox3& box, float fRadius) {
  // The nearest point of the box to the object is found axis by axis, with k counting the axes on
  // which the object lies within the box. The direction set here points away from the box, which
  // is up for the object.
  for (int i = 0; i < sm_aWithGravity.Num(); i++) {
    EPhysics* p = sm_aWithGravity[i]->GetPhysics();
    if (!p || !(p->m_dwFlags & PHYSICS_ORIENTTOGRAVITY)) continue;
    const EVec3& pos = p->GetAbsPosition();
    const float aP[3] = {pos.x, pos.y, pos.z};
    const float aMin[3] = {box.vMin.x, box.vMin.y, box.vMin.z};
    const float aMax[3] = {box.vMax.x, box.vMax.y, box.vMax.z};
    float aSign[3], aQ[3];
    int k = 0;
    for (int a = 0; a < 3; a++) {
      if (aP[a] > aMax[a]) {
        aSign[a] = 1.0f;
        aQ[a] = aMax[a];
      } else if (aP[a] < aMin[a]) {
        aSign[a] = -1.0f;
        aQ[a] = aMin[a];
      } else {
        aSign[a] = 0.0f;
        aQ[a] = aP[a];
        k++;
      }
    }
    const EVec3 d = pos - EVec3(aQ[0], aQ[1], aQ[2]);
    const EVec3& g = p->m_vGravityDir;
    switch (k) {
      // Beside a face only one sign is not zero, so the direction is that face's normal. With a
      // box from -10 to 10, position (0, 15, 0) gives (0, 1, 0).
      case 2: p->m_vGravityDir = EVec3(aSign[0], aSign[1], aSign[2]); break;
      case 1:
        // For a unit vector the sum is 1 only when it lies along an axis. Gravity from a face is
        // thus kept past an edge until the object is within fRadius of it. At (12, 13, 0) the
        // offset is (2, 3, 0), whose squared length 13 is inside a radius of 4.
        if (std::fabs(g.x) + std::fabs(g.y) + std::fabs(g.z) != 1.0f || d.LengthSquared() < fRadius * fRadius)
          p->m_vGravityDir = d.SafeGetNormal();
        break;
      case 0: p->m_vGravityDir = d.SafeGetNormal(); break;
      // With k at 3 the object is inside the box and keeps the gravity it has.
      default: break;
    }
  }
}

// ---------------------------------------------------------------- navigation

void EPhysics::handleNavigationConstraints(float dt, const EMat4& mOld, EVec3&, EVec3& p) {
  // Objects without the navigation flag, and attached ones, are not held to the mesh.
  if (!(m_dwFlags & PHYSICS_NAVIGATION) || m_pAttach) {
    m_NavInfo.nGroupMask = m_LastNavInfo.nGroupMask;
    return;
  }
  // Bit 0 is allowed for everyone besides the object's own group: group 3 gives 8 | 1 = 9.
  const uint32_t G = (1u << m_nNavGroup) | 1u;
  const float fSnap = m_fStepHeight * dt * 30.0f;
  const float fProbe = fSnap > 1000.0f ? fSnap : 1000.0f;
  ECollide c(nullptr);
  c.dwFlags |= kCOLLIDEFLAG_IgnoreSpheres;
  // The probe starts from p as the ground search left it, after any snap or ledge drop.
  c.InitSegment(p, p - m_vGravityDir * fProbe);
  if (m_pCM->CheckCollision(c) && (c.dwSurfaceFlags & kSurfaceNav) && c.IsTriangleHit()) {
    // With sticky navigation, gravity follows the smoothed normal of the mesh, so the object can
    // walk round curved surfaces.
    if (m_dwFlags & PHYSICS_STICKYNAVIGATION) {
      EVec3 n;
      if (c.GetInterpolatedNormal(kSurfaceNav, n)) m_vGravityDir = n;
    }
    unsigned nMesh = 255, nPoly = 0;
    c.GetNavPoly(nMesh, nPoly);
    ENavMesh* pNav = physicstouch::CurrentNavMesh();
    const uint32_t dwGroup = pNav ? pNav->NavPolyGroup((int)nMesh, (int)nPoly) : 0u;
    // 255 marks the new spot as not allowed, either because it lies on another mesh than the last
    // one or because its group is barred.
    if ((m_LastNavInfo.nMesh != nMesh && m_LastNavInfo.nMesh != 255) || !(dwGroup & G)) m_NavInfo.nMesh = 255;
  } else {
    m_NavInfo.nMesh = 255;
  }
  ESplineController* pSpline = m_pOwner ? m_pOwner->GetSplineControllerIfAny() : nullptr;
  // An active spline, or having had no mesh before, lets the object stay whatever the probe found.
  const bool bStay = (m_NavInfo.nMesh == m_LastNavInfo.nMesh && (m_NavInfo.nGroupMask & G)) ||
                     (pSpline && (pSpline->GetFlags() & ESplineController::kFLAG_Active)) ||
                     m_LastNavInfo.nMesh == 255;
  if (!bStay) {
    // The step is undone by going back to where it began, together with the navigation data that
    // belonged there.
    p = mOld.GetTranslation();
    m_NavInfo = m_LastNavInfo;
    return;
  }
  m_NavInfo.nGroupMask = m_LastNavInfo.nGroupMask;
}
