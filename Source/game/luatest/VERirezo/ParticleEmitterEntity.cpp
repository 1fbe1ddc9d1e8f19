// Particle emitters: construction, slot allocation and the settings.
#include "VERirezo/ParticleEmitterEntity.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "DebugServer/TWConsole.h"
#include "TWGraphics/Color.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/ParticleDistribution.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/Physics.h"

// Sets up particle emitters, sizes their slot storage and keeps dependent settings in step. The
// flags decide which of three record variants SetMaxParticles allocates, so a setter that changes
// the animated or rotated flag sets it first and then reallocates, which drops the live particles.
// While the emitter is in the released state no slots are allocated and a requested count is only
// remembered. Colour and size are held twice, as plain start and end values and as a list of
// stages with differences between neighbours. Slot and emitter totals are shared through static
// counters in EParticleManager, so each allocation needs a matching subtraction.
IMPLEMENT_ENTITY_CLASS(EParticleEmitterEntity, "EntityType_ParticleEmitter", EntityType_ParticleEmitter, EEntity)
IMPLEMENT_ENTITY_CLASS(EParticleAffectorEntity, "EntityType_ParticleAffector", EntityType_ParticleAffector, EEntity)

float gSin[361];
float gCos[361];
EVec4 EParticleDistribution::m_vDebugRenderColor(1.0f, 0.5f, 0.5f, 1.0f);

namespace ParticleSetup {

// Shared by all emitters: the first InitEntity fills both tables and later ones skip the work.
bool s_bTablesFilled = false;

// Colour components from scripts may lie outside 0 to 1.
inline float Clamp01(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }
// Clamping comes before packing, so 1.5 is packed as 1 and -0.2 as 0. NaN also becomes 0, because
// it fails the first comparison in Clamp01.
inline uint32_t PackClamped(float r, float g, float b, float a) {
  return ColorFloatToRGBA(Clamp01(r), Clamp01(g), Clamp01(b), Clamp01(a));
}
// Adding 0.5 rounds to the nearest byte instead of truncating: 0.5 gives 127.5 + 0.5 = 128, and
// 1.0 gives 255.
inline uint32_t AlphaByte(float a) { return (uint32_t)(Clamp01(a) * 255.0f + 0.5f); }

}  // namespace ParticleSetup

// Allocates nothing. The emitter starts in the released state, so a SetMaxParticles call at this
// point only stores its count.
EParticleEmitterEntity::EParticleEmitterEntity(EDomain* pDomain, const char* szName)
    : EEntity(pDomain, szName),
      m_nQueuedFrame(-1),
      m_pParticles(nullptr),
      m_pFullParticles(nullptr),
      m_pAnimParticles(nullptr),
      m_pParticleMeta(nullptr),
      m_pFullParticleMeta(nullptr),
      m_pAnimParticleMeta(nullptr),
      m_pOrientations(nullptr),
      m_nActiveStage(0),
      m_vLastPosition(0.0f, 0.0f, 0.0f),
      mMaxParticles(0),
      mNumActiveParticles(0),
      mFirstActiveParticle(0),
      m_fParticlesToEmit(0.0f),
      m_hTexture(0),
      m_hDepthTexture(0),
      m_pTexAnimInfo(nullptr),
      m_fMinConeAngle(0.0f),
      m_fMaxConeAngle(3.1415927f),
      m_fMaxStartOffset(0.0f),
      m_fMinParticleSpeed(10.0f),
      m_fMaxParticleSpeed(10.0f),
      m_fParticleMinSize(8.0f),
      m_fParticleMaxSize(8.0f),
      m_fParticleStartSize(1.0f),
      m_fParticleEndSize(1.0f),
      m_fParticleSizeDelta(0.0f),
      m_dwStartColor(0xFFFFFFFFu),
      m_dwEndColor(0xFFFFFFFFu),
      m_dwColorDelta(0),
      m_fMinParticlesPerSec(1.0f),
      m_fMaxParticlesPerSec(1.0f),
      m_fMinParticleLifetime(1.0f),
      m_fMaxParticleLifetime(1.0f),
      m_vMinDegreesPerSec(0.0f, 0.0f, 0.0f),
      m_vMaxDegreesPerSec(0.0f, 0.0f, 0.0f),
      m_dwFlags(0),
      m_byState(kSTATE_Released),
      m_eBlendMode(3),
      m_fGroundHeight(0.0f),
      m_fBounceFactor(0.5f),
      m_fNextLazyUpdate(0.0f),
      m_Box(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f)),
      m_pDistribution(nullptr),
      m_vParticleForce(0.0f, 0.0f, 0.0f),
      m_fScaleX(0.0f),
      m_fScaleY(0.0f),
      m_vMaterialColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_pParentEmitter(nullptr),
      m_pSortBuddy(nullptr),
      m_nDeferredMaxParticles(0),
      m_pSlotBase(nullptr),
      m_pMetaBase(nullptr),
      m_uSlotStride(sizeof(PARTICLE)),
      m_uMetaStride(sizeof(PARTICLEMETA)),
      m_bCounted(false) {}

