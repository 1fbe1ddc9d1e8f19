// Runs the real game on the sample data built beside it, in a folder of its
// own: the program, the package and the loose files copied there, the sound
// on OpenAL Soft's wave-file output ("out.wav" there) and the user data
// (profiles, saved games, settings) in "user" there, never the user's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "DirectX/SDLInput.h"
#include "GameWindowKeys.h"

namespace sample {

struct SampleRun {
  int status = -1;  // exit status; -1 when the program did not end by itself
  int signal = 0;   // the signal that ended it, 0 when none did
  bool sawMarker = false;
  std::string output;  // standard output and standard error, interleaved
};

// A folder of its own holding the program, the package and the loose files,
// an OpenAL Soft configuration that writes the sound to out.wav there, and
// the user-data folder. Removed with everything in it at the end.
struct SampleFolder {
  std::string dir, conf, wave, user;
  // Multisampling, the players' default. The start-up play and the room's
  // replay keep it, so that the default settings are drawn and held to
  // committed pictures byte for byte; every other run turns it off in its
  // display settings (the user data's DisplaySettings.ini), which saves a
  // third of what the software renderer costs a run.
  bool multisample = false;
  // The game's default 800 by 600 window. A run without multisampling that
  // does not ask for it plays in a 400 by 300 one: the software renderer's
  // work is mostly per pixel, and a quarter of the pixels took a hand-like
  // replay of the ball hall from 77 to 42 seconds of CPU. Runs whose
  // pictures are checked at places of the default window ask for it.
  bool fullWindow = false;
  // A run that looks at no picture at all (it reads the game's output only:
  // reported places, the log) plays in a 200 by 150 window, a quarter of
  // the small one's pixels (a run from the on-foot hall's start took 23.4
  // seconds of CPU against 26.8, side by side on a loaded machine), and with
  // the display settings' shadows and full-screen effects off: their
  // passes are drawn whatever the window's size (a course test's games
  // took 50.6 seconds against 57.0). Mesa then rasterizes nothing either
  // (its no-op driver takes the calls: a course test's game took 13.7
  // seconds of CPU against 19.4). What the game does is the same; only
  // what it draws differs. Not for a run that takes a screenshot or looks
  // at the window. Its size, for a run that clicks in it:
  bool noPictures = false;
  static constexpr int kNO_PICTURES_WIDTH = 200, kNO_PICTURES_HEIGHT = 150;

  bool Make();
  ~SampleFolder();
  // The loose boot script of the copy.
  std::string BootScript() const { return dir + "/WorkResource/scripts/boot.lua"; }
};

// Starts the game in the folder, on an X server of its own, and reads its
// output. Once the marker line
// has come, the window gets closed the way SDL reports a close (SIGINT
// becomes its quit event); the rest is read until the program ends. A
// program that neither shows the marker nor ends within the time limit is
// killed. Extra arguments go to the program.
SampleRun RunSampleGame(const SampleFolder& folder, const std::string& marker,
                        const std::vector<std::string>& args = {}, int seconds = 240);

// The CPU seconds (user and system) the game started by the run going on
// now has used; -1 between runs or when they cannot be read. A driver's
// measure of the game's own progress: a loaded machine stretches the game's
// frames on the clock, not in CPU time.
double GameCpuSeconds();

// Called with all the game has written so far whenever more comes, and at
// least every 100 ms; answers false to have the window closed.
using SampleDriver = std::function<bool(const std::string& output)>;
// As RunSampleGame, with the driver deciding when to close the window
// (sawMarker then set), on the X display given (empty: one of its own).
SampleRun RunSampleGameDriven(const SampleFolder& folder, const SampleDriver& driver, const std::string& display,
                              int seconds);

// An X server of one's own (Xvfb with GLX), for runs whose window gets key
// presses from outside: no other window on it takes them.
struct PrivateDisplay {
  std::string display;  // ":N" once started
  int pid = -1;
  bool Start();
  ~PrivateDisplay();
};

// Keys pressed in the game's window on an X display through xdotool (for
// making recordings): the window is looked up for every key, since playing
// a movie opens the game's window anew.
class XKeys {
public:
  explicit XKeys(const std::string& display) : m_display(display) {}
  ~XKeys() { Hold({}); }
  // Whether the game's window shows on the display.
  bool FindWindow() const;
  // Exactly these keys down: the others let go.
  void Hold(const std::vector<std::string>& keys);
  // Down for the milliseconds given, then up.
  bool Tap(const std::string& key, int ms);
  // The pointer brought to (x, y) in the game's window, then the mouse
  // button clicked there (down and up at once), through the X server's
  // test input as a player's mouse makes it.
  bool Click(int x, int y, int button);
  // The keys held down now.
  const std::vector<std::string>& Down() const { return m_down; }

private:
  bool Send(const char* szWhat, const std::string& key);
  std::string m_display;
  std::vector<std::string> m_down;
};

// The left channel of a 16-bit wave file as OpenAL Soft's wave output
// writes it, and its sample rate; false when the bytes are no such file.
bool ReadWaveChannel(const std::string& bytes, std::vector<int16_t>& samples, int& rate);

long FileSize(const std::string& path);
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);

