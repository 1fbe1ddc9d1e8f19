#include "Game/UIIngameMenu/ScrapBookSheet.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "Game/GameApp.h"
#include "TWUtil/ErrorManager.h"

namespace {

void CopyText(char* out, size_t size, const char* text) { snprintf(out, size, "%s", text ? text : ""); }

const char* Localised(const char* szCode) { return gGameApp ? gGameApp->LookupLocalizedString(szCode) : szCode; }

void AddItem(EArray<EScrapbookItem>& items, const char* szLabel, const char* szMessage) {
  EScrapbookItem item;
  CopyText(item.m_szLabel, sizeof(item.m_szLabel), szLabel);
  CopyText(item.m_szMessage, sizeof(item.m_szMessage), szMessage);
  items.AddData(item);
}

struct Prerender {
  const char* file;
  const char* title;
};
struct PrerenderGroup {
  const char* code;
  const Prerender* movies;
  int count;
};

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

EScrapBookEnvelope::EScrapBookEnvelope(const EScrapBookEnvelope& o) : m_iMovieSlots(o.m_iMovieSlots) {
  memcpy(m_szPrefix, o.m_szPrefix, sizeof(m_szPrefix));
  memcpy(m_szTitle, o.m_szTitle, sizeof(m_szTitle));
  memcpy(m_szHead, o.m_szHead, sizeof(m_szHead));
  for (int i = 0; i < o.m_aVaults.Num(); ++i) m_aVaults.AddData(o.m_aVaults[i]);
  for (int i = 0; i < o.m_aConcepts.Num(); ++i) m_aConcepts.AddData(o.m_aConcepts[i]);
  for (int i = 0; i < o.m_aMovies.Num(); ++i) m_aMovies.AddData(o.m_aMovies[i]);
}

EScrapBookSheet::EScrapBookSheet()
    : m_iSelectedRow(0),
      m_iShownCount(0),
      m_pPage(nullptr),
      m_iMouseOverIndex(-1),
      m_iTopRow(0),
      m_aPrerenders(kMEMTYPE_UI),
      m_aEnvelopes(kMEMTYPE_UI) {
  memset(m_aiMovieCounts, 0, sizeof(m_aiMovieCounts));
}

void EScrapBookSheet::Startup(EInGamePage* pPage) {
  m_iSelectedRow = m_iShownCount = 0;
  setupPrerenders();
  m_pPage = pPage;
}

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

int EScrapBookSheet::getMovieCountFromPrefix(const char* szPrefix) const {
  if (!szPrefix) return 0;
  for (int g : kMATCH_ORDER)
    if (strstr(szPrefix, kGROUPS[g].code)) return m_aiMovieCounts[g];
  return 0;
}

EScrapBookEnvelope* EScrapBookSheet::findExact(const char* szPrefix) {
  for (int i = 0; i < m_aEnvelopes.Num(); ++i)
    if (!strcmp(m_aEnvelopes[i]->m_szPrefix, szPrefix)) return m_aEnvelopes[i];
  return nullptr;
}

void EScrapBookSheet::RegisterEnvelope(const char* szTitle, const char* szHead, const char* szPrefix) {
  if (!szPrefix) return;
  if (szTitle && szTitle[0] == '/') szTitle = Localised(szTitle);
  char szKey[10];
  CopyText(szKey, sizeof(szKey), szPrefix);
  EScrapBookEnvelope* pEnvelope = findExact(szKey);
  if (!pEnvelope) {
    pEnvelope = new EScrapBookEnvelope();
    memcpy(pEnvelope->m_szPrefix, szKey, sizeof(szKey));
    pEnvelope->m_iMovieSlots = getMovieCountFromPrefix(szKey);
    m_aEnvelopes.AddData(pEnvelope);
  }
  CopyText(pEnvelope->m_szTitle, sizeof(pEnvelope->m_szTitle), szTitle);
  CopyText(pEnvelope->m_szHead, sizeof(pEnvelope->m_szHead), szHead);
}

EScrapBookEnvelope* EScrapBookSheet::GetScrapbookEnvelopeFromPrefix(const char* szPrefix) {
  if (!szPrefix) return nullptr;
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
  if (char* pDot = strchr(szBare, '.')) *pDot = '\0';
  const EScrapbookMovie* pRow = nullptr;
  for (int i = 0; i < m_aPrerenders.Num() && !pRow; ++i)
    if (!strcasecmp(m_aPrerenders[i].m_szFile, szBare)) pRow = &m_aPrerenders[i];
  if (!pRow) return;
  EScrapBookEnvelope* pEnvelope = GetScrapbookEnvelopeFromPrefix(szPrefix);
  if (!pEnvelope) return;
  for (int i = 0; i < pEnvelope->m_aMovies.Num(); ++i)
    if (!strcasecmp(pEnvelope->m_aMovies[i].m_szFile, szPath)) return;
  EScrapbookMovie movie;
  snprintf(movie.m_szLevel, sizeof(movie.m_szLevel), "%.2s", szPrefix);
  CopyText(movie.m_szFile, sizeof(movie.m_szFile), szPath);
  CopyText(movie.m_szTitle, sizeof(movie.m_szTitle), pRow->m_szTitle);
  pEnvelope->m_aMovies.AddData(movie);
}

void EScrapBookSheet::RemoveAllScrapbookItems() {
  m_iSelectedRow = m_iShownCount = m_iTopRow = 0;
  for (int i = 0; i < m_aEnvelopes.Num(); ++i) {
    m_aEnvelopes[i]->m_aMovies.Empty();
    m_aEnvelopes[i]->m_aVaults.Empty();
    m_aEnvelopes[i]->m_aConcepts.Empty();
    delete m_aEnvelopes[i];
  }
  m_aEnvelopes.Empty();
}
