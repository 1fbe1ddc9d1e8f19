/*
 * Loads bitmap fonts, measures and wraps strings, and turns them into sprites, with inline icons
 * written as a name between two slashes. Load reads the file, LoadFromMemory checks it and fills
 * the glyph tables, and the icon list is parsed last. Measuring and drawing share those tables and
 * one kerning value, so widths and pen steps are built from the same numbers. GetCharRects and
 * GetBaseline index the tables without a test, so the string methods return early while the glyph
 * count is zero; GetIconDimensions, SetUV and drawIcon need a loaded font. Drawing queues sprites
 * with the managers and skips them when there are none.
 */
#include "VERirezo/Font.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Game/AppCameras.h"
#include "Game/AppControls.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/Camera.h"
#include "Game/UIMenu.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/EGameFile.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/OverlayRecord.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/Text3D.h"
#include "VERirezo/TextureManager.h"

const char* const kICON_PREFS_FILE = "WorkResource\\Textures\\icons\\UI_Icons\\IconPrefsPC.ini";

namespace {

const int kFONT_WRAP_ROOM = 500;  // a wrapped text keeps 499 characters
const int kFONT_FIND_ROOM = 100;  // candidate names between two slashes
// Buffer of drawIcon, terminator included, so an icon name may have 187 characters there.
const int kFONT_DRAW_ROOM = 188;
const int kFONT_SLASH_ROOM = 255;

// Null while no managers exist; the drawing methods test for that, so text can still be measured
// and advanced without them.
ESpriteManager* FontSprites() { return AppManagers() ? AppManagers()->m_pSpriteManager : nullptr; }
EGameTextureManager* FontTextures() { return AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr; }

// While the front-end menu takes the input (its control handler is the
// current one) a slash may break a wrapped line.
bool FontMenuInputActive() { return AppControls() && AppControls()->GetControlHandlerType() == kCONTROL_MENU; }

// DisplayText2 asks this before it registers a hit box, so that text beneath an open box does not
// become selectable.
bool FontMessageOrTutorialOpen() {
  if (!AppManagers()) return false;
  return (AppManagers()->m_pMessageBoxManager && AppManagers()->m_pMessageBoxManager->IsMessageBoxActive()) ||
         (AppManagers()->m_pTutorialBoxManager && AppManagers()->m_pTutorialBoxManager->IsActive());
}

}  // namespace

// Pixels added after each glyph: 3 for language 0 or while no level exists, 2 for other languages.
// A glyph 10 wide thus advances 13 or 12.
int ELanguageInfo::GetFontKerningLength() {
  return (!AppLevel() || AppLevel()->GetLanguage() == 0) ? 3 : 2;
}

// One list shared by every font, built on the first call. DisplayText2 only appends to it.
EArray<EMenuBox>& GetMenuHitBoxes() {
  static EArray<EMenuBox> s_aBoxes(kMEMTYPE_UI);
  return s_aBoxes;
}

// The search is case-sensitive and finds the names anywhere in the text, so one such icon sets the
// spacing of every icon in the string.
bool IsLongIcon(const char* szText) {
  return szText && (strstr(szText, "MapHighlightMark") || strstr(szText, "OneUp") || strstr(szText, "MaxLivesUp"));
}

// Cuts the name to 254 characters, which fits m_szName with its terminator. Id and dimensions are
// zeroed first, so without a texture manager the icon can still be found by name and simply has no
// texture.
void EUIIcon::Load(const char* szName, const char* szPath) {
  size_t n = strlen(szName);
  if (n > 254) n = 254;
  memcpy(m_szName, szName, n);
  m_szName[n] = '\0';
  m_idTexture = 0;
  m_dwWidth = m_dwHeight = 0;
  EGameTextureManager* tm = FontTextures();
  if (!tm) return;
  m_idTexture = tm->AddTexture(szPath, 1, nullptr);
  unsigned w = 0, h = 0;
  if (uint32_t hTex = tm->GetTextureHandle(m_idTexture)) g_pCurrentRenderer->GetTextureDimensions(hTex, w, h);
  m_dwWidth = w;
  m_dwHeight = h;
}

EFont::EFont()
    : m_dwLastIconWidth(0), m_iGlyphCount(0), m_pRects(nullptr), m_piBaselines(nullptr), m_pPixels(nullptr),
      m_dwReserved(0), m_iFormat(0), m_wWidth(0), m_wHeight(0), m_idTexture(0), m_pIcons(nullptr),
      m_dwIconCount(0), m_szFilename(nullptr) {
  memset(m_abyCharMap, 0, sizeof(m_abyCharMap));
}

EFont::~EFont() { clear(); }

