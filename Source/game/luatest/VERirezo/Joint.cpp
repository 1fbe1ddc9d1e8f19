/*
 * Loads a skeleton's joints, blends the running animations into their local values and turns those
 * into pose and skinning matrices. The joints sit in one array in depth-first order, so a first
 * child is the next element and parents and siblings are found by index. Read checks that order,
 * and InitTransforms then works out the inverse bind matrices that Pose needs. Each frame
 * EJointAnimAffector::Run advances the animations, BlendAllValues writes the blended local values
 * and the skeleton is transformed after that. Blend weights follow the skeleton's animation list,
 * where a later entry lies over earlier ones.
 */
#include "VERirezo/Joint.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "Game/AppCameras.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/SkelAnimSample.h"
#include "VERirezo/Skeleton.h"

namespace jointpose {
bool IsUnit(const EVec3& v) { return v.x == 1.0f && v.y == 1.0f && v.z == 1.0f; }

// Rotation then a move: the local matrix of a joint, EMat4(q, vPos) written
// out here so that it is built in place.
inline EMat4 LocalMatrix(const EQuat& q, const EVec3& vPos) {
  // Holds for a unit quaternion only. The first three groups of four are the turned axes and the
  // last one is the move: a quarter turn about z, (0, 0, 0.7071, 0.7071), gives the first group
  // (0, 1, 0, 0).
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return EMat4(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f,
               2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f,
               2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f,
               vPos.x, vPos.y, vPos.z, 1.0f);
}

// A * B as EMat4::Mul works it out, each element the same four products
// summed in the same order, with the rows of A in vector registers and no
// loop: posing makes two of these for every joint.
typedef float Row __attribute__((vector_size(16)));

inline Row LoadRow(const float* p) {
  Row r;
  memcpy(&r, p, sizeof(r));
  return r;
}

// Each group of four in the result mixes A's groups by the matching group of B, so B acts on a
// point first and A second. The four rows are finished before out is written, so out may be A or B
// itself.
inline void Product(EMat4& out, const EMat4& A, const EMat4& B) {
  const Row a0 = LoadRow(A.m), a1 = LoadRow(A.m + 4), a2 = LoadRow(A.m + 8), a3 = LoadRow(A.m + 12);
  const float* b = B.m;
  const Row r0 = b[0] * a0 + b[1] * a1 + b[2] * a2 + b[3] * a3;
  const Row r1 = b[4] * a0 + b[5] * a1 + b[6] * a2 + b[7] * a3;
  const Row r2 = b[8] * a0 + b[9] * a1 + b[10] * a2 + b[11] * a3;
  const Row r3 = b[12] * a0 + b[13] * a1 + b[14] * a2 + b[15] * a3;
  memcpy(out.m, &r0, sizeof(r0));
  memcpy(out.m + 4, &r1, sizeof(r1));
  memcpy(out.m + 8, &r2, sizeof(r2));
  memcpy(out.m + 12, &r3, sizeof(r3));
}
}  // namespace jointpose

void EModelJoint::SetName(const char* szName) {
  if (m_pName) StringFreePooled(m_pName, kMEMTYPE_Skeleton);
  m_pName = szName ? StringDuplicatePooled(szName, kMEMTYPE_Skeleton) : nullptr;
}

EJoint::EJoint()
    : m_vScale(1.0f, 1.0f, 1.0f),
      m_pSkeleton(nullptr),
      m_byIndex(kNONE),
      m_byParent(kNONE),
      m_bySibling(kNONE),
      m_byFlags(0) {}

// Needs the skeleton pointer and the index in place: Read sets the first and expects the index to
// be assigned already, while InitFrom sets both before calling this.
EModelJoint* EJoint::GetModelJoint() const { return &m_pSkeleton->m_pModelJoints[m_byIndex]; }

