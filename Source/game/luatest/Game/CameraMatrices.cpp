// A camera's matrices, its frustum and the screen tests built on them.
#include <cmath>

#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "VERirezo/Scene.h"
#include "VERirezo/Visibility.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Intersect.h"
#include "TWMath/MathGeneral.h"

namespace {

// Rounds half away from zero.
int CameraRoundPixel(float f) { return (int)(f < 0.0f ? ceilf(f - 0.5f) : floorf(f + 0.5f)); }

}  // namespace

// Turning the fixed view off ignores mView and leaves the old m_mView in place until an update
// rebuilds it from the orientation. With bUpdate false nothing derived from the view follows yet,
// which lets SetReflectionMatrices set view and projection and ask for a single update.
void ECamera::SetFixedViewMatrix(bool bOn, const EMat4& mView, bool bUpdate) {
  m_bFixedViewMatrix = bOn;
  if (bOn) m_mView = mView;
  if (bUpdate) UpdateMatrices();
}

void ECamera::SetFixedProjectionMatrix(bool bOn, const EMat4& mProjection, bool bUpdate) {
  m_bFixedProjectionMatrix = bOn;
  if (bOn) m_mProjection = mProjection;
  if (bUpdate) UpdateMatrices();
}

// Each stage feeds the next: the view, the projection, their product, the frustum, then the
// billboards. vEye stands in for m_vPosition, and a fixed view matrix overrides both it and the
// orientation.
void ECamera::UpdateMatricesFrom(const EVec3& vEye) {
  // The orientation's rows are right, up and back; forward is minus back.
  const EMat4 ownToWorld(m_vRight, m_vUp, -m_vView, vEye);
  EMat4 frustumSource = ownToWorld;
  if (m_bFixedViewMatrix) {
    m_mViewToWorld = m_mView.Inverse();
  } else {
    m_mViewToWorld = ownToWorld;
    m_mView = m_mViewToWorld.Inverse();
  }

  // A 640-wide viewport keeps the 4:3 aspect of the screen it was laid out for.
  const float aspect =
      m_dwViewportWidth == 640 ? 4.0f / 3.0f : (float)m_dwViewportWidth / (float)m_dwViewportHeight;
  // A field of view of zero selects the orthographic projection, whose width and height in world
  // units are the viewport's. The map camera zooms this way, by setting its viewport to its
  // extent.
  const EMat4 componentProjection =
      m_fFieldOfView != 0.0f
          ? MatrixPerspectiveProjection(m_fFieldOfView, aspect, m_fNearZ, m_fFarZ)
          : MatrixOrthoProjection((float)m_dwViewportWidth, (float)m_dwViewportHeight, m_fNearZ, m_fFarZ);
  EMat4 frustumProjInverse;
  if (m_bFixedProjectionMatrix) {
    m_mInverseProjection = m_mProjection.Inverse();
    // A fixed projection may have a bent near plane, as the reflection's has. With frustum
    // components on, culling uses the plain projection built from the field of view and depths
    // instead.
    frustumProjInverse = m_bFrustumComponents ? componentProjection.Inverse() : m_mInverseProjection;
  } else {
    m_mProjection = componentProjection;
    m_mInverseProjection = m_mProjection.Inverse();
    frustumProjInverse = m_mInverseProjection;
  }

  // Apply the view, then the projection.
  m_mViewProj = m_mProjection * m_mView;

  // The camera's own axes replace the inverse view only when the view is fixed too. A mirrored
  // view matrix flips handedness, while m_vRight, m_vUp and m_vView still form a proper rotation.
  if (m_bFrustumComponents && m_bFixedViewMatrix)
    m_ViewFrustum.FromMatrix(frustumSource * frustumProjInverse);
  else
    m_ViewFrustum.FromMatrix(m_mViewToWorld * m_mInverseProjection);

  // Billboards stay upright along the world's up.
  const EVec3 back(m_mView.m[2], m_mView.m[6], m_mView.m[10]);
  const EVec3 up(0.0f, 1.0f, 0.0f);
  // Right comes from the world's up and not from the view's up row, so a rolled camera does not
  // roll the billboards. The middle axis is then rebuilt square to the other two.
  const EVec3 right = back.CalculateRightVector(up);
  m_mBillboard.LoadIdentity();
  m_mBillboard.SetFromBasisVectors(right, right.Cross(back), back);
  m_mInverseBillboard = m_mBillboard.Inverse();
}

