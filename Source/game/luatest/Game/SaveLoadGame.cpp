// Profiles: the profile records in the "Profiles" folder, their discovery,
// creation, selection and deletion, and the settings of the current one.
#include "Game/SaveLoadGame.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Game/GameApp.h"
#include "Game/PCGameApp.h"
#include "Game/UIMessageBox.h"
#include "TWUtil/EFile.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/Path.h"
#include "TWUtil/TWUnixCompat.h"

namespace {

// Characters that cannot stand in a file name on any of the game's
// platforms, and control characters.
bool IsUnsafeFileNameChar(unsigned char c) {
  // The tests for control characters come first, so a zero byte never reaches strchr, which would
  // match it against the string's own terminator. Bytes from 0x80 up pass, so accented and
  // multi-byte letters stay in file names.
  return c < 0x20 || c == 0x7f || strchr("/\\:*?\"<>|", c) != nullptr;
}

}  // namespace

// ---- Options and the record ----

void EGameOptions::Reset() {
  memset(m_aOption, 0, sizeof(m_aOption));
  m_aOption[1] = 1;
  memset(m_aReserved5, 0, sizeof(m_aReserved5));
  m_fOption8 = m_fOption12 = m_fOption16 = 10.0f;
  m_uOption20 = 1;
  m_uOption21 = 0;
  memset(m_aReserved22, 0, sizeof(m_aReserved22));
  m_fOption24 = 10.0f;
}

// The options take 28 bytes at fixed offsets: five option bytes at 0, three reserved at 5, floats
// at 8, 12 and 16, single bytes at 20 and 21, two reserved at 22 and a float at 24. The caller
// must supply that much room, since no size is passed. Read uses the same offsets, so a change
// here must be made there too.
void EGameOptions::Write(uint8_t* out) const {
  memcpy(out, m_aOption, 5);
  memcpy(out + 5, m_aReserved5, 3);
  PutLEFloat(out + 8, m_fOption8);
  PutLEFloat(out + 12, m_fOption12);
  PutLEFloat(out + 16, m_fOption16);
  out[20] = m_uOption20;
  out[21] = m_uOption21;
  memcpy(out + 22, m_aReserved22, 2);
  PutLEFloat(out + 24, m_fOption24);
}

void EGameOptions::Read(const uint8_t* in) {
  memcpy(m_aOption, in, 5);
  // Reserved bytes are carried through unchanged, so values found in an existing record survive a
  // read followed by a write.
  memcpy(m_aReserved5, in + 5, 3);
  m_fOption8 = GetLEFloat(in + 8);
  m_fOption12 = GetLEFloat(in + 12);
  m_fOption16 = GetLEFloat(in + 16);
  m_uOption20 = in[20];
  m_uOption21 = in[21];
  memcpy(m_aReserved22, in + 22, 2);
  m_fOption24 = GetLEFloat(in + 24);
}

EProfileRecord::EProfileRecord() : m_iLastSavedSlot(0) {
  // Clearing the whole name also sets the byte after its ten characters. WriteProfileOptionsToFile
  // relies on that, because strncpy adds no terminator to a name of ten characters or more.
  memset(m_szName, 0, sizeof(m_szName));
  memset(m_aSlotUsed, 0, sizeof(m_aSlotUsed));
}

void EProfileRecord::Write(uint8_t* out) const {
  // Zeroing first leaves bytes 0 to 7 at zero, which Read insists on. After them come the name at
  // 8, the last saved slot at 18, the 28 option bytes at 22 and the slot flags at 50.
  memset(out, 0, kSIZE);
  // A name of ten characters fills its field without a terminator.
  memcpy(out + 8, m_szName, kNAME_SIZE);
  PutLE32(out + 18, (uint32_t)m_iLastSavedSlot);
  m_Options.Write(out + 22);
  memcpy(out + 50, m_aSlotUsed, kNUM_SLOTS);
}

// All checks come before the first member is changed, so a refused buffer leaves the record as it
// was. A null buffer, a wrong size, an empty name or a non-zero byte among the first eight is
// refused.
bool EProfileRecord::Read(const uint8_t* in, int size) {
  if (!in || size != kSIZE) return false;
  char name[kNAME_SIZE + 1];
  memcpy(name, in + 8, kNAME_SIZE);
  name[kNAME_SIZE] = '\0';
  if (!name[0]) return false;
  for (int i = 0; i < 8; ++i) {
    if (in[i] != 0) {
      g_ErrorManager.TraceMessagef(TT_General, "Profile Sig not matching");
      return false;
    }
  }
  // The whole field is kept, bytes after the name's end included, so the
  // record writes back as it was read.
  memcpy(m_szName, in + 8, kNAME_SIZE);
  m_szName[kNAME_SIZE] = '\0';
  m_iLastSavedSlot = (int32_t)GetLE32(in + 18);
  m_Options.Read(in + 22);
  memcpy(m_aSlotUsed, in + 50, kNUM_SLOTS);
  return true;
}