// Makes a profile in the folder's user data with the game's own profile
// code, as the bunkhouse makes one: the game then starts as for a returning
// player. False when it could not be written.
bool MakeProfile(const SampleFolder& folder, const char* szName);

// Appends to the folder's boot script a start-up hook that runs the sample's
// own hook, then the Lua lines of body at start-up.
bool AddStartupLines(const SampleFolder& folder, const char* szTag, const std::string& body);

// Has the game in the folder step its world by a 30th of a second every
// frame, however long the frame took (the debug switches "maxfps" and
// "minfps" both 30), from start-up on. A run driven live from outside, with
// keys held on what the game reports, then goes by game frames: each frame
// moves the player, turns the camera and runs the physics alike on a loaded
// machine and an idle one, and a loaded machine, whose frames take longer,
// only plays the game more slowly, so that the keys (which follow the
// reports a wall-clock moment late) come in fewer game frames late, never
// more. Not for a run that records a play to be replayed by runs without it.
// False when the boot script could not be written.
bool StepByGameFrames(const SampleFolder& folder);

// Readies a folder for the game's recorder: makes the folder where the
// recorder writes and plays back its recordings (below the game's folder),
// puts the recording to replay there under the file name given (none when
// pReplay is null: the run records one), and appends the lines to the boot
// script. Returns the recordings' folder, empty when a step failed.
std::string PrepareRecorder(const SampleFolder& folder, const std::string& fileName, const std::string* pReplay,
                            const std::string& bootLines);

// Writes the frames as an input recording that plays in the level running
// (no level named), with the game's own writer, 30 frames a second; for
// PlaybackControllerInput from a script, under the recorder's folder
// (PrepareRecorder). False when it could not be written.
bool WriteInputRecording(const std::string& path, const std::vector<Input>& frames);

// A recorded play's run: the game's output, the pictures it took (in the
// order taken) and the recording it wrote.
struct RecordedPlay {
  SampleRun run;
  std::vector<std::string> shots;
  std::string recording;
};
// The recording (named so, in the records folder given) and the pictures
// of a finished run in the folder.
void CollectPlay(const SampleFolder& folder, const std::string& records, const std::string& recordName,
                 RecordedPlay& play);
struct StepPlan;
struct HandPlan;
// A recorder that plays in step with the game (StepPlan::recordInStep): a
// named pipe made in the run's folder becomes the plan's lockstep, and the
// boot lines have the game wait on it after each report of the play while
// it records. False when the pipe could not be made; true, changing
// nothing, when the plan asks for none (a HandPlan never does).
bool RecordInStep(const SampleFolder& folder, StepPlan& plan, std::string& bootLines);
inline bool RecordInStep(const SampleFolder&, HandPlan&, std::string&) { return true; }
// The replay of a play recorded in step with the game steps, as its
// recording did, a 30th of a second a frame; false when that could not be
// set. True, changing nothing, for any other plan.
bool ReplayInStep(const SampleFolder& folder, const StepPlan& plan);
inline bool ReplayInStep(const SampleFolder&, const HandPlan&) { return true; }
// One run of a recorded play in a fresh folder. Recording (pReplay null):
// a Player made from a display of its own and the plan given plays the game
// (in step with it where the plan asks, RecordInStep), and its Failure()
// goes to *pFailure. Replaying: the recording given is
// played until the game prints doneMarker. The boot lines are the play's
// start-up script. A play whose pictures are held to committed ones plays
// in the default window, without multisampling (a quarter of its CPU); one
// that takes none (bPictures false) in a small window unless its player
// looks at the window (a replay of it, in the smallest).
template <class Player, class Plan>
RecordedPlay RunRecordedPlay(const std::string& recordName, const std::string* pReplay, const std::string& bootLines,
                             const std::string& doneMarker, const Plan& plan, std::string* pFailure,
                             bool bPictures = true) {
  RecordedPlay r;
  SampleFolder folder;
  // A replay's input comes from its recording, not from a player looking at
  // the window: without pictures it plays in the smallest window.
  folder.fullWindow = bPictures || (Player::kLooksAtTheWindow && !pReplay);
  folder.noPictures = !bPictures && pReplay;
  if (!folder.Make()) return r;
  // (the replay runs freely: each frame takes its length from the recording)
  Plan live = plan;
  std::string lines = bootLines;
  if (!pReplay && !RecordInStep(folder, live, lines)) {
    *pFailure = "the pipe to play in step could not be made";
    return r;
  }
  if (pReplay && !ReplayInStep(folder, plan)) return r;
  const std::string records = PrepareRecorder(folder, recordName, pReplay, lines);
  if (records.empty()) return r;
  if (!pReplay) {
    PrivateDisplay display;
    if (!display.Start()) {
      *pFailure = "Xvfb did not start";
      return r;
    }
    Player player(display.display, live);
    // Recording plays the game in real time: on a busy machine a long play
    // takes many minutes of the wall clock.
    r.run = RunSampleGameDriven(folder, std::ref(player), display.display, 1800);
    if (!player.Failure().empty()) *pFailure = player.Failure();
  } else {
    // A replay is a test's one run of the game: it may take most of the
    // test's time on a loaded machine (ctest gives a test 900 seconds).
    r.run = RunSampleGame(folder, doneMarker, {}, 800);
  }
  CollectPlay(folder, records, recordName, r);
  return r;
}

