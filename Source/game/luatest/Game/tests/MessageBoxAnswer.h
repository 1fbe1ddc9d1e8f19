// Answers the current message box the way the player does: frames of 20 ms
// real time until it has flown in, one frame with the button pressed, and
// then frames until the fly-out has ended.
#pragma once

#include "DirectX/SDLInput.h"
#include "Game/GameApp.h"
#include "Game/UIMessageBox.h"

inline void AnswerCurrentBox(EMessageBoxManager& boxes, GameApp& app, int iButton) {
  const float fSaved = app.m_fRealDeltaTime;
  app.m_fRealDeltaTime = 0.02f;
  Input none;
  for (int i = 0; i < 16; ++i) {
    boxes.Handle_controls(&none);
    boxes.RenderAll();
  }
  Input press;
  press.m_aButtonPressed[iButton] = 1;
  boxes.Handle_controls(&press);
  for (int i = 0; i < 16; ++i) {
    boxes.RenderAll();
    boxes.Handle_controls(&none);
  }
  app.m_fRealDeltaTime = fSaved;
}
