/*
 * Turns the main menu into a scene the player walks through, with a title that waits for Jump and
 * four doors that act as menu options. Each frame the input handler reduces the controls to what
 * the current state allows and reports starts and picks to the level script object, while Render
 * fades the labels and plays the idle movie. The two meet in the title page's started flag,
 * m_iSelectedOption and each option's fade time. Credits are a separate path: text is stored per
 * mesh entity, then drawn into textures that Activate creates and Deactivate deletes, so nothing
 * is drawn for them before Activate has run.
 */
#include "Game/MenuControlHandler.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "DirectX/SDLInput.h"
#include "Game/BubbleControlHandler.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/SaveLoadGame.h"
#include "Game/UIIngameMenu/InGamePage.h"
#include "Game/UIIngameMenu/JournalSheets.h"
#include "Game/UIIngameMenu/ScrapBookSheet.h"
#include "Game/UIMainPage.h"
#include "Game/UIMenu.h"
#include "Game/UIPCOptions.h"
#include "ScriptVM/ScriptObject.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Random.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace menuscene {

// Length of a label's fade in either direction, in the milliseconds that GetSimDeltaTimeMS adds
// up.
const float kLABEL_MS = 250.0f;
// A buffered press time that reads as no press (EControlHandler::ClearButtonBuffer's).
const float kNEVER_PRESSED = -10.0f;
const int kCATEGORY_ALL = 11;
const char* const kINTRO_MOVIE = "workresource\\cutScenes\\prerendered\\intro.zoe";
const char* const kGAMEPLAY_MOVIE = "workresource\\cutScenes\\prerendered\\gameplay.zoe";
const char* const kDOOR_LABELS[EMenuControlHandler::kNUM_OPTIONS] = {"/GLZZ001TO/", "/GLZZ002TO/", "/GLZZ003TO/",
                                                                     "/GLZZ004TO/"};
// The fixed name whose credits are shown as written, not looked up.
const char* const kCOMPANY_NAME = "Quillomar";

// The five copies of layered text: x, colour (0..255) and layer.
struct Copy {
  float x;
  float r, g, b;
  unsigned layer;
};
// Front copy first: the highest layer belongs to the brightest colour, and the later copies shift
// right and darken behind it. drawLayeredText has the count of five written into its loop.
const Copy kCOPIES[5] = {
    {320.0f, 162.0f, 255.0f, 133.0f, 5}, {322.0f, 4.0f, 126.0f, 90.0f, 4}, {324.0f, 27.0f, 90.0f, 42.0f, 3},
    {326.0f, 49.0f, 77.0f, 11.0f, 2},    {326.0f, 71.0f, 62.0f, 2.0f, 1},
};

// Held as 0 to 255 and scaled to 0 to 1 when a credit takes its colours. SetRandomCreditTextColor
// has 12 and 11 written into it, so a change in the number of rows has to be made there too.
const float kCREDIT_COLORS[EMenuControlHandler::kNUM_CREDIT_COLORS][4] = {
    {255, 0, 102, 255},  {168, 255, 0, 255},  {175, 96, 255, 255}, {93, 89, 255, 255},
    {210, 72, 255, 255}, {0, 210, 255, 255},  {0, 255, 174, 255},  {149, 255, 144, 255},
    {242, 255, 103, 255}, {255, 77, 7, 255}, {255, 59, 184, 255}, {255, 170, 224, 255},
};

EMainPage* Title() {
  EUIMenu* pMenu = gGameApp ? gGameApp->GetUIMenu() : nullptr;
  return pMenu ? pMenu->GetMainMenu() : nullptr;
}
// Without a title page this reads as not started, and SetStarted then does nothing, so the scene
// stays in its title state.
bool Started() { return Title() && Title()->IsStarted(); }
void SetStarted(bool bStarted) {
  if (EMainPage* pTitle = Title()) pTitle->SetStarted(bStarted);
}
bool OxmBuild() { return gGameApp && gGameApp->GetPrefs().m_bOxmBuild; }
ESoundManager* Sound() { return gGameApp ? gGameApp->m_pSoundManager : nullptr; }
EFont* Bagel() { return gGameApp ? gGameApp->GetFont((unsigned)gGameApp->m_iMainFont) : nullptr; }

// A message to the level script object, sent at once.
void SendLevel(const char* szName, int iArg, bool bWithArg) {
  EScriptObject* pLevel = gGameApp ? gGameApp->GetScriptVM()->GetLevelScriptObject() : nullptr;
  if (!pLevel) return;
  if (bWithArg) pLevel->SendMessagef(szName, nullptr, 1, "i", iArg);
  else pLevel->SendMessage(szName, nullptr, nullptr, 1);
}

// The sound manager gets a short step straight after the mute, before the caller goes on to a
// movie or a load that may hold up the frame.
void MuteAll() {
  if (ESoundManager* pSound = Sound()) {
    pSound->MuteCategory((SOUNDCATEGORY)kCATEGORY_ALL, 0.0f);
    pSound->DoWork(0.01f);
  }
}

