// Sound start-up: the sound manager made from the audio settings, the bank
// files of "WorkResource\Sounds", the banks that belong to a level, and the
// cues that engine code plays by id.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "TWSound/IAUDSoundManager/IAUDSoundManager.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Physics.h"

namespace GameSoundDetail {

// The cues engine code plays, in the order of m_auStartupSoundCues.
const char* const s_aszStartupCues[GameApp::kNUM_STARTUP_SOUND_CUES] = {
    "DoubleJumpBubble",
    "Dirt_jump_2",
    "TubeSlide",
    "PsiBlastCharge",
    "PsiBlast",
    "psi_blast_fire_fullycharged",
    "psi_blast_collide",
    "thought_balloon_appear",
    "thought_balloon_climb",
    "TBBounce",
    "TBBounce",
    "thought_balloon_pop",
    "WorkResource\\Sounds\\FX\\inventory_loop.sgt",
    "MenuBubbleHum",
    "PsiBubbleHum",
    "PsiBubbleRoll",
    "tb_chuteopen01",
    "Ledge_Grab",
    "CantileverSwing",
    "Ledge_Grab",
    "LadderMount",
    "Ledge_Grab",
    "ledge_climb",
    "TightropeJump",
    "TK_HoldingLoop",
    "TK_Grab",
    "TK_Throw",
    "flower_off",
    "Janitor'sSacredHall",
    "Menu_Toggle_Bubble",
    "zol_melee_swipe",
    "ZTarget_On",
    "ZTarget_Off",
    "ZTarget_Switch",
    "MenuLetterToggle",
    "Negative",
    "JournalMapZoomIn",
    "JournalMapZoomOut",
    "JournalMapScroll",
    "Popup",
};

// Entry 35 ("MenuLetterToggle", index 34) is looked up right after entry 31.
const int s_aiStartupCueOrder[GameApp::kNUM_STARTUP_SOUND_CUES] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 34, 31, 32, 33, 35, 36, 37, 38, 39};

// Both packet size settings are held to this range, so a setting that is never found, and so stays
// at 0, still gives a usable 25.
const int kMIN_PACKET_SIZE = 25;
const int kMAX_PACKET_SIZE = 1000;

// A null text gives an empty string. The cast to unsigned char matters because tolower is
// undefined for the negative values a plain char can hold.
std::string LowerCase(const char* szText) {
  std::string s(szText ? szText : "");
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

int ClampPacketSize(int iValue) {
  return iValue < kMIN_PACKET_SIZE ? kMIN_PACKET_SIZE : (iValue > kMAX_PACKET_SIZE ? kMAX_PACKET_SIZE : iValue);
}

}  // namespace GameSoundDetail

using namespace GameSoundDetail;

// The settings file is read first because the hardware choice is a constructor argument of the
// manager. Preloading, volumes and EAX are set on the finished object afterwards.
void GameApp::InitSound(void* pData) {
  (void)pData;
  char szPath[EFileManager::kMAX_PATH];
  snprintf(szPath, sizeof(szPath), "%s%sAudioSettings.ini", gFile ? gFile->GetUserDataDir() : "", "/");
  // A settings file that does not open is no error: the lookups below then work with what
  // m_SoundSettings already holds.
  if (FILE* pFile = fopen(szPath, "r")) {
    m_SoundSettings.ReadSettingsFromFile(pFile);
    fclose(pFile);
  }
  bool bHardwareAccel = true;
  m_SoundSettings.GetSettingValue(ESoundSettings::s_szHardwareAccel, bHardwareAccel);
  // The preference can only switch hardware audio off. It never turns on what the settings file
  // has refused.
  if (!m_Prefs.m_bHardwareAudio) bHardwareAccel = false;

  EIAUDSoundManager* pManager = new EIAUDSoundManager(m_Prefs.m_bSound, bHardwareAccel);
  m_pSoundManager = pManager;

  bool bPreload = true;
  m_SoundSettings.GetSettingValue(ESoundSettings::s_szPreloadVoice, bPreload);
  pManager->SetPreloadVoiceEnabled(bPreload);

  float fValue = 0.0f;
  // A volume is passed on only when its setting is found, so the manager otherwise keeps its own
  // level. That also lets the four lookups share fValue without one leaking into the next.
  if (m_SoundSettings.GetSettingValue(ESoundSettings::s_szMasterVolume, fValue)) pManager->SetMasterVolume(fValue, 0);
  if (m_SoundSettings.GetSettingValue(ESoundSettings::s_szFXVolume, fValue)) pManager->SetFXVolume(fValue, 0);
  if (m_SoundSettings.GetSettingValue(ESoundSettings::s_szMusicVolume, fValue)) pManager->SetMusicVolume(fValue, 0);
  if (m_SoundSettings.GetSettingValue(ESoundSettings::s_szVoiceVolume, fValue)) pManager->SetVoiceVolume(fValue, 0);
  bool bValue = false;
  // Subtitles are a switch of the debug hooks, not of the sound manager.
  if (m_SoundSettings.GetSettingValue(ESoundSettings::s_szShowSubtitles, bValue)) m_DebugHooks.Subtitles = bValue;
  if (m_SoundSettings.GetSettingValue(ESoundSettings::s_szUseEAX, bValue)) pManager->SetEAXEnabled(bValue);
}

