// The rumble state of the controller's two motors.
#pragma once

#include "TWMath/Vector.h"

// One rumble motor: its curve over [start, end] of simulated time.
struct ERumbleMotor {
  float m_fStartTime;
  float m_fEndTime;
  float m_fTimeScale;
  EVec2 m_aCurve[4];
  float m_fOutput;
};

struct ERumbleData {
  ERumbleData() {
    for (ERumbleMotor& m : m_aMotors) {
      m.m_fStartTime = m.m_fEndTime = m.m_fTimeScale = m.m_fOutput = 0.0f;
      for (EVec2& v : m.m_aCurve) v = EVec2(0.0f, 0.0f);
    }
  }
  ERumbleMotor m_aMotors[2];
};
