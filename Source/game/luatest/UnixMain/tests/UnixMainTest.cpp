// The entry point is compiled in here under another name so that its file
// statics can be reached; the executable itself is run as a child process.
#define main QuillomarMain
#include "../UnixMain.cpp"
#undef main

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Game/tests/CommandLineGlobals.h"
#include "Game/tests/harness/ClawStandIns.h"
#include "VERirezo/tests/FontTestSupport.h"

namespace {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof(buf))) > 0) s.append(buf, (size_t)n);
  return s;
}

// Runs the game with the given arguments; `env` entries are added to the
// environment. When `terminateAfterStart` is set, the child gets SIGTERM
// (which SDL turns into a quit event) once it has reported a started game.
ProcessResult RunGame(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      bool terminateAfterStart = false, const std::string& exe = QUILLOMAR_EXE) {
  int outPipe[2], errPipe[2];
  EXPECT_EQ(0, pipe(outPipe));
  EXPECT_EQ(0, pipe(errPipe));
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(strdup(exe.c_str()));
    for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  ProcessResult r;
  if (terminateAfterStart) {
    std::string err;
    char buf[4096];
    ssize_t n;
    while ((n = read(errPipe[0], buf, sizeof(buf))) > 0) {
      err.append(buf, (size_t)n);
      if (err.find("Working directory: ") != std::string::npos) break;
    }
    kill(pid, SIGTERM);
    r.err = err + ReadAll(errPipe[0]);
    r.out = ReadAll(outPipe[0]);
  } else {
    r.out = ReadAll(outPipe[0]);
    r.err = ReadAll(errPipe[0]);
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  return r;
}

TEST(ProgramEntry, VersionOptionPrintsTheVersionAndNothingElse) {
  for (auto args : {std::vector<std::string>{"-v"}, std::vector<std::string>{"-width", "800", "-v", "-fullscreen"}}) {
    ProcessResult r = RunGame(args, {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("Quillomar Version: P602.0\n", r.out);
    // Only the notices of static initialisers that run before main (the
    // math library's SSE stub) may appear; main itself writes nothing there.
    std::string err = r.err;
    size_t pos;
    while ((pos = err.find("STUBBED: ")) == 0) {
      size_t end = err.find('\n');
      err.erase(0, end == std::string::npos ? err.size() : end + 1);
    }
    EXPECT_EQ("", err) << r.err;
  }
}

TEST(ProgramEntry, CapitalVIsNotTheVersionOption) {
  // Without an OpenGL-capable video driver start-up fails, which must be
  // reported as a failure.
  ProcessResult r = RunGame({"-V"}, {"SDL_VIDEODRIVER=dummy"});
  EXPECT_EQ("", r.out);
  EXPECT_NE(0, r.status);
  EXPECT_EQ(std::string::npos, r.err.find("StartUp successful"));
}

int TimesSaid(const std::string& text, const std::string& words) {
  int n = 0;
  for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++n;
  return n;
}

class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/quillomar-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// A game folder of its own: the program beside a resource folder whose boot
// script has the hooks that start-up and shut-down call. A loose level file
// tells the game that it runs from loose files, so that it reads the boot
// script from the folder.
class GameFolder : public TempDir {
public:
  GameFolder() {
    exe = path + "/quillomar";
    EXPECT_EQ(0, system(("cp '" QUILLOMAR_EXE "' '" + exe + "'").c_str()));
    EXPECT_EQ(0, system(("mkdir -p '" + path + "/WorkResource/scripts' '" + path + "/WorkResource/Levels'").c_str()));
    EXPECT_EQ(0, system(("touch '" + path + "/WorkResource/Levels/CAKC.plb'").c_str()));
    EXPECT_TRUE(fonttest::WriteStartUpFonts(path + "/WorkResource"));
    clawstandins::Write(path + "/WorkResource");
    FILE* f = fopen((path + "/WorkResource/scripts/boot.lua").c_str(), "w");
    EXPECT_NE(nullptr, f);
    if (f) {
      fputs("function run_hook(name) print(\"hook \" .. name) end\nfunction SetupLevelMenu() end\n", f);
      fclose(f);
    }
  }
  std::string exe;
};

TEST(ProgramEntry, WindowCloseEndsTheLoopAndExitsZero) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  GameFolder game;
  // Sound starts on OpenAL Soft's silent output.
  ProcessResult r = RunGame({}, {"ALSOFT_DRIVERS=null"}, true, game.exe);
  EXPECT_EQ(0, r.status) << r.err;
  size_t device = r.err.find("Created OpenGL Device");
  size_t started = r.err.find("UnixMain: StartUp successful..\n");
  EXPECT_NE(std::string::npos, device) << r.err;
  EXPECT_NE(std::string::npos, started) << r.err;
  EXPECT_LT(device, started) << "the renderer opens the window during start-up";
  EXPECT_NE(std::string::npos, r.err.find("Working directory: " + game.path)) << r.err;
}

// A game started with its user data in its own folder, on the display.
struct RunningGame {
  pid_t pid = -1;
  int err = -1;
  bool started = false;  // it said where it works: its start-up is over
  bool ended = false;
  int status = -1;
  std::string text;
};

RunningGame SpawnGame(const std::string& exe, const std::string& user) {
  RunningGame g;
  int errPipe[2];
  if (pipe(errPipe) != 0) return g;
  // Everything the child needs is made before the fork: it only execs.
  const std::string xdg = "XDG_DATA_HOME=" + user;
  char* env[] = {strdup(xdg.c_str()), strdup("ALSOFT_DRIVERS=null"), nullptr};
  char* argv[] = {strdup(exe.c_str()), nullptr};
  g.pid = fork();
  if (g.pid == 0) {
    dup2(errPipe[1], 1);
    dup2(errPipe[1], 2);
    close(errPipe[0]);
    for (char* e : env)
      if (e) putenv(e);
    execv(argv[0], argv);
    _exit(127);
  }
  for (char* e : env) free(e);
  free(argv[0]);
  close(errPipe[1]);
  g.err = errPipe[0];
  return g;
}

// Reads every game's output at once (none of them may wait on a full pipe
// while another waits on it), closes each window once its game has started
// (SIGTERM: SDL's quit event) and collects the statuses, within the
// seconds given.
void RunTogether(std::vector<RunningGame>& games, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    std::vector<pollfd> fds;
    for (RunningGame& g : games)
      if (g.err >= 0) fds.push_back({g.err, POLLIN, 0});
    if (fds.empty() || std::chrono::steady_clock::now() > until) break;
    if (poll(fds.data(), fds.size(), 500) < 0) break;
    for (RunningGame& g : games) {
      if (g.err < 0) continue;
      pollfd probe = {g.err, POLLIN, 0};
      if (poll(&probe, 1, 0) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(g.err, buf, sizeof(buf));
      if (n <= 0) {
        close(g.err);
        g.err = -1;
        continue;
      }
      g.text.append(buf, (size_t)n);
      if (!g.started && g.text.find("Working directory: ") != std::string::npos) {
        g.started = true;
        kill(g.pid, SIGTERM);
      }
    }
  }
  for (RunningGame& g : games) {
    if (g.err >= 0) {
      kill(g.pid, SIGKILL);
      close(g.err);
      g.err = -1;
    }
    int wstatus = 0;
    if (g.pid > 0 && waitpid(g.pid, &wstatus, 0) == g.pid) {
      g.ended = true;
      if (WIFEXITED(wstatus)) g.status = WEXITSTATUS(wstatus);
    }
  }
}

// Games started at once, each from a folder of its own with its own user
// data, on the one display the tests share: every one of them starts, and
// one that does not names the step that failed.
TEST(ProgramEntry, GamesStartedAtOnceInFoldersOfTheirOwnAllStart) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const int kGAMES = 4;
  std::vector<std::unique_ptr<GameFolder>> folders;
  for (int i = 0; i < kGAMES; ++i) folders.emplace_back(new GameFolder());
  std::vector<RunningGame> games;
  for (const auto& f : folders) games.push_back(SpawnGame(f->exe, f->path + "/user"));
  RunTogether(games, 600);
  for (int i = 0; i < kGAMES; ++i) {
    SCOPED_TRACE("game " + std::to_string(i + 1));
    const RunningGame& g = games[(size_t)i];
    EXPECT_TRUE(g.started) << g.text;
    EXPECT_EQ(0, g.status) << g.text;
    EXPECT_EQ(0, TimesSaid(g.text, "Start-up failed:")) << g.text;
    EXPECT_EQ(std::string::npos, g.text.find("AddressSanitizer")) << g.text;
  }
}

// A start that cannot go on names the step that failed and why, once,
// ends with status 1 and shuts down what it had started without a word of
// what it had not (a cache never made is not let go of).
TEST(ProgramEntry, AFailedStartNamesTheStepAndItsReason) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const struct {
    const char* name;
    std::vector<std::string> env;
    bool bootScript;
    const char* said;  // what follows "Start-up failed: "
  } cases[] = {
      {"no boot script", {"ALSOFT_DRIVERS=null"}, false,
       "reading the game's data: scripts/boot.lua (the boot script) is missing"},
      {"a video driver without OpenGL", {"SDL_VIDEODRIVER=dummy"}, true, "loading OpenGL: SDL_GL_LoadLibrary() failed: "},
      {"a display nobody serves", {"SDL_VIDEODRIVER=x11", "DISPLAY=:4093"}, true,
       "opening the display: SDL_Init(SDL_INIT_VIDEO) failed on DISPLAY ':4093': "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameFolder game;
    if (!c.bootScript) ASSERT_EQ(0, unlink((game.path + "/WorkResource/scripts/boot.lua").c_str()));
    std::vector<std::string> env = c.env;
    env.push_back("XDG_DATA_HOME=" + game.path + "/user");
    const ProcessResult r = RunGame({}, env, false, game.exe);
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_EQ(1, TimesSaid(r.err, std::string("Start-up failed: ") + c.said)) << r.err;
    EXPECT_EQ(1, TimesSaid(r.err, "Start-up failed:")) << r.err;
    for (const char* szNot : {"AnimManager was not initialized", "Assert in", "StartUp successful", "AddressSanitizer",
                              "LeakSanitizer", "runtime error:"})
      EXPECT_EQ(std::string::npos, r.err.find(szNot)) << szNot << "\n" << r.err;
  }
}

TEST(ProgramEntry, StartUpWithoutTheBootScriptIsFatal) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  GameFolder game;
  ASSERT_EQ(0, unlink((game.path + "/WorkResource/scripts/boot.lua").c_str()));
  ProcessResult r = RunGame({}, {"ALSOFT_DRIVERS=null"}, false, game.exe);
  // Named and refused before the window opens, not an assert deeper in.
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("Start-up failed: reading the game's data: scripts/boot.lua (the boot script) is missing")) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("Assert in")) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("StartUp successful")) << r.err;
}