// Each block goes back the way it was obtained: the arrays with delete[], the pixels and file name
// with free. Setting the pointers to null makes a second call harmless, and LoadFromMemory and the
// destructor both rely on this. The texture id is left alone.
void EFont::clear() {
  delete[] m_pIcons;
  delete[] m_piBaselines;
  delete[] m_pRects;
  free(m_pPixels);
  free(m_szFilename);
  m_pIcons = nullptr;
  m_piBaselines = nullptr;
  m_pRects = nullptr;
  m_pPixels = nullptr;
  m_szFilename = nullptr;
  m_dwIconCount = 0;
  m_iGlyphCount = 0;
}

// Only the pixel copy goes. Rectangles and baselines stay, so measuring and drawing from the
// texture continue, while GetBitmap returns null.
void EFont::DeleteBitmap() {
  free(m_pPixels);
  m_pPixels = nullptr;
}

bool EFont::Load(const char* szName) {
  // Split at the last dot, so that a folder or base name holding a dot
  // still opens "<base>_lin.<ext>".
  const char* dot = strrchr(szName, '.');
  // The name must contain a dot, since the base length below is computed from it: "a.b.twf" opens
  // "a.b_lin.twf".
  EASSERT(dot);
  EString sOpened(EPrintfTag(), "%.*s_lin.%s", (int)(dot - szName), szName, dot + 1);
  EGameFile file;
  if (!file.Open(*sOpened, false)) return false;
  const int size = file.GetFilesize();
  // At least one byte is requested, so a null result means that memory ran out and not that the
  // file was empty.
  uint8_t* pData = static_cast<uint8_t*>(malloc(size > 0 ? (size_t)size : 1));
  EASSERT(pData);
  const bool bRead = size > 0 && file.Read(pData, size, 1) == 1;
  file.Close();
  const bool bOk = bRead && LoadFromMemory(pData, (size_t)size);
  free(pData);
  if (!bOk) return false;
  // The name and the icons must be set after LoadFromMemory, because its call to clear frees both.
  m_szFilename = strdup(*sOpened);
  loadSpecialIcons();
  return true;
}

// Layout: a 12-byte header, the 256-byte character map, 12 bytes per glyph, 12 bytes describing
// the texture, then the pixels. With 2 glyphs the records start at 268, the texture description at
// 292 and the pixels at 304. The old font is dropped first, so refused data leaves an empty font.
bool EFont::LoadFromMemory(const uint8_t* p, size_t size) {
  clear();
  size_t at = 0;
  // The offset only advances over bytes already checked, so it never exceeds size and the unsigned
  // subtraction cannot wrap.
  auto need = [&](size_t n) { return size - at >= n; };
  if (!need(12) || GetLE32(p) != kTWF_MAGIC) return false;
  const uint32_t reserved = GetLE32(p + 4);
  const uint32_t count = GetLE32(p + 8);
  at = 12;
  // A count of zero is refused because glyphOf falls back to glyph 0, which therefore has to
  // exist.
  if (count == 0 || !need(256 + (size_t)count * 12 + 12)) return false;
  uint8_t map[256];
  memcpy(map, p + at, 256);
  at += 256;
  const size_t records = at;
  at += (size_t)count * 12;
  const uint32_t format = GetLE32(p + at);
  const uint16_t w = (uint16_t)GetLE32(p + at + 4), h = (uint16_t)GetLE32(p + at + 8);
  at += 12;
  if (format != 0 && format != 1 && format != 3) return false;
  const size_t pixels = (size_t)w * h;
  // Format 3 stores one byte per pixel, the others four: a 256 by 128 texture needs 32768 or
  // 131072 bytes.
  if (!need(format == 3 ? pixels : pixels * 4)) return false;

  // Members are written only once every check has passed, so a damaged file cannot leave a
  // half-filled font.
  m_dwReserved = reserved;
  m_iGlyphCount = (int)count;
  memcpy(m_abyCharMap, map, 256);
  m_pRects = new ERect[count];
  m_piBaselines = new int32_t[count];
  for (uint32_t i = 0; i < count; ++i) {
    // A record holds four 16-bit rectangle values followed by a 32-bit baseline.
    const uint8_t* r = p + records + (size_t)i * 12;
    m_pRects[i] = ERect{GetLE16(r), GetLE16(r + 2), GetLE16(r + 4), GetLE16(r + 6)};
    m_piBaselines[i] = (int32_t)GetLE32(r + 8);
  }
  m_pPixels = static_cast<uint32_t*>(malloc(pixels ? pixels * 4 : 4));
  EASSERT(m_pPixels);
  // A format 3 byte becomes the top eight bits over a white colour: 0x80 turns into 0x80FFFFFF.
  for (size_t i = 0; i < pixels; ++i)
    m_pPixels[i] = format == 3 ? ((uint32_t)p[at + i] << 24 | 0x00FFFFFFu) : GetLE32(p + at + i * 4);
  // Pixels are now 32-bit words whatever the file stored, so the format kept is 0 and not the one
  // read.
  m_iFormat = 0;
  m_wWidth = w;
  m_wHeight = h;
  return true;
}

