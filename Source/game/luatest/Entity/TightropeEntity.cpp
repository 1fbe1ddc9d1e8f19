/*
 * Simulates a rope as one damped spring and draws it bent by that spring. ProcessFrame advances
 * the spring, ParametricToPoint turns its state into a displaced rope point, and SetParametricPos
 * does the reverse, setting the spring from a point. The rider's position, kept by SetZolPosition,
 * decides the spring's mass, the sag direction and which segment is drawn kinked. Along the rope,
 * the whole part of a position picks the segment and the fraction the place within it. The script
 * functions at the end change the same spring, partly by writing its fields directly.
 */
#include "Entity/TightropeEntity.h"

#include <algorithm>
#include <cmath>

#include "Game/AppControls.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/TightropeControlHandler.h"
#include "ScriptVM/LuaHelper.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/LineCollision.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/RenderSpline.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"

IMPLEMENT_ENTITY_CLASS(ETightropeEntity, "ETightropeEntity", EntityType_NameOnly, EMeshEntity)

namespace tightropeentity {

const float kLINE_RADIUS = 90.0f;
// In seconds. A longer frame advances the spring by this much only, so after a hitch the rope lags
// instead of taking one huge, unstable step.
const float kMAX_STEP = 0.05f;
// Floor for the divisor in SetParametricPos. Near a segment's ends Bend goes to 0, and dividing by
// it would blow a small distance up into a huge spring offset.
const float kMIN_BEND = 0.7f;
const float kMAX_OFFSET = 200.0f;
const float kKINK_HALF = 25.0f;
const int kSINUSOID_POINTS = 7;
const int kSAMPLES = 4;
const float kDEFAULT_THICKNESS = 3.0f;
const float kDEFAULT_DENSITY = 0.02f;

// The position within its segment: the fraction, with 1 kept for t = 1.
float SegmentFraction(float t) { return t > 1.0f ? t - floorf(t) : t; }

// Share of the spring's offset that reaches position t: 0 at a segment's ends, 1 at its middle.
// For t = 2.25 the fraction is 0.25 and the share sin(45 degrees), about 0.71. The ends therefore
// stay put and neighbouring segments keep meeting.
float Bend(float t) { return sinf(SegmentFraction(t) * (float)M_PI); }

}  // namespace tightropeentity

ETightropePhysics::~ETightropePhysics() {}

// ---- The spring ----

BodyState DampedSpring::CalculateDerivative(const BodyState& s) const {
  // Gravity enters the sag as a plain acceleration, not divided by the mass, so the sag comes to
  // rest at mass * g / stiffness. With the default stiffness of 80 that is 0.3 / 80 * g for the
  // bare rope and 1.3 / 80 * g with a rider, over four times as much. The mass must not be 0 here;
  // SetZolPosition and SetMass keep it positive.
  const float g = GetPhysicsConstant(PHYSICS_GRAVITY);
  const float fInvM = 1.0f / m_fM;
  return BodyState(s.fSideVel, (-s.fSideVel * m_fDamping) * fInvM + (-s.fSide * m_fStiffness) * fInvM, s.fSagVel,
                   (-s.fSagVel * m_fDamping) * fInvM + (-s.fSag * m_fStiffness) * fInvM + g);
}

void DampedSpring::Integrate(float h, int eIntegrator) {
  BodyState& s = m_State;
  switch (eIntegrator) {
    case kEULER:
      s += CalculateDerivative(s) * h;
      break;
    case kMIDPOINT:
      // The slope is taken half a step ahead and then applied over the whole step from the old
      // state.
      s += CalculateDerivative(s + CalculateDerivative(s) * (h * 0.5f)) * h;
      break;
    case kRK4: {
      const BodyState k1 = h * CalculateDerivative(s);
      const BodyState k2 = h * CalculateDerivative(s + k1 * 0.5f);
      const BodyState k3 = h * CalculateDerivative(s + k2 * 0.5f);
      const BodyState k4 = h * CalculateDerivative(s + k3);
      // Weighted mean of the four slopes, 1-2-2-1 over 6. The k values already contain h, so it
      // isn't multiplied in again.
      s += (k1 + k2 * 2.0f + k3 * 2.0f + k4) * 0.16666667f;
      break;
    }
    default:
      break;
  }
}

// ---- The rope ----

ETightropeEntity::ETightropeEntity(EDomain* pDomain, const char* szName)
    : EMeshEntity(pDomain, szName), m_Spring(kDEFAULT_MASS, kDEFAULT_DAMPING, kDEFAULT_STIFFNESS) {}

ETightropeEntity::~ETightropeEntity() {}

