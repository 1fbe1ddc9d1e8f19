// The shader passes of the 2D sprites and the 3D text, and the two pixel
// shaders the sprites choose between. The shaders are small enough to be
// assembled here once per renderer; ReleaseShaderPasses forgets them when
// the renderer goes away.
#include <mojoshader.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/GameShaderPasses.h"
#include "Game/GameShaders.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/Vertex.h"
#include "TWUtil/ErrorManager.h"

namespace {

// These registers are shared between the assembly text below and the SetVertexShaderConstant calls
// further down. A number changed here has to change in the shader bodies as well, because the
// bodies spell out c2, c10, c11 and c64 to c68 literally.
enum {
  kMATERIAL_COLOUR = 2,        // c2 multiplies the vertex colour
  kSPRITEBLIT_CONSTANTS = 10,  // c10 scale, c11 offset (clip space)
  kZSPRITE_CONSTANTS = 64,     // c64..c67 the matrix, c68 the colour
};

// The blit shaders of one device: made again for a new device, even one
// whose renderer lives where an earlier one did.
struct ShaderPassCache {
  // The renderer pointer and the device serial together form the cache key. ShaderPassesFor
  // rebuilds the whole set when either one differs from the current renderer's.
  ERenderer* pRenderer = nullptr;
  unsigned dwDevice = 0;
  // In this and the other handles, zero means that the shader could not be assembled or created.
  // The vertex handles are tested before a pass is set, so a zero there turns the pass into a
  // no-op.
  uint32_t hSpriteVS = 0;
  uint32_t hZSpriteVS = 0;
  uint32_t hColor1TexPS = 0;
  uint32_t hLuminancePS = 0;
  uint32_t hColorBlitVS = 0;
  uint32_t hConstantColorVS = 0;
  uint32_t hDiffuseColorVS = 0;
  uint32_t hVertexColorPS = 0;
};
// There is one cache for the whole program, not one per renderer. Alternating between two
// renderers would rebuild the eight shaders at every switch.
ShaderPassCache s_ShaderPasses;

// The bodies carry no version line and no declarations; ShaderPassVertex puts both in front. The
// input registers v0, v2 and v3 therefore have to agree with what GetVertexDeclaration declares
// for the vertex format passed along with the body.
const char kSpriteBlitBody[] =
    "mad oPos, v0, c10, c11\n"
    "mul oD0, v2, c2\n"
    "mov oT0, v3\n";
// Each dp4 produces one clip-space component, so c64 to c67 must hold the matrix arranged by
// output component. The sprite colour is the vertex colour scaled by c68, and the texture
// coordinates pass through unchanged.
const char kZSpriteBody[] =
    "dp4 oPos.x, v0, c64\n"
    "dp4 oPos.y, v0, c65\n"
    "dp4 oPos.z, v0, c66\n"
    "dp4 oPos.w, v0, c67\n"
    "mul oD0, v2, c68\n"
    "mov oT0, v3\n";
// A colour over a blit rectangle; one colour, and vertex colours times a
// colour, through the model-to-clip matrix.
const char kColorBlitBody[] =
    "mad oPos, v0, c10, c11\n"
    "mov oD0, c2\n";
// The vertex colour is not read here, which is why this body can be paired with a format of
// positions and normals.
const char kConstantColorBody[] =
    "dp4 oPos.x, v0, c64\n"
    "dp4 oPos.y, v0, c65\n"
    "dp4 oPos.z, v0, c66\n"
    "dp4 oPos.w, v0, c67\n"
    "mov oD0, c68\n";
// Differs from the constant-colour body in its last line: the vertex colour is multiplied by c68,
// so a white constant leaves the vertex colours as they are.
const char kDiffuseColorBody[] =
    "dp4 oPos.x, v0, c64\n"
    "dp4 oPos.y, v0, c65\n"
    "dp4 oPos.z, v0, c66\n"
    "dp4 oPos.w, v0, c67\n"
    "mul oD0, v2, c68\n";
// In a pixel shader v0 is the interpolated colour that the vertex shader wrote to oD0, not a
// position.
const char kVertexColorSource[] = "ps_2_0\ndcl v0\nmov oC0, v0\n";
// Texel times interpolated colour, alpha included, so the vertex side can tint and fade the
// texture.
const char kColor1TexSource[] = "ps_2_0\ndcl v0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, v0\nmov oC0, r0\n";
// The red channel is spread over the four outputs before the colour is applied. A texel (0.5, 0.2,
// 0.1, 1) under the colour (1, 1, 1, 0.8) gives (0.5, 0.5, 0.5, 0.4), so the texture's own alpha
// has no influence.
const char kLuminanceSource[] =
    "ps_2_0\ndcl v0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0.x, v0\nmov oC0, r0\n";

// Byte code of shader assembly, or null with a trace.
char* ShaderPassAssemble(const std::string& text, unsigned* pSize) {
  // MojoShader returns a parse-data object that owns both the byte code and the error list. It has
  // to be released with MOJOSHADER_freeParseData on the failing and on the successful path.
  const MOJOSHADER_parseData* parsed =
      MOJOSHADER_assemble("pass", text.c_str(), (unsigned)text.size(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                          nullptr, nullptr, nullptr, nullptr);
  // The message is read before the parse data is freed, since the error string belongs to it.
  // Where several errors are reported, the first one is traced.
  if (!parsed || parsed->error_count) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Shader pass does not assemble: %s",
                                 parsed && parsed->errors ? parsed->errors[0].error : "no output");
    if (parsed) MOJOSHADER_freeParseData(parsed);
    return nullptr;
  }
  // The byte code is copied into a malloc block because the original disappears with the parse
  // data. The caller owns the copy and releases it with free. At least one byte is requested, as
  // malloc(0) may return null and would then trip the assertion.
  char* code = static_cast<char*>(malloc(parsed->output_len ? parsed->output_len : 1));
  EASSERT(code);
  memcpy(code, parsed->output, parsed->output_len);
  *pSize = (unsigned)parsed->output_len;
  MOJOSHADER_freeParseData(parsed);
  return code;
}

// Builds a complete vs_2_0 program from three pieces: the version line, the declaration lines of
// the vertex format, and the body. Returns the renderer's handle, or zero when the text does not
// assemble.
uint32_t ShaderPassVertex(ERenderer* r, VBFORMAT format, const char* body) {
  std::string text = "vs_2_0\n";
  // The declaration is a null-terminated array of strings. A null array is tolerated and adds no
  // lines. Each string needs its own newline, because the assembler works line by line.
  for (const char* const* line = GetVertexDeclaration(format); line && *line; ++line) text += std::string(*line) + "\n";
  text += body;
  unsigned size = 0;
  char* code = ShaderPassAssemble(text, &size);
  if (!code) return 0;
  // The format list handed to the renderer ends with kVBFORMAT_END, so a single stream format
  // still needs two entries.
  const VBFORMAT formats[2] = {format, kVBFORMAT_END};
  uint32_t h = r->createVertexShader(code, (int)size, formats);
  free(code);
  return h;
}

// The pixel counterpart of ShaderPassVertex. The source is already a complete program, so nothing
// is put in front of it; the name goes to the renderer along with the byte code.
uint32_t ShaderPassPixel(ERenderer* r, const char* source, const char* name) {
  unsigned size = 0;
  char* code = ShaderPassAssemble(source, &size);
  if (!code) return 0;
  uint32_t h = r->createPixelShader(code, (int)size, nullptr, name);
  free(code);
  return h;
}

// Returns the fallback shaders for this renderer, building them on first use. The passes that draw
// through these shaders fetch them here at every call, so a changed device is noticed at the next
// draw without any notification.
ShaderPassCache& ShaderPassesFor(ERenderer* r) {
  if (s_ShaderPasses.pRenderer != r || (r && s_ShaderPasses.dwDevice != r->GetDeviceSerial())) {
    // The old handles are dropped, not deleted, since they belong to the earlier device. Storing
    // the key before the shaders are built also means that a shader which fails is not tried again
    // at every draw; its handle stays zero until the device changes or the cache is released.
    s_ShaderPasses = ShaderPassCache();
    s_ShaderPasses.pRenderer = r;
    s_ShaderPasses.dwDevice = r ? r->GetDeviceSerial() : 0;
    s_ShaderPasses.hSpriteVS = ShaderPassVertex(r, kVBFORMAT_POSITION_COLOR_TEXCOORD0, kSpriteBlitBody);
    s_ShaderPasses.hZSpriteVS = ShaderPassVertex(r, kVBFORMAT_POSITION_COLOR_TEXCOORD0_TEXCOORD5, kZSpriteBody);
    s_ShaderPasses.hColor1TexPS = ShaderPassPixel(r, kColor1TexSource, "Color1Tex.fpo");
    s_ShaderPasses.hLuminancePS = ShaderPassPixel(r, kLuminanceSource, "LuminanceTexture.fpo");
    s_ShaderPasses.hColorBlitVS = ShaderPassVertex(r, kVBFORMAT_POSITION_COLOR_TEXCOORD0, kColorBlitBody);
    s_ShaderPasses.hConstantColorVS = ShaderPassVertex(r, kVBFORMAT_POSITION_NORMAL, kConstantColorBody);
    s_ShaderPasses.hDiffuseColorVS = ShaderPassVertex(r, kVBFORMAT_POSITION_COLOR, kDiffuseColorBody);
    s_ShaderPasses.hVertexColorPS = ShaderPassPixel(r, kVertexColorSource, "DiffuseColor.fpo");
  }
  return s_ShaderPasses;
}

// The application's drawing passes when they can serve the call: made,
// on the current renderer, with the library's shaders loaded.
EShaderPasses* ShaderPassesLoaded(EGameVertexShader vs, EGamePixelShader ps) {
  // The library's passes can be used only when the application, its passes and its shader library
  // exist and the application's renderer is the current one. On another renderer the library's
  // handles would mean nothing, so the callers fall back to the cached shaders.
  if (!gGameApp || !gGameApp->m_pShaderPasses || !gGameApp->m_pGameShaders) return nullptr;
  if (gGameApp->m_pRenderer != g_pCurrentRenderer) return nullptr;
  const EGameShaders* shaders = gGameApp->m_pGameShaders;
  // kNUM_GAME_PIXEL_SHADERS serves as "no pixel shader required", and it is tested first so that
  // it is not used as an index. SetShaderZSprite passes it.
  if (!shaders->GetVertexShader(vs) || (ps != kNUM_GAME_PIXEL_SHADERS && !shaders->GetPixelShader(ps))) return nullptr;
  return gGameApp->m_pShaderPasses;
}

}  // namespace

// Two shaders are on offer: the name "LuminanceTexture.fpo" selects the luminance one, and any
// other name, null included, selects the textured colour one. The library's shader is preferred.
uint32_t EAppRenderState::GetPassPixelShader(const char* szName) {
  const bool luminance = szName && !strcmp(szName, "LuminanceTexture.fpo");
  if (gGameApp && gGameApp->m_pShaderPasses && gGameApp->m_pGameShaders &&
      gGameApp->m_pRenderer == g_pCurrentRenderer) {
    // A zero handle from the library is not returned. Control drops through to the cached shader,
    // so a library with a missing entry still gives a usable pass.
    if (uint32_t h = gGameApp->m_pGameShaders->GetPixelShader(luminance ? kGPS_LuminanceTexture : kGPS_Color1Tex))
      return h;
  }
  ShaderPassCache& c = ShaderPassesFor(g_pCurrentRenderer);
  if (szName && !strcmp(szName, "LuminanceTexture.fpo")) return c.hLuminancePS;
  return c.hColor1TexPS;
}

