// Driver construction, track lists, parameter caches and the error lines,
// on OpenAL Soft's null output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AudioTestSupport.h"
#include "NonTW/AudioDrv/AudioDrv.h"
#include "NonTW/AudioDrv/Buffer.h"
#include "NonTW/AudioDrv/Source.h"

using namespace AudioDrvTest;

namespace {

// The size is in bytes, two per 16-bit sample. The default of half a second suits tests that look
// at attachment or properties; those that check playing states ask for 2 seconds so that the
// sample does not end in between.
void* ObjLoadMono(CAudioDrv* pDrv, double seconds = 0.5, bool bTemporary = false) {
  std::vector<short> data = MakeTone(440.0, 0.3, seconds);
  void* pSample = nullptr;
  EXPECT_TRUE(pDrv->LoadAudioSample(1, 16, 48000, data.size() * 2, data.data(), &pSample, bTemporary));
  return pSample;
}

// 9600 shorts are 4800 stereo frames, 0.1 seconds at 48000 Hz. The content does not matter,
// because tests use this for the rules that depend on the channel count.
void* ObjLoadStereo(CAudioDrv* pDrv) {
  std::vector<short> data(9600, 100);
  void* pSample = nullptr;
  EXPECT_TRUE(pDrv->LoadAudioSample(2, 16, 48000, data.size() * 2, data.data(), &pSample, false));
  return pSample;
}

// Indexes the driver's source table directly, so the track must exist and the driver must be
// alive.
ALuint ObjSourceName(long lTrack) { return CAudioOAL::m_pSource[lTrack]->GetSource(); }

// Reads the value back from OpenAL and not from the driver's cache. The start value of -1 shows up
// when the query writes nothing.
float ObjSourceFloat(long lTrack, ALenum eParam) {
  ALfloat f = -1.0f;
  alGetSourcef(ObjSourceName(lTrack), eParam, &f);
  return f;
}

// The tracks are what was asked for, as far as the device's sources go:
// OpenAL Soft's own default of 256 sources, or fewer, gives five fewer
// tracks, and the driver says so in one line, no error.
TEST(AudioDrvObjects, TrackCountFollowsTheRequestAndTheDevice) {
  // Requests outside 1 to 256 count as 256. With 300 sources the device could give 295 tracks, so
  // the request decides; with 64 it gives 59, and with the default 256 it gives 251. The pair 251
  // and 252 lies on either side of that limit.
  struct {
    long requested;
    const char* conf;
    long tracks;
  } const cases[] = {
      {0, "sources = 300", 256},
      {1000, "sources = 300", 256},
      {12, "sources = 300", 12},
      {256, "sources = 64", 59},
      {256, "", 251},
      {251, "", 251},
      {252, "", 251},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.conf) + ", requested " + std::to_string(c.requested));
    RunWithOpenAL("null", c.conf, [&](const SRun&) {
      // Both streams are captured around construction: error reports go to stdout and the note
      // about missing tracks to stderr, so each can be checked alone.
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      IAUDRenderInterface* pRender = RetrieveIAUDRenderInterface(nullptr, c.requested);
      const std::string out = testing::internal::GetCapturedStdout();
      const std::string err = testing::internal::GetCapturedStderr();
      ASSERT_NE(nullptr, pRender);
      CAudioDrv* pDrv = g_pMainAudioDrv;
      EXPECT_EQ(c.tracks, pRender->GetTotalTrackCount());
      EXPECT_EQ(c.tracks - 1, pDrv->GetNumSources());
      EXPECT_EQ(0, pRender->GetTotalSlotCount());
      EXPECT_EQ("", out) << "no error report";
      EXPECT_EQ(std::string::npos, err.find("ERROR")) << err;
      const std::string note = "Sound: the output device has ";
      // The same rule as in the first two cases: a request of 0 or 1000 is treated as 256.
      const long asked = c.requested < 1 || c.requested > 256 ? 256 : c.requested;
      if (c.tracks < asked) {
        const size_t at = err.find(note);
        ASSERT_NE(std::string::npos, at) << err;
        // Searching again from one character after the first hit finds a second copy of the note,
        // if there is one.
        EXPECT_EQ(std::string::npos, err.find(note, at + 1)) << "said once: " << err;
        // For 256 asked and 64 sources the text is "59 tracks of the 256 asked for".
        EXPECT_NE(std::string::npos,
                  err.find(std::to_string(c.tracks) + " tracks of the " + std::to_string(asked) + " asked for"))
            << err;
      } else {
        EXPECT_EQ(std::string::npos, err.find(note)) << err;
      }
      // The smaller count of 3 is ignored as well: the driver keeps the tracks it was built with.
      EXPECT_EQ(pDrv, InitAudioDriver(nullptr, 3, 0)) << "a second call returns the same driver";
      EXPECT_EQ(c.tracks, pDrv->GetTotalTrackCount());
      pRender->ReleaseInterface();
      EXPECT_EQ(nullptr, g_pMainAudioDrv);
      // Checked inside the run for each case, so objects left by one case cannot hide in the next.
      EXPECT_EQ(0u, CAudioOAL::GetCount()) << "every OpenAL object is gone";
    });
  }
}

