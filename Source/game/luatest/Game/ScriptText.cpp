// The text scripts put on the screen and in the world.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DialogManager/DialogManager.h"
#include "Game/Camera.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/GameApp.h"
#include "Game/ScreenOverlays.h"
#include "Game/UI/UserInterfaceManager.h"
#include "TWMath/Matrix.h"
#include "TWMath/Quaternion.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Joint.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshEntityActions.h"

namespace {

const char kSCRIPT_TEXT_POOL[] = "ScriptText Lines";
const unsigned kSCRIPT_TEXT3D_FLAGS = 8;

// The localised text of a line code or plain text; the text itself without
// an application.
const char* ScriptTextLocalized(const char* szText) {
  if (!szText) return "";
  const char* p = gGameApp ? gGameApp->LookupLocalizedString(szText) : szText;
  return p ? p : "";
}

// Keeps at most 254 characters plus the terminator, so longer text is cut to fit the 256 byte
// buffer.
void ScriptTextCopy(char (&dst)[256], const char* szText) { snprintf(dst, sizeof(dst), "%.254s", szText); }

// While this is true render2d draws nothing and leaves the fade clocks alone. Without an
// application or a bubble it is false.
bool TextBubbleMoving() {
  EMeshEntity* pBubble = gGameApp ? gGameApp->GetThoughtBubble() : nullptr;
  return pBubble && (pBubble->InAction(kBAS_Open) || pBubble->InAction(kBAS_Closing));
}

// A negative value means "leave as it is", so AdjustLine2 can change one component and pass -1 for
// the rest. It follows that a negative coordinate can't be set this way.
void ScriptTextKeep(float& stored, float value) {
  if (value >= 0.0f) stored = value;
}

}  // namespace

// AddLine2 writes each of these fields again when it fills a line, so a new field has to be set in
// both places.
EScriptTextLine2D::EScriptTextLine2D()
    : m_vPosition(0.0f, 0.0f),
      m_vScale(1.0f, 1.0f),
      m_fElapsedMS(0.0f),
      m_fFadeInMS(0.0f),
      m_fFadeOutMS(0.0f),
      m_iFont(1),
      m_vFontColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_vFontShadeColor(0.0f, 0.0f, 0.0f, 1.0f),
      m_bHighPriority(false),
      m_bFadingOut(false),
      m_bShowInCutscene(false),
      m_uLayer(1),
      m_bTextBox(false),
      m_fWrapWidth(0.0f),
      m_bFadeWithHUD(true),
      m_uTextFlags(0) {
  m_szText[0] = '\0';
}

// As with the 2D line, AddLine3 sets the same fields again for each new line.
EScriptTextLine3D::EScriptTextLine3D()
    : m_vPosition(0.0f, 0.0f, 0.0f),
      m_vScale(1.0f, 1.0f, 1.0f),
      m_iFont(1),
      m_vFontColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_vFontShadeColor(0.0f, 0.0f, 0.0f, 1.0f),
      m_eRotation(0.0f, 0.0f, 0.0f),
      m_pAttachEntity(nullptr),
      m_bFaceCamera(false),
      m_bBoneMissingTraced(false) {
  m_szText[0] = '\0';
  m_szBoneName[0] = '\0';
}

// Allocates nothing. A null pool means Startup has not run, and the methods test for that before
// they touch the slot arrays.
EScriptTextManager::EScriptTextManager()
    : m_pLines2D(nullptr), m_pSlots2D(nullptr), m_iLastSlot2D(0), m_pLines3D(nullptr), m_pSlots3D(nullptr),
      m_iLastSlot3D(0) {}

void EScriptTextManager::Startup() {
  // A second call keeps the existing pools and the lines in them.
  if (m_pLines2D) return;
  m_pLines2D = new EDataArray<EScriptTextLine2D>(kSCRIPT_TEXT_POOL, kMAX_LINES, 0, kMEMTYPE_Misc);
  // The empty parentheses zero the array, and an id of 0 marks a free slot.
  m_pSlots2D = new EDataId[kMAX_LINES]();
  m_pLines3D = new EDataArray<EScriptTextLine3D>(kSCRIPT_TEXT_POOL, kMAX_LINES, 0, kMEMTYPE_Misc);
  m_pSlots3D = new EDataId[kMAX_LINES]();
}

