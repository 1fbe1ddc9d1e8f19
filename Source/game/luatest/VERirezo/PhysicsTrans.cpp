// Transform changes of a physics object: the one place where a new transform
// is stored, with the passengers, obstacles, children and triggers that move
// along, the trigger check of the move and the rollback of a blocked move;
// the position and rotation setters; attachment to a parent.
#include <cmath>
#include <vector>

#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/PhysicsCollide.h"
#include "VERirezo/Trigger.h"

namespace physicstrans {

void Fatal(int iLine, const char* szExpr) { g_ErrorManager.ErrorMessage("PhysicsTrans.cpp", iLine, szExpr, false); }

const char* NameOf(const EEntity* e) { return e ? e->GetName() : "(null)"; }

EMesh* OwnerMesh(const EEntity* e) {
  return e && e->IsMeshEntity() ? static_cast<const EMeshEntity*>(e)->GetMesh() : nullptr;
}

// A sweep rather than a teleport, because only a sweep carries the object's own passengers along.
const unsigned kRestoreFlags = SRT_Position | SRT_Rotation | SRT_Sweep;

}  // namespace physicstrans

// ---------------------------------------------------------------- the change

bool EPhysics::SetRelTrans(const EMat4& m, unsigned dwFlags, bool bForce) {
  using namespace physicstrans;
  // Refuses a nested call on the same object, for example from something it pushes. Every way out
  // below has to clear the bit again, or the object could never move afterwards.
  if (m_dwFlags & PHYSICS_INSETRELTRANS) return false;
  m_dwFlags |= PHYSICS_INSETRELTRANS;
  // With neither bit set the object stays put and m is not read; only the attachments are placed
  // again, which lets a child follow a joint that has moved.
  if (!(dwFlags & (SRT_Position | SRT_Rotation))) {
    if (m_pAttachChild) SRT_MoveAttachments(SRT_Sweep);
    m_dwFlags &= ~PHYSICS_INSETRELTRANS;
    return true;
  }
  const unsigned dwTrigFlags = dwFlags & (SRT_Sweep | SRT_Teleport);
  if (!(dwTrigFlags == SRT_Sweep || dwTrigFlags == SRT_Teleport))
    Fatal(__LINE__, "dwTrigFlags == SRT_Sweep || dwTrigFlags == SRT_Teleport");
  if (dwFlags & SRT_Teleport) ResetNavInfo(false);

  // Both copies must be taken before SRT_UpdatePosition overwrites the transforms: the relative
  // one undoes a blocked move, the absolute one gives the passengers' delta and the start of the
  // trigger check.
  const EMat4 mOldRel = GetRelTrans();
  const EMat4 mOldAbs = m_mAbsTrans;
  ETempArray<RollbackData> aRollback(*GetThreadLocalStack());

  SRT_UpdatePosition(m, dwFlags);
  bool bOk = true;
  // The object already stands in its new pose, so the others are tested against that. Attachments
  // come last and report no failure, so the undo below has none to put back.
  if ((dwFlags & SRT_Sweep) && m_pBaseChild) bOk = SRT_MovePassengers(mOldAbs, aRollback, bForce);
  if (bOk && (m_dwFlags & PHYSICS_MOVINGGEOMETRY)) bOk = SRT_MoveObstacles(mOldRel, aRollback, bForce);
  if (bOk && m_pAttachChild) bOk = SRT_MoveAttachments(dwFlags);
  if (!bOk) {
    SRT_UpdatePosition(mOldRel, dwFlags);
    // Each entry was recorded before its object was touched, so the one that blocked the move is
    // included. The mover goes back first, so that they do not meet it in its new pose.
    for (unsigned i = 0; i < aRollback.Num(); i++) {
      RollbackData& r = aRollback[i];
      r.m_pPhysics->SetRelTrans(r.m_mRelTrans, r.m_dwFlags, false);
    }
    m_dwFlags &= ~PHYSICS_INSETRELTRANS;
    return false;
  }
  if (EMesh* pMesh = physicstrans::OwnerMesh(m_pOwner)) pMesh->UpdateTriggers();
  if (dwFlags & (SRT_Position | SRT_Rotation)) ETriggerBase::ParentMovedAll(m_pAttachedTriggers, this);
  if (dwFlags & SRT_Rotation) {
    // Repeated rotation products drift away from a pure rotation, so the matrix is squared up
    // whenever the low four bits of the counter reach zero, once in 16 rotations. An attached
    // object has its absolute transform rebuilt from the parent instead.
    if (!m_pAttach && (++m_nRotateCount & 15) == 0) m_mAbsTrans.Orthonormalize();
    SRT_CalculateFRU();
  }
  if ((dwFlags & SRT_Position) && (m_dwFlags & PHYSICS_CHECKTRIGGERS) && (m_dwFlags & PHYSICS_COLLIDEE) && m_pOwner) {
    const int nSpheres = m_nNumCollideSpheres;
    // The walking shape counts two spheres, and its third reaches below the feet. Counting it just
    // for this box lets the trigger check cover that space; the count must go back before anything
    // collides with the shape.
    if (m_bIsPlayer) m_nNumCollideSpheres = 3;
    const EBox3 box = GetCollisionBoundingBox(&mOldAbs);
    m_nNumCollideSpheres = nSpheres;
    m_pCM->CheckTriggers(mOldAbs.GetTranslation(), m_mAbsTrans.GetTranslation(), m_pOwner,
                         (dwFlags & SRT_Teleport) != 0, box);
  }
  // Cleared only after the trigger check, so an attempt to move this object from within the check
  // gets false.
  m_dwFlags &= ~PHYSICS_INSETRELTRANS;
  return true;
}