// At most one of the three particle arrays is set, so at most one variant counter is reduced. The
// emitter owns its distribution and its texture-animation record and deletes both here.
EParticleEmitterEntity::~EParticleEmitterEntity() {
  if (m_pParticles) EParticleManager::m_iNumNormalParticles -= mMaxParticles;
  else if (m_pFullParticles) EParticleManager::m_iNumFullParticles -= mMaxParticles;
  else if (m_pAnimParticles) EParticleManager::m_iNumAnimatedParticles -= mMaxParticles;
  delete[] m_pParticles;
  delete[] m_pFullParticles;
  delete[] m_pAnimParticles;
  delete[] m_pParticleMeta;
  delete[] m_pFullParticleMeta;
  delete[] m_pAnimParticleMeta;
  delete[] m_pOrientations;
  delete m_pTexAnimInfo;
  delete m_pDistribution;
  // Only an emitter that went through InitEntity was added to the total, so one destroyed before
  // that must not be subtracted.
  if (m_bCounted) EParticleManager::m_iNumEmitters -= 1;
}

void EParticleEmitterEntity::InitEntity(EDomain* pDomain) {
  EEntity::InitEntity(pDomain);
  SetEntityFlag(ENTITY_NOSIMULATE, true);
  if (EPhysics* pPhysics = GetPhysics()) {
    pPhysics->SetFlag(PHYSICS_COLLIDER | PHYSICS_COLLIDEE, false);
    pPhysics->SetFlag(PHYSICS_NOPHYSICS, true);
  }
  m_aStages.GrowTo(2, true);
  // Zeroing gives both stages zero differences and durations; the loop below then sets the colour
  // and size.
  memset(m_aStages.GetData(), 0, sizeof(EParticleStage) * 2);
  for (int i = 0; i < 2; ++i) {
    m_aStages[i].color = 0xFFFFFFFFu;
    m_aStages[i].size = m_fParticleMinSize;
  }
  // With two stages the whole life is spent going from the first to the second, hence a share of
  // 1.
  m_aStages[1].duration = 1.0f;
  m_nActiveStage = 0;
  // Assigns rather than adds, so flags set before InitEntity are lost.
  m_dwFlags = kPARTICLEEMITTER_ACTIVE;
  if (!ParticleSetup::s_bTablesFilled) {
    // The upper bound is inclusive, so an index of exactly 360 is valid. The factor is pi / 180,
    // degrees to radians.
    for (int i = 0; i <= 360; ++i) {
      gSin[i] = sinf((float)i * 0.017453292f);
      gCos[i] = cosf((float)i * 0.017453292f);
    }
    ParticleSetup::s_bTablesFilled = true;
  }
  // Keeps a repeated InitEntity from counting the same emitter twice.
  if (!m_bCounted) {
    EParticleManager::m_iNumEmitters += 1;
    m_bCounted = true;
  }
}

