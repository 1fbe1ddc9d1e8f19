#include "SampleRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "DirectX/SDLInput.h"
#include "Game/PCGameApp.h"
#include "Game/SaveLoadGame.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/tests/FileTestSupport.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace sample {

namespace {

SampleRun RunWithDriver(const SampleFolder& folder, const SampleDriver& driver, const std::vector<std::string>& args,
                        const std::string& display, int seconds) {
  SampleRun run;
  // Without a display of the caller's, the game gets an X server of its own:
  // it grabs the pointer for as long as it runs, which would hold up every
  // other program that opens a window on a shared server.
  PrivateDisplay own;
  std::string where = display;
  if (where.empty()) {
    if (!own.Start()) return run;
    where = own.display;
  }
  int fds[2];
  if (pipe(fds) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    // The window is closed by SIGINT, which the game's window layer turns
    // into a quit only where the signal has its default action. A test
    // started in the background of a shell inherits it ignored.
    signal(SIGINT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("ALSOFT_CONF", folder.conf.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("XDG_DATA_HOME", folder.user.c_str(), 1);
    setenv("DISPLAY", where.c_str(), 1);
    const std::string exe = folder.dir + "/quillomar";
    std::vector<char*> argv;
    argv.push_back(strdup(exe.c_str()));
    for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool closed = false, killed = false;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !killed) {
      kill(pid, SIGKILL);
      killed = true;
    }
    pollfd p = {fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, (int)std::min<long long>(left.count() > 0 ? left.count() : 1000, 100));
    if (ready > 0) {
      // All that is there, so that a slow driver never leaves the game
      // blocked on a full pipe.
      ssize_t n = read(fds[0], buf, sizeof(buf));
      if (n <= 0) break;
      run.output.append(buf, (size_t)n);
      while ((n = read(fds[0], buf, sizeof(buf))) > 0) run.output.append(buf, (size_t)n);
    }
    if (!closed && !driver(run.output)) {
      run.sawMarker = true;
      kill(pid, SIGINT);
      closed = true;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!killed && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace

SampleRun RunSampleGame(const SampleFolder& folder, const std::string& marker, const std::vector<std::string>& args,
                        int seconds) {
  return RunWithDriver(
      folder, [&marker](const std::string& out) { return out.find(marker) == std::string::npos; }, args, "", seconds);
}

SampleRun RunSampleGameDriven(const SampleFolder& folder, const SampleDriver& driver, const std::string& display,
                              int seconds) {
  return RunWithDriver(folder, driver, {}, display, seconds);
}

bool PrivateDisplay::Start() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], 3);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "+extension", "GLX", "-noreset",
           "-nolisten", "tcp", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  pid = child;
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  display = ":" + number;
  return true;
}

PrivateDisplay::~PrivateDisplay() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  return bool(f);
}

bool SampleFolder::Make() {
  char tmpl[] = "/tmp/quillomar-sample-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  dir = tmpl;
  const std::string built = QUILLOMAR_SAMPLE_DIR;
  if (system(("cp '" QUILLOMAR_EXE "' '" + built + "/QuillomarData2.pkg' '" + dir + "' && cp -r '" + built +
              "/WorkResource' '" + dir + "'")
                 .c_str()) != 0)
    return false;
  user = dir + "/user";
  if (mkdir(user.c_str(), 0755) != 0) return false;
  conf = dir + "/alsoft.conf";
  wave = dir + "/out.wav";
  // The game's sound driver asks for 256 tracks with five sources held
  // back: more than OpenAL Soft's default of 256 sources.
  return WriteFile(conf, "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 48000\n"
                         "sources = 512\n"
                         "[wave]\nfile = " +
                             wave + "\n");
}

SampleFolder::~SampleFolder() {
  if (!dir.empty() && system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
}

bool MakeProfile(const SampleFolder& folder, const char* szName) {
  filetest::ScopedEnv xdg("XDG_DATA_HOME", folder.user.c_str());
  // The profile's settings file names the keys bound to each action, as the
  // game's input layer names them.
  InitInputNames();
  EFileManager files;
  EFileManager* oldFiles = gFile;
  GameApp* oldApp = gGameApp;
  gFile = &files;
  bool ok = false;
  {
    PCGameApp app;
    ELoadSaveGame saves;
    app.m_pSaveLoadInterface = &saves;
    gGameApp = &app;
    saves.Startup();
    ok = saves.CreateCurrentProfile(0, szName) && saves.GetCurrentProfile()->IsProfileCreated();
    saves.Shutdown();
    app.m_pSaveLoadInterface = nullptr;
    gGameApp = oldApp;
  }
  gFile = oldFiles;
  return ok;
}


bool AddStartupLines(const SampleFolder& folder, const char* szTag, const std::string& body) {
  const std::string boot = folder.BootScript();
  const std::string prev = std::string(szTag) + "_sampleHook";
  return WriteFile(boot, ReadFile(boot) + "\n-- " + szTag + " test\n" + prev + " = run_hook\nfunction run_hook(name)\n  " +
                             prev + "(name)\n  if name == 'startup' then\n" + body + "  end\nend\n");
}

std::string PrepareRecorder(const SampleFolder& folder, const std::string& fileName, const std::string* pReplay,
                            const std::string& bootLines) {
  const std::string records = folder.dir + "/d:/workresource/InputRecord";
  if (system(("mkdir -p '" + records + "'").c_str()) != 0) return "";
  if (pReplay && !WriteFile(records + "/" + fileName, *pReplay)) return "";
  if (!WriteFile(folder.BootScript(), ReadFile(folder.BootScript()) + bootLines)) return "";
  return records;
}

void ExpectNoneOf(const std::string& out, std::initializer_list<const char*> words) {
  for (const char* w : words) EXPECT_EQ(std::string::npos, out.find(w)) << w << "\n" << out;
}

void ExpectAllOf(const std::string& out, std::initializer_list<const char*> words) {
  for (const char* w : words) EXPECT_NE(std::string::npos, out.find(w)) << w << "\n" << out;
}

namespace {
uint32_t LE32(const std::string& b, size_t at) {
  return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
         (uint32_t)(uint8_t)b[at + 3] << 24;
}
}  // namespace

bool ReadPicture(const std::string& bytes, Picture& pic) {
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t offset = LE32(bytes, 10);
  const int w = (int)LE32(bytes, 18), h = (int)LE32(bytes, 22);
  const unsigned bits = (uint8_t)bytes[28] | (uint8_t)bytes[29] << 8;
  if (bits != 24 || w <= 0 || h <= 0 || w > 8192 || h > 8192) return false;
  const size_t stride = ((size_t)w * 3 + 3) & ~(size_t)3;
  if (offset + stride * (size_t)h > bytes.size()) return false;
  pic.width = w;
  pic.height = h;
  pic.rgb.resize((size_t)w * h * 3);
  for (int y = 0; y < h; ++y) memcpy(&pic.rgb[(size_t)y * w * 3], bytes.data() + offset + stride * y, (size_t)w * 3);
  return true;
}

int PixelsBeyond(const Picture& a, const Picture& b, int tolerance, int* pLargest) {
  int n = 0, largest = 0;
  for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs((int)a.rgb[i + c] - (int)b.rgb[i + c]));
    largest = std::max(largest, d);
    n += d > tolerance;
  }
  if (pLargest) *pLargest = largest;
  return n;
}

