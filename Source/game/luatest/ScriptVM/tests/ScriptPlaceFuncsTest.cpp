// Placing entities from scripts and reading where they are, their
// velocities, scale, facing and physics type.
#include "ScriptPhysicsWorld.h"
#include "TWMath/Matrix.h"

namespace {
// Compares axis by axis with EXPECT_NEAR, which does not stop the test, so one call can report all
// three axes. An eps of 0 asks for exact equality; callers use it for values that are stored and
// read back without arithmetic.
void PlaceFuncsExpectNear(const EVec3& want, const EVec3& got, float eps, const char* what) {
  EXPECT_NEAR(want.x, got.x, eps) << what;
  EXPECT_NEAR(want.y, got.y, eps) << what;
  EXPECT_NEAR(want.z, got.z, eps) << what;
}
}  // namespace

// Adds nothing to the base fixture. A test starts with an empty world and a step of 1/30 s, and
// gets a floor only if it calls BuildFloor itself.
class ScriptPlaceTest : public ScriptPhysicsTest {};

TEST_F(ScriptPlaceTest, AbsoluteAndRelativeNamesWorkInTheirOwnFrames) {
  EMeshEntity* parent = Make("Parent", EVec3(100, 0, 0));
  EMeshEntity* child = Make("Child", EVec3(130, 0, 0));
  EMeshEntity* loose = Make("Loose", EVec3(5, 6, 7));
  // Attaching keeps the child where it stands in the world: the checks below expect it still at x
  // = 130, which is 130 - 100 = 30 in the parent's frame.
  ASSERT_TRUE(child->AttachToParent(parent, nullptr, nullptr));

  // Unattached, both frames are the world.
  PlaceFuncsExpectNear(EVec3(5, 6, 7), Vec("GetRelPosition('Loose')"), 1e-4f, "rel of loose");
  PlaceFuncsExpectNear(EVec3(5, 6, 7), Vec("GetPosition('Loose')"), 1e-4f, "pos of loose");
  ASSERT_TRUE(Run("SetPosition('Loose', 1, 2, 3)"));
  PlaceFuncsExpectNear(EVec3(1, 2, 3), loose->GetPosition(), 1e-4f, "SetPosition of loose");
  ASSERT_TRUE(Run("SetAbsPosition('Loose', 4, 5, 6)"));
  PlaceFuncsExpectNear(EVec3(4, 5, 6), loose->GetPosition(), 1e-4f, "SetAbsPosition of loose");

  // Attached: the relative position is in the parent's frame.
  PlaceFuncsExpectNear(EVec3(30, 0, 0), Vec("GetRelPosition('Child')"), 1e-3f, "rel of child");
  PlaceFuncsExpectNear(EVec3(130, 0, 0), Vec("GetAbsPosition('Child')"), 1e-3f, "abs of child");
  // This is the parent's own place, so the relative position must come out as zero.
  ASSERT_TRUE(Run("SetAbsPosition('Child', 100, 0, 0)"));
  PlaceFuncsExpectNear(EVec3(0, 0, 0), Vec("GetRelPosition('Child')"), 1e-3f, "SetAbsPosition on the parent");
  // The same numbers as in the absolute call now count from the parent: 100 + 100 = 200. For an
  // attached entity SetPosition and GetPosition are therefore no matching pair, and writing back
  // what was read would move it.
  ASSERT_TRUE(Run("SetPosition('Child', 100, 0, 0)"));
  PlaceFuncsExpectNear(EVec3(200, 0, 0), Vec("GetAbsPosition('Child')"), 1e-3f, "SetPosition is relative");
  PlaceFuncsExpectNear(EVec3(200, 0, 0), Vec("GetPosition('Child')"), 1e-3f, "GetPosition is absolute");
  // The trailing string changes nothing: the child lands at 100 + 7 = 107.
  ASSERT_TRUE(Run("SetRelPosition('Child', 7, 0, 0, 'ignored')"));
  PlaceFuncsExpectNear(EVec3(107, 0, 0), child->GetPosition(), 1e-3f, "SetRelPosition");
  ASSERT_TRUE(Run("InitPosition('Child', 1, 0, 0)"));
  PlaceFuncsExpectNear(EVec3(101, 0, 0), child->GetPosition(), 1e-3f, "InitPosition is relative");

  // Orientations: the relative one turns with the parent.
  ASSERT_TRUE(Run("SetAbsOrientation('Parent', 0, 90, 0) SetOrientation('Child', 0, 30, 0)"));
  // The parent is turned by 90 and the child by 30 within it, so the absolute angle is 120.
  // SetOrientation writes the relative angle, while GetOrientation reads the absolute one for an
  // attached child.
  EXPECT_NEAR(30.0f, Vec("GetRelOrientation('Child')").y, 1e-3f);
  EXPECT_NEAR(120.0f, Vec("GetAbsOrientation('Child')").y, 1e-3f);
  EXPECT_NEAR(120.0f, Vec("GetOrientation('Child')").y, 1e-3f) << "attached: the absolute orientation";
  // 90 from the parent and 10 of its own give 100.
  ASSERT_TRUE(Run("SetRelOrientation('Child', 0, 10, 0)"));
  EXPECT_NEAR(100.0f, Vec("GetAbsOrientation('Child')").y, 1e-3f);
}

