// A visible fragment's preparation for the frame: owner, colour, detail,
// transparency, lights and shadows, debug views, sort key, camera alpha and
// the deformation of its vertices on the processor; and the shader
// blend-shape streams and single-vertex skinning that other code uses.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "Game/GameShaderPasses.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Intersect.h"
#include "TWMath/MathGeneral.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/EffectScene.h"
#include "VERirezo/Font.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshFragFacts.h"
#include "VERirezo/MeshFragRules.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/RenderPass.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TexAnim.h"
#include "VERirezo/TextureManager.h"

// ---------------------------------------------------------------------------
// The surroundings' facts.

namespace meshfragfacts {

// The owner entity's own values.
EVec4 DefaultColor(const EMeshEntity* p) {
  // Packs the colour and the entity's own alpha into one vector. Preprocess takes only the rgb
  // from it and gets its alpha through pfnCompoundAlpha instead.
  const EVec3& c = p->GetColor();
  return EVec4(c.x, c.y, c.z, p->GetAlpha());
}
// A null owner counts as fully opaque. The other defaults that read a plain entity value
// dereference the pointer at once, so their callers test the owner first.
float DefaultCompoundAlpha(const EMeshEntity* p) { return p ? p->GetCompoundAlpha() : 1.0f; }
float DefaultDetail(const EMeshEntity* p) { return p->GetDetailValue(); }
float DefaultBlendShape(const EMeshEntity* p) { return p->GetFacialWeight(); }
float DefaultGlare(const EMeshEntity* p) { return p->GetGlare(); }
float DefaultCameraAlphaRadius(const EMeshEntity* p) { return p->GetCameraAlphaRadius(); }
EVec2 DefaultVelocity(const EMeshEntity* p) { return p->GetTexCoordTransVel(); }
EVec3 DefaultIrradiance(const EMeshEntity* p) { return p->GetCombinedIrradiance(); }
// An entity without a mesh, or a null one, yields an empty box at the origin, so the caller gets a
// valid box but not a meaningful position.
EBox3 DefaultBox(EMeshEntity* p) {
  if (p && p->GetMesh()) return p->GetMesh()->GetTransformedBoundingBox();
  return EBox3(EVec3(0, 0, 0), EVec3(0, 0, 0));
}
EMeshEntity* DefaultPlayer() {
  // Null when there is no world, no player, or a player that is not a mesh entity; the cast relies
  // on that last test.
  EEntity* p = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  return p && p->IsMeshEntity() ? static_cast<EMeshEntity*>(p) : nullptr;
}
ECamera* DefaultShadowCamera(const EMeshEntity* p) { return p->GetShadowCamera(); }
unsigned DefaultShadowTexture(const EMeshEntity* p) { return p->GetShadowTexture(); }

// Filled during static initialisation. MeshFragDefaultEntityFacts only stores function addresses
// in a local and never reads this table, so it can run this early.
EMeshFragEntityFacts s_Facts = MeshFragDefaultEntityFacts();
ESceneSettings* s_pScene = nullptr;

}  // namespace meshfragfacts

// Builds a fresh table on each call, so the defaults can be restored by assignment even after
// entries of the live table were replaced. A new entry in the struct needs a line here, since the
// local starts out without values.
EMeshFragEntityFacts MeshFragDefaultEntityFacts() {
  using namespace meshfragfacts;
  EMeshFragEntityFacts f;
  f.pfnColor = DefaultColor;
  f.pfnCompoundAlpha = DefaultCompoundAlpha;
  f.pfnDetailFactor = DefaultDetail;
  f.pfnBlendShapeFactor = DefaultBlendShape;
  f.pfnGlare = DefaultGlare;
  f.pfnCameraAlphaRadius = DefaultCameraAlphaRadius;
  f.pfnTexCoordTransVel = DefaultVelocity;
  f.pfnCombinedIrradiance = DefaultIrradiance;
  f.pfnTransformedBox = DefaultBox;
  f.pfnPlayer = DefaultPlayer;
  f.pfnShadowCamera = DefaultShadowCamera;
  f.pfnShadowTexture = DefaultShadowTexture;
  return f;
}

// Hands out the live table by reference: a caller that assigns to an entry changes what every
// later read through the table calls.
EMeshFragEntityFacts& MeshFragEntityFacts() { return meshfragfacts::s_Facts; }

// Settings installed by SetMeshFragSceneSettings take precedence over those of effectscene for as
// long as they stay installed.
ESceneSettings& MeshFragSceneSettings() {
  if (meshfragfacts::s_pScene) return *meshfragfacts::s_pScene;
  return effectscene::Settings();
}

// Only the pointer is kept, so the caller's settings must outlive their installation; passing null
// brings back the current scene's.
void SetMeshFragSceneSettings(ESceneSettings* pSettings) { meshfragfacts::s_pScene = pSettings; }

// ---------------------------------------------------------------------------
// Rules.

