// The psi blasts the player fires. Only what the input modes ask of it so
// far: standing a charging blast down and the aiming scheme.
#pragma once

class EPsiBlastManager {
public:
  // Cancels the blast being charged for the player; -1 when there is none.
  // No blast is ever readied yet.
  int StandDown() { return -1; }
  // The alternative aiming scheme.
  bool GetNewWay() const { return m_bNewWay; }
  void SetNewWay(bool bNewWay) { m_bNewWay = bNewWay; }
  // The blasts left to fire, -1 for unlimited.
  int GetAmmo() const { return m_iAmmo; }
  int m_iAmmo = 0;

private:
  bool m_bNewWay = false;
};