void ETightropeEntity::ReadInitData(const EEntityInitData& data) {
  EMeshEntity::ReadInitData(data);
  // The radius is set after the base class has read its data, and the physics collision is
  // refreshed afterwards so that it takes the new radius into account.
  if (ELineCollision* pLines = GetLineCollision()) {
    pLines->SetRadius(tightropeentity::kLINE_RADIUS);
    if (GetPhysics()) GetPhysics()->UpdateCollision();
  }
}

void ETightropeEntity::ResetPhysics() { SetPhysics(new ETightropePhysics(this)); }

void ETightropeEntity::ProcessFrame(float fFrameMS) {
  EMeshEntity::ProcessFrame(fFrameMS);
  const ELineCollision* pLines = GetLineCollision();
  // Done once, on the first frame that has both a segment and physics. Until then m_vRight keeps
  // its default of +X. The first segment's direction serves the whole rope, and a later turn of
  // the entity doesn't update it.
  if (!m_bRightReady && pLines && pLines->NumSegs() > 0 && GetPhysics()) {
    const EVec3 vDir = (pLines->GetPoints()[1] - pLines->GetPoints()[0]).SafeGetNormal();
    m_vRight = vDir.CalculateRightVector(GetPhysics()->GetUp());
    m_bRightReady = true;
  }
  // A rope that isn't bouncy is not integrated at all, so whatever is in its state stays there.
  if (m_bBouncy) m_Spring.Integrate(std::min(tightropeentity::kMAX_STEP, fFrameMS * 0.001f), DampedSpring::kMIDPOINT);
}

EVec3 ETightropeEntity::SagDirection() const {
  // With a rider on the rope the player's gravity direction counts, otherwise the rope's own. Both
  // ParametricToPoint and SetParametricPos go through here, so an offset is measured and applied
  // along the same axis.
  const EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  if (m_fZolPos >= 0.0f && pPlayer && pPlayer->GetPhysics()) return pPlayer->GetPhysics()->GetGravityDir();
  return GetPhysics() ? GetPhysics()->GetGravityDir() : EVec3(0.0f, 1.0f, 0.0f);
}

EVec3 ETightropeEntity::ParametricToPoint(float t) const {
  const ELineCollision* pLines = GetLineCollision();
  if (!pLines) return GetPhysics() ? GetPhysics()->GetAbsPosition() : EVec3(0.0f, 0.0f, 0.0f);
  const float s = tightropeentity::Bend(t);
  return pLines->ParametricToPoint(t) + m_vRight * (m_Spring.m_State.fSide * s) +
         SagDirection() * (m_Spring.m_State.fSag * s);
}

// Inverse of ParametricToPoint: the distance from the undisplaced rope is split into its side and
// sag parts, and each is divided by the bend at t. Only the offsets are set; the velocities carry
// on.
void ETightropeEntity::SetParametricPos(float t, const EVec3& vPoint) {
  const ELineCollision* pLines = GetLineCollision();
  if (!pLines) return;
  if (!m_bBouncy) {
    m_Spring.m_State.fSide = m_Spring.m_State.fSag = 0.0f;
    return;
  }
  const EVec3 d = vPoint - pLines->ParametricToPoint(t);
  // At mid-segment the bend is 1 and the point is met exactly. At t = 0.1 it is about 0.31, so the
  // division uses 0.7 and the rope covers only about 0.44 of the distance.
  const float s = std::max(tightropeentity::kMIN_BEND, tightropeentity::Bend(t));
  const float fMax = tightropeentity::kMAX_OFFSET;
  m_Spring.m_State.fSide = std::max(-fMax, std::min(fMax, d.Dot(m_vRight) / s));
  m_Spring.m_State.fSag = std::max(-fMax, std::min(fMax, d.Dot(SagDirection()) / s));
}

void ETightropeEntity::SetZolPosition(float t) {
  float fMass = m_Spring.m_fM;
  // Mass changes only when a rider comes or goes, not when he moves along: -1 to 0.4 takes 0.3 to
  // 1.3, 0.4 to 0.6 leaves it, and 0.6 to -1 takes it back. Writing m_fZolPos directly would skip
  // this bookkeeping.
  if (m_fZolPos >= 0.0f && t < 0.0f) fMass -= 1.0f;
  if (m_fZolPos < 0.0f && t >= 0.0f) fMass += 1.0f;
  if (fMass > 0.0f) {
    m_Spring.m_fM = fMass;
  } else {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: the rope's mass would fall to %g; kept at %g", GetName(), fMass,
                                 m_Spring.m_fM);
  }
  // The position is stored even when the mass change was refused.
  m_fZolPos = t;
}

