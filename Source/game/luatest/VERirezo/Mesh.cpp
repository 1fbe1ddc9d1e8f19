/*
 * Builds, copies, places and animates a tree of meshes whose shape data lives in models. The first
 * Instantiate hands out the original tree itself and later calls build copies that point at the
 * same model, so an original has to outlive its copies. Setters for position, rotation and scale
 * mark cached matrices, boxes and light data stale down the tree, and the getters rebuild them on
 * demand, parent first. Frame animation runs through affectors attached to each mesh, while
 * skeletal animation is kept in lists on the skeletons. A mesh deletes its children, skeletons,
 * affectors and navigation mesh, and its fragments go back to a shared pool.
 */
#include "VERirezo/Mesh.h"

#include <cmath>

#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/Camera.h"
#include "ScriptVM/ScriptIds.h"
#include "TWMath/Intersect.h"
#include "TWMath/MathGeneral.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Light.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/Model.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"
#include "VERirezo/TriCache.h"
#include "VERirezo/TriggerShapes.h"

int EMesh::sm_iTotalMeshCount = 0;

namespace {
// Changes of position or scale this small keep the cached matrices.
const float kMESH_MOVE_TOLERANCE = 1e-5f;

// The application's fragment pool; null before rendering is set up.
EMeshFragManager* MeshFragPool() { return AppManagers() ? AppManagers()->GetMeshFragManager() : nullptr; }

// Each axis is tested by itself, so one axis beyond the tolerance is enough to count as a change.
bool MeshVecDiffers(const EVec3& a, const EVec3& b) {
  return fabsf(a.x - b.x) > kMESH_MOVE_TOLERANCE || fabsf(a.y - b.y) > kMESH_MOVE_TOLERANCE ||
         fabsf(a.z - b.z) > kMESH_MOVE_TOLERANCE;
}

// The table is built on the first call, so it does not depend on the order in which global objects
// are constructed.
EScriptIdTable& MeshIds() {
  static EScriptIdTable s_Ids(EScriptIdTable::kKIND_Mesh);
  return s_Ids;
}
}  // namespace

// Ids are handed out on first request and then kept; 0 means the mesh has never been given one,
// which the destructor relies on.
uint32_t EMesh::GetScriptId() {
  if (!m_uScriptId) m_uScriptId = MeshIds().Add(this);
  return m_uScriptId;
}

EMesh* EMesh::FromScriptId(uint32_t id) { return static_cast<EMesh*>(MeshIds().Find(id)); }

EMesh::EMesh() {
  Init();
  ++sm_iTotalMeshCount;
}

// The count is raised here because the assignment below calls Init but never touches the counter,
// and the destructor lowers it once per object.
EMesh::EMesh(EMesh& source) {
  Init();
  ++sm_iTotalMeshCount;
  *this = source;
  // The assignment took its placement from the model; a copy starts at the origin instead,
  // unrotated and at unit scale.
  m_vPosition.Set(0.0f, 0.0f, 0.0f);
  m_mRotation.LoadIdentity();
  m_vScale.Set(1.0f, 1.0f, 1.0f);
}

ECollisionTree* EMesh::GetCollisionTree() const { return m_pModel ? m_pModel->m_pCollisionTree : nullptr; }

EMesh::~EMesh() {
  if (m_uScriptId) MeshIds().Remove(m_uScriptId);
  ETriCache::NotifyMeshUnloaded(this);
  DestroyBlendAnimController();
  EMeshFragManager* pFrags = MeshFragPool();
  for (int i = 0; i < m_aMeshFrags.Num(); ++i) {
    if (pFrags) pFrags->MeshFragDelete(m_aMeshFrags[i]);
  }
  m_aMeshFrags.Empty();
  // Each affector leaves the array before it is deleted, so the array never holds a pointer to a
  // dead one.
  while (m_aAffectors.Num()) {
    const int iLast = m_aAffectors.Num() - 1;
    EAffector* pAffector = m_aAffectors[iLast];
    m_aAffectors.Remove(iLast);
    delete pAffector;
  }
  // Deleting a child runs this same destructor, so the whole subtree goes.
  for (int i = 0; i < m_aChildren.Num(); ++i) delete m_aChildren[i];
  m_aChildren.Empty();
  for (int i = 0; i < m_aSkeletons.Num(); ++i) delete m_aSkeletons[i];
  m_aSkeletons.Empty();
  ReleaseLights();
  // A copy's navigation mesh is its own copy, deleted here as an original's is.
  delete m_pNavMesh;
  m_pNavMesh = nullptr;
  // Its triggers go with it: nothing may be left filed that points at the mesh or its model.
  DeleteTriggers();
  // A plain copy only borrows its model, so just an original or an entity mesh deletes it. The
  // empty model is the common placeholder set by Init and must survive each mesh.
  if ((IsOriginal() || IsEntityMesh()) && m_pModel != GetEmptyModel()) {
    // The tree is reached through the model, so it has to go first, and only if this mesh owns it.
    if (m_bOwnsCollisionTree) delete m_pModel->m_pCollisionTree;
    delete m_pModel;
  }
  m_pModel = nullptr;
  --sm_iTotalMeshCount;
}

