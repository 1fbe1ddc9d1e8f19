// The renderer's side of DDS files and texture-pack records: textures made
// from the pixel data that DDS.cpp reads, and their data read back to write.
#include <cstring>

#include "TWGraphics/DDS.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/Texture.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"

namespace {

// Cube maps pass the face index on; other textures pass -1, the value used in this code for having
// no face.
CUBEMAPFACE FaceArg(const ETextureImage& image, unsigned face) {
  return image.m_eType == kTEXTURETYPE_CUBEMAP ? (CUBEMAPFACE)face : (CUBEMAPFACE)-1;
}

}  // namespace

// Copies each level of each face into memory. The palette is not part of this: m_bHasPalette ends
// up false, and callers with a P8 texture add the entries themselves.
void ERenderer::GetTextureImage(HTEXTURE hTexture, ETextureImage& image) {
  TEXTURETYPE eType = GetTextureType(hTexture);
  EASSERT(eType == kTEXTURETYPE_BITMAP || eType == kTEXTURETYPE_CUBEMAP);
  image.m_eType = eType;
  image.m_eFormat = GetTextureFormat(hTexture);
  image.m_dwFlags = GetTextureFlags(hTexture);
  GetTextureDimensions(hTexture, image.m_dwWidth, image.m_dwHeight);
  image.m_dwLevels = GetTextureLevelCount(hTexture);
  image.m_bHasPalette = false;
  // Takes its sizes from the fields set above, so it must follow all of them.
  image.Allocate();
  for (unsigned face = 0; face < image.GetFaceCount(); ++face) {
    for (unsigned level = 0; level < image.m_dwLevels; ++level) {
      ETextureSurface& surface = image.Surface(level, face);
      const void* p = LockTexture(hTexture, level, nullptr, true, FaceArg(image, face), false);
      // Copies the whole surface in one go, relying on the locked copy having the size that
      // TextureLevelBytes computes, with no padding between rows.
      memcpy(surface.data(), p, surface.size());
      UnlockTexture(hTexture, level, true, FaceArg(image, face));
    }
  }
}

HTEXTURE ERenderer::LoadTextureFromDDS(const char* path, unsigned flags, HPALETTE* pPalette) {
  EFile* file = gFile->Open(path, FILE_READ, kFILELOC_ReadPaths);
  if (!file) {
    g_ErrorManager.TraceMessagef(TT_None, "LoadTextureFromDDS: couldn't open file %s", path ? path : "");
    return 0;
  }
  // Ownership of the open file passes on here; the callee closes it whether loading works or not.
  return LoadTextureFromDDSStream(file, path, flags, pPalette);
}

HTEXTURE ERenderer::LoadTextureFromDDSStream(EFile* file, const char* name, unsigned flags, HPALETTE* pPalette) {
  // Cleared before anything can fail, so a caller that gets 0 back never sees a stale palette
  // handle.
  if (pPalette) *pPalette = 0;
  if (!name) name = "";
  ETextureImage image;
  {
    // The enclosing block ends the reader's life, and with it the open file, before any renderer
    // object is created.
    EFileReader reader(file, kAUTOCLOSE_Yes);  // closes the file in every case
    if (!ReadDDSImage(reader, name, flags, image)) return 0;
  }
  HTEXTURE hTexture = CreateTextureFromImage(image);
  if (!hTexture) {
    g_ErrorManager.TraceMessagef(TT_Warning, "LoadTextureFromDDS: failed to create texture for %s\n", name);
    return 0;
  }
  if (image.m_eFormat == kTEXTUREFORMAT_P8) {
    HPALETTE hPalette = CreatePalette();
    if (!hPalette) {
      g_ErrorManager.TraceMessagef(TT_None, "Failed to create palette for %s\n", name);
      // The caller gets no handle in this case and could not release the texture, so it is deleted
      // here.
      DeleteTexture(hTexture, true);
      return 0;
    }
    memcpy(LockPalette(hPalette), image.m_aPalette, sizeof(image.m_aPalette));
    UnlockPalette(hPalette);
    // The caller takes over the palette if it asked for one. Otherwise it is deleted at once and
    // the texture is returned without it.
    if (pPalette) *pPalette = hPalette;
    else DeletePalette(hPalette);
  }
  return hTexture;
}

