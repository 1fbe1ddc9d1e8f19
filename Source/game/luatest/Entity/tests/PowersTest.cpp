// The invisibility and firestarting powers on the control bench: the
// player's script fields and messages, on simulated time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlHarness.h"
#include "Entity/FirestartingEntity.h"
#include "Entity/InvisibilityEntity.h"
#include "Entity/PlayerEntity.h"
#include "ScriptVM/ScriptObject.h"
#include "VERirezo/MeshEntity.h"

namespace {

class InvisibilityTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_pInvis = EInvisibilityEntity::Create(m_H.App().m_pMainDomain, "Invisibility");
    ASSERT_NE(nullptr, m_pInvis);
    m_pInvis->Init();
  }
  EPlayerEntity* Player() { return m_H.Player(); }
  void At(double t) { m_H.SetSimTime(t, 0.016f); }
  // Sets (or with null, removes) a number field of the player's script.
  void Field(const char* szName, const char* szValue) {
    m_H.Run(m_H.PlayerScript(), std::string("self.") + szName + " = " + (szValue ? szValue : "nil"));
  }
  float Read(const char* szName) {
    float f = -999.0f;
    m_H.PlayerScript()->GetTableValue(szName, f);
    return f;
  }
  int Ended() {
    int n = 0;
    for (const std::string& s : m_H.Queued(m_H.PlayerScript())) n += s == "InvisibilityEnded()";
    m_H.Turn();
    return n;
  }
  EMeshEntity* Thing(const char* szName) { return EMeshEntity::Create(m_H.App().m_pMainDomain, szName); }

  ControlHarness m_H;
  EInvisibilityEntity* m_pInvis = nullptr;
};

TEST_F(InvisibilityTest, DurationsAndExpiry) {
  EXPECT_FALSE(m_pInvis->GetVisible());
  EMeshEntity* pBox = Thing("Box");
  // A negative duration takes the player's field, else 15.
  const struct {
    const char* field;
    float end;
  } cases[] = {{nullptr, 115.0f}, {"4", 104.0f}};
  for (const auto& c : cases) {
    Field("InvisibilityDuration", c.field);
    At(100.0);
    m_pInvis->AddEntity(pBox, -1.0f);
    EXPECT_FLOAT_EQ(c.end, m_pInvis->GetEndTime(pBox)) << (c.field ? c.field : "none");
  }
  // Re-adding restarts the time; an entity is listed once.
  m_pInvis->AddEntity(pBox, 2.0f);
  EXPECT_EQ(1, m_pInvis->GetNumListed());
  pBox->SetIdealInvisibility(1.0f);
  // Expiry in the first frame at or after the end time.
  At(101.99);
  m_pInvis->ProcessFrame(16.0f);
  EXPECT_EQ(1.0f, pBox->GetIdealInvisibility());
  At(102.0);
  m_pInvis->ProcessFrame(16.0f);
  EXPECT_EQ(0.0f, pBox->GetIdealInvisibility());
  EXPECT_EQ(-1.0f, m_pInvis->GetEndTime(pBox));
  EXPECT_EQ(0, Ended()) << "only the player's end is told";

  // A listed entity given no time is visible at once; one not listed gets a
  // record ending now.
  m_pInvis->AddEntity(pBox, 5.0f);
  pBox->SetIdealInvisibility(1.0f);
  m_pInvis->AddEntity(pBox, 0.0f);
  EXPECT_EQ(0.0f, pBox->GetIdealInvisibility());
  EXPECT_EQ(0, m_pInvis->GetNumListed());
  m_pInvis->AddEntity(pBox, 0.0f);
  EXPECT_FLOAT_EQ(102.0f, m_pInvis->GetEndTime(pBox));
  m_pInvis->ProcessFrame(16.0f);
  EXPECT_EQ(0, m_pInvis->GetNumListed());
  // Removing what is not listed does nothing.
  m_pInvis->RemoveEntity(pBox);
  EXPECT_EQ(0, Ended());
}

TEST_F(InvisibilityTest, ThePlayersExpiryStartsTheCooldown) {
  Field("InvisibilityCoolDown", "3");
  Field("lastInvisibilityActivation", "-50");
  At(10.0);
  Player()->SetIdealInvisibility(1.0f);
  m_pInvis->AddEntity(Player(), 1.0f);
  At(11.0);
  m_pInvis->ProcessFrame(16.0f);
  EXPECT_FLOAT_EQ(14.0f, Read("lastInvisibilityActivation"));
  EXPECT_EQ(1, Ended());
  // Already visible when the time runs out: no message, no cooldown.
  Field("lastInvisibilityActivation", "-50");
  m_pInvis->AddEntity(Player(), 1.0f);
  At(12.0);
  m_pInvis->ProcessFrame(16.0f);
  EXPECT_FLOAT_EQ(-50.0f, Read("lastInvisibilityActivation"));
  EXPECT_EQ(0, Ended());
  EXPECT_EQ(0, m_pInvis->GetNumListed());
}

