// A crowded level in the running game: the sample level, with the sample
// data built beside the program, filled by the program's own files (a box
// mesh written with mkplb, a script class written into the game's script
// folder) and the script functions levels use:
// - N boxes, mesh entities with physics, dropped over the room: they fall,
//   collide with the level and with each other, come to rest and are pushed
//   again (a ninetieth of them every frame, kicked up and sideways); every
//   fifth box has a script object whose state runs every frame and asks the
//   distance to the player (GetDistance), sweeps a collision query under
//   itself (CheckForCollision) or sends a message to another box's object
//   (SendMessage), and kicks its box itself every three seconds;
// - 50 emitters of the sample's spark kind, 200 particles each always alive
//   (10,000), half of them pulled by a spherical affector and half falling
//   under a force onto the floor they collide with;
// - 32 of the scripted boxes playing the sample's chime on themselves, a 3D
//   cue, again each time it ends, through the audio runtime on OpenAL Soft's
//   null output;
// - the player walking round the room on foot under the chase camera (the
//   stick as SampleLevelBench steers him), the HUD's gem counter pinned up
//   and the sign saying its line with its subtitle.
// Figure: one simulated frame (update and end of frame, no drawing, the
// texts on meshes held aside as SampleLevelBench does), the CPU time of
// every thread of the process, against the fixed 1/30 s step, for N = 250,
// 500, 1,000 and 2,000 boxes in the sample room; target at N = 1,000 at
// most 0.25 of the step. The growth: 2,000 boxes in a level of twice the
// crowd, the sample room and a copy of it beside it, each holding 1,000
// as the sample room does, at most 2.2 times the frame at 1,000; and, for
// information, the 2,000 boxes packed into the sample room, where each box
// has twice the neighbours in the collision grid's cells. For information:
// the drawn frame of the same level through the software GL driver (its
// CPU time summed over all threads: one core's worth; and its wall time,
// the driver's threads on every core), and the level's load with its 1,000
// boxes, emitters and voices against reading the package once.
// Needs an X display with OpenGL, for example:
//   xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" build/benchmarks/StressLevelBench
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <SDL/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "PlbWriter.h"
#include "SamplePlayBench.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Domain.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/ParticleEmitterEntity.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/Physics.h"