// Works depth first: the joint reads its own fields, then each child reads its whole subtree and
// returns the slot where the next child starts. For a root whose first child has one child of its
// own, the slots are root 0, child 1, grandchild 2, second child 3, and joint 1 gets 3 as its
// sibling.
EJoint* EJoint::Read(EStream& s, unsigned uVersion, ESkeleton* pSkeleton, EJoint* pEnd) {
  m_pSkeleton = pSkeleton;
  EModelJoint* pModel = GetModelJoint();
  char szName[255];
  s.StreamString_4b(szName, sizeof(szName));
  pModel->SetName(szName[0] ? szName : nullptr);
  EVec3 vPos, vEuler;
  s << vPos.x << vPos.y << vPos.z;
  s << vEuler.x << vEuler.y << vEuler.z;
  pModel->m_vBasePosition = vPos;
  // Three angles of exactly -1 are a marker, not a rotation: the joint becomes a billboard with an
  // identity base rotation.
  if (vEuler.x == -1.0f && vEuler.y == -1.0f && vEuler.z == -1.0f) {
    pModel->m_qBaseRotation = cg_qIdentity;
    m_byFlags |= kFLAG_Billboard;
  } else {
    pModel->m_qBaseRotation.FromEuler(vEuler);
  }
  m_vLocalPosition = pModel->m_vBasePosition;
  m_qLocalRotation = pModel->m_qBaseRotation;
  if (uVersion > 294) {
    uint16_t wIgnored = 0;
    s << wIgnored;
  }
  uint32_t nChildren = 0;
  s << nChildren;
  if (s.Err()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Skeleton '%s': joint record cut short",
                                 pSkeleton->GetName() ? pSkeleton->GetName() : "");
    return nullptr;
  }
  // A leaf must not get the child flag: the next slot, if there is one, belongs to another branch,
  // and GetChild would return it as a child.
  if (nChildren == 0) return this + 1;
  m_byFlags |= kFLAG_HasChildren;
  EJoint* pCurChild = this + 1;
  EJoint* pPrevChild = nullptr;
  for (uint32_t i = 0; i < nChildren; ++i) {
    // A record holding more joints than the skeleton's count is refused
    // before anything is written past the array.
    if (pCurChild >= pEnd) {
      g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "pCurChild < pJointsEnd", true);
      return nullptr;
    }
    pCurChild->m_byParent = m_byIndex;
    if (pPrevChild) pPrevChild->m_bySibling = pCurChild->m_byIndex;
    uint16_t idChild = 0;
    s << idChild;
    if (s.Err()) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Skeleton '%s': joint record cut short",
                                   pSkeleton->GetName() ? pSkeleton->GetName() : "");
      return nullptr;
    }
    // The stored id must agree, in its low byte, with the index of the slot being filled;
    // otherwise the index links set here would point at wrong joints.
    if (pCurChild->m_byIndex != (uint8_t)idChild) {
      g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "pCurChild->m_byIndex == (BYTE)idChild", true);
      return nullptr;
    }
    EJoint* pNext = pCurChild->Read(s, uVersion, pSkeleton, pEnd);
    if (!pNext) return nullptr;
    pPrevChild = pCurChild;
    pCurChild = pNext;
  }
  return pCurChild;
}

// The copy takes its links and matrices from the source but starts in the base pose, not at the
// source's current local values. The index has to be copied before GetModelJoint is called.
void EJoint::InitFrom(const EJoint& source, ESkeleton* pSkeleton) {
  m_pSkeleton = pSkeleton;
  m_mPose = source.m_mPose;
  m_mSkinning = source.m_mSkinning;
  m_byIndex = source.m_byIndex;
  m_byParent = source.m_byParent;
  m_bySibling = source.m_bySibling;
  m_byFlags = source.m_byFlags;
  const EModelJoint* pModel = GetModelJoint();
  m_vLocalPosition = pModel->m_vBasePosition;
  m_qLocalRotation = pModel->m_qBaseRotation;
}

// Must run while the joints hold their base pose, since the inverse of the matrix found here is
// stored in the shared model joint as its bind inverse. The skinning matrix then comes out as
// identity, up to rounding.
void EJoint::InitTransforms(const EMat4& mParent) {
  const EQuat qRot = (m_byFlags & kFLAG_Billboard) ? cg_qIdentity : m_qLocalRotation;
  const EMat4 m = mParent.Mul(jointpose::LocalMatrix(qRot, m_vLocalPosition));
  EModelJoint* pModel = GetModelJoint();
  pModel->m_mBasePoseToLocal = m.Inverse();
  m_mSkinning = m.Mul(pModel->m_mBasePoseToLocal);
  for (EJoint* pChild = GetChild(); pChild; pChild = pChild->GetSibling()) pChild->InitTransforms(m);
}

