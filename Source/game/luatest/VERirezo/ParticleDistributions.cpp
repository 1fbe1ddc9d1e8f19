// The particle distribution kinds. The order of the g_RenderRand draws is
// part of their behaviour: recordings replay only when it holds.
#include "VERirezo/ParticleDistributions.h"

#include <cmath>
#include <cstring>

#include "TWMath/BoundingBox.h"
#include "TWMath/Curve.h"
#include "TWMath/Matrix.h"
#include "TWMath/Random.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Font.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/ParticleEmitterEntity.h"

namespace ParticleDistributionDetail {

// The unit vector turned by three random angles of -90 to 90 degrees,
// drawn x, then y, then z.
EVec3 RandomlyTurned(const EVec3& v) {
  // Three separate statements fix the order of the draws. As arguments of one call they could be
  // evaluated in any order, and recordings would no longer replay.
  const float x = g_RenderRand.frand(-90.0f, 90.0f);
  const float y = g_RenderRand.frand(-90.0f, 90.0f);
  const float z = g_RenderRand.frand(-90.0f, 90.0f);
  return v.RotateByEulerAngles(EEuler(x, y, z));
}

// A direction across the normal: its right vector against the normal
// turned at random.
EVec3 RandomTangent(const EVec3& n) { return n.CalculateRightVector(RandomlyTurned(n)); }

// Vertices of a mesh fragment's model fragment.
int FragVertexCount(const EMeshFrag* pFrag) {
  // A missing fragment or model counts as zero vertices, so the index walk in
  // EMeshDistribution::GetNextParticle steps over it without touching it.
  return (pFrag && pFrag->m_pModelFrag) ? (int)pFrag->m_pModelFrag->m_nVerts : 0;
}

// The mesh's own fragments, then those of each child mesh, in order.
template <class Visit> bool ForEachVertexFrag(EMesh* pMesh, Visit visit) {
  // The walk ends as soon as visit returns true. Counting and picking both use it, so a vertex
  // index means the same vertex in both passes. Children of children are not visited.
  for (int i = 0; i < pMesh->GetNumMeshFrags(); ++i)
    if (visit(pMesh->GetMeshFrag(i))) return true;
  for (int c = 0; c < pMesh->GetNumChildren(); ++c) {
    EMesh* pChild = pMesh->GetChild(c);
    if (!pChild) continue;
    for (int i = 0; i < pChild->GetNumMeshFrags(); ++i)
      if (visit(pChild->GetMeshFrag(i))) return true;
  }
  return false;
}

}  // namespace ParticleDistributionDetail

// ------------------------------------------------------------------ mesh

EMeshDistribution::EMeshDistribution()
    : m_fMinOffset(0.0f), m_fMaxOffset(0.0f), m_iFrameCount(0), m_pMeshEntity(nullptr) {
  m_eDistType = kPD_MESH;
  m_eVelocityType = kPDV_NORMAL;
}

void EMeshDistribution::GetNextParticle(PARTICLE* pParticle, PARTICLEMETA* pMeta, EVec3* pOrientation) {
  using namespace ParticleDistributionDetail;
  const EVec3 zero(0.0f, 0.0f, 0.0f);
  EMesh* pMesh = m_pMeshEntity ? m_pMeshEntity->GetMesh() : nullptr;
  int nVerts = 0;
  // The visitor returns false each time so that the count covers every fragment.
  if (pMesh) ForEachVertexFrag(pMesh, [&](EMeshFrag* f) { nVerts += FragVertexCount(f); return false; });
  // This exit comes before the first draw, so a mesh without vertices uses up no random numbers.
  if (nVerts == 0) {
    pParticle->pos = zero;
    pMeta->vel = zero;
    if (pOrientation) *pOrientation = EVec3(0.0f, 1.0f, 0.0f);
    return;
  }
  // The index runs over all fragments as if they were one list. With fragments of 100 and 50
  // vertices, r = 130 passes the first, becomes 30 and picks vertex 30 of the second.
  int r = (int)(g_RenderRand.frand() * (float)nVerts);
  VERTEX_NOTEX_NORM v{zero, zero};
  const bool bBound = ForEachVertexFrag(pMesh, [&](EMeshFrag* f) {
    const int n = FragVertexCount(f);
    if (r >= n) {
      r -= n;
      return false;
    }
    // If the bind fails, the walk goes on with r unchanged, so the next fragment with more than r
    // vertices is tried at that same index.
    return f->SoftwareBindSingleVert((unsigned)r, &v, nullptr);
  });
  if (!bBound) {
    // No fragment could skin the vertex: the particle starts as without a mesh.
    pParticle->pos = zero;
    pMeta->vel = zero;
    if (pOrientation) *pOrientation = EVec3(0.0f, 1.0f, 0.0f);
    return;
  }
  // The mesh scale is applied to the position alone. The offset below is added after it, so
  // offsets are not scaled with the mesh.
  EVec3 pos = MatrixScale(pMesh->GetScale()).MulVec3(v.vPos);
  const EVec3 n = v.vNormal;
  // The offset is drawn only when a range is set, so setting one shifts all later draws by one.
  if (m_fMinOffset != 0.0f || m_fMaxOffset != 0.0f) pos += n * g_RenderRand.frand(m_fMinOffset, m_fMaxOffset);
  pParticle->pos = pos;
  if (m_eVelocityType == kPDV_NORMAL) pMeta->vel = n;
  else if (m_eVelocityType == kPDV_TANGENT) pMeta->vel = RandomTangent(n);
  else pMeta->vel = zero;
  if (pOrientation) *pOrientation = EVec3(1.0f, 0.0f, 0.0f);
}