// A missing list does not fail the font: the icon count becomes zero, and the slashes in a text
// are then drawn as ordinary glyphs.
void EFont::loadSpecialIcons() {
  EGameFile file;
  if (!file.Open(kICON_PREFS_FILE, false)) {
    g_ErrorManager.TraceMessagef("Error could not load icon prefs file");
    delete[] m_pIcons;
    m_pIcons = nullptr;
    m_dwIconCount = 0;
    return;
  }
  const int size = file.GetFilesize();
  char* text = static_cast<char*>(malloc(size > 0 ? (size_t)size + 1 : 1));
  EASSERT(text);
  const bool bRead = size > 0 && file.Read(text, size, 1) == 1;
  file.Close();
  // The buffer has no terminator, so the parser works by length alone. A failed read passes 0,
  // which empties the list.
  ParseIconList(text, bRead ? (size_t)size : 0);
  free(text);
}

// Replaces the list with one icon per line. "Enter,  e.tga,1" gives the name "Enter" and the path
// "e.tga": blanks after the comma are skipped and anything after the next comma is ignored.
void EFont::ParseIconList(const char* pText, size_t length) {
  delete[] m_pIcons;
  m_pIcons = nullptr;
  m_dwIconCount = 0;
  // Counts newlines as an upper bound for the array. Blank lines are counted too, so
  // m_dwIconCount, and not the array size, says how many entries are valid.
  size_t lines = 0;
  for (size_t i = 0; i < length; ++i)
    if (pText[i] == '\n') ++lines;
  // A last line without a newline needs its own slot.
  if (length && pText[length - 1] != '\n') ++lines;
  if (!lines) return;
  m_pIcons = new EUIIcon[lines];
  size_t at = 0;
  EString name, path;
  // The test against lines protects the array: text separated by bare carriage returns can hold
  // more entries than newlines were counted.
  while (at < length && m_dwIconCount < lines) {
    while (at < length && (pText[at] == '\r' || pText[at] == '\n')) ++at;
    if (at >= length) break;
    size_t end = at;
    while (end < length && pText[end] != '\r' && pText[end] != '\n') ++end;
    // name, commas, path up to the next comma
    size_t i = at;
    while (i < end && pText[i] != ',') ++i;
    // (an empty span must not hand Copy a pointer past the text)
    name.Copy(i > at ? pText + at : "", (int)(i - at));
    while (i < end && pText[i] == ',') ++i;
    while (i < end && (pText[i] == ' ' || pText[i] == '\t')) ++i;
    size_t j = i;
    while (j < end && pText[j] != ',') ++j;
    path.Copy(j > i ? pText + i : "", (int)(j - i));
    at = end;
    // The first line lacking a name or a path ends the list; the icons read before it are kept.
    if (name.Length() == 0 || path.Length() == 0) break;
    m_pIcons[m_dwIconCount++].Load(*name, *path);
  }
}

// Ignores case, and the first entry wins when a name occurs twice.
const EUIIcon* EFont::findIcon(const char* szName) const {
  for (uint32_t i = 0; i < m_dwIconCount; ++i)
    if (!strcasecmp(m_pIcons[i].m_szName, szName)) return &m_pIcons[i];
  return nullptr;
}

bool EFont::isStringInIconList(const char* szName) const { return findIcon(szName) != nullptr; }

// For "/Enter/ go" it copies "Enter" and returns 5; "//" gives an empty name and 0. The caller
// must pass a pointer to a slash, and pName is not written when -1 comes back.
int EFont::tokenName(const char* szText, char* pName, int room) {
  const char* close = strchr(szText + 1, '/');
  if (!close) return -1;
  const int n = (int)(close - szText - 1);
  if (n >= room) return -1;
  memcpy(pName, szText + 1, (size_t)n);
  pName[n] = '\0';
  return n;
}

// Only the first slash in the text is tried: "1/2 /Enter/" reads the token "2 " and answers false.
// The measuring loops therefore pass a pointer that already stands on a slash.
bool EFont::FindIconInString(const char* szText) const {
  const char* open = szText ? strchr(szText, '/') : nullptr;
  if (!open) return false;
  char name[kFONT_FIND_ROOM];
  return tokenName(open, name, kFONT_FIND_ROOM) >= 0 && isStringInIconList(name);
}

