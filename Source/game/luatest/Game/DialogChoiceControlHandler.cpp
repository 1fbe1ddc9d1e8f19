/*
 * Runs the bubble in which the player picks one of several answers. InitDialogBubble remembers who
 * had control, takes it over and empties the option list; AddDialogLine then fills the list with
 * wrapped text. While the bubble shows, HandleControls_Internal moves the selection and scroll
 * position, and DialogSelected records the answer and may send it to the player's script. After a
 * short delay ResetDialogBubble gives control back. Render first places the bubble in front of the
 * camera and then draws the text from the anchor computed there, both using the widest line found
 * while the options were added.
 */
#include "Game/DialogChoiceControlHandler.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "DirectX/SDLInput.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/ScreenOverlays.h"
#include "Game/ScriptControlHandler.h"
#include "Game/UIMenu.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace {

const char kCHOICE_ARROW[] = "Workresource\\Textures\\UI\\arrow.tga";
const char kCHOICE_BACKGROUND[] = "Workresource\\Textures\\sayline_bkgd.tga";
const char kCHOICE_JOYSTICK[] = "WorkResource\\Textures\\icons\\UI_Icons\\UI_Joystick_01.tga";
const char kCHOICE_SCREENSHOT_BACKGROUND[] = "Workresource\\Textures\\UI\\Oatmeal_BG.dds";
const char kCHOICE_SUBCLOUD_NAME[] = "DialogBubble_SubCloud_%d";

// Besides being the wrap limit for options without screenshots, this is the text width at which
// RenderDialogBubble draws the bubble at its full 355 units.
const float kCHOICE_WRAP_WIDTH = 472.0f;
const float kCHOICE_SHOT_WIDTH = 190.0f, kCHOICE_SHOT_HEIGHT = 150.0f;
// The first two are the waits before a held direction repeats, the third the pause between a
// choice and the closing. They are compared with differences of GetRealElapsedTime.
const double kCHOICE_FIRST_REPEAT = 0.45, kCHOICE_NEXT_REPEAT = 0.18, kCHOICE_CLOSE_DELAY = 0.2;
const int kCHOICE_LINE_STEP = 24;

EGameTextureManager* ChoiceTextures() { return gGameApp ? gGameApp->GetGameTextureManager() : nullptr; }

// Gives 0 when there is no texture manager, and ChoiceHandleOf turns id 0 into handle 0, so the
// two calls can be chained without a check between them.
unsigned ChoiceLoadId(const char* szName, unsigned flags) {
  EGameTextureManager* p = ChoiceTextures();
  return p ? p->AddTexture(szName, flags, nullptr) : 0;
}

uint32_t ChoiceHandleOf(unsigned id) {
  EGameTextureManager* p = ChoiceTextures();
  return p && id ? p->GetTextureHandle(id) : 0;
}

// An unknown size is reported as 1 by 1, because the callers divide by it to get their sprite
// scales.
void ChoiceTextureSize(uint32_t hTexture, float& w, float& h) {
  unsigned tw = 0, th = 0;
  if (hTexture && g_pCurrentRenderer) g_pCurrentRenderer->GetTextureDimensions(hTexture, tw, th);
  w = tw ? (float)tw : 1.0f;
  h = th ? (float)th : 1.0f;
}

// The stored pointer may outlive its entity, so it is not dereferenced here. The script id is
// looked up first, and the pointer is returned when the id still leads to that same entity and it
// is not dead.
ESoftLineParticleEntity* ChoiceAsEmitter(ESoftLineParticleEntity* pEmitter, uint32_t uId) {
  EEntity* p = uId ? EEntity::FromScriptId(uId) : nullptr;
  return p && p == pEmitter && !p->IsDead() ? pEmitter : nullptr;
}

// Builds an emitter that starts inactive. The main cloud gets its script before the flags and is
// set square; a sub cloud gets its script after the flags.
ESoftLineParticleEntity* ChoiceMakeEmitter(EDomain* pDomain, const char* szName, int iMaxParticles, float fSize,
                                     bool bCloud) {
  ESoftLineParticleEntity* p = ESoftLineParticleEntity::Create(pDomain, szName);
  p->SetPeriod(1.0f, 1.0f);
  p->SetMaxParticles(iMaxParticles);
  p->InitParticleEmitter();
  p->SetConeAngle((float)M_PI / 4.0f, 3.0f * (float)M_PI / 4.0f);
  p->SetParticleSpeed(1.0f, 10.0f);
  p->SetParticleStartSize(fSize, fSize);
  p->SetMaxParticlesPerSec(100.0f);
  p->SetParticleLifetime(1.0f / 3.0f, 1.0f / 3.0f);
  p->SetMaxStartOffset(20.0f);
  p->SetStartColor(1.0f, 1.0f, 1.0f, 0.25f);
  p->SetTexture(ChoiceLoadId("workresource/textures/phatline.tga", kGAMETEXTURE_LOCKED));
  if (bCloud) p->AttachScript("ParticleEmitter", szName, nullptr, false, true, true);
  p->SetFlag(kPARTICLEEMITTER_POINTSPRITE);
  p->SetFlag(kPARTICLEEMITTER_NOPHYSICS);
  p->SetActive(false);
  p->SetFlag(kPARTICLEEMITTER_NOZBUFFER);
  if (bCloud)
    p->SetSquare(true);
  else
    p->AttachScript("ParticleEmitter", szName, nullptr, false, true, true);
  return p;
}

