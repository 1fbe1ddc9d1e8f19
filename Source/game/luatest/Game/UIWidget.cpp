/*
 * Runs a tree of widgets (texts, check boxes, bitmaps, selectors and sliders) and the paper menus
 * that hold them. For the current menu, UpdateAndDrawMenu has UpdateTree place the widgets and
 * find the pointer, ProcessTree send events that climb from a widget to its parents, and
 * RenderTree draw. The keys have no focus of their own: they move the mouse pointer, and the
 * control under it is the one in focus. s_pCurrentMenu holds the one menu that runs, and a menu
 * takes input and shows its controls just while it is fully open.
 */
#include "Game/UIWidget.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "DirectX/SDLInput.h"
#include "Game/AppInput.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppText.h"
#include "Game/FrameClock.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UIBoxSupport.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace uiwidget {

// The most that one frame adds to a menu's animation. After a stall of 500 ms the sheet moves on
// by 20 ms instead of jumping to its end.
const float kMAX_FRAME_MS = 20.0f;
const char* const kCHECKBOX_TEXTURE = "WorkResource/textures/MenuUI/Journal/CheckBox.dds";
const char* const kCHECK_TEXTURE = "WorkResource/textures/MenuUI/Journal/Check.dds";
const char* const kCLOUD_TEXTURE = "WorkResource/Textures/SaylineCloud.dds";
const char* const kARROW_TEXTURE = "Workresource\\Textures\\UI\\ArrowSquare.tga";
const char* const kSLIDER_BAR_TEXTURE = "WorkResource/Textures/MenuUI/Journal/SliderBar.dds";

EVec2 MousePoint() {
  EVec2* p = AppInput() ? AppInput()->GetMousePoint() : nullptr;
  return p ? *p : EVec2(0.0f, 0.0f);
}

E2DLinesManager* Lines() { return AppManagers() ? AppManagers()->m_p2DLinesManager : nullptr; }
ESpriteManager* Sprites() { return AppManagers() ? AppManagers()->m_pSpriteManager : nullptr; }
EFont* MainFont() { return AppText() ? AppText()->GetFont((unsigned)AppText()->m_iMainFont) : nullptr; }

void PlayNamedCue(const char* szName) {
  if (ESoundManager* pSound = uibox::Sound()) pSound->PlaySoundCue(pSound->GetSoundCue(szName), 0, false);
}

// The graph paper the HUD loaded at start-up.
unsigned GraphPaperHandle() { return AppManagers() ? uibox::RenderHandle(AppManagers()->GetUserInterface().GetGraphPaperTexture()) : 0; }

// While a message box or tutorial box is open, the menu below is still drawn but gets no input.
bool BoxOpen() {
  EAppManagers* pApp = AppManagers();
  return pApp && ((pApp->m_pMessageBoxManager && pApp->m_pMessageBoxManager->IsMessageBoxActive()) ||
                  (pApp->m_pTutorialBoxManager && pApp->m_pTutorialBoxManager->IsActive()));
}

// The frame round the control under the pointer: darker than the text's
// own green, so that it reads on the graph paper.
const EVec4 kFOCUS_FRAME_COLOR(0.0f, 0.55f, 0.45f, 1.0f);
// The ground laid inside the frame under a control that lights up white (or
// another pale colour): white letters on the pale paper could not be read.
const EVec4 kFOCUS_GROUND_COLOR(0.0f, 0.30f, 0.25f, 1.0f);

// The control lights up in a pale colour under the pointer (sliders and
// selectors draw in their own colours whatever the pointer does).
bool LightsPale(const EWidget* p) {
  if (dynamic_cast<const ESlider*>(p) || dynamic_cast<const ELeftRightSelector*>(p)) return false;
  const EVec4& c = p->m_vHighlightColor;
  // Weighs the colour by how bright it looks. The bright green gives about 0.86 and counts as
  // pale; the dark green gives about 0.28 and does not.
  return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z > 0.5f;
}

unsigned WhiteTexture() { return AppRenderState() ? AppRenderState()->m_hWhiteTexture : 0; }
// The application's cue "MenuLetterToggle", played when a selection moves.
const int kCUE_MENU_LETTER_TOGGLE = 34;
// How far a slider moves for one press of a key.
const float kSLIDER_KEY_STEP = 0.05f;
// Controls whose centres are closer than this stand on one row.
const float kROW_TOLERANCE = 8.0f;

void PlayToggle() {
  ESoundManager* pSound = uibox::Sound();
  if (pSound && AppManagers())
    pSound->PlaySoundCue(AppManagers()->m_auStartupSoundCues[kCUE_MENU_LETTER_TOGGLE], 0, false);
}

// A control that reacts to the pointer: a check box, a slider, a selector,
// or a text or bitmap button that lights up under it (labels, headings and
// icons do not; a selector's arrows belong to the selector).
bool Reachable(const EWidget* p) {
  if (dynamic_cast<const ECheckBox*>(p) || dynamic_cast<const ESlider*>(p) ||
      dynamic_cast<const ELeftRightSelector*>(p))
    return true;
  // A text counts as a button just when its two colours differ. ELabelCheckBox makes its label's
  // colours equal, so that the keys reach its check box and not the label too.
  const bool bLights = p->m_vHighlightColor != p->m_vColor;
  if (dynamic_cast<const ETextButton*>(p)) return bLights;
  if (dynamic_cast<const EBitmapButton*>(p))
    return bLights && !dynamic_cast<const ELeftRightSelector*>(p->GetParent());
  return false;
}

// The reachable controls below the widget that are shown and enabled, in
// the tree's order.
void CollectReachable(const EWidget* pParent, EArray<EWidget*>& out) {
  for (POSITION pos = pParent->m_Children.GetHeadPosition(); pos;) {
    EWidget* p = pParent->m_Children.GetNext(pos);
    // A hidden or disabled widget keeps its whole branch out. The visible flag and the screen
    // boxes come from Update, so the list is as fresh as the last UpdateTree.
    if (!p->IsVisible() || !p->Enabled()) continue;
    if (Reachable(p)) out.AddData(p);
    CollectReachable(p, out);
  }
}

EVec2 Centre(const EWidget* p) { return (p->GetScreenBox().vMin + p->GetScreenBox().vMax) * 0.5f; }

// The box a control takes on its page: a check box's with its label.
EBox2 Span(const EWidget* p) {
  if (const ELabelCheckBox* pLabelled = dynamic_cast<const ELabelCheckBox*>(p->GetParent())) return pLabelled->GetScreenBox();
  return p->GetScreenBox();
}

