/*
 * Shows modal message boxes kept in a fixed pool, of which one, the current box, is drawn and
 * given input. A new box becomes current at once, and the ones before it wait in the pool until it
 * is deleted. A box flies in, takes input once it has arrived, and on a closing press flies out;
 * its result is set only when that flight ends, except for boxes that report the button itself.
 * The caller polls GetMsgBoxResult with the id, and that call also frees a finished current box.
 * Boxes with a poll function end when the function answers true.
 */
#include "Game/UIMessageBox.h"

#include <cstdio>
#include <cstring>

#include "DirectX/SDLInput.h"
#include "Game/AppInput.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppText.h"
#include "Game/FrameClock.h"
#include "Game/UIBoxSupport.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMenu.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/DataArray.h"
#include "VERirezo/Font.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace msgbox {

const int kCUE_MENU_LETTER_TOGGLE = 34;
const float kTEXT_SCALE = 0.9f;
const float kWRAP_WIDTH = 380.0f;
const float kLINE_STEP = 30.0f;
const int kCHOICE_TEXT_MAX = 49;
const char* const kGRAPH_PAPER = "WorkResource\\Textures\\MenuUI\\Journal\\GraphPaper.tga";

using uibox::BubbleMoving;
using uibox::CopyText;
using uibox::DebugPageShowing;
using uibox::InGameMenuActive;
using uibox::Menu;
using uibox::RenderHandle;
using uibox::Sound;
using uibox::TextureSize;

void PlayCue(unsigned uCue) {
  if (ESoundManager* pSound = Sound()) pSound->PlaySoundCue(uCue, 0, false);
}
void PlayNamedCue(const char* szName) {
  if (ESoundManager* pSound = Sound()) pSound->PlaySoundCue(pSound->GetSoundCue(szName), 0, false);
}
// Without a clock this is 0, so a box's flight stands still and it never takes input.
float RealMs() { return AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f; }

}  // namespace msgbox

// ---- EMessageBox ----

void EMessageBox::StartUp() {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  m_idBackground = pTextures ? pTextures->AddTexture(msgbox::kGRAPH_PAPER, 1, nullptr) : 0;
  // Clears the text, so StartUp has to run before ShowMessage. The font must be set by then too,
  // as ShowMessage wraps and measures with it.
  resetVars();
  m_pFont = AppText() ? AppText()->GetFont(1) : nullptr;
  m_vScale = EVec2(msgbox::kTEXT_SCALE, msgbox::kTEXT_SCALE);
}

// Leaves the result, flags, choice count and progress alone; ShowMessage and AddMessageBox set
// those.
void EMessageBox::resetVars() {
  m_szText[0] = '\0';
  m_iSelection = 0;
  m_fTextHeight = 0.0f;
  m_fTextWidth = 0.0f;
  m_fAnimTime = 0.0f;
  m_bOpening = true;
}

void EMessageBox::ShowMessage(const char* szText, unsigned uFlags) {
  msgbox::CopyText(m_szText, sizeof(m_szText), szText);
  // Two choices win over button reporting: with both flags given, the box answers with the chosen
  // row and not with the button.
  if (uFlags & kFLAG_TWO_CHOICES) uFlags &= ~(unsigned)kFLAG_BUTTON_REPORT;
  m_uFlags = uFlags;
  m_iResult = EMessageBoxManager::kRESULT_NONE;
  if (uFlags & kFLAG_TWO_CHOICES) m_iNumChoices = 2;
  else if ((uFlags & kFLAG_ACKNOWLEDGE) && !(uFlags & kFLAG_BUTTON_REPORT)) m_iNumChoices = 1;
  else m_iNumChoices = 0;
  m_aLines.Empty();
  m_fTextWidth = m_pFont ? m_pFont->WordWrap(m_szText, msgbox::kWRAP_WIDTH, m_aLines, msgbox::kTEXT_SCALE) : 0.0f;
  m_fTextHeight = 0.0f;
  // Height runs from the top of the first line to the bottom of the last. Three lines with an
  // ascent of 20 and a descent of 5 give 18 + 60 + 4.5 = 82.5. Without a font or lines it stays 0.
  if (m_pFont && m_aLines.Num() > 0) {
    int ascent = 0, descent = 0, unused = 0;
    m_pFont->GetStringHeight(*m_aLines[0], ascent, unused);
    m_pFont->GetStringHeight(*m_aLines[m_aLines.Num() - 1], unused, descent);
    m_fTextHeight = (float)ascent * msgbox::kTEXT_SCALE + msgbox::kLINE_STEP * (float)(m_aLines.Num() - 1) + (float)descent * msgbox::kTEXT_SCALE;
  }
}

