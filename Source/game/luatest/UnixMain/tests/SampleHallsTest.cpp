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
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "HandPlans.h"
#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

// The boot lines of a run that plays the cases of a table one after the
// other in one game: the hall asked for at start-up, the reports, and the
// Lua lines of the case's place, run once the hall's script has begun (its
// LevelScript object is "hall" there). Each case but the first begins when
// the player answers a report with "case N" on the pipe (StepPlayer::
// AnswerNext): the game says "halls: case N", starts a new game's saved
// state (nothing kept of the case before: goals, stages, cards) and loads
// the hall again, which starts its scripts, this start-up hook among them,
// afresh. The case's number outlives the load in the file caseFile. One
// place: the lines of a run of one case, which never reads a case's line.
//
// A game's first load begins the hall a frame after the start-up hook has
// made the report timer, a load asked for later begins it in the frame
// that makes it: the hall's own timers (the course's camera watch, every
// tenth of a second) would then tick in the same frame as the reports, just
// before them, where in the game's first hall they tick a frame after. So
// that each case sees the hall's timers as it does in a game of its own,
// after a load the reports' timer begins a frame early: its first report
// two frames after the load, then every tenth of a second.
std::string HallCasesBootLines(const char* szLevel, const std::vector<std::string>& places,
                               const std::string& lockstep, const std::string& caseFile) {
  // (each case's place a function of its own, and the case's line read by
  // one: the interpreter refuses a jump as long as all of them inline)
  std::string place = places.front(), readLine, caseLines;
  if (places.size() == 1) {
    if (!lockstep.empty()) readLine = LockstepLines(lockstep);
  } else {
    place = "        halls_places[halls_case](ruzi, hall)\n";
    readLine = "        if not lockstep_done then\n"
               "          lockstep_in = lockstep_in or openfile('" + lockstep + "', 'r')\n"
               "          local line = lockstep_in and read(lockstep_in, '*l')\n"
               "          if not line then\n"
               "            lockstep_done = 1\n"
               "          elseif strsub(line, 1, 5) == 'case ' then\n"
               "            halls_next(line)\n"
               "          end\n"
               "        end\n";
    caseLines = "    halls_case = 1\n"
                "    local halls_f = openfile('" + caseFile + "', 'r')\n"
                "    if halls_f then\n"
                "      halls_case = read(halls_f, '*n') or 1\n"
                "      closefile(halls_f)\n"
                "    end\n"
                "    halls_places = {}\n";
    for (size_t i = 0; i < places.size(); ++i)
      caseLines += "    halls_places[" + std::to_string(i + 1) + "] = function(ruzi, hall)\n" + places[i] + "    end\n";
    caseLines += "    function halls_next(line)\n"
                 "      halls_leaving = 1\n"
                 "      closefile(lockstep_in)\n"
                 "      lockstep_in = nil\n"
                 "      local f = openfile('" + caseFile + "', 'w')\n"
                 "      write(f, strsub(line, 6))\n"
                 "      closefile(f)\n"
                 "      print('halls: ' .. line)\n"
                 "      flush()\n"
                 "      Global:prepareNewGame()\n"
                 "      LoadNewLevel('" + szLevel + "')\n"
                 "    end\n";
  }
  return std::string("    LoadNewLevel('") + szLevel + "')\n" + caseLines +
         "    halls_t = 0\n"
         "    Global.onTimerHalls = function(self)\n"
         "      halls_t = halls_t + 0.1\n" +
         (places.size() > 1 ? "      if halls_leaving then return end\n" : "") +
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
         "      end\n" +
         PlayStateReportLines("halls", "halls_t",
                              "        local cx, cy, cz = GetCameraPosition()\n"
                              "        if cx then print(format('halls: camera %.1f %.1f %.1f', cx, cy, cz)) end\n"
                              "        flush()\n" +
                                  readLine) +
         "      flush()\n"
         "    end\n" +
         (places.size() == 1
              ? "    CreateNamedTimer(Global, 0.1, 'Halls', 1000000)\n"
              : "    if halls_case == 1 then\n"
                "      CreateNamedTimer(Global, 0.1, 'Halls', 1000000)\n"
                "    else\n"
                "      Global.onTimerHallsLead = function(self)\n"
                "        CreateNamedTimer(Global, 0.1, 'Halls', 1000000)\n"
                "        self:onTimerHalls()\n"
                "      end\n"
                "      CreateNamedTimer(Global, 0.05, 'HallsLead', 1000000, 1)\n"
                "    end\n");
}

// The boot lines: the hall asked for at start-up, the reports, and the
// Lua lines of place run once the hall's script has begun (its LevelScript
// object is "hall" there).
std::string HallBootLines(const char* szLevel, const std::string& place, const std::string& lockstep = "") {
  return HallCasesBootLines(szLevel, {place}, lockstep, "");
}

// The last action a hall run's output said of him ("" if it said none).
std::string LastActionSaid(const std::string& out) {
  const size_t said = out.rfind("halls: action ");
  if (said == std::string::npos) return "";
  return out.substr(said + 14, out.find('\n', said) - said - 14);
}

// The player's action as the hall last reported it.
std::string Action(const StepPlayer& p) { return p.LastSaid("halls: action "); }

// Where a thing stands (x and z) as the place lines last said it after the
// words; false until they have.
bool PlaceSaid(const StepPlayer& p, const char* szWords, float& x, float& z) {
  return sscanf(p.LastSaid(szWords).c_str(), "%f %f", &x, &z) == 2;
}

// Runs the hall with the steps on a display of its own, steered by the
// hall's reports, the game stepping by game frames (StepByGameFrames); a step that waits more than a minute and a half fails the
// run, and the failure goes to *pFailure. The pictures the run took
// (CaptureScreenShot), in the order taken, go to *pShots when given.
// The boot lines are the start-up's Lua lines (RunHall's are HallBootLines).
// With bootLines empty, the hall's are HallBootLines(szLevel, place) in
// step with the player (StepPlan::lockstep), and alsoBootLines, when given,
// run after them at every start-up.
SampleRun RunHallBooted(const std::string& bootLines, std::vector<PlayStep> steps, std::string* pFailure,
                        std::vector<std::string>* pShots, const char* szLevel = nullptr,
                        const std::string& place = "", const std::string& alsoBootLines = "") {
  SampleRun run;
  SampleFolder folder;
  folder.fullWindow = pShots != nullptr;  // pictures are looked at in the default window
  folder.noPictures = pShots == nullptr;  // else only the output is read
  StepPlan plan;
  if (szLevel) {
    plan.lockstep = folder.Make() ? folder.dir + "/lockstep" : "";
    if (plan.lockstep.empty() || mkfifo(plan.lockstep.c_str(), 0600) != 0 || !StepByGameFrames(folder) ||
        !AddStartupLines(folder, "halls", HallBootLines(szLevel, place, plan.lockstep)) ||
        (!alsoBootLines.empty() && !AddStartupLines(folder, "also", alsoBootLines))) {
      *pFailure = "the folder could not be made";
      return run;
    }
  } else if (!folder.Make() || !StepByGameFrames(folder) || !AddStartupLines(folder, "halls", bootLines)) {
    *pFailure = "the folder could not be made";
    return run;
  }
  PrivateDisplay display;
  if (!display.Start()) {
    *pFailure = "Xvfb did not start";
    return run;
  }
  plan.prefix = "halls";
  plan.actAtReports = true;
  plan.steps = std::move(steps);
  StepPlayer player(display.display, plan);
  run = RunSampleGameDriven(folder, std::ref(player), display.display, 400);
  *pFailure = player.Failure();
  for (int i = 1; pShots && FileSize(folder.dir + "/WorkResource/Dask_SS_" + std::to_string(i) + ".bmp") >= 0; ++i)
    pShots->push_back(ReadFile(folder.dir + "/WorkResource/Dask_SS_" + std::to_string(i) + ".bmp"));
  // (QUILLOMAR_HALLS_LOG names a file that gathers every run's whole output)
  if (const char* szLog = getenv("QUILLOMAR_HALLS_LOG")) {
    std::ofstream log(szLog, std::ios::app);
    log << run.output;
  }
  return run;
}

// The hall's run with the game in step with the player: it waits at each
// report until the player has acted on it, so that a run and a jump at a
// station go as they would on an idle machine however loaded this one is.
SampleRun RunHall(const char* szLevel, const std::string& place, std::vector<PlayStep> steps, std::string* pFailure,
                  std::vector<std::string>* pShots = nullptr, const std::string& alsoBootLines = "") {
  return RunHallBooted("", std::move(steps), pFailure, pShots, szLevel, place, alsoBootLines);
}

// A case of a table played with others in one game (RunHallCases): the
// Lua lines that put the player where it starts, and its steps.
struct HallCase {
  std::string place;
  std::vector<PlayStep> steps;
};

// Plays the cases one after the other in one game of the hall, each from
// the hall loaded afresh with a new game's saved state, as RunHall plays
// one: the same boot lines, in step with the player. After a case's last
// step he stands a second of the game's time, keys up (as a run's window
// stays open a second after its last step), before the next case's load
// (HallCasesBootLines). Each case's run holds the output from its
// "halls: case N" on (the first's from the start) up to the next case's,
// and the whole run's end: a run that ended badly fails every case. The
// failure of the step a run failed at goes to that case's failure; the
// cases never reached get a failure of their own.
void RunHallCases(const char* szLevel, const std::vector<HallCase>& cases, std::vector<SampleRun>& runs,
                  std::vector<std::string>& failures) {
  runs.assign(cases.size(), SampleRun());
  failures.assign(cases.size(), "not played: a case before it failed");
  SampleFolder folder;
  folder.noPictures = true;
  StepPlan plan;
  std::vector<std::string> places;
  for (const HallCase& c : cases) places.push_back(c.place);
  plan.lockstep = folder.Make() ? folder.dir + "/lockstep" : "";
  if (plan.lockstep.empty() || mkfifo(plan.lockstep.c_str(), 0600) != 0 || !StepByGameFrames(folder) ||
      !AddStartupLines(folder, "halls", HallCasesBootLines(szLevel, places, plan.lockstep, folder.dir + "/case"))) {
    failures.assign(cases.size(), "the folder could not be made");
    return;
  }
  PrivateDisplay display;
  if (!display.Start()) {
    failures.assign(cases.size(), "Xvfb did not start");
    return;
  }
  // The step each case's steps begin at.
  std::vector<size_t> firstStep;
  for (size_t i = 0; i < cases.size(); ++i) {
    firstStep.push_back(plan.steps.size());
    plan.steps.insert(plan.steps.end(), cases[i].steps.begin(), cases[i].steps.end());
    if (i + 1 == cases.size()) break;
    const std::string next = "case " + std::to_string(i + 2);
    plan.steps.push_back([next](StepPlayer& p, const PlayState& s, const std::string&) {
      if (p.GameSince(s) < 1.0f) return false;
      p.AnswerNext(next);
      return true;
    });
  }
  plan.prefix = "halls";
  plan.actAtReports = true;
  StepPlayer player(display.display, plan);
  const SampleRun run =
      RunSampleGameDriven(folder, std::ref(player), display.display, 400 * (int)cases.size());
  // (QUILLOMAR_HALLS_LOG names a file that gathers every run's whole output)
  if (const char* szLog = getenv("QUILLOMAR_HALLS_LOG")) {
    std::ofstream log(szLog, std::ios::app);
    log << run.output;
  }
  size_t failed = cases.size();  // the case the run failed in, if it did
  if (!player.Failure().empty())
    for (failed = 0; failed + 1 < cases.size() && player.StepsDone() >= firstStep[failed + 1];) ++failed;
  size_t from = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const size_t to =
        i + 1 < cases.size() ? run.output.find("halls: case " + std::to_string(i + 2) + "\n", from) : std::string::npos;
    runs[i] = run;
    runs[i].output = from == std::string::npos ? "" : run.output.substr(from, to == std::string::npos ? to : to - from);
    if (i < failed) failures[i] = "";
    if (i == failed) failures[i] = player.Failure();
    from = to;
  }
}

// As RunHallCases, for cases in more than one hall (levels[i] the hall of
// cases[i]): the cases of each hall played in one game of it.
void RunHallCasesOfLevels(const std::vector<const char*>& levels, const std::vector<HallCase>& cases,
                          std::vector<SampleRun>& runs, std::vector<std::string>& failures) {
  runs.assign(cases.size(), SampleRun());
  failures.assign(cases.size(), "");
  std::vector<bool> done(cases.size(), false);
  for (size_t i = 0; i < cases.size(); ++i) {
    if (done[i]) continue;
    std::vector<size_t> same;
    std::vector<HallCase> ofLevel;
    for (size_t j = i; j < cases.size(); ++j)
      if (strcmp(levels[j], levels[i]) == 0) {
        same.push_back(j);
        ofLevel.push_back(cases[j]);
        done[j] = true;
      }
    std::vector<SampleRun> levelRuns;
    std::vector<std::string> levelFailures;
    RunHallCases(levels[i], ofLevel, levelRuns, levelFailures);
    for (size_t k = 0; k < same.size(); ++k) {
      runs[same[k]] = levelRuns[k];
      failures[same[k]] = levelFailures[k];
    }
  }
}

std::string Tail(const std::string& out) { return out.substr(out.size() > 6000 ? out.size() - 6000 : 0); }

// Every report of the play from position from on, in order.
std::vector<PlayState> ReportsFrom(const std::string& out, size_t from) {
  std::vector<PlayState> reports;
  for (size_t at = out.find("halls: at ", from); at != std::string::npos; at = out.find("halls: at ", at + 1)) {
    const size_t end = out.find('\n', at);
    const PlayState s =
        LastPlayState(out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1), "halls");
    if (s.valid) reports.push_back(s);
  }
  return reports;
}

// A step that holds the keys for the seconds of the game's time given.
PlayStep HoldFor(std::vector<std::string> keys, float seconds) {
  return [keys, seconds](StepPlayer& p, const PlayState& s, const std::string&) {
    p.Hold(keys);
    return p.GameSince(s) >= seconds;
  };
}

// What every hall's run must show: no step failed, the game reached its
// end marker and closed cleanly. Call it under ASSERT_NO_FATAL_FAILURE.
void ExpectPlayedThrough(const SampleRun& run, const std::string& failure) {
  EXPECT_EQ("", failure);
  ASSERT_TRUE(run.sawMarker) << Tail(run.output);
  EXPECT_EQ(0, run.status) << Tail(run.output);
}

// What a table's cases are judged by: name(i) names case i in the failures'
// trace, and check(i, out) looks at its output once it has played through.
using HallCaseName = std::function<std::string(size_t)>;
using HallCaseCheck = std::function<void(size_t, const std::string&)>;

// Judges each case of a table played in one game: under its name, it must
// have played through (ExpectPlayedThrough), and then check(i, out) judges
// its output. Each case is judged in a lambda of its own, so that a fatal
// failure (an ASSERT) in one case's judging ends that case's alone: the
// cases after it are still judged.
void JudgeHallCases(const std::vector<SampleRun>& runs, const std::vector<std::string>& failures,
                    const HallCaseName& name, const HallCaseCheck& check) {
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(name(i));
    [&] {
      ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(runs[i], failures[i]));
      check(i, runs[i].output);
    }();
  }
}

// Plays the cases (levels[i] the hall of cases[i]), those of each hall in
// one game of it (RunHallCasesOfLevels), and judges each as JudgeHallCases
// does.
void CheckHallCasesOfLevels(const std::vector<const char*>& levels, const std::vector<HallCase>& cases,
                            const HallCaseName& name, const HallCaseCheck& check) {
  std::vector<SampleRun> runs;
  std::vector<std::string> failures;
  RunHallCasesOfLevels(levels, cases, runs, failures);
  JudgeHallCases(runs, failures, name, check);
}

// The same for cases all in one hall: one game of it.
void CheckHallCases(const char* szLevel, const std::vector<HallCase>& cases, const HallCaseName& name,
                    const HallCaseCheck& check) {
  CheckHallCasesOfLevels(std::vector<const char*>(cases.size(), szLevel), cases, name, check);
}

// The ball rolled off the floor into the ball hall's pool: it pops in the
// water and leaves him wading on the pool's bottom (150 down), from where
// he walks to the ramp by the pool's east side and up it onto the floor
// south of the pool. He starts on the floor south of the pool, east of the
// dock, facing the pool; Q grows the ball under him and W rolls it north
// over the kerb. (Off the dock the ball would leave him by the canoe moored
// there, which a wader who walks up to it climbs into.)
TEST(SampleHalls, TheBallRolledIntoThePoolLeavesHimWadingAndHeWalksOutOfIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall(
      "CAWB",
      "        SetAbsPosition(ruzi, 350, 0, -300)\n",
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
            p.WalkTo(s, 350, 1100, 5);
            return false;
          },
          // To the foot of the ramp, and up it out of the pool. Steering
          // late on a loaded machine can take him past the rail's north end
          // (x 500, z 900) into the water beside the ramp, where heading for
          // the top walks him into the corner of the rail and the pool's
          // south wall: from west of the rail he makes for the foot again
          // (along the rail and round its end).
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 600, 1000, 40); },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            if (!s.valid) return false;
            if (s.z < 330.0f && s.y > -5.0f) return true;
            if (s.y < -100.0f && s.x < 500.0f)
              p.WalkTo(s, 620, 1000, 5);
            else
              p.WalkTo(s, 600, 250, 5);
            return false;
          },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
      },
      &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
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

// What the ball ride draws, reported by a timer of its own ten times a
// second from the hall's start: the player's and the companion's actions,
// the companion's drawn centre (the joint at its middle) and its mesh's
// radius, and the player's drawn feet (his root joint) with the left
// shoulder and elbow, which tell his pose. The power bubble's opening and
// closing are said too.
const char kRIDE_LINES[] =
    "        Global.onTimerRide = function(self)\n"
    "          local ruzi = FindScriptObject('Ruzi', 1)\n"
    "          local tb = FindScriptObject('ThoughtBubble', 1)\n"
    "          if not ruzi or not tb then return end\n"
    "          local bx, by, bz = GetJointWorldPos(tb, 'bubbleJA_1')\n"
    "          local fx, fy, fz = GetJointWorldPos(ruzi, 'bodyRootJ_1')\n"
    "          local sx, sy, sz = GetJointWorldPos(ruzi, 'armLfJ_1')\n"
    "          local ex, ey, ez = GetJointWorldPos(ruzi, 'elbowLfJ_1')\n"
    "          local cx, cy, cz, rx, ry, rz = GetBoundingBox(tb)\n"
    "          if not bx or not fx or not sx or not ex or not ry then return end\n"
    "          print(format('ride: %s|%s|%.1f %.1f %.1f|%.1f %.1f %.1f|%.1f %.1f %.1f|%.1f %.1f %.1f|%.1f',\n"
    "                       GetActionState(ruzi) or '', GetActionState(tb) or '', bx, by, bz, fx, fy, fz,\n"
    "                       sx, sy, sz, ex, ey, ez, ry))\n"
    "          flush()\n"
    "        end\n"
    "        CreateNamedTimer(Global, 0.1, 'Ride', 1000000)\n"
    "        hall.onSelectedPower = function(self, power)\n"
    "          print('halls: wheel ' .. (power or ''))\n"
    "          flush()\n"
    "        end\n";

// One "ride:" report.
struct RideReport {
  std::string player, companion;
  float ball[3] = {0, 0, 0}, feet[3] = {0, 0, 0}, shoulder[3] = {0, 0, 0}, elbow[3] = {0, 0, 0};
  float radius = 0;
};

// Degrees in a radian, for the tables that speak of turns in degrees.
constexpr float kDEGREES = 57.2957795f;

// The turn in degrees, 0 to 180, between two flat directions (x, z).
float TurnBetween(float ax, float az, float bx, float bz) {
  return std::fabs(std::atan2(ax * bz - az * bx, ax * bx + az * bz)) * kDEGREES;
}

// How far off his feet the ridden ball's middle may be drawn, across the
// floor: a quarter of its 100 width. The ball trails his feet by a few units
// as he speeds up; a frame of a loaded machine's length has measured 15.5.
constexpr float kUNDER_HIM = 25.0f;

std::vector<RideReport> RideReports(const std::string& out) {
  std::vector<RideReport> reports;
  for (size_t at = out.find("ride: "); at != std::string::npos; at = out.find("ride: ", at + 1)) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
    const size_t a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
    if (b == std::string::npos) continue;
    RideReport r;
    r.player = line.substr(0, a);
    r.companion = line.substr(a + 1, b - a - 1);
    if (sscanf(line.c_str() + b + 1, "%f %f %f|%f %f %f|%f %f %f|%f %f %f|%f", &r.ball[0], &r.ball[1], &r.ball[2],
               &r.feet[0], &r.feet[1], &r.feet[2], &r.shoulder[0], &r.shoulder[1], &r.shoulder[2], &r.elbow[0],
               &r.elbow[1], &r.elbow[2], &r.radius) == 13)
      reports.push_back(r);
  }
  return reports;
}

// A step that grows the ball under him (Q, tapped until the ball's mount
// shows) and ends once he rides it, standing.
bool MountTheBall(StepPlayer& p, const PlayState& s, const std::string& f) {
  if (s.handler == kBALL && Action(p) == "Bubble Idle") return true;
  if (p.GameSince(s) >= 0.5f && !Saw(f, "action Bubble Mount")) p.TapEvery({"q"}, 300, 2.0);
  return false;
}

// The levitation ball grown with Q under the player at the lane's start and
// rolled north along it: the companion's mount hands over to its roll, it
// is drawn under him, his feet on its top (the ball the ride's physics
// stands him on reaches 100 up, from the floor to his feet: drawn a quarter
// larger than its mesh), and he rides it with his arms out and swinging as
// the riding animation plays. The companion stayed in its mount, drawn round
// his feet with his legs in it. The power bubble, opened on foot after the
// ball popped and after a double jump (the companion springs under him),
// opens without a missing transition of the companion to "Open".
TEST(SampleHalls, TheBallIsDrawnUnderTheRiderAndTheBubbleOpensFromItsActions) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const auto mount = MountTheBall;
  const auto roll = [](StepPlayer& p, const PlayState& s, const std::string&) {
    p.WalkTo(s, 0, -800, 5);
    return s.valid && s.z > -1100.0f;
  };
  const auto standStill = [](StepPlayer& p, const PlayState& s, const std::string&) { return p.Still(s, 0.5f); };
  const auto pop = [](StepPlayer& p, const PlayState& s, const std::string&) {
    if (s.handler == kON_FOOT) return true;
    p.TapEvery({"x"}, 300, 2.0);
    return false;
  };
  // (While the bubble is open the world stands still and the timers with
  // it: the level script's "SelectedPower" tells when it opens and closes.)
  const auto openBubble = [](StepPlayer& p, const PlayState&, const std::string& f) {
    return p.TapUntil({"2"}, 300, f, "halls: wheel ");
  };
  const auto closeBubble = [](StepPlayer& p, const PlayState&, const std::string& f) {
    return p.TapUntil({"x"}, 300, f, "halls: wheel closed");
  };
  const SampleRun run = RunHall(
      "CAWB", kRIDE_LINES,
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          mount,
          roll,
          // The rolled ball comes to rest; X pops it, and on his feet the
          // bubble opens (the companion in its pop) and closes.
          standStill,
          pop,
          standStill,
          openBubble,
          closeBubble,
          // A jump, and a second in the air: the double jump.
          [](StepPlayer& p, const PlayState& s, const std::string& f) {
            if (Saw(f, "action Double Jump")) return true;
            if (Action(p) == "Jump" || Action(p) == "Fall")
              p.TapEvery({"space"}, 150, 0.5);
            else if (s.handler == kON_FOOT && s.y < 5.0f)
              p.TapEvery({"space"}, 150, 2.0);
            return false;
          },
          // Down again, the bubble opens and closes.
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            return s.valid && s.y < 5.0f && (Action(p) == "Land" || Action(p) == "Stand") && p.GameSince(s) >= 0.5f;
          },
          openBubble,
          closeBubble,
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
      },
      &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  ExpectNothingRefused(out, {});
  ExpectAllOf(out, {"halls: action Double Jump"});
  const std::vector<RideReport> reports = RideReports(out);
  int rolling = 0;
  float lowest = 1e9f, highest = -1e9f;
  for (size_t i = 5; i < reports.size(); ++i) {
    const RideReport& r = reports[i];
    // Riding on, once the ball has grown (half a second, five reports, after
    // the mount).
    if (r.player != "Bubble Walk" || reports[i - 5].player.compare(0, 7, "Bubble ") != 0 ||
        reports[i - 5].player.compare(0, 12, "Bubble Mount") == 0)
      continue;
    ++rolling;
    SCOPED_TRACE("report " + std::to_string(i) + ": " + r.player + " on " + r.companion);
    EXPECT_EQ("Roll", r.companion);
    EXPECT_LT(std::hypot(r.ball[0] - r.feet[0], r.ball[2] - r.feet[2]), kUNDER_HIM) << "the ball under him";
    EXPECT_NEAR(50.0f, r.feet[1] - r.ball[1], 8.0f) << "his feet on its top, the ball on the floor";
    EXPECT_NEAR(50.0f, 1.25f * r.radius, 3.0f) << "the ridden ball drawn as large as the one he stands on";
    const float dx = r.elbow[0] - r.shoulder[0], dz = r.elbow[2] - r.shoulder[2];
    EXPECT_GT(std::hypot(dx, dz), 12.0f) << "his arms out as he rides";
    lowest = std::min(lowest, r.shoulder[1] - r.elbow[1]);
    highest = std::max(highest, r.shoulder[1] - r.elbow[1]);
  }
  EXPECT_GT(rolling, 5) << Tail(out);
  EXPECT_GT(highest - lowest, 1.0f) << "his arms swing as the riding animation plays";
}

// The ball popped (X) and grown again (Q): the second mount of a game is
// the fast one (a hop onto the ball), and the ball is drawn under him as he
// rolls on, as after the first. The companion's fast mount had no change
// on to Roll: the ball stayed behind where he mounted it.
TEST(SampleHalls, AfterTheFastMountTheBallIsDrawnUnderTheRider) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const auto mount = MountTheBall;
  const auto roll = [](StepPlayer& p, const PlayState& s, const std::string&) {
    p.WalkTo(s, 0, -700, 5);
    return p.GameSince(s) >= 2.0f;
  };
  const auto standStill = [](StepPlayer& p, const PlayState& s, const std::string&) { return p.Still(s, 0.5f); };
  const SampleRun run = RunHall(
      "CAWB", kRIDE_LINES,
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          mount,
          standStill,
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            if (s.handler == kON_FOOT) return true;
            p.TapEvery({"x"}, 300, 2.0);
            return false;
          },
          // A few steps on foot, as a player goes on before he grows the
          // ball again.
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            p.WalkTo(s, 0, -1200, 5);
            return p.GameSince(s) >= 1.0f;
          },
          mount,
          roll,
          standStill,
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
      },
      &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  ExpectNothingRefused(out, {});
  ExpectAllOf(out, {"halls: action Bubble Mount Fast"});
  const std::vector<RideReport> reports = RideReports(out);
  size_t fast = reports.size();
  for (size_t i = 0; i < reports.size() && fast == reports.size(); ++i)
    if (reports[i].player == "Bubble Mount Fast") fast = i;
  ASSERT_LT(fast, reports.size()) << Tail(out);
  int rolling = 0;
  for (size_t i = fast + 5; i < reports.size(); ++i) {
    const RideReport& r = reports[i];
    if (r.player != "Bubble Walk") continue;
    ++rolling;
    SCOPED_TRACE("report " + std::to_string(i) + ": " + r.player + " on " + r.companion);
    EXPECT_EQ("Roll", r.companion);
    EXPECT_LT(std::hypot(r.ball[0] - r.feet[0], r.ball[2] - r.feet[2]), kUNDER_HIM) << "the ball under him";
    EXPECT_NEAR(50.0f, r.feet[1] - r.ball[1], 8.0f) << "his feet on its top, the ball on the floor";
  }
  EXPECT_GT(rolling, 5) << Tail(out);
}

// Keys held on, steering one way, where a hall leads a player on: the
// ball rolled straight north along the ball hall's lane from its start
// stays on the lane (its rails and the bumper across its end hold it: it
// never reaches the pool, however long W is held), and a run straight up
// the on-foot hall's ramp stays on the platform (the bench and the lip stop
// it short of the hang edge, where it ran off the platform's north face
// with no hang). A run bent east on the platform, on the ramp or from the
// step stays on them too (the lip along the platform's east side and the
// rail up the ramp's stop it): a hand-like run landed on the step with the
// camera looking north-west, W and A took him north-north-east, the chase
// camera came round behind him and bent him further east, and he ran off
// the platform's open east side onto the floor.
//
// The same keys stay down for six seconds of the game's time: nothing
// steers by where the game says he is, which reaches the test a moment of
// the wall clock late (on a loaded machine some game frames late). On the
// step and the ramp the camera is held at the south wall looking north
// (W north, A east: A alone against the ramp's rail slides him back down
// the ramp, so the runs there bend east with W and A); on the platform the
// chase camera stands behind him, turned the way the run goes.
struct HeldOnCase {
  const char* szName;
  const char* szLevel;
  const char* szPlace;  // Lua lines that put him where the run starts, facing its way
  bool bBall;           // mounted on the ball first (Q)
  std::vector<std::string> keys;  // held all the while
  // Whether a report after the start is where the hall keeps him.
  std::function<bool(const PlayState& s)> kept;
  // Where he must be at the end.
  std::function<bool(const PlayState& s)> atEnd;
};

// The Lua lines that put him at (x, y, z) facing the way given (degrees
// about the vertical: 0 north, 90 east), the chase camera behind him, the
// on-foot hall's stages before the step taken as done.
std::string FacingFrom(float x, float y, float z, float yaw) {
  char place[400];
  snprintf(place, sizeof(place),
           "        if hall.reached['jump'] == nil and hall.stagePrefix == 'onfoot' then\n"
           "          hall.reached['jump'] = 1\n"
           "          hall.reached['on the step'] = 1\n"
           "        end\n"
           "        SetAbsPosition(ruzi, %.0f, %.0f, %.0f)\n"
           "        SetAbsOrientation(ruzi, 0, %.0f, 0)\n"
           "        MoveCameraToIdeal()\n",
           x, y, z, yaw);
  return place;
}