// Works without an earlier Startup too, since purging checks its pointers and deleting null does
// nothing. Resetting the pointers lets Startup build everything anew later.
void EScriptTextManager::Shutdown() {
  PurgeAllLines();
  delete m_pLines2D;
  delete m_pLines3D;
  delete[] m_pSlots2D;
  delete[] m_pSlots3D;
  m_pLines2D = nullptr;
  m_pLines3D = nullptr;
  m_pSlots2D = nullptr;
  m_pSlots3D = nullptr;
}

void EScriptTextManager::PurgeAllLines() {
  if (m_pLines2D) m_pLines2D->DeleteAll();
  if (m_pLines3D) m_pLines3D->DeleteAll();
  // The slots are cleared along with the pools, so none keeps the id of a deleted line.
  if (m_pSlots2D) std::fill(m_pSlots2D, m_pSlots2D + kMAX_LINES, 0u);
  if (m_pSlots3D) std::fill(m_pSlots3D, m_pSlots3D + kMAX_LINES, 0u);
  m_iLastSlot2D = 0;
  m_iLastSlot3D = 0;
}

// Callers know a 2D line by its slot number; the slot holds the pool id, and the pool gives the
// line. The range check also covers the -1 of a failed AddLine2, so passing that on to the other
// 2D methods has no effect.
EScriptTextLine2D* EScriptTextManager::GetLine2(int iSlot) const {
  if (!m_pLines2D || iSlot < 0 || iSlot >= kMAX_LINES || !m_pSlots2D[iSlot]) return nullptr;
  return m_pLines2D->ElementTryToGet(m_pSlots2D[iSlot]);
}

// Puts the line in the lowest slot without a live line and returns that slot number. The result is
// -1 when Startup has not run, when no slot is free or when the pool gives no element.
int EScriptTextManager::AddLine2(const char* szText, const EVec2& vPosition, const EVec2& vScale,
                                 const EVec4& vColor, const EVec4& vShadeColor, float fFadeInMS, float fFadeOutMS,
                                 int iFont, bool bHighPriority, bool bShowInCutscene, bool bTextBox, float fWrapWidth,
                                 uint32_t uTextFlags) {
  if (!m_pLines2D) return -1;
  int iSlot = 0;
  while (iSlot < kMAX_LINES && GetLine2(iSlot)) ++iSlot;
  if (iSlot == kMAX_LINES) return -1;
  const EDataId id = m_pLines2D->ElementNew();
  if (!id) return -1;
  EScriptTextLine2D* p = m_pLines2D->ElementGet(id);
  ScriptTextCopy(p->m_szText, ScriptTextLocalized(szText));
  p->m_vPosition = vPosition;
  p->m_vScale = vScale;
  p->m_fElapsedMS = 0.0f;
  p->m_fFadeInMS = fFadeInMS;
  p->m_fFadeOutMS = fFadeOutMS;
  p->m_iFont = iFont;
  p->m_vFontColor = vColor;
  p->m_vFontShadeColor = vShadeColor;
  p->m_bHighPriority = bHighPriority;
  p->m_bFadingOut = false;
  p->m_bShowInCutscene = bShowInCutscene;
  // This is just the starting layer; SetDrawPriority can replace it with another.
  p->m_uLayer = bHighPriority ? 2 : 1;
  p->m_bTextBox = bTextBox;
  p->m_fWrapWidth = fWrapWidth;
  p->m_bFadeWithHUD = true;
  p->m_uTextFlags = uTextFlags;
  m_pSlots2D[iSlot] = id;
  return m_iLastSlot2D = iSlot;
}

