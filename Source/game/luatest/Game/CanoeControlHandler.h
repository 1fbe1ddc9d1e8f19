// Paddling the canoe: player and canoe move as one body, paddled forward and
// back with two buttons, turned with the stick, slowed by the water and held
// at the water line by a damped spring.
#pragma once

#include "Game/ControlHandler.h"

class ECanoeControlHandler : public EControlHandler {
public:
  explicit ECanoeControlHandler(GameApp* pGameApp);
  ~ECanoeControlHandler() override;
  // The canoe entity is the data; without one the mode refuses.
  bool Activate(void* pData) override;
  bool Deactivate() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_CANOE; }
  const char* Name() override { return "canoe"; }
  void HandleControls_Internal(Input& in) override;

  EEntity* GetCanoe() const { return m_pCanoe; }
  float GetWaterLine() const { return m_fWaterLine; }

private:
  EEntity* m_pCanoe = nullptr;
  // The world height the canoe floats at, and its spring.
  float m_fWaterLine = 275.0f;
  float m_fFloatMass = 1.0f;
  float m_fFloatStiffness = 50.0f;
  float m_fFloatDamping = 0.2f;
};
