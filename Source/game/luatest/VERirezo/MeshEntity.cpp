// Mesh entities: the class records (with that of the mesh entities a mesh
// emitter makes, which shares the name "EntityType_Mesh" and type 1; both
// are made here, the mesh emitter's first: records made in one file are
// linked in order, so the name finds the plain mesh entity, newest first),
// construction and destruction, the mesh and animation entry points, the
// frame and the shared render-option records.
#include "VERirezo/MeshEntity.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "Path/SplineController.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/ActionTable.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/BlendAnimController.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Light.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEmitterEntity.h"
#include "VERirezo/Model.h"
#include "VERirezo/NavMesh.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"

// Keeps an entity's mesh, animations and render options consistent from creation through each
// frame to destruction. InitEntity installs the manager's empty mesh, and later changes go through
// SetMesh, which releases the old mesh and tells the physics and the new mesh; LoadMesh builds on
// it and then finds the head joint again. The animation calls work on the lists held by the mesh's
// skeletons, where the tail is the newest entry. ProcessFrame steps physics, navigation, blending
// and the head, while RunAffectors runs the actions around the mesh's affectors. Render options
// start as shared default records, which are told apart by address and must not be deleted.
IMPLEMENT_ENTITY_CLASS(EMeshEmitterMeshEntity, "EntityType_Mesh", EntityType_Mesh, EMeshEntity)
IMPLEMENT_ENTITY_CLASS(EMeshEntity, "EntityType_Mesh", EntityType_Mesh, EEntity)

namespace meshentity {
// The aura colour every mesh entity starts with.
const EVec4 kDEFAULT_AURA_COLOR(52.0f / 255.0f, 180.0f / 255.0f, 233.0f / 255.0f, 1.0f);
// The player's head joint is turned in a fixed frame.
const EQuat kPLAYER_LOOK_AT_PARAMS(0.4638287f, 0.4846696f, 0.5347905f, 0.5137674f);
// Longest physics step of one frame, seconds.
const float kMAX_PHYSICS_STEP = 0.1f;
// Mesh number that stands for being on no navigation mesh; ProcessFrame neither registers nor
// deregisters it.
const unsigned kNO_NAV_MESH = 255;

// Overwrites the caller's pointer, taken by reference, with a recognisable non-null value once its
// object is gone. A later null test will not catch it, so a use after destruction shows up and is
// not quietly skipped.
template <class T>
void Poison(T*& p) {
  p = reinterpret_cast<T*>(static_cast<uintptr_t>(0xDEADBEEF));
}
}  // namespace meshentity

// ---------------------------------------------------------------------------
// Render-option records

EMeshEntityRenderOptionsSemiCommon EMeshEntityRenderOptionsSemiCommon::g_DefaultMeshEntityRenderOptionsSemiCommon;
EMeshEntityRenderOptionsRare EMeshEntityRenderOptionsRare::g_DefaultMeshEntityRenderOptionsRare;

bool EMeshEntityRenderOptionsSemiCommon::IsEverythingSetToDefaults() const {
  // A freshly constructed record supplies the defaults, so a changed default needs no edit here. A
  // new option does need its own comparison, or a record that differs only in it would be dropped.
  const EMeshEntityRenderOptionsSemiCommon d;
  return m_vTargetColor == d.m_vTargetColor && m_fColorFadeTime == d.m_fColorFadeTime && m_vColor == d.m_vColor &&
         m_fTargetAlpha == d.m_fTargetAlpha && m_fAlphaFadeTime == d.m_fAlphaFadeTime && m_fAlpha == d.m_fAlpha &&
         m_fTargetGlare == d.m_fTargetGlare && m_fGlareFadeTime == d.m_fGlareFadeTime && m_fGlare == d.m_fGlare;
}

// May delete the record it is called on, so the caller has to store the returned pointer and use
// that. A record without kFLAG_Changed is kept even when its values equal the defaults, which also
// spares it the field comparison.
EMeshEntityRenderOptionsSemiCommon* EMeshEntityRenderOptionsSemiCommon::ReplaceInstanceWithDefaultIfAppropriate() {
  if (this == &g_DefaultMeshEntityRenderOptionsSemiCommon) return this;
  if (!(m_byFlags & kFLAG_Changed) || !IsEverythingSetToDefaults()) return this;
  delete this;
  return &g_DefaultMeshEntityRenderOptionsSemiCommon;
}

