/*
 * Draws the table that shows and changes the live input bindings. The table keeps no copy of its
 * own: each button reads the input layer as it draws, and a captured input is bound there at once.
 * The profile is the fallback: Cancel binds its stored values again, Defaults binds its default
 * values, and only Accept copies the live bindings into it and writes them out. A click arms one
 * button through a flag that all binding buttons share, and the input layer's callback must clear
 * that flag before another can be armed. Scrolling moves the whole grid inside its boundary, one
 * row pitch at a time.
 */
#include "Game/UIPCKeyboardBindings.h"

#include <cstdio>
#include <initializer_list>

#include "Game/GameApp.h"
#include "Game/SaveLoadGame.h"
#include "Game/ScreenOverlays.h"
#include "Game/UIBoxSupport.h"
#include "Game/UIMenuPage.h"
#include "TWGraphics/Color.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"

namespace kbbind {

const char* const kCLOUD_TEXTURE = "WorkResource/Textures/SaylineCloud.dds";
const char* const kKEYBOARD_ICON = "WorkResource/textures/MenuUI/Journal/Options_KeyboardIcon.dds";
const char* const kARROW_TEXTURE = "Workresource\\Textures\\UI\\ArrowSquare.tga";
// Left on each side of the 640 by 480 layout, which makes the menu 560 by 400.
const float kMARGIN = 40.0f;
// The least room between two buttons of the bottom row.
const float kBUTTON_GAP = 16.0f;

// Null while there is no application; the callers then leave the bindings alone or report failure.
ELoadSaveGame* Saves() { return gGameApp ? gGameApp->GetSaveLoadInterface() : nullptr; }
E2DLinesManager* Lines() { return gGameApp ? gGameApp->m_p2DLinesManager : nullptr; }

// The size comes from the string, so a caller that needs the width, as the placing of Cancel does,
// can read it once this returns.
ETextButton* AddTextButton(EWidget* pParent, const char* szCode, const EVec2& vPos) {
  ETextButton* pButton = new ETextButton(szCode);
  pParent->AddChild(pButton);
  pButton->SetPos(vPos);
  pButton->SetSizeFromString();
  return pButton;
}

// Binds, for every action and both shown maps, what the read gives; a read
// that fails leaves that binding as it is.
// The line code that names an input on the page. Most input names are line
// codes already ("/Spacebar/"); the axes' names are bare ("JoyRotZ", as the
// settings files write them) and are looked up as the codes of the same
// name, not shown as raw texts.
const char* InputNameCode(PHYSICAL_INPUT eInput) {
  // A null or empty name goes back as it is, and the button's Render then draws no text.
  const char* szName = ZARInput_GetInputName(eInput);
  if (!szName || !*szName || szName[0] == '/') return szName;
  // One buffer for each input, because the button keeps the returned pointer: with a single shared
  // buffer, two buttons showing different axes would both show the last one asked for. The 32
  // bytes hold a name of up to 29 characters with its two slashes and the terminator.
  static char s_aszCodes[kINPUT_NUMINPUTS][32];
  // The unsigned compare also catches negative values; anything out of range shares slot 0 instead
  // of indexing past the array.
  char* szCode = s_aszCodes[(unsigned)eInput < (unsigned)kINPUT_NUMINPUTS ? eInput : 0];
  snprintf(szCode, sizeof(s_aszCodes[0]), "/%s/", szName);
  return szCode;
}

// The reader is called as read(name, input, alternate) and returns whether it filled in the input.
// It goes straight into the live bindings, so the buttons show the result on their next Render
// without being told.
template <class Read>
void BindFromProfile(Read read) {
  for (int a = 0; a < kACTION_NUMACTIONS; ++a) {
    const GAME_ACTION eAction = (GAME_ACTION)a;
    const char* szName = ZARInput_GetActionName(eAction);
    for (int m = kINPUTMAP_PRIMARY; m <= kINPUTMAP_ALTERNATE; ++m) {
      PHYSICAL_INPUT eInput = kINPUT_NONE;
      if (read(szName, eInput, m == kINPUTMAP_ALTERNATE)) ZARInput_BindAction(eAction, eInput, (INPUT_MAP)m);
    }
  }
}

}  // namespace kbbind

// ---- EKBTextButton ----

bool EKBTextButton::s_bWaitingForKeypress = false;

