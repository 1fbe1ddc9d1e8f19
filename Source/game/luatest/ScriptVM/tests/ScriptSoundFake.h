// A sound manager that records what the sound natives ask of it. Cues by
// name: "Chime" is 0x51, "Drone" 0x52 (music); a cue plays until the test
// or a stop ends it.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TWSound/SoundManager.h"

// Stands in for the sound manager and answers from fixed values while keeping a record of what it
// was asked. Plays, stops and name lookups go into vectors of their own, and most other operations
// are formatted into m_aCalls, which tests compare as text. One cue at a time counts as playing:
// PlaySoundCue sets m_uPlaying, and a matching StopSoundCue, or the test itself, sets it back to
// 0. Nothing here empties the records, so a test clears them between cases.
class CueRecorder : public ESoundManager {
public:
  uint32_t GetSoundCue(const char* szName) override {
    // Recorded before the name is matched, so a test can tell an unknown name, which gives 0, from
    // a lookup that was not made.
    m_aLookups.push_back(szName);
    if (!strcmp(szName, "Chime")) return 0x51;
    if (!strcmp(szName, "Drone")) return 0x52;
    return 0;
  }
  const char* GetCueName(uint32_t uCue) override { return uCue == 0x51 ? "Chime" : nullptr; }
  int PlaySoundCue(uint32_t uiCue, uint32_t uiSource, bool bIgnoreDistance) override {
    m_aPlays.push_back({uiCue, uiSource, bIgnoreDistance});
    m_uPlaying = uiCue;
    // The instance follows from the number of recorded plays: the first after m_aPlays is cleared
    // gives 701, the second 702.
    return 700 + (int)m_aPlays.size();
  }
  // Zero is ruled out first, because an idle recorder holds 0 in m_uPlaying and cue 0 would
  // otherwise count as playing.
  bool SoundCueIsPlaying(uint32_t uiCue) override { return uiCue && uiCue == m_uPlaying; }
  bool IsSoundCueInCategory(uint32_t uCue, SOUNDCATEGORY eCategory) override {
    return uCue == 0x52 && eCategory == kSOUNDCAT_MUSIC;
  }
  void StopSoundCue(uint32_t uCue, uint32_t uSource, uint32_t uInstance) override {
    // A stop reuses the Play record: its last field here says whether an instance was given, not
    // whether distance is ignored.
    m_aStops.push_back({uCue, uSource, uInstance != 0});
    Call("StopSoundCue(%u, %u, %u)", uCue, uSource, uInstance);
    // Source and instance are not compared; stopping a different cue leaves the current one
    // playing.
    if (uCue == m_uPlaying) m_uPlaying = 0;
  }
  uint32_t RequestSoundSource(EEntity*, const EVec3&, EEntity**) override { return ++m_uSources; }
  uint32_t SoundCueLength(uint32_t uCue) override { return uCue == 0x51 ? 1500 : 0; }
  void SetActive(bool b) { m_bActive = b; }

  void PurgeBanks(const char* szLevel, const char* szVariant, bool bAll) override {
    // A null level is spelled out because passing null to %s is undefined.
    Call("PurgeBanks(%s, %s, %d)", szLevel ? szLevel : "none", szVariant, bAll);
  }
  void StopAll() override { Call("StopAll()"); }
  void StopCategory(SOUNDCATEGORY e) override { Call("StopCategory(%d)", (int)e); }
  void MuteCategory(SOUNDCATEGORY e, float f) override { Call("MuteCategory(%d, %g)", (int)e, f); }
  void UnmuteCategory(SOUNDCATEGORY e) override { Call("UnmuteCategory(%d)", (int)e); }
  void PauseAll() override { Call("PauseAll()"); }
  void PauseCategory(SOUNDCATEGORY e) override { Call("PauseCategory(%d)", (int)e); }
  void ResumeAll() override { Call("ResumeAll()"); }
  void ResumeCategory(SOUNDCATEGORY e) override { Call("ResumeCategory(%d)", (int)e); }
  void PauseNonMenu() override { Call("PauseNonMenu()"); }
  void ResumeNonMenu() override { Call("ResumeNonMenu()"); }
  void SetDesiredCategoryVolume(SOUNDCATEGORY e, float v, float f) override {
    Call("SetDesiredCategoryVolume(%d, %g, %g)", (int)e, v, f);
  }
  void SetMusicVolume(float v, int f) override { Call("SetMusicVolume(%g, %d)", v, f); }
  void SetFXVolume(float v, int f) override { Call("SetFXVolume(%g, %d)", v, f); }
  void SetVoiceVolume(float v, int f) override { Call("SetVoiceVolume(%g, %d)", v, f); }
  void SetTriggerVariable(uint32_t i, float v, bool b) override { Call("SetTriggerVariable(%u, %g, %d)", i, v, b); }
  // The answer depends on the index, so a test can see which one arrived: 31 gives 7.75.
  float GetTriggerVariable(uint32_t i) override { return 0.25f * (float)i; }
  void SetParameterControl(const char* p, float v, uint32_t i, uint32_t c) override {
    Call("SetParameterControl(%s, %g, %u, %u)", p, v, i, c);
  }
  void SetDistanceFactor(float f) override { Call("SetDistanceFactor(%g)", f); }
  void SetRolloffFactor(float f) override { Call("SetRolloffFactor(%g)", f); }
  void SetSoundSourceEcho(uint32_t s, bool b) override { Call("SetSoundSourceEcho(%u, %d)", s, b); }
  bool IsSourcePlayingCategory(uint32_t s, SOUNDCATEGORY e) override {
    Call("IsSourcePlayingCategory(%u, %d)", s, (int)e);
    return e == kSOUNDCAT_VOICE;
  }
  bool IsEntityPlayingCategory(EEntity*, SOUNDCATEGORY e) override {
    Call("IsEntityPlayingCategory(%d)", (int)e);
    return e == kSOUNDCAT_FX;
  }
  void AssociateEntityWithInstance(EEntity*, uint32_t i) override { Call("AssociateEntityWithInstance(%u)", i); }
  void Set2DAttenuation(int i) override { Call("Set2DAttenuation(%d)", i); }

  struct Play {
    uint32_t cue, source;
    bool ignoreDistance;
  };
  std::vector<Play> m_aPlays, m_aStops;
  std::vector<std::string> m_aLookups;
  std::vector<std::string> m_aCalls;  // the other operations, as text
  uint32_t m_uPlaying = 0;
  uint32_t m_uSources = 0;  // sound sources handed out

private:
  // Takes text without arguments as it is, so it never passes through snprintf as a format.
  void Call(const char* szText) { m_aCalls.push_back(szText); }
  template <class A, class... Args>
  void Call(const char* szFormat, A a, Args... args) {
    // snprintf cuts longer text to 255 characters and the terminator.
    char sz[256];
    snprintf(sz, sizeof(sz), szFormat, a, args...);
    m_aCalls.push_back(sz);
  }
};