// Sets fields without freeing anything they pointed at, so it belongs on an object that holds
// nothing yet. The reference count and script id are not touched.
void EMesh::Init() {
  m_pParent = nullptr;
  m_pOwner = nullptr;
  m_pOwnerDomain = nullptr;
  m_pNavMesh = nullptr;
  m_dwRecordFlags = 0;
  m_iRenderSpace = 0;
  m_byFlags = kFLAG_Active;
  m_byCacheFlags = 0;
  m_fAnimSpeedScale = 1.0f;
  m_vMaterialColor.Set(1.0f, 1.0f, 1.0f, 1.0f);
  m_Box.Set(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f));
  m_TransformedBox = m_Box;
  m_vPosition.Set(0.0f, 0.0f, 0.0f);
  m_mRotation.LoadIdentity();
  // Scale stays zero until a model is assigned or a setter runs, and a world matrix built before
  // then collapses to a point.
  m_vScale.Set(0.0f, 0.0f, 0.0f);
  m_byForcedLOD = 1;
  m_VisibilityCache.Clear();
  m_bOwnsCollisionTree = false;
  // m_pModel is filled from the start, so GetName and the LOD functions can use it without a null
  // test.
  m_pModel = GetEmptyModel();
}

// Takes only the model's placement and box. It does not store the model pointer, which the caller
// has to set itself.
EMesh& EMesh::operator=(EModel& model) {
  m_vPosition = model.m_vPosition;
  m_mRotation = model.m_mRotation;
  m_vScale = model.m_vScale;
  m_Box = model.m_Box;
  InvalidateCachedPositions();
  return *this;
}

// Meant for a freshly built target: Init clears the pointers without freeing them, and the loops
// below append to arrays rather than replacing their contents.
EMesh& EMesh::operator=(EMesh& source) {
  if (this == &source) return *this;
  Init();
  m_pSource = &source;
  *this = *source.m_pModel;
  // The model is shared, not copied, while skeletons, affectors and the navigation mesh are made
  // anew for this mesh.
  m_pModel = source.m_pModel;
  for (int i = 0; i < source.m_aSkeletons.Num(); ++i) {
    ESkeleton* pSkeleton = new ESkeleton(*source.m_aSkeletons[i]);
    pSkeleton->SetMesh(this);
    m_aSkeletons.AddData(pSkeleton);
  }
  EMeshFragManager* pFrags = MeshFragPool();
  for (int i = 0; i < source.m_aMeshFrags.Num(); ++i) {
    // A full pool has traced; the copy goes without the remaining fragments.
    EMeshFrag* pFrag = pFrags ? pFrags->MeshFragNew() : nullptr;
    if (!pFrag) break;
    pFrag->m_pMesh = this;
    *pFrag = *source.m_aMeshFrags[i];
    m_aMeshFrags.AddData(pFrag);
  }
  for (int i = 0; i < source.m_aAffectors.Num(); ++i) {
    // Affectors may decline to be copied by returning null; the copy then simply has fewer of
    // them.
    EInstancable* pCopy = source.m_aAffectors[i]->Instantiate();
    if (pCopy) m_aAffectors.AddData(static_cast<EAffector*>(pCopy));
  }
  for (int i = 0; i < source.m_aChildren.Num(); ++i) {
    // A child whose count is above zero returns a new copy. The source's own first Instantiate
    // raised the counts of its children, so by now they no longer return themselves.
    EMesh* pChild = static_cast<EMesh*>(source.m_aChildren[i]->Instantiate());
    pChild->m_pParent = this;
    m_aChildren.AddData(pChild);
  }
  if (source.m_pNavMesh) SetNavMesh(new ENavMesh(*source.m_pNavMesh));
  if (source.m_pBlendAnimController) CreateBlendAnimController();
  CopyTriggersFrom(source);
  return *this;
}

