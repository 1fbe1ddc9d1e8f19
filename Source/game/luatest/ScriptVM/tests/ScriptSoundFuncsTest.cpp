// The sound natives as scripts call them, on a sound manager that records
// what it is asked; the voiced lines on a speaker with a blend player.
#include "../../VERirezo/tests/BlendTestUtil.h"
#include "Game/RecordPlayback.h"
#include "Game/ScreenOverlays.h"
#include "ScriptSoundFake.h"
#include "ScriptWorldFixture.h"
#include "VERirezo/BlendAnim.h"
#include "VERirezo/BlendAnimController.h"
#include "VERirezo/BlendShapeController.h"
#include "VERirezo/EBlendAnimManager.h"
#include "TWUtil/EFileCache.h"
#include "VERirezo/Mesh.h"


// Runs short Lua snippets against the sound natives and checks three things: what reached the
// CueRecorder, what was traced, and what came back to the script. Both fixtures put their recorder
// in the host's sound manager pointer and take it out again on teardown. The first covers plain
// cues, waits and manager calls; the second adds speakers with blend animations for voiced lines,
// and ends with a sweep over the natives' argument rules. Waiting calls are driven from script
// objects, whose threads move on as the tests step frames, with m_uPlaying deciding when a cue has
// ended.
class ScriptSoundFuncsTest : public ScriptVMTest {
protected:
  void SetUp() override {
    ScriptVMTest::SetUp();
    m_pPrevSound = m_HostApp.m_pSoundManager;
    m_HostApp.m_pSoundManager = &m_Sound;
    m_Sound.SetActive(true);
    m_iPrevLoaded = m_HostApp.m_iLevelLoadedState;
    // States 1 and 4 make PlaySound trace a report, so the tests start from 0, where it stays
    // quiet.
    m_HostApp.m_iLevelLoadedState = 0;
  }
  void TearDown() override {
    // The recorder is a member of the fixture, so the host must not keep pointing at it once the
    // test is over.
    m_HostApp.m_pSoundManager = m_pPrevSound;
    m_HostApp.m_iLevelLoadedState = m_iPrevLoaded;
    ScriptVMTest::TearDown();
  }
  CueRecorder m_Sound;
  ESoundManager* m_pPrevSound = nullptr;
  int m_iPrevLoaded = 0;
};

TEST_F(ScriptSoundFuncsTest, LoadSoundGivesTheCueOrAllBitsWhileSoundIsOff) {
  ASSERT_TRUE(Run("gChime = LoadSound('Chime') gNone = LoadSound('Nothing')"));
  EXPECT_EQ(1.0f, Num("IDsAreEqual(gChime, LoadSound('Chime')) and 1 or 0"));
  // The ids are read from the Lua stack as integers, to compare the bits themselves: 0x51 for a
  // known cue, 0 for an unknown name.
  lua_getglobal(L, "gChime");
  EXPECT_EQ(0x51u, (uint32_t)lua_toid(L, -1));
  lua_getglobal(L, "gNone");
  EXPECT_EQ(0u, (uint32_t)lua_toid(L, -1));
  lua_pop(L, 2);

  m_Sound.SetActive(false);
  // The count is taken before the calls, since the lookups made above while sound was active are
  // still in the list.
  const size_t lookups = m_Sound.m_aLookups.size();
  ASSERT_TRUE(Run("gOff = LoadSound('Chime') gNil = (LoadSound(nil) == nil) and 1 or 0"));
  lua_getglobal(L, "gOff");
  EXPECT_EQ(0xFFFFFFFFu, (uint32_t)lua_toid(L, -1));
  lua_pop(L, 1);
  EXPECT_EQ(lookups, m_Sound.m_aLookups.size());  // an inactive manager is not asked
  EXPECT_EQ(1.0f, Num("gNil"));
  EXPECT_EQ(1, CountLines("ERROR: Can't load a null sound."));
}