// Changes position, scale, colours and text of a live line. The alpha of both colours and the fade
// state stay as they are, and a null text keeps the old one. New text is localised just as in
// AddLine2.
void EScriptTextManager::AdjustLine2(int iSlot, const EVec2& vPosition, const EVec2& vScale, const EVec4& vColor,
                                     const EVec4& vShadeColor, const char* szText) {
  EScriptTextLine2D* p = GetLine2(iSlot);
  if (!p) return;
  ScriptTextKeep(p->m_vPosition.x, vPosition.x);
  ScriptTextKeep(p->m_vPosition.y, vPosition.y);
  ScriptTextKeep(p->m_vScale.x, vScale.x);
  ScriptTextKeep(p->m_vScale.y, vScale.y);
  ScriptTextKeep(p->m_vFontColor.x, vColor.x);
  ScriptTextKeep(p->m_vFontColor.y, vColor.y);
  ScriptTextKeep(p->m_vFontColor.z, vColor.z);
  ScriptTextKeep(p->m_vFontShadeColor.x, vShadeColor.x);
  ScriptTextKeep(p->m_vFontShadeColor.y, vShadeColor.y);
  ScriptTextKeep(p->m_vFontShadeColor.z, vShadeColor.z);
  if (szText) ScriptTextCopy(p->m_szText, ScriptTextLocalized(szText));
}

// Only starts the fade out. The line keeps its slot until render2d finds its alpha at 0 and
// deletes it, so the slot can't be reused before that.
void EScriptTextManager::RemoveLine2(int iSlot) {
  if (EScriptTextLine2D* p = GetLine2(iSlot)) {
    p->m_bFadingOut = true;
    p->m_fElapsedMS = 0.0f;
  }
}

void EScriptTextManager::SetDrawPriority(int iSlot, uint32_t uLayer) {
  if (EScriptTextLine2D* p = GetLine2(iSlot)) p->m_uLayer = uLayer;
}

// With the flag off, render2d leaves the HUD factor out of this line's alpha.
void EScriptTextManager::SetTextEnableFadeForHUD2(int iSlot, bool bEnable) {
  if (EScriptTextLine2D* p = GetLine2(iSlot)) p->m_bFadeWithHUD = bEnable;
}

// Unlike AddLine2 this returns the pool id, not the slot number, and the other 3D methods expect
// that id. Failure is again -1.
int EScriptTextManager::AddLine3(const char* szText, const EVec3& vPosition, const EVec3& vScale,
                                 const EVec4& vColor, const EVec4& vShadeColor, int iFont, const EEuler& eRotation,
                                 bool bLocalize, bool bFaceCamera) {
  if (!m_pLines3D) return -1;
  int iSlot = 0;
  while (iSlot < kMAX_LINES && m_pSlots3D[iSlot] && m_pLines3D->ElementTryToGet(m_pSlots3D[iSlot])) ++iSlot;
  if (iSlot == kMAX_LINES) return -1;
  const EDataId id = m_pLines3D->ElementNew();
  if (!id) return -1;
  EScriptTextLine3D* p = m_pLines3D->ElementGet(id);
  // Without localisation the text is copied unchanged, and null becomes an empty line.
  ScriptTextCopy(p->m_szText, bLocalize ? ScriptTextLocalized(szText) : (szText ? szText : ""));
  p->m_vPosition = vPosition;
  p->m_vScale = vScale;
  p->m_iFont = iFont;
  p->m_vFontColor = vColor;
  p->m_vFontShadeColor = vShadeColor;
  p->m_eRotation = eRotation;
  // A new line starts unattached; AttachToEntityBone has to follow with the id returned here.
  p->m_pAttachEntity = nullptr;
  p->m_bFaceCamera = bFaceCamera;
  p->m_szBoneName[0] = '\0';
  p->m_bBoneMissingTraced = false;
  m_pSlots3D[iSlot] = id;
  m_iLastSlot3D = iSlot;
  return (int)id;
}

EScriptTextLine3D* EScriptTextManager::GetLine3(int iId) const {
  return m_pLines3D && iId ? m_pLines3D->ElementTryToGet((EDataId)iId) : nullptr;
}

