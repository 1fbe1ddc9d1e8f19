#include "DebugServer/DebugCommands.h"

// No commands yet: every command name is answered "Failed".
void RegisterDebugCommands(EDebugManager*) {}
