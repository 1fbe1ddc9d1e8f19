/*
 * Runs a paged grid of figments that the player can scroll, step through and zoom into.
 * HandleControls_Internal turns pad, mouse and direction input into a selection, a scroll target
 * and a zoom state. OffscreenRender advances the zoom and pan, draws the grid into a texture,
 * counts the collected figments and blits the result through a mask, while RequestRender draws the
 * background, counter, texts and page arrows. Both passes do nothing until the assets are loaded.
 * The mouse takes part through hit boxes that these passes register, which write into
 * m_iMouseOverIndex or m_iSelected.
 */
#include "Game/FigmentControlHandler.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DirectX/SDLInput.h"
#include "Game/GameApp.h"
#include "Game/UIMenu.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Random.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/TextureManager.h"

namespace {

const float kPAGE_WIDTH = 432.0f;  // six columns of 72
const float kMOVE_MS = 300.0f;
const float kSCROLL_MS = 1100.0f;
// A fraction of kSCROLL_MS: input for paging and moving is taken again after 0.65 * 1100 = 715 ms,
// before the slide has fully ended.
const float kSCROLL_SETTLED = 0.65f;
const float kZOOM_AFTER_SCROLL_MS = 700.0f;
const unsigned kMENU_LETTER_TOGGLE_CUE = 34;
const float kCELL = 70.0f;         // a figment's side, unzoomed
const float kCELL_PITCH = 72.0f;   // the cell and its gap
const float kROW_PITCH = 70.0f;
const float kZOOMED_CELL = 215.0f;
const float kGRID_X = 90.0f, kGRID_Y = 120.0f;
const EVec2 kZOOM_CENTRE(127.0f, 120.0f);
// Where the selected cell's corner lands at full zoom: (127 - 90) * 215 / 70 + 90 = 203.643 across
// and 120 down. It has to be worked out again if the zoom centre, the grid origin or a cell size
// changes, or the picture jumps when a pan ends.
const EVec2 kPAN_TARGET(203.64285f, 120.0f);
const float kPAN_MS = 300.0f;
const unsigned kFRAME_LAYER = 56, kLAYER = 57;
// The left limit lies below zero so that the left neighbour of a zoomed cell still counts as
// visible: its corner is at 203.64 - 72 * 215 / 70 = -17.5.
const float kVISIBLE_MIN_X = -30.0f, kVISIBLE_MAX_X = 640.0f;

// Kept from frame to frame by the off-screen pass.
EVec2 s_vZoomAnchor(0.0f, 0.0f);
// Zooming out shrinks this offset back to zero, so it must still hold the value that the zoom in
// left behind.
EVec2 s_vZoomOffset(0.0f, 0.0f);
float s_fPulseTimer = 0.0f;

const unsigned char kCOLOURS[11][3] = {
    {255, 0, 102},  {168, 255, 0},  {175, 96, 255},  {93, 89, 255},  {210, 72, 255},  {0, 210, 255},
    {0, 255, 174},  {149, 255, 144}, {255, 77, 7},   {255, 59, 184}, {255, 170, 224},
};

const char* const kFIGMENT_TEXTURES[4] = {
    "WorkResource/Textures/MenuUI/Journal/FigViewer_BG.tga",
    "WorkResource\\Textures\\vaults\\title.tga",
    "WorkResource/Textures/MenuUI/Journal/FigViewer_QuestionMark.tga",
    "Workresource/Textures/MenuUI/Journal/FigViewerMask.tga",
};

void FigmentToggleCue() {
  if (gGameApp && gGameApp->m_pSoundManager)
    gGameApp->m_pSoundManager->PlaySoundCue(gGameApp->m_auStartupSoundCues[kMENU_LETTER_TOGGLE_CUE], 0, false);
}

float RealFrameMS() { return gGameApp ? gGameApp->GetRealDeltaTimeMS() : 0.0f; }

EFont* ViewerFont() { return gGameApp ? gGameApp->GetFont((unsigned)gGameApp->m_iMainFont) : nullptr; }

// The renderer texture of a game texture, and its size.
uint32_t TextureOf(unsigned id, EVec2* pSize) {
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  const uint32_t h = pTextures && id ? pTextures->GetTextureHandle(id) : 0;
  unsigned w = 0, ht = 0;
  if (h && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(h, w, ht);
  // An unknown size becomes 1 by 1, because DrawScaled divides by it.
  if (pSize) *pSize = EVec2(w ? (float)w : 1.0f, ht ? (float)ht : 1.0f);
  return h;
}

// A whole texture scaled to the size, its top-left corner at (x, y).
void DrawScaled(uint32_t h, const EVec2& texSize, float x, float y, const EVec2& size, unsigned layer,
                const EVec4& colour) {
  ESpriteManager* pSprites = gGameApp ? gGameApp->m_pSpriteManager : nullptr;
  if (!pSprites) return;
  const EVec2 pivot(0.0f, 0.0f), scale(size.x / texSize.x, size.y / texSize.y);
  pSprites->AddSprite(h, x, y, layer, cg_TexFrameFlipY, &colour, &pivot, &scale);
}

bool MessageOrTutorialOpen() {
  if (!gGameApp) return false;
  return (gGameApp->m_pMessageBoxManager && gGameApp->m_pMessageBoxManager->IsMessageBoxActive()) ||
         (gGameApp->m_pTutorialBoxManager && gGameApp->m_pTutorialBoxManager->IsActive());
}

void AddHitBox(const EBox2& box, int* pTarget, int iValue, bool bClearOnLeave, bool (*pfnCallback)()) {
  EMenuBox hit(pTarget, iValue, false, bClearOnLeave, pfnCallback);
  hit.m_Box = box;
  GetMenuHitBoxes().AddData(hit);
}

// A localised text copied out of the shared lookup buffer.
EString Localized(const char* szCode) {
  const char* s = gGameApp ? gGameApp->LookupLocalizedString(szCode) : nullptr;
  return EString(s ? s : "");
}

// The global script object, which holds the level's saved tables.
EScriptObject* GlobalScript() {
  EEntity* pGlobal = gGameApp ? gGameApp->GetGlobalEntity() : nullptr;
  return pGlobal ? pGlobal->GetScriptObject() : nullptr;
}

}  // namespace

// Picks two numbers out of script text; a field that is not found keeps its value. A space in a
// sscanf format matches any amount of white space, so "self.value=5" and "self.value = 5" both
// parse, whereas GIOColNum needs its equals sign directly after the name.
void EFigmentInfo::ParseData(const char* szData) {
  if (!szData) return;
  if (const char* p = strstr(szData, "self.value")) sscanf(p, "self.value = %d", &m_iValue);
  if (const char* p = strstr(szData, "self.GIOColNum")) sscanf(p, "self.GIOColNum=%d", &m_iCollectibleNum);
}

EFigmentControlHandler::EFigmentControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {
  // The viewer works while game time stands still, which is why its timers advance by the real
  // frame time.
  m_bRunWhenTimeStopped = true;
  for (const unsigned char* c : kCOLOURS)
    m_aColors.AddData(EVec4((float)c[0] / 255.0f, (float)c[1] / 255.0f, (float)c[2] / 255.0f, 1.0f));
}

EFigmentControlHandler::~EFigmentControlHandler() {}

bool EFigmentControlHandler::Activate(void* pData) {
  // The handler must already be installed as the UI handler when it is activated; otherwise
  // activation fails before any state is touched.
  if (!gGameApp || gGameApp->GetUIControlHandler() != this) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Figment control handler must use SetUIControlHandler");
    return false;
  }
  gGameApp->m_bCopyFrameBuffer = true;
  m_fScrollPosition = m_fScrollTarget = 0.0f;
  m_fScrollTimer = 0.0f;
  // A timer equal to its duration means a finished zoom, so the viewer opens at normal size with
  // opaque arrows instead of playing a zoom out.
  m_fZoomTimer = m_fZoomDuration = 1000.0f;
  m_bZoomed = false;
  m_iCollected = 0;
  // The fallback count, used when the helper script is absent or supplies no number.
  m_iFigmentCount = 50;
  if (EScriptObject* pHelper = gGameApp->GetScriptVM()->FindScriptByName("FigmentHelper"))
    pHelper->GetTableValue("nFigments", m_iFigmentCount);
  if (m_iFigmentCount < 0) m_iFigmentCount = 0;
  // The division rounds up, so a partly filled last page still gets its full width; three pages
  // make 1296.
  m_fContentWidth = (float)((m_iFigmentCount + kPER_PAGE - 1) / kPER_PAGE) * kPAGE_WIDTH;
  m_iSelected = 0;
  m_iFirstVisible = 0;
  UnloadAssets();  // clears the flags; nothing is loaded yet
  // Assets are requested only once the base class has accepted the activation.
  if (!EControlHandler::Activate(pData)) return false;
  RequestSetup();
  return true;
}

