/*
 * Steers a canoe by adding velocity to the player's own physics. Activate takes the canoe entity,
 * reads its water line and puts the player into the canoe state, which Deactivate takes back. In
 * between, each frame turns stick and buttons into a turn rate and a thrust, adds drag along and
 * across the heading, and then a spring pulls the body to the water line. Turning depends on the
 * forward speed, so a canoe at rest does not answer the stick.
 */
#include "Game/CanoeControlHandler.h"

#include <algorithm>
#include <cmath>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/MathGeneral.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PlayerPhysics.h"

namespace canoepaddle {

// Forward thrust at full paddle; turn rate (degrees per second) at and
// above the full-turn speed; back-paddle factors while moving forward and
// from rest; drag along and across the heading; the steering angle.
const float kPADDLE_THRUST = 1000.0f;
const float kTURN_RATE = 100.0f;
const float kFULL_TURN_SPEED = 600.0f;
const float kBRAKE_FACTOR = 2.0f;
const float kREVERSE_FACTOR = 0.5f;
// The speed is multiplied by these factors before squaring. Full thrust of 1000 balances the drag
// along the heading when 0.03 times the speed is about 31.6, so near a speed of 1054.
const float kDRAG_ALONG = 0.03f;
const float kDRAG_ACROSS = 0.08f;
const float kSTEER_ANGLE = 45.0f;
// Paddling lifts the bow this many times the spring's push per unit paddle.
const float kPADDLE_LIFT = 7.0f;

// |x| x, a drag that grows with the square of the speed against it.
float SgnSquare(float x) { return std::fabs(x) * x; }

}  // namespace canoepaddle

ECanoeControlHandler::ECanoeControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

ECanoeControlHandler::~ECanoeControlHandler() {}

bool ECanoeControlHandler::Activate(void* pData) {
  // Tested before the base class is activated, so a refusal changes nothing.
  if (!pData) return false;
  EControlHandler::Activate(pData);
  m_pCanoe = static_cast<EEntity*>(pData);
  float fWaterLine = 0.0f;
  if (m_pCanoe->GetValue("fWaterLine", fWaterLine)) m_fWaterLine = fWaterLine;
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (pPhysics) {
    pPhysics->SetStateFlag(PHYSICSSTATE_INCANOE);
    if (EPlayerPhysics* pPlayerPhysics = dynamic_cast<EPlayerPhysics*>(pPhysics)) pPlayerPhysics->onEnterCanoe(true);
  }
  if (pPlayer) {
    // A negative action id is skipped, here and in the frame update.
    if (kAS_Stand >= 0) pPlayer->SetNewActionEx(kAS_Stand, nullptr, true, nullptr);
    if (kAS_Canoe_Idle >= 0) pPlayer->SetNewActionEx(kAS_Canoe_Idle, nullptr, true, nullptr);
  }
  return true;
}

bool ECanoeControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  // The cast of a null pointer gives null, so a missing player or physics passes through here
  // without a separate test.
  if (EPlayerPhysics* pPlayerPhysics = dynamic_cast<EPlayerPhysics*>(pPhysics)) pPlayerPhysics->onEnterCanoe(false);
  if (pPhysics) pPhysics->UnsetStateFlag(PHYSICSSTATE_INCANOE);
  if (EScriptObject* pScript = pPlayer ? pPlayer->GetScriptObject() : nullptr)
    pScript->SendMessagef("ExitCanoeControlHandler", nullptr, kMESSAGE_Queued, "");
  if (pPhysics) pPhysics->UnsetStateFlag(PHYSICSSTATE_HITWATER);
  return true;
}

