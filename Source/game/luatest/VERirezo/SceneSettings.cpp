/*
 * Gives the render settings their level-start values, applies motion-blur presets and blends two
 * values over time. SetMotionBlurState only chooses a goal and a blend time; Update then moves the
 * current output there frame by frame and counts the time down to zero. The psychedelic alpha
 * blends the same way, from a target and time set directly in the public fields. The constructor
 * and Reset share one path, and Reset itself finishes through SetMotionBlurState.
 */
#include "VERirezo/SceneSettings.h"

#include "TWUtil/ErrorManager.h"

bool ESceneSettings::sm_bMotionBlurStubShown = false;

// The default texture handles must be set before Reset, which copies them into the live ones.
// Handles given later through SetDefaultTextures take effect at the next Reset.
ESceneSettings::ESceneSettings()
    : m_idShadowFixedLightSource(0),
      m_SortingSphere(EVec3(0, 0, 0), 0),
      m_hDefaultDistortionTexture(0),
      m_hDefaultRenderSplineTexture(0) {
  Reset();
}

void ESceneSettings::Reset() {
  m_fNearClip = 10.0f;
  m_fFarClip = 50000.0f;
  m_vFrameAmbient = EVec3(0, 0, 0);
  m_bDistanceFog = false;
  m_bHeightFog = false;
  m_vFogColor = EVec3(1, 1, 1);
  m_fDistanceFogStart = 2000.0f;
  m_fDistanceFogEnd = 20000.0f;
  m_fHeightFogStart = 300.0f;
  m_fHeightFogEnd = -3000.0f;
  m_vVolumeFogColor = EVec4(1, 1, 1, 0.6f);
  m_fDetailCullingRange[0] = 0.5f;
  m_fDetailCullingRange[1] = 0.3f;
  m_hDistortionTexture = m_hDefaultDistortionTexture;
  m_fDistortionScale = 10.0f;
  m_vDistortionColor = EVec3(1, 1, 1);
  m_iDistortionFilter = 0;
  m_bDistortionFullScreen = false;
  m_vShadowColor = EVec4(0, 0, 0, 0.4f);
  m_iShadowBlendMode = 3;
  m_bShadowFixedDirection = true;
  m_fShadowCullingBias = 0;
  m_fStaticLightIntensity = 1;
  m_fDynamicLightIntensity = 1;
  m_fLightRigIntensity = 1;
  m_vLightRigBoost = EVec3(0, 0, 0);
  m_vPsiLightColor = EVec3(0.9f, 0.7f, 0);
  m_vThoughtBubbleLightColor = EVec3(0.9f, 0.7f, 0);
  m_iNumWaterBlurs = 0;
  m_fReflectionScale = 0.002f;
  m_fRefractionScale = 0.002f;
  m_fReflectionBumpScale = 0.05f;
  m_fRefractionBumpScale = 0.05f;
  m_fFresnelBumpScale = 0.5f;
  m_iNumGlowBlurs = 5;
  m_vGlareColor = EVec4(1, 1, 1, 1);
  m_bAuras = true;
  m_hEnvironmentMap = 0;
  m_bMotionBlur = false;
  m_bMotionBlurHistoryValid = false;
  m_fMotionBlurInputAmount = 0;
  m_fMotionBlurInputOffsetX = 0;
  m_fMotionBlurInputOffsetY = 0;
  m_fMotionBlurOutputAmount = 0;
  m_fMotionBlurCurrentOutput = 0;
  m_fMotionBlurBlendMs = 0;
  m_fMotionBlurScale = 1;
  m_iMotionBlurFilter = 0;
  m_idMotionBlurMaskTexture = 0;
  m_fMotionBlurWobbleAmplitude = 0;
  m_fMotionBlurWobblePeriodMs = 0;
  m_hMovieStaticTexture = 0;
  m_hRenderSplineTexture = m_hDefaultRenderSplineTexture;
  m_fRenderSplineThickness = 3.0f;
  m_fRenderSplineDensity = 0.02f;
  m_bCoyoteProjectionsFrozen = false;
  m_fPsychedelicAlphaTarget = 0;
  m_fPsychedelicAlpha = 0;
  m_fPsychedelicBlendMs = 0;
  m_pSortingSphereEntity = nullptr;
  m_SortingSphere = ESphere(EVec3(0, 0, 0), 0);
  m_dwSwitchableCollision = 1;
  m_bShaderLOD = true;
  m_bMirrorScene = false;
  m_byBinaryAlphaThreshold = 150;
  // With no blend time this switches the blur off at once. It also zeroes
  // m_iMotionBlurExtraPasses, which no line above sets.
  SetMotionBlurState(kMOTIONBLURSTATE_NONE, 0);
}

namespace scene_settings {
struct FMotionBlurPreset {
  float m_fInputAmount, m_fOffsetX, m_fOffsetY, m_fOutputAmount, m_fScale;
  int32_t m_iFilter;
};
// Indexed by state - 1; STANDARD is kept for the table but played as NONE.
const FMotionBlurPreset kMotionBlurPresets[] = {
    {0.6f, 0, 0, 0.15f, 1.01f, 0},     // STANDARD
    {0.3f, 0, 0, 0.4f, 1.01f, 0},      // DREAMY
    {0.3f, 0, 0, 0.4f, 1.01f, 3},      // SKY_CAPTAIN
    {0, 0.1f, 0.01f, 1.0f, 1.01f, 2},  // FADE_TO_WHITE
    {0, 0, -0.01f, 1.0f, 0.99f, 2},    // FADE_TO_BLACK
};
}  // namespace scene_settings