bool AppSkipPoll() { return gGameApp && gGameApp->RendererInputCallback(); }

// The skipped flag is cleared first, so that a skip of an earlier movie is not taken for a skip of
// this one. With no sound manager the movie gets full volume.
void PlayMovie(const char* szName, bool (*pfnSkip)()) {
  if (!gGameApp) return;
  gGameApp->m_bMovieSkipped = false;
  ESoundManager* pSound = Sound();
  const float fVolume = pSound ? pSound->GetDesiredCategoryVolume((SOUNDCATEGORY)kCATEGORY_ALL) : 1.0f;
  gGameApp->PlayVideo(szName, pfnSkip, false, fVolume, 0, false);
}

// Cuts the text to maxChars characters, and to 255 at most because of the local buffer. The
// credits pass 254, which gives snprintf a size of 255: 254 characters and the terminator. Null
// becomes an empty text.
void CopyText(EString& out, const char* szText, size_t maxChars) {
  char buf[256];
  snprintf(buf, sizeof(buf) < maxChars + 1 ? sizeof(buf) : maxChars + 1, "%s", szText ? szText : "");
  out = buf;
}

// An EString can yield a null pointer, which the font calls are spared by handing them an empty
// text.
const char* Str(const EString& s) { return *s ? *s : ""; }

}  // namespace menuscene

const char* const EMenuControlHandler::kCREDITS_TEXTURE = "Textures/LevelTextures/Brain Map trial/credits.tga";

EMenuControlHandler::EMenuControlHandler(GameApp* pGameApp)
    : EPlayerControlHandler(pGameApp),
      m_bPaused(false),
      m_bActive(false),
      m_fPulseTime(0.0f),
      m_iSelectedOption(-1),
      m_bDemoEnded(false) {
  for (const float* c : menuscene::kCREDIT_COLORS) m_aCreditColors.AddData(EVec4(c[0], c[1], c[2], c[3]));
}

EMenuControlHandler::~EMenuControlHandler() {}

// Puts the scene back to waiting for Jump, and lifts the block that an ended demo places on the
// controls.
void EMenuControlHandler::ResetStartButtonPress() {
  menuscene::SetStarted(false);
  m_fPulseTime = 0.0f;
  m_bDemoEnded = false;
}

bool EMenuControlHandler::Activate(void* pData) {
  if (gGameApp) gGameApp->m_bHideHUD = true;
  m_iSelectedOption = -1;
  m_bActive = true;
  if (ECamera* pCamera = gGameApp ? gGameApp->GetCurrentCamera() : nullptr) {
    // Init runs only when the camera is of another type, but the radius and height are set on
    // every activation, so values left by earlier play do not carry over.
    if (pCamera->GetType() != kCAMERA_CHASE) pCamera->Init(kCAMERA_CHASE);
    pCamera->SetIdealRadius(1800.0f);
    pCamera->SetTargetHeight(-480.0f);
  }
  for (EMenuOptionUI& option : m_aOptions) option.Reset();
  m_bPaused = false;
  m_aCreditTextures.Empty();
  ERenderer* pRenderer = gGameApp ? gGameApp->m_pRenderer : nullptr;
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  // A texture that cannot be created is skipped, so the array may end up shorter than
  // kNUM_CREDIT_TEXTURES. Code that pairs credits with textures must go by Num(), as
  // OffscreenRenderToTextures does.
  for (int i = 0; i < kNUM_CREDIT_TEXTURES && pRenderer; ++i) {
    const unsigned hTexture = pRenderer->CreateBitmapTexture(kTEXTUREFORMAT_8888, 256, 256, 1, 8);
    if (!hTexture) continue;
    // Registering the handle is what lets FindTextureByHandle find it later, both to put it on a
    // mesh and to delete it in Deactivate.
    if (pTextures) pTextures->AddProceduralTexture(hTexture, false, "Credit");
    m_aCreditTextures.AddData(hTexture);
  }
  if (ELoadSaveGame* pSaves = gGameApp ? gGameApp->GetSaveLoadInterface() : nullptr) pSaves->RefreshProfileInfo(true);
  m_bDemoEnded = false;
  if (EMainPage* pTitle = menuscene::Title()) pTitle->ResetLogoIntro();
  return EPlayerControlHandler::Activate(pData);
}

// Undoes Activate: the credit textures are deleted through the texture manager by id, and the
// credits go with them, since they hold pointers to entities of this scene.
bool EMenuControlHandler::Deactivate() {
  if (gGameApp) gGameApp->m_bHideHUD = false;
  EGameTextureManager* pTextures = gGameApp ? gGameApp->GetGameTextureManager() : nullptr;
  for (int i = 0; i < m_aCreditTextures.Num(); ++i) {
    EGameTexture* pTexture = pTextures ? pTextures->FindTextureByHandle(m_aCreditTextures[i]) : nullptr;
    if (pTexture) pTextures->DeleteTexture(pTexture->m_id, true);
  }
  m_aCreditTextures.Empty();
  m_aCreditsText.Empty();
  m_bActive = false;
  return EPlayerControlHandler::Deactivate();
}

