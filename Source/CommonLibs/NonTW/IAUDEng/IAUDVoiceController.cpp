/*
 * Hands out sets of driver tracks as voices and mixes track, voice, curve and group settings into
 * the values the render driver gets. GetVoiceHandle reserves the tracks; the setters store the
 * caller's own value and send the mixed one, so that a later change to either part can be worked
 * out from what is stored. The play calls note an expected end on the scheduler's clock, and
 * IsTrackPlaying judges by it, asking the driver only near or after that end. Pauses and pitch
 * changes therefore have to move the noted end along with the sound.
 */
#include "NonTW/IAUDEng/IAUDVoiceController.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "NonTW/AudioDrv/AudioIAUD.h"
#include "NonTW/IAUDEng/CGroup.h"
#include "NonTW/IAUDEng/CRPController.h"
#include "NonTW/IAUDEng/CSample.h"
#include "NonTW/IAUDEng/IAUDContentObject.h"
#include "NonTW/IAUDEng/IAUDMath.h"
#include "NonTW/IAUDEng/IAUDSampleBank.h"
#include "NonTW/IAUDEng/IAUDScheduler.h"

// The state of one open voice, whose address is the handle. The block is allocated longer than the
// struct so that alTracks can hold the driver track of each local track. Levels are kept as linear
// factors. The curves, group and content are borrowed: closing the voice frees this block alone.
struct IAUDVoiceController::SVoice {
  uint32_t dwNumTracks;
  float flLevel;
  IAUDVector vPosition, vFront, vTop, vVelocity;
  uint32_t dwMode;
  float flPitch;
  uint32_t dwBlocked;
  CRPController* pCurves;
  float flCurveInput;
  uint32_t dwPaused;
  float flDirect;
  float flDirectHF;
  float aflSend[4];
  float aflSendHF[4];
  EAX40ACTIVEFXSLOTS activeSlots;
  CGroup* pGroup;
  IAUDContentObject* pContent;
  int32_t alTracks[1];  // dwNumTracks entries
};

namespace {

// Runs the body inside the render interface's exclusive mode (it nests).
struct VoiceExclusive {
  explicit VoiceExclusive(IAUDRenderInterface* ri) : m_ri(ri) {
    if (m_ri) m_ri->BeginExclusiveMode();
  }
  ~VoiceExclusive() {
    if (m_ri) m_ri->EndExclusiveMode();
  }
  IAUDRenderInterface* m_ri;
};

// Reads one factor from the voice's curves; a missing controller or an inactive curve gives 1.0,
// which leaves a product unchanged. As used here, id 0 is the level, 1 the pitch, 2 and 3 the
// direct and direct HF levels, 4 to 35 the sends 0 to 31, and 36 to 67 their HF levels.
float VoiceCurve(const CRPController* curves, float input, uint32_t id) {
  if (!curves || !curves->GetActive(id)) return 1.0f;
  return curves->GetParameterValue(id, input);
}

// Timing pitch: clamped to [0.01, 2.0] so that it never truncates to 0.
uint64_t VoiceTimingPitch(float pitch) {
  // The negated test also turns a NaN into 0.01. The result has 14 fraction bits: 1.0 gives 16384,
  // 2.0 gives 32768 and 0.01 gives 163, so the divisions in PassLength and RescaleEndTime cannot
  // meet a zero.
  if (!(pitch >= 0.01f)) pitch = 0.01f;
  if (pitch > 2.0f) pitch = 2.0f;
  uint64_t q = (uint64_t)(pitch * 16384.0f);
  return q ? q : 1;
}

IAUDVector VoiceAdd(const IAUDVector& a, const IAUDVector& b) { return IAUDVector{a.x + b.x, a.y + b.y, a.z + b.z}; }

// Turns a vector given relative to the voice's front and top into world axes. The parameter is a
// copy, so the caller's vector stays as it was.
IAUDVector VoiceRotate(IAUDVector front, IAUDVector top, IAUDVector v) {
  float m[3][3];
  IAUDcreatematrix(front, top, m);
  IAUDmatrixvector(v, m);
  return v;
}

}  // namespace

long IAUDVoiceController::LinearToMillibels(float linear) {
  if (!(linear > 0.0f)) return -10000;
  return (long)(2000.0 * std::log10((double)linear));
}

// Looks the handle up before reading through it. A voice keeps only the direct and send levels of
// its EAX properties, so the other fields of eaxSource and eaxSends come back as 0.
bool IAUDVoiceController::GetVoiceData(void* handle, SVoiceData* out) const {
  if (!out || !IsHandleValid(handle)) return false;
  const SVoice* v = static_cast<const SVoice*>(handle);
  memset(out, 0, sizeof(*out));
  out->dwNumTracks = v->dwNumTracks;
  out->flLevel = v->flLevel;
  out->flPitch = v->flPitch;
  out->dwMode = v->dwMode;
  out->vPosition = v->vPosition;
  out->vVelocity = v->vVelocity;
  out->vFront = v->vFront;
  out->vTop = v->vTop;
  out->pCurves = v->pCurves;
  out->flCurveInput = v->flCurveInput;
  out->pGroup = v->pGroup;
  out->pContent = v->pContent;
  out->eaxSource.lDirect = (int32_t)LinearToMillibels(v->flDirect);
  out->eaxSource.lDirectHF = (int32_t)LinearToMillibels(v->flDirectHF);
  for (int s = 0; s < 4; ++s) {
    out->eaxSends[s].lSend = (int32_t)LinearToMillibels(v->aflSend[s]);
    out->eaxSends[s].lSendHF = (int32_t)LinearToMillibels(v->aflSendHF[s]);
  }
  out->eaxActiveSlots = v->activeSlots;
  return true;
}

// The inverse of LinearToMillibels: the factor is ln(10) / 2000, so -602 gives about 0.5. -10000
// gives about 0.00001, not 0.
float IAUDVoiceController::MillibelsToLinear(long millibels) { return std::exp((float)millibels * 0.0011513f); }

// Registers for the stream refills first, then gives the 256 track records their defaults and
// overwrites each with the driver's own state. The null handle makes ResetTrackState take t as a
// driver track.
IAUDVoiceController::IAUDVoiceController() {
  g_pStreamTracks = this;
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri) return;
  long total = ri->GetTotalTrackCount();
  // The track arrays and the in-use bits cover 256 tracks, so a larger driver count is cut to
  // that.
  m_dwTotalTracks = total < 0 ? 0u : total > 256 ? 256u : (uint32_t)total;
  for (long t = 0; t < 256; ++t) {
    ResetTrackState(t, nullptr);
    ri->GetTrackState(t, &m_aState[t]);
  }
  m_nFreeTracks = (int32_t)m_dwTotalTracks;
}

