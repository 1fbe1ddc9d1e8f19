/*
 * Runs the control mode of the thought bubble, a menu of two radial wheels, one for psi powers and
 * one for carried items. InitializeInventory has to create the wheels and icons first; Activate
 * then fills and sorts them, and for a full opening also stops the world and moves the camera.
 * HandleControls_Internal turns stick and pad input into a highlight each frame and steps the
 * state from opening through open, charging and closing to closed, where control goes back to the
 * mode named in Activate. If ActivatePsiPower was called beforehand, the opening is a quick one
 * that fires that power without wheel input. Permissions, cooldowns and quick picks are static, so
 * they outlive a single opening, while Deactivate undoes the changes to camera, speed, sound and
 * look target.
 */
#include "Game/BubbleControlHandler.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Game/BubbleLayout.h"
#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/PersistentHUD.h"
#include "Game/UIMessageBox.h"
#include "ScriptVM/ScriptMessage.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Random.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/Physics.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/TextureManager.h"

namespace BubbleHandlerDetail {

// Indexed by power number, like the tables below. The strings are also file name parts and script
// message arguments: entry 3 loads PsiPowers\firestarting.tga and PsiPowers\firestarting_LIT.tga,
// so rewording one breaks its textures and what the level script receives.
const char* const kPowerNames[kPSI_NUM] = {"levitation",   "telekinesis", "invisibility", "firestarting",
                                           "clairvoyance", "confusion",   "shield",       "marksmanship"};
// Entry i belongs to the same power as kPowerNames[i]. The numbers inside the tokens do not rise
// with the index, so a new token has to be placed by power and not by its number.
const char* const kDisplayNames[kPSI_NUM] = {"/GLZD260TO/", "/GLZD255TO/", "/GLZD258TO/", "/GLZD256TO/",
                                             "/GLZD259TO/", "/GLZD262TO/", "/GLZD257TO/", "/GLZD261TO/"};
// InitializeInventory puts these into the HUD texture path, and PickRandomPower prints them in its
// trace message.
const char* const kIconNames[kPSI_NUM] = {"Quick_LevitationBIG",   "Quick_TelekinesisBIG", "Quick_invisibilityBIG",
                                          "Quick_FirestartingBIG", "Quick_ClairvoyanceBIG", "Quick_ConfusionBIG",
                                          "Quick_ShieldBIG",       "Quick_PsiBlastBIG"};
// A 1 makes InitializeInventory load a LearnersPermit texture for the power. That is the case for
// levitation and marksmanship, the same two powers TrainerInRealWorld limits by level; the other
// trainer icons stay 0.
const uint8_t kNeedsTrainer[kPSI_NUM] = {1, 0, 0, 0, 0, 0, 0, 1};
const uint8_t kStorage[kPSI_NUM] = {1, 0, 0, 1, 0, 1, 1, 0};

// Process-wide: they survive levels.
uint8_t s_aNeedsTarget[kPSI_NUM] = {0, 0, 0, 1, 0, 0, 0, 0};
uint8_t s_aQuickNeedsBubble[kPSI_NUM] = {0, 1, 0, 1, 1, 0, 1, 0};
// Starts with everything allowed; DenyPower clears an entry and AllowPower sets it. It knows
// nothing of levels or trainers: IsPowerAllowed adds that test.
uint8_t s_aAllowed[kPSI_NUM] = {1, 1, 1, 1, 1, 1, 1, 1};
// A 1 means the power was granted through a trainer and works in certain levels only, see
// TrainerInRealWorld.
uint8_t s_aTrainerActive[kPSI_NUM] = {0, 0, 0, 0, 0, 0, 0, 0};
uint8_t s_aCoolingDown[kPSI_NUM] = {0, 0, 0, 0, 0, 0, 0, 0};

// Guards the power tables, which have exactly kPSI_NUM entries. An index outside them makes the
// lookups answer false or null and the setters do nothing.
bool ValidPower(int iPower) { return iPower >= 0 && iPower < kPSI_NUM; }

// The Input buttons of the bubble.
const int kBUTTON_JUMP = 0;
const int kBUTTON_CANCEL = 1;
const int kBUTTON_USE = 4;
const int kBUTTON_TRIGGER = 7;
const int kBUTTON_MENU = 10;
// Pad positions are hundredths of a degree clockwise from up, so 27000 is left and 9000 is right;
// -1 is a centred pad. GetStickAngle uses the same scale.
const int kPAD_LEFT = 27000;
const int kPAD_RIGHT = 9000;

// The player's animations while the bubble is open.
const char* const kIdleBase = "workresource\\anims\\DivuRoz\\standReady";

// The wheels' textures, in the order of the handler's texture slots.
const char* const kTextureFiles[] = {
    "Textures/icons/LtriggerArrow_PC_01.tga",
    "Textures/icons/RtriggerArrow_PC_01.tga",
    "Workresource\\Textures\\icons\\ui_icons\\UI_Dpad_LEFT.tga",
    "Workresource\\Textures\\icons\\ui_icons\\UI_Dpad_RIGHT.tga",
    "Textures/icons/Bubble/EmptySlot.tga",
    "Textures/icons/Bubble/Bracket.tga",
    "Textures/bubble.tga",
    "textures/fxtextures/fog shapes/fog_shapes_bubble_01.atx",
    "Textures/icons/Bubble/BackpackInv.tga",
    "Textures/icons/Bubble/BackpackInv_EmptySlot.tga",
    "Textures/icons/Bubble/Clairvoyanceable_Eye.tga",
    "Textures/icons/Bubble/Clairvoyanceable_Burst.tga",
    "Textures/icons/InventoryArrow.tga",
};

// The comparison is case-sensitive and looks at the prefix alone. Without a game or a level name
// it answers false, which callers take as being in some other level.
bool LevelBeginsWith(const char* szPrefix) {
  const char* szLevel = gGameApp ? gGameApp->GetCurrentLevelName() : nullptr;
  return szLevel && strncmp(szLevel, szPrefix, strlen(szPrefix)) == 0;
}

// The result starts at 0, so a null object reads like a flag that is off and callers need no null
// test of their own.
int ScriptInt(EScriptObject* pObject, const char* szPath) {
  int i = 0;
  if (pObject) pObject->GetTableValue(szPath, i);
  return i;
}

const char* ScriptText(EScriptObject* pObject, const char* szPath) {
  const char* sz = nullptr;
  if (pObject && pObject->GetTableValue(szPath, sz)) return sz;
  return nullptr;
}

}  // namespace BubbleHandlerDetail

using namespace BubbleHandlerDetail;

// The first number of a pair is the input button, the second the power on it. The array is static,
// so a pick made in one opening is still there in the next; DenyPower, SetConfused and
// ResetInventorySelection rewrite it.
SQuickPickSlot EBubbleControlHandler::sm_aQuickPicks[kQUICKPICK_NUM] = {{2, kPSI_TELEKINESIS},
                                                                        {5, kPSI_LEVITATION},
                                                                        {7, kPSI_NONE}};

// ---- Life ----

EBubbleControlHandler::EBubbleControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {
  // SlowGameSpeed sets the game speed to 0 while the bubble is open. This mode must still get its
  // frames then, or no input could close the bubble and start the world again.
  m_bRunWhenTimeStopped = true;
  EGameTextureManager* pTextures = pGameApp ? pGameApp->GetGameTextureManager() : nullptr;
  if (pTextures) {
    // The texture slot equals the index in kTextureFiles, so that list needs at least
    // kNUM_TEXTURES entries in the order of the slots.
    for (int i = 0; i < kNUM_TEXTURES; ++i) m_aTextures[i] = pTextures->AddTexture(kTextureFiles[i], 1, nullptr);
  }
  InitBackgroundCloud();
}

EBubbleControlHandler::~EBubbleControlHandler() {
  delete m_pPowerLayout;
  delete m_pInvLayout;
  delete[] m_pQuickPowerIcons;
  delete[] m_pPowerIcons;
  delete[] m_pPowerLitIcons;
  delete[] m_pTrainerIcons;
}

// The entities belong to the game and can die while this mode still points at them, so dead ones
// are dropped here. In the item list the slot is set to null through the reference GetNext
// returns, not removed: a position in the list is a place on a wheel, and removal would shift the
// later items and make m_nCount wrong.
void EBubbleControlHandler::CleanupReferences() {
  EControlHandler::CleanupReferences();
  if (m_pSourceEntity && m_pSourceEntity->IsDead()) m_pSourceEntity = nullptr;
  if (m_pFireTarget && m_pFireTarget->IsDead()) m_pFireTarget = nullptr;
  if (m_pLookTarget && m_pLookTarget->IsDead()) m_pLookTarget = nullptr;
  if (m_pInvLayout) {
    for (POSITION pos = m_pInvLayout->m_Entities.GetHeadPosition(); pos;) {
      EMeshEntity*& pItem = m_pInvLayout->m_Entities.GetNext(pos);
      if (pItem && pItem->IsDead()) pItem = nullptr;
    }
  }
}

void EBubbleControlHandler::LevelInit() { EControlHandler::LevelInit(); }

