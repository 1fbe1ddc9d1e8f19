// The render state the world's drawing shares with the application's passes:
// the pass and space being drawn, the model transforms and texture
// coordinates of the fragment being drawn, the stencil nesting, the frame's
// facts gathered by the preprocess, the entity lists the render requests
// fill, the procedural textures, the clairvoyance effect's state, and the
// drawing services the passes offer (blits among them). GameApp derives
// from it and sets it up with rendering.
#pragma once

#include <cstdint>

#include "Game/GameRender.h"
#include "Game/LinkedShaders.h"
#include "TWMath/BoundingBox.h"
#include "TWMath/Matrix.h"
#include "TWMath/Vector.h"
#include "TWUtil/List.h"

class EJoint;
class EMeshEntity;
class EMeshFrag;
class EShaderPasses;
struct ERect;
struct ESceneShading;
struct EShaderDrawState;

class EAppRenderState {
public:
  void SetModelToWorld(const EMat4& m) { m_mModelToWorld = m; }
  void SetWorldToModel(const EMat4& m) { m_mWorldToModel = m; }
  const EMat4& GetModelToWorld() const { return m_mModelToWorld; }
  const EMat4& GetWorldToModel() const { return m_mWorldToModel; }
  void SetTexCoordTrans(const EVec2& v) { m_vTexCoordTrans = v; }
  void SetTexCoordScale(const EVec2& v) { m_vTexCoordScale = v; }
  const EVec2& GetTexCoordTrans() const { return m_vTexCoordTrans; }
  const EVec2& GetTexCoordScale() const { return m_vTexCoordScale; }
  void SetJointTable(EJoint** ppJoints) { m_ppJointTable = ppJoints; }
  EJoint** GetJointTable() const { return m_ppJointTable; }
  void SetGeomShader(VSGEOM eGeom) { m_eGeomShader = eGeom; }
  VSGEOM GetGeomShader() const { return m_eGeomShader; }
  // Nesting of stencil-marked drawing: Push returns the new depth; Pop stops at 0.
  unsigned PushStencilStack() { return ++m_nStencilStack; }
  void PopStencilStack() {
    if (m_nStencilStack > 0) --m_nStencilStack;
  }
  unsigned GetStencilStack() const { return m_nStencilStack; }
  unsigned GetStencilStackLevel() const { return m_nStencilStack; }
  unsigned GetScreenImageTexture() const { return m_ahScreenImage[0][0]; }
  unsigned GetScreenDepthTexture() const { return m_ahScreenDepth[0]; }
  unsigned GetSquareImageTexture() const { return m_ahSquareImage[0][0]; }
  unsigned GetSquareDepthTexture() const { return m_ahSquareDepth[0]; }
  EShaderPasses* GetShaderPasses() const { return m_pShaderPasses; }

  // Shader passes of the render set-up (GameShaderPasses.cpp): a colour
  // over a blit rectangle, the 640 x 480 sprite space mapped onto the
  // target, the unit billboard of 3D text, and the application's pixel
  // shaders by name.
  static void SetShaderColorBlit(const EVec2& size, const EVec2& offset, const EVec2& targetSize,
                                 const EVec4& colour);
  static void SetShaderSpriteBlit(const EVec2& scale, const EVec2& offset, const EVec2& screenSize);
  static void SetShaderZSprite(const EVec4& colour);
  static uint32_t GetPassPixelShader(const char* szName);
  // The channel a texture's name designates (-1 none); a channel takes its
  // size from the renderer texture hTexture in the current application.
  static int MonitorChannelOfTexture(const char* szTextureName, unsigned hTexture);