IAUDVoiceController::~IAUDVoiceController() {
  // Withdraws only its own registration; a controller made later may already have replaced it.
  if (g_pStreamTracks == this) g_pStreamTracks = nullptr;
  for (uint32_t i = 0; i < m_dwOpenHandles; ++i) std::free(m_apHandles[i]);
}

uint32_t IAUDVoiceController::Now() const { return m_pScheduler ? m_pScheduler->GetMilliseconds() : 0; }

// Turns a voice's local track number into the driver's. Without a voice the number already is the
// driver's and only has to lie in 0 to 255. On false the output is left unwritten, so callers must
// not use it.
bool IAUDVoiceController::MapTrack(long local, const SVoice* voice, long* track) const {
  if (voice) {
    if (local < 0 || (uint32_t)local >= voice->dwNumTracks) return false;
    *track = voice->alTracks[local];
    return true;
  }
  if (local < 0 || local > 255) return false;
  *track = local;
  return true;
}

bool IAUDVoiceController::TrackVoicePaused(long track, const SVoice* voice) const {
  if (voice) return voice->dwPaused != 0;
  // Asked by driver track (the stream refills): find the voice that owns it.
  for (uint32_t i = 0; i < m_dwOpenHandles; ++i) {
    const SVoice* v = m_apHandles[i];
    for (uint32_t k = 0; k < v->dwNumTracks; ++k)
      if (v->alTracks[k] == track) return v->dwPaused != 0;
  }
  // A driver track that no open voice owns counts as not paused.
  return false;
}

long IAUDVoiceController::GetVoiceTrack(void* handle, long local) const {
  long t = -1;
  return MapTrack(local, static_cast<SVoice*>(handle), &t) ? t : -1;
}

// With at least one slot set, the voice's slots govern its sends: the track masks are held back,
// and SetTrackSendLevel leaves the track's own level out of the product.
bool IAUDVoiceController::VoiceHasActiveSlots(const SVoice* voice) const {
  return !IAUDIsNullGUID(voice->activeSlots.guidActiveFXSlots[0]) ||
         !IAUDIsNullGUID(voice->activeSlots.guidActiveFXSlots[1]);
}

// Multiplies the track, voice, curve and group levels with the head room. Without a voice the
// track level stands alone. The result is capped at 1.0.
float IAUDVoiceController::EffectiveLevel(const SVoice* voice, float trackLevel) const {
  float level = trackLevel;
  if (voice) {
    float group = voice->pGroup ? voice->pGroup->GetGain() : 1.0f;
    float boost = voice->pContent ? voice->pContent->GetGainBoost() : 1.0f;
    float headRoom = m_flHeadRoomGain * boost;
    // A content's boost can use up the head room but not exceed it: a head room of 0.5 with boost
    // 1.5 gives 0.75, with boost 3 it gives 1.0 and not 1.5.
    if (headRoom > 1.0f) headRoom = 1.0f;
    level = trackLevel * voice->flLevel * VoiceCurve(voice->pCurves, voice->flCurveInput, 0) * group * headRoom;
  }
  return level > 1.0f ? 1.0f : level;
}

float IAUDVoiceController::TrackPitchFor(const SVoice* voice, float trackPitch) const {
  float pitch = trackPitch;
  if (voice) pitch = voice->flPitch * trackPitch * VoiceCurve(voice->pCurves, voice->flCurveInput, 1);
  return pitch > 2.0f ? 2.0f : pitch;
}

// The position, velocity, orientation and mode setters return early on true, before they store
// anything. A track without a sample counts as mono.
bool IAUDVoiceController::TrackIsStereo(long track) const {
  if (m_anAttached[track] == -1) return false;
  CSample* sample = GetSample((uint32_t)m_anAttached[track]);
  return sample && sample->GetSampleChannels() > 1;
}

// Playing time of one pass in clock milliseconds: a sample of 1000 ms takes 500 at pitch 2.0 and
// 2000 at 0.5. The product is formed in 64 bits because durations from 262144 ms would overflow
// 32. No sample gives 0.
uint32_t IAUDVoiceController::PassLength(long track, float pitch) const {
  CSample* sample = m_anAttached[track] == -1 ? nullptr : GetSample((uint32_t)m_anAttached[track]);
  if (!sample) return 0;
  uint64_t duration = sample->GetSampleInfo()->dwDuration;
  return (uint32_t)((duration * 16384u) / VoiceTimingPitch(pitch));
}

// Reserves tracks and copies the request into a new voice. Null means no request, no tracks asked
// for, too few free ones, 256 voices already open or no memory; nothing is reserved in these
// cases.
void* IAUDVoiceController::GetVoiceHandle(SVoiceData* request) {
  if (!request) return nullptr;
  VoiceExclusive lock(m_pRenderInterface);
  uint32_t n = request->dwNumTracks;
  if (n == 0 || (int64_t)n > (int64_t)m_nFreeTracks || m_dwOpenHandles >= 256) return nullptr;
  // The struct already holds one track entry, so a voice of 4 tracks needs room for 3 more.
  SVoice* v = static_cast<SVoice*>(std::calloc(1, sizeof(SVoice) + (n - 1) * sizeof(int32_t)));
  if (!v) return nullptr;
  v->dwNumTracks = n;
  v->flLevel = request->flLevel;
  v->vPosition = request->vPosition;
  v->vFront = request->vFront;
  v->vTop = request->vTop;
  v->vVelocity = request->vVelocity;
  v->dwMode = request->dwMode;
  v->flPitch = request->flPitch;
  v->pCurves = request->pCurves;
  v->flCurveInput = request->flCurveInput;
  v->pGroup = request->pGroup;
  v->pContent = request->pContent;
  v->flDirect = MillibelsToLinear(request->eaxSource.lDirect);
  v->flDirectHF = MillibelsToLinear(request->eaxSource.lDirectHF);
  for (int s = 0; s < 4; ++s) {
    v->aflSend[s] = MillibelsToLinear(request->eaxSends[s].lSend);
    v->aflSendHF[s] = MillibelsToLinear(request->eaxSends[s].lSendHF);
  }
  v->activeSlots = request->eaxActiveSlots;
  uint32_t taken = 0;
  // Takes the lowest free tracks, which need not be adjacent. Track 37 is bit 5 of word 1. The
  // free count was tested above and changes together with the bits, so the loop finds n tracks.
  for (uint32_t t = 0; t < m_dwTotalTracks && taken < n; ++t) {
    if (m_adwInUse[t / 32] & (1u << (t % 32))) continue;
    m_adwInUse[t / 32] |= 1u << (t % 32);
    --m_nFreeTracks;
    v->alTracks[taken++] = (int32_t)t;
  }
  m_apHandles[m_dwOpenHandles++] = v;
  // The request's EAX values go out unmixed here. ResetTrackState below then sends direct and send
  // levels with the curves applied; in the other order the unmixed values would replace them.
  if (IAUDRenderInterface* ri = m_pRenderInterface) {
    for (uint32_t k = 0; k < n; ++k) {
      ri->SetTrackEAX(v->alTracks[k], 1, &request->eaxSource, sizeof(request->eaxSource));
      ri->SetTrackEAX(v->alTracks[k], 24, request->eaxSends, sizeof(request->eaxSends));
      ri->SetTrackEAX(v->alTracks[k], 27, &request->eaxActiveSlots, sizeof(request->eaxActiveSlots));
    }
  }
  for (uint32_t k = 0; k < n; ++k) ResetTrackState((long)k, v);
  return v;
}

