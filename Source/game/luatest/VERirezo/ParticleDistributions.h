// The particle distribution kinds: on the vertices of a mesh entity, along a
// Catmull-Rom curve, on the letters of a text, and in or on a sphere, a
// cylinder or a box. Every random number comes from g_RenderRand.
#pragma once

#include <cstdint>

#include "VERirezo/ParticleDistribution.h"

class EFont;
class EMeshEntity;
class EParticleEmitterEntity;

enum : uint32_t { kPDF_SURFACE = 1 };

enum SplineDistributionProgression {
  kSPLPROG_RANDOM = 0,
  kSPLPROG_PROGRESSIVE = 1,
};

class EMeshDistribution : public EParticleDistribution {
public:
  EMeshDistribution();

  void GetParticles(PARTICLE*, int) override {}
  void InitFrame(float, int iCount) override { m_iFrameCount = iCount; }
  void GetNextParticle(PARTICLE* pParticle, PARTICLEMETA* pMeta, EVec3* pOrientation) override;
  float GetMaxExtent() override;
  // Forgets a deleted mesh entity (traced) and answers true.
  bool CleanupReferences() override;

  void SetMeshEntity(EMeshEntity* pEntity) { m_pMeshEntity = pEntity; }
  EMeshEntity* GetMeshEntity() const { return m_pMeshEntity; }
  void SetMinMaxOffset(float fMin, float fMax) { m_fMinOffset = fMin; m_fMaxOffset = fMax; }

private:
  float m_fMinOffset;
  float m_fMaxOffset;
  int m_iFrameCount;
  EMeshEntity* m_pMeshEntity;
};

class ESplineDistribution : public EParticleDistribution {
public:
  ESplineDistribution();
  ~ESplineDistribution() override;
  ESplineDistribution(const ESplineDistribution&) = delete;
  ESplineDistribution& operator=(const ESplineDistribution&) = delete;

  // Spreads the records evenly along the curve from its start to its end.
  void GetParticles(PARTICLE* pParticles, int iCount) override;
  void InitFrame(float, int iCount) override { m_fParameter = 0.0f; m_iFrameCount = iCount; }
  void GetNextParticle(PARTICLE* pParticle, PARTICLEMETA* pMeta, EVec3* pOrientation) override;
  EVec3 GetTangent() override;
  float GetMaxExtent() override;

  // The first and the last point only shape the ends of the curve.
  void SetCurve(int iCount, const EVec3* pPoints);
  void SetProgressiveEmission(SplineDistributionProgression eProgression, float fMinStep, float fMaxStep);
  void SetParameter(float t) { m_fParameter = t; }
  float GetParameter() const { return m_fParameter; }
  int GetNumPoints() const { return m_iNumPoints; }
  const EVec3* GetPoints() const { return m_pPoints; }

private:
  int NumSegments() const { return m_iNumPoints - 3; }

  SplineDistributionProgression m_eProgression;
  float m_fMinStep;
  float m_fMaxStep;
  float m_fParameter;
  int m_iFrameCount;
  int m_iNumPoints;
  EVec3* m_pPoints;
};

class ETextDistribution : public EParticleDistribution {
public:
  ETextDistribution();
  ~ETextDistribution() override;
  ETextDistribution(const ETextDistribution&) = delete;
  ETextDistribution& operator=(const ETextDistribution&) = delete;

  void GetParticles(PARTICLE*, int) override {}
  void InitFrame(float, int) override { m_vCursor = EVec3(0.0f, 0.0f, 0.0f); }
  // One particle per character, with the glyph's texture coordinates.
  void GetNextParticle(PARTICLE* pParticle, PARTICLEMETA* pMeta, EVec3* pOrientation) override;
  float GetMaxExtent() override;
  bool HandlesUV() override { return true; }

  // Copies the text and starts it again from its first character.
  void SetText(const char* szText);
  void SetFont(EFont* pFont) { m_pFont = pFont; }
  // Places the particles while there is no text; owned from here on (a
  // former one is deleted).
  void SetSubDistribution(EParticleDistribution* pDist);
  // Hands the sub-distribution over to the caller; none is left.
  EParticleDistribution* TakeSubDistribution() {
    EParticleDistribution* pDist = m_pSubDistribution;
    m_pSubDistribution = nullptr;
    return pDist;
  }
  void SetParent(EParticleEmitterEntity* pParent) { m_pParent = pParent; }
  const char* GetText() const { return m_pText; }
  EParticleDistribution* GetSubDistribution() const { return m_pSubDistribution; }

private:
  float LetterSpacing() const;

  int m_iTextSize;
  char* m_pText;
  int m_iIndex;
  EFont* m_pFont;
  EVec3 m_vCursor;
  EParticleDistribution* m_pSubDistribution;
  EParticleEmitterEntity* m_pParent;
};

class EVolumeDistribution : public EParticleDistribution {
public:
  enum { kSHAPE_Sphere = 0, kSHAPE_Cylinder = 1, kSHAPE_Box = 2 };

  EVolumeDistribution();

  void GetParticles(PARTICLE*, int) override {}
  void InitFrame(float, int) override {}
  void GetNextParticle(PARTICLE* pParticle, PARTICLEMETA* pMeta, EVec3* pOrientation) override;
  float GetMaxExtent() override;
  // The shape's debug wires under the emitter's transform.
  void RequestRender(const EMat4& m) override;

  // Spheres and cylinders sit on the emitter's origin: the centre is kept
  // but not used.
  void SetSphere(const EVec3& vCentre, float fMinRadius, float fMaxRadius);
  void SetCylinder(const EVec3& vCentre, float fMinRadius, float fMaxRadius, float fHeight);
  void SetBox(const EVec3& vMin, const EVec3& vMax);
  int GetShape() const { return m_iShape; }

private:
  int m_iShape;
  EVec3 m_vCentre;  // the box's minimum corner
  EVec3 m_vParams;  // radii (and height), or the box's maximum corner
};
