// The sample's sound cues against its built sound banks: every cue the
// sample plays must be in a bank that is loaded where it plays, or the game
// is silent there. The real program on the built data, with its sound
// channel traced from the boot script on, looks up at start-up the cues the
// engine's code plays (every one it misses is traced then); then it visits
// each of the sample's levels in turn, and in each asks for
//   - the cues of the animations' event tracks (data/sample/Anims, channels
//     0 and 1, the sound channels), which any level may play;
//   - the cues the control handlers and powers play by name;
//   - the cues the level's own script loads (scripts/ca/<level>.lua), and
//     those the shared scripts load.
// Any "Sound cue not found" line in the output names a missing cue.
// And every level, the player standing still in it, sounds: its music or
// ambience is in the wave output.
#include <dirent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

const std::string kDATA = QUILLOMAR_SOURCE_DIR "/data/sample";
// The sample's levels, in the order visited (the front end hands over to
// the first).
const char* const kLEVELS[] = {"CAKC", "CACO", "CAPO", "CAWB", "CAFT"};
// The cues the control handlers and powers play by name (the ones they
// play through the start-up table are looked up at start-up).
const char* const kHANDLER_CUES[] = {"Recenter",      "Ledge_Grab", "ledge_climb", "LadderMount",
                                     "TightropeJump", "TubeSlide",  "CantileverSwing", "MenuBubbleHum",
                                     "thought_balloon_appear", "thought_balloon_climb", "thought_balloon_pop",
                                     "Negative",      "Menu_Toggle_Bubble", "zol_melee_swipe", "TK_Grab",
                                     "TK_Throw"};
const char kMISSING[] = "Sound cue not found matching name ";

// The files of a folder and its subfolders whose names end so.
void FilesEndingIn(const std::string& dir, const char* szEnd, std::vector<std::string>& files) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    if (e->d_type == DT_DIR)
      FilesEndingIn(path, szEnd, files);
    else if (name.size() > strlen(szEnd) && name.compare(name.size() - strlen(szEnd), std::string::npos, szEnd) == 0)
      files.push_back(path);
  }
  closedir(d);
}

// The sound cues of event-track texts: records "channel frame text" on the
// sound channels 0 and 1.
std::set<std::string> EventCues() {
  std::vector<std::string> files;
  FilesEndingIn(kDATA + "/Anims", ".events", files);
  std::set<std::string> cues;
  for (const std::string& file : files) {
    std::istringstream lines(ReadFile(file));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      int channel = -1;
      std::string frame, text;
      if (!(fields >> channel >> frame) || (channel != 0 && channel != 1)) continue;
      std::getline(fields >> std::ws, text);
      if (!text.empty()) cues.insert(text);
    }
  }
  return cues;
}

// The names a script passes to LoadSound.
std::set<std::string> ScriptCues(const std::string& file) {
  std::set<std::string> cues;
  const std::string text = ReadFile(file);
  const std::string kCALL = "LoadSound(\"";
  for (size_t at = text.find(kCALL); at != std::string::npos; at = text.find(kCALL, at + 1)) {
    const size_t from = at + kCALL.size(), to = text.find('"', from);
    if (to != std::string::npos) cues.insert(text.substr(from, to - from));
  }
  return cues;
}

// A Lua table of the names.
std::string LuaList(const std::set<std::string>& names) {
  std::string s = "{";
  for (const std::string& name : names) s += "\"" + name + "\", ";
  return s + "}";
}

