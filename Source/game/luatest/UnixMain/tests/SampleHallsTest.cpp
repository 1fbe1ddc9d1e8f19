// Two of the sample's halls played through the real game with keys pressed
// in its window, for what a player may do there that the recorded plays do
// not: the ball rolled into the ball hall's pool, and a shimmy along the
// on-foot hall's ledge cut short by the ledge's end.
//
// A timer of the game-wide object (from the boot script) reports ten times
// a second what the driver steers by ("halls: at ...": the player's place,
// the camera's axes and the input mode), the player's action when it
// changes and the camera's place ("halls: camera x y z"); once the hall has
// begun it puts the player where the test starts ("halls: placed").
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

const int kON_FOOT = 0;

// The boot lines: the hall asked for at start-up, the reports, and the
// Lua lines of place run once the hall's script has begun (its LevelScript
// object is "hall" there).
std::string HallBootLines(const char* szLevel, const std::string& place) {
  return std::string("    LoadNewLevel('") + szLevel + "')\n" +
         "    halls_t = 0\n"
         "    Global.onTimerHalls = function(self)\n"
         "      halls_t = halls_t + 0.1\n"
         "      if strupper(GetCurrentLevelName() or '') ~= '" + szLevel + "' then return end\n"
         "      local ruzi = FindScriptObject('Ruzi', 1)\n"
         "      local hall = FindScriptObject('LevelScript', 1)\n"
         "      if not ruzi or not hall or not hall.reached or not hall.reached['start'] then return end\n"
         "      if not halls_placed then\n"
         "        halls_placed = 1\n" +
         place +
         "        print('halls: placed')\n"
         "      end\n"
         "      local action = GetActionState(ruzi) or ''\n"
         "      if action ~= halls_action then\n"
         "        halls_action = action\n"
         "        print('halls: action ' .. action)\n"
         "      end\n"
         "      local x, y, z = GetPlayerPosition()\n"
         "      local vx, vy, vz = GetCameraViewVector()\n"
         "      local rx, ry, rz = GetCameraRightVector()\n"
         "      local cx, cy, cz = GetCameraPosition()\n"
         "      if x and vx and rx and cx then\n"
         "        print(format('halls: at %.1f pos %.1f %.1f %.1f view %.3f %.3f right %.3f %.3f handler %d',\n"
         "                     halls_t, x, y, z, vx, vz, rx, rz, GetControlHandler()))\n"
         "        print(format('halls: camera %.1f %.1f %.1f', cx, cy, cz))\n"
         "      end\n"
         "      flush()\n"
         "    end\n"
         "    CreateNamedTimer(Global, 0.1, 'Halls', 1000000)\n";
}

bool Saw(const std::string& fresh, const char* szWords) { return StepPlayer::Saw(fresh, szWords); }

// The player's action as the hall last reported it.
std::string Action(const StepPlayer& p) { return p.LastSaid("halls: action "); }

// Runs the hall with the steps on a display of its own, steered by the
// hall's reports; a step that waits more than a minute and a half fails the
// run, and the failure goes to *pFailure.
SampleRun RunHall(const char* szLevel, const std::string& place, std::vector<PlayStep> steps, std::string* pFailure) {
  SampleRun run;
  SampleFolder folder;
  if (!folder.Make() || !AddStartupLines(folder, "halls", HallBootLines(szLevel, place))) {
    *pFailure = "the folder could not be made";
    return run;
  }
  PrivateDisplay display;
  if (!display.Start()) {
    *pFailure = "Xvfb did not start";
    return run;
  }
  StepPlan plan;
  plan.prefix = "halls";
  plan.steps = std::move(steps);
  StepPlayer player(display.display, plan);
  run = RunSampleGameDriven(folder, std::ref(player), display.display, 400);
  *pFailure = player.Failure();
  return run;
}

std::string Tail(const std::string& out) { return out.substr(out.size() > 6000 ? out.size() - 6000 : 0); }

