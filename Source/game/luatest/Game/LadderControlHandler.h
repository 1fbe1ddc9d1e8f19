// The ladder input mode (type 15): climbing up and down a ladder. What the
// cameras read of it is the up direction the player had before he mounted
// the ladder.
#pragma once

#include "Game/ControlHandler.h"
#include "TWMath/Vector.h"

class ELadderControlHandler : public EControlHandler {
public:
  explicit ELadderControlHandler(GameApp* pGameApp);
  ~ELadderControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_LADDER; }
  const char* Name() override { return "Ladder"; }
  void HandleControls_Internal(Input& in) override;

  // The desired up vector kept from before the mount; the camera holds its
  // frame on it while the player climbs.
  const EVec3& GetOldDesiredUp() const { return m_vOldDesiredUp; }
  // The ladder climbed (null: none) and the two distances along its line
  // that the mode keeps.
  EEntity* GetLadder() const { return m_pLadder; }
  void GetDistances(float& fFirst, float& fSecond) const {
    fFirst = m_fDistance0;
    fSecond = m_fDistance1;
  }

  EVec3 m_vOldDesiredUp = EVec3(0.0f, 1.0f, 0.0f);
  EEntity* m_pLadder = nullptr;
  float m_fDistance0 = 0.0f;
  float m_fDistance1 = 0.0f;
};
