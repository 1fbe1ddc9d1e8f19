#include "Game/UIIngameMenu/MapSheet.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "DirectX/SDLInput.h"
#include "Game/AppCameras.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/FrameClock.h"
#include "Game/GameRender.h"
#include "Game/GameShaderPasses.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Matrix.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/Text3D.h"
#include "VERirezo/TextureManager.h"

// Milliseconds into the current arrow bounce. Being static, it is shared between windows and
// outlives Shutdown.
float EMapRenderWindow::s_fArrowTimer = 0.0f;

namespace {

// The camp's objectives by level state 1 to 7.
const EVec3 kOBJECTIVES[7] = {EVec3(-7258.5f, 0.0f, -14568.3f), EVec3(4821.93f, 0.0f, -9894.23f),
                              EVec3(4821.93f, 0.0f, -9894.23f),  EVec3(4821.93f, 0.0f, -9894.23f),
                              EVec3(15950.2f, 0.0f, 7599.7f),    EVec3(4821.93f, 0.0f, -9894.23f),
                              EVec3(13351.7f, 0.0f, 12278.5f)};
// Drawn with a shift of -1450 in x and -1500 in z, so these are not the corners handed to MapQuad.
const EVec3 kSTUMPS[6] = {EVec3(-5970.33f, 0.0f, -7563.86f), EVec3(3172.53f, 0.0f, -3931.9f),
                          EVec3(7493.76f, 0.0f, 9751.07f),   EVec3(-7178.02f, 0.0f, 11802.3f),
                          EVec3(-17391.8f, 0.0f, 12908.7f),  EVec3(-15586.1f, 0.0f, 1142.67f)};

// Null while there is no world or no global entity; MapInt accepts that null and the sprite
// drawing tests for it.
EScriptObject* MapGlobal() {
  EEntity* p = AppWorld() ? AppWorld()->GetGlobalEntity() : nullptr;
  return p ? p->GetScriptObject() : nullptr;
}

// A null object reads as 0, and so does a key whose lookup leaves v untouched. Callers therefore
// treat 0 as "not yet happened".
int MapInt(EScriptObject* p, const char* szKey) {
  int v = 0;
  if (p) p->GetTableValue(szKey, v);
  return v;
}

// The index picks from the menu's own texture list, so the numbers used below depend on that
// list's order. Past the end, or without managers, the result is 0, which callers take as "draw
// nothing". Only the upper end is tested: i must not be negative.
uint32_t MapMenuTexture(int i) {
  EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  if (!pMenu || !pTextures || i >= pMenu->GetMenuTextures().Num()) return 0;
  return pTextures->GetTextureHandle(pMenu->GetMenuTextures()[i]);
}

// Gives a zero size for handle 0 or without a renderer, so test the result before dividing by it,
// as RenderMenu does.
EVec2 MapTextureSize(uint32_t h) {
  unsigned w = 0, hh = 0;
  if (h && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(h, w, hh);
  return EVec2((float)w, (float)hh);
}

// A quad of the texture lying in the map's ground plane, 50 times its size.
void MapQuad(EText3DManager* p3D, uint32_t h, const EVec3& corner, const EVec4& colour, const EEuler& rotation) {
  // The pivot is the middle of the scaled quad. A 64 by 64 texture becomes 3200 units a side, with
  // its pivot 1600 from the corner on both axes, so the arrows can share one texture and differ
  // just in their rotation.
  const EVec2 size = MapTextureSize(h);
  const EVec3 scale(50.0f, 50.0f, 0.0f);
  const EVec3 pivot = corner + EVec3(size.x / 2.0f * 50.0f, size.y / 2.0f * 50.0f, 0.0f);
  p3D->AddChar(h, corner.x, corner.y, corner.z, cg_TexFrameFlipY, &colour, &pivot, &scale, &rotation, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// The window

EMapRenderWindow::EMapRenderWindow()
    : m_pCamera(nullptr),
      m_bInitialised(false),
      m_vSize(0.0f, 0.0f),
      m_vBlitScale(1.0f, 1.0f),
      m_vPosition(0.0f, 0.0f),
      m_fPulse(0.0f),
      m_pMeshes(nullptr),
      m_hColour(0),
      m_hDepth(0),
      m_hMarkerTexture(0),
      m_hMarkerVB(0),
      m_aLabels(kMEMTYPE_UI) {}

// The camera and the mesh array are borrowed, not copied: both must stay alive until Shutdown.
// Starting again over live textures releases them first, and that must stay ahead of the
// assignments because Shutdown also clears the fields set here.
void EMapRenderWindow::Init(ECamera* pCamera, EArray<EMesh*>* pMeshes, const EVec2& vSize, const EVec2& vPosition) {
  if (m_hColour || m_hDepth) Shutdown();
  m_vSize = vSize;
  const unsigned w = (unsigned)vSize.x, h = (unsigned)vSize.y;
  if (g_pCurrentRenderer) {
    m_hColour = g_pCurrentRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, w, h, 1, 12);
    m_hDepth = g_pCurrentRenderer->CreateDepthTexture(w, h, 32);
  }
  SetWndPos(vPosition);
  m_bInitialised = true;
  if (g_pCurrentRenderer) {
    m_hMarkerVB = g_pCurrentRenderer->CreateVertexBuffer(kVBFORMAT_POSITION_COLOR, 3, 0, "Map Pos Tri VB");
    // Written straight into the locked buffer, so the layout must match kVBFORMAT_POSITION_COLOR:
    // three floats, then the packed colour.
    struct Vertex {
      float x, y, z;
      uint32_t colour;
    };
    // A failed lock is tolerated; the triangle's data is then just not written.
    if (Vertex* v = static_cast<Vertex*>(g_pCurrentRenderer->LockVertexBuffer(m_hMarkerVB, 3, 0, 0))) {
      const uint32_t c = ColorVectorToRGBA(EVec4(254.0f / 255.0f, 108.0f / 255.0f, 1.0f / 255.0f, 1.0f));
      // A flat triangle in the ground plane, 400 wide at z = -200 with its tip at z = 400. The tip
      // lies along +Z, so an unrotated marker points that way.
      v[0] = Vertex{-200.0f, 0.0f, -200.0f, c};
      v[1] = Vertex{0.0f, 0.0f, 400.0f, c};
      v[2] = Vertex{200.0f, 0.0f, -200.0f, c};
      g_pCurrentRenderer->UnlockVertexBuffer(m_hMarkerVB);
    }
  }
  if (EGameTextureManager* p = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr)
    m_hMarkerTexture = p->GetTextureHandle(p->AddTexture("Workresource\\Textures\\UI\\arrow.tga", 1, nullptr));
  m_aLabels.Empty();
  m_pMeshes = pMeshes;
  m_pCamera = pCamera;
  if (pCamera)
    pCamera->SetMapCameraBounds(EVec2(-15100.746f, -7452.1934f), EVec2(6390.717f, 21598.89f),
                                EVec2(-25585.523f, -22514.879f), EVec2(16811.64f, 20376.344f));
}

// May be called repeatedly, since the handles are zeroed once released. The camera and meshes are
// just forgotten, as they belong to others. Render does nothing from here until the next Init.
void EMapRenderWindow::Shutdown() {
  if (g_pCurrentRenderer) {
    if (m_hColour) g_pCurrentRenderer->DeleteTexture(m_hColour, true);
    if (m_hDepth) g_pCurrentRenderer->DeleteTexture(m_hDepth, true);
  }
  m_hColour = m_hDepth = 0;
  m_bInitialised = false;
  m_pCamera = nullptr;
  m_aLabels.Empty();
  if (m_hMarkerVB && g_pCurrentRenderer) g_pCurrentRenderer->DeleteVertexBuffer(m_hMarkerVB);
  m_hMarkerVB = 0;
  m_pMeshes = nullptr;
}

// Null text is stored as an empty string. Labels pile up across calls; Init and Shutdown empty the
// list.
void EMapRenderWindow::AddTextLabel(const EVec3& vPosition, const char* szText, const EVec4& vColour, float fScale) {
  EMapLabel label;
  label.m_vPosition = vPosition;
  label.m_sText = szText ? szText : "";
  label.m_vColour = vColour;
  label.m_fScale = fScale;
  label.m_uWord = 0;
  m_aLabels.AddData(label);
}

// Draws a slanted stroke and then a level one, leading away from the point (320, 220), and returns
// the far end. With p = (400, 300) and thickness 1, L is 90, so the bend is at (458.5, 342.4) and
// the end at (490, 342.4). A point exactly on 320 or 220 goes towards the smaller coordinate. The
// end is returned even when there is no line manager.
EVec2 EMapRenderWindow::drawLabelLine(const EVec2& p, float fThickness, const EVec4& vColour) {
  E2DLinesManager* pLines = AppManagers() ? AppManagers()->m_p2DLinesManager : nullptr;
  const float L = 90.0f * fThickness;
  const float dx = p.x > 320.0f ? 0.65f * L : -0.65f * L;
  const float dy = p.y > 220.0f ? 60.0f * fThickness * 0.70710677f : -60.0f * fThickness * 0.70710677f;
  const EVec2 q = p + EVec2(dx, dy);
  const EVec2 end = p.x > 320.0f ? q + EVec2(0.35f * L, 0.0f) : q - EVec2(0.35f * L, 0.0f);
  if (pLines) {
    pLines->DrawLine(p, q, fThickness, vColour, 50);
    pLines->DrawLine(q, end, fThickness, vColour, 50);
  }
  return end;
}

// l and r are the midpoints of the two upright strokes, and the short arms point inwards. With l =
// (100, 200), height 40 and thickness 1, the left upright runs from y 180 to 220, its arms reach x
// 125, and the result is the corner (100, 180).
EVec2 EMapRenderWindow::drawLabelBackets(const EVec2& l, const EVec2& r, float fThickness, const EVec4& vColour,
                                         float fHeight) {
  E2DLinesManager* pLines = AppManagers() ? AppManagers()->m_p2DLinesManager : nullptr;
  const float a = 25.0f * fThickness, g = fHeight / 2.0f;
  if (pLines) {
    pLines->DrawLine(EVec2(l.x, l.y - g), EVec2(l.x + a, l.y - g), fThickness, vColour, 50);
    pLines->DrawLine(EVec2(l.x, l.y + g), EVec2(l.x + a, l.y + g), fThickness, vColour, 50);
    pLines->DrawLine(EVec2(l.x, l.y - g), EVec2(l.x, l.y - g + fHeight), fThickness, vColour, 50);
    pLines->DrawLine(EVec2(r.x, r.y - g), EVec2(r.x - a, r.y - g), fThickness, vColour, 50);
    pLines->DrawLine(EVec2(r.x, r.y + g), EVec2(r.x - a, r.y + g), fThickness, vColour, 50);
    pLines->DrawLine(EVec2(r.x, r.y - g), EVec2(r.x, r.y - g + fHeight), fThickness, vColour, 50);
  }
  return EVec2(l.x, l.y - g);
}

// Ties the four flags to meshes 1 to 4 by position, so the key order must match the mesh order;
// mesh 0 is left alone. A flag of exactly 1 turns its mesh fully transparent, and other values
// leave it opaque.
void EMapRenderWindow::applyOverlays() {
  EScriptObject* pGlobal = AppManagers() ? AppManagers()->GetScriptVM()->FindScriptByName("Global") : nullptr;
  if (!pGlobal || !m_pMeshes) return;
  static const char* const kKEYS[4] = {"saved.Global.bCABHEntered", "saved.Global.bCAGPEntered",
                                       "saved.Global.bCAMAEntered", "saved.Global.bCAREEntered"};
  for (int i = 0; i < 4; ++i) {
    // A list with fewer than five meshes is accepted; the overlays it lacks are skipped.
    EMesh* pMesh = i + 1 < m_pMeshes->Num() ? (*m_pMeshes)[i + 1] : nullptr;
    if (pMesh) pMesh->SetMaterialColor(EVec4(1.0f, 1.0f, 1.0f, MapInt(pGlobal, kKEYS[i]) == 1 ? 0.0f : 1.0f));
  }
}

// Returns a size swinging between 3.5 and 3.8. The phase grows by 0.007 per millisecond, so a full
// swing takes about 898 ms.
float EMapRenderWindow::markerScale() {
  m_fPulse += 0.01f * (AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f);
  const float phase = m_fPulse * 0.7f;
  // Starting over at 0 shows no jump, because the cosine is 1 at both ends of the cycle.
  if (phase >= 6.2831855f) m_fPulse = 0.0f;
  return 0.3f * (1.0f + cosf(phase)) / 2.0f + 3.5f;
}

// Starts from the player's own pose, then replaces it in the levels named below, where a fixed
// spot stands for the whole level. Without a player or physics the pose stays at the origin.
void EMapRenderWindow::markerPose(EVec3& vPosition, EVec3& vEuler) const {
  vPosition = EVec3(0.0f, 0.0f, 0.0f);
  vEuler = EVec3(0.0f, 0.0f, 0.0f);
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  if (pPlayer && pPlayer->GetPhysics()) {
    vPosition = pPlayer->GetPhysics()->GetAbsPosition();
    const EEuler e = pPlayer->GetPhysics()->GetAbsTrans().ToEuler();
    vEuler = EVec3(e.x, e.y, e.z);
  }
  // Compared without regard to case. This has to follow the player's pose, which it overwrites.
  const char* szLevel = AppLevel() ? AppLevel()->GetCurrentLevelName() : "";
  if (!strcasecmp(szLevel, "CALI") || !strcasecmp(szLevel, "CALI_Night")) {
    vPosition = EVec3(-3800.1f, 5165.7f, 6074.3f);
    vEuler = EVec3(0.0f, 180.0f, 0.0f);
  } else if (!strcasecmp(szLevel, "CASA")) {
    vPosition = EVec3(6482.6f, -1521.0f, -6900.4f);
    vEuler = EVec3(0.0f, 90.0f, 0.0f);
  } else if (!strcasecmp(szLevel, "CAJA")) {
    vPosition = EVec3(-20464.7f, -3560.9f, -140.7f);
    vEuler = EVec3(0.0f, -110.0f, 0.0f);
  }
  // Applied to fixed spots as well as the player's position, so the constants above are not where
  // the marker ends up: CASA gives x 5882.6 and z -8700.4.
  vPosition += EVec3(-600.0f, 0.0f, -1800.0f);
}

// Queues quads in the 3D text manager and draws nothing itself; Render preprocesses and draws them
// afterwards.
void EMapRenderWindow::drawHighlightSprites() {
  s_fArrowTimer += AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f;
  float t = s_fArrowTimer / 400.0f;
  // Clamping to 1 before the restart keeps the motion smooth, since the cosine below has the same
  // value at t = 1 as at t = 0.
  if (t > 1.0f) {
    t = 1.0f;
    s_fArrowTimer = 0.0f;
  }
  EScriptObject* pGlobal = MapGlobal();
  EText3DManager* p3D = AppManagers() ? AppManagers()->m_pText3DManager : nullptr;
  if (!pGlobal || !p3D) return;
  const int L = MapInt(pGlobal, "saved.CA.CALevelState");
  // Leaves before the stumps too, so at this point neither arrows nor stumps are shown.
  if (L == 7 && MapInt(pGlobal, "saved.Global.bLLCompleted") > 0) return;
  const uint32_t hArrow = MapMenuTexture(20);
  // Level states outside 1 to 7 have no objective: no arrows then.
  if (hArrow && L >= 1 && L <= 7) {
    // Runs from 80 down to -80 at t = 0.5 and back within 400 ms. The z pair of corners is 1600 +
    // 2b apart and the x pair 1600 - 2b, so at b = 80 they are 1760 and 1440 apart: one pair
    // closes while the other opens.
    const float b = 80.0f * cosf(2.0f * 3.14159265f * t);
    const EVec3& T = kOBJECTIVES[L - 1];
    const EVec4 colour(1.0f, 0.8f, 0.8f, 1.0f);
    MapQuad(p3D, hArrow, EVec3(T.x, T.y, T.z - b), colour, EEuler(-90.0f, 0.0f, 0.0f));
    MapQuad(p3D, hArrow, EVec3(T.x, T.y, T.z + 1600.0f + b), colour, EEuler(-90.0f, -180.0f, 0.0f));
    MapQuad(p3D, hArrow, EVec3(T.x + 800.0f - b, T.y, T.z + 800.0f), colour, EEuler(-90.0f, -90.0f, 0.0f));
    MapQuad(p3D, hArrow, EVec3(T.x - (800.0f - b), T.y, T.z + 800.0f), colour, EEuler(-90.0f, 90.0f, 0.0f));
  }
  const uint32_t hStump = MapMenuTexture(21);
  // Stumps do not depend on the level state's range, just on this flag being above zero.
  if (hStump && MapInt(pGlobal, "saved.CA.bTreestumpTeleportPlayed") > 0) {
    for (const EVec3& S : kSTUMPS)
      MapQuad(p3D, hStump, EVec3(S.x - 1450.0f, S.y, S.z - 1500.0f), EVec4(1.0f, 1.0f, 1.0f, 1.0f),
              EEuler(-90.0f, 0.0f, 0.0f));
  }
}

// Redraws the window's texture from scratch. If input, clock, renderer or Init is missing it
// returns before touching a target, and the texture keeps its last picture. A null position or
// blit scale keeps the value set earlier.
void EMapRenderWindow::Render(const Input* pInput, bool, const EVec2* pPosition, const EVec2* pBlitScale, const EVec2*,
                              float) {
  if (!pInput || !m_bInitialised || !AppClock() || !g_pCurrentRenderer) return;
  ERenderer& r = *g_pCurrentRenderer;
  if (pPosition) m_vPosition = *pPosition;
  if (pBlitScale) m_vBlitScale = *pBlitScale;
  // Without a camera of its own the window draws through whichever render camera is already set.
  if (m_pCamera) {
    m_pCamera->Update(pInput, AppClock()->GetRealDeltaTimeMS());
    AppCameras()->SetRenderCamera(m_pCamera);
  }
  // The scene is drawn into this shared image first, because the final blit has to read it as a
  // texture while writing to the window's own.
  const unsigned hScreen = AppRenderState()->m_ahSquareImage[1][0], hScreenDepth = AppRenderState()->m_ahSquareDepth[1];
  r.SetRenderTarget(hScreen, hScreenDepth, kCUBEMAP_POSITIVE_X);
  // White with zero alpha: pixels that nothing covers enter the alpha combine blit with an alpha
  // of 0.
  r.ClearRenderTarget(EVec4(1.0f, 1.0f, 1.0f, 0.0f), true, true, true, 1.0f);
  ERenderState state;
  state.m_eBlendMode = kBLENDMODE_DECAL;
  state.m_eCullMode = kCULL_NONE;
  state.m_bZEnable = state.m_bZWriteEnable = true;
  state.m_bAlphaTestEnable = false;
  r.SetRenderState(&state);

  applyOverlays();
  // A mesh files its fragments into the render domain numbered as the
  // render space current at its request: the map's, drawn below, not the
  // scene's (whose list nothing draws in a menu frame).
  AppRenderState()->m_iRenderMode = 2;
  // Kept so that the caller's space can be put back once the meshes have filed their requests.
  const int iSpace = AppRenderState()->m_iRenderSpace;
  AppRenderState()->m_iRenderSpace = kRENDERDOMAIN_MAP;
  if (m_pMeshes)
    for (int i = 0; i < m_pMeshes->Num(); ++i)
      if ((*m_pMeshes)[i]) (*m_pMeshes)[i]->RequestRender();
  AppRenderState()->m_iRenderSpace = iSpace;
  // Set to 0 outright, not restored, so a caller working in another mode would have to set it
  // again.
  AppRenderState()->m_iRenderMode = 0;
  if (EMeshFragManager* pFrags = AppManagers()->GetMeshFragManager()) {
    pFrags->PreprocessAll(AppClock()->GetRealDeltaTime());
    pFrags->DrawAllDefault(kRENDERDOMAIN_MAP);
  }
  ETextureStageState stage;
  stage.m_hTexture = m_hMarkerTexture;
  r.SetTextureStages(&stage, 1);
  // The highlight quads are given in world coordinates, so the model matrix must be the identity
  // for them.
  AppRenderState()->SetModelToWorld(cg_mIdentity);
  AppRenderState()->SetShaderDiffuseColor(cg_vWhite);

  drawHighlightSprites();
  if (AppManagers()->m_pText3DManager) AppManagers()->m_pText3DManager->PreprocessAll();
  if (AppManagers()->m_pSpriteManager) {
    AppManagers()->m_pSpriteManager->PreprocessAll();
    AppManagers()->m_pSpriteManager->DrawAll();
  }
  if (AppManagers()->m_pText3DManager) AppManagers()->m_pText3DManager->DrawAll();

  // With depth testing off, the marker is not hidden by map meshes standing higher than it.
  state.m_eCullMode = kCULL_NONE;
  state.m_byZBias = 1;
  state.m_bZEnable = state.m_bZWriteEnable = false;
  r.SetRenderState(&state);
  const float m = markerScale();
  EVec3 vPos, vEuler;
  markerPose(vPos, vEuler);
  EMat4 translation = cg_mIdentity;
  translation.SetTranslation(vPos);
  EMat4 model = translation.Mul(EEuler(vEuler.x, vEuler.y, vEuler.z).ToMatrix());
  model.Scale(m, m, m);
  AppRenderState()->SetModelToWorld(model);
  AppRenderState()->SetShaderDiffuseColor(cg_vWhite);
  if (m_hMarkerVB) r.DrawUnindexedVertexBuffer(m_hMarkerVB, (VBDRAWMODE)3, 3, 0);

  if (AppManagers()->m_pText3DManager) {
    AppManagers()->m_pText3DManager->ResetFrame();
    AppManagers()->m_pText3DManager->PreprocessAll();
    AppManagers()->m_pText3DManager->DrawAll();
  }
  state.m_bZEnable = state.m_bZWriteEnable = state.m_bAlphaTestEnable = false;
  state.m_byZBias = 0;
  r.SetRenderState(&state);

  // From here on the shared image is the source, so it must no longer be the render target.
  r.SetRenderTarget(m_hColour, m_hDepth, kCUBEMAP_POSITIVE_X);
  r.ClearRenderTarget(cg_vDefaultBackgroundColor, true, true, true, 1.0f);
  unsigned sw = 0, sh = 0;
  // The shared image's size is asked for because it need not match the window's.
  r.GetTextureDimensions(hScreen, sw, sh);
  const EVec2 vWindow(m_vSize.x, m_vSize.y);
  if (EShaderPasses* pPasses = AppRenderState()->GetShaderPasses()) {
    pPasses->SetShaderAlphaCombineBlit(hScreen, MapMenuTexture(19), EVec2((float)sw, (float)sh), vWindow, cg_vZero2,
                                       vWindow, cg_vWhite, false, nullptr);
    AppRenderState()->RenderUnitScreenTri();
  }
  // There is no return between the first SetRenderTarget and this line; adding one would leave
  // later drawing aimed at the map's texture.
  r.RestoreRenderTarget();
}

// ---------------------------------------------------------------------------
// The sheet

EMapSheet::~EMapSheet() {
  // The window was built by placement new in malloc'd memory, so it needs an explicit destructor
  // call and free; delete would not match. Shutdown goes first, while the handles are still there
  // to release.
  if (!m_pWindow) return;
  m_pWindow->Shutdown();
  m_pWindow->EMapRenderWindow::~EMapRenderWindow();
  free(m_pWindow);
  m_pWindow = nullptr;
}

// Can follow an earlier Startup: the window object is reused and Init renews its contents. The
// page is borrowed and must outlive its use here.
void EMapSheet::Startup(EInGamePage* pPage) {
  m_pPage = pPage;
  if (!m_pWindow) m_pWindow = new (malloc(sizeof(EMapRenderWindow))) EMapRenderWindow();
  EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
  m_pWindow->Init(AppCameras() ? AppCameras()->m_pMapCamera : nullptr, pMenu ? &pMenu->GetMapMeshes() : nullptr,
                  EVec2(256.0f, 256.0f), EVec2(215.0f, 230.0f));
}

// Releases the window's contents but keeps the object, ready for the next Startup; the destructor
// frees it.
void EMapSheet::Shutdown() {
  if (m_pWindow) m_pWindow->Shutdown();
}

void EMapSheet::ReInit() {
  if (m_pWindow) m_pWindow->ReInit();
  if (AppCameras() && AppCameras()->m_pMapCamera) AppCameras()->m_pMapCamera->SetMapCameraType(2);
}

// Skips the cost of drawing when the page has no map, as RenderMenu would not show the texture
// then. The nulls keep the window's position and blit scale as they are.
void EMapSheet::OffscreenRender(const Input* pInput) {
  if (m_pPage && m_pPage->IsMapAvailable() && m_pWindow)
    m_pWindow->Render(pInput, true, nullptr, nullptr, nullptr, 0.0f);
}

// Offsets are multiplied by the page's scale and mostly added to its position, so the sheet moves
// and grows with the page.
void EMapSheet::RenderMenu() {
  if (!m_pPage || !AppText()) return;
  const float s = m_pPage->GetScale();
  const EVec2 P = m_pPage->GetCurrentPos();
  const EVec4 vText(9.0f / 255.0f, 80.0f / 255.0f, 66.0f / 255.0f, 1.0f), vShadow(0.0f, 0.0f, 0.0f, 1.0f),
      vWhite(1.0f, 1.0f, 1.0f, 1.0f);
  EFont* pFont = AppText()->GetFont((unsigned)AppText()->m_iZolFont);
  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  const EVec2 vZero(0.0f, 0.0f);
  const int language = (int)AppLevel()->GetLanguage();
  if (m_pPage->IsMapAvailable()) {
    // AddSprite fills in this box through the pointer passed below, so it must run before the box
    // is copied or added to the hit list.
    EMenuBox hit(&m_iMapClick, 1, false, true, nullptr);
    const uint32_t hWindow = m_pWindow ? m_pWindow->GetTexture() : 0;
    if (pSprites && hWindow) {
      // A 256 texture drawn at 1.8 covers 460.8 units at page scale 1.
      const EVec2 vScale(1.8f * s, 1.8f * s);
      pSprites->AddSprite(hWindow, P.x + 100.0f * s, P.y + 100.0f * s, 52, cg_TexFrameFlipY, &vWhite, &vZero, &vScale,
                          0.0f, nullptr, 0, 0, &hit.m_Box);
      m_MapScreenBox = hit.m_Box;
    }
    const bool bTutorial = AppManagers()->m_pTutorialBoxManager && AppManagers()->m_pTutorialBoxManager->IsActive();
    const bool bMessage =
        AppManagers()->m_pMessageBoxManager && AppManagers()->m_pMessageBoxManager->IsMessageBoxActive();
    // While a tutorial or message box is up the map is still drawn but takes no clicks.
    if (!bTutorial && !bMessage) GetMenuHitBoxes().AddData(hit);
    if (pSprites) {
      if (const uint32_t hSign = MapMenuTexture(24)) {
        const EVec2 vScale(s, s);
        pSprites->AddSprite(hSign, P.x + 195.0f * s, P.y + 60.0f * s, 53, cg_TexFrameFlipY, &vWhite, &vZero, &vScale);
      }
      const uint32_t hCloud = AppManagers()->GetUserInterface().GetTexture(EUserInterfaceManager::kTEX_SaylineCloud);
      if (hCloud && language >= 0 && language <= 2) {
        const EVec4 vCloud(1.0f, 1.0f, 1.0f, 0.5f);
        // Taller for languages 1 and 2, the same ones whose hint is wrapped over several lines
        // below.
        const EVec2 vScale(1.8f * s, (language == 0 ? 0.3f : 0.4f) * s);
        pSprites->AddSprite(hCloud, P.x + 100.0f * s, P.y + 365.0f * s, 53, cg_TexFrameFlipY, &vCloud, &vZero, &vScale);
      }
    }
    if (!pFont) return;
    char szHint[255];
    // Text beyond 254 bytes is cut off. The "%s" keeps a percent sign in the translation from
    // being read as a format.
    snprintf(szHint, sizeof(szHint), "%s", AppText()->LookupLocalizedString("/GLZD321TO/"));
    const EVec4 vRed(1.0f, 0.0f, 0.0f, 1.0f);
    // Red for as long as the left button is held, wherever the pointer is.
    const EVec4& vHint = ZARInput_IsInputActive(kINPUT_MOUSE_LEFT) ? vRed : vText;
    const EVec2 O = ELanguageInfo::GetGameSheetOffset();
    const float k = ELanguageInfo::GetMapSheetScale().x;
    if (language == 1 || language == 2) {
      float y = P.y - 5.0f;
      EArray<EString> lines(kMEMTYPE_UI);
      pFont->WordWrap(szHint, 300.0f, lines, k);
      const EVec2 vScale(k * s, k * s);
      for (int i = 0; i < lines.Num(); ++i) {
        pFont->DisplayText2(330.0f * s, y + O.y * s, *lines[i], kFONTSTYLE_CENTERED, &vHint, nullptr, &vScale, 54);
        y += 22.0f * s;
      }
    } else {
      const EVec2 vScale(k, k);
      pFont->DisplayText2(P.x + O.x * s, P.y + O.y * s, szHint, kFONTSTYLE_CENTERED, &vHint, nullptr, &vScale, 54);
    }
    return;
  }
  const uint32_t hNoMap = MapMenuTexture(18);
  const EVec2 vPicture = MapTextureSize(hNoMap);
  // The size test guards the divisions below against a picture that reports no dimensions.
  if (pSprites && hNoMap && vPicture.x > 0.0f && vPicture.y > 0.0f) {
    const EVec2 vWindow = m_pWindow ? m_pWindow->m_vSize : EVec2(256.0f, 256.0f);
    // Stretches the picture to a fixed size whatever its own: a 512 wide one gets 1.8 * 256 / 512
    // = 0.9, again 460.8 units at page scale 1. The height gets no 1.8 and comes to 256.
    const EVec2 vScale(1.8f * vWindow.x / vPicture.x * s, vWindow.y / vPicture.y * s);
    pSprites->AddSprite(hNoMap, P.x + 100.0f * s, P.y + 100.0f * s, 53, cg_TexFrameFlipY, &vWhite, &vZero, &vScale);
  }
  if (pFont) {
    char sz[255];
    snprintf(sz, sizeof(sz), "%s", AppText()->LookupLocalizedString("/GLZD552TO/"));
    const EVec2 vScale(0.8f * s, 0.8f * s);
    pFont->DisplayText2(P.x + 240.0f * s, P.y + 385.0f * s, sz, 0, &vText, &vShadow, &vScale, 53);
  }
}