float EMeshDistribution::GetMaxExtent() {
  return m_pMeshEntity ? m_pMeshEntity->GetTransformedBoundingBox().GetMaxExtent() : 0.0f;
}

// Answers true just once, on the call that finds the entity dead. The pointer is then null, later
// calls answer false, and GetNextParticle falls back to the origin.
bool EMeshDistribution::CleanupReferences() {
  if (!m_pMeshEntity || !m_pMeshEntity->IsDead()) return false;
  g_ErrorManager.TraceMessagef(TT_Warning, "Mesh distribution referencing deleted entity '%s'\n",
                               m_pMeshEntity->GetName());
  m_pMeshEntity = nullptr;
  return true;
}

// ------------------------------------------------------------------ spline

ESplineDistribution::ESplineDistribution()
    : m_eProgression(kSPLPROG_RANDOM),
      m_fMinStep(0.0f),
      m_fMaxStep(0.0f),
      m_fParameter(0.0f),
      m_iFrameCount(0),
      m_iNumPoints(0),
      m_pPoints(nullptr) {
  m_eDistType = kPD_SPLINE;
}

ESplineDistribution::~ESplineDistribution() { delete[] m_pPoints; }

void ESplineDistribution::SetCurve(int iCount, const EVec3* pPoints) {
  delete[] m_pPoints;
  // Pointer and count are cleared before the input is checked, so a null or empty curve leaves no
  // points behind. The count is set again only after the copy, which keeps the object empty if the
  // allocation throws.
  m_pPoints = nullptr;
  m_iNumPoints = 0;
  if (iCount <= 0 || !pPoints) return;
  m_pPoints = new EVec3[iCount];
  for (int i = 0; i < iCount; ++i) m_pPoints[i] = pPoints[i];
  m_iNumPoints = iCount;
}

void ESplineDistribution::SetProgressiveEmission(SplineDistributionProgression eProgression, float fMinStep,
                                                 float fMaxStep) {
  // Steps are fractions of the whole curve: 0.01 for both takes about 100 particles from end to
  // end. The current parameter is kept, so emission goes on from where it stood.
  m_eProgression = eProgression;
  m_fMinStep = fMinStep;
  m_fMaxStep = fMaxStep;
}