// Two centres' heights that stand on one row.
bool SameRow(float y0, float y1) { return fabsf(y0 - y1) <= kROW_TOLERANCE; }

// Reading order: the upper row first, on one row the left control first.
bool ComesBefore(const EWidget* a, const EWidget* b) {
  // Heights of 100 and 106 count as one row, so x decides between them. Heights of 100 and 110 are
  // two rows, and the upper control comes first.
  const EVec2 ca = Centre(a), cb = Centre(b);
  if (!SameRow(ca.y, cb.y)) return ca.y < cb.y;
  return ca.x < cb.x;
}

}  // namespace uiwidget

// Gives 0 when there is no texture manager, no renderer or no texture id. The drawing code takes a
// handle of 0 as nothing to draw.
unsigned LoadWidgetTexture(const char* szName) {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  if (!pTextures || !g_pCurrentRenderer) return 0;
  const unsigned id = pTextures->AddTexture(szName, 1, nullptr);
  return id ? pTextures->GetTextureHandle(id) : 0;
}

// ---- EWidget ----

const EVec4 EWidget::s_vDisabledColor(0.5f, 0.5f, 0.5f, 1.0f);
const EVec4 EWidget::s_vVorpelBrightGreen(0.6352f, 0.9843f, 0.2471f, 1.0f);
const EVec4 EWidget::s_vVorpelDarkGreen(0.0275f, 0.3647f, 0.1569f, 1.0f);

EWidget::EWidget()
    : m_dwFlags(0),
      m_LocalBox(EVec2(0.0f, 0.0f), EVec2(0.0f, 0.0f)),
      m_ScreenBox(EVec2(0.0f, 0.0f), EVec2(0.0f, 0.0f)),
      m_vColor(s_vVorpelDarkGreen),
      m_vHighlightColor(cg_vWhite),
      m_vFontSize(0.75f, 0.75f),
      m_nSpritePriority(kDEFAULT_PRIORITY),
      m_pParent(nullptr),
      m_bActive(true) {
  m_id = 0;
  SetSpritePriority(kDEFAULT_PRIORITY);
}

// A widget owns its children and deletes them with itself. A child does not take itself off its
// parent's list, so deleting one elsewhere would leave a dead pointer there.
EWidget::~EWidget() {
  while (!m_Children.IsEmpty()) delete m_Children.RemoveHead();
}

// The parent takes ownership. The child and its own branch are put one layer higher, so that they
// are drawn over the parent.
void EWidget::AddChild(EWidget* pChild) {
  if (!pChild) return;
  m_Children.AddTail(pChild);
  pChild->m_pParent = this;
  pChild->SetSpritePriority(m_nSpritePriority + 1);
}

void EWidget::SetSpritePriority(unsigned uPriority) {
  m_nSpritePriority = uPriority;
  // Each level of the tree lies one layer above the last: a menu at 10 has its children at 11 and
  // theirs at 12.
  for (POSITION pos = m_Children.GetHeadPosition(); pos;) m_Children.GetNext(pos)->SetSpritePriority(uPriority + 1);
}

void EWidget::SetPos(const EVec2& vPos) {
  // The size is read before the corner moves. The box is stored as two corners, so moving vMin
  // alone would stretch it.
  const EVec2 vSize = GetSize();
  m_LocalBox.vMin = vPos;
  SetSize(vSize);
}

void EWidget::SetSize(const EVec2& vSize) { m_LocalBox.vMax = m_LocalBox.vMin + vSize; }

void EWidget::SetEnabled(bool bEnabled) {
  if (bEnabled) {
    m_dwFlags &= ~(uint32_t)kFLAG_DISABLED;
  } else {
    // Pending enter and leave marks are dropped, or they could be sent as events when the widget
    // is enabled again.
    m_dwFlags &= ~(uint32_t)(kFLAG_ENTERED | kFLAG_LEFT);
    m_dwFlags |= kFLAG_DISABLED;
  }
}

// For an enabled widget this lasts until its next Update, which works the flag out anew from the
// boxes. To keep a widget away, disable it.
void EWidget::SetVisible(bool bVisible) {
  if (bVisible) m_dwFlags |= kFLAG_VISIBLE;
  else m_dwFlags &= ~(uint32_t)kFLAG_VISIBLE;
}

bool EWidget::WasClicked() { return CursorInBounds() && ZARInput_UIInputPressed(kUI_INPUT_ACCEPT); }

// Events climb with the widget they began at, so an override higher up can tell which control it
// was. A click also stops at a widget that is not active, which the other events do not.
void EWidget::OnClicked(EWidget* pWidget) {
  if (m_pParent && m_bActive) m_pParent->OnClicked(pWidget);
}
void EWidget::OnReleased(EWidget* pWidget) {
  if (m_pParent) m_pParent->OnReleased(pWidget);
}
void EWidget::OnDragged(EWidget* pWidget) {
  if (m_pParent) m_pParent->OnDragged(pWidget);
}
void EWidget::OnMouseIn(EWidget* pWidget) {
  if (m_pParent) m_pParent->OnMouseIn(pWidget);
}
void EWidget::OnMouseOut(EWidget* pWidget) {
  if (m_pParent) m_pParent->OnMouseOut(pWidget);
}

void EWidget::UpdateTree() {
  if (!Enabled()) return;
  // Parents go before their children: a child tests itself against its ancestors' screen boxes and
  // takes the pointer mark from its parent, so both must be set for this frame.
  Update();
  for (POSITION pos = m_Children.GetHeadPosition(); pos;) m_Children.GetNext(pos)->UpdateTree();
}

void EWidget::Update() {
  EASSERT_WARN(Enabled());
  // kFLAG_CURSOR_IN is left out on purpose: it still holds last frame's state, from which entering
  // and leaving are told below.
  m_dwFlags &= ~(uint32_t)(kFLAG_ENTERED | kFLAG_LEFT | kFLAG_VISIBLE);

  EVec2 vCorner = m_LocalBox.vMin;
  // Adds up the local corners on the way to the root, which gives its screen corner. With the root
  // at (100, 50), a panel at (20, 30) and a button at (5, 5), the button lands at (125, 85).
  for (EWidget* p = m_pParent; p; p = p->m_pParent) vCorner += p->m_pParent ? p->m_LocalBox.vMin : p->m_ScreenBox.vMin;
  m_ScreenBox = EBox2(vCorner, vCorner + EVec2(m_LocalBox.Width(), m_LocalBox.Height()));

  if (m_ScreenBox.ContainsPoint(uiwidget::MousePoint())) {
    if (!(m_dwFlags & kFLAG_CURSOR_IN)) m_dwFlags |= kFLAG_ENTERED;
    m_dwFlags |= kFLAG_CURSOR_IN;
    // The child takes the pointer from its parent. Otherwise one click would start at both, and
    // the parent would get it a second time as it climbs.
    if (m_pParent) m_pParent->m_dwFlags &= ~(uint32_t)kFLAG_CURSOR_IN;
  } else {
    if (m_dwFlags & kFLAG_CURSOR_IN) m_dwFlags |= kFLAG_LEFT;
    m_dwFlags &= ~(uint32_t)kFLAG_CURSOR_IN;
  }

  m_dwFlags |= kFLAG_VISIBLE;
  // A widget wholly outside any ancestor's box is not shown. One that is partly inside is drawn
  // whole, as nothing is cut at the edge.
  for (EWidget* p = m_pParent; p; p = p->m_pParent) {
    if (!m_ScreenBox.IntersectsBox(p->m_ScreenBox)) {
      m_dwFlags &= ~(uint32_t)kFLAG_VISIBLE;
      break;
    }
  }
}

