// Every camera native through the interpreter: its worked call, its wrong
// count and its silent guard, the camera family's behaviours, camera path
// files written by the system's own writer, and the argument sweep.
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <strings.h>

#include "CamPathWriter.h"
#include "Game/Camera.h"
#include "Game/CameraPath.h"
#include "Game/GameApp.h"
#include "NativeTable.h"
#include "ScriptWorldFixture.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TextureManager.h"

using nativetable::Outcome;
using nativetable::Runner;
using nativetable::NameOf;
using nativetable::WrongCountLine;

// Each test gets a fresh world, a path pool, reset cameras and a Runner that executes Lua text and
// hands back an Outcome with results, trace lines and console lines. Tests put the current camera
// into a mode through the app, issue natives as script text, then compare the Outcome and the
// camera's C++ state. The table below drives the first test and the final sweep, so a new row is
// picked up by both.
class ScriptCameraTableTest : public ScriptWorldTest {
protected:
  // The order matters: the base set-up must come first because everything here uses its app, vm,
  // directory and line buffer. The path pool has to exist before a test creates or loads a path,
  // and the script objects come last because they need the running VM.
  void SetUp() override {
    ScriptWorldTest::SetUp();
    app.m_pCameraPaths = CreateCameraPathPool();
    app.ResetCameras();
    app.InitControlHandlers();  // switches to and from the fly camera move the controls
    // The runner works on the fixture's own VM, data folder and captured lines, so it must not
    // outlive them; TearDown drops it before the base class cleans up.
    m_pRunner.reset(new Runner(vm, m_Dir, m_Lines));
    m_pBox = Make("Box", EVec3(10, 0, 0));
    // A locator: a script object without entity that holds its position.
    WriteClass("test.Locator", "  o.EntityType = -1 o.PosX = 70 o.PosY = 80 o.PosZ = 90");
    // This class differs from test.Locator only in having no PosX, PosY and PosZ, which makes it
    // the failing case for natives that read a target position out of the script table.
    WriteClass("test.Lost", "  o.EntityType = -1");
    ASSERT_NE(nullptr, vm.CreateScriptObject("test.Locator", "loc", nullptr, nullptr, false, false, true, false));
    ASSERT_NE(nullptr, vm.CreateScriptObject("test.Lost", "lost", nullptr, nullptr, false, false, true, false));
  }
  void TearDown() override {
    m_pRunner.reset();
    // The locked visibility camera and the shake switch are static members of ECamera, so they
    // would carry over into the next test. Both are put back before the world goes away, since a
    // locked camera would otherwise leave a pointer into it.
    ECamera::SetLockedVisCamera(nullptr);
    ECamera::SetShakeEnable(true);
    ScriptWorldTest::TearDown();
  }
  ECamera* Cam() { return app.GetCurrentCamera(); }
  // Goes straight to the app and not through the SetCamera native, so a test can enter or leave
  // the fly camera without that native's own guard getting in the way.
  void Mode(CAMERATYPE e) { app.SetCameraType(Cam(), e); }
  // Runs one call and returns what it gave and wrote. The place decides the caller name in the
  // traces: the default chunk shows up as [Engine], while state functions and handlers show the
  // name of their object.
  Outcome Call(const std::string& call, nativetable::EWhere where = nativetable::kCHUNK) {
    return m_pRunner->Call(call, where);
  }
  // A camera path file in the data folder.
  void WritePathFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The string is built from the iterator range, not from a C string, because path files contain
    // zero bytes that would cut it short.
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }

  std::unique_ptr<Runner> m_pRunner;
  EMeshEntity* m_pBox = nullptr;
};

