/*
 * Draws and drives two menu pages that start levels: one lists titled groups filled by calls, the
 * other lists level files found on disk, grouped by their first two letters, below the recently
 * played ones. DrawMenu does more than draw: on reaching the selected row it stores the group and
 * name that ItemSelected and ExpandMenu act on, and it sets m_iLastRow, which limits the row
 * steps. So a draw has to come between a change of row or expansion and the action that relies on
 * it. Both pages share the levelpages helpers and scroll one row at a time.
 */
#include "Game/UILevelPages.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/FrameClock.h"
#include "Game/SaveLoadGame.h"
#include "Game/ScreenOverlays.h"
#include "Game/UIBoxSupport.h"
#include "Game/UIMainPage.h"
#include "TWGraphics/Color.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace levelpages {

const char* const kBACKGROUND = "Workresource\\Textures\\MenuUi\\LoadScreen_right.tga";
const char* const kARROW = "Workresource\\Textures\\UI\\arrow.tga";
// AgeStub reports this path in its notices, not the path of the code that calls it.
const char* const kSTUB_FILE = "Source/game/luatest/Game/UIMenu";
const int kCUE_MENU_LETTER_TOGGLE = 34;
const float kTWO_PI = 6.2831853f;
// Channels run from 0 to 1, so byte values are divided by 255: 252 becomes about 0.988.
const EVec4 kORANGE(252.0f / 255.0f, 103.0f / 255.0f, 0.0f, 1.0f);
const EVec4 kBROWN(87.0f / 255.0f, 34.0f / 255.0f, 0.0f, 1.0f);
const EVec4 kARROW_COLOUR(1.0f, 72.0f / 255.0f, 0.0f, 1.0f);

// Turns a null pointer from an EString into "", because strcmp, strcasecmp and the %s of snprintf
// need a real string.
const char* Str(const EString& s) { return *s ? *s : ""; }

// The copy is cut to size - 1 characters and terminated; a null text gives an empty string. The
// text must not lie inside szOut, since snprintf does not allow source and target to overlap.
void CopyText(char* szOut, size_t size, const char* szText) { snprintf(szOut, size, "%s", szText ? szText : ""); }

// "compare months?": the age of a level file is not measured here; each
// place that would measure it says so once per run.
void AgeStub(bool& bShown, const char* szFunction, int iLine) {
  if (bShown) return;
  bShown = true;
  StubNotice("compare months?", szFunction, kSTUB_FILE, iLine);
}
// The flags outlive the pages, so opening a page again does not repeat its notice.
bool s_bRefreshStub = false, s_bAddStub = false, s_bRecentStub = false;

void PlayToggle() {
  ESoundManager* pSound = uibox::Sound();
  if (pSound && AppManagers())
    pSound->PlaySoundCue(AppManagers()->m_auStartupSoundCues[kCUE_MENU_LETTER_TOGGLE], 0, false);
}

EFont* Bagel() { return AppText() ? AppText()->GetFont((unsigned)AppText()->m_iMainFont) : nullptr; }
ESpriteManager* Sprites() { return AppManagers() ? AppManagers()->m_pSpriteManager : nullptr; }

// Gives 0 without a texture manager or renderer. The result has to pass through
// uibox::RenderHandle before it is drawn: DrawBackground does this at each draw, while the StartUp
// methods do it once for the arrow.
unsigned AddTexture(const char* szName, unsigned uFlags) {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return pTextures && g_pCurrentRenderer ? pTextures->AddTexture(szName, uFlags, nullptr) : 0;
}

// The page's background over the whole 640 x 480 screen.
void DrawBackground(unsigned idTexture) {
  ESpriteManager* pSprites = Sprites();
  const unsigned hTexture = uibox::RenderHandle(idTexture);
  unsigned w = 0, h = 0;
  uibox::TextureSize(hTexture, w, h);
  // This test has to stay ahead of the divisions below, which need a width and height other than
  // 0. A 512 x 512 texture would be scaled by 1.25 across and 0.9375 down.
  if (!pSprites || !w || !h) return;
  const EVec2 vScale(640.0f / (float)w, 480.0f / (float)h);
  pSprites->AddSprite(hTexture, 0.0f, 0.0f, 0, cg_TexFrameFlipY, nullptr, &cg_vZero2, &vScale);
}

