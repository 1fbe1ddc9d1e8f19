// Writes camera path files ("MACE", versions 100 and 200) byte for byte:
// the tool mkcampath, the camera native tests and the fuzz seeds use it.
#pragma once

#include <cstdint>
#include <vector>

namespace campathwriter {

// One record: position, angles (radians for version 100, degrees for 200),
// the lens value (100) or field of view (200), and the hold value (200 only).
struct Record {
  float x, y, z;
  float ax, ay, az;
  float lensOrFov;
  float hold;
};

// The file image; the count written is the number of records unless
// countOverride is given (to make files that lie about it).
std::vector<uint8_t> Write(uint32_t version, const std::vector<Record>& records, int64_t countOverride = -1);

}  // namespace campathwriter
