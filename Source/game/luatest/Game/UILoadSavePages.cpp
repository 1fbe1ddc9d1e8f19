/*
 * Draws the load and save lists and turns a confirmed choice into a load, a save or a deletion
 * through the save interface. The work is spread over frames: ItemSelected or ConfirmDelSavedGame
 * opens a question box and keeps its id, and DrawMenu polls that id in later frames and acts on
 * the answer. DrawMenu also hands m_iMouseOverIndex to the menu boxes it draws with, and
 * ItemSelected reads that index to interpret a click, so the item numbers in both must agree.
 * StartUp has to come first, because it fetches the font without which DrawMenu stops after the
 * background.
 */
#include "Game/UILoadSavePages.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "DirectX/SDLInput.h"
#include "Game/AppControls.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/FrameClock.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/TextureManager.h"

namespace loadsave {

const int kCUE_MENU_LETTER_TOGGLE = 34;
const unsigned kLAYER = 55;
// Distance in y between two wrapped lines of one slot.
const float kLINE_STEP = 20.0f;
// The room the selection's frame leaves round the slot's letters.
const float kFRAME_MARGIN_X = 10.0f, kFRAME_MARGIN_Y = 4.0f;
const uint32_t kNO_BOX = EMessageBoxManager::kINVALID_ID;

// These lookups give null, 0 or false while the object behind them does not exist, so callers test
// the one result instead of the whole chain.
ELoadSaveGame* Saves() { return AppManagers() ? AppManagers()->GetSaveLoadInterface() : nullptr; }
EUIMenu* Menu() { return AppManagers() ? AppManagers()->GetUIMenu() : nullptr; }
EInGamePage* Journal() { return Menu() ? Menu()->GetInGameMenu() : nullptr; }
EMessageBoxManager* Boxes() { return AppManagers() ? AppManagers()->m_pMessageBoxManager : nullptr; }
ESoundManager* Sound() { return AppManagers() ? AppManagers()->m_pSoundManager : nullptr; }
int Language() { return AppLevel() ? (int)AppLevel()->GetLanguage() : 0; }
// Decides by the type of the current control handler. In this state the load page loads without a
// question and returns to the game when it has closed.
bool FrontEnd() { return AppControls() && AppControls()->GetControlHandlerType() == kCONTROL_PROFILE; }
EVec4 Rgb(int r, int g, int b) { return EVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }
const EVec4 kBLACK(0.0f, 0.0f, 0.0f, 1.0f);

// Cuts text that is too long and always terminates it; a null text gives an empty string.
void CopyText(char* pOut, size_t max, const char* szText) { snprintf(pOut, max, "%s", szText ? szText : ""); }
// Without a text manager the code itself is shown in place of its translation.
void Localised(char* pOut, size_t max, const char* szCode) {
  CopyText(pOut, max, AppText() ? AppText()->LookupLocalizedString(szCode) : szCode);
}

void PlayMenuCue() {
  if (ESoundManager* pSound = Sound())
    pSound->PlaySoundCue(AppManagers()->m_auStartupSoundCues[kCUE_MENU_LETTER_TOGGLE], 0, false);
}
void PlayNamedCue(const char* szName) {
  if (ESoundManager* pSound = Sound()) pSound->PlaySoundCue(pSound->GetSoundCue(szName), 0, false);
}

// An integer of the "Global" script's table; 0 when it or the value is missing.
int GlobalInt(const char* szPath) {
  EScriptObject* pGlobal = AppManagers() ? AppManagers()->GetScriptVM()->FindScriptByName("Global") : nullptr;
  int iValue = 0;
  // A missing value reads the same as a stored 0, so the save page treats an absent flag as not
  // set.
  if (!pGlobal || !pGlobal->GetTableValue(szPath, iValue)) return 0;
  return iValue;
}

ESavedGameInfo* SlotInfo(int slot) { return Saves() ? Saves()->GetCurrentProfileGameInfo(slot) : nullptr; }
// A slot for which no info can be fetched counts as unused.
bool SlotUsed(int slot) {
  ESavedGameInfo* pInfo = SlotInfo(slot);
  return pInfo && pInfo->m_bUsed;
}

// A yes/no question; kNO_BOX when no box could open.
uint32_t Ask(const char* szCode) {
  EMessageBoxManager* pBoxes = Boxes();
  if (!pBoxes) return kNO_BOX;
  char szText[EMessageBox::kTEXT_SIZE];
  // The box receives the localised text, and the save page later compares that text to tell its
  // two questions apart.
  Localised(szText, sizeof(szText), szCode);
  return pBoxes->AddMessageBox(szText, EMessageBox::kFLAG_TWO_CHOICES, nullptr, false);
}

// The slot's text as the lists show it: the description (or the empty
// slot's text) broken into two lines at its first "-" (in German at the
// second one, when there is one, so that a hyphenated title stays whole).
void SlotText(int slot, char* pOut, size_t max) {
  ESavedGameInfo* pInfo = SlotInfo(slot);
  char szText[255];
  if (pInfo && pInfo->m_szDescription[0]) CopyText(szText, sizeof(szText), pInfo->m_szDescription);
  else Localised(szText, sizeof(szText), "/GLZD378TO/");
  // The break is made in the local copy, so the saved description stays as it is. "Cabin - Day 2"
  // becomes "Cabin " and " Day 2", with the spaces kept. In German "Nord-Ost - Tag 2" breaks at
  // its second dash into "Nord-Ost " and " Tag 2".
  char* pDash = strchr(szText, '-');
  if (!pDash) {
    CopyText(pOut, max, szText);
    return;
  }
  if (Language() == kLANGUAGE_German) {
    if (char* pSecond = strchr(pDash + 1, '-')) pDash = pSecond;
  }
  *pDash = '\0';
  snprintf(pOut, max, "%s\n%s", szText, pDash + 1);
}

void SlotPrefix(int slot, char* pOut, size_t max) {
  char szNumber[16];
  // Slots 0 and 6, which the save page does not offer, carry a letter instead of their number.
  if (slot == 0 || slot == 6) CopyText(szNumber, sizeof(szNumber), "A");
  else snprintf(szNumber, sizeof(szNumber), "%d", slot);
  const int lang = Language();
  // Slot 3 gives "3 : " in French, "3: " in German and "3:" in the other languages.
  snprintf(pOut, max, lang == kLANGUAGE_French ? "%s : " : lang == kLANGUAGE_German ? "%s: " : "%s:", szNumber);
}

// Filled by DrawSlot for the selected slot and read by DrawSelection after the list. DrawMenu
// makes a new one each frame, so when the selected slot is not drawn bText stays false and no
// frame appears.
struct SSelection {
  float fWidest = 0.0f;
  float fHeight = 0.0f;
  EVec2 vPosition = EVec2(0.0f, 0.0f);
  // What the selected slot's lines cover as the font drew them, from the
  // prefix's left; empty until a slot is selected.
  EBox2 text = EBox2(EVec2(0.0f, 0.0f), EVec2(0.0f, 0.0f));
  bool bText = false;
};

// One slot of a list at the cursor y; moves y on by the slot's height.
// bFlatWidths: every line's width counts 20 + prefix + text (the save page);
// otherwise the line's indent + prefix + text.
void DrawSlot(EFont* pFont, float fX, float& y, int slot, int item, int* pMouseOver, bool bSelected, float fWrap,
              EVec2 vScale, float fIndent, float fSpacing, bool bFlatWidths, SSelection& sel) {
  char szText[500];
  SlotText(slot, szText, sizeof(szText));
  EArray<EString> aLines;
  pFont->WordWrap(szText, fWrap, aLines, vScale.x);
  char szPrefix[16];
  SlotPrefix(slot, szPrefix, sizeof(szPrefix));
  // TextLength is not told the scale, so its result is multiplied by the x scale to match what is
  // drawn.
  const float fPrefix = (float)pFont->TextLength(szPrefix) * vScale.x;
  const float fStart = y;
  EBox2 text(EVec2(fX, y), EVec2(fX, y));
  // The colour is chosen before this slot's boxes are made, so it follows the index that earlier
  // drawing left behind.
  const EVec4 vPrefix = *pMouseOver == item ? kBLACK : Rgb(41, 113, 10);
  const EVec4 vFirst = Rgb(1, 96, 108), vLater = Rgb(7, 86, 49);
  float fWidest = 0.0f;
  for (int i = 0; i < aLines.Num(); ++i) {
    // The first line follows the prefix directly; later lines start fIndent further right, which
    // sets them apart from the next slot's number.
    const float fLineIndent = i ? fIndent : 0.0f;
    if (i == 0) pFont->DisplayText2(fX, y, szPrefix, 0, &vPrefix, &kBLACK, &vScale, kLAYER);
    // Each line has its own box but the same item number, so pointing at any line of the slot
    // means the slot.
    EMenuBox box(pMouseOver, item, false, false, nullptr);
    pFont->DisplayText2(fX + fLineIndent + fPrefix, y, *aLines[i], 0, i ? &vLater : &vFirst, &kBLACK, &vScale, kLAYER,
                        0.0f, false, nullptr, 0.0f, &box);
    // The prefix is drawn without a box, so the left edge is taken from fX; the box would give the
    // start of the text after it.
    if (i == 0) text = EBox2(EVec2(fX, box.m_Box.vMin.y), box.m_Box.vMax);
    // Later lines extend the area upwards, to the right and downwards. The left edge needs no
    // update, as the indents in use put these lines to the right of fX.
    text.vMin.y = fminf(text.vMin.y, box.m_Box.vMin.y);
    text.vMax.x = fmaxf(text.vMax.x, box.m_Box.vMax.x);
    text.vMax.y = fmaxf(text.vMax.y, box.m_Box.vMax.y);
    const float w = (bFlatWidths ? 20.0f : fLineIndent) + fPrefix + (float)pFont->TextLength(*aLines[i]) * vScale.x;
    if (w > fWidest) fWidest = w;
    y += kLINE_STEP;
  }
  // Takes back one step, so that one and two lines need the same room. With a spacing of 27, one
  // line moves y by 20 + 27 = 47 and two lines by 40 - 20 + 27 = 47; three lines take 67.
  if (aLines.Num() > 1) y -= kLINE_STEP;
  y += fSpacing;
  if (bSelected) {
    sel.fWidest = fWidest;
    sel.fHeight = (float)(aLines.Num() > 0 ? aLines.Num() - 1 : 0) * kLINE_STEP + fSpacing;
    sel.vPosition = EVec2(fX, fStart);
    sel.text = text;
    sel.bText = aLines.Num() > 0;
  }
}

// The page's title with the journal's underline; centred at (x, y).
void DrawTitle(EFont* pFont, const char* szCode, float x, float y, float fUnderlineX) {
  char szTitle[255];
  Localised(szTitle, sizeof(szTitle), szCode);
  const EVec4 vColour = Rgb(0, 88, 40);
  const EVec2 vScale(1.0f, 1.0f);
  pFont->DisplayText2(x, y, szTitle, kFONTSTYLE_CENTERED, &vColour, &kBLACK, &vScale, kLAYER);
  // The scale is 1, so the raw length is the drawn width. The underline is centred on fUnderlineX,
  // not on x: the load page passes 210 and 220 past its start, so for a title 100 wide the line
  // begins at 160 and the letters at 170.
  const float w = (float)pFont->TextLength(szTitle);
  if (EInGamePage* pJournal = Journal())
    pJournal->DrawCurvedUnderline(EVec2(fUnderlineX - w * 0.5f, pJournal->CurvedUnderlineY(pFont, szTitle, y, vScale.y)),
                                  w, kLAYER);
}

void DrawBottomText(EFont* pFont, const char* szCode, bool bUpper, float x, float y, int item, int* pMouseOver,
                    const EVec4& vColour) {
  char szText[255];
  Localised(szText, sizeof(szText), szCode);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // accented letters give where char is signed.
  if (bUpper)
    for (char* p = szText; *p; ++p) *p = (char)toupper((unsigned char)*p);
  const EVec2 vScale(0.7f, 0.7f);
  const EVec4 vUse = *pMouseOver == item ? kBLACK : vColour;
  EMenuBox box(pMouseOver, item, false, false, nullptr);
  pFont->DisplayText2(x, y, szText, 0, &vUse, &kBLACK, &vScale, kLAYER, 0.0f, false, nullptr, 0.0f, &box);
}

// The selected slot's flashing frame, round its lines as the font drew them
// with a margin all round: placed by fixed offsets from the slot's start it
// ran through the font's letters (the end of the widest line and the
// second line's lower half stood outside it).
void DrawSelection(const SSelection& sel) {
  // Needs the journal, which draws the flashing box, and a selected slot with at least one line.
  EInGamePage* pJournal = Journal();
  if (!pJournal || !sel.bText) return;
  // The frame's lines through its points (not the brush's corner on them).
  E2DLinesManager* pLines = AppManagers() ? AppManagers()->m_p2DLinesManager : nullptr;
  // This switch belongs to the shared lines manager, so it is turned off again below; otherwise
  // lines drawn later would be centred as well.
  if (pLines) pLines->SetCenteredCoords(true);
  // The margin counts once for the corner and twice for the size. Text from (100, 50) to (300, 90)
  // gets a frame at (90, 46) that is 220 wide and 48 high.
  pJournal->DrawFlashingBox(sel.text.vMin - EVec2(kFRAME_MARGIN_X, kFRAME_MARGIN_Y),
                            EVec2(sel.text.Width() + 2.0f * kFRAME_MARGIN_X, sel.text.Height() + 2.0f * kFRAME_MARGIN_Y),
                            kLAYER);
  if (pLines) pLines->SetCenteredCoords(false);
}

// The answer of an open question: 7 while unanswered, its text in szText.
int Poll(uint32_t id, char* szText) {
  EMessageBoxManager* pBoxes = Boxes();
  // Without a box manager szText is not written, so callers must check for kRESULT_NONE before
  // they read it.
  return pBoxes ? pBoxes->GetMsgBoxResult(id, szText) : EMessageBoxManager::kRESULT_NONE;
}

// Sets what both pages need before EMenuPage::StartUp. Without a text manager the font stays null,
// and DrawMenu then shows the background alone.
void StartCommon(EMenuPage* pPage, const char* szName, EFont*& pFont) {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  pPage->m_hBackgroundTexture = pTextures ? pTextures->AddTexture("WorkResource\\Textures\\SaylineCloud.tga", 1, nullptr) : 0;
  pPage->m_vPosition = EVec2(0.0f, 0.0f);
  pPage->SetPageName(szName);
  pFont = AppText() ? AppText()->GetFont(1) : nullptr;
}

bool LeftMouseSelection(int iMouseOver, int iAcceptItem) {
  // The accept item is left out on purpose of the caller's logic: a click on it gives false here,
  // so ItemSelected goes on as if the key had been pressed for the selected row. An index of -1
  // means that the mouse is over nothing.
  return iMouseOver != -1 && iMouseOver != iAcceptItem && ZARInput_WasInputPressed(kINPUT_MOUSE_LEFT);
}

}  // namespace loadsave

