// What the HUD parts ask of the game: the player's and the level script's
// values, the frame's clocks, the sprite queue, texture sizes and the states
// that hide the counters.
#pragma once

#include <cstdint>

class EScriptObject;
class ESpriteManager;
class EUserInterfaceManager;
class EVec2;
class EVec4;

namespace hud {

const float kPI = 3.14159265358979f;

// The HUD owner of the application.
EUserInterfaceManager& UI();
// The player's script object; null without a player or script.
EScriptObject* PlayerScript();
// A value of the player's script table; 0 when missing.
int PlayerInt(const char* szKey);
float PlayerFloat(const char* szKey);
// A value of the level script object's table; 0 without the object or key.
int LevelInt(const char* szKey);
// The frame's simulated and real steps in milliseconds.
float SimMs();
float RealMs();
// The thought bubble is opening or closing.
bool BubbleMoving();
// A dialogue choice is up.
bool ChoiceActive();
// The script host runs a cut-scene.
bool InCutscene();
// Queues a sprite with the whole texture flipped vertically; nothing
// without a sprite manager.
void Sprite(uint32_t hTexture, float x, float y, unsigned layer, const EVec4* pColour, const EVec2& pivot,
            const EVec2& scale, float rotation = 0.0f);
// The texture's size in texels; 0 by 0 without a texture or renderer.
void TextureSize(uint32_t hTexture, float& w, float& h);

}  // namespace hud
