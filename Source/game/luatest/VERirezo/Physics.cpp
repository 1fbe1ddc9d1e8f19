// Physics of one entity: construction, flags with their side effects, the
// collision shape, standing links with passengers, and the life cycle.
#include "VERirezo/Physics.h"

#include <cfloat>
#include <cstring>

#include "Game/AppWorld.h"
#include "ScriptVM/ScriptObject.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/TriCache.h"
#include "VERirezo/Trigger.h"

// Keeps one entity's physical state in step with the systems that refer to it: the collision
// manager, the gravity and post-process lists, the triangle caches and the entities it stands on
// or carries. Flag changes go through SetFlag, which handles one bit at a time and runs a side
// effect only when that bit really changes. Shape changes finish in UpdateCollision, which hands
// the owner to the current manager, a dummy until a domain supplies one. Standing is an intrusive
// list: each passenger points to its base and to the next passenger, and SetBase alone edits those
// links. InitFrom moves such links from one object to another, and OwnerDeleted cuts them.
EArray<EEntity*> EPhysics::sm_aWithGravity;
// Entries may be null, because the destructor blanks its own slot and leaves the other indexes
// where they are.
EArray<EPhysics*> EPhysics::sm_aPostProcess;
// A counter, not a switch: while it is above zero UpdateCollision does nothing, so nested
// deferrals work as long as each increment is matched by a decrement.
int EPhysics::sm_bDeferCollisionUpdate = 0;
bool gb_Interpolate = true;

namespace physicsobj {

const char* const kFILE = "Physics.cpp";

void Fatal(int iLine, const char* szExpr) { g_ErrorManager.ErrorMessage(kFILE, iLine, szExpr, false); }

// Null while no world exists. SetBase compares owners with this entity to decide whether a
// passenger list is kept.
EEntity* GlobalEntity() { return AppWorld() ? AppWorld()->GetGlobalEntity() : nullptr; }

const char* NameOf(const EEntity* e) { return e ? e->GetName() : "(null)"; }

bool MeshHasSkeleton(const EMesh* pMesh) { return pMesh && pMesh->HasSkeleton(); }
bool MeshIsBackwards(const EMeshEntity* me) { return me && me->IsMeshBackwards(); }

// A finished, non-looping animation flagged to carry its velocity hands it
// over once: the flag is cleared as it is taken.
bool TakeAnimCarryVelocity(ESkelAnim* pAnim) {
  if (!pAnim->m_bTransAtEnd || pAnim->m_bLoop || !pAnim->IsDone()) return false;
  pAnim->m_bTransAtEnd = false;
  return true;
}

}  // namespace physicsobj

// Finds the 32-bit word that holds flag f. Flag 37 gives 37 >> 5 = 1, the second word; a negative
// f gives a negative index, which the check reports too.
int EPhysicsStateFlags::Word(int f) {
  const int index = f >> 5;
  if (index >= FLAG_BUF_SIZE || index < 0) physicsobj::Fatal(__LINE__, "index<FLAG_BUF_SIZE");
  return index;
}

// The value is used directly as the table index, so the names must stay in the order of the
// collision type values. Values outside 0 to 5 give "Unknown".
const char* GetPrimitiveTypeName(int eType) {
  static const char* const s_aNames[] = {"None", "OneSphere", "Spheres", "Spheres_ModelSpace", "Triangles", "Capsules"};
  return eType >= 0 && eType < 6 ? s_aNames[eType] : "Unknown";
}

// ---------------------------------------------------------------- life

