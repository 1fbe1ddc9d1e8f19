/*
 * Runs two entry screens, a twelve-key number pad that checks a code and a keyboard for typing a
 * name. InitKeypad opens the pad and Render then drives it frame by frame: it reads the controller
 * through UpdateControls, which passes presses to pressKey, draws the keys, and once a result has
 * been shown long enough reports it to the script object and calls ExitKeypad. For the keyboard,
 * Activate requests an input callback that parks special keys in m_cPendingKey; Handle_Controls
 * merges them with the last typed character and returns what happened, and DisplayKeyboard draws
 * the outcome.
 */
#include "Game/UIKeypad.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Game/AppInput.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/ControlHandler.h"
#include "Game/FrameClock.h"
#include "Game/UIMenu.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

// The keys in reading order, three to a row, so key k sits in column k % 3 and row k / 3. pressKey
// types the first character of a digit's entry; the two entries that are text codes are looked up
// when drawn.
const char* const kNUMBER_PAD[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "/GLZD421TO/", "0", "/GLZD376TO/"};

namespace keypad {

const char* const kTEXTURES[6] = {
    "workresource\\textures\\UI\\Keypad\\MM_keypad_base.tga",
    "workresource\\textures\\UI\\Keypad\\MM_keypad_button_off.tga",
    "workresource\\textures\\UI\\Keypad\\MM_keypad_button_on.tga",
    "workresource\\textures\\UI\\Keypad\\MM_keypad_shine.tga",
    "workresource\\textures\\UI\\Keypad\\MM_keypad_big_button_on.tga",
    "workresource\\textures\\UI\\Keypad\\MM_keypad_big_button_off.tga",
};
// Indexes into kTEXTURES, so both lists must change together. The small buttons come off before
// on, the big ones on before off.
enum { kBASE, kBUTTON_OFF, kBUTTON_ON, kSHINE, kBIG_ON, kBIG_OFF };
const int kCUE_MENU_LETTER_TOGGLE = 34;
// The time that has to pass before another controller press counts, and also before the selection
// moves again.
const float kPRESS_SPACING_MS = 210.0f;
const EVec2 kORIGIN(195.0f, 100.0f);

// Gives 0 without a clock, so the timers then stand still.
float RealMs() { return AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f; }
ESoundManager* Sound() { return AppManagers() ? AppManagers()->m_pSoundManager : nullptr; }
void PlayCue(unsigned uCue) {
  if (ESoundManager* pSound = Sound()) pSound->PlaySoundCue(uCue, 0, false);
}
unsigned Cue(const char* szName) {
  ESoundManager* pSound = Sound();
  return pSound ? pSound->GetSoundCue(szName) : 0;
}
// Cuts the text to the buffer and always terminates it. Without the text manager the code itself
// is copied.
void CopyLocalised(char* szOut, size_t size, const char* szCode) {
  snprintf(szOut, size, "%s", AppText() ? AppText()->LookupLocalizedString(szCode) : szCode);
}

}  // namespace keypad

// Static, so shared between keypads. The first two add up real milliseconds until a press or a
// move sets them back to 0; the third runs the cursor's blinking.
float ENumberedKeypad::s_fStickTimer = 0.0f;
float ENumberedKeypad::s_fKeyTimer = 0.0f;
float ENumberedKeypad::s_fBlinkTime = 0.0f;

ENumberedKeypad::ENumberedKeypad()
    : m_ahTextures{},
      m_aidTextures{},
      m_iSelectedKey(0),
      m_iDigits(0),
      m_fFlashTime(250.0f),
      m_bActive(false),
      m_vEntryColor(0.0f, 1.0f, 0.0f, 1.0f),
      m_fResultTime(0.0f),
      m_iResult(kRESULT_NONE),
      m_bReadController(true),
      m_pObject(nullptr) {
  m_szEntry[0] = m_szCode[0] = '\0';
}

