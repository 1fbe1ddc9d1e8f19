/*
 * Shows the contents of one scrapbook envelope as a grid of slots, five to a row, with a
 * description of the selected slot and two text choices beside it. InitMenu must supply the
 * envelope first, as RenderMenu draws nothing without one. Each RenderMenu call lays the slots out
 * anew, and so sets the slot count that the navigation methods wrap against and the item or movie
 * that ItemSelected acts on. Input handled between two draws therefore works on what the last draw
 * showed.
 */
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "Game/AppFrontEnd.h"
#include "Game/AppInput.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIIngameMenu/JournalSheets.h"
#include "Game/UIIngameMenu/ScrapBookSheet.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/String.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace {

uint32_t PopupTexture(const char* szPath) {
  EGameTextureManager* p = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return p ? p->GetTextureHandle(p->AddTexture(szPath, 1, nullptr)) : 0;
}

void PopupCue() {
  ESoundManager* p = AppManagers() ? AppManagers()->m_pSoundManager : nullptr;
  if (p) p->PlaySoundCue(p->GetSoundCue("MenuLetterToggle"), 0, false);
}

// While a message box or tutorial box is up, RenderMenu registers no hit boxes for the slots,
// though it still draws and counts them.
bool PopupBoxesOpen() {
  if (!AppManagers()) return false;
  return (AppManagers()->m_pMessageBoxManager && AppManagers()->m_pMessageBoxManager->IsMessageBoxActive()) ||
         (AppManagers()->m_pTutorialBoxManager && AppManagers()->m_pTutorialBoxManager->IsActive());
}

// Gives zero by zero without a texture or renderer, so callers must test the size before dividing
// by it.
EVec2 PopupSize(uint32_t h) {
  unsigned w = 0, hh = 0;
  if (h && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(h, w, hh);
  return EVec2((float)w, (float)hh);
}

// Handed to PlayVideo as a callback, to be polled for input during playback.
bool PopupSkipPoll() { return AppInput() && AppInput()->RendererInputCallback(); }

}  // namespace

EScrapBookPopup::EScrapBookPopup()
    : m_iItemCount(0),
      m_iBackSelection(-1),
      m_pEnvelope(nullptr),
      m_hTutorialBox(0),
      m_hVaultReel(0),
      m_hVaultReel2(0),
      m_hProjector(0),
      m_pSelectedItem(nullptr),
      m_pSelectedMovie(nullptr) {
  m_szDescription[0] = '\0';
  m_iSelectedRow = 0;
}

void EScrapBookPopup::Startup() {
  m_hTutorialBox = PopupTexture("WorkResource\\Textures\\tutorialbox.tga");
  m_hVaultReel = PopupTexture("WorkResource\\Textures\\Objects\\Vault_reel_front.tga");
  m_hVaultReel2 = PopupTexture("WorkResource\\Textures\\Objects\\Vault_reel_front_2.tga");
  m_hProjector = PopupTexture("WorkResource/Textures/MenuUI/Journal/Projector_IconBIG.tga");
}

// Clears the item and movie pointers because they point into the previous envelope's arrays. The
// selected row is kept, so it can exceed the new envelope's slot count; RenderMenu checks its
// range for that reason.
void EScrapBookPopup::InitMenu(EScrapBookEnvelope* pEnvelope) {
  m_pEnvelope = pEnvelope;
  m_pSelectedItem = nullptr;
  m_pSelectedMovie = nullptr;
  m_iBackSelection = -1;
}

// strcasecmp returns zero on a match, so the result is true when the prefix differs from all three
// codes, whatever its case. A null prefix counts as having vaults.
bool EScrapBookPopup::HasVaults(const char* szLevel) {
  if (!szLevel) return true;
  return strcasecmp(szLevel, "CA") && strcasecmp(szLevel, "AS") && strcasecmp(szLevel, "LL");
}

EMenuPage* EScrapBookPopup::GoBack() {
  m_iSelectedRow = 0;
  EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
  return pMenu ? pMenu->GetInGameMenu() : nullptr;
}

void EScrapBookPopup::IncrementTabSelectionColumn() {
  PopupCue();
  if (++m_iSelectedRow >= m_iItemCount) m_iSelectedRow = 0;
}

