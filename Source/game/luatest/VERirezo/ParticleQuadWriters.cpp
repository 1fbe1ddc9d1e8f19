// The particle quad writers: one run of an emitter's live particles becomes
// quads of particle vertices in one push buffer.
#include <cmath>

#include "Game/AppCameras.h"
#include "Game/Camera.h"
#include "TWMath/MathGeneral.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/ParticleRenderHooks.h"
#include "VERirezo/Physics.h"

namespace ParticleQuads {

// Texture coordinates of corners 0 to 3 of a plain quad.
const float kCornerU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
// Runs against the y offsets: the corners at y -1 have v 1. The writers flip animated coordinates
// with 1 - y to match, so a stored y of 0 also gives v 1.
const float kCornerV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
// Unrotated corner offsets in half sizes.
const float kCornerX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
// Read with kCornerX, the corners go round the edge: (-1,-1), (1,-1), (1,1), (-1,1). A quad list
// needs this order; swapping two corners would cross the quad over itself.
const float kCornerY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};

// The step through uint16_t stops a negative x from spreading its sign bits over y: (-4, 4) packs
// to 0x0004FFFC. Values outside the signed 16-bit range lose their upper bits.
inline uint32_t PackOffset(int x, int y) {
  return (uint32_t)(uint16_t)(int16_t)x | ((uint32_t)(uint16_t)(int16_t)y << 16);
}

// Nearest integer, halves away from zero.
inline int RoundAway(float f) { return f > 0.0f ? (int)(f + 0.5f) : (int)(f - 0.5f); }

// A quad's four vertices, pushed at once.
struct Quad {
  // Four vertices of seven 32-bit words, 28 in all. BeginBlock and QuadSpritePushWords count on
  // that size, so a change to the vertex must be carried into both.
  EParticleVertex v[4];
};

inline void SetVertex(EParticleVertex& vert, const EVec3& p, uint32_t color, float u, float v, uint32_t offset) {
  vert.x = p.x;
  vert.y = p.y;
  vert.z = p.z;
  vert.color = color;
  vert.u = u;
  vert.v = v;
  vert.offset = offset;
}

// The whole-degree table index of a rotation angle.
inline int AngleIndex(float fDegrees) {
  // Clamped, not wrapped, so the index stays within 0 to 360: 44.6 gives 45, -10 gives 0 and 400
  // gives 360.
  const int i = RoundAway(fDegrees);
  return i < 0 ? 0 : (i > 360 ? 360 : i);
}

// Camera-facing quad; uv null gives the plain corner coordinates.
inline void PushFacing(uint32_t*& pdwPush, const PARTICLE& p, const EVec2* uv) {
  // All four vertices carry the particle's centre and differ in their offset and texture
  // coordinates. The half size is cut to a whole number, so size 5 gives offsets of 2.
  const int t = (int)(p.size * 0.5f);
  const uint32_t offsets[4] = {PackOffset(-t, -t), PackOffset(t, -t), PackOffset(t, t), PackOffset(-t, t)};
  Quad& q = *RendererPushReserve<Quad>(pdwPush);
  for (int k = 0; k < 4; ++k) {
    if (uv)
      SetVertex(q.v[k], p.pos, p.color, uv[k].x, 1.0f - uv[k].y, offsets[k]);
    else
      SetVertex(q.v[k], p.pos, p.color, kCornerU[k], kCornerV[k], offsets[k]);
  }
}

// Camera-facing quad turned by the particle's y angle.
inline void PushRotated(uint32_t*& pdwPush, const PARTICLEFULL& p, const EVec2* uv) {
  // Kept as a float until the corner has been turned, so rounding happens once. At size 10 and 90
  // degrees, corner (-5,-5) becomes (-5,5).
  const float h = p.size * 0.5f;
  const int i = AngleIndex(p.rot.y);
  const float s = gSin[i], c = gCos[i];
  Quad& q = *RendererPushReserve<Quad>(pdwPush);
  for (int k = 0; k < 4; ++k) {
    const float x0 = kCornerX[k] * h, y0 = kCornerY[k] * h;
    const uint32_t off = PackOffset(RoundAway(x0 * c + y0 * s), RoundAway(-x0 * s + y0 * c));
    if (uv)
      SetVertex(q.v[k], p.pos, p.color, uv[k].x, 1.0f - uv[k].y, off);
    else
      SetVertex(q.v[k], p.pos, p.color, kCornerU[k], kCornerV[k], off);
  }
}

