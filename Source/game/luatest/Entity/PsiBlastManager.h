// The psi blasts the player fires. Only what the input modes ask of it so
// far: standing a charging blast down and the aiming scheme.
#pragma once

class EEntity;
class EVec3;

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
  // The alternative aiming scheme.
  bool GetNewWay() const { return m_bNewWay; }
  void SetNewWay(bool bNewWay) { m_bNewWay = bNewWay; }

private:
  bool m_bNewWay = false;
};
