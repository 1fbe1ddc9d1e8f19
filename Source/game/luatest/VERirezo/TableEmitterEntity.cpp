// Table emitters: entries of one emitter and two affectors.
#include "VERirezo/TableEmitterEntity.h"

#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/MemType.h"
#include "VERirezo/ParticleEmitterEntity.h"

IMPLEMENT_ENTITY_CLASS(ETableEmitterEntity, "EntityType_TableEmitter", EntityType_TableEmitter, EEntity)

ETableEmitterEntity::ETableEmitterEntity(EDomain* pDomain, const char* szName)
    : EEntity(pDomain, szName), m_aEmitters(kMEMTYPE_Particle) {}

// Growth is the only change of size: asking an empty table for index 4 makes five entries, and a
// later call for index 2 leaves them as they are.
EmitterData& ETableEmitterEntity::operator[](unsigned uIndex) {
  if (uIndex >= (unsigned)m_aEmitters.Num()) m_aEmitters.GrowTo((int)uIndex + 1);
  return m_aEmitters[(int)uIndex];
}

// Runs in two steps per entry. A dead emitter is unlinked first, so its affectors are let go only
// once; live ones have their scripts queued with the script VM for delayed removal, unless removal
// is already under way. Dead affectors are skipped there and unlinked by the last two tests, which
// also serve entries whose emitter lives or was never set.
void ETableEmitterEntity::CleanupReferences() {
  EEntity::CleanupReferences();
  for (int i = 0; i < m_aEmitters.Num(); ++i) {
    EmitterData& e = m_aEmitters[i];
    if (e.m_pParticleEmitter && e.m_pParticleEmitter->IsDead()) {
      e.m_pParticleEmitter = nullptr;
      EParticleAffectorEntity** apAffectors[2] = {&e.m_pAffector0, &e.m_pAffector1};
      for (EParticleAffectorEntity** ppAffector : apAffectors) {
        EParticleAffectorEntity* pAffector = *ppAffector;
        if (!pAffector || pAffector->IsDead()) continue;
        EScriptObject* pObject = pAffector->GetScriptObject();
        if (pObject && EScriptVM::m_spScriptVM && !pObject->IsBeingRemoved())
          EScriptVM::m_spScriptVM->DelayedRemoveScript(pObject);
        *ppAffector = nullptr;
      }
    }
    if (e.m_pAffector0 && e.m_pAffector0->IsDead()) e.m_pAffector0 = nullptr;
    if (e.m_pAffector1 && e.m_pAffector1->IsDead()) e.m_pAffector1 = nullptr;
  }
}
