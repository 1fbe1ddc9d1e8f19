/*
 * Keeps a tree of journal goals, lets callers add and complete them by a dotted text id, and draws
 * the tree as wrapped, scrollable lines. Each goal owns a pool of sub-goals and a table of slot
 * ids; the sheet holds the same pair for the roots, and walk() follows the numbers of an id
 * through those tables. RenderMenu() recounts the lines as it draws, and the scroll methods limit
 * the window by that count. Startup() must run before goals can be added. A free function at the
 * end puts script values into marked text.
 */
#include "Game/UIIngameMenu/GoalSheet.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/FrameClock.h"
#include "Game/ScreenOverlays.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIMenu.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Color.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace {

// The pool is built by placement new in malloc memory, so it must be released through
// FreeGoalPool; a plain delete would not match the allocation.
EDataArray<EJournalGoal>* NewGoalPool(const char* szName, int iCount) {
  return new (malloc(sizeof(EDataArray<EJournalGoal>))) EDataArray<EJournalGoal>(szName, iCount, 0, kMEMTYPE_UI);
}

// Takes the pointer by reference and nulls it, so a second call does nothing and later null checks
// see that the pool is gone.
void FreeGoalPool(EDataArray<EJournalGoal>*& p) {
  if (!p) return;
  p->~EDataArray<EJournalGoal>();
  free(p);
  p = nullptr;
}

void GoalCopy(char* pOut, size_t size, const char* szText) { StringCopyCut(pOut, size, szText); }

// Takes channels from 0 to 255 and gives 0 to 1 with full alpha: 255, 72, 0 becomes about 1.0,
// 0.28, 0.0.
EVec4 GoalRgb(float r, float g, float b) { return EVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

}  // namespace

// Every goal makes its own sub-goal pool at once, even if it stays a leaf, so JournalAddGoal can
// use it as a parent without further set-up.
EJournalGoal::EJournalGoal()
    : m_pSubGoals(NewGoalPool("Journal Sub Goals", kMAX_SUBGOALS)),
      m_iNextSubGoal(0),
      m_aSubGoalIds{},
      m_szText{},
      m_bExpanded(true),
      m_bCompleted(false),
      m_szGoalId{} {}

// Deleting the elements runs this destructor for each sub-goal in turn, so removing one goal
// removes its whole branch.
EJournalGoal::~EJournalGoal() {
  if (!m_pSubGoals) return;
  m_pSubGoals->DeleteAll();
  FreeGoalPool(m_pSubGoals);
}

// The window shows lines from m_iFirstLine up to, but not including, m_iEndLine.
EGoalSheet::EGoalSheet()
    : m_iMouseOverItem(0),
      m_pPage(nullptr),
      m_iGoalsDrawn(0),
      m_szLastId{},
      m_pRoots(nullptr),
      m_iNextRoot(0),
      m_aRootIds{},
      m_iLineCounter(0),
      m_fBobTime(0.0f),
      m_iFirstLine(0),
      m_iEndLine(kLINES_SHOWN),
      m_hArrowTexture(0) {}

// Until the root pool exists JournalAddGoal returns null, and without a page RenderMenu draws
// nothing. If the arrow handle stays 0, RenderMenu leaves out both scroll arrows.
void EGoalSheet::Startup(EInGamePage* pPage) {
  m_pRoots = NewGoalPool("Journal Required Goals", kMAX_ROOTS);
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  if (pTextures)
    m_hArrowTexture = pTextures->GetTextureHandle(pTextures->AddTexture("Workresource\\Textures\\UI\\arrow.tga", 1, nullptr));
  for (uint32_t& id : m_aRootIds) id = 0;
  m_pPage = pPage;
}

// Clearing comes first because it works on the root pool. FreeGoalPool then nulls m_pRoots, so new
// goals are refused until the next Startup.
void EGoalSheet::Shutdown() {
  JournalClearAllGoals();
  FreeGoalPool(m_pRoots);
}

