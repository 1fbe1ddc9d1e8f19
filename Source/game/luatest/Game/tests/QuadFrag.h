// The buffers of a hand-built model fragment of one quad: four positions with
// normals, texture coordinates 0..1 across it and two listed triangles,
// (0, 2, 1) and (2, 3, 1).
#pragma once

#include <cstdint>
#include <cstring>

#include "TWGraphics/Renderer.h"
#include "VERirezo/ModelFrag.h"

namespace quadfrag {

inline void FillBuffers(ERenderer* r, EModelFrag* m, const VERTEX_NOTEX_NORM (&v)[4], const char* szName) {
  static const float uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
  static const uint16_t idx[6] = {0, 2, 1, 2, 3, 1};
  m->m_nVerts = 4;
  m->m_nPolys = 2;
  m->m_phVertBuffer[kMODELFRAGSTREAM_GEOM] = r->CreateVertexBuffer(kVBFORMAT_POSITION_NORMAL, 4, 0, szName);
  m->m_phVertBuffer[kMODELFRAGSTREAM_TEXCOORD] = r->CreateVertexBuffer(kVBFORMAT_TEXCOORD0, 4, 0, szName);
  m->m_hIndexBuffer = r->CreateIndexBuffer(6, 0);
  memcpy(r->LockVertexBuffer(m->m_phVertBuffer[kMODELFRAGSTREAM_GEOM], 4, 0, 0), v, sizeof(v));
  r->UnlockVertexBuffer(m->m_phVertBuffer[kMODELFRAGSTREAM_GEOM]);
  memcpy(r->LockVertexBuffer(m->m_phVertBuffer[kMODELFRAGSTREAM_TEXCOORD], 4, 0, 0), uv, sizeof(uv));
  r->UnlockVertexBuffer(m->m_phVertBuffer[kMODELFRAGSTREAM_TEXCOORD]);
  memcpy(r->LockIndexBuffer(m->m_hIndexBuffer, 6, 0, 0), idx, sizeof(idx));
  r->UnlockIndexBuffer(m->m_hIndexBuffer);
}

}  // namespace quadfrag
