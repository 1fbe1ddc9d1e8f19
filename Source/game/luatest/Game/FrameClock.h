// The frame's clock: the frame number, the simulated and real time of the
// frame and of the run, and the run's named timers. The application owns it
// (GameApp derives from it) and advances it once a frame.
#pragma once

#include "TWUtil/Timing.h"

class EFrameClock {
public:
  float GetRealDeltaTime() const { return m_fRealDeltaTime; }
  float GetRealDeltaTimeMS() const { return m_fRealDeltaTime * 1000.0f; }
  float GetSimDeltaTime() const { return m_fSimDeltaTime; }
  float GetSimDeltaTimeMS() const { return m_fSimDeltaTime * 1000.0f; }
  double GetSimElapsedTime() const { return m_dSimElapsedTime; }
  double GetSimElapsedTimeMS() const { return m_dSimElapsedTime * 1000.0; }
  double GetRealElapsedTime() const { return m_dRealElapsedTime; }
  double GetRealElapsedTimeMS() const { return m_dRealElapsedTime * 1000.0; }
  void SetSimElapsedTime(double dTime) { m_dSimElapsedTime = dTime; }

  int m_iFrameCount = 0;
  float m_fSimDeltaTime = 0.0f;
  float m_fRealDeltaTime = 0.0f;
  double m_dSimElapsedTime = 0.0;
  double m_dRealElapsedTime = 0.0;
  // The run's named timers; "Main" times the frame.
  ETiming m_Timing;

protected:
  ~EFrameClock() = default;
};

// The running application's clock; null while there is no application.
// Kept by the assignment of gGameApp (Game/GameApp.h); read inline, as the
// engine reaches it in its inner loops.
extern EFrameClock* g_pAppClock;
inline EFrameClock* AppClock() { return g_pAppClock; }
