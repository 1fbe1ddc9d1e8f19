// The application's font list and its start-up fonts.
#include "Game/GameApp.h"

#include <cstdio>
#include <cstring>

#include "Game/UIMenu.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

// Loads fonts into a list, prints formatted text with them, and keeps text textures for mesh
// entities. A font id is its place in the list counted from 1, so 0 means no font, and a failed
// load uses up no id. Mesh texts are queued with their own texture, redrawn by
// offscreenDrawAllTextToTextures and set as the mesh's base texture. Their textures go through the
// texture manager, which is also how they are deleted when the entity dies or all texts are
// unloaded.
unsigned GameApp::LoadFont(const char* szPath) {
  EFont* pFont = new EFont();
  if (!pFont->Load(szPath)) {
    delete pFont;
    return 0;
  }
  unsigned width = 0, height = 0;
  pFont->GetDims(width, height);
  EBitmap* pBitmap = new EBitmap();
  // The pixels are always 32-bit after loading (format 3 is expanded).
  pBitmap->Init((long)width, (long)height, pFont->GetFormat() == 3 ? 6 : 0,
                reinterpret_cast<const char*>(pFont->GetBitmap()), false);
  // The new bitmap is handed over with AddTexture; without a texture manager nobody takes it, so
  // it is deleted here.
  if (m_pGameTextureManager) pFont->SetTexture(m_pGameTextureManager->AddTexture(pFont->GetFilename(), 1, pBitmap));
  else delete pBitmap;
  // The font's own pixels are dropped only now, since the bitmap above was built from them.
  pFont->DeleteBitmap();
  m_lFonts.AddData(pFont);
  return (unsigned)m_lFonts.Num();
}

void GameApp::DeleteFonts() {
  for (int i = 0; i < m_lFonts.Num(); ++i) delete m_lFonts[i];
  m_lFonts.Empty();
  // Old ids would point into the emptied list, so they go back to 0 together with it.
  m_iMainFont = m_iArialFont = m_iTahomaFont = m_iZolFont = 0;
}

void GameApp::LoadStartUpFonts() {
  const struct {
    const char* path;
    int* pId;
    const char* field;
  } fonts[] = {
      {"workresource\\fonts\\Bagel.twf", &m_iMainFont, "m_iMainFont"},
      {"workresource\\fonts\\Arial.twf", &m_iArialFont, "m_iArialFont"},
      {"workresource\\fonts\\Tahoma.twf", &m_iTahomaFont, "m_iTahomaFont"},
      {"workresource\\fonts\\ZolNotebook.twf", &m_iZolFont, "m_iZolFont"},
  };
  // Ids depend on which loads succeed: if the first font fails it gets 0 and the second gets 1, so
  // every id is taken from LoadFont's result.
  for (const auto& font : fonts) {
    *font.pId = (int)LoadFont(font.path);
    if (*font.pId == 0) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, font.field, false);
  }
}

void GameApp::DisplayText(unsigned font, unsigned x, unsigned y, const char* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  DisplayTextv(font, x, y, szFormat, args);
  va_end(args);
}

void GameApp::DisplayTextv(unsigned font, unsigned x, unsigned y, const char* szFormat, va_list args) {
  char szText[1024];
  // Text beyond 1023 characters is cut, with the terminator kept inside the buffer.
  vsnprintf(szText, sizeof(szText), szFormat, args);
  if (font == 0) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "dwFont", false);
  EFont* pFont = GetFont(font);
  if (!pFont) {
    // Ids are only ever handed out up to the count of loaded fonts.
    g_ErrorManager.TraceMessagef(TT_Warning, "DisplayText: no font %u (%d loaded)", font, m_lFonts.Num());
    return;
  }
  // The flag is set only for a fully opaque text colour, with alpha exactly 1.
  const unsigned flags = m_vTextColor.w == 1.0f ? 1u : 0u;
  unsigned layer = 1;
  if (m_pUIMenu) {
    // Text moves from layer 1 to 100 while the in-game menu is up without its debug menu, or
    // during a slideshow; without a UI menu neither case is checked.
    if (m_pUIMenu->IsInGameMenuActive() && !m_pUIMenu->GetInGameMenu()->IsDebugMenuActive()) layer = 100;
    if (GetControlHandlerType() == kCONTROL_SLIDESHOW) layer = 100;
  }
  pFont->DisplayText(x, y, szText, flags, &m_vTextColor, nullptr, nullptr, layer, 0);
}

void GameApp::AddProceduralTextOnMeshEntity(EMeshEntity* pEntity, const char* szText, EVec4 vColor, EVec2 vScale,
                                            float fWidth, float fCenterY) {
  if (!pEntity) return;
  EFontTextureMesh text;
  text.m_pEntity = pEntity;
  // The text is used as a lookup key first; a failed lookup gives an empty string, not the key
  // itself.
  const char* szLocal = LookupLocalizedString(szText);
  text.m_sText = szLocal ? szLocal : "";
  text.m_vColor = vColor;
  text.m_vScale = vScale;
  text.m_fWidth = fWidth;
  text.m_fCenterY = fCenterY;
  if (m_pRenderer) {
    text.m_hTexture = m_pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 256, 256, 1, 8);
    if (m_pGameTextureManager && text.m_hTexture)
      m_pGameTextureManager->AddProceduralTexture(text.m_hTexture, false, "Text On Mesh Entity");
  }
  // The entry is queued even when no texture could be made; the drawing loop passes over a zero
  // handle.
  m_aTextMeshes.AddData(text);
}