bool ETightropeEntity::SetMass(float fMass) {
  // The mass must stay positive also once a rider on the rope has left.
  const float fWithout = m_fZolPos >= 0.0f ? fMass - 1.0f : fMass;
  // The given mass includes the rider. With one on the rope, 1.3 is accepted and leaves 0.3 after
  // he steps off, while 1.0 is refused. Written as a negated comparison so that a NaN is refused
  // too.
  if (!(fWithout > 0.0f)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: a rope mass of %g is refused; kept at %g", GetName(), fMass,
                                 m_Spring.m_fM);
    return false;
  }
  m_Spring.m_fM = fMass;
  return true;
}

void ETightropeEntity::AddVelocity(const EVec3& v) {
  m_Spring.m_State.fSideVel += v.x;
  m_Spring.m_State.fSagVel += v.y;
}

void ETightropeEntity::SetBouncy(bool bBouncy) {
  m_bBouncy = bBouncy;
  // Clears velocities as well as offsets, so no old swing resumes when bouncing is turned on
  // again.
  m_Spring.m_State = BodyState();
}

bool ETightropeEntity::IsTightrope() const {
  int iValue = 0;
  return GetValue("bTightrope", iValue) && iValue != 0;
}

bool ETightropeEntity::IsCantilever() const {
  int iValue = 0;
  return GetValue("bCantilever", iValue) && iValue != 0;
}

// ---- Drawing ----

void ETightropeEntity::RequestRender() {
  const ELineCollision* pLines = GetLineCollision();
  if (!pLines) {
    EMeshEntity::RequestRender();
    return;
  }
  // Past this test the flag is known to be set, so setting it again after the base class call
  // restores its earlier value.
  if (!GetEntityFlag(ENTITY_VISIBLE)) return;
  SetEntityFlag(ENTITY_VISIBLE, false);
  EMeshEntity::RequestRender();
  SetEntityFlag(ENTITY_VISIBLE, true);

  const EMat4 m = GetPhysics() ? GetPhysics()->GetAbsTrans() : EMat4();
  const EVec3 vUp = GetPhysics() ? GetPhysics()->GetUp() : EVec3(0.0f, 1.0f, 0.0f);
  for (int i = 0; i < pLines->NumSegs(); ++i) {
    const EVec3 a = m.TransformPoint(pLines->GetPoints()[i]);
    const EVec3 b = m.TransformPoint(pLines->GetPoints()[i + 1]);
    if (m_fZolPos < 0.0f) {
      // All segments share the one spring, so without a rider each of them sways by the same
      // offset.
      DrawSinusoid(a, b, m_vRight * m_Spring.m_State.fSide + vUp * m_Spring.m_State.fSag);
    } else if ((float)i <= m_fZolPos && m_fZolPos < (float)(i + 1)) {
      // The two inner points lie 25 units to either side of the rider's point, along the segment,
      // which gives a short piece parallel to the undisplaced rope beneath him.
      const EVec3 n = (b - a).SafeGetNormal() * tightropeentity::kKINK_HALF;
      const EVec3 q = ParametricToPoint(m_fZolPos);
      const EVec3 aPoints[4] = {a, q - n, q + n, b};
      DrawSegments(aPoints, 4, true);
    } else {
      const EVec3 aPoints[2] = {a, b};
      DrawSegments(aPoints, 2, false);
    }
  }
}

void ETightropeEntity::DrawSinusoid(const EVec3& vStart, const EVec3& vEnd, const EVec3& vOffset) const {
  EVec3 aPoints[tightropeentity::kSINUSOID_POINTS];
  const int n = tightropeentity::kSINUSOID_POINTS - 1;
  aPoints[0] = vStart;
  for (int k = 1; k < n; ++k) {
    const float f = (float)k / (float)n;
    // With 7 points there are 6 steps: k = 1 gets sin(30 degrees), half the offset, and k = 3 all
    // of it. The end points are set apart from the loop, so they carry no rounding error from the
    // sine.
    aPoints[k] = vStart + (vEnd - vStart) * f + vOffset * sinf((float)M_PI * f);
  }
  aPoints[n] = vEnd;
  DrawSegments(aPoints, tightropeentity::kSINUSOID_POINTS, false);
}

