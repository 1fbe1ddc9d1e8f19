// Mesh emitters and their holder entity.
#include "VERirezo/MeshEmitterEntity.h"

#include <cstdio>
#include <cstring>

#include "DebugServer/TWConsole.h"
#include "Game/AppWorld.h"
#include "Game/DebugScreen.h"
#include "TWGraphics/Color.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/ParticleDistribution.h"
#include "VERirezo/Physics.h"

// Shows live particles as mesh instances: one EMesh is loaded per particle slot, and each frame
// copies position, size, colour and, where the emitter has it, rotation from the particles onto
// them. SetMaxParticles and InitParticleEmitter rebuild the instance array, ProcessFrame places
// the instances, and RequestRender submits them after bringing the holder's box up to date. The
// instances are owned by a separate holder entity, so teardown has to detach or unload them before
// that holder is deleted. Both per-frame loops index m_ppMeshes by live ordinal, not by slot, and
// must stay in step.
IMPLEMENT_ENTITY_CLASS(EMeshEmitterEntity, "EntityType_MeshEmitter", EntityType_MeshEmitter, EParticleEmitterEntity)
// The holder's record is made beside the mesh entity's (MeshEntity.cpp).

namespace MeshEmitterDetail {
bool ShowDistributions() { return AppDebugHooks() && AppDebugHooks()->ShowDistributions; }
}  // namespace MeshEmitterDetail

// ------------------------------------------------------------------ holder

EMeshEmitterMeshEntity::EMeshEmitterMeshEntity(EDomain* pDomain, const char* szName)
    : EMeshEntity(pDomain, szName), m_BoundingBox(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f)) {}

EMeshEmitterMeshEntity::~EMeshEmitterMeshEntity() {}

// ------------------------------------------------------------------ emitter

EMeshEmitterEntity::EMeshEmitterEntity(EDomain* pDomain, const char* szName)
    : EParticleEmitterEntity(pDomain, szName), m_pMeshEntity(nullptr), m_ppMeshes(nullptr), m_nLoadedMeshes(0) {
  m_szMeshName[0] = '\0';
  char szHolder[kHOLDER_NAME_SIZE];
  // A name too long for the buffer is cut to 298 characters, and a null name gives "_dummy".
  snprintf(szHolder, sizeof(szHolder), "%s_dummy", szName ? szName : "");
  m_pMeshEntity = EMeshEmitterMeshEntity::Create(pDomain, szHolder);
  if (m_pMeshEntity) {
    m_pMeshEntity->SetVisible(true);
    m_pMeshEntity->SetEntityFlag(ENTITY_NOSIMULATE, true);
  }
  // While the count stays 0, LoadMeshes returns early and no instance is loaded.
  mMaxParticles = 0;
}

EMeshEmitterEntity::~EMeshEmitterEntity() {
  // The instances have the holder as their owner, so they are unloaded before it is deleted.
  PurgeMeshes();
  // Still held here only when the emitter was destroyed without the
  // application's deletion queue: the holder goes with it.
  if (m_pMeshEntity) {
    if (!m_pMeshEntity->IsDead()) m_pMeshEntity->InternalDelayedDelete();
    delete m_pMeshEntity;
    m_pMeshEntity = nullptr;
  }
}

void EMeshEmitterEntity::InternalDelayedDelete() {
  EParticleEmitterEntity::InternalDelayedDelete();
  if (!m_pMeshEntity) return;
  // The instances stay loaded until PurgeMeshes, which can run after the holder is gone, so their
  // owner is cleared now.
  for (int i = 0; i < m_nLoadedMeshes; ++i)
    if (m_ppMeshes[i]) m_ppMeshes[i]->SetOwner(nullptr);
  if (AppWorld()) {
    // Queued beside the emitter (a holder already queued stays queued once).
    AppWorld()->DelayedDelete(m_pMeshEntity);
    // The deletion queue has the holder from here on; clearing the pointer keeps the destructor
    // from deleting it a second time.
    m_pMeshEntity = nullptr;
  } else if (!m_pMeshEntity->IsDead()) {
    // Without a world the pointer is kept, and the destructor deletes the holder.
    m_pMeshEntity->InternalDelayedDelete();
  }
}

void EMeshEmitterEntity::CleanupReferences() {
  EParticleEmitterEntity::CleanupReferences();
  // A dead emitter keeps the pointer, because its destructor may still have to delete the holder.
  if (m_pMeshEntity && m_pMeshEntity->IsDead() && !IsDead()) {
    // Deleted by someone else: the instances lose their owner.
    for (int i = 0; i < m_nLoadedMeshes; ++i)
      if (m_ppMeshes[i]) m_ppMeshes[i]->SetOwner(nullptr);
    m_pMeshEntity = nullptr;
  }
}

EMeshEmitterEntity* EMeshEmitterEntity::SetMeshName(const char* szName) {
  if (!szName) szName = "";
  strncpy(m_szMeshName, szName, kMESH_NAME_SIZE - 1);
  // strncpy writes no terminator when the name fills the space it was given.
  m_szMeshName[kMESH_NAME_SIZE - 1] = '\0';
  return this;
}