// The test opens its own device and context, hands the context to the driver and expects to find
// it working after the release.
TEST(AudioDrvObjects, AdoptedContextIsLeftToItsOwner) {
  RunWithOpenAL("null", "", [](const SRun&) {
    ALCdevice* pDevice = alcOpenDevice(nullptr);
    ASSERT_NE(nullptr, pDevice);
    ALCcontext* pContext = alcCreateContext(pDevice, nullptr);
    ASSERT_TRUE(alcMakeContextCurrent(pContext));
    // A context that is not null makes the driver use it instead of opening a device, which
    // m_lUserContext records.
    CAudioDrv* pDrv = InitAudioDriver(pContext, 4, 0);
    EXPECT_EQ(1, CAudioOAL::m_lUserContext);
    EXPECT_EQ(4, pDrv->GetTotalTrackCount());
    ALint iModel = 0;
    iModel = alGetInteger(AL_DISTANCE_MODEL);
    EXPECT_EQ(AL_INVERSE_DISTANCE_CLAMPED, iModel);
    pDrv->ReleaseInterface();
    // Still ours and still current.
    EXPECT_EQ(pContext, alcGetCurrentContext());
    // The pointer alone does not show that the context still works; creating a source without an
    // error does.
    ALuint uiSource = 0;
    alGenSources(1, &uiSource);
    EXPECT_EQ(AL_NO_ERROR, alGetError());
    alDeleteSources(1, &uiSource);
    // OpenAL's order for closing: the context is made not current, then destroyed, and the device
    // is closed last, because it cannot be closed while it still has contexts.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(pContext);
    alcCloseDevice(pDevice);
  });
}

// Entries before the unusable one take effect and those after it do not. Tracks 2 and 3 get a
// sample so that each list has a playable track on both sides of the bad entry.
TEST(AudioDrvObjects, TrackListsStopAtTheFirstUnusableEntry) {
  RunWithOpenAL("null", "sources = 300", [](const SRun&) {
    CAudioDrv* pDrv = InitAudioDriver(nullptr, 256, 0);
    void* pSample = ObjLoadMono(pDrv, 2.0);
    for (long t : {2L, 3L}) pDrv->AttachSample(t, pSample, nullptr, nullptr);

    // With 256 tracks the index 400 is out of range: track 2 plays, and track 3 is not reached
    // although it could play.
    long alOutOfRange[] = {2, 400, 3};
    pDrv->PlayTracks(alOutOfRange, 3, 0);
    EXPECT_TRUE(pDrv->GetTrackPlayingState(2));
    EXPECT_FALSE(pDrv->GetTrackPlayingState(3));
    long alBoth[] = {2, 3};
    pDrv->StopTracks(alBoth, 2);
    EXPECT_FALSE(pDrv->GetTrackPlayingState(2));

    long alNoSample[] = {2, 5, 3};
    pDrv->PlayTracks(alNoSample, 3, 0);
    EXPECT_TRUE(pDrv->GetTrackPlayingState(2));
    EXPECT_FALSE(pDrv->GetTrackPlayingState(3)) << "track 5 has no sample and ends the list";
    pDrv->StopTracks(alBoth, 2);

    long alNegative[] = {-1, 2};
    pDrv->PlayTracks(alNegative, 2, 0);
    EXPECT_FALSE(pDrv->GetTrackPlayingState(2)) << "a negative index ends the list";
    // Setters and queries with a negative index must come back without using it on the source
    // table; the queries answer false and 0.
    pDrv->SetTrackLevel(-3, 0.5f);
    pDrv->SetTrackPitch(-3, 1.5f);
    EXPECT_FALSE(pDrv->GetTrackPlayingState(-1));
    EXPECT_EQ(0, pDrv->GetTrackProcessedStreamBufferCount(-1));

    // Lists longer than the collected-name table are cut to 256 entries.
    std::vector<long> aLong(1000, 2);
    // Naming one track 1000 times passes the 256 limit without needing so many tracks. Play, pause
    // and stop are each called with the long list.
    pDrv->PlayTracks(aLong.data(), static_cast<long>(aLong.size()), 1);
    EXPECT_TRUE(pDrv->GetTrackPlayingState(2));
    pDrv->PauseTracks(aLong.data(), static_cast<long>(aLong.size()));
    EXPECT_TRUE(pDrv->GetTrackPlayingState(2)) << "a paused track counts as playing";
    // The driver counts the track as playing, so the pause itself has to be read from the source's
    // state.
    EXPECT_EQ(AL_PAUSED, CAudioOAL::m_pSource[2]->GetState());
    pDrv->StopTracks(aLong.data(), static_cast<long>(aLong.size()));
    EXPECT_FALSE(pDrv->GetTrackPlayingState(2));

    // Looping is set by PlayTracks and cleared by StopTracksLooping.
    long lTrack = 2;
    // The last argument of PlayTracks turns looping on; the earlier calls with 0 play once.
    pDrv->PlayTracks(&lTrack, 1, 1);
    ALint iLooping = 0;
    alGetSourcei(ObjSourceName(2), AL_LOOPING, &iLooping);
    EXPECT_EQ(AL_TRUE, iLooping);
    // Track 2 stands first, so it is handled before the entries that cannot be used. The track
    // keeps playing, now to the end of its sample, until StopAllTracks.
    long alLoop[] = {2, 400, -1, 7};
    pDrv->StopTracksLooping(alLoop, 4);
    alGetSourcei(ObjSourceName(2), AL_LOOPING, &iLooping);
    EXPECT_EQ(AL_FALSE, iLooping);
    pDrv->StopAllTracks();
    EXPECT_FALSE(pDrv->GetTrackPlayingState(2));
    pDrv->ReleaseInterface();
  });
}