// Takes the parent's stored pose and scale as they are, so the parent must have been posed before.
void EJoint::UpdatePose(const EQuat& qRotation) {
  m_qLocalRotation = qRotation;
  const EVec3* pSkelScale = jointpose::IsUnit(m_pSkeleton->m_vScale) ? nullptr : &m_pSkeleton->m_vScale;
  EJoint* pParent = GetParent();
  const EVec3* pParentScale = pParent ? &pParent->m_vScale : nullptr;
  Pose(pSkelScale, pParentScale, pParent ? pParent->m_mPose : cg_mIdentity);
}

// A joint's scale stretches its own skin and the offsets of its direct children, but is kept out
// of the matrix handed down, so it does not build up along a chain. With a scale of 2, a child
// offset of 3 is posed at 6, while the grandchild's offset follows the child's scale alone.
void EJoint::Pose(const EVec3* pSkelScale, const EVec3* pParentScale, const EMat4& mParent) {
  EVec3 vPos = m_vLocalPosition;
  if (pParentScale) vPos *= *pParentScale;
  EMat4 mPose;
  jointpose::Product(mPose, mParent, jointpose::LocalMatrix(m_qLocalRotation, vPos));
  if (m_byFlags & kFLAG_Billboard) {
    // Face the camera: its billboard rotation taken back into model space.
    EMat4 mBillboard;
    ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
    if (pCamera) mBillboard = pCamera->GetBillboardMatrix();
    EMesh* pMesh = m_pSkeleton->GetMesh();
    if (pMesh) mBillboard = pMesh->GetInvInclusiveTrans().Mul(mBillboard);
    mPose.SetRotation(mBillboard);
  }
  m_mPose = mPose;
  const bool bOwnScale = !jointpose::IsUnit(m_vScale);
  const EMat4& mB2L = GetModelJoint()->m_mBasePoseToLocal;
  // Read from right to left: a vertex goes from the base pose into joint space, is scaled there
  // and then follows the pose. The scale has to sit in the middle to act about the joint itself.
  if (bOwnScale) m_mSkinning = mPose.Mul(MatrixScale(m_vScale).Mul(mB2L));
  else jointpose::Product(m_mSkinning, mPose, mB2L);
  // The skeleton's scale goes into the skinning matrix alone; m_mPose stays without it, and the
  // two GetTrans methods add it when asked.
  if (pSkelScale) m_mSkinning.ScaleLHS(*pSkelScale);
  const EVec3* pChildParentScale = bOwnScale ? &m_vScale : nullptr;
  for (EJoint* pChild = GetChild(); pChild; pChild = pChild->GetSibling())
    pChild->Pose(pSkelScale, pChildParentScale, mPose);
}

EMat4 EJoint::GetTransNoScale() const {
  EMat4 m = m_mPose;
  m.SetTranslation(m.GetTranslation() * m_pSkeleton->m_vScale);
  return m;
}

EMat4 EJoint::GetTransWithScale() const {
  EMat4 m = m_mPose;
  m.ScaleLHS(m_pSkeleton->m_vScale);
  return m;
}

// Searches depth first and without regard to case. Null counts as an empty name on both sides, so
// a null argument finds the first unnamed joint.
EJoint* EJoint::FindJoint(const char* szName) {
  const char* szOwn = GetName();
  if (strcasecmp(szOwn ? szOwn : "", szName ? szName : "") == 0) return this;
  for (EJoint* pChild = GetChild(); pChild; pChild = pChild->GetSibling()) {
    if (EJoint* pFound = pChild->FindJoint(szName)) return pFound;
  }
  return nullptr;
}

uint16_t EJoint::GetId() { return m_pSkeleton->GetJointIDFromAddress(this); }

void EJoint::copy(EJoint* pTarget, bool bSkipSelf) {
  if (!bSkipSelf) {
    pTarget->m_vLocalPosition = m_vLocalPosition;
    pTarget->m_qLocalRotation = m_qLocalRotation;
    pTarget->m_vScale = m_vScale;
  }
  EJoint* pTo = pTarget->GetChild();
  for (EJoint* pFrom = GetChild(); pFrom && pTo; pFrom = pFrom->GetSibling(), pTo = pTo->GetSibling())
    pFrom->copy(pTo, false);
}

// ---------------------------------------------------------------------------
// The joint-animation affector

