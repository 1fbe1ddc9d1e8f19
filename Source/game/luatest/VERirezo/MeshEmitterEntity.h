// Mesh emitters: particle emitters that show every live particle as an
// instance of one mesh, placed, scaled, turned and tinted from the
// particle. The instances belong to a holder entity made with the emitter.
#pragma once

#include "TWMath/BoundingBox.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/ParticleEmitterEntity.h"

class EMesh;

// The entity the mesh instances of one mesh emitter belong to. It never
// loads a mesh of its own; its box is the one the emitter last gave it.
class EMeshEmitterMeshEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(EMeshEmitterMeshEntity)
public:
  EMeshEmitterMeshEntity(EDomain* pDomain, const char* szName);
  ~EMeshEmitterMeshEntity() override;

  const EBox3& GetTransformedBoundingBox() override { return m_BoundingBox; }

  EBox3 m_BoundingBox;
};

class EMeshEmitterEntity : public EParticleEmitterEntity {
  DECLARE_ENTITY_CLASS(EMeshEmitterEntity)
public:
  enum { kMESH_NAME_SIZE = 512, kHOLDER_NAME_SIZE = 299 };

  EMeshEmitterEntity(EDomain* pDomain, const char* szName);
  ~EMeshEmitterEntity() override;
  EMeshEmitterEntity(const EMeshEmitterEntity&) = delete;
  EMeshEmitterEntity& operator=(const EMeshEmitterEntity&) = delete;

  void CleanupReferences() override;
  // The holder goes with the emitter.
  void InternalDelayedDelete() override;
  void ProcessFrame(float fFrameMS) override;
  void RequestRender() override;
  void SetMaxParticles(int n) override;
  void InitParticleEmitter() override;
  bool IsMeshEmitter() const override { return true; }
  void Update(float dt) override { EParticleEmitterEntity::Update(dt); }
  void DebugDumpInfo() override;

  // Cut to 511 characters; used from the next load of the instances.
  EMeshEmitterEntity* SetMeshName(const char* szName);
  const char* GetMeshName() const { return m_szMeshName; }
  EMeshEmitterMeshEntity* GetMeshEntity() const { return m_pMeshEntity; }
  // One instance per slot, loaded while the emitter is awake; an entry
  // whose mesh failed to load is null.
  void LoadMeshes();
  void PurgeMeshes();
  EMesh* GetMeshInstance(int i) const { return m_ppMeshes ? m_ppMeshes[i] : nullptr; }

private:
  // The slot of live ordinal i, or -1 while its particle is still new.
  int LiveSlot(int i);
  // Emitter space to world space: identity unless the emitter is relative.
  EMat4 ParticleToWorld();

  EMeshEmitterMeshEntity* m_pMeshEntity;
  EMesh** m_ppMeshes;
  int m_nLoadedMeshes;
  char m_szMeshName[kMESH_NAME_SIZE];
};