// Maps a sprite rectangle given in pixels to clip space. The library pass is tried first, and the
// assembled shader takes over when that is not available. Neither route binds a texture, so the
// caller has to do that.
void EAppRenderState::SetShaderSpriteBlit(const EVec2& scale, const EVec2& offset, const EVec2& screenSize) {
  if (EShaderPasses* passes = ShaderPassesLoaded(kGVS_Sprite, kGPS_Color1Tex)) {
    passes->SetShaderSpriteBlit(scale, offset, screenSize);
    return;
  }
  ERenderer* r = g_pCurrentRenderer;
  ShaderPassCache& c = ShaderPassesFor(r);
  if (!c.hSpriteVS) return;
  // The shader computes position times k[0] plus k[1]. On a 640 by 480 screen, a scale of (320,
  // 240) and an offset of (160, 120) give factors (1, -1) and offsets (-0.5, 0.5), so a unit quad
  // covers the middle of the screen. Y is negated because pixels count downwards and clip space
  // upwards. The last components make z 0 and w 1.
  const EVec4 k[2] = {
      EVec4(2.0f * scale.x / screenSize.x, -2.0f * scale.y / screenSize.y, 0.0f, 0.0f),
      EVec4(2.0f * offset.x / screenSize.x - 1.0f, 1.0f - 2.0f * offset.y / screenSize.y, 0.0f, 1.0f)};
  const EVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
  r->SetVertexShader(c.hSpriteVS);
  // The shader multiplies the vertex colour by c2. White is loaded explicitly, as a previous pass
  // may have left another colour in that register.
  r->SetVertexShaderConstant(kMATERIAL_COLOUR, &white, 1);
  r->SetVertexShaderConstant(kSPRITEBLIT_CONSTANTS, k, 2);
  r->SetPixelShader(c.hColor1TexPS);
}

void EAppRenderState::SetShaderZSprite(const EVec4& colour) {
  if (EShaderPasses* passes = ShaderPassesLoaded(kGVS_ParticleBB, kNUM_GAME_PIXEL_SHADERS)) {
    // The application's draw state is brought up to date before the pass runs, so that the pass
    // does not work from the matrices of an earlier draw.
    gGameApp->SyncShaderDrawState();
    passes->SetShaderZSprite(colour);
    return;
  }
  ERenderer* r = g_pCurrentRenderer;
  ShaderPassCache& c = ShaderPassesFor(r);
  if (!c.hZSpriteVS) return;
  // The camera's projection is not wired to this pass yet: positions go
  // through the identity.
  const EVec4 k[5] = {EVec4(1, 0, 0, 0), EVec4(0, 1, 0, 0), EVec4(0, 0, 1, 0), EVec4(0, 0, 0, 1), colour};
  r->SetVertexShader(c.hZSpriteVS);
  r->SetVertexShaderConstant(kZSPRITE_CONSTANTS, k, 5);
  r->SetPixelShader(c.hColor1TexPS);
}

// Fills a rectangle with one colour. It uses the same pixel-to-clip arithmetic as
// SetShaderSpriteBlit, but c2 now carries the colour itself instead of a multiplier, and the pixel
// shader samples no texture.
void EAppRenderState::SetShaderColorBlit(const EVec2& size, const EVec2& offset, const EVec2& targetSize,
                                         const EVec4& colour) {
  ERenderer* r = g_pCurrentRenderer;
  ShaderPassCache& c = ShaderPassesFor(r);
  if (!c.hColorBlitVS) return;
  const EVec4 k[2] = {
      EVec4(2.0f * size.x / targetSize.x, -2.0f * size.y / targetSize.y, 0.0f, 0.0f),
      EVec4(2.0f * offset.x / targetSize.x - 1.0f, 1.0f - 2.0f * offset.y / targetSize.y, 0.0f, 1.0f)};
  r->SetVertexShader(c.hColorBlitVS);
  r->SetVertexShaderConstant(kMATERIAL_COLOUR, &colour, 1);
  r->SetVertexShaderConstant(kSPRITEBLIT_CONSTANTS, k, 2);
  r->SetPixelShader(c.hVertexColorPS);
}

namespace {

// The model-to-clip matrix of the application's render state as the four
// columns the vertex shaders take, then the colour. With bSceneDepth, to
// the depth the scene's own passes give a point
// (EShaderConstants::ViewToClip: the scene within the first 0.99 of the
// depth range); through the camera's projection alone a point lies deeper
// than the scene drawn at the same place.
void ShaderPassModelToClip(const GameApp& app, const EVec4& colour, EVec4* k, bool bSceneDepth) {
  EMat4 m = app.GetModelToWorld();
  if (ECamera* pCamera = app.GetRenderCamera()) {
    if (bSceneDepth) {
      // A temporary draw state is filled with just the camera's view and projection, the two
      // matrices set here for ViewToClip. The application's own draw state is left untouched.
      EShaderDrawState camera;
      camera.m_mCameraView = pCamera->GetViewMatrix();
      camera.m_mCameraProjection = pCamera->GetProjectionMatrix();
      m = EShaderConstants::ViewToClip(camera) * m;
    } else {
      m = pCamera->GetViewProjMatrix() * m;
    }
  }
  // Translation sits in elements 12 to 14, so a clip component is the dot product of (x, y, z, 1)
  // with elements col, 4 + col, 8 + col and 12 + col. Register 0 thus yields clip x and register 3
  // yields clip w, as the dp4 lines expect.
  for (int col = 0; col < 4; ++col) k[col] = EVec4(m.m[col], m.m[4 + col], m.m[8 + col], m.m[12 + col]);
  k[4] = colour;
}

}  // namespace

// Draws geometry in one flat colour through the application's matrices. It asks for the camera's
// plain projection depth, unlike SetShaderDiffuseColor below, so the two do not give the same
// depth for the same point.
void GameApp::SetShaderConstantColor(const EVec4& colour) {
  ERenderer* r = g_pCurrentRenderer;
  ShaderPassCache& c = ShaderPassesFor(r);
  if (!c.hConstantColorVS) return;
  EVec4 k[5];
  ShaderPassModelToClip(*this, colour, k, false);
  r->SetVertexShader(c.hConstantColorVS);
  r->SetVertexShaderConstant(kZSPRITE_CONSTANTS, k, 5);
  r->SetPixelShader(c.hVertexColorPS);
}

void GameApp::SetShaderDiffuseColor(const EVec4& colour) {
  ERenderer* r = g_pCurrentRenderer;
  ShaderPassCache& c = ShaderPassesFor(r);
  if (!c.hDiffuseColorVS) return;
  EVec4 k[5];
  // At the scene's depth: the developer lines and triangles drawn so (a
  // rope barrier's ropes among them) meet the scene where they stand; at
  // the camera projection's own depth they vanished behind a wall some
  // hundreds of units beyond them.
  ShaderPassModelToClip(*this, colour, k, true);
  r->SetVertexShader(c.hDiffuseColorVS);
  r->SetVertexShaderConstant(kZSPRITE_CONSTANTS, k, 5);
  r->SetPixelShader(c.hVertexColorPS);
}

// Forgets the handles without deleting the shaders. The cleared renderer pointer makes the next
// ShaderPassesFor call with a live renderer build a fresh set.
void GameApp::ReleaseShaderPasses() { s_ShaderPasses = ShaderPassCache(); }

// ---------------------------------------------------------------------------
// The drawing passes of the shader library.

#include "Game/GameRenderResources.h"
#include "Game/GameShaderPasses.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Primitives.h"
#include "VERirezo/Light.h"

namespace shaderpasses {

// A matrix as four registers: register i holds column i.
void Columns(const EMat4& m, EVec4 out[4]) {
  // Gathers the elements by output component, so a dot product of register i with (x, y, z, 1)
  // gives component i of the transformed point. ShaderPassModelToClip uses the same arrangement.
  for (int i = 0; i < 4; ++i) out[i] = EVec4(m.m[i], m.m[4 + i], m.m[8 + i], m.m[12 + i]);
}

// a applied first, then b.
EMat4 Then(const EMat4& a, const EMat4& b) { return b * a; }

const EVec4 kWhite(1, 1, 1, 1);
const EVec4 kBlack(0, 0, 0, 1);
const EVec4 kHalf(0.5f, 0.5f, 0.5f, 0.5f);
const EVec4 kZero(0, 0, 0, 0);
// The water's wave vector and sun direction.
const EVec4 kWaterWave(1, -1, -1, 0.5f);
const EVec4 kWaterSun(-0.3f, -0.56f, 0.77f, 0.3f);

// Tells whether the light at this offset is a spot light. The passes use the answer to choose
// between two vertex-lighting variants. The count is compared before the light is fetched, and an
// offset past the last light or an empty slot counts as no spot.
bool SpotAt(ELightBlock* block, int lightOffset) {
  return lightOffset < block->m_iLightCount && block->GetLight(lightOffset) &&
         block->GetLight(lightOffset)->GetType() == kLIGHTTYPE_SPOT;
}

// The reciprocal range lets a shader scale distances by multiplication: a range of 200 gives
// 0.005. A range of zero would divide by zero, so a very large factor takes its place.
EVec4 RangeTerm(const ELight* light) {
  const float r = light->GetRange() != 0 ? 1.0f / light->GetRange() : 1e9f;
  return EVec4(r, r, r, 1);
}

EVec4 Atten(const ELight* light) {
  return EVec4(light->m_fConstantAtten, light->m_fLinearAtten, light->m_fQuadraticAtten, 1);
}


}  // namespace shaderpasses

// The highlight exponent is built into the pixel shaders, so just the powers 2, 4, 8, 16 and 32
// are available. The cast drops the fraction, so 8.9 selects power 8. Any other value is reported
// with the caller's message and drawn with power 2, which keeps the pass usable.
EGamePixelShader SpecularPowerPixelShader(float power, bool bright, const char* szMessage) {
  switch ((int)power) {
    case 2: return bright ? kGPS_SpecularLightPower2Bright : kGPS_SpecularLightPower2;
    case 4: return bright ? kGPS_SpecularLightPower4Bright : kGPS_SpecularLightPower4;
    case 8: return bright ? kGPS_SpecularLightPower8Bright : kGPS_SpecularLightPower8;
    case 16: return bright ? kGPS_SpecularLightPower16Bright : kGPS_SpecularLightPower16;
    case 32: return bright ? kGPS_SpecularLightPower32Bright : kGPS_SpecularLightPower32;
    default: break;
  }
  g_ErrorManager.ErrorMessage(__FILE__, __LINE__, szMessage, false);
  return bright ? kGPS_SpecularLightPower2Bright : kGPS_SpecularLightPower2;
}

// The lightmap passes add this index to a base number to find their vertex shader, and each base
// leaves room for three variants. With base 16, the indices 1 to 3 give 17 to 19, while 4 would
// give 20, which already belongs to the bumped lightmap.
void CheckLightmapTexCoordIndex(int iTexCoordIndex) { EASSERT(iTexCoordIndex >= 1 && iTexCoordIndex <= 3); }

