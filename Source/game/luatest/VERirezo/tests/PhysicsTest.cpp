// The physics object: construction, shapes, flags, navigation records and
// standing links; the tuning table and its script functions; and sweeps on
// small hand-built trees (bounce, stop, slide into corners, stairs, ground
// snapping, ledges, walkability, turning toward gravity and free positions);
// platforms, touches, pushing, attachment and spline followers in the step.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CollisionTreeWriter.h"
#include "CollisionWorld.h"
#include "QuadGeometry.h"
#include "Game/PCGameApp.h"
#include "Path/PathManager.h"
#include "Path/SplineController.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/tests/ScriptVMTestUtil.h"
#include "SkeletonWriter.h"
#include "TWMath/Curve.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/EStream.h"
#include "VERirezo/BucketAlloc.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Model.h"
#include "VERirezo/PhysicsCollide.h"
#include "VERirezo/PhysicsConstants.h"
#include "VERirezo/Skeleton.h"

// Exercises the physics object in small worlds built by hand. A test describes quads in a PhysGeo,
// Build turns them into the fixture's collision tree, and Make, Solid or Mover add entities to it.
// Some tests then call one sweep or probe directly with an ECollideEx record, while others step
// objects with ProcessFrame and settle the frame's touches with StaticPostProcess. The tuning
// table, the gravity list and the post-process list are shared by the whole process, so a test
// that changes them has to put them back before it ends.
std::vector<std::string>* ScriptVMTest::s_pLines = nullptr;

// A mesh entity that records the standing callbacks it receives.
class StandRecorder : public EMeshEntity {
public:
  StandRecorder(EDomain* pDomain, const char* szName) : EMeshEntity(pDomain, szName) {}
  // Each callback appends one short token ending in a semicolon, so a single string comparison
  // checks which calls came, how often and in what order.
  void onSupporting(EEntity* pOther) override { m_Log += std::string("+") + pOther->GetName() + ";"; }
  void onSupportingExit(EEntity* pOther) override { m_Log += std::string("-") + pOther->GetName() + ";"; }
  // Either side can be null: stepping onto a first base logs "ground 0>floor;", with 0 standing
  // for no ground.
  void onGroundChange(EEntity* pOld, EEntity* pNew, bool) override {
    m_Log += std::string("ground ") + (pOld ? pOld->GetName() : "0") + ">" + (pNew ? pNew->GetName() : "0") + ";";
  }
  // Grows over the whole life of the entity. A test that wants only the later calls clears it
  // first.
  std::string m_Log;
};

// The player's kind of physics object: the player-only standing rules apply.
class PlayerLikePhysics : public EPhysics {
public:
  // The flag is set at construction, so an entity becomes player-like by having its physics
  // replaced with one of these through SetPhysics.
  explicit PlayerLikePhysics(EEntity* pOwner) : EPhysics(pOwner) { m_bIsPlayer = true; }
};

namespace {

using collisionwriter::Poly;

// A reader over a written tree named "phys.col".
class PhysTreeReader : public quadgeometry::NamedTreeReader {
public:
  PhysTreeReader(const std::vector<uint8_t>& b, unsigned version) : NamedTreeReader(b, version, "phys.col") {}
};

// Hand-built geometry with a floor.
struct PhysGeo : quadgeometry::QuadGeometry {
  // Quad takes a centre and two half extents, so this floor reaches from -2000 to 2000 in x and z.
  // Flags passed in replace the default, so callers that add a surface property must repeat
  // kSurfacePhysical.
  void Floor(float y, uint32_t flags = kSurfacePhysical) {
    Quad(EVec3(0, y, 0), EVec3(0, 1, 0), EVec3(2000, 0, 0), EVec3(0, 0, 2000), flags);
  }
};

// The rows of a transform hold the object's axes: row 1 is what GetUp returns for the same matrix.
EVec3 Row(const EMat4& m, int r) { return EVec3(m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]); }

// Compares floats by bit pattern, which tells 0 from -0 and pins FLT_MAX exactly. Copying the
// bytes avoids reading a float through an integer pointer.
uint32_t Bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// Both vectors must have a length above zero, since the dot product is divided by them.
float AngleDeg(const EVec3& a, const EVec3& b) {
  float d = a.Dot(b) / (a.Length() * b.Length());
  // Rounding can take the cosine of two parallel vectors slightly past 1, and acos would then
  // return NaN.
  d = d > 1.0f ? 1.0f : (d < -1.0f ? -1.0f : d);
  return std::acos(d) * 57.2957795f;
}

}  // namespace

class PhysicsWorld : public CollisionWorld {
protected:
  // Tests that loop over several geometries call this again for each case, and must do so before
  // the sweeps that rely on the new quads.
  void Build(const PhysGeo& g) { BuildWorld(g, "phys.col", false); }
  StandRecorder* Make(const char* szName) { return CollisionWorld::Make<StandRecorder>(szName); }
  // A collidee that can carry others: one sphere at its centre.
  StandRecorder* Solid(const char* szName) {
    StandRecorder* e = Make(szName);
    const ESphere s(EVec3(0, 0, 0), 10.0f);
    e->GetPhysics()->SetCollision(&s, 1);
    // The shape has to be set before this flag, because an object without a shape refuses to
    // become a collidee.
    e->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
    return e;
  }
  // A mover with one sphere of radius 10 at p.
  EPhysics* Mover(const char* szName, const EVec3& p) {
    EPhysics* phys = Make(szName)->GetPhysics();
    const ESphere s(EVec3(0, 0, 0), 10.0f);
    phys->SetCollision(&s, 1);
    // The second argument makes this a teleport, so the mover is placed without sweeping through
    // whatever lies between the origin and p.
    phys->SetAbsPosition(p, true);
    return phys;
  }
};

// ---------------------------------------------------------------- the object

TEST_F(PhysicsWorld, ANewObjectHasItsDefaults) {
  EPhysics* p = Make("fresh")->GetPhysics();
  // Both start at values other than the expected ones, so the checks below fail if GetNavInfo
  // leaves them unwritten.
  unsigned nMesh = 0, nPoly = 1;
  p->GetNavInfo(nMesh, nPoly);
  EXPECT_EQ(p->GetMass(), 1.0f);
  EXPECT_EQ(p->GetStepHeight(), 45.0f);
  // The gravity direction points up, against the pull: the pull itself comes from the negative
  // gravity constant along this axis.
  EXPECT_EQ(p->GetGravityDir(), EVec3(0, 1, 0));
  // A fresh object faces +z with right at -x. Setting a rotation on an object with an ordinary
  // mesh gives -z and +x instead, as the facing test further down shows.
  EXPECT_EQ(p->GetRight(), EVec3(-1, 0, 0));
  EXPECT_EQ(p->GetUp(), EVec3(0, 1, 0));
  EXPECT_EQ(p->GetForward(), EVec3(0, 0, 1));
  // This bit pattern is FLT_MAX, the distance that stands for no ground found.
  EXPECT_EQ(Bits(p->GetGroundDist()), 0x7F7FFFFFu);
  EXPECT_EQ(p->GetGroundPlaneNormal(), EVec3(0, 1, 0));
  // Mesh number 255 means that the object is on no navigation mesh. A teleport brings it back to
  // this value.
  EXPECT_EQ(nMesh, 255u);
  EXPECT_EQ(nPoly, 0u);
  EXPECT_EQ(p->GetNavInfoRecord().nGroupMask, 0u);
  EXPECT_EQ(p->GetCollisionType(), CPT_None);
  EXPECT_EQ(p->GetFlags(), 0u);
  EXPECT_EQ(p->GetStateFlags().GetWord(0) | p->GetStateFlags().GetWord(1), 0u);
  EXPECT_EQ(p->GetAbsTrans(), EMat4());
  EXPECT_EQ(p->GetCollisionManager(), &m_cm) << "the owner's domain manager";
}

TEST_F(PhysicsWorld, SetCollisionChoosesTheShapeAndKeepsAtMostThreeSpheres) {
  const ESphere five[5] = {ESphere(EVec3(0, 0, 0), 1), ESphere(EVec3(0, 5, 0), 2), ESphere(EVec3(0, 10, 0), 3),
                           ESphere(EVec3(0, 15, 0), 4), ESphere(EVec3(0, 20, 0), 5)};
  const ESphere offCentre(EVec3(0, 3, 0), 4);
  // A single sphere at the origin gets the cheaper type. One that is off centre, or more than one,
  // needs model-space spheres, and a list of five is cut to its first three.
  struct Case {
    const ESphere* spheres;
    int n;
    ECollisionPrimitiveType type;
    int kept;
  } cases[] = {
      {five, 1, CPT_OneSphere, 1},
      {&offCentre, 1, CPT_Spheres_ModelSpace, 1},
      {five, 2, CPT_Spheres_ModelSpace, 2},
      {five, 5, CPT_Spheres_ModelSpace, 3},
  };
  EPhysics* p = Make("shape")->GetPhysics();
  // The same object takes all the shapes in turn, so each call must fully replace the type and
  // count left by the one before.
  for (const Case& c : cases) {
    p->SetCollision(c.spheres, c.n);
    EXPECT_EQ(p->GetCollisionType(), c.type) << c.n;
    EXPECT_EQ(p->GetNumCollideSpheres(), c.kept) << c.n;
  }
  // The last case kept spheres 0 to 2 of the five, so index 2 has radius 3.
  EXPECT_EQ(p->GetCollideSphere(2)->radius, 3.0f);
  // The lowest point over the kept spheres: 0 - 1 = -1, against 5 - 2 = 3 and 10 - 3 = 7 for the
  // other two.
  EXPECT_EQ(p->GetMinY(), -1.0f);
  // Model-space centres turn with the object; the box follows them.
  EMat4 turned = MatrixRotateZ(90.0f);
  turned.SetTranslation(EVec3(100, 0, 0));
  // The bounding box is empty for an object that is no collidee, so the flag must be on before the
  // box is asked for.
  p->SetFlag(PHYSICS_COLLIDEE, true);
  p->SetCollision(&offCentre, 1);
  const EBox3 box = p->GetCollisionBoundingBox(&turned);
  // The quarter turn about z lays the 3 unit offset on its side, so the centre ends 3 units from x
  // = 100 with y near 0. The box then reaches the radius of 4 on either side.
  const EVec3 c = turned.TransformPoint(EVec3(0, 3, 0));
  EXPECT_NEAR(box.vMin.x, c.x - 4, 1e-4f);
  EXPECT_NEAR(box.vMax.y, c.y + 4, 1e-4f);
  p->SetFlag(PHYSICS_COLLIDEE, false);
  EXPECT_EQ(p->GetCollisionBoundingBox(&turned).vMax, EVec3(0, 0, 0)) << "no collidee: the empty box";
}

TEST_F(PhysicsWorld, CollideeNeedsAShapeAndCapsulesKeepTheirType) {
  EPhysics* p = Make("bare")->GetPhysics();
  p->SetFlag(PHYSICS_COLLIDEE, true);
  EXPECT_FALSE(p->GetFlag(PHYSICS_COLLIDEE)) << "CPT_None is never a collidee";
  p->SetCollisionType(CPT_Capsules);
  // Once an object has capsules, a later request for triangles is ignored.
  p->SetCollisionType(CPT_Triangles);
  EXPECT_EQ(p->GetCollisionType(), CPT_Capsules);
  // Stopping physics drops a pending move.
  p->MoveToPosition(EVec3(1, 2, 3), true);
  EXPECT_TRUE(p->GetFlag(PHYSICS_MOVETOPOSITION | PHYSICS_MOVETOFORCED));
  p->SetFlag(PHYSICS_NOPHYSICS, true);
  EXPECT_FALSE(p->GetFlag(PHYSICS_MOVETOPOSITION));
  EXPECT_FALSE(p->GetFlag(PHYSICS_MOVETOFORCED));
  // Without physics only a forced move places the object, at once.
  p->MoveToPosition(EVec3(5, 0, 0), false);
  // An unforced request is dropped while physics is off, so the object is still at the origin.
  EXPECT_EQ(p->GetAbsPosition(), EVec3(0, 0, 0));
  p->MoveToPosition(EVec3(5, 0, 0), true);
  EXPECT_EQ(p->GetAbsPosition(), EVec3(5, 0, 0));
  // The forced move was carried out inside the call, so no request may be left for a later frame.
  EXPECT_FALSE(p->GetFlag(PHYSICS_MOVETOPOSITION));
}

