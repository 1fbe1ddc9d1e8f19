/*
 * Plays sound through OpenAL on a fixed set of tracks, where a track number is an index into the
 * sources made at construction. A sample is loaded, attached to a track and then played by a track
 * list. Calls check the index, pass the work to the source, slot or listener object, and many also
 * add a hook record of what was asked. One driver object serves the whole process, while a
 * separate thread calls the scheduler procedure at a steady tick. That thread shares only atomics
 * with the rest here, so anything more the procedure touches needs the exclusive lock.
 */
#include "NonTW/AudioDrv/AudioDrv.h"

#include <SDL/SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "NonTW/AudioDrv/Buffer.h"
#include "NonTW/AudioDrv/Source.h"
#include "TWUtil/ErrorManager.h"

// Set by the first InitAudioDriver call and cleared by ReleaseInterface; it owns the driver.
CAudioDrv* g_pMainAudioDrv = nullptr;
// Atomic because the timer thread loads it while another thread may be storing a new procedure or
// null.
std::atomic<void (*)()> CAudioDrv::m_SchedulerTimerProc{nullptr};

namespace AudioDrvTimer {
// Serves both as the request for the thread to go on and as the guard that keeps a second thread
// from being started.
std::atomic<bool> s_bRunning{false};
pthread_t s_Thread;
// True only while s_Thread names a thread that has not been joined yet; joining without it would
// use an unset handle.
bool s_bThreadStarted = false;
// 10 ms, so at most about 100 ticks a second. SetSchedulerTimerProc also returns this number to
// its caller as the period.
const useconds_t kTICK_MICROSECONDS = 10000;
}  // namespace AudioDrvTimer

namespace AudioDrvEAX {
// EAX 4.0 source property ids used by the driver.
enum : unsigned long {
  // The setters OR the caller's flags into these ids, so one argument carries both the property
  // and how it is to be applied.
  kDIRECT = 5,
  kDIRECTHF = 6,
  kSENDPARAMETERS = 23,
  kACTIVEFXSLOTID = 27,
};
// One send's parameters inside the 96-byte send record.
struct SSendParameters {
  // 16 bytes of id and two 4-byte levels give 24, and four sends give the 96 bytes read and
  // written at once. The levels are int32_t because long is 8 bytes on 64-bit Linux and would
  // stretch the layout.
  _GUID guidReceivingFXSlotID;
  int32_t lSend;
  int32_t lSendHF;
};
static_assert(sizeof(SSendParameters) == 24, "a send record is 24 bytes");
// Hundredths of a decibel to linear gain: 0.0011513 is ln(10)/2000, so 0 gives 1.0 and -600 gives
// exp(-0.691), about 0.50.
float MillibelsToGain(long lMillibels) { return static_cast<float>(exp(lMillibels * 0.0011513)); }
// The same conversion written as a power of ten, used for the values kept in hook records: -2000
// gives 0.1.
float HookGain(long lMillibels) { return static_cast<float>(pow(10.0, lMillibels / 2000.0)); }
}  // namespace AudioDrvEAX

// Only the first call builds a driver. Later calls return the existing one and ignore their
// arguments, so the track count cannot change until ReleaseInterface has run.
CAudioDrv* InitAudioDriver(void* pContext, long lNumTracks, long lExtraTracks) {
  if (!g_pMainAudioDrv) g_pMainAudioDrv = new CAudioDrv(pContext, lNumTracks, lExtraTracks);
  EASSERT(g_pMainAudioDrv);
  return g_pMainAudioDrv;
}

IAUDRenderInterface* RetrieveIAUDRenderInterface(void* pContext, long lNumTracks) {
  return InitAudioDriver(pContext, lNumTracks, 0);
}

// The sources the current context's device can have at once: its mono and
// stereo sources together; 0 when it does not say.
static long DeviceSourceCount() {
  ALCcontext* pContext = alcGetCurrentContext();
  ALCdevice* pDevice = pContext ? alcGetContextsDevice(pContext) : nullptr;
  // 0 means unknown, not "no sources": the constructor then skips its cap and finds the limit when
  // alGenSources refuses.
  if (!pDevice) return 0;
  ALCint iMono = 0, iStereo = 0;
  alcGetIntegerv(pDevice, ALC_MONO_SOURCES, 1, &iMono);
  alcGetIntegerv(pDevice, ALC_STEREO_SOURCES, 1, &iStereo);
  if (alcGetError(pDevice) != ALC_NO_ERROR || iMono < 0 || iStereo < 0) return 0;
  return (long)iMono + (long)iStereo;
}