// The renderer, shader library, draw state, scene and resources are kept as plain pointers. The
// destructor releases none of them, so they have to outlive this object.
EShaderPasses::EShaderPasses(ERenderer* pRenderer, EGameShaders* pShaders, EShaderDrawState* pState,
                             ESceneShading* pScene, const ERenderResources* pResources)
    : m_Constants(pRenderer, pState, pScene),
      m_pRenderer(pRenderer),
      m_pShaders(pShaders),
      m_pState(pState),
      m_pScene(pScene),
      m_pResources(pResources),
      m_hFilterMatrixPS(0) {
  // The filter-matrix shader is loaded by this object itself, apart from the library's numbered
  // shaders. It stays zero without pixel shader support, and the destructor tests for that before
  // deleting it.
  if (m_pShaders && m_pRenderer->m_DeviceSupport.m_bPixelShaderSupport)
    m_hFilterMatrixPS = m_pShaders->LoadPixelShader("FilterMatrix.fpo");
}

EShaderPasses::~EShaderPasses() {
  if (m_hFilterMatrixPS) m_pRenderer->DeletePixelShader(m_hFilterMatrixPS);
}

namespace shaderpasses {

// A missing or excluded shader selects none.
void SelectVertexShader(ERenderer* r, unsigned h) {
  // The previous shader is cleared when the handle is zero. Otherwise the draw would run with the
  // last pass's vertex shader and this pass's constants.
  if (h) r->SetVertexShader(h);
  else r->ClearVertexShader();
}

}  // namespace shaderpasses

// Picks a vertex shader by four indices. As the passes use d: 0 is the material colour, 1 vertex
// colours, 2 and 3 vertex lights (3 with a leading spot), 4 to 7 specular, 8 fresnel, 9
// projection, 10 fog, 11 to 14 edge alpha, 15 and 16 debug. In the colour passes t is 1 to 4 for
// that many texture layers, 5 to 7 for one to three plus detail, and 11 to 13 with a texture
// transform.
void EShaderPasses::Linked(int g, int d, int f, int t) {
  shaderpasses::SelectVertexShader(m_pRenderer, m_pShaders->GetLinkedShader(g, d, f, t));
}
void EShaderPasses::Named(EGameVertexShader which) {
  shaderpasses::SelectVertexShader(m_pRenderer, m_pShaders->GetVertexShader(which));
}
// The filter-matrix shader comes from this object's own handle and the others from the library.
// Passes that need pixel constants set them after this call, since the renderer ties such
// constants to the selected shader.
void EShaderPasses::Pixel(EGamePixelShader which) {
  m_pRenderer->SetPixelShader(which == kGPS_FilterMatrix ? m_hFilterMatrixPS : m_pShaders->GetPixelShader(which));
}
void EShaderPasses::VC(int reg, const EVec4& v) { m_pRenderer->SetVertexShaderConstant(reg, &v, 1); }

// Loads the constants shared by most unlit passes: the material colour, the projection and, on
// request, the fog. Passes that need more write the kVSC_PASS registers afterwards.
void EShaderPasses::Standard(const EVec4& colour, bool fog) {
  m_Constants.SetMaterialVertexConstants(colour);
  m_Constants.SetProjectionVertexConstants();
  if (fog) m_Constants.SetFogVertexConstants();
}

// The lit counterpart of Standard. The colour goes in with the light block instead of through the
// material constants, and spot has to match the variant given to Linked, so callers compute it
// once and pass it to both.
void EShaderPasses::VertexLit(const EVec4& colour, ELightBlock* block, int lightOffset, bool spot) {
  m_Constants.SetVertexLightingConstants(block, lightOffset, colour, spot, false);
  m_Constants.SetFogVertexConstants();
}

void EShaderPasses::DetailConstants() {
  VC(kVSC_DETAIL_SCALE, EVec4(m_pState->m_vDetailFactor.x, m_pState->m_vDetailFactor.y, 1, 1));
}

// Register kVSC_PASS + 2 holds the texture coordinate scale, here one, and + 3 the offset. With
// this pass the state's translation takes effect but its scale does not; SetShaderTextureBlit is
// the one that loads the scale too.
void EShaderPasses::TransformConstants() {
  VC(kVSC_PASS + 2, shaderpasses::kWhite);
  VC(kVSC_PASS + 3, EVec4(m_pState->m_vTexCoordTrans.x, m_pState->m_vTexCoordTrans.y, 0, 0));
}

// The camera position is taken into model space, so a vertex shader can compare it with
// untransformed vertex positions.
EVec4 EShaderPasses::Eye() const {
  const EVec3 e = m_pState->m_mWorldToModel.TransformPoint(m_pState->m_vCameraPosition);
  return EVec4(e.x, e.y, e.z, 1);
}

// The light position in model space. Both targets are handed to the light because its position can
// depend on them. The conversion uses the state's own light-to-model matrix, not m_mWorldToModel.
EVec4 EShaderPasses::LightPosition(const ELight* light) const {
  const EVec3 p = m_pState->m_mLightToModel.TransformPoint(
      light->GetInclusivePosition(&m_pState->m_vDirectionalLightTarget, m_pState->m_pLightRigTarget));
  return EVec4(p.x, p.y, p.z, 1);
}

void EShaderPasses::Aniso(ETextureStageState& s) { m_Constants.SetAnisotropicFiltering(&s, 1); }

// Lightmaps are clamped so that filtering at the border does not pull in texels from the opposite
// edge. A zero palette leaves the stage's default. With debug lights on, point sampling without
// mipmaps makes the single lightmap texels visible.
void EShaderPasses::LightmapStage(ETextureStageState& s, unsigned lightmap, unsigned palette) {
  s.m_hTexture = lightmap;
  s.m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  if (palette) s.m_hPalette = palette;
  if (m_pState->m_bDebugLights) {
    s.m_eFilterMode = kFILTERMODE_POINT;
    s.m_eMipFilterMode = kFILTERMODE_NONE;
  }
}

// Palettised bump maps need the shared bump palette. Other formats hold their normals directly and
// must not be given one, hence the format test. A zero handle is not queried.
void EShaderPasses::BumpStage(ETextureStageState& s, unsigned bump) {
  s.m_hTexture = bump;
  if (bump && m_pRenderer->GetTextureFormat(bump) == kTEXTUREFORMAT_P8) s.m_hPalette = m_hBumpmapPalette;
}

// Without a bump map the normalisation cube map takes the stage, so the pixel shader still reads a
// direction there and no separate shader is needed for smooth surfaces.
void EShaderPasses::NormalStage(ETextureStageState& s, unsigned bump) {
  if (bump) {
    BumpStage(s, bump);
    return;
  }
  s.m_hTexture = m_pResources ? m_pResources->m_hNormalizationCubemap : 0;
  s.m_eAddressMode = kTEXTUREADDRESS_CLAMP;
}

// ---- Material and colour passes ----

void EShaderPasses::SetShaderColor1Tex(const EVec4& colour, unsigned texture, unsigned palette, bool vc, bool bright,
                                       bool distortionAlpha) {
  // Detail texture and texture transform are independent, which gives four vertex layouts: 1
  // plain, 11 transformed, 5 with detail, 13 with both. The layout, the constants and the stage
  // count all follow from these two flags and have to stay in step.
  const bool detail = HasDetail(), transform = HasTransform();
  Linked(G(), vc ? 1 : 0, F(), detail ? (transform ? 13 : 5) : (transform ? 11 : 1));
  Standard(colour, true);
  if (detail) DetailConstants();
  if (transform) TransformConstants();
  Pixel(distortionAlpha ? kGPS_DistortionAlpha
                        : detail ? (bright ? kGPS_Color1TexDetailBright : kGPS_Color1TexDetail)
                                 : (bright ? kGPS_Color1TexBright : kGPS_Color1Tex));
  ETextureStageState s[2];
  s[0].m_hTexture = texture;
  if (palette) s[0].m_hPalette = palette;
  Aniso(s[0]);
  s[1].m_hTexture = m_pState->m_hDetailTexture;
  // The detail texture is filled in regardless, but it is bound only when the count covers its
  // stage.
  m_pRenderer->SetTextureStages(s, detail ? 2 : 1);
}

void EShaderPasses::SetShaderColor1TexLM(const EVec4& colour, unsigned texture, unsigned lightmap, unsigned palette,
                                         bool bright) {
  const bool detail = HasDetail(), transform = HasTransform();
  Linked(G(), 0, F(), detail ? 6 : (transform ? 12 : 2));
  Standard(colour, true);
  if (detail) DetailConstants();
  if (transform) {
    TransformConstants();
    VC(kVSC_PASS + 4, shaderpasses::kZero);
  }
  Pixel(detail ? (bright ? kGPS_Color1TexLMDetailBright : kGPS_Color1TexLMDetail)
               : (bright ? kGPS_Color1TexLMBright : kGPS_Color1TexLM));
  ETextureStageState s[3];
  s[0].m_hTexture = texture;
  Aniso(s[0]);
  LightmapStage(s[1], lightmap, palette);
  s[2].m_hTexture = m_pState->m_hDetailTexture;
  m_pRenderer->SetTextureStages(s, detail ? 3 : 2);
}

void EShaderPasses::SetShaderColor1TexVL(const EVec4& colour, unsigned texture, bool bright, ELightBlock* block,
                                         int lightOffset) {
  const bool detail = HasDetail(), transform = HasTransform();
  // Evaluated once and used for both the shader variant and the lighting constants. A mismatch
  // would let the shader read spot values that were not loaded, or ignore those that were.
  const bool bs = shaderpasses::SpotAt(block, lightOffset);
  Linked(G(), bs ? 3 : 2, F(), detail ? (transform ? 13 : 5) : (transform ? 11 : 1));
  VertexLit(colour, block, lightOffset, bs);
  if (detail) DetailConstants();
  if (transform) TransformConstants();
  Pixel(detail ? (bright ? kGPS_Color1TexDetailBright : kGPS_Color1TexDetail)
               : (bright ? kGPS_Color1TexBright : kGPS_Color1Tex));
  ETextureStageState s[2];
  s[0].m_hTexture = texture;
  Aniso(s[0]);
  s[1].m_hTexture = m_pState->m_hDetailTexture;
  m_pRenderer->SetTextureStages(s, detail ? 2 : 1);
}

// The two-texture colour passes' pixel side: the shader by detail and
// brightness, the two textures (optionally clamped) and the detail texture.
void EShaderPasses::Color2TexSurface(unsigned texture0, unsigned texture1, bool detail, bool bright, bool clamp) {
  // Shared by the unlit and the vertex-lit two-texture passes, which differ on the vertex side
  // alone. The detail flag must be the one used to choose the vertex layout, as it decides here
  // whether a third stage is bound.
  Pixel(detail ? (bright ? kGPS_Color2TexDetailBright : kGPS_Color2TexDetail)
               : (bright ? kGPS_Color2TexBright : kGPS_Color2Tex));
  ETextureStageState s[3];
  s[0].m_hTexture = texture0;
  Aniso(s[0]);
  s[1].m_hTexture = texture1;
  s[2].m_hTexture = m_pState->m_hDetailTexture;
  // Clamping applies to the two colour textures and leaves the detail texture with its default
  // address mode.
  if (clamp) s[0].m_eAddressMode = s[1].m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  m_pRenderer->SetTextureStages(s, detail ? 3 : 2);
}

void EShaderPasses::SetShaderColor2Tex(const EVec4& colour, unsigned texture0, unsigned texture1, bool vc, bool bright,
                                       bool clamp) {
  const bool detail = HasDetail();
  Linked(G(), vc ? 1 : 0, F(), detail ? 6 : 2);
  Standard(colour, true);
  if (detail) DetailConstants();
  Color2TexSurface(texture0, texture1, detail, bright, clamp);
}

