// Table emitters: a table of entries, each an emitter with two affectors
// that go together. Entries appear on demand and are never removed; links
// to dead entities are emptied.
#pragma once

#include "TWUtil/Array.h"
#include "VERirezo/Entity.h"

class EParticleAffectorEntity;
class EParticleEmitterEntity;

struct EmitterData {
  EmitterData() : m_pParticleEmitter(nullptr), m_pAffector0(nullptr), m_pAffector1(nullptr) {}

  EParticleEmitterEntity* m_pParticleEmitter;
  EParticleAffectorEntity* m_pAffector0;
  EParticleAffectorEntity* m_pAffector1;
};

class ETableEmitterEntity : public EEntity {
  DECLARE_ENTITY_CLASS(ETableEmitterEntity)
public:
  ETableEmitterEntity(EDomain* pDomain, const char* szName);

  void InitEntity(EDomain* pDomain) override { EEntity::InitEntity(pDomain); }
  // An entry whose emitter died takes its live affectors' scripts with it.
  void CleanupReferences() override;
  void ProcessFrame(float fFrameMS) override { EEntity::ProcessFrame(fFrameMS); }
  void RequestRender() override {}
  void RunAffectors() override {}

  unsigned GetNumEntries() const { return (unsigned)m_aEmitters.Num(); }
  // The entry at the index; the table first grows to hold it.
  EmitterData& operator[](unsigned uIndex);

private:
  EArray<EmitterData> m_aEmitters;
};
