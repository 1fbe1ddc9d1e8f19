/*
 * Defines the shared hook table and profile override, both starting null.
 */
#include "TWUtil/PlatformHooks.h"

EPlatformHooks g_PlatformHooks;
const char* GForceMojoShaderProfile = nullptr;
