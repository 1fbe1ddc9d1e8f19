// Particle emitters frame by frame: emission into the ring of slots,
// particle initialisation, physics with affectors and deflectors, colour,
// size and cell over life, lifetime, the box, depth sort, visibility,
// sleeping and the render request.
#include <cmath>
#include <cstring>

#include "Game/AppCameras.h"
#include "Game/AppRenderState.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "TWGraphics/Color.h"
#include "TWMath/Intersect.h"
#include "TWMath/Quaternion.h"
#include "TWMath/Random.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/ParticleDistribution.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/Physics.h"
#include "VERirezo/PhysicsConstants.h"

// Shared by all emitters as scratch: Update refills the affector list and the sort vectors for the
// emitter it is working on, so two emitters must not update at the same time.
EParticleAffectorEntity* EParticleEmitterEntity::s_apFrameAffectors[kMAX_FRAME_AFFECTORS];
int EParticleEmitterEntity::s_nFrameAffectors = 0;
EVec3 EParticleEmitterEntity::s_vSortEye(0.0f, 0.0f, 0.0f);
EVec3 EParticleEmitterEntity::s_vSortView(0.0f, 0.0f, 0.0f);

namespace ParticleSim {

const float kTwoPi = 6.2831855f;
const float kHalfPi = 1.5707964f;
// Life given to a particle whose drawn lifetime is exactly 0.
const float kShortestLife = 0.0001f;

// Falls back to the current camera when no render camera is set. The result can still be null, and
// callers test for it.
ECamera* RenderCamera() {
  if (!AppCameras()) return nullptr;
  ECamera* pCamera = AppCameras()->GetRenderCamera();
  return pCamera ? pCamera : AppCameras()->GetCurrentCamera();
}

// While the frame is copied for the backdrop of a menu or box opened over
// the game, the main view's own entity is hidden, and with it what is
// attached to it.
bool HidesMainChannelTarget(const EEntity* pParent) {
  if (!pParent || !AppRenderState() || !AppRenderState()->m_bCopyFrameBuffer) return false;
  return pParent == AppCameras()->GetMainChannel().m_pDeeLiteEntity;
}

// Takes a pointer to member so one helper reads whichever switch is asked for; bDefault stands in
// while no debug hooks exist.
bool DebugSwitch(bool EDebugHooks::*pSwitch, bool bDefault) {
  return AppDebugHooks() ? AppDebugHooks()->*pSwitch : bDefault;
}

// Brings an angle into 0 to 360 by whole turns.
float WrapDegrees(float f) {
  // Far outside the range, the loops below would run very long, or never end once 360 is too small
  // to change the float. fmodf keeps the sign, so a negative rest is still lifted by the second
  // loop.
  if (f > 1.0e6f || f < -1.0e6f) f = fmodf(f, 360.0f);
  while (f > 360.0f) f -= 360.0f;
  while (f < 0.0f) f += 360.0f;
  return f;
}

float Clamp(float f, float lo, float hi) { return f < lo ? lo : (f > hi ? hi : f); }

// Swaps two records of any size through a scratch buffer.
void SwapBytes(void* a, void* b, size_t n) {
  // The scratch buffer is sized for the larger of the two animated records, so n must not exceed
  // that. The sort also passes plain vectors, which go through the same path.
  uint8_t tmp[sizeof(PARTICLEMETAANIM) > sizeof(PARTICLEANIM) ? sizeof(PARTICLEMETAANIM) : sizeof(PARTICLEANIM)];
  memcpy(tmp, a, n);
  memcpy(a, b, n);
  memcpy(b, tmp, n);
}

// Orders particles by distance along the view vector, greatest first, so far ones come before near
// ones. Particle, meta and orientation arrays are parallel and must be swapped together. Live
// particles must lie in slots 0 to n - 1, which GatherForSort arranges.
template <class P, class M>
void BubbleSortByDepth(P* pParts, M* pMetas, EVec3* pOrients, int n) {
  const EVec3 eye = EParticleEmitterEntity::s_vSortEye, view = EParticleEmitterEntity::s_vSortView;
  for (int pass = 0; pass < n; ++pass) {
    bool bSwapped = false;
    for (int j = 0; j + 1 < n; ++j) {
      // The strict comparison leaves equal depths where they are; swapping those would keep
      // bSwapped set and defeat the early exit. Depths 5 and 9 in slots j and j + 1 become 9 and
      // 5.
      if ((pParts[j + 1].pos - eye).Dot(view) > (pParts[j].pos - eye).Dot(view)) {
        SwapBytes(&pParts[j], &pParts[j + 1], sizeof(P));
        SwapBytes(&pMetas[j], &pMetas[j + 1], sizeof(M));
        if (pOrients) SwapBytes(&pOrients[j], &pOrients[j + 1], sizeof(EVec3));
        bSwapped = true;
      }
    }
    // The order left by the previous frame is usually close to right, so a pass without swaps ends
    // the sort early.
    if (!bSwapped) break;
  }
}

}  // namespace ParticleSim

// Reverses the release done in Update: when the slots were given up, they are allocated again with
// the count saved there. The simulate-next bit is overwritten, not merged, so passing false
// cancels an earlier request.
void EParticleEmitterEntity::WakeUp(bool bSimulateNextFrame) {
  m_byState = (uint8_t)((m_byState & ~kSTATE_SimulateNext) | (bSimulateNextFrame ? kSTATE_SimulateNext : 0));
  if (m_byState & kSTATE_Released) {
    m_byState &= (uint8_t)~kSTATE_Released;
    SetMaxParticles(m_nDeferredMaxParticles);
  }
  SetEntityFlag(ENTITY_NOSIMULATE, false);
}

// Claims the next ring slot and marks it new; it fills in nothing else. InitParticle does the rest
// when Update's particle loop reaches the slot. Returns false when the ring is full or has no
// memory, leaving both pointers unchanged.
bool EParticleEmitterEntity::activateParticle(PARTICLE*& pParticle, PARTICLEMETA*& pMeta) {
  if (mNumActiveParticles >= mMaxParticles || !m_pSlotBase) return false;
  // The slot after the newest, round the ring: with the oldest and the count
  // inside it, as they are, a subtraction in place of the division.
  int newParticle = mFirstActiveParticle + mNumActiveParticles;
  // With 8 slots, the oldest at 6 and 3 live, the sum is 9 and the new slot is 9 - 8 = 1. One
  // subtraction is enough because both terms are within the ring.
  if (mFirstActiveParticle >= 0 && mFirstActiveParticle < mMaxParticles && mNumActiveParticles >= 0)
    newParticle -= newParticle >= mMaxParticles ? mMaxParticles : 0;
  else
    newParticle %= mMaxParticles;
  EASSERT(newParticle >= 0);
  EASSERT(newParticle < mMaxParticles);
  pParticle = GetParticle(newParticle);
  pMeta = GetParticleMeta(newParticle);
  pMeta->flags |= kPARTICLE_NEW;
  mNumActiveParticles += 1;
  EASSERT(mNumActiveParticles <= mMaxParticles);
  return true;
}

