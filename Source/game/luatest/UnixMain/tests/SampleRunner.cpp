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
#include "Game/RecordPlayback.h"
#include "Game/SaveLoadGame.h"
#include "TWGraphics/tests/VertexCacheSeed.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EStream.h"
#include "TWUtil/tests/FileTestSupport.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace sample {

namespace {

// The game that RunWithDriver runs now (its driver asks GameCpuSeconds), -1
// between runs.
pid_t s_runningGame = -1;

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
    // A run that looks at no picture has Mesa take every drawing call and
    // rasterize none (its no-op driver over the software one): the game
    // makes the same calls in the same order, Mesa's own checks of them
    // still run, and a third of the run's CPU is not spent on pixels
    // nobody reads.
    if (folder.noPictures)
      setenv("GALLIUM_NOOP", "true", 1);
    else
      unsetenv("GALLIUM_NOOP");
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
  s_runningGame = pid;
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
  s_runningGame = -1;
  if (!killed && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace

double GameCpuSeconds() {
  if (s_runningGame <= 0) return -1.0;
  std::ifstream f("/proc/" + std::to_string(s_runningGame) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return -1.0;
  // (the program's name, in brackets, may hold spaces: the fields after it
  // are counted from its closing bracket; user and system time are the
  // 14th and 15th fields of the line)
  const size_t bracket = line.rfind(')');
  if (bracket == std::string::npos) return -1.0;
  std::istringstream fields(line.substr(bracket + 2));
  std::string field;
  unsigned long long user = 0, kernel = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) kernel = std::strtoull(field.c_str(), nullptr, 10);
  }
  if (!fields) return -1.0;
  return (double)(user + kernel) / (double)sysconf(_SC_CLK_TCK);
}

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
  // The vertex shader cache entries that the games of earlier tests of this
  // program built (the game starts with an empty cache otherwise).
  const std::string cache = dir + "/WorkResource/VertexShaders/cache";
  if (system(("mkdir -p '" + cache + "'").c_str()) != 0) return false;
  vscache::Fill(cache);
  user = dir + "/user";
  if (mkdir(user.c_str(), 0755) != 0) return false;
  if (!multisample) {
    const std::string settings = user + "/Quillomar";
    // (a run that looks at no picture also draws no shadows and no
    // full-screen effects)
    const std::string size = fullWindow   ? ""
                             : noPictures ? "ScreenWidth=" + std::to_string(kNO_PICTURES_WIDTH) +
                                                "\nScreenHeight=" + std::to_string(kNO_PICTURES_HEIGHT) +
                                                "\nFSFX=false\nShadows=false\n"
                                          : "ScreenWidth=400\nScreenHeight=300\n";
    if (mkdir(settings.c_str(), 0755) != 0 ||
        !WriteFile(settings + "/DisplaySettings.ini", "[DisplaySettings]\nFSAA=false\n" + size))
      return false;
  }
  conf = dir + "/alsoft.conf";
  wave = dir + "/out.wav";
  // OpenAL Soft's own number of sources (256), as a player's machine has
  // it: the game's sound driver makes its tracks from what the device gives.
  return WriteFile(conf, "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 48000\n"
                         "[wave]\nfile = " +
                             wave + "\n");
}