// The record owns the shadow camera and texture. The texture can be released only through a
// renderer; when there is none, just the handle is dropped.
EMeshEntityRenderOptionsRare::~EMeshEntityRenderOptionsRare() {
  delete m_pShadowCamera;
  m_pShadowCamera = nullptr;
  if (m_hShadowTexture && g_pCurrentRenderer) g_pCurrentRenderer->DeleteTexture(m_hShadowTexture, true);
  m_hShadowTexture = 0;
}

// The defaults are written out here, so a default changed in the record must be changed here too.
// A shadow camera or texture counts as a difference, because dropping the record would destroy
// what it owns.
bool EMeshEntityRenderOptionsRare::IsEverythingSetToDefaults() const {
  EMat4 mIdentity;
  mIdentity.LoadIdentity();
  return m_vAmbientLightColor == EVec3(0.0f, 0.0f, 0.0f) && m_fIdealInvisibility == 0.0f &&
         m_fCurInvisibility == 0.0f && m_fIdealCameraAlpha == 1.0f && m_fCurCameraAlpha == 1.0f &&
         m_fCameraAlphaRadius == 0.0f && m_fAuraTarget == 0.0f && m_fAuraFadeTime == 0.0f && m_fAuraLevel == 0.0f &&
         !(m_vSolidColor != EVec4(0.8f, 0.2f, 0.2f, 1.0f)) && m_fSolidColorTargetIntensity == 0.0f &&
         m_fSolidColorFadeTime == 0.0f && m_fSolidColorIntensity == 0.0f && m_vTexCoordTransVel == EVec2(0.0f, 0.0f) &&
         m_fDistortionScale == 10.0f && m_vDistortionColor == EVec3(1.0f, 1.0f, 1.0f) &&
         m_vLightRigScale == EVec3(1.0f, 1.0f, 1.0f) && !m_pShadowCamera && !m_hShadowTexture && m_mTexGen == mIdentity;
}

// Same contract as the semi-common version: the object may be gone on return, and only the
// returned pointer may be used.
EMeshEntityRenderOptionsRare* EMeshEntityRenderOptionsRare::ReplaceInstanceWithDefaultIfAppropriate() {
  if (this == &g_DefaultMeshEntityRenderOptionsRare) return this;
  if (!(m_byFlags & kFLAG_Changed) || !IsEverythingSetToDefaults()) return this;
  delete this;
  return &g_DefaultMeshEntityRenderOptionsRare;
}

// ---------------------------------------------------------------------------
// Life cycle

EMeshEntity::EMeshEntity(EDomain* pDomain, const char* szName)
    : EEntity(pDomain, szName),
      m_pHeadJoint(nullptr),
      m_qLookAtParams(0.0f, 0.0f, 0.0f, 1.0f),
      m_pLookTarget(nullptr),
      m_aHeadConstraint{0, 0, 0},
      m_vHeadAngles(0.0f, 0.0f, 0.0f),
      m_fViewCone(0.0f),
      m_fDetailValue(1.0f),
      m_fFacialWeight(1.0f),
      m_fVoiceFade(0.0f),
      m_pMesh(nullptr),
      m_pRenderOptionsRare(&EMeshEntityRenderOptionsRare::g_DefaultMeshEntityRenderOptionsRare),
      m_pActionTable(nullptr),
      m_iCurAction(-1),
      m_iPrevAction(-1),
      m_pszAltAnim(nullptr),
      m_pActionPos(new EActionPos),
      m_fIdlePlayTime(0.0f),
      m_iGroundPlaneFrame(-1),
      m_fAnimMoveScale(1.0f),
      m_vAuraColor(meshentity::kDEFAULT_AURA_COLOR),
      m_vCombinedIrradiance(1.0f, 1.0f, 1.0f),
      m_fDetailCullingAlpha(1.0f),
      m_pStaticLightBlock(nullptr),
      m_pDynamicLightBlock(nullptr),
      m_pRenderOptionsSemiCommon(&EMeshEntityRenderOptionsSemiCommon::g_DefaultMeshEntityRenderOptionsSemiCommon),
      m_byMEFlags(0),
      m_bInEndList(false) {}