  // Copies the model transforms and the render camera into the passes'
  // draw state.
  virtual void SyncShaderDrawState() = 0;
  // One colour through the render camera, and the vertex colours times a
  // colour through the render camera.
  virtual void SetShaderConstantColor(const EVec4& colour) = 0;
  virtual void SetShaderDiffuseColor(const EVec4& colour) = 0;
  // The lighting values of the fragment being drawn, also handed to the
  // passes' draw state.
  virtual void SetLightRigTarget(EMeshEntity* pEntity) = 0;
  EMeshEntity* GetLightRigTarget() const { return m_pLightRigTarget; }
  virtual void SetDirectionalLightTarget(const EVec3& v) = 0;
  const EVec3& GetDirectionalLightTarget() const { return m_vDirectionalLightTarget; }
  virtual void SetDetailTexture(unsigned hTexture) = 0;
  virtual void SetDetailFactor(const EVec2& v) = 0;
  virtual void SetAnisotropyLevel(float f) = 0;
  virtual void SetTexcoordCompressScale(float f) = 0;
  virtual void SetLightToModel(const EMat4& m) = 0;
  // A channel's monitor texture; 0 while monitors sample nothing.
  virtual unsigned GetMonitorChannelTexture(int iChannel) = 0;
  // The game texture of render splines given none, loaded on first use.
  virtual unsigned GetRopeTexture() = 0;
  // Fills the viewport (or, with the scissor switch, the rectangle) with a
  // colour, leaving depth alone.
  virtual void RenderColorClear(const EVec4& colour, const ERect* pRect = nullptr) = 0;
  // The unit box under the transform drawn inside a visibility test with
  // the query id; returns what the test gives, 0 without drawing while
  // visibility tests are off.
  virtual int RenderVisibilityTestBox(const EMat4& mTransform, int iQueryId, bool bDepthTest) = 0;
  virtual void RenderUnitScreenTri() = 0;
  // Draws the whole texture over the target (-1: the back buffer) at the
  // offset, sized as the target times the scale.
  virtual void BlitTexture(uint32_t hTexture, int iTarget, int eBlendMode, const EVec2* pOffset, const EVec2* pScale,
                           const EVec4* pColour, float fAlphaScale, const ERect* pScissor, bool bTexTransform) = 0;
  // Blits: a target of -1 is the screen, a source of -1 the screen's
  // picture. Offsets and scissors are in target pixels.
  virtual void BlitTextureFiltered(uint32_t hTexture, int iTarget, int eBlendMode, unsigned eFilter,
                                   const EVec2* pOffset, const EVec2* pScale, const EVec4* pColour,
                                   const ERect* pScissor) = 0;
  virtual void BlitTextureAlphaMasked(uint32_t hTexture, int iTarget, uint32_t hMask, int eBlendMode,
                                      const EVec4* pColour) = 0;
  // The clairvoyance screen tint: six vertices over the display.
  virtual void InitClairvoyanceCloud(EVec4 colour) = 0;
  virtual void ExitClairvoyanceCloud() = 0;
  // Stores the entity the clairvoyance power looks through; with
  // bMoveCamera, camera 8 rides the entity as a script camera, or chases
  // the player again when there is none.
  virtual void SetClairvoyanceTarget(EMeshEntity* pEntity, bool bMoveCamera = false) = 0;
  // Flag 4: the screen image supplies the offsets; flag 8: no stencil mask.
  virtual void ApplyDistortionToScreen(unsigned dwFlags, float fStrength, const EVec3& colour,
                                       const ERect* pScissor) = 0;

