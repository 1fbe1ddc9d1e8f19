// Script control: a level script reads the live controls each frame from the
// global table "ControlTable" and decides everything itself.
#pragma once

#include <cstdint>

#include "Game/ControlHandler.h"

class EScriptObject;

class EScriptControlHandler : public EControlHandler {
public:
  explicit EScriptControlHandler(GameApp* pGameApp);
  ~EScriptControlHandler() override;
  CONTROL_HANDLER_TYPE Type() override { return kCONTROL_SCRIPT; }
  const char* Name() override { return "script"; }
  void HandleControls_Internal(Input& in) override;
  // Tells the controlling script it has the controls; without one the mode
  // refuses (a console line says why).
  bool Activate(void* pData) override;
  // Tells the controlling script it lost them and forgets it.
  bool Deactivate() override;
  // A dead controlling script hands the controls back to the on-foot mode.
  void CleanupReferences() override;

  // The script object that receives the input (none: null). It is kept by
  // its script id, so an object removed meanwhile reads as none.
  void SetControllingScript(EScriptObject* pObject);
  EScriptObject* GetControllingScript() const;

private:
  uint32_t m_uControllingScript = 0;
};