// Pairs with ExitKeypad, which releases the six textures and brings the HUD back. The code may be
// a text code, as it goes through the localised lookup before it is stored.
void ENumberedKeypad::InitKeypad(const char* szCode, bool bReadController, EScriptObject* pObject) {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  if (AppLevel()) AppLevel()->OverrideIngameLoading(true);
  for (int i = 0; i < 6; ++i) {
    m_aidTextures[i] = pTextures ? pTextures->AddTexture(keypad::kTEXTURES[i], 1, nullptr) : 0;
    // A texture that could not be added leaves 0 in both arrays, and ExitKeypad tests for that
    // before it deletes.
    m_ahTextures[i] = pTextures && m_aidTextures[i] ? pTextures->GetTextureHandle(m_aidTextures[i]) : 0;
  }
  if (AppLevel()) AppLevel()->OverrideIngameLoading(false);
  m_iSelectedKey = 0;
  m_szEntry[0] = '\0';
  m_iDigits = 0;
  // 250 is the end of the key's press animation, so the pad opens with the selected key at rest.
  m_fFlashTime = 250.0f;
  m_bActive = true;
  keypad::CopyLocalised(m_szCode, sizeof(m_szCode), szCode ? szCode : "");
  m_vEntryColor = EVec4(0.0f, 1.0f, 0.0f, 1.0f);
  m_fResultTime = 0.0f;
  m_iResult = kRESULT_NONE;
  m_bReadController = bReadController;
  m_pObject = pObject;
  if (AppManagers()) AppManagers()->m_bHideHUD = true;
}

void ENumberedKeypad::ExitKeypad() {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  for (int i = 0; i < 6; ++i) {
    if (pTextures && m_aidTextures[i]) pTextures->DeleteTexture(m_aidTextures[i], true);
    // Clearing the ids after the release means a second call deletes nothing twice.
    m_aidTextures[i] = m_ahTextures[i] = 0;
  }
  m_bActive = false;
  // Lifts the block on the controls that Render sets again on each frame it draws.
  EControlHandler::DontRunControls(false);
  if (AppManagers()) AppManagers()->m_bHideHUD = false;
  m_pObject = nullptr;
}

// Drops the pointer to a dead script object so that Render does not send the result to it. The pad
// stays open and still finishes, only without a message.
void ENumberedKeypad::CleanupReferences() {
  if (m_bActive && m_pObject && m_pObject->IsDead()) m_pObject = nullptr;
}

// Acts on m_iSelectedKey, which the caller sets first. It does not test for a result already
// given; UpdateControls does that before it gets here.
void ENumberedKeypad::pressKey() {
  keypad::PlayCue(keypad::Cue("PasswordKeypad"));
  m_vEntryColor = EVec4(0.0f, 1.0f, 0.0f, 1.0f);
  if (m_iSelectedKey == kKEY_ENTER) {
    // The comparison has to come first, because both outcomes then overwrite m_szEntry with the
    // message to display.
    if (!strcmp(m_szEntry, m_szCode)) {
      keypad::CopyLocalised(m_szEntry, sizeof(m_szEntry), "/GLZD373TO/");
      m_iResult = kRESULT_GRANTED;
    } else {
      m_iResult = kRESULT_DENIED;
      keypad::CopyLocalised(m_szEntry, sizeof(m_szEntry), "/GLZD374TO/");
      m_vEntryColor = EVec4(1.0f, 0.0f, 0.0f, 1.0f);
      m_iDigits = 0;
    }
    s_fKeyTimer = m_fFlashTime = 0.0f;
  } else if (m_iSelectedKey == kKEY_DELETE) {
    // The count guards the write: with no digits left the index would fall to -1.
    if (m_iDigits > 0) m_szEntry[--m_iDigits] = '\0';
    s_fKeyTimer = m_fFlashTime = 0.0f;
  } else if (m_iDigits < kMAX_DIGITS) {
    // The entry needs room for kMAX_DIGITS characters and the terminator. A digit beyond that is
    // dropped and starts neither the animation nor the waiting time.
    m_szEntry[m_iDigits++] = kNUMBER_PAD[m_iSelectedKey][0];
    m_szEntry[m_iDigits] = '\0';
    s_fKeyTimer = m_fFlashTime = 0.0f;
  }
}