// Stores the pose without testing or moving other objects, so SetRelTrans can use it both to apply
// a move and to undo it. For an attached object m is relative to the parent.
void EPhysics::SRT_UpdatePosition(const EMat4& m, unsigned dwFlags) {
  const EMat4 mOldAbs = m_mAbsTrans;
  if (m_pAttach) {
    m_pAttach->m_mRelTrans = m;
    m_mAbsTrans = m_pAttach->GetFullTrans();
  } else {
    m_mAbsTrans = m;
  }
  if (EMesh* pMesh = physicstrans::OwnerMesh(m_pOwner)) {
    if (dwFlags & SRT_Position) pMesh->SetPosition(m_mAbsTrans.GetTranslation());
    if (dwFlags & SRT_Rotation) pMesh->SetRotation(m_mAbsTrans);
    // A caster that moved needs its projected shadow drawn again.
    if (!(m_mAbsTrans == mOldAbs)) {
      pMesh->SetMoving(true);
      static_cast<EMeshEntity*>(m_pOwner)->SetShadowTextureValid(false);
    }
  }
  UpdateCollision();
}

void EPhysics::SRT_CalculateFRU() {
  m_mAbsTrans.GetBasisVectors(m_vRight, m_vUp, m_vForward);
  EMeshEntity* me = GetOwnerME();
  // Exactly one axis is flipped. With an identity matrix an ordinary mesh gets right (1,0,0) and
  // forward (0,0,-1), a backwards one right (-1,0,0) and forward (0,0,1).
  if (me && me->IsMeshBackwards()) m_vRight = -m_vRight;
  else m_vForward = -m_vForward;
}

bool EPhysics::SRT_MovePassengers(const EMat4& mOldAbs, ETempArray<RollbackData>& aRollback, bool bForce) {
  // The base's motion in world space. Applied to a passenger it also swings it round a turning
  // base; a base that goes from x 100 to 110 without turning takes a passenger from 130 to 140.
  const EMat4 D = m_mAbsTrans * mOldAbs.OrthoInverse();
  for (EPhysics* P = m_pBaseChild; P; P = P->m_pBaseSibling) {
    RollbackData r;
    r.m_pPhysics = P;
    r.m_mRelTrans = P->GetRelTrans();
    r.m_dwFlags = physicstrans::kRestoreFlags;
    aRollback.AddData(r);
    const EMat4 A = P->m_mAbsTrans;
    EMat4 T = D * A;
    // Keep the passenger upright: it only turns about its own up axis.
    EVec3 ax, ay, az, tx, ty, tz;
    A.GetBasisVectors(ax, ay, az);
    T.GetBasisVectors(tx, ty, tz);
    const float y = GetAngleBetween(az, tz, ay);
    const EVec3 vAt = T.GetTranslation();
    T = A * MatrixRotateY(y);
    T.SetTranslation(vAt);
    bool bOk = true;
    if (P->IsCollider()) {
      ECollide c(nullptr);
      c.InitFor(P->m_pOwner, &T);
      // The base is already in its new pose, close to the passenger, and must not block the sweep.
      c.pIgnore = m_pOwner;
      c.InitSegment(A.GetTranslation(), T.GetTranslation());
      m_pCM->CheckCollision(c);
      const EVec3 vEnd = c.vEnd;
      EVec3 vSafe;
      bOk = P->FindSafePosition(vSafe, vEnd, 4, true, &T);
      T.SetTranslation(vSafe);
    }
    bOk = bOk && P->SetAbsTrans(T, physicstrans::kRestoreFlags);
    // With bForce a passenger that cannot follow is passed over and the base moves anyway; without
    // it the first one ends the walk and SetRelTrans rolls back.
    if (!bOk && !bForce) return false;
  }
  return true;
}

