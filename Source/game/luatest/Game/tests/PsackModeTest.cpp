// The knapsack mode: the ring of the items the player's script hands over,
// its opening, turning, selection, growth and the choice reported on
// leaving, on the control bench.
#include "Game/PsackControlHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "DebugServer/TWConsole.h"
#include "Entity/PlayerEntity.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

namespace {

class PsackMode : public ::testing::Test {
protected:
  void SetUp() override {
    m_H.InitRealModes();
    m_pMode = static_cast<EPsackControlHandler*>(m_H.App().GetControlHandler(kCONTROL_PSACK));
    m_H.SetSimTime(10.0, 1.0f / 60.0f);
    s_pLines = &m_Lines;
    SingletonTWConsole::SetLineCallback([](const char* s) { s_pLines->push_back(s); });
    m_H.Answer(m_H.PlayerScript(), "setSelectedItem", "nil");
    m_H.Answer(m_H.PlayerScript(), "replaceSelectedItemInPsack", "nil");
  }
  void TearDown() override {
    SingletonTWConsole::SetLineCallback(nullptr);
    s_pLines = nullptr;
    m_H.App().SetControlHandler(kCONTROL_NONE, nullptr);
    for (EEntity* e : m_Items) m_H.App().DelayedDelete(e);
    m_H.App().CleanupDestroyedEntities(false);
  }
  // n items the player's script hands over on the first frame.
  void Items(int n) {
    std::string pass = "self.passInventoryToPsack = function(self) ";
    for (int i = 0; i < n; ++i) {
      const std::string name = "Item" + std::to_string(i);
      EMeshEntity* e = EMeshEntity::Create(m_H.App().m_pLevelDomain, name.c_str());
      e->SetScriptObject(m_H.App().GetScriptVM()->CreateScriptObject("HarnessLogger", name.c_str(), e, nullptr, false,
                                                                     true, false, false));
      e->SetVisible(false);
      e->SetScale(EVec3(1, 1, 1));
      m_Items.push_back(static_cast<EMeshEntity*>(e));
      pass += "PassItemToPsack('" + name + "') ";
    }
    m_H.Run(m_H.PlayerScript(), pass + "end");
  }
  void Frames(int n, const Input& in = Input()) {
    for (int i = 0; i < n; ++i) {
      Input copy = in;
      m_pMode->HandleControls_Internal(copy);
    }
  }
  std::vector<std::string> Calls(const char* szMethod) {
    std::vector<std::string> out;
    for (const std::string& s : m_H.TakeLog())
      if (s.find(szMethod) != std::string::npos) out.push_back(s);
    return out;
  }

  ControlHarness m_H;
  EPsackControlHandler* m_pMode = nullptr;
  std::vector<EMeshEntity*> m_Items;
  std::vector<std::string> m_Lines;
  static std::vector<std::string>* s_pLines;
};
std::vector<std::string>* PsackMode::s_pLines = nullptr;

TEST_F(PsackMode, TheRingOpensTurnsOneItemAPushAndGrowsOnlyTheSelectedOne) {
  Items(4);
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PSACK, nullptr));
  Frames(1);
  ASSERT_EQ(m_pMode->GetNumInventoryItems(), 4);
  EXPECT_EQ(m_Lines, std::vector<std::string>(4, "Got Script Item for inventory"));
  EXPECT_FLOAT_EQ(m_pMode->GetAngleStep(), 90.0f);
  for (EMeshEntity* e : m_Items) EXPECT_TRUE(e->GetVisible());
  Frames(29);
  EXPECT_NEAR(m_pMode->GetOpenAmount(), 1.0f, 1e-5f);
  EXPECT_EQ(m_pMode->GetSelectedIndex(), 0);

  // Left from the first selects the last; the ring turns 90 degrees at 3 a
  // frame and the held stick is ignored until it arrives.
  Input left;
  left.m_nMoveX = -100;
  Frames(1, left);
  EXPECT_EQ(m_pMode->GetSelectedIndex(), 3);
  EXPECT_FLOAT_EQ(m_pMode->GetTargetAngle(), 90.0f);
  Frames(29, left);
  EXPECT_EQ(m_pMode->GetSelectedIndex(), 3);
  EXPECT_NEAR(m_pMode->GetRingAngle(), 87.0f, 1e-3f);
  Frames(1, left);
  EXPECT_FLOAT_EQ(m_pMode->GetRingAngle(), 90.0f);
  EXPECT_EQ(m_pMode->GetSelectedIndex(), 2);
  // The pad to the right goes back.
  Frames(30);
  Input right;
  right.m_aPOVChanged[0] = 9000;
  Frames(1, right);
  EXPECT_EQ(m_pMode->GetSelectedIndex(), 3);

  // Fully open: the selected item grows to 2 at 1/30 a frame, the others
  // have shrunk to half size.
  Frames(60);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m_Items[i]->GetScale().x, i == 3 ? 2.0f : 0.5f) << i;

  // Taking closes with the choice reported on leaving.
  m_H.TakeLog();
  Frames(1, [] {
    Input in;
    in.m_aButtonPressed[kBUTTON_BLACK] = 1;
    return in;
  }());
  EXPECT_TRUE(m_pMode->IsClosing());
  EXPECT_EQ(m_pMode->GetSelectedIndex(), 3);
  Frames(40);
  EXPECT_EQ(m_pMode->GetOpenAmount(), 0.0f);
  EXPECT_FALSE(m_Items[0]->GetVisible());
  m_H.TakeLog();
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr));
  EXPECT_EQ(Calls("setSelectedItem"), (std::vector<std::string>{"call setSelectedItem(Item3)"}));
  // The records are freed; the entities stay, hidden.
  EXPECT_EQ(m_pMode->GetNumInventoryItems(), 0);
  for (EMeshEntity* e : m_Items) {
    EXPECT_FALSE(e->IsDead());
    EXPECT_FALSE(e->GetVisible());
  }
}

