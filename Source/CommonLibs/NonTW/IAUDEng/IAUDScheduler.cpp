/*
 * Turns the render driver's periodic callback into clock steps and player cycles. The constructor
 * hands the driver the static timer procedure, which reaches the scheduler and the player list
 * through pointers shared in the resource manager base. Ticks are counted first and then worked
 * off inside the render interface's exclusive mode; the sync lock only holds back the working off.
 */
#include "NonTW/IAUDEng/IAUDScheduler.h"

#include "NonTW/AudioDrv/AudioIAUD.h"
#include "NonTW/IAUDEng/CPlayer.h"
#include "NonTW/IAUDEng/IAUDTypes.h"

IAUDScheduler::IAUDScheduler() {
  if (m_pRenderInterface) m_dwMicrosPerPeriod = (uint32_t)m_pRenderInterface->SetSchedulerTimerProc(&IAUDSchedulerTimerProc);
}

void IAUDScheduler::UpdateSystemTimer() {
  // The part below a millisecond is carried over so that the clock does not drift: a period of
  // 5333 µs adds 5 ms and leaves 333, and the fourth call adds 6.
  m_dwMicrosRemainder += m_dwMicrosPerPeriod;
  if (m_dwMicrosRemainder < 1000) return;
  uint32_t before = m_dwMilliseconds;
  m_dwMilliseconds += m_dwMicrosRemainder / 1000;
  m_dwMicrosRemainder %= 1000;
  if (m_dwMilliseconds < before) ++m_dwWrapCount;
}

void IAUDScheduler::SetSyncLock(bool lock) {
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri) return;
  ri->BeginExclusiveMode();
  m_bSyncLock = lock;
  ri->EndExclusiveMode();
}

void IAUDScheduler::IAUDSchedulerTimerProc() {
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri) return;
  ri->BeginExclusiveMode();
  IAUDScheduler* scheduler = m_pScheduler;
  if (!scheduler) {
    ri->EndExclusiveMode();
    return;
  }
  ++scheduler->m_nPendingTicks;
  // Both conditions are read again each round. Three ticks counted under the lock make the first
  // unlocked call run four rounds, each with its own clock step.
  while (scheduler->m_nPendingTicks != 0 && !scheduler->m_bSyncLock) {
    scheduler->UpdateSystemTimer();
    CPlayer* master = m_pMasterPlayer;
    // Without a master player there is nothing to look for in the list.
    for (CPlayer* p = master ? m_pActivePlayers : nullptr; p; p = p->NextActive()) {
      if (p == master) {
        p->CyclePlayer();
        break;
      }
    }
    for (CPlayer* p = m_pActivePlayers; p;) {
      // Taken before the cycle, so the walk does not depend on the player's link after CyclePlayer
      // has run.
      CPlayer* next = p->NextActive();
      if (p != master) p->CyclePlayer();
      p = next;
    }
    --scheduler->m_nPendingTicks;
  }
  ri->EndExclusiveMode();
}

int32_t apiPlayerSyncLock() {
  IAUDScheduler* s = IAUDResourceManager::m_pScheduler;
  if (!m_papiResourceManager || !s) return kIAUD_NOT_STARTED;
  s->SetSyncLock(true);
  return kIAUD_OK;
}

int32_t apiPlayerSyncUnlock() {
  IAUDScheduler* s = IAUDResourceManager::m_pScheduler;
  if (!m_papiResourceManager || !s) return kIAUD_NOT_STARTED;
  s->SetSyncLock(false);
  return kIAUD_OK;
}
