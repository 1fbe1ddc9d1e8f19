// mkplb: writes a scene file (".plb") from a short text description.
//
//   version 318                  scene version (default 318)
//   texture NAME [A [B]]         a texture of the table (A 0, B 1 by default)
//   domain NAME [MINx MINy MINz MAXx MAXy MAXz]   the root, or a child of the
//   ...                                           current domain, up to "end"
//   mesh NAME [X Y Z]            a mesh of the current domain, or a child of
//   ...                          the current mesh, up to "end"
//     frag TEXTURE               a one-triangle fragment with that texture
//     quad TEXTURE X Y Z UX UY UZ VX VY VZ [TU TV]   a rectangle fragment:
//                                corner, and the two edges from it (the
//                                picture's width along U, its height up V,
//                                its top row at the end of V; the front
//                                faces U x V), the picture repeated TU times
//                                along U and TV times along V (1 1 default)
//     box TEXTURE X0 Y0 Z0 X1 Y1 Z1   six rectangles round the box between
//                                the two corners, facing out
//     sphere TEXTURE X Y Z R [N]  a ball of radius R round the point, facing
//                                out, smooth (each normal points from the
//                                centre), N meridians (24 by default, 8 to
//                                64) and N / 2 bands; the picture wraps once
//                                round it, its top row at the top
//     bind JOINT [JOINT2 WEIGHT]   rectangles and boxes after it are skinned:
//                                every vertex follows the joint (of any
//                                skeleton of the mesh, declared before), or
//                                WEIGHT of the first and the rest of the
//                                second; "bind -" ends the skinning
//     light TYPE R G B X Y Z [DX DY DZ]   a light of the mesh: 2 point,
//                                3 directional (shining along D), with
//                                its colour and position
//     class CLASS [VARS...]      the mesh stands for an entity of the class
//     lod D1 D2 ...              levels of detail switching at the distances
//     solid X Y Z UX UY UZ VX VY VZ [FLAGS]   a rectangle of the mesh's
//                                collision tree, in the mesh's frame: corner
//                                and edges as for quad, solid on the front
//                                (U x V); surface flags 0x400 (physical) by
//                                default
//     trigger NAME X0 Y0 Z0 X1 Y1 Z1   a trigger volume of the mesh: the box
//                                between the two corners, in the mesh's
//                                frame
//     skeleton NAME              a skeleton of the mesh; its joints follow
//     joint NAME PARENT X Y Z    a joint of the last skeleton, placed from
//                                its parent ("-" for the root, which comes
//                                first); a joint's children follow it
//   place NAME CLASS [FLAGS [MESH [X Y Z]]]   a placed object
//   vars TEXT...                 editor variables of the last placed object
//   ref FILE                     a runtime reference of the current domain
//
// Lines starting with '#' and empty lines are skipped.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CollisionTreeWriter.h"
#include "LightWriter.h"
#include "PlbWriter.h"
#include "TriggerWriter.h"