SampleFolder::~SampleFolder() {
  if (!dir.empty()) vscache::Keep(dir + "/WorkResource/VertexShaders/cache");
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

bool StepByGameFrames(const SampleFolder& folder) {
  return AddStartupLines(folder, "frames",
                         "    DebugHookVars(1, 'maxfps', 30)\n"
                         "    DebugHookVars(1, 'minfps', 30)\n"
                         "    print(format('frames: a step of %.4f s a frame', 1 / DebugHookVars(0, 'maxfps')))\n");
}

bool WriteInputRecording(const std::string& path, const std::vector<Input>& frames) {
  EFileManager files;
  EFileManager* oldFiles = gFile;
  gFile = &files;
  bool ok = false;
  if (EFile* pFile = files.Open(path.c_str(), FILE_WRITE | FILE_CREATE | FILE_TRUNCATE, kFILELOC_AsGiven)) {
    EFileWriter writer(pFile, kAUTOCLOSE_Yes);
    ERecordPlayback::WriteHeader(writer, "NONE", 0.0f, 0);
    for (const Input& in : frames) {
      ERecordedFrame frame;
      frame.m_fFrameTime = 1.0f / 30.0f;
      frame.m_Input = in;
      frame.m_fPlayerDistance = frame.m_fCameraDistance = 0.0f;
      uint8_t bytes[ERecordPlayback::kFRAME_BYTES];
      ERecordPlayback::WriteFrame(bytes, frame);
      writer.Write(bytes, 1, sizeof(bytes));
    }
    ok = !writer.Err();
  }
  gFile = oldFiles;
  return ok;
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

int MeanColourIn(const Picture& pic, int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& test,
                 float mean[3]) {
  long sum[3] = {0, 0, 0};
  int n = 0;
  for (int y = std::max(0, y0); y < y1 && y < pic.height; ++y)
    for (int x = std::max(0, x0); x < x1 && x < pic.width; ++x) {
      // Rows are stored bottom-up, blue first.
      const size_t i = ((size_t)(pic.height - 1 - y) * pic.width + x) * 3;
      const int r = pic.rgb[i + 2], g = pic.rgb[i + 1], b = pic.rgb[i];
      if (!test(r, g, b)) continue;
      sum[0] += r, sum[1] += g, sum[2] += b;
      ++n;
    }
  for (int c = 0; c < 3; ++c) mean[c] = n ? (float)sum[c] / (float)n : 0.0f;
  return n;
}

bool FlatSquareIn(const Picture& pic, int x0, int y0, int x1, int y1, int side, int tolerance) {
  auto at = [&pic](int x, int y) { return &pic.rgb[((size_t)(pic.height - 1 - y) * pic.width + x) * 3]; };
  for (int top = std::max(0, y0); top + side <= y1 && top + side <= pic.height; ++top)
    for (int left = std::max(0, x0); left + side <= x1 && left + side <= pic.width; ++left) {
      const uint8_t* first = at(left, top);
      bool flat = true;
      for (int y = top; flat && y < top + side; ++y)
        for (int x = left; flat && x < left + side; ++x) {
          const uint8_t* p = at(x, y);
          for (int c = 0; c < 3; ++c) flat = flat && std::abs(p[c] - first[c]) <= tolerance;
        }
      if (flat) return true;
    }
  return false;
}

void ExpectLitFigure(const Picture& pic, int x0, int y0, int x1, int y1, const std::string& name) {
  // The suit's blue from its shadows to its lit side: bluer than red and
  // green, and as green as red (the pool's water and the ball's swirls lean
  // to red).
  float mean[3];
  const int n = MeanColourIn(pic, x0, y0, x1, y1,
                             [](int r, int g, int b) { return b >= r + 20 && b >= g + 10 && g + 5 >= r; }, mean);
  EXPECT_GT(n, 500) << name << ": the player's figure";
  EXPECT_GT(mean[0], 40.0f) << name << ": the player's back is too dark (red)";
  EXPECT_GT(mean[1], 40.0f) << name << ": the player's back is too dark (green)";
  EXPECT_GT(mean[2], 60.0f) << name << ": the player's back is too dark (blue)";
}

void ExpectNoFlatCardCounter(const Picture& pic, const std::string& name) {
  // The counter rests at (481, 142) of the HUD's 640 by 480, its card 32
  // square about it: 40 square about (601, 177) of an 800 by 600 window.
  const int cx = pic.width * 481 / 640, cy = pic.height * 142 / 480, half = pic.width * 20 / 640 + 4;
  // (a flat stretch of the scene wider than the card, such as the face of a
  // board behind him that fills the corner, is not the counter: the card is
  // a flat square with the scene round it)
  const int wide = pic.width * 48 / 640;
  if (FlatSquareIn(pic, cx - wide, cy - wide, cx + wide, cy + wide, wide, 3)) return;
  EXPECT_FALSE(FlatSquareIn(pic, cx - half, cy - half, cx + half, cy + half, pic.width * 20 / 640, 3))
      << name << ": a flat square where the card counter shows";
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

bool XKeys::FindWindow() const { return GameWindowShows(m_display); }

bool XKeys::Send(const char* szWhat, const std::string& key) {
  return SendGameKeys(m_display, {key}, strcmp(szWhat, "keydown") == 0);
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

bool XKeys::Tap(const std::string& key, int ms) { return SendGameKeys(m_display, {key}, true, ms); }

bool XKeys::Click(int x, int y, int button) {
  const std::string to = "DISPLAY=" + m_display + " xdotool search --onlyvisible --limit 1 --name '^Quillomar$' " +
                         "mousemove --window %1 " + std::to_string(x) + " " + std::to_string(y);
  const std::string click = "DISPLAY=" + m_display + " xdotool click " + std::to_string(button);
  return system(to.c_str()) == 0 && system(click.c_str()) == 0;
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
  return LastPlayStateFrom(out, prefix, 0);
}

PlayState LastPlayStateFrom(const std::string& out, const std::string& prefix, size_t from) {
  PlayState s;
  const std::string words = prefix + ": at ";
  const size_t at = out.rfind(words);
  if (at == std::string::npos || at < from) return s;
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
  ASSERT_TRUE(WriteFile(RendererNotePath(recordingPath), RendererSignature()));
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

std::string RendererSignature() {
  std::string sig;
  FILE* p = popen("dri=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1); "
                  "llvm=$(ldd \"$dri\" 2>/dev/null | awk '/libLLVM/ {print $3}'); "
                  "[ -n \"$dri\" ] && [ -n \"$llvm\" ] && dpkg-query -W -f='${Package} ${Version}\\n' "
                  "$(dpkg -S \"$dri\" \"$(basename \"$llvm\")\" 2>/dev/null | cut -d: -f1 | sort -u) 2>/dev/null",
                  "r");
  if (p) {
    char buf[256];
    while (fgets(buf, sizeof(buf), p)) sig += buf;
    if (pclose(p) != 0) sig.clear();
  }
  // Two packages: the rasterizer's and its LLVM's.
  if (std::count(sig.begin(), sig.end(), '\n') != 2) return "unknown\n";
  std::string flags;
  {
    std::ifstream cpu("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpu, line))
      if (line.compare(0, 5, "flags") == 0) {
        flags = " " + line.substr(line.find(':') + 1) + " ";
        break;
      }
  }
  sig += "cpu";
  for (const char* f : {"sse4_1", "avx", "f16c", "fma", "avx2", "avx512f", "avx512bw", "avx512dq", "avx512vl"})
    if (flags.find(std::string(" ") + f + " ") != std::string::npos) sig += std::string(" ") + f;
  return sig + "\n";
}

const char* AwaitingRecording(const std::string& play) {
  // Plays whose replay loses its way until they are recorded again
  // (QUILLOMAR_UPDATE_REFERENCE=1), each with the reason; taken off as each
  // is recorded again and committed.
  static const std::vector<std::pair<std::string, std::string>> kAWAITING = {
      {"onfoot",
       "the on-foot hall's recording was made under the chase camera before it backed off before him and looked "
       "down no steeper than 60 degrees (18 December); six tries at making it again each missed one of its "
       "stages' places (the plan's tolerances, set under the old camera), so it awaits its plan's review"},
      {"hand powers",
       "the hand-played powers' recording was made under the chase camera before 18 December; played again, the "
       "hand stops at the psi blast (the target 15 degrees to its right, its turn-to-face step walks it on "
       "instead of turning it), so it awaits a step that turns him to face the target"},
  };
  if (getenv("QUILLOMAR_UPDATE_REFERENCE")) return nullptr;
  for (const auto& awaiting : kAWAITING)
    if (play == awaiting.first) return awaiting.second.c_str();
  return nullptr;
}

std::string RendererNotePath(const std::string& recordingPath) {
  const size_t slash = recordingPath.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  const size_t play = recordingPath.find('_', name);
  return recordingPath.substr(0, play == std::string::npos ? recordingPath.size() : play) + "_renderer.txt";
}

void ExpectReferencePictures(const std::vector<std::string>& shots, const std::vector<std::string>& names,
                             const std::vector<std::string>& referencePaths, const std::string& recordingPath,
                             const std::function<std::vector<std::string>()>& replayAgain) {
  ASSERT_EQ(names.size(), shots.size());
  ASSERT_EQ(names.size(), referencePaths.size());
  const std::string noted = ReadFile(RendererNotePath(recordingPath)), here = RendererSignature();
  if (here != "unknown\n" && noted == here) {
    for (size_t i = 0; i < shots.size(); ++i) {
      const std::string reference = ReadFile(referencePaths[i]);
      if (shots[i] == reference) continue;
      Picture want, got;
      int largest = 0;
      const int beyond = ReadPicture(reference, want) && ReadPicture(shots[i], got) && want.width == got.width &&
                                 want.height == got.height
                             ? PixelsBeyond(want, got, 0, &largest)
                             : -1;
      ADD_FAILURE() << names[i] << ": not the reference picture byte for byte, though this renderer drew it ("
                    << beyond << " pixels differ, by up to " << largest << ")";
      if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS"))
        WriteFile(std::string(keep) + "/" + referencePaths[i].substr(referencePaths[i].rfind('/') + 1), shots[i]);
    }
    return;
  }
  // Another renderer (or one that cannot be told) that drew every picture
  // byte for byte as the references all the same: that identity shows what
  // it shows on the noted renderer, the play and its determinism, and a
  // second replay would show nothing more. (The processors' features in
  // the note are those LLVM may compile for; one without some of them may
  // still draw the same bytes.)
  bool same = true;
  for (size_t i = 0; same && i < shots.size(); ++i) same = shots[i] == ReadFile(referencePaths[i]);
  if (same) {
    printf("%s: drawn by\n%sthe references by\n%severy picture the reference byte for byte\n", recordingPath.c_str(),
           here.c_str(), noted.empty() ? "(not noted)\n" : noted.c_str());
    return;
  }
  // Else within the tolerance, and a second replay for the determinism that
  // identity would have shown.
  printf("%s: drawn by\n%sthe references by\n%scompared within the tolerance, and replayed twice\n",
         recordingPath.c_str(), here.c_str(), noted.empty() ? "(not noted)\n" : noted.c_str());
  for (size_t i = 0; i < shots.size(); ++i) ExpectLikeReference(ReadFile(referencePaths[i]), shots[i], names[i]);
  EXPECT_TRUE(shots == replayAgain()) << "two replays of one recording drew different pictures";
}

void ReplayRecordedPlay(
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
  for (size_t i = 0; i < a.shots.size(); ++i) expectPicture(a.shots[i], names[i]);
  ExpectReferencePictures(a.shots, names, referencePaths, recordingPath, [&]() {
    const RecordedPlay b = run(false, recording, &failure);
    expectClean(b);
    return b.shots;
  });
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

void ExpectStages(const std::string& out, const std::string& prefix, const std::vector<PlayStage>& stages,
                  std::vector<StageReport>* pReports) {
  size_t last = 0;
  for (const PlayStage& stage : stages) {
    StageReport report;
    ASSERT_NO_FATAL_FAILURE(ReadStageReport(out, prefix, stage.szName, last, report));
    EXPECT_NEAR(stage.x, report.x, stage.toleranceX) << stage.szName;
    EXPECT_NEAR(stage.y, report.y, stage.toleranceY) << stage.szName;
    EXPECT_NEAR(stage.z, report.z, stage.toleranceZ) << stage.szName;
    EXPECT_EQ(stage.handler, report.handler) << stage.szName;
    if (pReports) pReports->push_back(report);
  }
}

void ExpectSaidBefore(const std::string& out, const char* szAsked, const char* szThen) {
  const size_t asked = out.find(szAsked);
  EXPECT_NE(std::string::npos, asked) << szAsked << "\n" << out;
  EXPECT_LT(asked, out.find(szThen)) << szThen << "\n" << out;
}

void ExpectNothingRefused(const std::string& out, std::initializer_list<const char*> more) {
  ExpectNoneOf(out, {"Lua ERROR", "LOC WARN", "Couldn't find texture", "Couldn't open", "Could not open",
                     "does not exist", "Unable to open mesh", "failed to load mesh", "Could not load anim",
                     "position mismatch", "FATAL", "Assertion", "Bogus value", "nonexistent state", "is undefined",
                     "Bad command", "Not a valid action file"});
  ExpectNoneOf(out, more);
}

std::string PlayStateReportLines(const std::string& prefix, const std::string& t, const std::string& alsoLines) {
  return "      local x, y, z = GetPlayerPosition()\n"
         "      local vx, vy, vz = GetCameraViewVector()\n"
         "      local rx, ry, rz = GetCameraRightVector()\n"
         "      if x and vx and rx then\n"
         "        print(format('" + prefix + ": at %.1f pos %.1f %.1f %.1f view %.3f %.3f right %.3f %.3f handler %d',\n"
         "                     " + t + ", x, y, z, vx, vz, rx, rz, GetControlHandler()))\n" +
         alsoLines +
         "      end\n";
}

std::string LockstepLines(const std::string& pipePath) {
  return "        if not lockstep_done then\n"
         "          lockstep_in = lockstep_in or openfile('" + pipePath + "', 'r')\n"
         "          if not lockstep_in or not read(lockstep_in, '*l') then lockstep_done = 1 end\n"
         "        end\n";
}

bool RecordInStep(const SampleFolder& folder, StepPlan& plan, std::string& bootLines) {
  if (!plan.recordInStep) return true;
  plan.lockstep = folder.dir + "/lockstep";
  if (mkfifo(plan.lockstep.c_str(), 0600) != 0) return false;
  // Each frame a 30th of a second of the game's time, however long it took
  // on the wall clock: a loaded machine's long frames (up to 56 ms) carried
  // him further between the level's looks, so that where a stage was
  // reported (the rail's end, 60 past its mark) hung on the machine's load.
  // The replay takes each frame's length from the recording.
  if (!StepByGameFrames(folder)) return false;
  // (RecordedPlay.lua's tick calls it after each report it prints)
  bootLines += "\nfunction recorded_play_in_step()\n" + LockstepLines(plan.lockstep) + "end\n";
  return true;
}

bool ReplayInStep(const SampleFolder& folder, const StepPlan& plan) {
  return !plan.recordInStep || StepByGameFrames(folder);
}

StepPlayer::StepPlayer(const std::string& display, const StepPlan& plan) : m_keys(display), m_plan(plan) {
  // (opened for reading and writing, so that the open does not wait for the
  // game, and the game's read sees the pipe's end only once this closes it)
  if (!m_plan.lockstep.empty()) m_lockstep = open(m_plan.lockstep.c_str(), O_RDWR | O_CLOEXEC);
}

StepPlayer::~StepPlayer() {
  if (m_lockstep >= 0) close(m_lockstep);
}

void StepPlayer::Release(const std::string& out, bool bGoOn) {
  if (m_lockstep < 0) return;
  const std::string report = m_plan.prefix + ": at ";
  for (size_t at = out.find(report, m_released); at != std::string::npos; at = out.find(report, m_released)) {
    // (a report is answered once its line is whole: the steps have acted on
    // it then)
    if (out.find('\n', at) == std::string::npos) break;
    m_released = at + report.size();
    const std::string line = (m_answer.empty() ? std::string("go") : m_answer) + "\n";
    if (write(m_lockstep, line.data(), line.size()) != (ssize_t)line.size()) bGoOn = false;
    if (!m_answer.empty()) {
      // (the game waits at this report: all it writes from here on follows
      // the line)
      m_answer.clear();
      m_reportsFrom = out.size();
      m_stepT = m_lastT = m_tapAtT = m_reportTapAt = -1.0f;
      m_stillX = m_stillZ = m_stillT = 0.0f;
      break;
    }
  }
  if (!bGoOn) {
    close(m_lockstep);
    m_lockstep = -1;
  }
}

bool StepPlayer::operator()(const std::string& out) {
  const bool bGoOn = Step(out);
  // (until the window is found the steps cannot act: the game waits at its
  // report)
  if (m_windowSeen || !bGoOn) Release(out, bGoOn);
  return bGoOn;
}

bool StepPlayer::Step(const std::string& out) {
  m_out = &out;
  // (in step with the game, whose every report waits for this, the window
  // once found is not looked for again)
  if (!(m_lockstep >= 0 && m_windowSeen) && !(m_windowSeen = m_keys.FindWindow()))
    return Wait(out, "the window", PlayState());
  // (until the plan's reportsAfter line shows, every report counts; once it
  // has, where it stands is kept; after a line answered with AnswerNext only
  // what follows it counts)
  if (m_reportsAfterAt == std::string::npos && !m_plan.reportsAfter.empty())
    m_reportsAfterAt = out.find(m_plan.reportsAfter);
  const PlayState s = LastPlayStateFrom(
      out, m_plan.prefix, std::max(m_reportsAfterAt == std::string::npos ? 0 : m_reportsAfterAt, m_reportsFrom));
  if (out.size() > m_mark + m_fresh.size()) m_fresh.append(out, m_mark + m_fresh.size(), std::string::npos);
  const std::string& fresh = m_fresh;
  if (m_stepT < 0.0f && s.valid) m_stepT = s.t;
  // (in step with the game a tap lasts its milliseconds of the game's time,
  // counted in reports)
  const double cpu = m_lockstep >= 0 ? GameCpuSeconds() : -1.0;
  if (m_lastReportCpu < 0.0) m_lastReportCpu = cpu;
  if (m_lockstep >= 0 && s.valid && s.t != m_lastT) {
    m_lastReportCpu = cpu;
    NextTap(m_lastT = s.t);
  }
  // While the world stands still (the power bubble or a menu open) the game
  // makes no reports and does not wait for them: once it has run on for
  // kSTILL_CPU seconds of its own CPU time with no report, a tap lasts its
  // milliseconds of the game's CPU time, and the next goes down a moment
  // after it. (Else a key put down as the bubble opened would never come
  // up, and a tap to close the bubble would never go down.) The game's CPU
  // time, not the clock: the game waits at each report until the player has
  // acted, so that only its own frames count, and a loaded machine stretches
  // them on the clock, not in CPU time. (Counted on the clock, the two
  // seconds from a report's sighting ran while the player pressed his keys
  // and the game drew its frames up to the next report, which a loaded
  // machine can stretch past them: a tap's key then came up by the clock
  // between two reports.)
  if (m_lockstep >= 0 && (!m_tapKey.empty() || !m_taps.empty()) && cpu >= 0.0 &&
      cpu - m_lastReportCpu >= kSTILL_CPU && cpu - m_tapChangedCpu >= (m_tapKey.empty() ? 0.05 : m_tapMs / 1000.0))
    NextTap(m_lastT, true);
  // In step with a game whose plan asks for it (actAtReports), the steps
  // act (hold keys, tap them, end) only while it waits at a report they
  // have not yet answered: what they do
  // then, the game takes from the frame after that report on. Asked again
  // while the game runs on to its next report (the driver asks at least
  // every tenth of a second), a step acted on the same report a second time
  // at some frame or other between the two, as the machine's load had it:
  // a step that ended there let the next one's keys down a frame or two
  // early, and a step that judged him standing by two looks at one height
  // found him so at the top of a jump. While the world stands still (no
  // report for kSTILL_CPU seconds of the game's CPU time) they act as
  // asked.
  const std::string report = m_plan.prefix + ": at ";
  const size_t unanswered = out.find(report, m_released);
  const bool bAtReport = unanswered != std::string::npos && out.find('\n', unanswered) != std::string::npos;
  const bool bActsAtReports = m_lockstep >= 0 && m_plan.actAtReports;
  if (bActsAtReports && s.valid && !bAtReport && !(cpu >= 0.0 && cpu - m_lastReportCpu >= kSTILL_CPU)) {
    if (m_step >= m_plan.steps.size()) return Since() < 1.0;
    return Wait(out, "step " + std::to_string(m_step), s);
  }
  if (m_step >= m_plan.steps.size()) return Since() < 1.0;
  if (m_plan.steps[m_step](*this, s, fresh)) {
    m_keys.Hold({});
    m_taps.clear();
    m_tapKey.clear();
    ++m_step;
    // (in step with the game, a step ends at a report: the next one sees
    // what the game wrote since the report before it, where the step would
    // have ended had it been asked then, but nothing from before the step
    // that ended began)
    const size_t lineEnd = m_released > 0 ? out.find('\n', m_released) : std::string::npos;
    m_mark = bActsAtReports && bAtReport && lineEnd != std::string::npos ? std::max(m_mark, lineEnd + 1) : out.size();
    m_fresh.clear();
    m_since = std::chrono::steady_clock::now();
    m_stepT = s.valid ? s.t : -1.0f;
    return true;
  }
  return Wait(out, "step " + std::to_string(m_step), s);
}

bool StepPlayer::Wait(const std::string& out, const std::string& what, const PlayState& s) {
  // The patience runs in the game's reported time, from the step's first
  // report: a loaded machine, slower to start, to load the level and to draw
  // each frame, gets as many of the game's seconds as an idle one. Before
  // the play reports (start-up, the level's load) only the run's own time
  // limit holds.
  if (!s.valid || m_stepT < 0.0f || s.t - m_stepT < m_plan.patience) return true;
  m_failure = "no " + what + "\n" + out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
  m_keys.Hold({});
  return false;
}

double StepPlayer::Since() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_since).count();
}

std::string StepPlayer::LastSaid(const char* szWords) const {
  const size_t said = m_out ? m_out->rfind(szWords) : std::string::npos;
  if (said == std::string::npos || said < m_reportsFrom) return "";
  const size_t from = said + strlen(szWords);
  return m_out->substr(from, m_out->find('\n', from) - from);
}

bool StepPlayer::WalkTo(const PlayState& s, float x, float z, float reach) {
  if (!s.valid) return false;
  const std::vector<std::string> keys = SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, x, z, reach);
  m_keys.Hold(keys);
  return keys.empty();
}

bool StepPlayer::Toward(const PlayState& s, float x, float z, const std::vector<std::string>& extra) {
  if (!s.valid) return false;
  std::vector<std::string> keys = SteerKeys(s.x, s.z, s.vx, s.vz, s.rx, s.rz, x, z, 0.0f);
  keys.insert(keys.end(), extra.begin(), extra.end());
  m_keys.Hold(keys);
  return true;
}

bool StepPlayer::Press(const std::string& key, int ms) {
  if (m_lockstep < 0) return m_keys.Tap(key, ms);
  m_taps.push_back({key, ms});
  NextTap(m_lastT);
  return true;
}

void StepPlayer::NextTap(float t, bool byClock) {
  if (t < 0.0f && !byClock) return;
  if (!m_tapKey.empty()) {
    if (t < m_tapUntil && !byClock) return;
    std::vector<std::string> keys = m_keys.Down();
    keys.erase(std::remove(keys.begin(), keys.end(), m_tapKey), keys.end());
    m_keys.Hold(keys);
    m_tapKey.clear();
    m_tapChangedCpu = GameCpuSeconds();
    m_tapMs = 0;
    return;  // (a report up before the next key goes down, as a hand lifts)
  }
  if (m_taps.empty()) return;
  m_tapKey = m_taps.front().first;
  m_tapMs = m_taps.front().second;
  m_tapChangedCpu = GameCpuSeconds();
  // (to the nearest report, one at the least)
  m_tapUntil = t + std::max((float)m_taps.front().second / 1000.0f - 0.05f, 0.01f);
  m_taps.erase(m_taps.begin());
  std::vector<std::string> keys = m_keys.Down();
  if (std::find(keys.begin(), keys.end(), m_tapKey) == keys.end()) keys.push_back(m_tapKey);
  m_keys.Hold(keys);
}

bool StepPlayer::TapOnce(const char* szKey, int ms) {
  if (m_tapped == m_step) return true;
  m_tapped = m_step;
  m_tapAt = std::chrono::steady_clock::now();
  return Press(szKey, ms);
}

bool StepPlayer::ClickOnce(int x, int y, int button) {
  if (m_tapped == m_step) return true;
  m_tapped = m_step;
  m_tapAt = std::chrono::steady_clock::now();
  return m_keys.Click(x, y, button);
}

void StepPlayer::TapEvery(std::initializer_list<const char*> keys, int ms, double seconds) {
  const auto now = std::chrono::steady_clock::now();
  // In step with the game, while it reports, the seconds are the game's: a
  // loaded machine, drawing a frame in many of the clock's, would else tap
  // again before the first tap had done its work (a second Q on the ball
  // pops it).
  const bool reporting = m_lockstep >= 0 && m_lastT >= 0.0f && GameCpuSeconds() - m_lastReportCpu < kSTILL_CPU;
  if (m_tapped == m_step) {
    if (reporting && m_tapAtT >= 0.0f && m_lastT >= m_tapAtT) {
      if (m_lastT - m_tapAtT < seconds) return;
    } else if (std::chrono::duration<double>(now - m_tapAt).count() < seconds) {
      return;
    }
  }
  m_tapped = m_step;
  m_tapAt = now;
  m_tapAtT = reporting ? m_lastT : -1.0f;
  for (const char* szKey : keys) Press(szKey, ms);
}

bool StepPlayer::TapUntil(std::initializer_list<const char*> keys, int ms, const std::string& fresh,
                          const char* szWords) {
  if (Saw(fresh, szWords)) return true;
  TapEvery(keys, ms, 2.0);
  return false;
}

void StepPlayer::TapByReports(const PlayState& s, const char* szKey, int ms, float seconds) {
  const bool due = seconds <= 0.0f ? s.t != m_reportTapAt : s.t >= m_reportTapAt + seconds || s.t < m_reportTapAt;
  if (!due) return;
  // (in step with the game, a tap still down or queued is let finish first:
  // a key a report, queued, would fall ever further behind the reports)
  if (m_lockstep >= 0 && (!m_tapKey.empty() || !m_taps.empty())) return;
  m_reportTapAt = s.t;
  Press(szKey, ms);
}

bool StepPlayer::Still(const PlayState& s, float seconds) {
  if (!s.valid) return false;
  if (std::fabs(s.x - m_stillX) > 1.0f || std::fabs(s.z - m_stillZ) > 1.0f) {
    m_stillX = s.x;
    m_stillZ = s.z;
    m_stillT = s.t;
    return false;
  }
  return s.t - m_stillT >= seconds;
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

std::string XwdScreen(const std::string& display) {
  std::string xwd;
  FILE* p = popen(("DISPLAY=" + display + " xwd -root -silent 2>/dev/null").c_str(), "r");
  if (!p) return xwd;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) xwd.append(buf, n);
  pclose(p);
  return xwd;
}

// An X window dump: 25 big-endian header words, the window's name, the
// colour map (12 bytes an entry), then the pixels, 3 or 4 bytes each.
bool XwdPicture(const std::string& xwd, int width, int height, Picture& pic) {
  if (xwd.size() < 100) return false;
  auto word = [&xwd](size_t i) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(xwd.data()) + 4 * i;
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
  };
  const size_t w = word(4), h = word(5), bytes = word(11) / 8, line = word(12), at = word(0) + 12 * (size_t)word(19);
  const bool lsb = word(7) == 0;
  if ((bytes != 3 && bytes != 4) || w < (size_t)width || h < (size_t)height || line < bytes * w ||
      xwd.size() < at + line * h)
    return false;
  pic.width = width;
  pic.height = height;
  pic.rgb.assign((size_t)width * height * 3, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* q = reinterpret_cast<const unsigned char*>(xwd.data()) + at + y * line + bytes * x;
      // Little-endian pixels hold B G R (X); big-endian ones (X) R G B.
      const size_t o = bytes == 4 && !lsb ? 1 : 0;
      uint8_t* d = &pic.rgb[((size_t)(height - 1 - y) * width + x) * 3];
      d[0] = lsb ? q[0] : q[o + 2];
      d[1] = q[o + 1];
      d[2] = lsb ? q[2] : q[o];
    }
  return true;
}

HandPlayer::HandPlayer(const std::string& display, const HandPlan& plan)
    : m_keys(display), m_display(display), m_plan(plan) {
  m_seed = plan.seed;
  if (m_seed == 0) {
    const char* env = getenv("QUILLOMAR_HAND_SEED");
    m_seed = env && atoi(env) > 0 ? (unsigned)atoi(env) : 1u;
  }
  m_rng = 0x9E3779B97F4A7C15ull * m_seed;
  fprintf(stderr, "hand player: seed %u\n", m_seed);
}

double HandPlayer::Uneven(double from, double to) {
  // splitmix64
  uint64_t z = (m_rng += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return from + (to - from) * (double)(z >> 11) / (double)(1ull << 53);
}

bool HandPlayer::operator()(const std::string& out) {
  const auto now = std::chrono::steady_clock::now();
  if (!m_keys.FindWindow()) return Wait(out, "the window");
  // A short press near what he heads for: the keys up when he glances again.
  if (m_brief && !m_pendingDue && now >= m_glanceAt) {
    m_keys.Hold({});
    m_brief = false;
  }
  if (m_move >= m_plan.moves.size())
    return std::chrono::duration<double>(now - m_since).count() < 1.0;
  HandView v;
  const std::string level = m_plan.prefix + ": level ";
  const size_t from = out.rfind(level);
  v.s = LastPlayStateFrom(out, m_plan.prefix, from == std::string::npos ? 0 : from);
  if (from != std::string::npos) v.level = out.substr(from + level.size(), out.find('\n', from) - from - level.size());
  const std::string action = m_plan.prefix + ": action ";
  const size_t said = out.rfind(action);
  if (said != std::string::npos)
    v.action = out.substr(said + action.size(), out.find('\n', said) - said - action.size());
  v.seconds = std::chrono::duration<double>(now - m_since).count();
  // A level with a camera tour says when it ends.
  // (searched only where the output grew since the last look)
  const std::string ended = "camera path ended";
  if (from != m_levelAt) {
    m_levelAt = from;
    m_tourEnded = false;
    m_tourSearched = from == std::string::npos ? 0 : from;
  }
  if (!m_tourEnded) {
    m_tourEnded = out.find(ended, m_tourSearched) != std::string::npos;
    m_tourSearched = std::max(m_tourSearched, out.size() > ended.size() ? out.size() - ended.size() : 0);
  }
  v.cameraFree = m_tourEnded;
  if (v.s.valid && v.s.handler == m_plan.talkHandler) {
    // Talked to: the keys up, and Space now and then until it is over.
    m_keys.Hold({});
    m_pendingDue = false;
    m_glanceAt = now;
    if (std::chrono::duration<double>(now - m_tapAt).count() >= Uneven(1.5, 3.0)) {
      m_keys.Tap("space", (int)(1000 * Uneven(m_plan.style.tapFrom, m_plan.style.tapTo)));
      m_tapAt = std::chrono::steady_clock::now();
    }
    return Wait(out, "the end of a conversation");
  }
  if (m_plan.moves[m_move](*this, v)) {
    fprintf(stderr, "hand player: move %zu done after %.1f s at %.0f %.0f %.0f mode %d\n", m_move, v.seconds, v.s.x,
            v.s.y, v.s.z, v.s.valid ? v.s.handler : -1);
    m_keys.Hold({});
    m_pendingDue = false;
    ++m_move;
    m_since = now;
    m_glanceAt = now;
    m_tapped = false;
    m_aimed = false;
    m_stopping = false;
    m_phase = 0;
    m_brief = false;
    m_seenT = -1.0f;
    m_closing = 0;
    m_backUntil = -1;
    m_factor = Uneven(0.8, 1.25);
    return true;
  }
  // Keys chosen at the last glance go down once the hand has reacted,
  // unless the move they were chosen for is over (a step back chosen as a
  // ladder took him would have stepped him off it again).
  if (m_pendingDue && now >= m_pendingAt) {
    m_keys.Hold(m_pending);
    m_pendingDue = false;
  }
  return Wait(out, "move " + std::to_string(m_move));
}

bool HandPlayer::Wait(const std::string& out, const std::string& what) {
  if (std::chrono::duration<double>(std::chrono::steady_clock::now() - m_since).count() < m_plan.patience) return true;
  m_failure = "no " + what + " (seed " + std::to_string(m_seed) + ")\n" +
              out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
  m_keys.Hold({});
  return false;
}

bool HandPlayer::Glance() { return std::chrono::steady_clock::now() >= m_glanceAt; }

bool HandPlayer::Veering(const PlayState& s, float dx, float dz) const {
  float px = 0, pz = 0;
  for (const std::string& k : m_keys.Down()) {
    if (k == "w") px += s.vx, pz += s.vz;
    if (k == "s") px -= s.vx, pz -= s.vz;
    if (k == "d") px += s.rx, pz += s.rz;
    if (k == "a") px -= s.rx, pz -= s.rz;
  }
  const float push = std::hypot(px, pz), way = std::hypot(dx, dz);
  return push > 1e-3f && way > 1e-3f && (px * dx + pz * dz) / (push * way) < 0.77f;
}

void HandPlayer::Aim(const HandView& v, const Landmark& mark, float reach) {
  const double a = Uneven(0, 6.283185307), r = Uneven(0, m_plan.style.sloppiness);
  m_aimX = mark.x + (float)(r * std::cos(a));
  m_aimZ = mark.z + (float)(r * std::sin(a));
  m_aimReach = reach * (float)Uneven(0.8, 1.2);
  m_best = 1e30f;
  m_bestAt = v.seconds;
  m_aimed = true;
}

void HandPlayer::Act(const std::vector<std::string>& keys, double hold, bool brief) {
  m_brief = brief && !keys.empty();
  const double react = Uneven(m_plan.style.reactFrom, m_plan.style.reactTo);
  const auto now = std::chrono::steady_clock::now();
  m_pending = keys;
  m_pendingDue = true;
  using Clock = std::chrono::steady_clock;
  m_pendingAt = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(react));
  m_glanceAt = m_pendingAt + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(hold));
}

int HandPlayer::LookFor(const std::function<bool(int r, int g, int b)>& colour, float from, float to,
                        float& across) {
  Picture pic;
  across = 0;
  if (!XwdPicture(XwdScreen(m_display), 800, 600, pic)) return 0;
  const int x0 = std::max(0, (int)((from + 1.0f) * pic.width / 2));
  const int x1 = std::min(pic.width, (int)((to + 1.0f) * pic.width / 2));
  long n = 0, sum = 0;
  for (int y = 0; y < pic.height; y += 2)
    for (int x = x0 - x0 % 2; x < x1; x += 2) {
      const uint8_t* q = &pic.rgb[((size_t)y * pic.width + x) * 3];
      if (colour(q[2], q[1], q[0])) {
        ++n;
        sum += x;
      }
    }
  if (n == 0) return 0;
  across = (float)((double)sum / n / (pic.width / 2.0) - 1.0);
  return (int)(4 * n);
}

bool HandPlayer::GoTo(const HandView& v, const Landmark& mark, float reach) {
  if (!v.s.valid) return false;
  if (!m_aimed) Aim(v, mark, reach);
  const float d = std::hypot(m_aimX - v.s.x, m_aimZ - v.s.z);
  // How fast he closes on it, from the last two places he saw himself at.
  if (v.s.t != m_seenT) {
    if (m_seenT >= 0.0f && v.s.t > m_seenT) {
      const float dt = v.s.t - m_seenT;
      m_closing = (std::hypot(m_aimX - m_seenX, m_aimZ - m_seenZ) - d) / dt;
    }
    m_seenX = v.s.x;
    m_seenZ = v.s.z;
    m_seenT = v.s.t;
  }
  // Between glances he watches where the keys take him: the chase camera
  // swings round behind him as he turns, so keys chosen for its last angle
  // push a new way and, held on, walk him in a circle. Seen going well
  // astray (not while backing off), he glances again at once, and the new
  // keys follow a moment later.
  if (!Glance() && !m_pendingDue && v.seconds >= m_backUntil && Veering(v.s, m_aimX - v.s.x, m_aimZ - v.s.z))
    m_glanceAt = std::chrono::steady_clock::now();
  if (!Glance()) return false;
  if (d < m_aimReach) {
    // There: he lets go (a moment later), and the move is done once he has.
    if (m_stopping) return !m_pendingDue;
    m_stopping = true;
    Act({}, 0.0);
    return false;
  }
  m_stopping = false;
  if (d < m_best - 30.0f) {
    m_best = d;
    m_bestAt = v.seconds;
  } else if (v.seconds - m_bestAt > 3.0) {
    // Getting nowhere: a step back, and a fresh try from a little aside.
    m_backUntil = v.seconds + Uneven(0.4, 0.9);
    m_bestAt = m_backUntil;
    m_best = 1e30f;
    m_aimed = false;
    Act({"s", Uneven(0, 1) < 0.5 ? "a" : "d"}, m_backUntil - v.seconds);
    return false;
  }
  std::vector<std::string> keys;
  float across = 0;
  const float vl = std::hypot(v.s.vx, v.s.vz);
  const bool ahead = vl > 1e-3f && ((m_aimX - v.s.x) * v.s.vx + (m_aimZ - v.s.z) * v.s.vz) / (d * vl) > 0.5f;
  // Where it should show across the window, by his place and the camera's
  // (its view a quarter turn wide): he looks for its colour there, not at
  // another thing of the same colour elsewhere.
  const float rl = std::hypot(v.s.rx, v.s.rz);
  const float fwd = ((m_aimX - v.s.x) * v.s.vx + (m_aimZ - v.s.z) * v.s.vz) / std::max(vl, 1e-3f);
  const float side = ((m_aimX - v.s.x) * v.s.rx + (m_aimZ - v.s.z) * v.s.rz) / std::max(rl, 1e-3f);
  const float expected = ahead ? std::max(-1.0f, std::min(1.0f, side / fwd)) : 0.0f;
  if (mark.colour && ahead && LookFor(mark.colour, expected - 0.35f, expected + 0.35f, across) >= 150) {
    // In view ahead: forward, turning towards it once it shows well aside
    // (W with A or D heads an eighth of a turn aside, and the camera swings
    // after him: turning for less, he would turn past it and circle).
    keys.push_back("w");
    if (across < -0.3f) keys.push_back("a");
    if (across > 0.3f) keys.push_back("d");
  } else {
    keys = SteerKeys(v.s.x, v.s.z, v.s.vx, v.s.vz, v.s.rx, v.s.rz, m_aimX, m_aimZ, 0.0f);
  }
  // Closing on it fast (rolling on), he lets go and coasts a moment.
  if (m_closing > 0.0f && d < m_closing * 0.6f) {
    Act({}, Uneven(0.15, 0.3));
    return false;
  }
  // Near it he glances more often and only presses briefly: before he
  // could be there.
  const bool near = d < 500.0f;
  const double hold =
      std::min(Uneven(m_plan.style.holdFrom, m_plan.style.holdTo), std::max(near ? 0.2 : 0.1, d / 700.0));
  Act(keys, hold, near);
  return false;
}

bool HandPlayer::StepTo(const HandView& v, const Landmark& mark, float reach, double shortest) {
  if (!v.s.valid) return false;
  if (!m_aimed) Aim(v, mark, reach);
  const float d = std::hypot(m_aimX - v.s.x, m_aimZ - v.s.z);
  if (d < m_aimReach) return true;
  if (!Glance()) return false;
  m_keys.Hold({});
  m_pendingDue = false;
  std::string chord;
  for (const std::string& k : SteerKeys(v.s.x, v.s.z, v.s.vx, v.s.vz, v.s.rx, v.s.rz, m_aimX, m_aimZ, 0.0f))
    chord += (chord.empty() ? "" : " ") + k;
  // He runs some 700 a second: a tap covers a part of the way.
  if (!chord.empty())
    m_keys.Tap(chord, (int)(1000 * std::max(shortest, std::min(0.4, d / 700.0 * Uneven(0.35, 0.7)))));
  using Clock = std::chrono::steady_clock;
  m_glanceAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                  0.15 + Uneven(m_plan.style.reactFrom, m_plan.style.reactTo)));
  return false;
}