void EWidget::ProcessTree() {
  if (!IsVisible() || !Enabled()) return;
  if (m_dwFlags & kFLAG_ENTERED) OnMouseIn(this);
  if (m_dwFlags & kFLAG_LEFT) OnMouseOut(this);
  if (CursorInBounds()) {
    // The frame of the press gives a click, and later frames with the left button held give drags,
    // so a widget never gets both in one frame.
    if (ZARInput_UIInputPressed(kUI_INPUT_ACCEPT)) OnClicked(this);
    else if (ZARInput_IsInputActive(kINPUT_MOUSE_LEFT)) OnDragged(this);
  }
  for (POSITION pos = m_Children.GetHeadPosition(); pos;) m_Children.GetNext(pos)->ProcessTree();
}

void EWidget::RenderTree() {
  if (!IsVisible()) return;
  Render();
  // m_bActive is tested after Render, which sets it for a menu: while the sheet is still moving,
  // its controls are not drawn.
  for (POSITION pos = m_Children.GetHeadPosition(); pos && m_bActive;) m_Children.GetNext(pos)->RenderTree();
}

void EWidget::Render() { EASSERT_WARN(IsVisible()); }

void EWidget::DrawSpriteInBox(unsigned hTexture, const EBox2& box, const EVec4& vColor, unsigned uPriority,
                              bool bShadow, float fRotation) {
  ESpriteManager* pSprites = uiwidget::Sprites();
  if (!hTexture || !pSprites) return;
  unsigned w = 0, h = 0;
  uibox::TextureSize(hTexture, w, h);
  if (!w || !h) return;
  const float fw = (float)w, fh = (float)h;
  const EVec2 vScale(box.Width() / fw, box.Height() / fh);
  const EVec2 vPivot(fw * 0.5f, fh * 0.5f);
  // The sprite is scaled and turned about its middle, so its corner is moved by half the
  // difference in size. A texture 64 wide in a box 32 wide at x = 100 goes to 84, and both middles
  // lie at 116.
  const float x = box.vMin.x - (fw - box.Width()) * 0.5f;
  const float y = box.vMin.y - (fh - box.Height()) * 0.5f;
  if (bShadow) {
    // The shadow has a quarter of the colour, the same alpha and an offset of 2. It takes the
    // layer asked for and the sprite goes one higher, so a shadowed sprite needs two layers.
    const EVec4 vShadow(vColor.x * 0.25f, vColor.y * 0.25f, vColor.z * 0.25f, vColor.w);
    pSprites->AddSprite(hTexture, x + 2.0f, y + 2.0f, uPriority, cg_TexFrameFlipY, &vShadow, &vPivot, &vScale,
                        fRotation);
    ++uPriority;
  }
  pSprites->AddSprite(hTexture, x, y, uPriority, cg_TexFrameFlipY, &vColor, &vPivot, &vScale, fRotation);
}

void EWidget::ScaleBox(EBox2& box, const EVec2& vScale) {
  // Each side moves out by the full difference: a box 30 high scaled by 1.2 gains 6 at the top and
  // 6 at the bottom, and ends 42 high.
  const EVec2 d(box.Width() * vScale.x - box.Width(), box.Height() * vScale.y - box.Height());
  box.vMin -= d;
  box.vMax += d;
}

void EWidget::DrawCurveyLine(const EVec2& vFrom, const EVec2& vTo, const EVec4& vColor, float fWidth) {
  if (E2DLinesManager* pLines = uiwidget::Lines()) pLines->DrawLine(vFrom, vTo, fWidth, vColor, m_nSpritePriority);
}

void EWidget::DrawCurveyBox(const EBox2& box, const EVec4& vColor) {
  const float x0 = box.vMin.x, y0 = box.vMin.y, x1 = box.vMax.x, y1 = box.vMax.y;
  DrawCurveyLine(EVec2(x0, y0), EVec2(x1, y0), vColor, 0.3f);
  DrawCurveyLine(EVec2(x0, y1), EVec2(x1, y1), vColor, 0.3f);
  DrawCurveyLine(EVec2(x0, y0), EVec2(x0, y1), vColor, 0.3f);
  DrawCurveyLine(EVec2(x1, y0), EVec2(x1, y1), vColor, 0.3f);
}

// ---- EWidgetMenu ----

EWidgetMenu* EWidgetMenu::s_pCurrentMenu = nullptr;
bool EWidgetMenu::s_bPointerDriven = false;

EWidgetMenu::EWidgetMenu()
    : m_pParentMenu(nullptr),
      m_hBackground(uiwidget::GraphPaperHandle()),
      m_fElapsedMS(0.0f),
      m_bOpening(true),
      m_bReopenParent(false),
      m_pNextMenu(nullptr),
      m_pLastFocus(nullptr),
      m_pKeysEnd(nullptr) {}

EWidgetMenu::~EWidgetMenu() {
  // Without this, UpdateAndDrawMenu would go on using a menu that no longer exists.
  if (s_pCurrentMenu == this) s_pCurrentMenu = nullptr;
}

void EWidgetMenu::Open() {
  ZARInput_ResetPhysicalInputs(false);
  if (s_pCurrentMenu == this) return;
  if (EWidgetMenu* pOld = s_pCurrentMenu) {
    // Close does nothing for a menu that is not current, so it must run before the pointer is
    // cleared. It also saves the control in focus for the old menu's next opening.
    pOld->Close(false);
    // Its closing is finished at once: left current-less but half closed it
    // would never be drawn again to end its animation.
    s_pCurrentMenu = nullptr;
    pOld->m_fElapsedMS = (float)kANIM_MS;
    pOld->m_bReopenParent = false;
    pOld->m_pNextMenu = nullptr;
    pOld->m_bActive = false;
    pOld->SetEnabled(false);
    pOld->SetVisible(false);
  }
  EASSERT_WARN(s_pCurrentMenu == NULL);
  s_pCurrentMenu = this;
  SetEnabled(true);
  SetVisible(true);
  m_fElapsedMS = 0.0f;
  m_bOpening = true;
  m_bReopenParent = false;
  uiwidget::PlayNamedCue("JournalUp");
}

