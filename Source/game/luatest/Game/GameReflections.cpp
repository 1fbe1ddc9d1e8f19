// Planar reflections into script-named textures, projected shadows of
// casters and projected lights.
#include "Game/GameApp.h"

void GameApp::requestRenderReflectors() {}
void GameApp::renderReflections(int, int) {}
void GameApp::renderReflection(EMeshEntity*, int, int) {}
void GameApp::renderProjectedShadowsToTexture() {}
void GameApp::renderProjectedLightsToTexture() {}