void ExpectLikeReference(const std::string& reference, const std::string& shot, const std::string& name) {
  const int kTolerance = 8;
  const double kOutlierShare = 0.002;
  Picture want, got;
  ASSERT_TRUE(ReadPicture(reference, want)) << name << ": the reference";
  ASSERT_TRUE(ReadPicture(shot, got)) << name << ": the screenshot";
  ASSERT_EQ(want.width, got.width) << name;
  ASSERT_EQ(want.height, got.height) << name;
  int largest = 0;
  const int beyond = PixelsBeyond(want, got, kTolerance, &largest);
  EXPECT_LE(beyond, (int)(kOutlierShare * got.width * got.height))
      << name << ": pixels off the reference by more than " << kTolerance << " (largest difference " << largest << ")";
}

long WaveSamplesAbove(const std::string& bytes, int threshold) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return -1;
  bool b16 = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    size_t size = LE32(bytes, at + 4);
    const size_t body = at + 8;
    if (id == "fmt " && body + 16 <= bytes.size()) b16 = ((uint8_t)bytes[body + 14] | (uint8_t)bytes[body + 15] << 8) == 16;
    if (id == "data") {
      if (!b16) return -1;
      // A writer that ended early may leave the size unset.
      if (size == 0 || size == 0xFFFFFFFFu || body + size > bytes.size()) size = bytes.size() - body;
      long n = 0;
      for (size_t i = body; i + 1 < body + size; i += 2) {
        const int16_t v = (int16_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8);
        n += std::abs((int)v) > threshold;
      }
      return n;
    }
    at = body + size + (size & 1);
  }
  return -1;
}