// The player may walk (without bAll) but do nothing else: every buffered
// press is forgotten, Jump's too, since the on-foot mode jumps on a press
// buffered a moment ago and the Jump that starts the title or finds no open
// door is the menu's. A forgotten press reads as long ago, as after
// ClearButtonBuffer (a time of 0 would read as a fresh press early in a run).
void EMenuControlHandler::clearUneedeedControls(Input& in, bool bAll) {
  memset(in.m_aButtonPressed, 0, sizeof(in.m_aButtonPressed));
  memset(in.m_aAnalogButton, 0, sizeof(in.m_aAnalogButton));
  memset(in.m_aButtonReleased, 0, sizeof(in.m_aButtonReleased));
  memset(in.m_aButtonDown, 0, sizeof(in.m_aButtonDown));
  for (float& t : sm_fBufferedPressTime) t = menuscene::kNEVER_PRESSED;
  in.m_nLookX = in.m_nLookY = 0;
  if (!bAll) return;
  in.m_nMoveX = in.m_nMoveY = 0;
}

void EMenuControlHandler::HandleControls_Internal(Input& in) {
  if (!gGameApp) return;
  EUIMenu* pMenu = gGameApp->GetUIMenu();
  // Returning here also skips the base handler at the end, so neither walking nor the gravity
  // update takes place while the journal is open or after the demo has ended.
  if ((pMenu && pMenu->IsInGameMenuActive()) || m_bDemoEnded) return;
  const bool bOxm = menuscene::OxmBuild();
  // In this build the flag lasts only until the next call, so every new Jump is treated as a start
  // and requests the level again.
  if (bOxm) menuscene::SetStarted(false);
  // While paused the one thing accepted is button A, read from the application's input rather than
  // from the record passed in. The base handler is not called, so the player stands still.
  if (m_bPaused) {
    if (gGameApp->m_Input.m_aButtonPressed[kBUTTON_A]) menuscene::SendLevel("CreditsDone", 0, false);
    clearUneedeedControls(in, true);
    return;
  }
  // Jump pressed on the devices, or in the frame's input record, which is
  // all a playback of recorded input supplies.
  const bool bJump = ZARInput_WasActionPressed(kACTION_JUMP) || in.m_aButtonPressed[kBUTTON_A];
  if (bJump && !menuscene::Started()) {
    if (bOxm) {
      gGameApp->GetScriptVM()->RunLuaCommands("Global:prepareNewGame()", nullptr, nullptr, 0);
      if (pMenu && pMenu->GetInGameMenu()) pMenu->GetInGameMenu()->GetScrapbookSheet()->RemoveAllScrapbookItems();
      gGameApp->RequestNewLevel("workresource\\Levels\\Cakc.plb", false);
    } else {
      menuscene::SendLevel("StartButton", 0, false);
      ELoadSaveGame* pSaves = gGameApp->GetSaveLoadInterface();
      // With no profile, or no save interface, there is nothing to choose between, so the first
      // Jump goes straight to kind 0: the intro movie and the creation of a cabin.
      if (!(pSaves && pSaves->ProfileExists())) ProcessMenuSelection(0);
    }
    menuscene::SetStarted(true);
  } else if (gGameApp->m_Input.m_aButtonPressed[kBUTTON_B] && bOxm) {
    gGameApp->m_UserInterface.EnableEndDemoTexture(true, true);
    // From the next frame on this stops all control handling here, until ResetStartButtonPress or
    // Activate clears it.
    m_bDemoEnded = true;
  }
  if (!menuscene::Started()) {
    clearUneedeedControls(in, true);
  } else if (m_iSelectedOption != -1 && !m_aOptions[m_iSelectedOption].m_bClosing && in.m_aButtonPressed[kBUTTON_A]) {
    // (Clearing the held entries below makes a Jump that stays down read as
    // pressed again in the next frame: a door already picked is not picked
    // again, which would start its label's fade over and over.)
    menuscene::SendLevel("ItemSelected", m_iSelectedOption, true);
    in.m_aButtonPressed[kBUTTON_A] = 0;
    in.m_aAnalogButton[kBUTTON_A] = 0;
    sm_fBufferedPressTime[0] = menuscene::kNEVER_PRESSED;
    // Clearing the input only stops new movement. The speed the player already has must be removed
    // as well, or the player would drift on after the pick.
    if (EPhysics* pPhysics = gGameApp->GetPlayer() ? gGameApp->GetPlayer()->GetPhysics() : nullptr)
      pPhysics->SetVelocity(EVec3(0.0f, 0.0f, 0.0f));
    clearUneedeedControls(in, true);
    // The option stays in m_iSelectedOption while it closes, so m_bClosing is what prevents a
    // second pick. The fade restarts at 0, which takes the label from full opacity to nothing in
    // 250 ms however far it had opened. When it ends, drawMenuOptionText sends CurrentDoorClosed.
    m_aOptions[m_iSelectedOption].m_bClosing = true;
    m_aOptions[m_iSelectedOption].m_fAnimTime = 0.0f;
    m_fPulseTime = 0.0f;
  } else {
    clearUneedeedControls(in, false);
  }
  if (EEntity* pPlayer = gGameApp->GetPlayer()) {
    if (EPhysics* pPhysics = pPlayer->GetPhysics()) {
      // The direction handed to the physics runs from the world origin through the player, so it
      // turns as the player walks round. A player at (0, -480, 0) gets (0, -1, 0). At the origin
      // itself the zero vector is passed on unnormalised, which avoids a division by zero. This
      // comes before the base handler so that the frame's movement already uses it.
      EVec3 vDir = pPlayer->GetPosition();
      if (vDir.Length() > 0.0f) vDir.Normalize();
      pPhysics->SetGravityDir(vDir);
    }
  }
  EPlayerControlHandler::HandleControls_Internal(in);
}