TEST_F(InvisibilityTest, HopsRemovalAndTheEnd) {
  // Without fields: charged for the full 8 s since activation 0.
  At(100.0);
  m_pInvis->HopThroughLasso();
  EXPECT_FLOAT_EQ(100.0f, Read("lastInvisibilityActivation"));
  EXPECT_EQ(1.0f, Player()->GetIdealInvisibility());
  EXPECT_FLOAT_EQ(108.0f, m_pInvis->GetEndTime(Player()));
  At(107.99);
  m_pInvis->ProcessFrame(16.0f);
  EXPECT_EQ(1, m_pInvis->GetNumListed());
  At(108.0);
  m_pInvis->ProcessFrame(16.0f);
  EXPECT_EQ(0, m_pInvis->GetNumListed());
  EXPECT_EQ(1, Ended());

  // Charged 3 of 8 s: listed for 3 s, the activation moved so that the
  // power counts as used.
  Field("lastInvisibilityActivation", "200");
  At(203.0);
  m_pInvis->HopThroughLasso();
  EXPECT_FLOAT_EQ(206.0f, m_pInvis->GetEndTime(Player()));
  EXPECT_FLOAT_EQ(198.0f, Read("lastInvisibilityActivation"));
  // Removed after 1 s: the 2 s not used go back.
  At(204.0);
  m_pInvis->RemoveEntity(Player());
  EXPECT_EQ(0.0f, Player()->GetIdealInvisibility());
  EXPECT_EQ(1, Ended());

  // During the cooldown a hop changes nothing.
  Field("lastInvisibilityActivation", "300");
  Player()->SetIdealInvisibility(0.0f);
  At(299.0);
  m_pInvis->HopThroughLasso();
  EXPECT_EQ(0, m_pInvis->GetNumListed());
  EXPECT_EQ(0.0f, Player()->GetIdealInvisibility());
  EXPECT_FLOAT_EQ(300.0f, Read("lastInvisibilityActivation"));

  // The end of the player's invisibility is told once, listed or not.
  m_pInvis->EndInvisibility();
  EXPECT_EQ(1, Ended());
  At(400.0);
  m_pInvis->HopThroughLasso();
  m_pInvis->EndInvisibility();
  EXPECT_EQ(1, Ended());
  EXPECT_EQ(0, m_pInvis->GetNumListed());
  EXPECT_FLOAT_EQ(400.0f, Read("lastInvisibilityActivation"));
}

TEST_F(InvisibilityTest, RemovalHandsBackTheUnusedTime) {
  Field("InvisibilityDuration", "8");
  Field("lastInvisibilityActivation", "50");
  At(50.0);
  m_pInvis->AddEntity(Player(), 8.0f);
  At(51.0);
  m_pInvis->RemoveEntity(Player());
  // now - (D - (now - L)) = 51 - 7
  EXPECT_FLOAT_EQ(44.0f, Read("lastInvisibilityActivation"));
  EXPECT_EQ(1, Ended());
}

TEST_F(InvisibilityTest, ThePoolGrowsAndForgetsTheDead) {
  At(0.0);
  std::vector<EMeshEntity*> things;
  for (int i = 0; i < 25; ++i) {
    things.push_back(Thing(("Thing" + std::to_string(i)).c_str()));
    m_pInvis->AddEntity(things.back(), 10.0f + (float)i);
  }
  EXPECT_EQ(25, m_pInvis->GetNumListed());
  for (int i = 0; i < 25; ++i) EXPECT_FLOAT_EQ(10.0f + (float)i, m_pInvis->GetEndTime(things[i])) << i;
  m_H.App().DelayedDelete(things[3]);
  m_pInvis->CleanupReferences();
  EXPECT_EQ(24, m_pInvis->GetNumListed());
  EXPECT_EQ(-1.0f, m_pInvis->GetEndTime(things[3]));
}

TEST(FirestartingTest, StatesAndTheFiresPosition) {
  ControlHarness h;
  EFirestartingEntity* p = EFirestartingEntity::Create(h.App().m_pMainDomain, "Firestarting");
  ASSERT_NE(nullptr, p);
  EXPECT_FALSE(p->GetVisible());
  EXPECT_EQ(0, p->GetBaseInterestLevel());
  p->SetVisible(true);
  p->Init();
  EXPECT_FALSE(p->GetVisible());

  const EVec3 first(1, 2, 3), second(7, 8, 9);
  EXPECT_TRUE(p->StartAFire(first, true));
  EXPECT_EQ(EFirestartingEntity::kFS_FIRE_STARTED, p->GetFSState());
  EXPECT_EQ(-10.0f, p->GetFireTimer());
  EXPECT_TRUE(p->GetBlast());
  // A second fire is refused and the first stays where it was.
  EXPECT_FALSE(p->StartAFire(second, false));
  EXPECT_EQ(first, p->GetPosition());
  EXPECT_TRUE(p->GetBlast());
  p->PunchBalloon();
  EXPECT_EQ(EFirestartingEntity::kFS_BALLOON_PUNCHED, p->GetFSState());
  EXPECT_FALSE(p->StartAFire(second, false));
  p->SetVisible(true);
  p->Reset();
  EXPECT_EQ(EFirestartingEntity::kFS_IDLE, p->GetFSState());
  EXPECT_FALSE(p->GetVisible());
  // Punched while idle, then refused until the next reset.
  p->PunchBalloon();
  EXPECT_FALSE(p->StartAFire(second, false));
  p->Reset();
  EXPECT_TRUE(p->StartAFire(second, false));
  EXPECT_EQ(second, p->GetPosition());
  EXPECT_FALSE(p->GetBlast());

  // Slamming the ground is reported and changes nothing.
  p->SlamGround();
  EXPECT_EQ(1, h.CountTraces("slamming the ground does nothing"));
  EXPECT_EQ(EFirestartingEntity::kFS_FIRE_STARTED, p->GetFSState());
}

}  // namespace
