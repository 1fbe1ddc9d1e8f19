/*
 * Sets up a whole small application around the input handlers, runs frames through it and puts the
 * process-wide state back afterwards. The constructor points the globals (application, file
 * manager, error callback, profiler clock) at the bench, then writes the script and blink files,
 * and only then makes the script objects, player and camera. From there a test sets state, runs
 * frames or delivers messages, and reads back what the sound, script and trace logs collected.
 * Because the clock and the trace target are file-level variables, benches must live one at a
 * time. The destructor undoes the setup in an order that keeps objects alive while others still
 * point at them.
 */
#include "ControlHarness.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Entity/PlayerEntity.h"
#include "Game/Camera.h"
#include "Lua/lua.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "TWMath/Random.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/Profiler.h"
#include "VERirezo/BlendAnim.h"
#include "VERirezo/BlendAnimController.h"
#include "VERirezo/EBlendAnimManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

namespace {

// Counts microseconds: a 16 ms frame adds 16000. It moves only when a frame is run, so real time
// never depends on how fast the test executes.
int64_t s_HarnessNow = 0;
int64_t HarnessClock() { return s_HarnessNow; }

// The error callback is a plain function with no object passed to it, so it finds the bench
// through this pointer.
ControlHarness* s_pHarness = nullptr;
void HarnessTrace(const char* szText) {
  if (s_pHarness) s_pHarness->m_Traces.push_back(szText ? szText : "");
}

// The script class of the bench's objects and the log they write to.
const char kHarnessScript[] =
    "function HarnessLogger()\n"
    "  local o = CreateObject(nil)\n"
    "  o.setState = function(self, s) APISetState(self, s) end\n"
    "  return o\n"
    "end\n"
    "gHarnessLog = {}\n"
    "function HarnessArgs(a)\n"
    "  local s = ''\n"
    "  local i = 1\n"
    "  while i <= a.n do\n"
    "    if i > 1 then s = s .. ',' end\n"
    "    s = s .. tostring(a[i])\n"
    "    i = i + 1\n"
    "  end\n"
    "  return s\n"
    "end\n"
    "function HarnessLog(s) tinsert(gHarnessLog, s) end\n";

// Makes every parent folder before opening the file: "/tmp/x/scripts/a.lua" makes "/tmp", "/tmp/x"
// and "/tmp/x/scripts". The scan starts at 1 to skip the leading slash, and mkdir's failure on a
// folder that already exists is ignored. If the file cannot be opened, nothing is written and no
// error is reported.
void HarnessWriteFile(const std::string& path, const void* pData, size_t size) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) fwrite(pData, 1, size, f);
  fclose(f);
}

// Appends the value lowest byte first, whatever the host's byte order: 100 becomes 64 00 00 00 in
// hexadecimal.
void HarnessPut32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}

// A blend animation of one channel: magic, version, channel count, then the
// channel's name (length with its terminator first) and its samples.
std::vector<uint8_t> HarnessBlinkBytes() {
  std::vector<uint8_t> out = {0x41, 0x42, 0x50, 0x45};
  HarnessPut32(out, 100);
  HarnessPut32(out, 1);
  const char szName[] = "Blink";
  // sizeof counts the terminator, so the length byte is 6 for the five letters of "Blink" and the
  // insert below copies the same 6 bytes.
  out.push_back((uint8_t)sizeof(szName));
  out.insert(out.end(), szName, szName + sizeof(szName));
  // The sample count must match the number of sample bytes appended next.
  HarnessPut32(out, 30);
  out.insert(out.end(), 30, (uint8_t)255);
  return out;
}

}  // namespace

// ---- Sound ----

uint32_t HarnessSoundManager::GetSoundCue(const char* szName) {
  // A null name shares the number of the empty name.
  const std::string name = szName ? szName : "";
  m_Calls.push_back("cue " + name);
  for (size_t i = 0; i < m_CueNames.size(); ++i) {
    if (m_CueNames[i] == name) return (uint32_t)i + 1;
  }
  // The number is the list's size after the append, which equals the index plus one that the
  // search returns on later calls. Zero is therefore never handed out.
  m_CueNames.push_back(name);
  return (uint32_t)m_CueNames.size();
}

