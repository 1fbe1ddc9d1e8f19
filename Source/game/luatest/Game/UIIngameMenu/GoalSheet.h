// The journal's goals sheet: the tree of goals scripts add and complete.
// It keeps no goals yet; the journal page has none until it builds one.
#pragma once

// Flags of a journal goal.
enum GOAL_FLAGS { kGOAL_NONE = 0, kGOAL_FLAG_1 = 1, kGOAL_TOP_LEVEL = 2 };

class EGoalSheet {
public:
  virtual ~EGoalSheet() {}
  // The goal's id, or null when the sheet refuses it.
  virtual const char* JournalAddGoal(char* szParentId, const char* szText, const char* szSummary, GOAL_FLAGS eFlags) {
    (void)szParentId;
    (void)szText;
    (void)szSummary;
    (void)eFlags;
    return nullptr;
  }
  virtual void JournalGoalCompleted(char* szId) { (void)szId; }
  virtual void JournalClearAllGoals() {}
};