// Returns the tracks to the free set and frees the voice; an unknown or already closed handle is
// ignored. No track is stopped here, so StopVoice has to come first where the sound is to end.
void IAUDVoiceController::CloseVoiceHandle(void* handle) {
  VoiceExclusive lock(m_pRenderInterface);
  for (uint32_t i = 0; i < m_dwOpenHandles; ++i) {
    if (m_apHandles[i] != handle) continue;
    SVoice* v = m_apHandles[i];
    for (uint32_t k = 0; k < v->dwNumTracks; ++k) {
      uint32_t t = (uint32_t)v->alTracks[k];
      m_adwInUse[t / 32] &= ~(1u << (t % 32));
    }
    m_nFreeTracks += (int32_t)v->dwNumTracks;
    std::free(v);
    // Closing the gap keeps the open handles in the first m_dwOpenHandles entries, which is the
    // part the searches look at.
    for (uint32_t j = i + 1; j < m_dwOpenHandles; ++j) m_apHandles[j - 1] = m_apHandles[j];
    m_apHandles[--m_dwOpenHandles] = nullptr;
    return;
  }
}

// Compares addresses without reading through the handle, so a closed handle can be asked about.
bool IAUDVoiceController::IsHandleValid(void* handle) const {
  for (uint32_t i = 0; i < m_dwOpenHandles; ++i)
    if (m_apHandles[i] == handle) return true;
  return false;
}

// While a voice is blocked its setters still record values but send none to the driver, and play
// calls are ignored. Lifting the block sends nothing by itself; FlushTrackState or the next setter
// does.
void IAUDVoiceController::BlockHandleOutput(void* handle, bool block) {
  if (handle) static_cast<SVoice*>(handle)->dwBlocked = block ? 1u : 0u;
}

// Tells whether a track still sounds and, on the way, ends its looping in time. It changes state,
// so a looping track has to be asked regularly: the driver is only told to loop, and the number of
// passes is kept here.
bool IAUDVoiceController::IsTrackPlaying(long local, void* handle, long* ownerLoops) {
  SVoice* v = static_cast<SVoice*>(handle);
  long t;
  if (!MapTrack(local, v, &t) || !m_abPlaying[t]) return false;
  if (!m_pScheduler) return m_abPlaying[t] != 0;
  // A paused track's end time stands still until RestartVoice moves it by
  // the pause's length: judged against the clock meanwhile, it would lose
  // its remaining loops and be taken for finished.
  if (TrackVoicePaused(t, v)) return true;
  IAUDRenderInterface* ri = m_pRenderInterface;
  uint32_t now = Now();
  // The owner can end an endless track by setting its own count to 0. The current pass then plays
  // out, and since the end is now, the driver's state decides below.
  if (m_anLoops[t] == -1 && ownerLoops && *ownerLoops == 0) {
    m_anLoops[t] = 0;
    m_adwEnd[t] = now;
    if (ri) ri->StopTracksLooping(&t, 1);
  }
  if (m_anLoops[t] == -1) return m_abPlaying[t] != 0;
  if (m_anLoops[t] != 0 && m_anAttached[t] != -1) {
    float voicePitch = v ? v->flPitch : 1.0f;
    float curvePitch = v ? VoiceCurve(v->pCurves, v->flCurveInput, 1) : 1.0f;
    uint32_t pass = PassLength(t, m_aState[t].flPitch * voicePitch * curvePitch);
    // From half a pass before the end the last pass is under way, so looping is switched off and
    // the driver finishes that pass. With passes of 1000 ms and 2 loops the end is at 3000 and the
    // switch comes from 2500 on.
    if (m_adwEnd[t] - pass / 2 <= now) {
      if (ri) ri->StopTracksLooping(&t, 1);
      m_anLoops[t] = 0;
    }
  }
  // Until 5 ms before the expected end the clock alone answers; from there on the driver does, as
  // the computed end may differ a little from the real one.
  if (m_adwEnd[t] <= now + 5) {
    m_abPlaying[t] = (ri && ri->GetTrackPlayingState(t)) ? 1 : 0;
    // A streamed track that ran dry is stopped so that its stream ends too.
    if (!m_abPlaying[t] && ri) {
      CSample* sample = m_anAttached[t] == -1 ? nullptr : GetSample((uint32_t)m_anAttached[t]);
      IAUDSampleBank* bank = sample ? sample->GetSampleBank() : nullptr;
      if (bank && bank->GetStreamPacketTimeLength() != 0) ri->StopTracks(&t, 1);
    }
  }
  return m_abPlaying[t] != 0;
}

// Notes start and expected end for the loop count given, where 0 means one pass and all ones means
// endless.
void IAUDVoiceController::SetTrackPlayTime(long track, float voicePitch, float curvePitch, unsigned long loops) {
  if (!m_pScheduler || track < 0 || track > 255) return;
  uint32_t now = Now();
  // A track without a sample keeps this end, so IsTrackPlaying turns to the driver at once.
  m_adwStart[track] = m_adwEnd[track] = now;
  if (m_anAttached[track] == -1 || !GetSample((uint32_t)m_anAttached[track])) return;
  m_anLoops[track] = (int32_t)(uint32_t)loops;
  if ((uint32_t)loops == 0xFFFFFFFFu) {
    m_adwEnd[track] = kNever;
    return;
  }
  uint64_t pass = PassLength(track, m_aState[track].flPitch * voicePitch * curvePitch);
  // The first pass comes on top of the loops: 1000 ms at pitch 2.0 with 3 loops lasts 500 * 4 =
  // 2000 ms.
  m_adwEnd[track] = (uint32_t)(now + pass * ((uint64_t)(uint32_t)loops + 1));
}