// The lock stays null until the end of construction, and BeginExclusiveMode and EndExclusiveMode
// do nothing while it is null.
CAudioDrv::CAudioDrv(void* pContext, long lNumTracks, long lExtraTracks)
    : CAudioOAL(pContext), m_pExclusiveLock(nullptr) {
  m_AudioHooks.Reserve(1);
  m_HookRecords.Reserve(1);
  EASSERT(GetCount() == 1);
  m_pListener = new CListener(pContext);

  // A count outside 1..kAUDIO_MAX_TRACKS, 0 included, asks for the maximum. Extra tracks are added
  // on top, a negative number counting as none, and the sum is capped again so that the source
  // indices stay below kAUDIO_MAX_TRACKS.
  if (lNumTracks < 1 || lNumTracks > kAUDIO_MAX_TRACKS) lNumTracks = kAUDIO_MAX_TRACKS;
  long lWanted = lNumTracks + (lExtraTracks > 0 ? lExtraTracks : 0);
  if (lWanted > kAUDIO_MAX_TRACKS) lWanted = kAUDIO_MAX_TRACKS;

  // Five sources are held back while the tracks are made, so that a device
  // that runs out still leaves OpenAL a few sources of its own. A device
  // has a fixed number of sources (OpenAL Soft gives 256 unless its
  // configuration says otherwise): the tracks take what it has beyond the
  // five, and the driver says once how many that is, rather than asking past
  // the end and reporting the refusal as an error.
  const long lDevice = DeviceSourceCount();
  // With 256 sources at most 251 become tracks; with five or fewer none do, and the driver still
  // constructs with an empty track range.
  if (lDevice > 0 && lWanted > lDevice - 5) {
    const long lGiven = lDevice > 5 ? lDevice - 5 : 0;
    g_ErrorManager.TraceMessagef(TT_None, "Sound: the output device has %ld sources; %ld tracks of the %ld asked for",
                                 lDevice, lGiven, lWanted);
    lWanted = lGiven;
  }
  ALuint auiHeld[5] = {0, 0, 0, 0, 0};
  alGenSources(5, auiHeld);
  long l = 0;
  for (; l < lWanted; ++l) {
    // OpenAL keeps an error until it is read. Clearing it here makes the check below speak only of
    // this alGenSources, not of the five held sources or an earlier call.
    alGetError();
    ALuint uiSource = 0;
    alGenSources(1, &uiSource);
    ALenum err = alGetError();
    if (err != AL_NO_ERROR) {
      ReportErrorCode(err, "CAudioDrv::CAudioDrv->alGenSources");
      // The first refusal ends the loop but not the construction: the sources made so far are
      // kept.
      break;
    }
    m_pSource[l] = new CSource(uiSource);
    EASSERT(m_pSource[l] && "CAudioDrv::CAudioDrv memory error.");
  }
  // Gives the five back now that the tracks exist. Had they not been generated, their names would
  // still be 0, so the error state is cleared right after.
  alDeleteSources(5, auiHeld);
  alGetError();
  // The number really made, not the number wanted. Every index below it holds a source, which is
  // what the range checks in the other methods rely on.
  m_lNumSources = l;

  // The last source is also the one that AttachSample uses for the audition buffer. The 32 bytes
  // are two slot ids, the size SetTrackActiveSends writes.
  if (m_lNumSources > 0) {
    unsigned char aZero[32];
    memset(aZero, 0, sizeof(aZero));
    m_pSource[m_lNumSources - 1]->SetEAXProp(AudioDrvEAX::kACTIVEFXSLOTID, aZero, sizeof(aZero));
  }
  for (long s = 0; s < m_lNumSlots && s < kAUDIO_MAX_SLOTS; ++s) {
    m_pSlot[s] = new CSlot(s);
    EASSERT(m_pSlot[s] && "CAudioDrv::CAudioDrv memory error.");
  }

  // The audition buffer is held by its own pointer. The sample list is set empty after it is made,
  // and the destructor deletes it apart from that list.
  ALuint uiAudition = 0;
  alGenBuffers(1, &uiAudition);
  alGetError();
  m_pAuditionBuffer = new CBuffer(uiAudition);
  m_pBufferList = nullptr;
  m_lNumBuffers = 0;

  m_pExclusiveLock = SDL_CreateMutex();
  m_pAudioDrv = this;
}

CAudioDrv::~CAudioDrv() {
  // Sources let go of their buffers first, since OpenAL will not delete a buffer that a source
  // still uses. The loop that follows ends only because each FreeAudioSample takes the list's head
  // off the list. The sources themselves must outlive that loop, because FreeAudioSample looks
  // through all of them.
  for (long l = 0; l < m_lNumSources; ++l) m_pSource[l]->AttachBuffer(nullptr);
  while (m_pBufferList) FreeAudioSample(m_pBufferList);
  delete m_pAuditionBuffer;
  m_pAuditionBuffer = nullptr;
  m_lNumBuffers = 0;
  for (long s = 0; s < kAUDIO_MAX_SLOTS; ++s) {
    delete m_pSlot[s];
    m_pSlot[s] = nullptr;
  }
  m_lNumSlots = 0;
  for (long l = 0; l < m_lNumSources; ++l) {
    delete m_pSource[l];
    m_pSource[l] = nullptr;
  }
  m_lNumSources = 0;
  m_lSoloCount = 0;
  m_lSoloSlotCount = 0;
  delete m_pListener;
  m_pListener = nullptr;
  if (m_pExclusiveLock) SDL_DestroyMutex(m_pExclusiveLock);
  m_pExclusiveLock = nullptr;
}

void CAudioDrv::ReleaseInterface() {
  if (!g_pMainAudioDrv) return;
  CAudioDrv* pDrv = g_pMainAudioDrv;
  // Cleared before the delete, so that nothing run from the destructor can find a half-destroyed
  // driver through the global. A second call finds null and returns.
  g_pMainAudioDrv = nullptr;
  delete pDrv;
}

// ---------------------------------------------------------------------------
// Timer thread and locks