bool ERenderer::SaveTextureAsDDS(HTEXTURE hTexture, HPALETTE hPalette, const char* path) {
  TEXTURETYPE eType = GetTextureType(hTexture);
  EASSERT(eType == kTEXTURETYPE_BITMAP || eType == kTEXTURETYPE_CUBEMAP);
  ETextureImage image;
  // The pixel data is fetched before the file is opened, because opening truncates whatever the
  // path held.
  GetTextureImage(hTexture, image);
  if (image.m_eFormat == kTEXTUREFORMAT_P8) {
    // A P8 texture can't be saved without a palette, as the DDS layout has a fixed place for one.
    EASSERT(hPalette);
    memcpy(image.m_aPalette, LockPalette(hPalette), sizeof(image.m_aPalette));
    UnlockPalette(hPalette);
    image.m_bHasPalette = true;
  }
  EFile* file = gFile->Open(path, FILE_WRITE | FILE_CREATE | FILE_TRUNCATE, kFILELOC_WritePath);
  if (!file) {
    g_ErrorManager.TraceMessagef(TT_None, "Failed to create file %s\n", path ? path : "");
    return false;
  }
  EFileWriter writer(file, kAUTOCLOSE_Yes);
  WriteDDSImage(writer, image);
  return !writer.Err();
}

// Returns 0 both for a bad record and for a texture that could not be created. In the first case
// ReadTextureRecord has marked the stream failed; in the second the record has been read to its
// end, so the stream stands at whatever follows it.
HTEXTURE ERenderer::ReadTextureFromPackFile(EStream& reader, HPALETTE** ppPalettes, void*) {
  if (ppPalettes) *ppPalettes = nullptr;
  ETextureImage image;
  if (!ReadTextureRecord(reader, image)) return 0;
  HTEXTURE hTexture = CreateTextureFromImage(image);
  if (!hTexture) {
    g_ErrorManager.TraceMessagef(TT_Warning, "ReadTextureFromPackFile: failed to create a texture");
    return 0;
  }
  if (image.m_bHasPalette) {
    HPALETTE hPalette = CreatePalette();
    uint32_t* pPal = LockPalette(hPalette);
    EASSERT(pPal);
    memcpy(pPal, image.m_aPalette, sizeof(image.m_aPalette));
    UnlockPalette(hPalette);
    // The caller receives a one-element array made with new[] and owns both the array and the
    // palette in it. *ppPalettes stays null when the record had no palette.
    if (ppPalettes) {
      *ppPalettes = new HPALETTE[1];
      (*ppPalettes)[0] = hPalette;
    } else {
      DeletePalette(hPalette);
    }
  }
  return hTexture;
}

// Returns 1 after writing a full record and 0 for an unsupported type. Write errors don't change
// the result; they remain in the stream's own state.
int ERenderer::WriteTextureToPackFile(HTEXTURE hTexture, EStream& stream, const HPALETTE* pPalettes) {
  ETexture* pTexture = m_pTextures->ElementGet(hTexture);
  EASSERT(pTexture);
  TEXTURETYPE eType = pTexture->m_eType;
  if (eType != kTEXTURETYPE_BITMAP && eType != kTEXTURETYPE_CUBEMAP) {
    // The header goes out before the type is looked at.
    unsigned int header[kTEXTURE_RECORD_HEADER_SIZE / 4] = {
        hTexture, (unsigned)pTexture->m_eFormat, (unsigned)eType, pTexture->m_dwFlags, pTexture->m_dwWidth,
        pTexture->m_dwHeight, pTexture->m_dwMipMapLevels, 0, 0, 0, 0};
    // For these types the 44 header bytes are all that goes out, with no pixel data after them.
    for (unsigned int& v : header) stream << v;
    if (eType == kTEXTURETYPE_VOLUME)
      g_ErrorManager.TraceMessagef(TT_Warning, "Volume Map Textures are not supported for writing to a pack file");
    else if (eType == kTEXTURETYPE_DEPTHBUFFER)
      g_ErrorManager.TraceMessagef(TT_Warning, "Depth Buffer Textures are not supported for writing to a pack file");
    else
      g_ErrorManager.TraceMessagef(TT_Warning, "Unknown texture type passed to WriteTextureToPackFile. Ignoring");
    return 0;
  }
  ETextureImage image;
  GetTextureImage(hTexture, image);
  // Without a palette the P8 record is still written, with its flag at 0, whereas SaveTextureAsDDS
  // insists on one.
  if (image.m_eFormat == kTEXTUREFORMAT_P8 && pPalettes && pPalettes[0]) {
    uint32_t* pPal = LockPalette(pPalettes[0]);
    EASSERT(pPal);
    memcpy(image.m_aPalette, pPal, sizeof(image.m_aPalette));
    UnlockPalette(pPalettes[0]);
    image.m_bHasPalette = true;
  }
  WriteTextureRecord(stream, image, hTexture);
  return 1;
}