// Starts the closing animation and no more. The menu stays current, and is drawn, until Render
// reaches the end and calls FinishClosing.
void EWidgetMenu::Close(bool bReopenParent) {
  if (s_pCurrentMenu != this) return;
  EASSERT_WARN(Enabled());
  // With the pointer on no control, the last one remembered is kept.
  if (EWidget* pFocus = FocusTarget()) m_pLastFocus = pFocus;
  m_bReopenParent = bReopenParent;
  m_fElapsedMS = 0.0f;
  m_bOpening = false;
  uiwidget::PlayNamedCue("JournalDown");
}

void EWidgetMenu::FinishClosing() {
  // Cleared before the next menu opens: Open would otherwise find this one still current and close
  // it again. Returning to the parent goes before a waiting next menu.
  s_pCurrentMenu = nullptr;
  if (m_bReopenParent && m_pParentMenu) {
    m_pParentMenu->Open();
    m_bReopenParent = false;
  } else if (m_pNextMenu) {
    EWidgetMenu* pNext = m_pNextMenu;
    m_pNextMenu = nullptr;
    pNext->Open();
  }
  SetEnabled(false);
}

void EWidgetMenu::Render() {
  EWidget::Render();
  float dt = AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f;
  if (dt > uiwidget::kMAX_FRAME_MS) dt = uiwidget::kMAX_FRAME_MS;
  m_fElapsedMS += dt;
  // Runs from 0 to 1 over kANIM_MS and then stays there. Only an opening menu at 1 is active; a
  // closing one is not, whatever its time.
  float t = m_fElapsedMS / (float)kANIM_MS;
  if (t > 1.0f) t = 1.0f;
  m_bActive = m_bOpening && t == 1.0f;

  const EVec2 vHome = m_ScreenBox.vMin;
  EVec2 p;
  float fRotation;
  if (m_bOpening) {
    // The sheet starts at (300, 650) turned by -180, is at -90 halfway through its time, and comes
    // to rest at its home unturned.
    p = Menu_bezier(t, EVec2(300.0f, 650.0f), EVec2(-50.0f, 460.0f), EVec2(-10.0f, 380.0f), vHome);
    fRotation = 180.0f * t - 180.0f;
  } else {
    p = Menu_bezier(t, vHome, EVec2(160.0f, 380.0f), EVec2(-50.0f, 460.0f), EVec2(-10.0f, 650.0f));
    fRotation = 180.0f - 180.0f * t;
  }
  const EBox2 sheet(p, p + EVec2(m_ScreenBox.Width(), m_ScreenBox.Height()));
  // The sheet lies a layer below the menu's own, which takes the ground
  // under the control in focus (UpdateAndDrawMenu).
  if (m_hBackground) DrawSpriteInBox(m_hBackground, sheet, cg_vWhite, m_nSpritePriority - 1, false, fRotation);

  // This comes last because it can open another menu, which changes s_pCurrentMenu.
  // UpdateAndDrawMenu compares the two after drawing for that reason.
  if (!m_bOpening && t == 1.0f) FinishClosing();
}

void EWidgetMenu::UpdateAndDrawMenu() {
  // The menu is held locally for the whole frame, since events and drawing can make another one
  // current.
  EWidgetMenu* pMenu = s_pCurrentMenu;
  if (!pMenu) return;
  int x = 0, y = 0, w = 0, h = 0;
  // The mouse is tested before the accept input, as a left click may count as accept too. Only an
  // accept without the mouse hands the menu over to the keys.
  if (ZARInput_GetMouseWindowPoint(&x, &y, &w, &h) || ZARInput_WasInputPressed(kINPUT_MOUSE_LEFT))
    s_bPointerDriven = true;
  else if (ZARInput_UIInputPressed(kUI_INPUT_ACCEPT))
    s_bPointerDriven = false;
  const bool bBlocked = uiwidget::BoxOpen();
  // The back input answers an open box, not the menu under it.
  if (!bBlocked && ZARInput_UIInputPressed(kUI_INPUT_BACK) && pMenu->m_bActive) pMenu->Close(true);
  if (!bBlocked) pMenu->UpdateTree();
  if (pMenu->m_bActive && !bBlocked) pMenu->ProcessTree();
  // Read before RenderTree moves the time on. Together with m_bActive after it, this picks out the
  // single frame in which the menu has just finished opening.
  const bool bWasOpening = pMenu->m_bOpening && pMenu->m_fElapsedMS < (float)kANIM_MS;
  pMenu->RenderTree();
  // The menu finished closing in this frame, or another took its place. It is hidden, and the new
  // one is run from the next call on.
  if (pMenu != s_pCurrentMenu) {
    pMenu->SetVisible(false);
  } else if (pMenu->m_bActive) {
    // Opened from the keys: the pointer goes to the control they had
    // reached in this menu before, or else to its first, unless it is on
    // one already.
    if (bWasOpening && !s_bPointerDriven) {
      EArray<EWidget*> list;
      pMenu->FocusList(list);
      bool bLast = false;
      // The remembered control is looked for in the list before it is used, since it may be hidden
      // or disabled by now.
      for (int i = 0; i < list.Num(); ++i) bLast = bLast || list[i] == pMenu->m_pLastFocus;
      if (bLast) pMenu->FocusOn(pMenu->m_pLastFocus);
      else if (!pMenu->FocusTarget() && list.Num()) pMenu->FocusOn(list[0]);
    }
    if (!bBlocked) {
      if (EWidget* pFocus = pMenu->FocusTarget()) {
        EBox2 frame = pFocus->GetScreenBox();
        // Texts stand on their boxes' bottom edges: room below for the
        // letters that hang down.
        frame.vMin -= EVec2(5.0f, 4.0f);
        frame.vMax += EVec2(5.0f, 6.0f);
        // Between the sheet (a layer below the menu's) and the controls.
        if (uiwidget::LightsPale(pFocus))
          pMenu->DrawSpriteInBox(uiwidget::WhiteTexture(), frame, uiwidget::kFOCUS_GROUND_COLOR, pMenu->m_nSpritePriority,
                                 false, 0.0f);
        // Drawn through the control, so that the frame gets the control's layer and not the
        // menu's.
        pFocus->DrawCurveyBox(frame, uiwidget::kFOCUS_FRAME_COLOR);
      }
    }
  }
}