// World-space quad with half-axes W (across) and L (along).
inline void PushWorld(uint32_t*& pdwPush, const PARTICLE& p, const EVec3& W, const EVec3& L, const EVec2* uv) {
  // Same corner order as the offset tables, with W in the place of x and L in that of y. The
  // positions are final, so the packed offset is 0.
  const EVec3 corners[4] = {p.pos - W - L, p.pos + W - L, p.pos + W + L, p.pos - W + L};
  Quad& q = *RendererPushReserve<Quad>(pdwPush);
  for (int k = 0; k < 4; ++k) {
    if (uv)
      SetVertex(q.v[k], corners[k], p.color, uv[k].x, 1.0f - uv[k].y, 0);
    else
      SetVertex(q.v[k], corners[k], p.color, kCornerU[k], kCornerV[k], 0);
  }
}

// The turn of (0, 1, 0) onto the direction of motion. A zero velocity
// keeps no turn; straight down is a half turn about x.
EMat4 TurnUpOnto(const EVec3& vVelocity) {
  // With n of unit length, its dot product with up is the cosine of the turn, and a cross product
  // of almost no length means the two are parallel. Velocity (2,0,0) gives axis (0,0,1) and cosine
  // 0, a quarter turn.
  EVec3 n = vVelocity;
  if (n.Normalize() == 0.0f) return cg_mIdentity;
  const EVec3 up(0.0f, 1.0f, 0.0f);
  EVec3 axis = n.Cross(up);
  const float d = n.Dot(up);
  if (axis.Normalize() < 1.0e-6f) return d > 0.0f ? cg_mIdentity : MatrixRotateX(180.0f);
  const EVec4 axisAngle(axis.x, axis.y, axis.z, ArcCos(d));
  return MatrixRotateEuler(EEuler(axisAngle.AxisAngleToEuler()));
}

// Half width and half length of an oriented quad.
inline void OrientedHalfExtents(float fSize, float fScaleX, float fScaleY, float& w, float& l) {
  // A scale x of zero or less selects a square and ignores scale y. Size 4 with scales 0.5 and 3
  // gives w 1 and l 6; with scale x 0 both are 2.
  const float h = fSize * 0.5f;
  if (fScaleX > 0.0f) {
    w = h * fScaleX;
    l = h * fScaleY;
  } else {
    w = l = h;
  }
}

}  // namespace ParticleQuads

// Up to 72 particles fit one block, and 73 take two. Above that, an exact multiple ends in a block
// without vertices: 144 gives 3.
int EParticleManager::QuadSpriteBlocks(int n) {
  return 4 * n <= kVERTS_PER_BLOCK ? 1 : n / kQUADS_PER_BLOCK + 1;
}

// Seven words for each of four vertices, one for each block and four more: 10 particles ask for
// 280 + 1 + 4 = 285.
unsigned EParticleManager::QuadSpritePushWords(int n) {
  return (unsigned)(7 * 4 * n + QuadSpriteBlocks(n) + 4);
}

// The header goes in ahead of the quads and must state exactly the words that follow. For 100
// particles, 400 vertices split into 288 and 112, so the headers say 2016 and 784 words, for 72
// and 28 quads. The last block takes whatever remains.
void EParticleManager::BeginBlock(int iBlock, int iBlocks, int& iRemaining, int& iQuads, uint32_t*& pdwPush) {
  const int iVerts = iBlock == iBlocks - 1 ? iRemaining : (iRemaining < kVERTS_PER_BLOCK ? iRemaining : kVERTS_PER_BLOCK);
  iRemaining -= iVerts;
  RendererPushHeader(pdwPush, (unsigned)(7 * iVerts));
  if (sm_pfnBlockWatcher) sm_pfnBlockWatcher((unsigned)(7 * iVerts));
  iQuads = iVerts / 4;
}

// The common loop of every writer: blocks of quads, one particle a quad,
// slots wrapping at the emitter's slot count.
#define PARTICLE_QUAD_LOOP(WRITE_ONE)                                \
  uint32_t* pdwPush = pdwPushOut;                                    \
  int iRemaining = iVerts;                                           \
  const int iMax = e->mMaxParticles;                                 \
  for (int b = 0; b < iBlocks; ++b) {                                \
    int iQuads = 0;                                                  \
    BeginBlock(b, iBlocks, iRemaining, iQuads, pdwPush);             \
    for (int q = 0; q < iQuads; ++q, ++iSlot) {                      \
      if (iSlot == iMax) iSlot = 0;                                  \
      WRITE_ONE;                                                     \
    }                                                                \
  } \
  pdwPushOut = pdwPush;