void EShaderPasses::SetShaderColor2TexLM(const EVec4& colour, unsigned texture0, unsigned texture1, unsigned lightmap,
                                         unsigned palette, bool bright) {
  const bool detail = HasDetail();
  Linked(G(), 0, F(), detail ? 7 : 3);
  Standard(colour, true);
  if (detail) DetailConstants();
  Pixel(detail ? (bright ? kGPS_Color2TexLMDetailBright : kGPS_Color2TexLMDetail)
               : (bright ? kGPS_Color2TexLMBright : kGPS_Color2TexLM));
  ETextureStageState s[4];
  s[0].m_hTexture = texture0;
  Aniso(s[0]);
  s[1].m_hTexture = texture1;
  // The lightmap follows the colour layers, so it sits in stage 2 here and the detail texture
  // moves on to stage 3. In the one-texture variant the same two occupy stages 1 and 2.
  LightmapStage(s[2], lightmap, palette);
  s[3].m_hTexture = m_pState->m_hDetailTexture;
  m_pRenderer->SetTextureStages(s, detail ? 4 : 3);
}

void EShaderPasses::SetShaderColor2TexVL(const EVec4& colour, unsigned texture0, unsigned texture1, bool bright,
                                         ELightBlock* block, int lightOffset) {
  const bool detail = HasDetail();
  const bool bs = shaderpasses::SpotAt(block, lightOffset);
  Linked(G(), bs ? 3 : 2, F(), detail ? 6 : 2);
  VertexLit(colour, block, lightOffset, bs);
  if (detail) DetailConstants();
  Color2TexSurface(texture0, texture1, detail, bright, false);
}

void EShaderPasses::SetShaderColor2TexMask(const EVec4& colour, unsigned texture0, unsigned texture1, bool vc, bool) {
  Linked(G(), vc ? 1 : 0, F(), 2);
  Standard(colour, true);
  Pixel(kGPS_Color2TexMask);
  ETextureStageState s[2];
  s[0].m_hTexture = texture0;
  s[1].m_hTexture = texture1;
  m_pRenderer->SetTextureStages(s, 2);
}

void EShaderPasses::SetShaderShaderColor3Tex(const EVec4& colour, unsigned texture0, unsigned texture1,
                                             unsigned texture2, bool vc, bool bright) {
  const bool detail = HasDetail();
  Linked(G(), vc ? 1 : 0, F(), detail ? 7 : 3);
  Standard(colour, true);
  if (detail) DetailConstants();
  Pixel(detail ? (bright ? kGPS_Color3TexDetailBright : kGPS_Color3TexDetail)
               : (bright ? kGPS_Color3TexBright : kGPS_Color3Tex));
  ETextureStageState s[4];
  s[0].m_hTexture = texture0;
  Aniso(s[0]);
  // The second and third textures change places: stage 1 takes texture2 and stage 2 takes
  // texture1. The lightmapped and vertex-lit three-texture passes use the same order, and the
  // vertex-lit one shares this pass's pixel shaders, so the order has to be kept alike.
  s[1].m_hTexture = texture2;
  s[2].m_hTexture = texture1;
  s[3].m_hTexture = m_pState->m_hDetailTexture;
  m_pRenderer->SetTextureStages(s, 4);
}

void EShaderPasses::SetShaderShaderColor3TexLM(const EVec4& colour, unsigned texture0, unsigned texture1,
                                               unsigned texture2, unsigned lightmap, unsigned palette, bool bright) {
  // Three colour layers and the lightmap fill the four stages, so this pass has no detail variant.
  Linked(G(), 0, F(), 4);
  Standard(colour, true);
  Pixel(bright ? kGPS_Color3TexLMBright : kGPS_Color3TexLM);
  ETextureStageState s[4];
  s[0].m_hTexture = texture0;
  Aniso(s[0]);
  s[1].m_hTexture = texture2;
  s[2].m_hTexture = texture1;
  LightmapStage(s[3], lightmap, palette);
  m_pRenderer->SetTextureStages(s, 4);
}

void EShaderPasses::SetShaderShaderColor3TexVL(const EVec4& colour, unsigned texture0, unsigned texture1,
                                               unsigned texture2, bool bright, ELightBlock* block, int lightOffset) {
  const bool bs = shaderpasses::SpotAt(block, lightOffset);
  Linked(G(), bs ? 3 : 2, F(), 3);
  VertexLit(colour, block, lightOffset, bs);
  Pixel(bright ? kGPS_Color3TexBright : kGPS_Color3Tex);
  ETextureStageState s[3];
  s[0].m_hTexture = texture0;
  Aniso(s[0]);
  s[1].m_hTexture = texture2;
  s[2].m_hTexture = texture1;
  m_pRenderer->SetTextureStages(s, 3);
}

void EShaderPasses::SetShaderVertexColor() {
  Linked(G(), 1, 0, 1);
  Standard(shaderpasses::kWhite, false);
  Pixel(kGPS_DiffuseColor);
  m_pRenderer->SetTextureStages(nullptr, 0);
}

void EShaderPasses::SetShaderVertexLight(ELightBlock* block, int lightOffset) {
  const bool bs = shaderpasses::SpotAt(block, lightOffset);
  Linked(G(), bs ? 3 : 2, 0, 0);
  m_Constants.SetVertexLightingConstants(block, lightOffset, shaderpasses::kWhite, bs, false);
  m_Constants.SetProjectionVertexConstants();
  Pixel(kGPS_DiffuseColor);
  m_pRenderer->SetTextureStages(nullptr, 0);
}

void EShaderPasses::SetShaderConstantColor(const EVec4& colour, unsigned texture, bool fog) {
  // A texture handle of zero selects the untextured form throughout: vertex layout 0, the plain
  // pixel shader and no stages. The three choices depend on the same test and have to agree.
  Linked(G(), 0, fog ? F() : 0, texture ? 1 : 0);
  Standard(colour, fog);
  Pixel(texture ? kGPS_DiffuseColorAlpha : kGPS_DiffuseColor);
  ETextureStageState s;
  s.m_hTexture = texture;
  m_pRenderer->SetTextureStages(texture ? &s : nullptr, texture ? 1 : 0);
}

void EShaderPasses::SetShaderDiffuseColor(const EVec4& colour) {
  Named(kGVS_DiffuseColor);
  Standard(colour, false);
  Pixel(kGPS_DiffuseColor);
  m_pRenderer->SetTextureStages(nullptr, 0);
}

void EShaderPasses::SetShaderDestAlpha(const EVec4& colour, unsigned texture) {
  Linked(G(), 0, 0, 1);
  Standard(colour, false);
  Pixel(kGPS_DestAlpha);
  ETextureStageState s;
  s.m_hTexture = texture;
  m_pRenderer->SetTextureStages(&s, 1);
}

void EShaderPasses::SetShaderHalo(EVec4 colour, unsigned texture) {
  Named(kGVS_BaseTexture);
  Standard(colour, false);
  Pixel(kGPS_Color1Tex);
  ETextureStageState s;
  s.m_hTexture = texture;
  m_pRenderer->SetTextureStages(&s, 1);
}

void EShaderPasses::SetShaderLayeredFog(const EVec4& colour, unsigned texture) {
  Linked(G(), 10, 0, texture ? 1 : 0);
  const EVec3& fog = m_SceneValues.m_vFogColor;
  // The scene's fog colour is tinted by the given colour, while the opacity comes from the given
  // alpha alone. A fog of (0.5, 0.5, 0.6) under (1, 0.5, 1, 0.3) gives (0.5, 0.25, 0.6, 0.3).
  m_Constants.SetMaterialVertexConstants(EVec4(fog.x * colour.x, fog.y * colour.y, fog.z * colour.z, colour.w));
  m_Constants.SetProjectionVertexConstants();
  m_Constants.SetFogVertexConstants();
  Pixel(texture ? kGPS_DiffuseColorAlpha : kGPS_DiffuseColor);
  ETextureStageState s;
  s.m_hTexture = texture;
  m_pRenderer->SetTextureStages(texture ? &s : nullptr, texture ? 1 : 0);
}

void EShaderPasses::SetShaderVolumeFog(const ESphere& sphere) {
  const EMat4 vp = shaderpasses::Then(m_pState->m_mCameraView, m_pState->m_mCameraProjection);
  const EVec3& c = sphere.centre;
  // This is the w component of the sphere's centre after view and projection, which under a
  // perspective projection is its depth along the view direction. The model matrix is left out, so
  // the centre has to be given in world space.
  const float d = c.x * vp.m[3] + c.y * vp.m[7] + c.z * vp.m[11] + vp.m[15];
  // The near distance stops at zero when the camera is inside the sphere, and the far distance
  // keeps a full diameter from there. A centre at depth 50 with radius 100 gives 0 and 200.
  const float nearD = d - sphere.radius > 0 ? d - sphere.radius : 0.0f;
  const float farD = nearD + 2 * sphere.radius;
  Linked(G(), 10, 0, 0);
  m_Constants.SetMaterialVertexConstants(shaderpasses::kWhite);
  m_Constants.SetProjectionVertexConstants();
  const float s = SafeDivide(1.0f, farD - nearD);
  // The pair describes the line -s * depth + far * s, which is 1 at the near distance and 0 at the
  // far one. With depth 500 and radius 100 the limits are 400 and 600, s is 0.005 and the
  // constants are -0.005 and 3, so the centre gets 0.5.
  VC(kVSC_FOG, EVec4(-s, farD * s, 0, 1));
  VC(kVSC_EYE, Eye());
  EVec4 rows[4];
  shaderpasses::Columns(m_pState->m_mModelToWorld, rows);
  // Register 1 of the model-to-world matrix yields the world y of a vertex, so the shader gets the
  // height without the rest of the matrix.
  VC(kVSC_WORLD_HEIGHT, rows[1]);
  Pixel(kGPS_DiffuseColor);
  m_pRenderer->SetTextureStages(nullptr, 0);
}

// The eye position goes to the pass registers so that opacity can depend on the angle between
// surface and view. The luminance flag changes just the vertex variant, 11 or 12; pixel shader and
// texture stage are the same for both.
void EShaderPasses::SetShaderEdgeAlpha(const EVec4& colour, unsigned texture, bool luminance) {
  const bool transform = HasTransform();
  Linked(G(), luminance ? 12 : 11, F(), transform ? 11 : 1);
  Standard(colour, true);
  VC(kVSC_PASS, Eye());
  if (transform) TransformConstants();
  Pixel(kGPS_Color1Tex);
  ETextureStageState s;
  s.m_hTexture = texture;
  m_pRenderer->SetTextureStages(&s, 1);
}

void EShaderPasses::SetShaderInvEdgeAlpha(const EVec4& colour, unsigned texture, bool luminance) {
  const bool transform = HasTransform();
  Linked(G(), luminance ? 14 : 13, F(), transform ? 11 : 1);
  Standard(colour, true);
  VC(kVSC_PASS, Eye());
  if (transform) TransformConstants();
  Pixel(kGPS_Color1Tex);
  ETextureStageState s;
  s.m_hTexture = texture;
  s.m_eColorOp = 3;
  s.m_eColorArg1 = 2;
  m_pRenderer->SetTextureStages(&s, 1);
}

