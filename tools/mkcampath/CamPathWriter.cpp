#include "CamPathWriter.h"

#include <cstring>

namespace campathwriter {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  PutU32(out, u);
}

}  // namespace

std::vector<uint8_t> Write(uint32_t version, const std::vector<Record>& records, int64_t countOverride) {
  std::vector<uint8_t> out;
  PutU32(out, 0x4543414Du);  // "MACE"
  PutU32(out, version);
  PutU32(out, countOverride >= 0 ? (uint32_t)countOverride : (uint32_t)records.size());
  for (const Record& r : records) {
    for (float f : {r.x, r.y, r.z, r.ax, r.ay, r.az, r.lensOrFov}) PutF32(out, f);
    if (version != 100) PutF32(out, r.hold);
  }
  return out;
}

}  // namespace campathwriter