void EMessageBox::IncrementMenuSelectionRow() {
  // Stops at the last choice without a sound. With one choice or none the selection cannot move at
  // all.
  if (m_iSelection >= m_iNumChoices - 1) return;
  ++m_iSelection;
  msgbox::PlayCue(AppManagers() ? AppManagers()->m_auStartupSoundCues[msgbox::kCUE_MENU_LETTER_TOGGLE] : 0);
}

void EMessageBox::DecrementMenuSelectionRow() {
  if (m_iSelection <= 0) return;
  --m_iSelection;
  msgbox::PlayCue(AppManagers() ? AppManagers()->m_auStartupSoundCues[msgbox::kCUE_MENU_LETTER_TOGGLE] : 0);
}

// Only starts the flight out. Render sets the result through ItemSelected when the flight is over,
// so a caller that polls sees kRESULT_NONE until then.
void EMessageBox::Cancel() {
  m_fAnimTime = 0.0f;
  m_bOpening = false;
  msgbox::PlayNamedCue("JournalDown");
}

void EMessageBox::ItemSelected() {
  if (m_uFlags & kFLAG_TWO_CHOICES) {
    // The result is the row itself: 0 for the first choice, 1 for the second. A selection outside
    // the two leaves the result as it was.
    if (m_iSelection == 0 || m_iSelection == 1) m_iResult = m_iSelection;
  } else if (m_uFlags & (kFLAG_ACKNOWLEDGE | kFLAG_JOURNAL_ONLY)) {
    m_iResult = EMessageBoxManager::kRESULT_OK;
  }
}

void EMessageBox::Handle_controls(Input* in) {
  // Progress is below 1 during both flights, so presses made while the paper moves are dropped.
  if (!in || m_fProgress != 1.0f) return;
  if (EUIMenu* pMenu = msgbox::Menu()) {
    // The menu's lockout is counted down here as well, and what is left of it blocks the direction
    // keys too. With 100 ms left and a 16 ms frame, 84 ms stay and the frame's input is ignored.
    float fLockout = pMenu->GetAcceptLockout() - msgbox::RealMs();
    if (fLockout < 0.0f) fLockout = 0.0f;
    pMenu->SetAcceptLockout(fLockout);
    if (fLockout > 0.0f) return;
  }
  // The hat counts hundredths of a degree clockwise from up, so 18000 is down and 0 is up. A held
  // direction steps on every frame, which needs no repeat timer because there are at most two rows
  // and the ends stop it.
  if (in->m_nMoveY > 25 || in->m_aPOV[0] == 18000) IncrementMenuSelectionRow();
  else if (in->m_nMoveY < -25 || in->m_aPOV[0] == 0) DecrementMenuSelectionRow();

  // The flags are compared whole here, not bit by bit: a box with one of these flags and any other
  // besides falls through to the B and A handling.
  if (m_uFlags == kFLAG_JOURNAL_ONLY) {
    if (in->m_aButtonPressed[kBUTTON_START]) Cancel();
  } else if (m_uFlags == kFLAG_BUTTON_REPORT) {
    // The result is set at once, with no flight out. When several buttons are pressed in one
    // frame, the first in the order A, B, X, Y counts.
    if (in->m_aButtonPressed[kBUTTON_A]) m_iResult = 3;
    else if (in->m_aButtonPressed[kBUTTON_B]) m_iResult = 4;
    else if (in->m_aButtonPressed[kBUTTON_X]) m_iResult = 5;
    else if (in->m_aButtonPressed[kBUTTON_Y]) m_iResult = 6;
  } else if (in->m_aButtonPressed[kBUTTON_B]) {
    // B picks the last choice, row 1 of two, while A keeps the selected row. B is tested first and
    // wins when both are pressed.
    m_iSelection = m_iNumChoices - 1;
    Cancel();
  } else if (in->m_aButtonPressed[kBUTTON_A]) {
    Cancel();
  }
}