void EWidgetMenu::FocusList(EArray<EWidget*>& out) const {
  EArray<EWidget*> found;
  uiwidget::CollectReachable(this, found);
  // By rows (the top one first), each row from left to right.
  for (int i = 1; i < found.Num(); ++i) {
    EWidget* p = found[i];
    int j = i;
    // An insertion sort: controls that compare as equal keep the order they have in the tree.
    for (; j > 0 && uiwidget::ComesBefore(p, found[j - 1]); --j) found[j] = found[j - 1];
    found[j] = p;
  }
  for (int i = 0; i < found.Num(); ++i) out.AddData(found[i]);
}

// Finds the control that a key step leads to, or nullptr when there is none. Sideways steps stay
// on the row and stop at its ends; up and down steps follow KeyOrder and go round if bRound is
// set. With no start, the step enters at the first or last control.
EWidget* EWidgetMenu::FocusNeighbour(const EWidget* pFrom, int iDx, int iDy, bool bRound) const {
  EArray<EWidget*> list;
  FocusList(list);
  if (iDx != 0) {
    if (!pFrom) return list.Num() ? list[iDx > 0 ? 0 : list.Num() - 1] : nullptr;
    const EVec2 c = uiwidget::Centre(pFrom);
    EWidget* pBest = nullptr;
    float fBestAlong = 0.0f;
    // Sideways: the nearest control of the same row on that side.
    for (int i = 0; i < list.Num(); ++i) {
      const EVec2 w = uiwidget::Centre(list[i]);
      // The distance counted in the asked direction. Going left from x = 100, a control at 60
      // gives 40 and one at 140 gives -40, which is passed over.
      const float fAlong = (w.x - c.x) * (float)iDx;
      if (list[i] == pFrom || !uiwidget::SameRow(c.y, w.y) || fAlong <= 0.0f) continue;
      if (!pBest || fAlong < fBestAlong) {
        pBest = list[i];
        fBestAlong = fAlong;
      }
    }
    return pBest;
  }
  // Up or down: along the menu's key order, one control each way, round
  // from the last to the first.
  EArray<EWidget*> order;
  KeyOrder(list, order);
  if (!order.Num()) return nullptr;
  if (!pFrom) return order[iDy > 0 ? 0 : order.Num() - 1];
  int at = -1;
  for (int i = 0; i < order.Num(); ++i)
    if (order[i] == pFrom) at = i;
  // A control left out of the order (beside the end, on its row) steps as
  // the end does.
  if (at < 0) at = order.Num() - 1;
  if (!bRound && (at + iDy < 0 || at + iDy >= order.Num())) return nullptr;
  // Adding the count keeps the index from going negative: from the first of five, a step up gives
  // (0 - 1 + 5) % 5 = 4, the last.
  return order[(at + iDy + order.Num()) % order.Num()];
}

// Puts the controls in the order the up and down keys follow. m_pKeysEnd comes last, and other
// controls on its row are left out, to be reached by sideways steps.
void EWidgetMenu::KeyOrder(const EArray<EWidget*>& list, EArray<EWidget*>& out) const {
  EWidget* pEnd = nullptr;
  // The end counts just when it is in the list, that is, shown and enabled. Until then the pointer
  // is compared but not used.
  for (int i = 0; i < list.Num(); ++i)
    if (list[i] == m_pKeysEnd) pEnd = list[i];
  const float fEndY = pEnd ? uiwidget::Centre(pEnd).y : 0.0f;
  // The rows above the end's row, in reading order.
  EArray<EWidget*> rest;
  for (int i = 0; i < list.Num(); ++i)
    if (!pEnd || !uiwidget::SameRow(uiwidget::Centre(list[i]).y, fEndY)) rest.AddData(list[i]);
  // A row of one control stands alone; a run of rows of two or more is a
  // block of columns, gone through column by column, each from the top.
  EArray<EWidget*> block;
  auto flush = [&]() {
    // With A and B in one row and C and D right below them, the order becomes A, C, B, D, as long
    // as the two columns do not overlap across.
    EArray<EWidget*> left = block;
    block.Empty();
    while (left.Num()) {
      // The column of the leftmost control left: every control whose span
      // across overlaps the column's.
      int first = 0;
      for (int i = 1; i < left.Num(); ++i)
        if (uiwidget::Span(left[i]).vMin.x < uiwidget::Span(left[first]).vMin.x) first = i;
      EBox2 column = uiwidget::Span(left[first]);
      bool bGrew = true;
      EArray<int> in;
      for (int i = 0; i < left.Num(); ++i) in.AddData(i == first);
      // Each control taken in can widen the column until it touches one passed over before, so the
      // search is repeated until a round adds nothing.
      while (bGrew) {
        bGrew = false;
        for (int i = 0; i < left.Num(); ++i) {
          const EBox2 b = uiwidget::Span(left[i]);
          if (in[i] || b.vMin.x >= column.vMax.x || b.vMax.x <= column.vMin.x) continue;
          in[i] = 1;
          bGrew = true;
          if (b.vMin.x < column.vMin.x) column.vMin.x = b.vMin.x;
          if (b.vMax.x > column.vMax.x) column.vMax.x = b.vMax.x;
        }
      }
      EArray<EWidget*> next;
      // The column goes out in the reading order it came in, so from top to bottom. At least the
      // leftmost control leaves each time, so the loop ends.
      for (int i = 0; i < left.Num(); ++i) (in[i] ? out : next).AddData(left[i]);
      left = next;
    }
  };
  for (int i = 0; i < rest.Num();) {
    int j = i + 1;
    // A row is measured from its first control and not from one neighbour to the next, so small
    // differences in height do not add up along it.
    const float fRowY = uiwidget::Centre(rest[i]).y;
    while (j < rest.Num() && uiwidget::SameRow(uiwidget::Centre(rest[j]).y, fRowY)) ++j;
    if (j - i == 1) {
      // The columns gathered above this lone control must go out before it, or it would jump ahead
      // of them.
      flush();
      out.AddData(rest[i]);
    } else {
      for (int k = i; k < j; ++k) block.AddData(rest[k]);
    }
    i = j;
  }
  flush();
  if (pEnd) out.AddData(pEnd);
}

EWidget* EWidgetMenu::FocusTarget() const {
  EArray<EWidget*> found;
  uiwidget::CollectReachable(this, found);
  const EVec2 vPoint = uiwidget::MousePoint();
  EWidget* pTarget = nullptr;
  // The search goes on after a hit, so where boxes overlap the control latest in the tree wins, a
  // child before its parent.
  for (int i = 0; i < found.Num(); ++i)
    if (found[i]->GetScreenBox().ContainsPoint(vPoint)) pTarget = found[i];
  return pTarget;
}