// ---- Load page ----

ELoadGamePage::ELoadGamePage()
    : m_bSkipDraw(false), m_bDeleteQuestion(false), m_bLoadQuestion(false), m_nNumSlots(0), m_pFont(nullptr),
      m_nQuestionBoxId(0) {
  m_iMouseOverIndex = 0;
}

void ELoadGamePage::StartUp(EMenuPage* pParent) {
  loadsave::StartCommon(this, "LoadGameMenu", m_pFont);
  // Without a save interface the page counts seven slots, 0 to 6.
  m_nNumSlots = loadsave::Saves() ? loadsave::Saves()->GetMaxNumSavedGames() : 7;
  SetMaxMenuItems(m_nNumSlots);
  EMenuPage::StartUp(pParent);
}

void ELoadGamePage::ReInit() {
  // Replaces the background that StartUp set; without a texture manager the earlier handle stays.
  if (EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr)
    m_hBackgroundTexture = pTextures->AddTexture("Workresource\\Textures\\MenuUI\\Load_Save\\LoadGameBackground.tga", 1, nullptr);
}

void ELoadGamePage::IncrementMenuSelectionRow() {
  if (m_pVisiblePage != this || m_iSelectedRow >= m_iLastRow) return;
  ++m_iSelectedRow;
  // The point-of-no-return slot is reachable only while it holds a save.
  if (m_iSelectedRow == 6 && !loadsave::SlotUsed(6)) {
    // Takes the step back before the cue is played, so the selection stays silently on slot 5.
    --m_iSelectedRow;
    return;
  }
  loadsave::PlayMenuCue();
}

