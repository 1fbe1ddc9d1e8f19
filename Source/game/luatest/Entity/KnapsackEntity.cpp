// The bouncing backpack: the spring-mass system and the entity that pushes
// it with the player's spine and turns it into two pack animations.
#include <algorithm>
#include <cmath>

#include "Entity/KnapsackConstants.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PowerEntities.h"
#include "Entity/SpringMassSystem.h"
#include "Game/AppWorld.h"
#include "TWMath/MathGeneral.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SkelAnimInstance.h"

// ---- Spring-mass system ----

CSpringMassSystem::CSpringMassSystem(int iNumSprings, int iNumMasses)
    : m_pMasses(new mass_s[iNumMasses]),
      m_iNumMasses(iNumMasses),
      m_pSprings(new spring_s[iNumSprings]),
      m_iNumSprings(iNumSprings) {}

CSpringMassSystem::~CSpringMassSystem() {
  delete[] m_pMasses;
  delete[] m_pSprings;
  m_pMasses = nullptr;
  m_pSprings = nullptr;
  m_iNumMasses = m_iNumSprings = 0;
}

// The springs point into the mass array, which keeps its size for the system's life. The indices
// are not checked.
void CSpringMassSystem::SetSpringMasses(int iSpring, int iMass1, int iMass2) {
  m_pSprings[iSpring].pMass1 = &m_pMasses[iMass1];
  m_pSprings[iSpring].pMass2 = &m_pMasses[iMass2];
}

// All spring forces are summed before any mass moves, so each spring sees the positions from the
// start of the step. Velocity is updated first and the new velocity then moves the position.
void CSpringMassSystem::Update(float dt) {
  for (int i = 0; i < m_iNumMasses; ++i) m_pMasses[i].springForce = EVec3(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < m_iNumSprings; ++i) {
    spring_s* pSpring = &m_pSprings[i];
    // A spring missing a mass pulls nothing.
    if (!pSpring->pMass1 || !pSpring->pMass2) continue;
    EVec3 d = pSpring->pMass2->position - pSpring->pMass1->position;
    // Normalize leaves d as the unit direction and returns the old length, which the force needs
    // separately.
    const float L = d.Normalize();
    pSpring->length = L;
    // A stretched spring pulls its masses together and a compressed one pushes them apart:
    // stiffness 800, rest length 100 and length 110 give a pull of 8000.
    const EVec3 f = d * (pSpring->stiffness * (L - pSpring->restLength));
    pSpring->pMass1->springForce = pSpring->pMass1->springForce + f;
    pSpring->pMass2->springForce = pSpring->pMass2->springForce - f;
  }
  for (int i = 0; i < m_iNumMasses; ++i) {
    mass_s& m = m_pMasses[i];
    if (m.flags & kMASS_FIXED) continue;
    m.velocity = m.velocity + (m.springForce + m.externalForce) * (dt / m.mass);
    // Damping slows the mass down but never turns it round.
    EVec3 dir = m.velocity;
    const float s = dir.Normalize();
    // At speed 10 with damping 11, a step of 0.01 leaves 8.9, while a step of 0.1 would give -1
    // and is held at 0.
    const float sNew = std::max(s - m.damping * s * dt, 0.0f);
    m.velocity = s > 0.0f ? dir * sNew : EVec3(0.0f, 0.0f, 0.0f);
    m.position = m.position + m.velocity * dt;
    // The range is read on every step, so a script's change limits the mass at once, though
    // anchors and rest lengths keep the range InitEntity saw. Clearing the velocity at the limit
    // keeps the mass from pressing on against it.
    const float R = GetKnapsackConstant(KNAPSACK_RANGE);
    if (m.position.x > R || m.position.x < -R) {
      m.position.x = m.position.x > R ? R : -R;
      m.velocity.x = 0.0f;
    }
    if (m.position.y > R || m.position.y < -R) {
      m.position.y = m.position.y > R ? R : -R;
      m.velocity.y = 0.0f;
    }
  }
}

// ---- The backpack ----

EKnapsackEntity::~EKnapsackEntity() {
  delete m_pSystem;
  m_pSystem = nullptr;
}

// Builds a cross of four fixed masses at distance r with one free mass in the middle. Each
// spring's rest length is r, so the centre is where the free mass settles. Mass, stiffness and
// damping are copied here; changing those constants later does not reach a system already built.
void EKnapsackEntity::InitEntity(EDomain* pDomain) {
  EEntity::InitEntity(pDomain);
  if (EPhysics* pPhysics = GetPhysics()) pPhysics->SetFlag(PHYSICS_COLLIDER | PHYSICS_COLLIDEE, false);
  const float r = GetKnapsackConstant(KNAPSACK_RANGE);
  const float m = GetKnapsackConstant(KNAPSACK_MASS);
  const float k = GetKnapsackConstant(KNAPSACK_STIFFNESS);
  const float c = GetKnapsackConstant(KNAPSACK_DAMPING);
  delete m_pSystem;
  m_pSystem = new CSpringMassSystem(4, 5);
  const EVec3 aPositions[5] = {EVec3(r, 0.0f, 0.0f), EVec3(0.0f, r, 0.0f), EVec3(-r, 0.0f, 0.0f),
                               EVec3(0.0f, -r, 0.0f), EVec3(0.0f, 0.0f, 0.0f)};
  for (int i = 0; i < 5; ++i) {
    mass_s& mass = m_pSystem->GetMass(i);
    mass.mass = m;
    mass.damping = c;
    mass.flags = i < 4 ? kMASS_FIXED : 0u;
    mass.position = aPositions[i];
  }
  for (int i = 0; i < 4; ++i) {
    spring_s& spring = m_pSystem->GetSpring(i);
    spring.stiffness = k;
    spring.restLength = r;
    m_pSystem->SetSpringMasses(i, i, 4);
  }
}