// ---- Writing files whole ----

bool ELoadSaveGame::CopyText(char* szOut, size_t size, const char* szText) {
  // The result is terminated whenever there is room for at least one byte, and false means the
  // text was cut. With size 4, "abcd" gives n = 4, which does not fit, so "abc" is stored and
  // false returned; with size 5 it fits whole. A null text counts as empty.
  if (!szOut || !size) return false;
  if (!szText) szText = "";
  size_t n = strnlen(szText, size);
  bool fits = n < size;
  if (!fits) n = size - 1;
  memcpy(szOut, szText, n);
  szOut[n] = '\0';
  return fits;
}

// DeleteProfile looks for this prefix to sweep up leftovers, so ordinary files in a profile's
// folder must not begin with it.
const char* const ELoadSaveGame::kszTempFilePrefix = ".quillomar-new-";

// The data goes to a temporary file which is then renamed over the target. A failure before the
// rename leaves the old file untouched, so readers find either the old contents or the complete
// new ones.
bool ELoadSaveGame::WriteFileReplacing(const char* szPath, const void* pData, size_t size) {
  if (!szPath || !*szPath) return false;
  // The temporary file is made in the target's own folder because rename cannot move a file
  // between file systems. A bare file name has no folder part and uses the current one.
  EString dir = Path::DirName(szPath);
  if (!dir.Length()) dir = ".";
  EString tmpl(EPrintfTag(), "%s/%sXXXXXX", *dir, kszTempFilePrefix);
  char* tmpPath = tmpl.GetCharArray().GetData();
  // mkstemp fills in the six X characters in place, so tmpPath points into tmpl and holds the real
  // name from here on. tmpl must therefore outlive the rename and the unlink.
  int fd = mkstemp(tmpPath);
  if (fd < 0) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Could not write %s: %s", szPath, strerror(errno));
    return false;
  }
  bool ok = true;
  const char* p = static_cast<const char*>(pData);
  size_t left = size;
  while (ok && left > 0) {
    ssize_t n = write(fd, p, left);
    // An interrupted call has written nothing and is simply tried again. A return of zero counts
    // as failure below, as retrying it could loop forever; a partial write moves p forward and
    // goes on with the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else {
      p += n;
      left -= (size_t)n;
    }
  }
  // The error number is saved at once, because close and the later calls may overwrite errno
  // before the message is made.
  int err = ok ? 0 : errno;
  // The data must be on disk before the rename. Otherwise a power loss could leave the new name
  // pointing at an empty or partial file, with the old contents gone.
  if (ok && fsync(fd) != 0) ok = false, err = errno;
  // The descriptor is closed on failure as well, but an error from close is recorded only when
  // nothing failed earlier, so the message names the first cause.
  if (close(fd) != 0 && ok) ok = false, err = errno;
  EString target(szPath);
  convertUnixFilename(target.GetCharArray().GetData(), szPath);
  if (ok && rename(tmpPath, *target) != 0) ok = false, err = errno;
  if (!ok) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Could not write %s: %s", szPath, err ? strerror(err) : "short write");
    unlink(tmpPath);
    return false;
  }
  // The new name must reach the disk too.
  int dfd = open(*dir, O_RDONLY | O_DIRECTORY);
  // Syncing the folder is a best effort. The file is already in place under its final name, so a
  // failure here does not turn the result into false.
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

// ---- Profiles ----