namespace {

// One row feeds up to three checks: the worked call, the wrong count and the fly camera guard. For
// example SetCameraPosition(1, 2.5, -3.5) must return nothing and trace 1, 2, -3, with the
// fractions cut toward zero; SetCameraPosition(1) must trace only the count message with "need 3";
// and under a fly camera the worked call must write nothing.
struct CameraTableRow {
  const char* worked;   // the worked call
  // An empty string demands that the call returns nothing, while null means the results are not
  // compared at all, although the call must still run and its trace is still checked.
  const char* results;  // its results, joined by ", "
  const char* line;     // the one trace line it writes (exact), null for none
  // When this is null, need is null too and the whole count check is skipped for the row.
  const char* wrong;    // a call with a wrong count, null when the count is not checked
  const char* need;     // what the count trace says
  // False means only that the row does not test the fly camera; it does not say that the native
  // works there.
  bool guarded;         // a fly camera makes the worked call silent
};

// CameraTableRow order follows the families; each worked call starts from a script
// camera at the origin.
const CameraTableRow kCameraTableRows[] = {
    {"SetCamera(2)", "", "Camera: [Engine] SetCameraType Chase", "SetCamera()", "need 1-2", true},
    {"GetCamera()", "1", nullptr, nullptr, nullptr, false},
    {"SetCurrentCamera(2.9)", "", "Camera: [Engine] SetCurrentCamera 2", "SetCurrentCamera()", "need 1", true},
    {"GetCurrentCamera()", "0", nullptr, nullptr, nullptr, false},
    {"SetCameraPosition(1, 2.5, -3.5)", "", "Camera: [Engine] SetCameraPosition 1, 2, -3", "SetCameraPosition(1)",
     "need 3", true},
    {"GetCameraPosition()", "0, 0, 0", nullptr, nullptr, nullptr, false},
    {"SetCameraOrientation(10, 20, 30)", "", "Camera: [Engine] SetCameraOrientation 10, 20, 30",
     "SetCameraOrientation()", "need 3", true},
    {"GetCameraOrientation()", "0, 0, 0", nullptr, nullptr, nullptr, false},
    {"SetCameraFieldOfView(90)", "", "Camera: [Engine] SetFieldOfView 90.00", "SetCameraFieldOfView()", "need 1-4",
     true},
    {"GetCameraFieldOfView()", "104", nullptr, nullptr, nullptr, false},
    {"GetCameraDefaultFOV()", "104", nullptr, nullptr, nullptr, false},
    {"GetCameraViewVector()", "0, 0, -1", nullptr, nullptr, nullptr, false},
    {"GetCameraRightVector()", "1, 0, 0", nullptr, nullptr, nullptr, false},
    {"SetCameraPrimaryTarget(gLSO.Box)", "", "Camera: [Engine] SetPrimaryTarget Box", "SetCameraPrimaryTarget()",
     "need 1-2", true},
    {"GetCameraPrimaryTarget()", "nil", nullptr, nullptr, nullptr, false},
    {"SetCameraSecondaryTarget(gLSO.Box, 3)", "", "Camera: [Engine] SetSecondaryTarget Box, 3",
     "SetCameraSecondaryTarget()", "need 1-3", true},
    {"GetCameraSecondaryTarget()", "nil", nullptr, nullptr, nullptr, false},
    {"SetCameraTertiaryTarget(gLSO.Box)", "", "Camera: [Engine] SetTertiaryTarget Box", "SetCameraTertiaryTarget()",
     "need 1", true},
    {"GetCameraTertiaryTarget()", "nil", nullptr, nullptr, nullptr, false},
    {"SetCameraFixedTarget(5, 6, 7)", "", "Camera: [Engine] SetFixedTarget 5, 6, 7", "SetCameraFixedTarget(5)",
     "need 3-4", true},
    {"SetCameraUpwardTracking(1)", "", "Camera: [Engine] SetCameraUpwardTracking: true, false",
     "SetCameraUpwardTracking()", "need 1-2", true},
    {"SetCameraRotateToTarget(0)", "", "Camera: [Engine] SetRotateToTarget: false", "SetCameraRotateToTarget()",
     "need 1", true},
    {"SetCameraFloatingTarget(1, 2, 3)", "", "Camera: [Engine] SetFloatingTarget 1, 2, 3",
     "SetCameraFloatingTarget()", "need 3", true},
    {"SetCameraTargetHeight(120)", "", "Camera: [Engine] SetTargetHeight 120.00", nullptr, nullptr, true},
    {"GetCameraTargetHeight()", nullptr, nullptr, nullptr, nullptr, false},
    {"MoveCameraToIdeal()", "", "Camera: [Engine] MoveToIdeal", nullptr, nullptr, false},
    {"ResetCameraMode()", "", nullptr, nullptr, nullptr, false},
    {"AttachCameraToEntity(nil)", "", nullptr, "AttachCameraToEntity()", "need 1-8", false},
    // Shakes, channels, visibility and extra cameras.
    {"SetCameraShakeEnable(1)", "", nullptr, "SetCameraShakeEnable()", "need 1", false},
    {"GetCameraShakeEnable()", "1", nullptr, "GetCameraShakeEnable(1)", "need 0", false},
    {"CameraStartShakeRandom(1, 0, 0, 1, 1, 1)", "", nullptr, "CameraStartShakeRandom(1)", "need 6", false},
    {"CameraStartShakePeriodic(1, 0, 0, 1, 1, 1, 3)", "", nullptr, "CameraStartShakePeriodic(1)", "need 7", false},
    {"CameraStartShakeDriven(1)", "", nullptr, "CameraStartShakeDriven()", "need 1", false},
    {"CameraStopShake()", "", nullptr, "CameraStopShake(1)", "need 0", false},
    {"SetCameraShakeRandom(2)", "", nullptr, "SetCameraShakeRandom()", "need 1", false},
    {"SetCameraShakePeriodic(2)", "", nullptr, "SetCameraShakePeriodic()", "need 1", false},
    {"AssignCameraToChannel(3, 2)", "", nullptr, "AssignCameraToChannel(3)", "need 2", false},
    {"SetCameraChannelFilter(2, 1)", "", nullptr, "SetCameraChannelFilter(2)", "need 2", false},
    {"SetCameraChannelFixedTexture(2, 5)", "", nullptr, "SetCameraChannelFixedTexture(2)", "need 2", false},
    {"SetCameraChannelMaskTexture(2, 5)", "", nullptr, "SetCameraChannelMaskTexture(2)", "need 2", false},
    {"SetCameraChannelMovieStatic(2, 0.8, 0.2, 0.5)", "", nullptr, "SetCameraChannelMovieStatic(2)", "need 4", false},
    {"SetCameraChannelDeeLiteTexture(2, 1)", "", nullptr, "SetCameraChannelDeeLiteTexture(2)", "need 2-4", false},
    {"SetMonitorChannel(gLSO.Box, 0)", "", nullptr, "SetMonitorChannel(gLSO.Box)", "need 2", false},
    {"BeginVisibilityQuery(3, gLSO.Box)", "", nullptr, "BeginVisibilityQuery(3)", "need 2", false},
    {"GetVisibilityQueryResult(3)", "0", nullptr, "GetVisibilityQueryResult()", "need 1", false},
    {"WorldCoordsToScreen(0, 0, -10)", nullptr, nullptr, "WorldCoordsToScreen(0, 0)", "need 3-4", false},
    {"SetCameraIR(1)", "", nullptr, "SetCameraIR()", "need 1", false},
    {"PointVisibleFromCamera(0, 0, -100)", "1", nullptr, "PointVisibleFromCamera(0)", "need 3", false},
    {"EntityVisibleFromCamera(nil)", "0", nullptr, "EntityVisibleFromCamera()", "need 1", false},
    {"TestSphereInScene(0, 0, 0, 5)", nullptr, nullptr, "TestSphereInScene(0)", "need 3-4", false},
    {"CreateNewCamera()", nullptr, nullptr, "CreateNewCamera(1, 2)", "need 0-1", false},
    {"FreezePVS(0)", "", nullptr, "FreezePVS(1, 2)", "need 0-1", false},
    {"DebugCurrentCamera(0)", "", nullptr, "DebugCurrentCamera(1, 2)", "need 0-1", false},
    {"DebugBossCamera(0)", "", "ScriptVM: DebugBossCamera Error. The current camera is not a chase camera.",
     "DebugBossCamera()", "need 1", true},
    // Chase, rail and fly cameras.
    {"SetChaseCameraFixedPosition(1, 2, 3)", "",
     "ScriptVM: SetChaseCameraFixedPosition Error. Current camera is not a chase camera",
     "SetChaseCameraFixedPosition()", "need 3-5", false},
    {"SetChaseCameraFreePosition()", "", "Camera: [Engine] SetChaseCameraFreePosition",
     "SetChaseCameraFreePosition(1, 2)", "need 0-1", false},
    {"SetChaseCameraPaused(0)", "", "Camera: [Engine] SetChaseCameraPaused 0", "SetChaseCameraPaused(1, 2)",
     "need 0-1", true},
    {"SetChaseCameraStatic(1, 2, 3, 4, 5, 6)", "",
     "ScriptVM: SetChaseCameraStatic Error. Current camera is not a chase camera", "SetChaseCameraStatic(1)",
     "need 6-7", false},
    {"SetChaseCameraFixedSpherical(1, 2, 3)", "",
     "ScriptVM: SetChaseCameraFixedSpherical Error. Current camera is not a chase camera",
     "SetChaseCameraFixedSpherical()", "need 3-4", false},
    {"SetChaseCameraFree()", "", "Camera: [Engine] SetChaseCameraFree", "SetChaseCameraFree(1, 2)", "need 0-1",
     false},
    {"SetChaseCameraRadius(500)", "", "Camera: [Engine] SetChaseCameraRadius 500.00", "SetChaseCameraRadius()",
     "need 1", true},
    {"GetChaseCameraRadius()", nullptr, nullptr, nullptr, nullptr, false},
    {"SetChaseCameraAzimuth(30)", "", "Camera: [Engine] SetChaseCameraAzimuth 30.00", "SetChaseCameraAzimuth()",
     "need 1-2", true},
    {"GetChaseCameraAzimuth()", nullptr, nullptr, nullptr, nullptr, false},
    {"SetChaseCameraAltitude(20)", "", "Camera: [Engine] SetChaseCameraAltitude 20.00", "SetChaseCameraAltitude()",
     "need 1", true},
    {"GetChaseCameraAltitude()", nullptr, nullptr, nullptr, nullptr, false},
    {"GetChaseCameraIdealPosition()", nullptr, nullptr, nullptr, nullptr, false},
    {"GetChaseCameraIdealOrientation()", nullptr, nullptr, nullptr, nullptr, false},
    {"SetChaseCameraPhysicsRadius(3, 400)", "", nullptr, "SetChaseCameraPhysicsRadius(3)", "need 2", true},
    {"SetChaseCameraPhysicsAltitude(3, 10)", "", nullptr, "SetChaseCameraPhysicsAltitude(3)", "need 2", false},
    {"SetChaseCameraHintAzimuth(30)", "", "WARN: Current camera is not a chase camera in SetChaseCameraHintAzimuth",
     "SetChaseCameraHintAzimuth()", "need 1", true},
    {"SetChaseCameraLadderAzimuth(200)", "", "Camera: [Engine] SetChaseCameraLadderAzimuth: 200",
     "SetChaseCameraLadderAzimuth()", "need 1", true},
    {"SetChaseCameraAutoRotateRange(1, 2)", "", nullptr, "SetChaseCameraAutoRotateRange(1)", "need 2", true},
    {"SetChaseCameraDistanceAdjustRange(3)", "", nullptr, "SetChaseCameraDistanceAdjustRange()", "need 1", true},
    {"SetChaseCameraDistanceAdjustParam(0.5)", "", nullptr, "SetChaseCameraDistanceAdjustParam()", "need 1", true},
    {"SetChaseCameraFallingAltitude(5)", "", nullptr, "SetChaseCameraFallingAltitude()", "need 1", true},
    {"SetChaseCameraZLock(1)", "", nullptr, "SetChaseCameraZLock()", "need 1", true},
    {"AlternateChaseCameraSettings()", "", nullptr, "AlternateChaseCameraSettings(1)", "need 0", true},
    {"RestoreChaseCameraSettings()", "", nullptr, "RestoreChaseCameraSettings(1)", "need 0", true},
    {"SetRailCameraPaths(0, 0)", "", nullptr, "SetRailCameraPaths(0)", "need 2", true},
    {"SetRailCameraRadius(300)", "", nullptr, "SetRailCameraRadius()", "need 1", true},
    {"SetRailCameraAltitude(30)", "", nullptr, "SetRailCameraAltitude()", "need 1", true},
    {"SetFlyCamPos(1, 2, 3)", "", "ScriptVM: SetFlyCamPos Error. Current camera is not a fly camera",
     "SetFlyCamPos()", "need 3", false},
    {"SetFlyCamOri(1, 2, 3)", "", "ScriptVM: SetFlyCamOri Error. Current camera is not a fly camera",
     "SetFlyCamOri()", "need 3", false},
    // Camera paths.
    {"CreateCameraPath({{xpos = 0}, {xpos = 1}}, 1, 0, 0) ~= nil", "1", nullptr, "CreateCameraPath({})",
     "need 4-5", false},
    {"LoadCameraPath('nowhere.cam')", "nil", "Failed to open camera path file: nowhere.cam", "LoadCameraPath()",
     "need 1-3", false},
    {"DeleteCameraPath(0)", "", nullptr, "DeleteCameraPath()", "need 1", false},
    {"RunCameraPath(0, 0)", "", nullptr, "RunCameraPath(0)", "need 2-3", true},
    {"ClearCameraPath()", "", nullptr, nullptr, nullptr, false},
    {"IsCameraPathRunning()", "0", nullptr, nullptr, nullptr, false},
    // The non-generic file.
    {"RotateDiraruror(gLSO.Box, 0, 0)", "", nullptr, "RotateDiraruror(gLSO.Box)", "need 3", false},
};

}  // namespace