void IAUDVoiceController::SetSilenceTrackPlayTime(long track, unsigned long ms) {
  if (!m_pScheduler || track < 0 || track > 255) return;
  m_adwStart[track] = Now();
  m_adwEnd[track] = m_adwStart[track] + (uint32_t)ms;
}

// Starts one track with a loop count. The driver learns only whether to loop; SetTrackPlayTime
// notes how long, and IsTrackPlaying ends it.
void IAUDVoiceController::PlayVoiceTrack(long local, void* handle, unsigned long loops) {
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  long t;
  if (!ri || (v && v->dwBlocked) || !MapTrack(local, v, &t)) return;
  ri->PlayTracks(&t, 1, loops != 0);
  SetTrackPlayTime(t, v ? v->flPitch : 1.0f, v ? VoiceCurve(v->pCurves, v->flCurveInput, 1) : 1.0f, loops);
  m_abPlaying[t] = 1;
}

// Lets a track count as playing for a time without starting anything in the driver. The loop count
// is cleared so that IsTrackPlaying goes by the end time alone and not by an earlier sample's
// passes.
void IAUDVoiceController::PlayTrackSilence(long local, void* handle, unsigned long ms) {
  SVoice* v = static_cast<SVoice*>(handle);
  long t;
  if (!m_pRenderInterface || (v && v->dwBlocked) || !MapTrack(local, v, &t)) return;
  m_anLoops[t] = 0;
  SetSilenceTrackPlayTime(t, ms);
  m_abPlaying[t] = 1;
}

// Starts several tracks for one pass each, in a single driver call. Numbers the voice does not
// have are skipped: the list index moves on only after a successful mapping.
void IAUDVoiceController::PlayTracks(long* locals, long count, void* handle) {
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || (v && v->dwBlocked) || !locals) return;
  long list[256];
  long m = 0;
  for (long i = 0; i < count && m < 256; ++i)
    if (MapTrack(locals[i], v, &list[m])) ++m;
  ri->PlayTracks(list, m, 0);
  float voicePitch = v ? v->flPitch : 1.0f, curvePitch = v ? VoiceCurve(v->pCurves, v->flCurveInput, 1) : 1.0f;
  for (long i = 0; i < m; ++i) {
    SetTrackPlayTime(list[i], voicePitch, curvePitch, 0);
    m_abPlaying[list[i]] = 1;
  }
}

// Stops the listed tracks in one driver call. Unlike PlayTracks it needs a voice, and it also
// works on a blocked one.
void IAUDVoiceController::StopTracks(long* locals, long count, void* handle) {
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || !v || !locals) return;
  long list[256];
  long m = 0;
  for (long i = 0; i < count && m < 256; ++i)
    if (MapTrack(locals[i], v, &list[m])) m_abPlaying[list[m++]] = 0;
  ri->StopTracks(list, m);
}

void IAUDVoiceController::PauseVoice(void* handle) {
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || !v) return;
  // The tracks are judged once more at the pause time, before the voice
  // counts as paused.
  for (uint32_t k = 0; k < v->dwNumTracks; ++k) {
    long t = v->alTracks[k];
    m_abPlaying[t] = IsTrackPlaying((long)k, v, nullptr) ? 1 : 0;
    // RestartVoice measures the length of the pause from this time, and SetVoicePitch rescales
    // from it meanwhile.
    if (m_abPlaying[t]) m_adwPause[t] = Now();
  }
  v->dwPaused = 1;
  // Large enough for any voice, since GetVoiceHandle gives out no more than the 256 tracks that
  // exist.
  long list[256];
  for (uint32_t k = 0; k < v->dwNumTracks; ++k) list[k] = v->alTracks[k];
  ri->PauseTracks(list, (long)v->dwNumTracks);
}

// Resumes the tracks that were playing at the pause and relies on the times PauseVoice stored. A
// blocked voice stays paused.
void IAUDVoiceController::RestartVoice(void* handle) {
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || !v || v->dwBlocked) return;
  v->dwPaused = 0;
  uint32_t now = Now();
  // Tracks that still have passes to play resume looping; an endless track
  // keeps its "never" end.
  long once[256], looping[256];
  long nOnce = 0, nLooping = 0;
  for (uint32_t k = 0; k < v->dwNumTracks; ++k) {
    long t = v->alTracks[k];
    if (!m_abPlaying[t]) continue;
    // Moves the end by the length of the pause: an end at 3000, paused at 1000 and resumed at
    // 1400, becomes 3400. The endless mark is left out, as adding to it would turn it into an
    // ordinary time.
    if (m_adwEnd[t] != kNever) m_adwEnd[t] += now - m_adwPause[t];
    if (m_anLoops[t] != 0)
      looping[nLooping++] = t;
    else
      once[nOnce++] = t;
  }
  if (nOnce) ri->PlayTracks(once, nOnce, 0);
  if (nLooping) ri->PlayTracks(looping, nLooping, 1);
}

// Ends the voice's tracks together with their streams; the voice stays open and can play again.
void IAUDVoiceController::StopVoice(void* handle) {
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || !v) return;
  // A pause left standing would make IsTrackPlaying answer true for whatever is started next.
  v->dwPaused = 0;
  long list[256];
  for (uint32_t k = 0; k < v->dwNumTracks; ++k) {
    long t = list[k] = v->alTracks[k];
    m_abPlaying[t] = 0;
    CSample* sample = m_anAttached[t] == -1 ? nullptr : GetSample((uint32_t)m_anAttached[t]);
    if (IAUDSampleBank* bank = sample ? sample->GetSampleBank() : nullptr) bank->KillTrackStream((int32_t)t, sample);
  }
  ri->StopTracks(list, (long)v->dwNumTracks);
}

// Gives a track its sample and clears its times. A reference that yields no sample, all ones
// included, leaves the attached one in place, which is why ResetTrackState sets -1 itself.
void IAUDVoiceController::AttachSample(long local, unsigned long sampleReference, void* handle) {
  SVoice* v = static_cast<SVoice*>(handle);
  long t;
  if (!m_pRenderInterface || !MapTrack(local, v, &t)) return;
  CSample* sample = (uint32_t)sampleReference == 0xFFFFFFFFu ? nullptr : GetSample((uint32_t)sampleReference);
  if (sample) {
    // A blocked voice only notes the reference; FlushTrackState attaches it to the driver once the
    // block is lifted.
    if (!v || !v->dwBlocked) sample->AttachSample(t);
    m_anAttached[t] = (int32_t)sampleReference;
  }
  m_adwStart[t] = m_adwPause[t] = m_adwEnd[t] = 0;
}