namespace {

using namespace sampleplay;

// The box every entity wears, 20 units a side standing on its origin: one
// fragment of its six faces (the fragment pool holds a few thousand), as a
// single-mesh scene written with the scene writer into the game's folder
// and loaded by this name.
std::vector<uint8_t> BoxScene() {
  const float a[3] = {-10.0f, 0.0f, -10.0f}, b[3] = {10.0f, 20.0f, 10.0f};
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  const float faces[6][9] = {
      {a[0], a[1], b[2], dx, 0, 0, 0, dy, 0},  {b[0], a[1], a[2], -dx, 0, 0, 0, dy, 0},
      {b[0], a[1], b[2], 0, 0, -dz, 0, dy, 0}, {a[0], a[1], a[2], 0, 0, dz, 0, dy, 0},
      {a[0], b[1], b[2], dx, 0, 0, 0, 0, -dz}, {a[0], a[1], a[2], dx, 0, 0, 0, 0, dz},
  };
  ModelFragDesc box;
  box.texcoordSets = 1;
  box.textures = {0};
  for (const auto& f : faces) {
    const ModelFragDesc quad = PlbQuadFrag(0, f, f + 3, f + 6);
    const uint16_t base = (uint16_t)(box.positions.size() / 3);
    box.positions.insert(box.positions.end(), quad.positions.begin(), quad.positions.end());
    box.normals.insert(box.normals.end(), quad.normals.begin(), quad.normals.end());
    box.texcoords.insert(box.texcoords.end(), quad.texcoords.begin(), quad.texcoords.end());
    for (uint16_t i : quad.indices) box.indices.push_back((uint16_t)(base + i));
    box.polys += quad.polys;
  }
  PlbMeshDesc mesh;
  mesh.name = "StressBox";
  for (int k = 0; k < 3; ++k) {
    box.box[k] = mesh.boxMin[k] = a[k];
    box.box[3 + k] = mesh.boxMax[k] = b[k];
  }
  mesh.frags.push_back(box);
  PlbSceneDesc scene;
  PlbTexture texture;
  texture.name = "textures\\sample\\gem.dds";
  scene.textures.push_back(texture);
  scene.root.meshes.push_back(mesh);
  std::vector<uint8_t> out;
  WritePlbScene(out, scene);
  return out;
}
const char kBOX_MESH[] = "stress\\stressbox.plb";
const float kBOX_RADIUS = 12.0f;

// The scripted boxes' class, and the class of the one object that runs
// their frames: the game has a few dozen script threads, so a crowd's
// objects are updated from one state that walks them every frame. Box kind
// 0 asks its distance to the player, kind 1 sweeps a collision query down
// through its box, kind 2 sends a message to its partner's object (whose
// handler counts it); each kicks its box every ninety frames, at its own
// phase. A box given a voice plays the chime on itself, and again as soon
// as the cue's length has passed.
const char kBOX_CLASS[] = R"(-- A box of the crowded level.
function StressBox()
  local o = CreateObject("base.SampleObject")
  o.pokes = 0
  o.onPoke = function(self, from) self.pokes = self.pokes + 1 end
  o.update = function(self, now)
    local x, y, z = GetPosition(self)
    if self.kind == 0 then
      local px, py, pz = GetPlayerPosition()
      self.near = GetDistance(x, y, z, px, py, pz) < 300
    elseif self.kind == 1 then
      self.grounded = CheckForCollision(x, y + 10, z, x, y - 40, z)
    else
      if not self.partner then self.partner = FindScriptObject(self.partnerName) end
      if self.partner then SendMessage(self, self.partner, "Poke", "") end
    end
    self.frame = self.frame + 1
    if self.frame >= 90 then
      self.frame = 0
      ApplyVelocity(self, self.pushx, 250, self.pushz)
    end
    if self.sings then
      if not self.voice then
        self.voice = LoadSound("SampleChime")
        self.voiceLength = GetCueLength(self.voice) / 1000
        if self.voiceLength < 0.1 then self.voiceLength = 0.1 end
        self.voiceEnds = now
      end
      if now >= self.voiceEnds then
        PlaySound(self, self.voice)
        self.voiceEnds = now + self.voiceLength
      end
    end
  end
  return o
end
)";
const char kDIRECTOR_CLASS[] = R"(-- Runs the frames of the crowded level's scripted boxes.
function StressDirector()
  local o = CreateObject("base.SampleObject")
  o.initialState = function(self)
    while 1 do
      local now = GetGameTimeSecs()
      local boxes = self.boxes
      for i = 1, getn(boxes) do boxes[i]:update(now) end
      Yield()
    end
  end
  return o
end
)";
const char kBOX_CLASS_NAME[] = "stress.StressBox";
const char kDIRECTOR_CLASS_NAME[] = "stress.StressDirector";

const int kEMITTERS = 50;
const int kPARTICLES_EACH = 200;
const int kVOICES = 32;
const int kSETTLE = 60;  // frames for the boxes to land and the emitters to fill
const int kPUSH_PERIOD = 90;

// The 50 emitters made as a level script makes the spark: spread over the
// room above the boxes, every other one with a spherical affector pulling
// its sparks in, the others under a downward force, colliding with the floor.
std::string EmitterScript() {
  std::string s;
  char line[1024];
  for (int i = 0; i < kEMITTERS; ++i) {
    const float x = -800.0f + 400.0f * (float)(i % 5), z = -800.0f + 178.0f * (float)(i / 5);
    snprintf(line, sizeof(line),
             "local e = CreateParticleEmitter('StressSpark%d', %d) "
             "PESetTexture(e, 'textures\\\\sample\\\\spark.dds') "
             "PESetParticlesPerSec(e, 400, 400) PESetParticleLifetime(e, 1, 1.5) "
             "PESetParticleSpeed(e, 50, 150) PESetParticleSize(e, 20, 40) "
             "SetAbsPosition(e, %g, 250, %g) ",
             i, kPARTICLES_EACH, x, z);
    s += line;
    if (i % 2 == 0) {
      snprintf(line, sizeof(line),
               "local a = CreateSphericalParticleAffector('StressPull%d', 300, -200, -200, -200) "
               "SetAbsPosition(a, %g, 250, %g) PEAddAffector(e, a) ",
               i, x, z);
    } else {
      snprintf(line, sizeof(line), "PESetParticleForce(e, 0, -300, 0) PESetCollideWithGround(e, 1) ");
    }
    s += line;
    s += "PESetActive(e, 1)\n";
  }
  return s;
}