// The ball rolled off the floor into the ball hall's pool: it pops in the
// water and leaves him wading on the pool's bottom (150 down), from where
// he walks to the ramp by the pool's east side and up it onto the floor
// south of the pool. He starts on the floor south of the dock, facing the
// pool; Q grows the ball under him and W rolls it north over the kerb.
TEST(SampleHalls, TheBallRolledIntoThePoolLeavesHimWadingAndHeWalksOutOfIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall(
      "CAWB",
      "        SetAbsPosition(ruzi, 0, 0, -300)\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState& s, const std::string& f) {
            if (Saw(f, "ball: mounted")) return true;
            if (p.GameSince(s) >= 0.5f && !Saw(f, "action Bubble Mount")) p.TapEvery({"q"}, 300, 2.0);
            return false;
          },
            // North at the pool until the ball is gone and he stands in the
            // water.
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            if (s.valid && s.handler == kON_FOOT && s.y < -100.0f) return true;
            p.WalkTo(s, 0, 1100, 5);
            return false;
          },
          // To the foot of the ramp, and up it out of the pool.
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 600, 1000, 40); },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            if (s.valid && s.z < 330.0f && s.y > -5.0f) return true;
            p.WalkTo(s, 600, 250, 5);
            return false;
          },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
      },
      &failure);
  const std::string& out = run.output;
  EXPECT_EQ("", failure);
  ASSERT_TRUE(run.sawMarker) << Tail(out);
  EXPECT_EQ(0, run.status) << Tail(out);
  // The ball went into the water with him: he stood on the pool's bottom.
  const size_t mounted = out.find("ball: mounted");
  ASSERT_NE(std::string::npos, mounted) << Tail(out);
  float lowest = 0.0f;
  for (size_t at = out.find("halls: at ", mounted); at != std::string::npos; at = out.find("halls: at ", at + 1)) {
    float t = 0, x = 0, y = 0;
    if (sscanf(out.c_str() + at, "halls: at %f pos %f %f", &t, &x, &y) == 3) lowest = std::min(lowest, y);
  }
  EXPECT_LT(lowest, -140.0f) << "wading on the pool's bottom";
  // He is out: on his feet on the floor south of the pool.
  const PlayState s = LastPlayState(out, "halls");
  ASSERT_TRUE(s.valid) << Tail(out);
  EXPECT_EQ(kON_FOOT, s.handler);
  EXPECT_NEAR(0.0f, s.y, 3.0f) << "on the floor";
  EXPECT_LT(s.z, 400.0f) << "south of the pool";
}

// W held on, steering straight north, where a hall leads a player on: the
// ball rolled along the ball hall's lane from its start stays on the lane
// (its rails and the bumper across its end hold it: it never reaches the
// pool, however long W is held), and a run up the on-foot hall's ramp stays
// on the platform (the bench and the lip stop it short of the hang edge,
// where it ran off the platform's north face with no hang).
struct HeldOnCase {
  const char* szName;
  const char* szLevel;
  const char* szPlace;  // Lua lines that put him where the run starts
  bool bBall;           // mounted on the ball first (Q)
  // Whether a report after the start is where the hall keeps him.
  std::function<bool(const PlayState& s)> kept;
  // Where he must be at the end.
  std::function<bool(const PlayState& s)> atEnd;
};

TEST(SampleHalls, WHeldOnKeepsThePlayerWhereTheHallLeadsHim) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const HeldOnCase kCases[] = {
      {"the ball on the lane", "CAWB", "", true,
       // On the ball (feet 100 up), between the rails, south of the bumper.
       [](const PlayState& s) { return s.y > 60.0f && std::fabs(s.x) < 205.0f && s.z < -390.0f; },
       [](const PlayState& s) { return s.handler == 3 && s.z > -700.0f; }},
      {"the run up the ramp", "CAFT",
       "        hall.reached['jump'] = 1\n"
       "        hall.reached['on the step'] = 1\n"
       "        SetAbsPosition(ruzi, 0, 120, -400)\n"
       "        SetAbsOrientation(ruzi, 0, 0, 0)\n",
       false,
       // Never past the edge (z 500); once up, never off the platform.
       [](const PlayState& s) { return s.z < 500.0f; },
       [](const PlayState& s) { return s.handler == kON_FOOT && std::fabs(s.y - 300.0f) < 5.0f && s.z > 100.0f; }},
  };
  for (const HeldOnCase& c : kCases) {
    SCOPED_TRACE(c.szName);
    std::string failure;
    const bool bBall = c.bBall;
    const SampleRun run = RunHall(
        c.szLevel, c.szPlace,
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [bBall](StepPlayer& p, const PlayState& s, const std::string& f) {
              if (!bBall || Saw(f, "ball: mounted")) return true;
              if (p.GameSince(s) >= 0.5f && !Saw(f, "action Bubble Mount")) p.TapEvery({"q"}, 300, 2.0);
              return false;
            },
            // Straight north for six seconds of the game, never letting go.
            [](StepPlayer& p, const PlayState& s, const std::string&) {
              p.WalkTo(s, 0, 3000, 1);
              return p.GameSince(s) >= 6.0f;
            },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
        },
        &failure);
    const std::string& out = run.output;
    EXPECT_EQ("", failure);
    ASSERT_TRUE(run.sawMarker) << Tail(out);
    EXPECT_EQ(0, run.status) << Tail(out);
    // Every report from the start of the run on.
    const size_t from = out.find(bBall ? "ball: mounted" : "halls: placed");
    ASSERT_NE(std::string::npos, from) << Tail(out);
    int reports = 0;
    for (size_t at = out.find("halls: at ", from); at != std::string::npos; at = out.find("halls: at ", at + 1)) {
      const size_t end = out.find('\n', at);
      const PlayState s = LastPlayState(out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1), "halls");
      if (!s.valid) continue;
      ++reports;
      if (!c.kept(s)) {
        ADD_FAILURE() << "left at " << s.x << " " << s.y << " " << s.z << " handler " << s.handler;
        break;
      }
    }
    EXPECT_GT(reports, 20);
    const PlayState s = LastPlayState(out, "halls");
    ASSERT_TRUE(s.valid) << Tail(out);
    EXPECT_TRUE(c.atEnd(s)) << "at the end at " << s.x << " " << s.y << " " << s.z << " handler " << s.handler;
  }
}

