/*
 * Plays one track at a time from an event's sound and silence tracks. Loading clamps the track
 * values and repairs order numbers and chances, which the later picks rely on. StartObject decides
 * whether the event is seamless and plays a first pick; CycleObject is then called repeatedly to
 * follow playback and begin further passes. Where both kinds are handled together, a position
 * counts the sound tracks first, then the silence tracks. Timing and path are kept per
 * EVENTINSTANCE, but the last picks, order position and playing track belong to the event and are
 * shared by all its instances.
 */
#include "NonTW/IAUDEng/CSoundEvent.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NonTW/IAUDEng/CPath.h"
#include "NonTW/IAUDEng/CPlayer.h"
#include "NonTW/IAUDEng/CRPController.h"
#include "NonTW/IAUDEng/CSample.h"
#include "NonTW/IAUDEng/IAUDContentBank.h"
#include "NonTW/IAUDEng/IAUDFile.h"
#include "NonTW/IAUDEng/IAUDMath.h"
#include "NonTW/IAUDEng/IAUDScheduler.h"
#include "NonTW/IAUDEng/IAUDVoiceController.h"
#include "TWUtil/ByteOrder.h"

namespace {

// Tracks are moved as 32-bit words, so both sizes are multiples of 4: 182 words for a sound track,
// five for a silence track.
const uint32_t kEventSoundBytes = 728;
const uint32_t kEventSilenceBytes = 20;
const float kEventDegrees = 3.14159265358979f / 180.0f;

uint32_t EventNow() {
  IAUDScheduler* s = IAUDResourceManager::GetScheduler();
  // Without a scheduler time stands at 0, so elapsed times come out as 0 too.
  return s ? s->GetMilliseconds() : 0;
}

// 1 to n inclusive; n must be above 0.
uint32_t EventDraw(uint32_t n) { return 1u + (uint32_t)rand() % n; }

// Milliseconds of a length played at a rate, truncated; at most 0xFFFFFFFF.
uint32_t EventMsAt(uint32_t length, float rate) {
  // Written as a negated test so that a NaN rate is caught along with zero and negative ones.
  if (!(rate > 0.0f)) return 0;
  double ms = (double)length / (double)rate;
  // The cap comes before the cast, because converting a double too large for the integer is
  // undefined. A length of 1000 at rate 2.0 gives 500.
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)ms;
}

int32_t EventClampInt(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

}  // namespace

CSoundEvent::CSoundEvent(IAUDContentBank* bank) : IAUDContentObject(bank) {
  SetChunk(IAUDFourCC("LIST"), IAUDFourCC("snde"));
  ReseedRandom();
}

CSoundEvent::~CSoundEvent() {
  IAUDContentBank* bank = GetContentBank();
  if (bank && (int32_t)GetResourceIndex() >= 0) bank->NullOutSoundEvent(GetResourceIndex());
}

// Reseeds the C library's generator, which the whole process shares, from two draws and the
// current time. The product may wrap, which is harmless for a seed.
void CSoundEvent::ReseedRandom() {
  uint32_t r1 = (uint32_t)rand();
  uint32_t r2 = (uint32_t)rand();
  // Guards the division below against zero.
  if (r1 == 0) r1 = 337799;
  srand((r2 * EventNow()) / r1);
}

// Gives null for an index out of range, including the -1 that stands for no track.
SOUNDTRACK* CSoundEvent::GetSoundTrack(int32_t i) const {
  return i >= 0 && i < m_aSound.GetElementCount() ? m_aSound.GetElementMember(i) : nullptr;
}

SILENCETRACK* CSoundEvent::GetSilenceTrack(int32_t i) const {
  return i >= 0 && i < m_aSilence.GetElementCount() ? m_aSilence.GetElementMember(i) : nullptr;
}

bool CSoundEvent::AddSoundTrack(const SOUNDTRACK& track) {
  // The limit covers both lists together, because CheckOrderNumbersInRange keeps one flag for each
  // track in an array of kMaxTracks.
  if (NumTracks() >= kMaxTracks) return false;
  return m_aSound.AddElement(&track) >= 0;
}

bool CSoundEvent::AddSilenceTrack(const SILENCETRACK& track) {
  if (NumTracks() >= kMaxTracks) return false;
  return m_aSilence.AddElement(&track) >= 0;
}

// Turns a combined position into a reference callers can modify. With 3 sound tracks, position 4
// is silence track 1. The position must lie in 0 to NumTracks() - 1, as nothing checks it here.
uint32_t& CSoundEvent::ChanceAt(int32_t p) const {
  int32_t n = GetNumSoundTracks();
  return p < n ? m_aSound.GetElementMember(p)->dwChance : m_aSilence.GetElementMember(p - n)->dwChance;
}

