/*
 * Holds the state of a single fire: StartAFire succeeds only from idle, and once a fire has
 * started, Reset has to bring the state back to idle before another can begin.
 */
#include "Entity/FirestartingEntity.h"

#include "TWUtil/ErrorManager.h"

namespace firestarting {
// A fire's timer starts here; nothing counts it on.
const float kFIRE_TIMER_START = -10.0f;
}  // namespace firestarting

void EFirestartingEntity::InitEntity(EDomain* pDomain) {
  EEntity::InitEntity(pDomain);
  SetVisible(false);
  SetBaseInterestLevel(0);
}

void EFirestartingEntity::Init() { SetVisible(false); }

bool EFirestartingEntity::StartAFire(const EVec3& vPosition, bool bBlast) {
  if (m_eFSState != kFS_IDLE) return false;
  m_bBlast = bBlast;
  m_fFireTimer = firestarting::kFIRE_TIMER_START;
  SetPosition(vPosition);
  m_eFSState = kFS_FIRE_STARTED;
  return true;
}

void EFirestartingEntity::SlamGround() {
  g_ErrorManager.TraceMessagef(TT_Warning, "%s: slamming the ground does nothing", GetName());
}

// The position, blast flag and timer keep their last values until the next StartAFire.
void EFirestartingEntity::Reset() {
  m_eFSState = kFS_IDLE;
  SetVisible(false);
}
