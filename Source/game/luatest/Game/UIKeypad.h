// Two small text entries: the door-code keypad over the game world, whose
// result goes to a script as "KeypadEntry", and the on-screen name entry of
// the profile screen.
#pragma once

#include <cstdint>

#include "DirectX/SDLInput.h"
#include "TWMath/Vector.h"

class EScriptObject;

// The 12 keys in grid order: 9 deletes, 11 enters.
extern const char* const kNUMBER_PAD[12];

class ENumberedKeypad {
public:
  enum { kNUM_KEYS = 12, kKEY_DELETE = 9, kKEY_ZERO = 10, kKEY_ENTER = 11, kMAX_DIGITS = 6 };
  enum { kRESULT_NONE = 0, kRESULT_GRANTED = 1, kRESULT_DENIED = 3 };

  ENumberedKeypad();
  ~ENumberedKeypad() {}
  void Startup() {}
  // Opens the keypad for the code; the result goes to the script object.
  void InitKeypad(const char* szCode, bool bReadController, EScriptObject* pObject);
  void ExitKeypad();
  // Presses key n - 1 (0: the "0" key) as if Jump were pressed on it.
  void ScriptAddNumber(int n);
  void UpdateControls(Input* pInput);
  void Render();
  void CleanupReferences();
  // The whole entry is a press of the selected key.
  bool IsActive() const { return m_bActive; }

  // The process-wide timers (ms of real time).
  static float s_fStickTimer, s_fKeyTimer, s_fBlinkTime;

  unsigned m_ahTextures[6];
  unsigned m_aidTextures[6];
  char m_szEntry[255];
  char m_szCode[255];
  int32_t m_iSelectedKey;
  int32_t m_iDigits;
  float m_fFlashTime;  // ms
  bool m_bActive;
  EVec4 m_vEntryColor;
  float m_fResultTime;  // ms
  int32_t m_iResult;
  bool m_bReadController;
  EScriptObject* m_pObject;

private:
  void pressKey();
};

// The name entry: characters typed on the keyboard, at most 8.
class EKeyboardUI {
public:
  enum { kMAX_NAME = 8 };
  EKeyboardUI();
  ~EKeyboardUI();
  void Startup() {}
  void Shutdown() {}
  // Starts an entry: the raw-key callback is installed.
  void Activate();
  void InitDisplayText(const char* szText);
  void initErrorMessage(const char* szText);
  void SetPosition(const EVec2& vPos) { m_vPosition = vPos; }
  const char* GetEnteredString() const { return m_szName; }
  // 0 nothing, 1 a character added, 2 enter with a name, 3 escape.
  int Handle_Controls(Input& in);
  void DisplayKeyboard();
  static bool NextInputCallback(PHYSICAL_INPUT eInput, bool bPressed, void* pData);

  char m_szName[255];
  int32_t m_iNameLength;
  EVec2 m_vPosition;
  EVec2 m_vScale;
  float m_fRepeatTime;  // ms
  bool m_bErrorShown;
  char m_szError[255];
  unsigned m_uWriteCue, m_uEraseCue;
  float m_fAlpha;
  float m_fFadeTime;  // ms
  bool m_bFirstKey;
  char m_cPendingKey;
};

bool keyIsValid(unsigned char c);
// Counts a positive time down by the frame's real milliseconds, not below 0.
void decrementLastFrametime(float& fTime);