void ELoadGamePage::DecrementMenuSelectionRow() {
  if (m_pVisiblePage != this || m_iSelectedRow <= 0) return;
  --m_iSelectedRow;
  loadsave::PlayMenuCue();
}

void ELoadGamePage::ItemSelected() {
  // Items 0 to 6 are the slots, 7 is the accept text and 9 the back text, as DrawMenu numbers
  // them. A click on a slot just selects it; loading takes a further accept, by key or by a click
  // on item 7.
  if (loadsave::LeftMouseSelection(m_iMouseOverIndex, 7)) {
    if (m_iMouseOverIndex < 7) m_iSelectedRow = m_iMouseOverIndex;
    else if (m_iMouseOverIndex == 9) GoBack();
    return;
  }
  ESavedGameInfo* pInfo = loadsave::SlotInfo(m_iSelectedRow);
  if (!pInfo || !pInfo->m_bUsed) return;
  if (loadsave::FrontEnd()) {
    // The sounds are stopped and the menu is left after a successful load; a failed one leaves the
    // page open.
    if (loadsave::Saves()->Load(pInfo)) {
      if (loadsave::Menu()) loadsave::Menu()->ReturnToGame();
      if (ESoundManager* pSound = loadsave::Sound()) pSound->StopAll();
    }
    return;
  }
  const uint32_t id = loadsave::Ask("/GLZD344TO/");
  if (id == loadsave::kNO_BOX) return;
  // The answer is collected by DrawMenu. Both questions share m_nQuestionBoxId, and the flag tells
  // which of them the id belongs to.
  m_bLoadQuestion = true;
  m_nQuestionBoxId = id;
}

