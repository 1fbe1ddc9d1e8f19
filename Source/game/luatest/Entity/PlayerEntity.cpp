// The player and companion entities: class records.
#include "Entity/PlayerEntity.h"

IMPLEMENT_ENTITY_CLASS(EPlayerEntity, "EPlayerEntity", EntityType_NameOnly, EMeshEntity)
IMPLEMENT_ENTITY_CLASS(EThoughtBubbleEntity, "EntityType_ThoughtBubble", EntityType_ThoughtBubble, EMeshEntity)
IMPLEMENT_ENTITY_CLASS(EBallTrailEntity, "EBallTrailEntity", EntityType_NameOnly, EMeshEntity)


void EPlayerEntity::AddCustomIdle(const char* szAnim, bool bExclusive, bool bOnBeat) {
  if (szAnim) m_aCustomIdles.AddData(EString(szAnim));
  m_bCustomIdlesExclusive = bExclusive;
  m_bCustomIdlesOnBeat = bOnBeat;
}

void EPlayerEntity::ClearCustomIdles() {
  m_aCustomIdles.Empty();
  m_bCustomIdlesExclusive = false;
  m_bCustomIdlesOnBeat = false;
}

void EPlayerEntity::onSoundCallback(unsigned uValue) {
  EMeshEntity::onSoundCallback(uValue);
  m_bBeat = true;
}