bool ECamera::BoxIntersectsFrustum(const EBox3& box, bool bRelative) const {
  if (!m_bVisibilityCheck) return true;
  // Only the current camera defers to the locked one; other cameras test their own frustum. The
  // box is handed on unmoved, so a relative box is offset by the locked camera's position.
  // Excluding this camera itself ends the recursion.
  if (sm_pLockedVisCamera && sm_pLockedVisCamera != this && AppCameras() && AppCameras()->GetCurrentCamera() == this)
    return sm_pLockedVisCamera->BoxIntersectsFrustum(box, bRelative);
  EBox3 world = box;
  if (bRelative) {
    world.vMin += m_vPosition;
    world.vMax += m_vPosition;
  }
  return TWMath::TestIntersection(world, m_ViewFrustum);
}

// Two tests in order: the scene's visibility tree, if this camera has a leaf in it, then the
// frustum. A box must pass both, and without a leaf, scene or tree the frustum alone decides.
bool ECamera::BoxVisible(const EBox3& box, EVisibilityCache* pCache, bool bRelative) const {
  if (!m_bVisibilityCheck) return true;
  if (sm_pLockedVisCamera && sm_pLockedVisCamera != this && AppCameras() && AppCameras()->GetCurrentCamera() == this)
    return sm_pLockedVisCamera->BoxVisible(box, pCache, bRelative);
  EBox3 world = box;
  if (bRelative) {
    world.vMin += m_vPosition;
    world.vMax += m_vPosition;
  }
  if (m_hVisibilityLeaf != -1 && m_bInScene && AppDebugHooks() && AppDebugHooks()->VisibilityTree) {
    ESceneManager* pScenes = AppManagers()->GetSceneManager();
    EScene* pScene = pScenes ? pScenes->GetCurrentScene() : nullptr;
    if (EVisibilityTree* pTree = pScene ? pScene->GetVisibilityTree() : nullptr) {
      const uint32_t key = (uint32_t)m_hVisibilityLeaf;
      bool bVisible = false;
      // The cache holds the tree's answer only, because the frustum can turn while the leaf stays
      // the same. Its key is the leaf and says nothing of the box, so one cache must not be shared
      // between different boxes.
      if (!pCache || !pCache->FindResult(key, &bVisible)) {
        bVisible = pTree->BoxVisible(world, key, m_VisibilityLeafCube);
        if (pCache) pCache->StoreResult(key, bVisible);
      }
      if (!bVisible) return false;
    }
  }
  // What BoxIntersectsFrustum(world, false) would do after the checks above.
  return TWMath::TestIntersection(world, m_ViewFrustum);
}

// Clip x and y run from -1 to 1 with y upwards, so y is flipped for the screen. On a 1280 by 720
// viewport, clip (0.5, 0.5) gives pixel (960, 180), or (480, 120) on the virtual 640 by 480
// screen. The z returned is clip z before the division by w.
EVec3 ECamera::WorldCoordsToScreen(const EVec3& vPoint, bool bVirtualScreen) const {
  const EVec4 c = m_mViewProj.MulVec4(EVec4(vPoint, 1.0f));
  const float x = SafeDivide(c.x, c.w);
  const float y = SafeDivide(c.y, c.w);
  const float hw = (float)(m_dwViewportWidth / 2);
  const float hh = (float)(m_dwViewportHeight / 2);
  EVec3 screen(hw + hw * x, hh - hh * y, c.z);
  if (bVirtualScreen) {
    screen.x *= 640.0f / (float)m_dwViewportWidth;
    screen.y *= 480.0f / (float)m_dwViewportHeight;
  }
  return screen;
}

// Takes x and y on the virtual 640 by 480 screen, whatever the viewport's size. The z must be a
// depth after the perspective divide, so the z from WorldCoordsToScreen does not fit here unless w
// is 1.
EVec3 ECamera::ScreenCoordsToWorld(const EVec3& vScreen) const {
  const float sx = vScreen.x * (float)m_dwViewportWidth / 640.0f;
  const float sy = vScreen.y * (float)m_dwViewportHeight / 480.0f;
  const float hw = (float)(m_dwViewportWidth / 2);
  const float hh = (float)(m_dwViewportHeight / 2);
  const EVec3 clip((sx - hw) / hw, (hh - sy) / hh, vScreen.z);
  return m_mViewProj.Inverse().TransformPointPerspective(clip);
}

