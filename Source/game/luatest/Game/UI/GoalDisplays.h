// The goal read-outs of the HUD and the journal icon that collected items
// fly into. They show nothing yet: the HUD owner drives them.
#pragma once

class EVec2;

// The journal icon with the items flying into it.
class EJournalDisplay {
public:
  void UnloadLevel() {}
  void Render() {}
  // Fades the icon in over fFadeMs and holds it fHoldMs.
  void ShowJournalIcon(float fFadeMs, float fHoldMs) {
    (void)fFadeMs;
    (void)fHoldMs;
  }
  void AddCollectible(const char* szText, unsigned hTexture, const EVec2& vStart, const EVec2& vScale, float fTime) {
    (void)szText;
    (void)hTexture;
    (void)vStart;
    (void)vScale;
    (void)fTime;
  }
};

// The read-out of a goal just added.
class ENewGoalDisplay {
public:
  void Startup() {}
  void AddGoal(const char* szText) { (void)szText; }
  void ClearGoal() {}
  void Render() {}
  bool IsDone() const { return true; }
};

// The struck-through read-out of a goal just completed.
class ECompletedGoalDisplay {
public:
  void Startup() {}
  void AddGoal(const char* szText) { (void)szText; }
  void ClearGoal() {}
  void Render() {}
  bool IsDone() const { return true; }
};
