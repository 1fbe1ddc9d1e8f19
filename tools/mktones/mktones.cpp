// mktones: writes the sample game's generated sounds as raw PCM files
// (16-bit signed little-endian mono at 22050 Hz), one "<name>.pcm" per
// sound, into a folder:   mktones <folder>
//
// The sound descriptions of data/sample/Sounds take them with mkriff's
// "file" field (the build copies the descriptions beside them); each sound
// has a fixed length, which the descriptions' sample-info chunks repeat:
//   JournalUp, JournalDown   400 ms   two notes rising / falling (1760 and
//                                     2349 Hz): the journal opening, closing
//   JournalTabs              300 ms   a page's rustle over a 1976 Hz blip
//   MenuLetterToggle          60 ms   a 3136 Hz tick: a menu row changes
//   Popup                    200 ms   two notes (1397, 2093 Hz): a tutorial box
//   MusicStill, MusicWalk, MusicRun   8000 ms each: the three layers of the
//                                     level's music, one loop of four chords
//                                     (A minor, G, F, E; two seconds each):
//                                     the pad; the pad and a bass line; both
//                                     and an arpeggio in triplets
//   twlogo, intro            5000 ms each: the sound tracks of the logo and
//                                     title movies (a bell-like sting rising
//                                     over A; a slow pad of A minor, G, F and E
//                                     that swells and fades)
//   FireLoop                 2000 ms: a fire's crackle that loops (the
//                                     powers' room's burning woodpile)
//   the game's own cues      200 ms each (the hums and loops 600 ms): the
//                                     sounds of the moves, props and powers
//                                     (a ledge grabbed, a ladder mounted, the
//                                     thought bubble's hum, telekinesis,
//                                     the jump's take-off...)
//                                     and of the goals shown on the screen,
//                                     each two notes of its own pitch (see
//                                     kGAME_CUES)
// The cues stay above 1.5 kHz and the music below 1.4 kHz, so that a
// listener (or a test of the game's sound output) tells them apart.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const int kRATE = 22050;
const double kPI = 3.14159265358979323846;

using Samples = std::vector<double>;

// A small deterministic noise source (the same file every build).
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed) {}
  double Next() {
    state = state * 1664525u + 1013904223u;
    return (double)(state >> 8) / 8388608.0 - 1.0;
  }
};

size_t Count(double seconds) { return (size_t)std::lround(seconds * kRATE); }

// Partials (frequency, level) under a linear attack and release and an
// exponential decay (per second).
Samples Tone(const std::vector<std::pair<double, double>>& partials, double seconds, double level, double attack,
             double release, double decay = 0.0) {
  const size_t n = Count(seconds);
  const double a = attack * kRATE, r = release * kRATE;
  Samples out(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = (double)i / kRATE;
    double v = 0.0;
    for (const auto& p : partials) v += p.second * std::sin(2.0 * kPI * p.first * t);
    double e = 1.0;
    if (a > 0.0 && i < a) e *= i / a;
    if (r > 0.0 && n - i < r) e *= (n - i) / r;
    out[i] = level * v * e * std::exp(-decay * t);
  }
  return out;
}

Samples Then(Samples a, const Samples& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Samples Mix(const std::vector<const Samples*>& layers) {
  size_t n = 0;
  for (const Samples* l : layers) n = std::max(n, l->size());
  Samples out(n, 0.0);
  for (const Samples* l : layers)
    for (size_t i = 0; i < l->size(); ++i) out[i] += (*l)[i];
  return out;
}

// Two notes of 200 ms.
Samples TwoNotes(double f1, double f2) {
  return Then(Tone({{f1, 1.0}}, 0.2, 9000, 0.005, 0.04), Tone({{f2, 1.0}}, 0.2, 9000, 0.005, 0.08));
}

// Low-passed noise in two bumps over a short blip: a page turning over.
Samples Rustle() {
  Samples out = Tone({{1976.0, 1.0}}, 0.3, 6000, 0.003, 0.2, 12.0);
  Noise noise(7);
  double low = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    low += 0.35 * (noise.Next() - low);
    const double x = (double)i / (double)out.size();
    const double e = std::exp(-std::pow((x - 0.25) / 0.12, 2)) + 0.7 * std::exp(-std::pow((x - 0.7) / 0.15, 2));
    out[i] += 14000.0 * e * low;
  }
  return out;
}

// The music: four chords of two seconds (a beat is half a second).
const double kCHORDS[4][3] = {
    {220.0, 261.63, 329.63}, {196.0, 246.94, 293.66}, {174.61, 220.0, 261.63}, {164.81, 207.65, 246.94}};

