// The input layer on SDL 1.2. Devices are polled once a frame; each physical
// input keeps held / pressed-this-frame / released-this-frame bits, and the
// binding maps turn inputs into game actions in the Input record.
#include "DirectX/SDLInput.h"

#include <SDL/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "TWUtil/ErrorManager.h"
#include "TWUtil/PlatformHooks.h"

namespace {

// Polls the keyboard, the mouse and one joystick and turns what they report into the
// controller-shaped Input record. Each update clears the old edge bits, lets the three readers
// pass their inputs through ReportInput, lets go of whatever was not reported, merges the mouse
// and stick axes, and then plays the bound actions into the record. Held bits, bindings and
// latched presses live in file-level state, so the query functions answer for the latest update.
// The set-up functions must fill the name and scan-code tables before keys can be read or inputs
// bound. Without a window hook the window counts as active.
bool WindowIsActive() { return !g_PlatformHooks.pfnIsWindowActive || g_PlatformHooks.pfnIsWindowActive(); }

enum {
  kSTATE_HELD = 1,
  kSTATE_PRESSED = 2,
  kSTATE_RELEASED = 4,
};

// An axis deflection beyond this announces itself to the rebinding callback.
const int kAXIS_ANNOUNCE = 750;

// An idle input is 0. A press makes it 3 (held and pressed), the following updates leave 1, and
// letting go makes it 4 for one update. UpdateInputState relies on the release still being
// nonzero.
uint8_t s_aInputState[kINPUT_NUMINPUTS];
// Inputs a reader reported during the current update.
uint8_t s_aPolled[kINPUT_NUMINPUTS];
// Zero is kINPUT_NONE, so the maps start out empty. BindAction keeps an input in one slot at most,
// except for an axis, which fills the two slots of a look pair.
PHYSICAL_INPUT s_aBindings[kINPUTMAP_NUMMAPS][kACTION_NUMACTIONS];

// Indexed by PHYSICAL_INPUT. A null entry also means that ZARInput_BindAction refuses the input.
const char* s_aInputNames[kINPUT_NUMINPUTS];
const char* s_aVirtualKeyNames[256];
char s_aNumberedNames[10 + 32][16];  // "/F1/".."/F10/", "/Joy1/".."/Joy32/"
// Maps a scan code, the number that bindings use, to the SDLKey that indexes SDL's key-state
// array. Zero marks a scan code without an SDL key, which then never reads as down.
int s_aScanToKey[kINPUT_NUMKEYS];

const char* s_aGameActionNames[kACTION_NUMACTIONS];
const char* s_aGameActionStringCodes[kACTION_NUMACTIONS];
// Backing store for the formatted codes. PCButtonTextMapping keeps pointers into it, so it has to
// outlive InitDirectInput.
char s_aGameActionCodeBuf[kACTION_NUMACTIONS][16];

// The order must follow GAME_ACTION. ZARInput_ReadSettings also hands these strings to the
// settings hook as lookup names, so changing one changes which stored binding is found.
const char* const kACTION_NAMES[kACTION_NUMACTIONS] = {
    "MoveForward", "MoveBackward", "MoveLeft",      "MoveRight",     "Jump",        "Attack",  "Use",
    "Cancel",      "LockOn/Float", "PsiPower1",     "PsiPower2",     "PsiPower3",   "InventoryMenu",
    "PsiPowersMenu", "FirstPerson", "Journal",      "Stats",         "LookUp",      "LookDown", "LookLeft",
    "LookRight"};

SDL_Joystick* s_pJoystick = nullptr;
// Makes ReadJoystick treat axes 2 and 5 as half-range triggers.
bool s_bXbox360Pad = false;
const EJoystickDevice* s_pJoystickDevice = nullptr;  // stands in for SDL's joystick
const EMouseDevice* s_pMouseDevice = nullptr;        // stands in for SDL's mouse

// A fraction of the full deflection, kept within 0..1 by the setter; 0.15 ignores axis values up
// to 150 of 1000.
float s_fDeadzone = 0.15f;
float s_fMouseSensitivity = 0.5f;
float s_fMouseDx = 0.0f;
float s_fMouseDy = 0.0f;
bool s_bMouseMoved = false;
// Where the pointer is in the window, in window pixels, and the window's
// size when it was read (0 without a window).
int s_iMouseX = 0, s_iMouseY = 0;
int s_iWindowW = 0, s_iWindowH = 0;

ZARInputCallback s_pCallback = nullptr;
void* s_pCallbackUser = nullptr;

// Keys that went down since the keyboard was last read, as the window-event
// pump reports them. SDL's key-state array only says where a key is when
// the reader looks: a key pressed and let go between two updates would never
// be seen, so it reads as down in the next update (and as let go in the one
// after).
bool s_aKeyWentDown[SDLK_LAST];
// The same for SDL's mouse buttons (SDL_BUTTON masks): a click shorter than
// a frame is a press and a release of the button between two updates.
unsigned s_uMouseWentDown = 0;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Held bits survive. Running this at the start of each update is what limits a press or release
// edge to a single update.
void ClearEdges() {
  for (int i = 0; i < kINPUT_NUMINPUTS; ++i) s_aInputState[i] &= (uint8_t)~(kSTATE_PRESSED | kSTATE_RELEASED);
}

// Hands one transition to the rebinding callback and drops the callback
// unless it asks to stay.
void CallCallback(PHYSICAL_INPUT input, bool pressed) {
  // The pointer is copied first because the callback may install another one while it runs. The
  // comparison afterwards then keeps the new callback even if the old one returned false.
  ZARInputCallback cb = s_pCallback;
  if (!cb) return;
  bool keep = cb(input, pressed, s_pCallbackUser);
  if (!keep && s_pCallback == cb) {
    s_pCallback = nullptr;
    s_pCallbackUser = nullptr;
  }
}

// Every held/released transition goes through here. Repeating the same state changes nothing, so a
// reader may report an input twice in one update without losing or doubling its edge.
void ReportInput(int input, bool down) {
  // Marked even when nothing changed; otherwise ReleaseUnpolled would let go of a key that is
  // simply being held down.
  s_aPolled[input] = 1;
  uint8_t& state = s_aInputState[input];
  if (down) {
    if (state & kSTATE_HELD) return;
    state |= kSTATE_HELD | kSTATE_PRESSED;
    if (s_pCallback) {
      CallCallback((PHYSICAL_INPUT)input, true);
      // The press went to the callback; the game must not see it.
      ClearEdges();
    }
  } else {
    if (!(state & kSTATE_HELD)) return;
    // Assigned rather than or-ed, so the held and pressed bits go away together with the release
    // being set.
    state = kSTATE_RELEASED;
    CallCallback((PHYSICAL_INPUT)input, false);
  }
}

// Empty slots hold 0, so asking for input 0 would match them. ReadKeyboardKeys therefore starts
// its bound-key loop at 1.
bool IsBoundAnywhere(int input) {
  for (int m = 0; m < kINPUTMAP_NUMMAPS; ++m)
    for (int a = 0; a < kACTION_NUMACTIONS; ++a)
      if (s_aBindings[m][a] == input) return true;
  return false;
}

void ReadKeyboardKeys() {
  int numKeys = 0;
  const Uint8* keys = SDL_GetKeyState(&numKeys);
  // A key counts as down if SDL sees it down now or if it went down since the last read. A short
  // tap thus gives a press in this update and, with the latch cleared, a release in the next.
  auto isDown = [&](int input) {
    int sym = s_aScanToKey[input];
    return sym > 0 && ((sym < numKeys && keys[sym] != 0) || (sym < SDLK_LAST && s_aKeyWentDown[sym]));
  };
  // While a rebinding callback waits, all keys are reported, since the wanted key may not be bound
  // yet. The loop runs to its end even if the callback is dropped halfway, so later keys still get
  // their state.
  if (s_pCallback) {
    for (int i = 0; i < kINPUT_NUMKEYS; ++i) ReportInput(i, isDown(i));
    return;
  }
  for (int i = 1; i < kINPUT_NUMKEYS; ++i)
    if (IsBoundAnywhere(i)) ReportInput(i, isDown(i));
  // Enter, Space and Escape are read even when unbound, because ZARInput_UIInputPressed and the
  // Start slot test them directly. If one is also bound, this second report has no effect.
  ReportInput(kINPUT_KEY_ENTER, isDown(kINPUT_KEY_ENTER));
  ReportInput(kINPUT_KEY_SPACE, isDown(kINPUT_KEY_SPACE));
  ReportInput(kINPUT_KEY_ESCAPE, isDown(kINPUT_KEY_ESCAPE));
}

void ReadKeyboard() {
  if (WindowIsActive()) ReadKeyboardKeys();
  // Cleared even while the window is inactive, so a key latched during that time does not show up
  // as a press once the window is active again.
  memset(s_aKeyWentDown, 0, sizeof(s_aKeyWentDown));
}

// The pointer's place in the window. SDL keeps it (while the window holds
// the pointer, its motion added up and kept inside the window); a device
// that stands in for SDL's mouse either tells it or has its motion added up
// the same way.
void ReadMousePosition(int dx, int dy) {
  const SDL_Surface* window = SDL_GetVideoSurface();
  s_iWindowW = window ? window->w : 0;
  s_iWindowH = window ? window->h : 0;
  if (!s_pMouseDevice) {
    SDL_GetMouseState(&s_iMouseX, &s_iMouseY);
    return;
  }
  if (s_pMouseDevice->GetPosition) {
    s_pMouseDevice->GetPosition(&s_iMouseX, &s_iMouseY);
    return;
  }
  // Without GetPosition the pointer is built from the motion and clamped to 0..size-1 on each
  // axis. In a 640 pixel wide window, x = 635 moved by 10 ends at 639. With no window the size is
  // 0 and only the lower bound applies.
  s_iMouseX += dx;
  s_iMouseY += dy;
  if (s_iMouseX < 0) s_iMouseX = 0;
  if (s_iMouseY < 0) s_iMouseY = 0;
  if (s_iWindowW > 0 && s_iMouseX >= s_iWindowW) s_iMouseX = s_iWindowW - 1;
  if (s_iWindowH > 0 && s_iMouseY >= s_iWindowH) s_iMouseY = s_iWindowH - 1;
}

HRESULT ReadMouse(DIJOYSTATE* state) {
  s_bMouseMoved = false;
  // Zeroed before the window test, so that a failed read still leaves a neutral state for
  // MergeAxes; UpdateInputState does not look at the result.
  memset(state, 0, sizeof(*state));
  s_fMouseDx = s_fMouseDy = 0.0f;
  if (!WindowIsActive()) {
    s_uMouseWentDown = 0;
    return E_FAIL;
  }
  int dx = 0, dy = 0;
  // SDL's relative read also resets its motion counter, so it must be called once per update; a
  // second call would return only the motion since the first. The latched buttons are or-ed in so
  // that a short click still reads as held once.
  const unsigned buttons = (s_pMouseDevice ? s_pMouseDevice->GetRelativeState(&dx, &dy)
                                          : (unsigned)SDL_GetRelativeMouseState(&dx, &dy)) |
                           s_uMouseWentDown;
  s_uMouseWentDown = 0;
  // The masks are SDL_BUTTON values: 1 is button 1 (left), 2 is button 2 (middle) and 4 is button
  // 3 (right), hence the order; 32 and 64 are buttons 6 and 7.
  ReportInput(kINPUT_MOUSE_LEFT, (buttons & 1) != 0);
  ReportInput(kINPUT_MOUSE_RIGHT, (buttons & 4) != 0);
  ReportInput(kINPUT_MOUSE_MIDDLE, (buttons & 2) != 0);
  ReportInput(kINPUT_MOUSE_BUTTON6, (buttons & 32) != 0);
  ReportInput(kINPUT_MOUSE_BUTTON7, (buttons & 64) != 0);
  ReadMousePosition(dx, dy);
  // Buttons and pointer position are already handled at this point; only the motion results are
  // skipped for a resting mouse.
  if (dx == 0 && dy == 0) return S_OK;
  s_bMouseMoved = true;
  // Maps sensitivity 0..1 to a factor of 0.25..4. The default of 0.5 gives 3.75 * 0.5 + 0.25 =
  // 2.125.
  float scale = (4.0f - 0.25f) * s_fMouseSensitivity + 0.25f;
  s_fMouseDx = (float)dx * scale;
  s_fMouseDy = (float)dy * scale;
  // Horizontal motion goes to lZ and vertical to lRz, the two fields UpdateInputState uses for
  // looking. At the default settings 4 pixels become 4 * 50 * 2.125 = 425, which AnalogAxis turns
  // into 32. One pixel becomes 106 and falls inside the dead zone, while s_fMouseDx still carries
  // 2.125.
  state->lZ = (int32_t)((float)dx * 50.0f * scale);
  state->lRz = (int32_t)((float)dy * 50.0f * scale);
  return S_OK;
}

// SDL's joystick 0 behind the device interface.
int SdlNumAxes() { return SDL_JoystickNumAxes(s_pJoystick); }
int SdlGetAxis(int i) { return SDL_JoystickGetAxis(s_pJoystick, i); }
int SdlNumButtons() { return SDL_JoystickNumButtons(s_pJoystick); }
int SdlGetButton(int i) { return SDL_JoystickGetButton(s_pJoystick, i); }
int SdlNumHats() { return SDL_JoystickNumHats(s_pJoystick); }
int SdlGetHat(int i) { return SDL_JoystickGetHat(s_pJoystick, i); }
void SdlUpdate() { SDL_JoystickUpdate(); }
// These functions use s_pJoystick unchecked. CurrentJoystick hands out the table only while a
// joystick is open, which keeps that precondition.
const EJoystickDevice kSDL_JOYSTICK = {SdlNumAxes, SdlGetAxis, SdlNumButtons, SdlGetButton,
                                       SdlNumHats, SdlGetHat,  SdlUpdate};

// Pads whose triggers rest at -32768 and use only half of their range.
bool IsXbox360PadName(const char* name) {
  return name && (!strcmp(name, "Microsoft X-Box 360 pad") || !strcmp(name, "Generic X-Box pad") ||
                  !strcmp(name, "Mad Catz Wired Xbox 360 Controller"));
}

const EJoystickDevice* CurrentJoystick() {
  if (s_pJoystickDevice) return s_pJoystickDevice;
  return s_pJoystick ? &kSDL_JOYSTICK : nullptr;
}

// Scales a raw axis to -1000..1000. For a half-range trigger, -32768 (at rest) becomes 0 and 32767
// becomes 65535 / 2 = 32767, which scales to 1000.
int32_t ConvertAxis(int raw, bool halfRange) {
  int v = raw;
  if (halfRange) v = (v + 32768) / 2;
  if (v < -32768) v = -32768;
  if (v > 32767) v = 32767;
  // The two divisors let both ends reach exactly 1000 in size, although the raw range has one more
  // step on the negative side.
  return v < 0 ? (int32_t)((v * 1000) / 32768) : (int32_t)((v * 1000) / 32767);
}

// Turns SDL's direction bits into hundredths of a degree, clockwise from up. Any other
// combination, centred included, gives all ones, which is -1 as a signed value.
uint32_t HatToPOV(int hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
  }
}

