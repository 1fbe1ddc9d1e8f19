/*
 * Converts a text description into an animation image in two steps that share a JanAnim.
 * ParseJanText fills it line by line, keeping joints as a flat list with depths and adding each
 * channel to the latest joint. WriteJan counts the channels for the header, then JanPutJoint walks
 * the list recursively and writes the joints as a tree.
 */
#include "JanWriter.h"

#include <sstream>

#include "TWMath/Quaternion.h"
#include "TWUtil/ByteAppend.h"
#include "TWUtil/ByteOrder.h"

namespace {

// A packed rotation also has four values in the text; only its stored form is smaller.
int JanValueCount(int kind) { return (kind == 1 || kind == 3) ? 4 : 3; }

int JanKind(const std::string& word) {
  if (word == "pos") return 0;
  if (word == "rot") return 1;
  if (word == "scale") return 2;
  if (word == "rotcomp") return 3;
  return -1;
}

// Kind 3 packs the quaternion into a 32-bit and a 16-bit word, 6 bytes instead of 16.
void JanPutValue(std::vector<uint8_t>& out, int kind, const JanKey& k) {
  if (kind == 3) {
    ECompQuat q;
    q.Set(EQuat(k.v[0], k.v[1], k.v[2], k.v[3]));
    AppendLE32(out, q.GetWord32());
    AppendLE16(out, q.GetWord16());
    return;
  }
  for (int i = 0; i < JanValueCount(kind); ++i) AppendLEFloat(out, k.v[i]);
}

// Writes joint i and everything below it. On success i has moved to the first joint after that
// subtree, which is how the caller finds the next sibling.
bool JanPutJoint(const JanAnim& anim, size_t& i, std::vector<uint8_t>& out, std::string& error) {
  const JanJoint& j = anim.joints[i];
  AppendLE32(out, (uint32_t)j.name.size() + 1);
  out.insert(out.end(), j.name.begin(), j.name.end());
  out.push_back(0);
  AppendLE16(out, (uint32_t)j.channels.size());
  for (const JanChannel& c : j.channels) {
    AppendLE16(out, (uint32_t)c.kind);
    if (c.constant) {
      if (anim.version != 200) {
        error = "constant channels exist only in version 200";
        return false;
      }
      // A key count of 0 marks a constant channel: one value follows, without a time.
      AppendLE16(out, 0);
      JanPutValue(out, c.kind, c.keys.at(0));
      continue;
    }
    if (c.keys.empty() || c.keys.size() > 0xffff) {
      error = "a channel needs 1 to 65535 keys";
      return false;
    }
    AppendLE16(out, (uint32_t)c.keys.size());
    for (const JanKey& k : c.keys) {
      if (anim.version == 200) AppendLE32(out, k.time);
      else AppendLE16(out, k.time);
      JanPutValue(out, c.kind, k);
    }
  }
  std::vector<size_t> children;
  // The subtree ends at the first joint no deeper than this one. For depths 0 1 2 1 the root's
  // children are joints 1 and 3. They are collected first because their count is written ahead of
  // them.
  for (size_t n = i + 1; n < anim.joints.size() && anim.joints[n].depth > j.depth; ++n) {
    if (anim.joints[n].depth == j.depth + 1) children.push_back(n);
  }
  AppendLE16(out, (uint32_t)children.size());
  size_t next = i + 1;
  for (size_t c = 0; c < children.size(); ++c) {
    // Depths 0 2 1 fail here: the root's only child is joint 2, but joint 1 comes next and would
    // be lost.
    if (next != children[c]) {
      error = "joint depths skip a level";
      return false;
    }
    if (!JanPutJoint(anim, next, out, error)) return false;
  }
  i = next;
  return true;
}

}  // namespace

