/*
 * Records play as one header followed by fixed-size frames, and feeds those frames back in place
 * of the live input and frame time. Starting either mode opens the file, handles the header and
 * then resets counters and random generators, so that both runs begin alike. From then on
 * GameApp::LatchRealFrameTime passes one frame at a time to Record or Playback. Stop requests are
 * flags that the next Record or Playback call acts on, closing the files there. During playback
 * the distances of the player and camera from the origin are compared with the recorded ones, and
 * differences are reported.
 */
#include "Game/RecordPlayback.h"

#include "Entity/PsiBlastManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/LocalizedText.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIMenu.h"
#include "TWMath/Random.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Scene.h"

namespace {

// The trailing backslash is needed: the file names are built by appending the record name
// directly.
const char kRECORD_FOLDER[] = "d:\\workresource\\InputRecord\\";
const char kLOG_FILE[] = "RecLog.txt";
// Stands in the header when a recording starts without a level; OpenPlayback compares against it
// to decide whether to request a level.
const char kNO_LEVEL[] = "NONE";
// Recorded and replayed distances further apart than this are reported.
const float kMISMATCH = 0.1f;

// Gives 0 without an application or player, so frames recorded and replayed before the player
// exists compare as equal.
float PlayerDistance() {
  EEntity* pPlayer = gGameApp ? gGameApp->GetPlayer() : nullptr;
  return pPlayer ? pPlayer->GetPosition().Length() : 0.0f;
}

// Follows the same rule as PlayerDistance: 0 while there is no current camera.
float CameraDistance() {
  ECamera* pCamera = gGameApp ? gGameApp->GetCurrentCamera() : nullptr;
  return pCamera ? pCamera->GetPosition().Length() : 0.0f;
}

void RequestLevel(const char* szLevel) {
  if (gGameApp) gGameApp->RequestNewLevel(szLevel, false);
}

// The text after the last backslash (all of it without one).
const char* BaseName(const char* szPath) {
  // With "a\\b\\casa" this yields "casa"; the result points into the argument and lives only as
  // long as it does.
  const char* p = strrchr(szPath, '\\');
  return p ? p + 1 : szPath;
}

// The pointer is taken by reference and moves 4 bytes per value, so consecutive calls lay their
// arrays end to end.
void PutInts(uint8_t*& p, const int32_t* a, int n) {
  for (int i = 0; i < n; ++i, p += 4) PutLE32(p, (uint32_t)a[i]);
}
// Reads back what PutInts wrote and moves the caller's pointer by the same 4 bytes per value.
void GetInts(const uint8_t*& p, int32_t* a, int n) {
  for (int i = 0; i < n; ++i, p += 4) a[i] = (int32_t)GetLE32(p);
}

}  // namespace

ERecordPlayback::ERecordPlayback()
    : m_pFile(nullptr),
      m_pLogFile(nullptr),
      m_iPlaybackCount(0),
      m_bLooping(false),
      m_bRecording(false),
      m_bPlayingBack(false),
      m_bStopRecording(false),
      m_bStopPlayback(false),
      m_bReturnToStartMenu(false) {
  m_szLoopFilename[0] = '\0';
}

ERecordPlayback::~ERecordPlayback() { Close(); }

// Touches only the two files, not the mode flags, so a caller that ends a mode also calls
// EndPlayback or EndRecording. Clearing the pointers makes a second call harmless.
void ERecordPlayback::Close() {
  if (m_pFile) m_pFile->Close();
  if (m_pLogFile) m_pLogFile->Close();
  m_pFile = nullptr;
  m_pLogFile = nullptr;
}

// Clears the stop request along with the mode, so that it cannot end the next playback.
// m_bReturnToStartMenu is left alone because Playback reads it after this call.
void ERecordPlayback::EndPlayback() {
  m_bPlayingBack = false;
  m_bStopPlayback = false;
}