// There is no string code yet, since Render looks it up each time. The size is only a starting
// value; the grid sets its own.
EKBTextButton::EKBTextButton(GAME_ACTION eAction, INPUT_MAP eMap)
    : ETextButton(nullptr), m_bWaitingForKeypress(false), m_eInputMap(eMap), m_eAction(eAction) {
  SetSize(EVec2(175.0f, 16.0f));
}

// Looks the binding up on every draw, which is how a capture, Defaults or Cancel reaches the page
// without any refresh call. The frame is red on the armed button and green on the one under the
// cursor, but green only while no button is armed, so that during a capture the red frame is the
// only one.
void EKBTextButton::Render() {
  SetStringCode(kbbind::InputNameCode(ZARInput_GetActionBinding(m_eAction, m_eInputMap)));
  EWidget::Render();
  if (m_pFont && m_szStringCode && *m_szStringCode && gGameApp) {
    const EVec4& vColor = CursorInBounds() ? m_vHighlightColor : m_vColor;
    m_pFont->DisplayText2(m_ScreenBox.vMin.x + m_ScreenBox.Width() * 0.5f, m_ScreenBox.vMax.y - 6.0f,
                          gGameApp->LookupLocalizedString(m_szStringCode), kFONTSTYLE_CENTERED, &vColor,
                          &m_vShadowColor, &m_vFontSize, m_nSpritePriority);
  }
  EBox2 frame = m_ScreenBox;
  ScaleBox(frame, EVec2(1.0f, 1.25f));
  const EVec4* pFrameColor = m_bWaitingForKeypress                           ? &cg_vRed
                             : CursorInBounds() && !s_bWaitingForKeypress ? &s_vVorpelBrightGreen
                                                                            : nullptr;
  if (!pFrameColor) return;
  E2DLinesManager* pLines = kbbind::Lines();
  // Switched on for the frame's lines only. It is set back to false, not to its former value, so
  // code drawing lines after this must not count on centred coordinates being left on.
  if (pLines) pLines->SetCenteredCoords(true);
  DrawCurveyBox(frame, *pFrameColor);
  if (pLines) pLines->SetCenteredCoords(false);
}

// Hands the input layer this button as the callback's data, so the button must outlive the
// capture. A click while any button is armed is dropped, which keeps one capture running at a
// time.
void EKBTextButton::OnClicked(EWidget* pWidget) {
  if (s_bWaitingForKeypress) return;
  ETextButton::OnClicked(pWidget);
  ZARInput_GetNextInputPressed(InputPressed, this);
  s_bWaitingForKeypress = true;
  m_bWaitingForKeypress = true;
}

// Expects the shared flag and the button's own flag to be set, as OnClicked leaves them. A missing
// flag is reported, then the binding is made all the same and both flags end up cleared.
void EKBTextButton::BindAction(PHYSICAL_INPUT eInput) {
  if (!s_bWaitingForKeypress)
    g_ErrorManager.ErrorMessage("Source/game/luatest/Game/UIPCKeyboardBindings", __LINE__,
                                "s_bWaitingForKeypress == true", true);
  if (!m_bWaitingForKeypress)
    g_ErrorManager.ErrorMessage("Source/game/luatest/Game/UIPCKeyboardBindings", __LINE__,
                                "m_bWaitingForKeypress == true", true);
  ZARInput_BindAction(m_eAction, eInput, m_eInputMap);
  s_bWaitingForKeypress = false;
  m_bWaitingForKeypress = false;
}

bool EKBTextButton::InputPressed(PHYSICAL_INPUT eInput, bool bPressed, void* pData) {
  EKBTextButton* pButton = static_cast<EKBTextButton*>(pData);
  // Without a button only the shared flag can be cleared. Left set, it would make OnClicked ignore
  // every later click on every binding button.
  if (!pButton) {
    EASSERT_WARN(pData);
    s_bWaitingForKeypress = false;
    return false;
  }
  // The release of the click that armed the button is not a binding.
  if (!bPressed) return true;
  // Escape disarms and leaves the old binding in place, so Escape itself cannot be bound from this
  // page.
  if (eInput == kINPUT_KEY_ESCAPE) {
    s_bWaitingForKeypress = false;
    pButton->m_bWaitingForKeypress = false;
  } else {
    pButton->BindAction(eInput);
  }
  // The capture is over on this path and both flags are clear, whereas the release above returns
  // true with the button still armed.
  return false;
}

// ---- EKBGridBoundary ----

