// The psi blasts the player fires. Only what the input modes ask of it so
// far: standing a charging blast down and the aiming scheme.
#pragma once

class EEntity;
class EMeshEntity;
class EPsiBlastEntity;
class EVec3;
class EVec4;

class EPsiBlastManager {
public:
  // Cancels the blast being charged for the player; -1 when there is none.
  // No blast is ever readied yet.
  int StandDown() { return -1; }
  // Whether a blast can be fired now, with the recharge fraction (may be
  // null). No blast is readied yet: never.
  bool ReadyToFire(float* pfFraction) {
    if (pfFraction) *pfFraction = 0.0f;
    return false;
  }
  // Aims at a point (null: nowhere) or at an entity.
  void AimAt(const EVec3*) {}
  void AimAtTarget(EEntity*) {}
  // Readies a blast for the entity: its index, -1 when none can be made.
  int Activate(EEntity*, int) { return -1; }
  void Launch(const EVec3&, int) {}
  // The scripts' launch from a point along Euler angles: the blast's index,
  // -1 when none was launched. No blast is readied yet.
  int Launch(const EVec3&, const EVec3*, EEntity*, float, bool, float) { return -1; }
  // A chained blast from the previous one's hit at the nearest lockable
  // entity within the radius that is not in the hit list (nHit entries of
  // iCapacity); no blast flies yet, so nothing is chained.
  void Chain(EPsiBlastEntity*, float, EEntity**, int, int, int) {}
  // The charge in seconds of the blast at the index (-1: the player's).
  float GetCurrentCharge(int) const { return 0.0f; }
  bool Explode(const EVec3&, EEntity*) { return true; }
  void SetPsiBlastColor(int, const EVec4&) {}
  void SetPsiBlastTexture(int, unsigned) {}
  void SetAmmo(int iAmmo) { m_iAmmo = iAmmo; }
  void AdjustAmmo(int iDelta) { m_iAmmo = m_iAmmo + iDelta < 0 ? 0 : m_iAmmo + iDelta; }
  int GetAmmo() const { return m_iAmmo; }
  void SetSourceEntity(EMeshEntity* pEntity) { m_pSourceEntity = pEntity; }
  EMeshEntity* GetSourceEntity() const { return m_pSourceEntity; }
  // The alternative aiming scheme.
  bool GetNewWay() const { return m_bNewWay; }
  void SetNewWay(bool bNewWay) { m_bNewWay = bNewWay; }

private:
  bool m_bNewWay = false;
  int m_iAmmo = 0;
  EMeshEntity* m_pSourceEntity = nullptr;
};