// Takes ownership of the pointer. The early return matters because passing the current navigation
// mesh again would otherwise delete it and then keep it; null just drops the old one.
void EMesh::SetNavMesh(ENavMesh* pNavMesh) {
  if (pNavMesh == m_pNavMesh) return;
  delete m_pNavMesh;
  m_pNavMesh = pNavMesh;
  if (m_pNavMesh) m_pNavMesh->SetMesh(this);
}

EInstancable* EMesh::Instantiate() {
  // The old count decides. On the first call it is 0, so the mesh returns itself and the count
  // becomes 1; on the second it is 1, so a copy is built and the count becomes 2.
  if (m_nRefCount++ != 0) return new EMesh(*this);
  // Only the root is reset to a neutral placement; children keep their offsets from the parent.
  if (!m_pParent) {
    m_vScale.Set(1.0f, 1.0f, 1.0f);
    m_vPosition.Set(0.0f, 0.0f, 0.0f);
    m_mRotation.LoadIdentity();
    for (int i = 0; i < m_aSkeletons.Num(); ++i) m_aSkeletons[i]->m_vScale.Set(1.0f, 1.0f, 1.0f);
    InvalidateCachedData();
  }
  // The first user of a tree uses the tree itself.
  for (int i = 0; i < m_aChildren.Num(); ++i) m_aChildren[i]->Instantiate();
  return this;
}

void EMesh::DestroyInstance() {
  // Animations are removed before the entity test, so an entity mesh loses them too although the
  // rest is skipped for it.
  for (int i = 0; i < m_aSkeletons.Num(); ++i) m_aSkeletons[i]->RemoveAllSkelAnims(true);
  if (IsEntityMesh()) return;
  // The count lives on the original: an original lowers its own, a copy lowers that of the mesh it
  // came from. This balances the increment in Instantiate.
  if (IsOriginal()) {
    DecRefCount();
    m_pOwner = nullptr;
    RenewTriggers();
  } else {
    GetOriginal()->DecRefCount();
  }
  for (int i = 0; i < m_aMeshFrags.Num(); ++i) m_aMeshFrags[i]->DestroyInstance();
  // Children give back their own counts, just as Instantiate raised them one by one.
  for (int i = 0; i < m_aChildren.Num(); ++i) m_aChildren[i]->DestroyInstance();
}

// The child now belongs to this mesh, whose destructor deletes it. Its caches are dropped because
// its world matrix must include the new parent.
void EMesh::AddChild(EMesh* pChild) {
  pChild->m_pParent = this;
  m_aChildren.AddData(pChild);
  pChild->InvalidateCachedData();
}

void EMesh::AddMeshFrag(EMeshFrag* pFrag) {
  pFrag->m_pMesh = this;
  m_aMeshFrags.AddData(pFrag);
}

// Returns false when there is no pool, the pool is full or reading fails. A fragment joins the
// array only after a successful read; a failed one goes back to the pool.
bool EMesh::ReadMeshFrag(EStream& s, int iVersion, const EArray<unsigned>& aTextureIds, int eDataType) {
  EMeshFragManager* pFrags = MeshFragPool();
  EMeshFrag* pFrag = pFrags ? pFrags->MeshFragNew() : nullptr;
  if (!pFrag) return false;
  pFrag->m_pMesh = this;
  if (!pFrag->Read(s, iVersion, aTextureIds, eDataType)) {
    pFrags->MeshFragDelete(pFrag);
    return false;
  }
  m_aMeshFrags.AddData(pFrag);
  return true;
}

void EMesh::SetBaseTexture(unsigned hTexture, unsigned hOnlyIfShowing, bool bKeepAlphaFlags) {
  for (int i = 0; i < m_aMeshFrags.Num(); ++i)
    m_aMeshFrags[i]->SetBaseTexture(hTexture, hOnlyIfShowing, bKeepAlphaFlags);
}

EMesh* EMesh::GetTopMesh() {
  EMesh* pMesh = this;
  while (pMesh->m_pParent) pMesh = pMesh->m_pParent;
  return pMesh;
}

// The owner is looked up on the root, so any mesh in the tree gives the same answer.
EMeshEntity* EMesh::GetOwner() { return GetTopMesh()->m_pOwner; }

