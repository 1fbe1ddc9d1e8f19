/*
 * Keeps labelled commands in a pool with a table of ids beside it, draws a ten-row window of them
 * and sends the chosen command to a script object. StartUp has to run before items can be added,
 * since it allocates both stores. Once InitQuickMenu has started the interlude, RenderMenu carries
 * it forward frame by frame, and row moves and selection do nothing until it ends. RenderMenu also
 * records the item at the selected row, and that record is what ItemSelected later sends.
 */
#include "Game/UIIngameMenu/QuickPage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Game/AppInput.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppText.h"
#include "Game/FrameClock.h"
#include "Game/ScreenOverlays.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace {

const unsigned kDEPTH = 20;

void QuickToggleCue() {
  ESoundManager* p = AppManagers() ? AppManagers()->m_pSoundManager : nullptr;
  if (p) p->PlaySoundCue(p->GetSoundCue("MenuLetterToggle"), 0, false);
}

// Starts from the fade's current colour, so a fade begun while another is still running carries on
// without a jump.
void QuickFade(const EVec4& vTo) {
  EScreenFade* p = AppManagers() ? AppManagers()->m_pScreenFade : nullptr;
  if (p) p->InitScreenFade(p->GetCurrentState().m_vColor, nullptr, vTo, nullptr, 1.0f, false, 50);
}

}  // namespace

EQuickPage::EQuickPage()
    : m_pItems(nullptr),
      m_pItemIds(nullptr),
      m_hArrow(0),
      m_pSelectedItem(nullptr),
      m_iFirstVisible(0),
      m_vTextColour(1.0f, 1.0f, 1.0f, 1.0f),
      m_iFont(0),
      m_bInterludeDone(false),
      m_fInterludeTime(0.0f) {
  m_iSelectedRow = 0;
  m_iLastRow = 0;
  SetPageName("QuickMenu");
}

EQuickPage::~EQuickPage() { Shutdown(); }

void EQuickPage::StartUp(EMenuPage* pParent) {
  m_pParent = pParent;
  SetPageName("QuickMenu");
  // Each store is allocated just when it is missing, so a repeated StartUp keeps the items. The
  // pool is built by placement new on malloc memory, which is why Shutdown calls its destructor by
  // hand and then free, not delete.
  if (!m_pItems) {
    void* p = malloc(sizeof(EDataArray<EQuickPageMenuItem>));
    m_pItems = new (p) EDataArray<EQuickPageMenuItem>("Quick menu items", kMAX_ITEMS, 0, kMEMTYPE_UI);
  }
  if (!m_pItemIds) m_pItemIds = static_cast<EDataId*>(calloc(kMAX_ITEMS, sizeof(EDataId)));
  if (EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr)
    m_hArrow = pTextures->GetTextureHandle(pTextures->AddTexture("Workresource\\Textures\\UI\\arrow.tga", 1, nullptr));
  if (AppText()) m_iFont = AppText()->m_iMainFont;
  EMenuPage::StartUp(pParent);
}

// The pointers are nulled after release because the destructor runs this again after an explicit
// Shutdown; the second pass then finds nothing to free, and a later StartUp can allocate afresh.
void EQuickPage::Shutdown() {
  if (m_pItems) {
    m_pItems->DeleteAll();
    m_pItems->~EDataArray<EQuickPageMenuItem>();
    free(m_pItems);
    m_pItems = nullptr;
  }
  free(m_pItemIds);
  m_pItemIds = nullptr;
  m_pSelectedItem = nullptr;
  m_iLastRow = 0;
}

// The index is a place in the order of adding, which the id table turns into a pool element. A
// place outside the list gives null, and RenderMenu skips such rows.
const EQuickPageMenuItem* EQuickPage::GetItem(int i) const {
  if (!m_pItems || !m_pItemIds || i < 0 || i >= m_iLastRow || i >= kMAX_ITEMS) return nullptr;
  return m_pItems->ElementTryToGet(m_pItemIds[i]);
}

