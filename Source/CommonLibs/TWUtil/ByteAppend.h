// Little-endian values appended to a growing byte vector: what the writers
// of the system's file formats build their records with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TWUtil/ByteOrder.h"

inline void AppendU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }

inline void AppendLE16(std::vector<uint8_t>& out, uint16_t v) {
  uint8_t b[2];
  PutLE16(b, v);
  out.insert(out.end(), b, b + 2);
}

inline void AppendLE32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  PutLE32(b, v);
  out.insert(out.end(), b, b + 4);
}

inline void AppendLEFloat(std::vector<uint8_t>& out, float f) {
  uint8_t b[4];
  PutLEFloat(b, f);
  out.insert(out.end(), b, b + 4);
}

inline void AppendLEFloats(std::vector<uint8_t>& out, const float* p, size_t n) {
  for (size_t i = 0; i < n; ++i) AppendLEFloat(out, p[i]);
}

inline void AppendBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// A 4-byte length counting the terminator, the bytes and the terminator;
// an empty text is the length 0 alone.
inline void AppendCountedText(std::vector<uint8_t>& out, const std::string& s) {
  if (s.empty()) {
    AppendLE32(out, 0);
    return;
  }
  AppendLE32(out, (uint32_t)s.size() + 1);
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}