bool EPhysics::SRT_MoveObstacles(const EMat4& mOldRel, ETempArray<RollbackData>& aRollback, bool bForce) {
  (void)mOldRel;
  if (m_eCollisionType != CPT_Triangles) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: Non-triangle entity treated as mover!", physicstrans::NameOf(m_pOwner));
    // Clearing the bit keeps SetRelTrans from coming here, and warning, on each later move;
    // returning true lets the present move go through.
    m_dwFlags &= ~PHYSICS_MOVINGGEOMETRY;
    return true;
  }
  EMemStack& stack = *GetThreadLocalStack();
  const EBox3 box = GetCollisionBoundingBox(nullptr);
  EMesh* pOwnerMesh = physicstrans::OwnerMesh(m_pOwner);
  if (!pOwnerMesh) physicstrans::Fatal(__LINE__, "pOwnerMesh");
  // Gathered off the memory stack: the walk keeps its records on the stack
  // above the rollback list, and the rollback list must stay on top to grow.
  std::vector<EPhysics*> aObstacles;
  {
    ECollisionManager::CollideeInfo::Iter it(m_pCM, box, ECollisionManager::kCollideeEntity, stack);
    for (EPhysics* P = m_pBaseChild; P; P = P->m_pBaseSibling)
      if (P->m_pOwner) it.FilterEntity(P->m_pOwner);
    for (; it; ++it) {
      EEntity* e = static_cast<EEntity*>(it->pObject);
      EPhysics* P = e ? e->GetPhysics() : nullptr;
      if (!P || P == this || P->m_pAttach) continue;
      const int eType = P->m_eCollisionType;
      if (eType != CPT_OneSphere && eType != CPT_Spheres && eType != CPT_Spheres_ModelSpace) continue;
      ECollide c(e);
      if (c.QuickCullEntity(m_pOwner)) continue;
      // A test at the obstacle's present place: it counts only if it touches the mesh in the
      // mover's new pose.
      c.InitPoint(P->GetAbsPosition());
      if (pOwnerMesh && _TmpCollideWithMesh(pOwnerMesh, c)) aObstacles.push_back(P);
    }
  }
  bool bResult = true;
  for (EPhysics* P : aObstacles) {
    // A pushed-out obstacle goes back with everything else when the move is cancelled.
    RollbackData r;
    r.m_pPhysics = P;
    r.m_mRelTrans = P->GetRelTrans();
    r.m_dwFlags = physicstrans::kRestoreFlags;
    aRollback.AddData(r);
    // A stuck obstacle does not end the loop, unlike a stuck passenger; the rest are still pushed
    // and recorded, and the false result makes SetRelTrans put them all back.
    if (!P->SafeSetAbsPosition(P->GetAbsPosition(), 4, true) && !bForce) bResult = false;
  }
  return bResult;
}

bool EPhysics::SRT_MoveAttachments(unsigned dwFlags) {
  unsigned f = dwFlags | SRT_Position;
  for (EPhysics* c = m_pAttachChild; c; c = c->m_pAttachSibling) {
    // A joint can move and turn by itself, so a child on one needs both bits. The widened flags
    // then hold for the siblings after it too.
    if ((f & (SRT_Position | SRT_Rotation)) != (SRT_Position | SRT_Rotation) && c->IsAttachedToJoint())
      f |= SRT_Position | SRT_Rotation;
    // The relative transform is unchanged; storing it again derives the absolute one from the
    // parent's new pose and passes the move on to the child's own attachments.
    c->SetRelTrans(c->m_pAttach->m_mRelTrans, f, false);
  }
  return true;
}

