// The telekinesis mode with its three claws (activation, the reticle, drops
// and throws, the held-button rule) and the script mode that hands the
// controls to a script through "ControlTable", on the control bench.
#include "Game/TKControlHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ClawStandIns.h"
#include "ControlHarness.h"
#include "DebugServer/TWConsole.h"
#include "Entity/PlayerEntity.h"
#include "Entity/TeleKinesisEntity.h"
#include "Game/BubbleControlHandler.h"
#include "Game/GameApp.h"
#include "Game/ScriptControlHandler.h"
#include "JanWriter.h"
#include "Lua/lua.h"
#include "Path/PathManager.h"
#include "Path/SplineController.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/Curve.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/Light.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/Physics.h"

namespace {

// One button as a full press: the edge, the held state and the analog pressure together. iValue is
// cut to a byte, so keep it within 0 to 255.
Input Pressed(int iButton, int iValue = 255) {
  Input in;
  in.m_aButtonPressed[iButton] = 1;
  in.m_aButtonDown[iButton] = 1;
  in.m_aAnalogButton[iButton] = (uint8_t)iValue;
  return in;
}

// A bubble whose quick picks log what fires and whose powers are all ready.
class TKModeLoggingBubble : public EBubbleControlHandler {
public:
  // Takes the type and name of the real mode, because Bubble() puts this object in that mode's
  // place in the application.
  explicit TKModeLoggingBubble(GameApp* pApp) : EBubbleControlHandler(pApp) {
    m_eType = kCONTROL_BUBBLE;
    m_pszName = "bubble";
  }
  bool ActivateQuickPick(int iSlot, int) override {
    // Slot 0 is logged as "fire 0", the text the tests compare with.
    m_Calls.push_back("fire " + std::to_string(iSlot));
    return false;
  }
  // Leaves the float untouched, so a caller gets an answer only through the return value.
  bool IsPowerReady(int, float*) override { return true; }
  std::vector<std::string> m_Calls;
};

// Fixture for the telekinesis tests. SetUp numbers the player actions, writes the action table,
// claw files and animations, then starts the real modes and makes the three claws. TearDown undoes
// this from the mode down to the managers, and puts back the globals and statics that would
// otherwise leak into the next test.
class TKMode : public ::testing::Test {
protected:
  void SetUp() override {
    int n = 1;
// Saves each action's old id, then numbers it. Ids start at 1 because 0 belongs to the table's
// None entry, and n ends one past the last id.
#define BENCH_NUMBER_AS(id, name) m_Saved.push_back(kAS_##id), kAS_##id = n++;
    MESHENTITY_PLAYER_ACTIONS(BENCH_NUMBER_AS)
#undef BENCH_NUMBER_AS
    // A table of every player action, numbered as above, each reaching Stand.
    std::string table = "ActionFile\nNone\n0\n";
// Uses the same macro list as the numbering, so an action's place in the table equals its id.
#define BENCH_TABLE_AS(id, name) table += std::string(name) + "\n0\n";
    MESHENTITY_PLAYER_ACTIONS(BENCH_TABLE_AS)
#undef BENCH_TABLE_AS
    table += "[EndHeaders]\n";
    // One row for each id but Stand's own, None included. If Stand were 1, the rows would begin
    // "[0,1]" and "[2,1]", each followed by a 4.
    for (int i = 0; i < n; ++i)
      if (i != kAS_Stand) table += "[" + std::to_string(i) + "," + std::to_string(kAS_Stand) + "]\n4\n";
    table += "[End]\n";
    clawstandins::WriteFile(m_H.Folder(), "bench.asd", table);
    ASSERT_TRUE(m_H.Player()->SetActionTable("bench.asd", false));
    ASSERT_TRUE(EAnimManager::Create(0));
    // Called to bring the mesh manager into being before the claws are made; the result is not
    // needed.
    EMeshManager::Get();
    clawstandins::Write(m_H.Folder());
    for (const char* szAnim : {"idle", "drop", "grab", "lift", "throw"})
      WriteAnim(std::string("anims/divuroz/meleearms/tk/") + szAnim + ".jan");
    // The mode pointer read below comes from the application, so the modes have to be set up
    // first.
    m_H.InitRealModes();
    m_H.App().createLightManagers();
    m_pTK = m_H.App().m_pTKControlHandler;
    ASSERT_NE(m_pTK, nullptr);
    m_pTK->CreateClaws();
    // Claw 2 is the last of the three, so its presence stands for the whole set. The traces are
    // printed if it is not there.
    ASSERT_NE(m_pTK->GetClaw(2), nullptr) << Traces();
    m_H.Player()->SetLookAtInterestingThings(true);
    m_H.SetSimTime(10.0, 0.1f);
  }
  void TearDown() override {
    // Leaves the mode first, while its claws, lights and the sound manager are still there for the
    // deactivation.
    m_H.App().SetControlHandler(kCONTROL_NONE, nullptr);
    // The carry flag and the quick-pick powers are static and outlive the harness, so they are
    // reset by hand.
    ETKControlHandler::sm_bCarry = false;
    for (int i = 0; i < kQUICKPICK_NUM; ++i) EBubbleControlHandler::SetQuickPickPower((QUICKPICK)i, 0);
    if (m_pBubble) {
      // Both application pointers go back to the real mode before the logging one is deleted.
      m_H.App().m_aControlHandlers[kCONTROL_BUBBLE] = m_pSavedBubble;
      m_H.App().m_pBubbleControlHandler = static_cast<EBubbleControlHandler*>(m_pSavedBubble);
      delete m_pBubble;
    }
    // Claws go before the objects they may hold, and both go before the mesh and animation
    // managers.
    m_pTK->DestroyClaws();
    for (EEntity* e : m_Made) m_H.App().DelayedDelete(e);
    // DelayedDelete only queues an entity; this call does the removal while the managers still
    // exist.
    m_H.App().CleanupDestroyedEntities(false);
    if (m_H.App().m_pPathManager) {
      EPathManager::destroyPathManager();
      // destroyPathManager is static and is not handed the application's pointer, so that is
      // cleared separately.
      m_H.App().m_pPathManager = nullptr;
    }
    m_H.App().releaseLightManagers();
    EMeshManager::Destroy();
    EAnimManager::Destroy();
    // Walks the same macro list as the saving did, so the n-th saved id returns to the n-th
    // action.
    size_t i = 0;
#define BENCH_RESTORE_AS(id, name) kAS_##id = m_Saved[i++];
    MESHENTITY_PLAYER_ACTIONS(BENCH_RESTORE_AS)
#undef BENCH_RESTORE_AS
  }
  // The harness's traces, one to a line, for failure messages.
  std::string Traces() const {
    std::string s;
    for (const std::string& t : m_H.m_Traces) s += t + "\n";
    return s;
  }
  // Writes the least an animation needs here: one joint that stays at the origin from frame 0 to
  // frame 6. The text form is parsed and turned into the binary one.
  void WriteAnim(const std::string& rel) {
    JanAnim anim;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(
        ParseJanText("version 201\nlength 6\njoint meleeArmRtRootJ_1 0\npos 0: 0 0 0, 6: 0 0 0\n", anim, error));
    ASSERT_TRUE(WriteJan(anim, bytes, error)) << error;
    clawstandins::WriteFile(m_H.Folder(), rel, std::string(bytes.begin(), bytes.end()));
  }
  // An object of the level with a script object of its own, one collision
  // sphere of radius 12 and no gravity, whose "Telekinesis" is the value.
  EMeshEntity* Object(const char* szName, const EVec3& vPos, int iValue) {
    EMeshEntity* e = EMeshEntity::Create(m_H.App().m_pLevelDomain, szName);
    // Noted at once, so TearDown removes the object however the test ends.
    m_Made.push_back(e);
    EScriptObject* pScript = m_H.App().GetScriptVM()->CreateScriptObject("HarnessLogger", szName, nullptr, nullptr,
                                                                         false, true, false, false);
    e->SetScriptObject(pScript);
    // The value is a plain Lua field, so a test can change it later in the same way.
    m_H.Run(pScript, "self.Telekinesis = " + std::to_string(iValue));
    const ESphere s(EVec3(0, 0, 0), 12.0f);
    e->GetPhysics()->SetCollision(&s, 1);
    e->GetPhysics()->SetPosition(vPos);
    e->SetVisible(true);
    return e;
  }
  // The ASSERT only leaves this helper: the calling test goes on after a failure.
  void Look(EEntity* e) {
    m_H.Player()->SetLookTarget(e, true, false);
    ASSERT_EQ(m_H.Player()->GetLookTarget(), e);
  }
  // False means the mode refused to start; the refusal tests then find the player mode active.
  bool Enter() { return m_H.App().SetControlHandler(kCONTROL_TELEKINESIS, nullptr); }
  int Mode() { return (int)m_H.App().GetControlHandlerType(); }
  bool Played(const char* szCue) {
    const uint32_t cue = m_H.Sound().GetSoundCue(szCue);
    // The space after the number keeps cue 1 from matching "play 12 ...". The second comparison
    // accepts a call logged without arguments.
    for (const std::string& c : m_H.Sound().m_Calls)
      if (c.rfind("play " + std::to_string(cue) + " ", 0) == 0 || c == "play " + std::to_string(cue)) return true;
    return false;
  }
  // Puts the three cues in the start-up slots the mode plays them from. Call it before Enter, or
  // the grab and the loop have no cue to look for.
  void UseCues() {
    m_H.App().m_auStartupSoundCues[24] = m_H.Sound().GetSoundCue("TK_HoldingLoop");
    m_H.App().m_auStartupSoundCues[25] = m_H.Sound().GetSoundCue("TK_Grab");
    m_H.App().m_auStartupSoundCues[26] = m_H.Sound().GetSoundCue("TK_Throw");
  }
  // Made on first use and then reused. The application holds the mode in two places, and both must
  // name the logging one. The old pointer is kept for TearDown.
  TKModeLoggingBubble* Bubble() {
    if (!m_pBubble) {
      m_pBubble = new TKModeLoggingBubble(&m_H.App());
      m_pSavedBubble = m_H.App().m_aControlHandlers[kCONTROL_BUBBLE];
      m_H.App().m_aControlHandlers[kCONTROL_BUBBLE] = m_pBubble;
      m_H.App().m_pBubbleControlHandler = m_pBubble;
    }
    return m_pBubble;
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  ControlHarness m_H;
  ETKControlHandler* m_pTK = nullptr;
  std::vector<EEntity*> m_Made;
  // The action ids before renumbering, in macro order.
  std::vector<int> m_Saved;
  TKModeLoggingBubble* m_pBubble = nullptr;
  EControlHandler* m_pSavedBubble = nullptr;
};

TEST_F(TKMode, ThreeHiddenClawsAndNoFourthActivation) {
  const char* const names[3] = {"TKClaw", "TelekinesisClaw1", "TelekinesisClaw2"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(m_pTK->GetClaw(i)->GetName(), names[i]);
    EXPECT_FALSE(m_pTK->GetClaw(i)->GetVisible());
    EXPECT_FALSE(m_pTK->GetClaw(i)->GetPhysics()->GetFlag(PHYSICS_COLLIDEE | PHYSICS_COLLIDER));
  }
  EXPECT_EQ(m_pTK->GetActiveClaw(), m_pTK->GetClaw(0));
  // A claw that is throwing or settling is busy, so with all three like this no activation can
  // succeed.
  m_pTK->GetClaw(0)->SetState(kTKSTATE_THROW);
  m_pTK->GetClaw(1)->SetState(kTKSTATE_SETTLE);
  m_pTK->GetClaw(2)->SetState(kTKSTATE_SETTLE);
  EXPECT_FALSE(m_pTK->ActivateClaw());
  // With no target required, the refusal below can only come from the lack of a free claw.
  m_pTK->SetRequireTarget(false);
  EXPECT_FALSE(Enter());
  EXPECT_EQ(Mode(), (int)kCONTROL_PLAYER);
  EXPECT_EQ(m_H.Player()->GetCurAction(), kAS_Stand);
  // The failed entry must not leave a reticle light behind.
  EXPECT_EQ(ETKControlHandler::sm_pLight, nullptr);
  // One idle claw is found from the active index on.
  m_pTK->GetClaw(1)->SetState(kTKSTATE_IDLE);
  // The search starts at claw 0, which is still throwing, and moves on to claw 1.
  EXPECT_TRUE(m_pTK->ActivateClaw());
  EXPECT_EQ(m_pTK->GetActiveClaw(), m_pTK->GetClaw(1));
}

TEST_F(TKMode, ALookTargetIsTakenUnderTheReticleAndTheHoldingLoop) {
  UseCues();
  EMeshEntity* box = Object("Box", EVec3(0, 0, 300), 1);
  Look(box);
  ASSERT_TRUE(Enter()) << Traces();
  EXPECT_EQ(Mode(), (int)kCONTROL_TELEKINESIS);
  ETelekinesisEntity* K = m_pTK->GetClaw(0);
  EXPECT_EQ(K->GetTargetEntity(), box);
  EXPECT_EQ(K->GetState(), kTKSTATE_GRAB);
  EXPECT_TRUE(Played("TK_Grab"));
  EXPECT_TRUE(Played("TK_HoldingLoop"));
  EXPECT_NE(m_pTK->GetHoldingLoop(), 0u);
  // Once the object is grabbed, the player looks at the claw and no longer at the box.
  EXPECT_EQ(m_H.Player()->GetLookTarget(), K);

  ELight* light = ETKControlHandler::sm_pLight;
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->m_eType, kLIGHTTYPE_PROJECTED);
  // Comparing with the full mask requires both bits; a plain non-zero test would pass with one.
  EXPECT_EQ(light->m_dwFlags & 0x81u, 0x81u);
  ASSERT_NE(light->GetProjectedLight(), nullptr);
  EXPECT_EQ(light->GetProjectedLight()->m_fFieldOfView, 0.0f);
  EXPECT_EQ(light->GetProjectedLight()->m_fWidth, 128.0f);
  EXPECT_EQ(light->GetProjectedLight()->m_fHeight, 128.0f);
  EXPECT_EQ(light->GetProjectedLight()->m_eProjectionMode, 4);
  // Counted while the reticle light is in use, so one fewer after leaving proves that its slot was
  // given back.
  const int iUsed = m_H.App().GetLightManager()->GetLightArray()->GetNumUsed();