namespace meshfragrules {

// The lower bound is tested first, and a value equal to a bound passes through unchanged.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Takes the better of two ramps. Distance gives 1 at 1000 units and 0 at 8000; size on screen
// gives 0 at 10 pixels and 1 at 400. With d = 6600 and p = 205 the ramps are 0.2 and 0.5, so the
// result is 0.5: a large object keeps its detail far away.
float DetailFactor(float d, float p) {
  const float byDistance = Clamp((d - 8000.0f) / -7000.0f, 0.0f, 1.0f);
  const float byPixels = Clamp((p - 10.0f) / 390.0f, 0.0f, 1.0f);
  return byDistance > byPixels ? byDistance : byPixels;
}

// Decides from two visibility counts, second over first, whether the camera alpha is on. A count
// of 0xFFFFFFFF or a first count of zero gives no ratio, so the former state stays. The threshold
// is higher while the state is set, which stops flicker: without a radius, 92 of 100 keeps it on
// if it was on (0.92 < 0.95) and off if it was off (0.92 >= 0.9).
bool CameraAlpha(unsigned first, unsigned second, bool bWasSet, bool bHasRadius) {
  if (first == 0xFFFFFFFFu || second == 0xFFFFFFFFu || first == 0) return bWasSet;
  const float r = Clamp((float)second / (float)first, 0.0f, 1.0f);
  const float threshold = bHasRadius ? (bWasSet ? 0.99f : 0.98f) : (bWasSet ? 0.95f : 0.9f);
  return r < threshold;
}

// Picks the four targets that the shader can blend at once. Up to four keep their given order;
// with more, the heaviest win. Weights 0.1, 0.5, 0, 0.3, 0.2 select targets 1, 3, 4 and 0, in that
// order.
void ChooseBlendStreams(const float* pfWeights, const float* pfScales, const uint32_t* phBuffers, int n,
                        uint32_t hDummy, BlendStreams& out) {
  // The (weight, target) pairs, heaviest first when more than four.
  enum { kMAX = 64 };
  // The local arrays hold 64 pairs; targets past that are ignored, whatever their weight.
  if (n > kMAX) n = kMAX;
  float w[kMAX];
  int t[kMAX];
  for (int i = 0; i < n; ++i) w[i] = pfWeights[i], t[i] = i;
  // A bubble sort that moves weight and target together, so t still tells which scale and buffer
  // belong to a weight. The strict comparison leaves equal weights in their first order and lets
  // the loop end.
  if (n > 4) {
    bool bSwapped = true;
    while (bSwapped) {
      bSwapped = false;
      for (int i = 0; i + 1 < n; ++i) {
        if (w[i] < w[i + 1]) {
          const float fw = w[i];
          w[i] = w[i + 1];
          w[i + 1] = fw;
          const int it = t[i];
          t[i] = t[i + 1];
          t[i + 1] = it;
          bSwapped = true;
        }
      }
    }
  }
  for (int k = 0; k < 4; ++k) {
    const bool bPair = k < n;
    out.afPlain[k] = bPair ? w[k] : 0.0f;
    // The scale is looked up through t[k], not k, because sorting may have moved the pair away
    // from its target's index.
    out.afScaled[k] = bPair ? w[k] * pfScales[t[k]] : 0.0f;
    // The first slot gets a real buffer whenever there is a target, even at weight zero. The other
    // slots fall back to the dummy at or below 0.00001, so all four streams are filled in either
    // case.
    if (k == 0)
      out.ahStreams[k] = n > 0 ? phBuffers[t[0]] : hDummy;
    else
      out.ahStreams[k] = (bPair && w[k] > 0.00001f) ? phBuffers[t[k]] : hDummy;
  }
}

// A strip of N indices makes N - 2 triangles, less the degenerate ones: 10 indices with 2
// degenerate give 6. The counts are unsigned, so the early return of 0 keeps a short strip from
// wrapping round to a huge number.
unsigned TriangleCount(bool bStrip, unsigned iIndexCount, unsigned nDegenerate) {
  if (!bStrip) return iIndexCount / 3;
  if (iIndexCount < 2 + nDegenerate) return 0;
  return iIndexCount - 2 - nDegenerate;
}

// Names the stream whose head is drawn next. Comparisons are strict, so on a tie the fragment goes
// before the emitter and both go before the trail. With fragment 50, emitter 80 and trail 60 the
// emitter comes first; once no emitter is left, the trail follows and then the fragment.
Next ChooseTransparent(bool bFrag, float fFrag, bool bEmitter, float fEmitter, bool bTrail, float fTrail) {
  // The trail is compared with the farthest of the others, so that all
  // three streams come out back to front.
  if (bFrag && bEmitter && fEmitter > fFrag) return (bTrail && fTrail > fEmitter) ? kNEXT_TRAIL : kNEXT_EMITTER;
  if (bFrag) return (bTrail && fTrail > fFrag) ? kNEXT_TRAIL : kNEXT_FRAGMENT;
  if (bEmitter) return (bTrail && fTrail > fEmitter) ? kNEXT_TRAIL : kNEXT_EMITTER;
  return bTrail ? kNEXT_TRAIL : kNEXT_NONE;
}

}  // namespace meshfragrules

// ---------------------------------------------------------------------------

namespace meshfragprep {

// Falls back to a default set while no hooks are installed, so callers can read switches without a
// null test.
const EDebugHooks& Switches() {
  static const EDebugHooks s_Defaults;
  return AppDebugHooks() ? *AppDebugHooks() : s_Defaults;
}

bool SoftwareSkinning() { return g_pCurrentRenderer && g_pCurrentRenderer->m_bSoftwareSkinning; }

// A fragment without a model fragment reads as having no flags, so bit tests on the result simply
// fail. FragFlags below works the same way.
uint32_t Material(const EMeshFrag& f) { return f.m_pModelFrag ? f.m_pModelFrag->m_dwMaterialFlags : 0; }
uint32_t FragFlags(const EMeshFrag& f) { return f.m_pModelFrag ? f.m_pModelFrag->m_dwFragFlags : 0; }

// False for a fragment without an owner. A true result therefore also proves that the owner is not
// null, which Preprocess relies on.
bool OwnerTransient(const EMeshFrag& f, uint32_t bit) {
  return f.m_pOwnerEntity && f.m_pOwnerEntity->GetTransientFlag(bit);
}

// The skinning matrix of entry i of the fragment's joint table (identity
// for a missing joint).
const EMat4& JointMatrix(const EMeshFrag& f, unsigned i) {
  const EMeshAnimInfo* p = f.m_pAnimInfo;
  if (p && p->m_ppJointTable && i < p->m_nJoints && p->m_ppJointTable[i]) return p->m_ppJointTable[i]->m_mSkinning;
  return cg_mIdentity;
}

// An influence record is 8 bytes: a 32-bit word with the two joint indices in bits 16 to 23 and 8
// to 15, then a float blend weight. The record comes as a byte pointer, so memcpy reads it without
// assuming alignment. A word of 0x00030500 names joints 3 and 5.
EMat4 BlendedJointMatrix(const EMeshFrag& f, const uint8_t* pInfluence) {
  uint32_t w;
  float x;
  memcpy(&w, pInfluence, 4);
  memcpy(&x, pInfluence + 4, 4);
  return EMat4::Lerp(JointMatrix(f, (w >> 16) & 0xFF), JointMatrix(f, (w >> 8) & 0xFF), x);
}

// A zero vector comes back as it is, which avoids a division by zero.
EVec3 Normalised(const EVec3& v) {
  const float len = v.Length();
  return len > 0.0f ? v * (1.0f / len) : v;
}

// Copies count records of size bytes into the model fragment's stream of
// the kind, else into the dynamic stream; the message names the failure.
bool WriteStream(uint32_t hModel, uint32_t hDynamic, const void* pData, unsigned count, unsigned size,
                 const char* szNone, const char* szStatic, const char* szDynamic) {
  ERenderer* r = g_pCurrentRenderer;
  // A handle of 0 means that there is no buffer. The same choice between model and dynamic stream
  // decides below which lock failure is reported.
  const uint32_t h = hModel ? hModel : hDynamic;
  if (!h || !r) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s", szNone);
    return false;
  }
  void* p = r->LockVertexBuffer(h, count, 0, 0);
  if (!p) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s", hModel ? szStatic : szDynamic);
    return false;
  }
  memcpy(p, pData, (size_t)count * size);
  r->UnlockVertexBuffer(h);
  return true;
}

}  // namespace meshfragprep

// Needs both bit 0x8 on the model fragment and an owner that is animating now; without an owner it
// is false. Both the geometry shader and the processor skinning depend on this answer.
bool EMeshFrag::HasActiveAnims() const {
  return (meshfragprep::FragFlags(*this) & 0x8) && meshfragprep::OwnerTransient(*this, ENTITYTRANSIENT_ANIMATING);
}