// Frees a slot by always retiring the oldest end of the ring, which keeps the live slots
// contiguous. If the dying particle may not be the oldest, the oldest one's records are first
// copied over it.
void EParticleEmitterEntity::deactivateParticle(PARTICLE* pParticle, PARTICLEMETA* pMeta, EVec3* pOrientation) {
  EASSERT(pParticle);
  // With equal lifetimes, particles expire in the order they were emitted, so the dying one is
  // already the oldest and no copy is needed. Depth sorting breaks that order, hence the second
  // condition.
  if (m_fMaxParticleLifetime - m_fMinParticleLifetime > 0.00001f || GetFlag(kPARTICLEEMITTER_DEPTHSORT)) {
    PARTICLE* pOldest = GetParticle(mFirstActiveParticle);
    if (pOldest != pParticle) {
      memcpy((void*)pParticle, pOldest, m_uSlotStride);
      memcpy((void*)pMeta, GetParticleMeta(mFirstActiveParticle), m_uMetaStride);
      if (pOrientation && m_pOrientations) *pOrientation = m_pOrientations[mFirstActiveParticle];
    }
  }
  mNumActiveParticles -= 1;
  mFirstActiveParticle = (mFirstActiveParticle + 1) % mMaxParticles;
  EASSERT(mNumActiveParticles >= 0);
}

// Negative lifetime bounds are allowed and the drawn value is made positive here: bounds of -2 and
// -1 give lives of 1 to 2 seconds. The negative minimum itself tells UpdateParticleLifetime to
// renew particles instead of expiring them.
float EParticleEmitterEntity::DrawLifetime() {
  float t = g_RenderRand.frand(m_fMinParticleLifetime, m_fMaxParticleLifetime);
  if (!(t > 0.0f)) t = -t;
  // A life of exactly 0 would have no inverse.
  if (!(t > 0.0f)) t = ParticleSim::kShortestLife;
  return t;
}

// Completes a slot claimed by activateParticle. With a distribution, Update has already written
// position and a direction into the slot; without one, both are drawn here from the cone and
// offset settings.
void EParticleEmitterEntity::InitParticle(PARTICLE* p, PARTICLEMETA* m, bool& bBoxStarted, EVec3* pOrientation,
                                          const EVec3& vUp) {
  const float yaw = g_RenderRand.frand(0.0f, ParticleSim::kTwoPi);
  // The cone opens around the y axis and its angles are in radians. A cone angle of 0 gives a
  // pitch of a quarter turn, so d is (0, 1, 0) apart from rounding; larger angles lean away from
  // it.
  const float pitch = g_RenderRand.frand(ParticleSim::kHalfPi - m_fMaxConeAngle, ParticleSim::kHalfPi - m_fMinConeAngle);
  const float speed = g_RenderRand.frand(m_fMinParticleSpeed, m_fMaxParticleSpeed);
  const float cp = cosf(pitch);
  // The fraction of the way from the last position to the current one at which the particle
  // starts. This spreads a fast emitter's particles along its path instead of clumping them once
  // per frame; 1 puts them at the current position.
  const float s = GetFlag(kPARTICLEEMITTER_NOSPREAD) ? 1.0f : g_RenderRand.frand();
  const EVec3 d(cosf(yaw) * cp, sinf(pitch), sinf(yaw) * cp);
  EPhysics* pPhysics = GetPhysics();
  const EMat4 W = pPhysics ? pPhysics->GetAbsTrans() : EMat4();
  const bool bOriented = GetFlag(kPARTICLEEMITTER_ORIENTED) && pOrientation;
  if (m_pDistribution) {
    // The velocity holds the distribution's direction at this point, so it is scaled, not
    // replaced.
    m->vel = m->vel * speed;
    if (fabsf(speed) < 0.00001f && pOrientation) *pOrientation = EVec3(W.m[8], W.m[9], W.m[10]);
  } else {
    EVec3 o(0.0f, 0.0f, 0.0f);
    if (GetFlag(kPARTICLEEMITTER_STARTOFFSET)) {
      o.z = g_RenderRand.frand(-m_fMaxStartOffset, m_fMaxStartOffset);
      o.y = g_RenderRand.frand(-m_fMaxStartOffset, m_fMaxStartOffset);
      o.x = g_RenderRand.frand(-m_fMaxStartOffset, m_fMaxStartOffset);
    }
    // Relative particles live in the emitter's own space and move with it, so neither its matrix
    // nor the path spread is applied to them.
    if (GetFlag(kPARTICLEEMITTER_RELATIVE)) {
      p->pos = o;
      m->vel = d * speed;
      if (bOriented) *pOrientation = fabsf(speed) > 0.00001f ? d : vUp;
    } else {
      p->pos = m_vLastPosition * (1.0f - s) + W.GetTranslation() * s + o;
      const EVec3 dw = W.Mul3Vec3(d);
      m->vel = dw * speed;
      if (bOriented) *pOrientation = fabsf(speed) > 0.00001f ? dw : EVec3(0.0f, 1.0f, 0.0f);
    }
  }
  p->size = GetFlag(kPARTICLEEMITTER_STARTENDSIZE) ? m_fParticleStartSize
                                                    : g_RenderRand.frand(m_fParticleMinSize, m_fParticleMaxSize);
  m->timeRemaining = DrawLifetime();
  // The inverse is kept so that the life fraction costs a multiplication each update. It has to be
  // renewed whenever timeRemaining is drawn again.
  m->invLifetime = 1.0f / m->timeRemaining;
  m->hTexture = m_hTexture;
  if (GetFlag(kPARTICLEEMITTER_ANIMATED) && m_pTexAnimInfo && HasAnimRecords()) {
    PARTICLEMETAANIM* ma = static_cast<PARTICLEMETAANIM*>(m);
    // A startFrame of -1 picks a random cell. When the distribution handles texture coordinates,
    // those already copied by Update are left alone.
    const int cells = m_pTexAnimInfo->mNumFramesX * m_pTexAnimInfo->mNumFramesY;
    if (cells == 1) ma->frame = 0;
    else if (m_pTexAnimInfo->startFrame == -1) ma->frame = g_RenderRand.rand() % cells;
    else ma->frame = m_pTexAnimInfo->startFrame;
    if (!(m_pDistribution && m_pDistribution->HandlesUV()))
      setParticleFrame(ma->frame, static_cast<PARTICLEANIM*>(p)->uv);
    ma->frameTimeLeft = m_pTexAnimInfo->secondsPerCell;
  }
  // Without a fixed start colour, the low 24 bits are random while the top byte, the alpha, still
  // comes from the start colour.
  p->color = GetFlag(kPARTICLEEMITTER_STARTCOLOR)
                 ? m_dwStartColor
                 : (((uint32_t)g_RenderRand.rand() & 0x00FFFFFFu) | (m_dwStartColor & 0xFF000000u));
  if (GetFlag(kPARTICLEEMITTER_ROTATED) && HasFullRecords()) {
    PARTICLEFULL* pf = static_cast<PARTICLEFULL*>(p);
    PARTICLEMETAFULL* mf = static_cast<PARTICLEMETAFULL*>(m);
    const bool bNoStart = GetFlag(kPARTICLEEMITTER_NOSTARTROTATION);
    pf->rot = EVec3(0.0f, 0.0f, 0.0f);
    mf->spin = EVec3(0.0f, 0.0f, 0.0f);
    pf->rot.y = bNoStart ? 0.0f : g_RenderRand.frand(0.0f, 360.0f);
    mf->spin.y = g_RenderRand.frand(m_vMinDegreesPerSec.y, m_vMaxDegreesPerSec.y);
    // Particles that are not oriented turn about y alone, so their x and z angles and spins stay
    // 0.
    if (GetFlag(kPARTICLEEMITTER_ORIENTED)) {
      if (!bNoStart) {
        pf->rot.x = g_RenderRand.frand(0.0f, 180.0f);
        pf->rot.z = g_RenderRand.frand(0.0f, 180.0f);
      }
      mf->spin.x = g_RenderRand.frand(m_vMinDegreesPerSec.x, m_vMaxDegreesPerSec.x);
      mf->spin.z = g_RenderRand.frand(m_vMinDegreesPerSec.z, m_vMaxDegreesPerSec.z);
    }
  }
  // From the next Update on, the particle is simulated instead of initialised.
  m->flags &= ~kPARTICLE_NEW;
  UpdateBoundingBox(p, bBoxStarted);
}