// Makes a recorded play again (QUILLOMAR_UPDATE_REFERENCE=1): run(true, ...)
// records it live, the recording goes to recordingPath, and a replay of it,
// checked by expectClean, gives the pictures written to referencePaths in
// order. QUILLOMAR_E2E_LOG=<path> keeps the recording run's output. Call it
// under ASSERT_NO_FATAL_FAILURE.
void MakeRecordedPlay(
    const std::function<RecordedPlay(bool bRecord, const std::string& recording, std::string* pFailure)>& run,
    const std::string& recordingPath, const std::function<void(const RecordedPlay&)>& expectClean,
    const std::vector<std::string>& referencePaths);
// Draws a recorded play's reference pictures again from the committed
// recording's replay (for a change that alters only what is drawn, not
// where the play goes). Call it under ASSERT_NO_FATAL_FAILURE.
void DrawReferencePictures(
    const std::function<RecordedPlay(bool bRecord, const std::string& recording, std::string* pFailure)>& run,
    const std::string& recordingPath, const std::function<void(const RecordedPlay&)>& expectClean,
    const std::vector<std::string>& referencePaths);
// What QUILLOMAR_UPDATE_REFERENCE asks for: "1" makes the recording and its
// pictures again (MakeRecordedPlay), "pictures" draws the pictures again
// from the committed recording (DrawReferencePictures); unset, nothing.
// Call it under ASSERT_NO_FATAL_FAILURE.
void UpdateRecordedPlay(
    const std::function<RecordedPlay(bool bRecord, const std::string& recording, std::string* pFailure)>& run,
    const std::string& recordingPath, const std::function<void(const RecordedPlay&)>& expectClean,
    const std::vector<std::string>& referencePaths);
// The renderer that draws the pictures, as far as it decides their bytes:
// the packages of Mesa's software rasterizer (llvmpipe) and of the LLVM it
// compiles its shaders with, and the processor's features that LLVM
// compiles for (with fused multiply-add, for one, it rounds otherwise).
// Lines of text; "unknown" where the packages cannot be asked.
std::string RendererSignature();
// Where the signature of the renderer that drew a recorded play's
// reference pictures is kept: beside the recording, "<play>_renderer.txt"
// for the recording "<play>_Build_0602.paf".
std::string RendererNotePath(const std::string& recordingPath);
// Whether the committed recording of the play named so ("ball", "course",
// "onfoot", "powers", "hand <plan>") was made before the sample room's and
// its halls' last change of layout and is still to be made again: its
// replay loses its way, so its test skips, and the answer says why. Never
// while QUILLOMAR_UPDATE_REFERENCE asks for the play to be made again.
// Null when the recording plays.
const char* AwaitingRecording(const std::string& play);
// Expects a replay's pictures (named names, in order) to be the reference
// pictures drawn again. Where this machine's renderer is the one noted
// beside them (RendererNotePath of the recording), byte for byte: the
// replay of a recording is deterministic, so identity with the committed
// pictures shows both that the play draws what it drew and that it draws
// it alike every time. Elsewhere, where roundings may differ, the same
// holds when every picture is its reference byte for byte all the same;
// else each must be within the tolerance of ExpectLikeReference, and
// replayAgain() must draw the same pictures byte for byte.
void ExpectReferencePictures(const std::vector<std::string>& shots, const std::vector<std::string>& names,
                             const std::vector<std::string>& referencePaths, const std::string& recordingPath,
                             const std::function<std::vector<std::string>()>& replayAgain);