#define PROFILE_SETTING_ACCESSORS(T)                                                         \
  bool EGameProfile::GetSetting(const char* szName, T& value, bool bAlt) const {             \
    return m_GlobalSettings.GetSettingValue(szName, value, bAlt) ||                           \
           m_BindingsSettings.GetSettingValue(szName, value, bAlt);                           \
  }                                                                                           \
  bool EGameProfile::SetSetting(const char* szName, T value, bool bAlt) {                     \
    return m_GlobalSettings.SetSettingValue(szName, value, bAlt) ||                           \
           m_BindingsSettings.SetSettingValue(szName, value, bAlt);                           \
  }                                                                                           \
  bool EGameProfile::GetSettingDefault(const char* szName, T& value, bool bAlt) const {      \
    return m_GlobalSettings.GetSettingDefault(szName, value, bAlt) ||                         \
           m_BindingsSettings.GetSettingDefault(szName, value, bAlt);                         \
  }                                                                                           \
  bool ELoadSaveGame::GetSetting(const char* szName, T& value, bool bAlt) {                   \
    EGameProfile* profile = GetCurrentProfile();                                              \
    return profile && profile->GetSetting(szName, value, bAlt);                               \
  }                                                                                           \
  bool ELoadSaveGame::SetSetting(const char* szName, T value, bool bAlt) {                    \
    EGameProfile* profile = GetCurrentProfile();                                              \
    return profile && profile->SetSetting(szName, value, bAlt);                               \
  }                                                                                           \
  bool ELoadSaveGame::GetSettingDefault(const char* szName, T& value, bool bAlt) {            \
    EGameProfile* profile = GetCurrentProfile();                                              \
    return profile && profile->GetSettingDefault(szName, value, bAlt);                        \
  }

// Each use defines six methods for one value type. A profile asks its global settings first and
// its bindings only if those return false, so a name known to both is answered by the global one.
// The save manager's versions pass the call to the current profile and return false if there is
// none.
PROFILE_SETTING_ACCESSORS(bool)
PROFILE_SETTING_ACCESSORS(int)
PROFILE_SETTING_ACCESSORS(float)
PROFILE_SETTING_ACCESSORS(PHYSICAL_INPUT)

EGameProfile::EGameProfile() : m_bCreated(false) {
  // Reset does not touch the folder, so it has to be cleared here to keep it from starting out as
  // random bytes.
  m_szDirectory[0] = '\0';
  Reset();
}

// Clears what a scan of the disk fills in. The folder, both settings groups and the slot
// descriptions are left alone, so code that reuses a profile has to deal with those itself, as
// CreateCurrentProfile does for the descriptions.
void EGameProfile::Reset() {
  m_bCreated = false;
  m_sFilename.Empty();
  m_sDisplayName.Empty();
  m_bCorrupted = false;
  m_iLastSavedSlot = 0;
  m_iNumSavedGames = 0;
  m_Options.Reset();
  m_pLatestSave = nullptr;
  m_iRecordTime = 0;
  m_bNoSave = false;
  memset(m_aSlotUsed, 0, sizeof(m_aSlotUsed));
}

// A damaged profile still counts as created, so its place is taken, but m_bCorrupted keeps it from
// being offered as the game to continue. The file name is kept, so DeleteProfile can still find
// its files.
void EGameProfile::SetProfileAsCorrupted() {
  m_sDisplayName.Empty();
  m_bCorrupted = true;
  m_Options.Reset();
  m_bCreated = true;
}

void EGameProfile::SetProfileDirectory(const char* szDir) {
  // A folder cut short would be another folder: none is kept instead.
  if (!ELoadSaveGame::CopyText(m_szDirectory, sizeof(m_szDirectory), szDir)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Profile folder too long: %s", szDir);
    m_szDirectory[0] = '\0';
  }
}

void EGameProfile::UpdateOptionsToGame() {
  if (gGameApp) gGameApp->RefreshAllSettings();
}

// The caller must free the result. It is null when the profile has no file name yet or memory runs
// out, and both callers then give up quietly.
char* EGameProfile::SettingsFilePath() const {
  const char* name = *m_sFilename;
  if (!name || !*name) return nullptr;
  // A record found on disk is named relative to the user data directory;
  // one written since carries its full path.
  const char* dir = name[0] == '/' ? nullptr : gFile->GetUserDataDir();
  // The one added to the folder's length is for the separator, and sizeof(".ini") is 5 because it
  // counts the terminator. Folder "/u" and name "a" need 3 + 1 + 5 = 9 bytes, exactly enough for
  // the eight characters of the joined path and its end.
  size_t n = (dir ? strlen(dir) + 1 : 0) + strlen(name) + sizeof(".ini");
  char* path = static_cast<char*>(malloc(n));
  if (!path) return nullptr;
  if (dir) snprintf(path, n, "%s\\%s.ini", dir, name);
  else snprintf(path, n, "%s.ini", name);
  convertUnixFilename(path, path);
  return path;
}

