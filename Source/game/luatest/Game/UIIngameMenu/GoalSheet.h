// The journal's goal tab: a tree of goals that level scripts add, complete
// and clear, addressed by ids that encode their place ("U:0.3.1"), drawn as
// a scrolling indented list with connector arrows and struck-through lines.
#pragma once

#include <cstdint>

#include "Game/UIIngameMenu/JournalPropSheet.h"
#include "TWUtil/DataArray.h"
#include "TWUtil/List.h"

class EFont;
class EVec2;
class EVec3;
class EVec4;

// Bits of the goal flags scripts pass; 2 gives root ids the first number 0.
enum GOAL_FLAGS { kGOAL_FLAG_1 = 1, kGOAL_FLAG_2 = 2 };

struct EJournalGoal : public EDataElement {
  enum { kMAX_SUBGOALS = 10, kTEXT_SIZE = 200, kID_SIZE = 150 };
  EJournalGoal();
  ~EJournalGoal();

  EDataArray<EJournalGoal>* m_pSubGoals;
  int m_iNextSubGoal;
  uint32_t m_aSubGoalIds[kMAX_SUBGOALS];
  char m_szText[kTEXT_SIZE];
  bool m_bExpanded;
  bool m_bCompleted;
  char m_szGoalId[kID_SIZE];
};

class EGoalSheet : public EJournalPropSheet {
public:
  enum { kMAX_ROOTS = 20, kLINES_SHOWN = 11, kLAST_ID_SIZE = 255 };

  EGoalSheet();
  ~EGoalSheet() {}

  void RenderMenu() override;
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void Startup(EInGamePage* pPage) override;
  void Shutdown() override;
  void ItemSelected() override;

  // Adds a goal under the parent id (null: a root goal) and answers its id,
  // or the id of the goal in that list with the same text; null when the
  // parent is not found or the list is full.
  const char* JournalAddGoal(const char* szParentId, const char* szTextCode, const char* szSummary, int iFlags);
  void JournalGoalCompleted(const char* szId);
  void JournalClearAllGoals();
  // Every goal in tree order: a goal, its sub-goals, then the next goal.
  void GetAllGoals(ETypedPtrList<false, EJournalGoal*>* pList);
  int GetNumGoals();
  // The goal an id names, null when none.
  EJournalGoal* FindGoal(const char* szId);
  // The connector arrow from a goal to its sub-goal.
  void DrawArrowLine(const EVec3& vFrom, const EVec3& vTo);
  const char* GetLastId() const { return m_szLastId; }

  int m_iMouseOverItem;
  EInGamePage* m_pPage;
  int m_iGoalsDrawn;
  char m_szLastId[kLAST_ID_SIZE];
  EDataArray<EJournalGoal>* m_pRoots;
  int m_iNextRoot;
  uint32_t m_aRootIds[kMAX_ROOTS];
  int m_iLineCounter;
  float m_fBobTime;  // ms
  int m_iFirstLine;
  int m_iEndLine;
  uint32_t m_hArrowTexture;

private:
  // Walks the dot-separated indices after the first number of an id body;
  // answers the last goal found, or null with the failing index in iBad.
  EJournalGoal* walk(const char* szBody, int& iBad, bool& bNoDot);
  void displayGoalTextRecurse(EDataArray<EJournalGoal>* pPool, const uint32_t* pIds, int iCount, EFont* pFont,
                              const EVec4& vColour, const EVec4& vShadow, const EVec2& vScale, float* pParentX,
                              float* pY, int iLevel, const EVec2& vAnchor, bool bRoot);
};

// Replaces each "/{name}/" of the text by the player's integer "name" (0
// when missing); a "/{" without a later "}/" ends the replacing. The result
// is cut to 255 characters.
void FormatStringToScriptStats(char* szText);