// Opens the question for a used slot; the deletion itself follows in DrawMenu after a yes.
void ELoadGamePage::ConfirmDelSavedGame() {
  if (!loadsave::SlotUsed(m_iSelectedRow)) return;
  const uint32_t id = loadsave::Ask("/GLZD343TO/");
  if (id == loadsave::kNO_BOX) return;
  m_bDeleteQuestion = true;
  m_nQuestionBoxId = id;
}

void ELoadGamePage::deleteSelectedSavedGame() {
  // The slot is looked up from the current row at the time of the answer, as the question stores
  // no slot.
  if (ESavedGameInfo* pInfo = loadsave::SlotInfo(m_iSelectedRow)) loadsave::Saves()->DeleteSavedGame(pInfo);
}

EMenuPage* ELoadGamePage::GoBack() {
  // Closing merely begins here. Resetting the time restarts the paper's animation, and DrawMenu
  // goes on drawing it with m_bActivated false until it has finished. A repeated call does not
  // restart it.
  if (m_bActivated) {
    m_iSelectedRow = 0;
    m_fBackgroundAnimTime = 0.0f;
    m_bActivated = false;
  }
  loadsave::PlayNamedCue("JournalDown");
  EMenuPage::GoBack();
  return this;
}

void ELoadGamePage::DrawMenu() {
  // Skips a single frame: the flag clears itself.
  if (m_bSkipDraw) {
    m_bSkipDraw = false;
    return;
  }
  if (m_iSelectedRow > m_iLastRow) m_iSelectedRow = m_iLastRow;
  const EVec2 S = ELanguageInfo::GetLoadMenuStartPos();
  const float fSpacing = 27.0f;
  EVec2 vPlace(320.0f, 240.0f), vCorner;
  float fRotation = 0.0f;
  m_fAnimProgress = RenderGraphPaperBackground(ELanguageInfo::GetLoadMenuBGSize(), vPlace, fRotation, vCorner, 54,
                                               m_bActivated, true, 0, nullptr);
  // Progress 1 means the animation is complete. With the page deactivated the paper has finished
  // closing, so the journal gets its own page back; in the front end the menu is left as well.
  if (!m_bActivated && m_fAnimProgress == 1.0f) {
    if (EInGamePage* pJournal = loadsave::Journal()) pJournal->SetVisiblePage(pJournal);
    if (loadsave::FrontEnd() && loadsave::Menu()) loadsave::Menu()->ReturnToGame();
    return;
  }
  // Until the paper is fully open nothing below runs, and that includes polling the questions.
  if (m_fAnimProgress < 1.0f || !m_pFont) return;

  loadsave::DrawTitle(m_pFont, "/GLZD334TO/", S.x + 220.0f, S.y - 25.0f, S.x + 210.0f);
  float y = S.y + 17.0f;
  loadsave::SSelection sel;
  const EVec2 vScale = ELanguageInfo::GetLoadMenuTextScale();
  for (int slot = 0; slot < m_nNumSlots; ++slot) {
    // Skipped before DrawSlot can move y, so the hidden slot leaves no gap.
    if (slot == 6 && !loadsave::SlotUsed(6)) continue;
    loadsave::DrawSlot(m_pFont, S.x, y, slot, slot, &m_iMouseOverIndex, slot == m_iSelectedRow,
             ELanguageInfo::GetLoadMenuWordWrapLength(), vScale, 18.0f, fSpacing, false, sel);
  }
  const EVec4 vBottom = loadsave::Rgb(0, 88, 40);
  loadsave::DrawBottomText(m_pFont, "/GLZD335TO/", false, ELanguageInfo::GetLoadMenuAButtonPos().x, 430.0f, 7,
                 &m_iMouseOverIndex, vBottom);
  loadsave::DrawBottomText(m_pFont, "/GLZD358TO/", true, 410.0f, 430.0f, 9, &m_iMouseOverIndex, vBottom);
  // Has to follow the loop, which measures the selected slot's text.
  loadsave::DrawSelection(sel);

  char szText[EMessageBox::kTEXT_SIZE];
  if (m_bDeleteQuestion) {
    const int iAnswer = loadsave::Poll(m_nQuestionBoxId, szText);
    if (iAnswer == EMessageBoxManager::kRESULT_NONE) return;
    // Cleared for either answer, so that one question is handled once; 0 is the answer that
    // carries the action out.
    m_bDeleteQuestion = false;
    m_nQuestionBoxId = 0;
    // The autosave is never deleted from here.
    if (iAnswer == 0 && !strstr(szText, "Autosave")) deleteSelectedSavedGame();
  } else if (m_bLoadQuestion) {
    const int iAnswer = loadsave::Poll(m_nQuestionBoxId, szText);
    if (iAnswer == EMessageBoxManager::kRESULT_NONE) return;
    m_bLoadQuestion = false;
    m_nQuestionBoxId = 0;
    // Fetched again, since frames have passed since the question and no pointer was kept.
    ESavedGameInfo* pInfo = loadsave::SlotInfo(m_iSelectedRow);
    if (iAnswer == 0 && pInfo && loadsave::Saves()->Load(pInfo)) {
      if (ESoundManager* pSound = loadsave::Sound()) pSound->StopAll();
      if (loadsave::Menu()) loadsave::Menu()->ReturnToGame();
    }
  }
}