  // Leaving while holding tells the object and drops it.
  EXPECT_TRUE(m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr));
  EXPECT_EQ(ETKControlHandler::sm_pLight, nullptr);
  EXPECT_EQ(m_H.App().GetLightManager()->GetLightArray()->GetNumUsed(), iUsed - 1);
  EXPECT_EQ(m_pTK->GetHoldingLoop(), 0u);
  const std::string stop = "stop " + std::to_string(m_H.Sound().GetSoundCue("TK_HoldingLoop"));
  bool bStopped = false;
  // A prefix match, because the logged stop call may carry more after the cue number.
  for (const std::string& c : m_H.Sound().m_Calls) bStopped |= c.rfind(stop, 0) == 0;
  EXPECT_TRUE(bStopped);
  EXPECT_EQ(K->GetState(), kTKSTATE_DROP);
  const std::vector<std::string> queued = m_H.Queued(box->GetScriptObject());
  ASSERT_FALSE(queued.empty());
  // Only the last queued call is checked, as the grab may have queued others before it.
  EXPECT_EQ(queued.back(), "TKRelease(s)");
  EXPECT_EQ(m_H.Player()->GetLookTarget(), nullptr);
}

TEST_F(TKMode, ARefusedTargetIsToldAndARequiredTargetFailsTheActivation) {
  // A Telekinesis value of 0 makes the object refuse to be taken.
  EMeshEntity* stone = Object("Stone", EVec3(0, 0, 300), 0);
  Look(stone);
  EXPECT_FALSE(Enter());
  EXPECT_EQ(Mode(), (int)kCONTROL_PLAYER);
  EXPECT_EQ(m_H.Queued(stone->GetScriptObject()), (std::vector<std::string>{"TKFail(s)"}));
  // The refusal must leave the claw free for the next try.
  EXPECT_EQ(m_pTK->GetClaw(0)->GetState(), kTKSTATE_IDLE);

  // Without the requirement an empty claw roams from in front of the player.
  m_pTK->SetRequireTarget(false);
  // The player's look target has not been changed since the refusal, yet the entry now succeeds
  // with no target.
  EXPECT_TRUE(Enter());
  EXPECT_EQ(m_pTK->GetActiveClaw()->GetState(), kTKSTATE_ROAM);
  EXPECT_EQ(m_pTK->GetActiveClaw()->GetTargetEntity(), nullptr);
}