// Walks the table once. The checks that use ASSERT end the whole test at the first bad row, so
// later rows stay unreported until that one passes; EXPECT failures let the walk go on.
// SCOPED_TRACE puts the row's call into each failure message.
TEST_F(ScriptCameraTableTest, EveryNativeHasItsWorkedCallWrongCountAndGuard) {
  std::set<std::string> names;
  for (const CameraTableRow& r : kCameraTableRows) {
    SCOPED_TRACE(r.worked);
    // Collecting names in a set makes the total below count distinct natives, so a row added twice
    // for the same native cannot hide one that has no row.
    names.insert(NameOf(r.worked));
    // Rows change the camera and later rows count on the defaults: GetCameraFieldOfView expects
    // 104 right after a row that sets 90, and GetCurrentCamera expects 0 right after a switch to
    // camera 2.
    app.ResetCameras();
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan);
    if (r.results) {
      EXPECT_EQ(r.results, o.Results());
    }
    if (r.line) {
      // This has to be an ASSERT because the next line reads element 0. Demanding exactly one line
      // also catches a native that writes an extra warning beside its normal trace.
      ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
      EXPECT_EQ(r.line, o.lines[0]);
    } else {
      EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
    }
    if (r.wrong) {
      // No reset here, so the wrong call runs on whatever the worked call left behind. The count
      // must be checked before anything else: SetChaseCameraFixedPosition() has to give the count
      // line alone, not the complaint about the camera type that its worked call gets.
      o = Call(r.wrong);
      EXPECT_EQ("", o.Results());
      ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
      EXPECT_EQ(WrongCountLine(r.wrong, r.need), o.lines[0]);
    }
    if (r.guarded) {
      // The reset clears what the two calls above did, then the camera becomes a fly camera. The
      // same call that may have traced before must now be silent and leave the type alone;
      // SetCamera(2), for one, would otherwise turn it into a chase camera.
      app.ResetCameras();
      Mode(kCAMERA_FLY);
      o = Call(r.worked);
      EXPECT_EQ("", o.Results());
      EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
      EXPECT_EQ(kCAMERA_FLY, Cam()->GetType());
    }
  }
  // Update this number together with the table when a native is added or removed; a lower figure
  // means a missing or doubled row.
  EXPECT_EQ(91u, names.size());  // the camera file's 90 and RotateDiraruror

  // No two registered names are equal ignoring case.
  std::set<std::string> folded;
  // Follows the linked list of all registered helpers, not just the camera natives, so a clash
  // brought in by another family fails here as well.
  for (ELuaHelper* p = ELuaHelper::sm_Head; p; p = p->m_pNext) {
    std::string s = p->m_szName;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : s) c = (char)tolower((unsigned char)c);
    // insert reports false in its second member when the folded name is already there; the message
    // then shows the later of the two names in list order.
    EXPECT_TRUE(folded.insert(s).second) << p->m_szName;
  }
}