int HarnessSoundManager::PlaySoundCue(uint32_t uiCue, uint32_t uiSource, bool bFlag) {
  m_Calls.push_back("play " + std::to_string(uiCue) + " " + std::to_string(uiSource) + (bFlag ? " 1" : " 0"));
  // A cue played twice is listed twice, and it stays listed until StopSoundCue or StopAll, since
  // no time runs out here. The value returned as the instance is simply the cue number.
  m_Playing.push_back(uiCue);
  return (int)uiCue;
}

bool HarnessSoundManager::SoundCueIsPlaying(uint32_t uiCue) {
  for (uint32_t c : m_Playing) {
    if (c == uiCue) return true;
  }
  return false;
}

// Source and instance go into the log line only: every playing entry of the cue is removed,
// whichever source it was started on.
void HarnessSoundManager::StopSoundCue(uint32_t uiCue, uint32_t uiSource, uint32_t uiInstance) {
  m_Calls.push_back("stop " + std::to_string(uiCue) + " " + std::to_string(uiSource) + " " + std::to_string(uiInstance));
  // The index advances only when nothing was erased, because an erase moves the next entry into
  // the current place.
  for (size_t i = 0; i < m_Playing.size();) {
    if (m_Playing[i] == uiCue)
      m_Playing.erase(m_Playing.begin() + (long)i);
    else
      ++i;
  }
}

void HarnessSoundManager::StopSoundsOnSource(uint32_t uiSource) {
  // m_Playing keeps no sources, so the call is logged and the playing list stays as it was.
  m_Calls.push_back("stopsource " + std::to_string(uiSource));
}

void HarnessSoundManager::StopAll() {
  m_Calls.push_back("stopall");
  m_Playing.clear();
}

// ---- Application ----

HarnessApp::HarnessApp() { BuildDomainTree(); }

void HarnessApp::UpdateInput(Input* pInput, Input* pDebugInput) {
  // The record is copied, not used up, so further frames see the same input until m_NextInput is
  // set again.
  if (pInput) *pInput = m_NextInput;
  if (pDebugInput) pDebugInput->Clear();
}

// ---- Stub mode ----

HarnessMode::HarnessMode(GameApp* pApp, CONTROL_HANDLER_TYPE eType, const char* szName)
    : EControlHandler(pApp), m_eOwnType(eType), m_szOwnName(szName) {
  // The base class has its own type and name fields, filled here to agree with Type() and Name().
  // The name is kept as a pointer, so the text must outlive the stub.
  m_eType = eType;
  m_pszName = szName;
}

bool HarnessMode::Activate(void* pData) {
  ++m_nActivated;
  m_pLastData = pData;
  // The base activation runs even when the stub is set to refuse; the active flag is then taken
  // back so that a refused mode does not count as active.
  EControlHandler::Activate(pData);
  if (!m_bActivateResult) m_bActivated = false;
  return m_bActivateResult;
}

bool HarnessMode::Deactivate() {
  ++m_nDeactivated;
  return EControlHandler::Deactivate();
}

void HarnessMode::HandleControls_Internal(Input& in) {
  ++m_nHandled;
  m_LastInput = in;
  if (m_eSwitchTo != kCONTROL_NONE) {
    const CONTROL_HANDLER_TYPE eTo = m_eSwitchTo;
    // Cleared before the switch, so the request is carried out once even if the switch leads back
    // to this stub.
    m_eSwitchTo = kCONTROL_NONE;
    m_pGameApp->SetControlHandler(eTo, nullptr);
  }
}

void HarnessMode::PostHandleControls_Internal(Input& in) {
  ++m_nPostHandled;
  m_LastInput = in;
}

// ---- The bench ----

