// Timed subtitles under full-screen movies: the ".tws" timing file beside
// the movie, the lines shown in the say-line bubble as the movie clock
// passes them, and the bubble that was showing before the movie.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "DialogManager/DialogManager.h"
#include "Game/GameApp.h"
#include "Game/ScreenOverlays.h"
#include "Game/UIMenu.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/TextureManager.h"

namespace {

const char kMOVIE_HEAD_DIR[] = "workresource\\Textures\\UI\\Sayline Heads\\";
const int kMOVIE_MAX_PATH = 500;

EGameTextureManager* MovieTextures() { return gGameApp ? gGameApp->GetGameTextureManager() : nullptr; }

// Loads a head picture (flags 8); its game texture id, 0 without a texture
// manager. bNew tells whether it was not loaded before.
unsigned MovieLoadHead(const char* szFile, bool* pbNew) {
  EGameTextureManager* p = MovieTextures();
  if (pbNew) *pbNew = false;
  if (!p || !szFile || !*szFile) return 0;
  char path[400];
  snprintf(path, sizeof(path), "%s%s", kMOVIE_HEAD_DIR, szFile);
  if (pbNew) *pbNew = p->FindTextureByName(path) == nullptr;
  return p->AddTexture(path, kGAMETEXTURE_PURGE_OK, nullptr);
}

bool MovieContains(const char* szText, const char* szPart) { return szText && strcasestr(szText, szPart) != nullptr; }

// The file name after the last "\" or "/".
const char* MovieFileNameOf(const char* szPath) {
  const char* a = strrchr(szPath, '\\');
  const char* b = strrchr(szPath, '/');
  const char* s = a > b ? a : b;
  return s ? s + 1 : szPath;
}

// The heads some movies show besides those of their lines (".dds" names).
void MoviePreloadList(const char* szPath, const char* szPrefix, const char* aszOut[2], int& n) {
  n = 0;
  if (MovieContains(szPath, "asif")) {
    aszOut[n++] = "MovieAsif.dds";
  } else if (MovieContains(szPath, "fini")) {
    aszOut[n++] = "MovieFiniA.dds";
    aszOut[n++] = "MovieFiniB.dds";
  } else if (strcasecmp(szPrefix, "BV") == 0) {
    aszOut[n++] = "MovieBV.dds";
  } else if (strcasecmp(szPrefix, "MM") == 0) {
    aszOut[n++] = "MovieMM.dds";
  } else if (strcasecmp(szPrefix, "LO") == 0) {
    aszOut[n++] = "MovieLO.dds";
    if (MovieContains(szPath, "loin")) aszOut[n++] = "MovieLoin.dds";
  } else if (strcasecmp(szPrefix, "TH") == 0) {
    aszOut[n++] = "MovieTHA.dds";
    aszOut[n++] = "MovieTHB.dds";
  } else if (strcasecmp(szPrefix, "MC") == 0) {
    aszOut[n++] = "MovieMC.dds";
  }
}

// The picture that replaces a line's own head in particular movies; null
// for none. szText is the shown text "/CODE/", szKey the speaker key.
const char* MovieHeadOverride(const char* szText, const char* szCode, const char* szKey, const char* szPrefix) {
  if (strcasecmp(szText, "/ASIF002NP/") == 0) return "OverrideAsif.dds";
  if (strcasecmp(szText, "/LOIN008LR/") == 0) return "OverrideLoin.dds";
  const bool bFini = MovieContains(szText, "fini");
  if (bFini && strcasecmp(szKey, "TO") == 0) return "OverrideFiniTO.dds";
  if (bFini && strcasecmp(szKey, "TI") == 0) return "OverrideFiniTI.dds";
  if (strcasecmp(szPrefix, "MC") == 0 && strcasecmp(szKey, "GD") == 0)
    return strcasecmp(szText, "/MCAN000GD/") == 0 ? "OverrideMCAN.dds" : "OverrideMC.dds";
  if (strcasecmp(szPrefix, "MM") == 0 && strcasecmp(szKey, "BO") == 0) {
    const bool bDD = strcasecmp(szText, "/MMDD009BO/") == 0 || strcasecmp(szText, "/MMDD011BO/") == 0 ||
                     strcasecmp(szText, "/MMDD013BO/") == 0;
    return bDD ? "OverrideMMDD.dds" : "OverrideMM.dds";
  }
  if (strcasecmp(szPrefix, "LO") == 0 && strcasecmp(szKey, "LR") == 0) return "OverrideLO.dds";
  if (strcmp(szCode, "THBI004FF") == 0) return "OverrideTHBI.tga";
  if (strcasecmp(szPrefix, "BV") == 0 && strcasecmp(szKey, "BV") == 0) return "OverrideBV.dds";
  return nullptr;
}

// Reads the timing lines of a whole file; blank lines are skipped. False on
// the first line that is not "code word start word end" with a code of at
// least two characters before its closing character and finite times;
// iBadLine is its number among the timing lines (from 1) and nothing is
// kept.
bool MovieParseTimings(const char* szText, EArray<EPrerenderSaylineTiming>& out, int& iBadLine) {
  out.Empty();
  iBadLine = 0;
  int iLine = 0;
  for (const char* p = szText; *p;) {
    const char* end = p;
    while (*end && *end != '\n' && *end != '\r') ++end;
    const size_t len = (size_t)(end - p);
    bool bBlank = true;
    for (const char* q = p; q < end; ++q)
      if (!isspace((unsigned char)*q)) bBlank = false;
    if (!bBlank) {
      ++iLine;
      char line[1024];
      // Longer lines cannot be a timing line: their tokens overrun the fields.
      if (len >= sizeof(line)) {
        iBadLine = iLine;
        out.Empty();
        return false;
      }
      memcpy(line, p, len);
      line[len] = '\0';
      char code[256], word1[256], word2[256];
      float fStart = 0.0f, fEnd = 0.0f;
      const int n = sscanf(line, "%255s %255s %f %255s %f", code, word1, &fStart, word2, &fEnd);
      const size_t codeLen = n >= 1 ? strlen(code) : 0;
      if (n != 5 || codeLen < 3 || !std::isfinite(fStart) || !std::isfinite(fEnd)) {
        iBadLine = iLine;
        out.Empty();
        return false;
      }
      EPrerenderSaylineTiming t;
      t.m_fStartMS = fStart;
      t.m_fEndMS = fEnd;
      // The closing character of the token goes; the rest is the code.
      for (size_t i = 0; i + 1 < codeLen; ++i) t.m_szCode[i] = (char)toupper((unsigned char)code[i]);
      t.m_szCode[codeLen - 1] = '\0';
      out.AddData(t);
    }
    p = end;
    if (*p) ++p;
  }
  return true;
}

}  // namespace