void EShaderPasses::SetShaderXRay(const EVec4& colour, unsigned) {
  Named(kGVS_XRay);
  Standard(colour, false);
  VC(kVSC_PASS, Eye());
  VC(kVSC_PASS + 1, EVec4(0.6f, 0.2f, 0.5f, 0.5f));
  EVec4 rows[4];
  // The matrix runs from model to view space and stops short of the projection, so the shader can
  // work with directions relative to the camera.
  shaderpasses::Columns(shaderpasses::Then(m_pState->m_mModelToWorld, m_pState->m_mCameraView), rows);
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS + 4, rows, 4);
  Pixel(kGPS_Color1Tex);
  ETextureStageState s;
  s.m_hTexture = m_pResources ? m_pResources->m_hWhiteTexture : 0;
  m_pRenderer->SetTextureStages(&s, 1);
}

void EShaderPasses::SetShaderDebugNormals() {
  Linked(G(), 15, 0, 0);
  m_Constants.SetMaterialVertexConstants(shaderpasses::kWhite);
  m_Constants.SetProjectionVertexConstants();
  VC(kVSC_PASS, shaderpasses::kHalf);
  Pixel(kGPS_DiffuseColor);
  m_pRenderer->SetTextureStages(nullptr, 0);
}

void EShaderPasses::SetShaderDebugBases() {
  Linked(G(), 16, 0, 0);
  m_Constants.SetMaterialVertexConstants(shaderpasses::kWhite);
  m_Constants.SetProjectionVertexConstants();
  VC(kVSC_PASS, shaderpasses::kHalf);
  Pixel(kGPS_DiffuseColor);
  m_pRenderer->SetTextureStages(nullptr, 0);
}

// ---- Screen blits ----

void EShaderPasses::Rectangle(const EVec2& size, const EVec2& pos, const EVec2& screen) {
  // Turns a pixel rectangle into a scale and an offset in clip space. On a 640 by 480 screen, size
  // (320, 240) at (160, 120) gives the scale (1, -1) and the offset (-0.5, 0.5). The registers
  // kVSC_PASS and + 1 are taken by this, so the blits place their own constants from + 2 on.
  const EVec4 rect[2] = {EVec4(2 * size.x / screen.x, -2 * size.y / screen.y, 1, 1),
                         EVec4(2 * pos.x / screen.x - 1, -2 * pos.y / screen.y + 1, 0, 0)};
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS, rect, 2);
}

void EShaderPasses::SetShaderColorBlit(const EVec2& size, const EVec2& pos, const EVec2& screen, const EVec4& colour) {
  Linked(kVSGEOM_TRANSFORM, 0, 0, 0);
  m_Constants.SetMaterialVertexConstants(colour);
  Rectangle(size, pos, screen);
  Pixel(kGPS_DiffuseColor);
  m_pRenderer->SetTextureStages(nullptr, 0);
}

void EShaderPasses::SetShaderTextureBlit(unsigned texture, EVec2, const EVec2& size, const EVec2& pos,
                                         const EVec2& screen, const EVec4& colour, float alpha, bool point,
                                         bool useTexCoordTransform) {
  Linked(kVSGEOM_TRANSFORM, 0, 0, 8);
  m_Constants.SetMaterialVertexConstants(colour);
  Rectangle(size, pos, screen);
  if (useTexCoordTransform) {
    VC(kVSC_PASS + 2, EVec4(m_pState->m_vTexCoordScale.x, m_pState->m_vTexCoordScale.y, 1, 1));
    VC(kVSC_PASS + 3, EVec4(m_pState->m_vTexCoordTrans.x, m_pState->m_vTexCoordTrans.y, 0, 0));
  } else {
    VC(kVSC_PASS + 2, shaderpasses::kWhite);
    VC(kVSC_PASS + 3, shaderpasses::kZero);
  }
  // An alpha of zero means "no constant alpha", not "invisible": the plain textured shader is used
  // and the opacity comes from texture and colour. Any other value goes into c0 of the
  // constant-alpha shader.
  if (alpha != 0) {
    Pixel(kGPS_ConstantAlphaBlit);
    // The renderer keeps pixel constants set this way for the shader.
    const EVec4 c0(1, 1, 1, alpha);
    m_pRenderer->SetPixelShaderConstant(0, &c0, 1);
  } else {
    Pixel(kGPS_Color1Tex);
  }
  ETextureStageState s;
  s.m_hTexture = texture;
  s.m_eAddressMode = kTEXTUREADDRESS_BORDER;
  // The order of these tests matters. Point sampling comes first and keeps the border mode even
  // when a transform is in use, the white texture is clamped, and wrapping is left for filtered
  // textures whose coordinates are scaled or scrolled.
  if (point) {
    s.m_eFilterMode = kFILTERMODE_POINT;
    s.m_eMipFilterMode = kFILTERMODE_NONE;
  } else if (m_pResources && texture && texture == m_pResources->m_hWhiteTexture) {
    s.m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  } else if (useTexCoordTransform) {
    s.m_eAddressMode = kTEXTUREADDRESS_WRAP;
  }
  m_pRenderer->SetTextureStages(&s, 1);
}

void EShaderPasses::SetShaderFilterBlit(unsigned texture, const EVec2& texSize, const EVec2& size, const EVec2& pos,
                                        const EVec2& screen, FILTERTYPE type, const EVec4& colour) {
  Linked(kVSGEOM_TRANSFORM, 0, 0, 10);
  m_Constants.SetMaterialVertexConstants(colour);
  Rectangle(size, pos, screen);
  const EVec4 ones[4] = {shaderpasses::kWhite, shaderpasses::kWhite, shaderpasses::kWhite, shaderpasses::kWhite};
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS + 2, ones, 4);
  // The size of one texel in texture coordinates: a width of 256 gives 0.0039. Textures flagged
  // linear are addressed in whole texels, so their step is 1.
  EVec2 texel(1.0f / texSize.x, 1.0f / texSize.y);
  if (texture && (m_pRenderer->GetTextureFlags(texture) & kTEXTUREFLAG_LINEAR)) texel = EVec2(1, 1);
  // Cleared offsets are also sent for the filter types that need none; otherwise they would sample
  // with the offsets left by an earlier blit.
  EVec4 taps[4] = {shaderpasses::kZero, shaderpasses::kZero, shaderpasses::kZero, shaderpasses::kZero};
  EGamePixelShader ps = kGPS_Color1Tex;
  bool fourStages = false;
  switch (type) {
    case kFILTERTYPE_BOX_9:
    case kFILTERTYPE_BOX_16: {
      // At two thirds of a texel, bilinear filtering weighs the outer texel 2/3 and the centre one
      // 1/3. Averaging the tap on either side gives 1/3 to each of the three texels per axis, so
      // four corner taps amount to an even 3 by 3 box. The wider box places its taps just short of
      // a whole texel.
      const float k = type == kFILTERTYPE_BOX_9 ? 2.0f / 3.0f : 0.999f;
      const EVec2 a(-k * texel.x, -k * texel.y), b(k * texel.x, k * texel.y);
      taps[0] = EVec4(a.x, a.y, 0, 0);
      taps[1] = EVec4(a.x, b.y, 0, 0);
      taps[2] = EVec4(b.x, b.y, 0, 0);
      taps[3] = EVec4(b.x, a.y, 0, 0);
      ps = kGPS_FilterBlit;
      fourStages = true;
      break;
    }
    case kFILTERTYPE_LUMINANCE: ps = kGPS_LuminanceTexture; break;
    case kFILTERTYPE_HORIZONTAL_4:
    case kFILTERTYPE_VERTICAL_4: {
      const float k = 0.999f;
      const bool h = type == kFILTERTYPE_HORIZONTAL_4;
      const float t = h ? texel.x : texel.y;
      // Two taps on either side along one axis, at about one and two texels, with no tap on the
      // centre itself. For a 256-texel width that is roughly 0.0039 and 0.0078 to the left and
      // right. The other axis stays at zero, so a full blur takes a horizontal and a vertical
      // pass.
      const float offsets[4] = {-k * t, -2 * k * t, k * t, 2 * k * t};
      for (int i = 0; i < 4; ++i) taps[i] = h ? EVec4(offsets[i], 0, 0, 0) : EVec4(0, offsets[i], 0, 0);
      ps = kGPS_FilterBlit;
      fourStages = true;
      break;
    }
    case kFILTERTYPE_OFFSET:
    case kFILTERTYPE_OFFSET_LUMINANCE:
      taps[0] = EVec4(-2.0f / 3.0f * texel.x, -2.0f / 3.0f * texel.y, 0, 0);
      ps = type == kFILTERTYPE_OFFSET ? kGPS_Color1Tex : kGPS_LuminanceTexture;
      break;
    case kFILTERTYPE_CHANNEL_SWAP: ps = kGPS_FilterMatrix; break;
    default: break;
  }
  // The test relies on the order of the filter enumeration: types after the channel swap leave the
  // offset registers untouched.
  if (type <= kFILTERTYPE_CHANNEL_SWAP) m_pRenderer->SetVertexShaderConstant(kVSC_PASS + 6, taps, 4);
  Pixel(ps);
  if (type == kFILTERTYPE_CHANNEL_SWAP) {
    // Red from green, green from blue, blue from red.
    const EVec4 rows[3] = {EVec4(0, 1, 0, 0), EVec4(0, 0, 1, 0), EVec4(1, 0, 0, 0)};
    // Each row is the weight vector of one output channel, so a colour (0.2, 0.5, 0.8) comes out
    // as (0.5, 0.8, 0.2). The rows are set after the shader has been selected, because the
    // constants go with it.
    m_pRenderer->SetPixelShaderConstant(0, rows, 3);
  }
  ETextureStageState s[4];
  for (ETextureStageState& st : s) {
    st.m_hTexture = texture;
    st.m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  }
  // The same texture sits in four stages, since the filter shader takes its four samples from
  // separate stages. The single-sample types bind the first alone.
  m_pRenderer->SetTextureStages(s, fourStages ? 4 : 1);
}

void EShaderPasses::SetShaderAveragedBlit(const unsigned textures[4], const EVec2& size, const EVec2& pos,
                                          const EVec2& screen, const EVec4&) {
  Linked(kVSGEOM_TRANSFORM, 0, 0, 10);
  m_Constants.SetMaterialVertexConstants(shaderpasses::kWhite);
  Rectangle(size, pos, screen);
  // Four scales of one followed by four offsets of zero: the filter shader that normally takes
  // four shifted samples of one texture here takes one unshifted sample of four textures.
  const EVec4 c[8] = {shaderpasses::kWhite, shaderpasses::kWhite, shaderpasses::kWhite, shaderpasses::kWhite,
                      shaderpasses::kZero,  shaderpasses::kZero,  shaderpasses::kZero,  shaderpasses::kZero};
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS + 2, c, 8);
  Pixel(kGPS_FilterBlit);
  ETextureStageState s[4];
  for (int i = 0; i < 4; ++i) {
    s[i].m_hTexture = textures[i];
    s[i].m_eAddressMode = kTEXTUREADDRESS_BORDER;
  }
  m_pRenderer->SetTextureStages(s, 4);
}

void EShaderPasses::SetShaderAlphaCombineBlit(unsigned colourTexture, unsigned alphaTexture, EVec2, const EVec2& size,
                                              const EVec2& pos, const EVec2& screen, const EVec4& colour, bool inverse,
                                              const EVec2* alphaScale) {
  AlphaCombine(colourTexture, alphaTexture, size, pos, screen, colour, inverse, alphaScale, nullptr,
               kTEXTUREADDRESS_BORDER);
}