HRESULT ReadJoystick(DIJOYSTATE* state) {
  memset(state, 0, sizeof(*state));
  if (!WindowIsActive()) return E_FAIL;
  // Hats are preset to centred because a zero would mean up. A device without hats would otherwise
  // hold the D-pad up.
  for (int h = 0; h < 4; ++h) state->rgdwPOV[h] = 0xFFFFFFFFu;
  const EJoystickDevice* dev = CurrentJoystick();
  if (!dev) return S_OK;
  // The values must be refreshed first; the getters below return what the last update of the
  // device stored.
  dev->Update();

  // Device axis numbers map to these fields by position: axes 0 and 1 feed movement, 2 to 5 fill
  // lZ, lRx, lRy and lRz. Axes past the eighth are ignored.
  int32_t* axes[8] = {&state->lX,  &state->lY,  &state->lZ,           &state->lRx,
                      &state->lRy, &state->lRz, &state->rglSlider[0], &state->rglSlider[1]};
  int numAxes = dev->NumAxes();
  if (numAxes > 8) numAxes = 8;
  for (int a = 0; a < numAxes; ++a) {
    bool halfRange = s_bXbox360Pad && (a == 2 || a == 5);
    *axes[a] = ConvertAxis(dev->GetAxis(a), halfRange);
  }

  int numButtons = dev->NumButtons();
  if (numButtons > 32) numButtons = 32;
  for (int b = 0; b < numButtons; ++b) state->rgbButtons[b] = dev->GetButton(b) ? 0x80 : 0;
  // All 32 slots are reported, not just those the device has. The rest are zero from the memset,
  // so a button held on a device that now has fewer buttons is let go.
  for (int b = 0; b < 32; ++b) ReportInput(kINPUT_JOY_BUTTON0 + b, state->rgbButtons[b] != 0);

  int numHats = dev->NumHats();
  if (numHats > 4) numHats = 4;
  for (int h = 0; h < numHats; ++h) state->rgdwPOV[h] = HatToPOV(dev->GetHat(h));

  bool up = false, down = false, left = false, right = false;
  // Only the first hat drives the D-pad inputs. The signed cast makes the centred value match case
  // -1, and diagonals set two directions.
  int32_t pov = (int32_t)state->rgdwPOV[0];
  switch (pov) {
    case -1: break;
    case 0: up = true; break;
    case 4500: up = right = true; break;
    case 9000: right = true; break;
    case 13500: right = down = true; break;
    case 18000: down = true; break;
    case 22500: down = left = true; break;
    case 27000: left = true; break;
    case 31500: left = up = true; break;
    default: g_ErrorManager.TraceMessagef("Unknown POV hat state: %d", pov); break;
  }
  ReportInput(kINPUT_DPAD_UP, up);
  ReportInput(kINPUT_DPAD_DOWN, down);
  ReportInput(kINPUT_DPAD_LEFT, left);
  ReportInput(kINPUT_DPAD_RIGHT, right);

  // The order must match kINPUT_JOY_Z to kINPUT_JOY_SLIDER1, since the index is added to
  // kINPUT_JOY_Z. lX and lY are left out, as IsAxisInput does not accept them for binding.
  const int32_t announce[6] = {state->lZ, state->lRx, state->lRy, state->lRz, state->rglSlider[0],
                               state->rglSlider[1]};
  for (int i = 0; i < 6; ++i) {
    // The callback is tested anew for each axis because an earlier one may have ended it. Axes
    // keep no held bit, so an axis that stays deflected is announced again in every update while
    // the callback remains. The threshold of 750 is three quarters of full deflection.
    if (s_pCallback && (announce[i] > kAXIS_ANNOUNCE || announce[i] < -kAXIS_ANNOUNCE))
      CallCallback((PHYSICAL_INPUT)(kINPUT_JOY_Z + i), true);
  }
  return S_OK;
}

