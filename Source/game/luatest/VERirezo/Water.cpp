/*
 * Draws water as one grid mesh that is placed anew for each reflector the camera is not below, and
 * blacks out the reflectors that scripts mark as portals. CreateWaterMesh shapes the grid for a
 * field of view and aspect ratio, and DrawAll calls it again when the render camera's differ.
 * MoveWater turns the camera's heading into bump matrices that DrawAll hands to the shader, so it
 * must run first for them to match the view. The stencil confines the grid to the reflector's own
 * surface.
 */
#include "VERirezo/Water.h"

#include <cmath>
#include <cstring>

#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/GameShaderPasses.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/Profiler.h"
#include "VERirezo/EffectScene.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TextureManager.h"

namespace watergrid {

// Locked vertex memory is written through this struct, so its layout has to match
// kVBFORMAT_POSITION_COLOR: three 4-byte floats and a 4-byte colour, 16 bytes without padding.
struct Vertex {
  float x, y, z;
  uint32_t colour;
};
static_assert(sizeof(Vertex) == 16, "vertex format 1");

const float kHALF_PI = 1.5707964f;
const float kFAR_Z = 12500.0f;

// A game texture id kept in an entity's script field, or 0.
uint32_t ScriptId(EMeshEntity* pEntity, const char* szField) {
  EScriptObject* pObject = pEntity ? pEntity->GetScriptObject() : nullptr;
  float f = 0.0f;
  if (!pObject || !pObject->GetTableValue(szField, f)) return 0;
  uint32_t id;
  // The field holds the id's bit pattern in a float, so the bits are copied, not converted. A
  // field of 1.0f gives 0x3F800000, not 1.
  memcpy(&id, &f, sizeof(id));
  return id;
}

float ScriptNumber(EMeshEntity* pEntity, const char* szField) {
  EScriptObject* pObject = pEntity ? pEntity->GetScriptObject() : nullptr;
  float f = 0.0f;
  // A missing entity, script object or field reads as 0, which DrawMirrors takes as not set.
  return pObject && pObject->GetTableValue(szField, f) ? f : 0.0f;
}

EVec3 UpOf(EMeshEntity* pEntity) {
  const EPhysics* pPhysics = pEntity->GetPhysics();
  return pPhysics ? pPhysics->GetUp() : EVec3(0, 1, 0);
}

// An id of 0 is replaced by the error texture, so an unset water texture still yields something to
// bind.
uint32_t HandleOr(uint32_t id) {
  if (!AppRenderState()) return 0;
  return effectscene::TextureHandle(id ? id : AppRenderState()->m_idErrorTexture);
}

}  // namespace watergrid

// The field of view and aspect ratio are set although no grid exists yet; the zero vertex buffer
// id is what makes DrawAll build the first one.
EWaterManager::EWaterManager()
    : m_fFieldOfView(60.0f), m_fAspectRatio(4.0f / 3.0f), m_matBase(MatrixScale(0.5f, 1.0f, 1.0f)),
      m_idWaterBumpTexture(0), m_idRefractionTexture(0), m_idFresnelTexture(0), m_idVertexBuffer(0),
      m_idIndexBuffer(0), m_iNumVertices(0), m_iNumIndices(0), m_iLastDraws(0), m_hLastReflection(0),
      m_bLastReflection(false) {}

// The ids are zeroed even when the renderer or texture manager is already gone, so a second call
// does nothing and a later DrawAll creates the buffers again.
void EWaterManager::Shutdown() {
  if (ERenderer* r = g_pCurrentRenderer) {
    if (m_idVertexBuffer) r->DeleteVertexBuffer(m_idVertexBuffer);
    if (m_idIndexBuffer) r->DeleteIndexBuffer(m_idIndexBuffer);
  }
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  for (uint32_t* id : {&m_idWaterBumpTexture, &m_idRefractionTexture, &m_idFresnelTexture}) {
    if (*id && pTextures) pTextures->DeleteTexture(*id, true);
    *id = 0;
  }
  m_idVertexBuffer = m_idIndexBuffer = 0;
  m_iNumVertices = m_iNumIndices = 0;
}

uint32_t EWaterManager::GetWaterBumpTexture() const { return watergrid::HandleOr(m_idWaterBumpTexture); }
uint32_t EWaterManager::GetRefractionTexture() const { return watergrid::HandleOr(m_idRefractionTexture); }
uint32_t EWaterManager::GetFresnelTexture() const { return watergrid::HandleOr(m_idFresnelTexture); }

