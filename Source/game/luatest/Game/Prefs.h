// The developer and build switches read once from "../quillomar.ini".
#pragma once

#include <cstdint>

class EPrefs {
public:
  EPrefs();

  // Reads the preferences file and applies it, also to the application's
  // debug switches, the trace channels, the language and the read paths.
  void ReadPrefs();

  bool m_bSound;
  bool m_bDebugServer;
  bool m_bMainMenu;
  bool m_bInGameMenu;
  bool m_bDemoBuild;
  bool m_bOxmBuild;
  bool m_bStartLog;
  bool m_bScriptDebug;
  bool m_bTextureDebug;
  bool m_bAnimDebug;
  bool m_bRenderingCutscene;
  bool m_bWaitForConnect;
  bool m_bManageSounds;
  bool m_bGameplayLogging;
  bool m_bBreakOnRawString;
  bool m_bDvdEnvironment;
  bool m_bProductionLoading;
  bool m_bDebugSoundStreams;
  bool m_bSSE;
  bool m_bHardwareAudio;
  // "debug_server_address": where the debug server binds (IPv4, host order).
  uint32_t m_dwDebugServerAddress;
};