void EScrapBookPopup::DecrementTabSelectionColumn() {
  PopupCue();
  if (--m_iSelectedRow < 0) m_iSelectedRow = m_iItemCount - 1;
}

// Moves one grid row down, or one row up when there is no slot below. With 7 slots, 1 goes to 6
// and 6 goes back to 1, while 3 has neither 8 nor -2 to go to and stays put without a sound.
void EScrapBookPopup::IncrementMenuSelectionRow() {
  if (m_iSelectedRow + 5 < m_iItemCount) m_iSelectedRow += 5;
  else if (m_iSelectedRow - 5 >= 0) m_iSelectedRow -= 5;
  else return;
  PopupCue();
}

// The mirror of the move down: it tries the row above first, then the row below.
void EScrapBookPopup::DecrementMenuSelectionRow() {
  if (m_iSelectedRow - 5 >= 0) m_iSelectedRow -= 5;
  else if (m_iSelectedRow + 5 < m_iItemCount) m_iSelectedRow += 5;
  else return;
  PopupCue();
}

void EScrapBookPopup::ItemSelected() {
  if (!AppManagers()) return;
  // The back line wins over whatever slot is selected; any other value falls through to the slot's
  // own action.
  if (m_iBackSelection == 1) {
    if (EUIMenu* pMenu = AppManagers()->GetUIMenu())
      if (EInGamePage* pJournal = pMenu->GetInGameMenu()) pJournal->GoBack();
    return;
  }
  // RenderMenu sets at most one of the movie and item pointers, so a movie is played and no script
  // message follows it. For an item, the script handler gets its message and label; with an empty
  // slot both pointers are null and nothing happens.
  if (m_pSelectedMovie) {
    AppInput()->KillRumble();
    const float fVolume = AppManagers()->m_pSoundManager
                              ? AppManagers()->m_pSoundManager->GetDesiredCategoryVolume((SOUNDCATEGORY)11)
                              : 1.0f;
    if (AppManagers()->m_pRenderer)
      AppFrontEnd()->PlayVideo(m_pSelectedMovie->m_szFile, &PopupSkipPoll, false, fVolume, 0, false);
    AppInput()->RendererInputCallback();
  }
  EScriptObject* pHandler =
      AppManagers()->GetScriptVM() ? AppManagers()->GetScriptVM()->FindScriptByName("ScrapbookHandler") : nullptr;
  if (pHandler && m_pSelectedItem)
    pHandler->SendMessagef("ScrapbookActivate", nullptr, 1, "ss", m_pSelectedItem->m_szMessage,
                           m_pSelectedItem->m_szLabel);
}