// A committed recorded play's check: first what QUILLOMAR_UPDATE_REFERENCE
// asks for (UpdateRecordedPlay), then one replay of the recording, clean by
// expectClean, whose pictures show what expectPicture asks of each and are
// the references drawn again (ExpectReferencePictures).
void ReplayRecordedPlay(
    const std::function<RecordedPlay(bool bRecord, const std::string& recording, std::string* pFailure)>& run,
    const std::string& recordingPath, const std::function<void(const RecordedPlay&)>& expectClean,
    const std::vector<std::string>& names, const std::vector<std::string>& referencePaths,
    const std::function<void(const std::string& shot, const std::string& name)>& expectPicture);

// What a recorded play's script reports each tenth of a second, as
// "<prefix>: at t pos x y z view vx vz right rx rz handler h": the last such
// line of the output (valid false when there is none).
struct PlayState {
  bool valid = false;
  float t = 0, x = 0, y = 0, z = 0, vx = 0, vz = 0, rx = 0, rz = 0;
  int handler = -1;
};
PlayState LastPlayState(const std::string& out, const std::string& prefix);
// The same, of the reports that begin at or after position from.
PlayState LastPlayStateFrom(const std::string& out, const std::string& prefix, size_t from);
// The Lua lines, for a report timer, that print what LastPlayState reads:
// "<prefix>: at <t> pos x y z view vx vz right rx rz handler h", t being the
// Lua expression given; alsoLines run after the print, once there was one.
std::string PlayStateReportLines(const std::string& prefix, const std::string& t,
                                 const std::string& alsoLines = "");

// What a level script reports when a stage of a recorded play is reached:
// "<prefix>: <stage> at x y z handler h".
struct StageReport {
  float x = 0, y = 0, z = 0;
  int handler = -1;
};
// The report of the stage named so, the first after position last in the
// output, which must come once only; last moves past it. Call it under
// ASSERT_NO_FATAL_FAILURE.
void ReadStageReport(const std::string& out, const std::string& prefix, const char* szStage, size_t& last,
                     StageReport& report);
// A recorded play's reference picture: <dir>/<prefix>_<shot>.bmp, with the
// shot's spaces as underscores.
std::string ReplayPicturePath(const std::string& dir, const std::string& prefix, const char* szShot);
// A hall's recorded play's boot lines: "<name>_mode" set to "record" or
// "replay", the lines every play shares (RecordedPlay.lua, beside the plays'
// folders) and the play's own (<dir>/<file>).
std::string RecordedPlayBootLines(const std::string& name, bool bRecord, const std::string& dir, const char* szFile);
// The keys that walk the player at (x, z) towards (tx, tz) under a camera
// looking along (vx, vz) with its right along (rx, rz): W and S along the
// view, D and A along the right; none once he is within reach.
std::vector<std::string> SteerKeys(float x, float z, float vx, float vz, float rx, float rz, float tx, float tz,
                                   float reach);

// A stage of a recorded play as its level script reports it: where the
// player's feet must be, within the tolerances across x, up (y) and along
// z, and the input mode (GetControlHandler) he must be in.
struct PlayStage {
  const char* szName;
  float x, y, z;
  float toleranceX, toleranceY, toleranceZ;
  int handler;
};
// Expects each stage reported once, in the table's order, at its place and
// in its mode; the reports, in that order, go to *pReports when given. Call
// it under ASSERT_NO_FATAL_FAILURE.
void ExpectStages(const std::string& out, const std::string& prefix, const std::vector<PlayStage>& stages,
                  std::vector<StageReport>* pReports = nullptr);
// Expects the words asked in the output, before the first of then (a door
// asking for a hall, before the hall begins).
void ExpectSaidBefore(const std::string& out, const char* szAsked, const char* szThen);
// Expects none of the words that tell of refused, missing or broken data,
// a failed script or a playback that lost its way, nor any of more.
void ExpectNothingRefused(const std::string& out, std::initializer_list<const char*> more);

class StepPlayer;
// A step of a recorded play's live player: true once it is done. It gets
// the play's last report and what the game wrote since the step began.
using PlayStep = std::function<bool(StepPlayer& p, const PlayState& s, const std::string& fresh)>;
// What a StepPlayer plays: the report prefix it steers by ("ball e2e"),
// the steps in order, and how long a step may wait before the run fails
// (seconds of the game's reported time).
// When reportsAfter is set, reports written before the first such line do
// not count (those of the level before a hall's).
struct StepPlan {
  std::string prefix;
  std::vector<PlayStep> steps;
  double patience = 90.0;
  std::string reportsAfter;
  // A named pipe the game reads a line from after each report before it
  // goes on (see LockstepLines); empty when the game runs freely. In step
  // with the player, the game never runs on past a report the player has
  // not yet acted on, however loaded the machine.
  std::string lockstep;
  // For a recorded play's recorder (RunRecordedPlay): the game records in
  // step with it, waiting at each of the play's reports ("<prefix>: at")
  // until it has acted on it, through a pipe the run makes (lockstep then
  // names it). A key it sets at a report is then down from the next frame
  // on, on a loaded machine as on an idle one, and a tap lasts its time of
  // the game's, counted in reports. The replay runs freely.
  bool recordInStep = false;
  // In step with the game (lockstep set), the steps act only while the game
  // waits at a report they have not answered (see StepPlayer::Step): a run
  // then plays alike frame by frame however loaded the machine. The hall
  // runs ask for it; other plans' steps still act whenever asked.
  bool actAtReports = false;
};