namespace jointsample {
// One animation's sample for one joint, inlined into the blend so that the
// sample stays in registers (written through memory piecewise and read back
// whole, it stalled the blend on every animation).
__attribute__((always_inline)) inline void Sample(EJoint* pJoint, ESkelAnim* pAnim, bool bRoot, bool bCompressed,
                                                  EJointAnimValues& v) {
  const EModelJoint* pModel = pJoint->GetModelJoint();
  const EJointAnimShared* pShared = nullptr;
  EJointAnim* pHints = nullptr;
  if (!SkelAnimSample::Anims(*pAnim, pJoint->m_byIndex, pShared, pHints) || !pShared) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Anim asking for channel that does not exist. '%s'", pAnim->GetName());
    v.m_vTranslation = pModel->m_vBasePosition;
    v.m_vDelta = EVec3(0.0f, 0.0f, 0.0f);
    v.m_qRotation = pModel->m_qBaseRotation;
    v.m_vScale = EVec3(1.0f, 1.0f, 1.0f);
    return;
  }
  const float t = pAnim->m_fFrame;
  v.m_vDelta = EVec3(0.0f, 0.0f, 0.0f);
  if (const EKeyframeChannelVec3* pPos = pShared->m_pPos) {
    const int eMode = bRoot ? (int)pAnim->m_eTransMode : TRANS_None;
    if (eMode == TRANS_None) {
      v.m_vTranslation = SkelAnimSample::Vec3(*pPos, t, &pHints->m_iPosKey);
    } else if (eMode == TRANS_STRIPTRANS) {
      v.m_vTranslation = EVec3(0.0f, 0.0f, 0.0f);
    } else {
      // The root's motion since m_fTransFrame goes into the delta. If that frame is greater than
      // the current one, the animation has wrapped: with a final value of 100, an earlier 90 and a
      // current 5, the delta is (100 - 90) + 5 = 15. This counts the value at the start of a loop
      // as zero, as the other branch does for frame 0.
      const float tp = pAnim->m_fTransFrame;
      const EVec3 vNow = pPos->GetValue(t, &pHints->m_iPosKey);
      if (tp > t) {
        const EVec3 vThen = pPos->GetValue(tp, &pHints->m_iPosKey);
        v.m_vDelta = (pPos->GetFinalValue() - vThen) + vNow;
        // Leave the hint where the current frame lies.
        pPos->GetValue(t, &pHints->m_iPosKey);
      } else {
        const EVec3 vThen = tp == 0.0f ? EVec3(0.0f, 0.0f, 0.0f) : pPos->GetValue(tp, &pHints->m_iPosKey);
        v.m_vDelta = vNow - vThen;
      }
      // What moves the entity is taken out of the joint, or it would be applied twice. In TRANS_XZ
      // the height stays in the joint and x and z go into the delta.
      v.m_vTranslation = EVec3(0.0f, 0.0f, 0.0f);
      if (eMode == TRANS_XZ) {
        v.m_vTranslation.y = vNow.y;
        v.m_vDelta.y = 0.0f;
      }
    }
  } else {
    v.m_vTranslation = pModel->m_vBasePosition;
  }
  if (pShared->m_pRotComp && bCompressed)
    v.m_qRotation = SkelAnimSample::QuatComp(*pShared->m_pRotComp, t, &pHints->m_iRotKey);
  else if (pShared->m_pRot) v.m_qRotation = SkelAnimSample::Quat(*pShared->m_pRot, t, &pHints->m_iRotKey);
  else v.m_qRotation = pModel->m_qBaseRotation;
  v.m_vScale = pShared->m_pScale ? pShared->m_pScale->GetValue(t, &pHints->m_iScaleKey) : EVec3(1.0f, 1.0f, 1.0f);
  // Comes after the delta is found, so that the override turns the direction of travel together
  // with the pose.
  if (bRoot && pAnim->m_bRootOverride) {
    v.m_qRotation = pAnim->m_qRootRotation * v.m_qRotation;
    v.m_vDelta = pAnim->m_qRootRotation.Transform(v.m_vDelta);
    v.m_vTranslation += pAnim->m_vRootPosition;
  }
}

bool CompressedQuats() { return AppDebugHooks() ? AppDebugHooks()->CompressAnimQuats : false; }

// The weighted sum of a joint's samples, kept component by component: as
// vectors the sums went through memory, stored a component at a time and
// read back whole, which stalled every animation's step.
struct BlendSum {
  float tx = 0.0f, ty = 0.0f, tz = 0.0f;
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  float qx = 0.0f, qy = 0.0f, qz = 0.0f, qw = 0.0f;

