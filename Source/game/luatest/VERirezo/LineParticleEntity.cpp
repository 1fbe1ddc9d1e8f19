// Line-particle emitters: the refresh cycle, the noise, lines and curves
// made of particles, and the soft variant's blend between two shapes.
#include "VERirezo/LineParticleEntity.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "DebugServer/TWConsole.h"
#include "Game/FrameClock.h"
#include "TWMath/Curve.h"
#include "TWMath/Random.h"

IMPLEMENT_ENTITY_CLASS(ELineParticleEntity, "ELineParticleEntity", EntityType_NameOnly, EParticleEmitterEntity)
IMPLEMENT_ENTITY_CLASS(ESoftLineParticleEntity, "ESoftLineParticleEntity", EntityType_NameOnly, ELineParticleEntity)

float fX1Frequency = 8.0f, fX2Frequency = 16.0f, fX3Frequency = 64.0f;
float fX1Amplitude = 1.0f, fX2Amplitude = 0.5f, fX3Amplitude = 0.4f;
float fXInvSumAmplitude = 1.0f / (1.0f + 0.5f + 0.4f);
int sg_iLineResolution = 10;
bool sg_bUseParticlesForLines = true;
bool g_bAmoebaCloud = false;
int g_iLineRestTime = 0;
int g_iLineMorphTime = 120;

namespace lineparticle {

const float kMIN_LINE = 0.00001f;
// More particles than any pool holds: a longer line is cut short by the
// pool anyway, and the count stays a safe integer.
const float kMOST_PARTICLES = 16777216.0f;
// A lifetime of 0 or less would have no inverse.
const float kSHORTEST_LIFE = 0.0001f;

inline uint32_t ChannelByte(float f) {
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 255;
  return (uint32_t)(f * 255.0f);
}

// Particles of a line of length fLength at the given spacing: 0 for a
// spacing that is not a positive number.
inline int ParticleCount(float fLength, float fSpacing) {
  const float c = fLength / fSpacing;
  if (!(c > 0.0f)) return 0;
  return c >= kMOST_PARTICLES ? (int)kMOST_PARTICLES : (int)c;
}

}  // namespace lineparticle

// ---------------------------------------------------------------------------
// Line entity

ELineParticleEntity::ELineParticleEntity(EDomain* pDomain, const char* szName)
    : EParticleEmitterEntity(pDomain, szName),
      m_fMinPeriod(1.0f / 60.0f),
      m_fMaxPeriod(1.0f / 60.0f),
      m_fPeriod(1.0f / 60.0f),
      m_fRefreshRate(59.999996f),
      m_fRefreshTimer(1.0f / 30.0f),
      m_fFrequency(1.0f),
      m_fAmplitude(1.0f),
      m_iPhase(g_RenderRand.rand() % 360),
      m_iShapeKind(0),
      m_iActiveWaveyShape(0),
      m_fParticleDensity(15.0f),
      m_uHighWaterMark(0),
      m_bSquare(false),
      m_bRealtime(false),
      m_iMorphStartFrame(0),
      m_iMorphSource(0),
      m_iMorphTarget(0) {}

// The slots are given back here, while the emitter still answers as a line
// emitter, so the manager's count of line particles drops with them.
ELineParticleEntity::~ELineParticleEntity() { FreeSlots(); }

float ELineParticleEntity::FrameSeconds(float fFrameMS) const {
  if (!AppClock()) return fFrameMS * 0.001f;
  if (GetEntityFlag(ENTITY_FULL_SIM_SPEED)) return AppClock()->GetRealDeltaTimeMS() * 0.001f;
  return AppClock()->GetSimDeltaTime();
}

void ELineParticleEntity::NewPeriod() {
  m_fPeriod = g_RenderRand.frand(m_fMinPeriod, m_fMaxPeriod);
  m_fRefreshRate = 1.0f / m_fPeriod;
}

void ELineParticleEntity::NoteHighWaterMark() {
  if (mNumActiveParticles > 0 && (uint32_t)mNumActiveParticles > m_uHighWaterMark)
    m_uHighWaterMark = (uint32_t)mNumActiveParticles;
}