// An input that no reader reported this update (its key was unbound, the
// window lost focus, the device went away) is let go, so it cannot stay held.
void ReleaseUnpolled() {
  // Must run after all three readers. It also lets go of an unbound key that was pressed for
  // rebinding: once the callback is gone, the keyboard reader no longer reports that key.
  for (int i = 0; i < kINPUT_NUMINPUTS; ++i)
    if (!s_aPolled[i] && (s_aInputState[i] & kSTATE_HELD)) ReportInput(i, false);
}

int32_t JoystickAxisOfInput(const DIJOYSTATE& js, PHYSICAL_INPUT input) {
  switch (input) {
    case kINPUT_JOY_Z: return js.lZ;
    case kINPUT_JOY_ROTX: return js.lRx;
    case kINPUT_JOY_ROTY: return js.lRy;
    case kINPUT_JOY_ROTZ: return js.lRz;
    case kINPUT_JOY_SLIDER0: return js.rglSlider[0];
    case kINPUT_JOY_SLIDER1: return js.rglSlider[1];
    default: return 0;
  }
}

bool IsAxisInput(int input) { return input >= kINPUT_JOY_Z && input <= kINPUT_JOY_SLIDER1; }

// The first map, in map order, whose slot holds an axis wins. A key or button bound to the action
// gives 0 here and works through ApplyAction instead.
int32_t BoundAxisValue(const DIJOYSTATE& js, GAME_ACTION action) {
  for (int m = 0; m < kINPUTMAP_NUMMAPS; ++m)
    if (IsAxisInput(s_aBindings[m][action])) return JoystickAxisOfInput(js, s_aBindings[m][action]);
  return 0;
}

