/*
 * Works out which entry of a radial menu is highlighted and how far its animations have run.
 * UpdateLayout advances the opening and highlight clocks, turns them into scales and, once an
 * active layout's highlight has settled, passes the stick to the virtual EvaluateControls. The
 * single wheel takes the spoke number as the entry index, while the paged version adds the first
 * index of the wheel on show. GroupEntities computes the wheel ends from m_nCount, so the count
 * must be set before it runs.
 */
#include "Game/BubbleLayout.h"

#include <cmath>

#include "TWMath/MathGeneral.h"

// ---- Any layout ----

EBubbleLayout::~EBubbleLayout() { m_Entities.RemoveAll(); }

// In an empty list, index 0 or above becomes -1, for which GetEntity returns null. Negative
// indices pass through unchanged.
void EBubbleLayout::SetSelectedItem(int i) { m_nSelected = i >= m_nCount ? m_nCount - 1 : i; }

void EBubbleLayout::SetLastSelectedItem(int i) { m_nLastSelected = i >= m_nCount ? m_nCount - 1 : i; }

EMeshEntity* EBubbleLayout::GetEntity(int i) const {
  if (i < 0) return nullptr;
  POSITION pos = m_Entities.FindIndex((unsigned)i);
  return pos ? m_Entities.GetAt(pos) : nullptr;
}

// ---- One wheel ----

EBubbleRadialGrid::EBubbleRadialGrid() {
  m_PulseInterp.Init(0.0f, 0.0f);
  m_GrowInterp.Init(0.0f, 0.0f);
  m_nCount = 0;
  m_bNeedEntity = true;
}

int EBubbleRadialGrid::SpokeFromAngle(int iAngle) {
  // Upper bounds of 45 degree sectors centred on each spoke: 9000 passes 2249 and 6749 and stops
  // at 11249, giving spoke 2. Spoke 0 straddles straight up, so angles above 33749 fall through to
  // the final return of 0.
  static const int kUpper[8] = {2249, 6749, 11249, 15749, 20249, 24749, 29249, 33749};
  for (int i = 0; i < 8; ++i) {
    if (iAngle <= kUpper[i]) return i;
  }
  return 0;
}

float EBubbleRadialGrid::DampedOvershoot(float c) {
  // The 600 ms window holds one and a half periods, so the sine is back at zero when the wobble is
  // cut off and the scale does not jump. At c = 200 the wobble peaks near 0.17.
  if (c <= 100.0f || c >= 700.0f) return 0.0f;
  const float t = c - 100.0f;
  return expf(-t * 5.0f / 600.0f) * 0.4f * sinf(t * 0.0025f * 2.0f * (float)M_PI);
}

void EBubbleRadialGrid::InitLayout() {
  m_fScale = 0.0f;
  m_fOpenClock = 0.0f;
  if (m_bNeedEntity) m_nCount = m_Entities.GetCount();
  m_eLayoutState = kLAYOUT_CLOSED;
  m_fSelectPulse = m_fSelectGrow = m_fPulse = 1.0f;
  // A clock of 100 already counts as settled, so the first active update can read the stick.
  m_fSelectClock = 100.0f;
  m_PulseInterp.Init(0.0f, 0.0f);
  m_GrowInterp.Init(0.0f, 0.0f);
  m_nFirstSpoke = 0;
  m_nLastSpoke = m_nCount - 1;
}

void EBubbleRadialGrid::InitTransition() {
  // The grow curve also drives the opening scale. Zeroing the clock below shuts out the stick
  // until the pulse settles, at the latest after 100 ms.
  m_GrowInterp.Init(0.5f, 0.5f);
  m_PulseInterp.Init(0.25f, 0.0f);
  m_fSelectPulse = m_fSelectClock = m_fPulse = m_fSelectGrow = 0.0f;
}

void EBubbleRadialGrid::SetState(LayoutState eState) {
  if (eState == kLAYOUT_ACTIVE && m_eLayoutState == kLAYOUT_CLOSED) {
    m_fScale = 0.0f;
    m_fOpenClock = 0.0f;
    m_fScaleTarget = 1.0f;
  } else if (eState == kLAYOUT_CLOSED && m_eLayoutState == kLAYOUT_ACTIVE) {
    m_fScaleTarget = 0.0f;
  }
  m_eLayoutState = eState;
}