// The pointers are nulled after the delete, so the destructor can follow without freeing twice,
// and a later InitializeInventory builds everything anew because it allocates where it finds null.
void EBubbleControlHandler::Shutdown() {
  delete m_pPowerLayout;
  m_pPowerLayout = nullptr;
  delete m_pInvLayout;
  m_pInvLayout = nullptr;
  delete[] m_pQuickPowerIcons;
  delete[] m_pPowerIcons;
  delete[] m_pPowerLitIcons;
  delete[] m_pTrainerIcons;
  m_pQuickPowerIcons = m_pPowerIcons = m_pPowerLitIcons = m_pTrainerIcons = nullptr;
  DeleteTextures();
}

// The ids are zeroed even without a texture manager, so a second call finds nothing left to
// delete.
void EBubbleControlHandler::DeleteTextures() {
  EGameTextureManager* pTextures = m_pGameApp ? m_pGameApp->GetGameTextureManager() : nullptr;
  for (unsigned& id : m_aTextures) {
    if (id && pTextures) pTextures->DeleteTexture(id, true);
    id = 0;
  }
}

// ---- Helpers ----

EScriptObject* EBubbleControlHandler::PlayerScript() const {
  EPlayerEntity* pPlayer = Player();
  return pPlayer ? pPlayer->GetScriptObject() : nullptr;
}

// Null while the script machine is missing or not yet initialised, so callers test the result
// before sending messages.
EScriptObject* EBubbleControlHandler::LevelScript() const {
  EScriptVM* pVM = m_pGameApp ? m_pGameApp->GetScriptVM() : nullptr;
  return pVM && pVM->IsInitialised() ? pVM->GetLevelScriptObject() : nullptr;
}

void EBubbleControlHandler::PlayCue(const char* szCue) {
  ESoundManager* pSound = m_pGameApp ? m_pGameApp->m_pSoundManager : nullptr;
  if (pSound) pSound->PlaySoundCue(pSound->GetSoundCue(szCue), 0, false);
}

void EBubbleControlHandler::StopCue(const char* szCue) {
  ESoundManager* pSound = m_pGameApp ? m_pGameApp->m_pSoundManager : nullptr;
  if (pSound) pSound->StopSoundCue(pSound->GetSoundCue(szCue), 0, 0);
}

// A mode other than powers gives the inventory layout. The result is null before
// InitializeInventory has created the layouts.
EBubbleLayout* EBubbleControlHandler::ModeLayout(int eMode) const {
  return eMode == kBUBBLEMODE_POWERS ? static_cast<EBubbleLayout*>(m_pPowerLayout)
                                     : static_cast<EBubbleLayout*>(m_pInvLayout);
}

void EBubbleControlHandler::GiveBubbleAction(int iAction) {
  EPlayerEntity* pPlayer = Player();
  if (EThoughtBubbleEntity* pBubble = pPlayer ? pPlayer->GetBubble() : nullptr)
    pBubble->SetNewActionEx(iAction, nullptr, true, nullptr);
}

void EBubbleControlHandler::StartBubbleDimming() {
  EPlayerEntity* pPlayer = Player();
  if (EThoughtBubbleEntity* pBubble = pPlayer ? pPlayer->GetBubble() : nullptr) pBubble->StartDimming();
}

void EBubbleControlHandler::HideBubble() {
  EPlayerEntity* pPlayer = Player();
  if (EThoughtBubbleEntity* pBubble = pPlayer ? pPlayer->GetBubble() : nullptr) pBubble->SetVisible(false);
}

// Scales the raw axes by 0.01 and flips y so that up is positive. With m_bUseLeftStick the move
// stick wins as soon as it leaves its exact centre; while it rests, the look stick still counts.
void EBubbleControlHandler::PickStick(const Input& in, float& x, float& y) const {
  x = in.m_nLookX * 0.01f;
  y = -in.m_nLookY * 0.01f;
  if (m_bUseLeftStick) {
    const float lx = in.m_nMoveX * 0.01f, ly = -in.m_nMoveY * 0.01f;
    if (sqrtf(lx * lx + ly * ly) >= 0.00001f) {
      x = lx;
      y = ly;
    }
  }
}

// Returns hundredths of a degree clockwise from up, or -1 while the stick is within 0.7 of its
// centre. Right (1, 0) gives 0 - 90 = -90, then 270, then 360 - 270 = 90, so 9000. Straight up
// gives 36000 and not 0, which SpokeOfAngle folds back to spoke 0.
int EBubbleControlHandler::GetStickAngle(const Input& in) const {
  float x, y;
  PickStick(in, x, y);
  if (sqrtf(x * x + y * y) <= 0.7f) return -1;
  float a = ArcTan(y, x) - 90.0f;
  if (a < 0.0f) a += 360.0f;
  a = 360.0f - a;
  return (int)(a > 0.0f ? a + 0.5f : a - 0.5f) * 100;
}

namespace {

// Real milliseconds within which the two keys of a diagonal count as pressed
// (or let go) together.
const float kKEY_CHORD_MS = 100.0f;

// Eight spokes of 45 degrees, each centred on its direction, hence the half spoke of 2250 added
// first: 2200 is still spoke 0, 2300 is spoke 1, and 36000 gives 38250 / 4500 = 8, which wraps to
// 0. The angle must not be negative: -1 would also come out as spoke 0, so WheelAngle rules out
// rest beforehand.
int SpokeOfAngle(int iAngle) { return ((iAngle + 2250) / 4500) % 8; }

// Adding 8 keeps the difference positive before the modulo, so the ring closes: spokes 0 and 7
// give 1, 7 and 0 give 7, and both count as neighbours. Two angles on the same spoke give 0 and do
// not.
bool NeighbouringSpokes(int iAngleA, int iAngleB) {
  const int d = (SpokeOfAngle(iAngleA) - SpokeOfAngle(iAngleB) + 8) % 8;
  return d == 1 || d == 7;
}

// The record less what a movement or look key let go in this frame still
// writes: the input layer keeps a released key's axis for that frame, and to
// the wheels the frame of the release already ends the key's push.
Input WithoutLetGoKeys(const Input& in) {
  // Works on a copy, so the rest of the frame still sees the real record.
  Input out = in;
  const struct {
    int32_t Input::*axis;
    GAME_ACTION minus, plus;
  } kAxes[] = {{&Input::m_nMoveY, kACTION_MOVEFORWARD, kACTION_MOVEBACKWARD},
               {&Input::m_nMoveX, kACTION_MOVELEFT, kACTION_MOVERIGHT},
               {&Input::m_nLookY, kACTION_LOOKUP, kACTION_LOOKDOWN},
               {&Input::m_nLookX, kACTION_LOOKLEFT, kACTION_LOOKRIGHT}};
  for (const auto& a : kAxes) {
    int32_t& v = out.*a.axis;
    // The sign of the axis tells which key is pushing. The axis is cleared only if the key let go
    // is the one it points to; when the opposite key is still held and writes the axis, its push
    // stays.
    if ((v < 0 && ZARInput_WasActionLetGo(a.minus)) || (v > 0 && ZARInput_WasActionLetGo(a.plus))) v = 0;
  }
  return out;
}

}  // namespace

// The two keys of a diagonal never go down, or up, in exactly the same frame:
// between rest and the diagonal the stick points, for a frame or a few, at one
// of the diagonal's two straight neighbours. On the way in, that neighbour
// would take the highlight and the diagonal would wait for the change to
// settle; on the way out it would take the highlight off the diagonal just
// before the player picks. So a diagonal that follows its neighbour within
// the chord time is taken at once, and a straight direction that follows its
// diagonal neighbour is followed only once it has lasted the chord time (if
// the stick comes to rest first, the diagonal keeps the highlight).
int EBubbleControlHandler::WheelAngle(int iAngle, float fMs, bool* pbAtOnce) {
  *pbAtOnce = false;
  // The age counts from 0 in the frame an angle first shows. The angle just left lasted its age
  // plus this frame: one seen for two frames of 16 ms has age 16 when the change comes, so it
  // lasted 32 ms. The raw angles are compared here, not the spokes.
  if (iAngle != m_iStickAngle) {
    m_iStickAngleBefore = m_iStickAngle;
    m_fStickAngleBeforeLasted = m_fStickAngleAge + fMs;
    m_iStickAngle = iAngle;
    m_fStickAngleAge = 0.0f;
  } else {
    m_fStickAngleAge += fMs;
  }
  // Rest, a direction that came straight from rest, and a jump to a spoke further away are no
  // halves of a key chord, so they pass through unchanged.
  if (iAngle < 0 || m_iStickAngleBefore < 0 || !NeighbouringSpokes(iAngle, m_iStickAngleBefore)) return iAngle;
  // Odd spokes are the diagonals. The at-once flag is set in the arrival frame alone, so the
  // caller forces the highlight a single time, and not at all if the straight neighbour had
  // already lasted 100 ms.
  if (SpokeOfAngle(iAngle) % 2 == 1) {
    *pbAtOnce = m_fStickAngleAge == 0.0f && m_fStickAngleBeforeLasted < kKEY_CHORD_MS;
    return iAngle;
  }
  // A straight direction after its diagonal reads as rest (-1) until it has lasted. With 16 ms
  // frames the ages run 0, 16, up to 96, which all return -1, and at 112 the direction is
  // followed.
  return m_fStickAngleAge >= kKEY_CHORD_MS ? iAngle : -1;
}