void ETightropeEntity::DrawSegments(const EVec3* pPoints, int iCount, bool bStraight) const {
  ERenderSplineManager* pSplines = AppManagers() ? AppManagers()->GetRenderSplineManager() : nullptr;
  if (!pSplines) return;
  // Defaults for when there is no current scene; otherwise the scene's settings replace all three
  // values.
  float fThickness = tightropeentity::kDEFAULT_THICKNESS;
  float fDensity = tightropeentity::kDEFAULT_DENSITY;
  uint32_t hTexture = 0;
  ESceneManager* pScenes = AppManagers()->GetSceneManager();
  if (EScene* pScene = pScenes ? pScenes->GetCurrentScene() : nullptr) {
    const ESceneSettings& settings = pScene->GetSettings();
    fThickness = settings.m_fRenderSplineThickness;
    fDensity = settings.m_fRenderSplineDensity;
    hTexture = settings.m_hRenderSplineTexture;
  }
  // The kinked rope is drawn without smoothing, which would round off its corners.
  pSplines->AddSpline(pPoints, iCount, fThickness, hTexture, fDensity, tightropeentity::kSAMPLES,
                      bStraight ? (uint32_t)kRENDERSPLINEFLAG_NO_SMOOTHING : 0u, kBLENDMODE_DECAL);
}

// ---- Script functions ----

namespace tightropeentity {

ETightropeEntity* RopeArg(lua_State* L, int iIndex) {
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(iIndex), false, ETightropeEntity::StaticClass());
  // The class is checked before the cast, so callers get either a real rope or null.
  return pEntity && pEntity->IsA(ETightropeEntity::StaticClass()) ? static_cast<ETightropeEntity*>(pEntity) : nullptr;
}

ETightropeControlHandler* TightropeMode() {
  EControlHandler* pHandler = AppControls() ? AppControls()->GetControlHandler(kCONTROL_TIGHTROPE2) : nullptr;
  // The handler's own type is checked as well, since the static cast relies on it.
  return pHandler && pHandler->Type() == kCONTROL_TIGHTROPE2 ? static_cast<ETightropeControlHandler*>(pHandler)
                                                              : nullptr;
}

}  // namespace tightropeentity

// TightropeSetBouncy(rope, on): a rope that is not bouncy stays straight;
// either way the spring starts again at rest.
LUA_NATIVE(TightropeSetBouncy) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ETightropeEntity* pRope = tightropeentity::RopeArg(L, 1);
  const float fOn = Lua_ToNumberStrict(L, 2, false);
  if (pRope) pRope->SetBouncy(fOn != 0.0f);
  return 0;
}

// TightropeAddVel(side, vertical): pushes the rope the player walks on; 0
// stops that motion.
LUA_NATIVE(TightropeAddVel) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  float fSide = Lua_ToNumberStrict(L, 1, false);
  const float fVertical = Lua_ToNumberStrict(L, 2, false);
  ETightropeControlHandler* pMode = tightropeentity::TightropeMode();
  ETightropeEntity* pRope = pMode ? pMode->GetRope() : nullptr;
  if (!pRope) return 0;
  // The script gives the side as the player sees it; facing backward along the rope, his side is
  // the opposite of the rope's.
  if (!pMode->GetFacingForward()) fSide = -fSide;
  BodyState& s = pRope->m_Spring.m_State;
  if (fSide == 0.0f)
    s.fSideVel = 0.0f;
  else
    s.fSideVel += fSide;
  if (fVertical == 0.0f)
    s.fSagVel = 0.0f;
  else
    s.fSagVel += fVertical;
  return 0;
}

// TightropeGetRope(): the rope the player walks on, if any.
LUA_NATIVE(TightropeGetRope) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  ETightropeControlHandler* pMode = tightropeentity::TightropeMode();
  ETightropeEntity* pRope = pMode ? pMode->GetRope() : nullptr;
  if (!pRope) return 0;
  Lua_PushLSO(L, pRope->GetScriptObject());
  return 1;
}

// TightropeSetMass(rope, mass): 0 changes nothing.
LUA_NATIVE(TightropeSetMass) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  ETightropeEntity* pRope = tightropeentity::RopeArg(L, 1);
  const float fMass = Lua_ToNumberStrict(L, 2, false);
  if (pRope && fMass != 0.0f) pRope->SetMass(fMass);
  return 0;
}

// TightropeSetStiffness(rope, stiffness scale, damping scale).
LUA_NATIVE(TightropeSetStiffness) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  ETightropeEntity* pRope = tightropeentity::RopeArg(L, 1);
  const float fStiffness = Lua_ToNumberStrict(L, 2, false);
  const float fDamping = Lua_ToNumberStrict(L, 3, false);
  if (!pRope) return 0;
  // Both scales apply to the defaults, not the current values, so repeated calls don't add up.
  pRope->m_Spring.m_fStiffness = ETightropeEntity::kDEFAULT_STIFFNESS * fStiffness;
  // Damping grows with the root of the stiffness, which keeps the damping ratio for a given mass.
  // Scales of 4 and 1 give a stiffness of 320 and a damping of about 5.2: the rope swings twice as
  // fast but dies out in as many swings.
  pRope->m_Spring.m_fDamping = ETightropeEntity::kDEFAULT_DAMPING * FastSqrt(fStiffness) * fDamping;
  return 0;
}