ControlHarness::ControlHarness() {
  char tmpl[] = "/tmp/quillomar-controls-XXXXXX";
  if (mkdtemp(tmpl)) m_Folder = tmpl;
  // Set before the callback is installed, so that traces sent during the rest of the construction
  // are kept.
  s_pHarness = this;
  g_ErrorManager.SetConsoleCallback(HarnessTrace);
  m_pPrevApp = gGameApp;
  gGameApp = &m_App;
  EControlHandler::StaticInit();
  EControlHandler::PauseControls(false, false);

  // Files: a private file manager reading the bench's folder.
  m_App.m_pSoundManager = &m_Sound;
  m_pPrevFiles = gFile;
  m_pFiles = new EFileManager();
  m_pFiles->AddReadPath(m_Folder.c_str(), true);
  gFile = m_pFiles;
  const std::string script = m_Folder + "/scripts/HarnessLogger.lua";
  // The size leaves out the literal's terminator, so the script file ends with its last newline
  // and not a zero byte.
  HarnessWriteFile(script, kHarnessScript, sizeof(kHarnessScript) - 1);
  const std::vector<uint8_t> blink = HarnessBlinkBytes();
  HarnessWriteFile(m_Folder + "/" + EControlHandler::kBlinkAnim, blink.data(), blink.size());

  // Clocks: frames take their real time from the bench's clock.
  s_HarnessNow = 5000000000LL;
  Profile_SetClock(HarnessClock);
  m_App.m_Timing.StartSubTimer("Main", 2);
  m_App.m_fSimDeltaTime = 0.016f;
  m_App.m_fRealDeltaTime = 0.016f;
  m_App.m_dSimElapsedTime = 10.0;
  m_App.m_dRealElapsedTime = 10.0;
  // Copied by value, so whatever the tests draw from the generator is undone when the destructor
  // writes it back.
  m_SavedRenderRand = g_RenderRand;

  // Scripts and the player.
  m_App.GetScriptVM()->Initialise();
  // Sends the scripts' Log calls into the bench's log. Lua looks HarnessLog up when Log runs, so
  // it need not be defined yet at this point.
  Run(nullptr, "function Log(s) HarnessLog(s) end");
  m_pPlayerScript = m_App.GetScriptVM()->CreateScriptObject("HarnessLogger", "Ruzi", nullptr, "self.stats = {}", false,
                                                            true, false, false);
  m_pGlobalScript = m_App.GetScriptVM()->CreateScriptObject("HarnessLogger", "Global", nullptr,
                                                            "self.levelScript = {levelType = 'Normal'}", false, true,
                                                            false, false);
  m_pPlayer = EPlayerEntity::Create(m_App.m_pMainDomain, "Ruzi");
  m_App.m_pPlayer = m_pPlayer;
  if (m_pPlayer) {
    m_pPlayer->SetScriptObject(m_pPlayerScript);
    if (m_pPlayer->GetPhysics()) m_pPlayer->GetPhysics()->SetGravityDir(EVec3(0.0f, 1.0f, 0.0f));
  }
  m_App.m_pGlobalEntity = EMeshEntity::Create(m_App.m_pMainDomain, "Global");
  if (m_App.m_pGlobalEntity) m_App.m_pGlobalEntity->SetScriptObject(m_pGlobalScript);

  // The render camera.
  m_pCamera = new ECamera();
  m_App.m_aCameraChannels[0].m_pCamera = m_pCamera;
  m_App.SetRenderCamera(m_pCamera);
  PoseCamera(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, -1.0f));
}

