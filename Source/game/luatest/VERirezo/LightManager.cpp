/*
 * Keeps the scene's lights in a fixed pool and files pointers to the registered ones in lists. A
 * light read from a mesh takes a pool slot, is filled from the stream, checked, and then
 * registered, which settles its range and falloff before it enters the lists. The lists hold plain
 * pointers into the pool, so a light has to leave them before its slot is freed. Look-ups and
 * per-frame work instead walk the pool slots and skip those whose id is 0, so they also reach
 * lights that are in no list.
 */
#include "VERirezo/LightManager.h"

#include <cstring>

#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppText.h"
#include "Game/DebugScreen.h"
#include "TWMath/MathGeneral.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Domain.h"
#include "VERirezo/HaloManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Scene.h"

namespace lightmanager {

// Indexed by light type, so the order must follow the type values. A type added past the projected
// one needs a name here and a wider check in TypeName.
const char* const s_apTypeNames[] = {"Unknown", "Ambient", "Point", "Directional", "Spot", "Projected"};

const char* TypeName(int eType) { return eType >= 0 && eType <= kLIGHTTYPE_PROJECTED ? s_apTypeNames[eType] : "Unknown"; }

// Takes out the first match only and leaves a list without the light as it was, so UnregisterLight
// can call it on all three lists whatever the light's type.
void RemoveFrom(EArray<ELight*>& list, ELight* pLight) {
  for (int i = 0; i < list.Num(); ++i) {
    if (list[i] == pLight) {
      list.Remove(i);
      return;
    }
  }
}

// One step of a fade that is linear in time over the time left.
template <class T>
void FadeStep(T& value, const T& target, float& timeLeft, float dt) {
  // No time left means no fade is running: the value stays where it is, even if it differs from
  // the target.
  if (timeLeft == 0) return;
  // Taking dt / timeLeft of the remaining gap gives even steps: from 0 to 10 with 1 second left, a
  // dt of 0.25 adds 2.5, then 0.25 / 0.75 of the remaining 7.5 adds 2.5 again. The last step
  // assigns the target, so no rounding error remains.
  if (dt >= timeLeft) value = target;
  else value = ::Lerp(value, target, PIN(dt / timeLeft, 0.0f, 1.0f));
  timeLeft = MAX(timeLeft - dt, 0.0f);
}

}  // namespace lightmanager

ELightManager* GetAppLightManager() { return AppManagers() ? AppManagers()->m_pLightManager : nullptr; }

ELightManager::ELightManager()
    : m_lAllLights(kMEMTYPE_Light),
      m_lDynamicLights(kMEMTYPE_Light),
      m_lProjectedLights(kMEMTYPE_Light),
      m_pLights(new EDataArray<ELight>("Lights", kMAX_LIGHTS, 0, kMEMTYPE_Light)) {}

ELightManager::~ELightManager() { delete m_pLights; }

ELight* ELightManager::AddLight() {
  const EDataId id = m_pLights->ElementNew();
  if (!id) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Exceeded maximum number of lights in a level");
    return nullptr;
  }
  return m_pLights->ElementGet(id);
}

void ELightManager::DeleteLight(ELight* pLight) {
  if (pLight) m_pLights->ElementDelete(pLight);
}

// After AddLight succeeds, each way out either gives the slot back or registers the light, so no
// half-read light stays in the pool.
bool ELightManager::ReadMeshLight(EStream& s, unsigned version, EMesh* pMesh, ELight*& pKept) {
  pKept = nullptr;
  ELight* pLight = AddLight();
  if (!pLight) return false;
  uint8_t b[4] = {0, 0, 0, 0};
  s.Read(b, 1, 4);
  // The type word is little endian in the stream whatever the host's byte order. A failed read is
  // caught by the s.Err() test that follows.
  pLight->m_eType = (int)GetLE32(b);
  if (s.Err() || !pLight->Read(s, version, pMesh)) {
    DeleteLight(pLight);
    return false;
  }
  // Judged only after Read has gone through the record, so the stream has moved past a dropped
  // light and the result is still true. The range test relies on point and projected being the
  // ends of the accepted types.
  if (pLight->m_eType < kLIGHTTYPE_POINT || pLight->m_eType > kLIGHTTYPE_PROJECTED) {
    DeleteLight(pLight);
    return true;
  }
  // This has to come before RegisterLight, which can give a light with a range but no falloff a
  // linear term, after which the test would no longer catch it.
  if (pLight->m_eType == kLIGHTTYPE_POINT && pLight->IsDynamic() && pLight->m_fLinearAtten == 0) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Skipping a dynamic point light with non-linear falloff: %s",
                                 pLight->m_szName ? pLight->m_szName : "Unknown");
    DeleteLight(pLight);
    return true;
  }
  RegisterLight(pLight);
  pKept = pLight;
  return true;
}