struct Crowd {
  std::vector<EMeshEntity*> boxes;
  int scripted = 0;
};

std::string BoxName(int i) { return "StressBox" + std::to_string(i); }

// The sample room is 2,000 across (walls at 1,000 either side of the
// middle); the boxes are dropped over a square of 1,900 in it.
const float kSPAN = 1900.0f;
// The second room of the level of two: the sample room's floor and walls
// three of the collision grid's cells (1,024 each) east, so that its crowd
// lies in its cells as the first room's lies in theirs.
const int kSECOND_ROOM_EAST = 3 * 1024;

// The boxes dropped on a grid over the room, at staggered heights; every
// fifth with its script object, the first kVOICES of those singing.
bool AddBoxes(int n, int nRooms, Crowd& crowd) {
  EDomain* pLevel = App()->m_pLevelDomain;
  EScriptVM* pVM = App()->GetScriptVM();
  if (!pLevel || !pVM) return false;
  EScriptObject* pDirector =
      pVM->CreateScriptObject(kDIRECTOR_CLASS_NAME, "StressDirector", nullptr, "self.boxes = {}", false, false, true,
                              false);
  if (!pDirector) {
    fprintf(stderr, "StressLevelBench: no director\n");
    return false;
  }
  pDirector->SendStateMessage(kSSM_Spawn);
  const int nEach = n / nRooms;
  int side = 1;
  while (side * side < nEach) ++side;
  const float fSpacing = kSPAN / (float)side;
  for (int i = 0; i < n; ++i) {
    const std::string name = BoxName(i);
    EMeshEntity* pBox = EMeshEntity::Create(pLevel, name.c_str());
    if (!pBox || !pBox->LoadMesh(kBOX_MESH, kDATATYPE_LEVEL_MISC)) {
      fprintf(stderr, "StressLevelBench: box %s: no entity or no mesh\n", name.c_str());
      return false;
    }
    EPhysics* p = pBox->GetPhysics();
    const ESphere sphere(EVec3(0.0f, 10.0f, 0.0f), kBOX_RADIUS);
    p->SetCollision(&sphere, 1);
    p->SetFlag(PHYSICS_COLLIDER | PHYSICS_COLLIDEE | PHYSICS_APPLYGRAVITY | PHYSICS_SLIDEONCOLLIDE, true);
    const int j = i % nEach;
    const EVec3 start((float)(kSECOND_ROOM_EAST * (i / nEach)) - 0.5f * kSPAN + fSpacing * (0.5f + (float)(j % side)),
                      60.0f + 40.0f * (float)(i % 5), -0.5f * kSPAN + fSpacing * (0.5f + (float)(j / side)));
    p->SetAbsPosition(start, true);
    p->SetGravityDir(p->GetUp());
    crowd.boxes.push_back(pBox);
    if (i % 5 != 0) continue;
    const int kind = (i / 5) % 3;
    char init[384];
    snprintf(init, sizeof(init),
             "self.kind = %d self.frame = %d self.partnerName = '%s' self.pushx = %d self.pushz = %d%s "
             "tinsert(FindScriptObject('StressDirector').boxes, self)",
             kind,
             (i * 7) % kPUSH_PERIOD, BoxName((i + 5) % n).c_str(), (i % 7) * 20 - 60, (i % 11) * 12 - 60,
             crowd.scripted < kVOICES ? " self.sings = 1" : "");
    EScriptObject* pObject = pVM->CreateScriptObject(kBOX_CLASS_NAME, name.c_str(), nullptr, init, false, false, true,
                                                     false);
    if (!pObject || !pObject->AttachToEntity(pBox)) {
      fprintf(stderr, "StressLevelBench: box %s: no script object\n", name.c_str());
      return false;
    }
    pObject->SendStateMessage(kSSM_Spawn);
    ++crowd.scripted;
  }
  return true;
}