uint32_t& CSoundEvent::OrderAt(int32_t p) const {
  int32_t n = GetNumSoundTracks();
  return p < n ? m_aSound.GetElementMember(p)->dwOrder : m_aSilence.GetElementMember(p - n)->dwOrder;
}

// ---------------------------------------------------------------- reading and writing

void CSoundEvent::ReadSoundTrack(const uint8_t* b, SOUNDTRACK* t) {
  // Treats the struct as a flat run of words, so SOUNDTRACK must stay 728 bytes of 32-bit fields
  // in file order.
  uint32_t* words = reinterpret_cast<uint32_t*>(t);
  // Every field is a 32-bit value: integers and floats alike go bit for bit.
  for (uint32_t i = 0; i < kEventSoundBytes / 4; ++i) words[i] = GetLE32(b + 4 * i);
}

void CSoundEvent::WriteSoundTrack(const SOUNDTRACK& t, uint8_t* b) {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&t);
  for (uint32_t i = 0; i < kEventSoundBytes / 4; ++i) PutLE32(b + 4 * i, words[i]);
}

void CSoundEvent::UnArchiveObjectDataChunk(void* file, RiffChunk& chunk) {
  IAUDContentObject::UnArchiveObjectDataChunk(file, chunk);
  if (chunk.dwChunkId == IAUDFourCC("info")) {
    uint32_t words[5];
    uint32_t n = ReadChunkLongs(file, chunk, words, 4);
    // A short chunk changes just the words it holds. The fifth is taken only from a chunk of
    // exactly 20 bytes, so a 16-byte one leaves kReRandomise as it was.
    for (uint32_t i = 0; i < n; ++i) m_adwInfo[i] = words[i];
    if (chunk.dwSize == 20 && ReadChunkLongs(file, chunk, words + 4, 1) == 1) m_adwInfo[kReRandomise] = words[4];
  } else if (chunk.dwChunkId == IAUDFourCC("sndt")) {
    uint8_t bytes[kEventSoundBytes];
    // The division drops a trailing partial record: 1500 bytes hold two tracks and 44 bytes that
    // are ignored.
    for (uint32_t i = 0; i < chunk.dwSize / kEventSoundBytes; ++i) {
      if (IAUDFileRead(bytes, kEventSoundBytes, 1, file) != 1) break;
      SOUNDTRACK t;
      ReadSoundTrack(bytes, &t);
      if (!AddSoundTrack(t)) break;
    }
  } else if (chunk.dwChunkId == IAUDFourCC("silt")) {
    for (uint32_t i = 0; i < chunk.dwSize / kEventSilenceBytes; ++i) {
      uint32_t w[5];
      if (IAUDFileReadLongs(w, 5, file) != 5) break;
      // The file order is order, chance, shortest, longest, random, the same as
      // ArchiveObjectDataChunks writes.
      SILENCETRACK t{w[0], w[1], w[2], w[3], w[4]};
      if (!AddSilenceTrack(t)) break;
    }
  }
}

void CSoundEvent::ProcessUnArchivedObject() {
  IAUDContentObject::ProcessUnArchivedObject();
  if (IAUDContentBank* bank = GetContentBank()) {
    if ((int32_t)GetResourceIndex() < 0)
      SetResourceIndex((uint32_t)bank->AddNewSoundEvent(this));
    else
      bank->AddSoundEvent(this, GetResourceIndex());
  }
  if (m_adwInfo[kPercentage] > 100) m_adwInfo[kPercentage] = 100;
  if (m_adwInfo[kRandomPlay] > 1) m_adwInfo[kRandomPlay] = 1;
  // A selection value with bits beyond the lowest two is dropped whole, not masked: 5 becomes 0,
  // not 1.
  if (m_adwInfo[kSelection] & ~3u) m_adwInfo[kSelection] = 0;
  for (int32_t i = 0; i < GetNumSoundTracks(); ++i) ClampSoundTrackParameters(i);
  for (int32_t i = 0; i < GetNumSilenceTracks(); ++i) ClampSilenceTrackParameters(i);
  CheckOrderNumbersInRange();
  // An index of -1 means no track is shielded from having its chance lowered.
  CheckChancesInRange(kSoundTrack, -1);
}