void EMeshEmitterEntity::LoadMeshes() {
  PurgeMeshes();
  const int n = GetMaxParticles();
  if (n <= 0) return;
  m_ppMeshes = new EMesh*[n];
  m_nLoadedMeshes = n;
  EMeshManager* pManager = EMeshManager::Get();
  for (int i = 0; i < n; ++i) {
    EMesh* pMesh = pManager ? pManager->LoadMesh(m_szMeshName, kDATATYPE_LEVEL_CHARACTER) : nullptr;
    // A failed load is stored as null so that the array keeps one entry per slot; the loops over
    // it test for that.
    m_ppMeshes[i] = pMesh;
    if (!pMesh) continue;
    pMesh->SetOwner(m_pMeshEntity);
    pMesh->SetPosition(EVec3(0.0f, 0.0f, 0.0f));
    pMesh->SetRotation(EEuler(0.0f, 0.0f, 0.0f));
  }
}

// Leaves the array null and the count 0, so repeated calls do nothing and LoadMeshes can start
// afresh.
void EMeshEmitterEntity::PurgeMeshes() {
  if (!m_ppMeshes) return;
  EMeshManager* pManager = EMeshManager::GetMeshManager();
  for (int i = 0; i < m_nLoadedMeshes; ++i) {
    if (m_ppMeshes[i] && pManager) pManager->UnloadMesh(m_ppMeshes[i]);
    m_ppMeshes[i] = nullptr;
  }
  delete[] m_ppMeshes;
  m_ppMeshes = nullptr;
  m_nLoadedMeshes = 0;
}

void EMeshEmitterEntity::SetMaxParticles(int n) {
  // The old instances go before the base changes the count; LoadMeshes then sizes the new array
  // from it.
  PurgeMeshes();
  EParticleEmitterEntity::SetMaxParticles(n);
  LoadMeshes();
}

void EMeshEmitterEntity::InitParticleEmitter() {
  EParticleEmitterEntity::InitParticleEmitter();
  PurgeMeshes();
  LoadMeshes();
}

// Live particles form a ring in the slot array: with mFirstActiveParticle 6 and mMaxParticles 8,
// ordinal 3 gives 9, which wraps to slot 1. One subtraction is enough while i stays below
// mMaxParticles.
int EMeshEmitterEntity::LiveSlot(int i) {
  int slot = mFirstActiveParticle + i;
  if (slot >= mMaxParticles) slot -= mMaxParticles;
  return (GetParticleMeta(slot)->flags & kPARTICLE_NEW) ? -1 : slot;
}

EMat4 EMeshEmitterEntity::ParticleToWorld() {
  EMat4 W;
  W.LoadIdentity();
  if (GetFlag(kPARTICLEEMITTER_RELATIVE) && GetPhysics()) W = GetPhysics()->GetAbsTrans();
  return W;
}

void EMeshEmitterEntity::ProcessFrame(float fFrameMS) {
  EParticleEmitterEntity::ProcessFrame(fFrameMS);
  if (!m_ppMeshes) return;
  const float fVisibility = CalcVisibility(GetAbsAdjustedBoundingBox());
  const EMat4 W = ParticleToWorld();
  // The rotation is a field of PARTICLEFULL, so the cast in the loop is valid only when the
  // emitter has full records.
  const bool bRotated = GetFlag(kPARTICLEEMITTER_ROTATED) && HasFullRecords();
  for (int i = 0; i < mNumActiveParticles && i < m_nLoadedMeshes; ++i) {
    const int slot = LiveSlot(i);
    EMesh* pMesh = m_ppMeshes[i];
    if (slot < 0 || !pMesh) continue;
    const PARTICLE* p = GetParticle(slot);
    pMesh->SetPosition(W.MulVec3(p->pos));
    pMesh->SetScale(EVec3(p->size, p->size, p->size));
    if (bRotated) {
      const EVec3& r = static_cast<const PARTICLEFULL*>(p)->rot;
      pMesh->SetRotation(EEuler(r.x, r.y, r.z));
    }
    const EVec4 vParticle = ColorVectorFromRGBA(p->color);
    EVec4 c = vParticle;
    // Visibility caps the alpha and does not multiply it: at visibility 0.4 an alpha of 0.9
    // becomes 0.4, while 0.3 stays 0.3.
    if (c.w > fVisibility) c.w = fVisibility;
    pMesh->SetMaterialColor(c);
    for (int k = 0; k < pMesh->GetNumChildren(); ++k)
      if (EMesh* pChild = pMesh->GetChild(k)) pChild->SetMaterialColor(vParticle);
  }
}

void EMeshEmitterEntity::RequestRender() {
  if (m_pMeshEntity) {
    if (GetPhysics() && m_pMeshEntity->GetPhysics()) m_pMeshEntity->SetPosition(GetPosition());
    // A relative emitter keeps its box in its own space: the holder's box is
    // carried into the world, the emitter's own is left alone.
    const EBox3 box = GetFlag(kPARTICLEEMITTER_RELATIVE) ? m_Box.TransformAffine(ParticleToWorld()) : m_Box;
    m_pMeshEntity->m_BoundingBox = box.GetInflatedBox(64.0f);
  }
  for (int i = 0; m_ppMeshes && i < mNumActiveParticles && i < m_nLoadedMeshes; ++i) {
    // New particles are skipped as in ProcessFrame, which has not placed an instance for them yet.
    const int slot = LiveSlot(i);
    if (slot >= 0 && m_ppMeshes[i]) m_ppMeshes[i]->RequestRender();
  }
  if (m_pDistribution && MeshEmitterDetail::ShowDistributions() && GetPhysics())
    m_pDistribution->RequestRender(GetPhysics()->GetAbsTrans());
}

void EMeshEmitterEntity::DebugDumpInfo() {
  SingletonTWConsole::AddStringf("%s: mesh particles %d/%d", GetName(), mNumActiveParticles, mMaxParticles);
}