// The selected row swaps the two colours. pTarget and iRow tie the row's box to the selection:
// both pages pass the address of m_iSelectedRow and the row's number in the whole list,
// scrolled-out rows included.
void DrawRow(float x, float y, const char* szText, bool bSelected, const EVec2& vScale, int* pTarget, int iRow) {
  EFont* pFont = Bagel();
  if (!pFont) return;
  EMenuBox box(pTarget, iRow, false, false, nullptr);
  pFont->DisplayText2(x, y, szText, kFONTSTYLE_SHADOW, bSelected ? &kORANGE : &kBROWN, bSelected ? &kBROWN : &kORANGE,
                      &vScale, 1, 0.0f, false, nullptr, 0.0f, &box);
}

// The two wobbling scroll arrows; the wobble runs on real time.
void DrawScrollArrows(unsigned hArrow, float& fTime, bool bDown, float fDownY, bool bUp, float fUpY) {
  fTime += AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f;
  const float a = fTime / 70.0f;
  const float c = cosf(a), s = sinf(a);
  // One turn takes 70 * 6.2832, about 440 ms; then the time starts again at 0 and so does not grow
  // without end. The page owns the time, so it carries over from frame to frame.
  if (a >= kTWO_PI) fTime = 0.0f;
  ESpriteManager* pSprites = Sprites();
  unsigned w = 0, h = 0;
  uibox::TextureSize(hArrow, w, h);
  if (!pSprites || !hArrow) return;
  const EVec2 vCentre((float)w * 0.5f, (float)h * 0.5f), vScale(0.6f, 0.8f);
  if (bDown)
    pSprites->AddSprite(hArrow, 300.0f, fDownY + c, 1, cg_TexFrameFlipY, &kARROW_COLOUR, &vCentre, &vScale, -90.0f);
  if (bUp) pSprites->AddSprite(hArrow, 300.0f, fUpY + s, 1, cg_TexFrameFlipY, &kARROW_COLOUR, &vCentre, &vScale, 90.0f);
}

void RequestLevel(const char* szPath) {
  if (AppLevel()) AppLevel()->RequestNewLevel(szPath, true);
}

// The text's non-empty lines, each ended by CR, LF or both.
std::vector<std::string> Lines(const char* pText, size_t size) {
  std::vector<std::string> out;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    const char c = pText[i];
    // CR and LF each end a line, so in "a" CR LF "b" the CR stores "a" and the LF finds an empty
    // line, which is dropped. A zero byte ends a line too.
    if (c == '\r' || c == '\n' || c == '\0') {
      if (!line.empty()) out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // The last line may lack a terminator, so the remainder is added here.
  if (!line.empty()) out.push_back(line);
  return out;
}

// The whole of "LastPlayedLevels.txt"; false when it cannot be opened.
bool ReadRecentFile(std::vector<std::string>& lines) {
  // On failure the caller's vector keeps its content, so a caller must pass an empty one or stop
  // at false. A null gFile counts as a failure too.
  EFile* pFile = gFile ? gFile->Open(ELevelPage::kRECENT_FILE, FILE_READ, kFILELOC_WritePath) : nullptr;
  if (!pFile) return false;
  EArray<unsigned char> bytes;
  pFile->ReadAndAlloc(bytes);
  pFile->Close();
  lines = Lines(reinterpret_cast<const char*>(bytes.GetData()), (size_t)bytes.Num());
  return true;
}

}  // namespace levelpages


// ---- EOfficialLevelsPage ----

EOfficialLevelsPage::EOfficialLevelsPage()
    : m_fScrollArrowTime(0.0f),
      m_iScrollOffset(0),
      m_pStartHere(nullptr),
      m_pSelectedGroup(nullptr),
      m_hArrowTexture(0) {
  // An empty code means that no level is chosen; ItemSelected tests its first character.
  m_szSelectedLevelCode[0] = '\0';
}

EOfficialLevelsPage::~EOfficialLevelsPage() { Shutdown(); }

void EOfficialLevelsPage::StartUp(EMenuPage* pParent) {
  m_hBackgroundTexture = levelpages::AddTexture(levelpages::kBACKGROUND, 0);
  SetPageName("OfficialLevelMenu");
  m_szSelectedLevelCode[0] = '\0';
  m_iLastRow = 0;
  m_hArrowTexture = uibox::RenderHandle(levelpages::AddTexture(levelpages::kARROW, 1));
  // Start Here is a group like the others and, being added first, takes index 0 and row 0.
  // m_aGroups owns it; m_pStartHere only serves to recognise it.
  m_pStartHere = new EOfficialLevels();
  m_pStartHere->m_sTitle = "Start Here";
  m_aGroups.AddData(m_pStartHere);
  EMenuPage::StartUp(pParent);
}

