// Gameplay record files through the record converter: it never reads past
// the input, ends every line it writes, and writes at most one line of at
// most 160 characters per 4 bytes it consumes.
#include <cstdint>
#include <cstdlib>

#include "Game/GameplayLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  EArray<char> text;
  EGameplayLoggerFile::ConvertRecords(data, (int)size, text);
  const size_t n = (size_t)text.Num();
  if (n > 0 && text[(int)n - 1] != '\n') abort();
  if (n > 160 * (size / 4 + 1)) abort();
  return 0;
}