// A point 237 units up in the player's own mesh space, so it turns and moves with him. Without a
// player the bare offset comes back, as if he stood at the origin.
EVec3 EBubbleControlHandler::GetBubblePosition() {
  EPlayerEntity* pPlayer = Player();
  if (!pPlayer) return EVec3(0.0f, 237.0f, 0.0f);
  EMat4 m;
  pPlayer->GetMeshTrans(m);
  return m.TransformPoint(EVec3(0.0f, 237.0f, 0.0f));
}

// The argument is ignored. The wheel index is the power number, because LoadPowersIntoLayout gives
// every power its own spoke.
int EBubbleControlHandler::GetSelectedPower(int) { return m_pPowerLayout ? m_pPowerLayout->m_nSelected : kPSI_NONE; }

// ---- The power table ----

const char* EBubbleControlHandler::GetPowerName(int iPower) {
  return ValidPower(iPower) ? kPowerNames[iPower] : nullptr;
}

const char* EBubbleControlHandler::GetPowerDisplayName(int iPower) {
  return ValidPower(iPower) ? kDisplayNames[iPower] : nullptr;
}

const char* EBubbleControlHandler::GetPowerIconName(int iPower) {
  return ValidPower(iPower) ? kIconNames[iPower] : nullptr;
}

bool EBubbleControlHandler::GetTrainerActive(int iPower) { return ValidPower(iPower) && s_aTrainerActive[iPower]; }
// The bare permission, without the level test for trainers that IsPowerAllowed adds.
bool EBubbleControlHandler::IsPowerAllowedRaw(int iPower) { return ValidPower(iPower) && s_aAllowed[iPower]; }
bool EBubbleControlHandler::GetPowerNeedsTarget(int iPower) { return ValidPower(iPower) && s_aNeedsTarget[iPower]; }
bool EBubbleControlHandler::GetQuickNeedsBubble(int iPower) {
  return ValidPower(iPower) && s_aQuickNeedsBubble[iPower];
}
bool EBubbleControlHandler::GetPowerStorage(int iPower) { return ValidPower(iPower) && kStorage[iPower]; }
bool EBubbleControlHandler::IsCoolingDown(int iPower) { return ValidPower(iPower) && s_aCoolingDown[iPower] == 1; }

void EBubbleControlHandler::SetNeedsTarget(int iPower, bool bOn) {
  if (ValidPower(iPower)) s_aNeedsTarget[iPower] = bOn ? 1 : 0;
}

void EBubbleControlHandler::SetQuickNeedsBubble(int iPower, bool bOn) {
  if (ValidPower(iPower)) s_aQuickNeedsBubble[iPower] = bOn ? 1 : 0;
}

void EBubbleControlHandler::CoolDownPower(int iPower, bool bOn) {
  if (ValidPower(iPower)) s_aCoolingDown[iPower] = bOn ? 1 : 0;
}

// Also rewrites the trainer flag of a power that was already allowed, so a call with bTrainer
// false lifts the level limit. The wheel is refreshed here only for a newly allowed power while
// the bubble is the running mode; otherwise the next Activate loads it.
void EBubbleControlHandler::AllowPower(int iPower, bool bTrainer) {
  if (!ValidPower(iPower)) return;
  const bool bWasAllowed = s_aAllowed[iPower] != 0;
  s_aAllowed[iPower] = 1;
  s_aTrainerActive[iPower] = bTrainer ? 1 : 0;
  if (!bWasAllowed && m_pGameApp && m_pGameApp->GetControlHandler() == this) LoadPowersIntoLayout(true, iPower);
}

void EBubbleControlHandler::DenyPower(int iPower) {
  if (!ValidPower(iPower)) return;
  const bool bWasAllowed = s_aAllowed[iPower] != 0;
  s_aAllowed[iPower] = 0;
  EPersistentHUD* pHUD = m_pGameApp ? m_pGameApp->m_pPersistentHUD : nullptr;
  // A denied power must not stay reachable through a quick pick, so its slots are emptied and
  // their HUD buttons reset.
  for (int q = 0; q < kQUICKPICK_NUM; ++q) {
    if (sm_aQuickPicks[q].m_ePower != iPower) continue;
    sm_aQuickPicks[q].m_ePower = kPSI_NONE;
    if (pHUD) pHUD->ResetButton(q);
  }
  // With -1 here, LoadPowersIntoLayout falls back to the first allowed power. OpenState uses this
  // value when nothing is highlighted, so it must not go on naming the denied power.
  if (m_pPowerLayout) m_pPowerLayout->m_nLastSelected = -1;
  if (bWasAllowed && m_pPowerLayout && m_pGameApp && m_pGameApp->GetControlHandler() == this) {
    LoadPowersIntoLayout(true, iPower);
    int& iSelected = m_pPowerLayout->m_nSelected;
    // Steps the highlight back one spoke and wraps below zero: with eight powers, 0 becomes -1 and
    // then 7. The spoke it lands on may hold a power that is not allowed, so OpenState tests the
    // permission again before use.
    if (--iSelected < 0) iSelected = m_pPowerLayout->m_nCount > 0 ? m_pPowerLayout->m_nCount - 1 : -1;
  }
}

bool EBubbleControlHandler::IsPowerAllowed(int iPower) {
  return ValidPower(iPower) && s_aAllowed[iPower] && !TrainerInRealWorld(iPower);
}

// True when a trainer power is outside the levels it works in. Levitation needs a level name
// starting with MI, marksmanship one starting with SA, and DE and TE levels accept both. For other
// powers the trainer flag has no effect here. Without a level name the prefix tests all fail and
// both powers count as outside.
bool EBubbleControlHandler::TrainerInRealWorld(int iPower) {
  if (!ValidPower(iPower) || s_aTrainerActive[iPower] != 1) return false;
  const bool bOutside = (iPower == kPSI_LEVITATION && !LevelBeginsWith("MI")) ||
                        (iPower == kPSI_MARKSMANSHIP && !LevelBeginsWith("SA"));
  return bOutside && !LevelBeginsWith("DE") && !LevelBeginsWith("TE");
}

bool EBubbleControlHandler::NoBrain(int iPower) {
  if (!ValidPower(iPower) || ScriptInt(PlayerScript(), "bBrainMode") == 0) return false;
  // A bit mask over the power numbers: 0xb9 is 10111001 in binary, so bits 0, 3, 4, 5 and 7 are
  // set. In brain mode that rules out levitation, firestarting, clairvoyance, confusion and
  // marksmanship, and leaves telekinesis, invisibility and shield. Reordering the power tables
  // means recomputing it.
  return ((0xb9u >> iPower) & 1u) != 0;
}

bool EBubbleControlHandler::IsPowerDisabled(int iPower) { return TrainerInRealWorld(iPower) || NoBrain(iPower); }

// ---- Confusion ----

void EBubbleControlHandler::SetConfused(bool bConfused) {
  m_bConfused = bConfused;
  if (EPersistentHUD* pHUD = m_pGameApp ? m_pGameApp->m_pPersistentHUD : nullptr) pHUD->InitLevel();
  for (int q = 0; q < kQUICKPICK_NUM; ++q) {
    if (bConfused)
      m_aSavedQuickPicks[q] = sm_aQuickPicks[q].m_ePower;
    else
      sm_aQuickPicks[q].m_ePower = m_aSavedQuickPicks[q];
  }
}

int EBubbleControlHandler::PickRandomPower() {
  // Leaves before the modulo below, which would divide by zero.
  if (m_nNumPowers <= 0) return 0;
  bool bAny = false;
  for (int i = 0; i < m_nNumPowers; ++i) bAny = bAny || IsPowerAllowed(i);
  // The loop below draws until it hits an allowed power, so with none allowed it would never end.
  // Redrawing, instead of stepping to the next allowed power, gives the allowed ones equal
  // chances.
  if (!bAny) return kPSI_NONE;
  for (;;) {
    const int iPower = g_RenderRand.rand() % m_nNumPowers;
    if (!IsPowerAllowed(iPower)) continue;
    g_ErrorManager.TraceMessagef(TT_Developer1, "Picked %s\n", kIconNames[iPower]);
    return iPower;
  }
}

// ---- Quick picks ----

int EBubbleControlHandler::GetQuickPickPower(QUICKPICK eSlot) {
  // As an unsigned number a negative slot becomes very large, so one comparison rejects both ends
  // of the range.
  if ((unsigned)eSlot >= (unsigned)kQUICKPICK_NUM) return kPSI_NONE;
  return sm_aQuickPicks[eSlot].m_ePower;
}

void EBubbleControlHandler::SetQuickPickPower(QUICKPICK eSlot, int iPower) {
  if ((unsigned)eSlot >= (unsigned)kQUICKPICK_NUM) return;
  sm_aQuickPicks[eSlot].m_ePower = iPower;
}