void ECanoeControlHandler::HandleControls_Internal(Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !m_pGameApp) return;
  const float dt = m_pGameApp->GetSimDeltaTime();
  const float fSteer = (float)in.m_nMoveX * 0.01f;
  // The analog values run from 0 to 255, so the paddle lies between -1 and 1, and both buttons
  // pressed equally cancel out.
  const float fPaddle = ((float)in.m_aAnalogButton[kBUTTON_A] - (float)in.m_aAnalogButton[kBUTTON_B]) / 255.0f;
  const EVec3 v = pPhysics->GetVelocity();
  const EVec3 F = pPhysics->GetForward();
  const EVec3 R = pPhysics->GetRight();
  pPhysics->UnsetStateFlag(PHYSICSSTATE_ONGROUND);

  // Turning needs way on: it grows with the signed square of the forward
  // speed, full from the full-turn speed.
  float s = std::max(-1.0f, std::min(1.0f, v.Dot(F) / canoepaddle::kFULL_TURN_SPEED));
  // Keeps the sign, so steering reverses when drifting backwards. At a speed of 300 the ratio 0.5
  // becomes 0.25, which allows a quarter of the full turn rate.
  s = s * std::fabs(s);
  const float fTurn = Sine(canoepaddle::kSTEER_ANGLE * fSteer * -2.0f) * canoepaddle::kTURN_RATE * s;
  if (fTurn != 0.0f) {
    const EMat4 mTurned = pPhysics->GetAbsTrans() * MatrixRotateY(fTurn * dt);
    // The turn is taken only if the body would hit nothing in its new heading; otherwise the old
    // heading stays for this frame.
    if (!pPhysics->PointCheck(mTurned, nullptr, nullptr)) pPhysics->SetAbsRotation(mTurned, false);
  }

  float fFactor = 1.0f;
  // Back-paddling works as a brake with double force until the forward speed is gone, then as
  // reverse with half force.
  if (fPaddle < 0.0f) fFactor = v.Dot(F) > 0.0f ? canoepaddle::kBRAKE_FACTOR : canoepaddle::kREVERSE_FACTOR;
  const EVec3 vThrust = F * (canoepaddle::kPADDLE_THRUST * fFactor * fPaddle);
  const EVec3 vAlong = F * canoepaddle::SgnSquare(-canoepaddle::kDRAG_ALONG * v.Dot(F));
  const EVec3 vAcross = R * canoepaddle::SgnSquare(-canoepaddle::kDRAG_ACROSS * v.Dot(R));
  pPlayer->ApplyVelocity((vThrust + vAlong + vAcross) * dt);

  // The water line holds the canoe on a damped spring.
  const float w = 2.0f * std::sqrt(m_fFloatStiffness * m_fFloatMass);
  const float h = pPhysics->GetAbsPosition().y - m_fWaterLine;
  const float vy = pPhysics->GetVelocity().y;
  // The paddle term shifts the spring's balance point by 7 units times paddle and factor: 7 up at
  // full forward, 14 down when braking and 3.5 down when reversing.
  const float fy = -m_fFloatStiffness * h - m_fFloatDamping * vy * w +
                   m_fFloatStiffness * fFactor * fPaddle * canoepaddle::kPADDLE_LIFT;
  pPlayer->ApplyVelocity(EVec3(0.0f, fy, 0.0f) * (dt / m_fFloatMass));

  const int iAction = fPaddle == 0.0f ? kAS_Canoe_Idle : kAS_Canoe_Move;
  if (iAction >= 0) pPlayer->SetNewActionEx(iAction, nullptr, true, nullptr);

  // The lock is renewed on each frame the button is held, the sound plays only on the frame it
  // goes down.
  if (in.m_aAnalogButton[kBUTTON_LEFTFLIPPER] != 0) {
    if (ECamera* pCamera = m_pGameApp->GetCurrentCamera()) pCamera->SetZLock(true);
    if (in.m_aButtonPressed[kBUTTON_LEFTFLIPPER]) {
      if (ESoundManager* pSound = m_pGameApp->m_pSoundManager)
        pSound->PlaySoundCue(pSound->GetSoundCue("Recenter"), 0, false);
    }
  }
}
