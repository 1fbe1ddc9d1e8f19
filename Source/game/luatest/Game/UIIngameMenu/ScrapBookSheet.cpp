/*
 * Collects what the player has found into envelopes keyed by a short prefix and draws them five
 * rows at a time on a journal page. Startup must run first: it builds the movie table that gives
 * new envelopes their slot counts and registered movies their titles. The Register methods find or
 * make an envelope and append to its lists. RenderMenu then draws the rows in view, adds their hit
 * boxes and stores the row count that the selection moves are bounded by. ItemSelected either
 * moves the selection or hands the chosen envelope to the page's popup.
 */
#include "Game/UIIngameMenu/ScrapBookSheet.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include <cmath>

#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/FrameClock.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMenu.h"
#include "Game/UIMessageBox.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

// Advanced by RenderMenu on each drawn frame, but wrapped back to zero only while there are enough
// rows for arrows.
float EScrapBookSheet::s_fArrowTimer = 0.0f;

namespace {

// Returns 0 when a manager is missing; the drawing code tests for 0 before it adds a sprite.
uint32_t ScrapTexture(const char* szPath, unsigned uFlags) {
  EGameTextureManager* p = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return p ? p->GetTextureHandle(p->AddTexture(szPath, uFlags, nullptr)) : 0;
}

// Stores a null text as an empty string and cuts a long one to size - 1 characters, so the buffer
// is terminated in either case.
void CopyText(char* out, size_t size, const char* text) { snprintf(out, size, "%s", text ? text : ""); }

// Without a text manager the line code itself comes back, so callers still have something to show.
const char* Localised(const char* szCode) { return AppText() ? AppText()->LookupLocalizedString(szCode) : szCode; }

void AddItem(EArray<EScrapbookItem>& items, const char* szLabel, const char* szMessage) {
  EScrapbookItem item;
  CopyText(item.m_szLabel, sizeof(item.m_szLabel), szLabel);
  CopyText(item.m_szMessage, sizeof(item.m_szMessage), szMessage);
  items.AddData(item);
}

// The file is the bare name, without folder or extension, because RegisterMovieToScrapbook strips
// a path down to that before it compares.
struct Prerender {
  const char* file;
  const char* title;
};
// The count must equal the length of the movies array, since setupPrerenders indexes up to it. A
// group without movies has a null array and count 0, so the null is never read.
struct PrerenderGroup {
  const char* code;
  const Prerender* movies;
  int count;
};

// A movie belongs to a group by standing in its table, not by its letters: intro and SLAC both
// count towards CA. A row added to a table also needs the count in kGROUPS raised, or it is never
// loaded.
const Prerender kCA[] = {{"intro", "/GLZD442TO/"}, {"CABV", "/GLZD443TO/"}, {"CASR", "/GLZD444TO/"},
                         {"CAIO_2", "/GLZD446TO/"}, {"CALP", "/GLZD447TO/"}, {"SLAC", "/GLZD448TO/"},
                         {"CABD", "/GLZD449TO/"}, {"CALD", "/GLZD450TO/"}, {"CALK", "/GLZD451TO/"},
                         {"CALU", "/GLZD445TO/"}};
const Prerender kBB[] = {{"BBLI", "/GLZD453TO/"}};
const Prerender kNI[] = {{"NIIN", "/GLZD455TO/"}, {"NIVI", "/GLZD456TO/"}, {"NICE", "/GLZD457TO/"},
                         {"NID1", "/GLZD458TO/"}, {"NID2", "/GLZD459TO/"}, {"NIBL", "/GLZD460TO/"},
                         {"NIEN", "/GLZD461TO/"}};
const Prerender kSA[] = {{"SAIN_1", "/GLZD463TO/"}, {"SAIN_2", "/GLZD464TO/"}, {"SACO", "/GLZD465TO/"},
                         {"SAMC", "/GLZD466TO/"}};
const Prerender kLL[] = {{"LLBT", "/GLZD469TO/"}, {"LLBF", "/GLZD470TO/"}, {"LLLV", "/GLZD471TO/"}};
const Prerender kLO[] = {{"LOIN", "/GLZD473TO/"}, {"LOZ1", "/GLZD474TO/"}, {"LOZ2", "/GLZD475TO/"},
                         {"LOUC", "/GLZD476TO/"}, {"LOVE", "/GLZD477TO/"}};
const Prerender kMM[] = {{"MMDM", "/GLZD479TO/"}, {"MMDF", "/GLZD480TO/"}, {"MMDD", "/GLZD481TO/"}};
const Prerender kTH[] = {{"THBF", "/GLZD483TO/"}, {"THFP", "/GLZD484TO/"}, {"THBI", "/GLZD485TO/"}};
const Prerender kBV[] = {{"BVIN", "/GLZD488TO/"}, {"BVOT", "/GLZD489TO/"}, {"BVDO", "/GLZD490TO/"},
                         {"BVVI", "/GLZD491TO/"}};
const Prerender kAS[] = {{"ASIN", "/GLZD493TO/"}, {"ASLV", "/GLZD494TO/"}, {"ASET", "/GLZD495TO/"},
                         {"ASWV", "/GLZD496TO/"}, {"ASCD", "/GLZD497TO/"}, {"ASLS", "/GLZD498TO/"},
                         {"ASSH", "/GLZD499TO/"}, {"ASCA", "/GLZD500TO/"}, {"ASAH", "/GLZD501TO/"},
                         {"ASSP", "/GLZD502TO/"}};
const Prerender kMC[] = {{"MCBI", "/GLZD504TO/"}, {"MCFU", "/GLZD505TO/"}};

// In the order of the counts.
const PrerenderGroup kGROUPS[EScrapBookSheet::kNUM_GROUPS] = {
    {"CA", kCA, 10}, {"BB", kBB, 1}, {"NI", kNI, 7}, {"SA", kSA, 4},  {"LL", kLL, 3},  {"LO", kLO, 5},  {"MM", kMM, 3},
    {"TH", kTH, 3},  {"WW", nullptr, 0}, {"BV", kBV, 4}, {"AS", kAS, 10}, {"MC", kMC, 2}, {"MI", nullptr, 0}};
// The order in which a prefix is matched to a group (indices of the above).
const int kMATCH_ORDER[EScrapBookSheet::kNUM_GROUPS] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 9};

}  // namespace

