// The companion's tail: three balls on springs that curl behind the bubble,
// wobble with the player's speed and rest on the ground.
#include <algorithm>
#include <cmath>

#include "Entity/PlayerEntity.h"
#include "Game/FrameClock.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Quaternion.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Physics.h"

namespace balltrail {
const float kMaxStretch = 1.5f;      // a link is never longer than this x its rest distance
const float kDrop = 0.3f;            // ball 0 aims this x its rest distance below the bubble
const float kGroundClearance = 9.0f;  // units a ball keeps above the ground
const float kGroundProbe = 80.0f;     // a surface this far above a ball still lifts it
const uint32_t kQUERY_Flag = 8;
}  // namespace balltrail

// ---- One ball ----

MiniBall::MiniBall(EBallTrailEntity* pTrail, float fScale) : m_pTrail(pTrail) {
  EMesh* pSource = pTrail ? pTrail->GetMesh() : nullptr;
  if (!pSource || pSource->IsEntityMesh()) return;
  EInstancable* pOriginal = pSource->GetOriginal();
  // The trail holds the original, so this is always a copy of it.
  if (pOriginal->GetRefCount() < 1) return;
  m_pMesh = static_cast<EMesh*>(pOriginal->Instantiate());
  m_pMesh->SetOwner(pTrail);
  m_pMesh->SetScale(EVec3(fScale, fScale, fScale));
  m_pMesh->SetMaterialFlagRecursive(0x200 | 0x2000, true, 0);
  m_pMesh->SetMaterialFlagRecursive(0x10, false, 0);
}

MiniBall::~MiniBall() {
  if (m_pMesh) EMeshManager::Get()->UnloadMesh(m_pMesh);
  m_pMesh = nullptr;
}

// ---- The trail ----

EBallTrailEntity::~EBallTrailEntity() { SetNumMeshes(0); }

void EBallTrailEntity::InitEntity(EDomain* pDomain) {
  EMeshEntity::InitEntity(pDomain);
  m_pOwner = nullptr;
  m_bEnabled = false;
  m_fWobbleAmplitude = 0.3f;
  m_fStiffness = 200.0f;
  m_fDampingRatio = 0.7f;
  m_fTurnRate = 2.0f;
  LoadMesh("characters/ThoughtBubbleTail.plb", kDATATYPE_COMMON);
  SetNumMeshes(3);
  m_aBalls[0]->m_fRestDistance = 65.0f;
  if (EPhysics* pPhysics = GetPhysics()) pPhysics->SetFlag(PHYSICS_NOPHYSICS, true);
}

void EBallTrailEntity::SetupDefaultCollision() {
  if (EPhysics* pPhysics = GetPhysics()) pPhysics->SetFlag(PHYSICS_COLLIDEE | PHYSICS_COLLIDER, false);
}

EVec3 EBallTrailEntity::GetAttachPos() const { return m_pOwner ? m_pOwner->GetPosition() : GetPosition(); }

void EBallTrailEntity::SetEnabled(bool bOn) {
  if (bOn == m_bEnabled) return;
  m_bEnabled = bOn;
  if (!bOn) return;
  const EVec3 p = GetAttachPos();
  for (int i = 0; i < m_aBalls.Num(); ++i) {
    m_aBalls[i]->m_vPosition = p;
    if (m_aBalls[i]->m_pMesh) m_aBalls[i]->m_pMesh->SetPosition(p);
  }
}

void EBallTrailEntity::SetTrailTexture(unsigned hTexture) {
  m_hTrailTexture = hTexture;
  if (EMesh* pMesh = GetMesh()) pMesh->SetBaseTexture(hTexture, 0, false);
  for (int i = 0; i < m_aBalls.Num(); ++i)
    if (m_aBalls[i]->m_pMesh) m_aBalls[i]->m_pMesh->SetBaseTexture(hTexture, 0, false);
}

void EBallTrailEntity::SetNumMeshes(int n) {
  if (n < 0) n = 0;
  while (m_aBalls.Num() > n) {
    delete m_aBalls[m_aBalls.Num() - 1];
    m_aBalls.Remove(m_aBalls.Num() - 1);
  }
  while (m_aBalls.Num() < n) {
    MiniBall* pBall = new MiniBall(this, 2.5f - 0.5f * (float)m_aBalls.Num());
    if (pBall->m_pMesh && m_hTrailTexture) pBall->m_pMesh->SetBaseTexture(m_hTrailTexture, 0, false);
    m_aBalls.AddData(pBall);
  }
}