int EBubbleControlHandler::GetQuickPickButton(QUICKPICK eSlot) {
  if ((unsigned)eSlot >= (unsigned)kQUICKPICK_NUM) return -1;
  return sm_aQuickPicks[eSlot].m_nButton;
}

// Only arms a power; the next Activate sees m_eQuickPower set and opens in quick form, so this has
// to be called first. Returns false for an invalid power, or for one that needs a target while the
// player is looking at nothing. Firestarting is set that way at the start.
bool EBubbleControlHandler::ActivatePsiPower(int iPower) {
  m_eQuickPower = ValidPower(iPower) ? iPower : kPSI_NONE;
  if (GetPowerNeedsTarget(iPower)) {
    EPlayerEntity* pPlayer = Player();
    if (!pPlayer || !pPlayer->GetLookTarget()) m_eQuickPower = kPSI_NONE;
  }
  return m_eQuickPower != kPSI_NONE;
}

// ---- Inventory ----

void EBubbleControlHandler::InitializeInventory() {
  if (!m_pPowerLayout) m_pPowerLayout = new EBubbleRadialGrid();
  if (!m_pInvLayout) m_pInvLayout = new EBubbleMultiRadialGrid();
  // A missing inventory domain is reported and the set-up goes on, since nothing below uses it.
  if (!m_pGameApp || !m_pGameApp->m_pInventoryDomain)
    g_ErrorManager.ErrorMessage("Source/game/luatest/Game/BubbleControlHandler", __LINE__, "pInvDomain", false);
  m_nNumPowers = kPSI_NUM;
  EGameTextureManager* pTextures = m_pGameApp ? m_pGameApp->GetGameTextureManager() : nullptr;
  // Gives id 0 without a texture manager. A path longer than the buffer is cut by snprintf and
  // does not overrun it.
  auto load = [&](const char* szFormat, const char* szName, unsigned uFlags) -> unsigned {
    if (!pTextures) return 0;
    char szFile[300];
    snprintf(szFile, sizeof(szFile), szFormat, szName);
    return pTextures->AddTexture(szFile, uFlags, nullptr);
  };
  if (!m_pTrainerIcons) m_pTrainerIcons = new unsigned[kPSI_NUM]();
  m_idNotAvailable = load("%s", "workresource\\textures\\objects\\merit badges\\notavailable.tga", 1);
  if (!m_pQuickPowerIcons) m_pQuickPowerIcons = new unsigned[kPSI_NUM]();
  if (!m_pPowerIcons) m_pPowerIcons = new unsigned[kPSI_NUM]();
  if (!m_pPowerLitIcons) m_pPowerLitIcons = new unsigned[kPSI_NUM]();
  for (int i = 0; i < kPSI_NUM; ++i) {
    m_pTrainerIcons[i] =
        kNeedsTrainer[i] ? load("textures/icons/InventoryItems/LearnersPermit_%s.tga", kPowerNames[i], 1) : 0;
    m_pPowerIcons[i] = load("workresource\\textures\\icons\\PsiPowers\\%s.tga", kPowerNames[i], 1);
    m_pPowerLitIcons[i] = load("workresource\\textures\\icons\\PsiPowers\\%s_LIT.tga", kPowerNames[i], 1);
    m_pQuickPowerIcons[i] = load("workresource\\textures\\HUD\\%s.tga", kIconNames[i], 1);
  }
}

// Leaves an allowed iPower highlighted. One that is not allowed is ignored, and the old highlight
// stays unless it was -1, in which case the first allowed power takes it.
void EBubbleControlHandler::LoadPowersIntoLayout(bool bClear, int iPower) {
  if (!m_pPowerLayout) return;
  if (bClear) m_pPowerLayout->ClearEntities();
  int iFirstAllowed = kPSI_NONE;
  for (int i = 0; i < m_nNumPowers; ++i) {
    if (!IsPowerAllowed(i)) continue;
    if (iFirstAllowed == kPSI_NONE) iFirstAllowed = i;
    if (i == iPower) m_pPowerLayout->m_nSelected = i;
  }
  if (m_pPowerLayout->m_nSelected == -1) m_pPowerLayout->m_nSelected = iFirstAllowed;
  if (m_pPowerLayout->m_nLastSelected == -1) m_pPowerLayout->m_nLastSelected = iFirstAllowed;
  // The count is the number of all powers, not of the allowed ones. Each power thus keeps its
  // spoke whatever is denied, and the highlight can be used directly as a power number.
  m_pPowerLayout->m_nCount = m_nNumPowers;
  m_pPowerLayout->m_bNeedEntity = false;
}

// Finds the item by its script name and quietly does nothing if there is no such script, entity or
// mesh. With bStack, an item whose Type matches one already in the list (ignoring case) adds to
// that one and takes no slot of its own; an item without a Type is never stacked.
void EBubbleControlHandler::AddToInventory(const char* szItem, bool bStack) {
  if (!m_pInvLayout) return;
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  EScriptObject* pObject = pVM && szItem ? pVM->FindScriptByName(szItem) : nullptr;
  EEntity* pEntity = pObject ? pObject->GetEntity() : nullptr;
  if (!pEntity || !pEntity->IsMeshEntity()) return;
  EMeshEntity* pItem = static_cast<EMeshEntity*>(pEntity);
  if (bStack) {
    if (const char* szType = ScriptText(pObject, "Type")) {
      for (POSITION pos = m_pInvLayout->m_Entities.GetHeadPosition(); pos;) {
        EMeshEntity* pHeld = m_pInvLayout->m_Entities.GetNext(pos);
        const char* szHeldType = pHeld ? ScriptText(pHeld->GetScriptObject(), "Type") : nullptr;
        if (szHeldType && strcasecmp(szHeldType, szType) == 0) {
          // The cue number serves as the count of extra copies. The first item enters with 0, the
          // second of its type makes it 1 and the third 2, with a single entry in the list.
          pHeld->SetAutoBabbleCue(pHeld->GetAutoBabbleCue() + 1);
          return;
        }
      }
    }
  }
  pItem->SetAutoBabbleCue(0);
  m_pInvLayout->m_Entities.AddTail(pItem);
  ++m_pInvLayout->m_nCount;
}

int EBubbleControlHandler::GetNumInventoryItems() const {
  return m_pInvLayout ? m_pInvLayout->m_Entities.GetCount() : 0;
}

EMeshEntity* EBubbleControlHandler::GetInventoryItem(int i) const {
  return m_pInvLayout ? m_pInvLayout->GetEntity(i) : nullptr;
}

// Items without a key of their own, and empty slots, count as 5.
float EBubbleControlHandler::InventorySortKey(EMeshEntity* pItem) {
  float f = 5.0f;
  EScriptObject* pObject = pItem ? pItem->GetScriptObject() : nullptr;
  if (pObject && pObject->GetTableValue("invSortKey", f)) return f;
  return 5.0f;
}

// Empty slots go last, so the padding ends up behind the real items. If at least one of the two
// items has a sort key, the keys decide, with 5 standing in for a missing one: key 3 comes before
// an item without a key, key 20 after it. Otherwise Type decides and then the name, both
// case-sensitive.
int EBubbleControlHandler::CompareInventoryItems(EMeshEntity* a, EMeshEntity* b) {
  if (!a || !b) return a ? -1 : b ? 1 : 0;
  EScriptObject* pA = a->GetScriptObject();
  EScriptObject* pB = b->GetScriptObject();
  // Here only the presence of a key matters, not its value; an item with an explicit 5 still
  // switches the pair to comparing by key.
  float fIgnored = 0.0f;
  const bool bKeyA = pA && pA->GetTableValue("invSortKey", fIgnored);
  const bool bKeyB = pB && pB->GetTableValue("invSortKey", fIgnored);
  if (bKeyA || bKeyB) {
    const float fA = InventorySortKey(a), fB = InventorySortKey(b);
    return fA > fB ? 1 : fA == fB ? 0 : -1;
  }
  const char* szTypeA = ScriptText(pA, "Type");
  const char* szTypeB = ScriptText(pB, "Type");
  int c = strcmp(szTypeA ? szTypeA : "None", szTypeB ? szTypeB : "None");
  if (c == 0) c = strcmp(a->GetName() ? a->GetName() : "", b->GetName() ? b->GetName() : "");
  // The list's sort swaps only on exactly 1.
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}

// Index of the first item with a sort key above 14, or -1 if there is none. It marks the start of
// a group only when the list is already sorted, which is why Activate sorts before it asks.
int EBubbleControlHandler::EmotionalBaggageStart() const {
  if (!m_pInvLayout) return -1;
  int i = 0;
  for (POSITION pos = m_pInvLayout->m_Entities.GetHeadPosition(); pos; ++i) {
    if (InventorySortKey(m_pInvLayout->m_Entities.GetNext(pos)) > 14.0f) return i;
  }
  return -1;
}

