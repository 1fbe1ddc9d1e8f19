// The ladder input mode (type 15): climbing up and down a ladder. Each frame
// finds where the hands touch the ladder's line, keeps the player facing
// and hugging it, turns the stick into climbing, and leaves the ladder by a
// dismount at the top or bottom, a jump, or when the ladder is lost.
#pragma once

#include "Game/ControlHandler.h"
#include "TWMath/Vector.h"

class ELadderControlHandler : public EControlHandler {
public:
  explicit ELadderControlHandler(GameApp* pGameApp);
  ~ELadderControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_LADDER; }
  const char* Name() override { return "Ladder"; }
  void CleanupReferences() override;
  void LevelInit() override;
  // Takes the ladder entity; refuses without a mesh entity.
  bool Activate(void* pData) override;
  bool Deactivate() override;
  EEntity* GetActionItem() const override { return m_pLadder; }
  void HandleControls_Internal(Input& in) override;

  // Refreshes where the hands touch the ladder; false when they no longer
  // touch it.
  bool UpdateLadderInfo();
  // Pulls the player onto the line 42 in front of the ladder's.
  void HC_MoveToLadder();
  void SendDetachMessage();
  // Leaves the ladder for the on-foot mode, blocking attaching for
  // fNoAttach seconds (0: not at all).
  void Detach(float fNoAttach);

  // The ladder's up direction the mode last gave the player's gravity; the
  // camera holds its frame on it while the player climbs.
  const EVec3& GetOldDesiredUp() const { return m_vOldDesiredUp; }
  // The ladder climbed (null: none) and the distances along its line from
  // the hands to its lower and to its upper end.
  EEntity* GetLadder() const { return m_pLadder; }
  void GetDistances(float& fToBottom, float& fToTop) const {
    fToBottom = m_fDistToBottom;
    fToTop = m_fDistToTop;
  }

  EVec3 m_vOldDesiredUp = EVec3(0.0f, 1.0f, 0.0f);
  EEntity* m_pLadder = nullptr;
  EVec3 m_vSavedGravityDir = EVec3(0.0f, 1.0f, 0.0f);
  float m_fLastLineDist = 1e10f;
  bool m_bBlocked = false;
  EVec3 m_vHeldStick = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vProbeCentre = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vSegStart = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vSegEnd = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vLadderUp = EVec3(0.0f, 1.0f, 0.0f);
  EVec3 m_vLadderNormal = EVec3(0.0f, 0.0f, 0.0f);
  float m_fDistToTop = 0.0f;
  float m_fDistToBottom = 0.0f;
  float m_fT = 0.0f;

private:
  // Set while Deactivate leaves the ladder: the switch under way decides
  // the next mode.
  bool m_bLeavingBySwitch = false;
};
