// The strongest-lights query and the ordering of light blocks.
#include <cmath>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Game/AppWorld.h"
#include "Game/DebugScreen.h"
#include "Game/LoadingScreen.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Primitives.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"

namespace lightblock {

// The score of each slot of the block being filled.
float s_afScores[kMAX_LIGHT_BLOCK_LIGHTS];

// The unit vector along v, or zero for a zero vector.
EVec3 NormalOrZero(const EVec3& v) {
  const float len = v.Length();
  return len > 0 ? v * (1.0f / len) : EVec3(0, 0, 0);
}

// How much of the sphere a spot's cone reaches: 0 at the cone's edge,
// rising towards its axis. A cone whose penumbra leaves a 90 degree inner
// cone has a divisor of 0 and lights everything inside it fully.
float ConeFactor(const ELight& light, const EVec3& P, const ESphere& S) {
  const EVec3& D = light.GetInclusiveDirection();
  const float dist = (S.centre - P).Length();
  const EVec3 A = P + D * dist;
  const EVec3 w = NormalOrZero(A - S.centre);
  const EVec3 B = S.centre + w * S.radius;
  const EVec3 u = NormalOrZero(B - P);
  const float excess = u.Dot(D) - light.m_fCosConeAngle;
  if (fabsf(light.m_fCosInnerAngle) < 1e-6f) return excess > 0 ? 1.0f : 0.0f;
  return PIN(excess / light.m_fCosInnerAngle, 0.0f, 1.0f);
}

static_assert(kMAX_LIGHT_BLOCK_LIGHTS == 12, "SlotsBelow compares three groups of four slots");

// Bit k set when keys[k] < key, for every slot of a block.
inline unsigned SlotsBelow(const float* keys, float key) {
#if defined(__SSE__)
  const __m128 k = _mm_set1_ps(key);
  return (unsigned)_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(keys), k)) |
         (unsigned)_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(keys + 4), k)) << 4 |
         (unsigned)_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(keys + 8), k)) << 8;
#else
  unsigned below = 0;
  for (int i = 0; i < kMAX_LIGHT_BLOCK_LIGHTS; ++i) below |= (unsigned)(keys[i] < key) << i;
  return below;
#endif
}

}  // namespace lightblock