// Keeps the sign of the stronger side: mouse -425 against stick 300 gives -425. On a tie the
// joystick wins.
int32_t Larger(int32_t mouse, int32_t joy) { return std::abs(mouse) > std::abs(joy) ? mouse : joy; }

void MergeAxes(const DIJOYSTATE* pIn1, const DIJOYSTATE* pIn2, DIJOYSTATE* pOut) {
  EASSERT(pIn1 && pIn2 && pOut);
  pOut->lX = Larger(pIn1->lX, pIn2->lX);
  pOut->lY = Larger(pIn1->lY, pIn2->lY);
  pOut->lZ = Larger(pIn1->lZ, pIn2->lZ);
  pOut->lRx = Larger(pIn1->lRx, pIn2->lRx);
  pOut->lRy = Larger(pIn1->lRy, pIn2->lRy);
  pOut->lRz = Larger(pIn1->lRz, pIn2->lRz);
  pOut->rglSlider[0] = Larger(pIn1->rglSlider[0], pIn2->rglSlider[0]);
  pOut->rglSlider[1] = Larger(pIn1->rglSlider[1], pIn2->rglSlider[1]);
}

// -1000..1000 through the dead zone to -100..100. A dead zone of 1 (or more)
// swallows the whole axis.
int32_t AnalogAxis(int32_t a) {
  // What lies beyond the dead zone is stretched over the whole output range, so values start from
  // 0 at its edge instead of jumping. With a dead zone of 0.5, an input of 750 gives (0.75 - 0.5)
  // / 0.5 * 100 = 50.
  float d = s_fDeadzone;
  if (d >= 1.0f) return 0;
  float v = (float)a / 1000.0f;
  float mag = std::fabs(v) - d;
  if (mag < 0.0f) mag = 0.0f;
  // Divided rather than multiplied by the reciprocal, so that a full
  // deflection reads exactly 100.
  float r = mag / (1.0f - d) * 100.0f;
  // Mouse motion can exceed 1000, so the result is capped at 100 before the sign is put back.
  int32_t ir = r >= 100.0f ? 100 : (int32_t)r;
  return v < 0.0f ? -ir : ir;
}

// Compares this update's buttons with the copy of the last one. m_aButtonPrevDown must therefore
// be saved before any slot is rewritten, and this must run after the last WriteSlot.
void ComputeEdges(Input* in) {
  for (int s = 0; s < kBUTTON_NUMBUTTONS; ++s) {
    bool down = in->m_aButtonDown[s] != 0, prev = in->m_aButtonPrevDown[s] != 0;
    in->m_aButtonPressed[s] = down && !prev;
    in->m_aButtonReleased[s] = prev && !down;
  }
}

// m_aPOVChanged holds the new direction only in the update in which it changes. Going from -1 to
// 27000 reports 27000, holding it reports -1, and returning to the centre reports -1 as well.
void RequestPOV(Input* in, int32_t value) {
  int32_t prev = in->m_aPOV[0];
  in->m_aPrevPOV[0] = prev;
  in->m_aPOV[0] = value;
  in->m_aPOVChanged[0] = value != prev ? value : -1;
}

// Slots keep their value between updates, so the call made in the release update, with held false,
// is what sets a button back to 0.
void WriteSlot(Input* in, int slot, bool held) {
  uint8_t v = held ? 255 : 0;
  in->m_aAnalogButton[slot] = v;
  in->m_aButtonDown[slot] = v;
}

// A movement or look key writes its axis in every update in which its state
// byte is set, the update of its release included: every consumer sees a
// press last at least into that update. The menus, which repeat a held
// direction, keep the release update from repeating (UIMenu.cpp).
void ApplyAction(Input* in, GAME_ACTION action, bool held) {
  switch (action) {
    case kACTION_MOVEFORWARD: in->m_nMoveY = -100; break;
    case kACTION_MOVEBACKWARD: in->m_nMoveY = 100; break;
    case kACTION_MOVELEFT: in->m_nMoveX = -100; break;
    case kACTION_MOVERIGHT: in->m_nMoveX = 100; break;
    case kACTION_JUMP: WriteSlot(in, kBUTTON_A, held); break;
    case kACTION_ATTACK: WriteSlot(in, kBUTTON_X, held); break;
    case kACTION_USE: WriteSlot(in, kBUTTON_Y, held); break;
    case kACTION_CANCEL: WriteSlot(in, kBUTTON_B, held); break;
    case kACTION_LOCKON: WriteSlot(in, kBUTTON_LEFTFLIPPER, held); break;
    case kACTION_PSIPOWER1: WriteSlot(in, kBUTTON_RIGHTFLIPPER, held); break;
    case kACTION_PSIPOWER2: WriteSlot(in, kBUTTON_BLACK, held); break;
    case kACTION_PSIPOWER3: WriteSlot(in, kBUTTON_WHITE, held); break;
    // The two menus are requested as hat directions: 27000 is left and 9000 is right, the same
    // values HatToPOV produces.
    case kACTION_INVENTORYMENU: RequestPOV(in, held ? 27000 : -1); break;
    case kACTION_PSIPOWERSMENU: RequestPOV(in, held ? 9000 : -1); break;
    case kACTION_FIRSTPERSON: WriteSlot(in, kBUTTON_RCLICK, held); break;
    case kACTION_JOURNAL: WriteSlot(in, kBUTTON_START, held); break;
    case kACTION_STATS: WriteSlot(in, kBUTTON_LCLICK, held); break;
    case kACTION_LOOKUP: in->m_nLookY = -100; break;
    case kACTION_LOOKDOWN: in->m_nLookY = 100; break;
    case kACTION_LOOKLEFT: in->m_nLookX = -100; break;
    case kACTION_LOOKRIGHT: in->m_nLookX = 100; break;
    default: break;
  }
}

// One held input in any of the maps is enough.
bool IsActionHeld(GAME_ACTION action) {
  for (int m = 0; m < kINPUTMAP_NUMMAPS; ++m) {
    PHYSICAL_INPUT in = s_aBindings[m][action];
    if (in != kINPUT_NONE && (s_aInputState[in] & kSTATE_HELD)) return true;
  }
  return false;
}

void SetName(int input, const char* name) { s_aInputNames[input] = name; }

void CheckInput(PHYSICAL_INPUT input) {
  // The unsigned comparison catches negative values too.
  if (!((unsigned)input < (unsigned)kINPUT_NUMINPUTS))
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "input < kINPUT_NUMINPUTS", false);
}

void CheckAction(GAME_ACTION action) {
  if (!((unsigned)action < (unsigned)kACTION_NUMACTIONS))
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "action < kACTION_NUMACTIONS", false);
}