void EWidgetMenu::FocusOn(EWidget* pWidget) {
  if (!pWidget || !AppInput()) return;
  EVec2 vPoint = uiwidget::Centre(pWidget);
  if (const ESlider* pSlider = dynamic_cast<const ESlider*>(pWidget)) {
    const EBox2& box = pSlider->GetScreenBox();
    // On a slider the pointer goes to the end of the bar, not the middle, so that accept there
    // keeps the value. With a width of 208, an inset of 4 and a value of 0.25 it lands at 54,
    // which CalculateCursorValue turns back into 0.25.
    vPoint.x = box.vMin.x + pSlider->m_fInset + pSlider->GetValue() * (box.Width() - 2.0f * pSlider->m_fInset);
  }
  AppInput()->SetMousePoint(vPoint);
}

void EWidgetMenu::StepFocus(int iDir, bool bRound) {
  // Noted even when the step is then refused, so that a menu still opening puts the pointer on a
  // control once it is ready.
  s_bPointerDriven = false;
  if (!m_bActive || s_pCurrentMenu != this || iDir == 0) return;
  if (EWidget* pNext = FocusNeighbour(FocusTarget(), 0, iDir > 0 ? 1 : -1, bRound)) {
    FocusOn(pNext);
    uiwidget::PlayToggle();
  }
}

void EWidgetMenu::AdjustFocus(int iDir) {
  s_bPointerDriven = false;
  if (!m_bActive || s_pCurrentMenu != this || iDir == 0) return;
  EWidget* pTarget = FocusTarget();
  if (ESlider* pSlider = dynamic_cast<ESlider*>(pTarget)) {
    // SetValue holds the result within 0 and 1, so a step up from 0.98 ends at 1.
    pSlider->SetValue(pSlider->GetValue() + (iDir > 0 ? uiwidget::kSLIDER_KEY_STEP : -uiwidget::kSLIDER_KEY_STEP));
    // The pointer follows the bar. The call after it names EWidget's OnDragged to get past
    // ESlider's own, which would take the value from the pointer again.
    FocusOn(pSlider);
    // The menu takes the new value as it takes a drag of the slider.
    pSlider->EWidget::OnDragged(pSlider);
  } else if (ELeftRightSelector* pSelector = dynamic_cast<ELeftRightSelector*>(pTarget)) {
    // SetIndex stops at the ends and does not go round. The sound is played there too, though the
    // item stays the same.
    pSelector->SetIndex(pSelector->GetIndex() + (iDir > 0 ? 1 : -1));
    uiwidget::PlayToggle();
  } else if (EWidget* pNext = FocusNeighbour(pTarget, iDir > 0 ? 1 : -1, 0)) {
    FocusOn(pNext);
    uiwidget::PlayToggle();
  }
}

// ---- ETextButton ----

ETextButton::ETextButton(const char* szStringCode)
    : m_vShadowColor(cg_vBlack), m_szStringCode(szStringCode), m_pFont(uiwidget::MainFont()), m_bCentered(true) {}

EVec4 ETextButton::ChosenColor() const {
  if (!Enabled()) return s_vDisabledColor;
  return CursorInBounds() ? m_vHighlightColor : m_vColor;
}

void ETextButton::Render() {
  // A disabled text is not drawn at all, and neither is one whose code is still null, as in a new
  // ELabelCheckBox.
  if (!Enabled() || !m_pFont || !m_szStringCode || !AppText()) return;
  EWidget::Render();
  const char* szText = AppText()->LookupLocalizedString(m_szStringCode);
  // When centred, x is the middle of the box and the font spreads the text around it. The baseline
  // is the box's lower edge in both cases.
  const float x = m_bCentered ? m_ScreenBox.vMin.x + m_ScreenBox.Width() * 0.5f : m_ScreenBox.vMin.x;
  const EVec4 vColor = ChosenColor();
  m_pFont->DisplayText2(x, m_ScreenBox.vMax.y, szText, m_bCentered ? kFONTSTYLE_CENTERED : 0, &vColor,
                        &m_vShadowColor, &m_vFontSize, m_nSpritePriority);
}

void ETextButton::SetSizeFromString() {
  if (!m_pFont || !m_szStringCode || !AppText()) return;
  const char* szText = AppText()->LookupLocalizedString(m_szStringCode);
  int ascent = 0, descent = 0;
  m_pFont->GetStringHeight(szText, ascent, descent);
  const float w = (float)m_pFont->TextLength(szText);
  // The height is the ascent alone, because the baseline is the lower edge of the box. The size
  // does not follow later changes: after a new text or font size this must be called again.
  SetSize(EVec2(w * m_vFontSize.x, (float)ascent * m_vFontSize.y));
}

// ---- ECheckBox ----

ECheckBox::ECheckBox() : m_bChecked(false), m_hCheckbox(0), m_hCheck(0), m_vCheckColor(cg_vWhite) {
  m_hCheck = LoadWidgetTexture(uiwidget::kCHECK_TEXTURE);
  m_hCheckbox = LoadWidgetTexture(uiwidget::kCHECKBOX_TEXTURE);
  unsigned w = 0, h = 0;
  uibox::TextureSize(m_hCheckbox, w, h);
  SetSize(EVec2((float)w, (float)h));
}

void ECheckBox::Render() {
  EWidget::Render();
  EASSERT_WARN(m_hCheckbox);
  EASSERT_WARN(m_hCheck);
  const EVec4 vColor = !Enabled() ? s_vDisabledColor : CursorInBounds() ? m_vHighlightColor : m_vColor;
  DrawSpriteInBox(m_hCheckbox, m_ScreenBox, vColor, m_nSpritePriority, false, 0.0f);
  // The check lies on the layer above the box, and its shadow pushes it one higher still.
  if (m_bChecked && Enabled()) DrawSpriteInBox(m_hCheck, m_ScreenBox, m_vCheckColor, m_nSpritePriority + 1, true, 0.0f);
}

void ECheckBox::OnClicked(EWidget* pWidget) {
  // Switched before the click climbs on, so that a menu's handler already reads the new state.
  m_bChecked = !m_bChecked;
  EWidget::OnClicked(pWidget);
}

// ---- ELabelCheckBox ----

ELabelCheckBox::ELabelCheckBox() : m_pCheckBox(new ECheckBox()), m_pTextButton(new ETextButton(nullptr)) {
  AddChild(m_pCheckBox);
  AddChild(m_pTextButton);
  // Equal colours mark the text as a label: it does not light up, and Reachable leaves it out.
  m_pTextButton->m_vHighlightColor = m_pTextButton->m_vColor;
  m_pTextButton->SetCentered(false);
  SetSize(EVec2(120.0f, 32.0f));
}

