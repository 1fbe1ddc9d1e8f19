// The invisibility power's bookkeeping: mesh entities listed as invisible
// until a simulated time, made visible again when it passes, and the
// player's power timing kept in the player's script fields.
#pragma once

#include "TWUtil/DataArray.h"
#include "VERirezo/Entity.h"

class EMeshEntity;

// One listed entity.
struct EInvisibleEntity : public EDataElement {
  EMeshEntity* m_pEntity;
  float m_fEndTime;  // simulated seconds
};

class EInvisibilityEntity : public EEntity {
  DECLARE_ENTITY_CLASS(EInvisibilityEntity)
public:
  EInvisibilityEntity(EDomain* pDomain, const char* szName);
  ~EInvisibilityEntity() override;

  void Init();
  // Lists the entity for fDuration seconds (negative: the player's
  // "InvisibilityDuration", else 15). A listed entity given less than
  // 0.00001 becomes visible at once. The caller sets the entity's look.
  void AddEntity(EMeshEntity* pEntity, float fDuration);
  // Makes a listed entity visible at once; the player's unused time goes
  // back to the power.
  void RemoveEntity(EMeshEntity* pEntity);
  // Makes the player invisible for as long as the power has charged.
  void HopThroughLasso();
  // Ends the player's invisibility at once.
  void EndInvisibility();

  void ProcessFrame(float fFrameMS) override;
  void CleanupReferences() override;
  void RequestRender() override {}
  void RunAffectors() override {}

  // The listed entity's end time, or -1 when it is not listed.
  float GetEndTime(const EMeshEntity* pEntity) const;
  int GetNumListed() const;

private:
  // The record of the entity, or null.
  EInvisibleEntity* find(const EMeshEntity* pEntity) const;
  void sendEnded() const;

  EDataArray<EInvisibleEntity>* m_pInvisibleList;
};