long CAudioDrv::SetSchedulerTimerProc(void (*pProc)()) {
  using namespace AudioDrvTimer;
  if (pProc) {
    // Stored before the thread can start, so the first tick already finds it. If the thread is
    // running, the new procedure simply takes over at a later tick.
    m_SchedulerTimerProc.store(pProc);
    // exchange returns the old value, so only the call that turns false into true creates a
    // thread.
    if (!s_bRunning.exchange(true)) {
      if (pthread_create(&s_Thread, nullptr, &CAudioDrv::UnixTimerThread, nullptr) == 0) {
        s_bThreadStarted = true;
      } else {
        // Taken back so that a later call can try to start the thread again.
        s_bRunning.store(false);
        g_ErrorManager.TraceMessagef(TT_Sound, "CAudioDrv: the scheduler timer thread could not be started\n");
      }
    }
    return static_cast<long>(kTICK_MICROSECONDS);
  }
  // Never under the exclusive lock: a tick may be waiting for it.
  s_bRunning.store(false);
  // The join waits for the current sleep and for a tick in progress. Once it returns, the thread
  // makes no further call to the procedure, and the caller may tear down what the procedure uses.
  // Calling this from within the procedure would make the thread wait for itself.
  if (s_bThreadStarted) {
    pthread_join(s_Thread, nullptr);
    s_bThreadStarted = false;
  }
  m_SchedulerTimerProc.store(nullptr);
  return 0;
}

void CAudioDrv::EventTimerProc(int) {
  // Loaded once into a local, so the pointer that is tested is the one that is called even if
  // another thread stores null in between.
  void (*pProc)() = m_SchedulerTimerProc.load();
  if (pProc) pProc();
}

void* CAudioDrv::UnixTimerThread(void*) {
  using namespace AudioDrvTimer;
  while (s_bRunning.load()) {
    // The procedure's own run time comes on top of the sleep, so ticks are at least 10 ms apart
    // and drift; they are no exact clock.
    usleep(kTICK_MICROSECONDS);
    // Checked again after the sleep, so that a stop requested meanwhile does not get one more
    // tick.
    if (!s_bRunning.load()) break;
    // The procedure is static; the driver object is not needed here.
    void (*pProc)() = m_SchedulerTimerProc.load();
    if (pProc) pProc();
  }
  return nullptr;
}

void CAudioDrv::BeginExclusiveMode() {
  // Each call needs a matching EndExclusiveMode on the same thread, as an SDL mutex is released by
  // the thread that took it.
  if (m_pExclusiveLock) SDL_mutexP(m_pExclusiveLock);
}

void CAudioDrv::EndExclusiveMode() {
  if (m_pExclusiveLock) SDL_mutexV(m_pExclusiveLock);
}

void CAudioDrv::SendMidiDataStream(unsigned char*, unsigned long) {}

// Acts on whichever context is current at the call. Every call needs its UnlockProcessing, which
// sets the context processing again.
void CAudioDrv::LockProcessing() { alcSuspendContext(alcGetCurrentContext()); }

void CAudioDrv::UnlockProcessing() { alcProcessContext(alcGetCurrentContext()); }

// ---------------------------------------------------------------------------
// Samples

bool CAudioDrv::VerifyValidBuffer(CBuffer* pBuffer) {
  if (!pBuffer) return false;
  // Compares addresses only and never reads through pBuffer, so a pointer to a sample already
  // freed can be asked about.
  for (CBuffer* p = m_pBufferList; p; p = p->GetPost())
    if (p == pBuffer) return true;
  return false;
}

// The common path of both public loaders, which differ only in bStreaming. The name is generated
// first and wrapped in a CBuffer, which then takes the data.
bool CAudioDrv::LoadSample(unsigned long ulChannels, unsigned short usBitsPerSample, unsigned long ulSamplesPerSecond,
                           unsigned long ulSize, const void* pData, void** ppSample, bool bTemporary,
                           bool bStreaming) {
  // Set to null first, so that every failure below leaves the caller with null and not an old
  // pointer.
  if (ppSample) *ppSample = nullptr;
  alGetError();
  ALuint uiName = 0;
  alGenBuffers(1, &uiName);
  ALenum err = alGetError();
  if (err != AL_NO_ERROR) {
    ReportErrorCode(err, "CAudioDrv::CreateBuffer->alGenBuffers");
    return false;
  }
  CBuffer* pBuffer = new CBuffer(uiName);
  EASSERT(pBuffer && "CAudioDrv::LoadAudioSample, Memory error.");
  bool bLoaded = bStreaming
                     ? pBuffer->LoadStreamBuffer(pData, ulChannels, usBitsPerSample, ulSamplesPerSecond, ulSize,
                                                 bTemporary)
                     : pBuffer->LoadBuffer(pData, ulChannels, usBitsPerSample, ulSamplesPerSecond, ulSize, bTemporary);
  if (!bLoaded) {
    // The wrapper made for this load is dropped here; *ppSample is still null at this point.
    delete pBuffer;
    return false;
  }
  if (ppSample) *ppSample = pBuffer;
  return true;
}

bool CAudioDrv::LoadAudioSample(unsigned long ulChannels, unsigned short usBitsPerSample,
                                unsigned long ulSamplesPerSecond, unsigned long ulSize, const void* pData,
                                void** ppSample, bool bTemporary) {
  return LoadSample(ulChannels, usBitsPerSample, ulSamplesPerSecond, ulSize, pData, ppSample, bTemporary, false);
}

bool CAudioDrv::LoadAudioStreamingSample(unsigned long ulChannels, unsigned short usBitsPerSample,
                                         unsigned long ulSamplesPerSecond, unsigned long ulSize, const void* pData,
                                         void** ppSample, bool bTemporary) {
  // A streaming sample gets its later data through UpdateTrackStreamBuffer once it is attached to
  // a track.
  return LoadSample(ulChannels, usBitsPerSample, ulSamplesPerSecond, ulSize, pData, ppSample, bTemporary, true);
}