// Clears the static quick picks too, so the buttons lose their powers along with the item
// highlight.
void EBubbleControlHandler::ResetInventorySelection() {
  if (m_pInvLayout) m_pInvLayout->m_nSelected = 0;
  m_nSavedSelection = -1;
  m_eQuickPower = kPSI_NONE;
  for (SQuickPickSlot& slot : sm_aQuickPicks) slot.m_ePower = kPSI_NONE;
}

// Asks the player script to hand over its items, looks whether any arrived and empties the list
// again. Whatever the list held before is lost, so this is no call for the time the item wheel is
// in use. The count is read right after the call, so the script has to add its items within it.
bool EBubbleControlHandler::HasInventoryItems() {
  if (!m_pInvLayout) return false;
  m_pInvLayout->ClearEntities();
  m_pInvLayout->m_nCount = 0;
  if (EScriptObject* pScript = PlayerScript()) pScript->CallMethodf("passInventoryToPsack", "");
  const bool bAny = m_pInvLayout->m_nCount > 0;
  m_pInvLayout->ClearEntities();
  m_pInvLayout->m_nCount = 0;
  return bAny;
}

bool EBubbleControlHandler::IsHoldingEmptyPsiPopper() {
  EScriptVM* pVM = m_pGameApp ? m_pGameApp->GetScriptVM() : nullptr;
  const char* szHeld = ScriptText(PlayerScript(), "HeldItem");
  EScriptObject* pHeld = szHeld && pVM ? pVM->FindScriptByName(szHeld) : nullptr;
  if (!pHeld) return false;
  const char* szType = ScriptText(pHeld, "Type");
  const char* szLoaded = ScriptText(pHeld, "loadedPower");
  return szType && strcasecmp(szType, "Global.Props.PsiPopper") == 0 && (!szLoaded || !szLoaded[0]);
}

// ---- Camera and world speed ----

void EBubbleControlHandler::ZoomCamera() {
  if (!m_pGameApp) return;
  if (ECamera* pCamera = m_pGameApp->GetCurrentCamera()) {
    // Remembered before the switch to the chase camera so that ResetCamera can return to it.
    m_eSavedCameraType = pCamera->GetType();
    if (pCamera->GetType() != kCAMERA_CHASE) m_pGameApp->SetCameraType(pCamera, kCAMERA_CHASE);
    pCamera->SetRightStickEnabled(false);
    pCamera->SetThoughtBubbleMode(true);
    if (m_pSourceEntity) pCamera->SetPrimaryTarget(m_pSourceEntity, true);
  }
  m_bCameraZoomed = true;
  m_pGameApp->m_bCopyFrameBuffer = true;
  ECameraChannel& main = m_pGameApp->GetMainChannel();
  main.m_idDeeLiteTexture = m_pGameApp->m_idScreenImageTexture;
  main.m_pDeeLiteEntity = Player();
}

void EBubbleControlHandler::ResetCamera() {
  // Runs from CloseFromOpen and again from Deactivate. The flag makes the second call do nothing,
  // so it cannot undo a camera chosen in between, and a quick opening, which never zooms, leaves
  // the camera alone.
  if (!m_bCameraZoomed || !m_pGameApp) return;
  if (ECamera* pCamera = m_pGameApp->GetCurrentCamera()) {
    if (pCamera->GetType() != (CAMERATYPE)m_eSavedCameraType)
      m_pGameApp->SetCameraType(pCamera, (CAMERATYPE)m_eSavedCameraType);
    pCamera->SetThoughtBubbleMode(false);
    pCamera->SetRightStickEnabled(true);
    if (m_pSourceEntity && Player()) pCamera->SetPrimaryTarget(Player(), true);
  }
  m_bCameraZoomed = false;
  ECameraChannel& main = m_pGameApp->GetMainChannel();
  main.m_idDeeLiteTexture = 0;
  main.m_pDeeLiteEntity = nullptr;
}

// The world stops through the application's speed factor; the player keeps
// running on the real frame time (his physics would stop with the factor).
void EBubbleControlHandler::SlowGameSpeed() {
  if (!m_pGameApp) return;
  // Must run once per full opening: a second call before ResetGameSpeed would save the 0 set
  // below, and the world would stay stopped after closing.
  m_fSavedGameSpeed = m_pGameApp->m_DebugHooks.GameSpeed;
  m_pGameApp->m_DebugHooks.GameSpeed = 0.0f;
  if (ECamera* pCamera = m_pGameApp->GetCurrentCamera()) pCamera->SetFullSimSpeed(true);
  if (EPlayerEntity* pPlayer = Player()) pPlayer->SetEntityFlag(ENTITY_FULL_SIM_SPEED, true);
}

void EBubbleControlHandler::ResetGameSpeed() {
  if (!m_pGameApp) return;
  // There is no flag as in ResetCamera; when CloseFromOpen and then Deactivate both call this, the
  // same saved speed is written twice.
  m_pGameApp->m_DebugHooks.GameSpeed = m_fSavedGameSpeed;
  m_pGameApp->m_DebugHooks.SavedGameSpeed = m_fSavedGameSpeed;
  if (ECamera* pCamera = m_pGameApp->GetCurrentCamera()) pCamera->SetFullSimSpeed(false);
  if (EPlayerEntity* pPlayer = Player()) pPlayer->SetEntityFlag(ENTITY_FULL_SIM_SPEED, false);
}

// ---- Opening and closing ----

bool EBubbleControlHandler::Activate(void* pData) {
  // The data word is the handler type itself, cast to a pointer, not an address. The closed state
  // switches back to that mode.
  m_eReturnHandler = (CONTROL_HANDLER_TYPE)(intptr_t)pData;
  EControlHandler::Activate(pData);
  m_eState = kBUBBLE_OPENING;
  EPlayerEntity* pPlayer = Player();
  EScriptObject* pPlayerScript = PlayerScript();
  if (m_pGameApp) {
    m_pGameApp->m_bBubbleArmed = true;
    m_fOpenTime = (float)m_pGameApp->GetRealElapsedTime();
  }
  if (pPlayer) pPlayer->ResetIdleAnimationTimer();
  m_pIdleAnim = nullptr;
  const bool bQuick = m_eQuickPower != kPSI_NONE;

  // Keeps the list and puts the highlight on the trigger's quick pick, if that power is allowed,
  // so a full opening starts on the power last assigned.
  LoadPowersIntoLayout(false, GetQuickPickPower(kQUICKPICK_TRIGR));

  // The scripts hand their items over; the list is padded to whole wheels.
  if (m_pInvLayout) {
    m_pInvLayout->ClearEntities();
    m_pInvLayout->m_nCount = 0;
    if (pPlayerScript) pPlayerScript->CallMethodf("passInventoryToPsack", "");
    // Null entries fill the last wheel: no items or 5 items give 8 slots, 9 items give 16. The
    // count is taken again afterwards, because AddToInventory counted the real items alone.
    EList<EMeshEntity*>& items = m_pInvLayout->m_Entities;
    while (items.GetCount() == 0 || items.GetCount() % 8 != 0) items.AddTail(nullptr);
    m_pInvLayout->m_nCount = items.GetCount();
  }
  m_nSavedSelection = -1;
  m_iStickAngle = m_iStickAngleBefore = -1;
  m_fStickAngleAge = m_fStickAngleBeforeLasted = 0.0f;

  if (!bQuick) {
    if (m_pGameApp) m_pGameApp->KillRumble();
    if (ESoundManager* pSound = m_pGameApp ? m_pGameApp->m_pSoundManager : nullptr) {
      pSound->PauseNonBubble();
      pSound->ResumeCategory(kSOUNDCAT_MUSIC);
    }
    if (m_pGameApp && m_pGameApp->m_bClairvoyanceActive && pPlayerScript &&
        ScriptInt(pPlayerScript, "bUninterruptible") == 0)
      pPlayerScript->CallMethodf("cancelClairvoyance", "i", 1);
  } else if (m_pPowerLayout) {
    // A quick opening borrows the highlight of the power wheel. The old one is kept here and
    // Deactivate puts it back, so the next full opening does not start on the quick power.
    m_nSavedSelection = m_pPowerLayout->m_nSelected;
    m_pPowerLayout->m_nSelected = m_eQuickPower;
    m_eBubbleMode = kBUBBLEMODE_POWERS;
  }

  if (m_pPowerLayout) {
    m_pPowerLayout->InitLayout();
    int& iSelected = m_pPowerLayout->m_nSelected;
    // The highlight may still be -1 when no power is allowed; the clamp makes it an index that can
    // be used with the name table below.
    iSelected = PIN(iSelected, 0, m_pPowerLayout->m_nCount - 1);
    EScriptObject* pLevel = LevelScript();
    if (m_pPowerLayout->m_nCount > 0 && iSelected >= 0 && pLevel && ValidPower(iSelected))
      pLevel->SendMessagef(bQuick ? "QuickSelectedPower" : "SelectedPower", nullptr, kMESSAGE_Queued, "s",
                           kPowerNames[iSelected]);
  }

  m_bHoldingEmptyPopper = IsHoldingEmptyPsiPopper();

  if (m_pInvLayout) {
    m_pInvLayout->InitLayout();
    // The order matters: sorting moves the null padding to the end and gathers the high sort keys,
    // and only then is the index from EmotionalBaggageStart a true boundary for GroupEntities.
    m_pInvLayout->m_Entities.Sort(&EBubbleControlHandler::CompareInventoryItems);
    m_pInvLayout->GroupEntities(-1, EmotionalBaggageStart());
    m_pInvLayout->UpdateLayout(-1, 0.1f, false, false);
  }
  if (m_pPowerLayout) m_pPowerLayout->DrawLayout(true);
  if (m_pInvLayout) m_pInvLayout->DrawLayout(true);

  EBubbleRadialGrid* pShown = m_eBubbleMode == kBUBBLEMODE_POWERS ? m_pPowerLayout : m_pInvLayout;
  EBubbleRadialGrid* pHidden = m_eBubbleMode == kBUBBLEMODE_POWERS ? m_pInvLayout : m_pPowerLayout;
  if (pShown) {
    pShown->SetState(kLAYOUT_ACTIVE);
    if (!bQuick) pShown->UpdateLayout(-1, 0.1f, false, false);
  }
  if (pHidden) {
    pHidden->SetState(kLAYOUT_CLOSED);
    // Current and target scale both go to 0, so the hidden wheel has nothing left to shrink
    // through.
    pHidden->m_fScale = pHidden->m_fScaleTarget = 0.0f;
  }

  if (pPlayer) {
    pPlayer->UnsetPhysicsStateFlag(PHYSICSSTATE_MOUNTINGBALL);
    pPlayer->UnsetPhysicsStateFlag(PHYSICSSTATE_RIDINGBALL);
    // Only a look target that was fixed before the opening is remembered. Deactivate fixes it
    // again; otherwise it releases the flag set below, unless the player has a persistent look
    // target.
    EEntity* pLook = pPlayer->GetEntityFlag(ENTITY_FIXEDLOOKTARGET) ? pPlayer->GetLookTarget() : nullptr;
    m_pLookTarget = pLook && pLook->IsMeshEntity() ? static_cast<EMeshEntity*>(pLook) : nullptr;
    pPlayer->SetEntityFlag(ENTITY_LOOKATINTERESTINGTHINGS, false);
    pPlayer->SetEntityFlag(ENTITY_FIXEDLOOKTARGET, true);
  }

  // A quick opening leaves camera and world speed as they are, so the game runs on while the power
  // fires.
  if (!bQuick) {
    ZoomCamera();
    SlowGameSpeed();
    PlayCue("MenuBubbleHum");
  }
  return true;
}

