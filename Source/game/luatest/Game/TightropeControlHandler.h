// Walking on a tightrope (type 7): the stick walks or runs the player along
// the rope, pulling it back turns round, Jump jumps off, and Cancel on a
// rope that may be hung from drops the player below it into the cantilever
// mode. The player is kept on the rope's displaced point every frame.
#pragma once

#include "Game/ControlHandler.h"
#include "TWMath/Vector.h"

class ETightropeEntity;

class ETightropeControlHandler : public EControlHandler {
public:
  explicit ETightropeControlHandler(GameApp* pGameApp);
  ~ETightropeControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_TIGHTROPE2; }
  const char* Name() override { return "Tightrope"; }
  void CleanupReferences() override;
  void LevelInit() override;
  // Takes the rope entity; refuses when the rope is not near the player.
  bool Activate(void* pData) override;
  bool Deactivate() override;
  void DrawDebug(DisplayTextHelper& text) override;
  EEntity* GetActionItem() const override;
  void HandleControls_Internal(Input& in) override;
  void PostHandleControls_Internal(Input& in) override;

  ETightropeEntity* GetRope() const { return m_pRope; }
  bool GetFacingForward() const { return m_bFacingForward; }

  // Walks with the stick's component along the rope; the new parameter.
  float HC_Move(float fStick);
  EVec3 CalculateVelocityTo(float t, float dt) const;
  void SnapToSpline(float t, float dt);
  // Puts the player on the rope point at t; false when the place is blocked.
  bool SnapToSpline1(float t);
  void InterpolateToSpline(float dt);
  void SetT(float t);
  // Leaves the rope: thrown up by its spring when below it; bToHang drops
  // into a hang from it.
  void Detach(bool bToHang);

  ETightropeEntity* m_pRope = nullptr;
  EPhysics* m_pRopePhysics = nullptr;
  float m_fT = 0.0f;
  float m_fSpeed = 0.0f;
  bool m_bFacingForward = true;
  bool m_bRealigning = false;
  bool m_bLandingKick = false;
  bool m_bDropLoading = false;
  EVec3 m_vTangent = EVec3(1.0f, 0.0f, 0.0f);
  EVec3 m_vRestPoint = EVec3(0.0f, 0.0f, 0.0f);
  EVec3 m_vRestNormal = EVec3(0.0f, 1.0f, 0.0f);
};