// ---------------------------------------------------------------- setters

bool EPhysics::SetAbsTrans(const EMat4& mTrans, unsigned dwFlags) {
  // Takes the parent out of the transform, the reverse of GetFullTrans: with an unturned parent at
  // x 100, an absolute x of 130 is stored as 30.
  if (m_pAttach) return SetRelTrans(m_pAttach->GetInvParentTrans() * mTrans, dwFlags, false);
  return SetRelTrans(mTrans, dwFlags, false);
}

bool EPhysics::SetAbsPosition(const EVec3& p, bool bTeleport) {
  EMat4 m = GetRelTrans();
  m.SetTranslation(m_pAttach ? m_pAttach->GetInvParentTrans().TransformPoint(p) : p);
  return SetRelTrans(m, bTeleport ? SRT_Position | SRT_Teleport : SRT_Position | SRT_Sweep, false);
}

bool EPhysics::SetRelPosition(const EVec3& p, bool bTeleport) {
  EMat4 m = GetRelTrans();
  m.SetTranslation(p);
  return SetRelTrans(m, bTeleport ? SRT_Position | SRT_Teleport : SRT_Position | SRT_Sweep, false);
}

void EPhysics::InitPosition(const EVec3& vPosition) {
  SetRelPosition(vPosition, true);
  m_vVelocity = EVec3(0.0f, 0.0f, 0.0f);
}

EVec3 EPhysics::AddRelPosition(const EVec3& v) {
  SetRelPosition(GetRelTrans().GetTranslation() + v, false);
  // Read back rather than computed, since a refused or rolled back move leaves the old position.
  return GetRelTrans().GetTranslation();
}

bool EPhysics::SetAbsRotation(const EMat4& r, bool bTeleport) {
  EMat4 m = r;
  if (m_pAttach) m = m_pAttach->GetInvParentTrans() * r;
  // The parent's inverse also puts an offset into the translation, so the present relative
  // translation is restored and only the rotation changes.
  m.SetTranslation(GetRelTrans().GetTranslation());
  return SetRelTrans(m, bTeleport ? SRT_Rotation | SRT_Teleport : SRT_Rotation | SRT_Sweep, false);
}

bool EPhysics::SetAbsRotation(const EVec3& a, const EVec3& b, const EVec3& c, bool bTeleport) {
  return SetAbsRotation(FromFRU(b, a, c), bTeleport);
}

bool EPhysics::SetRelRotation(const EMat4& r, bool bTeleport) {
  EMat4 m = GetRelTrans();
  m.SetRotation(r);
  return SetRelTrans(m, bTeleport ? SRT_Rotation | SRT_Teleport : SRT_Rotation | SRT_Sweep, false);
}

// ---------------------------------------------------------------- attachment

AttachInfo::AttachInfo(EPhysics* pParent, const EMat4& childAbs, const char* szJoint) : m_pParent(pParent) {
  if (szJoint) {
    EEntity* pOwner = pParent->GetOwner();
    EMesh* pMesh = physicstrans::OwnerMesh(pOwner);
    if (pMesh) m_pJoint = pMesh->FindJoint(szJoint);
    if (m_pJoint) {
      m_nJointID = m_pJoint->GetId();
    } else {
      g_ErrorManager.TraceMessagef("Couldn't find joint <%s> on <%s.%s>", szJoint, physicstrans::NameOf(pOwner),
                                   pMesh ? pMesh->GetName() : "None");
    }
  }
  // Must follow the joint lookup, because GetInvParentTrans depends on m_pJoint. With this value
  // GetFullTrans gives childAbs again, so attaching by itself does not shift the child.
  m_mRelTrans = GetInvParentTrans() * childAbs;
}

