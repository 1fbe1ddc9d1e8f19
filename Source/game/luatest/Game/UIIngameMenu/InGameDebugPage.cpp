/*
 * Builds and runs a tabbed debug menu whose items flip debug switches, run built-in actions or
 * send commands to a script. The page owns one tab control, the control owns the tabs in a pool,
 * and each tab holds its items by value; static tables fill four tabs and callers fill the fifth.
 * A selection passes from page to control to tab to item, and the item decides by its style and
 * member what to do. Drawing takes the same path and brings back the selected item's description
 * for the panel. StartUp() must run before the page can draw or select.
 */
#include "Game/UIIngameMenu/InGameDebugPage.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Game/AppCameras.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/UIMenu.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Matrix.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace {

const char* const kITEM_OFF_TEX = "Workresource\\Textures\\MenuUi\\Debug\\TabItemOff.tga";
const char* const kITEM_ON_TEX = "Workresource\\Textures\\MenuUi\\Debug\\TabItemOn.tga";
const char* const kARROW_TEX = "Workresource\\Textures\\UI\\arrow.tga";
// Text takes the layer number after the sprites, so labels and their tiles are not on the same
// layer.
const unsigned kSPRITE_LAYER = 51, kTEXT_LAYER = 52;
const EVec2 s_vTabScale(0.88f, 0.9f);
const EVec2 s_vOrigin(45.0f, 37.0f);
const unsigned kMENU_MOVE_CUE = 34;  // "MenuLetterToggle" among the start-up cues
const int kVISIBLE_TABS = 5;
const int kDESC_PIECE = 50;

// Gives an empty literal for an empty string, so strcmp and SendMessage get a real pointer in
// either case.
const char* Text(const EString& s) { return s.Length() ? *s : ""; }