TEST_F(PhysicsWorld, TheDefaultShapeFollowsTheMeshAndABackwardsMeshTurnsTheFacing) {
  PhysGeo g;
  g.Floor(0.0f);
  Build(g);
  SkeletonDesc d = MakeChainSkeleton("Body", 2);
  std::vector<uint8_t> bytes;
  std::string error;
  // The version written here must match the one given to Read below, because the same bytes are
  // parsed back.
  ASSERT_TRUE(WriteSkeleton(bytes, d, 318, error)) << error;
  // A skeleton wins over collision geometry: an animated mesh gets the
  // sphere around its box, a still one its triangles.
  struct Case {
    const char* what;
    bool bSkeleton, bTree;
    ECollisionPrimitiveType type;
    bool bCollidee;
  } cases[] = {
      {"skeleton and triangles", true, true, CPT_Spheres_ModelSpace, true},
      {"skeleton", true, false, CPT_Spheres_ModelSpace, true},
      {"triangles", false, true, CPT_Triangles, true},
      {"neither", false, false, CPT_None, false},
  };
  for (const Case& c : cases) {
    EMesh* pMesh = new EMesh();
    pMesh->SetScale(EVec3(1, 1, 1));
    pMesh->SetBox(EBox3(EVec3(-10, 0, -20), EVec3(10, 40, 20)));
    if (c.bSkeleton) {
      ESkeleton* pSkeleton = new ESkeleton;
      EMemReader reader(bytes.data(), (unsigned)bytes.size());
      ASSERT_TRUE(pSkeleton->Read(reader, 318));
      pMesh->AddSkeleton(pSkeleton);
    }
    if (c.bTree) {
      EModel* pModel = new EModel();  // the mesh's; the tree stays the fixture's
      // Each pass with triangles borrows the same fixture tree through a new model, so the tree
      // has to outlive the models.
      pModel->m_pCollisionTree = &m_tree;
      pMesh->SetModel(pModel);
    }
    pMesh->MarkAsEntityMesh();
    StandRecorder* e = Make(c.what);
    e->SetMesh(pMesh, false);
    EPhysics* p = e->GetPhysics();
    p->SetupDefaultCollision();
    EXPECT_EQ(c.type, p->GetCollisionType()) << c.what;
    EXPECT_EQ(c.bCollidee, p->GetFlag(PHYSICS_COLLIDEE)) << c.what;
    if (c.bSkeleton) {
      ASSERT_EQ(1, p->GetNumCollideSpheres()) << c.what;
      // The sphere is centred on the box, whose middle is (0, 20, 0). Its radius is the half
      // diagonal: the half extents 10, 20 and 20 give sqrt(100 + 400 + 400) = 30.
      EXPECT_EQ(EVec3(0, 20, 0), p->GetCollideSphere(0)->centre) << c.what;
      EXPECT_NEAR(30.0f, p->GetCollideSphere(0)->radius, 1e-4f) << c.what;
    }
    // The entity lets go of the mesh before it is deleted. Otherwise it would keep a pointer to
    // freed memory for the rest of the test.
    p->SetFlag(PHYSICS_COLLIDEE, false);
    e->SetMesh(nullptr, false);
    delete pMesh;
  }

  // Facing: forward is -z and right +x, or for a backwards mesh +z and -x;
  // FromFRU builds the matching rotation.
  EPhysics* p = Make("facing")->GetPhysics();
  for (bool bBackwards : {false, true}) {
    static_cast<EMeshEntity*>(p->GetOwner())->SetMeshIsBackwards(bBackwards);
    // The identity is set again after the mesh flag has changed, so that the axes read below are
    // worked out with the new facing.
    p->SetAbsTrans(EMat4(), SRT_Rotation | SRT_Teleport);
    const float s = bBackwards ? -1.0f : 1.0f;
    EXPECT_EQ(EVec3(0, 0, -s), p->GetForward()) << bBackwards;
    EXPECT_EQ(EVec3(s, 0, 0), p->GetRight()) << bBackwards;
    const EVec3 F(0, 0, -1), R(1, 0, 0), U(0, 1, 0);
    // Row 0 is right and row 2 is the negated forward, both negated again for a backwards mesh.
    // These inputs give the identity for an ordinary mesh and a half turn about y for a backwards
    // one.
    const EMat4 m = p->FromFRU(F, R, U);
    EXPECT_EQ(R * s, Row(m, 0)) << bBackwards;
    EXPECT_EQ(U, Row(m, 1)) << bBackwards;
    EXPECT_EQ(F * s * -1.0f, Row(m, 2)) << bBackwards;
  }
}

TEST_F(PhysicsWorld, NavigationRecords) {
  EPhysics* p = Make("nav")->GetPhysics();
  struct Case {
    unsigned group;
    unsigned mask;
  } cases[] = {{0, 0x01}, {3, 0x09}, {7, 0x81}};
  // The mask is the group's own bit together with bit 0: group 3 gives 8 + 1 = 9 and group 7 gives
  // 128 + 1 = 0x81. Group 0 has just the shared bit.
  for (const Case& c : cases) {
    p->SetNavGroup(c.group);
    EXPECT_EQ(p->GetNavInfoRecord().nGroupMask, c.mask) << c.group;
    // Setting the group writes the last record as well as the current one, so the two agree about
    // the group even before a position on a mesh is known.
    EXPECT_EQ(p->GetLastNavInfoRecord().nGroupMask, c.mask) << c.group;
    EXPECT_EQ(p->GetNavGroup(), c.group);
  }
  p->SetNavGroup(3);
  p->SetNavInfo(4, 300);
  unsigned m = 0, poly = 0;
  p->GetLastNavInfo(m, poly);
  EXPECT_EQ(m, 4u);
  EXPECT_EQ(poly, 300u);
  // The mask 0x09 sits in the top byte, the polygon 300 = 0x012C in the middle 16 bits and the
  // mesh 4 in the low byte.
  EXPECT_EQ(p->GetNavInfoRecord().Pack(), 0x09012C04u);
  p->ResetNavInfo(false);
  // The polygon goes back to 0 and the mesh to 255, which is the FF in the low byte.
  EXPECT_EQ(p->GetNavInfoRecord().Pack(), 0x090000FFu) << "the group survives a partial reset";
  p->ResetNavInfo(true);
  // The full reset clears the group mask too, leaving the same record as a new object has.
  EXPECT_EQ(p->GetLastNavInfoRecord().Pack(), 0x000000FFu);
}

TEST_F(PhysicsWorld, MassIsBoundedFromBelow) {
  EPhysics* p = Make("mass")->GetPhysics();
  // Values of 0.001 and above pass through unchanged, while 0.0001 is raised to 0.001. The bound
  // keeps the mass above zero.
  const float cases[][2] = {{5.0f, 5.0f}, {1.0f, 1.0f}, {0.0001f, 0.001f}, {250.0f, 250.0f}};
  for (const auto& c : cases) {
    p->SetMass(c[0]);
    EXPECT_EQ(p->GetMass(), c[1]) << c[0];
  }
}

TEST_F(PhysicsWorld, GravityListFollowsTheFlagTheReplacementAndTheCleanUp) {
  StandRecorder* a = Make("fallA");
  StandRecorder* b = Make("fallB");
  // The list is static and may already hold entries, so the checks count from its present size and
  // not from zero.
  const int n0 = EPhysics::sm_aWithGravity.Num();
  a->GetPhysics()->SetFlag(PHYSICS_APPLYGRAVITY, true);
  // Setting a flag that is already on must not add a second entry.
  a->GetPhysics()->SetFlag(PHYSICS_APPLYGRAVITY, true);
  b->GetPhysics()->SetFlag(PHYSICS_APPLYGRAVITY, true);
  EXPECT_EQ(EPhysics::sm_aWithGravity.Num(), n0 + 2) << "once per object";
  // A replacement physics takes the old one out of the list before it exists.
  a->SetPhysics(new EPhysics(a));
  EXPECT_EQ(EPhysics::sm_aWithGravity.Num(), n0 + 1);
  // With the first entry gone, the second moves down to index n0. The list holds entities, not
  // their physics objects.
  EXPECT_EQ(EPhysics::sm_aWithGravity[n0], b);
  // A dead owner is dropped by the clean-up and loses the bit.
  b->InternalDelayedDelete();
  EPhysics::StaticCleanupReferences();
  EXPECT_EQ(EPhysics::sm_aWithGravity.Num(), n0);
  // The clean-up also clears the flag, so the bit and the list membership keep agreeing.
  EXPECT_FALSE(b->GetPhysics()->GetFlag(PHYSICS_APPLYGRAVITY));
}

// ---------------------------------------------------------------- standing

TEST_F(PhysicsWorld, StandingLinksPassengersAndCallbacks) {
  StandRecorder* floor = Solid("floor");
  StandRecorder* crate = Solid("crate");
  StandRecorder* rider = Make("rider");
  rider->GetPhysics()->SetBase(crate->GetPhysics(), true);
  crate->GetPhysics()->SetBase(floor->GetPhysics(), false);
  EXPECT_EQ(rider->GetPhysics()->GetStandingOn(), crate);
  // The rider stepped on before the crate got a base of its own, so the log shows the passenger
  // first and the ground change second.
  EXPECT_EQ(crate->m_Log, "+rider;ground 0>floor;");
  EXPECT_EQ(rider->m_Log, "ground 0>crate;");
  rider->GetPhysics()->SetBase(floor->GetPhysics(), false);
  // Moving straight from one base to another tells the old base that its passenger has left.
  EXPECT_EQ(crate->m_Log, "+rider;ground 0>floor;-rider;");
  EXPECT_EQ(floor->GetPhysics()->GetFirstPassenger(), rider->GetPhysics()) << "newest passenger first";
  // Passengers form a linked list: the base holds the first and each passenger points to the next.
  // The rider joined the floor after the crate, so the crate is second.
  EXPECT_EQ(rider->GetPhysics()->GetNextPassenger(), crate->GetPhysics());

  // Clearing the collidee bit drops every passenger and the object's own base.
  floor->GetPhysics()->SetBase(Solid("bedrock")->GetPhysics(), false);
  // The floor is now in the middle of a stack, with bedrock under it and two passengers on it, so
  // links in both directions have to go.
  floor->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, false);
  EXPECT_EQ(floor->GetPhysics()->GetFirstPassenger(), nullptr);
  EXPECT_EQ(floor->GetPhysics()->GetBase(), nullptr);
  EXPECT_EQ(rider->GetPhysics()->GetBase(), nullptr);
  EXPECT_EQ(crate->GetPhysics()->GetBase(), nullptr);
}

TEST_F(PhysicsWorld, ACircularStandIsRefused) {
  StandRecorder* a = Solid("A");
  StandRecorder* b = Solid("B");
  StandRecorder* c = Solid("C");
  a->GetPhysics()->SetBase(b->GetPhysics(), false);
  b->GetPhysics()->SetBase(c->GetPhysics(), false);
  // C already logged B stepping onto it. Clearing the log lets the check below prove that the
  // refused stand makes no callback at all.
  c->m_Log.clear();
  // A stands on B and B on C, so C on A would close a loop, and walking from base to base would
  // never end.
  c->GetPhysics()->SetBase(a->GetPhysics(), false);
  EXPECT_EQ(CountLines("Ignoring circular stand: C trying to stand on A"), 1);
  EXPECT_EQ(c->GetPhysics()->GetBase(), nullptr);
  EXPECT_EQ(a->GetPhysics()->GetFirstPassenger(), nullptr);
  EXPECT_EQ(c->m_Log, "");
  // Standing on itself is the shortest loop and is refused in the same way.
  c->GetPhysics()->SetBase(c->GetPhysics(), false);
  EXPECT_EQ(CountLines("Ignoring circular stand: C trying to stand on C"), 1);
}