void CAudioDrv::FreeAudioSample(void* pSample) {
  CBuffer* pBuffer = static_cast<CBuffer*>(pSample);
  EASSERT(pBuffer != m_pAuditionBuffer);
  // Null, a sample freed before and a pointer that was never a sample all end here without effect.
  if (!VerifyValidBuffer(pBuffer)) return;
  // One sample can be attached to several tracks, so the search goes on after a match.
  for (long l = 0; l < m_lNumSources; ++l)
    if (m_pSource[l]->GetAttachedBuffer() == pBuffer) m_pSource[l]->AttachBuffer(nullptr);
  // A temporary sample may have been deleted by the stop above.
  if (VerifyValidBuffer(pBuffer)) delete pBuffer;
}

void CAudioDrv::AttachSample(long lTrack, void* pSample, IAUDSoundDistance* pDistance, IAUDSoundCone* pCone) {
  CBuffer* pBuffer = static_cast<CBuffer*>(pSample);
  if (pBuffer && pBuffer == m_pAuditionBuffer) {
    // The audition buffer goes to the last source whatever lTrack says, and the distance and cone
    // arguments are not applied.
    if (m_lNumSources < 1) return;
    CSource* pAudition = m_pSource[m_lNumSources - 1];
    pAudition->SetState(AL_STOPPED, false);
    if (pAudition->GetAttachedBuffer() != pBuffer) pAudition->AttachBuffer(pBuffer);
    return;
  }
  if (!TrackInRange(lTrack, m_lNumSources)) return;
  CSource* pSource = m_pSource[lTrack];
  // Stopped first because OpenAL refuses to change the buffer of a source that is playing or
  // paused.
  pSource->SetState(AL_STOPPED, false);
  // A null sample leaves the present one attached, and a sample already there is not attached
  // twice. A streaming one is attached again even if it is the same. The distance and cone below
  // are updated in all these cases.
  if (pBuffer && (pBuffer != pSource->GetAttachedBuffer() || pBuffer->IsBufferStreaming()))
    pSource->AttachBuffer(pBuffer);
  pSource->UpdateDistanceParameters(pDistance, false);
  pSource->UpdateSoundCone(pCone, false);
}

long CAudioDrv::GetTrackProcessedStreamBufferCount(long lTrack) {
  // 0 for a track out of range reads as nothing to refill, so a feeding loop built on the count
  // does no work.
  if (!TrackInRange(lTrack, m_lNumSources)) return 0;
  return m_pSource[lTrack]->GetProcessedStreamBufferCount();
}

bool CAudioDrv::UpdateTrackStreamBuffer(long lTrack, void* pData, unsigned long ulSize) {
  if (!TrackInRange(lTrack, m_lNumSources)) return false;
  return m_pSource[lTrack]->UpdateStreamBuffer(pData, ulSize);
}

// ---------------------------------------------------------------------------
// Track lists. A walk ends at the first index out of range; at most
// kAUDIO_MAX_TRACKS entries are taken.

void CAudioDrv::PlayTracks(long* plTracks, long lCount, unsigned long ulLoop) {
  if (!plTracks || lCount <= 0) return;
  // The names are gathered in an array of this size, so a longer list is cut here.
  if (lCount > kAUDIO_MAX_TRACKS) lCount = kAUDIO_MAX_TRACKS;
  ALuint auiNames[kAUDIO_MAX_TRACKS];
  ALsizei iNames = 0;
  for (long i = 0; i < lCount; ++i) {
    long lTrack = plTracks[i];
    // Ends the walk instead of skipping the entry. With 64 sources, the list 3, 99, 5 starts track
    // 3 only, and so does 3, 4, 5 when track 4 has no sample.
    if (!TrackInRange(lTrack, m_lNumSources) || !m_pSource[lTrack]->GetAttachedBuffer()) break;
    CSource* pSource = m_pSource[lTrack];
    pSource->SetState(AL_PLAYING, true);
    pSource->SetLoop(ulLoop != 0);
    auiNames[iNames++] = pSource->GetSource();
    RecordHookSample(kHOOK_TRACKPLAY, lTrack, pSource->GetAttachedBuffer());
  }
  // One call for the whole list, so that its tracks start together; separate calls could start
  // them slightly apart.
  if (iNames > 0) alSourcePlayv(iNames, auiNames);
}

void CAudioDrv::PauseTracks(long* plTracks, long lCount) {
  if (!plTracks || lCount <= 0) return;
  if (lCount > kAUDIO_MAX_TRACKS) lCount = kAUDIO_MAX_TRACKS;
  ALuint auiNames[kAUDIO_MAX_TRACKS];
  long lNames = 0;
  for (long i = 0; i < lCount; ++i) {
    long lTrack = plTracks[i];
    // A track without a sample does not end the walk here, unlike in PlayTracks.
    if (!TrackInRange(lTrack, m_lNumSources)) break;
    CSource* pSource = m_pSource[lTrack];
    pSource->SetState(AL_PAUSED, true);
    auiNames[lNames++] = pSource->GetSource();
    // A pause is recorded under the same hook type as a stop, so a reader of the records cannot
    // tell the two apart by type.
    RecordHookSample(kHOOK_TRACKSTOP, lTrack, pSource->GetAttachedBuffer());
  }
  for (long i = 0; i < lNames; ++i) alSourcePause(auiNames[i]);
}