// The loop macro uses this function's parameter names directly, so they must match in each writer.
// It advances a local push pointer and hands it back at the end. The slot wraps just before it is
// read: with 100 slots, a run of four from slot 98 reads 98, 99, 0, 1.
void EParticleManager::DrawNormalQuadSprites(EParticleEmitterEntity* e, int iBlocks, int iVerts, int iSlot,
                                             uint32_t*& pdwPushOut) {
  const PARTICLE* pParticles = e->m_pParticles;
  PARTICLE_QUAD_LOOP(ParticleQuads::PushFacing(pdwPush, pParticles[iSlot], nullptr))
}

void EParticleManager::DrawAnimatedQuadSprites(EParticleEmitterEntity* e, int iBlocks, int iVerts, int iSlot,
                                               uint32_t*& pdwPushOut) {
  // The pointer must keep this record type: PushFacing takes the base record, but indexing has to
  // step by the full size of the animated one.
  const PARTICLEANIM* pParticles = e->m_pAnimParticles;
  PARTICLE_QUAD_LOOP(ParticleQuads::PushFacing(pdwPush, pParticles[iSlot], pParticles[iSlot].uv))
}

void EParticleManager::DrawRotatedQuadSprites(EParticleEmitterEntity* e, int iBlocks, int iVerts, int iSlot,
                                              uint32_t*& pdwPushOut) {
  const PARTICLEFULL* pParticles = e->m_pFullParticles;
  PARTICLE_QUAD_LOOP(ParticleQuads::PushRotated(pdwPush, pParticles[iSlot], nullptr))
}

void EParticleManager::DrawAnimatedRotatedQuadSprites(EParticleEmitterEntity* e, int iBlocks, int iVerts, int iSlot,
                                                      uint32_t*& pdwPushOut) {
  const PARTICLEANIM* pParticles = e->m_pAnimParticles;
  PARTICLE_QUAD_LOOP(ParticleQuads::PushRotated(pdwPush, pParticles[iSlot], pParticles[iSlot].uv))
}

namespace ParticleQuads {

// The axes of an oriented quad for the slot's orientation direction.
struct OrientedAxes {
  // The view direction serves plain oriented quads; gravity serves the other two cases in Get.
  EVec3 vView, vGravity;
  bool bDistribution, bOriented2;
  float fScaleX, fScaleY;

  // With a distribution, u is the long axis and is not normalised, so its length scales L. With
  // ORIENTED2, u is the normal N, and the width axis is A cross N, at right angles to both.
  // Otherwise u is the normalised long axis and the width axis comes from the view direction. A
  // distribution takes precedence over ORIENTED2.
  void Get(const PARTICLE& p, const EVec3& u, EVec3& W, EVec3& L) const {
    float w, l;
    OrientedHalfExtents(p.size, fScaleX, fScaleY, w, l);
    EVec3 A, R;
    if (bDistribution) {
      A = u;
      R = A.CalculateRightVector(vGravity);
    } else if (bOriented2) {
      EVec3 N = u;
      N.Normalize();
      A = N.CalculateRightVector(vGravity);
      R = A.Cross(N);
    } else {
      A = u;
      A.Normalize();
      R = A.CalculateRightVector(vView);
    }
    L = A * l;
    W = R * w;
  }
};

// Built once for a run, as view, gravity and scales do not vary by particle. Fixed directions
// stand in for a missing camera or missing physics.
OrientedAxes MakeOrientedAxes(EParticleEmitterEntity* e, EParticleDistribution* pDistribution, float fScaleX,
                              float fScaleY) {
  OrientedAxes axes;
  ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
  axes.vView = pCamera ? pCamera->GetViewVector() : EVec3(0.0f, 0.0f, 1.0f);
  axes.vGravity = e->GetPhysics() ? e->GetPhysics()->GetUltimateGravityDir() : EVec3(0.0f, -1.0f, 0.0f);
  axes.bDistribution = pDistribution != nullptr;
  axes.bOriented2 = e->GetFlag(kPARTICLEEMITTER_ORIENTED2);
  axes.fScaleX = fScaleX;
  axes.fScaleY = fScaleY;
  return axes;
}

// An emitter without an orientation array gets the zero vector instead of a read through null.
inline EVec3 SlotOrientation(const EVec3* pOrientations, int iSlot) {
  return pOrientations ? pOrientations[iSlot] : EVec3(0.0f, 0.0f, 0.0f);
}

// The half-axes of a rotated oriented quad.
inline void RotatedOrientedAxes(const PARTICLEFULL& p, const EVec3& vVelocity, bool bDistribution, const EVec3& u,
                                float fScaleX, float fScaleY, EVec3& W, EVec3& L) {
  float w, l;
  OrientedHalfExtents(p.size, fScaleX, fScaleY, w, l);
  // Without a distribution the quad starts flat in the xz plane, with y as its normal; TurnUpOnto
  // then swings that normal onto the motion, and u is not used.
  EVec3 a(1.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 1.0f);
  if (bDistribution) {
    a = u;
    b = u.CalculateRightVector(EVec3(0.0f, 1.0f, 0.0f));
  }
  // Rotations do not commute, so the order of these factors is part of the result.
  const EMat4 M = TurnUpOnto(vVelocity)
                      .Mul(MatrixRotateX(p.rot.x))
                      .Mul(MatrixRotateZ(p.rot.z))
                      .Mul(MatrixRotateY(p.rot.y));
  L = M.Mul3Vec3(a) * l;
  W = M.Mul3Vec3(b) * w;
}

}  // namespace ParticleQuads