// ---- Save page ----

ESaveGamePage::ESaveGamePage() : m_bQuestion(false), m_pFont(nullptr), m_nItemBase(0), m_nQuestionBoxId(0) {
  // Nothing is under the mouse until the boxes report an item.
  m_iMouseOverIndex = -1;
}

void ESaveGamePage::StartUp(EMenuPage* pParent) {
  m_nItemBase = 6;
  SetMaxMenuItems(6);
  loadsave::StartCommon(this, "SaveGameMenu", m_pFont);
  EMenuPage::StartUp(pParent);
}

void ESaveGamePage::IncrementMenuSelectionRow() {
  // The row must stay put while the warning shows, because DrawMenu saves into m_iSelectedRow + 1
  // when the warning ends. Rows 0 to 4 are slots and item 5 is the accept text, hence the stop one
  // before the last row.
  if (m_bSaveWarningShowing || m_pVisiblePage != this || m_iSelectedRow >= m_iLastRow - 1) return;
  loadsave::PlayMenuCue();
  ++m_iSelectedRow;
}

void ESaveGamePage::DecrementMenuSelectionRow() {
  if (m_bSaveWarningShowing || m_pVisiblePage != this || m_iSelectedRow <= 0) return;
  loadsave::PlayMenuCue();
  --m_iSelectedRow;
}