  int m_iRenderMode = 0;  // a RENDERMODE: 0 the main view, 4 the psychedelic pass
  // 1 while boxes are tested relative to the camera (the sky box), 0 in the
  // main scene space, 3 for what reflectors show.
  enum { kRENDERSPACE_ACTIVE = 0, kRENDERSPACE_SKYBOX = 1, kRENDERSPACE_REFLECTION = 3 };
  int m_iRenderSpace = kRENDERSPACE_ACTIVE;
  // A render request asked for a camera channel this frame.
  bool m_bChannelsWanted = false;
  // Skinned top meshes with several fragments requested this frame.
  int m_nSkinnedMeshes = 0;
  RENDERDOMAIN m_eRenderDomain = kRENDERDOMAIN_SCENE;
  EMat4 m_mModelToWorld;
  EMat4 m_mWorldToModel;
  EVec2 m_vTexCoordTrans = EVec2(0.0f, 0.0f);
  EVec2 m_vTexCoordScale = EVec2(1.0f, 1.0f);
  EJoint** m_ppJointTable = nullptr;
  VSGEOM m_eGeomShader = kVSGEOM_PROJECT;
  unsigned m_nStencilStack = 0;
  unsigned m_ahScreenImage[kNUM_SCREEN_LEVELS][2] = {};
  unsigned m_ahScreenDepth[kNUM_SCREEN_LEVELS] = {};
  unsigned m_ahSquareImage[kNUM_SCREEN_LEVELS][2] = {};
  unsigned m_ahSquareDepth[kNUM_SCREEN_LEVELS] = {};
  // Procedural textures and the palette of bump maps (renderer handles), and
  // the game texture that failed texture loads return.
  unsigned m_hWhiteTexture = 0;
  unsigned m_hBlackTexture = 0;
  unsigned m_hGreyTexture = 0;
  unsigned m_hErrorTexture = 0;
  unsigned m_hNullBumpmapTexture = 0;
  unsigned m_hDebugTexture = 0;
  unsigned m_hExponentTexture = 0;
  unsigned m_hBumpmapPalette;
  unsigned m_idErrorTexture;
  // Game texture id of the procedural texture "Exponent".
  unsigned m_idExponentTexture = 0;
  // The drawing passes, their draw state and the scene values they read.
  EShaderPasses* m_pShaderPasses = nullptr;
  EShaderDrawState* m_pShaderDrawState = nullptr;
  ESceneShading* m_pSceneShading = nullptr;
  // The light rig and the lighting values of the fragment being drawn.
  EMeshEntity* m_pLightRigEntity = nullptr;
  EMeshEntity* m_pLightRigTarget = nullptr;
  EVec3 m_vDirectionalLightTarget = EVec3(0, 0, 0);
  unsigned m_hDetailTexture = 0;
  EVec2 m_vDetailFactor = EVec2(1, 1);
  float m_fAnisotropyLevel = 0;
  float m_fTexcoordCompressScale = 1;
  // Entities the frame's render requests collect for the passes.
  EList<EMeshEntity*> m_lShadowCasters;
  EList<EMeshEntity*> m_lReflectors;
  EList<EMeshEntity*> m_lAuraEntities;
  EList<EMeshEntity*> m_lStencilCasters;
  EList<EMeshEntity*> m_lPostEffectEntities;
  // A reflector asked for its reflection channel this frame.
  bool m_bReflectionWanted = false;
  // The frame is copied for the effects that read the screen image.
  bool m_bCopyFrameBuffer = false;
  bool m_bGlowingDecals = false;  // written by the decal preprocess, read by the glare pass
  // The frame's facts gathered by the fragment preprocess; the frame clears
  // them when it starts.
  int m_eGlareMode = -1;  // the GLAREMODE being drawn, -1 outside the glare pass
  EMeshFrag* m_pGlareSunFrag = nullptr;
  bool m_bMonitorView = false;
  bool m_bTranslucentEntities = false;
  bool m_bDistortionFrame = false;
  bool m_bVolumeFogValid = false;
  EBox3 m_VolumeFogBox = EBox3(EVec3(0, 0, 0), EVec3(0, 0, 0));
  bool m_bGlareMeshFrags = false;
  bool m_bGlareParticles = false;
  bool m_bLoadingScreen = false;
  bool m_bClairvoyanceActive = false;
  // The clairvoyance filter (0..3) and mask (game texture id, 0 the default
  // mask) the screen effects draw with.
  int m_eClairvoyanceFilter = 0;
  unsigned m_idClairvoyanceMask = 0;

protected:
  ~EAppRenderState() = default;
};

// The running application's render state; null while there is no application.
// Kept by the assignment of gGameApp (Game/GameApp.h); read inline, as the
// engine reaches it in its inner loops.
extern EAppRenderState* g_pAppRenderState;
inline EAppRenderState* AppRenderState() { return g_pAppRenderState; }
