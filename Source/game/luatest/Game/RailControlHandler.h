// Sliding along a rail (type 16): gravity and the stick drive the player
// along the rail between the rail's speed limits; Jump hops, jumps off
// sideways or flies in an arc onto a neighbouring rail; the player drops
// off at the ends and at skipped segments. The chase camera follows the
// slide through the rail, the player's parameter on it and its tangent.
#pragma once

#include "Game/ControlHandler.h"
#include "TWMath/Vector.h"

class ESkelAnim;

class RailControlHandler : public EControlHandler {
public:
  // How the player leaves the rail.
  enum EDetach { kDETACH_Fall = 0, kDETACH_Left = 1, kDETACH_Right = 2, kDETACH_Up = 3 };

  explicit RailControlHandler(GameApp* pGameApp);
  ~RailControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_RAIL; }
  const char* Name() override { return "RailSlide"; }
  void CleanupReferences() override;
  bool Activate(void* pData) override;
  bool Deactivate() override;
  EEntity* GetActionItem() const override { return m_pRail; }
  void DrawDebug(DisplayTextHelper& text) override;
  void HandleControls_Internal(Input& in) override;
  void PostHandleControls_Internal(Input& in) override;

  // Makes the rail the current one and reads its script fields.
  void SetRailslide(EEntity* pRail);
  // Finds the player's place on the rail; false when it is lost.
  bool UpdateRailInfo();
  // Switches the slide sound and the script's slide effects.
  void EnableSlideEffects(bool bOn);
  void HC_DoSlideAnim();
  void HC_DoRailTransfer();
  // Starts a jump onto the rail the script names on that side.
  bool TryRailTransfer(int eKind);
  void Detach(int eKind);

  // The rail being slid, or null.
  EEntity* GetRail() const { return m_pRail; }
  // The player's parameter along the rail; below 0 off the rail.
  float GetT() const { return m_fT; }
  // The rail's unit tangent at the player's parameter.
  const EVec3& GetRailTangent() const { return m_vRailTangent; }
  // The player's height above the rail; the player's physics adds its
  // animation's rise to it.
  float GetDesiredHeight() const { return m_fDesiredHeight; }
  void AlterDesiredHeight(float fDelta) { m_fDesiredHeight += fDelta; }

  EEntity* m_pRail = nullptr;
  EVec3 m_vSavedGravityDir = EVec3(0.0f, 1.0f, 0.0f);
  float m_fDesiredHeight = 0.0f;
  bool m_bLooping = false;
  float m_fMinSpeed = 280.0f;
  float m_fMinSpeedAccel = 700.0f;
  float m_fMaxSpeed = 1300.0f;
  float m_fMaxSpeedAccel = 1000.0f;
  float m_fOneWay = 0.0f;
  EVec3 m_vRailPoint = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vRailTangent = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vRailUp = EVec3(0.0f, 0.0f, 0.0f);
  bool m_bSegmentSkipped = false;
  EVec3 m_vSegmentStart = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vRailNormal = EVec3(0.0f, 1.0f, 0.0f);
  float m_fT = -1.0f;
  EEntity* m_pTransferTarget = nullptr;
  float m_fTransferFromT = 0.0f;
  float m_fTransferToT = 0.0f;
  float m_fTargetFromT = 0.0f;
  float m_fTargetToT = 0.0f;
  float m_fTransferStart = 0.0f;
  float m_fTransferEnd = 0.0f;
  ESkelAnim* m_pTumbleAnim = nullptr;
};