void ESaveGamePage::ItemSelected() {
  if (m_bSaveWarningShowing) return;
  // Here the accept text is item 5 and the back text item 7; items 0 to 4 select a slot.
  if (loadsave::LeftMouseSelection(m_iMouseOverIndex, 5)) {
    if (m_iMouseOverIndex < 5) m_iSelectedRow = m_iMouseOverIndex;
    else if (m_iMouseOverIndex == 7) GoBack();
    return;
  }
  // The same script value hides the accept text in DrawMenu, but a key press still arrives here
  // and has to be stopped.
  if (loadsave::GlobalInt("player.bRuziIsDying") > 0) return;
  // The list starts at slot 1, so row 0 means slot 1 and row 4 means slot 5.
  const int slot = m_iSelectedRow + 1;
  if (!loadsave::Saves() || !loadsave::Saves()->CanSaveGameInSlot(slot, AppLevel()->GetCurrentLevelName(), true))
    return;
  // An unused slot has nothing to overwrite, so the save starts without a question.
  if (!loadsave::SlotUsed(slot)) {
    saveGame();
    return;
  }
  const uint32_t id = loadsave::Ask("/GLZD346TO/");
  if (id == loadsave::kNO_BOX) return;
  m_bQuestion = true;
  m_nQuestionBoxId = id;
}