// WordWrap asks this so that it does not break a line at a slash belonging to an icon.
bool EFont::slashIsIcon(const char* szText, unsigned i) const {
  if (!szText || i >= strlen(szText) || szText[i] != '/') return false;
  char name[kFONT_SLASH_ROOM];
  if (tokenName(szText + i, name, kFONT_SLASH_ROOM) >= 0 && isStringInIconList(name)) return true;
  // Second test: the text after the slash ends with a slash; its first n
  // characters, n the distance between its last two slashes, name an icon.
  char tail[kFONT_SLASH_ROOM];
  size_t len = strlen(szText + i + 1);
  // The copy below includes the terminator, so 254 characters exactly fill the buffer.
  if (len == 0 || len > 254) return false;
  memcpy(tail, szText + i + 1, len + 1);
  if (tail[len - 1] != '/') return false;
  int prev = -1;
  for (int k = (int)len - 2; k >= 0; --k)
    if (tail[k] == '/') {
      prev = k;
      break;
    }
  const int n = (int)len - 1 - prev - 1;
  if (n <= 0) return false;
  tail[n] = '\0';
  return isStringInIconList(tail);
}

// Icons follow the font's size through its 'M': a glyph 20 by 24 gives 22 by 26.4.
void EFont::GetIconDimensions(float& width, float& height) const {
  const ERect r = GetCharRects('M');
  width = 1.1f * (float)r.Width();
  height = 1.1f * (float)r.Height();
}

// Ascent is the largest baseline, descent the largest remainder below it. A glyph 20 high with
// baseline 16 gives 16 and 4. The values are unscaled, so callers apply their own scale.
float EFont::GetStringHeight(const char* szText, int& ascent, int& descent) const {
  ascent = descent = 0;
  if (!szText || !m_iGlyphCount) return 0.0f;
  for (const char* p = szText; *p; ++p) {
    unsigned char c = (unsigned char)*p;
    if (c == '/' && FindIconInString(p)) continue;
    // Codes above 128 are measured as 'B', so accented capitals do not change the line height.
    if (c > 128) c = 'B';
    // A damaged file may hold any 32-bit baseline: measured in 64 bits.
    const int base = GetBaseline(c);
    const int64_t desc = (int64_t)GetCharRects(c).Height() - base;
    if (base > ascent) ascent = base;
    if (desc > descent) descent = desc > INT32_MAX ? INT32_MAX : (int)desc;
  }
  // Both parts can reach INT32_MAX, hence the 64-bit sum.
  return (float)((int64_t)ascent + descent);
}

// Returns the width of the widest line in unscaled pixels; DisplayText2 and WordWrap multiply it
// by their scale.
unsigned EFont::TextLength(const char* szText) const {
  if (!szText || !m_iGlyphCount) return 0;
  const int kerning = ELanguageInfo::GetFontKerningLength();
  float iconW = 0, iconH = 0;
  GetIconDimensions(iconW, iconH);
  unsigned widest = 0, line = 0;
  for (const char* p = szText; *p; ++p) {
    const unsigned char c = (unsigned char)*p;
    if (c == '\t') {
      line += 36;
    } else if (c == ' ') {
      line += 9;
    } else if (c == '\n' || c == '\r') {
      // Of two line-end characters in a row only the second counts when it is a newline, so "\r\n"
      // ends one line, and so does "\n\n". DisplayText2 follows the same rule.
      if (p[1] == '\n') continue;
      if (line > widest) widest = line;
      line = 0;
    } else if (c == '/' && FindIconInString(p)) {
      // Moves to the closing slash, and the loop's own step then passes it. The slash must exist,
      // as FindIconInString has just found it.
      p = strchr(p + 1, '/');
      // With iconW at 22 the icon part is 484 / 32 = 15.125; the sum with the spacing is cut to
      // whole pixels.
      line += (unsigned)(int)((float)ELanguageInfo::GetFontIconSpacing(false) + iconW * iconW / 32.0f);
    } else if (c == '/') {
      line += (unsigned)(GetCharRects('/').Width() + 2);
    } else {
      line += (unsigned)(GetCharRects(c).Width() + kerning);
    }
  }
  // The last line has no line end to record it, so it is compared here.
  return line > widest ? line : widest;
}

// Texture coordinates with v turned upside down: a top edge at 64 in a texture 256 high gives
// 0.75. The advance includes the kerning.
void EFont::SetUV(unsigned char c, float& uLeft, float& vTop, float& uRight, float& vBottom, unsigned& baseline,
                  unsigned& advance) const {
  const ERect r = GetCharRects(c);
  const float W = (float)m_wWidth, H = (float)m_wHeight;
  uLeft = (float)r.left / W;
  vTop = 1.0f - (float)r.top / H;
  uRight = (float)r.right / W;
  vBottom = 1.0f - (float)r.bottom / H;
  baseline = (unsigned)GetBaseline(c);
  advance = (unsigned)(r.Width() + ELanguageInfo::GetFontKerningLength());
}

void EFont::SetUV(unsigned char c, int16_t& uLeft, int16_t& vTop, int16_t& uRight, int16_t& vBottom,
                  unsigned& baseline, unsigned& advance) const {
  float f[4];
  SetUV(c, f[0], f[1], f[2], f[3], baseline, advance);
  int16_t* out[4] = {&uLeft, &vTop, &uRight, &vBottom};
  for (int i = 0; i < 4; ++i) {
    // Clamping comes first so that the cast stays within 16 bits. 1.0 becomes 32767 and 0.75
    // becomes 24575.
    float v = f[i] < -1.0f ? -1.0f : (f[i] > 1.0f ? 1.0f : f[i]);
    *out[i] = (int16_t)roundf(v * 32767.0f);  // halves away from zero
  }
}