// m_aGroups owns all the groups, Start Here included. The two other pointers only refer into it
// and are cleared so that they do not outlive their groups. After an explicit call the destructor
// runs this again and finds the array empty.
void EOfficialLevelsPage::Shutdown() {
  for (int i = 0; i < m_aGroups.Num(); ++i) delete m_aGroups[i];
  m_aGroups.Empty();
  m_pStartHere = nullptr;
  m_pSelectedGroup = nullptr;
}

void EOfficialLevelsPage::ReInit() {
  m_hBackgroundTexture = levelpages::AddTexture("Workresource\\Textures\\MenuUi\\LoadScreen_Right.tga", 0);
}

// Both values go back together, as an old scroll offset would leave row 0 outside the window.
void EOfficialLevelsPage::ResetMenuSelection() {
  m_iSelectedRow = 0;
  m_iScrollOffset = 0;
}

// Returns the index that AddLevelsToSeparator expects. Groups are told apart by the localised
// title, cut to 499 characters, so adding a title a second time returns the group already there.
int EOfficialLevelsPage::AddLevelSeparator(const char* szTitleCode) {
  char szTitle[500];
  levelpages::CopyText(szTitle, sizeof(szTitle),
                       AppText() ? AppText()->LookupLocalizedString(szTitleCode) : szTitleCode);
  for (int i = 0; i < m_aGroups.Num(); ++i) {
    if (!strcmp(levelpages::Str(m_aGroups[i]->m_sTitle), szTitle)) return i;
  }
  EOfficialLevels* pGroup = new EOfficialLevels();
  pGroup->m_sTitle = szTitle;
  m_aGroups.AddData(pGroup);
  // m_iLastRow is 0 for the first group added after StartUp, which becomes a provisional
  // selection. The next DrawMenu works out both values from the actual rows.
  if (m_iLastRow == 0) m_pSelectedGroup = pGroup;
  ++m_iLastRow;
  return m_aGroups.Num() - 1;
}

// A bad index or a null level code is ignored, and so is a code the group already has, whose first
// description stays. A null description code is stored as an empty text.
void EOfficialLevelsPage::AddLevelsToSeparator(int iGroup, const char* szLevelCode, const char* szDescriptionCode) {
  if (iGroup < 0 || iGroup >= m_aGroups.Num() || !szLevelCode) return;
  EOfficialLevels* pGroup = m_aGroups[iGroup];
  char szDescription[500];
  levelpages::CopyText(szDescription, sizeof(szDescription),
           AppText() && szDescriptionCode ? AppText()->LookupLocalizedString(szDescriptionCode) : szDescriptionCode);
  for (int i = 0; i < pGroup->m_aLevelCodes.Num(); ++i) {
    if (!strcmp(levelpages::Str(pGroup->m_aLevelCodes[i]), szLevelCode)) return;
  }
  // Code and description share an index, so the two arrays must grow together: DrawMenu and
  // GetDescriptionFromLevel read the description at the index of the code.
  pGroup->m_aLevelCodes.AddData(EString(szLevelCode));
  pGroup->m_aDescriptions.AddData(EString(szDescription));
}

// Takes the first group that holds the code, ignoring case, and copies its title, cut to iSize - 1
// characters. On false szOut is untouched, so the caller needs its own default.
bool EOfficialLevelsPage::GetMainLevelTitle(const char* szLevelCode, char* szOut, int iSize) const {
  if (!szLevelCode || !szOut || iSize <= 0) return false;
  for (int g = 0; g < m_aGroups.Num(); ++g) {
    const EOfficialLevels* pGroup = m_aGroups[g];
    for (int i = 0; i < pGroup->m_aLevelCodes.Num(); ++i) {
      if (strcasecmp(levelpages::Str(pGroup->m_aLevelCodes[i]), szLevelCode)) continue;
      levelpages::CopyText(szOut, (size_t)iSize, levelpages::Str(pGroup->m_sTitle));
      return true;
    }
  }
  return false;
}

// Searches in the same order as GetMainLevelTitle, so for a code listed in two groups both methods
// answer from the earlier group.
bool EOfficialLevelsPage::GetDescriptionFromLevel(const char* szLevelCode, char* szOut, int iSize) const {
  if (!szLevelCode || !szOut || iSize <= 0) return false;
  for (int g = 0; g < m_aGroups.Num(); ++g) {
    const EOfficialLevels* pGroup = m_aGroups[g];
    for (int i = 0; i < pGroup->m_aLevelCodes.Num(); ++i) {
      if (strcasecmp(levelpages::Str(pGroup->m_aLevelCodes[i]), szLevelCode)) continue;
      levelpages::CopyText(szOut, (size_t)iSize, levelpages::Str(pGroup->m_aDescriptions[i]));
      return true;
    }
  }
  return false;
}