TEST_F(PhysicsWorld, StandingRefusalsAndTheGlobalEntity) {
  StandRecorder* plain = Make("plain");
  StandRecorder* hero = Make("hero");
  hero->SetPhysics(new PlayerLikePhysics(hero));
  // The first flag refuses everybody, the second only an object marked as the player. That is why
  // one ordinary and one player-like object try each base.
  struct Case {
    uint32_t baseFlag;
    bool plainStands;
    bool heroStands;
  } cases[] = {
      {0, true, true},
      {ENTITY_CANNOTBESTOODON, false, false},
      {ENTITY_CANNOTBESTOODONBYPLAYER, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    StandRecorder* base = Solid(("base" + std::to_string(n++)).c_str());
    base->SetEntityFlag(c.baseFlag, true);
    plain->GetPhysics()->SetBase(base->GetPhysics(), false);
    hero->GetPhysics()->SetBase(base->GetPhysics(), false);
    EXPECT_EQ(plain->GetPhysics()->GetBase() == base->GetPhysics(), c.plainStands) << c.baseFlag;
    EXPECT_EQ(hero->GetPhysics()->GetBase() == base->GetPhysics(), c.heroStands) << c.baseFlag;
    // Both step off again so that the next case starts without a base.
    plain->GetPhysics()->SetBase(nullptr, false);
    hero->GetPhysics()->SetBase(nullptr, false);
  }
  // The global entity carries everyone without a passenger list or callbacks.
  StandRecorder* global = Solid("global");
  m_app.m_pGlobalEntity = global;
  plain->m_Log.clear();
  plain->GetPhysics()->SetBase(global->GetPhysics(), false);
  // The link from the object to the global entity is set, but there is none the other way, so code
  // that walks passengers does not find objects standing on it.
  EXPECT_EQ(plain->GetPhysics()->GetBase(), global->GetPhysics());
  EXPECT_EQ(global->GetPhysics()->GetFirstPassenger(), nullptr);
  EXPECT_EQ(global->m_Log, "");
  // The one who stands still hears about its own new ground; just the global entity's side is
  // silent.
  EXPECT_EQ(plain->m_Log, "ground 0>global;");
  plain->GetPhysics()->SetBase(nullptr, false);
  EXPECT_EQ(global->m_Log, "") << "leaving it calls nothing either";
  EXPECT_EQ(plain->GetPhysics()->GetBase(), nullptr);
}

TEST_F(PhysicsWorld, ANewObjectTakesOverBaseAndPassengers) {
  StandRecorder* lift = Solid("lift");
  StandRecorder* floor = Solid("floor");
  StandRecorder* rider = Make("rider");
  lift->GetPhysics()->SetBase(floor->GetPhysics(), false);
  rider->GetPhysics()->SetBase(lift->GetPhysics(), false);
  lift->GetPhysics()->SetPushParams(3, 120);
  lift->GetPhysics()->SetNavGroup(2);
  EMat4 placed = MatrixRotateY(30.0f);
  placed.SetTranslation(EVec3(10, 20, 30));
  lift->GetPhysics()->SetAbsTrans(placed, SRT_Position | SRT_Rotation | SRT_Teleport);
  // Kept for comparing addresses only. SetPhysics destroys this object, so the pointer must not be
  // followed afterwards.
  EPhysics* old = lift->GetPhysics();
  EPhysics* fresh = new EPhysics(lift);
  lift->SetPhysics(fresh);
  EXPECT_EQ(fresh->GetBase(), floor->GetPhysics());
  // The new object takes the old one's place in the floor's passenger list, and the old entry must
  // leave it, or the floor would point to freed memory.
  EXPECT_EQ(floor->GetPhysics()->GetFirstPassenger(), fresh);
  EXPECT_EQ(floor->GetPhysics()->GetFirstPassenger()->GetNextPassenger(), nullptr) << "the old object left";
  EXPECT_EQ(rider->GetPhysics()->GetBase(), fresh);
  EXPECT_NE(rider->GetPhysics()->GetBase(), old);
  EXPECT_EQ(fresh->GetAbsTrans(), placed);
  // The axes are taken over along with the matrix, so GetUp is right before any further move is
  // made.
  EXPECT_EQ(fresh->GetUp(), Row(placed, 1));
  EXPECT_EQ(fresh->GetPushLevel(), 3u);
  EXPECT_EQ(fresh->GetPushSpeed(), 120u);
  EXPECT_EQ(fresh->GetNavGroup(), 2u);
}

TEST_F(PhysicsWorld, ANewObjectTakesOverTheAttachmentAndChildren) {
  StandRecorder* parent = Make("parent");
  StandRecorder* middle = Make("middle");
  StandRecorder* child = Make("child");
  ASSERT_TRUE(middle->AttachToParent(parent, nullptr, nullptr));
  // The object to be replaced sits in the middle of a chain, so both its link upward and the one
  // from its child have to be moved to the new physics.
  ASSERT_TRUE(child->AttachToParent(middle, nullptr, nullptr));
  EPhysics* fresh = new EPhysics(middle);
  middle->SetPhysics(fresh);
  EXPECT_EQ(fresh->GetAttachParent(), parent->GetPhysics());
  EXPECT_TRUE(fresh->HasParentTrans());
  EXPECT_EQ(child->GetPhysics()->GetAttachParent(), fresh);
  EXPECT_EQ(middle->GetParentEntity(), parent);
  // Deleting the middle object detaches both links.
  middle->InternalDelayedDelete();
  EXPECT_EQ(child->GetPhysics()->GetAttachParent(), nullptr);
  EXPECT_EQ(child->GetParentEntity(), nullptr);
}

TEST_F(PhysicsWorld, MessagesBothWaysAndAnimationMoves) {
  // An empty script class is enough: the messages are read from the queue and no handler has to
  // run.
  WriteClass("test.Bump", "");
  StandRecorder* a = Make("a");
  StandRecorder* b = Make("b");
  a->SetScriptObject(vm.CreateScriptObject("test.Bump", "a", a, nullptr, false, true, false, false));
  b->SetScriptObject(vm.CreateScriptObject("test.Bump", "b", b, nullptr, false, true, false, false));
  ASSERT_TRUE(a->GetScriptObject() && b->GetScriptObject());
  const EVec3 v(1, 2, 3);
  // The first name goes to the caller's own script and the second to the other entity's. The
  // vector reaches the other side negated, so each receives it as seen from its own side.
  a->GetPhysics()->SendMessage_BiDir(b, "Hit", "WasHit", &v);
  ASSERT_EQ(a->GetScriptObject()->GetMessageQueue().GetCount(), 1);
  ASSERT_EQ(b->GetScriptObject()->GetMessageQueue().GetCount(), 1);
  const EScriptMessage* ma = a->GetScriptObject()->GetMessageQueue().GetTail();
  const EScriptMessage* mb = b->GetScriptObject()->GetMessageQueue().GetTail();
  EXPECT_STREQ(ma->GetName(), "Hit");
  EXPECT_STREQ(mb->GetName(), "WasHit");
  EXPECT_EQ(ma->GetSender(), b->GetScriptObject());
  // The vector arrives as three floats: a's third argument is z = 3, while b's are -1, -2 and -3.
  EXPECT_EQ(ma->m_aArgs[2].f, 3.0f);
  EXPECT_EQ(mb->m_aArgs[0].f, -1.0f);
  EXPECT_EQ(mb->m_aArgs[2].f, -3.0f);
  // With null in place of the second name, b receives the first one.
  a->GetPhysics()->SendMessage_BiDir(b, "Touch", nullptr);
  EXPECT_STREQ(b->GetScriptObject()->GetMessageQueue().GetTail()->GetName(), "Touch");
  EXPECT_EQ(b->GetScriptObject()->GetMessageQueue().GetCount(), 2);
  a->DetachScript();
  b->DetachScript();

  // Animation root movement accumulates; an attached object's is turned into its parent's frame.
  EPhysics* p = a->GetPhysics();
  p->ApplyAnimTranslation(EVec3(1, 0, 0), nullptr);
  p->ApplyAnimTranslation(EVec3(0, 0, 2), nullptr);
  EXPECT_EQ(p->GetRelAnimMove(), EVec3(1, 0, 2));
  // The accumulated (1, 0, 2) is cleared, or it would be mixed into the value checked for the
  // attached case.
  p->ZeroRelAnimMove();
  EMat4 turned = MatrixRotateY(90.0f);
  b->GetPhysics()->SetAbsTrans(turned, SRT_Rotation | SRT_Teleport);
  ASSERT_TRUE(a->AttachToParent(b, nullptr, nullptr));
  p->ApplyAnimTranslation(EVec3(1, 0, 0), nullptr);
  // The transpose of a pure rotation is its inverse, so this turns the world direction into the
  // parent's frame.
  const EVec3 expect = turned.Transpose().Mul3Vec3(EVec3(1, 0, 0));
  EXPECT_NEAR(p->GetRelAnimMove().x, expect.x, 1e-5f);
  EXPECT_NEAR(p->GetRelAnimMove().z, expect.z, 1e-5f);
  a->DetachFromParent();
  // The animation's upward velocity is cut to 300 when it is added.
  p->SetVelocity(EVec3(0, 0, 0));
  p->AddEffectiveAnimationVelocity();
  EXPECT_EQ(p->GetVelocity(), EVec3(0, 0, 0));
}

// ---------------------------------------------------------------- constants

TEST(PhysicsConstants, DefaultsAndBoundReferences) {
  static const float kDefaults[84] = {
      0,    0.2f, 0.15f, 200,  1,     1,     290,   100,  0.8f,  0.55f, 0.15f, 500,  1500, -1500, 600,  1000, 1000,
      1000, 3000, 800,   400,  200,   -1500, -1500, 10000, 2000, 550,   90000, 1800, 500,  0,     500,  0.7f, 100,
      6000, 6000, 860,   600,  1000,  0.1f,  0.14f, 0.2f, 1,     2.5f,  300,   6,    1500, 2000,  1000, 2,    1.5f,
      -300, 600,  900,   1500, 1100,  -1200, -2900, 0.1f, 8,     500,   4000,  100,  50,   5000,  1,    5000, 0.3f,
      0.1f, 0.01f, 3,    0.4f, 1,     1000,  1000,  1000, 500,   1000,  1200,  0.9f, 0.75f, 0.4f,  6,    60};
  // The table is indexed by the enum value, so this list must stay in enum order. An entry added
  // or moved in the enum shifts what follows it here.
  for (int i = 0; i < 84; i++) EXPECT_EQ(GetPhysicsConstant((PHYSICS_CONSTANT)i), kDefaults[i]) << i;
  struct Ref {
    PHYSICS_CONSTANT c;
    const float* ref;
  } refs[] = {{PHYSICS_BounceElasticity, &kPC_BounceElasticity}, {PHYSICS_GRAVITY, &kPC_GRAVITY},
              {PHYSICS_WALKABLESLOPE, &kPC_WALKABLESLOPE},       {PHYSICS_GravityMinRate, &kPC_GravityMinRate},
              {PHYSICS_180SteerSpeed, &kPC_180SteerSpeed},       {PHYSICS_Lua_please_trash_me, &kPC_Lua_please_trash_me}};
  for (const Ref& r : refs) {
    // The constants are shared by the whole program. Each is saved and restored, and the last
    // check confirms that its default is back before the next one is tried.
    const float old = GetPhysicsConstant(r.c);
    SetPhysicsConstant(r.c, 1234.5f);
    EXPECT_EQ(*r.ref, 1234.5f) << r.c << ": a change is seen through the reference at once";
    SetPhysicsConstant(r.c, old);
    EXPECT_EQ(*r.ref, kDefaults[r.c]);
  }
}

TEST_F(PhysicsWorld, ScriptFunctionsReadAndWriteTheTable) {
  const float old = GetPhysicsConstant(PHYSICS_GRAVITY);
  ASSERT_TRUE(Run("SetPhysicsConstant(PHYSICS_GRAVITY, -750)"));
  EXPECT_EQ(Bits(kPC_GRAVITY), Bits(-750.0f));
  EXPECT_EQ(Num("GetPhysicsConstant(PHYSICS_GRAVITY)"), -750.0f);
  SetPhysicsConstant(PHYSICS_GRAVITY, old);
  EXPECT_EQ(Num("GetPhysicsConstant(1)"), 0.2f);
  const float last = GetPhysicsConstant((PHYSICS_CONSTANT)83);
  // The first of the three arguments is the calling object and takes no part in the write; the
  // index and value are the second and third.
  ASSERT_TRUE(Run("SetPhysicsConstant({}, 83, 12.5)"));
  EXPECT_EQ(GetPhysicsConstant((PHYSICS_CONSTANT)83), 12.5f);
  SetPhysicsConstant((PHYSICS_CONSTANT)83, last);

  struct Case {
    const char* code;
    const char* trace;
  } cases[] = {
      {"SetPhysicsConstant(84, 1)", "SetPhysicsConstant (null): invalid value"},
      {"SetPhysicsConstant(-1, 1)", "SetPhysicsConstant (null): invalid value"},
      {"SetPhysicsConstant(nil, 2)", "invalid constant (value = 2.000000)"},
      // the three-argument form whose first argument is the caller
      {"SetPhysicsConstant({}, 84, 1)", "SetPhysicsConstant (null): invalid value"},
      {"SetPhysicsConstant({}, nil, 3)", "invalid constant (value = 3.000000)"},
      {"SetPhysicsConstant(1, 2, 3, 4)", "invalid # of arguments (need 2-3)"},
      {"gGot = GetPhysicsConstant(84)", "GetPhysicsConstant (null): invalid value"},
      {"gGot = GetPhysicsConstant(-1)", "GetPhysicsConstant (null): invalid value"},
      {"gGot = GetPhysicsConstant(nil)", "GetPhysicsConstant (null): invalid argument 1"},
  };
  for (const Case& c : cases) {
    m_Lines.clear();
    // A marker that no getter returns. After a refused call gGot either still holds it or has
    // become nil.
    ASSERT_TRUE(Run("gGot = 'untouched'"));
    ASSERT_TRUE(Run(c.code)) << c.code;
    EXPECT_EQ(CountLines(c.trace), 1) << c.code << "\n" << AllLines();
    // One of the two terms must be 1. A getter that returned a number for a bad index would make
    // both 0 and fail.
    EXPECT_EQ(Num("gGot == nil and 1 or 0") + Num("gGot == 'untouched' and 1 or 0"), 1.0f) << c.code;
  }
  for (int i = 0; i < 84; i++) EXPECT_NE(GetPhysicsConstant((PHYSICS_CONSTANT)i), 1.0f + 1e6f);
  // Entry 0 would be the likeliest victim if a nil or negative index were taken as zero, so it
  // must still hold its default.
  EXPECT_EQ(GetPhysicsConstant(PHYSICS_Lua_please_trash_me), 0.0f) << "refused writes change nothing";
}

TEST(PhysicsBuckets, AllocateFreeAndTrim) {
  void* p = AllocFromBuckets(24);
  ASSERT_NE(p, nullptr);
  // Writing all 24 bytes checks that the block is really as large as was asked for.
  memset(p, 0xAB, 24);
  FreeFromBuckets(p);
  FreeFromBuckets(nullptr);
  FreeUnusedBlocksInBuckets();
}

// ---------------------------------------------------------------- sweeps

TEST_F(PhysicsWorld, StopAndBounce) {
  PhysGeo g;
  g.Floor(0);
  g.Quad(EVec3(100, 0, 0), EVec3(-1, 0, 0), EVec3(0, 400, 0), EVec3(0, 0, 2000));
  Build(g);
  // The spheres stop 1 unit short of the surface: the wall at x = 100 less the radius 10 and the
  // gap gives 89, and the floor gives 11. A bounce keeps a fifth of the speed, so 500 comes back
  // as 100 and 400 as 80. At 200 downward the sphere lands instead, with no speed left and
  // walkable ground.
  struct Case {
    const char* name;
    EVec3 from, to, velocity;
    ECollideBehavior behaviour;
    EVec3 expectVelocity;
    bool bounced, walkable;
    EVec3 expectEnd;
  } cases[] = {
      {"wall bounce", EVec3(0, 50, 0), EVec3(200, 50, 0), EVec3(500, 0, 0), kCOLLIDE_Bounce, EVec3(-100, 0, 0), true,
       false, EVec3(89, 50, 0)},
      {"wall stop", EVec3(0, 50, 0), EVec3(200, 50, 0), EVec3(500, 0, 0), kCOLLIDE_Stop, EVec3(0, 0, 0), false, false,
       EVec3(89, 50, 0)},
      {"slow landing", EVec3(0, 50, 0), EVec3(0, -100, 0), EVec3(0, -200, 0), kCOLLIDE_Bounce, EVec3(0, 0, 0), false,
       true, EVec3(0, 11, 0)},
      {"hard landing", EVec3(0, 50, 0), EVec3(0, -100, 0), EVec3(0, -400, 0), kCOLLIDE_Bounce, EVec3(0, 80, 0), true,
       false, EVec3(0, 11, 0)},
  };
  EPhysics* p = Mover("ball", EVec3(0, 50, 0));
  for (const Case& c : cases) {
    // A new record for each case, so that the flags and velocity from one hit do not reach the
    // next.
    EPhysics::ECollideEx x(p->GetOwner());
    x.InitSegment(c.from, c.to);
    x.m_vVelocity = c.velocity;
    EXPECT_TRUE(p->CollideWithSlide(c.behaviour, x, false)) << c.name;
    EXPECT_NEAR(x.m_vVelocity.x, c.expectVelocity.x, 1e-3f) << c.name;
    EXPECT_NEAR(x.m_vVelocity.y, c.expectVelocity.y, 1e-3f) << c.name;
    EXPECT_EQ(x.m_bBounced, c.bounced) << c.name;
    EXPECT_EQ(x.m_bWalkable, c.walkable) << c.name;
    EXPECT_NEAR((x.vEnd - c.expectEnd).Length(), 0.0f, 1e-3f) << c.name;
  }
  // The swept position of the object itself, which does not move.
  const EVec3 swept = p->FindSweptPosition(EVec3(300, 50, 0), 0);
  EXPECT_NEAR(swept.x, 89.0f, 1e-3f);
  // FindSweptPosition only reports where the sweep would end.
  EXPECT_EQ(p->GetAbsPosition(), EVec3(0, 50, 0));
}

// Two walls meeting along the y axis through (100, *, 100): wall A faces -x,
// wall B is turned by `angle` degrees about that line from facing -z.
void CornerWalls(PhysGeo& g, float fAngle) {
  // Centred at z = -1000 with a half extent of 1100, the wall ends exactly at the corner line z =
  // 100.
  g.Quad(EVec3(100, 0, -1000), EVec3(-1, 0, 0), EVec3(0, 2000, 0), EVec3(0, 0, 1100));
  const float r = fAngle * 0.0174532925f;
  // The normals meet with a cosine of sin(angle): a turn of 0 gives 90 degrees between them and a
  // turn of 30 gives 60.
  const EVec3 n(-std::sin(r), 0, -std::cos(r));
  const EVec3 along(-std::cos(r), 0, std::sin(r));
  // The half extent is 1 unit longer than the distance to the corner, so wall B reaches slightly
  // past wall A and leaves no gap where they meet.
  g.Quad(EVec3(100, 0, 100) + along * 1000.0f, n, EVec3(0, 2000, 0), along * 1001.0f);
}

TEST_F(PhysicsWorld, SlidingIntoACornerFollowsTheCrease) {
  struct Case {
    const char* name;
    float angle;  // wall B's turn; the normals meet at 90 - angle degrees
  } cases[] = {{"square corner", 0.0f}, {"narrow corner", 30.0f}};
  for (const Case& c : cases) {
    PhysGeo g;
    CornerWalls(g, c.angle);
    Build(g);
    EPhysics* p = Mover(c.name, EVec3(70, 600, 30));
    EPhysics::ECollideEx x(p->GetOwner());
    // The move heads into both walls while falling 400 units. The walls are vertical, so they may
    // take the sideways part but not the fall.
    x.InitSegment(EVec3(70, 600, 30), EVec3(170, 200, 230));
    EXPECT_TRUE(p->CollideWithSlide(kCOLLIDE_Slide, x, false)) << c.name;
    // Pinned in the corner, with the downward motion left after the second wall kept whole.
    EXPECT_LT(x.vEnd.x, 90.0f) << c.name;
    // Of the way from y = 600 down to 200, at most 15 units may be lost, even though the sphere
    // touched both walls.
    EXPECT_LT(x.vEnd.y, 215.0f) << c.name;
    EXPECT_GT(x.vEnd.y, 199.0f) << c.name;
  }
}

TEST_F(PhysicsWorld, AThirdPlaneStopsTheSlide) {
  PhysGeo g;
  CornerWalls(g, 0.0f);
  // A slope under the corner that would carry the sphere away from it.
  g.Quad(EVec3(0, 450, 0), EVec3(-1, 2, -1).SafeGetNormal(), EVec3(1, 0.5f, 0) * 1000.0f, EVec3(0, 0.5f, 1) * 1000.0f);
  Build(g);
  EPhysics* p = Mover("wedge", EVec3(70, 700, 60));
  EPhysics::ECollideEx x(p->GetOwner());
  x.InitSegment(EVec3(70, 700, 60), EVec3(170, 300, 160));
  EXPECT_TRUE(p->CollideWithSlide(kCOLLIDE_Slide, x, false));
  EXPECT_GT(x.vEnd.x, 85.0f) << "still in the corner";
  EXPECT_GT(x.vEnd.z, 85.0f) << "still in the corner";
  // The slope's height is 450 + (x + z) / 2, which is about 540 in the corner. A sphere of radius
  // 10 resting on it has its centre some 12 units higher, near 552, so the range from 540 to 580
  // fits a stop on the slope.
  EXPECT_GT(x.vEnd.y, 540.0f) << "stopped on the slope";
  EXPECT_LT(x.vEnd.y, 580.0f) << "after following the crease down";
}

TEST_F(PhysicsWorld, StairStepsUpToTheStepHeight) {
  struct Case {
    // The two heights lie on either side of the default step height of 45.
    float height;
    bool climbed;
  } cases[] = {{40.0f, true}, {50.0f, false}};
  for (const Case& c : cases) {
    PhysGeo g;
    g.Floor(0);
    // Centred at half the height with a half extent of the same size, the face runs from the floor
    // up to the top of the step.
    g.Quad(EVec3(100, c.height * 0.5f, 0), EVec3(-1, 0, 0), EVec3(0, c.height * 0.5f, 0), EVec3(0, 0, 500));
    // The tread starts at x = 100, right above the face, and runs to 500, so the end of the walk
    // at x = 150 lies over it.
    g.Quad(EVec3(300, c.height, 0), EVec3(0, 1, 0), EVec3(200, 0, 0), EVec3(0, 0, 500));
    Build(g);
    EPhysics* p = Mover("stepper", EVec3(50, 11, 0));
    EPhysics::ECollideEx x(p->GetOwner());
    x.InitSegment(EVec3(50, 11, 0), EVec3(150, 11, 0));
    ASSERT_TRUE(p->CollideWithSlide(kCOLLIDE_Stop, x, false)) << "the step face blocks the walk";
    // The attempt works on a copy, so the record of the blocked walk stays as it was.
    EPhysics::ECollideEx step(x);
    EXPECT_EQ(p->Collide_TryStairStep(step, EVec3(50, 11, 0), EVec3(150, 11, 0)), c.climbed) << c.height;
    if (c.climbed) {
      // The sphere rests on the tread at the step's height plus its radius of 10 and the gap of 1,
      // so a step of 40 gives 51.
      EXPECT_NEAR(step.vEnd.y, c.height + 11.0f, 1e-3f);
    }
  }
}

TEST_F(PhysicsWorld, GroundProbeSnapsDropsAndRecords) {
  PhysGeo g;
  g.Floor(0, kSurfacePhysical | kSurfaceWater);
  Build(g);
  struct Case {
    const char* name;
    float y;
    bool wasOnGround;
    bool snapped;
    // A resting centre is at 11, so starting at 55 the ground is 44 away and within the step
    // height of 45: the object is put on it and its fall is stopped. At 57 the distance is 46. The
    // object then leaves the ledge with a drop of 18 units, to 39, and a speed of -540, which is
    // 18 units in a thirtieth of a second. Without earlier ground contact the probe changes
    // neither.
    float endY, velY, dist;
  } cases[] = {
      {"snap within 45", 55.0f, true, true, 11.0f, 0.0f, 44.0f},
      {"ledge beyond 45", 57.0f, true, false, 39.0f, -540.0f, 46.0f},
      {"not on ground before", 55.0f, false, false, 55.0f, -10.0f, 44.0f},
  };
  for (const Case& c : cases) {
    EPhysics* p = Mover(c.name, EVec3(0, c.y, 0));
    p->SetFlag(PHYSICS_APPLYGRAVITY, true);
    p->SetVelocity(EVec3(100, -10, 0));
    EPhysics::ECollideEx x(p->GetOwner());
    // The probe reads and moves this position, not the object's own, which is why the result is
    // checked here.
    EVec3 pos(0, c.y, 0);
    EXPECT_EQ(p->Collide_FindGround(c.wasOnGround, pos, x), c.snapped) << c.name;
    EXPECT_NEAR(pos.y, c.endY, 1e-3f) << c.name;
    EXPECT_NEAR(p->GetVelocity().y, c.velY, 1e-3f) << c.name;
    EXPECT_EQ(p->GetVelocity().x, 100.0f) << c.name;
    EXPECT_NEAR(p->GetGroundDist(), c.dist, 1e-3f) << c.name;
    EXPECT_EQ(p->GetGroundPlaneNormal(), EVec3(0, 1, 0)) << c.name;
    // The distance, normal and surface flags are recorded whether or not the object snaps; the
    // on-ground and water states are set only when it does.
    EXPECT_EQ(p->GetGroundFlags(), (uint32_t)(kSurfacePhysical | kSurfaceWater)) << c.name;
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_ONGROUND), c.snapped) << c.name;
    EXPECT_EQ(p->GetStateFlag(PHYSICSSTATE_HITWATER), c.snapped) << c.name;
    // Takes the object off the static gravity list before the next case adds its own.
    p->SetFlag(PHYSICS_APPLYGRAVITY, false);
  }
  // Climbing forbids the snap: the probe only records.
  EPhysics* climber = Mover("climber", EVec3(0, 30, 0));
  climber->SetFlag(PHYSICS_APPLYGRAVITY, true);
  // From y = 30 the ground is only 19 away, near enough to snap, so just the climbing state can
  // prevent it.
  climber->SetStateFlag(PHYSICSSTATE_CLIMBING);
  EPhysics::ECollideEx x(climber->GetOwner());
  EVec3 pos(0, 30, 0);
  EXPECT_FALSE(climber->Collide_FindGround(true, pos, x));
  EXPECT_EQ(pos, EVec3(0, 30, 0));
  climber->SetFlag(PHYSICS_APPLYGRAVITY, false);
}

