// Saves the command line's process-wide display and shader choices and puts
// them back, for tests that parse a command line.
#pragma once

#include "Game/PCGameApp.h"

// The command line sets process-wide display and shader choices; tests that
// parse one put them back, so that later tests in the same program open
// their windows as usual.
struct CommandLineGlobals {
  unsigned width = g_dwDisplayWidth, height = g_dwDisplayHeight, refresh = g_dwRefreshRate;
  bool fullscreen = g_bFullScreen, antialias = g_bAntiAlias;
  bool widthGiven = g_bDisplayWidthGiven, heightGiven = g_bDisplayHeightGiven;
  const char* profile = GForceMojoShaderProfile;
  ~CommandLineGlobals() {
    g_bDisplayWidthGiven = widthGiven;
    g_bDisplayHeightGiven = heightGiven;
    g_dwDisplayWidth = width;
    g_dwDisplayHeight = height;
    g_dwRefreshRate = refresh;
    g_bFullScreen = fullscreen;
    g_bAntiAlias = antialias;
    GForceMojoShaderProfile = profile;
  }
};