namespace {

ModelFragDesc TriangleFrag(uint32_t texture) {
  ModelFragDesc f;
  f.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  f.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  f.texcoordSets = 1;
  f.texcoords = {0, 0, 1, 0, 0, 1};
  f.polys = 1;
  // Front faces are clockwise seen from the front, which the normal faces.
  f.indices = {0, 2, 1};
  f.textures = {texture};
  return f;
}

// The collision triangles of one mesh, written as its tree when the mesh
// ends.
struct MeshSolids {
  std::vector<EVec3> verts;
  std::vector<collisionwriter::Poly> polys;
};

// Two triangles over the rectangle, solid on the side U x V faces (the
// tree's front faces run clockwise seen from the front).
void AddSolid(MeshSolids& s, const float c[3], const float u[3], const float v[3], uint32_t flags) {
  const uint32_t b = (uint32_t)s.verts.size();
  const EVec3 C(c[0], c[1], c[2]), U(u[0], u[1], u[2]), V(v[0], v[1], v[2]);
  s.verts.push_back(C);
  s.verts.push_back(C + U);
  s.verts.push_back(C + U + V);
  s.verts.push_back(C + V);
  // On a rectangle that rises, each triangle's first edge runs along the
  // rectangle's edge that is nearer level, so that the top edge the
  // player's physics reads off either triangle (its first edge, moved up to
  // the third corner when that lies above) is the rectangle's top edge,
  // never the diagonal. A level rectangle has no top and keeps the plain
  // split. The winding stays: solid on the front.
  const float fRiseU = std::fabs(U.y), fRiseV = std::fabs(V.y);
  const uint32_t level[2][3] = {{b, b + 3, b + 1}, {b + 1, b + 3, b + 2}};
  const uint32_t riseU[2][3] = {{b, b + 3, b + 1}, {b + 2, b + 1, b + 3}};
  const uint32_t riseV[2][3] = {{b + 1, b, b + 3}, {b + 3, b + 2, b + 1}};
  const auto& tris = fRiseU > fRiseV ? riseU : (fRiseV > fRiseU ? riseV : level);
  for (const auto& t : tris) {
    collisionwriter::Poly p;
    for (int k = 0; k < 3; ++k) p.v[k] = t[k];
    p.flags = flags;
    s.polys.push_back(p);
  }
}

// The skinning of the rectangles that follow a "bind" line: no palette for
// none.
struct Binding {
  std::vector<uint16_t> palette;
  float weight = 1.0f;
};

// The id of a joint of the mesh's skeletons (skeleton number in bits 12-15,
// joint number below); -1 when there is no such joint.
int JointId(const PlbMeshDesc& m, const std::string& name) {
  for (size_t s = 0; s < m.skeletons.size(); ++s)
    for (size_t j = 0; j < m.skeletons[s].joints.size(); ++j)
      if (m.skeletons[s].joints[j].name == name) return (int)((s << 12) | j);
  return -1;
}

// Adds a rectangle fragment to the mesh, skinned as bound, and grows the
// mesh's box over it.
void AddQuad(PlbMeshDesc& m, const Binding& bind, uint32_t tex, const float c[3], const float u[3],
             const float v[3], float tileU, float tileV) {
  ModelFragDesc f = PlbQuadFrag(tex, c, u, v);
  for (size_t i = 0; i + 1 < f.texcoords.size(); i += 2) {
    f.texcoords[i] *= tileU;
    f.texcoords[i + 1] *= tileV;
  }
  if (!bind.palette.empty()) {
    // Each vertex blends palette entry 0 (by the weight) with entry 1, or
    // follows entry 0 alone.
    f.materialFlags |= 0x04;
    f.palette = bind.palette;
    f.influences = (uint16_t)bind.palette.size();
    const uint32_t word = bind.palette.size() > 1 ? (0u << 16 | 1u << 8) : 0u;
    f.skinWeights.assign(f.positions.size() / 3, ModelFragSkinWeight{word, bind.weight, 1.0f - bind.weight});
  }
  m.frags.push_back(f);
  const float* box = m.frags.back().box;
  for (int k = 0; k < 3; ++k) {
    const bool first = m.frags.size() == 1;
    m.boxMin[k] = first ? box[k] : std::min(m.boxMin[k], box[k]);
    m.boxMax[k] = first ? box[3 + k] : std::max(m.boxMax[k], box[3 + k]);
  }
}

// The six outward faces of the box between corners a and b.
void AddBox(PlbMeshDesc& m, const Binding& bind, uint32_t tex, const float a[3], const float b[3]) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  const float faces[6][9] = {
      {a[0], a[1], b[2], dx, 0, 0, 0, dy, 0},    // front (+z)
      {b[0], a[1], a[2], -dx, 0, 0, 0, dy, 0},   // back (-z)
      {b[0], a[1], b[2], 0, 0, -dz, 0, dy, 0},   // +x
      {a[0], a[1], a[2], 0, 0, dz, 0, dy, 0},    // -x
      {a[0], b[1], b[2], dx, 0, 0, 0, 0, -dz},   // top
      {a[0], a[1], a[2], dx, 0, 0, 0, 0, dz},    // bottom
  };
  for (const auto& f : faces) AddQuad(m, bind, tex, f, f + 3, f + 6, 1.0f, 1.0f);
}