// Fills the levels of one face directly from a file, without an ETextureImage between. Levels with
// no stored bytes are locked and unlocked but get no data here, as FillUnstoredLevels isn't
// involved.
bool ERenderer::loadAllMipSurfaces(HTEXTURE hTexture, CUBEMAPFACE face, EFile* file, bool bReadOnly) {
  TEXTUREFORMAT format = GetTextureFormat(hTexture);
  unsigned width = 0, height = 0;
  GetTextureDimensions(hTexture, width, height);
  unsigned levels = GetTextureLevelCount(hTexture);
  bool ok = true;
  for (unsigned level = 0; level < levels; ++level) {
    unsigned stored = (unsigned)TextureLevelStoredBytes(format, width, height, level);
    void* p = LockTexture(hTexture, level, nullptr, bReadOnly, face, false);
    // A short read is remembered instead of ending the loop, so the lock taken above is always
    // released.
    if (stored && file->Read(p, (int)stored) != (int)stored) ok = false;
    UnlockTexture(hTexture, level, bReadOnly, face);
  }
  return ok;
}

// Counterpart of loadAllMipSurfaces: writes the same byte counts in the same level order. The
// result reflects the stream's whole error state, including a failure from before this call.
bool ERenderer::saveAllMipSurfaces(HTEXTURE hTexture, CUBEMAPFACE face, EStream& stream, bool bReadOnly) {
  TEXTUREFORMAT format = GetTextureFormat(hTexture);
  unsigned width = 0, height = 0;
  GetTextureDimensions(hTexture, width, height);
  unsigned levels = GetTextureLevelCount(hTexture);
  for (unsigned level = 0; level < levels; ++level) {
    unsigned stored = (unsigned)TextureLevelStoredBytes(format, width, height, level);
    const void* p = LockTexture(hTexture, level, nullptr, bReadOnly, face, false);
    if (stored) stream.Stream(p, stored);
    UnlockTexture(hTexture, level, bReadOnly, face);
  }
  return !stream.Err();
}

// The face makes no difference, since all faces of a cube map have the same size. An 8 x 2 texture
// with 4-byte texels and 4 levels gives 64 + 16 + 0 + 0 = 80.
unsigned ERenderer::GetSurfaceDataSize(HTEXTURE hTexture, CUBEMAPFACE) {
  TEXTUREFORMAT format = GetTextureFormat(hTexture);
  unsigned width = 0, height = 0;
  GetTextureDimensions(hTexture, width, height);
  uint64_t total = 0;
  for (unsigned level = 0; level < GetTextureLevelCount(hTexture); ++level)
    total += TextureLevelStoredBytes(format, width, height, level);
  return (unsigned)total;
}

// Counts pixel data alone, without the record header or a palette. A 4 x 4 cube map with 4-byte
// texels and 3 levels gives 6 x (64 + 16 + 4) = 504; unsupported types give 0.
unsigned ERenderer::GetTextureDataSize(HTEXTURE hTexture) {
  switch (GetTextureType(hTexture)) {
    case kTEXTURETYPE_BITMAP: return GetSurfaceDataSize(hTexture, (CUBEMAPFACE)-1);
    case kTEXTURETYPE_CUBEMAP: return 6 * GetSurfaceDataSize(hTexture, kCUBEMAP_POSITIVE_X);
    case kTEXTURETYPE_VOLUME:
      g_ErrorManager.TraceMessagef(TT_Warning, "Volume Map Textures are not supported for writing to a pack file");
      return 0;
    case kTEXTURETYPE_DEPTHBUFFER:
      g_ErrorManager.TraceMessagef(TT_Warning, "Depth Buffer Textures are not supported for writing to a pack file");
      return 0;
  }
  return 0;
}
