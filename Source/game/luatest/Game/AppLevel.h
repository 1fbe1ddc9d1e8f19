// The application's level and run state as the engine's subsystems read it:
// the preferences, the start-up and level load state, the level's names,
// the language and the quit request, the level requests, sky boxes and
// played time, the asset step's requests and the achievements. GameApp
// derives from it.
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
  // Level requests, served by the frame's global-input step; the start menu
  // request also stops all sound at once.
  virtual void RequestNewLevel(const char* szPath, bool bUnused) = 0;
  virtual void ReturnToStartMenu() = 0;
  // True when the level loader finds the scene of the path: its level pack
  // (when packs are read) or the scene file itself.
  virtual bool LevelSceneExists(const char* szPath) = 0;
  // Hides the loaded state of the level while a menu loads its assets.
  virtual void OverrideIngameLoading(bool bOn) = 0;
  // Drops the cached (static-light) data of the current scene's active domain.
  virtual void InvalidateCachedData() = 0;
  // Sky-box slots: child domains "SkyBox<n>" of "SkyBox".
  virtual bool SetSkyBox(const char* szScenePath, unsigned slot) = 0;
  virtual void SetActiveSkyBox(unsigned slot) = 0;
  // The file pattern of the level list ("*.plb" at start).
  virtual const char* GetLevelFilter() const = 0;
  virtual void SetLevelFilter(const char* szFilter) = 0;
  // Seconds played in this game: the player's "stats.fTimePlayed" (0 when
  // missing) and the simulated time since the play-time stamp.
  virtual float GetPlayedTimeSecs() = 0;
  // The memory report a debug script asks for.
  virtual void ShowDebugMemory() = 0;
  // Unlocks the platform's achievement of the name.
  virtual void UnlockAchievement(const char* name) = 0;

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
  double m_dPlayTimeBase = 0.0;  // the play-time stamp, in simulated seconds
  // The next bit number of the level's ordinary collectibles (0 again at
  // every level unload).
  int m_iCollectibleCounter = 0;
  // The asset step after each rendered frame serves these requests, then
  // clears them.
  bool m_bLoadInGameMenuTexturesRequest = false;
  bool m_bResumeNonMenuSoundRequest = false;
  bool m_bAssetSwapSpareRequest = false;  // raised by nothing, cleared with the others
  bool m_bUnloadInGameMenuTexturesRequest = false;
  bool m_bEndCreditsRequest = false;

protected:
  ~EAppLevel() = default;
};

// The running application's level state; null while there is no application.
// Kept by the assignment of gGameApp (Game/GameApp.h); read inline, as the
// engine reaches it in its inner loops.
extern EAppLevel* g_pAppLevel;
inline EAppLevel* AppLevel() { return g_pAppLevel; }