// Render options are deleted only when the entity has records of its own, since the defaults are
// static objects shared with other entities. The mesh goes through SetMesh with null, which clears
// its owner and unloads it without notifying the physics.
EMeshEntity::~EMeshEntity() {
  if (m_pRenderOptionsRare != &EMeshEntityRenderOptionsRare::g_DefaultMeshEntityRenderOptionsRare)
    delete m_pRenderOptionsRare;
  if (m_pRenderOptionsSemiCommon != &EMeshEntityRenderOptionsSemiCommon::g_DefaultMeshEntityRenderOptionsSemiCommon)
    delete m_pRenderOptionsSemiCommon;
  m_pRenderOptionsRare = nullptr;
  m_pRenderOptionsSemiCommon = nullptr;
  delete m_pActionPos;
  meshentity::Poison(m_pActionPos);
  delete m_pStaticLightBlock;
  delete m_pDynamicLightBlock;
  m_pStaticLightBlock = m_pDynamicLightBlock = nullptr;
  // An entity made without InitEntity (a stand-in owner) never had a mesh.
  if (m_pMesh) SetMesh(nullptr, false);
  meshentity::Poison(m_pMesh);
  delete m_pActionTable;
  meshentity::Poison(m_pActionTable);
}

void EMeshEntity::InitEntity(EDomain* pDomain) {
  // The empty mesh goes in before the base initialisation, so m_pMesh is already set while that
  // runs. It also has to come before any LoadMesh, because SetMesh accepts nothing but
  // THE_EMPTY_MESH while no mesh is held.
  SetMesh(THE_EMPTY_MESH, false);
  EEntity::InitEntity(pDomain);
  m_aHeadConstraint[0] = 15;
  m_aHeadConstraint[1] = 30;
  m_aHeadConstraint[2] = 10;
  m_fViewCone = 75.0f;
  m_vHeadAngles = EVec3(0.0f, 0.0f, 0.0f);
}

void EMeshEntity::onDomainSleep() {
  EEntity::onDomainSleep();
  const bool bAsleep = DomainIsSleeping();
  if (EScriptObject* pObject = GetScriptObject()) pObject->SendMessagef("DomainSleep", nullptr, 1, "i", bAsleep ? 1 : 0);
  if (m_pMesh) m_pMesh->onDomainSleep(bAsleep);
}

void EMeshEntity::onDomainChange(EDomain* pOldDomain) {
  EEntity::onDomainChange(pOldDomain);
  // The script gets the same message as for sleep, since the new domain's sleep state may differ
  // from the old one's.
  if (EScriptObject* pObject = GetScriptObject())
    pObject->SendMessagef("DomainSleep", nullptr, 0, "i", DomainIsSleeping() ? 1 : 0);
  if (m_pMesh) m_pMesh->onDomainChange(pOldDomain, GetOwnerDomain());
}

void EMeshEntity::CleanupReferences() {
  // The target is dropped while it is marked dead but can still be asked. The fixed and persistent
  // flags describe that target, so they are cleared with it.
  if (m_pLookTarget && m_pLookTarget->IsDead()) {
    m_pLookTarget = nullptr;
    SetEntityFlag(ENTITY_FIXEDLOOKTARGET | ENTITY_PERSISTENTLOOKTARGET, false);
  }
  if (m_pMesh && m_pMesh->GetNavMesh()) m_pMesh->GetNavMesh()->CleanupReferences();
  EEntity::CleanupReferences();
}

// ---------------------------------------------------------------------------
// Mesh