// Resolves an id whose first two characters the caller has removed. For "U:1.2.0" it gets "1.2.0":
// the part before the first dot is ignored, 2 picks the root slot and 0 picks that goal's sub-goal
// slot. Null means either that there was no dot (bNoDot is true) or that a slot failed, and only
// then is iBad set.
EJournalGoal* EGoalSheet::walk(const char* szBody, int& iBad, bool& bNoDot) {
  char sz[501];
  GoalCopy(sz, sizeof(sz), szBody);
  const char* p = strchr(sz, '.');
  bNoDot = !p;
  EJournalGoal* pGoal = nullptr;
  while (p) {
    const int i = atoi(p + 1);
    EDataArray<EJournalGoal>* pPool = pGoal ? pGoal->m_pSubGoals : m_pRoots;
    const uint32_t* pIds = pGoal ? pGoal->m_aSubGoalIds : m_aRootIds;
    const int n = pGoal ? (int)EJournalGoal::kMAX_SUBGOALS : (int)kMAX_ROOTS;
    // The number must lie inside the table, the slot must hold a non-zero id, and the pool must
    // still know that id.
    EJournalGoal* pNext = pPool && i >= 0 && i < n && pIds[i] ? pPool->ElementTryToGet(pIds[i]) : nullptr;
    if (!pNext) {
      iBad = i;
      return nullptr;
    }
    pGoal = pNext;
    p = strchr(p + 1, '.');
  }
  return pGoal;
}

EJournalGoal* EGoalSheet::FindGoal(const char* szId) {
  if (!szId || strlen(szId) < 2) return nullptr;
  int iBad = 0;
  bool bNoDot = false;
  return walk(szId + 2, iBad, bNoDot);
}

// Adds a goal under the parent, or among the roots when szParentId is null or has no dot. The
// returned id lies in m_szLastId, which the next successful or refused add overwrites, so a caller
// that needs it longer must copy it.
const char* EGoalSheet::JournalAddGoal(const char* szParentId, const char* szTextCode, const char* /*szSummary*/,
                                       int iFlags) {
  if (!m_pRoots) return nullptr;
  char szText[EJournalGoal::kTEXT_SIZE];
  GoalCopy(szText, sizeof(szText), AppText() ? AppText()->LookupLocalizedString(szTextCode ? szTextCode : "")
                                            : szTextCode);
  EJournalGoal* pParent = nullptr;
  if (szParentId) {
    int iBad = 0;
    bool bNoDot = false;
    // The parent is resolved before m_szLastId is written, so szParentId may be the very pointer
    // an earlier call returned.
    pParent = walk(strlen(szParentId) >= 2 ? szParentId + 2 : "", iBad, bNoDot);
    // A path with a dot that leads nowhere is refused, while a path without a dot falls through
    // and makes a root goal.
    if (!pParent && !bNoDot) {
      g_ErrorManager.TraceMessagef("Journal Goals Parent is invalid: %i", iBad);
      m_szLastId[0] = '\0';
      return nullptr;
    }
  }
  EDataArray<EJournalGoal>* pPool = pParent ? pParent->m_pSubGoals : m_pRoots;
  uint32_t* pIds = pParent ? pParent->m_aSubGoalIds : m_aRootIds;
  int& iNext = pParent ? pParent->m_iNextSubGoal : m_iNextRoot;
  const int n = pParent ? (int)EJournalGoal::kMAX_SUBGOALS : (int)kMAX_ROOTS;
  // Ids are built from slot numbers, not from pool ids. Slot 0 under the parent "U:1.2" gives
  // "U:1.2.0"; a root in slot 2 gives "U:0.2" or "U:1.2", depending on the flag.
  auto formId = [&](int i) {
    if (pParent)
      snprintf(m_szLastId, sizeof(m_szLastId), "%s.%i", pParent->m_szGoalId, i);
    else
      snprintf(m_szLastId, sizeof(m_szLastId), "U:%i.%i", (iFlags & kGOAL_FLAG_2) ? 0 : 1, i);
  };
  // Adding the same text twice under one parent returns the first goal's id and uses no new slot.
  // Both sides were cut to the same size, so long texts still compare equal.
  for (int i = 0; i < n; ++i) {
    EJournalGoal* pGoal = pIds[i] ? pPool->ElementTryToGet(pIds[i]) : nullptr;
    if (pGoal && !strcmp(pGoal->m_szText, szText)) {
      formId(i);
      return m_szLastId;
    }
  }
  const EDataId id = pPool->ElementNew();
  // An element that gets no slot is given back, or the pool would hold a goal that no id can
  // reach.
  if (!id || iNext < 0 || iNext >= n) {
    if (id) pPool->ElementDeleteByID(id);
    m_szLastId[0] = '\0';
    return nullptr;
  }
  EJournalGoal* pGoal = pPool->ElementGet(id);
  GoalCopy(pGoal->m_szText, sizeof(pGoal->m_szText), szText);
  pIds[iNext] = id;
  formId(iNext);
  // The goal keeps its own id because the ids of its sub-goals are built on it.
  GoalCopy(pGoal->m_szGoalId, sizeof(pGoal->m_szGoalId), m_szLastId);
  ++iNext;
  if (iNext >= kMAX_ROOTS) iNext = 0;
  return m_szLastId;
}