void CheckMap(INPUT_MAP map) {
  if (!((unsigned)map < (unsigned)kINPUTMAP_NUMMAPS))
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "map < kINPUTMAP_NUMMAPS", false);
}

}  // namespace

void Input::Clear() {
  memset(this, 0, sizeof(*this));
  // Zero would mean up for a hat, so the hat tables need -1 after the memset.
  for (int i = 0; i < 4; ++i) {
    m_aPOV[i] = -1;
    m_aPrevPOV[i] = -1;
    m_aPOVChanged[i] = -1;
  }
}

ButtonTextMapping PCButtonTextMapping[kNUM_BUTTON_TEXT_MAPPINGS];
bool g_bMouseAcquired = false;

void InitInputNames() {
  STUBBED("VK_*");
  memset(s_aInputNames, 0, sizeof(s_aInputNames));
  memset(s_aVirtualKeyNames, 0, sizeof(s_aVirtualKeyNames));
  // The array index is the scan code, so entries can't be inserted or dropped without shifting the
  // names after them.
  static const char* const kKeys1[] = {
      nullptr,    "/Escape/", "/1/", "/2/", "/3/", "/4/",   "/5/",     "/6/",       "/7/", "/8/", "/9/", "/0/",
      "/-/",      "/=/",      "/Backspace/", "/Tab/", "/Q/", "/W/", "/E/", "/R/", "/T/", "/Y/", "/U/", "/I/",
      "/O/",      "/P/",      "/[/", "/]/", "/Enter/", "/LCtrl/", "/A/", "/S/", "/D/", "/F/", "/G/", "/H/",
      "/J/",      "/K/",      "/L/", "/;/", "/'/", "/~/", "/LShift/", "/\\/", "/Z/", "/X/", "/C/", "/V/",
      "/B/",      "/N/",      "/M/", "/,/", "/./", "///", "/RShift/", "/Numpad*/", "/LAlt/", "/Spacebar/"};
  for (int i = 1; i < (int)(sizeof(kKeys1) / sizeof(kKeys1[0])); ++i) SetName(i, kKeys1[i]);
  // Entries 0..9 of the buffer belong to F1..F10, which have scan codes 59..68. The joystick
  // buttons below start at entry 10, with button 0 named "/Joy1/".
  for (int f = 0; f < 10; ++f) {
    snprintf(s_aNumberedNames[f], sizeof(s_aNumberedNames[f]), "/F%d/", f + 1);
    SetName(59 + f, s_aNumberedNames[f]);
  }
  static const struct {
    int input;
    const char* name;
  } kOthers[] = {
      {71, "/Numpad7/"},     {72, "/Numpad8/"},      {73, "/Numpad9/"},       {74, "/Numpad-/"},
      {75, "/Numpad4/"},     {76, "/Numpad5/"},      {77, "/Numpad6/"},       {78, "/Numpad+/"},
      {79, "/Numpad1/"},     {80, "/Numpad2/"},      {81, "/Numpad3/"},       {82, "/Numpad0/"},
      {83, "/Numpad./"},     {141, "/Numpad=/"},     {146, "/:/"},            {147, "/_/"},
      {156, "/NumpadEnter/"}, {157, "/RCtrl/"},      {181, "/NumpadDiv/"},    {184, "/RAlt/"},
      {199, "/Home/"},       {200, "/Up/"},          {201, "/PgUp/"},         {203, "/Left/"},
      {205, "/Right/"},      {207, "/End/"},         {208, "/Down/"},         {209, "/PgDn/"},
      {210, "/Ins/"},        {211, "/Del/"},         {256, "MouseHoriz"},     {257, "MouseVert"},
      {258, "/LeftMouse/"},  {259, "/RightMouse/"},  {260, "/MiddleMouse/"},  {272, "LeftStickHoriz"},
      {273, "LeftStickVert"}, {274, "RightStickHoriz"}, {275, "RightStickVert"}, {276, "/DPadUp/"},
      {277, "/DPadDown/"},   {278, "/DPadLeft/"},    {279, "/DPadRight/"},    {312, "JoyX"},
      {313, "JoyY"},         {314, "JoyZ"},          {315, "JoyRotX"},        {316, "JoyRotY"},
      {317, "JoyRotZ"},      {318, "JoySlider0"},    {319, "JoySlider1"},
  };
  // Inputs without a name stay null and can't be bound. Caps Lock (58) and F11 (87) are examples:
  // they have an SDL key in SetupKeyboard but no name here.
  for (const auto& o : kOthers) SetName(o.input, o.name);
  for (int b = 0; b < 32; ++b) {
    snprintf(s_aNumberedNames[10 + b], sizeof(s_aNumberedNames[10 + b]), "/Joy%d/", b + 1);
    SetName(kINPUT_JOY_BUTTON0 + b, s_aNumberedNames[10 + b]);
  }
}

void SetFrenchInputNames() { STUBBED("VK_*"); }
void SetGermanInputNames() { STUBBED("VK_*"); }
void SetSpanishInputNames() { STUBBED("VK_*"); }
void SetItalianInputNames() { STUBBED("VK_*"); }

HRESULT InitDirectInput(void*) {
  // The codes must be ready before the token table is built, since its rows point at them. Action
  // 4 gets "/GLPC004TO/", which fits the 16 byte buffer with its terminator.
  for (int a = 0; a < kACTION_NUMACTIONS; ++a) {
    s_aGameActionNames[a] = kACTION_NAMES[a];
    snprintf(s_aGameActionCodeBuf[a], sizeof(s_aGameActionCodeBuf[a]), "/GLPC%03dTO/", a);
    s_aGameActionStringCodes[a] = s_aGameActionCodeBuf[a];
  }
  InitInputNames();

  static const struct {
    const char* token;
    const char* upper;
    GAME_ACTION action;
    const char* group;  // null for a single action
  } kRows[kNUM_BUTTON_TEXT_MAPPINGS] = {
      {"/AButton/", "/ABUTTON/", kACTION_JUMP, nullptr},
      {"/BButton/", "/BBUTTON/", kACTION_CANCEL, nullptr},
      {"/XButton/", "/XBUTTON/", kACTION_ATTACK, nullptr},
      {"/YButton/", "/YBUTTON/", kACTION_USE, nullptr},
      {"/DPadLeft/", "/DPADLEFT/", kACTION_INVENTORYMENU, nullptr},
      {"/DPadRight/", "/DPADRIGHT/", kACTION_PSIPOWERSMENU, nullptr},
      {"/LeftFlipper/", "/LEFTFLIPPER/", kACTION_LOCKON, nullptr},
      {"/RightFlipper/", "/RIGHTFLIPPER/", kACTION_PSIPOWER1, nullptr},
      {"/BlackButton/", "/BLACKBUTTON/", kACTION_PSIPOWER2, nullptr},
      {"/WhiteButton/", "/WHITEBUTTON/", kACTION_PSIPOWER3, nullptr},
      {"/StartButton/", "/STARTBUTTON/", kACTION_JOURNAL, nullptr},
      {"/JournalButton/", "/JOURNALBUTTON/", kACTION_JOURNAL, nullptr},
      {"/BackButton/", "/BACKBUTTON/", kACTION_PSIPOWERSMENU, nullptr},
      {"/RClick/", "/RCLICK/", kACTION_FIRSTPERSON, nullptr},
      {"/LClick/", "/LCLICK/", kACTION_STATS, nullptr},
      {"/MovementControls/", "/MOVEMENTCONTROLS/", kACTION_MOVEFORWARD, "Left"},
      {"/LookControls/", "/LOOKCONTROLS/", kACTION_LOOKUP, "Right"},
      {"/MeleeButton/", "/MELEEBUTTON/", kACTION_ATTACK, nullptr},
  };
  for (int r = 0; r < kNUM_BUTTON_TEXT_MAPPINGS; ++r) {
    ButtonTextMapping& m = PCButtonTextMapping[r];
    m.m_szToken = kRows[r].token;
    m.m_szUpperToken = kRows[r].upper;
    m.m_eAction = kRows[r].action;
    m.m_iGroup = kRows[r].group ? 1 : 0;
    // A group row carries "Left" or "Right" in place of an action code, and m_iGroup tells readers
    // which of the two they have.
    m.m_szCode = kRows[r].group ? kRows[r].group : s_aGameActionStringCodes[kRows[r].action];
  }
  ZARInput_ResetPhysicalInputs(false);
  return S_OK;
}

