// The telekinesis claws are made with the entities at start-up and cannot
// be made without their meshes: a game started by a test needs stand-ins
// for the claw, its hand and its marker, and the two script classes they
// use, under its resource folder.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "PlbWriter.h"

namespace clawstandins {

inline void WriteFile(const std::string& root, const std::string& rel, const std::string& bytes) {
  const std::string path = root + "/" + rel;
  for (size_t slash = path.find('/', root.size() + 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
}

inline void WriteMesh(const std::string& root, const char* szRel, const char* szJoint) {
  PlbMeshDesc m;
  m.name = "StandIn";
  if (szJoint) {
    SkeletonDesc sk;
    sk.name = szJoint;
    SkeletonJointDesc j;
    j.name = szJoint;
    sk.joints.push_back(j);
    m.skeletons.push_back(sk);
  }
  const std::vector<uint8_t> bytes = MakeSingleMeshScene(m);
  WriteFile(root, szRel, std::string(bytes.begin(), bytes.end()));
}

// Writes the stand-ins under root (the folder the game reads through).
inline void Write(const std::string& root) {
  WriteMesh(root, "characters/GenericMover.plb", "ClawRoot");
  WriteMesh(root, "characters/CharacterProps/Zol_MeleeArmRt_2.plb", "meleeArmRtRootJ_1");
  WriteMesh(root, "GlobalModels/GO_GlobalObjects/TK_Arrow.plb", nullptr);
  for (const char* szClass : {"TKClaw", "dummy"}) {
    WriteFile(root, std::string("scripts/") + szClass + ".lua",
              std::string("function ") + szClass +
                  "()\n"
                  "  local o = CreateObject(nil)\n"
                  "  o.setState = function(self, s) APISetState(self, s) end\n"
                  "  return o\n"
                  "end\n");
  }
}

}  // namespace clawstandins