// Advances one particle by dt: own forces, affectors, the move, ground, deflectors, then rotation.
// Position and velocity are in emitter space for relative emitters and in world space otherwise;
// vUp must be given in that same space, while affectors work in world space.
void EParticleEmitterEntity::UpdateParticlePhysics(float dt, PARTICLE* p, PARTICLEMETA* m, EVec3* pOrientation,
                                                   const EMat4& W, const EMat4& WInv, const EVec3& vUp) {
  const bool bRelative = GetFlag(kPARTICLEEMITTER_RELATIVE);
  EVec3 force(0.0f, 0.0f, 0.0f);
  if (GetFlag(kPARTICLEEMITTER_APPLYGRAVITY)) m->vel += vUp * (kPC_GRAVITY * dt);
  if (GetFlag(kPARTICLEEMITTER_FORCE)) {
    EVec3 f;
    // Turns the force by the shortest rotation that takes the y axis to vUp, so a force set up for
    // an upright world follows the local gravity direction.
    if (GetFlag(kPARTICLEEMITTER_RELGRAVFORCE))
      f = ShortestArcQuaternion(EVec3(0.0f, 1.0f, 0.0f), vUp).ToMatrix().Mul3Vec3(m_vParticleForce);
    else if (bRelative) f = m_vParticleForce;
    else f = W.Mul3Vec3(m_vParticleForce);
    m->vel += f * dt;
  }
  // Affector positions and axes are in world space, so a relative particle is taken there for the
  // distance tests.
  const EVec3 pWorld = bRelative ? W.MulVec3(p->pos) : p->pos;
  bool bDeflectors = false;
  for (int i = 0; i < s_nFrameAffectors; ++i) {
    const EParticleAffectorEntity* A = s_apFrameAffectors[i];
    const uint32_t fl = A->m_dwFlags;
    // Deflectors shift the position instead of adding force, so they wait for the second loop,
    // after the particle has moved.
    if (fl & (kPARTICLEDEFLECTOR_SPHERE | kPARTICLEDEFLECTOR_CYLINDER)) {
      bDeflectors = true;
      continue;
    }
    const EVec3 a = A->m_vAxis;
    const EVec3 E = pWorld - A->GetPosition();
    const float d2 = E.Dot(E), h = E.Dot(a);
    const float r1 = A->m_fRadius1;
    // The drag step: brakes along the motion, or stops the particle.
    auto Drag = [&](float drag) {
      // Uses the velocity that the forces gathered so far would produce, so that the brake acts
      // against the coming motion.
      const EVec3 v = m->vel + force * dt;
      const float sp = v.Length();
      // At speed 10 with dt 0.02, a drag of 400 takes off 8 and leaves 2. A drag of 600 would take
      // 12 and reverse the motion, so the force is replaced by one that cancels the velocity
      // within this step.
      if (sp > 0.0f && sp - dt * drag > 0.0f) force -= v * (drag / sp);
      else force = m->vel * (-1.0f / dt);
    };
    if (fl & kPARTICLEAFFECTOR_SPHERE) {
      if (!(d2 < A->m_fRadius1Sq)) continue;
      float k = 1.0f;
      // Falloff is quadratic: with a radius of 100 and a distance of 50, k is (10000 - 2500) /
      // 10000 = 0.75. It is 1 at the centre and 0 at the rim, and the inverse kind runs the other
      // way.
      if (fl & kPARTICLEAFFECTOR_FALLOFF) k = (A->m_fRadius1Sq - d2) * A->m_fInvRadius1Sq;
      else if (fl & kPARTICLEAFFECTOR_INVFALLOFF) k = 1.0f - (A->m_fRadius1Sq - d2) * A->m_fInvRadius1Sq;
      // Drag grows as k falls, so at k = 0.75 it equals the strength and at k = 1 it is 0. The
      // axial and turbulence terms are added afterwards, so they still act on a particle that Drag
      // has stopped.
      if (fl & kPARTICLEAFFECTOR_DRAG) Drag(A->m_fStrength * 4.0f * (1.0f - k));
      else force += E * (A->m_fStrength * k);
      force += a * (A->m_fAxialStrength * k);
      force += A->m_vTurbulence * k;
    } else if (fl & kPARTICLEAFFECTOR_CYLINDER) {
      const float fReach = A->m_fRadius1Sq > A->m_fRadius2Sq ? A->m_fRadius1Sq : A->m_fRadius2Sq;
      // For a cylinder, r1 is the length along the axis, starting at the affector's position, and
      // the second radius is its thickness. The distance test comes first as a cheap rejection.
      if (!(d2 < fReach && h > 0.0f && h < r1)) continue;
      // What remains after removing the part along the axis: the offset from the axis to the
      // particle. It is not normalised, so the radial push or pull grows with the distance from
      // the axis.
      const EVec3 I = E - a * h;
      const float rho2 = I.Dot(I);
      if (!(rho2 < A->m_fRadius2Sq)) continue;
      EVec3 K = a.Cross(I);
      K.Normalize();
      const EPhysics* pAP = A->GetPhysics() ? A->GetPhysics()->GetAttachParent() : nullptr;
      // In velocity mode the forces scale with the speed of whatever the affector is attached to,
      // so they vanish while it stands still. Without an attach parent the plain branch is used.
      if ((fl & kPARTICLEAFFECTOR_VELOCITY) && pAP) {
        const EVec3 V = pAP->GetVelocity();
        const float mag = V.Length();
        force += I * (A->m_fStrength * mag);
        force += K * (A->m_fTangentialStrength * mag);
        force += a * (A->m_fAxialStrength * mag);
        force += A->m_vTurbulence * V;
      } else {
        float L = 1.0f;
        if (fl & kPARTICLEAFFECTOR_FALLOFF) L = (A->m_fRadius2Sq - rho2) * A->m_fInvRadius2Sq;
        else if (fl & kPARTICLEAFFECTOR_INVFALLOFF) L = 1.0f - (A->m_fRadius2Sq - rho2) * A->m_fInvRadius2Sq;
        force += K * (A->m_fTangentialStrength * L);
        force += a * (A->m_fAxialStrength * L);
        force += A->m_vTurbulence;
        // Here Drag comes last, so when it stops the particle it also discards the tangential,
        // axial and turbulence forces added just above.
        if (fl & kPARTICLEAFFECTOR_DRAG) Drag(A->m_fStrength * 4.0f * (1.0f - L));
        else force -= I * (A->m_fStrength * L);
      }
    }
  }
  // The force was gathered in world space, so it is rotated into emitter space for relative
  // particles. It acts as an acceleration, with no mass, and velocity is updated before position
  // so that the move already includes it.
  m->vel += (bRelative ? WInv.Mul3Vec3(force) : force) * dt;
  p->pos += m->vel * dt;
  // A particle at rest keeps its last orientation, since a zero velocity has no direction.
  if (GetFlag(kPARTICLEEMITTER_ORIENTED) && pOrientation && m->vel.Dot(m->vel) > 0.0f) {
    EVec3 o = m->vel;
    const float len = o.Length();
    if (len > 0.0f) *pOrientation = o * (1.0f / len);
  }
  // Ground height is measured along vUp in the particle's own space; ProcessFrame sets it.
  // Particles are held 1 unit above it.
  if (GetFlag(kPARTICLEEMITTER_COLLIDEWITHGROUND) && p->pos.Dot(vUp) < m_fGroundHeight + 1.0f) {
    m->vel *= m_fBounceFactor;
    // Mirrors the velocity about the ground. With up as y and a bounce factor of 0.5, (3, -8, 0)
    // first becomes (1.5, -4, 0) and then (1.5, 4, 0).
    m->vel -= vUp * (m->vel * 2.0f).Dot(vUp);
    // Removes the height from the position, then the next line puts it back at ground level plus
    // 1, leaving the sideways position as it was.
    p->pos -= vUp * p->pos.Dot(vUp);
    p->pos += vUp * (m_fGroundHeight + 1.0f);
    if (GetFlag(kPARTICLEEMITTER_GROUNDSTOPROTATION) && GetFlag(kPARTICLEEMITTER_ROTATED) && HasFullRecords())
      static_cast<PARTICLEMETAFULL*>(m)->spin = EVec3(0.0f, 0.0f, 0.0f);
  }
  // Skipped when the first loop met no deflector. Plain affectors in the list match neither shape
  // below and leave the particle alone.
  if (bDeflectors) {
    for (int i = 0; i < s_nFrameAffectors; ++i) {
      const EParticleAffectorEntity* A = s_apFrameAffectors[i];
      const uint32_t fl = A->m_dwFlags;
      const bool bInverse = (fl & kPARTICLEAFFECTOR_INVERSE) != 0, bNoMercy = (fl & kPARTICLEAFFECTOR_NOMERCY) != 0;
      const EVec3 a = A->m_vAxis;
      const EVec3 E = pWorld - A->GetPosition();
      const float d2 = E.Dot(E), h = E.Dot(a);
      const float r1 = A->m_fRadius1, r2 = A->m_fRadius2;
      EVec3 D(0.0f, 0.0f, 0.0f);
      bool bMove = false, bStop = false;
      if (fl & kPARTICLEDEFLECTOR_SPHERE) {
        const float len = sqrtf(d2);
        const EVec3 En = len > 0.0f ? E * (1.0f / len) : EVec3(0.0f, 0.0f, 0.0f);
        if (!bInverse && d2 < A->m_fRadius1Sq) {
          bMove = true;
          if (bNoMercy) { D = En * (len - r1); bStop = true; }
          else D = En * (-0.1f * r1);
        } else if (bInverse && d2 > A->m_fRadius1Sq) {
          bMove = true;
          if (bNoMercy) { D = En * (len - r1); bStop = true; }
          else D = En * (0.1f * r1);
        }
      } else if (fl & kPARTICLEDEFLECTOR_CYLINDER) {
        if ((!bInverse && d2 < A->m_fRadius1Sq) || (bInverse && d2 > A->m_fRadius2Sq)) {
          const EVec3 I = E - a * h;
          const float rho2 = I.Dot(I), rho = sqrtf(rho2);
          const EVec3 In = rho > 0.0f ? I * (1.0f / rho) : EVec3(0.0f, 0.0f, 0.0f);
          if (!bInverse) {
            // The push is a tenth of the second radius per update, so leaving can take several:
            // with a radius of 50, a particle 30 from the axis goes to 35, 40, 45 and 50 if
            // nothing else moves it.
            if (rho2 < A->m_fRadius2Sq) { D = In * (0.1f * r2); bMove = true; }
          } else if (rho2 > A->m_fRadius2Sq) {
            bMove = true;
            if (bNoMercy) { D = In * (rho - r2); bStop = true; }
            else D = In * (0.1f * r2);
          } else if (h < 0.0f) {
            bMove = true;
            if (bNoMercy) { D = EVec3(0.0f, 1.0f, 0.0f) * (sqrtf(d2) - r1); bStop = true; }
            else D = EVec3(0.0f, 1.0f, 0.0f) * (0.1f * r1);
          } else if (h > r1) {
            bMove = true;
            if (bNoMercy) { D = EVec3(0.0f, -1.0f, 0.0f) * (sqrtf(d2) - r1); bStop = true; }
            else D = EVec3(0.0f, -1.0f, 0.0f) * (0.1f * r1);
          }
        }
      }
      // D is a world-space shift, so it is rotated, without translation, into emitter space for
      // relative particles.
      if (bMove) p->pos += bRelative ? WInv.Mul3Vec3(D) : D;
      if (bStop) m->vel = EVec3(0.0f, 0.0f, 0.0f);
    }
  }
  if (GetFlag(kPARTICLEEMITTER_ROTATED) && HasFullRecords()) {
    PARTICLEFULL* pf = static_cast<PARTICLEFULL*>(p);
    pf->rot += static_cast<PARTICLEMETAFULL*>(m)->spin * dt;
    pf->rot.y = ParticleSim::WrapDegrees(pf->rot.y);
    if (GetFlag(kPARTICLEEMITTER_ORIENTED)) {
      pf->rot.x = ParticleSim::WrapDegrees(pf->rot.x);
      pf->rot.z = ParticleSim::WrapDegrees(pf->rot.z);
    }
  }
}