void ENumberedKeypad::ScriptAddNumber(int n) {
  // Only 0 to 12 name keys of the grid.
  if (n < 0 || n > kNUM_KEYS) {
    g_ErrorManager.TraceMessagef(TT_Warning, "KeypadAddNumber: %d names no key", n);
    return;
  }
  // 0 has its own key, and 1 to 12 are positions in the grid: 5 becomes index 4, the key "5",
  // while 10 and 12 reach the two keys that are not digits.
  m_iSelectedKey = n == 0 ? kKEY_ZERO : n - 1;
  Input in;
  // The number is entered as a press of A, so it obeys the rules in UpdateControls: nothing is
  // taken once a result is set, and the spacing applies if the pad reads the controller.
  in.m_aButtonPressed[kBUTTON_A] = 1;
  UpdateControls(&in);
}

void ENumberedKeypad::UpdateControls(Input* pInput) {
  if (!pInput) return;
  // Sets the player's velocity to zero on each call, even while a result is showing, because this
  // comes before the return below.
  if (EEntity* pPlayer = AppWorld() ? (EEntity*)AppWorld()->GetPlayer1() : nullptr) {
    if (EPhysics* pPhysics = pPlayer->GetPhysics()) pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
  }
  const float dt = keypad::RealMs();
  s_fStickTimer += dt;
  s_fKeyTimer += dt;
  if (m_iResult != kRESULT_NONE) return;
  // Presses must be more than 210 ms apart when they come from the controller. With
  // m_bReadController off they come from the script, and several may follow at once.
  const bool bPressesCount = s_fKeyTimer > keypad::kPRESS_SPACING_MS || !m_bReadController;
  if (bPressesCount) {
    bool bPress = pInput->m_aButtonPressed[kBUTTON_A] != 0;
    // B is a shortcut that jumps to the enter key and presses it. A comes first if both are down.
    if (!bPress && pInput->m_aButtonPressed[kBUTTON_B]) {
      m_iSelectedKey = kKEY_ENTER;
      bPress = true;
    }
    if (bPress) pressKey();
  }
  // The result is tested again because the press just handled may have set it, and the selection
  // must then stay where it is.
  if (!(s_fStickTimer > keypad::kPRESS_SPACING_MS && bPressesCount && m_iResult == kRESULT_NONE)) return;
  int v = pInput->m_nMoveY, h = pInput->m_nMoveX;
  // The stick counts from 15 on either side; smaller values are taken as centred.
  if (v >= -14 && v <= 14) v = 0;
  if (h >= -14 && h <= 14) h = 0;
  // The hat reports hundredths of a degree clockwise from up, so 4500 is up and right. Here v is
  // positive downwards.
  const int32_t pov = pInput->m_aPOV[0];
  if (v == 0 && h == 0) {
    if (pov == 4500) v = -1, h = 1;
    else if (pov == 13500) v = 1, h = 1;
    else if (pov == 22500) v = 1, h = -1;
    else if (pov == 31500) v = -1, h = -1;
  }
  // Each axis the stick leaves at 0 falls back on the hat. A centred hat matches none of these
  // angles.
  if (v == 0) v = pov == 18000 ? 1 : pov == 0 ? -1 : 0;
  if (h == 0) h = pov == 9000 ? 1 : pov == 27000 ? -1 : 0;
  bool bMoved = false;
  if (v > 0) {
    // A step down adds a row of three and wraps in the same column: key 10 goes to 13 - 12 = 1. Up
    // is the mirror image, from 1 to -2 + 12 = 10.
    m_iSelectedKey += 3;
    if (m_iSelectedKey > 11) m_iSelectedKey -= 12;
    bMoved = true;
  } else if (v < 0) {
    m_iSelectedKey -= 3;
    if (m_iSelectedKey < 0) m_iSelectedKey += 12;
    bMoved = true;
  }
  if (h > 0) {
    // Sideways moves wrap within the row, so right from key 5 leads to 3 and left from 3 leads to
    // 5.
    m_iSelectedKey = m_iSelectedKey % 3 == 2 ? m_iSelectedKey - 2 : m_iSelectedKey + 1;
    bMoved = true;
  } else if (h < 0) {
    m_iSelectedKey = m_iSelectedKey % 3 == 0 ? m_iSelectedKey + 2 : m_iSelectedKey - 1;
    bMoved = true;
  }
  if (bMoved) {
    if (AppManagers()) keypad::PlayCue(AppManagers()->m_auStartupSoundCues[keypad::kCUE_MENU_LETTER_TOGGLE]);
    // Restarted only by a real move, so a stick held over steps at the pace of kPRESS_SPACING_MS.
    s_fStickTimer = 0.0f;
  }
  // The stick's movement is used up here, so code that reads the same input afterwards finds it
  // centred.
  pInput->m_nMoveX = pInput->m_nMoveY = 0;
}

