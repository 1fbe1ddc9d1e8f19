// Developer captures: screenshots, high-resolution tiled shots and
// environment cube maps.
#include "Game/GameCaptures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Game/Camera.h"
#include "Game/GameApp.h"
#include "Game/GameScreenBlits.h"
#include "TWGraphics/BMPFile.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/Matrix.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/MeshFragFacts.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/Sprite.h"
#include "VERirezo/TextureManager.h"

namespace gamecaptures {

namespace {
// The default drawer: geometry first, so that the overlays come on top.
void DrawFrameScene(GameApp& app) {
  app.RenderSceneGeometry();
  app.RenderSceneOverlays();
}
// Never null: it starts with the default, and SetSceneDrawer turns null back into the default.
// DrawScene can therefore call it unchecked.
DrawSceneFn s_pfnDrawScene = DrawFrameScene;

void DrawScene(GameApp& app) { s_pfnDrawScene(app); }

// Writes the whole buffer; false when the file took less.
bool WriteAll(FILE* f, const void* p, size_t n) { return fwrite(p, 1, n, f) == n; }
}  // namespace

EMat4 TileProjection(const EMat4& p, int iColumn, int iRow) {
  // Enlarges the view three times and shifts one of nine tiles into the clip range. Elements 8 and
  // 9 are replaced, not added to, so an off-centre input would lose its shift. Column 0 gets 2,
  // column 1 gets 0 and column 2 gets -2 in element 8. Column 0 is the right third of the picture,
  // which is why the tiles are joined from column 2 down.
  EMat4 t = p;
  t.m[0] *= 3.0f;
  t.m[5] *= 3.0f;
  t.m[8] = 2.0f - 2.0f * (float)iColumn;
  t.m[9] = -(2.0f - 2.0f * (float)iRow);
  return t;
}

void SetSceneDrawer(DrawSceneFn pfnDraw) { s_pfnDrawScene = pfnDraw ? pfnDraw : DrawFrameScene; }

float BlurExponent(float fExponent) {
  // A smaller input gives a sharper result: 0.1 becomes 100, 2 becomes 0.25 and is raised to 1,
  // and 0.001 is cut to 64000. CaptureEnvironmentMap takes 0 as "no blur" and does not call this.
  const float e = 1.0f / (fExponent * fExponent);
  return e < 1.0f ? 1.0f : (e > 64000.0f ? 64000.0f : e);
}

// Each output texel is a weighted mean over all texels of all six faces, so the source and
// destination buffers must be separate. The cost grows with the fourth power of the size: at 32
// there are 6144 texels and about 38 million pairs, and doubling the size takes sixteen times as
// long.
void BlurCubeFaces(const uint32_t* const apSource[6], uint32_t* const apDest[6], unsigned dwSize, float e) {
  const unsigned S = dwSize;
  // Texel 0 lies at 0 and texel S - 1 at 1, so the outer texels sit exactly on the face edges. A
  // size of 1 would divide by zero and uses step 0.
  const float step = S > 1 ? 1.0f / (float)(S - 1) : 0.0f;
  // Directions of every texel once.
  EVec3* pDirs = new EVec3[6 * S * S];
  for (int g = 0; g < 6; ++g)
    for (unsigned l = 0; l < S; ++l)
      for (unsigned k = 0; k < S; ++k)
        pDirs[(g * S + l) * S + k] = GetCubemapNormal((CUBEMAPFACE)g, (float)k * step, (float)l * step);
  for (int f = 0; f < 6; ++f) {
    for (unsigned j = 0; j < S; ++j)
      for (unsigned i = 0; i < S; ++i) {
        const EVec3& n = pDirs[(f * S + j) * S + i];
        float sum[3] = {0.0f, 0.0f, 0.0f}, weights = 0.0f;
        for (int g = 0; g < 6; ++g)
          for (unsigned t = 0; t < S * S; ++t) {
            // The flat index g * S * S + t addresses the same entry as the fill loop above, with t
            // = l * S + k, and also matches the row order of the source pixels.
            float w = n.Dot(pDirs[g * S * S + t]);
            // Texels facing away get weight 0; the upper limit catches rounding just above 1.
            w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
            // Tiny weights are dropped before powf, which spares the costly call for directions
            // that would add nothing, and once more after it.
            if (w <= 0.00001f) continue;
            if (e > 1.0f) {
              w = powf(w, e);
              if (w <= 0.00001f) continue;
            }
            const uint32_t c = apSource[g][t];
            sum[0] += (float)((c >> 16) & 0xFF) / 255.0f * w;
            sum[1] += (float)((c >> 8) & 0xFF) / 255.0f * w;
            sum[2] += (float)(c & 0xFF) / 255.0f * w;
            weights += w;
          }
        // With directions of unit length, the texel itself always contributes a weight near 1, so
        // the division below has a sound divisor even for large exponents.
        EASSERT(weights > 0.0f);
        uint32_t out = 0xFF000000u;
        for (int ch = 0; ch < 3; ++ch) {
          float v = sum[ch] / weights;
          v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
          // The shift runs 16, 8, 0 for red, green and blue. A mean of 0.5 is stored as 128.
          out |= (uint32_t)(v * 255.0f + 0.5f) << (16 - 8 * ch);
        }
        apDest[f][j * S + i] = out;
      }
    g_ErrorManager.TraceMessagef("Completed processing for face %i...\n", f);
  }
  delete[] pDirs;
}

}  // namespace gamecaptures