// The boxes and the emitters added to the running level, loaded as the
// game loads what a level brings in while it runs (the mesh, the script
// class); null, or what went wrong.
const char* AddCrowd(int n, int nRooms, Crowd& crowd) {
  App()->OverrideIngameLoading(true);
  const char* szFailed = !AddBoxes(n, nRooms, crowd)                       ? "the boxes were not made"
                         : !SampleBenchLua(EmitterScript().c_str()) ? "the emitters were not made"
                                                                    : nullptr;
  App()->OverrideIngameLoading(false);
  return szFailed;
}

// Loads the level and fills it: the boxes, the emitters, the counter.
const char* LoadCrowdedLevel(int n, Crowd& crowd) {
  if (!SampleBenchLoad()) return "the level did not load";
  return AddCrowd(n, 1, crowd);
}

// Voices playing on OpenAL Soft's output: its sources that play.
int PlayingVoices() {
  int n = 0;
  for (ALuint id = 1; id < 1024; ++id) {
    if (!alIsSource(id)) continue;
    ALint state = 0;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) ++n;
  }
  alGetError();
  return n;
}

// The sparks alive in the stress emitters.
int LiveParticles() {
  EDomain* pLevel = App()->m_pLevelDomain;
  int n = 0;
  for (int i = 0; pLevel && i < kEMITTERS; ++i)
    if (EEntity* pEmitter = pLevel->FindEntity(("StressSpark" + std::to_string(i)).c_str()))
      if (pEmitter->IsA(EParticleEmitterEntity::StaticClass()))
        n += static_cast<EParticleEmitterEntity*>(pEmitter)->GetNumActiveParticles();
  return n;
}

// Every ninetieth box kicked up and sideways in this frame.
void PushSome(Crowd& crowd, int frame) {
  for (size_t i = (size_t)(frame % kPUSH_PERIOD); i < crowd.boxes.size(); i += kPUSH_PERIOD) {
    EPhysics* p = crowd.boxes[i]->GetPhysics();
    const float a = 0.7f * (float)(i + (size_t)frame);
    p->SetVelocity(EVec3(80.0f * std::cos(a), 220.0f, 80.0f * std::sin(a)));
  }
}

