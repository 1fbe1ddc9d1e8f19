/*
 * Collects the 2D sprites of a frame, sorts them by layer and texture, and draws them in as few
 * calls as their order allows. AddSprite turns a request into four screen corners, a texture box
 * and a packed colour. PreprocessAll sorts the ids and writes six vertices per sprite into the
 * next vertex buffer, and DrawAll walks the same sorted ids to draw runs from that buffer.
 * ResetFrame then empties the array, so the calls must come in that order, with no sprite removed
 * between sorting and drawing.
 */
#include "VERirezo/Sprite.h"

#include <cmath>

#include "Game/AppRenderState.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/OverlayRecord.h"

namespace {

struct SpriteVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(SpriteVertex) == 24, "sprite vertex is six 32-bit values");

// Higher layers come later and so draw on top. Within a layer, equal textures end up side by side,
// which lets DrawAll join them into one run.
bool SpriteComesAfter(ESprite* a, ESprite* b) {
  if (a->m_dwLayer != b->m_dwLayer) return a->m_dwLayer > b->m_dwLayer;
  return a->m_hTexture > b->m_hTexture;
}

// A NaN fails the first comparison and gives 0.
float SpriteClamp01(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }

}  // namespace

EVec4 SpriteClampColor(const EVec4& c) {
  return EVec4(SpriteClamp01(c.x), SpriteClamp01(c.y), SpriteClamp01(c.z), SpriteClamp01(c.w));
}

EOverlayRecorder* g_pOverlayRecorder = nullptr;

// The renderer must exist by now, since the vertex buffers are created from it here.
ESpriteManager::ESpriteManager()
    : m_pSpriteArray(new EDataArray<ESprite>("Sprites", kINITIAL_SPRITES, kDATAARRAY_GROWABLE, kMEMTYPE_Sprite)),
      m_pSortList(nullptr), m_iSortListCapacity(0), m_iSortedSpriteCount(0), m_iLastSpriteCount(0),
      m_iCurrentBuffer(0), m_bWarnedOverflow(false) {
  for (int i = 0; i < kNUM_VERTEX_BUFFERS; ++i)
    m_ahVertexBuffers[i] = g_pCurrentRenderer->CreateVertexBuffer(kVBFORMAT_POSITION_COLOR_TEXCOORD0,
                                                                  kVERTS_PER_BUFFER, kVBFLAG_DYNAMIC, "renderSprite");
}

ESpriteManager::~ESpriteManager() {
  delete m_pSpriteArray;
  free(m_pSortList);
  // The renderer may already be gone at shutdown, hence the test on it.
  for (int i = 0; i < kNUM_VERTEX_BUFFERS; ++i)
    if (g_pCurrentRenderer && m_ahVertexBuffers[i]) g_pCurrentRenderer->DeleteVertexBuffer(m_ahVertexBuffers[i]);
}