// Marks just the named goal; its parent and its sub-goals keep their state. A bad id is traced and
// empties m_szLastId.
void EGoalSheet::JournalGoalCompleted(const char* szId) {
  if (!szId) return;
  char sz[501];
  GoalCopy(sz, sizeof(sz), strlen(szId) >= 2 ? szId + 2 : "");
  int iBad = 0;
  bool bNoDot = false;
  EJournalGoal* pGoal = walk(sz, iBad, bNoDot);
  if (bNoDot) {
    g_ErrorManager.TraceMessagef("Journal Goals completed arg is invalid: %s", sz);
    m_szLastId[0] = '\0';
  } else if (!pGoal) {
    g_ErrorManager.TraceMessagef("Journal Goals completed arg is invalid: %i", iBad);
    m_szLastId[0] = '\0';
  } else {
    pGoal->m_bCompleted = true;
  }
}

void EGoalSheet::JournalClearAllGoals() {
  if (m_pRoots) m_pRoots->DeleteAll();  // each goal frees its sub-goals
  // The slots must be emptied along with the pool, or they would go on naming deleted goals. The
  // scroll window returns to the top because its lines are gone.
  for (uint32_t& id : m_aRootIds) id = 0;
  m_iNextRoot = 0;
  m_iGoalsDrawn = 0;
  m_iMouseOverItem = 0;
  m_iFirstLine = 0;
  m_iEndLine = kLINES_SHOWN;
}

namespace {

// Walks the slots depth first, so each goal comes right before its own sub-goals. The list
// receives bare pointers, which hold only until the goals are deleted.
void GoalsInOrder(EDataArray<EJournalGoal>* pPool, const uint32_t* pIds, int n,
                  ETypedPtrList<false, EJournalGoal*>* pList) {
  for (int i = 0; i < n; ++i) {
    EJournalGoal* pGoal = pIds[i] && pPool ? pPool->ElementTryToGet(pIds[i]) : nullptr;
    if (!pGoal) continue;
    pList->AddTail(pGoal);
    GoalsInOrder(pGoal->m_pSubGoals, pGoal->m_aSubGoalIds, EJournalGoal::kMAX_SUBGOALS, pList);
  }
}

// Adds the pool's used elements to the counts of their sub-goal pools. GetHighestUsed is an index,
// hence the <=, and elements with a zero m_id are skipped as free.
int CountGoals(EDataArray<EJournalGoal>* pPool) {
  if (!pPool) return 0;
  int n = pPool->GetNumUsed();
  for (int i = 0; i <= pPool->GetHighestUsed(); ++i)
    if ((*pPool)[i].m_id) n += CountGoals((*pPool)[i].m_pSubGoals);
  return n;
}

}  // namespace

void EGoalSheet::GetAllGoals(ETypedPtrList<false, EJournalGoal*>* pList) {
  if (pList) GoalsInOrder(m_pRoots, m_aRootIds, kMAX_ROOTS, pList);
}

int EGoalSheet::GetNumGoals() { return CountGoals(m_pRoots); }

