// The pole mode: its refusals, climbing with the settling and held-stick
// rules, sliding back below the top, the script's effect calls, jumping
// off, the dismount's end and leaving through another mode's switch.
#include "AttachBench.h"
#include "Game/PoleControlHandler.h"

namespace {

using namespace attachbench;

// Tests for a player holding a pole, driven without a real physics pass: Grab sets the contact
// flags by hand and asks the foot mode to attach, and Frame then feeds single inputs straight to
// the pole mode. Times in the tests count from the grab, which happens at 10.0 s.
class PoleBench : public AttachBench {
protected:
  void SetUp() override {
    AttachBench::SetUp();
    // An ASSERT in the base SetUp returns only from that function, so the failure has to be
    // checked here before its results are used.
    if (HasFatalFailure()) return;
    m_pPoleMode = static_cast<EPoleControlHandler*>(m_H.App().GetControlHandler(kCONTROL_POLE));
    m_H.PoseCamera(EVec3(0, 200, 600), EVec3(0, 0, -1));
    m_pPole = Prop<EMeshEntity>("Pole", "global.props.Pole");
    // A thin pole: a collidee needs a shape.
    const ESphere shape(EVec3(0, 0, 0), 5.0f);
    m_pPole->GetPhysics()->SetCollision(&shape, 1);
    m_pPole->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
    ASSERT_TRUE(m_pPole->GetPhysics()->IsCollidee());
  }
  // The player touches the pole from 40 in front and takes it.
  bool Grab(EEntity* pPole = nullptr, float fHeight = 100.0f) {
    // Each grab starts over from the foot mode, so a test can call Grab once per table row,
    // whatever mode the row before ended in.
    BackOnFoot();
    m_H.SetSimTime(10.0, 1.0f / 60.0f);
    Place(EVec3(0, fHeight, 40), EVec3(0, 0, -1));
    m_H.SetStateBit(PHYSICSSTATE_HITPOLE, true);
    m_pPhysics->SetCollidedWithEntity(pPole ? pPole : m_pPole);
    // Clears the wait that follows leaving a pole. The clock goes back to 10.0 on each grab, so a
    // wait begun at 10.7 would otherwise still refuse the next one.
    m_H.Player()->IgnorePole(nullptr, 0.0f);
    return m_pFoot->TryAttachPole();
  }
  // One frame at fSince seconds after the grab, with the hand probes
  // finding the pole above and below unless told otherwise.
  void Frame(const Input& in, float fSince, bool bContact = true) {
    // Since the base is Grab's 10.0, an fSince of 0.61 makes the clock read 10.61.
    m_H.SetSimTime(10.0 + fSince, 1.0f / 60.0f);
    m_H.SetStateBit(PHYSICSSTATE_CANMOVEUP, bContact);
    m_H.SetStateBit(PHYSICSSTATE_CANMOVEDOWN, bContact);
    // The const reference lets tests pass temporaries such as Stick(0, 100); the handler wants a
    // mutable one, hence the cast.
    m_pPoleMode->HandleControls_Internal(*const_cast<Input*>(&in));
  }
  // The calls of "onEnablePoleFX" with their first argument.
  std::vector<std::string> FX() {
    std::vector<std::string> out;
    // Cuts at the first comma, so "call onEnablePoleFX(1, ..." becomes "call onEnablePoleFX(1".
    // Log lines are not filtered by name: another logged call would show up in the result and fail
    // the comparison.
    for (const std::string& s : m_H.TakeLog()) out.push_back(s.substr(0, s.find(',')));
    return out;
  }