// vPosition is the resting place on the way in and this frame's position on the way out, as the
// curve runs towards it when opening and away from it when closing. The returned t is 1 once the
// flight is over and stays there, since the timer is held at kANIM_MS.
float EMessageBox::RenderGraphPaperBackground(EVec2 vSize, EVec2& vPosition, float& fRotation, EVec2& vCorner,
                                              unsigned uLayer, bool bOpening, bool bCentre) {
  m_fAnimTime += msgbox::RealMs();
  float t = m_fAnimTime / (float)kANIM_MS;
  if (t > 1.0f) {
    t = 1.0f;
    m_fAnimTime = (float)kANIM_MS;
  }
  EVec2 vPoint;
  if (bOpening) {
    vPoint = Menu_bezier(t, EVec2(300.0f, 650.0f), EVec2(80.0f, 460.0f), EVec2(120.0f, 380.0f), vPosition);
    fRotation = 180.0f * t - 180.0f;
  } else {
    vPoint = Menu_bezier(t, vPosition, EVec2(160.0f, 380.0f), EVec2(80.0f, 460.0f), EVec2(120.0f, 650.0f));
    fRotation = 180.0f - 180.0f * t;
  }
  const unsigned hTexture = msgbox::RenderHandle(m_idBackground);
  unsigned w = 0, h = 0;
  msgbox::TextureSize(hTexture, w, h);
  const EVec2 vCentre(w * 0.5f, h * 0.5f);
  const EVec2 vScale(w ? vSize.x / (float)w : 1.0f, h ? vSize.y / (float)h : 1.0f);
  if (bCentre) vPoint = EVec2(vPoint.x - vCentre.x, vPoint.y - vCentre.y);
  if (hTexture && AppManagers() && AppManagers()->m_pSpriteManager) {
    // The paper tinted a deep blue, under which the light green letters
    // read: the journal's paper is a pale cream, and at the half-bright
    // blue of (0.5, 0.7, 1.0) the letters stood at 2 to 1 against it.
    const EVec4 vPaper(0.25f, 0.35f, 0.5f, 1.0f), vShadow(0.0f, 0.0f, 0.0f, 1.0f);
    AppManagers()->m_pSpriteManager->AddSprite(hTexture, vPoint.x, vPoint.y, uLayer, cg_TexFrameFlipY, &vPaper,
                                               &vCentre, &vScale, fRotation);
    // The shadow is the same sheet in black, 4 lower and one layer beneath, so only its rim shows.
    AppManagers()->m_pSpriteManager->AddSprite(hTexture, vPoint.x, vPoint.y + 4.0f, uLayer - 1, cg_TexFrameFlipY,
                                          &vShadow, &vCentre, &vScale, fRotation);
  }
  vPosition = vPoint;
  vCorner = EVec2(vPoint.x + vCentre.x, vPoint.y + vCentre.y);
  return t;
}