bool EMeshFrag::HasActiveBlendAnims() const {
  return (meshfragprep::FragFlags(*this) & 0x1) && meshfragprep::OwnerTransient(*this, ENTITYTRANSIENT_ANIMATING);
}

// Starts from the model's geometry shader and steps down when the animation it serves is not
// running. A blend shader survives on blend animation alone, but becomes plain skinning when blend
// shapes are switched off.
VSGEOM EMeshFrag::GetGeomShader(bool bBasis) const {
  int g = m_pModelFrag ? m_pModelFrag->m_eGeomShader : 0;
  if (g != 0 && !HasActiveAnims() && !(g == kVSGEOM_HWBLEND && HasActiveBlendAnims())) g = kVSGEOM_PROJECT;
  if (!meshfragprep::Switches().ShowBlendShapes && g == kVSGEOM_HWBLEND) g = kVSGEOM_HWSKIN;
  if (!bBasis) return (VSGEOM)g;
  const int eGeom = g;
  // The basis variant is taken as the enum value right after the plain one, so the order of VSGEOM
  // matters here. Blend and transform must not be asked for with a basis.
  EASSERT(eGeom != kVSGEOM_HWBLEND && eGeom != kVSGEOM_TRANSFORM);
  return (VSGEOM)(g + 1);
}

// The model's scroll speed and the owner's add up, so equal and opposite speeds cancel and the
// texture stands still.
EVec2 EMeshFrag::GetTexCoordTransVel() const {
  EVec2 v = m_pModelFrag ? m_pModelFrag->m_vTexCoordTransVel : EVec2(0, 0);
  if (m_pOwnerEntity) {
    const EVec2 e = MeshFragEntityFacts().pfnTexCoordTransVel(m_pOwnerEntity);
    v = EVec2(v.x + e.x, v.y + e.y);
  }
  return v;
}

// Turns speed into a texture offset. Entities flagged for full simulation speed scroll by real
// time, the others by simulated time; without a clock the offset is zero.
EVec2 EMeshFrag::GetTexCoordTrans() const {
  const EVec2 v = GetTexCoordTransVel();
  double t = 0.0;
  if (AppClock())
    t = (m_pOwnerEntity && m_pOwnerEntity->GetEntityFlag(ENTITY_FULL_SIM_SPEED)) ? AppClock()->GetRealElapsedTime()
                                                                                  : AppClock()->GetSimElapsedTime();
  // Only the fraction is kept, worked out in double so that a long running time does not cost
  // precision before the cast. At t = 12.5 and speed 0.3 the product 3.75 gives 0.75; a negative
  // speed gives a negative fraction.
  return EVec2((float)fmod(t * v.x, 1.0), (float)fmod(t * v.y, 1.0));
}

// Skins the vertices on the processor and writes them to the model's stream or the dynamic one.
// Null arguments stand for the source arrays stored with the model's animation data; blendVerts
// passes its already morphed vertices instead. Without active animation or influence records the
// source goes out unskinned.
void EMeshFrag::bindVertsToJoints(VERTEX_NOTEX_NORM* pSource, VERTEX_STREAM_BASIS* pBasisSource) {
  using namespace meshfragprep;
  // The work arrays below come from the primary stack and are released when this mark goes out of
  // scope, so no pointer to them may outlive the call. The nested call from blendVerts leaves its
  // caller's array in place.
  EMemMark mark(g_PrimaryStack);
  EModelFrag* m = m_pModelFrag;
  if (!m) return;
  const EModelAnimInfo* pAnim = m->m_pAnimInfo;
  if (!pSource && pAnim) pSource = pAnim->m_pSkinningVerts;
  if (!pBasisSource && pAnim) pBasisSource = pAnim->m_pSkinningBasis;
  if (!pSource) return;
  const unsigned n = m->m_nVerts;
  VERTEX_NOTEX_NORM* pOut = pSource;
  VERTEX_STREAM_BASIS* pBasisOut = pBasisSource;
  if (HasActiveAnims() && pAnim && pAnim->m_pSkinningOrigSkinWeights) {
    pOut = reinterpret_cast<VERTEX_NOTEX_NORM*>(g_PrimaryStack.Push(n * sizeof(VERTEX_NOTEX_NORM)));
    for (unsigned i = 0; i < n; ++i) pOut[i] = VERTEX_NOTEX_NORM{EVec3(0, 0, 0), EVec3(0, 0, 0)};
    const EDebugHooks& hooks = Switches();
    // The basis is only skinned when bump maps or specular light are shown; otherwise the source
    // basis is copied, which spares the work per vertex.
    const bool bBases = pBasisSource && (hooks.ShowBumpmaps || hooks.ShowSpecularLight);
    if (pBasisSource) {
      pBasisOut = reinterpret_cast<VERTEX_STREAM_BASIS*>(g_PrimaryStack.Push(n * sizeof(VERTEX_STREAM_BASIS)));
      for (unsigned i = 0; i < n; ++i)
        pBasisOut[i] = bBases ? VERTEX_STREAM_BASIS{EVec3(0, 0, 0), EVec3(0, 0, 0), EVec3(0, 0, 0)} : pBasisSource[i];
    }
    for (unsigned i = 0; i < n; ++i) {
      // Each vertex has its own 8-byte influence record, hence the stride of 8.
      const EMat4 M = BlendedJointMatrix(*this, pAnim->m_pSkinningOrigSkinWeights + 8 * i);
      pOut[i].vPos = M.MulVec3(pSource[i].vPos);
      // A blend of two rotations can change the length of a direction, so directions are brought
      // back to unit length after the transform.
      pOut[i].vNormal = Normalised(M.Mul3Vec3(pSource[i].vNormal));
      if (bBases) {
        pBasisOut[i].vTangent = Normalised(M.Mul3Vec3(pBasisSource[i].vTangent));
        pBasisOut[i].vBinormal = Normalised(M.Mul3Vec3(pBasisSource[i].vBinormal));
      }
    }
  }
  // When the geometry cannot be written the method stops here, and the basis stream is left
  // untouched as well.
  if (!WriteStream(m->m_phVertBuffer[kMODELFRAGSTREAM_GEOM], m_hDynamicGeomStream, pOut, n,
                   sizeof(VERTEX_NOTEX_NORM), "No geometry data found in bindVertsToJoints!",
                   "Failed to lock static geometry in bindVertsToJoints",
                   "Failed to lock dynamic geometry in bindVertsToJoints"))
    return;
  if (pBasisOut)
    WriteStream(m->m_phVertBuffer[kMODELFRAGSTREAM_BASIS], m_hDynamicBasisStream, pBasisOut, n,
                sizeof(VERTEX_STREAM_BASIS), "No basis data found in bindVertsToJoints!",
                "Failed to lock static basis in bindVertsToJoints", "Failed to lock dynamic basis in bindVertsToJoints");
}

