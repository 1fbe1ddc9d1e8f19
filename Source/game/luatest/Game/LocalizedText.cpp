// Localised text: the string tables of the current language, the lookup of
// line codes ("/GLZD507TO/") inside a text and the replacement of
// controller-button tokens ("/AButton/") by the names of the bound inputs.
#include "Game/LocalizedText.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Game/GameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"

namespace {

// The longest code accepted; the buffer in LookupLocalizedString is one byte larger for the
// closing zero.
const int kMAX_LINECODE = 256;
// The text returned for a code that no table holds.
char s_szUnknownText[4096];
// Lookups made while button tokens are being replaced do not replace tokens
// again, so a string table whose texts name tokens cannot recurse forever.
int s_iReplaceDepth = 0;

// The string at "StringTable.<table>.<code>" of the global entity's script
// object, or null when a step is missing or the value is not a string.
const char* FindStringTableEntry(EScriptVM& vm, EEntity* pGlobal, const char* szTable, const char* szCode) {
  EScriptObject* pObject = pGlobal ? pGlobal->GetScriptObject() : nullptr;
  if (!vm.IsInitialised() || !pObject || pObject->IsDead()) return nullptr;
  char szPath[4096];
  // A path that does not fit counts as a missing entry, so a cut code can never match some other
  // string.
  if (sprintf_safe(szPath, (int)sizeof(szPath), "StringTable.%s.%s", szTable, szCode) < 0) return nullptr;
  const char* value = nullptr;
  // The table keeps the string alive after the lookup.
  if (!vm.GetScriptTableValue(pObject, szPath, value)) return nullptr;
  return value;
}

// Replaces len bytes at pos of the 1024-byte text by the replacement; false,
// with the text unchanged, when the result would not fit.
bool ReplaceAt(char* szText, size_t pos, size_t len, const char* szReplacement) {
  const size_t textLen = strlen(szText);
  const size_t repLen = strlen(szReplacement);
  // The comparison leaves a byte for the closing zero. In a 1000-character text, swapping a
  // 9-character token for 32 characters gives 1023 and fits; 33 would give 1024 and is refused.
  if (textLen - len + repLen >= (size_t)GameApp::kLOCALIZED_TEXT_SIZE) return false;
  // The tail moves first, because a longer replacement would otherwise overwrite it. The ranges
  // can overlap, hence memmove, and the extra 1 carries the closing zero along.
  memmove(szText + pos + repLen, szText + pos + len, textLen - pos - len + 1);
  memcpy(szText + pos, szReplacement, repLen);
  return true;
}

// The first of the row's tokens (mixed case, else upper case) at or after from.
char* FindToken(char* from, const ButtonTextMapping& row, size_t& tokenLen) {
  if (char* p = strstr(from, row.m_szToken)) {
    tokenLen = strlen(row.m_szToken);
    return p;
  }
  if (char* p = strstr(from, row.m_szUpperToken)) {
    tokenLen = strlen(row.m_szUpperToken);
    return p;
  }
  return nullptr;
}

// The sticks, the pad and the joystick buttons.
bool IsJoystickInput(PHYSICAL_INPUT input) { return input >= kINPUT_LEFTSTICK_HORIZ && input <= kINPUT_JOY_BUTTON0 + 31; }

}  // namespace

// Returns the length written, or -1 when the text was cut; the buffer is still terminated then and
// holds what fitted. With size 4, "abcd" leaves "abc" and returns -1. Callers that ignore the
// result accept the cut text.
int sprintf_safe(char* buffer, int size, const char* format, ...) {
  if (!buffer || size <= 0) return -1;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, (size_t)size, format, args);
  va_end(args);
  buffer[size - 1] = '\0';
  if (n < 0 || n >= size) return -1;
  return n;
}

bool IsInputFromJoystick(PHYSICAL_INPUT input) { return IsJoystickInput(input) && DI8JoystickPresent(); }