void EShaderPasses::SetShaderAlphaCombineSprite(unsigned colourTexture, unsigned alphaTexture, EVec2,
                                                const EVec2& size, const EVec2& pos, const EVec2& screen,
                                                const EVec4& colour, bool inverse, const EVec2* alphaScale,
                                                const EVec2* alphaOffset) {
  AlphaCombine(colourTexture, alphaTexture, size, pos, screen, colour, inverse, alphaScale, alphaOffset,
               kTEXTUREADDRESS_WRAP);
}

// Common body of the alpha-combine blit and sprite. They differ in the address mode of the colour
// texture, border for the blit and wrap for the sprite, and the sprite can also pass a texture
// offset.
void EShaderPasses::AlphaCombine(unsigned colourTexture, unsigned alphaTexture, const EVec2& size, const EVec2& pos,
                                 const EVec2& screen, const EVec4& colour, bool inverse, const EVec2* alphaScale,
                                 const EVec2* alphaOffset, int colourAddress) {
  Linked(kVSGEOM_TRANSFORM, 0, 0, 9);
  m_Constants.SetMaterialVertexConstants(colour);
  Rectangle(size, pos, screen);
  // Two scales, then two offsets, in the registers after the rectangle. A null alphaScale or
  // alphaOffset keeps the neutral values one and zero.
  EVec4 c[4] = {shaderpasses::kWhite, shaderpasses::kWhite, shaderpasses::kZero, shaderpasses::kZero};
  if (alphaScale) c[0].x *= alphaScale->x, c[0].y *= alphaScale->y;
  if (alphaOffset) c[2] = EVec4(alphaOffset->x, alphaOffset->y, 0, 0);
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS + 2, c, 4);
  Pixel(inverse ? kGPS_AlphaInverseCombineBlit : kGPS_AlphaCombineBlit);
  ETextureStageState s[2];
  s[0].m_hTexture = colourTexture;
  s[0].m_eAddressMode = (TEXTUREADDRESSMODE)colourAddress;
  s[1].m_hTexture = alphaTexture;
  s[1].m_eAddressMode = kTEXTUREADDRESS_BORDER;
  m_pRenderer->SetTextureStages(s, 2);
}

void EShaderPasses::SetShaderSubtractBlit(unsigned texture0, unsigned texture1, EVec2, const EVec2& size,
                                          const EVec2& pos, const EVec2& screen, const EVec4& colour) {
  Linked(kVSGEOM_TRANSFORM, 0, 0, 9);
  m_Constants.SetMaterialVertexConstants(colour);
  Rectangle(size, pos, screen);
  const EVec4 c[4] = {shaderpasses::kWhite, shaderpasses::kWhite, shaderpasses::kZero, shaderpasses::kZero};
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS + 2, c, 4);
  Pixel(kGPS_SubtractBlit);
  ETextureStageState s[2];
  s[0].m_hTexture = texture0;
  s[0].m_eAddressMode = kTEXTUREADDRESS_BORDER;
  s[1].m_hTexture = texture1;
  s[1].m_eAddressMode = kTEXTUREADDRESS_BORDER;
  m_pRenderer->SetTextureStages(s, 2);
}

void EShaderPasses::SetShaderDistortionBlit(unsigned screenTexture, unsigned distortionTexture, EVec2,
                                            const EVec2& size, EVec2, const EVec2& pos, const EVec2& screen,
                                            const EVec2& scroll, float strength) {
  Linked(kVSGEOM_TRANSFORM, 0, 0, 38);
  m_Constants.SetMaterialVertexConstants(shaderpasses::kWhite);
  Rectangle(size, pos, screen);
  const float k = strength / 480.0f;
  const EVec4 c[5] = {shaderpasses::kWhite, shaderpasses::kWhite, EVec4(scroll.x, scroll.y, 0, 0),
                      shaderpasses::kZero, EVec4(k, k, k, k)};
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS + 2, c, 5);
  Pixel(kGPS_DistortionBlit);
  ETextureStageState s[3];
  s[0].m_hTexture = distortionTexture;
  s[0].m_eAddressMode = kTEXTUREADDRESS_WRAP;
  // Stage 1 stays empty: the distortion map is in stage 0 and the screen in stage 2, and the count
  // of 3 spans the gap. The map wraps so that it can scroll, while the screen image is clamped so
  // that displaced reads do not come in from the opposite edge.
  s[2].m_hTexture = screenTexture;
  s[2].m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  m_pRenderer->SetTextureStages(s, 3);
}

void EShaderPasses::SetShaderEdgeEnhancement(unsigned texture, unsigned, const EVec2& texSize, const EVec2& size,
                                             const EVec2& pos, const EVec2& screen, const EVec4& colour,
                                             const EVec2* scale) {
  Linked(kVSGEOM_TRANSFORM, 0, 0, 9);
  m_Constants.SetMaterialVertexConstants(colour);
  Rectangle(size, pos, screen);
  float tx = 1.0f / texSize.x;
  // For a linear texture the step goes back to one whole texel, as in SetShaderFilterBlit. The two
  // offsets below lie two thirds of a texel to the left and right, so differences are taken
  // horizontally.
  if (texture && (m_pRenderer->GetTextureFlags(texture) & kTEXTUREFLAG_LINEAR)) tx *= texSize.x;
  EVec4 c[4] = {shaderpasses::kWhite, shaderpasses::kWhite, EVec4(-2.0f / 3.0f * tx, 0, 0, 0),
                EVec4(2.0f / 3.0f * tx, 0, 0, 0)};
  if (scale) c[0].x *= scale->x, c[0].y *= scale->y;
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS + 2, c, 4);
  Pixel(kGPS_EdgeEnhancement);
  ETextureStageState s[2];
  for (ETextureStageState& st : s) {
    st.m_hTexture = texture;
    st.m_eAddressMode = kTEXTUREADDRESS_BORDER;
  }
  m_pRenderer->SetTextureStages(s, 2);
}

// Sets shaders and constants but no texture stages. The caller has to bind the sprite's texture
// itself, which allows many sprites to be drawn after one call.
void EShaderPasses::SetShaderSpriteBlit(const EVec2& size, const EVec2& pos, const EVec2& screen) {
  Named(kGVS_Sprite);
  m_Constants.SetMaterialVertexConstants(shaderpasses::kWhite);
  Rectangle(size, pos, screen);
  Pixel(kGPS_Color1Tex);
}

// ---- Particles, sprites and water ----

void EShaderPasses::SetShaderParticleBillboard(float scaleX, float scaleY, const EVec4& colour) {
  // A scale counts as non-uniform when it is positive and differs from 1 by more than 0.00001. So
  // (2, 1) selects the scaling shader, while (1, 1) and (0, 1) use the plain one; zero or less
  // means that no scale was given.
  const bool nonUniform = (scaleX > 0 && fabsf(scaleX - 1) > 1e-5f) || (scaleY > 0 && fabsf(scaleY - 1) > 1e-5f);
  Named(nonUniform ? kGVS_ParticleBBNonUniform : kGVS_ParticleBB);
  Standard(colour, true);
  // The billboard turns the camera's view back: its rows are the camera's
  // right and up axes in the world.
  EVec3 b0, b1, b2;
  m_pState->m_mCameraView.OrthoInverse().GetBasisVectors(b0, b1, b2);
  const EMat4 vp = shaderpasses::Then(m_pState->m_mCameraView, m_pState->m_mCameraProjection);
  // The two axes are carried through view and projection once here, so the shader can move a
  // corner directly in clip space. Being directions, they must not pick up the camera's
  // translation.
  const EVec3 right = vp.Mul3Vec3(-b0), up = vp.Mul3Vec3(b1);
  VC(kVSC_PASS, EVec4(right.x, right.y, right.z, 0));
  VC(kVSC_PASS + 4, EVec4(up.x, up.y, up.z, 0));
  if (nonUniform) VC(kVSC_PASS + 5, EVec4(scaleX, scaleY, 1, 1));
  VC(kVSC_PASS + 7, EVec4(64, 0, 0.03125f, 96));
  // No pixel shader is left selected, so texture and colour are combined by the fixed texture
  // stages that the caller sets up.
  m_pRenderer->SetPixelShader(0);
}

void EShaderPasses::SetShaderPointSprite(const EVec4& colour) {
  Named(kGVS_PointSprite);
  Standard(colour, true);
  EVec4 rows[4];
  // Model-to-view, without the projection: a sprite's size on screen depends on its distance,
  // which is measured in view space.
  shaderpasses::Columns(shaderpasses::Then(m_pState->m_mModelToWorld, m_pState->m_mCameraView), rows);
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS, rows, 4);
  VC(kVSC_PASS + 4, EVec4(64, 480, 32, 64));
  m_pRenderer->SetPixelShader(0);
}

void EShaderPasses::SetShaderWater(const EMat4& matrix, unsigned reflectionTexture, bool waterBump, bool fresnel) {
  // The cheap and the full water each need a matching vertex and pixel shader, so the same flag is
  // read again when the pixel shader is chosen.
  Named(m_bCheapWater ? kGVS_CheapWater : kGVS_Water);
  m_Constants.SetMaterialVertexConstants(shaderpasses::kWhite);
  m_Constants.SetProjectionVertexConstants();
  EVec4 c[12];
  shaderpasses::Columns(matrix, c);
  // One degree every ten seconds of game time.
  const double tenths = std::trunc(m_dSimElapsedTime / 10.0);
  // Whole degrees are counted and wrapped at 360 in double precision before narrowing, so a long
  // session does not lose accuracy. After 3725 seconds the count is 372 and the angle 12 degrees.
  const float angle = (float)std::fmod(tenths, 360.0);
  c[4] = EVec4(0.002f, 0.5f, Sine(angle), 0);
  c[5] = shaderpasses::kWaterWave;
  c[6] = EVec4(m_SceneValues.m_fReflectionScale, 0.5f, m_SceneValues.m_fRefractionScale, 0.5f);
  const EVec3& eye = m_pState->m_vCameraPosition;
  c[7] = EVec4(eye.x, eye.y, eye.z, 0.5f);
  // The coefficients of a line that is 1 at a distance of 128 and 0 at 1024, since (1024 - 128) /
  // 896 is 1.
  c[8] = EVec4(-1.0f / 896.0f, 1024.0f / 896.0f, 0, 0);
  const EVec4& sun = shaderpasses::kWaterSun;
  // Moves the sun direction from the range -1 to 1 into 0 to 1, with x mirrored and y and z
  // exchanged. The current direction gives (0.65, 0.885, 0.22).
  c[9] = EVec4(0.5f - 0.5f * sun.x, 0.5f + 0.5f * sun.z, 0.5f + 0.5f * sun.y, 0.497f);
  c[10] = EVec4(sun.x, sun.y, sun.z, 32);
  c[11] = EVec4(0, 0, 1, 1);
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS, c, 12);
  Pixel(m_bCheapWater ? kGPS_CheapWater : kGPS_Water);
  ETextureStageState s[4];
  // Without a bump texture the black one takes the stage, which as a signed map means no
  // displacement, so the same shaders serve still water. The zero-alpha texture plays the same
  // part for a missing fresnel map in stage 3.
  s[0].m_hTexture = waterBump ? m_Water.m_hWaterBumpTexture : (m_pResources ? m_pResources->m_hBlackTexture : 0);
  s[0].m_bSigned = true;
  s[0].m_fMipLODBias = -3;
  s[1].m_hTexture = reflectionTexture;
  s[1].m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  s[2].m_hTexture = m_Water.m_hRefractionTexture;
  s[2].m_eAddressMode = kTEXTUREADDRESS_WRAP;
  s[3].m_hTexture = fresnel ? m_Water.m_hFresnelTexture : (m_pResources ? m_pResources->m_hZeroAlphaTexture : 0);
  s[3].m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  m_pRenderer->SetTextureStages(s, 4);
  const float* r = m_Water.m_mReflectionBump.m;
  const float* f = m_Water.m_mRefractionBump.m;
  const float* n = m_Water.m_mFresnelBump.m;
  m_pRenderer->BumpEnvMatSet(1, r[0], r[1], r[4], r[5]);
  // The upper left 2 by 2 part of each matrix turns the bump value into a shift of the texture
  // coordinates. Refraction has its signs reversed against reflection, so with equal matrices the
  // two images shift in opposite directions.
  m_pRenderer->BumpEnvMatSet(2, -f[0], -f[1], -f[4], -f[5]);
  m_pRenderer->BumpEnvMatSet(3, n[0], n[1], n[4], n[5]);
}

