// Converts the input as event text with the event converter and, when that
// succeeds, loads the written track and plays it through.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Event/EEventAnimManager.h"
#include "EventTextFuzzSupport.h"
#include "TWUtil/ErrorManager.h"

namespace {
void EveTextFuzzQuiet(const char*) {}
bool ConvertEventText(const char* szText, const char* szBinary) {
  EEventAnimManager* pManager = EEventAnimManager::createEventAnimManager();
  return pManager->CreateBinaryEventFile(szText, szBinary);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_ErrorManager.SetConsoleCallback(&EveTextFuzzQuiet);
  static const std::string sText = fuzzsupport::EventTextPath("evetext_fuzzer", ".txt");
  static const std::string sBinary = fuzzsupport::EventTextPath("evetext_fuzzer", ".eve");
  fuzzsupport::ConvertLoadAndPlay(sText, sBinary, data, size, ConvertEventText);
  return 0;
}