// Derives colour, size and texture cell from the particle's age. x is the life fraction, 0 at
// birth and 1 at expiry. With three or more stages the stage table is used, otherwise the start
// and end values.
void EParticleEmitterEntity::UpdateParticleRendering(float dt, PARTICLE* p, PARTICLEMETA* m) {
  const float x = 1.0f - m->timeRemaining * m->invLifetime;
  const int nStages = m_aStages.Num();
  // The stage segment that the life fraction lies in, and how far along.
  int seg = 0;
  // Stage durations are fractions of life, and a segment's length is stored on the stage it leads
  // to. With durations 0.25 and 0.75 for stages 1 and 2, x = 0.4 passes the first end, so seg is
  // 1, e is 1 and t is 1 - 0.6 / 0.75 = 0.2.
  float t = 0.0f;
  if (nStages >= 3 && (m_dwFlags & (kPARTICLEEMITTER_ENDCOLOR | kPARTICLEEMITTER_STARTENDSIZE))) {
    float e = m_aStages[1].duration;
    // Stopping at nStages - 2 keeps seg + 1 a valid stage even when the durations add up to less
    // than x.
    while (seg < nStages - 2 && x > e) {
      ++seg;
      e += m_aStages[seg + 1].duration;
    }
    const float dur = m_aStages[seg + 1].duration;
    // A segment of no length counts as finished, which avoids dividing by 0.
    t = dur > 0.0f ? 1.0f - (e - x) / dur : 1.0f;
  }
  // A random start colour is not stored anywhere, so without the start colour flag the current
  // colour is moved a little towards the end colour at each update: with a life of 2 seconds and
  // dt 0.02, by 1% of the remaining gap.
  if (m_dwFlags & kPARTICLEEMITTER_ENDCOLOR) {
    if (nStages < 3)
      p->color = (m_dwFlags & kPARTICLEEMITTER_STARTCOLOR) ? RGBA_Lerp(m_dwStartColor, m_dwEndColor, x)
                                                          : RGBA_Lerp(p->color, m_dwEndColor, m->invLifetime * dt);
    else
      p->color = RGBA_Lerp(m_aStages[seg].color, m_aStages[seg + 1].color, t);
  }
  if (m_dwFlags & kPARTICLEEMITTER_STARTENDSIZE) {
    if (nStages < 3) p->size = m_fParticleStartSize + x * m_fParticleSizeDelta;
    else p->size = m_aStages[seg].size + m_aStages[seg + 1].sizeDelta * t;
  }
  if ((m_dwFlags & kPARTICLEEMITTER_ANIMATED) && m_pTexAnimInfo && HasAnimRecords()) {
    PARTICLEMETAANIM* ma = static_cast<PARTICLEMETAANIM*>(m);
    // A rate of 0 or less holds the animation on its current cell.
    if (m_pTexAnimInfo->rate > 0.0f) ma->frameTimeLeft -= dt;
    if (ma->frameTimeLeft < 0.0f) {
      const int cells = m_pTexAnimInfo->mNumFramesX * m_pTexAnimInfo->mNumFramesY;
      // Adding the cell time instead of resetting it carries the overrun into the next cell. At
      // most one cell is advanced per update, however long dt is.
      ma->frameTimeLeft += m_pTexAnimInfo->secondsPerCell;
      const int old = ma->frame;
      ma->frame += 1;
      // A grid made smaller under live particles also goes back to the loop.
      if (ma->frame >= cells || ma->frame < 0) ma->frame = m_pTexAnimInfo->loopFrame;
      EASSERT(ma->frame >= 0);
      EASSERT(ma->frame < (m_pTexAnimInfo->mNumFramesX * m_pTexAnimInfo->mNumFramesY));
      if (ma->frame != old) setParticleFrame(ma->frame, static_cast<PARTICLEANIM*>(p)->uv);
    }
  }
}