// Morphs a copy of the base shape by the weighted targets, then either hands it on to
// bindVertsToJoints or writes it to the dynamic stream. With no weights, no owner or a factor of
// zero the base shape itself goes out.
void EMeshFrag::blendVerts() {
  EModelFrag* m = m_pModelFrag;
  EModelBlendInfo* pBlend = m ? m->m_pBlendInfo : nullptr;
  if (!pBlend || !pBlend->m_pBlendBasis) return;
  const float* pfWeights = m_pMesh ? m_pMesh->getBlendWeights() : nullptr;
  EMemMark mark(g_PrimaryStack);
  const unsigned n = m->m_nVerts;
  VERTEX_NOTEX_NORM* v = reinterpret_cast<VERTEX_NOTEX_NORM*>(g_PrimaryStack.Push(n * sizeof(VERTEX_NOTEX_NORM)));
  // Each call starts again from the base shape, so deltas do not build up from frame to frame.
  memcpy(v, pBlend->m_pBlendBasis, n * sizeof(VERTEX_NOTEX_NORM));
  const float factor = m_pOwnerEntity ? MeshFragEntityFacts().pfnBlendShapeFactor(m_pOwnerEntity) : 0.0f;
  if (pfWeights && m_pOwnerEntity && factor > 0.0f) {
    const int nTargets = pBlend->m_aDeltaCounts.Num();
    for (int t = 0; t < nTargets; ++t) {
      const unsigned channel = t < pBlend->m_aMappingIndices.Num() ? pBlend->m_aMappingIndices[t] : 0;
      // A target without a mapping entry reads channel 0, and a channel of 64 or more counts as
      // weight 0. Targets whose weight is not positive are skipped.
      const float w = (channel < 64 ? pfWeights[channel] : 0.0f) * factor;
      if (w <= 0.0f) continue;
      // Position deltas carry the target's scale and normal deltas do not. Channel weight 0.5 with
      // factor 0.8 gives w = 0.4; a scale of 2 makes s = 0.8, so positions move by 0.8 of their
      // delta and normals by 0.4.
      const float s = (t < pBlend->m_aScales.Num() ? pBlend->m_aScales[t] : 1.0f) * w;
      const VERTEX_STREAM_SW_BLEND* d = t < pBlend->m_aSparseDeltas.Num() ? pBlend->m_aSparseDeltas[t] : nullptr;
      if (!d) continue;
      // The deltas are sparse: each record names its vertex, so vertices that a target leaves
      // alone cost nothing.
      for (unsigned k = 0; k < pBlend->m_aDeltaCounts[t]; ++k) {
        const unsigned i = d[k].wIndex;
        if (i >= n) continue;  // a record past the vertices changes nothing
        v[i].vPos += d[k].vPosDelta * s;
        v[i].vNormal += d[k].vNormalDelta * w;
      }
    }
  }
  // Morphing has to come before skinning, as the deltas apply to the unskinned shape. The null
  // basis makes bindVertsToJoints use the stored one, and it writes the streams itself.
  if (HasActiveAnims() && meshfragprep::SoftwareSkinning()) {
    bindVertsToJoints(v, nullptr);
    return;
  }
  ERenderer* r = g_pCurrentRenderer;
  if (!r || !m_hDynamicGeomStream) return;
  if (void* p = r->LockVertexBuffer(m_hDynamicGeomStream, n, 0, 0)) {
    memcpy(p, v, n * sizeof(VERTEX_NOTEX_NORM));
    r->UnlockVertexBuffer(m_hDynamicGeomStream);
  }
}

// Appends the blend-shape streams to phVB and advances iCount: four blend streams, preceded by a
// dummy skin stream when the fragment is not animating. The caller's array needs room for five
// more handles. Without stream buffers nothing is added or set.
void EMeshFrag::setDynamicStreams(uint32_t* phVB, int& iCount) {
  EModelBlendInfo* pBlend = m_pModelFrag ? m_pModelFrag->m_pBlendInfo : nullptr;
  const int n = pBlend ? pBlend->m_aStreamBuffers.Num() : 0;
  if (n == 0) return;
  EMeshFragManager* pManager = AppManagers() ? AppManagers()->m_pMeshFragManager : nullptr;
  if (!HasActiveAnims()) {
    // A fragment that blends without skeletal animation still gets a skin stream here, together
    // with a cleared joint table and skinning constants for a count of one.
    if (pManager) phVB[iCount++] = pManager->GetDummyHWSkin();
    if (AppRenderState()) AppRenderState()->SetJointTable(nullptr);
    if (AppRenderState() && AppRenderState()->m_pShaderPasses) AppRenderState()->m_pShaderPasses->m_Constants.SetHWSkinningConstants(1);
  }
  const float* pfMesh = m_pMesh ? m_pMesh->getBlendWeights() : nullptr;
  enum { kMAX = 64 };
  float afWeights[kMAX], afScales[kMAX];
  uint32_t ahBuffers[kMAX];
  // Weights, scales and buffers are collected side by side in target order, up to the 64 that the
  // local arrays hold, which is also the limit in ChooseBlendStreams.
  const int m = n < kMAX ? n : kMAX;
  for (int k = 0; k < m; ++k) {
    const unsigned channel = k < pBlend->m_aMappingIndices.Num() ? pBlend->m_aMappingIndices[k] : 0;
    afWeights[k] = (pfMesh && channel < 64) ? pfMesh[channel] : 0.0f;
    afScales[k] = k < pBlend->m_aScales.Num() ? pBlend->m_aScales[k] : 1.0f;
    ahBuffers[k] = pBlend->m_aStreamBuffers[k];
  }
  meshfragrules::BlendStreams s;
  meshfragrules::ChooseBlendStreams(afWeights, afScales, ahBuffers, m, pManager ? pManager->GetDummyBlend() : 0, s);
  if (AppRenderState() && AppRenderState()->m_pShaderPasses) {
    // Here the owner's factor goes to the shader as a separate constant; blendVerts multiplies it
    // into each weight instead.
    const float factor = m_pOwnerEntity ? MeshFragEntityFacts().pfnBlendShapeFactor(m_pOwnerEntity) : 0.0f;
    AppRenderState()->m_pShaderPasses->m_Constants.SetBlendShapeConstants(s.afScaled[0], s.afScaled[1], s.afScaled[2],
                                                                 s.afScaled[3], s.afPlain[0], s.afPlain[1],
                                                                 s.afPlain[2], s.afPlain[3], factor);
  }
  for (int k = 0; k < 4; ++k) phVB[iCount++] = s.ahStreams[k];
}