void EOfficialLevelsPage::DrawMenu() {
  levelpages::DrawBackground(m_hBackgroundTexture);
  if (EFont* pFont = levelpages::Bagel()) {
    const EVec2 vHintScale(0.8f, 0.8f);
    pFont->DisplayText2(370.0f, 438.0f, "/YButton/ = Expand/Collapse", 0, nullptr, nullptr, &vHintScale, 1);
  }
  const float x = 60.0f;
  float y = 50.0f;
  int iRow = 0, nRows = 0;
  const EVec2 vScale(1.0f, 1.0f);
  // iRow counts rows outside the window too, while y moves only for rows inside it. With an offset
  // of 2 the window starts at row 2 and ends before row 2 + kVISIBLE_ROWS.
  auto visible = [this](int r) { return m_iScrollOffset <= r && r < m_iScrollOffset + kVISIBLE_ROWS; };
  // y is captured by reference, so this has to be called after y has moved on to the selected row.
  auto arrow = [&]() {
    if (ESpriteManager* pSprites = levelpages::Sprites()) {
      const EVec2 vCentre(32.0f, 32.0f), vArrowScale(0.5f, 0.5f);
      pSprites->AddSprite(m_hArrowTexture, x - 50.0f, y - 41.0f, 2, cg_TexFrameFlipY, &levelpages::kARROW_COLOUR, &vCentre,
                          &vArrowScale, 180.0f);
    }
  };
  char szText[255];
  for (int g = 0; g < m_aGroups.Num(); ++g) {
    EOfficialLevels* pGroup = m_aGroups[g];
    const bool bSelected = iRow == m_iSelectedRow;
    if (pGroup == m_pStartHere) {
      levelpages::CopyText(szText, sizeof(szText), levelpages::Str(pGroup->m_sTitle));
      if (visible(iRow)) {
        y += 45.0f;
        levelpages::DrawRow(x + 18.0f, y, szText, bSelected, vScale, &m_iSelectedRow, iRow);
      }
      if (bSelected) {
        // The level code keeps its old value here; that is why ItemSelected tests for Start Here
        // before it looks at the code.
        m_pSelectedGroup = pGroup;
        arrow();
      }
      ++iRow;
      ++nRows;
      continue;
    }
    snprintf(szText, sizeof(szText), "%s %s", pGroup->m_bExpanded ? "-" : "+", levelpages::Str(pGroup->m_sTitle));
    if (visible(iRow)) {
      y += 45.0f;
      levelpages::DrawRow(x, y, szText, bSelected, vScale, &m_iSelectedRow, iRow);
    }
    if (bSelected) {
      // A selected group also offers its first level, so ItemSelected on a group row starts that
      // level, whether the group is open or closed.
      m_pSelectedGroup = pGroup;
      // A group without levels has no first level to start.
      levelpages::CopyText(m_szSelectedLevelCode, sizeof(m_szSelectedLevelCode),
               pGroup->m_aLevelCodes.Num() ? levelpages::Str(pGroup->m_aLevelCodes[0]) : "");
      arrow();
    }
    ++iRow;
    ++nRows;
    if (!pGroup->m_bExpanded) continue;
    for (int i = 0; i < pGroup->m_aLevelCodes.Num(); ++i) {
      const bool bLevelSelected = iRow == m_iSelectedRow;
      snprintf(szText, sizeof(szText), "%.254s - %.254s", levelpages::Str(pGroup->m_aLevelCodes[i]), levelpages::Str(pGroup->m_aDescriptions[i]));
      if (visible(iRow)) {
        y += 45.0f;
        levelpages::DrawRow(x + 20.0f, y, szText, bLevelSelected, vScale, &m_iSelectedRow, iRow);
      }
      if (bLevelSelected) {
        // With a null group ExpandMenu does nothing on a level row; a group opens and closes only
        // from its own row.
        m_pSelectedGroup = nullptr;
        levelpages::CopyText(m_szSelectedLevelCode, sizeof(m_szSelectedLevelCode), levelpages::Str(pGroup->m_aLevelCodes[i]));
        arrow();
      }
      ++iRow;
      ++nRows;
    }
  }
  // On this page m_iLastRow is a count: 5 rows give 5, and the last row is 4. ELevelPage stores
  // the last index instead, so the limits of the two pages differ by one and cannot be copied
  // across.
  m_iLastRow = nRows;
  levelpages::DrawScrollArrows(m_hArrowTexture, m_fScrollArrowTime, nRows - 1 >= m_iScrollOffset + kVISIBLE_ROWS, 400.0f,
                   m_iScrollOffset >= 1, 20.0f);
}

