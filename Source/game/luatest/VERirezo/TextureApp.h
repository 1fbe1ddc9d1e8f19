// What the texture code asks of the application and the script host, in one
// place. Every answer has a default for when no application runs.
#pragma once

#include <cstdarg>

#include "Game/AppLevel.h"
#include "Game/AppRenderState.h"
#include "Game/DebugScreen.h"
#include "Game/FrameClock.h"

namespace TextureApp {

inline bool StartUpComplete() { return AppLevel() && AppLevel()->StartUpComplete(); }
inline bool LevelLoaded() { return AppLevel() && AppLevel()->LevelLoaded(); }
inline int LevelLoadedState() { return AppLevel() ? AppLevel()->GetLevelLoadedState() : 0; }
inline const char* FullCurrentLevelName() { return AppLevel() ? AppLevel()->GetFullCurrentLevelName() : ""; }
inline EGameLanguage Language() { return AppLevel() ? AppLevel()->GetLanguage() : kLANGUAGE_English; }
inline unsigned ErrorTextureId() { return AppRenderState() ? AppRenderState()->m_idErrorTexture : 0; }

inline bool TextureDebug() { return AppLevel() && AppLevel()->GetPrefs().m_bTextureDebug; }
inline bool DvdEnvironment() { return AppLevel() && AppLevel()->GetPrefs().m_bDvdEnvironment; }
inline bool ProductionLoading() { return AppLevel() && AppLevel()->GetPrefs().m_bProductionLoading; }
inline bool CompressBumpmaps() { return AppDebugHooks() && AppDebugHooks()->CompressBumpmaps; }
inline bool AutoReduceTextures() { return AppDebugHooks() && AppDebugHooks()->AutoReduceTextures; }
inline bool AutoReduceBreak() { return AppDebugHooks() && AppDebugHooks()->AutoReduceBreak; }
inline bool MakingPackfiles() { return AppDebugHooks() && AppDebugHooks()->MakingPackfiles; }
inline bool DebugTextureReduction() { return AppDebugHooks() && AppDebugHooks()->DebugTextureReduction; }

inline float SimElapsedTimeMS() { return AppClock() ? AppClock()->GetSimElapsedTimeMS() : 0.0f; }
inline float RealElapsedTimeMS() { return AppClock() ? AppClock()->GetRealElapsedTimeMS() : 0.0f; }

// A script hard break: a warning that a script debugger, when one runs, also
// receives.
void HardBreak(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The name of the script that is running, or "Unknown".
const char* CallingScriptName();

}  // namespace TextureApp