void EQuickPage::AddMenuItem(const char* szLabel, const char* szCommand) {
  if (!m_pItems || !m_pItemIds || m_iLastRow >= kMAX_ITEMS) return;
  const EDataId id = m_pItems->ElementNew();
  EQuickPageMenuItem* pItem = id ? m_pItems->ElementGet(id) : nullptr;
  if (!pItem) return;
  // The fixed "%s" format keeps percent signs in a label or command from being read as
  // conversions, and a null string is stored as an empty one.
  snprintf(pItem->m_szCommand, sizeof(pItem->m_szCommand), "%s", szCommand ? szCommand : "");
  snprintf(pItem->m_szLabel, sizeof(pItem->m_szLabel), "%s", szLabel ? szLabel : "");
  m_pItemIds[m_iLastRow] = id;
  ++m_iLastRow;
}

void EQuickPage::ClearMenuItems() {
  if (m_pItems) m_pItems->DeleteAll();
  if (m_pItemIds) memset(m_pItemIds, 0, sizeof(EDataId) * kMAX_ITEMS);
  m_iLastRow = 0;
  // The selected item's record is gone and the rows may lie past the new
  // count: start the list afresh.
  m_pSelectedItem = nullptr;
  m_iSelectedRow = 0;
  m_iFirstVisible = 0;
}

void EQuickPage::InitQuickMenu() {
  m_bInterludeDone = false;
  m_fInterludeTime = 0.0f;
  QuickFade(EVec4(0.0f, 0.0f, 0.0f, 1.0f));
}