  __attribute__((always_inline)) void Add(const EJointAnimValues& v, float w) {
    tx += v.m_vTranslation.x * w;
    ty += v.m_vTranslation.y * w;
    tz += v.m_vTranslation.z * w;
    sx += v.m_vScale.x * w;
    sy += v.m_vScale.y * w;
    sz += v.m_vScale.z * w;
    // A rotation on the far side of the sum so far is taken the short way.
    const EQuat& q = v.m_qRotation;
    // A quaternion and its negative are the same rotation, so flipping the sign keeps opposite
    // ones from cancelling out. The first sample meets a sum of zero; its dot of 0 keeps the sign.
    const float fDot = q.x * qx + q.y * qy + q.z * qz + q.w * qw;
    const float s = fDot >= 0.0f ? w : -w;
    qx += q.x * s;
    qy += q.y * s;
    qz += q.z * s;
    qw += q.w * s;
  }
  // Sets the joint's local values; the rotation made unit length.
  __attribute__((always_inline)) void Store(EJoint* pJoint) const {
    EQuat qRot(qx, qy, qz, qw);
    // Samples that cancel out leave nothing to normalise, so a length below about 0.00001 gives
    // identity. Position and scale are not normalised and need weights that add up to 1.
    const float fLengthSq = qx * qx + qy * qy + qz * qz + qw * qw;
    if (fLengthSq > 1e-10f) qRot = qRot * (1.0f / sqrtf(fLengthSq));
    else qRot = cg_qIdentity;
    pJoint->m_vLocalPosition = EVec3(tx, ty, tz);
    pJoint->m_qLocalRotation = qRot;
    pJoint->m_vScale = EVec3(sx, sy, sz);
  }
};
}  // namespace jointsample

void EJointAnimAffector::GetValues(EJoint* pJoint, ESkelAnim* pAnim, EJointAnimValues& v) {
  jointsample::Sample(pJoint, pAnim, (pJoint->m_byFlags & EJoint::kFLAG_Root) != 0, jointsample::CompressedQuats(),
                      v);
}

