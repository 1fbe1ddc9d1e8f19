// The models of the selection bubble's radial menus: a list of entries
// around a centre, the highlighted entry and the one before it, and the
// clocks of the opening and highlight animations. A stick angle (hundredths
// of a degree clockwise from straight up, -1 at rest) picks one of eight
// spokes. The layouts draw nothing; the bubble handler draws from them.
#pragma once

#include "TWMath/Curve.h"
#include "TWMath/Vector.h"
#include "TWUtil/List.h"

class EMeshEntity;

enum LayoutState {
  kLAYOUT_OPENING = 0,
  kLAYOUT_ACTIVE = 1,
  kLAYOUT_CLOSED = 2,
  kLAYOUT_CLOSING = 3,
};

class EBubbleLayout {
public:
  EBubbleLayout() = default;
  virtual ~EBubbleLayout();
  EBubbleLayout(const EBubbleLayout&) = delete;
  EBubbleLayout& operator=(const EBubbleLayout&) = delete;

  virtual void InitLayout() = 0;
  // One frame of fMs milliseconds with the stick angle and the two
  // wheel-switch inputs; true when the highlight moved.
  virtual bool UpdateLayout(int iAngle, float fMs, bool bPrevWheel, bool bNextWheel) = 0;
  virtual void DrawLayout(bool bDraw) = 0;
  virtual void SetState(LayoutState eState) = 0;
  virtual LayoutState GetState() = 0;
  // Both store the index, pulled back to count - 1 when past the end.
  virtual void SetLastSelectedItem(int i);
  virtual void SetSelectedItem(int i);
  virtual float GetTransition() const { return 1.0f; }

  bool IsActive() { return GetState() == kLAYOUT_ACTIVE; }
  // The entry at i; null for -1, an index past the list or an empty spoke.
  EMeshEntity* GetEntity(int i) const;
  EMeshEntity* GetSelectedItem() const { return GetEntity(m_nSelected); }
  EMeshEntity* GetLastSelectedItem() const { return GetEntity(m_nLastSelected); }
  int GetSelectedIndex() const { return m_nSelected; }
  int GetLastSelectedIndex() const { return m_nLastSelected; }
  // Empties the list (the entities are not the layout's).
  void ClearEntities() { m_Entities.RemoveAll(); }

  EList<EMeshEntity*> m_Entities;
  int m_nCount = 0;
  int m_nSelected = 0;
  int m_nLastSelected = 0;
  LayoutState m_eLayoutState = kLAYOUT_CLOSED;
  // Opening scale: 0 when closed, rising to 1 with a damped overshoot.
  float m_fScale = 0.0f;
  float m_fScaleTarget = 1.0f;
};

// One wheel of eight spokes.
class EBubbleRadialGrid : public EBubbleLayout {
public:
  EBubbleRadialGrid();

  void InitLayout() override;
  bool UpdateLayout(int iAngle, float fMs, bool bPrevWheel, bool bNextWheel) override;
  void DrawLayout(bool) override {}
  void SetState(LayoutState eState) override;
  LayoutState GetState() override { return m_eLayoutState; }
  // Starts the highlight animation of a new selection.
  void InitTransition();
  virtual bool EvaluateControls(int iAngle, bool bPrevWheel, bool bNextWheel);
  // Screen offset of entry i's wheel from the wheel on show.
  virtual EVec3 GetBase(int i);
  virtual float GetTransition() { return m_fPulse; }
  using EBubbleLayout::GetTransition;

  // The spoke (0..7) that an angle points at.
  static int SpokeFromAngle(int iAngle);
  // The wobble added to a clock of c milliseconds after an opening or a
  // highlight change: period 400 ms, dying out over 600 ms.
  static float DampedOvershoot(float c);

  float m_fSelectClock = 100.0f;
  float m_fSelectPulse = 1.0f;
  float m_fSelectGrow = 1.0f;
  float m_fOpenClock = 0.0f;
  EInterpolator m_PulseInterp;
  EInterpolator m_GrowInterp;
  float m_fPulse = 1.0f;
  int m_nFirstSpoke = 0;
  int m_nLastSpoke = -1;
  // Only spokes holding an entity can be highlighted.
  bool m_bNeedEntity = true;
};

// A list longer than eight entries split into wheels that the player pages
// through with the two switch inputs.
class EBubbleMultiRadialGrid : public EBubbleRadialGrid {
public:
  // Wheel ends kept: 128 entries fill sixteen wheels; entries past the
  // last wheel that fits cannot be reached.
  enum { kMAX_WHEELS = 16 };

  EBubbleMultiRadialGrid();

  void SetSelectedItem(int i) override;
  bool EvaluateControls(int iAngle, bool bPrevWheel, bool bNextWheel) override;
  EVec3 GetBase(int i) override;

  // Splits the list: a popper wheel ending at iPopperEnd (-1 none), the
  // ordinary wheels, and an emotional-baggage wheel from iEmoStart (-1
  // none) to the end.
  void GroupEntities(int iPopperEnd, int iEmoStart);
  void SetCurrentWheel(int iWheel);
  void SetCurrentSpoke(int iSpoke);
  int GetCurrentWheel() const { return m_nCurrentWheel; }
  int GetCurrentSpoke() const { return m_nCurrentSpoke; }
  int GetNumWheels() const { return m_nNumWheels; }
  int GetWheelEnd(int iWheel) const { return m_anWheelEnd[iWheel]; }
  bool OnLastWheel() const { return m_nCurrentWheel == m_nNumWheels - 1; }
  void ForceTriggerHeld(bool bHeld) { m_bTriggerHeld = bHeld; }
  bool IsTriggerHeld() const { return m_bTriggerHeld; }
  bool HasPopperWheel() const { return m_bHasPopperWheel; }
  bool HasEmoWheel() const { return m_bHasEmoWheel; }
  // The labels beside the wheel, null for none.
  const char* GetLeftText() const;
  const char* GetRightText() const;

private:
  int WheelFirst(int iWheel) const { return iWheel == 0 ? 0 : m_anWheelEnd[iWheel - 1] + 1; }
  int WheelOfEntry(int i) const;
  void AddWheel(int iEnd);
  void ReopenWheel() {
    m_fScale = 0.0f;
    m_fOpenClock = 0.0f;
  }

  bool m_bTriggerHeld = false;
  bool m_bHasPopperWheel = false;
  bool m_bHasEmoWheel = false;
  int m_nCurrentWheel = 0;
  int m_nCurrentSpoke = 0;
  int m_nNumWheels = 0;
  int m_anWheelEnd[kMAX_WHEELS] = {};
};