bool EBubbleControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  EPlayerEntity* pPlayer = Player();
  EScriptObject* pPlayerScript = PlayerScript();
  // The idle is unlocked only if the player is still playing it; after another animation has
  // replaced it, the pointer is simply dropped.
  if (m_pIdleAnim && pPlayer && pPlayer->IsPlayingAnim(m_pIdleAnim)) m_pIdleAnim->Unlock();
  m_pIdleAnim = nullptr;
  EBubbleLayout* apLayouts[2] = {m_pPowerLayout, m_pInvLayout};
  for (EBubbleLayout* pLayout : apLayouts) {
    if (!pLayout) continue;
    pLayout->ClearEntities();
    pLayout->m_nCount = 0;
  }
  if (m_pGameApp) {
    m_pGameApp->m_bBubbleArmed = false;
    // A mode switch from outside skips the closed frame that clears it.
    m_pGameApp->m_bThoughtBubbleOpen = false;
  }

  // Leaving in the middle of clairvoyance targeting cancels it. The message goes to the held item
  // or, failing that, to what the player looks at, unless that object calls itself
  // uninterruptible; the target is cleared either way.
  if (m_pGameApp && m_pGameApp->m_bClairvoyanceTargeting) {
    if (m_pGameApp->GetClairvoyanceTarget()) {
      EScriptVM* pVM = m_pGameApp->GetScriptVM();
      const char* szHeld = ScriptText(pPlayerScript, "HeldItem");
      EScriptObject* pObject = szHeld && pVM ? pVM->FindScriptByName(szHeld) : nullptr;
      if (!pObject && pPlayer && pPlayer->GetLookTarget()) pObject = pPlayer->GetLookTarget()->GetScriptObject();
      if (pObject && ScriptInt(pObject, "bUninterruptible") == 0)
        pObject->SendMessagef("CancelClairvoyance", nullptr, kMESSAGE_Queued, "");
      m_pGameApp->SetClairvoyanceTarget(nullptr, true);
    }
    m_pGameApp->m_bClairvoyanceTargeting = false;
  }

  // The saved highlight goes back to the wheel that was in use, the items if the power wheel is
  // closed. This has to come before m_eState is reset and the next Activate, which marks the value
  // as unused again.
  if (m_nSavedSelection != -1) {
    EBubbleLayout* pInto = (m_pPowerLayout && m_pPowerLayout->GetState() == kLAYOUT_CLOSED)
                               ? static_cast<EBubbleLayout*>(m_pInvLayout)
                               : static_cast<EBubbleLayout*>(m_pPowerLayout);
    if (pInto) pInto->m_nSelected = m_nSavedSelection;
    m_nSavedSelection = -1;
  }
  m_eQuickPower = kPSI_NONE;

  if (pPlayer) {
    pPlayer->SetEntityFlag(ENTITY_FULL_SIM_SPEED, false);
    pPlayer->SetEntityFlag(ENTITY_LOOKATINTERESTINGTHINGS, true);
    if (m_pLookTarget)
      pPlayer->SetLookTarget(m_pLookTarget, true, true);
    else if (!pPlayer->GetEntityFlag(ENTITY_PERSISTENTLOOKTARGET))
      pPlayer->SetEntityFlag(ENTITY_FIXEDLOOKTARGET, false);
  }

  EThoughtBubbleEntity* pBubble = pPlayer ? pPlayer->GetBubble() : nullptr;
  if (m_eState == kBUBBLE_CHARGING) {
    // Cleared first so that the action played below is one EndCharge has just asked for, not one
    // left from an earlier closing.
    m_pszExitAction = nullptr;
    EndCharge();
    if (m_pszExitAction && pPlayer) pPlayer->SetNewAction(m_pszExitAction, true);
    GiveBubbleAction(kBAS_Inactive);
  } else if (m_eState != kBUBBLE_OPEN ||
             (pBubble && !pBubble->InAction(kBAS_Mount) && !pBubble->InAction(kBAS_Mount_Fast))) {
    // Reached when the state is not open, or the bubble is not mounting. An open bubble in one of
    // its mount actions is left alone, so that the switch to the ball does not cut the mount
    // short.
    GiveBubbleAction(kBAS_Inactive);
  }

  m_pFireTarget = nullptr;
  m_eState = kBUBBLE_CLOSED;
  StopCue("MenuBubbleHum");
  ResetCamera();
  ResetGameSpeed();
  if (ESoundManager* pSound = m_pGameApp ? m_pGameApp->m_pSoundManager : nullptr) {
    pSound->PauseNonBubble();
    pSound->ResumeNonBubble();
  }
  if (EScriptObject* pLevel = LevelScript())
    pLevel->SendMessagef("SelectedPower", nullptr, kMESSAGE_Queued, "s", "closed");
  return true;
}

void EBubbleControlHandler::HandleControls_DoIdle(bool bInterrupted) {
  EPlayerEntity* pPlayer = Player();
  if (!pPlayer || !m_pGameApp) return;
  char szFile[128];
  // If something else has started an animation on the player, the idle is forgotten, so the branch
  // below does not force him back to standing.
  if (m_pIdleAnim && !pPlayer->IsPlayingAnim(m_pIdleAnim)) m_pIdleAnim = nullptr;
  if (m_pIdleAnim) {
    // The idle ends at its last frame or as soon as the highlight moves. Cutting it short blends
    // to the standing pose over 0.09; a natural end needs no blend.
    if (bInterrupted || m_pIdleAnim->GetFrame() >= (float)m_pIdleAnim->GetLength()) {
      m_pIdleAnim->Unlock();
      m_pIdleAnim = nullptr;
      pPlayer->ResetIdleAnimationTimer();
      snprintf(szFile, sizeof(szFile), "%.99s.jan", kIdleBase);
      pPlayer->LoadAnim(szFile, bInterrupted ? 0.09f : 0.0f, true);
    }
  } else if (pPlayer->GetIdlePlayTime() < (float)m_pGameApp->GetSimElapsedTime()) {
    // Gives 1 or 2, so the file is standReady_Idle01.jan or standReady_Idle02.jan.
    const int n = g_RenderRand.rand() % 2 + 1;
    pPlayer->ResetIdleAnimationTimer();
    snprintf(szFile, sizeof(szFile), "%.99s_Idle0%d.jan", kIdleBase, n);
    m_pIdleAnim = pPlayer->LoadAnim(szFile, 0.09f, false);
    if (m_pIdleAnim) m_pIdleAnim->Lock();
  }
}

// ---- The frame ----