void ELightManager::GetStrongestLights(const EBox3& box, int iMaxCount, unsigned dwSearchFlags,
                                       ELightBlock* pLightBlock, EMeshEntity* pLitEntity,
                                       EMeshEntity* pOwnerEntity) {
  EASSERT(pLightBlock && iMaxCount <= kMAX_LIGHT_BLOCK_LIGHTS);
  EASSERT(dwSearchFlags);
  if (!pLightBlock) return;
  iMaxCount = PIN(iMaxCount, 0, (int)kMAX_LIGHT_BLOCK_LIGHTS);
  float* scores = lightblock::s_afScores;
  // Score x visibility of each slot; the unused slots' keys are never
  // looked at, but all are set so that every one can be compared.
  float keys[kMAX_LIGHT_BLOCK_LIGHTS] = {};
  const ESceneLightFactors* pFactors = &m_SceneFactors;
  int count = 0;
  EVec3 colourSum(0, 0, 0), dirSum(0, 0, 0);
  const EVec3 c = box.GetCenter();
  const ESphere S(box);
  const EBox3 inflated = box.GetInflatedBox(1);
  const bool bCulling = !AppDebugHooks() || AppDebugHooks()->LightDistanceCulling;
  const bool bVisibility = !AppDebugHooks() || AppDebugHooks()->LightVisibility;
  const EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  // The scene's darkening of a static and of a dynamic light's colour,
  // worked out once (a factor of 1 leaves the colour exactly as it is).
  const float fStaticFactor = pFactors->m_fStaticLightIntensity < 1 ? pFactors->m_fStaticLightIntensity : 1.0f;
  const float fDynamicFactor = pFactors->m_fDynamicLightIntensity < 1 ? pFactors->m_fDynamicLightIntensity : 1.0f;
  // The grown box's corners and the centre in locals, and the list's length
  // and lights read once: the loop's stores into the block cannot change them.
  const float x0 = inflated.vMin.x, y0 = inflated.vMin.y, z0 = inflated.vMin.z;
  const float x1 = inflated.vMax.x, y1 = inflated.vMax.y, z1 = inflated.vMax.z;
  const EArray<ELight*>& list = (dwSearchFlags & 1) ? m_lAllLights : m_lDynamicLights;
  ELight* const* const apLights = list.GetData();
  const int nLights = list.Num();
  // A light of a kind the flags leave out has one of these flags.
  const uint32_t dwSkipKinds = (dwSearchFlags & 2) ? 0u : (uint32_t)kLIGHTFLAG_DYNAMIC;
  const bool bStatic = (dwSearchFlags & 1) != 0;
  // While the loading screen runs only the light rig lights anything.
  const bool bLoading = ELoadingScreen::IsRunning();
  for (int li = 0; li < nLights; ++li) {
    ELight* pLight = apLights[li];
    const ELight& light = *pLight;
    const uint32_t dwFlags = light.m_dwFlags;
    if (!light.IsVisible() || light.m_eType == kLIGHTTYPE_PROJECTED) continue;
    const bool bDynamic = (dwFlags & kLIGHTFLAG_DYNAMIC) != 0;
    if ((dwFlags & dwSkipKinds) || (!bDynamic && !bStatic)) continue;
    const bool bRig = (dwFlags & kLIGHTFLAG_LIGHT_RIG) != 0;
    if (bRig && !pLitEntity) continue;
    EMeshEntity* pParent = light.m_pMesh ? light.m_pMesh->GetParentEntity() : nullptr;
    if (!bRig && pParent && !pParent->GetVisible()) continue;
    if (!bRig && bLoading) continue;
    if ((dwFlags & kLIGHTFLAG_OWNER_ONLY) && pParent != pOwnerEntity) continue;

    const EVec3 P = light.GetInclusivePosition(&c, pLitEntity);
    const EVec3 N(PIN(P.x, x0, x1), PIN(P.y, y0, y1), PIN(P.z, z0, z1));
    const float d2 = (P - N).LengthSquared();
    if (light.m_fRange != kLIGHT_NO_RANGE && d2 > light.m_fRange * light.m_fRange && bCulling) continue;

    const float brightness = MAX(light.m_vColor.x, MAX(light.m_vColor.y, light.m_vColor.z));
    const float intensity = (dwFlags & kLIGHTFLAG_SWITCHABLE) ? 1.0f : light.m_fIntensity;
    float score = bRig ? 1.0f : brightness * intensity;
    float a = light.m_fConstantAtten;
    if (light.m_fLinearAtten != 0) a += FastSqrt(d2) * light.m_fLinearAtten;
    if (light.m_fQuadraticAtten != 0) a += d2 * light.m_fQuadraticAtten;
    const float invA = a != 0 ? 1.0f / a : 0.0f;
    if (a != 1) score *= invA;
    if (score < 0.00001f) continue;

    float v = 1;
    if ((dwFlags & kLIGHTFLAG_DEPTH_MAP) && bVisibility) {
      v = pPlayer && pLitEntity == pPlayer ? light.GetRegionVisibility(N) : light.GetSampleVisibility(N);
      if (v == 0) continue;
    }
    float f = 1;
    if (light.m_eType == kLIGHTTYPE_SPOT) {
      f = lightblock::ConeFactor(light, P, S);
      if (f == 0) continue;
    }
    if (!bRig) {
      // CompoundColor of a light that is not a rig light, its factor taken once.
      const EVec3 colour = (light.m_vColor * light.m_fIntensity) * (bDynamic ? fDynamicFactor : fStaticFactor);
      colourSum += colour * (v * f * invA);
      dirSum += (P - c) * score;
    }

    // The first filled slot whose key is strictly below the light's, else
    // count: the slots are compared all at once into a bit mask, without a
    // branch per slot (where a scan stops varies from light to light, and a
    // mispredicted stop cost more than comparing every slot).
    const float key = score * v;
    const unsigned below = lightblock::SlotsBelow(keys, key);
    const unsigned filled = (1u << count) - 1;
    const int j = __builtin_ctz((below & filled) | (filled + 1));
    if (j >= iMaxCount) continue;
    if (count < iMaxCount) ++count;
    for (int k = count - 1; k > j; --k) {
      pLightBlock->m_apLights[k] = pLightBlock->m_apLights[k - 1];
      pLightBlock->m_afVisibility[k] = pLightBlock->m_afVisibility[k - 1];
      scores[k] = scores[k - 1];
    }
    // The keys move over every slot after j, with a select each and no
    // call to a copy (the keys past count are never looked at).
    for (int k = kMAX_LIGHT_BLOCK_LIGHTS - 1; k > 0; --k) keys[k] = k > j ? keys[k - 1] : keys[k];
    pLightBlock->m_apLights[j] = pLight;
    pLightBlock->m_afVisibility[j] = v;
    scores[j] = score;
    keys[j] = key;
  }
  pLightBlock->m_iLightCount = count;
  pLightBlock->m_vCombinedIrradiance = colourSum;
  pLightBlock->m_vAverageDir = lightblock::NormalOrZero(dirSum);
}

void ELightManager::SortLightsByType(ELightBlock* pLightBlock) {
  const int n = pLightBlock->m_iLightCount;
  int spots = 0;
  for (int i = 0; i < n; ++i) spots += pLightBlock->m_apLights[i]->m_eType == kLIGHTTYPE_SPOT;
  for (int i = 0; i < spots; ++i) {
    if (pLightBlock->m_apLights[i]->m_eType == kLIGHTTYPE_SPOT) continue;
    for (int k = i + 1; k < n; ++k) {
      if (pLightBlock->m_apLights[k]->m_eType != kLIGHTTYPE_SPOT) continue;
      ELight* pLight = pLightBlock->m_apLights[i];
      const float v = pLightBlock->m_afVisibility[i];
      pLightBlock->m_apLights[i] = pLightBlock->m_apLights[k];
      pLightBlock->m_afVisibility[i] = pLightBlock->m_afVisibility[k];
      pLightBlock->m_apLights[k] = pLight;
      pLightBlock->m_afVisibility[k] = v;
      break;
    }
  }
}