bool GameApp::CaptureScreenShot() {
  if (!gFile || !m_pRenderer) return false;
  const char* szUnique = gFile->GetUniqueFilename("Dask_SS", "bmp", kFILELOC_WritePath);
  if (!szUnique) return false;
  char szName[300];
  // A copy is kept because the file manager is asked for further paths before the name is used for
  // the last time.
  snprintf(szName, sizeof(szName), "%s", szUnique);
  if (m_DebugHooks.ScreenShotHighRes) {
    // The request is served: the frame's later screenshot point finds it
    // cleared and does not capture the frame a second time.
    m_DebugHooks.ScreenShotRequested = false;
    // The tiles are joined only when all nine were written.
    return CaptureHighResTiles() && ConvertTilesToScreenShot(szName);
  }
  const char* szPath = gFile->GetFullPath(szName, kFILELOC_WritePath);
  return szPath && m_pRenderer->WriteTextureToFile(HTEXTURE_BACKBUFFER2, szPath) != 0;
}

bool GameApp::CaptureHighResTiles() {
  ERenderer* r = m_pRenderer;
  ECamera* pRenderCamera = GetRenderCamera();
  ECamera* pCurrent = GetCurrentCamera();
  if (!r || !pRenderCamera || !pCurrent || !gFile) return false;
  // Taken once before the loop. Each tile is derived from this copy, so the enlargement does not
  // build up from tile to tile.
  const EMat4 projection = pRenderCamera->GetProjectionMatrix();
  const unsigned w = r->GetDisplayWidth(), h = r->GetDisplayHeight();
  uint8_t* pPixels = (uint8_t*)malloc((size_t)w * h * 4);
  if (!pPixels) return false;
  // Decided once, so that all nine tiles agree on whether glare is drawn.
  const bool glare = m_DebugHooks.ShowGlare && m_DebugHooks.ShowLights && !m_DebugHooks.DebugLights &&
                     !m_DebugHooks.DebugMeshFrags && !m_DebugHooks.DebugMeshTextures &&
                     !m_DebugHooks.DebugNormals && !m_DebugHooks.DebugBases &&
                     (m_bGlareMeshFrags || m_bGlowingDecals);
  // Once with the whole view so that the glare texture and the copies are current.
  gamecaptures::DrawScene(*this);
  // Closes the render pass the caller has open. Each tile then opens and closes its own, and the
  // BeginRender after the loop gives the caller an open one back.
  r->EndRender();
  const size_t rowBytes = (size_t)w * 3;
  uint8_t* pRow = (uint8_t*)malloc(rowBytes);
  bool ok = pRow != nullptr;
  // Tiles are numbered column by column: k equals 3 * c + row, so column 1, row 2 goes to
  // tmp5.bin. ConvertTilesToScreenShot finds the files by the same formula.
  for (int c = 0, k = 0; ok && c < 3; ++c)
    for (int row = 0; ok && row < 3; ++row, ++k) {
      char szTile[32];
      snprintf(szTile, sizeof(szTile), "tmp%d.bin", k);
      const char* szPath = gFile->GetFullPath(szTile, kFILELOC_WritePath);
      FILE* f = szPath ? fopen(szPath, "wb") : nullptr;
      // Leaves the loop before BeginRender, so begin and end stay paired on failure too.
      if (!f) {
        g_ErrorManager.TraceMessagef("Failed to create file %s\n", szTile);
        ok = false;
        break;
      }
      r->BeginRender();
      r->RestoreRenderTarget();
      pCurrent->SetFixedProjectionMatrix(true, gamecaptures::TileProjection(projection, c, row), true);
      if (m_pMeshFragManager) m_pMeshFragManager->ClearInlineEntityFlags();
      // Reflections depend on the tile's view and are drawn again for each one. They change the
      // render target, so the back buffer has to be restored before the scene.
      if (m_DebugHooks.ShowWater) {
        renderReflections(c, row);
        r->RestoreRenderTarget();
      }
      // Sprites and glare do not go through the projection and need the same tile cut out by other
      // means: three times the size, moved by whole screens. On a 640 x 480 display, column 0, row
      // 1 gives (-1280, -480), and column 2, row 2 gives (0, 0).
      const EVec2 offset((float)w * (float)(c - 2), (float)h * (float)(row - 2)), scale(3.0f, 3.0f);
      gamecaptures::DrawScene(*this);
      if (m_DebugHooks.ShowSprites && m_DebugHooks.ScreenShotWithSprites && m_pSpriteManager)
        m_pSpriteManager->DrawAll(&offset, &scale);
      r->SetRenderTarget(m_ahScreenImage[0][0], m_ahScreenDepth[0], kCUBEMAP_POSITIVE_X);
      r->ClearRenderTarget(cg_vDefaultBackgroundColor, true, true, true, 1.0f);
      r->RestoreRenderTarget();
      if (glare) renderGlareToScreen(&offset, &scale);
      r->EndRender();
      // Read before presenting: the back buffer's content after the swap is
      // not defined.
      ok = r->ReadBackBuffer(pPixels);
      r->Present(c == 2 && row == 2);
      // Drops the fourth byte of each pixel and writes the rows without padding, since padding
      // belongs only to a complete joined row.
      for (unsigned y = 0; ok && y < h; ++y) {
        const uint8_t* src = pPixels + (size_t)y * w * 4;
        for (unsigned x = 0; x < w; ++x) memcpy(pRow + x * 3, src + x * 4, 3);
        ok = gamecaptures::WriteAll(f, pRow, rowBytes);
      }
      // Buffered data may reach the disk only on closing, so a failure here counts as a failed
      // write.
      if (fclose(f) != 0) ok = false;
    }
  free(pRow);
  free(pPixels);
  r->BeginRender();
  // Reached after a failed tile as well, so the camera does not stay stuck on a tile's projection.
  pCurrent->SetFixedProjectionMatrix(false, projection, true);
  return ok;
}

