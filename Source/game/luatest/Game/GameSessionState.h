// What the application keeps for itself about the running session: the
// pending level request and the load's memory samples, the level's
// figments and sky box, the live input beside a played-back recording, the
// sound bank files and the delayed start, the cheat codes, the bubble's
// power state, the gameplay log and the texts on meshes. Only the application's implementation reads it; GameApp derives
// from it.
#pragma once

#include "DirectX/SDLInput.h"
#include "Game/FigmentControlHandler.h"
#include "TWMath/Vector.h"
#include "TWUtil/Array.h"
#include "TWUtil/String.h"

class EGameplayLoggerUDP;
class EMeshEntity;

// One text drawn into a texture that a mesh entity wears.
struct EFontTextureMesh {
  EMeshEntity* m_pEntity = nullptr;
  EString m_sText;          // already localised
  unsigned m_hTexture = 0;  // the 256 x 256 render target
  EVec4 m_vColor = EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  EVec2 m_vScale = EVec2(1.0f, 1.0f);  // x also scales the wrapping
  float m_fWidth = 0.0f;               // wrapping width in virtual screen units
  float m_fCenterY = 0.0f;             // vertical centre of the text block
};

class EGameSessionState {
public:
  // The level request the frame's global-input step serves.
  char m_szRequestedLevel[301];
  bool m_bNewLevelRequested;
  bool m_bReturnToStartMenuRequested;
  // A level has run on the interpreter since start-up or its last reboot:
  // the next load starts a fresh one, also after a return to the start menu
  // has unloaded that level.
  bool m_bLevelRanSinceReboot = false;
  // The level's figments: the frozen ones gathered after the load, those on
  // splines registered by the scene reader; emptied by the unload.
  EArray<EFigmentInfo> m_aFigments;
  bool m_bSkyBoxSet = false;
  // Renderer memory sampled during a load: initial, level, scripts.
  float m_afLoadVertexBytes[3] = {};
  float m_afLoadTextureBytes[3] = {};
  // The last live read while a recording plays back, and whether m_Input
  // holds a played-back frame.
  Input m_LiveInput;
  bool m_bInputFromPlayback;
  // The wave and sound bank files of "WorkResource\Sounds", listed at
  // start-up.
  EArray<EString> m_aWaveBankFiles;
  EArray<EString> m_aSoundBankFiles;
  // The music and the ambient effects wait until the delayed start runs out.
  float m_fDelayedStartTime = 0.0f;  // s
  bool m_bDelayedMusicStart = false;
  bool m_bDelayedAmbienceStart = false;
  // Hidden button codes: the presses so far.
  unsigned char m_aCheatInput[8] = {};
  int m_nCheatInputs = 0;
  float m_fLastCheatPressMS = 0.0f;  // real elapsed time of the last accepted press
  // The open bubble may fire a power; the player picks a clairvoyance
  // target; a melee press came while a power charged.
  bool m_bBubbleArmed = false;
  bool m_bClairvoyanceTargeting = false;
  bool m_bMeleePressed = false;
  // Position keys removed by animation compression since the level loaded.
  int m_iCompressedPositionKeys = 0;
  // The gameplay log: made at start-up, deleted at shut-down
  // (g_pGameplayLogger points at it); where and when the last "STAT"
  // record was written.
  EGameplayLoggerUDP* m_pGameplayLogger = nullptr;
  EVec3 m_vLastGameplayLogPosition = EVec3(0.0f, 0.0f, 0.0f);
  float m_fGameplayLogMS = 0.0f;
  // The texts on meshes, in the order they were added.
  EArray<EFontTextureMesh> m_aTextMeshes;

protected:
  ~EGameSessionState() = default;
};