// The parameter chosen here stays in m_fParameter, and GetTangent reads it, so GetTangent answers
// for the particle made last. The velocity is the curve's direction whatever velocity type is set.
void ESplineDistribution::GetNextParticle(PARTICLE* pParticle, PARTICLEMETA* pMeta, EVec3* pOrientation) {
  const int S = NumSegments();
  if (S < 1) {
    // Fewer than four points make no segment.
    pParticle->pos = EVec3(0.0f, 0.0f, 0.0f);
    pMeta->vel = EVec3(0.0f, 0.0f, 0.0f);
    return;
  }
  if (m_eProgression == kSPLPROG_PROGRESSIVE) {
    m_fParameter += g_RenderRand.frand(m_fMinStep, m_fMaxStep);
    // One subtraction is enough for steps of up to 1, and it keeps the remainder: 0.95 plus 0.1
    // goes on at 0.05.
    if (m_fParameter > 1.0f) m_fParameter -= 1.0f;
  } else {
    m_fParameter = g_RenderRand.frand();
  }
  const float fScaled = m_fParameter * (float)S;
  // The whole part selects the segment and the rest is the place on it. With 4 segments, 0.6 gives
  // 2.4: segment 2 at 0.4. A parameter of 1 gives 4, which is moved to segment 3 at its end.
  int s = (int)fScaled;
  if (s > S - 1) s = S - 1;
  // Negative steps can take the parameter below zero, and a negative segment would index before
  // the first point.
  if (s < 0) s = 0;
  const float u = fScaled - (float)s;
  EPositionCurveSegment seg;
  seg.InitCatmullRom(&m_pPoints[s]);
  pParticle->pos = seg.Evaluate(u);
  EVec3 d = seg.Tangent(u);
  d.Normalize();
  pMeta->vel = d;
  if (pOrientation) *pOrientation = d;
}

EVec3 ESplineDistribution::GetTangent() {
  const int S = NumSegments();
  if (S < 1) return EVec3(1.0f, 0.0f, 0.0f);
  const float fScaled = m_fParameter * (float)S;
  int s = (int)fScaled;
  // The end of the curve (t = 1) lies on the last segment.
  if (s > S - 1) s = S - 1;
  if (s < 0) s = 0;
  EPositionCurveSegment seg;
  seg.InitCatmullRom(&m_pPoints[s]);
  EVec3 d = seg.Tangent(fScaled - (float)s);
  d.Normalize();
  return d;
}

float ESplineDistribution::GetMaxExtent() {
  if (m_iNumPoints <= 0) return 0.0f;
  // The extent comes from the box around the control points, not from the evaluated curve.
  return EBox3(m_pPoints, m_iNumPoints).GetMaxExtent();
}

// Spreads the particles evenly over the parameter with both ends included. Only positions are
// written, no random number is drawn and m_fParameter is left alone.
void ESplineDistribution::GetParticles(PARTICLE* pParticles, int iCount) {
  const int S = NumSegments();
  if (iCount <= 0 || !pParticles) return;
  if (S < 1) {
    for (int i = 0; i < iCount; ++i) pParticles[i].pos = EVec3(0.0f, 0.0f, 0.0f);
    return;
  }
  // Five particles give a step of 0.25 and land on 0, 0.25, 0.5, 0.75 and 1. For a single particle
  // the step of 2 ends the loop after t = 0 and avoids a division by zero.
  const float fStep = iCount > 1 ? 1.0f / (float)(iCount - 1) : 2.0f;
  EPositionCurveSegment seg;
  int iWritten = 0;
  for (float t = 0.0f; t <= 1.0f && iWritten < iCount; t += fStep) {
    const float fScaled = t * (float)S;
    int s = (int)fScaled;
    if (s > S - 1) s = S - 1;
    // The first pass at t = 0 always runs, so seg is set before the closing loop uses it.
    seg.InitCatmullRom(&m_pPoints[s]);
    pParticles[iWritten++].pos = seg.Evaluate(fScaled - (float)s);
  }
  // Rounding may stop the walk short of the end: the rest take the end of
  // the last segment used.
  for (; iWritten < iCount; ++iWritten) pParticles[iWritten].pos = seg.Evaluate(1.0f);
}

// ------------------------------------------------------------------ text

ETextDistribution::ETextDistribution()
    : m_iTextSize(0),
      m_pText(nullptr),
      m_iIndex(0),
      m_pFont(nullptr),
      m_vCursor(0.0f, 0.0f, 0.0f),
      m_pSubDistribution(nullptr),
      m_pParent(nullptr) {
  m_eDistType = kPD_TEXT;
}

// The text copy and the sub-distribution are owned here; the font and the parent emitter are not
// deleted.
ETextDistribution::~ETextDistribution() {
  delete[] m_pText;
  delete m_pSubDistribution;
}

void ETextDistribution::SetText(const char* szText) {
  if (!szText) szText = "";
  const int n = (int)strlen(szText);
  // The buffer grows but does not shrink, so m_iTextSize is its capacity with the terminator, not
  // the length of the current text. GetMaxExtent works from this capacity.
  if (!m_pText || n + 1 > m_iTextSize) {
    delete[] m_pText;
    m_iTextSize = n + 1;
    m_pText = new char[m_iTextSize];
  }
  memcpy(m_pText, szText, (size_t)n);
  m_pText[n] = '\0';
  // Starting over is required: an index left from a longer text could lie beyond the end of the
  // new one.
  m_iIndex = 0;
  m_vCursor = EVec3(0.0f, 0.0f, 0.0f);
}