// Looks at most one level up, unlike GetOwner. For a grandchild of the root this is the m_pOwner
// of the mesh between them, which can be null even when the root has an owner.
EMeshEntity* EMesh::GetParentEntity() { return m_pParent ? m_pParent->m_pOwner : m_pOwner; }

const char* EMesh::GetName() const { return m_pModel->GetName(); }

// Searches depth first, starting with this mesh, so with duplicate names the first one met wins.
// The name must not be null.
EMesh* EMesh::FindMesh(const char* szName) {
  if (strcmp(GetName(), szName) == 0) return this;
  for (int i = 0; i < m_aChildren.Num(); ++i) {
    if (EMesh* pFound = m_aChildren[i]->FindMesh(szName)) return pFound;
  }
  return nullptr;
}

EDomain* EMesh::GetOwnerDomain() {
  EASSERT(m_pOwnerDomain);
  return m_pOwnerDomain;
}

void EMesh::onDomainChange(EDomain*, EDomain* pNew) {
  // A mesh under an entity leaves its own domain pointer alone.
  if (!GetOwner()) m_pOwnerDomain = pNew;
  // A trigger never wakes in a manager it is leaving, nor sleeps in one it is joining.
  ECollisionManager* pCM = pNew ? pNew->GetCollisionManager() : nullptr;
  // No domain counts as asleep, so triggers are put to sleep before their manager becomes null.
  const bool bSleeping = pNew ? pNew->IsSleeping() : true;
  for (int i = 0; i < m_aTriggerHandles.Num(); ++i) {
    ETriggerOBB* pTrigger = GetTrigger(i);
    if (!pTrigger) continue;
    if (bSleeping) {
      pTrigger->SetSleeping(true);
      pTrigger->SetCollisionManager(pCM);
    } else {
      pTrigger->SetCollisionManager(pCM);
      pTrigger->SetSleeping(false);
    }
  }
  for (int i = 0; i < m_aChildren.Num(); ++i) m_aChildren[i]->onDomainChange(nullptr, pNew);
}

void EMesh::SetPosition(const EVec3& v) {
  // The comparison has to come before the store, while the old value is still there to compare
  // with.
  if (MeshVecDiffers(v, m_vPosition)) InvalidateCachedData();
  m_vPosition = v;
}

void EMesh::SetScale(const EVec3& v) {
  if (MeshVecDiffers(v, m_vScale)) InvalidateCachedData();
  m_vScale = v;
}

void EMesh::SetRotation(const EMat4& m) {
  EMat4 mRotation = m;
  // Position is kept only in m_vPosition; a translation left in this matrix would be applied a
  // second time in GetInclusiveTrans.
  mRotation.SetTranslation(EVec3(0.0f, 0.0f, 0.0f));
  if (mRotation != m_mRotation) InvalidateCachedData();
  m_mRotation = mRotation;
}

// Angles are in degrees here; SetRotationRad converts from radians first, so 1.570796 arrives as
// about 90.
void EMesh::SetRotation(const EEuler& e) {
  SetRotation(MatrixRotateEuler(EEuler(NormalizeAngle(e.x), NormalizeAngle(e.y), NormalizeAngle(e.z))));
}

void EMesh::SetRotationRad(const EEuler& e) {
  SetRotation(EEuler(e.x * 57.29578f, e.y * 57.29578f, e.z * 57.29578f));
}

EVec3 EMesh::GetRotation() const {
  const EEuler e = m_mRotation.ToEuler();
  return EVec3(e.x, e.y, e.z);
}

EEuler EMesh::GetRotationRad() const {
  const EEuler e = m_mRotation.ToEuler();
  return EEuler(e.x / 57.29578f, e.y / 57.29578f, e.z / 57.29578f);
}

