// The application's cameras and camera channels as the engine's subsystems
// reach them: the main channel's camera, the camera and channel being drawn,
// and the view tests over the channels. GameApp derives from it.
#pragma once

#include "Game/CameraChannel.h"
#include "TWMath/BoundingBox.h"

class ECamera;
class ECameraPath;
class EVisibilityCache;
enum CAMERATYPE : int;
template <class T>
class EDataArray;

class EAppCameras {
public:
  enum { kNUM_CAMERAS = 9, kNUM_CAMERA_CHANNELS = 12 };

  // An index out of range is fatal; the main channel always keeps a camera.
  virtual ECamera* GetCamera(int dwCameraIndex) = 0;
  virtual ECameraChannel& GetCameraChannel(int dwChannelIndex) = 0;
  ECameraChannel& GetMainChannel() { return m_aCameraChannels[0]; }
  // The camera of the main channel.
  ECamera* GetCurrentCamera() { return m_aCameraChannels[0].m_pCamera; }
  void SetRenderCamera(ECamera* pCamera) { m_pRenderCamera = pCamera; }
  ECamera* GetRenderCamera() const { return m_pRenderCamera; }
  void SetRenderChannel(ECameraChannel* pChannel) { m_pRenderChannel = pChannel; }
  ECameraChannel* GetRenderChannel() const { return m_pRenderChannel; }
  // Whether the camera of channel 0 or of a channel active this frame sees
  // the box.
  virtual bool BoxVisible(const EBox3& box, EVisibilityCache* pCache = nullptr, bool bRelative = false) const = 0;
  // Over the main channel and the switched-on channels with a camera: the
  // nearest distance from a camera that sees the box (1e9 when none), and
  // the largest screen diagonal of the box in pixels (0 when none).
  virtual float NearestViewDistance(const EBox3& box) = 0;
  virtual float LargestPixelDiagonal(const EBox3& box) = 0;
  virtual void AssignCameraToChannel(int dwCameraIndex, int dwChannelIndex) = 0;
  virtual void AssignCameraToChannel(ECamera* pCamera, int dwChannelIndex) = 0;
  virtual void SetCameraType(int dwCameraIndex, CAMERATYPE eType) = 0;
  virtual void SetCameraType(ECamera* pCamera, CAMERATYPE eType) = 0;
  // Whether scripts may change the cameras now.
  virtual bool AllowCameraScriptMods() = 0;

  ECamera* m_aCameras[kNUM_CAMERAS];
  ECameraChannel m_aCameraChannels[kNUM_CAMERA_CHANNELS];
  ECamera* m_pRenderCamera = nullptr;
  ECameraChannel* m_pRenderChannel = nullptr;
  ECamera* m_pMapCamera = nullptr;
  // The camera paths ("Camera Paths", 16 entries), made at start-up.
  EDataArray<ECameraPath>* m_pCameraPaths = nullptr;

protected:
  ~EAppCameras() = default;
};

// The running application's cameras; null while there is no application.
// Kept by the assignment of gGameApp (Game/GameApp.h); read inline, as the
// engine reaches it in its inner loops.
extern EAppCameras* g_pAppCameras;
inline EAppCameras* AppCameras() { return g_pAppCameras; }