// Both settings groups are first written to memory and then stored in one go, so a failure halfway
// cannot leave a truncated settings file behind.
bool EGameProfile::WriteSettingsToFile() {
  char* path = SettingsFilePath();
  if (!path) return false;
  bool ok = false;
  char* text = nullptr;
  size_t size = 0;
  if (FILE* f = open_memstream(&text, &size)) {
    m_GlobalSettings.WriteSettingsToFile(f);
    m_BindingsSettings.WriteSettingsToFile(f);
    // text and size are final only once the stream is closed, so fclose has to come before they
    // are used.
    if (fclose(f) == 0) ok = ELoadSaveGame::WriteFileReplacing(path, text, size);
  }
  // The buffer belongs to this method even after the stream is closed. If the stream never opened,
  // text is still null and free does nothing.
  free(text);
  free(path);
  return ok;
}

// A missing settings file is not an error: the settings in memory simply stay as they are.
void EGameProfile::ReadSettingsFromFile() {
  char* path = SettingsFilePath();
  if (!path) return;
  if (FILE* f = fopen(path, "r")) {
    m_GlobalSettings.ReadSettingsFromFile(f);
    // Both groups share one file, so the second reader has to start again from the top.
    fseek(f, 0, SEEK_SET);
    m_BindingsSettings.ReadSettingsFromFile(f);
    fclose(f);
  }
  free(path);
}

// ---- The save manager: profiles ----

ELoadSaveGame::ELoadSaveGame()
    : m_iCurrentProfile(0),
      m_bProfilePicked(false),
      m_bProfileExists(false),
      m_bContinueExists(false),
      m_bDamagedRecordFound(false),
      m_iLastSavedGameIndex(0),
      m_pLastSavedGameInfo(nullptr),
      m_iTotalSavedGames(0),
      m_eLastProfileWrite(kPROFILEWRITE_Written),
      m_eLoadLocation(kFILELOC_UserData),
      m_bPendingLoad(false),
      m_pSaveBeingLoaded(nullptr),
      m_bMessagePending(false),
      m_iMessageKind(0),
      m_iMessageBoxId(0xFFFFFFFFu),
      m_uRecordMessageBoxId(kNO_BOX),
      m_uBlocksNeeded(0) {
  m_szLoadPath[0] = '\0';
  m_szLevelToLoad[0] = '\0';
}

ELoadSaveGame::~ELoadSaveGame() { freeSavedTableList(); }

void ELoadSaveGame::Startup() {
  readSavedTableList();
  m_iCurrentProfile = 0;
  m_bProfilePicked = false;
}

void ELoadSaveGame::Shutdown() {
  m_aSavedGamesDirectory.Empty();
  freeSavedTableList();
}

EGameProfile* ELoadSaveGame::GetCurrentProfile() { return GetProfileFromIndex(m_iCurrentProfile); }

EGameProfile* ELoadSaveGame::GetProfileFromIndex(int index) {
  if (index < 0 || index >= kNUM_PROFILES) return nullptr;
  return &m_aProfiles[index];
}

ESavedGameInfo* ELoadSaveGame::GetLastSavedGameInfo() {
  // Asking for the last save also switches the current profile to its owner, without marking it as
  // picked or refreshing the game's options. The result is null when the last scan found no save
  // to continue.
  m_iCurrentProfile = m_iLastSavedGameIndex;
  return m_pLastSavedGameInfo;
}

void ELoadSaveGame::SetCurrentProfile(int index) {
  // Selecting through here marks the profile as the player's own choice, which later scans
  // respect. initProfileInfo calls selectProfile directly, so its automatic choice never counts as
  // one. An index out of range changes nothing.
  if (selectProfile(index)) m_bProfilePicked = true;
}

bool ELoadSaveGame::selectProfile(int index) {
  EGameProfile* profile = GetProfileFromIndex(index);
  if (!profile) return false;
  // The index is set before the options are refreshed, because that refresh is not told which
  // profile to use.
  m_iCurrentProfile = index;
  // The profile screen's play-without-saving switch belongs to whichever
  // profile is current; without that screen the profile keeps its own.
  profile->UpdateOptionsToGame();
  return true;
}

EString ELoadSaveGame::MakeProfileRecordName(int index, const char* szDisplayName) {
  // The record keeps ten characters of the name, so the file is named after
  // those: a name read back from the record then names the same file.
  char name[EProfileRecord::kNAME_SIZE + 1];
  snprintf(name, sizeof(name), "%s", szDisplayName ? szDisplayName : "");
  for (char* p = name; *p; ++p) {
    if (IsUnsafeFileNameChar((unsigned char)*p)) *p = '_';
  }
  // Index 0 with the name "a/b" gives the profile word followed by " 1- a_b". The number and dash
  // are what initProfileInfo searches for, so the two formats must stay in step. The record itself
  // keeps the name with its slash.
  return EString(EPrintfTag(), "%s %d- %s", kSZPROFILE, index + 1, name);
}