TEST_F(ScriptPlaceTest, OrientationsReadBackAsTheDecompositionGivesThem) {
  EMeshEntity* e = Make("Spinner", EVec3(0, 0, 0));
  ASSERT_TRUE(Run("SetAbsOrientation('Spinner', 0, 0, 120)"));
  const EVec3 got = Vec("GetAbsOrientation('Spinner')");
  // 120 comes back as -60, half a turn less, so the other two angles must make up the difference.
  // A script cannot count on reading the triple it wrote; the matrices below show that the
  // rotation itself is unchanged.
  EXPECT_NEAR(-60.0f, got.z, 1e-3f);
  // An equivalent triple: it rebuilds the same rotation.
  const EMat4 want = MatrixRotateEuler(EEuler(0, 0, 120));
  const EMat4 back = MatrixRotateEuler(EEuler(got));
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(want.m[i], back.m[i], 1e-4f) << i;
  // The physics must hold the rotation that was asked for, so the different triple comes from
  // reading it back and not from storing it.
  const EMat4& abs = e->GetPhysics()->GetAbsTrans();
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(want.m[i], abs.m[i], 1e-4f) << i;

  // An unattached mesh entity reports the rotation its mesh was placed with.
  e->GetMesh()->SetRotation(EEuler(0, 30, 0));
  // The rotation was given to the mesh directly, past the script natives. GetOrientation still
  // reports it because the entity has no parent; the attached child in the first test reports its
  // absolute orientation instead.
  PlaceFuncsExpectNear(EVec3(0, 30, 0), Vec("GetOrientation('Spinner')"), 1e-3f, "the mesh's own rotation");
}

TEST_F(ScriptPlaceTest, ASweepCarriesWhatStandsOnTheEntityAndATeleportDoesNot) {
  EMeshEntity* lift = Make("Lift", EVec3(0, 0, 0));
  EMeshEntity* rider = Make("Rider", EVec3(0, 10, 0));
  // The rider now stands on the lift: its base is the lift's physics object.
  rider->GetPhysics()->SetBase(lift->GetPhysics(), true);

  // The sixth argument, left out here, asks for the sweep. Without it the lift jumps to 50 and the
  // rider stays at 10.
  ASSERT_TRUE(Run("SetAbsPosition('Lift', 0, 50, 0, 0)"));
  PlaceFuncsExpectNear(EVec3(0, 10, 0), rider->GetPosition(), 1e-3f, "teleport leaves the rider");
  // The lift goes from 50 to 80 and the rider gets just that difference: 10 + 30 = 40. Had the
  // teleport carried it too, it would be at 90.
  ASSERT_TRUE(Run("SetAbsPosition('Lift', 0, 80, 0, 0, 1)"));
  PlaceFuncsExpectNear(EVec3(0, 80, 0), lift->GetPosition(), 1e-3f, "sweep moves the lift");
  PlaceFuncsExpectNear(EVec3(0, 40, 0), rider->GetPosition(), 1e-3f, "sweep carries the rider");
}