void EMeshEntity::SetMesh(EMesh* pNewMesh, bool bNotCached) {
  EMeshManager* pManager = EMeshManager::Get();
  // The first mesh, or the first one after a release with null, must be the empty mesh. This path
  // returns before the physics and domain notices below, and bNotCached has no effect on it.
  if (!m_pMesh) {
    EASSERT(pNewMesh == THE_EMPTY_MESH);
    m_pMesh = pManager->GetEmptyMesh(this);
    return;
  }
  // Only a replacement is refused. Null passes, so the destructor can still release an entity
  // mesh.
  if (pNewMesh && m_pMesh->IsEntityMesh()) {
    // The placed entity's own mesh stays; the caller keeps the new one.
    g_ErrorManager.TraceMessagef(TT_Warning, "Can't call SetMesh to replace an entity mesh");
    return;
  }
  // The owner is cleared only when it is this entity and the mesh has no parent; a mesh attached
  // under another one keeps its owner.
  if (m_pMesh->GetOwner() == this && m_pMesh->GetParent() == nullptr) m_pMesh->SetOwner(nullptr);
  pManager->UnloadMesh(m_pMesh);
  m_pMesh = nullptr;
  // A release ends here with m_pMesh null, so later code has to test for it or install the empty
  // mesh first.
  if (!pNewMesh) return;
  // THE_EMPTY_MESH is the marker address 1, so it has to be recognised before anything is called
  // on pNewMesh.
  if (pNewMesh == THE_EMPTY_MESH) {
    m_pMesh = pManager->GetEmptyMesh(this);
  } else {
    m_pMesh = pNewMesh;
    m_pMesh->SetOwner(this);
  }
  if (bNotCached) m_pMesh->MarkNonCached();
  if (EPhysics* pPhysics = GetPhysics()) pPhysics->onMeshChange();
  m_pMesh->onDomainChange(nullptr, GetOwnerDomain());
}

bool EMeshEntity::LoadMesh(const char* szName, DATATYPE eType) {
  // Tested before loading, because SetMesh would refuse the new mesh and leave it with this
  // function.
  if (m_pMesh && m_pMesh->IsEntityMesh()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Can't call SetMesh to replace an entity mesh");
    return false;
  }
  // The empty mesh is the fallback for both a null name and a failed load. Both return false, but
  // only the failed load logs a warning.
  EMesh* pNew = THE_EMPTY_MESH;
  bool bResult = false;
  if (szName) {
    if (EMesh* pLoaded = EMeshManager::Get()->LoadMesh(szName, eType)) {
      pNew = pLoaded;
      bResult = true;
      if (pLoaded->hasBlendShape()) {
        EBlendAnimController* pController = pLoaded->CreateBlendAnimController();
        pController->setBlendShapeController(pLoaded->GetBlendShapeController());
      }
    } else {
      g_ErrorManager.TraceMessagef(TT_Warning, "%s failed to load mesh '%s'", GetName(), szName);
    }
  }
  SetMesh(pNew, false);
  // Init data that the mesh file brought (the source's model holds it).
  if (m_pMesh) {
    const EModel* pModel = static_cast<EMesh*>(m_pMesh->GetOriginal())->GetModel();
    if (pModel && pModel->m_pInitData) ReadInitData(*pModel->m_pInitData);
  }
  // The joint found earlier belonged to the mesh that was just replaced, so it is looked up again.
  // If the new mesh has no such joint, m_pHeadJoint becomes null and ProcessFrame skips the head.
  SetHeadJoint("headJA_1");
  m_pMesh->onDomainChange(nullptr, GetOwnerDomain());
  return bResult;
}

// Without physics the entity has no placement of its own, and the result is the identity.
void EMeshEntity::GetMeshTrans(EMat4& mOut) {
  if (const EPhysics* pPhysics = GetPhysics()) {
    mOut = pPhysics->GetAbsTrans();
  } else {
    mOut.LoadIdentity();
  }
}

ESkeleton* EMeshEntity::FindSkeleton(const char* szName) const {
  return m_pMesh ? m_pMesh->FindSkeleton(szName) : nullptr;
}

// This and the next three accessors use m_pMesh without a test, so they need InitEntity to have
// run and the mesh not to have been released.
EEuler EMeshEntity::GetMeshRotation() const { return m_pMesh->GetRotation().AsEuler(); }

void EMeshEntity::SetMeshRotation(const EEuler& e) { m_pMesh->SetRotation(e); }