// The driver and OpenAL use opposite directions for z, so it is negated on the way out for tracks
// and listener alike.
TEST(AudioDrvObjects, VectorsAreSentWithZNegatedAndOnlyWhenTheyChange) {
  RunWithOpenAL("null", "", [](const SRun&) {
    CAudioDrv* pDrv = InitAudioDriver(nullptr, 8, 0);
    IAUDVector v = {1.0f, 2.0f, 3.0f};
    pDrv->SetTrackPosition(1, v);
    EXPECT_EQ(3.0f, v.z) << "the caller's vector is not changed";
    ALfloat af[3] = {0, 0, 0};
    alGetSourcefv(ObjSourceName(1), AL_POSITION, af);
    EXPECT_EQ(1.0f, af[0]);
    EXPECT_EQ(2.0f, af[1]);
    EXPECT_EQ(-3.0f, af[2]);
    // The cache holds the vector as sent, so a caller that reads it back gets -3 and not the 3 it
    // set.
    IAUDVector vCached = pDrv->GetTrackPosition(1);
    EXPECT_EQ(-3.0f, vCached.z);
    // Changed behind the driver's back: the same vector again sends nothing.
    alSource3f(ObjSourceName(1), AL_POSITION, 9.0f, 9.0f, 9.0f);
    pDrv->SetTrackPosition(1, v);
    // The 9 written past the driver is still there, which shows that the second call was answered
    // from the cache and did not reach OpenAL.
    alGetSourcefv(ObjSourceName(1), AL_POSITION, af);
    EXPECT_EQ(9.0f, af[0]);
    // Differs from v in z alone, so this also shows that z takes part in the comparison.
    IAUDVector v2 = {1.0f, 2.0f, 4.0f};
    pDrv->SetTrackPosition(1, v2);
    alGetSourcefv(ObjSourceName(1), AL_POSITION, af);
    EXPECT_EQ(-4.0f, af[2]);

    // New tracks face (0, 0, -1) in OpenAL terms.
    alGetSourcefv(ObjSourceName(0), AL_DIRECTION, af);
    EXPECT_EQ(-1.0f, af[2]);
    IAUDVector vVel = {0.0f, 0.0f, 5.0f};
    pDrv->SetTrackVelocity(0, vVel);
    alGetSourcefv(ObjSourceName(0), AL_VELOCITY, af);
    EXPECT_EQ(-5.0f, af[2]);

    IAUDVector vListener = {4.0f, 5.0f, 6.0f};
    pDrv->SetListenerPosition(vListener);
    alGetListenerfv(AL_POSITION, af);
    EXPECT_EQ(-6.0f, af[2]);
    IAUDVector vFront = {0.0f, 0.0f, 1.0f}, vTop = {0.0f, 1.0f, 0.0f};
    pDrv->SetListenerOrientation(vFront, vTop);
    ALfloat afOrient[6];
    // OpenAL returns six floats, the front vector and then the top one: index 2 is the front's z,
    // negated, and index 4 the top's y, unchanged.
    alGetListenerfv(AL_ORIENTATION, afOrient);
    EXPECT_EQ(-1.0f, afOrient[2]);
    EXPECT_EQ(1.0f, afOrient[4]);

    // Listener levels are clamped like track levels.
    pDrv->SetListenerLevel(3.0f);
    ALfloat fGain = 0.0f;
    alGetListenerf(AL_GAIN, &fGain);
    EXPECT_EQ(1.0f, fGain);
    pDrv->SetListenerLevel(-1.0f);
    alGetListenerf(AL_GAIN, &fGain);
    EXPECT_EQ(0.0f, fGain);
    pDrv->ReleaseInterface();
  });
}