bool GameApp::ConvertTilesToScreenShot(const char* szFileName) {
  if (!m_pRenderer || !gFile || !szFileName) return false;
  const unsigned w = m_pRenderer->GetDisplayWidth(), h = m_pRenderer->GetDisplayHeight();
  const size_t lineBytes = (size_t)w * 3;
  uint8_t* pLine = (uint8_t*)malloc(lineBytes);
  if (!pLine) return false;
  const char* szOut = gFile->GetFullPath(szFileName, kFILELOC_WritePath);
  FILE* out = szOut ? fopen(szOut, "wb") : nullptr;
  if (!out) {
    g_ErrorManager.TraceMessagef("Failed to create file %s\n", szFileName);
    free(pLine);
    return false;
  }
  uint8_t header[kBMP_HEADER_SIZE];
  MakeBMPHeader(header, 3 * w, 3 * h);
  bool ok = gamecaptures::WriteAll(out, header, sizeof(header));
  // Each joined row is padded to 4 bytes, as the header counts it.
  const uint8_t pad[4] = {0, 0, 0, 0};
  // Joined rows take 9 * w bytes. For w = 641 that is 5769, padded to 5772, so 3 bytes follow each
  // row; for w = 640 the 5760 bytes need none.
  const size_t padBytes = BMPRowStride(3 * w) - 3 * lineBytes;
  for (int row = 0; ok && row < 3; ++row) {
    FILE* tiles[3] = {nullptr, nullptr, nullptr};
    for (int c = 0; c < 3; ++c) {
      char szTile[32];
      snprintf(szTile, sizeof(szTile), "tmp%d.bin", 3 * c + row);
      const char* szPath = gFile->GetFullPath(szTile, kFILELOC_WritePath);
      tiles[c] = szPath ? fopen(szPath, "rb") : nullptr;
      // The loop goes on after a missing tile; ok then blocks the copying, and the files that did
      // open are closed below.
      if (!tiles[c]) {
        g_ErrorManager.TraceMessagef("Couldn't find source image file: %s\n", szTile);
        ok = false;
      }
    }
    // Reads the three tiles of a row in step, one line from each, so a single tile line is all the
    // memory the join needs.
    for (unsigned y = 0; ok && y < h; ++y) {
      // Column 2 holds the left third of the picture, so it is written first.
      for (int c = 2; ok && c >= 0; --c)
        ok = fread(pLine, 1, lineBytes, tiles[c]) == lineBytes && gamecaptures::WriteAll(out, pLine, lineBytes);
      if (ok && padBytes) ok = gamecaptures::WriteAll(out, pad, padBytes);
    }
    for (FILE* f : tiles)
      if (f) fclose(f);
  }
  if (fclose(out) != 0) ok = false;
  free(pLine);
  return ok;
}

