// The application's control handlers as the engine's subsystems reach them:
// the active handler and its type, the handler of each type, the shortcuts
// to the handlers of the menus and the bubble, and the switch to another
// handler. GameApp derives from it and makes the handlers.
#pragma once

#include "Game/ControlHandler.h"

class EBubbleControlHandler;
class EControlHandler;
class EDialogChoiceControlHandler;
class EFigmentControlHandler;
class EMenuControlHandler;
class EProfileControlHandler;
class ESlideshowControlHandler;
class ETKControlHandler;

class EAppControls {
public:
  // Makes the handler of the type the active one: true when it is (already
  // or now); a handler that refuses leaves the player handler active.
  virtual bool SetControlHandler(CONTROL_HANDLER_TYPE eType, void* pData) = 0;
  // The active main handler, and the user-interface handler; null when none.
  EControlHandler* GetControlHandler() { return m_pControlHandler; }
  EControlHandler* GetUIControlHandler() { return m_pUIControlHandler; }
  EControlHandler* GetControlHandler(CONTROL_HANDLER_TYPE eType) { return m_aControlHandlers[eType]; }
  virtual CONTROL_HANDLER_TYPE GetControlHandlerType() = 0;
  // The handler of the type among m_aControlHandlers (null for
  // kCONTROL_NONE), and making it the user-interface handler.
  virtual EControlHandler* GetControlHandlerByType(CONTROL_HANDLER_TYPE eType) = 0;
  virtual void SetUIControlHandler(CONTROL_HANDLER_TYPE eType) = 0;

  EControlHandler* m_pControlHandler = nullptr;
  EControlHandler* m_aControlHandlers[kCONTROL_NUMTYPES];
  EControlHandler* m_pUIControlHandler = nullptr;
  // Shortcuts into m_aControlHandlers, taken by InitControlHandlers.
  EBubbleControlHandler* m_pBubbleControlHandler = nullptr;
  ETKControlHandler* m_pTKControlHandler = nullptr;
  EProfileControlHandler* m_pProfileControlHandler = nullptr;
  EMenuControlHandler* m_pMenuControlHandler = nullptr;
  EDialogChoiceControlHandler* m_pDialogChoiceControlHandler = nullptr;
  ESlideshowControlHandler* m_pSlideshowControlHandler = nullptr;
  EFigmentControlHandler* m_pFigmentControlHandler = nullptr;
  // The thought bubble is open.
  bool m_bThoughtBubbleOpen = false;

protected:
  ~EAppControls() = default;
};

// The running application's control handlers; null while there is no
// application.
// Kept by the assignment of gGameApp (Game/GameApp.h); read inline, as the
// engine reaches it in its inner loops.
extern EAppControls* g_pAppControls;
inline EAppControls* AppControls() { return g_pAppControls; }