ControlHarness::~ControlHarness() {
  // The current mode is left first, while the player, scripts, camera and sound manager it may use
  // still exist.
  if (m_App.m_pControlHandler) m_App.m_pControlHandler->Deactivate();
  m_App.m_pControlHandler = nullptr;
  m_App.m_pUIControlHandler = nullptr;
  // Walked backwards for types stubbed more than once. If stub A replaced the real handler and
  // stub B replaced A, this puts back A and then the real one; walking forwards would end with A,
  // which the next line deletes.
  for (auto it = m_Replaced.rbegin(); it != m_Replaced.rend(); ++it) m_App.m_aControlHandlers[it->first] = it->second;
  for (HarnessMode* pStub : m_Stubs) delete pStub;
  if (!m_bRealModes) {
    for (EControlHandler*& pHandler : m_App.m_aControlHandlers) pHandler = nullptr;
  }

  if (m_pPlayer) {
    // Releasing the mesh deletes it (an entity's own empty mesh).
    if (m_pPlayer->GetMesh()) m_pPlayer->SetMesh(nullptr, false);
    m_pPlayer->SetScriptObject(nullptr);
  }
  if (m_App.m_pGlobalEntity) m_App.m_pGlobalEntity->SetScriptObject(nullptr);
  if (EBlendAnimManager::Get()) EBlendAnimManager::destroyBlendAnimManager();
  m_App.GetScriptVM()->Shutdown();

  // Both references to the camera are cleared before it is deleted.
  m_App.m_aCameraChannels[0].m_pCamera = nullptr;
  m_App.SetRenderCamera(nullptr);
  delete m_pCamera;
  // m_Sound is declared after m_App and so is destroyed before it; the application must not keep
  // the pointer.
  m_App.m_pSoundManager = nullptr;

  EControlHandler::StaticInit();
  EControlHandler::PauseControls(false, false);
  g_RenderRand = m_SavedRenderRand;
  Profile_SetClock(nullptr);
  gFile = m_pPrevFiles;
  delete m_pFiles;
  gGameApp = m_pPrevApp;
  g_ErrorManager.SetConsoleCallback(nullptr);
  s_pHarness = nullptr;
  if (!m_Folder.empty() && system(("rm -rf '" + m_Folder + "'").c_str()) != 0) m_Traces.push_back("rm failed");
}

int ControlHarness::CountTraces(const std::string& text) const {
  int n = 0;
  // A line counts once however often the text occurs in it.
  for (const std::string& s : m_Traces) n += s.find(text) != std::string::npos;
  return n;
}

// ---- Time ----

void ControlHarness::SetSimTime(double dElapsed, float fStep) {
  m_App.m_dSimElapsedTime = dElapsed;
  m_App.m_fSimDeltaTime = fStep;
}

void ControlHarness::SetRealTime(double dElapsed, float fStep) {
  m_App.m_dRealElapsedTime = dElapsed;
  m_App.m_fRealDeltaTime = fStep;
}

void ControlHarness::Frame(const Input& in, float fSimStep, double fRealMs) {
  m_App.m_NextInput = in;
  // Saved because a step of zero or less stops the world by setting the speed to 0, which would
  // otherwise carry over into later frames.
  const float fSpeed = m_App.m_DebugHooks.GameSpeed;
  if (fSimStep > 0.0f)
    m_App.m_DebugHooks.OneTick = fSimStep;
  else
    m_App.m_DebugHooks.GameSpeed = 0.0f;
  // Milliseconds to microseconds, advanced before InitFrame so that this frame already sees the
  // new time.
  s_HarnessNow += (int64_t)(fRealMs * 1000.0);
  m_App.InitFrame();
  m_App.RenderFrame();
  m_App.EndFrame();
  m_App.m_DebugHooks.GameSpeed = fSpeed;
}

void ControlHarness::FrameAtAppSpeed(const Input& in, double fRealMs) {
  m_App.m_NextInput = in;
  s_HarnessNow += (int64_t)(fRealMs * 1000.0);
  m_App.InitFrame();
  m_App.RenderFrame();
  m_App.EndFrame();
}

// ---- Player ----

void ControlHarness::SetAction(int iAction) { m_pPlayer->SetCurrentAction(iAction); }

void ControlHarness::SetStateBit(int iState, bool bOn) {
  if (bOn)
    m_pPlayer->SetPhysicsStateFlag(iState);
  else
    m_pPlayer->UnsetPhysicsStateFlag(iState);
}