TEST_F(ScriptPlaceTest, SafePlacesFindFreeRoomAndTheDebugCheckFollowsMoves) {
  BuildFloor();
  // With a radius of 10 over a floor at y = 0, the ball is clear from a centre height of 10
  // upwards. The checks ask for 9.9 to leave a little room for the sweep's tolerance.
  EMeshEntity* ball = Ball("Ball", EVec3(0, 50, 0), 10.0f);
  EPhysics* p = ball->GetPhysics();

  ASSERT_TRUE(Run("SetAbsPosition('Ball', 0, 5, 0)"));
  EXPECT_EQ(5.0f, ball->GetPosition().y) << "without safe the ball goes where it is told";
  ASSERT_TRUE(Run("SetAbsPosition('Ball', 0, 5, 0, 1)"));
  EXPECT_GE(ball->GetPosition().y, 9.9f) << "safe: clear of the floor";
  // The first call lifts the ball free of the floor, so the second has to find room for a height
  // of 3 by itself and not just keep the place found before.
  ASSERT_TRUE(Run("SetPosition('Ball', 0, 50, 0) SetPosition('Ball', 0, 3, 0, 1)"));
  EXPECT_GE(ball->GetPosition().y, 9.9f) << "SetPosition with safe";

  // Collided entities are forgotten by the moves; not by InitPosition or
  // MoveToPosition, which runs in the next physics step.
  EMeshEntity* other = Make("Other", EVec3(500, 0, 0));
  // The flag says whether the call must forget the collided entity.
  struct Case {
    const char* call;
    bool bClears;
  } const cases[] = {
      {"SetAbsPosition('Ball', 0, 60, 0)", true},     {"SetRelPosition('Ball', 0, 60, 0)", true},
      {"SetPosition('Ball', 0, 60, 0)", true},        {"InitPosition('Ball', 0, 60, 0)", false},
      {"MoveToPosition('Ball', 0, 90, 0, 1)", false}, {"SetAbsOrientation('Ball', 0, 10, 0)", false},
  };
  // The mark is set anew before each call, since a call that clears it would leave nothing for the
  // next one to keep or forget.
  for (const Case& c : cases) {
    p->SetCollidedWithEntity(other);
    ASSERT_TRUE(Run(c.call)) << c.call;
    EXPECT_EQ(c.bClears ? nullptr : other, p->GetCollidedWithEntity()) << c.call;
  }
  // InitPosition left the ball at 60 and no physics step has run since, so the move to 90 is still
  // pending. The orientation call that came after it did not cancel it.
  EXPECT_EQ(60.0f, ball->GetPosition().y) << "MoveToPosition waits for the step";
  EXPECT_TRUE(p->GetFlag(PHYSICS_MOVETOPOSITION));
  EXPECT_TRUE(p->GetFlag(PHYSICS_MOVETOFORCED));
  PlaceFuncsExpectNear(EVec3(0, 90, 0), p->GetMoveToPosition(), 0.0f, "the target");

  // An embedded debug-checked collider is lifted out after a move, with the
  // move's tag; InitPosition runs no check.
  p->SetFlag(PHYSICS_DEBUGCOLLISION, true);
  // A null tag stands for a call that must not run the check.
  struct Check {
    const char* call;
    const char* tag;
  } const checks[] = {
      {"InitPosition('Ball', 0, 2, 0)", nullptr},
      {"SetAbsPosition('Ball', 0, 2, 0)", "Lua setpos"},
      {"SetRelPosition('Ball', 0, 2, 0)", "Lua setpos"},
      {"SetPosition('Ball', 0, 2, 0)", "Lua setpos"},
  };
  // The lines are cleared for each call so that the counts belong to it alone. InitPosition goes
  // first and leaves the ball embedded at 2.
  for (const Check& c : checks) {
    m_Lines.clear();
    ASSERT_TRUE(Run(c.call)) << c.call;
    // Unchecked, the ball stays sunk at 2. The early continue also keeps the null tag away from
    // CountLines.
    if (!c.tag) {
      EXPECT_EQ(2.0f, ball->GetPosition().y) << c.call;
      EXPECT_EQ(0, CountLines("fell")) << c.call << "\n" << AllLines();
      continue;
    }
    EXPECT_GE(ball->GetPosition().y, 9.9f) << c.call;
    EXPECT_EQ(1, CountLines("***** Ball fell ")) << c.call << "\n" << AllLines();
    EXPECT_EQ(1, CountLines(c.tag)) << c.call << "\n" << AllLines();
  }
  // Turning inside the floor reports with its own tag.
  ASSERT_TRUE(Run("InitPosition('Ball', 0, 2, 0)"));
  m_Lines.clear();
  // The sphere is centred on the entity, so turning it changes nothing about its overlap with the
  // floor. The report therefore shows that a turn runs the check too.
  ASSERT_TRUE(Run("SetRelOrientation('Ball', 0, 45, 0)"));
  EXPECT_EQ(1, CountLines("Lua setori")) << AllLines();
}

