// The firestarting power's one entity: its state and where the fire burns.
// The fire's effects belong to scripts.
#pragma once

#include "VERirezo/Entity.h"

class EFirestartingEntity : public EEntity {
  DECLARE_ENTITY_CLASS(EFirestartingEntity)
public:
  enum { kFS_IDLE = 0, kFS_FIRE_STARTED = 1, kFS_BALLOON_PUNCHED = 2 };
  EFirestartingEntity(EDomain* pDomain, const char* szName) : EEntity(pDomain, szName) {}

  void InitEntity(EDomain* pDomain) override;
  void Init();
  // Starts a fire at the position when idle; false otherwise.
  bool StartAFire(const EVec3& vPosition, bool bBlast);
  void PunchBalloon() { m_eFSState = kFS_BALLOON_PUNCHED; }
  // Slamming the ground does nothing but say so.
  void SlamGround();
  void Reset();
  int GetFSState() const { return m_eFSState; }
  bool GetBlast() const { return m_bBlast; }
  float GetFireTimer() const { return m_fFireTimer; }

  void RequestRender() override {}
  void RunAffectors() override {}

private:
  int m_eFSState = kFS_IDLE;
  float m_fFireTimer = 0.0f;
  bool m_bBlast = false;
};
