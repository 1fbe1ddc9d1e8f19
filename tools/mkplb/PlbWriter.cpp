/*
 * Turns scene descriptions held in memory into the little-endian bytes of scene files and mesh
 * packs, appended to a vector the caller owns. WritePlbScene writes the header and textures and
 * hands the root to WritePlbDomain, which calls WritePlbMesh for its meshes; both recurse into
 * their children, so records nest depth first. Nothing is patched afterwards, so the order of the
 * append calls is the file layout. The scene's version travels down with the calls because
 * skeletons and fragments are written for it. SaveBytes is the one step that touches the disk.
 */
#include "PlbWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "TWUtil/ByteAppend.h"
#include "TWUtil/ByteOrder.h"

namespace {

void PlbVec(std::vector<uint8_t>& out, const float* v) {
  for (int i = 0; i < 3; ++i) AppendLEFloat(out, v[i]);
}
void PlbBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }

}  // namespace

std::vector<uint8_t> MakeVisibilityRecord(const std::vector<uint8_t>& octree, unsigned n,
                                          bool (*visible)(unsigned i, unsigned j, void* user), void* user) {
  std::vector<uint8_t> out = octree;
  // Whole 32-bit words per row: n = 32 gives 1 and n = 33 gives 2. The test for 0 keeps n - 1 from
  // wrapping; no rows are written then.
  const unsigned w = n ? (n - 1) / 32 + 1 : 1;
  std::vector<uint32_t> row(w);
  for (unsigned i = 0; i < n; ++i) {
    // The row buffer is reused, so bits of the previous leaf must be cleared first.
    std::fill(row.begin(), row.end(), 0u);
    for (unsigned j = 0; j < n; ++j) {
      // Lowest bit first: j = 37 sets bit 5 of word 1.
      if (visible(i, j, user)) row[j / 32] |= 1u << (j % 32);
    }
    for (uint32_t word : row) AppendLE32(out, word);
  }
  return out;
}

void WritePlbMesh(std::vector<uint8_t>& out, const PlbMeshDesc& m, uint32_t version) {
  AppendCountedText(out, m.name);
  PlbVec(out, m.position);
  PlbVec(out, m.rotation);
  PlbVec(out, m.scale);
  PlbVec(out, m.boxMin);
  PlbVec(out, m.boxMax);
  // Raw trigger records, or a bare count (damaged data) when there are none.
  AppendLE32(out, m.triggers.empty() ? m.triggerCount : (uint32_t)m.triggers.size());
  for (const auto& t : m.triggers) PlbBytes(out, t);
  AppendLE32(out, m.recordFlags);
  // The flags word just written tells a reader which optional parts follow, so each part must
  // depend on the same bit.
  if (m.recordFlags & 1) {
    AppendCountedText(out, m.scriptClass);
    AppendCountedText(out, m.editVars);
  }
  if (m.recordFlags & 2) {
    AppendU8(out, m.lodCount);
    // A lodCount of 3 writes two distances; missing ones become 0, so the length always follows
    // from lodCount. Counts of 0 and 1 write none.
    for (int i = 0; i + 1 < (int)m.lodCount; ++i) AppendLEFloat(out, i < (int)m.lodDistances.size() ? m.lodDistances[i] : 0);
  }
  AppendLE32(out, (uint32_t)m.lights.size());
  for (const auto& l : m.lights) PlbBytes(out, l);
  AppendLE32(out, (uint32_t)m.skeletons.size());
  for (const SkeletonDesc& sk : m.skeletons) {
    std::string error;
    WriteSkeleton(out, sk, (int)version, error);
  }
  AppendLE32(out, (uint32_t)m.frags.size());
  // Taken by value, so the scene's version can replace the fragment's own without changing the
  // description.
  for (ModelFragDesc f : m.frags) {
    f.version = (int)version;
    WriteModelFrag(out, f);
  }
  AppendLE32(out, (uint32_t)m.affectors.size());
  for (const PlbAffectorDesc& a : m.affectors) {
    AppendLE32(out, (uint32_t)a.type);
    AppendLE32(out, (uint32_t)a.mode);
    AppendLE32(out, (uint32_t)a.lastFrame);
    // Four floats make a key, and an incomplete last key is dropped here and in the loop alike: 10
    // floats give a count of 2 and two keys.
    AppendLE32(out, (uint32_t)(a.keys.size() / 4));
    for (size_t k = 0; k + 3 < a.keys.size(); k += 4) {
      // The frame is kept as a float beside its values but stored as an integer, losing any
      // fraction.
      AppendLE32(out, (uint32_t)(int32_t)a.keys[k]);
      AppendLEFloat(out, a.keys[k + 1]);
      AppendLEFloat(out, a.keys[k + 2]);
      AppendLEFloat(out, a.keys[k + 3]);
    }
  }
  // A presence word, not a byte length: the tree's bytes follow directly when it is 1.
  AppendLE32(out, m.collisionTree.empty() ? 0 : 1);
  PlbBytes(out, m.collisionTree);
  AppendLE32(out, (uint32_t)m.children.size());
  for (const PlbMeshDesc& c : m.children) WritePlbMesh(out, c, version);
}