TEST_F(ScriptCameraTableTest, CallerNamesAndPlacesOfTheCall) {
  // A state function and a message handler name their object; the usage
  // line of SetCameraTargetHeight goes to the console, not the trace.
  Outcome o = Call("SetCurrentCamera(3)", nativetable::kSTATE);
  // The ASSERT protects the read of lines[0] that follows.
  ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
  EXPECT_EQ("Camera: [Caller] SetCurrentCamera 3", o.lines[0]);
  // Checks the switch itself, so a native that only wrote the trace would fail.
  EXPECT_EQ(app.GetCamera(3), Cam());
  o = Call("SetCurrentCamera(4)", nativetable::kHANDLER);
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("Camera: [Caller] SetCurrentCamera 4", o.lines[0]);
  // This is why the table row for SetCameraTargetHeight has no wrong call: its count error never
  // reaches the trace, so it has to be looked for in the console lines instead.
  o = Call("SetCameraTargetHeight()");
  EXPECT_TRUE(o.lines.empty()) << ::testing::PrintToString(o.lines);
  ASSERT_EQ(1u, o.console.size());
  EXPECT_EQ("ScriptVM: Wrong number of args to SetCameraTargetHeight. Usage: SetCameraTargetHeight(target_height);",
            o.console[0]);

  // SetCamera(nil) traces twice and changes nothing; the fly camera gives
  // way only to a forced change.
  o = Call("SetCamera(nil)");
  // The first line reports the nil argument and the second is the refusal that names the native.
  // Only part of the first is compared, which leaves its prefix free to change.
  ASSERT_EQ(2u, o.lines.size());
  EXPECT_NE(std::string::npos, o.lines[0].find("argument 1 is nil (not a number)"));
  EXPECT_EQ("[dostring](1) SetCamera (null): invalid argument 1", o.lines[1]);
  Mode(kCAMERA_FLY);
  // A guarded call without the second argument leaves the fly camera in place; the same call with
  // 1 as second argument forces the change to chase.
  Call("SetCamera(2)");
  EXPECT_EQ(kCAMERA_FLY, Cam()->GetType());
  Call("SetCamera(2, 1)");
  EXPECT_EQ(kCAMERA_CHASE, Cam()->GetType());
}

// Each call passes an index just or far outside its array. The traced argument number shows which
// index was refused: AssignCameraToChannel(0, 12) blames argument 2, the channel, while
// AssignCameraToChannel(9, 1) blames argument 1, the camera.
TEST_F(ScriptCameraTableTest, NumbersOutOfRangeAreRefusedNotFatal) {
  const struct {
    const char* call;
    const char* line;
  } cases[] = {
      {"SetCurrentCamera(9)", "SetCurrentCamera (null): invalid argument 1"},
      {"SetCurrentCamera(-1)", "SetCurrentCamera (null): invalid argument 1"},
      {"AssignCameraToChannel(0, 12)", "AssignCameraToChannel (null): invalid argument 2"},
      {"AssignCameraToChannel(9, 1)", "AssignCameraToChannel (null): invalid argument 1"},
      {"SetCameraChannelFilter(12, 1)", "SetCameraChannelFilter (null): invalid argument 1"},
      {"SetCameraChannelMovieStatic(-1, 1, 1, 1)", "SetCameraChannelMovieStatic (null): invalid argument 1"},
      {"GetVisibilityQueryResult(1e9)", "GetVisibilityQueryResult (null): invalid argument 1"},
      {"SetMonitorChannel(gLSO.Box, 40)", "SetMonitorChannel (null): invalid argument 2"},
      {"SetChaseCameraPhysicsRadius(60, 1)", "SetChaseCameraPhysicsRadius (null): invalid argument 1"},
      {"SetChaseCameraPhysicsAltitude(-1, 1)", "SetChaseCameraPhysicsAltitude (null): invalid argument 1"},
  };
  // Remembered so the end of the test can show that the two refused SetCurrentCamera calls did not
  // move the current camera.
  ECamera* pBefore = Cam();
  for (const auto& c : cases) {
    Outcome o = Call(c.call);
    ASSERT_EQ(1u, o.lines.size()) << c.call << ::testing::PrintToString(o.lines);
    EXPECT_EQ(std::string("[dostring](1) ") + c.line, o.lines[0]);
    // A refused call returns nothing at all, not nil, so a script that assigns its result sees no
    // value pushed.
    EXPECT_EQ("", o.Results()) << c.call;
  }
  EXPECT_EQ(pBefore, Cam());
}