void ETextDistribution::SetSubDistribution(EParticleDistribution* pDist) {
  // A distribution holding itself would recurse without end in GetNextParticle and delete itself
  // twice.
  if (pDist == this) return;
  // Ownership passes to this object. Setting the same pointer again must not delete it, and null
  // just drops the old one.
  if (m_pSubDistribution != pDist) delete m_pSubDistribution;
  m_pSubDistribution = pDist;
}

float ETextDistribution::LetterSpacing() const { return m_pParent ? m_pParent->GetParticleMinSize() : 8.0f; }

// With a text, each call places one letter and moves the cursor on, starting again after the last.
// With letters 8 apart, "AB", a line feed and "C" give (0, 0), (-8, 0) and (0, -8), then A at the
// origin again. Without a text, each call gives a random letter at a place chosen by the
// sub-distribution.
void ETextDistribution::GetNextParticle(PARTICLE* pParticle, PARTICLEMETA* pMeta, EVec3* pOrientation) {
  // The cast is unchecked: the caller must pass a record that really has texture coordinates.
  PARTICLEANIM* pAnim = static_cast<PARTICLEANIM*>(pParticle);
  const float a = LetterSpacing();
  float uLeft = 0.0f, vTop = 0.0f, uRight = 0.0f, vBottom = 0.0f;
  unsigned baseline = 0, advance = 0;
  if (m_pText && m_pText[0]) {
    // Line feeds make no particle. Each returns the cursor to the left margin and lowers it by one
    // spacing, and a loop is needed because several may follow each other.
    while (m_pText[m_iIndex] == '\n') {
      m_vCursor.x = 0.0f;
      m_vCursor.y -= a;
      ++m_iIndex;
    }
    if (m_pText[m_iIndex] == '\0') {
      m_iIndex = 0;
      m_vCursor = EVec3(0.0f, 0.0f, 0.0f);
      // A text of line feeds alone has no letter to start again with.
      while (m_pText[m_iIndex] == '\n') {
        m_vCursor.x = 0.0f;
        m_vCursor.y -= a;
        ++m_iIndex;
      }
      if (m_pText[m_iIndex] == '\0') m_iIndex = 0;
    }
    const unsigned char c = (unsigned char)m_pText[m_iIndex];
    // Spaces still take a particle and a cursor step, but their four corners all keep the
    // coordinate (0, 0). The same happens to letters while no font is set.
    if (c != ' ' && c != '\n' && m_pFont) m_pFont->SetUV(c, uLeft, vTop, uRight, vBottom, baseline, advance);
    pAnim->uv[0] = EVec2(uLeft, vBottom);
    pAnim->uv[1] = EVec2(uRight, vBottom);
    pAnim->uv[2] = EVec2(uRight, vTop);
    pAnim->uv[3] = EVec2(uLeft, vTop);
    pParticle->pos = m_vCursor;
    pMeta->vel = EVec3(0.0f, 0.0f, 0.0f);
    if (pOrientation) *pOrientation = EVec3(0.0f, 0.0f, 1.0f);
    // Lines run towards negative x. The step is the same for every letter; the advance that SetUV
    // fills in is not used.
    m_vCursor.x -= a;
    if (m_pText[m_iIndex] != '\0') ++m_iIndex;
    return;
  }
  // The letter is drawn before the sub-distribution makes its own draws, and even without a font,
  // so the sequence does not depend on the font. The value is cut to a whole character code from
  // 32, the space, up to 90, the capital Z.
  const unsigned char c = (unsigned char)(int)g_RenderRand.frand(32.0f, 90.0f);
  if (m_pSubDistribution) {
    m_pSubDistribution->GetNextParticle(pParticle, pMeta, pOrientation);
  } else {
    pParticle->pos = EVec3(0.0f, 0.0f, 0.0f);
    pMeta->vel = EVec3(0.0f, 1.0f, 0.0f);
  }
  // The coordinates are written after the sub-distribution has run, so they replace any it wrote
  // itself.
  if (m_pFont) m_pFont->SetUV(c, uLeft, vTop, uRight, vBottom, baseline, advance);
  pAnim->uv[0] = EVec2(uRight, 1.0f - vBottom);
  pAnim->uv[1] = EVec2(uLeft, 1.0f - vBottom);
  pAnim->uv[2] = EVec2(uLeft, 1.0f - vTop);
  pAnim->uv[3] = EVec2(uRight, 1.0f - vTop);
}

