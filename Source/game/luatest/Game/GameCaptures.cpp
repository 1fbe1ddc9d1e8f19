// Developer captures: screenshots, high-resolution tiled shots and
// environment cube maps.
#include "Game/GameApp.h"

bool GameApp::CaptureScreenShot() { return false; }
bool GameApp::CaptureHighResTiles() { return false; }
bool GameApp::ConvertTilesToScreenShot(const char*) { return false; }
void GameApp::CaptureEnvironmentMap(unsigned, float) {}
