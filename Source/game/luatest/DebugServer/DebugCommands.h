// The commands a script debugger can send.
#pragma once

class EDebugManager;

// Registers every command with the manager.
void RegisterDebugCommands(EDebugManager* pManager);
