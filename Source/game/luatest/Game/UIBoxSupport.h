// What the message box and the tutorial box both ask of the game: the menu
// and its state, the thought bubble, sound, and their textures and text.
#pragma once

#include <cstddef>

class EUIMenu;
class ESoundManager;

namespace uibox {

EUIMenu* Menu();
bool InGameMenuActive();
// The journal shows its debug page.
bool DebugPageShowing();
// The thought bubble is opening or closing.
bool BubbleMoving();
ESoundManager* Sound();
// The renderer's handle of a game texture id; 0 for none.
unsigned RenderHandle(unsigned id);
// 0 by 0 without a texture or a renderer.
void TextureSize(unsigned hTexture, unsigned& w, unsigned& h);
// Copies at most max - 1 characters and terminates.
void CopyText(char* pOut, size_t max, const char* szText);

}  // namespace uibox