EVec3 EMeshEntity::GetScale() const { return m_pMesh->GetScale(); }

void EMeshEntity::SetScale(const EVec3& v) { m_pMesh->SetScale(v); }

void EMeshEntity::ForceLODValue(uint8_t byLevel) {
  EASSERT(m_pMesh);
  m_pMesh->ForceLODValue(byLevel);
}

EVec4 EMeshEntity::GetAuraColor() const {
  EVec4 v = m_vAuraColor;
  // The aura level scales the alpha alone: a colour alpha of 1.0 at level 0.25 gives 0.25. The
  // default record has level 0, so an entity that never faded its aura in gets alpha 0.
  v.w *= m_pRenderOptionsRare->m_fAuraLevel;
  return v;
}

void EMeshEntity::ApplyVelocity(const EVec3& v) {
  if (EPhysics* pPhysics = GetPhysics()) pPhysics->ApplyVelocity(v);
}

void EMeshEntity::TransformApplyVelocity(const EVec3& v) {
  EPhysics* pPhysics = GetPhysics();
  if (!pPhysics) return;
  // The velocity is given in the entity's own space and is turned into world space before it is
  // applied.
  pPhysics->ApplyVelocity(pPhysics->GetAbsTrans().Mul3Vec3(v));
}

bool EMeshEntity::SetHeadJoint(const char* szName) {
  EJoint* pJoint = m_pMesh ? m_pMesh->FindJoint(szName) : nullptr;
  // Assigned before the test, so a failed lookup also clears the previous joint.
  m_pHeadJoint = pJoint;
  if (!pJoint) return false;
  if (AppWorld() && AppWorld()->GetPlayer() == this) {
    m_qLookAtParams = meshentity::kPLAYER_LOOK_AT_PARAMS;
  } else {
    // For a unit quaternion the conjugate is the inverse, so this undoes the joint's base-pose
    // rotation. The player uses fixed values instead.
    m_qLookAtParams = EQuat(pJoint->GetBasePoseToLocal()).Conjugate();
  }
  return true;
}

void EMeshEntity::InvalidateCachedLights() {
  const bool bAlwaysRecompute = AppDebugHooks() && AppDebugHooks()->m_bRecomputeStaticLighting;
  // A light count of -1 marks the block's contents as stale while the block itself stays
  // allocated. The static block is left alone while the debug hook for recomputing static lighting
  // is on; the dynamic one is reset either way.
  if (m_pStaticLightBlock && !bAlwaysRecompute) m_pStaticLightBlock->m_iLightCount = -1;
  if (m_pDynamicLightBlock) m_pDynamicLightBlock->m_iLightCount = -1;
}

// ---------------------------------------------------------------------------
// Animation

ESkelAnim* EMeshEntity::LoadAnim(const char* szFile, float fBlendTime, bool bLoop, const ELoadAnimArgs& args) {
  // Cleared first, so the caller reads false on each path except a successful restack.
  if (args.m_pbRestacked) *args.m_pbRestacked = false;
  ESkelAnim* pAnim = nullptr;
  // A stack position of 0 or more allows an animation that is already playing to be moved instead
  // of read again, provided its looping and priority match the request. It carries on from its
  // current frame, and fBlendTime is not used for it.
  if (args.m_iStackPos >= 0) {
    ESkelAnim* pPlaying = IsPlayingAnim(ESkelAnim::FilenameToAnimName(szFile));
    if (pPlaying && (bool)pPlaying->m_bLoop == bLoop && pPlaying->GetPriority() == args.m_iPriority) {
      pPlaying->SetStackPosition(args.m_iStackPos);
      if (args.m_pbRestacked) *args.m_pbRestacked = true;
      pPlaying->m_bManualBlend = false;
      pPlaying->m_bManualFrame = false;
      pAnim = pPlaying;
    }
  }
  if (!pAnim && m_pMesh) pAnim = m_pMesh->ReadSkelAnim(szFile, fBlendTime, bLoop, args);
  // Set on the restacked animation as well as on a new one, so the latest request decides.
  if (pAnim) pAnim->m_bBlendOutAtEnd = args.m_bBlendOutAtEnd;
  return pAnim;
}