// Brings a track to its defaults and sends them: full levels, pitch 1.0, sends silent with their
// HF levels at 1.0, at the origin and facing along z.
void IAUDVoiceController::ResetTrackState(long local, void* handle) {
  long t;
  if (!MapTrack(local, static_cast<SVoice*>(handle), &t)) return;
  m_anAttached[t] = -1;
  IAUDTrackState& s = m_aState[t];
  std::memset(&s, 0, sizeof(s));
  s.flLevel = s.flDirectLevel = s.flDirectHFLevel = s.flPitch = 1.0f;
  for (float& f : s.aflSendHFLevel) f = 1.0f;
  s.vOrientation = IAUDVector{0.0f, 0.0f, 1.0f};
  FlushTrackState(local, handle);
}

// Sends a track's stored state again through the setters, so that the voice's present levels,
// curves and orientation are mixed in. Of the sends only the first four are sent.
void IAUDVoiceController::FlushTrackState(long local, void* handle) {
  long t;
  if (!MapTrack(local, static_cast<SVoice*>(handle), &t)) return;
  // Works on a copy because the setters write back into m_aState while the values are being read.
  IAUDTrackState s = m_aState[t];
  // The sample goes first, since the spatial setters below ask whether it has more than one
  // channel.
  AttachSample(local, (unsigned long)(uint32_t)m_anAttached[t], handle);
  SetTrackLevel(local, s.flLevel, handle);
  SetTrackDirectLevel(local, s.flDirectLevel, handle);
  SetTrackDirectHFLevel(local, s.flDirectHFLevel, handle);
  SetTrackPositionPath(local, &s.vPosition, &s.vPathOffset, handle);
  SetTrackVelocity(local, s.vVelocity, handle);
  SetTrackOrientation(local, s.vOrientation, handle);
  SetTrackMode(local, s.dwMode, handle);
  SetTrackPitch(local, s.flPitch, handle);
  SetTrackActiveSends(local, s.dwActiveSends, handle);
  for (long send = 0; send < 4; ++send) {
    SetTrackSendLevel(local, send, s.aflSendLevel[send], handle);
    SetTrackSendHFLevel(local, send, s.aflSendHFLevel[send], handle);
  }
}

// Returns the values as the caller set them, before any mixing with the voice. For a track the
// voice does not have, the output is left as it was.
void IAUDVoiceController::GetTrackState(long local, IAUDTrackState* out, void* handle) {
  SVoice* v = static_cast<SVoice*>(handle);
  if (!out) return;
  long t = v ? (local >= 0 && (uint32_t)local < v->dwNumTracks ? v->alTracks[local] : -1) : local;
  if (t < 0 && v) return;
  *out = m_aState[t & 255];
}

CSample* IAUDVoiceController::GetTrackSample(long local, void* handle) {
  SVoice* v = static_cast<SVoice*>(handle);
  long t = v ? (local >= 0 && (uint32_t)local < v->dwNumTracks ? v->alTracks[local] : -1) : local;
  if (t < 0 && v) return nullptr;
  int32_t ref = m_anAttached[t & 255];
  return ref == -1 ? nullptr : GetSample((uint32_t)ref);
}

// 0 stands for the last or only pass and -1 for endless; a number outside 0 to 255 also gives 0.
long IAUDVoiceController::GetTrackLoopCount(long track) const {
  return track >= 0 && track < 256 ? m_anLoops[track] : 0;
}

// Counts down to 0 and stays there; an endless track keeps its -1.
void IAUDVoiceController::DecrementTrackLoopCount(long track) {
  if (track < 0 || track > 255) return;
  if (m_anLoops[track] != 0 && m_anLoops[track] != -1) --m_anLoops[track];
}

// --- per-track setters -------------------------------------------------------

#define VOICE_TRACK_SETUP()                                \
  SVoice* v = static_cast<SVoice*>(handle);                \
  long t;                                                  \
  if (!MapTrack(local, v, &t)) return;                     \
  IAUDRenderInterface* ri = m_pRenderInterface;            \
  bool send = ri && !(v && v->dwBlocked)

// The setup macro maps the track, returns if that fails, and sets send to false without a driver
// or for a blocked voice. In this and the following setters the caller's value is what gets
// stored: storing the mixed one would apply the voice's factors again at the next FlushTrackState.
void IAUDVoiceController::SetTrackLevel(long local, float level, void* handle) {
  VOICE_TRACK_SETUP();
  if (send) ri->SetTrackLevel(t, EffectiveLevel(v, level));
  m_aState[t].flLevel = level;
}

// The factors are multiplied as linear levels and converted last: voice 0.5 and track 0.5 give
// 0.25, sent as -1204 millibels.
void IAUDVoiceController::SetTrackDirectLevel(long local, float level, void* handle) {
  VOICE_TRACK_SETUP();
  float value = v ? VoiceCurve(v->pCurves, v->flCurveInput, 2) * v->flDirect * level : level;
  if (send) ri->SetTrackDirectLevel(t, LinearToMillibels(value), 0);
  m_aState[t].flDirectLevel = level;
}

void IAUDVoiceController::SetTrackDirectHFLevel(long local, float level, void* handle) {
  VOICE_TRACK_SETUP();
  float value = v ? VoiceCurve(v->pCurves, v->flCurveInput, 3) * v->flDirectHF * level : level;
  if (send) ri->SetTrackDirectHFLevel(t, LinearToMillibels(value), 0);
  m_aState[t].flDirectHFLevel = level;
}

// The mask is held back while the voice has active slots but is still stored, because
// SetVoiceEAXActiveSlots sends it once the slots are emptied.
void IAUDVoiceController::SetTrackActiveSends(long local, unsigned long mask, void* handle) {
  VOICE_TRACK_SETUP();
  if (send && (!v || !VoiceHasActiveSlots(v))) ri->SetTrackActiveSends(t, mask, 0);
  m_aState[t].dwActiveSends = (uint32_t)mask;
}

// Mixes the curve, the voice's send and the track's own level. A voice has send levels for sends 0
// to 3 only; the others use 1.0. Send 2 reads curve 6.
void IAUDVoiceController::SetTrackSendLevel(long local, long sendNumber, float level, void* handle) {
  VOICE_TRACK_SETUP();
  if (sendNumber < 0 || sendNumber > 31) return;
  float value = level;
  if (v) {
    float base = VoiceCurve(v->pCurves, v->flCurveInput, (uint32_t)sendNumber + 4) *
                 (sendNumber <= 3 ? v->aflSend[sendNumber] : 1.0f);
    // With active slots the track's level is stored but left out, so it counts again as soon as
    // the slots are gone.
    value = VoiceHasActiveSlots(v) ? base : base * level;
  }
  if (send) ri->SetTrackSendLevel(t, sendNumber, LinearToMillibels(value), 0);
  m_aState[t].aflSendLevel[sendNumber] = level;
}