void ESayLineDisplayManager::InitPrerenderSayline(const char* szMoviePath) {
  EUIMenu* pMenu = gGameApp ? gGameApp->GetUIMenu() : nullptr;
  if (gGameApp && MovieContains(szMoviePath, "intro") && !(pMenu && pMenu->IsInGameMenuActive()))
    gGameApp->LoadLocalizedTextBank("CA");

  if (m_pCurrent) {
    m_SavedBubble = *m_pCurrent;
    m_fSavedBubbleAgeMS = m_fBubbleAgeMS;
    m_fSavedPageClockMS = m_fPageClockMS;
    m_fSavedScrollClockMS = m_fScrollClockMS;
    m_iSavedTopLine = m_iTopLine;
    m_bSavedBubble = true;
  }
  DeleteAllDialog(true);
  if (!szMoviePath) return;

  m_fPrerenderFrameMS = 0.0f;
  // Only the file name's extension is replaced: a folder may hold dots.
  char path[kMOVIE_MAX_PATH + 8];
  snprintf(path, kMOVIE_MAX_PATH + 1, "%s", szMoviePath);
  char* szName = const_cast<char*>(MovieFileNameOf(path));
  if (char* dot = strrchr(szName, '.')) *dot = '\0';
  strcat(path, ".tws");

  EFile* pFile = gFile ? gFile->Open(path, FILE_READ, kFILELOC_ReadPaths) : nullptr;
  if (!pFile) {
    g_ErrorManager.TraceMessagef("Prerender subtitle file: %s not found", path);
    return;
  }
  void* pData = nullptr;
  const int iSize = pFile->ReadAndAlloc(&pData);
  pFile->Close();
  char* szText = iSize >= 0 ? static_cast<char*>(malloc((size_t)iSize + 1)) : nullptr;
  if (szText) {
    if (iSize > 0) memcpy(szText, pData, (size_t)iSize);
    szText[iSize] = '\0';
  }
  free(pData);
  if (!szText) {
    g_ErrorManager.TraceMessagef("Prerender subtitle file: %s could not be read", path);
    return;
  }

  EArray<EPrerenderSaylineTiming> timings;
  int iBadLine = 0;
  const bool bOk = MovieParseTimings(szText, timings, iBadLine);
  free(szText);
  if (!bOk) {
    g_ErrorManager.TraceMessagef("Prerender subtitle file: %s timing line %d is damaged", path, iBadLine);
    return;
  }

  if (gGameApp) gGameApp->OverrideIngameLoading(true);
  for (int i = 0; i < timings.Num(); ++i) {
    EPrerenderSaylineTiming& t = timings[i];
    const size_t n = strlen(t.m_szCode);
    const char* szSpeaker = FindSpeakerName(t.m_szCode + n - 2);
    if (szSpeaker) {
      char file[300];
      snprintf(file, sizeof(file), "%s.dds", szSpeaker);
      bool bNew = false;
      t.m_hHead = MovieLoadHead(file, &bNew);
      if (bNew && t.m_hHead) m_aPrerenderTextures.AddData(t.m_hHead);
    }
    m_aPrerenderTimings.AddData(t);
  }

  const char* szFile = MovieFileNameOf(szMoviePath);
  snprintf(m_szMoviePrefix, sizeof(m_szMoviePrefix), "%.2s", szFile);
  const char* aszPreload[2];
  int nPreload = 0;
  MoviePreloadList(szMoviePath, m_szMoviePrefix, aszPreload, nPreload);
  for (int i = 0; i < nPreload; ++i) {
    bool bNew = false;
    const unsigned id = MovieLoadHead(aszPreload[i], &bNew);
    if (bNew && id) m_aPrerenderTextures.AddData(id);
  }
  if (gGameApp) gGameApp->OverrideIngameLoading(false);
  m_fMovieTimeMS = 0.0f;
  m_bPrerenderMode = true;
}