// 3D lines have no fade, so the line goes at once, and the slot that held its id is freed with it.
void EScriptTextManager::RemoveLine3(int iId) {
  EScriptTextLine3D* p = GetLine3(iId);
  if (!p) return;
  m_pLines3D->ElementDelete(p);
  for (int i = 0; i < kMAX_LINES; ++i)
    if (m_pSlots3D[i] == (EDataId)iId) m_pSlots3D[i] = 0;
}

void EScriptTextManager::AttachToEntityBone(int iId, EMeshEntity* pEntity, const char* szBoneName) {
  EScriptTextLine3D* p = GetLine3(iId);
  if (!p || !pEntity || !szBoneName) return;
  p->m_pAttachEntity = pEntity;
  // A bone name longer than the buffer is cut and still terminated.
  snprintf(p->m_szBoneName, sizeof(p->m_szBoneName), "%s", szBoneName);
  // A new attachment may warn about its own missing bone once more.
  p->m_bBoneMissingTraced = false;
}

// Must run while dead entities still exist in memory, because it asks each attached one whether it
// is dead. Only the pointer is dropped; the line keeps its slot.
void EScriptTextManager::CleanupReferences() {
  if (!m_pLines3D) return;
  for (int i = 0; i < kMAX_LINES; ++i) {
    EScriptTextLine3D* p = m_pSlots3D[i] ? m_pLines3D->ElementTryToGet(m_pSlots3D[i]) : nullptr;
    if (p && p->m_pAttachEntity && p->m_pAttachEntity->IsDead()) p->m_pAttachEntity = nullptr;
  }
}

void EScriptTextManager::render2d() {
  if (!m_pLines2D || m_pLines2D->GetNumUsed() == 0 || !gGameApp) return;
  // This comes before the clocks advance, so lines neither fade nor expire while the bubble moves
  // or a dialog choice is up.
  if (TextBubbleMoving() || EDialogChoiceControlHandler::IsActive()) return;
  const float fHUD = gGameApp->m_UserInterface.m_fHUDVisibility;
  // The more of the HUD is visible, the fainter the line: a visibility of 0.25 leaves a factor of
  // 0.75.
  const float fHUDFactor = fHUD > 0.0f ? 1.0f - fHUD : 1.0f;
  const float dt = gGameApp->GetRealDeltaTimeMS();
  for (int i = 0; i < kMAX_LINES; ++i) {
    EScriptTextLine2D* p = GetLine2(i);
    if (!p) continue;
    p->m_fElapsedMS += dt;
    float a;
    if (p->m_bFadingOut) {
      // With a fade out of 500 ms and 125 ms elapsed the alpha is 1 - 0.25 = 0.75. A time of 0 or
      // less skips the division and removes the line on this pass.
      a = p->m_fFadeOutMS > 0.0f ? 1.0f - std::min(p->m_fElapsedMS / p->m_fFadeOutMS, 1.0f) : 0.0f;
      if (a <= 0.0f) {
        // The line is gone after this, so its slot is cleared and the rest of the pass is skipped
        // for it.
        m_pLines2D->ElementDelete(p);
        m_pSlots2D[i] = 0;
        continue;
      }
    } else {
      // Without a fade in time the line appears at full strength straight away.
      a = p->m_fFadeInMS > 0.0f ? std::min(p->m_fElapsedMS / p->m_fFadeInMS, 1.0f) : 1.0f;
    }
    EFont* pFont = p->m_iFont > 0 ? gGameApp->GetFont((unsigned)p->m_iFont) : nullptr;
    // The font is checked after the fade step, so a line whose font can't be found still fades out
    // and frees its slot.
    if (!pFont) continue;
    float fAlpha = p->m_vFontColor.w * a;
    if (p->m_bFadeWithHUD) fAlpha *= fHUDFactor;
    const EVec4 colour(p->m_vFontColor.x, p->m_vFontColor.y, p->m_vFontColor.z,
                       std::min(1.0f, std::max(0.0f, fAlpha)));
    if (p->m_bTextBox) {
      // The text box gets pointers to these copies, so nothing it does with them can shift the
      // stored line. The shade colour and text flags are not passed on in this case.
      EVec2 at = p->m_vPosition;
      EVec2 scale = p->m_vScale;
      gGameApp->GetDialogManager()->RenderTextBox(p->m_iFont, &at, p->m_szText, p->m_fWrapWidth, &colour, &scale, 0,
                                                  false, p->m_uLayer, nullptr);
      continue;
    }
    EArray<EString> lines;
    pFont->WordWrap(p->m_szText, p->m_fWrapWidth, lines, p->m_vScale.x);
    const int x = (int)p->m_vPosition.x;
    int y = (int)p->m_vPosition.y;
    // The spacing is 30 units times the vertical scale, cut to a whole number: a scale of 0.75
    // gives 22.5 and so 22.
    const int step = (int)(p->m_vScale.y * 30.0f);
    for (int l = 0; l < lines.Num(); ++l, y += step)
      pFont->DisplayText((unsigned)x, (unsigned)y, (const char*)lines[l], p->m_uTextFlags, &colour,
                         &p->m_vFontShadeColor, &p->m_vScale, p->m_uLayer, 0);
  }
}