// m_iLineCounter is the total from the last drawing. With three lines more than kLINES_SHOWN,
// m_iFirstLine stops at 3, so the last line sits at the bottom of the window.
void EGoalSheet::IncrementMenuSelectionRow() {
  if (m_iLineCounter > kLINES_SHOWN && m_iFirstLine < m_iLineCounter - kLINES_SHOWN) {
    ++m_iFirstLine;
    m_iEndLine = m_iFirstLine + kLINES_SHOWN;
  }
}

void EGoalSheet::DecrementMenuSelectionRow() {
  if (m_iFirstLine > 0) {
    --m_iFirstLine;
    m_iEndLine = m_iFirstLine + kLINES_SHOWN;
  }
}

// The values 0 and 1 are those that RenderMenu gives to the hit boxes of the lower and upper
// arrows.
void EGoalSheet::ItemSelected() {
  if (m_iMouseOverItem == 0)
    IncrementMenuSelectionRow();
  else if (m_iMouseOverItem == 1)
    DecrementMenuSelectionRow();
}

// ---------------------------------------------------------------------------
// Drawing

void EGoalSheet::RenderMenu() {
  if (!AppText() || !m_pPage) return;
  EFont* pFont = AppText()->GetFont((unsigned)AppText()->m_iZolFont);
  if (!pFont) return;
  const float s = m_pPage->GetScale();
  const EVec2 P = m_pPage->GetCurrentPos();
  float x0 = P.x + 118.0f * s;
  float y = P.y + 70.0f * s + 22.0f * s;
  const EVec2 T = ELanguageInfo::GetGoalSheetTitleTextScale() * s;
  const EVec2 O = ELanguageInfo::GetGoalSheetTitleTextOffset();
  const EVec4 vColour = GoalRgb(9, 80, 66), vShadow(0.0f, 0.0f, 0.0f, 1.0f);
  char szTitle[255];
  GoalCopy(szTitle, sizeof(szTitle), AppText()->LookupLocalizedString("/GLZD317TO/"));
  const float w = pFont->DisplayText2(x0 - O.x, y + O.y, szTitle, 0, &vColour, &vShadow, &T, 52);
  m_pPage->DrawCurvedUnderline(
      EVec2(x0 + 27.0f - O.x / 2.0f, m_pPage->CurvedUnderlineY(pFont, szTitle, y + O.y, T.y)), w, 52, nullptr);

  // Both counters start from zero on each drawing because the recursion below adds to them; the
  // arrow tests further down need the finished line total.
  m_iGoalsDrawn = 0;
  m_iLineCounter = 0;
  y += 15.0f * s;
  displayGoalTextRecurse(m_pRoots, m_aRootIds, kMAX_ROOTS, pFont, vColour, vShadow, T, &x0, &y, 0, EVec2(x0, y),
                         true);

  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  // The time is divided by 70, so one full bob of 2 pi lasts about 440 ms. The time then returns
  // to 0, also on the path that draws no arrows.
  m_fBobTime += AppClock()->GetRealDeltaTimeMS();
  const float a = m_fBobTime / 70.0f;
  if (!pSprites || !m_hArrowTexture) {
    if (a >= 2.0f * 3.14159265f) m_fBobTime = 0.0f;
    return;
  }
  const EVec4 vArrow = GoalRgb(255, 72, 0);
  const EVec2 vArrowScale(0.65f * s, 0.6f * s), vZero(0.0f, 0.0f);
  // Lines remain below the window, so the arrow for scrolling down is drawn and its box
  // registered; the test on m_iFirstLine does the same for scrolling up.
  if (m_iEndLine < m_iLineCounter) {
    EBox2 box;
    pSprites->AddSprite(m_hArrowTexture, P.x + 270.0f * s, P.y + 410.0f * s + 1.3f * cosf(a), 52, cg_TexFrameFlipY,
                        &vArrow, &vZero, &vArrowScale, -90.0f, nullptr, 0, 0, &box);
    EMenuBox hit(&m_iMouseOverItem, 0, false, true, nullptr);
    hit.m_Box = box;
    GetMenuHitBoxes().AddData(hit);
  }
  if (m_iFirstLine > 0) {
    EBox2 box;
    pSprites->AddSprite(m_hArrowTexture, P.x + 350.0f * s, P.y + 387.0f * s + 1.3f * sinf(a), 52, cg_TexFrameFlipY,
                        &vArrow, &vZero, &vArrowScale, 90.0f, nullptr, 0, 0, &box);
    EMenuBox hit(&m_iMouseOverItem, 1, false, true, nullptr);
    hit.m_Box = box;
    GetMenuHitBoxes().AddData(hit);
  }
  if (a >= 2.0f * 3.14159265f) m_fBobTime = 0.0f;
}