// Reads one vertex back from the vertex buffers and skins it on the processor. Either output may
// be null to leave that part out. False means that a buffer was missing or could not be locked, or
// that the index was out of range.
bool EMeshFrag::SoftwareBindSingleVert(unsigned iVertex, VERTEX_NOTEX_NORM* pVertex, VERTEX_STREAM_BASIS* pBasis) {
  EModelFrag* m = m_pModelFrag;
  ERenderer* r = g_pCurrentRenderer;
  if (!m || iVertex >= m->m_nVerts) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Invalid vertex index in SoftwareBindSingleVert");
    return false;
  }
  VERTEX_NOTEX_NORM v{EVec3(0, 0, 0), EVec3(0, 0, 0)};
  VERTEX_STREAM_BASIS b{EVec3(0, 0, 0), EVec3(0, 0, 0), EVec3(0, 0, 0)};
  uint32_t hGeom = 0;
  if (pVertex) {
    const uint32_t hModel = m->m_phVertBuffer[kMODELFRAGSTREAM_GEOM];
    hGeom = hModel ? hModel : m_hDynamicGeomStream;
    if (!hGeom || !r) {
      g_ErrorManager.TraceMessagef(TT_Warning, "No geometry data found in SoftwareBindSingleVert");
      return false;
    }
    // The geometry buffer stays locked while the basis is read, so each exit from the basis block
    // below must unlock it as well. hGeom is 0 when no vertex was asked for, which tells those
    // exits that there is nothing to unlock.
    const VERTEX_NOTEX_NORM* p = static_cast<const VERTEX_NOTEX_NORM*>(r->LockVertexBuffer(hGeom, 0, 0, 0));
    if (!p) {
      g_ErrorManager.TraceMessagef(TT_Warning, hModel ? "Failed to lock static geometry in SoftwareBindSingleVert"
                                                      : "Failed to lock dynamic geometry in SoftwareBindSingleVert");
      return false;
    }
    v = p[iVertex];
  }
  if (pBasis) {
    const uint32_t hModel = m->m_phVertBuffer[kMODELFRAGSTREAM_BASIS];
    const uint32_t hBasis = hModel ? hModel : m_hDynamicBasisStream;
    if (!hBasis || !r) {
      if (hGeom) r->UnlockVertexBuffer(hGeom);
      g_ErrorManager.TraceMessagef(TT_Warning, "No basis data found in SoftwareBindSingleVert!");
      return false;
    }
    const VERTEX_STREAM_BASIS* p = static_cast<const VERTEX_STREAM_BASIS*>(r->LockVertexBuffer(hBasis, 0, 0, 0));
    if (!p) {
      if (hGeom) r->UnlockVertexBuffer(hGeom);
      g_ErrorManager.TraceMessagef(TT_Warning, hModel ? "Failed to lock static basis in SoftwareBindSingleVert"
                                                      : "Failed to lock dynamic basis in SoftwareBindSingleVert");
      return false;
    }
    b = p[iVertex];
    r->UnlockVertexBuffer(hBasis);
  }
  if (hGeom) r->UnlockVertexBuffer(hGeom);
  if (m->m_dwMaterialFlags & kMATERIALFLAG_SKINNED) {
    const uint32_t hSkin = m->m_phVertBuffer[kMODELFRAGSTREAM_HWSKIN];
    const uint8_t* p = (hSkin && r) ? static_cast<const uint8_t*>(r->LockVertexBuffer(hSkin, 0, 0, 0)) : nullptr;
    if (!p) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Failed to lock hardware skinning buffer in SoftwareBindSingleVert");
      return false;
    }
    uint32_t w;
    float x;
    memcpy(&w, p + 8 * iVertex, 4);
    memcpy(&x, p + 8 * iVertex + 4, 4);
    r->UnlockVertexBuffer(hSkin);
    // Starts from a zero matrix and adds the first joint's matrix times x and the second's times 1
    // - x. With x = 0.75 the position follows the first joint by three quarters and the second by
    // one.
    EMat4 M(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    M.MAdd(meshfragprep::JointMatrix(*this, (w >> 16) & 0xFF), x);
    M.MAdd(meshfragprep::JointMatrix(*this, (w >> 8) & 0xFF), 1.0f - x);
    // Directions follow the first joint's matrix alone; only the position uses the blend.
    const EMat4& R = meshfragprep::JointMatrix(*this, (w >> 16) & 0xFF);
    v.vPos = M.MulVec3(v.vPos);
    v.vNormal = R.Mul3Vec3(v.vNormal);
    b.vTangent = R.Mul3Vec3(b.vTangent);
    b.vBinormal = R.Mul3Vec3(b.vBinormal);
    b.vNormal = R.Mul3Vec3(b.vNormal);
  }
  // The outputs are written only after every step has succeeded, so a failed call leaves the
  // caller's records as they were.
  if (pVertex) *pVertex = v;
  if (pBasis) *pBasis = b;
  return true;
}

void EMeshFrag::debugDrawSoftwareVerts() {
  if (!m_pModelFrag || !gDebugLine || !m_pMesh) return;
  const EVec4 white(1, 1, 1, 1);
  // Draws a sphere for every fiftieth vertex only, since each one locks and unlocks the buffers
  // anew. The skinned position is still in mesh space, so the mesh's transform takes it into the
  // world.
  for (unsigned i = 0; i < m_pModelFrag->m_nVerts; i += 50) {
    VERTEX_NOTEX_NORM v;
    if (!SoftwareBindSingleVert(i, &v, nullptr)) continue;
    gDebugLine->AddSphere(m_pMesh->GetInclusiveTrans().MulVec3(v.vPos), 2.0f, &white);
  }
}