// The result is the parent's world matrix times the local one, cached until
// InvalidateCachedPositions clears the bit. With no rotation and unit scale, a parent at (10, 0,
// 0) and a child at (1, 2, 0) put the child at (11, 2, 0). The reference points at the cache, so
// its contents change with the next rebuild.
const EMat4& EMesh::GetInclusiveTrans() {
  if (m_byFlags & kFLAG_TransValid) return m_mInclusiveTrans;
  EMat4 mTrans;
  // In this mode the mesh's own position, rotation and scale play no part in the matrix.
  if (m_byFlags & kFLAG_OwnerTrans) {
    // The owner entity places the mesh.
    EASSERT(GetOwner());
    if (EMeshEntity* pOwner = GetOwner())
      pOwner->GetMeshTrans(mTrans);
    else
      mTrans.LoadIdentity();
  } else {
    mTrans = MatrixTranslate(m_vPosition).Mul(m_mRotation);
    mTrans.Scale(m_vScale);
  }
  if (m_pParent) mTrans = m_pParent->GetInclusiveTrans().Mul(mTrans);
  m_mInclusiveTrans = mTrans;
  m_byFlags |= kFLAG_TransValid;
  // The identity bit is renewed with each rebuild, which is why InclusiveTransIsIdentity calls
  // this function before reading it.
  if (m_mInclusiveTrans == cg_mIdentity) m_byCacheFlags |= kCACHE_TransIsIdentity;
  else m_byCacheFlags &= ~kCACHE_TransIsIdentity;
  return m_mInclusiveTrans;
}

const EMat4& EMesh::GetInvInclusiveTrans() {
  // Both bits are needed: the inverse counts only while the matrix it was made from is still
  // current.
  if ((m_byCacheFlags & kCACHE_InvTransValid) && (m_byFlags & kFLAG_TransValid)) return m_mInvInclusiveTrans;
  m_mInvInclusiveTrans = GetInclusiveTrans().Inverse();
  m_byCacheFlags |= kCACHE_InvTransValid;
  return m_mInvInclusiveTrans;
}

// Undoes rotation and position but leaves scale out, so the transpose can stand in for a full
// inverse. The parent's matrix is on the right and acts first. For an unrotated mesh without a
// parent at (10, 0, 0), a light at (12, 0, 0) lands at (2, 0, 0).
const EMat4& EMesh::GetLightToModelTrans() {
  if (m_byCacheFlags & kCACHE_LightTransValid) return m_mLightToModelTrans;
  EMat4 mTrans = m_mRotation.Transpose().Mul(MatrixTranslate(-m_vPosition));
  if (m_pParent) mTrans = mTrans.Mul(m_pParent->GetLightToModelTrans());
  m_mLightToModelTrans = mTrans;
  m_byCacheFlags |= kCACHE_LightTransValid;
  return m_mLightToModelTrans;
}

bool EMesh::InclusiveTransIsIdentity() {
  GetInclusiveTrans();
  return (m_byCacheFlags & kCACHE_TransIsIdentity) != 0;
}

const EBox3& EMesh::GetTransformedBoundingBox() {
  if (m_byFlags & kFLAG_BoxValid) return m_TransformedBox;
  // m_Box is in the mesh's own space; only this transformed copy depends on placement.
  m_TransformedBox = m_Box.TransformAffine(GetInclusiveTrans());
  m_byFlags |= kFLAG_BoxValid;
  return m_TransformedBox;
}

// Clears bits only; nothing is recomputed until a getter asks. It must reach the children because
// their matrices contain this one, and a child marked valid over a stale parent would keep
// returning its old place.
void EMesh::InvalidateCachedPositions() {
  m_byFlags &= ~(kFLAG_BoxValid | kFLAG_TransValid);
  m_byCacheFlags &= ~(kCACHE_InvTransValid | kCACHE_LightTransValid);
  m_VisibilityCache.Clear();
  // The lights and fragments keep world values of their own, made from the
  // world matrix that just went stale.
  for (int i = 0; i < m_aLights.Num(); ++i) m_aLights[i]->InvalidateCachedData();
  for (int i = 0; i < m_aMeshFrags.Num(); ++i) m_aMeshFrags[i]->InvalidateCachedPositions();
  for (int i = 0; i < m_aSkeletons.Num(); ++i) m_aSkeletons[i]->SetAnimsChanged(true);
  for (int i = 0; i < m_aChildren.Num(); ++i) m_aChildren[i]->InvalidateCachedPositions();
}

void EMesh::InvalidateCachedLights() {
  if (m_pOwner) m_pOwner->InvalidateCachedLights();
  for (int i = 0; i < m_aMeshFrags.Num(); ++i) m_aMeshFrags[i]->InvalidateCachedLights();
  for (int i = 0; i < m_aChildren.Num(); ++i) m_aChildren[i]->InvalidateCachedLights();
}

// A move changes which light reaches the mesh as well as where it is, so both kinds of cache go.
void EMesh::InvalidateCachedData() {
  InvalidateCachedPositions();
  InvalidateCachedLights();
}

