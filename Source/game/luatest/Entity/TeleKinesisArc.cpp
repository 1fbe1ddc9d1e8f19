// The telekinesis claw's look: the seven-point arc from its source, the
// lines that draw it in carry mode, the placing of the handler's reticle
// light, the claw's own point light, its spin and tilt, and its movement
// toward a point.
#include <cmath>

#include "Entity/PlayerEntity.h"
#include "Entity/TeleKinesisEntity.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "Game/TKControlHandler.h"
#include "TWGraphics/Color.h"
#include "TWMath/Curve.h"
#include "TWMath/MathGeneral.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Physics.h"

namespace tkarc {

// Gives the claw its curve, light, tilt and steps for the state it is in. CalculateArc bends seven
// control points between two positions; FindInterimArcPos samples that curve to move the claw
// along it, while RenderRuziArc draws it in carry mode and otherwise places the handler's light.
// Both sides meet in m_avArcPoints: drawing fills it from the bubble's joints while the claw
// forms, and CalculateArc blends away from it during a reach, so that shape must be stored first.
// RotateClaw carries spin and tilt over from call to call, and the light methods work on the
// mesh's own list of lights.
EVec3 PlayerUp() {
  EEntity* p = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  return p && p->GetPhysics() ? p->GetPhysics()->GetUp() : EVec3(0.0f, 1.0f, 0.0f);
}

EVec3 JointPos(EEntity* pEntity, const char* szJoint) {
  if (!pEntity || !pEntity->IsMeshEntity()) return EVec3(0.0f, 0.0f, 0.0f);
  EMesh* pMesh = static_cast<EMeshEntity*>(pEntity)->GetMesh();
  return pMesh ? pMesh->GetJointWorldPos(szJoint) : EVec3(0.0f, 0.0f, 0.0f);
}

float SimDeltaTime() { return AppClock() ? AppClock()->GetSimDeltaTime() : 0.0f; }

ELightManager* Lights() { return AppManagers() ? AppManagers()->GetLightManager() : nullptr; }

// The tilt of one axis dying away: halved above 2 degrees, then snapped to 0
// below 2.
float Straighten(float a) {
  if (fabsf(a) > 2.0f) a *= 0.5f;
  // Tests the value already halved above, so a tilt of 3 becomes 1.5 and then 0 within one call.
  if (fabsf(a) < 2.0f) a = 0.0f;
  return a;
}

// The wanted tilt of one axis, at most 11.25 degrees from the current one.
float StepTilt(float fWanted, float fCurrent) {
  if (fWanted - fCurrent > 11.25f) return fCurrent + 11.25f;
  if (fCurrent - fWanted > 11.25f) return fCurrent - 11.25f;
  return fWanted;
}

}  // namespace tkarc


// Lifts the three inner points off the chord onto a circle of radius R whose centre O lies below
// the chord's middle. For a level chord of 200, half is 100, R is 130 and bulge about 83, so the
// middle point stands about 47 above the chord. The end points are doubled because a Catmull-Rom
// piece runs only between the middle two of its four points.
void ETelekinesisEntity::CalculateArc(EVec3* pPoints, int, const EVec3& vFrom, const EVec3& vTo, bool bWobble) {
  const EVec3 up = tkarc::PlayerUp();
  pPoints[0] = pPoints[1] = vFrom;
  pPoints[5] = pPoints[6] = vTo;
  const EVec3 step = (vTo - vFrom) * 0.25f;
  const float half = 0.5f * (vTo - vFrom).Length();
  const float R = 1.3f * half;
  const float bulge = sqrtf(R * R - half * half);
  EVec3 dir = vTo - vFrom;
  dir.Normalize();
  const float t = MIN(m_fArcBlendTime / 300.0f, 1.0f);
  // The part of up that is square to the chord, not normalised: it shrinks as the chord gets
  // steeper, which draws O closer to the chord.
  const EVec3 side = dir.Cross(up).Cross(dir);
  const EVec3 O = vFrom - side * bulge + dir * half;
  // During a reach from the player the inner points slide from the stored shape to the circle in
  // 300 ms; at 150 ms each lies halfway.
  const bool bGrow = m_eState == kTKSTATE_REACH && m_bPlayerSource;
  for (int i = 0; i < 3; ++i) {
    const EVec3 p = vFrom + step * (float)(i + 1);
    EVec3 toP = p - O;
    toP.Normalize();
    const EVec3 q = O + toP * R;
    pPoints[2 + i] = bGrow ? q * t + m_avArcPoints[2 + i] * (1.0f - t) : q;
  }
  if (!bWobble) return;
  if (m_eState == kTKSTATE_DROP) {
    // Points 5 and 6 are left out, so the line stays fixed at the claw while the rest drifts off
    // from its source.
    for (int i = 0; i < 5; ++i) pPoints[i] += m_avDropDrift[i] * m_fFadeTime;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    pPoints[2 + i] += EVec3(5.0f * sinf(m_afWobblePhase[i]), 5.0f * cosf(m_afWobblePhase[(i + 1) % 3]),
                            5.0f * cosf(m_afWobblePhase[(i + 2) % 3]));
  }
}

