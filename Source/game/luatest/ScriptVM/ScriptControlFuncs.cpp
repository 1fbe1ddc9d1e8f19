// The player's controls and the game's switches: pausing and stopping the
// input modes, the stick as a world direction, switching the main and the
// user-interface modes, the prop the player acts on, the input-transform
// lock, blink timing, the level filter and the look-at display.
#include <climits>

#include "Entity/PlayerEntity.h"
#include "Game/AppControls.h"
#include "Game/AppInput.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/ControlHandler.h"
#include "Game/DebugScreen.h"
#include "Game/ScriptControlHandler.h"
#include "Game/UIMenu.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptPsiFuncs.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshEntityActions.h"

namespace script_control {
// An optional flag: off when absent or nil, else on when not 0.
bool ReadFlag(lua_State* L, int iIndex) {
  // The nil test comes before the strict read, so PausePlayerControls(1, nil) acts like
  // PausePlayerControls(1) and does not hand a nil to the strict reader.
  if (lua_gettop(L) < iIndex || lua_isnil(L, iIndex)) return false;
  return Lua_ToNumberStrict(L, iIndex, false) != 0.0f;
}

// The handler type of argument 1; false (after both traces) when it is nil.
bool ReadType(lua_State* L, int& iType) {
  // The number is read before the nil test so that a nil gets the strict reader's trace as well as
  // the one below. A fraction is cut off later: 2.9 gives type 2.
  const float f = Lua_ToNumberStrict(L, 1, false);
  if (lua_isnil(L, 1)) {
    g_ErrorManager.TraceMessagef(TT_None, "%s: invalid argument %d", Lua_GetFrameInfo(L), 1);
    return false;
  }
  iType = Lua_TruncToInt(f);
  return true;
}

EPlayerEntity* Player() {
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  // The class is tested before the cast, so a player entity of another class counts as no player.
  // Callers must expect null.
  return pPlayer && pPlayer->IsA(EPlayerEntity::StaticClass()) ? static_cast<EPlayerEntity*>(pPlayer) : nullptr;
}

EControlHandler* Current() { return AppControls() ? AppControls()->GetControlHandler() : nullptr; }

EScriptControlHandler* ScriptHandler() {
  EControlHandler* pHandler = AppControls() ? AppControls()->GetControlHandler(kCONTROL_SCRIPT) : nullptr;
  // A missing handler is reported here, so callers just return. A handler that is not null also
  // proves that AppControls() exists, which lets them use it without a test.
  if (!pHandler) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "pScriptControlHandler", false);
  return static_cast<EScriptControlHandler*>(pHandler);
}
}  // namespace script_control

// ---- Pausing and stopping ----

LUA_NATIVE(ControlsArePaused) {
  lua_pushint(L, EControlHandler::ControlsPaused() ? 1 : 0);
  return 1;
}

LUA_NATIVE(PausePlayerControls) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const bool bPause = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  const bool bKeepStick = script_control::ReadFlag(L, 2);
  EControlHandler::PauseControls(bPause, bKeepStick);
  return 0;
}

LUA_NATIVE(APIDontRunPlayerControls) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  const bool bStop = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  const bool bKeepState = script_control::ReadFlag(L, 2);
  // Without the second flag the player is first brought to a known state: powers interrupted,
  // player mode current, dust off, and the action set to doing nothing for a stop or to standing
  // for a restart. With the flag set, only the run switch below changes.
  if (!bKeepState) {
    _InterruptZolPowers(false);
    if (AppControls()) AppControls()->SetControlHandler(kCONTROL_PLAYER, nullptr);
    // With no player entity only this part is left out; the mode and the run switch still change.
    if (EPlayerEntity* pPlayer = script_control::Player()) {
      pPlayer->EnableDust(false);
      pPlayer->SetNewActionEx(bStop ? kAS_Do_Nothing : kAS_Stand, nullptr, true, nullptr);
    }
  }
  EControlHandler::DontRunControls(bStop);
  return 0;
}

// ---- The stick ----

LUA_NATIVE(GetPlayerControlCameraRelativeVector) {
  EVec3 vDir(0.0f, 0.0f, 0.0f);
  // Before the first mode is set there is no stick to read: at rest.
  if (EControlHandler* pHandler = script_control::Current())
    pHandler->GetPlayerControlInputWorldSpace(AppInput()->m_Input, vDir, false, false);
  lua_pushnumber(L, vDir.x);
  lua_pushnumber(L, vDir.y);
  lua_pushnumber(L, vDir.z);
  return 3;
}

// ---- Switching modes ----

LUA_NATIVE(SetScriptControlHandler) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), true, false);
  EScriptControlHandler* pHandler = script_control::ScriptHandler();
  if (!pHandler) return 0;
  // The script is set before the switch, so script mode does not become current with the previous
  // script still in charge.
  pHandler->SetControllingScript(pObject);
  AppControls()->SetControlHandler(kCONTROL_SCRIPT, nullptr);
  return 0;
}

