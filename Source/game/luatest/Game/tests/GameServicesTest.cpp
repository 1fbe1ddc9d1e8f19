// Input-mode switching, the global and debug input step with the level
// requests it serves, the settings refresh and the hidden button codes.
#include "Game/GameApp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Entity/PsiBlastManager.h"
#include "Game/Camera.h"
#include "Game/ScreenOverlays.h"
#include "Game/SlideshowControlHandler.h"
#include "Game/UI/UserItems.h"
#include "Game/UIMenu.h"
#include "Game/tests/MessageBoxAnswer.h"
#include "Lua/lua.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Random.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/Domain.h"
#include "VERirezo/FreezeManager.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/tests/FontTestSupport.h"

namespace {

// The mouse point lives in a member, so the pointer handed out stays valid as long as the
// application object. Unlocking an achievement does nothing here.
class ServicesApp : public GameApp {
public:
  EVec2* GetMousePoint() override { return &m_vPoint; }
  void UnlockAchievement(const char*) override {}
  EVec2 m_vPoint;
};

// A handler that records its activations and may refuse them.
class SwitchHandler : public EControlHandler {
public:
  // The type is fixed at construction. The fixture passes the array index, so the handler in slot
  // i also reports type i.
  explicit SwitchHandler(CONTROL_HANDLER_TYPE eType) : EControlHandler(nullptr), m_eOwnType(eType) {}
  CONTROL_HANDLER_TYPE Type() override { return m_eOwnType; }
  // The count goes up before the answer is given, so a refused activation still counts as one
  // attempt.
  bool Activate(void*) override {
    ++m_iActivated;
    return !m_bRefuse;
  }
  bool Deactivate() override {
    ++m_iDeactivated;
    return true;
  }
  void HandleControls_Internal(Input&) override { ++m_iHandled; }
  CONTROL_HANDLER_TYPE m_eOwnType;
  bool m_bRefuse = false;
  int m_iActivated = 0, m_iDeactivated = 0, m_iHandled = 0;
};

// The console callback takes only the text, with no place for a context pointer, so the
// destination travels through this global. While it is null, lines are dropped.
std::vector<std::string>* s_pServiceLines = nullptr;
void CaptureServiceLine(const char* text) {
  // A null text is stored as an empty string, because building a std::string from a null pointer
  // is undefined.
  if (s_pServiceLines) s_pServiceLines->push_back(text ? text : "");
}

// An application with its twenty handlers and a running interpreter whose
// player script logs what reaches it in the global gLog.
class Services : public ::testing::Test {
protected:
  // The order matters: Base.lua must be on disk and its directory on the read path before a script
  // object of class "Base" is created, and the interpreter must run before any Lua code is sent to
  // it.
  void SetUp() override {
    char tmpl[] = "/tmp/quillomar-services-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template has to be a writable array and
    // not a string literal.
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    m_dir = tmpl;
    gFile->AddReadPath(m_dir.c_str(), true);
    mkdir((m_dir + "/scripts").c_str(), 0755);
    std::ofstream(m_dir + "/scripts/Base.lua") << "function Base()\n"
                                                  "  local o = CreateObject(nil)\n"
                                                  "  o.setState = function(self, s) APISetState(self, s) end\n"
                                                  "  return o\n"
                                                  "end\n";
    // Set before the callback is installed, so that lines from the rest of the set-up are already
    // collected.
    s_pServiceLines = &m_lines;
    g_ErrorManager.SetConsoleCallback(CaptureServiceLine);
    m_pPrevApp = gGameApp;
    gGameApp = &m_app;
    // Each handler is reachable twice: through the application's array as a plain control handler,
    // and through m_apHandlers with its counters and its refusal switch.
    for (int i = 0; i < kCONTROL_NUMTYPES; ++i) {
      m_apHandlers[i] = new SwitchHandler((CONTROL_HANDLER_TYPE)i);
      m_app.m_aControlHandlers[i] = m_apHandlers[i];
    }
    for (int i = 0; i < GameApp::kNUM_CAMERAS; ++i) m_app.m_aCameras[i] = new ECamera();
    m_app.m_aCameraChannels[0].m_pCamera = m_app.m_aCameras[0];
    ASSERT_NE(nullptr, m_app.GetScriptVM()->Initialise());
    // Log ends each entry with a semicolon, so two calls with a and b leave "a;b;" and the tests
    // can compare both content and order.
    Run("gLog = ''\nfunction Log(s) gLog = gLog .. s .. ';' end");
    // The two functions make messages to the player visible in gLog. The empty stats table is
    // there for the button codes, which write fields such as stats.maxLives into it.
    m_pPlayerScript = m_app.GetScriptVM()->CreateScriptObject(
        "Base", "Ruzi", nullptr,
        "self.onControlHandlerChanged = function(self, t) Log('changed ' .. tostring(t)) end\n"
        "self.onCutsceneOverride = function(self) Log('override') end\n"
        "self.stats = {}",
        false, true, false, false);
    ASSERT_NE(nullptr, m_pPlayerScript);
    m_app.m_pPlayer = new EMeshEntity(nullptr, "Ruzi");
    m_app.m_pPlayer->SetScriptObject(m_pPlayerScript);
  }
  void TearDown() override {
    // Taking down runs against the order of building up: the player lets go of its script object
    // before it is deleted, and the interpreter shuts down only after that, while gGameApp still
    // points to this application.
    m_app.m_pControlHandler = m_app.m_pUIControlHandler = nullptr;
    if (m_app.m_pPlayer) {
      m_app.m_pPlayer->SetScriptObject(nullptr);
      delete m_app.m_pPlayer;
      m_app.m_pPlayer = nullptr;
    }
    m_app.GetScriptVM()->Shutdown();
    gGameApp = m_pPrevApp;
    // The callback is removed and the pointer cleared before the fixture is destroyed, since
    // s_pServiceLines points at its member m_lines.
    g_ErrorManager.SetConsoleCallback(nullptr);
    s_pServiceLines = nullptr;
    EXPECT_EQ(0, system(("rm -rf '" + m_dir + "'").c_str()));
  }
  // A failed ASSERT returns from this function only. The calling test goes on, with the failure
  // recorded and the offending Lua code printed.
  void Run(const char* code) { ASSERT_TRUE(m_app.GetScriptVM()->RunLuaCommands(code, nullptr, nullptr, 0)) << code; }
  // Reading also empties the log, so each check sees just what was logged since the previous one.
  // The pop puts the Lua stack back to its former height; a gLog that is no string reads as "?".
  std::string Log() {
    lua_State* L = m_app.GetScriptVM()->GetGlobalState();
    lua_getglobal(L, "gLog");
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    Run("gLog = ''");
    return s;
  }
  // Messages to a script object are queued, so their effect shows only after the scripts have run.
  // Entities marked as destroyed are then cleared away.
  void Turn() {
    m_app.GetScriptVM()->RunAllScripts();
    m_app.CleanupDestroyedEntities(false);
  }
  // Counts lines, not occurrences: a line that contains the text twice adds one.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& s : m_lines) n += s.find(text) != std::string::npos;
    return n;
  }
  SwitchHandler& H(CONTROL_HANDLER_TYPE t) { return *m_apHandlers[t]; }