void ControlHarness::SetVelocity(const EVec3& v) { m_pPlayer->SetVelocity(v); }

void ControlHarness::SetGravityDir(const EVec3& v) { m_pPlayer->GetPhysics()->SetGravityDir(v); }

// Each part is made only if absent, so repeated calls return the same mesh and keep the animations
// playing on it.
EMesh* ControlHarness::GiveMesh() {
  if (!m_pPlayer->GetMesh()) m_pPlayer->SetMesh(THE_EMPTY_MESH, true);
  EMesh* pMesh = m_pPlayer->GetMesh();
  if (!EBlendAnimManager::Get()) EBlendAnimManager::createBlendAnimManager();
  if (!pMesh->GetBlendAnimController()) pMesh->CreateBlendAnimController();
  return pMesh;
}

namespace {

// Calls f with each blend-animation instance of the name on the mesh.
template <class F>
void HarnessEachBlendAnim(EPlayerEntity* pPlayer, const char* szName, F f) {
  EMesh* pMesh = pPlayer->GetMesh();
  EBlendAnimController* pController = pMesh ? pMesh->GetBlendAnimController() : nullptr;
  // Instances are matched by full file path, ignoring case, so the given name is resolved first. A
  // name that does not resolve matches nothing.
  const char* szFull = gFile->GetFullPath(szName, kFILELOC_AsGiven);
  if (!pController || !szFull) return;
  for (EStaticListIter<EBlendAnim*> it(pController->GetList()); !it.isDone(); it.next()) {
    EBlendAnimShared* pShared = it.item()->m_pShared;
    if (pShared && pShared->getCacheRef() && pShared->getCacheRef()->filename() &&
        strcasecmp(pShared->getCacheRef()->filename(), szFull) == 0)
      f(it.item());
  }
}

}  // namespace

int ControlHarness::BlendAnimCount(const char* szName) const {
  int n = 0;
  HarnessEachBlendAnim(m_pPlayer, szName, [&](EBlendAnim*) { ++n; });
  return n;
}

EBlendAnim* ControlHarness::FindBlendAnim(const char* szName) const {
  EBlendAnim* pFound = nullptr;
  HarnessEachBlendAnim(m_pPlayer, szName, [&](EBlendAnim* pAnim) {
    // Keeps the first match in the controller's list order.
    if (!pFound) pFound = pAnim;
  });
  return pFound;
}

// ---- Scripts ----

bool ControlHarness::Run(EScriptObject* pObject, const std::string& code) {
  return m_App.GetScriptVM()->RunLuaCommands(code.c_str(), pObject, nullptr, 0);
}

// For Listen(o, "Jump"), a message with arguments 5 and 7 is logged as "Jump(5,7) from " and the
// sender. The handler receives 5 before the sender, so it is put back at the front of Lua's arg
// table, whose n field HarnessArgs counts by.
void ControlHarness::Listen(EScriptObject* pObject, const char* szName) {
  // A handler gets its first argument, the sender, then the others.
  Run(pObject, std::string("self.on") + szName + " = function(self, a, sender, ...) tinsert(arg, 1, a) HarnessLog('" +
                   szName + "(' .. HarnessArgs(arg) .. ') from ' .. tostring(sender)) end");
}

// szValue is pasted in as Lua source: "3" returns a number, while a string needs its own quotes
// inside the text.
void ControlHarness::Answer(EScriptObject* pObject, const char* szMethod, const char* szValue) {
  Run(pObject, std::string("self.") + szMethod + " = function(self, ...) HarnessLog('call " + szMethod +
                   "(' .. HarnessArgs(arg) .. ')') return " + szValue + " end");
}