// A ball of radius r round c in one fragment: n meridians and n / 2 bands
// of latitude; each vertex's normal points out from the centre.
void AddSphere(PlbMeshDesc& m, uint32_t tex, const float c[3], float r, int n) {
  const int bands = n / 2;
  const float kPi = 3.14159265f;
  ModelFragDesc f;
  for (int i = 0; i <= bands; ++i) {
    const float phi = kPi * (float)i / (float)bands;  // 0 at the top
    for (int j = 0; j <= n; ++j) {
      const float theta = 2.0f * kPi * (float)j / (float)n;
      const float d[3] = {std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
      for (int k = 0; k < 3; ++k) {
        f.positions.push_back(c[k] + r * d[k]);
        f.normals.push_back(d[k]);
      }
      f.texcoords.push_back((float)j / (float)n);
      f.texcoords.push_back((float)i / (float)bands);
    }
  }
  // Along a band j turns one way and i runs down: their cross product
  // points out, so (a, d, b) and (a, c, d) run clockwise seen from outside,
  // as the renderer's front faces do. The poles' flat triangles are left out.
  const int row = n + 1;
  for (int i = 0; i < bands; ++i)
    for (int j = 0; j < n; ++j) {
      const uint16_t a = (uint16_t)(i * row + j), b = (uint16_t)(a + 1), cc = (uint16_t)(a + row),
                     d = (uint16_t)(cc + 1);
      if (i != 0) f.indices.insert(f.indices.end(), {a, d, b});
      if (i != bands - 1) f.indices.insert(f.indices.end(), {a, cc, d});
    }
  f.polys = (uint32_t)(f.indices.size() / 3);
  f.texcoordSets = 1;
  f.textures = {tex};
  for (int k = 0; k < 3; ++k) {
    f.box[k] = c[k] - r;
    f.box[3 + k] = c[k] + r;
  }
  const bool first = m.frags.empty();
  m.frags.push_back(f);
  for (int k = 0; k < 3; ++k) {
    m.boxMin[k] = first ? f.box[k] : std::min(m.boxMin[k], f.box[k]);
    m.boxMax[k] = first ? f.box[3 + k] : std::max(m.boxMax[k], f.box[3 + k]);
  }
}

std::string RestOfLine(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  const size_t start = rest.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : rest.substr(start);
}

bool Parse(std::istream& input, PlbSceneDesc& scene, std::string& error) {
  std::vector<PlbDomainDesc*> domains;
  std::vector<PlbMeshDesc*> meshes;  // open meshes, innermost last
  std::vector<char> open;            // 'd' or 'm' per open block
  std::vector<MeshSolids> solids;    // per open mesh
  std::vector<Binding> binds;        // per open mesh
  bool haveRoot = false;
  std::string line;
  int lineNo = 0;
  while (std::getline(input, line)) {
    ++lineNo;
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd) || cmd[0] == '#') continue;
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    if (cmd == "version") {
      if (!(in >> scene.version)) return fail("version needs a number");
    } else if (cmd == "texture") {
      PlbTexture t;
      int a = 0, b = 1;
      if (!(in >> t.name)) return fail("texture needs a name");
      in >> a >> b;
      t.a = (uint8_t)a;
      t.b = (uint8_t)b;
      scene.textures.push_back(t);
    } else if (cmd == "domain") {
      if (!meshes.empty()) return fail("domain inside a mesh");
      PlbDomainDesc* d;
      if (!haveRoot) {
        d = &scene.root;
        haveRoot = true;
      } else if (domains.empty()) {
        return fail("only one root domain");
      } else {
        domains.back()->children.emplace_back();
        d = &domains.back()->children.back();
      }
      if (!(in >> d->name)) return fail("domain needs a name");
      if (d->name == "-") d->name.clear();
      for (int i = 0; i < 3; ++i) in >> d->boxMin[i];
      for (int i = 0; i < 3; ++i) in >> d->boxMax[i];
      domains.push_back(d);
      open.push_back('d');
    } else if (cmd == "mesh") {
      PlbMeshDesc* m;
      if (!meshes.empty()) {
        meshes.back()->children.emplace_back();
        m = &meshes.back()->children.back();
      } else if (!domains.empty()) {
        domains.back()->meshes.emplace_back();
        m = &domains.back()->meshes.back();
      } else {
        return fail("mesh outside a domain");
      }
      if (!(in >> m->name)) return fail("mesh needs a name");
      for (int i = 0; i < 3; ++i) in >> m->position[i];
      meshes.push_back(m);
      solids.emplace_back();
      binds.emplace_back();
      open.push_back('m');
    } else if (cmd == "end") {
      if (open.empty()) return fail("end without a block");
      if (open.back() == 'm') {
        PlbMeshDesc& m = *meshes.back();
        for (const SkeletonDesc& sk : m.skeletons)
          if (sk.joints.empty()) return fail("skeleton " + sk.name + " has no joints");
        if (!solids.back().polys.empty())
          m.collisionTree = collisionwriter::WriteCollisionTree(solids.back().verts, solids.back().polys, scene.version);
        meshes.pop_back();
        solids.pop_back();
        binds.pop_back();
      } else {
        domains.pop_back();
      }
      open.pop_back();
    } else if (cmd == "light") {
      if (meshes.empty()) return fail("light outside a mesh");
      LightRecordDesc light;
      if (!(in >> light.type >> light.colour[0] >> light.colour[1] >> light.colour[2] >> light.position[0] >>
            light.position[1] >> light.position[2]) ||
          (light.type != 2 && light.type != 3))
        return fail("light needs a type (2 or 3), a colour and a position");
      if (light.type == 3 && !(in >> light.direction[0] >> light.direction[1] >> light.direction[2]))
        return fail("a directional light needs a direction");
      light.name = meshes.back()->name + "Light" + std::to_string(meshes.back()->lights.size());
      std::vector<uint8_t> record;
      WriteLightRecord(record, light, true);
      meshes.back()->lights.push_back(record);
    } else if (cmd == "frag" || cmd == "quad" || cmd == "box" || cmd == "sphere" || cmd == "bind" || cmd == "class" ||
               cmd == "lod") {
      if (meshes.empty()) return fail(cmd + " outside a mesh");
      PlbMeshDesc& m = *meshes.back();
      if (cmd == "frag") {
        uint32_t tex = 0;
        if (!(in >> tex) || tex >= scene.textures.size()) return fail("frag needs a texture of the table");
        m.frags.push_back(TriangleFrag(tex));
      } else if (cmd == "quad") {
        uint32_t tex = 0;
        float c[3], u[3], v[3];
        if (!(in >> tex) || tex >= scene.textures.size()) return fail("quad needs a texture of the table");
        if (!(in >> c[0] >> c[1] >> c[2] >> u[0] >> u[1] >> u[2] >> v[0] >> v[1] >> v[2]))
          return fail("quad needs a corner and two edges");
        float tile[2] = {1.0f, 1.0f};
        std::string rest;
        if (in >> rest) {
          std::istringstream tiles(rest + " " + RestOfLine(in));
          std::string extra;
          if (!(tiles >> tile[0] >> tile[1]) || tile[0] <= 0 || tile[1] <= 0 || (tiles >> extra))
            return fail("quad's repeats are two numbers above 0");
        }
        AddQuad(m, binds.back(), tex, c, u, v, tile[0], tile[1]);
      } else if (cmd == "box") {
        uint32_t tex = 0;
        float a[3], b[3];
        if (!(in >> tex) || tex >= scene.textures.size()) return fail("box needs a texture of the table");
        if (!(in >> a[0] >> a[1] >> a[2] >> b[0] >> b[1] >> b[2]) || a[0] >= b[0] || a[1] >= b[1] || a[2] >= b[2])
          return fail("box needs its lowest and its highest corner");
        AddBox(m, binds.back(), tex, a, b);
      } else if (cmd == "sphere") {
        uint32_t tex = 0;
        float c[3], r = 0.0f;
        if (!(in >> tex) || tex >= scene.textures.size()) return fail("sphere needs a texture of the table");
        if (!(in >> c[0] >> c[1] >> c[2] >> r) || !(r > 0.0f)) return fail("sphere needs a centre and a radius above 0");
        int n = 24;
        std::string rest;
        if (in >> rest) {
          std::istringstream count(rest + " " + RestOfLine(in));
          std::string extra;
          if (!(count >> n) || n < 8 || n > 64 || (count >> extra)) return fail("sphere's meridians are 8 to 64");
        }
        AddSphere(m, tex, c, r, n);
      } else if (cmd == "bind") {
        std::string first, second;
        if (!(in >> first)) return fail("bind needs a joint, or -");
        Binding bind;
        if (first != "-") {
          const int a = JointId(m, first);
          if (a < 0) return fail("bind: no joint " + first + " in the mesh's skeletons");
          bind.palette.push_back((uint16_t)a);
          if (in >> second) {
            const int b = JointId(m, second);
            if (b < 0) return fail("bind: no joint " + second + " in the mesh's skeletons");
            if (!(in >> bind.weight) || bind.weight < 0.0f || bind.weight > 1.0f)
              return fail("bind: the weight of " + first + " is a number from 0 to 1");
            bind.palette.push_back((uint16_t)b);
          }
        }
        binds.back() = bind;
      } else if (cmd == "class") {
        if (!(in >> m.scriptClass)) return fail("class needs a name");
        m.editVars = RestOfLine(in);
        m.recordFlags |= 1;
      } else {
        float d;
        while (in >> d) m.lodDistances.push_back(d);
        m.lodCount = (uint8_t)(m.lodDistances.size() + 1);
        m.recordFlags |= 2;
      }
    } else if (cmd == "solid") {
      if (meshes.empty()) return fail("solid outside a mesh");
      float c[3], u[3], v[3];
      if (!(in >> c[0] >> c[1] >> c[2] >> u[0] >> u[1] >> u[2] >> v[0] >> v[1] >> v[2]))
        return fail("solid needs a corner and two edges");
      std::string flagText;
      uint32_t flags = 0x400;
      if (in >> flagText) {
        char* end = nullptr;
        flags = (uint32_t)strtoul(flagText.c_str(), &end, 0);
        if (*end) return fail("solid's surface flags are a number");
      }
      AddSolid(solids.back(), c, u, v, flags);
    } else if (cmd == "trigger") {
      if (meshes.empty()) return fail("trigger outside a mesh");
      TriggerRecordDesc t;
      float a[3], b[3];
      if (!(in >> t.name >> a[0] >> a[1] >> a[2] >> b[0] >> b[1] >> b[2]) || a[0] >= b[0] || a[1] >= b[1] ||
          a[2] >= b[2])
        return fail("trigger needs a name, its lowest and its highest corner");
      // The record places the box by its centre.
      for (int k = 0; k < 3; ++k) {
        t.position[k] = 0.5f * (a[k] + b[k]);
        t.boxMin[k] = a[k] - t.position[k];
        t.boxMax[k] = b[k] - t.position[k];
      }
      std::vector<uint8_t> record;
      WriteTriggerRecord(record, t);
      meshes.back()->triggers.push_back(record);
    } else if (cmd == "skeleton") {
      if (meshes.empty()) return fail("skeleton outside a mesh");
      SkeletonDesc sk;
      if (!(in >> sk.name)) return fail("skeleton needs a name");
      meshes.back()->skeletons.push_back(sk);
    } else if (cmd == "joint") {
      if (meshes.empty() || meshes.back()->skeletons.empty()) return fail("joint outside a skeleton");
      SkeletonDesc& sk = meshes.back()->skeletons.back();
      SkeletonJointDesc j;
      std::string parent;
      if (!(in >> j.name >> parent >> j.position[0] >> j.position[1] >> j.position[2]))
        return fail("joint needs a name, a parent and a position");
      if (parent == "-") {
        if (!sk.joints.empty()) return fail("skeleton " + sk.name + " has a root already");
      } else {
        for (int i = (int)sk.joints.size() - 1; i >= 0 && j.parent < 0; --i)
          if (sk.joints[i].name == parent) j.parent = i;
        if (j.parent < 0) return fail("joint " + j.name + ": no joint " + parent + " before it");
      }
      sk.joints.push_back(j);
      std::vector<uint8_t> scratch;
      std::string why;
      if (!WriteSkeleton(scratch, sk, (int)scene.version, why))
        return fail("joint " + j.name + ": the joints must follow their parents (" + why + ")");
    } else if (cmd == "place") {
      if (domains.empty() || !meshes.empty()) return fail("place outside a domain");
      PlbPlacement p;
      if (!(in >> p.name >> p.className)) return fail("place needs a name and a class");
      in >> p.flags >> p.initialMesh;
      for (int i = 0; i < 3; ++i) in >> p.position[i];
      domains.back()->placements.push_back(p);
    } else if (cmd == "vars") {
      if (domains.empty() || domains.back()->placements.empty()) return fail("vars without a placed object");
      PlbPlacement& p = domains.back()->placements.back();
      p.hasEditVars = true;
      p.editVars = RestOfLine(in);
    } else if (cmd == "ref") {
      std::string file;
      if (domains.empty() || !(in >> file)) return fail("ref needs a domain and a file");
      domains.back()->references.push_back(file);
    } else {
      return fail("unknown command '" + cmd + "'");
    }
  }
  if (!open.empty()) {
    error = "a block is not closed with end";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: mkplb DESCRIPTION OUTPUT.plb\n");
    return 2;
  }
  std::ifstream input(argv[1]);
  if (!input) {
    fprintf(stderr, "mkplb: cannot read '%s'\n", argv[1]);
    return 1;
  }
  PlbSceneDesc scene;
  std::string error;
  if (!Parse(input, scene, error)) {
    fprintf(stderr, "mkplb: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  WritePlbScene(bytes, scene);
  if (!SaveBytes(argv[2], bytes)) {
    fprintf(stderr, "mkplb: cannot write '%s'\n", argv[2]);
    return 1;
  }
  printf("%s: %zu bytes\n", argv[2], bytes.size());
  return 0;
}