// The record time and m_bCreated are set as soon as the file opens, before its contents are
// checked. After a false return the profile may thus look created, and the caller has to reset it,
// as initProfileInfo does.
bool ELoadSaveGame::GetProfileOptionsFrFile(int index, EGameOptions* pOptions) {
  EGameProfile* profile = GetProfileFromIndex(index);
  if (!profile || !profile->GetProfileFilename()) return false;
  EFile* file = gFile->Open(profile->GetProfileFilename(), FILE_READ, kFILELOC_UserData);
  if (!file) return false;
  profile->m_iRecordTime = file->GetFiletime();
  profile->m_bCreated = true;
  EArray<unsigned char> bytes;
  int size = file->GetFilesize();
  // Only a record of the right size is read at all.
  if (size == EProfileRecord::kSIZE) file->ReadAndAlloc(bytes);
  file->Close();
  EProfileRecord record;
  // A file of the wrong size leaves bytes empty, and Read then refuses it because of its size.
  if (!record.Read(bytes.GetData(), bytes.Num())) return false;

  profile->m_sDisplayName = record.m_szName;
  profile->m_bCreated = true;
  profile->m_iLastSavedSlot = record.m_iLastSavedSlot;
  profile->m_Options = record.m_Options;
  memcpy(profile->m_aSlotUsed, record.m_aSlotUsed, sizeof(profile->m_aSlotUsed));
  // initProfileInfo passes the profile's own options as the output; they have just been set, so no
  // second copy is made.
  if (pOptions && pOptions != &profile->m_Options) *pOptions = record.m_Options;
  EString full(gFile->GetUserDataDir());
  const char* name = profile->GetProfileFilename();
  // Matching the prefix alone is not enough: with the folder "/home/u", the name "/home/u2/rec"
  // also begins with those seven characters. Its next character is '2' and not '/', so it is not
  // taken as lying inside.
  size_t dirLen = strlen(*full);
  // A full path inside the user data directory is taken as it is.
  if (!strncmp(name, *full, dirLen) && name[dirLen] == '/') full = name;
  else Path::Join(full, name);
  profile->SetProfileDirectory(*Path::DirName(*full));
  profile->ReadSettingsFromFile();
  return true;
}

// Stores the record first and the settings file second, and leaves the reason for the outcome in
// m_eLastProfileWrite, which tells a full disk or the no-save switch from other failures.
bool ELoadSaveGame::WriteProfileOptionsToFile(int index, EGameOptions* pOptions) {
  EGameProfile* current = GetCurrentProfile();
  // The switch is read from the current profile, even when index names a different one.
  if (current && current->m_bNoSave) {
    m_eLastProfileWrite = kPROFILEWRITE_NoSave;
    return false;
  }
  EGameProfile* profile = GetProfileFromIndex(index);
  EASSERT(profile);
  if (profile->m_bCorrupted && !HasSpaceForProfile()) {
    m_eLastProfileWrite = kPROFILEWRITE_NoSpace;
    return false;
  }
  const char* displayName = profile->GetProfileDisplayName();
  // Read refuses a record with an empty name, so one must never be written.
  if (!displayName || !*displayName) {
    m_eLastProfileWrite = kPROFILEWRITE_Failed;
    return false;
  }
  // The new options stay in the profile even if writing fails further down.
  if (pOptions) profile->m_Options = *pOptions;

  EString recordName = MakeProfileRecordName(index, displayName);
  char folder[500];
  int missing = 0;
  if (!CreateSaveGameFile(*recordName, folder, (int)sizeof(folder), kPROFILE_SIZE, missing)) {
    m_eLastProfileWrite = missing > 0 ? kPROFILEWRITE_NoSpace : kPROFILEWRITE_Failed;
    return false;
  }
  const char* slash = strrchr(folder, '/');
  // The length includes the slash, so the record name can be added directly: for "/a/b/x" the
  // slash is at 4 and the first five characters, "/a/b/", are kept.
  EString path(folder, slash ? (int)(slash - folder) + 1 : 0);
  path += *recordName;

  EProfileRecord record;
  strncpy(record.m_szName, displayName, EProfileRecord::kNAME_SIZE);
  record.m_iLastSavedSlot = profile->m_iLastSavedSlot;
  record.m_Options = profile->m_Options;
  memcpy(record.m_aSlotUsed, profile->m_aSlotUsed, sizeof(record.m_aSlotUsed));
  uint8_t bytes[EProfileRecord::kSIZE];
  record.Write(bytes);
  int hSig = CalculateSignatureBegin();
  CalculateSignatureUpdate(hSig, reinterpret_cast<const char*>(bytes) + 8, EProfileRecord::kSIZE - 8);
  CalculateSignatureEnd(hSig);
  if (!WriteFileReplacing(*path, bytes, sizeof(bytes))) {
    // An empty file made above to find the folder is no record.
    struct stat st;
    if (stat(*path, &st) == 0 && st.st_size == 0) unlink(*path);
    m_eLastProfileWrite = kPROFILEWRITE_Failed;
    return false;
  }
  EString dir(*path, (int)(strrchr(*path, '/') - *path));
  profile->SetProfileDirectory(*dir);
  // From here the name is a full path, which SettingsFilePath recognises by its leading slash. It
  // must be set before the settings are written, since their path is built from it.
  profile->m_sFilename = path;
  profile->m_bCreated = true;
  // If this fails the record is already on disk and the profile stays created, although the result
  // is false.
  if (!profile->WriteSettingsToFile()) {
    m_eLastProfileWrite = kPROFILEWRITE_Failed;
    return false;
  }
  m_eLastProfileWrite = kPROFILEWRITE_Written;
  return true;
}