// Carries out a door's choice: 0 plays the intro and opens cabin creation, 1 continues the last
// save, 2 opens cabin selection and 3 opens the options inside the journal. Other values only mute
// the sound.
void EMenuControlHandler::ProcessMenuSelection(int iKind) {
  // The options come back to the scene: nothing would unmute it.
  if (iKind != 3) menuscene::MuteAll();
  if (!gGameApp) return;
  EMainPage* pTitle = menuscene::Title();
  ELoadSaveGame* pSaves = gGameApp->GetSaveLoadInterface();
  switch (iKind) {
    case 0:
      menuscene::MuteAll();
      menuscene::PlayMovie(menuscene::kINTRO_MOVIE, &menuscene::AppSkipPoll);
      PurgeCreditsText();
      if (gGameApp->m_pBubbleControlHandler) gGameApp->m_pBubbleControlHandler->ResetInventorySelection();
      gGameApp->m_UserInterface.ResetProgrammableButtons();
      if (pTitle) pTitle->LoadBunkhouseUI(kCABIN_CREATE);
      break;
    case 1:
      if (pSaves && pSaves->GetNumSavedGames() > 0) {
        // Saved games that no profile's latest save stands for (that save
        // failed its check when the title found the profiles) leave nothing
        // to continue from: the player is told the save could not be read,
        // where loading nothing would stop the game.
        if (ESavedGameInfo* pInfo = pSaves->GetLastSavedGameInfo()) {
          // The profile is switched before the load, so the loaded game already runs under the
          // profile it belongs to.
          pSaves->SetCurrentProfile(pSaves->GetLastSavedGameIndex());
          pSaves->Load(pInfo);
        } else {
          pSaves->ShowLoadFailedMessage();
        }
      } else {
        gGameApp->RequestNewLevel("workresource\\Levels\\Cakc.plb", false);
      }
      PurgeCreditsText();
      break;
    case 2:
      if (pTitle) pTitle->LoadBunkhouseUI(kCABIN_SELECT);
      PurgeCreditsText();
      break;
    case 3: {
      EUIMenu* pMenu = gGameApp->GetUIMenu();
      EInGamePage* pJournal = pMenu ? pMenu->GetInGameMenu() : nullptr;
      if (!pMenu || !pJournal) break;
      pJournal->SetForceJournal(true);
      pMenu->ToggleInGameMenu();
      pMenu->SetAcceptLockout(200.0f);
      // The game sheet keeps its row from the journal's last use (Quit, for
      // a player who quit to this scene): the options page hands the
      // journal back on the row that opens it, as when chosen there.
      EGameSheet* pSheet = pJournal->GetGameSheet();
      // Rows beyond the base count push the target down by as many places. With 7 rows of which 5
      // are base rows, this gives 7 - 5 + 1 = 3, and without extra rows it gives 1.
      pSheet->m_iSelectedRow = pSheet->m_iRowCount - pSheet->m_iBaseRowCount + 1;
      if (pTitle && pTitle->GetOptionsPage()) pJournal->SetVisiblePage(pTitle->GetOptionsPage(), true);
      break;
    }
    default: break;
  }
}

// Opens a door's label, or turns round one that is still closing. The fade time is mirrored so
// that the opacity does not jump: 50 ms into closing the alpha is 0.8 * 255 = 204, and the new
// time of 200 ms gives the same 204 while opening. A label that has closed fully stands at 250 ms
// and therefore starts again from 0.
void EMenuControlHandler::InitMenuItem(int iOption) {
  if (iOption < 0 || iOption >= kNUM_OPTIONS) return;
  EMenuOptionUI& option = m_aOptions[iOption];
  // A label already open or opening is left alone, so repeated calls while the player stands at
  // the door do not disturb its fade.
  if (option.m_bShown && !option.m_bClosing) return;
  const char* szLabel = gGameApp ? gGameApp->LookupLocalizedString(menuscene::kDOOR_LABELS[iOption])
                                 : menuscene::kDOOR_LABELS[iOption];
  option.m_sLabel = szLabel ? szLabel : "";
  option.m_bShown = true;
  float p = option.m_fAnimTime / menuscene::kLABEL_MS;
  if (p > 1.0f) p = 1.0f;
  option.m_fAnimTime = (1.0f - p) * menuscene::kLABEL_MS;
  option.m_bClosing = false;
  m_iSelectedOption = iOption;
}