  EPoleControlHandler* m_pPoleMode = nullptr;
  EMeshEntity* m_pPole = nullptr;
};

TEST_F(PoleBench, PolesOnTheWorldOrThatWouldEmbedThePlayerAreRefused) {
  EXPECT_FALSE(Grab(m_H.App().GetGlobalEntity()));
  EXPECT_EQ(1, m_H.CountTraces("Not allowed to have pole tagging on world geometry."));
  EXPECT_EQ(kCONTROL_PLAYER, Type());

  // A wall 20 behind the pole's axis.
  attachbench::Walls g;
  g.Strip(EVec3(-500, 0, -20), EVec3(500, 0, -20), -500, 500, kSurfacePhysical);
  Build(g);
  EXPECT_FALSE(Grab());
  EXPECT_EQ(1, m_H.CountTraces("Can't attach to pole 'Pole': embedding in geometry"));
  EXPECT_EQ(kCONTROL_PLAYER, Type());

  // Taking the wall away and repeating the same grab shows that the wall alone caused the refusal.
  ECollisionManager::sm_CM.SetRootDomainCollision(nullptr);
  EXPECT_TRUE(Grab());
  EXPECT_EQ(kCONTROL_POLE, Type());
  EXPECT_TRUE(m_H.Player()->InAction(kAS_Pole_Still));
  // While held, the pole is left out of the player's own collisions.
  EXPECT_EQ(m_pPole, m_pPhysics->GetCollideIgnoreEntity());
}

TEST_F(PoleBench, APlayerStandingOnTheFloorTakesThePoleButNotFromInsideIt) {
  // A floor at height 0 round the pole's foot. A player placed on it (his
  // shape's lowest point on it) or come down onto it (a unit above) is not
  // embedded in it; one whose feet are 5 below it is.
  attachbench::Walls g;
  g.Ground(0.0f, -500.0f, 500.0f);
  Build(g);
  const struct {
    float fFeet;
    bool bTakes;
  } kCases[] = {{0.0f, true}, {1.0f, true}, {-5.0f, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fFeet);
    // Traces add up over the rows, so each row compares with the count taken before its grab: only
    // the row at -5 may add one.
    const int nRefusals = m_H.CountTraces("Can't attach to pole 'Pole': embedding in geometry");
    EXPECT_EQ(c.bTakes, Grab(nullptr, c.fFeet));
    EXPECT_EQ(c.bTakes ? kCONTROL_POLE : kCONTROL_PLAYER, Type());
    EXPECT_EQ(nRefusals + (c.bTakes ? 0 : 1), m_H.CountTraces("Can't attach to pole 'Pole': embedding in geometry"));
  }
}

TEST_F(PoleBench, AStickStillPulledBackFromTheGroundDoesNotSlideThePlayerOff) {
  // One frame: the stick's position, the seconds since the grab and the action expected after it.
  // A y of -100 is pushed forward, 100 pulled back.
  struct Step {
    int x, y;
    float since;
    int action;
  };
  // The steps of a case share one grab. On the ground, a stick pulled back at 0.1 s still holds
  // the player at 0.5 s and slides him down by 0.61 s; releasing it or pushing forward first ends
  // that protection, and in the air there is none. In the last row the small change from (0, 100)
  // to (10, 100) still counts as the same held stick.
  struct Case {
    const char* what;
    bool onGround;
    std::vector<Step> steps;
  } cases[] = {
      {"pulled back from the ground",
       true,
       {{-100, 0, 0.0f, kAS_Pole_Up}, {0, 100, 0.1f, kAS_Pole_Still}, {0, 100, 0.5f, kAS_Pole_Still},
        {0, 100, 0.61f, kAS_Pole_Down}}},
      {"released, then pulled back", true, {{-100, 0, 0.0f, kAS_Pole_Up}, {0, 0, 0.1f, kAS_Pole_Still},
                                            {0, 100, 0.2f, kAS_Pole_Down}}},
      {"pushed forward, then back", true, {{-100, 0, 0.0f, kAS_Pole_Up}, {0, -100, 0.1f, kAS_Pole_Up},
                                           {0, 100, 0.2f, kAS_Pole_Down}}},
      {"pulled back in the air", false, {{-100, 0, 0.0f, kAS_Pole_Up}, {0, 100, 0.1f, kAS_Pole_Down}}},
      {"the stick held since the grab climbs", true, {{0, 100, 0.0f, kAS_Pole_Up}, {10, 100, 0.1f, kAS_Pole_Up}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Grab());
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, c.onGround);
    // The stick held since the grab climbs for as long as it stays.
    for (const Step& s : c.steps) {
      Frame(Stick(s.x, s.y), s.since);
      EXPECT_TRUE(m_H.Player()->InAction(s.action)) << s.since;
    }
    // Cleared so that the next row's grab does not begin with the ground flag of this one.
    m_H.SetStateBit(PHYSICSSTATE_ONGROUND, false);
  }
}

TEST_F(PoleBench, AboveTheTopThePlayerSlidesBackForFiveFramesAndLetsGoOnTheSeventh) {
  ASSERT_TRUE(Grab());
  for (int i = 1; i <= 6; ++i) {
    // Neither hand probe finds the pole, as when the player has climbed past its top.
    Frame(Input(), 0.01f * (float)i, false);
    EXPECT_EQ(kCONTROL_POLE, Type()) << i;
    EXPECT_EQ(i >= 2, m_H.Player()->InAction(kAS_Pole_Down)) << i;
    // Frame has just cleared this flag, so finding it set from the second frame on means the
    // handler set it itself to let the slide go down. Frames 2 to 6 are the five sliding ones.
    EXPECT_EQ(i >= 2, m_pPhysics->GetStateFlag(PHYSICSSTATE_CANMOVEDOWN)) << i;
  }
  Frame(Input(), 0.07f, false);
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  EXPECT_TRUE(m_H.Player()->IsIgnoringPole(m_pPole));
  EXPECT_FALSE(m_pPhysics->GetStateFlag(PHYSICSSTATE_ONPOLE));
}

TEST_F(PoleBench, TheScriptHearsEachChangeOfClimbingOnce) {
  m_H.Answer(m_H.PlayerScript(), "onEnablePoleFX", "nil");
  ASSERT_TRUE(Grab());
  // Drops whatever the grab itself logged, so the first FX() holds only the calls of the frames
  // below.
  m_H.TakeLog();
  Frame(Stick(0, -100), 0.1f);
  // A second frame of the same climb must add no call: the script hears 1 once, not once a frame.
  Frame(Stick(0, -100), 0.2f);
  EXPECT_EQ(std::vector<std::string>{"call onEnablePoleFX(1"}, FX());
  Frame(Stick(0, 100), 0.3f);
  EXPECT_EQ(std::vector<std::string>{"call onEnablePoleFX(-1"}, FX());
  Frame(Input(), 0.4f);
  EXPECT_EQ(std::vector<std::string>{"call onEnablePoleFX(0"}, FX());
  Input cancel;
  cancel.m_aButtonPressed[1] = 1;
  Frame(cancel, 0.5f);
  EXPECT_EQ(kCONTROL_PLAYER, Type());
  EXPECT_TRUE(FX().empty()) << "0 was the last value reported";
}

TEST_F(PoleBench, JumpingOffFacesAwayFromThePushedStickAndTheSamePoleWaitsASecond) {
  // Button 0 jumps and button 1 cancels. A jump at 0.5 s is ignored and one at 0.7 s works, while
  // cancel already works at 0.1 s. With the stick released the push of 300 goes along +z, back
  // from the pole; with the stick right it goes along +x, as the camera looks along -z.
  struct Case {
    const char* what;
    float since;
    Input in;
    bool left;
    EVec3 velocity;
  } cases[] = {
      {"jump in the first 0.6 s", 0.5f, [] {
         Input in;
         in.m_aButtonPressed[0] = 1;
         return in;
       }(),
       false, EVec3(0, 0, 0)},
      {"jump later, stick released", 0.7f, [] {
         Input in;
         in.m_aButtonPressed[0] = 1;
         return in;
       }(),
       true, EVec3(0, 800, 300)},
      {"cancel with the stick right", 0.1f, [] {
         Input in = Stick(100, 0);
         in.m_aButtonPressed[1] = 1;
         return in;
       }(),
       true, EVec3(300, 800, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Grab());
    // Starts from rest so that the velocity compared below comes from the jump alone.
    m_H.SetVelocity(EVec3(0, 0, 0));
    Frame(c.in, c.since);
    EXPECT_EQ(c.left ? kCONTROL_PLAYER : kCONTROL_POLE, Type());
    if (!c.left) continue;
    EXPECT_TRUE(Near(c.velocity, m_pPhysics->GetVelocity(), 1e-3f)) << Str(m_pPhysics->GetVelocity());
    // Grabbing the same pole again waits a second.
    m_H.SetStateBit(PHYSICSSTATE_HITPOLE, true);
    // The contact is set by hand rather than through Grab, which would clear the very wait being
    // tested.
    m_pPhysics->SetCollidedWithEntity(m_pPole);
    EXPECT_FALSE(m_pFoot->TryAttachPole());
    // For the jump at 10.7 this is 11.71, just past the second.
    m_H.SetSimTime(10.0 + c.since + 1.01, 1.0f / 60.0f);
    EXPECT_TRUE(m_pFoot->TryAttachPole());
  }
}

TEST_F(PoleBench, TheDismountEndsLandingOrFalling) {
  for (const bool bWalkable : {true, false}) {
    SCOPED_TRACE(bWalkable);
    ASSERT_TRUE(Grab());
    // Puts the player straight into the dismount, so one frame is enough to reach its end.
    m_H.SetAction(kAS_Pole_Dismount);
    m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, bWalkable);
    m_H.SetStateBit(PHYSICSSTATE_JUMPING, false);
    m_H.SetVelocity(EVec3(0, 0, 0));
    Frame(Input(), 0.2f);
    EXPECT_EQ(kCONTROL_PLAYER, Type());
    EXPECT_TRUE(m_H.Player()->InAction(bWalkable ? kAS_Land : kAS_Fall));
    EXPECT_TRUE(m_H.Player()->IsIgnoringPole(m_pPole));
  }
  m_H.SetStateBit(PHYSICSSTATE_ONWALKABLEGROUND, false);
}

TEST_F(PoleBench, AScriptSwitchingModesLeavesThePoleForItsOwnMode) {
  HarnessMode* pSelection = m_H.InstallStub(kCONTROL_SELECTION, "selection");
  ASSERT_TRUE(Grab());
  // Lets events still pending from the grab run and then drops their log, before the listener is
  // added; otherwise the grab's own mode change could be counted below.
  m_H.Turn();
  m_H.TakeLog();
  m_H.Listen(m_H.PlayerScript(), "ControlHandlerChanged");
  m_H.SetVelocity(EVec3(0, 0, 0));
  EXPECT_TRUE(m_H.App().SetControlHandler(kCONTROL_SELECTION, nullptr));
  EXPECT_EQ(kCONTROL_SELECTION, Type());
  EXPECT_EQ(1, pSelection->m_nActivated);
  // Leaving the pole must not pass through the foot mode on the way to the requested one.
  EXPECT_FALSE(m_pFoot->m_bActivated);
  EXPECT_TRUE(m_H.Player()->IsIgnoringPole(m_pPole));
  // The player is pushed back from the pole at 400 with no upward part, unlike a jump.
  EXPECT_TRUE(Near(EVec3(0, 0, 400), m_pPhysics->GetVelocity(), 1e-3f)) << Str(m_pPhysics->GetVelocity());
  m_H.Turn();
  // A single event confirms that no mode in between was announced.
  EXPECT_EQ(std::vector<std::string>{"ControlHandlerChanged(13) from nil"}, m_H.TakeLog());
}

}  // namespace