bool EBubbleRadialGrid::UpdateLayout(int iAngle, float fMs, bool bPrevWheel, bool bNextWheel) {
  while (m_nSelected >= m_nCount && m_nSelected >= 1) --m_nSelected;
  while (m_nLastSelected >= m_nCount && m_nLastSelected >= 1) --m_nLastSelected;

  m_fOpenClock += fMs;
  // The wobble is zero up to 100 ms, exactly where the pinned curve ends, so the two parts follow
  // each other.
  m_fScale = m_GrowInterp.GetPosition(PIN(m_fOpenClock / 100.0f, 0.0f, 1.0f)) + DampedOvershoot(m_fOpenClock);

  m_fSelectClock += fMs;
  const float u = PIN(m_fSelectClock / 100.0f, 0.0f, 1.0f);
  m_fPulse = m_PulseInterp.GetPosition(u);
  m_fSelectGrow = m_GrowInterp.GetPosition(u);
  // The curve's end may come out a rounding step below 1.
  const bool bSettled = m_fPulse >= 1.0f || u >= 1.0f;
  if (bSettled) {
    m_fSelectPulse = m_fPulse = 1.0f;
  } else {
    if (m_fPulse > 1.0f) m_fPulse = 1.0f;
    m_fSelectPulse = m_fPulse;
  }
  // Added after the clamp, so m_fSelectPulse may swing past 1 while m_fPulse, which GetTransition
  // returns, does not.
  m_fSelectPulse += DampedOvershoot(m_fSelectClock);

  if (m_eLayoutState == kLAYOUT_ACTIVE && bSettled && m_nCount > 0)
    return EvaluateControls(iAngle, bPrevWheel, bNextWheel);
  return false;
}

bool EBubbleRadialGrid::EvaluateControls(int iAngle, bool, bool) {
  if (iAngle == -1) return false;
  // A negative angle other than -1 resolves to the current selection and so changes nothing.
  const int iSpoke = iAngle < 0 ? m_nSelected : SpokeFromAngle(iAngle);
  if (iSpoke >= m_nCount) return false;
  if (iSpoke != m_nSelected && (!m_bNeedEntity || GetEntity(iSpoke))) {
    m_nLastSelected = m_nSelected;
    InitTransition();
    m_nSelected = iSpoke;
    return true;
  }
  return false;
}

EVec3 EBubbleRadialGrid::GetBase(int) { return EVec3(0.0f, 0.0f, 0.0f); }

// ---- Several wheels ----

EBubbleMultiRadialGrid::EBubbleMultiRadialGrid() {
  m_bTriggerHeld = false;
  m_nCurrentWheel = 0;
  m_nCurrentSpoke = 0;
  m_nNumWheels = 0;
}

void EBubbleMultiRadialGrid::AddWheel(int iEnd) {
  // Ends beyond the array's capacity are dropped without notice.
  if (m_nNumWheels < kMAX_WHEELS) m_anWheelEnd[m_nNumWheels++] = iEnd;
}

void EBubbleMultiRadialGrid::GroupEntities(int iPopperEnd, int iEmoStart) {
  m_nNumWheels = 0;
  m_bHasPopperWheel = iPopperEnd >= 0;
  if (m_bHasPopperWheel) AddWheel(iPopperEnd);
  const int iLastOf = iEmoStart < 0 ? m_nCount - 1 : iEmoStart - 1;
  // Rounds up to whole wheels of eight. With no popper wheel and 20 entries, (20 + 1 + 6) / 8
  // gives 3 wheels, ending at 7, 15 and 19.
  const int nWheels = ((iEmoStart < 0 ? m_nCount : iEmoStart) - iPopperEnd + 6) / 8;
  for (int k = 0; k < nWheels; ++k) {
    const int iPrevEnd = m_nNumWheels > 0 ? m_anWheelEnd[m_nNumWheels - 1] : -1;
    AddWheel(iPrevEnd + 8 < iLastOf ? iPrevEnd + 8 : iLastOf);
  }
  m_bHasEmoWheel = iEmoStart >= 0;
  if (m_bHasEmoWheel) AddWheel(m_nCount - 1);

  // The menu opens on the first ordinary wheel, past the poppers, unless there is no ordinary
  // wheel to show.
  if (!m_bHasPopperWheel || m_nNumWheels < 2 || (m_bHasEmoWheel && m_nNumWheels < 3)) {
    m_nCurrentWheel = 0;
    m_nFirstSpoke = 0;
    m_nLastSpoke = m_nNumWheels > 0 ? m_anWheelEnd[0] : -1;
    m_nSelected = 0;
  } else {
    m_nCurrentWheel = 1;
    m_nFirstSpoke = m_anWheelEnd[0] + 1;
    m_nLastSpoke = m_anWheelEnd[1];
    m_nSelected = m_nFirstSpoke;
  }
}

