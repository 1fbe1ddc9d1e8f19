// Writes the input as a dialogue source through MakeDialogFile's writer and
// loads the written one-channel track with the event reader, then plays it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "EventTextFuzzSupport.h"
#include "ScriptVM/ScriptEventFile.h"
#include "TWUtil/ErrorManager.h"

namespace {
void DialogFuzzQuiet(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_ErrorManager.SetConsoleCallback(&DialogFuzzQuiet);
  static const std::string sText = fuzzsupport::EventTextPath("dialog_fuzzer", ".txt");
  static const std::string sBinary = fuzzsupport::EventTextPath("dialog_fuzzer", ".eve");
  fuzzsupport::ConvertLoadAndPlay(sText, sBinary, data, size, WriteDialogEventFile);
  return 0;
}