void GameApp::CaptureEnvironmentMap(unsigned dwFaceSize, float fBlurExponent) {
  ERenderer* r = m_pRenderer;
  ECamera* pCurrent = GetCurrentCamera();
  if (!r || !pCurrent) return;
  m_Timing.StartSubTimer("CaptureEnvironmentMap", 0);
  // The face size is held between 32 and 512. The scene is drawn at 512 x 512 whatever the size,
  // and reduced afterwards.
  const unsigned S = dwFaceSize < 32 ? 32 : (dwFaceSize > 512 ? 512 : dwFaceSize);
  const HTEXTURE hColour = r->CreateBitmapTexture(kTEXTUREFORMAT_8888, 512, 512, 1, 0);
  const HTEXTURE hDepth = r->CreateDepthTexture(512, 512, 32);
  const HTEXTURE hCube = r->CreateCubemapTexture(kTEXTUREFORMAT_8888, S, 0, 0);
  // Render targets have one level: the faces are drawn into a cube of their
  // own and copied into the mip-mapped one below.
  const HTEXTURE hFaces = r->CreateCubemapTexture(kTEXTUREFORMAT_8888, S, 1, 0);
  // If any texture is missing, the others are deleted and the timer is stopped before leaving.
  if (!hColour || !hDepth || !hCube || !hFaces) {
    for (HTEXTURE h : {hColour, hDepth, hCube, hFaces})
      if (h) r->DeleteTexture(h, true);
    g_ErrorManager.TraceMessagef("Failed to allocate all textures for environment map capture!\n");
    m_Timing.StopSubTimer("CaptureEnvironmentMap");
    return;
  }
  pCurrent->SetFixedProjectionMatrix(true, MatrixPerspectiveProjection(180.0f, 1.0f, 10.0f, 50000.0f), true);
  g_ErrorManager.TraceMessagef("Rendering %i x %i cubemap faces...\n", (int)S, (int)S);
  r->BeginRender();
  ECamera* pRenderCamera = GetRenderCamera() ? GetRenderCamera() : pCurrent;
  const EVec3 eye = pRenderCamera->GetPosition();
  for (int f = 0; f < 6; ++f) {
    r->SetRenderTarget(hColour, hDepth, kCUBEMAP_POSITIVE_X);
    // The eye is moved to the origin before the view is turned to the face, so all six faces are
    // seen from the same point.
    const EMat4 view = ERenderer::CreateCubemapViewMatrix((CUBEMAPFACE)f) * MatrixTranslate(-eye.x, -eye.y, -eye.z);
    pCurrent->SetFixedViewMatrix(true, view, true);
    gamecaptures::DrawScene(*this);
    int level = 0;
    screenblit::Blit(*this, hColour, (int)m_ahSquareImage[0][0], kBLENDMODE_DECAL, nullptr, nullptr, nullptr, 0.0f,
                     nullptr, false);
    // Halves the picture step by step until it is no larger than the face, at most three times.
    // For S = 128 it stops at level 2, as 512 >> 2 is 128; for S = 512 it does not run at all.
    // Halving takes in more texels than one big reduction would.
    while (S < (512u >> level) && level < 3) {
      screenblit::Blit(*this, m_ahSquareImage[level][0], (int)m_ahSquareImage[level + 1][0], kBLENDMODE_DECAL,
                       nullptr, nullptr, nullptr, 0.0f, nullptr, false);
      ++level;
    }
    screenblit::Cubemap(*this, m_ahSquareImage[level][0], hFaces, (CUBEMAPFACE)f);
  }
  // Giving up the target copies the last face into its texture.
  r->RestoreRenderTarget();
  r->EndRender();
  // Releases the projection and view that were fixed for the faces.
  pCurrent->SetFixedProjectionMatrix(false, pCurrent->GetProjectionMatrix(), true);
  pCurrent->SetFixedViewMatrix(false, pCurrent->GetViewMatrix(), true);
  r->DeleteTexture(hColour, true);
  r->DeleteTexture(hDepth, true);
  // Read the faces back, blur them, and clear every alpha.
  uint32_t* apSource[6];
  uint32_t* apDest[6];
  for (int f = 0; f < 6; ++f) {
    apSource[f] = new uint32_t[S * S];
    apDest[f] = new uint32_t[S * S];
    unsigned dwPitch = 0;
    const uint8_t* p = (const uint8_t*)r->LockTexture(hFaces, 0, &dwPitch, true, (CUBEMAPFACE)f, false);
    // The face is copied as one block below, which is right only when its rows follow each other
    // without padding.
    EASSERT(dwPitch == S * 4);
    // A failed lock yields a black face, not uninitialised memory.
    if (p) memcpy(apSource[f], p, (size_t)S * S * 4);
    else memset(apSource[f], 0, (size_t)S * S * 4);
    // The destination starts as a copy, so with a blur exponent of 0 the unblurred faces go on to
    // the cube map.
    memcpy(apDest[f], apSource[f], (size_t)S * S * 4);
    r->UnlockTexture(hFaces, 0, true, (CUBEMAPFACE)f);
  }
  r->DeleteTexture(hFaces, true);
  if (fBlurExponent != 0.0f) {
    const float e = gamecaptures::BlurExponent(fBlurExponent);
    g_ErrorManager.TraceMessagef("Blurring cubemap with exponent %.2f...\n", e);
    gamecaptures::BlurCubeFaces(apSource, apDest, S, e);
  }
  for (int f = 0; f < 6; ++f) {
    // Clears the alpha of both kinds of face: the full alpha the blur writes and whatever the
    // rendering left.
    for (unsigned t = 0; t < S * S; ++t) apDest[f][t] &= 0x00FFFFFFu;
    unsigned dwPitch = 0;
    uint8_t* p = (uint8_t*)r->LockTexture(hCube, 0, &dwPitch, false, (CUBEMAPFACE)f, true);
    if (p) memcpy(p, apDest[f], (size_t)S * S * 4);
    r->UnlockTexture(hCube, 0, false, (CUBEMAPFACE)f);
    delete[] apSource[f];
    delete[] apDest[f];
  }
  r->RestoreRenderTarget();
  g_ErrorManager.TraceMessagef("Filtering cubemap...\n");
  // Has to wait until all six faces are filled, since the filtering works from them.
  r->FilterTexture(hCube, true);
  // The cube map stays in use as the scene's environment map, so unlike the other three textures
  // it is not deleted here.
  MeshFragSceneSettings().m_hEnvironmentMap = hCube;
  if (m_pGameTextureManager) m_pGameTextureManager->AddProceduralTexture(hCube, true, "Captured Environment Map");
  g_ErrorManager.TraceMessagef("Saving cubemap to Xbox...\n");
  // Saving is optional: without a file manager or a free name, the captured map is still in use
  // for the scene.
  if (const char* szName = gFile ? gFile->GetUniqueFilename("Dask_Cubemap", "dds", kFILELOC_WritePath) : nullptr) {
    char szCopy[300];
    snprintf(szCopy, sizeof(szCopy), "%s", szName);
    r->SaveTextureAsDDS(hCube, 0, szCopy);
  }
  // The timer is stopped before its time is read below, where milliseconds become seconds.
  m_Timing.StopSubTimer("CaptureEnvironmentMap");
  g_ErrorManager.TraceMessagef("Cubemap capture time: %.2f seconds\n",
                               m_Timing.GetMSTime("CaptureEnvironmentMap") * 0.001f);
}