void ELineParticleEntity::ProcessFrame(float fFrameMS) {
  m_fRefreshTimer += FrameSeconds(fFrameMS);
  if (m_fRefreshTimer >= m_fPeriod) {
    NewPeriod();
    m_fRefreshTimer = 0.0f;
  }
  EParticleEmitterEntity::ProcessFrame(fFrameMS);
  NoteHighWaterMark();
}

void ELineParticleEntity::ResetParticleEmitter() {
  killAllParticles();
  m_fRefreshTimer = 2.0f * m_fPeriod;
}

void ELineParticleEntity::DebugDumpInfo() {
  SingletonTWConsole::AddStringf("%s: line particles %d/%d (max %d)", GetName(), mNumActiveParticles, mMaxParticles,
                                 (int)m_uHighWaterMark);
}

// ---- Noise ----

float ELineParticleEntity::NoiseSine(float x, float fFrequency) const {
  const float v = x * fFrequency;
  // Only the truncated product modulo 360 matters; taking it in double
  // keeps huge and negative arguments inside the table. Below 2^62 the
  // whole number's remainder is fmod's, exactly, without the calls.
  int iTurn = 0;
  if (std::isfinite(v)) {
    // The conversion to a whole number truncates as truncf does.
    if (fabsf(v) < 4.6116860e18f) iTurn = (int)((int64_t)v % 360);
    else iTurn = (int)fmod((double)truncf(v), 360.0);
  }
  int i = (iTurn + m_iPhase % 360) % 360;
  if (i < 0) i += 360;
  return gSin[i];
}

float ELineParticleEntity::fakeRandFloat(float x, float fLow, float fHigh) const {
  const float s1 = NoiseSine(x, fX1Frequency), s2 = NoiseSine(x, fX2Frequency), s3 = NoiseSine(x, fX3Frequency);
  const float S = (s1 * fX1Amplitude + s2 * fX2Amplitude + s3 * fX3Amplitude) * fXInvSumAmplitude;
  return fLow + (S + 1.0f) * 0.5f * (fHigh - fLow);
}

EVec3 ELineParticleEntity::fakeRandVec3(float x, float fScale) const {
  const float s1 = NoiseSine(x, fX1Frequency), s2 = NoiseSine(x, fX2Frequency), s3 = NoiseSine(x, fX3Frequency);
  const float inv = fXInvSumAmplitude;
  const float X = (s1 * fX1Amplitude + s2 * fX2Amplitude + s3 * fX3Amplitude) * inv;
  const float Y = (s1 * fX2Amplitude + s2 * fX3Amplitude + s3 * fX1Amplitude) * inv;
  const float Z = (s1 * fX3Amplitude + s2 * fX2Amplitude + s3 * fX1Amplitude) * inv;
  return EVec3(X, Y, Z) * fScale;
}

// ---- Lines to particles ----

uint32_t ELineParticleEntity::LineColor(const EVec4* pColor, bool& bRandom) const {
  bRandom = false;
  if (pColor)
    return lineparticle::ChannelByte(pColor->w) << 24 | lineparticle::ChannelByte(pColor->x) << 16 |
           lineparticle::ChannelByte(pColor->y) << 8 | lineparticle::ChannelByte(pColor->z);
  if (GetFlag(kPARTICLEEMITTER_STARTCOLOR)) return m_dwStartColor;
  bRandom = true;
  return 0;
}