// The order of the steps matters. The owner comes first because the helpers read it, flags are
// cleared before they are set again, and later steps test flags set by earlier ones: transparency
// needs the translucent mark, the highlight needs the light and shadow marks, and the sort key
// needs transparency.
void EMeshFrag::Preprocess(float) {
  using namespace meshfragprep;
  const EDebugHooks& hooks = Switches();
  EMeshFragEntityFacts& facts = MeshFragEntityFacts();
  ESceneSettings& scene = MeshFragSceneSettings();
  EModelFrag* m = m_pModelFrag;
  // 1. The owner.
  m_pOwnerEntity = m_pMesh ? m_pMesh->GetParentEntity() : nullptr;
  // A missing mesh on the owner is only reported; the preparation goes on.
  if (m_pOwnerEntity && !m_pOwnerEntity->GetMesh())
    g_ErrorManager.TraceMessagef(TT_Warning, "Check failed: !m_pOwnerEntity || m_pOwnerEntity->GetMesh()");
  EMeshEntity* pOwner = m_pOwnerEntity;
  // 2.
  m_dwFlags &= kMESHFRAGFLAG_KEPT;
  // 3. The work box.
  const int eDomain = m_pMesh ? m_pMesh->GetRenderDomain() : kRENDERDOMAIN_SCENE;
  ECamera* pRenderCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
  EBox3 work = GetTransformedBoundingBox();
  // The sorting sphere's own entity uses its whole box for each of its fragments, so they do not
  // sort apart by their separate boxes.
  if (scene.m_pSortingSphereEntity && scene.m_pSortingSphereEntity == pOwner) work = facts.pfnTransformedBox(pOwner);
  if (eDomain == kRENDERDOMAIN_SKYBOX && pRenderCamera) {
    // The sky box moves with the camera. Both corners are shifted by the same amount, so the box
    // keeps its size.
    work.vMin += pRenderCamera->GetPosition();
    work.vMax += pRenderCamera->GetPosition();
  }
  // 4. Colour.
  EVec4 c = m_pMesh ? m_pMesh->GetMaterialColor() : EVec4(1, 1, 1, 1);
  if (pOwner) {
    const EVec4 e = facts.pfnColor(pOwner);
    // The rgb values of mesh and owner multiply, while the alpha takes the compound alpha; the w
    // that pfnColor returned is not used.
    c = EVec4(c.x * e.x, c.y * e.y, c.z * e.z, c.w * facts.pfnCompoundAlpha(pOwner));
  }
  const EVec4 mc = m ? m->m_vColor : EVec4(1, 1, 1, 1);
  m_vColor = EVec4(mc.x * c.x, mc.y * c.y, mc.z * c.z, mc.w * c.w);
  // 5. Detail factor.
  if (pOwner) {
    // The owner's own factor wins over the distance rule, which serves only fragments without an
    // owner.
    m_fLODFactor = facts.pfnDetailFactor(pOwner);
  } else if (scene.m_bShaderLOD && AppCameras()) {
    // Up to 1000 units away the distance alone gives full detail, so the box
    // is projected onto the cameras' screens only for fragments further off.
    const float d = AppCameras()->NearestViewDistance(work);
    // At 1000 units DetailFactor gives 1 as well, so the shortcut saves the projection without a
    // jump in the result.
    m_fLODFactor = d <= 1000.0f ? 1.0f : meshfragrules::DetailFactor(d, AppCameras()->LargestPixelDiagonal(work));
  } else {
    m_fLODFactor = 1.0f;
  }
  // 6 to 8. Transparency, reflectors and scrolling.
  if (OwnerTransient(*this, ENTITYTRANSIENT_DREW_OPAQUE) &&
      (facts.pfnCompoundAlpha(pOwner) < 1.0f || (IsEdgeAlpha() && IsAdditiveBlended()))) {
    // Must be set before the transparency test below, which takes this flag as reason enough, even
    // for a decal.
    m_dwFlags |= kMESHFRAGFLAG_TRANSLUCENT_ENTITY;
    if (AppRenderState()) AppRenderState()->m_bTranslucentEntities = true;
  }
  // Blending alone does not make a decal transparent; it stays with the texture-sorted fragments
  // and gets its offset in the sort key step.
  const bool bCoyote = pOwner && pOwner->GetEntityFlag(ENTITY_COYOTE_PROJECTION);
  if ((!IsDecal() && (IsAlphaBlended() || IsAdditiveBlended() || IsDistortion() || bCoyote)) ||
      (m_dwFlags & kMESHFRAGFLAG_TRANSLUCENT_ENTITY))
    m_dwFlags |= kMESHFRAGFLAG_TRANSPARENT;
  if (pOwner && pOwner->GetEntityFlag(ENTITY_REFLECTOR)) m_dwFlags |= kMESHFRAGFLAG_REFLECTOR;
  const EVec2 vel = GetTexCoordTransVel();
  // The absolute values keep opposite speeds from cancelling: (0.5, -0.5) sums to 1, not 0.
  if (fabsf(vel.x) + fabsf(vel.y) != 0.0f) m_dwFlags |= kMESHFRAGFLAG_SCROLLING;
  // A copy taken at this point: the later steps that change the model's material flags do not
  // alter mat for the rest of this call.
  const uint32_t mat = Material(*this);
  // 9. Lights and shadows.
  if (hooks.ShowLights && eDomain == kRENDERDOMAIN_SCENE && !IsDistantGeometry()) {
    // The light is looked up by name in the last step, so one found there counts from the next
    // call on.
    if (m && m->m_pSwitchLight && !IsAlphaBlended()) m_dwFlags |= kMESHFRAGFLAG_SWITCH_LIGHT;
    const bool bDynamic = hooks.ShowDynamicLights;
    ELightManager* pLights = AppManagers() ? AppManagers()->GetLightManager() : nullptr;
    if (bDynamic && pLights && !(mat & (kMATERIALFLAG_INCANDESCENT | kMATERIALFLAG_ADDITIVE_BLENDING)) &&
        m_fLODFactor > 0.5f && !IsEdgeAlpha()) {
      const ERenderFragmentInfo info = ERenderFragmentInfo::FromMeshFrag(*this);
      ELightBlock* pBlock = fragpasses::getDynamicLightBlock(info);
      // A count of -1 marks a block whose lights have not been gathered yet. Clearing it first
      // lets further fragments with the same block reuse the result. With an owner the whole
      // entity's box is used, so it does not matter which fragment comes first.
      if (pBlock && pBlock->m_iLightCount == -1) {
        pBlock->m_iLightCount = 0;
        pLights->GetStrongestLights(pOwner ? facts.pfnTransformedBox(pOwner) : GetTransformedBoundingBox(), 8, 2,
                                    pBlock, AppRenderState()->GetLightRigTarget(), pOwner);
      }
      if (pBlock && pBlock->m_iLightCount > 0) {
        // Meshes with a skeleton or blend shapes do not get the dynamic light flag; their static
        // block is set back to -1 instead.
        if (m_pMesh && (m_pMesh->HasSkeleton() || m_pMesh->hasBlendShape())) {
          if (ELightBlock* pStatic = fragpasses::getStaticLightBlock(info)) pStatic->m_iLightCount = -1;
        } else {
          m_dwFlags |= kMESHFRAGFLAG_DYNAMIC_LIGHTS;
        }
      }
    }
    if (bDynamic && pLights && !(mat & 0x202) && m_fLODFactor > 0.5f && !IsAlphaBlended()) {
      const bool bPlayer = pOwner && pOwner == facts.pfnPlayer();
      const EArray<ELight*>& lights = pLights->GetProjectedLights();
      for (int i = 0; i < lights.Num(); ++i) {
        ELight* pLight = lights[i];
        // A projected light applies to the player's mesh, to materials with bit 0x8000000, and to
        // any fragment when the light itself has flag 0x80. One light that reaches the box is
        // enough, so the search stops there.
        if (!pLight || !(bPlayer || (mat & 0x8000000) || (pLight->GetFlags() & 0x80))) continue;
        if (pLight->IsVisible() && TWMath::TestIntersection(work, pLight->GetProjectedLightFrustum())) {
          m_dwFlags |= kMESHFRAGFLAG_PROJECTED_LIGHT;
          break;
        }
      }
    }
    // Bit 0x8 is the one HasActiveAnims tests, so fragments built for skeletal animation do not
    // receive shadows here, whether they are animating or not. Additive and partly transparent
    // ones are left out as well.
    if (!(FragFlags(*this) & 0x8) && !IsAdditiveBlended() && (!pOwner || facts.pfnCompoundAlpha(pOwner) >= 1.0f) &&
        hooks.ShowShadows && AppRenderState()) {
      for (EListIter<EMeshEntity*> it(AppRenderState()->m_lShadowCasters); it; ++it) {
        EMeshEntity* pCaster = *it;
        // Materials with bit 0x80000 accept only casters that are flagged for lit shadows.
        if (!pCaster || ((mat & 0x80000) && !pCaster->GetEntityFlag(ENTITY_LIT_SHADOW))) continue;
        ECamera* pShadowCamera = facts.pfnShadowCamera(pCaster);
        // A shadow camera whose primary target is the owner belongs to the owner's own shadow, so
        // an entity does not become a receiver of itself.
        if (pShadowCamera && pShadowCamera->GetPrimaryTarget() != pOwner &&
            pShadowCamera->BoxVisible(work, m_pVisibilityCache, false)) {
          m_dwFlags |= kMESHFRAGFLAG_SHADOW_RECEIVER;
          break;
        }
      }
    }
  }
  // 10. Debug views.
  const unsigned hBase = GetBaseTexture();
  const EModelBlinnInfo* pBlinn = m ? m->m_pBlinnInfo : nullptr;
  // A texture view marks only fragments that have the texture in question; the others keep their
  // normal draw.
  if ((hooks.DebugBaseTextures && hBase) || (hooks.DebugLayerTextures && m && m->m_aTextures[1]) ||
      (hooks.DebugBlendTextures && m && m->m_aTextures[2]) ||
      (hooks.DebugBumpmaps && pBlinn && pBlinn->m_hTexture3) ||
      (hooks.DebugGlossmaps && pBlinn && pBlinn->m_hTexture2) ||
      (hooks.DebugDetailMaps && m && m->m_hDetailTexture) || (hooks.DebugTextureDensity && hBase))
    m_dwFlags |= kMESHFRAGFLAG_DEBUG_TEXTURE;
  const bool bAnyMeshDebug = hooks.DebugMeshFrags || hooks.DebugMeshTextures || hooks.DebugInfluences;
  // Reads the switch light, dynamic light, projected light and shadow flags, so it has to stay
  // after the step that sets them.
  if ((m_dwFlags & kMESHFRAGFLAG_DEBUG_TEXTURE) || (hooks.DebugTristrips && (mat & kMATERIALFLAG_TRISTRIP)) ||
      (hooks.DebugDecals && IsDecal()) || (hooks.DebugDistantGeometry && IsDistantGeometry()) ||
      (hooks.DebugBlendShapes && (FragFlags(*this) & 0x4)) ||
      (hooks.DebugCameraAlpha && pOwner && pOwner->GetEntityFlag(ENTITY_CAMERA_ALPHA)) ||
      (hooks.DebugDetailCulling && pOwner && pOwner->GetEntityFlag(ENTITY_DETAIL_CULLING)) ||
      (hooks.DebugSwitchLights && (m_dwFlags & kMESHFRAGFLAG_SWITCH_LIGHT)) ||
      (hooks.DebugDynamicLights && (m_dwFlags & (kMESHFRAGFLAG_DYNAMIC_LIGHTS | kMESHFRAGFLAG_PROJECTED_LIGHT))) ||
      (hooks.DebugShadowReceivers && (m_dwFlags & kMESHFRAGFLAG_SHADOW_RECEIVER)) || bAnyMeshDebug)
    m_dwFlags |= kMESHFRAGFLAG_DEBUG_HIGHLIGHT;
  if (bAnyMeshDebug || hooks.DebugNormals ||
      (hooks.DebugBases && m && m->m_phVertBuffer[kMODELFRAGSTREAM_BASIS]))
    m_dwFlags |= kMESHFRAGFLAG_DEBUG_OPAQUE;
  // 11. The sky box is never lit.
  if (eDomain == kRENDERDOMAIN_SKYBOX && m) {
    // Written to the model fragment itself, so the change lasts beyond this frame; repeating it
    // has no further effect.
    m->m_dwMaterialFlags &= ~0x80000000u;
    m->m_dwMaterialFlags |= kMATERIALFLAG_INCANDESCENT;
  }
  // 12 to 14. The sort key.
  ECamera* pView = (eDomain == kRENDERDOMAIN_MAP && AppCameras() && AppCameras()->m_pMapCamera) ? AppCameras()->m_pMapCamera
                                                                                        : pRenderCamera;
  // Map fragments are sorted from the map camera when there is one. Without a camera the distances
  // are measured from the origin.
  const EVec3 eye = pView ? pView->GetPosition() : EVec3(0, 0, 0);
  if (m_dwFlags & kMESHFRAGFLAG_TRANSPARENT) {
    // Transparent keys are distances to the farthest point of the box, and a greater key comes out
    // earlier. The offsets below shift the order: distortion falls slightly behind others at its
    // distance, while the large begin offset puts a fragment ahead of ordinary distances.
    m_fSortKey = (work.FurthestPosition(eye) - eye).Length();
    if (IsDistortion()) m_fSortKey -= 1.0f;
    if (m_dwFlags & kMESH_SORT_BIAS) m_fSortKey -= 100.0f;
    if (m_dwFlags & kMESH_SORT_BEGIN) m_fSortKey += 100000.0f;
    if (scene.m_pSortingSphereEntity && scene.m_pSortingSphereEntity != pOwner) {
      const ESphere& s = scene.m_SortingSphere;
      const bool bBoxIn = (work.GetCenter() - s.centre).Length() <= s.radius;
      const bool bEyeIn = (eye - s.centre).Length() <= s.radius;
      // A fragment on the same side of the sphere as the eye is put behind the others. With the
      // eye outside, a box centred inside keeps its key of 300, while one outside drops to -99700.
      if (bBoxIn == bEyeIn) m_fSortKey -= 100000.0f;
    }
  } else {
    const unsigned second = m ? m->m_aTextures[1] : 0;
    // Other fragments sort by texture, so those with equal handles come together. The mask keeps
    // the key within 0 to 4095: handles 4000 and 200 sum to 4200 and give 104. Different pairs may
    // share a key.
    m_fSortKey = (float)((hBase + second) & 0xFFF);
    // The offset is far above the largest texture key of 4095, so blended decals form a group of
    // their own behind the plain fragments.
    if (IsDecal() && (IsAlphaBlended() || IsAdditiveBlended())) m_fSortKey += 100000.0f;
    if (m_dwFlags & kMESH_SORT_END) m_fSortKey += 100000.0f;
  }
  // 15.
  if (hooks.HideMissingLightmaps && m && AppRenderState() && AppRenderState()->m_hErrorTexture) {
    // Only handles equal to the error texture are cleared, and they are cleared in the model
    // fragment, so they stay cleared when the switch is turned off.
    for (uint32_t& h : m->m_ahLightmap)
      if (h == AppRenderState()->m_hErrorTexture) h = 0;
  }
  // 16. Camera alpha: the two visibility tests drawn with the fragment.
  if (m_dwFlags & kMESHFRAGFLAG_CAMERA_ALPHA_TEST) {
    ERenderer* r = g_pCurrentRenderer;
    const int index = EDataArray<EMeshFrag>::GetIndexFromDataId(m_id);
    // Each fragment has two test slots found from its index: index 5 uses 37 and 3313. The ranges
    // lie 3276 apart, so they stay separate for indices below that. Without a renderer both count
    // as unanswered.
    const unsigned first = r ? r->GetVisibilityTestResult(32 + index) : 0xFFFFFFFFu;
    const unsigned second = r ? r->GetVisibilityTestResult(3308 + index) : 0xFFFFFFFFu;
    // While either answer is outstanding, both the test flag and the present state stay, so a
    // later call can ask again.
    if (first != 0xFFFFFFFFu && second != 0xFFFFFFFFu) {
      const bool bSet = meshfragrules::CameraAlpha(first, second, (m_dwFlags & kMESHFRAGFLAG_CAMERA_ALPHA) != 0,
                                                   pOwner && facts.pfnCameraAlphaRadius(pOwner) != 0.0f);
      m_dwFlags = bSet ? (m_dwFlags | kMESHFRAGFLAG_CAMERA_ALPHA) : (m_dwFlags & ~(uint32_t)kMESHFRAGFLAG_CAMERA_ALPHA);
      m_dwFlags &= ~(uint32_t)kMESHFRAGFLAG_CAMERA_ALPHA_TEST;
    }
  } else if (!OwnerTransient(*this, ENTITYTRANSIENT_HIDES_PLAYER)) {
    // With no test pending the camera alpha is dropped, unless the owner is marked as hiding the
    // player.
    m_dwFlags &= ~(uint32_t)kMESHFRAGFLAG_CAMERA_ALPHA;
  }
  // 17.
  if (m_pTexAnimInfo)
    if (EGameTextureManager* pTextures = GetGameTextureManager()) pTextures->AnimateTexture(m_pTexAnimInfo, false);
  // 18. Deformation on the processor.
  if (m && (m->m_dwFragFlags & 0x4) && m->m_pBlendInfo) {
    // Fragments with blend data are left to blendVerts, which does its own skinning when needed;
    // the branch below serves those without.
    EModelBlendInfo* b = m->m_pBlendInfo;
    if ((b->m_byBlendFlags & 0x2) && m_pMesh && m_pMesh->hasBlendShape() && hooks.ShowBlendShapes &&
        b->m_aDeltaCounts.Num() > 0)
      blendVerts();
  } else if (m && m->m_pAnimInfo && SoftwareSkinning()) {
    bindVertsToJoints(nullptr, nullptr);
  }
  // Set for every fragment, including those that needed no deformation on the processor.
  m_dwFlags |= kMESHFRAGFLAG_VERTICES_READY;
  // 19. Debug drawing.
  if (hooks.DebugMeshFrags && gDebugLine && m_pMesh) {
    const EVec4 colour = getDebugColor();
    // The box is passed untransformed together with the mesh's matrix, so it is drawn turned with
    // the mesh and not as an axis-aligned world box.
    gDebugLine->AddBox(GetUntransformedBoundingBox(), &m_pMesh->GetInclusiveTrans(), &colour, 0);
  }
  if (hooks.ShowNormals || hooks.ShowBases || hooks.ShowLightVectors) requestRenderMeshVectors();
  if (hooks.DebugInfluences && HasActiveAnims() && AppText() && m && m->m_pAnimInfo) {
    if (EFont* pFont = AppText()->GetFont(3)) {
      char szCount[16];
      // The longest int takes 11 characters and the terminator, so 16 bytes are enough.
      snprintf(szCount, sizeof(szCount), "%i", (int)m->m_pAnimInfo->m_nPaletteSize);
      pFont->Display3dText(work.GetCenter(), szCount, 0.3f, 5000.0f, EVec4(1, 1, 1, 1), EVec2(50, 4), 0);
    }
  }
  if (hooks.SoftwareVerts && HasActiveAnims() && pOwner && pOwner == facts.pfnPlayer())
    debugDrawSoftwareVerts();
  // 20. The frame's summary.
  if (AppRenderState()) {
    if (mat & kMATERIALFLAG_VOLUME_FOG) {
      // While the valid flag is off, the old box is replaced instead of extended; later fragments
      // then widen it to enclose all volume fog.
      AppRenderState()->m_VolumeFogBox = AppRenderState()->m_bVolumeFogValid ? AppRenderState()->m_VolumeFogBox.GetUnion(work) : work;
      AppRenderState()->m_bVolumeFogValid = true;
    }
    if (IsDistortion()) AppRenderState()->m_bDistortionFrame = true;
    if (GetGlareIntensity() != 0.0f) {
      AppRenderState()->m_bGlareMeshFrags = true;
      // The first matching sky box fragment is kept, as the pointer is only set while it is null.
      if (!AppRenderState()->m_pGlareSunFrag && (mat & 0x4000000) && eDomain == kRENDERDOMAIN_SKYBOX && hooks.ShowAuroras)
        AppRenderState()->m_pGlareSunFrag = this;
    }
  }
  // 21.
  if (hooks.DebugReflections && m && m->m_pBlinnInfo && m->m_phVertBuffer[kMODELFRAGSTREAM_BASIS]) {
    // Swaps specular for environment mapping in the model fragment itself. The copy in mat was
    // taken earlier and does not show the change.
    m->m_dwMaterialFlags |= kMATERIALFLAG_ENVMAP;
    m->m_dwMaterialFlags &= ~(uint32_t)kMATERIALFLAG_SPECULAR;
    m->m_pBlinnInfo->m_hReflectionMap = 0;
  }
  // 22. The switchable light is looked up once by name.
  if (m && m->GetSwitchLightName()) {
    if (ELightManager* pLights = AppManagers() ? AppManagers()->GetLightManager() : nullptr) {
      // An id of 0 means that no light has this name, and the present pointer is then left alone.
      if (const unsigned id = pLights->FindLightByName(m->GetSwitchLightName(), nullptr))
        m->m_pSwitchLight = pLights->GetLight(id);
    }
    // The name is dropped whether or not a light was found, so the search by name is not repeated
    // every frame.
    m->SetSwitchLightName(nullptr);
  }
}