TEST(SampleHalls, KeysHeldOnKeepThePlayerWhereTheHallLeadsHim) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  // On the on-foot hall's step, ramp or platform (the step 120 high, the
  // ramp up from it, the platform 300 high), never past the hang edge nor
  // their east side (x 300).
  const auto onTheWayUp = [](const PlayState& s) { return s.y > 100.0f && s.z < 500.0f && s.x < 300.0f; };
  // At the end on his feet on them, up against their east side.
  const auto atTheEastSide = [](const PlayState& s) { return s.handler == kON_FOOT && s.y > 110.0f && s.x > 200.0f; };
  const std::string fromTheStep = FacingFrom(0, 120, -400, 0);
  const std::string eastOnThePlatform = FacingFrom(100, 300, 300, 90);
  const std::string eastOnTheRamp = FacingFrom(100, 215, -100, 90);
  const std::string upTheLane = FacingFrom(0, 0, -1500, 0);
  const HeldOnCase kCases[] = {
      {"the ball on the lane", "CAWB", upTheLane.c_str(), true, {"w"},
       // On the ball (feet 100 up), between the rails, south of the bumper.
       [](const PlayState& s) { return s.y > 60.0f && std::fabs(s.x) < 205.0f && s.z < -390.0f; },
       [](const PlayState& s) { return s.handler == kBALL && s.z > -700.0f; }},
      {"the run up the ramp", "CAFT", fromTheStep.c_str(), false, {"w"},
       // Never past the edge (z 500); once up, never off the platform.
       [](const PlayState& s) { return s.z < 500.0f; },
       [](const PlayState& s) { return s.handler == kON_FOOT && std::fabs(s.y - 300.0f) < 5.0f && s.z > 100.0f; }},
      {"the run from the step north-east", "CAFT", fromTheStep.c_str(), false, {"w", "a"}, onTheWayUp,
       atTheEastSide},
      {"the run east on the platform", "CAFT", eastOnThePlatform.c_str(), false, {"w"}, onTheWayUp, atTheEastSide},
      {"the run north-east on the ramp", "CAFT", eastOnTheRamp.c_str(), false, {"w", "a"}, onTheWayUp, atTheEastSide},
  };
  std::vector<const char*> levels;
  std::vector<HallCase> cases;
  for (const HeldOnCase& c : kCases) {
    const bool bBall = c.bBall;
    const std::vector<std::string> keys = c.keys;
    levels.push_back(c.szLevel);
    cases.push_back(HallCase{
        c.szPlace,
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [bBall](StepPlayer& p, const PlayState& s, const std::string& f) {
              if (!bBall || Saw(f, "ball: mounted")) return true;
              if (p.GameSince(s) >= 0.5f && !Saw(f, "action Bubble Mount")) p.TapEvery({"q"}, 300, 2.0);
              return false;
            },
            // The same keys for six seconds of the game, never let go.
            [keys](StepPlayer& p, const PlayState& s, const std::string&) {
              p.Hold(keys);
              return p.GameSince(s) >= 6.0f;
            },
            HoldFor({}, 1.0f),
        }});
  }
  const auto name = [&](size_t i) { return kCases[i].szName; };
  CheckHallCasesOfLevels(levels, cases, name, [&](size_t i, const std::string& out) {
    const HeldOnCase& c = kCases[i];
    const bool bBall = c.bBall;
    // Every report from the start of the run on.
    const size_t from = out.find(bBall ? "ball: mounted" : "halls: placed");
    ASSERT_NE(std::string::npos, from) << Tail(out);
    int reports = 0;
    for (const PlayState& s : ReportsFrom(out, from)) {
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
  });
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
          // A: west along the edge until its end stops him, then let go
          // half a second before Space, as a hand moves from one key to
          // the other. (Space pressed as A came up, in the same frame on a
          // loaded machine, dropped him: with the view turned, A pushes a
          // little away from the wall, and Space with the stick pushed away
          // from it lets go.)
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            if (p.GameSince(s) < 3.0f)
              p.Hold({"a"});
            else
              p.Hold({});
            return s.valid && p.GameSince(s) >= 3.5f;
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
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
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


// Climbing up from the hang wherever along the platform's open edge he
// hangs: dropped into the hang there (W pressed at the brink and let go),
// Space climbs him up onto the platform, and he stands on its top. (A new
// player hung some 100 west of the edge's middle and pressed Space: the
// climb was counted, and he hung on, Space and W doing nothing.)
TEST(SampleHalls, FromTheHangAnywhereAlongTheOpenEdgeSpaceClimbsHimOntoThePlatform) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Hang {
    float x;
    const char* szShimmy;  // a key held along the edge before the climb, or none
    float shimmySeconds;   // for so long of the game's time
    bool bEarly;           // Space pressed while he still drops into the hang or shimmies
  };
  const Hang kHangs[] = {Hang{-250, nullptr, 0, false}, Hang{-150, nullptr, 0, false},
                         Hang{-100, nullptr, 0, false}, Hang{-40, nullptr, 0, false},
                         Hang{-100, "a", 0.25f, false}, Hang{-100, "d", 0.25f, false},
                         Hang{-20, "a", 0.25f, false}, Hang{-20, "d", 0.25f, false},
                         Hang{-100, "d", 3.0f, false}, Hang{-100, nullptr, 0, true},
                         Hang{-100, "a", 0.25f, true}, Hang{-20, "d", 0.25f, true}};
  std::vector<HallCase> cases;
  for (const Hang& hang : kHangs) {
    const float x = hang.x;
    const char* szShimmy = hang.szShimmy;
    const float shimmySeconds = hang.shimmySeconds;
    const bool bEarly = hang.bEarly;
    const auto hanging = [](const StepPlayer& p) { return Action(p).compare(0, 4, "Hang") == 0; };
    cases.push_back(HallCase{
        FacingFrom(x, 300, 420, 0),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [hanging, bEarly](StepPlayer& p, const PlayState& s, const std::string&) {
              if (!s.valid) return false;
              if (Action(p) == "Hang Still" || s.y < 100.0f || (bEarly && hanging(p))) return true;
              if (!hanging(p) && p.Still(s, 0.2f)) p.TapByReports(s, "w", 200, 0.6f);
              return false;
            },
            HoldFor({}, bEarly ? 0.0f : 0.5f),
            [szShimmy, shimmySeconds, bEarly](StepPlayer& p, const PlayState& s, const std::string&) {
              if (!szShimmy) return true;
              if (p.GameSince(s) < shimmySeconds)
                p.Hold({szShimmy});
              else
                p.Hold({});
              return p.GameSince(s) >= (bEarly ? 0.15f : shimmySeconds + 0.75f);
            },
            [hanging, bEarly](StepPlayer& p, const PlayState& s, const std::string&) {
              if (Action(p) == "Hang Still" || (bEarly && hanging(p))) p.TapEvery({"space"}, 150, 1.0);
              return (s.valid && s.y > 290.0f && !hanging(p) && Action(p) != "Climb Ledge") || p.GameSince(s) >= 6.0f;
            },
            HoldFor({}, 1.0f),
        }});
  }
  const auto name = [&](size_t i) {
    const Hang& hang = kHangs[i];
    return "hanging at x " + std::to_string((int)hang.x) +
           (hang.szShimmy ? std::string(", then ") + hang.szShimmy : "") + (hang.bEarly ? ", Space at once" : "");
  };
  CheckHallCases("CAFT", cases, name, [&](size_t, const std::string& out) {
    const size_t placed = out.find("halls: placed");
    ASSERT_NE(std::string::npos, placed) << Tail(out);
    EXPECT_NE(std::string::npos, out.find("halls: action Hang", placed)) << "never hung\n" << Tail(out);
    const PlayState s = LastPlayState(out, "halls");
    ASSERT_TRUE(s.valid) << Tail(out);
    const std::string action = LastActionSaid(out);
    ASSERT_NE("", action) << Tail(out);
    EXPECT_GT(s.y, 290.0f) << "at " << s.x << " " << s.y << " " << s.z << ", " << action;
    EXPECT_LT(s.z, 500.0f) << "on the platform's top";
    EXPECT_NE(0, action.compare(0, 4, "Hang")) << action;
  });
}

// The on-foot hall's hang as a player with a keyboard takes it, as the sample
// walkthrough tells him: W is the whole stick at once, and he drops into a hang
// from above only with the stick let go, standing at the edge or stepping
// off it (the catch of an edge walked off lasts a few frames). On the open
// half of the platform's north edge, facing it with the chase camera behind
// him (walked there with W held and let go short of it, or standing), he
// presses W for as long as a person's press lasts, a tenth to a half of a
// second of the game's time, and again each time he has come to rest short
// of the edge, until his hands are on it. He must end hanging from it,
// never on the floor. (Taps of a quarter of a second from where a run
// leaves him, 30 short of the edge, and presses of half a second from
// anywhere within 250 of it, carried him over it with W still down and
// onto the floor; and one that stopped him at the edge's brink left him
// standing there: standing still, his feet level with the face's top edge,
// the look ahead met that edge and he never dropped.)
TEST(SampleHalls, PressesOfWAtThePlatformsOpenEdgeDropAKeyboardPlayerIntoAHang) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Approach {
    const char* szName;
    float x, z, yaw;  // where he starts on the platform's top, and the way he faces (0 north)
    float letGoZ;     // W held until he is this far north (0: he starts with the presses)
    int ms;           // each press of W, in the game's milliseconds
  };
  const Approach kApproaches[] = {
      {"taps, walked straight north", -150, 260, 0, 400, 100},
      {"taps, walked a little slanted", -40, 260, -15, 400, 100},
      {"taps, from a run let go at the edge", -150, 240, 0, 450, 100},
      {"taps, from a run let go a stride short of it", -150, 275, 0, 420, 100},
      {"a fifth of a second from the bench's side", -150, 300, 0, 0, 200},
      {"a third of a second from the bench's side", -150, 300, 0, 0, 330},
      {"half a second from the bench's side", -150, 300, 0, 0, 500},
      {"a fifth of a second from a stride short", -150, 420, 0, 0, 200},
      {"a third of a second from a stride short", -150, 420, 0, 0, 330},
      {"half a second from a stride short", -150, 420, 0, 0, 500},
      {"half a second from close to the edge", -150, 465, 0, 0, 500},
      {"half a second at a slant west", -100, 400, 25, 0, 500},
      {"a third of a second at a slant east", -200, 400, -25, 0, 330},
  };
  // Each case's presses of W, and the game's time of its last.
  struct Presses {
    int n = 0;
    float lastT = -1.0f;
  };
  std::vector<std::shared_ptr<Presses>> pressed;
  std::vector<HallCase> cases;
  for (const Approach& a : kApproaches) {
    const float letGoZ = a.letGoZ;
    const int ms = a.ms;
    const auto presses = std::make_shared<Presses>();
    pressed.push_back(presses);
    const auto hanging = [](const StepPlayer& p) { return Action(p).compare(0, 4, "Hang") == 0; };
    cases.push_back(HallCase{
        FacingFrom(a.x, 300, a.z, a.yaw),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [letGoZ, hanging](StepPlayer& p, const PlayState& s, const std::string&) {
              if (letGoZ <= 0.0f) return true;
              p.Hold({"w"});
              return s.valid && (s.z >= letGoZ || s.y < 250.0f || hanging(p));
            },
            [hanging, ms, presses](StepPlayer& p, const PlayState& s, const std::string&) {
              if (!s.valid) return false;
              if (hanging(p) || s.y < 100.0f) return true;
              if (p.Still(s, 0.2f) && s.y > 290.0f && s.t >= presses->lastT + ms / 1000.0f + 0.3f) {
                presses->lastT = s.t;
                ++presses->n;
                p.TapByReports(s, "w", ms, 0.0f);
              }
              return presses->n > 30;
            },
            // The keys let go: the drop into the hang ends hanging still.
            HoldFor({}, 2.0f),
        }});
  }
  CheckHallCases("CAFT", cases, [&](size_t i) { return kApproaches[i].szName; }, [&](size_t i, const std::string& out) {
    const int presses = pressed[i]->n;
    const size_t placed = out.find("halls: placed");
    ASSERT_NE(std::string::npos, placed) << Tail(out);
    for (const PlayState& s : ReportsFrom(out, placed)) {
      if (s.y < 100.0f) {
        ADD_FAILURE() << "down on the floor at " << s.x << " " << s.z << " after " << presses << " presses";
        break;
      }
    }
    const PlayState s = LastPlayState(out, "halls");
    ASSERT_TRUE(s.valid) << Tail(out);
    const std::string action = LastActionSaid(out);
    ASSERT_NE("", action) << Tail(out);
    EXPECT_EQ("Hang Still", action)
        << "at " << s.x << " " << s.y << " " << s.z << " after " << presses << " presses";
    EXPECT_NEAR(150.0f, s.y, 10.0f) << "hanging from the edge 300 up";
    EXPECT_NEAR(545.0f, s.z, 10.0f) << "out from its face";
    EXPECT_TRUE(s.x > -300.0f && s.x < 0.0f) << "on its open half, at " << s.x;
    EXPECT_NE(std::string::npos, out.find("onfoot: hang")) << Tail(out);
  });
}

// The on-foot hall's start: he comes in from the sample level's door still
// running, the keys of the jump in held down. A run of a second and a half
// from where the hall starts him, east, south-east, south, south-west or
// west (north is the step), keeps him in the hall, and he walks back to
// the start after each. The door back lay in the south wall 150 from the
// start (its zone x 150 to 350): a hand-like run came in running and went
// straight out through it, and the run south-east here took him out.
TEST(SampleHalls, ARunFromTheOnFootHallsStartKeepsHimInTheHall) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const char* const kOUT = "exit sign BackSign: back to";
  const float kSTART_X = 0.0f, kSTART_Z = -850.0f;
  std::vector<PlayStep> steps = {
      [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
  };
  const float kWAYS[][2] = {{1, 0}, {0.7071f, -0.7071f}, {0, -1}, {-0.7071f, -0.7071f}, {-1, 0}};
  for (const auto& way : kWAYS) {
    const float toX = kSTART_X + 3000.0f * way[0], toZ = kSTART_Z + 3000.0f * way[1];
    steps.push_back([=](StepPlayer& p, const PlayState& s, const std::string&) {
      if (p.SawEver(kOUT)) return true;
      p.WalkTo(s, toX, toZ, 1);
      return p.GameSince(s) >= 1.5f;
    });
    steps.push_back([=](StepPlayer& p, const PlayState& s, const std::string&) {
      return p.SawEver(kOUT) || p.WalkTo(s, kSTART_X, kSTART_Z, 40) || p.GameSince(s) >= 5.0f;
    });
  }
  steps.push_back([=](StepPlayer& p, const PlayState& s, const std::string&) {
    return p.SawEver(kOUT) || p.GameSince(s) >= 0.5f;
  });
  std::string failure;
  const SampleRun run = RunHall("CAFT", "        SetAbsPosition(ruzi, 0, 0, -850)\n", steps, &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  EXPECT_EQ(std::string::npos, out.find(kOUT)) << Tail(out);
  EXPECT_EQ(std::string::npos, out.find("Loading new level 'CAKC'")) << Tail(out);
  // He ran each way, and is on his feet on the hall's floor at the end.
  const size_t placed = out.find("halls: placed");
  ASSERT_NE(std::string::npos, placed) << Tail(out);
  const PlayState first = LastPlayState(out.substr(0, out.find('\n', out.find("halls: at ", placed))), "halls");
  const PlayState last = LastPlayState(out, "halls");
  ASSERT_TRUE(first.valid && last.valid) << Tail(out);
  EXPECT_GT(last.t - first.t, 5 * 1.5f);
  EXPECT_EQ(kON_FOOT, last.handler);
  EXPECT_NEAR(0.0f, last.y, 3.0f);
}

// Back in the on-foot hall with the shelf's goal kept from an earlier
// visit, he steps onto the waiting mover: it stays (the shelf is his), and
// the hall's watch runs on without a fault. (The watch counted the ride
// from where he boarded a mover that set off, and here none had: it
// stopped with a Lua error ten times a second.)
TEST(SampleHalls, BackInTheOnFootHallWithTheShelfKeptTheWaitingMoverTakesHimWithoutAFault) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall("CAFT",
                                "        hall.reached['shelf'] = 1\n"
                                "        SetAbsPosition(ruzi, -550, 260, 235)\n",
                                {
                                    [](StepPlayer&, const PlayState& s, const std::string& f) {
                                      return Saw(f, "halls: placed") && s.valid;
                                    },
                                    HoldFor({}, 1.5f),
                                },
                                &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  EXPECT_NE(std::string::npos, out.find("onfoot: on the mover")) << Tail(out);
  EXPECT_EQ(std::string::npos, out.find("Lua ERROR")) << Tail(out);
}

// The on-foot hall's mover set off with him on it, and he walked off its
// back (north) end down onto the floor, from where the shelf is out of his
// reach: the
// mover goes back to wait by the platform, and once he stands on it again
// (put back onto it by the Lua lines, as he would board it from the
// platform) it carries him south to the shelf.
TEST(SampleHalls, TheMoverLeftOnTheWayGoesBackAndSetsOffAgainWhenHeBoardsIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall(
      "CAFT",
      "        for _, stage in { 'jump', 'on the step', 'platform', 'hang', 'shimmy', 'climb', 'climbed' } do\n"
      "          hall.reached[stage] = 1\n"
      "        end\n"
      "        SetAbsPosition(ruzi, -430, 252, 300)\n"
      "        Global.onTimerReboard = function(self)\n"
      "          local mover = FindScriptObject('Mover', 1)\n"
      "          local hall = FindScriptObject('LevelScript', 1)\n"
      "          if halls_back or not mover or not hall or not hall.reached['on the mover'] then return end\n"
      "          local x, y, z = GetPlayerPosition()\n"
      "          if hall.moverGoing or not mover:arrived() or y > 50 then return end\n"
      "          halls_back = 1\n"
      "          SetAbsPosition(FindScriptObject('Ruzi', 1), -430, 252, 300)\n"
      "          print('halls: back on the mover')\n"
      "        end\n"
      "        CreateNamedTimer(Global, 0.1, 'Reboard', 1000000)\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) {
            return Saw(f, "halls: placed") && s.valid;
          },
          // Carried south a little way...
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            return (p.SawEver("onfoot: on the mover") && s.valid && s.z < 180.0f) || p.GameSince(s) >= 6.0f;
          },
          // ...he walks north off its back end (west of the blocks beside
          // the platform), down onto the floor.
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            if (s.valid && s.y < 50.0f) {
              p.Hold({});
              return true;
            }
            return p.WalkTo(s, -650.0f, s.z + 600.0f, 10.0f) || p.GameSince(s) >= 6.0f;
          },
          // Put back on it once it waits by the platform again, it carries
          // him south.
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            return p.SawEver("onfoot: riding") || p.GameSince(s) >= 15.0f;
          },
      },
      &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  const size_t boarded = out.find("onfoot: on the mover");
  ASSERT_NE(std::string::npos, boarded) << Tail(out);
  const size_t off = out.find("mover: to 235", boarded);
  ASSERT_NE(std::string::npos, off) << "the mover never went back for him: " << Tail(out);
  const size_t waiting = out.find("mover: at 235", off);
  ASSERT_NE(std::string::npos, waiting) << Tail(out);
  const size_t back = out.find("halls: back on the mover", waiting);
  ASSERT_NE(std::string::npos, back) << Tail(out);
  const size_t again = out.find("mover: to -620", back);
  EXPECT_NE(std::string::npos, again) << "boarded again, the mover did not set off: " << Tail(out);
  EXPECT_NE(std::string::npos, out.find("onfoot: riding", back)) << Tail(out);
  EXPECT_EQ(std::string::npos, out.find("onfoot: shelf")) << "he never reached the shelf here";
}

// The ball hall played through as a new player plays it: he mounts the
// ball at the start of the lane (Q), rolls it to the lane's end, jumps with
// it and pops it (X), walks out through the gap in the lane's east rail to
// the dock, which puts him into the canoe, paddles north (space) and gets
// out on the far shore. Once he is out, a camera held still over the pool
// looks at the shore where he stands, and then one over the lane's end
// looks down where the ball popped; the canoe's place is reported. Let go
// of him, the canoe flew on at his paddling speed through the pool's side,
// its planks standing out of the shore's floor round him, and on out
// through the wall: it must stay in the pool where he left it, the shore
// show none of its planks, and the lane's end show neither the ball nor
// anything else left behind.
//
// The Lua lines keep their own time (tenths of a second of the game) from
// the stages the hall reports: "halls: popped at x z" once the ball is
// gone; once he is ashore the two cameras and their pictures ("halls: shot
// shore", "halls: shot lane"), and "halls: canoe at x y z" after them.
const char kBALL_AND_CANOE_LINES[] =
    "        Global.onTimerBallBox = function(self)\n"
    "          local hall = FindScriptObject('LevelScript', 1)\n"
    "          if not hall then return end\n"
    "          local r = hall.reached\n"
    "          ballbox_t = (ballbox_t or 0) + 0.1\n"
    "          if r['popped'] and not ballbox_popX then\n"
    "            local x, y, z = GetPlayerPosition()\n"
    "            ballbox_popX = x\n"
    "            ballbox_popZ = z\n"
    "            print(format('halls: popped at %.1f %.1f', x, z))\n"
    "          end\n"
    "          if not r['ashore'] then return end\n"
    "          if not ballbox_ashoreAt then\n"
    "            ballbox_ashoreAt = ballbox_t\n"
    "            SetChaseCameraStatic(0, 700, 700, 0, 0, 1500)\n"
    "          end\n"
    "          local d = ballbox_t - ballbox_ashoreAt\n"
    "          if d >= 0.55 and not ballbox_shore then\n"
    "            ballbox_shore = 1\n"
    "            CaptureScreenShot(0, 1)\n"
    "            print('halls: shot shore')\n"
    "          end\n"
    "          if d >= 0.75 and not ballbox_laneCamera then\n"
    "            ballbox_laneCamera = 1\n"
    "            SetChaseCameraStatic(ballbox_popX, 1000, ballbox_popZ + 500, ballbox_popX, 0, ballbox_popZ)\n"
    "          end\n"
    "          if d >= 1.75 and not ballbox_lane then\n"
    "            ballbox_lane = 1\n"
    "            CaptureScreenShot(0, 1)\n"
    "            print('halls: shot lane')\n"
    "            local x, y, z = GetAbsPosition(FindScriptObject('Canoe'))\n"
    "            print(format('halls: canoe at %.1f %.1f %.1f', x, y, z))\n"
    "          end\n"
    "        end\n"
    "        CreateNamedTimer(Global, 0.1, 'BallBox', 1000000)\n";

TEST(SampleHalls, OutOfTheCanoeTheCanoeStaysInThePoolAndNothingStandsWhereTheBallPopped) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  std::vector<std::string> shots;
  const SampleRun run = RunHall(
      "CAWB", kBALL_AND_CANOE_LINES,
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState& s, const std::string& f) {
            if (Saw(f, "ball: mounted")) return true;
            if (p.GameSince(s) >= 0.5f && !Saw(f, "action Bubble Mount")) p.TapEvery({"q"}, 300, 2.0);
            return false;
          },
          [](StepPlayer& p, const PlayState& s, const std::string& f) {
            return Saw(f, "ball: rolled") || (p.WalkTo(s, 0, -700, 5) && false);
          },
          // Once the bumper has stopped the ball, space jumps with it.
          [](StepPlayer& p, const PlayState& s, const std::string& f) {
            if (Saw(f, "ball: landed")) return true;
            if (!Saw(f, "ball: jumped") && p.Still(s, 0.5)) p.TapEvery({"space"}, 300, 2.0);
            return false;
          },
          [](StepPlayer& p, const PlayState& s, const std::string& f) {
            if (Saw(f, "ball: popped")) return true;
            if (p.Still(s, 0.5)) p.TapEvery({"x"}, 300, 2.0);
            return false;
          },
          // Across the lane to the gap in its east rail, through it, round
          // the rail's end and on to the dock.
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 100, -630, 30); },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 320, -630, 30); },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 320, -300, 30); },
          [](StepPlayer& p, const PlayState& s, const std::string& f) {
            return Saw(f, "ball: boarded") || (p.WalkTo(s, 0, 380, 5) && false);
          },
          [](StepPlayer& p, const PlayState& s, const std::string& f) {
            return p.GameSince(s) >= 0.5f && (p.Hold({"space"}), Saw(f, "ball: ashore"));
          },
          [](StepPlayer&, const PlayState&, const std::string& f) { return Saw(f, "halls: canoe at"); },
      },
      &failure, &shots);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  ExpectAllOf(out, {"ball: popped", "canoe: boarded", "canoe: left", "ball: ashore", "halls: shot shore",
                    "halls: shot lane"});
  ExpectNothingRefused(out, {});
  // The canoe stays where he left it: its hull (500 long) afloat within the
  // pool (x -700 to 700, z 400 to 1400), at its water line.
  const size_t at = out.find("halls: canoe at ");
  ASSERT_NE(std::string::npos, at) << Tail(out);
  float cx = 0, cy = 0, cz = 0;
  ASSERT_EQ(3, sscanf(out.c_str() + at, "halls: canoe at %f %f %f", &cx, &cy, &cz));
  EXPECT_LT(std::fabs(cx), 650.0f) << "the canoe left the pool";
  EXPECT_GE(cz - 250.0f, 400.0f) << "the canoe left the pool";
  EXPECT_LE(cz + 250.0f, 1400.0f) << "the canoe left the pool";
  EXPECT_NEAR(-35.0f, cy, 10.0f) << "the canoe afloat";
  // The shore, from over the pool: the floor between the pool's kerb and
  // the wall shows none of the canoe's planks, and the canoe lies in the
  // water below the middle of the view. The lane's end, from above: the
  // lane's boards under the camera, and nothing of the ball's swirls.
  ASSERT_EQ(2u, shots.size()) << Tail(out);
  Picture shore, lane;
  ASSERT_TRUE(ReadPicture(shots[0], shore));
  ASSERT_TRUE(ReadPicture(shots[1], lane));
  ASSERT_EQ(800, shore.width);
  ASSERT_EQ(600, shore.height);
  ASSERT_EQ(800, lane.width);
  ASSERT_EQ(600, lane.height);
  // The canoe's planks; the lane's lighter boards; the ball's pastel swirls.
  const auto plank = [](int r, int g, int b) {
    return r >= 90 && r <= 200 && g >= 40 && g <= 120 && b <= 70 && r > g + 25;
  };
  const auto board = [](int r, int g, int b) {
    return r >= 120 && r <= 210 && g >= 85 && g <= 160 && b >= 45 && b <= 115 && r > b + 40;
  };
  const auto swirl = [](int r, int g, int b) { return b >= 170 && r >= 150 && g + 25 <= std::min(r, b); };
  float mean[3];
  EXPECT_EQ(0, MeanColourIn(shore, 0, 215, 800, 310, plank, mean)) << "the canoe's planks on the shore";
  EXPECT_GT(MeanColourIn(shore, 330, 360, 470, 600, plank, mean), 2000) << "the canoe in the pool";
  EXPECT_GT(MeanColourIn(lane, 300, 0, 500, 280, board, mean), 20000) << "the lane's boards";
  EXPECT_EQ(0, MeanColourIn(lane, 0, 0, 800, 600, swirl, mean)) << "the ball where it popped";
}

// The mouse in the powers' room, clicked as a player clicks (the pointer
// brought into the window, then the button down and up at once, shorter
// than a frame): with the psi blast on the right button's quick pick, a
// right click fires it, after Ctrl+G has turned the mouse's grab over or
// not, Left Shift held or not; a left click is the attack, which the
// sample's hero has no move for: his script hears its press.
TEST(SampleHalls, MouseClicksInThePowersRoomFireTheQuickPickAndAttack) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Case {
    const char* szWhat;
    int button;
    bool grab;
    std::vector<std::string> held;
    const char* szSaid;
    const char* szNotSaid;
  };
  const std::vector<Case> cases = {
      {"a right click", 3, false, {}, "player: psi blast", "halls: melee press"},
      {"a right click after Ctrl+G", 3, true, {}, "player: psi blast", "halls: melee press"},
      {"a right click, Left Shift held", 3, false, {"shift"}, "player: psi blast", "halls: melee press"},
      {"a left click", 1, false, {}, "halls: melee press", "player: psi blast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    const std::string place =
        "        MapPowerToButton(7, 2)\n"
        "        ruzi.onMeleePress = function(self) print('halls: melee press') flush() end\n";
    const std::vector<PlayStep> steps = {
        [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
        [c](StepPlayer& p, const PlayState& s, const std::string&) {
          if (c.grab) p.TapOnce("ctrl+g", 80);
          p.Hold(c.held);
          return p.GameSince(s) >= 0.5f;
        },
        // One click in the middle of the window (the small one of a run
        // that takes no picture), then up to three seconds of the game's
        // time to show it.
        [c](StepPlayer& p, const PlayState& s, const std::string&) {
          p.Hold(c.held);
          p.ClickOnce(SampleFolder::kNO_PICTURES_WIDTH / 2, SampleFolder::kNO_PICTURES_HEIGHT / 2, c.button);
          return p.SawEver(c.szSaid) || p.GameSince(s) >= 3.0f;
        },
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
    };
    std::string failure;
    const SampleRun run = RunHall("CAPO", place, steps, &failure);
    const std::string& out = run.output;
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
    const size_t placed = out.find("halls: placed");
    ASSERT_NE(std::string::npos, placed) << Tail(out);
    EXPECT_NE(std::string::npos, out.find(c.szSaid, placed)) << Tail(out);
    ExpectNoneOf(out, {c.szNotSaid, "is undefined", "player: power"});
  }
}

// The powers' room's lantern reached in a fall: one who drops into the
// zone round the lantern (after the companion) picks it up at once, and the
// knapsack opens once he has landed, in its own input mode; opened in the
// air it had no opening action from his fall and left him hanging in it.
// As it opens the foot of the screen says which keys take the lantern and
// close it: it opened without a word, and the power bubble's key (2) did
// nothing a player could see until X.
TEST(SampleHalls, TheLanternReachedInAFallOpensTheKnapsackOnceHeHasLanded) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall(
      "CAPO",
      "        hall.reached['companion'] = 1\n"
      "        SetAbsPosition(ruzi, -100, 180, 10)\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            return p.SawEver("powers: knapsack open") || p.GameSince(s) >= 5.0f;
          },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
      },
      &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  ExpectNoneOf(out, {"is undefined"});
  size_t last = 0;
  StageReport picked, open;
  ASSERT_NO_FATAL_FAILURE(ReadStageReport(out, "powers", "lantern picked up", last, picked));
  EXPECT_GT(picked.y, 20.0f) << "he picks it up in the air";
  ASSERT_NO_FATAL_FAILURE(ReadStageReport(out, "powers", "knapsack open", last, open));
  EXPECT_LT(open.y, 5.0f) << "on the floor";
  EXPECT_NE(kON_FOOT, open.handler) << "in the knapsack's input mode";
  EXPECT_NE(std::string::npos, out.find("powers: said /CAPO028TO/", last)) << "the keys not said\n" << Tail(out);
}

// The knapsack goes with him from room to room: one who comes into the
// powers' room carrying the lantern (picked up on an earlier visit, as the
// start-up lines give it him) picks up no second one when he walks into its
// zone after the companion, and the knapsack does not open. (The room
// showed the lantern again while his knapsack held it; walked into, it went
// into the knapsack a second time: "2 in the knapsack".)
TEST(SampleHalls, TheLanternHeCarriesAlreadyIsNotPickedUpAgain) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall(
      "CAPO",
      "        print('halls: carried ' .. (ruzi.inventoryCount or 0))\n"
      "        hall.reached['companion'] = 1\n"
      "        SetAbsPosition(ruzi, -100, 180, 10)\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 3.0f; },
      },
      &failure, nullptr,
      "    local ruzi = FindScriptObject('Ruzi')\n"
      "    if ruzi and ruzi.addToInventory then ruzi:addToInventory('Lantern') end\n");
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  ExpectNoneOf(out, {"is undefined", "powers: lantern picked up", "powers: knapsack open"});
  EXPECT_NE(std::string::npos, out.find("halls: carried 1")) << Tail(out);
  const size_t first = out.find("player: Lantern into the knapsack");
  ASSERT_NE(std::string::npos, first) << Tail(out);
  EXPECT_EQ(std::string::npos, out.find("player: Lantern into the knapsack", first + 1)) << "a second lantern";
}

// Expects the player's figure to slide only by the course's rope barrier
// (its line at z 700): the rope lifts him off his walkable ground while it
// presses him, and his figure plays the slide there; anywhere else a slide
// is a fault (a push that threw him).
void ExpectSlidesOnlyAtTheRope(const std::string& out, size_t from) {
  for (size_t at = out.find("halls: action Slide", from); at != std::string::npos;
       at = out.find("halls: action Slide", at + 1)) {
    const std::vector<PlayState> after = ReportsFrom(out, at);
    ASSERT_FALSE(after.empty()) << Tail(out);
    EXPECT_LT(std::fabs(after[0].z - 700.0f), 120.0f) << "a slide at " << after[0].x << " " << after[0].z;
  }
}

// Behind the course's rope barrier (south of its line at z 700, within its
// span, x 330 to 730), far off on the open floor where a hand-like play
// walked: he stands there, then walks north at the rope with the key held,
// and stays on his feet at a walking pace all the while; the rope presses
// him back south. (A push that grew with his distance behind the line took
// him into the slide and threw him some 2400 north in 0.3 s.)
TEST(SampleHalls, BehindTheCoursesRopeBarrierHeIsNeitherSlidNorThrown) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall(
      "CACO",
      "        SetAbsPosition(ruzi, 354, 0, -749)\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
          // North at the rope (some 2.5 s of a run away) and on into it.
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            p.Toward(s, 430, 1000, {});
            return p.GameSince(s) >= 4.5f;
          },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
      },
      &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  const size_t placed = out.find("halls: placed");
  ASSERT_NE(std::string::npos, placed) << Tail(out);
  ExpectSlidesOnlyAtTheRope(out, placed);
  // A report every tenth of a second: a run covers some 70 between two.
  PlayState last;
  float northmost = -1e9f;
  int reports = 0;
  for (const PlayState& s : ReportsFrom(out, placed)) {
    ++reports;
    EXPECT_NEAR(0.0f, s.y, 3.0f) << "at " << s.t;
    if (last.valid) {
      EXPECT_LT(std::hypot(s.x - last.x, s.z - last.z), 150.0f)
          << "from " << last.x << " " << last.z << " to " << s.x << " " << s.z << " at " << s.t;
    }
    northmost = std::max(northmost, s.z);
    last = s;
  }
  EXPECT_GT(reports, 20);
  ASSERT_TRUE(last.valid) << Tail(out);
  // At the rope, pressed back: no further than a run carries him past its
  // line, and at the end back on the side he came from.
  EXPECT_GT(northmost, 640.0f) << "never came to the rope\n" << Tail(out);
  EXPECT_LT(northmost, 780.0f) << "went through the rope\n" << Tail(out);
  EXPECT_LT(last.z, 700.0f) << "at the end at " << last.x << " " << last.z << "\n" << Tail(out);
}

// ---- The course's stations from the tightrope on ----
// The course's stages in their order, as its level script counts them.
const char* const kCOURSE_STAGE_NAMES[] = {
    "start", "ladder", "ladder top", "slide", "slope foot", "pole", "pole top", "off the pole", "rail", "rail end",
    "wall", "wall top", "tightrope", "tightrope end", "trapeze grab", "trapeze let go", "trapeze across", "rope",
    "rope let go"};

// Lua lines that count the course's stages up to the one named as done
// and put him at (x, y, z) facing the way yaw degrees turn him from north,
// the chase camera cut to its place behind him there (else it would come
// round after him from the start, and the keys follow its heading).
std::string CoursePlace(const char* szDoneUpTo, float x, float y, float z, float yaw) {
  std::string lines;
  for (const char* szStage : kCOURSE_STAGE_NAMES) {
    lines += std::string("        hall.reached['") + szStage + "'] = 1\n";
    if (strcmp(szStage, szDoneUpTo) == 0) break;
  }
  char place[200];
  snprintf(place, sizeof place,
           "        SetAbsPosition(ruzi, %g, %g, %g)\n"
           "        SetAbsOrientation(ruzi, 0, %g, 0)\n"
           "        MoveCameraToIdeal()\n",
           x, y, z, yaw);
  return lines + place;
}


