/*
 * Lays out a tag, the version and a record count, then 28 bytes a record for version 100 and 32
 * for others.
 */
#include "CamPathWriter.h"

#include <cstring>

#include "TWUtil/ByteAppend.h"

namespace campathwriter {

std::vector<uint8_t> Write(uint32_t version, const std::vector<Record>& records, int64_t countOverride) {
  std::vector<uint8_t> out;
  AppendLE32(out, 0x4543414Du);  // "MACE"
  AppendLE32(out, version);
  // An override of 0 is written as given; only negative values mean the real count.
  AppendLE32(out, countOverride >= 0 ? (uint32_t)countOverride : (uint32_t)records.size());
  for (const Record& r : records) {
    for (float f : {r.x, r.y, r.z, r.ax, r.ay, r.az, r.lensOrFov}) AppendLEFloat(out, f);
    if (version != 100) AppendLEFloat(out, r.hold);
  }
  return out;
}

}  // namespace campathwriter