EPhysics::EPhysics(EEntity* pOwner)
    : m_bIsPlayer(false),
      m_pOwner(pOwner),
      m_dwFlags(0),
      m_pCM(&ECollisionManager::sm_CM_dummy),
      m_pBase(nullptr),
      m_pBaseSibling(nullptr),
      m_pBaseChild(nullptr),
      m_vVelocity(0.0f, 0.0f, 0.0f),
      m_vRelAnimVel(0.0f, 0.0f, 0.0f),
      m_vRelAnimMove(0.0f, 0.0f, 0.0f),
      m_dwGroundFlags(0),
      m_pCollidedWithEntity(nullptr),
      m_nNumTouching(0),
      m_bCollidedWithDomain(0),
      m_bAddAnimVelocity(0),
      m_nNavGroup(0),
      m_nRotateCount(0),
      m_pTempTouchHead(nullptr),
      m_pGroundEntity(nullptr),
      m_pAttach(nullptr),
      m_pAttachSibling(nullptr),
      m_pAttachChild(nullptr),
      m_pAttachedTriggers(nullptr),
      m_vForward(0.0f, 0.0f, 1.0f),
      m_vRight(-1.0f, 0.0f, 0.0f),
      m_vUp(0.0f, 1.0f, 0.0f),
      m_vGravityDir(0.0f, 1.0f, 0.0f),
      m_pTriCache(nullptr),
      m_pCollideIgnoreEntity(nullptr),
      m_fCollideIgnoreTime(0.0f),
      m_fMass(1.0f),
      m_nPushSpeed(0),
      m_nPushLevel(0),
      m_fNoAttachTime(0.0f),
      m_eCollisionType(CPT_None),
      m_fStepHeight(45.0f),
      m_vGroundNormal(0.0f, 1.0f, 0.0f),
      m_vGroundFaceNormal(0.0f, 1.0f, 0.0f),
      m_fGroundDist(FLT_MAX),
      m_vMoveToPosition(0.0f, 0.0f, 0.0f),
      m_nNumCollideSpheres(0) {
  m_NavInfo = NavInfo{255, 0, 0};
  // Current and last navigation positions start equal, so the first comparison of the two shows no
  // movement.
  m_LastNavInfo = m_NavInfo;
  ResetNavInfo(true);
  // The object being replaced leaves the gravity list before this one exists.
  if (pOwner && pOwner->GetPhysics()) pOwner->GetPhysics()->SetFlag(PHYSICS_APPLYGRAVITY, false);
  m_apTouching[0] = m_apTouching[1] = nullptr;
  for (ESphere& s : m_aCollideSpheres) s = ESphere(EVec3(0.0f, 0.0f, 0.0f), 0.0f);
  // Comes last because it reads the owner, the flags and the collision type. The manager is still
  // the dummy here, so the update it triggers reaches no domain.
  EPhysics::SetupDefaultCollision();
}

EPhysics::~EPhysics() {
  // The gravity list stores the owner and not this object, so the entry has to go while m_pOwner
  // still identifies it. Nothing happens if the flag is already clear.
  SetFlag(PHYSICS_APPLYGRAVITY, false);
  // Still waiting for this frame's post-process: the pass skips the gap.
  if (m_dwFlags & PHYSICS_INPOSTPROCESS) {
    for (int i = 0; i < sm_aPostProcess.Num(); i++)
      if (sm_aPostProcess[i] == this) sm_aPostProcess[i] = nullptr;
  }
  // The attachment has to be released earlier; otherwise the parent's child list would keep a
  // pointer to a destroyed object.
  if (m_pAttach) physicsobj::Fatal(__LINE__, "m_pAttach==0");
  delete m_pTriCache;
}

EPhysics* EPhysicsFactory::CreatePhysics(EEntity* pOwner) { return new EPhysics(pOwner); }

// Takes over the place of pOther: its manager, transform, triangle cache, attachment, children and
// standing links. What is moved is also cleared in pOther, so that destroying it later does not
// disturb what now belongs here.
void EPhysics::InitFrom(EPhysics* pOther) {
  if (pOther == this) physicsobj::Fatal(__LINE__, "pOther != this");
  m_pCM = pOther->m_pCM;
  SetRelTrans(pOther->m_mAbsTrans, SRT_Position | SRT_Rotation | SRT_Teleport);
  m_vGravityDir = pOther->m_vGravityDir;
  delete m_pTriCache;
  m_pTriCache = pOther->m_pTriCache;
  // Ownership moves with the pointer. Without this line both destructors would delete the same
  // cache.
  pOther->m_pTriCache = nullptr;
  m_fGroundDist = pOther->m_fGroundDist;
  m_dwGroundFlags = pOther->m_dwGroundFlags;
  // The attachment, with the other's place in its parent's child list.
  if (pOther->m_pAttach) {
    m_pAttach = pOther->m_pAttach;
    pOther->m_pAttach = nullptr;
    pOther->m_dwFlags &= ~PHYSICS_ISATTACHED;
    EPhysics* pParent = m_pAttach->m_pParent;
    // Walking by pointer to link treats the head and a middle entry alike. A list of A, pOther, C
    // becomes A, this, C, so the order of the siblings is kept.
    for (EPhysics** pp = &pParent->m_pAttachChild; *pp; pp = &(*pp)->m_pAttachSibling) {
      if (*pp == pOther) {
        *pp = this;
        m_pAttachSibling = pOther->m_pAttachSibling;
        pOther->m_pAttachSibling = nullptr;
        break;
      }
    }
    m_dwFlags |= PHYSICS_ISATTACHED;
  }
  // The next assignment overwrites the list head, so any child already held here would be lost.
  if (m_pAttachChild) physicsobj::Fatal(__LINE__, "m_pAttachChild == 0");
  m_pAttachChild = pOther->m_pAttachChild;
  pOther->m_pAttachChild = nullptr;
  // Each child's attachment record names its parent, so moving the list head alone would leave the
  // children following pOther.
  for (EPhysics* c = m_pAttachChild; c; c = c->m_pAttachSibling) c->m_pAttach->m_pParent = this;
  // This object joins the base before pOther leaves it, so the base's owner hears onSupporting
  // before onSupportingExit.
  SetBase(pOther->m_pBase, true);
  pOther->SetBase(nullptr, true);
  while (pOther->m_pBaseChild) pOther->m_pBaseChild->SetBase(this, false);
  m_nPushLevel = pOther->m_nPushLevel;
  m_nPushSpeed = pOther->m_nPushSpeed;
  m_nNavGroup = pOther->m_nNavGroup;
}