ESkelAnim* EMeshEntity::LoadAnim(const char* szFile, float fBlendTime, bool bLoop) {
  return LoadAnim(szFile, fBlendTime, bLoop, ELoadAnimArgs());
}

ESkelAnimShared* EMeshEntity::PreloadAnim(const char* szFile, float fBlendTime, bool bLoop) {
  // The last argument is inverted: 0 for a looping animation, 1 for one that plays once.
  return EAnimManager::Get()->Preload(szFile, fBlendTime, bLoop ? 0u : 1u);
}

void EMeshEntity::removeAllSkelAnimsWithPriority(int iPriority, float fBlendOutTime) {
  if (m_pMesh) m_pMesh->removeAllSkelAnimsWithPriority(iPriority, fBlendOutTime);
}

void EMeshEntity::SetLastSkelAnimTransMode(int eMode) {
  if (!m_pMesh || !m_pMesh->HasSkeleton()) return;
  EList<ESkelAnim*>& anims = m_pMesh->GetSkeleton(0)->GetSkelAnims();
  // An empty list has no tail to convert, so the call then does nothing.
  if (anims.IsEmpty()) return;
  anims.GetTail()->ConvertTransMode(eMode, false);
}

void EMeshEntity::DisableAllDeltaTransAnims() {
  if (!m_pMesh) return;
  for (int i = 0; i < m_pMesh->GetNumSkeletons(); ++i) {
    EList<ESkelAnim*>& anims = m_pMesh->GetSkeleton(i)->GetSkelAnims();
    for (POSITION pos = anims.GetHeadPosition(); pos;) {
      ESkelAnim* pAnim = anims.GetNext(pos);
      // Animations with TRANS_None are left as they are; the others are switched to
      // TRANS_STRIPTRANS on each skeleton. GetNext has already moved pos on before the conversion.
      if (pAnim->m_eTransMode != TRANS_None) pAnim->ConvertTransMode(TRANS_STRIPTRANS, false);
    }
  }
}

// Walks each list from its tail, so the newest match on the first skeleton that has one is
// returned. The prefix "run" also matches "Run_Fast", and an empty prefix matches whichever
// animation is met first.
ESkelAnim* EMeshEntity::IsPlayingAnim(const char* szPrefix) const {
  if (!m_pMesh || !szPrefix) return nullptr;
  const size_t n = strlen(szPrefix);
  for (int i = 0; i < m_pMesh->GetNumSkeletons(); ++i) {
    EList<ESkelAnim*>& anims = m_pMesh->GetSkeleton(i)->GetSkelAnims();
    for (POSITION pos = anims.GetTailPosition(); pos;) {
      ESkelAnim* pAnim = anims.GetPrev(pos);
      if (strncasecmp(pAnim->GetName(), szPrefix, n) == 0) return pAnim;
    }
  }
  return nullptr;
}

// Compares addresses without reading through pAnim, so it can be asked about an animation that may
// already have been deleted.
bool EMeshEntity::IsPlayingAnim(const ESkelAnim* pAnim) const {
  if (!m_pMesh || !pAnim) return false;
  for (int i = 0; i < m_pMesh->GetNumSkeletons(); ++i) {
    EList<ESkelAnim*>& anims = m_pMesh->GetSkeleton(i)->GetSkelAnims();
    for (POSITION pos = anims.GetHeadPosition(); pos;) {
      if (anims.GetNext(pos) == pAnim) return true;
    }
  }
  return false;
}

// Having no skeleton or no animation counts as done, so a caller waiting for the end is not held
// up. Otherwise the frame must equal the length exactly: frame 44.9 of 45 is not done.
bool EMeshEntity::IsLastSkelAnimDone() const {
  if (!m_pMesh || !m_pMesh->HasSkeleton()) return true;
  EList<ESkelAnim*>& anims = m_pMesh->GetSkeleton(0)->GetSkelAnims();
  if (anims.IsEmpty()) return true;
  const ESkelAnim* pAnim = anims.GetTail();
  return pAnim->GetFrame() == (float)pAnim->GetLength();
}