uint32_t EFont::textureHandle() const {
  EGameTextureManager* tm = FontTextures();
  return tm ? tm->GetTextureHandle(m_idTexture) : 0;
}

// Draws the icon token opening at szText[0] and returns the characters from after that slash
// through the closing one, 6 for "/Enter/". DisplayText2 adds this to its pointer. Zero means that
// no icon matched, and the caller draws the slash as a glyph.
int EFont::drawIcon(const char* szText, float x, float y, unsigned layer, const EVec4* pColor,
                    unsigned* pIconWidth, const EVec2& scale, bool bRealTimeIcons, bool bColoredIcons) {
  if (g_pOverlayRecorder) g_pOverlayRecorder->OnIcon(szText, x, y, layer, pColor, scale);
  EGameTextureManager* tm = FontTextures();
  if (tm) tm->AnimateTextures();
  char name[kFONT_DRAW_ROOM];
  const char* close = strchr(szText + 1, '/');
  if (!close) return 0;
  if (close[1] == '/') ++close;  // "///" names the icon "/"
  const int n = (int)(close - szText - 1);
  if (n >= kFONT_DRAW_ROOM) return 0;
  memcpy(name, szText + 1, (size_t)n);
  name[n] = '\0';
  // Without bColoredIcons the icon keeps its own colours and takes only the alpha, which is enough
  // for hidden icons to vanish in both modes.
  const EVec4 colour = (bColoredIcons && pColor) ? *pColor : EVec4(1, 1, 1, pColor ? pColor->w : 1.0f);
  float iw = 0, ih = 0;
  GetIconDimensions(iw, ih);
  // The text scale and the icon's size are combined by addition: scale 1 with iw 22 gives 0.6875,
  // and scale 2 gives 1.6875.
  const EVec2 s(scale.x - 1.0f + iw / 32.0f, scale.y - 1.0f + ih / 32.0f);
  for (uint32_t i = 0; i < m_dwIconCount; ++i) {
    const EUIIcon& icon = m_pIcons[i];
    // A one-character name also accepts the "NakedButton" entry, on which the character is then
    // drawn. Whichever matching entry stands first in the list is used.
    const bool single = n == 1 && !strcasecmp(icon.m_szName, "NakedButton");
    if (strcasecmp(icon.m_szName, name) && !single) continue;
    if (pIconWidth) *pIconWidth = icon.m_dwWidth;
    uint32_t hTex = 0;
    const bool menuOpen = AppManagers() && AppManagers()->GetUIMenu() && AppManagers()->GetUIMenu()->IsInGameMenuActive();
    if (tm) hTex = (menuOpen || bRealTimeIcons) ? tm->AnimateTextureUnaffectedTime(icon.m_idTexture)
                                                 : tm->GetTextureHandle(icon.m_idTexture);
    ESpriteManager* sm = FontSprites();
    if (sm && hTex) {
      unsigned tw = 1, th = 1;
      g_pCurrentRenderer->GetTextureDimensions(hTex, tw, th);
      // Evens out texture sizes: at s.x of 1 a texture 128 wide gets a factor of 0.5 and one 32
      // wide gets 2.
      const EVec2 pivot(0, 0), iconScale(64.0f / (float)tw * s.x, 64.0f / (float)th * s.y);
      sm->AddSprite(hTex, x, y - 64.0f * s.y / 1.4f, layer, cg_TexFrameFlipY, &colour, &pivot, &iconScale);
      // Prints the character in black over the button, at three quarters of the text scale and one
      // layer higher. A glyph 20 wide at scale 1 is shifted by (36 - 20) * 0.75 = 12.
      if (single && strcasecmp(name, "NakedButton")) {
        const EVec2 u(scale.x * 0.75f, scale.y * 0.75f);
        const unsigned char ch = (unsigned char)name[0];
        const ERect r = GetCharRects(ch);
        const float W = (float)m_wWidth, H = (float)m_wHeight;
        const EBox2 box(EVec2((float)r.left / W, (float)r.bottom / H), EVec2((float)r.right / W, (float)r.top / H));
        const EVec4 black(0, 0, 0, colour.w);
        sm->AddSprite(textureHandle(), x + (36.0f - (float)r.Width()) * u.x,
                      y - ((float)GetBaseline(ch) * u.y + 2.0f), layer + 1, box, &black, &pivot, &u);
      }
    }
    // Returned even when no sprite could be added, so the icon's name never appears as text and
    // the layout stays the same.
    return n + 1;
  }
  return 0;
}