float ETextDistribution::GetMaxExtent() {
  if (m_pSubDistribution) return m_pSubDistribution->GetMaxExtent();
  const float fSize = m_pParent ? m_pParent->GetParticleMaxSize() : 8.0f;
  // With no parent and a buffer of 11 characters this gives 8 * 11 * 1.5 = 132.
  return fSize * (float)m_iTextSize * 1.5f;
}

// ------------------------------------------------------------------ volume

EVolumeDistribution::EVolumeDistribution()
    : m_iShape(kSHAPE_Sphere), m_vCentre(0.0f, 0.0f, 0.0f), m_vParams(50.0f, 0.0f, 0.0f) {
  m_eDistType = kPD_SPHERE;
}

void EVolumeDistribution::SetSphere(const EVec3& vCentre, float fMinRadius, float fMaxRadius) {
  m_iShape = kSHAPE_Sphere;
  m_eDistType = kPD_SPHERE;
  m_vCentre = vCentre;
  m_vParams = EVec3(fMinRadius, fMaxRadius, 0.0f);
}

// The two radii act as bottom and top: GetNextParticle goes from the first at height 0 to the
// second at full height, so unequal values make a cone.
void EVolumeDistribution::SetCylinder(const EVec3& vCentre, float fMinRadius, float fMaxRadius, float fHeight) {
  m_iShape = kSHAPE_Cylinder;
  m_eDistType = kPD_CYLINDER;
  m_vCentre = vCentre;
  m_vParams = EVec3(fMinRadius, fMaxRadius, fHeight);
}

// A box reuses the shared fields: m_vCentre holds its lowest corner and m_vParams its highest. The
// fields therefore have to be read according to m_eDistType, which the methods below switch on.
void EVolumeDistribution::SetBox(const EVec3& vMin, const EVec3& vMax) {
  m_iShape = kSHAPE_Box;
  m_eDistType = kPD_BOX;
  m_vCentre = vMin;
  m_vParams = vMax;
}