// Updates the pad as well as drawing it: the result's time, the input, the blinking and the press
// animation move on only when this is called.
void ENumberedKeypad::Render() {
  if (!m_bActive || !AppManagers()) return;
  const float dt = keypad::RealMs();
  if (m_iResult != kRESULT_NONE) {
    m_fResultTime += dt;
    if (m_fResultTime > 1500.0f) {
      // The message must go out before ExitKeypad, which clears m_pObject. The return then keeps
      // the controls from being blocked again below.
      if (m_pObject) m_pObject->SendMessagef("KeypadEntry", nullptr, 0, "s", m_iResult == kRESULT_GRANTED ? "Granted" : "Denied");
      ExitKeypad();
      return;
    }
  }
  if (m_bReadController) UpdateControls(&AppInput()->m_Input);
  EControlHandler::DontRunControls(true);

  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  const EVec2 O = keypad::kORIGIN;
  if (pSprites) {
    const EVec2 vBig(1.6f, 1.6f), vBasePivot(128.0f, 128.0f), vShinePivot(64.0f, 64.0f);
    pSprites->AddSprite(m_ahTextures[keypad::kBASE], O.x, O.y, 1, cg_TexFrameFlipY, nullptr, &vBasePivot, &vBig);
    pSprites->AddSprite(m_ahTextures[keypad::kSHINE], O.x + 45.0f, O.y - 38.0f, 4, cg_TexFrameFlipY, nullptr,
                        &vShinePivot, &vBig);
  }
  EFont* pTahoma = AppText()->GetFont((unsigned)AppText()->m_iTahomaFont);
  const bool bLocal = (int)AppLevel()->GetLanguage() == 1 || (int)AppLevel()->GetLanguage() == 2;
  const EVec4 vBlack(0.0f, 0.0f, 0.0f, 1.0f);
  for (int k = 0; k < kNUM_KEYS; ++k) {
    // Key 4, in the middle column of the second row, lands at x = 195 + 70 + 45 = 310 and y = 100
    // + 130 + 32 = 262.
    const float x = O.x + 70.0f + 45.0f * (float)(k % 3), y = O.y + 130.0f + 32.0f * (float)(k / 3);
    const bool bSelected = k == m_iSelectedKey;
    // Half a sine wave over 250 ms makes the pressed key dip: at 125 ms p is 0.04, so a digit key
    // shrinks from 1.8 to 1.76, and at both ends p is 0.
    const float p = bSelected ? sinf(3.14159265f * m_fFlashTime / 250.0f) * 0.04f : 0.0f;
    // The selected key and its label use layers 3 and 4, one above those of the other keys.
    const unsigned uLayer = bSelected ? 3 : 2;
    if (k != kKEY_DELETE && k != kKEY_ENTER) {
      const EVec2 vScale(1.8f - p, 1.8f - p), vPivot(16.0f, 16.0f), vText(1.0f - p, 0.85f - p);
      if (pSprites)
        pSprites->AddSprite(m_ahTextures[bSelected ? keypad::kBUTTON_ON : keypad::kBUTTON_OFF], x, y, uLayer,
                            cg_TexFrameFlipY, &cg_vWhite, &vPivot, &vScale);
      if (pTahoma) pTahoma->DisplayText2(x + 17.0f, y + 22.0f, kNUMBER_PAD[k], kFONTSTYLE_CENTERED, &vBlack, nullptr, &vText, uLayer + 1);
      continue;
    }
    const bool bEnter = k == kKEY_ENTER;
    const EVec2 vIcon = ELanguageInfo::GetKeypadIconScale();
    const EVec2 vScale(vIcon.x - p, vIcon.y - p), vPivot(64.0f, 64.0f);
    EVec2 vSprite(bEnter ? x - 32.0f : x - 65.0f, y - 35.0f), vLabel(bEnter ? x + 32.0f : x, y + 30.0f);
    EVec2 vText(0.75f - p, 0.8f - p);
    // For these two languages the big keys' labels go lower and grow by 0.15, and the sprites and
    // labels shift by opposite amounts on the two keys.
    if (bLocal) {
      vLabel.y += 30.0f;
      vSprite.y -= 7.0f;
      vSprite.x += bEnter ? -9.0f : 9.0f;
      vLabel.x += bEnter ? -5.0f : 5.0f;
      vText += EVec2(0.15f, 0.15f);
    }
    if (pSprites)
      pSprites->AddSprite(m_ahTextures[bSelected ? keypad::kBIG_ON : keypad::kBIG_OFF], vSprite.x, vSprite.y, uLayer,
                          cg_TexFrameFlipY, &cg_vWhite, &vPivot, &vScale);
    if (pTahoma)
      pTahoma->DisplayText2(vLabel.x, vLabel.y, AppText()->LookupLocalizedString(kNUMBER_PAD[k]), kFONTSTYLE_CENTERED,
                            &vBlack, nullptr, &vText, uLayer + 1);
  }
  const EVec2 vScale = ELanguageInfo::GetKeypadScale();
  if (pTahoma) {
    const float fWidth = pTahoma->DisplayText2(O.x + 137.0f, O.y + 10.0f, m_szEntry, kFONTSTYLE_CENTERED,
                                               &m_vEntryColor, nullptr, &vScale, 2);
    // The cursor shows only while another digit would be accepted.
    if (m_iDigits < kMAX_DIGITS && m_iResult == kRESULT_NONE) {
      s_fBlinkTime += dt;
      float t = s_fBlinkTime / 900.0f;
      if (t >= 1.0f) {
        s_fBlinkTime = 0.0f;
        t = 0.0f;
      }
      EVec4 vCursor = m_vEntryColor;
      // The cursor fades in a cosine over 900 ms: full at 0, gone at 450 and full again at 900.
      vCursor.w = (cosf(2.0f * 3.14159265f * t) + 1.0f) / 2.0f;
      const EVec2 vCursorScale(3.0f, 2.0f);
      const float fGlyph = (float)pTahoma->GetCharRects('1').Height();
      // The entry is centred on O.x + 137, so half its width leads to its right end. A width of 40
      // puts the cursor at 332 + 20 - 5 = 347.
      pTahoma->DisplayText2(O.x + 137.0f + fWidth * 0.5f - 5.0f, O.y + fGlyph * vScale.y, "-", 0, &vCursor, nullptr,
                            &vCursorScale, 2);
    }
  }
  if (EFont* pBagel = AppText()->GetFont((unsigned)AppText()->m_iMainFont)) {
    const EVec2 vExit = ELanguageInfo::GetKeypadExitTextPos(), vHint(0.85f, 0.85f);
    pBagel->DisplayText2(vExit.x, vExit.y, AppText()->LookupLocalizedString("/GLZG041TO/"), 0, &cg_vWhite, nullptr,
                         &vHint, 2);
  }
  m_fFlashTime += dt;
  // Held at 250, where the sine is 0. If it ran on, the selected key would keep swelling and
  // shrinking without a press.
  if (m_fFlashTime > 250.0f) m_fFlashTime = 250.0f;
}

