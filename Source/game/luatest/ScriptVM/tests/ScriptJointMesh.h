// A mesh with named joints for the natives that reach bones: the skeleton
// "Body" (rootJ_1 at the origin, handJEndLf_2 at 10 along x, headJEnd_1 at
// 20 along y, spineJC_1 at 5 along y) and, with bRig, the helmet and pack
// skeletons "hatRoot_1" and "PackRootJ_1" of one joint each.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlbWriter.h"
#include "SkeletonWriter.h"
#include "TWUtil/EStream.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Skeleton.h"

inline void AddTestSkeleton(EMesh* pMesh, const SkeletonDesc& d) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteSkeleton(bytes, d, 318, error)) << error;
  ESkeleton* s = new ESkeleton;
  EMemReader reader(bytes.data(), (unsigned)bytes.size());
  ASSERT_TRUE(s->Read(reader, 318));
  pMesh->AddSkeleton(s);
  s->Transform();
}

inline EMesh* MakeJointMesh(bool bRig) {
  EMesh* m = new EMesh;
  m->SetScale(EVec3(1, 1, 1));
  SkeletonDesc body;
  body.name = "Body";
  const struct {
    const char* name;
    float x, y;
  } joints[] = {{"rootJ_1", 0, 0}, {"handJEndLf_2", 10, 0}, {"headJEnd_1", 0, 20}, {"spineJC_1", 0, 5}};
  for (const auto& j : joints) {
    SkeletonJointDesc jd;
    jd.name = j.name;
    jd.position[0] = j.x;
    jd.position[1] = j.y;
    jd.parent = body.joints.empty() ? -1 : 0;
    body.joints.push_back(jd);
  }
  AddTestSkeleton(m, body);
  if (bRig) {
    for (const char* szName : {"hatRoot_1", "PackRootJ_1"}) {
      SkeletonDesc rig;
      rig.name = szName;
      SkeletonJointDesc jd;
      jd.name = std::string(szName) + "J";
      rig.joints.push_back(jd);
      AddTestSkeleton(m, rig);
    }
  }
  return m;
}

// A scene mesh description named szName; with a joint name, it holds one
// skeleton "<joint>Skel" of that one joint.
inline PlbMeshDesc MeshWithJoint(const char* szName, const char* szJoint) {
  PlbMeshDesc m;
  m.name = szName;
  if (szJoint) {
    SkeletonDesc sk;
    sk.name = std::string(szJoint) + "Skel";
    SkeletonJointDesc root;
    root.name = szJoint;
    sk.joints.push_back(root);
    m.skeletons.push_back(sk);
  }
  return m;
}
