/*
 * Keeps the rows of the in-game menu sheet, moves the selection over them, carries out the chosen
 * one and draws it all with the earned badges. Startup must run first, as it fills the rows and
 * loads the badge textures. A script can put one entry of its own on top, so the methods find the
 * standard rows by an offset, the row count less the base count. Quitting and the script's entry
 * first ask in a message box: ItemSelected opens it and sets a pending flag, and RenderMenu polls
 * for the answer at the end of each drawing.
 */
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Game/AppControls.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/SaveLoadGame.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UIIngameMenu/IngameCreditsInterface.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace {

// The rows hold these codes and not the words; they are translated only when drawn, and a chosen
// row is recognised by comparing codes.
const char kRESUME[] = "/GLZJ002TO/";
const char kOPTIONS[] = "/GLZD363TO/";
const char kLOAD[] = "/GLZD364TO/";
const char kSAVE[] = "/GLZD292TO/";
const char kQUIT[] = "/GLZD293TO/";
const char kCREDITS[] = "/GLZD582TO/";

// Such a build has no load and save rows, so its sheet has four standard rows instead of six.
// Without a level object the answer is no.
bool OxmBuild() { return AppLevel() && AppLevel()->GetPrefs().m_bOxmBuild; }

// The chosen row's flashing frame bows in from its box by up to 7 (times
// the page's scale; 8 leaves room for the curve's swing between its
// points), and leaves this much more room beside and above and below the
// row's letters (the rows stand close).
const float kFRAME_BOW = 8.0f, kFRAME_MARGIN_X = 8.0f, kFRAME_MARGIN_Y = 3.0f;

bool MainMenuControls() { return AppControls() && AppControls()->GetControlHandlerType() == kCONTROL_MENU; }

void SheetCue(const char* szCue) {
  ESoundManager* p = AppManagers() ? AppManagers()->m_pSoundManager : nullptr;
  if (p) p->PlaySoundCue(p->GetSoundCue(szCue), 0, false);
}

// Answers 0 without a texture manager, and RenderMenu then leaves out the picture.
uint32_t SheetTexture(const char* szPath) {
  EGameTextureManager* p = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return p ? p->GetTextureHandle(p->AddTexture(szPath, 1, nullptr)) : 0;
}

// A two-choice box with the localised text; its id.
uint32_t SheetQuestion(const char* szCode) {
  EMessageBoxManager* p = AppManagers() ? AppManagers()->m_pMessageBoxManager : nullptr;
  if (!p) return 0;
  // Longer text is cut to 254 characters.
  char sz[255];
  snprintf(sz, sizeof(sz), "%s", AppText()->LookupLocalizedString(szCode));
  return p->AddMessageBox(sz, 1, nullptr, false);
}

}  // namespace

EGameSheet::EGameSheet()
    : m_iSelectedRow(0),
      m_iRowCount(0),
      m_pPage(nullptr),
      m_aRows(kMEMTYPE_UI),
      m_bCustomPresent(false),
      m_bQuitPending(false),
      m_bCustomPending(false),
      m_uMessageBox(0),
      m_hBrainingBadge(0),
      m_hBoatmanBadge(0),
      m_hMagnetBadge(0),
      m_iBaseRowCount(0) {
  m_szCustomCommand[0] = '\0';
}

void EGameSheet::Startup(EInGamePage* pPage) {
  // Emptied first, so a second Startup does not double the rows.
  m_aRows.Empty();
  m_aRows.AddData(EString(kRESUME));
  m_aRows.AddData(EString(kOPTIONS));
  if (!OxmBuild()) {
    m_aRows.AddData(EString(kLOAD));
    m_aRows.AddData(EString(kSAVE));
  }
  m_aRows.AddData(EString(kQUIT));
  m_aRows.AddData(EString(kCREDITS));
  // The base count stays fixed from here on, while m_iRowCount follows the script's entry, so
  // their difference is 1 with such an entry and 0 without.
  m_iBaseRowCount = m_iRowCount = m_aRows.Num();
  m_bCustomPresent = false;
  m_szCustomCommand[0] = '\0';
  m_pPage = pPage;
  m_hBrainingBadge = SheetTexture("Textures/icons/PsiPowers/basic_braining_patch.tga");
  m_hBoatmanBadge = SheetTexture("Textures/icons/PsiPowers/Orsman.tga");
  m_hMagnetBadge = SheetTexture("Textures/icons/InventoryItems/Magnet_Patch_alpha.tga");
}