// ---- EKeyboardUI ----

bool keyIsValid(unsigned char c) {
  if (c == 0) return false;
  // 8, 13 and 27 are not characters to store; Handle_Controls takes them as erase, confirm and
  // cancel. A space is not accepted anywhere in this function.
  if (c == 8 || c == 13 || c == 27 || c == 0x8C || c == 0x9C || c == '-') return true;
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // Accented letters by ranges. The gaps matter: 0xD0, 0xD7, 0xD8, 0xDD and 0xDE are refused, as
  // are 0xF0, 0xF7, 0xF8 and everything from 0xFD up.
  return (c >= 0xC0 && c <= 0xCF) || (c >= 0xD1 && c <= 0xD6) || (c >= 0xD9 && c <= 0xDC) || c == 0xDF ||
         (c >= 0xE0 && c <= 0xEF) || (c >= 0xF1 && c <= 0xF6) || (c >= 0xF9 && c <= 0xFC);
}

// Counts a waiting time down in real milliseconds and stops at exactly 0, which NextInputCallback
// takes as ready.
void decrementLastFrametime(float& fTime) {
  if (fTime <= 0.0f) return;
  fTime -= keypad::RealMs();
  if (fTime < 0.0f) fTime = 0.0f;
}

EKeyboardUI::EKeyboardUI()
    : m_iNameLength(0),
      m_vPosition(0.0f, 0.0f),
      m_vScale(1.0f, 1.0f),
      m_fRepeatTime(0.0f),
      m_bErrorShown(false),
      m_uWriteCue(0),
      m_uEraseCue(0),
      m_fAlpha(0.0f),
      m_fFadeTime(0.0f),
      m_bFirstKey(false),
      m_cPendingKey(0) {
  m_szName[0] = m_szError[0] = '\0';
}