namespace jointsample {

// Any joint, the skeleton's root among them: its animations' weights and the
// root's motion worked out from the skeleton's list as it stands.
void BlendJoint(EMesh* pMesh, EJoint* pJoint) {
  // w is the pose weight, with -1 for an animation that does not move this joint; d is the weight
  // of its root motion.
  struct Entry {
    ESkelAnim* pAnim;
    float w;
    float d;
  };
  ESkeleton* pSkeleton = pJoint->m_pSkeleton;
  EList<ESkelAnim*>& anims = pSkeleton->m_SkelAnims;
  Entry aEntries[kMAX_SKEL_ANIMS];
  int nEntries = 0;
  ESkelAnim* pLastValid = nullptr;
  bool bAnyValid = false;
  const int iJoint = pJoint->m_byIndex;
  for (POSITION pos = anims.GetHeadPosition(); pos && nEntries < kMAX_SKEL_ANIMS;) {
    ESkelAnim* pAnim = anims.GetNext(pos);
    Entry& e = aEntries[nEntries++];
    e.pAnim = pAnim;
    e.d = 0.0f;
    if (pAnim->m_bActive && pAnim->HasAnims(iJoint)) {
      // The first animation that moves the joint has nothing under it, so its blend factor is
      // ignored and it takes what the later ones leave.
      e.w = bAnyValid ? pAnim->m_fBlendFactor : 1.0f;
      bAnyValid = true;
      pLastValid = pAnim;
    } else {
      e.w = -1.0f;
    }
  }
  const bool bRoot = (pJoint->m_byFlags & EJoint::kFLAG_Root) != 0;
  if (bRoot) {
    bool bFirst = true;
    for (int i = 0; i < nEntries; ++i) {
      Entry& e = aEntries[i];
      if (e.w < 0.0f) continue;
      // At the root, an animation whose two counts differ passes on its motion in full; unless it
      // is the first one, it adds nothing to the root's pose.
      if (e.pAnim->m_byNumAnims != e.pAnim->m_byNumLoadedAnims) {
        e.d = 1.0f;
        if (!bFirst) e.w = 0.0f;
      }
      bFirst = false;
    }
  }
  // Weights are dealt from the last animation down, each taking its share of what is left. Factors
  // of 0.25 for the last, 0.5 for the middle and 1 for the first give 0.25, 0.375 and 0.375. A
  // rest below 0.01 goes whole to the next one, so the weights still add up to 1.
  float fRemaining = 1.0f;
  for (int i = nEntries - 1; i >= 0; --i) {
    Entry& e = aEntries[i];
    if (e.w < 0.0f) continue;
    if (fRemaining < 0.01f) e.w = fRemaining;
    else e.w *= fRemaining;
    fRemaining -= e.w;
    if (e.w > e.pAnim->m_fEffectiveWeight) e.pAnim->m_fEffectiveWeight = e.w;
  }
  if (bRoot) {
    // Motion weights follow the pose weights from the last animation down to the first one met
    // that already has full motion; those below it keep 0, or their own 1.
    for (int i = nEntries - 1; i >= 0; --i) {
      if (aEntries[i].d != 0.0f) break;
      aEntries[i].d = aEntries[i].w;
    }
  }
  // When no active animation moves the joint, it keeps the local values it had.
  if (bAnyValid) {
    BlendSum sum;
    EVec3 vDelta(0.0f, 0.0f, 0.0f);
    const bool bCompressed = CompressedQuats();
    for (int i = 0; i < nEntries; ++i) {
      const Entry& e = aEntries[i];
      // A zero pose weight is not enough to skip a sample at the root: its motion may still count.
      if (!(e.w > 0.0f || e.d > 0.0f)) continue;
      EJointAnimValues v;
      Sample(pJoint, e.pAnim, bRoot, bCompressed, v);
      sum.Add(v, e.w);
      if (bRoot) vDelta += v.m_vDelta * e.d;
    }
    if (bRoot && (vDelta.x != 0.0f || vDelta.y != 0.0f || vDelta.z != 0.0f)) {
      const EVec3 vLocal = vDelta * pMesh->GetScale() * pSkeleton->m_vScale;
      const EVec3 vWorld = pMesh->GetInclusiveTrans().Mul3Vec3(vLocal);
      if (EMeshEntity* pOwner = pMesh->GetOwner()) {
        pOwner->ApplyAnimTranslation(vWorld, pLastValid);
        pOwner->setSplineAnimationDelta(vLocal);
      } else {
        pMesh->SetPosition(pMesh->GetPosition() + vWorld);
      }
    }
    sum.Store(pJoint);
  }
}

// The joints under the root, in the same order. Their weights depend only on
// which of the skeleton's animations move them, so the weights last worked
// out serve every joint moved by the same ones (their effective weights were
// raised to them then); only the root moves the entity.
struct BlendPass {
  EMesh* pMesh;
  ESkelAnim* apAnims[kMAX_SKEL_ANIMS];
  int nAnims;
  bool bCompressed;
  // Bit i for the animation i moving the joint the weights are for.
  unsigned uMask;
  float aWeights[kMAX_SKEL_ANIMS];

