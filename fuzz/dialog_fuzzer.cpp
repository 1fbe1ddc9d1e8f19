// Writes the input as a dialogue source through MakeDialogFile's writer and
// loads the written one-channel track with the event reader, then plays it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Event/EEventAnim.h"
#include "ScriptVM/ScriptEventFile.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/EventAnimInstance.h"

namespace {
void DialogFuzzQuiet(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_ErrorManager.SetConsoleCallback(&DialogFuzzQuiet);
  static const std::string sText = "/tmp/dialog_fuzzer_" + std::to_string(getpid()) + ".txt";
  static const std::string sBinary = "/tmp/dialog_fuzzer_" + std::to_string(getpid()) + ".eve";
  FILE* f = fopen(sText.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  const bool bOk = WriteDialogEventFile(sText.c_str(), sBinary.c_str());
  remove(sText.c_str());
  if (!bOk) {
    remove(sBinary.c_str());
    return 0;
  }
  FILE* b = fopen(sBinary.c_str(), "rb");
  std::string bytes;
  if (b) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), b)) > 0) bytes.append(buf, n);
    fclose(b);
  }
  remove(sBinary.c_str());
  EEventAnim track;
  // Whatever the source holds, what the writer writes loads.
  if (!track.loadFromMemory(bytes.data(), (uint32_t)bytes.size())) __builtin_trap();
  EEventAnimInstance instance;
  instance.Bind(&track, nullptr);
  instance.update(1e6f);
  return 0;
}