// Draws one level of the tree and calls itself for each expanded goal. pY is shared by all levels,
// so a goal's next sibling continues below its last sub-goal, while each level indents X by
// another 15 scaled units.
void EGoalSheet::displayGoalTextRecurse(EDataArray<EJournalGoal>* pPool, const uint32_t* pIds, int iCount,
                                        EFont* pFont, const EVec4& vColour, const EVec4& vShadow, const EVec2& vScale,
                                        float* pParentX, float* pY, int iLevel, const EVec2& vAnchor, bool bRoot) {
  if (!pPool) return;
  const float s = m_pPage->GetScale();
  const float X = *pParentX + 15.0f * s;
  E2DLinesManager* pLines = AppManagers()->m_p2DLinesManager;
  for (int i = 0; i < iCount; ++i) {
    EJournalGoal* pGoal = pIds[i] ? pPool->ElementTryToGet(pIds[i]) : nullptr;
    if (!pGoal) continue;
    EArray<EString> lines(kMEMTYPE_UI);
    // The wrap width shrinks as the indent grows: 370 at the roots, 340 at level 2.
    pFont->WordWrap(pGoal->m_szText, 370.0f - 15.0f * (float)iLevel, lines, 0.7f);
    float fLineY = 0.0f;
    bool bFirstDrawn = true;
    for (int j = 0; j < lines.Num(); ++j) {
      const int n = m_iLineCounter;
      // Lines outside the window are still counted, since the total decides how far the list can
      // scroll. Clearing bFirstDrawn here also drops the connecting arrow of a goal whose first
      // line is scrolled off.
      if (n < m_iFirstLine || n >= m_iEndLine) {
        ++m_iLineCounter;
        bFirstDrawn = false;
        continue;
      }
      if (bFirstDrawn && !bRoot) DrawArrowLine(EVec3(*pParentX - 2.0f, vAnchor.y, 0.0f), EVec3(X - 10.0f, *pY + 10.0f, 0.0f));
      *pY += 23.0f * s;
      const float fOffset = j ? 12.0f : 0.0f;
      EMenuBox box(&m_iMouseOverItem, j, false, false, nullptr);
      pFont->DisplayText2(X + fOffset, *pY, *lines[j], 0, &vColour, &vShadow, &vScale, 52, 0.0f, false, nullptr, 0.0f,
                          &box);
      // Remembers where the first line stands, as the start height of the arrows to the sub-goals.
      // It stays 0 when that line is scrolled off, and DrawArrowLine then raises it to 140.
      if (bFirstDrawn) fLineY = *pY;
      if (pGoal->m_bCompleted && pLines) {
        float width = (float)pFont->TextLength(*lines[j]) * vScale.x;
        if ((*lines[j])[0] == '-') width -= 12.0f;
        pLines->DrawLine(EVec2(X + 12.0f, *pY - 7.0f * s), EVec2(X + 12.0f + width, *pY - 7.0f * s), 0.2f * s,
                         vColour, 53);
      }
      bFirstDrawn = false;
      ++m_iLineCounter;
    }
    ++m_iGoalsDrawn;
    if (pGoal->m_pSubGoals && pGoal->m_pSubGoals->GetNumUsed() && pGoal->m_bExpanded) {
      *pY += 3.0f * s;
      float fParentX = X;
      displayGoalTextRecurse(pGoal->m_pSubGoals, pGoal->m_aSubGoalIds, EJournalGoal::kMAX_SUBGOALS, pFont, vColour,
                             vShadow, vScale, &fParentX, pY, iLevel + 1, EVec2(*pParentX, fLineY), false);
    }
  }
}

