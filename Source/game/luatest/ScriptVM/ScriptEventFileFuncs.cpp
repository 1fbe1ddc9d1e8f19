// Event files from hand-written text: MakeDialogFile writes a one-channel
// event-animation file of frame numbers and words; MakeEventFile hands a
// channel, frame and text list to the event-animation manager.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Event/EEventAnimManager.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptEventFile.h"
#include "TWUtil/ErrorManager.h"

namespace script_eventfile {
bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next run of characters without white space, at most iMax of them
// kept in sz (terminated); the length of the whole run, or -1 at the end.
long ReadItem(FILE* pFile, char* sz, long iMax) {
  int c;
  do {
    c = fgetc(pFile);
  } while (c != EOF && IsBlank(c));
  if (c == EOF) return -1;
  long n = 0;
  while (c != EOF && !IsBlank(c)) {
    if (n < iMax) sz[n] = (char)c;
    ++n;
    c = fgetc(pFile);
  }
  sz[n < iMax ? n : iMax] = '\0';
  return n;
}

// An integer as "%i" reads it: decimal, 0x hexadecimal or 0 octal, with a
// sign; the whole item must be the number.
bool ParseFrame(const char* sz, uint32_t& uOut) {
  char* pEnd = nullptr;
  errno = 0;
  const long long v = strtoll(sz, &pEnd, 0);
  if (pEnd == sz || *pEnd != '\0') return false;
  uOut = (uint32_t)v;
  return true;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}
}  // namespace script_eventfile

bool WriteDialogEventFile(const char* szSource, const char* szDestination) {
  using namespace script_eventfile;
  FILE* pIn = szSource ? fopen(szSource, "r") : nullptr;
  FILE* pOut = szDestination ? fopen(szDestination, "wb") : nullptr;
  if (!pIn) g_ErrorManager.TraceMessagef(TT_None, "Failed to open '%s'  file", szSource ? szSource : "(null)");
  if (!pOut) g_ErrorManager.TraceMessagef(TT_None, "Failed to open '%s' file", szDestination ? szDestination : "(null)");
  if (!pIn || !pOut) {
    if (pIn) fclose(pIn);
    if (pOut) fclose(pOut);
    return false;
  }
  g_ErrorManager.TraceMessagef(TT_None, "Reading ASCII file '%s'", szSource);

  // The word text grows in place; each word is followed by one blank and
  // the whole by a zero, all within kDIALOG_MAX_TEXT bytes.
  std::vector<char> text(kDIALOG_MAX_TEXT);
  long iUsed = 0;
  std::vector<uint32_t> frames;
  char szItem[64];
  for (;;) {
    const long nItem = ReadItem(pIn, szItem, (long)sizeof(szItem) - 1);
    if (nItem < 0) break;
    uint32_t uFrame = 0;
    if (nItem >= (long)sizeof(szItem) - 1 || !ParseFrame(szItem, uFrame)) {
      g_ErrorManager.TraceMessagef(TT_None, "MakeDialogFile: '%s' is not a frame number; skipped", szItem);
      continue;
    }
    if ((int)frames.size() >= kDIALOG_MAX_WORDS) {
      g_ErrorManager.TraceMessagef(TT_None, "MakeDialogFile: more than %d words in '%s'; the rest is left out",
                                   kDIALOG_MAX_WORDS, szSource);
      break;
    }
    // Room for the word, its blank and the closing zero.
    const long iRoom = kDIALOG_MAX_TEXT - iUsed - 2;
    const long nWord = ReadItem(pIn, &text[iUsed], iRoom > 0 ? iRoom : 0);
    if (nWord < 0) break;
    if (nWord > iRoom) {
      text[iUsed] = '\0';
      g_ErrorManager.TraceMessagef(TT_None, "MakeDialogFile: more than %d bytes of words in '%s'; the rest is left out",
                                   kDIALOG_MAX_TEXT, szSource);
      break;
    }
    g_ErrorManager.TraceMessagef(TT_None, "  %i %s", (int)uFrame, &text[iUsed]);
    frames.push_back(uFrame);
    iUsed += nWord;
    text[iUsed++] = ' ';
  }
  text[iUsed] = '\0';

  g_ErrorManager.TraceMessagef(TT_None, "Writing dialog file '%s'", szDestination);
  std::vector<uint8_t> out;
  Put32(out, 0x50455645u);
  Put32(out, 100);
  Put32(out, 1);
  Put32(out, 1);
  const uint16_t uLen = (uint16_t)(iUsed + 1);
  out.push_back((uint8_t)(uLen & 0xFF));
  out.push_back((uint8_t)(uLen >> 8));
  out.insert(out.end(), text.begin(), text.begin() + iUsed + 1);
  Put32(out, 1);
  Put32(out, (uint32_t)frames.size());
  for (uint32_t uFrame : frames) {
    Put32(out, uFrame);
    Put32(out, 0);
  }
  bool bWritten = fwrite(out.data(), 1, out.size(), pOut) == out.size();
  if (fclose(pOut) != 0) bWritten = false;
  if (!bWritten) g_ErrorManager.TraceMessagef(TT_None, "Failed to write '%s' file", szDestination);
  fclose(pIn);
  return true;
}

LUA_NATIVE(MakeDialogFile) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const char* szSource = Lua_ToStringStrict(L, 1, false);
  const char* szDestination = Lua_ToStringStrict(L, 2, false);
  WriteDialogEventFile(szSource, szDestination);
  lua_pushnumber(L, 1.0f);
  return 1;
}

LUA_NATIVE(MakeEventFile) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const char* szSource = Lua_ToStringStrict(L, 1, false);
  const char* szDestination = Lua_ToStringStrict(L, 2, false);
  if (!szSource || !szDestination) {
    if (!szSource) g_ErrorManager.TraceMessagef(TT_None, "Failed to open '%s' file", "(null)");
    if (!szDestination) g_ErrorManager.TraceMessagef(TT_None, "Failed to open '%s' file", "(null)");
  } else {
    EEventAnimManager* pManager = EEventAnimManager::Get();
    if (!pManager) pManager = EEventAnimManager::createEventAnimManager();
    pManager->CreateBinaryEventFile(szSource, szDestination);
  }
  lua_pushnumber(L, 1.0f);
  return 1;
}