void EQuickPage::RenderMenu() {
  if (!AppInput()) return;
  AppInput()->KillRumble();
  if (!m_bInterludeDone) {
    if (!AppManagers()->m_pScreenFade || AppManagers()->m_pScreenFade->GetCurrentState().m_fProgress < 1.0f) return;
    m_fInterludeTime += AppClock()->GetRealDeltaTimeMS();
    // Milliseconds since the screen went black. The text's alpha rises over the first 500, holds
    // until 3500 and falls over the next 500: 250 gives 0.5, 2000 gives 1 and 3750 gives 0.5. Past
    // 4000 the interlude ends, the black is faded out, and this same call goes on to draw the
    // list.
    const float t = m_fInterludeTime;
    float a = t / 500.0f < 1.0f ? t / 500.0f : 1.0f;
    if ((t / 3500.0f < 1.0f ? t / 3500.0f : 1.0f) == 1.0f) {
      a = (t - 3500.0f) / 500.0f;
      if (a > 1.0f) {
        a = 1.0f;
        m_bInterludeDone = true;
        QuickFade(EVec4(0.0f, 0.0f, 0.0f, 0.0f));
      }
      a = 1.0f - a;
    }
    if (EFont* pFont = AppText()->GetFont((unsigned)AppText()->m_iZolFont)) {
      const EVec4 vColour(1.0f, 1.0f, 1.0f, a);
      const EVec2 vScale(1.0f, 1.0f);
      pFont->DisplayText2(320.0f, 250.0f, "To be continued...", kFONTSTYLE_CENTERED, &vColour, nullptr, &vScale, 52);
    }
    if (!m_bInterludeDone) return;
  }
  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  const EVec4 vBlack(0.0f, 0.0f, 0.0f, 1.0f);
  if (pSprites && AppRenderState()->m_hBlackTexture && g_pCurrentRenderer) {
    unsigned w = 0, h = 0;
    g_pCurrentRenderer->GetTextureDimensions(AppRenderState()->m_hBlackTexture, w, h);
    if (w && h) {
      // Stretches the texture over the 640 by 480 screen whatever its size; one of 64 by 32 is
      // scaled by 10 and 15.
      const EVec2 vZero(0.0f, 0.0f), vScale(640.0f / (float)w, 480.0f / (float)h);
      pSprites->AddSprite(AppRenderState()->m_hBlackTexture, 0.0f, 0.0f, kDEPTH, cg_TexFrameFlipY, &vBlack, &vZero,
                          &vScale);
    }
  }
  EFont* pFont = AppText()->GetFont((unsigned)m_iFont);
  const EVec2 vOne(1.0f, 1.0f);
  if (pFont)
    pFont->DisplayText2(320.0f, 100.0f, "Quillomar", kFONTSTYLE_CENTERED, &m_vTextColour, &vBlack, &vOne, kDEPTH + 1);
  EVec2 vCursor(0.0f, 0.0f);
  const int used = m_pItems ? m_pItems->GetNumUsed() : 0;
  const int n = used < kLISTED ? used : kLISTED;
  float y = 150.0f;
  for (int i = 0; i < n; ++i) {
    const int k = m_iFirstVisible + i;
    const EQuickPageMenuItem* pItem = GetItem(k);
    if (!pItem) continue;
    if (pFont) pFont->DisplayText2(95.0f, y, pItem->m_szLabel, 0, &m_vTextColour, &vBlack, &vOne, kDEPTH + 1);
    // The step comes before the cursor is taken, so vCursor lies one row below the selected label.
    // With the first row selected, the label is at 150, vCursor at 185 and the arrow at 185 - 73 =
    // 112.
    y += 35.0f;
    if (k == m_iSelectedRow) {
      m_pSelectedItem = const_cast<EQuickPageMenuItem*>(pItem);
      vCursor = EVec2(95.0f, y);
    }
  }
  if (!pSprites || !m_hArrow) return;
  const EVec4 vArrow(1.0f, 72.0f / 255.0f, 0.0f, 1.0f);
  const EVec2 vPivot(0.5f, 0.5f), vScale(0.45f, 0.7f);
  pSprites->AddSprite(m_hArrow, vCursor.x - 35.0f, vCursor.y - 73.0f, kDEPTH + 1, cg_TexFrameFlipY, &vArrow, &vPivot,
                      &vScale, 180.0f);
  // Drawn while rows remain below the window. With 12 items, a first row of 1 gives 11 < 12 and
  // shows the arrow; a first row of 2 already lists the last item.
  if (m_iFirstVisible + kLISTED < m_iLastRow)
    pSprites->AddSprite(m_hArrow, vCursor.x - 35.0f, 380.0f, kDEPTH + 1, cg_TexFrameFlipY, &vArrow, &vPivot, &vScale,
                        -90.0f);
  if (m_iFirstVisible >= 1)
    pSprites->AddSprite(m_hArrow, vCursor.x - 35.0f, 40.0f, kDEPTH + 1, cg_TexFrameFlipY, &vArrow, &vPivot, &vScale,
                        90.0f);
}

void EQuickPage::IncrementMenuSelectionRow() {
  if (!m_bInterludeDone) return;
  if (m_iSelectedRow < m_iLastRow - 1) {
    ++m_iSelectedRow;
    QuickToggleCue();
  }
  // Scrolls once the selection leaves the window: row 10 with first row 0 makes the first row 1.
  // One step is enough because the selection moves by one.
  if (m_iSelectedRow - m_iFirstVisible > kLISTED - 1) ++m_iFirstVisible;
}

void EQuickPage::DecrementMenuSelectionRow() {
  if (!m_bInterludeDone) return;
  if (m_iSelectedRow > 0) {
    QuickToggleCue();
    --m_iSelectedRow;
    if (m_iSelectedRow < m_iFirstVisible) --m_iFirstVisible;
  }
}

// Relies on the last draw for its item, so after ClearMenuItems nothing is sent until the list has
// been drawn again.
void EQuickPage::ItemSelected() {
  if (!m_bInterludeDone || !m_pSelectedItem || !AppManagers() || !AppManagers()->GetScriptVM()) return;
  if (EScriptObject* pDebug = AppManagers()->GetScriptVM()->FindScriptByName("Debug"))
    pDebug->SendMessage("QuickMenu", nullptr, m_pSelectedItem->m_szCommand, 0);
}