void CAudioDrv::StopTracks(long* plTracks, long lCount) {
  if (!plTracks || lCount <= 0) return;
  if (lCount > kAUDIO_MAX_TRACKS) lCount = kAUDIO_MAX_TRACKS;
  ALuint auiNames[kAUDIO_MAX_TRACKS];
  long lNames = 0;
  for (long i = 0; i < lCount; ++i) {
    long lTrack = plTracks[i];
    if (!TrackInRange(lTrack, m_lNumSources)) break;
    CSource* pSource = m_pSource[lTrack];
    // Fetched before the state changes, so the choice below and the hook record both refer to the
    // sample the track had when the stop was asked for.
    CBuffer* pBuffer = pSource->GetAttachedBuffer();
    // A streaming track is stopped through its source object alone. The others are only marked
    // here, and their names are collected for the alSourceStop loop at the end.
    if (pBuffer && pBuffer->IsBufferStreaming()) {
      pSource->SetState(AL_STOPPED, false);
    } else {
      pSource->SetState(AL_STOPPED, true);
      auiNames[lNames++] = pSource->GetSource();
    }
    RecordHookSample(kHOOK_TRACKSTOP, lTrack, pBuffer);
  }
  for (long i = 0; i < lNames; ++i) alSourceStop(auiNames[i]);
}

void CAudioDrv::StopAllTracks() {
  for (long l = 0; l < GetNumSources(); ++l) {
    // StopTracks takes a list, so each track goes in as a list of one, through a copy that leaves
    // the loop counter out of reach.
    long lTrack = l;
    StopTracks(&lTrack, 1);
  }
}

void CAudioDrv::StopTracksLooping(long* plTracks, long lCount) {
  if (!plTracks || lCount <= 0) return;
  for (long i = 0; i < lCount; ++i) {
    long lTrack = plTracks[i];
    // Skips a bad entry and goes on, where the other list calls end their walk. No name array is
    // filled, so the count needs no cap.
    if (!TrackInRange(lTrack, m_lNumSources) || !m_pSource[lTrack]->GetAttachedBuffer()) continue;
    m_pSource[lTrack]->SetLoop(false);
  }
}

// ---------------------------------------------------------------------------
// Track parameters

void CAudioDrv::SetTrackLevel(long lTrack, float fLevel) {
  // 1.7 becomes 1 and -0.2 becomes 0. The test is written as !(fLevel >= 0) so that NaN, which
  // fails every comparison, also becomes 0 and passes the assertion.
  if (fLevel > 1.0f) fLevel = 1.0f;
  else if (!(fLevel >= 0.0f)) fLevel = 0.0f;
  EASSERT(fLevel <= 1 && fLevel >= 0 && "CAudioDrv::SetTrackLevel, Level invalid.");
  bool bInRange = TrackInRange(lTrack, GetNumSources());
  if (bInRange) SetOpenALSourceProperty(lTrack, AL_GAIN, &fLevel);
  // Recorded even for a track out of range, then with level 0. The position, velocity and
  // orientation setters differ: they return early and record nothing.
  RecordHookFloat(kHOOK_TRACKLEVEL, lTrack, bInRange ? fLevel : 0.0f);
}

void CAudioDrv::SetTrackPosition(long lTrack, IAUDVector& vPosition) {
  if (!TrackInRange(lTrack, GetNumSources())) return;
  // The source gets a local copy, so the caller's vector stays as it was whatever the call does
  // with its argument.
  IAUDVector v = vPosition;
  m_pSource[lTrack]->SetPosition(v);
  RecordHookVector(kHOOK_TRACKPOSITION, lTrack, v);
}

void CAudioDrv::SetTrackVelocity(long lTrack, IAUDVector& vVelocity) {
  if (!TrackInRange(lTrack, GetNumSources())) return;
  IAUDVector v = vVelocity;
  m_pSource[lTrack]->SetVelocity(v);
  RecordHookVector(kHOOK_TRACKVELOCITY, lTrack, v);
}

void CAudioDrv::SetTrackOrientation(long lTrack, IAUDVector& vOrientation) {
  if (!TrackInRange(lTrack, GetNumSources())) return;
  IAUDVector v = vOrientation;
  m_pSource[lTrack]->SetOrientation(v);
  RecordHookVector(kHOOK_TRACKORIENTATION, lTrack, v);
}

void CAudioDrv::SetTrackMode(long lTrack, unsigned long ulMode) {
  EASSERT((ulMode == 0 || ulMode == 1) && "CAudioDrv::SetTrackMode, Mode invalid.");
  bool bInRange = TrackInRange(lTrack, GetNumSources());
  if (bInRange) m_pSource[lTrack]->SetMode(ulMode);
  // A track out of range is recorded with mode 0, whatever mode was asked for.
  RecordHookValue(kHOOK_TRACKMODE, lTrack, bInRange ? static_cast<uint32_t>(ulMode) : 0u);
}

void CAudioDrv::SetTrackPitch(long lTrack, float fPitch) {
  // 3.0 becomes 2.0. A negative pitch and NaN become 0 and so fall into the branch below, which
  // ignores the request.
  if (fPitch > 2.0f) fPitch = 2.0f;
  else if (!(fPitch >= 0.0f)) fPitch = 0.0f;
  bool bInRange = TrackInRange(lTrack, GetNumSources());
  if (fPitch <= 0.0f) {
    // OpenAL takes no pitch of 0: the track keeps the pitch it has.
    g_ErrorManager.TraceMessagef(TT_Sound, "CAudioDrv::SetTrackPitch: pitch %f on track %ld ignored\n",
                                 static_cast<double>(fPitch), lTrack);
    // The 1.0 only satisfies the assertion below; a track out of range is not touched, and its
    // hook record says 0.
    fPitch = bInRange ? m_pSource[lTrack]->GetPitch() : 1.0f;
  }
  EASSERT(fPitch <= 2.0f && fPitch > 0.0f && "CAudioDrv::SetTrackPitch, Pitch invalid.");
  if (bInRange) m_pSource[lTrack]->SetPitch(fPitch);
  RecordHookFloat(kHOOK_TRACKPITCH, lTrack, bInRange ? fPitch : 0.0f);
}