void EOfficialLevelsPage::IncrementMenuSelectionRow() {
  if (m_iSelectedRow < m_iLastRow - 1) {
    levelpages::PlayToggle();
    ++m_iSelectedRow;
  }
  // One step is enough because the selection also moves one row per call: from the last visible
  // row it lands just below the window, and the offset follows.
  if (m_iSelectedRow >= m_iScrollOffset + kVISIBLE_ROWS && m_iScrollOffset + kVISIBLE_ROWS <= m_iLastRow) ++m_iScrollOffset;
}

void EOfficialLevelsPage::DecrementMenuSelectionRow() {
  if (m_iSelectedRow > 0) {
    levelpages::PlayToggle();
    --m_iSelectedRow;
  }
  if (m_iSelectedRow < m_iScrollOffset) --m_iScrollOffset;
}

// Start Here goes back to the logo intro instead of starting a level. The static_cast requires the
// parent page to be an EMainPage.
void EOfficialLevelsPage::ItemSelected() {
  if (m_pSelectedGroup && m_pSelectedGroup == m_pStartHere) {
    if (EMainPage* pTitle = static_cast<EMainPage*>(GetParentPage())) pTitle->ResetLogoIntro();
    return;
  }
  if (!m_szSelectedLevelCode[0]) return;
  // The fixed parts take 20 + 4 = 24 characters, so 32 more than the code's buffer holds any code
  // with its terminator.
  char szPath[sizeof(m_szSelectedLevelCode) + 32];
  snprintf(szPath, sizeof(szPath), "Workresource\\Levels\\%s.plb", m_szSelectedLevelCode);
  levelpages::RequestLevel(szPath);
}

void EOfficialLevelsPage::ExpandMenu() {
  if (!m_pSelectedGroup) return;
  m_pSelectedGroup->m_bExpanded = !m_pSelectedGroup->m_bExpanded;
  // A group opened on the last visible row has its levels below the window, so the list moves up
  // by one to show the first of them.
  if (m_pSelectedGroup->m_bExpanded && m_iSelectedRow >= m_iScrollOffset + kVISIBLE_ROWS - 1) ++m_iScrollOffset;
}

// ---- ELevelPage ----

const char* const ELevelPage::kRECENT_FILE = "LastPlayedLevels.txt";

// A separator owns its level entries, so deleting a group in freeGroups frees its levels as well.
ELevelSeparator::~ELevelSeparator() {
  while (!m_Levels.IsEmpty()) delete m_Levels.RemoveHead();
}

ELevelPage::ELevelPage()
    : m_iScrollOffset(0), m_fArrowBobTime(0.0f), m_fScrollArrowTime(0.0f), m_hArrowTexture(0), m_pSelectedGroup(nullptr) {
  m_szSelectedName[0] = '\0';
}

ELevelPage::~ELevelPage() { freeGroups(); }

void ELevelPage::StartUp(EMenuPage* pParent) {
  RefreshLevelMenu();
  m_hBackgroundTexture = levelpages::AddTexture(levelpages::kBACKGROUND, 0);
  m_hArrowTexture = uibox::RenderHandle(levelpages::AddTexture(levelpages::kARROW, 1));
  m_vPosition = EVec2(0.0f, 0.0f);
  SetPageName("LevelMenu");
  EMenuPage::StartUp(pParent);
}

void ELevelPage::Shutdown() {
  m_aRecentLevels.Empty();
  freeGroups();
  ResetMenuSelection();
}

void ELevelPage::ReInit() {
  m_hBackgroundTexture = levelpages::AddTexture(levelpages::kBACKGROUND, 0);
  // AddLevelToPreferences writes only the file and leaves m_aRecentLevels alone, so names added
  // since the last read show up through this call.
  setupLastPlayedLevelPrefs();
}

void ELevelPage::ResetMenuSelection() {
  m_iSelectedRow = 0;
  m_iScrollOffset = 0;
}

EMenuPage* ELevelPage::GoBack() {
  m_iSelectedRow = 0;
  m_iScrollOffset = 0;
  ResetMenuSelection();
  EMenuPage::GoBack();
  return GetParentPage();
}