// A key held a second, a little too long, as a person at the keyboard
// holds one, on the course's tightrope and where it leaves him on its
// platform: he walks on along the rope
// and off its end, or along the platform, or not at all, but he is never
// thrown off onto the floor 300 below (W on the rope's last stretch ran
// him off the rope's end and on off the platform's south edge, 250 beyond
// it; A or D on the platform, where the camera looks west at the trapeze,
// ran him off its south edge, or back onto the rope's end and, under the
// camera that swung round after him there, off it again). W on the
// platform is left out: it is the run at the trapeze's bar, over the gap.
struct HeldKeyCase {
  const char* szName;
  const char* szDoneUpTo;
  float x, y, z, yaw;  // where he is put, facing the way yaw turns him from north
  const char* szKey;
};

TEST(SampleHalls, AKeyHeldASecondOnTheCoursesTightropeOrItsPlatformsNeverThrowsHimOff) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const HeldKeyCase kCases[] = {
      {"W on the rope's last stretch, on past its end", "tightrope", 525, 295, 1450, 180, "w"},
      {"W from the rope's middle", "tightrope", 525, 295, 1650, 180, "w"},
      {"A on the rope", "tightrope", 525, 295, 1650, 180, "a"},
      {"D on the rope", "tightrope", 525, 295, 1650, 180, "d"},
      {"A where the rope leaves him", "tightrope end", 525, 300, 1330, 180, "a"},
      {"D where the rope leaves him", "tightrope end", 525, 300, 1330, 180, "d"},
      {"S where the rope leaves him", "tightrope end", 525, 300, 1330, 180, "s"},
  };
  std::vector<HallCase> cases;
  for (const HeldKeyCase& c : kCases)
    cases.push_back(
        {CoursePlace(c.szDoneUpTo, c.x, c.y, c.z, c.yaw),
         {
             [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
             // (standing still, so that the platform's camera is taken)
             [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 2.0f; },
             HoldFor({c.szKey}, 1.0f),
             HoldFor({}, 1.5f),
         }});
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    const std::vector<PlayState> reports = ReportsFrom(out, out.find("halls: placed"));
    ASSERT_GT(reports.size(), 40u) << Tail(out);
    float lowest = 1000.0f, lowX = 0.0f, lowZ = 0.0f;
    for (const PlayState& s : reports) {
      if (s.y < lowest) {
        lowest = s.y;
        lowX = s.x;
        lowZ = s.z;
      }
    }
    EXPECT_GT(lowest, 250.0f) << "thrown off at " << lowX << " " << lowest << " " << lowZ << "\n" << Tail(out);
  });
}

// A key held half a second, a second or two, as players held them, where
// the course's tightrope starts and ends: W on over the rope's end, and A or
// D on the climbing wall's block by the rope's start, the view behind him
// facing the rope. However long the key, he stops on the platform or the
// block, never on the floor 300 below. (W held past the rope's end ran him
// up to the platform's south lip; standing there, the view turned west at
// the trapeze and the held W ran him on over the platform's west edge into
// the gap. A or D on the block ran him round the rope's start and off the
// block's west edge, the climbing wall's top.)
struct RopeEndHeldCase {
  const char* szName;
  const char* szDoneUpTo;
  float x, y, z, yaw;  // where he is put, facing the way yaw turns him from north
  const char* szKey;
  // Whether he stands where the key should have left him.
  std::function<bool(const PlayState& s)> stopped;
};

// Each case's key held half a second, a second and two, the cases played
// in one game of the course.
void ExpectAKeyHeldOnLeavesHimUp(const std::vector<RopeEndHeldCase>& kCases) {
  struct Held {
    const RopeEndHeldCase* c;
    float seconds;
  };
  std::vector<Held> held;
  std::vector<HallCase> cases;
  for (const RopeEndHeldCase& c : kCases)
    for (float seconds : {0.5f, 1.0f, 2.0f}) {
      held.push_back({&c, seconds});
      cases.push_back({CoursePlace(c.szDoneUpTo, c.x, c.y, c.z, c.yaw),
                       {
                           [](StepPlayer&, const PlayState& s, const std::string& f) {
                             return Saw(f, "halls: placed") && s.valid;
                           },
                           // (standing still, so that the camera held there is taken)
                           [](StepPlayer& p, const PlayState& s, const std::string&) {
                             return p.GameSince(s) >= 2.0f;
                           },
                           HoldFor({c.szKey}, seconds),
                           HoldFor({}, 1.5f),
                       }});
    }
  const auto name = [&](size_t i) {
    const RopeEndHeldCase& c = *held[i].c;
    return std::string(c.szName) + ", key " + c.szKey + ", held " + std::to_string(held[i].seconds) + " s";
  };
  CheckHallCases("CACO", cases, name, [&](size_t i, const std::string& out) {
    const RopeEndHeldCase& c = *held[i].c;
    const std::vector<PlayState> reports = ReportsFrom(out, out.find("halls: placed"));
    ASSERT_GT(reports.size(), 30u) << Tail(out);
    const PlayState* low = &reports.front();
    for (const PlayState& s : reports)
      if (s.y < low->y) low = &s;
    EXPECT_GT(low->y, 250.0f) << "off at " << low->x << " " << low->y << " " << low->z << "\n" << Tail(out);
    const PlayState& last = reports.back();
    EXPECT_TRUE(c.stopped(last)) << "ended at " << last.x << " " << last.y << " " << last.z << " handler "
                                 << last.handler;
  });
}

TEST(SampleHalls, WHeldOnPastTheCoursesTightropesEndStopsHimOnItsPlatform) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  ExpectAKeyHeldOnLeavesHimUp({{"W on the rope's last stretch, on past its end", "tightrope", 525, 295, 1410, 180, "w",
                                [](const PlayState& s) {
                                  return s.handler == kON_FOOT && s.y > 290.0f && s.x > 200.0f && s.z > 1100.0f &&
                                         s.z < 1400.0f;
                                }}});
}

TEST(SampleHalls, AOrDHeldByTheCoursesTightropesStartStopsHimOnTheBlock) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const auto onBlock = [](const PlayState& s) {
    return s.handler == kON_FOOT && s.y > 290.0f && s.x > 250.0f && s.z > 1900.0f;
  };
  std::vector<RopeEndHeldCase> cases;
  for (const char* szKey : {"a", "d"})
    cases.push_back({"on the block a step from the rope's start", "wall top", 525, 300, 2020, 180, szKey, onBlock});
  ExpectAKeyHeldOnLeavesHimUp(cases);
}

// The course's rail taken by one who stands on the floor on its line just
// past its start (come on at a walk, the rail takes him slower than its
// minimum speed): left alone, or with W tapped once as it takes him, the
// rail slides him up its climb (40 over 160 from 60 past its start) and
// along to its far end, where it drops him, and the course counts the
// rail's end. (He slowed on the climb and stood on it for good, 36.6 up
// at z 1726.4: his physics still took him to be on the ground he had
// stood on, and snapped him down onto the floor below his feet each
// frame, from where the rail put him back where he had been.)
struct RailClimbCase {
  const char* szName;
  bool tapOnRail;  // W tapped once as the rail takes him
};

TEST(SampleHalls, TheCoursesRailCarriesOneWhoComesOnSlowlyOverItsClimbToItsEnd) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const RailClimbCase kCases[] = {{"no key held", false}, {"W tapped once", true}};
  std::vector<HallCase> cases;
  for (const RailClimbCase& c : kCases)
    cases.push_back(
        {CoursePlace("off the pole", 70, 0, 1620, 0),
         {
             [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
             [](StepPlayer&, const PlayState& s, const std::string&) { return s.valid && s.handler == kRAIL; },
             [c](StepPlayer& p, const PlayState& s, const std::string&) {
               if (c.tapOnRail) p.TapOnce("w", 100);
               return p.SawEver("course: rail end") || p.GameSince(s) >= 6.0f;
             },
         }});
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    const std::vector<PlayState> reports = ReportsFrom(out, out.find("halls: placed"));
    ASSERT_FALSE(reports.empty()) << Tail(out);
    float farthest = -1.0f;  // z on the rail
    for (const PlayState& s : reports)
      if (s.handler == kRAIL) farthest = std::max(farthest, s.z);
    ASSERT_GE(farthest, 0.0f) << "never on the rail\n" << Tail(out);
    EXPECT_GT(farthest, 2100.0f) << "stood on the rail at z " << farthest << "\n" << Tail(out);
    EXPECT_NE(std::string::npos, out.find("course: rail end")) << Tail(out);
  });
}

// The climbing wall climbed with W from the floor west of it, at its south
// end, its middle and its north end: he mounts over its top onto the block
// and stands there, and the course counts the wall's top.
TEST(SampleHalls, TheCoursesClimbingWallIsClimbedOverOntoTheBlockAllAlongIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const float kZs[] = {1960.0f, 2150.0f, 2340.0f};
  std::vector<HallCase> cases;
  for (float z : kZs)
    cases.push_back(
        {CoursePlace("rail end", 180, 0, z, 90),
         {
             [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
             [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
             // W into the wall and up it, until he stands on the block.
             [](StepPlayer& p, const PlayState& s, const std::string&) {
               if (!s.valid) return false;
               p.Hold({"w"});
               return p.GameSince(s) >= 15.0f || (s.handler == kON_FOOT && s.y > 250.0f);
             },
             HoldFor({}, 1.0f),
         }});
  const auto name = [&](size_t i) { return "at z " + std::to_string(kZs[i]); };
  CheckHallCases("CACO", cases, name, [&](size_t, const std::string& out) {
    const std::vector<PlayState> reports = ReportsFrom(out, out.find("halls: placed"));
    ASSERT_FALSE(reports.empty()) << Tail(out);
    size_t i = 0;
    while (i < reports.size() && reports[i].handler != kWALL) ++i;
    ASSERT_LT(i, reports.size()) << "never on the wall\n" << Tail(out);
    const PlayState& last = reports.back();
    EXPECT_TRUE(last.handler == kON_FOOT && last.y > 250.0f && last.x > 250.0f)
        << "ended at " << last.x << " " << last.y << " " << last.z << " handler " << last.handler << "\n"
        << Tail(out);
    EXPECT_NE(std::string::npos, out.find("course: wall top")) << Tail(out);
  });
}

// The course's journal as a player meets it out of the course's order. The
// rail's end that sets him down on the climbing wall's block (as it set
// players) counts the wall with the rail: the wall's goal stayed unticked,
// and with it every goal after it, until he went down the block's ladder
// and climbed the wall again. A station taken before its turn (the slope's
// foot walked into from the start) is not counted, and that is said once.
TEST(SampleHalls, TheCoursesJournalCountsTheRailsEndOnTheBlockAndSaysWhatItLeavesUncounted) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct OutOfOrderCase {
    const char* szName;
    const char* szDoneUpTo;
    float x, y, z;
    const char* szCounted;     // said as counted, or nullptr
    const char* szNotCounted;  // said as not counted, or nullptr
  };
  const OutOfOrderCase kCases[] = {
      {"the rail's end on the block", "rail", 450, 302, 2150, "course: wall top at", nullptr},
      {"the slope's foot before the ladder", "start", 0, 0, 690, nullptr, "course: not counted yet: slope foot"},
  };
  std::vector<HallCase> cases;
  for (const OutOfOrderCase& c : kCases)
    cases.push_back(
        {CoursePlace(c.szDoneUpTo, c.x, c.y, c.z, 0),
         {
             [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
             [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 2.0f; },
         }});
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t i, const std::string& out) {
    const OutOfOrderCase& c = kCases[i];
    if (c.szCounted) EXPECT_NE(std::string::npos, out.find(c.szCounted)) << Tail(out);
    if (c.szNotCounted) {
      EXPECT_NE(std::string::npos, out.find(c.szNotCounted)) << Tail(out);
      EXPECT_EQ(out.find(c.szNotCounted), out.rfind(c.szNotCounted)) << "said more than once\n" << Tail(out);
      EXPECT_EQ(std::string::npos, out.find("course: slope foot at")) << Tail(out);
    }
  });
}

// Fallen from the course's tightrope, he lands on the floor between its
// platform and the climbing wall's block, facing south the way he walked
// the rope; from there W alone, held, takes him to the second ladder up
// the block's south face, onto it and up it onto the block, the camera
// behind him, which the level holds turned towards the ladder. (Under the
// free camera, which stays behind him looking at the platform's face, W
// walked him into that face, the ladder behind the camera out of sight;
// turned round, the camera had swung after him, and the keys that had led
// to the ladder's narrow front led past it.)
struct RopeFallCase {
  const char* szName;
  float x, z;  // where he landed, facing south
};

TEST(SampleHalls, FromWhereAFallOffTheCoursesTightropeLandsHimWAloneTakesHimUpTheSecondLadder) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const RopeFallCase kCases[] = {
      {"under the rope by the platform's face", 525, 1440},
      {"east of the rope's middle", 650, 1650},
      {"west of the rope by the block", 430, 1820},
      {"far east by the block", 740, 1840},
  };
  std::vector<HallCase> cases;
  for (const RopeFallCase& c : kCases)
    cases.push_back(
        {CoursePlace("tightrope", c.x, 0, c.z, 180),
         {
             [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
             [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
             // W alone until he stands on the block (or the time is up).
             [](StepPlayer& p, const PlayState& s, const std::string&) {
               p.Hold({"w"});
               return p.GameSince(s) >= 12.0f || (s.valid && s.handler == kON_FOOT && s.y > 290.0f);
             },
             HoldFor({}, 0.5f),
         }});
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    const std::vector<PlayState> reports = ReportsFrom(out, out.find("halls: placed"));
    ASSERT_FALSE(reports.empty()) << Tail(out);
    // Up the second ladder (x 350), then on foot on the block's top.
    size_t i = 0;
    while (i < reports.size() && !(reports[i].handler == kLADDER && reports[i].y > 30.0f)) ++i;
    if (i == reports.size()) {
      ADD_FAILURE() << "never up the ladder; at the end at " << reports.back().x << " " << reports.back().y << " "
                    << reports.back().z << "\n" << Tail(out);
      return;
    }
    EXPECT_NEAR(350.0f, reports[i].x, 5.0f) << "up the second ladder";
    while (i < reports.size() &&
           !(reports[i].handler == kON_FOOT && reports[i].y > 290.0f && reports[i].z > 1900.0f))
      ++i;
    EXPECT_LT(i, reports.size()) << "never up on the block\n" << Tail(out);
  });
}

// The course's last station, once he is across the trapeze: the rope
// barrier (z 700, x 330 to 730) walked into between its posts from either
// side, as a player does with the walking key held or tapped, presses him
// back out to the side he came from, and the level counts it ("rope" as it
// takes him, "rope let go" once it has pushed him back out of its reach).
// From the south, the rope's back, he walked through it untouched.
TEST(SampleHalls, TheCoursesRopeBarrierPressesHimBackFromEitherSide) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Case {
    const char* szWhat;
    float fromZ, yaw, towardZ;
    bool taps;  // the key tapped at each report rather than held
  };
  const Case kCases[] = {
      {"from the north, the key held", 950, 180, 400, false},
      {"from the south, the key held", 450, 0, 1000, false},
      {"from the south, the key tapped", 580, 0, 1000, true},
  };
  std::vector<HallCase> cases;
  for (const Case& c : kCases)
    cases.push_back({
        CoursePlace("trapeze across", 530, 0, c.fromZ, c.yaw),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
            // At the rope and on into it, through where it stands, for
            // three seconds; then the keys let go.
            [c](StepPlayer& p, const PlayState& s, const std::string&) {
              if (c.taps) {
                const std::vector<std::string> keys = SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, 530, c.towardZ, 0);
                if (s.valid && !keys.empty()) p.TapByReports(s, keys[0].c_str(), 120, 0.0f);
              } else {
                p.Toward(s, 530, c.towardZ, {});
              }
              return p.GameSince(s) >= 3.0f;
            },
            [](StepPlayer& p, const PlayState& s, const std::string&) {
              return p.SawEver("course: rope let go") || p.GameSince(s) >= 3.0f;
            },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
        }});
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szWhat; }, [&](size_t i, const std::string& out) {
    const Case& c = kCases[i];
    const float side = c.fromZ > 700.0f ? 1.0f : -1.0f;  // his side of the line, along z
    const size_t placed = out.find("halls: placed");
    ASSERT_NE(std::string::npos, placed) << Tail(out);
    ExpectSlidesOnlyAtTheRope(out, placed);
    // Along z from the line towards his side: he comes within the rope's
    // zone (40), no further past the line than the press lets a run carry
    // him, and ends out of its reach on his own side.
    float nearest = 1e9f, lastAlong = 0.0f;
    for (const PlayState& s : ReportsFrom(out, placed)) {
      const float along = side * (s.z - 700.0f);
      nearest = std::min(nearest, along);
      lastAlong = along;
    }
    EXPECT_LT(nearest, 40.0f) << "never at the rope\n" << Tail(out);
    EXPECT_GT(nearest, -80.0f) << "through the rope\n" << Tail(out);
    EXPECT_GE(lastAlong, 40.0f) << "not pushed back out\n" << Tail(out);
    size_t last = placed;
    StageReport pressed, letGo;
    ASSERT_NO_FATAL_FAILURE(ReadStageReport(out, "course", "rope", last, pressed));
    EXPECT_NEAR(0.0f, side * (pressed.z - 700.0f), 40.0f) << "counted where the rope takes him";
    ASSERT_NO_FATAL_FAILURE(ReadStageReport(out, "course", "rope let go", last, letGo));
    EXPECT_GE(side * (letGo.z - 700.0f), 40.0f) << "let go on the side he came from";
  });
}

// The trapeze's green beam and bar, lit or in their own shade (the walls'
// bricks, the boards and the planks round them are red, grey and brown).
bool TrapezeGreen(int r, int g, int b) { return g >= 30 && g >= r + 15 && g >= b + 5; }

// Walked along the tightrope from the climbing wall's block to its end,
// he steps off onto the platform and walks on south a little, the way the
// rope brought him; the trapeze hangs west of him, over the platform's west
// end, its bar above his head. Standing there a moment, the view looks the
// way on, west, and shows the bar above the platform and, on the platform
// before him, left of his legs, the green take-off mark the platform's
// chevron points to, and himself before them. (A player saw the bar but not
// where to take off for it, nor that it hung within a jump; before, the
// camera looked at him from the south over the platform's edge, the trapeze
// off to the side.)
TEST(SampleHalls, TheCoursesTrapezeAndItsTakeOffMarkShowAheadOfHimAtTheTightropesEnd) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  std::vector<std::string> shots;
  const SampleRun run = RunHall(
      "CACO",
      CoursePlace("wall top", 525, 300, 2030, 180) +
          "        Global.onTimerTrapezeShot = function(self)\n"
          "          local hall = FindScriptObject('LevelScript', 1)\n"
          "          if not hall or not hall.reached['tightrope end'] then return end\n"
          "          shot_t = (shot_t or 0) + 0.1\n"
          "          if shot_t >= 3.0 and not shot_taken then\n"
          "            shot_taken = 1\n"
          "            CaptureScreenShot(0, 1)\n"
          "            local vx, vy, vz = GetCameraViewVector()\n"
          "            print(format('halls: shot trapeze looking %.2f %.2f', vx, vz))\n"
          "          end\n"
          "        end\n"
          "        CreateNamedTimer(Global, 0.1, 'TrapezeShot', 1000000)\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
          // South along the rope's line, onto the rope and along it, until
          // he stands on the platform at its end.
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            if (p.SawEver("course: tightrope end")) return true;
            p.WalkTo(s, 525, 1200, 1);
            return false;
          },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            p.Hold({});
            if (!s.valid || s.z < 1300.0f) return s.valid;
            const std::vector<std::string> keys = SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, s.x, 1000, 1);
            if (!keys.empty()) p.TapByReports(s, keys[0].c_str(), 120, 0.3f);
            return false;
          },
          [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("halls: shot trapeze"); },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
      },
      &failure, &shots);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  ASSERT_EQ(1u, shots.size()) << Tail(out);
  if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS")) WriteFile(std::string(keep) + "/takeoff.bmp", shots[0]);
  const size_t looking = out.find("halls: shot trapeze looking ");
  ASSERT_NE(std::string::npos, looking) << Tail(out);
  float vx = 0, vz = 0;
  ASSERT_EQ(2, sscanf(out.c_str() + looking + strlen("halls: shot trapeze looking "), "%f %f", &vx, &vz));
  EXPECT_LT(vx, -0.9f) << "the view looks west, the way on; it looks " << vx << " " << vz;
  Picture pic;
  ASSERT_TRUE(ReadPicture(shots[0], pic));
  ASSERT_EQ(800, pic.width);
  ASSERT_EQ(600, pic.height);
  float mean[3];
  // The bar across the middle of the view above him (the view's middle
  // third of columns, its upper half), the way W runs him.
  EXPECT_GT(MeanColourIn(pic, 250, 0, 550, 300, TrapezeGreen, mean), 1000) << "the trapeze's bar ahead of him";
  // The take-off mark across the platform at the foot of the view, left of
  // his legs (the chevron that points to it lies behind him, to the right).
  EXPECT_GT(MeanColourIn(pic, 100, 470, 340, 600, TrapezeGreen, mean), 1500) << "the take-off mark before him";
  EXPECT_GT(MeanColourIn(pic, 200, 150, 600, 600, Suit, mean), 400) << "the player before it";
}

// The run-up at the trapeze, from the tightrope's platform: the keys that
// steer him at (toX, toZ) held (none, for a jump straight up), Space with
// them once he is west of spaceX, held until he is on the bar or has
// fallen. (Space goes down first: from a stand at the edge, a jump the game
// saw a frame after the walk key let him slide off.)
PlayStep RunAndJumpAtTheBar(float toX, float toZ, float spaceX, bool bSteer) {
  return [=](StepPlayer& p, const PlayState& s, const std::string&) {
    if (!s.valid) return false;
    if (s.handler == kTRAPEZE || s.y < 150.0f || p.GameSince(s) >= 6.0f) return true;
    std::vector<std::string> keys;
    if (bSteer) keys = SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, toX, toZ, 1);
    if (s.x <= spaceX) keys.insert(keys.begin(), "space");
    p.Hold(keys);
    return false;
  };
}

// From the course's take-off mark (the green band across the tightrope's
// platform, x 455 to 485) the trapeze is a plain run and jump away, as a
// person takes it: a run-up west from the platform's east part with W held
// and Space pressed as he reaches the mark, or W and Space pressed together
// standing on the mark. Either way he catches the bar, and the course
// counts the grab.
struct TakeOffCase {
  const char* szName;
  float fromX;   // where he stands on the platform (z 1250), facing west
  float spaceX;  // Space goes down once he is west of this
};

TEST(SampleHalls, FromTheCoursesTakeOffMarkARunAndAJumpCatchTheTrapeze) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const float kMARK_EAST = 485.0f, kMARK_WEST = 455.0f;
  const TakeOffCase kCases[] = {
      {"a run-up from the platform's east part, Space on the mark", 720, kMARK_EAST},
      {"W and Space together, standing on the mark", 470, 1000},
  };
  std::vector<HallCase> cases;
  for (const TakeOffCase& c : kCases) {
    cases.push_back(HallCase{
        CoursePlace("tightrope end", c.fromX, 300, 1250, -90),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.5f; },
            // (W, the key that runs him west, and Space on the mark)
            RunAndJumpAtTheBar(-400, 1250, c.spaceX, true),
            HoldFor({}, 0.5f),
        }});
  }
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    const size_t jumped = out.find("halls: action Jump");
    ASSERT_NE(std::string::npos, jumped) << "he never jumped\n" << Tail(out);
    const PlayState at = LastPlayState(out.substr(0, jumped), "halls");
    ASSERT_TRUE(at.valid) << Tail(out);
    // He took off from the mark (a report's run, some 70, east of it at most).
    EXPECT_GT(at.x, kMARK_WEST - 80.0f) << "jumped at " << at.x << " " << at.z;
    EXPECT_LT(at.x, kMARK_EAST + 80.0f) << "jumped at " << at.x << " " << at.z;
    EXPECT_NE(std::string::npos, out.find("course: trapeze grab"))
        << "jumped at " << at.x << " " << at.y << " " << at.z << "\n" << Tail(out);
  });
}

// On the course's trapeze, a look key pressed a moment while he swings (a
// mouse nudged, or keypad 4 or 6) leaves the view as smooth as the swing:
// between two reports, a tenth of a second, the camera moves no more than
// 60 and its view turns no more than 15 degrees. Held over the tightrope,
// the camera stands still and turns after his body, some 7 degrees a tenth
// at the bottom of the swing; a camera following him moves with him, some
// 35 a tenth. (The look key let the held camera go to the chase camera,
// whose place behind him stands beyond the hall's east wall: drawn in
// against the wall each frame, it lurched some 300 in a tenth of a second,
// and the level never took it back for the rest of the swing. Freed to a
// chase camera that keeps the look keys' pace, it turned round him and
// then rode his swing to and fro, 70 to 100 a tenth.)
struct TrapezeLookCase {
  const char* szName;
  const char* szKey;
};

TEST(SampleHalls, ALookKeyOnTheCoursesTrapezeLeavesTheViewSmoothWhileHeSwings) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const TrapezeLookCase kCases[] = {
      {"keypad 6 as he swings", "KP_6"},
      {"keypad 4 as he swings", "KP_4"},
  };
  std::vector<HallCase> cases;
  for (const TrapezeLookCase& c : kCases) {
    cases.push_back(HallCase{
        CoursePlace("tightrope end", 720, 300, 1250, -90),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.5f; },
            RunAndJumpAtTheBar(-400, 1250, 485, true),
            HoldFor({}, 0.5f),
            HoldFor({c.szKey}, 0.3f),
            HoldFor({}, 1.5f),
        }});
  }
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    ASSERT_NE(std::string::npos, out.find("course: trapeze grab")) << Tail(out);
    // Each report on the trapeze with the camera's place that follows it.
    struct Seen {
      float x, y, z, yaw;
    };
    std::vector<Seen> seen;
    std::istringstream lines(out.substr(out.find("course: trapeze grab")));
    std::string line;
    PlayState at;
    while (std::getline(lines, line)) {
      if (line.compare(0, 10, "halls: at ") == 0) at = LastPlayState(line + "\n", "halls");
      Seen c;
      if (at.valid && at.handler == kTRAPEZE && sscanf(line.c_str(), "halls: camera %f %f %f", &c.x, &c.y, &c.z) == 3) {
        c.yaw = atan2f(at.vx, at.vz) * kDEGREES;
        seen.push_back(c);
        at.valid = false;
      }
    }
    ASSERT_GT(seen.size(), 15u) << "he was not on the trapeze for the look key and the swing after it\n" << Tail(out);
    for (size_t i = 1; i < seen.size(); ++i) {
      const Seen &a = seen[i - 1], &b = seen[i];
      const float moved = sqrtf((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
      const float turned = fabsf(fmodf(b.yaw - a.yaw + 540.0f, 360.0f) - 180.0f);
      EXPECT_LE(moved, 60.0f) << "report " << i << ": from " << a.x << " " << a.y << " " << a.z << " to " << b.x << " "
                              << b.y << " " << b.z;
      EXPECT_LE(turned, 15.0f) << "report " << i << ": yaw " << a.yaw << " to " << b.yaw;
    }
  });
}

// As a person takes the trapeze, from where the tightrope leaves him: he
// steps off the rope onto its platform facing south, or a step or two on,
// wherever along the platform, sees the bar ahead above the take-off mark
// and holds W, the key that runs him into the view, steering by nothing
// else; he presses Space once he is on the mark (or a little before it, or
// standing on it). Each way he catches the bar. (With the camera held at
// one point over the platform's east end, W from anywhere north of its
// line ran him north-west: past the bar's north end, or back onto the
// rope's end.)
struct PersonRunCase {
  const char* szName;
  float fromX, fromZ, yaw;  // where he stands, facing the way yaw turns him from north
  float spaceX;             // Space goes down with W once he is west of this
};

TEST(SampleHalls, FromWhereTheRopeLeavesHimWHeldAndSpaceOnTheMarkCatchTheTrapeze) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const float kMARK_EAST = 485.0f;
  const PersonRunCase kCases[] = {
      {"just off the rope, facing south", 525, 1340, 180, kMARK_EAST},
      {"a step south of the rope", 525, 1300, 180, kMARK_EAST},
      {"at the platform's south part, facing south", 560, 1160, 180, kMARK_EAST},
      {"Space a little before the mark", 620, 1330, -90, kMARK_EAST + 50},
      {"W and Space together on the mark's north end", 470, 1340, 180, 1000},
  };
  std::vector<HallCase> cases;
  for (const PersonRunCase& c : kCases) {
    cases.push_back(HallCase{
        CoursePlace("tightrope end", c.fromX, 300, c.fromZ, c.yaw),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.5f; },
            // W held, and Space with it from the mark on, until he is on
            // the bar or has fallen.
            [c](StepPlayer& p, const PlayState& s, const std::string&) {
              if (!s.valid) return false;
              if (s.handler == kTRAPEZE || s.y < 150.0f || p.GameSince(s) >= 4.0f) return true;
              if (s.x <= c.spaceX) {
                p.Hold({"space", "w"});
              } else {
                p.Hold({"w"});
              }
              return false;
            },
            HoldFor({}, 0.5f),
        }});
  }
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    const size_t jumped = out.find("halls: action Jump");
    const PlayState at = LastPlayState(out.substr(0, jumped), "halls");
    EXPECT_NE(std::string::npos, jumped) << "he never jumped: at " << at.x << " " << at.y << " " << at.z << "\n"
                                         << Tail(out);
    EXPECT_NE(std::string::npos, out.find("course: trapeze grab"))
        << "jumped at " << at.x << " " << at.y << " " << at.z << "\n" << Tail(out);
    // Never back on the rope on the way.
    for (const PlayState& s : ReportsFrom(out, out.find("halls: placed")))
      EXPECT_NE(kTIGHTROPE, s.handler) << "back on the rope at " << s.x << " " << s.z;
  });
}

// From the tightrope's platform west at the trapeze, as a player tries it:
// Space alone, standing under the bar (the platform runs on west under it),
// or a jump toward the bar from a stand 200 or 120 east of it, or near it,
// catches the bar (260 above the platform). The bar hung 140 beyond the
// platform's west edge: standing under it meant standing on the floor, 560
// below it, and a player who saw it over his head from the platform jumped
// up short of it. From a stand, so that where he jumps holds on a loaded
// machine: a running jump goes where the keys, late by a loaded machine's
// moment, find him.
struct CatchCase {
  const char* szName;
  float fromX, fromZ;  // where he starts on the platform, facing west
  float toX, toZ;      // where he runs for
  float pressAt;       // walked there and stood, he jumps from there
  bool bUp;            // Space alone: a jump straight up where he stands
};

TEST(SampleHalls, AJumpFromTheCoursesPlatformTowardTheTrapezeCatchesIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const CatchCase kCases[] = {
      {"a jump from a stand 200 east of the bar", 680, 1250, -400, 1250, 600, false},
      {"a jump from a stand 120 east of the bar", 600, 1250, -400, 1250, 520, false},
      {"a jump from a stand near the bar", 560, 1250, -400, 1250, 470, false},
      {"Space alone under the bar's middle", 270, 1250, 270, 1250, 270, true},
      {"Space alone under the bar near its south end", 250, 1130, 250, 1130, 250, true},
  };
  std::vector<HallCase> cases;
  for (const CatchCase& c : kCases) {
    cases.push_back(HallCase{
        CoursePlace("tightrope end", c.fromX, 300, c.fromZ, -90),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.5f; },
            // Short presses west to where he jumps from, then still.
            [c](StepPlayer& p, const PlayState& s, const std::string&) {
              if (!s.valid) return false;
              if (s.x <= c.pressAt) {
                p.Hold({});
                return p.Still(s, 0.5f);
              }
              const std::vector<std::string> keys =
                  SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, c.pressAt - 20, c.fromZ, 1);
              if (!keys.empty()) p.TapByReports(s, keys[0].c_str(), 60, 0.3f);
              return false;
            },
            RunAndJumpAtTheBar(c.toX, c.toZ, c.pressAt, !c.bUp),
            HoldFor({}, 0.5f),
        }});
  }
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    // Where the jump started: the last report before the action turned to
    // the jump.
    const size_t jumped = out.find("halls: action Jump");
    ASSERT_NE(std::string::npos, jumped) << "he never jumped\n" << Tail(out);
    const PlayState at = LastPlayState(out.substr(0, jumped), "halls");
    ASSERT_TRUE(at.valid) << Tail(out);
    EXPECT_NE(std::string::npos, out.find("course: trapeze grab"))
        << "jumped at " << at.x << " " << at.y << " " << at.z << "\n" << Tail(out);
  });
}

// A fall beside each station of the course's upper half, onto the floor
// under it: from where he lands, a short walk takes him to a way up, and
// up it he stands at the station again, all within a few seconds of the
// game (a miss at the trapeze cost the climbing wall and the tightrope
// again, two or three minutes). From the trapeze he lands in the gap
// between the platforms, and the third ladder, up the tightrope's
// platform's south face at its west end, takes him back onto the platform
// under the bar (the second ladder, up the climbing wall's block's south
// face onto the block where the rope starts, and the rope walked again the
// way it counts, are the long way back to it, and a tightrope walker's).
struct FallCase {
  const char* szName;
  const char* szDoneUpTo;  // the stages done before the fall
  float x, z;              // where he landed on the floor
  float footX, footZ;      // the foot of the way up, walked to
  float intoX, intoZ;      // what he pushes into from there to go up
  // Whether he stands at the station again.
  std::function<bool(const PlayState& s)> atStation;
};