void GameApp::LoadLocalizedTextBank(const char* szGroup) {
  const char* szFolder = m_DebugHooks.NonsenseLanguage ? GetLanguageString(kLANGUAGE_Nonsense) : m_szLanguage;
  EMemStack& stack = *GetThreadLocalStack();
  EMemMark mark(stack);
  static const char* const kFORMATS[] = {"Localization/%s/%s_StringTable.lub", "Localization/%s/%s_StringTablePC.lub"};
  // The PC table runs second, so its assignments can replace those of the common table. Only a
  // failed open ends the function; an empty, oversized or unreadable file moves on to the next
  // format.
  for (const char* szFormat : kFORMATS) {
    char szPath[512];
    sprintf_safe(szPath, (int)sizeof(szPath), szFormat, szFolder, szGroup ? szGroup : "");
    EFile* pFile = gFile->Open(szPath, FILE_READ, kFILELOC_ReadPaths);
    if (!pFile) {
      // Without the table the PC table is not tried either.
      g_ErrorManager.TraceMessagef(TT_Localization, "Could not open Localization file '%s'", szPath);
      return;
    }
    const int size = pFile->GetFilesize();
    // Measured anew for each file, since the mark is outside the loop and the first file's buffer
    // still takes up stack space during the second pass.
    const unsigned used = stack.GetUsedBytes() + 16;  // with room for the alignment
    // The comparison keeps the unsigned subtraction from wrapping to a huge value when the stack
    // is nearly full.
    const unsigned room = stack.GetSize() > used ? stack.GetSize() - used : 0;
    if (size <= 0 || (unsigned)size > room) {
      g_ErrorManager.TraceMessagef(TT_Localization, "Localization file '%s' is empty or too large (%d bytes)", szPath,
                                   size);
      pFile->Close();
      continue;
    }
    char* buffer = reinterpret_cast<char*>(stack.Push((unsigned)size, 4));
    const int got = pFile->Read(buffer, size);
    pFile->Close();
    if (got != size) {
      g_ErrorManager.TraceMessagef(TT_Localization, "Could not read Localization file '%s'", szPath);
      continue;
    }
    // The buffer has no closing zero, so the length has to be passed along.
    m_ScriptVM.RunLuaCommands(buffer, nullptr, nullptr, size);
  }
}

// An empty table rather than nil takes the place of the old entries, so Lua code that indexes
// Level gets nil for a code instead of an error.
void GameApp::UnloadLocalizedLevelTextBank() { m_ScriptVM.RunLuaCommands("Global.StringTable.Level = {}", nullptr, nullptr, 0); }

// A code present in both tables takes its level text. The result is never null: a miss yields a
// message in a static buffer that the next miss overwrites, so callers should copy it, and they
// must not write through the pointer, which may be the script's own string.
char* GameApp::InternalLookupLinecode(const char* szCode) {
  const char* value = FindStringTableEntry(m_ScriptVM, m_pGlobalEntity, "Level", szCode);
  if (!value) value = FindStringTableEntry(m_ScriptVM, m_pGlobalEntity, "Global", szCode);
  if (value) return const_cast<char*>(value);
  // Missing tables, missing entries and entries that are not strings alike.
  g_ErrorManager.TraceMessagef(TT_Localization,
                               "Could not find string table tag '%s' in either level or global string tables", szCode);
  sprintf_safe(s_szUnknownText, (int)sizeof(s_szUnknownText), "Unknown Text String '/%s/'", szCode);
  return s_szUnknownText;
}

