// Save games: the slot files of the current profile, their text form, the
// scripts' saved tables, preallocation, disk space and the messages shown
// about them.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <strings.h>
#include <unistd.h>

#include "Game/BubbleControlHandler.h"
#include "Game/GameApp.h"
#include "Game/SaveLoadGame.h"
#include "Game/UI/RankupCheering.h"
#include "Game/UILevelPages.h"
#include "Game/UIMainPage.h"
#include "Game/UIMenu.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptStateText.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/TWUnixCompat.h"
#include "VERirezo/Entity.h"

// SplitFields and LoadLuaSaveableState step over it with + 1, so it must stay a single character.
#define kcSAVEGAME_TOKEN "|"

namespace {

// Used only when the preferences file cannot be opened.
const char* const kDefaultSavedTables[] = {"player.stats", "saved"};
// A line beginning with this byte ends the data: LoadLuaSaveableState stops there, and
// IsCompleteSave starts checking the padding there.
const int kPADDING_START = 2;
const int kPADDING_FILL = 1;
// Serves twice: as the least size CanSaveGame asks for, and as the size by which
// updateSaveGamesForProfile recognises a slot file that needs no new preallocation.
const int kSLOT_FILE_BLOCKS = 15;
const int kPROFILE_RECORD_RESERVE = 8192;
// The save's size estimate adds the signature area and this much to the
// length of its lines.
const int kSAVE_SIZE_EXTRA = 8 + 8192;


// The running host: the application's own in the game.
EScriptVM* ScriptHost() {
  // Prefers the static host and falls back to the application's; one that is not initialised
  // counts as none, so callers need only a null test.
  EScriptVM* vm = EScriptVM::m_spScriptVM;
  if ((!vm || !vm->IsInitialised()) && gGameApp) vm = gGameApp->GetScriptVM();
  return vm && vm->IsInitialised() ? vm : nullptr;
}

EScriptObject* GlobalScript() {
  EScriptVM* vm = ScriptHost();
  return vm ? vm->FindScriptByName("Global") : nullptr;
}

EScriptObject* PlayerScript() {
  EEntity* player = gGameApp ? gGameApp->GetPlayer() : nullptr;
  return player ? player->GetScriptObject() : nullptr;
}

// The text of a line code; the code itself while no string table answers.
const char* LocalText(const char* szCode) {
  const char* text = gGameApp ? gGameApp->LookupLocalizedString(szCode) : nullptr;
  return text ? text : szCode;
}

void SendSaving() {
  if (EScriptObject* player = PlayerScript()) player->SendMessagef("Saving", nullptr, 1, nullptr);
}

EScrapBookSheet* ScrapbookSheet() {
  EUIMenu* menu = gGameApp ? gGameApp->GetUIMenu() : nullptr;
  return menu && menu->GetInGameMenu() ? menu->GetInGameMenu()->GetScrapbookSheet() : nullptr;
}

// A line of the save: the text with its line feed, and the length it
// counts towards the file size.
void AddLine(EArray<EString>& lines, const EString& text, int hSig, int& total) {
  // The line feed is added before signing and counting, so both include it.
  EString line(text);
  line += "\n";
  ELoadSaveGame::writeFileSig(&lines, *line, line.Length(), hSig);
  int n = line.Length();
  // A line over the limit is stored whole but counts only as the limit. IsCompleteSave repeats
  // this rule, and the two must agree or good saves would be refused.
  total += n < ELoadSaveGame::kMAX_LINE_COUNTED ? n : ELoadSaveGame::kMAX_LINE_COUNTED;
}

// The separator goes in front, so a line starts with its kind and grows by "|field". Escaping
// keeps a separator inside the text from splitting the field on loading.
void AppendField(EString& line, const char* szText) {
  line += kcSAVEGAME_TOKEN;
  ScriptStateText_AppendEscaped(line, szText ? szText : "", kcSAVEGAME_TOKEN);
}

// Splits the line at every separator, keeping empty fields; at most
// maxFields are taken, each unescaped.
int SplitFields(const char* szLine, EString* aFields, int maxFields) {
  // "vault||x" gives three fields, the second empty. Splitting comes before unescaping, so a
  // separator restored inside a field is not taken for a boundary. Text beyond the last allowed
  // field is dropped.
  int n = 0;
  const char* p = szLine;
  while (n < maxFields) {
    const char* sep = strstr(p, kcSAVEGAME_TOKEN);
    int len = sep ? (int)(sep - p) : (int)strlen(p);
    aFields[n].Empty();
    ScriptStateText_AppendUnescaped(aFields[n], p, len, kcSAVEGAME_TOKEN);
    ++n;
    if (!sep) break;
    p = sep + 1;
  }
  return n;
}

const char* Text(const EString& s) { return *s ? *s : ""; }

// Returns -1 when the file cannot be opened, which callers tell apart from an empty file's 0.
int FileSize(const char* szPath, EFileLoc loc) {
  EFile* file = gFile->Open(szPath, FILE_READ, loc);
  if (!file) return -1;
  int size = file->GetFilesize();
  file->Close();
  return size;
}

}  // namespace

// ---- The saved-table list ----

void ELoadSaveGame::readSavedTableList() {
  // Empties the list first, so that reading it again does not add the paths twice.
  freeSavedTableList();
  EFile* file = gFile->Open("SavedGames\\savegameprefs.ini", FILE_READ, kFILELOC_Default);
  if (file) {
    EArray<unsigned char> bytes;
    file->ReadAndAlloc(bytes);
    file->Close();
    // ReadTextLine stops at a zero byte, so the file's bytes need a terminator.
    bytes.AddData(0);
    char* cursor = reinterpret_cast<char*>(bytes.GetData());
    while (char* line = ReadTextLine(&cursor)) {
      // Blanks around a path are not part of it.
      while (*line == ' ' || *line == '\t') ++line;
      size_t n = strlen(line);
      while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) line[--n] = '\0';
      // Empty lines and lines starting with "--" name no table.
      if (!n || !strncmp(line, "--", 2)) continue;
      // The list owns these copies; freeSavedTableList releases them with free, which matches
      // strdup.
      m_SavedTables.AddTail(strdup(line));
    }
    // A file that opens but names no table leaves the list empty; the defaults do not step in.
    return;
  }
  for (const char* path : kDefaultSavedTables) m_SavedTables.AddTail(strdup(path));
}

// Removes each path from the list as it frees it, so no freed pointer stays behind.
void ELoadSaveGame::freeSavedTableList() {
  while (!m_SavedTables.IsEmpty()) free(m_SavedTables.RemoveHead());
}