TEST(SampleHalls, AfterAFallBesideEachCourseStationAShortWayLeadsBackUpToIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const FallCase kCases[] = {
      {"the trapeze, by the ladder under its bar", "tightrope end", 60, 1300, 240, 1000, 240, 1200,
       // On the tightrope's platform again, the trapeze's bar over him.
       [](const PlayState& s) {
         return s.handler == kON_FOOT && s.y > 290.0f && s.x > 200.0f && s.z > 1100.0f && s.z < 1400.0f;
       }},
      {"the trapeze, back by the rope", "tightrope end", 60, 1300, 350, 1800, 350, 2000,
       // On the climbing wall's block, where the rope starts.
       [](const PlayState& s) { return s.handler == kON_FOOT && s.y > 290.0f && s.z > 1900.0f; }},
      {"the tightrope", "tightrope", 560, 1650, 150, 1980, 400, 1980,
       // On the climbing wall's block, where the rope starts.
       [](const PlayState& s) { return s.handler == kON_FOOT && s.y > 290.0f && s.z > 1900.0f; }},
  };
  std::vector<HallCase> cases;
  std::vector<std::shared_ptr<float>> upAts;  // each case's: when he stood at the station again
  for (const FallCase& c : kCases) {
    auto upAt = std::make_shared<float>(-1.0f);
    upAts.push_back(upAt);
    cases.push_back(HallCase{
        CoursePlace(c.szDoneUpTo, c.x, 0, c.z, 0),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
            // In short presses, a tap a report, to the foot of the way up.
            [c](StepPlayer& p, const PlayState& s, const std::string&) {
              if (!s.valid) return false;
              const std::vector<std::string> keys =
                  SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, c.footX, c.footZ, 15);
              if (keys.empty() || p.GameSince(s) >= 15.0f) return true;
              p.TapByReports(s, keys[0].c_str(), 120, 0.0f);
              return false;
            },
            // Into the way up, and up it with W, until he stands at the
            // station (or the time is up).
            [c, upAt](StepPlayer& p, const PlayState& s, const std::string&) {
              if (!s.valid) return false;
              if (c.atStation(s)) {
                *upAt = s.t;
                p.Hold({});
                return true;
              }
              if (p.GameSince(s) >= 20.0f) return true;
              if (s.handler == kLADDER || s.handler == kWALL) {
                p.Hold({"w"});
              } else if (s.handler == kON_FOOT && s.y < 50.0f) {
                // Short presses of the key that pushes most nearly into it.
                const std::vector<std::string> keys =
                    SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, c.intoX, c.intoZ, 1);
                if (!keys.empty()) p.TapByReports(s, keys[0].c_str(), 200, 0.0f);
              } else {
                p.Hold({});
              }
              return false;
            },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
        }});
  }
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t i, const std::string& out) {
    const FallCase& c = kCases[i];
    const float upAt = *upAts[i];
    const std::vector<PlayState> reports = ReportsFrom(out, out.find("halls: placed"));
    ASSERT_FALSE(reports.empty()) << Tail(out);
    if (upAt < 0.0f) {
      ADD_FAILURE() << "never back at the station; at the end at " << reports.back().x << " " << reports.back().y
                    << " " << reports.back().z << " handler " << reports.back().handler << "\n" << Tail(out);
      return;
    }
    // The way up starts a short walk from where he landed, and he was back
    // within seconds of the game (a walk there in taps included).
    EXPECT_LT(std::hypot(c.footX - c.x, c.footZ - c.z), 700.0f);
    EXPECT_LT(upAt - reports.front().t, 20.0f) << "seconds of the game from the fall to the station";
  });
}

// The course's second ladder, up the climbing wall's block's south face,
// taken by one who fell off the tightrope onto the floor before its end:
// up it with W he stands on the block, and from its top the chevrons there
// (east, then south along the rope's line) lead him onto the rope at its
// start, along it south and off onto the platform at its end, where the
// course counts the tightrope's end. (Up the tightrope's platform's west
// face, the ladder's top faced him east, the rope's far end before him: a
// player walked the rope back north, and it did not count.)
TEST(SampleHalls, TheCoursesSecondLadderLeadsOntoTheTightropeTheWayItCounts) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall(
      "CACO", CoursePlace("tightrope", 560, 0, 1650, 0),
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
          // W held, under the camera held behind him towards the ladder, to
          // it, into it and up it until he stands on the block. (Steered in
          // taps to its foot, under the camera that follows him there, he
          // circled the foot and ran past the block's corner onto the
          // climbing wall.)
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            if (!s.valid) return false;
            p.Hold({"w"});
            return p.GameSince(s) >= 20.0f || (s.handler == kON_FOOT && s.y > 290.0f && s.z > 1900.0f);
          },
          // From the top, the east chevron to the rope's line behind the
          // south one; then south along the line, onto the rope and along it
          // until he stands on the platform at its end.
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 525, 2200, 30); },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            if (p.SawEver("course: tightrope end") || p.GameSince(s) >= 20.0f) return true;
            p.WalkTo(s, 525, 1200, 1);
            return false;
          },
          HoldFor({}, 0.5f),
      },
      &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  const std::vector<PlayState> reports = ReportsFrom(out, out.find("halls: placed"));
  ASSERT_FALSE(reports.empty()) << Tail(out);
  // Up the ladder onto the block, then onto the rope at its north end.
  size_t i = 0;
  while (i < reports.size() && reports[i].handler != kLADDER) ++i;
  ASSERT_LT(i, reports.size()) << "never on the ladder\n" << Tail(out);
  while (i < reports.size() && !(reports[i].handler == kON_FOOT && reports[i].y > 290.0f && reports[i].z > 1900.0f))
    ++i;
  ASSERT_LT(i, reports.size()) << "never on the block\n" << Tail(out);
  while (i < reports.size() && reports[i].handler != kTIGHTROPE) ++i;
  ASSERT_LT(i, reports.size()) << "never on the rope\n" << Tail(out);
  EXPECT_GT(reports[i].z, 1800.0f) << "taken onto the rope at its start";
  EXPECT_NE(std::string::npos, out.find("course: tightrope end")) << Tail(out);
}

// The course's pole, taken as the chevrons lead him from the slope's foot
// (facing the pole there, the camera behind him: run at from the slope's
// foot itself, where the tower keeps the camera off to his side, he ran
// towards the camera, and the keys that had run him into the pole meant
// "down" once the level turned the view to behind him on it, and stepped
// him off it), and left with a jump: with the stick let go (straight
// back, the way he came), or with the stick pushed towards the rail or
// west, to the side away from it. From where he lands he heads straight for the rail's start
// and reaches it without taking the pole again. (The pole stood on the line
// from the slope's foot to the rail: he took it from the south, jumped off
// back south and walked north into it again.) The place lines report where
// the pole and the rail stand. A jump straight away from the rail is not
// a case: from there the pole is on the line back to the rail wherever it
// stands, and the straight walk takes it again, as it should.
struct PoleLeaveCase {
  const char* szName;
  float stickX, stickZ;  // the way the stick pushes as he jumps (0, 0: let go)
};

TEST(SampleHalls, FromWhereHeJumpsOffTheCoursesPoleTheWayToTheRailPassesClearOfIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const PoleLeaveCase kCases[] = {
      {"the stick let go", 0, 0},
      {"the stick towards the rail", 1, 1},
      {"the stick west, away from the rail", -1, 0},
  };
  std::vector<HallCase> cases;
  for (const PoleLeaveCase& c : kCases) {
    cases.push_back(HallCase{
CoursePlace("slope foot", -150, 0, 650, -124) +
            "        local px, py, pz = GetAbsPosition(FindScriptObject('Pole'))\n"
            "        local rx, ry, rz = GetAbsPosition(FindScriptObject('Rail'))\n"
            "        print(format('halls: pole %.0f %.0f', px, pz))\n"
            "        print(format('halls: rail %.0f %.0f', rx, rz))\n",
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
            // Into the pole, and up it a little.
            [](StepPlayer& p, const PlayState& s, const std::string&) {
              float x, z;
              if (!s.valid || !PlaceSaid(p, "halls: pole ", x, z)) return false;
              if (s.handler == kPOLE) return true;
              p.Toward(s, x, z, {});
              return false;
            },
            HoldFor({"w"}, 1.0f),
            HoldFor({}, 0.7f),
            // Off it with a jump, the stick as the case has it.
            [c](StepPlayer& p, const PlayState& s, const std::string&) {
              if (!s.valid) return false;
              std::vector<std::string> keys;
              if (c.stickX != 0 || c.stickZ != 0)
                keys = SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, s.x + 1000 * c.stickX, s.z + 1000 * c.stickZ, 0);
              if (p.GameSince(s) >= 0.3f) keys.push_back("space");
              p.Hold(keys);
              return s.handler == kON_FOOT;
            },
            [](StepPlayer& p, const PlayState& s, const std::string&) {
              p.Hold({});
              return s.valid && s.y < 5.0f && p.Still(s, 0.3f);
            },
            // Straight for the rail's line 300 short of its start, then
            // along it, until the rail takes him (or he is taken by the pole
            // again). (From where some jumps land him west of the pole, the
            // line straight to the rail's start meets the far platform's
            // south-east corner, which held him.)
            [](StepPlayer& p, const PlayState& s, const std::string&) {
              float x, z;
              if (!s.valid || !PlaceSaid(p, "halls: rail ", x, z)) return false;
              if (s.handler == kRAIL || s.handler == kPOLE || p.GameSince(s) >= 20.0f) return true;
              p.Toward(s, x, s.z < z - 300 ? z - 300 : s.z > z - 100 ? z + 300 : z - 50, {});
              return false;
            },
            HoldFor({}, 0.5f),
        }});
  }
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    const std::vector<PlayState> reports = ReportsFrom(out, out.find("halls: placed"));
    ASSERT_FALSE(reports.empty()) << Tail(out);
    // On the pole once, then off it, then on the rail.
    int poleSpells = 0;
    bool onRail = false;
    for (size_t i = 0; i < reports.size(); ++i) {
      if (reports[i].handler == kPOLE && (i == 0 || reports[i - 1].handler != kPOLE)) ++poleSpells;
      if (reports[i].handler == kRAIL) onRail = true;
    }
    EXPECT_EQ(1, poleSpells) << Tail(out);
    EXPECT_TRUE(onRail) << "never on the rail; at the end at " << reports.back().x << " " << reports.back().z << "\n"
                        << Tail(out);
  });
}


// On the course's pole the chase camera shows him whole, whichever side he
// took the pole from and however he swung round it: once he has held still
// it stands on the side of his back (his body hangs on the side of the
// post he faces away from, the post beyond him), more behind him than
// beside him, and looks at his back from no steeper than 30 degrees over
// his middle; all the while he is on the pole it keeps 200 out from the
// post's axis (never across the post, through him). He walks into the pole
// from a few steps out on one side, climbs a second, swings round it with
// A or D held for a time, and holds still 1.5 s. (Held 450 up, the camera
// looked down 36 degrees at him as he began to climb, on his hat and
// knapsack; moved a quarter turn at a time as he swung half round, it came
// 179 from the axis.)
struct PoleViewCase {
  const char* szName;
  float x, z;             // where he starts, facing the pole (at x -450, z 450)
  const char* szSwing;    // the key he swings with ("" for none)
  float swingSeconds;
  const char* szLook = "";  // a look key held before the swing ("" for none)
  float lookSeconds = 0;
};

TEST(SampleHalls, OnTheCoursesPoleTheCameraShowsHisBackWhicheverWayHeCameAndSwung) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const float kPOLE_X = -450, kPOLE_Z = 450;
  const PoleViewCase kCases[] = {
      {"from the slope's foot", -150, 650, "", 0},
      {"from the north", -450, 750, "", 0},
      {"from the west", -750, 450, "", 0},
      {"from the south", -450, 150, "", 0},
      {"from the slope's foot, swung an eighth round with A", -150, 650, "a", 0.15f},
      {"from the slope's foot, swung an eighth round with D", -150, 650, "d", 0.15f},
      {"from the north, swung half round with D", -450, 750, "d", 0.6f},
      // (The look keys free the held camera; the level held it no more
      // once they had turned it, and A or D left the post between them.)
      {"from the north, the view turned a third round him with the look keys, then swung with D", -450, 750, "d",
       0.3f, "KP_4", 0.8f},
  };
  std::vector<HallCase> cases;
  for (const PoleViewCase& c : kCases) {
    std::vector<PlayStep> steps = {
        [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
        [=](StepPlayer& p, const PlayState& s, const std::string&) {
          if (!s.valid) return false;
          if (s.handler == kPOLE) return true;
          p.Toward(s, kPOLE_X, kPOLE_Z, {});
          return false;
        },
        HoldFor({"w"}, 1.0f),
    };
    if (*c.szLook) {
      steps.push_back(HoldFor({c.szLook}, c.lookSeconds));
      steps.push_back(HoldFor({}, 0.5f));
    }
    if (*c.szSwing) steps.push_back(HoldFor({c.szSwing}, c.swingSeconds));
    steps.push_back(HoldFor({}, 1.5f));
    // (his facing said every tenth of a second, beside the reports)
    const std::string facing =
        "        Global.onTimerPoleFacing = function(self)\n"
        "          local fx, fy, fz = GetEntityForwardVector(FindScriptObject('Ruzi', 1))\n"
        "          print(format('halls: facing %.3f %.3f', fx, fz))\n"
        "        end\n"
        "        CreateNamedTimer(Global, 0.1, 'PoleFacing', 1000000)\n";
    const float yaw = atan2f(kPOLE_X - c.x, kPOLE_Z - c.z) * kDEGREES;
    cases.push_back(HallCase{CoursePlace("slope foot", c.x, 0, c.z, yaw) + facing, steps});
  }
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    // The reports in order, each with the camera's place said after it and
    // his facing as last said before it.
    float fx = 0, fz = 0, nearest = 1e9f;
    bool facing = false, onPole = false;
    PlayState last;
    float cx = 0, cy = 0, cz = 0;
    std::istringstream lines(out.substr(out.find("halls: placed")));
    for (std::string line; std::getline(lines, line);) {
      if (sscanf(line.c_str(), "halls: facing %f %f", &fx, &fz) == 2) facing = true;
      const PlayState s = LastPlayState(line + "\n", "halls");
      if (s.valid) last = s;
      if (last.valid && sscanf(line.c_str(), "halls: camera %f %f %f", &cx, &cy, &cz) == 3 && last.handler == kPOLE) {
        onPole = true;
        nearest = std::min(nearest, std::hypot(cx - kPOLE_X, cz - kPOLE_Z));
      }
    }
    ASSERT_TRUE(onPole && facing) << "never on the pole\n" << Tail(out);
    ASSERT_EQ(kPOLE, last.handler) << "off the pole by the end\n" << Tail(out);
    EXPECT_GE(nearest, 200.0f) << "the camera came across the post\n" << Tail(out);
    const float ox = cx - kPOLE_X, oz = cz - kPOLE_Z, out2 = std::hypot(ox, oz);
    const float back = std::acos(std::max(-1.0f, std::min(1.0f, -(ox * fx + oz * fz) / (out2 * std::hypot(fx, fz))))) *
                       kDEGREES;
    EXPECT_LE(back, 45.0f) << "degrees from straight behind him: the camera at " << cx << " " << cy << " " << cz
                           << ", he faces " << fx << " " << fz << "\n" << Tail(out);
    const float down = std::atan2(cy - (last.y + 100.0f), out2) * kDEGREES;
    EXPECT_LE(down, 30.0f) << "degrees down at his middle (" << last.y + 100.0f << " up) from the camera at " << cy;
  });
}

// The course's rail, walked at with W held from where a player stands
// before it, as one at the keyboard does: in the gap between the two
// platforms (x -60 to 200; the rail runs north on its middle line, x 70,
// from 150 past its end), facing north on the rail's line, a body's width
// (84, the width of his body's sphere) to its left or right, against
// either platform's face, or turned towards it: each walk takes the rail
// near its start, and the course counts it. (On x 0 the rail took only a
// body within some 38 of its line: walked north through the gap a body's
// width aside, or from its middle, he passed it by, and every goal after
// it waited for it.) Only its start takes him from the floor: walked off
// from its far end towards the climbing wall, past the chevron there, or
// walked north beside it from past its start, he is not taken onto it,
// though its line reaches as far either side as it does at its start.
// (Taken anywhere on its first 220, a player steered from its far end back
// south beside it was slid back to its start, and walked north onto it
// again.)
struct RailWalkCase {
  const char* szName;
  float x, z, yaw;  // where he stands, facing the way yaw turns him from north
  bool taken;       // whether the walk takes the rail
};

TEST(SampleHalls, WHeldAtTheCoursesRailFromBeforeItTakesItStraightOffsetOrSlanted) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const RailWalkCase kCases[] = {
      {"straight, on the rail's line", 70, 1300, 0, true},
      {"a body's width to its left, by the far platform", -14, 1300, 0, true},
      {"a body's width to its right, by the tightrope's platform", 154, 1300, 0, true},
      {"turned 20 degrees towards it, from the gap's east side", 154, 1250, -20, true},
      {"turned 25 degrees towards it, from the gap's west side", -14, 1250, 25, true},
      {"walked off from its far end towards the climbing wall", 70, 2260, 130, false},
      {"walked north beside it, a body's width aside, from past its start", 154, 1760, 0, false},
  };
  std::vector<HallCase> cases;
  for (const RailWalkCase& c : kCases) {
    cases.push_back(HallCase{
        CoursePlace(c.taken ? "off the pole" : "rail end", c.x, 0, c.z, c.yaw),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
            // W held until the rail takes him, he is well past its start or
            // the time is up.
            [c](StepPlayer& p, const PlayState& s, const std::string&) {
              if (!s.valid) return false;
              p.Hold({"w"});
              return s.handler == kRAIL || (c.taken && s.z > 1900.0f) || p.GameSince(s) >= (c.taken ? 6.0f : 1.2f);
            },
            HoldFor({}, 0.5f),
        }});
  }
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t i, const std::string& out) {
    const RailWalkCase& c = kCases[i];
    const std::vector<PlayState> reports = ReportsFrom(out, out.find("halls: placed"));
    ASSERT_FALSE(reports.empty()) << Tail(out);
    const auto onRail = std::find_if(reports.begin(), reports.end(), [](const PlayState& s) { return s.handler == kRAIL; });
    if (!c.taken) {
      EXPECT_TRUE(onRail == reports.end()) << "taken onto the rail at " << onRail->x << " " << onRail->z << "\n"
                                           << Tail(out);
      // He walked on, away from where he stood.
      EXPECT_GT(std::hypot(reports.back().x - c.x, reports.back().z - c.z), 100.0f) << Tail(out);
      return;
    }
    if (onRail == reports.end()) {
      const auto nearest = std::min_element(reports.begin(), reports.end(), [](const PlayState& a, const PlayState& b) {
        return std::fabs(a.x - 70.0f) + (a.z > 1600.0f && a.z < 2200.0f ? 0.0f : 1000.0f) <
               std::fabs(b.x - 70.0f) + (b.z > 1600.0f && b.z < 2200.0f ? 0.0f : 1000.0f);
      });
      ADD_FAILURE() << "never on the rail; nearest its line at " << nearest->x << " " << nearest->z
                    << ", at the end at " << reports.back().x << " " << reports.back().z << "\n"
                    << Tail(out);
      return;
    }
    // Taken at its start, and counted.
    EXPECT_LT(onRail->z, 1700.0f);
    EXPECT_NE(std::string::npos, out.find("course: rail at")) << Tail(out);
  });
}

// The course's tower beside the pole, where a jump off the pole's top
// lands him: on its west edge (the place a player reported, x -318 z 227,
// facing back at the pole), nudged a step with S and let go, he stands at
// the edge facing the drop. Each of W, S, A and D held a second from there
// moves him, on along the tower's top or off its edge onto the floor.
// (He stopped there in a teeter, which the sample's player has no
// animation for: frozen, only the stick pushed square back from the edge
// or a jump took him out of it, and W, S or W and D held did nothing.)
TEST(SampleHalls, AtTheCoursesTowerEdgeWhereAJumpOffThePoleLandsHimEachKeyMovesHim) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const char* const kKeys[] = {"w", "s", "a", "d"};
  std::vector<HallCase> cases;
  std::vector<std::shared_ptr<PlayState>> stoods;  // each case's
  for (const char* szKey : kKeys) {
    auto stood = std::make_shared<PlayState>();
    stoods.push_back(stood);
    cases.push_back(HallCase{
        CoursePlace("off the pole", -318, 420, 227, 300),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
            // The nudge, and the keys let go.
            [](StepPlayer& p, const PlayState& s, const std::string&) {
              p.Hold({"s"});
              return p.GameSince(s) >= 0.15f;
            },
            [stood](StepPlayer& p, const PlayState& s, const std::string&) {
              p.Hold({});
              if (p.GameSince(s) < 1.5f) return false;
              *stood = s;
              return true;
            },
            HoldFor({szKey}, 1.0f),
            HoldFor({}, 0.2f),
        }});
  }
  CheckHallCases("CACO", cases, [&](size_t i) { return kKeys[i]; }, [&](size_t i, const std::string& out) {
    const std::shared_ptr<PlayState>& stood = stoods[i];
    ASSERT_TRUE(stood->valid) << Tail(out);
    EXPECT_GT(stood->y, 350.0f) << "not on the tower after the nudge\n" << Tail(out);
    const std::vector<PlayState> reports = ReportsFrom(out, out.find("halls: placed"));
    ASSERT_FALSE(reports.empty()) << Tail(out);
    const PlayState& last = reports.back();
    const float moved = std::hypot(last.x - stood->x, last.z - stood->z) + std::fabs(last.y - stood->y);
    EXPECT_GT(moved, 100.0f) << "from " << stood->x << " " << stood->y << " " << stood->z << " to " << last.x << " "
                             << last.y << " " << last.z << "\n"
                             << Tail(out);
  });
}

// The wedge under the course's slope, closed at either side: steered from
// the floor beside the slope straight across under it, he is stopped at
// its side and never goes in. (Its sides stood open: walked at from the
// west or the east he went in under the slope, pressed against its
// underside, as one let go from the pole did, running on with W.)
struct SlopeSideCase {
  const char* szName;
  float x, z;    // where he starts, on the floor beside the slope
  float toX;     // where he is steered to, across under the slope
};

TEST(SampleHalls, TheSpaceUnderTheCoursesSlopeIsClosedAtEitherSide) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const SlopeSideCase kCases[] = {
      {"from the west, under its high end", -450, 360, 300},
      {"from the east, half way down it", 450, 450, -300},
  };
  std::vector<HallCase> cases;
  for (const SlopeSideCase& c : kCases) {
    const float toX = c.toX, toZ = c.z;
    cases.push_back(HallCase{
        CoursePlace("off the pole", c.x, 0, c.z, c.x < 0 ? 90 : -90),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
            [toX, toZ](StepPlayer& p, const PlayState& s, const std::string&) {
              if (!s.valid) return false;
              p.Toward(s, toX, toZ, {});
              return p.GameSince(s) >= 2.5f;
            },
            HoldFor({}, 0.3f),
        }});
  }
  CheckHallCases("CACO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    const std::vector<PlayState> reports = ReportsFrom(out, out.find("halls: placed"));
    ASSERT_FALSE(reports.empty()) << Tail(out);
    // Furthest in towards the slope's middle line, x 0.
    const PlayState* in = &reports.front();
    for (const PlayState& r : reports)
      if (std::fabs(r.x) < std::fabs(in->x)) in = &r;
    EXPECT_GE(std::fabs(in->x), 300.0f) << "in under the slope at " << in->x << " " << in->y << " " << in->z << "\n"
                                        << Tail(out);
    // And he did walk up to it.
    EXPECT_LT(std::fabs(in->x), 380.0f) << "never at the slope's side; nearest at " << in->x << " " << in->z << "\n"
                                        << Tail(out);
  });
}

// The course's stages count in their order only, and each on its own
// prop. Put at the slope's foot from the start, without going up the
// tower, and walked onto the third ladder, up the tightrope's platform:
// neither the slope's foot nor the ladder is counted. (He was counted down
// the slope, the first goal struck, and the third ladder counted as the
// tower's.) The course's place lines report where the third ladder stands.
TEST(SampleHalls, TheCoursesStagesCountInTheirOrderAndOnlyOnTheirOwnProps) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall(
      "CACO",
      CoursePlace("start", 0, 0, 650, 0) +
          "        local tx, ty, tz = GetAbsPosition(FindScriptObject('TrapezeLadder'))\n"
          "        print(format('halls: third ladder %.0f %.0f', tx, tz))\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
          // Up to the ladder's foot from before it (the climber stands on
          // its south side), and on north into it until it takes him.
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            float x, z;
            if (!s.valid || !PlaceSaid(p, "halls: third ladder ", x, z)) return false;
            if (s.handler == kLADDER || p.GameSince(s) >= 15.0f) return true;
            if (std::fabs(s.x - x) > 30.0f || s.z < z - 250.0f || s.z > z - 40.0f)
              p.Toward(s, x, z - 120.0f, {});
            else
              p.Hold(SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, x, z + 100.0f, 0));
            return false;
          },
          HoldFor({}, 1.0f),
      },
      &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  const size_t placed = out.find("halls: placed");
  ASSERT_NE(std::string::npos, placed) << Tail(out);
  ASSERT_NE(std::string::npos, out.find("ladder: on", placed)) << "never on the third ladder\n" << Tail(out);
  EXPECT_EQ(std::string::npos, out.find("course: slope foot", placed)) << "the slope's foot counted first";
  EXPECT_EQ(std::string::npos, out.find("course: ladder at", placed)) << "the third ladder counted as the tower's";
}

// The opening of a door case's timer: the sample level is loaded and, once
// there, he is placed facing the door (yaw in degrees, place "x, y, z"); the
// timer goes on with the level's and the hall script's names at hand.
std::string DoorTimerOpening(int yaw, const char* szPlace) {
  return "    LoadNewLevel('CAKC')\n"
         "    halls_t = 0\n"
         "    Global.onTimerDoor = function(self)\n"
         "      halls_t = halls_t + 0.1\n"
         "      local level = strupper(GetCurrentLevelName() or '')\n"
         "      local ruzi = FindScriptObject('Ruzi', 1)\n"
         "      local hall = FindScriptObject('LevelScript', 1)\n"
         "      if not ruzi or not hall then return end\n"
         "      if level == 'CAKC' and not door_placed then\n"
         "        door_placed = 1\n"
         "        SetAbsOrientation(ruzi, 0, " + std::to_string(yaw) + ", 0)\n"
         "        SetAbsPosition(ruzi, " + std::string(szPlace) + ")\n"
         "        print('halls: placed')\n"
         "      end\n";
}

// The course's first ladder from the door he comes in by: walked into the
// sample level's north-east corner (heading north-east), he starts the
// course facing north, and a moment later the view shows the tower's
// ladder, green like the chevrons, in the middle of it, above the
// chevrons on the floor. (He kept the way he walked into the corner, facing
// the course's east wall, and the ladder's dark boards hardly showed
// against the tower's planks.) No key was held through the load; his
// first W, a second long, keeps the view where it looked (within 10
// degrees) and walks him the way it looked (within 15). (The course held
// its own camera at the start and gave the view back to the chase camera
// as he stepped off it: the view swung some 60 degrees and W took him at
// the east wall.)
TEST(SampleHalls, TheCoursesFirstLadderShowsAheadOfHimAsHeComesInByTheDoor) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  std::vector<std::string> shots;
  const std::string boot =
      DoorTimerOpening(45, "860, 0, 860") +
      "      if level == 'CACO' and hall.reached and hall.reached['start'] then\n"
      "        course_t = (course_t or 0) + 0.1\n"
      "        if course_t >= 2.0 and not shot_taken then\n"
      "          shot_taken = 1\n"
      "          CaptureScreenShot(0, 1)\n"
      "          local x, y, z = GetEntityForwardVector(ruzi)\n"
      "          print(format('halls: shot ladder facing %.2f %.2f', x, z))\n"
      "        end\n"
      "      end\n"
      + PlayStateReportLines("halls", "halls_t") +
      "      flush()\n"
      "    end\n"
      "    CreateNamedTimer(Global, 0.1, 'Door', 1000000)\n";
  PlayState before, after;
  const SampleRun run = RunHallBooted(
      boot,
      {
          [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("halls: shot ladder"); },
          [&before](StepPlayer& p, const PlayState& s, const std::string&) {
            before = s;
            return p.GameSince(s) >= 0.5f;
          },
          [&after](StepPlayer& p, const PlayState& s, const std::string&) {
            p.Hold({"w"});
            after = s;
            return p.GameSince(s) >= 1.0f;
          },
      },
      &failure, &shots);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  EXPECT_NE(std::string::npos, out.find("sample level: on to the course")) << Tail(out);
  ASSERT_TRUE(before.valid && after.valid) << Tail(out);
  const float viewTurn = TurnBetween(before.vx, before.vz, after.vx, after.vz);
  const float dx = after.x - before.x, dz = after.z - before.z;
  printf("door: first W turned the view %.1f degrees, walked %.0f at %.1f degrees off the arrival view\n", viewTurn,
         std::hypot(dx, dz), TurnBetween(before.vx, before.vz, dx, dz));
  EXPECT_LT(viewTurn, 10.0f) << "view " << before.vx << " " << before.vz << " then " << after.vx << " " << after.vz;
  ASSERT_GT(std::hypot(dx, dz), 100.0f) << "W hardly moved him\n" << Tail(out);
  EXPECT_LT(TurnBetween(before.vx, before.vz, dx, dz), 15.0f)
      << "walked " << dx << " " << dz << " under the arrival view " << before.vx << " " << before.vz;
  ASSERT_EQ(1u, shots.size()) << Tail(out);
  if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS")) {
    WriteFile(std::string(keep) + "/door.bmp", shots[0]);
    WriteFile(std::string(keep) + "/door.log", out);
  }
  const size_t facing = out.find("halls: shot ladder facing ");
  ASSERT_NE(std::string::npos, facing) << Tail(out);
  float fx = 0, fz = 0;
  ASSERT_EQ(2, sscanf(out.c_str() + facing + strlen("halls: shot ladder facing "), "%f %f", &fx, &fz)) << Tail(out);
  EXPECT_GT(fz, 0.95f) << "facing " << fx << " " << fz;
  Picture pic;
  ASSERT_TRUE(ReadPicture(shots[0], pic));
  float mean[3];
  // The ladder: green in the middle fifth of the columns, above his head
  // (the chevrons lie on the floor below).
  const int green = MeanColourIn(pic, 320, 0, 480, 250, TrapezeGreen, mean);
  printf("door: ladder green %d\n", green);
  EXPECT_GT(green, 300) << "the ladder ahead of him";
}

