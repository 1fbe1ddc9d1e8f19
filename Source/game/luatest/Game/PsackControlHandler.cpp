/*
 * Shows the player's items on a ring and lets him pick one. Activate starts the opening animation
 * and tells the script; the first HandleControls_Internal call after it gathers the items and
 * resets the ring, because m_bNeedsSetup is still set. From then on m_fOpenAmount, running between
 * 0 and 1, drives the ring's distance, radius and twist, and closing plays the same path
 * backwards. Deactivate reports the selected item to the script, then empties the list and asks
 * for a new setup.
 */
#include "Game/PsackControlHandler.h"

#include <cmath>

#include "DebugServer/TWConsole.h"
#include "DirectX/SDLInput.h"
#include "Entity/PlayerEntity.h"
#include "Game/GameApp.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/MathGeneral.h"
#include "TWMath/Matrix.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"

namespace psack {

const char kOpenAnim[] = "workresource\\anims\\ruzi\\knapOpen.jan";
const char kCloseAnim[] = "workresource\\anims\\ruzi\\knapClose.jan";
// The start-up cue "WorkResource\Sounds\FX\inventory_loop.sgt".
const int kCUE_Loop = 12;

unsigned LoopCue() { return gGameApp ? gGameApp->m_auStartupSoundCues[kCUE_Loop] : 0; }
ESoundManager* Sound() { return gGameApp ? gGameApp->m_pSoundManager : nullptr; }

}  // namespace psack

using namespace psack;

EPsackControlHandler::EPsackControlHandler(GameApp* pGameApp) : EControlHandler(pGameApp) {}

EPsackControlHandler::~EPsackControlHandler() { m_aItems.Empty(); }

// Looks the entity up by id on each call, so the result can turn null between frames and callers
// test it. An m_iSelected of -1, meaning no choice, also gives null here.
EEntity* EPsackControlHandler::GetInventoryItem(int i) const {
  return i >= 0 && i < m_aItems.Num() ? EEntity::FromScriptId(m_aItems[i].m_uEntity) : nullptr;
}

// Appends without looking for duplicates. Items must arrive before the setup works out
// m_fAngleStep, which is not computed again until the next opening.
void EPsackControlHandler::AddToInventory(const char* szItem) {
  EScriptVM* pVM = EScriptVM::m_spScriptVM;
  EScriptObject* pObject = pVM && szItem ? pVM->FindScriptByName(szItem) : nullptr;
  EEntity* pItem = pObject ? pObject->GetEntity() : nullptr;
  if (!pItem || !pItem->IsMeshEntity()) return;
  EInvItem item;
  item.m_uEntity = pItem->GetScriptId();
  m_aItems.AddData(item);
  SingletonTWConsole::AddString("Got Script Item for inventory");
}

void EPsackControlHandler::SetItemsVisibility(bool bVisible) {
  for (int i = 0; i < m_aItems.Num(); ++i)
    if (EEntity* e = GetInventoryItem(i)) e->SetVisible(bVisible);
}

bool EPsackControlHandler::Activate(void* pData) {
  EControlHandler::Activate(pData);
  if (EPlayerEntity* pPlayer = GetOwner()) {
    pPlayer->SetNewAction("PsackOpen", true);
    pPlayer->LoadAnim(kOpenAnim, 0.1f, false);
    if (EScriptObject* pScript = pPlayer->GetScriptObject())
      pScript->CallMethodf("replaceSelectedItemInPsack", nullptr);
  }
  return true;
}

bool EPsackControlHandler::Deactivate() {
  EControlHandler::Deactivate();
  // Hiding the items and reading the selected one both need the list, so they come before Empty().
  // With no selection the script gets no setSelectedItem call.
  SetItemsVisibility(false);
  EEntity* pSelected = GetInventoryItem(m_iSelected);
  EPlayerEntity* pPlayer = GetOwner();
  if (pSelected && pPlayer && pPlayer->GetScriptObject())
    pPlayer->GetScriptObject()->CallMethodf("setSelectedItem", "s", pSelected->GetName());
  if (Sound() && LoopCue()) Sound()->StopSoundCue(LoopCue(), 0, 0);
  m_aItems.Empty();
  m_bNeedsSetup = true;
  return true;
}

