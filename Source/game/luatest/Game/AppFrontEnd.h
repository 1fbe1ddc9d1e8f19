// The front end as the engine's subsystems reach it: full-screen movies and
// their volume, the attract mode's idle timers that menus and movies
// restart, the menus' pointer texture and in-game menu request, and the
// switch that keeps the frame from being presented. GameApp derives from
// it and plays the movies.
#pragma once

#include <cstdint>

class EAppFrontEnd {
public:
  // Full-screen movies. The skip callback is asked once per shown frame;
  // the third and fifth arguments are unused.
  typedef bool (*VideoSkipCallback)();
  virtual bool PlayVideo(const char* szName, VideoSkipCallback pfnSkip, bool bUnused, float fVolumeScale,
                         uint32_t dwUnused, bool bRunSoundManager) = 0;
  virtual bool PlayVideoFromMemory(const void* pData, VideoSkipCallback pfnSkip, bool bUnused, float fVolumeScale,
                                   uint32_t dwUnused, bool bRunSoundManager) = 0;
  void SetVideoVolume(int iVolume) { m_iVideoVolume = iVolume; }
  // Called with each shown frame's step in milliseconds while a movie plays.
  void SetVideoCallback(void (*pfnCallback)(float)) { m_pfnVideoCallback = pfnCallback; }
  // The attract-mode idle time-out, in milliseconds.
  float GetDemoTimeout() const { return m_fDemoTimeout; }

  int m_iVideoVolume = 32768;  // 0..65535, times the master volume for a movie's sound
  void (*m_pfnVideoCallback)(float) = nullptr;
  float m_fDemoTimeout = 0.0f;
  float m_fDemoTimer = 0.0f;     // ms
  float m_fMenuIdleTime = 0.0f;  // ms
  unsigned m_hCursorTexture = 0;
  bool m_bShowInGameMenuRequest = false;
  bool m_bSkipSwap = false;  // this frame is not presented

protected:
  ~EAppFrontEnd() = default;
};

// The running application's front end; null while there is no application.
// Kept by the assignment of gGameApp (Game/GameApp.h); read inline, as the
// engine reaches it in its inner loops.
extern EAppFrontEnd* g_pAppFrontEnd;
inline EAppFrontEnd* AppFrontEnd() { return g_pAppFrontEnd; }
