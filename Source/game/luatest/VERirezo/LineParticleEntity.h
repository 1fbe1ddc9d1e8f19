// Line-particle emitters: lines, curves and outlines drawn out of motionless
// particles that age and are drawn like any others, with a refresh cycle
// that re-jitters the shapes; and the soft variant, which eases an outline
// from one random shape to the next.
#pragma once

#include <cstdint>

#include "TWMath/Matrix.h"
#include "TWMath/Vector.h"
#include "VERirezo/ParticleEmitterEntity.h"

class EJoint;
class EPositionCurveSegment;
class ESkeleton;
class EWaveyShape;

// Tunables of the line drawing, shared by every line emitter.
extern float fX1Frequency, fX2Frequency, fX3Frequency;  // noise argument multipliers of the three sine terms
extern float fX1Amplitude, fX2Amplitude, fX3Amplitude;  // weights of the three sine terms
extern float fXInvSumAmplitude;  // 1 / the sum of the start weights; not updated when they change
extern int sg_iLineResolution;        // curve pieces per span of the clouds, the spirograph and the soft lines
extern bool sg_bUseParticlesForLines;  // DrawWaveyLine draws only while set
extern bool g_bAmoebaCloud;            // DrawWaveyCloud: the amoeba instead of the hand-drawn cloud
extern int g_iLineRestTime;            // frames the hand-drawn cloud rests on one shape
extern int g_iLineMorphTime;           // frames a morph between two cloud shapes takes

// Eleven hand-drawn cloud outlines of 63 points: nine strokes of seven points
// each (a tangent point, five drawn points, a tangent point); coordinates are
// the integers times 1/32768.
enum { kCLOUD_SHAPES = 11, kCLOUD_POINTS = 63, kCLOUD_STROKE = 7 };
extern const int16_t g_aaBubbleVerts[kCLOUD_SHAPES][kCLOUD_POINTS][2];

class ELineParticleEntity : public EParticleEmitterEntity {
  DECLARE_ENTITY_CLASS(ELineParticleEntity)
public:
  ELineParticleEntity(EDomain* pDomain, const char* szName);
  ~ELineParticleEntity() override;

  void AttractModeReset() override {}
  void ProcessFrame(float fFrameMS) override;
  void RequestRender() override { EParticleEmitterEntity::RequestRender(); }
  void BufferSizeSanityCheck() override {}
  void ResetParticleEmitter() override;
  bool IsLineEmitter() const override { return true; }
  void Render() override {}
  void Update(float dt) override { EParticleEmitterEntity::Update(dt); }
  void DebugDumpInfo() override;

  // One particle every width / density along the line; the end point gets
  // none. A width of 0 or less adds nothing.
  virtual void AddLine(const EVec3& vFrom, const EVec3& vTo, float fWidth, const EVec4* pColor);
  // The same with the width running from the start width to the end width.
  virtual void AddLine(const EVec3& vFrom, const EVec3& vTo, float fStartWidth, float fEndWidth, const EVec4* pColor);
  virtual void DrawWaveyLine(const EMat4& mTransform, const EVec3& vFrom, const EVec3& vTo, int iSegments,
                             float fNoise, const EVec4* pColor);
  // DrawWaveyLine from each apFrom[i] to apTo[i], i = 0 .. nLines - 1, in
  // turn: the same particles and random numbers. Lines of noise from the sine
  // table share their offsets and have their particles placed together.
  void DrawWaveyLines(const EMat4& mTransform, const EVec3* apFrom, const EVec3* apTo, int nLines, int iSegments,
                      float fNoise, const EVec4* pColor);
  // Lines without particles are not drawn by these classes.
  virtual void DrawWaveyLineShape(const EMat4&, const EVec3&, const EVec3&, int, float, const EVec4*) {}
  virtual void DrawWaveyCircle(const EMat4& mTransform, float fRadius, const EVec4& vColor);
  virtual void DrawWaveyEllipse(const EMat4& mTransform, float fRadiusX, float fRadiusY, const EVec4& vColor);
  virtual void DrawWaveyHelix(const EMat4& mStart, const EMat4& mEnd, float fEndRadius, float fStartRadius, int iTurns,
                              const EVec4& vColor);
  virtual void Deactivate() {}
  virtual bool IsActive() const { return false; }
  virtual void SetRealtime(bool b) { m_bRealtime = b; }
  virtual void SetSquare(bool b) { m_bSquare = b; }