void EWaterManager::CreateWaterMesh(float fFieldOfView, float fAspectRatio) {
  ERenderer* r = g_pCurrentRenderer;
  m_fFieldOfView = fFieldOfView;
  m_fAspectRatio = fAspectRatio;
  if (!r) return;
  // Created once at the largest size and refilled on each rebuild, so any field of view fits. The
  // index buffer further down is made anew, because its length follows the row count.
  if (!m_idVertexBuffer)
    m_idVertexBuffer = r->CreateVertexBuffer(kVBFORMAT_POSITION_COLOR, c_dwMaxVertices, 0, "Water VB");
  auto* pVerts = static_cast<watergrid::Vertex*>(r->LockVertexBuffer(m_idVertexBuffer, c_dwMaxVertices, 0, 0));
  if (!pVerts) return;

  const float a = fFieldOfView * 0.5f * 3.1415927f / 180.0f;
  // The rows are spaced by equal angles seen from one unit above the grid, so they lie dense near
  // the viewer and sparse far off. A field of view of 60 gives a = 30 degrees and a step of 1.2.
  const float step = a / 25.0f;
  const float w = tanf(a * 0.5f) * fAspectRatio;
  int iRows = 0, iNumVertices = 0;
  float z = 0.0f;
  auto addRow = [&](float rowZ, uint32_t colour) {
    // Half the row's width, in proportion to its distance from the point one unit above the
    // origin. Column 0 lies at -h and column 14 at 0.
    const float h = w * sqrtf(rowZ * rowZ + 1.0f);
    for (int c = 0; c < kCOLUMNS; ++c) pVerts[iNumVertices++] = {(float)c * (h / 14.0f) - h, 0.0f, rowZ, colour};
    ++iRows;
  };
  // Rows stop short of the buffer, keeping room for the far row.
  const int kMaxAngleRows = c_dwMaxVertices / kCOLUMNS - 1;
  // Begins three steps behind the foot point and stops short of 90 degrees, where the tangent has
  // no bound. For a field of view of 60 the angles run from -3.6 to 88.8 degrees, 78 rows; for 30
  // there are 153, if the buffer has room.
  for (float angle = -3.0f * step; angle < watergrid::kHALF_PI - step / 3.0f && iRows < kMaxAngleRows; angle += step) {
    z = tanf(angle);
    addRow(z, 0xFFF00FFFu);
  }
  // The last angle row can still be near, tan(88.8 degrees) being about 48, so one more row
  // carries the surface out to the far distance.
  if (z < watergrid::kFAR_Z) addRow(watergrid::kFAR_Z, 0xFFFFFFFFu);
  m_iNumVertices = iNumVertices;
  if (!(iRows * kCOLUMNS == iNumVertices && iNumVertices <= (int)c_dwMaxVertices))
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__,
                                "m_dwNumVertices == iNumVertices && iNumVertices <= c_dwMaxVertices", false);
  r->UnlockVertexBuffer(m_idVertexBuffer);

  if (m_idIndexBuffer) r->DeleteIndexBuffer(m_idIndexBuffer);
  // Each pair of neighbouring rows makes kCOLUMNS - 1 quads of two triangles, six indices a quad.
  m_iNumIndices = (iRows - 1) * (kCOLUMNS - 1) * 6;
  m_idIndexBuffer = r->CreateIndexBuffer((unsigned)m_iNumIndices, 0);
  uint16_t* pIndices = m_idIndexBuffer ? r->LockIndexBuffer(m_idIndexBuffer, 0, 0, 0) : nullptr;
  if (!pIndices) return;
  int iNumIndices = 0;
  for (int row = 0; row + 1 < iRows; ++row) {
    const int b = kCOLUMNS * row, n = b + kCOLUMNS;
    for (int c = 0; c < kCOLUMNS - 1; ++c) {
      // b and n are the first vertices of this row and the next. Both triangles share the diagonal
      // from b + c to n + c + 1; the first quad is 0, K, K + 1 and 0, K + 1, 1 with K = kCOLUMNS.
      const int tri[6] = {b + c, n + c, n + c + 1, b + c, n + c + 1, b + c + 1};
      for (int k : tri) pIndices[iNumIndices++] = (uint16_t)k;
    }
  }
  if (iNumIndices != m_iNumIndices) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "iNumIndices == m_dwNumIndices", false);
  r->UnlockIndexBuffer(m_idIndexBuffer);
}