// The level of two rooms: the sample level with a copy of its room's floor
// and walls kSECOND_ROOM_EAST east, its domain stretched over both. The
// room's shell is found by what it is: the rectangles of the mesh Floor and
// of the meshes WallNorth, WallEast, WallSouth and WallWest (whatever they
// hold: a wall broken by a doorway recess brings the recess along), and the
// collision rectangles ("solid") that lie exactly on them. Each such solid
// gets a shifted copy beside it, the floor's rectangles theirs in the mesh
// Floor, and each wall a shifted copy of its mesh after every other mesh
// (so that the placed objects keep their meshes' numbers). Empty, with the
// reason in *pWhy, when the description no longer has such a room: no
// domain Room, no floor under the boxes' square, a wall missing, or a floor
// or wall rectangle that nothing solid lies on.
std::string TwoRooms(const std::string& text, std::string* pWhy) {
  auto fail = [pWhy](const std::string& why) {
    *pWhy = why;
    return std::string();
  };
  auto words = [](const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  };
  auto number = [](const std::string& w, double* pValue) {
    char* end = nullptr;
    *pValue = strtod(w.c_str(), &end);
    return !w.empty() && end && *end == '\0' && std::isfinite(*pValue);
  };
  // The words of a line with the one at index iWord (an x) moved east.
  auto shifted = [](const std::vector<std::string>& ws, size_t iWord) {
    std::string out;
    for (size_t k = 0; k < ws.size(); ++k) {
      if (k) out += ' ';
      if (k == iWord) {
        char x[40];
        snprintf(x, sizeof(x), "%.9g", strtod(ws[k].c_str(), nullptr) + kSECOND_ROOM_EAST);
        out += x;
      } else {
        out += ws[k];
      }
    }
    return out;
  };
  // A rectangle in the level's space: corner and two edges.
  struct Rect {
    double v[9];
    bool Same(const Rect& o) const {
      for (int i = 0; i < 9; ++i)
        if (std::fabs(v[i] - o.v[i]) > 1e-3) return false;
      return true;
    }
  };
  // Reads the nine numbers from ws[iFirst] on, the corner moved by origin.
  auto rect = [&number](const std::vector<std::string>& ws, size_t iFirst, const double* origin, Rect* pRect) {
    if (ws.size() < iFirst + 9) return false;
    for (int i = 0; i < 9; ++i)
      if (!number(ws[iFirst + i], &pRect->v[i])) return false;
    for (int i = 0; i < 3; ++i) pRect->v[i] += origin[i];
    return true;
  };
  static const char* const kWALLS[] = {"WallNorth", "WallEast", "WallSouth", "WallWest"};
  auto isWall = [](const std::string& name) {
    for (const char* szWall : kWALLS)
      if (name == szWall) return true;
    return false;
  };

  // First pass: the lines, and the shell's rectangles.
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  std::vector<Rect> shell;
  std::vector<bool> shellSolid;
  int nWalls = 0, nDomains = 0;
  bool bFloorUnderBoxes = false;
  {
    std::string mesh;
    double origin[3] = {0, 0, 0};
    for (const std::string& line : lines) {
      const std::vector<std::string> ws = words(line);
      if (ws.empty()) continue;
      if (ws[0] == "domain" && ws.size() == 8 && ws[1] == "Room") ++nDomains;
      if (ws[0] == "mesh" && ws.size() >= 5) {
        mesh = ws[1];
        for (int i = 0; i < 3; ++i)
          if (!number(ws[2 + i], &origin[i])) return fail("mesh " + mesh + " has no origin");
        if (isWall(mesh)) ++nWalls;
      } else if (ws[0] == "end") {
        mesh.clear();
      } else if (ws[0] == "quad" && (mesh == "Floor" || isWall(mesh))) {
        Rect r;
        if (!rect(ws, 2, origin, &r)) return fail("a rectangle of mesh " + mesh + " does not read: " + line);
        // (a ceiling drawn with a wall's mesh, level over the floor, is no
        // part of the shell the boxes meet, and has no collision rectangle;
        // nor is a level picture laid just over the floor, as the mat
        // before the sign)
        const bool bLevelAbove = r.v[1] > 0.0 && r.v[4] == 0.0 && r.v[7] == 0.0;
        if (!bLevelAbove) {
          shell.push_back(r);
          shellSolid.push_back(false);
        }
        // The floor under the square the boxes drop over: a level rectangle
        // at the floor's height whose edges run along x and z.
        const double* v = r.v;
        const bool bFlat = v[1] == 0.0 && v[4] == 0.0 && v[7] == 0.0;
        const double x0 = std::min(v[0], v[0] + v[3] + v[6]), x1 = std::max(v[0], v[0] + v[3] + v[6]);
        const double z0 = std::min(v[2], v[2] + v[5] + v[8]), z1 = std::max(v[2], v[2] + v[5] + v[8]);
        if (mesh == "Floor" && bFlat && x0 <= -0.5 * kSPAN && x1 >= 0.5 * kSPAN && z0 <= -0.5 * kSPAN &&
            z1 >= 0.5 * kSPAN)
          bFloorUnderBoxes = true;
      }
    }
  }
  if (nDomains != 1) return fail("no single line \"domain Room\" of eight words");
  if (!bFloorUnderBoxes) return fail("no rectangle of mesh Floor lies under the boxes' square");
  if (nWalls != 4) return fail("not exactly one mesh each of WallNorth, WallEast, WallSouth and WallWest");

  // Second pass: the level with the copies.
  static const double kNONE[3] = {0, 0, 0};
  std::string out, walls, mesh;
  bool bWallsIn = false;
  for (const std::string& line : lines) {
    const std::vector<std::string> ws = words(line);
    const size_t first = line.find_first_not_of(' ');
    const std::string indent = line.substr(0, first == std::string::npos ? 0 : first);
    if (!ws.empty() && ws[0] == "domain" && ws.size() == 8 && ws[1] == "Room") {
      out += indent + shifted(ws, 5) + "\n";
      continue;
    }
    // The walls' copies go in before the placed objects.
    if (!ws.empty() && ws[0] == "place") {
      if (!bWallsIn) out += walls;
      bWallsIn = true;
    }
    out += line + "\n";
    if (ws.empty()) continue;
    if (ws[0] == "mesh" && ws.size() >= 5) {
      mesh = ws[1];
      if (isWall(mesh))
        walls += indent + "mesh " + mesh + "Beyond " + shifted(ws, 2).substr(ws[0].size() + ws[1].size() + 2) + "\n";
    } else if (ws[0] == "end") {
      if (isWall(mesh)) walls += indent + "end\n";
      mesh.clear();
    } else if (ws[0] == "quad" && mesh == "Floor") {
      out += indent + shifted(ws, 2) + "\n";
    } else if (ws[0] != "#" && ws[0][0] != '#' && isWall(mesh)) {
      walls += line + "\n";
    } else if (ws[0] == "solid") {
      Rect r;
      if (!rect(ws, 1, kNONE, &r)) return fail("a collision rectangle does not read: " + line);
      bool bShell = false;
      for (size_t i = 0; i < shell.size(); ++i)
        if (shell[i].Same(r)) {
          shellSolid[i] = true;
          bShell = true;
        }
      if (bShell) out += indent + shifted(ws, 1) + "\n";
    }
  }
  for (bool bSolid : shellSolid)
    if (!bSolid) return fail("a rectangle of the floor or the walls has no collision rectangle on it");
  if (!bWallsIn) return fail("no placed object, before which the walls' copies go");
  return out;
}