void CSoundEvent::ArchiveObjectDataChunks(void* file) {
  IAUDContentObject::ArchiveObjectDataChunks(file);
  uint8_t info[20];
  // All five words are written, even when the event was loaded from a chunk with four.
  for (int i = 0; i < 5; ++i) PutLE32(info + 4 * i, m_adwInfo[i]);
  WriteObjectData(file, IAUDFourCC("info"), info, 20);
  std::vector<uint8_t> bytes((size_t)GetNumSoundTracks() * kEventSoundBytes);
  for (int32_t i = 0; i < GetNumSoundTracks(); ++i) WriteSoundTrack(*GetSoundTrack(i), &bytes[(size_t)i * kEventSoundBytes]);
  WriteObjectData(file, IAUDFourCC("sndt"), bytes.data(), (uint32_t)bytes.size());
  bytes.assign((size_t)GetNumSilenceTracks() * kEventSilenceBytes, 0);
  for (int32_t i = 0; i < GetNumSilenceTracks(); ++i) {
    const SILENCETRACK* t = GetSilenceTrack(i);
    const uint32_t w[5] = {t->dwOrder, t->dwChance, t->dwMinDuration, t->dwMaxDuration, t->dwRandom};
    for (int k = 0; k < 5; ++k) PutLE32(&bytes[(size_t)i * kEventSilenceBytes + 4 * k], w[k]);
  }
  WriteObjectData(file, IAUDFourCC("silt"), bytes.data(), (uint32_t)bytes.size());
}

// ---------------------------------------------------------------- load rules

void CSoundEvent::ClampMinRange(float& min, float& max, float low, float high) {
  min = min < low ? low : (min > high ? high : min);
  if (max < min) max = min;
}

// The reverse case: the maximum is clamped and the minimum gives way.
void CSoundEvent::ClampMaxRange(float& min, float& max, float low, float high) {
  max = max < low ? low : (max > high ? high : max);
  if (min > max) min = max;
}

// Both ends are clamped, and if they cross the minimum gives way: 0.9 and 0.4 become 0.4 and 0.4.
void CSoundEvent::ClampMinMaxRange(float& min, float& max, float low, float high) {
  min = min < low ? low : (min > high ? high : min);
  max = max < low ? low : (max > high ? high : max);
  if (min > max) min = max;
}

void CSoundEvent::ClampSoundTrackParameters(int32_t index) {
  SOUNDTRACK* t = GetSoundTrack(index);
  if (!t) return;
  // Angles are clamped, not wrapped, so 370 becomes 360 and not 10.
  t->nAzimuth = EventClampInt(t->nAzimuth, 0, 360);
  t->nElevation = EventClampInt(t->nElevation, -90, 90);
  t->nThird = EventClampInt(t->nThird, 0, 360);
  ClampMinMaxRange(t->aflLevel[0], t->aflLevel[1], 0.0f, 1.0f);
  // The floor of 0.01 keeps the pitch above zero; EventMsAt divides by it and gives 0 for a rate
  // that is not positive.
  ClampMinMaxRange(t->aflPitch[0], t->aflPitch[1], 0.01f, 2.0f);
  ClampMinMaxRange(t->aflDirect[0], t->aflDirect[1], 0.0f, 1.0f);
  ClampMinMaxRange(t->aflDirectHF[0], t->aflDirectHF[1], 0.0f, 1.0f);
  for (int s = 0; s < 32; ++s) {
    ClampMinMaxRange(t->aflSendMin[s], t->aflSendMax[s], 0.0f, 1.0f);
    ClampMinMaxRange(t->aflSendHFMin[s], t->aflSendHFMax[s], 0.0f, 1.0f);
  }
  // Six bits are in use, one for each pair of ranges drawn in PlaySoundEventSound. A larger value
  // turns them all on.
  if (t->dwRandomFlags > 63) t->dwRandomFlags = 63;
}

void CSoundEvent::ClampSilenceTrackParameters(int32_t index) {
  SILENCETRACK* t = GetSilenceTrack(index);
  if (!t) return;
  // GetRandomLevel subtracts the shorter from the longer as unsigned values, so they must not be
  // crossed.
  if (t->dwMinDuration > t->dwMaxDuration) t->dwMinDuration = t->dwMaxDuration;
  if (t->dwRandom > 1) t->dwRandom = 0;
}

// Makes the order numbers a permutation of 1..N keeping those in place.
void CSoundEvent::CheckOrderNumbersInRange() {
  int32_t nSound = GetNumSoundTracks(), n = NumTracks();
  bool done[kMaxTracks] = {};
  // Takes the numbers in turn. A track already holding the number keeps it; a missing number goes
  // to the open track with the lowest order. Orders 5, 2, 2 become 3, 1, 2: nobody has 1, so the
  // second track takes it, the third keeps 2, and the first gets 3.
  for (uint32_t number = 1; number <= (uint32_t)n; ++number) {
    int32_t found = -1;
    for (int32_t p = 0; p < n && found < 0; ++p)
      if (!done[p] && OrderAt(p) == number) found = p;
    if (found >= 0) {
      done[found] = true;
      continue;
    }
    // The search starts from the first open sound track, or failing that the last open silence
    // track. The comparison further down is strict, so this starting track wins a tie.
    int32_t candidate = -1;
    for (int32_t p = 0; p < nSound && candidate < 0; ++p)
      if (!done[p]) candidate = p;
    for (int32_t p = n - 1; p >= nSound && candidate < 0; --p)
      if (!done[p]) candidate = p;
    if (candidate < 0) break;
    for (int32_t p = 0; p < n; ++p)
      if (!done[p] && OrderAt(p) < OrderAt(candidate)) candidate = p;
    OrderAt(candidate) = number;
    done[candidate] = true;
  }
}