void EWaterManager::MoveWater() {
  ECamera* pCamera = AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr;
  if (!pCamera) return;
  const EVec3& view = pCamera->GetViewVector();
  // Zero when the camera looks along +z; looking along +x gives -90 degrees.
  const float heading = atan2f(view.z, view.x) - watergrid::kHALF_PI;
  const EMat4 R = MatrixRotateZ(heading * (180.0f / 3.1415927f));  // degrees
  const ESceneSettings& scene = effectscene::Settings();
  auto scaled = [&R](float s) { return R * MatrixScale(s, s, s); };
  // The reflection bump alone goes through m_matBase, which halves its x scale.
  m_matReflectionBump = m_matBase * scaled(scene.m_fReflectionBumpScale);
  m_matRefractionBump = scaled(scene.m_fRefractionBumpScale);
  m_matFresnelBump = scaled(scene.m_fFresnelBumpScale);
}

bool EWaterManager::CameraBelow(const EVec3& vReflector, const EVec3& vUp, const EVec3& vCamera) {
  // Measures along the reflector's up, so tilt is respected. A reflector at height 10 and a camera
  // at 4 give 6 > 0, below; a camera exactly on the plane is not below.
  return (vReflector - vCamera).Dot(vUp) > 0.0f;
}

// Places the grid under the camera instead of at the reflector, so its dense rows stay near the
// viewer. False leaves mOut and the scale untouched.
bool EWaterManager::PlaceGrid(const EVec3& vReflector, const EVec3& vUp, const EVec3& vCamera, const EVec3& vView,
                              EMat4& mOut, float* pScale) {
  const EVec3 worldUp(0, 1, 0);
  if (!vUp.Parallel(worldUp)) return false;
  const float d = (vCamera - vReflector).Dot(vUp);
  // The camera's position dropped straight onto the water plane.
  const EVec3 foot = vCamera - vUp * d;
  // One grid unit becomes the camera's height, which puts the camera at the point the rows were
  // spaced for. Below 2000 the scale stays at 2000, so a height of 500 gives 2000 and one of 3000
  // gives 3000.
  const float s = d > 2000.0f ? d : 2000.0f;
  if (pScale) *pScale = s;
  const EMat4 arc(ShortestArcQuaternion(vUp, worldUp));
  // Flattens the view direction onto the water plane: turned so that up is world up, stripped of
  // its height, then turned back.
  EVec3 flat = arc.Mul3Vec3(vView);
  flat.y = 0.0f;
  flat = arc.Inverse().Mul3Vec3(flat);
  // Looking straight along up there is no heading: no turn.
  EMat4 heading;
  if (flat.Length() > 0.00001f) heading = MatrixRotateEuler(EEuler((-flat).CartesianToEuler()));
  mOut = MatrixTranslate(foot) * arc * heading * MatrixScale(s, s, s);
  return true;
}