Samples Pad() {
  Samples out;
  for (const auto& c : kCHORDS)
    out = Then(out, Tone({{c[0], 0.34}, {c[1], 0.33}, {c[2], 0.33}, {2 * c[0], 0.1}}, 2.0, 5000, 0.3, 0.3));
  return out;
}

Samples Bass() {
  Samples out;
  for (const auto& c : kCHORDS)
    for (int b = 0; b < 4; ++b) {
      const double f = b % 2 == 0 ? c[0] / 2 : c[0] * 3 / 4;
      out = Then(out, Tone({{f, 1.0}, {2 * f, 0.3}}, 0.5, 6000, 0.01, 0.1, 2.5));
    }
  return out;
}

Samples Arpeggio() {
  Samples out;
  for (const auto& c : kCHORDS) {
    const double notes[3] = {2 * c[0], 2 * c[1], 2 * c[2]};
    for (int b = 0; b < 6; ++b) out = Then(out, Tone({{notes[b < 3 ? b : 5 - b], 1.0}}, 2.0 / 6, 4000, 0.005, 0.05, 6.0));
  }
  return out;
}

// The logo's sting: A, E and A an octave up struck in turn, ringing on.
Samples Sting() {
  Samples out(Count(5.0), 0.0);
  const double notes[3] = {440.0, 659.26, 880.0};
  for (int k = 0; k < 3; ++k) {
    const Samples bell = Tone({{notes[k], 1.0}, {2 * notes[k], 0.3}, {3 * notes[k], 0.1}},
                              5.0 - 0.4 * k, 6000, 0.005, 0.5, 0.9);
    const size_t at = Count(0.4 * k);
    for (size_t i = 0; i < bell.size() && at + i < out.size(); ++i) out[at + i] += bell[i];
  }
  return out;
}

// The title's pad: the music's four chords over five seconds, swelling in
// and fading out.
Samples TitlePad() {
  Samples out;
  for (const auto& c : kCHORDS)
    out = Then(out, Tone({{c[0], 0.34}, {c[1], 0.33}, {c[2], 0.33}, {c[0] / 2, 0.3}}, 1.25, 7000, 0.2, 0.2));
  const size_t n = out.size();
  for (size_t i = 0; i < n; ++i) out[i] *= std::sin(kPI * (double)i / (double)n);
  return out;
}

// The game's own cues: the file each is written to, its pitch and its shape:
// two notes of 100 ms rising from the pitch by an eighth of it, or falling
// to it from there, or one held note of 600 ms that wavers (a hum or a
// loop). Their notes lie from 1500 to 3100 Hz, at least 25 Hz from the menu
// cues' notes above, and each lasts longer than a footstep's burst.
struct GameCue {
  const char* szFile;
  double f;
  enum Shape { kRISE, kFALL, kHUM } shape;
};
const GameCue kGAME_CUES[] = {
    {"DoubleJumpBubble", 1520, GameCue::kRISE}, {"DirtJump", 1535, GameCue::kFALL},
    {"TubeSlide", 1580, GameCue::kHUM},         {"PsiBlastCharge", 1610, GameCue::kRISE},
    {"PsiBlast", 1640, GameCue::kFALL},         {"PsiBlastFull", 1670, GameCue::kRISE},
    {"PsiBlastCollide", 1700, GameCue::kFALL},  {"BalloonAppear", 1730, GameCue::kRISE},
    {"BalloonClimb", 1800, GameCue::kRISE},     {"BalloonBounce", 1830, GameCue::kFALL},
    {"BalloonPop", 1900, GameCue::kFALL},       {"InventoryLoop", 1870, GameCue::kHUM},
    {"MenuBubbleHum", 1920, GameCue::kHUM},     {"PsiBubbleHum", 1950, GameCue::kHUM},
    {"PsiBubbleRoll", 2010, GameCue::kHUM},     {"ChuteOpen", 2040, GameCue::kRISE},
    {"LedgeGrab", 2130, GameCue::kRISE},        {"CantileverSwing", 2160, GameCue::kFALL},
    {"LadderMount", 2190, GameCue::kRISE},      {"LedgeClimb", 2220, GameCue::kRISE},
    {"TightropeJump", 2250, GameCue::kFALL},    {"TKHoldingLoop", 2280, GameCue::kHUM},
    {"TKGrab", 2310, GameCue::kRISE},           {"TKThrow", 2390, GameCue::kFALL},
    {"FlowerOff", 2420, GameCue::kFALL},        {"SacredHall", 2450, GameCue::kHUM},
    {"MenuToggleBubble", 2480, GameCue::kRISE}, {"MeleeSwipe", 2510, GameCue::kFALL},
    {"ZTargetOn", 2540, GameCue::kRISE},        {"ZTargetOff", 2570, GameCue::kFALL},
    {"ZTargetSwitch", 2600, GameCue::kRISE},    {"Negative", 2630, GameCue::kFALL},
    {"MapZoomIn", 2660, GameCue::kRISE},        {"MapZoomOut", 2690, GameCue::kFALL},
    {"MapScroll", 2720, GameCue::kHUM},         {"Recenter", 2750, GameCue::kRISE},
    {"GoalAppear", 2060, GameCue::kRISE},       {"GoalSlide", 2790, GameCue::kHUM},
    {"GoalScratch", 1590, GameCue::kFALL},      {"JumpTakeoff", 2850, GameCue::kRISE},
};