// An index past the end gives a null group, which is how RefreshLevelMenu notices that no level
// files were found.
ELevelSeparator* ELevelPage::GetGroup(int i) const {
  POSITION pos = m_Groups.FindIndex((unsigned)i);
  return pos ? m_Groups.GetAt(pos) : nullptr;
}

// The selected group points into the list being deleted, so it is cleared along with it. An empty
// list is allowed, as when the destructor follows Shutdown.
void ELevelPage::freeGroups() {
  while (!m_Groups.IsEmpty()) delete m_Groups.RemoveHead();
  m_pSelectedGroup = nullptr;
}

// Collects the file names in m_aLevelNames, sorts them, spreads them over groups and drops them
// again, since the entries hold their own copies. The sort must come before the grouping: a group
// takes only neighbouring names, so unsorted ones would give several groups with the same code.
void ELevelPage::RefreshLevelMenu() {
  levelpages::AgeStub(levelpages::s_bRefreshStub, "RefreshLevelMenu", 2788);
  m_aLevelNames.Empty();
  ResetMenuSelection();
  if (gFile)
    gFile->GetDirectory(m_aLevelNames, "Levels", AppLevel() ? AppLevel()->GetLevelFilter() : "*.plb",
                        kFILELOC_ReadPaths);
  const int n = m_aLevelNames.Num();
  // Sorted without regard to case: by index, then the strings moved once.
  std::vector<int> order((size_t)n);
  for (int i = 0; i < n; ++i) order[(size_t)i] = i;
  // The sort is stable, so names that differ only in case stay in the order the directory gave
  // them.
  std::stable_sort(order.begin(), order.end(),
                   [this](int a, int b) { return strcasecmp(levelpages::Str(m_aLevelNames[a]), levelpages::Str(m_aLevelNames[b])) < 0; });
  EArray<EString> sorted;
  for (int i : order) sorted.AddData(m_aLevelNames[i]);
  m_aLevelNames = sorted;
  sortMenuItemsToLevelSeparator();
  // This has to follow the grouping, because freeGroups, called there, clears m_pSelectedGroup.
  if (ELevelSeparator* pFirst = GetGroup(0)) {
    m_pSelectedGroup = pFirst;
    levelpages::CopyText(m_szSelectedName, sizeof(m_szSelectedName), pFirst->m_szCode);
  }
  m_aLevelNames.Empty();
  setupLastPlayedLevelPrefs();
}

// Each round opens a group for the next name and lets addSpecifiedLevelsToList take all the names
// that fit. From "ab1.plb", "AB2.plb" and "CD1.plb" come a group "AB" with two levels and a group
// "CD" with one. m_iLastRow holds the number of groups until DrawMenu replaces it.
void ELevelPage::sortMenuItemsToLevelSeparator() {
  freeGroups();
  m_iLastRow = 0;
  int iName = 0;
  while (iName < m_aLevelNames.Num()) {
    ELevelSeparator* pGroup = new ELevelSeparator();
    EASSERT_WARN(pGroup);
    const char* szName = levelpages::Str(m_aLevelNames[iName]);
    pGroup->m_szCode[0] = (char)toupper((unsigned char)szName[0]);
    // The second character is read only if the first is not the terminator, so an empty name gives
    // an empty code.
    pGroup->m_szCode[1] = szName[0] ? (char)toupper((unsigned char)szName[1]) : '\0';
    pGroup->m_szCode[2] = '\0';
    m_Groups.AddTail(pGroup);
    ++m_iLastRow;
    const int iBefore = iName;
    addSpecifiedLevelsToList(pGroup, iName);
    // A name that makes a group of its own always joins it.
    if (iName == iBefore) ++iName;
  }
}

// iName is shared with the caller: it passes each name taken and stops at the first one with
// another beginning, where the next group starts. Names are stored in upper case, and ItemSelected
// puts them into the level path in that form.
void ELevelPage::addSpecifiedLevelsToList(ELevelSeparator* pGroup, int& iName) {
  while (iName < m_aLevelNames.Num()) {
    char szUpper[kNAME_SIZE];
    levelpages::CopyText(szUpper, sizeof(szUpper), levelpages::Str(m_aLevelNames[iName]));
    for (char* p = szUpper; *p; ++p) *p = (char)toupper((unsigned char)*p);
    if (strncmp(szUpper, pGroup->m_szCode, 2) != 0) return;
    ELevelDisplay* pLevel = new ELevelDisplay();
    levelpages::CopyText(pLevel->m_szName, sizeof(pLevel->m_szName), szUpper);
    pGroup->m_Levels.AddTail(pLevel);
    levelpages::AgeStub(levelpages::s_bAddStub, "addSpecifiedLevelsToList", 2832);
    ++iName;
  }
}