void ELineParticleEntity::PlaceLineParticle(const EVec3& vPosition, float fWidth, uint32_t dwColor, bool bRandom) {
  // activateParticle's work in line (lines place hundreds of particles at
  // a time): the slot after the newest, round the ring, with a subtraction
  // in place of the division while the oldest lies inside the ring.
  if (mNumActiveParticles >= mMaxParticles || !m_pSlotBase) return;
  PARTICLE* p = nullptr;
  PARTICLEMETA* m = nullptr;
  if (mFirstActiveParticle >= 0 && mFirstActiveParticle < mMaxParticles && mNumActiveParticles >= 0) {
    int iSlot = mFirstActiveParticle + mNumActiveParticles;
    if (iSlot >= mMaxParticles) iSlot -= mMaxParticles;
    p = GetParticle(iSlot);
    m = GetParticleMeta(iSlot);
    ++mNumActiveParticles;
  } else if (!activateParticle(p, m)) {
    return;
  }
  m->vel = EVec3(0.0f, 0.0f, 0.0f);
  p->pos = vPosition;
  float t = g_RenderRand.frand(m_fMinParticleLifetime, 2.0f * m_fMaxParticleLifetime);
  if (!(t > 0.0f)) t = -t;
  if (!(t > 0.0f)) t = lineparticle::kSHORTEST_LIFE;
  m->timeRemaining = t;
  m->invLifetime = 1.0f / t;
  m->hTexture = m_hTexture;
  p->size = fWidth;
  p->color = bRandom ? ((uint32_t)g_RenderRand.rand() | 0xFF000000u) : dwColor;
  m->flags &= ~kPARTICLE_NEW;
}

namespace lineparticle {

typedef float Floats __attribute__((vector_size(16)));
typedef uint32_t Words __attribute__((vector_size(16)));

// A run writes a particle's position and colour, and its meta's velocity
// and texture, with one store each.
static_assert(offsetof(PARTICLE, pos) == 0 && offsetof(PARTICLE, color) == 12, "particle layout");
static_assert(offsetof(PARTICLEMETA, vel) == 0 && offsetof(PARTICLEMETA, hTexture) == 12, "particle meta layout");

// A run's lives made good (a life of 0 or less turned round, then the
// shortest) and their inverses, four at a time with the same steps.
inline void LivesAndInverses(float* pLife, float* pInv, int n) {
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    Floats t;
    memcpy(&t, pLife + k, sizeof(t));
    t = t > 0.0f ? t : -t;
    t = t > 0.0f ? t : kSHORTEST_LIFE;
    const Floats inv = 1.0f / t;
    memcpy(pLife + k, &t, sizeof(t));
    memcpy(pInv + k, &inv, sizeof(inv));
  }
  for (; k < n; ++k) {
    float t = pLife[k];
    if (!(t > 0.0f)) t = -t;
    if (!(t > 0.0f)) t = kSHORTEST_LIFE;
    pLife[k] = t;
    pInv[k] = 1.0f / t;
  }
}

// n particles of a line in the slots from pSlot and pMeta on: the k-th at
// from + along * (k0 + k) (k counted in a float, exact so far below 2^24,
// lane by lane as EVec3 works it out; the fourth lanes of from and along
// are 0, so the fourth lane of the sum is +0 and the colour's bits are put
// over it) with its size w (growing by dw after each with bTaper), zero
// velocity and the texture, its life and inverse, no longer new.
template <bool bTaper>
inline void WriteRun(uint8_t* pSlot, size_t uSlotStride, uint8_t* pMeta, size_t uMetaStride, int n, Floats from,
                     Floats along, float k0, float& w, float dw, Words colorLane, Words metaHead, const float* pLife,
                     const float* pInv) {
  Floats k = {k0, k0, k0, k0};
  const Floats one = {1.0f, 1.0f, 1.0f, 1.0f};
  float fw = w;
  auto write = [&](uint8_t* pS, uint8_t* pM, Floats at, int j) {
    const Words head = (Words)(from + along * at) | colorLane;
    memcpy(pS, &head, sizeof(head));
    memcpy(pS + offsetof(PARTICLE, size), &fw, sizeof(fw));
    memcpy(pM, &metaHead, sizeof(metaHead));
    memcpy(pM + offsetof(PARTICLEMETA, timeRemaining), pLife + j, sizeof(float));
    memcpy(pM + offsetof(PARTICLEMETA, invLifetime), pInv + j, sizeof(float));
    ((PARTICLEMETA*)pM)->flags &= ~kPARTICLE_NEW;
    if (bTaper) fw += dw;
  };
  // Two at a time, then the last one.
  int j = 0;
  for (; j + 2 <= n; j += 2) {
    write(pSlot, pMeta, k, j);
    write(pSlot + uSlotStride, pMeta + uMetaStride, k + one, j + 1);
    k += one + one;
    pSlot += 2 * uSlotStride;
    pMeta += 2 * uMetaStride;
  }
  if (j < n) write(pSlot, pMeta, k, j);
  w = fw;
}

}  // namespace lineparticle