// Draws a curve that bulges to the left from the parent's line down to the sub-goal, then two
// strokes for the arrow head. The bulge grows with the height: h = 100 gives k = 1 and w = 30, so
// the middle point lies 21 left of the start.
void EGoalSheet::DrawArrowLine(const EVec3& vFrom, const EVec3& vTo) {
  E2DLinesManager* pLines = AppManagers() ? AppManagers()->m_p2DLinesManager : nullptr;
  if (!pLines || !m_pPage) return;
  const float s = m_pPage->GetScale();
  const EVec4 vColour = GoalRgb(13, 220, 57);
  const float fromY = vFrom.y < 140.0f ? 140.0f : vFrom.y;
  const float x1 = vFrom.x - 18.0f * s, y1 = fromY - 13.0f * s, x2 = vTo.x - 15.0f;
  float h = (vTo.y - 9.0f) - y1;
  // The minimum keeps the curve open when both ends are almost level; h = 25 gives k = 0.25.
  if (h < 25.0f) h = 25.0f;
  const float k = h / 100.0f;
  const float yEnd = y1 + h * s;
  const float w = 30.0f * k;
  const EVec3 points[7] = {EVec3(x1 + 10.0f * s, y1 - 5.0f * s, 0.0f), EVec3(x1, y1, 0.0f),
                           EVec3(x1 - 0.55f * w, y1 + 0.25f * h, 0.0f), EVec3(x1 - 0.7f * w, y1 + 0.5f * h, 0.0f),
                           EVec3(x1 - 0.4f * w, y1 + 0.75f * h, 0.0f), EVec3(x2, yEnd, 0.0f),
                           EVec3(x2 + 10.0f * s, yEnd, 0.0f)};
  pLines->DrawCurve(points, 7, 20, 0.3f * s, vColour, 56);
  const EVec2 E(points[6].x, points[6].y);
  // From a height of 50 on the curve gets the larger head; shorter curves get thinner strokes set
  // closer to the end.
  if (k >= 0.5f) {
    pLines->DrawLine(E + EVec2(-4.0f * s, -10.0f * s), E + EVec2(2.0f * s, 12.0f * s), 0.3f * s, vColour, 56);
    pLines->DrawLine(E + EVec2(-15.0f * s, 9.0f * s), E + EVec2(4.0f * s, 12.0f * s), 0.3f * s, vColour, 56);
  } else {
    pLines->DrawLine(E + EVec2(-2.0f * s, -3.0f * s), E + EVec2(2.0f * s, 12.0f * s), 0.28f * s, vColour, 56);
    pLines->DrawLine(E + EVec2(-12.0f * s, 18.0f * s), E + EVec2(4.0f * s, 12.0f * s), 0.28f * s, vColour, 56);
  }
}

// Replaces each /{name}/ by that integer from the player's script table: with Kills at 3, "Kills:
// /{Kills}/" becomes "Kills: 3". Without a player or script object the number is 0. The text is
// rewritten in place, so the buffer must hold at least 256 bytes.
void FormatStringToScriptStats(char* szText) {
  if (!szText || !strstr(szText, "/{")) return;
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  EScriptObject* pObject = pPlayer ? pPlayer->GetScriptObject() : nullptr;
  std::string out;
  const char* p = szText;
  for (;;) {
    const char* open = strstr(p, "/{");
    if (!open) break;
    const char* close = strstr(open + 2, "}/");
    // An opening mark without its closing mark ends the search, and the rest is copied as it
    // stands.
    if (!close) break;
    out.append(p, (size_t)(open - p));
    const std::string name(open + 2, (size_t)(close - open - 2));
    int v = 0;
    if (pObject) pObject->GetTableValue(name.c_str(), v);
    out += std::to_string(v);
    // The search goes on behind the closing mark, so inserted numbers are not scanned again.
    p = close + 2;
  }
  out += p;
  snprintf(szText, 256, "%s", out.c_str());
}
