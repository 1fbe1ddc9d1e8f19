/*
 * Draws and steers the in-game journal, a book that flies between the player's hand and its
 * resting place, and hosts the pages that open over it. RenderMenu runs once a frame: it advances
 * the flash timers, lets DrawMenu move the book, turn its pages and draw the tabs, then draws
 * m_pVisiblePage if that is another page. Input follows the same pointer: it goes to the visible
 * page, or to the current tab when the pointer is this page. Tabs 1 and 2 are drawn here from
 * script counters and the other four by property sheets. The drawing helpers multiply by m_fScale,
 * so DrawMenu or RenderMenu must set it before they run.
 */
#include "Game/UIIngameMenu/InGamePage.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Game/AppCameras.h"
#include "Game/AppControls.h"
#include "Game/AppInput.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"
#include "Game/SaveLoadGame.h"
#include "Game/ScreenOverlays.h"
#include "Game/UILoadSavePages.h"
#include "Game/UIMenu.h"
#include "Game/UIMainPage.h"
#include "Game/UILevelPages.h"
#include "Game/UIMessageBox.h"
#include "Game/UI/UserInterfaceManager.h"
#include "DialogManager/DialogManager.h"
#include "VERirezo/Entity.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

// Which way DrawFlashingBox fades: 0 goes from its dark green to its light one, 1 goes back. It is
// static, while the timer that flips it belongs to the page.
int EInGamePage::s_iBoxToggle = 0;
// The same for DrawFlashingCurvedBox, whose two colours are listed in the opposite order; starting
// at 1 therefore also begins with dark to light.
int EInGamePage::s_iCurvedBoxToggle = 1;