// The player stands while he is asked. The on-foot mode walks him by
// setting his speed each frame and brakes him when the keys are let go; it
// does not run while the bubble is open, and the speed he had as it opened
// (walking up to whoever asks) carried him on across the level, out of a
// door, which closed the bubble without an answer. On the ground his speed
// along the floor goes; in the air he falls on and stops once down.
void ChoiceStopPlayer(GameApp* app) {
  EEntity* pPlayer = app ? app->GetPlayer() : nullptr;
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pPhysics || !pPlayer->GetPhysicsStateFlag(PHYSICSSTATE_ONGROUND)) return;
  const EVec3 vUp = pPhysics->GetUp();
  const EVec3 vVelocity = pPhysics->GetRelVelocity();
  // Keeps the part of the velocity along the up vector, which is taken to have unit length. With
  // up (0, 1, 0) a velocity of (3, -1, 4) becomes (0, -1, 0).
  pPhysics->SetRelVelocity(vUp * vVelocity.Dot(vUp));
}

}  // namespace

EDialogChoiceControlHandler::EDialogChoiceControlHandler(GameApp* pGameApp)
    : EControlHandler(pGameApp),
      m_pCloud(nullptr),
      m_apSubClouds{nullptr, nullptr, nullptr},
      m_uCloud(0),
      m_auSubClouds{0, 0, 0},
      m_vTextAnchor(0.0f, 0.0f, 0.0f),
      m_vTextOrigin(0.0f, 0.0f, 0.0f),
      m_uSavedScript(0),
      m_iSelection(0),
      m_iRemembered(0),
      m_bSendMessage(false),
      m_ePrevType(kCONTROL_NONE),
      m_bChosen(false),
      m_bShowing(false),
      m_bSavedControlsNotRunning(false),
      m_iLastDir(-1),
      m_dEventTime(0.0),
      m_bRepeating(false),
      m_fArrowPhase1(0.0f),
      m_fArrowPhase2(0.0f),
      m_bStoredFlag(false),
      m_fWidest(0.0f),
      m_hArrowTexture(0),
      m_hBackground(0),
      m_idJoystickTexture(0),
      m_hScreenshotBackground(0),
      m_bHasScreenshots(false),
      m_fCloseDelay(0.0f),
      m_iScroll(0),
      m_iFont(pGameApp ? pGameApp->m_iZolFont : 0),
      m_vUnselectedScale(0.8f, 0.8f),
      m_vSelectedScale(0.8f, 0.8f),
      m_vSelectedColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_vUnselectedColor(146.0f / 255.0f, 159.0f / 255.0f, 0.0f, 1.0f),
      m_uMenuCue(0),
      m_fViewScale(1.0f) {
  // The bubble has to keep taking input while game time is stopped; its own waits are measured in
  // real time for the same reason.
  m_bRunWhenTimeStopped = true;
  m_hArrowTexture = ChoiceHandleOf(ChoiceLoadId(kCHOICE_ARROW, kGAMETEXTURE_LOCKED));
  m_hBackground = ChoiceHandleOf(ChoiceLoadId(kCHOICE_BACKGROUND, kGAMETEXTURE_LOCKED));
  m_idJoystickTexture = ChoiceLoadId(kCHOICE_JOYSTICK, kGAMETEXTURE_LOCKED);
}

EDialogChoiceControlHandler::~EDialogChoiceControlHandler() {}

// Asks the application's own handler, so the answer is false while there is no application or no
// such handler.
bool EDialogChoiceControlHandler::IsActive() {
  const EDialogChoiceControlHandler* p = gGameApp ? gGameApp->m_pDialogChoiceControlHandler : nullptr;
  return p && p->m_bShowing;
}

ESoftLineParticleEntity* EDialogChoiceControlHandler::GetCloud() const { return ChoiceAsEmitter(m_pCloud, m_uCloud); }

ESoftLineParticleEntity* EDialogChoiceControlHandler::GetSubCloud(int i) const {
  return i >= 0 && i < 3 ? ChoiceAsEmitter(m_apSubClouds[i], m_auSubClouds[i]) : nullptr;
}

// ---- Entities ----

void EDialogChoiceControlHandler::InitEntities() {
  // Without a main domain no emitters are made; GetCloud and GetSubCloud then return null, and the
  // drawing and closing code skips them. Every pointer is stored together with its script id,
  // since ChoiceAsEmitter needs both.
  EDomain* pDomain = m_pGameApp ? m_pGameApp->m_pMainDomain : nullptr;
  if (!pDomain) return;
  m_pCloud = ChoiceMakeEmitter(pDomain, "Dialog_Cloud", 3000, 21.0f, true);
  m_uCloud = m_pCloud->GetScriptId();
  for (int i = 0; i < 3; ++i) {
    char szName[64];
    snprintf(szName, sizeof(szName), kCHOICE_SUBCLOUD_NAME, i);
    m_apSubClouds[i] = ChoiceMakeEmitter(pDomain, szName, 500, 15.0f, false);
    m_auSubClouds[i] = m_apSubClouds[i]->GetScriptId();
  }
}