void ERecordPlayback::EndRecording() {
  m_bRecording = false;
  m_bStopRecording = false;
}

// File format

void ERecordPlayback::WriteHeader(EStream& s, const char* szLevel, float fSimTime, int32_t iFrameCount) {
  // The length excludes the terminator, which is not stored; ReadHeader puts it back.
  const unsigned n = (unsigned)strlen(szLevel);
  s << n;
  s.Write(szLevel, 1, n);
  s << fSimTime;
  s << iFrameCount;
}

bool ERecordPlayback::ReadHeader(EStream& s, char* szLevel, float& fSimTime, int32_t& iFrameCount) {
  szLevel[0] = '\0';
  unsigned n = 0;
  // The same operator that wrote the length reads it here, because the stream passed in is a
  // reader.
  s << n;
  // A length of 254 is the longest accepted: with its terminator it fills the 255 bytes of the
  // caller's buffer.
  if (s.Err() || n >= (unsigned)kMAX_NAME) return false;
  s.Read(szLevel, 1, n);
  // The numbers go into locals first, so the caller's time and frame counter stay unchanged when
  // the header is short.
  float fTime = 0.0f;
  int32_t iFrame = 0;
  s << fTime;
  s << iFrame;
  if (s.Err()) {
    szLevel[0] = '\0';
    return false;
  }
  szLevel[n] = '\0';
  fSimTime = fTime;
  iFrameCount = iFrame;
  return true;
}

void ERecordPlayback::WriteFrame(uint8_t* pBytes, const ERecordedFrame& frame) {
  const Input& in = frame.m_Input;
  // Clearing the whole record first makes the padding bytes zero, since nothing below writes them.
  memset(pBytes, 0, kFRAME_BYTES);
  uint8_t* p = pBytes;
  PutLEFloat(p, frame.m_fFrameTime);
  p += 4;
  // The axes are stored in this order, not by name; ReadFrame must assign them back in the same
  // order.
  const int32_t axes[4] = {in.m_nMoveY, in.m_nLookX, in.m_nLookY, in.m_nMoveX};
  PutInts(p, axes, 4);
  for (const uint8_t* buttons : {in.m_aAnalogButton, in.m_aButtonPressed, in.m_aButtonReleased, in.m_aButtonPrevDown,
                                 in.m_aButtonDown}) {
    memcpy(p, buttons, kBUTTON_NUMBUTTONS);
    p += kBUTTON_NUMBUTTONS;
  }
  PutInts(p, in.m_aPOV, 4);
  PutInts(p, in.m_aPrevPOV, 4);
  PutInts(p, in.m_aPOVChanged, 4);
  *p = in.m_bMouseMoved;
  // Frame time, axes, buttons and the three POV arrays take 4 + 16 + 60 + 48 bytes, so the flag
  // lies at 128 and the distances start at 132, ending at 140.
  p = pBytes + 4 + kINPUT_BYTES;  // past the record's three bytes of padding
  PutLEFloat(p, frame.m_fPlayerDistance);
  PutLEFloat(p + 4, frame.m_fCameraDistance);
}

// Mirrors WriteFrame field by field; a change of order or size in one must be made in the other,
// or older bytes land in the wrong fields.
void ERecordPlayback::ReadFrame(const uint8_t* pBytes, ERecordedFrame& frame) {
  Input& in = frame.m_Input;
  const uint8_t* p = pBytes;
  frame.m_fFrameTime = GetLEFloat(p);
  p += 4;
  int32_t axes[4];
  GetInts(p, axes, 4);
  in.m_nMoveY = axes[0];
  in.m_nLookX = axes[1];
  in.m_nLookY = axes[2];
  in.m_nMoveX = axes[3];
  for (uint8_t* buttons : {in.m_aAnalogButton, in.m_aButtonPressed, in.m_aButtonReleased, in.m_aButtonPrevDown,
                           in.m_aButtonDown}) {
    memcpy(buttons, p, kBUTTON_NUMBUTTONS);
    p += kBUTTON_NUMBUTTONS;
  }
  GetInts(p, in.m_aPOV, 4);
  GetInts(p, in.m_aPrevPOV, 4);
  GetInts(p, in.m_aPOVChanged, 4);
  in.m_bMouseMoved = *p;
  p = pBytes + 4 + kINPUT_BYTES;
  frame.m_fPlayerDistance = GetLEFloat(p);
  frame.m_fCameraDistance = GetLEFloat(p + 4);
}