TEST_F(ScriptPlaceTest, DistancesAndThePlayer) {
  EXPECT_NEAR(5.0f, Num("GetDistance(0, 0, 0, 3, 4, 0)"), 1e-5f);
  EXPECT_NEAR(13.0f, Num("GetDistance(1, 1, 1, 1, 6, 13)"), 1e-5f);

  // No player yet: the player's position is nothing; a distance too.
  Make("Far", EVec3(0, 0, 40));
  // These two must run before MakePlayer, as they need a world without a player.
  EXPECT_EQ("nil", Str("GetPlayerPosition()"));
  EXPECT_EQ("nil", Str("GetPlayerDist('Far')"));

  MakePlayer(EVec3(0, 0, 10));
  m_Lines.clear();
  PlaceFuncsExpectNear(EVec3(0, 0, 10), Vec("GetPlayerPosition(1, 'x', nil)"), 0.0f, "extra arguments are ignored");
  EXPECT_NEAR(30.0f, Num("GetPlayerDist('Far', 2, 3)"), 1e-4f);
  EXPECT_EQ(0, CountLines("invalid # of arguments")) << AllLines();

  // Without arguments: the running script's entity; none, or no running
  // object at all, gives 0 after a trace.
  WriteClass("test.Asker", "  o.initialState = function(self) self.asked = GetPlayerDist() self:SetState(nil) end");
  // The class asks once in its initial state and then leaves it. Asker stands at z = 20 and the
  // player at 10, hence the 10 below.
  Make("Asker", EVec3(0, 0, 20), "test.Asker");
  // Ghost runs the same class but has no entity to measure from. One frame runs both scripts, and
  // the single trace expected is Ghost's.
  ASSERT_NE(nullptr, vm.CreateScriptObject("test.Asker", "Ghost", nullptr, nullptr, false, false, true, false));
  m_Lines.clear();
  Frames(1);
  EXPECT_NEAR(10.0f, Num("gLSO.Asker.asked"), 1e-4f);
  EXPECT_EQ(0.0f, Num("gLSO.Ghost.asked"));
  EXPECT_EQ(1, CountLines("ScriptVM: Call to GetPlayerDist on script without entity")) << AllLines();
  m_Lines.clear();
  EXPECT_EQ(0.0f, Num("GetPlayerDist()"));
  EXPECT_EQ(1, CountLines("ScriptVM: Call to GetPlayerDist on script without entity")) << AllLines();
  // A named entity that is not found: the lookup's trace, then the same.
  m_Lines.clear();
  // An unknown name gives 0, not nil as with a missing player, so a script cannot tell it from
  // standing right at the player. Only the two traces show the difference.
  EXPECT_EQ(0.0f, Num("GetPlayerDist('Nobody')"));
  EXPECT_EQ(1, CountLines("Could not find script object named 'Nobody'")) << AllLines();
  EXPECT_EQ(1, CountLines("ScriptVM: Call to GetPlayerDist on script without entity")) << AllLines();
}

TEST_F(ScriptPlaceTest, VelocitiesKeepThePhysicsAndTheAnimationPartsApart) {
  EMeshEntity* e = Make("Runner", EVec3(0, 0, 0));
  EPhysics* p = e->GetPhysics();
  p->SaveRelAnimVel(EVec3(0, 0, -7));
  ASSERT_TRUE(Run("SetVelocity('Runner', 1, 2, 3)"));
  PlaceFuncsExpectNear(EVec3(1, 2, 3), Vec("GetVelocity('Runner')"), 0.0f, "velocity");
  // The expected value is asked of the physics and not written as -7, because the effective
  // velocity is what the physics makes of the saved one.
  PlaceFuncsExpectNear(p->GetEffectiveAnimationVelocity(), Vec("GetAnimVelocity('Runner')"), 0.0f, "animation velocity");
  PlaceFuncsExpectNear(EVec3(1, 2, 3) + p->GetEffectiveAnimationVelocity(), Vec("GetTotalVelocity('Runner')"), 1e-5f,
             "total");
  ASSERT_TRUE(Run("SetVelocity('Runner', 0, 0, 0)"));
  PlaceFuncsExpectNear(p->GetEffectiveAnimationVelocity(), Vec("GetTotalVelocity('Runner')"), 0.0f, "only the animation");
}