float EMeshEntity::GetLastSkelAnimLenSecs() const {
  if (!m_pMesh || !m_pMesh->HasSkeleton()) return 0.0f;
  EList<ESkelAnim*>& anims = m_pMesh->GetSkeleton(0)->GetSkelAnims();
  if (anims.IsEmpty()) return 0.0f;
  // Lengths are in frames at 30 per second: 45 frames at a speed scale of 1.5 give 45 / 30 / 1.5 =
  // 1 second.
  return (float)anims.GetTail()->GetLength() / 30.0f / m_pMesh->GetAnimSpeedScale();
}

// ---------------------------------------------------------------------------
// Frame

void EMeshEntity::ProcessFrame(float fFrameMS) {
  Debug_CheckPhysics();
  EEntity::ProcessFrame(fFrameMS);
  Debug_CheckPhysics();
  // The call may delete the record, so its result replaces the member straight away.
  m_pRenderOptionsSemiCommon = m_pRenderOptionsSemiCommon->ReplaceInstanceWithDefaultIfAppropriate();
  m_pRenderOptionsRare = m_pRenderOptionsRare->ReplaceInstanceWithDefaultIfAppropriate();
  // A frame time of 0 skips physics, navigation and blending, while the head update below still
  // runs.
  if (fFrameMS != 0.0f) {
    EPhysics* pPhysics = GetPhysics();
    if (pPhysics) {
      // Milliseconds become seconds and long frames are capped: 16 ms steps 0.016 s, but 250 ms
      // steps 0.1 s and not 0.25 s. The blend update below gets the uncapped time.
      pPhysics->ProcessFrame(fminf(fFrameMS * 0.001f, meshentity::kMAX_PHYSICS_STEP));
      Debug_CheckPhysics();
      ESplineController* pSpline = GetSplineControllerIfAny();
      if (pSpline && (pSpline->GetFlags() & ESplineController::kFLAG_Active) && pPhysics->CollidedWithDomain())
        pSpline->SplineCollided(this);
    }
    // Read after the physics step, so the numbers reflect this frame's move.
    if (pPhysics && GetEntityFlag(ENTITY_NAVIGATION)) {
      unsigned nMesh = 0, nPoly = 0, nLastMesh = 0, nLastPoly = 0;
      pPhysics->GetNavInfo(nMesh, nPoly);
      pPhysics->GetLastNavInfo(nLastMesh, nLastPoly);
      EScene* pScene = AppManagers() && AppManagers()->GetSceneManager() ? AppManagers()->GetSceneManager()->GetCurrentScene() : nullptr;
      ENavMesh* pNav = pScene ? pScene->GetNavMesh() : nullptr;
      // Only a change of mesh updates the registration; moving to another polygon of the same mesh
      // does not. The entity leaves its old mesh before it joins the new one, and without a scene
      // or navigation mesh nothing is changed.
      if (nMesh != nLastMesh && pNav) {
        if (nLastMesh != meshentity::kNO_NAV_MESH) pNav->DeregisterObject(this, (int)nLastMesh, (int)nLastPoly);
        if (nMesh != meshentity::kNO_NAV_MESH) pNav->RegisterObject(this, (int)nMesh, (int)nPoly);
      }
    }
    if (m_pMesh) m_pMesh->updateBlendAnim(fFrameMS * 0.001f);
  }
  if (m_pHeadJoint) UpdateHead(fFrameMS * 0.001f);
}

void EMeshEntity::RunAffectors() {
  // The first pass reports whether the actions want a second one once the mesh's affectors have
  // run.
  const bool bAgain = RunActions(*m_pActionPos, false);
  // Stays 0 without a clock. An entity with ENTITY_FULL_SIM_SPEED gets the real frame time, others
  // the simulation's.
  float fFrameMS = 0.0f;
  if (AppClock())
    fFrameMS = GetEntityFlag(ENTITY_FULL_SIM_SPEED) ? AppClock()->GetRealDeltaTimeMS() : AppClock()->GetSimDeltaTimeMS();
  if (m_pMesh) m_pMesh->RunAffectors(fFrameMS);
  // This pass comes last so that its actions see the result of the affectors.
  if (bAgain) RunActions(*m_pActionPos, true);
}