TEST(SampleSounds, EveryCueTheSamplePlaysIsInABankItsLevelLoads) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  // Cues any level may play: the event tracks', the handlers' and the
  // shared scripts'.
  std::set<std::string> everywhere = EventCues();
  ASSERT_TRUE(everywhere.count("SampleFootstep")) << "the walk's footstep is read from its event track";
  for (const char* szCue : kHANDLER_CUES) everywhere.insert(szCue);
  std::vector<std::string> scripts;
  FilesEndingIn(kDATA + "/scripts", ".lua", scripts);
  std::string own = "cues_own = {}\n";
  for (const std::string& file : scripts) {
    const std::string name = file.substr(file.rfind('/') + 1);
    const std::string level = name.substr(0, name.size() - 4);
    bool bLevel = false;
    for (const char* szLevel : kLEVELS) bLevel = bLevel || level == szLevel;
    if (bLevel)
      own += "cues_own[\"" + level + "\"] = " + LuaList(ScriptCues(file)) + "\n";
    else
      for (const std::string& cue : ScriptCues(file)) everywhere.insert(cue);
  }
  ASSERT_NE(std::string::npos, own.find("SampleChime")) << "the sample level's own cues are read from its script";

  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  // The sound channel on from the boot script, before the banks load and
  // the start-up cues are looked up; each level's cues asked for once the
  // level runs, then the next level asked for (each level's start-up hook
  // starts the timer again in a fresh interpreter). A cue that is surely in
  // no bank shows that the lookups are traced.
  std::string next = "cues_next = {CABU = \"CAKC\", STMU = \"CAKC\"";
  for (size_t i = 0; i + 1 < sizeof(kLEVELS) / sizeof(kLEVELS[0]); ++i)
    next += std::string(", ") + kLEVELS[i] + " = \"" + kLEVELS[i + 1] + "\"";
  next += "}\n";
  const std::string boot = "\n-- sound cues test\nTraceSetEnabled(TT_Sound, 1)\ncues_everywhere = " +
                           LuaList(everywhere) + "\n" + own + next +
                           "function cues_ask(list)\n"
                           "  if not list then return end\n"
                           "  for i = 1, getn(list) do LoadSound(list[i]) end\n"
                           "end\n"
                           "function cues_tick(self)\n"
                           "  cues_t = (cues_t or 0) + 0.1\n"
                           "  local level = GetCurrentLevelName() or ''\n"
                           "  if cues_done or cues_t < 0.5 then return end\n"
                           "  cues_done = 1\n"
                           "  if level == '' then LoadNewLevel('CAKC') return end\n"
                           "  if cues_own[level] then\n"
                           "    print('cues: asking in ' .. level)\n"
                           "    cues_ask(cues_everywhere)\n"
                           "    cues_ask(cues_own[level])\n"
                           "    if level == 'CAKC' then LoadSound('NoSuchCueAnywhere') end\n"
                           "    print('cues: asked in ' .. level)\n"
                           "  end\n"
                           "  if cues_next[level] then LoadNewLevel(cues_next[level])\n"
                           "  elseif cues_own[level] then print('cues: all levels asked') end\n"
                           "  flush()\n"
                           "end\n";
  ASSERT_TRUE(WriteFile(folder.BootScript(), ReadFile(folder.BootScript()) + boot));
  ASSERT_TRUE(AddStartupLines(folder, "cues",
                              "    Global.onTimerCues = cues_tick\n"
                              "    CreateNamedTimer(Global, 0.1, 'Cues', 1000000)\n"));
  const SampleRun run = RunSampleGame(folder, "cues: all levels asked");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
  EXPECT_EQ(0, run.status) << out;
  for (const char* szLevel : kLEVELS)
    EXPECT_NE(std::string::npos, out.find(std::string("cues: asked in ") + szLevel)) << szLevel;
  // The lookups are traced: the cue that is in no bank is reported.
  EXPECT_NE(std::string::npos, out.find(std::string(kMISSING) + "NoSuchCueAnywhere")) << out;
  // And nothing else is (each named with the level it was asked for in,
  // or "start-up").
  std::string missing;
  for (size_t at = out.find(kMISSING); at != std::string::npos; at = out.find(kMISSING, at + 1)) {
    const std::string line = out.substr(at, out.find('\n', at) - at);
    if (line.find("NoSuchCueAnywhere") != std::string::npos) continue;
    const size_t asking = out.rfind("cues: asking in ", at);
    missing += (asking == std::string::npos ? std::string("start-up") : out.substr(asking + 16, 4)) + ": " + line + "\n";
  }
  EXPECT_EQ("", missing) << "cues the sample plays that no bank loaded there holds";
}

