/*
 * Builds a pack image in memory and gathers what goes into it. ApfEntriesFromPackage mounts the
 * package, reads each animation and its optional side files into an ApfEntry, and unmounts it
 * again. WriteApf then writes a tag and the entry count and lets ApfEntryBytes parse each image
 * and append its section. The entries hold their own bytes, so writing needs no mounted package.
 */
#include "ApfWriter.h"

#include <cstring>

#include "TWUtil/ByteAppend.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/EPackageFile.h"

namespace {

void ApfPutString(std::vector<uint8_t>& out, const std::string& s) {
  // The length counts the closing zero: "walk.jan" is written as 9, eight letters and the zero.
  AppendLE16(out, (uint32_t)s.size() + 1);
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

bool ApfEntryBytes(const ApfEntry& e, std::vector<uint8_t>& out, std::string& error) {
  const std::vector<uint8_t>& j = e.jan;
  if (j.size() < 8 || GetLE32(j.data()) != 0x504A4158) {
    error = e.name + ": not an animation file";
    return false;
  }
  const uint32_t version = GetLE32(j.data() + 4);
  // A header size of 0 stands for a version not handled here; the check below also makes sure the
  // root name's length word can be read.
  const size_t headerSize = version == 201 ? 18 : version == 200 ? 80 : 0;
  if (!headerSize || j.size() < headerSize + 4) {
    error = e.name + ": unsupported or short animation file";
    return false;
  }
  const uint32_t mode = (version == 201 ? GetLE16(j.data() + 8) : GetLE32(j.data() + 76)) & 3;
  size_t p = headerSize;
  const uint32_t nameLen = GetLE32(j.data() + p);
  p += 4;
  // Comparing with the bytes left, not adding to p, cannot wrap on a huge length. The zero
  // required at the end keeps the string constructor below inside the image.
  if (nameLen == 0 || nameLen > j.size() - p || j[p + nameLen - 1] != 0) {
    error = e.name + ": bad root joint name";
    return false;
  }
  const std::string root(reinterpret_cast<const char*>(j.data() + p));
  p += nameLen;

  AppendLE32(out, 0x41535442);
  ApfPutString(out, e.name);
  AppendLE32(out, e.offset);
  AppendLE32(out, e.size);
  ApfPutString(out, root);
  out.insert(out.end(), j.begin(), j.begin() + headerSize);
  if (mode == 1 || mode == 2) {
    if (version != 201) {
      error = e.name + ": a translating animation must be version 201";
      return false;
    }
    // The root's first position channel.
    if (j.size() - p < 2) {
      error = e.name + ": short joint record";
      return false;
    }
    uint32_t channels = GetLE16(j.data() + p);
    p += 2;
    bool found = false;
    for (uint32_t c = 0; c < channels && !found; ++c) {
      if (j.size() - p < 4) break;
      const uint32_t kind = GetLE16(j.data() + p), keys = GetLE16(j.data() + p + 2);
      // A key is a 2-byte time and its value: four floats make 18 bytes, a 6-byte packed rotation
      // 8, three floats 14.
      const size_t keySize = kind == 1 ? 18 : kind == 3 ? 8 : 14;
      // Dividing the bytes left avoids an overflowing product: 30 bytes after the channel header
      // hold at most two 14-byte keys.
      if (kind > 3 || (j.size() - p - 4) / keySize < keys) break;
      if (kind == 0) {
        // The channel is copied whole, with its kind and key count, so two keys take 4 + 28 = 32
        // bytes.
        out.insert(out.end(), j.begin() + p, j.begin() + p + 4 + keys * keySize);
        found = true;
      }
      p += 4 + keys * keySize;
    }
    if (!found) {
      error = e.name + ": a translating animation without root position keys";
      return false;
    }
  }
  if (e.hasEvent) {
    AppendLE32(out, 0x65766E74);
    AppendLE32(out, (uint32_t)e.event.size());
    out.insert(out.end(), e.event.begin(), e.event.end());
  }
  if (e.hasBlend) {
    AppendLE32(out, 0x626C6E64);
    AppendLE32(out, (uint32_t)e.blend.size());
    out.insert(out.end(), e.blend.begin(), e.blend.end());
  }
  AppendLE32(out, 0x656E645F);
  return true;
}

bool ApfReadEntry(EPackageFile::Directory* d, const std::string& name, uint32_t* offset, uint32_t* size,
                  std::vector<uint8_t>& bytes) {
  EPackageFile::FileEntry* f = EPackageFile::FindFileEntry(d, name.c_str());
  if (!f) return false;
  bytes.resize(f->size);
  // An empty file counts as read; a short read gives the same false as a missing name.
  if (f->size && EPackageFile::ReadSync(d, f, 0, bytes.data(), f->size) != (int)f->size) return false;
  if (offset) *offset = f->dataOffset;
  if (size) *size = f->size;
  return true;
}

}  // namespace

bool WriteApf(const std::vector<ApfEntry>& entries, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  AppendLE32(out, 0x4150414B);
  AppendLE32(out, (uint32_t)entries.size());
  for (const ApfEntry& e : entries) {
    if (!ApfEntryBytes(e, out, error)) return false;
  }
  return true;
}

bool ApfEntriesFromPackage(const char* packagePath, const std::vector<std::string>& names,
                           std::vector<ApfEntry>& entries, std::string& error) {
  EPackageFile::Directory* d = EPackageFile::Mount(packagePath);
  if (!d) {
    error = std::string("cannot open package ") + packagePath;
    return false;
  }
  bool ok = true;
  for (const std::string& name : names) {
    ApfEntry e;
    e.name = name;
    if (!ApfReadEntry(d, name, &e.offset, &e.size, e.jan)) {
      error = name + ": not in the package";
      ok = false;
      break;
    }
    if (name.size() > 2) {
      // Cuts the three-letter extension but keeps the dot: "anims/walk.jan" gives "anims/walk."
      // and then "anims/walk.eve".
      const std::string stem = name.substr(0, name.size() - 3);
      e.hasEvent = ApfReadEntry(d, stem + "eve", nullptr, nullptr, e.event);
      e.hasBlend = ApfReadEntry(d, stem + "pba", nullptr, nullptr, e.blend);
    }
    entries.push_back(e);
  }
  // The loop breaks instead of returning so that the package is unmounted after a failure too.
  EPackageFile::Unmount(d);
  return ok;
}