bool EFigmentControlHandler::Deactivate() {
  RequestUnload();
  if (gGameApp) gGameApp->m_bLoadInGameMenuTexturesRequest = true;
  return EControlHandler::Deactivate();
}

void EFigmentControlHandler::SetupAssets() {
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  if (gGameApp) gGameApp->OverrideIngameLoading(true);
  // -1 means that the mouse is over none of the texts or arrows.
  m_iMouseOverIndex = -1;
  if (pTextures) {
    for (int i = 0; i < 4; ++i) m_aidTextures[i] = pTextures->AddTexture(kFIGMENT_TEXTURES[i], 8, nullptr);
    m_idArrow = pTextures->AddTexture("Workresource/Textures/UI/arrow.tga", 8, nullptr);
    m_idSelectBox = pTextures->AddTexture("WorkResource/Textures/MenuUI/Journal/FigViewer_SelectBox.tga", 1, nullptr);
  }
  // The render target for the grid; OffscreenRender fills it and blits it to the screen.
  if (g_pCurrentRenderer) m_hViewerTexture = g_pCurrentRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 512, 512, 1, 12);
  if (gGameApp) gGameApp->OverrideIngameLoading(false);
  EViewerAssets::SetupAssets();
  m_fPanTimer = 0.0f;
  m_fHoverHoldOff = 0.0f;
}