void WritePlbDomain(std::vector<uint8_t>& out, const PlbDomainDesc& d, uint32_t version) {
  // An override of 0 means the default tag, so a tag of 0 cannot be written this way.
  auto tag = [&](int i, uint32_t def) { AppendLE32(out, d.tagOverride[i] ? d.tagOverride[i] : def); };
  AppendCountedText(out, d.name);
  PlbVec(out, d.boxMin);
  PlbVec(out, d.boxMax);
  tag(0, kPLB_TAG_MESH);
  AppendLE32(out, (uint32_t)d.meshes.size());
  for (const PlbMeshDesc& m : d.meshes) WritePlbMesh(out, m, version);
  tag(1, kPLB_TAG_EDAT);
  AppendLE32(out, (uint32_t)d.initData.size());
  for (const PlbInitData& i : d.initData) {
    AppendLE32(out, i.tag);
    AppendLE32(out, (uint32_t)i.bytes.size());
    PlbBytes(out, i.bytes);
  }
  tag(2, kPLB_TAG_SCRP);
  AppendLE32(out, (uint32_t)d.placements.size());
  for (const PlbPlacement& p : d.placements) {
    AppendCountedText(out, p.name);
    AppendCountedText(out, p.className);
    AppendLE32(out, p.hasEditVars ? 1 : 0);
    if (p.hasEditVars) AppendCountedText(out, p.editVars);
    PlbVec(out, p.position);
    PlbVec(out, p.rotation);
    PlbVec(out, p.scale);
    AppendLE32(out, p.flags);
    // An index of -1 goes out as FFFFFFFF.
    AppendLE32(out, (uint32_t)p.initialMesh);
    AppendLE32(out, (uint32_t)p.initialData);
  }
  tag(3, kPLB_TAG_RTRF);
  AppendLE32(out, (uint32_t)d.references.size());
  for (const std::string& r : d.references) AppendCountedText(out, r);
  AppendLE32(out, (uint32_t)d.children.size());
  for (const PlbDomainDesc& c : d.children) WritePlbDomain(out, c, version);
}

void WritePlbScene(std::vector<uint8_t>& out, const PlbSceneDesc& s) {
  AppendLE32(out, s.magic);
  AppendLE32(out, s.version);
  AppendLE32(out, s.flags);
  AppendLE32(out, (uint32_t)s.textures.size());
  for (const PlbTexture& t : s.textures) {
    AppendCountedText(out, t.name);
    AppendU8(out, t.a);
    AppendU8(out, t.b);
  }
  WritePlbDomain(out, s.root, s.version);
  // The count is written as given, not derived from navBytes, so the caller keeps the two in step.
  AppendLE32(out, (uint32_t)s.navCount);
  PlbBytes(out, s.navBytes);
  if (s.flags & 1) PlbBytes(out, s.visibility);
}

std::vector<uint8_t> MakeSingleMeshScene(const PlbMeshDesc& mesh, uint32_t version) {
  PlbSceneDesc scene;
  scene.version = version;
  scene.root.meshes.push_back(mesh);
  std::vector<uint8_t> out;
  WritePlbScene(out, scene);
  return out;
}

void WriteMpf(std::vector<uint8_t>& out, const std::vector<MpfEntry>& entries, uint32_t magic) {
  AppendLE32(out, magic);
  AppendLE16(out, (uint16_t)entries.size());
  for (const MpfEntry& e : entries) {
    // The length includes the terminating zero: "Floor" is stored as 6. It has 16 bits, as does
    // the entry count above.
    AppendLE16(out, (uint16_t)(e.name.size() + 1));
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.push_back(0);
    AppendLE16(out, e.category);
    // Any negative override selects the real size; otherwise the stated size may differ from the
    // data, which is still written whole.
    AppendLE32(out, e.sizeOverride >= 0 ? (uint32_t)e.sizeOverride : (uint32_t)e.data.size());
    PlbBytes(out, e.data);
  }
}

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first so that the file is closed even after a short write, and a failure to
  // flush buffered bytes counts as well.
  return fclose(f) == 0 && ok;
}

// Two triangles over the corner c and the edges u and v; the front and the
// normal face u x v.
ModelFragDesc PlbQuadFrag(uint32_t texture, const float c[3], const float u[3], const float v[3]) {
  ModelFragDesc f;
  float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Parallel or zero edges have no normal; they get zeros instead of a division by zero.
  for (float& x : n) x = len > 0 ? x / len : 0;
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  float lo[3], hi[3];
  // The box starts at the corner, not at 0, so a rectangle away from the origin does not stretch
  // its box back to it.
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = c[k];
  for (const auto& uv : corners) {
    for (int k = 0; k < 3; ++k) {
      const float p = c[k] + uv[0] * u[k] + uv[1] * v[k];
      f.positions.push_back(p);
      f.normals.push_back(n[k]);
      lo[k] = std::min(lo[k], p);
      hi[k] = std::max(hi[k], p);
    }
    // The picture's top row (texture v = 0) at the far end of V, so that a
    // rectangle whose V points up shows its picture upright.
    f.texcoords.push_back(uv[0]);
    f.texcoords.push_back(1.0f - uv[1]);
  }
  for (int k = 0; k < 3; ++k) {
    f.box[k] = lo[k];
    f.box[3 + k] = hi[k];
  }
  f.texcoordSets = 1;
  f.polys = 2;
  // Clockwise seen from the side u x v faces: the renderer's front faces.
  f.indices = {0, 2, 1, 0, 3, 2};
  f.textures = {texture};
  return f;
}

std::vector<uint8_t> MakeRoomScene() {
  PlbSceneDesc scene;
  scene.root.name = "Room";
  PlbMeshDesc floor;
  floor.name = "Floor";
  // The mesh is copied into the domain, so its name must be set before this.
  scene.root.meshes.push_back(floor);
  std::vector<uint8_t> bytes;
  WritePlbScene(bytes, scene);
  return bytes;
}