void EGameSheet::AddCustomMenu(const char* szLabel, const char* szCommand) {
  // Removing any earlier entry first keeps the sheet at one script entry at most, which the offset
  // and the hidden row 5 depend on.
  ClearCustomMenu();
  m_aRows.InsertData(0, EString(szLabel ? szLabel : ""));
  snprintf(m_szCustomCommand, sizeof(m_szCustomCommand), "%s", szCommand ? szCommand : "");
  m_bCustomPresent = true;
  // In the full menu this makes 7 rows over a base of 6, so Save moves from row 3 to row 4.
  m_iRowCount = m_aRows.Num();
  m_iSelectedRow = 0;
}

void EGameSheet::ClearCustomMenu() {
  // The flag matters: without it, clearing when no entry was added would remove the Resume row.
  if (m_bCustomPresent && m_aRows.Num() > 0) m_aRows.Remove(0);
  m_szCustomCommand[0] = '\0';
  m_bCustomPresent = false;
  m_iRowCount = m_aRows.Num();
  // The selection returns to the top even when nothing was removed, so it cannot point past a
  // shortened list.
  m_iSelectedRow = 0;
}

// Saving is off in a cut-scene, under the main menu's controls, while the player is dying, or when
// the current profile may not save. Without managers or a profile, nothing forbids it.
bool EGameSheet::DisableSaveMenu() const {
  if (!AppManagers()) return false;
  EScriptVM* pVM = AppManagers()->GetScriptVM();
  if (pVM && pVM->InCutscene()) return true;
  if (MainMenuControls()) return true;
  if (EScriptObject* pGlobal = pVM ? pVM->FindScriptByName("Global") : nullptr) {
    int iDying = 0;
    pGlobal->GetTableValue("player.bRuziIsDying", iDying);
    if (iDying == 1) return true;
  }
  ELoadSaveGame* pSaves = AppManagers()->GetSaveLoadInterface();
  EGameProfile* pProfile = pSaves ? pSaves->GetCurrentProfile() : nullptr;
  return pProfile && pProfile->GetNoSave();
}

int EGameSheet::nextRow(int r, int step, bool bSaveDisabled) const {
  const int b = m_iRowCount - m_iBaseRowCount;
  // Hidden from moves: the save row while saving is disabled, and the full
  // menu's row 5 while a script entry stands at the top.
  auto hidden = [&](int row) {
    // The four-row build must be left out of the first test, because there b + 3 is the Credits
    // row.
    return (bSaveDisabled && !OxmBuild() && row == b + 3) || (m_bCustomPresent && row == 5);
  };
  // Steps past hidden rows in the direction of travel and answers r itself when it runs off the
  // end, which callers read as no move. With saving disabled and no script entry, a step down from
  // 2 passes 3 and lands on 4; with an entry, a step down from 3 passes 4 and 5 and lands on 6.
  int next = r + step;
  while (next >= 0 && next < m_iRowCount && hidden(next)) next += step;
  return next >= 0 && next < m_iRowCount ? next : r;
}

void EGameSheet::IncrementMenuSelectionRow() {
  if (m_iSelectedRow >= m_iRowCount - 1) return;
  const int next = nextRow(m_iSelectedRow, 1, DisableSaveMenu());
  // Returning here keeps the sound for moves that really happen.
  if (next == m_iSelectedRow) return;
  m_iSelectedRow = next;
  SheetCue("MenuLetterToggle");
}

void EGameSheet::DecrementMenuSelectionRow() {
  if (m_iSelectedRow <= 0) return;
  const int next = nextRow(m_iSelectedRow, -1, DisableSaveMenu());
  if (next == m_iSelectedRow) return;
  SheetCue("MenuLetterToggle");
  m_iSelectedRow = next;
}