// Subtracts mMaxParticles from the counters, so it must run while that still holds the size of the
// arrays being freed. It leaves mMaxParticles itself to the caller.
void EParticleEmitterEntity::FreeSlots() {
  if (m_pParticles) EParticleManager::m_iNumNormalParticles -= mMaxParticles;
  else if (m_pFullParticles) EParticleManager::m_iNumFullParticles -= mMaxParticles;
  else if (m_pAnimParticles) EParticleManager::m_iNumAnimatedParticles -= mMaxParticles;
  // Line emitters are counted twice on purpose of bookkeeping: once under their record variant and
  // once in the line total, as SetMaxParticles adds them.
  if ((m_pParticles || m_pFullParticles || m_pAnimParticles) && IsLineEmitter())
    EParticleManager::m_iNumLineParticles -= mMaxParticles;
  delete[] m_pParticles;
  delete[] m_pFullParticles;
  delete[] m_pAnimParticles;
  delete[] m_pParticleMeta;
  delete[] m_pFullParticleMeta;
  delete[] m_pAnimParticleMeta;
  delete[] m_pOrientations;
  m_pParticles = nullptr;
  m_pFullParticles = nullptr;
  m_pAnimParticles = nullptr;
  m_pParticleMeta = nullptr;
  m_pFullParticleMeta = nullptr;
  m_pAnimParticleMeta = nullptr;
  m_pOrientations = nullptr;
  m_pSlotBase = m_pMetaBase = nullptr;
}

// Replaces the slot arrays with n fresh slots of the variant the current flags ask for. The live
// particles are lost, even when n is unchanged.
void EParticleEmitterEntity::SetMaxParticles(int n) {
  if (m_byState & kSTATE_Released) {
    // The count is stored unchecked; a negative value is only raised to 0 on the allocating path
    // below.
    m_nDeferredMaxParticles = n;
    return;
  }
  FreeSlots();
  if (n < 0) n = 0;
  if (n > 0) {
    // Animated is tested before rotated because the animated record derives from the full one and
    // so also carries a rotation.
    if (m_dwFlags & kPARTICLEEMITTER_ANIMATED) {
      m_pAnimParticles = new PARTICLEANIM[n];
      m_pAnimParticleMeta = new PARTICLEMETAANIM[n];
      // Base and stride let GetParticle address any variant: slot 3 lies 3 * stride bytes from the
      // base. They must change together with the arrays.
      m_pSlotBase = (uint8_t*)m_pAnimParticles;
      m_pMetaBase = (uint8_t*)m_pAnimParticleMeta;
      m_uSlotStride = sizeof(PARTICLEANIM);
      m_uMetaStride = sizeof(PARTICLEMETAANIM);
      EParticleManager::m_iNumAnimatedParticles += n;
    } else if (m_dwFlags & kPARTICLEEMITTER_ROTATED) {
      m_pFullParticles = new PARTICLEFULL[n];
      m_pFullParticleMeta = new PARTICLEMETAFULL[n];
      m_pSlotBase = (uint8_t*)m_pFullParticles;
      m_pMetaBase = (uint8_t*)m_pFullParticleMeta;
      m_uSlotStride = sizeof(PARTICLEFULL);
      m_uMetaStride = sizeof(PARTICLEMETAFULL);
      EParticleManager::m_iNumFullParticles += n;
    } else {
      m_pParticles = new PARTICLE[n];
      m_pParticleMeta = new PARTICLEMETA[n];
      m_pSlotBase = (uint8_t*)m_pParticles;
      m_pMetaBase = (uint8_t*)m_pParticleMeta;
      m_uSlotStride = sizeof(PARTICLE);
      m_uMetaStride = sizeof(PARTICLEMETA);
      EParticleManager::m_iNumNormalParticles += n;
    }
    if (IsLineEmitter()) EParticleManager::m_iNumLineParticles += n;
    if (m_dwFlags & kPARTICLEEMITTER_ORIENTED) {
      m_pOrientations = new EVec3[n];
      for (int i = 0; i < n; ++i) m_pOrientations[i] = EVec3(0.0f, 0.0f, 0.0f);
    }
  }
  mMaxParticles = n;
  // The ring's first index and count referred to the old arrays, so they restart at 0. Pending
  // emission is cleared as well.
  killAllParticles();
}

// Applies a changed variant flag by allocating the same number of slots again.
void EParticleEmitterEntity::ReallocateParticles() {
  // Without this return SetMaxParticles would overwrite the deferred count with mMaxParticles, for
  // example a remembered 200 with 0.
  if (m_byState & kSTATE_Released) return;
  SetMaxParticles(mMaxParticles);
}

// Clears every flag, the active one included, so the emitter stays inactive until SetActive(true).
// The slot arrays are kept as they are.
void EParticleEmitterEntity::InitParticleEmitter() {
  killAllParticles();
  m_dwFlags = 0;
}

