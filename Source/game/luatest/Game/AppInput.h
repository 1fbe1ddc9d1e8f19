// The player's input as the engine's subsystems read it: the frame's pad,
// keyboard and pointer state, the rumble motors, and the skip requests of
// movies and blocking screens. GameApp derives from it and reads the
// devices.
#pragma once

#include "DirectX/SDLInput.h"
#include "Game/RumbleData.h"
#include "TWMath/Vector.h"

class EAppInput {
public:
  // The pointer's position, and moving it.
  virtual EVec2* GetMousePoint() = 0;
  virtual void SetMousePoint(EVec2 point) = 0;
  // Where the pointer was before the frame's motion; the current point where
  // the platform keeps no earlier one.
  virtual EVec2 GetLastMousePoint() { return *GetMousePoint(); }
  // Lets both motors run down to nothing over the next 2 seconds.
  virtual void KillRumble() = 0;
  // Reads input between the frames of a movie or a blocking screen; true
  // when the player asked to skip.
  virtual bool RendererInputCallback() = 0;
  // The last key the platform saw pressed.
  int GetLastKeyPress() const { return m_iLastKeyPress; }

  // The frame's input, and the debug pad's.
  Input m_Input;
  Input m_DebugInput;
  ERumbleData m_Rumble;
  int m_iLastKeyPress = 0;
  bool m_bSkipRequested = false;  // the player asked to skip a movie or screen
  bool m_bMovieSkipped = false;   // set by the movies' skip callbacks

protected:
  ~EAppInput() = default;
};

// The running application's input; null while there is no application.
// Kept by the assignment of gGameApp (Game/GameApp.h); read inline, as the
// engine reaches it in its inner loops.
extern EAppInput* g_pAppInput;
inline EAppInput* AppInput() { return g_pAppInput; }