void CSoundEvent::CheckChancesInRange(int32_t kind, int32_t excluded) {
  int32_t n = NumTracks();
  if (n <= 0) return;
  // The excluded index counts within its own kind and is turned into a combined position here.
  int32_t skip = excluded < 0 ? -1 : (kind == kSoundTrack ? excluded : GetNumSoundTracks() + excluded);
  if (m_adwInfo[kEqualChances]) {
    // The remainder goes to the first tracks, so the sum is exactly 100: three tracks get 34, 33
    // and 33.
    for (int32_t p = 0; p < n; ++p) ChanceAt(p) = 100u / (uint32_t)n + ((uint32_t)p < 100u % (uint32_t)n ? 1 : 0);
    return;
  }
  uint64_t sum = 0;
  for (int32_t p = 0; p < n; ++p) sum += ChanceAt(p);
  // A sum below 100 is left alone; in a plain random draw the gap is the chance that nothing
  // plays.
  if (sum <= 100) return;
  // A single point too many is taken from one track. The rotor persists between calls, so repeated
  // small edits do not all fall on the same track.
  if (sum == 101) {
    for (int32_t tries = 0; tries < n; ++tries) {
      int32_t p = (int32_t)(m_dwRotor % (uint32_t)n);
      ++m_dwRotor;
      if (p == skip) continue;
      if (ChanceAt(p) > 0) {
        --ChanceAt(p);
        return;
      }
    }
    return;
  }
  // Sweeps take one point from every track that still has one, sound tracks
  // first, until the excess is used up. They are worked out at once, not a
  // point at a time, since a damaged bank may carry chances near 2^32: after
  // k whole sweeps the tracks have given sum(min(chance, k)), so find the
  // largest k whose total stays within the excess, then let the last,
  // partial sweep take the rest in track order.
  const uint64_t excess = sum - 100;
  // Chances 60, 50 and 10 have an excess of 20. Six sweeps take 18 and seven would take 21, so lo
  // ends at 6 with 2 left over, and the result is 53, 43 and 4.
  auto takenBy = [&](uint64_t sweeps) {
    uint64_t taken = 0;
    for (int32_t p = 0; p < n; ++p)
      if (p != skip) taken += std::min<uint64_t>(ChanceAt(p), sweeps);
    return taken;
  };
  uint64_t most = 0;
  for (int32_t p = 0; p < n; ++p)
    if (p != skip) most = std::max<uint64_t>(most, ChanceAt(p));
  uint64_t lo = 0, hi = most;  // takenBy(lo) <= excess always holds
  while (lo < hi) {
    // The midpoint rounds up; rounded down, it would equal lo when hi is lo + 1 and the loop would
    // not end.
    uint64_t mid = lo + (hi - lo + 1) / 2;
    if (takenBy(mid) <= excess)
      lo = mid;
    else
      hi = mid - 1;
  }
  uint64_t left = excess - takenBy(lo);
  for (int32_t p = 0; p < n; ++p) {
    if (p == skip) continue;
    uint32_t& chance = ChanceAt(p);
    // Every track gives up to lo points, then the first ones with something left give one more. If
    // the excluded track alone is above 100, the others drop to 0 and the sum stays above 100.
    chance = chance > lo ? chance - (uint32_t)lo : 0u;
    if (chance > 0 && left > 0) {
      --chance;
      --left;
    }
  }
}

// ---------------------------------------------------------------- drawing

float CSoundEvent::GetRandomLevel(float min, float max, bool random) {
  // Equal ends return without using up a random number. When the random flag is off, the result is
  // still drawn, but only as one end or the other.
  if (min == max) return min;
  if (random) return min + (max - min) * (float)((double)rand() / 2147483648.0);
  return (rand() & 1) ? max : min;
}

uint32_t CSoundEvent::GetRandomLevel(uint32_t min, uint32_t max, bool random) {
  if (random) {
    uint32_t span = max - min + 1;
    // Both ends can come up: 200 to 300 has a span of 101. The full 32-bit range wraps the span to
    // 0, and the test avoids a modulo by zero.
    return span ? min + (uint32_t)rand() % span : min + (uint32_t)rand();
  }
  return (rand() & 1) ? max : min;
}

// ---------------------------------------------------------------- playing

