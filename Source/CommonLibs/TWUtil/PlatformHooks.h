// What the platform layers (input, window, sound device, shader
// translator) take from the program that runs them. The program fills the
// hooks in once, before anything runs; a hook left null takes the default
// written beside it, so the layers also run on their own in their tests.
#pragma once

struct EPlatformHooks {
  // Whether the game window has the focus: the input devices are read only
  // while it has. Null: always.
  bool (*pfnIsWindowActive)() = nullptr;
  // The window's title and the title of its icon, asked when the window
  // opens. Null: the system's default titles.
  void (*pfnGetWindowCaption)(const char** pszTitle, const char** pszIconTitle) = nullptr;
  // Ends the program when a device it cannot start without is missing; the
  // code names the device. Null, or should it return: the program ends with
  // status 1.
  void (*pfnStartupFailure)(unsigned code) = nullptr;
  // The input bound to a game action (by the action's settings name) in the
  // player's settings, in the alternate map when bAlternate; false when the
  // settings have none. Null: no settings.
  bool (*pfnReadInputBinding)(const char* szAction, int& iInput, bool bAlternate) = nullptr;
};

extern EPlatformHooks g_PlatformHooks;

// The shader translator profile to use instead of the one it picks (the
// command line's "-mojoshaderprofile"); null lets it pick.
extern const char* GForceMojoShaderProfile;
