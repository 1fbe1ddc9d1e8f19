// Shared helpers of the scene tests: octrees and visibility records made
// with the writers, and memory streams that answer to a name.
#pragma once

#include <cstdint>
#include <vector>

#include "PlbWriter.h"
#include "TWMath/Octree.h"
#include "TWMath/tests/OctreeTestWriter.h"
#include "TWUtil/EStream.h"

namespace scenetest {

using octreetest::FullTree;

inline std::vector<uint8_t> OctreeBytes(const octreetest::TreeDesc& t) { return octreetest::CurrentLayout(t, false); }

// Holds the bytes of a NamedReader (a base, so that they exist before the
// reader that points at them).
struct ReaderBytes {
  explicit ReaderBytes(const std::vector<uint8_t>& b) : m_bytes(b) {}
  std::vector<uint8_t> m_bytes;
};

// A reader over its own copy of the bytes that carries a scene version and
// a name.
class NamedReader : private ReaderBytes, public EMemReader {
public:
  NamedReader(const std::vector<uint8_t>& bytes, const char* name, unsigned version = 0)
      : ReaderBytes(bytes), EMemReader(m_bytes.empty() ? nullptr : m_bytes.data(), (unsigned)m_bytes.size()), m_name(name) {
    SetVersion(version);
  }
  const char* GetName() override { return m_name; }

private:
  const char* m_name;
};

}  // namespace scenetest