void EParticleManager::DrawOrientedQuadSprites(EParticleEmitterEntity* e, int iBlocks, int iVerts, int iSlot,
                                               uint32_t*& pdwPushOut) {
  const ParticleQuads::OrientedAxes axes = ParticleQuads::MakeOrientedAxes(e, e->m_pDistribution, e->m_fScaleX,
                                                                           e->m_fScaleY);
  const PARTICLE* pParticles = e->m_pParticles;
  const EVec3* pOrientations = e->m_pOrientations;
  // Declared outside the loop macro because a comma outside parentheses would split its argument.
  // Get overwrites both for each particle.
  EVec3 W, L;
  PARTICLE_QUAD_LOOP(axes.Get(pParticles[iSlot], ParticleQuads::SlotOrientation(pOrientations, iSlot), W, L);
                     ParticleQuads::PushWorld(pdwPush, pParticles[iSlot], W, L, nullptr))
}

void EParticleManager::DrawAnimatedOrientedQuadSprites(EParticleEmitterEntity* e, int iBlocks, int iVerts, int iSlot,
                                                       uint32_t*& pdwPushOut) {
  const ParticleQuads::OrientedAxes axes = ParticleQuads::MakeOrientedAxes(e, e->m_pDistribution, e->m_fScaleX,
                                                                           e->m_fScaleY);
  const PARTICLEANIM* pParticles = e->m_pAnimParticles;
  const EVec3* pOrientations = e->m_pOrientations;
  EVec3 W, L;
  PARTICLE_QUAD_LOOP(axes.Get(pParticles[iSlot], ParticleQuads::SlotOrientation(pOrientations, iSlot), W, L);
                     ParticleQuads::PushWorld(pdwPush, pParticles[iSlot], W, L, pParticles[iSlot].uv))
}

void EParticleManager::DrawRotatedOrientedQuadSprites(EParticleEmitterEntity* e, int iBlocks, int iVerts, int iSlot,
                                                      uint32_t*& pdwPushOut) {
  const PARTICLEFULL* pParticles = e->m_pFullParticles;
  // Velocities sit in a separate array under the same slot numbers. DrawQuadSprites has already
  // checked that it exists.
  const PARTICLEMETAFULL* pMeta = e->m_pFullParticleMeta;
  const EVec3* pOrientations = e->m_pOrientations;
  const bool bDistribution = e->m_pDistribution != nullptr;
  EVec3 W, L;
  PARTICLE_QUAD_LOOP(ParticleQuads::RotatedOrientedAxes(pParticles[iSlot], pMeta[iSlot].vel, bDistribution,
                                                        ParticleQuads::SlotOrientation(pOrientations, iSlot),
                                                        e->m_fScaleX, e->m_fScaleY, W, L);
                     ParticleQuads::PushWorld(pdwPush, pParticles[iSlot], W, L, nullptr))
}