EScrapBookEnvelope::EScrapBookEnvelope()
    : m_aVaults(kMEMTYPE_UI), m_aConcepts(kMEMTYPE_UI), m_aMovies(kMEMTYPE_UI), m_iMovieSlots(0) {
  m_szPrefix[0] = m_szTitle[0] = m_szHead[0] = '\0';
}

// The texts are fixed buffers and the lists are refilled element by element, so the copy shares no
// storage for them with its source.
EScrapBookEnvelope::EScrapBookEnvelope(const EScrapBookEnvelope& o) : m_iMovieSlots(o.m_iMovieSlots) {
  memcpy(m_szPrefix, o.m_szPrefix, sizeof(m_szPrefix));
  memcpy(m_szTitle, o.m_szTitle, sizeof(m_szTitle));
  memcpy(m_szHead, o.m_szHead, sizeof(m_szHead));
  for (int i = 0; i < o.m_aVaults.Num(); ++i) m_aVaults.AddData(o.m_aVaults[i]);
  for (int i = 0; i < o.m_aConcepts.Num(); ++i) m_aConcepts.AddData(o.m_aConcepts[i]);
  for (int i = 0; i < o.m_aMovies.Num(); ++i) m_aMovies.AddData(o.m_aMovies[i]);
}

// The arrow selection starts at -1 because ItemSelected reads 0 as the up arrow and 1 as the down
// arrow.
EScrapBookSheet::EScrapBookSheet()
    : m_iSelectedRow(0),
      m_iShownCount(0),
      m_pPage(nullptr),
      m_iMouseOverIndex(-1),
      m_iArrowSelection(-1),
      m_hVaultIcon(0),
      m_hConceptIcon(0),
      m_hButtonA(0),
      m_hArrow(0),
      m_hProjectorIcon(0),
      m_iTopRow(0),
      m_aPrerenders(kMEMTYPE_UI),
      m_aEnvelopes(kMEMTYPE_UI) {
  memset(m_aiMovieCounts, 0, sizeof(m_aiMovieCounts));
}