// A sample's distance and cone records are sent to the tracks it is attached to if it is mono.
// Stereo tracks keep the values they were created with, even when the records are passed on
// attaching.
TEST(AudioDrvObjects, DistanceAndConeRecordsReachOnlyMonoTracks) {
  RunWithOpenAL("null", "", [](const SRun&) {
    CAudioDrv* pDrv = InitAudioDriver(nullptr, 8, 0);
    // The factor that makes the clamped inverse model reach the attenuation at the maximum
    // distance. At -30 dB the gain is 0.0316 and its inverse 31.623, so 64 * (31.623 - 1) / (2048
    // - 64) = 0.98783.
    EXPECT_NEAR(0.98783f, CSource::ComputeRolloff(64.0f, 2048.0f, -30.0f), 1e-5);
    EXPECT_NEAR(1.0f, CSource::ComputeRolloff(CSource::m_DefaultDistance.fMinDistance,
                                              CSource::m_DefaultDistance.fMaxDistance,
                                              CSource::m_DefaultDistance.fAttenuation), 1e-4);
    // Equal distances would divide by zero in that formula; the expected answer is 1.
    EXPECT_EQ(1.0f, CSource::ComputeRolloff(5.0f, 5.0f, -30.0f));
    // The formula would give a negative factor here, 1 * (0.501 - 1) / 9 or about -0.055, so it is
    // held at 0.
    EXPECT_EQ(0.0f, CSource::ComputeRolloff(1.0f, 10.0f, 6.0f)) << "a gain above 0 dB gives no rolloff";

    // New tracks: reference 64, maximum 2048.
    EXPECT_EQ(64.0f, ObjSourceFloat(0, AL_REFERENCE_DISTANCE));
    EXPECT_EQ(2048.0f, ObjSourceFloat(0, AL_MAX_DISTANCE));

    void* pMono = ObjLoadMono(pDrv);
    // Null records do not leave the track as it was: the mono sample's own distances replace 64
    // and 2048.
    pDrv->AttachSample(0, pMono, nullptr, nullptr);
    EXPECT_EQ(1.0f, ObjSourceFloat(0, AL_REFERENCE_DISTANCE));
    EXPECT_NEAR(1584.89f, ObjSourceFloat(0, AL_MAX_DISTANCE), 0.01f);
    EXPECT_NEAR(1.0f, ObjSourceFloat(0, AL_ROLLOFF_FACTOR), 1e-4);

    IAUDSoundDistance dist = {64.0f, 2048.0f, -30.0f, 0};
    // Acts on the sample but must reach track 0 at once, since the sample is attached there. The
    // record is also stored in the buffer, as the attenuation check below shows.
    pDrv->UpdateBufferDistanceData(pMono, &dist);
    EXPECT_EQ(64.0f, ObjSourceFloat(0, AL_REFERENCE_DISTANCE));
    EXPECT_NEAR(0.98783f, ObjSourceFloat(0, AL_ROLLOFF_FACTOR), 1e-5);
    EXPECT_EQ(-30.0f, static_cast<CBuffer*>(pMono)->GetSoundDistance().fAttenuation);

    IAUDSoundCone cone = {90, 180, -600, 0, 0};
    pDrv->UpdateBufferSoundCone(pMono, &cone);
    EXPECT_EQ(90.0f, ObjSourceFloat(0, AL_CONE_INNER_ANGLE));
    EXPECT_EQ(180.0f, ObjSourceFloat(0, AL_CONE_OUTER_ANGLE));
    // The outside volume is in hundredths of a decibel, and 0.0011513 is ln(10) / 2000. So -600,
    // or -6 dB, becomes a gain of about 0.501.
    EXPECT_NEAR(exp(-600 * 0.0011513), ObjSourceFloat(0, AL_CONE_OUTER_GAIN), 1e-5);

    void* pStereo = ObjLoadStereo(pDrv);
    // Both records are passed with the stereo sample, and the checks below expect none of their
    // values on track 1.
    pDrv->AttachSample(1, pStereo, &dist, &cone);
    IAUDSoundDistance near = {5.0f, 10.0f, -20.0f, 0};
    pDrv->UpdateBufferDistanceData(pStereo, &near);
    EXPECT_EQ(64.0f, ObjSourceFloat(1, AL_REFERENCE_DISTANCE));
    EXPECT_EQ(2048.0f, ObjSourceFloat(1, AL_MAX_DISTANCE));
    // 360 degrees is OpenAL's default and means no cone at all.
    EXPECT_EQ(360.0f, ObjSourceFloat(1, AL_CONE_OUTER_ANGLE));

    float fRef = 0.0f;
    EXPECT_EQ(0, pDrv->GetOpenALSourceProperty(1, AL_REFERENCE_DISTANCE, &fRef));
    EXPECT_EQ(64.0f, fRef);
    fRef = 12.0f;
    // The direct property call returns 0 on success and is not held back by the mono rule: the
    // stereo track takes the 12.
    EXPECT_EQ(0, pDrv->SetOpenALSourceProperty(1, AL_REFERENCE_DISTANCE, &fRef));
    EXPECT_EQ(12.0f, ObjSourceFloat(1, AL_REFERENCE_DISTANCE));
    pDrv->ReleaseInterface();
  });
}