void ELightManager::RegisterLight(ELight* pLight) {
  if (pLight->m_eType == kLIGHTTYPE_POINT || pLight->m_eType == kLIGHTTYPE_SPOT) {
    const float l = pLight->m_fLinearAtten, q = pLight->m_fQuadraticAtten;
    // The range is where a falloff term reaches a fixed size: 16 for the linear one (0.5 gives 32)
    // and 64 for the quadratic one (0.25 gives about 16). With both terms set, the quadratic
    // result replaces the linear one.
    if (pLight->m_fRange == kLIGHT_NO_RANGE) {
      if (l != 0) pLight->m_fRange = 16.0f / l;
      if (q != 0) pLight->m_fRange = FastSqrt(64.0f / q);
    }
    // The reverse case: a range without falloff gets a linear term that reaches 16 at the range,
    // so 32 gives 0.5. A range derived just above never comes here, as one of its terms is not 0.
    if (pLight->m_fRange != kLIGHT_NO_RANGE && pLight->m_fConstantAtten == 1 && l == 0 && q == 0)
      pLight->m_fLinearAtten = 16.0f / pLight->m_fRange;
    pLight->InvalidateCachedData();
  }
  // A dynamic projected light goes into all three lists. Register a light once, as UnregisterLight
  // takes one entry out of each list.
  m_lAllLights.AddData(pLight);
  if (pLight->IsDynamic()) m_lDynamicLights.AddData(pLight);
  if (pLight->m_eType == kLIGHTTYPE_PROJECTED) m_lProjectedLights.AddData(pLight);
}

void ELightManager::UnregisterLight(ELight* pLight) {
  // The id is cleared even when there is no halo manager, so a second call does not try to delete
  // the halo again. The light itself keeps its pool slot.
  if (pLight->m_idHalo) {
    if (AppManagers() && AppManagers()->m_pHaloManager) AppManagers()->m_pHaloManager->DeleteHalo(pLight->m_idHalo);
    pLight->m_idHalo = 0;
  }
  lightmanager::RemoveFrom(m_lAllLights, pLight);
  lightmanager::RemoveFrom(m_lDynamicLights, pLight);
  lightmanager::RemoveFrom(m_lProjectedLights, pLight);
}

unsigned ELightManager::FindLightByName(const char* szName, EMesh* pMesh) const {
  if (!szName) return 0;
  // The bound is a slot index, hence the inclusive test. Unnamed lights are passed over before
  // strcmp could see a null name.
  for (int i = 0; i <= m_pLights->GetHighestUsed(); ++i) {
    const ELight& light = (*m_pLights)[i];
    if (!light.m_id || !light.m_szName || strcmp(light.m_szName, szName) != 0) continue;
    if (pMesh && light.m_pMesh != pMesh) continue;
    return light.m_id;
  }
  return 0;
}

void ELightManager::UpdateLights(float dt) {
  EMeshEntity* pRig = AppRenderState() ? AppRenderState()->m_pLightRigEntity : nullptr;
  const bool bDebug = AppDebugHooks() && AppDebugHooks()->DebugLights && AppManagers()->m_pDebugLineManager;
  for (int i = 0; i <= m_pLights->GetHighestUsed(); ++i) {
    ELight& light = (*m_pLights)[i];
    if (!light.m_id) continue;
    lightmanager::FadeStep(light.m_vColor, light.m_vTargetColor, light.m_fColorFadeTime, dt);
    lightmanager::FadeStep(light.m_fIntensity, light.m_fTargetIntensity, light.m_fIntensityFadeTime, dt);
    // Worked out afresh on each update, so a new rig entity, or a light being hidden, changes the
    // flag in both directions. GetStrongestLights reads the flag, so it sees the state of the last
    // update.
    const bool bRig = light.IsVisible() && light.m_pMesh && pRig && light.m_pMesh->GetParentEntity() == pRig;
    if (bRig) light.m_dwFlags |= kLIGHTFLAG_LIGHT_RIG;
    else light.m_dwFlags &= ~(unsigned)kLIGHTFLAG_LIGHT_RIG;
    if (bDebug && light.IsVisible() && light.m_eType == kLIGHTTYPE_PROJECTED && light.m_pProjectedLight) {
      EDebugLineManager* pLines = AppManagers()->m_pDebugLineManager;
      pLines->AddFrustum(light.GetProjectedLightFrustum(), nullptr, 0);
      const EVec3 P = light.GetInclusivePosition(nullptr, nullptr);
      pLines->AddArrow(P, P + light.m_vDirection * 50.0f, nullptr, 0);
    }
  }
}

void ELightManager::CleanupReferences() {
  for (int i = 0; i <= m_pLights->GetHighestUsed(); ++i) {
    if ((*m_pLights)[i].m_id) (*m_pLights)[i].CleanupReferences();
  }
}