// Walks the string with a pen whose y is the baseline, adding one sprite per glyph and a second
// one for a shadow. The result is the pen's distance from the left edge on the last line, since
// each line end puts the pen back.
float EFont::DisplayText2(float x, float y, const char* szText, unsigned flags, const EVec4* pColor,
                          const EVec4* pShadowColor, const EVec2* pScale, unsigned layer, float clipWidth,
                          bool bRealTimeIcons, const EVec2* pPivot, float rotation, EMenuBox* pMenuBox) {
  if (g_pOverlayRecorder)
    g_pOverlayRecorder->OnText(x, y, szText, flags, pColor, pShadowColor, pScale, layer, pMenuBox);
  if (!szText || !m_iGlyphCount) return 0.0f;
  const float sx = pScale ? pScale->x : 1.0f, sy = pScale ? pScale->y : 1.0f;
  // Shifts the whole block by half its widest line; all lines keep a common left edge. A width of
  // 101 at scale 2 moves x by 50 * 2 = 100.
  if (flags & kFONTSTYLE_CENTERED) x -= (float)(TextLength(szText) / 2) * sx;
  const float limit = clipWidth != 0.0f ? x + clipWidth : 0.0f;
  const bool fixed = (flags & kFONTSTYLE_FIXED_WIDTH) != 0, shadow = (flags & kFONTSTYLE_SHADOW) != 0;
  const float mW = (float)GetCharRects('m').Width() * sx;
  const int kerning = ELanguageInfo::GetFontKerningLength();
  const bool longIcon = IsLongIcon(szText);
  const float spacing = (float)ELanguageInfo::GetFontIconSpacing(longIcon);
  const float extra = strstr(szText, "MapHighlightMark") ? 6.0f
                      : (strstr(szText, "OneUp") || strstr(szText, "Enter")) ? 4.5f
                                                                           : 2.3f;
  const EVec4 black(0, 0, 0, 1);
  const EVec4& shadowColour = pShadowColor ? *pShadowColor : black;
  const uint32_t hTex = textureHandle();
  const float W = (float)m_wWidth, H = (float)m_wHeight;
  ESpriteManager* sm = FontSprites();
  float penX = x, penY = y;
  for (const char* p = szText; *p; ++p) {
    // Ends the whole text, later lines included. The glyph that crossed the limit has already been
    // drawn, so it may stick out.
    if (limit != 0.0f && penX > limit) break;
    const unsigned char c = (unsigned char)*p;
    if (c == '\t') {
      // Tab stops lie four 'm' widths apart, measured from the left edge. With T at 48, a pen 50
      // along goes to 96, and one exactly on 48 also goes to 96. A tiny scale can make T zero,
      // which must not reach the division.
      const int T = (int)(mW * 4.0f);
      penX = T == 0 ? x : x + (float)(((int)(penX - x) / T + 1) * T);
      continue;
    }
    if (c == '\n' || c == '\r') {
      if (p[1] == '\n') continue;
      penY += 30.0f * sy;
      penX = x;
      continue;
    }
    if (c == ' ') {
      penX += fixed ? mW : 9.0f * sx;
      continue;
    }
    // Code 160 draws nothing and leaves a narrower gap than a space, 6 units against 9, except in
    // fixed width.
    if (c == 160) {
      penX += fixed ? mW : 6.0f * sx;
      continue;
    }
    if (c == '/') {
      float iw = 0, ih = 0;
      GetIconDimensions(iw, ih);
      const EVec2 s(sx - 1.0f + iw / 32.0f, sy - 1.0f + ih / 32.0f);
      EVec4 iconColour = pColor ? *pColor : black;
      // Hidden icons are still passed to drawIcon with zero alpha, so they take up the same room
      // as visible ones.
      if (flags & kFONTSTYLE_HIDDEN_ICONS) iconColour.w = 0.0f;
      // Stepping back by 32 * s.x, half of the 64-unit icon, centres it at the pen plus spacing.
      const int n = drawIcon(p, penX - 32.0f * s.x + spacing, penY, layer, &iconColour, &m_dwLastIconWidth,
                             EVec2(sx, sy), bRealTimeIcons, (flags & kFONTSTYLE_COLORED_ICONS) != 0);
      if (n > 0) {
        p += n;
        penX += 2.0f * spacing + extra;
        continue;
      }
    }
    const ERect r = GetCharRects(c);
    const float baseline = (float)GetBaseline(c);
    const EBox2 box(EVec2((float)r.left / W, (float)r.bottom / H), EVec2((float)r.right / W, (float)r.top / H));
    // Fixed width centres each glyph in the cell of an 'm': a 12-wide glyph in a cell of 20 starts
    // 4 further right.
    const float centre = fixed ? (mW - (float)r.Width() * sx) / 2.0f : 0.0f;
    const EVec2 relPivot(0, 0);
    // A pivot is passed on only together with a scale, so a caller turning text about its own
    // point must give pScale as well, even if it is (1, 1).
    const EVec2* pivot = pScale ? (pPivot ? pPivot : &relPivot) : nullptr;
    const unsigned pivotFlag = (pScale && pPivot) ? kSPRITEFLAG_ABSOLUTE_PIVOT : 0;
    const EVec2 scale(sx, sy);
    if (sm) {
      // Shadowed text moves up one layer and its shadow takes the requested one, so the caller
      // should count on layer + 1 being used.
      sm->AddSprite(hTex, penX + centre, penY - baseline * sy, shadow ? layer + 1 : layer, box, pColor, pivot,
                    pScale ? &scale : nullptr, rotation, nullptr, pivotFlag);
      if (shadow)
        sm->AddSprite(hTex, penX + sx + centre + 0.5f, penY - baseline * sy - sy, layer, box, &shadowColour, pivot,
                      pScale ? &scale : nullptr, rotation, nullptr, pivotFlag);
    }
    penX += fixed ? mW : (float)(r.Width() + kerning) * sx;
    penX -= centre;
  }
  if (pMenuBox) {
    int ascent = 0, descent = 0;
    GetStringHeight(szText, ascent, descent);
    pMenuBox->m_Box = EBox2(EVec2(x, y - (float)ascent * sy), EVec2(penX, y + (float)descent));
    // The box is filled in either way, but while a message or tutorial is open only boxes marked
    // m_bFirst are registered.
    if (pMenuBox->m_bFirst || !FontMessageOrTutorialOpen()) GetMenuHitBoxes().AddData(*pMenuBox);
  }
  return penX - x;
}

