// Writes the seed corpora of the scene-file and mesh-pack harnesses with
// the scene writer:  scene_seeds <corpus folder>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PlbWriter.h"
#include "PpfWriter.h"
#include "TWMath/tests/OctreeTestWriter.h"

namespace {

// Describes a small level, a damaged level, a single mesh and packs in memory, and turns them into
// bytes with the scene and pack writers. Most seeds begin with a lead byte that tells the harness
// how to read the rest; the mesh pack has none. Later seeds reuse earlier parts: the level's first
// mesh becomes the single scene and two pack entries, and the finished pack becomes the mesh
// section of the level pack. A failed save is counted and the rest are still written, with the
// count deciding the exit code.
PlbMeshDesc SceneSeedMesh(const std::string& name, bool geometry) {
  PlbMeshDesc m;
  m.name = name;
  if (geometry) {
    ModelFragDesc f;
    f.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    f.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    f.polys = 1;
    f.indices = {0, 1, 2};
    f.textures = {0};
    m.frags.push_back(f);
  }
  return m;
}

// Builds a tree of one node with eight entries. The first three, 0x400000 to 0x400002, carry the
// index of a leaf added in the same pass, and the other five hold 0x7FFFFF. The count of 3 passed
// on below must match the number of leaves.
std::vector<uint8_t> SceneSeedVisibility() {
  octreetest::TreeDesc t;
  t.half = 10;
  t.nodes.push_back({});
  for (uint32_t i = 0; i < 8; ++i) {
    t.nodes[0].push_back(i < 3 ? (0x400000u | i) : 0x7FFFFFu);
    if (i < 3) t.leaves.push_back({0, 0});
  }
  // The test holds for pairs whose sum is even: leaf 0 is paired with itself and leaf 2, while
  // leaf 1 is paired only with itself.
  return MakeVisibilityRecord(octreetest::CurrentLayout(t, false), 3,
                              [](unsigned i, unsigned j, void*) { return ((i + j) & 1) == 0; }, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: scene_seeds <corpus folder>\n");
    return 2;
  }
  mkdir(argv[1], 0755);
  const std::string plbDir = std::string(argv[1]) + "/plb_fuzzer";
  const std::string mpfDir = std::string(argv[1]) + "/mpf_fuzzer";
  const std::string ppfDir = std::string(argv[1]) + "/ppf_fuzzer";
  mkdir(plbDir.c_str(), 0755);
  mkdir(mpfDir.c_str(), 0755);
  mkdir(ppfDir.c_str(), 0755);

  // A level: textures, a root with meshes, a child domain, placements, a
  // reference read inline, and visibility data.
  PlbSceneDesc level;
  level.flags = 1;
  level.textures = {{"wall.tga", 0, 1}, {"glass.tga", 1, 0}};
  level.root.name = "Room";
  level.root.boxMax[0] = 10;
  level.root.meshes = {SceneSeedMesh("Floor", true), SceneSeedMesh("Door", false)};
  level.root.meshes[0].recordFlags = 2 | 4;
  level.root.meshes[0].lodCount = 3;
  // Three levels of detail take two distances, one for each change from a level to the next.
  level.root.meshes[0].lodDistances = {10, 20};
  level.root.meshes[0].skeletons = {MakeChainSkeleton("Rig", 3)};
  level.root.meshes[0].children = {SceneSeedMesh("Knob", false)};
  PlbAffectorDesc spin;
  spin.mode = 1;
  spin.keys = {1, 0, 0, 0, 30, 0, 180, 0};
  level.root.meshes[1].affectors = {spin};
  level.root.meshes[1].recordFlags = 1;
  level.root.meshes[1].scriptClass = "global.Door";
  level.root.initData = {{0x54534554, {1, 2, 3, 4}}};
  PlbPlacement door;
  door.name = "door";
  door.className = "global.Door";
  // Both values are indexes into the root's lists: mesh 1 is "Door", and data 0 is the single
  // initData record above.
  door.initialMesh = 1;
  door.initialData = 0;
  PlbPlacement gio;
  gio.name = "gio";
  gio.className = "global.props.GIO";
  gio.hasEditVars = true;
  gio.editVars = "value = 1";
  level.root.placements = {door, gio};
  // The extra scene is written directly behind the level in the same seed, which gives this
  // reference something to read.
  level.root.references = {"extra.plb"};
  level.root.children.resize(1);
  level.root.children[0].name = "Closet";
  level.root.children[0].meshes = {SceneSeedMesh("Shelf", true)};
  level.visibility = SceneSeedVisibility();
  PlbSceneDesc extra;
  extra.root.meshes = {SceneSeedMesh("Extra", false)};

  std::vector<uint8_t> seed = {2};
  WritePlbScene(seed, level);
  WritePlbScene(seed, extra);
  // SaveBytes returns true on success, so the negation adds one for each file that could not be
  // written.
  int failures = !SaveBytes(plbDir + "/level", seed);
  // A damaged level: a frozen placement without a class name, after one
  // that is made and one that is frozen.
  PlbSceneDesc nameless;
  nameless.root.meshes = {SceneSeedMesh("Rock", true)};
  // Copied from gio, so the edit variables come along, and classless inherits them in turn
  // together with the frozen flag.
  PlbPlacement frozen = gio;
  frozen.name = "frozen";
  frozen.className = "global.Door";
  frozen.flags = 2;
  PlbPlacement classless = frozen;
  classless.name = "classless";
  classless.className = "";
  nameless.root.placements = {door, frozen, classless};
  // The copied door still points at mesh 1 and data 0, but this scene has a single mesh and no
  // init data, so both indexes are cleared.
  nameless.root.placements[0].initialMesh = -1;
  nameless.root.placements[0].initialData = -1;
  std::vector<uint8_t> damaged = {2};
  WritePlbScene(damaged, nameless);
  failures += !SaveBytes(plbDir + "/classless", damaged);

  std::vector<uint8_t> single = {8 | 1};
  const std::vector<uint8_t> mesh = MakeSingleMeshScene(level.root.meshes[0]);
  single.insert(single.end(), mesh.begin(), mesh.end());
  failures += !SaveBytes(plbDir + "/single", single);

  std::vector<MpfEntry> entries(3);
  entries[0] = {"meshes/floor.plb", 2, mesh};
  // Same mesh as the entry before, under a name that differs only in letter case and slash
  // direction.
  entries[1] = {"Meshes\\Floor.plb", 2, mesh};
  entries[2] = {"meshes/extra.plb", 1, MakeSingleMeshScene(extra.root.meshes[0])};
  std::vector<uint8_t> pack;
  WriteMpf(pack, entries);
  failures += !SaveBytes(mpfDir + "/pack", pack);

  // Level packs: a common pack of empty sections, and a level's pack with
  // its meshes and its scene (the first byte picks a level pack).
  std::vector<uint8_t> common = {1};
  const std::vector<uint8_t> commonPack =
      MakeLevelPack(EmptyTextureSection(), EmptyMeshSection(), EmptyScriptSection(), {});
  common.insert(common.end(), commonPack.begin(), commonPack.end());
  failures += !SaveBytes(ppfDir + "/common", common);
  // Written afresh instead of reusing the first seed, which starts with a lead byte and has the
  // extra scene appended.
  std::vector<uint8_t> scene;
  WritePlbScene(scene, level);
  std::vector<uint8_t> levelPack = {0};
  const std::vector<uint8_t> levelBytes = MakeLevelPack(EmptyTextureSection(), pack, EmptyScriptSection(), scene);
  levelPack.insert(levelPack.end(), levelBytes.begin(), levelBytes.end());
  failures += !SaveBytes(ppfDir + "/level", levelPack);
  return failures ? 1 : 0;
}