void EFigmentControlHandler::UnloadAssets() {
  EViewerAssets::UnloadAssets();
  Shutdown();
}

// Ids and the handle are zeroed as they are released, so a second call finds nothing left to
// delete among them. Activate relies on this when it unloads before the first setup.
void EFigmentControlHandler::Shutdown() {
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  for (unsigned& id : m_aidTextures) {
    if (id && pTextures) pTextures->DeleteTexture(id, false);
    id = 0;
  }
  if (m_hViewerTexture && g_pCurrentRenderer) g_pCurrentRenderer->DeleteTexture(m_hViewerTexture, true);
  m_hViewerTexture = 0;
  EViewerAssets::UnloadAssets();
}

// Called when a zoom in starts. The shorter duration stays in force afterwards, so the following
// zoom out takes 250 ms too.
void EFigmentControlHandler::resetZoom() {
  m_fPanTimer = 0.0f;
  m_fZoomDuration = 250.0f;
}

// Searches the level's figments for the one whose collectible number equals the grid index; 0 when
// there is none.
int EFigmentControlHandler::getFigmentValue(int i) {
  if (!gGameApp) return 0;
  const EArray<EFigmentInfo>& a = gGameApp->m_aFigments;
  for (int k = 0; k < a.Num(); ++k)
    if (a[k].m_iCollectibleNum == i) return a[k].m_iValue;
  return 0;
}

// Runs when the mouse picks another figment while zoomed. The 600 ms hold-off outlasts the 300 ms
// pan, and OffscreenRender registers no figment boxes during it, so cells sliding under a resting
// mouse cannot take the selection one after another.
bool EFigmentControlHandler::NewSelectionCallback() {
  EFigmentControlHandler* p = gGameApp ? gGameApp->m_pFigmentControlHandler : nullptr;
  if (p && p->m_fHoverHoldOff <= 0.0f) {
    p->m_fHoverHoldOff = 600.0f;
    FigmentToggleCue();
    p->m_fPanTimer = 0.0f;
  }
  return true;
}