// Each value is checked after clamping, in OpenAL and through the driver's own query. NaN and
// infinity are included because a comparison with NaN is false, so the way a clamp is written
// decides where it ends up.
TEST(AudioDrvObjects, LevelsAndPitchesAreClampedAndCached) {
  RunWithOpenAL("null", "", [](const SRun&) {
    CAudioDrv* pDrv = InitAudioDriver(nullptr, 8, 0);
    struct {
      float in;
      float gain;
    } const levels[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-0.5f, 0.0f}, {NAN, 0.0f}, {INFINITY, 1.0f}};
    for (const auto& c : levels) {
      pDrv->SetTrackLevel(3, c.in);
      EXPECT_EQ(c.gain, ObjSourceFloat(3, AL_GAIN)) << c.in;
      float fGain = -1.0f;
      pDrv->GetOpenALSourceProperty(3, AL_GAIN, &fGain);
      EXPECT_EQ(c.gain, fGain);
    }
    // The order of the rows matters. The last three inputs are not usable pitches and expect the
    // 0.5 set by the row before them, while 3 and infinity are cut to 2.
    struct {
      float in;
      float pitch;
    } const pitches[] = {{1.5f, 1.5f}, {3.0f, 2.0f}, {INFINITY, 2.0f}, {0.5f, 0.5f},
                         {-1.0f, 0.5f}, {NAN, 0.5f}, {0.0f, 0.5f}};
    for (const auto& c : pitches) {
      pDrv->SetTrackPitch(3, c.in);
      EXPECT_EQ(c.pitch, ObjSourceFloat(3, AL_PITCH)) << c.in << ": a pitch of 0 or less keeps the last one";
    }
    // The audition track takes no level from the runtime.
    long lAudition = pDrv->GetAuditionSourceIndex();
    // The audition track is the last one, index 7 of 8.
    EXPECT_EQ(7, lAudition);
    pDrv->SetTrackLevel(lAudition, 0.3f);
    // Still the gain of 1 and not 0.3: the call for this track is ignored.
    EXPECT_EQ(1.0f, ObjSourceFloat(lAudition, AL_GAIN));

    pDrv->SetTrackMode(3, 1);
    ALint iRelative = 0;
    alGetSourcei(ObjSourceName(3), AL_SOURCE_RELATIVE, &iRelative);
    EXPECT_EQ(AL_TRUE, iRelative);

    IAUDTrackState state;
    // Filled with a pattern first, so a field that GetTrackState does not write cannot pass for a
    // zero.
    memset(&state, 0x7f, sizeof(state));
    pDrv->GetTrackState(3, &state);
    EXPECT_EQ(1.0f, state.flLevel) << "the last level set was infinity";
    EXPECT_EQ(0.5f, state.flPitch);
    EXPECT_EQ(0u, state.dwActiveSends);
    // The mode was set to 1 above and did reach OpenAL, yet the state reports 0.
    EXPECT_EQ(0u, state.dwMode);
    for (int s = 0; s < 32; ++s) {
      EXPECT_EQ(0.0f, state.aflSendLevel[s]) << "send " << s << " is reported as 0 without EAX";
      EXPECT_EQ(0.0f, state.aflSendHFLevel[s]);
    }
    for (const IAUDVector& v : {state.vPosition, state.vPathOffset}) {
      EXPECT_EQ(0.0f, v.x);
      EXPECT_EQ(0.0f, v.y);
      EXPECT_EQ(0.0f, v.z);
    }
    // The pattern is put back so that the audition query shows which fields it writes: the level
    // becomes 0 and the pitch keeps the pattern.
    memset(&state, 0x7f, sizeof(state));
    float fUntouched = state.flPitch;
    pDrv->GetTrackState(lAudition, &state);
    EXPECT_EQ(0.0f, state.flLevel);
    EXPECT_EQ(fUntouched, state.flPitch) << "out of range the pitch is not written";

    // Slots do not exist: outputs stay untouched or zero.
    float fSlot = 42.0f;
    pDrv->GetSlotLevel(0, &fSlot);
    EXPECT_EQ(42.0f, fSlot);
    // The fill of 0xff makes the zeros below a proof that the call wrote them, in contrast to
    // GetSlotLevel, which leaves its output alone.
    _GUID guid;
    memset(&guid, 0xff, sizeof(guid));
    pDrv->GetSlotEffect(0, &guid);
    const _GUID zero = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(0, memcmp(&zero, &guid, sizeof(guid)));
    unsigned char abParam[8];
    memset(abParam, 0xff, sizeof(abParam));
    pDrv->GetSlotEffectParameter(0, 1, abParam, sizeof(abParam));
    // The OR is zero only if the first and the last byte are both zero, so the block was cleared
    // over its whole length and not just at the start.
    EXPECT_EQ(0, abParam[0] | abParam[7]);
    EXPECT_FALSE(pDrv->VerifySlotUnlock(0));
    pDrv->ReleaseInterface();
  });
}

