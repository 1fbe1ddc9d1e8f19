// Debug-server input from a peer: the bytes cut into pieces through the TCP
// frame reader, the same bytes as datagrams through the UDP reader, and each
// frame's data through the manager's command-name extraction.
#include <cstddef>
#include <cstdint>

#include "DebugServer/DebugManager.h"
#include "TWNet/TWNet.h"

namespace {
void Quiet(const char*) {}

void Extract(NCMESSAGE* m) {
  char name[EDebugManager::kMAX_COMMAND_NAME + 1];
  EDebugManager::ExtractCommandName(m->m_pData, m->m_dwSize, name);
  NCFreeMessage(m);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NCSetStringOutput(Quiet);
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
  return 0;
}