void EFigmentControlHandler::HandleControls_Internal(Input& in) {
  enum { kJUMP = 0, kCANCEL = 1, kLEFT_TRIGGER = 6, kRIGHT_TRIGGER = 7 };
  // The mouse's picks arrive as Jump on an item.
  if (m_iMouseOverIndex >= 0 && in.m_aButtonPressed[kJUMP]) {
    // Items 0 to 3 are the zoom text, the exit text, the left arrow and the right arrow. Zoom
    // keeps its Jump, because Jump toggles the zoom below. The others trade it for Cancel or for a
    // trigger value of 49, just over the threshold of 48 that turns a page.
    switch (m_iMouseOverIndex) {
      case 0:
        in.m_aButtonPressed[kCANCEL] = 0;
        break;
      case 1:
        in.m_aButtonPressed[kCANCEL] = 1;
        break;
      case 2:
        in.m_aAnalogButton[kLEFT_TRIGGER] = 49;
        break;
      case 3:
        in.m_aAnalogButton[kRIGHT_TRIGGER] = 49;
        break;
      default:
        break;
    }
    if (m_iMouseOverIndex >= 1 && m_iMouseOverIndex <= 3) in.m_aButtonPressed[kJUMP] = 0;
  } else if (m_iMouseOverIndex < 0 && in.m_aButtonPressed[kJUMP] && ZARInput_WasInputPressed(kINPUT_MOUSE_LEFT)) {
    // A click on nothing is no zoom.
    in.m_aButtonPressed[kJUMP] = 0;
  }
  // Cancel first leaves the zoom and only closes the viewer from the unzoomed grid. Turning it
  // into Jump here and clearing Cancel keeps one press from doing both.
  if (m_bZoomed && in.m_aButtonPressed[kCANCEL]) {
    in.m_aButtonPressed[kCANCEL] = 0;
    in.m_aButtonPressed[kJUMP] = 1;
  }
  // A zoom waits until the page has nearly come to rest, since the zoom is anchored on the
  // selected cell's position on the screen.
  if (in.m_aButtonPressed[kJUMP] && m_fScrollTimer >= kZOOM_AFTER_SCROLL_MS) {
    m_bZoomed = !m_bZoomed;
    m_fZoomTimer = 0.0f;
    if (m_bZoomed) resetZoom();
    in.m_aButtonPressed[kJUMP] = 0;
  }
  if (!m_bZoomed && in.m_aButtonPressed[kCANCEL]) {
    in.m_aButtonPressed[kCANCEL] = 0;
    if (gGameApp) gGameApp->SetUIControlHandler((CONTROL_HANDLER_TYPE)-1);
    return;
  }

  const float dt = gGameApp ? gGameApp->GetRealDeltaTimeMS() : 0.0f;
  m_fScrollTimer += dt;
  m_fMoveTimer += dt;
  const float s = fminf(1.0f, m_fScrollTimer / kSCROLL_MS);
  const float m = fminf(1.0f, m_fMoveTimer / kMOVE_MS);
  // The share of the remaining distance covered per frame grows with the timer and reaches 1 after
  // 1100 ms, so the position ends exactly on the target.
  m_fScrollPosition += (m_fScrollTarget - m_fScrollPosition) * s;
  if (s < kSCROLL_SETTLED) return;

  // The page number counts from 1. With three pages and a target of -432 this gives 432 / 1296 * 3
  // + 1 = 2. currentPage repeats the formula for drawing, so the two must stay in step.
  int iPage = (int)(fabsf(m_fScrollTarget / (m_fContentWidth > 0.0f ? m_fContentWidth : 1.0f)) *
                        (m_fContentWidth / kPAGE_WIDTH) +
                    1.0f);
  if (!m_bZoomed) {
    if (in.m_aAnalogButton[kRIGHT_TRIGGER] > 48) {
      // The target runs from 0 down to minus the width of the pages before the last. With a width
      // of 1296, a target of -864 is the last page, because -864 - 432 is not greater than -1296.
      if (m_fScrollTarget - kPAGE_WIDTH > -m_fContentWidth) {
        m_fScrollTarget -= kPAGE_WIDTH;
        m_fScrollTimer = 0.0f;
        // As pages count from 1 and figments from 0, this is the first figment of the next page;
        // on the way back, iPage - 2 gives the first of the previous one.
        m_iSelected = iPage * kPER_PAGE;
        ++iPage;
      }
      in.m_aAnalogButton[kRIGHT_TRIGGER] = 0;
    }
    if (in.m_aAnalogButton[kLEFT_TRIGGER] > 48) {
      if (m_fScrollTarget + kPAGE_WIDTH <= 0.0f) {
        m_fScrollTarget += kPAGE_WIDTH;
        m_fScrollTimer = 0.0f;
        m_iSelected = (iPage - 2) * kPER_PAGE;
        --iPage;
      }
      in.m_aAnalogButton[kLEFT_TRIGGER] = 0;
    }
  }
  m_iFirstVisible = (iPage - 1) * kPER_PAGE;
  // One past the last figment of the page, cut short on a partly filled page. Moves below keep the
  // selection between m_iFirstVisible and this.
  const int iPageEnd = iPage * kPER_PAGE < m_iFigmentCount ? iPage * kPER_PAGE : m_iFigmentCount;

  float h = (float)in.m_nMoveX / 100.0f, v = (float)in.m_nMoveY / 100.0f;
  // Only the stronger axis counts, so a diagonal push never moves both ways at once; on a tie the
  // horizontal one wins.
  if (fabsf(h) < fabsf(v))
    h = 0.0f;
  else
    v = 0.0f;
  if (fabsf(h) < 0.1f && fabsf(v) < 0.1f) {
    // The hat reports hundredths of a degree clockwise from up, so 9000 is right and 18000 is
    // down. It is read only while the stick is at rest.
    switch (in.m_aPOV[0]) {
      case 18000:
        v = 1.0f;
        break;
      case 0:
        v = -1.0f;
        break;
      case 9000:
        h = 1.0f;
        break;
      case 27000:
        h = -1.0f;
        break;
      default:
        break;
    }
  }
  const int iColumn = (m_iSelected - m_iFirstVisible) % kCOLUMNS;
  // m is exactly 1 once 300 ms have passed since the last move, which limits a held direction to
  // one step per 300 ms.
  if (fabsf(h) > 0.1f && m == 1.0f) {
    if (h > 0.0f) {
      // Unzoomed, a step right from the last column goes on to the next row. Zoomed, the step
      // stops at the edge of the row, as the pan is made for adjacent cells.
      if (m_iSelected < iPageEnd - 1 && !(m_bZoomed && iColumn == kCOLUMNS - 1)) {
        ++m_iSelected;
        FigmentToggleCue();
      }
    } else if (m_iSelected > m_iFirstVisible && !(m_bZoomed && iColumn == 0)) {
      --m_iSelected;
      FigmentToggleCue();
    }
    m_fMoveTimer = 0.0f;
  } else if (fabsf(v) > 0.1f && m == 1.0f) {
    if (v > 0.0f) {
      if (m_iSelected + kCOLUMNS < iPageEnd) {
        m_iSelected += kCOLUMNS;
        FigmentToggleCue();
      } else if (!m_bZoomed) {
        // Down from the bottom of a column wraps to its top by trying the longest jump first. With
        // six columns and a page starting at 0, figment 20 tries 20 - 18 and lands on 2.
        for (int back = 3 * kCOLUMNS; back >= kCOLUMNS; back -= kCOLUMNS) {
          if (m_iSelected - back >= m_iFirstVisible) {
            m_iSelected -= back;
            FigmentToggleCue();
            break;
          }
        }
      }
    } else {
      if (m_iSelected - kCOLUMNS >= m_iFirstVisible) {
        m_iSelected -= kCOLUMNS;
        FigmentToggleCue();
      } else if (!m_bZoomed) {
        // Up from the top row wraps to the lowest filled row of the column. With six columns and a
        // page of 15 figments, 2 + 18 is too far, so 2 + 12 gives 14.
        for (int on = 3 * kCOLUMNS; on >= kCOLUMNS; on -= kCOLUMNS) {
          if (m_iSelected + on < iPageEnd) {
            m_iSelected += on;
            FigmentToggleCue();
          }
        }
      }
    }
    m_fMoveTimer = 0.0f;
  }
  // A new pan starts only when the last one has ended. OffscreenRender caps the pan timer at
  // kPAN_MS, so kMOVE_MS must not exceed that value or this test would never pass again.
  if (m_bZoomed && (h != 0.0f || v != 0.0f) && m_fPanTimer >= kMOVE_MS) m_fPanTimer = 0.0f;
  memset(in.m_aButtonPressed, 0, sizeof(in.m_aButtonPressed));
}