void MakeFile(const std::string& path, mode_t mode) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, mode);
  ASSERT_GE(fd, 0);
  close(fd);
  chmod(path.c_str(), mode);
}

std::string BaseDir(const char* program) {
  char* dir = calcBaseDir(program);
  std::string s = dir ? dir : "(null)";
  free(dir);
  return s;
}

class ScopedPath {
public:
  explicit ScopedPath(const char* value) {
    const char* old = getenv("PATH");
    m_bHad = old != nullptr;
    if (old) m_old = old;
    if (value) setenv("PATH", value, 1);
    else unsetenv("PATH");
  }
  ~ScopedPath() {
    if (m_bHad) setenv("PATH", m_old.c_str(), 1);
    else unsetenv("PATH");
  }
private:
  bool m_bHad;
  std::string m_old;
};

TEST(CalcBaseDir, ProgramPathWithDirectory) {
  EXPECT_EQ("/usr/games/dir", BaseDir("/usr/games/dir/prog"));
  EXPECT_EQ("./bin", BaseDir("./bin/prog"));
  EXPECT_EQ("", BaseDir("/prog"));
}

TEST(CalcBaseDir, SearchesPathForAnExecutable) {
  TempDir a, b;
  MakeFile(a.path + "/prog", 0644);  // present but not executable
  MakeFile(b.path + "/prog", 0755);
  {
    std::string path = a.path + ":" + b.path + "/";
    ScopedPath scoped(path.c_str());
    EXPECT_EQ(b.path + "/", BaseDir("prog"));
    EXPECT_EQ("(null)", BaseDir("missing"));
  }
  {
    std::string longDir = a.path + "/" + std::string(200, 'd');
    mkdir(longDir.c_str(), 0755);
    MakeFile(longDir + "/prog", 0755);
    std::string path = "/nonexistent:" + longDir;
    ScopedPath scoped(path.c_str());
    EXPECT_EQ(longDir, BaseDir("prog"));
  }
  {
    ScopedPath scoped(nullptr);
    EXPECT_EQ("(null)", BaseDir("prog"));
  }
}

