// Full-screen effects of the scene pass: glare, auras, the psychedelic
// overlay, motion blur, the clairvoyance cloud and tint, night vision.
#include "Game/GameApp.h"

void GameApp::renderGlareToTexture() {}
void GameApp::renderGlareToScreen(const EVec2*, const EVec2*) {}
void GameApp::renderAuraToScreen(EMeshEntity*) {}
void GameApp::renderAurasToScreen() {}
void GameApp::requestRenderPsychedelic() {}
void GameApp::renderPsychedelicToScreen() {}
void GameApp::renderMotionBlurToTexture() {}
void GameApp::renderMotionBlurToScreen() {}
void GameApp::renderClairvoyanceCloud() {}
void GameApp::renderClairvoyanceTint() {}
void GameApp::renderNightvisionFilter(const EVec4&, bool) {}
// Volume fog has no passes on this platform.
void GameApp::renderVolumeFogToTexture() {}
void GameApp::renderVolumeFogToScreen() {}