TEST_F(PhysicsWorld, GroundProbeWithoutGround) {
  PhysGeo g;
  // Far below anything the probe reaches, so the tree is not empty but still gives no ground.
  g.Floor(-5000);
  Build(g);
  EPhysics* p = Mover("falling", EVec3(0, 0, 0));
  // Without ground the normals fall back to the object's own up axis. Tilting it makes that axis
  // differ from the world's up, so the checks can tell the two apart.
  EMat4 tilted = MatrixRotateX(20.0f);
  p->SetAbsTrans(tilted, SRT_Rotation | SRT_Teleport);
  EPhysics::ECollideEx x(p->GetOwner());
  EVec3 pos(0, 0, 0);
  EXPECT_FALSE(p->Collide_FindGround(false, pos, x));
  EXPECT_EQ(Bits(p->GetGroundDist()), 0x7F7FFFFFu);
  EXPECT_EQ(p->GetGroundPlaneNormal(), Row(tilted, 1));
  EXPECT_EQ(p->GetGroundFaceNormal(), Row(tilted, 1));
  EXPECT_EQ(p->GetGroundFlags(), 0u);
  EXPECT_EQ(pos, EVec3(0, 0, 0));
}

TEST_F(PhysicsWorld, TriggerSurfaceArrivesWhenTheTriggerNumberChanges) {
  PhysGeo g;
  // The trigger number is stored in the surface flags from kSurfaceTriggerShift upward. The lower
  // floor carries none, which reads as 0.
  g.Floor(0, kSurfacePhysical | (3u << kSurfaceTriggerShift));
  g.Floor(-200, kSurfacePhysical);
  Build(g);
  WriteClass("test.Walker", "");
  EPhysics* p = Mover("walker", EVec3(0, 30, 0));
  EEntity* e = p->GetOwner();
  e->SetScriptObject(vm.CreateScriptObject("test.Walker", "walker", e, nullptr, false, true, false, false));
  ASSERT_NE(e->GetScriptObject(), nullptr);
  auto& queue = e->GetScriptObject()->GetMessageQueue();
  struct Step {
    float y;
    int count;
    // The first probe finds trigger 3 after none and sends a message. The second finds the same
    // number, so the queue stays at one. The third starts below the upper floor, finds the plain
    // one and reports the change from 3 to 0.
    int newTrigger, oldTrigger;
  } steps[] = {{30, 1, 3, 0}, {30, 1, 3, 0}, {-100, 2, 0, 3}};
  for (const Step& s : steps) {
    EPhysics::ECollideEx x(e);
    EVec3 pos(0, s.y, 0);
    p->Collide_FindGround(false, pos, x);
    ASSERT_EQ(queue.GetCount(), s.count) << s.y;
    const EScriptMessage* m = queue.GetTail();
    EXPECT_STREQ(m->GetName(), "TriggerSurface");
    EXPECT_STREQ(m->GetLetters(), "ii");
    EXPECT_EQ(m->m_aArgs[0].i, s.newTrigger);
    EXPECT_EQ(m->m_aArgs[1].i, s.oldTrigger);
  }
  e->DetachScript();
}