// Starting

void ERecordPlayback::ResetForDeterminism() {
  // Runs as the last step of both StartRecording and OpenPlayback, so the recorded and the
  // replayed run leave it with the same state.
  if (gGameApp) {
    if (EUIMenu* pMenu = gGameApp->GetUIMenu()) {
      pMenu->ResetAllMenuSelection();
      if (pMenu->GetInGameMenu()) pMenu->GetInGameMenu()->JournalClearAllGoals();
    }
    gGameApp->m_UserInterface.ResetProgrammableButtons();
    // Entities count their frames from 0 again, as they did when recorded.
    ESceneManager* pScenes = gGameApp->GetSceneManager();
    // Domains that do not exist yet are skipped through the null test in the loop.
    for (EDomain* pDomain : {pScenes ? pScenes->GetDefaultSceneRootDomain() : nullptr, gGameApp->m_pMainDomain,
                             gGameApp->m_pInventoryDomain, gGameApp->m_pInvItemsDomain, gGameApp->m_pLevelDomain,
                             gGameApp->m_pSkyBoxDomain})
      if (pDomain) pDomain->ResetAllEntityFrameCount();
    if (gGameApp->m_pPsiBlastManager) gGameApp->m_pPsiBlastManager->AttractModeReset();
  }
  // All three generators get the same fixed seed in both modes; a different seed on one side would
  // make the replay draw other numbers than the recording did.
  g_SimRand.Seed(1234);
  g_ScriptRand.Seed(1234);
  g_RenderRand.Seed(1234);
}

bool ERecordPlayback::StartRecording(const char* szFile, const char* szLevel) {
  // Recording and playback share m_pFile, so a running playback is ended before its file is
  // closed.
  if (m_bPlayingBack) EndPlayback();
  Close();
  if (strlen(szLevel) >= (size_t)kMAX_NAME) {
    // Its playback could not read the name back.
    g_ErrorManager.TraceMessagef("Level name too long for an input record: %s", szLevel);
    return false;
  }
  m_pFile = gFile->Open(szFile, FILE_WRITE | FILE_CREATE | FILE_TRUNCATE, kFILELOC_AsGiven);
  if (!m_pFile) {
    g_ErrorManager.TraceMessagef("Could not create file: %s", szFile);
    return false;
  }
  // The writer must not close the file when it goes out of scope, because Record keeps appending
  // frames to m_pFile.
  EFileWriter writer(m_pFile, kAUTOCLOSE_No);
  // The time and frame counter are taken before the reset below; OpenPlayback puts the counter
  // back, and for attract mode the time too.
  WriteHeader(writer, szLevel, gGameApp ? (float)gGameApp->GetSimElapsedTime() : 0.0f,
              gGameApp ? gGameApp->m_iFrameCount : 0);
  if (writer.Err()) {
    g_ErrorManager.TraceMessagef("Could not write input record: %s", szFile);
    Close();
    return false;
  }
  // Set only once the header is written, so a failed start never leaves the recorder in recording
  // mode.
  m_bRecording = true;
  m_bStopRecording = false;
  ResetForDeterminism();
  return true;
}

