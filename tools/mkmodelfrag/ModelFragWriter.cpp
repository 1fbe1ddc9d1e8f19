/*
 * Appends one model-fragment record to a byte buffer, field by field in little-endian order.
 * WriteModelFrag goes through the description once, and the version, material flags and blend
 * flags decide which optional blocks appear, so a block and the flag that announces it have to
 * change together. Normals, texture coordinates and blend deltas are squeezed into 32-bit words by
 * the packers. Where a scale is stored, it is found over the whole set before the first value is
 * packed.
 */
#include "ModelFragWriter.h"

#include <cmath>

#include "TWMath/Vector.h"
#include "TWUtil/ByteAppend.h"
#include "TWUtil/ByteOrder.h"

namespace {

// The stored length counts the closing zero byte: "ab" is written as 3 and three bytes, an empty
// string as 1 and a single zero.
void MfwString(std::vector<uint8_t>& out, const std::string& s) {
  AppendLE32(out, (uint32_t)s.size() + 1);
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

}  // namespace

uint32_t PackModelFragNormal(float x, float y, float z) { return ENormPacked3(EVec3(x, y, z)).m_uWord; }

// The scale carries over from one coordinate to the next, so it ends at what the largest needs:
// for 0.5 and -3.5 it goes 1, 2, 4. Growth ends at 2048; larger coordinates are clamped when
// packed.
float ModelFragTexcoordScale(const std::vector<float>& coords) {
  float scale = 1.0f;
  for (float c : coords) {
    while (scale < 2048.0f && std::fabs(c) > scale) scale *= 2.0f;
  }
  return scale;
}

// Each coordinate becomes a signed 16-bit fraction of the scale, u in the low half and v in the
// high half. With scale 4, 3.5 gives 0.875 and is stored as 28671.
uint32_t PackModelFragTexcoord(float u, float v, float scale) {
  auto pack = [scale](float c) {
    float f = c / scale;
    if (f > 1.0f) f = 1.0f;
    if (f < -1.0f) f = -1.0f;
    return (uint16_t)(int16_t)std::lround(f * 32767.0f);
  };
  return (uint32_t)pack(u) | ((uint32_t)pack(v) << 16);
}

void WriteModelFrag(std::vector<uint8_t>& out, const ModelFragDesc& d) {
  // This count also drives the reads from normals, which must therefore hold at least as many
  // floats as positions.
  const uint32_t nVerts = (uint32_t)(d.positions.size() / 3);
  AppendLEFloats(out, d.box, 6);
  if (d.version > 317) AppendLE32(out, d.fragFlags);
  AppendLE32(out, d.materialFlags);
  AppendLE32(out, 0);
  AppendU8(out, d.lod);
  AppendU8(out, d.blendFlags);
  AppendLEFloats(out, d.color, 4);
  AppendLE32(out, (uint32_t)d.textures.size());
  for (uint32_t t : d.textures) AppendLE32(out, t);
  if (d.materialFlags & 0x20) {
    AppendLE32(out, (uint32_t)d.lightmaps[0]);
    AppendLE32(out, (uint32_t)d.lightmaps[1]);
    if (d.lightmaps[0] != -1 && d.lightmaps[1] != -1) MfwString(out, d.switchLight);
  }
  if (d.materialFlags & 0x08) AppendLE32(out, (uint32_t)d.blinnThird);
  AppendLE32(out, (uint32_t)d.blinnSecond);
  if (d.materialFlags & 0x20000) {
    AppendLEFloat(out, d.specularPower);
    AppendLEFloats(out, d.specularColor, 3);
  }
  AppendLE32(out, (uint32_t)d.reflection);
  AppendLEFloats(out, d.blinnColor, 3);
  if (d.materialFlags & 0x40000000) {
    AppendLE32(out, (uint32_t)d.detail);
    AppendLEFloats(out, d.detailScale, 2);
  }
  AppendLEFloat(out, d.glare);
  AppendLEFloats(out, d.scroll, 2);
  AppendLE32(out, 0);
  // An override changes just the stored count; the loop below still writes nVerts vertices.
  AppendLE32(out, d.vertexCountOverride >= 0 ? (uint32_t)d.vertexCountOverride : nVerts);
  for (uint32_t i = 0; i < nVerts; ++i) {
    AppendLEFloats(out, &d.positions[i * 3], 3);
    const float* n = &d.normals[i * 3];
    AppendLE32(out, PackModelFragNormal(n[0], n[1], n[2]));
  }
  // A presence word but no count is stored, so the colours must match the vertices one to one.
  AppendLE32(out, d.colors.empty() ? 0 : 1);
  for (uint32_t c : d.colors) AppendLE32(out, c);
  AppendLE32(out, (uint32_t)d.texcoordSets);
  if (d.texcoordSets > 0) {
    const float scale = ModelFragTexcoordScale(d.texcoords);
    AppendLEFloat(out, scale);
    for (size_t i = 0; i + 1 < d.texcoords.size(); i += 2) AppendLE32(out, PackModelFragTexcoord(d.texcoords[i], d.texcoords[i + 1], scale));
  }
  AppendLE32(out, d.bases.empty() ? 0 : 1);
  for (size_t i = 0; i + 2 < d.bases.size(); i += 3) AppendLE32(out, PackModelFragNormal(d.bases[i], d.bases[i + 1], d.bases[i + 2]));
  AppendLE32(out, d.polys);
  AppendLE32(out, d.degenPolys);
  // No index count is stored either; the number of indices has to agree with polys.
  for (uint16_t i : d.indices) AppendLE16(out, i);
  if (d.materialFlags & 0x04) {
    AppendLE16(out, 0);
    AppendLE16(out, (uint16_t)d.palette.size());
    AppendLE16(out, d.influences);
    for (uint16_t j : d.palette) AppendLE16(out, j);
    // Each palette entry takes 32 bytes here (4 + 12 + 4 + 4 + 8). The boxes have their own loop
    // because they come after all of these entries.
    for (size_t j = 0; j < d.palette.size(); ++j) {
      AppendLEFloat(out, 1.0f);
      for (int k = 0; k < 12; ++k) AppendU8(out, 0);
      AppendLE32(out, (uint32_t)j);
      AppendLE32(out, (uint32_t)-1);
      for (int k = 0; k < 8; ++k) AppendU8(out, 0);
    }
    for (size_t j = 0; j < d.palette.size(); ++j) {
      const float box[6] = {-1, -1, -1, 1, 1, 1};
      AppendLEFloats(out, box, 6);
    }
    for (const ModelFragSkinWeight& w : d.skinWeights) {
      AppendLE32(out, w.word);
      AppendLEFloat(out, w.first);
      AppendLEFloat(out, w.second);
    }
  }
  // Either flag brings the block out even without streams; it then holds the two tags around a
  // zero count.
  if (!d.blendStreams.empty() || (d.fragFlags & 0x01) || (d.blendFlags & 0x01)) {
    const bool bSparse = (d.blendFlags & 0x02) != 0;
    const bool bIndexed = bSparse && d.version > 318;
    AppendLE32(out, d.blendStartTag);
    AppendU8(out, (uint8_t)d.blendStreams.size());
    for (const ModelFragBlendStream& st : d.blendStreams) {
      MfwString(out, st.name);
      const size_t n = st.posDeltas.size() / 3;
      // Deltas travel as unit-range vectors against the longest one.
      float scale = 0.0f;
      // Deltas (3, 4, 0) and (0, 0, 2) give scale 5 and are packed as (0.6, 0.8, 0) and (0, 0,
      // 0.4).
      for (size_t i = 0; i < n; ++i) {
        const float* p = &st.posDeltas[i * 3];
        scale = std::fmax(scale, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
      }
      if (bIndexed) AppendLE32(out, (uint32_t)n);
      AppendLEFloat(out, scale);
      for (size_t i = 0; i < n; ++i) {
        if (bIndexed) AppendLE16(out, i < st.indices.size() ? st.indices[i] : (uint16_t)i);
        const float* p = &st.posDeltas[i * 3];
        // When all deltas are zero the scale is 0, and the zero factor avoids dividing by it.
        const float inv = scale > 0.00001f ? 1.0f / scale : 0.0f;
        AppendLE32(out, PackModelFragNormal(p[0] * inv, p[1] * inv, p[2] * inv));
        const float* q = &st.normalDeltas[i * 3];
        AppendLE32(out, PackModelFragNormal(q[0], q[1], q[2]));
      }
    }
    AppendLE32(out, d.blendEndTag);
  }
}