void EParticleEmitterEntity::SetInitialParticles(int n) {
  WakeUp(true);
  // Adds to the pending amount, so calls accumulate: 10 and then 5 leave 15 more to emit.
  // SetMaxParticles and SetParticleLifetime reset the amount, so call them first.
  m_fParticlesToEmit += (float)n;
}

// Pulls the minimum down when needed: with a minimum of 50, a new maximum of 20 makes both 20.
void EParticleEmitterEntity::SetMaxParticlesPerSec(float f) {
  m_fMaxParticlesPerSec = f;
  if (m_fMinParticlesPerSec > f) m_fMinParticlesPerSec = f;
}

void EParticleEmitterEntity::SetParticleLifetime(float fMin, float fMax) {
  m_fMinParticleLifetime = fMin;
  m_fMaxParticleLifetime = fMax;
  // Also discards emission still pending, not just the live particles.
  killAllParticles();
}

void EParticleEmitterEntity::SetMaxStartOffset(float f) {
  m_fMaxStartOffset = f;
  // Any value other than zero sets the flag, negative ones and NaN included.
  if (f != 0.0f || f != f) SetFlag(kPARTICLEEMITTER_STARTOFFSET);
  else UnsetFlag(kPARTICLEEMITTER_STARTOFFSET);
}

// Angles are in radians. The inner one is held within 0 to pi and the outer one is raised to at
// least the inner: 2 and 1 are stored as 2 and 2.
void EParticleEmitterEntity::SetConeAngle(float fInner, float fOuter) {
  const float kPi = 3.1415927f;
  fInner = fInner < 0.0f ? 0.0f : (fInner > kPi ? kPi : fInner);
  if (fOuter > kPi) fOuter = kPi;
  m_fMinConeAngle = fInner;
  m_fMaxConeAngle = fOuter > fInner ? fOuter : fInner;
}

// Passes the in-plane speed as z, which the 3D setter stores in y, the member that holds the
// view-plane rotation.
void EParticleEmitterEntity::SetParticleDegreesPerSec(float fMin, float fMax, bool bNoStartRotation) {
  SetParticle3DDegreesPerSec(EVec3(0.0f, 0.0f, fMin), EVec3(0.0f, 0.0f, fMax), bNoStartRotation);
}

void EParticleEmitterEntity::SetParticle3DDegreesPerSec(const EVec3& vMin, const EVec3& vMax, bool bNoStartRotation) {
  if (bNoStartRotation) SetFlag(kPARTICLEEMITTER_NOSTARTROTATION);
  else UnsetFlag(kPARTICLEEMITTER_NOSTARTROTATION);
  // The plain record has no rotation, so it will do only when both speeds are practically zero and
  // no start rotation is wanted. Otherwise the rotated variant is required.
  if (vMin.Length() < 0.00001f && vMax.Length() < 0.00001f && bNoStartRotation) {
    if (GetFlag(kPARTICLEEMITTER_ROTATED)) {
      UnsetFlag(kPARTICLEEMITTER_ROTATED);
      ReallocateParticles();
    }
  } else if (!GetFlag(kPARTICLEEMITTER_ROTATED)) {
    // The flag must be set before reallocating, since SetMaxParticles reads it to choose the
    // variant.
    SetFlag(kPARTICLEEMITTER_ROTATED);
    ReallocateParticles();
  }
  // Swaps y and z to match the record's layout: (10, 20, 30) is stored as (10, 30, 20).
  m_vMinDegreesPerSec = EVec3(vMin.x, vMin.z, vMin.y);
  m_vMaxDegreesPerSec = EVec3(vMax.x, vMax.z, vMax.y);
}

void EParticleEmitterEntity::SetParticleForce(float x, float y, float z) {
  // One component above the threshold is enough to keep the whole vector; otherwise the force is
  // stored as exact zero.
  if (fabsf(x) > 0.00001f || fabsf(y) > 0.00001f || fabsf(z) > 0.00001f) {
    SetFlag(kPARTICLEEMITTER_FORCE);
    m_vParticleForce = EVec3(x, y, z);
  } else {
    UnsetFlag(kPARTICLEEMITTER_FORCE);
    m_vParticleForce = EVec3(0.0f, 0.0f, 0.0f);
  }
}

// Deletes the owned distribution. SetDistribution merely overwrites the pointer, so call this
// first when replacing one.
void EParticleEmitterEntity::ReleaseDistribution() {
  delete m_pDistribution;
  m_pDistribution = nullptr;
}