// The reverse of InitMenuItem, with the same mirrored fade time. A label that is already closing
// returns early, so walking away from a picked door neither reverses its fade nor clears the
// selection.
void EMenuControlHandler::CloseMenuItem(int iOption) {
  if (iOption < 0 || iOption >= kNUM_OPTIONS) return;
  EMenuOptionUI& option = m_aOptions[iOption];
  if (option.m_bClosing) return;
  float p = option.m_fAnimTime / menuscene::kLABEL_MS;
  if (p > 1.0f) p = 1.0f;
  option.m_fAnimTime = (1.0f - p) * menuscene::kLABEL_MS;
  option.m_bClosing = true;
  m_iSelectedOption = -1;
}

// Each line takes 40 units: five copies 2 apart, then a gap of 30. With a base of 380 the first
// line's copies lie at 382 to 390 and the next line begins at 422. fAlpha runs from 0 to 255 like
// the colours and is divided here.
void EMenuControlHandler::drawLayeredText(const EArray<EString>& lines, float fBaseY, float fAlpha,
                                          const EVec2& vScale, bool bLabel) {
  EFont* pFont = menuscene::Bagel();
  if (!pFont) return;
  float y = fBaseY;
  for (int l = 0; l < lines.Num(); ++l) {
    for (int c = 0; c < 5; ++c) {
      y += 2.0f;
      const menuscene::Copy& copy = menuscene::kCOPIES[c];
      const EVec4 vColor(copy.r / 255.0f, copy.g / 255.0f, copy.b / 255.0f, fAlpha / 255.0f);
      const unsigned uStyle = bLabel && c > 0 ? 40u : 8u;
      pFont->DisplayText2(copy.x, y, menuscene::Str(lines[l]), uStyle, &vColor, nullptr, &vScale, copy.layer);
    }
    y += 30.0f;
  }
}

void EMenuControlHandler::drawMenuOptionText(EMenuOptionUI& option, int i) {
  if (!option.m_bShown || !gGameApp) return;
  // The time advances before the font and the text switch are checked, so a closing door still
  // finishes and reports itself when no text can be drawn.
  option.m_fAnimTime += gGameApp->GetSimDeltaTimeMS();
  float p = option.m_fAnimTime / menuscene::kLABEL_MS;
  if (p > 1.0f) {
    p = 1.0f;
    option.m_fAnimTime = menuscene::kLABEL_MS;
    if (option.m_bClosing) {
      // Sent once, when the fade-out passes 250 ms, because hiding the label makes later calls
      // return at the top. This message counts doors from 1, while ItemSelected counts them from
      // 0.
      menuscene::SendLevel("CurrentDoorClosed", i + 1, true);
      option.m_bShown = false;
      return;
    }
  }
  const float fAlpha = option.m_bClosing ? (1.0f - p) * 255.0f : p * 255.0f;
  const float fMin = ELanguageInfo::GetMainMenuHandlerMinScale();
  // The cosine makes the label pulse between fMin + 0.075 and fMin + 0.225, once for every 1.26 or
  // so of m_fPulseTime. Wrapping uses the middle value, fMin + 0.15, so the line breaks stay put
  // while the size changes.
  const float s = (cosf(m_fPulseTime / 0.2f) * 0.5f + 1.0f) * 0.15f + fMin;
  EFont* pFont = menuscene::Bagel();
  if (!pFont || !m_bMenuTextEnabled) return;
  EArray<EString> lines;
  pFont->WordWrap(menuscene::Str(option.m_sLabel), 465.0f, lines, fMin + 0.15f);
  drawLayeredText(lines, 380.0f, fAlpha, EVec2(s, s), true);
}

