/*
 * Builds a level pack in memory by joining ready-made section bytes behind a magic word, and
 * supplies zero-count bytes for absent textures, meshes or scripts.
 */
#include "PpfWriter.h"
#include "TWUtil/ByteAppend.h"

std::vector<uint8_t> EmptyTextureSection() {
  std::vector<uint8_t> out;
  AppendLE16(out, 0);
  return out;
}

std::vector<uint8_t> EmptyMeshSection() {
  std::vector<uint8_t> out;
  AppendLE32(out, 0x4B41504Du);  // the bytes "MPAK"
  AppendLE16(out, 0);
  return out;
}

std::vector<uint8_t> EmptyScriptSection() {
  std::vector<uint8_t> out;
  AppendLE16(out, 0);  // classes
  AppendLE16(out, 0);  // chunks
  return out;
}

std::vector<uint8_t> MakeLevelPack(const std::vector<uint8_t>& textures, const std::vector<uint8_t>& meshes,
                                   const std::vector<uint8_t>& scripts, const std::vector<uint8_t>& scene) {
  std::vector<uint8_t> out;
  AppendLE32(out, 0x4B415050u);  // the bytes "PPAK"
  // The order is fixed and nothing is checked; an empty scene can simply vanish because it comes
  // last.
  for (const std::vector<uint8_t>* section : {&textures, &meshes, &scripts, &scene})
    out.insert(out.end(), section->begin(), section->end());
  return out;
}