// Copies the text into m_szLocalizedText, putting the table entry in place of each pair of slashes
// and what lies between. Null and empty input come back as they are, and so does text that does
// not fit. Otherwise the result is the member buffer, which holds only until the next lookup.
// Entries are copied without being scanned for further codes.
char* GameApp::LookupLocalizedString(const char* szText) {
  if (!szText) return nullptr;
  if (!szText[0]) return const_cast<char*>(szText);

  char* out = m_szLocalizedText;
  char* const last = m_szLocalizedText + kLOCALIZED_TEXT_SIZE - 1;
  int iCodes = 0;
  for (const char* p = szText; *p;) {
    // A slash with no partner later in the text is an ordinary character, so "1/2" is copied
    // unchanged.
    const char* close = (*p == '/') ? strchr(p + 1, '/') : nullptr;
    if (!close) {
      if (out >= last) {
        g_ErrorManager.TraceMessagef(TT_Localization, "Text will not fit in dest buffer.\nInputString = %s", szText);
        return const_cast<char*>(szText);
      }
      *out++ = *p++;
      continue;
    }
    const size_t codeLen = (size_t)(close - p - 1);
    if (codeLen > (size_t)kMAX_LINECODE) {
      g_ErrorManager.TraceMessagef(TT_Localization, "Linecode will not fit in the buffer.\nInputString = %s", szText);
      return const_cast<char*>(szText);
    }
    // An empty pair "//" writes nothing but still counts as a code below, so "//Raw" comes out as
    // "Raw" without the raw string report.
    if (codeLen > 0) {
      char szCode[kMAX_LINECODE + 1];
      memcpy(szCode, p + 1, codeLen);
      szCode[codeLen] = '\0';
      // Codes match in any letter case because they are raised to upper case, the form the lookup
      // then uses. The cast is needed as toupper is undefined for negative char values.
      for (char* c = szCode; *c; ++c) *c = (char)toupper((unsigned char)*c);
      const char* value = InternalLookupLinecode(szCode);
      const size_t valueLen = strlen(value);
      // With 1000 characters already written, an entry of 22 is accepted and one of 23 refused, as
      // last stands at index 1023.
      if (out + valueLen >= last) {
        g_ErrorManager.TraceMessagef(TT_Localization, "Linecode will not fit in dest buffer.\nInputString = %s", szText);
        return const_cast<char*>(szText);
      }
      memcpy(out, value, valueLen);
      out += valueLen;
    }
    ++iCodes;
    p = close + 1;
  }
  *out = '\0';

  // Text without any code is reported but still returned. The preference chooses between stopping
  // in the script debugger and dumping the call stack.
  if (iCodes == 0) {
    g_ErrorManager.TraceMessagef(TT_Error, "Raw string passed instead of Line Code\nOriginal String '%s'", szText);
    if (m_ScriptVM.IsInitialised()) {
      if (m_Prefs.m_bBreakOnRawString) {
        char szMessage[256];
        sprintf_safe(szMessage, (int)sizeof(szMessage), "Raw string passed instead of Line Code\nOriginal String '%s'",
                     szText);
        m_ScriptVM.HardBreak(szMessage, nullptr);
      } else {
        Lua_DoCallStackDump(m_ScriptVM.GetGlobalState(), 0, 0);
      }
    }
  }

  if (s_iReplaceDepth == 0) ReplaceButtonTokens(m_szLocalizedText);
  return m_szLocalizedText;
}

// A nested lookup writes into m_szLocalizedText, which usually is the text
// being worked on: the text is saved around it and the result copied out.
static void NestedLookup(GameApp& app, char* szText, const char* szCode, char* szResult, int iResultSize) {
  // The whole buffer is saved, not just the string, so szText must point at kLOCALIZED_TEXT_SIZE
  // bytes.
  char saved[GameApp::kLOCALIZED_TEXT_SIZE];
  memcpy(saved, szText, sizeof(saved));
  ++s_iReplaceDepth;
  const char* value = app.LookupLocalizedString(szCode);
  --s_iReplaceDepth;
  // The result has to be copied out before the text is restored, because value usually points into
  // the very buffer that the restore overwrites.
  sprintf_safe(szResult, iResultSize, "%s", value ? value : "");
  memcpy(szText, saved, sizeof(saved));
}