// The Lua lines, for the end of a timer that has just printed a report,
// that wait for the player's line on the named pipe (StepPlan::lockstep);
// once the pipe is closed the game runs freely again.
std::string LockstepLines(const std::string& pipePath);

// Plays a recorded play live as one who knows its plan, from what the game
// reports: one step at a time, each holding or tapping keys until the game
// shows what the step waits for; then the keys let go and the next step
// begins. After the last step the window is closed. A step that waits
// longer than the plan's patience (in the game's reported time, from the
// step's first report) records a failure and has the game closed; start-up
// and a level's load before the first report count only against the run's
// own time limit. The helpers are for the steps.
class StepPlayer {
public:
  // It steers by the game's reports alone, never by the window's pixels.
  static constexpr bool kLooksAtTheWindow = false;
  StepPlayer(const std::string& display, const StepPlan& plan);
  ~StepPlayer();
  StepPlayer(const StepPlayer&) = delete;
  StepPlayer& operator=(const StepPlayer&) = delete;
  bool operator()(const std::string& out);
  const std::string& Failure() const { return m_failure; }

  // Whether the words are in fresh (what a step gets).
  static bool Saw(const std::string& fresh, const char* szWords) { return fresh.find(szWords) != std::string::npos; }
  // Whether the game ever wrote the words (since the last line answered
  // with AnswerNext, when there was one).
  bool SawEver(const char* szWords) const { return m_out && m_out->find(szWords, m_reportsFrom) != std::string::npos; }
  // The rest of the line after the last time the game wrote the words;
  // empty when it never did (since the last line answered with AnswerNext).
  std::string LastSaid(const char* szWords) const;
  // Walks towards the point; true once within reach.
  bool WalkTo(const PlayState& s, float x, float z, float reach);
  // Heads for the point with the keys given held as well; false before the
  // first report.
  bool Toward(const PlayState& s, float x, float z, const std::vector<std::string>& extra);
  // Exactly these keys down.
  void Hold(const std::vector<std::string>& keys) { m_keys.Hold(keys); }
  // A key pressed once in this step for the milliseconds given; true.
  bool TapOnce(const char* szKey, int ms);
  // Whether a key was tapped in this step.
  bool Tapped() const { return m_tapped == m_step; }
  // The mouse button clicked once in this step at (x, y) of the window; true.
  bool ClickOnce(int x, int y, int button);
  // The keys pressed one after the other (for the milliseconds given), at
  // most once in the seconds given of this step (of the game's reported time
  // when in step with a game that reports): a loaded machine can draw a
  // frame slower than a tap lasts, and the game then never sees it.
  void TapEvery(std::initializer_list<const char*> keys, int ms, double seconds);
  // The keys tapped every two seconds until the game says the words.
  bool TapUntil(std::initializer_list<const char*> keys, int ms, const std::string& fresh, const char* szWords);
  // The key tapped at a new report, at most once in the seconds given of
  // the game's reported time (every new report when 0).
  void TapByReports(const PlayState& s, const char* szKey, int ms, float seconds);
  // Whether the player has stayed in one place for the seconds given of
  // the game's time.
  bool Still(const PlayState& s, float seconds);
  // Seconds since the step began.
  double Since() const;
  // Seconds of the game's reported time since the step's first report: what
  // a step that holds keys for a span counts, so that a slow machine, which
  // draws fewer frames in a second, moves the player as far.
  float GameSince(const PlayState& s) const { return s.valid && m_stepT >= 0.0f ? s.t - m_stepT : 0.0f; }
  // A moment of the step to measure from: Mark() sets it, SinceMark() is
  // the seconds since.
  void Mark() { m_markAt = Since(); }
  double SinceMark() const { return Since() - m_markAt; }
  // In step with the game: its next report is answered with the line given
  // instead of "go" (boot lines that read the pipe may act on it; a hall
  // run's play the next case with it). From then on the player judges only
  // by what follows, as one begun afresh: the play's time, the taps'
  // moments and where he stood still are counted anew, and SawEver and
  // LastSaid look only at what the game writes after the line.
  void AnswerNext(const std::string& line) { m_answer = line; }
  // The steps done so far (the one waited on when the run failed).
  size_t StepsDone() const { return m_step; }

private:
  bool Step(const std::string& out);
  bool Wait(const std::string& out, const std::string& what, const PlayState& s);
  // Lets the game go on past every report it has written; with false, for
  // good.
  void Release(const std::string& out, bool bGoOn);
  XKeys m_keys;
  // A key down for the milliseconds given: from one xdotool process, or, in
  // step with the game, queued and held for that long of the game's time.
  bool Press(const std::string& key, int ms);
  // In step with the game, at a report of the time given: lets the tapped
  // key go once its time is up, or puts the next queued one down. With
  // byClock, at once, whatever the time (see Step).
  void NextTap(float t, bool byClock = false);
  int m_lockstep = -1;
  bool m_windowSeen = false;
  std::vector<std::pair<std::string, int>> m_taps;
  std::string m_tapKey;
  float m_tapUntil = 0.0f, m_lastT = -1.0f, m_tapAtT = -1.0f;
  // The game's CPU time (GameCpuSeconds) at the last change of the tapped
  // keys and at the last fresh report (-1: none yet), and how long the key
  // put down then is to stay down (0 after letting one go).
  double m_tapChangedCpu = 0.0, m_lastReportCpu = -1.0;
  // The game's CPU seconds without a report after which its world is taken
  // to stand still (its frames between two reports take a tenth of that).
  static constexpr double kSTILL_CPU = 1.0;
  int m_tapMs = 0;
  size_t m_released = 0;
  // The line the next report gets instead of "go", and where the reports
  // judged by begin (after the last report so answered).
  std::string m_answer;
  size_t m_reportsFrom = 0;
  StepPlan m_plan;
  const std::string* m_out = nullptr;
  size_t m_step = 0, m_mark = 0, m_tapped = (size_t)-1;
  // The output since the step began, grown as the output grows (copying it
  // afresh at every look cost more than the steps' own work on a long
  // step), and where the plan's reportsAfter line stands once seen.
  std::string m_fresh;
  size_t m_reportsAfterAt = std::string::npos;
  std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now(), m_tapAt;
  float m_reportTapAt = -1.0f;
  float m_stepT = -1.0f;
  float m_stillX = 0, m_stillZ = 0, m_stillT = 0;
  double m_markAt = 0;
  std::string m_failure;
};