TEST_F(TKMode, ATargetStillSettlingIsLetGoAndStoodUprightFirst) {
  EMeshEntity* box = Object("Box", EVec3(0, 0, 300), 1);
  ETelekinesisEntity* A = m_pTK->GetClaw(0);
  // Builds by hand the state in which claw 0 is still setting the box down: target, attachment,
  // settle state and a final up direction along x.
  A->SetTargetEntity(box);
  ASSERT_TRUE(box->AttachToParent(A, nullptr, nullptr));
  A->SetState(kTKSTATE_SETTLE);
  A->SetDstUp(EVec3(1, 0, 0));
  Look(box);
  ASSERT_TRUE(Enter()) << Traces();
  EXPECT_EQ(A->GetState(), kTKSTATE_IDLE);
  EXPECT_EQ(A->GetTargetEntity(), nullptr);
  ETelekinesisEntity* B = m_pTK->GetActiveClaw();
  // The new grab uses another claw, although claw 0 is idle again by the time this is checked.
  EXPECT_NE(A, B);
  EXPECT_EQ(B->GetTargetEntity(), box);
  EXPECT_EQ(B->GetState(), kTKSTATE_GRAB);
  // The box takes over the up direction claw 0 was turning it to, so x is 1 and the settling is
  // not cut short halfway.
  EXPECT_NEAR(box->GetPhysics()->GetUp().x, 1.0f, 1e-4f);
}