HRESULT SetupJoysticks() {
  // The handle has to be closed before the subsystem is shut down. SDL 1.2 looks for joysticks
  // when the subsystem starts, so the restart is what lets a repeated call find a newly plugged
  // device.
  if (s_pJoystick) {
    SDL_JoystickClose(s_pJoystick);
    s_pJoystick = nullptr;
  }
  s_bXbox360Pad = false;
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0) {
    g_ErrorManager.TraceMessagef("Couldn't initialize SDL joystick subsystem: %s\n", SDL_GetError());
    return E_FAIL;
  }
  if (SDL_NumJoysticks() <= 0) {
    g_ErrorManager.TraceMessagef("No joysticks detected\n");
    return E_FAIL;
  }
  s_pJoystick = SDL_JoystickOpen(0);
  // Fetched before the open is checked so that the failure message can name the device; SDL may
  // return null here, which both uses allow for.
  const char* name = SDL_JoystickName(0);
  if (!s_pJoystick) {
    g_ErrorManager.TraceMessagef("Couldn't open joystick #0 ('%s'): %s\n", name ? name : "", SDL_GetError());
    return E_FAIL;
  }
  s_bXbox360Pad = IsXbox360PadName(name);
  return S_OK;
}

HRESULT SetupKeyboard(void*) {
  memset(s_aKeyWentDown, 0, sizeof(s_aKeyWentDown));
  memset(s_aScanToKey, 0, sizeof(s_aScanToKey));
  // The index is the scan code and the value the SDLKey. Entries not set below stay 0 from the
  // memset.
  int* k = s_aScanToKey;
  k[1] = SDLK_ESCAPE;
  // Digits 1..9 sit at scan codes 2..10, with 0 after them at 11, whereas SDL numbers them from 0
  // upwards.
  for (int d = 1; d <= 9; ++d) k[1 + d] = SDLK_0 + d;
  k[11] = SDLK_0;
  k[12] = SDLK_MINUS;
  k[13] = SDLK_EQUALS;
  k[14] = SDLK_BACKSPACE;
  k[15] = SDLK_TAB;
  const char* row1 = "qwertyuiop";
  // SDL 1.2 uses the lower-case ASCII code as the SDLKey of a letter, so the characters can be
  // stored directly.
  for (int i = 0; i < 10; ++i) k[16 + i] = row1[i];
  k[26] = SDLK_LEFTBRACKET;
  k[27] = SDLK_RIGHTBRACKET;
  k[28] = SDLK_RETURN;
  k[29] = SDLK_LCTRL;
  const char* row2 = "asdfghjkl";
  for (int i = 0; i < 9; ++i) k[30 + i] = row2[i];
  k[39] = SDLK_SEMICOLON;
  k[40] = SDLK_QUOTE;
  k[41] = SDLK_BACKQUOTE;
  k[42] = SDLK_LSHIFT;
  k[43] = SDLK_BACKSLASH;
  const char* row3 = "zxcvbnm";
  for (int i = 0; i < 7; ++i) k[44 + i] = row3[i];
  k[51] = SDLK_COMMA;
  k[52] = SDLK_PERIOD;
  k[53] = SDLK_SLASH;
  k[54] = SDLK_RSHIFT;
  k[55] = SDLK_KP_MULTIPLY;
  k[56] = SDLK_LALT;
  k[57] = SDLK_SPACE;
  k[58] = SDLK_CAPSLOCK;
  for (int f = 0; f < 10; ++f) k[59 + f] = SDLK_F1 + f;
  k[69] = SDLK_NUMLOCK;
  k[70] = SDLK_SCROLLOCK;
  k[71] = SDLK_KP7;
  k[72] = SDLK_KP8;
  k[73] = SDLK_KP9;
  k[74] = SDLK_KP_MINUS;
  k[75] = SDLK_KP4;
  k[76] = SDLK_KP5;
  k[77] = SDLK_KP6;
  k[78] = SDLK_KP_PLUS;
  k[79] = SDLK_KP1;
  k[80] = SDLK_KP2;
  k[81] = SDLK_KP3;
  k[82] = SDLK_KP0;
  k[83] = SDLK_KP_PERIOD;
  k[87] = SDLK_F11;
  k[88] = SDLK_F12;
  k[100] = SDLK_F13;
  k[101] = SDLK_F14;
  k[102] = SDLK_F15;
  k[156] = SDLK_KP_ENTER;
  k[157] = SDLK_RCTRL;
  k[181] = SDLK_KP_DIVIDE;
  k[183] = SDLK_SYSREQ;
  k[184] = SDLK_RALT;
  k[197] = SDLK_PAUSE;
  k[199] = SDLK_HOME;
  k[200] = SDLK_UP;
  k[201] = SDLK_PAGEUP;
  k[203] = SDLK_LEFT;
  k[205] = SDLK_RIGHT;
  k[207] = SDLK_END;
  k[208] = SDLK_DOWN;
  k[209] = SDLK_PAGEDOWN;
  k[210] = SDLK_INSERT;
  k[211] = SDLK_DELETE;
  k[219] = SDLK_LMETA;
  k[220] = SDLK_RMETA;
  k[222] = SDLK_POWER;
  return S_OK;
}

HRESULT SetupMouse(void*) {
  SetMouseAcquire(true);
  return S_OK;
}