EVec3 EBallTrailEntity::_ExpSlerp(const EVec3& vFrom, const EVec3& vTo, const EVec3& vDirection, float fRate,
                                  float h) {
  const float L = (vTo - vFrom).Length();
  const EVec3 target = vFrom + vDirection * L;
  const float a = std::min(1.0f, fRate * h);
  EVec3 v = (vTo - vFrom) + (target - vTo) * a;
  v = v * (L / (v.Length() + 0.00001f));
  return vFrom + v;
}

void EBallTrailEntity::RequestRender() {
  if (!m_bEnabled) return;
  for (int i = 0; i < m_aBalls.Num(); ++i)
    if (m_aBalls[i]->m_pMesh) m_aBalls[i]->m_pMesh->RequestRender();
}

void EBallTrailEntity::ProcessFrame(float fFrameMS) {
  using namespace balltrail;
  EMeshEntity::ProcessFrame(fFrameMS);
  if (!m_bEnabled) return;
  const float h = std::min(fFrameMS * 0.001f, 1.0f / 30.0f);
  if (h <= 0.0f) return;
  // Without a live owner, its player and the player's physics there is
  // nothing to hang from: the frame is skipped.
  if (!m_pOwner || !m_pOwner->IsValid() || m_pOwner->IsDead()) return;
  EPlayerEntity* pPlayer = m_pOwner->GetOwner();
  EPhysics* pPhysics = pPlayer && pPlayer->IsValid() && !pPlayer->IsDead() ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics) return;
  const EVec3 up = pPhysics->GetUp();
  const float c = 2.0f * m_fDampingRatio * FastSqrt(m_fStiffness);
  const int n = m_aBalls.Num();

  // Springs along each link.
  EVec3 anchor = GetAttachPos();
  for (int i = 0; i < n; ++i) {
    MiniBall& b = *m_aBalls[i];
    EVec3 v = b.m_vPosition - anchor;
    const float L = v.Normalize();
    if (L == 0.0f) v = pPhysics->GetForward() * -1.0f;
    const float F = m_fStiffness * (b.m_fRestDistance - L) - c * b.m_fStretchSpeed;
    float L2 = L + b.m_fStretchSpeed * h + 0.5f * F * h * h;
    L2 = std::min(L2, kMaxStretch * b.m_fRestDistance);
    b.m_fStretchSpeed += F * h;
    b.m_vPosition = anchor + v * L2;
    anchor = b.m_vPosition;
  }

  // Each link turns toward the previous one turned by -25 degrees about up.
  if (n > 0) {
    const EQuat q(EVec4(up.x, up.y, up.z, -25.0f));
    anchor = GetAttachPos();
    EVec3 d = m_aBalls[0]->m_vPosition - anchor;
    d = d - up * (d.Dot(up) + kDrop * m_aBalls[0]->m_fRestDistance);
    const float m = std::min(pPhysics->GetVelocity().Length() / 400.0f, 3.0f);
    const float t = AppClock() ? (float)AppClock()->GetSimElapsedTime() : 0.0f;
    for (int i = 0; i < n; ++i) {
      MiniBall& b = *m_aBalls[i];
      if (i == 1) {
        const float w = Sine(t * (m + 1.0f) * 360.0f / 3.5f) * m_fWobbleAmplitude * (1.0f + 1.7f * m);
        d = d + (d / up) * w;
      }
      if (i > 0) d = q * d;
      b.m_vPosition = _ExpSlerp(anchor, b.m_vPosition, d.SafeGetNormal(), m_fTurnRate, h);
      d = b.m_vPosition - anchor;
      anchor = b.m_vPosition;
    }
  }

  // Resting on the ground.
  ECollisionManager* pCM = GetCollisionManager();
  for (int i = 0; i < n; ++i) {
    MiniBall& b = *m_aBalls[i];
    if (pCM) {
      ECollide query(nullptr);
      query.dwFlags |= kQUERY_Flag;
      if (pCM->LineCheck(b.m_vPosition + up * kGroundProbe, b.m_vPosition - up * kGroundClearance, query, nullptr,
                         0.0f))
        b.m_vPosition = query.vEnd + up * kGroundClearance;
    }
    if (b.m_pMesh) b.m_pMesh->SetPosition(b.m_vPosition);
  }
  SetGlare(m_pOwner->GetGlare(), 0.0f);
}