TEST_F(PhysicsWorld, WalkabilityBySlopeAndSurface) {
  struct Case {
    const char* name;
    // The upward part of the normal is the cosine of this angle and is compared with
    // walkableSlope: 40 degrees gives 0.77, which passes 0.7 but not 0.8, and 60 gives 0.5. Grippy
    // surfaces stay walkable at 80 degrees, slippery ones are refused even when level, and a
    // cantilever does not count as ground at all. At 85 degrees, with 0.09, plain ground counts as
    // a wall.
    float slope;  // degrees from level
    uint32_t flags;
    float walkableSlope;
    bool walkable;
    bool onGround;
  } cases[] = {
      {"level", 0, 0, 0.7f, true, true},
      {"gentle", 40, 0, 0.7f, true, true},
      {"steep", 60, 0, 0.7f, false, true},
      {"steep grippy", 80, kSurfaceGrippy, 0.7f, true, true},
      {"level slippery", 0, kSurfaceSlippery, 0.7f, false, true},
      {"level cantilever", 0, kSurfaceCantilever, 0.7f, false, false},
      {"gentle under a stricter slope", 40, 0, 0.8f, false, true},
      {"wall-like", 85, 0, 0.7f, false, false},
  };
  const float old = GetPhysicsConstant(PHYSICS_WALKABLESLOPE);
  for (const Case& c : cases) {
    SetPhysicsConstant(PHYSICS_WALKABLESLOPE, c.walkableSlope);
    const float r = c.slope * 0.0174532925f;
    const EVec3 n(std::sin(r), std::cos(r), 0);
    PhysGeo g;
    // This direction is at right angles to the normal, so the quad lies in the plane that the
    // normal describes.
    g.Quad(EVec3(0, 0, 0), n, EVec3(std::cos(r), -std::sin(r), 0) * 3000.0f, EVec3(0, 0, 3000),
           kSurfacePhysical | c.flags);
    Build(g);
    EPhysics* p = Mover(c.name, EVec3(0, 100, 0));
    EPhysics::ECollideEx x(p->GetOwner());
    x.InitSegment(EVec3(0, 100, 0), EVec3(0, -100, 0));
    ASSERT_TRUE(p->CollideWithSlide(kCOLLIDE_Stop, x, false)) << c.name;
    EXPECT_EQ(x.m_bWalkable, c.walkable) << c.name;
    EXPECT_EQ(x.m_bOnGround, c.onGround) << c.name;
  }
  // The loop left a changed slope in the shared table, and later tests would judge ground by it.
  SetPhysicsConstant(PHYSICS_WALKABLESLOPE, old);
}

TEST_F(PhysicsWorld, TurningTowardGravity) {
  EPhysics* p = Mover("turner", EVec3(10, 20, 30));
  // Raised by 20 with radius 10, the sphere's lowest point is at height 10 in the object's own
  // space. That point, not the origin, is the pivot of the turn.
  const ESphere s(EVec3(0, 20, 0), 10.0f);
  p->SetCollision(&s, 1);
  p->SetFlag(PHYSICS_ORIENTTOGRAVITY | PHYSICS_APPLYGRAVITY, true);
  // Nearly aligned: snapped exactly.
  const EVec3 close = MatrixRotateZ(0.5f).Mul3Vec3(EVec3(0, 1, 0));
  p->SetGravityDir(close);
  EMat4 m = p->GetAbsTrans();
  // The result is written into m alone. The object's own transform stays put, which is why m is
  // fetched from it again for the second turn.
  ASSERT_TRUE(p->InterpolateOrientation(1.0f / 30.0f, m));
  EXPECT_EQ(Row(m, 1), close);
  // The exact snap leaves the position alone; only the gradual turn below moves the origin about
  // the pivot.
  EXPECT_EQ(m.GetTranslation(), EVec3(10, 20, 30));
  // Thirty degrees away: six degrees in a thirtieth of a second, about the spheres' bottom.
  const EVec3 far = MatrixRotateZ(30.0f).Mul3Vec3(EVec3(0, 1, 0));
  p->SetGravityDir(far);
  p->SetVelocity(EVec3(0, 100, 0));
  m = p->GetAbsTrans();
  ASSERT_TRUE(p->InterpolateOrientation(1.0f / 30.0f, m));
  const EVec3 up = Row(m, 1);
  // A rate of 180 degrees a second gives 6 in a thirtieth of a second, which leaves 24 of the 30
  // still to go.
  EXPECT_NEAR(AngleDeg(up, EVec3(0, 1, 0)), 6.0f, 0.05f);
  EXPECT_NEAR(AngleDeg(up, far), 24.0f, 0.05f);
  const EVec3 pivot = EVec3(10, 20, 30) + EVec3(0, 10, 0);
  // Going 10 units along the new up axis from the new origin must lead back to the old pivot, so
  // the feet stay in place while the body turns.
  EXPECT_NEAR((m.GetTranslation() + up * 10.0f - pivot).Length(), 0.0f, 1e-3f);
  EXPECT_NEAR(AngleDeg(p->GetVelocity(), up), 0.0f, 0.05f) << "the velocity turns with the object";
  // Without both flags nothing turns.
  p->SetFlag(PHYSICS_ORIENTTOGRAVITY, false);
  EXPECT_FALSE(p->InterpolateOrientation(1.0f / 30.0f, m));
}

TEST_F(PhysicsWorld, SafePositionsAndSphereCounts) {
  PhysGeo g;
  g.Floor(0);
  Build(g);
  EPhysics* p = Mover("settler", EVec3(0, 20, 0));
  const ESphere two[2] = {ESphere(EVec3(0, 0, 0), 10.0f), ESphere(EVec3(0, -15, 0), 10.0f)};
  p->SetCollision(two, 2);
  // The plain setter makes no check for free space, so the count can drop to one before the
  // checked version is asked to raise it again.
  p->SetNumCollideSpheres(1);
  // The second sphere reaches 5 units into the floor: the object is lifted free.
  EXPECT_TRUE(p->SafeSetNumCollideSpheres(2));
  EXPECT_EQ(p->GetNumCollideSpheres(), 2);
  // The lower sphere's centre is 15 below the origin and its radius is 10, so the origin has to be
  // at 25 or higher to clear the floor.
  EXPECT_GE(p->GetAbsPosition().y, 25.0f);
  EXPECT_FALSE(p->PointCheck(p->GetAbsTrans(), nullptr, nullptr));
  // A sphere sunk 35 units deep is refused and the count kept.
  const ESphere deep[2] = {ESphere(EVec3(0, 0, 0), 10.0f), ESphere(EVec3(0, -25, 0), 30.0f)};
  p->SetAbsPosition(EVec3(0, 20, 0), true);
  p->SetCollision(deep, 2);
  p->SetNumCollideSpheres(1);
  // The deep sphere's centre is at 20 - 25 = -5 and its radius is 30, so it reaches down to -35.
  // No free position is found, and both the count and the position must stay as they were.
  EXPECT_FALSE(p->SafeSetNumCollideSpheres(2));
  EXPECT_EQ(p->GetNumCollideSpheres(), 1);
  EXPECT_EQ(p->GetAbsPosition(), EVec3(0, 20, 0));
  // A smaller count is always taken.
  EXPECT_TRUE(p->SafeSetNumCollideSpheres(0));
}

TEST_F(PhysicsWorld, DebugCheckReportsAnObjectPutIntoTheFloor) {
  PhysGeo g;
  g.Floor(0);
  Build(g);
  // With its centre at 5 and a radius of 10, the sphere is 5 units into the floor.
  EPhysics* p = Mover("Sinker", EVec3(0, 5, 0));
  p->DebugCheckCollision("SetPosition %d", 1);
  EXPECT_EQ(CountLines("fell"), 0) << "only with the debug and collider flags";
  p->SetFlag(PHYSICS_DEBUGCOLLISION | PHYSICS_COLLIDER, true);
  p->DebugCheckCollision("SetPosition %d", 7);
  EXPECT_EQ(CountLines("***** Sinker fell "), 1) << AllLines();
  EXPECT_EQ(CountLines(" units out of the world.  Cause is:"), 1);
  EXPECT_EQ(CountLines("SetPosition 7"), 1);
  // The check also repairs the placement: the sphere ends clear of the floor, at its radius plus
  // the 1 unit gap or higher.
  EXPECT_GE(p->GetAbsPosition().y, 11.0f);
  m_Lines.clear();
  p->DebugCheckCollision("SetPosition %d", 8);
  EXPECT_EQ(CountLines("fell"), 0) << "a free object stays put";
}

// ---------------------------------------------------------------- the frame step


TEST_F(PhysicsWorld, FallingFromRestFollowsGravityMovingBeforeItAccelerates) {
  struct {
    float fGravity;
    // Each frame moves with the old velocity and accelerates afterwards, so ten frames add up 0 +
    // 1 + ... + 9 = 45 steps of g / 900, which is g / 20. For -1500 that is a drop of 75;
    // accelerating first would give 82.5.
    float fDrop;
  } cases[] = {{-1500.0f, 75.0f}, {-750.0f, 37.5f}};
  const float fOld = GetPhysicsConstant(PHYSICS_GRAVITY);
  for (const auto& c : cases) {
    SetPhysicsConstant(PHYSICS_GRAVITY, c.fGravity);
    EPhysics* p = Mover("dropped", EVec3(0, 500, 0));
    p->SetFlag(PHYSICS_APPLYGRAVITY, true);
    for (int i = 0; i < 10; i++) p->ProcessFrame(1.0f / 30.0f);
    EXPECT_NEAR(p->GetAbsPosition().y, 500.0f - c.fDrop, 1e-3f) << c.fGravity;
    EXPECT_NEAR(p->GetVelocity().y, c.fGravity / 3.0f, 1e-3f) << c.fGravity;
    p->SetFlag(PHYSICS_APPLYGRAVITY, false);
  }
  SetPhysicsConstant(PHYSICS_GRAVITY, fOld);
}

TEST_F(PhysicsWorld, AFallingColliderLandsOnWalkableGround) {
  PhysGeo g;
  g.Floor(0);
  Build(g);
  EPhysics* p = Mover("lander", EVec3(0, 100, 0));
  p->SetFlag(PHYSICS_COLLIDER | PHYSICS_APPLYGRAVITY, true);
  // Falling about 89 units takes roughly a third of a second, some 11 frames, so 40 frames leave
  // plenty of time to come to rest.
  for (int i = 0; i < 40; i++) p->ProcessFrame(1.0f / 30.0f);
  EXPECT_TRUE(p->GetStateFlag(PHYSICSSTATE_ONGROUND));
  EXPECT_TRUE(p->GetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND));
  EXPECT_NEAR(p->GetAbsPosition().y, 10.5f, 1.0f) << "resting on the floor";
  // A walking velocity moves it once and is then dropped by the ground move.
  p->SetVelocity(EVec3(300, 0, 0));
  const float x = p->GetAbsPosition().x;
  p->ProcessFrame(1.0f / 30.0f);
  p->ProcessFrame(1.0f / 30.0f);
  // A speed of 300 covers 10 units in one frame. Two frames were run, so the second must have
  // added nothing.
  EXPECT_NEAR(p->GetAbsPosition().x, x + 10.0f, 1e-3f);
  EXPECT_EQ(p->GetVelocity().x, 0.0f);
  p->SetFlag(PHYSICS_APPLYGRAVITY, false);
}

TEST_F(PhysicsWorld, GroundMovesBrakeOrSlideByTheSurface) {
  EPhysics* p = Mover("standing", EVec3(0, 0, 0));
  p->SetFlag(PHYSICS_APPLYGRAVITY, true);
  // Steep ground: four gravities' worth after one frame.
  p->SetStateFlag(PHYSICSSTATE_ONGROUND);
  p->ProcessFrame(1.0f / 30.0f);
  // Four times the gravity of 1500 over a thirtieth of a second gives 200.
  EXPECT_NEAR(p->GetVelocity().y, -200.0f, 1e-3f);
  EXPECT_EQ(p->GetVelocity().x, 0.0f);
  // Walkable ground: a handed-over animation velocity is braked without reversing.
  p->SetVelocity(EVec3(0, 0, 0));
  p->SetStateFlag(PHYSICSSTATE_ONWALKABLEGROUND);
  p->ProcessFrame(1.0f / 30.0f);
  // There is nothing to brake here, and the braking must not turn a zero velocity into a backward
  // one.
  EXPECT_EQ(p->GetVelocity(), EVec3(0, 0, 0));
  p->SetFlag(PHYSICS_APPLYGRAVITY, false);
}

