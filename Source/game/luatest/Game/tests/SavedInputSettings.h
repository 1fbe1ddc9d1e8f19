// The input layer's process-wide settings that a test of the menus changes
// (the action bindings, the mouse sensitivity, the pad's dead zone), kept
// once the game has started and put back when the test ends.
#pragma once

#include "DirectX/SDLInput.h"

struct SavedInputSettings {
  PHYSICAL_INPUT m_aBindings[kINPUTMAP_NUMMAPS][kACTION_NUMACTIONS];
  float m_fSensitivity = 0.5f;
  float m_fDeadzone = 0.15f;

  void Save() {
    for (int m = 0; m < kINPUTMAP_NUMMAPS; ++m)
      for (int a = 0; a < kACTION_NUMACTIONS; ++a)
        m_aBindings[m][a] = ZARInput_GetActionBinding((GAME_ACTION)a, (INPUT_MAP)m);
    m_fSensitivity = ZARInput_GetMouseSensitivity();
    m_fDeadzone = ZARInput_GetJoystickDeadzone();
  }
  void Restore() const {
    for (int m = 0; m < kINPUTMAP_NUMMAPS; ++m)
      for (int a = 0; a < kACTION_NUMACTIONS; ++a)
        ZARInput_BindAction((GAME_ACTION)a, m_aBindings[m][a], (INPUT_MAP)m);
    ZARInput_SetMouseSensitivity(m_fSensitivity);
    ZARInput_SetJoystickDeadzone(m_fDeadzone);
  }
};