TEST_F(TKMode, CancelDropsOrThrowsByTheObjectsValue) {
  // Values 1 and 4 are thrown along a path, while 0, 2 and 5 are dropped. The last row repeats
  // value 1 without a path manager and must end in a drop.
  const struct {
    int iValue;
    bool bPathManager;
    bool bThrown;
  } cases[] = {{1, true, true}, {4, true, true}, {0, true, false}, {2, true, false}, {5, true, false},
               // No free path: the object is dropped, and nobody is told it flew.
               {1, false, false}};
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.iValue << (c.bPathManager ? "" : ", no path"));
    // Creates or destroys the path manager only where the row differs from the present state.
    if (c.bPathManager && !m_H.App().m_pPathManager) m_H.App().m_pPathManager = EPathManager::createPathManager();
    if (!c.bPathManager && m_H.App().m_pPathManager) {
      EPathManager::destroyPathManager();
      m_H.App().m_pPathManager = nullptr;
    }
    const std::string name = "Box" + std::to_string(i++);
    // Created with value 1 in each row, since an object with value 0 would be refused at the
    // entry. The row's own value is set once the box is held.
    EMeshEntity* box = Object(name.c_str(), EVec3(0, 0, 300), 1);
    Look(box);
    ASSERT_TRUE(Enter()) << Traces();
    ETelekinesisEntity* K = m_pTK->GetActiveClaw();
    ASSERT_EQ(K->GetTargetEntity(), box);
    // The object's script asks for a point 4000 away; the claw aims it
    // straight at a snap point that asks for a flat throw. The object's
    // value may change while it is held.
    m_H.Run(box->GetScriptObject(), "self.TKDesiredX = 0; self.TKDesiredY = 0; self.TKDesiredZ = 4000");
    m_H.Run(box->GetScriptObject(), "self.Telekinesis = " + std::to_string(c.iValue));
    EMeshEntity* snap = Object((name + "Snap").c_str(), EVec3(0, 0, 4000), 0);
    m_H.Run(snap->GetScriptObject(), "self.TKTargetType = 1");
    K->SetSnapEntity(snap);
    // Puts the box at the origin, so that the expected start of the path is easy to work out.
    box->GetPhysics()->SetPosition(EVec3(0, 0, 0));
    Input in;
    in.m_aButtonPressed[kBUTTON_X] = 1;  // not Cancel: the held button let go ends the hold
    m_pTK->HandleControls_Internal(in);
    const std::vector<std::string> queued = m_H.Queued(box->GetScriptObject());
    // The empty check comes first because back() on an empty vector is undefined.
    const bool bToldThrown = !queued.empty() && queued.back() == "TKThrown(fff)";
    EXPECT_EQ(bToldThrown, c.bThrown);
    EXPECT_EQ(K->GetState(), c.bThrown ? kTKSTATE_THROW : kTKSTATE_DROP);
    EXPECT_EQ(m_H.Player()->GetCurAction(), kAS_Stand);
    if (c.bThrown) {
      ESplineController* spline = K->getSplineController();
      ESplinePath* path = spline->getSplinePath();
      ASSERT_NE(path, nullptr);
      EXPECT_EQ(path->getKeyCount(), 64u);
      // The box is at the origin and its sphere has a radius of 12, so the first key lies at y = 0
      // + 12.
      const EVec3 start = path->GetKey(0)->m_vPosition;
      EXPECT_NEAR(start.y, 12.0f, 1e-3f);  // P + r G
      EXPECT_NEAR(spline->splineTraversalPeriod(), 1.0f, 1e-4f);
      // During the flight the box hangs on the claw itself, which follows the spline.
      EXPECT_EQ(box->GetPhysics()->GetAttachParent(), K->GetPhysics());
      EXPECT_TRUE(K->GetVisible());
    } else {
      EXPECT_NE(box->GetPhysics()->GetAttachParent(), K->GetHolder()->GetPhysics());
    }
    m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
    // Six rows share three claws, so the claw gives up its box before the next row needs one.
    K->ReleaseTarget(true);
  }
}