void EMessageBox::Render(unsigned uLayer) {
  if (AppInput()) AppInput()->KillRumble();
  float H = m_fTextHeight;
  // Room for the rows drawn below the text: the second of two choices stands 75 under the last
  // line, a single one 30. A text height of 100 with two choices makes H 175 and the paper about
  // 244 high.
  if (m_uFlags & kFLAG_TWO_CHOICES) H += 75.0f;
  else if (m_uFlags & kFLAG_ACKNOWLEDGE) H += 45.0f;
  const EVec2 vSize(m_fTextWidth + 95.0f, H + 77.0f * msgbox::kTEXT_SCALE);
  // Set afresh on each frame because the call below overwrites it.
  EVec2 vPosition(320.0f, 250.0f), vCorner;
  float fRotation = 0.0f;
  m_fProgress = RenderGraphPaperBackground(vSize, vPosition, fRotation, vCorner, uLayer, m_bOpening, true);
  if (m_fProgress < 1.0f) return;
  // The flight out has ended: the result is set and nothing more is drawn. The box stays in the
  // pool, and this repeats each frame with the same outcome, until its result is collected or it
  // is deleted.
  if (!m_bOpening) {
    ItemSelected();
    return;
  }
  if (!m_pFont) return;

  unsigned w = 0, h = 0;
  msgbox::TextureSize(msgbox::RenderHandle(m_idBackground), w, h);
  const EVec4 vColour(138.0f / 255.0f, 236.0f / 255.0f, 98.0f / 255.0f, 1.0f), vShadow(0.0f, 0.0f, 0.0f, 1.0f);
  const float x = 197.0f + (float)w * 0.5f - m_fTextWidth * 0.5f;
  float y = 266.0f - H * 0.5f;
  for (int i = 0; i < m_aLines.Num(); ++i) {
    if (i) y += msgbox::kLINE_STEP;
    m_pFont->DisplayText2(x, y, *m_aLines[i], 0, &vColour, &vShadow, &m_vScale, uLayer + 1);
  }

  // The choices under the text, each a mouse target writing its index into
  // the selection.
  // Where each choice's letters stand as the font drew them.
  EBox2 aText[2] = {EBox2(EVec2(0.0f, 0.0f), EVec2(0.0f, 0.0f)), EBox2(EVec2(0.0f, 0.0f), EVec2(0.0f, 0.0f))};
  auto drawChoice = [&](int i, const char* szCode, float fY) {
    char szChoice[msgbox::kCHOICE_TEXT_MAX + 1];
    msgbox::CopyText(szChoice, sizeof(szChoice), AppText() ? AppText()->LookupLocalizedString(szCode) : szCode);
    // Moving the pointer off a choice does not clear the selection, so the row last pointed at
    // stays chosen for the A button.
    EMenuBox box(&m_iSelection, i, true, false, nullptr);
    m_pFont->DisplayText2(320.0f, fY, szChoice, kFONTSTYLE_CENTERED, &vColour, &vShadow, &m_vScale, uLayer + 1, 0.0f,
                          false, nullptr, 0.0f, &box);
    aText[i] = box.m_Box;
  };
  bool bChoices = false;
  if (m_uFlags & kFLAG_TWO_CHOICES) {
    drawChoice(0, "/GLZD383TO/", y + 45.0f);
    drawChoice(1, "/GLZD384TO/", y + 75.0f);
    bChoices = true;
  } else if ((m_uFlags & kFLAG_ACKNOWLEDGE) && !(m_uFlags & kFLAG_BUTTON_REPORT)) {
    drawChoice(0, "/GLZD325TO/", y + 30.0f);
    bChoices = true;
  }
  // aText has two entries, so a selection outside them must not reach the frame below.
  if (bChoices && m_iSelection >= 0 && m_iSelection < 2) {
    EInGamePage* pJournal = msgbox::Menu() ? msgbox::Menu()->GetInGameMenu() : nullptr;
    // Round the choice's letters with a margin: placed by fixed offsets
    // from its centre and line it ran through the font's letters (a frame
    // left of "Yes" and above it, cutting it).
    const EBox2& text = aText[m_iSelection];
    E2DLinesManager* pLines = AppManagers() ? AppManagers()->m_p2DLinesManager : nullptr;
    // Centred coordinates are wanted for this frame only. They are switched off afterwards, not
    // put back to what they were.
    if (pJournal && pLines) pLines->SetCenteredCoords(true);
    // The margin is 10 at the sides and 6 above and below: letters from (300, 350) to (340, 370)
    // get a frame at (290, 344), 60 wide and 32 high. The frame is drawn by the journal page, so
    // without that page there is none.
    if (pJournal)
      pJournal->DrawFlashingBox(text.vMin - EVec2(10.0f, 6.0f), EVec2(text.Width() + 20.0f, text.Height() + 12.0f),
                                uLayer + 5);
    if (pJournal && pLines) pLines->SetCenteredCoords(false);
  }
}