uint32_t CSoundEvent::KindSum(int32_t kind) const {
  uint32_t sum = 0;
  int32_t count = kind == kSoundTrack ? GetNumSoundTracks() : GetNumSilenceTracks();
  for (int32_t i = 0; i < count; ++i)
    sum += kind == kSoundTrack ? GetSoundTrack(i)->dwChance : GetSilenceTrack(i)->dwChance;
  return sum;
}

int32_t CSoundEvent::PickFromKind(int32_t kind, int32_t except, uint32_t r) const {
  int32_t count = kind == kSoundTrack ? GetNumSoundTracks() : GetNumSilenceTracks();
  uint32_t running = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (i == except) continue;
    running += kind == kSoundTrack ? GetSoundTrack(i)->dwChance : GetSilenceTrack(i)->dwChance;
    // Walks the running sum until it reaches r. Chances 20, 30 and 50 with r = 25 pick index 1. As
    // r starts at 1, a track with chance 0 is not picked. When a track is excepted, r must be
    // drawn from the sum without it.
    if (running >= r) return i;
  }
  return -1;
}

void CSoundEvent::PlayPicked(CPlayer* player, void* voice, int32_t kind, int32_t index, EVENTINSTANCE* instance,
                             int32_t loops, bool start) {
  // The last track of each kind is recorded after playing, for the next pick to alternate or avoid
  // a repeat. It is recorded even when the track's sample is missing.
  PlaySoundEventSound(player, voice, kind, index, instance, loops, start);
  if (kind == kSoundTrack)
    m_nLastSound = index;
  else
    m_nLastSilence = index;
  m_nLastKind = kind;
}

int32_t CSoundEvent::PlaySoundEvent(CPlayer* player, void* voice, EVENTINSTANCE* instance, int32_t loops, bool start) {
  int32_t nSound = GetNumSoundTracks(), nSilence = GetNumSilenceTracks(), n = nSound + nSilence;
  // Returns 0 once a track is picked and -1 when the draw leaves nothing to play; on -1 the last
  // picks stay as they were.
  if (n == 0) return -1;
  int32_t kind = -1, index = -1;
  // Bit 1 avoids repeating the last track and bit 2 alternates between sounds and silences. With
  // both set, the first branch below needs an earlier pick of the other kind; until there is one,
  // plain alternation applies.
  uint32_t flags = m_adwInfo[kSelection];
  if (!m_adwInfo[kRandomPlay]) {
    for (int32_t i = 0; i < nSound && index < 0; ++i)
      if (GetSoundTrack(i)->dwOrder == m_dwOrderPosition + 1) kind = kSoundTrack, index = i;
    for (int32_t i = 0; i < nSilence && index < 0; ++i)
      if (GetSilenceTrack(i)->dwOrder == m_dwOrderPosition + 1) kind = kSilenceTrack, index = i;
    // The position counts from 0 while order numbers start at 1. It wraps after the last track, so
    // passes go round the list.
    if (++m_dwOrderPosition >= (uint32_t)n) m_dwOrderPosition = 0;
  } else if (flags == 3 && ((m_nLastKind == kSoundTrack && m_nLastSilence >= 0) ||
                            (m_nLastKind == kSilenceTrack && m_nLastSound >= 0))) {
    // Alternate without repeating the other kind's last track.
    int32_t other = 1 - m_nLastKind;
    int32_t last = other == kSoundTrack ? m_nLastSound : m_nLastSilence;
    uint32_t sum = KindSum(other);
    // With no chance in the other kind there is nothing to switch to, and EventDraw must not be
    // given 0.
    if ((int32_t)sum <= 0) return -1;
    uint32_t lastChance = other == kSoundTrack ? (GetSoundTrack(last) ? GetSoundTrack(last)->dwChance : 0)
                                               : (GetSilenceTrack(last) ? GetSilenceTrack(last)->dwChance : 0);
    kind = other;
    // If the last track holds all of its kind's chance, a repeat is the only option, and drawing
    // would mean a range of 0.
    if (lastChance == sum)
      index = last;
    else
      index = PickFromKind(other, last, EventDraw(sum - lastChance));
  } else if (flags & 2) {
    // The draw runs over the other kind's own sum, so its chances act as shares and need not reach
    // 100.
    int32_t other = 1 - m_nLastKind;
    uint32_t sum = KindSum(other);
    if ((int32_t)sum <= 0) return -1;
    kind = other;
    index = PickFromKind(other, -1, EventDraw(sum));
  } else if ((flags & 1) && (m_nLastKind == kSoundTrack ? m_nLastSound : m_nLastSilence) >= 0 &&
             (m_nLastKind == kSoundTrack ? m_nLastSound < nSound : m_nLastSilence < nSilence)) {
    int32_t lastKind = m_nLastKind;
    int32_t last = lastKind == kSoundTrack ? m_nLastSound : m_nLastSilence;
    uint32_t total = KindSum(kSoundTrack) + KindSum(kSilenceTrack);
    uint32_t c = lastKind == kSoundTrack ? GetSoundTrack(last)->dwChance : GetSilenceTrack(last)->dwChance;
    if (total == c) {
      // When no other track has any chance, the last one may repeat, but only with its own chance:
      // at 70 it plays in about 70 draws of 100.
      if (EventDraw(100) > c) return -1;
      kind = lastKind;
      index = last;
    } else {
      // Keeps the range of the next draw above 0.
      if (c >= 100) return -1;
      // The range is 100 - c, not total - c, so a total below 100 can still yield nothing. With
      // chances 50 (the last one), 30 and 10, draws 41 to 50 play no track.
      uint32_t r = EventDraw(100 - c);
      uint32_t running = 0;
      for (int32_t i = 0; i < nSound && index < 0; ++i) {
        if (lastKind == kSoundTrack && i == last) continue;
        running += GetSoundTrack(i)->dwChance;
        if (running >= r) kind = kSoundTrack, index = i;
      }
      // The running sum carries on from the sound tracks, so both kinds share one scale.
      for (int32_t i = 0; i < nSilence && index < 0; ++i) {
        if (lastKind == kSilenceTrack && i == last) continue;
        running += GetSilenceTrack(i)->dwChance;
        if (running >= r) kind = kSilenceTrack, index = i;
      }
    }
  } else {
    // If the chances add up to less than 100, draws above their sum leave index at -1.
    uint32_t r = EventDraw(100);
    uint32_t running = 0;
    for (int32_t p = 0; p < n && index < 0; ++p) {
      running += ChanceAt(p);
      if (running >= r) {
        kind = p < nSound ? kSoundTrack : kSilenceTrack;
        index = p < nSound ? p : p - nSound;
      }
    }
  }
  if (index < 0) return -1;
  PlayPicked(player, voice, kind, index, instance, loops, start);
  return 0;
}

