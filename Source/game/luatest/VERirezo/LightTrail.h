// Light trails: bundles of parallel strands added during a frame, smoothed
// into curves, cut to their length and ordered by distance from the render
// camera for the scene's transparent pass. Drawing a trail does nothing.
#pragma once

#include <cstdint>

#include "TWGraphics/Renderer.h"
#include "TWMath/BoundingBox.h"
#include "TWMath/Vector.h"
#include "TWUtil/DataArray.h"

enum : uint32_t { kLIGHTTRAILFLAG_UNLIT = 0x4 };  // the colour is used as given

struct ELightTrail : public EDataElement {
  ELightTrail();
  ~ELightTrail();

  EVec3** m_ppStrands;  // one point array per strand, owned
  int32_t m_iNumStrands;
  int32_t m_iPointsPerStrand;
  float m_fMaxLength;
  float m_fLength;  // after cutting
  uint32_t m_hTexture;
  uint32_t m_hSecondTexture;
  float m_fShape1;
  float m_fShape2;
  uint32_t m_dwColor;
  BLENDMODE m_eBlendMode;
  uint32_t m_dwFlags;
  int32_t m_iSegments;  // curve points per span
  EBox3 m_Bounds;       // around the points as added
  float m_fSortDistance;  // from the render camera to the bounds; larger is farther
};

class ELightTrailManager {
public:
  enum { kMAX_TRAILS = 64 };

  ELightTrailManager();
  virtual ~ELightTrailManager();
  ELightTrailManager(const ELightTrailManager&) = delete;
  ELightTrailManager& operator=(const ELightTrailManager&) = delete;

  // Adds a trail for this frame, or silently nothing: trails switched off,
  // unseen by the current camera, 64 trails already, or no strand or point.
  void AddTrail(const EVec3* const* ppStrands, int iNumStrands, int iPointsPerStrand, float fMaxLength,
                unsigned idTexture, unsigned idSecondTexture, float fShape1, float fShape2, int iSegments,
                BLENDMODE eBlendMode, const EVec4& vColor, unsigned dwFlags);
  void ResetFrame();
  // Cuts and smooths every trail and orders them nearest first.
  void PreprocessAll();
  virtual void DrawTrail(ELightTrail*) {}
  void DrawAll();

  int GetNumTrails() const { return m_pTrails->GetNumUsed(); }
  // In drawing order; null past the end.
  ELightTrail* GetTrail(int i) const;
  int GetMemUsage() const;
  EDataArray<ELightTrail>* GetTrailArray() const { return m_pTrails; }

private:
  EDataArray<ELightTrail>* m_pTrails;
  EDataId m_aidSortList[kMAX_TRAILS];
  int m_iSortCount;
};
