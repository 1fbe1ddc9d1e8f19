// Rope barriers: push-back, release vibration and the script functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Entity/PropEntities.h"
#include "ScriptVM/tests/ScriptWorldFixture.h"

namespace {

class RopeWorld : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    WriteClass("test.Rope", "  o.EntityType = 'ERopeEntity'\n");
    rope = ERopeEntity::Create(app.m_pLevelDomain, "Rope");
    ASSERT_NE(rope, nullptr);
    ASSERT_TRUE(rope->AttachScript("test.Rope", "Rope", nullptr, false, true, false));
    player = MakePlayer(EVec3(50, 0, 30));
  }
  ERopeEntity* rope = nullptr;
  EMeshEntity* player = nullptr;
};

TEST_F(RopeWorld, PushesOnlyWithinTheSpanAndZone) {
  const float kFrameMS = 1000.0f / 60.0f;
  // Coincident ends push nobody.
  rope->ProcessFrame(kFrameMS);
  EXPECT_EQ(player->GetPhysics()->GetVelocity(), EVec3(0, 0, 0));
  Run("RopeSetStart('Rope', 0, 0, 0) RopeSetEnd('Rope', 100, 0, 0)");
  EXPECT_EQ(rope->m_vNormal, EVec3(0, 0, 1));
  // The rope's normal is +z. A press begins on either side in the 40 of
  // the zone next to its line, not moving out of it, or by one who crossed
  // the line from that side since the rope's last frame; it goes on past
  // the line to 400 and pushes him back out to the side he came from.
  struct Case {
    const char* szWhat;
    EVec3 from;     // where he was at the rope's last frame
    EVec3 pos;      // where he is now
    float vz;       // his speed along the rope's normal before the frame
    int pressing;   // the side already pressing in the frame before (0: none)
    float gain;     // what the frame adds to that speed
  } cases[] = {
      {"in the zone, standing", EVec3(50, 0, 30), EVec3(50, 0, 30), 0.0f, 0, 41.6667f},
      {"in the zone, walking in", EVec3(50, 0, 35), EVec3(50, 0, 30), -300.0f, 0, 41.6667f},
      {"beyond the zone", EVec3(50, 0, 45), EVec3(50, 0, 45), 0.0f, 0, 0.0f},
      {"beyond the span", EVec3(150, 0, 0), EVec3(150, 0, 0), 0.0f, 0, 0.0f},
      {"pressed 80 behind the line", EVec3(50, 0, -78), EVec3(50, 0, -80), -100.0f, 1, 100.0f},
      {"pushed back out through the zone", EVec3(50, 0, 15), EVec3(50, 0, 20), 300.0f, 1, 41.6667f},
      // Pressed in at a slant, he slides along the rope and past a post
      // while still behind its line: held until he is back on his side.
      {"pressed, slid past the end behind the line", EVec3(95, 0, -58), EVec3(130, 0, -60), -100.0f, 1, 83.3333f},
      // Through the line from the front since the last frame, too fast for
      // the zone to see him in it: pressing as deep as he is.
      {"crossed the line in one frame", EVec3(50, 0, 60), EVec3(50, 0, -30), -1500.0f, 0, 58.3333f},
      {"crossed the line and the zone in one frame", EVec3(50, 0, 90), EVec3(50, 0, -5), -1700.0f, 0, 41.6667f},
      {"crossed at a slant from beyond the end", EVec3(120, 0, 60), EVec3(70, 0, -40), -1500.0f, 0, 66.6667f},
      // The same from the back: pushed back out to the back, as deep as he
      // is past the line, never through the rope.
      {"in the back zone, standing", EVec3(50, 0, -30), EVec3(50, 0, -30), 0.0f, 0, -41.6667f},
      {"in the back zone, walking in", EVec3(50, 0, -35), EVec3(50, 0, -30), 300.0f, 0, -41.6667f},
      {"pressed from the back 80 past the line", EVec3(50, 0, 78), EVec3(50, 0, 80), 100.0f, -1, -100.0f},
      {"pushed back out through the back zone", EVec3(50, 0, -15), EVec3(50, 0, -20), -300.0f, -1, -41.6667f},
      {"pressed from the back, slid past the start", EVec3(5, 0, 58), EVec3(-30, 0, 60), 100.0f, -1, -83.3333f},
      {"crossed the line from the back in one frame", EVec3(50, 0, -60), EVec3(50, 0, 30), 1500.0f, 0, -58.3333f},
      // Not pressing: beyond the back zone, far behind (where a push to the
      // front that grew with the depth threw him across the level), and
      // crossing either zone outward; through the line beside the rope, or
      // put far behind it from in front.
      {"behind the back zone", EVec3(50, 0, -80), EVec3(50, 0, -80), 0.0f, 0, 0.0f},
      {"far behind the line", EVec3(50, 0, -1449), EVec3(50, 0, -1449), 0.0f, 0, 0.0f},
      {"crossing the zone outward", EVec3(50, 0, 10), EVec3(50, 0, 20), 300.0f, 0, 0.0f},
      {"crossing the back zone outward", EVec3(50, 0, -10), EVec3(50, 0, -30), -300.0f, 0, 0.0f},
      {"crossed the line beyond its end", EVec3(-80, 0, 60), EVec3(-20, 0, -30), -1500.0f, 0, 0.0f},
      {"crossed the line beyond its end into the span", EVec3(-60, 0, 60), EVec3(30, 0, -30), -1500.0f, 0,
       0.0f},
      {"put far behind the line", EVec3(50, 0, 60), EVec3(50, 0, -1449), 0.0f, 0, 0.0f},
      {"put just past the line from far behind", EVec3(40, 0, -2000), EVec3(50, 0, 250), 0.0f, 0, 0.0f},
      {"pressed beyond the rope's reach", EVec3(50, 0, -390), EVec3(50, 0, -401), -100.0f, 1, 0.0f},
      {"pressed from the back beyond its reach", EVec3(50, 0, 390), EVec3(50, 0, 401), 100.0f, -1, 0.0f},
      {"pressed, slid past the end and back out on his side", EVec3(125, 0, -5), EVec3(130, 0, 5), 300.0f, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    rope->m_pLastPlayer = player;
    rope->m_vLastPlayerPos = c.from;
    player->GetPhysics()->SetPosition(c.pos);
    player->GetPhysics()->SetVelocity(EVec3(0, 0, c.vz));
    rope->m_pPushee = c.pressing ? player : nullptr;
    rope->m_fSide = c.pressing ? (float)c.pressing : 1.0f;
    rope->ProcessFrame(kFrameMS);
    EXPECT_NEAR(player->GetPhysics()->GetVelocity().z, c.vz + c.gain, 1e-2f);
    EXPECT_EQ(player->GetPhysics()->GetVelocity().x, 0.0f);
    EXPECT_EQ(rope->m_pPushee, c.gain != 0.0f ? player : nullptr);
    if (c.gain != 0.0f) EXPECT_EQ(rope->m_fSide, c.gain > 0.0f ? 1.0f : -1.0f);
  }
}

// A player running at the rope from either side, at the speeds and frame
// lengths of a loaded machine, moved by his velocity as the physics step
// moves him: frames long enough carry him from beyond the zone to past the
// line in one. Wherever a frame leaves him, the rope takes him, stops him
// within its reach and sends him back out to the side he came from. (The
// run is measured along the side's own axis: z for the front, -z for the
// back.) Square on he runs at the middle of a rope 100 long; at a slant he
// runs at a rope 400 long, aimed at places spread along it, and slides
// along it while it stops him, past a post when he comes in near one.
TEST_F(RopeWorld, AFastPlayerIsStoppedWhateverHisFramesAre) {
  struct Approach {
    float fLength;  // the rope's, from x 0
    float fSlant;   // degrees off square, towards +x
  } runs[] = {{100.0f, 0.0f}, {400.0f, 0.0f}, {400.0f, 15.0f}, {400.0f, -15.0f}, {400.0f, 40.0f}, {400.0f, -40.0f}};
  for (const Approach& r : runs) {
    Run(("RopeSetStart('Rope', 0, 0, 0) RopeSetEnd('Rope', " + std::to_string(r.fLength) + ", 0, 0)").c_str());
    const float fAcross = cosf(r.fSlant * 0.017453293f), fAlong = sinf(r.fSlant * 0.017453293f);
    for (const float fSide : {1.0f, -1.0f}) {
      for (const float fSpeed : {1200.0f, 1450.0f, 1700.0f}) {
        for (const float fFrameMS : {16.7f, 33.0f, 45.0f, 56.0f}) {
          // The long rope's runs take the loaded machine's frames only.
          if (r.fLength > 100.0f && fFrameMS < 20.0f) continue;
          int nOneFrame = 0;  // approaches that went from beyond the zone to past the line in a frame
          int nPastAPost = 0;  // approaches that slid beyond an end while behind the line
          for (int i = 0; i < 20; ++i) {
            SCOPED_TRACE(testing::Message() << "rope " << r.fLength << " long, " << r.fSlant << " degrees off square, "
                                            << (fSide > 0.0f ? "from the front, " : "from the back, ") << fSpeed
                                            << " a second, frames of " << fFrameMS << " ms, start " << i);
            const float dt = fFrameMS * 0.001f;
            EMeshEntity* p = player;
            // Aimed at the rope's middle square on, else at 10 to 390 along
            // it; the starts land every frame phase.
            const float fAim = r.fSlant == 0.0f && r.fLength == 100.0f ? 50.0f : 10.0f + 380.0f * (float)i / 19.0f;
            const float fBack = 300.0f + fSpeed * dt * (float)i / 20.0f;
            p->GetPhysics()->SetPosition(EVec3(fAim - fBack * fAlong / fAcross, 0, fSide * fBack));
            p->GetPhysics()->SetVelocity(EVec3(fSpeed * fAlong, 0, -fSide * fSpeed * fAcross));
            rope->m_pPushee = nullptr;
            rope->m_pLastPlayer = nullptr;
            float fDeepest = 1e9f, fLast = fSide * p->GetPhysics()->GetAbsPosition().z;
            bool bTaken = false, bPastAPost = false;
            for (int n = 0; n < 200; ++n) {
              rope->ProcessFrame(fFrameMS);
              bTaken = bTaken || rope->m_pPushee == p;
              const EVec3 v = p->GetPhysics()->GetVelocity();
              const EVec3 at = p->GetPhysics()->GetAbsPosition() + v * dt;
              nOneFrame += fLast > 40.0f && fSide * at.z < 0.0f && fSide * v.z < 0.0f;
              bPastAPost = bPastAPost || (fSide * at.z < 0.0f && (at.x < 0.0f || at.x > r.fLength));
              p->GetPhysics()->SetPosition(at);
              fDeepest = std::min(fDeepest, fSide * at.z);
              fLast = fSide * at.z;
            }
            nPastAPost += bPastAPost;
            EXPECT_TRUE(bTaken);
            EXPECT_GT(fDeepest, -400.0f);
            EXPECT_GT(fLast, 0.0f) << "went through the rope to " << fDeepest << ", out at x "
                                   << p->GetPhysics()->GetAbsPosition().x;
            EXPECT_GT(fSide * p->GetPhysics()->GetVelocity().z, 0.0f) << "not sent back out";
          }
          if (fSpeed * fFrameMS * 0.001f > 50.0f) EXPECT_GT(nOneFrame, 0) << "no approach crossed in one frame";
          // The runs 40 degrees off square slide past a post while the rope
          // holds them.
          if (fabsf(r.fSlant) >= 40.0f) EXPECT_GT(nPastAPost, 0);
        }
      }
    }
  }
}

TEST_F(RopeWorld, ReleaseVibratesAndSettles) {
  const float kFrameMS = 1000.0f / 60.0f;
  Run("RopeSetStart('Rope', 0, 0, 0) RopeSetEnd('Rope', 100, 0, 0)");
  rope->ProcessFrame(kFrameMS);
  ASSERT_EQ(rope->m_pPushee, player);
  player->GetPhysics()->SetPosition(EVec3(50, 0, 200));
  player->GetPhysics()->SetVelocity(EVec3(0, 0, 100));
  rope->ProcessFrame(kFrameMS);
  EXPECT_NEAR(rope->m_fAmplitude, 7.746f, 1e-3f);
  EXPECT_EQ(rope->m_fPhase, 0.0f);
  rope->ProcessFrame(kFrameMS);
  EXPECT_NEAR(rope->m_fPhase, 12.91f / 60.0f, 1e-3f);
  // 61 frames after the release the amplitude is down to 1; the next
  // frame stops the vibration.
  for (int i = 1; i < 61; ++i) {
    EXPECT_GT(rope->m_fAmplitude, 1.0f) << i;
    rope->ProcessFrame(kFrameMS);
  }
  EXPECT_LE(rope->m_fAmplitude, 1.0f);
  EXPECT_GT(rope->m_fAmplitude, 0.0f);
  rope->ProcessFrame(kFrameMS);
  EXPECT_EQ(rope->m_fAmplitude, 0.0f);
}

TEST_F(RopeWorld, ScriptFunctionsCheckTheirArguments) {
  Run("RopeSetStart('Rope', 1, 2, 3)");
  EXPECT_EQ(rope->m_vStart, EVec3(1, 2, 3));
  Run("RopeSetStart('Rope', 4, 5) RopeSetEnd('Rope', 1, 2, 3, 4)");
  EXPECT_EQ(rope->m_vStart, EVec3(1, 2, 3));
  EXPECT_EQ(rope->m_vEnd, EVec3(0, 0, 0));
  Run("RopeSetK('Rope', 7) RopeSetM('Rope', 0.5) RopeSetDamp('Rope', 3) RopeSetK('Player', 9)");
  EXPECT_EQ(rope->m_fK, 7.0f);
  EXPECT_EQ(rope->m_fM, 0.5f);
  EXPECT_EQ(rope->m_fDamping, 3.0f);
}

}  // namespace