// Follows m_lNumBuffers, the count of listed samples, from 2 down to 0: one sample goes when its
// track stops and the other by FreeAudioSample.
TEST(AudioDrvObjects, SamplesAreFreedWithTheirTracksAndTemporaryOnesByTheirStop) {
  RunWithOpenAL("null", "", [](const SRun&) {
    CAudioDrv* pDrv = InitAudioDriver(nullptr, 8, 0);
    void* pSample = ObjLoadMono(pDrv);
    void* pTemporary = ObjLoadMono(pDrv, 0.5, true);
    EXPECT_EQ(2, CAudioOAL::m_lNumBuffers);
    EXPECT_TRUE(pDrv->VerifyValidBuffer(static_cast<CBuffer*>(pTemporary)));
    EXPECT_FALSE(pDrv->VerifyValidBuffer(pDrv->GetAuditionBuffer())) << "the audition buffer is not listed";

    pDrv->AttachSample(1, pSample, nullptr, nullptr);
    pDrv->AttachSample(2, pTemporary, nullptr, nullptr);
    long alTracks[] = {1, 2};
    pDrv->PlayTracks(alTracks, 2, 0);
    // Both tracks stop in one call, but just the temporary sample is freed by it; pSample stays
    // loaded and attached to track 1.
    pDrv->StopTracks(alTracks, 2);
    // The sample is gone by now, so pTemporary serves here as a value to look up and must not be
    // used in any other way.
    EXPECT_FALSE(pDrv->VerifyValidBuffer(static_cast<CBuffer*>(pTemporary)));
    EXPECT_EQ(nullptr, CAudioOAL::m_pSource[2]->GetAttachedBuffer());
    // The stop is recorded for the track although its buffer has been taken away.
    EXPECT_EQ(AL_STOPPED, CAudioOAL::m_pSource[2]->GetSetState());
    EXPECT_EQ(1, CAudioOAL::m_lNumBuffers);

    int iNotASample = 0;
    // A pointer that is not a listed sample is ignored and the count stays at 1.
    pDrv->FreeAudioSample(&iNotASample);
    EXPECT_EQ(1, CAudioOAL::m_lNumBuffers);
    // The sample is still attached to track 1, so freeing it has to detach it there first; OpenAL
    // does not delete a buffer that a source is using.
    pDrv->FreeAudioSample(pSample);
    EXPECT_EQ(0, CAudioOAL::m_lNumBuffers);
    EXPECT_EQ(nullptr, CAudioOAL::m_pSource[1]->GetAttachedBuffer());

    // A load OpenAL refuses leaves no sample behind.
    testing::internal::CaptureStdout();
    short aOdd[3] = {1, 2, 3};
    // Starts as a pointer that is not null, so the null check below shows that a failed load
    // clears the output.
    void* pBad = &iNotASample;
    // A stereo 16-bit frame takes 4 bytes, so a size of 3 is not a whole frame and alBufferData
    // refuses it.
    EXPECT_FALSE(pDrv->LoadAudioSample(2, 16, 48000, 3, aOdd, &pBad, false));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nullptr, pBad);
    // Found at position 0, so the error line is the first thing printed and names both the driver
    // method and the OpenAL call.
    EXPECT_EQ(0u, out.find("ERROR: CBuffer::LoadBuffer->alBufferData reports ")) << out;
    EXPECT_EQ(0, CAudioOAL::m_lNumBuffers);
    pDrv->ReleaseInterface();
  });
}

// Loads each combination of channels and bits through the static and the streaming loader, and
// expects the same format from both.
TEST(AudioDrvObjects, SampleFormatsFollowChannelsAndBits) {
  RunWithOpenAL("null", "", [](const SRun&) {
    CAudioDrv* pDrv = InitAudioDriver(nullptr, 4, 0);
    // Stops the test if either IMA4 format is unknown, because the table below uses both values as
    // expected formats.
    ASSERT_NE(0, CAudioOAL::m_lMonoIMA4Enum);
    ASSERT_NE(0, CAudioOAL::m_lStereoIMA4Enum);
    // One IMA4 block holds 65 frames: 36 bytes per channel.
    unsigned char abData[144];
    memset(abData, 0, sizeof(abData));
    // The sizes are whole units of each format: 36 bytes are one mono IMA4 block and 72 one stereo
    // block. The last column is 1 for one channel and 0 for two.
    struct {
      unsigned long channels;
      unsigned short bits;
      unsigned long size;
      long format;
      uint32_t mono;
    } const cases[] = {
        {1, 8, 64, AL_FORMAT_MONO8, 1},
        {1, 16, 64, AL_FORMAT_MONO16, 1},
        {1, 4, 36, CAudioOAL::m_lMonoIMA4Enum, 1},
        {2, 8, 64, AL_FORMAT_STEREO8, 0},
        {2, 16, 64, AL_FORMAT_STEREO16, 0},
        {2, 4, 72, CAudioOAL::m_lStereoIMA4Enum, 0},
    };
    for (const auto& c : cases) {
      for (bool bStreaming : {false, true}) {
        void* pSample = nullptr;
        bool bLoaded = bStreaming
                           ? pDrv->LoadAudioStreamingSample(c.channels, c.bits, 22050, c.size, abData, &pSample, false)
                           : pDrv->LoadAudioSample(c.channels, c.bits, 22050, c.size, abData, &pSample, false);
        ASSERT_TRUE(bLoaded) << c.channels << " channels, " << c.bits << " bits";
        CBuffer* pBuffer = static_cast<CBuffer*>(pSample);
        EXPECT_EQ(c.format, pBuffer->GetBufferFormat());
        // Despite its name the method answers whether the buffer is mono, so a stereo sample gives
        // 0 and not 2.
        EXPECT_EQ(c.mono, pBuffer->GetBufferChannelCount());
        EXPECT_EQ(c.bits, pBuffer->GetBitsPerSample());
        EXPECT_EQ(22050u, pBuffer->GetSamplesPerSecond());
        // A streaming sample reports size 0, although the data passed with it was accepted.
        EXPECT_EQ(bStreaming ? 0u : c.size, pBuffer->GetSize());
        EXPECT_EQ(bStreaming, pBuffer->IsBufferStreaming());
        // Freed in each round, so the count of 0 checked at the end speaks for the refused load
        // alone.
        pDrv->FreeAudioSample(pSample);
      }
    }
    // An IMA4 size that is not whole blocks is refused by OpenAL.
    testing::internal::CaptureStdout();
    void* pSample = nullptr;
    // One byte short of the 36-byte mono block. The line printed names LoadStreamBuffer, not the
    // LoadBuffer of the static path.
    EXPECT_FALSE(pDrv->LoadAudioStreamingSample(1, 4, 22050, 35, abData, &pSample, false));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, out.find("ERROR: CBuffer::LoadStreamBuffer->alBufferData reports ")) << out;
    EXPECT_EQ(0, CAudioOAL::m_lNumBuffers);
    pDrv->ReleaseInterface();
  });
}