// Level 0 ends the forcing; real levels count from 1. Each mesh clamps to its own model, so
// forcing 5 gives 3 on a model with three levels and 1 on a child with a single level.
void EMesh::ForceLODValue(int iLevel) {
  if (iLevel == 0) {
    m_byFlags &= ~kFLAG_ForcedLOD;
  } else {
    const int iCount = m_pModel->GetNumLODs();
    m_byForcedLOD = (uint8_t)(iLevel < iCount ? iLevel : iCount);
    m_byFlags |= kFLAG_ForcedLOD;
  }
  for (int i = 0; i < m_aChildren.Num(); ++i) m_aChildren[i]->ForceLODValue(iLevel);
}

int EMesh::GetLODForCamera(ECamera* pCamera) {
  const int iCount = m_pModel->GetNumLODs();
  bool bGameCamera = false;
  if (AppCameras() && pCamera) {
    for (int i = 0; i < EAppCameras::kNUM_CAMERAS; ++i) bGameCamera |= AppCameras()->GetCamera(i) == pCamera;
  }
  // A null camera or one that is not among the application's cameras gets the last level, and this
  // comes before any forced level.
  if (!bGameCamera) return iCount;
  if (m_byFlags & kFLAG_ForcedLOD) return m_byForcedLOD;
  const float d = TWMath::Distance(pCamera->GetPosition(), GetTransformedBoundingBox());
  // Level i applies below distance i - 1. With three levels and distances 10 and 30, d = 5 gives
  // 1, d = 20 gives 2 and d = 50 gives 3. The count is tested first, so the last level needs no
  // distance.
  for (int i = 1;; ++i) {
    if (i >= iCount || d < m_pModel->GetLODDistance(i - 1)) return i;
  }
}

// Returns whether anything in the tree is still animating after this step.
bool EMesh::RunAffectors(float dt) {
  for (int i = 0; i < m_aAffectors.Num(); ++i) m_aAffectors[i]->Run(this, dt);
  // The end bit is checked after the affectors have run, so an end they signal takes effect in
  // this same call.
  if (m_byFlags & kFLAG_FrameAnimEnd) m_byFlags &= ~(kFLAG_FrameAnimRunning | kFLAG_FrameAnimEnd);
  if (m_byFlags & kFLAG_FrameAnimRunning) UpdateTriggers();
  // StartAnimation sets the running bit on meshes without affectors too, so the bit alone does not
  // count.
  bool bRunning = (m_byFlags & kFLAG_FrameAnimRunning) && m_aAffectors.Num() > 0;
  // The |= always makes the call, so every child is advanced even once the answer is known to be
  // true.
  for (int i = 0; i < m_aChildren.Num(); ++i) bRunning |= m_aChildren[i]->RunAffectors(dt);
  return bRunning;
}

// Without bRestart the affectors carry on from their current frame; with it, those of type 1 go
// back to frame 1.
void EMesh::StartAnimation(int iIgnored, bool bRestart) {
  m_byFlags |= kFLAG_FrameAnimRunning;
  if (bRestart) {
    for (int i = 0; i < m_aAffectors.Num(); ++i) {
      if (m_aAffectors[i]->Type() == 1) static_cast<EAnimAffector*>(m_aAffectors[i])->SetCurrentFrame(1.0f);
    }
  }
  for (int i = 0; i < m_aChildren.Num(); ++i) m_aChildren[i]->StartAnimation(iIgnored, bRestart);
}

void EMesh::StopAnimation(bool bReset) {
  if (bReset) {
    for (int i = 0; i < m_aAffectors.Num(); ++i) {
      if (m_aAffectors[i]->Type() != 1) continue;
      EAnimAffector* pAffector = static_cast<EAnimAffector*>(m_aAffectors[i]);
      pAffector->SetCurrentFrame(1.0f);
      // A zero time step lets the affector act on the mesh at the rewound frame without advancing
      // it.
      pAffector->Run(this, 0.0f);
    }
  }
  m_byFlags &= ~kFLAG_FrameAnimRunning;
  for (int i = 0; i < m_aChildren.Num(); ++i) m_aChildren[i]->StopAnimation(bReset);
}