// The open ring stands before the player, on the side he faces however he
// is turned and whichever way his mesh is modelled (the player's own mesh
// faces +z and his physics calls that forward): the middle of its items
// lies ahead of him along his forward, at chest height.
TEST_F(PsackMode, TheOpenRingStandsBeforeHimWhicheverWayHeFaces) {
  m_H.GiveMesh();
  EPhysics* pPhysics = m_H.Player()->GetPhysics();
  ASSERT_NE(pPhysics, nullptr);
  Items(4);
  struct Case {
    bool bMeshBackwards;
    float fTurn;
  };
  for (const Case& c : {Case{true, 0.0f}, Case{true, 90.0f}, Case{true, 210.0f}, Case{false, 0.0f},
                        Case{false, -90.0f}}) {
    SCOPED_TRACE(testing::Message() << "mesh backwards " << c.bMeshBackwards << ", turned " << c.fTurn);
    m_H.Player()->SetMeshIsBackwards(c.bMeshBackwards);
    pPhysics->SetPosition(EVec3(200.0f, 10.0f, -300.0f));
    pPhysics->SetRelRotation(MatrixRotateY(c.fTurn), true);
    const EVec3 vAt = m_H.Player()->GetPosition(), vForward = pPhysics->GetForward();
    ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PSACK, nullptr));
    Frames(30);
    ASSERT_NEAR(m_pMode->GetOpenAmount(), 1.0f, 1e-5f);
    EVec3 vMiddle(0.0f, 0.0f, 0.0f);
    for (EMeshEntity* e : m_Items) vMiddle += e->GetPosition() * 0.25f;
    const EVec3 d = vMiddle - vAt;
    EXPECT_GT(d.Dot(vForward), 60.0f) << "the ring's middle " << d.x << " " << d.y << " " << d.z << " from him, his forward "
                                      << vForward.x << " " << vForward.y << " " << vForward.z;
    EXPECT_NEAR(std::hypot(d.x - d.Dot(vForward) * vForward.x, d.z - d.Dot(vForward) * vForward.z), 0.0f, 1.0f)
        << "the ring's middle off his line";
    EXPECT_GT(d.y, 80.0f);
    ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr));
  }
}

TEST_F(PsackMode, TheOtherButtonsCloseWithoutAChoice) {
  Items(2);
  for (int iButton : {kBUTTON_A, kBUTTON_B, kBUTTON_X, kBUTTON_Y, kBUTTON_WHITE}) {
    SCOPED_TRACE(iButton);
    ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PSACK, nullptr));
    Frames(30);
    Input in;
    in.m_aButtonPressed[iButton] = 1;
    Frames(1, in);
    EXPECT_TRUE(m_pMode->IsClosing());
    EXPECT_EQ(m_pMode->GetSelectedIndex(), -1);
    m_H.TakeLog();
    ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr));
    EXPECT_TRUE(Calls("setSelectedItem").empty());
  }
}

TEST_F(PsackMode, AnEmptyRingOnlyOpensAndCloses) {
  Items(0);
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PSACK, nullptr));
  Frames(30);
  Input left;
  left.m_nMoveX = -100;
  Frames(5, left);
  EXPECT_EQ(m_pMode->GetTargetAngle(), 0.0f);
  EXPECT_EQ(m_pMode->GetRingAngle(), 0.0f);
  Input take;
  take.m_aButtonPressed[kBUTTON_BLACK] = 1;
  Frames(1, take);
  EXPECT_EQ(m_pMode->GetSelectedIndex(), -1);
  m_H.TakeLog();
  ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_PLAYER, nullptr));
  EXPECT_TRUE(Calls("setSelectedItem").empty());
}

}  // namespace