TEST_F(ScriptSoundFuncsTest, PlaySoundPlaysWithoutPositionAndGivesTheInstance) {
  // An unknown name gives cue 0 and a table gives no cue; in both cases nothing is played and the
  // script gets nil. A plain string still plays, by way of a traced lookup.
  struct Case {
    const char* call;
    bool plays;
    const char* trace;  // null: none
  } const cases[] = {
      {"PlaySound(nil, LoadSound('Chime'))", true, nullptr},
      {"PlaySound(nil, 'Chime')", true, "argument 2 is string (not a handle) - doing slow lookup for 'Chime'"},
      {"PlaySound(nil, LoadSound('Chime'), 0, 0.5)", true, nullptr},  // wait 0.5 truncates to no wait
      {"PlaySound(nil, LoadSound('Nothing'))", false, nullptr},
      {"PlaySound(nil, {})", false, nullptr},
      {"PlaySound(nil)", false, "invalid # of arguments (need 2-6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    m_Lines.clear();
    m_Sound.m_aPlays.clear();
    // Assigning the result also overwrites the previous row's instance, so a call that gives
    // nothing leaves gInstance nil.
    ASSERT_TRUE(Run((std::string("gInstance = ") + c.call).c_str()));
    ASSERT_EQ(c.plays ? 1u : 0u, m_Sound.m_aPlays.size());
    if (c.plays) {
      EXPECT_EQ(0x51u, m_Sound.m_aPlays[0].cue);
      EXPECT_EQ(0u, m_Sound.m_aPlays[0].source);
      EXPECT_FALSE(m_Sound.m_aPlays[0].ignoreDistance);
      lua_getglobal(L, "gInstance");
      // The plays were cleared for this row, so its one play gives 700 + 1.
      EXPECT_EQ(701u, (uint32_t)lua_toid(L, -1));
      lua_pop(L, 1);
    } else {
      EXPECT_EQ(1.0f, Num("(gInstance == nil) and 1 or 0"));
    }
    if (c.trace) {
      EXPECT_EQ(1, CountLines(c.trace)) << AllLines();
    }
    EXPECT_EQ(0, CountLines("Should not play a sound")) << AllLines();
  }
}

TEST_F(ScriptSoundFuncsTest, PlaySoundWhileTheLevelBeginsIsReportedAndPlayed) {
  for (int state : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(state);
    m_HostApp.m_iLevelLoadedState = state;
    m_Lines.clear();
    m_Sound.m_aPlays.clear();
    ASSERT_TRUE(Run("PlaySound(nil, LoadSound('Chime'))"));
    EXPECT_EQ(1u, m_Sound.m_aPlays.size());
    // The report does not hold the sound back: the play count above is 1 in all five states, while
    // the line appears in states 1 and 4.
    const bool bBeginning = state == 1 || state == 4;
    EXPECT_EQ(bBeginning ? 1 : 0,
              CountLines("Should not play a sound before onPostBeginLevel. Sound id = 0x00000051"))
        << AllLines();
  }
}

TEST_F(ScriptSoundFuncsTest, PlaySoundWithWaitResumesTheThreadOnceTheCueHasStopped) {
  // The fourth argument, 1, makes the call wait. The script sets done after PlaySound returns, so
  // done shows whether the thread has been resumed past the call.
  WriteClass("test.Bell",
             "  o.initialState = function(self)\n"
             "    self.instance = PlaySound(nil, LoadSound('Chime'), 0, 1)\n"
             "    self.done = 1\n"
             "    self:SetState(nil)\n"
             "  end");
  ASSERT_NE(nullptr, vm.CreateScriptObject("test.Bell", "bell", nullptr, nullptr, false, false, true, false));
  // Nothing ends the cue in the recorder by itself, so the thread must still be waiting after
  // three frames.
  for (int frame = 0; frame < 3; ++frame) {
    Frames(1);
    EXPECT_EQ(0.0f, Num("gLSO.bell.done or 0")) << frame;
  }
  m_Sound.m_uPlaying = 0;  // the chime has ended
  Frames(1);
  EXPECT_EQ(1.0f, Num("gLSO.bell.done or 0"));
  ASSERT_TRUE(Run("gInstance = gLSO.bell.instance"));
  lua_getglobal(L, "gInstance");
  // The instance is handed to the script when the wait ends, and is the one from the play made
  // before it: 701.
  EXPECT_EQ(701u, (uint32_t)lua_toid(L, -1));
  lua_pop(L, 1);
  // Resuming must go on with the wait and not start the cue again.
  EXPECT_EQ(1u, m_Sound.m_aPlays.size());

  // Outside a script thread a waiting call cannot wait: no result, and the
  // cue plays on.
  ASSERT_TRUE(Run("gWaited = (PlaySound(nil, LoadSound('Chime'), 0, 1) == nil) and 1 or 0"));
  EXPECT_EQ(1.0f, Num("gWaited"));
  EXPECT_EQ(0x51u, m_Sound.m_uPlaying);
  EXPECT_EQ(1, CountLines("Yield not allowed without a thread"));
}

TEST_F(ScriptSoundFuncsTest, IsSoundPlayingFollowsTheCueUntilStopSound) {
  // Nothing has been played when gBefore is taken, so the recorder's current cue is still 0. Drone
  // stays at 0 throughout because the answer belongs to the cue asked about, not to sound in
  // general.
  ASSERT_TRUE(Run("gBefore = IsSoundPlaying(LoadSound('Chime')) PlaySound(nil, LoadSound('Chime'))\n"
                  "gDuring = IsSoundPlaying(LoadSound('Chime')) gOther = IsSoundPlaying(LoadSound('Drone'))"));
  EXPECT_EQ(0.0f, Num("gBefore"));
  EXPECT_EQ(1.0f, Num("gDuring"));
  EXPECT_EQ(0.0f, Num("gOther"));
  ASSERT_TRUE(Run("StopSound(LoadSound('Chime')) gAfter = IsSoundPlaying(LoadSound('Chime'))"));
  EXPECT_EQ(0.0f, Num("gAfter"));
  ASSERT_EQ(1u, m_Sound.m_aStops.size());
  EXPECT_EQ(0x51u, m_Sound.m_aStops[0].cue);
  // StopSound without an entity passes source 0.
  EXPECT_EQ(0u, m_Sound.m_aStops[0].source);
}

// A skippable wait ends on an A press, or on a line the global input step
// took off the screen, from the second resumption on; the press is used up
// and the lines on screen go.
TEST_F(ScriptSoundFuncsTest, ASkippableWaitEndsOnAPressFromTheSecondResumption) {
  ESayLineDisplayManager lines;
  m_HostApp.m_pSayLineDisplayManager = &lines;
  WriteClass("test.Talker",
             "  o.initialState = function(self)\n"
             "    self.instance = PlaySound(nil, LoadSound('Chime'), 0, 1, gSkippable)\n"
             "    self.done = 1\n"
             "    self:SetState(nil)\n"
             "  end");
  // Two rows end early, one by the button and one by the skipped line. The other two show that a
  // press without the skippable argument, and a skippable wait without a press, both go on
  // waiting.
  const struct {
    bool bA, bLineSkipped;
    int iSkippable;
    bool bEnds;
  } cases[] = {{true, false, 1, true}, {false, true, 1, true}, {true, false, 0, false}, {false, false, 1, false}};
  int iObject = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(iObject);
    m_Sound.m_aPlays.clear();
    m_Sound.m_aCalls.clear();
    // A row that ended early took its line off the screen. The next one needs a line there again,
    // or the check that the skip removes it would prove nothing.
    if (!lines.IsActive()) lines.m_pCurrent = new ESayLineEntity();
    ASSERT_TRUE(Run(("gSkippable = " + std::to_string(c.iSkippable)).c_str()));
    // The expected instance is pushed as an id so the script can compare it with IDsAreEqual. It
    // is 701 in each row because the plays are cleared above.
    lua_pushid(L, (lua_Id)701);
    lua_setglobal(L, "gFirst");
    // A new name for each row keeps the done flag of an earlier object from being read as this
    // one's.
    const std::string name = "talker" + std::to_string(iObject++);
    ASSERT_NE(nullptr, vm.CreateScriptObject("test.Talker", name.c_str(), nullptr, nullptr, false, false, true, false));
    // Stepping stops at the frame in which the cue is played, so the next Frames(1) is the first
    // resumption. Five frames is the limit for a thread that does not start.
    for (int i = 0; i < 5 && m_Sound.m_aPlays.empty(); ++i) Frames(1);
    ASSERT_EQ(1u, m_Sound.m_aPlays.size()) << "the thread started and waits";
    // Pressed at the first resumption: not looked at.
    m_HostApp.m_Input.m_aButtonPressed[kBUTTON_A] = c.bA;
    m_HostApp.m_bDialogSkipped = c.bLineSkipped;
    Frames(1);
    EXPECT_EQ(0.0f, Num("gLSO." + name + ".done or 0"));
    EXPECT_TRUE(lines.IsActive());
    // The press is still set from before, so this second resumption is the first one that may act
    // on it.
    Frames(1);
    EXPECT_EQ(c.bEnds ? 1.0f : 0.0f, Num("gLSO." + name + ".done or 0"));
    if (c.bEnds) {
      EXPECT_FALSE(lines.IsActive());
      // The press must be cleared by the wait itself; the test resets it further down, after this
      // check.
      EXPECT_EQ(0, m_HostApp.m_Input.m_aButtonPressed[kBUTTON_A]);
      EXPECT_EQ(0u, m_Sound.m_uPlaying);
      ASSERT_EQ(1u, m_Sound.m_aCalls.size());
      // 81 is 0x51 in decimal. The stop names the cue alone, with source and instance 0.
      EXPECT_EQ("StopSoundCue(81, 0, 0)", m_Sound.m_aCalls[0]);
      // A skipped wait still gives the script its instance, as a wait that ran to its end does.
      EXPECT_EQ(1.0f, Num("IDsAreEqual(gLSO." + name + ".instance, gFirst) and 1 or 0"));
    }
    // Ends the cue for rows that are still waiting, so each thread finishes before the next row
    // starts. The button and the skip flag are reset with it, or they would carry over into that
    // row.
    m_Sound.m_uPlaying = 0;
    m_HostApp.m_Input.m_aButtonPressed[kBUTTON_A] = 0;
    m_HostApp.m_bDialogSkipped = false;
    Frames(1);
    EXPECT_EQ(1.0f, Num("gLSO." + name + ".done or 0"));
  }
  // The display manager is a local of this test, so the host has to let go of it before it is
  // destroyed.
  m_HostApp.m_pSayLineDisplayManager = nullptr;
}