  // The mask starts with its bits all set to mean that no weights are worked out yet.
  // kMAX_SKEL_ANIMS therefore has to stay below the number of bits in an unsigned, or a full set
  // of animations would match it.
  explicit BlendPass(EMesh* pOwnerMesh, ESkeleton* pSkeleton)
      : pMesh(pOwnerMesh), nAnims(0), bCompressed(CompressedQuats()), uMask(~0u) {
    EList<ESkelAnim*>& anims = pSkeleton->m_SkelAnims;
    for (POSITION pos = anims.GetHeadPosition(); pos && nAnims < kMAX_SKEL_ANIMS;)
      apAnims[nAnims++] = anims.GetNext(pos);
  }
};

void BlendSubtree(BlendPass& pass, EJoint* pJoint) {
  if (pJoint->m_byFlags & EJoint::kFLAG_Root) {
    BlendJoint(pass.pMesh, pJoint);
    pass = BlendPass(pass.pMesh, pJoint->m_pSkeleton);
  } else {
    const int iJoint = pJoint->m_byIndex;
    const int nAnims = pass.nAnims;
    unsigned uMask = 0;
    for (int i = 0; i < nAnims; ++i) {
      const ESkelAnim* pAnim = pass.apAnims[i];
      if (pAnim->m_bActive && pAnim->HasAnims(iJoint)) uMask |= 1u << i;
    }
    // The weighting must stay in step with BlendJoint, less its root part.
    if (uMask != pass.uMask) {
      pass.uMask = uMask;
      float* w = pass.aWeights;
      bool bAnyValid = false;
      for (int i = 0; i < nAnims; ++i) {
        if (uMask & (1u << i)) {
          w[i] = bAnyValid ? pass.apAnims[i]->m_fBlendFactor : 1.0f;
          bAnyValid = true;
        } else {
          w[i] = -1.0f;
        }
      }
      float fRemaining = 1.0f;
      for (int i = nAnims - 1; i >= 0; --i) {
        if (w[i] < 0.0f) continue;
        if (fRemaining < 0.01f) w[i] = fRemaining;
        else w[i] *= fRemaining;
        fRemaining -= w[i];
        ESkelAnim* pAnim = pass.apAnims[i];
        if (w[i] > pAnim->m_fEffectiveWeight) pAnim->m_fEffectiveWeight = w[i];
      }
    }
    if (uMask) {
      BlendSum sum;
      for (int i = 0; i < nAnims; ++i) {
        const float w = pass.aWeights[i];
        if (!(w > 0.0f)) continue;
        EJointAnimValues v;
        Sample(pJoint, pass.apAnims[i], false, pass.bCompressed, v);
        sum.Add(v, w);
      }
      sum.Store(pJoint);
    }
  }
  for (EJoint* pChild = pJoint->GetChild(); pChild; pChild = pChild->GetSibling()) BlendSubtree(pass, pChild);
}

}  // namespace jointsample

void EJointAnimAffector::BlendAllValues(EMesh* pMesh, EJoint* pJoint, bool bRecurse) {
  jointsample::BlendJoint(pMesh, pJoint);
  if (!bRecurse || !pJoint->GetChild()) return;
  jointsample::BlendPass pass(pMesh, pJoint->m_pSkeleton);
  for (EJoint* pChild = pJoint->GetChild(); pChild; pChild = pChild->GetSibling())
    jointsample::BlendSubtree(pass, pChild);
}

bool EJointAnimAffector::Run(EMesh* pMesh, float dt) {
  if (AppDebugHooks() && !AppDebugHooks()->ShowScene) return true;
  const float fSeconds = dt * 0.001f;
  bool bVisible = true;
  EMeshEntity* pOwner = pMesh->GetOwner();
  if (pOwner && !pOwner->GetEntityFlag(ENTITY_ALWAYS_POSE)) {
    bVisible = pOwner->GetEntityFlag(ENTITY_VISIBLE) && pOwner->GetCompoundAlpha() != 0.0f &&
               (!AppCameras() || AppCameras()->BoxVisible(pMesh->GetTransformedBoundingBoxIncludingAttachments()));
  }
  bool bPosed = false;
  for (int i = 0; i < pMesh->GetNumSkeletons(); ++i) {
    ESkeleton* pSkeleton = pMesh->GetSkeleton(i);
    bool bPose = pSkeleton->GetAnimsChanged() || pSkeleton->m_pConstraint != nullptr;
    for (POSITION pos = pSkeleton->m_SkelAnims.GetHeadPosition(); pos;) {
      ESkelAnim* pAnim = pSkeleton->m_SkelAnims.GetNext(pos);
      if (pAnim->ProcessFrame(fSeconds)) bPose = true;
    }
    if (!bPose || !pSkeleton->m_pRootJoint) continue;
    if (bVisible) {
      BlendAllValues(pMesh, pSkeleton->m_pRootJoint, true);
      pSkeleton->Transform();
      pSkeleton->SetAnimsChanged(false);
      bPosed = true;
    } else {
      // Out of sight, the root alone is blended, so that root motion goes on. A changed mark stays
      // set, so the full pose follows once the mesh is seen.
      BlendAllValues(pMesh, pSkeleton->m_pRootJoint, false);
    }
    pSkeleton->removeInactiveSkelAnims();
    for (POSITION pos = pSkeleton->m_SkelAnims.GetHeadPosition(); pos;) {
      ESkelAnim* pAnim = pSkeleton->m_SkelAnims.GetNext(pos);
      if (pAnim->m_bActive && pAnim->m_pEventAnimInstance) pAnim->UpdateEventAnim();
    }
  }
  if (bPosed) pMesh->UpdateDynamicBoundingBox();
  return true;
}