void EFont::DisplayText(unsigned x, unsigned y, const char* szText, unsigned flags, const EVec4* pColor,
                        const EVec4* pShadowColor, const EVec2* pScale, unsigned layer, unsigned clipWidth) {
  DisplayText2((float)x, (float)y, szText, flags, pColor, pShadowColor, pScale, layer, (float)clipWidth, false,
               nullptr, 0.0f, nullptr);
}

// Appends the wrapped lines and returns the widest scaled width in the whole array, including
// lines that were there before the call. Each pass fills a line until the width is reached and
// then steps back to a break. With letters advancing 10 and width 35, "ab cdef" stops at 'd' and
// returns to the space, giving "ab " and "cdef".
float EFont::WordWrap(const char* szText, float width, EArray<EString>& lines, float scale) {
  auto widest = [&]() {
    float best = 0.0f;
    for (int i = 0; i < lines.Num(); ++i) {
      const float w = (float)TextLength(*lines[i]) * scale;
      if (w > best) best = w;
    }
    return best;
  };
  // A positive width is needed for progress: it lets each pass take at least one character or a
  // newline.
  if (!szText || width <= 0.0f || !m_iGlyphCount) return widest();
  const int full = (int)strlen(szText);
  char text[kFONT_WRAP_ROOM];
  int len = full;
  if (len > kFONT_WRAP_ROOM - 1) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Text too long for wordwrap buffer: %d characters", full);
    len = kFONT_WRAP_ROOM - 1;
  }
  memcpy(text, szText, (size_t)len);
  text[len] = '\0';
  const int kerning = ELanguageInfo::GetFontKerningLength();
  float iconW = 0, iconH = 0;
  GetIconDimensions(iconW, iconH);
  const bool slashBreaks = FontMenuInputActive();
  int p = 0;
  while (p < len) {
    while (p < len && text[p] == ' ') ++p;
    if (p >= len) break;
    const int start = p;
    float w = 0.0f;
    // The width is tested before a character is added, so the last one taken may pass it. An icon
    // token is taken whole and never split.
    while (w < width && p < len && text[p] != '\n') {
      char name[kFONT_FIND_ROOM];
      if (text[p] == '/' && tokenName(text + p, name, kFONT_FIND_ROOM) >= 0 && isStringInIconList(name)) {
        w += iconW * scale;
        p = (int)(strchr(text + p + 1, '/') - text) + 1;
      } else if (text[p] == ' ') {
        w += 9.0f * scale;
        ++p;
      } else {
        w += (float)(GetCharRects((unsigned char)text[p]).Width() + kerning) * scale;
        ++p;
      }
    }
    // No step back is needed at the end of the text, at a newline, or when text[p] is the last
    // letter of its word; that character is taken into the line further down.
    if (p < len && p + 1 < len && text[p + 1] != ' ' && text[p] != '\n') {
      int b = p;
      while (b >= start && ((text[b] != ' ' && text[b] != '-' && !(slashBreaks && text[b] == '/')) ||
                            slashIsIcon(text, (unsigned)b)))
        --b;
      // Without a break in the line b ends at start - 1 and p stays, so a long word is cut where
      // the width ran out.
      if (b + 1 > start) p = b + 1;
    }
    if (p < len && (p + 1 >= len || text[p + 1] == ' ' || text[p] == '\n')) ++p;
    if (p > len) p = len;
    EString line(text + start, p - start);
    if (line.Length() > 0) {
      // The newline is replaced by a space: "ab\ncd" gives "ab " and then "cd".
      if (text[p - 1] == '\n') {
        EString trimmed(text + start, p - start - 1);
        trimmed.Append(" ");
        line = trimmed;
      }
      lines.AddData(line);
    }
  }
  return widest();
}

