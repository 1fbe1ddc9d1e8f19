#include "Game/UIIngameMenu/IngameCreditsInterface.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "DirectX/SDLInput.h"
#include "Game/AppInput.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppText.h"
#include "Game/FrameClock.h"
#include "Game/ScreenOverlays.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace {

EGameTextureManager* CreditsTextures() { return AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr; }

void CreditsFade(const EVec4& vFrom, const EVec4& vTo, float fSeconds) {
  if (AppManagers() && AppManagers()->m_pScreenFade)
    AppManagers()->m_pScreenFade->InitScreenFade(vFrom, "", vTo, "", fSeconds, true, 99);
}

// The department headings of the staff block, in roll order.
const char* const kDEPARTMENTS[28] = {
    "/GLZD264TO/", "/GLZD265TO/", "/GLZD266TO/", "/GLZD267TO/", "/GLZD268TO/", "/GLZD269TO/", "/GLZD270TO/",
    "/GLPC068TO/", "/GLZD572TO/", "/GLZD271TO/", "/GLZD272TO/", "/GLZD274TO/", "/GLZD275TO/", "/GLZD385TO/",
    "/GLZD273TO/", "/GLZD276TO/", "/GLZD370TO/", "/GLZD277TO/", "/GLZD278TO/", "/GLZD581TO/", "/GLZD279TO/",
    "/GLZD564TO/", "/GLZD599TO/", "/GLZD282TO/", "/GLZD283TO/", "/GLZD284TO/", "/GLZD386TO/", "/GLZD387TO/"};

// The cast: the parts of the sample and who plays them, the sample's levels,
// the tools that make its data and the libraries it runs on. French takes
// the first 35 rows, German the first 36.
const char* const kCAST[49][2] = {
    {"The sample room", "CAKC\nthe talking sign, the ledge and its gem"},
    {"The course", "CACO\nthe ladder, the tightrope, the trapeze and the rail"},
    {"The powers' room", "CAPO\nthe thought bubble and the psi blast's target"},
    {"The ball and boat hall", "CAWB\nthe ball and the canoe"},
    {"The on-foot hall", "CAFT\nthe mover, the hang and the bounce"},
    {"The bunkhouse", "CABU\nthe bunks that hold the profiles"},
    {"The main-menu scene", "STMU\nthe title and its doors"},
    {"Pictures and font grids", "mkart\ntools/mkart"},
    {"Fonts", "mktwf\ntools/mktwf"},
    {"Textures", "mkdds\ntools/mkdds"},
    {"Level scenes", "mkplb\ntools/mkplb"},
    {"Packages", "mkpkg\ntools/mkpkg"},
    {"String tables", "mklub\ntools/mklub"},
    {"Script packs", "mklpf\ntools/mklpf"},
    {"Pixel shaders", "mkfpo\ntools/mkfpo"},
    {"Animations", "mkjan\ntools/mkjan"},
    {"Skeletons", "mkskeleton\ntools/mkskeleton"},
    {"Blend animations", "mkpba\ntools/mkpba"},
    {"Event tracks", "mkeve\ntools/mkeve"},
    {"Sound banks", "mkriff\ntools/mkriff"},
    {"Generated sounds", "mktones\ntools/mktones"},
    {"The movies' sound", "mkzoe\ntools/mkzoe"},
    {"Mesh packs", "mkmpf\ntools/mkmpf"},
    {"Model fragments", "mkmodelfrag\ntools/mkmodelfrag"},
    {"Collision", "mkcollision\ntools/mkcollision"},
    {"Navigation", "mknav\ntools/mknav"},
    {"Camera paths", "mkcampath\ntools/mkcampath"},
    {"Trigger volumes", "triggerwriter\ntools/triggerwriter"},
    {"Lights", "lightwriter\ntools/lightwriter"},
    {"Particle files", "mkppf\ntools/mkppf"},
    {"Animation packs", "mkapf\ntools/mkapf"},
    {"The script debugger", "qdbg\ntools/qdbg"},
    {"The gameplay log", "gpllisten\ntools/gpllisten"},
    {"The sound check", "alprobe\ntools/alprobe"},
    {"The window and the keys", "SDL 1.2"},
    {"The sound output", "OpenAL Soft"},
    {"The music files", "libvorbisfile"},
    {"The shaders", "MojoShader"},
    {"The drawing", "Mesa"},
    {"The game", "Quillomar's engine, in C++17"},
    {"The level scripts", "Quillomar's own script interpreter"},
    {"The sound", "Quillomar's own audio runtime"},
    {"The movies", "Quillomar's own video codec"},
    {"The tests", "GoogleTest, under the address and behaviour sanitizers"},
    {"The fuzzing", "libFuzzer, one harness for every reader of outside bytes"},
    {"The benchmarks", "Google Benchmark"},
    {"The recorded plays", "The game's own recorder"},
    {"The build", "CMake and Ninja"},
    {"The player", "You"},
};