TEST_F(TKMode, ACustomThrowPlaysTheObjectsThrowAnimation) {
  // Value 3 is the custom throw: the claw's holder plays an animation, and the box does not travel
  // along a spline.
  EMeshEntity* box = Object("Box", EVec3(0, 0, 300), 3);
  Look(box);
  ASSERT_TRUE(Enter()) << Traces();
  ETelekinesisEntity* K = m_pTK->GetActiveClaw();
  m_H.Run(box->GetScriptObject(), "self.TKDesiredX = 0; self.TKDesiredY = 0; self.TKDesiredZ = 4000");
  box->GetPhysics()->SetPosition(EVec3(0, 0, 0));
  // An empty input means that the button is no longer held, which ends the hold.
  Input released;
  m_pTK->HandleControls_Internal(released);
  EXPECT_NE(K->GetHolder()->IsPlayingAnim("Throw.jan"), nullptr);
  EXPECT_EQ(m_H.Queued(box->GetScriptObject()).back(), "TKThrown(fff)");
  // Unlike a throw along a path, this one detaches the box at once.
  EXPECT_EQ(box->GetPhysics()->GetAttachParent(), nullptr);
}

// The holding loop's distance parameter, as the mode sets it.
class ParameterSound : public HarnessSoundManager {
public:
  void SetParameterControl(const char* szParameter, float fValue, uint32_t uInstance, uint32_t) override {
    // Logged as name, value and sound instance. std::to_string prints six decimals, hence the
    // "0.000000" in the expected text.
    m_Set.push_back(std::string(szParameter) + " " + std::to_string(fValue) + " " + std::to_string(uInstance));
  }
  std::vector<std::string> m_Set;
};