void ELabelCheckBox::SetSize(const EVec2& vSize) {
  EWidget::SetSize(vSize);
  const float h = m_LocalBox.Height(), w = m_LocalBox.Width();
  if (m_pCheckBox) {
    // The check box is a square as high as the widget, with the label 8 to its right. At 120 by 32
    // the square is 32 wide and the label is 88 by 29, starting at x = 40.
    m_pCheckBox->SetSize(EVec2(h, h));
    m_pCheckBox->SetPos(EVec2(0.0f, 0.0f));
  }
  if (m_pTextButton) {
    m_pTextButton->SetSize(EVec2(w - h, h - 3.0f));
    m_pTextButton->SetPos(EVec2(h + 8.0f, 0.0f));
  }
}

void ELabelCheckBox::OnClicked(EWidget* pWidget) {
  EASSERT_WARN(m_pCheckBox);
  // A click on the inner check box goes up as a click on this widget, so a menu can compare with
  // the widget it made. A click on the label passes unchanged and does not switch the box.
  EWidget::OnClicked(pWidget == m_pCheckBox ? this : pWidget);
}

bool ELabelCheckBox::GetChecked() const {
  EASSERT_WARN(m_pCheckBox);
  return m_pCheckBox && m_pCheckBox->GetChecked();
}

void ELabelCheckBox::SetChecked(bool bChecked) {
  EASSERT_WARN(m_pCheckBox);
  if (m_pCheckBox) m_pCheckBox->SetChecked(bChecked);
}

void ELabelCheckBox::SetStringCode(const char* szStringCode) {
  EASSERT_WARN(m_pTextButton);
  if (m_pTextButton) m_pTextButton->SetStringCode(szStringCode);
}

// ---- EBitmapButton ----

EBitmapButton::EBitmapButton(unsigned hTexture)
    : m_bShadow(true), m_hTexture(hTexture), m_fRotation(0.0f), m_vPressedColor(cg_vWhite) {
  // With both colours white a bitmap counts as an icon, out of the keys' reach. It becomes a
  // button once its highlight colour differs.
  m_vColor = cg_vWhite;
  m_vHighlightColor = cg_vWhite;
  if (m_hTexture) SetSizeFromTexture();
}

void EBitmapButton::SetSizeFromTexture() {
  if (!m_hTexture) return;
  unsigned w = 0, h = 0;
  uibox::TextureSize(m_hTexture, w, h);
  SetSize(EVec2((float)w, (float)h));
}

void EBitmapButton::Render() {
  EWidget::Render();
  if (!m_hTexture) return;
  const EVec4& vColor = !CursorInBounds()                            ? m_vColor
                        : ZARInput_IsInputActive(kINPUT_MOUSE_LEFT) ? m_vPressedColor
                                                                     : m_vHighlightColor;
  DrawSpriteInBox(m_hTexture, m_ScreenBox, vColor, m_nSpritePriority, m_bShadow, m_fRotation);
}

// ---- ESelectorItem ----

ESelectorItem::ESelectorItem(const char* szString, void* pData) : m_szString(nullptr), m_pData(pData) {
  EASSERT_WARN(szString);
  // The item owns its copy of the string and frees it in the destructor. m_pData is a bare pointer
  // that is passed along and never freed here.
  m_szString = StringDuplicate(szString, kMEMTYPE_Misc);
}

ESelectorItem::ESelectorItem(const ESelectorItem& other)
    : m_szString(StringDuplicate(other.m_szString, kMEMTYPE_Misc)), m_pData(other.m_pData) {}

ESelectorItem& ESelectorItem::operator=(const ESelectorItem& other) {
  if (this != &other) {
    // The new copy is made before the old string is freed. Without a copy of its own, each of two
    // items would free the same string.
    char* szCopy = StringDuplicate(other.m_szString, kMEMTYPE_Misc);
    free(m_szString);
    m_szString = szCopy;
    m_pData = other.m_pData;
  }
  return *this;
}

ESelectorItem::~ESelectorItem() { free(m_szString); }

// ---- ELeftRightSelector ----

ELeftRightSelector::ELeftRightSelector()
    : m_hCloud(LoadWidgetTexture(uiwidget::kCLOUD_TEXTURE)),
      m_pRightArrow(nullptr),
      m_pLeftArrow(nullptr),
      m_curIndex(-1),
      m_pFont(uiwidget::MainFont()) {
  const unsigned hArrow = LoadWidgetTexture(uiwidget::kARROW_TEXTURE);
  m_pRightArrow = new EBitmapButton(hArrow);
  // Both arrows use one texture, and the right one is that texture turned round.
  m_pRightArrow->m_fRotation = 180.0f;
  m_pLeftArrow = new EBitmapButton(hArrow);
  for (EBitmapButton* pArrow : {m_pRightArrow, m_pLeftArrow}) {
    pArrow->m_vColor = s_vVorpelDarkGreen;
    pArrow->m_vHighlightColor = s_vVorpelBrightGreen;
    AddChild(pArrow);
  }
}

void ELeftRightSelector::AddItem(const char* szString, void* pData) {
  m_aItems.AddData(ESelectorItem(szString, pData));
  // Each added item sets the choice back to the first, so SetIndex belongs after the last AddItem.
  m_curIndex = 0;
}

void ELeftRightSelector::SetIndex(int iIndex) {
  const int n = m_aItems.Num();
  // An empty selector has index -1. Otherwise the index is held in range: with three items, 5
  // becomes 2 and -4 becomes 0.
  m_curIndex = n == 0 ? -1 : iIndex < 0 ? 0 : iIndex > n - 1 ? n - 1 : iIndex;
}

void ELeftRightSelector::ClearItems() {
  m_aItems.Empty();
  m_curIndex = -1;
}

ESelectorItem* ELeftRightSelector::GetCurItem() {
  if (m_aItems.Num() == 0) return nullptr;
  EASSERT_WARN(m_curIndex < (int)m_aItems.Num());
  if (m_curIndex < 0 || m_curIndex >= m_aItems.Num()) return nullptr;
  // This points into the item array, so it should not be kept across AddItem or ClearItems.
  return &m_aItems[m_curIndex];
}

void ELeftRightSelector::SetEnabled(bool bEnabled) {
  EWidget::SetEnabled(bEnabled);
  if (m_pRightArrow) m_pRightArrow->SetEnabled(bEnabled);
  if (m_pLeftArrow) m_pLeftArrow->SetEnabled(bEnabled);
}