// The manager deletes by id, so the handle is first turned back into its texture entry; a zero or
// unknown handle does nothing.
void GameApp::deleteTextMeshTexture(unsigned hTexture) {
  EGameTexture* pTexture =
      m_pGameTextureManager && hTexture ? m_pGameTextureManager->FindTextureByHandle(hTexture) : nullptr;
  if (pTexture) m_pGameTextureManager->DeleteTexture(pTexture->m_id, true);
}

void GameApp::UnloadTextMeshTextures() {
  for (int i = 0; i < m_aTextMeshes.Num(); ++i) deleteTextMeshTexture(m_aTextMeshes[i].m_hTexture);
  m_aTextMeshes.Empty();
}

void GameApp::removeDeadTextMeshes() {
  // Walks from the end so that removing entry i does not disturb the entries still to be visited.
  for (int i = m_aTextMeshes.Num() - 1; i >= 0; --i) {
    if (!m_aTextMeshes[i].m_pEntity || !m_aTextMeshes[i].m_pEntity->IsDead()) continue;
    deleteTextMeshTexture(m_aTextMeshes[i].m_hTexture);
    m_aTextMeshes.Remove(i);
  }
}

void GameApp::offscreenDrawAllTextToTextures() {
  if (m_aTextMeshes.Num() == 0 || !m_pRenderer || !m_pSpriteManager) return;
  EFont* pFont = GetFont((unsigned)m_iMainFont);
  if (!pFont) return;
  ERenderer* r = m_pRenderer;
  ERenderState state;
  state.Reset();
  state.m_eBlendMode = kBLENDMODE_DECAL;
  state.m_eCullMode = kCULL_NONE;
  state.m_bZEnable = true;
  state.m_bZWriteEnable = true;
  state.m_bAlphaTestEnable = false;
  r->SetRenderState(&state);
  for (int i = 0; i < m_aTextMeshes.Num(); ++i) {
    EFontTextureMesh& text = m_aTextMeshes[i];
    if (!text.m_hTexture) continue;  // added before the renderer existed
    // The sprite manager is shared, so it is emptied before each text; otherwise one texture would
    // also receive the lines of the text before it.
    m_pSpriteManager->ResetFrame();
    // The square depth target of the second screen level is 256 x 256.
    r->SetRenderTarget(text.m_hTexture, m_ahSquareDepth[1], kCUBEMAP_POSITIVE_X);
    r->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, true, true, 1.0f);
    char szText[255];
    const char* szWhole = text.m_sText;
    snprintf(szText, sizeof(szText), "%s", szWhole ? szWhole : "");
    EArray<EString> lines;
    pFont->WordWrap(szText, text.m_fWidth, lines, text.m_vScale.x);
    // Lines are 50 apart and start 50/3 per line above the centre: with a centre of 240, three
    // lines land at 190, 240 and 290.
    float y = text.m_fCenterY - 50.0f * (float)lines.Num() / 3.0f;
    for (int k = 0; k < lines.Num(); ++k, y += 50.0f)
      pFont->DisplayText2(320.0f, y, (const char*)lines[k], 9, &text.m_vColor, nullptr, &text.m_vScale, 1);
    // The queued glyphs are prepared and drawn while this text's texture is still the render
    // target.
    m_pSpriteManager->PreprocessAll();
    m_pSpriteManager->DrawAll(nullptr, nullptr);
    EGameTexture* pTexture =
        m_pGameTextureManager ? m_pGameTextureManager->FindTextureByHandle(text.m_hTexture) : nullptr;
    if (pTexture && text.m_pEntity && text.m_pEntity->GetMesh())
      text.m_pEntity->GetMesh()->SetBaseTexture(pTexture->m_id, 0, false);
  }
  m_pSpriteManager->ResetFrame();
  r->RestoreRenderTarget();
}

// Copies the first quoted value after the key: key "title" in "title='Hall'" gives "Hall", or "Ha"
// with iSize 3. szOut is left empty on every failure except a size of 0 or less, when it is not
// touched.
bool GameApp::ReadEditVariable(const char* szVariables, const char* szKey, char* szOut, int iSize) {
  if (iSize <= 0) return false;
  szOut[0] = '\0';
  const char* pKey = szVariables && szKey ? strstr(szVariables, szKey) : nullptr;
  if (!pKey) return false;
  const char* pOpen = strchr(pKey, '\'');
  const char* pClose = pOpen ? strchr(pOpen + 1, '\'') : nullptr;
  // An empty value '' is treated like a missing quote, with the same warning and a false result.
  if (!pClose || pClose == pOpen + 1) {
    g_ErrorManager.TraceMessagef(TT_Warning, "processLevelFigments(): could not find terminating \"'\"");
    return false;
  }
  // The value is cut to the buffer, its terminator inside it.
  int n = (int)(pClose - pOpen - 1);
  if (n > iSize - 1) n = iSize - 1;
  memcpy(szOut, pOpen + 1, (size_t)n);
  szOut[n] = '\0';
  return true;
}