// The staff: one names block for each department heading, in roll order.
const char* const kDEPARTMENT_NAMES[28] = {
    "The lead\nThe helpers of every round",
    "Seven sample levels\nTheir descriptions and scripts",
    "The game in C++17\nThe levels in scripts",
    "Renderer, sprites and fonts\nPhysics and collision\nScript interpreter\nAudio runtime\nVideo codec",
    ("mkart, mkplb, mkpkg and mklub\nmktwf, mkdds, mkfpo and mklpf\nmkjan, mkskeleton, mkpba and mkeve\n"
     "mkriff, mktones and mkzoe\nqdbg and gpllisten"),
    "tools/mkart/mkart.py",
    "The stand-in player\nThe talking sign",
    "This roll",
    "CAKC, the sample room\nCACO, the course\nCAPO, the powers' room\nCAWB, the ball and boat hall\n"
    "CAFT, the on-foot hall\nCABU, the bunkhouse\nSTMU, the main-menu scene",
    "Drawn by mkart\nMipmapped by mkdds",
    "mkjan and mkskeleton\nmkpba's blend tracks",
    "Particles and trails\nThe psi blast",
    "The thought bubble\nThe journal\nThe HUD",
    "mkzoe's movie sound",
    "The string tables of data/sample/Localization",
    "OpenAL Soft\nlibvorbisfile",
    "mktones",
    "The subtitles, until the sample has voices",
    "CMake and Ninja",
    "GoogleTest\nAddressSanitizer and UndefinedBehaviorSanitizer",
    "The recorded plays of every hall\nThe libFuzzer harnesses",
    "English",
    "scripts/test.sh\nXvfb and Mesa's software OpenGL",
    "SDL 1.2\nMojoShader\nMesa",
    "git",
    "Debian",
    "Everyone who plays the sample",
    "Everyone's families"};

// The libraries the game stands on, with what each does for it.
const char* const kOUTSIDE_HELP[7][2] = {
    {"Window and keys", "SDL 1.2"},       {"Sound output", "OpenAL Soft"},
    {"Music files", "libvorbisfile"},     {"Shaders", "MojoShader"},
    {"OpenGL", "Mesa"},                   {"Tests", "GoogleTest"},
    {"Benchmarks", "Google Benchmark"}};

// Long blocks for the thanks and for what the game is made with.
const char* const kTOOLS_BLOCK =
    "mkart\nmktwf\nmkdds\nmkplb\nmkpkg\nmklub\nmklpf\nmkfpo\nmkjan\nmkskeleton\nmkpba\nmkeve\nmkriff\n"
    "mktones\nmkzoe\nmkmpf\nmkmodelfrag\nmkcollision";
const char* const kLEVELS_BLOCK =
    "CAKC, the sample room\nCACO, the course\nCAPO, the powers' room\nCAWB, the ball and boat hall\n"
    "CAFT, the on-foot hall\nCABU, the bunkhouse\nSTMU, the main-menu scene";
const char* const kMADE_WITH[7] = {
    kTOOLS_BLOCK,
    "mknav\nmkcampath\ntriggerwriter\nlightwriter\nmkppf\nmkapf\nqdbg\ngpllisten\nalprobe",
    "SDL 1.2\nOpenAL Soft\nlibvorbisfile\nMojoShader\nMesa",
    "C++17\nclang\nCMake\nNinja",
    "GoogleTest\nGoogle Benchmark\nlibFuzzer",
    ("The sample's props\nBeacon\nCrate\nExit signs\nFlames\nFloor switch\nGem\nLantern\nMover\nSign\nTrampoline\n"
     "Woodpile\nTelekinesis claw\nParticle emitter\nPsi blast"),
    ("The engine's parts\nRenderer and shaders\nSprites and fonts\nModels and skeletons\nAnimation and blend shapes\n"
     "Physics and collision\nNavigation\nCameras and camera paths\nScript interpreter and host\nDebug server\n"
     "Audio runtime and sound banks\nVideo codec and movies\nMenus and widgets\nJournal and HUD\n"
     "Dialogue and say-lines\nThought bubble and powers\nSaved games and profiles\nRecorded plays\n"
     "Python 3 and PIL\nXvfb, xdotool and git")};