void CAudioDrv::GetTrackState(long lTrack, IAUDTrackState* pState) {
  if (!pState) return;
  pState->dwMode = 0;
  pState->vPosition = pState->vPathOffset = IAUDVector{0.0f, 0.0f, 0.0f};
  if (!TrackInRange(lTrack, GetNumSources())) {
    pState->flLevel = 0.0f;
    pState->dwActiveSends = 0;
    for (int s = 0; s < 32; ++s) pState->aflSendLevel[s] = pState->aflSendHFLevel[s] = 0.0f;
    return;
  }
  CSource* pSource = m_pSource[lTrack];
  pState->flLevel = pSource->GetGain();
  pState->flPitch = pSource->GetPitch();
  pState->dwActiveSends = static_cast<uint32_t>(GetActiveSends(lTrack));
  AudioDrvEAX::SSendParameters aSends[4];
  memset(aSends, 0, sizeof(aSends));
  // Without EAX nothing is read back and the sends report 0.
  bool bRead = pSource->GetEAXProp(AudioDrvEAX::kSENDPARAMETERS, aSends, sizeof(aSends));
  for (int s = 0; s < 32; ++s) {
    // The read result matters because 0 millibels is full level: converting an unread, zeroed
    // record would report gain 1.0 instead of 0. Only four sends are read, so entries 4 to 31
    // report 0.
    if (bRead && s <= 3) {
      pState->aflSendLevel[s] = AudioDrvEAX::MillibelsToGain(aSends[s].lSend);
      pState->aflSendHFLevel[s] = AudioDrvEAX::MillibelsToGain(aSends[s].lSendHF);
    } else {
      pState->aflSendLevel[s] = pState->aflSendHFLevel[s] = 0.0f;
    }
  }
}

bool CAudioDrv::GetTrackPlayingState(long lTrack) {
  if (!TrackInRange(lTrack, m_lNumSources)) return false;
  ALint iState = m_pSource[lTrack]->GetState();
  // A paused track counts as playing, so this tells whether the track is in use, not whether it
  // can be heard.
  return iState == AL_PLAYING || iState == AL_PAUSED;
}

IAUDVector CAudioDrv::GetTrackPosition(long lTrack) {
  // A track out of range reports the origin, which looks the same as a track placed there.
  IAUDVector v = {0.0f, 0.0f, 0.0f};
  if (TrackInRange(lTrack, GetNumSources())) {
    const float* pf = m_pSource[lTrack]->GetPosition();
    v.x = pf[0];
    v.y = pf[1];
    v.z = pf[2];
  }
  return v;
}

void CAudioDrv::SetTrackDirectLevel(long lTrack, long lMillibels, unsigned long ulFlags) {
  if (TrackInRange(lTrack, GetNumSources())) {
    // Narrowed to 32 bits, because the size passed along must match the property's 4-byte value
    // and long is 8 bytes on 64-bit Linux.
    int32_t lValue = static_cast<int32_t>(lMillibels);
    m_pSource[lTrack]->SetEAXProp(AudioDrvEAX::kDIRECT | ulFlags, &lValue, sizeof(lValue));
  }
  // The source gets millibels but the record holds linear gain: -600 is recorded as about 0.50. It
  // is written for a track out of range too.
  RecordHookFloat(kHOOK_TRACKDIRECTLEVEL, lTrack, AudioDrvEAX::HookGain(lMillibels));
}

void CAudioDrv::SetTrackDirectHFLevel(long lTrack, long lMillibels, unsigned long ulFlags) {
  if (TrackInRange(lTrack, GetNumSources())) {
    int32_t lValue = static_cast<int32_t>(lMillibels);
    m_pSource[lTrack]->SetEAXProp(AudioDrvEAX::kDIRECTHF | ulFlags, &lValue, sizeof(lValue));
  }
  RecordHookFloat(kHOOK_TRACKDIRECTHFLEVEL, lTrack, AudioDrvEAX::HookGain(lMillibels));
}

void CAudioDrv::SetTrackActiveSends(long lTrack, unsigned long ulSlotMask, unsigned long ulFlags) {
  bool bInRange = TrackInRange(lTrack, GetNumSources());
  if (bInRange) {
    _GUID aSlots[2];
    memset(aSlots, 0, sizeof(aSlots));
    long lFilled = 0;
    // Takes the lowest set bits first until the limit of active slots, at most two, is reached.
    // With four slots and a limit of two, mask 10 gives slots 1 and 3, while mask 7 gives slots 0
    // and 1 and drops slot 2. Entries left over stay zero.
    for (long s = 0; s < m_lNumSlots && s < 4 && lFilled < m_lMaxActiveSlots && lFilled < 2; ++s)
      if (ulSlotMask & (1ul << s)) aSlots[lFilled++] = g_aguidEAX40FXSlot[s];
    m_pSource[lTrack]->SetEAXProp(AudioDrvEAX::kACTIVEFXSLOTID | ulFlags, aSlots, sizeof(aSlots));
  }
  // Holds the mask as asked for, including slots that did not fit.
  RecordHookValue(kHOOK_TRACKACTIVESENDS, lTrack, bInRange ? static_cast<uint32_t>(ulSlotMask) : 0u);
}