void ESpriteManager::AddSprite(uint32_t hTexture, float x, float y, unsigned layer, const EBox2& texBox,
                               const EVec4* pColor, const EVec2* pPivot, const EVec2* pScale, float rotation,
                               const EVec2* pCrop, unsigned flags, unsigned maskFlag, EBox2* pOutBox) {
  // Comes before the tests below, so the recorder also hears of sprites that are then dropped.
  if (g_pOverlayRecorder) g_pOverlayRecorder->OnSprite(hTexture, x, y, layer, pColor, pPivot, pScale, rotation);
  if (!hTexture) return;
  if (pColor && pColor->w == 0.0f) return;
  unsigned tw = 0, th = 0;
  g_pCurrentRenderer->GetTextureDimensions(hTexture, tw, th);
  const float TW = (float)tw, TH = (float)th;
  // Tested with the full texture size: a texture 64 wide is dropped at x = -64 and kept at -63.
  // Like the other early returns, this leaves pOutBox unwritten.
  if (x >= 640.0f || x + TW <= 0.0f || y >= 480.0f || y + TH <= 0.0f) return;
  EDataId id = m_pSpriteArray->ElementNew();
  if (!id) return;
  ESprite* s = m_pSpriteArray->ElementGet(id);
  s->m_hTexture = hTexture;
  s->m_dwLayer = layer;
  s->m_TexBox = texBox;
  s->m_dwColor = pColor ? ColorVectorToRGBA(SpriteClampColor(*pColor)) : 0xFFFFFFFFu;
  s->m_dwFlags = flags;
  s->m_dwMaskFlag = maskFlag;

  // The box is in fractions of the texture: 0 to 0.5 on a width of 256 gives 128. The absolute
  // value lets a mirrored box, with its minimum above its maximum, keep a positive size.
  const float w = fabsf(texBox.vMax.x - texBox.vMin.x) * TW;
  const float h = fabsf(texBox.vMax.y - texBox.vMin.y) * TH;
  EVec2* c = s->m_avCorners;
  c[0] = EVec2(x, y + h);
  c[1] = EVec2(x + w, y + h);
  c[2] = EVec2(x, y);
  c[3] = EVec2(x + w, y);

  // These textures take coordinates in texels. The box is scaled only now because the size above
  // needs the fractions.
  if (g_pCurrentRenderer->GetTextureFlags(hTexture) & 4) {
    s->m_TexBox.vMin.x *= TW;
    s->m_TexBox.vMax.x *= TW;
    s->m_TexBox.vMin.y *= TH;
    s->m_TexBox.vMax.y *= TH;
  }
  if (pCrop) {
    // A crop of 1 leaves its axis alone. On a texture 128 high, a y of 0.75 moves the edge at the
    // smaller y by 32.
    const float down = (1.0f - pCrop->y) * TH, left = (1.0f - pCrop->x) * TW;
    c[2].y += down;
    c[3].y += down;
    c[3].x -= left;
    c[1].x -= left;
    s->m_TexBox.vMax.y += 1.0f - pCrop->y;
    s->m_TexBox.vMax.x -= 1.0f - pCrop->x;
  }
  if (pPivot) {
    // A relative pivot is an offset from the sprite's position: (10, 20) for a sprite at (100, 50)
    // gives (110, 70). Rotation, in degrees, and scale take effect only when a pivot is given.
    const EVec2 P = (flags & kSPRITEFLAG_ABSOLUTE_PIVOT) ? *pPivot : EVec2(x + pPivot->x, y + pPivot->y);
    const float rad = rotation * 3.14159265358979f / 180.0f;
    const float cs = cosf(rad), sn = sinf(rad);
    for (int i = 0; i < 4; ++i) {
      float a = c[i].x - P.x, b = c[i].y - P.y;
      if (rotation != 0.0f) {
        // Kept apart because the next line still needs the unrotated a.
        const float ra = a * cs - b * sn;
        b = a * sn + b * cs;
        a = ra;
      }
      if (pScale) {
        a *= pScale->x;
        b *= pScale->y;
      }
      c[i] = EVec2(P.x + a, P.y + b);
    }
  }
  // Taken from the final corners, so the box covers the sprite as cropped, turned and scaled.
  if (pOutBox) {
    EVec2 mn = c[0], mx = c[0];
    for (int i = 1; i < 4; ++i) {
      mn.x = fminf(mn.x, c[i].x);
      mn.y = fminf(mn.y, c[i].y);
      mx.x = fmaxf(mx.x, c[i].x);
      mx.y = fmaxf(mx.y, c[i].y);
    }
    pOutBox->vMin = mn;
    pOutBox->vMax = mx;
  }
}

void ESpriteManager::PreprocessAll() {
  if (m_pSpriteArray->GetNumUsed() == 0) return;
  int count = m_pSpriteArray->GatherSortedIds(&m_pSortList, &m_iSortListCapacity, SpriteComesAfter);
  m_iSortedSpriteCount = count;
  EASSERT(m_iSortedSpriteCount);

  // Moves on to the next buffer so that the one filled by the previous pass, which may still be in
  // use for drawing, is not written over at once.
  m_iCurrentBuffer = (m_iCurrentBuffer + 1) % kNUM_VERTEX_BUFFERS;
  const uint32_t hVB = m_ahVertexBuffers[m_iCurrentBuffer];
  SpriteVertex* pGeomBuffer = static_cast<SpriteVertex*>(g_pCurrentRenderer->LockVertexBuffer(hVB, kVERTS_PER_BUFFER, 0, 0));
  EASSERT(pGeomBuffer);
  // A pass that would overrun the buffer draws its first sprites only (the
  // lowest layers).
  if (count > kMAX_SPRITES_PER_PASS) {
    // Warns once in the manager's life, not on each crowded pass.
    if (!m_bWarnedOverflow)
      g_ErrorManager.TraceMessagef(TT_Warning, "Too many sprites in one pass: %d, drawing the first %d", count,
                                   (int)kMAX_SPRITES_PER_PASS);
    m_bWarnedOverflow = true;
    count = m_iSortedSpriteCount = kMAX_SPRITES_PER_PASS;
  }
  const int renderMode = AppRenderState() ? AppRenderState()->m_iRenderMode : 0;
  for (int i = 0; i < count; ++i) {
    const ESprite* s = m_pSpriteArray->ElementGet(m_pSortList[i]);
    const bool psychedelic = (s->m_dwFlags & kSPRITEFLAG_PSYCHEDELIC) != 0;
    uint32_t colour = s->m_dwColor;
    // Mode 0 blanks the psychedelic sprites and mode 4 all the others. A blanked sprite still
    // takes its six vertices, so positions in the buffer keep matching the sorted list.
    if ((renderMode == 0 && psychedelic) || (renderMode == 4 && !psychedelic)) colour = 0;
    const EVec2* c = s->m_avCorners;
    const EBox2& t = s->m_TexBox;
    // Two triangles, from corners 0, 1, 3 and 0, 3, 2. Sprite 2 starts at vertex 12, the rule
    // DrawAll relies on for its offsets.
    SpriteVertex* v = pGeomBuffer + i * 6;
    v[0] = {c[0].x, c[0].y, 0.0f, colour, t.vMin.x, t.vMin.y};
    v[1] = {c[1].x, c[1].y, 0.0f, colour, t.vMax.x, t.vMin.y};
    v[2] = {c[3].x, c[3].y, 0.0f, colour, t.vMax.x, t.vMax.y};
    v[3] = v[0];
    v[4] = v[2];
    v[5] = {c[2].x, c[2].y, 0.0f, colour, t.vMin.x, t.vMax.y};
  }
  g_pCurrentRenderer->UnlockVertexBuffer(hVB);
}

