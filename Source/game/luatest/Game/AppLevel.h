// The application's level and run state as the engine's subsystems read it:
// the preferences, the start-up and level load state, the level's names,
// the language and the quit request. GameApp derives from it.
#pragma once

#include "Game/Prefs.h"
#include "UnixMain/UnixMain.h"

class EAppLevel {
public:
  EPrefs& GetPrefs() { return m_Prefs; }
  bool StartUpComplete() const { return m_bStartUpComplete; }
  bool LevelLoaded() const { return m_bLevelLoaded; }
  bool LevelUnloading() const { return m_bLevelUnloading; }
  // 3 once a level has loaded completely and runs.
  int GetLevelLoadedState() const { return m_iLevelLoadedState; }
  const char* GetFullCurrentLevelName() const { return m_szFullCurrentLevelName; }
  const char* GetCurrentLevelName() const { return m_szCurrentLevelName; }
  EGameLanguage GetLanguage() const { return m_eLanguage; }
  const char* GetLanguageString() const { return m_szLanguage; }
  // The name of the language ("English", ...).
  static const char* GetLanguageString(EGameLanguage language);
  // A figment on a spline, registered by the scene reader while a level loads.
  virtual void RegisterSplineFigment(const char* szData) = 0;

  EPrefs m_Prefs;
  bool m_bQuit = false;
  bool m_bStartUpComplete = false;
  bool m_bLevelLoaded = false;
  bool m_bLevelUnloading = false;
  int m_iLevelLoadedState = 0;
  char m_szFullCurrentLevelName[300] = "";
  char m_szCurrentLevelName[300] = "";
  EGameLanguage m_eLanguage = kLANGUAGE_English;
  char m_szLanguage[26] = "";

protected:
  ~EAppLevel() = default;
};

// The running application's level state; null while there is no application.
EAppLevel* AppLevel();