// Works through the mapping row by row, and each row scans the text from its start. A token
// brought in by one row's replacement can therefore still be replaced by a later row, which makes
// the order of the rows matter.
void GameApp::ReplaceButtonTokens(char* szText) {
  if (!szText || !szText[0]) return;
  char replacement[kLOCALIZED_TEXT_SIZE];
  for (const ButtonTextMapping& row : PCButtonTextMapping) {
    if (!row.m_szToken || !row.m_szUpperToken) continue;
    size_t tokenLen = 0;
    char* found = FindToken(szText, row, tokenLen);
    while (found) {
      // Cleared for each token found, so that nothing is left over from the previous one. If it
      // stays empty, the token is simply removed.
      replacement[0] = '\0';
      if (row.m_iGroup) {
        const bool bLeft = strcmp(row.m_szCode, "Left") == 0;
        const char* szKeys = bLeft ? "/MovementKeys/" : "/FullMouse/";
        // The keyboard and mouse wording is the default; it stands when no joystick is present or
        // when the template lacks one of its two marks.
        sprintf_safe(replacement, (int)sizeof(replacement), "%s", szKeys);
        if (DI8JoystickPresent()) {
          char szTemplate[kLOCALIZED_TEXT_SIZE];
          NestedLookup(*this, szText, "/GLPC082TO/", szTemplate, (int)sizeof(szTemplate));
          // The lookup can hand back the code itself, as it does when the text will not fit; a
          // built-in template then takes over.
          if (!szTemplate[0] || strncmp(szTemplate, "/GLPC082TO/", 11) == 0) {
            sprintf_safe(szTemplate, (int)sizeof(szTemplate), "%s", "/FirstKey/ or /SecondKey/");
          }
          const char* first = strstr(szTemplate, "/FirstKey/");
          const char* second = strstr(szTemplate, "/SecondKey/");
          if (first && second) {
            char szPad[kLOCALIZED_TEXT_SIZE];
            NestedLookup(*this, szText, bLeft ? "/GLPC080TO/" : "/GLPC081TO/", szPad, (int)sizeof(szPad));
            EString built;
            // The marks are recognised by position, so they may come in either order, and only the
            // first of each is replaced. The steps 10 and 11 are the lengths of "/FirstKey/" and
            // "/SecondKey/". For the left group the built-in template becomes "/MovementKeys/ or "
            // followed by the pad text.
            for (const char* t = szTemplate; *t;) {
              if (t == first) {
                built += szKeys;
                t += 10;
              } else if (t == second) {
                built += szPad;
                t += 11;
              } else {
                built.Append(t++, 1);
              }
            }
            sprintf_safe(replacement, (int)sizeof(replacement), "%s", *built ? *built : "");
          }
        }
      } else {
        const char* name = nullptr;
        // With this hook on, name stays null and the row's own code supplies the text further
        // down.
        if (!m_DebugHooks.ReplaceButtonWithAction) {
          const PHYSICAL_INPUT primary = ZARInput_GetActionBinding(row.m_eAction, kINPUTMAP_PRIMARY);
          const PHYSICAL_INPUT alternate = ZARInput_GetActionBinding(row.m_eAction, kINPUTMAP_ALTERNATE);
          if (m_DebugHooks.ShowPrimaryBindingOnly) {
            // Keyboard and mouse bindings are preferred over joystick ones. With a joystick
            // present, a primary on a joystick button and an alternate on a key gives the key's
            // name.
            PHYSICAL_INPUT chosen = kINPUT_NONE;
            if (primary != kINPUT_NONE && !IsInputFromJoystick(primary)) chosen = primary;
            else if (alternate != kINPUT_NONE && !IsInputFromJoystick(alternate)) chosen = alternate;
            else if (primary != kINPUT_NONE) chosen = primary;
            else if (alternate != kINPUT_NONE) chosen = alternate;
            if (chosen != kINPUT_NONE) {
              name = ZARInput_GetInputName(chosen);
              EASSERT(name != NULL);
              sprintf_safe(replacement, (int)sizeof(replacement), "%s", name ? name : "");
            }
          } else {
            const bool bJoystick = DI8JoystickPresent();
            // Joystick bindings are left out while no joystick is present, so the text does not
            // name a button the player cannot press.
            auto counts = [bJoystick](PHYSICAL_INPUT in) {
              return in != kINPUT_NONE && (!IsJoystickInput(in) || bJoystick);
            };
            const char* a = counts(primary) ? ZARInput_GetInputName(primary) : nullptr;
            const char* b = counts(alternate) ? ZARInput_GetInputName(alternate) : nullptr;
            if (counts(primary)) EASSERT(a != NULL);
            if (counts(alternate)) EASSERT(b != NULL);
            if (a && b) sprintf_safe(replacement, (int)sizeof(replacement), "%s or %s", a, b);
            else if (a) sprintf_safe(replacement, (int)sizeof(replacement), "%s", a);
            else if (b) sprintf_safe(replacement, (int)sizeof(replacement), "%s", b);
            // From here on name only tells whether a binding was written; the wording is already
            // in replacement.
            name = a ? a : b;
          }
        }
        // Reached with no usable binding, or with the action hook on: the text of the row's code
        // stands in for an input name.
        if (!name) NestedLookup(*this, szText, row.m_szCode, replacement, (int)sizeof(replacement));
      }

      const size_t pos = (size_t)(found - szText);
      // Scanning goes on behind the replacement, so one that contains its own token cannot loop
      // forever. A 9-character token at position 6 replaced by "Space" resumes at 11.
      size_t resume = pos + strlen(replacement);
      if (!ReplaceAt(szText, pos, tokenLen, replacement)) {
        // The token stays; the text is not cut.
        g_ErrorManager.TraceMessagef(TT_Localization, "Button text will not fit in dest buffer.\nInputString = %s",
                                     szText);
        // Stepping over the token that stays is what lets the loop end; searching from pos would
        // find it again.
        resume = pos + tokenLen;
      }
      found = FindToken(szText + resume, row, tokenLen);
    }
  }
}