void ESceneSettings::SetMotionBlurState(int32_t iState, float fBlendMs) {
  if (!sm_bMotionBlurStubShown) {
    sm_bMotionBlurStubShown = true;
    StubNotice("hack to workaround permanent bacon blur", "SetMotionBlurState", __FILE__, __LINE__);
  }
  // Mapped before the range test, so row 0 of the preset table is never read.
  if (iState == kMOTIONBLURSTATE_STANDARD) iState = kMOTIONBLURSTATE_NONE;

  if (iState == kMOTIONBLURSTATE_NONE) {
    // Only the goal changes in a timed fade: the blur stays on with its input, offsets, scale and
    // filter, so it keeps its look while the output sinks.
    if (fBlendMs != 0) {
      m_fMotionBlurOutputAmount = 0;  // the output fades out over the blend
    } else {
      m_bMotionBlur = false;
      m_fMotionBlurInputAmount = 0;
      m_fMotionBlurInputOffsetX = 0;
      m_fMotionBlurInputOffsetY = 0;
      m_fMotionBlurOutputAmount = 0;
      m_fMotionBlurScale = 1;
      m_iMotionBlurFilter = 0;
    }
  } else if (iState >= kMOTIONBLURSTATE_DREAMY && iState <= kMOTIONBLURSTATE_FADE_TO_BLACK) {
    // SKY_CAPTAIN is state 3 and so reads row 2: input 0.3, output 0.4, scale 1.01, filter 3.
    const scene_settings::FMotionBlurPreset& p = scene_settings::kMotionBlurPresets[iState - 1];
    m_bMotionBlur = true;
    m_fMotionBlurInputAmount = p.m_fInputAmount;
    m_fMotionBlurInputOffsetX = p.m_fOffsetX;
    m_fMotionBlurInputOffsetY = p.m_fOffsetY;
    m_fMotionBlurOutputAmount = p.m_fOutputAmount;
    m_fMotionBlurScale = p.m_fScale;
    m_iMotionBlurFilter = p.m_iFilter;
  } else {
    g_ErrorManager.TraceMessagef("Unknown value in SetMotionBlurState: %i", iState);
    // An unknown state leaves the running blur and its blend untouched.
    return;
  }
  m_fMotionBlurBlendMs = fBlendMs;
  // With a blend time the current output is left as it is, so a new blend starts from the strength
  // reached so far.
  if (fBlendMs == 0) m_fMotionBlurCurrentOutput = m_fMotionBlurOutputAmount;
  // Every accepted state drops the mask, the wobble and the extra passes, so a caller who wants
  // them must set them after this call.
  m_idMotionBlurMaskTexture = 0;
  m_fMotionBlurWobbleAmplitude = 0;
  m_fMotionBlurWobblePeriodMs = 0;
  m_iMotionBlurExtraPasses = 0;
}

void ESceneSettings::Update(float fRealMs, float fSimMs) {
  // While the blur is off the goal is 0, whatever output amount is stored.
  const float fGoal = m_bMotionBlur ? m_fMotionBlurOutputAmount : 0.0f;
  if (m_fMotionBlurBlendMs == 0) {
    m_fMotionBlurCurrentOutput = fGoal;
  } else if (m_fMotionBlurBlendMs <= fRealMs) {
    // The last step lands exactly on the goal, and the division below never sees a frame longer
    // than the time left.
    m_fMotionBlurCurrentOutput = fGoal;
    m_fMotionBlurBlendMs = 0;
  } else {
    // Moves by the frame's share of the time left, which gives a straight line. From 0 to 0.4 in
    // 100 ms with 25 ms frames: 0.4 * 25/100 = 0.1, then 0.3 * 25/75 = 0.1 more, reaching 0.2.
    m_fMotionBlurCurrentOutput += (fGoal - m_fMotionBlurCurrentOutput) * (fRealMs / m_fMotionBlurBlendMs);
    m_fMotionBlurBlendMs -= fRealMs;
  }
  if (m_fMotionBlurCurrentOutput == 0) m_bMotionBlurHistoryValid = false;

  // The alpha moves only while blend time remains. A new target with a time of 0 changes nothing
  // here, so an immediate change must set the alpha too.
  if (m_fPsychedelicBlendMs != 0) {
    if (m_fPsychedelicBlendMs <= fSimMs) {
      m_fPsychedelicAlpha = m_fPsychedelicAlphaTarget;
      m_fPsychedelicBlendMs = 0;
    } else {
      // The same straight-line step: from 0 to 1 with 200 ms left, a 50 ms frame gives 0.25 and
      // leaves 150 ms. When fSimMs is 0 the overlay holds still.
      m_fPsychedelicAlpha += (m_fPsychedelicAlphaTarget - m_fPsychedelicAlpha) * (fSimMs / m_fPsychedelicBlendMs);
      m_fPsychedelicBlendMs -= fSimMs;
    }
  }
}
