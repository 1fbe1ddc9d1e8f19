// What the application's scene passes keep for themselves: the renderer
// flags, the screen, query and effect targets, the unit buffers, the
// screen effects' values, the clairvoyance cloud and tint, and what the
// frame's drawing counted. Only the application's drawing reads it; GameApp
// derives from it.
#pragma once

#include <cstdint>

class ELineParticleEntity;
class EMeshEntity;
struct ERenderResources;

class EGamePassState {
public:
  unsigned m_dwRendererFlags = 0;
  int m_iFirstPostEmitter = -1;
  EMeshEntity* m_pClairvoyanceTarget = nullptr;
  unsigned m_hGlareTexture = 0;
  unsigned m_hMotionBlurTexture = 0;
  unsigned m_hQueryImage = 0;
  unsigned m_hQueryDepth = 0;
  unsigned m_idScreenImageTexture = 0;
  unsigned m_hNormalizationCubemap = 0;
  unsigned m_hZeroAlphaTexture = 0;
  unsigned m_hMapAlphaTexture = 0;
  unsigned m_hUnitScreenTriVB = 0;
  unsigned m_hUnitWorldQuadVB = 0;
  unsigned m_hUnitWorldBoxVB = 0;
  unsigned m_hClairvoyanceCloudVB = 0;
  // The procedural textures and unit buffers the drawing passes bind, made
  // by InitRender.
  ERenderResources* m_pPassResources = nullptr;
  // The game texture of render splines given none, loaded on first use.
  unsigned m_idRopeTexture = 0;
  // What the screen effects keep besides the scene's values: the default
  // clairvoyance mask, the psychedelic texture, the night-vision scroll
  // phase (0..1) and the clairvoyance mask's value.
  unsigned m_idDefaultClairvoyanceMask = 0;
  unsigned m_idPsychedelicTexture = 0;
  float m_fNightvisionPhase = 0.0f;
  float m_fClairvoyanceMaskValue = 0.0f;
  // The clairvoyance screen tint: six vertices over the display, and the
  // cloud emitter around it.
  struct ETintVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
  };
  ETintVertex m_aClairvoyanceTint[6] = {};
  unsigned m_hClairvoyanceTintVB = 0;
  ELineParticleEntity* m_pClairvoyanceCloud = nullptr;
  // What the scene renderer counts while drawing a frame; zeroed by
  // ResetRenderStatistics.
  struct RenderStatistics {
    int iVisibleCharacters;
    int iMeshBaseTexPolys;
    int iMeshAddLightPolys;
    int iMeshShadowPolys;
    int iMeshFogPolys;
    int iCharacterPolys;
    int iBackgroundPolys;
  };
  RenderStatistics m_RenderStats = {};

protected:
  ~EGamePassState() = default;
};