EKBGridBoundary::EKBGridBoundary() : m_hCloud(LoadWidgetTexture(kbbind::kCLOUD_TEXTURE)) {
  // The boxes use the grid's row pitch and the height of its buttons, relative to the boundary:
  // box 0 spans y 0 to 25, box 5 spans 225 to 250, which is just the height the menu gives the
  // boundary. They stay put while the grid moves by whole rows, so whichever rows are in view line
  // up with them.
  for (int k = 0; k < kNUM_BOXES; ++k) {
    const float y = (float)(EKBWidgetGrid::kROW_HEIGHT * k);
    m_aBoxes[k] = EBox2(EVec2(0.0f, y), EVec2(180.0f, y + 25.0f));
  }
}

void EKBGridBoundary::Render() {
  EWidget::Render();
  if (!m_hCloud) return;
  for (const EBox2& box : m_aBoxes) {
    // The stored boxes are relative, so the boundary's screen corner is added to a copy on each
    // draw and the originals stay unchanged.
    EBox2 moved(box.vMin + m_ScreenBox.vMin, box.vMax + m_ScreenBox.vMin);
    ScaleBox(moved, EVec2(1.1f, 1.25f));
    DrawSpriteInBox(m_hCloud, moved, EVec4(1.0f, 1.0f, 1.0f, 0.5f), m_nSpritePriority, false, 0.0f);
  }
}

// ---- EKBWidgetGrid ----

EKBWidgetGrid::EKBWidgetGrid(const EVec2& vSize) : m_nFirstRow(0), m_nMaxFirstRow(kNUM_ROWS - kVISIBLE_ROWS) {
  // The last row adds only its 25 units of height, not a full pitch: 21 rows give 45 * 20 + 25 =
  // 925.
  SetSize(EVec2(vSize.x, (float)(kROW_HEIGHT * (kNUM_ROWS - 1) + 25)));
  SetPos(EVec2(0.0f, 0.0f));
  // The width of each binding column: what is left after the 180 for the names and two gaps of 20,
  // halved. For the menu's width of 520 that is 150, so the primary column runs from 200 to 350
  // and the alternate from 370 to 520.
  const float c = (vSize.x - 180.0f - 40.0f) * 0.5f;
  // The actions' line codes exist once the input layer is up (it names the
  // inputs at the same time); a menu built before that shows no names.
  const bool bInputUp = ZARInput_GetInputName(kINPUT_KEY_ESCAPE) != nullptr;
  for (int i = 0; i < kNUM_ROWS; ++i) {
    // The row number is the action's value, so the rows follow the order of GAME_ACTION and both
    // button arrays can be indexed by action.
    const GAME_ACTION eAction = (GAME_ACTION)i;
    const float y = (float)(kROW_HEIGHT * i);
    ETextButton* pName = new ETextButton(bInputUp ? ZARInput_GetActionStringCode(eAction) : nullptr);
    AddChild(pName);
    pName->SetSize(EVec2(180.0f, 25.0f));
    pName->SetPos(EVec2(0.0f, y - 5.0f));
    // The name is a text button too, but the menu's OnClicked has no case for it; only its
    // highlight colour is changed here.
    pName->m_vHighlightColor = s_vVorpelDarkGreen;
    pName->SetFontSize(EVec2(0.67f, 0.67f));

    EKBTextButton* pPrimary = new EKBTextButton(eAction, kINPUTMAP_PRIMARY);
    AddChild(pPrimary);
    pPrimary->SetSize(EVec2(c, 25.0f));
    pPrimary->SetPos(EVec2(200.0f, y));
    pPrimary->SetFontSize(EVec2(0.9f, 0.9f));
    m_aPrimaryButtons[i] = pPrimary;

    EKBTextButton* pAlternate = new EKBTextButton(eAction, kINPUTMAP_ALTERNATE);
    AddChild(pAlternate);
    pAlternate->SetSize(EVec2(c, 25.0f));
    pAlternate->SetPos(EVec2(c + 200.0f + 20.0f, y));
    pAlternate->SetFontSize(EVec2(0.9f, 0.9f));
    m_aAlternateButtons[i] = pAlternate;
  }
}