void ESpriteManager::DrawAll(const EVec2* pOffset, const EVec2* pScale) {
  ERenderProfileZone zone("Draw Sprites", EVec4(1, 1, 1, 1));
  if (m_iSortedSpriteCount == 0) return;
  ERenderer* r = g_pCurrentRenderer;
  ERenderState state;
  state.Reset();
  state.m_eCullMode = kCULL_NONE;
  state.m_bZEnable = false;
  state.m_bZWriteEnable = false;
  r->SetRenderState(&state);
  const EVec2 scale = pScale ? EVec2(pScale->x, pScale->y) : EVec2(1.0f, 1.0f);
  const EVec2 offset = pOffset ? *pOffset : EVec2(0.0f, 0.0f);
  EAppRenderState::SetShaderSpriteBlit(scale, offset, EVec2(640.0f, 480.0f));
  ETextureStageState stage;
  stage.m_eAddressMode = kTEXTUREADDRESS_CLAMP;

  uint32_t hVB = m_ahVertexBuffers[m_iCurrentBuffer];
  int first = 0, length = 0;
  for (int i = 0; i < m_iSortedSpriteCount; ++i) {
    ESprite* s = m_pSpriteArray->ElementGet(m_pSortList[i]);
    EASSERT(s && m_pSpriteArray->ElementIsUsed(s));
    // A masked sprite is drawn on its own. The run before it has already gone out, since the
    // look-ahead below ends a run when the next sprite has a mask.
    if (s->m_dwMaskFlag) {
      drawSpriteAlphaMask(s);
      first = i + 1;
      length = 0;
      continue;
    }
    ++length;
    const EBox2& t = s->m_TexBox;
    const bool wrap = t.vMax.x > 1.0f || t.vMax.y > 1.0f || t.vMin.x < -1.0f || t.vMin.y < -1.0f;
    stage.m_eAddressMode = wrap ? kTEXTUREADDRESS_WRAP : kTEXTUREADDRESS_CLAMP;
    // The last sprite has to flush its run, and testing for it first keeps the look-ahead from
    // reading past the sorted ids.
    bool draw = wrap || i + 1 == m_iSortedSpriteCount;
    if (!draw) {
      const ESprite* n = m_pSpriteArray->ElementGet(m_pSortList[i + 1]);
      // A run shares one texture and one shader. For textures A, A, B the first call draws 12
      // vertices from 0, the second 6 from vertex 12.
      draw = n->m_hTexture != s->m_hTexture || n->m_dwMaskFlag ||
             ((n->m_dwFlags ^ s->m_dwFlags) & kSPRITEFLAG_LUMINANCE);
    }
    if (!draw) continue;
    stage.m_hTexture = s->m_hTexture;
    r->SetTextureStages(&stage, 1);
    const bool luminance = (s->m_dwFlags & kSPRITEFLAG_LUMINANCE) != 0;
    if (luminance) r->SetPixelShader(EAppRenderState::GetPassPixelShader("LuminanceTexture.fpo"));
    r->DrawUnindexedVertexBuffers(kVBDRAWMODE_TRIANGLELIST, 1, &hVB, (unsigned)length * 6, (unsigned)first * 6);
    // Puts the plain shader back so that the next run does not inherit the luminance one.
    if (luminance) r->SetPixelShader(EAppRenderState::GetPassPixelShader("Color1Tex.fpo"));
    first = i + 1;
    length = 0;
  }
}

void ESpriteManager::ResetFrame() {
  m_pSpriteArray->DeleteAll();
  // Saved before the count is cleared. The zero count then keeps DrawAll away from the old sorted
  // ids, whose sprites are deleted, and matters too because PreprocessAll leaves the count
  // untouched when there are no sprites.
  m_iLastSpriteCount = m_iSortedSpriteCount;
  m_iSortedSpriteCount = 0;
}

void ESpriteManager::RestoreSize() { m_pSpriteArray->RestoreSize(false); }