void CAudioDrv::SetTrackSendLevel(long lTrack, long lSend, long lMillibels, unsigned long ulFlags) {
  if (TrackInRange(lTrack, GetNumSources()) && lSend >= 0 && lSend <= 3) {
    AudioDrvEAX::SSendParameters aSends[4];
    memset(aSends, 0, sizeof(aSends));
    CSource* pSource = m_pSource[lTrack];
    // All four sends are one property, so the record is read, one field is changed and the whole
    // is written back; this keeps the other sends and the slot ids. If the read fails nothing is
    // written, as zeros would overwrite them.
    if (pSource->GetEAXProp(AudioDrvEAX::kSENDPARAMETERS, aSends, sizeof(aSends))) {
      aSends[lSend].lSend = static_cast<int32_t>(lMillibels);
      pSource->SetEAXProp(AudioDrvEAX::kSENDPARAMETERS | ulFlags, aSends, sizeof(aSends));
    }
  }
  // Made whether or not the source was changed. The record may be null, and lParameter holds the
  // send number as given, even outside 0..3.
  SHookRecord* pRecord = NewHookRecord(kHOOK_TRACKSENDLEVEL, lTrack);
  if (pRecord) {
    pRecord->lParameter = lSend;
    pRecord->Value.fValue = AudioDrvEAX::HookGain(lMillibels);
  }
}

void CAudioDrv::SetTrackSendHFLevel(long lTrack, long lSend, long lMillibels, unsigned long ulFlags) {
  if (TrackInRange(lTrack, GetNumSources()) && lSend >= 0 && lSend <= 3) {
    AudioDrvEAX::SSendParameters aSends[4];
    memset(aSends, 0, sizeof(aSends));
    CSource* pSource = m_pSource[lTrack];
    if (pSource->GetEAXProp(AudioDrvEAX::kSENDPARAMETERS, aSends, sizeof(aSends))) {
      // As in SetTrackSendLevel, but only the high-frequency level changes; the send's main level
      // goes back as it was read.
      aSends[lSend].lSendHF = static_cast<int32_t>(lMillibels);
      pSource->SetEAXProp(AudioDrvEAX::kSENDPARAMETERS | ulFlags, aSends, sizeof(aSends));
    }
  }
  SHookRecord* pRecord = NewHookRecord(kHOOK_TRACKSENDHFLEVEL, lTrack);
  if (pRecord) {
    pRecord->lParameter = lSend;
    pRecord->Value.fValue = AudioDrvEAX::HookGain(lMillibels);
  }
}

// ---------------------------------------------------------------------------
// Effect slots (none exist without EAX)

void CAudioDrv::SetSlotLevel(long lSlot, float fLevel, unsigned long ulFlags) {
  // Without EAX there are no slots, so the call only leaves its hook record, with the level
  // exactly as passed.
  if (TrackInRange(lSlot, m_lNumSlots)) m_pSlot[lSlot]->SetGain(fLevel, ulFlags);
  RecordHookFloat(kHOOK_SLOTLEVEL, lSlot, fLevel);
}

void CAudioDrv::SetSlotFlags(long lSlot, unsigned long ulFlags, unsigned long ulDeferFlags) {
  uint32_t ulNow = 0;
  if (TrackInRange(lSlot, m_lNumSlots)) {
    m_pSlot[lSlot]->SetFlags(ulFlags, ulDeferFlags);
    // Read back after the set, so the record shows the flags the slot reports and not those
    // requested; without such a slot it shows 0.
    ulNow = static_cast<uint32_t>(m_pSlot[lSlot]->GetFlags());
  }
  RecordHookValue(kHOOK_SLOTFLAGS, lSlot, ulNow);
}

void CAudioDrv::SetSlotEffect(long, _GUID) {}

void CAudioDrv::SetSlotEffectParameter(long lSlot, long lParameter, void* pData, unsigned long ulSize,
                                       unsigned long ulFlags) {
  if (TrackInRange(lSlot, m_lNumSlots)) m_pSlot[lSlot]->SetParameter(lParameter, pData, ulSize, ulFlags);
  SHookRecord* pRecord = NewHookRecord(kHOOK_SLOTEFFECTPARAMETER, lSlot);
  if (pRecord) {
    pRecord->lParameter = lParameter;
    // The hook record takes at most 12 bytes. Larger data still reaches the slot above, but the
    // record then has size 0, the same as for null data.
    if (pData && ulSize <= 12) {
      memcpy(pRecord->Value.abData, pData, ulSize);
      pRecord->ulSize = static_cast<uint32_t>(ulSize);
    } else {
      pRecord->ulSize = 0;
    }
  }
}

void CAudioDrv::GetSlotLevel(long lSlot, float* pfLevel) {
  // For a slot that does not exist the caller's variable keeps its value, so set it beforehand.
  // GetSlotFlags behaves alike, whereas GetSlotEffect and GetSlotEffectParameter clear their
  // output.
  if (pfLevel && TrackInRange(lSlot, m_lNumSlots)) *pfLevel = m_pSlot[lSlot]->GetGain();
}

void CAudioDrv::GetSlotFlags(long lSlot, unsigned long* pulFlags) {
  if (pulFlags && TrackInRange(lSlot, m_lNumSlots)) *pulFlags = m_pSlot[lSlot]->GetFlags();
}

void CAudioDrv::GetSlotEffect(long lSlot, _GUID* pGuid) {
  if (!pGuid) return;
  if (TrackInRange(lSlot, m_lNumSlots))
    *pGuid = m_pSlot[lSlot]->GetEffect();
  else
    memset(pGuid, 0, sizeof(*pGuid));
}

void CAudioDrv::GetSlotEffectParameter(long lSlot, long lParameter, void* pData, unsigned long ulSize) {
  if (!pData) return;
  // Cleared first, so that a missing slot yields zeros; pData must have room for ulSize bytes.
  memset(pData, 0, ulSize);
  if (TrackInRange(lSlot, m_lNumSlots)) m_pSlot[lSlot]->GetParameter(lParameter, pData, ulSize);
}

