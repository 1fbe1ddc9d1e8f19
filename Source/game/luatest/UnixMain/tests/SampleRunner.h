// Runs the real game on the sample data built beside it, in a folder of its
// own: the program, the package and the loose files copied there, the sound
// on OpenAL Soft's wave-file output ("out.wav" there) and the user data
// (profiles, saved games, settings) in "user" there, never the user's own.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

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
  // Down for the milliseconds given, then up, from one xdotool process.
  bool Tap(const std::string& key, int ms);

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

// Readies a folder for the game's recorder: makes the folder where the
// recorder writes and plays back its recordings (below the game's folder),
// puts the recording to replay there under the file name given (none when
// pReplay is null: the run records one), and appends the lines to the boot
// script. Returns the recordings' folder, empty when a step failed.
std::string PrepareRecorder(const SampleFolder& folder, const std::string& fileName, const std::string* pReplay,
                            const std::string& bootLines);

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
// One run of a recorded play in a fresh folder. Recording (pReplay null):
// a Player made for a display of its own plays the game, and its Failure()
// goes to *pFailure. Replaying: the recording given is played until the
// game prints doneMarker. The boot lines are the play's start-up script.
template <class Player>
RecordedPlay RunRecordedPlay(const std::string& recordName, const std::string* pReplay, const std::string& bootLines,
                             const std::string& doneMarker, std::string* pFailure) {
  RecordedPlay r;
  SampleFolder folder;
  if (!folder.Make()) return r;
  const std::string records = PrepareRecorder(folder, recordName, pReplay, bootLines);
  if (records.empty()) return r;
  if (!pReplay) {
    PrivateDisplay display;
    if (!display.Start()) {
      *pFailure = "Xvfb did not start";
      return r;
    }
    Player player(display.display);
    r.run = RunSampleGameDriven(folder, std::ref(player), display.display, 600);
    if (!player.Failure().empty()) *pFailure = player.Failure();
  } else {
    r.run = RunSampleGame(folder, doneMarker, {}, 600);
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
// A committed recorded play's check: first what QUILLOMAR_UPDATE_REFERENCE
// asks for (UpdateRecordedPlay), then two replays of the recording, each
// clean by expectClean; the first's pictures (named names, in order) like
// the references and showing what expectPicture asks of each, the second's
// the same byte for byte.
void ReplayRecordedPlayTwice(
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

}  // namespace sample