// The file name depends on the level: "run" becomes "run_Release.paf" with a level and
// "run_Build_0602.paf" without one.
void ERecordPlayback::InitRecord(const char* szName, const char* szLevel) {
  char szFile[512];
  if (szLevel) {
    sprintf_safe(szFile, (int)sizeof(szFile), "%s%s_Release.paf", kRECORD_FOLDER, szName ? szName : "");
    RequestLevel(szLevel);
  } else {
    sprintf_safe(szFile, (int)sizeof(szFile), "%s%s_Build_%04i.paf", kRECORD_FOLDER, szName ? szName : "",
                 (int)kBUILD_NUMBER);
  }
  StartRecording(szFile, szLevel ? szLevel : kNO_LEVEL);
}

void ERecordPlayback::AttractModeRecord(const char* szLevel) {
  if (szLevel) {
    char szFile[512];
    sprintf_safe(szFile, (int)sizeof(szFile), "%s%.4s_RlsBuild.paf", kRECORD_FOLDER, BaseName(szLevel));
    StartRecording(szFile, BaseName(szLevel));
  }
  RequestLevel(szLevel);
}

// Expects m_pFile to be open at its start. With bApplyTime the recorded simulated time is restored
// and the caller requests the level; without it the level comes from the header.
bool ERecordPlayback::OpenPlayback(const char* szFile, bool bApplyTime) {
  char szLevel[kMAX_NAME];
  float fSimTime = 0.0f;
  int32_t iFrameCount = 0;
  EFileReader reader(m_pFile, kAUTOCLOSE_No);
  if (!ReadHeader(reader, szLevel, fSimTime, iFrameCount)) {
    g_ErrorManager.TraceMessagef("Bad input record header: %s", szFile);
    // Closes the log as well, so a refused record leaves no file open.
    Close();
    return false;
  }
  m_bPlayingBack = true;
  m_bStopPlayback = false;
  if (gGameApp) {
    if (bApplyTime) gGameApp->SetSimElapsedTime(fSimTime);
    gGameApp->m_iFrameCount = iFrameCount;
  }
  if (!bApplyTime) {
    // An ordinary playback goes to its level, and back to the start menu
    // when it ends.
    m_bReturnToStartMenu = strcmp(szLevel, kNO_LEVEL) != 0;
    if (m_bReturnToStartMenu) RequestLevel(szLevel);
  } else {
    m_bReturnToStartMenu = true;
  }
  ResetForDeterminism();
  return true;
}

void ERecordPlayback::InitPlayback(const char* szPath, bool bLoop) {
  // Null is treated as an empty path, which keeps the formatting calls below valid.
  if (!szPath) szPath = "";
  m_bLooping = bLoop;
  ++m_iPlaybackCount;
  g_ErrorManager.TraceMessagef("Playback count: %d", m_iPlaybackCount);
  // The caller may hand GetLoopFilename() back in to loop; formatting the buffer onto itself would
  // be an overlapping copy, so it is skipped.
  if (szPath != m_szLoopFilename) sprintf_safe(m_szLoopFilename, (int)sizeof(m_szLoopFilename), "%s", szPath);
  if (m_bRecording) EndRecording();
  Close();

  char szFile[512];
  // The path is tried from the drive's root first, then as a record name in the record folder with
  // the build suffix.
  sprintf_safe(szFile, (int)sizeof(szFile), "d:\\%s", szPath);
  m_pFile = gFile->Open(szFile, FILE_READ, kFILELOC_AsGiven);
  if (!m_pFile) {
    sprintf_safe(szFile, (int)sizeof(szFile), "%s%s_Build_%04i.paf", kRECORD_FOLDER, szPath, (int)kBUILD_NUMBER);
    m_pFile = gFile->Open(szFile, FILE_READ, kFILELOC_AsGiven);
  }
  // If a playback was already running, its flag stays set here; the next Playback call finds no
  // file and ends it.
  if (!m_pFile) {
    g_ErrorManager.TraceMessagef("Could not open file: %s", szPath);
    return;
  }
  OpenPlayback(szFile, false);
}