void ELineParticleEntity::PlaceLineRun(const EVec3& vFrom, const EVec3& step, int count, float fWidth, float dw,
                                       bool bTaper, uint32_t dwColor, bool bRandom) {
  // Lines of one colour with the ring in order place their particles in
  // runs. Otherwise one by one.
  if (!bRandom && RingInOrder()) {
    const LinePiece piece = {vFrom, step, count};
    PlaceLinePieces(&piece, 1, fWidth, dw, bTaper, dwColor);
    return;
  }
  float w = fWidth;
  for (int k = 0; k < count; ++k) {
    if (mNumActiveParticles >= mMaxParticles) return;
    PlaceLineParticle(vFrom + step * (float)k, w, dwColor, bRandom);
    if (bTaper) w += dw;
  }
}

void ELineParticleEntity::PlaceLinePieces(const LinePiece* pPieces, int nPieces, float fWidth, float dw, bool bTaper,
                                          uint32_t dwColor) {
  // As many particles as the pieces ask for and the pool holds, in order.
  const int nRoom = mMaxParticles - mNumActiveParticles;
  int nTotal = 0;
  for (int i = 0; i < nPieces && nTotal < nRoom; ++i)
    nTotal += pPieces[i].count < nRoom - nTotal ? pPieces[i].count : nRoom - nTotal;
  if (nTotal <= 0) return;
  int iSlot = mFirstActiveParticle + mNumActiveParticles;
  if (iSlot >= mMaxParticles) iSlot -= mMaxParticles;
  const lineparticle::Words metaHead = {0u, 0u, 0u, m_hTexture};  // zero velocity, the texture
  const lineparticle::Words colorLane = {0u, 0u, 0u, dwColor};
  const size_t uSlotStride = m_uSlotStride, uMetaStride = m_uMetaStride;
  // The lives are drawn in batches, the same numbers in the same order as
  // one at a time; each batch is written as runs that stop at a piece's
  // end and at the ring's end.
  const int kBATCH = 1024;
  float aLife[kBATCH], aInv[kBATCH];
  int iPiece = 0, k = 0;  // the next particle: the k-th of piece iPiece
  float w = fWidth;
  for (int nPlaced = 0; nPlaced < nTotal;) {
    const int nBatch = nTotal - nPlaced < kBATCH ? nTotal - nPlaced : kBATCH;
    g_RenderRand.frands(aLife, nBatch, m_fMinParticleLifetime, 2.0f * m_fMaxParticleLifetime);
    lineparticle::LivesAndInverses(aLife, aInv, nBatch);
    for (int l = 0; l < nBatch;) {
      while (k == pPieces[iPiece].count) {
        ++iPiece;
        k = 0;
        w = fWidth;
      }
      int n = pPieces[iPiece].count - k;
      if (n > nBatch - l) n = nBatch - l;
      if (n > mMaxParticles - iSlot) n = mMaxParticles - iSlot;
      const EVec3& vFrom = pPieces[iPiece].from;
      const EVec3& step = pPieces[iPiece].step;
      const lineparticle::Floats from = {vFrom.x, vFrom.y, vFrom.z, 0.0f};
      const lineparticle::Floats along = {step.x, step.y, step.z, 0.0f};
      uint8_t* pSlot = (uint8_t*)GetParticle(iSlot);
      uint8_t* pMeta = (uint8_t*)GetParticleMeta(iSlot);
      if (bTaper)
        lineparticle::WriteRun<true>(pSlot, uSlotStride, pMeta, uMetaStride, n, from, along, (float)k, w, dw,
                                     colorLane, metaHead, aLife + l, aInv + l);
      else
        lineparticle::WriteRun<false>(pSlot, uSlotStride, pMeta, uMetaStride, n, from, along, (float)k, w, dw,
                                      colorLane, metaHead, aLife + l, aInv + l);
      k += n;
      l += n;
      iSlot += n;
      if (iSlot == mMaxParticles) iSlot = 0;
    }
    nPlaced += nBatch;
  }
  mNumActiveParticles += nTotal;
}