TEST(StartupFailure, NumberFollowsTheLanguage) {
  struct Case { EGameLanguage lang; const char* text; } cases[] = {
    {kLANGUAGE_English, "\n\n\nQuillomar Fatal Error #102\n\n\nAborting.\n\n"},
    {kLANGUAGE_French, "Quillomar Fatal Error #202\n"},
    {kLANGUAGE_German, "Quillomar Fatal Error #302\n"},
    {kLANGUAGE_Nonsense, "Quillomar Fatal Error #102\n"},
  };
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  for (const Case& c : cases) {
    EXPECT_EXIT({ SetPCLanguage(c.lang); PCStartupFailure(102); }, ::testing::ExitedWithCode(1), c.text);
  }
  SetPCLanguage(kLANGUAGE_English);
}

TEST(ErrorTexts, EnglishWhateverTheLanguageAndNoDumpPromise) {
  SetPCLanguage(kLANGUAGE_German);
  EXPECT_EQ(kLANGUAGE_German, g_PCGameLanguage);
  EXPECT_STREQ("Encountered Error", EErrorManager::sm_szErrorTitle);
  EXPECT_EQ(0, strncmp(EErrorManager::sm_szAssertMsg, "Quillomar has encountered an error\n\n%s, line %d\n%s\n\n", 50));
  EXPECT_EQ(nullptr, strstr(EErrorManager::sm_szNonAssertMsg, ".dmp"));
  SetPCLanguage(kLANGUAGE_English);
}

