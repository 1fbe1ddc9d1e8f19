// The base of every menu page, the mouse hit boxes that pages register while
// they draw, the menus' countdown timers and their fly-in curve.
#pragma once

#include <cstdint>

#include "TWMath/BoundingBox.h"
#include "TWMath/Vector.h"

class Input;

// Four countdown timers in milliseconds, counted down together.
class EMenuControlStates {
public:
  EMenuControlStates() : m_afTimers{0.0f, 0.0f, 0.0f, 0.0f} {}
  // Counts every timer down by ms; one that reaches 0 or less is exactly 0.
  void UpdateTimer(float ms) {
    for (float& t : m_afTimers) {
      t -= ms;
      if (t <= 0.0f) t = 0.0f;
    }
  }
  float m_afTimers[4];
};

// A mouse hit box of a selectable item: while the pointer is strictly inside
// m_Box, m_iValue goes to *m_pTarget and the callback runs.
struct EMenuBox {
  EMenuBox() {}
  EMenuBox(int* pTarget, int iValue, bool bFirst, bool bClearOnLeave, bool (*pfnCallback)()) {
    Set(pTarget, iValue, bFirst, bClearOnLeave, pfnCallback);
  }
  ~EMenuBox() {}
  // Everything but the rectangle.
  void Set(int* pTarget, int iValue, bool bFirst, bool bClearOnLeave, bool (*pfnCallback)()) {
    m_pTarget = pTarget;
    m_iValue = iValue;
    m_bFirst = bFirst;
    m_bClearOnLeave = bClearOnLeave;
    m_pfnCallback = pfnCallback;
  }

  EBox2 m_Box = EBox2(EVec2(0.0f, 0.0f), EVec2(0.0f, 0.0f));
  int* m_pTarget = nullptr;
  int m_iValue = 0;
  bool m_bFirst = false;  // kept with the box; lets it register over an open box
  bool m_bClearOnLeave = false;  // a miss writes -1 to the target
  bool (*m_pfnCallback)() = nullptr;
};

// True when the point lies strictly inside the box: an edge is outside.
bool PtInBox(EVec2 pt, EBox2 box);

// The cubic Bezier curve through p0..p3 at t, weights in single precision.
EVec2 Menu_bezier(float t, const EVec2& p0, const EVec2& p1, const EVec2& p2, const EVec2& p3);

class EMenuPage {
public:
  enum { kMAX_NAME = 49 };

  EMenuPage();
  // Owners destroy pages through their own class; a delete through the base
  // is defined as well.
  virtual ~EMenuPage() {}
  EMenuPage(const EMenuPage&) = delete;
  EMenuPage& operator=(const EMenuPage&) = delete;

  virtual void DrawMenu() {}
  virtual void StartUp(EMenuPage* pParent) { m_pParent = pParent; }
  virtual void Shutdown() {}
  virtual void IncrementMenuSelectionRow() {}
  virtual void DecrementMenuSelectionRow() {}
  virtual void IncrementTabSelectionColumn() {}
  virtual void DecrementTabSelectionColumn() {}
  virtual void IncrementMenuSelectionColumn() {}
  virtual void DecrementMenuSelectionColumn() {}
  virtual void ItemSelected() {}
  virtual void ReInit() {}
  // Shows the page in this page's place, activating it first when asked.
  virtual void SetVisiblePage(EMenuPage* pPage, bool bActivate);
  virtual void RenderMenu() {}
  // Does the page's back action and answers the page its parent shows from
  // now on (itself when it stays open, none in the base).
  virtual EMenuPage* GoBack() { return nullptr; }
  // Restarts the text fade and the background fly-in.
  virtual void Activate();
  virtual void ResetMenuSelection() { m_iSelectedRow = 0; }
  virtual void Handle_ControlsInt(Input* pInput);
  virtual bool IsMenuAnimDone() { return m_fAnimProgress == 1.0f; }
  virtual void AcceptSettings() {}

  const char* GetPageName() const { return m_szPageName; }
  // Keeps the first 49 characters.
  void SetPageName(const char* szName);
  EMenuPage* GetCurrentPage() const { return m_pVisiblePage; }
  EMenuPage* GetParentPage() const { return m_pParent; }
  void SetMaxMenuItems(int n) { m_iLastRow = n - 1; }
  bool CanNavigateWithStick() const;
  bool CanNavigateWithTriggers() const { return m_bNavigateWithTriggers; }
  bool AllowPage() const;
  bool IsShowingSaveWarning() const { return m_bSaveWarningShowing; }
  // Once the page has opened: shows the "saving" notice for 800 ms with its
  // action pending (the save page's save).
  void ShowSaveWarning(bool bShow);

  // The graph-paper sheet that flies in (opening) or out along a curve over
  // 300 ms of real time; writes back its place, rotation and far corner and
  // answers the curve parameter. Texture 0 is the HUD's graph paper.
  float RenderGraphPaperBackground(EVec2 vSize, EVec2& vPlace, float& fRotation, EVec2& vCorner, unsigned uLayer,
                                   bool bOpening, bool bCentred, unsigned hTexture, EVec4* pColour);

  EMenuControlStates m_ControlStates;
  char m_szPageName[kMAX_NAME + 1];
  int m_iLastRow;
  EVec2 m_vPosition;
  int m_iSelectedRow;
  unsigned m_hBackgroundTexture;
  bool m_bNavigateWithStick;
  bool m_bNavigateWithTriggers;
  bool m_bActivated;
  EMenuPage* m_pVisiblePage;
  EMenuPage* m_pParent;
  bool m_bAllowPage;
  float m_fAnimProgress;
  int m_iMouseOverIndex;
  float m_fTextFadeTime;        // ms
  float m_fBackgroundAnimTime;  // ms
  float m_fFlipAnimTime;        // ms
  bool m_bAcceptSettingsPending;
  bool m_bSaveWarningShowing;
  float m_fSaveWarningTimeLeft;  // ms
  uint32_t m_iSaveWarningBox;  // all bits set: none
};