// Derives the anchor's acceleration from successive positions and pushes the free mass the
// opposite way, so the pack lags behind the body. An anchor at rest that moves 2 units to the
// right in 0.1 seconds has velocity 20 and acceleration 200, which at a side deflect of 100 gives
// a side force of -20000.
void EKnapsackEntity::UpdatePosition(const EVec3& vAnchor, float dt) {
  // A zero step would divide by zero below; returning early also leaves the stored anchor for the
  // next real step.
  if (dt == 0.0f) return;
  // The first call has nothing to measure against: it only takes the anchor.
  if (!m_bHasAnchor) {
    m_bHasAnchor = true;
    m_vPrevAnchor = vAnchor;
    m_vPrevAnchorVelocity = EVec3(0.0f, 0.0f, 0.0f);
    return;
  }
  const EVec3 v = (vAnchor - m_vPrevAnchor) * (1.0f / dt);
  const EVec3 a = (v - m_vPrevAnchorVelocity) * (1.0f / dt);
  m_vPrevAnchor = vAnchor;
  m_vPrevAnchorVelocity = v;
  EVec3 right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
  EPlayerEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer1() : nullptr;
  if (EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr) {
    right = pPhysics->GetRight();
    up = pPhysics->GetUp();
  }
  deflect(-GetKnapsackConstant(KNAPSACK_SIDE_DEFLECT) * a.Dot(right),
          -GetKnapsackConstant(KNAPSACK_UP_DEFLECT) * a.Dot(up));
}

void EKnapsackEntity::deflect(float fSide, float fUp) {
  // The force replaces the last one and Update does not clear it, so it acts until the next
  // UpdatePosition sets another. Its z is 0, which keeps the mass in the plane of the springs.
  if (m_pSystem) m_pSystem->GetMass(4).externalForce = EVec3(fSide, fUp, 0.0f);
}

// Both frames run from 0 to 2 with 1 at rest. With r at 100, x = 50 gives 1.5. The vertical is
// inverted and twice as sensitive: y = -25 gives 1.5 and y = -50 already gives 2. The range must
// be above 0, which SetKnapsackConstant sees to.
void EKnapsackEntity::FramesFor(float x, float y, float r, float& fLeftRight, float& fUpDown) {
  fLeftRight = PIN(x / r, -1.0f, 1.0f) + 1.0f;
  fUpDown = PIN(2.0f * PIN(-y / r, -1.0f, 1.0f) + 1.0f, 0.0f, 2.0f);
}

namespace knapsack {
// Writes a frame off rest; a frame that comes within 0.01 of rest gets the
// rest frame once, so that the pack never stays drawn at an older frame.
void WriteFrame(ESkelAnim* pAnim, float fFrame, bool& bAtRest) {
  if (!pAnim) return;
  if (std::fabs(fFrame - 1.0f) > 0.01f) {
    pAnim->SetFrame(fFrame);
    bAtRest = false;
  } else if (!bAtRest) {
    pAnim->SetFrame(1.0f);
    bAtRest = true;
  }
}
}  // namespace knapsack

void EKnapsackEntity::ProcessFrame(float fFrameMS) {
  EEntity::ProcessFrame(fFrameMS);
  if (!m_pSystem) return;
  m_pSystem->Update(fFrameMS * 0.001f);
  const EVec3& p = m_pSystem->GetMass(4).position;
  FramesFor(p.x, p.y, GetKnapsackConstant(KNAPSACK_RANGE), m_fLeftRightFrame, m_fUpDownFrame);
  if (m_bBounceDisabled) m_fLeftRightFrame = m_fUpDownFrame = 2.0f;
  knapsack::WriteFrame(m_pLeftRightAnim, m_fLeftRightFrame, m_bLeftRightAtRest);
  knapsack::WriteFrame(m_pUpDownAnim, m_fUpDownFrame, m_bUpDownAtRest);
}

void EKnapsackEntity::InitAnims() {
  m_pUpDownAnim = m_pLeftRightAnim = nullptr;
  // Clearing the flags makes WriteFrame write the rest frame once to freshly loaded animations,
  // even if the pack is not moving.
  m_bUpDownAtRest = m_bLeftRightAtRest = false;
  EPlayerEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer1() : nullptr;
  EMesh* pMesh = pPlayer ? pPlayer->GetMesh() : nullptr;
  // Without this joint both pointers stay null, and WriteFrame then does nothing.
  if (!pMesh || !pMesh->FindSkeleton("PackRootJ_1")) return;
  m_pUpDownAnim = pPlayer->LoadAnim("workresource\\Anims\\DivuRoz\\Pack\\packBounce_Up_Dn.jan", 0.1f, false);
  m_pLeftRightAnim = pPlayer->LoadAnim("workresource\\Anims\\DivuRoz\\Pack\\packBounce_Lf_Rt.jan", 0.1f, false);
  for (ESkelAnim* pAnim : {m_pUpDownAnim, m_pLeftRightAnim}) {
    if (!pAnim) continue;
    // ProcessFrame picks the frames from the simulation, so the animations must not advance by
    // themselves.
    pAnim->SetManualFrame(true);
    pAnim->SetManualBlend(true);
    pAnim->SetBlendFactor(0.5f);
    pAnim->Lock();
  }
}