void ESaveGamePage::ConfirmDelSavedGame() {
  if (!loadsave::SlotUsed(m_iSelectedRow + 1)) return;
  const uint32_t id = loadsave::Ask("/GLZD343TO/");
  if (id == loadsave::kNO_BOX) return;
  // The overwrite question sets the same flag; DrawMenu tells the two apart by their text.
  m_bQuestion = true;
  m_nQuestionBoxId = id;
}

void ESaveGamePage::deleteSelectedSavedGame() {
  if (ESavedGameInfo* pInfo = loadsave::SlotInfo(m_iSelectedRow + 1)) loadsave::Saves()->DeleteSavedGame(pInfo);
}

EMenuPage* ESaveGamePage::GoBack() {
  // Works like the load page's GoBack, but the selected row is kept.
  if (m_bActivated) {
    m_fBackgroundAnimTime = 0.0f;
    m_bActivated = false;
  }
  loadsave::PlayNamedCue("JournalDown");
  EMenuPage::GoBack();
  return this;
}

void ESaveGamePage::DrawMenu() {
  const EVec2 S = ELanguageInfo::GetSaveMenuStartPos();
  const float fSpacing = 30.0f;
  EVec2 vPlace(320.0f, 240.0f), vCorner;
  float fRotation = 0.0f;
  m_fAnimProgress = RenderGraphPaperBackground(ELanguageInfo::GetSaveMenuBGSize(), vPlace, fRotation, vCorner, 54,
                                               m_bActivated, true, 0, nullptr);
  if (!m_bActivated && m_fAnimProgress == 1.0f) {
    if (EInGamePage* pJournal = loadsave::Journal()) pJournal->SetVisiblePage(pJournal);
    return;
  }
  if (m_fAnimProgress < 1.0f || !m_pFont) return;

  loadsave::DrawTitle(m_pFont, "/GLZD337TO/", S.x + 240.0f, S.y - 16.0f, S.x + 240.0f);
  float y = S.y + 30.0f;
  loadsave::SSelection sel;
  const EVec2 vScale = ELanguageInfo::GetSaveMenuTextScale();
  for (int slot = 1; slot <= 5; ++slot) {
    // The item number is the slot less one, which matches m_iSelectedRow.
    loadsave::DrawSlot(m_pFont, S.x, y, slot, slot - 1, &m_iMouseOverIndex, slot - 1 == m_iSelectedRow,
             ELanguageInfo::GetSaveMenuWordWrapLength(), vScale, 20.0f, fSpacing, true, sel);
  }

  if (m_bQuestion) {
    char szText[EMessageBox::kTEXT_SIZE];
    const int iAnswer = loadsave::Poll(m_nQuestionBoxId, szText);
    if (iAnswer != EMessageBoxManager::kRESULT_NONE) {
      m_bQuestion = false;
      m_nQuestionBoxId = 0;
      if (iAnswer == 0) {
        char szDelete[EMessageBox::kTEXT_SIZE], szOverwrite[EMessageBox::kTEXT_SIZE];
        // Both questions are localised again and compared with the text of the answered box. The
        // two codes therefore need different texts in each language; if they were equal, a yes to
        // overwriting would delete the save.
        loadsave::Localised(szDelete, sizeof(szDelete), "/GLZD343TO/");
        loadsave::Localised(szOverwrite, sizeof(szOverwrite), "/GLZD346TO/");
        if (!strcasecmp(szText, szDelete)) deleteSelectedSavedGame();
        else if (!strcasecmp(szText, szOverwrite)) saveGame();
      }
    }
  }
  loadsave::DrawSelection(sel);

  const EVec4 vBottom = loadsave::Rgb(69, 124, 22);
  if (loadsave::GlobalInt("player.bRuziIsDying") == 0)
    loadsave::DrawBottomText(m_pFont, "/GLZD338TO/", false, ELanguageInfo::GetSaveMenuAButtonPos().x, 400.0f, 5,
                   &m_iMouseOverIndex, vBottom);
  loadsave::DrawBottomText(m_pFont, "/GLZG041TO/", true, ELanguageInfo::GetSaveMenuBButtonPos().x, 400.0f, 7,
                 &m_iMouseOverIndex, vBottom);

  // The pending save is written once the warning has shown its time; the
  // old save stays in its file until the new one is complete.
  if (m_bSaveWarningShowing) {
    // Counts down in real time, once per drawn frame. With 40 ms left and frames of 25 ms, 15
    // remain after the first and the second ends the warning. Without a clock the time does not
    // run.
    m_fSaveWarningTimeLeft -= AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f;
    if (m_fSaveWarningTimeLeft <= 0.0f) {
      m_fSaveWarningTimeLeft = 0.0f;
      if (EMessageBoxManager* pBoxes = loadsave::Boxes()) pBoxes->DeleteMessageBoxId(m_iSaveWarningBox);
      m_bSaveWarningShowing = false;
      // A warning that was shown without a pending save ends here and writes nothing.
      if (m_bAcceptSettingsPending) {
        if (loadsave::Saves()) loadsave::Saves()->Save(AppLevel()->GetCurrentLevelName(), m_iSelectedRow + 1, true);
        m_bAcceptSettingsPending = false;
      }
    }
  }
}
