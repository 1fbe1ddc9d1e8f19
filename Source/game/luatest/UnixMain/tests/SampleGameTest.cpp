// The sample game end to end: the real program on the sample data built
// beside it, copied to a folder of its own, sound on OpenAL Soft's wave-file
// output, until its window is closed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

struct SampleRun {
  int status = -1;  // exit status; -1 when the program did not end by itself
  bool sawMarker = false;
  std::string output;  // standard output and standard error, interleaved
};

// Starts the game in dir and reads its output. Once the marker line has
// come, the window gets closed the way SDL reports a close (SIGINT becomes
// its quit event); the rest is read until the program ends. A program that
// neither shows the marker nor ends within the time limit is killed.
SampleRun RunSampleGame(const std::string& dir, const std::string& conf, const std::string& marker) {
  SampleRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    const std::string exe = dir + "/quillomar";
    execl(exe.c_str(), exe.c_str(), (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  bool closed = false, killed = false;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !killed) {
      kill(pid, SIGKILL);
      killed = true;
    }
    pollfd p = {fds[0], POLLIN, 0};
    if (poll(&p, 1, left.count() > 0 ? (int)left.count() : 1000) <= 0) continue;
    ssize_t n = read(fds[0], buf, sizeof(buf));
    if (n <= 0) break;
    run.output.append(buf, (size_t)n);
    if (!closed && run.output.find(marker) != std::string::npos) {
      run.sawMarker = true;
      kill(pid, SIGINT);
      closed = true;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!killed && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

TEST(SampleGame, StartsTheSampleLevelWithNoWarningFromTheDataAndShutsDownWhenTheWindowCloses) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  char tmpl[] = "/tmp/quillomar-sample-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  const std::string dir = tmpl;
  const std::string sample = QUILLOMAR_SAMPLE_DIR;
  ASSERT_EQ(0, system(("cp '" QUILLOMAR_EXE "' '" + sample + "/QuillomarData2.pkg' '" + dir + "' && cp -r '" +
                       sample + "/WorkResource' '" + dir + "'")
                          .c_str()));
  const std::string conf = dir + "/alsoft.conf", wave = dir + "/out.wav";
  FILE* f = fopen(conf.c_str(), "w");
  ASSERT_NE(nullptr, f);
  fprintf(f, "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 48000\n[wave]\nfile = %s\n",
          wave.c_str());
  fclose(f);

  // The level has begun once its load is reported; the level script printed
  // its localised greeting then (standard output, which may come only at
  // the end).
  SampleRun run = RunSampleGame(dir, conf, "Level loaded in");
  const std::string& out = run.output;
  EXPECT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  for (const char* wanted : {"UnixMain: StartUp successful..", "Loading new level 'CAKC'", "sample level: begin",
                             "Welcome to the sample level.", "beacon Beacon placed", "hook startup",
                             "hook shutdown"})
    EXPECT_NE(std::string::npos, out.find(wanted)) << wanted << "\n" << out;
  // What missing, damaged or unread data reports.
  for (const char* refused : {"Couldn't find texture", "Couldn't load shader source", "Couldn't open", "LOC WARN",
                              "did not make it to base class", "Lua ERROR", "does not exist", "Could not open",
                              "Level script not found", "Encountered Error"})
    EXPECT_EQ(std::string::npos, out.find(refused)) << refused << "\n" << out;
  // Sound ran on the wave output: the file has at least its RIFF header.
  EXPECT_GE(FileSize(wave), 44);
  EXPECT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
}

// A copy of the built sample game in a folder of its own, with OpenAL
// Soft's wave output writing "out.wav" there; empty when it cannot be made.
std::string CopySampleGame() {
  char tmpl[] = "/tmp/quillomar-sample-XXXXXX";
  if (!mkdtemp(tmpl)) return "";
  const std::string dir = tmpl;
  const std::string sample = QUILLOMAR_SAMPLE_DIR;
  if (system(("cp '" QUILLOMAR_EXE "' '" + sample + "/QuillomarData2.pkg' '" + dir + "' && cp -r '" + sample +
              "/WorkResource' '" + dir + "'")
                 .c_str()) != 0)
    return "";
  FILE* f = fopen((dir + "/alsoft.conf").c_str(), "w");
  if (!f) return "";
  fprintf(f, "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 48000\n[wave]\nfile = %s\n",
          (dir + "/out.wav").c_str());
  fclose(f);
  return dir;
}

// The largest sample value of a 16-bit wave file's data, -1 when there is
// no data chunk.
int LoudestSample(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes.append(buf, n);
  fclose(f);
  const size_t data = bytes.find("data");
  if (data == std::string::npos) return -1;
  int loudest = 0;
  for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    const int v = (int16_t)((uint8_t)bytes[i] | ((uint8_t)bytes[i + 1] << 8));
    loudest = std::max(loudest, std::abs(v));
  }
  return loudest;
}

// The level's script flies its camera path to the end (its script thread
// waits for it), while a spark emitter goes round its spline path emitting
// particles; the chime of the level's own sound bank is in the wave output.
TEST(SampleGame, TheLevelFliesItsCameraPathMovesItsSparkAndRingsItsChime) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const std::string dir = CopySampleGame();
  ASSERT_FALSE(dir.empty());
  SampleRun run = RunSampleGame(dir, dir + "/alsoft.conf", "sample level: camera path ended");
  const std::string& out = run.output;
  EXPECT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;
  for (const char* wanted : {"sample level: chime", "sample level: camera path started", "hook shutdown"})
    EXPECT_NE(std::string::npos, out.find(wanted)) << wanted << "\n" << out;
  // How far round its loop the spark got, and its live particles.
  float progress = -1.0f;
  int particles = -1;
  const size_t at = out.find("sample level: camera path ended, spark at ");
  ASSERT_NE(std::string::npos, at) << out;
  EXPECT_EQ(2, sscanf(out.c_str() + at, "sample level: camera path ended, spark at %f, %d particles", &progress,
                      &particles))
      << out.substr(at, 80);
  EXPECT_GT(progress, 0.1f);
  EXPECT_LT(progress, 1.0f);
  EXPECT_GT(particles, 0);
  // What a refused native call or missing sound data reports.
  for (const char* refused : {"Lua ERROR", "not a script camera", "Should not play a sound", "Bad waypoint",
                              "Missing waypoint", "is not a", "invalid # of arguments", "Couldn't find texture",
                              "failed to load into slot", "Usage:"})
    EXPECT_EQ(std::string::npos, out.find(refused)) << refused << "\n" << out;
  EXPECT_GT(LoudestSample(dir + "/out.wav"), 1000);
  EXPECT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
}

}  // namespace

#endif