// ---- EMessageBoxManager ----

EMessageBoxManager::EMessageBoxManager() : m_pBoxes(nullptr), m_uCurrentId(0), m_bQuiet(false), m_bPausedSound(false) {
  // The pool is built in malloc memory, so the destructor has to run its destructor by hand and
  // then free it; delete would not match.
  void* pMemory = malloc(sizeof(EDataArray<EMessageBox>));
  m_pBoxes = new (pMemory) EDataArray<EMessageBox>("Message box's", kMAX_BOXES, 0, kMEMTYPE_UI);
}

EMessageBoxManager::~EMessageBoxManager() {
  m_pBoxes->~EDataArray<EMessageBox>();
  free(m_pBoxes);
}

bool EMessageBoxManager::IsMessageBoxActive() const { return m_pBoxes->GetNumUsed() > 0; }

EMessageBox* EMessageBoxManager::GetBox(uint32_t id) const {
  // Ids that no pool slot can have (-1 among them) name no box.
  if (!id || EDataArray<EMessageBox>::GetIndexFromDataId(id) >= m_pBoxes->GetAllocCount()) return nullptr;
  return m_pBoxes->ElementTryToGet(id);
}

// Walks the pool in slot order up to the current box. pPrevious becomes the last used slot before
// the current box, not before the box asked for: with slots 0, 1 and 3 in use and 3 current, it is
// the box in slot 1. DeleteMessageBox uses it only when the current box goes.
EMessageBox* EMessageBoxManager::find(uint32_t id, EMessageBox*& pPrevious) const {
  pPrevious = nullptr;
  EMessageBox* pFound = nullptr;
  for (int i = 0; i <= m_pBoxes->GetHighestUsed(); ++i) {
    EMessageBox* p = &(*m_pBoxes)[i];
    if (!EDataArray<EMessageBox>::ElementIsUsed(p)) continue;
    if (p->m_id == m_uCurrentId) {
      if (p->m_id == id) pFound = p;
      break;
    }
    pPrevious = p;
  }
  // Reached for a box other than the current one, or for an id that names no box, which gives
  // null.
  if (!pFound) pFound = GetBox(id);
  return pFound;
}

uint32_t EMessageBoxManager::AddMessageBox(const char* szText, unsigned uFlags, PollFn pfnPoll, bool bQuiet) {
  const EDataId id = m_pBoxes->ElementNew();
  // The pool is full: no box is shown and the current one stays. GetBox turns this id away, so
  // polling it answers kRESULT_NONE.
  if (!id) return kINVALID_ID;
  EMessageBox* pBox = m_pBoxes->ElementGet(id);
  m_bQuiet = bQuiet;
  if (AppRenderState()) {
    if (!msgbox::InGameMenuActive() || msgbox::DebugPageShowing()) AppRenderState()->m_bCopyFrameBuffer = true;
    // A moving bubble overrides the line above and keeps the frame buffer from being copied.
    if (msgbox::BubbleMoving()) AppRenderState()->m_bCopyFrameBuffer = false;
  }
  m_uCurrentId = id;
  // resetVars does not cover these fields, so they are set here before the slot is used. Progress
  // 0 keeps input out until Render has run the flight in.
  pBox->m_pfnPoll = nullptr;
  pBox->m_fProgress = 0.0f;
  pBox->m_iNumChoices = 0;
  pBox->m_uFlags = 0;
  pBox->m_pFont = nullptr;
  pBox->StartUp();
  pBox->ShowMessage(szText, uFlags);
  pBox->m_pfnPoll = pfnPoll;
  if (!bQuiet) {
    if (!msgbox::InGameMenuActive()) {
      if (ESoundManager* pSound = msgbox::Sound()) pSound->PauseNonMenu();
      // Stays set until the pool is empty, even if a quiet box is added later, so DeleteMessageBox
      // knows that the sound has to be resumed.
      m_bPausedSound = true;
    }
    msgbox::PlayNamedCue("JournalUp");
  }
  return id;
}