void ERecordPlayback::AttractModePlayback(const char* szLevel) {
  if (!szLevel) return;
  ++m_iPlaybackCount;
  if (m_bRecording) EndRecording();
  Close();
  char szFile[512];
  sprintf_safe(szFile, (int)sizeof(szFile), "%s%s_RlsBuild.paf", kRECORD_FOLDER, szLevel);
  m_pFile = gFile->Open(szFile, FILE_READ, kFILELOC_AsGiven);
  if (!m_pFile) {
    g_ErrorManager.TraceMessagef("Could not open file: %s", szFile);
    return;
  }
  // The log of this playback: its mismatch lines.
  m_pLogFile = gFile->Open(kLOG_FILE, FILE_WRITE | FILE_CREATE | FILE_TRUNCATE, kFILELOC_WritePath);
  if (!OpenPlayback(szFile, true)) return;
  // The level comes from the argument; OpenPlayback does not request the header's level in this
  // mode.
  RequestLevel(szLevel);
}

// The save file's base name (after the last '/', up to the first '.').
static void SaveBaseName(const char* szSaveFile, char* szOut, int iSize) {
  // "saves/casa.sav" gives "casa"; without a slash or a dot the corresponding cut is left out.
  const char* base = strrchr(szSaveFile, '/');
  base = base ? base + 1 : szSaveFile;
  const char* dot = strchr(base, '.');
  const int n = dot ? (int)(dot - base) : (int)strlen(base);
  sprintf_safe(szOut, iSize, "%.*s", n, base);
}

static void LoadSavedTables(const char* szSaveFile) {
  ELoadSaveGame* pSaves = gGameApp ? gGameApp->GetSaveLoadInterface() : nullptr;
  if (pSaves) pSaves->AttractModeLoadTable(szSaveFile);
}

void ERecordPlayback::AttractModeRecordUseSaveGame(const char* szSaveFile) {
  if (!szSaveFile) return;
  char szLevel[kMAX_NAME];
  SaveBaseName(szSaveFile, szLevel, (int)sizeof(szLevel));
  AttractModeRecord(szLevel);
  // Comes after the start of recording. AttractModeLoadTable also requests the level that the save
  // names, so that request follows the one made for the base name.
  LoadSavedTables(szSaveFile);
}

void ERecordPlayback::AttractModePlaybackUseSavedGame(const char* szSaveFile) {
  if (!szSaveFile) return;
  char szLevel[kMAX_NAME];
  SaveBaseName(szSaveFile, szLevel, (int)sizeof(szLevel));
  AttractModePlayback(szLevel);
  LoadSavedTables(szSaveFile);
}

void ERecordPlayback::OverrideAttractMode() {
  // Only raises the flag; the files are closed by the Playback call that LatchRealFrameTime makes
  // right afterwards.
  m_bStopPlayback = true;
  if (gGameApp) gGameApp->ReturnToStartMenu();
}

// Frames

void ERecordPlayback::Record(const Input& input, float fFrameTime) {
  // The frame on which a stop is seen is not written.
  if (m_bStopRecording || !m_pFile) {
    Close();
    EndRecording();
    return;
  }
  ERecordedFrame frame;
  frame.m_fFrameTime = fFrameTime;
  frame.m_Input = input;
  // Measured at the same point of the frame loop as the comparison in Playback, since
  // LatchRealFrameTime calls both.
  frame.m_fPlayerDistance = PlayerDistance();
  frame.m_fCameraDistance = CameraDistance();
  uint8_t bytes[kFRAME_BYTES];
  WriteFrame(bytes, frame);
  if (m_pFile->Write(bytes, (int)sizeof(bytes)) != (int)sizeof(bytes)) {
    g_ErrorManager.TraceMessagef("Could not write input record: %s", m_pFile->GetFilename() ? m_pFile->GetFilename() : "");
    Close();
    EndRecording();
  }
}