void EBubbleControlHandler::ShowTutorials() {
  EScriptObject* pScript = PlayerScript();
  ETutorialBoxManager* pBoxes = m_pGameApp ? m_pGameApp->m_pTutorialBoxManager : nullptr;
  if (!pScript) return;
  // The flag is stored in the player script's saved values, so a box is not shown again in later
  // openings.
  auto show = [&](const char* szFlag, const char* szText) {
    if (pBoxes) pBoxes->AddTutuorialBox(szText, 0, nullptr, nullptr, nullptr);
    pScript->SetTableValue(szFlag, 1);
  };
  if (m_eBubbleMode == kBUBBLEMODE_POWERS) {
    if (ScriptInt(pScript, "saved.seenEmptyPower") != 0 && ScriptInt(pScript, "saved.seenPower") != 0) return;
    if (ScriptInt(pScript, "saved.seenEmptyPower") == 0) show("saved.seenEmptyPower", "/GLZD285TO/");
    // The second text needs at least one usable power. If none is allowed yet, its flag stays 0
    // and it can still come in a later opening.
    bool bAnyAllowed = false;
    for (int i = 0; i < m_nNumPowers; ++i) bAnyAllowed = bAnyAllowed || IsPowerAllowed(i);
    if (bAnyAllowed && ScriptInt(pScript, "saved.seenPower") == 0) show("saved.seenPower", "/GLZD286TO/");
  } else {
    if (ScriptInt(pScript, "saved.seenInventory") == 0) show("saved.seenInventory", "/GLZD287TO/");
    if (ScriptInt(pScript, "saved.seenMultiInventory") == 0 && m_pInvLayout && m_pInvLayout->GetNumWheels() >= 2)
      show("saved.seenMultiInventory", "/GLZD288TO/");
  }
}

void EBubbleControlHandler::HandleControls_Internal(Input& in) {
  if (!m_pGameApp) return;
  const bool bTargeting = m_pGameApp->m_bClairvoyanceTargeting;
  m_pGameApp->KillRumble();

  // Jump and use mean the same here. On the power wheel they count as a confirmation, on the item
  // wheel they pick the item.
  const bool bUse = in.m_aButtonPressed[kBUTTON_JUMP] || in.m_aButtonPressed[kBUTTON_USE];
  const bool bConfirm = (m_eBubbleMode == kBUBBLEMODE_POWERS && bUse) || in.m_aButtonPressed[kBUTTON_TRIGGER];
  bool bSelect = m_eBubbleMode == kBUBBLEMODE_INVENTORY && bUse;
  bool bClose = false, bCancelled = false, bToggle = false;
  int d = -1;
  if (bTargeting) {
    // While clairvoyance looks for a target the wheels stand still and the cancel button is the
    // one way out through this input.
    bClose = bCancelled = in.m_aButtonPressed[kBUTTON_CANCEL] != 0;
  } else {
    // With select-on-release the held pad position is read, and a centred pad (-1) closes the
    // bubble. Otherwise only a change of the pad counts, so holding it does not repeat the step.
    d = m_bSelectOnRelease ? in.m_aPOV[0] : in.m_aPOVChanged[0];
    bClose = m_bSelectOnRelease && d == -1;
    if (m_eBubbleMode == kBUBBLEMODE_POWERS) {
      bToggle = d == kPAD_LEFT;
      if (bToggle) m_nPrevWheel = 1;
    } else {
      // Pad right normally turns to the next item wheel; on the last one it leads back to the
      // powers. From the powers, pad left leads to the items, so the wheels form a row.
      bToggle = d == kPAD_RIGHT && m_pInvLayout && m_pInvLayout->OnLastWheel();
    }
    // A toggle beats the closing by release, but the cancel and menu buttons are read after this
    // and still close.
    if (bToggle) bClose = false;
    bCancelled = in.m_aButtonPressed[kBUTTON_CANCEL] || in.m_aButtonPressed[kBUTTON_MENU];
    bClose = bClose || bCancelled;
  }

  bool bPowerChanged = false, bItemChanged = false;
  // The wheels move only while the bubble is opening or open and no quick power is set; a quick
  // opening must keep the highlight Activate gave it.
  if (m_eState != kBUBBLE_CLOSED && m_eState != kBUBBLE_CLOSING && m_eState != kBUBBLE_CHARGING &&
      m_eQuickPower == kPSI_NONE) {
    const float fMs = m_pGameApp->GetRealDeltaTimeMS();
    bool bAtOnce = false;
    const int iWheelAngle = WheelAngle(GetStickAngle(WithoutLetGoKeys(in)), fMs, &bAtOnce);
    bool bMoved = false;
    if (m_pPowerLayout && m_pPowerLayout->IsActive()) {
      const int iWas = m_pPowerLayout->m_nSelected;
      if (!bTargeting && m_pPowerLayout->UpdateLayout(iWheelAngle, fMs, false, false)) bMoved = true;
      // UpdateLayout lets a change settle first. A diagonal that WheelAngle marks as a key chord
      // skips the wait by being evaluated directly, and only when the normal update has not moved
      // already.
      if (!bTargeting && !bMoved && bAtOnce && m_pPowerLayout->m_nCount > 0 &&
          m_pPowerLayout->EvaluateControls(iWheelAngle, false, false))
        bMoved = true;
      if (m_pPowerLayout->m_nSelected != iWas) {
        PlayCue("Menu_Toggle_Bubble");
        bPowerChanged = true;
      }
    }
    if (m_pInvLayout && m_pInvLayout->IsActive()) {
      const int iWas = m_pInvLayout->m_nSelected;
      const int iWheel = m_pInvLayout->GetCurrentWheel();
      bool bInvMoved = !bTargeting && m_pInvLayout->UpdateLayout(iWheelAngle, fMs, d == kPAD_LEFT, d == kPAD_RIGHT);
      if (!bTargeting && !bInvMoved && bAtOnce && m_pInvLayout->m_nCount > 0)
        bInvMoved = m_pInvLayout->EvaluateControls(iWheelAngle, d == kPAD_LEFT, d == kPAD_RIGHT);
      if (bInvMoved) {
        bMoved = true;
        // Moving within a wheel and turning to another one get different sounds, and a turn
        // remembers the wheel it came from.
        if (m_pInvLayout->GetCurrentWheel() == iWheel) {
          PlayCue("Menu_Toggle_Bubble");
        } else {
          PlayCue("zol_melee_swipe");
          m_nPrevWheel = iWheel;
        }
      }
      if (m_pInvLayout->m_nSelected != iWas) bItemChanged = true;
    }
    if (m_pPowerLayout) m_pPowerLayout->DrawLayout(true);
    if (m_pInvLayout) m_pInvLayout->DrawLayout(true);
    HandleControls_DoIdle(bMoved);
  }

  if (m_eState == kBUBBLE_OPEN) {
    if (m_eBubbleMode == kBUBBLEMODE_INVENTORY)
      DrawInventoryLayout();
    else
      DrawPowerLayout();
    DrawIndicator(in);
  }

  // Counted in real time, because the game's own clock is stopped while the bubble is open.
  // ToggleWheels restarts the half second, so the other wheel's texts also wait.
  if (m_eState == kBUBBLE_OPEN && m_pGameApp->GetRealElapsedTime() - m_fOpenTime > 0.5) ShowTutorials();

  switch (m_eState) {
    case kBUBBLE_CLOSED: {
      m_pGameApp->m_bThoughtBubbleOpen = false;
      HideBubble();
      StartBubbleDimming();
      // The exit action is given before the switch, while this mode still controls the player.
      // Going back to the ball passes 1, which asks it to mount at once.
      if (m_pszExitAction && Player()) Player()->SetNewAction(m_pszExitAction, true);
      m_pGameApp->SetControlHandler(m_eReturnHandler, m_eReturnHandler == kCONTROL_BALL ? (void*)1 : nullptr);
      break;
    }
    case kBUBBLE_OPENING:
      // Opening takes no frame of its own: it falls into the open state, so a quick power can fire
      // in the first frame.
      m_eState = kBUBBLE_OPEN;
      // fall through
    case kBUBBLE_OPEN:
      OpenState(in, bSelect, bClose, bCancelled, bConfirm, bToggle, bTargeting, bPowerChanged, bItemChanged);
      break;
    case kBUBBLE_CLOSING: {
      EPlayerEntity* pPlayer = Player();
      EThoughtBubbleEntity* pBubble = pPlayer ? pPlayer->GetBubble() : nullptr;
      // Waits until the bubble's closing animation has played out. Without a bubble there is
      // nothing to wait for, and the state must not hang here.
      const bool bDone = !pBubble || (pBubble->IsLastSkelAnimDone() &&
                                      (pBubble->InAction(kBAS_Close) || pBubble->InAction(kBAS_Inactive)));
      if (bDone) {
        m_eState = kBUBBLE_CLOSED;
        GiveBubbleAction(kBAS_Inactive);
      }
      break;
    }
    case kBUBBLE_CHARGING: {
      // Charging goes on while the button stays pressed beyond this analog value, above 48 for the
      // trigger and above 32 for other buttons, and Charge_Power returns true. A button index
      // outside the range ends the charge instead of reading past the array.
      const int iThreshold = m_nChargeButton == kBUTTON_TRIGGER ? 48 : 32;
      bool bEnd = true;
      if (m_nChargeButton >= 0 && m_nChargeButton < kBUTTON_NUMBUTTONS &&
          in.m_aAnalogButton[m_nChargeButton] > iThreshold)
        bEnd = !Charge_Power();
      if (bEnd) {
        EndCharge();
        m_eState = kBUBBLE_CLOSING;
      }
      if (m_pGameApp->m_bMeleePressed) {
        if (EScriptObject* pScript = PlayerScript()) pScript->SendMessagef("MeleePress", pScript, kMESSAGE_Queued, "");
      }
      break;
    }
  }
}

