// What the captures draw of the scene for each tile and cube face, and the
// cube-map blur they share with their tests.
#pragma once

#include <cstdint>

#include "TWMath/Matrix.h"

class GameApp;

namespace gamecaptures {

// Draws the scene through the render camera into the current target.
typedef void (*DrawSceneFn)(GameApp& app);
// Replaces the scene drawer; null restores the frame's own.
void SetSceneDrawer(DrawSceneFn pfnDraw);

// The projection showing one ninth of the view of p: column 0 is the right
// third, row 0 the bottom third.
EMat4 TileProjection(const EMat4& p, int iColumn, int iRow);

// The blur exponent of a capture: 1 / x^2 pinned to 1..64000.
float BlurExponent(float fExponent);
// Cosine-power blur of six faces of S x S texels (A8R8G8B8, row by row):
// each destination texel is the weighted mean of every source texel.
void BlurCubeFaces(const uint32_t* const apSource[6], uint32_t* const apDest[6], unsigned dwSize, float fExponent);

}  // namespace gamecaptures