void ELoadSaveGame::reportDamagedRecord(const char* szRecord) {
  // The flag is raised before the check for repeats. Each scan clears it, so a record reported
  // earlier must raise it again, while the warning and the message box appear once per record
  // name.
  m_bDamagedRecordFound = true;
  for (int i = 0; i < m_aReportedRecords.Num(); ++i)
    if (!strcmp(*m_aReportedRecords[i], szRecord)) return;
  m_aReportedRecords.AddData(EString(szRecord));
  g_ErrorManager.TraceMessagef(TT_Warning, "Profile record %s is damaged: the profile was not read", szRecord);
  EMessageBoxManager* boxes = gGameApp ? gGameApp->m_pMessageBoxManager : nullptr;
  if (!boxes) return;
  const char* text = gGameApp->LookupLocalizedString("/GLZE021TO/");
  const char* base = strrchr(szRecord, '/');
  EString message(EPrintfTag(), "%s\n%s", text ? text : "/GLZE021TO/", base ? base + 1 : szRecord);
  // Frame collects the answer; a box still up from an earlier record stays.
  uint32_t id = boxes->AddMessageBox(*message, 8, nullptr, false);
  // Later boxes are still shown, but their ids are not kept while an earlier one is waiting.
  if (m_uRecordMessageBoxId == kNO_BOX) m_uRecordMessageBoxId = id;
}