void EDialogChoiceControlHandler::ShutdownEntities() {
  if (m_pGameApp) {
    // The getters return live emitters alone, so an entity that has already gone is not handed
    // over for deletion. The pointers and ids are cleared in either case.
    if (ESoftLineParticleEntity* p = GetCloud()) m_pGameApp->DelayedDelete(p);
    for (int i = 0; i < 3; ++i)
      if (ESoftLineParticleEntity* p = GetSubCloud(i)) m_pGameApp->DelayedDelete(p);
  }
  m_pCloud = nullptr;
  m_uCloud = 0;
  for (int i = 0; i < 3; ++i) {
    m_apSubClouds[i] = nullptr;
    m_auSubClouds[i] = 0;
  }
}

void EDialogChoiceControlHandler::CleanupReferences() {
  EControlHandler::CleanupReferences();
  // A dead script's id is dropped here, so that ResetDialogBubble does not try to give it control
  // again.
  if (m_uSavedScript) {
    EScriptObject* p = EScriptObject::FromScriptId(m_uSavedScript);
    if (!p || p->IsDead()) m_uSavedScript = 0;
  }
  if (!GetCloud()) m_pCloud = nullptr, m_uCloud = 0;
  for (int i = 0; i < 3; ++i)
    if (!GetSubCloud(i)) m_apSubClouds[i] = nullptr, m_auSubClouds[i] = 0;
}

// Sets the flag that input, drawing and closing test first. InitDialogBubble does not set it
// itself but switches the control handler.
bool EDialogChoiceControlHandler::Activate(void* pData) {
  EControlHandler::Activate(pData);
  m_bShowing = true;
  return true;
}

// Leaves m_bShowing as it is; ResetDialogBubble clears it once control has been handed back.
bool EDialogChoiceControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  return true;
}

// ---- Opening and options ----

int EDialogChoiceControlHandler::InitDialogBubble(bool bSendMessage, bool bStoredFlag, bool bResetSelection) {
  // The options are emptied here, so AddDialogLine has to be called after opening. Screenshots are
  // not touched, as ResetDialogBubble clears them, so they may be added beforehand.
  ++m_uOpenCount;
  m_bSendMessage = bSendMessage;
  m_aOptions.Empty();
  m_fWidest = 0.0f;
  m_fCloseDelay = 0.0f;
  // Without a reset the bubble opens at the option and scroll position last left, which suits a
  // question that is asked again.
  if (bResetSelection) {
    m_iRemembered = 0;
    m_iScroll = 0;
  }
  m_iSelection = m_iRemembered;
  m_bChosen = false;
  // No direction counts as held yet, so a stick already pushed when the bubble opens moves the
  // selection on the first frame that sees it.
  m_iLastDir = -1;
  m_bStoredFlag = bStoredFlag;
  m_fArrowPhase1 = m_fArrowPhase2 = 0.0f;

  GameApp* app = m_pGameApp;
  if (!app) return 0;
  // The current handler type, its script and the controls flag must be read before
  // SetControlHandler replaces them; ResetDialogBubble restores all three.
  m_ePrevType = app->GetControlHandlerType();
  m_uSavedScript = 0;
  if (m_ePrevType == kCONTROL_SCRIPT) {
    EScriptControlHandler* pScript = static_cast<EScriptControlHandler*>(app->GetControlHandler(kCONTROL_SCRIPT));
    EScriptObject* pObject = pScript ? pScript->GetControllingScript() : nullptr;
    // The script is kept by id rather than by pointer because it may die while the bubble is open.
    m_uSavedScript = pObject ? pObject->GetScriptId() : 0;
  }
  m_bSavedControlsNotRunning = EControlHandler::ControlsNotRunning();
  app->SetControlHandler(kCONTROL_DIALOGCHOICE, nullptr);
  if (app->m_pSoundManager) {
    m_uMenuCue = app->m_pSoundManager->GetSoundCue("Menu");
    app->m_pSoundManager->PlaySoundCue(m_uMenuCue, 0, false);
  }
  return 0;
}