// Event pump tests run against a window on the test's X display.
class EventPump : public ::testing::Test {
protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO));
    ASSERT_NE(nullptr, SDL_SetVideoMode(64, 64, 0, 0));
    SDL_EnableUNICODE(1);
    s_pApp = &m_app;
    g_bWMQuitReceived = false;
    PCMainHandleAnyWindowsMessages();  // drain what the window manager sent
  }
  void TearDown() override {
    s_pApp = nullptr;
    g_bWMQuitReceived = false;
    SDL_Quit();
  }
  void PushKey(SDLKey sym, Uint16 unicode, SDLMod mod = KMOD_NONE) {
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = SDL_KEYDOWN;
    e.key.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.unicode = unicode;
    e.key.keysym.mod = mod;
    ASSERT_EQ(0, SDL_PushEvent(&e));
  }
  void PushKeyEvent(Uint8 type, SDLKey sym) {
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    ASSERT_EQ(0, SDL_PushEvent(&e));
  }
  void PushActive(Uint8 gain, Uint8 state) {
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = SDL_ACTIVEEVENT;
    e.active.gain = gain;
    e.active.state = state;
    ASSERT_EQ(0, SDL_PushEvent(&e));
  }

  PCGameApp m_app;
};

TEST_F(EventPump, KeyCodesReachTheApplication) {
  struct Case { SDLKey sym; Uint16 unicode; int expected; } cases[] = {
    {SDLK_a, 'a', 'a'}, {SDLK_ESCAPE, 0, 27}, {SDLK_BACKSPACE, 0, 8},
    {SDLK_RETURN, 0, 13}, {SDLK_KP_ENTER, 0, 13}, {SDLK_1, '!', '!'},
  };
  for (const Case& c : cases) {
    m_app.m_iLastKeyPress = 0;
    PushKey(c.sym, c.unicode);
    EXPECT_FALSE(PCMainHandleAnyWindowsMessages());
    EXPECT_EQ(c.expected, m_app.m_iLastKeyPress) << "key " << c.sym;
  }
}