// The order counts: LoadSoundData walks the two file lists filled here, and the cues are looked up
// only after the banks have been loaded.
void GameApp::InitSoundFiles(void* pData) {
  (void)pData;
  if (gFile) {
    gFile->GetDirectory(m_aWaveBankFiles, ".\\WorkResource\\Sounds", "*.isb", kFILELOC_AsGiven);
    gFile->GetDirectory(m_aSoundBankFiles, ".\\WorkResource\\Sounds", "*.icb", kFILELOC_AsGiven);
  }
  // With managed sounds only the "common" banks are loaded at this point. Without them the level
  // is null, which lets every sound bank through the prefix test in LoadSoundData.
  LoadSoundData(m_Prefs.m_bManageSounds ? "common" : nullptr, true, false);
  // The table changes only the order of the lookups. Each id is still stored under its own index
  // i, and is 0 when there is no sound manager.
  for (int i : s_aiStartupCueOrder)
    m_auStartupSoundCues[i] = m_pSoundManager ? m_pSoundManager->GetSoundCue(s_aszStartupCues[i]) : 0;
}

// Passes the banks that match a level to the manager, wave banks first and sound banks after them.
// bLoad is handed through unchanged to each register or load call, so the same selection serves
// both of its values.
void GameApp::LoadSoundData(const char* szLevel, bool bLoad, bool bBySubstring) {
  if (!m_pSoundManager) return;
  int iPacketSize = 0, iMusicPacketSize = 0;
  m_SoundSettings.GetSettingValue(ESoundSettings::s_szPacketSize, iPacketSize);
  m_SoundSettings.GetSettingValue(ESoundSettings::s_szMusicPacketSize, iMusicPacketSize);
  iPacketSize = ClampPacketSize(iPacketSize);
  iMusicPacketSize = ClampPacketSize(iMusicPacketSize);

  const std::string level = LowerCase(szLevel);
  // Only the first six letters count, so any level name that begins with "common" in either case
  // gets "men". Other names, and a null level, get "_night".
  const char* szVariant = szLevel && level.compare(0, 6, "common") == 0 ? "men" : "_night";

  for (int i = 0; i < m_aWaveBankFiles.Num(); ++i) {
    const char* szName = *m_aWaveBankFiles[i];
    const std::string name = LowerCase(szName);
    // There are two ways to match: by substring the level name may stand anywhere in the file
    // name, otherwise the manager decides with the help of the variant. A null level never matches
    // by substring.
    const bool bBelongs = (bBySubstring && szLevel && name.find(szLevel) != std::string::npos) ||
                          (!bBySubstring && m_pSoundManager->BankBelongsToLevel(name.c_str(), szLevel, szVariant));
    if (!bBelongs) continue;
    g_ErrorManager.TraceMessagef(TT_Sound, "Loading wavebank %s", szName);
    EString fullFilename(EPrintfTag(), "WorkResource\\Sounds\\%s\\%s", GetLanguageString(), szName);
    // A bank in the language folder wins over one of the same name in the plain Sounds folder. If
    // neither exists the error is reported and only this bank is skipped.
    if (!gFile || !gFile->Exists(*fullFilename, kFILELOC_ReadPaths)) {
      fullFilename = EString(EPrintfTag(), "WorkResource\\Sounds\\%s", szName);
      if (!gFile || !gFile->Exists(*fullFilename, kFILELOC_ReadPaths)) {
        g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "gFile.Exists(*fullFilename, kLocRead)", false);
        continue;
      }
    }
    // The packet size matters only for streamed banks. One with "music" in its name takes the
    // music size, while a name containing "mem" is registered as a memory bank and uses neither.
    const int iSize = name.find("music") != std::string::npos ? iMusicPacketSize : iPacketSize;
    if (name.find("mem") != std::string::npos)
      m_pSoundManager->RegisterMemoryWaveBank(*fullFilename, bLoad);
    else
      m_pSoundManager->RegisterStreamedWaveBank(*fullFilename, (uint32_t)iSize, bLoad);
  }

  // Sound banks are matched by at most two leading letters: "common" compares just "co", so each
  // bank starting with "co" is taken. An empty level name gives length 0 and matches every bank.
  const size_t uPrefix = level.size() < 2 ? level.size() : 2;
  for (int i = 0; i < m_aSoundBankFiles.Num(); ++i) {
    const char* szName = *m_aSoundBankFiles[i];
    if (szLevel && LowerCase(szName).compare(0, uPrefix, szLevel, uPrefix) != 0) continue;
    char szPath[300];
    snprintf(szPath, sizeof(szPath), "WorkResource\\Sounds\\%s", szName);
    m_pSoundManager->LoadSoundBank(szPath, bLoad);
  }
}

void GameApp::ShutdownSound() {
  // The pointer is cleared because LoadSoundData and UpdateSoundListener take null to mean no
  // sound and return early.
  delete m_pSoundManager;
  m_pSoundManager = nullptr;
}

// Places the listener for this frame: at the camera, or at the player
// (whose own sound source goes along), as the two switches say. Without a
// player the camera serves for both.
void GameApp::UpdateSoundListener() {
  if (!m_pSoundManager) return;
  ECamera* pCamera = GetCurrentCamera();
  EEntity* pPlayer = GetPlayer();
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!m_bSoundPositionFromCamera && pPlayer) {
    const EVec3 vPos = pPlayer->GetPosition();
    m_pSoundManager->SetListenerPosition(vPos);
    if (pPlayer->GetSoundSource()) m_pSoundManager->ProcessSoundSource(pPlayer->GetSoundSource(), vPos);
  } else if (pCamera) {
    m_pSoundManager->SetListenerPosition(pCamera->GetPosition());
  }
  // Orientation is chosen apart from position, so the listener can stand at the player and face as
  // the camera does. This branch needs the player's physics, and a player without physics falls
  // back to the camera here even when his position was used above.
  if (!m_bSoundOrientationFromCamera && pPhysics)
    m_pSoundManager->SetListenerOrientation(pPhysics->GetForward(), pPhysics->GetUp());
  else if (pCamera)
    m_pSoundManager->SetListenerOrientation(pCamera->GetViewVector(), pCamera->GetUpVector());
}
