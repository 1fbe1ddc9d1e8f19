// Shared by the harnesses that turn event text into a track: the input goes
// to a text file, the harness's converter writes the binary track, and when
// it succeeds the track must load and is played through.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Event/EEventAnim.h"
#include "VERirezo/EventAnimInstance.h"

namespace fuzzsupport {

// Files of this process under /tmp named after the harness.
inline std::string EventTextPath(const char* szTag, const char* szExtension) {
  return std::string("/tmp/") + szTag + "_" + std::to_string(getpid()) + szExtension;
}

// convert(text path, binary path) answers whether it wrote the track.
inline void ConvertLoadAndPlay(const std::string& sText, const std::string& sBinary, const uint8_t* data, size_t size,
                               bool (*convert)(const char*, const char*)) {
  FILE* f = fopen(sText.c_str(), "wb");
  if (!f) return;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  const bool bOk = convert(sText.c_str(), sBinary.c_str());
  remove(sText.c_str());
  if (!bOk) {
    remove(sBinary.c_str());
    return;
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
  // Whatever the text holds, what the converter writes loads.
  if (!track.loadFromMemory(bytes.data(), (uint32_t)bytes.size())) __builtin_trap();
  EEventAnimInstance instance;
  instance.Bind(&track, nullptr);
  instance.update(1e6f);
}

}  // namespace fuzzsupport
