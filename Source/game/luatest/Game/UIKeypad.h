// The number keypad of the HUD.
#pragma once

class EScriptObject;

class ENumberedKeypad {
public:
  // Whether the keypad is up and takes the input.
  bool IsActive() const { return false; }
  // Calls of the HUD owner, which holds the one keypad.
  void Startup() {}
  void Render() {}
  void CleanupReferences() {}
  void InitKeypad(const char* szCode, bool bReadController, EScriptObject* pObject) {
    (void)szCode;
    (void)bReadController;
    (void)pObject;
  }
  void ExitKeypad() {}
  void ScriptAddNumber(int n) { (void)n; }
};