int EFigmentControlHandler::currentPage() const {
  const float fPages = m_fContentWidth / kPAGE_WIDTH;
  const float fWidth = m_fContentWidth > 0.0f ? m_fContentWidth : 1.0f;
  return (int)(fabsf(m_fScrollTarget / fWidth) * fPages + 1.0f);
}

int EFigmentControlHandler::pageEnd(int iPage) const {
  return iPage * kPER_PAGE < m_iFigmentCount ? iPage * kPER_PAGE : m_iFigmentCount;
}

// Top-left corner of the selected cell at normal size, or (0, 0) when the selection is out of
// range or off the screen. With six columns and no scroll, figment 8 is in row 1, column 2, at
// (234, 190). The column is taken from the whole index, which requires a page to hold complete
// rows.
EVec2 EFigmentControlHandler::getCurrentSelectionUnZoomedPosition() const {
  if (m_iSelected < 0 || m_iSelected >= m_iFigmentCount) return EVec2(0.0f, 0.0f);
  const int page = m_iSelected / kPER_PAGE, row = (m_iSelected % kPER_PAGE) / kCOLUMNS;
  const int column = m_iSelected % kCOLUMNS;
  const float x = m_fScrollPosition + kGRID_X + (float)page * kPAGE_WIDTH + (float)column * kCELL_PITCH;
  if (!(x > kVISIBLE_MIN_X && x < kVISIBLE_MAX_X)) return EVec2(0.0f, 0.0f);
  return EVec2(x, kGRID_Y + (float)row * kROW_PITCH);
}

// Where the selected cell would be at full zoom around m_vSelectionAnchor, with no pan applied. It
// repeats the layout of the drawing loop for a cell of 215, and a change to one has to be made in
// the other.
EVec2 EFigmentControlHandler::getCurrentSelectionZoomedPosition() const {
  if (m_iSelected < 0 || m_iSelected >= m_iFigmentCount) return EVec2(0.0f, 0.0f);
  const float k = kZOOMED_CELL / kCELL;
  const float pitch = kZOOMED_CELL + 2.0f * k, rowPitch = kROW_PITCH * k;
  const int page = m_iSelected / kPER_PAGE, row = (m_iSelected % kPER_PAGE) / kCOLUMNS;
  const int column = m_iSelected % kCOLUMNS;
  const float x0 = (kZOOM_CENTRE.x - m_vSelectionAnchor.x) * k + m_fScrollPosition * k + kGRID_X;
  const float y0 = (kZOOM_CENTRE.y - m_vSelectionAnchor.y) * k + kGRID_Y;
  const float x = x0 + (float)page * (float)kCOLUMNS * pitch + (float)column * pitch;
  if (!(x > kVISIBLE_MIN_X && x < kVISIBLE_MAX_X)) return EVec2(0.0f, 0.0f);
  return EVec2(x, y0 + (float)row * rowPitch);
}