void SetMouseAcquire(bool acquire) {
  // Makes repeated calls harmless and keeps g_bMouseAcquired in step with the cursor and the grab.
  if (g_bMouseAcquired == acquire) return;
  if (acquire) {
    // With the cursor hidden and input grabbed, SDL keeps delivering relative motion when the
    // pointer would have hit the window's edge.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_WM_GrabInput(SDL_GRAB_ON);
  } else {
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    SDL_ShowCursor(SDL_ENABLE);
  }
  g_bMouseAcquired = acquire;
}

HRESULT UpdateInputState(Input* pInput, void*, Input* pSecondInput, bool bAllowSecond) {
  EASSERT(pInput);
  // Old edges and poll marks must go before any reader runs: the readers set this update's edges,
  // and ReleaseUnpolled judges by the marks.
  ClearEdges();
  memset(s_aPolled, 0, sizeof(s_aPolled));

  DIJOYSTATE mouse, joy, merged;
  ReadKeyboard();
  ReadMouse(&mouse);
  ReadJoystick(&joy);
  ReleaseUnpolled();

  // Both values are taken before either field is overwritten, because lZ and lRz may themselves be
  // the bound axes. From here on lZ means look right and lRz look down for both devices, so an
  // unbound stick axis can't turn the view.
  int32_t lookUp = BoundAxisValue(joy, kACTION_LOOKUP);
  int32_t lookRight = BoundAxisValue(joy, kACTION_LOOKRIGHT);
  joy.lRz = lookUp;
  joy.lZ = lookRight;
  memset(&merged, 0, sizeof(merged));
  MergeAxes(&mouse, &joy, &merged);

  Input* target = pInput;
  Input* other = pSecondInput;
  // While the Stats action is held, the whole update goes to the second record, the Stats button
  // itself included, and the first record goes neutral.
  if (bAllowSecond && pSecondInput && IsActionHeld(kACTION_STATS)) {
    target = pSecondInput;
    other = pInput;
  }

  if (other) {
    // The record not in use is emptied but still gets its edges. A button that was down in it
    // therefore reports one release when the input switches to the other record, and nothing after
    // that.
    memcpy(other->m_aButtonPrevDown, other->m_aButtonDown, sizeof(other->m_aButtonDown));
    other->m_nMoveX = other->m_nMoveY = other->m_nLookX = other->m_nLookY = 0;
    memset(other->m_aAnalogButton, 0, sizeof(other->m_aAnalogButton));
    memset(other->m_aButtonDown, 0, sizeof(other->m_aButtonDown));
    other->m_aPOV[0] = -1;
    other->m_aPOVChanged[0] = -1;
    other->m_bMouseMoved = 0;
    ComputeEdges(other);
  }

  memcpy(target->m_aButtonPrevDown, target->m_aButtonDown, sizeof(target->m_aButtonDown));
  // The analog values come first, and the actions below may overwrite them: a held movement key
  // replaces the stick's value on its axis.
  target->m_nMoveY = AnalogAxis(merged.lY);
  target->m_nMoveX = AnalogAxis(merged.lX);
  target->m_nLookY = AnalogAxis(merged.lRz);
  target->m_nLookX = AnalogAxis(merged.lZ);

  // Later writes win. With forward and backward held in the same map, backward comes later in
  // GAME_ACTION and m_nMoveY ends at 100.
  for (int m = 0; m < kINPUTMAP_NUMMAPS; ++m) {
    for (int a = 0; a < kACTION_NUMACTIONS; ++a) {
      PHYSICAL_INPUT in = s_aBindings[m][a];
      // Testing for zero instead of the held bit lets the release update through, which clears
      // button slots and hats. Bound axes are skipped here, as no reader gives them a state; they
      // arrive through BoundAxisValue.
      if (in == kINPUT_NONE || s_aInputState[in] == 0) continue;
      ApplyAction(target, (GAME_ACTION)a, (s_aInputState[in] & kSTATE_HELD) != 0);
    }
  }
  // Escape acts as Start whatever the bindings say. Written after the loop, it overrides what a
  // Journal binding put in the slot during the same update.
  if (s_aInputState[kINPUT_KEY_ESCAPE] != 0)
    WriteSlot(target, kBUTTON_START, (s_aInputState[kINPUT_KEY_ESCAPE] & kSTATE_HELD) != 0);

  if (s_bMouseMoved) target->m_bMouseMoved = 1;
  ComputeEdges(target);
  return S_OK;
}

void ZARInput_SetJoystickDeadzone(float deadzone) { s_fDeadzone = Clamp01(deadzone); }
float ZARInput_GetJoystickDeadzone() { return s_fDeadzone; }
void ZARInput_SetMouseSensitivity(float sensitivity) { s_fMouseSensitivity = Clamp01(sensitivity); }
float ZARInput_GetMouseSensitivity() { return s_fMouseSensitivity; }

// The deltas are scaled by the sensitivity but not by the dead zone, and are 0 when the mouse
// rested or the window was inactive.
void ZARInput_GetMouseDeltas(float* pDx, float* pDy) {
  EASSERT(pDx);
  EASSERT(pDy);
  *pDx = s_fMouseDx;
  *pDy = s_fMouseDy;
}

// The outputs are filled even when the result is false; the return value only says whether the
// point is fresh and the window size usable.
bool ZARInput_GetMouseWindowPoint(int* pX, int* pY, int* pWidth, int* pHeight) {
  EASSERT(pX && pY && pWidth && pHeight);
  *pX = s_iMouseX;
  *pY = s_iMouseY;
  *pWidth = s_iWindowW;
  *pHeight = s_iWindowH;
  return s_bMouseMoved && s_iWindowW > 0 && s_iWindowH > 0;
}

void ZARInput_ResetPhysicalInputs(bool bFull) {
  // A full reset forgets held inputs without a release edge, so a key still physically down counts
  // as a new press in the next update if it is read. The partial reset keeps the held bits and
  // drops only the edges.
  if (bFull) {
    memset(s_aInputState, 0, sizeof(s_aInputState));
    memset(s_aKeyWentDown, 0, sizeof(s_aKeyWentDown));
  } else {
    ClearEdges();
  }
}

void ZARInput_NoteKeyDown(int sdlKey) {
  // SDLK_UNKNOWN is 0 and is ignored, matching the 0 that marks unmapped scan codes.
  if (sdlKey > 0 && sdlKey < SDLK_LAST) s_aKeyWentDown[sdlKey] = true;
}

void ZARInput_NoteMouseButtonDown(int sdlButton) {
  // The button number becomes the same bit that SDL's button state uses, so ReadMouse can simply
  // or the two together.
  if (sdlButton >= 1 && sdlButton <= 8) s_uMouseWentDown |= SDL_BUTTON(sdlButton);
}

bool ZARInput_IsInputActive(PHYSICAL_INPUT input) {
  CheckInput(input);
  return (s_aInputState[input] & kSTATE_HELD) != 0;
}