void EMenuControlHandler::Render() {
  if (!gGameApp) return;
  // This check comes before the one for m_bActive, so the idle movie can play even while the scene
  // is not active.
  if (gGameApp->m_fMenuIdleTime <= 0.0f) {
    menuscene::PlayMovie(menuscene::kGAMEPLAY_MOVIE, &EMenuControlHandler::RendererInputCallback);
  }
  if (!m_bActive) return;
  m_fPulseTime += gGameApp->GetSimDeltaTime();
  if (menuscene::Started()) {
    // All options are visited, not just the selected one, because a label left behind may still be
    // fading out while another fades in.
    for (int i = 0; i < kNUM_OPTIONS; ++i) drawMenuOptionText(m_aOptions[i], i);
    return;
  }
  EFont* pFont = menuscene::Bagel();
  if (!pFont || !m_bMenuTextEnabled) return;
  const char* szTitle = gGameApp->LookupLocalizedString("/GLZJ000TO/");
  if (menuscene::OxmBuild()) {
    // Pulses between 0.975 and 1.125. Each text is drawn twice, the darker copy 2 units right and
    // down on the lower layer, as a shadow.
    const float s = (cosf(m_fPulseTime / 0.2f) / 2.0f + 1.0f) * 0.15f + 0.9f;
    const EVec2 vScale(s, s);
    const EVec4 vFront(162.0f / 255.0f, 1.0f, 133.0f / 255.0f, 1.0f), vBack(4.0f / 255.0f, 126.0f / 255.0f, 90.0f / 255.0f, 1.0f);
    char szLine[256];
    snprintf(szLine, sizeof(szLine), "%s", szTitle ? szTitle : "");
    pFont->DisplayText2(320.0f, 400.0f, szLine, kFONTSTYLE_CENTERED, &vFront, nullptr, &vScale, 5);
    pFont->DisplayText2(322.0f, 402.0f, szLine, kFONTSTYLE_CENTERED, &vBack, nullptr, &vScale, 4);
    pFont->DisplayText2(320.0f, 440.0f, "Press /BBUTTON/ to exit demo.", kFONTSTYLE_CENTERED, &vFront, nullptr, &vScale, 5);
    pFont->DisplayText2(322.0f, 442.0f, "Press /BBUTTON/ to exit demo.", kFONTSTYLE_CENTERED, &vBack, nullptr, &vScale, 4);
    return;
  }
  const float fMin = ELanguageInfo::GetMainMenuHandlerMinScale();
  // Same pulse as the labels but wider, from fMin + 0.1 to fMin + 0.3, and again wrapped at its
  // middle value.
  const float s = (cosf(m_fPulseTime / 0.2f) * 0.5f + 1.0f) * 0.2f + fMin;
  EArray<EString> lines;
  pFont->WordWrap(szTitle ? szTitle : "", 480.0f, lines, fMin + 0.2f);
  drawLayeredText(lines, ELanguageInfo::GetMainMenuHandlerTitlePos().y, 255.0f, EVec2(s, s), false);
}

// Skip test for the idle movie, which polls the devices itself because it is called from within
// playback. Returning true means the movie was skipped.
bool EMenuControlHandler::RendererInputCallback() {
  if (!gGameApp) return false;
  gGameApp->UpdateInput(&gGameApp->m_Input, &gGameApp->m_DebugInput);
  uint8_t* pressed = gGameApp->m_Input.m_aButtonPressed;
  if (!pressed[kBUTTON_A] && !pressed[kBUTTON_START] && !pressed[kBUTTON_B]) return false;
  // The press that ends the movie is used up here, along with its buffered time. Otherwise the
  // scene would see the same press as a Jump and start the title or pick a door.
  pressed[kBUTTON_A] = pressed[kBUTTON_START] = pressed[kBUTTON_B] = 0;
  sm_fBufferedPressTime[0] = menuscene::kNEVER_PRESSED;
  gGameApp->m_bMovieSkipped = true;
  return true;
}

// ---- Credits ----

void EMenuControlHandler::SetRandomCreditTextColor(ECreditsText* pCredit) {
  if (!pCredit) return;
  int a = (int)(12.0f * g_RenderRand.frand());
  int b = (int)(12.0f * g_RenderRand.frand());
  // A draw of exactly 1 would give index 12, one past the last colour, hence the limit.
  if (a > 11) a = 11;
  if (b > 11) b = 11;
  // A repeated index falls back to colour 0: draws of 5 and 5 give 5 and 0. The two colours thus
  // differ unless both draws are 0.
  if (b == a) b = 0;
  pCredit->m_vFirstColor = m_aCreditColors[a] * (1.0f / 255.0f);
  pCredit->m_vSecondColor = m_aCreditColors[b] * (1.0f / 255.0f);
}

// Splits both texts at the credit's own scale, before CreditLayout's factor shrinks them, so the
// drawn lines come out narrower than the wrap width. The sum of lines is what CreditLayout chooses
// by. Without a font it is 0 and the arrays are left untouched.
int EMenuControlHandler::wrapCredit(const ECreditsText& credit, EArray<EString>& first, EArray<EString>& second) const {
  EFont* pFont = menuscene::Bagel();
  if (!pFont) return 0;
  pFont->WordWrap(menuscene::Str(credit.m_sFirst), credit.m_fWrapWidth, first, credit.m_vFirstScale.x);
  pFont->WordWrap(menuscene::Str(credit.m_sSecond), credit.m_fWrapWidth, second, credit.m_vSecondScale.x);
  return first.Num() + second.Num();
}