// The crowd and the frames played with it.
struct Stage {
  Crowd crowd;
  int frame = 0;
  void Frame() {
    PushSome(crowd, frame++);
    SampleBenchFrame();
  }
};

// Where the boxes are at the end: on the floor (resting within a few units
// of it), on top of other boxes or the ledge, in the air (moving faster
// than 5 units a second), and fallen out of the room.
void CountBoxes(const Crowd& crowd, benchmark::State& state) {
  int floor = 0, stacked = 0, moving = 0, lost = 0;
  for (EMeshEntity* pBox : crowd.boxes) {
    EPhysics* p = pBox->GetPhysics();
    const float y = p->GetAbsPosition().y;
    if (y < -50.0f) ++lost;
    else if (p->GetVelocity().Length() >= 5.0f) ++moving;
    else if (y < 8.0f) ++floor;
    else ++stacked;
  }
  state.counters["boxes_floor"] = floor;
  state.counters["boxes_stacked"] = stacked;
  state.counters["boxes_moving"] = moving;
  state.counters["boxes_lost"] = lost;
}

void BM_FixedStep(benchmark::State& state) { BurnFixedStep(state); }
BENCHMARK(BM_FixedStep)->Unit(benchmark::kMillisecond);

// The level of two rooms, loaded as the sample level is but from its own
// folder (the package holds the sample level under the sample's name, and
// the game reads the package before loose files): the level is still the
// sample level, with its scripts, strings and packs.
const char kTWO_ROOMS[] = "workresource\\tworooms\\CAKC.plb";

bool LoadTwoRooms() {
  App()->RequestNewLevel(kTWO_ROOMS, false);
  Input none;
  App()->ProcessGlobalInput(none);
  App()->m_bNewLevelRequested = false;
  return App()->LevelLoaded();
}