void EParticleEmitterEntity::SetScale(float x, float y) {
  // A negative or NaN value on either axis resets both to 0, the constructor's default: (1, -1)
  // gives (0, 0).
  if (x >= 0.0f && y >= 0.0f) {
    m_fScaleX = x;
    m_fScaleY = y;
  } else {
    m_fScaleX = m_fScaleY = 0.0f;
  }
}

void EParticleEmitterEntity::SetActive(bool bActive) {
  if (bActive) {
    WakeUp(true);
    SetFlag(kPARTICLEEMITTER_ACTIVE);
    // Restarts the last position at the present one, so it does not keep a place from before the
    // emitter was activated.
    m_vLastPosition = GetPosition();
  } else {
    UnsetFlag(kPARTICLEEMITTER_ACTIVE);
  }
}

// Writes the active stage, not necessarily the first; the plain start colour follows only while
// stage 0 is active.
void EParticleEmitterEntity::SetStartColor(float r, float g, float b, float a) {
  const uint32_t c = ParticleSetup::PackClamped(r, g, b, a);
  const int n = m_aStages.Num();
  const int s = (int)m_nActiveStage;
  if (s == 0) m_dwStartColor = c;
  if (s < n) {
    m_aStages[s].color = c;
    // A stage's difference is taken from its predecessor, so changing one colour affects two
    // differences: its own and the next stage's.
    if (s > 0) m_aStages[s].colorDelta = RGBA_Sub(c, m_aStages[s - 1].color);
    if (s < n - 1) m_aStages[s + 1].colorDelta = RGBA_Sub(m_aStages[s + 1].color, c);
  }
  m_dwColorDelta = RGBA_Sub(m_dwEndColor, m_dwStartColor);
  SetFlag(kPARTICLEEMITTER_STARTCOLOR);
}

// Targets the last stage whatever stage is active.
void EParticleEmitterEntity::SetEndColor(float r, float g, float b, float a) {
  m_dwEndColor = ParticleSetup::PackClamped(r, g, b, a);
  m_dwColorDelta = RGBA_Sub(m_dwEndColor, m_dwStartColor);
  const int n = m_aStages.Num();
  if (n >= 2) {
    m_aStages[n - 1].color = m_dwEndColor;
    m_aStages[n - 1].colorDelta = RGBA_Sub(m_dwEndColor, m_aStages[n - 2].color);
  }
  SetFlag(kPARTICLEEMITTER_ENDCOLOR);
}

void EParticleEmitterEntity::SetStartAlpha(float a) {
  m_dwStartColor = (m_dwStartColor & 0x00FFFFFFu) | (ParticleSetup::AlphaByte(a) << 24);
  // The alpha difference wraps modulo 256 in the top byte: from 255 to 0 it is (0 - 255) & 0xFF =
  // 1. The mask keeps the borrow out of the shifted result.
  if (GetFlag(kPARTICLEEMITTER_ENDCOLOR))
    m_dwColorDelta = (m_dwColorDelta & 0x00FFFFFFu) | (((m_dwEndColor >> 24) - (m_dwStartColor >> 24)) & 0xFFu) << 24;
}

void EParticleEmitterEntity::SetEndAlpha(float a) {
  m_dwEndColor = (m_dwEndColor & 0x00FFFFFFu) | (ParticleSetup::AlphaByte(a) << 24);
  m_dwColorDelta = (m_dwColorDelta & 0x00FFFFFFu) | (((m_dwEndColor >> 24) - (m_dwStartColor >> 24)) & 0xFFu) << 24;
  SetFlag(kPARTICLEEMITTER_ENDCOLOR);
}

EVec4 EParticleEmitterEntity::GetStartColor() const { return ColorVectorFromRGBA(m_dwStartColor); }
EVec4 EParticleEmitterEntity::GetEndColor() const { return ColorVectorFromRGBA(m_dwEndColor); }

// Selects a size range instead of a start-to-end change, and raises the maximum to the minimum if
// it is smaller.
void EParticleEmitterEntity::SetParticleStartSize(float fMin, float fMax) {
  m_fParticleMinSize = fMin;
  m_fParticleMaxSize = fMax > fMin ? fMax : fMin;
  UnsetFlag(kPARTICLEEMITTER_STARTENDSIZE);
}

