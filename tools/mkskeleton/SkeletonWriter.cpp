/*
 * Turns a flat list of joints into nested binary records. WriteSkeleton first checks the order of
 * the list, then writes the header and lets PutJoint recurse from joint 0; MakeChainSkeleton
 * builds a simple input for it.
 */
#include "SkeletonWriter.h"

#include "TWUtil/ByteAppend.h"

namespace {

void PutJoint(std::vector<uint8_t>& out, const SkeletonDesc& d, int i, int version) {
  const SkeletonJointDesc& j = d.joints[i];
  AppendCountedText(out, j.name);
  for (float f : j.position) AppendLEFloat(out, f);
  for (float f : j.euler) AppendLEFloat(out, f);
  if (version > 294) AppendLE16(out, 0);
  std::vector<int> children;
  // Pre-order puts children after their parent, so the scan can start at i + 1.
  for (int k = i + 1; k < (int)d.joints.size(); ++k) {
    if (d.joints[k].parent == i) children.push_back(k);
  }
  AppendLE32(out, (uint32_t)children.size());
  for (int c : children) {
    // The override changes only the id written; the recursion still follows the real index.
    const int id = d.joints[c].idOverride >= 0 ? d.joints[c].idOverride : c;
    AppendLE16(out, (uint32_t)id);
    PutJoint(out, d, c, version);
  }
}

}  // namespace

bool WriteSkeleton(std::vector<uint8_t>& out, const SkeletonDesc& d, int version, std::string& error) {
  if (d.joints.empty() || d.joints[0].parent != -1) {
    error = "the first joint must be the root";
    return false;
  }
  // Pre-order: a joint's parent comes before it, and once a subtree is left
  // it is never entered again.
  std::vector<int> stack{0};
  // The stack holds the path from the root to the latest joint. Parents -1, 0, 0, 1 fail at joint
  // 3, because joint 1 was popped when joint 2 arrived.
  for (int i = 1; i < (int)d.joints.size(); ++i) {
    const int p = d.joints[i].parent;
    while (!stack.empty() && stack.back() != p) stack.pop_back();
    if (stack.empty()) {
      error = "joint " + std::to_string(i) + " is not in pre-order";
      return false;
    }
    stack.push_back(i);
  }
  // Nothing is appended before this point, so a rejected skeleton leaves out unchanged.
  AppendCountedText(out, d.name);
  AppendLE32(out, d.jointCountOverride >= 0 ? (uint32_t)d.jointCountOverride : (uint32_t)d.joints.size());
  AppendLE16(out, d.rootIndex);
  PutJoint(out, d, 0, version);
  return true;
}

SkeletonDesc MakeChainSkeleton(const std::string& name, int n) {
  SkeletonDesc d;
  d.name = name;
  for (int i = 0; i < n; ++i) {
    SkeletonJointDesc j;
    j.name = "J" + std::to_string(i);
    // Gives -1 for the first joint, which makes it the root.
    j.parent = i - 1;
    if (i > 0) j.position[0] = 1.0f;
    d.joints.push_back(j);
  }
  return d;
}