// Cuts links in both directions. SetBase takes the head off the passenger list, so the loop
// shortens the list until it is empty. SetBase also notifies m_pOwner, so the owner must still be
// able to receive calls here.
void EPhysics::OwnerDeleted() {
  while (m_pAttachChild) m_pAttachChild->DetachFromParent();
  DetachFromParent();
  while (m_pBaseChild) m_pBaseChild->SetBase(nullptr, false);
  SetBase(nullptr, false);
  // The triggers that follow this object lose their owner.
  ETriggerBase::OwnerDeletedAll(m_pAttachedTriggers);
  m_pAttachedTriggers = nullptr;
}

// Drops attachments only. Standing links and attached triggers stay until OwnerDeleted.
void EPhysics::Shutdown() {
  m_pCollidedWithEntity = nullptr;
  DetachFromParent();
  while (m_pAttachChild) m_pAttachChild->DetachFromParent();
}

// Packs the living touched entities to the front. With a dead entity in slot 0 and a living one in
// slot 1, the living one moves to slot 0, slot 1 becomes null and the count drops to 1.
void EPhysics::CleanupReferences() {
  int n = 0;
  for (int i = 0; i < (int)m_nNumTouching; i++)
    if (!m_apTouching[i]->IsDead()) m_apTouching[n++] = m_apTouching[i];
  for (int i = n; i < 2; i++) m_apTouching[i] = nullptr;
  m_nNumTouching = (unsigned)n;
  if (m_pCollideIgnoreEntity && m_pCollideIgnoreEntity->IsDead()) m_pCollideIgnoreEntity = nullptr;
  if (m_pCollidedWithEntity && m_pCollidedWithEntity->IsDead()) m_pCollidedWithEntity = nullptr;
}

void EPhysics::StaticCleanupReferences() {
  // The index advances only past entries that are kept, because after a removal another entry may
  // occupy slot i.
  for (int i = 0; i < sm_aWithGravity.Num();) {
    EEntity* e = sm_aWithGravity[i];
    if (!e->IsDead()) {
      i++;
      continue;
    }
    // The bit is cleared directly. Going through SetFlag would search the list and remove the
    // entry itself, and the RemoveSwap below would then take out a second one.
    if (e->GetPhysics()) e->GetPhysics()->m_dwFlags &= ~PHYSICS_APPLYGRAVITY;
    sm_aWithGravity.RemoveSwap(i);
  }
}

// ---------------------------------------------------------------- domain

void EPhysics::onDomainChange(EDomain* pOld, EDomain* pNew) {
  // The owner leaves the old manager first, while its collision index still refers to that
  // manager.
  if (pOld && m_pOwner && m_pOwner->GetCollisionIndex() != EEntity::kNO_INDEX)
    pOld->GetCollisionManager()->Unregister(m_pOwner);
  // With no new domain the dummy stays in place, so m_pCM is never null and never points into the
  // domain just left.
  m_pCM = &ECollisionManager::sm_CM_dummy;
  if (pNew && m_pOwner) {
    EDomain* pDomain = m_pOwner->GetOwnerDomain() ? m_pOwner->GetOwnerDomain() : pNew;
    m_pCM = pDomain->GetCollisionManager();
    // The index test prevents a second registration when the owner is already filed.
    if (m_pOwner->GetCollisionIndex() == EEntity::kNO_INDEX) m_pCM->Register(m_pOwner);
  }
  if (m_pTriCache) m_pTriCache->onDomainChange(pOld, pNew);
}