// Expects none of the words in the game's output.
void ExpectNoneOf(const std::string& out, std::initializer_list<const char*> words);
// Expects each of the words in the game's output.
void ExpectAllOf(const std::string& out, std::initializer_list<const char*> words);

// A 24-bit bottom-up BMP as the screenshot path writes it.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows of the file without padding
};
bool ReadPicture(const std::string& bytes, Picture& pic);
// Pixels whose largest channel difference exceeds the tolerance.
int PixelsBeyond(const Picture& a, const Picture& b, int tolerance, int* pLargest);
// The pixels of the picture's rectangle (x0, y0 to x1, y1, from its top
// left) whose colour passes the test, and their mean red, green and blue
// (zero when there are none).
int MeanColourIn(const Picture& pic, int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& test,
                 float mean[3]);
// Whether some square of side pixels within the rectangle is one flat colour
// (each channel of each pixel within the tolerance of its first pixel's).
bool FlatSquareIn(const Picture& pic, int x0, int y0, int x1, int y1, int side, int tolerance);
// What every chase-camera picture of the player must show: his figure in
// the rectangle (his suit's blue, dark or lit) lit lighter than (40, 40, 60)
// on average, so that his back reads against the room; and no flat square
// where the HUD's card counter shows (the card's picture drawn as one
// colour).
void ExpectLitFigure(const Picture& pic, int x0, int y0, int x1, int y1, const std::string& name);
void ExpectNoFlatCardCounter(const Picture& pic, const std::string& name);

// Expects the screenshot (a BMP's bytes) to match the reference picture: the
// same size, each colour channel of each pixel within 8 of it (renderers
// other than the one that made it round differently) but for at most 0.2%
// of the pixels (edges that fall on the other side of a pixel centre).
void ExpectLikeReference(const std::string& reference, const std::string& shot, const std::string& name);

// The samples of the data chunk of a 16-bit wave file whose size is above
// the threshold; -1 when the bytes are no such wave file.
long WaveSamplesAbove(const std::string& bytes, int threshold);
// The largest sample value of a 16-bit wave file's data, -1 when there is
// no data chunk.
int LoudestSample(const std::string& path);

