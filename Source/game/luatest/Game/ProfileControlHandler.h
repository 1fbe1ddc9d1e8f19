// The bunkhouse: the player picks one of three bunks, each a profile slot,
// and creates, overwrites, deletes or loads its profile; the camera moves
// between the bunks and the level script hears what happened.
#pragma once

#include <cstdint>

#include "Game/CameraPath.h"
#include "Game/ControlHandler.h"
#include "Game/UIKeypad.h"

// The bunkhouse's flow: creating a profile (after the intro movie of a new
// game) or choosing one to load.
enum CABIN_TYPE { kCABIN_CREATE = 0, kCABIN_SELECT = 1 };

class EProfileControlHandler : public EControlHandler {
public:
  enum { kSTATE_BROWSING = 0, kSTATE_NAMING = 2, kSTATE_SAVING = 3, kSTATE_DONE = 4, kNUM_BUNKS = 3 };

  explicit EProfileControlHandler(GameApp* pGameApp);
  ~EProfileControlHandler() override;
  bool Activate(void* pData) override;
  bool Deactivate() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_PROFILE; }
  const char* Name() override { return "profiles"; }
  void HandleControls_Internal(Input& in) override;
  // Loads the arrow; once, when the handlers are made.
  void Startup();
  // The frame's drawing and bookkeeping, every normal frame.
  void DisplayInfo();
  // Polls the open message boxes.
  void Frame();
  // A click on the prompt box's hovered line.
  void ItemSelected();
  void SetCabinType(CABIN_TYPE eType) { m_eCabinType = eType; }
  CABIN_TYPE GetCabinType() const { return m_eCabinType; }
  void SetReadyForInput(bool bReady);
  void SetControlsPaused(bool bPaused) { m_bControlsPaused = bPaused; }
  bool IsCamWaypointDone();
  const char* GetProfileDisplayNameIndex(int i);
  void sendBunkhouseMessage(const char* szMessage, int iArg);
  // A camera move to the next bunk in the direction; false when none.
  bool InitCamWaypoint(int iDirection, float fSeconds);
  void InitProfileCreation();
  void DeleteProfile(const char* szQuestion);
  static bool ProfileErrorCallback();
  void SetKeyboardShown(bool bShown) { m_bKeyboardShown = bShown; }

  // The item under the mouse, -1 for none.
  int m_iMouseOverIndex = -1;
  bool m_bKeyboardShown = false;
  bool m_bReadyForInput = false;
  bool m_bSpaceWarningAccepted = false;
  int32_t m_iState = kSTATE_BROWSING;
  CABIN_TYPE m_eCabinType = kCABIN_CREATE;
  EKeyboardUI m_Keyboard;
  ECameraPath* m_pCameraPath = nullptr;
  uint32_t m_dwCameraPathId = 0;
  ECameraWaypoint m_aWaypoints[2];
  char m_szPrompt[255];
  float m_fInputRepeatTimer = 0.3f;  // s
  float m_fReturnGuardTimer = 0.0f;  // s
  unsigned m_hArrow = 0;
  float m_fArrowPulseTimer = 0.0f;  // ms
  int32_t m_iLastDirection = 0;
  int32_t m_iSelectedBunk = 0;
  int32_t m_iFirstBunk = 0;
  float m_fMoveDurationMS = 0.0f;
  float m_fMoveTime = 0.0f;  // s
  float m_fKeyTimer = -1.0f;  // ms
  float m_fPromptTimer = 500.0f;  // ms
  bool m_bChangePending = true;
  bool m_bOverwritePending = false, m_bDeletePending = false, m_bCorruptPending = false;
  int32_t m_iShownBunk = 0;
  bool m_bIntroPending = false;
  bool m_bControlsPaused = false;
  uint32_t m_uMessageBox = 0xFFFFFFFFu;
  float m_fTitleTimer = 0.0f;  // ms
  int32_t m_iTitleMode = 0;
  float m_fSceneAlpha = 0.0f;
  float m_fFadeTimer = 0.0f;  // ms
  bool m_bFadingIn = false;
  bool m_bLeaving = false;

private:
  void cabinCreateControlHandler(Input& in);
  void cabinSelectControlHandler(Input& in);
  void keyboardHandler(Input& in);
  void updateTitleText(const char* szText);
  void applyChosenProfile();
  bool bunkHasProfile(int iBunk);
};