void EScrapBookSheet::Startup(EInGamePage* pPage) {
  m_hVaultIcon = ScrapTexture("WorkResource\\Textures\\MenuUi\\Journal\\ViewReel_Icon1.dds", 1);
  m_hConceptIcon = ScrapTexture("WorkResource\\Textures\\MenuUi\\Journal\\ViewReel_Icon2.dds", 1);
  m_hButtonA = ScrapTexture("WorkResource\\Textures\\icons\\UI_Icons\\UI_buttonA.tga", 1);
  m_hArrow = ScrapTexture("Workresource\\Textures\\UI\\arrow.tga", 1);
  m_hProjectorIcon = ScrapTexture("WorkResource/Textures/MenuUI/Journal/Projector_Icon.tga", 1);
  m_iSelectedRow = m_iShownCount = 0;
  // Has to come before any envelope is made: the slot count is read once, when the envelope is
  // created, and would stay 0 if the counts were not yet filled.
  setupPrerenders();
  m_pPage = pPage;
}

// Clears the table and the counts first, so a second Startup does not double them. Titles are
// stored as localised text, so a change of language reaches the table only through another call.
void EScrapBookSheet::setupPrerenders() {
  memset(m_aiMovieCounts, 0, sizeof(m_aiMovieCounts));
  m_aPrerenders.Empty();
  for (int g = 0; g < kNUM_GROUPS; ++g) {
    for (int i = 0; i < kGROUPS[g].count; ++i) {
      EScrapbookMovie movie;
      CopyText(movie.m_szTitle, sizeof(movie.m_szTitle), Localised(kGROUPS[g].movies[i].title));
      CopyText(movie.m_szFile, sizeof(movie.m_szFile), kGROUPS[g].movies[i].file);
      m_aPrerenders.AddData(movie);
      ++m_aiMovieCounts[g];
    }
  }
}

// The search is case-sensitive and finds the letters anywhere in the prefix, so the order of the
// groups decides. NICA gives the 10 of CA, not the 7 of NI, and MCBV gives the 2 of MC, because BV
// is tried last.
int EScrapBookSheet::getMovieCountFromPrefix(const char* szPrefix) const {
  if (!szPrefix) return 0;
  for (int g : kMATCH_ORDER)
    if (strstr(szPrefix, kGROUPS[g].code)) return m_aiMovieCounts[g];
  return 0;
}

// Compares with case, unlike GetScrapbookEnvelopeFromPrefix, so registering "ca" beside "CA" makes
// a second envelope.
EScrapBookEnvelope* EScrapBookSheet::findExact(const char* szPrefix) {
  for (int i = 0; i < m_aEnvelopes.Num(); ++i)
    if (!strcmp(m_aEnvelopes[i]->m_szPrefix, szPrefix)) return m_aEnvelopes[i];
  return nullptr;
}

void EScrapBookSheet::RegisterEnvelope(const char* szTitle, const char* szHead, const char* szPrefix) {
  if (!szPrefix) return;
  if (szTitle && szTitle[0] == '/') szTitle = Localised(szTitle);
  // The prefix is cut to nine characters before the search, so a longer one is compared in the
  // same form in which it is stored.
  char szKey[10];
  CopyText(szKey, sizeof(szKey), szPrefix);
  EScrapBookEnvelope* pEnvelope = findExact(szKey);
  if (!pEnvelope) {
    pEnvelope = new EScrapBookEnvelope();
    memcpy(pEnvelope->m_szPrefix, szKey, sizeof(szKey));
    pEnvelope->m_iMovieSlots = getMovieCountFromPrefix(szKey);
    // The array holds plain pointers and the sheet owns the envelopes; RemoveAllScrapbookItems
    // deletes them.
    m_aEnvelopes.AddData(pEnvelope);
  }
  // Runs for new and existing envelopes alike. An existing one keeps its items and movies, so a
  // "Temp" envelope filled early gets its real title here without losing anything.
  CopyText(pEnvelope->m_szTitle, sizeof(pEnvelope->m_szTitle), szTitle);
  CopyText(pEnvelope->m_szHead, sizeof(pEnvelope->m_szHead), szHead);
}