  ServicesApp m_app;
  GameApp* m_pPrevApp = nullptr;
  SwitchHandler* m_apHandlers[kCONTROL_NUMTYPES] = {};
  EScriptObject* m_pPlayerScript = nullptr;
  std::string m_dir;
  std::vector<std::string> m_lines;
};

// Each row starts from a given main handler, asks for another type and checks four things: the
// result, the handler left active, the counters on both sides and the message the player's script
// receives.
TEST_F(Services, SwitchingHandlersFollowsTheRules) {
  struct Case {
    const char* what;
    CONTROL_HANDLER_TYPE from, to;
    bool refuse;
    bool result;
    CONTROL_HANDLER_TYPE active;
    int deactivated, activated;  // of the handler switched from, and to
    // The number in the log is the new type: 0 for the player handler, 16 for the rail handler.
    // Switching to none or to the type already active sends no message. After a refusal the
    // message names the fallback, not the type asked for.
    const char* log;
  };
  const Case cases[] = {
      {"the active type again", kCONTROL_BALL, kCONTROL_BALL, false, true, kCONTROL_BALL, 0, 0, ""},
      {"none", kCONTROL_BALL, kCONTROL_NONE, false, false, kCONTROL_NONE, 1, 0, ""},
      {"a refusal falls back to the player", kCONTROL_BALL, kCONTROL_CANOE, true, false, kCONTROL_PLAYER, 1, 1, "changed 0;"},
      {"success", kCONTROL_PLAYER, kCONTROL_RAIL, false, true, kCONTROL_RAIL, 1, 1, "changed 16;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigned directly and not through SetControlHandler, so the starting state itself causes no
    // activation and no message.
    m_app.m_pControlHandler = &H(c.from);
    // The comma keeps both resets within the one-statement loop body. All handlers are reset,
    // since the fallback to the player may have changed one that the row does not name.
    for (SwitchHandler* h : m_apHandlers) h->m_iActivated = h->m_iDeactivated = 0, h->m_bRefuse = false;
    if (c.to != kCONTROL_NONE) H(c.to).m_bRefuse = c.refuse;
    EXPECT_EQ(c.result, m_app.SetControlHandler(c.to, nullptr));
    EXPECT_EQ(c.active, m_app.GetControlHandlerType());
    EXPECT_EQ(c.deactivated, H(c.from).m_iDeactivated);
    // With kCONTROL_NONE there is no handler to look up, and with an unchanged type both sides are
    // the same object.
    if (c.to != kCONTROL_NONE && c.to != c.from) {
      EXPECT_EQ(c.activated, H(c.to).m_iActivated);
    }
    // This has to come before Turn, which delivers the queued message. It also proves that nothing
    // is left over from the previous row.
    EXPECT_EQ("", Log()) << "the message waits for the object's turn";
    Turn();
    EXPECT_EQ(c.log, Log());
  }
}

TEST_F(Services, AUIHandlerThatRefusesIsNotKeptAndTheMainHandlerGoesOff) {
  m_app.m_pControlHandler = &H(kCONTROL_PLAYER);
  m_app.SetUIControlHandler(kCONTROL_SLIDESHOW);
  EXPECT_EQ(&H(kCONTROL_SLIDESHOW), m_app.m_pUIControlHandler);
  EXPECT_TRUE(m_app.InControlHandler(kCONTROL_SLIDESHOW)) << "the UI handler counts";
  // The main handler and the UI handler are active side by side, so InControlHandler answers yes
  // for both types at this point.
  EXPECT_TRUE(m_app.InControlHandler(kCONTROL_PLAYER));
  m_app.SetUIControlHandler(kCONTROL_SLIDESHOW);
  EXPECT_EQ(1, H(kCONTROL_SLIDESHOW).m_iActivated) << "the same handler again changes nothing";

  // The running slideshow is deactivated before the new handler is asked, so a refusal does not
  // bring it back. Afterwards neither a UI handler nor a main handler is left, although the player
  // handler was still active before this switch.
  H(kCONTROL_FIGMENT).m_bRefuse = true;
  m_app.SetUIControlHandler(kCONTROL_FIGMENT);
  EXPECT_EQ(1, H(kCONTROL_SLIDESHOW).m_iDeactivated);
  EXPECT_EQ(nullptr, m_app.m_pUIControlHandler);
  EXPECT_EQ(kCONTROL_NONE, m_app.GetControlHandlerType());
  EXPECT_FALSE(m_app.InControlHandler(kCONTROL_FIGMENT));
}

// The rows show three outcomes. The chase and sphere cameras supply the player handler when none
// is active, and the rail camera keeps the ball handler it finds. The fly and script cameras pause
// the controls and leave the handler alone. The map camera with no handler neither pauses nor
// installs one.
TEST_F(Services, TheCameraDecidesWhetherTheControlsRun) {
  struct Case {
    CAMERATYPE camera;
    CONTROL_HANDLER_TYPE handler;
    bool paused;
    CONTROL_HANDLER_TYPE after;
  };
  const Case cases[] = {
      {kCAMERA_CHASE, kCONTROL_NONE, false, kCONTROL_PLAYER}, {kCAMERA_RAIL, kCONTROL_BALL, false, kCONTROL_BALL},
      {kCAMERA_SPHERE, kCONTROL_NONE, false, kCONTROL_PLAYER}, {kCAMERA_FLY, kCONTROL_BALL, true, kCONTROL_BALL},
      {kCAMERA_SCRIPT, kCONTROL_PLAYER, true, kCONTROL_PLAYER}, {kCAMERA_MAP, kCONTROL_NONE, false, kCONTROL_NONE},
  };
  // The cameras aim at no player here.
  EEntity* pPlayer = m_app.m_pPlayer;
  // The pointer is kept in pPlayer and put back at the end, because TearDown releases the player
  // through this member.
  m_app.m_pPlayer = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(ECamera::GetTypeName(c.camera));
    m_app.GetCurrentCamera()->Init(c.camera);
    m_app.m_pControlHandler = c.handler == kCONTROL_NONE ? nullptr : &H(c.handler);
    // The pause state is static and shared by all handlers. Without this reset the pause set by
    // the script camera's row would still be on in the map camera's row, which expects none.
    EControlHandler::PauseControls(false, false);
    m_app.SetControlsFromCurrentCamera();
    EXPECT_EQ(c.paused, EControlHandler::ControlsPaused());
    EXPECT_EQ(c.after, m_app.GetControlHandlerType());
  }
  // Nothing changes under the dialogue-choice handler.
  m_app.GetCurrentCamera()->Init(kCAMERA_FLY);
  // The fly camera paused the controls in the table above, so controls that keep running here are
  // due to the dialogue-choice handler alone.
  m_app.m_pControlHandler = &H(kCONTROL_DIALOGCHOICE);
  m_app.SetControlsFromCurrentCamera();
  EXPECT_FALSE(EControlHandler::ControlsPaused());
  // Being static, the pause state outlives this test, so it is left off for the next one.
  EControlHandler::PauseControls(false, false);
  m_app.m_pPlayer = pPlayer;
}