TEST_F(ScriptCameraTableTest, ViewTargetsAndFieldOfView) {
  // The second argument is a blend time in seconds while Update takes milliseconds. The field of
  // view is therefore still 104 right after the call, lies strictly between the two ends after
  // 1000 ms, and has arrived at 90 after 2100 ms, which is past the 2000 ms of the blend.
  Call("SetCameraFieldOfView(90, 2, 0.5, 0.5)");
  EXPECT_FLOAT_EQ(104.0f, Cam()->GetFieldOfView());  // blends from 104
  Cam()->Update(nullptr, 1000.0f);
  // The bounds are kept loose because the last two arguments shape the blend; the test only wants
  // proof that it is under way, not its exact curve.
  EXPECT_GT(Cam()->GetFieldOfView(), 90.5f);
  EXPECT_LT(Cam()->GetFieldOfView(), 103.5f);
  Cam()->Update(nullptr, 1100.0f);
  EXPECT_NEAR(90.0f, Cam()->GetFieldOfView(), 1e-3f);
  // The default must not follow the current value, which is 90 by now.
  EXPECT_EQ("104", Call("GetCameraDefaultFOV()").Results());

  // A locator is a fixed target; one without a position keeps the target.
  Outcome o = Call("SetCameraPrimaryTarget(gLSO.loc, 1)");
  // Only the last line is compared here, so other lines may come before it; the check for an empty
  // list keeps back() valid.
  ASSERT_FALSE(o.lines.empty());
  EXPECT_EQ("Camera: [Engine] SetPrimaryTarget fixed locator 70, 80, 90", o.lines.back());
  EXPECT_TRUE(Cam()->TestFixedTargetMode());
  // Taken while the locator's 70, 80, 90 is in force, to compare after the call that fails to find
  // a position.
  const EVec3 vTarget = Cam()->GetTargetPosition(false);
  o = Call("SetCameraPrimaryTarget(gLSO.lost)");
  ASSERT_FALSE(o.lines.empty());
  EXPECT_EQ("WARN: Couldn't find the position in the script table of a locator object", o.lines.back());
  EXPECT_EQ(vTarget, Cam()->GetTargetPosition(false));

  Call("SetCameraPrimaryTarget(gLSO.Box)");
  EXPECT_EQ("Box", Call("GetCameraPrimaryTarget()").Results());
  // Passing nil is an accepted way to clear the target, not an error, and the getter then returns
  // nil instead of a name.
  Call("SetCameraPrimaryTarget(nil)");
  EXPECT_EQ("nil", Call("GetCameraPrimaryTarget()").Results());
  // The secondary target needs a real entity: the same locator that the primary target accepts is
  // refused here.
  o = Call("SetCameraSecondaryTarget(gLSO.loc)");
  ASSERT_FALSE(o.lines.empty());
  EXPECT_EQ("ScriptVM: SetCameraSecondaryTarget Error. LSO passed in does not have an entity", o.lines.back());
}

TEST_F(ScriptCameraTableTest, ShakesChannelsAndExtraCameras) {
  Call("CameraStartShakePeriodic(5, 0, 0, 1, 1, 1, 3)");
  EXPECT_GT(Cam()->GetShakePeriodic().fDuration, 0.0f);
  // One call with 0 ends both kinds of shake: the periodic shake started above loses its duration
  // although the native called is the random one.
  Call("SetCameraShakeRandom(0)");
  EXPECT_EQ(0.0f, Cam()->GetShakePeriodic().fDuration);
  EXPECT_EQ(0.0f, Cam()->GetShakeRandom().fDuration);

  // Movie static: the values pinned, the texture loaded once.
  EGameTextureManager textures;
  app.m_pGameTextureManager = &textures;
  // Traces the pinning: minimum 0.8 with maximum 0.2 is the wrong way round, so the maximum is
  // raised to 0.8, and the scale of 0.5 is raised to 1.
  Call("SetCameraChannelMovieStatic(5, 0.8, 0.2, 0.5)");
  const ECameraChannel& ch = app.GetCameraChannel(5);
  EXPECT_FLOAT_EQ(0.8f, ch.m_fStaticMinAlpha);
  EXPECT_FLOAT_EQ(0.8f, ch.m_fStaticMaxAlpha);
  EXPECT_FLOAT_EQ(1.0f, ch.m_fStaticScale);
  ASSERT_NE(nullptr, app.GetSceneManager());
  // Owns a scene only when the manager has no current one. It is declared out here so that the
  // scene lives until it has been taken out of the manager again.
  std::unique_ptr<EScene> pOwnScene;
  EScene* pScene = app.GetSceneManager()->GetCurrentScene();
  if (!pScene) {
    pOwnScene.reset(new EScene());
    pScene = pOwnScene.get();
    app.GetSceneManager()->SetCurrentScene(pScene);
  }
  // A scene that has its texture keeps it: no second load.
  pScene->GetSettings().m_hMovieStaticTexture = 77;
  Call("SetCameraChannelMovieStatic(6, 0, 1, 2)");
  EXPECT_EQ(77u, pScene->GetSettings().m_hMovieStaticTexture);
  // The handle 77 was written by hand and not loaded by the manager, so it is cleared before the
  // scene is used by anything else.
  pScene->GetSettings().m_hMovieStaticTexture = 0;
  // Detaches the test's own scene before its unique_ptr deletes it; a scene that was there from
  // the start stays current.
  if (pOwnScene) app.GetSceneManager()->SetCurrentScene(nullptr);
  app.m_pGameTextureManager = nullptr;

  // Called without a texture argument, the native falls back to the app's exponent texture and
  // sets the flag on the channel.
  Call("SetCameraChannelDeeLiteTexture(4, 1)");
  EXPECT_EQ((unsigned)kCHANNELFLAG_DEELITE, app.GetCameraChannel(4).m_dwFlags & kCHANNELFLAG_DEELITE);
  EXPECT_EQ(app.m_idExponentTexture, app.GetCameraChannel(4).m_idDeeLiteTexture);

  // Five assigned cameras: channels 8 to 11, then one result only.
  for (int i = 0; i < 5; ++i) {
    Outcome o = Call("CreateNewCamera(1)");
    // Two results are the camera and its channel; a single result is a camera for which no channel
    // was left. With i from 0 to 3 the channels are 8, 9, 10 and 11, and the fifth camera gets
    // none.
    ASSERT_EQ(i < 4 ? 2u : 1u, o.results.size()) << i;
    if (i < 4) {
      EXPECT_EQ(std::to_string(8 + i), o.results[1]);
    }
  }
  EXPECT_NE(nullptr, app.GetCameraChannel(11).m_pCamera);
  EXPECT_TRUE(app.GetCameraChannel(11).m_dwFlags & kCHANNELFLAG_SCRIPT_CAMERA);
  // Puts a script-made camera on channel 0, which makes it the current one. It is not among the
  // numbered cameras, so GetCurrentCamera has no index for it and gives -1.
  app.AssignCameraToChannel(app.GetCameraChannel(9).m_pCamera, 0);
  EXPECT_EQ("-1", Call("GetCurrentCamera()").Results());

  Call("BeginVisibilityQuery(3, gLSO.Box)");
  // A query that has been asked for but not yet answered reads -1, unlike the 0 that the table
  // expects when none is pending.
  EXPECT_EQ("-1", Call("GetVisibilityQueryResult(3)").Results());
  EXPECT_TRUE(app.GetCameraChannel(3).m_dwFlags & kCHANNELFLAG_QUERY_WANTED);
}

