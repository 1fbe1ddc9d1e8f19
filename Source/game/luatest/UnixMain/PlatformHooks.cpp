// The program's answers to the platform layers, filled in while the program
// starts (before `main`), so that every program built on the game library
// has them: the window state and captions, the start-up failure report, and
// the key bindings of the current profile.
#include "Game/AppManagers.h"
#include "Game/SaveLoadGame.h"
#include "TWUtil/PlatformHooks.h"
#include "UnixMain/UnixMain.h"

namespace {

void GetMainWindowCaption(const char** pszTitle, const char** pszIconTitle) {
  *pszTitle = g_mainWindowCaption;
  *pszIconTitle = g_mainWindowCaptionSmall;
}

void ReportStartupFailure(unsigned code) { PCStartupFailure(code); }

bool ReadProfileInputBinding(const char* szAction, int& iInput, bool bAlternate) {
  ELoadSaveGame* saves = AppManagers() ? AppManagers()->GetSaveLoadInterface() : nullptr;
  if (!saves) return false;
  PHYSICAL_INPUT value = (PHYSICAL_INPUT)iInput;
  if (!saves->GetSetting(szAction, value, bAlternate)) return false;
  iInput = value;
  return true;
}

struct EPlatformHooksInstaller {
  EPlatformHooksInstaller() {
    g_PlatformHooks.pfnIsWindowActive = PCMainIsGameWindowActive;
    g_PlatformHooks.pfnGetWindowCaption = GetMainWindowCaption;
    g_PlatformHooks.pfnStartupFailure = ReportStartupFailure;
    g_PlatformHooks.pfnReadInputBinding = ReadProfileInputBinding;
  }
} s_PlatformHooksInstaller;

}  // namespace
