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
  // The key typed this frame (a character code), 0 when none.
  int GetLastKeyPress() const { return m_iLastKeyPress; }
  // A key the platform saw typed. Several can come between two frames when
  // the player types quickly or a frame is slow (the same letter twice, as
  // in "Anna"): the first is this frame's, the others wait and become the
  // following frames' keys, one a frame, in the order typed. A key that
  // types nothing (0) is not kept.
  void NoteKeyPress(int key) {
    if (key == 0) return;
    if (m_iLastKeyPress == 0 && m_nTypedKeys == 0) {
      m_iLastKeyPress = key;
    } else if (m_nTypedKeys < kTYPED_KEYS) {
      m_aiTypedKeys[m_nTypedKeys++] = key;
    }
  }
  // At the end of a frame: the next waiting key becomes the next frame's.
  void NextKeyPress() {
    m_iLastKeyPress = 0;
    if (m_nTypedKeys == 0) return;
    m_iLastKeyPress = m_aiTypedKeys[0];
    for (int i = 1; i < m_nTypedKeys; ++i) m_aiTypedKeys[i - 1] = m_aiTypedKeys[i];
    --m_nTypedKeys;
  }

  // The frame's input, and the debug pad's.
  Input m_Input;
  Input m_DebugInput;
  ERumbleData m_Rumble;
  int m_iLastKeyPress = 0;
  static const int kTYPED_KEYS = 16;
  int m_aiTypedKeys[kTYPED_KEYS] = {};
  int m_nTypedKeys = 0;  // keys typed after this frame's, waiting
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