// The list is emptied before the read, so a file that cannot be opened gives no recent rows. Lines
// past kMAX_RECENT are ignored.
void ELevelPage::setupLastPlayedLevelPrefs() {
  m_aRecentLevels.Empty();
  std::vector<std::string> lines;
  if (!levelpages::ReadRecentFile(lines)) return;
  for (size_t i = 0; i < lines.size() && i < (size_t)kMAX_RECENT; ++i) {
    ELevelDisplay entry;
    levelpages::CopyText(entry.m_szName, sizeof(entry.m_szName), lines[i].c_str());
    levelpages::AgeStub(levelpages::s_bRecentStub, "setupLastPlayedLevelPrefs", 2753);
    m_aRecentLevels.AddData(entry);
  }
}

// Puts the level first and keeps the other lines in their order. With "B.plb", "A.plb" and "C.plb"
// in the file, adding "A" writes A, B, C if the limit allows three. The extension is added here,
// so the name must come without it.
void ELevelPage::AddLevelToPreferences(const char* szLevelName) {
  char szEntry[300];
  snprintf(szEntry, sizeof(szEntry), "%s.plb", szLevelName ? szLevelName : "");
  std::string text = std::string(szEntry) + "\n";
  std::vector<std::string> lines;
  levelpages::ReadRecentFile(lines);
  int nKept = 0;
  // The new entry takes one of the kMAX_RECENT places, which leaves one less for old lines. An old
  // line for the same level is skipped without being counted.
  for (size_t i = 0; i < lines.size() && nKept < kMAX_RECENT - 1; ++i) {
    if (!strcasecmp(lines[i].c_str(), szEntry)) continue;
    text += lines[i] + "\n";
    ++nKept;
  }
  // Written whole beside the old file and moved over it: the old list
  // stays until the new one is complete.
  const char* szPath = gFile ? gFile->GetFullPath(kRECENT_FILE, kFILELOC_WritePath) : nullptr;
  if (!szPath) return;
  const std::string path = szPath;
  ELoadSaveGame::WriteFileReplacing(path.c_str(), text.data(), text.size());
}