TEST_F(ScriptCameraTableTest, WorldCoordsToScreenTakesItsScreenFromTheFourthArgument) {
  app.SetRenderCamera(Cam());
  // The viewport must be set before UpdateMatrices, and the render camera must be chosen, because
  // the projection uses them. A width of 1280 puts a point straight ahead, down negative z, at
  // pixel 640.
  Cam()->SetViewportWidth(1280);
  Cam()->SetViewportHeight(960);
  Cam()->UpdateMatrices();
  const auto screen = [&](const char* call) { return Call(call).results; };
  // With three arguments y picks the screen; the fourth overrides it.
  const std::vector<std::string> pixels = screen("WorldCoordsToScreen(0, 0, -100)");
  const std::vector<std::string> virt = screen("WorldCoordsToScreen(0, 0, -100, 1)");
  ASSERT_EQ(2u, pixels.size());
  ASSERT_EQ(2u, virt.size());
  EXPECT_EQ("640", pixels[0]);
  EXPECT_EQ("320", virt[0]);
  // A y of 1e-3 is not zero, so with three arguments it switches to the virtual screen and x
  // becomes 320. The next call passes 0 as fourth argument and gets 640 again, although y is
  // unchanged.
  EXPECT_EQ("320", screen("WorldCoordsToScreen(0, 1e-3, -100)")[0]);
  EXPECT_EQ("640", screen("WorldCoordsToScreen(0, 1e-3, -100, 0)")[0]);
}

TEST_F(ScriptCameraTableTest, ChaseSettings) {
  // The chase mode and a player as primary target have to be in place before the azimuth calls,
  // which work relative to a target.
  Mode(kCAMERA_CHASE);
  MakePlayer(EVec3(0, 0, 0));
  Cam()->SetPrimaryTarget(static_cast<EMeshEntity*>(app.GetPlayer()), false);
  // An entity turned 30 degrees: the azimuth is relative to it.
  m_pBox->GetPhysics()->SetAbsTrans(MatrixRotateY(30.0f), SRT_Rotation | SRT_Teleport);
  // The expected value goes through the camera's own conversion from quaternion to relative
  // angles, so the test does not depend on its sign convention.
  const float fRelative = Cam()->QuaternionToRelativeEuler(EQuat(EVec3(0, 30, 0))).y;
  Outcome o = Call("SetChaseCameraAzimuth(170, gLSO.Box)");
  ASSERT_EQ(1u, o.lines.size());
  char want[80];
  // With a relative angle of 30 the sum is 200, which NormalizeAngle wraps to -160, printed as
  // -160.00.
  snprintf(want, sizeof(want), "Camera: [Engine] SetChaseCameraAzimuth %.2f", (double)NormalizeAngle(170 + fRelative));
  EXPECT_EQ(want, o.lines[0]);
  // The literal is checked only if the conversion really gave 30; in the other case the computed
  // text above is the sole check.
  if (std::fabs(fRelative - 30.0f) < 1e-3f) {
    EXPECT_EQ("Camera: [Engine] SetChaseCameraAzimuth -160.00", o.lines[0]);
  }

  // An altitude of 75 is turned down by the camera, which warns first, yet the native still writes
  // its usual trace with the requested number. The trace therefore does not prove that a value was
  // taken, so the stored altitude is read as well.
  o = Call("SetChaseCameraAltitude(75)");
  const float fAltitude = Cam()->GetIdealAltitude();
  EXPECT_NE(75.0f, fAltitude);
  ASSERT_EQ(2u, o.lines.size());
  EXPECT_EQ("WARN: Can't call SetIdealAltitude with value 75.00", o.lines[0]);
  EXPECT_EQ("Camera: [Engine] SetChaseCameraAltitude 75.00", o.lines[1]);

  // The alternate set changes radius, altitude, target height and field of view together, with no
  // blend, so the values can be compared directly after the call.
  Call("AlternateChaseCameraSettings()");
  EXPECT_EQ(620.0f, Cam()->GetIdealRadius());
  EXPECT_EQ(14.0f, Cam()->GetIdealAltitude());
  EXPECT_EQ(180.0f, Cam()->GetTargetHeight());
  EXPECT_EQ(110.0f, Cam()->GetFieldOfView());
  Call("RestoreChaseCameraSettings()");
  EXPECT_EQ(735.0f, Cam()->GetIdealRadius());
  EXPECT_EQ(150.0f, Cam()->GetTargetHeight());
  EXPECT_EQ(104.0f, Cam()->GetFieldOfView());

  // The hint azimuth waits for the smart camera setting.
  app.m_DebugHooks.SmartCamera = false;
  // Starts from a known 0, so the silent call below can be seen to change nothing.
  Cam()->SetHintAzimuth(0.0f);
  EXPECT_TRUE(Call("SetChaseCameraHintAzimuth(190)").lines.empty());
  EXPECT_EQ(0.0f, Cam()->GetHintAzimuth());
  app.m_DebugHooks.SmartCamera = true;
  Call("SetChaseCameraHintAzimuth(190)");
  // 190 lies outside the half turn and is wrapped by a full one: 190 - 360 = -170.
  EXPECT_FLOAT_EQ(-170.0f, Cam()->GetHintAzimuth());

  // Paused: only from a script camera.
  o = Call("SetChaseCameraPaused()");
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("WARN: SetChaseCameraPaused can only be called on script cameras, and the current camera is of type Chase",
            o.lines[0]);
  // From a script camera the same call succeeds and itself switches the type to chase, with the
  // position paused and the target fixed.
  Mode(kCAMERA_SCRIPT);
  Call("SetChaseCameraPaused()");
  EXPECT_EQ(kCAMERA_CHASE, Cam()->GetType());
  EXPECT_TRUE(Cam()->TestFixedPositionPaused());
  EXPECT_TRUE(Cam()->TestFixedTargetMode());
}

