// Hand-built level geometry for the physics suites: quads given by centre,
// facing normal and two half extents, kept as the polygons of a collision
// tree, and a reader over the written tree that answers to a name.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "CollisionTreeWriter.h"
#include "TWMath/Vector.h"
#include "TWUtil/EStream.h"
#include "VERirezo/CollisionTree.h"

namespace quadgeometry {

struct QuadGeometry {
  std::vector<EVec3> v;
  std::vector<collisionwriter::Poly> p;
  void Quad(const EVec3& c, const EVec3& n, EVec3 u, EVec3 w, uint32_t flags = kSurfacePhysical) {
    if (w.Cross(u).Dot(n) < 0.0f) std::swap(u, w);
    const uint32_t b = (uint32_t)v.size();
    v.push_back(c - u - w);
    v.push_back(c + u - w);
    v.push_back(c + u + w);
    v.push_back(c - u + w);
    collisionwriter::Poly t0, t1;
    t0.v[0] = b;
    t0.v[1] = b + 1;
    t0.v[2] = b + 3;
    t0.flags = flags;
    t1.v[0] = b + 1;
    t1.v[1] = b + 2;
    t1.v[2] = b + 3;
    t1.flags = flags;
    p.push_back(t0);
    p.push_back(t1);
  }
};

class NamedTreeReader : public EMemReader {
public:
  NamedTreeReader(const std::vector<uint8_t>& b, unsigned version, const char* szName)
      : EMemReader(b.data(), (unsigned)b.size()), m_szName(szName) {
    SetVersion(version);
  }
  const char* GetName() override { return m_szName; }

private:
  const char* m_szName;
};

}  // namespace quadgeometry