TEST_F(PhysicsWorld, StepsThatDoNothing) {
  StandRecorder* ignored = Make("ignored");
  // No physics and no children: not even Begin runs (the ignore timer stays).
  EPhysics* still = Mover("still", EVec3(1, 2, 3));
  still->SetFlag(PHYSICS_NOPHYSICS | PHYSICS_APPLYGRAVITY, true);
  // The timer of 0.01 seconds is shorter than one frame, so a single run of Begin is enough to
  // release the entity. That makes it a sign of whether Begin ran.
  still->SetCollideIgnoreEntity(ignored, 0.01f);
  still->SetVelocity(EVec3(0, -100, 0));
  still->ProcessFrame(1.0f / 30.0f);
  EXPECT_EQ(still->GetCollideIgnoreEntity(), ignored);
  EXPECT_EQ(still->GetAbsPosition(), EVec3(1, 2, 3));
  // The same without NOPHYSICS runs Begin, which lets the ignored entity go.
  still->SetFlag(PHYSICS_NOPHYSICS, false);
  still->ProcessFrame(1.0f / 30.0f);
  EXPECT_EQ(still->GetCollideIgnoreEntity(), nullptr);
  still->SetFlag(PHYSICS_APPLYGRAVITY, false);

  // An attached collider never steps itself.
  EPhysics* parent = Mover("parent", EVec3(0, 0, 0));
  EPhysics* child = Mover("child", EVec3(50, 0, 0));
  child->SetFlag(PHYSICS_COLLIDER | PHYSICS_APPLYGRAVITY, true);
  ASSERT_TRUE(child->AttachToParent(parent, nullptr, nullptr));
  child->SetVelocity(EVec3(0, 100, 0));
  child->ProcessFrame(1.0f / 30.0f);
  // Neither the velocity it was given nor gravity may act while the object is attached; its place
  // comes from the parent.
  EXPECT_EQ(child->GetAbsPosition(), EVec3(50, 0, 0));
  EXPECT_EQ(child->GetVelocity(), EVec3(0, 100, 0));
  // Its NOPHYSICS parent still carries it along.
  parent->SetFlag(PHYSICS_NOPHYSICS, true);
  EMat4 m = parent->GetAbsTrans();
  m.SetTranslation(EVec3(0, 0, 30));
  parent->SetAbsTrans(m, SRT_Position | SRT_Teleport);
  // Having a child is what makes an object without physics step at all, unlike the childless one
  // at the top of this test.
  parent->ProcessFrame(1.0f / 30.0f);
  EXPECT_EQ(child->GetAbsPosition(), EVec3(50, 0, 30));
  child->DetachFromParent();
  child->SetFlag(PHYSICS_APPLYGRAVITY, false);
}

TEST_F(PhysicsWorld, ASphereMoverIsTracedOnceAndThenMovesAsAnyObject) {
  EPhysics* p = Mover("wrongmover", EVec3(0, 0, 0));
  // Moving geometry is meant for objects with triangles, and this one has a sphere.
  p->SetFlag(PHYSICS_MOVINGGEOMETRY, true);
  m_Lines.clear();
  p->SetVelocity(EVec3(30, 0, 0));
  p->ProcessFrame(1.0f / 30.0f);
  p->ProcessFrame(1.0f / 30.0f);
  // The flag is cleared when the trace is written, so the second frame finds an ordinary object
  // and prints nothing.
  EXPECT_EQ(CountLines("wrongmover: Non-triangle entity treated as mover!"), 1);
  EXPECT_FALSE(p->GetFlag(PHYSICS_MOVINGGEOMETRY));
  // At 30 units a second both frames moved it by 1 unit, including the one that printed the trace.
  EXPECT_NEAR(p->GetAbsPosition().x, 2.0f, 1e-5f);
}

// ---------------------------------------------------------------- platforms

TEST_F(PhysicsWorld, APlatformCarriesItsPassengerUpright) {
  struct {
    const char* what;
    EMat4 turn;
    EVec3 move;
  } cases[] = {{"slide", EMat4(), EVec3(40, 0, 0)},
               {"yaw", MatrixRotateY(90.0f), EVec3(0, 0, 0)},
               {"tilt", MatrixRotateX(30.0f), EVec3(0, 10, 0)}};
  for (const auto& c : cases) {
    StandRecorder* platform = Solid("platform");
    StandRecorder* rider = Make("rider");
    EPhysics* P = platform->GetPhysics();
    EPhysics* R = rider->GetPhysics();
    R->SetAbsPosition(EVec3(100, 20, 0), true);
    R->SetBase(P, false);
    EMat4 m = c.turn;
    m.SetTranslation(c.move);
    // A sweep, not a teleport: only then are the passengers carried along.
    ASSERT_TRUE(P->SetAbsTrans(m, SRT_Position | SRT_Rotation | SRT_Sweep)) << c.what;
    // The platform starts at the identity, so its new matrix is also its whole motion and can be
    // applied directly to the passenger's old position.
    const EVec3 expect = m.TransformPoint(EVec3(100, 20, 0));
    EXPECT_NEAR((R->GetAbsPosition() - expect).Length(), 0.0f, 1e-3f) << c.what;
    EXPECT_NEAR(R->GetUp().y, 1.0f, 1e-5f) << c.what << ": the passenger stays upright";
    // Its forward turns by the platform's yaw alone.
    EVec3 f = m.Mul3Vec3(EVec3(0, 0, 1));
    // Dropping the vertical part leaves the heading alone. For the tilt about x this still points
    // along z, so the passenger must not have turned.
    f.y = 0.0f;
    f = f.SafeGetNormal();
    // An object with an ordinary mesh faces along -z, hence the minus sign on the turned z axis.
    EXPECT_NEAR(R->GetForward().Dot(-f), 1.0f, 1e-4f) << c.what;
    R->SetBase(nullptr, false);
  }
}

TEST_F(PhysicsWorld, ATeleportLeavesPassengersAndKeepsTheGroupMask) {
  StandRecorder* platform = Solid("platform");
  StandRecorder* rider = Make("rider");
  EPhysics* P = platform->GetPhysics();
  EPhysics* R = rider->GetPhysics();
  R->SetAbsPosition(EVec3(0, 20, 0), true);
  R->SetBase(P, false);
  P->SetNavGroup(3);
  P->SetNavInfo(2, 7);
  EXPECT_TRUE(P->SetAbsPosition(EVec3(500, 0, 0), true));
  EXPECT_EQ(R->GetAbsPosition(), EVec3(0, 20, 0));
  unsigned nMesh = 0, nPoly = 0;
  P->GetNavInfo(nMesh, nPoly);
  EXPECT_EQ(nMesh, 255u);
  // The place on the mesh is forgotten, but the mask for group 3, 8 + 1 = 9, stays.
  EXPECT_EQ(P->GetNavInfoRecord().nGroupMask, (1u << 3) | 1u);
  R->SetBase(nullptr, false);
}

// ---------------------------------------------------------------- attachment

TEST_F(PhysicsWorld, AttachingKeepsOrSetsThePlacementAndRefusesASecondParent) {
  EPhysics* parent = Mover("parent", EVec3(100, 0, 0));
  EPhysics* other = Mover("other", EVec3(0, 0, 0));
  parent->SetAbsRotation(MatrixRotateY(90.0f), true);
  EPhysics* kept = Mover("kept", EVec3(10, 20, 30));
  const EMat4 before = kept->GetAbsTrans();
  // Without a relative matrix the child keeps its world placement. The small tolerance below
  // allows for the trip through the parent's inverse and back.
  ASSERT_TRUE(kept->AttachToParent(parent, nullptr, nullptr));
  for (int i = 0; i < 16; i++) EXPECT_NEAR(kept->GetAbsTrans().m[i], before.m[i], 1e-4f) << i;
  EMat4 rel = MatrixTranslate(EVec3(0, 0, 50));
  EPhysics* placed = Mover("placed", EVec3(0, 0, 0));
  // With a relative matrix the child jumps to that place in the parent's frame, 50 units along the
  // parent's turned z axis.
  ASSERT_TRUE(placed->AttachToParent(parent, &rel, nullptr));
  const EVec3 want = parent->GetAbsTrans().TransformPoint(EVec3(0, 0, 50));
  EXPECT_NEAR((placed->GetAbsPosition() - want).Length(), 0.0f, 1e-3f);
  EXPECT_EQ(parent->GetFirstChild(), placed) << "the newest child comes first";
  EXPECT_EQ(placed->GetNextSibling(), kept);

  m_Lines.clear();
  EXPECT_TRUE(kept->AttachToParent(parent, nullptr, nullptr)) << "the same parent again";
  EXPECT_TRUE(m_Lines.empty());
  EXPECT_FALSE(kept->AttachToParent(other, nullptr, nullptr));
  EXPECT_EQ(CountLines("<kept> already has a parent <parent>; ignoring <other>"), 1);
  EPhysics* jointless = Mover("jointless", EVec3(0, 0, 0));
  // A joint that is not found is reported, but the object is still attached, to the parent itself
  // instead of a joint.
  EXPECT_TRUE(jointless->AttachToParent(parent, nullptr, "Hand"));
  EXPECT_EQ(CountLines("Couldn't find joint <Hand> on <parent."), 1);
  EXPECT_FALSE(jointless->IsAttachedToJoint());

  // The parent carries its children; a detached child flies on with the parent's motion.
  parent->SetVelocity(EVec3(5, 0, 0));
  parent->SetAbsPosition(EVec3(100, 0, 40), false);
  EXPECT_NEAR((placed->GetAbsPosition() - parent->GetAbsTrans().TransformPoint(EVec3(0, 0, 50))).Length(), 0.0f,
              1e-3f);
  placed->DetachFromParent();
  // The child had no velocity of its own, so the 5 must have been handed over by the parent on
  // detaching.
  EXPECT_EQ(placed->GetVelocity(), EVec3(5, 0, 0));
  EXPECT_FALSE(placed->HasParentTrans());
  parent->DetachAllChildren();
  EXPECT_EQ(parent->GetFirstChild(), nullptr);
  EXPECT_EQ(kept->GetOwner()->GetParentEntity(), nullptr);
}

// ---------------------------------------------------------------- touches and pushing

TEST_F(PhysicsWorld, TouchesSendNewAndExitMessagesAndKeepTwo) {
  WriteClass("test.Toucher", "");
  StandRecorder* a = Make("a");
  StandRecorder* others[3] = {Make("b"), Make("c"), Make("d")};
  a->SetScriptObject(vm.CreateScriptObject("test.Toucher", "a", a, nullptr, false, true, false, false));
  for (StandRecorder* e : {a, others[0], others[1], others[2]}) e->SetTransientFlag(ENTITYTRANSIENT_SIMULATED, true);
  EMemMark frame(*GetThreadLocalStack());
  // The pointer refers to a local object, so it has to be reset before this function ends.
  g_pAffectorMark = &frame;
  EPhysics* p = a->GetPhysics();
  // Walks the queue from head to tail without removing anything, so the string grows from frame to
  // frame and shows the order of the messages.
  auto Names = [&]() {
    std::string s;
    EList<EScriptMessage*>& q = a->GetScriptObject()->GetMessageQueue();
    for (POSITION pos = q.GetHeadPosition(); pos;) s += std::string(q.GetNext(pos)->GetName()) + ";";
    return s;
  };
  // Frame 1: three touch at once; the third is dropped.
  for (StandRecorder* e : others) p->InsertTouch(e, EVec3(0, 1, 0));
  EPhysics::StaticPostProcess();
  EXPECT_EQ(p->GetNumTouching(), 2);
  EXPECT_TRUE(p->GetFlag(PHYSICS_HASTOUCHES));
  EXPECT_EQ(Names(), "NewMoveCollide;NewMoveCollide;");
  // The second argument is the y part of the touch normal passed to InsertTouch.
  EXPECT_EQ(a->GetScriptObject()->GetMessageQueue().GetHead()->m_aArgs[1].f, 1.0f);
  // Frame 2: the same two continue: nothing new.
  p->ProcessFrame(0.0f);
  // After ProcessFrame the previous frame's touches can still be read. They have to be inserted
  // again to count for this frame, and those that are not will exit.
  p->InsertTouch(p->GetTouching(0), EVec3(0, 1, 0));
  p->InsertTouch(p->GetTouching(1), EVec3(0, 1, 0));
  EPhysics::StaticPostProcess();
  EXPECT_EQ(a->GetScriptObject()->GetMessageQueue().GetCount(), 2);
  // Frame 3: no touches: both exit.
  p->ProcessFrame(0.0f);
  EPhysics::StaticPostProcess();
  EXPECT_EQ(Names(), "NewMoveCollide;NewMoveCollide;NewMoveCollideExit;NewMoveCollideExit;");
  EXPECT_EQ(p->GetNumTouching(), 0);
  EXPECT_FALSE(p->GetFlag(PHYSICS_HASTOUCHES));
  g_pAffectorMark = nullptr;
  a->DetachScript();
}

// Replaces another entity's physics (destroying the old one) when its own
// frame ends.
class ReplacingPhysics : public EPhysics {
public:
  ReplacingPhysics(EEntity* pOwner, EEntity* pVictim) : EPhysics(pOwner), m_pVictim(pVictim) {}
  // Runs from within the post-process pass, so the physics destroyed here may belong to an object
  // that is still waiting for its turn.
  void End(float dt) override {
    EPhysics::End(dt);
    if (m_pVictim) m_pVictim->SetPhysics(new EPhysics(m_pVictim));
    // Makes the replacement happen just once, and lets the test see that this method has run.
    m_pVictim = nullptr;
  }
  EEntity* m_pVictim;
};