EKeyboardUI::~EKeyboardUI() {}

void EKeyboardUI::Activate() {
  m_szName[0] = '\0';
  m_iNameLength = 0;
  // Presses reported to the callback are ignored until Handle_Controls has counted these 200 ms
  // down.
  m_fRepeatTime = 200.0f;
  m_bErrorShown = false;
  m_uWriteCue = keypad::Cue("ChalkWrite");
  m_uEraseCue = keypad::Cue("ChalkErase");
  m_bFirstKey = true;
  m_fAlpha = m_fFadeTime = 0.0f;
  m_cPendingKey = 0;
  // The keyboard passes itself as pData and the static callback casts it back, so the object has
  // to live as long as the request does.
  ZARInput_GetNextInputPressed(&EKeyboardUI::NextInputCallback, this);
}

// Puts a name in the field to start from. Activate empties the field, so this has to come after
// it.
void EKeyboardUI::InitDisplayText(const char* szText) {
  snprintf(m_szName, sizeof(m_szName), "%.254s", szText ? szText : "");
  m_iNameLength = (int32_t)strlen(m_szName);
}

void EKeyboardUI::initErrorMessage(const char* szText) {
  snprintf(m_szError, sizeof(m_szError), "%.254s", szText ? szText : "");
  m_bErrorShown = true;
}

// Handles only the special keys; characters reach Handle_Controls through GetLastKeyPress. It
// returns false on escape, on enter with a name present and on null data, and true otherwise.
bool EKeyboardUI::NextInputCallback(PHYSICAL_INPUT eInput, bool bPressed, void* pData) {
  EKeyboardUI* pKeyboard = static_cast<EKeyboardUI*>(pData);
  if (!pKeyboard) {
    EASSERT_WARN(pData);
    return false;
  }
  // Releases and these two inputs leave the pending key and the repeat time untouched.
  if (eInput == 42 || eInput == 54 || !bPressed) return true;
  pKeyboard->m_cPendingKey = 0;
  if (pKeyboard->m_fRepeatTime > 0.0f) return true;
  pKeyboard->m_fRepeatTime = 50.0f;
  if (eInput == kINPUT_KEY_ESCAPE) {
    pKeyboard->m_cPendingKey = 27;
    return false;
  }
  if (eInput == 14) {
    pKeyboard->m_cPendingKey = 8;
    return true;
  }
  if (eInput == kINPUT_KEY_ENTER) {
    pKeyboard->m_cPendingKey = 13;
    // Enter on an empty name returns true, in step with Handle_Controls, which does not confirm an
    // empty name either.
    return pKeyboard->m_iNameLength == 0;
  }
  return true;
}