EScrapBookEnvelope* EScrapBookSheet::GetScrapbookEnvelopeFromPrefix(const char* szPrefix) {
  if (!szPrefix) return nullptr;
  // The first pass looks for the prefix and, on a miss, registers a placeholder; the second pass
  // looks again to fetch it. This lets items arrive before their envelope has been registered.
  // Callers still check the result for null.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < m_aEnvelopes.Num(); ++i)
      if (!strcasecmp(m_aEnvelopes[i]->m_szPrefix, szPrefix)) return m_aEnvelopes[i];
    if (pass == 0) RegisterEnvelope("Temp", "zol", szPrefix);
  }
  return nullptr;
}

void EScrapBookSheet::RegisterScrapbookItem(const char* szLabel, const char* szMessage, const char* szPrefix) {
  if (!szLabel || !szMessage) {
    g_ErrorManager.TraceMessagef(TT_General, "RegisterScrapbookItem ERROR: label or message is == 0");
    return;
  }
  // A null prefix yields no envelope and the item is dropped. Repeats are not filtered:
  // registering the same vault twice adds two entries, and so two icons in the row.
  if (EScrapBookEnvelope* p = GetScrapbookEnvelopeFromPrefix(szPrefix)) AddItem(p->m_aVaults, szLabel, szMessage);
}

void EScrapBookSheet::RegisterEmoBagItem(const char* szLabel, const char* szMessage, const char* szPrefix) {
  if (!szLabel || !szMessage) return;
  if (EScrapBookEnvelope* p = GetScrapbookEnvelopeFromPrefix(szPrefix)) AddItem(p->m_aConcepts, szLabel, szMessage);
}

void EScrapBookSheet::RegisterMovieToScrapbook(const char* szPath, const char* szPrefix) {
  if (!szPath || !szPrefix) return;
  const char* szName = strrchr(szPath, '/');
  if (!szName) szName = strrchr(szPath, '\\');
  szName = szName ? szName + 1 : szPath;
  char szBare[100];
  CopyText(szBare, sizeof(szBare), szName);
  // Cuts at the first dot, so "movies/CABV.bik" becomes "CABV.bik" above and "CABV" here.
  if (char* pDot = strchr(szBare, '.')) *pDot = '\0';
  const EScrapbookMovie* pRow = nullptr;
  for (int i = 0; i < m_aPrerenders.Num() && !pRow; ++i)
    if (!strcasecmp(m_aPrerenders[i].m_szFile, szBare)) pRow = &m_aPrerenders[i];
  // Leaving before the envelope lookup keeps an unknown movie from creating a placeholder
  // envelope. The row pointer stays good across that lookup, which adds to the envelopes and not
  // to the prerendered table.
  if (!pRow) return;
  EScrapBookEnvelope* pEnvelope = GetScrapbookEnvelopeFromPrefix(szPrefix);
  if (!pEnvelope) return;
  // Duplicates are judged by the whole path, ignoring case, not by the bare name used for the
  // table.
  for (int i = 0; i < pEnvelope->m_aMovies.Num(); ++i)
    if (!strcasecmp(pEnvelope->m_aMovies[i].m_szFile, szPath)) return;
  EScrapbookMovie movie;
  // The level is the first two characters of the prefix, which with the terminator fill the
  // three-byte field: "CABV" gives "CA".
  snprintf(movie.m_szLevel, sizeof(movie.m_szLevel), "%.2s", szPrefix);
  CopyText(movie.m_szFile, sizeof(movie.m_szFile), szPath);
  CopyText(movie.m_szTitle, sizeof(movie.m_szTitle), pRow->m_szTitle);
  pEnvelope->m_aMovies.AddData(movie);
}