// The same mixing as SetTrackSendLevel, with the HF levels and curves from 36 on: send 2 reads
// curve 38 and send 31 the last one, 67.
void IAUDVoiceController::SetTrackSendHFLevel(long local, long sendNumber, float level, void* handle) {
  VOICE_TRACK_SETUP();
  if (sendNumber < 0 || sendNumber > 31) return;
  float value = level;
  if (v) {
    float base = VoiceCurve(v->pCurves, v->flCurveInput, (uint32_t)sendNumber + 36) *
                 (sendNumber <= 3 ? v->aflSendHF[sendNumber] : 1.0f);
    value = VoiceHasActiveSlots(v) ? base : base * level;
  }
  if (send) ri->SetTrackSendHFLevel(t, sendNumber, LinearToMillibels(value), 0);
  m_aState[t].aflSendHFLevel[sendNumber] = level;
}

// Sets a new position and drops the path offset, where SetTrackPositionPath can change either and
// keep the other.
void IAUDVoiceController::SetTrackPosition(long local, IAUDVector& position, void* handle) {
  VOICE_TRACK_SETUP();
  if (TrackIsStereo(t)) return;
  m_aState[t].vPosition = position;
  m_aState[t].vPathOffset = IAUDVector{0.0f, 0.0f, 0.0f};
  if (send) SendWorldPosition(t, v, true);
}

// A null pointer leaves that part as stored. Both parts are stored before the send, which adds
// them up.
void IAUDVoiceController::SetTrackPositionPath(long local, IAUDVector* position, IAUDVector* offset, void* handle) {
  VOICE_TRACK_SETUP();
  if (TrackIsStereo(t)) return;
  if (position) m_aState[t].vPosition = *position;
  if (offset) m_aState[t].vPathOffset = *offset;
  if (send) SendWorldPosition(t, v, true);
}

// Rotates the track's place into the voice's orientation and moves it to the voice's position;
// without a voice it already is a world position. The render interface is used unchecked, so
// callers have to make sure there is one.
void IAUDVoiceController::SendWorldPosition(long t, const SVoice* v, bool withOffset) {
  const IAUDTrackState& s = m_aState[t];
  IAUDVector local = withOffset ? VoiceAdd(s.vPosition, s.vPathOffset) : s.vPosition;
  IAUDVector world = v ? VoiceAdd(VoiceRotate(v->vFront, v->vTop, local), v->vPosition) : local;
  m_pRenderInterface->SetTrackPosition(t, world);
}

// The track's velocity is relative to the voice: it is rotated with it and the voice's own
// velocity is added. What is stored is the relative one, so that SetVoiceVelocity can add a new
// voice velocity.
void IAUDVoiceController::SetTrackVelocity(long local, IAUDVector& velocity, void* handle) {
  VOICE_TRACK_SETUP();
  if (TrackIsStereo(t)) return;
  IAUDVector world = v ? VoiceAdd(VoiceRotate(v->vFront, v->vTop, velocity), v->vVelocity) : velocity;
  if (send) ri->SetTrackVelocity(t, world);
  m_aState[t].vVelocity = velocity;
}

// A direction is only rotated; adding the voice's position would bend it.
void IAUDVoiceController::SetTrackOrientation(long local, IAUDVector& orientation, void* handle) {
  VOICE_TRACK_SETUP();
  if (TrackIsStereo(t)) return;
  IAUDVector world = v ? VoiceRotate(v->vFront, v->vTop, orientation) : orientation;
  if (send) ri->SetTrackOrientation(t, world);
  m_aState[t].vOrientation = orientation;
}

void IAUDVoiceController::SetTrackOrientation(long, long, long, long, void*) {}

// The mode bits of voice and track are joined, so a track cannot clear a bit its voice has set.
void IAUDVoiceController::SetTrackMode(long local, unsigned long mode, void* handle) {
  VOICE_TRACK_SETUP();
  if (TrackIsStereo(t)) return;
  if (send) ri->SetTrackMode(t, v ? (mode | v->dwMode) : mode);
  m_aState[t].dwMode = (uint32_t)mode;
}

void IAUDVoiceController::SetTrackPitch(long local, float pitch, void* handle) {
  VOICE_TRACK_SETUP();
  float value = TrackPitchFor(v, pitch);
  // Has to come before the driver gets the new pitch: RescaleEndTime reads the pitch still in
  // force from there, and with the new one already set the end would not move.
  if (!(v && v->dwPaused)) RescaleEndTime(t, Now(), value);
  if (send) ri->SetTrackPitch(t, value);
  m_aState[t].flPitch = pitch;
}

#undef VOICE_TRACK_SETUP

// Stretches or shortens the time left after ref by the ratio of old to new pitch. With ref 1000,
// end 3000 and pitch going from 1.0 to 2.0, the 2000 ms left become 1000 and the end 2000. Silent,
// endless and already ended tracks are left alone.
void IAUDVoiceController::RescaleEndTime(long t, uint32_t ref, float newPitch) {
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || !m_pScheduler || !m_abPlaying[t] || m_adwEnd[t] == kNever || m_adwEnd[t] <= ref) return;
  uint64_t remaining = m_adwEnd[t] - ref;
  IAUDTrackState inForce = m_aState[t];
  ri->GetTrackState(t, &inForce);
  m_adwEnd[t] = (uint32_t)(ref + remaining * VoiceTimingPitch(inForce.flPitch) / VoiceTimingPitch(newPitch));
}

// --- per-voice setters -------------------------------------------------------

void IAUDVoiceController::SetVoicePosition(void* handle, IAUDVector& position) {
  // The position is stored even for a blocked voice, so the next send uses it. The tracks keep
  // their relative places and only their world positions are worked out again.
  SVoice* v = static_cast<SVoice*>(handle);
  if (!m_pRenderInterface || !v) return;
  v->vPosition = position;
  if (v->dwBlocked) return;
  for (uint32_t k = 0; k < v->dwNumTracks; ++k) SendWorldPosition(v->alTracks[k], v, true);
}

// Velocities and orientations are stored relative to the voice, so a new front and top mean
// rotating each of them again for the driver.
void IAUDVoiceController::SetVoiceOrientation(void* handle, IAUDVector& front, IAUDVector& top) {
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || !v) return;
  v->vFront = front;
  v->vTop = top;
  if (v->dwBlocked) return;
  for (uint32_t k = 0; k < v->dwNumTracks; ++k) {
    long t = v->alTracks[k];
    SendWorldPosition(t, v, false);
    IAUDVector vel = VoiceAdd(VoiceRotate(v->vFront, v->vTop, m_aState[t].vVelocity), v->vVelocity);
    ri->SetTrackVelocity(t, vel);
    IAUDVector ori = VoiceRotate(v->vFront, v->vTop, m_aState[t].vOrientation);
    ri->SetTrackOrientation(t, ori);
  }
}