// Cells are numbered row by row. With 4 columns, a cell width of 0.25 and a height of 0.5, cell 6
// is column 2 of row 1, so its first corner is (0.5, 0.5) and the opposite one (0.75, 1). The
// corners go round the cell in order.
void EParticleEmitterEntity::setParticleFrame(int iCell, EVec2* uv) {
  EASSERT(iCell >= 0);
  EASSERT(m_pTexAnimInfo);
  if (!m_pTexAnimInfo) return;
  EASSERT(iCell < (m_pTexAnimInfo->mNumFramesX * m_pTexAnimInfo->mNumFramesY));
  const float w = m_pTexAnimInfo->cellWidth, h = m_pTexAnimInfo->cellHeight;
  const float u = (float)(iCell % m_pTexAnimInfo->mNumFramesX) * w;
  const float v = (float)(iCell / m_pTexAnimInfo->mNumFramesX) * h;
  uv[0] = EVec2(u, v);
  uv[1] = EVec2(u + w, v);
  uv[2] = EVec2(u + w, v + h);
  uv[3] = EVec2(u, v + h);
}

void EParticleEmitterEntity::UpdateParticleLifetime(float dt, PARTICLE* p, PARTICLEMETA* m, EVec3* pOrientation) {
  // Values of -90 or lower mark a particle that does not age at all.
  if (!(m->timeRemaining > -90.0f)) return;
  if (m->timeRemaining < 0.0f) g_ErrorManager.TraceMessagef("Expiring a dead particle!\n");
  m->timeRemaining -= dt;
  if (m->timeRemaining < 0.0f) {
    // A negative minimum lifetime makes particles permanent: they keep their slot, position and
    // velocity and begin a new life, which also restarts colour and size over life.
    if (m_fMinParticleLifetime < 0.0f) {
      m->timeRemaining = DrawLifetime();
      m->invLifetime = 1.0f / m->timeRemaining;
    } else {
      // After this call the slot may hold the former oldest particle, so p and m no longer stand
      // for the one that expired.
      m->timeRemaining = 0.0f;
      deactivateParticle(p, m, pOrientation);
    }
  }
}

// The first particle of a pass restarts the box, so it can shrink as well as grow. It covers
// centres alone, in the particles' own space; GetAbsAdjustedBoundingBox adds the size margin and
// moves relative boxes to the world.
void EParticleEmitterEntity::UpdateBoundingBox(PARTICLE* p, bool& bBoxStarted) {
  if (m_dwFlags & kPARTICLEEMITTER_ALWAYSDRAW) return;
  if (!bBoxStarted) {
    m_Box = EBox3(p->pos, p->pos);
    bBoxStarted = true;
  } else {
    m_Box.Add(p->pos);
  }
}

// Rejecting distant affectors once per emitter spares the test for each particle. Those beyond the
// array's capacity are ignored, so the order of m_aAffectors decides which ones act.
void EParticleEmitterEntity::GatherFrameAffectors(const EBox3& box) {
  s_nFrameAffectors = 0;
  for (int i = 0; i < m_aAffectors.Num() && s_nFrameAffectors < kMAX_FRAME_AFFECTORS; ++i) {
    EParticleAffectorEntity* A = m_aAffectors[i];
    if (A && A->GetActive() && A->Intersects(box)) s_apFrameAffectors[s_nFrameAffectors++] = A;
  }
}