// A shimmy along the on-foot hall's ledge that the ledge's end cuts short:
// he hangs some 90 from the edge's west end and shimmies west, which the end
// stops after less than 100. The hang, the shimmy, the climb and standing
// on the platform again are each counted, and once he is up the chase
// camera follows him again: walking south down the ramp, he stays near it.
// The stages before the platform are taken as done, and he is put on the
// platform facing its north edge, a step from it.
TEST(SampleHalls, AShimmyTheLedgesEndCutsShortIsCountedAndTheCameraFollowsHimAfter) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  float hangX = 0.0f;
  const SampleRun run = RunHall(
      "CAFT",
      "        hall.reached['jump'] = 1\n"
      "        hall.reached['on the step'] = 1\n"
      "        SetAbsPosition(ruzi, -180, 300, 470)\n"
      "        SetAbsOrientation(ruzi, 0, 0, 0)\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) {
            return Saw(f, "halls: placed") && Saw(f, "onfoot: platform") && s.valid;
          },
          // Short presses of W, one a report at most 0.3 s of the game
          // apart, until he stands at the edge and drops into the hang.
          [&hangX](StepPlayer& p, const PlayState& s, const std::string&) {
            if (Action(p) == "Hang Still") {
              hangX = s.x;
              return true;
            }
            if (s.valid && Action(p).compare(0, 4, "Hang") != 0) p.TapByReports(s, "w", 40, 0.3f);
            return false;
          },
          // A: west along the edge until its end stops him.
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            p.Hold({"a"});
            return s.valid && p.GameSince(s) >= 3.0f;
          },
          // Space climbs once he hangs still again; then he stands on the
          // platform.
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            if (Action(p) == "Hang Still") p.TapEvery({"space"}, 150, 2.0);
            return s.valid && s.y > 290.0f && Action(p) != "Climb Ledge" && Action(p).compare(0, 4, "Hang") != 0;
          },
          // East along the bench across the platform's south end, round
          // its east end, and south down the ramp.
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            return p.WalkTo(s, 210, 320, 40) || p.GameSince(s) >= 6.0f;
          },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            return p.WalkTo(s, 210, -150, 40) || p.GameSince(s) >= 6.0f;
          },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
      },
      &failure);
  const std::string& out = run.output;
  EXPECT_EQ("", failure);
  ASSERT_TRUE(run.sawMarker) << Tail(out);
  EXPECT_EQ(0, run.status) << Tail(out);
  // The end of the edge cut the shimmy short: he climbed up less than 100
  // from where he hung.
  const size_t climbing = out.find("halls: action Climb Ledge");
  ASSERT_NE(std::string::npos, climbing) << Tail(out);
  const PlayState atClimb = LastPlayState(out.substr(0, climbing), "halls");
  ASSERT_TRUE(atClimb.valid);
  EXPECT_LT(atClimb.x, hangX) << "he moved west";
  EXPECT_GT(atClimb.x, hangX - 100.0f) << "less than 100";
  // Each thing his hands did is counted, in order.
  size_t last = 0;
  for (const char* szStage : {"hang", "shimmy", "climb", "climbed"}) {
    StageReport report;
    ASSERT_NO_FATAL_FAILURE(ReadStageReport(out, "onfoot", szStage, last, report));
    EXPECT_EQ(kON_FOOT, report.handler) << szStage;
  }
  // He walked south away from the edge, and the camera came with him.
  const PlayState s = LastPlayState(out, "halls");
  ASSERT_TRUE(s.valid);
  EXPECT_LT(s.z, 250.0f) << "he walked south";
  const size_t camera = out.rfind("halls: camera ");
  ASSERT_NE(std::string::npos, camera);
  float cx = 0, cy = 0, cz = 0;
  ASSERT_EQ(3, sscanf(out.c_str() + camera, "halls: camera %f %f %f", &cx, &cy, &cz));
  const float d = std::sqrt((cx - s.x) * (cx - s.x) + (cz - s.z) * (cz - s.z));
  EXPECT_LT(d, 900.0f) << "the camera at " << cx << " " << cz << ", the player at " << s.x << " " << s.z;
}

}  // namespace

#endif