bool HandPlayer::RunAndJump(const HandView& v, const Landmark& mark, float jumpAt,
                            const std::function<bool(const HandView&)>& up) {
  if (up(v)) return true;
  if (!v.s.valid) return false;
  const float d = std::hypot(mark.x - v.s.x, mark.z - v.s.z);
  switch (m_phase) {
    case 0:  // the run at it, the jump a little early or late
      if (!m_aimed) m_jumpAt = jumpAt * (float)Uneven(0.85, 1.15);
      if (d < m_jumpAt) {
        m_keys.Tap("space", (int)(1000 * Uneven(m_plan.style.tapFrom, m_plan.style.tapTo)));
        m_phase = 1;
        m_jumpedAt = v.seconds;
        return false;
      }
      GoTo(v, mark, 0.0f);
      return false;
    case 1:  // in the air; a try that failed ends on the ground without it
      if (v.seconds - m_jumpedAt > 2.5) {
        m_phase = 2;
        m_aimed = false;
        m_backUntil = v.seconds + Uneven(0.8, 1.4);
      }
      return false;
    default:  // back off for another run
      if (v.seconds < m_backUntil) {
        m_keys.Hold({"s"});
        return false;
      }
      m_keys.Hold({});
      m_phase = 0;
      return false;
  }
}