bool ZARInput_WasInputPressed(PHYSICAL_INPUT input) {
  CheckInput(input);
  return (s_aInputState[input] & kSTATE_PRESSED) != 0;
}

bool ZARInput_WasInputReleased(PHYSICAL_INPUT input) {
  CheckInput(input);
  return (s_aInputState[input] & kSTATE_RELEASED) != 0;
}

bool ZARInput_WasActionLetGo(GAME_ACTION action) {
  CheckAction(action);
  bool released = false;
  for (int m = 0; m < kINPUTMAP_NUMMAPS; ++m) {
    const PHYSICAL_INPUT in = s_aBindings[m][action];
    if (in == kINPUT_NONE) continue;
    // One binding still held means that the action continues, even if another of its keys was
    // released in this update.
    if (s_aInputState[in] & kSTATE_HELD) return false;
    if (s_aInputState[in] & kSTATE_RELEASED) released = true;
  }
  return released;
}

bool ZARInput_BindAction(GAME_ACTION action, PHYSICAL_INPUT input, INPUT_MAP map) {
  CheckAction(action);
  CheckMap(map);
  CheckInput(input);
  // CheckInput returns nothing to act on, so the range is tested again before the name table is
  // indexed.
  if ((unsigned)input >= (unsigned)kINPUT_NUMINPUTS) return false;
  // Binding to none clears just this slot. It comes before the name test, which would refuse input
  // 0.
  if (input == kINPUT_NONE) {
    s_aBindings[map][action] = kINPUT_NONE;
    return true;
  }
  if (!s_aInputNames[input]) return false;
  bool axis = IsAxisInput(input);
  // An axis can only drive looking: the look actions are the last four in GAME_ACTION, starting at
  // kACTION_LOOKUP.
  if (axis && action < kACTION_LOOKUP) return false;
  // The input is taken away from every slot in every map first, so the newest binding owns it.
  // This must happen before the new slot is set, or it would be wiped as well.
  for (int m = 0; m < kINPUTMAP_NUMMAPS; ++m)
    for (int a = 0; a < kACTION_NUMACTIONS; ++a)
      if (s_aBindings[m][a] == input) s_aBindings[m][a] = kINPUT_NONE;
  s_aBindings[map][action] = input;
  if (axis) {
    // An axis covers both directions, so the opposite action gets it too. UpdateInputState asks
    // only for LookUp and LookRight; without the pairing, an axis bound to LookDown or LookLeft
    // would do nothing.
    GAME_ACTION paired = action == kACTION_LOOKUP     ? kACTION_LOOKDOWN
                         : action == kACTION_LOOKDOWN ? kACTION_LOOKUP
                         : action == kACTION_LOOKLEFT ? kACTION_LOOKRIGHT
                                                      : kACTION_LOOKLEFT;
    s_aBindings[map][paired] = input;
  }
  return true;
}

void ZARInput_UnbindAction(GAME_ACTION action, INPUT_MAP map) {
  CheckAction(action);
  CheckMap(map);
  s_aBindings[map][action] = kINPUT_NONE;
}

PHYSICAL_INPUT ZARInput_GetActionBinding(GAME_ACTION action, INPUT_MAP map) {
  CheckAction(action);
  CheckMap(map);
  return s_aBindings[map][action];
}

void ZARInput_GetNextInputPressed(ZARInputCallback callback, void* user) {
  // Drops edges already recorded, so the press that opened the rebinding is not seen as a fresh
  // one. Inputs still held are not handed to the callback as presses until they are let go and
  // pressed again.
  ClearEdges();
  s_pCallback = callback;
  s_pCallbackUser = user;
}

const char* ZARInput_GetActionName(GAME_ACTION action) {
  CheckAction(action);
  EASSERT(s_aGameActionNames[action]);
  return s_aGameActionNames[action];
}

const char* ZARInput_GetActionStringCode(GAME_ACTION action) {
  CheckAction(action);
  EASSERT(s_aGameActionStringCodes[action]);
  return s_aGameActionStringCodes[action];
}

const char* ZARInput_GetInputName(PHYSICAL_INPUT input) {
  // Null is returned both for a number out of range and for an input without a name, so callers
  // must be ready for it.
  if ((unsigned)input >= (unsigned)kINPUT_NUMINPUTS) return nullptr;
  // A keyboard-layout name would be preferred; there is no layout lookup here.
  STUBBED("VK_*");
  return s_aInputNames[input];
}

void ZARInput_ReadSettings() {
  auto read = g_PlatformHooks.pfnReadInputBinding;
  if (!read) return;
  // Actions are bound in enum order. If the same key is stored for two actions, the later one
  // keeps it, because binding takes the key away from the earlier slot. Only the primary and
  // alternate maps are read.
  for (int a = 0; a < kACTION_NUMACTIONS; ++a) {
    const char* name = kACTION_NAMES[a];
    int value = kINPUT_NONE;
    if (read(name, value, false)) ZARInput_BindAction((GAME_ACTION)a, (PHYSICAL_INPUT)value, kINPUTMAP_PRIMARY);
    if (read(name, value, true)) ZARInput_BindAction((GAME_ACTION)a, (PHYSICAL_INPUT)value, kINPUTMAP_ALTERNATE);
  }
}

bool ZARInput_WasActionPressed(GAME_ACTION action) {
  CheckAction(action);
  for (int m = 0; m < kINPUTMAP_NUMMAPS; ++m) {
    PHYSICAL_INPUT in = s_aBindings[m][action];
    if (in != kINPUT_NONE && (s_aInputState[in] & kSTATE_PRESSED)) return true;
  }
  return false;
}

bool ZARInput_UIInputPressed(UI_INPUT which) {
  // Enter, Space, Escape and the left mouse button work in menus whatever the bindings are; the
  // actions bound to Jump and Cancel work in addition.
  auto pressed = [](int input) { return (s_aInputState[input] & kSTATE_PRESSED) != 0; };
  switch (which) {
    case kUI_INPUT_ACCEPT:
      return pressed(kINPUT_KEY_ENTER) || pressed(kINPUT_KEY_SPACE) || pressed(kINPUT_MOUSE_LEFT) ||
             ZARInput_WasActionPressed(kACTION_JUMP);
    case kUI_INPUT_BACK: return pressed(kINPUT_KEY_ESCAPE) || ZARInput_WasActionPressed(kACTION_CANCEL);
    default: return false;
  }
}

bool DI8JoystickPresent() { return CurrentJoystick() != nullptr; }
bool XInputControllerExists() { return false; }
void TWXInputSetState(float, float) {}

void ZARInput_SetMouseDevice(const EMouseDevice* device) { s_pMouseDevice = device; }

void ZARInput_SetJoystickDevice(const EJoystickDevice* device, const char* name) {
  s_pJoystickDevice = device;
  s_bXbox360Pad = device && IsXbox360PadName(name);
}