// ---- Lights, lightmaps, specular and reflection ----

void EShaderPasses::AttenLightCommon(ELight* light) {
  VC(kVSC_PASS, LightPosition(light));
  VC(kVSC_PASS + 1, shaderpasses::RangeTerm(light));
  VC(kVSC_PASS + 2, shaderpasses::kHalf);
}

namespace shaderpasses {

// The strength h scales red, green and blue but not alpha, which comes from the tint alone. A
// light of (1, 0.8, 0.6) at half strength under a white tint gives (0.5, 0.4, 0.3) with alpha 1.
EVec4 LightColour(const ELight* light, EMeshEntity* rig, float h, const EVec4& by) {
  const EVec3 c = light->GetCompoundColor(rig) * h;
  return EVec4(c.x * by.x, c.y * by.y, c.z * by.z, by.w);
}

// The four attenuation stages: two falloff maps, the normalisation cube map
// and the base or bump map; returns the count.
int AttenStages(ETextureStageState s[4], const ERenderResources* res) {
  s[0].m_hTexture = s[1].m_hTexture = res ? res->m_hExponentTexture : 0;
  s[0].m_eAddressMode = s[1].m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  s[2].m_hTexture = res ? res->m_hNormalizationCubemap : 0;
  s[2].m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  return 3;
}

}  // namespace shaderpasses

// The attenuated light's pixel side on a plain, textured or bumped surface:
// the pixel shader, c0 = the light's colour times the tint, and the stages.
void EShaderPasses::AttenLightSurface(ELight* light, unsigned base, unsigned bump, bool half, const EVec4& tint) {
  AttenLightCommon(light);
  // The base texture wins over the bump map when both are given. The callers choose the vertex
  // layout, 31, 32 or 30, in the same order, and the stage setup below follows it as well; the
  // three have to agree.
  Pixel(base ? kGPS_AttenLightBase : bump ? kGPS_AttenLightBump : kGPS_AttenLight);
  const EVec4 c0 = shaderpasses::LightColour(light, m_pState->m_pLightRigTarget, half ? 0.5f : 1.0f, tint);
  m_pRenderer->SetPixelShaderConstant(0, &c0, 1);
  ETextureStageState s[4];
  int count = shaderpasses::AttenStages(s, m_pResources);
  if (base) {
    s[3].m_hTexture = base;
    Aniso(s[3]);
    count = 4;
  } else if (bump) {
    BumpStage(s[3], bump);
    count = 4;
  }
  m_pRenderer->SetTextureStages(s, (unsigned)count);
}

void EShaderPasses::SetShaderAttenLight(const EVec4& colour, ELight* light, unsigned base, unsigned bump,
                                        bool vertexColour, bool half) {
  const int tA = base ? 31 : bump ? 32 : 30;
  Linked(G(), vertexColour ? 1 : 0, 0, tA);
  m_Constants.SetMaterialVertexConstants(vertexColour ? colour : shaderpasses::kBlack);
  m_Constants.SetProjectionVertexConstants();
  AttenLightSurface(light, base, bump, half, colour);
}

void EShaderPasses::SetShaderAttenLightLM(const EVec4& colour, ELight* light, unsigned lightmap, unsigned palette,
                                          int texCoordIndex, bool half) {
  CheckLightmapTexCoordIndex(texCoordIndex);
  Linked(G(), 0, 0, 32 + texCoordIndex);
  Standard(colour, false);
  AttenLightCommon(light);
  Pixel(kGPS_AttenLightLM);
  // The tint is white because the colour has already gone in through the material constants.
  // Passing it here too would apply it twice. SetShaderAttenLightVL does the same with its
  // lighting constants.
  const EVec4 c0 = shaderpasses::LightColour(light, m_pState->m_pLightRigTarget, half ? 0.5f : 1.0f, EVec4(1, 1, 1, 1));
  m_pRenderer->SetPixelShaderConstant(0, &c0, 1);
  ETextureStageState s[4];
  shaderpasses::AttenStages(s, m_pResources);
  LightmapStage(s[3], lightmap, palette);
  m_pRenderer->SetTextureStages(s, 4);
}

void EShaderPasses::SetShaderAttenLightVL(const EVec4& colour, ELight* light, unsigned base, unsigned bump, bool half,
                                          ELightBlock* block, int lightOffset) {
  const int tA = base ? 31 : bump ? 32 : 30;
  const bool bs = shaderpasses::SpotAt(block, lightOffset);
  Linked(G(), bs ? 3 : 2, 0, tA);
  m_Constants.SetVertexLightingConstants(block, lightOffset, colour, bs, false);
  AttenLightSurface(light, base, bump, half, EVec4(1, 1, 1, 1));
}

void EShaderPasses::SetShaderDiffuseLightPixel(ELight* light, float intensity, unsigned bump) {
  const bool spot = light->GetType() == kLIGHTTYPE_SPOT;
  Linked(G(), 0, 0, spot ? 15 : 14);
  m_Constants.SetMaterialVertexConstants(shaderpasses::kBlack);
  m_Constants.SetProjectionVertexConstants();
  SetShaderDiffuseLightPixelTail(light, intensity, bump, spot);
}

void EShaderPasses::SetShaderDiffuseLightPixelVL(ELight* light, float intensity, unsigned bump, ELightBlock* block,
                                                 int lightOffset) {
  const bool spot = light->GetType() == kLIGHTTYPE_SPOT;
  const bool bs = shaderpasses::SpotAt(block, lightOffset);
  Linked(G(), bs ? 3 : 2, 0, spot ? 15 : 14);
  m_Constants.SetVertexLightingConstants(block, lightOffset, shaderpasses::kWhite, bs, false);
  SetShaderDiffuseLightPixelTail(light, intensity, bump, spot);
}

// Shared second half of the two per-pixel diffuse passes, which differ in where the vertex colour
// comes from. The caller has already selected the vertex shader, and spot has to match the layout
// it chose: 15 for spot lights, 14 for others.
void EShaderPasses::SetShaderDiffuseLightPixelTail(ELight* light, float intensity, unsigned bump, bool spot) {
  VC(kVSC_PASS, LightPosition(light));
  VC(kVSC_PASS + 1, shaderpasses::Atten(light));
  if (spot) {
    // The transposed rotation is the inverse one as long as the model matrix carries no scale, so
    // the direction ends up in model space beside the light position.
    const EVec3 d = m_pState->m_mModelToWorld.Transpose().Mul3Vec3(light->GetInclusiveDirection());
    const float cosOuter = Cosine(light->m_fConeAngle);
    const float cosInner = Cosine(light->m_fConeAngle - light->m_fPenumbraAngle);
    const float s = SafeDivide(1.0f, cosOuter - cosInner);
    // The two factors describe a line over the cosine of the angle to the axis: 0 at the outer
    // edge of the cone and 1 where the penumbra ends. With cosines of 0.5 outside and 1 inside, s
    // is -2 and the factors are 2 and -1, so 0.75 gives 0.5.
    const EVec4 spots[2] = {EVec4(d.x, d.y, d.z, 1), EVec4(-s, cosOuter * s, 0, 0)};
    m_pRenderer->SetVertexShaderConstant(kVSC_PASS + 2, spots, 2);
  }
  Pixel(kGPS_DiffuseLightBump);
  const EVec3 c = light->GetCompoundColor(m_pState->m_pLightRigTarget) * intensity;
  const EVec4 c0(c.x, c.y, c.z, 1);
  m_pRenderer->SetPixelShaderConstant(0, &c0, 1);
  ETextureStageState s[2];
  BumpStage(s[0], bump);
  s[1].m_hTexture = m_pResources ? m_pResources->m_hNormalizationCubemap : 0;
  s[1].m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  m_pRenderer->SetTextureStages(s, 2);
}

void EShaderPasses::SetShaderLightmap(const EVec4& colour, unsigned lightmap, unsigned palette, int texCoordIndex) {
  CheckLightmapTexCoordIndex(texCoordIndex);
  Linked(G(), 0, 0, 16 + texCoordIndex);
  Standard(colour, false);
  Pixel(kGPS_Color1Tex);
  ETextureStageState s;
  LightmapStage(s, lightmap, palette);
  m_pRenderer->SetTextureStages(&s, 1);
}

void EShaderPasses::SetShaderLightmapBump(const EVec4& colour, unsigned bump, unsigned lightmap, unsigned palette,
                                          int texCoordIndex) {
  CheckLightmapTexCoordIndex(texCoordIndex);
  Linked(G(), 0, 0, 19 + texCoordIndex);
  Standard(colour, false);
  Pixel(kGPS_LightmapBump);
  ETextureStageState s[3];
  BumpStage(s[0], bump);
  s[1].m_hTexture = m_pResources ? m_pResources->m_hNormalizationCubemap : 0;
  s[1].m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  LightmapStage(s[2], lightmap, palette);
  m_pRenderer->SetTextureStages(s, 3);
}

void EShaderPasses::SetShaderLightmapInterp(const EVec4& colour, unsigned lightmap1, unsigned palette1,
                                            unsigned lightmap2, unsigned palette2, int texCoordIndex) {
  CheckLightmapTexCoordIndex(texCoordIndex);
  // The layouts 26 to 28 follow the specular lightmap's 23 to 25. Both lightmaps use the same
  // coordinate set, so they have to share one layout on the surface for the blend to line up.
  Linked(G(), 0, 0, 25 + texCoordIndex);
  Standard(colour, false);
  Pixel(kGPS_LightmapInterp);
  ETextureStageState s[2];
  LightmapStage(s[0], lightmap1, palette1);
  LightmapStage(s[1], lightmap2, palette2);
  m_pRenderer->SetTextureStages(s, 2);
}

void EShaderPasses::SetShaderSpecularLightVL(const EVec4& colour, float power, unsigned texture, ELightBlock* block,
                                             int lightOffset) {
  Linked(G(), 4, F(), 1);
  m_Constants.SetVertexLightingConstants(block, lightOffset, colour, false, true);
  m_Constants.SetFogVertexConstants();
  VC(kVSC_PASS, Eye());
  VC(kVSC_PASS + 1, EVec4(power, 0, 0, 0));
  Pixel(kGPS_Color1Tex);
  ETextureStageState s;
  s.m_hTexture = texture;
  m_pRenderer->SetTextureStages(&s, 1);
}