EMat4 AttachInfo::GetParentTrans() const {
  if (!m_pJoint) return m_pParent->GetAbsTrans();
  EMat4 mMesh;
  EEntity* pOwner = m_pParent->GetOwner();
  if (pOwner && pOwner->IsMeshEntity()) static_cast<EMeshEntity*>(pOwner)->GetMeshTrans(mMesh);
  else mMesh = m_pParent->GetAbsTrans();
  return mMesh * m_pJoint->GetTransNoScale();
}

EMat4 AttachInfo::GetInvParentTrans() const {
  // OrthoInverse is right only for pure rotation and translation; the joint path does not rely on
  // that and takes the full inverse.
  if (m_pJoint) return GetParentTrans().Inverse();
  return m_pParent->GetAbsTrans().OrthoInverse();
}

EMat4 AttachInfo::GetFullTrans() const { return GetParentTrans() * m_mRelTrans; }

void AttachInfo::UpdatePointers() {
  // 0xFFFF stands for no joint. Otherwise the joint is looked up again by its id; if that gives
  // null, the child follows the parent's own transform, and the id is kept for the next mesh
  // change.
  if (m_nJointID == 0xFFFF) return;
  EMesh* pMesh = physicstrans::OwnerMesh(m_pParent->GetOwner());
  m_pJoint = pMesh ? pMesh->GetJointFromID(m_nJointID) : nullptr;
}

bool EPhysics::AttachToParent(EPhysics* pParent, const EMat4* pRel, const char* szJoint) {
  if (!pParent || pParent == this) return false;
  if (m_pAttach) {
    // Attaching again to the same parent succeeds, but pRel and szJoint are not applied.
    if (m_pAttach->m_pParent == pParent) return true;
    g_ErrorManager.TraceMessagef("<%s> already has a parent <%s>; ignoring <%s>", physicstrans::NameOf(m_pOwner),
                                 physicstrans::NameOf(m_pAttach->m_pParent->m_pOwner),
                                 physicstrans::NameOf(pParent->m_pOwner));
    return false;
  }
  if (m_pOwner) m_pOwner->m_pParentEntity = pParent->m_pOwner;
  if (!(m_pAttachSibling == nullptr && m_pAttach == nullptr))
    physicstrans::Fatal(__LINE__, "m_pAttachSibling==0 && m_pAttach==0");
  m_pAttach = new AttachInfo(pParent, m_mAbsTrans, szJoint);
  m_pAttachSibling = pParent->m_pAttachChild;
  pParent->m_pAttachChild = this;
  m_dwFlags |= PHYSICS_ISATTACHED;
  if (pRel) SetRelTrans(*pRel, SRT_Position | SRT_Rotation | SRT_Teleport, false);
  return true;
}

void EPhysics::UnlinkAttach() {
  // Walks the links rather than the objects, so removing the first child and a later one is the
  // same write: with C, B, A in the list, removing B points C's link at A.
  EPhysics** pp = &m_pAttach->m_pParent->m_pAttachChild;
  while (*pp && *pp != this) pp = &(*pp)->m_pAttachSibling;
  if (*pp != this) physicstrans::Fatal(__LINE__, "*ppCur == this");
  else *pp = m_pAttachSibling;
  m_pAttachSibling = nullptr;
}

void EPhysics::DetachFromParent() {
  if (!m_pAttach) return;
  EPhysics* pParent = m_pAttach->m_pParent;
  m_vVelocity = pParent->GetVelocity() + pParent->GetEffectiveAnimationVelocity();
  m_vRelAnimMove = EVec3(0.0f, 0.0f, 0.0f);
  // Has to come before the delete, because UnlinkAttach finds the list through m_pAttach.
  UnlinkAttach();
  delete m_pAttach;
  m_pAttach = nullptr;
  m_dwFlags &= ~PHYSICS_ISATTACHED;
  if (m_pOwner) m_pOwner->m_pParentEntity = nullptr;
}

void EPhysics::DetachAllChildren() {
  while (m_pAttachChild) m_pAttachChild->DetachFromParent();
}

void EPhysics::onMeshChange() {
  SetupDefaultCollision();
  // Joint pointers must be renewed before SetAbsTrans below, which places the children through
  // them.
  for (EPhysics* c = m_pAttachChild; c; c = c->m_pAttachSibling) c->m_pAttach->UpdatePointers();
  SetAbsTrans(m_mAbsTrans, SRT_Position | SRT_Rotation | SRT_Teleport);
}