const char* const kPICTURES[13] = {"BB", "NI", "MI", "SA", "LL", "LO", "AS", "MM", "TH", "WW", "BV", "MC", "CA"};

}  // namespace

EIngameCreditsInterface::AsyncTextureLoad::AsyncTextureLoad(const char* szPath) : m_id(0) {
  if (EGameTextureManager* p = CreditsTextures()) m_id = p->AddTexture(szPath, 8, nullptr);
}

EIngameCreditsInterface::AsyncTextureLoad::~AsyncTextureLoad() {
  if (m_id)
    if (EGameTextureManager* p = CreditsTextures()) p->DeleteTexture(m_id, true);
}

EIngameCreditsInterface::EIngameCreditsInterface()
    : m_bAssetsPending(false),
      m_fScrollSpeed(0.0f),
      m_bShowing(false),
      m_aHeadings(kMEMTYPE_UI),
      m_aNames(kMEMTYPE_UI),
      m_fScrollY(480.0f),
      m_bDone(true),
      m_bEnding(false),
      m_bKeepBlack(false),
      m_aPictures(kMEMTYPE_UI),
      m_iSpareCounter(0),
      m_uCreditsCue(0),
      m_fEndTimer(0.0f),
      m_fStartDelay(0.0f),
      m_iPictureCounter(0),
      m_bSoundsStopped(false) {}

EIngameCreditsInterface::~EIngameCreditsInterface() {
  m_aHeadings.Empty();
  m_aNames.Empty();
  m_aPictures.Empty();
}

void EIngameCreditsInterface::AddCredits(const char* szHeading, const char* szNames) {
  const char* szH = szHeading && *szHeading ? szHeading : " ";
  const char* szN = szNames && *szNames ? szNames : " ";
  if (szH[0] == '/' && AppText()) szH = AppText()->LookupLocalizedString(szH);
  m_aHeadings.AddData(EString(szH));
  m_aNames.AddData(EString(szN));
}

void EIngameCreditsInterface::_AddPortCredits() {
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  AddCredits("The Unix port", "SDL 1.2, OpenAL Soft and Mesa");
  static const char* const kPORT[6][2] = {{"Window", "SDL 1.2"},          {"Sound", "OpenAL Soft"},
                                          {"Drawing", "Mesa"},            {"Shaders", "MojoShader"},
                                          {"Music", "libvorbisfile"},     {"Tests", "Xvfb"}};
  for (const auto& row : kPORT) AddCredits(row[0], row[1]);
}