void ELeftRightSelector::SetSize(const EVec2& vSize) {
  EWidget::SetSize(vSize);
  EASSERT_WARN(m_pRightArrow);
  EASSERT_WARN(m_pLeftArrow);
  if (!m_pRightArrow || !m_pLeftArrow) return;
  // The arrows are squares as high as the selector, the left one at its start and the right one at
  // its end. At 200 by 30 the right arrow starts at 170.
  const float h = m_LocalBox.Height();
  m_pRightArrow->SetSize(EVec2(h, h));
  m_pLeftArrow->SetSize(EVec2(h, h));
  m_pRightArrow->SetPos(EVec2(m_LocalBox.Width() - m_pRightArrow->GetSize().x, 0.0f));
}

void ELeftRightSelector::Render() {
  EWidget::Render();
  const EVec4 vColor = !Enabled() ? s_vDisabledColor : CursorInBounds() ? m_vHighlightColor : m_vColor;
  if (ESelectorItem* pItem = GetCurItem()) {
    if (m_pFont) {
      const EVec4 vSecond(m_vColor.x * 0.25f, m_vColor.y * 0.25f, m_vColor.z * 0.25f, m_vColor.w);
      const EVec2 vScale(1.0f, 1.0f);
      // The item's text goes one layer above the cloud, so it stays on top although the cloud is
      // queued after it.
      m_pFont->DisplayText2(m_ScreenBox.vMin.x + m_ScreenBox.Width() * 0.5f, m_ScreenBox.vMax.y, pItem->GetString(),
                            kFONTSTYLE_CENTERED, &vColor, &vSecond, &vScale, m_nSpritePriority + 1);
    }
  }
  if (m_hCloud) {
    const float fLeft = m_pLeftArrow ? m_pLeftArrow->GetSize().x : 0.0f;
    const float fRight = m_pRightArrow ? m_pRightArrow->GetSize().x : 0.0f;
    // The cloud fills the space between the arrows: at 200 by 30 it runs from 30 to 170, and the
    // scaling below makes it 42 high without widening it.
    EBox2 box(EVec2(m_ScreenBox.vMin.x + fLeft, m_ScreenBox.vMin.y), EVec2(m_ScreenBox.vMax.x - fRight, m_ScreenBox.vMax.y));
    ScaleBox(box, EVec2(1.0f, 1.2f));
    DrawSpriteInBox(m_hCloud, box, EVec4(1.0f, 1.0f, 1.0f, 0.5f), m_nSpritePriority, false, 0.0f);
  }
}

void ELeftRightSelector::OnClicked(EWidget* pWidget) {
  const int n = m_aItems.Num();
  if (n == 0) return;
  // A click on an arrow climbs to here, and the arrow that has the pointer gives the direction. At
  // either end the index stays, but the click still goes on to the menu; an empty selector
  // swallows it.
  if (m_pLeftArrow && m_pLeftArrow->CursorInBounds() && m_curIndex > 0) --m_curIndex;
  else if (m_pRightArrow && m_pRightArrow->CursorInBounds() && m_curIndex < n - 1) ++m_curIndex;
  EWidget::OnClicked(pWidget);
}

// ---- ESlider ----

ESlider::ESlider() : m_fValue(0.5f), m_hBar(LoadWidgetTexture(uiwidget::kSLIDER_BAR_TEXTURE)), m_fInset(4.0f) {}

void ESlider::SetValue(float fValue) { m_fValue = fValue < 0.0f ? 0.0f : fValue > 1.0f ? 1.0f : fValue; }

float ESlider::CalculateCursorValue() {
  EASSERT_WARN(CursorInBounds());
  const float fTrack = m_LocalBox.Width() - 2.0f * m_fInset;
  if (fTrack <= 0.0f) return 0.0f;
  // Over the insets at either end this falls below 0 or above 1, and SetValue brings it back into
  // range.
  return (uiwidget::MousePoint().x - m_ScreenBox.vMin.x - m_fInset) / fTrack;
}

void ESlider::OnClicked(EWidget* pWidget) {
  // The value is set before the event climbs, so the menu's handler reads the new one.
  if (pWidget == this) SetValue(CalculateCursorValue());
  EWidget::OnClicked(pWidget);
}

void ESlider::OnDragged(EWidget* pWidget) {
  if (pWidget == this) SetValue(CalculateCursorValue());
  EWidget::OnDragged(pWidget);
}

void ESlider::Render() {
  EWidget::Render();
  const float x0 = m_ScreenBox.vMin.x, y0 = m_ScreenBox.vMin.y, x1 = m_ScreenBox.vMax.x, y1 = m_ScreenBox.vMax.y;
  const float W = m_LocalBox.Width(), H = m_LocalBox.Height();
  if (E2DLinesManager* pLines = uiwidget::Lines()) {
    // The lines manager is shared, so this setting is switched back right after the slider's own
    // lines.
    pLines->SetCenteredCoords(true);
    const EVec3 aPoints[4] = {EVec3(x0 - W * 0.5f, y0 - H, 0.0f), EVec3(x0, y0 + H * 0.5f, 0.0f),
                              EVec3(x1, y0 + H * 0.5f, 0.0f), EVec3(x1 + W * 0.5f, y1 + H, 0.0f)};
    pLines->DrawCurve(aPoints, 4, 20, 0.3f, m_vColor, m_nSpritePriority);
    pLines->DrawLine(EVec2(x0, y0), EVec2(x0, y0 + H), 0.3f, m_vColor, m_nSpritePriority);
    pLines->DrawLine(EVec2(x1, y0), EVec2(x1, y1), 0.3f, m_vColor, m_nSpritePriority);
    pLines->SetCenteredCoords(false);
  }
  ESpriteManager* pSprites = uiwidget::Sprites();
  if (!m_hBar || !pSprites) return;
  unsigned tw = 0, th = 0;
  uibox::TextureSize(m_hBar, tw, th);
  if (!tw || !th) return;
  // The bar is cut off and not squeezed: its frame shows just the first part of the texture. With
  // a width of 208, an inset of 4 and a value of 0.5 it is 100 wide, which is half of a texture
  // 200 wide.
  const float f = m_fValue * (W - 2.0f * m_fInset);
  const EBox2 frame(EVec2(0.0f, 0.0f), EVec2(f / (float)tw, 1.0f));
  const EVec2 vScale(1.0f, H / (float)th);
  pSprites->AddSprite(m_hBar, x0 + m_fInset, y0, m_nSpritePriority + 1, frame, &cg_vWhite, &cg_vZero2, &vScale, 0.0f);
}