bool ReadWaveChannel(const std::string& bytes, std::vector<int16_t>& samples, int& rate) {
  samples.clear();
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
  unsigned channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    size_t size = LE32(bytes, at + 4);
    const size_t body = at + 8;
    if (id == "fmt " && body + 16 <= bytes.size()) {
      channels = (uint8_t)bytes[body + 2] | (uint8_t)bytes[body + 3] << 8;
      rate = (int)LE32(bytes, body + 4);
      bits = (uint8_t)bytes[body + 14] | (uint8_t)bytes[body + 15] << 8;
    }
    if (id == "data") {
      if (bits != 16 || channels == 0 || rate <= 0) return false;
      // A writer that ended early may leave the size unset.
      if (size == 0 || size == 0xFFFFFFFFu || body + size > bytes.size()) size = bytes.size() - body;
      const size_t frame = 2 * (size_t)channels;
      samples.reserve(size / frame);
      for (size_t i = body; i + frame <= body + size; i += frame)
        samples.push_back((int16_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8));
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

bool XKeys::FindWindow() const {
  FILE* p = popen(("DISPLAY=" + m_display + " xdotool search --onlyvisible --name '^Quillomar$' 2>/dev/null").c_str(),
                  "r");
  if (!p) return false;
  char line[64] = {0};
  const bool found = fgets(line, sizeof(line), p) != nullptr;
  pclose(p);
  return found;
}

bool XKeys::Send(const char* szWhat, const std::string& key) {
  const std::string cmd = "DISPLAY=" + m_display + " xdotool search --onlyvisible --limit 1 --name '^Quillomar$' " +
                          szWhat + " --window %1 " + key;
  return system(cmd.c_str()) == 0;
}

void XKeys::Hold(const std::vector<std::string>& keys) {
  const std::vector<std::string> down = m_down;
  for (const std::string& k : down)
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) {
      Send("keyup", k);
      m_down.erase(std::find(m_down.begin(), m_down.end(), k));
    }
  for (const std::string& k : keys)
    if (std::find(m_down.begin(), m_down.end(), k) == m_down.end()) {
      Send("keydown", k);
      m_down.push_back(k);
    }
}

bool XKeys::Tap(const std::string& key, int ms) {
  char hold[32];
  snprintf(hold, sizeof(hold), "%.3f", ms / 1000.0);
  const std::string cmd = "DISPLAY=" + m_display + " xdotool search --onlyvisible --limit 1 --name '^Quillomar$' " +
                          "keydown --window %1 " + key + " sleep " + hold + " keyup --window %1 " + key;
  return system(cmd.c_str()) == 0;
}

int LoudestSample(const std::string& path) {
  const std::string bytes = ReadFile(path);
  const size_t data = bytes.find("data");
  if (data == std::string::npos) return -1;
  int loudest = 0;
  for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    const int v = (int16_t)((uint8_t)bytes[i] | ((uint8_t)bytes[i + 1] << 8));
    loudest = std::max(loudest, std::abs(v));
  }
  return loudest;
}

std::vector<std::string> SteerKeys(float x, float z, float vx, float vz, float rx, float rz, float tx, float tz,
                                   float reach) {
  const float dx = tx - x, dz = tz - z;
  const float d = std::sqrt(dx * dx + dz * dz);
  if (d < reach) return {};
  const float vl = std::sqrt(vx * vx + vz * vz), rl = std::sqrt(rx * rx + rz * rz);
  if (vl < 1e-3f || rl < 1e-3f) return {};
  const float fwd = (dx * vx + dz * vz) / (d * vl), right = (dx * rx + dz * rz) / (d * rl);
  std::vector<std::string> keys;
  if (fwd > 0.38f) keys.push_back("w");
  if (fwd < -0.38f) keys.push_back("s");
  if (right > 0.38f) keys.push_back("d");
  if (right < -0.38f) keys.push_back("a");
  return keys;
}

void CollectPlay(const SampleFolder& folder, const std::string& records, const std::string& recordName,
                 RecordedPlay& play) {
  play.recording = ReadFile(records + "/" + recordName);
  for (int i = 1; FileSize(folder.dir + "/WorkResource/Dask_SS_" + std::to_string(i) + ".bmp") >= 0; ++i)
    play.shots.push_back(ReadFile(folder.dir + "/WorkResource/Dask_SS_" + std::to_string(i) + ".bmp"));
}

PlayState LastPlayState(const std::string& out, const std::string& prefix) {
  PlayState s;
  const std::string words = prefix + ": at ";
  const size_t at = out.rfind(words);
  if (at == std::string::npos) return s;
  s.valid = sscanf(out.c_str() + at + words.size(), "%f pos %f %f %f view %f %f right %f %f handler %d", &s.t, &s.x,
                   &s.y, &s.z, &s.vx, &s.vz, &s.rx, &s.rz, &s.handler) == 9;
  return s;
}