// With start false no sample is attached and no voice started; the levels, pitch and placement are
// drawn again for the track already running.
void CSoundEvent::PlaySoundEventSound(CPlayer* player, void* voice, int32_t kind, int32_t index,
                                      EVENTINSTANCE* instance, int32_t loops, bool start) {
  IAUDVoiceController* vc = GetVoiceController();
  EVENTINSTANCE scratch{-1, 0, 0, 0};
  // A null instance is replaced by a local one, so the code below can write freely; its values are
  // lost on return.
  EVENTINSTANCE* inst = instance ? instance : &scratch;
  long track = inst->nVoiceTrack;
  // Only a seamless event passes the loop count to the voice. Otherwise the track plays once and
  // CycleObject picks the next.
  unsigned long voiceLoops = m_bSeamless ? (unsigned long)(long)loops : 0;
  IAUDVector zero{0.0f, 0.0f, 0.0f};
  if (kind == kSilenceTrack) {
    const SILENCETRACK* t = GetSilenceTrack(index);
    if (!t) return;
    m_nPlayingKind = kSilenceTrack;
    m_nPlayingIndex = index;
    // Clears what an earlier sound track left, or CycleObject would keep moving this silence along
    // the old path.
    inst->nPath = -1;
    inst->dwDuration = 0;
    inst->dwStart = 0;
    uint32_t ms = GetRandomLevel(t->dwMinDuration, t->dwMaxDuration, t->dwRandom != 0);
    if (vc) {
      IAUDVector offset = zero;
      vc->SetTrackPositionPath(track, &zero, &offset, voice);
      vc->PlayTrackSilence(track, voice, ms);
    }
    return;
  }
  const SOUNDTRACK* t = GetSoundTrack(index);
  if (!t) return;
  m_nPlayingKind = kSoundTrack;
  // Set before the sample is looked up, so GetPlayingTrack reports the pick even when there is
  // nothing to play.
  m_nPlayingIndex = index;
  CSample* sample = GetSample(t->dwSample);
  if (!vc || !sample) return;
  uint32_t flags = t->dwRandomFlags;
  if (start) vc->AttachSample(track, t->dwSample, voice);
  vc->SetTrackLevel(track, GetRandomLevel(t->aflLevel[0], t->aflLevel[1], flags & 1), voice);
  float pitch = GetRandomLevel(t->aflPitch[0], t->aflPitch[1], (flags & 2) != 0);
  vc->SetTrackPitch(track, pitch, voice);
  vc->SetTrackMode(track, 0, voice);
  inst->nPath = t->nPath;
  inst->dwDuration = 0;
  IAUDVector offset = zero;
  if (inst->nPath >= 0) {
    IAUDContentBank* bank = GetContentBank();
    CPath* path = bank ? bank->GetPath((uint32_t)inst->nPath) : nullptr;
    if (!path || path->getNbKnots() <= 0)
      inst->nPath = -1;
    else
      path->GetPathPosition(0, 1000, &offset);
  }
  // The controller and player pitch are multiplied in only to find how long the track lasts; the
  // voice was given the track's own pitch above. A length of 3000 at pitch 1.5 with a player pitch
  // of 0.5 runs at 0.75 and lasts 4000 ms.
  float effective = pitch;
  if (player) {
    CRPController* rpc = nullptr;
    player->GetRPC(&rpc);
    if (rpc) {
      float level = 0.0f;
      player->GetRPCLevel(&level);
      effective *= rpc->GetParameterValue(CRPController::kPitch, level);
    }
    float playerPitch = 1.0f;
    player->GetPitch(&playerPitch);
    effective *= playerPitch;
  }
  inst->dwDuration = EventMsAt(sample->GetSampleInfo()->dwDuration, effective);
  IAUDVector position{t->aflPosition[0], t->aflPosition[1], t->aflPosition[2]};
  vc->SetTrackPositionPath(track, &position, &offset, voice);
  IAUDVector velocity{t->aflVelocity[0], t->aflVelocity[1], t->aflVelocity[2]};
  vc->SetTrackVelocity(track, velocity, voice);
  IAUDVector front, top;
  // The angles are stored in degrees and converted to radians here. Only the front vector is
  // passed on.
  IAUDcreateorientation((float)t->nElevation * kEventDegrees, (float)t->nAzimuth * kEventDegrees, 0.0f, front, top);
  vc->SetTrackOrientation(track, front, voice);
  vc->SetTrackDirectLevel(track, GetRandomLevel(t->aflDirect[0], t->aflDirect[1], (flags & 4) != 0), voice);
  vc->SetTrackDirectHFLevel(track, GetRandomLevel(t->aflDirectHF[0], t->aflDirectHF[1], (flags & 8) != 0), voice);
  uint32_t mask = 0;
  for (long s = 0; s < 32; ++s) {
    // One bit for each active send: sends 0 and 3 give 9. Levels are set for all 32, active or
    // not.
    if (t->adwSendActive[s]) mask |= 1u << s;
    vc->SetTrackSendLevel(track, s, GetRandomLevel(t->aflSendMin[s], t->aflSendMax[s], (flags & 16) != 0), voice);
    vc->SetTrackSendHFLevel(track, s, GetRandomLevel(t->aflSendHFMin[s], t->aflSendHFMax[s], (flags & 32) != 0),
                            voice);
  }
  vc->SetTrackActiveSends(track, mask, voice);
  // Starting comes last, so the voice has its settings before it begins.
  if (start) vc->PlayVoiceTrack(track, voice, voiceLoops);
}