TEST_F(Services, LoadingOverrideRestoresTheStateOfTheFirstCall) {
  // The first call saves 3 and sets the state to 0. The state is then changed to 2, which the
  // second call must not save, so switching off brings back 3 and not 2.
  m_app.m_iLevelLoadedState = 3;
  m_app.OverrideIngameLoading(true);
  EXPECT_EQ(0, m_app.m_iLevelLoadedState);
  m_app.m_iLevelLoadedState = 2;
  m_app.OverrideIngameLoading(true);  // already on: nothing saved again
  m_app.OverrideIngameLoading(false);
  EXPECT_EQ(3, m_app.m_iLevelLoadedState);
}

TEST_F(Services, ClairvoyanceTintCoversTheDisplayWithSixVertices) {
  m_app.InitClairvoyanceCloud(EVec4(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_TRUE(m_app.m_bClairvoyanceActive);
  // Two triangles without an index list: the corners (0,0) and (1,1) appear in both and form the
  // diagonal they share, which is why four corners take six vertices.
  const float uv[6][2] = {{0, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}, {1, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(uv[i][0], m_app.m_aClairvoyanceTint[i].u) << i;
    EXPECT_EQ(uv[i][1], m_app.m_aClairvoyanceTint[i].v) << i;
    EXPECT_EQ(0.0f, m_app.m_aClairvoyanceTint[i].z);
    // Comparing with the first vertex checks that the tint is uniform without relying on how the
    // colour is packed.
    EXPECT_EQ(m_app.m_aClairvoyanceTint[0].diffuse, m_app.m_aClairvoyanceTint[i].diffuse);
  }
  m_app.ExitClairvoyanceCloud();
  EXPECT_FALSE(m_app.m_bClairvoyanceActive);
}

// The cloud is drawn each frame 200 units ahead of the camera, turned to face
// it: the emitter's particles are those of its wavy cloud at the camera's
// field of view; leaving clairvoyance empties the emitter, once.
TEST_F(Services, ClairvoyanceCloudFacesTheCameraAndLeavingEmptiesIt) {
  ECamera& camera = *m_app.m_aCameras[0];
  camera.SetPosition(EVec3(10, 20, 30));
  camera.SetRotation(EVec3(0, 0, 1), EVec3(0, 1, 0), EVec3(1, 0, 0));  // looking along +X
  camera.SetFieldOfView(60);
  camera.UpdateMatrices();
  // The root lives on the stack and both emitters belong to its child domain, so they are deleted
  // at the end of the test, before the root goes out of scope.
  EDomain root(nullptr, nullptr);
  EDomain* level = root.CreateChildDomain("Level", &ECollisionManager::sm_CM);
  ELineParticleEntity& cloud = *ELineParticleEntity::Create(level, "Clairvoyance_Cloud");
  ELineParticleEntity& reference = *ELineParticleEntity::Create(level, "reference");
  // Both emitters get the same capacity, density and phase, so that any difference between their
  // particles can come only from the drawing calls.
  for (ELineParticleEntity* e : {&cloud, &reference}) {
    e->SetMaxParticles(4000);
    e->SetParticleDensity(30);
    e->SetPhase(17);
  }
  m_app.m_pClairvoyanceCloud = &cloud;
  // A copy of the generator's state. It is put back before the reference is drawn, so both clouds
  // consume the same random numbers and can be compared particle by particle.
  const ERand rand = g_RenderRand;
  m_app.renderClairvoyanceCloud();
  // The camera stands at (10, 20, 30) and looks along +X, so 200 units ahead of it is (210, 20,
  // 30).
  const EVec3 at = cloud.GetPosition();
  EXPECT_NEAR(210, at.x, 1e-3f);
  EXPECT_NEAR(20, at.y, 1e-3f);
  EXPECT_NEAR(30, at.z, 1e-3f);
  const EPhysics& physics = *cloud.GetPhysics();
  // The emitter takes over the camera's own axes: right is +Z, up is +Y and forward is +X, the
  // three vectors given to SetRotation above.
  EXPECT_NEAR(1, physics.GetRight().z, 1e-4f);
  EXPECT_NEAR(1, physics.GetUp().y, 1e-4f);
  EXPECT_NEAR(1, physics.GetForward().x, 1e-4f);
  // The same cloud drawn by hand: width 1.2 x 60, height three quarters of
  // it, white at a quarter alpha.
  g_RenderRand = rand;
  reference.SetPosition(at);
  // The application draws into an emitter it has just emptied, so the reference must start empty
  // as well for the counts to match.
  reference.ResetParticleEmitter();
  reference.DrawWaveyCloud(EMat4(), 72, 54, EVec4(1, 1, 1, 0.25f), 0.25f, 0.9f, 0.95f, 5, 5, 0);
  g_RenderRand = rand;
  // Without this check two empty emitters would agree and the loop below would compare nothing.
  ASSERT_LT(0, cloud.GetNumActiveParticles());
  ASSERT_EQ(reference.GetNumActiveParticles(), cloud.GetNumActiveParticles());
  for (int j = 0; j < cloud.GetNumActiveParticles(); ++j) {
    // Active particles form a run in a ring, so the index wraps at the capacity: with 4000 slots
    // and the first active one at 3999, the next is slot 0. Each emitter uses its own start.
    const PARTICLE* a = cloud.GetParticle((cloud.GetFirstActiveParticle() + j) % cloud.GetMaxParticles());
    const PARTICLE* b = reference.GetParticle((reference.GetFirstActiveParticle() + j) % reference.GetMaxParticles());
    // Positions are compared with a small tolerance for rounding, while the packed colours must
    // match exactly.
    EXPECT_LT((a->pos - b->pos).Length(), 1e-3f) << j;
    EXPECT_EQ(b->color, a->color) << j;
  }
  // A second frame starts from an empty emitter: the count does not grow.
  const int drawn = cloud.GetNumActiveParticles();
  m_app.renderClairvoyanceCloud();
  EXPECT_EQ(drawn, cloud.GetNumActiveParticles());
  // Leaving with the tint off leaves the emitter alone; with it on, empties it.
  m_app.ExitClairvoyanceCloud();
  EXPECT_EQ(drawn, cloud.GetNumActiveParticles());
  m_app.InitClairvoyanceCloud(EVec4(1, 1, 1, 1));
  m_app.ExitClairvoyanceCloud();
  EXPECT_EQ(0, cloud.GetNumActiveParticles());
  // Without an emitter the cloud is skipped.
  m_app.m_pClairvoyanceCloud = nullptr;
  m_app.renderClairvoyanceCloud();
  // The generator is global, so its state from before the drawing is restored for the code that
  // runs after this test.
  g_RenderRand = rand;
  for (ELineParticleEntity* e : {&cloud, &reference}) {
    e->InternalDelayedDelete();
    delete e;
  }
}

// The debug pad and the global controls.

TEST_F(Services, DebugButtonsCallTheScriptsOnceAtThePress) {
  // The script's answer is whatever gAnswer holds: nil leaves the press to the rest of the game,
  // while the 1 set further down claims it.
  Run("gAnswer = nil\n"
      "function DebugDigitalInput(slot, down) Log(slot .. (down == 1 and ' down' or ' up')) return gAnswer end");
  Input& pad = m_app.m_DebugInput;
  // Held fully for three frames: one call, at the press.
  for (int frame = 0; frame < 3; ++frame) {
    // Frame 0 is the press: the pressed flag is set and the previous value is 0. In frames 1 and 2
    // the button is still at 255, but the flag is clear and the previous value is 255 too, so no
    // further call is made.
    pad.m_aButtonPressed[kBUTTON_X] = frame == 0;
    pad.m_aAnalogButton[kBUTTON_X] = 255;
    pad.m_aButtonPrevDown[kBUTTON_X] = frame == 0 ? 0 : 255;
    m_app.ProcessDebugInput(pad);
  }
  EXPECT_EQ("3 down;", Log());

  // The hat pointing left is the number 15, never down.
  pad = Input();
  // Hat positions are in hundredths of a degree, clockwise from up, so 27000 is 270 degrees, which
  // is left.
  pad.m_aPOVChanged[0] = 27000;
  m_app.ProcessDebugInput(pad);
  EXPECT_EQ("15 up;", Log());
  EXPECT_EQ(27000, pad.m_aPOVChanged[0]) << "an answer of false leaves the hat";

  // An answer of true takes the press.
  Run("gAnswer = 1");
  pad = Input();
  pad.m_aButtonPressed[kBUTTON_Y] = 1;
  pad.m_aAnalogButton[kBUTTON_Y] = 255;
  m_app.ProcessDebugInput(pad);
  EXPECT_EQ("4 down;", Log());
  // A claimed press loses both its pressed flag and its analogue value, so code that reads the pad
  // later finds neither.
  EXPECT_EQ(0, pad.m_aButtonPressed[kBUTTON_Y]);
  EXPECT_EQ(0, pad.m_aAnalogButton[kBUTTON_Y]);
  pad = Input();
  // Zero is a real direction, straight up, and not the rest position. A claimed hat therefore has
  // to become -1.
  pad.m_aPOVChanged[0] = 0;
  m_app.ProcessDebugInput(pad);
  EXPECT_EQ(-1, pad.m_aPOVChanged[0]);
  // Drops the entry for the hat, whose number is not checked here.
  Log();
}

TEST_F(Services, GlobalControlsLevelRequestsAndCutsceneSkips) {
  EUIMenu menu;
  EMessageBoxManager boxes;
  // The application only borrows the menu and the message boxes. Both are locals, so the pointers
  // are cleared before the test ends.
  m_app.m_pUIMenu = &menu;
  menu.StartUp("MainMenu");
  m_app.m_pMessageBoxManager = &boxes;
  m_app.m_bLevelLoaded = true;

  // In "CABU" neither START nor LCLICK opens anything.
  snprintf(m_app.m_szCurrentLevelName, sizeof(m_app.m_szCurrentLevelName), "CABU");
  Input in;
  // Both buttons are pressed in the same frame. The two checks that follow tell them apart: the
  // menu for START, the inventory timer for LCLICK.
  in.m_aButtonPressed[kBUTTON_START] = in.m_aButtonPressed[kBUTTON_LCLICK] = 1;
  m_app.ProcessGlobalInput(in);
  EXPECT_FALSE(menu.IsInGameMenuActive());
  EXPECT_EQ(0.0f, m_app.m_UserInterface.GetInventoryTimer());
  // Elsewhere START opens the journal.
  snprintf(m_app.m_szCurrentLevelName, sizeof(m_app.m_szCurrentLevelName), "CAKC");
  // START is still set from the step before, because its press was not taken in "CABU". Only
  // LCLICK is cleared, so that the journal is opened by START alone.
  in.m_aButtonPressed[kBUTTON_LCLICK] = 0;
  m_app.ProcessGlobalInput(in);
  EXPECT_TRUE(menu.IsInGameMenuActive());
  EXPECT_TRUE(menu.GetInGameMenu()->GetForceJournal());
  // The journal flies open over half a second of its frames, and back into
  // the hand as long; the game returns when the closing flight ends.
  const float fReal = m_app.m_fRealDeltaTime;
  // Frames of 0.1 seconds make the flight countable: seven of them are 0.7 seconds to open and six
  // are 0.6 to close, both past the half second needed.
  m_app.m_fRealDeltaTime = 0.1f;
  for (int i = 0; i < 7; ++i) menu.GetInGameMenu()->DrawMenu();
  EXPECT_TRUE(menu.GetInGameMenu()->IsMenuAnimDone());
  menu.ToggleInGameMenu();
  // Toggling only starts the closing flight. The menu counts as active until the flight ends.
  EXPECT_TRUE(menu.IsInGameMenuActive());
  for (int i = 0; i < 6; ++i) menu.GetInGameMenu()->DrawMenu();
  m_app.m_fRealDeltaTime = fReal;
  EXPECT_FALSE(menu.IsInGameMenuActive());

  // A request made while a box is open runs in the first frame after. (No
  // level runs here, so the load neither unloads nor reboots; it finds no
  // scene and puts the menus back.)
  m_app.m_bLevelLoaded = false;
  // With this box open the request must survive the next input step. It is served once the box has
  // been answered.
  boxes.AddMessageBox("wait", EMessageBox::kFLAG_ACKNOWLEDGE, nullptr, false);
  m_app.RequestNewLevel("CAKC", false);
  Input none;
  m_app.ProcessGlobalInput(none);
  EXPECT_TRUE(m_app.m_bNewLevelRequested);
  AnswerCurrentBox(boxes, m_app, kBUTTON_A);
  ASSERT_EQ(EMessageBoxManager::kRESULT_OK, boxes.GetMsgBoxResult(boxes.GetCurrentId(), nullptr));
  // The line that reports the load goes to a trace channel, so the channel is switched on for this
  // one step and then put back as it was.
  const bool bTraced = g_ErrorManager.IsEnabled(TT_Developer4);
  g_ErrorManager.SetEnabled(TT_Developer4, true);
  m_app.ProcessGlobalInput(none);
  g_ErrorManager.SetEnabled(TT_Developer4, bTraced);
  EXPECT_FALSE(m_app.m_bNewLevelRequested);
  // Exactly one such line shows that the request was served, and served once.
  EXPECT_EQ(1, Count("Level loaded in "));

  // B in a cutscene queues the override and takes the press, unless a
  // dialogue choice is on screen. (In a level: in the front end the menus
  // take every press.)
  m_app.m_bLevelLoaded = true;
  m_app.GetScriptVM()->RegisterCutscene(m_pPlayerScript);
  // The override reaches the script in both rounds. What differs is the press: it is cleared under
  // the player handler, but stays at 1 under the dialogue-choice handler, which may still need it.
  for (CONTROL_HANDLER_TYPE handler : {kCONTROL_PLAYER, kCONTROL_DIALOGCHOICE}) {
    m_app.m_pControlHandler = &H(handler);
    Input b;
    b.m_aButtonPressed[kBUTTON_B] = 1;
    m_app.ProcessGlobalInput(b);
    EXPECT_EQ(handler == kCONTROL_DIALOGCHOICE ? 1 : 0, b.m_aButtonPressed[kBUTTON_B]);
    Turn();
    EXPECT_EQ("override;", Log());
  }
  m_app.GetScriptVM()->UnregisterCutscene(m_pPlayerScript);

  // Back to the start menu from a running level.
  m_app.m_bLevelLoaded = true;
  // This call only records the request. The next global input step carries it out, clearing both
  // the flag and the level name.
  m_app.ReturnToStartMenu();
  m_app.ProcessGlobalInput(none);
  EXPECT_FALSE(m_app.m_bReturnToStartMenuRequested);
  EXPECT_STREQ("", m_app.m_szCurrentLevelName);
  EMainPage* pTitle = menu.GetMainMenu();
  EMenuPage* pShown = menu.GetInGameMenu()->GetDebugMenu();
  // The debug page is put on show so that the second return can be told apart from one that goes
  // to some other page.
  pTitle->SetVisiblePage(pShown, false);
  m_app.m_bLevelLoaded = true;
  m_app.ReturnToStartMenu();
  m_app.ProcessGlobalInput(none);
  EXPECT_EQ(pShown, pTitle->GetCurrentPage()) << "with main_menu on the menus come back on the page shown";
  m_app.m_pUIMenu = nullptr;
  m_app.m_pMessageBoxManager = nullptr;
}

// Sound settings reach the manager in order.
class RecordingSound : public ESoundManager {
public:
  void FreeSoundSource(uint32_t, EEntity*) override {}
  bool ProcessSoundSource(uint32_t, const EVec3&) override { return true; }
  void SetSoundSourceSleeping(EEntity*, bool) override {}
  void StopAll() override { m_calls += "stop;"; }
  // Cues are numbered from 40 in the order their names are asked for.
  uint32_t GetSoundCue(const char* szName) override {
    // The name is stored first, so the first cue gets 39 + 1 = 40 and the second 41. Clearing
    // m_cueNames starts the numbering again at 40.
    m_cueNames.push_back(szName);
    return 39 + (uint32_t)m_cueNames.size();
  }
  int PlaySoundCue(uint32_t uiCue, uint32_t uiSource, bool bIgnoreDistance) override {
    char line[64];
    // The fields are cue, source and the distance flag, so "play 40 0 0;" is cue 40 on source 0
    // with distance respected.
    snprintf(line, sizeof(line), "play %u %u %d;", uiCue, uiSource, (int)bIgnoreDistance);
    m_calls += line;
    return 1;
  }
  // Volumes go into the same string as plays and stops, so the order of calls can be read from
  // their positions in it. Two decimals make 0.5 appear as "master 0.50 0;".
  void SetMasterVolume(float f, int a) override { Add("master", f, a); }
  void SetFXVolume(float f, int a) override { Add("fx", f, a); }
  void SetMusicVolume(float f, int a) override { Add("music", f, a); }
  void SetVoiceVolume(float f, int a) override { Add("voice", f, a); }
  void Add(const char* what, float f, int a) {
    char line[64];
    snprintf(line, sizeof(line), "%s %.2f %d;", what, f, a);
    m_calls += line;
  }
  std::string m_calls;
  std::vector<std::string> m_cueNames;
};

TEST_F(Services, SoundSettingsSetVolumesInOrderAndSubtitlesOffDeleteTheLines) {
  RecordingSound sound;
  ESayLineDisplayManager lines;
  m_app.m_pSoundManager = &sound;
  m_app.m_pSayLineDisplayManager = &lines;
  m_app.m_SoundSettings.SetSettingValue(ESoundSettings::s_szMasterVolume, 0.5f);
  m_app.m_SoundSettings.SetSettingValue(ESoundSettings::s_szVoiceVolume, 0.25f);
  m_app.m_SoundSettings.SetSettingValue(ESoundSettings::s_szShowSubtitles, false);
  // A line is put on display first, so that there is something for switched-off subtitles to
  // remove.
  lines.m_pCurrent = new ESayLineEntity();
  m_app.RefreshSoundSettings();
  EXPECT_FALSE(lines.IsActive());
  EXPECT_FALSE(m_app.m_DebugHooks.Subtitles);
  const std::string calls = sound.m_calls;
  // find returns offsets into the recorded calls, so a smaller one means the volume was set
  // earlier.
  EXPECT_LT(calls.find("master 0.50 0;"), calls.find("voice 0.25 0;"));
  EXPECT_NE(std::string::npos, calls.find("fx "));
  EXPECT_LT(calls.find("fx "), calls.find("music "));

  // Without a save-game interface the global settings change nothing.
  m_app.m_DebugHooks.CameraInvertRotateX = true;
  m_app.RefreshGlobalSettings();
  EXPECT_TRUE(m_app.m_DebugHooks.CameraInvertRotateX);
  m_app.ReturnToStartMenu();
  // The sounds stop as soon as the return is requested, before any input step has served it.
  EXPECT_NE(std::string::npos, sound.m_calls.find("stop;"));
  // The request is withdrawn, since this test never runs the step that would carry it out.
  m_app.m_bReturnToStartMenuRequested = false;
  m_app.m_pSoundManager = nullptr;
  m_app.m_pSayLineDisplayManager = nullptr;
}

// Hidden codes, with the presses entered by hand and a set clock.

TEST_F(Services, PressesAreStoredOnlyWithBothFlippersHeld) {
  struct Case {
    const char* what;
    bool left, right;
    std::vector<int> pressed;
    // The byte is the button's slot with the top bit set: X is slot 3 and gives 0x83, Y is slot 4
    // and gives 0x84. The bit also keeps slot 0 apart from an empty entry.
    int stored;  // the byte stored, 0 for none
  };
  const Case cases[] = {
      {"both flippers", true, true, {kBUTTON_X}, 0x83},
      {"one flipper", true, false, {kBUTTON_X}, 0},
      {"the lowest slot of the frame", true, true, {kBUTTON_START, kBUTTON_Y}, 0x84},
      {"never a flipper", true, true, {kBUTTON_LEFTFLIPPER}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_app.m_nCheatInputs = 0;
    memset(m_app.m_aCheatInput, 0, sizeof(m_app.m_aCheatInput));
    Input in;
    // A flipper counts as held by its analogue value, not by its pressed flag.
    in.m_aAnalogButton[kBUTTON_LEFTFLIPPER] = c.left ? 255 : 0;
    in.m_aAnalogButton[kBUTTON_RIGHTFLIPPER] = c.right ? 255 : 0;
    for (int slot : c.pressed) in.m_aButtonPressed[slot] = 1;
    m_app.UpdateCheatCodes(&in);
    // At most one press is stored per frame, even in the row that has two buttons down.
    EXPECT_EQ(c.stored ? 1 : 0, m_app.m_nCheatInputs);
    EXPECT_EQ(c.stored, m_app.m_aCheatInput[0]);
  }
  // Over 500 ms after the last accepted press the presses are forgotten.
  m_app.m_dRealElapsedTime = 0.0;
  Input in;
  in.m_aAnalogButton[kBUTTON_LEFTFLIPPER] = in.m_aAnalogButton[kBUTTON_RIGHTFLIPPER] = 255;
  in.m_aButtonPressed[kBUTTON_A] = 1;
  m_app.m_nCheatInputs = 0;
  m_app.UpdateCheatCodes(&in);
  // The pressed flag lasts one frame. Left set, it would store a second press at the next update
  // and restart the pause.
  in.m_aButtonPressed[kBUTTON_A] = 0;
  m_app.m_dRealElapsedTime = 0.4;
  m_app.UpdateCheatCodes(&in);  // no press: the pause counts from the press
  m_app.m_dRealElapsedTime = 0.5;
  m_app.UpdateCheatCodes(&in);
  EXPECT_EQ(1, m_app.m_nCheatInputs) << "500 ms is not over 500 ms";
  // The clock is in seconds, so this is 500.6 ms. The fraction must count: cut to whole
  // milliseconds it would equal the limit and the press would be kept.
  m_app.m_dRealElapsedTime = 0.5006;
  m_app.UpdateCheatCodes(&in);
  EXPECT_EQ(0, m_app.m_nCheatInputs);
  // The demo build stores nothing.
  m_app.m_Prefs.m_bOxmBuild = true;
  // Both flippers are still held in this input, so the build flag alone keeps the press from being
  // stored.
  in.m_aButtonPressed[kBUTTON_A] = 1;
  m_app.UpdateCheatCodes(&in);
  EXPECT_EQ(0, m_app.m_nCheatInputs);
  m_app.m_Prefs.m_bOxmBuild = false;
}

TEST_F(Services, CodesActOnTheSixthPressAndNonsenseToggles) {
  RecordingSound sound;
  m_app.m_pSoundManager = &sound;
  // Feeds slots straight into the code buffer, past the flipper check and the clock. Emptying the
  // buffer first makes each call start a new code.
  auto enter = [&](const std::vector<int>& slots) {
    m_app.m_nCheatInputs = 0;
    memset(m_app.m_aCheatInput, 0, sizeof(m_app.m_aCheatInput));
    for (int slot : slots) m_app.AddCheatInput((unsigned char)slot);
  };
  // Code 2: lives on the player's table.
  enter({15, 13, 14, 12, 10});
  int lives = 0;
  EXPECT_FALSE(m_pPlayerScript->GetTableValue("stats.maxLives", lives)) << "five presses do nothing";
  EXPECT_EQ("", sound.m_calls);
  m_app.AddCheatInput(11);
  ASSERT_TRUE(m_pPlayerScript->GetTableValue("stats.maxLives", lives));
  EXPECT_EQ(9999, lives);
  EXPECT_EQ(std::vector<std::string>{"CheatNotification"}, sound.m_cueNames);
  EXPECT_EQ("play 40 0 0;", sound.m_calls) << "the cue on the manager's own source";
  m_app.AddCheatInput(3);  // a seventh press matches nothing
  EXPECT_EQ("play 40 0 0;", sound.m_calls);

  // Code 8 twice: the text switch on and off, the cue only when it goes on.
  const std::vector<int> nonsense = {12, 13, 10, 14, 15, 11};
  // Only the calls are cleared, not the cue names, so the next cue asked for is number 41.
  sound.m_calls.clear();
  enter(nonsense);
  EXPECT_TRUE(m_app.m_DebugHooks.NonsenseLanguage);
  EXPECT_EQ("play 41 0 0;", sound.m_calls);
  enter(nonsense);
  // Entering the same code again flips the switch back, and the calls stay as they were because
  // switching off makes no sound.
  EXPECT_FALSE(m_app.m_DebugHooks.NonsenseLanguage);
  EXPECT_EQ("play 41 0 0;", sound.m_calls);

  // Code 3 sets the invulnerable switch.
  enter({14, 12, 15, 10, 13, 11});
  EXPECT_TRUE(m_app.m_DebugHooks.invulnerable);
  m_app.m_pSoundManager = nullptr;
}

// Code 4 fills the psi-blast ammunition, code 7 sends 9999 arrowheads
// flying in from the player.
TEST_F(Services, AmmunitionAndCollectibleCodesReachTheirManagers) {
  EPsiBlastManager blasts;
  // A low starting value, so that the 9999 read back must come from the code.
  blasts.SetAmmo(3);
  m_app.m_pPsiBlastManager = &blasts;
  m_app.m_UserInterface.Setup();
  EUserItems* pArrowHeads = m_app.m_UserInterface.GetArrowHead();
  auto enter = [&](const std::vector<int>& slots) {
    m_app.m_nCheatInputs = 0;
    memset(m_app.m_aCheatInput, 0, sizeof(m_app.m_aCheatInput));
    for (int slot : slots) m_app.AddCheatInput((unsigned char)slot);
  };
  enter({11, 15, 10, 13, 14, 12});
  EXPECT_EQ(9999, blasts.GetAmmo());
  int value = 0;
  // The code raises the maximum in the player's stats as well as the ammunition held by the
  // manager.
  ASSERT_TRUE(m_pPlayerScript->GetTableValue("stats.psiBlastMaxAmmo", value));
  EXPECT_EQ(9999, value);
  EXPECT_EQ(0, pArrowHeads->m_aSlots[0].m_iAmount) << "code 4 adds no collectibles";

  enter({15, 14, 13, 12, 11, 10});
  // The arrowheads travel as one flight in the first slot, carrying the whole amount and starting
  // at the player. The script's total is already 9999 while the flight is still not ready.
  const SUserItem& flight = pArrowHeads->m_aSlots[0];
  EXPECT_TRUE(flight.m_bActive);
  EXPECT_EQ(9999, flight.m_iAmount);
  EXPECT_EQ(m_app.m_pPlayer, flight.m_pEntity);
  EXPECT_FALSE(flight.m_bReady);
  ASSERT_TRUE(m_pPlayerScript->GetTableValue("stats.arrowheads", value));
  EXPECT_EQ(9999, value);
  m_app.m_UserInterface.Shutdown();
  m_app.m_pPsiBlastManager = nullptr;
}

// Every code sounds the notification once, on its sixth press.
TEST_F(Services, EveryCodePlaysTheNotificationOnce) {
  RecordingSound sound;
  m_app.m_pSoundManager = &sound;
  // Listed in the order of the code numbers. Each one uses every slot from 10 to 15 exactly once,
  // so only the order of the presses tells the codes apart.
  const std::vector<int> codes[] = {
      {12, 10, 14, 11, 13, 15}, {15, 13, 14, 12, 10, 11}, {14, 12, 15, 10, 13, 11}, {11, 15, 10, 13, 14, 12},
      {13, 14, 11, 15, 12, 10}, {10, 11, 12, 15, 14, 13}, {15, 14, 13, 12, 11, 10}, {12, 13, 10, 14, 15, 11},
  };
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i + 1);
    m_app.m_nCheatInputs = 0;
    memset(m_app.m_aCheatInput, 0, sizeof(m_app.m_aCheatInput));
    sound.m_calls.clear();
    // Clearing the names restarts the numbering, which is why each round expects cue 40. Code 8
    // toggles its switch, but it is entered once here and so goes on and sounds.
    sound.m_cueNames.clear();
    for (int k = 0; k < 5; ++k) m_app.AddCheatInput((unsigned char)codes[i][k]);
    EXPECT_EQ("", sound.m_calls);
    m_app.AddCheatInput((unsigned char)codes[i][5]);
    EXPECT_EQ(std::vector<std::string>{"CheatNotification"}, sound.m_cueNames);
    EXPECT_EQ("play 40 0 0;", sound.m_calls);
  }
  // Without a player's script a full code is stored and does nothing.
  m_app.m_pPlayer->SetScriptObject(nullptr);
  m_app.m_nCheatInputs = 0;
  sound.m_calls.clear();
  for (int slot : codes[1]) m_app.AddCheatInput((unsigned char)slot);
  // All six presses are in the buffer, which shows that the code was complete and that only its
  // effect was left out.
  EXPECT_EQ(6, m_app.m_nCheatInputs);
  EXPECT_EQ("", sound.m_calls);
  m_app.m_pPlayer->SetScriptObject(m_pPlayerScript);
  m_app.m_pSoundManager = nullptr;
}

// Screen text and the edit-variable reader need no interpreter.

TEST_F(Services, FigmentsAreGatheredFromFrozenObjectsAndSplinesAndCounted) {
  // The helper starts at 2, so that the total below shows the level step adding to an existing
  // count and not replacing it.
  ASSERT_NE(nullptr, m_app.GetScriptVM()->CreateScriptObject("Base", "FigmentHelper", nullptr, "self.nFigments = 2",
                                                             false, true, false, false));
  EFreezeManager* pFreeze = m_app.m_pFreezeManager;  // the application's own
  ASSERT_NE(nullptr, pFreeze);
  const struct {
    const char* cls;
    const char* vars;
  } placed[] = {
      {"global.collectibles.Figment", "self.value = 25\nself.GIOColNum=3\n"},
      {"global.props.GIO", "self.value = 99"},
      {"global.collectibles.SplineFigment", ""},
      {"Global.Collectibles.FIGMENT", "self.value = 7"},  // the class is compared without case
      {"global.collectibles.SplineFigment", ""},
  };
  // Each text is copied into pooled memory first, because AddEntity takes a writable pointer and
  // the table holds string constants.
  for (const auto& p : placed) {
    char* szText = StringDuplicatePooled(p.vars, kMEMTYPE_String);
    pFreeze->AddEntity(p.cls, szText, nullptr, EVec3(0, 0, 0), EQuat());
  }
  m_app.processLevelFigments();
  m_app.RegisterSplineFigment("splineName = 'loop' self.GIOColNum=9");
  ASSERT_EQ(3, m_app.m_aFigments.Num());
  // Entries keep the order of placement, with the registered spline figment last. A key missing
  // from the text leaves 0: the second has no number, the third no value. The plain GIO is
  // skipped.
  const int expected[3][2] = {{25, 3}, {7, 0}, {0, 9}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(expected[i][0], m_app.m_aFigments[i].m_iValue) << i;
    EXPECT_EQ(expected[i][1], m_app.m_aFigments[i].m_iCollectibleNum) << i;
  }
  int n = 0;
  ASSERT_TRUE(m_app.GetScriptVM()->FindScriptByName("FigmentHelper")->GetTableValue("nFigments", n));
  // The two placed spline figments give 2 + 2 = 4. They add no entries to the list, and the one
  // registered by its text adds an entry without raising this count.
  EXPECT_EQ(4, n) << "one more per spline figment";
}

TEST_F(Services, TheAssetStepLoadsAViewersPicturesWhileItRunsAndGivesThemBackAfter) {
  EFigmentControlHandler* pViewer = new EFigmentControlHandler(&m_app);
  ESlideshowControlHandler* pSlides = new ESlideshowControlHandler(&m_app);
  // The application knows each viewer twice, through the handler array and through a pointer of
  // its own type, so both are set here and both are undone at the end.
  m_app.m_aControlHandlers[kCONTROL_FIGMENT] = m_app.m_pFigmentControlHandler = pViewer;
  m_app.m_aControlHandlers[kCONTROL_SLIDESHOW] = m_app.m_pSlideshowControlHandler = pSlides;
  m_app.ui_assetSwap();
  EXPECT_FALSE(pViewer->AssetsLoaded()) << "nothing asked for them";

  m_app.SetUIControlHandler(kCONTROL_FIGMENT);
  EXPECT_FALSE(pViewer->AssetsLoaded()) << "loaded by the asset step, not by the switch";
  m_app.ui_assetSwap();
  EXPECT_TRUE(pViewer->AssetsLoaded());
  // Only the viewer that is running gets its pictures; the other one stays unloaded.
  EXPECT_FALSE(pSlides->AssetsLoaded());
  m_app.ui_assetSwap();
  EXPECT_TRUE(pViewer->AssetsLoaded()) << "kept from frame to frame while the viewer runs";

  m_app.SetUIControlHandler(kCONTROL_NONE);
  // Closing the viewer does not release anything by itself. As with loading, the work waits for
  // the next asset step.
  EXPECT_TRUE(pViewer->AssetsLoaded());
  // All three requests are raised together, to check that a single asset step serves and clears
  // each of them.
  m_app.m_bLoadInGameMenuTexturesRequest = m_app.m_bResumeNonMenuSoundRequest = m_app.m_bEndCreditsRequest = true;
  m_app.ui_assetSwap();
  EXPECT_FALSE(pViewer->AssetsLoaded()) << "given back after the viewer closed";
  EXPECT_FALSE(m_app.m_bLoadInGameMenuTexturesRequest || m_app.m_bResumeNonMenuSoundRequest ||
               m_app.m_bEndCreditsRequest)
      << "the requests are served once";

  // The recording handlers go back into the array before the viewers are deleted, so the
  // application never holds a pointer to a deleted handler.
  m_app.m_aControlHandlers[kCONTROL_FIGMENT] = m_apHandlers[kCONTROL_FIGMENT];
  m_app.m_aControlHandlers[kCONTROL_SLIDESHOW] = m_apHandlers[kCONTROL_SLIDESHOW];
  m_app.m_pFigmentControlHandler = nullptr;
  m_app.m_pSlideshowControlHandler = nullptr;
  delete pViewer;
  delete pSlides;
}

TEST(Figments, DataTextsGiveValueAndCollectibleNumber) {
  const struct {
    const char* text;
    int value, number;
  } cases[] = {
      {"self.value = 10 self.GIOColNum=4", 10, 4},
      {"self.GIOColNum=12", -1, 12},
      {"self.value   =   3", 3, -2},
      {"nothing here", -1, -2},
      {"self.value = oops", -1, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EFigmentInfo info;
    // Two different marks that no row contains as data. A field that still holds its mark was not
    // written, which is what a missing key or a value that is no number must lead to.
    info.m_iValue = -1;
    info.m_iCollectibleNum = -2;
    info.ParseData(c.text);
    EXPECT_EQ(c.value, info.m_iValue);
    EXPECT_EQ(c.number, info.m_iCollectibleNum);
  }
  EXPECT_EQ(0, EFigmentInfo().m_iValue);
}

TEST(ScreenText, FontZeroIsFatalAndAnIdPastTheListDrawsNothing) {
  ServicesApp app;
  std::vector<std::string> lines;
  // There is no fixture here, so the test connects the line capture itself and disconnects it
  // before the local vector goes away.
  s_pServiceLines = &lines;
  g_ErrorManager.SetConsoleCallback(CaptureServiceLine);
  app.DisplayText(3, 10, 10, "%s", "past the list");
  g_ErrorManager.SetConsoleCallback(nullptr);
  s_pServiceLines = nullptr;
  ASSERT_EQ(1u, lines.size());
  // An id past the list is reported in one line and the call returns, unlike id 0 below, which
  // ends the program.
  EXPECT_NE(std::string::npos, lines[0].find("no font 3 (0 loaded)"));
  // The statement runs in a child process, so this process survives it. The text is matched
  // against what the child prints.
  EXPECT_DEATH(app.DisplayText(0, 10, 10, "x"), "dwFont");
}

// Start-up's four fonts take ids 1 to 4; each missing one stops the game
// with the name of the field it was meant for.
TEST(ScreenText, StartUpFontsTakeIdsOneToFourAndAMissingOneIsFatal) {
  // The two lists run in parallel: the font at index i is the one loaded into the field at index
  // i, so removing the Arial file must end with m_iArialFont in the message.
  const char* names[] = {"Bagel", "Arial", "Tahoma", "ZolNotebook"};
  const char* fields[] = {"m_iMainFont", "m_iArialFont", "m_iTahomaFont", "m_iZolFont"};
  // Round -1 removes nothing and checks the ids. Rounds 0 to 3 each remove one font.
  for (int missing = -1; missing < 4; ++missing) {
    SCOPED_TRACE(missing);
    char tmpl[] = "/tmp/quillomar-fonts-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    const std::string dir = tmpl;
    ASSERT_TRUE(fonttest::WriteStartUpFonts(dir));
    if (missing >= 0) {
      ASSERT_EQ(0, remove((dir + "/fonts/" + names[missing] + "_lin.twf").c_str()));
    }
    // Each round uses a file manager of its own, so a directory added in an earlier round cannot
    // supply the font that is missing in this one.
    EFileManager files;
    files.AddReadPath(dir.c_str(), false);
    EFileManager* pOld = gFile;
    gFile = &files;
    if (missing < 0) {
      ServicesApp app;
      app.LoadStartUpFonts();
      EXPECT_EQ(1, app.m_iMainFont);
      EXPECT_EQ(2, app.m_iArialFont);
      EXPECT_EQ(3, app.m_iTahomaFont);
      EXPECT_EQ(4, app.m_iZolFont);
      app.DeleteFonts();
    } else {
      // The application is created inside the statement, so it exists only in the child process
      // that is expected to die.
      EXPECT_DEATH(
          {
            ServicesApp app;
            app.LoadStartUpFonts();
          },
          fields[missing]);
    }
    // Restored before the local manager goes out of scope, since gFile points at it.
    gFile = pOld;
    EXPECT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
  }
}

TEST(EditVariables, TheValueBetweenQuotesIsCutToTheBuffer) {
  struct Case {
    const char* vars;
    bool found;
    const char* value;
    // A key that is absent is an ordinary answer and stays silent. A key with no closing quote or
    // with an empty value is reported in one line.
    bool traced;
  };
  const std::string longValue(40, 'v');
  // Named so that it outlives the table, which keeps only the pointer from c_str.
  const std::string longVars = "self.textureName = '" + longValue + "'";
  const Case cases[] = {
      {"self.a = 1\nself.textureName = 'fig_tex01'\nself.b = 'x'", true, "fig_tex01", false},
      {"self.other = 'x'", false, "", false},
      {"self.textureName = 'open", false, "", true},
      {"self.textureName = ''", false, "", true},
      {longVars.c_str(), true, "vvvvvvvvvvvvvvv", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vars);
    std::vector<std::string> lines;
    s_pServiceLines = &lines;
    g_ErrorManager.SetConsoleCallback(CaptureServiceLine);
    // The buffer starts uninitialised, so the empty string expected in the failing rows must have
    // been written by the reader itself.
    char buffer[17];
    buffer[16] = '#';  // a guard after a 16-byte buffer
    EXPECT_EQ(c.found, GameApp::ReadEditVariable(c.vars, "self.textureName", buffer, 16));
    g_ErrorManager.SetConsoleCallback(nullptr);
    s_pServiceLines = nullptr;
    // The 40-character value is cut to 15 characters, which with the terminator fill the 16 bytes
    // exactly.
    EXPECT_STREQ(c.value, buffer);
    EXPECT_EQ('#', buffer[16]) << "nothing is written past the buffer";
    EXPECT_EQ(c.traced ? 1u : 0u, lines.size());
  }
}

}  // namespace