namespace {

const float kJOURNAL_PI = 3.14159265358979f;

// Turns 0 to 255 channels into the 0 to 1 range at full opacity, so (9, 80, 66) becomes about
// (0.035, 0.314, 0.259, 1).
EVec4 JournalRgb(float r, float g, float b) { return EVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

ESoundManager* JournalSound() { return AppManagers() ? AppManagers()->m_pSoundManager : nullptr; }

void JournalPlay(uint32_t uCue) {
  if (ESoundManager* p = JournalSound()) p->PlaySoundCue(uCue, 0, false);
}

// Stops the application's three map cues that are playing.
void StopMapCues() {
  ESoundManager* pSound = JournalSound();
  if (!pSound || !AppManagers()) return;
  for (const char* szCue : {"JournalMapZoomIn", "JournalMapZoomOut", "JournalMapScroll"}) {
    const uint32_t uCue = pSound->GetSoundCue(szCue);
    // A cue number of 0 counts as not found and is skipped. Cues that are not playing are left
    // alone, which lets DrawMenu call this on every frame of a tab other than the map.
    if (uCue && pSound->SoundCueIsPlaying(uCue)) pSound->StopSoundCue(uCue, 0, 0);
  }
}

// The global script object: the script of the application's global entity.
EScriptObject* GlobalObject() {
  EEntity* pGlobal = AppWorld() ? AppWorld()->GetGlobalEntity() : nullptr;
  return pGlobal ? pGlobal->GetScriptObject() : nullptr;
}

// Gives 0 when there is no global object, so the "seen" flags read through it count as not set
// before a world exists.
int GlobalInt(const char* szKey) {
  int v = 0;
  if (EScriptObject* p = GlobalObject()) p->GetTableValue(szKey, v);
  return v;
}

// The number of figments as the script "FigmentHelper" holds it, or 0 without that script. Zero
// also closes the figment viewer in ItemSelected and hides its prompt.
int FigmentTotal() {
  int n = 0;
  EScriptObject* p = AppManagers() ? AppManagers()->GetScriptVM()->FindScriptByName("FigmentHelper") : nullptr;
  if (p) p->GetTableValue("nFigments", n);
  return n;
}

// A menu texture's renderer handle and size.
uint32_t MenuTexture(int i, float* pW = nullptr, float* pH = nullptr) {
  // An index past the end of the menu's texture list gives handle 0 and a size of 0 by 0, so
  // callers test the size before dividing by it. The index must be zero or more, as only the upper
  // end is tested here.
  EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  uint32_t h = 0;
  if (pMenu && pTextures && i < pMenu->GetMenuTextures().Num()) h = pTextures->GetTextureHandle(pMenu->GetMenuTextures()[i]);
  unsigned w = 0, hh = 0;
  if (h && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(h, w, hh);
  if (pW) *pW = (float)w;
  if (pH) *pH = (float)hh;
  return h;
}

// While a message box or tutorial box is up, DrawMenu registers no hit boxes for the tabs.
bool BoxesOpen() {
  if (!AppManagers()) return false;
  return (AppManagers()->m_pMessageBoxManager && AppManagers()->m_pMessageBoxManager->IsMessageBoxActive()) ||
         (AppManagers()->m_pTutorialBoxManager && AppManagers()->m_pTutorialBoxManager->IsActive());
}

// The curve of points through the 2D lines manager.
void JournalCurve(const EVec2* pPoints, int n, float fWidth, const EVec4& vColour, unsigned uDepth) {
  // n must not exceed 12: the copy stops at the size of the local array, but DrawCurve is still
  // given n itself. The callers here pass 4, 6, 7 or 10 points.
  E2DLinesManager* pLines = AppManagers() ? AppManagers()->m_p2DLinesManager : nullptr;
  if (!pLines) return;
  EVec3 points[12];
  for (int i = 0; i < n && i < 12; ++i) points[i] = EVec3(pPoints[i].x, pPoints[i].y, 0.0f);
  pLines->DrawCurve(points, n, 20, fWidth, vColour, uDepth);
}

}  // namespace

// Starts the journal at rest: the page-turn time is already at its full length, so no turn plays,
// and the flight counts as done. The sub-page pointers stay null until StartUp creates or finds
// the pages.
EInGamePage::EInGamePage()
    : m_uCueUp(0),
      m_uCueDown(0),
      m_uCueTabs(0),
      m_fAcceptHoldTime(0.0f),
      m_afFrameTimer{0.0f, 0.0f},
      m_bHideFrame(false),
      m_hFigmentTexture(0),
      m_fScale(0.0f),
      m_bShowPending(false),
      m_bExitFromJournal(false),
      m_aMapLevels(kMEMTYPE_UI),
      m_bForceJournal(false),
      m_iCurrentTab(0),
      m_bTurnForward(true),
      m_fPageTurnTime((float)kTURN_MS),
      m_fTimeSinceShown(0.0f),
      m_fFlightTime(0.0f),
      m_vRestPos(15.0f, 30.0f),
      m_vCurrentPos(0.0f, 0.0f),
      m_vFlightStart(0.0f, 0.0f),
      m_vFlightTarget(15.0f, 30.0f),
      m_vControlPoint(10.0f, -50.0f),
      m_bControlsPaused(false),
      m_iTabCount(kNUM_TABS),
      m_bAnimationDone(true),
      m_iMatchedBags(0),
      m_aTabTutorials(kMEMTYPE_UI),
      m_bMapShown(false),
      m_bRumbleCleared(false),
      m_fAreaPulseTime(0.0f),
      m_fCampPulseTime(0.0f),
      m_pScavengerPage(nullptr),
      m_pDebugPage(nullptr),
      m_pLoadPage(nullptr),
      m_pSavePage(nullptr),
      m_pOptionsPage(nullptr),
      m_pKidBrainPage(nullptr),
      m_pScrapbookPopup(nullptr) {
  SetPageName("InGameMenu");
  m_bNavigateWithStick = true;
  m_bNavigateWithTriggers = false;
  m_pVisiblePage = this;
}

// Shutdown nulls each page pointer after deleting it, so running it again from here after an
// explicit call deletes no page twice.
EInGamePage::~EInGamePage() { Shutdown(); }

// A level has a map when its name contains one of these codes anywhere, with case respected.
// "CALI" therefore already matches "CALI_Night". Without a level the answer is no.
bool EInGamePage::IsMapAvailable() const {
  static const char* const kMAP_LEVELS[] = {"CAKC", "CAMA", "CABH", "CARE", "CAGP",
                                            "CALI", "CALI_Night", "CASA", "CAJA"};
  const char* szLevel = AppLevel() ? AppLevel()->GetCurrentLevelName() : nullptr;
  if (!szLevel) return false;
  for (const char* szCode : kMAP_LEVELS) {
    char sz[255];
    snprintf(sz, sizeof(sz), "%s", szCode);
    if (strstr(szLevel, sz)) return true;
  }
  return false;
}

// Each sub page is created only while its pointer is null, so a second StartUp keeps the existing
// ones. The tutorial and map-level lists are emptied before they are filled, so they do not grow
// on a repeat.
void EInGamePage::StartUp(EMenuPage* pParent) {
  SetMaxMenuItems(kNUM_TABS);
  m_iTabCount = kNUM_TABS;
  m_vPosition = EVec2(0.0f, 0.0f);
  SetPageName("InGameMenu");
  EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
  // The debug page is started without a parent, unlike the load, save and scavenger pages, which
  // get the journal as theirs.
  if (!m_pDebugPage) {
    m_pDebugPage = new EInGameDebugPage();
    m_pDebugPage->StartUp(nullptr);
    m_pDebugPage->m_bNavigateWithStick = true;
    m_pDebugPage->m_bNavigateWithTriggers = true;
  }
  if (!m_pLoadPage) {
    m_pLoadPage = new ELoadGamePage();
    m_pLoadPage->StartUp(this);
  }
  if (!m_pSavePage) {
    m_pSavePage = new ESaveGamePage();
    m_pSavePage->StartUp(this);
  }
  if (!m_pScavengerPage) {
    m_pScavengerPage = new EScavengerHuntPage();
    m_pScavengerPage->StartUp(this);
  }
  // This page is borrowed from the menu, not created here, which is why Shutdown does not delete
  // it. It may be null, and ResetAllMenuSelection tests for that.
  m_pOptionsPage = pMenu ? pMenu->FindMenu("OptionsMenu") : nullptr;
  if (pMenu) {
    pMenu->AddMenuToIterator(m_pDebugPage);
    pMenu->AddMenuToIterator(m_pLoadPage);
    pMenu->AddMenuToIterator(m_pSavePage);
  }
  m_iCurrentTab = 0;
  m_GoalSheet.Startup(this);
  m_ScrapbookSheet.Startup(this);
  m_GameSheet.Startup(this);
  m_MapSheet.Startup(this);
  if (!m_pKidBrainPage) {
    m_pKidBrainPage = new EKidBrainPage();
    m_pKidBrainPage->StartUp(this);
  }
  if (!m_pScrapbookPopup) {
    m_pScrapbookPopup = new EScrapBookPopup();
    m_pScrapbookPopup->Startup();
  }
  if (ESoundManager* pSound = JournalSound()) {
    m_uCueUp = pSound->GetSoundCue("JournalUp");
    m_uCueDown = pSound->GetSoundCue("JournalDown");
    m_uCueTabs = pSound->GetSoundCue("JournalTabs");
  }
  m_aTabTutorials.Empty();
  // Six codes, "/GLZG046TO/" to "/GLZG051TO/", in tab order: DrawMenu takes entry t the first time
  // tab t is shown, so the order must match the tab numbers.
  for (int i = 46; i <= 51; ++i) m_aTabTutorials.AddData(EString(EPrintfTag(), "/GLZG0%dTO/", i));
  m_aMapLevels.Empty();
  for (const char* sz : {"CAKC", "CAMA", "CABH", "CARE", "CAGP", "CALI", "CALI_Night", "CASA", "CAJA"})
    m_aMapLevels.AddData(EString(sz));
  if (EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr) {
    pTextures->AddTexture("WorkResource/Textures/icons/InventoryItems/FigmentIcon.tga", 1, nullptr);
    pTextures->AddTexture("WorkResource/Textures/icons/InventoryItems/Journal_Cobweb.tga", 1, nullptr);
  }
  EMenuPage::StartUp(pParent);
  SetPageName("InGameMenu");
}

void EInGamePage::Shutdown() {
  // Done first so that m_pVisiblePage never points at one of the pages deleted below.
  m_pVisiblePage = this;
  m_MapSheet.Shutdown();
  m_GameSheet.Shutdown();
  m_ScrapbookSheet.Shutdown();
  m_GoalSheet.Shutdown();
  // The loop holds the addresses of the members, not their values, so that it can null each member
  // after deleting its page. The options page is left out because the menu supplied it.
  for (EMenuPage** pp : {(EMenuPage**)&m_pSavePage, (EMenuPage**)&m_pLoadPage, (EMenuPage**)&m_pDebugPage,
                         (EMenuPage**)&m_pScavengerPage, (EMenuPage**)&m_pKidBrainPage}) {
    if (!*pp) continue;
    (*pp)->Shutdown();
    delete *pp;
    *pp = nullptr;
  }
  if (m_pScrapbookPopup) {
    m_pScrapbookPopup->Shutdown();
    delete m_pScrapbookPopup;
    m_pScrapbookPopup = nullptr;
  }
}

void EInGamePage::Frame() {
  const float ms = AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f;
  // Each kind of flashing box has its own timer. They advance here whether or not a box is drawn,
  // and the drawing method resets its own timer when a fade ends.
  m_afFrameTimer[0] += ms;
  m_afFrameTimer[1] += ms;
}

// Null and the journal itself both mean "back to the journal". Opening a page marks the flight as
// done, which lets InitHideJournal run; the book's movement goes on regardless, because DrawMenu
// follows m_fFlightTime and not this flag.
void EInGamePage::SetVisiblePage(EMenuPage* pPage, bool bActivate) {
  m_bAnimationDone = true;
  if (pPage == this || !pPage) {
    m_pVisiblePage = this;
    return;
  }
  EMenuPage::SetVisiblePage(pPage, bActivate);
}

// Forcing makes JournalSwitchesOn true whatever the preferences say, returns to the journal itself
// and asks the next DrawMenu to start the flight. Passing false only drops the flag and leaves the
// rest as it is.
void EInGamePage::SetForceJournal(bool bForce) {
  m_bForceJournal = bForce;
  if (!bForce) return;
  m_bShowPending = true;
  m_bControlsPaused = false;
  m_pVisiblePage = this;
}

// Null for tabs 1 and 2, which renderAreaMenu and renderCampMenu draw without a sheet, so callers
// must test the result.
EJournalPropSheet* EInGamePage::currentSheet() {
  switch (m_iCurrentTab) {
    case 0:
      return &m_GameSheet;
    case 3:
      return &m_GoalSheet;
    case 4:
      return &m_ScrapbookSheet;
    case 5:
      return &m_MapSheet;
    default:
      return nullptr;
  }
}

// On tabs 1 and 2 there is no sheet and the call does nothing; their rows are tied to
// m_iSelectedRow through the hit boxes added while they are drawn.
void EInGamePage::IncrementMenuSelectionRow() {
  if (m_pVisiblePage && m_pVisiblePage != this) {
    m_pVisiblePage->IncrementMenuSelectionRow();
  } else if (EJournalPropSheet* p = currentSheet()) {
    p->IncrementMenuSelectionRow();
  }
}

void EInGamePage::DecrementMenuSelectionRow() {
  if (m_pVisiblePage && m_pVisiblePage != this) {
    m_pVisiblePage->DecrementMenuSelectionRow();
  } else if (EJournalPropSheet* p = currentSheet()) {
    p->DecrementMenuSelectionRow();
  }
}

// Of the journal's own tabs only number 4, the scrapbook, moves by columns.
void EInGamePage::IncrementMenuSelectionColumn() {
  if (m_pVisiblePage && m_pVisiblePage != this)
    m_pVisiblePage->IncrementMenuSelectionColumn();
  else if (m_iCurrentTab == 4)
    m_ScrapbookSheet.IncrementMenuSelectionColumn();
}

void EInGamePage::DecrementMenuSelectionColumn() {
  if (m_pVisiblePage && m_pVisiblePage != this)
    m_pVisiblePage->DecrementMenuSelectionColumn();
  else if (m_iCurrentTab == 4)
    m_ScrapbookSheet.DecrementMenuSelectionColumn();
}

// Setting the turn time to 0 is what starts the page turn; playPageTurn picks it up in the next
// drawn frame. bStep is true when the tab was reached by stepping, and only then does arriving at
// tab 5 reset the map camera and the map sheet.
void EInGamePage::changeTab(int iTab, bool bForward, bool bStep) {
  m_iCurrentTab = iTab;
  m_fPageTurnTime = 0.0f;
  m_bTurnForward = bForward;
  if (bStep && iTab == 5) {
    if (AppCameras() && AppCameras()->m_pMapCamera) AppCameras()->m_pMapCamera->ResetMapCamera();
    m_MapSheet.ReInit();
  }
}

void EInGamePage::IncrementTabSelectionColumn() {
  // Tested before the visible page, so paused controls also keep a sub page from receiving the
  // step.
  if (m_bControlsPaused) return;
  if (m_pVisiblePage && m_pVisiblePage != this) {
    m_pVisiblePage->IncrementTabSelectionColumn();
    return;
  }
  const int a = m_iCurrentTab, n = m_iTabCount;
  int iTab;
  if (m_bTabWrap) {
    // Steps past the last tab to the first: with six tabs, 5 becomes 6 % 6 = 0.
    iTab = (a + 1) % n;
    JournalPlay(m_uCueTabs);
  } else {
    iTab = a + 1;
    if (a < n - 1) JournalPlay(m_uCueTabs);
  }
  changeTab(iTab, true, true);
}

void EInGamePage::DecrementTabSelectionColumn() {
  if (m_bControlsPaused) return;
  if (m_pVisiblePage && m_pVisiblePage != this) {
    m_pVisiblePage->DecrementTabSelectionColumn();
    return;
  }
  const int a = m_iCurrentTab, n = m_iTabCount;
  int iTab;
  if (m_bTabWrap) {
    // Adding n first keeps the value from going negative: from tab 0 of six, (0 + 6 - 1) % 6 = 5.
    iTab = (a + n - 1) % n;
    JournalPlay(m_uCueTabs);
  } else {
    // Without wrapping the first tab is the end of the row: no sound, no page turn, no change.
    if (a <= 0) return;
    iTab = a - 1;
    JournalPlay(m_uCueTabs);
  }
  // A backward turn plays the frames in reverse, and DrawMenu holds back the new tab's content
  // until it ends.
  changeTab(iTab, false, true);
}

// Three claims are tried in order: a visible sub page takes the selection whole, then a click on a
// tab changes to it, then the current tab acts. The order keeps a click on a tab from also
// triggering the content of the tab being left.
void EInGamePage::ItemSelected() {
  if (m_pVisiblePage && m_pVisiblePage != this) {
    m_pVisiblePage->ItemSelected();
    return;
  }
  const bool bClick = ZARInput_WasInputPressed(kINPUT_MOUSE_LEFT);
  if (m_iMouseOverIndex != -1 && bClick) {
    // A click on the tab already open, or on an index outside the row, is swallowed here and does
    // not reach the tab's own action.
    if (m_iMouseOverIndex == m_iCurrentTab || m_iMouseOverIndex < 0 || m_iMouseOverIndex >= m_iTabCount) return;
    changeTab(m_iMouseOverIndex, m_iMouseOverIndex > m_iCurrentTab, false);
    JournalPlay(m_uCueTabs);
    return;
  }
  switch (m_iCurrentTab) {
    case 1:
      // A mouse click must have a row under it, but a selection made another way is accepted with
      // no row chosen.
      if (m_iSelectedRow == -1 && bClick) return;
      // Opens the figment viewer only if the level has at least one figment, the same condition
      // under which drawAreaMentalStats shows its prompt.
      if (FigmentTotal() >= 1 && AppControls()) AppControls()->SetUIControlHandler(kCONTROL_FIGMENT);
      return;
    case 2:
      if (m_iSelectedRow == 0) {
        if (GlobalInt("saved.CA.bZade2ScavengerProxPlayed") == 1 && m_pScavengerPage) {
          // ShowScavengerHuntPage may have left the frame hidden. Opened from the tab, the page
          // needs the book drawn behind it.
          m_bHideFrame = false;
          SetVisiblePage(m_pScavengerPage, true);
        }
      } else if (m_iSelectedRow == 1) {
        // Row 1 goes through the button's handler so that the flag guarding the page is tested in
        // one place.
        XButtonSelected();
      }
      return;
    default:
      if (EJournalPropSheet* p = currentSheet()) p->ItemSelected();
      return;
  }
}

// Works on tab 2 alone, and only once the saved flag is exactly 1; renderCampMenu shows the
// matching prompt under the same condition.
void EInGamePage::XButtonSelected() {
  if (m_iCurrentTab != 2) return;
  if (GlobalInt("saved.Global.bSeenASIN") == 1 && m_pKidBrainPage) SetVisiblePage(m_pKidBrainPage, true);
}

// With the journal itself visible this starts the closing flight and returns the parent; the game
// resumes later, when DrawMenu sees the flight end and calls ReturnToGame. With a sub page visible
// it steps back one page, and a null answer from that page means the journal.
EMenuPage* EInGamePage::GoBack() {
  if (!m_pVisiblePage || m_pVisiblePage == this) {
    EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
    if (!pMenu || !pMenu->IsInGameMenuActive()) ResetMenuSelection();
    InitHideJournal();
    return m_pParent;
  }
  // Leaving the debug page lifts the debug pause. It must be tested before m_pVisiblePage is
  // replaced below.
  if (m_pVisiblePage == m_pDebugPage && AppDebugHooks()) AppDebugHooks()->DebugPaused = false;
  EMenuPage* pNext = m_pVisiblePage->GoBack();
  m_pVisiblePage = pNext ? pNext : this;
  return m_pVisiblePage;
}

void EInGamePage::ClearLastRumbleData() {
  m_bRumbleCleared = true;
  if (!AppManagers()) return;
  if (EUIMenu* pMenu = AppManagers()->GetUIMenu()) pMenu->ClearSavedRumble();
  AppInput()->KillRumble();
}

// Only the map tab needs a pass before the frame, and not while the debug menu covers it.
void EInGamePage::OffscreenRender(const Input* pInput) {
  if (m_iCurrentTab == 5 && !IsDebugMenuActive()) m_MapSheet.OffscreenRender(pInput);
}

void EInGamePage::ClearJournalData() {
  m_GoalSheet.JournalClearAllGoals();
  m_ScrapbookSheet.RemoveAllScrapbookItems();
}

void EInGamePage::ResetAllMenuSelection() {
  ResetMenuSelection();
  for (EMenuPage* p : {(EMenuPage*)m_pDebugPage, (EMenuPage*)m_pLoadPage, (EMenuPage*)m_pSavePage, m_pOptionsPage})
    if (p) p->ResetMenuSelection();
}

// Works on the menu's own journal page, whichever object it is called through.
void EInGamePage::ShowScavengerHuntPage(bool bShow) {
  EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
  EInGamePage* pPage = pMenu ? pMenu->GetInGameMenu() : nullptr;
  if (!pPage) return;
  if (bShow) {
    // Forcing the journal sets the visible page back to the journal, so it has to come before
    // SetVisiblePage; the other way round the scavenger page would be lost at once.
    pPage->SetForceJournal(true);
    pMenu->ToggleInGameMenu();
    pPage->SetVisiblePage(pPage->m_pScavengerPage, true);
    // Makes RenderMenu skip DrawMenu, so the page appears without the book. The pending show that
    // SetForceJournal set stays pending until DrawMenu runs again.
    pPage->m_bHideFrame = true;
  } else if (pMenu->IsInGameMenuActive() && pPage->m_pScavengerPage) {
    pPage->m_pScavengerPage->GoBack();
  }
}

// Adds up one bit for each figment of the current level, from index 0 to the total less one. For a
// level named "CAGP" the bits are read from "saved.CAGP.GIOCollectibles". No level, no global
// object or no figments gives 0.
int EInGamePage::GetCollectedFigmentCount() {
  if (!AppLevel()) return 0;
  const int n = FigmentTotal();
  EScriptObject* pGlobal = GlobalObject();
  if (!pGlobal || n <= 0) return 0;
  // Room for the longest level name.
  char szKey[sizeof(AppLevel()->m_szCurrentLevelName) + 32];
  // The fixed text takes 22 characters and the terminator one more, which fits in the 32 bytes
  // added to the name's own size.
  snprintf(szKey, sizeof(szKey), "saved.%s.GIOCollectibles", AppLevel()->GetCurrentLevelName());
  int count = 0;
  for (int i = 0; i < n; ++i)
    count += AppManagers()->GetScriptVM()->GetScriptTableBitfield(pGlobal, szKey, (unsigned)i);
  return count;
}

// ---------------------------------------------------------------------------
// Frames

void EInGamePage::RenderMenu() {
  // The debug page replaces the journal completely: neither the flash timers nor the flight
  // advance while it is active.
  if (IsDebugMenuActive()) {
    m_pDebugPage->RenderMenu();
    return;
  }
  if (!AppLevel()) return;
  // Switched on for the whole draw and off again at the end, so any new early exit must come
  // before this line or undo it.
  AppLevel()->OverrideIngameLoading(true);
  Frame();
  // With DrawMenu skipped nothing else would set the scale, so it is put at full size for whatever
  // draws through the helpers.
  if (AppControls()->GetControlHandlerType() == kCONTROL_PROFILE || m_bHideFrame)
    m_fScale = 1.0f;
  else
    DrawMenu();
  if (m_pVisiblePage && m_pVisiblePage != this) m_pVisiblePage->RenderMenu();
  AppLevel()->OverrideIngameLoading(false);
}

// The screen position of a joint of the player's left arm, where the book flies from and back to.
// Without a player, mesh or camera the flight uses the screen point (0, 0).
EVec2 EInGamePage::handPosition() const {
  EPlayerEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer1() : nullptr;
  EMesh* pMesh = pPlayer ? pPlayer->GetMesh() : nullptr;
  ECamera* pCamera = AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr;
  if (!pMesh || !pCamera) return EVec2(0.0f, 0.0f);
  const EVec3 s = pCamera->WorldCoordsToScreen(pMesh->GetJointWorldPos("armJEndLf_1"), false);
  return EVec2(s.x, s.y);
}

// Decides whether the flights may start at all. With no level there are no preferences to read,
// and only the force flag counts.
static bool JournalSwitchesOn(const EInGamePage& page) {
  if (!AppLevel()) return page.GetForceJournal();
  const EPrefs& prefs = AppLevel()->GetPrefs();
  return prefs.m_bMainMenu || prefs.m_bInGameMenu || page.GetForceJournal();
}

// Puts the target on the rest position, which DrawMenu reads as opening, and returns to the
// journal itself on tab 0.
void EInGamePage::ResetAnimationVars() {
  m_fFlightTime = 0.0f;
  m_fTimeSinceShown = 0.0f;
  m_vRestPos = EVec2(15.0f, 30.0f);
  m_vFlightTarget = m_vRestPos;
  m_vControlPoint = EVec2(m_vRestPos.x - 5.0f, -50.0f);
  m_vCurrentPos = m_vFlightStart = EVec2(0.0f, 0.0f);
  m_pVisiblePage = this;
  m_iCurrentTab = 0;
}

// Aims the flight from the hand to the rest position. The control point lies 5 left of the rest
// position at height 200, so the path is a curve and not a straight line.
void EInGamePage::InitShowJournal() {
  if (!JournalSwitchesOn(*this)) return;
  m_vFlightStart = handPosition();
  m_vCurrentPos = EVec2(0.0f, 0.0f);
  m_fFlightTime = 0.0f;
  m_vFlightTarget = m_vRestPos;
  m_vControlPoint = EVec2(m_vRestPos.x - 5.0f, 200.0f);
  m_bAnimationDone = false;
}

void EInGamePage::InitHideJournal() {
  // Ignored while a flight is still running, so a second request cannot restart the closing
  // movement from halfway.
  if (!m_bAnimationDone || !JournalSwitchesOn(*this)) return;
  // Taken before the next line clears the current position, so that the book leaves from where it
  // is.
  m_vFlightStart = m_vCurrentPos;
  m_vCurrentPos = EVec2(0.0f, 0.0f);
  m_fFlightTime = 0.0f;
  // A target other than the rest position is the only mark of a closing flight; DrawMenu compares
  // the two to tell the directions apart.
  m_vFlightTarget = handPosition();
  m_vControlPoint = EVec2(m_vRestPos.x - 5.0f, 200.0f);
  JournalPlay(m_uCueDown);
  m_bAnimationDone = false;
  StopMapCues();
}

// Advances the turn, draws its frame and returns the progress. When the turn is over it returns
// exactly 1.0 and draws nothing, and DrawMenu relies on that exact value in its comparisons.
float EInGamePage::playPageTurn() {
  const float ms = AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f;
  m_fPageTurnTime += ms;
  if (m_fPageTurnTime < 0.0f) m_fPageTurnTime = ms;
  float p = m_fPageTurnTime / (float)kTURN_MS;
  if (p > 1.0f) {
    // Held at the full length so that the time does not keep growing while no turn plays.
    m_fPageTurnTime = (float)kTURN_MS;
    return 1.0f;
  }
  // Five frames, menu textures 7 to 11. At p = 0.3, 1.5 is cut to frame 1, texture 8; turning
  // backward it is 4 - 1 = 3, texture 10. The clamp is for p = 1, which would give 5.
  int f = (int)(p * 5.0f);
  if (f > 4) f = 4;
  if (!m_bTurnForward) f = 4 - f;
  float W, H, Wf, Hf;
  MenuTexture(0, &W, &H);
  const uint32_t hFrame = MenuTexture(7 + f, &Wf, &Hf);
  ESpriteManager* pSprites = AppManagers() ? AppManagers()->m_pSpriteManager : nullptr;
  if (pSprites && hFrame && Wf > 0.0f && Hf > 0.0f) {
    const float d = m_fScale;
    // Dividing by the frame's own size makes every frame cover the same area, 1.3 by 0.9 times the
    // page texture, whatever its resolution.
    const EVec2 vScale(1.3f * W * d / Wf, 0.9f * H * d / Hf);
    pSprites->AddSprite(hFrame, m_vCurrentPos.x - 4.0f, m_vCurrentPos.y, 65, cg_TexFrameFlipY, nullptr, &m_vCurrentPos,
                        &vScale, 0.0f, nullptr, kSPRITEFLAG_ABSOLUTE_PIVOT);
  }
  return p;
}

// Runs the flight first, since position and scale are needed by all that follows. A small book,
// below 0.7, is shown by the opening textures alone; from there on the page, the turn, the tabs
// and the current tab's content are drawn.
void EInGamePage::DrawMenu() {
  if (!AppClock()) return;
  // The frame that starts the show only pauses other sounds, plays the cue and sets up the flight;
  // the book first appears in the next one.
  if (m_bShowPending) {
    m_bShowPending = false;
    if (ESoundManager* pSound = JournalSound()) pSound->PauseNonMenu();
    JournalPlay(m_uCueUp);
    InitShowJournal();
    return;
  }
  const float dt = AppClock()->GetRealDeltaTime();
  m_fFlightTime += dt;
  m_fTimeSinceShown += dt;
  const float u = m_fFlightTime / 0.5f;
  // The flight lasts 0.5 of the clock's unit and starts slowly: at half time u = 0.5 and s = 0.25.
  // Past the end the inner factor stays at 1, so u = 1.2 gives s = 1.2 and the test below sees
  // that the flight is over.
  float s = u * (u < 1.0f ? u : 1.0f);
  const bool bClosing = !(m_vFlightTarget == m_vRestPos);
  if (s > 1.0f) {
    m_bAnimationDone = true;
    s = 1.0f;
    // The end of a closing flight hands control back to the game and draws nothing more. An
    // opening flight goes on with s held at exactly 1.
    if (bClosing) {
      if (EUIMenu* pMenu = AppManagers()->GetUIMenu()) pMenu->ReturnToGame();
      m_bControlsPaused = false;
      return;
    }
  }
  m_vCurrentPos = Menu_bezier(s, m_vFlightStart, m_vControlPoint, m_vControlPoint, m_vFlightTarget);
  // The size runs from 0 to 1 while opening and from 1 to 0 while closing. It is shared through
  // m_fScale, so it must be stored before any tab content is drawn.
  const float d = bClosing ? 1.0f - s : s;
  m_fScale = d;

  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  float W, H;
  const uint32_t hHalf = MenuTexture(0, &W, &H);
  if (d < 0.7f) {
    float t = d / 0.7f;
    if (t > 1.0f) t = 1.0f;
    // Six opening textures, 12 to 17, spread over sizes 0 to 0.7. At d = 0.4, t is about 0.57 and
    // k = 3, so texture 15 is drawn; closing passes through them in reverse.
    int k = (int)(t * 6.0f);
    if (k > 5) k = 5;
    float Wk, Hk;
    const uint32_t hOpen = MenuTexture(12 + k, &Wk, &Hk);
    if (pSprites && hOpen && Wk > 0.0f && Hk > 0.0f) {
      // The opening texture is made twice as wide and twice as high as the page sprite below at
      // the same d, so the book's size fits when one replaces the other at 0.7.
      const EVec2 vScale(1.2f * W / (Wk / 2.0f) * d, 0.9f * H / (Hk / 2.0f) * d);
      pSprites->AddSprite(hOpen, m_vCurrentPos.x - 59.0f, m_vCurrentPos.y - 36.0f, 51, cg_TexFrameFlipY, nullptr,
                          &m_vCurrentPos, &vScale, 0.0f, nullptr, kSPRITEFLAG_ABSOLUTE_PIVOT);
    }
    return;
  }
  if (pSprites && hHalf) {
    const EVec2 vScale(1.2f * d, 0.9f * d);
    pSprites->AddSprite(hHalf, m_vCurrentPos.x, m_vCurrentPos.y, 51, cg_TexFrameFlipY, nullptr, &m_vCurrentPos, &vScale,
                        0.0f, nullptr, kSPRITEFLAG_ABSOLUTE_PIVOT);
  }
  const float p = playPageTurn();

  const bool bMainMenuScene = AppControls()->GetControlHandlerType() == kCONTROL_MENU;
  float x = m_vCurrentPos.x + 50.0f * d;
  for (int t = 0; t <= m_iLastRow && t < kNUM_TABS; ++t) {
    const bool bCurrent = t == m_iCurrentTab;
    // The page sprite lies at depth 51, so the current tab at 53 and the others at 50 fall on
    // either side of it.
    const unsigned uDepth = bCurrent ? 53 : 50;
    if (bCurrent) {
      // Repeated in every frame off the map tab, so map sounds end however the tab was left.
      if (t != 5) StopMapCues();
      EScriptObject* pGlobal = GlobalObject();
      // The first-visit tutorial waits until the page turn is over and the book is at full size.
      // The exact comparisons hold because both values are set to 1.0 outright and not reached by
      // adding up.
      if (pGlobal && p == 1.0f) {
        char szKey[64];
        snprintf(szKey, sizeof(szKey), "saved.Global.bSeenJournalPage%d", t);
        int iSeen = 0;
        pGlobal->GetTableValue(szKey, iSeen);
        if (iSeen == 0 && d == 1.0f && !bMainMenuScene && t < m_aTabTutorials.Num()) {
          if (AppManagers()->m_pTutorialBoxManager)
            AppManagers()->m_pTutorialBoxManager->AddTutuorialBox(*m_aTabTutorials[t], 0, nullptr, nullptr, nullptr);
          // The mark needs its table: without it the mark would not stay
          // and the tutorial would be raised again every frame.
          AppManagers()->GetScriptVM()->CheckOrCreateTable(pGlobal, "saved.Global");
          pGlobal->SetTableValue(szKey, 1);
        }
      }
      // Turning forward, the new content is drawn at once while the turning page passes. Turning
      // backward, it appears only when the turn is complete.
      if (m_bTurnForward || p >= 1.0f) drawTabContent(t, d);
    }
    // In the main menu's scene the book shows its content without the row of tabs, so no tab can
    // be clicked there either.
    if (bMainMenuScene) continue;
    float Wt, Ht;
    const uint32_t hTab = MenuTexture(t + 1, &Wt, &Ht);
    const float fTabScale = (bCurrent ? 0.95f : 0.9f) * d;
    if (pSprites && hTab) {
      const EVec2 vScale(fTabScale, fTabScale), vZero(0.0f, 0.0f);
      EBox2 box;
      pSprites->AddSprite(hTab, x, m_vCurrentPos.y - 35.0f * d, uDepth, cg_TexFrameFlipY, nullptr, &vZero, &vScale,
                          0.0f, nullptr, 0, 0, &box);
      // Tabs can be hit only while the journal itself is in front, no box is open and no turn is
      // playing. The box ties m_iMouseOverIndex to the tab's number, the value ItemSelected
      // compares with the current tab.
      if (m_pVisiblePage == this && !BoxesOpen() && p == 1.0f) {
        EMenuBox hit(&m_iMouseOverIndex, t, false, false, nullptr);
        hit.m_Box = box;
        GetMenuHitBoxes().AddData(hit);
      }
    }
    // Uses 0.9 for the current tab too, though it is drawn at 0.95, so the row does not shift when
    // the choice changes. A tab 64 wide at full size advances x by 28.8 + 18 = 46.8.
    x += (0.9f * Wt / 2.0f + 18.0f) * d;
  }
}

// iTab must be the current tab: the default branch takes its sheet from m_iCurrentTab, not from
// the argument.
void EInGamePage::drawTabContent(int iTab, float d) {
  AppLevel()->OverrideIngameLoading(true);
  switch (iTab) {
    case 1:
      renderAreaMenu();
      break;
    case 2:
      renderCampMenu();
      break;
    default:
      if (EJournalPropSheet* p = currentSheet()) p->RenderMenu();
      break;
  }
  static const EVec2 kANCHORS[kNUM_TABS] = {EVec2(475, 80), EVec2(475, 80), EVec2(475, 80),
                                            EVec2(480, 80), EVec2(175, 80), EVec2(130, 80)};
  // Entry 0 is null because tab 0 shows the profile's name instead; it must not reach the text
  // lookup.
  static const char* const kTITLES[kNUM_TABS] = {nullptr,       "/GLZD294TO/", "/GLZD305TO/",
                                                 "/GLZD316TO/", "/GLZD318TO/", "/GLZD319TO/"};
  // The title of tab 0 when there is no profile or its name is empty.
  char szTitle[255] = "Zol";
  if (iTab == 0) {
    ELoadSaveGame* pSaves = AppManagers()->GetSaveLoadInterface();
    EGameProfile* pProfile = pSaves ? pSaves->GetCurrentProfile() : nullptr;
    const char* szName = pProfile ? pProfile->GetProfileDisplayName() : nullptr;
    if (szName && *szName) snprintf(szTitle, sizeof(szTitle), "%s", szName);
  } else {
    snprintf(szTitle, sizeof(szTitle), "%s", AppText()->LookupLocalizedString(kTITLES[iTab]));
  }
  // Only the first line break is replaced; the wrapping below then decides where the title is
  // split.
  if (char* pNewline = strchr(szTitle, '\n')) *pNewline = ' ';
  EFont* pFont = AppText()->GetFont((unsigned)AppText()->m_iZolFont);
  if (pFont) {
    EArray<EString> lines(kMEMTYPE_UI);
    pFont->WordWrap(szTitle, 200.0f * d, lines, 0.75f * d);
    const int n = lines.Num();
    const EVec4 vColour = JournalRgb(9, 80, 66), vShadow = JournalRgb(87, 34, 0);
    const EVec2 vScale(0.75f * d, 0.75f * d);
    for (int i = 0; i < n; ++i) {
      char szLine[255];
      snprintf(szLine, sizeof(szLine), "%s", *lines[i]);
      // Lines after the first are put in capitals. The cast matters because toupper is undefined
      // for negative values, which a plain char can hold for accented letters.
      if (i > 0)
        for (char* c = szLine; *c; ++c) *c = (char)toupper((unsigned char)*c);
      pFont->DisplayText2(m_vCurrentPos.x + kANCHORS[iTab].x * d,
                          m_vCurrentPos.y + kANCHORS[iTab].y * d - (float)(n - 1) * 20.0f * d + (float)i * 24.0f * d,
                          szLine, kFONTSTYLE_CENTERED, &vColour, &vShadow, &vScale, 52);
    }
  }
  AppLevel()->OverrideIngameLoading(false);
}

// ---------------------------------------------------------------------------
// Primitives

void EInGamePage::DrawGoalBracket(EVec2 a, EVec2 b, unsigned uDepth) {
  // Draws a vertical line at a.x down to b.y and a horizontal one from there to b.x. The vertical
  // never starts above 140: with a.y = 120 it begins at 140.
  E2DLinesManager* pLines = AppManagers() ? AppManagers()->m_p2DLinesManager : nullptr;
  if (!pLines) return;
  const float s = m_fScale;
  const EVec4 vGreen = JournalRgb(0, 88, 40);
  pLines->DrawLine(EVec2(a.x, a.y > 140.0f ? a.y : 140.0f), EVec2(a.x, b.y), 0.35f * s, vGreen, uDepth);
  pLines->DrawLine(EVec2(a.x, b.y), EVec2(b.x, b.y), 0.35f * s, vGreen, uDepth);
}

// The short stroke covers a third of the width and half the height, the long one climbs to the
// right edge. A size of 30 by 44 puts the corner at (+10, +22) from p and the tip at (+30, -21).
// Only the line width takes the page scale; p and vSize are used as given.
void EInGamePage::DrawCheckmark(EVec2 p, EVec2 vSize, unsigned uDepth) {
  const float s = m_fScale;
  const float w = vSize.x / 3.0f, h = vSize.y / 2.0f, w2 = vSize.x - w, h2 = vSize.y - h;
  const EVec4 vGreen = JournalRgb(0, 88, 40);
  const EVec2 down[4] = {EVec2(p.x - 1.0f, p.y - 1.0f), p, EVec2(p.x + w, p.y + h), EVec2(p.x + w + 1.0f, p.y + h + 1.0f)};
  const EVec2 up[6] = {EVec2(p.x + w + 1.0f, p.y + h + 1.0f),        EVec2(p.x + w, p.y + h),
                       EVec2(p.x + w + 0.6f * w2, p.y - 0.4f * h2),  EVec2(p.x + w + 0.8f * w2, p.y - 0.8f * h2 + 1.0f),
                       EVec2(p.x + w + w2, p.y - h2 + 1.0f),         EVec2(p.x + w + w2 + 1.0f, p.y - h2 + 1.0f)};
  JournalCurve(down, 4, 0.35f * s, vGreen, uDepth);
  JournalCurve(up, 6, 0.35f * s, vGreen, uDepth);
}

namespace {
// The curved underline: it starts 2 below the point it is given and its
// stroke rises up to 12 from there (page units, times the page's scale),
// drawn 0.35 wide.
const float kUNDERLINE_DROP = 2.0f, kUNDERLINE_RISE = 12.0f, kUNDERLINE_WIDTH = 0.35f;
// The room left between a heading's lowest letters and its underline.
const float kUNDERLINE_GAP = 2.0f;
}  // namespace

void EInGamePage::DrawCurvedUnderline(EVec2 p, float fWidth, unsigned uDepth, const EVec4* pColour) {
  const float s = m_fScale;
  // The stroke runs wider than the text on both sides. At full scale, a width of 100 gives W =
  // 150, starting 25 left of p, so it ends 125 right of p; the tail goes another 40 to the left.
  const float W = fWidth * s + 25.0f * s + 25.0f;
  const float x0 = p.x - 25.0f * s, y0 = p.y + kUNDERLINE_DROP * s;
  static const float kF[7] = {0.15f, 0.3f, 0.45f, 0.6f, 0.75f, 0.9f, 1.0f};
  static const float kD[7] = {8.0f, 10.0f, 11.0f, kUNDERLINE_RISE, 11.0f, 10.0f, 8.0f};
  EVec2 points[10];
  points[0] = EVec2(x0 - 40.0f * s, y0);
  points[1] = EVec2(x0 - 39.0f * s, y0);
  // A stroke that rises from its tail on the left (y grows downward on the
  // page); callers place it under their heading's letters.
  for (int i = 0; i < 7; ++i) points[2 + i] = EVec2(x0 + kF[i] * W, y0 - kD[i] * s);
  // A last point 2 further on at the height of the seventh, so the stroke ends level.
  points[9] = EVec2(x0 + W + 2.0f * s, y0 - 8.0f * s);
  JournalCurve(points, 10, kUNDERLINE_WIDTH * s, pColour ? *pColour : JournalRgb(0, 88, 40), uDepth);
}

// The inverse of DrawCurvedUnderline: it returns the y to pass there so that the stroke clears the
// letters. Without a font the descent counts as 0.
float EInGamePage::CurvedUnderlineY(EFont* pFont, const char* szHeading, float fBaseline, float fScaleY) const {
  int ascent = 0, descent = 0;
  if (pFont) pFont->GetStringHeight(szHeading, ascent, descent);
  // The letters reach down to their descent below the baseline, as the
  // font draws them; the stroke's top, half its width over its line, stands
  // the gap below that.
  const float fLettersBottom = fBaseline + (float)descent * fScaleY;
  const float s = m_fScale;
  // At full scale this adds 12 - 2 + 2 + 0.175 = 12.175. Letters ending at 106 give 118.175; the
  // highest point of the line is then 118.175 + 2 - 12 = 108.175 and its upper edge 108, which is
  // the gap of 2.
  return fLettersBottom + (kUNDERLINE_RISE - kUNDERLINE_DROP + kUNDERLINE_GAP + 0.5f * kUNDERLINE_WIDTH) * s;
}

// Seven evenly spaced points, so a length of 60 puts one every 10. Position, length and width are
// used as given, without the page scale, so the caller has to apply it.
void EInGamePage::DrawWaveyLine(EVec2 p, float fLength, float fWidth, unsigned uDepth, const EVec4* pColour) {
  static const float kDY[7] = {-4.0f, 0.0f, 5.0f, 1.0f, -4.0f, 2.0f, 5.0f};
  EVec2 points[7];
  for (int i = 0; i < 7; ++i) points[i] = EVec2(p.x + fLength * (float)i / 6.0f, p.y + kDY[i]);
  JournalCurve(points, 7, fWidth, pColour ? *pColour : JournalRgb(222, 223, 111), uDepth);
}

// Fades between two greens in 900 ms while the box swells and shrinks slightly. Frame advances the
// timer; this method resets it and reverses the fade.
void EInGamePage::DrawFlashingBox(EVec2 p, EVec2 vSize, unsigned uDepth) {
  const float s = m_fScale;
  const EVec4 A = JournalRgb(229, 253, 179), B = JournalRgb(52, 83, 0);
  const EVec4& from = s_iBoxToggle == 0 ? B : A;
  const EVec4& to = s_iBoxToggle == 0 ? A : B;
  float t = m_afFrameTimer[0] / 900.0f;
  bool bFlip = false;
  if (t > 1.0f) {
    m_afFrameTimer[0] = 0.0f;
    t = 1.0f;
    bFlip = true;
  }
  const EVec4 vColour = from + (to - from) * t;
  // Goes from 1 to 0 and back to 1 in one fade. At its peak the box is 2 wider and 1 higher, and
  // moving p by half of that keeps it centred at full scale.
  const float m = (cosf(2.0f * kJOURNAL_PI * t) + 1.0f) / 2.0f;
  vSize += EVec2(2.0f * m, m);
  p -= EVec2(m, m / 2.0f);
  vSize *= s;
  static const float kTOP[4] = {1.0f, -1.0f, 1.0f, -1.0f};
  EVec2 top[6], bottom[6], left[6], right[6];
  // Points 1 to 4 divide each side into thirds. Points 0 and 5, added below, run 2 past the
  // corners so that the sides cross as if drawn by hand.
  for (int i = 1; i <= 4; ++i) {
    const float f = (float)(i - 1) / 3.0f;
    top[i] = EVec2(p.x + vSize.x * f, p.y + 3.0f + kTOP[i - 1] * s);
    bottom[i] = EVec2(p.x + vSize.x * f, p.y + vSize.y - kTOP[i - 1] * s);
    left[i] = EVec2(p.x, p.y + vSize.y * f);
    right[i] = EVec2(p.x + vSize.x, p.y + 2.0f + (vSize.y - 2.0f) * f);
  }
  const EVec2 e0(-2.0f * s, -2.0f * s), eTop(2.0f * s, -2.0f * s), eSide(-2.0f * s, 2.0f * s);
  top[0] = top[1] + e0;
  top[5] = top[4] + eTop;
  bottom[0] = bottom[1] + e0;
  bottom[5] = bottom[4] + eTop;
  left[0] = left[1] + e0;
  left[5] = left[4] + eSide;
  right[0] = right[1] + e0;
  right[5] = right[4] + eSide;
  for (const EVec2* side : {top, bottom, left, right}) JournalCurve(side, 6, 0.2f * s, vColour, uDepth);
  // Flipped after drawing, so this frame still shows the end colour in full and the next fade
  // starts from that same colour without a jump.
  if (bFlip) s_iBoxToggle = !s_iBoxToggle;
}

// Works like DrawFlashingBox, with its own 700 ms timer and toggle, bowed sides and a fifth stroke
// that closes a gap in the top.
void EInGamePage::DrawFlashingCurvedBox(EVec2 p, EVec2 vSize, unsigned uDepth) {
  const float s = m_fScale;
  const EVec4 A = JournalRgb(4, 59, 51), B = JournalRgb(18, 239, 185);
  const EVec4& from = s_iCurvedBoxToggle == 0 ? B : A;
  const EVec4& to = s_iCurvedBoxToggle == 0 ? A : B;
  float t = m_afFrameTimer[1] / 700.0f;
  bool bFlip = false;
  if (t > 1.0f) {
    m_afFrameTimer[1] = 0.0f;
    t = 1.0f;
    bFlip = true;
  }
  const EVec4 vColour = from + (to - from) * t;
  // Computed before vSize is scaled on the next line; afterwards the scale would be applied twice.
  const float gap = 0.2f * vSize.x * s;
  vSize *= s;
  static const float kK[4] = {2.0f, 6.0f, 7.0f, 6.0f};
  const float q = 0.3f * vSize.x * s;
  // At full scale, a width of 100 gives a top stroke from 0 to 80 and this closing stroke from 68
  // to 98, so the two overlap slightly as in a hand-drawn loop.
  const EVec2 start(p.x + vSize.x - 2.0f * s - q, p.y);
  EVec2 top[6], bottom[6], left[6], right[6], close[6];
  for (int i = 1; i <= 4; ++i) {
    const float f = (float)(i - 1) / 3.0f, k = kK[i - 1] * s;
    top[i] = EVec2(p.x + (vSize.x - gap) * f, p.y + k);
    bottom[i] = EVec2(p.x + vSize.x * f, p.y + vSize.y - k);
    left[i] = EVec2(p.x + k, p.y + vSize.y * f);
    right[i] = EVec2(p.x + vSize.x - k, p.y + vSize.y * f);
    close[i] = EVec2(start.x + q * f, start.y + k / 2.0f);
  }
  const EVec2 e0(-2.0f * s, -2.0f * s), eTop(2.0f * s, -2.0f * s), eSide(-2.0f * s, 2.0f * s);
  for (EVec2* side : {top, bottom, close}) {
    side[0] = side[1] + e0;
    side[5] = side[4] + eTop;
  }
  for (EVec2* side : {left, right}) {
    side[0] = side[1] + e0;
    side[5] = side[4] + eSide;
  }
  for (const EVec2* side : {top, bottom, left, right, close}) JournalCurve(side, 6, 0.3f * s, vColour, uDepth);
  if (bFlip) s_iCurvedBoxToggle = !s_iCurvedBoxToggle;
}

// ---------------------------------------------------------------------------
// Statistics tabs

namespace {

// The five bags: script names and texture names.
const char* const kSCRIPT_BAGNAMES[5] = {"dufflebag", "hatbox", "purse", "steamertrunk", "suitcase"};
// Must keep the order of the list above, since one index reads both. The case differs because
// these names become parts of file paths and the others parts of script keys.
const char* const kBAG_NAMES[5] = {"Dufflebag", "Hatbox", "Purse", "Steamertrunk", "suitcase"};

uint32_t StatTexture(const char* szPath, unsigned uFlags) {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return pTextures ? pTextures->GetTextureHandle(pTextures->AddTexture(szPath, uFlags, nullptr)) : 0;
}

// A size of 0 by 0 stands for a texture that could not be had; callers test for it before
// dividing.
EVec2 StatTextureSize(uint32_t h) {
  unsigned w = 0, hh = 0;
  if (h && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(h, w, hh);
  return EVec2((float)w, (float)hh);
}

// Reads from the player's own script, unlike GlobalInt, and gives 0 without a player. The camp tab
// takes its counts from here, the area tab from the global object.
int PlayerStat(const char* szKey) {
  int v = 0;
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  if (pPlayer && pPlayer->GetScriptObject()) pPlayer->GetScriptObject()->GetTableValue(szKey, v);
  return v;
}

// Text too long for the buffer is cut by snprintf and stays terminated. Without a text manager the
// code itself is shown.
void Localised(char* pOut, size_t size, const char* szCode) {
  snprintf(pOut, size, "%s", AppText() ? AppText()->LookupLocalizedString(szCode) : szCode);
}

EFont* NotebookFont() { return AppText() ? AppText()->GetFont((unsigned)AppText()->m_iZolFont) : nullptr; }

void StatSprite(uint32_t h, float x, float y, unsigned uDepth, const EVec4& vColour, const EVec2& vScale) {
  ESpriteManager* pSprites = AppManagers() ? AppManagers()->m_pSpriteManager : nullptr;
  const EVec2 vZero(0.0f, 0.0f);
  if (pSprites && h) pSprites->AddSprite(h, x, y, uDepth, cg_TexFrameFlipY, &vColour, &vZero, &vScale);
}

// A pulse of 700 ms running on the real frame time.
float Pulse(float& fTime) {
  // The result goes from 0.05 to 0 and back to 0.05, to be added to a text scale. Each call
  // advances the timer it is given, so a timer must be used once per frame or its pulse runs too
  // fast.
  fTime += AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f;
  float t = fTime / 700.0f;
  if (t > 1.0f) {
    fTime = 0.0f;
    t = 1.0f;
  }
  return 0.05f * (cosf(2.0f * kJOURNAL_PI * t) + 1.0f) / 2.0f;
}

}  // namespace

// Draws one counter: icon, optional cloud, wrapped label and the value beneath. Offsets must come
// already multiplied by the page scale, while pIconSize and pTextScale must not be, because they
// are scaled here. Null pointers choose defaults, which are smaller on tab 2.
void EInGamePage::drawStatItem(const EVec2& vPos, const EVec2* pCloudOffset, const EVec2* pTextOffset, unsigned hIcon,
                               const char* szLabel, const char* szValue, bool bCloud, const EVec2* pIconSize,
                               const EVec2* pTextScale, const EVec4* pLabelColour, const EVec4* pIconColour) {
  EFont* pFont = NotebookFont();
  const float s = m_fScale;
  const bool bCamp = m_iCurrentTab == 2;
  const float L = (bCamp ? 19.0f : 22.0f) * s;
  EVec2 T = (pTextScale ? *pTextScale : ELanguageInfo::GetInGameMenuStatItemScale()) * s;
  const EVec4 vLabel = pLabelColour ? *pLabelColour : JournalRgb(9, 80, 66), vWhite(1.0f, 1.0f, 1.0f, 1.0f);
  const EVec2 I = (pIconSize ? *pIconSize : (bCamp ? EVec2(72.0f, 72.0f) : EVec2(90.0f, 90.0f))) * s;
  const EVec2 vIconSize = StatTextureSize(hIcon);
  // Skipped when the icon has no size, since the scale divides by it. The cloud below is guarded
  // the same way.
  if (vIconSize.x > 0.0f && vIconSize.y > 0.0f)
    StatSprite(hIcon, vPos.x, vPos.y, 53, pIconColour ? *pIconColour : vWhite,
               EVec2(I.x / vIconSize.x, I.y / vIconSize.y));
  const EVec2 vCloudOffset = pCloudOffset ? *pCloudOffset : EVec2(0.0f, 0.0f);
  const EVec2 vTextOffset = pTextOffset ? *pTextOffset : EVec2(0.0f, 0.0f);
  if (bCloud) {
    const uint32_t hCloud = AppManagers()->GetUserInterface().GetTexture(EUserInterfaceManager::kTEX_SaylineCloud);
    const EVec2 vCloud = StatTextureSize(hCloud);
    const EVec2 vWant = (bCamp ? EVec2(70.0f, 120.0f) : EVec2(90.0f, 180.0f)) * s;
    if (vCloud.x > 0.0f && vCloud.y > 0.0f)
      StatSprite(hCloud, vPos.x + vCloudOffset.x, vPos.y + vCloudOffset.y, 52, EVec4(1.0f, 1.0f, 1.0f, 0.2f),
                 EVec2(vWant.x / vCloud.x, vWant.y / vCloud.y));
  }
  // Without a font the icon and cloud remain and only the text is left out.
  if (!pFont) return;
  EArray<EString> lines(kMEMTYPE_UI);
  pFont->WordWrap(szLabel ? szLabel : "", 100.0f * s, lines, T.x);
  const float x = vPos.x + vTextOffset.x;
  float y = vPos.y + vTextOffset.y;
  for (int i = 0; i < lines.Num(); ++i) {
    // Advanced before drawing, so the first line stands one line height below the offset. On the
    // area tab at full scale a two-line label lies at 22 and 44 and the value at 44 + 4 + 22 = 70,
    // so longer labels push the value down.
    y += L;
    pFont->DisplayText2(x, y, *lines[i], kFONTSTYLE_CENTERED, &vLabel, nullptr, &T, 54);
  }
  T += EVec2(0.08f * s, 0.1f * s);
  y += 4.0f * s + L;
  // The count in the label's ink: white vanished on the paper.
  pFont->DisplayText2(x - 3.0f * s, y, szValue ? szValue : "", kFONTSTYLE_CENTERED, &vLabel, nullptr, &T, 54);
}

// Shows the heading and then the counters that fit the level's type, "mental" or "real" in any
// case. A level of another type gets only the heading, and one without a type gets nothing.
void EInGamePage::renderAreaMenu() {
  const float s = m_fScale;
  const float x = m_vCurrentPos.x + 110.0f * s, y = m_vCurrentPos.y + 95.0f * s;
  // The level's display name, as the main menu's official-levels page lists
  // it; empty for a level it does not list.
  char szName[255] = "";
  EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
  EMainPage* pMain = pMenu ? pMenu->GetMainMenu() : nullptr;
  if (EOfficialLevelsPage* pLevels = pMain ? pMain->GetPolishedPage() : nullptr)
    pLevels->GetDescriptionFromLevel(AppLevel()->GetCurrentLevelName(), szName, (int)sizeof(szName));
  // Without the global script object there is nothing to show.
  EScriptObject* pGlobal = GlobalObject();
  if (!pGlobal) return;
  const char* szType = nullptr;
  if (!pGlobal->GetTableValue("levelScript.levelType", szType) || !szType) return;
  for (char* c = szName; *c; ++c) *c = (char)toupper((unsigned char)*c);
  if (EFont* pFont = NotebookFont()) {
    const EVec4 vColour = JournalRgb(9, 80, 66);
    const EVec2 vScale(0.6f * s, 0.6f * s);
    // The width returned by the text call sets the length of the underline, so the heading has to
    // be drawn first.
    const float w = pFont->DisplayText2(x + 30.0f * s, y, szName, 0, &vColour, nullptr, &vScale, 52);
    DrawCurvedUnderline(EVec2(x + 40.0f * s, CurvedUnderlineY(pFont, szName, y, vScale.y)), w, 52);
  }
  if (!strcasecmp(szType, "mental"))
    drawAreaMentalStats(x, y);
  else if (!strcasecmp(szType, "real"))
    drawAreaRealStats(x, y);
}

void EInGamePage::drawAreaMentalStats(float x, float y) {
  const float s = m_fScale;
  const float pulse = Pulse(m_fAreaPulseTime);
  const int collected = GetCollectedFigmentCount(), total = FigmentTotal();
  char szWord[50], szLabel[255], szValue[255];
  Localised(szWord, sizeof(szWord), "/GLZD300TO/");
  const EVec2 vCloud(0.0f, 0.0f), vText(52.0f * s, 90.0f * s);
  const EVec4 vFigment = JournalRgb(162, 255, 172);

  Localised(szLabel, sizeof(szLabel), "/GLZD299TO/");
  snprintf(szValue, sizeof(szValue), "%d %s %d", collected, szWord, total);
  // A figment texture set on the page takes precedence over the icon from the file.
  const uint32_t hFigment =
      m_hFigmentTexture ? m_hFigmentTexture : StatTexture("WorkResource/Textures/icons/InventoryItems/FigmentIcon.tga", 1);
  drawStatItem(EVec2(x + 10.0f * s, y + 20.0f * s), &vCloud, &vText, hFigment, szLabel, szValue, false, nullptr,
               nullptr, nullptr, &vFigment);

  Localised(szLabel, sizeof(szLabel), "/GLZD519TO/");
  snprintf(szValue, sizeof(szValue), "%d %s %d", GlobalInt("player.stats.cobwebs"), szWord,
           GlobalInt("levelScript.numCobwebsInLevel"));
  drawStatItem(EVec2(x + 150.0f * s, y + 20.0f * s), &vCloud, &vText,
               StatTexture("WorkResource/Textures/icons/InventoryItems/Journal_Cobweb.tga", 1), szLabel, szValue,
               false, nullptr, nullptr, nullptr, nullptr);

  Localised(szLabel, sizeof(szLabel), "/GLZD520TO/");
  snprintf(szValue, sizeof(szValue), "%d %s %d", GlobalInt("player.stats.vaultCountFromLevel"), szWord,
           GlobalInt("levelScript.numVaultsInLevel"));
  drawStatItem(EVec2(x + 300.0f * s, y + 20.0f * s), &vCloud, &vText, MenuTexture(30), szLabel, szValue, false,
               nullptr, nullptr, nullptr, nullptr);

  EFont* pFont = NotebookFont();
  // The prompt appears only where ItemSelected would act on it. Its box ties row 0 to
  // m_iSelectedRow, which ItemSelected consults when the selection came from a click.
  if (total > 0 && pFont) {
    char szPrompt[1024] = "/AButton/";
    AppText()->ReplaceButtonTokens(szPrompt);
    const EVec2 vScale(0.85f + pulse, 0.85f + pulse);
    EMenuBox box(&m_iSelectedRow, 0, false, true, nullptr);
    pFont->DisplayText2(x + 10.0f * s + 95.0f * s, y + 20.0f * s + 90.0f * s + 4.0f * s, szPrompt,
                        kFONTSTYLE_CENTERED, nullptr, nullptr, &vScale, 53, 0.0f, false, nullptr, 0.0f, &box);
  }
  drawCollectedEmotionalBaggage(x - 8.0f * s, y + 225.0f * s);
}

void EInGamePage::drawCollectedEmotionalBaggage(float x, float y) {
  const float s = m_fScale;
  const EVec2 vBag(0.47f * s, 0.47f * s), vTag(0.42f * s, 0.42f * s);
  const EVec4 vWhite(1.0f, 1.0f, 1.0f, 1.0f), vBlack(0.0f, 0.0f, 0.0f, 1.0f);
  const uint32_t hCloud = AppManagers()->GetUserInterface().GetTexture(EUserInterfaceManager::kTEX_SaylineCloud);
  const EVec2 vCloud = StatTextureSize(hCloud);
  StatTexture("WorkResource/Textures/MenuUI/Journal/CheckMark.tga", 8);
  // Recounted from nothing at every draw, so the member is only as current as the last time this
  // tab was shown.
  m_iMatchedBags = 0;
  float cx = x;
  for (int i = 0; i < 5; ++i) {
    char szKey[255];
    // For the second bag this reads "player.stats.baggageCollected.hatbox", and its tag is read
    // from "player.stats.bagTagsCollected.hatbox".
    snprintf(szKey, sizeof(szKey), "player.stats.baggageCollected.%s", kSCRIPT_BAGNAMES[i]);
    const int collected = GlobalInt(szKey);
    snprintf(szKey, sizeof(szKey), "player.stats.bagTagsCollected.%s", kSCRIPT_BAGNAMES[i]);
    const int tagged = GlobalInt(szKey);
    // A bag counts as matched, and gets its checkmark, only when both the bag and its tag have
    // been collected.
    if (collected && tagged) {
      DrawCheckmark(EVec2(cx + 35.0f * s, y - 40.0f * s), EVec2(30.0f, 44.0f), 52);
      ++m_iMatchedBags;
    }
    if (vCloud.x > 0.0f && vCloud.y > 0.0f)
      StatSprite(hCloud, cx + 14.0f * s, y - 50.0f * s, 52, EVec4(1.0f, 1.0f, 1.0f, 0.3f),
                 EVec2(65.0f / vCloud.x, 130.0f / vCloud.y));
    char szPath[255];
    snprintf(szPath, sizeof(szPath), "WorkResource/Textures/icons/InventoryItems/%stag.tga", kBAG_NAMES[i]);
    // A tag not yet collected is tinted black, leaving a silhouette; the bag itself is treated the
    // same way below.
    StatSprite(StatTexture(szPath, 8), cx - 4.0f * s, y - 10.0f * s, 53, tagged ? vWhite : vBlack, vTag);
    cx += 27.0f * s;
    snprintf(szPath, sizeof(szPath), "WorkResource/Textures/icons/InventoryItems/Journal_%s.tga", kBAG_NAMES[i]);
    const uint32_t hBag = StatTexture(szPath, 8);
    StatSprite(hBag, cx, y, 53, collected ? vWhite : vBlack, vBag);
    // Advances by the bag's drawn width plus a margin. A texture 128 wide at full scale adds 0.47
    // * 133 = 62.51 to the 27 already added, so the next bag starts 89.51 further on.
    cx += 0.47f * s * (StatTextureSize(hBag).x + 5.0f * s);
  }
}

void EInGamePage::drawAreaRealStats(float x, float y) {
  const float s = m_fScale;
  char szWord[50], szLabel[255], szValue[255];
  Localised(szWord, sizeof(szWord), "/GLZD300TO/");
  const EVec4 vBlack(0.0f, 0.0f, 0.0f, 1.0f), vQuestion = JournalRgb(9, 80, 66);
  EFont* pFont = NotebookFont();
  auto question = [&](const EVec2& at) {
    if (!pFont) return;
    const EVec2 vScale(1.4f * s, 1.4f * s);
    pFont->DisplayText2(at.x, at.y, "?", kFONTSTYLE_CENTERED, &vQuestion, nullptr, &vScale, 53);
  };
  // One row for each counter. An entry has either an icon path or, with a null path, a menu
  // texture number; the -1 beside a path is never used as an index.
  struct Item {
    EVec2 pos, cloud, text;
    const char* szIcon;
    int iMenuTexture;
    const char* szLabel;
    const char* szCount;
    const char* szTotal;
    const char* szKnown;  // null: always known
  } items[4] = {
      {EVec2(x - 5.0f * s, y + 18.0f * s), EVec2(4.0f * s, 20.0f * s), EVec2(52.0f * s, 90.0f * s),
       "WorkResource/Textures/icons/InventoryItems/PsiChallengeMarker.tga", -1, "/GLZD515TO/",
       "player.stats.PSImarkers", "levelScript.numMarkersInLevel", nullptr},
      {EVec2(x + 103.0f * s, y + 118.0f * s), EVec2(4.0f * s, -10.0f * s), EVec2(52.0f * s, 70.0f * s), nullptr, 32,
       "/GLZD516TO/", "player.stats.scavItemsFromLevel", "levelScript.numScavItemsInLevel",
       "saved.CA.bZade2ScavengerProxPlayed"},
      {EVec2(x + 210.0f * s, y + 18.0f * s), EVec2(4.0f * s, 20.0f * s), EVec2(52.0f * s, 90.0f * s),
       "WorkResource/Textures/icons/InventoryItems/PsiChallengeCard.tga", -1, "/GLZD517TO/",
       "player.stats.PSIChallengeCards", "levelScript.numCardsInLevel", nullptr},
      {EVec2(x + 315.0f * s, y + 100.0f * s), EVec2(4.0f * s, 3.0f * s), EVec2(52.0f * s, 90.0f * s),
       "WorkResource/Textures/icons/InventoryItems/BrainJar.tga", -1, "/GLZD518TO/", "player.stats.brainsFromLevel",
       "levelScript.numBrainsInLevel", "saved.Global.bSeenASIN"},
  };
  for (const Item& it : items) {
    const uint32_t hIcon = it.szIcon ? StatTexture(it.szIcon, 8) : MenuTexture(it.iMenuTexture);
    const bool bKnown = !it.szKnown || GlobalInt(it.szKnown) != 0;
    if (bKnown) {
      Localised(szLabel, sizeof(szLabel), it.szLabel);
      snprintf(szValue, sizeof(szValue), "%d %s %d", GlobalInt(it.szCount), szWord, GlobalInt(it.szTotal));
      drawStatItem(it.pos, &it.cloud, &it.text, hIcon, szLabel, szValue, true, nullptr, nullptr, nullptr, nullptr);
    } else {
      // A counter the player has not met yet keeps its place: a black icon, blanks for label and
      // value, and a question mark over the space where the text would be.
      drawStatItem(it.pos, &it.cloud, &it.text, hIcon, " ", " ", true, nullptr, nullptr, nullptr, &vBlack);
      question(EVec2(it.pos.x + 52.0f * s, it.pos.y + it.text.y + 34.0f * s));
    }
  }
}

void EInGamePage::renderCampMenu() {
  const float s = m_fScale;
  const float X = m_vCurrentPos.x + 120.0f * s, Y = m_vCurrentPos.y + 100.0f * s;
  const float pulse = Pulse(m_fCampPulseTime);
  // Offsets chosen by language, given without the page scale. Some are subtracted below, so a
  // larger value then moves the item up, or left in the case of the rank's x.
  const EVec2 R = ELanguageInfo::GetCampMenuRankOffset(), V = ELanguageInfo::GetCampMenuVaultOffset(),
              A = ELanguageInfo::GetCampMenuArrowheadsOffset(), E = ELanguageInfo::GetCampMenuEmoBagOffset(),
              H = ELanguageInfo::GetCampMenuScavHuntOffset(), F = ELanguageInfo::GetCampMenuZadeTextOffset(),
              W = ELanguageInfo::GetCampMenuCobwebsOffset(), K = ELanguageInfo::GetCampMenuPSICoreOffset();
  char szWord[50], szLabel[255], szValue[255];
  Localised(szWord, sizeof(szWord), "/GLZD300TO/");
  const EVec4 vBlack(0.0f, 0.0f, 0.0f, 1.0f), vWhite(1.0f, 1.0f, 1.0f, 1.0f);
  const EVec4 vInventory = JournalRgb(0, 216, 91);
  const EVec2 vInvIcon(57.0f, 53.0f), vInvText(0.65f, 0.65f);
  EFont* pFont = NotebookFont();
  auto question = [&](const EVec2& at, const EVec4& vColour) {
    if (!pFont) return;
    const EVec2 vScale(1.2f * s, 1.2f * s);
    pFont->DisplayText2(at.x, at.y, "?", kFONTSTYLE_CENTERED, &vColour, nullptr, &vScale, 53);
  };
  // Wraps drawStatItem for this tab. bInventory selects the smaller icon, text and green label of
  // the lower panel; bKnown false blanks the text and blackens the icon. The label buffer is
  // shared, so each call overwrites the last label.
  auto item = [&](const EVec2& pos, const EVec2* pCloud, const EVec2& text, uint32_t hIcon, const char* szCode,
                  const char* szVal, bool bCloud, bool bInventory, bool bKnown) {
    Localised(szLabel, sizeof(szLabel), szCode);
    drawStatItem(pos, pCloud, &text, hIcon, bKnown ? szLabel : " ", bKnown ? szVal : " ", bCloud,
                 bInventory ? &vInvIcon : nullptr, bInventory ? &vInvText : nullptr, bInventory ? &vInventory : nullptr,
                 bKnown ? nullptr : &vBlack);
  };
  const EVec2 c25(4.0f * s, 25.0f * s), t65(40.0f * s, 65.0f * s), t50(33.0f * s, 50.0f * s);

  // The totals on this tab, here 100, are fixed in the format strings and not read from the
  // scripts as on the area tab.
  snprintf(szValue, sizeof(szValue), "%d %s 100", PlayerStat("stats.rank"), szWord);
  item(EVec2(X - R.x * s, Y - R.y * s), &c25, t65, MenuTexture(29), "/GLZD521TO/", szValue, true, false, true);
  snprintf(szValue, sizeof(szValue), "%d %s 19", PlayerStat("stats.totalVaults"), szWord);
  item(EVec2(X + V.x * s, Y + V.y * s), &c25, t65, MenuTexture(30), "/GLZD303TO/", szValue, true, false, true);
  snprintf(szValue, sizeof(szValue), "%d", PlayerStat("stats.arrowheads"));
  item(EVec2(X + A.x * s, Y - A.y * s), &c25, t65, StatTexture("WorkResource/Textures/HUD/CO_ArroheadBadge.tga", 8),
       "/GLZD522TO/", szValue, true, false, true);
  const EVec2 c45(4.0f * s, 45.0f * s), t77(40.0f * s, 77.0f * s);
  snprintf(szValue, sizeof(szValue), "%d %s 50", PlayerStat("stats.baggageMatched"), szWord);
  item(EVec2(X + E.x * s, Y - E.y * s), &c45, t77, MenuTexture(31), "/GLZD524TO/", szValue, true, false, true);

  const bool bScavenger = GlobalInt("saved.CA.bZade2ScavengerProxPlayed") == 1;
  const EVec2 vHunt(X + H.x * s, Y - H.y * s), c18(4.0f * s, 18.0f * s), t55(40.0f * s, 55.0f * s);
  // Redeemed and unredeemed items are added together, so handing items in does not lower the
  // count.
  snprintf(szValue, sizeof(szValue), "%d",
           PlayerStat("stats.numUnredeemedScavengerHuntItems") + PlayerStat("stats.numredeemedScavengerHuntItems"));
  item(vHunt, &c18, t55, MenuTexture(32), "/GLZD523TO/", szValue, true, false, bScavenger);
  if (!bScavenger) {
    question(EVec2(vHunt.x + 40.0f * s, vHunt.y + 55.0f * s + 34.0f * s), JournalRgb(9, 80, 66));
  } else if (pFont) {
    char szPrompt[1024] = "/AButton/";
    AppText()->ReplaceButtonTokens(szPrompt);
    const EVec2 vScale(0.8f + pulse, 0.8f + pulse);
    // Row 0 is the row for which ItemSelected opens the scavenger page, under the same saved flag
    // that allows this prompt. The chosen prompt is drawn black, the other white.
    EMenuBox box(&m_iSelectedRow, 0, false, false, nullptr);
    pFont->DisplayText2(X + 414.0f * s, Y + 30.0f * s, szPrompt, 0, m_iSelectedRow == 0 ? &vBlack : &vWhite, nullptr,
                        &vScale, 53, 0.0f, false, nullptr, 0.0f, &box);
  }

  if (pFont) {
    char szHeading[255];
    Localised(szHeading, sizeof(szHeading), "/GLZD525TO/");
    const EVec4 vHeading = JournalRgb(29, 217, 230);
    const EVec2 vScale(0.7f * s, 0.7f * s);
    const EVec2 at(X + 230.0f * s, Y + F.y * s);
    const float w = pFont->DisplayText2(at.x, at.y, szHeading, kFONTSTYLE_CENTERED, &vHeading, nullptr, &vScale, 54);
    // The heading is centred on at.x, so its left edge lies half its width to the left. Dividing
    // by 2.1 starts a little inside that edge: 100 instead of 105 for a width of 210.
    DrawCurvedUnderline(EVec2(at.x - w / 2.1f, CurvedUnderlineY(pFont, szHeading, at.y, vScale.y)), w, 53, &vHeading);
  }

  snprintf(szValue, sizeof(szValue), "%d", PlayerStat("stats.cardsInInv"));
  item(EVec2(X + 32.0f * s, Y + 198.0f * s), nullptr, t50,
       StatTexture("WorkResource/Textures/icons/InventoryItems/PsiChallengeCard.tga", 8), "/GLZD526TO/", szValue,
       false, true, true);
  snprintf(szValue, sizeof(szValue), "%d", PlayerStat("stats.websInInv"));
  item(EVec2(X + W.x * s, Y + W.y * s), nullptr, t50,
       StatTexture("WorkResource/Textures/icons/InventoryItems/Journal_Cobweb.tga", 1), "/GLZD519TO/", szValue, false,
       true, true);
  snprintf(szValue, sizeof(szValue), "%d", PlayerStat("stats.coresInInv"));
  item(EVec2(X + K.x * s, Y + K.y * s), nullptr, t50,
       StatTexture("WorkResource/Textures/icons/InventoryItems/PsiChallengeCore.tga", 8), "/GLZD528TO/", szValue,
       false, true, true);
  // This flag decides both whether the brains are shown and whether XButtonSelected opens its
  // page, so the prompt below appears only when it leads somewhere.
  const bool bBrains = GlobalInt("saved.Global.bSeenASIN") == 1;
  const EVec2 vBrains(X + 335.0f * s, Y + 198.0f * s);
  snprintf(szValue, sizeof(szValue), "%d", PlayerStat("stats.totalBrainsHeld"));
  item(vBrains, nullptr, t50, StatTexture("WorkResource/Textures/icons/InventoryItems/BrainJar.tga", 8), "/GLZD529TO/",
       szValue, false, true, bBrains);
  if (!bBrains) {
    question(EVec2(vBrains.x + 33.0f * s, vBrains.y + 50.0f * s + 34.0f * s), vInventory);
  } else if (pFont) {
    char szPrompt[1024] = "/YButton/";
    AppText()->ReplaceButtonTokens(szPrompt);
    const EVec2 vScale(0.85f * s + pulse, 0.85f * s + pulse);
    // Row 1, which ItemSelected passes on to XButtonSelected.
    EMenuBox box(&m_iSelectedRow, 1, false, false, nullptr);
    pFont->DisplayText2(X + 384.0f * s, Y + 244.0f * s, szPrompt, 0, m_iSelectedRow == 1 ? &vBlack : &vWhite, nullptr,
                        &vScale, 53, 0.0f, false, nullptr, 0.0f, &box);
  }

  // The panel behind the four inventory counters. Its depth of 52 differs from the 53 of their
  // icons and the 54 of their text, so it can be added after them.
  AppManagers()->GetDialogManager()->DrawTextBackground(EVec2(X + 25.0f * s, Y + 150.0f * s), 385.0f * s, 150.0f * s,
                                                        52, 0.85f);
  StatSprite(StatTexture("WorkResource/Textures/UI/Sayline Heads/ZadeNinja_sayline.tga", 8), X - 25.0f * s,
             Y + 103.0f * s, 53, vWhite, EVec2(0.85f * s, 0.85f * s));
}