bool HandPlayer::TapUntil(const HandView& v, const char* szKey, const std::function<bool(const HandView&)>& done,
                          double from, double to) {
  if (done(v)) return true;
  const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_tapAt).count();
  if (!m_tapped ? v.seconds >= Uneven(m_plan.style.reactFrom, m_plan.style.reactTo) : since >= Uneven(2.0, 3.5)) {
    const bool own = to > 0.0;
    m_keys.Tap(szKey, (int)(1000 * Uneven(own ? from : m_plan.style.tapFrom, own ? to : m_plan.style.tapTo)));
    m_tapped = true;
    m_tapAt = std::chrono::steady_clock::now();
  }
  return false;
}

bool HandPlayer::HoldUntil(const HandView& v, const std::vector<std::string>& keys,
                           const std::function<bool(const HandView&)>& done) {
  if (done(v)) return true;
  if (!m_tapped) {
    Act(keys, 0);
    m_tapped = true;
  }
  return false;
}

bool HandPlayer::HoldFor(const HandView& v, const std::vector<std::string>& keys, double seconds) {
  if (!m_tapped) {
    Act(keys, 0);
    m_tapped = true;
  }
  return v.seconds >= seconds * m_factor;
}

bool HandPlayer::WaitFor(const HandView& v, const std::function<bool(const HandView&)>& done) {
  m_keys.Hold({});
  return done(v);
}

}  // namespace sample

#endif