void EScriptTextManager::render3d() {
  if (!m_pLines3D || m_pLines3D->GetNumUsed() == 0 || !gGameApp) return;
  for (int i = 0; i < kMAX_LINES; ++i) {
    EScriptTextLine3D* p = m_pSlots3D[i] ? m_pLines3D->ElementTryToGet(m_pSlots3D[i]) : nullptr;
    if (!p) continue;
    EFont* pFont = p->m_iFont > 0 ? gGameApp->GetFont((unsigned)p->m_iFont) : nullptr;
    if (!pFont) continue;
    EEuler rotation = p->m_eRotation;
    const EMat4* pMatrix = nullptr;
    // Declared outside the branch that fills it, because pMatrix points to it until the draw call
    // at the end of the loop body.
    EMat4 placement;
    // An entity on its way out is let go: the line stays where it is.
    if (p->m_pAttachEntity && p->m_pAttachEntity->IsDead()) p->m_pAttachEntity = nullptr;
    // Facing the camera takes precedence over an attachment. Such a line gets the camera's
    // rotation in place of its own and no bone matrix, even if an entity is attached.
    if (p->m_bFaceCamera) {
      if (ECamera* pCamera = gGameApp->GetCurrentCamera()) {
        const EVec3 e = pCamera->GetRotationQuat().ToEuler();
        rotation = EEuler(e.x, e.y, e.z);
      }
    } else if (p->m_pAttachEntity) {
      EMesh* pMesh = p->m_pAttachEntity->GetMesh();
      EJoint* pJoint = pMesh ? pMesh->FindJoint(p->m_szBoneName) : nullptr;
      if (!pJoint) {
        // The flag limits the warning to one per attachment; otherwise it would repeat on every
        // pass.
        if (!p->m_bBoneMissingTraced)
          g_ErrorManager.TraceMessagef(TT_Warning, "Script text: no bone \"%s\" on \"%s\"", p->m_szBoneName,
                                       p->m_pAttachEntity->GetName());
        p->m_bBoneMissingTraced = true;
        // The line is not drawn without its bone, but the search is repeated on the next pass, so
        // it appears as soon as the bone can be found.
        continue;
      }
      // Combines the mesh's transform with the joint's pose anew on each pass, so the text moves
      // along with the bone.
      placement = pMesh->GetInclusiveTrans().Mul(pJoint->m_mPose);
      pMatrix = &placement;
    }
    // pMatrix is still null here for unattached and camera-facing lines, so only attached ones
    // bring a bone placement.
    pFont->Display3dTextOriented(p->m_vPosition.x, p->m_vPosition.y, p->m_vPosition.z, p->m_szText, kSCRIPT_TEXT3D_FLAGS,
                                 &p->m_vFontColor, &p->m_vFontShadeColor, &p->m_vScale, &rotation, pMatrix);
  }
}