// One list holds a streaming and a static track, which end differently: the stream's queue buffers
// are deleted on a stop, while its sample stays attached.
TEST(AudioDrvObjects, StreamingAndStaticTracksStopTogether) {
  RunWithOpenAL("null", "", [](const SRun&) {
    CAudioDrv* pDrv = InitAudioDriver(nullptr, 8, 0);
    std::vector<short> chunk = MakeTone(440.0, 0.3, 1.0);
    void* pStream = nullptr;
    ASSERT_TRUE(pDrv->LoadAudioStreamingSample(1, 16, 48000, chunk.size() * 2, chunk.data(), &pStream, false));
    void* pStatic = ObjLoadMono(pDrv, 2.0);
    pDrv->AttachSample(0, pStream, nullptr, nullptr);
    pDrv->AttachSample(1, pStatic, nullptr, nullptr);
    long alTracks[] = {0, 1};
    pDrv->PlayTracks(alTracks, 2, 0);
    CSource* pStreamTrack = CAudioOAL::m_pSource[0];
    EXPECT_EQ(CSource::BUFFER_QUEUE_COUNT, pStreamTrack->GetStreamBuffersCount());
    // Right after the start the driver reports 4 buffers to be filled, and the update that follows
    // is accepted.
    EXPECT_EQ(4, pDrv->GetTrackProcessedStreamBufferCount(0));
    EXPECT_TRUE(pDrv->UpdateTrackStreamBuffer(0, chunk.data(), chunk.size() * 2));
    // Playing again keeps the stream buffers it has.
    ALuint auiBefore[CSource::BUFFER_QUEUE_COUNT];
    // Keeps the OpenAL names of the queue buffers, to show first that a second play does not
    // replace them and later that the stop deletes them.
    memcpy(auiBefore, pStreamTrack->GetStreamBuffers(), sizeof(auiBefore));
    long lTrack = 0;
    // Generating new buffers here would leave the old ones behind, so the names must be the same
    // and in the same order.
    pDrv->PlayTracks(&lTrack, 1, 0);
    EXPECT_EQ(CSource::BUFFER_QUEUE_COUNT, pStreamTrack->GetStreamBuffersCount());
    EXPECT_EQ(0, memcmp(auiBefore, pStreamTrack->GetStreamBuffers(), sizeof(auiBefore)));
    for (ALuint uiName : auiBefore) EXPECT_TRUE(alIsBuffer(uiName));
    EXPECT_TRUE(pDrv->GetTrackPlayingState(0));
    EXPECT_TRUE(pDrv->GetTrackPlayingState(1));

    pDrv->StopTracks(alTracks, 2);
    EXPECT_EQ(AL_STOPPED, pStreamTrack->GetSetState()) << "the stop is recorded at once";
    EXPECT_EQ(0, pStreamTrack->GetStreamBuffersCount());
    // With the queue gone there is nothing to refill: the count is 0 and an update is refused
    // instead of reaching a deleted buffer.
    EXPECT_EQ(0, pDrv->GetTrackProcessedStreamBufferCount(0));
    EXPECT_FALSE(pDrv->UpdateTrackStreamBuffer(0, chunk.data(), chunk.size() * 2));
    EXPECT_FALSE(pDrv->GetTrackPlayingState(0));
    EXPECT_FALSE(pDrv->GetTrackPlayingState(1));
    EXPECT_EQ(pStream, pStreamTrack->GetAttachedBuffer()) << "the stream stays attached";
    for (ALuint uiName : auiBefore) EXPECT_FALSE(alIsBuffer(uiName)) << "the stop deletes the stream buffers";
    pDrv->ReleaseInterface();
  });
}