// Returns 0 when there is nothing for the caller to do, 1 when a character was added, 2 when the
// name is confirmed and 3 on cancel. A pending key from the callback takes the place of the last
// typed character.
int EKeyboardUI::Handle_Controls(Input&) {
  decrementLastFrametime(m_fRepeatTime);
  unsigned char c = AppInput() ? (unsigned char)AppInput()->GetLastKeyPress() : 0;
  if (m_cPendingKey) {
    c = (unsigned char)m_cPendingKey;
    m_cPendingKey = 0;
  }
  if (!keyIsValid(c)) return 0;
  if (m_bFirstKey) {
    m_bFirstKey = false;
    // The first character typed replaces a name put in by InitDisplayText, while erase, enter and
    // escape work on it: with "Bob" in the field, x gives "x" but erase gives "Bo".
    if (c != 8 && c != 13 && c != 27) {
      m_szName[0] = '\0';
      m_iNameLength = 0;
    }
  }
  if (c == 8) {
    if (m_iNameLength > 0) {
      keypad::PlayCue(m_uEraseCue);
      m_szName[--m_iNameLength] = '\0';
    }
    return 0;
  }
  if (c == 13) return m_iNameLength > 0 ? 2 : 0;
  if (c == 27) return 3;
  // At the limit further characters are dropped without a sound. The buffer needs one more byte
  // for the terminator.
  if (m_iNameLength >= kMAX_NAME) return 0;
  keypad::PlayCue(m_uWriteCue);
  m_szName[m_iNameLength++] = (char)c;
  m_szName[m_iNameLength] = '\0';
  return 1;
}

void EKeyboardUI::DisplayKeyboard() {
  if (!AppClock()) return;
  m_fFadeTime += AppClock()->GetSimDeltaTimeMS();
  // Fades in over 600 ms of simulated time, so 300 ms gives 0.5. Only the name uses this alpha;
  // the other texts are opaque from the start.
  m_fAlpha = m_fFadeTime / 600.0f;
  if (m_fAlpha > 1.0f) m_fAlpha = 1.0f;
  if (EFont* pZol = AppText()->GetFont((unsigned)AppText()->m_iZolFont)) {
    // The name is centred 4.5 steps right of m_vPosition. With a G 30 wide and a scale of 1 a step
    // is 50, so the centre lies 225 to the right.
    const float fStep = ((float)pZol->GetCharRects('G').Width() + 20.0f) * m_vScale.x;
    const EVec4 vWhite(1.0f, 1.0f, 1.0f, m_fAlpha);
    pZol->DisplayText2(m_vPosition.x + 9.0f * fStep / 2.0f, m_vPosition.y - 40.0f * m_vScale.y, m_szName,
                       kFONTSTYLE_CENTERED, &vWhite, nullptr, nullptr, 1);
  }
  EFont* pBagel = AppText()->GetFont((unsigned)AppText()->m_iMainFont);
  if (!pBagel) return;
  if (m_bErrorShown) {
    const EVec4 vRed(1.0f, 0.0f, 0.0f, 1.0f);
    pBagel->DisplayText2(340.0f, 110.0f, m_szError, 9, &vRed, nullptr, nullptr, 1);
  }
  const EVec4 vInk(126.0f / 255.0f, 175.0f / 255.0f, 0.0f, 1.0f);
  // This text goes away once the name is full, when no more characters would be taken.
  if (m_iNameLength <= kMAX_NAME - 1) {
    EArray<EString> lines;
    pBagel->WordWrap(AppText()->LookupLocalizedString("/GLPC021TO/"), 450.0f, lines, 1.0f);
    float y = 200.0f;
    for (int i = 0; i < lines.Num(); ++i, y += 30.0f) pBagel->DisplayText2(320.0f, y, (const char*)lines[i], 9, &vInk, nullptr, nullptr, 1);
  }
  // Shown under the same condition that lets enter confirm, at least one character in the name.
  if (m_iNameLength > 0)
    pBagel->DisplayText2(320.0f, 390.0f, AppText()->LookupLocalizedString("/GLPC022TO/"), 9, &vInk, nullptr, nullptr,
                         1);
  pBagel->DisplayText2(320.0f, 430.0f, AppText()->LookupLocalizedString("/GLPC023TO/"), 9, &vInk, nullptr, nullptr, 1);
}