// ---- A hand-like player ----
// Plays a hall as a new player would, for recordings that show a hall can
// be finished by hand: by what he can see, not by the level's stage
// reports nor by places tuned to them. He sees his own place and the
// camera's (the play's "<prefix>: at" reports), the input mode he is in,
// the action his figure plays, the level he is in, and the window itself
// (an X window dump, looked at for a landmark's colour). He heads for
// landmarks (things in the hall he can see, with where they stand), and he
// plays like a hand on a keyboard: he glances, reacts a moment later,
// holds keys for a while before he glances again (and so overshoots and
// weaves), aims a little beside what he heads for, taps keys for uneven
// lengths, and when he gets nowhere backs off and tries again. His
// unevenness comes from a seeded generator (the plan's seed, or
// QUILLOMAR_HAND_SEED), said at the start of the run.

// The window of the display as an X window dump (xwd); empty when it failed.
std::string XwdScreen(const std::string& display);
// The top left corner of an X window dump, where the game's window lies, as
// a picture like the game's own screenshots (bottom row first, B G R).
bool XwdPicture(const std::string& xwd, int width, int height, Picture& pic);

// A thing in a hall that a player sees and heads for: where it stands on
// the floor plan, and the colour it shows in the window (empty when only
// its place is known to him; with it, once it is in view, he turns towards
// it by sight).
struct Landmark {
  std::string name;
  float x = 0, z = 0;
  std::function<bool(int r, int g, int b)> colour;
};

// What a hand-like player knows at a glance.
struct HandView {
  PlayState s;         // his place, the camera's axes, the input mode
  std::string level;   // the level's name as the play reports it
  std::string action;  // the action his figure plays
  double seconds = 0;  // since the move began (wall clock)
  bool cameraFree = false;  // the level's camera tour has ended (a level with one says so)
};

// How uneven the hand is: the glance-to-keys delay, how long keys stay
// held between glances, how long a tap lasts (all in seconds, from..to),
// and how far beside a landmark he aims.
struct HandStyle {
  double reactFrom = 0.18, reactTo = 0.40;
  double holdFrom = 0.30, holdTo = 0.90;
  double tapFrom = 0.09, tapTo = 0.26;
  float sloppiness = 40.0f;
};

class HandPlayer;
// A move of a hand-like plan: true once done.
using HandMove = std::function<bool(HandPlayer& p, const HandView& v)>;
// A hall as a hand-like player takes it: the report prefix of the play,
// the moves in order, how long a move may take before the run fails, the
// style and the seed (0: QUILLOMAR_HAND_SEED, or 1).
struct HandPlan {
  std::string prefix;
  std::vector<HandMove> moves;
  double patience = 120.0;
  HandStyle style;
  unsigned seed = 0;
  // The input mode of a conversation (a sign that talks and asks), -1 for
  // none: whoever walks into one answers it (Space: the choice shown) before
  // he goes on with his move.
  int talkHandler = -1;
};

class HandPlayer {
public:
  // Its plans look for colours at places of the default 800 by 600 window.
  static constexpr bool kLooksAtTheWindow = true;
  HandPlayer(const std::string& display, const HandPlan& plan);
  bool operator()(const std::string& out);
  const std::string& Failure() const { return m_failure; }
  unsigned Seed() const { return m_seed; }
  // The X display the game's window is on.
  const std::string& Display() const { return m_display; }

