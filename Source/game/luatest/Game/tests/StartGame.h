// Starting the whole game in a test, as the program starts it.
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "Game/PCGameApp.h"

// Starts the game with its error output captured into *pLog and the pointer
// let go again (the window grabs it); true when start-up succeeded.
inline bool StartGameCapturingItsOutput(PCGameApp* app, std::string* pLog) {
  testing::internal::CaptureStderr();
  const bool started = app->StartUp(nullptr);
  SDL_WM_GrabInput(SDL_GRAB_OFF);
  *pLog = testing::internal::GetCapturedStderr();
  return started;
}
