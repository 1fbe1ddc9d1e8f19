// Debug-server input from a peer: the bytes cut into pieces through the TCP
// frame reader, the same bytes as datagrams through the UDP reader, each
// frame's data through the manager's command-name extraction, and the
// argument text through the parsing of the commands that split or read
// numbers, against a breakpoint manager with no script running.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DebugServer/BreakpointManager.h"
#include "DebugServer/DebugCommands.h"
#include "DebugServer/DebugManager.h"
#include "TWNet/TWNet.h"
#include "TWUtil/ErrorManager.h"

namespace {
void Quiet(const char*) {}

const char* const kPARSED_COMMANDS[] = {"AddBreakpoint", "RemoveBreakpoint", "RemoveAllBreakpointFromFile",
                                        "SetManagerOptions", "SetLocal", "GetLocal"};

// The argument text as the manager hands it on: after the name and its
// separator, bounded by the size and terminated.
void RunArguments(NCMESSAGE* m, int iNameLength) {
  const uint32_t skip = (uint32_t)iNameLength + 1 < m->m_dwSize ? (uint32_t)iNameLength + 1 : m->m_dwSize;
  const uint32_t n = m->m_dwSize - skip;
  char* args = (char*)malloc(n + 1);
  if (!args) return;
  if (n) memcpy(args, m->m_pData + skip, n);
  args[n] = 0;
  // Each of the parsing commands gets the text, whatever name it came with.
  for (const char* name : kPARSED_COMMANDS) {
    DebugCommandHandler handler = FindDebugCommandHandler(name);
    if (NCMESSAGE* reply = handler ? handler(name, args, (int)n, m) : nullptr) NCFreeMessage(reply);
  }
  free(args);
}

void Extract(NCMESSAGE* m) {
  char name[EDebugManager::kMAX_COMMAND_NAME + 1];
  const int len = EDebugManager::ExtractCommandName(m->m_pData, m->m_dwSize, name);
  if (len > 0) RunArguments(m, len);
  NCFreeMessage(m);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NCSetStringOutput(Quiet);
  static bool s_bReady = [] {
    g_ErrorManager.SetConsoleCallback(Quiet);
    return EBreakpointManager::Init();
  }();
  (void)s_bReady;
  // The first byte picks the piece length.
  const size_t piece = size ? (size_t)data[0] % 17 + 1 : 1;
  NCFrameReader reader;
  NCMessageList frames;
  for (size_t i = 0; i < size; i += piece) {
    const size_t n = size - i < piece ? size - i : piece;
    if (reader.Feed(data + i, n, frames) != NCFrameReader::kOK) break;
  }
  while (!frames.IsEmpty()) Extract(frames.RemoveHead());

  // Datagrams: the bytes cut at the reader's 1000-byte limit.
  for (size_t i = 0; i < size; i += kNC_UDP_READ_SIZE) {
    const size_t n = size - i < (size_t)kNC_UDP_READ_SIZE ? size - i : (size_t)kNC_UDP_READ_SIZE;
    if (NCMESSAGE* m = NCParseDatagram(data + i, n)) Extract(m);
  }
  EBreakpointManager::Get()->RemoveAllBreakpoints();
  return 0;
}