void ELineParticleEntity::SetParticleForLine(const EVec3& vPosition, float fWidth, const EVec4* pColor) {
  bool bRandom;
  const uint32_t dwColor = LineColor(pColor, bRandom);
  PlaceLineParticle(vPosition, fWidth, dwColor, bRandom);
}

bool ELineParticleEntity::LineSteps(const EVec3& vFrom, const EVec3& vTo, float fWidth, int& count,
                                    EVec3& step) const {
  if (!(fWidth > 0.0f)) return false;
  const EVec3 d = vTo - vFrom;
  const float L = d.Length();
  count = lineparticle::ParticleCount(L, fWidth / m_fParticleDensity);
  if (count == 0) {
    if (!(L >= lineparticle::kMIN_LINE)) return false;
    count = 1;
  }
  step = d * (1.0f / (float)count);
  return true;
}

void ELineParticleEntity::AddLine(const EVec3& vFrom, const EVec3& vTo, float fWidth, const EVec4* pColor) {
  int count = 0;
  EVec3 step;
  if (!LineSteps(vFrom, vTo, fWidth, count, step)) return;
  bool bRandom;
  const uint32_t dwColor = LineColor(pColor, bRandom);
  PlaceLineRun(vFrom, step, count, fWidth, 0.0f, false, dwColor, bRandom);
}

void ELineParticleEntity::AddLine(const EVec3& vFrom, const EVec3& vTo, float fStartWidth, float fEndWidth,
                                  const EVec4* pColor) {
  const float fMean = (fStartWidth + fEndWidth) * 0.5f;
  if (!(fMean > 0.0f)) return;
  const EVec3 d = vTo - vFrom;
  int count = lineparticle::ParticleCount(d.Length(), fMean / m_fParticleDensity);
  if (count == 0) count = 1;
  const EVec3 step = d * (1.0f / (float)count);
  const float dw = (fEndWidth - fStartWidth) / (float)count;
  bool bRandom;
  const uint32_t dwColor = LineColor(pColor, bRandom);
  PlaceLineRun(vFrom, step, count, fStartWidth, dw, true, dwColor, bRandom);
}

void ELineParticleEntity::DrawLine(const EVec3* pPoints, int iCount, const EVec4& vColor) {
  for (int i = 0; i + 1 < iCount; ++i) AddLine(pPoints[i], pPoints[i + 1], m_fParticleMinSize, &vColor);
  m_byState |= kSTATE_SimulateNext;
}

void ELineParticleEntity::DrawCurveSeg(const EPositionCurveSegment& seg, int iPieces, EVec4 vColor, float fStartWidth,
                                       float fEndWidth) {
  if (iPieces < 1) return;
  const float dt = 1.0f / (float)iPieces;
  const float dw = (fEndWidth - fStartWidth) / (float)iPieces;
  EVec3 vPrev = seg.Evaluate(0.0f);
  float w = fStartWidth;
  for (int k = 1; k <= iPieces; ++k) {
    const EVec3 vNext = seg.Evaluate((float)k * dt);
    AddLine(vPrev, vNext, w, w + dw, &vColor);
    vPrev = vNext;
    w += dw;
  }
}