// Works out only the w of the transformed point and divides the size by it: a size of 200 at w
// 1000 gives 0.2. No viewport scale is applied, so the result is not in pixels.
float ECamera::CalculateScreenExtent(const EVec3& vPoint, float fSize) const {
  const float* p = m_mViewProj.m;
  const float w = vPoint.x * p[3] + vPoint.y * p[7] + vPoint.z * p[11] + p[15];
  return SafeDivide(fSize, w);
}

float ECamera::CalculateScreenDiagonal(const EBox3& box) const {
  const EBox3 screen = box.TransformPerspective(m_mViewProj);
  // Clip space is 2 wide, so half the viewport turns a clip length into pixels. A box spanning 0.5
  // by 0.5 on 1280 by 720 measures 320 by 180, a diagonal of about 367.
  const float dx = (screen.vMax.x - screen.vMin.x) * ((float)m_dwViewportWidth * 0.5f);
  const float dy = (screen.vMax.y - screen.vMin.y) * ((float)m_dwViewportHeight * 0.5f);
  return sqrtf(dx * dx + dy * dy);
}

ERect ECamera::CalculateScreenRect(const EBox3& box) const {
  const EBox3 screen = box.TransformPerspective(m_mViewProj);
  // A box reaching outside the depth range has no dependable outline after the perspective divide,
  // so the whole viewport is returned instead.
  if (screen.vMin.z >= 0.0f && screen.vMin.z <= 1.0f && screen.vMax.z >= 0.0f && screen.vMax.z <= 1.0f) {
    const float w = (float)m_dwViewportWidth * 0.5f;
    const float h = (float)m_dwViewportHeight * 0.5f;
    ERect r;
    // Clamping before scaling keeps the edges within the viewport: at 1280 wide, -1.7 becomes 0
    // and 0.25 becomes 800.
    r.left = CameraRoundPixel(w * (1.0f + PIN(screen.vMin.x, -1.0f, 1.0f)));
    r.top = CameraRoundPixel(h * (1.0f + PIN(screen.vMin.y, -1.0f, 1.0f)));
    r.right = CameraRoundPixel(w * (1.0f + PIN(screen.vMax.x, -1.0f, 1.0f)));
    r.bottom = CameraRoundPixel(h * (1.0f + PIN(screen.vMax.y, -1.0f, 1.0f)));
    return r;
  }
  ERect r = {0, 0, (int)m_dwViewportWidth, (int)m_dwViewportHeight};
  return r;
}

EMat4 ECamera::CalculateTexGenMatrix() const {
  const EVec3 view = -EVec3(m_mView.m[2], m_mView.m[6], m_mView.m[10]);
  const EVec3 up(m_mView.m[1], m_mView.m[5], m_mView.m[9]);
  const EVec3 look = m_vPosition - view * 10.0f;
  if (m_fFieldOfView != 0.0f)
    return ERenderer::CreatePerspectiveTexGenMatrix(m_vPosition, look, up, m_fFieldOfView,
                                                    SafeDivide((float)m_dwViewportWidth, (float)m_dwViewportHeight),
                                                    0.0f, m_fFarZ);
  return ERenderer::CreateOrthoTexGenMatrix(m_vPosition, look, up, (float)m_dwViewportWidth,
                                            (float)m_dwViewportHeight, 0.0f, m_fFarZ);
}

// Turns the billboard about vAxis only, by removing the axis part of the direction to the camera:
// with axis (0, 1, 0), (3, 5, 4) becomes (3, 0, 4), then (0.6, 0, 0.8). vAxis must have unit
// length, and the camera must stand off the axis line through vPoint.
EMat4 ECamera::GetWorldAlignedBillboardMatrix(const EVec3& vPoint, const EVec3& vAxis) const {
  EVec3 d = m_vPosition - vPoint;
  d -= vAxis * d.Dot(vAxis);
  d.Normalize();
  const EVec3 r = d.CalculateRightVector(vAxis);
  EMat4 m;
  m.SetFromBasisVectors(r, vAxis, d);
  return m;
}