void EDialogChoiceControlHandler::AddDialogLine(const char* szText) {
  GameApp* app = m_pGameApp;
  // Text without a localised string is shown as given, and a null text becomes an empty one. The
  // buffer cuts the result at 499 characters.
  const char* szLocal = app && szText ? app->LookupLocalizedString(szText) : szText;
  char text[500];
  snprintf(text, sizeof(text), "%s", szLocal ? szLocal : (szText ? szText : ""));
  EDialogBubbleLine line;
  EFont* pFont = app ? app->GetFont((unsigned)m_iFont) : nullptr;
  if (pFont) {
    // The wrap width depends on whether screenshots are present, so AddDisplayTexture has to be
    // called before the options are added. Lines already wrapped are not wrapped again.
    const float width = m_bHasScreenshots ? ELanguageInfo::GetDialogBubbleMaxWordWrap() : kCHOICE_WRAP_WIDTH;
    const float widest = pFont->WordWrap(text, width, line.m_aLines, m_vSelectedScale.x);
    if (widest > m_fWidest) m_fWidest = widest;
  }
  // The option is added even when there is no font to wrap it with, so later options keep their
  // expected index.
  m_aOptions.AddData(line);
}

void EDialogChoiceControlHandler::AddDisplayTexture(const char* szTexture) {
  // RenderText looks pictures up by option index, so they must be added in the order of the
  // options. An option past the last picture is shown without one.
  m_aScreenshots.AddData(ChoiceHandleOf(ChoiceLoadId(szTexture, kGAMETEXTURE_PURGE_OK)));
  m_bHasScreenshots = true;
  m_hScreenshotBackground = ChoiceHandleOf(ChoiceLoadId(kCHOICE_SCREENSHOT_BACKGROUND, kGAMETEXTURE_PURGE_OK));
}

void EDialogChoiceControlHandler::ClearScreenShotTextures() {
  // The background handle may stay set, since RenderDialogBubble ignores it unless
  // m_bHasScreenshots is true.
  m_aScreenshots.Empty();
  m_bHasScreenshots = false;
}

void EDialogChoiceControlHandler::SetLineColor(int iOption, const EVec4& vColor) {
  // The index counts from 0 and the option must already have been added; any other index is
  // ignored. The colour then applies whether or not the option is selected.
  if (iOption < 0 || iOption >= m_aOptions.Num()) return;
  m_aOptions[iOption].m_vColor = vColor;
  m_aOptions[iOption].m_bOwnColor = true;
}

void EDialogChoiceControlHandler::PreloadLevelTexture() {
  // A level without the global script object reads as not mental.
  m_hScreenshotBackground = 0;
  EScriptObject* pGlobal = m_pGameApp ? m_pGameApp->GetScriptVM()->FindScriptByName("Global") : nullptr;
  const char* szType = nullptr;
  // The comparison ignores case. For any other level type the handle stays 0, and the plain
  // background is used until AddDisplayTexture sets it.
  if (pGlobal && m_pGameApp->GetScriptVM()->GetScriptTableValue(pGlobal, "levelScript.levelType", szType) && szType &&
      strcasecmp(szType, "mental") == 0)
    m_hScreenshotBackground = ChoiceHandleOf(ChoiceLoadId(kCHOICE_SCREENSHOT_BACKGROUND, kGAMETEXTURE_PURGE_OK));
}

// ---- Selection and scrolling ----

int EDialogChoiceControlHandler::LinesBefore(int iOption) const {
  // Gives the position of the option's first line in the whole list of wrapped lines. If LinesOf
  // gives 1, 2 and 3 for three options, the result for index 2 is 3.
  int n = 0;
  for (int i = 0; i < iOption && i < m_aOptions.Num(); ++i) n += LinesOf(i);
  return n;
}

void EDialogChoiceControlHandler::RecalculateSelection() {
  if (m_iSelection >= m_aOptions.Num() || m_iSelection < 0) {
    m_iSelection = 0;
    m_iScroll = 0;
    return;
  }
  const int b = LinesBefore(m_iSelection);
  // Puts the first line of the option on the last visible row. With 5 visible lines and b = 6 the
  // scroll becomes 2, and 6 - 2 is row 4, counted from 0.
  if (b > kVISIBLE_LINES - 1) m_iScroll = b - (kVISIBLE_LINES - 1);
}

void EDialogChoiceControlHandler::SetCurrentSelection(int iSelection) {
  // The number passed in counts from 1, while m_iSelection counts from 0. Both 0 and 1 select the
  // first option, and a number above the option count is traced and ignored.
  if (iSelection > m_aOptions.Num()) {
    g_ErrorManager.TraceMessagef("SetDialogBubbleCurSelection ERROR: %i is greater than the maximum selection",
                                 iSelection);
    return;
  }
  m_iSelection = iSelection - 1 > 0 ? iSelection - 1 : 0;
  // The chosen option is brought into the visible window.
  if (m_aOptions.Num() == 0) return;
  // Scrolls no further than needed to show the option's first line: with 5 visible lines and
  // scroll 0, b = 7 gives 3, while b = 4 changes nothing.
  const int b = LinesBefore(m_iSelection);
  if (b < m_iScroll)
    m_iScroll = b;
  else if (b > m_iScroll + kVISIBLE_LINES - 1)
    m_iScroll = b - (kVISIBLE_LINES - 1);
}

void EDialogChoiceControlHandler::PlayToggle() {
  if (m_pGameApp && m_pGameApp->m_pSoundManager)
    m_pGameApp->m_pSoundManager->PlaySoundCue(m_pGameApp->m_auStartupSoundCues[34], 0, false);
}