// Runs one step in seconds: claims slots for new particles, then walks the live ones from oldest
// to newest, then sorts if asked. An inactive emitter emits nothing but goes on simulating until
// its last particle is gone.
void EParticleEmitterEntity::Update(float dt) {
  if (dt == 0.0f) return;
  if (GetFlag(kPARTICLEEMITTER_ACTIVE)) {
    // The fraction is carried over: 30 per second over 0.05 seconds gives 1.5, so one particle is
    // emitted and 0.5 waits for the next update. What a full ring cannot take also stays owed.
    m_fParticlesToEmit += dt * g_RenderRand.frand(m_fMinParticlesPerSec, m_fMaxParticlesPerSec);
    PARTICLE* p = nullptr;
    PARTICLEMETA* m = nullptr;
    if (!m_pDistribution) {
      while (m_fParticlesToEmit >= 1.0f && activateParticle(p, m)) m_fParticlesToEmit -= 1.0f;
    } else {
      EPhysics* pPhysics = GetPhysics();
      EMat4 M;
      M.LoadIdentity();
      const bool bRelative = GetFlag(kPARTICLEEMITTER_RELATIVE);
      if (!bRelative && pPhysics) M = pPhysics->GetAbsTrans();
      const EVec3 T = M.GetTranslation();
      const bool bHandlesUV = GetFlag(kPARTICLEEMITTER_ANIMATED) && m_pDistribution->HandlesUV() && HasAnimRecords();
      while (m_fParticlesToEmit >= 1.0f && activateParticle(p, m)) {
        // Slot records may be of a smaller type without texture coordinates, so the distribution
        // writes into full-size scratch records and the fields that apply are copied out.
        PARTICLEANIM scratch;
        PARTICLEMETAANIM scratchMeta;
        EVec3* pOrient = nullptr;
        // activateParticle has already counted the new particle, so it sits at the oldest index
        // plus the count minus 1.
        if (GetFlag(kPARTICLEEMITTER_ORIENTED) && m_pOrientations)
          pOrient = &m_pOrientations[(mFirstActiveParticle + mNumActiveParticles - 1) % mMaxParticles];
        m_pDistribution->GetNextParticle(&scratch, &scratchMeta, pOrient);
        if (bRelative) {
          p->pos = scratch.pos;
          m->vel = scratchMeta.vel;
        } else {
          // Gives each particle its own random point on the path since the last frame, by changing
          // the matrix translation before the position is transformed.
          if (!GetFlag(kPARTICLEEMITTER_NOSPREAD)) M.SetTranslation(m_vLastPosition.Lerp(T, g_RenderRand.frand()));
          p->pos = M.MulVec3(scratch.pos);
          m->vel = M.Mul3Vec3(scratchMeta.vel);
          if (pOrient) *pOrient = M.Mul3Vec3(*pOrient);
        }
        if (bHandlesUV)
          for (int c = 0; c < 4; ++c) static_cast<PARTICLEANIM*>(p)->uv[c] = scratch.uv[c];
        m_fParticlesToEmit -= 1.0f;
      }
    }
  } else if (mNumActiveParticles == 0) {
    // With nothing live and nothing owed, the slot memory is given up and simulation is switched
    // off. The slot count is saved first, because WakeUp needs it to allocate again.
    if (m_fParticlesToEmit == 0.0f && !(m_byState & kSTATE_Released)) {
      m_nDeferredMaxParticles = mMaxParticles;
      SetMaxParticles(0);
      m_byState |= kSTATE_Released;
      SetEntityFlag(ENTITY_NOSIMULATE, true);
    }
    return;
  }

  // Copied because deactivateParticle changes both during the loop. Take A, B, C in slots 0 to 2:
  // if B expires, A, already stepped, is copied to slot 1 and the loop goes on to C in slot 2, so
  // none is skipped or stepped twice.
  const int n = mNumActiveParticles, f = mFirstActiveParticle;
  // Must come before the particle loop, which rebuilds the box and reads the gathered affectors.
  GatherFrameAffectors(GetAbsAdjustedBoundingBox());
  EPhysics* pPhysics = GetPhysics();
  EMat4 W;
  W.LoadIdentity();
  if (pPhysics) W = pPhysics->GetAbsTrans();
  const EMat4 WInv = W.Inverse();
  EVec3 vUp = pPhysics ? pPhysics->GetUltimateGravityDir() : EVec3(0.0f, 1.0f, 0.0f);
  // Relative particles are simulated in emitter space, so the up direction is rotated there to
  // keep gravity and ground pointing the same way in the world.
  if (GetFlag(kPARTICLEEMITTER_RELATIVE)) vUp = WInv.Mul3Vec3(vUp);
  bool bBoxStarted = false;
  const bool bPhysics = !GetFlag(kPARTICLEEMITTER_NOPHYSICS);
  for (int j = 0; j < n; ++j) {
    const int slot = (f + j) % mMaxParticles;
    PARTICLE* p = GetParticle(slot);
    PARTICLEMETA* m = GetParticleMeta(slot);
    EVec3* pOrient = (GetFlag(kPARTICLEEMITTER_ORIENTED) && m_pOrientations) ? &m_pOrientations[slot] : nullptr;
    if (m->flags & kPARTICLE_NEW) {
      InitParticle(p, m, bBoxStarted, pOrient, vUp);
    } else {
      if (bPhysics) UpdateParticlePhysics(dt, p, m, pOrient, W, WInv, vUp);
      UpdateParticleRendering(dt, p, m);
      UpdateParticleLifetime(dt, p, m, pOrient);
      UpdateBoundingBox(p, bBoxStarted);
    }
  }

  // Slots are made contiguous first, since the sort indexes from 0 without wrapping. If no camera
  // is found, the eye and view from the last sort are used again.
  if (GetFlag(kPARTICLEEMITTER_DEPTHSORT) && mNumActiveParticles > 0) {
    GatherForSort();
    if (ECamera* pCamera = ParticleSim::RenderCamera()) {
      s_vSortEye = pCamera->GetPosition();
      s_vSortView = pCamera->GetViewVector();
    }
    if (m_pAnimParticles) sortAnimParticleVertsByDepth();
    else if (m_pFullParticles) sortFullParticleVertsByDepth();
    else sortParticleVertsByDepth();
  }
}

// Closes the gap in the ring so that live particles fill slots 0 to n - 1. Afterwards slot order
// no longer follows age, which is why deactivateParticle treats depth-sorted emitters separately.
void EParticleEmitterEntity::GatherForSort() {
  const int n = mNumActiveParticles, f = mFirstActiveParticle;
  auto Move = [&](int iTo, int iFrom, int iCount) {
    // Source and target can overlap, for example when moving 5 records from slot 2 to slot 0, so
    // memmove is required.
    memmove(m_pSlotBase + (size_t)iTo * m_uSlotStride, m_pSlotBase + (size_t)iFrom * m_uSlotStride,
            (size_t)iCount * m_uSlotStride);
    memmove(m_pMetaBase + (size_t)iTo * m_uMetaStride, m_pMetaBase + (size_t)iFrom * m_uMetaStride,
            (size_t)iCount * m_uMetaStride);
    if (m_pOrientations) memmove(&m_pOrientations[iTo], &m_pOrientations[iFrom], sizeof(EVec3) * (size_t)iCount);
  };
  if (n < mMaxParticles) {
    // The live run wraps. With 10 slots, the oldest at 7 and 5 live, slots 7 to 9 and 0 to 1 are
    // in use; the 3 older ones move to slots 2 to 4, next to the newer ones.
    if (f + n > mMaxParticles) {
      const int iOlder = mMaxParticles - f;
      const int iFirstOpenSlot = n - iOlder;
      EASSERT(iFirstOpenSlot < mFirstActiveParticle);
      Move(iFirstOpenSlot, f, iOlder);
    } else if (f != 0) {
      Move(0, f, n);
    }
  }
  // In a full ring nothing has to move, since the live slots already run from 0 to the end; only
  // the start index changes.
  mFirstActiveParticle = 0;
}