void EGameSheet::ItemSelected() {
  if (!AppManagers() || m_iSelectedRow < 0 || m_iSelectedRow >= m_aRows.Num()) return;
  EUIMenu* pMenu = AppManagers()->GetUIMenu();
  const bool d = DisableSaveMenu();
  char szRow[255];
  // The chosen row's code is compared with the rows themselves and not with the constants above,
  // because RenderMenu replaces the Quit row's code.
  snprintf(szRow, sizeof(szRow), "%s", *m_aRows[m_iSelectedRow]);
  const int b = m_iRowCount - m_iBaseRowCount;
  // k counts the standard rows as the chain below tries them. In the four-row build OxmBuild stops
  // the load and save tests before their k++ runs, so Quit is tried at offset 2 instead of 4.
  int k = 0;
  auto rowIs = [&](int offset) { return b + offset < m_aRows.Num() && !strcmp(szRow, *m_aRows[b + offset]); };
  const char* szPage = nullptr;
  bool bMatched = false;
  if (rowIs(k++)) {
    bMatched = true;
    if (pMenu) pMenu->GoBack();
  } else if (rowIs(k++)) {
    bMatched = true;
    szPage = "OptionsMenu";
  } else if (!OxmBuild() && rowIs(k++)) {
    bMatched = true;
    szPage = "LoadGameMenu";
  } else if (!OxmBuild() && rowIs(k++)) {
    bMatched = true;
    // The row still counts as matched when saving is disabled, so it does nothing and is not
    // looked up among the script's rows.
    if (!d) szPage = "SaveGameMenu";
  } else if (rowIs(k++)) {
    bMatched = true;
    // Nothing quits yet: the flag and the box's id are kept for pollConfirmation, which acts once
    // the player has answered.
    m_bQuitPending = true;
    m_bCustomPending = false;
    m_uMessageBox = SheetQuestion(MainMenuControls() || OxmBuild() ? "/GLPC067TO/" : "/GLPC065TO/");
    if (m_pPage) m_pPage->ClearLastRumbleData();
  } else if (rowIs(k++)) {
    bMatched = true;
    if (EIngameCreditsInterface* pCredits = AppManagers()->GetUserInterface().GetCreditsInterface())
      pCredits->Init(false);
  }
  if (!bMatched) {
    // Only the b rows above the standard ones are searched, and those are the script's.
    for (int i = 0; i < b && i < m_aRows.Num(); ++i) {
      if (strcmp(szRow, *m_aRows[i])) continue;
      m_bCustomPending = true;
      m_uMessageBox = SheetQuestion("/MIZE016TO/");
      break;
    }
  }
  if (m_iSelectedRow <= 2) SheetCue("JournalUp");
  // Only the options, load and save rows set szPage. If the menu has no page of that name, the
  // sheet stays as it is.
  if (szPage && pMenu && m_pPage) {
    if (EMenuPage* pPage = pMenu->FindMenu(szPage)) m_pPage->SetVisiblePage(pPage, true);
  }
}

void EGameSheet::pollConfirmation() {
  if (!m_bQuitPending && !m_bCustomPending) return;
  EMessageBoxManager* pBoxes = AppManagers() ? AppManagers()->m_pMessageBoxManager : nullptr;
  if (!pBoxes) return;
  char szText[255];
  const int r = pBoxes->GetMsgBoxResult(m_uMessageBox, szText);
  // The box is still open, so the flags stay set and the next drawing asks again.
  if (r == EMessageBoxManager::kRESULT_NONE) return;
  EUIMenu* pMenu = AppManagers()->GetUIMenu();
  if (m_bCustomPending) {
    // The flag and id are cleared before the answer is looked at, so either answer is used just
    // once and a refusal leaves nothing pending.
    m_bCustomPending = false;
    m_uMessageBox = 0;
    // Result 0 is the choice that goes ahead; any other just drops the request.
    if (r != 0) return;
    if (pMenu) pMenu->ReturnToGame();
    if (EScriptObject* pLevel =
            AppManagers()->GetScriptVM() ? AppManagers()->GetScriptVM()->GetLevelScriptObject() : nullptr)
      pLevel->SendMessage("CustomMenuSelection", nullptr, m_szCustomCommand, 1);
    return;
  }
  m_bQuitPending = false;
  m_uMessageBox = 0;
  if (r != 0) return;
  // A confirmed quit ends in one of three ways: the four-row build returns to the game and turns
  // on the end-of-demo texture, the main menu's controls quit the program, and otherwise the game
  // goes back to the start menu.
  if (OxmBuild()) {
    if (pMenu) pMenu->ReturnToGame();
    AppManagers()->GetUserInterface().EnableEndDemoTexture(true, false);
  } else if (MainMenuControls()) {
    AppLevel()->m_bQuit = true;
  } else {
    if (m_pPage) m_pPage->SetExitFromJournal(true);
    if (pMenu) pMenu->ReturnToGame();
    AppLevel()->ReturnToStartMenu();
  }
}