// Into the powers' room by its door on the sample level's ledge, as a new
// player comes: he walks into the door's zone, lets go of the keys as the
// room loads and stands two seconds; then holds W for a second. He arrives
// facing into the room, the chase camera straight behind him and clear of
// the walls; the view does not turn by itself (within 10 degrees while he
// stands and through the second of W), W walks him the way the view looked
// (within 15 degrees), away from the south wall and its door back, and the
// room stays loaded. (He arrived 300 from the south wall, the door back
// beside him: the chase camera had no room behind him and was held high
// against the wall, and walking on along the wall took him out by the door.)
TEST(SampleHalls, ThePowersRoomsArrivalFacesIntoTheRoomAndWWalksHimThere) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const std::string boot =
      DoorTimerOpening(30, "-590, 150, 940") +
      "      if level == 'CAPO' and hall.reached and hall.reached['start'] and not arrived then\n"
      "        arrived = 1\n"
      "        local fx, fy, fz = GetEntityForwardVector(ruzi)\n"
      "        print(format('halls: arrived facing %.3f %.3f', fx, fz))\n"
      "      end\n"
      "      if level == 'CAPO' then\n"
      + PlayStateReportLines("halls", "halls_t",
                             "        local cx, cy, cz = GetCameraPosition()\n"
                             "        if cx then print(format('halls: camera %.1f %.1f %.1f', cx, cy, cz)) end\n") +
      "      end\n"
      "      flush()\n"
      "    end\n"
      "    CreateNamedTimer(Global, 0.1, 'Door', 1000000)\n";
  PlayState first, before, after;
  const SampleRun run = RunHallBooted(
      boot,
      {
          [&first](StepPlayer& p, const PlayState& s, const std::string&) {
            first = s;
            return p.SawEver("halls: arrived") && s.valid;
          },
          [&before](StepPlayer& p, const PlayState& s, const std::string&) {
            before = s;
            return p.GameSince(s) >= 2.0f;
          },
          [&after](StepPlayer& p, const PlayState& s, const std::string&) {
            p.Hold({"w"});
            after = s;
            return p.GameSince(s) >= 1.0f;
          },
          HoldFor({}, 0.3f),
      },
      &failure, nullptr);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  ASSERT_NE(std::string::npos, out.find("sample level: on to the powers")) << Tail(out);
  EXPECT_EQ(std::string::npos, out.find("exit sign BackSign: back to")) << "W took him out by the door back";
  ASSERT_TRUE(first.valid && before.valid && after.valid) << Tail(out);
  // Facing into the room: more north than along the south wall.
  const size_t arrived = out.find("halls: arrived facing ");
  ASSERT_NE(std::string::npos, arrived) << Tail(out);
  float fx = 0, fz = 0;
  ASSERT_EQ(2, sscanf(out.c_str() + arrived, "halls: arrived facing %f %f", &fx, &fz));
  EXPECT_GT(fz, 0.9f) << "facing " << fx << " " << fz;
  // The camera straight behind him from the first report, some 450 back,
  // and off the walls.
  const size_t seen = out.find("halls: camera ", arrived);
  ASSERT_NE(std::string::npos, seen) << Tail(out);
  float cx = 0, cy = 0, cz = 0;
  ASSERT_EQ(3, sscanf(out.c_str() + seen, "halls: camera %f %f %f", &cx, &cy, &cz));
  const PlayState at = LastPlayStateFrom(out.substr(0, out.find('\n', seen)), "halls", arrived);
  ASSERT_TRUE(at.valid) << Tail(out);
  const float bx = cx - at.x, bz = cz - at.z, back = std::hypot(bx, bz);
  printf("door: camera %.0f behind him, %.1f degrees off his back; first W turned the view %.1f degrees\n", back,
         TurnBetween(-fx, -fz, bx, bz), TurnBetween(before.vx, before.vz, after.vx, after.vz));
  EXPECT_GT(back, 300.0f) << "the camera at " << cx << " " << cy << " " << cz << ", he at " << at.x << " " << at.z;
  EXPECT_LT(TurnBetween(-fx, -fz, bx, bz), 15.0f) << "the camera at " << cx << " " << cz << ", he at " << at.x << " " << at.z;
  EXPECT_LT(std::max(std::fabs(cx), std::fabs(cz)), 780.0f) << "the camera against a wall";
  // The view keeps still while he stands, and through his first W.
  EXPECT_LT(TurnBetween(first.vx, first.vz, before.vx, before.vz), 10.0f)
      << "view " << first.vx << " " << first.vz << " then " << before.vx << " " << before.vz;
  EXPECT_LT(TurnBetween(before.vx, before.vz, after.vx, after.vz), 10.0f)
      << "view " << before.vx << " " << before.vz << " then " << after.vx << " " << after.vz;
  const float dx = after.x - before.x, dz = after.z - before.z;
  ASSERT_GT(std::hypot(dx, dz), 100.0f) << "W hardly moved him\n" << Tail(out);
  EXPECT_LT(TurnBetween(before.vx, before.vz, dx, dz), 15.0f)
      << "walked " << dx << " " << dz << " under the arrival view " << before.vx << " " << before.vz;
  EXPECT_GT(dz, 100.0f) << "walked " << dx << " " << dz << ": not away from the south wall";
}

// The powers' room's crate thrown by telekinesis at nothing in particular,
// as a new player throws it: let go at once, or with the aim moved a little
// ahead, aside, or back towards himself and past him. Wherever the claw
// lets it go, the crate falls and comes to rest on the floor, and not inside
// him. (It hung in the air where the claw let it go, and, thrown back at
// him, inside him: the room gave it no weight.) A timer reports the crate,
// the player, the input mode, whether the claw holds the crate and whether
// he looks at it; once the crate has been let go and stayed still for a
// second and a half, it says where it rests and puts the crate and the
// player back for the next throw.
TEST(SampleHalls, TheCrateThrownByTelekinesisAtNothingComesToRestOnTheFloor) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Throw {
    const char* szWhat;
    std::vector<std::string> keys;  // held with E while the crate is up
    float seconds;                  // of the game's time
  };
  const std::vector<Throw> throws = {
      {"let go at once", {}, 0.0f},
      {"thrown a little ahead", {"w"}, 0.7f},
      {"thrown to the left", {"a"}, 0.8f},
      {"thrown back at him", {"s"}, 1.1f},
      {"thrown past him", {"s"}, 1.8f},
  };
  const std::string place =
      "        tk_crate = FindScriptObject('Crate', 1)\n"
      "        MapPowerToButton(1, 1)\n"
      "        SetEntityInterestLevel(tk_crate, 10)\n"
      "        SetAbsPosition(tk_crate, -300, 0, -150)\n"
      "        SetAbsPosition(ruzi, -300, 0, -420)\n"
      "        SetOrientation(ruzi, 0, 0, 0)\n"
      "        tk_case = 1\n"
      "        tk_still = 0\n"
      "        function tk_tick()\n"
      "          local ruzi = FindScriptObject('Ruzi', 1)\n"
      "          local x, y, z = GetPosition(tk_crate)\n"
      "          local px, py, pz = GetPlayerPosition()\n"
      "          local h = GetControlHandler()\n"
      "          local held, look = 0, 0\n"
      "          if GetTKClawTarget() == tk_crate then held = 1 end\n"
      "          if GetLookTarget(ruzi) == tk_crate then look = 1 end\n"
      "          print(format('tk: at %.1f case %d crate %.1f %.1f %.1f player %.1f %.1f %.1f handler %d held %d look %d',\n"
      "                       halls_t, tk_case, x, y, z, px, py, pz, h, held, look))\n"
      "          if h == 8 then tk_taken = 1 end\n"
      "          if tk_taken and h ~= 8 and held == 0 and tk_last and\n"
      "             abs(x - tk_last[1]) + abs(y - tk_last[2]) + abs(z - tk_last[3]) < 0.5 then\n"
      "            tk_still = tk_still + 0.1\n"
      "          else\n"
      "            tk_still = 0\n"
      "          end\n"
      "          tk_last = { x, y, z }\n"
      "          if tk_still >= 1.5 then\n"
      "            print(format('tk: rest %d at %.1f %.1f %.1f player %.1f %.1f %.1f', tk_case, x, y, z, px, py, pz))\n"
      "            tk_case = tk_case + 1\n"
      "            tk_taken = nil\n"
      "            tk_still = 0\n"
      "            SetVelocity(tk_crate, 0, 0, 0)\n"
      "            SetAbsPosition(tk_crate, -300, 0, -150)\n"
      "            SetOrientation(tk_crate, 0, 0, 0)\n"
      "            SetAbsPosition(ruzi, -300, 0, -420)\n"
      "            SetOrientation(ruzi, 0, 0, 0)\n"
      "            print(format('tk: case %d ready', tk_case))\n"
      "          end\n"
      "          flush()\n"
      "        end\n"
      "        Global.onTimerTK = function(self) tk_tick() end\n"
      "        CreateNamedTimer(Global, 0.1, 'TK', 1000000)\n"
      "        print('tk: case 1 ready')\n";
  // What the timer last said: the game's time, the case, the crate, the
  // player, the input mode, the claw's hold and his look.
  struct TKReport {
    bool valid = false;
    float t = 0, x = 0, y = 0, z = 0, px = 0, py = 0, pz = 0;
    int nCase = 0, handler = -1, held = 0, look = 0;
  };
  const auto report = [](const StepPlayer& p) {
    TKReport r;
    const std::string line = p.LastSaid("tk: at ");
    r.valid = sscanf(line.c_str(), "%f case %d crate %f %f %f player %f %f %f handler %d held %d look %d", &r.t, &r.nCase,
                     &r.x, &r.y, &r.z, &r.px, &r.py, &r.pz, &r.handler, &r.held, &r.look) == 11;
    return r;
  };
  std::vector<PlayStep> steps = {
      [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
  };
  for (size_t i = 0; i < throws.size(); ++i) {
    const int n = (int)i + 1;
    const Throw c = throws[i];
    // Looking at the crate, E held: the claw takes it and lifts it; held
    // on with the case's keys for the case's time, then let go.
    steps.push_back([n, c, report, phase = 0, upAt = 0.0f](StepPlayer& p, const PlayState&, const std::string&) mutable {
      if (phase == 3) return p.SawEver(("tk: rest " + std::to_string(n) + " ").c_str());
      const TKReport r = report(p);
      if (!r.valid || r.nCase != n) return false;
      if (phase == 0 && r.look == 1 && r.handler == kON_FOOT) {
        p.Hold({"e"});
        phase = 1;
      } else if (phase == 1 && r.handler == kTELEKINESIS && r.held == 1 && r.y > 50.0f) {
        std::vector<std::string> keys = c.keys;
        keys.push_back("e");
        p.Hold(keys);
        upAt = r.t;
        phase = 2;
      } else if (phase == 2 && r.t - upAt >= c.seconds) {
        p.Hold({});
        phase = 3;
      }
      return false;
    });
  }
  std::string failure;
  const SampleRun run = RunHall("CAPO", place, steps, &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  ExpectNoneOf(out, {"crate: telekinesis refused"});
  for (size_t i = 0; i < throws.size(); ++i) {
    SCOPED_TRACE(throws[i].szWhat);
    const std::string words = "tk: rest " + std::to_string(i + 1) + " at ";
    const size_t at = out.find(words);
    ASSERT_NE(std::string::npos, at) << Tail(out);
    float x = 0, y = 0, z = 0, px = 0, py = 0, pz = 0;
    ASSERT_EQ(6, sscanf(out.c_str() + at + words.size(), "%f %f %f player %f %f %f", &x, &y, &z, &px, &py, &pz));
    // On what lies under it: the floor (the crate stands on its base; at a
    // slant it rests a little higher) or the floor switch, whose plate is
    // solid 8 up (the thrown crate's aim snaps onto the switch); in the
    // room, and clear of him: his body is 42 round, the crate 30 from its
    // middle to a side.
    const bool onSwitch = std::fabs(x + 450.0f) < 100.0f && std::fabs(z - 300.0f) < 100.0f;
    EXPECT_NEAR(onSwitch ? 8.0f : 0.0f, y, onSwitch ? 4.0f : 6.0f) << "the crate at " << x << " " << y << " " << z;
    EXPECT_LT(std::fabs(x), 770.0f);
    EXPECT_LT(std::fabs(z), 770.0f);
    EXPECT_GE(std::hypot(x - px, z - pz), 72.0f)
        << "the crate at " << x << " " << z << " inside him at " << px << " " << pz;
  }
}

// The powers' room's target broken by a psi blast fired as a new player
// fires it: the room's start left as the room makes it, a look round, a few
// steps with the keys README names (W towards the target, and A or D
// aside), then E with the psi blast on its quick pick. The room starts him
// facing the target with the chase camera behind him, looking north at it,
// and the first blast breaks it. (The camera slid into the south-west
// corner and looked north-east: W took him north-east, and five blasts
// along his facing all went past the board.)
TEST(SampleHalls, ThePowersRoomsTargetBreaksToTheFirstBlastFiredAfterAFewStepsTowardsIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Approach {
    const char* szWhat;
    std::vector<PlayStep> walk;
  };
  const std::vector<Approach> approaches = {
      {"where he starts", {}},
      {"a few steps towards it", {HoldFor({"w"}, 0.4f)}},
      // (steering by the keys that head for it under the camera, as one
      // does by the screen, until some 400 short of it)
      {"a step aside, then towards it",
       {HoldFor({"a"}, 0.3f),
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.WalkTo(s, 0.0f, 200.0f, 400.0f); }}},
  };
  for (const Approach& a : approaches) {
    SCOPED_TRACE(a.szWhat);
    std::vector<PlayStep> steps = {
        [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
        // The camera's first look round settles; he looks where it looks.
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
    };
    steps.insert(steps.end(), a.walk.begin(), a.walk.end());
    steps.push_back([](StepPlayer& p, const PlayState& s, const std::string&) { return p.Still(s, 0.5f); });
    // E (again only should a tap not reach the game) until the blast goes.
    steps.push_back([](StepPlayer& p, const PlayState&, const std::string& f) {
      return p.TapUntil({"e"}, 150, f, "player: psi blast");
    });
    steps.push_back([](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.5f; });
    std::string failure;
    const SampleRun run = RunHall("CAPO", "        MapPowerToButton(7, 1)\n", steps, &failure);
    const std::string& out = run.output;
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
    // At the start the camera stands south of him and looks north, the
    // target ahead on screen.
    const size_t placed = out.find("halls: placed");
    ASSERT_NE(std::string::npos, placed);
    const std::vector<PlayState> reports = ReportsFrom(out, placed);
    ASSERT_FALSE(reports.empty()) << Tail(out);
    const PlayState& first = reports.front();
    EXPECT_TRUE(first.vz > 0.0f && std::fabs(first.vx) < 0.2f * first.vz)
        << "the camera looks " << first.vx << " " << first.vz;
    const size_t blast = out.find("player: psi blast", placed);
    ASSERT_NE(std::string::npos, blast) << Tail(out);
    const PlayState at = LastPlayState(out.substr(0, blast), "halls");
    const size_t struck = out.find("psi target: struck");
    EXPECT_NE(std::string::npos, struck) << "the blast fired at " << at.x << " " << at.z << " missed\n" << Tail(out);
    EXPECT_EQ(std::string::npos, out.find("player: psi blast", blast + 1)) << "more than one blast";
  }
}

// The powers' room's journal goals are struck through as the player does
// what each asks, in the order a new player does it. The test has the
// journal's completion call say which of the room's goals it marks. The
// powers sit on their quick picks as the bubble leaves them (the psi blast
// on E, invisibility on Q); Q turns him invisible until the watcher loses
// him and sees him again, and E fires the blast at the target ahead. (The
// room struck "Turn invisible." only after the target had broken, and the
// blast's goal only once both powers had been put on quick picks through
// the bubble: a player who turned invisible first, or fired the blast put
// alone on its quick pick, saw those goals stay open.)
TEST(SampleHalls, ThePowersRoomsGoalsAreStruckAsThePlayerDoesEachInHisOwnOrder) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Case {
    const char* szWhat;
    const char* szPowers;  // Lua putting the powers on the quick picks
    bool invisibleFirst;
    std::vector<const char*> struck;  // the goals' stages struck, in order
  };
  const std::vector<Case> cases = {
      {"the psi blast alone on a quick pick, fired", "MapPowerToButton(7, 1) ", false, {"psi blast", "target broken"}},
      {"invisible first, then the blast", "MapPowerToButton(7, 1) MapPowerToButton(2, 0) ", true,
       {"invisible", "psi blast", "target broken"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    const std::string place =
        std::string("        ") + c.szPowers + "\n" +
        "        goals_real = JournalCompletedGoal\n"
        "        JournalCompletedGoal = function(id)\n"
        "          local hall = FindScriptObject('LevelScript', 1)\n"
        "          for stage, gid in hall.goalIds do\n"
        "            if gid == id then print('goals: struck ' .. stage) end\n"
        "          end\n"
        "          goals_real(id)\n"
        "        end\n";
    std::vector<PlayStep> steps = {
        [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
    };
    if (c.invisibleFirst) {
      steps.push_back([](StepPlayer& p, const PlayState&, const std::string& f) {
        return p.TapUntil({"q"}, 150, f, "watcher: lost sight of the player");
      });
      steps.push_back([](StepPlayer& p, const PlayState&, const std::string&) {
        return p.SawEver("watcher: sees the player again");
      });
      steps.push_back([](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; });
    }
    steps.push_back([](StepPlayer& p, const PlayState&, const std::string& f) {
      return p.TapUntil({"e"}, 150, f, "player: psi blast");
    });
    steps.push_back([](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.5f; });
    std::string failure;
    const SampleRun run = RunHall("CAPO", place, steps, &failure);
    const std::string& out = run.output;
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
    std::vector<std::string> struck;
    for (size_t at = out.find("goals: struck "); at != std::string::npos; at = out.find("goals: struck ", at + 1)) {
      const size_t from = at + strlen("goals: struck ");
      struck.push_back(out.substr(from, out.find('\n', from) - from));
    }
    std::vector<std::string> wanted(c.struck.begin(), c.struck.end());
    EXPECT_EQ(wanted, struck) << Tail(out);
  }
}

// The cream of the HUD's digits (their dark outline aside): only a digit
// drawn near to opaque keeps it over the room's bricks and stones.
bool DigitCream(int r, int g, int b) { return r >= 225 && g >= 215 && b >= 165 && r >= b + 15; }

// The HUD's card counter once a stage of the powers' room has been reached
// (the psi blast fired): a second and a half later its number stands out
// as the gem counter's does, its cream digits drawn near to opaque beside
// the card. (The count was set on the counter and left it faded out: the
// number showed, if at all, as a faint smear over the wall.) A picture is
// taken a second and a half of the game's time after the stage.
TEST(SampleHalls, TheCardCounterShowsItsCountOnceAStageIsReached) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const std::string place =
      "        MapPowerToButton(7, 1)\n"
      "        card_reach = hall.reach\n"
      "        hall.reach = function(self, stage)\n"
      "          card_reach(self, stage)\n"
      "          if stage == 'psi blast' and not card_shot_at then card_shot_at = halls_t + 1.5 end\n"
      "        end\n";
  const std::string shot =
      "    Global.onTimerCardShot = function(self)\n"
      "      if card_shot_at and not card_shot and halls_t >= card_shot_at then\n"
      "        card_shot = 1\n"
      "        CaptureScreenShot(0, 1)\n"
      "        print('halls: card counter shot')\n"
      "        flush()\n"
      "      end\n"
      "    end\n"
      "    CreateNamedTimer(Global, 0.1, 'CardShot', 1000000)\n";
  std::string failure;
  std::vector<std::string> shots;
  const SampleRun run = RunHall(
      "CAPO", place,
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
          [](StepPlayer& p, const PlayState&, const std::string& f) {
            return p.TapUntil({"e"}, 150, f, "player: psi blast");
          },
          [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("halls: card counter shot"); },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
      },
      &failure, &shots, shot);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  ASSERT_EQ(1u, shots.size()) << Tail(out);
  if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS")) WriteFile(std::string(keep) + "/card.bmp", shots[0]);
  Picture pic;
  ASSERT_TRUE(ReadPicture(shots[0], pic));
  ASSERT_EQ(800, pic.width);
  // The number's ones place centres at (521, 157) of the HUD's 640 by 480:
  // (651, 196) of the window, a digit some 40 across.
  float cream[3];
  const int n = MeanColourIn(pic, 626, 171, 676, 221, DigitCream, cream);
  printf("card counter: %d cream pixels\n", n);
  EXPECT_GT(n, 40) << "the card counter's number";
  ExpectNoFlatCardCounter(pic, "card counter");
}

// The white of the rings painted on the powers' room's target and on the
// watcher's eye, lit (the room's bricks, planks and stones are darker or
// redder).
bool RingWhite(int r, int g, int b) { return r >= 200 && g >= 200 && b >= 190 && std::abs(r - b) < 35; }

// The powers' room's journal and its watcher, as a new player meets them.
// Each goal the journal lists is a stage the room counts, and each station
// the room counts for what he does there has its goal: the double jump off
// the thought bubble counted but was listed nowhere, so a player who did
// every goal stayed a stage short. The goal to turn invisible names the
// watcher and where it stands; standing west of it and facing east, he
// sees its eye (it was brick on the brick wall); turning invisible there
// takes the watcher's stage and strikes the goal.
TEST(SampleHalls, ThePowersRoomsGoalsAreItsStationsAndTheWatcherIsSeenAndTakesItsStage) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  // Each goal's text, as the journal is given it, with its id.
  const std::string listed =
      "    goals_add = JournalAddGoal\n"
      "    JournalAddGoal = function(code)\n"
      "      local id = goals_add(code)\n"
      "      local text = Global.StringTable.Level[strsub(code, 2, -2)] or code\n"
      "      print('goals: listed ' .. tostring(id) .. ' ' .. text)\n"
      "      return id\n"
      "    end\n"
      "    Global.onTimerWatchShot = function(self)\n"
      "      if watch_shot_at and not watch_shot and halls_t >= watch_shot_at then\n"
      "        watch_shot = 1\n"
      "        CaptureScreenShot(0, 1)\n"
      "        print('halls: watcher shot')\n"
      "        flush()\n"
      "      end\n"
      "    end\n"
      "    CreateNamedTimer(Global, 0.1, 'WatchShot', 1000000)\n";
  // Each goal's stage, whether the room counts it, and its id; then
  // invisibility on Q, and he stands west of the watcher facing it, the
  // chase camera behind him.
  const std::string place =
      "        for stage, id in hall.goalIds do\n"
      "          local counted = 'uncounted'\n"
      "          for i = 1, getn(hall.stages) do\n"
      "            if hall.stages[i] == stage then counted = 'counted' end\n"
      "          end\n"
      "          print(format('goals: stage %s %s %s', tostring(id), counted, stage))\n"
      "        end\n"
      "        goals_struck = JournalCompletedGoal\n"
      "        JournalCompletedGoal = function(id)\n"
      "          for stage, gid in FindScriptObject('LevelScript', 1).goalIds do\n"
      "            if gid == id then print('goals: struck ' .. stage) end\n"
      "          end\n"
      "          goals_struck(id)\n"
      "        end\n"
      "        MapPowerToButton(2, 0)\n"
      "        hall.startCamera = nil\n"
      "        SetChaseCameraFreePosition()\n"
      "        SetAbsPosition(ruzi, 200, 0, -100)\n"
      "        SetAbsOrientation(ruzi, 0, 90, 0)\n"
      "        MoveCameraToIdeal()\n"
      "        watch_shot_at = halls_t + 2.0\n";
  std::string failure;
  std::vector<std::string> shots;
  const SampleRun run = RunHall(
      "CAPO", place,
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("halls: watcher shot"); },
          [](StepPlayer& p, const PlayState&, const std::string& f) {
            return p.TapUntil({"q"}, 150, f, "watcher: lost sight of the player");
          },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
      },
      &failure, &shots, listed);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));

  // id -> text as listed; the stages of the goals, each counted by the room.
  std::map<std::string, std::string> texts;
  for (size_t at = out.find("goals: listed "); at != std::string::npos; at = out.find("goals: listed ", at + 1)) {
    const size_t from = at + strlen("goals: listed "), space = out.find(' ', from);
    texts[out.substr(from, space - from)] = out.substr(space + 1, out.find('\n', space) - space - 1);
  }
  std::map<std::string, std::string> goals;  // stage -> text
  for (size_t at = out.find("goals: stage "); at != std::string::npos; at = out.find("goals: stage ", at + 1)) {
    const size_t from = at + strlen("goals: stage "), space = out.find(' ', from), space2 = out.find(' ', space + 1);
    const std::string id = out.substr(from, space - from), counted = out.substr(space + 1, space2 - space - 1);
    const std::string stage = out.substr(space2 + 1, out.find('\n', space2) - space2 - 1);
    EXPECT_EQ("counted", counted) << "the goal of " << stage;
    goals[stage] = texts[id];
  }
  struct Goal {
    const char* szStage;
    const char* szWords;  // what its text must say
  };
  const Goal kGoals[] = {
      {"psi blast", "psi blast"},       {"target broken", "target"},     {"invisible", "watcher"},
      {"crate thrown", "crate"},        {"alight", "woodpile"},          {"companion", "thought bubble"},
      {"lantern picked up", "lantern"}, {"knapsack open", "knapsack"},
  };
  EXPECT_EQ(sizeof kGoals / sizeof kGoals[0], goals.size()) << Tail(out);
  for (const Goal& g : kGoals) {
    SCOPED_TRACE(g.szStage);
    if (!goals.count(g.szStage)) {
      ADD_FAILURE() << "no goal for the stage";
      continue;
    }
    EXPECT_NE(std::string::npos, goals[g.szStage].find(g.szWords)) << goals[g.szStage];
  }

  // Turning invisible in the watcher's view takes its stage and strikes
  // its goal.
  EXPECT_NE(std::string::npos, out.find("powers: invisible at")) << Tail(out);
  EXPECT_NE(std::string::npos, out.find("goals: struck invisible")) << Tail(out);

  // The watcher's eye ahead of him, above his head, its rings lit white.
  ASSERT_EQ(1u, shots.size()) << Tail(out);
  if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS")) WriteFile(std::string(keep) + "/watcher.bmp", shots[0]);
  Picture pic;
  ASSERT_TRUE(ReadPicture(shots[0], pic));
  float mean[3];
  const int n = MeanColourIn(pic, 150, 0, 560, 400, RingWhite, mean);
  printf("watcher: %d white pixels of its eye\n", n);
  EXPECT_GT(n, 200) << "the watcher's eye ahead of him";
}

// A step: a jump, and in the air a second one off the companion; once
// down without it (the second press came too late on a loaded machine),
// again, as a player does, three times at most.
PlayStep DoubleJumpOffTheCompanion() {
  return [phase = 0, at = 0.0f, tries = 0](StepPlayer& p, const PlayState& s, const std::string&) mutable {
    if (!s.valid) return false;
    const std::string action = Action(p);
    const bool down =
        s.y < 3.0f && action != "Fall" && action.compare(0, 4, "Jump") != 0 && action != "Double Jump";
    if (phase == 3 && down && !p.SawEver("powers: companion") && ++tries < 3) phase = 0;
    if (phase == 0) {
      p.Hold({"space"});
      if (action == "Jump" || s.y > 10.0f) {
        p.Hold({});
        at = s.t;
        phase = 1;
      }
    } else if (phase == 1 && s.t - at >= 0.2f) {
      p.Hold({"space"});
      phase = 2;
    } else if (phase == 2 && (action == "Double Jump" || s.t - at >= 1.0f)) {
      p.Hold({});
      phase = 3;
    }
    return phase == 3 && down;
  };
}

// The powers' room's double jump off the thought bubble with the
// levitation ball on a quick pick, whichever key holds it (Q, E or the
// right button): a jump and a second one in the air off the companion
// counts. A jump on the ball grown with the key is none (from a standing
// ball Space is its super jump, which takes no second press), and the foot
// of the screen says how the goal is taken: a player's three double jumps
// with the ball on Q went uncounted without a word.
TEST(SampleHalls, TheDoubleJumpOffTheBubbleCountsWhicheverKeyHoldsTheBall) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct BallKeyCase {
    const char* szName;
    int slot;           // the quick pick levitation is put on
    const char* szKey;  // its key, pressed to grow the ball (nullptr: on foot)
  };
  const BallKeyCase kCases[] = {
      {"on foot, the ball on Q", 0, nullptr},
      {"on foot, the ball on E", 1, nullptr},
      {"on foot, the ball on the right button", 2, nullptr},
      {"on the ball, grown with Q", 0, "q"},
      {"on the ball, grown with E", 1, "e"},
  };
  std::vector<HallCase> cases;
  for (const BallKeyCase& c : kCases) {
    char place[400];
    snprintf(place, sizeof place,
             "        for slot = 0, 2 do MapPowerToButton(-1, slot) end\n"
             "        MapPowerToButton(0, %d)\n"
             "        SetAbsPosition(ruzi, 300, 0, -250)\n",
             c.slot);
    std::vector<PlayStep> steps = {
        [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
    };
    if (c.szKey) {
      const std::string key = c.szKey;
      steps.push_back([key](StepPlayer& p, const PlayState& s, const std::string&) {
        if (s.valid && s.handler == kBALL && Action(p) == "Bubble Idle") return true;
        p.TapByReports(s, key.c_str(), 100, 0.5f);
        return p.GameSince(s) >= 6.0f;
      });
      // Space on the ball, again and again as a player does.
      steps.push_back([](StepPlayer& p, const PlayState& s, const std::string&) {
        p.TapByReports(s, "space", 100, 0.4f);
        return p.GameSince(s) >= 3.0f;
      });
    } else {
      steps.push_back(DoubleJumpOffTheCompanion());
    }
    steps.push_back(HoldFor({}, 1.0f));
    cases.push_back(HallCase{place, steps});
  }
  CheckHallCases("CAPO", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t i, const std::string& out) {
    if (kCases[i].szKey) {
      EXPECT_NE(std::string::npos, out.find("halls: action Bubble Super Jump")) << Tail(out);
      EXPECT_NE(std::string::npos, out.find("powers: said /CAPO029TO/")) << "not told\n" << Tail(out);
    } else {
      EXPECT_NE(std::string::npos, out.find("powers: companion")) << Tail(out);
    }
  });
}

// The powers' room finished whatever the order of its last stations: the
// crate on the floor switch, firestarting put on a quick pick (E) and the
// bubble closed, E held at the woodpile until it burns, the double jump off
// the companion and the lantern. Firestarting picked before the switch was
// pressed left the room short of "firestarting ready": the pile burnt, but
// the fire, the companion and the lantern never counted. (Picked first, it
// is ready at once.) Each case starts
// with the stations before the crate's throw done, and the throw itself is
// the crate put on the plate and the room told (the room's script makes
// the switch's press count only after a throw); the bubble's close is the
// message the bubble sends. Then, with his own keys: E at the woodpile, a
// jump and a second in the air, and a walk to the lantern.
TEST(SampleHalls, ThePowersRoomIsFinishedWhateverOrderItsLastStationsAreTakenIn) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Order {
    const char* szWhat;
    std::string first;  // Lua run as the test begins
    std::string then;   // and once the switch is pressed
  };
  const char* const kPickFire = "MapPowerToButton(3, 1) hall:onSelectedPower('closed') ";
  const char* const kThrow =
      "SetAbsPosition(FindScriptObject('Crate', 1), -450, 0, 300) hall:onCrateThrown() ";
  const std::vector<Order> orders = {
      {"firestarting picked before the crate presses the switch", std::string(kPickFire) + kThrow, ""},
      {"the crate on the switch, then firestarting picked", kThrow, kPickFire},
      {"the crate on the plate before the throw is told, firestarting picked first",
       std::string(kPickFire) + "SetAbsPosition(FindScriptObject('Crate', 1), -450, 0, 300) order_throw = 1 ", ""},
  };
  for (size_t i = 0; i < orders.size(); ++i) {
    SCOPED_TRACE(orders[i].szWhat);
    const std::string place =
        "        local done = { 'bubble open', 'quick pick', 'psi blast', 'target broken', 'invisible',\n"
        "                       'visible again', 'telekinesis ready', 'crate held' }\n"
        "        for i = 1, getn(done) do hall:reach(done[i]) end\n"
        "        SetAbsPosition(ruzi, -200, 0, -150)\n"
        "        SetOrientation(ruzi, 0, 0, 0)\n"
        "        " + orders[i].first + "\n"
        "        order_then = function() local hall = FindScriptObject('LevelScript', 1) " + orders[i].then + " end\n"
        "        Global.onTimerOrder = function(self)\n"
        "          local hall = FindScriptObject('LevelScript', 1)\n"
        "          if order_throw then\n"
        "            order_throw = order_throw + 1\n"
        "            if order_throw > 10 then order_throw = nil hall:onCrateThrown() end\n"
        "          end\n"
        "          if order_then and hall.reached['switch pressed'] then\n"
        "            local f = order_then\n"
        "            order_then = nil\n"
        "            f()\n"
        "            print('order: ready')\n"
        "          end\n"
        "        end\n"
        "        CreateNamedTimer(Global, 0.1, 'Order', 1000000)\n";
    const std::vector<PlayStep> steps = {
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.SawEver("order: ready") && s.valid; },
        // A look at the pile before E goes down. Firestarting is refused
        // (the "Negative" cue) for its half second of cool-down, counted
        // from the start of the game's clock when it was never used, and a
        // key held from a refused press presses nothing more: E pressed as
        // soon as the room was ready, a fifth of a second into the game,
        // never lit the pile.
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
        // E held at the woodpile ahead until it burns.
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          if (p.SawEver("woodpile: alight")) {
            p.Hold({});
            return true;
          }
          p.Hold({"e"});
          return p.GameSince(s) >= 20.0f;
        },
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
        DoubleJumpOffTheCompanion(),
        // Into the zone round the lantern: the knapsack opens.
        [](StepPlayer& p, const PlayState& s, const std::string&) {
          if (p.SawEver("powers: knapsack open")) {
            p.Hold({});
            return true;
          }
          p.WalkTo(s, -100, -20, 10);
          return p.GameSince(s) >= 15.0f;
        },
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
    };
    std::string failure;
    const SampleRun run = RunHall("CAPO", place, steps, &failure);
    const std::string& out = run.output;
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
    ExpectNoneOf(out, {"is undefined", "player: power 3 failed"});
    EXPECT_NE(std::string::npos, out.find("woodpile: alight")) << Tail(out);
    // (firestarting picked first is ready at once: the switch and the fire
    // are stations of their own)
    hand::ExpectStagesInOrder(out, "powers", {"crate thrown", "switch pressed"});
    hand::ExpectStagesInOrder(out, "powers",
                              {"firestarting ready", "fire started", "alight", "companion", "lantern picked up",
                               "knapsack open"});
  }
}