// Keys typed between two frames (a quick typist, a slow frame) are each the
// typed key of a frame, in the order typed: the same letter twice as well,
// and a key that types nothing (Shift) takes none's place.
TEST_F(EventPump, KeysTypedBetweenTwoFramesAreTypedOneAFrame) {
  struct Case {
    const char* what;
    std::vector<std::pair<SDLKey, Uint16>> keys;
    std::string typed;
  } cases[] = {
      {"a doubled letter", {{SDLK_a, 'A'}, {SDLK_n, 'n'}, {SDLK_n, 'n'}, {SDLK_a, 'a'}}, "Anna"},
      {"shift between", {{SDLK_LSHIFT, 0}, {SDLK_z, 'Z'}, {SDLK_LSHIFT, 0}, {SDLK_o, 'o'}}, "Zo"},
      {"one key", {{SDLK_q, 'q'}}, "q"},
  };
  for (const Case& c : cases) {
    m_app.m_iLastKeyPress = 0;
    for (const auto& k : c.keys) PushKey(k.first, k.second);
    PCMainHandleAnyWindowsMessages();
    std::string typed;
    for (int frame = 0; frame < 20 && m_app.GetLastKeyPress(); ++frame) {
      typed += (char)m_app.GetLastKeyPress();
      m_app.NextKeyPress();  // the end of a frame
    }
    EXPECT_EQ(c.typed, typed) << c.what;
  }
}

TEST_F(EventPump, ControlGTogglesTheGrabAndIsNotPassedOn) {
  SDL_WM_GrabInput(SDL_GRAB_OFF);
  m_app.m_iLastKeyPress = -1;
  PushKey(SDLK_g, 'g', KMOD_LCTRL);
  PCMainHandleAnyWindowsMessages();
  EXPECT_EQ(SDL_GRAB_ON, SDL_WM_GrabInput(SDL_GRAB_QUERY));
  EXPECT_EQ(SDL_DISABLE, SDL_ShowCursor(SDL_QUERY));
  PushKey(SDLK_g, 'g', KMOD_RCTRL);
  PCMainHandleAnyWindowsMessages();
  EXPECT_EQ(SDL_GRAB_OFF, SDL_WM_GrabInput(SDL_GRAB_QUERY));
  EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));
  EXPECT_EQ(-1, m_app.m_iLastKeyPress);
}

TEST_F(EventPump, FocusChangesReachTheApplication) {
  PushActive(0, SDL_APPINPUTFOCUS);
  PCMainHandleAnyWindowsMessages();
  EXPECT_FALSE(m_app.IsWindowActive());
  PushActive(1, SDL_APPMOUSEFOCUS);
  PCMainHandleAnyWindowsMessages();
  EXPECT_FALSE(m_app.IsWindowActive());
  PushActive(1, SDL_APPINPUTFOCUS | SDL_APPACTIVE);
  PCMainHandleAnyWindowsMessages();
  EXPECT_TRUE(m_app.IsWindowActive());
}