void EGameSheet::RenderMenu() {
  // This return also skips the polling at the end, so an open question waits until the sheet can
  // be drawn.
  if (!AppText() || !m_pPage) return;
  const bool bOxm = OxmBuild();
  const int b = m_iRowCount - m_iBaseRowCount;
  // The quit row's label follows the controls in charge.
  const int quitRow = b + (bOxm ? 2 : 4);
  // Set on every drawing, because the controls in charge can change after Startup. With a script
  // entry the full menu's Quit row is 5, without one it is 4.
  if (quitRow < m_aRows.Num())
    m_aRows[quitRow] = EString(bOxm || MainMenuControls() ? "/GLPC066TO/" : "/GLPC064TO/");

  const float s = m_pPage->GetScale();
  const EVec2 P = m_pPage->GetCurrentPos();
  const EVec2 S = ELanguageInfo::GetGameSheetStartPos();
  // Sprite and text positions are this origin plus an offset times s, so the sheet moves and grows
  // with its page.
  const float x0 = P.x + S.x * s, y0 = P.y + S.y * s;
  EFont* pFont = AppText()->GetFont((unsigned)AppText()->m_iZolFont);
  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  const EVec4 vText(9.0f / 255.0f, 80.0f / 255.0f, 66.0f / 255.0f, 1.0f);
  const EVec4 vDisabled(82.0f / 255.0f, 132.0f / 255.0f, 122.0f / 255.0f, 1.0f);
  const EVec4 vShadow(0.0f, 0.0f, 0.0f, 1.0f), vWhite(1.0f, 1.0f, 1.0f, 1.0f);
  const EVec2 vZero(0.0f, 0.0f);

  if (pSprites) {
    if (const uint32_t hCloud =
            AppManagers()->GetUserInterface().GetTexture(EUserInterfaceManager::kTEX_SaylineCloud)) {
      const EVec4 vCloud(1.0f, 1.0f, 1.0f, 0.33f);
      const EVec2 vScale(1.6f * s, 0.6f * s);
      pSprites->AddSprite(hCloud, x0 - 150.0f * s, y0 + 185.0f * s, 52, cg_TexFrameFlipY, &vCloud, &vZero, &vScale);
    }
  }

  struct Badge {
    const char* key;
    int above;
    uint32_t hTexture;
    EVec2 pos;
    float scale, rotation;
    const char* caption;
    float wrap;
    EVec2 text;
  };
  const Badge badges[3] = {
      {"saved.CA.CALevelState", 1, m_hBrainingBadge,
       EVec2(x0 - ELanguageInfo::GetGameSheetBBSpritePos().x * s, y0 + 140.0f * s), 0.7f * s, -10.0f, "/GLZB048TO/",
       120.0f * s, EVec2(x0 - ELanguageInfo::GetGameSheetBBTextPos().x * s, y0 + 235.0f * s)},
      {"saved.Global.bGotOrsmansBadge", 0, m_hBoatmanBadge, EVec2(x0 + 5.0f * s, y0 + 170.0f * s), 0.65f * s, 0.0f,
       "/GLZB047TO/", ELanguageInfo::GetGameSheetOarsmanWordWrap() * s, EVec2(x0 + 50.0f * s, y0 + 260.0f * s)},
      {"saved.Global.bHasMentalMagnet", 0, m_hMagnetBadge,
       EVec2(x0 + ELanguageInfo::GetGameSheetMMSpritePos().x * s, y0 + 130.0f * s), 0.7f * s, 10.0f, "/GLZB051TO/",
       80.0f * s, EVec2(x0 + ELanguageInfo::GetGameSheetMMTextPos().x * s, y0 + 242.0f * s)},
  };
  EEntity* pPlayer = AppWorld()->GetPlayer();
  for (const Badge& badge : badges) {
    // Starts at 0, so without a player no badge passes the test below. A badge needs a value
    // greater than its above: the first needs 2 or more, the others 1.
    int v = 0;
    if (pPlayer) pPlayer->GetValue(badge.key, v);
    if (v <= badge.above) continue;
    // The picture and the caption are drawn independently, so a badge without a texture still gets
    // its words.
    if (pSprites && badge.hTexture) {
      const EVec2 vScale(badge.scale, badge.scale);
      pSprites->AddSprite(badge.hTexture, badge.pos.x, badge.pos.y, 53, cg_TexFrameFlipY, &vWhite, &vZero, &vScale,
                          badge.rotation);
    }
    if (!pFont) continue;
    EArray<EString> lines(kMEMTYPE_UI);
    // Wrapped at the same 0.8 * s scale as it is drawn with, or the lines would not fit the width
    // they were broken for.
    pFont->WordWrap(AppText()->LookupLocalizedString(badge.caption), badge.wrap, lines, 0.8f * s);
    const EVec2 vScale(0.8f * s, 0.8f * s);
    float y = badge.text.y;
    for (int i = 0; i < lines.Num(); ++i) {
      pFont->DisplayText2(badge.text.x, y, *lines[i], kFONTSTYLE_CENTERED, &vText, &vShadow, &vScale, 53);
      y += 22.0f * s;
    }
  }

  const bool d = DisableSaveMenu();
  // At a scale of 1 the first row stands at y0 - 9, or y0 + 46 in the four-row build, and each
  // drawn row moves 37 further down.
  float y = y0 - 9.0f * s + (bOxm ? 55.0f * s : 0.0f);
  const EVec2 vScale(0.88f, 0.88f);
  for (int i = 0; i < m_iRowCount && i < m_aRows.Num(); ++i) {
    // Skips the row that nextRow hides, and does so before y advances, so no gap is left.
    if (m_bCustomPresent && i == 5) continue;
    const EVec4& vColour = d && !strcasecmp(*m_aRows[i], kSAVE) ? vDisabled : vText;
    char sz[255];
    snprintf(sz, sizeof(sz), "%s", AppText()->LookupLocalizedString(*m_aRows[i]));
    // The cast is needed because toupper is undefined for negative values, which bytes above 127
    // have where char is signed.
    for (char* c = sz; *c; ++c) *c = (char)toupper((unsigned char)*c);
    // Carries the address of m_iSelectedRow and this row's number. It reaches the font only while
    // the sheet's own page is the current one, so a sub-page shown instead leaves the rows without
    // hit boxes.
    EMenuBox hit(&m_iSelectedRow, i, false, false, nullptr);
    const bool bHit = m_pPage->GetCurrentPage() == m_pPage;
    float w = 0.0f;
    if (pFont)
      w = pFont->DisplayText2(x0 + 50.0f * s, y, sz, kFONTSTYLE_CENTERED, &vColour, &vShadow, &vScale, 52, 0.0f, false,
                              nullptr, 0.0f, bHit ? &hit : nullptr);
    if (i == m_iSelectedRow && pFont) {
      // Round the row's letters as the font drew them (centred on the row's
      // x, up by their ascent from the baseline and down by their descent):
      // placed by fixed offsets from the baseline, the frame stood half a
      // row high and its top cut through the row above.
      int ascent = 0, descent = 0;
      pFont->GetStringHeight(sz, ascent, descent);
      const float fLeft = x0 + 50.0f * s - (float)(pFont->TextLength(sz) / 2) * vScale.x;
      // With an ascent of 30 and a descent of 10, the 0.88 scale puts the box from 26.4 above the
      // baseline to 8.8 below it.
      const EVec2 vMin(fLeft, y - (float)ascent * vScale.y), vMax(fLeft + w, y + (float)descent * vScale.y);
      // At a scale of 1 this is 16 on the left and right and 11 above and below.
      const EVec2 vRoom((kFRAME_BOW + kFRAME_MARGIN_X) * s, (kFRAME_BOW + kFRAME_MARGIN_Y) * s);
      // The frame's lines through its points (not the brush's corner on them).
      E2DLinesManager* pLines = AppManagers()->m_p2DLinesManager;
      if (pLines) pLines->SetCenteredCoords(true);
      // The frame scales its size by the page's scale, not its place.
      const float fSizeScale = s > 0.0f ? s : 1.0f;
      // The size is divided by the scale because the frame multiplies it again: at 0.5, a width of
      // 200 on the screen is passed as 400. The room counts twice, once for each side.
      m_pPage->DrawFlashingCurvedBox(vMin - vRoom, (vMax - vMin + vRoom * 2.0f) * (1.0f / fSizeScale), 52);
      // The lines manager is shared, so the setting is switched back for whoever draws next.
      if (pLines) pLines->SetCenteredCoords(false);
    }
    y += 37.0f * s;
  }
  // Done last because an answer may close the menu, and nothing after it in this method touches
  // the page.
  pollConfirmation();
}