void ESayLineDisplayManager::SaylineCallback(float fDeltaMS) {
  ESayLineDisplayManager* m = gGameApp ? gGameApp->m_pSayLineDisplayManager : nullptr;
  if (!m || m->m_aPrerenderTimings.Num() == 0) return;
  const SPrintMessParam* pParams = gGameApp->GetDialogManager()->GetPrintMeshMessParams();
  m->m_bPrerenderMode = true;
  m->m_fPrerenderFrameMS = fDeltaMS;
  m->m_fMovieTimeMS += fDeltaMS;

  for (int i = 0; i < m->m_aPrerenderTimings.Num(); ++i) {
    EPrerenderSaylineTiming& t = m->m_aPrerenderTimings[i];
    if (t.m_bShown || !(t.m_fStartMS < m->m_fMovieTimeMS)) continue;
    t.m_bShown = true;
    char text[300];
    snprintf(text, sizeof(text), "/%s/", t.m_szCode);
    const size_t n = strlen(text);
    // The speaker key: the two characters before the closing slash.
    const char key[3] = {n >= 4 ? text[n - 3] : '\0', n >= 4 ? text[n - 2] : '\0', '\0'};
    m->InsertMesh(nullptr, text, pParams->m_iFontId, false, pParams->m_vColor, pParams->m_vShadeColor,
                  pParams->m_vShadeColor, pParams->m_vScale, 5000.0f, 0, 0, EVec2(32.0f, 325.0f));
    const char* szOverride = MovieHeadOverride(text, t.m_szCode, key, m->m_szMoviePrefix);
    m->SetCurrentSaylineTexture(szOverride ? MovieLoadHead(szOverride, nullptr) : t.m_hHead);
    m->SetCurrentSaylineLineTime(t.m_fEndMS - t.m_fStartMS);
    return;
  }
  m->Render();
  m->m_bPrerenderMode = false;
}

void ESayLineDisplayManager::CleanupPrerender() {
  if (EGameTextureManager* p = MovieTextures())
    for (int i = 0; i < m_aPrerenderTextures.Num(); ++i) p->DeleteTexture(m_aPrerenderTextures[i], true);
  m_aPrerenderTextures.Empty();
  if (gGameApp) {
    const char* szLevel = gGameApp->GetFullCurrentLevelName();
    if (szLevel && szLevel[0] && szLevel[1]) {
      const char group[3] = {szLevel[0], szLevel[1], '\0'};
      gGameApp->LoadLocalizedTextBank(group);
    }
  }
  if (m_bSavedBubble) {
    if (!m_pCurrent) m_pCurrent = new ESayLineEntity();
    *m_pCurrent = m_SavedBubble;
    m_fBubbleAgeMS = m_fSavedBubbleAgeMS;
    m_fPageClockMS = m_fSavedPageClockMS;
    m_fScrollClockMS = m_fSavedScrollClockMS;
    m_iTopLine = m_iSavedTopLine;
  }
  m_bSavedBubble = false;
  m_bPrerenderMode = false;
}