  void DrawLine(const EVec3* pPoints, int iCount, const EVec4& vColor);
  // Spans run from point i to i + 1 for i = 1 .. count - 3; the first and
  // last points are tangents only.
  void DrawCurve(const EVec3* pPoints, int iCount, int iPiecesPerSpan, const EVec4& vColor, const int* piPointFlags,
                 const float* pfWidths);
  void DrawCurveSeg(const EPositionCurveSegment& seg, int iPieces, EVec4 vColor, float fStartWidth, float fEndWidth);
  void SetParticleForLine(const EVec3& vPosition, float fWidth, const EVec4* pColor);
  void DrawWaveySpirograph(const EMat4& mTransform, float fRadiusX, float fRadiusY, const EVec4& vColor, float p5,
                           float p6, float p7, float p8, float p9, float p10);
  void DrawWaveyCloud(const EMat4& mTransform, float fRadiusX, float fRadiusY, const EVec4& vColor, float p5, float p6,
                      float p7, float p8, float p9, float p10);
  void DrawHanddrawnCloud(const EMat4& mTransform, float fRadiusX, float fRadiusY, const EVec4& vColor, float p5,
                          float p6, float p7, float p8, float p9, float p10);
  void DrawWaveyAmoebaCloud(const EMat4& mTransform, float fRadiusX, float fRadiusY, const EVec4& vColor, float p5,
                            float p6, float p7, float p8, float p9, float p10);
  // From the root joint when pFrom is null.
  void DrawSkeleton(const EMat4& mTransform, ESkeleton* pSkeleton, const EVec4& vColor, float fJitter, EJoint* pFrom);
  void DrawJoint(const EMat4& mTransform, EJoint* pJoint, EJoint* pParent, const EVec4& vColor, EVec3& vJitterA,
                 EVec3& vJitterB, EVec3& vJitterC, EVec3& vScale, float fJitter);

  // Smooth noise of x from the sine table and the entity's phase.
  float fakeRandFloat(float x, float fLow, float fHigh) const;
  float fakeRandFloat(float x, float fHigh) const { return fakeRandFloat(x, 0.0f, fHigh); }
  EVec3 fakeRandVec3(float x, float fScale) const;

  void SetPeriod(float fMin, float fMax) { m_fMinPeriod = fMin; m_fMaxPeriod = fMax; }
  void SetFrequency(float f) { m_fFrequency = f; }
  void SetAmplitude(float f) { m_fAmplitude = f; }
  void SetParticleDensity(float f) { m_fParticleDensity = f; }
  // True in the frame of a refresh.
  bool ReadyToRefresh() const { return m_fRefreshTimer <= 0.0f; }

  float GetMinPeriod() const { return m_fMinPeriod; }
  float GetMaxPeriod() const { return m_fMaxPeriod; }
  float GetPeriod() const { return m_fPeriod; }
  float GetRefreshRate() const { return m_fRefreshRate; }
  float GetRefreshTimer() const { return m_fRefreshTimer; }
  float GetFrequency() const { return m_fFrequency; }
  float GetAmplitude() const { return m_fAmplitude; }
  int GetPhase() const { return m_iPhase; }
  void SetPhase(int iPhase) { m_iPhase = iPhase; }
  float GetParticleDensity() const { return m_fParticleDensity; }
  uint32_t GetHighWaterMark() const { return m_uHighWaterMark; }
  bool GetSquare() const { return m_bSquare; }
  bool GetRealtime() const { return m_bRealtime; }
  int GetMorphStartFrame() const { return m_iMorphStartFrame; }
  int GetMorphSource() const { return m_iMorphSource; }
  int GetMorphTarget() const { return m_iMorphTarget; }

protected:
  // A wavey line of noise from the sine table and at most this many pieces
  // is worked out piece by piece before its particles are placed.
  enum { kMOST_GATHERED_SEGMENTS = 16 };
  // This frame's time in seconds: real time with ENTITY_FULL_SIM_SPEED,
  // else simulated time.
  float FrameSeconds(float fFrameMS) const;
  // A new period from the range, with the rate in step.
  void NewPeriod();
  void NoteHighWaterMark();
  // The packed colour of a line's particles; bRandom when each draws its own.
  uint32_t LineColor(const EVec4* pColor, bool& bRandom) const;
  void PlaceLineParticle(const EVec3& vPosition, float fWidth, uint32_t dwColor, bool bRandom);
  // A line's particle count and the step between them; false when AddLine
  // places none.
  bool LineSteps(const EVec3& vFrom, const EVec3& vTo, float fWidth, int& count, EVec3& step) const;
  // The particles k = 0 .. count - 1 of a line, at vFrom + step * k, as
  // PlaceLineParticle places them one by one; with bTaper the width grows by
  // dw after each.
  void PlaceLineRun(const EVec3& vFrom, const EVec3& step, int count, float fWidth, float dw, bool bTaper,
                    uint32_t dwColor, bool bRandom);
  // A line's particles at from + step * k, k = 0 .. count - 1.
  struct LinePiece {
    EVec3 from, step;
    int count;
  };
  // The runs of the pieces in turn, each from fWidth (growing by dw after
  // each particle with bTaper), in one colour with the ring in order: their
  // lives drawn in batches across the pieces, the slots taken in turn.
  void PlaceLinePieces(const LinePiece* pPieces, int nPieces, float fWidth, float dw, bool bTaper, uint32_t dwColor);
  // Whether the ring's oldest and count lie inside it, so that the slots
  // after the newest can be taken in turn.
  bool RingInOrder() const {
    return m_pSlotBase && mFirstActiveParticle >= 0 && mFirstActiveParticle < mMaxParticles &&
           mNumActiveParticles >= 0;
  }
  // The sine-table entry of (int(x * f) + phase), wrapped into 0 .. 359.
  float NoiseSine(float x, float fFrequency) const;