// Waking pushes the current shape and position to the manager; going to sleep needs no work.
void EPhysics::onDomainSleep(bool bSleeping) {
  if (!bSleeping) UpdateCollision();
}

bool EPhysics::IsDomainSleeping() const { return m_pOwner && m_pOwner->DomainIsSleeping(); }

// ---------------------------------------------------------------- transform

EMat4 EPhysics::FromFRU(const EVec3& F, const EVec3& R, const EVec3& U) const {
  EMeshEntity* me = GetOwnerME();
  // The two forms differ by a half turn about U: negating both R and F keeps the handedness. With
  // the constructor's axes, R (-1,0,0), U (0,1,0) and F (0,0,1), a backwards mesh gets the
  // identity and an ordinary one the half turn.
  if (physicsobj::MeshIsBackwards(me)) return EMat4(-R, U, F, EVec3(0.0f, 0.0f, 0.0f));
  return EMat4(R, U, -F, EVec3(0.0f, 0.0f, 0.0f));
}

EMeshEntity* EPhysics::GetOwnerME() const {
  return m_pOwner && m_pOwner->IsMeshEntity() ? static_cast<EMeshEntity*>(m_pOwner) : nullptr;
}

const EVec3& EPhysics::GetUltimateGravityDir() const {
  // Climbs to the topmost attach parent, so everything in one attached group shares the root's
  // gravity direction.
  const EPhysics* p = this;
  while (p->GetAttachParent()) p = p->GetAttachParent();
  return p->m_vGravityDir;
}

// ---------------------------------------------------------------- flags

void EPhysics::SetFlag(uint32_t dwMask, bool bOn) {
  // Runs from the lowest bit up and ends when the shift pushes the bit out of the 32-bit word and
  // leaves zero. A mask of 5 handles bit 1, then bit 4.
  for (uint32_t bit = 1; bit; bit <<= 1) {
    if (!(dwMask & bit)) continue;
    if (bOn) _SetFlag(bit);
    else _UnsetFlag(bit);
  }
}

void EPhysics::_SetFlag(uint32_t dwBit) {
  // Setting a bit twice has no second effect, which is what keeps the owner from entering the
  // gravity list more than once.
  if (m_dwFlags & dwBit) return;
  m_dwFlags |= dwBit;
  switch (dwBit) {
    case PHYSICS_COLLIDEE:
      // An object without a shape cannot be a collidee, so the bit is taken back at once. Callers
      // must therefore choose the collision type before they set this flag.
      if (m_eCollisionType == CPT_None) m_dwFlags &= ~PHYSICS_COLLIDEE;
      UpdateCollision();
      break;
    // A pending move is cancelled, matching MoveToPosition, which queues nothing while this flag
    // is set.
    case PHYSICS_NOPHYSICS: m_dwFlags &= ~(PHYSICS_MOVETOPOSITION | PHYSICS_MOVETOFORCED); break;
    case PHYSICS_APPLYGRAVITY: sm_aWithGravity.AddData(m_pOwner); break;
    case PHYSICS_CHECKTRIGGERS: m_pCM->RefreshTriggersFor(this, true); break;
    default: break;
  }
}

