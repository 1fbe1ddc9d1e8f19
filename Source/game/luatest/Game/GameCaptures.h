// What the captures draw of the scene for each tile and cube face, and the
// cube-map blur they share with their tests.
#pragma once

#include <cstdint>

class GameApp;

namespace gamecaptures {

// Draws the scene through the render camera into the current target.
typedef void (*DrawSceneFn)(GameApp& app);
// Replaces the scene drawer; null restores the frame's own.
void SetSceneDrawer(DrawSceneFn pfnDraw);

// The blur exponent of a capture: 1 / x^2 pinned to 1..64000.
float BlurExponent(float fExponent);
// Cosine-power blur of six faces of S x S texels (A8R8G8B8, row by row):
// each destination texel is the weighted mean of every source texel.
void BlurCubeFaces(const uint32_t* const apSource[6], uint32_t* const apDest[6], unsigned dwSize, float fExponent);

}  // namespace gamecaptures