TEST_F(PhysicsWorld, APhysicsDestroyedBeforeItsPostProcessIsSkipped) {
  StandRecorder* gone = Make("gone");
  StandRecorder* kept = Make("kept");
  gone->GetPhysics()->RegisterPostprocess();
  kept->GetPhysics()->RegisterPostprocess();
  // Destroyed between its move and the post-process...
  gone->SetPhysics(new EPhysics(gone));
  EPhysics::StaticPostProcess();
  EXPECT_FALSE(kept->GetPhysics()->GetFlag(PHYSICS_INPOSTPROCESS));
  // The pass empties the list, including the place of the object that was destroyed.
  EXPECT_EQ(EPhysics::sm_aPostProcess.Num(), 0);

  // ...or by an earlier object's end in the same pass.
  StandRecorder* victim = Make("victim");
  StandRecorder* replacer = Make("replacer");
  replacer->SetPhysics(new ReplacingPhysics(replacer, victim));
  // The order of registration matters: the replacer must come before the victim for the victim's
  // old physics to vanish while waiting, and kept comes last to show that the pass goes on past
  // the gap.
  replacer->GetPhysics()->RegisterPostprocess();
  victim->GetPhysics()->RegisterPostprocess();
  kept->GetPhysics()->RegisterPostprocess();
  EPhysics::StaticPostProcess();
  EXPECT_EQ(static_cast<ReplacingPhysics*>(replacer->GetPhysics())->m_pVictim, nullptr);
  EXPECT_FALSE(victim->GetPhysics()->GetFlag(PHYSICS_INPOSTPROCESS));
  EXPECT_FALSE(kept->GetPhysics()->GetFlag(PHYSICS_INPOSTPROCESS));
  EXPECT_EQ(EPhysics::sm_aPostProcess.Num(), 0);
}

TEST_F(PhysicsWorld, ASweepIntoACollideeTouchesBothUntilTheMoverLeaves) {
  WriteClass("test.Toucher", "");
  StandRecorder* post = Solid("post");
  post->GetPhysics()->SetAbsPosition(EVec3(100, 0, 0), true);
  EPhysics* m = Mover("runner", EVec3(0, 0, 0));
  // Only the runner is a collider and only the post a collidee, so the runner's sweep is what
  // finds the contact for both.
  m->SetFlag(PHYSICS_COLLIDER, true);
  StandRecorder* runner = static_cast<StandRecorder*>(m->GetOwner());
  for (StandRecorder* e : {post, runner}) {
    e->SetScriptObject(vm.CreateScriptObject("test.Toucher", e->GetName(), e, nullptr, false, true, false, false));
    e->SetTransientFlag(ENTITYTRANSIENT_SIMULATED, true);
  }
  EMemMark frame(*GetThreadLocalStack());
  g_pAffectorMark = &frame;
  auto Names = [](StandRecorder* e) {
    std::string s;
    EList<EScriptMessage*>& q = e->GetScriptObject()->GetMessageQueue();
    for (POSITION pos = q.GetHeadPosition(); pos;) s += std::string(q.GetNext(pos)->GetName()) + ";";
    return s;
  };
  // One frame: the runner heads for x, every object steps, then the frame's touches are settled.
  auto Frame = [&](float x) {
    m->MoveToPosition(EVec3(x, 0, 0), false);
    m->ProcessFrame(1.0f / 30.0f);
    // The post does not move, but it needs its step too, since that is what starts a new frame for
    // its touches. The post-process comes last, when both sides are known.
    post->GetPhysics()->ProcessFrame(1.0f / 30.0f);
    EPhysics::StaticPostProcess();
  };
  // Frame 1: the runner sweeps into the post and stops against it.
  Frame(200);
  // Two spheres of radius 10 touch when their centres are 20 apart, so the runner stops near 100 -
  // 20 = 80.
  EXPECT_NEAR(m->GetAbsPosition().x, 80.0f, 0.5f);
  EXPECT_EQ(m->GetTouching(0), post);
  EXPECT_EQ(post->GetPhysics()->GetTouching(0), runner);
  for (StandRecorder* e : {post, runner}) EXPECT_EQ(Names(e), "NewMoveCollide;") << e->GetName();
  // The normals point away from the other side.
  EXPECT_NEAR(runner->GetScriptObject()->GetMessageQueue().GetHead()->m_aArgs[0].f, -1.0f, 1e-3f);
  EXPECT_NEAR(post->GetScriptObject()->GetMessageQueue().GetHead()->m_aArgs[0].f, 1.0f, 1e-3f);
  // Frame 2: pressing on keeps the touch without a new message.
  Frame(200);
  for (StandRecorder* e : {post, runner}) EXPECT_EQ(Names(e), "NewMoveCollide;") << e->GetName();
  // Frame 3: it walks away; both hear the touch end.
  Frame(0);
  for (StandRecorder* e : {post, runner}) {
    EXPECT_EQ(Names(e), "NewMoveCollide;NewMoveCollideExit;") << e->GetName();
    EXPECT_EQ(e->GetPhysics()->GetNumTouching(), 0) << e->GetName();
  }
  g_pAffectorMark = nullptr;
  post->DetachScript();
  runner->DetachScript();
}

TEST_F(PhysicsWorld, ACancelledPlatformMovePutsThePushedObstaclesBack) {
  // A slot between a floor and a ceiling 15 apart: a sphere of radius 10 in it has nowhere to go.
  PhysGeo g;
  g.Quad(EVec3(0, 0, 300), EVec3(0, 1, 0), EVec3(1000, 0, 0), EVec3(0, 0, 200));
  // The slot spans z from 100 to 500, so just the obstacle at z = 300 is caught in it.
  g.Quad(EVec3(0, 15, 300), EVec3(0, -1, 0), EVec3(1000, 0, 0), EVec3(0, 0, 200));
  Build(g);
  // The platform: a wall in its own x = 0 plane, with a collision tree of its own.
  PhysGeo w;
  w.Quad(EVec3(0, 0, 0), EVec3(1, 0, 0), EVec3(0, 100, 0), EVec3(0, 0, 500));
  std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(w.v, w.p, 317);
  PhysTreeReader s(bytes, 317);
  // Declared outside the loop because the platform models of both passes refer to it.
  ECollisionTree wallTree;
  ASSERT_TRUE(wallTree.Read(s));
  for (bool bForce : {false, true}) {
    EModel* model = new EModel();
    model->m_pCollisionTree = &wallTree;
    EMesh* pMesh = new EMesh();
    pMesh->SetScale(EVec3(1, 1, 1));
    pMesh->SetModel(model);
    pMesh->MarkAsEntityMesh();
    StandRecorder* platform = Make("platform");
    platform->SetMesh(pMesh, false);
    EPhysics* P = platform->GetPhysics();
    P->SetCollisionType(CPT_Triangles);
    P->SetFlag(PHYSICS_COLLIDEE | PHYSICS_MOVINGGEOMETRY, true);
    P->SetAbsPosition(EVec3(-100, 0, 0), true);
    // Both obstacles sit at x = 5, where the wall arriving at x = 0 cuts into their radius of 10.
    // This one, at z = -300, is outside the slot and can be pushed aside.
    EPhysics* free = Mover("free", EVec3(5, 50, -300));
    EPhysics* stuck = Mover("stuck", EVec3(5, 7.5f, 300));
    for (EPhysics* o : {free, stuck}) o->SetFlag(PHYSICS_COLLIDEE, true);
    const EMat4 freeBefore = free->GetAbsTrans();
    EMat4 m = P->GetAbsTrans();
    m.SetTranslation(EVec3(0, 0, 0));
    // The answer equals bForce: the stuck obstacle makes the move fail unless it is forced.
    EXPECT_EQ(P->SetRelTrans(m, SRT_Position | SRT_Sweep, bForce), bForce);
    if (bForce) {
      EXPECT_EQ(P->GetAbsPosition(), EVec3(0, 0, 0));
      // Either side of the wall will do, so only the distance from its plane is checked, against
      // the sphere's radius less a small tolerance.
      EXPECT_GE(std::fabs(free->GetAbsPosition().x), 9.9f) << "pushed off the wall";
    } else {
      EXPECT_EQ(P->GetAbsPosition(), EVec3(-100, 0, 0)) << "the platform stays";
      // An exact comparison: the obstacle must get back its old transform, not one reached by
      // moving it the other way.
      EXPECT_EQ(free->GetAbsTrans(), freeBefore) << "the pushed obstacle is put back";
    }
    // Obstacles and platform from this pass stay in the world, so they are switched off before the
    // next pass puts new ones in the same place.
    for (EPhysics* o : {free, stuck}) o->SetFlag(PHYSICS_COLLIDEE, false);
    P->SetFlag(PHYSICS_COLLIDEE | PHYSICS_MOVINGGEOMETRY, false);
    // The mesh is taken off the entity before it is deleted, so no pointer to it remains.
    platform->SetMesh(nullptr, false);
    delete pMesh;  // and its model
  }
}

TEST_F(PhysicsWorld, AFollowerStoppedByAWallCountsOnlyTheWayItGot) {
  PhysGeo g;
  g.Quad(EVec3(100, 0, 0), EVec3(-1, 0, 0), EVec3(0, 500, 0), EVec3(0, 0, 500));
  Build(g);
  EPathManager pm;
  const unsigned h = pm.getNewPath();
  const EVec3 pts[2] = {EVec3(0, 0, 0), EVec3(1000, 0, 0)};
  pm.getPath(h)->setPath(false, 2, pts, nullptr, true);
  StandRecorder* e = Make("follower");
  EPhysics* p = e->GetPhysics();
  const ESphere s(EVec3(0, 0, 0), 10.0f);
  p->SetCollision(&s, 1);
  p->SetFlag(PHYSICS_COLLIDER, true);
  ESplineController* c = e->getSplineController();
  c->setPathManager(&pm);
  c->setPath(h);
  // The path is 1000 units long and takes 1 second, so each frame asks for about 33 units.
  c->init(kSPLINEPATH_ONCE, 1.0f);
  c->setOrientateWithSplineFlag(false);
  for (int f = 0; f < 6; f++) {
    // The entity's step takes milliseconds, unlike the physics step, which takes seconds.
    e->ProcessFrame(1000.0f / 30.0f);
    const float x = p->GetAbsPosition().x;
    // The free frames end near 33 and 67. The third asks for 100, which the wall at x = 100 cuts
    // to 89.
    if (p->CollidedWithDomain()) {
      EXPECT_NEAR(x, 89.0f, 1.0f) << f << ": stopped at the wall";
      // The step is counted from the place reached: at 89 units the target progress is about
      // 0.089, while the traversal goes on to 0.1 and beyond.
      EXPECT_NEAR(c->getTargetProgress(), x / 1000.0f, 1e-3f) << f << ": the step counts as far as the wall";
      EXPECT_EQ(c->getPos(), p->GetAbsPosition()) << f;
      EXPECT_GT(c->splineTraversalProgress(), c->getTargetProgress()) << f << ": the progress runs on";
    } else {
      EXPECT_NEAR(c->getTargetProgress(), c->splineTraversalProgress(), 1e-6f) << f;
      EXPECT_NEAR(x, 1000.0f * c->splineTraversalProgress(), 0.5f) << f;
    }
  }
  EXPECT_TRUE(p->CollidedWithDomain()) << "the wall was reached";
  // The controller gives up the path before the local manager releases it.
  c->setPath(0u);
  pm.releasePath(h);
}

TEST_F(PhysicsWorld, ConformedJointsTrailAlongThePath) {
  EPathManager pm;
  const unsigned h = pm.getNewPath();
  const EVec3 pts[2] = {EVec3(0, 0, 0), EVec3(1000, 0, 0)};
  pm.getPath(h)->setPath(false, 2, pts, nullptr, true);
  // Four joints: 100 units of chain over a path of 1000 put them 25 apart.
  struct {
    const char* what;
    const char* rootName;
    uint32_t mode;
    bool bOrientate;
    float progress;
    // Offsets of each joint from the one before it. At progress 0.03 the joints lie at 30, 5, 0
    // and 0 units, giving -25, -5 and 0. Looping at 0.01 the second joint falls at -15, which
    // wraps to 985, so its offset is 975. When the entity turns with the path, the same 25 units
    // lie along its own -z. Without the special root name the chain keeps its own offsets of 1.
    EVec3 j1, j2, j3;
  } cases[] = {
      {"middle", "rootJ_1", kSPLINEPATH_ONCE, false, 0.5f, EVec3(-25, 0, 0), EVec3(-25, 0, 0), EVec3(-25, 0, 0)},
      {"held at the start", "rootJ_1", kSPLINEPATH_ONCE, false, 0.03f, EVec3(-25, 0, 0), EVec3(-5, 0, 0), EVec3()},
      {"round the end", "rootJ_1", kSPLINEPATH_LOOPING, false, 0.01f, EVec3(975, 0, 0), EVec3(-25, 0, 0),
       EVec3(-25, 0, 0)},
      {"in the entity's frame", "rootJ_1", kSPLINEPATH_ONCE, true, 0.5f, EVec3(0, 0, -25), EVec3(0, 0, -25),
       EVec3(0, 0, -25)},
      {"no root joint", "J0", kSPLINEPATH_ONCE, false, 0.5f, EVec3(1, 0, 0), EVec3(1, 0, 0), EVec3(1, 0, 0)},
  };
  for (const auto& c : cases) {
    SkeletonDesc d = MakeChainSkeleton("Body", 4);
    d.joints[0].name = c.rootName;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(WriteSkeleton(bytes, d, 318, error)) << error;
    ESkeleton* pSkeleton = new ESkeleton;
    EMemReader reader(bytes.data(), (unsigned)bytes.size());
    ASSERT_TRUE(pSkeleton->Read(reader, 318));
    EMesh* pMesh = new EMesh();
    pMesh->SetScale(EVec3(1, 1, 1));
    pMesh->AddSkeleton(pSkeleton);
    pMesh->MarkAsEntityMesh();
    StandRecorder* e = Make("snake");
    e->SetMesh(pMesh, false);
    ESplineController* s = e->getSplineController();
    s->setPathManager(&pm);
    s->setPath(h);
    s->init(c.mode, 10.0f);
    s->setConformJointsFlag(true);
    s->setOrientateWithSplineFlag(c.bOrientate);
    s->setSplineTraversalPosition(c.progress);
    // A time step of zero places the joints for the progress just set without advancing it.
    s->followSpline(e, 0.0f);
    EJoint* j = pSkeleton->GetRootJoint();
    const EVec3 want[3] = {c.j1, c.j2, c.j3};
    EXPECT_NEAR(j->m_vLocalPosition.Length(), 0.0f, 1e-4f) << c.what;
    for (int i = 0; i < 3; i++) {
      // Goes down the chain one child at a time, which fits because each joint's position is
      // stored relative to its parent.
      j = j->GetChild();
      ASSERT_NE(j, nullptr);
      EXPECT_NEAR((j->m_vLocalPosition - want[i]).Length(), 0.0f, 0.05f) << c.what << " joint " << i + 1;
    }
    s->setPath(0u);
    e->SetMesh(nullptr, false);
    delete pMesh;
  }
  pm.releasePath(h);
}

