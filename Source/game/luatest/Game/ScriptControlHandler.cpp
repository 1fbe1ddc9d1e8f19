/*
 * Hands one script object the live input. SetControllingScript has to name the script before
 * Activate, which fails without one. On each pass HandleControls_Internal copies the Input fields
 * into the global Lua table ControlTable and then calls handleScriptControls on that script. The
 * handler stores only a script id and looks the object up at every use, so a script that has gone
 * shows up as null and control passes to kCONTROL_PLAYER.
 */
#include "Game/ScriptControlHandler.h"

#include "DebugServer/TWConsole.h"
#include "DirectX/SDLInput.h"
#include "Game/GameApp.h"
#include "Lua/lua.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"

namespace scriptcontrol {

// The twelve buttons as the scripts name them, with the Input slot each reads.
const struct {
  const char* szName;
  int iButton;
} kButtons[12] = {{"JOY_A", kBUTTON_A},
                  {"JOY_B", kBUTTON_B},
                  {"JOY_X", kBUTTON_X},
                  {"JOY_Y", kBUTTON_Y},
                  {"JOY_WHITE", kBUTTON_WHITE},
                  {"JOY_BLACK", kBUTTON_BLACK},
                  {"JOY_START", kBUTTON_START},
                  {"JOY_SELECT", kBUTTON_SPARE},
                  {"JOY_XBTRIG_L", kBUTTON_LEFTFLIPPER},
                  {"JOY_XBTRIG_R", kBUTTON_RIGHTFLIPPER},
                  {"JOY_THUMB_L", kBUTTON_LCLICK},
                  {"JOY_THUMB_R", kBUTTON_RCLICK}};

// Expects the target table on top of the stack. The two pushes move it down to -3, and
// lua_settable pops key and value again, so the table is back on top for the next call.
void SetNumber(lua_State* L, const char* szKey, float fValue) {
  lua_pushstring(L, szKey);
  lua_pushnumber(L, fValue);
  lua_settable(L, -3);
}

// Pushes the sub-table of the table on top; false (nothing pushed) when it
// is missing.
bool PushSubTable(lua_State* L, const char* szKey) {
  lua_pushstring(L, szKey);
  // lua_gettable replaces the key with the value found, so one pop in the nil case restores the
  // stack.
  lua_gettable(L, -2);
  if (!lua_isnil(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

}  // namespace scriptcontrol

using namespace scriptcontrol;

EScriptControlHandler::EScriptControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

EScriptControlHandler::~EScriptControlHandler() {}

bool EScriptControlHandler::Activate(void* pData) {
  EScriptObject* pScript = GetControllingScript();
  if (!pScript) {
    SingletonTWConsole::AddString(
        "ScriptControlHandler ERROR: There is no controlling script set up for the script control handler");
    return false;
  }
  // The message goes through the VM's queue, so the script does not handle it inside this call.
  if (EScriptVM* pVM = EScriptVM::m_spScriptVM)
    pVM->QueueScriptMessage("ActivateScriptController", "", pScript, nullptr, 1);
  return EControlHandler::Activate(pData);
}

bool EScriptControlHandler::Deactivate() {
  // The script must be looked up before the id is cleared below, or there would be nobody to
  // address the message to.
  if (EScriptObject* pScript = GetControllingScript())
    if (EScriptVM* pVM = EScriptVM::m_spScriptVM)
      pVM->QueueScriptMessage("DeactivateScriptController", "", pScript, nullptr, 1);
  m_uControllingScript = 0;
  return EControlHandler::Deactivate();
}

void EScriptControlHandler::CleanupReferences() {
  EControlHandler::CleanupReferences();
  // An id that no longer finds an object means the script died. An id of 0 means none was set, and
  // then there is nothing to clean up.
  if (m_uControllingScript && !GetControllingScript()) {
    m_uControllingScript = 0;
    // Only the active mode has the controls to hand back; a script set up
    // for a later entry dies without switching whatever mode runs now.
    if (gGameApp && gGameApp->GetControlHandler() == this) gGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
  }
}

void EScriptControlHandler::HandleControls_Internal(Input& in) {
  EScriptObject* pScript = GetControllingScript();
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  if (!pScript || !pVM) {
    if (gGameApp) gGameApp->SetControlHandler(kCONTROL_PLAYER, nullptr);
    return;
  }
  lua_State* L = pVM->GetGlobalState();
  // The stack belongs to the VM's shared global state, so the exits below that follow a push put
  // it back to this height.
  const int iTop = lua_gettop(L);
  lua_getglobal(L, "ControlTable");
  // The table and its three sub-tables belong to the scripts: without them
  // this frame writes nothing and calls nothing.
  if (lua_isnil(L, -1)) {
    lua_settop(L, iTop);
    g_ErrorManager.TraceMessagef(TT_Warning, "ScriptControlHandler: the scripts have no ControlTable");
    return;
  }
  static const char* const kSubTables[3] = {"button_pressed", "button_released", "button_state"};
  // All three sub-tables are checked before the first write. A missing one therefore leaves
  // ControlTable untouched instead of half updated, and the later PushSubTable calls need no check
  // of their own.
  for (const char* szSub : kSubTables) {
    if (!PushSubTable(L, szSub)) {
      lua_settop(L, iTop);
      g_ErrorManager.TraceMessagef(TT_Warning, "ScriptControlHandler: ControlTable has no %s", szSub);
      return;
    }
    lua_pop(L, 1);
  }
  SetNumber(L, "forward", (float)in.m_nMoveY);
  SetNumber(L, "side", (float)in.m_nMoveX);
  // The look axes cross over here: rotatex takes m_nLookY and rotatey takes m_nLookX. Matching the
  // letters would swap the two values the scripts receive.
  SetNumber(L, "rotatex", (float)in.m_nLookY);
  SetNumber(L, "rotatey", (float)in.m_nLookX);

  const bool bSkipped = gGameApp && gGameApp->m_bDialogSkipped;
  PushSubTable(L, "button_pressed");
  for (const auto& b : kButtons) {
    // A skipped dialog counts as a press of JOY_A, but only in button_pressed; button_released and
    // button_state keep showing the real input.
    const bool bPressed = in.m_aButtonPressed[b.iButton] || (bSkipped && b.iButton == kBUTTON_A);
    SetNumber(L, b.szName, bPressed ? 1.0f : 0.0f);
  }
  // The pov value shares the button_pressed table with the buttons and comes from the first POV
  // entry only.
  SetNumber(L, "pov", (float)in.m_aPOVChanged[0]);
  lua_pop(L, 1);
  PushSubTable(L, "button_released");
  for (const auto& b : kButtons) SetNumber(L, b.szName, in.m_aButtonReleased[b.iButton] ? 1.0f : 0.0f);
  lua_pop(L, 1);
  PushSubTable(L, "button_state");
  // Unlike the two tables before, this one passes the analog value on as it is, not as 0 or 1.
  for (const auto& b : kButtons) SetNumber(L, b.szName, (float)in.m_aAnalogButton[b.iButton]);
  // Drops the last sub-table and ControlTable together, so the script call starts from the
  // original stack height.
  lua_settop(L, iTop);

  pScript->CallMethodf("handleScriptControls", nullptr);
}

void EScriptControlHandler::SetControllingScript(EScriptObject* pObject) {
  m_uControllingScript = pObject ? pObject->GetScriptId() : 0;
}

EScriptObject* EScriptControlHandler::GetControllingScript() const {
  return m_uControllingScript ? EScriptObject::FromScriptId(m_uControllingScript) : nullptr;
}