void EPhysics::_UnsetFlag(uint32_t dwBit) {
  if (!(m_dwFlags & dwBit)) return;
  m_dwFlags &= ~dwBit;
  switch (dwBit) {
    case PHYSICS_APPLYGRAVITY: {
      bool bFound = false;
      for (int i = 0; i < sm_aWithGravity.Num(); i++) {
        if (sm_aWithGravity[i] != m_pOwner) continue;
        sm_aWithGravity.RemoveSwap(i);
        bFound = true;
        break;
      }
      // The flag and the list entry must agree; a set flag with no entry means something changed
      // one without the other.
      if (!bFound) physicsobj::Fatal(__LINE__, "bFound");
      break;
    }
    case PHYSICS_CHECKTRIGGERS: m_pCM->RefreshTriggersFor(this, false); break;
    // Something that no longer collides can neither carry passengers nor stand on a base, so both
    // kinds of link are cut before the manager is updated.
    case PHYSICS_COLLIDEE:
      while (m_pBaseChild) m_pBaseChild->SetBase(nullptr, false);
      SetBase(nullptr, false);
      UpdateCollision();
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- shape

void EPhysics::SetupDefaultCollision() {
  EMeshEntity* me = GetOwnerME();
  EMesh* pMesh = me ? me->GetMesh() : nullptr;
  // Leaves before the deferral counter is raised, which keeps the counter balanced.
  if (!pMesh) return;
  // The steps below each ask for a collision update. Deferring them lets the manager see only the
  // finished shape, through the single call at the end.
  sm_bDeferCollisionUpdate++;
  const ECollisionPrimitiveType eOld = m_eCollisionType;
  if (m_pOwner->m_pLineCollision) {
    // A filed owner is taken out under its old type and filed again under the new one; an owner
    // not yet filed is left for onDomainChange to register.
    const bool bFiled = m_pOwner->GetCollisionIndex() != EEntity::kNO_INDEX;
    if (bFiled) m_pCM->Unregister(m_pOwner);
    m_eCollisionType = CPT_Capsules;
    if (bFiled) m_pCM->Register(m_pOwner);
  } else if (physicsobj::MeshHasSkeleton(pMesh)) {
    const EBox3& box = pMesh->GetBox();
    // Half the box diagonal is the radius that reaches the corners. A box of 2 by 4 by 4 has a
    // diagonal of 6, so the radius is 3.
    const ESphere s(box.GetCenter(), (box.vMax - box.vMin).Length() * 0.5f);
    SetCollision(&s, 1);
    // Follows SetCollision because the flag would be dropped while the type is still CPT_None.
    _SetFlag(PHYSICS_COLLIDEE);
  } else if (pMesh->GetCollisionTree()) {
    m_eCollisionType = CPT_Triangles;
    _SetFlag(PHYSICS_COLLIDEE);
  } else {
    m_eCollisionType = CPT_None;
    m_dwFlags &= ~(PHYSICS_COLLIDEE | PHYSICS_COLLIDER);
  }
  // The caches hear of the change as they do from SetCollisionType.
  NotifyTriCaches(eOld, m_eCollisionType);
  sm_bDeferCollisionUpdate--;
  UpdateCollision();
}

void EPhysics::NotifyTriCaches(ECollisionPrimitiveType eOld, ECollisionPrimitiveType eNew) {
  // Caches care only about collidees whose type really changed, so the collidee flag has to be
  // settled before this is called.
  if (eOld == eNew || !IsCollidee()) return;
  EMeshEntity* me = GetOwnerME();
  // Only moves into or out of triangles matter. On entry the box is passed along to tell the
  // caches where the new triangles lie.
  if (eNew == CPT_Triangles) ETriCache::NotifyCollidee(me, GetCollisionBoundingBox(nullptr));
  else if (eOld == CPT_Triangles) ETriCache::NotifyNotCollidee(me);
}

// Copies at most three spheres and ignores the rest. The caches are not told here;
// SetupDefaultCollision does that itself after calling this.
void EPhysics::SetCollision(const ESphere* pSpheres, int n) {
  m_nNumCollideSpheres = n < 3 ? n : 3;
  m_eCollisionType = CPT_Spheres_ModelSpace;
  for (int i = 0; i < m_nNumCollideSpheres; i++) m_aCollideSpheres[i] = pSpheres[i];
  // A single sphere centred on the origin looks the same however the entity turns, so it gets the
  // type that skips rotation.
  if (m_nNumCollideSpheres == 1 && m_aCollideSpheres[0].centre == EVec3(0.0f, 0.0f, 0.0f))
    m_eCollisionType = CPT_OneSphere;
  UpdateCollision();
}

void EPhysics::SetCollisionType(ECollisionPrimitiveType eType) {
  // Capsules are kept once chosen: this method does not replace them with another type.
  if (m_eCollisionType == CPT_Capsules || m_eCollisionType == eType) return;
  const ECollisionPrimitiveType eOld = m_eCollisionType;
  m_eCollisionType = eType;
  NotifyTriCaches(eOld, eType);
  UpdateCollision();
}

void EPhysics::UpdateCollision() {
  if (sm_bDeferCollisionUpdate || !m_pOwner) return;
  m_pCM->Update(m_pOwner);
}

// pMat lets sphere and capsule shapes be measured at a placement other than the current one; null
// means the current absolute transform. An object that is not a collidee gets an empty box at the
// world origin.
EBox3 EPhysics::GetCollisionBoundingBox(const EMat4* pMat) const {
  const EVec3 vZero(0.0f, 0.0f, 0.0f);
  if (!IsCollidee()) return EBox3(vZero, vZero);
  const EMat4& m = pMat ? *pMat : m_mAbsTrans;
  switch (m_eCollisionType) {
    case CPT_None: return EBox3(vZero, vZero);
    case CPT_OneSphere:
    case CPT_Spheres:
    case CPT_Spheres_ModelSpace: {
      const bool bTurn = m_eCollisionType == CPT_Spheres_ModelSpace;
      // This point box is the result only when there are no spheres. The first sphere replaces it
      // instead of joining it: a sphere at height 10 with radius 2 spans 8 to 12, while a union
      // with the origin would stretch that to 0 to 12.
      EBox3 box(m.GetTranslation(), m.GetTranslation());
      for (int i = 0; i < m_nNumCollideSpheres; i++) {
        const ESphere& s = m_aCollideSpheres[i];
        // Model-space centres turn with the entity; the other sphere types are only shifted by its
        // position.
        const EVec3 c = bTurn ? m.TransformPoint(s.centre) : s.centre + m.GetTranslation();
        const EBox3 b(ESphere(c, s.radius));
        box = i == 0 ? b : box.GetUnion(b);
      }
      return box;
    }
    case CPT_Triangles: {
      EMeshEntity* me = GetOwnerME();
      EMesh* pMesh = me ? me->GetMesh() : nullptr;
      if (!pMesh) return EBox3(m_mAbsTrans.GetTranslation(), m_mAbsTrans.GetTranslation());
      if (!pMesh->GetCollisionTree()) return pMesh->GetTransformedBoundingBox();
      const EBox3& b = pMesh->GetCollisionTree()->GetBoundingBox();
      const EMat4& t = pMesh->GetInclusiveTrans();
      // The low three bits of i choose maximum or minimum for x, y and z. For i = 5, binary 101,
      // the corner is max x, min y, max z. All eight are needed because rotation can make any of
      // them the extreme.
      EVec3 aCorners[8];
      for (int i = 0; i < 8; i++)
        aCorners[i] = t.TransformPoint(
            EVec3((i & 1) ? b.vMax.x : b.vMin.x, (i & 2) ? b.vMax.y : b.vMin.y, (i & 4) ? b.vMax.z : b.vMin.z));
      return EBox3(aCorners, 8);
    }
    case CPT_Capsules:
      if (const ELineCollision* pLines = m_pOwner ? m_pOwner->GetLineCollision() : nullptr)
        return pLines->GetTransformedCollisionBoundingBox(&m);
      return EBox3(m_mAbsTrans.GetTranslation(), m_mAbsTrans.GetTranslation());
    default: physicsobj::Fatal(__LINE__, "false"); return EBox3(vZero, vZero);
  }
}

ESphere EPhysics::GetTransformedCollideSphere(int i) const {
  const EVec3& p = m_mAbsTrans.GetTranslation();
  switch (m_eCollisionType) {
    case CPT_OneSphere:
    case CPT_Spheres: return ESphere(p + m_aCollideSpheres[i].centre, m_aCollideSpheres[i].radius);
    case CPT_Spheres_ModelSpace:
      return ESphere(p + m_mAbsTrans.Mul3Vec3(m_aCollideSpheres[i].centre), m_aCollideSpheres[i].radius);
    default: return ESphere(p, 0.1f);
  }
}

float EPhysics::GetMinY() const {
  // The range test relies on the three sphere types being neighbours in the enum. Other shapes
  // report 0.
  if (m_eCollisionType < CPT_OneSphere || m_eCollisionType > CPT_Spheres_ModelSpace) return 0.0f;
  float f = 0.0f;
  for (int i = 0; i < m_nNumCollideSpheres; i++) {
    const float y = m_aCollideSpheres[i].centre.y - m_aCollideSpheres[i].radius;
    // The first sphere always sets the value, so a lowest point above the origin is not hidden by
    // the initial 0. Centre 20 with radius 15 and centre 50 with radius 10 give 5 and 40, and the
    // result is 5. Heights are relative to the entity, without its rotation.
    if (i == 0 || y < f) f = y;
  }
  return f;
}

ETriCache* EPhysics::GetTriCache(bool bCreate) {
  // Built on first demand and then owned by this object until InitFrom hands it on or the
  // destructor deletes it. With bCreate false the result may be null.
  if (!m_pTriCache && bCreate) {
    ECollisionManager* pCM = m_pOwner && m_pOwner->GetOwnerDomain() ? m_pOwner->GetOwnerDomain()->GetCollisionManager()
                                                                    : nullptr;
    m_pTriCache = new ETriCache(300.0f, kSurfacePhysical, "player", pCM);
  }
  return m_pTriCache;
}

// ---------------------------------------------------------------- standing

EEntity* EPhysics::GetStandingOn() const { return m_pBase ? m_pBase->m_pOwner : nullptr; }

// Moves this object from its present base to pBase, or to none when pBase is null. A refused
// request leaves the old base and its links untouched.
void EPhysics::SetBase(EPhysics* pBase, bool bQuiet) {
  if (pBase == m_pBase) return;
  if (pBase && pBase->m_pOwner) {
    if (pBase->m_pOwner->GetEntityFlag(ENTITY_CANNOTBESTOODON)) return;
    if (m_bIsPlayer && pBase->m_pOwner->GetEntityFlag(ENTITY_CANNOTBESTOODONBYPLAYER)) return;
  }
  // Follows the chain of bases down from the candidate. If A stands on B and B asks to stand on A,
  // the walk goes A, then B, and the request is refused. Standing on oneself is caught at the
  // first step.
  for (EPhysics* p = pBase; p; p = p->m_pBase) {
    if (p != this) continue;
    g_ErrorManager.TraceMessagef(TT_Physics, "Ignoring circular stand: %s trying to stand on %s",
                                 physicsobj::NameOf(m_pOwner), physicsobj::NameOf(pBase->m_pOwner));
    return;
  }
  EEntity* pGlobal = physicsobj::GlobalEntity();
  EPhysics* pOld = m_pBase;
  EEntity* pOldOwner = pOld ? pOld->m_pOwner : nullptr;
  if (pOld) {
    // The global entity keeps no passenger list and hears no support events. This test must mirror
    // the one used when joining, or the search below would look for a link that was never made.
    if (!pOldOwner || pOldOwner != pGlobal) {
      EPhysics** ppCur = &pOld->m_pBaseChild;
      while (*ppCur && *ppCur != this) ppCur = &(*ppCur)->m_pBaseSibling;
      if (*ppCur != this) physicsobj::Fatal(__LINE__, "*ppCur == this");
      *ppCur = m_pBaseSibling;
      m_pBaseSibling = nullptr;
      if (pOldOwner) pOldOwner->onSupportingExit(m_pOwner);
    }
    m_pBase = nullptr;
  }
  // The sibling link belongs to one list at a time, so it must be clear before this object joins
  // another.
  if (m_pBaseSibling) physicsobj::Fatal(__LINE__, "m_pBaseSibling == 0");
  EEntity* pNewOwner = pBase ? pBase->m_pOwner : nullptr;
  if (pBase) {
    m_pBase = pBase;
    if (!pNewOwner || pNewOwner != pGlobal) {
      // New passengers go in at the head, which needs no walk through the list.
      m_pBaseSibling = pBase->m_pBaseChild;
      pBase->m_pBaseChild = this;
      if (pNewOwner) pNewOwner->onSupporting(m_pOwner);
    }
  }
  // The owner is told last, when all links are final, so GetStandingOn already gives the new
  // answer inside the callback.
  if (m_pOwner) m_pOwner->onGroundChange(pOldOwner, pNewOwner, bQuiet);
}

// ---------------------------------------------------------------- navigation

void EPhysics::ResetNavInfo(bool bAll) {
  m_NavInfo.nMesh = 255;
  m_NavInfo.nPoly = 0;
  // Without bAll the group mask survives, so losing the position on the mesh does not lose the
  // group.
  if (bAll) m_NavInfo.nGroupMask = 0;
  m_LastNavInfo = m_NavInfo;
}

// Both copies are written, so the last position equals the current one after this call. The mesh
// number is stored in 8 bits and the polygon in 16; 255 is the mesh value ResetNavInfo uses.
void EPhysics::SetNavInfo(unsigned nMesh, unsigned nPoly) {
  m_NavInfo.nMesh = (uint8_t)nMesh;
  m_NavInfo.nPoly = (uint16_t)nPoly;
  m_LastNavInfo = m_NavInfo;
}

// Bit 0 is always in the mask. Group 3 gives 8 | 1 = 9, and group 0 gives 1.
void EPhysics::SetNavGroup(unsigned nGroup) {
  // Groups past 7 keep only the bit of group 0 in the byte.
  const uint8_t mask = (uint8_t)((nGroup < 8 ? 1u << nGroup : 0u) | 1u);
  m_NavInfo.nGroupMask = mask;
  m_LastNavInfo.nGroupMask = mask;
  m_nNavGroup = nGroup & 7;
}

void EPhysics::GetNavInfo(unsigned& nMesh, unsigned& nPoly) const {
  nMesh = m_NavInfo.nMesh;
  nPoly = m_NavInfo.nPoly;
}

void EPhysics::GetLastNavInfo(unsigned& nMesh, unsigned& nPoly) const {
  nMesh = m_LastNavInfo.nMesh;
  nPoly = m_LastNavInfo.nPoly;
}

// ---------------------------------------------------------------- motion

void EPhysics::SetMass(float fMass) { m_fMass = fMass > 0.001f ? fMass : 0.001f; }

// Normally records a target and leaves the move to a later step. With PHYSICS_NOPHYSICS set, a
// forced request is carried out at once and an unforced one is dropped.
void EPhysics::MoveToPosition(const EVec3& p, bool bForce) {
  if (GetFlag(PHYSICS_NOPHYSICS)) {
    if (bForce) SetAbsPosition(p, true);
    return;
  }
  m_vMoveToPosition = p;
  m_dwFlags |= PHYSICS_MOVETOPOSITION;
  if (bForce) m_dwFlags |= PHYSICS_MOVETOFORCED;
}

void EPhysics::ApplyAnimTranslation(const EVec3& v, ESkelAnim* pAnim) {
  if (pAnim && physicsobj::TakeAnimCarryVelocity(pAnim)) m_bAddAnimVelocity = 1;
  EVec3 d = v;
  // For an attached object the displacement is turned into the parent's frame. Only the rotation
  // part is applied, because a displacement has no position, and OrthoInverse requires the
  // parent's axes to be orthonormal.
  if (m_pAttach) d = m_pAttach->m_pParent->m_mAbsTrans.OrthoInverse().Mul3Vec3(v);
  m_vRelAnimMove = m_vRelAnimMove + d;
}

void EPhysics::AddEffectiveAnimationVelocity() {
  const float u = m_vRelAnimVel.Dot(m_vUp);
  // Limits the upward part to 300 and leaves sideways and downward motion alone. With u = 350 it
  // adds -50 times m_vUp, which brings the upward part to 300. This needs m_vUp to have unit
  // length.
  if (u > 300.0f) m_vRelAnimVel = m_vRelAnimVel + m_vUp * (300.0f - u);
  m_vVelocity = m_vVelocity + m_vRelAnimVel;
}

void EPhysics::SendMessage_BiDir(EEntity* pOther, const char* szMsg, const EVec3* v) {
  SendMessage_BiDir(pOther, szMsg, szMsg, v);
}

// Each side is told about the other, and a side without a script object is skipped. The other side
// receives the vector reversed, as seen from its end: (0, 5, 0) arrives there as (0, -5, 0).
void EPhysics::SendMessage_BiDir(EEntity* pOther, const char* szMsgSelf, const char* szMsgOther, const EVec3* v) {
  EScriptObject* pSelf = m_pOwner ? m_pOwner->GetScriptObject() : nullptr;
  EScriptObject* pThem = pOther ? pOther->GetScriptObject() : nullptr;
  if (pSelf) {
    if (v) pSelf->SendMessagef(szMsgSelf, pThem, 0, "fff", (double)v->x, (double)v->y, (double)v->z);
    else pSelf->SendMessagef(szMsgSelf, pThem, 0, nullptr);
  }
  if (pThem) {
    if (v) pThem->SendMessagef(szMsgOther, pSelf, 0, "fff", (double)-v->x, (double)-v->y, (double)-v->z);
    else pThem->SendMessagef(szMsgOther, pSelf, 0, nullptr);
  }
}
