// The application's sound as the engine's subsystems drive it: the sound
// banks of a level, the delayed start of the music and the ambient
// effects, where the listener stands and looks, and the skipped dialogue
// line. GameApp derives from it and runs the sound manager.
#pragma once

class EAppSound {
public:
  // Registers the wave and sound banks that belong to the level (with
  // bBySubstring: whose names contain it), handing bLoad to the manager.
  virtual void LoadSoundData(const char* szLevel, bool bLoad, bool bBySubstring) = 0;
  // Hold the music and the ambient effects until the delayed start runs out.
  virtual void SetDelayedStartMusic() = 0;
  virtual void SetDelayedStartAmbFx() = 0;
  // Where the listener stands and looks: at the camera while these are set
  // (both at start), else at the player.
  void SetSoundCameraRelative(bool bPosition, bool bOrientation) {
    m_bSoundPositionFromCamera = bPosition;
    m_bSoundOrientationFromCamera = bOrientation;
  }

  bool m_bSoundPositionFromCamera = true;
  bool m_bSoundOrientationFromCamera = true;
  // A press of A cleared the said lines this frame.
  bool m_bDialogSkipped = false;

protected:
  ~EAppSound() = default;
};

// The running application's sound; null while there is no application.
// Kept by the assignment of gGameApp (Game/GameApp.h); read inline, as the
// engine reaches it in its inner loops.
extern EAppSound* g_pAppSound;
inline EAppSound* AppSound() { return g_pAppSound; }