void EIngameCreditsInterface::Init(bool bEnding) {
  m_bEnding = bEnding;
  m_bShowing = true;
  CreditsFade(EVec4(1.0f, 1.0f, 1.0f, 0.0f), EVec4(0.0f, 0.0f, 0.0f, 1.0f), bEnding ? 0.01f : 1.0f);
  m_fScrollY = 480.0f;
  m_bDone = false;
  ESoundManager* pSound = AppManagers() ? AppManagers()->m_pSoundManager : nullptr;
  m_uCreditsCue = 0;
  if (bEnding && pSound) {
    pSound->StopAll();
    m_bSoundsStopped = true;
    m_uCreditsCue = pSound->GetSoundCue("CreditsLoop");
    pSound->PlaySoundCue(m_uCreditsCue, 0, false);
  }
  if (AppInput()) AppInput()->KillRumble();
  m_iPictureCounter = 0;
  m_fScrollSpeed = 0.0f;
  m_fEndTimer = 0.0f;

  // Opening.
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  AddCredits("/GLZD388TO/", " ");
  // Cast, by language.
  const int language = AppLevel() ? (int)AppLevel()->GetLanguage() : 0;
  const int cast = language == 0 ? 49 : language == 1 ? 35 : language == 2 ? 36 : 0;
  for (int i = 0; i < cast; ++i) AddCredits(kCAST[i][0], kCAST[i][1]);
  // Staff.
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  AddCredits("/GLZD577TO/", " ");
  for (int i = 0; i < 28; ++i) AddCredits(kDEPARTMENTS[i], kDEPARTMENT_NAMES[i]);
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  AddCredits("Outside Help", " ");
  for (const auto& row : kOUTSIDE_HELP) AddCredits(row[0], row[1]);
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  AddCredits("Special Thanks", kLEVELS_BLOCK);
  AddCredits(" ", "Everyone who made a level\nEveryone who found a fault\nEveryone who wrote a test\n"
                  "Everyone who drew a picture");
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  AddCredits("/GLZD590TO/", " ");
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  AddCredits("/GLZD569TO/", kMADE_WITH[0]);
  for (int i = 1; i < 7; ++i) AddCredits(" ", kMADE_WITH[i]);
  for (int i = 0; i < 3; ++i) AddCredits(" ", " ");
  // The merchandise notice.
  static const char* const kNOTICE[3] = {"More levels are made with the same tools", "Tous les niveaux sont faits avec ces outils",
                                         "Alle Level sind mit diesen Werkzeugen gemacht"};
  if (language >= 0 && language <= 2) AddCredits(kNOTICE[language], " ");
  // Closing.
  AddCredits("/GLZD571TO/", "Quillomar\nThe sample game");
  AddCredits(" ", "Written from its own design.");
  AddCredits(" ", "Runs on Debian's free libraries.");

  m_iSpareCounter = 0;
  if (bEnding) {
    if (AppRenderState()) AppRenderState()->m_bCopyFrameBuffer = true;
    m_bShowing = false;
    m_bKeepBlack = true;
    m_bAssetsPending = true;
  }
  m_fStartDelay = 0.0f;
}

void EIngameCreditsInterface::SetupAssets() {
  if (!m_bAssetsPending || !AppLevel()) return;
  m_bShowing = true;
  m_bAssetsPending = false;
  if (EGameTextureManager* p = CreditsTextures()) p->PurgeTextures(true);
  AppLevel()->OverrideIngameLoading(true);
  for (const char* sz : kPICTURES) {
    char szPath[256];
    snprintf(szPath, sizeof(szPath), "workresource\\textures\\EndCredits\\%s_endcredits.dds", sz);
    m_aPictures.AddData(AsyncTextureLoad(szPath));
  }
  m_aPictures.AddData(AsyncTextureLoad("workresource\\textures\\EndCredits\\TeamPicture.dds"));
  m_iPictureCounter = 0;
  for (int i = 0; i < m_aPictures.Num() && i < 5; ++i) m_aPictures[i].Load();
  AppLevel()->OverrideIngameLoading(false);
}

void EIngameCreditsInterface::HandleControls(Input& in) {
  if (in.m_aButtonPressed[kBUTTON_B]) {
    EndCredits();
    in.m_aButtonPressed[kBUTTON_B] = 0;
  }
  const int stick = in.m_nMoveY;
  float f = 1.0f;
  const bool bStick = fabs((double)stick) > 10.0;
  if (bStick) f = (float)stick / 100.0f * 8.0f;
  if (!in.m_aButtonDown[kBUTTON_A]) {
    m_fScrollSpeed = (AppClock() ? AppClock()->GetRealDeltaTime() : 0.0f) * 55.0f * f;
  } else {
    m_fScrollSpeed = 0.0f;
    if (bStick) m_fScrollSpeed = (float)stick / 100.0f * 10.0f;
  }
  if (m_fEndTimer > 0.0f) m_fScrollSpeed = 0.0f;
}