std::vector<std::string> ControlHarness::TakeLog() {
  std::vector<std::string> out;
  lua_State* L = m_App.GetScriptVM()->GetGlobalState();
  lua_getglobal(L, "gHarnessLog");
  if (lua_istable(L, -1)) {
    for (int i = 1;; ++i) {
      // Each pass pops what it pushed, so the table is back on top of the stack when the next
      // index is read. The first entry that is not a string ends the log.
      lua_rawgeti(L, -1, i);
      if (!lua_isstring(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      out.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  Run(nullptr, "gHarnessLog = {}");
  return out;
}

std::vector<std::string> ControlHarness::Queued(EScriptObject* pObject) const {
  std::vector<std::string> out;
  EList<EScriptMessage*>& queue = pObject->GetMessageQueue();
  for (EListIter_<EScriptMessage*> it(queue); it; ++it) {
    EScriptMessage* pMessage = *it;
    std::string line = std::string(pMessage->GetName()) + "(" + pMessage->GetLetters();
    const char* szLetters = pMessage->GetLetters();
    // Letters starting with '+' are listed without values. Otherwise only 'i' arguments are shown:
    // letters "fi" with 7 as the second argument give "Name(fi:7)". The queue is read, not
    // emptied.
    if (szLetters[0] != '+') {
      for (int i = 0; szLetters[i] && i < EScriptMessage::kINLINE_ARGS; ++i) {
        if (szLetters[i] == 'i') line += ":" + std::to_string(pMessage->m_aArgs[i].i);
      }
    }
    out.push_back(line + ")");
  }
  return out;
}

void ControlHarness::Turn() {
  lua_State* L = m_App.GetScriptVM()->GetGlobalState();
  // The player goes first, so a message its handlers queue on the global object can still be
  // delivered in this turn; one sent the other way waits for the next.
  m_pPlayerScript->ProcessMessages(L);
  m_pGlobalScript->ProcessMessages(L);
}

void ControlHarness::SetLevelType(const char* szType) {
  // The whole levelScript table is replaced, so any other fields a test put there are lost. Null
  // leaves an empty table, not a missing one. The type is pasted between single quotes and must
  // not contain one.
  if (szType)
    Run(m_pGlobalScript, std::string("self.levelScript = {levelType = '") + szType + "'}");
  else
    Run(m_pGlobalScript, "self.levelScript = {}");
}

void ControlHarness::DropGlobalScript() {
  // Only the entity's link is cut: GlobalScript() still returns the object and Turn still
  // processes its messages.
  if (m_App.m_pGlobalEntity) m_App.m_pGlobalEntity->SetScriptObject(nullptr);
}

// ---- Cameras ----

void ControlHarness::PoseCamera(const EVec3& vPosition, const EVec3& vForward, const EVec3& vUp) {
  // Builds three perpendicular unit axes, so vUp need only be roughly upward, but not parallel to
  // vForward, which would leave no right axis. Forward (0,0,-1) with up (0,1,0) gives right
  // (1,0,0) and up (0,1,0).
  const EVec3 forward = vForward.SafeGetNormal();
  const EVec3 right = forward.Cross(vUp).SafeGetNormal();
  const EVec3 up = right.Cross(forward);
  m_pCamera->SetPosition(vPosition);
  m_pCamera->SetRotation(right, up, forward);
  m_pCamera->UpdateMatrices();
}

// ---- Modes ----

void ControlHarness::InitRealModes() {
  if (m_bRealModes) return;
  m_App.InitControlHandlers();
  // Also tells the destructor to leave the handler table filled instead of clearing it.
  m_bRealModes = true;
}

HarnessMode* ControlHarness::InstallStub(CONTROL_HANDLER_TYPE eType, const char* szName) {
  HarnessMode* pStub = new HarnessMode(&m_App, eType, szName);
  m_Stubs.push_back(pStub);
  // Remembers the entry before it is overwritten; it may be null if the real modes were not made.
  // The bench owns the stub and deletes it, so the caller must not.
  m_Replaced.push_back(std::make_pair((int)eType, m_App.m_aControlHandlers[eType]));
  m_App.m_aControlHandlers[eType] = pStub;
  return pStub;
}
