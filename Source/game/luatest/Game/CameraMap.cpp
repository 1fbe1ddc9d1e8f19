// The map camera: pans over the journal's map sheet from straight above
// (type 2), or orbits the world origin for the menu's full-screen map
// (type 1).
#include <cmath>
#include <strings.h>

#include "DirectX/SDLInput.h"
#include "Game/AppInput.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/FrameClock.h"
#include "Game/UIMenu.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/MathGeneral.h"
#include "TWSound/SoundManager.h"
#include "VERirezo/Entity.h"

namespace CameraMap {
const unsigned kWIDEST_WIDTH = 31510, kWIDEST_HEIGHT = 31350, kNARROWEST = 11989;
const float kMENU_MIN_DISTANCE = 19128.0f, kMENU_MAX_DISTANCE = 49794.0f;
const float kHALF_PI = 1.5707963f;
const int kSCROLL_CUE = 38;  // "JournalMapScroll" among the application's start-up cues

struct LevelCentre {
  const char* szName;
  EVec3 vCentre;
};
const LevelCentre kLEVEL_CENTRES[] = {
    {"CALI", EVec3(-3800.1f, 5165.7f, 6074.3f)},
    {"CALI_Night", EVec3(-3800.1f, 5165.7f, 6074.3f)},
    {"CASA", EVec3(6482.6f, -1521.0f, -6900.4f)},
    {"CAJA", EVec3(-21564.7f, -3560.9f, -240.7f)},
};

unsigned Clamp(unsigned v, unsigned lo, unsigned hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace CameraMap

void ECamera::InitMapCamera() {
  m_eType = kCAMERA_MAP;
  SetMapCameraType(2);
  m_fMenuMapYaw = m_fMenuMapPitch = 0.0f;
  m_fMenuMapDistance = 30000.0f;
  for (EVec2& b : m_avMapBounds) b = EVec2(0.0f, 0.0f);
}

void ECamera::SetMapCameraType(int eType) {
  m_iMapType = eType;
  if (eType == 2) {
    SetFieldOfView(0.0f, 0.0f, 0.0f, 0.0f);
    m_dwMapExtentWidth = CameraMap::kWIDEST_WIDTH;
    m_dwMapExtentHeight = CameraMap::kWIDEST_HEIGHT;
  } else if (eType == 1) {
    m_dwMapExtentWidth = 21749;
    m_dwMapExtentHeight = 21669;
    SetViewportFarZ(70000.0f);
    SetFieldOfView(90.0f, 0.0f, 0.0f, 0.0f);
    if (g_pCurrentRenderer) {
      SetViewportWidth(g_pCurrentRenderer->GetDisplayWidth());
      SetViewportHeight(g_pCurrentRenderer->GetDisplayHeight());
    }
    m_mView = m_mViewToWorld = m_mProjection = m_mInverseProjection = m_mViewProj = EMat4();
    SetPosition(EVec3(0.0f, 0.0f, 0.0f));
  }
}

void ECamera::SetMapCameraBounds(const EVec2& vOutMin, const EVec2& vOutMax, const EVec2& vInMin, const EVec2& vInMax) {
  m_avMapBounds[0] = vOutMin;
  m_avMapBounds[1] = vOutMax;
  m_avMapBounds[2] = vInMin;
  m_avMapBounds[3] = vInMax;
}

void ECamera::ResetMapCamera() {
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  EVec3 p = pPlayer ? pPlayer->GetPosition() : EVec3(0.0f, 0.0f, 0.0f);
  const char* szLevel = AppLevel() ? AppLevel()->m_szCurrentLevelName : "";
  for (const CameraMap::LevelCentre& c : CameraMap::kLEVEL_CENTRES)
    if (strcasecmp(szLevel, c.szName) == 0) p = c.vCentre;
  p.y = 20000.0f;
  SetPosition(p);
}

void ECamera::UpdateMapCamera(const Input* pInput, float) {
  using namespace CameraMap;
  if (!pInput) return;
  if (m_iMapType == 1) {
    // The sticks' steps are taken once a slice of the camera's update, so
    // the turn takes as long whatever the frame rate.
    if (pInput->m_nLookY != 0)
      m_fMenuMapDistance =
          PIN(m_fMenuMapDistance + 2.0f * (float)pInput->m_nLookY, kMENU_MIN_DISTANCE, kMENU_MAX_DISTANCE);
    m_fMenuMapYaw += (float)pInput->m_nMoveX / 6000.0f;
    m_fMenuMapPitch = PIN(m_fMenuMapPitch + (float)pInput->m_nMoveY / 6000.0f, -kHALF_PI, kHALF_PI);
    EVec3 d(sinf(m_fMenuMapYaw), sinf(m_fMenuMapPitch), cosf(m_fMenuMapYaw));
    if (d.LengthSquared() > 1.0f) d.Normalize();
    const EVec3 origin(0.0f, 0.0f, 0.0f);
    SetPosition(origin - d * m_fMenuMapDistance);
    CameraLookAt(origin);
    return;
  }
  // The journal's map pans by the frame's real time and the pointer's
  // motion: once a frame, on the update's first slice.
  if (m_iMapType != 2 || !TestFirstSubStep()) return;

  m_fMapZoom = 1.0f - (float)(kWIDEST_WIDTH - (float)m_dwMapExtentWidth) / (float)(kWIDEST_WIDTH - kNARROWEST);
  const EVec2 lo = m_avMapBounds[2] + (m_avMapBounds[0] - m_avMapBounds[2]) * m_fMapZoom;
  const EVec2 hi = m_avMapBounds[3] + (m_avMapBounds[1] - m_avMapBounds[3]) * m_fMapZoom;
  const float fRealMs = AppClock() ? AppClock()->GetRealDeltaTimeMS() : 0.0f;
  const float step = fRealMs * MAX(m_fMapZoom, 0.25f) * 15.0f;

  EMat4 m;
  m.SetFromBasisVectors(EVec3(1.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, -1.0f), EVec3(0.0f, 1.0f, 0.0f));
  SetRotationQuat(EQuat(m));

  // The zoom buttons are read but the extent keeps its width.
  m_dwMapExtentWidth = Clamp(m_dwMapExtentWidth, kNARROWEST, kWIDEST_WIDTH);
  m_dwMapExtentHeight = Clamp(m_dwMapExtentHeight, kNARROWEST, kWIDEST_HEIGHT);

  const EVec3 A((float)pInput->m_nLookX / 100.0f, 0.0f, (float)pInput->m_nLookY / 100.0f);
  EVec3 vMove = A * step;
  EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
  if (A == EVec3(0.0f, 0.0f, 0.0f) && ZARInput_IsInputActive(kINPUT_MOUSE_LEFT) && pMenu && pMenu->GetInGameMenu() &&
      pMenu->GetInGameMenu()->GetMapSheet()->IsMapClicked()) {
    // A drag: the map moves with the pointer, so that the place under the
    // pointer stays under it and the pointer stays where the mouse put it.
    // The camera's whole view is drawn across the map's window: a world
    // unit's length on the 640 by 480 screen, scaled to the window, is its
    // length in the window.
    const EBox2& box = pMenu->GetInGameMenu()->GetMapSheet()->GetMapScreenBox();
    const EVec2 d = *AppInput()->GetMousePoint() - AppInput()->GetLastMousePoint();
    const EVec3 e = WorldCoordsToScreen(GetPosition(), true);
    const EVec3 ex = WorldCoordsToScreen(GetPosition() + EVec3(1000.0f, 0.0f, 0.0f), true);
    const EVec3 ez = WorldCoordsToScreen(GetPosition() + EVec3(0.0f, 0.0f, 1000.0f), true);
    const float fPerX = (ex.x - e.x) / 1000.0f * box.Width() / 640.0f;
    const float fPerZ = (ez.y - e.y) / 1000.0f * box.Height() / 480.0f;
    vMove = EVec3(0.0f, 0.0f, 0.0f);
    if (fPerX != 0.0f && fPerZ != 0.0f) vMove = EVec3(-d.x / fPerX, 0.0f, -d.y / fPerZ);
  }

  const bool bMoving = vMove.Length() > 0.0f;
  EVec3 p = GetPosition() + vMove;
  const float x = PIN(p.x, lo.x, hi.x), z = PIN(p.z, lo.y, hi.y);
  const bool bClampedX = x != p.x, bClampedZ = z != p.z;
  p.x = x;
  p.z = z;
  SetPosition(p);

  ESoundManager* pSound = AppManagers() ? AppManagers()->m_pSoundManager : nullptr;
  if (pSound) {
    const unsigned uCue = AppManagers()->m_auStartupSoundCues[kSCROLL_CUE];
    if (bMoving && !(bClampedX && bClampedZ)) {
      if (!pSound->SoundCueIsPlaying(uCue)) pSound->PlaySoundCue(uCue, 0, false);
    } else {
      pSound->StopSoundCue(uCue, 0, 0);
    }
  }

  SetViewportWidth(m_dwMapExtentWidth);
  SetViewportHeight(m_dwMapExtentHeight);
}