// Maps t onto the four curve pieces between the seven points. At t = 0.6, 4t is 2.4, which gives
// piece 2 at u = 0.4. The factor 0.9999 keeps t = 1 in piece 3, whose four points end at arc[6];
// there u comes down from 4 to 1, the end of the piece.
EVec3 ETelekinesisEntity::FindInterimArcPos(const EVec3& vFrom, const EVec3& vTo, float t) {
  t = MIN(t, 1.0f);
  EVec3 arc[7];
  CalculateArc(arc, 3, vFrom, vTo, false);
  const int k = (int)(4.0f * t * 0.9999f);
  EPositionCurveSegment seg;
  seg.InitCatmullRom(&arc[k]);
  float u = 4.0f * t;
  while (u > 1.0f) u -= 1.0f;
  return seg.Evaluate(u);
}

void ETelekinesisEntity::RenderRuziArc() {
  EVec4 vColor(1.0f, 1.0f, 1.0f, 0.5f);
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  EVec3 S;
  if (!m_bPlayerSource)
    S = m_vSourcePos;
  else
    S = tkarc::JointPos(pPlayer, m_eState == kTKSTATE_FORM ? "armJEndRt_1" : "headJEnd_1");

  const bool bCarry = ETKControlHandler::sm_bCarry;
  // Decides which array gets drawn below. The local arc is filled only when this is false, so both
  // places must use the same test.
  const bool bStoredArc = m_eState == kTKSTATE_FORM && !m_bOpenFromTarget;
  EVec3 arc[7];
  if (bCarry) {
    const EVec3 R = GetMesh() ? GetMesh()->GetJointWorldPos("ClawRoot") : GetPosition();
    if (m_eState == kTKSTATE_FORM) {
      EEntity* pBubble = AppWorld() ? AppWorld()->GetThoughtBubble() : nullptr;
      m_avArcPoints[0] = m_avArcPoints[1] = S;
      m_avArcPoints[2] = tkarc::JointPos(pBubble, "bubbleJD_1");
      m_avArcPoints[3] = tkarc::JointPos(pBubble, "bubbleJC_1");
      m_avArcPoints[4] = tkarc::JointPos(pBubble, "bubbleJB_1");
      m_avArcPoints[5] = m_avArcPoints[6] = R;
      if (m_fHoldTime / 500.0f < 1.0f) {
        EInterpolator ease;
        ease.Init(0.9f, 0.1f);
        vColor.w *= ease.GetPosition(m_fHoldTime / 500.0f);
      }
    }
    if (!bStoredArc) CalculateArc(arc, 3, S, R, true);
  }
  // Replaces the alpha of 0.5 used in other states: a drop starts at 1 and falls in a straight
  // line to 0 as m_fFadeTime reaches m_fFadeDuration.
  if (m_eState == kTKSTATE_DROP) vColor.w = (m_fFadeDuration - m_fFadeTime) / m_fFadeDuration;
  m_vLineColor = vColor;

  if (!bCarry) {
    float r = 15.0f;
    if (m_pTarget && m_pTarget->GetPhysics() && m_pTarget->GetPhysics()->GetNumCollideSpheres() > 0)
      r = m_pTarget->GetPhysics()->GetCollideSphere(0)->radius;
    if (AppDebugHooks() && AppDebugHooks()->DebugTK && AppManagers()->m_pDebugLineManager) {
      const EVec3 P = GetPosition();
      AppManagers()->m_pDebugLineManager->AddSphere(P, r, &cg_vYellow);
      AppManagers()->m_pDebugLineManager->AddArrow(P, P + UpOfClaw() * 150.0f, &cg_vYellow, 0);
    }
    ELight* pLight = ETKControlHandler::sm_pLight;
    if (pLight && m_eState != kTKSTATE_IDLE && m_eState != kTKSTATE_DROP) {
      // The light stands 50 off the surface and looks straight back at it. Its up is Z because a
      // level surface makes the direction run along Y, and an up along Y would then be parallel to
      // it.
      pLight->m_vPosition = m_vApparentDestination + m_vCollideNormal * 50.0f;
      pLight->m_vDirection = -m_vCollideNormal;
      pLight->m_vUp = EVec3(0.0f, 0.0f, 1.0f);
      if (EProjectedLight* pProjected = pLight->GetProjectedLight()) {
        pProjected->m_fAttenStart = 100.0f;
        pProjected->m_fAttenEnd = 101.0f;
      }
      pLight->InvalidateCachedData();
    }
    return;
  }
  if (!m_pClawLine || !m_pClawLine->ReadyToRefresh()) return;
  m_pClawLine->ResetParticleEmitter();
  m_pClawLine->DrawCurve(bStoredArc ? m_avArcPoints : arc, 7, 10, vColor, nullptr, nullptr);
  if (EMesh* pMesh = GetMesh())
    if (pMesh->GetNumSkeletons() > 0)
      m_pClawLine->DrawSkeleton(pMesh->GetInclusiveTrans(), pMesh->GetSkeleton(0), vColor, 0.0f, nullptr);
}