void EScrapBookPopup::RenderMenu() {
  if (!m_pEnvelope || !AppText()) return;
  EFont* pFont = AppText()->GetFont((unsigned)AppText()->m_iMainFont);
  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  const EVec4 vWhite(1.0f, 1.0f, 1.0f, 1.0f), vBlack(0.0f, 0.0f, 0.0f, 1.0f);
  const EVec2 vZero(0.0f, 0.0f);
  const bool bBoxes = PopupBoxesOpen();
  if (pSprites && m_hTutorialBox) {
    const EVec2 vScale(1.15f, 1.6f);
    pSprites->AddSprite(m_hTutorialBox, 45.0f, 50.0f, 63, cg_TexFrameFlipY, &vWhite, &vZero, &vScale);
  }
  // The default text, which stays when the selected slot is empty and is overwritten below when it
  // is filled.
  snprintf(m_szDescription, sizeof(m_szDescription), "%s", AppText()->LookupLocalizedString("/GLZD559TO/"));

  // Sizes the reel picture to 80 by 80 units: one 160 wide is scaled by 0.5. Every slot picture
  // uses this same scale, and a missing texture falls back to 1 so nothing is divided by zero.
  const EVec2 vReel = PopupSize(m_hVaultReel);
  const EVec2 vSlotScale =
      vReel.x > 0.0f && vReel.y > 0.0f ? EVec2(80.0f / vReel.x, 80.0f / vReel.y) : EVec2(1.0f, 1.0f);
  m_iItemCount = 0;
  EScrapBookEnvelope& env = *m_pEnvelope;
  // One slot: its picture and colour, and what it holds when filled.
  struct Slot {
    EScrapbookItem* item;
    EScrapbookMovie* movie;
    bool filled;
  };
  Slot slots[64];
  // Adds the next slot, placed by its number: slot 7 is column 2 of row 1, at x = 300 and y = 190.
  // An unfilled slot is tinted black, leaving a silhouette. The sprite call is given the hit box's
  // rectangle, so the box is registered after it. The limit of 64 matches the array that holds the
  // slots.
  auto slot = [&](uint32_t h, bool bFilled, EScrapbookItem* pItem, EScrapbookMovie* pMovie) {
    if (m_iItemCount >= 64) return;
    const int n = m_iItemCount;
    const float x = 100.0f + 100.0f * (float)(n % 5), y = 90.0f + 100.0f * (float)(n / 5);
    EMenuBox hit(&m_iSelectedRow, n, false, false, nullptr);
    if (pSprites && h)
      pSprites->AddSprite(h, x, y, 64, cg_TexFrameFlipY, bFilled ? &vWhite : &vBlack, &vZero, &vSlotScale, 0.0f,
                          nullptr, 0, 0, &hit.m_Box);
    if (!bBoxes) GetMenuHitBoxes().AddData(hit);
    slots[n] = Slot{pItem, pMovie, bFilled};
    ++m_iItemCount;
  };
  if (HasVaults(env.m_szPrefix)) {
    // The "MC" envelope has one vault slot, the others two. Slots are laid out even when nothing
    // has been found for them, with null in place of an element beyond the array's end. With two
    // vaults, the concept is slot 2 and the first movie slot 3.
    const int nVaults = strcasecmp(env.m_szPrefix, "MC") ? 2 : 1;
    for (int k = 0; k < nVaults; ++k)
      slot(m_hVaultReel, env.m_aVaults.Num() > k, env.m_aVaults.Num() > k ? &env.m_aVaults[k] : nullptr, nullptr);
    slot(m_hVaultReel2, env.m_aConcepts.Num() > 0, env.m_aConcepts.Num() > 0 ? &env.m_aConcepts[0] : nullptr, nullptr);
  }
  for (int k = 0; k < env.m_iMovieSlots; ++k)
    slot(m_hProjector, env.m_aMovies.Num() > k, nullptr, env.m_aMovies.Num() > k ? &env.m_aMovies[k] : nullptr);

  // The row is tested against the count just rebuilt, since slots beyond it were not filled in
  // during this draw.
  if (m_iSelectedRow >= 0 && m_iSelectedRow < m_iItemCount) {
    const int n = m_iSelectedRow;
    const float x = 100.0f + 100.0f * (float)(n % 5), y = 90.0f + 100.0f * (float)(n / 5);
    const uint32_t hSelect = AppManagers()->GetUserInterface().GetTexture(EUserInterfaceManager::kTEX_SelectBox);
    const EVec2 vSel = PopupSize(hSelect);
    if (pSprites && hSelect && vSel.x > 0.0f && vSel.y > 0.0f) {
      // The extra 0.15 makes the frame larger than the 80-unit picture, and the shift of 10 up and
      // left lets it stand out on those sides: a 100-unit texture covers 95.
      const EVec2 vScale(80.0f / vSel.x + 0.15f, 80.0f / vSel.y + 0.15f);
      pSprites->AddSprite(hSelect, x - 10.0f, y - 10.0f, 64, cg_TexFrameFlipY, &vWhite, &vZero, &vScale);
    }
    const Slot& sel = slots[n];
    if (sel.filled && sel.item) {
      // "first\nsecond", cut to the buffer; the first goes in before the
      // second is looked up, as both can come from the one localised-text
      // buffer.
      size_t at = StringCopyCut(m_szDescription, sizeof(m_szDescription),
                                AppText()->LookupLocalizedString("/GLZD549TO/"));
      at += StringCopyCut(m_szDescription + at, sizeof(m_szDescription) - at, "\n");
      StringCopyCut(m_szDescription + at, sizeof(m_szDescription) - at,
                    AppText()->LookupLocalizedString(sel.item->m_szLabel));
      // Kept for ItemSelected, with the other pointer cleared so that an earlier choice can't be
      // activated by mistake.
      m_pSelectedItem = sel.item;
      m_pSelectedMovie = nullptr;
    } else if (sel.filled && sel.movie) {
      size_t at = StringCopyCut(m_szDescription, sizeof(m_szDescription),
                                AppText()->LookupLocalizedString("/GLZD550TO/"));
      at += StringCopyCut(m_szDescription + at, sizeof(m_szDescription) - at, "\n");
      // The movie's title is copied as it stands, whereas an item's label goes through the text
      // lookup.
      StringCopyCut(m_szDescription + at, sizeof(m_szDescription) - at, sel.movie->m_szTitle);
      m_pSelectedMovie = sel.movie;
      m_pSelectedItem = nullptr;
    } else {
      m_pSelectedItem = nullptr;
      m_pSelectedMovie = nullptr;
    }
  }

  if (pFont) {
    const EVec4 vText(57.0f / 255.0f, 94.0f / 255.0f, 0.0f, 1.0f);
    const EVec2 v9(0.9f, 0.9f);
    EArray<EString> lines(kMEMTYPE_UI);
    // Wrapped at the same 0.9 scale the lines are drawn with, so the 250-unit limit holds on
    // screen.
    pFont->WordWrap(m_szDescription, 250.0f, lines, 0.9f);
    float y = 330.0f;
    for (int i = 0; i < lines.Num(); ++i, y += 25.0f)
      pFont->DisplayText2(110.0f, y, *lines[i], 0, &vText, nullptr, &v9, 66);
  }
  if (EUIMenu* pMenu = AppManagers()->GetUIMenu()) {
    if (EInGamePage* pJournal = pMenu->GetInGameMenu()) {
      const EVec4 vWave(145.0f / 255.0f, 164.0f / 255.0f, 37.0f / 255.0f, 1.0f);
      pJournal->DrawWaveyLine(EVec2(-40.0f, 120.0f), 700.0f, 1.7f, 63, &vWave);
      pJournal->DrawWaveyLine(EVec2(-40.0f, 220.0f), 700.0f, 1.7f, 63, &vWave);
    }
  }
  if (pSprites) {
    if (const uint32_t hCloud =
            AppManagers()->GetUserInterface().GetTexture(EUserInterfaceManager::kTEX_SaylineCloud)) {
      const EVec4 vCloud(1.0f, 1.0f, 1.0f, 0.38f);
      const EVec2 vScale(1.4f, 1.0f);
      pSprites->AddSprite(hCloud, 75.0f, 280.0f, 64, cg_TexFrameFlipY, &vCloud, &vZero, &vScale);
    }
  }
  if (!pFont) return;
  const EVec4 vLine(91.0f / 255.0f, 73.0f / 255.0f, 27.0f / 255.0f, 1.0f);
  const EVec2 v9(0.9f, 0.9f);
  EArray<EString> lines(kMEMTYPE_UI);
  pFont->WordWrap(AppText()->LookupLocalizedString("/GLZD551TO/"), 140.0f, lines, 0.9f);
  float y = 330.0f;
  for (int i = 0; i < lines.Num(); ++i, y += 25.0f) {
    // Each wrapped line gets its own hit box with the same value 0, so pointing at one line
    // highlights the whole phrase.
    EMenuBox view(&m_iBackSelection, 0, false, true, nullptr);
    pFont->DisplayText2(445.0f, y, *lines[i], 0, m_iBackSelection == 0 ? &vBlack : &vLine, nullptr, &v9, 66, 0.0f,
                        false, nullptr, 0.0f, &view);
  }
  // Value 1 is the one ItemSelected treats as going back. The line follows the wrapped text above
  // it: after two lines y is 380, and this one is drawn at 385.
  EMenuBox back(&m_iBackSelection, 1, false, true, nullptr);
  pFont->DisplayText2(445.0f, y + 5.0f, AppText()->LookupLocalizedString("/GLZG041TO/"), 0,
                      m_iBackSelection == 1 ? &vBlack : &vLine, nullptr, &v9, 65, 0.0f, false, nullptr, 0.0f, &back);
}