void CSoundEvent::ComputeSeamless() {
  // Seamless looping suits just a lone sound track that is certain to play; with a random chance
  // other than 100, a pass could pick nothing and the voice must not loop by itself.
  m_bSeamless = GetNumSoundTracks() == 1 && GetNumSilenceTracks() == 0 &&
                (!m_adwInfo[kRandomPlay] || GetSoundTrack(0)->dwChance == 100);
}

void CSoundEvent::InitObject(void** ppInstance) {
  if (!ppInstance) return;
  void* p = calloc(1, sizeof(EVENTINSTANCE));
  // The caller's pointer is untouched if the allocation fails. The zeroed block is freed by
  // ReleaseObject.
  if (p) *ppInstance = p;
}

void CSoundEvent::ReleaseObject(void* instance) { free(instance); }

void CSoundEvent::StartObject(void* voice, IAUDContentMarker*, void* instance, uint32_t loops, CPlayer* player) {
  // Must come before the first play, which uses the seamless flag to choose the voice's loop
  // count.
  ComputeSeamless();
  EVENTINSTANCE* inst = static_cast<EVENTINSTANCE*>(instance);
  PlaySoundEvent(player, voice, inst, (int32_t)loops, true);
  // Set after playing, because a silence track resets dwStart to 0.
  if (inst) inst->dwStart = EventNow();
}