// Standing still for ten seconds in each level, as the player does when he
// first looks round: the sound output holds the level's music or ambience,
// never digital silence. The game starts in the level and is left alone.
// OpenAL Soft's wave output grows as the mixer writes it, which on a busy
// machine falls behind the clock: the stand is measured in the file itself.
// Once the level has run for a moment, the file's size marks the stand's
// start; the window is closed when eleven seconds more of sound have been
// written, and the RMS of the nine seconds after the first (which lets the
// loop start) must be above -50 dBFS (the sample level's music is at about
// -35 dBFS).
class LevelSound : public testing::TestWithParam<const char*> {};

uint32_t LE32At(const std::string& b, size_t at) {
  return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
         (uint32_t)(uint8_t)b[at + 3] << 24;
}

TEST_P(LevelSound, StandingStillForTenSecondsTheOutputIsAboveMinusFiftyDecibels) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const std::string level = GetParam();
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(AddStartupLines(folder, "quiet",
                              "    LoadNewLevel('" + level + "')\n"
                              "    quiet_level = '" + level + "'\n"
                              "    Global.onTimerQuiet = function(self)\n"
                              "      if quiet_said or strupper(GetCurrentLevelName() or '') ~= quiet_level then return end\n"
                              "      quiet_said = 1\n"
                              "      print('quiet: standing in ' .. quiet_level)\n"
                              "      flush()\n"
                              "    end\n"
                              "    CreateNamedTimer(Global, 0.5, 'Quiet', 1000000)\n"));
  // The fmt chunk of OpenAL Soft's header comes first: its byte rate at 28.
  long standAt = -1, bytesPerSecond = 0;
  const SampleRun run = RunSampleGameDriven(
      folder,
      [&](const std::string& out) {
        if (standAt < 0 && out.find("quiet: standing in " + level) != std::string::npos) {
          const std::string head = ReadFile(folder.wave).substr(0, 44);
          if (head.size() < 44 || head.compare(12, 4, "fmt ") != 0) return true;
          bytesPerSecond = (long)LE32At(head, 28);
          standAt = FileSize(folder.wave);
        }
        return standAt < 0 || FileSize(folder.wave) < standAt + 11 * bytesPerSecond;
      },
      "", 400);
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker && standAt > 0) << out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
  EXPECT_EQ(0, run.status) << out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
  const std::string bytes = ReadFile(folder.wave);
  std::vector<int16_t> wave;
  int rate = 0;
  ASSERT_TRUE(ReadWaveChannel(bytes, wave, rate));
  const size_t data = bytes.find("data");
  ASSERT_NE(std::string::npos, data);
  const long frameBytes = bytesPerSecond / rate;
  ASSERT_GT(frameBytes, 0);
  const size_t from = (size_t)((standAt - (long)data - 8) / frameBytes) + (size_t)rate, n = (size_t)rate * 9;
  ASSERT_GE(wave.size(), from + n) << "the wave output covers the stand";
  double sum = 0.0;
  for (size_t i = from; i < from + n; ++i) sum += (double)wave[i] * wave[i];
  const double rms = std::sqrt(sum / (double)n);
  const double dbfs = rms > 0.0 ? 20.0 * std::log10(rms / 32768.0) : -200.0;
  EXPECT_GT(dbfs, -50.0) << level << ": the sound of standing still (RMS " << rms << ")";
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, LevelSound,
                         testing::Values("CAKC", "CACO", "CAPO", "CAWB", "CAFT", "CABU", "STMU"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

#endif