// Stores a new credit and returns its number of wrapped lines. The place in the array is the index
// SetTextOnPoly expects and also decides which texture it gets. Mind the parameter order: here the
// second text's scale and height come before the first's, the opposite of SetTextOnPoly, and the
// matching types let a mix-up compile.
int EMenuControlHandler::AddCreditTextToPoly(const char* szFirst, const char* szSecond, EVec2 vSecondScale,
                                             EVec2 vFirstScale, float fSecondLineHeight, float fFirstLineHeight,
                                             EMeshEntity* pEntity, float fWrapWidth, int iStyle) {
  ECreditsText credit;
  menuscene::CopyText(credit.m_sFirst, gGameApp ? gGameApp->LookupLocalizedString(szFirst) : szFirst, 254);
  credit.m_sSecond = szSecond ? szSecond : "";
  credit.m_vSecondScale = vSecondScale;
  credit.m_vFirstScale = vFirstScale;
  credit.m_fSecondLineHeight = fSecondLineHeight;
  credit.m_fFirstLineHeight = fFirstLineHeight;
  credit.m_pEntity = pEntity;
  // The slot is kept beside the pointer so that creditEntityAlive can later tell whether the
  // entity still exists. A credit without an entity gets 0xFFFF.
  credit.m_uEntitySlot = pEntity ? pEntity->GetEntityIndex() : 0xFFFF;
  credit.m_fWrapWidth = fWrapWidth;
  SetRandomCreditTextColor(&credit);
  if (iStyle != -1) credit.m_iStyle = iStyle;
  m_aCreditsText.AddData(credit);
  EArray<EString> first, second;
  return wrapCredit(credit, first, second);
}

// Replaces the texts, sizes and colours of an existing credit but keeps its entity and its
// texture. A null second text changes nothing and returns 0, and a style of -1 keeps the present
// one.
int EMenuControlHandler::SetTextOnPoly(const char* szFirst, const char* szSecond, int iIndex, EVec2 vFirstScale,
                                       float fFirstLineHeight, EVec2 vSecondScale, float fSecondLineHeight,
                                       float fWrapWidth, int iStyle) {
  // A negative index names no credit either.
  if (iIndex < 0 || iIndex >= m_aCreditsText.Num() || !szSecond) return 0;
  ECreditsText& credit = m_aCreditsText[iIndex];
  if (szFirst && strstr(szFirst, menuscene::kCOMPANY_NAME)) credit.m_sFirst = szFirst;
  else if (!szFirst || strlen(szFirst) < 3) credit.m_sFirst = " ";
  else menuscene::CopyText(credit.m_sFirst, gGameApp ? gGameApp->LookupLocalizedString(szFirst) : szFirst, 254);
  credit.m_sSecond = szSecond;
  credit.m_fWrapWidth = fWrapWidth;
  credit.m_vFirstScale = vFirstScale;
  credit.m_fFirstLineHeight = fFirstLineHeight;
  credit.m_vSecondScale = vSecondScale;
  credit.m_fSecondLineHeight = fSecondLineHeight;
  SetRandomCreditTextColor(&credit);
  if (iStyle != -1) credit.m_iStyle = iStyle;
  EArray<EString> first, second;
  return wrapCredit(credit, first, second);
}

// The line count sets the starting values, then the style overrides some of them. Styles 7 and 8
// leave fOffsetY alone, so two lines in style 7 give a factor of 0.9, an x offset of 5 and the y
// offset of 10 from the line count. A positive fOffsetY moves the text up, as the caller subtracts
// it.
void EMenuControlHandler::CreditLayout(int nLines, int iStyle, EVec2& vFactor, float& fOffsetX, float& fOffsetY) {
  vFactor = EVec2(0.7f, 0.7f);
  fOffsetY = 6.0f;
  fOffsetX = 0.0f;
  if (nLines == 2) {
    vFactor = EVec2(0.77f, 0.7f);
    fOffsetY = 10.0f;
  } else if (nLines == 3) {
    fOffsetY = 0.0f;
  } else if (nLines > 3) {
    vFactor = EVec2(0.8f, 0.8f);
    fOffsetY = 0.0f;
  }
  switch (iStyle) {
    case 1: vFactor = EVec2(0.77f, 0.7f); fOffsetY = 8.0f; break;
    case 3: vFactor = EVec2(0.85f, 0.85f); fOffsetY = 5.0f; break;
    case 4: vFactor = EVec2(0.7f, 0.7f); fOffsetX = 10.0f; fOffsetY = 7.0f; break;
    case 5: vFactor = EVec2(0.9f, 0.9f); fOffsetY = 13.0f; break;
    case 6: vFactor = EVec2(0.9f, 0.9f); fOffsetY = -10.0f; break;
    case 7: vFactor = EVec2(0.9f, 0.9f); fOffsetX = 5.0f; break;
    case 8: vFactor = EVec2(0.98f, 0.98f); fOffsetX = 5.0f; break;
    default: break;
  }
}

bool EMenuControlHandler::creditEntityAlive(const ECreditsText& credit) const {
  if (!credit.m_pEntity) return false;
  // The pointer is trusted only while its table slot still holds it.
  const int iSlot = credit.m_uEntitySlot;
  if (iSlot >= gEntities.GetNumSlots()) return false;
  const EEntityInfo& info = gEntities.GetInfo(iSlot);
  // The pointers are compared before the entity is touched, since a deleted entity's memory must
  // not be read. A slot reused by an entity at another address fails the comparison.
  if (info.IsFree() || info.ptr != (EEntity*)credit.m_pEntity) return false;
  return !credit.m_pEntity->IsDead();
}

