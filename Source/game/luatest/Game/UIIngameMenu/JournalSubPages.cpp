// The scavenger-hunt and kid-brain pages: both unfold on their own graph
// paper, draw a grid of pictures over the scripts' values and hand the
// journal back once they have folded away.
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/FrameClock.h"
#include "Game/UI/UserInterfaceManager.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIIngameMenu/KidBrainPage.h"
#include "Game/UIIngameMenu/ScavengerHuntPage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

// Pulse time in milliseconds, one per page class; SelectPulse advances and resets it.
float EScavengerHuntPage::s_fTimer = 0.0f;
float EKidBrainPage::s_fTimer = 0.0f;

namespace {

const float kSUBPAGE_PI = 3.14159265358979f;

EVec4 SubRgb(float r, float g, float b) { return EVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

// A texture's renderer handle, loaded locked.
uint32_t SubTexture(const char* szPath) {
  EGameTextureManager* p = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return p ? p->GetTextureHandle(p->AddTexture(szPath, 1, nullptr)) : 0;
}

// Answers 0 by 0 for a null handle or with no renderer. Callers that divide by the size must test
// it first.
EVec2 SubSize(uint32_t h) {
  unsigned w = 0, hh = 0;
  if (h && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(h, w, hh);
  return EVec2((float)w, (float)hh);
}

EScriptObject* SubGlobal() {
  EEntity* p = AppWorld() ? AppWorld()->GetGlobalEntity() : nullptr;
  return p ? p->GetScriptObject() : nullptr;
}

// Null when the key is absent and also when there is no global script object, so both cases read
// as "not set" to the pages.
const char* SubString(const char* szKey) {
  const char* sz = nullptr;
  if (EScriptObject* p = SubGlobal()) p->GetTableValue(szKey, sz);
  return sz;
}

// Copies the text into the caller's buffer, cut to its size, so a later lookup cannot change it.
// With no text system the line code itself is shown.
void SubLocalised(char* pOut, size_t size, const char* szCode) {
  snprintf(pOut, size, "%s", AppText() ? AppText()->LookupLocalizedString(szCode) : szCode);
}

void PlayToggle() {
  ESoundManager* p = AppManagers() ? AppManagers()->m_pSoundManager : nullptr;
  if (p) p->PlaySoundCue(p->GetSoundCue("MenuLetterToggle"), 0, false);
}

// While a message or tutorial box is up the grids add no hit boxes, so the pictures behind it
// cannot be picked.
bool SubBoxesOpen() {
  if (!AppManagers()) return false;
  return (AppManagers()->m_pMessageBoxManager && AppManagers()->m_pMessageBoxManager->IsMessageBoxActive()) ||
         (AppManagers()->m_pTutorialBoxManager && AppManagers()->m_pTutorialBoxManager->IsActive());
}

EInGamePage* SubJournal() {
  EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
  return pMenu ? pMenu->GetInGameMenu() : nullptr;
}

// A sprite of the texture scaled to the size in pixels; its rectangle goes to
// a hit box over the word with the index.
void GridSprite(uint32_t h, const EVec2& at, const EVec2& size, unsigned uDepth, const EVec4& vColour, int* pWord,
                int iIndex) {
  ESpriteManager* pSprites = AppManagers() ? AppManagers()->m_pSpriteManager : nullptr;
  const EVec2 vTex = SubSize(h);
  // A texture without a size cannot be scaled, and dividing by it must be avoided; neither sprite
  // nor hit box is made then.
  if (!pSprites || vTex.x <= 0.0f || vTex.y <= 0.0f) return;
  // The size is given in pixels and turned into a factor: a 64 pixel texture drawn at 48 gets
  // 0.75.
  const EVec2 vScale(size.x / vTex.x, size.y / vTex.y), vZero(0.0f, 0.0f);
  EBox2 box;
  pSprites->AddSprite(h, at.x, at.y, uDepth, cg_TexFrameFlipY, &vColour, &vZero, &vScale, 0.0f, nullptr, 0, 0, &box);
  // The box the sprite call filled in becomes the clickable area. A null word makes a picture for
  // show only, as with the large one of the selected item.
  if (pWord && !SubBoxesOpen()) {
    EMenuBox hit(pWord, iIndex, false, false, nullptr);
    hit.m_Box = box;
    GetMenuHitBoxes().AddData(hit);
  }
}

// Here the scale is a plain factor on the texture's own size, unlike GridSprite, which takes the
// wanted size in pixels.
void PlainSprite(uint32_t h, float x, float y, unsigned uDepth, const EVec4& vColour, const EVec2& vScale) {
  ESpriteManager* pSprites = AppManagers() ? AppManagers()->m_pSpriteManager : nullptr;
  const EVec2 vZero(0.0f, 0.0f);
  if (pSprites && h) pSprites->AddSprite(h, x, y, uDepth, cg_TexFrameFlipY, &vColour, &vZero, &vScale);
}

// The pulse of a page's select box: its timer runs on real time, once a
// second.
float SelectPulse(float& fTimer) {
  fTimer += AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f;
  float t = fTimer / 1000.0f;
  // Past one second the answer is held at 1 for this frame and the timer restarts from 0. The
  // callers feed it to a cosine over a full turn, where 0 and 1 are the same phase, so the box
  // does not jump.
  if (t > 1.0f) {
    t = 1.0f;
    fTimer = 0.0f;
  }
  return t;
}

// The graph paper and the hand-back: answers false when nothing more is to
// be drawn this frame; Q is the paper's centre.
bool SubBackground(EMenuPage& page, float& fProgress, EVec2& Q) {
  const uint32_t idCloud =
      AppManagers() && AppManagers()->GetGameTextureManager()
          ? AppManagers()->GetGameTextureManager()->AddTexture("WorkResource\\Textures\\SaylineCloud.tga", 1, nullptr)
          : 0;
  EVec4 vColour = SubRgb(157, 148, 117);
  Q = EVec2(320.0f, 240.0f);
  float fRotation = 0.0f;
  EVec2 vCorner(320.0f, 240.0f);
  // The paper lies at depth 55 and the pages draw at 56 to 58, so their content stays on top of
  // it. m_bActivated picks the direction: unfolding while it is set, folding once SubGoBack has
  // cleared it.
  fProgress = page.RenderGraphPaperBackground(EVec2(660.0f, 550.0f), Q, fRotation, vCorner, 55, page.m_bActivated, true,
                                              idCloud, &vColour);
  // While the paper still moves, nothing is drawn on it in either direction.
  if (fProgress < 1.0f) return false;
  // The paper has finished moving and the page is no longer active, so it has folded away. Only
  // now does the journal become the visible page again.
  if (!page.m_bActivated) {
    if (EInGamePage* pJournal = SubJournal()) {
      pJournal->SetVisiblePage(pJournal, true);
      // With m_bHideFrame set the player goes straight back to the game instead of to the journal.
      // The flag is cleared here, so it holds for one closing.
      if (pJournal->m_bHideFrame) {
        if (EUIMenu* pMenu = AppManagers()->GetUIMenu()) pMenu->ReturnToGame();
        pJournal->m_bHideFrame = false;
      }
    }
    return false;
  }
  return true;
}

// The shared back action: a shown sub-page first, else the fold starts.
EMenuPage* SubGoBack(EMenuPage& page) {
  if (page.m_pVisiblePage && page.m_pVisiblePage != &page) {
    EMenuPage* pNext = page.m_pVisiblePage->GoBack();
    // A nested page that answers null is finished, and this page becomes its own visible page
    // again.
    page.m_pVisiblePage = pNext ? pNext : &page;
    return &page;
  }
  // The test keeps a second press during the fold from restarting it. The animation time goes back
  // to 0 so that the fold runs its full length.
  if (page.m_bActivated) {
    page.ResetMenuSelection();
    page.m_fBackgroundAnimTime = 0.0f;
    page.m_fTextFadeTime = 0.0f;
    page.m_bActivated = false;
  }
  // The qualified name calls the base version directly. A virtual call would reach the page's own
  // GoBack, which leads back into this function without end.
  page.EMenuPage::GoBack();
  return &page;
}

// The exit line "/GLZG041TO/" with its hit box.
void ExitLine(EFont* pFont, int* pWord, const EVec2& at, const EVec2& vScale) {
  char sz[255];
  SubLocalised(sz, sizeof(sz), "/GLZG041TO/");
  // The line turns black while the word holds 0, its own index, and is dark green otherwise. The
  // pages treat -1 as "exit not chosen".
  const EVec4 vColour = *pWord == 0 ? EVec4(0.0f, 0.0f, 0.0f, 1.0f) : SubRgb(0, 56, 41);
  EMenuBox box(pWord, 0, false, false, nullptr);
  pFont->DisplayText2(at.x, at.y, sz, 0, &vColour, nullptr, &vScale, 57, 0.0f, false, nullptr, 0.0f, &box);
}

uint32_t HudTexture(int i) { return AppManagers() ? AppManagers()->GetUserInterface().GetTexture(i) : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Scavenger hunt

EScavengerHuntPage::EScavengerHuntPage() : m_fProgress(0.0f), m_aItems(kMEMTYPE_UI), m_iExitSelection(-1) {
  SetPageName("ScavengerHuntMenu");
  m_bNavigateWithStick = true;
  m_bAllowPage = true;
}

void EScavengerHuntPage::StartUp(EMenuPage* pParent) {
  SetMaxMenuItems(0);
  m_vPosition = EVec2(0.0f, 0.0f);
  SetPageName("ScavengerHuntMenu");
  // This table sets the order of the pictures in the grid. The four tables below share another
  // order of their own, and an entry is found by searching the file name for its keyword, so a
  // change to one of those four must be made at the same place in the others.
  static const char* const kFILES[kNUM_ITEMS] = {
      "Scav_Acorn.dds",    "Scav_DinoBone.dds",    "Scav_DiversHelmet.dds", "Scav_EagleClaw.dds",
      "Scav_Egg.dds",      "Scav_Fossil.dds",      "Scav_GlassEye.dds",     "Scav_GoldDoubloon.dds",
      "Scav_Idol.dds",     "Scav_OldSkull.dds",    "Scav_Pipe.dds",         "Scav_PirateScope.dds",
      "Scav_VorpelComic.dds", "Scav_Sandwich.dds", "Scav_VoodooDoll.dds",   "Scav_Watch.dds"};
  static const char* const kKEYWORDS[kNUM_ITEMS] = {"doubloon", "eagleclaw", "helmet", "comic", "pipe",    "sandwich",
                                                    "voodoo",   "skull",     "piratescope", "acorn", "glasseye",
                                                    "egg",      "idol",      "bone",   "fossil", "watch"};
  static const char* const kKEYS[kNUM_ITEMS] = {
      "scavDoubloon", "scavEagleClaw", "ScavDiversHelmet", "ScavComic",      "ScavHuntPipe", "ScavSandwich",
      "scavVoodooDollie", "ScavSkull",  "ScavPirateScope",  "ScavGoldenAcorn", "ScavEye",      "ScavEgg",
      "ScavIdol",      "ScavBone",      "scavFossil",       "ScavHuntGoldWatch"};
  static const char* const kNAMES[kNUM_ITEMS] = {
      "/GLZB019TO/", "/GLZB020TO/", "/GLZB021TO/", "/GLZD591TO/", "/GLZD592TO/", "/GLZB024TO/",
      "/GLZB025TO/", "/GLZD593TO/", "/GLZD594TO/", "/GLZB028TO/", "/GLZB029TO/", "/GLZB030TO/",
      "/GLZD595TO/", "/GLZD596TO/", "/GLZB033TO/", "/GLZB034TO/"};
  static const char* const kDESCRIPTIONS[kNUM_ITEMS] = {
      "/GLZD101TO/", "/GLZD102TO/", "/GLZD103TO/", "/GLZD104TO/", "/GLZD105TO/", "/GLZD106TO/",
      "/GLZD107TO/", "/GLZD108TO/", "/GLZD109TO/", "/GLZD110TO/", "/GLZD111TO/", "/GLZD112TO/",
      "/GLZD113TO/", "/GLZD114TO/", "/GLZD115TO/", "/GLZD116TO/"};
  // Emptied first, so that starting the page again does not list the items twice.
  m_aItems.Empty();
  for (const char* szFile : kFILES) {
    EScavengerHuntItem item;
    char szName[255], szPath[500];
    snprintf(szName, sizeof(szName), "%s", szFile);
    snprintf(szPath, sizeof(szPath), "Textures\\icons\\InventoryItems\\%s", szName);
    item.m_hTexture = SubTexture(szPath);
    // Lowered only after the path has been built, so the path keeps the case of the file name. The
    // keywords are lower case and strstr minds the case.
    for (char* c = szName; *c; ++c) *c = (char)tolower((unsigned char)*c);
    bool bMatched = false;
    for (int k = 0; k < kNUM_ITEMS; ++k) {
      // "Scav_Acorn.dds" becomes "scav_acorn.dds" and matches "acorn" at index 9, which gives the
      // key "ScavGoldenAcorn", the name "/GLZB028TO/" and the description "/GLZD110TO/". The
      // search does not stop at a match, so a keyword that fits two entries would leave the later
      // one.
      if (!strstr(szName, kKEYWORDS[k])) continue;
      bMatched = true;
      char szText[500];
      item.m_sScriptKey = kKEYS[k];
      SubLocalised(szText, sizeof(szText), kNAMES[k]);
      item.m_sName = szText;
      SubLocalised(szText, sizeof(szText), kDESCRIPTIONS[k]);
      item.m_sDescription = szText;
    }
    // An unmatched file is reported but still added, with its picture and no key or texts, so the
    // items after it keep their places.
    if (!bMatched) g_ErrorManager.TraceMessagef("%s: Scavenger List not Complete", szFile);
    m_aItems.AddData(item);
  }
  EMenuPage::StartUp(pParent);
}

// An item counts as found when the scripts hold a string under its key, whatever the string says.
// An index out of range is simply not found.
bool EScavengerHuntPage::IsFound(int i) const {
  if (i < 0 || i >= m_aItems.Num()) return false;
  char szKey[255];
  snprintf(szKey, sizeof(szKey), "player.stats.scavengerHuntItems.%s", *m_aItems[i].m_sScriptKey);
  return SubString(szKey) != nullptr;
}

void EScavengerHuntPage::IncrementMenuSelectionRow() {
  const int last = m_aItems.Num() - 1;
  // Going down past the last item steps back one row instead, which with two rows is the same
  // column of the first.
  m_iSelectedRow = m_iSelectedRow + kPER_ROW > last ? m_iSelectedRow - kPER_ROW : m_iSelectedRow + kPER_ROW;
  PlayToggle();
}

void EScavengerHuntPage::DecrementMenuSelectionRow() {
  m_iSelectedRow -= kPER_ROW;
  // Going up from the first row gives a negative index; adding 16, the number of items, brings it
  // to the last row.
  if (m_iSelectedRow < 0) m_iSelectedRow += 16;
  PlayToggle();
}

void EScavengerHuntPage::IncrementTabSelectionColumn() {
  // Moves through the items as one line: from the end of a row to the start of the next, and from
  // the last item to the first.
  m_iSelectedRow = m_iSelectedRow + 1 > m_aItems.Num() - 1 ? 0 : m_iSelectedRow + 1;
  PlayToggle();
}

void EScavengerHuntPage::DecrementTabSelectionColumn() {
  m_iSelectedRow = m_iSelectedRow - 1 < 0 ? m_aItems.Num() - 1 : m_iSelectedRow - 1;
  PlayToggle();
}

void EScavengerHuntPage::ItemSelected() {
  // The items have no action of their own; select does something only while the exit line is
  // chosen.
  if (m_iExitSelection != -1) GoBack();
}

EMenuPage* EScavengerHuntPage::GoBack() { return SubGoBack(*this); }

void EScavengerHuntPage::RenderMenu() {
  if (m_pVisiblePage && m_pVisiblePage != this)
    m_pVisiblePage->DrawMenu();
  else
    DrawMenu();
}

void EScavengerHuntPage::DrawMenu() {
  EFont* pFont = AppText() ? AppText()->GetFont((unsigned)AppText()->m_iMainFont) : nullptr;
  const float t = SelectPulse(s_fTimer);
  EVec2 Q;
  // The background comes first in the test so that it runs even without a font. Otherwise a
  // missing font would keep the page from folding and handing the journal back.
  if (!SubBackground(*this, m_fProgress, Q) || !pFont) return;
  const EVec2 O = ELanguageInfo::GetScavengerHuntOffset();
  const float x0 = Q.x - 152.0f, y0 = Q.y - O.y;
  const int language = (int)AppLevel()->GetLanguage();
  const EVec4 vTitle = SubRgb(144, 118, 0), vShadow = SubRgb(0, 0, 0), vIntro = SubRgb(14, 104, 79),
              vName = SubRgb(0, 56, 41), vDescription = SubRgb(47, 102, 87), vLight(0.95f, 0.95f, 0.9f, 0.7f),
              vLower = SubRgb(157, 165, 117), vWhite(1.0f, 1.0f, 1.0f, 1.0f), vBlack(0.0f, 0.0f, 0.0f, 1.0f);
  EInGamePage* pJournal = SubJournal();
  const uint32_t hCloud = HudTexture(EUserInterfaceManager::kTEX_SaylineCloud);
  char sz[500];

  SubLocalised(sz, sizeof(sz), "/GLZD359TO/");
  const EVec2 vTitleScale = ELanguageInfo::GetScavengerHuntTitleScale();
  // The drawn width comes back from the call and places the underline: it starts half that width
  // left of the centre at 320.
  const float w = pFont->DisplayText2(320.0f, y0 + 2.0f, sz, kFONTSTYLE_CENTERED, &vTitle, &vShadow, &vTitleScale, 57);
  if (pJournal)
    pJournal->DrawCurvedUnderline(
        EVec2(320.0f - w / 2.0f, pJournal->CurvedUnderlineY(pFont, sz, y0 + 2.0f, vTitleScale.y)), w, 56, &vTitle);
  PlainSprite(hCloud, 60.0f, y0 + 12.0f, 56, vLight, ELanguageInfo::GetScavengerHuntBGScale());

  float y = y0 + 35.0f;
  const EVec2 v68(0.68f, 0.68f);
  SubLocalised(sz, sizeof(sz), "/GLZD360TO/");
  pFont->DisplayText2(320.0f, y, sz, kFONTSTYLE_CENTERED, &vIntro, nullptr, &v68, 57);
  y += 18.0f;
  SubLocalised(sz, sizeof(sz), "/GLZD361TO/");
  // These two languages wrap the second intro line at 380 pixels; the others draw it as a single
  // line.
  if (language == 1 || language == 2) {
    EArray<EString> lines(kMEMTYPE_UI);
    pFont->WordWrap(sz, 380.0f, lines, 0.68f);
    for (int i = 0; i < lines.Num(); ++i) {
      pFont->DisplayText2(320.0f, y, *lines[i], kFONTSTYLE_CENTERED, &vIntro, nullptr, &v68, 57);
      y += 18.0f;
    }
    // The loop leaves y 18 below the last line, so this puts it 2 pixels above that line. Two
    // lines from y end at y + 16, and the grid is placed from there.
    y -= 20.0f;
  } else {
    pFont->DisplayText2(320.0f, y, sz, kFONTSTYLE_CENTERED, &vIntro, nullptr, &v68, 57);
  }

  const float gx = x0 + 45.0f, gy = y + 11.0f;
  if (pJournal) {
    pJournal->DrawWaveyLine(EVec2(gx - 152.0f, gy + 5.0f), 740.0f, 1.3f, 56);
    pJournal->DrawWaveyLine(EVec2(gx - 152.0f, gy + 50.0f), 740.0f, 1.3f, 56);
  }
  EVec4 vSelected = vBlack;
  bool bSelectedFound = false;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < kPER_ROW; ++c) {
      // The index runs row by row, and m_iSelectedRow holds this same index despite its name.
      // Places past the end of the list stay empty.
      const int j = kPER_ROW * r + c;
      if (j >= m_aItems.Num()) continue;
      const bool bFound = IsFound(j);
      const EVec2 at(gx + 60.0f * (float)c, gy + 47.0f * (float)r);
      // An item not yet found is drawn in black, so only its outline shows.
      const EVec4& vColour = bFound ? vWhite : vBlack;
      GridSprite(m_aItems[j].m_hTexture, at, EVec2(48.0f, 48.0f), 57, vColour, &m_iSelectedRow, j);
      if (j != m_iSelectedRow) continue;
      vSelected = vColour;
      bSelectedFound = bFound;
      // Runs from 1 down to 0 and back to 1 within the second, and widens the select box by up to
      // 0.04 of scale.
      const float p = (cosf(2.0f * kSUBPAGE_PI * t) + 1.0f) / 2.0f;
      const uint32_t hBox = HudTexture(EUserInterfaceManager::kTEX_SelectBox);
      const EVec2 vBox = SubSize(hBox), vItem = SubSize(m_aItems[j].m_hTexture);
      if (ESpriteManager* pSprites = AppManagers()->m_pSpriteManager) {
        const EVec2 vItemScale = vItem.x > 0.0f ? EVec2(48.0f / vItem.x, 48.0f / vItem.y) : EVec2(0.0f, 0.0f);
        // The box takes its scale from the item's texture, not from its own: an item 64 pixels
        // wide has 0.75, so the box swings between 0.9 and 0.94. Changing the size of an item's
        // texture therefore changes the box too.
        const EVec2 vScale = vItemScale * 1.2f + EVec2(0.04f * p, 0.04f * p), vPivot = vBox * 0.5f;
        if (hBox)
          pSprites->AddSprite(hBox, at.x - 40.0f, at.y - 40.0f, 58, cg_TexFrameFlipY, &vWhite, &vPivot, &vScale);
      }
    }
  }
  y = gy + 94.0f;
  PlainSprite(hCloud, -5.0f, y, 56, vLower, EVec2(2.6f, 1.8f));
  if (m_iSelectedRow >= 0 && m_iSelectedRow < m_aItems.Num()) {
    // Shows the selected item large, in the colour the grid loop kept for it, so an unfound item
    // is black here too. The null word means it cannot be clicked.
    GridSprite(m_aItems[m_iSelectedRow].m_hTexture, EVec2(gx - 38.0f, y + 68.0f), EVec2(90.0f, 90.0f), 58, vSelected,
               nullptr, 0);
  }
  PlainSprite(hCloud, 40.0f, y + 30.0f, 57, vLight, EVec2(0.4f, 1.4f));
  if (language == 0) y = 350.0f;
  else if (language == 1) y = 360.0f;
  else if (language == 2) y = 352.0f;
  const EScavengerHuntItem* pItem =
      m_iSelectedRow >= 0 && m_iSelectedRow < m_aItems.Num() ? &m_aItems[m_iSelectedRow] : nullptr;
  EArray<EString> lines(kMEMTYPE_UI);
  if (pItem) pFont->WordWrap(*pItem->m_sDescription, ELanguageInfo::GetScavengerHuntWordWrap(), lines, 0.68f);
  // An unfound item shows its name but not its description, so it counts no lines.
  const int n = bSelectedFound ? lines.Num() : 0;
  // Centres the description on y. In language 0, four lines move the start from 350 to 314 and the
  // name to 291; with no lines the name sits at 327.
  float yy = y - 18.0f * (float)n / 2.0f;
  if (pItem) {
    const EVec2 v8(0.8f, 0.8f);
    pFont->DisplayText2(gx + 270.0f, yy - 23.0f, *pItem->m_sName, kFONTSTYLE_CENTERED, &vName, nullptr, &v8, 57);
  }
  if (bSelectedFound) {
    // The lines share one left edge but the block is centred as a whole: the widest line decides
    // where it starts. A widest line of 200 around a centre of 400 puts all lines at 300.
    float m = 0.0f;
    for (int i = 0; i < lines.Num(); ++i) {
      char szLine[500];
      snprintf(szLine, sizeof(szLine), "%s", *lines[i]);
      const float lw = (float)pFont->TextLength(szLine) * 0.68f;
      if (lw > m) m = lw;
    }
    const float x = ELanguageInfo::GetScavengerHuntSummaryPos().x - m / 2.0f;
    for (int i = 0; i < lines.Num(); ++i) {
      pFont->DisplayText2(x, yy, *lines[i], 0, &vDescription, nullptr, &v68, 57);
      yy += 18.0f;
    }
  }
  ExitLine(pFont, &m_iExitSelection, ELanguageInfo::GetScavengerHuntExitTextPos(),
           ELanguageInfo::GetScavengerHuntExitTextScale());
}

// ---------------------------------------------------------------------------
// Kid brains

const char* const EKidBrainPage::kSHORT_NAMES[kNUM_BRAINS] = {
    "abbie", "benny", "chloe", "dante", "elsie", "felix", "greta", "hugo", "iris", "jonas",
    "kira",  "leo",   "mira",  "nico",  "olive", "pablo", "quinn", "rosa", "sami"};

// The short name does double duty: it picks both picture files here and is the last part of the
// script key in GetState, so files, scripts and table must agree on it.
EKidBrain::EKidBrain(const char* szShortName, const char* szLineCode) : EKidBrain() {
  snprintf(m_szShortName, sizeof(m_szShortName), "%s", szShortName ? szShortName : "");
  char szPath[500];
  snprintf(szPath, sizeof(szPath), "WorkResource/Textures/UI/Sayline Heads/%s.tga", m_szShortName);
  m_hFace = SubTexture(szPath);
  snprintf(szPath, sizeof(szPath), "WorkResource/Textures/icons/InventoryItems/CO_brainPolaroid%s.tga", m_szShortName);
  m_hPolaroid = SubTexture(szPath);
  SubLocalised(m_szDisplayName, sizeof(m_szDisplayName), szLineCode);
}

EKidBrainPage::EKidBrainPage() : m_fProgress(0.0f), m_iExitSelection(-1) {
  SetPageName("KidBrainMenu");
  m_bNavigateWithStick = true;
  m_bAllowPage = true;
}

void EKidBrainPage::StartUp(EMenuPage* pParent) {
  SetMaxMenuItems(0);
  m_vPosition = EVec2(0.0f, 0.0f);
  SetPageName("KidBrainMenu");
  for (int i = 0; i < kNUM_BRAINS; ++i) {
    char szCode[32];
    // The names have consecutive codes in table order: brain 0 gets "/GLZD530TO/" and brain 18
    // "/GLZD548TO/". Reordering kSHORT_NAMES would give the brains each other's names.
    snprintf(szCode, sizeof(szCode), "/GLZD%dTO/", 530 + i);
    m_aBrains[i] = EKidBrain(kSHORT_NAMES[i], szCode);
  }
  EMenuPage::StartUp(pParent);
}

// Reads the state from the scripts on each call, so the page follows a change at once. The words
// are compared without regard to case; a missing value, another word or an index out of range
// gives kNOT_FOUND.
int EKidBrainPage::GetState(int i) const {
  if (i < 0 || i >= kNUM_BRAINS) return kNOT_FOUND;
  char szKey[300];
  snprintf(szKey, sizeof(szKey), "player.stats.brains.%s", m_aBrains[i].m_szShortName);
  const char* sz = SubString(szKey);
  if (sz && !strcasecmp(sz, "redeemed")) return kRETURNED;
  if (sz && !strcasecmp(sz, "held")) return kHELD;
  return kNOT_FOUND;
}

// The 19 brains stand in rows of seven, seven and five. Going down from 14 to 18 returns to the
// top row, 14 to 0 for one. From 12 and 13 there is nothing below, so the remainder leads to 5 and
// 6 in the same column.
void EKidBrainPage::IncrementMenuSelectionRow() {
  const int s = m_iSelectedRow;
  if (s + 7 <= 18)
    m_iSelectedRow = s + 7;
  else if (s - 14 >= 0)
    m_iSelectedRow = s - 14;
  else if (s % 7 > 0)
    m_iSelectedRow = s % 7;
  PlayToggle();
}

void EKidBrainPage::DecrementMenuSelectionRow() {
  int s = m_iSelectedRow - 7;
  // From the top row the way up leads to the bottom one: 4 goes to 18. Columns 5 and 6 have no
  // third row, so 5 first gives 19 and then steps back to 12.
  if (s < 0) {
    s = m_iSelectedRow + 14;
    while (s > 18) s -= 7;
  }
  m_iSelectedRow = s;
  PlayToggle();
}

void EKidBrainPage::IncrementTabSelectionColumn() {
  // The last brain is 18; the step after it returns to 0.
  m_iSelectedRow = m_iSelectedRow > 17 ? 0 : m_iSelectedRow + 1;
  PlayToggle();
}

void EKidBrainPage::DecrementTabSelectionColumn() {
  m_iSelectedRow = m_iSelectedRow - 1 < 0 ? 18 : m_iSelectedRow - 1;
  PlayToggle();
}

void EKidBrainPage::ItemSelected() {
  // As on the scavenger page, the brains only show their state and select acts on the exit line
  // alone.
  if (m_iExitSelection != -1) GoBack();
}

EMenuPage* EKidBrainPage::GoBack() { return SubGoBack(*this); }

void EKidBrainPage::RenderMenu() {
  if (m_pVisiblePage && m_pVisiblePage != this)
    m_pVisiblePage->DrawMenu();
  else
    DrawMenu();
}

void EKidBrainPage::DrawMenu() {
  EFont* pFont = AppText() ? AppText()->GetFont((unsigned)AppText()->m_iMainFont) : nullptr;
  const float t = SelectPulse(s_fTimer);
  EVec2 Q;
  // The background is again tested before the font, so the page can fold away without one.
  if (!SubBackground(*this, m_fProgress, Q) || !pFont) return;
  const float x0 = Q.x - 152.0f, y0 = Q.y - ELanguageInfo::GetKidPageOffset().y;
  const int language = (int)AppLevel()->GetLanguage();
  const EVec4 vTitle = SubRgb(144, 118, 0), vShadow = SubRgb(0, 0, 0), vIntro = SubRgb(14, 104, 79),
              vName = SubRgb(0, 56, 41), vLight(0.95f, 0.95f, 0.9f, 0.7f), vLower = SubRgb(157, 165, 117),
              vWhite(1.0f, 1.0f, 1.0f, 1.0f), vBlack(0.0f, 0.0f, 0.0f, 1.0f);
  EInGamePage* pJournal = SubJournal();
  const uint32_t hCloud = HudTexture(EUserInterfaceManager::kTEX_SaylineCloud);
  char sz[255];

  SubLocalised(sz, sizeof(sz), "/GLZD510TO/");
  const EVec2 v9(0.9f, 0.9f), v68(0.68f, 0.68f);
  const float w = pFont->DisplayText2(320.0f, y0, sz, kFONTSTYLE_CENTERED, &vTitle, &vShadow, &v9, 57);
  if (pJournal)
    pJournal->DrawCurvedUnderline(EVec2(320.0f - w / 2.0f, pJournal->CurvedUnderlineY(pFont, sz, y0, v9.y)), w, 56,
                                  &vTitle);
  SubLocalised(sz, sizeof(sz), "/GLZD511TO/");
  EArray<EString> intro(kMEMTYPE_UI);
  pFont->WordWrap(sz, 395.0f, intro, 0.68f);
  // The cloud behind the intro grows by 0.2 of scale for each wrapped line, so the text has to be
  // wrapped before the cloud is drawn.
  PlainSprite(hCloud, 60.0f, y0 + 15.0f, 56, vLight, EVec2(2.0f, 0.2f * (float)intro.Num()));
  float y = y0 + 37.0f;
  for (int i = 0; i < intro.Num(); ++i) {
    char szLine[255];
    snprintf(szLine, sizeof(szLine), "%s", *intro[i]);
    pFont->DisplayText2(320.0f, y, szLine, kFONTSTYLE_CENTERED, &vIntro, nullptr, &v68, 57);
    y += 20.0f;
  }
  // Takes back the last step, so y is on the last intro line: three lines from y0 + 37 end at y0 +
  // 77.
  y -= 20.0f;

  const float gx = x0 + 25.0f, gy = y + 10.0f;
  if (pJournal)
    for (float dy : {10.0f, 75.0f, 140.0f}) pJournal->DrawWaveyLine(EVec2(gx - 132.0f, gy + dy), 740.0f, 1.3f, 56);
  int iSelectedState = kNOT_FOUND;
  EVec4 vSelected = vBlack;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < kPER_ROW; ++c) {
      const int j = kPER_ROW * r + c;
      // The third row holds only 14 to 18; its last two places, 19 and 20, have no brain.
      if (j > 18) continue;
      const int state = GetState(j);
      // A held brain shows its polaroid. A returned one shows the face in full colour, and one not
      // found shows the same face in black.
      const uint32_t h = state == kHELD ? m_aBrains[j].m_hPolaroid : m_aBrains[j].m_hFace;
      const EVec4& vColour = state == kNOT_FOUND ? vBlack : vWhite;
      const EVec2 at(gx + 75.0f * (float)c, gy + 62.0f * (float)r);
      GridSprite(h, at, EVec2(59.0f, 59.0f), 57, vColour, &m_iSelectedRow, j);
      if (j != m_iSelectedRow) continue;
      iSelectedState = state;
      vSelected = vColour;
      const float p = (cosf(2.0f * kSUBPAGE_PI * t) + 1.0f) / 2.0f;
      const uint32_t hBox = HudTexture(EUserInterfaceManager::kTEX_SelectBox);
      const EVec2 vBox = SubSize(hBox), vTex = SubSize(h);
      if (ESpriteManager* pSprites = AppManagers()->m_pSpriteManager) {
        const EVec2 vBrainScale = vTex.x > 0.0f ? EVec2(59.0f / vTex.x, 59.0f / vTex.y) : EVec2(0.0f, 0.0f);
        // As with the scavenger items, the box is scaled from the picture's texture, here with
        // 1.25 and the same pulse of up to 0.04.
        const EVec2 vScale = vBrainScale * 1.25f + EVec2(0.04f * p, 0.04f * p), vPivot = vBox * 0.5f;
        if (hBox)
          pSprites->AddSprite(hBox, at.x - 35.0f, at.y - 35.0f, 57, cg_TexFrameFlipY, &vWhite, &vPivot, &vScale);
      }
    }
  }
  // Three rows of 62 pixels lie above this point, so the details start right below the grid.
  y = gy + 186.0f;
  PlainSprite(hCloud, -5.0f, y - 10.0f, 56, vLower, EVec2(2.6f, 1.3f));
  // A selection outside the list falls back to brain 0 to keep the index in range. The loop then
  // matched nothing, so its face is drawn in black with the text for "not found".
  const int s = m_iSelectedRow >= 0 && m_iSelectedRow < kNUM_BRAINS ? m_iSelectedRow : 0;
  const EKidBrain& brain = m_aBrains[s];
  const uint32_t hDetail = iSelectedState == kHELD ? brain.m_hPolaroid : brain.m_hFace;
  char szStatus[255];
  SubLocalised(szStatus, sizeof(szStatus),
               iSelectedState == kHELD ? "/GLZD513TO/" : iSelectedState == kRETURNED ? "/GLZD514TO/" : "/GLZD512TO/");
  GridSprite(hDetail, EVec2(gx + ELanguageInfo::GetKidPageFaceTextureOffset().x, y + 10.0f), EVec2(100.0f, 100.0f), 57,
             vSelected, nullptr, 0);
  PlainSprite(hCloud, gx + ELanguageInfo::GetKidPageFaceBGTextureOffset().x, y, 56, vLight, EVec2(0.5f, 1.0f));
  char szName[255];
  // Language 1 sets a space before the colon.
  snprintf(szName, sizeof(szName), language == 1 ? "%s :" : "%s:", brain.m_szDisplayName);
  const float tx = gx + ELanguageInfo::GetKidPageFaceTextOffset().x;
  const EVec2 v85(0.85f, 0.85f);
  pFont->DisplayText2(tx, 360.0f, szName, kFONTSTYLE_CENTERED, &vName, nullptr, &v85, 57);
  // Name and status stand at fixed heights, so a longer intro moves the grid down but not these
  // lines.
  y = 390.0f;
  EArray<EString> status(kMEMTYPE_UI);
  pFont->WordWrap(szStatus, 290.0f, status, 0.68f);
  for (int i = 0; i < status.Num(); ++i) {
    pFont->DisplayText2(tx, y, *status[i], kFONTSTYLE_CENTERED, &vName, nullptr, &v68, 57);
    y += 20.0f;
  }
  ExitLine(pFont, &m_iExitSelection, ELanguageInfo::GetKidPageExitTextPos(), EVec2(0.8f, 0.8f));
}