void ELoadSaveGame::clearSavedTable() {
  EScriptVM* vm = ScriptHost();
  EScriptObject* global = GlobalScript();
  if (!vm || !global) return;
  for (POSITION pos = m_SavedTables.GetHeadPosition(); pos;) {
    const char* path = m_SavedTables.GetNext(pos);
    // For the path "player.stats" the script run on Global is "self.player.stats = { } ", which
    // replaces the whole table and not just its values.
    EString chunk(EPrintfTag(), "self.%s = { } ", path);
    vm->RunLuaCommands(*chunk, global, nullptr, 0);
  }
  // The loop may have given self.saved a new table; without this assignment the player would keep
  // referring to the old one.
  vm->RunLuaCommands("self.player.saved = self.saved", global, nullptr, 0);
}

// Empties what a load is about to fill, so that goals, saved values and rank-up banners of the
// running game do not mix with the loaded ones.
void ELoadSaveGame::clearStatePriorToLoad() {
  EUIMenu* menu = gGameApp ? gGameApp->GetUIMenu() : nullptr;
  if (menu && menu->GetInGameMenu()) menu->GetInGameMenu()->JournalClearAllGoals();
  clearSavedTable();
  if (gGameApp) {
    for (int i = 0; i < 2; ++i)
      if (ERankupCheering* pBanner = gGameApp->m_UserInterface.GetRankupCheering(i)) pBanner->RemoveCheering();
  }
}

// ---- The text of a save ----

char* ELoadSaveGame::ReadTextLine(char** pCursor) {
  // Cuts the line in place, so the buffer must be writable and end with a zero byte. Runs of line
  // feeds and carriage returns are skipped first, so empty lines are never returned and both
  // line-ending styles work. The returned pointer refers into the buffer.
  char* p = *pCursor;
  if (!p) return nullptr;
  while (*p == '\n' || *p == '\r') ++p;
  if (!*p) {
    *pCursor = p;
    return nullptr;
  }
  char* line = p;
  while (*p && *p != '\n' && *p != '\r') ++p;
  // Steps past the terminator it has just written; otherwise the next call would take it for the
  // end of the text.
  if (*p) *p++ = '\0';
  *pCursor = p;
  return line;
}