void ELevelPage::DrawMenu() {
  levelpages::DrawBackground(m_hBackgroundTexture);
  float y = 60.0f;
  int iRow = 0;
  EVec2 vPoint(0.0f, 0.0f);
  auto visible = [this](int r) { return m_iScrollOffset <= r && r < m_iScrollOffset + kVISIBLE_ROWS; };
  auto draw = [&](float x, const char* szText, bool bSelected) {
    levelpages::DrawRow(x, y, szText, bSelected, bSelected ? EVec2(1.1f, 1.1f) : EVec2(1.0f, 1.0f), &m_iSelectedRow, iRow);
  };
  // Cuts the shown text at the first dot, "AB1.plb" to "AB1". The stored name keeps its extension,
  // which ItemSelected relies on.
  auto shortName = [](const char* szName) {
    const char* szDot = strchr(szName, '.');
    return szDot ? std::string(szName, (size_t)(szDot - szName)) : std::string(szName);
  };

  bool bAnyRecent = false;
  for (int i = 0; i < m_aRecentLevels.Num(); ++i, ++iRow) {
    if (!visible(iRow)) continue;
    bAnyRecent = true;
    const bool bSelected = iRow == m_iSelectedRow;
    y += 30.0f;
    draw(120.0f, shortName(m_aRecentLevels[i].m_szName).c_str(), bSelected);
    if (bSelected) {
      vPoint = EVec2(120.0f, y);
      levelpages::CopyText(m_szSelectedName, sizeof(m_szSelectedName), m_aRecentLevels[i].m_szName);
    }
  }
  // The line and its 30 units of space appear only while a recent row is inside the window; once
  // those rows are scrolled out, the groups move up.
  if (bAnyRecent) {
    y += 15.0f;
    if (E2DLinesManager* pLines = AppManagers() ? AppManagers()->m_p2DLinesManager : nullptr)
      pLines->DrawLine(EVec2(60.0f, y), EVec2(590.0f, y), 0.5f, EVec4(1.0f, 0.0f, 0.0f, 1.0f), 20);
    y += 15.0f;
  }

  char szText[255];
  for (POSITION pos = m_Groups.GetHeadPosition(); pos;) {
    ELevelSeparator* pGroup = m_Groups.GetNext(pos);
    bool bSelected = iRow == m_iSelectedRow;
    snprintf(szText, sizeof(szText), "%s %s", pGroup->m_bExpanded ? "-" : "+", pGroup->m_szCode);
    if (visible(iRow)) {
      y += 35.0f;
      draw(120.0f, szText, bSelected);
    }
    if (bSelected) {
      m_pSelectedGroup = pGroup;
      levelpages::CopyText(m_szSelectedName, sizeof(m_szSelectedName), pGroup->m_szCode);
      // The arrow is drawn after the loops, when y stands at the last visible row, so the place of
      // the selected row is kept here.
      vPoint = EVec2(120.0f, y);
    }
    ++iRow;
    if (!pGroup->m_bExpanded) continue;
    for (POSITION lp = pGroup->m_Levels.GetHeadPosition(); lp; ++iRow) {
      ELevelDisplay* pLevel = pGroup->m_Levels.GetNext(lp);
      bSelected = iRow == m_iSelectedRow;
      if (visible(iRow)) {
        y += 30.0f;
        draw(170.0f, shortName(pLevel->m_szName).c_str(), bSelected);
      }
      if (bSelected) {
        levelpages::CopyText(m_szSelectedName, sizeof(m_szSelectedName), pLevel->m_szName);
        vPoint = EVec2(170.0f, y);
      }
    }
  }

  m_fArrowBobTime += AppClock() ? AppClock()->GetSimDeltaTime() * 1000.0f : 0.0f;
  // A swing takes 400 ms: at 0 the offset is 2, at 200 it is -2. This arrow runs on simulation
  // time, the scroll arrows on real time.
  const float fBob = 2.0f * cosf(3.14159265f * m_fArrowBobTime / 200.0f);
  if (ESpriteManager* pSprites = levelpages::Sprites()) {
    const EVec2 vArrowScale(0.7f, 0.5f);
    pSprites->AddSprite(m_hArrowTexture, vPoint.x - 15.0f + fBob, vPoint.y + 6.0f, 2, cg_TexFrameFlipY, &levelpages::kARROW_COLOUR,
                        &cg_vZero2, &vArrowScale, 180.0f);
  }
  // The index of the last row, not the count: 10 rows give 9 and an empty page gives -1, at which
  // IncrementMenuSelectionRow does not move. The down arrow shows while this index lies below the
  // window.
  m_iLastRow = iRow - 1;
  levelpages::DrawScrollArrows(m_hArrowTexture, m_fScrollArrowTime, m_iScrollOffset + kVISIBLE_ROWS <= m_iLastRow, 417.0f,
                   m_iScrollOffset > 0, 10.0f);
}

void ELevelPage::IncrementMenuSelectionRow() {
  if (m_iSelectedRow < m_iLastRow) {
    levelpages::PlayToggle();
    ++m_iSelectedRow;
  }
  if (m_iSelectedRow >= m_iScrollOffset + kVISIBLE_ROWS && m_iScrollOffset + kVISIBLE_ROWS <= m_iLastRow) ++m_iScrollOffset;
}

void ELevelPage::DecrementMenuSelectionRow() {
  if (m_iSelectedRow > 0) {
    levelpages::PlayToggle();
    --m_iSelectedRow;
  }
  if (m_iSelectedRow < m_iScrollOffset) --m_iScrollOffset;
}

void ELevelPage::ItemSelected() {
  // A dot in the stored name marks a level file to start; a group code such as "AB" has none and
  // falls through to open or close the group. m_pSelectedGroup cannot decide this, as DrawMenu
  // leaves it set on level rows.
  if (strchr(m_szSelectedName, '.')) {
    char szPath[4096];
    snprintf(szPath, sizeof(szPath), "Workresource\\Levels\\%s", m_szSelectedName);
    levelpages::RequestLevel(szPath);
    // Starting a level from rows 0 to 2 puts the selection back on row 0; from row 3 on it stays.
    if (m_iSelectedRow <= 2) m_iSelectedRow = 0;
    return;
  }
  if (!m_pSelectedGroup) return;
  m_pSelectedGroup->m_bExpanded = !m_pSelectedGroup->m_bExpanded;
  // Opening a group on the last visible row scrolls by one to show its first level. m_iLastRow + 1
  // is the row count of the last draw, before the group opened, so a list that ended exactly at
  // the bottom of the window still scrolls.
  if (m_pSelectedGroup->m_bExpanded && m_iSelectedRow == m_iScrollOffset + kVISIBLE_ROWS - 1 &&
      m_iScrollOffset + kVISIBLE_ROWS <= m_iLastRow + 1)
    ++m_iScrollOffset;
}
