// The front end's profile screens.
#pragma once

#include "Game/ControlHandler.h"

// The bunkhouse's flow: creating a profile (after the intro movie of a new
// game) or choosing one to load.
enum CABIN_TYPE { kCABIN_CREATE = 0, kCABIN_SELECT = 1 };

class EProfileControlHandler : public EControlHandler {
public:
  explicit EProfileControlHandler(GameApp* pGameApp);
  ~EProfileControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_PROFILE; }
  const char* Name() override { return "profiles"; }
  void HandleControls_Internal(Input& in) override;
  // Start-up of the mode's assets, once after the handler is built.
  void Startup() {}
  // Takes the item under the mouse.
  void ItemSelected() {}
  // The item under the mouse, -1 for none.
  int m_iMouseOverIndex = -1;
  // Sends the bunkhouse level's script the message with one integer, at once.
  void sendBunkhouseMessage(const char* szMessage, int iValue);
  // The player went on past the not-enough-space message: a profile is
  // then made at once, without the saving prompt.
  bool m_bSpaceWarningAccepted = false;
  void SetCabinType(CABIN_TYPE eType) { m_eCabinType = eType; }
  CABIN_TYPE GetCabinType() const { return m_eCabinType; }
  CABIN_TYPE m_eCabinType = kCABIN_CREATE;

  // The bunkhouse scripts' switches.
  // The camera has reached the end of its waypoint (no waypoint moves yet).
  bool IsCamWaypointDone() const { return false; }
  void SetReadyForInput(bool bReady) { m_bReadyForInput = bReady; }
  bool IsReadyForInput() const { return m_bReadyForInput; }
  void SetControlsPaused(bool bPaused) { m_bControlsPaused = bPaused; }
  bool AreControlsPaused() const { return m_bControlsPaused; }
  // The display name of profile slot iIndex (clamped to 0 to 2).
  const char* GetProfileDisplayNameIndex(int iIndex);
  // The on-screen keyboard of the profile screen shows.
  bool m_bShowKeyboard = false;
  bool m_bReadyForInput = false;
  bool m_bControlsPaused = false;
};