void EDialogChoiceControlHandler::DialogSelected(int iChoice) {
  if (!m_bShowing) return;
  // The choice is remembered for a later opening without reset. Closing is left to
  // HandleControls_Internal, which waits from m_dEventTime, so the bubble stays visible for a
  // moment with the answer marked.
  m_iRemembered = m_iSelection;
  m_bChosen = true;
  // The value -1 takes the last option and closes at once, without a message to the script.
  if (iChoice == -1) {
    m_iSelection = m_iRemembered = m_aOptions.Num() > 0 ? m_aOptions.Num() - 1 : 0;
    ResetDialogBubble();
    return;
  }
  if (m_bSendMessage && m_pGameApp) {
    EEntity* pPlayer = m_pGameApp->GetPlayer();
    if (EScriptObject* pScript = pPlayer ? pPlayer->GetScriptObject() : nullptr) {
      char szIndex[8];
      // The script receives the index of the current selection counted from 0, as text. The
      // remainder keeps it to four digits, which fit the buffer.
      snprintf(szIndex, sizeof(szIndex), "%d", m_iSelection % 10000);
      pScript->SendMessage("DialogBubbleChosen", nullptr, szIndex, 0);
    }
  }
  m_dEventTime = m_pGameApp ? m_pGameApp->GetRealElapsedTime() : 0.0;
}

void EDialogChoiceControlHandler::ResetDialogBubble() {
  if (!m_bShowing) return;
  GameApp* app = m_pGameApp;
  if (app) {
    // The script handler gets its controlling script back before it becomes the current handler.
    // Both saved values are needed until then, so they are cleared further down.
    if (m_ePrevType == kCONTROL_SCRIPT && m_uSavedScript) {
      EScriptObject* pSaved = EScriptObject::FromScriptId(m_uSavedScript);
      if (auto* pScript = static_cast<EScriptControlHandler*>(app->GetControlHandler(kCONTROL_SCRIPT)))
        pScript->SetControllingScript(pSaved);
    }
    app->SetControlHandler(m_ePrevType, nullptr);
  }
  EControlHandler::DontRunControls(m_bSavedControlsNotRunning);
  m_uSavedScript = 0;
  m_ePrevType = kCONTROL_NONE;
  m_bShowing = false;
  if (ESoftLineParticleEntity* p = GetCloud()) {
    p->ResetParticleEmitter();
    p->Deactivate();
  }
  for (int i = 0; i < 3; ++i)
    if (ESoftLineParticleEntity* p = GetSubCloud(i)) {
      p->ResetParticleEmitter();
      p->Deactivate();
    }
  if (app && app->m_pSoundManager) app->m_pSoundManager->StopSoundCue(0, 0, 0);
  // Clearing the pictures here makes the next bubble start without them unless they are added
  // again.
  ClearScreenShotTextures();
}

// ---- Input ----

void EDialogChoiceControlHandler::HandleControls_Internal(Input& in) {
  if (!m_bShowing) return;
  // Done on every frame, also while a made choice waits for the bubble to close.
  ChoiceStopPlayer(m_pGameApp);
  const double now = m_pGameApp ? m_pGameApp->GetRealElapsedTime() : 0.0;
  // Once a choice is made all input is ignored, so it can neither change nor be sent twice. The
  // bubble closes after 0.2, or after 0.3 when button B set the extra delay.
  if (m_bChosen) {
    if (now - m_dEventTime > (double)m_fCloseDelay + kCHOICE_CLOSE_DELAY) ResetDialogBubble();
    return;
  }

  // Here -1 means no direction, 0 up and 1 down. The hat reports hundredths of a degree clockwise
  // from up, so 18000 is down; the stick has to pass 25 to count.
  int dir = -1;
  if (in.m_nMoveY > 25 || in.m_aPOV[0] == 18000)
    dir = 1;
  else if (in.m_nMoveY < -25 || in.m_aPOV[0] == 0)
    dir = 0;

  bool bMove = false;
  // A new direction moves at once, a held one after 0.45 and then every 0.18. Held from time 0,
  // the selection steps at about 0, 0.45, 0.63 and 0.81.
  if (dir == m_iLastDir && dir != -1) {
    if (now - m_dEventTime > (m_bRepeating ? kCHOICE_NEXT_REPEAT : kCHOICE_FIRST_REPEAT)) {
      bMove = true;
      m_bRepeating = true;
      m_dEventTime = now;
    }
  } else {
    m_iLastDir = dir;
    m_bRepeating = false;
    m_dEventTime = now;
    // Also set when the stick is released, which does no harm because the moves below ask for
    // direction 0 or 1.
    bMove = true;
  }

  // This is -1 for an empty list, which rules out both moving down and the button B choice. The
  // selection stops at either end instead of wrapping round.
  const int last = m_aOptions.Num() - 1;
  if (bMove && dir == 1 && m_iSelection < last) {
    ++m_iSelection;
    PlayToggle();
    const int b = LinesBefore(m_iSelection), n = LinesOf(m_iSelection);
    // An option whose first line falls on the last row is scrolled on by its remaining lines. With
    // 5 visible lines, scroll 0, b = 4 and n = 2 the scroll becomes 1, and the option fills rows 3
    // and 4.
    if (b - m_iScroll == kVISIBLE_LINES - 1)
      m_iScroll += n - 1;
    else if (b - m_iScroll > kVISIBLE_LINES - 1)
      m_iScroll = b - (kVISIBLE_LINES - 1) + n - 1;
  } else if (bMove && dir == 0 && m_iSelection > 0) {
    --m_iSelection;
    PlayToggle();
    const int b = LinesBefore(m_iSelection);
    // Moving up past the top brings the first line of the option to the top row.
    if (m_iScroll >= b && m_iScroll > 0) m_iScroll = b;
  }

  if (in.m_aButtonPressed[kBUTTON_A] || ZARInput_UIInputPressed(kUI_INPUT_ACCEPT)) {
    DialogSelected(m_iSelection);
  } else if (in.m_aButtonPressed[kBUTTON_B] && last >= 0) {
    m_iSelection = last;
    const int s = LinesBefore(last) - (kVISIBLE_LINES - 1) + LinesOf(last) - 1;
    m_iScroll = s > 0 ? s : 0;
    m_fCloseDelay = 0.1f;
    DialogSelected(m_iSelection);
  }
}

