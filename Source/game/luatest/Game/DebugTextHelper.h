// Writers of the debug pages and reports. DisplayTextHelper draws each line
// on screen at a moving text position; DebugTextHelper keeps the same
// interface and writes the lines to the trace log instead, so that one page
// routine can appear on screen or be dumped into the log.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "TWUtil/String.h"

class GameApp;
class EFont;
class EVec2;
class EVec3;
class EVec4;
class EBox2;

class DisplayTextHelper {
public:
  // Font is the 1-based id of the application's font list.
  DisplayTextHelper(GameApp* pApp, unsigned dwFont, int x, int y, int iLineHeight);

  // Draws the text at the line's position and moves down one line.
  virtual void Printf(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
  // Draws the text at column pixels right of the line's start; stays on the line.
  virtual void Printf_table(int iColumn, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));
  // Moves down count lines.
  virtual void Newline(int iCount);

  void SetPos(unsigned x, unsigned y) {
    m_X = (int)x;
    m_Y = (int)y;
  }
  void DisplayTextv(const char* szFormat, va_list args);
  // The label at column, then x, y and z at one step apart each.
  void Printf_vector(int iColumn, int iStep, const char* szLabel, const EVec3& v);
  // Draws at most 255 characters at column in the colour (with a shadow when
  // one is given), clipped at width - 5; advances column by width.
  void Printf_full(int& iColumn, int iWidth, const EVec4* pColor, const EVec4* pShadowColor, const char* szFormat,
                   ...) __attribute__((format(printf, 6, 7)));
  // One sprite of the luminance texture covering the box.
  void DrawBox(const EBox2& box, const EVec4& color, unsigned depth);
  void DrawBox(const EVec2& corner0, const EVec2& corner1, const EVec4& color, unsigned depth);

  GameApp* m_pApp;
  uint32_t m_dwFont;
  int m_X;
  int m_Y;
  int m_LineHeight;
  EFont* m_pFont;  // null when the id names no loaded font

protected:
  void drawLine(int x, const char* szFormat, va_list args);
};

// Sends the lines to the trace log (channel 0): the columns of a row are
// joined by blanks and written when Newline or a following Printf comes.
class DebugTextHelper : public DisplayTextHelper {
public:
  DebugTextHelper(GameApp* pApp, unsigned dwFont);

  void Printf(const char* szFormat, ...) override __attribute__((format(printf, 2, 3)));
  void Printf_table(int iColumn, const char* szFormat, ...) override __attribute__((format(printf, 3, 4)));
  void Newline(int iCount) override;

  EString m_Line;
};