void EParticleEmitterEntity::SetParticleStartEndSize(float fStart, float fEnd) {
  SetFlag(kPARTICLEEMITTER_STARTENDSIZE);
  m_fParticleEndSize = fEnd;
  m_fParticleMaxSize = fEnd;
  m_fParticleStartSize = fStart;
  m_fParticleSizeDelta = fEnd - fStart;
  const int n = m_aStages.Num();
  if (n < 1) return;
  m_aStages[0].size = fStart;
  m_aStages[0].sizeDelta = 0.0f;
  m_aStages[n - 1].size = fEnd;
  m_aStages[n - 1].sizeDelta = fEnd - fStart;
}

void EParticleEmitterEntity::SetNumStages(unsigned n) {
  // The end colour and the curves need a first and a last stage.
  if (n < 2 || n > 0xFFFF) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Particle emitter <%s>: %u stages refused, at least 2 needed\n", GetName(), n);
    return;
  }
  const int iOld = m_aStages.Num();
  m_aStages.GrowTo((int)n, true);
  // Only the added stages are cleared; existing ones keep their values. A new stage has colour,
  // size and duration 0 until set.
  if ((int)n > iOld) memset(&m_aStages[iOld], 0, sizeof(EParticleStage) * (n - (unsigned)iOld));
  // The last stage becomes active, so select another with SetActiveStage before setting its
  // colour, size or duration.
  m_nActiveStage = n - 1;
}

void EParticleEmitterEntity::SetActiveStage(unsigned i) {
  // An index out of range leaves the active stage unchanged. A negative argument turns into a
  // large unsigned value and is refused too.
  if (i < (unsigned)m_aStages.Num()) {
    m_nActiveStage = i;
    return;
  }
  g_ErrorManager.TraceMessagef("Particle stage %d is greater than allocation of %d", (int)i, m_aStages.Num());
}

void EParticleEmitterEntity::SetParticleStageSize(float fSize) {
  const int n = m_aStages.Num();
  const int s = (int)m_nActiveStage;
  if (s >= n) return;
  m_aStages[s].size = fSize;
  // Keeps both neighbouring differences right: with sizes 2, 0, 10, setting the middle one to 6
  // gives differences of 4 and 4.
  if (s > 0) m_aStages[s].sizeDelta = fSize - m_aStages[s - 1].size;
  if (s < n - 1) m_aStages[s + 1].sizeDelta = m_aStages[s + 1].size - fSize;
  else m_fParticleMaxSize = fSize;
}

void EParticleEmitterEntity::SetStageDuration(float fDuration) {
  const int n = m_aStages.Num();
  if ((int)m_nActiveStage >= n || n < 2) return;
  m_aStages[(int)m_nActiveStage].duration = fDuration;
  float fSum = 0.0f;
  // Stage 0 is where life begins and takes no time to reach, so it is left out. With four stages
  // and middle shares of 0.2 and 0.3, the last gets 0.5.
  for (int i = 1; i <= n - 2; ++i) fSum += m_aStages[i].duration;
  // The last stage takes whatever remains, so a duration set on it directly is overwritten here.
  // The middle shares must not exceed 1 in total.
  m_aStages[n - 1].duration = 1.0f - fSum;
}