// Decides whether a saved value returns to the script as a number or a string. "-12.5" and ".5"
// are numbers; "0x10", " 5" and "12abc" are not. fValue is written only on success.
bool ELoadSaveGame::ParseSavedNumber(const char* szText, float& fValue) {
  if (!szText || !*szText) return false;
  const char* p = szText;
  if (*p == '+' || *p == '-') ++p;
  // Only decimal text is a number: leading blanks, hexadecimal text and
  // words such as "nan" or "Infinity" are strings that only look like
  // numbers to strtod.
  bool bDecimal = isdigit((unsigned char)p[0]) || (p[0] == '.' && isdigit((unsigned char)p[1]));
  if (!bDecimal || (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) return false;
  errno = 0;
  char* end = nullptr;
  double d = strtod(szText, &end);
  // Text left after the number makes the whole value a string.
  if (end == szText || *end != '\0') return false;
  fValue = (float)d;
  return true;
}

// Reads lines up to the padding line or the end of the text. With bApply false it still consumes
// and signs them but changes no script state; a hSig of -1 means that no signature is kept.
void ELoadSaveGame::LoadLuaSaveableState(char** pCursor, int hSig, bool bApply) {
  EScriptVM* vm = bApply ? ScriptHost() : nullptr;
  EScriptObject* global = bApply ? GlobalScript() : nullptr;
  if (bApply && (!vm || !global)) {
    g_ErrorManager.TraceMessagef(TT_Script, "No script object 'Global' to load the saved tables into");
    // Continues without applying, so the cursor still moves past the tables.
    bApply = false;
  }
  while (char* line = ReadTextLine(pCursor)) {
    int length = (int)strlen(line);
    if (hSig != -1) CalculateSignatureUpdate(hSig, line, length);
    if ((unsigned char)line[0] == kPADDING_START) break;
    if (!bApply) continue;

    const char* sep = strstr(line, kcSAVEGAME_TOKEN);
    int pathLen = sep ? (int)(sep - line) : length;
    // A line without a path ends the reading, not just that line.
    if (pathLen == 0) break;
    EString path, value;
    ScriptStateText_AppendUnescaped(path, line, pathLen, kcSAVEGAME_TOKEN);
    if (sep) ScriptStateText_AppendUnescaped(value, sep + 1, (int)strlen(sep + 1), kcSAVEGAME_TOKEN);
    const char* p = Text(path);
    const char* v = Text(value);

    // "Table|player.stats.x" carries a path in place of a value and only makes sure the table
    // exists, so that tables without values survive a save.
    if (!strcmp(p, "Table")) {
      if (*v && IsSavedTablePath(v)) vm->CheckOrCreateTable(global, v);
      continue;
    }
    // A hand-edited line cannot reach the rest of the script's table.
    if (!IsSavedTablePath(p)) {
      g_ErrorManager.TraceMessagef(TT_Script, "Saved value outside the saved tables ignored: %s", p);
      continue;
    }
    float number = 0.0f;
    bool isNumber = ParseSavedNumber(v, number);
    // The table holding the value is created first: for "saved.doors.a" that is "saved.doors".
    if (const char* dot = strrchr(p, '.')) {
      EString parent(p, (int)(dot - p));
      vm->CheckOrCreateTable(global, *parent);
    }
    if (const char* bracket = strchr(p, '[')) {
      // "table.[index]": an element of the array at table.
      int index = atoi(bracket + 1);
      // For "saved.list.[3]" the index is 3 and the cut moves back over the dot, leaving
      // "saved.list" as the table.
      const char* cut = bracket;
      if (cut > p && cut[-1] == '.') --cut;
      EString table(p, (int)(cut - p));
      if (isNumber) vm->SetScriptTableArrayValue(global, *table, index, number);
      else vm->SetScriptTableArrayValue(global, *table, index, v);
    } else if (isNumber) {
      global->SetTableValue(p, number);
    } else {
      global->SetTableValue(p, v);
    }
  }
}

// The prefix must end at the path's end or at a dot: "saved" admits "saved" and "saved.x" but not
// "savedgames". Without that test, tables with a similar beginning would be accepted.
bool ELoadSaveGame::IsSavedTablePath(const char* szPath) const {
  if (!szPath) return false;
  for (POSITION pos = m_SavedTables.GetHeadPosition(); pos;) {
    const char* table = m_SavedTables.GetNext(pos);
    size_t n = strlen(table);
    if (!strncmp(szPath, table, n) && (szPath[n] == '\0' || szPath[n] == '.')) return true;
  }
  return false;
}

// Produces the same table lines as a save file, but with no signature, header or padding. The
// scripts are told first, so their tables are up to date.
void ELoadSaveGame::SaveLuaSaveableStateToString(EString& out) {
  out.Empty();
  EScriptVM* vm = ScriptHost();
  if (!vm || !GlobalScript()) return;
  SendSaving();
  EArray<EString> lines;
  // Marks that no signature is being calculated.
  int hSig = -1;
  vm->TableWriteToFile(&lines, hSig, "Global", &m_SavedTables, kcSAVEGAME_TOKEN);
  int total = 0;
  for (int i = 0; i < lines.Num(); ++i) total += lines[i].Length();
  // Nothing written leaves the text empty, with no unterminated buffer.
  EString text;
  if (total) text.GetCharArray().Reserve(total + 1);
  for (int i = 0; i < lines.Num(); ++i) text += lines[i];
  // Without a script host or a Global script the earlier return leaves the result empty.
  EString::Swap(out, text);
}

// Takes the text by non-const reference because ReadTextLine cuts it into lines in place; it
// cannot be loaded again afterwards. Empty text still clears the current state.
void ELoadSaveGame::LoadLuaSaveableStateFromString(EString& text) {
  clearStatePriorToLoad();
  if (!text.Length()) return;
  char* cursor = text.GetCharArray().GetData();
  LoadLuaSaveableState(&cursor, -1, true);
}

// ---- Writing a save ----

int ELoadSaveGame::Save(const char* szName, int slot, bool bWrite) {
  // Returns the size estimate, or 0 on failure. With bWrite false nothing is written, the played
  // time is not credited and the saved tables are not counted; CanSaveGame uses this to learn the
  // size.
  if (slot < 0 || slot >= kNUM_SLOTS) return 0;
  // 1. Played time.
  double played = gGameApp ? gGameApp->GetPlayedTimeSecs() : 0.0;
  // 3725 seconds give 1 hour, 2 minutes and 5 seconds, shown as 01:02:05.
  long seconds = played > 0.0 ? (long)played : 0;
  int hours = (int)(seconds / 3600), minutes = (int)(seconds / 60 % 60), secs = (int)(seconds % 60);

  // 2. Level.
  char level[255];
  const char* levelName = gGameApp && gGameApp->LevelLoaded() ? gGameApp->GetFullCurrentLevelName() : nullptr;
  ELoadSaveGame::CopyText(level, sizeof(level), levelName && *levelName ? levelName : "levelnotloaded");
  // Lower case lets the name tests below match however the level was spelled.
  for (char* c = level; *c; ++c) *c = (char)tolower((unsigned char)*c);
  // No save is made in levels whose name contains either text.
  if (strstr(level, "cabu") || strstr(level, "stmu")) return 0;

  // 3. Title and description: the level menu's, else the level's name.
  EOfficialLevelsPage* pLevels = nullptr;
  if (gGameApp && gGameApp->GetUIMenu() && gGameApp->GetUIMenu()->GetMainMenu())
    pLevels = gGameApp->GetUIMenu()->GetMainMenu()->GetPolishedPage();
  char listedTitle[255], listedDescription[255];
  // The level's own name is the fallback when the level menu is missing or does not list the
  // level.
  const char* title = pLevels && pLevels->GetMainLevelTitle(level, listedTitle, (int)sizeof(listedTitle))
                          ? listedTitle
                          : level;
  const char* description = level;
  float inCU = 0.0f;
  // The caller's name is used for slot 6 only; other slots take a description from the script flag
  // or the level menu.
  if (slot == 6 && szName) {
    description = szName;
  } else if (strstr(level, "casa") && GlobalScript() &&
             GlobalScript()->GetTableValue("levelScript.bPlayerInCU", inCU) && inCU != 0.0f) {
    description = LocalText("/GLZF037TO/");
  } else if (pLevels && pLevels->GetDescriptionFromLevel(level, listedDescription, (int)sizeof(listedDescription))) {
    description = listedDescription;
  }

  // 4. Signature and the scripts' chance to fill their saved tables.
  int hSig = CalculateSignatureBegin();
  if (hSig == -1) {
    g_ErrorManager.TraceMessagef(TT_General, "Sig handle not valid");
    return 0;
  }
  // Must come before the saved tables are written below, or the file would hold values from before
  // the scripts updated them.
  SendSaving();

  // 5. The lines.
  EArray<EString> lines;
  int total = 0;
  char titleLine[500];
  EString fullTitle(EPrintfTag(), "%s - %s %02d:%02d:%02d", title, description, hours, minutes, secs);
  // Limits the title to the buffer; the same text becomes the slot's label, so the list matches
  // what is read back from the file.
  CopyText(titleLine, sizeof(titleLine), *fullTitle);
  AddLine(lines, EString(titleLine), hSig, total);
  AddLine(lines, EString(level), hSig, total);
  // The powers are written by position without a key, so LoadTableFromBytes reads them in this
  // same order: 1, 0, 2.
  const QUICKPICK order[3] = {kQUICKPICK_1, kQUICKPICK_0, kQUICKPICK_2};
  for (QUICKPICK q : order) {
    AddLine(lines, EString(EPrintfTag(), "%d", EBubbleControlHandler::GetQuickPickPower(q)), hSig, total);
  }
  // Without a scrapbook sheet the whole section is left out; the loader looks ahead for the word
  // "scrap" to find out.
  if (EScrapBookSheet* sheet = ScrapbookSheet()) {
    // The entries are gathered apart because their count has to stand in front of them.
    EArray<EString> scrap;
    EArray<EScrapBookEnvelope*>& envelopes = sheet->GetScrapbookEnvelopes();
    for (int e = 0; e < envelopes.Num(); ++e) {
      const EScrapBookEnvelope* env = envelopes[e];
      // An envelope's line comes before those of its items, and each item ends with the envelope's
      // prefix, which ties it to that envelope on loading.
      EString line("env");
      AppendField(line, env->m_szTitle);
      AppendField(line, env->m_szHead);
      AppendField(line, env->m_szPrefix);
      scrap.AddData(line);
      auto addItems = [&](const char* kind, const EArray<EScrapbookItem>& items) {
        for (int i = 0; i < items.Num(); ++i) {
          EString item(kind);
          AppendField(item, items[i].m_szLabel);
          AppendField(item, items[i].m_szMessage);
          AppendField(item, env->m_szPrefix);
          scrap.AddData(item);
        }
      };
      addItems("vault", env->m_aVaults);
      addItems("concept", env->m_aConcepts);
      for (int i = 0; i < env->m_aMovies.Num(); ++i) {
        EString item("movie");
        AppendField(item, env->m_aMovies[i].m_szFile);
        // A movie has one field fewer than the other items, which is why the loader accepts three
        // fields for it.
        AppendField(item, env->m_szPrefix);
        scrap.AddData(item);
      }
    }
    // The count line has room for four digits.
    int count = scrap.Num() < 9999 ? scrap.Num() : 9999;
    AddLine(lines, EString("scrap"), hSig, total);
    AddLine(lines, EString(EPrintfTag(), "%d", count), hSig, total);
    for (int i = 0; i < count; ++i) AddLine(lines, scrap[i], hSig, total);
  }

  if (bWrite) {
    // 6. Played time into the player's statistics.
    if (gGameApp) {
      double now = gGameApp->GetSimElapsedTime();
      // Only the time since the last save or load is added. With a base of 100 s, a save at 160 s
      // adds 60.
      double delta = now - gGameApp->m_dPlayTimeBase;
      float stat = 0.0f;
      EScriptObject* player = PlayerScript();
      if (player && player->GetTableValue("stats.fTimePlayed", stat)) {
        player->SetTableValue("stats.fTimePlayed", (float)(stat + delta));
      } else if (EScriptVM* vm = ScriptHost()) {
        // Used when the player's script cannot supply the statistic; it then starts at this delta.
        EString chunk(EPrintfTag(), "Global.player.%s = %f", "stats.fTimePlayed", delta);
        vm->RunLuaCommands(*chunk, nullptr, nullptr, 0);
      }
      // Moving the base keeps the next save from adding the same seconds again.
      gGameApp->m_dPlayTimeBase = now;
    }
    // 7. The scripts' saved tables.
    if (EScriptVM* vm = ScriptHost()) {
      // TableWriteToFile appends its lines directly and not through AddLine, so the ones after
      // this index are counted here under the same length limit.
      int first = lines.Num();
      vm->TableWriteToFile(&lines, hSig, "Global", &m_SavedTables, kcSAVEGAME_TOKEN);
      for (int i = first; i < lines.Num(); ++i)
        total += lines[i].Length() < kMAX_LINE_COUNTED ? lines[i].Length() : (int)kMAX_LINE_COUNTED;
    }
  }

  // 8. Padding to the fixed file size.
  if (total + kSAVE_SIZE_EXTRA <= kSAVE_FILE_SIZE - 1) {
    // The 8 bytes at the start, the counted lines and the padding add up to kSAVE_FILE_SIZE. Lines
    // that count for less than their length make the real file that much longer.
    int padding = kSAVE_FILE_SIZE - 8 - total;
    EString pad;
    pad.GetCharArray().Reserve(padding + 1);
    char fill[256];
    memset(fill, kPADDING_FILL, sizeof(fill));
    char start = (char)kPADDING_START;
    pad.Append(&start, 1);
    // Two bytes are set aside for the start byte and the line feed. A padding of 300 becomes 1 +
    // 256 + 42 + 1.
    for (int left = padding - 2; left > 0; left -= (int)sizeof(fill))
      pad.Append(fill, left < (int)sizeof(fill) ? left : (int)sizeof(fill));
    pad += "\n";
    writeFileSig(&lines, *pad, pad.Length(), hSig);
  }
  CalculateSignatureEnd(hSig);

  // 9. The file.
  if (bWrite) {
    EGameProfile* profile = GetCurrentProfile();
    EASSERT(profile);
    // A profile without a directory has nowhere to put the file, so the save fails.
    if (!profile->GetProfileDirectory()[0]) return 0;
    EString path(EPrintfTag(), "%s/SavedGame%d", profile->GetProfileDirectory(), slot);
    EString content;
    // Starts at 8 for the bytes that come before the first line, which every reader here skips.
    int size = 8;
    for (int i = 0; i < lines.Num(); ++i) size += lines[i].Length();
    content.GetCharArray().Reserve(size + 1);
    static const char kZeroSig[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    content.Append(kZeroSig, 8);
    for (int i = 0; i < lines.Num(); ++i) content.Append(*lines[i], lines[i].Length());
    // The old save, the autosave included, stays until the new one is
    // complete on the disk.
    if (!WriteFileReplacing(*path, *content, (size_t)content.Length())) return 0;
    // The profile record and the slot list change only after the file has been replaced, so a
    // failed write leaves them describing the old save.
    profile->m_iLastSavedSlot = slot;
    profile->m_aSlotUsed[slot] = 1;
    WriteCurrentProfileOptionsToFile(nullptr);
    RefreshSaveGameSlot(slot, titleLine);
  }
  // 10.
  return total + kSAVE_SIZE_EXTRA;
}

// Brings the slot list in line with a file just written and makes this save the one to continue
// from.
void ELoadSaveGame::RefreshSaveGameSlot(int slot, const char* szDescription) {
  EGameProfile* profile = GetCurrentProfile();
  ESavedGameInfo* info = profile ? profile->GetSavedGameInfo(slot) : nullptr;
  if (!info) return;
  CopyText(info->m_szPath, sizeof(info->m_szPath),
           *EString(EPrintfTag(), "%s/SavedGame%d", profile->GetProfileDirectory(), slot));
  // A slot written over counts once.
  if (!info->m_bUsed) {
    // Both counters move together, for this profile and over all profiles; DeleteSavedGame takes
    // the same two back.
    ++profile->m_iNumSavedGames;
    ++m_iTotalSavedGames;
  }
  info->m_bUsed = true;
  snprintf(info->m_szDescription, sizeof(info->m_szDescription), "%s", szDescription ? szDescription : "");
  // Holds the index of the profile, not of the slot; the slot itself is kept as a pointer on the
  // next line.
  m_iLastSavedGameIndex = m_iCurrentProfile;
  m_pLastSavedGameInfo = info;
  m_bContinueExists = true;
}

// ---- Reading a save ----

bool ELoadSaveGame::LoadTableToGame(bool bApply) {
  // Reads the path and location members, so a caller must set both before calling.
  EFile* file = gFile->Open(m_szLoadPath, FILE_READ, (EFileLoc)m_eLoadLocation);
  if (!file) {
    g_ErrorManager.TraceMessagef(TT_General, "Could not open saved game %s", m_szLoadPath);
    return false;
  }
  EArray<unsigned char> bytes;
  file->ReadAndAlloc(bytes);
  file->Close();
  return LoadTableFromBytes(bytes.GetData(), bytes.Num(), bApply);
}

// Tells a whole save from a cut one by its layout alone, before a line of it is used. A
// preallocated slot, all zeros, fails because it contains no line feed.
bool ELoadSaveGame::IsCompleteSave(const void* pData, int size) {
  if (!pData || size < 8) return false;
  const unsigned char* p = static_cast<const unsigned char*>(pData) + 8;
  const int n = size - 8;
  // Walk the lines as the writer counted them: each with its line feed, at
  // most 499 characters of it, up to the padding line.
  int total = 0, at = 0;
  while (at < n && p[at] != kPADDING_START) {
    // The search is bounded by the remaining bytes because the data is not terminated here.
    const unsigned char* end = static_cast<const unsigned char*>(memchr(p + at, '\n', (size_t)(n - at)));
    if (!end) return false;  // a last line without its line feed
    const int length = (int)(end - (p + at)) + 1;
    // Repeats the count made in Save; the padding length derived from it is only right when the
    // rules are the same.
    total += length < kMAX_LINE_COUNTED ? length : (int)kMAX_LINE_COUNTED;
    at += length;
  }
  const bool bPadded = total + kSAVE_SIZE_EXTRA <= kSAVE_FILE_SIZE - 1;
  // Running out of data without a padding line is accepted only when the lines are too long to
  // have been padded, and not when there are no lines at all.
  if (at == n) return !bPadded && n > 0;
  // The padding line fills the file to its fixed size, ending with a line
  // feed; nothing the writer makes follows it.
  const int padding = kSAVE_FILE_SIZE - 8 - total;
  // Checks that the full padding is present and that its last byte is the line feed, which a file
  // cut within the padding would lack.
  return bPadded && n - at >= padding && p[at + padding - 1] == '\n';
}

// With bApply false the content is parsed and m_szLevelToLoad is set, but powers, scrapbook and
// script tables stay as they are. With bApply true they are replaced by the saved ones.
bool ELoadSaveGame::LoadTableFromBytes(const void* pData, int size, bool bApply) {
  if (!pData || size < 8) return false;
  if (!IsCompleteSave(pData, size)) {
    g_ErrorManager.TraceMessagef(TT_General, "Saved game %s is cut short or damaged", m_szLoadPath);
    return false;
  }
  EArray<unsigned char> bytes;
  // Works on a copy with one extra byte: ReadTextLine writes into the buffer and needs a zero at
  // its end.
  bytes.GrowTo(size + 1, true);
  memcpy(bytes.GetData(), pData, (size_t)size);
  bytes[size] = 0;
  char* cursor = reinterpret_cast<char*>(bytes.GetData()) + 8;
  int hSig = CalculateSignatureBegin();

  char* title = ReadTextLine(&cursor);
  if (!title) return false;
  CalculateSignatureUpdate(hSig, title, (int)strlen(title));
  char* level = ReadTextLine(&cursor);
  if (!level) return false;
  CalculateSignatureUpdate(hSig, level, (int)strlen(level));
  // The save holds only the level's name; the folder and extension are added here to form the path
  // that the level request takes.
  int n = snprintf(m_szLevelToLoad, sizeof(m_szLevelToLoad), "workresource\\Levels\\%s.plb", level);
  if (n < 0 || n >= (int)sizeof(m_szLevelToLoad)) {
    g_ErrorManager.TraceMessagef(TT_General, "Saved game %s names a level that is too long", m_szLoadPath);
    // Emptied so that no caller can request a truncated path.
    m_szLevelToLoad[0] = '\0';
    return false;
  }
  const QUICKPICK order[3] = {kQUICKPICK_1, kQUICKPICK_0, kQUICKPICK_2};
  for (QUICKPICK q : order) {
    char* line = ReadTextLine(&cursor);
    if (!line) return false;
    CalculateSignatureUpdate(hSig, line, (int)strlen(line));
    // The line is read in either case, to keep the cursor in step.
    if (bApply) EBubbleControlHandler::SetQuickPickPower(q, atoi(line));
  }

  // Looks ahead without consuming: when the next line is not the scrapbook's, it already belongs
  // to the saved tables and must stay unread.
  char* peek = cursor;
  while (*peek == '\n' || *peek == '\r') ++peek;
  // The word must fill the whole line, so a line that merely begins with "scrap" is not mistaken
  // for the section.
  if (!strncmp(peek, "scrap", 5) && (peek[5] == '\0' || peek[5] == '\n' || peek[5] == '\r')) {
    EScrapBookSheet* sheet = bApply ? ScrapbookSheet() : nullptr;
    // The saved scrapbook replaces the current one, so old entries are dropped before the new ones
    // are registered.
    if (sheet) sheet->RemoveAllScrapbookItems();
    char* scrap = ReadTextLine(&cursor);
    CalculateSignatureUpdate(hSig, scrap, (int)strlen(scrap));
    char* countLine = ReadTextLine(&cursor);
    if (!countLine) return false;
    CalculateSignatureUpdate(hSig, countLine, (int)strlen(countLine));
    char* end = nullptr;
    long count = strtol(countLine, &end, 10);
    // The whole line must be a number of 0 or more: "12x" and "-1" are refused, because a wrong
    // count would take table lines for scrapbook entries.
    if (end == countLine || *end || count < 0) return false;
    for (long i = 0; i < count; ++i) {
      char* line = ReadTextLine(&cursor);
      if (!line) return false;
      CalculateSignatureUpdate(hSig, line, (int)strlen(line));
      // Without a sheet the lines are still read, so the cursor ends at the saved tables.
      if (!sheet) continue;
      EString f[4];
      // Four fields cover the longest entry: its kind and three texts.
      int fields = SplitFields(line, f, 4);
      const char* kind = Text(f[0]);
      // An entry of another kind, or with too few fields, is passed over and the load goes on.
      if (!strcasecmp(kind, "env") && fields >= 4) sheet->RegisterEnvelope(Text(f[1]), Text(f[2]), Text(f[3]));
      else if (!strcasecmp(kind, "vault") && fields >= 4)
        sheet->RegisterScrapbookItem(Text(f[1]), Text(f[2]), Text(f[3]));
      else if (!strcasecmp(kind, "concept") && fields >= 4)
        sheet->RegisterEmoBagItem(Text(f[1]), Text(f[2]), Text(f[3]));
      else if (!strcasecmp(kind, "movie") && fields >= 3)
        sheet->RegisterMovieToScrapbook(Text(f[1]), Text(f[2]));
    }
  }

  // Has to come right before the tables are read: it empties the saved tables, and would wipe the
  // loaded values if it ran afterwards.
  if (bApply) clearStatePriorToLoad();
  LoadLuaSaveableState(&cursor, hSig, bApply);
  CalculateSignatureEnd(hSig);
  return true;
}

void ELoadSaveGame::ShowLoadFailedMessage() {
  EMessageBoxManager* boxes = gGameApp ? gGameApp->m_pMessageBoxManager : nullptr;
  // Without a message box manager the failure goes unshown and nothing becomes pending.
  if (!boxes) return;
  uint32_t id = boxes->AddMessageBox(LocalText("/GLZE018TO/"), 8, nullptr, false);
  // The message counts as pending only while its box is up; a disk-space
  // message already pending keeps its place.
  if (id == EMessageBoxManager::kINVALID_ID || m_bMessagePending) return;
  m_bMessagePending = true;
  m_iMessageKind = kMSG_LoadFailed;
  m_iMessageBoxId = id;
}

// Checks a slot's save and requests its level. The content is only parsed here, with bApply false,
// so a refused save leaves the running game's scripts unchanged. An empty description means an
// empty slot and returns false without a message.
bool ELoadSaveGame::Load(ESavedGameInfo* pInfo) {
  EASSERT(pInfo);
  m_pSaveBeingLoaded = pInfo;
  if (!pInfo->m_szDescription[0]) return false;
  m_eLoadLocation = kFILELOC_UserData;
  bool ok = CopyText(m_szLoadPath, sizeof(m_szLoadPath), pInfo->m_szPath) && LoadTableToGame(false);
  // A level the loader cannot find would be asked for after the running one
  // is gone, with the save's tables half applied: such a save is refused
  // here, while nothing has changed.
  if (ok && m_szLevelToLoad[0] && gGameApp && !gGameApp->LevelSceneExists(m_szLevelToLoad)) {
    g_ErrorManager.TraceMessagef(TT_General, "Saved game %s names a level that is not in the game: %s", m_szLoadPath,
                                 m_szLevelToLoad);
    ok = false;
  }
  if (!ok) {
    g_ErrorManager.TraceMessagef(TT_General, "saveLoad error");
    ShowLoadFailedMessage();
    m_bPendingLoad = false;
    return false;
  }
  // Starts the played-time count afresh, so the time spent before loading is not credited to the
  // loaded game.
  if (gGameApp) gGameApp->m_dPlayTimeBase = gGameApp->GetSimElapsedTime();
  if (m_szLevelToLoad[0]) {
    if (gGameApp) gGameApp->RequestNewLevel(m_szLevelToLoad, false);
    m_bPendingLoad = true;
  }
  return m_bPendingLoad;
}

// Loads from the path as given and not from a slot. It reports a failure to the trace only, with
// no message box.
bool ELoadSaveGame::AttractModeLoadTable(const char* szPath) {
  if (!szPath) return false;
  m_eLoadLocation = kFILELOC_AsGiven;
  if (!CopyText(m_szLoadPath, sizeof(m_szLoadPath), szPath) || !LoadTableToGame(false)) {
    g_ErrorManager.TraceMessagef(TT_General, "Attractmode Load error");
    m_bPendingLoad = false;
    return false;
  }
  if (m_szLevelToLoad[0]) {
    if (gGameApp) gGameApp->RequestNewLevel(m_szLevelToLoad, false);
    m_bPendingLoad = true;
  }
  return m_bPendingLoad;
}

// The slot's label as the load page lists it: the save's whole title line,
// as the save wrote it and showed it in the slot. A level's description may
// hold commas ("Ladder, pole, rail and trapeze"), so nothing in the line
// ends the label early.
bool ELoadSaveGame::getFriendlyNameFromFile(const char* szPath, char* szOut, int size) {
  if (!szOut || size <= 0) return false;
  EFile* file = gFile->Open(szPath, FILE_READ, kFILELOC_AsGiven);
  if (!file) return false;
  EArray<unsigned char> bytes;
  file->ReadAndAlloc(bytes);
  file->Close();
  return FriendlyNameFromBytes(bytes.GetData(), bytes.Num(), szOut, size);
}

// Returns true with an empty label when the data has no line after its first 8 bytes; false means
// the arguments or the size are unusable.
bool ELoadSaveGame::FriendlyNameFromBytes(const void* pData, int size, char* szOut, int outSize) {
  if (!pData || !szOut || outSize <= 0 || size < 8) return false;
  // The line is cut in place: a copy, terminated.
  const char* p = static_cast<const char*>(pData);
  std::vector<char> text(p + 8, p + size);
  text.push_back('\0');
  char* cursor = text.data();
  const char* line = ReadTextLine(&cursor);
  snprintf(szOut, (size_t)outSize, "%s", line ? line : "");
  return true;
}

// ---- Slots ----

void ELoadSaveGame::updateSaveGamesForProfile(EGameProfile* pProfile) {
  // Rebuilds the slot list from the files. The counters are added to, not reset, so a second call
  // for the same profile counts its saves twice.
  if (!pProfile) return;
  int64_t newest = 0;
  for (int s = 0; s < kNUM_SLOTS; ++s) {
    ESavedGameInfo& info = pProfile->m_aSlots[s];
    CopyText(info.m_szPath, sizeof(info.m_szPath),
             *EString(EPrintfTag(), "%s/SavedGame%d", pProfile->GetProfileDirectory(), s));
    // LoadTableToGame reads these two members, so they are pointed at each slot in turn; the last
    // slot's path remains in them afterwards.
    CopyText(m_szLoadPath, sizeof(m_szLoadPath), info.m_szPath);
    m_eLoadLocation = kFILELOC_AsGiven;
    if (pProfile->m_aSlotUsed[s]) {
      char description[255];
      if (!LoadTableToGame(false)) {
        // An unreadable save keeps its slot as used and gets this text as its label, so it is
        // neither hidden nor overwritten with zeros.
        snprintf(description, sizeof(description), "%s", LocalText("/GLZE021TO/"));
      } else {
        EFile* file = gFile->Open(info.m_szPath, FILE_READ, kFILELOC_AsGiven);
        if (!file) {
          // The slot is freed and given a new preallocated file when its save can no longer be
          // opened.
          info.Reset();
          pProfile->m_aSlotUsed[s] = 0;
          createPreallocationFile(info.m_szPath);
          continue;
        }
        int64_t time = file->GetFiletime();
        file->Close();
        if (!getFriendlyNameFromFile(info.m_szPath, description, (int)sizeof(description)))
          snprintf(description, sizeof(description), "%s", LocalText("/GLZE021TO/"));
        // The first readable save is taken whatever its time; later ones replace it only when
        // strictly newer, so equal times keep the lower slot.
        if (!pProfile->m_pLatestSave || time > newest) {
          pProfile->m_pLatestSave = &info;
          newest = time;
        }
      }
      info.m_bUsed = true;
      snprintf(info.m_szDescription, sizeof(info.m_szDescription), "%s", description);
      ++pProfile->m_iNumSavedGames;
      ++m_iTotalSavedGames;
    } else {
      info.Reset();
      int size = FileSize(info.m_szPath, kFILELOC_AsGiven);
      // An unused slot whose file already has the expected block count is left as it is.
      if (size >= 0 && (int)ConvertBytesToBlocks((unsigned)size) == kSLOT_FILE_BLOCKS) continue;
      // A readable save that the record missed (its rewrite failed) is
      // kept rather than overwritten.
      if (size > 0 && LoadTableToGame(false)) continue;
      createPreallocationFile(info.m_szPath);
    }
  }
}

// Gives 0 for a missing file or an invalid slot, which CanSaveGame treats as no space to reuse.
int ELoadSaveGame::GetCurrentProfileSlotFilesize(int slot) {
  EGameProfile* profile = GetCurrentProfile();
  if (!profile || slot < 0 || slot >= kNUM_SLOTS) return 0;
  EString path(EPrintfTag(), "%s/SavedGame%d", profile->GetProfileDirectory(), slot);
  int size = FileSize(*path, kFILELOC_AsGiven);
  return size > 0 ? size : 0;
}

ESavedGameInfo* ELoadSaveGame::GetCurrentProfileGameInfo(int slot) {
  EGameProfile* profile = GetCurrentProfile();
  return profile ? profile->GetSavedGameInfo(slot) : nullptr;
}

bool ELoadSaveGame::DeleteSavedGame(ESavedGameInfo* pInfo) {
  if (!pInfo) return false;
  EGameProfile* profile = GetCurrentProfile();
  // The slot's space is reserved again only after the old file is really gone. This has to happen
  // before Reset, while the path is known to be intact.
  if (pInfo->m_szPath[0] && gFile->Delete(pInfo->m_szPath, kFILELOC_AsGiven)) createPreallocationFile(pInfo->m_szPath);
  // Remembered before Reset, because the counters below depend on whether the slot was in use.
  bool wasUsed = pInfo->m_bUsed;
  pInfo->Reset();
  // Accepts only an entry inside the current profile's slot array; the subtraction that yields the
  // slot index below is valid only there.
  if (profile && pInfo >= profile->m_aSlots && pInfo < profile->m_aSlots + kNUM_SLOTS) {
    if (wasUsed) {
      if (profile->m_iNumSavedGames > 0) --profile->m_iNumSavedGames;
      if (m_iTotalSavedGames > 0) --m_iTotalSavedGames;
    }
    profile->m_aSlotUsed[pInfo - profile->m_aSlots] = 0;
    if (profile->m_pLatestSave == pInfo) profile->m_pLatestSave = nullptr;
    // The continue entry must not point at a save that has just been deleted.
    if (m_pLastSavedGameInfo == pInfo) {
      m_pLastSavedGameInfo = nullptr;
      m_bContinueExists = false;
    }
    WriteCurrentProfileOptionsToFile(nullptr);
  }
  return true;
}

// Slot 0 is the autosave.
bool ELoadSaveGame::DeleteCurrentProfileAutosave() { return DeleteSavedGame(GetCurrentProfileGameInfo(0)); }

// Fills a slot with zeros to reserve its disk space. It writes whole 4096-byte chunks until the
// save size is covered and stops at the first short write. An existing file is truncated.
bool ELoadSaveGame::createPreallocationFile(const char* szPath) {
  static const char kZeros[4096] = {};
  EFile* file = gFile->Open(szPath, FILE_WRITE | FILE_CREATE | FILE_TRUNCATE, kFILELOC_AsGiven);
  bool ok = file != nullptr;
  for (int left = kSAVE_FILE_SIZE; ok && left > 0; left -= (int)sizeof(kZeros))
    ok = file->Write(kZeros, (int)sizeof(kZeros)) == (int)sizeof(kZeros);
  if (file) file->Close();
  if (!ok) g_ErrorManager.TraceMessagef(TT_General, "Savegame: Could not create preallocation file %s", szPath);
  return ok;
}

void ELoadSaveGame::PreallocateSaveGames(int, const char* szRecordPath) {
  // The slot files go into the record's folder: "p/rec.dat" leads to "p/SavedGame0" and onward.
  // Saves already there are overwritten with zeros.
  const char* slash = szRecordPath ? strrchr(szRecordPath, '/') : nullptr;
  if (!slash) {
    g_ErrorManager.TraceMessagef(TT_General, "Could not get profile path");
    return;
  }
  EString dir(szRecordPath, (int)(slash - szRecordPath));
  for (int s = 0; s < kNUM_SLOTS; ++s) createPreallocationFile(*EString(EPrintfTag(), "%s/SavedGame%d", *dir, s));
}

// ---- Disk space ----

unsigned ELoadSaveGame::GetAvailableBlocks() {
  STUBBED("GetDiskFreeSpace");
  return ConvertBytesToBlocks(0x7fffffffu);
}

bool ELoadSaveGame::CheckForDiskFreeSpace(unsigned bytes, int* pShortfall) {
  // Nothing to store always fits; pShortfall is not written in this case.
  if (bytes == 0) return true;
  unsigned available = ConvertBlocksToBytes(GetAvailableBlocks());
  // Needed minus available, so the value is negative when there is room to spare.
  if (pShortfall) *pShortfall = (int)(bytes - available);
  return available >= bytes;
}

bool ELoadSaveGame::CanSaveGame(const char* szName, int slotFileSize, bool bShowError) {
  // A dry run of Save supplies the size without touching the disk. A result of 0 is raised to the
  // 15-block minimum by the next test.
  unsigned estimate = ConvertBytesToBlocks((unsigned)Save(szName, 0, false));
  if (estimate < (unsigned)kSLOT_FILE_BLOCKS) estimate = kSLOT_FILE_BLOCKS;
  unsigned have = ConvertBytesToBlocks(slotFileSize > 0 ? (unsigned)slotFileSize : 0u);
  // Blocks the slot already occupies are taken off: an estimate of 15 with 10 in place needs 5.
  // The comparison prevents the unsigned subtraction from wrapping when the file is larger.
  unsigned needed = estimate > have ? estimate - have : 0;
  if (GetAvailableBlocks() >= needed) return true;
  if (bShowError) ShowHardDriveErrorSaveGame(ConvertBlocksToBytes(needed));
  return false;
}

bool ELoadSaveGame::CanSaveGameInSlot(int slot, const char* szName, bool bShowError) {
  return CanSaveGame(szName, GetCurrentProfileSlotFilesize(slot), bShowError);
}

bool ELoadSaveGame::HasSpaceForSaveGame(unsigned* pSize) {
  unsigned size = (unsigned)GetCurSaveSize();
  if (pSize) *pSize = size;
  return CheckForDiskFreeSpace(size, nullptr);
}

// Free space equal to the need counts as too little; ShowHardDriveErrorProfile draws the line at
// the same point.
bool ELoadSaveGame::HasSpaceToCreateProfile() { return GetTotalProfileBlocks() < GetAvailableBlocks(); }

bool ELoadSaveGame::HasSpaceForProfile() {
  int needed = kPROFILE_SIZE;
  EGameProfile* profile = GetCurrentProfile();
  if (profile && profile->GetProfileFilename() && *profile->GetProfileFilename()) {
    int size = FileSize(profile->GetProfileFilename(), kFILELOC_UserData);
    // An existing record and its reserve reduce the need; a record that cannot be opened leaves
    // the full profile size.
    if (size >= 0) needed -= size + kPROFILE_RECORD_RESERVE;
  }
  // A negative value cast to unsigned would turn into an enormous request.
  if (needed < 0) needed = 0;
  return CheckForDiskFreeSpace((unsigned)needed, nullptr);
}

// Shows at most one message at a time, and none when the blocks suffice after all. The box states
// the missing blocks: 20 needed with 12 free shows 8.
void ELoadSaveGame::ShowHardDriveErrorSaveGame(unsigned bytes) {
  if (m_bMessagePending) return;
  m_uBlocksNeeded = ConvertBytesToBlocks(bytes);
  unsigned available = GetAvailableBlocks();
  if (available >= m_uBlocksNeeded) return;
  EMessageBoxManager* boxes = gGameApp ? gGameApp->m_pMessageBoxManager : nullptr;
  if (!boxes) return;
  char text[1024];
  // The three texts keep their own copies: each lookup reuses one buffer.
  EString a(LocalText("/GLZD348TO/")), b(LocalText("/GLZD560TO/")), c(LocalText("/GLZD561TO/"));
  snprintf(text, sizeof(text), "%s\n %s %d %s", Text(a), Text(b), (int)(m_uBlocksNeeded - available), Text(c));
  uint32_t id = boxes->AddMessageBox(text, 8, nullptr, false);
  // Without a box there is nothing to answer, so nothing is marked as pending.
  if (id == EMessageBoxManager::kINVALID_ID) return;
  m_bMessagePending = true;
  m_iMessageKind = kMSG_DiskSpace;
  m_iMessageBoxId = id;
}

// Sizes the message for a whole profile. When pfnPoll is given the box does not become the pending
// message, so Frame does not handle its answer.
void ELoadSaveGame::ShowHardDriveErrorProfile(bool (*pfnPoll)()) {
  if (m_bMessagePending) return;
  m_uBlocksNeeded = GetTotalProfileBlocks();
  unsigned available = GetAvailableBlocks();
  if (m_uBlocksNeeded < available) return;
  EMessageBoxManager* boxes = gGameApp ? gGameApp->m_pMessageBoxManager : nullptr;
  if (!boxes) return;
  char text[1024];
  EString a(LocalText("/GLZD348TO/")), b(LocalText("/GLZD560TO/")), c(LocalText("/GLZD561TO/"));
  snprintf(text, sizeof(text), "%s\n %s %d %s", Text(a), Text(b), (int)(m_uBlocksNeeded - available), Text(c));
  uint32_t id = boxes->AddMessageBox(text, 8, pfnPoll, false);
  // With a poll function the caller acts on its own.
  if (id == EMessageBoxManager::kINVALID_ID || pfnPoll) return;
  m_bMessagePending = true;
  m_iMessageKind = kMSG_DiskSpace;
  m_iMessageBoxId = id;
}

bool ELoadSaveGame::CreateSaveGameFile(const char* szRecordName, char* szFolder, int folderSize, int bytesNeeded,
                                       int& bytesMissing) {
  // Stays 0 unless lack of space is the cause; it is then set to the full bytesNeeded, not to the
  // difference.
  bytesMissing = 0;
  if (!gGameApp) return false;
  if (!gGameApp->CreateSaveGame(szRecordName, 3, 0, szFolder, folderSize, true)) {
    // Space is checked before the second attempt, so that a full disk is reported with a message
    // and not just as a failed creation.
    if (!CheckForDiskFreeSpace((unsigned)bytesNeeded, nullptr)) {
      ShowHardDriveErrorSaveGame((unsigned)bytesNeeded);
      bytesMissing = bytesNeeded;
      return false;
    }
    if (gGameApp->CreateSaveGame(szRecordName, 1, 0, szFolder, folderSize, true)) return true;
    g_ErrorManager.TraceMessagef(TT_Warning, "Could not saved game %s. Possibly out of hard drive space",
                                 szRecordName);
    return false;
  }
  EString full(szFolder);
  int n = full.Length();
  while (n > 0 && ((*full)[n - 1] == '/' || (*full)[n - 1] == '\\')) --n;
  // Trailing separators were stripped above, so the folder and name are joined by exactly one
  // slash.
  full = EString(EPrintfTag(), "%.*s/%s", n, *full, szRecordName);
  int size = FileSize(*full, kFILELOC_UserData);
  if (size < 0) return false;
  // Only the growth has to fit: with 20000 bytes needed and a file of 5000, 5000 + 8192 count as
  // present and 6808 must be free.
  int have = size + kPROFILE_RECORD_RESERVE;
  if (have >= bytesNeeded || CheckForDiskFreeSpace((unsigned)(bytesNeeded - have), nullptr)) return true;
  ShowHardDriveErrorSaveGame((unsigned)(bytesNeeded - have));
  bytesMissing = bytesNeeded;
  return false;
}

// ---- Messages ----

void ELoadSaveGame::Frame() {
  // Polls the boxes opened earlier. The record notice has its own id and is handled before the
  // early return, so it ends even when no other message is pending.
  EMessageBoxManager* boxes = gGameApp ? gGameApp->m_pMessageBoxManager : nullptr;
  // The damaged-record notice only informs: answered (or gone), it is done.
  if (m_uRecordMessageBoxId != kNO_BOX &&
      (!boxes || boxes->GetMsgBoxResult(m_uRecordMessageBoxId, nullptr) != EMessageBoxManager::kRESULT_NONE ||
       !boxes->GetBox(m_uRecordMessageBoxId)))
    m_uRecordMessageBoxId = kNO_BOX;
  if (!m_bMessagePending) return;
  // Without a manager the result counts as no answer, and the message stays pending.
  int result = boxes ? boxes->GetMsgBoxResult(m_iMessageBoxId, nullptr) : (int)EMessageBoxManager::kRESULT_NONE;
  if (result == EMessageBoxManager::kRESULT_NONE) {
    // A box that no longer exists can never be answered.
    if (boxes && !boxes->IsMessageBoxActive()) m_bMessagePending = false;
    return;
  }
  switch (m_iMessageKind) {
    case kMSG_DiskSpace:
      // Result 3 dismisses the message and result 4 also quits the game; another result leaves it
      // pending for the next frame.
      if (result == 3) {
        m_bMessagePending = false;
        m_uBlocksNeeded = 0;
      } else if (result == 4) {
        m_bMessagePending = false;
        m_uBlocksNeeded = 0;
        if (gGameApp) gGameApp->m_bQuit = true;
      }
      break;
    case kMSG_LoadFailed:
    default:
      // The failed-load message only informs: once answered it is done.
      m_bMessagePending = false;
      break;
  }
}