// Draws each credit into its own texture and puts that texture on the credit's mesh. It changes
// the render state and the render target, and only the target is restored at the end.
void EMenuControlHandler::OffscreenRenderToTextures() {
  ERenderer* pRenderer = gGameApp ? gGameApp->m_pRenderer : nullptr;
  ESpriteManager* pSprites = gGameApp ? gGameApp->m_pSpriteManager : nullptr;
  EFont* pFont = menuscene::Bagel();
  if (!pRenderer || !pSprites || !pFont || m_aCreditsText.Num() == 0) return;
  ERenderState state;
  state.Reset();
  state.m_eBlendMode = kBLENDMODE_DECAL;
  state.m_eCullMode = kCULL_NONE;
  state.m_bZEnable = true;
  state.m_bZWriteEnable = true;
  state.m_bAlphaTestEnable = false;
  pRenderer->SetRenderState(&state);
  EGameTextureManager* pTextures = gGameApp->GetGameTextureManager();
  EGameTexture* pCreditsTexture = pTextures ? pTextures->FindTextureByName(kCREDITS_TEXTURE) : nullptr;
  const unsigned idReplaced = pCreditsTexture ? pCreditsTexture->m_id : 0;
  if (m_aCreditsText.Num() > m_aCreditTextures.Num() && !m_bCreditOverflowTraced) {
    m_bCreditOverflowTraced = true;
    g_ErrorManager.TraceMessagef(TT_Warning, "Main menu: %d credits for %d credit textures; the rest are not shown",
                                 m_aCreditsText.Num(), m_aCreditTextures.Num());
  }
  const EVec4 vBlack(0.0f, 0.0f, 0.0f, 1.0f);
  // Credit i belongs to texture i. A credit whose entity is gone is skipped but keeps its place,
  // so the others do not change textures.
  for (int i = 0; i < m_aCreditsText.Num() && i < m_aCreditTextures.Num(); ++i) {
    const ECreditsText& credit = m_aCreditsText[i];
    if (!creditEntityAlive(credit)) continue;
    // The text passes through the sprite manager, so it is emptied for each credit and drawn while
    // that credit's target is still set. Otherwise texts of different credits would mix in one
    // texture.
    pSprites->ResetFrame();
    pRenderer->SetRenderTarget(m_aCreditTextures[i], gGameApp->m_ahSquareDepth[1], kCUBEMAP_POSITIVE_X);
    pRenderer->ClearRenderTarget(EVec4(0.0f, 0.0f, 0.0f, 0.0f), true, true, true, 1.0f);
    EArray<EString> first, second;
    const int n = wrapCredit(credit, first, second);
    EVec2 vFactor;
    float fOffsetX = 0.0f, fOffsetY = 0.0f;
    CreditLayout(n, credit.m_iStyle, vFactor, fOffsetX, fOffsetY);
    const float fHeight =
        ((float)first.Num() * credit.m_fFirstLineHeight + (float)second.Num() * credit.m_fSecondLineHeight) * vFactor.y;
    // Centres the block on 280, less the offset. One line of height 40 and one of 30 in a style
    // without overrides give a factor of 0.7 and an offset of 10: the height is 49, y starts at
    // 280 - (24.5 + 10) = 245.5, and the second text starts at 280.5. The gap between the texts is
    // not part of fHeight.
    float y = 280.0f - (fHeight / 2.0f + fOffsetY);
    const float x = 323.0f + fOffsetX;
    const EVec2 vFirstScale = credit.m_vFirstScale * vFactor, vSecondScale = credit.m_vSecondScale * vFactor;
    for (int l = 0; l < first.Num(); ++l, y += credit.m_fFirstLineHeight * vFactor.y)
      pFont->DisplayText2(x, y, menuscene::Str(first[l]), 9, &credit.m_vFirstColor, nullptr, &vFirstScale, 5);
    y += 10.0f * vFactor.y;
    for (int l = 0; l < second.Num(); ++l, y += credit.m_fSecondLineHeight * vFactor.y)
      pFont->DisplayText2(x, y, menuscene::Str(second[l]), 9, &credit.m_vSecondColor, &vBlack, &vSecondScale, 5);
    pSprites->PreprocessAll();
    pSprites->DrawAll(nullptr, nullptr);
    EGameTexture* pCredit = pTextures ? pTextures->FindTextureByHandle(m_aCreditTextures[i]) : nullptr;
    if (pCredit && credit.m_pEntity->GetMesh()) credit.m_pEntity->GetMesh()->SetBaseTexture(pCredit->m_id, idReplaced, false);
  }
  // The last credit's sprites are dropped before the normal target returns, so they are not drawn
  // into the picture as well.
  pSprites->ResetFrame();
  pRenderer->RestoreRenderTarget();
}
