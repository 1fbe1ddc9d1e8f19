// What a reflector's script object asks of its reflection, and the passes
// that draw reflections and shadows.
#pragma once

#include "TWMath/Vector.h"
#include "TWUtil/Array.h"

class EMeshEntity;
class EScriptObject;
class GameApp;

namespace gamereflections {

// A reflector's values: texture and camera ids (0 none), the mirror
// offset of "reflectionBase" (its presence chooses what is drawn), the
// listed entities, the channel marked while they file themselves (-1
// none), and the domain filed for the reflection (null none).
struct Reflector {
  int idTexture = 0;
  int idCamera = 0;
  bool bBase = false;
  EVec3 vOffset = EVec3(0.0f, 0.0f, 0.0f);
  bool bEntities = false;
  EArray<EScriptObject*> aEntities;
  int iChannel = -1;
  const char* szDomain = nullptr;
};

// Draws the reflector's reflection into its texture (for a tile of a
// high-resolution capture when the column is not negative).
void RenderReflection(GameApp& app, EMeshEntity* pEntity, const Reflector& ref, int iTileColumn, int iTileRow);

// The first Euler angle of a shadow's light direction, kept at -50 degrees
// or steeper.
float LimitShadowPitch(float fAngle);

}  // namespace gamereflections