void ELineParticleEntity::DrawCurve(const EVec3* pPoints, int iCount, int iPiecesPerSpan, const EVec4& vColor,
                                    const int* piPointFlags, const float* pfWidths) {
  for (int i = 1; i <= iCount - 3; ++i) {
    EPositionCurveSegment seg;
    if (!piPointFlags) {
      seg.InitCatmullRom(&pPoints[i - 1]);
      DrawCurveSeg(seg, iPiecesPerSpan, vColor, m_fParticleMinSize, m_fParticleMinSize);
      continue;
    }
    if (piPointFlags[i + 1] != 0) continue;  // the pen is lifted
    if ((pPoints[i + 1] - pPoints[i]).LengthSquared() <= 1e-10f) continue;
    const EVec3 keys[4] = {piPointFlags[i] == 1 ? pPoints[i] : pPoints[i - 1], pPoints[i], pPoints[i + 1],
                           piPointFlags[i + 2] == 1 ? pPoints[i + 1] : pPoints[i + 2]};
    seg.InitKochanekBartels(keys, piPointFlags[i] != 0 ? -1.0f : 0.0f, 0.0f, 0.0f);
    const float w0 = pfWidths ? pfWidths[i] : m_fParticleMinSize;
    const float w1 = pfWidths ? pfWidths[i + 1] : m_fParticleMinSize;
    DrawCurveSeg(seg, iPiecesPerSpan, vColor, w0, w1);
  }
}

void ELineParticleEntity::DrawWaveyLine(const EMat4& mTransform, const EVec3& vFrom, const EVec3& vTo, int iSegments,
                                        float fNoise, const EVec4* pColor) {
  if (!sg_bUseParticlesForLines) {
    DrawWaveyLineShape(mTransform, vFrom, vTo, iSegments, fNoise, pColor);
    return;
  }
  if (fNoise < 0.0f && iSegments <= kMOST_GATHERED_SEGMENTS) {
    DrawWaveyLines(mTransform, &vFrom, &vTo, 1, iSegments, fNoise, pColor);
    return;
  }
  WakeUp(true);
  const bool bDeterministic = fNoise < 0.0f;
  if (bDeterministic) fNoise = -fNoise;
  const float tms = AppClock() ? (float)AppClock()->GetSimElapsedTimeMS() : 0.0f;
  const EVec3 d = vTo - vFrom;
  EVec3 vPrev = vFrom;
  float t = 0.0f;
  for (int i = 1; i < iSegments; ++i) {
    const float inv = 1.0f / (float)iSegments;
    t += inv;
    EVec3 vOffset;
    if (bDeterministic) {
      vOffset = fakeRandVec3((float)i * inv * 65.0f + tms, fNoise);
    } else {
      const float x = g_RenderRand.frand(-fNoise, fNoise);
      const float y = g_RenderRand.frand(-fNoise, fNoise);
      vOffset = EVec3(x, y, g_RenderRand.frand(-fNoise, fNoise));
    }
    const EVec3 vPoint = vFrom + d * t + vOffset;
    AddLine(vPrev, vPoint, m_fParticleMinSize, pColor);
    vPrev = vPoint;
  }
  AddLine(vPrev, vTo, m_fParticleMinSize, pColor);
}

