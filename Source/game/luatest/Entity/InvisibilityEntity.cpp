/*
 * Keeps a pool of mesh entities with an end time each, and ProcessFrame ends those whose time has
 * come. The player's power is tracked by one time stamp, lastInvisibilityActivation, in the
 * player's script table: the time since the stamp, up to InvisibilityDuration, is the charge
 * HopThroughLasso can spend. RemoveEntity moves the stamp to hand unused time back,
 * EndInvisibility sets it to now so that charging starts from nothing, and running out puts it in
 * the future as a cooldown. AddEntity never touches the stamp.
 */
#include "Entity/InvisibilityEntity.h"

#include <cstring>

#include "Game/AppWorld.h"
#include "Game/FrameClock.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "VERirezo/MeshEntity.h"

namespace invisibility {
// The pool's first size; it grows when more entities are listed.
const int kINITIAL_RECORDS = 10;
// Without the player's "InvisibilityDuration": AddEntity's and the hop's.
const float kDEFAULT_ADD_DURATION = 15.0f;
const float kDEFAULT_HOP_DURATION = 8.0f;
// Durations below this end a listed entity's invisibility.
const float kMIN_DURATION = 0.00001f;

float Now() { return AppClock() ? (float)AppClock()->GetSimElapsedTime() : 0.0f; }
EEntity* Player() { return AppWorld() ? AppWorld()->GetPlayer() : nullptr; }

// A number field of the player's script table, or the default.
float PlayerField(const char* szField, float fDefault) {
  float f = fDefault;
  EEntity* pPlayer = Player();
  if (!pPlayer || !pPlayer->GetValue(szField, f)) return fDefault;
  return f;
}

// Without a player or its script object the stamp is silently not written.
void SetLastActivation(float fTime) {
  EEntity* pPlayer = Player();
  if (pPlayer && pPlayer->GetScriptObject())
    pPlayer->GetScriptObject()->SetTableValue("lastInvisibilityActivation", fTime);
}
}  // namespace invisibility

EInvisibilityEntity::EInvisibilityEntity(EDomain* pDomain, const char* szName)
    : EEntity(pDomain, szName),
      m_pInvisibleList(new EDataArray<EInvisibleEntity>("Invisible List", invisibility::kINITIAL_RECORDS,
                                                        kDATAARRAY_GROWABLE, kMEMTYPE_Misc)) {
  SetVisible(false);
  SetBaseInterestLevel(0);
}

EInvisibilityEntity::~EInvisibilityEntity() { delete m_pInvisibleList; }

void EInvisibilityEntity::Init() { SetVisible(false); }

EInvisibleEntity* EInvisibilityEntity::find(const EMeshEntity* pEntity) const {
  for (int i = 0; i <= m_pInvisibleList->GetHighestUsed(); ++i) {
    EInvisibleEntity& r = (*m_pInvisibleList)[i];
    // The id is tested first because a slot with id 0 is free and its entity pointer means
    // nothing.
    if (r.m_id && r.m_pEntity == pEntity) return &r;
  }
  return nullptr;
}

void EInvisibilityEntity::sendEnded() const {
  EEntity* pPlayer = invisibility::Player();
  if (pPlayer && pPlayer->GetScriptObject())
    pPlayer->GetScriptObject()->SendMessagef("InvisibilityEnded", nullptr, kMESSAGE_Queued, nullptr);
}

void EInvisibilityEntity::AddEntity(EMeshEntity* pEntity, float fDuration) {
  if (fDuration < 0.0f) fDuration = invisibility::PlayerField("InvisibilityDuration", invisibility::kDEFAULT_ADD_DURATION);
  EInvisibleEntity* pRecord = find(pEntity);
  // Only a listed entity is ended here. An unlisted one given such a short duration is still
  // listed below, and a following ProcessFrame ends it.
  if (pRecord && fDuration < invisibility::kMIN_DURATION) {
    pEntity->SetIdealInvisibility(0.0f);
    m_pInvisibleList->ElementDelete(pRecord);
    if (pEntity == invisibility::Player()) sendEnded();
    return;
  }
  if (!pRecord) {
    // The pool grows: scripts may list any number of entities.
    const EDataId id = m_pInvisibleList->ElementNew();
    pRecord = m_pInvisibleList->ElementGet(id);
    if (!pRecord) return;
  }
  pRecord->m_pEntity = pEntity;
  // Listing again replaces the end time instead of extending it: 15 seconds given at 100 end at
  // 115, and 2 more given at 110 bring that forward to 112.
  pRecord->m_fEndTime = invisibility::Now() + fDuration;
}