void ELightManager::SetPsiLightColor(const EVec3& colour) {
  for (int i = 0; i <= m_pLights->GetHighestUsed(); ++i) {
    ELight& light = (*m_pLights)[i];
    // Only the current colour is written, not the target; with no colour fade running, FadeStep
    // leaves it alone.
    if (light.m_id && (light.m_dwFlags & kLIGHTFLAG_PSI)) light.m_vColor = colour;
  }
  m_SceneFactors.m_vPsiLightColor = colour;
}

void ELightManager::RequestRenderSpheres(EMeshEntity* pEntity) {
  for (int i = 0; i <= m_pLights->GetHighestUsed(); ++i) {
    const ELight& light = (*m_pLights)[i];
    if (!light.m_id || !(light.m_dwFlags & kLIGHTFLAG_ENABLED)) continue;
    // A static light needs only its enabled flag, while a dynamic one must also be visible.
    if (light.IsDynamic() && !light.IsVisible()) continue;
    // With an entity only the rig lights pass, without one only the others.
    if (light.IsLightRig() != (pEntity != nullptr)) continue;
    light.RequestRenderSpheres(pEntity);
  }
}

void ELightManager::DisplayLightBlocks() {
  if (!AppManagers() || !AppManagers()->GetSceneManager()) return;
  EDomain* pDomain = AppManagers()->GetSceneManager()->GetActiveDomain();
  EEntity* pRuzi = pDomain ? pDomain->FindEntity("Ruzi") : nullptr;
  if (!pRuzi || !pRuzi->IsMeshEntity()) return;
  const ELightBlock* pBlock = static_cast<EMeshEntity*>(pRuzi)->GetStaticLightBlock();
  if (!pBlock) return;
  const unsigned font = (unsigned)AppText()->m_iTahomaFont;
  if (!font) return;
  // The text colour is shared by whoever draws text, so it is put back at the end. The early
  // returns all come before it is changed.
  const EVec4 saved = AppText()->m_vTextColor;
  for (int i = 0; i < pBlock->m_iLightCount; ++i) {
    const ELight* pLight = pBlock->GetLight(i);
    if (!pLight) continue;
    const unsigned y = 100 + 25 * (unsigned)i;
    // P also stands for whatever is neither directional nor spot.
    const char cType = pLight->m_eType == kLIGHTTYPE_DIRECTIONAL ? 'D' : pLight->m_eType == kLIGHTTYPE_SPOT ? 'S' : 'P';
    AppText()->m_vTextColor = i < 8 ? EVec4(1, 1, 1, 1) : EVec4(0, 0, 1, 1);
    AppText()->DisplayText(font, 80, y, "%s (%c), %.2f", pLight->m_szName ? pLight->m_szName : "Unnamed", cType,
                          pBlock->GetLightVisibility(i));
    if (pLight->m_eType == kLIGHTTYPE_DIRECTIONAL) {
      const EVec3& d = pLight->GetInclusiveDirection();
      AppText()->DisplayText(font, 330, y, "[Dir %.2f, %.2f, %.2f]", d.x, d.y, d.z);
    } else if (EMeshEntity* pParent = pLight->m_pMesh ? pLight->m_pMesh->GetParentEntity() : nullptr) {
      // A mesh with a parent entity goes by that entity's name.
      AppText()->DisplayText(font, 330, y, "[%s]", pParent->GetName());
    }
  }
  AppText()->m_vTextColor = saved;
}

void ELightManager::DumpLightInfo() {
  const char* kRule = "------------------------";
  g_ErrorManager.TraceMessagef(TT_General, "%s", kRule);
  g_ErrorManager.TraceMessagef(TT_General, "Scene Lights");
  g_ErrorManager.TraceMessagef(TT_General, "%s", kRule);
  // Counts occupied pool slots, so the total can differ from the length of the registered list.
  int n = 0;
  for (int i = 0; i <= m_pLights->GetHighestUsed(); ++i) {
    const ELight& light = (*m_pLights)[i];
    if (!light.m_id) continue;
    ++n;
    const EVec3 p = light.GetInclusivePosition(nullptr, nullptr);
    const EVec3 c = light.GetCompoundColor(nullptr);
    g_ErrorManager.TraceMessagef(TT_General, "%s light '%s', position (%i, %i, %i), color (%.1f, %.1f, %.1f)%s%s%s",
                                 lightmanager::TypeName(light.m_eType), light.m_szName ? light.m_szName : "Unnamed",
                                 (int)p.x, (int)p.y, (int)p.z, c.x, c.y, c.z, light.IsDynamic() ? ", dynamic" : "",
                                 (light.m_dwFlags & kLIGHTFLAG_SWITCHABLE) ? ", switchable" : "",
                                 light.IsLightRig() ? ", light rig" : "");
  }
  g_ErrorManager.TraceMessagef(TT_General, "%s", kRule);
  g_ErrorManager.TraceMessagef(TT_General, "Total scene lights: %i", n);
  g_ErrorManager.TraceMessagef(TT_General, "%s", kRule);
}