// The step is clamped, so a step past either end leaves the row where it was. With 21 rows and 6
// visible the last first row is 15, which puts the grid at y = -675.
void EKBWidgetGrid::ChangeDisplayIndex(int iStep) {
  int iRow = m_nFirstRow + iStep;
  m_nFirstRow = iRow < 0 ? 0 : iRow > m_nMaxFirstRow ? m_nMaxFirstRow : iRow;
  SetPos(EVec2(0.0f, -(float)(kROW_HEIGHT * m_nFirstRow)));
  // The grid hangs under the boundary and the boundary under the menu, hence the parent's parent.
  // Under any other parent the grid still scrolls, only without arrows to update.
  EKeyboardBindingsWidget* pMenu =
      m_pParent ? dynamic_cast<EKeyboardBindingsWidget*>(m_pParent->GetParent()) : nullptr;
  if (!pMenu) return;
  const bool bUp = m_nFirstRow != 0, bDown = m_nFirstRow != m_nMaxFirstRow;
  if (pMenu->m_pUpArrow) {
    pMenu->m_pUpArrow->SetVisible(bUp);
    pMenu->m_pUpArrow->SetEnabled(bUp);
  }
  if (pMenu->m_pDownArrow) {
    pMenu->m_pDownArrow->SetVisible(bDown);
    pMenu->m_pDownArrow->SetEnabled(bDown);
  }
}

// Changes the live bindings only. The stored profile keeps its values until CommitBindings, so
// Cancel still undoes a click on Defaults. Without a save interface each read fails and nothing
// changes.
void EKBWidgetGrid::LoadDefaults() {
  ELoadSaveGame* pSaves = kbbind::Saves();
  kbbind::BindFromProfile([pSaves](const char* szName, PHYSICAL_INPUT& eInput, bool bAlt) {
    return pSaves && pSaves->GetSettingDefault(szName, eInput, bAlt);
  });
}

void EKBWidgetGrid::RestoreBindings() {
  ELoadSaveGame* pSaves = kbbind::Saves();
  kbbind::BindFromProfile([pSaves](const char* szName, PHYSICAL_INPUT& eInput, bool bAlt) {
    return pSaves && pSaves->GetSetting(szName, eInput, bAlt);
  });
}

// Takes the bindings from the input layer, not from the buttons, so it stores whatever is live at
// that moment, for both maps of every action. False means there was no save interface or the write
// failed.
bool EKBWidgetGrid::CommitBindings() {
  ELoadSaveGame* pSaves = kbbind::Saves();
  if (!pSaves) return false;
  for (int a = 0; a < kACTION_NUMACTIONS; ++a) {
    const GAME_ACTION eAction = (GAME_ACTION)a;
    const char* szName = ZARInput_GetActionName(eAction);
    pSaves->SetSetting(szName, ZARInput_GetActionBinding(eAction, kINPUTMAP_PRIMARY), false);
    pSaves->SetSetting(szName, ZARInput_GetActionBinding(eAction, kINPUTMAP_ALTERNATE), true);
  }
  return pSaves->WriteCurrentProfileOptionsToFile(nullptr);
}

// ---- EKeyboardBindingsWidget ----

EKeyboardBindingsWidget::EKeyboardBindingsWidget() {
  const float fMargin = kbbind::kMARGIN;
  SetSize(EVec2(640.0f - 2.0f * fMargin, 480.0f - 2.0f * fMargin));
  SetPos(EVec2(fMargin, fMargin));

  m_pBoundary = new EKBGridBoundary();
  AddChild(m_pBoundary);
  m_pBoundary->SetSize(EVec2(GetSize().x - 40.0f, 250.0f));
  m_pBoundary->SetPos(EVec2(30.0f, 80.0f));

  // The boundary must have its size by now, because the grid works out its column widths from it.
  m_pGrid = new EKBWidgetGrid(m_pBoundary->GetSize());
  m_pBoundary->AddChild(m_pGrid);

  m_pDefaultsButton = kbbind::AddTextButton(this, "/GLPC028TO/", EVec2(175.25f, 357.0f));
  m_pAcceptButton = kbbind::AddTextButton(this, "/GLPC026TO/", EVec2(335.88f, 357.0f));
  m_pKeysEnd = m_pAcceptButton;
  m_pCancelButton = kbbind::AddTextButton(this, "/GLPC027TO/", EVec2(404.38f, 357.0f));
  // A wider "Accept" than the layout leaves room for would run into
  // "Cancel" and share its pointer's box: Cancel keeps a gap after it.
  const float fCancelX = m_pAcceptButton->GetPos().x + m_pAcceptButton->GetSize().x + kbbind::kBUTTON_GAP;
  // With Accept at 335.88 and a gap of 16, Cancel stays at 404.38 while Accept is at most 52.5
  // wide. A width of 60 moves it to 411.88.
  if (m_pCancelButton->GetPos().x < fCancelX) m_pCancelButton->SetPos(EVec2(fCancelX, 357.0f));
  ETextButton* pHeading = kbbind::AddTextButton(this, "/GLPC036TO/", EVec2(253.0f, 24.0f));
  pHeading->m_vHighlightColor = s_vVorpelDarkGreen;

  EBitmapButton* pIcon = new EBitmapButton(LoadWidgetTexture(kbbind::kKEYBOARD_ICON));
  AddChild(pIcon);
  pIcon->SetPos(EVec2(177.0f, 2.0f));

  const unsigned hArrow = LoadWidgetTexture(kbbind::kARROW_TEXTURE);
  m_pUpArrow = new EBitmapButton(hArrow);
  m_pDownArrow = new EBitmapButton(hArrow);
  for (EBitmapButton* pArrow : {m_pUpArrow, m_pDownArrow}) {
    pArrow->m_vColor = s_vVorpelDarkGreen;
    pArrow->m_vHighlightColor = s_vVorpelBrightGreen;
    AddChild(pArrow);
  }
  m_pUpArrow->m_fRotation = 90.0f;
  m_pUpArrow->SetPos(EVec2(112.0f, 34.0f));
  // The grid starts at its first row, so there is nothing to scroll up to until ChangeDisplayIndex
  // has moved it.
  m_pUpArrow->SetEnabled(false);
  m_pDownArrow->m_fRotation = -90.0f;
  m_pDownArrow->SetPos(EVec2(107.0f, 350.0f));
}