void EShaderPasses::SetShaderSpecularLightPixel(ELight* light, float scale, const EVec4& colour, float power,
                                                unsigned bump, unsigned gloss) {
  // The power is settled first because it selects a pixel shader and is not sent as a constant.
  // SetShaderSpecularLightVL works the other way: it passes the power in a vertex register and can
  // take any value.
  const EGamePixelShader ps =
      SpecularPowerPixelShader(power, false, "Unsupported specular power in SetShaderSpecularLightPixel");
  Linked(G(), 5, F(), 16);
  const EVec3 c = light->GetCompoundColor(m_pState->m_pLightRigTarget);
  // Light colour, surface colour and scale are multiplied once here and sent as the material
  // colour, with alpha fixed at 1.
  m_Constants.SetMaterialVertexConstants(EVec4(c.x * colour.x * scale, c.y * colour.y * scale, c.z * colour.z * scale, 1));
  m_Constants.SetProjectionVertexConstants();
  m_Constants.SetFogVertexConstants();
  VC(kVSC_PASS, Eye());
  const EVec3 p = m_pState->m_mWorldToModel.TransformPoint(light->GetInclusivePosition(nullptr, m_pState->m_pLightRigTarget));
  VC(kVSC_PASS + 1, EVec4(p.x, p.y, p.z, 1));
  VC(kVSC_PASS + 2, shaderpasses::Atten(light));
  VC(kVSC_PASS + 3, shaderpasses::kHalf);
  Pixel(ps);
  ETextureStageState s[2];
  NormalStage(s[0], bump);
  s[1].m_hTexture = gloss;
  m_pRenderer->SetTextureStages(s, 2);
}

void EShaderPasses::SetShaderSpecularLightmap(const EVec4& colour, float power, unsigned bump, unsigned lightmap,
                                              unsigned palette, int texCoordIndex) {
  CheckLightmapTexCoordIndex(texCoordIndex);
  const EGamePixelShader ps =
      SpecularPowerPixelShader(power, true, "Unsupported specular power in SetShaderSpecularLightmap");
  Linked(G(), 6, F(), 22 + texCoordIndex);
  Standard(colour, true);
  VC(kVSC_PASS, Eye());
  VC(kVSC_PASS + 1, shaderpasses::kHalf);
  Pixel(ps);
  ETextureStageState s[2];
  NormalStage(s[0], bump);
  s[1].m_hTexture = lightmap;
  if (palette) s[1].m_hPalette = palette;
  if (m_pState->m_bDebugLights) {
    s[1].m_eFilterMode = kFILTERMODE_POINT;
    s[1].m_eMipFilterMode = kFILTERMODE_NONE;
  }
  m_pRenderer->SetTextureStages(s, 2);
}

void EShaderPasses::SetShaderSpecularVertexColor(const EVec4& colour, float power, unsigned bump) {
  const EGamePixelShader ps =
      SpecularPowerPixelShader(power, true, "Unsupported specular power in SetShaderSpecularVertexColorBump");
  Linked(G(), 7, F(), 16);
  Standard(colour, true);
  VC(kVSC_PASS, Eye());
  VC(kVSC_PASS + 1, shaderpasses::kHalf);
  VC(kVSC_DETAIL_SCALE, shaderpasses::kWhite);
  Pixel(ps);
  ETextureStageState s[2];
  NormalStage(s[0], bump);
  // The white texture stands where the other specular passes have a gloss map or lightmap, so the
  // highlight is not masked and the same pixel shaders can be used.
  s[1].m_hTexture = m_pResources ? m_pResources->m_hWhiteTexture : 0;
  m_pRenderer->SetTextureStages(s, 2);
}

void EShaderPasses::SetShaderReflectCube(const EVec4& colour, unsigned bump, unsigned cube, bool vertexColour,
                                         bool fresnel, bool bright) {
  using shaderpasses::Then;
  Linked(G(), fresnel ? 8 : (vertexColour ? 1 : 0), F(), 29);
  Standard(colour, true);
  static const EMat4 s_mNegIdentity(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1);
  const EMat4 R = Then(m_pState->m_mModelToWorld, m_pState->m_mCameraView);
  EMat4 Vr = m_pState->m_mCameraView.OrthoInverse();
  Vr.SetTranslation(EVec3(0, 0, 0));
  EMat4 Rr = R;
  Rr.SetTranslation(EVec3(0, 0, 0));
  // Model-to-view followed by the camera's inverse rotation leaves the model's rotation into world
  // axes, which carries normals to the cube map's orientation. Clearing both translations keeps
  // directions free of any shift.
  EMat4 A = Then(Rr, Vr).Transpose();
  // After the transpose these are the last components of the first two rows. The cleared
  // translation left them zero, so they can carry the texture coordinate offset without a register
  // of their own.
  A.m[3] = m_pState->m_vTexCoordTrans.x;
  A.m[7] = m_pState->m_vTexCoordTrans.y;
  // Takes a vertex to view space, negates it and turns it back to world axes, which gives the
  // vector from the vertex to the camera. A vertex ten units along world x from the camera yields
  // (-10, 0, 0). R keeps its translation here, since the distance to the camera is what matters.
  const EMat4 B = Then(Then(R, s_mNegIdentity), Vr).Transpose();
  EVec4 rows[6];
  for (int i = 0; i < 3; ++i) {
    rows[i] = EVec4(A.m[4 * i], A.m[4 * i + 1], A.m[4 * i + 2], A.m[4 * i + 3]);
    rows[3 + i] = EVec4(B.m[4 * i], B.m[4 * i + 1], B.m[4 * i + 2], B.m[4 * i + 3]);
  }
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS, rows, 6);
  if (fresnel) VC(kVSC_PASS + 6, Eye());
  Pixel(bright ? kGPS_ReflectCubeBright : kGPS_ReflectCube);
  ETextureStageState s[4];
  if (bump) BumpStage(s[0], bump);
  s[3].m_hTexture = cube;
  s[3].m_eAddressMode = kTEXTUREADDRESS_CLAMP;
  m_pRenderer->SetTextureStages(s, 4);
}

// ---- Projected textures and shadows ----

void EShaderPasses::SetShaderProjectedTexture(unsigned projTexture, unsigned baseTexture, const EVec4& colour,
                                              const EMat4& texMatrix, const EVec3& position, const EVec3& direction,
                                              float nearFade, float farFade, bool twoWay, float positionW) {
  // A far distance of zero, or one below the near distance, switches the fade off. The constant
  // pair then stays at (0, 1), a line with the value 1 everywhere.
  const bool fade = farFade != 0 && farFade >= nearFade;
  Linked(G(), 9, F(), baseTexture ? 37 : 36);
  Standard(colour, true);
  const EVec3 p = m_pState->m_mLightToModel.TransformPoint(position);
  // The direction is reversed so that it points back towards the projector, and is then turned
  // into model space like the position.
  const EVec3 d = m_pState->m_mModelToWorld.Transpose().Mul3Vec3(-direction);
  EVec4 t[4];
  shaderpasses::Columns(texMatrix, t);
  EVec4 c[7] = {EVec4(p.x, p.y, p.z, positionW), EVec4(d.x, d.y, d.z, 1),
                twoWay ? EVec4(1, 0, 0, 0) : EVec4(0, 1, 0, 0), t[0], t[1], t[2], EVec4(0, 1, 0, 0)};
  if (fade) {
    const float s = SafeDivide(1.0f, farFade - nearFade);
    // Falls from 1 at the near distance to 0 at the far one: 100 and 300 give s = 0.005 and the
    // pair (-0.005, 1.5).
    c[6] = EVec4(-s, farFade * s, 0, 0);
  }
  m_pRenderer->SetVertexShaderConstant(kVSC_PASS, c, 7);
  Pixel(baseTexture ? kGPS_ProjectBase : kGPS_Color1Tex);
  ETextureStageState s[2];
  s[0].m_hTexture = projTexture;
  // Outside the projected image the border colour is read, so the picture is not repeated across
  // the rest of the surface.
  s[0].m_eAddressMode = kTEXTUREADDRESS_BORDER;
  s[0].m_bProjected = true;
  s[1].m_hTexture = baseTexture;
  m_pRenderer->SetTextureStages(s, baseTexture ? 2 : 1);
}

void EShaderPasses::SetShaderProjectedShadow(const EShadowCaster* caster, unsigned baseTexture) {
  if (!caster) return;  // no shadow camera, no pass
  const EVec3& pos = caster->m_vCameraPosition;
  const EVec3& view = caster->m_vCameraView;
  const EVec3& target = caster->m_vCameraTarget;
  const EVec3 up = (-view).CalculateRightVector(cg_vDefaultRightVector);
  const float size = caster->m_bPlayer ? 1000.0f : 100.0f;
  // The fade begins an eighth of the size behind the target and ends one full size behind it. With
  // the shadow camera 200 units away, an ordinary caster gets 212.5 and 300 and the player 325 and
  // 1200. Solid shadows move both limits 3000 units further out.
  float nearD = (pos - target).Length() + size * 0.125f;
  float farD = nearD + size * 0.875f;
  if (caster->m_bSolidShadow) nearD += 3000, farD += 3000;
  const EMat4 T = ERenderer::CreateOrthoTexGenMatrix(pos, target - view * 10.0f, up,
                                                     (float)caster->m_dwViewportWidth,
                                                     (float)caster->m_dwViewportHeight, 1.0f, farD);
  // The texture matrix expects world positions. Putting the model matrix in front lets the shader
  // apply it to untransformed vertices.
  const EMat4 M = shaderpasses::Then(m_pState->m_mModelToWorld, T);
  float a = m_SceneValues.m_vShadowColor.w * caster->m_fShadowAlpha;
  // A glare mode other than -1 replaces the computed strength by 1. The distance and invisibility
  // factors below still apply to it.
  if (m_pState->m_iGlareMode != -1) a = 1;
  if (m_SceneValues.m_bShaderLOD) {
    const float d2 = caster->m_bPlayer ? 0.0f : (m_pState->m_vCameraPosition - caster->m_vEntityPosition).Mag2();
    // The limit is 1600 squared, so the root is taken only for casters beyond it. The shadow then
    // fades over the next 800 units: at 2000 it has half its strength, from 2400 on none. The
    // player and solid shadows are exempt.
    if (!caster->m_bSolidShadow && d2 > 2560000.0f) {
      float f = (sqrtf(d2) - 1600.0f) / 800.0f;
      f = f < 0 ? 0 : f > 1 ? 1 : f;
      a *= 1 - f;
    }
  }
  if (caster->m_fInvisibility != 0) {
    const float k = 1 - caster->m_fInvisibility;
    // An invisible caster keeps at least half of its shadow: an invisibility of 0.3 leaves 0.7,
    // and 0.9 leaves 0.5.
    a *= k > 0.5f ? k : 0.5f;
  }
  float w = m_SceneValues.m_fShadowCullingBias;
  // Unless shadows have a fixed direction, the bias is held at -1000 or below: -200 becomes -1000,
  // while -1500 stays. It reaches the shader as the w component of the projector's position.
  if (!m_SceneValues.m_bShadowFixedDirection && w > -1000.0f) w = -1000.0f;
  SetShaderProjectedTexture(caster->m_hShadowTexture, baseTexture, EVec4(1, 1, 1, a), M, pos, view, nearD, farD, true,
                            w);
}