// Chase and rail settings the natives store as they are, pinned or replaced.
TEST_F(ScriptCameraTableTest, ChaseAndRailValuesAreStoredAsTheNativesSay) {
  Mode(kCAMERA_CHASE);
  // Pairs a call with the getter that shows its effect. The getter is a plain function pointer, so
  // the lambdas below must not capture anything, or they would no longer convert.
  struct Case {
    const char* call;
    float (*get)(const ECamera&);
    float want;
  };
  auto param = [](const ECamera& c) { return c.GetDistanceAdjustParam(); };
  auto range = [](const ECamera& c) { return c.GetDistanceAdjustRange(); };
  auto turnX = [](const ECamera& c) { return c.GetAutoRotateRange().x; };
  auto turnY = [](const ECamera& c) { return c.GetAutoRotateRange().y; };
  auto radius = [](const ECamera& c) { return c.GetRailCameraRadius(); };
  // The order is significant. The cases share one camera with no reset between them, and the last
  // call for each setting leaves the value that the fly camera part expects: 0 after -2, 0 after
  // -3, a range starting at 7, and the huge radius that nil stands for.
  const Case kCases[] = {
      {"SetChaseCameraDistanceAdjustParam(0.25)", param, 0.25f},
      {"SetChaseCameraDistanceAdjustParam(1.5)", param, 1.0f},
      {"SetChaseCameraDistanceAdjustParam(-2)", param, 0.0f},
      {"SetChaseCameraDistanceAdjustRange(250)", range, 250.0f},
      {"SetChaseCameraDistanceAdjustRange(-3)", range, 0.0f},
      {"SetChaseCameraAutoRotateRange(7, 40)", turnX, 7.0f},
      {"SetChaseCameraAutoRotateRange(7, 40)", turnY, 40.0f},
      {"SetRailCameraRadius(300)", radius, 300.0f},
      {"SetRailCameraRadius(nil)", radius, 1000000000.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.call);
    Call(c.call);
    // Exact comparison is fine because the expected numbers are all representable as floats. The
    // parameter is held between 0 and 1, so 1.5 becomes 1 and -2 becomes 0, while the range has a
    // floor of 0.
    EXPECT_EQ(c.want, c.get(*Cam()));
  }

  // A fly camera refuses them all: the stored values stay.
  Mode(kCAMERA_FLY);
  // The arguments differ from the values stored above, so a call that got through the guard would
  // show up in the getters.
  Call("SetChaseCameraDistanceAdjustParam(0.75)");
  Call("SetChaseCameraDistanceAdjustRange(99)");
  Call("SetChaseCameraAutoRotateRange(1, 2)");
  Call("SetRailCameraRadius(5)");
  EXPECT_EQ(0.0f, Cam()->GetDistanceAdjustParam());
  EXPECT_EQ(0.0f, Cam()->GetDistanceAdjustRange());
  EXPECT_EQ(7.0f, Cam()->GetAutoRotateRange().x);
  EXPECT_EQ(1000000000.0f, Cam()->GetRailCameraRadius());
}

// The third argument sets the pivot on the x axis, here (100, 0, 0). Seen from there the door sits
// at (-100, 0, 0); a quarter turn about z takes that to (0, -100, 0), and adding the pivot gives
// (100, -100, 0).
TEST_F(ScriptCameraTableTest, RotateDirarurorTurnsAboutAPointOfTheXAxis) {
  EMeshEntity* e = Make("Door", EVec3(0, 0, 0));
  Call("RotateDiraruror(gLSO.Door, 90, 100)");
  const EVec3 p = e->GetPosition();
  EXPECT_NEAR(100.0f, p.x, 1e-3f);
  EXPECT_NEAR(-100.0f, p.y, 1e-3f);
  EXPECT_NEAR(0.0f, p.z, 1e-3f);
  // A name that matches no entity must produce one trace line and no crash; the wording is left
  // open.
  Outcome o = Call("RotateDiraruror('Nobody', 90, 100)");
  EXPECT_EQ(1u, o.lines.size());
}

TEST_F(ScriptCameraTableTest, CameraPathFilesFromTheWriter) {
  using campathwriter::Record;
  // Version 100: radians and a lens value; every waypoint holds.
  WritePathFile("lens.cam", campathwriter::Write(100, {{0, 0, 0, 0, 1.5707964f, 0, 18, 0}, {1, 0, 0, 0, 0, 0, 18, 0}}));
  // The first load checks the trace and the number of results. The file is then loaded again into
  // a Lua global, because the test needs the id to look the path up on the C++ side.
  Outcome o = Call("LoadCameraPath('lens.cam', 1)");
  ASSERT_EQ(1u, o.results.size());
  EXPECT_EQ("Camera: [Engine] Loaded camera path 'lens.cam'", o.lines.at(0));
  ASSERT_TRUE(Run("gLens = LoadCameraPath('lens.cam')"));
  lua_getglobal(L, "gLens");
  const ECameraPath* pLens = ECameraPath::Find((uint32_t)lua_toid(L, -1));
  // Pops the global pushed two lines earlier so the Lua stack stays balanced for the calls that
  // follow.
  lua_pop(L, 1);
  ASSERT_NE(nullptr, pLens);
  // The lens value 18 comes back as 180 degrees and the 1.5707964 radians as 90 degrees, so both
  // conversions happen while loading and the waypoints hold degrees.
  EXPECT_NEAR(180.0f, pLens->GetWaypoint(0).m_fFieldOfView, 1e-3f);
  EXPECT_NEAR(90.0f, pLens->GetWaypoint(0).m_vRotation.y, 1e-3f);
  // The record's last field is 0, yet the waypoint has the cut flag: in version 100 the flag comes
  // from the version and not from the record.
  EXPECT_EQ((uint32_t)ECameraWaypoint::kCUT, pLens->GetWaypoint(1).m_dwFlags);

  // Version 200: 60 records play in 2 s with t = i / 59.
  std::vector<Record> records;
  // The position counts up with i, and only record 10 carries a 1 in its last field, which version
  // 200 turns into the cut flag for that waypoint alone.
  for (int i = 0; i < 60; ++i) records.push_back({(float)i, 0, 0, 0, 0, 0, 70, (float)(i == 10)});
  WritePathFile("sixty.cam", campathwriter::Write(200, records));
  ASSERT_TRUE(Run("gSixty = LoadCameraPath('sixty.cam')"));
  lua_getglobal(L, "gSixty");
  const ECameraPath* pSixty = ECameraPath::Find((uint32_t)lua_toid(L, -1));
  lua_pop(L, 1);
  ASSERT_NE(nullptr, pSixty);
  // The count must be right before the loop below asks for waypoints 0 to 59.
  ASSERT_EQ(60, pSixty->GetWaypointCount());
  EXPECT_FLOAT_EQ(2000.0f, pSixty->GetDurationMs());
  // Dividing by 59 and not by 60 makes the first waypoint 0 and the last exactly 1; waypoint 10,
  // for example, sits at about 0.169.
  for (int i = 0; i < 60; ++i) EXPECT_FLOAT_EQ((float)i / 59.0f, pSixty->GetWaypoint(i).m_fT) << i;
  EXPECT_EQ((uint32_t)ECameraWaypoint::kCUT, pSixty->GetWaypoint(10).m_dwFlags);
  EXPECT_EQ(0u, pSixty->GetWaypoint(11).m_dwFlags);

  // Damaged files: not valid, nil, nothing taken from the pool.
  std::vector<uint8_t> wrongMagic = campathwriter::Write(200, records);
  wrongMagic[0] = 'X';
  std::vector<uint8_t> shortFile = campathwriter::Write(200, records);
  // One byte less than the records need is enough to make the file invalid; a loader that kept the
  // complete records would fail here.
  shortFile.resize(shortFile.size() - 1);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"one.cam", campathwriter::Write(200, {records[0]})},
      {"magic.cam", wrongMagic},
      {"short.cam", shortFile},
      {"v300.cam", campathwriter::Write(300, records)},
      {"huge.cam", campathwriter::Write(200, {records[0], records[1]}, 0x7FFFFFFF)},
      {"empty.cam", {}},
  };
  // Counted after the good loads, so that the comparison at the end shows that a refused file
  // gives back any slot it may have taken.
  const int iUsed = app.m_pCameraPaths->GetNumUsed();
  for (const auto& b : bad) {
    WritePathFile(b.name, b.bytes);
    o = Call(std::string("LoadCameraPath('") + b.name + "')");
    EXPECT_EQ("nil", o.Results()) << b.name;
    ASSERT_EQ(1u, o.lines.size()) << b.name;
    // These files exist and open, so the message differs from the "Failed to open" line that the
    // table expects for a missing one.
    EXPECT_EQ(std::string("Camera path file is not valid: ") + b.name, o.lines[0]);
  }
  EXPECT_EQ(iUsed, app.m_pCameraPaths->GetNumUsed());

  // A full pool: only the loader says so.
  ASSERT_TRUE(Run("for i = 1, 16 do CreateCameraPath({{xpos = 0}, {xpos = i}}, 1, 0, 0) end"));
  // The file itself is good, having loaded earlier in this test, so nil here can only come from
  // the lack of a free slot.
  o = Call("LoadCameraPath('sixty.cam')");
  EXPECT_EQ("nil", o.Results());
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_EQ("No free camera paths", o.lines[0]);
  // The same shortage through CreateCameraPath is reported by nil alone, so a script has to test
  // the result.
  o = Call("CreateCameraPath({{xpos = 0}, {xpos = 1}}, 1, 0, 0)");
  EXPECT_EQ("nil", o.Results());
  EXPECT_TRUE(o.lines.empty());
}