// A key pressed and let go between two frames (both events pumped before
// the frame reads the keyboard, SDL's key state reading up again) still
// acts once: down in the next frame, let go in the one after. A movement
// key moves the player in both (its release frame writes its axis too), a
// button key presses and releases its button.
TEST_F(EventPump, AKeyPressedAndLetGoBetweenFramesActsInTheNextFrame) {
  struct Case {
    const char* what;
    GAME_ACTION action;
    PHYSICAL_INPUT input;
    SDLKey sym;
    int32_t Input::*axis;  // null: a button
    int32_t value;
    int slot;
  } cases[] = {
      {"walk forward", kACTION_MOVEFORWARD, (PHYSICAL_INPUT)17, SDLK_w, &Input::m_nMoveY, -100, -1},
      {"walk right", kACTION_MOVERIGHT, (PHYSICAL_INPUT)32, SDLK_d, &Input::m_nMoveX, 100, -1},
      {"look left", kACTION_LOOKLEFT, (PHYSICAL_INPUT)75, SDLK_KP4, &Input::m_nLookX, -100, -1},
      {"jump", kACTION_JUMP, kINPUT_KEY_SPACE, SDLK_SPACE, nullptr, 0, kBUTTON_A},
      {"use", kACTION_USE, (PHYSICAL_INPUT)33, SDLK_f, nullptr, 0, kBUTTON_Y},
  };
  InitDirectInput(nullptr);
  SetupKeyboard(nullptr);
  ZARInput_GetNextInputPressed(nullptr, nullptr);  // no rebinding capture takes the keys
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PHYSICAL_INPUT saved = ZARInput_GetActionBinding(c.action, kINPUTMAP_PRIMARY);
    ASSERT_TRUE(ZARInput_BindAction(c.action, c.input, kINPUTMAP_PRIMARY));
    ZARInput_ResetPhysicalInputs(true);
    Input in;
    UpdateInputState(&in, nullptr, nullptr, false);
    PushKeyEvent(SDL_KEYDOWN, c.sym);
    PushKeyEvent(SDL_KEYUP, c.sym);
    PCMainHandleAnyWindowsMessages();
    ASSERT_EQ(0, SDL_GetKeyState(nullptr)[c.sym]) << "the key reads up again";
    UpdateInputState(&in, nullptr, nullptr, false);
    EXPECT_TRUE(ZARInput_WasInputPressed(c.input));
    if (c.axis) EXPECT_EQ(c.value, in.*c.axis);
    else EXPECT_EQ(1, in.m_aButtonPressed[c.slot]);
    UpdateInputState(&in, nullptr, nullptr, false);
    EXPECT_TRUE(ZARInput_WasInputReleased(c.input));
    if (c.axis) EXPECT_EQ(c.value, in.*c.axis) << "its release frame";
    else EXPECT_EQ(1, in.m_aButtonReleased[c.slot]);
    UpdateInputState(&in, nullptr, nullptr, false);
    EXPECT_FALSE(ZARInput_WasInputPressed(c.input)) << "once only";
    if (c.axis) EXPECT_EQ(0, in.*c.axis);
    else EXPECT_EQ(0, in.m_aButtonDown[c.slot]);
    ZARInput_BindAction(c.action, saved, kINPUTMAP_PRIMARY);
  }
  ZARInput_ResetPhysicalInputs(true);
}

TEST_F(EventPump, QuitStaysReported) {
  g_iReturnValue = 5;
  SDL_Event e;
  memset(&e, 0, sizeof(e));
  e.type = SDL_QUIT;
  ASSERT_EQ(0, SDL_PushEvent(&e));
  EXPECT_TRUE(PCMainHandleAnyWindowsMessages());
  EXPECT_EQ(0, g_iReturnValue);
  EXPECT_TRUE(PCMainHandleAnyWindowsMessages());
}

TEST(CommandLine, OptionsMatchInAnyCase) {
  // The window choices are process-wide: later tests of this program open
  // their windows as usual.
  CommandLineGlobals restore;
  PCGameApp app;
  const char* argv[] = {"quillomar", "-WIDTH", "1024", "-Height", "768", "-FullScreen", "-refresh", "abc",
                        "-mojoshaderprofile", "glsl120", "-nosound", "-width"};
  app.ParseCommandLine(12, const_cast<char**>(argv));
  EXPECT_EQ(1024u, g_dwDisplayWidth);
  EXPECT_EQ(768u, g_dwDisplayHeight);
  EXPECT_EQ(60u, g_dwRefreshRate);  // "abc" is no refresh rate and is ignored
  EXPECT_TRUE(g_bFullScreen);
  EXPECT_FALSE(g_bAntiAlias);
  EXPECT_EQ(argv[9], GForceMojoShaderProfile);
  EXPECT_FALSE(app.GetPrefs().m_bSound);
}

}  // namespace