void EFigmentControlHandler::RequestRender() {
  if (!AssetsLoaded() || !gGameApp) return;
  EFont* pFont = ViewerFont();

  EVec2 size;
  if (const uint32_t hBackground = TextureOf(m_aidTextures[0], &size))
    DrawScaled(hBackground, size, 0.0f, ELanguageInfo::GetFigmentViewerBorderPos(), EVec2(640.0f, 520.0f),
               kFRAME_LAYER, EVec4(1.0f, 1.0f, 1.0f, 1.0f));
  if (!pFont) return;

  // The counter.
  const EVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
  const EVec2 counterScale(0.9f, 0.9f);
  char szOf[50];
  snprintf(szOf, sizeof(szOf), "%s", *Localized("/GLZD300TO/"));
  const EString sFound = Localized("/GLZD355TO/");
  char szCounter[256];
  const int iLanguage = (int)gGameApp->GetLanguage();
  // These languages get the counter on two lines, the others on one.
  if (iLanguage == 1 || iLanguage == 2) {
    pFont->DisplayText2(320.0f, 80.0f, *sFound, kFONTSTYLE_CENTERED, &white, nullptr, &counterScale, kLAYER);
    snprintf(szCounter, sizeof(szCounter), "%d %s %d", m_iCollected, szOf, m_iFigmentCount);
    pFont->DisplayText2(320.0f, 110.0f, szCounter, kFONTSTYLE_CENTERED, &white, nullptr, &counterScale, kLAYER);
  } else {
    snprintf(szCounter, sizeof(szCounter), "%s %d %s %d", *sFound, m_iCollected, szOf, m_iFigmentCount);
    pFont->DisplayText2(320.0f, 100.0f, szCounter, kFONTSTYLE_CENTERED, &white, nullptr, &counterScale, kLAYER);
  }

  float a = fminf(1.0f, m_fZoomDuration > 0.0f ? m_fZoomTimer / m_fZoomDuration : 1.0f);
  // Zooming in fades the arrows out and zooming out brings them back, matching the paging that is
  // disabled while zoomed.
  if (m_bZoomed) a = 1.0f - a;
  const EVec4 normal(1.0f, 1.0f, 1.0f, a), selected(0.8f, 0.7f, 0.8f, a);
  auto buttonColour = [&](int iItem, bool bOpaque) {
    EVec4 c = m_iMouseOverIndex == iItem ? selected : normal;
    // The zoom and exit texts stay opaque, because both still work while zoomed.
    if (bOpaque) c.w = 1.0f;
    return c;
  };

  // Help.
  EArray<EString> lines;
  const EVec2 helpScale = ELanguageInfo::GetFigmentJoystickTextScale();
  const EVec2 helpPos = ELanguageInfo::GetFigmentJoystickTextPos();
  pFont->WordWrap(*Localized("/GLZD356TO/"), 158.5f, lines, helpScale.x);
  for (int i = 0; i < lines.Num(); ++i)
    pFont->DisplayText2(helpPos.x, 440.0f + 25.0f * (float)i, *lines[i], 0, &white, nullptr, &helpScale, kLAYER);

  // The zoom and exit buttons, pickable over an open message box.
  EMenuBox zoomBox(&m_iMouseOverIndex, 0, true, false, nullptr);
  const EVec4 zoomColour = buttonColour(0, true);
  const EVec2 zoomScale = ELanguageInfo::GetFigmentAbuttonTextScale();
  const EVec2 zoomPos = ELanguageInfo::GetFigmentAbuttonTextPos();
  pFont->DisplayText2(zoomPos.x, zoomPos.y, *Localized(m_bZoomed ? "/GLZD557TO/" : "/GLZD556TO/"), 0, &zoomColour,
                      nullptr, &zoomScale, kLAYER, 0.0f, false, nullptr, 0.0f, &zoomBox);
  char szExit[256];
  snprintf(szExit, sizeof(szExit), "%s", *Localized("/GLZG041TO/"));
  for (char* p = szExit; *p; ++p) *p = (char)toupper((unsigned char)*p);
  EMenuBox exitBox(&m_iMouseOverIndex, 1, true, false, nullptr);
  const EVec4 exitColour = buttonColour(1, true);
  const EVec2 exitScale = ELanguageInfo::GetFigmentExitButtonTextScale();
  const EVec2 exitPos = ELanguageInfo::GetFigmentExitButtonTextPos();
  pFont->DisplayText2(exitPos.x, exitPos.y, szExit, 0, &exitColour, nullptr, &exitScale, kLAYER, 0.0f, false,
                      nullptr, 0.0f, &exitBox);

  // The page arrows.
  EVec2 arrowSize;
  const uint32_t hArrow = TextureOf(m_idArrow, &arrowSize);
  ESpriteManager* pSprites = gGameApp->m_pSpriteManager;
  // Fully faded arrows get no hit boxes, and neither do arrows behind an open message or tutorial.
  const bool bArrowBoxes = a > 0.0f && !MessageOrTutorialOpen();
  if (m_fScrollTarget < 0.0f) {
    const EVec4 c = buttonColour(2, false);
    if (pSprites && hArrow) pSprites->AddSprite(hArrow, 50.0f, 280.0f, kLAYER, cg_TexFrameFlipY, &c);
    if (bArrowBoxes)
      AddHitBox(EBox2(EVec2(50.0f, 280.0f), EVec2(50.0f + arrowSize.x, 280.0f + arrowSize.y)), &m_iMouseOverIndex,
                2, true, nullptr);
  }
  // Shown while a further page exists: with a width of 1296 the last target is -864, and 864 is
  // not greater than 864.
  if (m_fContentWidth - kPAGE_WIDTH > fabsf(m_fScrollTarget)) {
    // Turned half a circle about its top-left corner: it points the other way.
    const EVec4 c = buttonColour(3, false);
    const EVec2 corner(0.0f, 0.0f);
    if (pSprites && hArrow)
      pSprites->AddSprite(hArrow, 583.0f, 344.0f, kLAYER, cg_TexFrameFlipY, &c, &corner, nullptr, 180.0f);
    // After the half turn the sprite extends left and up from its corner, so the box does as well.
    if (bArrowBoxes)
      AddHitBox(EBox2(EVec2(583.0f - arrowSize.x, 344.0f - arrowSize.y), EVec2(583.0f, 344.0f)), &m_iMouseOverIndex,
                3, false, nullptr);
  }
}