void EBubbleControlHandler::OpenState(Input& in, bool bSelect, bool bClose, bool bCancelled, bool bConfirm,
                                      bool bToggle, bool bTargeting, bool bPowerChanged, bool bItemChanged) {
  const bool bQuick = m_eQuickPower != kPSI_NONE;
  const bool bPowers = m_eBubbleMode == kBUBBLEMODE_POWERS;
  // Nobody presses a button in a quick opening: the power was chosen before, so an active power
  // wheel counts as a selection.
  if (bQuick && m_pPowerLayout && m_pPowerLayout->IsActive()) bSelect = true;

  int iPower = kPSI_NONE;
  // With nothing highlighted the last highlighted power is taken, so closing with the stick at
  // rest still has a power to assign.
  if (m_pPowerLayout && m_pPowerLayout->m_nCount > 0)
    iPower = m_pPowerLayout->m_nSelected != -1 ? m_pPowerLayout->m_nSelected : m_pPowerLayout->m_nLastSelected;
  const int iItem = m_pInvLayout ? m_pInvLayout->m_nSelected : -1;
  EMeshEntity* pItem = m_pInvLayout ? m_pInvLayout->GetEntity(iItem) : nullptr;
  EScriptObject* pPlayerScript = PlayerScript();

  if (bPowerChanged) {
    if (EScriptObject* pLevel = LevelScript())
      pLevel->SendMessagef(bQuick ? "QuickSelectedPower" : "SelectedPower", nullptr, kMESSAGE_Queued, "s", "None");
  }
  if (bItemChanged && pItem && pPlayerScript)
    pPlayerScript->SendMessagef("InventoryFocus", nullptr, kMESSAGE_Immediate, "s", pItem->GetName());

  // The permission is tested again because the wheel has a spoke for denied powers too and the
  // highlight can stand on one.
  const bool bPowerUsable = bPowers && iPower != kPSI_NONE && IsPowerAllowed(iPower);
  const bool bItemUsable = !bPowers && iItem != -1;
  if (m_pGameApp->m_bBubbleArmed && bSelect && (bPowerUsable || bItemUsable)) {
    if (m_pPowerLayout && m_pPowerLayout->GetState() == kLAYOUT_CLOSED) {
      // Picking an item: the player takes it in hand.
      if (!m_bSelectOnRelease && !bConfirm && pItem) {
        // Goes straight to closed; the handover to the return mode follows in the next frame's
        // closed case. If the item has a look target, the script is given that entity's name in
        // place of the item's own.
        m_eState = kBUBBLE_CLOSED;
        m_pszExitAction = "Stand";
        GiveBubbleAction(kBAS_Inactive);
        EEntity* pLook = pItem->GetLookTarget() ? pItem->GetLookTarget() : pItem;
        if (pPlayerScript) pPlayerScript->CallMethodf("setSelectedItem", "s", pLook->GetName());
      }
    } else if (FireSelectedPower(iPower)) {
      if (pPlayerScript) pPlayerScript->CallMethodf("onPsiPowerUsed", "i", iPower);
      // A fired power clears the closing request, so a release or cancel in the same frame does
      // not shut the bubble under it.
      bSelect = bClose = false;
    } else {
      bSelect = false;
      // Failing to fire closes the bubble as a cancel, which keeps CloseFromOpen from putting the
      // power on the trigger button.
      bClose = bCancelled = true;
    }
  }

  if (bPowerUsable || bItemUsable) HC_DoQuickPicks(in);

  // Firing, picking an item or a quick pick may have changed the state above. Closing or toggling
  // now would overwrite that, so both happen only while the bubble is still open.
  if (m_eState != kBUBBLE_OPEN) return;
  if (bClose) {
    CloseFromOpen(iPower, bTargeting, bCancelled);
  } else if (bToggle) {
    ToggleWheels();
  }

  EPlayerEntity* pPlayer = Player();
  EThoughtBubbleEntity* pBubble = pPlayer ? pPlayer->GetBubble() : nullptr;
  if (pBubble && pBubble->InAction(kBAS_Open) && !bTargeting) {
    DrawName(m_pPowerLayout);
    DrawName(m_pInvLayout);
    DrawArrows(ModeLayout(m_eBubbleMode));
  }
}

// A closing that was not cancelled commits the highlight: a power becomes the player's default and
// the trigger's quick pick, an item is passed to the player script. A cancel skips this and just
// closes.
void EBubbleControlHandler::CloseFromOpen(int iPower, bool bTargeting, bool bCancelled) {
  EScriptObject* pPlayerScript = PlayerScript();
  if (!bTargeting && !bCancelled) {
    if (m_eBubbleMode == kBUBBLEMODE_POWERS) {
      if (iPower != kPSI_NONE && IsPowerAllowed(iPower)) {
        // Compared before SetQuickPickPower below changes the slot; after it the two would always
        // match and the HUD would never show the new assignment.
        if (iPower != GetQuickPickPower(kQUICKPICK_TRIGR)) {
          if (EPersistentHUD* pHUD = m_pGameApp->m_pPersistentHUD) {
            pHUD->ButtonPressed(kQUICKPICK_TRIGR, 1.0f);
            pHUD->ProgramButton(kQUICKPICK_TRIGR);
          }
        }
        if (EPlayerEntity* pPlayer = Player()) pPlayer->SetDefaultPower(iPower);
        SetQuickPickPower(kQUICKPICK_TRIGR, iPower);
      }
    } else if (EMeshEntity* pItem = m_pInvLayout ? m_pInvLayout->GetSelectedItem() : nullptr) {
      if (pPlayerScript) pPlayerScript->CallMethodf("setSelectedItem", "s", pItem->GetName());
    }
  }
  m_eState = kBUBBLE_CLOSED;
  // The world and camera come back in this frame, without waiting for the Deactivate that follows
  // once the closed case has switched modes.
  ResetCamera();
  ResetGameSpeed();
  m_pszExitAction = "Stand";
  StartBubbleDimming();
  if (!bTargeting || bCancelled) GiveBubbleAction(kBAS_Inactive);
  if (m_eQuickPower != kPSI_NONE) PlayCue("thought_balloon_pop");
}

// Swaps the visible wheel and carries the highlight over, so it stays on the same spoke when the
// player moves between powers and items.
void EBubbleControlHandler::ToggleWheels() {
  const bool bQuick = m_eQuickPower != kPSI_NONE;
  EBubbleRadialGrid* pOld = m_eBubbleMode == kBUBBLEMODE_POWERS ? m_pPowerLayout : m_pInvLayout;
  m_eBubbleMode = m_eBubbleMode == kBUBBLEMODE_POWERS ? kBUBBLEMODE_INVENTORY : kBUBBLEMODE_POWERS;
  m_fOpenTime = (float)m_pGameApp->GetRealElapsedTime();
  const int iPowerSelection = m_pPowerLayout ? m_pPowerLayout->m_nSelected : 0;
  if (m_eBubbleMode == kBUBBLEMODE_INVENTORY) {
    if (m_pInvLayout) {
      m_pInvLayout->SetState(kLAYOUT_ACTIVE);
      // The items are entered at their last wheel, the one from which pad right leads back to the
      // powers.
      m_pInvLayout->SetCurrentWheel(m_pInvLayout->GetNumWheels() - 1);
      m_pInvLayout->SetCurrentSpoke(iPowerSelection);
      // Items are numbered eight to a wheel. With two wheels and power 3 highlighted, this picks
      // item (2 - 1) * 8 + 3 = 11, on the same spoke.
      m_pInvLayout->SetSelectedItem((m_pInvLayout->GetNumWheels() - 1) * 8 + iPowerSelection);
      if (!bQuick) {
        m_pInvLayout->UpdateLayout(-1, 0.1f, false, false);
        m_pInvLayout->ForceTriggerHeld(true);
      }
    }
  } else if (m_pPowerLayout) {
    m_pPowerLayout->SetState(kLAYOUT_ACTIVE);
    if (!bQuick) m_pPowerLayout->UpdateLayout(-1, 0.1f, false, false);
    // The way back needs no wheel offset: the power wheel is a single ring, so the item's spoke is
    // the power number.
    if (m_pInvLayout) m_pPowerLayout->SetSelectedItem(m_pInvLayout->GetCurrentSpoke());
  }
  if (pOld) {
    pOld->SetState(kLAYOUT_CLOSED);
    pOld->m_fScale = pOld->m_fScaleTarget = 0.0f;
  }
  PlayCue("zol_melee_swipe");
}