// The power bubble opened with its key (2), the stick held the way given
// until the wheel moves off the power it opened on (the room hears "None")
// or a second has passed (it may open where the stick points), the power it
// points at put on the quick pick of the key given, and the bubble closed
// (X), the stick let go first and his own input mode back. While the bubble
// is open the world stands still and the game makes no reports: the steps
// count the clock, and on a loaded machine the wheel may not have come
// round to the stick's power in the time held. So the slots the room says
// as the bubble closes ("halls: slots", the station's place lines) are
// read: while the slot does not hold the power, the bubble is opened again
// (three goes at most). Then he stands a moment of the game's time, so that
// the key pressed next is pressed in the world and not at the closing
// bubble.
std::vector<PlayStep> PowerToQuickPickSteps(std::vector<std::string> stick, const char* szKey, int slot, int power) {
  auto done = std::make_shared<bool>(false);
  const std::vector<PlayStep> go = {
      [done](StepPlayer& p, const PlayState&, const std::string& f) {
        return *done || (p.Since() >= 0.5 && p.TapUntil({"2"}, 300, f, "powers: wheel "));
      },
      [done, stick](StepPlayer& p, const PlayState&, const std::string& f) {
        if (*done) return true;
        p.Hold(stick);
        return p.Since() >= 0.5 && (Saw(f, "powers: wheel None") || p.Since() >= 1.5);
      },
      [done, stick, szKey](StepPlayer& p, const PlayState&, const std::string&) {
        if (*done) return true;
        p.Hold(stick);
        return p.Since() >= 0.5 && p.TapOnce(szKey, 300);
      },
      [done, slot, power](StepPlayer& p, const PlayState& s, const std::string& f) {
        if (*done) return true;
        p.Hold({});
        if (!(p.Since() >= 0.5 && p.TapUntil({"x"}, 300, f, "powers: wheel closed") && s.handler == kON_FOOT))
          return false;
        int slots[3] = {-1, -1, -1};
        const std::string said = p.LastSaid("halls: slots ");
        *done = sscanf(said.c_str(), "%d %d %d", &slots[0], &slots[1], &slots[2]) == 3 && slots[slot] == power;
        return true;
      },
  };
  std::vector<PlayStep> steps;
  for (int i = 0; i < 3; ++i) steps.insert(steps.end(), go.begin(), go.end());
  steps.push_back([](StepPlayer& p, const PlayState& s, const std::string&) {
    p.Hold({});
    return p.GameSince(s) >= 0.3f;
  });
  return steps;
}

// Each station of the powers' room taken first in a fresh room, by one who
// walks up to it and faces it and uses the keys README names: telekinesis
// put on E through the bubble, E held at the crate ahead (it lifts it) and
// let go (it throws it); firestarting put on E, E held at the woodpile
// ahead until it burns; the double jump (Space, and Space again in the
// air) off the companion; F, the use key, pressed standing over the lantern
// or just short of it (the knapsack opens to show it). Each did nothing
// until the stations before it in the room's own order were done: the
// crate and the woodpile were nothing to look at (so telekinesis failed,
// "power 1 failed", and firestarting, which needs something looked at, did
// nothing at all), the companion counted only after the fire, and F
// reached no script (the lantern was picked up only by walking into its
// zone, and that only after the double jump).
TEST(SampleHalls, ThePowersRoomsStationsEachWorkWhenTakenFirst) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Station {
    const char* szWhat;
    const char* szAt;  // Lua placing him
    std::vector<PlayStep> use;
    std::vector<const char*> stages;  // reached, in this order
  };
  // He lets go of the keys and stands a moment.
  const PlayStep letGo = [](StepPlayer& p, const PlayState& s, const std::string&) {
    p.Hold({});
    return p.GameSince(s) >= 1.5f;
  };
  std::vector<PlayStep> telekinesis = PowerToQuickPickSteps({"w", "d"}, "e", 1, 1);
  telekinesis.push_back([](StepPlayer& p, const PlayState& s, const std::string&) {
    p.Hold({"e"});
    return p.SawEver("powers: crate held") || p.GameSince(s) >= 5.0f;
  });
  telekinesis.push_back(letGo);
  std::vector<PlayStep> fire = PowerToQuickPickSteps({"s", "d"}, "e", 1, 3);
  fire.push_back([](StepPlayer& p, const PlayState& s, const std::string&) {
    p.Hold({"e"});
    return p.SawEver("woodpile: alight") || p.GameSince(s) >= 8.0f;
  });
  fire.push_back(letGo);
  const std::vector<PlayStep> useKey = {
      [](StepPlayer& p, const PlayState& s, const std::string&) {
        p.TapEvery({"f"}, 150, 1.0);
        return p.SawEver("powers: lantern picked up") || p.GameSince(s) >= 4.0f;
      },
      letGo,
  };
  const std::vector<Station> stations = {
      {"telekinesis at the crate, 180 south of it", "SetAbsPosition(ruzi, -300, 0, -330)", telekinesis,
       {"telekinesis ready", "crate held", "crate thrown"}},
      {"firestarting at the woodpile, 180 south of it", "SetAbsPosition(ruzi, -200, 0, -130)", fire,
       {"firestarting ready", "fire started", "alight"}},
      {"the double jump off the companion, where he starts", "SetAbsPosition(ruzi, -100, 0, -500)",
       {DoubleJumpOffTheCompanion(), letGo},
       {"companion"}},
      {"F standing over the lantern", "SetAbsPosition(ruzi, -100, 0, -20)", useKey,
       {"lantern picked up", "knapsack open"}},
      {"F just short of the lantern", "SetAbsPosition(ruzi, -100, 0, -140)", useKey,
       {"lantern picked up", "knapsack open"}},
  };
  for (const Station& c : stations) {
    SCOPED_TRACE(c.szWhat);
    // (the slots' powers said as the bubble closes)
    const std::string place = std::string("        ") + c.szAt +
                              " SetOrientation(ruzi, 0, 0, 0)\n"
                              "        halls_said = hall.onSelectedPower\n"
                              "        hall.onSelectedPower = function(self, power)\n"
                              "          if power == 'closed' then\n"
                              "            print('halls: slots ' .. GetMappedPower(0) .. ' ' .. GetMappedPower(1) ..\n"
                              "                  ' ' .. GetMappedPower(2))\n"
                              "          end\n"
                              "          halls_said(self, power)\n"
                              "        end\n";
    std::vector<PlayStep> steps = {
        [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
    };
    steps.insert(steps.end(), c.use.begin(), c.use.end());
    std::string failure;
    const SampleRun run = RunHall("CAPO", place, steps, &failure);
    const std::string& out = run.output;
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
    ExpectNoneOf(out, {"is undefined", "player: power", "psi target: struck"});
    size_t from = out.find("halls: placed");
    ASSERT_NE(std::string::npos, from) << Tail(out);
    for (const char* szStage : c.stages) {
      const size_t at = out.find(std::string("powers: ") + szStage + " at ", from);
      EXPECT_NE(std::string::npos, at) << "no \"" << szStage << "\"\n" << Tail(out);
      if (at != std::string::npos) from = at;
    }
  }
}

// The powers' room's woodpile and floor switch are solid from the room's
// start. The player running at the pile stops outside its logs and its
// flames, which reach 50 from its middle (it collided only once the crate
// had pressed the switch, and he walked through it and stood in its
// fire). The crate dropped onto the switch comes to rest on the plate's
// top, 8 up, and still presses it (the plate had no collision: the crate
// sank through it to the floor); so does the player dropped onto it, and
// the player running north over the switch (W held, from just south of
// it) goes up onto it and on across. Each case starts at the room's start,
// the crate not yet thrown; the crate's place is reported ten times a
// second.
TEST(SampleHalls, ThePowersRoomsWoodpileAndFloorSwitchAreSolid) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const float kPileX = -200.0f, kPileZ = 50.0f, kPlateX = -450.0f, kPlateZ = 300.0f;
  // The crate's last reported place.
  const auto crateAt = [](const std::string& out, float xyz[3]) {
    const size_t last = out.rfind("solid: crate at ");
    return last != std::string::npos &&
           sscanf(out.c_str() + last, "solid: crate at %f %f %f", &xyz[0], &xyz[1], &xyz[2]) == 3;
  };
  struct Case {
    const char* szWhat;
    std::string place;  // Lua run as the test begins
    bool run;           // W held
    std::function<void(const std::string& out, const std::vector<PlayState>& path)> check;
  };
  const std::vector<Case> cases = {
      {"he runs north at the woodpile", "SetAbsPosition(ruzi, -200, 0, -60) SetOrientation(ruzi, 0, 0, 0)", true,
       [&](const std::string& out, const std::vector<PlayState>& path) {
         float nearest = 1e9f;
         for (const PlayState& s : path) nearest = std::min(nearest, std::hypot(s.x - kPileX, s.z - kPileZ));
         EXPECT_LT(nearest, 100.0f) << "he never came up to the pile\n" << Tail(out);
         EXPECT_GE(nearest, 50.0f) << "he walked into the pile's logs and flames\n" << Tail(out);
       }},
      {"the crate dropped onto the floor switch",
       "SetAbsPosition(FindScriptObject('Crate', 1), -450, 60, 300) SetAbsPosition(ruzi, -200, 0, -300)", false,
       [&](const std::string& out, const std::vector<PlayState>&) {
         EXPECT_NE(std::string::npos, out.find("switch: pressed by the crate")) << Tail(out);
         float at[3] = {0, -1, 0};
         ASSERT_TRUE(crateAt(out, at)) << Tail(out);
         EXPECT_NEAR(kPlateX, at[0], 20.0f);
         EXPECT_NEAR(kPlateZ, at[2], 20.0f);
         // (on the floor it lies at 1)
         EXPECT_GE(at[1], 7.0f) << "the crate is not on the plate's top";
         EXPECT_LT(at[1], 15.0f) << "the crate hangs over the plate";
       }},
      {"he is dropped onto the floor switch", "SetAbsPosition(ruzi, -450, 40, 300)", false,
       [&](const std::string& out, const std::vector<PlayState>& path) {
         ASSERT_FALSE(path.empty()) << Tail(out);
         EXPECT_NEAR(kPlateX, path.back().x, 20.0f) << Tail(out);
         EXPECT_NEAR(kPlateZ, path.back().z, 20.0f) << Tail(out);
         EXPECT_GE(path.back().y, 7.0f) << "he stands in the plate\n" << Tail(out);
         EXPECT_LT(path.back().y, 15.0f) << Tail(out);
       }},
      {"he runs north across the floor switch", "SetAbsPosition(ruzi, -450, 0, 150) SetOrientation(ruzi, 0, 0, 0)",
       true,
       [&](const std::string& out, const std::vector<PlayState>& path) {
         bool over = false;
         float north = -1e9f;
         for (const PlayState& s : path) {
           north = std::max(north, s.z);
           // Over the rim (4 up) or the plate (8 up), his middle 10 inside.
           if (std::fabs(s.x - kPlateX) > 90.0f || std::fabs(s.z - kPlateZ) > 90.0f) continue;
           over = true;
           EXPECT_GE(s.y, 3.0f) << "in the switch at " << s.x << " " << s.z << "\n" << Tail(out);
         }
         EXPECT_TRUE(over) << "he missed the switch\n" << Tail(out);
         // Past the plate's far edge (90 beyond its middle) by 30.
         EXPECT_GT(north, kPlateZ + 120.0f) << "the switch stopped him\n" << Tail(out);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    const std::string place =
        "        " + c.place + "\n"
        "        Global.onTimerSolid = function(self)\n"
        "          local x, y, z = GetPosition(FindScriptObject('Crate', 1))\n"
        "          print(format('solid: crate at %.1f %.1f %.1f', x, y, z))\n"
        "        end\n"
        "        CreateNamedTimer(Global, 0.1, 'Solid', 1000000)\n";
    const std::vector<PlayStep> steps = {
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.SawEver("halls: placed") && s.valid; },
        // W held for 0.6 s (a run of some 350 ahead) and two
        // seconds standing, or two seconds standing.
        [&](StepPlayer& p, const PlayState& s, const std::string&) {
          p.Hold(c.run && p.GameSince(s) < 0.6f ? std::vector<std::string>{"w"} : std::vector<std::string>{});
          return p.GameSince(s) >= 2.0f;
        },
        // And a second and a half standing.
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.5f; },
    };
    std::string failure;
    const SampleRun run = RunHall("CAPO", place, steps, &failure);
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
    ExpectNoneOf(run.output, {"is undefined"});
    // Every report of his place from the placing on.
    const std::string& out = run.output;
    c.check(out, ReportsFrom(out, out.find("halls: placed")));
  }
}

// The rope barrier's ropes seen from before it (north, the side he presses
// in from), from behind it and from aside behind its west post: each of
// its three ropes shows whole from post to post: each third of the ropes'
// columns holds its share of their pixels (seen aside, the far third is
// the smaller for the distance). Each rope is a pair of crossed ribbons of
// two triangles each, wound opposite ways: drawn one-sided, each ribbon
// showed only the triangle facing the camera, a wedge from the full width
// at one post to nothing at the other. And the ropes were drawn deeper than
// the scene at their place: a few hundred units off, the walls behind them
// hid them (from before them only the middle of the top rope showed,
// aside only the half nearer the camera). He stands north of the rope, out
// of its reach, and the chase camera is held where the view is taken from,
// looking at him.
struct RopeView {
  const char* szName;
  float camX, camY, camZ;
  float share;  // the least share of the ropes' pixels in each third
};

// The ropes' blues: from (0, 0, 255) to (168, 168, 255) (nothing else in
// the course is so blue: the player's suit is a dark blue).
bool RopeBlue(int r, int g, int b) { return b >= 150 && b >= r + 60 && b >= g + 60; }

TEST(SampleHalls, TheCoursesRopeBarrierShowsItsRopesWholeFromEverySide) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const RopeView kViews[] = {
      {"from before it", 530, 250, 1080, 0.2f},
      {"from behind it", 530, 250, 420, 0.2f},
      {"from aside behind its west post", 150, 250, 450, 0.12f},
  };
  for (const RopeView& v : kViews) {
    SCOPED_TRACE(v.szName);
    std::string failure;
    std::vector<std::string> shots;
    char camera[200];
    snprintf(camera, sizeof camera, "        SetChaseCameraFixedPosition(%g, %g, %g)\n", v.camX, v.camY, v.camZ);
    const SampleRun run = RunHall(
        "CACO",
        CoursePlace("trapeze across", 530, 0, 850, 180) + camera +
            "        Global.onTimerRopeShot = function(self)\n"
            "          shot_t = (shot_t or 0) + 0.1\n"
            "          if shot_t >= 1.5 and not shot_taken then\n"
            "            shot_taken = 1\n"
            "            CaptureScreenShot(0, 1)\n"
            "            print('halls: shot rope')\n"
            "          end\n"
            "        end\n"
            "        CreateNamedTimer(Global, 0.1, 'RopeShot', 1000000)\n",
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("halls: shot rope"); },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
        },
        &failure, &shots);
    const std::string& out = run.output;
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
    ASSERT_EQ(1u, shots.size()) << Tail(out);
    if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS"))
      WriteFile(std::string(keep) + "/rope " + v.szName + ".bmp", shots[0]);
    Picture pic;
    ASSERT_TRUE(ReadPicture(shots[0], pic));
    // The HUD's card counter, up after the hall's start with its blue card
    // at (481, 142) of the HUD's 640 by 480 and its number to the right, is
    // no rope: its corner is left out.
    for (int y = pic.height * 112 / 480; y < pic.height * 175 / 480; ++y)
      for (int x = pic.width * 455 / 640; x < pic.width * 545 / 640; ++x)
        memset(&pic.rgb[((size_t)(pic.height - 1 - y) * pic.width + x) * 3], 0, 3);
    // The ropes' columns, and their pixels in each third of them.
    int left = pic.width, right = -1;
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        const size_t i = ((size_t)y * pic.width + x) * 3;
        if (RopeBlue(pic.rgb[i + 2], pic.rgb[i + 1], pic.rgb[i])) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    ASSERT_GT(right - left, 150) << "the ropes across the view";
    float mean[3];
    const int third = (right - left + 1) / 3;
    int counts[3];
    for (int k = 0; k < 3; ++k)
      counts[k] = MeanColourIn(pic, left + k * third, 0, left + (k + 1) * third, pic.height, RopeBlue, mean);
    const int all = counts[0] + counts[1] + counts[2];
    const size_t cam = out.rfind("halls: camera ");
    printf("rope %s: columns %d to %d, thirds %d %d %d; %s\n", v.szName, left, right, counts[0], counts[1], counts[2],
           cam == std::string::npos ? "" : out.substr(cam, out.find('\n', cam) - cam).c_str());
    EXPECT_GT(all, 3000) << "the three ropes";
    for (int k = 0; k < 3; ++k) EXPECT_GT(counts[k], all * v.share) << "third " << k << " of the ropes' columns";
  }
}

// Across the trapeze, standing on the far platform where he landed (facing
// west, the way he flew), the view looks south-east past him at the way on:
// the rope barrier's blue ropes, the last station, show beyond him. (The
// camera behind him looked west at the hall's wall, the barrier behind
// him, and a player never reached it.)
TEST(SampleHalls, AcrossTheCoursesTrapezeTheRopeBarrierShowsBeyondHim) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  std::vector<std::string> shots;
  const SampleRun run = RunHall(
      "CACO",
      CoursePlace("trapeze let go", -300, 300, 1250, -90) +
          "        Global.onTimerAcrossShot = function(self)\n"
          "          local hall = FindScriptObject('LevelScript', 1)\n"
          "          if not hall or not hall.reached['trapeze across'] then return end\n"
          "          shot_t = (shot_t or 0) + 0.1\n"
          "          if shot_t >= 1.0 and not shot_taken then\n"
          "            shot_taken = 1\n"
          "            CaptureScreenShot(0, 1)\n"
          "            local vx, vy, vz = GetCameraViewVector()\n"
          "            print(format('halls: shot across looking %.2f %.2f', vx, vz))\n"
          "          end\n"
          "        end\n"
          "        CreateNamedTimer(Global, 0.1, 'AcrossShot', 1000000)\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("halls: shot across"); },
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
      },
      &failure, &shots);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  ASSERT_EQ(1u, shots.size()) << Tail(out);
  if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS")) WriteFile(std::string(keep) + "/across.bmp", shots[0]);
  const size_t looking = out.find("halls: shot across looking ");
  ASSERT_NE(std::string::npos, looking) << Tail(out);
  float vx = 0, vz = 0;
  ASSERT_EQ(2, sscanf(out.c_str() + looking + strlen("halls: shot across looking "), "%f %f", &vx, &vz));
  EXPECT_TRUE(vx > 0.5f && vz < -0.2f) << "the view looks south-east; it looks " << vx << " " << vz;
  Picture pic;
  ASSERT_TRUE(ReadPicture(shots[0], pic));
  float mean[3];
  // (The ropes' own deep blue, its blue channel near full: the suit's
  // lit blue, which RopeBlue takes too, stays under 200.)
  const auto deepRopeBlue = [](int r, int g, int b) { return b >= 220 && RopeBlue(r, g, b); };
  EXPECT_GT(MeanColourIn(pic, 0, 0, pic.width, pic.height, deepRopeBlue, mean), 400) << "the rope barrier's ropes";
  EXPECT_GT(MeanColourIn(pic, 200, 150, 600, 600, Suit, mean), 400) << "the player before them";
}

// ---- The on-foot hall's stations as a player takes them ----

// The Lua lines that take the on-foot hall's stages up to the one named as
// done (in their order) and put him at x y z.
std::string OnFootFrom(const char* szLastDone, float x, float y, float z) {
  std::string lines =
      "        for _, stage in { 'jump', 'on the step', 'platform', 'hang', 'shimmy', 'climb', 'climbed',\n"
      "                          'on the mover', 'riding', 'shelf', 'trampoline', 'bounce', 'loft' } do\n"
      "          hall.reached[stage] = 1\n"
      "          if stage == '" + std::string(szLastDone) + "' then break end\n"
      "        end\n";
  char place[96];
  snprintf(place, sizeof(place), "        SetAbsPosition(ruzi, %.0f, %.0f, %.0f)\n", x, y, z);
  return lines + place;
}

// A run at a station and a jump on the way: from where he is put he heads
// for (toX, toZ) all along, the keys held on through the jump and after it
// (a player holds the way he goes), and Space is tapped while jumpIf holds
// (again a second later, when a jump fell short; never, for a walk off an
// edge).
struct StationJumpCase {
  const char* szName;
  const char* szLastDone;  // the stage done before the run
  float x, y, z;           // where he starts
  float toX, toZ;          // where he heads
  std::function<bool(const PlayState& s)> jumpIf;
  const char* szTaken;     // what the hall says once the station took him
};

// The camera held where a player looks from at each station, so that the
// keys lead him the same way all along: from over the platform's east half
// west across the mover, and from high over the south wall north over the
// trampoline to the loft.
const char kMOVER_VIEW[] = "        SetChaseCameraStatic(350, 650, 300, -600, 150, 300)\n";
const char kLOFT_VIEW[] = "        SetChaseCameraStatic(550, 750, -990, 550, 200, -450)\n";

// The mover waits beside the platform's west face, its top 50 below the
// platform's: a player who climbed up from the hang heads west, or
// south-west for its middle, and jumps at the platform's edge (x -300),
// early or late, or walks off it (a jump at the edge aimed at its
// south-west corner carries him past its south end). The mover filled 220 of the 500 between the face
// and the hall's west wall, and a run and a jump carried him over it to
// the floor. The trampoline stands in the hall's south-east, the loft
// beyond it: he runs at the bed from the south, straight or at a slant,
// jumps over its frame (100 high) into it, and holds the keys on as it
// throws him up. The loft stood only north of the bed: a bounce that
// drifted west or north carried him beside it or past it, down onto the
// floor.
TEST(SampleHalls, AJumpTowardTheMoverOrTheTrampolineFromAForgivingRangeTakesIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  // (on the platform, 300 high, past x; on the floor short of the frame)
  const auto atEdge = [](float edgeX) {
    return [edgeX](const PlayState& s) { return s.x < edgeX && s.y > 290.0f; };
  };
  const auto overFrame = [](const PlayState& s) { return s.z > -900.0f && s.z < -770.0f && s.y < 5.0f; };
  const StationJumpCase kCases[] = {
      {"a run west with a jump at the platform's edge", "climbed", -100, 300, 300, -700, 300, atEdge(-270),
       "onfoot: on the mover"},
      {"a run west with a jump well before the edge", "climbed", -50, 300, 300, -700, 300, atEdge(-170),
       "onfoot: on the mover"},
      {"a walk west off the edge", "climbed", -150, 300, 300, -700, 300, [](const PlayState&) { return false; },
       "onfoot: on the mover"},
      {"a run south-west from the climb with a jump at the edge", "climbed", -150, 300, 400, -550, 235,
       atEdge(-270), "onfoot: on the mover"},
      {"a run north at the bed", "shelf", 550, 0, -950, 550, -300, overFrame, "onfoot: loft"},
      {"a run north-east at the bed", "shelf", 330, 0, -980, 700, -500, overFrame, "onfoot: loft"},
      {"a run north at the bed, bent west over it", "shelf", 560, 0, -950, 380, -300, overFrame, "onfoot: loft"},
  };
  std::vector<HallCase> cases;
  for (const StationJumpCase& c : kCases) {
    const StationJumpCase k = c;
    cases.push_back(HallCase{
        OnFootFrom(c.szLastDone, c.x, c.y, c.z) + (c.y > 0.0f ? kMOVER_VIEW : kLOFT_VIEW),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
            [k](StepPlayer& p, const PlayState& s, const std::string&) {
              if (p.SawEver(k.szTaken)) return true;
              p.Toward(s, k.toX, k.toZ, {});
              if (s.valid && k.jumpIf(s)) p.TapByReports(s, "space", 150, 1.0f);
              return p.GameSince(s) >= 6.0f;
            },
            // (a landing at the run's very end is said a report later)
            [k](StepPlayer& p, const PlayState& s, const std::string&) {
              return p.SawEver(k.szTaken) || p.GameSince(s) >= 2.0f;
            },
        }});
  }
  CheckHallCases("CAFT", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t i, const std::string& out) {
    const StationJumpCase& c = kCases[i];
    EXPECT_NE(std::string::npos, out.find(c.szTaken)) << "not taken; at the end at "
                                                       << LastPlayState(out, "halls").x << " "
                                                       << LastPlayState(out, "halls").y << " "
                                                       << LastPlayState(out, "halls").z << "\n" << Tail(out);
  });
}

// The trampoline played as a player plays it: he runs north at the bed,
// jumps over its frame into it and holds the way on; one taps Space while
// the bed holds him and throws him up (to jump higher), one does not. Each
// lands on the loft and stands there, unwarned: the bed lets go of a
// jumper as he rises out of it, as it does a bounce. It held on to him
// through a jump: a double jump in the bed was thrown off at random ("Bad
// trampoline action state: Double Jump") and never reached the loft, and a
// jumper who came down on the loft was still its bouncer there, pulled
// down and thrown off once idle ("... Idle General").
TEST(SampleHalls, ABounceOntoTheLoftLeavesHimStandingThereUnwarned) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct BounceCase {
    const char* szName;
    bool bSpace;  // Space tapped at every report from the bed to the loft
  };
  const BounceCase kCases[] = {{"the keys held only", false}, {"Space tapped on the bed", true}};
  std::vector<HallCase> cases;
  for (const BounceCase& c : kCases) {
    const bool bSpace = c.bSpace;
    cases.push_back(HallCase{
        OnFootFrom("shelf", 550, 0, -950) + kLOFT_VIEW,
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
            [bSpace](StepPlayer& p, const PlayState& s, const std::string&) {
              if (p.SawEver("onfoot: loft")) return true;
              p.Toward(s, 550, -300, {});
              const bool overFrame = s.z > -900.0f && s.z < -770.0f && s.y < 5.0f;
              if (s.valid && !p.SawEver("onfoot: trampoline") && overFrame) p.TapByReports(s, "space", 150, 1.0f);
              if (s.valid && bSpace && p.SawEver("onfoot: trampoline")) p.TapByReports(s, "space", 100, 0.0f);
              return p.GameSince(s) >= 8.0f;
            },
            // Standing on the loft long enough to fall idle.
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 4.0f; },
        }});
  }
  CheckHallCases("CAFT", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    EXPECT_NE(std::string::npos, out.find("onfoot: loft")) << Tail(out);
    EXPECT_EQ(std::string::npos, out.find("Bad trampoline action state")) << Tail(out);
    const PlayState s = LastPlayState(out, "halls");
    EXPECT_GT(s.y, 440.0f) << "at the end at " << s.x << " " << s.y << " " << s.z << "\n" << Tail(out);
  });
}

// The trampoline taken as players take it, the keys held on: a bounce
// that comes down in the bed again with W held as it sinks, and runs at
// the bed with a jump against its frame or just short of it. The bed
// throws him up, unwarned: "Bad trampoline action state: Movement" (the
// bed's bouncer in the run's action, thrown off at random) was in every
// player's log. (These ways do not bring it about; see docs/testing.md.)
TEST(SampleHalls, TheTrampolineTakenWithTheKeysHeldOnBouncesHimUnwarned) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct HeldOnCase {
    const char* szName;
    float x, y, z;
    float jumpAtZ;  // Space once he is north of this, on the floor (0: no jump)
    float wBelow;   // W held while he is lower than this (1e9: always)
  };
  const HeldOnCase kCases[] = {
      {"a bounce back into the bed, W held as he sinks", 550, 650, -650, 0, 90},
      {"a run at the bed and a jump against its frame", 550, 0, -950, -800, 1e9f},
      {"a run at the bed and a jump just short of its frame", 550, 0, -950, -830, 1e9f},
  };
  std::vector<HallCase> cases;
  for (const HeldOnCase& c : kCases) {
    const HeldOnCase k = c;
    cases.push_back(HallCase{
        OnFootFrom("shelf", c.x, c.y, c.z) + kLOFT_VIEW,
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [k](StepPlayer& p, const PlayState& s, const std::string&) {
              p.Hold(s.valid && s.y < k.wBelow ? std::vector<std::string>{"w"} : std::vector<std::string>{});
              if (k.jumpAtZ != 0 && s.valid && s.z > k.jumpAtZ && s.y < 5.0f && !p.SawEver("onfoot: trampoline"))
                p.TapByReports(s, "space", 150, 1.0f);
              return p.GameSince(s) >= 5.0f;
            },
            HoldFor({}, 1.0f),
        }});
  }
  CheckHallCases("CAFT", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    EXPECT_NE(std::string::npos, out.find("onfoot: trampoline")) << Tail(out);
    EXPECT_EQ(std::string::npos, out.find("Bad trampoline action state")) << Tail(out);
  });
}