void CAudioDrv::SetTrackEAX(long lTrack, unsigned long ulProperty, void* pData, unsigned long ulSize) {
  // Hands a raw property to the source. Unlike the named track setters, this leaves no hook
  // record.
  if (TrackInRange(lTrack, GetNumSources())) m_pSource[lTrack]->SetEAXProp(ulProperty, pData, ulSize);
}

void CAudioDrv::GetTrackEAX(long lTrack, unsigned long ulProperty, void* pData, unsigned long ulSize) {
  if (TrackInRange(lTrack, GetNumSources())) m_pSource[lTrack]->GetEAXProp(ulProperty, pData, ulSize);
}

void CAudioDrv::SetSlotEAX(long lSlot, unsigned long ulProperty, void* pData, unsigned long ulSize) {
  if (TrackInRange(lSlot, m_lNumSlots)) m_pSlot[lSlot]->SetEAX(ulProperty, pData, ulSize);
}

void CAudioDrv::GetSlotEAX(long lSlot, unsigned long ulProperty, void* pData, unsigned long ulSize) {
  if (TrackInRange(lSlot, m_lNumSlots)) m_pSlot[lSlot]->GetEAX(ulProperty, pData, ulSize);
}

void CAudioDrv::SetContextEAX(unsigned long ulProperty, void* pData, unsigned long ulSize) {
  // The function pointer is tested on each call, so without it the request is dropped. The 0
  // stands in the source argument, as a context property belongs to no source.
  if (m_EAXSet) m_EAXSet(&g_guidEAX40Context, static_cast<ALuint>(ulProperty), 0, pData, static_cast<ALuint>(ulSize));
}

void CAudioDrv::GetContextEAX(unsigned long ulProperty, void* pData, unsigned long ulSize) {
  if (m_EAXGet) m_EAXGet(&g_guidEAX40Context, static_cast<ALuint>(ulProperty), 0, pData, static_cast<ALuint>(ulSize));
}

// ---------------------------------------------------------------------------
// Listener

void CAudioDrv::SetListenerLevel(float fLevel) {
  // Clamped as track levels are.
  if (fLevel > 1.0f) fLevel = 1.0f;
  else if (!(fLevel >= 0.0f)) fLevel = 0.0f;
  EASSERT(fLevel <= 1 && fLevel >= 0 && "CAudioDrv::SetListenerLevel, Level invalid.");
  if (m_pListener) m_pListener->SetGain(fLevel);
}

void CAudioDrv::SetListenerPosition(IAUDVector& vPosition) {
  IAUDVector v = vPosition;
  if (m_pListener) m_pListener->SetPosition(v);
}

void CAudioDrv::SetListenerVelocity(IAUDVector& vVelocity) {
  IAUDVector v = vVelocity;
  if (m_pListener) m_pListener->SetVelocity(v);
}

void CAudioDrv::SetListenerOrientation(IAUDVector& vFront, IAUDVector& vTop) {
  // The order matters: front first, then top, as in OpenAL's AL_ORIENTATION.
  IAUDVector av[2] = {vFront, vTop};
  if (m_pListener) m_pListener->SetOrientation(av);
}

// ---------------------------------------------------------------------------
// OpenAL source properties

long CAudioDrv::SetOpenALSourceProperty(long lSourceIndex, unsigned int uiProperty, void* pValue) {
  EASSERT(lSourceIndex < m_lNumSources);
  // Failure is a nonzero code. Where long has 64 bits this value is positive, so callers should
  // compare with 0 and not test the sign.
  if (lSourceIndex < 0 || !pValue) return static_cast<long>(0x80000002u);
  CSource* pSource = m_pSource[lSourceIndex];
  // Drops an error left by an earlier call, which would otherwise be reported below as a failure
  // of this one.
  alGetError();
  switch (uiProperty) {
    // Gain goes through the source object, while the reference distance is set on the OpenAL
    // source directly. pValue must point to a float for both.
    case AL_GAIN: pSource->SetGain(*static_cast<float*>(pValue)); break;
    case AL_REFERENCE_DISTANCE: alSourcef(pSource->GetSource(), AL_REFERENCE_DISTANCE, *static_cast<float*>(pValue)); break;
    default: EASSERT(0); return static_cast<long>(0x80000002u);
  }
  ALenum err = alGetError();
  if (err != AL_NO_ERROR) {
    ReportErrorCode(err, "CAudioDrv::SetOpenALSourceProperty->alSourcei");
    return static_cast<long>(0x80000002u);
  }
  return 0;
}

long CAudioDrv::GetOpenALSourceProperty(long lSourceIndex, unsigned int uiProperty, void* pValue) {
  EASSERT(lSourceIndex < m_lNumSources);
  if (lSourceIndex < 0 || !pValue) return static_cast<long>(0x80000002u);
  CSource* pSource = m_pSource[lSourceIndex];
  alGetError();
  switch (uiProperty) {
    // Asks the source object for the gain, matching the path that SetOpenALSourceProperty takes to
    // set it.
    case AL_GAIN: *static_cast<float*>(pValue) = pSource->GetGain(); break;
    case AL_REFERENCE_DISTANCE: alGetSourcef(pSource->GetSource(), AL_REFERENCE_DISTANCE, static_cast<float*>(pValue)); break;
    default: EASSERT(0); return static_cast<long>(0x80000002u);
  }
  ALenum err = alGetError();
  if (err != AL_NO_ERROR) {
    ReportErrorCode(err, "CAudioDrv::GetOpenALSourceProperty->alSourcei");
    return static_cast<long>(0x80000002u);
  }
  return 0;
}