// The category natives: nil is traced, categories outside the manager's
// twelve go nowhere, 11 ("ALL") is handed on for the manager to spread.
TEST_F(ScriptSoundFuncsTest, CategoriesTriggerVariablesAndTheOtherManagerCalls) {
  // Fractions are cut toward zero before use: 4.9 becomes 4, 31.7 becomes 31 and -2.7 becomes -2.
  // Out-of-range numbers are refused as whole numbers: 256, whose low byte is 0, must not arrive
  // as category 0. Trigger variables run from 0 to 31.
  const struct {
    const char* call;
    const char* manager;  // the call the manager gets, null for none
    const char* trace;    // part of a traced line, null for none
  } cases[] = {
      {"SoundMuteCategory(11)", "MuteCategory(11, 0)", nullptr},
      {"SoundMuteCategory(4.9, 2)", "MuteCategory(4, 2)", nullptr},
      {"SoundMuteCategory(12)", nullptr, nullptr},
      {"SoundMuteCategory(256)", nullptr, nullptr},
      {"SoundMuteCategory(-1)", nullptr, nullptr},
      {"SoundMuteCategory(nil)", nullptr, "invalid argument 1"},
      {"SoundUnmuteCategory(3, 7)", "UnmuteCategory(3)", nullptr},
      {"SoundStopCategory(0)", "StopCategory(0)", nullptr},
      {"SoundStopCategory(200)", nullptr, nullptr},
      {"SoundPauseCategory(10)", "PauseCategory(10)", nullptr},
      {"SoundResumeCategory(11)", "ResumeCategory(11)", nullptr},
      {"SoundResumeCategory(12)", nullptr, nullptr},
      {"SoundVolumeCategory(5, 0.5)", "SetDesiredCategoryVolume(5, 0.5, 0)", nullptr},
      {"SoundVolumeCategory(5, 0.5, 3)", "SetDesiredCategoryVolume(5, 0.5, 3)", nullptr},
      {"SoundVolumeCategory(nil, 0.5)", nullptr, "invalid argument 1"},
      {"SoundVolumeCategory(99, 0.5)", nullptr, nullptr},
      {"SoundSetTriggerVariable(31.7, 2)", "SetTriggerVariable(31, 2, 0)", nullptr},
      {"SoundSetTriggerVariable(32, 2)", nullptr, nullptr},
      {"SoundSetTriggerVariable(-1, 2)", nullptr, nullptr},
      {"SoundSetParameterControl(LoadSound('Chime'), gInst, 'Pitch', 0.5)", "SetParameterControl(Pitch, 0.5, 701, 81)",
       nullptr},
      {"SoundSetParameterControl(LoadSound('Chime'), gInst, nil, 0.5)", nullptr, nullptr},
      {"FXVolume(0.25)", "SetFXVolume(0.25, 0)", nullptr},
      {"VoiceVolume(0.5)", "SetVoiceVolume(0.5, 0)", nullptr},
      {"MusicVolume(0.75)", "SetMusicVolume(0.75, 0)", nullptr},
      {"SoundPauseAll(1, 2, 3)", "PauseAll()", nullptr},
      {"SoundResumeAll()", "ResumeAll()", nullptr},
      {"SoundPauseNonMenu()", "PauseNonMenu()", nullptr},
      {"SoundResumeNonMenu()", "ResumeNonMenu()", nullptr},
      {"StopAllSounds('any')", "StopAll()", nullptr},
      {"StopSoundInstance(LoadSound('Chime'), gInst)", "StopSoundCue(81, 0, 701)", nullptr},
      {"SoundSetDistanceFactor(2)", "SetDistanceFactor(2)", nullptr},
      {"SoundSetRolloffFactor(3)", "SetRolloffFactor(3)", nullptr},
      {"Set2DAttenuation(-2.7)", "Set2DAttenuation(-2)", nullptr},
      {"PurgeSoundData()", "PurgeBanks(none, _night, 0)", nullptr},
      {"PurgeSoundData('CaLevel', 1)", "PurgeBanks(CaLevel, _night, 1)", nullptr},
      {"IsEntityPlayingCategory(nil, 4)", "IsSourcePlayingCategory(0, 4)", nullptr},
      {"IsEntityPlayingCategory(nil, 12)", nullptr, nullptr},
      {"IsEntityPlayingCategory(nil, nil)", nullptr, "invalid argument 2"},
      {"SoundMuteAll(1) SoundMute2D() SoundMute3D() SoundMuteNone() AnalyzeSounds() SoundSetDucking(1) "
       "SoundEnableDebugStreams(1)",
       nullptr, nullptr},
  };
  // gInst is 701 for the whole table, and the rows for parameter control and StopSoundInstance
  // expect that number in the recorded text.
  ASSERT_TRUE(Run("gInst = PlaySound(nil, LoadSound('Chime'))"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    m_Lines.clear();
    m_Sound.m_aCalls.clear();
    ASSERT_TRUE(Run(c.call));
    if (c.manager) {
      // Exactly one call is wanted, so a native that reached the manager twice would fail here
      // too.
      ASSERT_EQ(1u, m_Sound.m_aCalls.size());
      EXPECT_EQ(c.manager, m_Sound.m_aCalls[0]);
    } else {
      // The streamed element is evaluated only when the expectation fails, so an empty list is not
      // indexed.
      EXPECT_TRUE(m_Sound.m_aCalls.empty()) << m_Sound.m_aCalls[0];
    }
    if (c.trace)
      EXPECT_EQ(1, CountLines(c.trace)) << AllLines();
    else
      EXPECT_EQ(0, CountLines("invalid")) << AllLines();
  }
  // Answers.
  EXPECT_EQ(7.75f, Num("SoundGetTriggerVariable(31)"));
  // An index out of range and a nil category give nil, which a script can tell from a real 0.
  for (const char* none : {"SoundGetTriggerVariable(32)", "SoundGetTriggerVariable(-1)",
                           "IsEntityPlayingCategory(nil, nil)"}) {
    ASSERT_TRUE(Run((std::string("local r = ") + none + " gLog = tostring(r)").c_str()));
    EXPECT_EQ("nil", Log()) << none;
  }
  // With no entity the question goes to source 0, and the recorder says yes for the voice category
  // alone, so 4 gives 1 and 5 gives 0.
  EXPECT_EQ(1.0f, Num("IsEntityPlayingCategory(nil, 4)"));
  EXPECT_EQ(0.0f, Num("IsEntityPlayingCategory(nil, 5)"));
  EXPECT_EQ(1500.0f, Num("GetCueLength(LoadSound('Chime'))"));
  EXPECT_EQ(0.0f, Num("GetCueLength(LoadSound('Nothing'))"));
  EXPECT_EQ(0.0f, Num("SoundIsDolbyDigital()"));
  // The recorder knows no name for Drone and returns null, which reaches the script as the text
  // Unknown.
  ASSERT_TRUE(Run("gLog = GetSoundName(LoadSound('Chime')) .. ',' .. GetSoundName(LoadSound('Drone'))"));
  EXPECT_EQ("Chime,Unknown", Log());
  // With sound off, LoadSound gives all bits, and GetSoundName answers Unknown for that id. For id
  // 0 it gives nil instead.
  m_Sound.SetActive(false);
  ASSERT_TRUE(Run("local r = GetSoundName(0) gLog = GetSoundName(LoadSound('Chime')) .. ',' .. tostring(r)"));
  EXPECT_EQ("Unknown,nil", Log());

  // The listener's switches.
  const struct {
    const char* call;
    bool bPosition, bOrientation;
  } listener[] = {{"SoundSetCameraRelative(0, 0)", false, false},
                  {"SoundSetCameraRelative(1)", true, true},
                  {"SoundSetCameraRelative(0)", false, true},
                  {"SoundSetCameraRelative(1, 0)", true, false}};
  // The switches keep their values from row to row. The first row turns both off, so the second
  // shows that leaving out the orientation argument turns it on; the third shows that this happens
  // even when position is turned off.
  for (const auto& c : listener) {
    ASSERT_TRUE(Run(c.call));
    EXPECT_EQ(c.bPosition, m_HostApp.m_bSoundPositionFromCamera) << c.call;
    EXPECT_EQ(c.bOrientation, m_HostApp.m_bSoundOrientationFromCamera) << c.call;
  }
}

// Voiced lines on speakers whose meshes have a blend player, with the line
// animations and babbles written where the sets keep them.
class ScriptBabbleTest : public ScriptWorldTest {
protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    app.m_pSoundManager = &m_Sound;
    m_Sound.SetActive(true);
    m_pBlends = EBlendAnimManager::createBlendAnimManager();
    app.m_pBlendAnimManager = m_pBlends;
    m_Names.AddBlendMapping("Smile");
    // One short track is enough, because the tests look at which file plays and not at the shape
    // of the face.
    const std::vector<uint8_t> pba = PbaBytes({{"Smile", std::vector<uint8_t>(30, 100)}});
    // The files cover both layouts: Raz and DIVUROZ keep a line in a folder named after its first
    // two letters, so ABcd is under AB, while Lili's lines lie directly in LipSync. DIVUROZ gets
    // no babble file.
    for (const char* path : {"Anims/Raz/LipSync/AB/ABcd.pba", "Anims/DIVUROZ/LipSync/AB/ABxy.pba",
                             "Anims/Lili/LipSync/A.pba", "Anims/Lili/LipSync/ABcd.pba", "Anims/Raz/Babble.pba",
                             "Anims/Lili/Babble.pba"})
      WriteFile(path, std::string(pba.begin(), pba.end()));
    Speaker(MakePlayer(EVec3(0, 0, 0)));
    Speaker(Make("Lili", EVec3(10, 0, 0)));
    Speaker(Make("Divu", EVec3(20, 0, 0)));
    // Drops whatever the setup traced, so the tests count their own lines.
    m_Lines.clear();
  }
  void TearDown() override {
    app.m_pSoundManager = nullptr;
    app.m_pBlendAnimManager = nullptr;
    ScriptWorldTest::TearDown();
    // Destroyed after the base teardown, so the blend manager still exists while that runs.
    EBlendAnimManager::destroyBlendAnimManager();
  }
  void Speaker(EMeshEntity* e) {
    e->SetMesh(new EMesh, false);
    // The speakers share one shape controller, a member of the fixture, so the Smile mapping holds
    // for all of them.
    e->GetMesh()->CreateBlendAnimController()->setBlendShapeController(&m_Names);
    m_aSpeakers.push_back(e);
  }
  // The animations on the speakers' faces: "path looping lipsync active;".
  std::string Faces(bool bWithStopped = false) {
    std::string s;
    for (EMeshEntity* e : m_aSpeakers) {
      for (EStaticListIter<EBlendAnim*> it(e->GetMesh()->GetBlendAnimController()->GetList()); !it.isDone();
           it.next()) {
        EBlendAnim* a = it.item();
        if (!bWithStopped && !a->IsActive()) continue;
        const char* szName = a->m_pShared ? a->m_pShared->getName() : nullptr;
        // Falls back to the file name in the cache when the shared animation has no name of its
        // own; with neither, the entry reads as a question mark.
        if (!szName && a->m_pShared && a->m_pShared->getCacheRef()) szName = a->m_pShared->getCacheRef()->filename();
        std::string name = szName ? szName : "?";
        const size_t at = name.find("Anims/");
        // Whatever stands before Anims/ is cut off, so the expected text does not depend on where
        // the test files are kept.
        s += (at == std::string::npos ? name : name.substr(at)) + (a->IsLooping() ? " loop" : "") +
             (a->IsLipSync() ? " lipsync" : "") + (a->IsActive() ? "" : " stopped") + ";";
      }
    }
    return s;
  }
  void ClearFaces() {
    for (EMeshEntity* e : m_aSpeakers) {
      e->GetMesh()->stopBlendAnim(nullptr, -1.0f);
      // A stopped animation can stay in the controller's list, as Faces(true) shows after
      // StopBabbleForLine, so stopping alone would not be enough to begin a case afresh.
      e->GetMesh()->GetBlendAnimController()->houseclean();
    }
  }

  CueRecorder m_Sound;
  EBlendAnimManager* m_pBlends = nullptr;
  EBlendShapeController m_Names;
  std::vector<EMeshEntity*> m_aSpeakers;
};