bool ParseJanText(const std::string& text, JanAnim& anim, std::string& error) {
  anim = JanAnim();
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(lines, line)) {
    ++lineNo;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    // Colons and commas become blanks, so they can be used freely as separators.
    for (char& c : line) {
      if (c == ':' || c == ',') c = ' ';
    }
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    bool ok = true;
    if (word == "version") ok = static_cast<bool>(in >> anim.version) && (anim.version == 200 || anim.version == 201);
    else if (word == "mode") ok = static_cast<bool>(in >> anim.mode);
    else if (word == "flags") ok = static_cast<bool>(in >> anim.flags);
    else if (word == "length") ok = static_cast<bool>(in >> anim.length);
    else if (word == "joint") {
      JanJoint j;
      ok = static_cast<bool>(in >> j.name >> j.depth);
      anim.joints.push_back(j);
    } else {
      JanChannel c;
      if (word == "const") {
        c.constant = true;
        in >> word;
      }
      c.kind = JanKind(word);
      // A channel belongs to the joint line before it, so one that comes before any joint is
      // refused.
      ok = c.kind >= 0 && !anim.joints.empty();
      if (ok && c.constant) {
        JanKey k;
        for (int v = 0; v < JanValueCount(c.kind) && ok; ++v) ok = static_cast<bool>(in >> k.v[v]);
        c.keys.push_back(k);
      } else if (ok) {
        long t = 0;
        // A line holds any number of keys, each a time and its 3 or 4 values; a key cut short, or
        // no key, fails the line.
        while (ok && in >> t) {
          JanKey k;
          k.time = (uint32_t)t;
          for (int v = 0; v < JanValueCount(c.kind) && ok; ++v) ok = static_cast<bool>(in >> k.v[v]);
          c.keys.push_back(k);
        }
        ok = ok && !c.keys.empty();
      }
      if (ok) anim.joints.back().channels.push_back(c);
    }
    if (!ok) {
      error = "line " + std::to_string(lineNo) + ": cannot read '" + line + "'";
      return false;
    }
  }
  if (anim.joints.empty()) {
    error = "no joints";
    return false;
  }
  return true;
}

bool WriteJan(const JanAnim& anim, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (anim.joints.empty() || anim.joints.size() > 255 || anim.joints[0].depth != 0) {
    error = "1 to 255 joints, the first at depth 0";
    return false;
  }
  uint32_t counts[3] = {0, 0, 0}, nulls[3] = {0, 0, 0};
  for (const JanJoint& j : anim.joints) {
    for (const JanChannel& c : j.channels) {
      // Both rotation kinds share the middle count: one "rot" and one "rotcomp" channel give 2.
      ++counts[c.kind == 0 ? 0 : c.kind == 2 ? 2 : 1];
      // nulls has no slot for kind 3, so constant packed rotations are left out of it.
      if (c.constant && c.kind < 3) ++nulls[c.kind];
    }
  }
  // Version 201 stores each count in one byte; the limit is applied to version 200 as well.
  if (counts[0] > 255 || counts[1] > 255 || counts[2] > 255) {
    error = "more than 255 channels of a kind";
    return false;
  }
  AppendLE32(out, 0x504A4158);
  AppendLE32(out, (uint32_t)anim.version);
  // This header is 18 bytes with the tag and version, the other 80; ApfWriter.cpp relies on both
  // sizes.
  if (anim.version == 201) {
    AppendLE16(out, (uint32_t)anim.mode);
    AppendLE16(out, (uint32_t)anim.length);
    out.push_back((uint8_t)anim.flags);
    out.push_back((uint8_t)anim.joints.size());
    for (uint32_t c : counts) out.push_back((uint8_t)c);
    out.push_back(0);
  } else {
    out.insert(out.end(), 28, 0);
    AppendLE32(out, (uint32_t)anim.joints.size());
    for (uint32_t c : counts) AppendLE32(out, c);
    out.insert(out.end(), 12, 0);
    for (uint32_t n : nulls) AppendLE32(out, n);
    // Mode and flags share one word here, and the length is not written in this version.
    AppendLE32(out, (uint32_t)(anim.mode | anim.flags));
  }
  size_t i = 0;
  if (!JanPutJoint(anim, i, out, error)) return false;
  // A second joint at depth 0 ends the root's subtree early and is caught here, as are depths 0 2,
  // where the root finds no child.
  if (i != anim.joints.size()) {
    error = "joints after the root's tree";
    return false;
  }
  return true;
}