void MakeRecordedPlay(
    const std::function<RecordedPlay(bool bRecord, const std::string& recording, std::string* pFailure)>& run,
    const std::string& recordingPath, const std::function<void(const RecordedPlay&)>& expectClean,
    const std::vector<std::string>& referencePaths) {
  ASSERT_EQ(0, system("command -v xdotool >/dev/null")) << "making the recording needs xdotool";
  std::string failure;
  const RecordedPlay made = run(true, "", &failure);
  if (const char* log = getenv("QUILLOMAR_E2E_LOG")) WriteFile(log, made.run.output);
  ASSERT_EQ("", failure);
  ASSERT_TRUE(made.run.sawMarker) << made.run.output;
  ASSERT_GT(made.recording.size(), 1000u) << made.run.output;
  ASSERT_TRUE(WriteFile(recordingPath, made.recording));
  DrawReferencePictures(run, recordingPath, expectClean, referencePaths);
}

void DrawReferencePictures(
    const std::function<RecordedPlay(bool bRecord, const std::string& recording, std::string* pFailure)>& run,
    const std::string& recordingPath, const std::function<void(const RecordedPlay&)>& expectClean,
    const std::vector<std::string>& referencePaths) {
  const std::string recording = ReadFile(recordingPath);
  ASSERT_FALSE(recording.empty()) << recordingPath;
  std::string failure;
  const RecordedPlay first = run(false, recording, &failure);
  expectClean(first);
  ASSERT_EQ(referencePaths.size(), first.shots.size()) << first.run.output;
  for (size_t i = 0; i < first.shots.size(); ++i) ASSERT_TRUE(WriteFile(referencePaths[i], first.shots[i]));
}

void UpdateRecordedPlay(
    const std::function<RecordedPlay(bool bRecord, const std::string& recording, std::string* pFailure)>& run,
    const std::string& recordingPath, const std::function<void(const RecordedPlay&)>& expectClean,
    const std::vector<std::string>& referencePaths) {
  const char* update = getenv("QUILLOMAR_UPDATE_REFERENCE");
  if (!update) return;
  if (strcmp(update, "1") == 0) {
    MakeRecordedPlay(run, recordingPath, expectClean, referencePaths);
  } else if (strcmp(update, "pictures") == 0) {
    DrawReferencePictures(run, recordingPath, expectClean, referencePaths);
  }
}

void ReplayRecordedPlayTwice(
    const std::function<RecordedPlay(bool bRecord, const std::string& recording, std::string* pFailure)>& run,
    const std::string& recordingPath, const std::function<void(const RecordedPlay&)>& expectClean,
    const std::vector<std::string>& names, const std::vector<std::string>& referencePaths,
    const std::function<void(const std::string& shot, const std::string& name)>& expectPicture) {
  ASSERT_EQ(names.size(), referencePaths.size());
  ASSERT_NO_FATAL_FAILURE(UpdateRecordedPlay(run, recordingPath, expectClean, referencePaths));
  const std::string recording = ReadFile(recordingPath);
  ASSERT_FALSE(recording.empty()) << recordingPath;
  std::string failure;
  const RecordedPlay a = run(false, recording, &failure);
  expectClean(a);
  ASSERT_EQ(names.size(), a.shots.size()) << a.run.output;
  for (size_t i = 0; i < a.shots.size(); ++i) ExpectLikeReference(ReadFile(referencePaths[i]), a.shots[i], names[i]);
  for (size_t i = 0; i < a.shots.size(); ++i) expectPicture(a.shots[i], names[i]);
  const RecordedPlay b = run(false, recording, &failure);
  expectClean(b);
  EXPECT_TRUE(a.shots == b.shots) << "two replays of one recording drew different pictures";
}

void ReadStageReport(const std::string& out, const std::string& prefix, const char* szStage, size_t& last,
                     StageReport& report) {
  const std::string words = prefix + ": " + szStage + " at ";
  const size_t at = out.find(words, last);
  ASSERT_NE(std::string::npos, at) << szStage << "\n" << out;
  EXPECT_EQ(std::string::npos, out.find(words, at + 1)) << szStage << " reported twice";
  last = at + 1;
  ASSERT_EQ(4, sscanf(out.c_str() + at + words.size(), "%f %f %f handler %d", &report.x, &report.y, &report.z,
                      &report.handler))
      << out.substr(at, 80);
}

std::string ReplayPicturePath(const std::string& dir, const std::string& prefix, const char* szShot) {
  std::string name = szShot;
  for (char& c : name)
    if (c == ' ') c = '_';
  return dir + "/" + prefix + "_" + name + ".bmp";
}

std::string RecordedPlayBootLines(const std::string& name, bool bRecord, const std::string& dir, const char* szFile) {
  return "\n-- " + name + " end-to-end run\n" + name + "_mode = \"" + (bRecord ? "record" : "replay") + "\"\n" +
         ReadFile(dir + "/../RecordedPlay.lua") + ReadFile(dir + "/" + szFile);
}

}  // namespace sample

#endif