void EMesh::SetMeshFragFlagRecursive(unsigned dwBits, bool bOn, unsigned hOnlyTexture) {
  for (int i = 0; i < m_aMeshFrags.Num(); ++i) {
    EMeshFrag* pFrag = m_aMeshFrags[i];
    if (hOnlyTexture && pFrag->GetBaseTexture() != hOnlyTexture) continue;
    pFrag->m_dwFlags = bOn ? (pFrag->m_dwFlags | dwBits) : (pFrag->m_dwFlags & ~dwBits);
  }
  // Children are passed 0, which means no filter, so hOnlyTexture narrows only this mesh's own
  // fragments.
  for (int i = 0; i < m_aChildren.Num(); ++i) m_aChildren[i]->SetMeshFragFlagRecursive(dwBits, bOn, 0);
}

void EMesh::SetMonitorChannel(int iChannel, unsigned hOnlyTexture) {
  for (int i = 0; i < m_aMeshFrags.Num(); ++i) {
    EMeshFrag* pFrag = m_aMeshFrags[i];
    if (!pFrag->m_pModelFrag || (hOnlyTexture && pFrag->GetBaseTexture() != hOnlyTexture)) continue;
    // The channel is stored in the model fragment, so every mesh fragment pointing at that one
    // sees the change. It has to fit in 16 bits.
    pFrag->m_pModelFrag->m_iMonitorChannel = (int16_t)iChannel;
  }
}

void EMesh::SetMaterialFlagRecursive(unsigned dwBits, bool bOn, unsigned hOnlyTexture) {
  for (int i = 0; i < m_aMeshFrags.Num(); ++i) {
    EMeshFrag* pFrag = m_aMeshFrags[i];
    EModelFrag* pModelFrag = pFrag->m_pModelFrag;
    if (!pModelFrag || (hOnlyTexture && pFrag->GetBaseTexture() != hOnlyTexture)) continue;
    pModelFrag->m_dwMaterialFlags =
        bOn ? (pModelFrag->m_dwMaterialFlags | dwBits) : (pModelFrag->m_dwMaterialFlags & ~dwBits);
  }
  for (int i = 0; i < m_aChildren.Num(); ++i) m_aChildren[i]->SetMaterialFlagRecursive(dwBits, bOn, 0);
}