// The on-foot hall's stations taken out of their order, each the first
// thing he does in the hall: the mover (boarded from the blocks beside the
// platform, here put on it) ridden to the shelf, and the trampoline's
// bounce onto the loft. The goal of the station is struck in the journal as
// he finishes it, and the card counter counts with the journal: every stage
// of a station whose goal is struck is counted, and the counter (the hall's
// count, the player's cards) shows the stages reached. (The mover waited
// for him only once the platform was reached, and the trampoline counted
// only after the shelf: a player who took them first saw no goal struck,
// while the counter rose by the jump into the bed.)
TEST(SampleHalls, TheOnFootHallsStationsTakenOutOfOrderEachStrikeTheirGoalAndTheCounterAgrees) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Case {
    const char* szWhat;
    std::string place;
    std::vector<PlayStep> steps;
    const char* szGoal;
    std::vector<const char*> station;
  };
  const std::string kWatch =
      "        goals_real = JournalCompletedGoal\n"
      "        JournalCompletedGoal = function(id)\n"
      "          local hall = FindScriptObject('LevelScript', 1)\n"
      "          for stage, gid in hall.goalIds do\n"
      "            if gid == id then print('goals: struck ' .. stage) end\n"
      "          end\n"
      "          goals_real(id)\n"
      "        end\n"
      "        Global.onTimerCount = function(self)\n"
      "          local hall = FindScriptObject('LevelScript', 1)\n"
      "          if not hall or not hall.reached then return end\n"
      "          local n, names = 0, ''\n"
      "          for stage, _ in hall.reached do n = n + 1; names = names .. '[' .. stage .. ']' end\n"
      "          print(format('goals: count %d cards %d reached %d %s', hall.done, Global.player.stats.cardsInInv, n, names))\n"
      "        end\n"
      "        CreateNamedTimer(Global, 0.1, 'Count', 1000000)\n";
  const std::vector<Case> cases = {
      {"the mover first",
       kWatch + "        SetAbsPosition(ruzi, -430, 252, 300)\n",
       {
           [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
           // Carried south to the shelf, he walks onto it.
           [](StepPlayer& p, const PlayState& s, const std::string&) {
             return (p.SawEver("onfoot: riding") && s.valid && s.z < -450.0f) || p.GameSince(s) >= 12.0f;
           },
           [](StepPlayer& p, const PlayState& s, const std::string&) {
             if (p.SawEver("onfoot: shelf")) return p.Hold({}), true;
             return p.WalkTo(s, -550.0f, -900.0f, 20.0f) || p.GameSince(s) >= 6.0f;
           },
           [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
       },
       "shelf",
       {"on the mover", "riding", "shelf"}},
      {"the trampoline first",
       kWatch + "        SetAbsPosition(ruzi, 550, 0, -950)\n" + kLOFT_VIEW,
       {
           [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
           [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
           [](StepPlayer& p, const PlayState& s, const std::string&) {
             if (p.SawEver("onfoot: loft")) return p.Hold({}), true;
             p.Toward(s, 550, -300, {});
             const bool overFrame = s.z > -900.0f && s.z < -770.0f && s.y < 5.0f;
             if (s.valid && !p.SawEver("onfoot: trampoline") && overFrame) p.TapByReports(s, "space", 150, 1.0f);
             return p.GameSince(s) >= 8.0f;
           },
           [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.0f; },
       },
       "loft",
       {"trampoline", "bounce", "loft"}},
  };
  std::vector<HallCase> played;
  for (const Case& c : cases) played.push_back(HallCase{c.place, c.steps});
  CheckHallCases("CAFT", played, [&](size_t i) { return cases[i].szWhat; }, [&](size_t i, const std::string& out) {
    const Case& c = cases[i];
    std::vector<std::string> struck;
    for (size_t at = out.find("goals: struck "); at != std::string::npos; at = out.find("goals: struck ", at + 1)) {
      const size_t from = at + strlen("goals: struck ");
      struck.push_back(out.substr(from, out.find('\n', from) - from));
    }
    EXPECT_EQ(std::vector<std::string>{c.szGoal}, struck) << Tail(out);
    const size_t counted = out.rfind("goals: count ");
    ASSERT_NE(std::string::npos, counted) << Tail(out);
    const std::string line = out.substr(counted, out.find('\n', counted) - counted);
    int done = -1, cards = -1, reached = -1;
    ASSERT_EQ(3, sscanf(line.c_str(), "goals: count %d cards %d reached %d", &done, &cards, &reached)) << line;
    EXPECT_EQ(reached, done) << line;
    EXPECT_EQ(done, cards) << "the HUD's counter and the hall's count: " << line;
    for (const char* szStage : c.station)
      EXPECT_NE(std::string::npos, line.find(std::string("[") + szStage + "]")) << szStage << " not counted: " << line;
  });
}

// A place a fall back up to a station goes through: he heads for (x, z),
// Space tapped (again a second later if it failed) while jumpIf holds and
// he is still below the height; the place is his once his feet are at
// that height (a height of 0: once he is within 50 of it on the floor).
struct WayUp {
  float x, z;
  std::function<bool(const PlayState& s)> jumpIf;
  float height;
};

struct OnFootFallCase {
  const char* szName;
  const char* szLastDone;
  float x, z;  // where the fall left him on the floor
  std::vector<WayUp> way;
};

// Where a fall off a station leaves him on the floor, and the short way
// back up to it: off the hang edge (north of the platform, 300 high) back
// onto the platform; beside the mover (its top 250 high, beside the
// platform's west face) up onto the platform it waits by; off the bounce
// beside the loft back into the trampoline's bed. Each takes a few seconds
// of the game: the hang's fall cost the step, the ramp and the whole
// platform again (the only way up was the step's), a minute of play.
TEST(SampleHalls, AfterAFallNearAStationAShortWayLeadsBackUpToIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const OnFootFallCase kCases[] = {
      {"off the hang edge",
       "climbed",
       -150,
       640,
       {{-420, 640, [](const PlayState& s) { return s.x < -220.0f; }, 100},
        {-380, 300, [](const PlayState& s) { return s.z < 580.0f; }, 200},
        {-100, 440, [](const PlayState& s) { return s.x > -380.0f; }, 300}}},
      {"beside the mover",
       "climbed",
       -560,
       0,
       {{-420, -420, [](const PlayState&) { return false; }, 0},
        {-150, -420, [](const PlayState& s) { return s.x > -400.0f; }, 120},
        {0, 150, [](const PlayState&) { return false; }, 300}}},
      {"beside the loft", "shelf", 560, -900, {{550, -600, [](const PlayState& s) { return s.z > -830.0f; }, 400}}},
  };
  std::vector<HallCase> cases;
  std::vector<std::shared_ptr<float>> starts;  // each case's: when the walk back began
  for (const OnFootFallCase& c : kCases) {
    std::vector<PlayStep> steps = {
        [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
        // (long enough for the hall's start camera, let go at a tick of its
        // timer whose phase the frames before the walk set, to have come
        // round behind him: from half a second, the camera-relative keys
        // walked him other ways on other runs, once onto the mover)
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 2.0f; },
    };
    auto start = std::make_shared<float>(-1.0f);
    for (const WayUp& w : c.way) {
      // (a height is his once he stands there: the top of a jump that
      // went past it, or a landing on the edge that slides him back off,
      // is not)
      auto lastY = std::make_shared<float>(-1000.0f);
      steps.push_back([w, start, lastY](StepPlayer& p, const PlayState& s, const std::string&) {
        if (!s.valid) return false;
        if (*start < 0.0f) *start = s.t;
        const bool bStands = std::fabs(s.y - *lastY) < 1.0f;
        *lastY = s.y;
        // (the bed's height is reached in its throw)
        const bool bThrown = w.height >= 400.0f;
        if (w.height > 0.0f ? s.y >= w.height - 6.0f && (bThrown || (bStands && s.y < w.height + 60.0f))
                            : std::hypot(s.x - w.x, s.z - w.z) < 50.0f)
          return true;
        // Up at the height (or on the mover's top beside the platform, 50
        // over the second block): let go and see him stand there (held on,
        // the keys ran him on off the platform's far edge into the hang).
        if (w.height > 0.0f && !bThrown && s.y >= w.height - 6.0f && s.y < w.height + 60.0f) {
          p.Hold({});
          return s.t - *start >= 12.0f;
        }
        p.Toward(s, w.x, w.z, {});
        if (w.jumpIf(s) && s.y < w.height - 6.0f) p.TapByReports(s, "space", 150, 1.0f);
        // (a way that does not lead up ends the run, and the check below
        // says where he was)
        return s.t - *start >= 12.0f;
      });
    }
    steps.push_back([](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.3f; });
    cases.push_back(HallCase{OnFootFrom(c.szLastDone, c.x, 0, c.z), steps});
    starts.push_back(start);
  }
  CheckHallCases("CAFT", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t i, const std::string& out) {
    const OnFootFallCase& c = kCases[i];
    const std::shared_ptr<float>& start = starts[i];
    const PlayState s = LastPlayState(out, "halls");
    ASSERT_TRUE(s.valid) << Tail(out);
    const float height = c.way.back().height;
    if (height >= 400.0f) {
      // (the bed throws him up: the way ends once it has taken him)
      EXPECT_NE(std::string::npos, out.find("onfoot: trampoline")) << Tail(out);
    } else {
      EXPECT_NEAR(height, s.y, 8.0f) << "at the end at " << s.x << " " << s.y << " " << s.z << "\n" << Tail(out);
    }
    EXPECT_LT(s.t - *start, 12.0f) << "back up in " << s.t - *start << " s of the game";
  });
}

// ---- The ball hall's pool and lane, on foot ----

// A walk (or a run with jumps) from where he wades in the pool, 150 down,
// towards the exit a player sees from the water: the slope up out of the
// whole of the pool's west side onto the floor west of the pool; from the
// water's corners by the slope's foot as well. The only way out was a ramp
// along the pool's east side behind a rail, facing south, which a new
// player found after eight tries; and while the slope was 600 wide, a
// wader from the pool's north-west corner went in under its high end from
// its side and was shut in there.
struct PoolExitCase {
  const char* szName;
  float x, z;  // where he wades
  bool bJump;  // Space tapped once he is at the slope's foot
};

TEST(SampleHalls, ThePoolIsLeftByWalkingOrJumpingAtTheExitHeSees) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const PoolExitCase kCases[] = {
      {"from the pool's middle, walking", -250, 1150, false},
      {"from the water's north-west corner, walking", -320, 1340, false},
      {"from the water's south-west corner, walking", -320, 460, false},
      {"from the pool's middle, jumping at the slope", -250, 1150, true},
  };
  // The foot of the slope's middle, and the floor beyond it: a player
  // makes for what he sees, then up it.
  const float kFOOT_X = -420.0f, kEXIT_X = -900.0f, kEXIT_Z = 850.0f;
  std::vector<HallCase> cases;
  for (const PoolExitCase& c : kCases) {
    char place[96];
    snprintf(place, sizeof(place), "        SetAbsPosition(ruzi, %.0f, -150, %.0f)\n", c.x, c.z);
    const bool bJump = c.bJump;
    cases.push_back(HallCase{
        place,
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
            // (wading is slow: from the far corner this takes some 10 s)
            [=](StepPlayer& p, const PlayState& s, const std::string&) {
              return p.WalkTo(s, kFOOT_X, kEXIT_Z, 60) || p.GameSince(s) >= 25.0f;
            },
            [=](StepPlayer& p, const PlayState& s, const std::string&) {
              if (s.valid && s.x < -760.0f && s.y > -5.0f) return true;
              p.Toward(s, kEXIT_X, kEXIT_Z, {});
              // (jumps up the slope, not on out over the floor)
              if (bJump && s.valid && s.x < -400.0f && s.y < -30.0f) p.TapByReports(s, "space", 150, 1.0f);
              return p.GameSince(s) >= 10.0f;
            },
            // (long enough for a jump's landing)
            HoldFor({}, 1.5f),
        }});
  }
  CheckHallCases("CAWB", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    ExpectNothingRefused(out, {});
    const PlayState s = LastPlayState(out, "halls");
    ASSERT_TRUE(s.valid) << Tail(out);
    EXPECT_EQ(kON_FOOT, s.handler);
    EXPECT_NEAR(0.0f, s.y, 3.0f) << "at the end at " << s.x << " " << s.y << " " << s.z << "\n" << Tail(out);
    EXPECT_LT(s.x, -720.0f) << "out on the floor west of the pool, at " << s.x << " " << s.z;
  });
}

// The lane's rails (10 thick, 130 high) and the bumper across its end,
// walked into on foot: square on from the lane and from outside, and at a
// slant into the ends of the rails at the gap; and jumped at (a jump rises
// a little over them). His body is 42 round: with his feet more than 42
// below a rail's top his middle never comes within 30 of its block. The rails were single walls down
// their middles, and he stood inside a rail's block.
struct RailCase {
  const char* szName;
  float x, z, toX, toZ;
  float jumpPastX;  // Space tapped once he is past this x (going his way); 0: no jump
};

TEST(SampleHalls, HeCannotStandInsideTheBallLanesRails) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  // The rails' blocks and the bumper's: x0 z0 x1 z1.
  const float kBLOCKS[][4] = {{200, -1450, 210, -700}, {200, -560, 210, -380}, {-210, -1450, -200, -700},
                              {-210, -560, -200, -380}, {-210, -400, 210, -380}};
  const RailCase kCases[] = {
      {"east from the lane", 100, -1000, 500, -1000, 0},
      {"west from outside", 360, -1100, -300, -1100, 0},
      {"at a slant into the rail's end at the gap, from the south", 330, -800, 60, -620, 0},
      {"at a slant into the rail's end at the gap, from the north", 80, -480, 340, -660, 0},
      {"north into the bumper", 0, -600, 0, 0, 0},
      {"a jump east at the rail from the lane", 0, -1100, 500, -1100, 110},
      {"a jump west at the rail from outside", 420, -1200, -300, -1200, 300},
  };
  std::vector<HallCase> cases;
  for (const RailCase& c : kCases) {
    char place[96];
    snprintf(place, sizeof(place), "        SetAbsPosition(ruzi, %.0f, 0, %.0f)\n", c.x, c.z);
    const float toX = c.toX, toZ = c.toZ, jumpPastX = c.jumpPastX, fromX = c.x;
    cases.push_back(HallCase{
        place,
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [=](StepPlayer& p, const PlayState& s, const std::string&) {
              p.Toward(s, toX, toZ, {});
              if (jumpPastX != 0.0f && s.valid && (toX > fromX ? s.x > jumpPastX : s.x < jumpPastX))
                p.TapOnce("space", 150);
              return p.GameSince(s) >= 3.0f;
            },
            HoldFor({}, 0.3f),
        }});
  }
  CheckHallCases("CAWB", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    const size_t placed = out.find("halls: placed");
    ASSERT_NE(std::string::npos, placed) << Tail(out);
    float nearest = 1e9f;
    PlayState at;
    for (const PlayState& s : ReportsFrom(out, placed)) {
      // (his body is round below: with his feet within 42 under a rail's
      // top, rising or coming down over it, its edge lets him nearer; a
      // jump came down past the rail's top with his feet 7 under it and his
      // middle 25 from it)
      if (!s.valid || s.y >= 88.0f) continue;
      for (const auto& b : kBLOCKS) {
        const float dx = std::max({b[0] - s.x, 0.0f, s.x - b[2]}), dz = std::max({b[1] - s.z, 0.0f, s.z - b[3]});
        const float d = std::hypot(dx, dz);
        if (d < nearest) {
          nearest = d;
          at = s;
        }
      }
    }
    EXPECT_GE(nearest, 30.0f) << "his middle at " << at.x << " " << at.z << ", " << nearest << " from a rail\n"
                              << Tail(out);
  });
}

// The brick picture (the sample's wall) is 256 texels square, its bricks
// lying along its height: 250 units of a wall take one picture, a brick 62
// long and 31 high, as in the sample room. Every brick rectangle of a hall
// repeats it at that scale along both edges, its width up the face on a
// standing face (so that the bricks lie). The on-foot hall's platform sides
// showed one picture over 300 up and four over 400 along (bricks 75 high
// and 25 long), its loft six over 380.
TEST(SampleHalls, EveryBrickFaceOfTheHallsShowsTheBricksAtTheirOwnScale) {
  const float kTEXELS_PER_UNIT = 256.0f / 250.0f;
  for (const char* szLevel : {"CAFT", "CAWB"}) {
    SCOPED_TRACE(szLevel);
    const std::string text = ReadFile(std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/Levels/" + szLevel + ".txt");
    ASSERT_FALSE(text.empty());
    // The texture lines in their order: the brick picture's number.
    int brick = -1, textures = 0, faces = 0;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      char word[16] = "", name[128] = "";
      if (sscanf(line.c_str(), " %15s %127s", word, name) < 1) continue;
      if (!strcmp(word, "texture")) {
        if (std::string(name) == "textures\\sample\\wall.dds") brick = textures;
        ++textures;
        continue;
      }
      int tex = -1;
      float c[3], u[3], v[3], tu = 1, tv = 1;
      if (strcmp(word, "quad") != 0 ||
          sscanf(line.c_str(), " quad %d %f %f %f %f %f %f %f %f %f %f %f", &tex, &c[0], &c[1], &c[2], &u[0], &u[1],
                 &u[2], &v[0], &v[1], &v[2], &tu, &tv) < 10 ||
          tex != brick)
        continue;
      ++faces;
      SCOPED_TRACE(line);
      const float lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      const float lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      EXPECT_NEAR(kTEXELS_PER_UNIT, 256.0f * tu / lu, 0.05f) << "texels a unit along the first edge";
      EXPECT_NEAR(kTEXELS_PER_UNIT, 256.0f * tv / lv, 0.05f) << "texels a unit along the second edge";
      if (u[1] != 0.0f || v[1] != 0.0f) EXPECT_NE(0.0f, u[1]) << "a standing face: the picture's width up it";
    }
    EXPECT_GE(brick, 0) << "the brick picture";
    EXPECT_GT(faces, 4) << "brick faces";
  }
}

// ---- The on-foot hall and the ball hall as a new player takes them, by
// what he sees: a step off the mover, the trampoline's sign, the way back
// from the loft, the first goal's words, the canoe from the water, the
// ramp out of the pool open to it, and a tap of X on the ball.

// The on-foot hall's stages up to the climb taken as done (the mover waits
// for him from the platform on).
const char kUP_TO_THE_CLIMB[] =
    "        for _, stage in { 'jump', 'on the step', 'platform', 'hang', 'shimmy', 'climb', 'climbed' } do\n"
    "          hall.reached[stage] = 1\n"
    "        end\n";
// The ball hall's stages up to the pop taken as done.
const char kUP_TO_THE_POP[] =
    "        for _, stage in { 'mounted', 'rolled', 'jumped', 'landed', 'popped' } do hall.reached[stage] = 1 end\n";

// Lua lines that put him at (x, y, z) facing the way given (degrees about
// the vertical: 0 north, 90 east), the chase camera brought behind him.
std::string PutAt(float x, float y, float z, float yaw) {
  char place[200];
  snprintf(place, sizeof(place),
           "        SetAbsPosition(ruzi, %.0f, %.0f, %.0f)\n"
           "        SetAbsOrientation(ruzi, 0, %.0f, 0)\n"
           "        MoveCameraToIdeal()\n",
           x, y, z, yaw);
  return place;
}

// Every report ("halls: at ...") after the words, in order.
std::vector<PlayState> ReportsAfter(const std::string& out, const char* szWords) {
  const size_t from = out.find(szWords);
  return from == std::string::npos ? std::vector<PlayState>() : ReportsFrom(out, from);
}

// The mover stops against the shelf's face, its top level with the
// shelf's: a walk on towards the shelf, straight on or bearing west, takes
// him onto it. It stood 50 under the shelf's top: W stopped him against
// the face, and a player who turned aside to find a way up walked off the
// mover's edge onto the floor. He rides facing south, the camera behind
// him; once the mover has stopped he walks on for three seconds of the
// game.
struct MoverToShelfCase {
  const char* szName;
  float x;  // where he stands on the mover (it spans x -790 to -310)
  std::vector<std::string> keys;
};

TEST(SampleHalls, FromTheStoppedMoverAWalkTowardTheShelfTakesHimOntoIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const MoverToShelfCase kCases[] = {
      {"straight on from where he boarded", -343, {"w"}},
      {"straight on from the middle", -550, {"w"}},
      {"bearing west from where he boarded", -343, {"w", "a"}},
  };
  std::vector<HallCase> cases;
  for (const MoverToShelfCase& c : kCases)
    cases.push_back(HallCase{kUP_TO_THE_CLIMB + PutAt(c.x, 252, 300, 180),
                             {
                                 [](StepPlayer&, const PlayState& s, const std::string& f) {
                                   return Saw(f, "halls: placed") && s.valid;
                                 },
                                 [](StepPlayer& p, const PlayState&, const std::string&) {
                                   return p.SawEver("mover: at -620");
                                 },
                                 HoldFor(c.keys, 3.0f),
                                 HoldFor({}, 0.5f),
                             }});
  CheckHallCases("CAFT", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    EXPECT_NE(std::string::npos, out.find("onfoot: shelf at ")) << Tail(out);
    for (const PlayState& s : ReportsAfter(out, "mover: at -620"))
      if (s.y < 200.0f) {
        ADD_FAILURE() << "off the mover at " << s.x << " " << s.y << " " << s.z;
        break;
      }
    const PlayState s = LastPlayState(out, "halls");
    EXPECT_TRUE(s.y > 240.0f && s.z < -760.0f && s.x < -300.0f) << "at the end at " << s.x << " " << s.y << " " << s.z;
  });
}

// The Lua lines of a timer that, once the Lua condition holds (the level
// script is hall), waits two and a half seconds, takes a picture, moves
// the sign named away under the floor and takes another; then says
// "halls: sign shots".
std::string SignShotLines(const char* szSign, const char* szCondition) {
  return std::string(
             "        Global.onTimerSignShot = function(self)\n"
             "          local hall = FindScriptObject('LevelScript', 1)\n"
             "          if not hall or not (") +
         szCondition +
         ") then return end\n"
         "          signshot_t = (signshot_t or 0) + 0.1\n"
         "          if signshot_t >= 2.5 and not signshot_a then\n"
         "            signshot_a = 1\n"
         "            CaptureScreenShot(0, 1)\n"
         "          elseif signshot_t >= 2.8 and not signshot_moved then\n"
         "            signshot_moved = 1\n"
         "            local sign = FindScriptObject('" +
         szSign +
         "', 1)\n"
         "            if sign then SetAbsPosition(sign, 0, -2000, 0) end\n"
         "          elseif signshot_t >= 3.2 and not signshot_b then\n"
         "            signshot_b = 1\n"
         "            CaptureScreenShot(0, 1)\n"
         "            print('halls: sign shots')\n"
         "          end\n"
         "        end\n"
         "        CreateNamedTimer(Global, 0.1, 'SignShot', 1000000)\n";
}

// Expects a sign's letters in view: what differs between the picture with
// the sign and the one without it is a line a player reads, wider than
// high and well inside the picture.
void ExpectSignsLettersBetween(const Picture& with, const Picture& without) {
  ASSERT_EQ(with.width, without.width);
  ASSERT_EQ(with.height, without.height);
  // The pixels the sign's letters changed, and where they lie.
  int changed = 0, x0 = with.width, x1 = -1, y0 = with.height, y1 = -1;
  for (int y = 0; y < with.height; ++y)
    for (int x = 0; x < with.width; ++x) {
      const size_t i = 3 * ((size_t)y * with.width + x);
      int d = 0;
      for (int k = 0; k < 3; ++k) d = std::max(d, std::abs((int)with.rgb[i + k] - (int)without.rgb[i + k]));
      if (d < 40) continue;
      ++changed;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  EXPECT_GT(changed, 150) << "the sign's letters are not in view";
  EXPECT_GT(x1 - x0, 2 * (y1 - y0)) << x0 << " " << y0 << " to " << x1 << " " << y1;
  EXPECT_GT(x0, with.width / 10);
  EXPECT_LT(x1, with.width * 9 / 10);
}

// Plays the level from the lines given (which place him and take the two
// sign shots: with the sign, and with it moved away under the floor) and
// expects the sign's letters to be what differs. The pictures are kept
// under the name given where QUILLOMAR_KEEP_SCREENSHOTS names a folder.
void ExpectSignShotsShowItsLetters(const char* szLevel, const std::string& lines, const std::string& shotName) {
  std::string failure;
  std::vector<std::string> shots;
  const SampleRun run = RunHall(
      szLevel, lines,
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("halls: sign shots"); },
      },
      &failure, &shots);
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  ASSERT_EQ(2u, shots.size()) << Tail(run.output);
  if (const char* szKeep = getenv("QUILLOMAR_KEEP_SCREENSHOTS")) {
    WriteFile(std::string(szKeep) + "/" + shotName + ".bmp", shots[0]);
    WriteFile(std::string(szKeep) + "/" + shotName + "_moved.bmp", shots[1]);
  }
  Picture with, without;
  ASSERT_TRUE(ReadPicture(shots[0], with));
  ASSERT_TRUE(ReadPicture(shots[1], without));
  ExpectSignsLettersBetween(with, without);
}

// Standing on the shelf, the next station (the trampoline, inside the
// loft's gap, whose tall west arm hides it from the west) is shown him:
// once he stands still there the chase camera is held behind him as he
// looks east across the hall, and the loft's west face carries a sign
// pointing the way to it. He arrives facing south, as the mover brought
// him; two and a half seconds later a picture is taken, the sign is moved away under the floor and
// another is taken: the sign's letters are what differs, in view and
// unhidden. Before, the camera stayed behind him looking at the south
// wall, and nothing named the trampoline.
TEST(SampleHalls, FromTheShelfTheSignToTheTrampolineIsInView) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const std::string place =
      std::string(kUP_TO_THE_CLIMB) + "        hall.reached['on the mover'] = 1\n        hall.reached['riding'] = 1\n" +
      PutAt(-400, 252, -850, 180) + SignShotLines("TrampolineSign", "hall.reached['shelf']");
  ExpectSignShotsShowItsLetters("CAFT", place, "shelf_sign");
}

// The course's door back takes one who walks into it, and not one who
// walks along the south wall in front of it: its zone took players out of
// the hall who passed before the door, 100 from the wall, without having
// seen it. Each case walks W held for the seconds given from where it
// starts, facing the way given.
struct CourseDoorCase {
  const char* szName;
  float x, z, yaw;
  float seconds;
  bool leaves;
};

TEST(SampleHalls, TheCoursesDoorBackTakesWhoWalksIntoItNotWhoPassesBefore) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const CourseDoorCase kCases[] = {
      {"along the wall before the door, eastwards", -750, -1500, 90, 2.0f, false},
      {"along the wall before the door, westwards", -50, -1500, 270, 2.0f, false},
      {"at the door from the start's side", -400, -1300, 180, 3.0f, true},
  };
  for (const CourseDoorCase& c : kCases) {
    SCOPED_TRACE(c.szName);
    std::string failure;
    const float seconds = c.seconds;
    const SampleRun run = RunHall(
        "CACO", PutAt(c.x, 0, c.z, c.yaw),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            HoldFor({}, 0.5f),
            [seconds](StepPlayer& p, const PlayState& s, const std::string&) {
              p.Hold({"w"});
              return p.SawEver("exit sign BackSign: back to") || p.GameSince(s) >= seconds;
            },
            [](StepPlayer& p, const PlayState& s, const std::string&) {
              return p.SawEver("exit sign BackSign: back to") || p.GameSince(s) >= 1.0f;
            },
        },
        &failure);
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
    const PlayState last = LastPlayState(run.output, "halls");
    EXPECT_EQ(c.leaves, run.output.find("exit sign BackSign: back to CAKC") != std::string::npos)
        << "last at " << last.x << " " << last.z << "\n"
        << Tail(run.output);
  }
}

// In the course, the signs that show the way on to the rail and the way
// back are read in the picture from where a player looks for them, facing
// the way the sign stands: the rail's high sign hung over the gap between
// the two platforms from the course's start (over the tower), the door
// back's sign high over the door from the trapeze's platform, the length
// of the hall away. Each case takes a picture with the sign and one
// without it (moved away under the floor): its letters are what differs.
struct CourseSignShotCase {
  const char* szName;
  const char* szSign;
  const char* szShot;  // the kept pictures' name
  float x, y, z, yaw;
};

TEST(SampleHalls, TheCoursesSignsToTheRailAndTheDoorBackShowWhereHeLooksForThem) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const CourseSignShotCase kCases[] = {
      {"the rail's sign from the course's start", "RailSign", "rail_sign_start", 0, 0, -1050, 0},
      {"the door back's sign from the trapeze's platform", "BackSignHigh", "back_sign_trapeze", -350, 300, 1250, 181},
  };
  for (const CourseSignShotCase& c : kCases) {
    SCOPED_TRACE(c.szName);
    ExpectSignShotsShowItsLetters("CACO", PutAt(c.x, c.y, c.z, c.yaw) + SignShotLines(c.szSign, "1"), c.szShot);
  }
}

// The way back to the sample level from where each station leaves him,
// walked the way he sees it, ends in the door in the north wall (its zone
// loads the sample level). From the loft: through the gap at the east
// end of its north wall and down the two blocks north of it; before, the
// loft's wall closed its north and west sides, and the only way off, its
// south side, lay behind him (its middle, over the bed, threw him back
// up). From the shelf: off its north face to the floor and north under the
// waiting mover. From the platform: west down the two blocks beside it.
struct WayBackCase {
  const char* szName;
  float x, y, z, yaw;                       // where he starts, facing
  std::vector<std::pair<float, float>> way;  // the places he walks to, in order
};

TEST(SampleHalls, FromEveryOnFootStationTheWayBackLeadsToTheDoor) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const WayBackCase kCases[] = {
      {"from the loft", 550, 452, -400, 0, {{700, -300}, {700, 300}, {0, 1580}}},
      {"from the shelf", -550, 252, -880, 0, {{-550, -600}, {-600, 900}, {0, 1580}}},
      {"from the platform", -200, 302, 430, 270, {{-400, 430}, {-400, 800}, {0, 1580}}},
  };
  for (const WayBackCase& c : kCases) {
    SCOPED_TRACE(c.szName);
    std::string failure;
    // (he stands still for half a second where he was put before the first
    // key, so that every key is steered by a report from there)
    std::vector<PlayStep> steps = {
        [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
        HoldFor({}, 0.5f),
    };
    for (const auto& at : c.way) {
      const float x = at.first, z = at.second;
      steps.push_back([x, z](StepPlayer& p, const PlayState& s, const std::string&) {
        return p.SawEver("exit sign BackSign: back to") || p.WalkTo(s, x, z, 40) || p.GameSince(s) >= 20.0f;
      });
    }
    steps.push_back([](StepPlayer& p, const PlayState& s, const std::string&) {
      return p.SawEver("exit sign BackSign: back to") || p.GameSince(s) >= 2.0f;
    });
    const SampleRun run =
        RunHall("CAFT", std::string(kUP_TO_THE_CLIMB) + PutAt(c.x, c.y, c.z, c.yaw), std::move(steps), &failure);
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
    EXPECT_NE(std::string::npos, run.output.find("exit sign BackSign: back to CAKC"))
        << "at the end at " << LastPlayState(run.output, "halls").x << " " << LastPlayState(run.output, "halls").z
        << "\n"
        << Tail(run.output);
  }
}

// The on-foot hall's first goal names what a player sees from the start:
// the block straight ahead of him and its ramp (it said "the step", and the
// hall has four blocks). Walking straight ahead from where the hall starts
// him, a jump as he nears it lands him on that block, and he goes on up its
// ramp to the platform.
TEST(SampleHalls, TheOnFootHallsFirstGoalNamesTheBlockAheadOfHisStart) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall(
      "CAFT", "        print('halls: goal ' .. (Global.StringTable.Level.CAFT020TO or '?'))\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            std::vector<std::string> keys = {"w"};
            if (s.valid && s.z > -640.0f) keys.push_back("space");
            p.Hold(keys);
            return p.SawEver("onfoot: platform at") || p.GameSince(s) >= 8.0f;
          },
      },
      &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  const size_t at = out.find("halls: goal ");
  ASSERT_NE(std::string::npos, at) << Tail(out);
  const std::string line = out.substr(at, out.find('\n', at) - at);
  EXPECT_NE(std::string::npos, line.find("block ahead")) << line;
  EXPECT_NE(std::string::npos, line.find("ramp")) << line;
  const size_t step = out.find("onfoot: on the step at ");
  ASSERT_NE(std::string::npos, step) << Tail(out);
  EXPECT_NE(std::string::npos, out.find("onfoot: platform at ", step)) << Tail(out);
}

// Wading in the pool, he climbs into the canoe as he walks up to it, from
// either side or from its end (it floats at x 0, z 450 to 950, its hull no
// wall to him). Before, only the dock boarded it, out of his reach from
// the water: he walked through the hull. He climbs in whether or not the
// ball's stations are done: one whose jump on the ball did not count, or
// who went to the pool first, walked through the hull and stood in it.
struct CanoeFromTheWaterCase {
  const char* szName;
  float x, z, yaw;     // where he wades in, facing the canoe
  bool ballDone = true;  // the ball's stages reached before
};

TEST(SampleHalls, WadingUpToTheCanoeHeClimbsIntoIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const CanoeFromTheWaterCase kCases[] = {
      {"from the west", -350, 700, 90},
      {"from the east", 350, 650, 270},
      {"from the north", 0, 1200, 180},
      {"from the west, the ball not done", -350, 700, 90, false},
      {"from the north, the ball not done", 0, 1200, 180, false},
  };
  std::vector<HallCase> cases;
  for (const CanoeFromTheWaterCase& c : kCases)
    cases.push_back(HallCase{(c.ballDone ? kUP_TO_THE_POP : "") + PutAt(c.x, -150, c.z, c.yaw),
                             {
                                 [](StepPlayer&, const PlayState& s, const std::string& f) {
                                   return Saw(f, "halls: placed") && s.valid;
                                 },
                                 [](StepPlayer& p, const PlayState& s, const std::string&) {
                                   p.Hold({"w"});
                                   return p.SawEver("canoe: boarded") || p.GameSince(s) >= 4.0f;
                                 },
                                 HoldFor({}, 1.0f),
                             }});
  CheckHallCases("CAWB", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    EXPECT_NE(std::string::npos, out.find("ball: boarded at ")) << Tail(out);
    EXPECT_EQ(kCANOE, LastPlayState(out, "halls").handler) << Tail(out);
  });
}

// From the dock he sits in the canoe and paddles north (space); the canoe
// brings him ashore on the far shore however he paddles it there: held
// on all the way, or a stroke and a glide on across the pool's north end
// with the paddle out of the water. Before, a canoe that glided into the
// landing end had not been "paddled" there yet: it glided on to the far
// wall and stayed there nose-first, and he never got ashore.
struct CanoeLandingCase {
  const char* szName;
  float stroke;  // seconds of space held, then let go
};

TEST(SampleHalls, TheCanoeBringsHimAshoreHoweverItIsPaddledThere) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const CanoeLandingCase kCases[] = {
      {"paddled all the way", 12.0f},
      {"a stroke, then a glide", 0.6f},
      {"a short stroke, then a long glide", 0.3f},
  };
  std::vector<HallCase> cases;
  for (const CanoeLandingCase& c : kCases) {
    const float stroke = c.stroke;
    cases.push_back(HallCase{kUP_TO_THE_POP + PutAt(0, 0, 330, 0),
                             {
                                 [](StepPlayer&, const PlayState& s, const std::string& f) {
                                   return Saw(f, "halls: placed") && s.valid;
                                 },
                                 [](StepPlayer& p, const PlayState& s, const std::string&) {
                                   return p.SawEver("canoe: boarded") || p.GameSince(s) >= 3.0f;
                                 },
                                 [stroke](StepPlayer& p, const PlayState& s, const std::string&) {
                                   p.Hold({"space"});
                                   return p.SawEver("ball: ashore") || p.GameSince(s) >= stroke;
                                 },
                                 [](StepPlayer& p, const PlayState& s, const std::string&) {
                                   return p.SawEver("ball: ashore") || p.GameSince(s) >= 12.0f;
                                 },
                                 HoldFor({}, 0.5f),
                             }});
  }
  CheckHallCases("CAWB", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    ASSERT_NE(std::string::npos, out.find("canoe: boarded")) << Tail(out);
    EXPECT_NE(std::string::npos, out.find("ball: ashore at ")) << Tail(out);
    const PlayState s = LastPlayState(out, "halls");
    EXPECT_NE(kCANOE, s.handler) << Tail(out);
    EXPECT_GT(s.z, 1400.0f) << "not on the far shore\n" << Tail(out);
  });
}

// The ramp out of the pool by its east side is open to the pool along its
// west side: wading on it, a walk west takes him off it into the pool, and
// from the pool a walk east near its foot takes him onto it. A rail as
// high as the floor ran along that side: with the ramp hidden under the
// water, the space between the rail and the pool's east side was a strip
// a wader found himself shut in.
struct RampSideCase {
  const char* szName;
  float x, y, z, yaw;
  std::function<bool(const PlayState& s)> through;  // across the ramp's west side
};

TEST(SampleHalls, TheRampOutOfThePoolIsOpenToThePoolAlongItsSide) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const auto inThePool = [](const PlayState& s) { return s.x < 470.0f; };
  const RampSideCase kCases[] = {
      {"off its lower end", 600, -130, 850, 270, inThePool},
      {"off its middle", 600, -85, 700, 270, inThePool},
      {"off its upper end", 600, -40, 550, 270, inThePool},
      {"onto its foot from the pool", 350, -150, 860, 90, [](const PlayState& s) { return s.x > 520.0f; }},
  };
  std::vector<HallCase> cases;
  for (const RampSideCase& c : kCases)
    cases.push_back(HallCase{kUP_TO_THE_POP + PutAt(c.x, c.y, c.z, c.yaw),
                             {
                                 [](StepPlayer&, const PlayState& s, const std::string& f) {
                                   return Saw(f, "halls: placed") && s.valid;
                                 },
                                 HoldFor({"w"}, 3.0f),
                                 HoldFor({}, 0.5f),
                             }});
  CheckHallCases("CAWB", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t i, const std::string& out) {
    const RampSideCase& c = kCases[i];
    bool through = false;
    for (const PlayState& s : ReportsAfter(out, "halls: placed")) through = through || c.through(s);
    const PlayState s = LastPlayState(out, "halls");
    EXPECT_TRUE(through) << "at the end at " << s.x << " " << s.y << " " << s.z;
  });
}

// A short tap of X on the ball pops it, standing or rolling: the key
// pressed and let go between two frames of the game (40 ms, on a machine
// where a frame takes longer) still counts as a press. Before the input
// layer kept such a key, a tap did nothing and only a hold of a third of
// a second popped it.
struct PopTapCase {
  const char* szName;
  std::vector<std::string> keys;  // held on the ball while X is tapped
};