void ELineParticleEntity::DrawWaveyLines(const EMat4& mTransform, const EVec3* apFrom, const EVec3* apTo, int nLines,
                                         int iSegments, float fNoise, const EVec4* pColor) {
  if (!sg_bUseParticlesForLines || !(fNoise < 0.0f) || iSegments > kMOST_GATHERED_SEGMENTS) {
    for (int i = 0; i < nLines; ++i) DrawWaveyLine(mTransform, apFrom[i], apTo[i], iSegments, fNoise, pColor);
    return;
  }
  if (nLines <= 0) return;
  WakeUp(true);
  // Noise from the sine table draws no random numbers and depends only on
  // the point's index and the time: every line has the same offsets, and
  // all the pieces can be found before any particle is placed (their square
  // roots and divisions then overlap), the particles following piece by
  // piece, their lives drawn in the same order as AddLine's.
  fNoise = -fNoise;
  const float tms = AppClock() ? (float)AppClock()->GetSimElapsedTimeMS() : 0.0f;
  float aT[kMOST_GATHERED_SEGMENTS];
  EVec3 aOffset[kMOST_GATHERED_SEGMENTS];
  float t = 0.0f;
  for (int i = 1; i < iSegments; ++i) {
    const float inv = 1.0f / (float)iSegments;
    t += inv;
    aT[i] = t;
    aOffset[i] = fakeRandVec3((float)i * inv * 65.0f + tms, fNoise);
  }
  const float fWidth = m_fParticleMinSize;
  bool bRandom;
  const uint32_t dwColor = LineColor(pColor, bRandom);
  const bool bRuns = !bRandom && RingInOrder();
  // Pieces are gathered up to a batch, whose particles are then placed.
  enum { kPIECES = 64 };
  LinePiece aPieces[kPIECES];
  int nPieces = 0;
  auto flush = [&]() {
    if (bRuns) {
      PlaceLinePieces(aPieces, nPieces, fWidth, 0.0f, false, dwColor);
    } else {
      for (int i = 0; i < nPieces; ++i)
        PlaceLineRun(aPieces[i].from, aPieces[i].step, aPieces[i].count, fWidth, 0.0f, false, dwColor, bRandom);
    }
    nPieces = 0;
  };
  auto piece = [&](const EVec3& a, const EVec3& b) {
    LinePiece& p = aPieces[nPieces];
    if (!LineSteps(a, b, fWidth, p.count, p.step)) return;
    p.from = a;
    if (++nPieces == kPIECES) flush();
  };
  for (int k = 0; k < nLines; ++k) {
    const EVec3& vFrom = apFrom[k];
    const EVec3 d = apTo[k] - vFrom;
    EVec3 vPrev = vFrom;
    for (int i = 1; i < iSegments; ++i) {
      const EVec3 vPoint = vFrom + d * aT[i] + aOffset[i];
      piece(vPrev, vPoint);
      vPrev = vPoint;
    }
    piece(vPrev, apTo[k]);
  }
  if (nPieces) flush();
}

// ---------------------------------------------------------------------------
// Soft line entity

namespace softline {

// Eight points on a loop between two radii, closed as a ten-point curve.
void Ring(EVec3* p, float fLow, float fHigh) {
  const float kStep = 6.2831855f / 7.0f;
  float a = 0.0f;
  for (int k = 1; k <= 8; ++k) {
    a += kStep;
    const float r = g_RenderRand.frand(fLow, fHigh);
    p[k] = EVec3(sinf(a) * r, cosf(a) * r, 0.0f);
  }
  p[0] = p[7];
  p[8] = p[1];
  p[9] = p[2];
}

// n + 1 points from one end to the other, the inner ones jittered and
// always short of the end.
void JitteredLine(EVec3* p, int n, const EVec3& vFrom, const EVec3& vTo, float fNoise) {
  const EVec3 d = vTo - vFrom;
  const float fHalf = 0.5f / (float)n;
  float t = 0.0f;
  p[0] = vFrom;
  for (int k = 1; k <= n - 1; ++k) {
    t += g_RenderRand.frand(fHalf, 3.0f * fHalf);
    const float fMost = 1.0f - (float)(n - k) * fHalf;
    if (t > fMost) t = fMost;
    const float x = g_RenderRand.frand(-fNoise, fNoise);
    const float y = g_RenderRand.frand(-fNoise, fNoise);
    const float z = g_RenderRand.frand(-fNoise, fNoise);
    p[k] = vFrom + d * t + EVec3(x, y, z);
  }
  p[n] = vTo;
}

}  // namespace softline

ESoftLineParticleEntity::ESoftLineParticleEntity(EDomain* pDomain, const char* szName)
    : ELineParticleEntity(pDomain, szName),
      m_pCurvePoints{nullptr, nullptr, nullptr},
      m_iNumPoints(0),
      m_piPointFlags(nullptr),
      m_bActive(false),
      m_bArrived(false) {
  m_fMinPeriod = m_fMaxPeriod = 0.2f;
  m_fRefreshRate = 5.0f;
  m_fRefreshTimer = 0.3f;
  m_bRealtime = false;
}

ESoftLineParticleEntity::~ESoftLineParticleEntity() { FreeCurvePoints(); }

void ESoftLineParticleEntity::FreeCurvePoints() {
  for (EVec3*& p : m_pCurvePoints) {
    delete[] p;
    p = nullptr;
  }
  m_iNumPoints = 0;
}

