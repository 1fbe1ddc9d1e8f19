// A camera channel: one of the views the frame can draw, with its camera.
// Secondary channels are rendered into monitor textures and measured by
// occlusion queries.
#pragma once

class ECamera;
class EMeshEntity;

// Bits of a channel's flag word.
enum {
  kCHANNELFLAG_ACTIVE = 0x01,         // a monitor or projected light showing it was seen this frame
  kCHANNELFLAG_DEELITE = 0x02,        // DeeLite mode
  kCHANNELFLAG_SCRIPT_CAMERA = 0x04,  // made by a script: never a monitor
  kCHANNELFLAG_QUERY_WANTED = 0x08,   // an occlusion query is asked for
  kCHANNELFLAG_QUERY_PENDING = 0x10,  // the query was issued; its result waits
};

struct ECameraChannel {
  ECameraChannel() { Clear(); }
  void Clear() {
    m_pCamera = nullptr;
    m_dwFlags = 0;
    m_dwWidth = m_dwHeight = 128;
    m_hTexture = 0;
    m_fDistance = 1e9f;
    m_fStaticMinAlpha = m_fStaticMaxAlpha = 0.0f;
    m_fStaticScale = 1.0f;
    m_idMaskTexture = 0;
    m_eFilter = 0;
    m_idDeeLiteTexture = 0;
    m_idFixedTexture = 0;
    m_pDeeLiteEntity = nullptr;
    m_pQueryEntity = nullptr;
    m_fVisibleRatio = 0.0f;
  }
  // The channel has a DeeLite background and no copy of the frame is
  // pending.
  bool TestFixedBackground() const;

  ECamera* m_pCamera;
  unsigned m_dwFlags;
  unsigned m_dwWidth, m_dwHeight;  // size of the monitor texture
  unsigned m_hTexture;             // the monitor texture, made on first use
  float m_fDistance;               // nearest monitor surface seen this frame
  float m_fStaticMinAlpha, m_fStaticMaxAlpha;  // maximum 0: no movie static
  float m_fStaticScale;
  unsigned m_idMaskTexture;     // game texture multiplied over the picture
  unsigned m_eFilter;           // a FILTERTYPE, 0 none
  unsigned m_idDeeLiteTexture;  // background game texture
  unsigned m_idFixedTexture;    // shown instead of the camera's scene
  EMeshEntity* m_pDeeLiteEntity;
  EMeshEntity* m_pQueryEntity;
  float m_fVisibleRatio;  // -1 while a query is pending
};