// The frame of the crowded level being played; with bDraw its drawing
// through the software GL driver too; with nRooms 2 in the level of two
// rooms, half the boxes in each.
void StressFrames(benchmark::State& state, bool bDraw, int nRooms = 1) {
  const int n = (int)state.range(0);
  Stage stage;
  if (!(nRooms == 2 ? LoadTwoRooms() : SampleBenchLoad())) {
    state.SkipWithError("the level did not load");
    return;
  }
  PlayingBench bench;
  if (const char* szFailed = SampleBenchPlayThroughTheTour()) {
    state.SkipWithError(szFailed);
    return;
  }
  if (const char* szFailed = AddCrowd(n, nRooms, stage.crowd)) {
    state.SkipWithError(szFailed);
    return;
  }
  App()->m_bSteering = true;
  SampleBenchLua(kSIGN_SAYS_ITS_LINE);
  for (int i = 0; i < kSETTLE; ++i) stage.Frame();
  // A line stays up for a while of real time, which a slow settling may
  // outlast: it is said again.
  if (!SignTalking()) {
    SampleBenchLua(kSIGN_SAYS_ITS_LINE);
    stage.Frame();
  }
  if (!OnFootUnderTheChaseCamera()) {
    state.SkipWithError("the player is not on foot under the chase camera");
    return;
  }
  if (!SignTalking()) {
    state.SkipWithError("the sign does not talk");
    return;
  }
  EVec3 vLast = App()->GetPlayer()->GetPosition();
  double dWalked = 0.0;
  int64_t iVoices = 0;
  // The collision queries' work, from the statistics the frame gathers for
  // the physics debug page: entities the grid walks met, and sphere tests.
  double dVisits = 0.0, dSphereTests = 0.0;
  for (auto _ : state) {
    if (bDraw) {
      App()->InitFrame();
      App()->RenderFrame();
      App()->EndFrame();
    } else {
      stage.Frame();
    }
    dVisits += (double)g_CollideStats.nEntitiesRejected + (double)g_CollideStats.nEntitiesPassed;
    dSphereTests += (double)g_CollideStats.nSphereTests;
    const EVec3 vNow = App()->GetPlayer()->GetPosition();
    dWalked += (vNow - vLast).Length();
    vLast = vNow;
    if (!SignTalking()) {
      state.PauseTiming();
      SampleBenchLua(kSIGN_SAYS_ITS_LINE);
      state.ResumeTiming();
    }
  }
  iVoices = PlayingVoices();
  state.counters["particles"] = LiveParticles();
  state.counters["walk_speed"] = dWalked * 30.0 / (double)state.iterations();
  state.counters["voices"] = (double)iVoices;
  state.counters["scripted"] = stage.crowd.scripted;
  state.counters["grid_visits"] = dVisits / (double)state.iterations();
  state.counters["sphere_tests"] = dSphereTests / (double)state.iterations();
  CountBoxes(stage.crowd, state);
}

void BM_StressFrame(benchmark::State& state) { StressFrames(state, false); }
BENCHMARK(BM_StressFrame)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// The boxes as crowded as 1,000 are in the sample room: a level of two such
// rooms, each with half the boxes.
void BM_StressFrameTwoRooms(benchmark::State& state) { StressFrames(state, false, 2); }
BENCHMARK(BM_StressFrameTwoRooms)->Arg(2000)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Its CPU time over all threads is what the frame costs one core; its wall
// time, with the driver's threads on every core, is printed after the runs.
void BM_StressDrawnFrame(benchmark::State& state) { StressFrames(state, true); }
BENCHMARK(BM_StressDrawnFrame)->Arg(1000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ReadPackageOnce)->Unit(benchmark::kMicrosecond);