void EIngameCreditsInterface::Render() {
  if (!m_bShowing || !AppManagers()) return;
  if (AppManagers()->m_pScreenFade && AppManagers()->m_pScreenFade->GetCurrentState().m_fProgress < 1.0f) return;
  m_fStartDelay -= AppClock()->GetRealDeltaTimeMS();
  if (m_fStartDelay < 0.0f) m_fStartDelay = 0.0f;
  if (m_fStartDelay > 0.0f) return;
  EFont* pFont = AppText()->GetFont(1);
  unsigned w = 640, h = 480;
  if (g_pCurrentRenderer) g_pCurrentRenderer->GetRenderTargetDimensions(w, h);
  if (!m_bDone) m_fScrollY -= m_fScrollSpeed;
  if (m_fScrollY > (float)h) m_fScrollY = (float)h;

  const EVec2 vScale(0.7f, 0.7f);
  const EVec4 vHeading(140.0f / 255.0f, 88.0f / 255.0f, 14.0f / 255.0f, 1.0f), vNames(1.0f, 1.0f, 1.0f, 1.0f);
  float y = m_fScrollY;
  int iLinesSincePicture = 0, iPicture = 0;
  const bool bPictures = m_bEnding && m_aPictures.Num() > 0;
  const int iLastPicture = m_aPictures.Num() - 1;
  ESpriteManager* pSprites = AppManagers()->m_pSpriteManager;
  EGameTextureManager* pTextures = CreditsTextures();
  auto picture = [&](int i) {
    if (y < -480.0f || y > 480.0f || !pSprites || !pTextures) return;
    const uint32_t hPicture = pTextures->GetTextureHandle(m_aPictures[i].GetDataID());
    if (hPicture) pSprites->AddSprite(hPicture, 0.0f, y, 100, cg_TexFrameFlipY);
  };
  const int n = m_aHeadings.Num();
  for (int i = 0; i < n; ++i) {
    if (pFont) {
      EArray<EString> heading(kMEMTYPE_UI), names(kMEMTYPE_UI);
      pFont->WordWrap(*m_aHeadings[i], 350.0f, heading, 0.7f);
      pFont->WordWrap(*m_aNames[i], 500.0f, names, 0.7f);
      for (int pass = 0; pass < 2; ++pass) {
        EArray<EString>& lines = pass ? names : heading;
        for (int j = 0; j < lines.Num(); ++j) {
          if (y > 0.0f && y < 500.0f)
            pFont->DisplayText2(320.0f, y, *lines[j], kFONTSTYLE_CENTERED, pass ? &vNames : &vHeading, nullptr,
                                &vScale, 100);
          y += 30.0f;
          ++iLinesSincePicture;
        }
      }
    }
    y += 20.0f;
    if (bPictures && iLinesSincePicture > 21 && iPicture < iLastPicture) {
      iLinesSincePicture = 0;
      picture(iPicture);
      y += 480.0f + 50.0f;
      ++iPicture;
    }
    if (i != n - 1) continue;
    if (bPictures && iPicture == iLastPicture) {
      iLinesSincePicture = 0;
      picture(iPicture);
      if (y <= 5.0f) {
        m_fEndTimer += AppClock()->GetSimDeltaTimeMS();
        if (m_fEndTimer / 4500.0f > 1.0f) {
          AppLevel()->m_bEndCreditsRequest = true;
          return;
        }
      }
    } else if (y <= 0.0f) {
      // The rows have run out: also an ending roll whose pictures were not
      // all placed ends here, as its closing picture would have ended it.
      if (bPictures)
        AppLevel()->m_bEndCreditsRequest = true;
      else
        EndCredits();
      return;
    }
  }
}

void EIngameCreditsInterface::EndCredits() {
  if (m_bEnding) {
    m_aPictures.Empty();
    if (AppLevel()) AppLevel()->ReturnToStartMenu();
  }
  if (!m_bKeepBlack) CreditsFade(EVec4(0.0f, 0.0f, 0.0f, 1.0f), EVec4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
  m_aHeadings.Empty();
  m_aNames.Empty();
  m_bShowing = false;
  m_bDone = true;
  if (m_uCreditsCue) {
    if (ESoundManager* p = AppManagers() ? AppManagers()->m_pSoundManager : nullptr)
      p->StopSoundCue(m_uCreditsCue, 0, 0);
    m_uCreditsCue = 0;
  }
  m_fEndTimer = 0.0f;
  m_fStartDelay = 0.0f;
}

void EIngameCreditsInterface::UnloadLevel() {
  m_bKeepBlack = false;
  if (EGameTextureManager* p = CreditsTextures()) p->PurgeTextures(true);
  m_bSoundsStopped = false;
}