  // Heads for the landmark, by sight once its colour shows in the window
  // and by his place otherwise, until he is within reach of it (as he
  // judges, a little off); true once there, the keys let go. Near it he
  // presses only briefly, and seeing himself close on it fast (rolling on)
  // he lets go and coasts.
  bool GoTo(const HandView& v, const Landmark& mark, float reach);
  // Walks to the landmark in short taps, as a hand does where a run would
  // carry him past it (a small platform, the foot of a ladder): the keys
  // that head for a point a little beside it, tapped for a length that
  // shrinks as he nears it (the chord down and up from one xdotool process,
  // so that its length holds on a loaded machine), and a look after each
  // once he has seen where it took him. True once within reach, as he
  // judges it. A tap lasts at least the seconds given (longer to press into
  // a thing that takes him, a ladder or a pole).
  bool StepTo(const HandView& v, const Landmark& mark, float reach, double shortest = 0.06);
  // Runs at the landmark and jumps once within jumpAt of it (a little
  // early or late); true once the condition holds (he is up, say), and
  // after a failed try (landed without it) he backs off and runs again.
  bool RunAndJump(const HandView& v, const Landmark& mark, float jumpAt,
                  const std::function<bool(const HandView&)>& up);
  // The key tapped (for an uneven moment: of the plan's style, or from..to
  // seconds when to is given), again after a few seconds while the
  // condition does not hold; true once it holds.
  bool TapUntil(const HandView& v, const char* szKey, const std::function<bool(const HandView&)>& done,
                double from = 0.0, double to = 0.0);
  // The keys held until the condition holds; true then, the keys let go.
  bool HoldUntil(const HandView& v, const std::vector<std::string>& keys,
                 const std::function<bool(const HandView&)>& done);
  // The keys held for about the seconds given (a hand's about); true once over.
  bool HoldFor(const HandView& v, const std::vector<std::string>& keys, double seconds);
  // Waits (keys up) until the condition holds.
  bool WaitFor(const HandView& v, const std::function<bool(const HandView&)>& done);
  // Where the colour shows in the window's columns from..to (-1 the left
  // edge, 1 the right): the middle of its pixels across, and how many there
  // are (0 when it does not show).
  int LookFor(const std::function<bool(int r, int g, int b)>& colour, float from, float to, float& across);
  // An uneven number between from and to.
  double Uneven(double from, double to);

private:
  // Whether it is time to look again and choose keys.
  bool Glance();
  // Whether the walking keys he holds push him, under the camera as it
  // looks now, more than about 40 degrees away from the way (dx, dz): more
  // than the eight ways of the keys miss by.
  bool Veering(const PlayState& s, float dx, float dz) const;
  // The aim a little beside the landmark, and a reach of his own judging.
  void Aim(const HandView& v, const Landmark& mark, float reach);
  // The keys go down once he has reacted, and stay for the hold before he
  // glances again (brief: they go up then; else until the next keys).
  void Act(const std::vector<std::string>& keys, double hold, bool brief = false);
  bool Wait(const std::string& out, const std::string& what);
  XKeys m_keys;
  std::string m_display;
  HandPlan m_plan;
  unsigned m_seed = 1;
  uint64_t m_rng = 0;
  size_t m_move = 0;
  std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now(), m_glanceAt = m_since,
                                        m_tapAt = m_since;
  bool m_tapped = false;  // this move's first tap or hold is made
  std::vector<std::string> m_pending;  // keys chosen, down once he has reacted
  bool m_pendingDue = false;
  std::chrono::steady_clock::time_point m_pendingAt;
  double m_factor = 1.0;  // this move's unevenness of a length
  float m_jumpAt = 0;
  double m_jumpedAt = 0;
  // The aim beside the landmark for this move, and progress towards it.
  bool m_aimed = false, m_stopping = false, m_brief = false;
  // Where he last saw himself (game time), and how fast he closes on the aim.
  float m_seenX = 0, m_seenZ = 0, m_seenT = -1.0f, m_closing = 0;
  float m_aimX = 0, m_aimZ = 0, m_aimReach = 0, m_best = 1e30f;
  double m_bestAt = 0, m_backUntil = -1;
  int m_phase = 0;
  // Whether the level begun at m_levelAt has said its camera tour ended, and
  // how far its output has been searched for that.
  size_t m_levelAt = std::string::npos, m_tourSearched = 0;
  bool m_tourEnded = false;
  std::string m_failure;
};

// The control handlers' numbers, as GetControlHandler() answers.
const int kON_FOOT = 0, kBUBBLE = 1, kKNAPSACK = 2, kBALL = 3, kTRAPEZE = 4, kPOLE = 6, kTIGHTROPE = 7,
          kTELEKINESIS = 8, kWALL = 9, kCANOE = 10, kTALK = 14, kLADDER = 15, kRAIL = 16;
// Whether the fresh output holds the words (a play step's test).
inline bool Saw(const std::string& fresh, const char* szWords) { return StepPlayer::Saw(fresh, szWords); }
// Pixels of the picture's rectangle (x0, y0 to x1, y1, from the top left
// of an 800 by 600 window) whose colour passes the test.
template <typename Test>
int PixelsIn(const Picture& pic, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = y0; y < y1 && y < pic.height; ++y)
    for (int x = x0; x < x1 && x < pic.width; ++x) {
      // Rows are stored bottom-up, blue first.
      const size_t i = ((size_t)(pic.height - 1 - y) * pic.width + x) * 3;
      n += test(pic.rgb[i + 2], pic.rgb[i + 1], pic.rgb[i]);
    }
  return n;
}
// The player's dark blue suit (the halls' bricks, tiles, boards and lamp
// light are all warmer than blue; the pool's water far bluer).
inline bool Suit(int r, int g, int b) { return r <= 60 && g <= 70 && b >= r + 10 && b <= 110; }
// The powers' room's lantern's teal glass, lit or deep in its own shade:
// green and blue well above red, green a little above blue (the suit is
// bluer than green; nothing else in the room is so but the look target's
// thin glow).
inline bool Teal(int r, int g, int b) { return g >= 20 && g >= r + 12 && b >= r + 8 && b <= g + 3 && g <= b + 20; }
// The colour the renderer gives a texture it could not load.
inline bool Placeholder(int r, int g, int b) { return r >= 250 && g <= 5 && b >= 250; }

}  // namespace sample