void EPsackControlHandler::HandleControls_Internal(Input& in) {
  EPlayerEntity* pPlayer = GetOwner();
  if (!pPlayer || !m_pGameApp) return;
  const float dt = m_pGameApp->GetSimDeltaTime();
  const float dtms = dt * 1000.0f;
  // The frame's length in sixtieths of a second: 33.3 ms gives 2, so a rate of 3 degrees below
  // turns the ring 6 degrees in that frame.
  const float f = dtms / 16.666666f;

  if (m_bNeedsSetup) {
    // Comes before the angle step because the script hands its items over here and the count is
    // read just after. Four items give a step of 90 degrees.
    if (EScriptObject* pScript = pPlayer->GetScriptObject()) pScript->CallMethodf("passInventoryToPsack", nullptr);
    if (Sound() && LoopCue()) Sound()->PlaySoundCue(LoopCue(), 0, false);
    // An empty ring has no step: it only opens and closes.
    m_fAngleStep = m_aItems.Num() > 0 ? 360.0f / (float)m_aItems.Num() : 0.0f;
    m_vPlayerPos = pPlayer->GetPosition();
    m_vPlayerRot = EVec3(pPlayer->GetMeshRotation());
    m_fRingTilt = ArcTan(150.0f, -200.0f);
    m_fBobPhase = m_fSpinAngle = m_fOpenAmount = 0.0f;
    m_iClosing = 0;
    m_bNeedsSetup = false;
    m_iSelected = 0;
    m_fTargetAngle = m_fRingAngle = 0.0f;
    SetItemsVisibility(true);
  }

  // Opening and closing each take half a second. MIN makes the opening end on exactly 1.0, which
  // the equality test for enlarging the selected item relies on.
  if (!m_iClosing && m_fOpenAmount < 1.0f) {
    m_fOpenAmount = MIN(1.0f, m_fOpenAmount + dt / 0.5f);
  } else if (m_iClosing && m_fOpenAmount > 0.0f) {
    m_fOpenAmount -= dt / 0.5f;
    if (m_fOpenAmount < 0.0f) {
      m_fOpenAmount = 0.0f;
      SetItemsVisibility(false);
    }
  }

  // The ring opens on the side he faces: along -z of his mesh, or along +z
  // for a mesh modelled facing +z (the player's own), a half turn further.
  EMat4 M;
  M.Translate(m_vPlayerPos + EVec3(0.0f, 55.0f, 0.0f));
  M.RotateY(m_vPlayerRot.y + (pPlayer->IsMeshBackwards() ? 180.0f : 0.0f));
  M.Translate(0.0f, 0.0f, -16.0f);
  M.RotateX(-m_fRingTilt);
  M.Translate(0.0f, 0.0f, m_fOpenAmount * 100.0f);

  m_fBobPhase += f * 10.0f;
  m_fSpinAngle += f * 2.5f;
  // The clamp lands the ring exactly on its target, and the input test further down compares the
  // two for equality. A 90 degree step takes 30 sixtieths, half a second.
  if (m_fRingAngle < m_fTargetAngle)
    m_fRingAngle = MIN(m_fTargetAngle, m_fRingAngle + f * 3.0f);
  else if (m_fRingAngle > m_fTargetAngle)
    m_fRingAngle = MAX(m_fTargetAngle, m_fRingAngle - f * 3.0f);
  const float fScaleRate = dtms / 500.0f;

  float fRingOffset = 0.0f, fBob = m_fBobPhase, fSpin = m_fSpinAngle;
  // The offsets advance in the loop header, so a missing entity skipped by continue leaves its gap
  // on the ring instead of shifting the items after it.
  for (int i = 0; i < m_aItems.Num(); ++i, fRingOffset += m_fAngleStep, fBob += m_fAngleStep, fSpin += m_fAngleStep) {
    EEntity* e = GetInventoryItem(i);
    if (!e || !e->IsMeshEntity()) continue;
    EMeshEntity* pItem = static_cast<EMeshEntity*>(e);
    EPhysics* p = pItem->GetPhysics();
    const bool bSelected = i == m_iSelected;
    if (bSelected && m_iClosing) {
      // Into the player's right hand.
      EMesh* pMesh = pPlayer->GetMesh();
      EJoint* pHand = pMesh ? pMesh->FindJoint("handJEndRt_1") : nullptr;
      if (pHand && p) {
        EMat4 W;
        W.Translate(m_vPlayerPos);
        W.RotateX(m_vPlayerRot.x);
        W.RotateY(m_vPlayerRot.y);
        W.RotateZ(m_vPlayerRot.z);
        const EVec3 h = W.Mul(pHand->GetTransWithScale()).GetTranslation();
        // The glide to the hand fills the first half of the closing: at open amount 1 the factor
        // is 1 (the last ring position), at 0.75 it is 0.5 (halfway), and from 0.5 down the item
        // stays in the hand.
        p->SetPosition(h + (m_vSelectedPos - h) * MAX(0.0f, (m_fOpenAmount - 0.5f) * 2.0f));
      }
    } else if (p) {
      EMat4 R = M;
      // The ring unwinds as it opens: closed it is 270 degrees off, half open 135, fully open 0.
      R.RotateZ(m_fRingAngle + (1.0f - m_fOpenAmount) * 270.0f + fRingOffset);
      const EVec3 pos = R.MulVec3(EVec3(0.0f, m_fOpenAmount * 50.0f, 5.0f * Sine(fBob)));
      p->SetPosition(pos);
      p->SetRelRotation(EEuler(0.0f, fSpin, 0.0f).ToMatrix(), true);
      if (bSelected) m_vSelectedPos = pos;
    }
    float s = pItem->GetScale().x;
    // Size changes by 1 in half a second, so growing from 0.5 to 2 takes 0.75 s. Once the ring
    // starts closing, the selected item shrinks like the others.
    if (m_fOpenAmount == 1.0f && bSelected) {
      if (s < 2.0f) s = MIN(2.0f, s + fScaleRate);
    } else if (s > 0.5f) {
      s = MAX(0.5f, s - fScaleRate);
    }
    pItem->SetScale(EVec3(s, s, s));
  }

  // One push moves the selection one item: the stick is read only while
  // the ring stands still. An empty ring has nothing to select.
  const int n = m_aItems.Num();
  if (!m_iClosing && m_fRingAngle == m_fTargetAngle && n > 0) {
    if (in.m_nMoveX < 0 || in.m_aPOVChanged[0] == 27000) {
      // Index and target move in opposite senses so that the selected item always comes to the
      // same spot. With four items, going from item 0 to item 3 sets the target to 90, and 90 +
      // 270 is a full turn.
      m_iSelected = m_iSelected > 0 ? m_iSelected - 1 : n - 1;
      m_fTargetAngle += m_fAngleStep;
    }
    if (in.m_nMoveX > 0 || in.m_aPOVChanged[0] == 9000) {
      m_iSelected = m_iSelected + 1 < n ? m_iSelected + 1 : 0;
      m_fTargetAngle -= m_fAngleStep;
    }
  }

  if (in.m_aButtonPressed[kBUTTON_BLACK]) {
    pPlayer->LoadAnim(kCloseAnim, 0.1f, false);
    pPlayer->SetNewAction("PsackClose", true);
    m_iClosing = 1;
    if (n == 0) m_iSelected = -1;
  } else if (in.m_aButtonPressed[kBUTTON_WHITE] || in.m_aButtonPressed[kBUTTON_A] || in.m_aButtonPressed[kBUTTON_B] ||
             in.m_aButtonPressed[kBUTTON_X] || in.m_aButtonPressed[kBUTTON_Y]) {
    pPlayer->SetNewAction("PsackClose", true);
    m_iClosing = 1;
    // Clearing the selection sends every item back with the ring and leaves Deactivate no name to
    // report.
    m_iSelected = -1;
  }
}