void ESoftLineParticleEntity::AllocateCurvePoints(int n) {
  FreeCurvePoints();
  for (EVec3*& p : m_pCurvePoints) p = new EVec3[n];
  m_iNumPoints = n;
}

void ESoftLineParticleEntity::SwapShapes() {
  EVec3* p = m_pCurvePoints[0];
  m_pCurvePoints[0] = m_pCurvePoints[1];
  m_pCurvePoints[1] = p;
}

void ESoftLineParticleEntity::DrawWaveyCircle(const EMat4& mTransform, float fRadius, const EVec4&) {
  WakeUp(true);
  const float p = m_fRefreshTimer * m_fRefreshRate;
  m_mShapeTransform = mTransform;
  if (m_bActive && !m_bArrived && p <= 1.0f) return;
  m_iShapeKind = 2;
  bool bFresh = !m_bActive;
  m_bActive = true;
  // Arrays of another length (left by a line) are replaced: the old
  // target is no shape of a ring.
  if (m_iNumPoints != 10) {
    AllocateCurvePoints(10);
    bFresh = true;
  }
  softline::Ring(m_pCurvePoints[0], 0.8f * fRadius, 1.2f * fRadius);
  if (bFresh) softline::Ring(m_pCurvePoints[1], fRadius - 5.0f, fRadius + 5.0f);
  else SwapShapes();
  m_bArrived = false;
}

void ESoftLineParticleEntity::DrawWaveyLine(const EMat4& mTransform, EVec3& vFrom, EVec3& vTo, int iSegments,
                                            float fNoise, const EVec4*) {
  WakeUp(true);
  const float p = m_fRefreshTimer * m_fRefreshRate;
  SetEntityFlag(ENTITY_NOSIMULATE, false);
  m_mShapeTransform = mTransform;
  if (m_bActive && !m_bArrived && p <= 1.0f) return;
  m_iShapeKind = 1;
  bool bFresh = !m_bActive;
  m_bActive = true;
  // A line has at least its two ends.
  const int n = iSegments < 1 ? 1 : iSegments;
  if (m_iNumPoints != n + 1) {
    AllocateCurvePoints(n + 1);
    bFresh = true;
  }
  softline::JitteredLine(m_pCurvePoints[0], n, vFrom, vTo, fNoise);
  if (bFresh) softline::JitteredLine(m_pCurvePoints[1], n, vFrom, vTo, fNoise);
  else SwapShapes();
  m_fRefreshRate = 1.0f / g_RenderRand.frand(m_fMinPeriod, m_fMaxPeriod);
  m_fRefreshTimer = 0.0f;
  m_bArrived = false;
}

void ESoftLineParticleEntity::ProcessFrame(float fFrameMS) {
  if (m_bActive && !m_bArrived) {
    killAllParticles();
    m_fRefreshTimer += FrameSeconds(fFrameMS);
    float p = m_fRefreshTimer * m_fRefreshRate;
    if (p > 1.0f) {
      p = 1.0f;
      m_bArrived = true;
    }
    if (m_fRefreshTimer >= m_fPeriod) {
      NewPeriod();
      m_fRefreshTimer = 0.0f;
    }
    for (int k = 0; k < m_iNumPoints; ++k)
      m_pCurvePoints[2][k] = m_mShapeTransform.MulVec3(m_pCurvePoints[1][k] * p + m_pCurvePoints[0][k] * (1.0f - p));
    if (m_iShapeKind == 1)
      DrawLine(m_pCurvePoints[2], m_iNumPoints, EVec4(1.0f, 1.0f, 1.0f, 1.0f));
    else if (m_iShapeKind == 2)
      DrawCurve(m_pCurvePoints[2], m_iNumPoints, sg_iLineResolution, GetStartColor(), m_piPointFlags, nullptr);
  }
  EParticleEmitterEntity::ProcessFrame(fFrameMS);
  NoteHighWaterMark();
}

void ESoftLineParticleEntity::Deactivate() {
  m_bActive = false;
  ResetParticleEmitter();
}