// Returns a texture id, with 0 for no texture manager. Drawing needs a handle instead, which
// HandleOf makes from the id.
unsigned LoadTexture(const char* szPath) {
  EGameTextureManager* p = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return p ? p->AddTexture(szPath, 1, nullptr) : 0;
}
uint32_t HandleOf(unsigned id) {
  EGameTextureManager* p = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return p && id ? p->GetTextureHandle(id) : 0;
}
// Gives zero size without a handle or renderer; tiles laid out from it then do not advance.
EVec2 SizeOf(uint32_t h) {
  unsigned w = 0, ht = 0;
  if (h && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(h, w, ht);
  return EVec2((float)w, (float)ht);
}
// Expects a handle, not a texture id, and draws nothing for handle 0.
void Sprite(uint32_t h, float x, float y, const EVec2& scale, const EVec4* pColour = nullptr) {
  ESpriteManager* p = AppManagers() ? AppManagers()->m_pSpriteManager : nullptr;
  if (!p || !h) return;
  const EVec2 pivot(0.0f, 0.0f);
  p->AddSprite(h, x, y, kSPRITE_LAYER, cg_TexFrameFlipY, pColour, &pivot, &scale);
}
EFont* PageFont() { return AppText() ? AppText()->GetFont((unsigned)AppText()->m_iTahomaFont) : nullptr; }

void PlayMenuMove() {
  if (AppManagers() && AppManagers()->m_pSoundManager)
    AppManagers()->m_pSoundManager->PlaySoundCue(AppManagers()->m_auStartupSoundCues[kMENU_MOVE_CUE], 0, 0);
}

ECamera* Camera() { return AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr; }
// Returns -1 when there is no current camera.
int CameraType() {
  ECamera* p = Camera();
  return p ? (int)p->GetType() : -1;
}
void SetCamera(CAMERATYPE e) {
  if (ECamera* p = Camera()) AppCameras()->SetCameraType(p, e);
}

// The developer actions of the items that have no switch, by label.
void RunAction(const char* szLabel) {
  // Labels are compared exactly, including case, so a label changed in the tab tables must be
  // changed here too. A label without a branch, such as "----", does nothing.
  if (!AppDebugHooks() || !szLabel) return;
  EDebugHooks& h = *AppDebugHooks();
  if (!strcmp(szLabel, "Fly Camera")) {
    // Choosing the item a second time goes back to the chase camera; choosing it from the sphere
    // camera goes straight to fly.
    SetCamera(CameraType() == kCAMERA_FLY ? kCAMERA_CHASE : kCAMERA_FLY);
  } else if (!strcmp(szLabel, "Sphere Camera")) {
    SetCamera(CameraType() == kCAMERA_SPHERE ? kCAMERA_CHASE : kCAMERA_SPHERE);
  } else if (!strcmp(szLabel, "Pause Game")) {
    // The speed is saved before it is zeroed, since the next selection restores it: a speed of 0.5
    // goes to 0 and back to 0.5. UpdateState reads a speed of 0 as paused.
    if (h.GameSpeed != 0.0f) {
      h.SavedGameSpeed = h.GameSpeed;
      h.GameSpeed = 0.0f;
      h.DebugPaused = true;
    } else {
      h.GameSpeed = h.SavedGameSpeed;
      h.DebugPaused = false;
    }
  } else if (!strcmp(szLabel, "Drop Player")) {
    h.GameSpeed = h.SavedGameSpeed;
    h.DebugPaused = false;
    EEntity* pPlayer = AppWorld()->GetPlayer();
    ECamera* pCamera = Camera();
    if (pPlayer && pCamera) {
      // The drop point is the camera position plus 180 times its view vector. It is taken before
      // the switch to the chase camera, so the view the developer flew to decides where the player
      // lands.
      pPlayer->InitPosition(pCamera->GetPosition() + pCamera->GetViewVector() * 180.0f);
      if (EPhysics* pPhysics = pPlayer->GetPhysics())
        pPhysics->SetAbsRotation(MatrixRotateEuler(EEuler(0.0f, 180.0f, 0.0f)), false);
    }
    if (pCamera && pCamera->GetType() != kCAMERA_CHASE) SetCamera(kCAMERA_CHASE);
  } else if (!strcmp(szLabel, "Return to level menu")) {
    if (EUIMenu* pMenu = AppManagers()->GetUIMenu()) pMenu->ToggleInGameMenu();
    AppLevel()->ReturnToStartMenu();
  } else if (!strcmp(szLabel, "Shutdown Game")) {
    AppLevel()->m_bQuit = true;
  } else if (!strcmp(szLabel, "Cy) Labels")) {
    h.CycleLabelDisplay();
  } else if (!strcmp(szLabel, "Cy) LOD Override Level")) {
    h.CycleLODLevelDisplay();
  } else if (!strcmp(szLabel, "Cy) Timing")) {
    h.CycleTimingDisplay();
  } else if (!strcmp(szLabel, "Cy) Timing Width")) {
    // Runs through 0, 1, 2 and back to 0.
    h.TimingWidth = (uint8_t)((h.TimingWidth + 1) % 3);
  } else if (!strcmp(szLabel, "Cy) Debug")) {
    h.CycleDebugDisplay();
  } else if (!strcmp(szLabel, "Cy) Display")) {
    h.CycleCollisionDisplay();
  } else if (!strcmp(szLabel, "Cy) hilit surface")) {
    h.CycleHighlightedSurface(1);
  } else if (!strcmp(szLabel, "Cy) hilit trig/material")) {
    h.CycleHighlightedSurface2();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// ETabItem

ETabItem::ETabItem()
    : m_pMember(nullptr), m_eStyle(TAB_STYLE_NONE), m_vParentTabSize(0.0f, 0.0f), m_dwOffTexture(0),
      m_dwOnTexture(0), m_iItemNum(0), m_bChecked(false) {
  m_szCommandDesc[0] = '\0';
}

// The base set-up for the other two overloads. It clears m_pMember, so an item set up this way
// acts through RunAction unless its style is TAB_STYLE_SCRIPT.
void ETabItem::Init(const char* szLabel, const char* szDesc, TAB_STYLE eStyle) {
  m_sDisplayName = szLabel ? szLabel : "";
  m_eStyle = eStyle;
  m_dwOffTexture = LoadTexture(kITEM_OFF_TEX);
  m_dwOnTexture = LoadTexture(kITEM_ON_TEX);
  snprintf(m_szCommandDesc, sizeof(m_szCommandDesc), "%s", szDesc ? szDesc : "");
  m_pMember = nullptr;
  UpdateState();
}

void ETabItem::Init(const char* szLabel, const char* szDesc, SwitchMember pMember) {
  Init(szLabel, szDesc, TAB_STYLE_TOGGLE);
  // The member must be stored after the base Init, which resets it to null; the second UpdateState
  // then reads the real switch.
  m_pMember = pMember;
  UpdateState();
}

// Sets up an item that sends a command to the script. Without a description the label is shown in
// its place.
void ETabItem::Init(const char* szLabel, const char* szDesc, const char* szCommand) {
  Init(szLabel, szDesc ? szDesc : szLabel, TAB_STYLE_SCRIPT);
  m_sCommand = szCommand ? szCommand : "";
  UpdateState();
}

// Refreshes the tick from the live state, for toggles only. Script items keep whatever SetChecked
// gave them, and toggles with no member and no matching label keep their old value.
void ETabItem::UpdateState() {
  if (m_eStyle != TAB_STYLE_TOGGLE || !AppDebugHooks()) return;
  if (m_pMember) {
    m_bChecked = AppDebugHooks()->*m_pMember;
    return;
  }
  const char* szLabel = Text(m_sDisplayName);
  if (!strcmp(szLabel, "Pause Game"))
    m_bChecked = AppDebugHooks()->GameSpeed == 0.0f;
  else if (!strcmp(szLabel, "Fly Camera"))
    m_bChecked = CameraType() == kCAMERA_FLY;
  else if (!strcmp(szLabel, "Sphere Camera"))
    m_bChecked = CameraType() == kCAMERA_SPHERE;
}

// Refreshes first, so a switch changed elsewhere shows correctly the next time the item is drawn.
// Cycle and action items get the off texture whatever their state.
unsigned ETabItem::GetTextureId() {
  UpdateState();
  const bool bShowsChecked = m_eStyle == TAB_STYLE_TOGGLE || m_eStyle == TAB_STYLE_SCRIPT;
  return bShowsChecked && m_bChecked ? m_dwOnTexture : m_dwOffTexture;
}

// Tries the script style first, then the switch member, then the label. The tick is not changed
// here: toggles pick it up in UpdateState, script items through SetChecked.
void ETabItem::ProcessSelection() {
  if (m_eStyle == TAB_STYLE_SCRIPT) {
    EScriptVM* pVM = AppManagers() ? AppManagers()->GetScriptVM() : nullptr;
    // The command is dropped when the script machine is not ready or has no script called "Debug".
    EScriptObject* pDebug = pVM && pVM->IsInitialised() ? pVM->FindScriptByName("Debug") : nullptr;
    if (pDebug) pDebug->SendMessage("DebugMenu", nullptr, Text(m_sCommand), 0);
    return;
  }
  if (m_pMember) {
    if (AppDebugHooks()) AppDebugHooks()->*m_pMember = !(AppDebugHooks()->*m_pMember);
    return;
  }
  RunAction(Text(m_sDisplayName));
}

// ---------------------------------------------------------------------------
// ETab

const char* const ETab::sm_szDefaultUnselectedTex = "Workresource\\Textures\\MenuUi\\Debug\\taboff.tga";
const char* const ETab::sm_szDefaultSelectedTex = "Workresource\\Textures\\MenuUi\\Debug\\tabon.tga";

ETab::ETab()
    : m_vSize(0.0f, 0.0f), m_vPos(0.0f, 0.0f), m_Items(kMEMTYPE_UI), m_iTabNum(0), m_dwUnselectedTexture(0),
      m_dwSelectedTexture(0), m_pszCurrentCommandDesc(nullptr) {}

// The number given here is what GetTabByNum and ItemSelected look for, so it must be unique within
// the control.
void ETab::InitTab(const char* szName, int iNumber) {
  m_sDisplayName = szName ? szName : "";
  m_iTabNum = iNumber;
  m_dwSelectedTexture = LoadTexture(sm_szDefaultSelectedTex);
  m_dwUnselectedTexture = LoadTexture(sm_szDefaultUnselectedTex);
  const EVec2 size = SizeOf(HandleOf(m_dwSelectedTexture));
  // The size is that of the selected texture at the drawing scale: 100 by 50 gives 88 by 45.
  m_vSize = EVec2(size.x * 0.88f, size.y * 0.9f);
}

// The item number is the count before adding, so it equals the item's index. The result points at
// the copy inside m_Items, not at the local item; callers here use it at once and do not keep it.
ETabItem* ETab::NewItem() {
  ETabItem item;
  item.SetItemNum(m_Items.Num());
  item.SetParentTabSize(m_vSize);
  m_Items.AddData(item);
  return &m_Items[m_Items.Num() - 1];
}

void ETab::ClearItems() {
  m_Items.Empty();
  // The description points into an item that has just been removed, so it must be dropped as well.
  m_pszCurrentCommandDesc = nullptr;
}

void ETab::ItemSelected(int, int iRow) {
  for (int i = 0; i < m_Items.Num(); ++i)
    if (m_Items[i].GetItemNum() == iRow) m_Items[i].ProcessSelection();
}

// Draws the items in columns and notes the description of the selected one. Only the tab's height
// is used; the columns start at the fixed left edge whichever tab is open.
void ETab::DrawTabItems(int, int iRow, int) {
  m_pszCurrentCommandDesc = nullptr;
  if (m_Items.Num() == 0) return;
  // The first item's texture sets the tile size for the whole tab, so the on and off textures need
  // equal sizes to line up.
  const EVec2 texture = SizeOf(HandleOf(m_Items[0].GetTextureId()));
  const float fColumn = texture.x * 0.88f, fRow = texture.y * (0.9f - 0.04f);
  const EVec2 scale(0.88f, 0.86f);
  const EVec4 selected(0.8f, 0.8f, 0.8f, 1.0f), other(0.4f, 0.4f, 0.4f, 0.7f);
  EFont* pFont = PageFont();
  float x = s_vOrigin.x, y = m_vPos.y + s_vOrigin.y;
  for (int i = 0; i < m_Items.Num(); ++i) {
    // The first column holds ten items and index 10 opens the second. The column moves of the page
    // step by the same ten, so both must change together.
    if (i == 10) {
      x += fColumn;
      y = m_vPos.y + s_vOrigin.y;
    }
    ETabItem& item = m_Items[i];
    Sprite(HandleOf(item.GetTextureId()), x, y, scale, i == iRow ? &selected : &other);
    if (pFont) pFont->DisplayText((unsigned)(x + 8.0f), (unsigned)(y + 20.0f), item.GetDisplayName(), 0, nullptr,
                                  nullptr, nullptr, kTEXT_LAYER, 0);
    if (i == iRow) m_pszCurrentCommandDesc = item.GetCommandDesc();
    y += fRow;
  }
}

// ---------------------------------------------------------------------------
// ETabCtrl

ETabCtrl::ETabCtrl()
    : m_pszCurrentDesc(nullptr), m_pTabs(nullptr), m_dwPanelTexture(0), m_iNumTabs(0), m_pTabIds(nullptr),
      m_dwLeftArrow(0), m_dwRightArrow(0) {}

// May be called again, as the old tabs are released first. A count below 1 is raised to 1.
void ETabCtrl::InitTabCtrl(int iCount) {
  Shutdown();
  if (iCount < 1) iCount = 1;
  m_pTabs = new EDataArray<ETab>("Tab Ctrl", iCount, 0, kMEMTYPE_UI);
  // The trailing parentheses zero the ids. The table has as many slots as the pool has elements.
  m_pTabIds = new EDataId[iCount]();
  // The panel keeps a ready handle, while the two arrows keep texture ids that would still need
  // HandleOf.
  m_dwPanelTexture = HandleOf(LoadTexture(kITEM_OFF_TEX));
  m_dwLeftArrow = LoadTexture(kARROW_TEX);
  m_dwRightArrow = LoadTexture(kARROW_TEX);
}

// Tabs are numbered in the order of insertion, starting at 0.
ETab* ETabCtrl::InsertTab(const char* szName) {
  if (!m_pTabs) return nullptr;
  const EDataId id = m_pTabs->ElementNew();
  // Leaving here when the pool refuses an element also keeps the write below inside m_pTabIds.
  if (!id) return nullptr;
  ETab* pTab = m_pTabs->ElementGet(id);
  pTab->InitTab(szName, m_iNumTabs);
  m_pTabIds[m_iNumTabs++] = id;
  return pTab;
}

// Compares the name exactly and returns the first match; a null name finds nothing.
ETab* ETabCtrl::GetTab(const char* szName) {
  for (int i = 0; i < m_iNumTabs && szName; ++i) {
    ETab* p = m_pTabs->ElementTryToGet(m_pTabIds[i]);
    if (p && !strcmp(p->GetDisplayName(), szName)) return p;
  }
  return nullptr;
}

ETab* ETabCtrl::GetTabByNum(int iTab) {
  for (int i = 0; i < m_iNumTabs; ++i) {
    ETab* p = m_pTabs->ElementTryToGet(m_pTabIds[i]);
    if (p && p->GetTabNum() == iTab) return p;
  }
  return nullptr;
}

int ETabCtrl::GetTabNumItems(int iTab) {
  ETab* p = GetTabByNum(iTab);
  return p ? p->GetItemCount() : 0;
}

void ETabCtrl::ItemSelected(int iTab, int iRow) {
  for (int i = 0; i < m_iNumTabs; ++i) {
    ETab* p = m_pTabs->ElementTryToGet(m_pTabIds[i]);
    if (p && p->GetTabNum() == iTab) p->ItemSelected(iTab, iRow);
  }
}

// Draws up to five tab heads from iFirstTab on, the items of the current tab, and the description
// panel. If the current tab is outside that range, neither its items nor a description appear.
void ETabCtrl::DrawTabs(int iCurrentTab, int iFirstTab, int iRow) {
  m_pszCurrentDesc = nullptr;
  if (!m_pTabs || m_iNumTabs == 0) return;
  ETab* pFirst = m_pTabs->ElementTryToGet(m_pTabIds[0]);
  // All heads are spaced by the width of the first tab's unselected texture.
  const float fTabWidth = pFirst ? SizeOf(HandleOf(pFirst->GetTextureId(false))).x * 0.88f : 0.0f;
  EFont* pFont = PageFont();
  float x = 40.0f;
  const float y = 37.0f;
  const int iShown = m_iNumTabs < kVISIBLE_TABS ? m_iNumTabs : kVISIBLE_TABS;
  for (int i = iFirstTab; i < iFirstTab + iShown && i < m_iNumTabs; ++i) {
    if (i < 0) continue;
    ETab* pTab = m_pTabs->ElementTryToGet(m_pTabIds[i]);
    if (!pTab) continue;
    const bool bSelected = pTab->GetTabNum() == iCurrentTab;
    Sprite(HandleOf(pTab->GetTextureId(bSelected)), x, y, s_vTabScale);
    char szLabel[256];
    snprintf(szLabel, sizeof(szLabel), "%s", pTab->GetDisplayName());
    if (pFont) pFont->DisplayText2(x + 10.0f, y + 40.0f, szLabel, 0, nullptr, nullptr, nullptr, kTEXT_LAYER);
    // The position must be set before the items are drawn, because DrawTabItems adds its own
    // offset to it: a tab at y = 37 starts its items at 74.
    pTab->SetTabPos(EVec2(x, y));
    if (bSelected) {
      pTab->DrawTabItems(iCurrentTab, iRow, iFirstTab);
      // Read after DrawTabItems, which is what sets it for the selected row.
      m_pszCurrentDesc = pTab->GetCurrentCommandDesc();
    }
    x += fTabWidth;
  }

  // The description panel and the selected item's description in pieces of
  // at most 50 characters, cut at their last blank.
  const EVec4 tint(1.0f, 1.0f, 1.0f, 0.7f);
  Sprite(m_dwPanelTexture, 45.0f, 390.0f, EVec2(0.88f * 2.05f, 0.9f * 2.0f), &tint);
  if (!m_pszCurrentDesc || !pFont) return;
  const char* s = m_pszCurrentDesc;
  const int len = (int)strlen(s);
  float fLineY = 410.0f;
  if (len < kDESC_PIECE) {
    pFont->DisplayText2(55.0f, fLineY, s, 0, nullptr, nullptr, nullptr, kTEXT_LAYER);
    return;
  }
  int pos = 0;
  // Each pass draws one piece, 20 units below the last. The 77 characters of the "Cy) hilit
  // trig/material" description split after "hilighting" into 47 and, past the blank, 29
  // characters, drawn at 410 and 430.
  while (pos < len) {
    while (pos < len && s[pos] == ' ') ++pos;
    if (pos >= len) break;
    char piece[kDESC_PIECE + 1];
    int n = len - pos < kDESC_PIECE ? len - pos : kDESC_PIECE;
    memcpy(piece, s + pos, (size_t)n);
    piece[n] = '\0';
    // A remainder of exactly 50 characters fits and is not cut. A longer one without a blank is
    // cut in the middle of the word.
    if (len - pos > kDESC_PIECE) {
      if (char* pBlank = strrchr(piece, ' ')) {
        *pBlank = '\0';
        // Leading blanks were skipped, so the blank found is never the first character; n is at
        // least 1 and the loop always advances.
        n = (int)(pBlank - piece);
      }
    }
    pFont->DisplayText2(55.0f, fLineY, piece, 0, nullptr, nullptr, nullptr, kTEXT_LAYER);
    pos += n;
    fLineY += 20.0f;
  }
}

// The count and the pointers are reset too, so the lookups find nothing and InitTabCtrl can start
// afresh.
void ETabCtrl::Shutdown() {
  delete[] m_pTabIds;
  m_pTabIds = nullptr;
  delete m_pTabs;
  m_pTabs = nullptr;
  m_iNumTabs = 0;
  m_pszCurrentDesc = nullptr;
}

// ---------------------------------------------------------------------------
// EInGameDebugPage

namespace {

struct SwitchRow {
  const char* label;
  const char* desc;
  ETabItem::SwitchMember member;  // null: an action or a placeholder
  TAB_STYLE style;
};

// Ties the label to a member of EDebugHooks, so a misspelt switch name fails to compile.
#define DEBUG_SWITCH(label, desc, name) \
  { label, desc, &EDebugHooks::name, TAB_STYLE_TOGGLE }
// Leaves the member null, so selecting the item goes to RunAction by its label.
#define DEBUG_ITEM(label, desc, style) \
  { label, desc, nullptr, style }

// The order sets the layout: the first ten rows fill the left column, and the "----" row at index
// 10 heads the right one.
const SwitchRow kDEBUG_TAB[] = {
    DEBUG_SWITCH("Allow Debug Display", "Enable/disable all debug display", AllowDebugDisplay),
    DEBUG_SWITCH("Simple Debug Combo", "Enable/disable quick debug buttons", SimpleDebugCombo),
    DEBUG_SWITCH("Player Only", "Enable/Disable simulation of non-player entities", PlayerOnly),
    DEBUG_SWITCH("NPC Debug", "Non player Debug", NPCDebug),
    DEBUG_SWITCH("Show Trigger Vol", "Display trigger volumes", ShowTriggerVolumes),
    DEBUG_ITEM("Cy) Labels", "Display entity labels", TAB_STYLE_CYCLE),
    DEBUG_SWITCH("Show Domains", "", ShowDomains),
    DEBUG_SWITCH("Show Targets", "", ShowTargets),
    DEBUG_SWITCH("Show Skel", "Draw skeleton", ShowSkeletons),
    DEBUG_SWITCH("Show Skel Only", "Draw skeleton only (no skin)", ShowSkeletonsOnly),
    DEBUG_ITEM("----", "none", TAB_STYLE_TOGGLE),
    DEBUG_SWITCH("Invul on/off", "Enable/disable invul mode", invulnerable),
    DEBUG_SWITCH("Show Nav Path", "Display nav path", DebugNavPath),
    DEBUG_SWITCH("Collision Wireframe", "Display wireframe for collision geometry", ShowCollisionWireframe),
    DEBUG_SWITCH("Collision Spheres", "Display collision spheres", ShowCollisionSpheres),
    DEBUG_SWITCH("Rumble on/off", "Enable/disable controller rumble", Rumble),
    DEBUG_SWITCH("Show Decals", "Enable/disable decals", ShowDecals),
    DEBUG_SWITCH("Debug Decals", "Display decals in red for debug", DebugDecals),
    DEBUG_SWITCH("Show Particles", "Enable/disable particles", ShowParticles),
    DEBUG_SWITCH("Show Dynamic Decals", "Enable/disable dynamic decals", ShowDynamicDecals),
};

// Two "----" rows fill the left column up to ten, and a third heads the right column, so "Cy)
// Debug" lands at index 11. Removing one would shift the later items.
const SwitchRow kOPTIONS_TAB[] = {
    DEBUG_ITEM("Fly Camera", "Enable/disable fly camera mode", TAB_STYLE_TOGGLE),
    DEBUG_ITEM("Sphere Camera", "Enable/disable sphere camera mode", TAB_STYLE_TOGGLE),
    DEBUG_ITEM("Drop Player", "Drop player and release cam fly mode", TAB_STYLE_ACTION),
    DEBUG_ITEM("Cy) LOD Override Level", "Cycle the debug LOD level", TAB_STYLE_CYCLE),
    DEBUG_ITEM("Cy) Timing", "Cycle the debug timing pages", TAB_STYLE_CYCLE),
    DEBUG_ITEM("Cy) Timing Width", "Cycle the debug timing width", TAB_STYLE_CYCLE),
    DEBUG_SWITCH("Sort by hier time", "Sort timers by hier or self time", SortTimersByHierTime),
    DEBUG_SWITCH("No HUD", "Enable/disable persistent HUD", NoHUD),
    DEBUG_ITEM("----", "none", TAB_STYLE_TOGGLE),
    DEBUG_ITEM("----", "none", TAB_STYLE_TOGGLE),
    DEBUG_ITEM("----", "none", TAB_STYLE_TOGGLE),
    DEBUG_ITEM("Cy) Debug", "Cycle the debug info pages", TAB_STYLE_CYCLE),
    DEBUG_ITEM("Cy) Display", "Cycle the geometry display", TAB_STYLE_CYCLE),
    DEBUG_ITEM("Cy) hilit surface", "Cycle highlighted surface", TAB_STYLE_CYCLE),
    DEBUG_ITEM("Cy) hilit trig/material",
               "Cycle trigger or material number, if hilighting surface triggers or materials", TAB_STYLE_CYCLE),
};

const SwitchRow kRENDER_TAB[] = {
    DEBUG_SWITCH("Render Wireframe", "Display wireframe for rendered geometry", ShowWireframe),
    DEBUG_SWITCH("Enable Lights", "Enable/disable lights", ShowLights),
    DEBUG_SWITCH("Enable Ambient Light", "Enable/disable ambient light", ShowAmbientLight),
    DEBUG_SWITCH("Enable Diffuse Light", "Enable/disable diffuse light", ShowDiffuseLight),
    DEBUG_SWITCH("Enable Specular Light", "Enable/disable specular light", ShowSpecularLight),
    DEBUG_SWITCH("Enable Reflections", "Enable/disable reflections", ShowReflections),
    DEBUG_SWITCH("Enable Glare", "Enable/disable glare effects", ShowGlare),
    DEBUG_SWITCH("Enable Bumpmaps", "Enable/disable bumpmaps", ShowBumpmaps),
    DEBUG_SWITCH("Enable Detail Maps", "Enable/disable detail maps", ShowDetailMaps),
    DEBUG_SWITCH("Visibility Tree Culling", "Enable/disable use of visibility tree for culling", VisibilityTree),
    DEBUG_ITEM("----", "none", TAB_STYLE_TOGGLE),
    DEBUG_SWITCH("Debug Lights", "Debug display of lighting", DebugLights),
    DEBUG_SWITCH("Debug Normals", "Debug display of normals for rendered geometry", DebugNormals),
    DEBUG_SWITCH("Debug Mesh Frags", "Render each mesh fragment in a different color", DebugMeshFrags),
    DEBUG_SWITCH("Debug Bumpmaps", "Debug display of bumpmaps", DebugBumpmaps),
    DEBUG_SWITCH("Debug Shadows", "Debug display of shadows", DebugShadows),
    DEBUG_SWITCH("Debug Glare", "Debug display of glow/glare effects", DebugGlare),
    DEBUG_SWITCH("Debug Light Ranges", "Debug display of light range spheres", DebugLightRange),
    DEBUG_SWITCH("Debug Influences", "Debug display of influences on animated meshes", DebugInfluences),
    DEBUG_SWITCH("Debug Visibility Tree", "Debug display of visibility tree nodes", ShowVisibilityTree),
};

// "Pause Game" is a toggle without a member; UpdateState knows it by its label and ticks it while
// the game speed is 0.
const SwitchRow kMISC_TAB[] = {
    DEBUG_ITEM("Return to level menu", "Returns game to level menu", TAB_STYLE_ACTION),
    DEBUG_ITEM("Shutdown Game", "Exit game", TAB_STYLE_ACTION),
    DEBUG_ITEM("Pause Game", "Pause Game", TAB_STYLE_TOGGLE),
};

#undef DEBUG_SWITCH
#undef DEBUG_ITEM

// The row count comes from the array type, so a table can grow without a separate count. A null
// tab, as from a failed InsertTab, is skipped.
template <size_t N>
void FillTab(ETab* pTab, const SwitchRow (&rows)[N]) {
  if (!pTab) return;
  for (const SwitchRow& r : rows) {
    ETabItem* pItem = pTab->NewItem();
    // A row with a member becomes a toggle through this overload; its style column counts only
    // when the member is null.
    if (r.member)
      pItem->Init(r.label, r.desc, r.member);
    else
      pItem->Init(r.label, r.desc, r.style);
  }
}

}  // namespace

// Tab 2 is "Options" in the order of insertion used by StartUp; ResetMenuSelection returns to the
// same tab.
EInGameDebugPage::EInGameDebugPage() : m_pTabCtrl(nullptr), m_iCurTab(2), m_iFirstTab(0), m_pCustomTab(nullptr) {
  SetPageName("DebugPage");
  m_bNavigateWithStick = true;
  m_bNavigateWithTriggers = true;
}

EInGameDebugPage::~EInGameDebugPage() { Shutdown(); }

// Can be repeated, since Shutdown releases the earlier control first. The order of the InsertTab
// calls fixes the tab numbers: Custom 0, Debug 1, Options 2, Render 3, Misc 4.
void EInGameDebugPage::StartUp(EMenuPage* pParent) {
  Shutdown();
  m_pTabCtrl = new ETabCtrl();
  // The control must have room for every tab inserted below; a sixth tab needs a larger count
  // here.
  m_pTabCtrl->InitTabCtrl(5);
  SetMaxMenuItems(5);
  SetPageName("DebugPage");
  m_pCustomTab = m_pTabCtrl->InsertTab("Custom");
  // This placeholder does nothing when selected, as it has no member and RunAction does not know
  // its label. It stays in front of added items until ClearCustomTab is called.
  if (m_pCustomTab) m_pCustomTab->NewItem()->Init("Empty", "Empty", TAB_STYLE_TOGGLE);
  FillTab(m_pTabCtrl->InsertTab("Debug"), kDEBUG_TAB);
  FillTab(m_pTabCtrl->InsertTab("Options"), kOPTIONS_TAB);
  FillTab(m_pTabCtrl->InsertTab("Render"), kRENDER_TAB);
  FillTab(m_pTabCtrl->InsertTab("Misc"), kMISC_TAB);
  EMenuPage::StartUp(pParent);
}

// The custom tab belongs to the control, so its pointer is cleared along with it and never deleted
// by itself.
void EInGameDebugPage::Shutdown() {
  delete m_pTabCtrl;
  m_pTabCtrl = nullptr;
  m_pCustomTab = nullptr;
}

int EInGameDebugPage::CurrentTabItems() { return m_pTabCtrl ? m_pTabCtrl->GetTabNumItems(m_iCurTab) : 0; }

void EInGameDebugPage::DrawMenu() {
  if (!m_pTabCtrl) return;
  const int n = CurrentTabItems();
  // The custom tab can shrink between drawings, so the row is pulled back to the last item, or to
  // 0 in an empty tab.
  if (m_iSelectedRow >= n) m_iSelectedRow = n > 0 ? n - 1 : 0;
  m_pTabCtrl->DrawTabs(m_iCurTab, m_iFirstTab, m_iSelectedRow);
}

// Moves only while this is the visible page, and stops at the last item without wrapping or a
// sound.
void EInGameDebugPage::IncrementMenuSelectionRow() {
  if (m_pVisiblePage != this) return;
  if (m_iSelectedRow < CurrentTabItems() - 1) {
    ++m_iSelectedRow;
    PlayMenuMove();
  }
}

void EInGameDebugPage::DecrementMenuSelectionRow() {
  if (m_pVisiblePage != this) return;
  if (m_iSelectedRow > 0) {
    PlayMenuMove();
    --m_iSelectedRow;
  }
}

// Moves to the same place in the right column if there is one, otherwise to the next tab. With the
// 15 items of Options, row 3 goes to 13, but row 5 would be 15 and changes the tab instead. Row 0
// always changes the tab.
void EInGameDebugPage::IncrementMenuSelectionColumn() {
  const int n = CurrentTabItems();
  if (n > 9 && m_iSelectedRow != 0 && m_iSelectedRow + 10 < n)
    m_iSelectedRow += 10;
  else
    DebugIncrementColumnSelection();
}

// Row 12 goes to row 2 in the left column; any row below 10 opens the previous tab.
void EInGameDebugPage::DecrementMenuSelectionColumn() {
  if (m_iSelectedRow - 10 >= 0)
    m_iSelectedRow -= 10;
  else
    DebugDecrementColumnSelection();
}

void EInGameDebugPage::DebugIncrementColumnSelection() {
  // The limit m_iLastRow is compared with the tab number here, not with the row.
  if (m_iCurTab >= m_iLastRow) return;
  ++m_iCurTab;
  m_iSelectedRow = 0;
  if (m_iCurTab - m_iFirstTab > 4 && m_iFirstTab + 5 <= 3) ++m_iFirstTab;
  PlayMenuMove();
}

// Stops at tab 0. The new tab starts at row 0, since its item count may differ, and the first
// shown tab follows when the current one would lie to its left.
void EInGameDebugPage::DebugDecrementColumnSelection() {
  if (m_iCurTab <= 0) return;
  --m_iCurTab;
  m_iSelectedRow = 0;
  if (m_iCurTab < m_iFirstTab) --m_iFirstTab;
  PlayMenuMove();
}

void EInGameDebugPage::ItemSelected() {
  if (m_pTabCtrl) m_pTabCtrl->ItemSelected(m_iCurTab, m_iSelectedRow);
}

// The base class does its own work first, but its result is set aside and the parent page
// returned.
EMenuPage* EInGameDebugPage::GoBack() {
  EMenuPage::GoBack();
  return m_pParent;
}

void EInGameDebugPage::ResetMenuSelection() {
  m_iCurTab = 2;
  m_iSelectedRow = 0;
  m_iFirstTab = 0;
}

// Appends a script item to the custom tab, and does nothing before StartUp. A null command becomes
// an empty one, which is still sent when the item is selected.
void EInGameDebugPage::AdddCustomTabItem(const char* szLabel, const char* szDesc, const char* szCommand) {
  if (m_pCustomTab) m_pCustomTab->NewItem()->Init(szLabel, szDesc, szCommand ? szCommand : "");
}

// The row goes to 0 whichever tab is open.
void EInGameDebugPage::ClearCustomTab() {
  m_iSelectedRow = 0;
  if (m_pCustomTab) m_pCustomTab->ClearItems();
}

// Ticks the first item with this label, ignoring case. The tick lasts only on script items; a
// toggle known to UpdateState is refreshed from the live state when drawn.
void EInGameDebugPage::SetCustomTabChecked(const char* szLabel, bool bChecked) {
  if (!m_pCustomTab || !szLabel) return;
  for (int i = 0; i < m_pCustomTab->GetItemCount(); ++i) {
    ETabItem* p = m_pCustomTab->GetItem(i);
    if (!strcasecmp(p->GetDisplayName(), szLabel)) {
      p->SetChecked(bChecked);
      return;
    }
  }
}

// Runs an item by its label without the menu's cursor, leaving the current tab and row as they
// are. Returns false when no tab has the label, and true once an item was found, even if its
// action did nothing.
bool EInGameDebugPage::SelectItem(const char* szLabel) {
  if (!m_pTabCtrl || !szLabel) return false;
  // The order settles equal labels, as the first match wins. A custom item called "No HUD" is
  // hidden by the one in Options, while a custom "Pause Game" comes before the one in Misc.
  static const char* const kORDER[] = {"Debug", "Render", "Options", "Custom", "Misc"};
  for (const char* szTab : kORDER) {
    ETab* pTab = m_pTabCtrl->GetTab(szTab);
    for (int i = 0; pTab && i < pTab->GetItemCount(); ++i) {
      ETabItem* p = pTab->GetItem(i);
      if (!strcasecmp(p->GetDisplayName(), szLabel)) {
        p->ProcessSelection();
        return true;
      }
    }
  }
  return false;
}
