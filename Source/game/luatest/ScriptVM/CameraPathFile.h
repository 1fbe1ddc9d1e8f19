// Camera path files ("MACE"): little-endian, a header of magic, version and
// waypoint count, then the records. Version 100 records are 7 floats
// (position, angles in radians, lens value); version 200 records are 8
// floats (position, angles in degrees, field of view, hold value).
#pragma once

#include <cstddef>
#include <cstdint>

struct ECameraWaypoint;
class EMat4;

namespace camerapathfile {

enum : uint32_t {
  kMAGIC = 0x4543414D,  // "MACE" in file order
  kVERSION_LENS = 100,
  kVERSION_DEGREES = 200,
  kHEADER_BYTES = 12,
  kRECORD_BYTES_LENS = 28,
  kRECORD_BYTES_DEGREES = 32,
};

// The waypoints of a file image, with the frame applied to the positions
// and directions of a version 200 file when given. Null when the image is
// not a valid camera path file: wrong magic, unknown version, a count below
// 2 or more records than the image holds. The array is from malloc; the
// camera path that takes it frees it.
ECameraWaypoint* Read(const uint8_t* pData, size_t uSize, const EMat4* pFrame, uint32_t& uCount);

}  // namespace camerapathfile