void EFigmentControlHandler::OffscreenRender() {
  if (!AssetsLoaded() || !gGameApp) return;
  ERenderer* pRenderer = gGameApp->m_pRenderer;
  ESpriteManager* pSprites = gGameApp->m_pSpriteManager;
  const float dt = RealFrameMS();

  m_fHoverHoldOff = fmaxf(0.0f, m_fHoverHoldOff - dt);
  s_fPulseTimer += dt;
  float fPulse = s_fPulseTimer / 1000.0f;
  if (fPulse > 1.0f) {
    s_fPulseTimer = 0.0f;
    fPulse = 1.0f;
  }

  // The same colours every frame.
  g_RenderRand.Seed(10);
  // The screen's own sprites are drawn already; the texture gets the grid.
  if (pSprites) pSprites->ResetFrame();
  // The same condition guards the restore at the end, so a target set here is also put back.
  if (pRenderer && m_hViewerTexture) {
    pRenderer->SetRenderTarget(m_hViewerTexture, gGameApp->GetSquareDepthTexture(), kCUBEMAP_POSITIVE_X);
    pRenderer->ClearRenderTarget(EVec4(1.0f, 1.0f, 1.0f, 0.0f), true, true, true, 1.0f);
  }

  EScriptVM* pVM = gGameApp->GetScriptVM();
  EScriptObject* pGlobal = pVM && pVM->IsInitialised() ? GlobalScript() : nullptr;
  const char* szLevel = gGameApp->GetCurrentLevelName();
  EString sNames(EPrintfTag(), "saved.%s.figmentTextures", szLevel);
  EString sCollected(EPrintfTag(), "saved.%s.GIOCollectibles", szLevel);
  EString sLookup(EPrintfTag(), "saved.%s.figmentTextureLookup", szLevel);
  EArray<EString> names;
  if (pGlobal) pVM->GetTableArray(pGlobal, *sNames, &names);

  // The zoom: cell size c and offset o.
  m_fZoomTimer += dt;
  const float t = fminf(1.0f, m_fZoomDuration > 0.0f ? m_fZoomTimer / m_fZoomDuration : 1.0f);
  float c;
  EVec2 o;
  // Zooming in: the cell grows from 70 to 215, being 142.5 halfway, while the offset carries the
  // selected cell towards the zoom centre.
  if (m_bZoomed && t < 1.0f) {
    c = kCELL + (kZOOMED_CELL - kCELL) * t;
    s_vZoomOffset = (kZOOM_CENTRE - m_vSelectionAnchor) * t;
    o = s_vZoomOffset * (c / kCELL);
  } else if (m_bZoomed) {
    m_fPanTimer = fminf(kPAN_MS, m_fPanTimer + dt);
    const float q = fminf(1.0f, m_fPanTimer / kPAN_MS);
    c = kZOOMED_CELL;
    s_vZoomOffset = kZOOM_CENTRE - m_vSelectionAnchor;
    // Fully zoomed: the first part keeps the old anchor cell in place, and the second slides the
    // newly selected cell from its unpanned position to the pan target as q runs from 0 to 1.
    o = s_vZoomOffset * (c / kCELL) + (kPAN_TARGET - s_vZoomAnchor) * q;
    if (q == 1.0f) {
      // The pan is over, so the new cell becomes the anchor and the pan distance drops to zero.
      // Both change together, which leaves the picture where it was.
      m_vSelectionAnchor = getCurrentSelectionUnZoomedPosition();
      s_vZoomAnchor = kPAN_TARGET;
    }
  } else {
    c = kZOOMED_CELL + (kCELL - kZOOMED_CELL) * t;
    // Zooming out uses the stored offset rather than the anchor, which the end of this pass
    // already updates again.
    o = s_vZoomOffset * (1.0f - t) * (c / kCELL);
  }
  const float k = c / kCELL;
  const float gap = 2.0f * k, rowPitch = kROW_PITCH * k, pageWidth = (float)kCOLUMNS * (c + gap);

  const int iPage = currentPage();
  const int iFirstVisible = (iPage - 1) * kPER_PAGE, iPageEnd = pageEnd(iPage);
  const bool bSettled = m_fScrollTimer >= kZOOM_AFTER_SCROLL_MS;
  const bool bHitBoxes = m_fHoverHoldOff <= 0.0f && !MessageOrTutorialOpen();
  EGameTextureManager* pTextures = gGameApp->GetGameTextureManager();
  EVec2 questionSize;
  const uint32_t hQuestion = TextureOf(m_aidTextures[2], &questionSize);
  EFont* pFont = ViewerFont();
  EVec2 vSelected(0.0f, 0.0f);
  int iCollected = 0;

  const float x0 = o.x + m_fScrollPosition * k + kGRID_X;
  for (int i = 0; i < m_iFigmentCount; ++i) {
    const int page = i / kPER_PAGE, row = (i % kPER_PAGE) / kCOLUMNS, column = i % kCOLUMNS;
    const float x = x0 + (float)page * pageWidth + (float)column * (c + gap);
    const float y = o.y + kGRID_Y + (float)row * rowPitch;

    // Every figment is weighed for the counter, drawn or not.
    uint32_t hPicture = hQuestion;
    EVec2 pictureSize = questionSize;
    EVec4 colour(1.0f, 1.0f, 1.0f, 1.0f);
    if (pGlobal && pVM->GetScriptTableBitfield(pGlobal, *sCollected, (unsigned)i)) {
      ++iCollected;
      // Starts at -1 so that a lookup which sets nothing fails the range test below.
      int iTexture = -1;
      pVM->GetScriptTableArrayValue(pGlobal, *sLookup, i, iTexture);
      if (iTexture < 0 || iTexture >= names.Num()) {
        // No picture for it: the pass goes on with the next figment.
        g_ErrorManager.TraceMessagef("Figment viewer: array is empty");
        continue;
      }
      const unsigned id = pTextures ? pTextures->AddTexture(*names[iTexture], 8, nullptr) : 0;
      hPicture = TextureOf(id, &pictureSize);
      // The colour follows from the order of the draws, so the number is drawn before the
      // visibility tests; otherwise colours would change as the page slides. The remainder keeps
      // the index inside the table.
      colour = m_aColors[(int)(11.0f * g_RenderRand.frand()) % m_aColors.Num()];
    }
    // Figments past the page are drawn only while the page slides.
    if (i >= iPageEnd && bSettled) continue;
    if (!(x > kVISIBLE_MIN_X && x < kVISIBLE_MAX_X)) continue;

    // Once settled, earlier pages turn transparent instead of being skipped. The previous page's
    // last column would otherwise show at 90 - 432 + 5 * 72 = 18, inside the visible range.
    colour.w = (i < iFirstVisible && bSettled) ? 0.0f : 1.0f;
    if (hPicture) DrawScaled(hPicture, pictureSize, x, y, EVec2(c, c), kLAYER, colour);
    // Hovering a box writes the figment's index straight into the selection. The callback, which
    // starts the pan, is needed only while zoomed.
    if (bHitBoxes && i >= iFirstVisible && i < iPageEnd)
      AddHitBox(EBox2(EVec2(x, y), EVec2(x + c, y + c)), &m_iSelected, i, false,
                m_bZoomed ? &EFigmentControlHandler::NewSelectionCallback : nullptr);
    if (i == m_iSelected) vSelected = EVec2(x, y);
    if (pFont) {
      char szValue[16];
      snprintf(szValue, sizeof(szValue), "%d", getFigmentValue(i));
      // The values fade out with the zoom in and return with the zoom out.
      const EVec4 valueColour(1.0f, 1.0f, 1.0f, m_bZoomed ? 1.0f - t : t);
      const EVec2 valueScale(0.8f * k, 0.8f * k);
      pFont->DisplayText2(x + c / 2.0f - 7.0f * k, y + c, szValue, 0, &valueColour, nullptr, &valueScale, kLAYER);
    }
  }

  // The pulsing selection box.
  EVec2 boxSize;
  if (const uint32_t hBox = TextureOf(m_idSelectBox, &boxSize)) {
    // Swings from 0.04 * k down to 0 and back once per second. The cosine is the same at 0 and 1,
    // so restarting the timer causes no jump.
    const float p = (cosf(fPulse * 2.0f * 3.14159265358979f) + 1.0f) / 2.0f * 0.04f * k;
    // At normal size the box is 80 wide for a cell of 70, and starting 5 to the left centres it.
    // The shift by 64 * p below offsets half the pulse's growth for a texture 128 wide.
    const EVec2 scale((c + 10.0f * k) / boxSize.x + p, (c + 10.0f * k) / boxSize.y + p);
    const EVec2 pivot(0.0f, 0.0f);
    const EVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    if (pSprites)
      pSprites->AddSprite(hBox, vSelected.x - 5.0f * k - 64.0f * p, vSelected.y - 64.0f * p, kLAYER,
                          cg_TexFrameFlipY, &white, &pivot, &scale);
  }

  // While zoomed, the selection anchor stays fixed until a pan ends, and only the position the
  // next pan starts from is refreshed. Unzoomed, the anchor follows the selection so that a zoom
  // can start from it on the next pass.
  if (m_bZoomed)
    s_vZoomAnchor = getCurrentSelectionZoomedPosition();
  else
    m_vSelectionAnchor = getCurrentSelectionUnZoomedPosition();
  // Stored after the whole loop, so RequestRender never shows a partial count.
  m_iCollected = iCollected;

  if (!pRenderer || !m_hViewerTexture) return;
  // The queued grid sprites must be drawn before the render target is restored, or they would miss
  // the texture that is blitted below.
  if (pSprites) {
    pSprites->PreprocessAll();
    pSprites->DrawAll();
  }
  pRenderer->RestoreRenderTarget();
  const uint32_t hMask = TextureOf(m_aidTextures[3], nullptr);
  const EVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
  gGameApp->BlitTextureAlphaMasked(m_hViewerTexture, -1, hMask, kBLENDMODE_ALPHA_BLEND, &white);
}