// szFormat must take exactly one floating-point value. The line goes to the trace, and to the log
// file with the frame counter in front when a log is open.
void ERecordPlayback::LogMismatch(const char* szFormat, float fDifference) {
  char szLine[128];
  sprintf_safe(szLine, (int)sizeof(szLine), szFormat, fDifference);
  g_ErrorManager.TraceMessagef(TT_Developer5, "%s", szLine);
  if (m_pLogFile) {
    char szLogLine[160];
    const int n = sprintf_safe(szLogLine, (int)sizeof(szLogLine), "%d: %s\n", gGameApp ? gGameApp->m_iFrameCount : 0,
                               szLine);
    if (n > 0) m_pLogFile->Write(szLogLine, n);
  }
}

void ERecordPlayback::Playback(Input* pInput, float* pFrameTime) {
  // A frame that cannot be read whole ends the playback; nothing of it is used.
  uint8_t bytes[kFRAME_BYTES];
  if (!m_pFile || m_pFile->Read(bytes, (int)sizeof(bytes)) != (int)sizeof(bytes)) m_bStopPlayback = true;

  // The caller's input and frame time are not written on this path, so the live input already in
  // them stays in use.
  if (m_bStopPlayback) {
    g_ErrorManager.TraceMessagef("Playback stopped");
    Close();
    EndPlayback();
    if (m_bReturnToStartMenu) {
      if (gGameApp) gGameApp->ReturnToStartMenu();
      m_bReturnToStartMenu = false;
    }
    return;
  }

  ERecordedFrame frame;
  ReadFrame(bytes, frame);
  *pFrameTime = frame.m_fFrameTime;
  *pInput = frame.m_Input;
  // Recorded minus current: 100.0 recorded against 99.5 now gives 0.5, which exceeds 0.1 and is
  // logged with its sign.
  const float fPlayer = frame.m_fPlayerDistance - PlayerDistance();
  if (std::fabs(fPlayer) > kMISMATCH) LogMismatch("Zol position mismatch: %f", fPlayer);
  const float fCamera = frame.m_fCameraDistance - CameraDistance();
  if (std::fabs(fCamera) > kMISMATCH) LogMismatch("Camera position mismatch: %f", fCamera);
}

// The input layer builds each read on the record it is given and keeps the
// buttons whose devices report no change as they were. After a played-back
// frame that record is the recorded one, so the live read starts from the
// last live record instead: a recorded press is never taken for a live one
// (which would interrupt the playback at the first recorded Jump) and does
// not outlast the playback.
void GameApp::ReadLiveInput() {
  if (m_bInputFromPlayback) {
    m_Input = m_LiveInput;
    m_bInputFromPlayback = false;
  }
  UpdateInput(&m_Input, &m_DebugInput);
}

// Must run after ReadLiveInput: the interrupt test needs the live record, which Playback
// overwrites a few lines later.
void GameApp::LatchRealFrameTime() {
  ERecordPlayback* pRecorder = m_pRecordPlayback;
  if (pRecorder && pRecorder->IsPlayBack()) {
    // A live press of A or Start interrupts the playback.
    if (m_Input.m_aAnalogButton[kBUTTON_A] || m_Input.m_aAnalogButton[kBUTTON_START]) pRecorder->OverrideAttractMode();
    // Saved before Playback replaces m_Input, so ReadLiveInput can start its next read from it.
    m_LiveInput = m_Input;
    m_bInputFromPlayback = true;
    pRecorder->Playback(&m_Input, &m_fRealDeltaTime);
  } else {
    // The factor 0.001 turns the timer's milliseconds into seconds, the unit of the recorded frame
    // time.
    m_fRealDeltaTime = m_Timing.LatchSubTimer("Main") * 0.001f;
    if (pRecorder && pRecorder->IsRecording()) pRecorder->Record(m_Input, m_fRealDeltaTime);
  }
  m_dRealElapsedTime += m_fRealDeltaTime;
}