// ---- Drawing ----

void EDialogChoiceControlHandler::Render() {
  if (!m_bShowing) return;
  // This must come before RenderText, which draws from the m_vTextAnchor computed here.
  RenderDialogBubble();
  RenderText();
}

void EDialogChoiceControlHandler::RenderDialogBubble() {
  GameApp* app = m_pGameApp;
  ECamera* pCamera = app ? app->GetCurrentCamera() : nullptr;
  if (!pCamera) return;
  // The sideways and vertical offsets grow with the field of view while the distance ahead stays
  // 350, so the bubble keeps roughly its place on screen. A field of view of 75 gives 0.5 and puts
  // Q 60 above the view axis.
  const float s = pCamera->GetFieldOfView() / 150.0f;
  m_fViewScale = s;
  const EVec3 view = pCamera->GetViewVector(), up = pCamera->GetUpVector(), P = pCamera->GetPosition();
  EVec3 right = up.Cross(view);
  if (right.Length() > 1.0f) right.Normalize();
  const EVec3 Q = P + view * 350.0f + up * (120.0f * s) + right * (15.0f * s);
  const EVec3 T = P + view * 350.0f - up * (240.0f * s);

  EMat4 B;
  B.LoadIdentity();
  B.SetTranslation(Q);
  B.Scale(s, s, s);
  B = B.Mul(pCamera->GetBillboardMatrix());
  m_vTextAnchor = B.MulVec3(EVec3(-20.0f, 30.0f, 0.0f));

  // The width follows the widest option: 236 gives 0.5 and W = 177.5, and with screenshots (236 +
  // 190) / 472 gives about 0.9. The lower limit of 0.4 keeps W at 142 or more, even before options
  // are added.
  float f = (m_fWidest + (m_bHasScreenshots ? kCHOICE_SHOT_WIDTH : 0.0f)) / kCHOICE_WRAP_WIDTH;
  if (f < 0.4f) f = 0.4f;
  const float W = 355.0f * f, H = 37.0f;
  const char* szLevel = app->GetFullCurrentLevelName();
  const EVec4 colour = szLevel && strstr(szLevel, "BV") ? EVec4(105.0f, 0.0f, 235.0f, 128.0f) / 255.0f
                                                        : EVec4(128.0f, 178.0f, 20.0f, 128.0f) / 255.0f;

  ECamera* pRender = app->GetRenderCamera() ? app->GetRenderCamera() : pCamera;
  // This manager draws in screen coordinates, so the bubble's centre is projected first and its
  // depth dropped.
  if (app->m_p2DLinesManager) {
    EVec3 q = pRender->WorldCoordsToScreen(Q, true);
    q.z = 0.0f;
    EMat4 placement;
    placement.LoadIdentity();
    placement.SetTranslation(q);
    app->m_p2DLinesManager->DrawHanddrawnCloud(placement, 1.15f * W, 3.4f * H, colour, 0.1375f, 0.995f, 0.995f,
                                                0.0261799f, 0.0261799f, 55.0f);
  }

  // The trail of three small clouds down towards the player.
  EEntity* pPlayer = app->GetPlayer();
  const EVec3 vPlayer = pPlayer ? pPlayer->GetPosition() : EVec3(0.0f, 0.0f, 0.0f);
  // Mirrors the trail in x and z according to the sign of this product. Without a player the
  // position is zero, the product is 0 and the trail is not mirrored.
  const bool bFlip = T.Cross(vPlayer).y < 0.0f;
  static const EVec3 s_aOffsets[3] = {
      EVec3(-17.5653f, 167.1489f, 24.5984f), EVec3(-26.0187f, 142.7895f, 34.2728f), EVec3(-9.6837f, 130.2145f, 32.9435f)};
  static const float s_afRadii[3] = {12.0f, 8.0f, 4.0f};
  // The circles shrink from 12 to 4 as their offsets go down. An emitter that no longer exists
  // leaves out its own circle and no other.
  for (int k = 0; k < 3; ++k) {
    ESoftLineParticleEntity* pSub = GetSubCloud(k);
    if (!pSub) continue;
    EVec3 o = s_aOffsets[k];
    if (bFlip) o.x = -o.x, o.z = -o.z;
    EMat4 M;
    M.LoadIdentity();
    M.SetTranslation(T + o);
    M.Scale(s, s, s);
    M = M.Mul(pCamera->GetBillboardMatrix());
    pSub->DrawWaveyCircle(M, s_afRadii[k], colour);
  }

  // The painted background behind the text.
  ESpriteManager* pSprites = app->m_pSpriteManager;
  if (!pSprites) return;
  const EVec3 A = pRender->WorldCoordsToScreen(m_vTextAnchor, true);
  uint32_t hTexture;
  EVec2 size, at;
  EVec4 tint;
  if (m_bHasScreenshots && m_hScreenshotBackground) {
    hTexture = ChoiceHandleOf(ChoiceLoadId(kCHOICE_SCREENSHOT_BACKGROUND, kGAMETEXTURE_PURGE_OK));
    size = EVec2(2.3f * W, 6.99f * H);
    tint = EVec4(11.0f, 98.0f, 24.0f, 255.0f) / 255.0f;
    at = EVec2(A.x - 70.0f, A.y - 15.0f);
  } else {
    hTexture = ChoiceHandleOf(ChoiceLoadId(kCHOICE_BACKGROUND, kGAMETEXTURE_LOCKED));
    size = EVec2(2.3f * W, 6.8f * H);
    tint = EVec4(1.0f, 1.0f, 1.0f, 1.0f);
    at = EVec2(A.x - 10.0f, A.y + 25.0f);
  }
  float tw, th;
  ChoiceTextureSize(hTexture, tw, th);
  // Stretches the texture to the wanted size whatever its own is: at W = 355 the background is
  // 816.5 wide, so a 512 wide texture is scaled by about 1.59.
  const EVec2 pivot(tw * 0.5f, th * 0.5f), scale(size.x / tw, size.y / th);
  pSprites->AddSprite(hTexture, at.x, at.y, 0, cg_TexFrameFlipY, &tint, &pivot, &scale, 0.0f);
}