EVec3 ETelekinesisEntity::UpOfClaw() const {
  return GetPhysics() ? GetPhysics()->GetUp() : EVec3(0.0f, 1.0f, 0.0f);
}

// Turns vDir in place from the upright frame into the player's, so the caller gets the turned
// direction back. Without a target the claw leans with the movement: a direction of (0, 0, 1)
// wants 50 about x and gets there from 0 in five calls, 11.25, 22.5, 33.75, 45, 50. With a target,
// or without movement, it straightens instead.
void ETelekinesisEntity::RotateClaw(EVec3& vDir, float fSpinRate) {
  m_fSpin += fSpinRate * tkarc::SimDeltaTime();
  // One turn is taken off at most, so the spin added in a call has to stay below 360.
  if (m_fSpin > 360.0f) m_fSpin -= 360.0f;
  if (m_fSpin < 0.0f) m_fSpin += 360.0f;
  EMat4 M = UpAlignment(tkarc::PlayerUp());
  if (M != cg_mIdentity) vDir = M.Mul3Vec3(vDir);
  EVec3 T = m_pTarget ? EVec3(0.0f, 0.0f, 0.0f) : EVec3(50.0f * vDir.z, 0.0f, -50.0f * vDir.x);
  const EVec3 A(m_vSway.x, 0.0f, m_vSway.z);
  if (T == EVec3(0.0f, 0.0f, 0.0f)) {
    T = EVec3(tkarc::Straighten(A.x), 0.0f, tkarc::Straighten(A.z));
  } else {
    T.x = tkarc::StepTilt(T.x, A.x);
    T.z = tkarc::StepTilt(T.z, A.z);
  }
  m_vSway = T;
  M.RotateX(T.x);
  M.RotateZ(T.z);
  M.RotateY(m_fSpin);
  SetMeshRotation(M.ToEuler());
  if (GetPhysics()) GetPhysics()->SetRelRotation(M, false);
}

// Arrival is judged from the distance before the step. If the step would be 6 and only 3 remain,
// fInput is 0.5 and the method returns true. The inner test avoids dividing by zero when no time
// has passed and the claw is already there.
bool ETelekinesisEntity::MoveToward(EVec3& vPoint, float fSpinRate) {
  EVec3 d = vPoint - GetPosition();
  const float dist = d.Length();
  d.Normalize();
  const float dt = tkarc::SimDeltaTime();
  const float speed = m_pTarget ? 200.0f : 300.0f;
  float fInput = 1.0f;
  bool bArrived = false;
  if (speed * dt >= dist) {
    fInput = speed * dt > 0.0f ? dist / (speed * dt) : 0.0f;
    bArrived = true;
  }
  AdjustPosition(fInput, d, 0.0f, fSpinRate);
  return bArrived;
}

void ETelekinesisEntity::AddLight() {
  if (!m_bRenderEnabled) return;
  // Clears what the mesh still carries, so repeated calls don't pile up lights.
  DeleteLight();
  EMesh* pMesh = GetMesh();
  ELightManager* pLights = tkarc::Lights();
  if (!pMesh || !pLights) return;
  const EVec3 P = pMesh->GetNumChildren() >= 2 ? pMesh->GetChild(1)->GetPosition() : EVec3(0.0f, 0.0f, 0.0f);
  ELight* pLight = pLights->AddLight();
  if (!pLight) return;
  pLight->m_eType = kLIGHTTYPE_POINT;
  pLight->SetMesh(pMesh);
  pLight->m_vColor = pLights->m_SceneFactors.m_vPsiLightColor;
  pLight->m_vPosition = P;
  pLight->m_dwFlags |= kLIGHTFLAG_DYNAMIC | kLIGHTFLAG_PSI;
  pLight->m_fRange = 1000.0f;
  pLight->m_fIntensity = 1.0f;
  pMesh->AddLight(pLight);
  pLights->RegisterLight(pLight);
}

// Deleting and dimming work whether or not drawing is enabled: a light made
// while it was would otherwise stay lit and out of the pool.
void ETelekinesisEntity::DeleteLight() {
  EMesh* pMesh = GetMesh();
  ELightManager* pLights = tkarc::Lights();
  if (!pMesh) return;
  // Undoes AddLight in reverse: off the mesh, out of the register, back to the manager. Without a
  // manager the lights are still taken off the mesh.
  while (ELight* pLight = pMesh->RemoveLastLight()) {
    if (!pLights) continue;
    pLights->UnregisterLight(pLight);
    pLights->DeleteLight(pLight);
  }
}

void ETelekinesisEntity::DimLight() {
  EMesh* pMesh = GetMesh();
  if (!pMesh) return;
  bool bLit = false;
  for (int i = 0; i < pMesh->GetNumLights(); ++i) {
    ELight* pLight = pMesh->GetLight(i);
    if (pLight->m_eType != kLIGHTTYPE_POINT) continue;
    pLight->m_fIntensity *= 0.8f;
    pLight->InvalidateCachedData();
    bLit |= pLight->m_fIntensity > 0.05f;
  }
  if (!bLit) DeleteLight();
}