  float m_fMinPeriod;
  float m_fMaxPeriod;
  float m_fPeriod;
  float m_fRefreshRate;
  float m_fRefreshTimer;
  float m_fFrequency;
  float m_fAmplitude;
  int32_t m_iPhase;
  int32_t m_iShapeKind;
  int32_t m_iActiveWaveyShape;
  float m_fParticleDensity;
  uint32_t m_uHighWaterMark;
  bool m_bSquare;
  bool m_bRealtime;
  int32_t m_iMorphStartFrame;
  int32_t m_iMorphSource;
  int32_t m_iMorphTarget;
};

class ESoftLineParticleEntity : public ELineParticleEntity {
  DECLARE_ENTITY_CLASS(ESoftLineParticleEntity)
public:
  ESoftLineParticleEntity(EDomain* pDomain, const char* szName);
  ~ESoftLineParticleEntity() override;

  void AttractModeReset() override {}
  void ProcessFrame(float fFrameMS) override;
  void DrawWaveyCircle(const EMat4& mTransform, float fRadius, const EVec4& vColor) override;
  void DrawWaveyEllipse(const EMat4&, float, float, const EVec4&) override {}
  void Deactivate() override;
  bool IsActive() const override { return m_bActive; }

  using ELineParticleEntity::DrawWaveyLine;
  using ELineParticleEntity::DrawWaveyHelix;
  virtual void DrawWaveyLine(const EMat4& mTransform, EVec3& vFrom, EVec3& vTo, int iSegments, float fNoise,
                             const EVec4* pColor);
  virtual void DrawWaveyHelix(const EMat4&, EMat4&, float, float, int, const EVec4&) {}
  virtual int AddWaveyLineShape(int) { return 0; }
  virtual int SetWaveyCircleShape(EMat4&, float, EVec4&) { return 0; }
  virtual void SetActiveWaveyShape(unsigned iIndex) { m_iActiveWaveyShape = iIndex > 9 ? 9 : (int32_t)iIndex; }

  void UpdateShape(EWaveyShape*, float) { ResetParticleEmitter(); }
  void SetWaveyShapeTransform(unsigned, EMat4&) {}

  int GetActiveWaveyShape() const { return m_iActiveWaveyShape; }
  int GetShapeKind() const { return m_iShapeKind; }
  int GetNumPoints() const { return m_iNumPoints; }
  // Array 0 the shape being left, 1 the shape approached, 2 the blend.
  const EVec3* GetCurvePoints(int i) const { return m_pCurvePoints[i]; }
  const EMat4& GetShapeTransform() const { return m_mShapeTransform; }
  bool HasArrived() const { return m_bArrived; }

private:
  void FreeCurvePoints();
  void AllocateCurvePoints(int n);
  void SwapShapes();

  EMat4 m_mShapeTransform;
  EVec3* m_pCurvePoints[3];
  int32_t m_iNumPoints;
  int32_t* m_piPointFlags;
  bool m_bActive;
  bool m_bArrived;
};