void EDialogChoiceControlHandler::RenderText() {
  GameApp* app = m_pGameApp;
  if (!app || m_aOptions.Num() == 0) return;
  // The text is hidden under the in-game menu, although RenderDialogBubble has already drawn the
  // bubble itself.
  if (app->GetUIMenu() && app->GetUIMenu()->IsInGameMenuActive()) return;
  // A remembered selection may lie beyond a new, shorter list. InitDialogBubble cannot check this,
  // as the options are added after it.
  if (m_iSelection >= m_aOptions.Num()) m_iSelection = 0;
  ECamera* pRender = app->GetRenderCamera() ? app->GetRenderCamera() : app->GetCurrentCamera();
  EFont* pFont = app->GetFont((unsigned)m_iFont);
  ESpriteManager* pSprites = app->m_pSpriteManager;
  if (!pRender || !pFont) return;

  EVec3 A = pRender->WorldCoordsToScreen(m_vTextAnchor, true);
  const bool bShot = m_bHasScreenshots && m_iSelection < m_aScreenshots.Num();
  if (bShot) {
    const uint32_t hShot = m_aScreenshots[m_iSelection];
    float tw, th;
    ChoiceTextureSize(hShot, tw, th);
    static const EVec4 s_vWhite(1.0f, 1.0f, 1.0f, 1.0f);
    static const EVec2 s_vOrigin(0.0f, 0.0f);
    const EVec2 scale(kCHOICE_SHOT_WIDTH / tw, kCHOICE_SHOT_HEIGHT / th);
    if (pSprites && hShot)
      pSprites->AddSprite(hShot, A.x - 210.0f, A.y - 40.0f, 1, cg_TexFrameFlipY, &s_vWhite, &s_vOrigin, &scale);
    // The picture covers A.x - 210 to A.x - 20. Moving the text origin by 130 and taking the fixed
    // shift of 115 off again further down starts the text column at A.x + 15.
    A.x += 130.0f;
  }
  m_vTextOrigin = A;

  const int total = TotalLines();
  // A scroll position kept from a longer list would leave rows empty at the end, so the list is
  // shown from its start again.
  if (m_iScroll + kVISIBLE_LINES > total) m_iScroll = 0;

  float shift = 0.0f;
  if (m_fWidest > 0.0f) {
    float iw = 0.0f, ih = 0.0f;
    pFont->GetIconDimensions(iw, ih);
    // Centres the block by half the widest line, less one icon width. A widest line of 300, an
    // icon of 32 and a scale of 0.8 give 150 - 25.6 = 124.4.
    shift = m_fWidest * 0.5f - iw * m_vSelectedScale.x;
  }
  if (bShot) shift = 115.0f;
  const float x0 = m_vTextOrigin.x - shift;
  float y = m_vTextOrigin.y + 5.0f;
  // Centres a short list vertically by half a line step for each unused row: 3 lines out of 5 move
  // down by 24.
  if (total < kVISIBLE_LINES) y += (float)(kVISIBLE_LINES - total) * 12.0f;

  // Despite its name this is a sideways offset for each visible row. The division is a
  // whole-number one, so with 5 visible lines a total under 5 gives no offset, and 5 to 9 lines
  // give about -4.2, 4.2, 4.2, -4.2 and -4.2.
  float z[kVISIBLE_LINES] = {0, 0, 0, 0, 0};
  if (m_bHasScreenshots) {
    const int n = m_aOptions.Num() < kVISIBLE_LINES ? m_aOptions.Num() : kVISIBLE_LINES;
    for (int i = 0; i < n; ++i)
      z[i] = -6.0f * (float)(total / kVISIBLE_LINES) * cosf((float)M_PI / 4.0f + (float)i * (float)M_PI / 2.0f);
  }

  const bool bMoreAbove = m_iScroll > 0, bMoreBelow = total - m_iScroll > kVISIBLE_LINES;
  // The arrows bob on simulation time: a step of 20 ms advances the phase by 0.3 radians.
  const float step = app->GetSimDeltaTimeMS() / 100.0f * 1.5f;
  m_fArrowPhase1 += step;
  m_fArrowPhase2 += step;

  static const EVec4 s_vShadow(0.0f, 0.0f, 0.0f, 1.0f);
  static const EVec4 s_vArrowColour(1.0f, 72.0f / 255.0f, 0.0f, 1.0f);
  static const EVec2 s_vArrowScale(0.7f, 0.7f);
  float aw, ah;
  ChoiceTextureSize(m_hArrowTexture, aw, ah);
  const EVec2 arrowPivot(aw * 0.5f, ah * 0.5f);
  const float prefixBack = ((float)pFont->GetCharRects(' ').Width() + 32.0f) * m_vSelectedScale.x;

  // Here skipped counts the lines scrolled off the top and k the rows drawn. Counting lines rather
  // than options lets the window start or end in the middle of an option.
  int skipped = 0, k = 0;
  for (int i = 0; i < m_aOptions.Num() && k < kVISIBLE_LINES; ++i) {
    const EDialogBubbleLine& option = m_aOptions[i];
    const bool bSelected = i == m_iSelection;
    const EVec4& colour = option.m_bOwnColor ? option.m_vColor : (bSelected ? m_vSelectedColor : m_vUnselectedColor);
    const EVec2& scale = bSelected ? m_vSelectedScale : m_vUnselectedScale;
    for (int j = 0; j < option.m_aLines.Num() && k < kVISIBLE_LINES; ++j) {
      if (skipped < m_iScroll) {
        ++skipped;
        continue;
      }
      float x = x0 + z[k] + (j > 0 ? 10.0f : 0.0f);
      if (j == 0) {
        // ReplaceButtonTokens rewrites this buffer in place, so it has the full size of a
        // localised text although the prefix is short.
        char prefix[GameApp::kLOCALIZED_TEXT_SIZE];
        snprintf(prefix, sizeof(prefix), "%s", bSelected ? "/AButton/ " : "/BulletPoint/ ");
        if (bSelected) app->ReplaceButtonTokens(prefix);
        // The prefix is drawn to the left of the text column, and the text starts where the prefix
        // ends. It therefore lines up with x0 when the prefix is as wide as prefixBack.
        // Continuation lines have no prefix and are indented by 10.
        x -= prefixBack;
        x += pFont->DisplayText2(x, y, prefix, kFONTSTYLE_SHADOW, &colour, &s_vShadow, &scale, 2, 0.0f);
      }
      pFont->DisplayText2(x, y, *option.m_aLines[j], 0x11, &colour, &s_vShadow, &scale, 2, 0.0f);
      if (pSprites && m_hArrowTexture) {
        // Both arrows use one texture, turned by 90 degrees either way, and are placed relative to
        // the first and last visible row. Sine and cosine keep them from bobbing in step.
        if (k == 0 && bMoreAbove)
          pSprites->AddSprite(m_hArrowTexture, m_vTextOrigin.x - 20.0f, y - 69.0f + 2.0f * sinf(m_fArrowPhase1), 2,
                              cg_TexFrameFlipY, &s_vArrowColour, &arrowPivot, &s_vArrowScale, 90.0f);
        if (k == kVISIBLE_LINES - 1 && bMoreBelow)
          pSprites->AddSprite(m_hArrowTexture, m_vTextOrigin.x - 20.0f, y - 8.0f + 2.0f * cosf(m_fArrowPhase2), 2,
                              cg_TexFrameFlipY, &s_vArrowColour, &arrowPivot, &s_vArrowScale, -90.0f);
      }
      y += (float)kCHOICE_LINE_STEP;
      ++k;
    }
  }
}