LUA_NATIVE(SetUIControlHandler) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  int iType = 0;
  if (!script_control::ReadType(L, iType)) return 0;
  // The user-interface mode can only be cleared or given to a script; other types are traced and
  // leave it as it was.
  if (iType != kCONTROL_NONE && iType != kCONTROL_SCRIPT) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: bad arg %d", Lua_GetFrameInfo(L), iType);
    return 0;
  }
  if (!AppControls()) return 0;
  if (iType == kCONTROL_SCRIPT) {
    // The object is optional here. Without a second argument the handler gets null, which replaces
    // the script of an earlier call.
    EScriptObject* pObject = lua_gettop(L) >= 2 ? Lua_LSOToScriptObject(L, LuaArg(2), false, false) : nullptr;
    EScriptControlHandler* pHandler = script_control::ScriptHandler();
    if (!pHandler) return 0;
    pHandler->SetControllingScript(pObject);
  }
  AppControls()->SetUIControlHandler((CONTROL_HANDLER_TYPE)iType);
  return 0;
}

LUA_NATIVE(SetControlHandler) {
  if (!_lh_checkArgs(L, 1, 2)) return 0;
  int iType = 0;
  if (!script_control::ReadType(L, iType)) return 0;
  // Only the types the application keeps a handler for.
  if (iType < kCONTROL_NONE || iType >= kCONTROL_NUMTYPES) {
    g_ErrorManager.TraceMessagef(TT_Warning, "%s: bad arg %d", Lua_GetFrameInfo(L), iType);
    return 0;
  }
  if (!AppControls()) return 0;
  // Read before the switch, because it is the result: a script can keep it and pass it back later
  // to restore the mode. Asking for the current type changes nothing but still returns it, while
  // the error paths return no value.
  const int iPrevious = AppControls()->GetControlHandlerType();
  if (iType != iPrevious) {
    if (iType == kCONTROL_CANOE || iType == kCONTROL_LADDER) {
      // These two modes need an entity to act on. Without one the current mode stays and the
      // script gets a warning.
      EEntity* pEntity = lua_gettop(L) >= 2 ? Lua_LSOToEntity(L, LuaArg(2), true) : nullptr;
      if (!pEntity) {
        g_ErrorManager.TraceMessagef(TT_Warning, iType == kCONTROL_CANOE ? "Need an entity for kCONTROL_CANOE"
                                                                         : "Need an entity for kCONTROL_LADDER");
        return 0;
      }
      if (iType == kCONTROL_CANOE) {
        AppControls()->SetControlHandler(kCONTROL_CANOE, pEntity);
      } else {
        // Ladder mode is not set from here: the entity goes to the ladder handler itself through
        // attachToLadder.
        EControlHandler* pLadder = AppControls()->GetControlHandler(kCONTROL_LADDER);
        if (pLadder) pLadder->attachToLadder(pEntity);
      }
    } else {
      AppControls()->SetControlHandler((CONTROL_HANDLER_TYPE)iType, nullptr);
    }
  }
  lua_pushint(L, iPrevious);
  return 1;
}

LUA_NATIVE(GetControlHandler) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  // Without controls the answer is kCONTROL_NONE, the same as when no mode is set.
  lua_pushint(L, AppControls() ? (int)AppControls()->GetControlHandlerType() : (int)kCONTROL_NONE);
  return 1;
}

// ---- The current mode's prop, lock and blink ----

LUA_NATIVE(GetPlayerActionItem) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EControlHandler* pHandler = script_control::Current();
  Lua_PushEntity(L, pHandler ? pHandler->GetActionItem() : nullptr, false);
  return 1;
}

LUA_NATIVE(PlayerLockInputTransform) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  if (lua_gettop(L) >= 1) Lua_ToNumberStrict(L, 1, false);
  if (EControlHandler* pHandler = script_control::Current()) pHandler->LockInputTransform(false);
  return 0;
}

LUA_NATIVE(ZolBlink) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const float fMin = Lua_ToNumberStrict(L, 1, false);
  const float fMax = Lua_ToNumberStrict(L, 2, false);
  const float fChance = Lua_ToNumberStrict(L, 3, false);
  // Without a current mode the three values are dropped, not kept for the next mode.
  if (EControlHandler* pHandler = script_control::Current()) pHandler->setBlinkParameters(fMin, fMax, fChance);
  return 0;
}

// ---- The application's switches ----

LUA_NATIVE(LevelFilter) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  // A value that is not text has no name to use: the same as none.
  const char* szName = lua_gettop(L) == 1 ? lua_tostring(L, 1) : nullptr;
  // LevelFilter("cave") sets "cave.plb". A call with no argument, a nil or a table sets "*.plb".
  if (!szName) szName = "*";
  g_ErrorManager.TraceMessagef(TT_None, "Level filter \"%s.plb\"", szName);
  if (!AppLevel()) return 0;
  const EString sFilter(EPrintfTag(), "%s.plb", szName);
  AppLevel()->SetLevelFilter(*sFilter);
  // The menu is refreshed after the filter is set, so that it is rebuilt with the new one.
  if (EUIMenu* pMenu = AppManagers()->GetUIMenu()) pMenu->RefreshLevelMenu();
  return 0;
}

LUA_NATIVE(DebugLookAt) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // The number is cut to an integer before the test, so 0.5 switches the display off, whereas
  // ReadFlag would take 0.5 as on.
  const bool bOn = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false)) != 0;
  if (AppDebugHooks()) AppDebugHooks()->ShowLookAt = bOn;
  return 0;
}