// Returns 0 when playback is over, 1 when it goes on or waits, and 2 when a new pass began. Each
// return of 0 also clears the playing track.
int32_t CSoundEvent::CycleObject(void* voice, int32_t* loops, void* instance, CPlayer* player) {
  EVENTINSTANCE scratch{-1, 0, 0, 0};
  EVENTINSTANCE* inst = instance ? static_cast<EVENTINSTANCE*>(instance) : &scratch;
  IAUDVoiceController* vc = GetVoiceController();
  long owner = loops ? (long)*loops : 0;
  bool playing = vc && vc->IsTrackPlaying(inst->nVoiceTrack, voice, loops ? &owner : nullptr);
  int32_t count = loops ? *loops : 0;
  uint32_t now = EventNow();
  int32_t result = 1;
  // A seamless voice does not stop between passes, so the end of a pass is told from the elapsed
  // time.
  if (playing && m_bSeamless && count != 0) {
    // Unsigned subtraction survives the clock wrapping: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (now - inst->dwStart > inst->dwDuration) {
      if (player && !player->ProcessContentMarker()) {
        m_nPlayingIndex = -1;
        m_nPlayingKind = 0;
        return 0;
      }
      if (player) player->ResetAllTimeCode();
      // Only positive counts run down, so a negative count repeats without end.
      if (loops && *loops > 0) --*loops;
      // The voice keeps running, hence start is false: new values are applied without a break in
      // the sound.
      if (m_adwInfo[kReRandomise]) PlaySoundEvent(player, voice, inst, loops ? *loops : 0, false);
      inst->dwStart = now;
      result = 2;
    }
  } else if (!playing && !m_bSeamless && count != 0) {
    if (player && !player->ProcessContentMarker()) {
      m_nPlayingIndex = -1;
      m_nPlayingKind = 0;
      return 0;
    }
    if (player) player->ResetAllTimeCode();
    PlaySoundEvent(player, voice, inst, count, true);
    if (loops && *loops > 0) --*loops;
    inst->dwStart = now;
    result = 2;
  } else if (!playing) {
    m_nPlayingIndex = -1;
    m_nPlayingKind = 0;
    return 0;
  }
  if (player) {
    if (player->IsCycleUpdateTime() && inst->nPath >= 0 && vc) {
      IAUDContentBank* bank = GetContentBank();
      if (CPath* path = bank ? bank->GetPath((uint32_t)inst->nPath) : nullptr) {
        uint32_t elapsed = now - inst->dwStart;
        // Holds the offset at the end of the path if the track outlasts its computed duration.
        if (elapsed > inst->dwDuration) elapsed = inst->dwDuration;
        IAUDVector offset{0.0f, 0.0f, 0.0f};
        path->GetPathPosition(elapsed, inst->dwDuration, &offset);
        vc->SetTrackPositionPath(inst->nVoiceTrack, nullptr, &offset, voice);
      }
    }
    player->ProcessRealTimeCode();
    // Metric clocks can end playback too, even in a call that has just begun a new pass.
    if (!ProcessMetricClocks(player)) {
      m_nPlayingIndex = -1;
      m_nPlayingKind = 0;
      return 0;
    }
  }
  return result;
}

bool CSoundEvent::StopObject(void*, void*) {
  // Only the record of the playing track is cleared; the voice is not touched here.
  m_nPlayingIndex = -1;
  m_nPlayingKind = 0;
  return true;
}

void CSoundEvent::GetPlayingTrack(int32_t* kind, int32_t* index) const {
  if (kind) *kind = m_nPlayingKind;
  if (index) *index = m_nPlayingIndex;
}

void CSoundEvent::GetMinMaxDuration(uint32_t* pMin, uint32_t* pMax) {
  uint32_t lo = 0xFFFFFFFFu, hi = 0;
  // In random play, chances adding up to less than 100 mean that nothing may play, so the shortest
  // duration is 0.
  if (m_adwInfo[kRandomPlay] && KindSum(kSoundTrack) + KindSum(kSilenceTrack) < 100) lo = 0;
  for (int32_t i = 0; i < GetNumSoundTracks(); ++i) {
    const SOUNDTRACK* t = GetSoundTrack(i);
    CSample* sample = GetSample(t->dwSample);
    if (!sample) continue;
    uint32_t length = sample->GetSampleInfo()->dwDuration;
    // The highest pitch gives the shortest time: a length of 1000 with pitch 0.5 to 2.0 lasts 500
    // to 2000 ms. Controller and player pitch are not included.
    uint32_t shortest = EventMsAt(length, t->aflPitch[1]);
    uint32_t longest = EventMsAt(length, t->aflPitch[0]);
    if (shortest < lo) lo = shortest;
    if (longest > hi) hi = longest;
  }
  for (int32_t i = 0; i < GetNumSilenceTracks(); ++i) {
    const SILENCETRACK* t = GetSilenceTrack(i);
    if (t->dwMinDuration < lo) lo = t->dwMinDuration;
    if (t->dwMaxDuration > hi) hi = t->dwMaxDuration;
  }
  // With no silence tracks and no sound track whose sample was found, both results are 0.
  if (lo == 0xFFFFFFFFu) lo = 0;
  if (pMin) *pMin = lo;
  if (pMax) *pMax = hi;
}