// One variant for each record type, so that the template steps through the arrays with the right
// record size.
void EParticleEmitterEntity::sortParticleVertsByDepth() {
  if (m_pParticles) ParticleSim::BubbleSortByDepth(m_pParticles, m_pParticleMeta, m_pOrientations, mNumActiveParticles);
}
void EParticleEmitterEntity::sortFullParticleVertsByDepth() {
  if (m_pFullParticles)
    ParticleSim::BubbleSortByDepth(m_pFullParticles, m_pFullParticleMeta, m_pOrientations, mNumActiveParticles);
}
void EParticleEmitterEntity::sortAnimParticleVertsByDepth() {
  if (m_pAnimParticles)
    ParticleSim::BubbleSortByDepth(m_pAnimParticles, m_pAnimParticleMeta, m_pOrientations, mNumActiveParticles);
}

// Gives an upper bound on size for the boxes. It follows the same split as
// UpdateParticleRendering: three or more stages use the stage sizes, fewer use start and end.
float EParticleEmitterEntity::LargestParticleSize() const {
  if (!GetFlag(kPARTICLEEMITTER_STARTENDSIZE)) return m_fParticleMaxSize;
  if (m_aStages.Num() > 2) {
    float a = 0.0f;
    for (int i = 0; i < m_aStages.Num(); ++i)
      if (m_aStages[i].size > a) a = m_aStages[i].size;
    return a;
  }
  return m_fParticleStartSize > m_fParticleEndSize ? m_fParticleStartSize : m_fParticleEndSize;
}

// The world-space box of the particles including their drawn size, used for culling, visibility
// and affector tests.
EBox3 EParticleEmitterEntity::GetAbsAdjustedBoundingBox() {
  const float a = LargestParticleSize();
  const float across = m_fScaleX > 0.0f ? a * m_fScaleX : a;
  const float down = m_fScaleY > 0.0f ? a * m_fScaleY : a;
  // A rotating quad can reach as far as its diagonal. For a size of 100 with scales 1 and 0.5, the
  // sides are 100 and 50 and the extent is about 112. A scale of 0 or less counts as unscaled.
  const float extent = GetFlag(kPARTICLEEMITTER_ROTATED) ? FastSqrt(across * across + down * down)
                                                         : (across > down ? across : down);
  // At least 32 units of margin are kept, so that an emitter of tiny particles still has a usable
  // box.
  const float half = (extent > 64.0f ? extent : 64.0f) * 0.5f;
  EBox3 box;
  if (mNumActiveParticles > 0) {
    box = m_Box;
    if (GetFlag(kPARTICLEEMITTER_RELATIVE) && GetPhysics()) box = box.TransformAffine(GetPhysics()->GetAbsTrans());
  } else {
    // With no particles the stored box means nothing, so a cube around the emitter stands in for
    // it.
    const EVec3 c = GetPosition();
    box = EBox3(c - EVec3(half, half, half), c + EVec3(half, half, half));
  }
  return box.GetInflatedBox(half);
}

// Returns 0 to 1, the larger of a screen-size and a distance factor, so an emitter fades out when
// it is both small on screen and far away. Without a camera it is 0.
float EParticleEmitterEntity::CalcVisibility(const EBox3& box) {
  ECamera* pCamera = ParticleSim::RenderCamera();
  if (!pCamera) return 0.0f;
  const float g = pCamera->CalculateScreenDiagonal(box);
  // Rises from 0 at a diagonal of 100 to 1 at 200, so 150 gives 0.5.
  const float fSize = g <= 100.0f ? 0.0f : (g < 200.0f ? (g - 100.0f) * 0.01f : 1.0f);
  const EVec3 d = pCamera->GetPosition() - GetPosition();
  const float d2 = d.Dot(d);
  float fDist = 1.0f;
  // Falls from 1 at 2500 units to 0 at 3500, so 3000 gives 0.5. Squared distances are compared so
  // that the root is taken only in the fading band.
  if (d2 >= 3500.0f * 3500.0f) fDist = 0.0f;
  else if (d2 > 2500.0f * 2500.0f) fDist = 1.0f - (sqrtf(d2) - 2500.0f) * 0.001f;
  return fSize > fDist ? fSize : fDist;
}

// Decides whether to simulate this frame. Emitters in view run every frame; unseen ones run at
// intervals, unless lazy updating is switched off or WakeUp asked for the next frame.
void EParticleEmitterEntity::ProcessFrame(float fFrameMS) {
  EEntity::ProcessFrame(fFrameMS);
  if (ParticleSim::DebugSwitch(&EDebugHooks::ShowParticles, true)) {
    const float now = AppClock() ? (float)AppClock()->GetSimElapsedTime() : 0.0f;
    const EBox3 box = GetAbsAdjustedBoundingBox();
    ECamera* pCamera = ParticleSim::RenderCamera();
    const bool bSeen = GetFlag(kPARTICLEEMITTER_ALWAYSDRAW) ||
                       (pCamera && pCamera->BoxVisible(box, nullptr, false) && CalcVisibility(box) != 0.0f);
    bool bLazy = false;
    if (!bSeen && now > m_fNextLazyUpdate) {
      bLazy = true;
      // The random interval of 0.2 to 0.4 seconds keeps unseen emitters from all updating in the
      // same frame. Such an update advances by one frame's time, not by the whole interval, so
      // unseen effects progress slowly.
      m_fNextLazyUpdate = now + g_RenderRand.frand(0.2f, 0.4f);
    }
    if (bSeen || (m_byState & kSTATE_SimulateNext) || bLazy ||
        !ParticleSim::DebugSwitch(&EDebugHooks::LazyUpdateParticles, true)) {
      m_byState &= (uint8_t)~kSTATE_SimulateNext;
      EPhysics* pPhysics = GetPhysics();
      if (GetFlag(kPARTICLEEMITTER_COLLIDEWITHGROUND) && pPhysics && GetOwnerDomain() &&
          GetOwnerDomain()->GetCollisionManager()) {
        const EVec3 up = pPhysics->GetUltimateGravityDir();
        const EVec3 P = pPhysics->GetAbsPosition();
        // One line check under the emitter, from 15 units above it to 1000 below, gives a single
        // ground height for all its particles.
        const EVec3 vFrom = P + up * 15.0f, vTo = P - up * 1000.0f;
        ECollide hit(nullptr);
        hit.dwFlags |= kCOLLIDEFLAG_IgnoreSpheres;
        GetOwnerDomain()->GetCollisionManager()->LineCheck(vFrom, vTo, hit, nullptr, 0.0f);
        m_fGroundHeight = hit.vEnd.Dot(up);
        // Relative particles measure height from the emitter: ground at 120 under an emitter at
        // 200 becomes -80.
        if (GetFlag(kPARTICLEEMITTER_RELATIVE)) m_fGroundHeight -= P.Dot(up);
      }
      if (mNumActiveParticles > 0) EParticleManager::m_iNumSimulatedEmitters += 1;
      else EParticleManager::m_iEmptySimulatedEmitters += 1;
      EParticleManager::m_iNumSimulatedParticles += mNumActiveParticles;
      Update(fFrameMS * 0.001f);
    } else {
      EParticleManager::m_iNumNotSimulatedEmitters += 1;
      EParticleManager::m_iNumNotSimulatedParticles += mNumActiveParticles;
    }
  }
  // Set after Update, which needs the previous position to spread new particles along the path. It
  // is also kept current when simulation is skipped, so a resuming emitter does not spread
  // particles over its whole journey. A frame of no length leaves it alone.
  if (fFrameMS > 0.0f) m_vLastPosition = GetPosition();
}