TEST_F(ScriptCameraTableTest, OneWaypointGivesNilAndWaitingFollowsThePlaceOfTheCall) {
  Outcome o = Call("CreateCameraPath({{xpos = 1}}, 1, 0, 0)");
  EXPECT_EQ("nil", o.Results());
  // A lone entry at key 0 is no better than a lone entry at key 1: there is no second waypoint to
  // move to, so no path is made and the pool stays empty.
  o = Call("CreateCameraPath({[0] = {xpos = 1}}, 1, 0, 0)");
  EXPECT_EQ("nil", o.Results());
  EXPECT_EQ(0, app.m_pCameraPaths->GetNumUsed());

  // From a message handler no thread can wait: the call returns at once.
  ASSERT_TRUE(Run("gPath = CreateCameraPath({{xpos = 0}, {xpos = 100}}, 1, 0, 0)"));
  // The second argument asks to wait for the path. In a handler the call still completes, and the
  // path is started all the same.
  o = Call("RunCameraPath(gPath, 1)", nativetable::kHANDLER);
  EXPECT_TRUE(o.bRan);
  EXPECT_TRUE(Cam()->IsScriptCameraPathActive());
  // From a state function: the thread waits until the awaited path is
  // deleted and the camera lets go of it.
  o = Call("RunCameraPath(gPath, 1)", nativetable::kSTATE);
  // False here means that the call has not come back: the state's thread is suspended inside it,
  // which is the expected outcome and not a failure to start.
  EXPECT_FALSE(o.bRan);
  ASSERT_TRUE(Run("DeleteCameraPath(gPath)"));
  // The camera has to be updated before the scripts run, since it is the camera that notices the
  // deleted path and the waiting thread looks at the result.
  Cam()->Update(nullptr, 16.0f);
  vm.RunAllScripts();
  // Accepts either outcome at this point: the thread has finished, or the camera still holds its
  // path. The Lua expression turns a set or unset global into 1 or 0 so that Num can read it.
  EXPECT_TRUE(Num("gNT_R and 1 or 0") == 1.0f || Cam()->IsScriptCameraPathActive());
  // Takes the path away from the camera outright, so after one more run of the scripts the thread
  // must have finished.
  ASSERT_TRUE(Run("ClearCameraPath()"));
  vm.RunAllScripts();
  EXPECT_EQ(1.0f, Num("gNT_R and 1 or 0"));
}

TEST_F(ScriptCameraTableTest, TheSweepFindsNoCrash) {
  EMeshEntity* pGone = Make("Gone", EVec3(0, 0, 0));
  // The id has to be read while the entity is alive. If GetEntityId does not exist or yields
  // nothing, the number 12345 is used instead.
  ASSERT_TRUE(Run("gGone = GetEntityId and GetEntityId(gLSO.Gone) or 12345"));
  app.DelayedDelete(pGone);
  // The script side lets go of entities queued for deletion before the loop below frees them, so
  // no script object is left pointing at freed memory.
  vm.DestroyDeletedScriptObjects();
  for (int i = 0; i < app.m_aDelayedDeleteEntities.Num(); ++i) delete app.m_aDelayedDeleteEntities[i];
  // Emptying the queue after the deletes keeps the app from deleting the same entities a second
  // time.
  app.m_aDelayedDeleteEntities.Empty();
  std::vector<std::string> natives;
  // Taking the names from the table keeps the sweep in step with it, so a native with a row needs
  // no second entry here.
  for (const CameraTableRow& r : kCameraTableRows) natives.push_back(NameOf(r.worked));
  // Passes the Lua global with the id of the deleted entity as one of the sweep's inputs. The
  // returned strings describe what failed and are printed, so an empty list is the pass.
  const std::vector<std::string> failed = m_pRunner->Sweep(natives, "gGone");
  EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
}