void EWaterManager::DrawAll() {
  EProfileZone zone("Draw Water", 0, false);
  m_iLastDraws = 0;
  ERenderer* r = g_pCurrentRenderer;
  if (!r || !AppDebugHooks() || !AppDebugHooks()->ShowWater) return;
  ECamera* pRenderCamera = AppCameras()->GetRenderCamera() ? AppCameras()->GetRenderCamera() : AppCameras()->GetCurrentCamera();
  ECamera* pCamera = AppCameras()->GetCurrentCamera() ? AppCameras()->GetCurrentCamera() : pRenderCamera;
  if (!pRenderCamera) return;
  // The buffer test matters when the camera happens to match the stored values but no grid has
  // been built.
  if (fabsf(pRenderCamera->GetFieldOfView() - m_fFieldOfView) > 0.00001f ||
      fabsf(pRenderCamera->GetAspectRatio() - m_fAspectRatio) > 0.00001f || !m_idVertexBuffer)
    CreateWaterMesh(pRenderCamera->GetFieldOfView(), pRenderCamera->GetAspectRatio());
  EGameTextureManager* pTextures = AppManagers()->GetGameTextureManager();
  EMeshFragManager* pFrags = AppManagers()->GetMeshFragManager();

  bool bAny = false;
  const EList<EMeshEntity*>& reflectors = AppRenderState()->m_lReflectors;
  for (POSITION pos = reflectors.GetHeadPosition(); pos;) {
    EMeshEntity* pReflector = reflectors.GetNext(pos);
    const EVec3 up = watergrid::UpOf(pReflector);
    // Judged by the current camera, while the grid is shaped and placed for the render camera.
    if (CameraBelow(pReflector->GetPosition(), up, pCamera->GetPosition())) continue;
    // Wipes the previous reflector's marks, which would otherwise let this grid show through that
    // reflector's area too.
    if (bAny) r->ClearRenderTarget(EVec4(0, 0, 0, 0), false, false, true, 1.0f);
    bAny = true;
    if (pFrags) {
      pFrags->DrawMeshEntityStencilOnly(pReflector, kSTENCILONLYMODE_VISIBLE, false);
      const EList<EMeshEntity*>& casters = AppRenderState()->m_lStencilCasters;
      // The stencil casters take their shapes out of the marks, so the water is not drawn over
      // them.
      for (POSITION c = casters.GetHeadPosition(); c;) pFrags->DrawMeshEntityStencilOnly(casters.GetNext(c), kSTENCILONLYMODE_CLEAR, false);
    }
    ERenderState state;
    state.m_eCullMode = kCULL_NONE;
    // With the depth test off, the stencil alone limits the grid: pixels still at 0 are rejected.
    state.m_bZEnable = false;
    state.m_eStencilMode = kSTENCILMODE_NOTEQUAL;
    state.m_byStencilRef = 0;
    r->SetRenderState(&state);
    EMat4 mGrid;
    if (!PlaceGrid(pReflector->GetPosition(), up, pRenderCamera->GetPosition(), pRenderCamera->GetViewVector(), mGrid))
      continue;
    AppRenderState()->SetModelToWorld(mGrid);
    AppRenderState()->SetWorldToModel(mGrid.Inverse());
    // A reflection texture that names nothing loaded skips this reflector.
    const uint32_t idReflection = watergrid::ScriptId(pReflector, "reflectionTexture");
    uint32_t hReflection = 0;
    if (idReflection) {
      // This skip comes after the stencil was marked but before m_hLastReflection is set, so that
      // field keeps the value of an earlier reflector.
      if (!pTextures || !pTextures->GetTexture(idReflection)) continue;
      hReflection = pTextures->GetTextureHandle(idReflection);
    }
    m_hLastReflection = hReflection;
    m_bLastReflection = hReflection != 0;
    if (EShaderPasses* passes = effectscene::Passes()) {
      passes->m_Water.m_hWaterBumpTexture = GetWaterBumpTexture();
      passes->m_Water.m_hRefractionTexture = GetRefractionTexture();
      passes->m_Water.m_hFresnelTexture = GetFresnelTexture();
      passes->m_Water.m_mReflectionBump = m_matReflectionBump;
      passes->m_Water.m_mRefractionBump = m_matRefractionBump;
      passes->m_Water.m_mFresnelBump = m_matFresnelBump;
      // An id of 0 still draws the water, with the last argument telling the shader there is no
      // reflection.
      passes->SetShaderWater(mGrid, hReflection, true, hReflection != 0);
    }
    r->DrawIndexedVertexBuffer(m_idVertexBuffer, m_idIndexBuffer, kVBDRAWMODE_TRIANGLELIST, (unsigned)m_iNumIndices, 0);
    // Counts water surfaces; the wireframe pass below is not added.
    ++m_iLastDraws;
    if (AppDebugHooks()->ShowWireframe) {
      ERenderState wire = state;
      wire.m_eFillMode = kFILL_WIREFRAME;
      r->SetRenderState(&wire);
      AppRenderState()->SetShaderDiffuseColor(EVec4(1, 1, 1, 1));
      r->DrawIndexedVertexBuffer(m_idVertexBuffer, m_idIndexBuffer, kVBDRAWMODE_TRIANGLELIST, (unsigned)m_iNumIndices,
                                 0);
    }
  }
  // bAny is set before the marks are made, so they are cleared here even when the last reflector
  // was skipped halfway.
  if (bAny) r->ClearRenderTarget(EVec4(0, 0, 0, 0), false, false, true, 1.0f);
}

void EWaterManager::DrawMirrors() {
  ECamera* pCamera = AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr;
  EMeshFragManager* pFrags = AppManagers() ? AppManagers()->GetMeshFragManager() : nullptr;
  if (!pCamera || !pFrags) return;
  const EList<EMeshEntity*>& reflectors = AppRenderState()->m_lReflectors;
  for (POSITION pos = reflectors.GetHeadPosition(); pos;) {
    EMeshEntity* pReflector = reflectors.GetNext(pos);
    if (CameraBelow(pReflector->GetPosition(), watergrid::UpOf(pReflector), pCamera->GetPosition())) continue;
    EMesh* pMesh = pReflector->GetMesh();
    // A reflector without a mesh has no box to test and nothing to draw.
    if (!pMesh || !pCamera->BoxIntersectsFrustum(pMesh->GetTransformedBoundingBox(), false)) continue;
    // Only reflectors whose script sets bPortal to a non-zero number are painted black; the others
    // are left alone here.
    if (watergrid::ScriptNumber(pReflector, "bPortal") != 0.0f)
      pFrags->DrawMeshEntityConstantColor(pReflector, EVec4(0, 0, 0, 1), kCONSTANTCOLORMODE_NO_DEPTH, false);
  }
}
