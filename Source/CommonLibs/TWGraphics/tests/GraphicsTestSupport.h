// Shared by the graphics and texture tests and the texture fuzz harnesses:
// a stream writer that collects its bytes in memory, a DDS file of one
// value, and the console lines the error manager writes while a test runs. Needs neither a display nor
// the test framework.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "TWGraphics/DDS.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"

namespace gfxtest {

// A writer that collects the bytes.
class VecWriter : public EStream {
public:
  VecWriter() : EStream(kSTREAM_Writer) {}
  void StreamLow(void* data, unsigned bytes) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (p) m_Bytes.insert(m_Bytes.end(), p, p + bytes);
    else m_Bytes.insert(m_Bytes.end(), bytes, 0);
  }
  std::vector<uint8_t> m_Bytes;
};

// A DDS file whose every byte of every level is the value, written with the
// engine's writer; false when the file cannot be made.
inline bool WritePlainDDS(const std::string& path, TEXTUREFORMAT format, unsigned width, unsigned height,
                          unsigned levels = 1, uint8_t value = 0) {
  ETextureImage image;
  image.m_eFormat = format;
  image.m_dwWidth = width;
  image.m_dwHeight = height;
  image.m_dwLevels = levels;
  image.Allocate();
  for (ETextureSurface& s : image.m_aSurfaces) std::fill(s.begin(), s.end(), value);
  EFileWriter w(EWin32File::Open(path.c_str(), FILE_WRITE | FILE_CREATE | FILE_TRUNCATE), kAUTOCLOSE_Yes);
  if (!w.GetFile()) return false;
  WriteDDSImage(w, image);
  return true;
}

// The console lines collected since StartTraces.
inline std::vector<std::string>& Traces() {
  static std::vector<std::string> s_traces;
  return s_traces;
}

// Clears the collected lines and sends every console line to them.
inline void StartTraces() {
  Traces().clear();
  g_ErrorManager.SetConsoleCallback([](const char* text) { Traces().push_back(text); });
}

inline void StopTraces() { g_ErrorManager.SetConsoleCallback(nullptr); }

// Every collected line, each followed by a line break.
inline std::string AllTraces() {
  std::string all;
  for (const std::string& t : Traces()) all += t + "\n";
  return all;
}

// How many collected lines hold the text.
inline int CountTraces(const std::string& needle) {
  int n = 0;
  for (const std::string& t : Traces()) n += t.find(needle) != std::string::npos;
  return n;
}

}  // namespace gfxtest