// Queues the emitter with the particle manager if it or one of its child emitters can be seen.
void EParticleEmitterEntity::RequestRender() {
  if (m_pDistribution && ParticleSim::DebugSwitch(&EDebugHooks::ShowDistributions, false) && GetPhysics())
    m_pDistribution->RequestRender(GetPhysics()->GetAbsTrans());
  if (mNumActiveParticles <= 0 || !GetVisible() || !ParticleSim::DebugSwitch(&EDebugHooks::ShowParticles, true)) return;
  if (ParticleSim::HidesMainChannelTarget(GetParentEntity())) return;
  const int32_t nFrame = AppClock() ? AppClock()->m_iFrameCount : 0;
  // A child emitter is not queued by itself; its parent is queued when the child is in view. The
  // frame test keeps an emitter from being queued twice in one frame.
  if (m_pParentEmitter || m_nQueuedFrame == nFrame) return;
  ECamera* pCamera = ParticleSim::RenderCamera();
  const EBox3 box = GetAbsAdjustedBoundingBox();
  if (GetFlag(kPARTICLEEMITTER_ALWAYSDRAW) ||
      (pCamera && pCamera->BoxVisible(box, nullptr, false) && CalcVisibility(box) != 0.0f)) {
    EParticleManager::AddEmitter(this);
    return;
  }
  for (int i = 0; i < m_aChildEmitters.Num(); ++i) {
    EParticleEmitterEntity* pChild = m_aChildEmitters[i];
    const EBox3 childBox = pChild->GetAbsAdjustedBoundingBox();
    if (pCamera && pCamera->BoxVisible(childBox, nullptr, false) && pChild->CalcVisibility(childBox) != 0.0f) {
      EParticleManager::AddEmitter(this);
      return;
    }
  }
  EParticleManager::m_iNumNotDrawnEmitters += 1;
}

// Moves live particles forward so that at least the given fraction of their life has passed. For a
// life of 4 seconds and a fraction of 0.25, at most 3 seconds remain; particles already older are
// not changed. The negated range test also rejects NaN.
void EParticleEmitterEntity::AgeParticles(float fFraction) {
  if (!(fFraction >= 0.0f && fFraction <= 1.0f) || mMaxParticles <= 0) return;
  for (int j = 0; j < mNumActiveParticles; ++j) {
    PARTICLEMETA* m = GetParticleMeta((mFirstActiveParticle + j) % mMaxParticles);
    const float limit = (1.0f - fFraction) / m->invLifetime;
    if (m->timeRemaining > limit) m->timeRemaining = limit;
  }
}

// For use when the texture grid gets fewer cells: frames at or past n are pulled back to the last
// valid one, so with n = 8 a frame of 11 becomes 7.
void EParticleEmitterEntity::CropFrames(int n) {
  if (n <= 0 || !GetFlag(kPARTICLEEMITTER_ANIMATED) || !m_pAnimParticleMeta) return;
  for (int j = 0; j < mNumActiveParticles; ++j) {
    PARTICLEMETAANIM& m = m_pAnimParticleMeta[(mFirstActiveParticle + j) % mMaxParticles];
    if (m.frame >= n) m.frame = n - 1;
  }
}

// Guesses a box from the farthest a particle can fly at constant speed, plus the distribution's
// extent and a tenth. A speed of 200 for 3 seconds gives 600, so 660 each way. Forces and
// affectors are not considered.
void EParticleEmitterEntity::EstimateBoundingBox() {
  float r = m_fMaxParticleSpeed * m_fMaxParticleLifetime;
  if (m_pDistribution) r += m_pDistribution->GetMaxExtent();
  r *= 1.1f;
  const EVec3 c = GetPosition();
  m_Box = EBox3(c - EVec3(r, r, r), c + EVec3(r, r, r));
}

// Unlike the box margin, this takes neither the diagonal of rotating particles nor the 64 unit
// minimum into account.
float EParticleEmitterEntity::GetAggregateMaxParticleSize() const {
  const float a = LargestParticleSize();
  const float across = m_fScaleX > 0.0f ? a * m_fScaleX : a;
  const float down = m_fScaleY > 0.0f ? a * m_fScaleY : a;
  return across > down ? across : down;
}

// Links both sides: the parent's list and the child's back pointer must agree, since RequestRender
// relies on both. Null, itself and a child already listed are ignored.
void EParticleEmitterEntity::AttachChildEmitter(EParticleEmitterEntity* pChild) {
  if (!pChild || pChild == this) return;
  for (int i = 0; i < m_aChildEmitters.Num(); ++i)
    if (m_aChildEmitters[i] == pChild) return;
  m_aChildEmitters.AddData(pChild);
  pChild->m_pParentEmitter = this;
}

void EParticleEmitterEntity::DetachChildEmitter(EParticleEmitterEntity* pChild) {
  // Goes backwards because RemoveSwap fills the gap from the end of the list, with an entry that
  // has already been checked.
  for (int i = m_aChildEmitters.Num() - 1; i >= 0; --i)
    if (m_aChildEmitters[i] == pChild) m_aChildEmitters.RemoveSwap(i);
  if (pChild) pChild->m_pParentEmitter = nullptr;
}

void EParticleEmitterEntity::DetachFromParentEmitter() {
  if (!m_pParentEmitter) return;
  m_pParentEmitter->DetachChildEmitter(this);
  m_pParentEmitter = nullptr;
}

// Drops pointers to entities that are dead, before later code can follow them. The links here are
// plain pointers, so an entity missed by this pass would be left dangling.
void EParticleEmitterEntity::CleanupReferences() {
  EEntity::CleanupReferences();
  if (m_pSortBuddy && m_pSortBuddy->IsDead()) m_pSortBuddy = nullptr;
  if (m_pParentEmitter && m_pParentEmitter->IsDead()) m_pParentEmitter = nullptr;
  for (int i = m_aChildEmitters.Num() - 1; i >= 0; --i)
    if (m_aChildEmitters[i]->IsDead()) m_aChildEmitters.Remove(i);
  // Every slot is checked: the pass gathers from the whole list.
  bool bCleared = false;
  for (int i = 0; i < m_aAffectors.Num(); ++i) {
    if (m_aAffectors[i] && m_aAffectors[i]->IsDead()) {
      m_aAffectors[i] = nullptr;
      bCleared = true;
    }
  }
  // Closes the gaps while keeping the order: A, null, B becomes A, B. iKept never passes i, so no
  // entry is overwritten before it has been read.
  if (bCleared) {
    int iKept = 0;
    for (int i = 0; i < m_aAffectors.Num(); ++i)
      if (m_aAffectors[i]) m_aAffectors[iKept++] = m_aAffectors[i];
    m_aAffectors.GrowTo(iKept, true);
  }
  // When the distribution reports a lost reference, emission stops, while particles already in
  // flight live out their time.
  if (m_pDistribution && m_pDistribution->CleanupReferences()) SetActive(false);
}
