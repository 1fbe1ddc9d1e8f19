// Psi blasts: a ring of blast entities readied, charged and fired along a
// line; a blast hits, is reflected or passes through by the immunity of
// what it meets, may chain to the nearest lockable entity, and tells the
// player's and its own scripts what happened. The manager keeps the aim,
// the ammunition and the firing rate.
#pragma once

#include "TWMath/Vector.h"
#include "VERirezo/MeshEntity.h"

class ECollide;

class EPsiBlastEntity : public EMeshEntity {
  DECLARE_ENTITY_CLASS(EPsiBlastEntity)
public:
  enum {
    kSTATE_IDLE = 0,
    kSTATE_READIED = 1,
    kSTATE_CHARGING = 2,
    kSTATE_LAUNCHED = 4,
    kSTATE_HIT = 5,
    kSTATE_HIT_INVULNERABLE = 7,
  };
  EPsiBlastEntity(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}

  // The mesh entity's set-up, then the script class "PsiBlast" under the
  // entity's name.
  void InitEntity(EDomain* pDomain) override;
  void ProcessFrame(float fFrameMS) override;
  void CleanupReferences() override;

  // Fires the readied or charging blast from vStart, at the target when one
  // is given (or the player's look target for the player), else along the
  // manager's aim; the hit is reported to the scripts.
  void Launch(const EVec3& vStart, EMeshEntity* pTarget, bool bChain);
  // Reacts to the query's hit; false when nothing took the blast.
  bool ProcessHit(ECollide& query, const EVec3& vEnd, bool bChain);
  float GetCurrentCharge() const { return m_fTime * 0.001f; }
  void DrawLaunchedSpirallyThingyMeBob() {}

  int m_iState = kSTATE_IDLE;
  float m_fTime = 0.0f;      // ms: the charge while charging, else the time since launch
  float m_fLifetime = 0.0f;  // ms a launched blast stays
  bool m_bDeflected = false;
  EVec3 m_vDeflectionPoint = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vStartPoint = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vImpactPoint = EVec3(0.0f, 0.0f, 0.0f);
  float m_fRange = 0.0f;
  EEntity* m_pShooter = nullptr;
  EMeshEntity* m_pTarget = nullptr;

private:
  // ProcessHit with the number of pass-throughs so far.
  bool processHit(ECollide& query, const EVec3& vEnd, bool bChain, int iDepth);
};

class EPsiBlastManager {
public:
  enum { kNUM_BLASTS = 6 };
  // iCount blasts in the domain (none by default: only the aim, the
  // ammunition and the rate).
  explicit EPsiBlastManager(EDomain* pDomain = nullptr, int iCount = 0);
  // The blasts are deleted at the end of the frame.
  ~EPsiBlastManager();
  EPsiBlastManager(const EPsiBlastManager&) = delete;
  EPsiBlastManager& operator=(const EPsiBlastManager&) = delete;

  void CleanupReferences();
  // Aims at the point; without one, along the player's mesh rotation.
  void AimAtPosition(const EVec3* pPoint);
  void AimAt(const EVec3* pPoint) { AimAtPosition(pPoint); }
  // Aims at the entity's look-target point.
  void AimAtTarget(EEntity* pTarget);
  // Readies an idle blast for the shooter: its slot, or -1.
  int Activate(EEntity* pShooter, bool bIgnoreAmmo);
  // Starts charging a readied blast (-1: the player's).
  void Charge(int iSlot);
  // The player's launch of a readied or charging blast (-1: the player's).
  void Launch(const EVec3& vStart, int iSlot);
  // The scripts' launch: readies and fires a blast from vStart, along the
  // direction the angles describe when given; the slot or -1. The float
  // and the bool are not used.
  int Launch(const EVec3& vStart, const EVec3* pAngles, EEntity* pShooter, float fUnused, bool bUnused,
             float fRange);
  // Fires a new link from the previous blast's impact at the nearest
  // lockable entity within fRadius that is not yet in apHit (nHit of
  // iCapacity entries); the new target is appended.
  void Chain(EPsiBlastEntity* pPrevious, float fRadius, EEntity** apHit, int nHit, int iCapacity, int nLinksLeft);
  // Cancels the player's readied or charging blast; -1 when there is none.
  int StandDown();
  float GetCurrentCharge(int iSlot) const;
  // Whether the firing rate allows another shot; the fraction of the
  // period that has passed.
  bool ReadyToFire(float* pFraction = nullptr) const;
  void SetAmmo(int iAmmo) { m_iAmmo = iAmmo; }
  void AdjustAmmo(int iDelta);
  int GetAmmo() const { return m_iAmmo; }
  void AttractModeReset();

  const EVec3& GetAngles() const { return m_vAngles; }
  EPsiBlastEntity* GetPsiBlast(int iSlot) const;
  int GetCount() const { return m_iCount; }
  int GetCurrentSlot() const { return m_iCurrent; }
  int GetPlayerSlot() const { return m_iPlayerSlot; }
  float GetLastLaunchTime() const { return m_fLastLaunchTime; }
  unsigned GetBeamTexture() const { return m_idBeamTexture; }
  void SetSourceEntity(EMeshEntity* pEntity) { m_pSourceEntity = pEntity; }
  EMeshEntity* GetSourceEntity() const { return m_pSourceEntity; }
  void SetNewWay(bool bNewWay) { m_bNewWay = bNewWay; }
  bool GetNewWay() const { return m_bNewWay; }
  bool Explode(const EVec3&, EEntity*) { return true; }
  void SetPsiBlastColor(int, const EVec4&) {}
  void SetPsiBlastTexture(int, unsigned) {}

private:
  EPsiBlastEntity* playerBlast() const;

  EPsiBlastEntity** m_apBlasts;
  int m_iCount;
  int m_iCurrent = 0;
  int m_iPlayerSlot = -1;
  EVec3 m_vAngles = EVec3(0.0f, 0.0f, 0.0f);
  EMeshEntity* m_pSourceEntity = nullptr;
  unsigned m_idBeamTexture = 0;
  float m_fLastLaunchTime = 0.0f;
  bool m_bNewWay = false;
  int m_iAmmo = 0;
};