void ECamera::SetReflectionMatrices(ECamera* pSource, const EPlane& plane, const EVec3& vOffset) {
  const EVec3 n = plane.n;
  // The plane moved by the offset keeps its normal.
  const float d = plane.d - n.Dot(vOffset);
  // Points on the plane satisfy n.p + d = 0. The plane y = 10 has d = -10; an offset of (0, 5, 0)
  // makes d -15, which is y = 15.
  const EMat4 mirror = MatrixReflect(EPlane(n, d));
  const EVec3 e = pSource->GetPosition() + vOffset;
  const EVec3 v = pSource->GetViewVector(), u = pSource->GetUpVector();
  EVec3 r = v.Cross(u);
  r.Normalize();
  const EMat4 sourceToWorld(r, u, -v, e);
  const EMat4 sourceView = sourceToWorld.Inverse();
  SetFixedViewMatrix(true, sourceView * mirror, false);

  // The camera itself, mirrored.
  const EVec3 p0 = n * -d;
  const float s = (e - p0).Dot(n);
  // Twice the signed distance carries the eye through the plane: from y = 25 over a mirror at y =
  // 15, s is 10 and the image lies at y = 5.
  const EVec3 position = e - n * (2.0f * s);
  const EVec3 mv = v - n * (2.0f * v.Dot(n)), mu = u - n * (2.0f * u.Dot(n));
  // Right is rebuilt by a cross product, not reflected: three reflected axes would form a
  // left-handed basis, which no rotation can represent.
  EVec3 mr = mv.Cross(mu);
  mr.Normalize();
  m_vPosition = position;
  SetRotation(mr, mu, mv);
  m_mViewToWorld = EMat4(mr, mu, -mv, position);
  SetFrustumComponents(true);
  SetTargetFrameRotationFlag(false);

  const float sw = (float)pSource->m_dwViewportWidth, sh = (float)pSource->m_dwViewportHeight;
  const float fNear = pSource->m_fNearZ, fFar = pSource->m_fFarZ;
  EMat4 mirrorProjection, mirrorProjInverse;
  // The lens is this camera's own field of view, so it must be set before the call; the aspect and
  // depth range come from the source.
  if (m_fFieldOfView != 0.0f) {
    mirrorProjection = MatrixPerspectiveProjection(m_fFieldOfView, sw / sh, fNear, fFar);
    mirrorProjInverse = MatrixPerspectiveProjectionInv(m_fFieldOfView, sw / sh, fNear, fFar);
  } else {
    mirrorProjection = MatrixOrthoProjection(sw, sh, fNear, fFar);
    mirrorProjInverse = mirrorProjection.Inverse();
  }

  // The mirror plane in the clip space of the mirrored view becomes the near
  // plane, so nothing in front of the mirror is drawn.
  const EMat4 clipToMirrored = mirror.Inverse() * sourceToWorld * mirrorProjInverse;
  const float P[4] = {n.x, n.y, n.z, d};
  float c[4];
  // A plane moves by the transpose of the matrix that moves points, so each coefficient is one
  // column of clipToMirrored dotted with P.
  for (int i = 0; i < 4; ++i)
    c[i] = clipToMirrored.m[4 * i] * P[0] + clipToMirrored.m[4 * i + 1] * P[1] + clipToMirrored.m[4 * i + 2] * P[2] +
           clipToMirrored.m[4 * i + 3] * P[3];
  if (c[3] == 0.0f) return;
  // Negating all four coefficients keeps the plane but swaps its sides. A negative constant puts
  // the clip-space origin on the side that is cut away.
  if (c[3] > 0.0f)
    for (float& k : c) k = -k;
  // Only the row that produces z is replaced, so x, y and w, and with them the screen position,
  // stay as they were. Depth becomes zero on the mirror plane.
  EMat4 obliqueClip;
  obliqueClip.LoadIdentity();
  obliqueClip.m[2] = c[0];
  obliqueClip.m[6] = c[1];
  obliqueClip.m[10] = c[2];
  obliqueClip.m[14] = c[3];
  SetFixedProjectionMatrix(true, obliqueClip * mirrorProjection, true);
  // This has to follow the update requested above, since rebuilding the matrices also writes the
  // frustum. It uses the source's viewport and depths and the plain projection, without the bent
  // near plane.
  m_ViewFrustum.FromMatrix(EMat4(mr, mu, -mv, position) * mirrorProjInverse);
}