TEST_F(TKMode, TheHoldingLoopStartsAtDistanceZero) {
  ParameterSound sound;
  m_H.App().m_pSoundManager = &sound;
  // The cue is asked of the replacement manager, because that is the one that will play it.
  m_H.App().m_auStartupSoundCues[24] = sound.GetSoundCue("TK_HoldingLoop");
  m_pTK->SetRequireTarget(false);
  ASSERT_TRUE(Enter());
  ASSERT_NE(m_pTK->GetHoldingLoop(), 0u);
  // Comparing the whole list also proves that entering sets the parameter just once.
  EXPECT_EQ(sound.m_Set, (std::vector<std::string>{"TK Distance 0.000000 " + std::to_string(m_pTK->GetHoldingLoop())}));
  // Leaves the mode while the local manager is still installed, then puts the harness's own back
  // before the local one goes out of scope.
  m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
  m_H.App().m_pSoundManager = &m_H.Sound();
}

TEST_F(TKMode, TheHeldQuickPickKeepsTheHoldAboveAPressureOf32) {
  m_pTK->SetRequireTarget(false);
  // Gives slot 1 the power whose button the mode watches; the rows below press the white button
  // for it.
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_1, 1);
  const struct {
    // The limit is strict: 33 keeps the claw roaming and 32 lets it drop.
    int iPressure;
    TKState eState;
  } cases[] = {{33, kTKSTATE_ROAM}, {32, kTKSTATE_DROP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iPressure);
    ASSERT_TRUE(Enter());
    ETelekinesisEntity* K = m_pTK->GetActiveClaw();
    ASSERT_EQ(K->GetState(), kTKSTATE_ROAM);
    Input in;
    in.m_aAnalogButton[kBUTTON_WHITE] = (uint8_t)c.iPressure;
    // Held in both rows, so the pressure alone decides the outcome.
    in.m_aButtonDown[kBUTTON_WHITE] = 1;
    m_pTK->HandleControls_Internal(in);
    EXPECT_EQ(K->GetState(), c.eState);
    m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr);
    // Frees the claw by hand, so the second row starts from the same state as the first.
    K->SetState(kTKSTATE_IDLE);
  }
}

TEST_F(TKMode, TheShieldsQuickPickWhileHoldingNothingHandsOverToTheHotKeys) {
  TKModeLoggingBubble* bubble = Bubble();
  m_pTK->SetRequireTarget(false);
  // Switches off the held-button rule, so the drop below has to come from the quick pick.
  m_pTK->SetRequireHeldButton(false);
  EBubbleControlHandler::SetQuickPickPower(kQUICKPICK_0, 6);
  ASSERT_TRUE(Enter());
  ETelekinesisEntity* K = m_pTK->GetActiveClaw();
  // The black button belongs to slot 0, so exactly one "fire 0" is expected.
  Input in = Pressed(kBUTTON_BLACK);
  m_pTK->HandleControls_Internal(in);
  EXPECT_EQ(bubble->m_Calls, (std::vector<std::string>{"fire 0"}));
  EXPECT_EQ(K->GetState(), kTKSTATE_DROP);
}

