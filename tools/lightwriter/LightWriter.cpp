/*
 * Appends a light description to the caller's vector as a little-endian byte record. Optional
 * blocks carry no tags: the flags and the type alone decide which are present, so a reader has to
 * test the same conditions in the same order.
 */
#include "LightWriter.h"

#include <cstring>

#include "TWMath/Vector.h"
#include "TWUtil/ByteAppend.h"

uint32_t LightPackNormal(float x, float y, float z) {
  return ENormPacked3(EVec3(x, y, z)).m_uWord;
}

void WriteLightRecord(std::vector<uint8_t>& out, const LightRecordDesc& d, bool bWithType) {
  if (bWithType) AppendLE32(out, d.type);
  AppendLE32(out, d.flags);
  AppendCountedText(out, d.name);
  if (d.flags & 0x4) {
    AppendCountedText(out, d.haloTexture);
    AppendLEFloat(out, d.haloSize);
    AppendLEFloat(out, d.haloSecondSize);
  }
  AppendLEFloats(out, d.colour, 3);
  AppendLEFloats(out, d.atten, 3);
  AppendLEFloats(out, d.position, 3);
  if (d.type == 3) AppendLEFloats(out, d.direction, 3);
  if (d.type == 4) {
    AppendLEFloats(out, d.direction, 3);
    AppendLEFloat(out, d.cone);
    AppendLEFloat(out, d.penumbra);
  }
  if (d.type == 5) {
    AppendCountedText(out, d.projectedTexture);
    AppendLEFloats(out, d.direction, 3);
    AppendLEFloats(out, d.up, 3);
    const float p[5] = {d.fov, d.width, d.height, d.attenStart, d.attenEnd};
    AppendLEFloats(out, p, 5);
    AppendLE32(out, (uint32_t)d.projectionMode);
  }
  if (!(d.flags & 0x200)) return;
  const bool directional = d.type == 3;
  const int n = directional ? 1 : 6;
  // The index counts of all faces, then their plane counts, come before any face data; each must
  // fit in 16 bits.
  for (int i = 0; i < n; ++i) AppendLE16(out, (uint16_t)d.faces[i].indices.size());
  for (int i = 0; i < n; ++i) AppendLE16(out, d.faces[i].PlaneCount(directional));
  if (directional) {
    AppendLEFloats(out, d.depthMatrix, 16);
    AppendLEFloats(out, d.depthBounds, 6);
  }
  for (int i = 0; i < n; ++i) {
    const LightRecordDesc::Face& f = d.faces[i];
    // With 256 planes the highest index is 255, which fits in a byte; a 257th plane needs index
    // 256.
    const bool wide = f.PlaneCount(directional) > 256;
    for (uint16_t e : f.indices) {
      if (wide) AppendLE16(out, e);
      else out.push_back((uint8_t)e);
    }
    if (directional) {
      // The length must be a multiple of 4, since the plane count written earlier is the size
      // divided by 4.
      AppendLEFloats(out, f.worldPlanes.data(), f.worldPlanes.size());
    } else {
      // Each normal needs a distance at the same position.
      for (size_t k = 0; k < f.packedNormals.size(); ++k) {
        AppendLE32(out, f.packedNormals[k]);
        AppendLE16(out, (uint16_t)f.packedDistances[k]);
      }
    }
  }
}
