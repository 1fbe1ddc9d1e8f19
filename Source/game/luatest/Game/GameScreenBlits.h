// The texture blits of the screen effects, reflections and captures: the
// application's blit family (-1: the screen), each blit also logged while a
// log is set, so that the suites can check what an effect drew.
#pragma once

#include "TWGraphics/Renderer.h"
#include "TWMath/Vector.h"
#include "TWUtil/Array.h"

class GameApp;
struct ERect;

namespace screenblit {

// One blit as drawn, for the suites that check the effects' sequences.
struct Record {
  unsigned source;
  int target;
  int blend;
  int filter;  // -1: the plain texture blit
  EVec2 offset, scale;
  EVec4 colour;
  float alphaScale;
};
// While set, every blit below is appended to the list.
void SetLog(EArray<Record>* pLog);

// The whole source stretched over the target at the offset (pixels, null
// 0,0), sized as the target times the scale (null 1,1), tinted by the
// colour (null white); a non-zero alpha scale draws through the
// constant-alpha shader; with the texture transform the coordinates take the
// application's scale and translation and the texture repeats.
void Blit(GameApp& app, unsigned hSource, int iTarget, int eBlend, const EVec2* pOffset, const EVec2* pScale,
          const EVec4* pColour, float fAlphaScale, const ERect* pScissor, bool bTexTransform);
// The same through the filter shader of the type.
void Filtered(GameApp& app, unsigned hSource, int iTarget, int eBlend, int eFilter, const EVec2* pOffset,
              const EVec2* pScale, const EVec4* pColour, const ERect* pScissor);
// Colour from the source, alpha from the mask, over the whole target.
void AlphaMasked(GameApp& app, unsigned hSource, int iTarget, unsigned hMask, int eBlend, const EVec4* pColour);
// The source opaquely onto one face of a cube map.
void Cubemap(GameApp& app, unsigned hSource, unsigned hCube, CUBEMAPFACE face);

}  // namespace screenblit

namespace screeneffects {

// The 30 sun-ray copies of the source around the centre (pixels of the
// target), each larger and fainter, added into the target.
void BlitSunRays(GameApp& app, unsigned hSource, unsigned hTarget, const EVec2& vCentre, float fIntensity);
// An aura's alpha: the colour's times the entity's, and opaque from 0.99.
float AuraAlpha(float fAlpha, float fCompound);

}  // namespace screeneffects