// Only the sum with the voice's velocity changes; the stored relative velocities stay.
void IAUDVoiceController::SetVoiceVelocity(void* handle, IAUDVector& velocity) {
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || !v) return;
  v->vVelocity = velocity;
  if (v->dwBlocked) return;
  for (uint32_t k = 0; k < v->dwNumTracks; ++k) {
    long t = v->alTracks[k];
    IAUDVector vel = VoiceAdd(VoiceRotate(v->vFront, v->vTop, m_aState[t].vVelocity), v->vVelocity);
    ri->SetTrackVelocity(t, vel);
  }
}

// The level is one factor of EffectiveLevel, so sending the group gain again covers it.
void IAUDVoiceController::SetVoiceLevel(void* handle, float level) {
  SVoice* v = static_cast<SVoice*>(handle);
  if (!m_pRenderInterface || !v) return;
  v->flLevel = level;
  SetVoiceGroupGain(handle);
}

// Sends the mixed level of each track again. It stores nothing: EffectiveLevel reads the group's
// gain afresh.
void IAUDVoiceController::SetVoiceGroupGain(void* handle) {
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || !v) return;
  // A group's gain changes on the game thread while the scheduler's tick may
  // end the voice and close its handle: the handle is looked at only inside
  // the exclusive mode, and only while it is still open.
  VoiceExclusive lock(ri);
  if (!IsHandleValid(handle) || v->dwBlocked) return;
  for (uint32_t k = 0; k < v->dwNumTracks; ++k)
    ri->SetTrackLevel(v->alTracks[k], EffectiveLevel(v, m_aState[v->alTracks[k]].flLevel));
}

// Replaces the voice's mode bits and joins them again with what each track stored.
void IAUDVoiceController::SetVoiceMode(void* handle, unsigned long mode) {
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || !v) return;
  v->dwMode = (uint32_t)mode;
  if (v->dwBlocked) return;
  for (uint32_t k = 0; k < v->dwNumTracks; ++k)
    ri->SetTrackMode(v->alTracks[k], m_aState[v->alTracks[k]].dwMode | v->dwMode);
}

// Changes the voice's factor and works out each track's pitch again. The end times are rescaled
// for a blocked voice too, since they are kept here and not in the driver.
void IAUDVoiceController::SetVoicePitch(void* handle, float pitch) {
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || !v) return;
  v->flPitch = pitch;
  for (uint32_t k = 0; k < v->dwNumTracks; ++k) {
    long t = v->alTracks[k];
    float value = TrackPitchFor(v, m_aState[t].flPitch);
    // While paused the end stands still, so the time left counts from the pause. Paused at 1000
    // with end 3000, a change from 1.0 to 2.0 gives end 2000; resumed at 1600 it becomes 2600,
    // with 1000 ms left as it should be.
    RescaleEndTime(t, v->dwPaused ? m_adwPause[t] : Now(), value);
    if (!v->dwBlocked) ri->SetTrackPitch(t, value);
  }
}

// Stores the curve controller with its input and sends again the values whose curves are active.
// The setters read both later, so the controller has to outlive its use by the voice.
void IAUDVoiceController::SetVoiceRPC(void* handle, CRPController* curves, float input) {
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || !v) return;
  v->pCurves = curves;
  v->flCurveInput = input;
  bool slots = VoiceHasActiveSlots(v);
  for (uint32_t k = 0; k < v->dwNumTracks; ++k) {
    long t = v->alTracks[k];
    // Without curves each factor falls back to 1.0, and the stored state is sent whole.
    if (!curves) {
      FlushTrackState((long)k, v);
      continue;
    }
    const IAUDTrackState& s = m_aState[t];
    for (uint32_t id = 0; id < 68; ++id) {
      if (!curves->GetActive(id)) continue;
      float value = curves->GetParameterValue(id, input);
      // Handled ahead of the blocked test because the end time has to follow the pitch even when
      // nothing is sent. The end is rescaled before the driver's pitch changes.
      if (id == 1) {
        float pitch = v->flPitch * s.flPitch * value;
        if (pitch > 2.0f) pitch = 2.0f;
        RescaleEndTime(t, v->dwPaused ? m_adwPause[t] : Now(), pitch);
        if (!v->dwBlocked) ri->SetTrackPitch(t, pitch);
        continue;
      }
      if (v->dwBlocked) continue;
      if (id == 0) {
        ri->SetTrackLevel(t, EffectiveLevel(v, s.flLevel));
      } else if (id == 2 || id == 3) {
        float level = (id == 2 ? v->flDirect * s.flDirectLevel : v->flDirectHF * s.flDirectHFLevel) * value;
        if (level > 1.0f) level = 1.0f;
        if (id == 2)
          ri->SetTrackDirectLevel(t, LinearToMillibels(level), 0);
        else
          ri->SetTrackDirectHFLevel(t, LinearToMillibels(level), 0);
      } else {
        bool hf = id >= 36;
        // Id 6 is send 2 and id 40 the HF level of send 4, which lies beyond the voice's four
        // sends and so takes 1.0 as its base.
        long sendNumber = (long)id - (hf ? 36 : 4);
        float base = sendNumber <= 3 ? (hf ? v->aflSendHF[sendNumber] : v->aflSend[sendNumber]) : 1.0f;
        float own = hf ? s.aflSendHFLevel[sendNumber] : s.aflSendLevel[sendNumber];
        // As in SetTrackSendLevel, the track's own level drops out while the voice has active
        // slots.
        float level = slots ? base * value : own * base * value;
        if (hf)
          ri->SetTrackSendHFLevel(t, sendNumber, LinearToMillibels(level), 0);
        else
          ri->SetTrackSendLevel(t, sendNumber, LinearToMillibels(level), 0);
      }
    }
  }
}

// --- EAX source properties ---------------------------------------------------