TEST_F(ScriptBabbleTest, TheLineAnimationIsFoundByTheSpeakerAndTheLineElseTheSetBabbles) {
  // The flag is 1 when a line animation was found and 0 otherwise, including when the looping
  // babble steps in. Raz's line A has no file and falls back to the babble, while Lili's A has one
  // and plays.
  const struct {
    const char* args;
    const char* faces;  // what plays afterwards
    float fLipSync;
    const char* trace;  // part of a traced line, null for none
  } cases[] = {
      {"'Raz', gLSO.Player, 'Chime', 'ABcd'", "Anims/Raz/LipSync/AB/ABcd.pba lipsync;", 1, nullptr},
      {"'DIVUROZ', gLSO.Divu, 'Chime', 'ABxy'", "Anims/DIVUROZ/LipSync/AB/ABxy.pba lipsync;", 1, nullptr},
      {"'Lili', gLSO.Lili, 'Chime', 'A'", "Anims/Lili/LipSync/A.pba lipsync;", 1, nullptr},
      {"'Lili', gLSO.Lili, 'Chime', 'ABcd'", "Anims/Lili/LipSync/ABcd.pba lipsync;", 1, nullptr},
      {"'Raz', gLSO.Player, 'Chime', 'Zzzz'", "Anims/Raz/Babble.pba loop;", 0,
       "Using autobabble on Player for line Zzzz"},
      {"'Raz', gLSO.Player, 'Chime'", "Anims/Raz/Babble.pba loop;", 0, "Using autobabble on Player for line"},
      {"'Raz', gLSO.Player, 'Chime', 'A'", "Anims/Raz/Babble.pba loop;", 0, "Using autobabble"},
      // No set: neither a line nor a babble path is made.
      {"nil, gLSO.Player, 'Chime', 'ABcd'", "", 0, nullptr},
      {"nil, gLSO.Lili, 'Chime', 'ABcd'", "", 0, nullptr},
      {"'Raz', nil, 'Chime', 'ABcd'", "", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ClearFaces();
    m_Lines.clear();
    m_Sound.m_aPlays.clear();
    ASSERT_TRUE(Run((std::string("gI, gL = PlaySoundWithBabble(") + c.args + ")").c_str()));
    EXPECT_EQ(c.faces, Faces());
    EXPECT_EQ(c.fLipSync, Num("gL"));
    // The cue plays in every row, even without a set, a speaker or an animation, so a missing
    // animation does not silence the line.
    ASSERT_EQ(1u, m_Sound.m_aPlays.size());
    EXPECT_EQ(0x51u, m_Sound.m_aPlays[0].cue);
    EXPECT_TRUE(m_Sound.m_aPlays[0].ignoreDistance);
    // A nil speaker is found in the argument text as ", nil,". A nil set stands first, with no
    // comma before it, and does not match. Without a speaker the source must be 0, otherwise it
    // must not be.
    EXPECT_EQ(strstr(c.args, ", nil,") ? 0u : 1u, m_Sound.m_aPlays[0].source == 0 ? 0u : 1u);
    EXPECT_NE(0.0f, Num("gI"));
    if (c.trace) {
      EXPECT_EQ(1, CountLines(c.trace)) << AllLines();
    }
  }

  // StopBabbleForLine stops that line's animation at once.
  ClearFaces();
  ASSERT_TRUE(Run("PlaySoundWithBabble('Raz', gLSO.Player, 'Chime', 'ABcd')"));
  ASSERT_TRUE(Run("StopBabbleForLine(gLSO.Player, 'Raz', 'ABcd')"));
  EXPECT_EQ("", Faces());
  // The entry is still in the list and marked as stopped, which shows that it was stopped and not
  // that it had never played.
  EXPECT_NE(std::string::npos, Faces(true).find("Anims/Raz/LipSync/AB/ABcd.pba lipsync stopped;"));
  // Here it is enough that a nil set or a nil line raises no script error.
  ASSERT_TRUE(Run("StopBabbleForLine(gLSO.Player, nil, 'ABcd') StopBabbleForLine(gLSO.Player, 'Raz', nil)"));

  // Without a sound manager: 0 and 0, nothing played.
  app.m_pSoundManager = nullptr;
  m_Sound.m_aPlays.clear();
  ASSERT_TRUE(Run("gI, gL = PlaySoundWithBabble('Raz', gLSO.Player, 81, 'ABcd')"));
  EXPECT_EQ(0.0f, Num("gI"));
  EXPECT_EQ(0.0f, Num("gL"));
  EXPECT_TRUE(m_Sound.m_aPlays.empty());
  app.m_pSoundManager = &m_Sound;
  // A cue that cannot be found gives nil, unlike the two zeros given when there is no manager.
  ASSERT_TRUE(Run("local r = PlaySoundWithBabble('Raz', gLSO.Player, 'Nothing') gLog = tostring(r)"));
  EXPECT_EQ("nil", Log());
}

// A waiting line outside a script thread cannot wait: it says so and gives
// nothing, and the line plays on. On a thread, a skip stops its lip-sync.
TEST_F(ScriptBabbleTest, AWaitingLineEndsOnItsSkipOrCannotWaitOutsideAThread) {
  // The fifth argument asks for the wait. The chunk runs outside a script thread, so the call
  // gives up waiting after the cue has already started.
  ASSERT_TRUE(Run("local r = PlaySoundWithBabble('Raz', gLSO.Player, 'Chime', 'ABcd', 1) gLog = tostring(r)"));
  EXPECT_EQ("nil", Log());
  EXPECT_EQ(1, CountLines("Couldn't yield thread in blocking PlaySound, aborting")) << AllLines();
  EXPECT_EQ(0x51u, m_Sound.m_uPlaying);
  // The cue and the face are cleared by hand, since the call that gave up left both as they were.
  m_Sound.m_uPlaying = 0;
  ClearFaces();

  WriteClass("test.Speaker",
             "  o.initialState = function(self)\n"
             "    self.i, self.l = PlaySoundWithBabble('Raz', gLSO.Player, 'Chime', 'ABcd', 1, 0, 1)\n"
             "    self.done = 1\n"
             "    self:SetState(nil)\n"
             "  end");
  m_Sound.m_aPlays.clear();
  ASSERT_NE(nullptr, vm.CreateScriptObject("test.Speaker", "speaker", nullptr, nullptr, false, false, true, false));
  for (int i = 0; i < 5 && m_Sound.m_aPlays.empty(); ++i) Frames(1);
  ASSERT_EQ(1u, m_Sound.m_aPlays.size());
  // Set once the thread is waiting. The first of the two frames passes the press over and the
  // second acts on it and clears it.
  app.m_Input.m_aButtonPressed[kBUTTON_A] = 1;
  Frames(2);
  EXPECT_EQ(1.0f, Num("gLSO.speaker.done or 0"));
  // The same line gives 1 when it is left to play, so the 0 comes from the skip and not from a
  // missing animation.
  EXPECT_EQ(0.0f, Num("gLSO.speaker.l")) << "the skipped line's lip-sync is over";
  EXPECT_EQ("", Faces());
  EXPECT_EQ(0, app.m_Input.m_aButtonPressed[kBUTTON_A]);
  EXPECT_EQ(0u, m_Sound.m_uPlaying);
}

// Every native of the sound, controller and input-recording families
// through the interpreter: a wrong count gives its trace and nothing; then
// a sweep with odd values (sound ids 0 and all bits, categories and
// trigger indices outside their ranges) must not upset anything.
TEST_F(ScriptBabbleTest, ArgumentRulesAndASweepOfEveryNative) {
  ERecordPlayback recorder;
  // The recorder is a local of this test; the host's pointer to it is cleared at the end, before
  // it goes out of scope.
  app.m_pRecordPlayback = &recorder;
  const struct {
    const char* call;
    const char* need;  // count wanted, or the whole usage line; null: any count
  } rows[] = {
      {"LoadSound()", "1"},
      {"GetSoundName()", "1"},
      {"PlaySoundWithBabble('Raz', nil)", "3-8"},
      {"StopBabbleForLine(gLSO.Player, 'Raz')", "3"},
      {"PlaySound(nil)", "2-6"},
      {"IsSoundPlaying()", "1"},
      {"StopSound()", "1-2"},
      {"StopSoundsOnEntity()", "1"},
      {"StopSoundInstance(81)", "2"},
      {"StopAllSounds(1, 2, 3, 4, 5, 6, 7, 8, 9)", nullptr},
      {"SoundStopCategory()", "1"},
      {"SoundMuteAll(1, 2)", nullptr},
      {"SoundMute2D(1, 2)", nullptr},
      {"SoundMute3D(1, 2)", nullptr},
      {"SoundMuteNone(1, 2)", nullptr},
      {"SoundVolumeCategory(1)", "2-3"},
      {"SoundSetDucking()", "1"},
      {"FXVolume()", "1"},
      {"VoiceVolume()", "1"},
      {"MusicVolume()", "1"},
      {"SoundMuteCategory()", "1-2"},
      {"SoundUnmuteCategory()", "1-2"},
      {"SoundPauseAll(1, 2)", nullptr},
      {"SoundResumeAll(1, 2)", nullptr},
      {"SoundPauseCategory()", "1"},
      {"SoundPauseNonMenu(1, 2)", nullptr},
      {"SoundResumeCategory()", "1"},
      {"SoundResumeNonMenu(1, 2)", nullptr},
      {"SoundSetTriggerVariable(1)", "2"},
      {"SoundGetTriggerVariable()", "1"},
      {"SoundSetParameterControl(1, 2, 'x')", "4"},
      {"SoundSetDistanceFactor()", "1"},
      {"SoundSetRolloffFactor()", "1"},
      {"SoundIsDolbyDigital(1)", "0"},
      {"SoundSetCameraRelative()", "1-2"},
      {"SoundSetEcho(gLSO.Lili)", "2"},
      {"IsEntityPlayingCategory(nil)", "2"},
      {"LoadSoundData()", "1-3"},
      {"PurgeSoundData(1, 2, 3)", "0-2"},
      {"AnalyzeSounds(1, 2)", nullptr},
      {"GetCueLength()", "1"},
      {"Set2DAttenuation()", "1"},
      {"SoundEnableDebugStreams()", "1"},
      {"SetDeadZone()", "1"},
      {"GetDeadZone(1)", "0"},
      {"EnableRumble()", "1"},
      {"RumbleSpeed(1)", "2"},
      {"RumbleLeft(1, 2)", "3"},
      {"RumbleRight(1, 2)", "3"},
      {"RumbleLeftBezier(1, 2, 3, 4, 5, 6, 7)", "8"},
      {"RumbleRightBezier(1, 2, 3, 4, 5, 6, 7)", "8"},
      {"ShowRecPlayInfo()", "1"},
      {"RecordControllerInput(1, 2, 3)", "0-2"},
      {"AttractModeRecordInput()", "1"},
      {"AttractModeRecordInputUseSaveGame()", "1"},
      {"AttractModePlaybackInputUseSaveGame()", "1"},
      {"AttractModePlaybackInput()", "1"},
      {"StopRecordingInput(1)", "0"},
      {"StopPlaybackInput(1)", "0"},
      {"IsPlaybackDone(1)", "ScriptVM: StopPlaybackInput Error: Usage: IsPlaybackDone()"},
      {"IsPlaybackMode(1)", "ScriptVM: IsPlaybackMode Error: Usage: IsPlaybackMode()"},
      {"IsRecordMode(1)", "ScriptVM: IsRecordMode Error: Usage: IsRecordMode()"},
      {"PlaybackControllerInput(1, 2)", "0-1"},
  };
  // Pins the size of the table, so a row cannot be dropped or added unnoticed.
  ASSERT_EQ(63u, sizeof(rows) / sizeof(rows[0]));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.call);
    m_Lines.clear();
    m_Sound.m_aCalls.clear();
    // In Lua, assigning from a call that returns nothing stores nil, so the word kept must be gone
    // afterwards.
    ASSERT_TRUE(Run((std::string("gR = 'kept'; gR = ") + r.call).c_str()));
    EXPECT_EQ("nil", Str("gR"));
    const std::string fn(r.call, strchr(r.call, '(') - r.call);
    // Natives that take any count must run without tracing a line, even with nine arguments.
    if (!r.need) {
      EXPECT_TRUE(m_Lines.empty()) << AllLines();
      continue;
    }
    ASSERT_EQ(1u, m_Lines.size()) << AllLines();
    // A colon marks a row that holds its whole line. The others are built from the name and the
    // count: LoadSound() gives "[dostring](1) LoadSound (null): invalid # of arguments (need 1)".
    if (strchr(r.need, ':'))
      EXPECT_EQ(r.need, m_Lines[0]);
    else
      EXPECT_EQ("[dostring](1) " + fn + " (null): invalid # of arguments (need " + r.need + ")", m_Lines[0]);
    // A wrong count has to be caught before the manager is reached.
    EXPECT_TRUE(m_Sound.m_aCalls.empty());
  }

  // The sweep, with the recorder busy neither way; the level requests the
  // recording natives make are not followed.
  const char* odd[] = {"nil", "'x'", "{}", "0", "-1", "12", "256", "32", "4294967295", "1e30", "0/0", "gLSO.Lili"};
  for (const auto& r : rows) {
    const std::string fn(r.call, strchr(r.call, '(') - r.call);
    // Matched at the start of the name, so StopRecordingInput, IsPlaybackDone and IsRecordMode are
    // still swept.
    if (fn.compare(0, 6, "Record") == 0 || fn.compare(0, 6, "Attrac") == 0 || fn.compare(0, 8, "Playback") == 0)
      continue;  // these open files: their table elsewhere covers them
    // Rows without a numeric count are tried with 0 to 3 arguments.
    int iMin = 0, iMax = 3;
    if (r.need && !strchr(r.need, ':')) {
      // atoi stops at the dash, so "3-8" gives 3 here and 8 from the text after the dash; a plain
      // "2" serves as both ends.
      iMin = atoi(r.need);
      iMax = strchr(r.need, '-') ? atoi(strchr(r.need, '-') + 1) : iMin;
    }
    for (const char* v : odd) {
      for (int n = iMin; n <= iMax; ++n) {
        std::string call = fn + "(";
        // One odd value fills all the places: SoundVolumeCategory with -1 runs as (-1, -1) and
        // then (-1, -1, -1).
        for (int i = 0; i < n; ++i) call += std::string(i ? ", " : "") + v;
        // The results are not looked at; a call passes when it raises no script error.
        ASSERT_TRUE(Run((call + ")").c_str())) << call;
      }
    }
  }
  // The sweep ran these two with odd values, so both are called once more with plain ones to leave
  // the switches on.
  ASSERT_TRUE(Run("EnableRumble(1) SoundSetCameraRelative(1, 1)"));
  app.m_pRecordPlayback = nullptr;
}