TEST(SampleHalls, AShortTapOfXPopsTheBall) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const PopTapCase kCases[] = {
      {"standing", {}},
      {"rolling north", {"w"}},
  };
  std::vector<HallCase> cases;
  for (const PopTapCase& c : kCases) {
    const std::vector<std::string> keys = c.keys;
    cases.push_back(HallCase{
        PutAt(0, 0, -1500, 0),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            [](StepPlayer& p, const PlayState& s, const std::string& f) {
              if (Saw(f, "ball: mounted")) return true;
              if (p.GameSince(s) >= 0.5f && !Saw(f, "action Bubble Mount")) p.TapEvery({"q"}, 300, 2.0);
              return false;
            },
            // Half a second of the game on the ball, then one tap.
            [keys](StepPlayer& p, const PlayState& s, const std::string&) {
              p.Hold(keys);
              if (p.GameSince(s) >= 0.5f) p.TapOnce("x", 40);
              return p.Tapped() && p.GameSince(s) >= 2.0f;
            },
            HoldFor({}, 0.5f),
        }});
  }
  CheckHallCases("CAWB", cases, [&](size_t i) { return kCases[i].szName; }, [&](size_t, const std::string& out) {
    const size_t mounted = out.find("ball: mounted");
    ASSERT_NE(std::string::npos, mounted) << Tail(out);
    // Still on the ball before the tap, on his feet after it.
    const PlayState s = LastPlayState(out, "halls");
    EXPECT_EQ(kON_FOOT, s.handler) << "the ball did not pop: " << Tail(out);
    EXPECT_NE(std::string::npos, out.find("halls: action Fall", mounted)) << Tail(out);
  });
}

// A jump on the ball counts as the ball hall's "jumped" goal wherever he
// rides it once he has mounted it: at once, where he grew the ball at the
// lane's start (the lane's end never reached), and as the ball's double
// jump, Space pressed again in the air. It counted only once he had rolled
// to the lane's end, and a double jump never counted: a player who jumped
// on the way, or with a second press, saw the goal stay open. A ground jump
// on the ball is a super jump unless the switch is flipped
// (ToggleSuperJump), and only a plain jump takes a second press.
struct BallJumpCase {
  const char* szName;
  bool bPlain;         // the super-jump switch flipped: plain ground jumps
  const char* szShows;  // the action Space is pressed for, until it shows
};

TEST(SampleHalls, AJumpOnTheBallCountsWhereverHeRidesIt) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const BallJumpCase kCases[] = {
      {"a jump at once where he mounted", false, "Bubble Super Jump"},
      {"a double jump where he mounted", true, "Bubble Double Jump"},
  };
  // (each case runs to its end whatever the one before showed)
  for (const BallJumpCase& c : kCases) [&c] {
    SCOPED_TRACE(c.szName);
    std::string failure;
    const SampleRun run = RunHall(
        "CAWB", PutAt(0, 0, -1500, 0) + (c.bPlain ? "        ToggleSuperJump()\n" : ""),
        {
            [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
            MountTheBall,
            // Space: the ball jumps with him; for the double jump Space
            // again once the jump shows, until the second jump does.
            [c](StepPlayer& p, const PlayState& s, const std::string&) {
              if (p.SawEver((std::string("halls: action ") + c.szShows).c_str())) return true;
              if (Action(p) == "Bubble Jump")
                p.TapEvery({"space"}, 100, 0.3);
              else if (s.handler == kBALL && Action(p) == "Bubble Idle")
                p.TapEvery({"space"}, 150, 2.0);
              return false;
            },
            // The goal counts while he is in the air (or the run fails).
            [](StepPlayer& p, const PlayState&, const std::string&) { return p.SawEver("ball: jumped"); },
            // Down on the ball again.
            [](StepPlayer& p, const PlayState& s, const std::string&) {
              return s.valid && s.handler == kBALL && s.y < 130.0f && p.GameSince(s) >= 1.0f;
            },
        },
        &failure);
    const std::string& out = run.output;
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
    size_t last = out.find("halls: placed");
    ASSERT_NE(std::string::npos, last) << Tail(out);
    StageReport jumped;
    ASSERT_NO_FATAL_FAILURE(ReadStageReport(out, "ball", "jumped", last, jumped));
    EXPECT_EQ(kBALL, jumped.handler);
    EXPECT_GT(jumped.y, 250.0f) << "high over the floor";
    EXPECT_LT(jumped.z, -1100.0f) << "where he mounted, short of the lane's end";
    EXPECT_EQ(std::string::npos, out.find("ball: rolled")) << "he never rolled to the lane's end";
  }();
}

// ---- The halls keep the goals he took ----
// Lua lines for every level's start (the start-up hook runs again at each
// level's load) of a play that leaves a hall and comes back: the reports'
// clock runs on across the levels; each journal goal struck is said by its
// line code ("keep: struck /CACO020TO/"), and so is the card counter's
// count whenever it changes ("keep: cards N"). Then, ten times a second,
// the lines given run, with level (the level's name in capitals), hall
// (its level script) and ruzi at hand.
std::string KeepLines(const std::string& leaveAndComeBack) {
  return "    halls_t = Global.saved.keepT or 0\n"
         "    keep_goals = {}\n"
         "    keep_add = JournalAddGoal\n"
         "    JournalAddGoal = function(text)\n"
         "      local id = keep_add(text)\n"
         "      if id then keep_goals[id] = text end\n"
         "      return id\n"
         "    end\n"
         "    keep_strike = JournalCompletedGoal\n"
         "    JournalCompletedGoal = function(id)\n"
         "      print('keep: struck ' .. (keep_goals[id] or '?'))\n"
         "      flush()\n"
         "      return keep_strike(id)\n"
         "    end\n"
         "    Global.onTimerKeep = function(self)\n"
         "      Global.saved.keepT = halls_t\n"
         "      local ruzi = FindScriptObject('Ruzi', 1)\n"
         "      if not ruzi then return end\n"
         "      local cards = Global.player and Global.player.stats and Global.player.stats.cardsInInv or -1\n"
         "      if cards ~= keep_cards then\n"
         "        keep_cards = cards\n"
         "        print(format('keep: cards %d in %s', cards, GetCurrentLevelName() or ''))\n"
         "        flush()\n"
         "      end\n"
         "      local level = strupper(GetCurrentLevelName() or '')\n"
         "      local hall = FindScriptObject('LevelScript', 1)\n" +
         leaveAndComeBack +
         "    end\n"
         "    CreateNamedTimer(Global, 0.1, 'Keep', 1000000)\n";
}

// The course's: once its first goal (the slope's foot) is taken he is put
// by the course's door back, facing it; in the sample level, a moment after
// he is back, he is put in the course's door.
const std::string kKEEP_LINES = KeepLines(
    "      if level == 'CACO' and hall and hall.reached and hall.reached['slope foot'] and\n"
    "         not Global.saved.keepLeaving then\n"
    "        Global.saved.keepLeaving = 1\n"
    "        SetAbsPosition(ruzi, -400, 0, -1380)\n"
    "        SetAbsOrientation(ruzi, 0, 180, 0)\n"
    "        MoveCameraToIdeal()\n"
    "        print('keep: by the door back')\n"
    "        flush()\n"
    "      elseif level == 'CAKC' and not Global.saved.keepBack then\n"
    "        keep_wait = (keep_wait or 0) + 0.1\n"
    "        if keep_wait >= 1.5 then\n"
    "          Global.saved.keepBack = 1\n"
    "          SetAbsPosition(ruzi, 875, 0, 875)\n"
    "          print('keep: into the course door')\n"
    "          flush()\n"
    "        end\n"
    "      end\n");

// The journal goals struck, in the order said, and the card counter's
// counts, from the keep lines' output.
std::vector<std::string> StruckGoals(const std::string& out) {
  std::vector<std::string> struck;
  for (size_t at = out.find("keep: struck "); at != std::string::npos; at = out.find("keep: struck ", at + 1)) {
    const size_t from = at + strlen("keep: struck ");
    struck.push_back(out.substr(from, out.find('\n', from) - from));
  }
  return struck;
}
std::vector<int> CardCounts(const std::string& out) {
  std::vector<int> cards;
  for (size_t at = out.find("keep: cards "); at != std::string::npos; at = out.find("keep: cards ", at + 1))
    cards.push_back(atoi(out.c_str() + at + strlen("keep: cards ")));
  return cards;
}

// A fall, or a look back into the sample level, costs no goal of the
// course he has taken: he climbs the ladder and slides down the slope (its
// first goal), leaves through the door back and comes in again. The course
// says the stages it kept ("course: 5 stages kept from before, up to slope
// foot"), counts none of them again, strikes their goal in the journal and
// shows them on the card counter; the next station, the pole, counts on
// from there. Before, the course started its goals afresh: the counter
// showed 1 and the slope's goal stood open again.
TEST(SampleHalls, BackInTheCourseHeGoesOnFromTheLastGoalHeTook) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall(
      "CACO",
      "        if not Global.saved.keepLeaving then\n" + PutAt(0, 0, -150, 0) +
          "        else\n" + PutAt(-450, 0, 250, 0) + "        end\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          // North into the ladder, up it, over the tower's top and down the
          // slope beyond to its foot.
          [](StepPlayer& p, const PlayState&, const std::string&) {
            p.Hold({"w"});
            return p.SawEver("course: slope foot at ");
          },
          // Put by the door back: through it into the sample level.
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            if (p.SawEver("keep: by the door back")) p.WalkTo(s, -400, -1580, 5);
            return p.SawEver("exit sign BackSign: back to CAKC");
          },
          // Back in the course.
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          // North into the pole.
          [](StepPlayer& p, const PlayState& s, const std::string& f) {
            p.Toward(s, -450, 450, {});
            return Saw(f, "course: pole at ");
          },
          HoldFor({}, 0.5f),
      },
      &failure, nullptr, kKEEP_LINES);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  const size_t back = out.find("course: begin", out.find("exit sign BackSign: back to CAKC"));
  ASSERT_NE(std::string::npos, back) << "never back in the course\n" << Tail(out);
  const std::string first = out.substr(0, back), again = out.substr(back);
  // The first time in: the ladder, its top, the slide and the slope's foot,
  // each counted.
  for (const char* szStage : {"start", "ladder", "ladder top", "slide", "slope foot"})
    EXPECT_NE(std::string::npos, first.find(std::string("course: ") + szStage + " at ")) << szStage;
  // Back in: the five kept, none counted again, and the slope's goal struck
  // (and no other); the counter shows the five, then six with the pole.
  EXPECT_NE(std::string::npos, again.find("course: 5 stages kept from before, up to slope foot")) << Tail(out);
  for (const char* szStage : {"start", "ladder", "ladder top", "slide", "slope foot"})
    EXPECT_EQ(std::string::npos, again.find(std::string("course: ") + szStage + " at ")) << szStage << " again";
  EXPECT_EQ(std::vector<std::string>{"/CACO020TO/"}, StruckGoals(again)) << Tail(out);
  const std::vector<int> cards = CardCounts(again);
  ASSERT_FALSE(cards.empty()) << Tail(out);
  EXPECT_EQ(5, cards.front()) << "the counter as he comes in";
  EXPECT_EQ(6, cards.back()) << "the counter once the pole counted";
  size_t last = 0;
  StageReport pole;
  ASSERT_NO_FATAL_FAILURE(ReadStageReport(again, "course", "pole", last, pole));
  EXPECT_EQ(kPOLE, pole.handler);
}

// Back in a course he had finished (its stages kept up to the rope
// barrier, its last goal), its script runs on: the barrier's side, which a
// walk into it set, is taken from where he stands. Before, the script failed
// at every look ("arithmetic on field 'ropeSide'"), and the take-off
// camera and the barrier's let-go never ran again.
TEST(SampleHalls, BackInTheFinishedCourseItsScriptRunsOn) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall("CACO", "",
                                {
                                    [](StepPlayer&, const PlayState& s, const std::string& f) {
                                      return Saw(f, "halls: placed") && s.valid;
                                    },
                                    [](StepPlayer& p, const PlayState&, const std::string&) {
                                      return p.SawEver("keep: back in");
                                    },
                                    [](StepPlayer&, const PlayState& s, const std::string& f) {
                                      return Saw(f, "halls: placed") && s.valid;
                                    },
                                    HoldFor({}, 1.0f),
                                },
                                &failure, nullptr,
                                // (once in, the course finished up to the
                                // barrier is kept, and the course loaded
                                // again)
                                KeepLines("      if level == 'CACO' and hall and hall.reached and\n"
                                          "         hall.reached['start'] and not Global.saved.keepBack then\n"
                                          "        Global.saved.keepBack = 1\n"
                                          "        Global.saved.halls = Global.saved.halls or {}\n"
                                          "        Global.saved.halls.course = 18\n"
                                          "        print('keep: back in')\n"
                                          "        flush()\n"
                                          "        LoadNewLevel('CACO')\n"
                                          "      end\n"));
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  EXPECT_NE(std::string::npos, out.find("course: 18 stages kept from before, up to rope")) << Tail(out);
  EXPECT_NE(std::string::npos, out.find("course: rope let go at ")) << Tail(out);
  ExpectNothingRefused(out, {});
}

// The stages a hall said as reached in out ("ball: jumped at -3 0 -1500
// handler 11"), in order.
std::vector<std::string> StagesSaid(const std::string& out, const std::string& prefix) {
  std::vector<std::string> stages;
  const std::string head = prefix + ": ";
  for (size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    if (at > 0 && out[at - 1] != '\n') continue;
    const std::string line = out.substr(at + head.size(), out.find('\n', at) - at - head.size());
    const size_t where = line.rfind(" at ");
    if (where == std::string::npos || line.find(" handler ", where) == std::string::npos) continue;
    stages.push_back(line.substr(0, where));
  }
  return stages;
}

// The halls whose stations may be taken in any order keep the goals he
// took there, as the course does: he takes a hall's first goal with the
// keys README names, leaves for the sample level and comes back in. The
// hall says how many goals it kept, strikes each (and no other), does not
// say their stages again, and the card counter shows what it showed as he
// left (before, it dropped to the goals kept: 3 of 5 stages). Before, every
// goal of these halls stood open again, and a saved game made after a hall
// was finished loaded with none of its goals struck.
TEST(SampleHalls, BackInAHallHeGoesOnFromWhatHeDidThere) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Case {
    const char* szLevel;
    const char* szPrefix;
    const char* szPlace;  // Lua placing him
    std::vector<PlayStep> take;
    const char* szStage;  // the goal's stage, and its line code
    const char* szGoal;
  };
  const std::vector<Case> cases = {
      {"CAWB",
       "ball",
       "",
       {
           // Q grows the ball under him, Space jumps on it.
           [](StepPlayer& p, const PlayState&, const std::string& f) {
             return p.TapUntil({"q"}, 150, f, "ball: mounted at ");
           },
           [](StepPlayer& p, const PlayState&, const std::string& f) {
             return p.TapUntil({"space"}, 150, f, "ball: jumped at ");
           },
       },
       "jumped",
       "/CAWB020TO/"},
      {"CAPO",
       "powers",
       "        MapPowerToButton(7, 0)\n",
       {
           // The psi blast fired from its quick pick on Q.
           [](StepPlayer& p, const PlayState&, const std::string& f) {
             return p.TapUntil({"q"}, 150, f, "powers: psi blast at ");
           },
       },
       "psi blast",
       "/CAPO020TO/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szLevel);
    const std::string level = c.szLevel;
    const std::string leave =
        "      if level == '" + level + "' and hall and hall.reached and hall.reached['" + c.szStage +
        "'] and not Global.saved.keepLeaving then\n"
        "        Global.saved.keepLeaving = 1\n"
        "        print('keep: leaving')\n"
        "        flush()\n"
        "        LoadNewLevel('CAKC')\n"
        "      elseif level == 'CAKC' and Global.saved.keepLeaving and not Global.saved.keepBack then\n"
        "        keep_wait = (keep_wait or 0) + 0.1\n"
        "        if keep_wait >= 1.0 then\n"
        "          Global.saved.keepBack = 1\n"
        "          print('keep: back in')\n"
        "          flush()\n"
        "          LoadNewLevel('" + level + "')\n"
        "        end\n"
        "      end\n";
    std::vector<PlayStep> steps = {
        [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
        [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 0.5f; },
    };
    steps.insert(steps.end(), c.take.begin(), c.take.end());
    steps.push_back([](StepPlayer& p, const PlayState&, const std::string&) {
      p.Hold({});
      return p.SawEver("keep: back in");
    });
    steps.push_back([](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; });
    steps.push_back(HoldFor({}, 1.0f));
    std::string failure;
    const SampleRun run = RunHall(c.szLevel, c.szPlace, steps, &failure, nullptr, KeepLines(leave));
    const std::string& out = run.output;
    ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
    const size_t back = out.find(std::string(c.szPrefix) + ": begin", out.find("keep: back in"));
    ASSERT_NE(std::string::npos, back) << "never back in the hall\n" << Tail(out);
    const std::string first = out.substr(0, back), again = out.substr(back);
    // The goals he took before he left, each struck again as he comes
    // back in (and no other), none of their stages said again, and the
    // counter at them and the hall's start.
    std::vector<std::string> goals = StruckGoals(first), again_goals = StruckGoals(again);
    ASSERT_NE(goals.end(), std::find(goals.begin(), goals.end(), c.szGoal)) << Tail(out);
    EXPECT_NE(std::string::npos,
              again.find(std::string(c.szPrefix) + ": " + std::to_string(goals.size()) + " goals kept from before"))
        << Tail(out);
    std::sort(goals.begin(), goals.end());
    std::sort(again_goals.begin(), again_goals.end());
    EXPECT_EQ(goals, again_goals) << Tail(out);
    // (each stage reached on this visit is said once; a kept goal counts
    // without being said)
    const std::vector<std::string> said = StagesSaid(again, c.szPrefix);
    EXPECT_EQ(said.end(), std::find(said.begin(), said.end(), c.szStage)) << c.szStage << " said again";
    // The counter comes back at what it showed as he left (every stage
    // he had reached counts, not only the goals kept) and counts each
    // stage once over both visits.
    const std::vector<int> cardsBefore = CardCounts(out.substr(0, out.find("keep: leaving"))),
                           cards = CardCounts(again);
    ASSERT_FALSE(cardsBefore.empty()) << Tail(out);
    ASSERT_FALSE(cards.empty()) << Tail(out);
    EXPECT_EQ(cardsBefore.back(), cards.front()) << "the counter as he comes back in";
    std::set<std::string> stages;
    for (const std::vector<std::string>& visit : {StagesSaid(first, c.szPrefix), said})
      stages.insert(visit.begin(), visit.end());
    EXPECT_EQ((int)stages.size(), cards.back()) << "the counter once back in";
  }
}


// The knapsack that the lantern's pick-up opens shows its ring before him,
// where the chase camera behind him sees it: a second and a half after it
// opened, the lantern (grown on the ring, the selected item) stands ahead
// of him along the way he faces, beyond him from the camera, and its teal
// glass shows in the view over his shoulders, his legs uncovered. (The
// ring opened behind his back, between him and the camera: the lantern
// hung large over his hips and a player saw no knapsack.)
TEST(SampleHalls, TheKnapsackOpensItsRingBeforeHimInTheCamerasView) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  std::vector<std::string> shots;
  const SampleRun run = RunHall(
      "CAPO",
      "        SetAbsPosition(ruzi, -100, 0, -140) SetOrientation(ruzi, 0, 0, 0)\n"
      "        Global.onTimerRingShot = function(self)\n"
      "          if GetControlHandler() ~= kCONTROL_PSACK then return end\n"
      "          ring_t = (ring_t or 0) + 0.1\n"
      "          if ring_t < 1.5 or ring_shot then return end\n"
      "          ring_shot = 1\n"
      "          CaptureScreenShot(0, 1)\n"
      "          local ruzi = FindScriptObject('Ruzi')\n"
      "          local lx, ly, lz = GetPosition(FindScriptObject('Lantern'))\n"
      "          local px, py, pz = GetPosition(ruzi)\n"
      "          local fx, fy, fz = GetEntityForwardVector(ruzi)\n"
      "          local cx, cy, cz = GetCameraPosition()\n"
      "          local vx, vy, vz = GetCameraViewVector()\n"
      "          print(format('ring: lantern %.1f %.1f %.1f him %.1f %.1f %.1f facing %.3f %.3f %.3f'..\n"
      "                       ' camera %.1f %.1f %.1f looking %.3f %.3f %.3f', lx, ly, lz, px, py, pz, fx, fy, fz,\n"
      "                       cx, cy, cz, vx, vy, vz))\n"
      "          flush()\n"
      "        end\n"
      "        CreateNamedTimer(Global, 0.1, 'RingShot', 1000000)\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            p.TapEvery({"f"}, 150, 1.0);
            return p.SawEver("powers: knapsack open") || p.GameSince(s) >= 4.0f;
          },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            p.Hold({});
            return p.SawEver("ring: lantern") || p.GameSince(s) >= 4.0f;
          },
          HoldFor({}, 0.3f),
      },
      &failure, &shots);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  const size_t at = out.find("ring: lantern ");
  ASSERT_NE(std::string::npos, at) << "the knapsack never stood open\n" << Tail(out);
  ASSERT_EQ(1u, shots.size()) << Tail(out);
  if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS")) WriteFile(std::string(keep) + "/ring.bmp", shots[0]);
  float l[3], h[3], f[3], c[3], v[3];
  ASSERT_EQ(15, sscanf(out.c_str() + at,
                       "ring: lantern %f %f %f him %f %f %f facing %f %f %f camera %f %f %f looking %f %f %f", &l[0],
                       &l[1], &l[2], &h[0], &h[1], &h[2], &f[0], &f[1], &f[2], &c[0], &c[1], &c[2], &v[0], &v[1], &v[2]));
  const float ahead = (l[0] - h[0]) * f[0] + (l[2] - h[2]) * f[2];
  EXPECT_GT(ahead, 60.0f) << "the lantern at " << l[0] << " " << l[1] << " " << l[2] << ", he at " << h[0] << " "
                          << h[1] << " " << h[2] << " facing " << f[0] << " " << f[2];
  // Beyond him from the camera, along its view.
  const float toLantern = (l[0] - c[0]) * v[0] + (l[1] - c[1]) * v[1] + (l[2] - c[2]) * v[2];
  const float toHim = (h[0] - c[0]) * v[0] + (h[1] - c[1]) * v[1] + (h[2] - c[2]) * v[2];
  EXPECT_GT(toLantern, toHim + 60.0f) << "the lantern is not beyond him from the camera";
  Picture pic;
  ASSERT_TRUE(ReadPicture(shots[0], pic));
  ASSERT_EQ(800, pic.width);
  ASSERT_EQ(600, pic.height);
  // He stands in the middle of the view, his shoulders at about 300 down
  // it; the lantern shows over them and round his head (the look target's
  // glow lies further left), and nothing of it over his hips and legs.
  EXPECT_GT(PixelsIn(pic, 355, 265, 450, 320, Teal), 300) << "the lantern beyond him, over his shoulders";
  EXPECT_LT(PixelsIn(pic, 355, 320, 445, 600, Teal), 50) << "the lantern over his hips and legs";
  EXPECT_GT(PixelsIn(pic, 360, 320, 440, 430, Suit), 400) << "his legs";
}

// The lantern taken from the knapsack (Q, the second quick pick's key, on
// the ring that the pick-up opened) flies from its place on the ring into
// his right hand as the ring closes, and he walks on once his own input
// mode is back. The figure had no right hand's end joint: the lantern
// stayed hanging where the ring had held it, behind his back, and went out
// of sight there. Each report gives the lantern's place and his right hand's.
TEST(SampleHalls, TheLanternTakenFromTheKnapsackFliesIntoHisRightHand) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  std::string failure;
  const SampleRun run = RunHall(
      "CAPO",
      "        SetAbsPosition(ruzi, -100, 0, -140) SetOrientation(ruzi, 0, 0, 0)\n"
      "        Global.onTimerKnap = function(self)\n"
      "          local lx, ly, lz = GetPosition(FindScriptObject('Lantern'))\n"
      "          local hx, hy, hz = GetBoneWorldPosition(FindScriptObject('Ruzi'), 'handJEndRt_1')\n"
      "          print(format('knap: handler %d scale %.2f lantern %.1f %.1f %.1f', GetControlHandler(),\n"
      "                       GetScale(FindScriptObject('Lantern')), lx, ly, lz))\n"
      "          if hx then print(format('knap: hand %.1f %.1f %.1f', hx, hy, hz)) end\n"
      "        end\n"
      "        CreateNamedTimer(Global, 0.1, 'Knap', 1000000)\n",
      {
          [](StepPlayer&, const PlayState& s, const std::string& f) { return Saw(f, "halls: placed") && s.valid; },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            p.TapEvery({"f"}, 150, 1.0);
            return p.SawEver("powers: knapsack open") || p.GameSince(s) >= 4.0f;
          },
          // The ring open and still, the lantern grown on it.
          [](StepPlayer& p, const PlayState& s, const std::string&) { return p.GameSince(s) >= 1.5f; },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            p.TapEvery({"q"}, 150, 1.0);
            return p.SawEver("powers: knapsack closed") || p.GameSince(s) >= 4.0f;
          },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            p.Hold({"w"});
            return p.GameSince(s) >= 0.6f;
          },
          [](StepPlayer& p, const PlayState& s, const std::string&) {
            p.Hold({});
            return p.GameSince(s) >= 0.2f;
          },
      },
      &failure);
  const std::string& out = run.output;
  ASSERT_NO_FATAL_FAILURE(ExpectPlayedThrough(run, failure));
  ExpectNoneOf(out, {"is undefined"});
  const size_t taken = out.find("powers: took Lantern from the knapsack");
  ASSERT_NE(std::string::npos, taken) << Tail(out);
  const size_t closed = out.find("powers: knapsack closed at", taken);
  ASSERT_NE(std::string::npos, closed) << Tail(out);
  // Where the ring held it (the report of it grown largest, selected on the
  // open ring before the take shrank it), and where it ended (the first
  // report in his own mode after the take, with his hand in that report).
  float ring[3] = {0, 0, 0}, lantern[3], hand[3], largest = 0.0f;
  for (size_t at = out.find("knap: handler 2 scale "); at != std::string::npos && at < taken;
       at = out.find("knap: handler 2 scale ", at + 1)) {
    float scale = 0, xyz[3];
    if (sscanf(out.c_str() + at, "knap: handler 2 scale %f lantern %f %f %f", &scale, &xyz[0], &xyz[1], &xyz[2]) == 4 &&
        scale > largest) {
      largest = scale;
      std::copy(xyz, xyz + 3, ring);
    }
  }
  const bool bOnRing = largest > 1.5f;
  ASSERT_TRUE(bOnRing) << "the lantern never grew on the ring\n" << Tail(out);
  const size_t after = out.find("knap: handler 0 scale ", taken);
  ASSERT_NE(std::string::npos, after) << Tail(out);
  ASSERT_EQ(3, sscanf(out.c_str() + out.find(" lantern ", after), " lantern %f %f %f", &lantern[0], &lantern[1],
                      &lantern[2]));
  const size_t handAt = out.find("knap: hand ", after);
  ASSERT_TRUE(handAt != std::string::npos && handAt < out.find("knap: handler", after + 1))
      << "he has no right hand\n" << Tail(out);
  ASSERT_EQ(3, sscanf(out.c_str() + handAt, "knap: hand %f %f %f", &hand[0], &hand[1], &hand[2]));
  const float fromRing = std::hypot(ring[0] - hand[0], ring[1] - hand[1], ring[2] - hand[2]);
  const float fromHand = std::hypot(lantern[0] - hand[0], lantern[1] - hand[1], lantern[2] - hand[2]);
  EXPECT_GT(fromRing, 60.0f) << "the ring held it at his hand already";
  EXPECT_LT(fromHand, 25.0f) << "the lantern at " << lantern[0] << " " << lantern[1] << " " << lantern[2]
                             << ", his hand at " << hand[0] << " " << hand[1] << " " << hand[2];
  // He walks on (W) once the knapsack has closed.
  const std::vector<PlayState> path = ReportsFrom(out, closed);
  ASSERT_FALSE(path.empty()) << Tail(out);
  EXPECT_GT(path.back().z - path.front().z, 50.0f) << "he stood frozen after the knapsack closed";
}

// The halls' stations as a player sees them in the default window, from
// where he stands to take each: its target (or its words) lies in the
// clear of the HUD. Three pictures from each place, the chase camera
// settled behind him: as played, with the HUD hidden, and with the HUD and
// the station's object hidden; the HUD covers the pixels the first two
// differ in, the object the pixels the last two differ in, and no pixel is
// both. (At 800 by 600 the quick-pick ring covered the trampoline's bed in
// its notch and the words on the step, seen from before them.)
struct StationViewCase {
  const char* szLevel;
  const char* szName;
  float x, y, z, yaw;     // where he stands to take it, facing it
  const char* szObject;  // the placed object that shows it
};
const StationViewCase kSTATION_VIEWS[] = {
    {"CAFT", "the step's words, before the step", 0, 0, -700, 0, "StepSign"},
    {"CAFT", "the step's words, a hop from the step", 0, 0, -600, 0, "StepSign"},
    {"CAFT", "the trampoline, south of its bed", 550, 0, -930, 0, "Trampoline"},
};

TEST(SampleHalls, EachStationIsInTheClearOfTheHUDFromWhereItIsTaken) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  for (const StationViewCase& c : kSTATION_VIEWS) {
    SCOPED_TRACE(c.szName);
    SampleFolder folder;
    folder.fullWindow = true;  // the HUD's place is looked at in the default window
    ASSERT_TRUE(folder.Make());
    ASSERT_TRUE(StepByGameFrames(folder));
    // (the level's name compared in lower case, as the game reports it)
    std::string level = c.szLevel;
    std::transform(level.begin(), level.end(), level.begin(), [](unsigned char ch) { return (char)std::tolower(ch); });
    char lines[2048];
    snprintf(lines, sizeof lines,
             "    LoadNewLevel('%s')\n"
             "    view_t = 0\n"
             "    Global.onTimerView = function(self)\n"
             "      if strlower(GetCurrentLevelName() or '') ~= '%s' then return end\n"
             "      view_t = view_t + 1\n"
             "      local ruzi = FindScriptObject('Ruzi')\n"
             "      local shown = FindScriptObject('%s')\n"
             "      if view_t == 4 then\n"
             "        SetAbsPosition(ruzi, %g, %g, %g)\n"
             "        SetAbsOrientation(ruzi, 0, %g, 0)\n"
             "        MoveCameraToIdeal()\n"
             "      end\n"
             "      if view_t == 10 then CaptureScreenShot(0, 1) end\n"
             "      if view_t == 11 then HideHUD(1, 1) end\n"
             "      if view_t == 12 then CaptureScreenShot(0, 1) end\n"
             "      if view_t == 13 then SetEntityVisible(shown, 0) end\n"
             "      if view_t == 14 then CaptureScreenShot(0, 1) end\n"
             "      if view_t == 15 then print('view: done') flush() end\n"
             "    end\n"
             "    CreateNamedTimer(Global, 0.3, 'View', 100)\n",
             c.szLevel, level.c_str(), c.szObject, c.x, c.y, c.z, c.yaw);
    ASSERT_TRUE(AddStartupLines(folder, "view", lines));
    const SampleRun run = RunSampleGame(folder, "view: done", {}, 240);
    ASSERT_TRUE(run.sawMarker) << Tail(run.output);
    Picture played, noHUD, noObject;
    const std::string a = ReadFile(folder.dir + "/WorkResource/Dask_SS_1.bmp");
    const std::string b = ReadFile(folder.dir + "/WorkResource/Dask_SS_2.bmp");
    const std::string d = ReadFile(folder.dir + "/WorkResource/Dask_SS_3.bmp");
    if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS")) {
      const std::string stem = std::string(keep) + "/station-" + c.szObject;
      WriteFile(stem + "-played.bmp", a);
      WriteFile(stem + "-nohud.bmp", b);
      WriteFile(stem + "-noobject.bmp", d);
    }
    ASSERT_TRUE(ReadPicture(a, played)) << Tail(run.output);
    ASSERT_TRUE(ReadPicture(b, noHUD)) << Tail(run.output);
    ASSERT_TRUE(ReadPicture(d, noObject)) << Tail(run.output);
    ASSERT_TRUE(played.width == noHUD.width && played.width == noObject.width && played.height == noHUD.height &&
                played.height == noObject.height);
    const auto differs = [](const Picture& p, const Picture& q, size_t i) {
      for (int ch = 0; ch < 3; ++ch)
        if (std::abs((int)p.rgb[i + ch] - (int)q.rgb[i + ch]) > 8) return true;
      return false;
    };
    int hud = 0, object = 0, both = 0;
    for (size_t i = 0; i + 2 < played.rgb.size(); i += 3) {
      const bool isHUD = differs(played, noHUD, i), isObject = differs(noHUD, noObject, i);
      hud += isHUD;
      object += isObject;
      both += isHUD && isObject;
    }
    EXPECT_GT(hud, 1000) << "no HUD drawn";
    EXPECT_GT(object, 1000) << "the station out of sight";
    EXPECT_EQ(0, both) << "pixels of the station under the HUD, of " << object;
  }
}

}  // namespace

#endif