void IAUDVoiceController::SetVoiceEAXProp(void* handle, unsigned long id, void* data, unsigned long size) {
  // Sorts an EAX property by its number. Those with levels go to helpers that mix in the track and
  // curve factors; the helpers rely on the checks made here for a voice, a driver and data.
  SVoice* v = static_cast<SVoice*>(handle);
  IAUDRenderInterface* ri = m_pRenderInterface;
  if (!ri || !v || !data) return;
  // The top bit asks for deferred setting and is passed on apart from the number: 0x80000005 is
  // property 5, deferred.
  unsigned long deferred = id & 0x80000000ul;
  unsigned long property = id & 0x7FFFFFFFul;
  switch (property) {
    case 1:
      if (size >= sizeof(EAX40SOURCEPROPERTIES)) SetVoiceEAXAll(v, static_cast<EAX40SOURCEPROPERTIES*>(data), deferred);
      return;
    case 5:
    case 6:
      if (size >= sizeof(int32_t)) SetVoiceEAXDirect(v, *static_cast<int32_t*>(data), deferred, property == 6);
      return;
    case 23:
    case 24:
      SetVoiceEAXSendLevels(v, data, size, deferred, property == 24);
      return;
    case 27:
      SetVoiceEAXActiveSlots(v, static_cast<EAX40ACTIVEFXSLOTS*>(data), size, deferred);
      return;
    default:
      // Numbers above 27 are ignored. The rest go to the tracks unchanged and are not recorded, so
      // a blocked voice drops them.
      if (property > 27) return;
      if (v->dwBlocked) return;
      for (uint32_t k = 0; k < v->dwNumTracks; ++k) ri->SetTrackEAX(v->alTracks[k], id, data, size);
  }
}

void IAUDVoiceController::SetVoiceEAXAll(SVoice* v, EAX40SOURCEPROPERTIES* props, unsigned long deferred) {
  v->flDirect = MillibelsToLinear(props->lDirect);
  v->flDirectHF = MillibelsToLinear(props->lDirectHF);
  if (v->dwBlocked) return;
  for (uint32_t k = 0; k < v->dwNumTracks; ++k) {
    long t = v->alTracks[k];
    // Each track gets a fresh copy: its direct levels differ by its own factors, and the caller's
    // structure must stay as passed. The other properties go out as given.
    EAX40SOURCEPROPERTIES copy = *props;
    copy.lDirect = (int32_t)LinearToMillibels(m_aState[t].flDirectLevel * v->flDirect *
                                              VoiceCurve(v->pCurves, v->flCurveInput, 2));
    copy.lDirectHF = (int32_t)LinearToMillibels(m_aState[t].flDirectHFLevel * v->flDirectHF *
                                                VoiceCurve(v->pCurves, v->flCurveInput, 3));
    m_pRenderInterface->SetTrackEAX(t, 1 | deferred, &copy, sizeof(copy));
  }
}

// Stores the level as the voice's factor, even when blocked, and sends each track its product with
// the track and curve factors.
void IAUDVoiceController::SetVoiceEAXDirect(SVoice* v, long millibels, unsigned long deferred, bool hf) {
  (hf ? v->flDirectHF : v->flDirect) = MillibelsToLinear(millibels);
  if (v->dwBlocked) return;
  for (uint32_t k = 0; k < v->dwNumTracks; ++k) {
    long t = v->alTracks[k];
    float level = hf ? m_aState[t].flDirectHFLevel * v->flDirectHF * VoiceCurve(v->pCurves, v->flCurveInput, 3)
                     : m_aState[t].flDirectLevel * v->flDirect * VoiceCurve(v->pCurves, v->flCurveInput, 2);
    if (hf)
      m_pRenderInterface->SetTrackDirectHFLevel(t, LinearToMillibels(level), deferred);
    else
      m_pRenderInterface->SetTrackDirectLevel(t, LinearToMillibels(level), deferred);
  }
}

void IAUDVoiceController::SetVoiceEAXSendLevels(SVoice* v, void* data, unsigned long size, unsigned long deferred,
                                                bool all) {
  size_t recordSize = all ? sizeof(EAX40SOURCEALLSENDPROPERTIES) : sizeof(EAX40SOURCESENDPROPERTIES);
  unsigned long property = (all ? 24ul : 23ul) | deferred;
  bool slots = VoiceHasActiveSlots(v);
  // Only whole records are taken; bytes left over at the end are ignored.
  for (size_t r = 0; r < size / recordSize; ++r) {
    uint8_t* record = static_cast<uint8_t*>(data) + r * recordSize;
    // Both records begin with the slot identifier, the send and the send HF.
    EAX40SOURCEALLSENDPROPERTIES copy{};
    std::memcpy(&copy, record, recordSize);
    long slot = GetSlotIndex(copy.guidReceivingFXSlotID);
    // A record whose identifier names no known slot is skipped, as the index also selects the
    // voice's send level.
    if (slot < 0) continue;
    v->aflSend[slot] = MillibelsToLinear(copy.lSend);
    v->aflSendHF[slot] = MillibelsToLinear(copy.lSendHF);
    if (v->dwBlocked) continue;
    for (uint32_t k = 0; k < v->dwNumTracks; ++k) {
      long t = v->alTracks[k];
      float send = v->aflSend[slot] * VoiceCurve(v->pCurves, v->flCurveInput, (uint32_t)slot + 4);
      float sendHF = v->aflSendHF[slot] * VoiceCurve(v->pCurves, v->flCurveInput, (uint32_t)slot + 36);
      if (all || !slots) {
        send *= m_aState[t].aflSendLevel[slot];
        sendHF *= m_aState[t].aflSendHFLevel[slot];
      }
      EAX40SOURCEALLSENDPROPERTIES out = copy;
      out.lSend = (int32_t)LinearToMillibels(send);
      out.lSendHF = (int32_t)LinearToMillibels(sendHF);
      m_pRenderInterface->SetTrackEAX(t, property, &out, (unsigned long)recordSize);
    }
  }
}

// Takes at most two slots. Data for one, 16 bytes, replaces the first and keeps the second.
void IAUDVoiceController::SetVoiceEAXActiveSlots(SVoice* v, EAX40ACTIVEFXSLOTS* slots, unsigned long size,
                                                 unsigned long deferred) {
  unsigned long count = size / sizeof(_GUID);
  if (count > 2) count = 2;
  for (unsigned long i = 0; i < count; ++i) v->activeSlots.guidActiveFXSlots[i] = slots->guidActiveFXSlots[i];
  // Judged after the new slots are stored. When both are empty, each track's own send mask takes
  // effect again in place of the slots.
  bool none = !VoiceHasActiveSlots(v);
  for (uint32_t k = 0; k < v->dwNumTracks; ++k) {
    long t = v->alTracks[k];
    if (!v->dwBlocked) {
      if (none)
        m_pRenderInterface->SetTrackActiveSends(t, m_aState[t].dwActiveSends, deferred);
      else
        m_pRenderInterface->SetTrackEAX(t, 27 | deferred, &v->activeSlots, count * sizeof(_GUID));
    }
    // Whether a track's own send level counts depends on the slots, so the sends are mixed again
    // with the new ones. For a blocked voice SetTrackSendLevel itself holds the output back.
    for (long s = 0; s < 32; ++s) SetTrackSendLevel((long)k, s, m_aState[t].aflSendLevel[s], v);
  }
}