// The level loaded over the running one and filled with 1,000 boxes and the
// emitters.
void BM_LoadStressLevel(benchmark::State& state) {
  for (auto _ : state) {
    Crowd crowd;
    if (const char* szFailed = LoadCrowdedLevel(1000, crowd)) {
      state.SkipWithError(szFailed);
      return;
    }
  }
}
BENCHMARK(BM_LoadStressLevel)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "StressLevelBench needs an X display with OpenGL (try xvfb-run).\n");
    return 0;
  }
  char tmpl[] = "/tmp/stressbenchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;
  const std::string sample = QUILLOMAR_SAMPLE_BUILD;
  const std::string run = root + "/run";
  if (system(("mkdir -p '" + run + "' && cp '" + sample + "/QuillomarData2.pkg' '" + run + "' && cp -r '" + sample +
              "/WorkResource' '" + run + "' && mkdir -p '" + run + "/WorkResource/stress' '" + run +
              "/WorkResource/scripts/stress'")
                 .c_str()) != 0)
    return 1;
  if (!SaveBytes(run + "/WorkResource/stress/stressbox.plb", BoxScene())) return 1;
  // The level of two rooms, written by the scene tool from the sample
  // level's description.
  {
    std::ifstream in(std::string(QUILLOMAR_SAMPLE_SOURCE) + "/Levels/CAKC.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    const std::string two = TwoRooms(text.str(), &why);
    if (two.empty()) {
      fprintf(stderr, "StressLevelBench: the sample room's floor and walls are not where they were: %s\n",
              why.c_str());
      return 1;
    }
    SampleBenchWrite(root + "/TwoRooms.txt", two);
    if (system(("mkdir -p '" + run + "/WorkResource/tworooms' && '" + std::string(QUILLOMAR_MKPLB) + "' '" + root +
                "/TwoRooms.txt' '" + run + "/WorkResource/tworooms/CAKC.plb'")
                   .c_str()) != 0)
      return 1;
  }
  SampleBenchWrite(run + "/WorkResource/scripts/stress/StressBox.lua", kBOX_CLASS);
  SampleBenchWrite(run + "/WorkResource/scripts/stress/StressDirector.lua", kDIRECTOR_CLASS);
  // Sound on, through OpenAL Soft's silent output.
  SampleBenchWrite(root + "/alsoft.conf", "[general]\ndrivers = null\n");
  setenv("ALSOFT_CONF", (root + "/alsoft.conf").c_str(), 1);
  unsetenv("ALSOFT_DRIVERS");
  if (chdir(run.c_str()) != 0) return 1;
  SampleBenchWrite(root + "/quillomar.ini", "debug_server 0\nsound 1\n");
  SampleBenchWrite(run + "/quillomar.ini", "debug_server 0\nsound 1\n");
  EFileManager files;
  if (!SampleBenchStart(files)) return 1;
  if (!getenv("STRESS_VERBOSE")) g_ErrorManager.SetConsoleCallback(SampleBenchQuiet);
  benchratios::TimesReporter times;
  // The sizes' repetitions taken in turns.
  benchratios::InterleavedArgs args(argc, argv);
  const int status = benchratios::RunAndPrintRatios(
      args.Argc(), args.Argv(),
      {{"simulated frame, 250 boxes / 1/30 s step", "BM_StressFrame/250/process_time", "BM_FixedStep"},
       {"simulated frame, 500 boxes / 1/30 s step", "BM_StressFrame/500/process_time", "BM_FixedStep"},
       {"simulated frame, 1000 boxes / 1/30 s step (target <= 0.25)", "BM_StressFrame/1000/process_time",
        "BM_FixedStep"},
       {"simulated frame, 2000 boxes / 1/30 s step", "BM_StressFrame/2000/process_time", "BM_FixedStep"},
       {"simulated frame, 2000 boxes in two rooms of 1000 / 1/30 s step", "BM_StressFrameTwoRooms/2000/process_time",
        "BM_FixedStep"},
       {"growth: frame with 2000 boxes in two rooms / frame with 1000 (target <= 2.2)",
        "BM_StressFrameTwoRooms/2000/process_time", "BM_StressFrame/1000/process_time"},
       {"growth: frame with 2000 boxes in the same room / frame with 1000", "BM_StressFrame/2000/process_time",
        "BM_StressFrame/1000/process_time"},
       {"drawn frame, 1000 boxes, software GL, cpu of all threads / 1/30 s step",
        "BM_StressDrawnFrame/1000/process_time", "BM_FixedStep"},
       {"level load with 1000 boxes / reading the package once", "BM_LoadStressLevel/process_time",
        "BM_ReadPackageOnce"}},
      &times);
  const double step = times.CpuSeconds("BM_FixedStep");
  const double drawnWall = times.RealSeconds("BM_StressDrawnFrame/1000/process_time");
  if (step > 0.0 && drawnWall > 0.0)
    printf("drawn frame, 1000 boxes, software GL, wall time on all cores / 1/30 s step: %.4f\n",
           drawnWall / step);
  const double f1000 = times.CpuSeconds("BM_StressFrame/1000/process_time");
  const double f2000 = times.CpuSeconds("BM_StressFrameTwoRooms/2000/process_time");
  g_ErrorManager.SetConsoleCallback(nullptr);
  // Quitting, as the game's main loop leaves it: common data may go now.
  App()->m_bQuit = true;
  App()->Shutdown();
  delete App();
  SDL_Quit();
  gFile = &gFile_twutil;
  // The summary is the program's last line, after what the game says as it quits.
  fflush(stdout);
  if (step > 0.0 && f1000 > 0.0 && f2000 > 0.0)
    printf("stress: 1000 entities %.4f of the step, growth 1000 to 2000 %.2f\n", f1000 / step, f2000 / f1000);
  return status == 0 && system(("rm -rf '" + root + "'").c_str()) == 0 ? 0 : 1;
}