// Rebuilds the profiles from the folder listing in three steps: match the entries to profiles and
// read their records, find the save to continue, then choose the current profile. With bCheck a
// save must also load before it can be continued. All profiles are reset first, so pointers to
// their latest saves taken before this call must not be kept.
void ELoadSaveGame::initProfileInfo(bool bCheck) {
  m_bDamagedRecordFound = false;
  m_bProfileExists = false;
  m_bContinueExists = false;
  m_iTotalSavedGames = 0;
  m_aSavedGamesDirectory.Empty();
  if (gGameApp) gGameApp->GetSavedGamesDirectory(m_aSavedGamesDirectory);
  for (int j = 0; j < kNUM_PROFILES; ++j) m_aProfiles[j].Reset();

  int64_t bestTime = 0;
  for (int j = 0; j < kNUM_PROFILES; ++j) {
    EGameProfile& profile = m_aProfiles[j];
    char prefix[32];
    // The closing dash keeps profile 1 from matching an entry numbered 10, since "1-" does not
    // occur in "10-".
    snprintf(prefix, sizeof(prefix), "%s %d-", kSZPROFILE, j + 1);
    size_t prefixLen = strlen(prefix);
    for (int e = 0; e < m_aSavedGamesDirectory.Num(); ++e) {
      // The first good record wins and further entries for the same profile are ignored. After a
      // failed one the search goes on.
      if (profile.m_bCreated && !profile.m_bCorrupted) continue;
      const char* entry = *m_aSavedGamesDirectory[e];
      if (!entry) continue;
      bool match = false;
      // The prefix is looked for at every position, because an entry may have folders in front of
      // the file name. Upper and lower case are treated alike.
      for (const char* p = entry; *p && !match; ++p) match = !strncasecmp(p, prefix, prefixLen);
      if (!match) continue;

      profile.m_sFilename = entry;
      const char* base = strrchr(entry, '/');
      const char* dash = strchr(base ? base : entry, '-');
      // The match may lie in a folder's name rather than in the file's, and then there may be no
      // dash after the last slash.
      if (!dash) {
        profile.SetProfileAsCorrupted();
        continue;
      }
      // This skips the dash and the space after it, so "- Zol" gives "Zol". The name is
      // provisional: a readable record replaces it with its own.
      profile.m_sDisplayName = strlen(dash) >= 2 ? dash + 2 : "";
      profile.m_iNumSavedGames = 0;
      if (!GetProfileOptionsFrFile(j, &profile.m_Options)) {
        // A record's settings file ("<record>.ini") is no record of its own.
        size_t length = strlen(entry);
        bool bSettings = false;
        for (int k = 0; k < m_aSavedGamesDirectory.Num() && !bSettings; ++k) {
          const char* other = *m_aSavedGamesDirectory[k];
          size_t n = other ? strlen(other) : 0;
          // For a record name of 8 characters, an entry of 12 that starts with it and ends in
          // ".ini" is its settings file, as 8 + 4 = 12.
          bSettings = n + 4 == length && !strncmp(entry, other, n) && !strcasecmp(entry + n, ".ini");
        }
        if (!bSettings) reportDamagedRecord(entry);
        // Reading may have marked the profile as created before it failed. Clearing that lets a
        // later entry be tried in its place.
        profile.Reset();
        continue;
      }
      updateSaveGamesForProfile(&profile);
      ESavedGameInfo* latest = profile.m_pLatestSave;
      // Profiles are compared by the time of their record, not of the save. The strict comparison
      // leaves a tie with the lower index, and a record time of zero never qualifies.
      if (latest && profile.m_bCreated && !profile.m_bCorrupted && profile.m_iRecordTime > bestTime) {
        bool qualifies = true;
        if (bCheck) {
          m_eLoadLocation = kFILELOC_AsGiven;
          // A path too long for the buffer disqualifies the save, because a shortened one would
          // name some other file. LoadTableToGame is then not called.
          qualifies = CopyText(m_szLoadPath, sizeof(m_szLoadPath), latest->m_szPath) && LoadTableToGame(false);
        }
        if (qualifies) {
          bestTime = profile.m_iRecordTime;
          m_iLastSavedGameIndex = j;
          m_pLastSavedGameInfo = latest;
          m_bContinueExists = true;
        }
      }
      if (profile.m_bCreated) m_bProfileExists = true;
    }
  }

  if (!m_bContinueExists) {
    m_pLastSavedGameInfo = nullptr;
    // With nothing to continue, the undamaged profile with the highest index is taken. If there is
    // none, the index keeps its earlier value.
    for (int j = kNUM_PROFILES - 1; j >= 0; --j) {
      if (m_aProfiles[j].m_bCreated && !m_aProfiles[j].m_bCorrupted) {
        m_iLastSavedGameIndex = j;
        break;
      }
    }
  }

  // The profile the player picked stays current while it is there: the
  // title finds the profiles again whenever it comes back, and another
  // profile's newer record does not make that one current behind his back.
  const EGameProfile& picked = m_aProfiles[m_iCurrentProfile];
  if (m_bProfilePicked && picked.m_bCreated && !picked.m_bCorrupted) {
    selectProfile(m_iCurrentProfile);
    return;
  }
  // Nothing picked yet (the start-up), or the pick is gone: the profile
  // whose record was written last.
  m_bProfilePicked = false;
  int current = 0;
  int64_t newest = 0;
  bool any = false;
  for (int j = 0; j < kNUM_PROFILES; ++j) {
    if (!m_aProfiles[j].m_bCreated) continue;
    // The flag lets the first created profile win whatever its time, even zero. After that only a
    // strictly newer record replaces it, and with no profiles at all index 0 is selected.
    if (!any || m_aProfiles[j].m_iRecordTime > newest) {
      current = j;
      newest = m_aProfiles[j].m_iRecordTime;
      any = true;
    }
  }
  selectProfile(current);
}