// Draws centred text at a world position, skipping points behind the camera or beyond maxDistance.
// A positive size shrinks with distance: 0.02 at z 10 gives scale 2. Otherwise the scale is 1.
void EFont::Display3dText(const EVec3& position, const char* szText, float size, float maxDistance,
                          const EVec4& colour, const EVec2& offset, unsigned layer) {
  if (!szText || !AppCameras() || !AppCameras()->GetCurrentCamera()) return;
  const EVec3 screen = AppCameras()->GetCurrentCamera()->WorldCoordsToScreen(position, false);
  const float z = screen.z;
  if (z <= 0.0f || z > maxDistance) return;
  // Opacity falls in a straight line from 1 at the camera to 0.2 at maxDistance; halfway it is
  // 0.6.
  float fade = (1.0f - z / maxDistance) * 0.8f + 0.2f;
  fade = fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
  const float s = size > 0.0f ? size * 1000.0f / z : 1.0f;
  EVec4 c = colour;
  // The alpha of the colour passed in is replaced, so callers cannot set transparency through it.
  c.w = size > 0.0f ? fade : 1.0f;
  const EVec2 scale(s, s);
  DisplayText2(screen.x + offset.x * s, screen.y + offset.y * s, szText, kFONTSTYLE_CENTERED, &c, nullptr, &scale,
               layer, 0.0f);
}

// Places glyphs in the world instead of on the screen. Every glyph gets the same origin, so
// rotation and scale have one common reference point. Icon tokens are not recognised here: slashes
// and names are drawn as glyphs.
void EFont::Display3dTextOriented(float x, float y, float z, const char* szText, unsigned flags,
                                  const EVec4* pColor, const EVec4* pShadowColor, const EVec3* pScale,
                                  const EEuler* pRotation, const EMat4* pMatrix) {
  if (g_pOverlayRecorder) g_pOverlayRecorder->OnText3D(EVec3(x, y, z), szText, flags, pColor, pRotation, pMatrix);
  EText3DManager* tm = AppManagers() ? AppManagers()->m_pText3DManager : nullptr;
  if (!szText || !tm || !m_iGlyphCount) return;
  const float sx = pScale ? pScale->x : 1.0f, sy = pScale ? pScale->y : 1.0f;
  const float mW = (float)GetCharRects('m').Width() * sx, mH = (float)GetCharRects('m').Height() * sy;
  const int kerning = ELanguageInfo::GetFontKerningLength();
  EVec3 origin(x, y, z);
  float penX = x, penY = y;
  if (flags & kFONTSTYLE_CENTERED) {
    float total = 0.0f;
    for (const char* p = szText; *p; ++p)
      total += *p == ' ' ? mW : (float)(GetCharRects((unsigned char)*p).Width() + kerning) * sx;
    origin = EVec3(x, y + mH / 2.0f, z);
    penX = x - total / 2.0f;
  }
  const uint32_t hTex = textureHandle();
  const float W = (float)m_wWidth, H = (float)m_wHeight;
  const EVec4 black(0, 0, 0, 1);
  for (const char* p = szText; *p; ++p) {
    const unsigned char c = (unsigned char)*p;
    if (c == '\n' || c == '\r') {
      if (p[1] == '\n') continue;
      penY += mH;
      penX = x;
    } else if (c == ' ') {
      penX += mW;
    } else {
      const ERect r = GetCharRects(c);
      const EBox2 box(EVec2((float)r.left / W, (float)r.bottom / H), EVec2((float)r.right / W, (float)r.top / H));
      // Lowers each glyph by the part below its baseline so that the baselines line up: height 20
      // with baseline 16 gives penY - 4 at scale 1.
      const float cy = penY - ((float)r.Height() - (float)GetBaseline(c)) * sy;
      tm->AddChar(hTex, penX, cy, z, box, pColor, &origin, pScale, pRotation, pMatrix);
      // The shadow's offsets are fixed and do not grow with pScale; the small step in z keeps it
      // out of the plane of the text.
      if (flags & kFONTSTYLE_SHADOW)
        tm->AddChar(hTex, penX + 3.1f, cy, z - 0.1f, box, pShadowColor ? pShadowColor : &black, &origin, pScale,
                    pRotation, pMatrix);
      penX += (float)(r.Width() + kerning) * sx;
    }
  }
}