bool EMesh::IsMeshAnimDone() {
  // A mesh with affectors answers for itself and its children are not asked. One without is done
  // when all its children are, and a leaf without affectors is always done.
  if (m_aAffectors.Num()) return !(m_byFlags & kFLAG_FrameAnimRunning);
  for (int i = 0; i < m_aChildren.Num(); ++i) {
    if (!m_aChildren[i]->IsMeshAnimDone()) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Skeletons and skeletal animation

void EMesh::AddSkeleton(ESkeleton* pSkeleton) {
  pSkeleton->SetMesh(this);
  m_aSkeletons.AddData(pSkeleton);
}

int EMesh::GetSkeletonNumber(const ESkeleton* pSkeleton) const {
  for (int i = 0; i < m_aSkeletons.Num(); ++i) {
    if (m_aSkeletons[i] == pSkeleton) return i;
  }
  // If execution gets past the assert, the result is the same as for the first skeleton, so
  // callers must pass one that belongs to this mesh.
  EASSERT(0);
  return 0;
}

// Skeletons are searched in order and those without a root joint are skipped; the first match is
// returned.
EJoint* EMesh::FindJoint(const char* szName) const {
  for (int i = 0; i < m_aSkeletons.Num(); ++i) {
    EJoint* pRoot = m_aSkeletons[i]->GetRootJoint();
    if (EJoint* pFound = pRoot ? pRoot->FindJoint(szName) : nullptr) return pFound;
  }
  return nullptr;
}

ESkeleton* EMesh::FindSkeleton(const char* szName) const {
  for (int i = 0; i < m_aSkeletons.Num(); ++i) {
    const char* szOwn = m_aSkeletons[i]->GetName();
    if (szOwn && szName && strcmp(szOwn, szName) == 0) return m_aSkeletons[i];
  }
  return nullptr;
}

EJoint* EMesh::GetJointFromID(unsigned id) const {
  // Bits 12 to 15 of the id select the skeleton, so at most 16 can be addressed: 0x2005 gives
  // skeleton 2. Higher bits are masked off, and the skeleton receives the whole id.
  const int iSkeleton = (int)((id & 0xFFFF) >> 12);
  if (iSkeleton >= m_aSkeletons.Num()) return nullptr;
  return m_aSkeletons[iSkeleton]->GetJointFromID(id);
}

EVec3 EMesh::GetJointWorldPos(EJoint* pJoint) {
  // A null joint gives the world origin, which a caller cannot tell from a real position there.
  if (!pJoint) return EVec3(0.0f, 0.0f, 0.0f);
  return GetInclusiveTrans() % pJoint->GetTransNoScale().GetTranslation();
}

void EMesh::GetJointWorldTrans(unsigned id, EMat4& mOut, bool bWithScale) {
  EJoint* pJoint = GetJointFromID(id);
  // An id that matches no joint gives the identity, not this mesh's world matrix.
  if (!pJoint) {
    mOut.LoadIdentity();
    return;
  }
  mOut = GetInclusiveTrans() * (bWithScale ? pJoint->GetTransWithScale() : pJoint->GetTransNoScale());
}

bool EMesh::CopyStaticPose(EMesh* pSource, bool bCopyAnimState) {
  // Skeletons are paired by index up to the shorter list; extra ones on either side are left as
  // they are.
  const int n = m_aSkeletons.Num() < pSource->m_aSkeletons.Num() ? m_aSkeletons.Num() : pSource->m_aSkeletons.Num();
  for (int i = 0; i < n; ++i) {
    ESkeleton* pTo = m_aSkeletons[i];
    ESkeleton* pFrom = pSource->m_aSkeletons[i];
    if (bCopyAnimState) {
      POSITION posTo = pTo->m_SkelAnims.GetHeadPosition();
      // Animations are paired by their place in the two lists, not by name, so both meshes should
      // hold the same ones in the same order. The loop ends with the shorter list.
      for (POSITION posFrom = pFrom->m_SkelAnims.GetHeadPosition(); posFrom && posTo;) {
        ESkelAnim* pFromAnim = pFrom->m_SkelAnims.GetNext(posFrom);
        ESkelAnim* pToAnim = pTo->m_SkelAnims.GetNext(posTo);
        // Manual mode is set so that the target holds the copied frame instead of playing on by
        // itself.
        pToAnim->SetManualFrame(true);
        pToAnim->SetFrame(pFromAnim->GetFrame());
      }
    } else if (pFrom->GetRootJoint() && pTo->GetRootJoint()) {
      pFrom->GetRootJoint()->copy(pTo->GetRootJoint(), false);
    }
  }
  return true;
}

ESkelAnim* EMesh::ReadSkelAnim(const char* szName, float fBlendTime, bool bLoop, const ELoadAnimArgs& args) {
  if (!HasSkeleton()) return nullptr;
  ESkelAnimShared* pShared =
      EAnimManager::Get()->Get(szName, args.m_fBias, args.m_bWaitForData ? EAnimManager::kFLAG_Block : 0);
  if (!pShared) return nullptr;
  ESkelAnim* pAnim = ESkelAnim::Create(pShared, this, args.m_iPriority, fBlendTime, bLoop);
  if (!pAnim) {
    // No animation was created to hold the shared data, so the reference taken by Get is given
    // back here.
    EAnimManager::Get()->Release(pShared);
    return nullptr;
  }
  pAnim->HACK_SetAnimCompletionName(szName);
  pAnim->LoadEventAnim(bLoop, pShared->GetAnimLength(), m_pOwner);
  // Blend-shape data of the animation plays beside it.
  if (hasBlendShape() && pShared->GetBlendAnimShared())
    loadBlendAnim(szName, bLoop, false, pAnim, fBlendTime, false, false);
  return pAnim;
}

// A single unfinished animation on any skeleton makes this false; with no skeletons or empty lists
// it is true.
bool EMesh::IsSkelAnimDone() const {
  for (int i = 0; i < m_aSkeletons.Num(); ++i) {
    EList<ESkelAnim*>& anims = m_aSkeletons[i]->m_SkelAnims;
    for (POSITION pos = anims.GetHeadPosition(); pos;) {
      if (!anims.GetNext(pos)->IsDone()) return false;
    }
  }
  return true;
}

void EMesh::removeAllSkelAnimsWithPriority(int iPriority, float fBlendOutTime) {
  for (int i = 0; i < m_aSkeletons.Num(); ++i) {
    EList<ESkelAnim*>& anims = m_aSkeletons[i]->m_SkelAnims;
    for (POSITION pos = anims.GetHeadPosition(); pos;) {
      // GetNext moves pos on before the animation is touched. Matching ones only start fading
      // here; this loop takes nothing off the list itself.
      ESkelAnim* pAnim = anims.GetNext(pos);
      if (pAnim->GetPriority() == iPriority) pAnim->StartBlendOut(fBlendOutTime);
    }
  }
}