bool ELoadSaveGame::CreateCurrentProfile(int index, const char* szDisplayName) {
  if (index >= kNUM_PROFILES || index < 0) {
    g_ErrorManager.TraceMessagef(TT_General, "Profile index is greater than the max");
    return false;
  }
  // Deleting ends in a new scan, which may make another profile current. The index and the picked
  // flag are therefore set after it.
  if (m_aProfiles[index].m_bCreated) DeleteProfile(index);
  // The profile made is the one he plays.
  m_iCurrentProfile = index;
  m_bProfilePicked = true;
  EGameProfile& profile = m_aProfiles[index];
  // The name has to be in place before the write below, which refuses a profile without one.
  profile.m_sDisplayName = szDisplayName ? szDisplayName : "";
  for (int s = 0; s < kNUM_SLOTS; ++s) profile.m_aSlots[s].m_szDescription[0] = '\0';
  if (HasSpaceToCreateProfile()) {
    if (WriteCurrentProfileOptionsToFile(nullptr)) {
      // The slots are prepared only after a successful write, since that is what gives the profile
      // its file name.
      if (!(gGameApp && gGameApp->GetPrefs().m_bOxmBuild)) PreallocateSaveGames(index, profile.GetProfileFilename());
    }
    // The scan runs even if the write failed, so the profiles in memory match what is really on
    // disk. The picked flag set above keeps the new profile current if its record was found.
    initProfileInfo(false);
  }
  profile.UpdateOptionsToGame();
  // True says only that the index was valid, not that anything reached the disk; after an
  // attempted write m_eLastProfileWrite holds its outcome.
  return true;
}

void ELoadSaveGame::DeleteProfile(int index) {
  EGameProfile* profile = GetProfileFromIndex(index);
  if (!profile) return;
  const char* name = profile->GetProfileFilename();
  if (name && *name) {
    // Only the profile's own files go: its record, its settings and its save
    // slots, and what an interrupted write of them left behind.
    EString record(gFile->GetUserDataDir());
    size_t dirLen = strlen(*record);
    if (!strncmp(name, *record, dirLen) && name[dirLen] == '/') record = name;
    else Path::Join(record, name);
    convertUnixFilename(record.GetCharArray().GetData(), *record);
    EString dir = Path::DirName(*record);
    // The results of these calls are ignored, because a file that is already gone is no problem
    // here.
    unlink(*record);
    unlink(*EString(EPrintfTag(), "%s.ini", *record));
    for (int s = 0; s < kNUM_SLOTS; ++s) unlink(*EString(EPrintfTag(), "%s/SavedGame%d", *dir, s));
    EArray<EString> files;
    EWin32File::GetDirectory(*dir, "*", files);
    for (int i = 0; i < files.Num(); ++i) {
      if (!strncmp(*files[i], kszTempFilePrefix, strlen(kszTempFilePrefix)))
        unlink(*EString(EPrintfTag(), "%s/%s", *dir, *files[i]));
    }
  }
  // name points into the profile's own string, so the profile may be cleared only once its files
  // have been dealt with. The scan then refreshes the folder listing and chooses a current profile
  // again.
  profile->Reset();
  initProfileInfo(false);
}

void ELoadSaveGame::InitDebugProfile() {
  // With the main menu in use no profile is made or chosen here.
  if (gGameApp && gGameApp->GetPrefs().m_bMainMenu) return;
  initProfileInfo(false);
  // A damaged record keeps its folder: no new profile is made over it.
  if (!m_bProfileExists && !m_bDamagedRecordFound) CreateCurrentProfile(2, "Debug");
  // If no save can be continued, the scan has left the highest undamaged profile here, so a newly
  // written debug profile at index 2 is chosen when it is the only one.
  SetCurrentProfile(m_iLastSavedGameIndex);
}

void ELoadSaveGame::InitDemoProfile() {
  initProfileInfo(false);
  if (!m_bProfileExists && !m_bDamagedRecordFound) CreateCurrentProfile(0, "Zol");
  SetCurrentProfile(m_iLastSavedGameIndex);
}

// Adds the line as it stands, but leaves one closing newline out of the signature: "ab\n" with
// length 3 is stored whole while 2 is passed on as the length. A handle of -1 means the line is
// stored without being signed.
void ELoadSaveGame::writeFileSig(EArray<EString>* pLines, const char* szText, int iLength, int hSig) {
  if (!pLines || !szText || iLength <= 0) return;
  pLines->AddData(EString(szText, iLength));
  if (hSig == -1) return;
  int iSigLength = szText[iLength - 1] == '\n' ? iLength - 1 : iLength;
  CalculateSignatureUpdate(hSig, szText, iSigLength);
}

void ELoadSaveGame::CalculateSignatureUpdate(int, const char*, int) {}