void EVolumeDistribution::GetNextParticle(PARTICLE* pParticle, PARTICLEMETA* pMeta, EVec3* pOrientation) {
  using namespace ParticleDistributionDetail;
  const bool bSurface = (m_dwFlags & kPDF_SURFACE) != 0;
  switch (m_eDistType) {
    case kPD_SPHERE: {
      // Yaw is drawn before pitch although the rotation takes pitch first. Swapping the two lines
      // would change every replayed recording.
      const float yaw = g_RenderRand.frand(-180.0f, 180.0f);
      const float pitch = g_RenderRand.frand(-90.0f, 90.0f);
      const float R = bSurface ? g_RenderRand.frand(m_vParams.x, m_vParams.y) : m_vParams.y;
      pParticle->pos = EVec3(0.0f, 0.0f, R).RotateByEulerAngles(EEuler(pitch, yaw, 0.0f));
      EVec3 n = pParticle->pos;
      n.Normalize();
      if (m_eVelocityType == kPDV_NORMAL) pMeta->vel = n;
      else if (m_eVelocityType == kPDV_TANGENT) pMeta->vel = RandomTangent(n);
      else if (m_eVelocityType == kPDV_AXIAL) pMeta->vel = EVec3(0.0f, 1.0f, 0.0f);
      break;
    }
    case kPD_CYLINDER: {
      const float fHeight = m_vParams.z;
      const float angle = g_RenderRand.frand(-180.0f, 180.0f);
      const float h = g_RenderRand.frand(0.0f, fHeight);
      // A flat cylinder has no slope: it keeps the bottom radius.
      float R = fHeight != 0.0f ? m_vParams.x + (m_vParams.y - m_vParams.x) * h / fHeight : m_vParams.x;
      // Drawing the square of the radius spreads points evenly over the disc; drawing the radius
      // itself would crowd them at the centre. For a radius of 10, a draw of 25 gives 5, and a
      // quarter of the points fall within that half radius.
      if (!bSurface) R = sqrtf(g_RenderRand.frand(0.0f, R * R));
      pParticle->pos = EVec3(0.0f, h, R).RotateByEulerAngles(EEuler(0.0f, angle, 0.0f));
      // The height is left out, so the normal is horizontal even where the wall slopes.
      EVec3 n(pParticle->pos.x, 0.0f, pParticle->pos.z);
      n.Normalize();
      if (m_eVelocityType == kPDV_NORMAL) pMeta->vel = n;
      else if (m_eVelocityType == kPDV_TANGENT) pMeta->vel = RandomTangent(n);
      else if (m_eVelocityType == kPDV_AXIAL) pMeta->vel = EVec3(0.0f, 1.0f, 0.0f);
      break;
    }
    case kPD_BOX: {
      const EVec3& lo = m_vCentre;
      const EVec3& hi = m_vParams;
      EVec3 p;
      if (bSurface) {
        // The first draw picks the axis held fixed and the second which of its two sides, then the
        // other two coordinates are drawn. Each axis is equally likely whatever the area of its
        // faces. This takes four draws, against three for a point inside the box.
        const int face = g_RenderRand.rand() % 3;
        const int side = g_RenderRand.rand() % 2;
        if (face == 0) {
          p.x = side ? lo.x : hi.x;
          p.y = g_RenderRand.frand(lo.y, hi.y);
          p.z = g_RenderRand.frand(lo.z, hi.z);
        } else if (face == 1) {
          p.x = g_RenderRand.frand(lo.x, hi.x);
          p.y = side ? lo.y : hi.y;
          p.z = g_RenderRand.frand(lo.z, hi.z);
        } else {
          p.x = g_RenderRand.frand(lo.x, hi.x);
          p.y = g_RenderRand.frand(lo.y, hi.y);
          p.z = side ? lo.z : hi.z;
        }
      } else {
        p.x = g_RenderRand.frand(lo.x, hi.x);
        p.y = g_RenderRand.frand(lo.y, hi.y);
        p.z = g_RenderRand.frand(lo.z, hi.z);
      }
      pParticle->pos = p;
      if (m_eVelocityType == kPDV_NORMAL) pMeta->vel = EVec3(1.0f, 0.0f, 0.0f);
      else if (m_eVelocityType == kPDV_AXIAL) pMeta->vel = EVec3(0.0f, 1.0f, 0.0f);
      break;
    }
    default:
      break;
  }
  // These two types are handled after the switch because they are the same for every shape. The
  // random turn thus draws its three angles after the position's draws.
  if (m_eVelocityType == kPDV_NONE) pMeta->vel = EVec3(0.0f, 0.0f, 0.0f);
  else if (m_eVelocityType == kPDV_RANDOM) pMeta->vel = RandomlyTurned(EVec3(0.0f, 1.0f, 0.0f));
  // A velocity type that no branch handled leaves the velocity as the caller passed it, and the
  // orientation copies that value.
  if (pOrientation) *pOrientation = pMeta->vel;
}

float EVolumeDistribution::GetMaxExtent() {
  switch (m_eDistType) {
    case kPD_SPHERE: return m_vParams.y;
    case kPD_CYLINDER: {
      float f = m_vParams.x > m_vParams.y ? m_vParams.x : m_vParams.y;
      // The largest of both radii and the height counts: radii 10 and 20 with height 40 give 40.
      return f > m_vParams.z ? f : m_vParams.z;
    }
    case kPD_BOX: return EBox3(m_vCentre, m_vParams).GetMaxExtent();
    default: return 0.0f;
  }
}

void EVolumeDistribution::RequestRender(const EMat4& m) {
  if (!gDebugLine) return;
  const EVec4* pColor = &m_vDebugRenderColor;
  switch (m_eDistType) {
    // The height goes before the two radii here, while m_vParams stores it last.
    case kPD_CYLINDER: gDebugLine->AddCylinder(m, m_vParams.z, m_vParams.x, m_vParams.y, pColor, 0); break;
    case kPD_BOX: gDebugLine->AddBox(EBox3(m_vCentre, m_vParams), &m, pColor, 0); break;
    case kPD_SPHERE:
      // The inner sphere is drawn only when there is one. Spheres need just the emitter's
      // translation, since turning does not change them.
      if (m_vParams.x > 0.0f) gDebugLine->AddSphere(m.GetTranslation(), m_vParams.x, pColor);
      gDebugLine->AddSphere(m.GetTranslation(), m_vParams.y, pColor);
      break;
    default: break;
  }
}