TEST_F(ScriptPlaceTest, ScaleAndFacingOfTheMesh) {
  EMeshEntity* e = Make("Statue", EVec3(0, 0, 0));
  ASSERT_TRUE(Run("SetScale('Statue', 2, 3, 4)"));
  PlaceFuncsExpectNear(EVec3(2, 3, 4), Vec("GetScale('Statue')"), 0.0f, "scale");

  // Collision geometry cannot be scaled: a scaled triangle collidee stops
  // being one, after a trace; the unit scale changes nothing.
  EPhysics* p = e->GetPhysics();
  p->SetCollisionType(CPT_Triangles);
  p->SetFlag(PHYSICS_COLLIDEE, true);
  // The rest proves nothing unless the flag was really taken, so the test stops here if it was
  // not.
  ASSERT_TRUE(p->GetFlag(PHYSICS_COLLIDEE));
  m_Lines.clear();
  // The statue still has the scale 2, 3, 4 from above. What counts is the scale asked for, not
  // whether it changes: exactly 1 on all axes passes without a trace.
  ASSERT_TRUE(Run("SetScale('Statue', 1, 1, 1)"));
  EXPECT_TRUE(m_Lines.empty()) << AllLines();
  EXPECT_TRUE(p->GetFlag(PHYSICS_COLLIDEE));
  // One axis off by 0.0001 is enough to lose the flag.
  ASSERT_TRUE(Run("SetScale('Statue', 1, 1, 1.0001)"));
  EXPECT_EQ(1, CountLines("[dostring](1) SetScale (null): Scale is not allowed on collision geometry -- unsetting "
                          "COLLIDEE"))
      << AllLines();
  EXPECT_FALSE(p->GetFlag(PHYSICS_COLLIDEE));
  EXPECT_EQ(1.0001f, e->GetScale().z) << "the scale is applied all the same";

  // The backwards bit turns the facing the physics derives.
  ASSERT_TRUE(Run("SetMeshIsBackwards('Statue', 2) SetAbsOrientation('Statue', 0, 0, 0)"));
  // 2 reads back as 1: the value is kept as a switch, not as a number.
  EXPECT_EQ(1.0f, Num("GetMeshIsBackwards('Statue')"));
  PlaceFuncsExpectNear(EVec3(0, 0, 1), p->GetForward(), 1e-6f, "backwards forward");
  // The orientation is set again after the switch so that the physics derives its facing anew.
  // Unswitched, an unturned entity looks along -z.
  ASSERT_TRUE(Run("SetMeshIsBackwards('Statue', 0) SetAbsOrientation('Statue', 0, 0, 0)"));
  EXPECT_EQ(0.0f, Num("GetMeshIsBackwards('Statue')"));
  PlaceFuncsExpectNear(EVec3(0, 0, -1), p->GetForward(), 1e-6f, "forward");
}

TEST_F(ScriptPlaceTest, SetPhysicsOnlyEverSetsTheFlagsOfItsType) {
  const uint32_t kCharacter = PHYSICS_COLLIDEE | PHYSICS_COLLIDER | PHYSICS_APPLYGRAVITY | PHYSICS_SLIDEONCOLLIDE;
  struct Case {
    const char* type;
    float result;
    uint32_t flags;  // from no flags, on an object with a collision shape
    bool bTrace;
  } const cases[] = {
      {"0", 1, 0, false},         {"1", 1, PHYSICS_COLLIDEE, false},
      {"1.9", 1, PHYSICS_COLLIDEE, false}, {"-0.5", 1, 0, false},
      {"2", 1, kCharacter, false}, {"3", 0, 0, true},
      {"-1", 0, 0, true},          {"kPHYSICS_CHARACTER", 1, kCharacter, false},
  };
  int i = 0;
  // The type is cut towards zero before it is checked: 1.9 acts as 1 and -0.5 as 0, while -1 and 3
  // are refused with a result of 0 and a trace.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string name = "Thing" + std::to_string(i++);
    File(Make(name.c_str(), EVec3(0, 0, 0)));
    EPhysics* p = app.m_pLevelDomain->FindEntity(name.c_str())->GetPhysics();
    // With this flag cleared the object starts from none of the tested flags, so those found
    // afterwards come from SetPhysics.
    p->SetFlag(PHYSICS_COLLIDEE, false);
    m_Lines.clear();
    EXPECT_EQ(c.result, Num("SetPhysics('" + name + "', " + c.type + ")"));
    // The mask takes in PHYSICS_NOPHYSICS as well, so type 0 is shown to set not even that flag.
    EXPECT_EQ(c.flags, p->GetFlags() & (kCharacter | PHYSICS_NOPHYSICS));
    EXPECT_EQ(c.bTrace ? 1 : 0, CountLines("SetPhysics Error: Unknown Physics Type")) << AllLines();
  }
  // Later types add to what is there.
  EPhysics* p = Make("Layered", EVec3(0, 0, 0))->GetPhysics();
  // Going from 2 down to 1 and 0 takes nothing away: gravity, collider and sliding stay set.
  ASSERT_TRUE(Run("SetPhysics('Layered', 2) SetPhysics('Layered', 1) SetPhysics('Layered', 0)"));
  EXPECT_EQ(kCharacter & ~PHYSICS_COLLIDEE, p->GetFlags() & kCharacter) << "no shape: never a collidee";
}