// The audition sound has a buffer of its own outside the sample list and plays on the last track,
// whatever track the caller names.
TEST(AudioDrvObjects, AuditionUsesTheLastTrackAndItsOwnBuffer) {
  RunWithOpenAL("null", "", [](const SRun&) {
    CAudioDrv* pDrv = InitAudioDriver(nullptr, 8, 0);
    std::vector<short> data = MakeTone(440.0, 0.3, 2.0);
    // No sample pointer comes back as it does from LoadAudioSample; the buffer is fetched from the
    // driver.
    EXPECT_TRUE(pDrv->SetAuditionBufferData(1, 16, 48000, data.size() * 2, data.data()));
    CBuffer* pAudition = pDrv->GetAuditionBuffer();
    ASSERT_NE(nullptr, pAudition);
    pDrv->AttachSample(2, pAudition, nullptr, nullptr);
    EXPECT_EQ(nullptr, CAudioOAL::m_pSource[2]->GetAttachedBuffer()) << "the track argument is ignored";
    long lLast = pDrv->GetAuditionSourceIndex();
    EXPECT_EQ(pAudition, CAudioOAL::m_pSource[lLast]->GetAttachedBuffer());
    EXPECT_FALSE(pDrv->GetAuditionSourcePlayback());
    pDrv->PlayTracks(&lLast, 1, 0);
    EXPECT_TRUE(pDrv->GetAuditionSourcePlayback());
    pDrv->StopAllTracks();
    // Stopping the audition track takes a call that names it, as the pause below does.
    EXPECT_TRUE(pDrv->GetAuditionSourcePlayback()) << "StopAllTracks leaves the audition track alone";
    pDrv->PauseTracks(&lLast, 1);
    // This differs from GetTrackPlayingState, which counts a paused track as playing.
    EXPECT_FALSE(pDrv->GetAuditionSourcePlayback()) << "paused is not playing";
    // New data detaches the buffer first.
    EXPECT_TRUE(pDrv->SetAuditionBufferData(1, 16, 48000, data.size(), data.data()));
    EXPECT_EQ(nullptr, CAudioOAL::m_pSource[lLast]->GetAttachedBuffer());
    pDrv->ReleaseInterface();
  });
}

// ReportErrorCode needs no driver and no context, so the lines are checked without RunWithOpenAL.
TEST(AudioDrvObjects, ErrorLinesNameTheCallAndTheCode) {
  struct {
    int code;
    const char* line;
  } const cases[] = {
      {AL_INVALID_VALUE, "ERROR: here reports AL_INVALID_VALUE error.\n"},
      {AL_NO_ERROR, "ERROR: here reports AL_NO_ERROR error.\n"},
      {AL_INVALID_NAME, "ERROR: here reports AL_INVALID_NAME error.\n"},
      {AL_INVALID_ENUM, "ERROR: here reports AL_INVALID_ENUM error.\n"},
      {AL_INVALID_OPERATION, "ERROR: here reports AL_INVALID_OPERATION error.\n"},
      {AL_OUT_OF_MEMORY, "ERROR: here reports AL_OUT_OF_MEMORY error.\n"},
      {-1, "ERROR: here <- DEBUG_MESSAGE\n"},
      {0xBEEF, "ERROR: here reports unknown error beef.\n"},
  };
  for (const auto& c : cases) {
    // Each line has its own capture, since gtest allows one stdout capture at a time, and the
    // comparison covers the whole output, not just a part.
    testing::internal::CaptureStdout();
    CAudioOAL::ReportErrorCode(c.code, "here");
    EXPECT_EQ(c.line, testing::internal::GetCapturedStdout());
  }
  testing::internal::CaptureStdout();
  // One character over the limit of 448: the error line is not shortened but replaced by the
  // message about its length.
  CAudioOAL::ReportErrorCode(AL_INVALID_VALUE, std::string(449, 'x').c_str());
  EXPECT_EQ("Error report string exceeded max length of 448 characters.\n", testing::internal::GetCapturedStdout());
  testing::internal::CaptureStdout();
  // Exactly 448 is still accepted and printed in full, which fixes the limit from the other side.
  CAudioOAL::ReportErrorCode(AL_INVALID_VALUE, std::string(448, 'x').c_str());
  EXPECT_EQ("ERROR: " + std::string(448, 'x') + " reports AL_INVALID_VALUE error.\n",
            testing::internal::GetCapturedStdout());
  testing::internal::CaptureStdout();
  // Unknown codes are printed in decimal here, sign included, whereas ReportErrorCode prints them
  // in hexadecimal, as beef above.
  CAudioOAL::ReportEAXErrorCode(-7, "eax");
  EXPECT_EQ("ERROR: eax reports unknown error -7.\n", testing::internal::GetCapturedStdout());
}

}  // namespace