void EKeyboardBindingsWidget::OnClicked(EWidget* pWidget) {
  if (pWidget == m_pCancelButton) {
    // Captured inputs and Defaults are live already, so cancelling has to bind the stored values
    // again before closing.
    m_pGrid->RestoreBindings();
    Close(true);
  } else if (pWidget == m_pDefaultsButton) {
    m_pGrid->LoadDefaults();
  } else if (pWidget == m_pAcceptButton) {
    m_pGrid->CommitBindings();
    Close(true);
  } else if (pWidget == m_pUpArrow) {
    m_pGrid->ChangeDisplayIndex(-1);
  } else if (pWidget == m_pDownArrow) {
    m_pGrid->ChangeDisplayIndex(1);
  }
}

// Draws the widgets, then moves the background sheet along its opening or closing curve. The time
// is a fraction of kANIM_MS held at 1: 300 ms gives 0.5, and an opening sheet is then turned by
// -90 degrees on its way from -180 to 0.
void EKeyboardBindingsWidget::Render() {
  EWidget::Render();
  m_fElapsedMS += gGameApp ? gGameApp->GetRealDeltaTimeMS() : 0.0f;
  float t = m_fElapsedMS / (float)kANIM_MS;
  if (t > 1.0f) t = 1.0f;
  // The menu becomes active only when the opening movement is complete, and it is inactive through
  // the whole of closing.
  m_bActive = m_bOpening && t == 1.0f;

  const EVec2 vSheet(640.0f, 520.0f);
  const EVec2 vHome((640.0f - vSheet.x) * 0.5f, (480.0f - vSheet.y) * 0.5f);
  EVec2 p;
  float fAngle;
  if (m_bOpening) {
    p = Menu_bezier(t, EVec2(-100.0f, 950.0f), EVec2(-300.0f, 760.0f), EVec2(-200.0f, 680.0f), vHome);
    fAngle = 180.0f * t - 180.0f;
  } else {
    p = Menu_bezier(t, vHome, EVec2(160.0f, 580.0f), EVec2(80.0f, 660.0f), EVec2(120.0f, 850.0f));
    fAngle = 180.0f - 180.0f * t;
  }
  ESpriteManager* pSprites = gGameApp ? gGameApp->m_pSpriteManager : nullptr;
  unsigned tw = 0, th = 0;
  uibox::TextureSize(m_hBackground, tw, th);
  // The size is checked as well as the handle, since the scale below divides by it.
  if (m_hBackground && pSprites && tw && th) {
    const EVec2 vScale(vSheet.x / (float)tw, vSheet.y / (float)th);
    const EVec2 vPivot((float)tw * 0.5f, (float)th * 0.5f);
    // (a layer below the menu's, as every menu's sheet)
    pSprites->AddSprite(m_hBackground, p.x + (float)tw * vScale.x / 3.5f, p.y + (float)th * 0.5f, m_nSpritePriority - 1,
                        cg_TexFrameFlipY, &cg_vWhite, &vPivot, &vScale, fAngle);
  }
  // Closing finishes on the first frame that reaches the end of the curve, after that frame has
  // been drawn.
  if (!m_bOpening && t == 1.0f) FinishClosing();
}