// ---------------------------------------------------------------- script mode

class ScriptMode : public ::testing::Test {
protected:
  void SetUp() override {
    m_H.InitRealModes();
    m_pMode = static_cast<EScriptControlHandler*>(m_H.App().GetControlHandler(kCONTROL_SCRIPT));
    // The mode fills these tables but does not make them, so they must exist before the first
    // frame. gCalls counts the script's calls.
    ASSERT_TRUE(m_H.Run(nullptr,
                        "ControlTable = {button_pressed = {}, button_released = {}, button_state = {}}\n"
                        "gCalls = 0\n"));
    m_pScript = m_H.App().GetScriptVM()->CreateScriptObject("HarnessLogger", "Puppeteer", nullptr, nullptr, false, true,
                                                            false, false);
    // The function the mode calls each frame. It only counts, so a test can tell a skipped frame
    // from a delivered one.
    ASSERT_TRUE(m_H.Run(m_pScript, "self.handleScriptControls = function(self) gCalls = gCalls + 1 end"));
    // Set before the callback is installed, because the captureless lambda reaches the lines only
    // through this static pointer.
    s_pLines = &m_Lines;
    SingletonTWConsole::SetLineCallback([](const char* s) { s_pLines->push_back(s); });
  }
  void TearDown() override {
    // The callback goes first: with the pointer cleared before it, a console line in between would
    // be pushed through null.
    SingletonTWConsole::SetLineCallback(nullptr);
    s_pLines = nullptr;
    m_H.App().SetControlHandler(kCONTROL_NONE, nullptr);
    m_H.App().m_bDialogSkipped = false;
  }
  // Evaluates a Lua expression by storing it in the global gNum and reading that back. The value
  // -12345 means the result was not a number, such as nil. The pop keeps the Lua stack level.
  float Num(const std::string& expr) {
    m_H.Run(nullptr, "gNum = " + expr);
    lua_State* L = m_H.App().GetScriptVM()->GetGlobalState();
    lua_getglobal(L, "gNum");
    const float f = lua_isnumber(L, -1) ? (float)lua_tonumber(L, -1) : -12345.0f;
    lua_pop(L, 1);
    return f;
  }

  ControlHarness m_H;
  EScriptControlHandler* m_pMode = nullptr;
  EScriptObject* m_pScript = nullptr;
  std::vector<std::string> m_Lines;
  static std::vector<std::string>* s_pLines;
};
std::vector<std::string>* ScriptMode::s_pLines = nullptr;

TEST_F(ScriptMode, AFrameFillsControlTableAndCallsTheScriptOnce) {
  m_pMode->SetControllingScript(m_pScript);
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_SCRIPT, nullptr));
  // Activation leaves nothing waiting in the script's queue.
  EXPECT_EQ(m_H.Queued(m_pScript), (std::vector<std::string>{}));  // delivered at once
  Input in;
  in.m_nMoveY = -100;
  in.m_nMoveX = 30;
  // The axes cross over: the vertical look word becomes rotatex and the horizontal one rotatey,
  // signs kept.
  in.m_nLookY = 12;
  in.m_nLookX = -40;
  in.m_aButtonPressed[kBUTTON_X] = 1;
  in.m_aAnalogButton[kBUTTON_X] = 200;
  in.m_aPOVChanged[0] = 9000;
  m_pMode->HandleControls_Internal(in);
  const struct {
    const char* szExpr;
    float f;
  } expected[] = {{"ControlTable.forward", -100},
                  {"ControlTable.side", 30},
                  {"ControlTable.rotatex", 12},
                  {"ControlTable.rotatey", -40},
                  {"ControlTable.button_pressed.JOY_X", 1},
                  {"ControlTable.button_pressed.JOY_A", 0},
                  {"ControlTable.button_pressed.pov", 9000},
                  {"ControlTable.button_state.JOY_X", 200},
                  {"ControlTable.button_state.JOY_B", 0},
                  {"gCalls", 1}};
  // Exact comparison works because small whole numbers have exact float values.
  for (const auto& e : expected) EXPECT_EQ(Num(e.szExpr), e.f) << e.szExpr;
  for (const char* szButton : {"JOY_A", "JOY_B", "JOY_X", "JOY_Y", "JOY_WHITE", "JOY_BLACK", "JOY_START", "JOY_SELECT",
                               "JOY_XBTRIG_L", "JOY_XBTRIG_R", "JOY_THUMB_L", "JOY_THUMB_R"})
    EXPECT_EQ(Num(std::string("ControlTable.button_released.") + szButton), 0.0f) << szButton;
  EXPECT_EQ(Num("ControlTable.pov"), -12345.0f) << "the pad lives in button_pressed";

  // A dialogue line skipped with this frame's A press reads as an A press.
  m_H.App().m_bDialogSkipped = true;
  // The same input again, still without an A press, so the 1 in JOY_A can only come from the
  // skipped dialogue.
  m_pMode->HandleControls_Internal(in);
  EXPECT_EQ(Num("ControlTable.button_pressed.JOY_A"), 1.0f);
  EXPECT_EQ(Num("gCalls"), 2.0f);
}