void EMessageBoxManager::DeleteMessageBox(EMessageBox* pBox, EMessageBox* pPrevious) {
  if (!pBox) return;
  // Read before the delete, while the slot still holds its id.
  const bool bWasCurrent = pBox->m_id == m_uCurrentId;
  m_pBoxes->ElementDelete(pBox);
  if (bWasCurrent) {
    if (pPrevious && EDataArray<EMessageBox>::ElementIsUsed(pPrevious)) {
      m_uCurrentId = pPrevious->m_id;
    } else {
      // No used slot lies before the deleted box, so the highest one left takes over. With slots 0
      // and 2 in use and 0 deleted, the box in slot 2 becomes current; with none left the id is 0.
      const int iHighest = m_pBoxes->GetHighestUsed();
      m_uCurrentId = iHighest >= 0 ? (*m_pBoxes)[iHighest].m_id : 0;
    }
  }
  if (m_pBoxes->GetNumUsed() == 0) {
    // Any box since the pool was last empty that paused the sound has it
    // resumed now, whatever the quiet flag of the newest box.
    if (m_bPausedSound && !msgbox::InGameMenuActive() && !msgbox::BubbleMoving()) {
      if (ESoundManager* pSound = msgbox::Sound()) pSound->ResumeNonMenu();
    }
    m_bPausedSound = false;
    m_uCurrentId = 0;
  }
}

// Meant to be called repeatedly until it answers something other than kRESULT_NONE. That answer
// comes once for the current box, as the box is deleted with it; a box beneath the current one
// keeps its result and stays. An unknown id also answers kRESULT_NONE, the same as a box still
// open. szText, if given, must hold kTEXT_SIZE characters.
int EMessageBoxManager::GetMsgBoxResult(uint32_t id, char* szText) {
  EMessageBox* pPrevious = nullptr;
  EMessageBox* pBox = id ? find(id, pPrevious) : nullptr;
  if (!pBox) return kRESULT_NONE;
  if (szText) msgbox::CopyText(szText, EMessageBox::kTEXT_SIZE, pBox->m_szText);
  // Text and result are taken out before the delete gives the slot back.
  const int iResult = pBox->m_iResult;
  if (pBox->m_id == m_uCurrentId && iResult != kRESULT_NONE) DeleteMessageBox(pBox, pPrevious);
  return iResult;
}

// Takes the box away at once, with no flight out, closing sound or result.
void EMessageBoxManager::DeleteMessageBoxId(uint32_t id) {
  EMessageBox* pPrevious = nullptr;
  EMessageBox* pBox = id ? find(id, pPrevious) : nullptr;
  // A box under the current one goes without changing which is current.
  if (pBox) DeleteMessageBox(pBox, pPrevious);
}

void EMessageBoxManager::Handle_controls(Input* pInput) {
  EMessageBox* pPrevious = nullptr;
  EMessageBox* pBox = m_uCurrentId ? find(m_uCurrentId, pPrevious) : nullptr;
  if (!pBox) return;
  // A box with a poll function gets no buttons. It goes as soon as the function answers true and
  // leaves no result, so a later GetMsgBoxResult for its id answers kRESULT_NONE.
  if (pBox->m_pfnPoll) {
    if (pBox->m_pfnPoll()) DeleteMessageBox(pBox, pPrevious);
    return;
  }
  pBox->Handle_controls(pInput);
}

void EMessageBoxManager::RenderAll() {
  // Id 0 gives no box, so nothing is drawn when the pool is empty. From layer 102 the shadow lies
  // on 101, the text on 103 and the selection frame on 107.
  if (EMessageBox* pBox = GetBox(m_uCurrentId)) pBox->Render(102);
}