TEST_F(PhysicsWorld, PushLevelsDecideWhoPushesWhom) {
  // A higher level pushes a lower one and not the other way round. Equal levels can push at 1 and
  // 3 but not at 2, and level 0 neither pushes nor is pushed in these pairs.
  struct {
    unsigned pusher, pushed;
    bool bCan;
  } cases[] = {{3, 1, true}, {3, 2, true}, {3, 3, true}, {2, 1, true}, {2, 2, false},
               {2, 3, false}, {0, 1, false}, {1, 0, false}, {1, 1, true}};
  EPhysics* a = Mover("pusher", EVec3(0, 0, 0));
  EPhysics* b = Mover("pushed", EVec3(100, 0, 0));
  b->SetFlag(PHYSICS_COLLIDER, true);
  for (const auto& c : cases) {
    a->SetPushParams(c.pusher, 100);
    b->SetPushParams(c.pushed, 100);
    EXPECT_EQ(a->CanPush(b), c.bCan) << c.pusher << " vs " << c.pushed;
  }
  a->SetPushParams(3, 100);
  b->SetPushParams(1, 100);
  EPhysics* parent = Mover("parent", EVec3(0, 0, 0));
  ASSERT_TRUE(b->AttachToParent(parent, nullptr, nullptr));
  EXPECT_FALSE(a->CanPush(b)) << "attached objects are never pushed";
  b->DetachFromParent();
  // Detaching hands over the parent's velocity, so it is cleared to leave the push as the only
  // source of motion.
  b->SetVelocity(EVec3(0, 0, 0));

  WriteClass("test.Pushed", "");
  b->GetOwner()->SetScriptObject(vm.CreateScriptObject("test.Pushed", "pushed", b->GetOwner(), nullptr, false, true,
                                                       false, false));
  b->onPushed(a, EVec3(1, 0, 0), 1000.0f);
  // The requested 1000 units are cut to the push speed of 100 over a thirtieth of a second, about
  // 3.33 units.
  EXPECT_NEAR(b->GetAbsPosition().x, 100.0f + 100.0f / 30.0f, 1e-3f) << "at most push speed times dt";
  // "Pushed" is delivered at once rather than queued.
  EXPECT_EQ(b->GetOwner()->GetScriptObject()->GetMessageQueue().GetCount(), 0);
  b->GetOwner()->DetachScript();
}

TEST_F(PhysicsWorld, CubeGravityPullsTowardTheBox) {
  const EBox3 box(EVec3(-100, -100, -100), EVec3(100, 100, 100));
  const float k = 0.70710677f;
  struct {
    // The direction points from the nearest point of the box to the object. Beside an edge, an
    // object whose gravity lies along an axis keeps it until it comes within the radius: at (200,
    // 200, 0) the edge is 141 away, at (110, 110, 0) only 14, so the second gets the diagonal. If
    // the direction is not along an axis, the diagonal applies at once. At the corner all three
    // parts are equal, and inside the box nothing changes.
    const char* what;
    EVec3 p, g0;
    float radius;
    EVec3 g;
  } cases[] = {
      {"face", EVec3(0, 300, 0), EVec3(0, 1, 0), 50, EVec3(0, 1, 0)},
      {"side face", EVec3(300, 0, 0), EVec3(0, 1, 0), 50, EVec3(1, 0, 0)},
      {"edge, aligned, outside radius", EVec3(200, 200, 0), EVec3(0, 1, 0), 50, EVec3(0, 1, 0)},
      {"edge, aligned, inside radius", EVec3(110, 110, 0), EVec3(0, 1, 0), 50, EVec3(k, k, 0)},
      {"edge, not aligned", EVec3(200, 200, 0), EVec3(0.6f, 0.8f, 0), 0, EVec3(k, k, 0)},
      {"corner", EVec3(200, 200, 200), EVec3(0, 1, 0), 0, EVec3(0.57735026f, 0.57735026f, 0.57735026f)},
      {"inside", EVec3(0, 0, 0), EVec3(0, 0, 1), 50, EVec3(0, 0, 1)},
  };
  EPhysics* p = Mover("orbiter", EVec3(0, 0, 0));
  p->SetFlag(PHYSICS_APPLYGRAVITY | PHYSICS_ORIENTTOGRAVITY, true);
  EPhysics* q = Mover("plain", EVec3(0, 300, 0));
  q->SetFlag(PHYSICS_APPLYGRAVITY, true);
  for (const auto& c : cases) {
    p->SetAbsPosition(c.p, true);
    p->SetGravityDir(c.g0);
    // The plain object is above the box, where it would be given (0, 1, 0). Starting from another
    // direction makes an unwanted change visible.
    q->SetGravityDir(EVec3(0, 0, 1));
    EPhysics::DoCubeGravity(box, c.radius);
    EXPECT_NEAR((p->GetGravityDir() - c.g).Length(), 0.0f, 1e-5f) << c.what;
    EXPECT_EQ(q->GetGravityDir(), EVec3(0, 0, 1)) << "only orient-to-gravity objects";
  }
  p->SetFlag(PHYSICS_APPLYGRAVITY | PHYSICS_ORIENTTOGRAVITY, false);
  q->SetFlag(PHYSICS_APPLYGRAVITY, false);
}

// ---------------------------------------------------------------- determinism


class PhysicsScene : public PhysicsWorld {
public:
  // Mixed spheres with gravity and push levels, some sliding, some thrown at each other.
  std::vector<EPhysics*> MakeMixed(int n) {
    // Every value below comes from the index alone, without random numbers, so a second call
    // builds the same scene.
    std::vector<EPhysics*> v;
    for (int i = 0; i < n; i++) {
      std::string name = "obj" + std::to_string(i);
      EPhysics* p = Make(name.c_str())->GetPhysics();
      // The radii cycle through 8, 11, 14 and 17. Every third object gets a second sphere of half
      // that size at the top of the first.
      const float r = 8.0f + (float)(i % 4) * 3.0f;
      ESphere s[2] = {ESphere(EVec3(0, 0, 0), r), ESphere(EVec3(0, r, 0), r * 0.5f)};
      p->SetCollision(s, i % 3 == 0 ? 2 : 1);
      p->SetFlag(PHYSICS_COLLIDEE | PHYSICS_COLLIDER | PHYSICS_APPLYGRAVITY, true);
      if (i % 2) p->SetFlag(PHYSICS_SLIDEONCOLLIDE, true);
      p->SetPushParams((unsigned)(i % 4), 200);
      // The factor 37 shares no divisor with 400, so 50 objects get 50 different x values between
      // -200 and 199. Heights run from 30 to 180 in steps of 25.
      p->SetAbsPosition(EVec3((float)((i * 37) % 400) - 200.0f, 30.0f + (float)(i % 7) * 25.0f,
                              (float)((i * 53) % 400) - 200.0f),
                        true);
      p->SetVelocity(EVec3((float)((i * 17) % 9) * 40.0f - 160.0f, 0.0f, (float)((i * 29) % 7) * 50.0f - 150.0f));
      v.push_back(p);
    }
    // A few ride on others.
    for (int i = 1; i < n; i += 10) v[i]->SetBase(v[i - 1], false);
    return v;
  }

  // Positions and velocities of every object, bit for bit, after every frame.
  std::vector<uint32_t> RunScene(int nFrames) {
    std::vector<EPhysics*> objs = MakeMixed(50);
    std::vector<uint32_t> out;
    for (int f = 0; f < nFrames; f++) {
      // The objects step in creation order, and the post-process runs after the last of them. Both
      // are part of the result, since one object's move can affect the next one's.
      for (EPhysics* p : objs) p->ProcessFrame(1.0f / 30.0f);
      EPhysics::StaticPostProcess();
      for (EPhysics* p : objs) {
        const EVec3& x = p->GetAbsPosition();
        const EVec3& v = p->GetVelocity();
        // Stored as bit patterns, so a difference in the last bit or in the sign of a zero is
        // noticed.
        for (float c : {x.x, x.y, x.z, v.x, v.y, v.z}) out.push_back(Bits(c));
      }
    }
    // These objects remain in the world after the run. They are taken off their bases, stripped of
    // their collision and gravity flags and moved far below, so the second run starts with nothing
    // in its way.
    for (EPhysics* p : objs) {
      p->SetBase(nullptr, false);
      p->SetFlag(PHYSICS_APPLYGRAVITY | PHYSICS_COLLIDER | PHYSICS_COLLIDEE, false);
      p->SetAbsPosition(EVec3(0, -100000, 0), true);
    }
    return out;
  }
};

TEST_F(PhysicsScene, TheSameSceneGivesBitIdenticalFrames) {
  PhysGeo g;
  g.Floor(0);
  // The two walls face each other at x = 300 and x = -300 and stand 200 high, so objects thrown
  // sideways have something to hit.
  g.Quad(EVec3(300, 100, 0), EVec3(-1, 0, 0), EVec3(0, 100, 0), EVec3(0, 0, 400));
  g.Quad(EVec3(-300, 100, 0), EVec3(1, 0, 0), EVec3(0, 100, 0), EVec3(0, 0, 400));
  Build(g);
  const std::vector<uint32_t> a = RunScene(600);
  const std::vector<uint32_t> b = RunScene(600);
  ASSERT_EQ(a.size(), b.size());
  size_t nDiff = 0;
  // Counting the differences gives one result for all 180000 values instead of a failure for each.
  for (size_t i = 0; i < a.size(); i++) nDiff += a[i] != b[i];
  EXPECT_EQ(nDiff, 0u);
}

TEST_F(PhysicsWorld, AStuckPassengerRollsThePlatformBackUnlessForced) {
  // A passenger squeezed between a floor and a ceiling has no free place to go.
  PhysGeo g;
  g.Floor(0);
  g.Quad(EVec3(0, 15, 0), EVec3(0, -1, 0), EVec3(2000, 0, 0), EVec3(0, 0, 2000));
  Build(g);
  for (bool bForce : {false, true}) {
    StandRecorder* platform = Solid("platform");
    EPhysics* P = platform->GetPhysics();
    // Far below the slot, so the platform itself meets nothing and only its passenger can hinder
    // the move.
    P->SetAbsPosition(EVec3(0, -500, 0), true);
    EPhysics* R = Mover("squeezed", EVec3(0, 7.5f, 0));
    R->SetFlag(PHYSICS_COLLIDER | PHYSICS_COLLIDEE, true);
    R->SetBase(P, false);
    const EMat4 rBefore = R->GetAbsTrans();
    EMat4 m = P->GetAbsTrans();
    m.SetTranslation(EVec3(20, -500, 0));
    // The passenger would be carried 20 units along the slot, but a gap of 15 has no room for a
    // sphere 20 across anywhere. The platform must give up its own move too, unless it is forced.
    EXPECT_EQ(P->SetRelTrans(m, SRT_Position | SRT_Sweep, bForce), bForce);
    if (bForce) {
      EXPECT_EQ(P->GetAbsPosition(), EVec3(20, -500, 0));
    } else {
      EXPECT_EQ(P->GetAbsPosition(), EVec3(0, -500, 0)) << "the platform stays";
      EXPECT_EQ(R->GetAbsTrans(), rBefore) << "the passenger is put back";
    }
    R->SetBase(nullptr, false);
    R->SetFlag(PHYSICS_COLLIDER | PHYSICS_COLLIDEE, false);
  }
}

TEST_F(PhysicsWorld, ForcedMovesPassThroughWallsAndUnforcedOnesStop) {
  PhysGeo g;
  g.Quad(EVec3(100, 0, 0), EVec3(-1, 0, 0), EVec3(0, 500, 0), EVec3(0, 0, 500));
  Build(g);
  EPhysics* a = Mover("runner", EVec3(0, 0, 0));
  a->SetFlag(PHYSICS_COLLIDER, true);
  a->MoveToPosition(EVec3(300, 0, 0), false);
  a->ProcessFrame(1.0f / 30.0f);
  EXPECT_LT(a->GetAbsPosition().x, 100.0f);
  EXPECT_TRUE(a->CollidedWithDomain());
  // The collision shows up in the state flags as well as in the query, so code that reads either
  // sees the same answer.
  EXPECT_TRUE(a->GetStateFlag(PHYSICSSTATE_COLLIDED));
  a->MoveToPosition(EVec3(300, 0, 0), true);
  a->ProcessFrame(1.0f / 30.0f);
  // The forced target lies behind the wall and is reached exactly, in one step.
  EXPECT_EQ(a->GetAbsPosition(), EVec3(300, 0, 0));
  EXPECT_FALSE(a->CollidedWithDomain()) << "a forced move never counts as a collision";
  // Both request flags are used up by the step, so the next frame does not repeat the move.
  EXPECT_FALSE(a->GetFlag(PHYSICS_MOVETOPOSITION | PHYSICS_MOVETOFORCED));
}