void EParticleManager::DrawAnimatedRotatedOrientedQuadSprites(EParticleEmitterEntity* e, int iBlocks, int iVerts,
                                                              int iSlot, uint32_t*& pdwPushOut) {
  const PARTICLEANIM* pParticles = e->m_pAnimParticles;
  // The animated records have their own velocity array, so this writer must not read the
  // full-particle one.
  const PARTICLEMETAANIM* pMeta = e->m_pAnimParticleMeta;
  const EVec3* pOrientations = e->m_pOrientations;
  const bool bDistribution = e->m_pDistribution != nullptr;
  EVec3 W, L;
  PARTICLE_QUAD_LOOP(ParticleQuads::RotatedOrientedAxes(pParticles[iSlot], pMeta[iSlot].vel, bDistribution,
                                                        ParticleQuads::SlotOrientation(pOrientations, iSlot),
                                                        e->m_fScaleX, e->m_fScaleY, W, L);
                     ParticleQuads::PushWorld(pdwPush, pParticles[iSlot], W, L, pParticles[iSlot].uv))
}

#undef PARTICLE_QUAD_LOOP

// Picks the writer by the emitter's three kind flags; other flags have no influence. Without a
// renderer, or with a count of zero or less, nothing is drawn.
void EParticleManager::DrawQuadSprites(EParticleEmitterEntity* e, int first, int count) {
  if (!e || count <= 0 || !g_pCurrentRenderer) return;
  const int iVerts = 4 * count;
  const int iBlocks = QuadSpriteBlocks(count);
  const uint32_t dwKind = e->m_dwFlags & (kPARTICLEEMITTER_ANIMATED | kPARTICLEEMITTER_ROTATED | kPARTICLEEMITTER_ORIENTED);
  // The records the chosen writer reads; an emitter without them has
  // nothing to draw.
  const bool bAnimated = (dwKind & kPARTICLEEMITTER_ANIMATED) != 0;
  const bool bRotated = (dwKind & kPARTICLEEMITTER_ROTATED) != 0;
  // Velocity is read only by the two writers that both rotate and orient, so only they need the
  // second array.
  const bool bTurned = bRotated && (dwKind & kPARTICLEEMITTER_ORIENTED);
  // Must come before BeginPush, since a return after it would leave the push without its EndPush.
  if (bAnimated ? (!e->m_pAnimParticles || (bTurned && !e->m_pAnimParticleMeta))
                : bRotated ? (!e->m_pFullParticles || (bTurned && !e->m_pFullParticleMeta)) : !e->m_pParticles)
    return;
  const unsigned dwWords = QuadSpritePushWords(count);
  uint32_t* const pdwBegin = g_pCurrentRenderer->BeginPush(kVBDRAWMODE_QUADLIST, dwWords);
  uint32_t* pdwPush = pdwBegin;
  switch (dwKind) {
    case 0: DrawNormalQuadSprites(e, iBlocks, iVerts, first, pdwPush); break;
    case kPARTICLEEMITTER_ANIMATED: DrawAnimatedQuadSprites(e, iBlocks, iVerts, first, pdwPush); break;
    case kPARTICLEEMITTER_ROTATED: DrawRotatedQuadSprites(e, iBlocks, iVerts, first, pdwPush); break;
    case kPARTICLEEMITTER_ORIENTED: DrawOrientedQuadSprites(e, iBlocks, iVerts, first, pdwPush); break;
    case kPARTICLEEMITTER_ANIMATED | kPARTICLEEMITTER_ROTATED:
      DrawAnimatedRotatedQuadSprites(e, iBlocks, iVerts, first, pdwPush);
      break;
    case kPARTICLEEMITTER_ANIMATED | kPARTICLEEMITTER_ORIENTED:
      DrawAnimatedOrientedQuadSprites(e, iBlocks, iVerts, first, pdwPush);
      break;
    case kPARTICLEEMITTER_ROTATED | kPARTICLEEMITTER_ORIENTED:
      DrawRotatedOrientedQuadSprites(e, iBlocks, iVerts, first, pdwPush);
      break;
    // Seven of the eight flag combinations are listed above, so this is the one with all three
    // set.
    default: DrawAnimatedRotatedOrientedQuadSprites(e, iBlocks, iVerts, first, pdwPush); break;
  }
  // Gets the words written and the words asked for, so the two can be compared before the buffer
  // is drawn.
  if (sm_pfnPushWatcher) sm_pfnPushWatcher(pdwBegin, pdwPush, dwWords);
  g_pCurrentRenderer->EndPush(pdwPush);
}