// Also called by the destructor. Envelope pointers handed out earlier are dead afterwards. The
// prerendered table and its counts stay, so envelopes registered later get their slots without
// another Startup.
void EScrapBookSheet::RemoveAllScrapbookItems() {
  m_iSelectedRow = m_iShownCount = m_iTopRow = 0;
  for (int i = 0; i < m_aEnvelopes.Num(); ++i) {
    m_aEnvelopes[i]->m_aMovies.Empty();
    m_aEnvelopes[i]->m_aVaults.Empty();
    m_aEnvelopes[i]->m_aConcepts.Empty();
    // The envelopes must be deleted while the array still holds their pointers, hence before it is
    // emptied.
    delete m_aEnvelopes[i];
  }
  m_aEnvelopes.Empty();
}

namespace {

void ScrapCue() {
  ESoundManager* p = AppManagers() ? AppManagers()->m_pSoundManager : nullptr;
  if (p) p->PlaySoundCue(p->GetSoundCue("MenuLetterToggle"), 0, false);
}

// While a message or tutorial box is up, RenderMenu adds no hit boxes for the rows.
bool ScrapBoxesOpen() {
  if (!AppManagers()) return false;
  return (AppManagers()->m_pMessageBoxManager && AppManagers()->m_pMessageBoxManager->IsMessageBoxActive()) ||
         (AppManagers()->m_pTutorialBoxManager && AppManagers()->m_pTutorialBoxManager->IsActive());
}

// Gives 0 by 0 without a handle or a renderer; callers must test for that before they divide by
// the size.
EVec2 ScrapSize(uint32_t h) {
  unsigned w = 0, hh = 0;
  if (h && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(h, w, hh);
  return EVec2((float)w, (float)hh);
}

}  // namespace

void EScrapBookSheet::RenderMenu() {
  if (!AppClock() || !m_pPage) return;
  s_fArrowTimer += AppClock()->GetRealDeltaTimeMS();
  const float s = m_pPage->GetScale();
  const EVec2 P = m_pPage->GetCurrentPos();
  EFont* pFont = AppText()->GetFont((unsigned)ELanguageInfo::GetScrapbookMenuFont());
  const EVec2 vFont = ELanguageInfo::GetScrapbookMenuFontScale() * s;
  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  EUIMenu* pMenu = AppManagers()->GetUIMenu();
  const EVec4 vWhite(1.0f, 1.0f, 1.0f, 1.0f), vTitle(0.5117647f, 0.4549020f, 0.2f, 1.0f);
  const EVec2 vZero(0.0f, 0.0f);
  const bool bBoxes = ScrapBoxesOpen();
  float x = P.x + 101.0f * s, y = P.y + 109.0f * s;
  // Each row takes two layers, its back on L + 52 and its contents on L + 53. With L rising by 2,
  // the first row uses 53 and 54 and the fifth 61 and 62, so a lower row lies over the one above
  // it.
  unsigned L = 1;
  // Five backs are drawn even when there are fewer envelopes; the rows past the end just stay
  // blank.
  for (int j = 0; j < 5; ++j) {
    const int i = m_iTopRow + j;
    const uint32_t hBack = pMenu && pMenu->GetMenuTextures().Num() > 23 && AppManagers()->GetGameTextureManager()
                               ? AppManagers()->GetGameTextureManager()->GetTextureHandle(pMenu->GetMenuTextures()[23])
                               : 0;
    EMenuBox hit(&m_iSelectedRow, i, false, true, nullptr);
    if (pSprites && hBack) {
      const EVec2 vScale(1.8f * s, 1.2f * s);
      pSprites->AddSprite(hBack, x, y, L + 52, cg_TexFrameFlipY, &vWhite, &vZero, &vScale, 0.0f, nullptr, 0, 0,
                          &hit.m_Box);
    }
    // The count here is the one stored at the end of the previous frame, so a newly added envelope
    // takes clicks one frame after it first shows. The hit is added after the sprite call that was
    // given its box.
    if (i < m_iShownCount && !bBoxes) GetMenuHitBoxes().AddData(hit);
    const EVec2 T(x + ELanguageInfo::GetScrapbookTextOffset() * s, y + 36.0f * s);
    const EScrapBookEnvelope* pEnvelope = i < m_aEnvelopes.Num() ? m_aEnvelopes[i] : nullptr;
    float w = 0.0f;
    int n = 0;
    if (pEnvelope) {
      if (pFont) w = pFont->DisplayText2(T.x, T.y, pEnvelope->m_szTitle, 0, &vTitle, nullptr, &vFont, L + 53);
      char szHead[400];
      snprintf(szHead, sizeof(szHead), "workresource\\Textures\\UI\\Sayline Heads\\%s.dds", pEnvelope->m_szHead);
      const uint32_t hHead = ScrapTexture(szHead, 8);
      const EVec2 vHead = ScrapSize(hHead);
      if (pSprites && hHead && vHead.x > 0.0f && vHead.y > 0.0f) {
        // Scales any picture to 80 by 80 units times the page scale: a 160 by 160 head on a page
        // of scale 1 is drawn at 0.5. The proportions of a picture that is not square are not
        // kept.
        const EVec2 vScale(80.0f * s / vHead.x, 80.0f * s / vHead.y);
        pSprites->AddSprite(hHead, T.x - (10.0f * s + 80.0f * s), T.y - 80.0f * s / 1.5f, L + 53, cg_TexFrameFlipY,
                            &vWhite, &vZero, &vScale);
      }
      const EVec2 vIcon = ScrapSize(m_hConceptIcon);
      // All three kinds of icon use the scale worked out from the concept icon, so their textures
      // need the same size to come out alike.
      const EVec2 vIconScale = vIcon.x > 0.0f && vIcon.y > 0.0f ? EVec2(25.0f * s / vIcon.x, 25.0f * s / vIcon.y)
                                                                : EVec2(1.0f, 1.0f);
      float xi = T.x + ELanguageInfo::GetScrapbookIconOffset() * s;
      // Moves on and counts even when the texture is missing, so the other icons and the selection
      // frame keep their places.
      auto icon = [&](uint32_t h) {
        if (pSprites && h)
          pSprites->AddSprite(h, xi, T.y - 16.0f * s, L + 53, cg_TexFrameFlipY, &vWhite, &vZero, &vIconScale);
        xi += 25.0f * s;
        ++n;
      };
      for (int k = 0; k < pEnvelope->m_aVaults.Num(); ++k) icon(m_hVaultIcon);
      for (int k = 0; k < pEnvelope->m_aConcepts.Num(); ++k) icon(m_hConceptIcon);
      // One projector stands for any number of movies, whereas vaults and concepts get an icon
      // apiece.
      if (pEnvelope->m_aMovies.Num() > 0) icon(m_hProjectorIcon);
    }
    if (i == m_iSelectedRow) {
      // The frame is sized from the icons when there are some, otherwise from the title. Three
      // icons at scale 1 give the language's icon width plus 35 plus 2 * 22, that is plus 79.
      const float width = n > 0 ? ELanguageInfo::GetScrapbookIconWidth() + 35.0f * s + (float)(n - 1) * 22.0f * s
                                : w + 35.0f * s;
      m_pPage->DrawFlashingCurvedBox(EVec2(T.x - ELanguageInfo::GetScrapbookFlashingBoxOffset(), T.y - 38.0f * s),
                                     EVec2(width, 18.0f * s + 17.0f * s), L + 53);
    }
    y += 128.0f * s / 2.5f;
    L += 2;
  }
  if (m_iShownCount > 5 && pSprites && m_hArrow) {
    // One full swing takes 500 ms: at 250 ms p is 0.5, the cosine is -1 and the bob is -2 times
    // the scale. Past 500 ms p is held at 1 and the timer restarts from zero. The down arrow adds
    // the bob and the up arrow subtracts it, so they move in opposite directions.
    float p = s_fArrowTimer / 500.0f;
    if (p > 1.0f) {
      p = 1.0f;
      s_fArrowTimer = 0.0f;
    }
    const float bob = 2.0f * cosf(2.0f * 3.14159265f * p) * s;
    const EVec4 vArrow(0.0f, 1.0f, 53.0f / 255.0f, 1.0f);
    const EVec2 vScale(0.7f * s, 0.7f * s);
    // Shown only while an envelope lies below the fifth visible row: with seven envelopes it
    // disappears once the top row is 2.
    if (m_aEnvelopes.Num() > 4 && m_iTopRow + 5 < m_aEnvelopes.Num()) {
      EMenuBox down(&m_iArrowSelection, 1, false, true, nullptr);
      pSprites->AddSprite(m_hArrow, P.x + 328.0f * s, P.y + 425.0f * s + bob, 52, cg_TexFrameFlipY, &vArrow, &vZero,
                          &vScale, -90.0f, nullptr, 0, 0, &down.m_Box);
      GetMenuHitBoxes().AddData(down);
    }
    if (m_iTopRow > 0) {
      EMenuBox up(&m_iArrowSelection, 0, false, true, nullptr);
      pSprites->AddSprite(m_hArrow, P.x + 370.0f * s, P.y + 75.0f * s - bob, 52, cg_TexFrameFlipY, &vArrow, &vZero,
                          &vScale, 90.0f, nullptr, 0, 0, &up.m_Box);
      GetMenuHitBoxes().AddData(up);
    }
  }
  // Stored last, so the hit boxes and arrows above worked with the previous frame's count, and the
  // selection moves use the number of envelopes just drawn.
  m_iShownCount = m_aEnvelopes.Num();
}

void EScrapBookSheet::DecrementMenuSelectionRow() {
  if (m_iShownCount == 0 || m_iSelectedRow == 0) return;
  const int old = m_iSelectedRow;
  --m_iSelectedRow;
  // The window scrolls up along with the selection until it reaches the top, not only at its edge:
  // top 2 and row 4 become top 1 and row 3. The selected row therefore keeps its place on screen
  // while there is room to scroll.
  if (old >= m_iTopRow) m_iTopRow = m_iTopRow > 0 ? m_iTopRow - 1 : 0;
  ScrapCue();
}

void EScrapBookSheet::IncrementMenuSelectionRow() {
  if (m_iShownCount == 0 || m_iSelectedRow >= m_iShownCount - 1) return;
  ++m_iSelectedRow;
  // Scrolls only when the selection leaves the five visible rows: from top 0 and row 4 the move
  // gives row 5 and top 1, which puts it on the last visible line.
  if (m_iSelectedRow >= m_iTopRow + 5) ++m_iTopRow;
  ScrapCue();
}

// The arrows are checked before the rows, so while one is selected no envelope opens. An arrow
// moves the selection by one, and the view scrolls only as far as those two methods decide.
void EScrapBookSheet::ItemSelected() {
  if (m_iArrowSelection == 0) {
    DecrementMenuSelectionRow();
    return;
  }
  if (m_iArrowSelection == 1) {
    IncrementMenuSelectionRow();
    return;
  }
  // Checked against the array itself, not the stored count, because envelopes may have been
  // removed since the last frame was drawn.
  if (m_aEnvelopes.Num() == 0 || !m_pPage || m_iSelectedRow < 0 || m_iSelectedRow >= m_aEnvelopes.Num()) return;
  if (EScrapBookPopup* pPopup = m_pPage->GetScrapbookPopup()) {
    // The popup is given its envelope before it is made the visible page. It receives the sheet's
    // own pointer, so the envelope must outlive that use.
    pPopup->InitMenu(m_aEnvelopes[m_iSelectedRow]);
    m_pPage->SetVisiblePage(pPopup, true);
  }
}