TEST_F(ScriptMode, WithoutAControllingScriptTheOnFootModeTakesOver) {
  const char kError[] =
      "ScriptControlHandler ERROR: There is no controlling script set up for the script control handler";
  // The call reports failure, yet the application ends up in the player mode and not without one.
  EXPECT_FALSE(m_H.App().SetControlHandler(kCONTROL_SCRIPT, nullptr));
  EXPECT_EQ(m_H.App().GetControlHandlerType(), kCONTROL_PLAYER);
  EXPECT_EQ(m_Lines, (std::vector<std::string>{kError}));

  // A deactivation forgets the script: the next entry needs it set again.
  m_pMode->SetControllingScript(m_pScript);
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_SCRIPT, nullptr));
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr));
  EXPECT_EQ(m_pMode->GetControllingScript(), nullptr);
  // Emptied so that the second refusal is seen to print the error once more, and only once.
  m_Lines.clear();
  EXPECT_FALSE(m_H.App().SetControlHandler(kCONTROL_SCRIPT, nullptr));
  EXPECT_EQ(m_Lines, (std::vector<std::string>{kError}));
}

TEST_F(ScriptMode, ADeadControllingScriptHandsTheControlsBackOnlyFromTheActiveMode) {
  for (bool bActive : {false, true}) {
    SCOPED_TRACE(bActive);
    EScriptObject* pScript = m_H.App().GetScriptVM()->CreateScriptObject(
        "HarnessLogger", bActive ? "Active" : "Waiting", nullptr, nullptr, false, true, false, false);
    m_pMode->SetControllingScript(pScript);
    // The stub gives the waiting row another mode to be active while the script mode merely holds
    // the script.
    m_H.InstallStub(kCONTROL_RAIL, "rail");
    ASSERT_TRUE(m_H.App().SetControlHandler(bActive ? kCONTROL_SCRIPT : kCONTROL_RAIL, nullptr));
    // Removal takes three steps: queue it, process the queue, destroy the object. Only then does
    // CleanupReferences have a dead script to notice.
    m_H.App().GetScriptVM()->DelayedRemoveScript(pScript);
    m_H.App().GetScriptVM()->ProcessRemovals();
    m_H.App().GetScriptVM()->DestroyDeletedScriptObjects();
    m_pMode->CleanupReferences();
    EXPECT_EQ(m_pMode->GetControllingScript(), nullptr);
    EXPECT_EQ(m_H.App().GetControlHandlerType(), bActive ? kCONTROL_PLAYER : kCONTROL_RAIL);
    // Leaves the mode, so the second pass does not start from the first one's result.
    m_H.App().SetControlHandler(kCONTROL_NONE, nullptr);
  }
}

TEST_F(ScriptMode, AMissingTableSkipsTheFrameWithAWarning) {
  m_pMode->SetControllingScript(m_pScript);
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_SCRIPT, nullptr));
  Input in;
  in.m_nMoveY = -100;
  // The order matters: once ControlTable is nil, assigning to its button_state field would be a
  // Lua error.
  for (const char* szDrop : {"ControlTable.button_state = nil", "ControlTable = nil"}) {
    m_H.Run(nullptr, szDrop);
    m_pMode->HandleControls_Internal(in);
    // The script must not be called with a half-filled table, so the count stays at 0 in both
    // cases.
    EXPECT_EQ(Num("gCalls"), 0.0f) << szDrop;
  }
  EXPECT_EQ(m_H.CountTraces("ScriptControlHandler: ControlTable has no button_state"), 1);
  EXPECT_EQ(m_H.CountTraces("ScriptControlHandler: the scripts have no ControlTable"), 1);
}

}  // namespace