void EInvisibilityEntity::RemoveEntity(EMeshEntity* pEntity) {
  EInvisibleEntity* pRecord = find(pEntity);
  if (!pRecord) return;
  pEntity->SetIdealInvisibility(0.0f);
  m_pInvisibleList->ElementDelete(pRecord);
  if (pEntity != invisibility::Player()) return;
  // The unused time goes back to the power.
  const float fNow = invisibility::Now();
  const float fLast = invisibility::PlayerField("lastInvisibilityActivation", 0.0f);
  const float fDuration = invisibility::PlayerField("InvisibilityDuration", 0.0f);
  // With a duration of 15, a stamp of 100 and the time at 104, 11 seconds are unused. The stamp
  // becomes 93, so a hop at 104 finds those 11 charged.
  invisibility::SetLastActivation(fNow - (fDuration - (fNow - fLast)));
  sendEnded();
}

void EInvisibilityEntity::HopThroughLasso() {
  EMeshEntity* pPlayer = AppWorld() ? static_cast<EMeshEntity*>(AppWorld()->GetPlayer()) : nullptr;
  if (!pPlayer) return;
  const float fNow = invisibility::Now();
  const float fLast = invisibility::PlayerField("lastInvisibilityActivation", 0.0f);
  // Cooling down: the power has nothing charged, so the hop does nothing.
  if (fLast > fNow) return;
  const float fDuration = invisibility::PlayerField("InvisibilityDuration", invisibility::kDEFAULT_HOP_DURATION);
  // With a duration of 8, a stamp of 95 and the time at 100, the charge is 5 and the stamp moves
  // to 97. A RemoveEntity at 102 then works out 3 unused seconds, which is 5 less the 2 spent.
  const float fCharged = fNow - fLast < fDuration ? fNow - fLast : fDuration;
  invisibility::SetLastActivation(fNow - (fDuration - fCharged));
  // This comes before AddEntity, which may end a listed player's invisibility at once when the
  // charge is next to nothing; set afterwards, the look would stay on.
  pPlayer->SetIdealInvisibility(1.0f);
  AddEntity(pPlayer, fCharged);
}

void EInvisibilityEntity::EndInvisibility() {
  EEntity* pPlayer = invisibility::Player();
  for (int i = 0; i <= m_pInvisibleList->GetHighestUsed(); ++i) {
    EInvisibleEntity& r = (*m_pInvisibleList)[i];
    if (!r.m_id || !r.m_pEntity || r.m_pEntity != pPlayer) continue;
    r.m_pEntity->SetIdealInvisibility(0.0f);
    invisibility::SetLastActivation(invisibility::Now());
    m_pInvisibleList->ElementDelete(&r);
  }
  // Once, whether or not the player was listed.
  sendEnded();
}

void EInvisibilityEntity::ProcessFrame(float fFrameMS) {
  EEntity::ProcessFrame(fFrameMS);
  const float fNow = invisibility::Now();
  EEntity* pPlayer = invisibility::Player();
  for (int i = 0; i <= m_pInvisibleList->GetHighestUsed(); ++i) {
    EInvisibleEntity& r = (*m_pInvisibleList)[i];
    // An end time equal to now counts as passed.
    if (!r.m_id || r.m_fEndTime > fNow) continue;
    if (EMeshEntity* pEntity = r.m_pEntity) {
      // Read before it is cleared: a player who was already meant to be visible gets no cooldown
      // and no message.
      const float fWas = pEntity->GetIdealInvisibility();
      pEntity->SetIdealInvisibility(0.0f);
      if (pEntity == pPlayer && fWas > 0.0f) {
        // Running out at 115 with a cooldown of 10 stamps 125, so a hop at 120 is refused and one
        // at 130 has 5 seconds charged.
        invisibility::SetLastActivation(fNow + invisibility::PlayerField("InvisibilityCoolDown", 0.0f));
        sendEnded();
      }
    }
    m_pInvisibleList->ElementDelete(&r);
  }
}

void EInvisibilityEntity::CleanupReferences() {
  EEntity::CleanupReferences();
  for (int i = 0; i <= m_pInvisibleList->GetHighestUsed(); ++i) {
    EInvisibleEntity& r = (*m_pInvisibleList)[i];
    // Dead entities are dropped without changing their look or the player's stamp, so that no
    // record keeps a pointer to them.
    if (r.m_id && r.m_pEntity && r.m_pEntity->IsDead()) m_pInvisibleList->ElementDelete(&r);
  }
}

float EInvisibilityEntity::GetEndTime(const EMeshEntity* pEntity) const {
  const EInvisibleEntity* pRecord = find(pEntity);
  return pRecord ? pRecord->m_fEndTime : -1.0f;
}

int EInvisibilityEntity::GetNumListed() const { return m_pInvisibleList->GetNumUsed(); }