void EParticleEmitterEntity::SetTexAnimInfo2D(int cellsX, int cellsY, int startFrame, int loopFrame, float rate,
                                              bool bResetLive) {
  // The upper limit keeps the cell count within an int: 32767 * 32767 is 1073676289.
  if (cellsX < 1 || cellsY < 1 || cellsX > 0x7FFF || cellsY > 0x7FFF) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Particle emitter <%s>: texture grid %d x %d refused\n", GetName(), cellsX,
                                 cellsY);
    return;
  }
  const int cells = cellsX * cellsY;
  // A single-cell grid needs no record, but one that already exists is still updated below.
  if (!m_pTexAnimInfo && (cellsX > 1 || cellsY > 1)) {
    m_pTexAnimInfo = new EParticleTexAnimInfo();
    memset(m_pTexAnimInfo, 0, sizeof(*m_pTexAnimInfo));
  }
  bool bReallocated = false;
  // The flag is set here and not cleared for a later 1 x 1 grid, so the emitter keeps its animated
  // records.
  if (cells >= 2 && !GetFlag(kPARTICLEEMITTER_ANIMATED)) {
    SetFlag(kPARTICLEEMITTER_ANIMATED);
    ReallocateParticles();
    bReallocated = true;
  }
  // With several cells the start frame must name one of them or be -1: a 4 x 4 grid allows -1 to
  // 15, so 20 becomes 15. A single cell sets no practical upper bound.
  const int iHighest = cells == 1 ? 0x7FFFFFFF : cells - 1;
  if (startFrame < -1 || startFrame > iHighest) {
    const int iClamped = startFrame < -1 ? -1 : iHighest;
    g_ErrorManager.TraceMessagef(TT_Warning, "Particle emitter <%s>: start frame %d clamped to %d\n", GetName(),
                                 startFrame, iClamped);
    startFrame = iClamped;
  }
  if (!m_pTexAnimInfo) return;
  m_pTexAnimInfo->mNumFramesX = cellsX;
  m_pTexAnimInfo->mNumFramesY = cellsY;
  m_pTexAnimInfo->cellWidth = 1.0f / (float)cellsX;
  m_pTexAnimInfo->cellHeight = 1.0f / (float)cellsY;
  m_pTexAnimInfo->startFrame = startFrame;
  // A loop frame outside the grid is replaced by the last cell.
  m_pTexAnimInfo->loopFrame = (loopFrame >= 0 && loopFrame < cells) ? loopFrame : cells - 1;
  m_pTexAnimInfo->rate = rate;
  // A rate of 0 or less stores 0, which avoids the division.
  m_pTexAnimInfo->secondsPerCell = rate > 0.0f ? 1.0f / rate : 0.0f;
  if (bResetLive && !bReallocated && m_pAnimParticleMeta) {
    for (int j = 0; j < mNumActiveParticles; ++j) {
      // Live particles form a ring that may wrap: with 10 slots and the first at 8, j = 3 is slot
      // 1. The array exists only for a slot count above 0, so the modulo is defined.
      PARTICLEMETAANIM& m = m_pAnimParticleMeta[(mFirstActiveParticle + j) % mMaxParticles];
      m.frame = 0;
      m.frameTimeLeft = m_pTexAnimInfo->secondsPerCell;
    }
  }
}

void EParticleEmitterEntity::GetTexAnimInfo(int& frames, int& startFrame, int& loopFrame, float& rate) const {
  if (!m_pTexAnimInfo) {
    frames = 1;
    startFrame = loopFrame = 0;
    rate = 0.0f;
    return;
  }
  // This is the number of columns, which equals the cell count only for a one-row grid: 4 x 4
  // reports 4.
  frames = m_pTexAnimInfo->mNumFramesX;
  startFrame = m_pTexAnimInfo->startFrame;
  loopFrame = m_pTexAnimInfo->loopFrame;
  rate = m_pTexAnimInfo->rate;
}

void EParticleEmitterEntity::BufferSizeSanityCheck() {
  // Longest life times highest rate estimates the most particles alive at once: 2 s at 50 per
  // second needs 100. The message then appears from 112 slots, as 112 * 0.9 = 100.8.
  const int needed = (int)(m_fMaxParticleLifetime * m_fMaxParticlesPerSec);
  if ((float)mMaxParticles * 0.9f > (float)needed)
    g_ErrorManager.TraceMessagef("Particle Emitter <%s> has %d slots, needs %d slots.\n", GetName(), mMaxParticles, needed);
}

void EParticleEmitterEntity::DebugDumpInfo() {
  const int needed = (int)(m_fMaxParticleLifetime * m_fMaxParticlesPerSec);
  char szSuffix[256] = "";
  if ((float)mMaxParticles * 0.9f > (float)needed)
    snprintf(szSuffix, sizeof(szSuffix), " (will likely only use %d/%d slots)", needed, mMaxParticles);
  // Tests in the same order as SetMaxParticles, so an emitter with both flags is reported as
  // animated.
  const char* szKind = GetFlag(kPARTICLEEMITTER_ANIMATED) ? "animated"
                       : GetFlag(kPARTICLEEMITTER_ROTATED) ? "rotated"
                                                          : "normal";
  SingletonTWConsole::AddStringf("%s: %d/%d %s particles%s", GetName(), mNumActiveParticles, mMaxParticles, szKind,
                                 szSuffix);
}