Samples GameCueSound(const GameCue& c) {
  if (c.shape == GameCue::kHUM) {
    Samples out = Tone({{c.f, 1.0}}, 0.6, 6000, 0.02, 0.1);
    // A slow waver (6 Hz) tells a hum from a held menu note.
    for (size_t i = 0; i < out.size(); ++i) out[i] *= 0.75 + 0.25 * std::sin(2.0 * kPI * 6.0 * (double)i / kRATE);
    return out;
  }
  const double high = c.f * 1.125;
  const double first = c.shape == GameCue::kRISE ? c.f : high, second = c.shape == GameCue::kRISE ? high : c.f;
  return Then(Tone({{first, 1.0}}, 0.1, 8000, 0.004, 0.02), Tone({{second, 1.0}}, 0.1, 8000, 0.004, 0.05));
}

// A fire's crackle, two seconds that loop: a soft bed of high-passed noise
// whose level swells twice over the loop (so that its ends meet at the same
// level) under short bright pops at random moments.
Samples FireCrackle() {
  const size_t n = Count(2.0);
  Samples out(n, 0.0);
  Noise noise(11);
  double low = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double x = noise.Next();
    low += 0.2 * (x - low);
    const double swell = 0.8 + 0.2 * std::sin(2.0 * kPI * 2.0 * (double)i / (double)n);
    out[i] = 2500.0 * swell * (x - low);
  }
  Noise when(23);
  for (int k = 0; k < 40; ++k) {
    const size_t at = (size_t)((when.Next() + 1.0) * 0.5 * (double)(n - Count(0.03)));
    const double level = 6000.0 + 4000.0 * when.Next();
    for (size_t i = 0; i < Count(0.03); ++i)
      out[at + i] += level * noise.Next() * std::exp(-(double)i / (double)Count(0.006));
  }
  return out;
}

bool Write(const std::string& path, const Samples& s) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  bytes.reserve(s.size() * 2);
  for (double v : s) {
    const long x = std::lround(std::max(-32767.0, std::min(32767.0, v)));
    const uint16_t u = (uint16_t)(int16_t)x;
    bytes.push_back((uint8_t)(u & 0xFF));
    bytes.push_back((uint8_t)(u >> 8));
  }
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: mktones <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Samples pad = Pad(), bass = Bass(), arpeggio = Arpeggio();
  std::vector<std::pair<const char*, Samples>> sounds = {
      {"JournalUp", TwoNotes(1760.0, 2349.0)},
      {"JournalDown", TwoNotes(2349.0, 1760.0)},
      {"JournalTabs", Rustle()},
      {"MenuLetterToggle", Tone({{3136.0, 1.0}}, 0.06, 8000, 0.002, 0.03)},
      {"Popup", Then(Tone({{1397.0, 1.0}}, 0.08, 8000, 0.005, 0.02), Tone({{2093.0, 1.0}}, 0.12, 8000, 0.005, 0.06))},
      {"MusicStill", pad},
      {"MusicWalk", Mix({&pad, &bass})},
      {"MusicRun", Mix({&pad, &bass, &arpeggio})},
      {"twlogo", Sting()},
      {"intro", TitlePad()},
      {"FireLoop", FireCrackle()},
  };
  for (const GameCue& c : kGAME_CUES) sounds.push_back({c.szFile, GameCueSound(c)});
  for (const auto& s : sounds) {
    const std::string path = dir + "/" + s.first + ".pcm";
    if (!Write(path, s.second)) {
      fprintf(stderr, "mktones: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