int EBubbleMultiRadialGrid::WheelOfEntry(int i) const {
  // Ends ascend, so the first one at or past i belongs to its wheel.
  for (int w = 0; w < m_nNumWheels; ++w) {
    if (m_anWheelEnd[w] >= i) return w;
  }
  return m_nNumWheels > 0 ? m_nNumWheels - 1 : 0;
}

void EBubbleMultiRadialGrid::SetSelectedItem(int i) {
  m_nSelected = i >= m_nCount ? m_nCount - 1 : i;
  SetCurrentWheel(WheelOfEntry(m_nSelected));
  // Treats the switch inputs as already held, so one that is down now pages nothing until both are
  // released.
  m_bTriggerHeld = true;
}

void EBubbleMultiRadialGrid::SetCurrentWheel(int iWheel) {
  if (iWheel >= m_nNumWheels) iWheel = m_nNumWheels - 1;
  if (iWheel < 0) iWheel = 0;
  m_nCurrentWheel = iWheel;
  if (m_nNumWheels > 0) {
    m_nFirstSpoke = WheelFirst(iWheel);
    m_nLastSpoke = m_anWheelEnd[iWheel];
  }
}

void EBubbleMultiRadialGrid::SetCurrentSpoke(int iSpoke) { m_nCurrentSpoke = PIN(iSpoke, 0, 7); }

bool EBubbleMultiRadialGrid::EvaluateControls(int iAngle, bool bPrevWheel, bool bNextWheel) {
  if (m_nNumWheels == 0) return false;
  int iFirst = WheelFirst(m_nCurrentWheel);
  int iLast = m_anWheelEnd[m_nCurrentWheel];
  if (bNextWheel && !m_bTriggerHeld) {
    m_bTriggerHeld = true;
    if (!OnLastWheel()) {
      ReopenWheel();
      ++m_nCurrentWheel;
      iFirst = WheelFirst(m_nCurrentWheel);
      iLast = m_anWheelEnd[m_nCurrentWheel];
      if (m_nCurrentSpoke > iLast - iFirst) m_nCurrentSpoke = iLast - iFirst;
    }
  } else if (bPrevWheel && !m_bTriggerHeld) {
    m_bTriggerHeld = true;
    if (m_nCurrentWheel > 0) {
      ReopenWheel();
      --m_nCurrentWheel;
      iFirst = WheelFirst(m_nCurrentWheel);
      iLast = m_anWheelEnd[m_nCurrentWheel];
    }
  } else if (!bPrevWheel && !bNextWheel) {
    m_bTriggerHeld = false;
  }

  const bool bSwitchHeld = bPrevWheel || bNextWheel;
  int iSpoke = iAngle < 0 ? m_nCurrentSpoke : SpokeFromAngle(iAngle);
  // Pointing past the end of a short wheel keeps the old spoke, but while a switch input is down
  // it lands on the last entry, so paging onto a shorter wheel still selects something.
  if (iSpoke > iLast - iFirst) iSpoke = bSwitchHeld ? iLast - iFirst : m_nCurrentSpoke;
  m_nCurrentSpoke = iSpoke;

  // With the stick at rest, paging still moves the highlight: spoke 2 goes from entry 10 to 18
  // when the wheel starting at 8 gives way to the one starting at 16.
  if ((iAngle == -1 && !bSwitchHeld) || iFirst + iSpoke >= m_nCount || iFirst + iSpoke == m_nSelected) return false;
  m_nLastSelected = m_nSelected;
  InitTransition();
  m_nSelected = iFirst + iSpoke;
  m_nFirstSpoke = iFirst;
  m_nLastSpoke = iLast;
  return true;
}

EVec3 EBubbleMultiRadialGrid::GetBase(int i) {
  // With wheel 1 on show, an entry of wheel 2 gets (1 - 2) * -120 = 120, to the right.
  return EVec3((float)(m_nCurrentWheel - WheelOfEntry(i)) * -120.0f, 0.0f, 0.0f);
}

const char* EBubbleMultiRadialGrid::GetLeftText() const {
  if (m_nCurrentWheel == 0) return nullptr;
  if (m_nCurrentWheel == 1 && m_bHasPopperWheel) return "Poppers";
  if (OnLastWheel() && m_bHasEmoWheel) return "Items";
  return "More\nItems";
}

const char* EBubbleMultiRadialGrid::GetRightText() const {
  if (OnLastWheel()) return "Powers";
  // Tested before the popper case, so a list of just poppers and emo tags is labelled correctly
  // from wheel 0.
  if (m_bHasEmoWheel && m_nCurrentWheel == m_nNumWheels - 2) return "Emo Tags";
  if (m_nCurrentWheel == 0 && m_bHasPopperWheel) return "Items";
  return "More\nItems";
}
