// Reading a model-fragment record into renderer buffers.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/EStream.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/Model.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/TextureManager.h"

namespace ModelFragRead {

// Bits of m_dwMaterialFlags. They come from the record, and Read then corrects them: the first
// texture can add kMAT_Alpha and kMAT_OneBitAlpha, the error texture adds kMAT_Error, and missing
// textures clear kMAT_Lightmaps or kMAT_BlinnThird.
enum : uint32_t {
  kMAT_Alpha = 0x1,
  kMAT_Error = 0x2,
  kMAT_Skinned = 0x4,
  kMAT_BlinnThird = 0x8,
  kMAT_Lightmaps = 0x20,
  kMAT_Quantise = 0x40,
  kMAT_OneBitAlpha = 0x400,
  kMAT_Specular = 0x20000,
  kMAT_BlinnColor = 0x40000,
  kMAT_Quantise2 = 0x800000,
  kMAT_Strip = 0x1000000,
  kMAT_AlphaOnly = 0x20000000,
  kMAT_Detail = 0x40000000,
  kMAT_ErrorLater = 0x80000000,
};
// Bits of m_dwFragFlags. Older records don't store them, so Read also derives them: the skin bits
// from the skinning block, the blend bits from the blend flags and kFRAG_Snow from the detail
// texture's name.
enum : uint32_t { kFRAG_Blend = 0x1, kFRAG_Skin = 0x2, kFRAG_Blend2 = 0x4, kFRAG_Skin2 = 0x8, kFRAG_Snow = 0x40 };
enum : uint8_t { kBLEND_Present = 0x1, kBLEND_Sparse = 0x2 };
const uint32_t kMAX_WORD = 0xFFFF;

// Traces a damaged record and fails its read.
bool Refuse(const char* szText) {
  g_ErrorManager.TraceMessagef(TT_Warning, "%s", szText);
  return false;
}

// Room for bytes on the scratch stack, without the fatal report of a full one.
void* StackAlloc(unsigned bytes) {
  // The sum is made in 64 bits so that a huge request can't wrap round and appear to fit. A margin
  // of 16 bytes is kept, and a request for 0 bytes takes 4.
  if ((unsigned long long)g_PrimaryStack.GetUsedBytes() + bytes + 16 > g_PrimaryStack.GetSize()) return nullptr;
  return g_PrimaryStack.Push(bytes ? bytes : 4, 4);
}

// Uses up 4 bytes of the stream, so a basis of three vectors is stored in 12 bytes and a pair of
// deltas in 8.
EVec3 ReadNormal(EStream& s) {
  ENormPacked3 n;
  s << n.m_uWord;
  return n.ToVector();
}

// Only ever clears bOk, so the caller must start it as true. Callers sort out -1 beforehand;
// another negative index turns into a huge unsigned one, as -2 becomes 0xFFFFFFFE, and is refused
// here.
uint32_t TextureId(const EArray<unsigned>& ids, uint32_t index, bool& bOk) {
  if (index >= (uint32_t)ids.Num()) {
    bOk = false;
    return 0;
  }
  return ids[(int)index];
}

// The renderer texture of a texture id; none without a texture manager.
HTEXTURE TextureHandle(uint32_t id) {
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  return pTextures ? pTextures->GetTextureHandle(id) : 0;
}

// Snaps to a power of two from 2 to 32, with each limit belonging to the step above: 10 gives 8,
// 12 gives 16 and 100 gives 32.
float QuantisePower(float f) {
  if (f < 3.0f) return 2.0f;
  if (f < 6.0f) return 4.0f;
  if (f < 12.0f) return 8.0f;
  if (f < 24.0f) return 16.0f;
  return 32.0f;
}

// A vertex buffer of the format filled with count records of the bytes.
uint32_t MakeBuffer(int format, unsigned count, unsigned flags, const char* szName, const void* pData, unsigned stride) {
  // Returns 0 without a renderer, which Read treats as a failure of the stream. The stride must
  // match the record size of the format, since count times stride bytes are copied into the locked
  // buffer.
  ERenderer* pRenderer = g_pCurrentRenderer;
  if (!pRenderer) return 0;
  const uint32_t hVB = pRenderer->CreateVertexBuffer((VBFORMAT)format, count, flags, szName);
  if (!hVB) return 0;
  void* p = pRenderer->LockVertexBuffer(hVB, count, 0, 0);
  if (!p) {
    // The caller only sees 0 and could not release the buffer, so it has to go here.
    pRenderer->DeleteVertexBuffer(hVB);
    return 0;
  }
  memcpy(p, pData, (size_t)count * stride);
  pRenderer->UnlockVertexBuffer(hVB);
  return hVB;
}

}  // namespace ModelFragRead

void EModelFrag::SetMonitorChannelFromTexture(const char* szTextureName, unsigned hTexture) {
  // A null name leaves the channel as it was.
  if (!szTextureName) return;
  m_iMonitorChannel = (int16_t)EAppRenderState::MonitorChannelOfTexture(szTextureName, hTexture);
}

// Works through the record strictly in stored order. Many blocks are present only when a flag is
// set, so a flag may be cleared only after the block it announces has been read; otherwise the
// rest would be read out of step. Geometry is unpacked on the scratch stack, then copied into
// renderer buffers or into heap arrays, depending on skinning and blending.
bool EModelFrag::Read(EStream& s, int iVersion, const EArray<unsigned>& aTextureIds, int eDataType) {
  using namespace ModelFragRead;
  // Gives back the StackAlloc memory on return, so pVerts, pBasis and pIndices must not be stored
  // in the fragment.
  EMemMark mark(g_PrimaryStack);
  ERenderer* pRenderer = g_pCurrentRenderer;
  const bool bSoftSkin = pRenderer && pRenderer->m_bSoftwareSkinning;
  // Data types 1 to 4 go into the upper half with bit 0 set, so type 2 gives 0x20001. Other types
  // get no flags.
  const unsigned uResourceFlags = (eDataType >= 1 && eDataType <= 4) ? ((unsigned)eDataType << 16) | 1 : 0;
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  const unsigned idError = AppRenderState() ? AppRenderState()->m_idErrorTexture : 0;
  bool bOk = true;
  // Can be called from any stage of the read, because FreeData copes with a partly filled
  // fragment.
  auto fail = [this](const char* szText) {
    FreeData();
    return Refuse(szText);
  };

  s << m_Box.vMin << m_Box.vMax;
  m_dwFragFlags = 0;
  // Records up to version 317 have no such word; the flags then start from 0.
  if (iVersion > 317) s << m_dwFragFlags;
  s << m_dwMaterialFlags;
  // Receives words that are read only to move the stream on.
  uint32_t dwIgnored = 0;
  uint8_t byBlendFlags = 0;
  s << dwIgnored << m_byLOD << byBlendFlags << m_vColor;
  if (s.Err()) return fail("Model fragment record ends early");
  if (byBlendFlags & kBLEND_Present) {
    if (m_pOwnerModel) m_pOwnerModel->m_byHasBlendShape = 1;
    m_pBlendInfo = new EModelBlendInfo();
    m_pBlendInfo->m_byBlendFlags = byBlendFlags;
  }
  // The flag leads to ReadCompressedBlendshapeData, which needs the blend info made just above.
  if ((m_dwFragFlags & kFRAG_Blend) && !m_pBlendInfo) return fail("Blend-shape fragment without blend flags");
  // The software-skinning code at the end uses m_pAnimInfo, which exists only if the skinning
  // block was read.
  if ((m_dwFragFlags & kFRAG_Skin2) && !(m_dwMaterialFlags & kMAT_Skinned)) {
    return fail("Skinned fragment without skinning data");
  }

  uint32_t nTextures = 0;
  s << nTextures;
  m_byNumTextures = (uint8_t)nTextures;
  if (nTextures > 3) return fail("More than three textures found in a mesh fragment!\n");
  for (uint32_t i = 0; i < nTextures; ++i) {
    uint32_t index = 0;
    s << index;
    const uint32_t id = TextureId(aTextureIds, index, bOk);
    if (!bOk || s.Err()) return fail("Texture index outside the texture table");
    if (idError && id == idError) m_dwMaterialFlags |= kMAT_Error;
    if (i == 0) {
      m_aTextures[0] = id;
      EGameTexture* pTexture = pTextures ? pTextures->GetTexture(id) : nullptr;
      if (pTexture) {
        if (pTexture->HasAlpha()) m_dwMaterialFlags |= kMAT_Alpha;
        const HTEXTURE hTexture = pTextures->GetTextureHandle(id);
        // An unknown format is taken as 8888, so it doesn't count as one-bit alpha.
        const TEXTUREFORMAT eFormat = pRenderer && hTexture ? pRenderer->GetTextureFormat(hTexture) : kTEXTUREFORMAT_8888;
        if (eFormat == kTEXTUREFORMAT_1555 || eFormat == kTEXTUREFORMAT_DXT1) m_dwMaterialFlags |= kMAT_OneBitAlpha;
        SetMonitorChannelFromTexture(pTexture->m_szName, hTexture);
      }
    } else {
      // The last texture goes to slot 1 and a middle one to slot 2. With two textures the second
      // lands in slot 1; with three, the second lands in slot 2 and the third in slot 1.
      m_aTextures[i < nTextures - 1 ? 2 : 1] = id;
    }
  }

  if (m_dwMaterialFlags & kMAT_Lightmaps) {
    int32_t aiLightmap[2] = {-1, -1};
    s << aiLightmap[0] << aiLightmap[1];
    for (int j = 0; j < 2; ++j) {
      // The second lightmap counts only if the first is there. A missing first one drops the flag,
      // which also affects the rounding of the specular power further down.
      if (aiLightmap[j] == -1) {
        if (j == 0) m_dwMaterialFlags &= ~kMAT_Lightmaps;
        break;
      }
      const uint32_t id = TextureId(aTextureIds, (uint32_t)aiLightmap[j], bOk);
      if (!bOk) return fail("Texture index outside the texture table");
      m_ahLightmap[j] = TextureHandle(id);
      m_ahLightmapPalette[j] = pTextures ? pTextures->GetPaletteHandle(id) : 0;
    }
    // The name is stored only when both lightmaps are present; reading it in other cases would put
    // the stream out of step.
    if (aiLightmap[0] != -1 && aiLightmap[1] != -1) {
      char* szName = s.StreamStringPooled_4b(kMEMTYPE_Mesh);
      SetSwitchLightName(szName);
      // SetSwitchLightName has made its own copy, so the streamed string is released here.
      free(szName);
    }
  }

  // Shading extras.
  m_pBlinnInfo = new EModelBlinnInfo();
  if (m_dwMaterialFlags & kMAT_BlinnThird) {
    int32_t index = -1;
    s << index;
    if (index != -1) {
      const uint32_t id = TextureId(aTextureIds, (uint32_t)index, bOk);
      if (!bOk) return fail("Texture index outside the texture table");
      m_pBlinnInfo->m_hTexture3 = TextureHandle(id);
    }
  }
  // Clearing waits until the index has been read, as the flag decides whether the index is in the
  // record. The flag also goes when the index gave no renderer texture.
  if (!m_pBlinnInfo->m_hTexture3) m_dwMaterialFlags &= ~kMAT_BlinnThird;
  // Unlike the third texture, this index is present whatever the flags say.
  int32_t iSecond = -1;
  s << iSecond;
  if (iSecond != -1) {
    const uint32_t id = TextureId(aTextureIds, (uint32_t)iSecond, bOk);
    if (!bOk) return fail("Texture index outside the texture table");
    m_pBlinnInfo->m_hTexture2 = TextureHandle(id);
  }
  if (m_dwMaterialFlags & kMAT_Specular) {
    s << m_pBlinnInfo->m_fSpecularPower << m_pBlinnInfo->m_vSpecularColor;
    // With lightmaps or either quantise flag the power is rounded, so a stored 10 becomes 8;
    // otherwise it stays exact.
    if (m_dwMaterialFlags & (kMAT_Lightmaps | kMAT_Quantise | kMAT_Quantise2)) {
      m_pBlinnInfo->m_fSpecularPower = QuantisePower(m_pBlinnInfo->m_fSpecularPower);
    }
  }
  int32_t iReflection = -1;
  s << iReflection;
  if (iReflection != -1) {
    const uint32_t id = TextureId(aTextureIds, (uint32_t)iReflection, bOk);
    if (!bOk) return fail("Texture index outside the texture table");
    m_pBlinnInfo->m_hReflectionMap = TextureHandle(id);
    // A map of the wrong type is only traced; its handle stays in use.
    if (pRenderer && m_pBlinnInfo->m_hReflectionMap &&
        pRenderer->GetTextureType(m_pBlinnInfo->m_hReflectionMap) != kTEXTURETYPE_CUBEMAP) {
      EGameTexture* pTexture = pTextures ? pTextures->GetTexture(id) : nullptr;
      g_ErrorManager.TraceMessagef(TT_Warning, "Reflection map is not stored as a cubemap: %s\n",
                                   pTexture && pTexture->m_szName ? pTexture->m_szName : "");
    }
  }
  // The colour is in the stream in either case, but without the flag the white set by the
  // constructor stays.
  EVec3 vColor;
  s << vColor;
  if (m_dwMaterialFlags & kMAT_BlinnColor) m_pBlinnInfo->m_vColor = vColor;
  if (m_dwMaterialFlags & kMAT_Detail) {
    int32_t index = -1;
    // The scale follows even when the index is -1, so both are read before the index is tested.
    s << index << m_vDetailScale;
    if (index != -1) {
      const uint32_t id = TextureId(aTextureIds, (uint32_t)index, bOk);
      if (!bOk) return fail("Texture index outside the texture table");
      m_hDetailTexture = TextureHandle(id);
      EGameTexture* pTexture = pTextures ? pTextures->GetTexture(id) : nullptr;
      if (m_hDetailTexture && pTexture && pTexture->m_szName && strstr(pTexture->m_szName, "detailtextures\\snow")) {
        m_dwFragFlags |= kFRAG_Snow;
      }
    }
  }
  s << m_fGlareIntensity << m_vTexCoordTransVel << dwIgnored;

  uint32_t nVerts = 0;
  s << nVerts;
  if (s.Err()) return fail("Model fragment record ends early");
  // Accepts 1 to 65534 vertices, which fits m_nVerts and keeps the byte counts below well inside
  // 32 bits.
  if (nVerts == 0 || nVerts >= kMAX_WORD) return fail("iVertCount > 0 && iVertCount < kMAX_WORD");
  m_nVerts = (uint16_t)nVerts;
  VERTEX_NOTEX_NORM* pVerts = static_cast<VERTEX_NOTEX_NORM*>(StackAlloc(nVerts * sizeof(VERTEX_NOTEX_NORM)));
  if (!pVerts) return fail("Model fragment: no room for the vertices");
  // Checks the remaining length before allocating. A vertex takes 16 bytes in the record and 24 in
  // memory, so 100 vertices need 1600 stored bytes and unpack to 2400.
  if (s.BoundLength(nVerts * 16) != nVerts * 16) return fail("Model fragment record ends early");
  {
    // One read of the whole block, decoded in place: position, packed normal.
    std::vector<uint8_t> raw((size_t)nVerts * 16);
    s.Stream(raw.data(), nVerts * 16);
    const uint8_t* p = raw.data();
    for (uint32_t i = 0; i < nVerts; ++i, p += 16) {
      pVerts[i].vPos = EVec3(GetLEFloat(p), GetLEFloat(p + 4), GetLEFloat(p + 8));
      ENormPacked3 n;
      n.m_uWord = GetLE32(p + 12);
      pVerts[i].vNormal = n.ToVector();
    }
  }

  uint32_t bDiffuse = 0;
  s << bDiffuse;
  if (bDiffuse) {
    uint32_t* pColors = static_cast<uint32_t*>(StackAlloc(nVerts * 4));
    if (!pColors) return fail("Model fragment: no room for the colours");
    if (s.BoundLength(nVerts * 4) != nVerts * 4) return fail("Model fragment record ends early");
    for (uint32_t i = 0; i < nVerts; ++i) s << pColors[i];
    m_phVertBuffer[kMODELFRAGSTREAM_DIFFUSE] = MakeBuffer(kVBFORMAT_COLOR, nVerts, uResourceFlags, "Diffuse Stream", pColors, 4);
    if (!m_phVertBuffer[kMODELFRAGSTREAM_DIFFUSE]) return fail("Model fragment: no diffuse buffer");
  }

  uint32_t nSets = 0;
  s << nSets;
  if (nSets > 4) return fail("More than four texture-coordinate sets in a mesh fragment");
  if (nSets) {
    s << m_fTexcoordScale;
    // Counts coordinate pairs, one 32-bit word each. With four sets and 65534 vertices that is
    // 262136 words, so the sizes can't overflow.
    const unsigned n = nVerts * nSets;
    if (s.BoundLength(n * 4) != n * 4) return fail("Model fragment record ends early");
    std::vector<uint8_t> raw((size_t)n * 4);
    s.Stream(raw.data(), n * 4);
    float* pCoords = new float[(size_t)n * 2];
    for (unsigned i = 0; i < n; ++i) {
      const uint32_t w = GetLE32(&raw[(size_t)i * 4]);
      // The low half is the first coordinate and the high half the second, both signed: 0x00007FFF
      // gives 1.0 and 0.0. m_fTexcoordScale is kept beside them and not applied here.
      pCoords[2 * i] = (float)(int16_t)(w & 0xFFFF) / 32767.0f;
      pCoords[2 * i + 1] = (float)(int16_t)(w >> 16) / 32767.0f;
    }
    // The format is found by adding the set count to kVBFORMAT_COLOR, so the texture-coordinate
    // formats must follow it in order of their set count. Two sets use the second format after it,
    // with 16 bytes per vertex.
    m_phVertBuffer[kMODELFRAGSTREAM_TEXCOORD] =
        MakeBuffer(kVBFORMAT_COLOR + (int)nSets, nVerts, uResourceFlags, "Texcoord Stream", pCoords, nSets * 8);
    delete[] pCoords;
    if (!m_phVertBuffer[kMODELFRAGSTREAM_TEXCOORD]) return fail("Model fragment: no texcoord buffer");
  }

  uint32_t bBasis = 0;
  s << bBasis;
  // Null means that no basis stream is to be made; dense blend shapes set it back to null later.
  VERTEX_STREAM_BASIS* pBasis = nullptr;
  if (bBasis) {
    pBasis = static_cast<VERTEX_STREAM_BASIS*>(StackAlloc(nVerts * sizeof(VERTEX_STREAM_BASIS)));
    if (!pBasis) return fail("Model fragment: no room for the bases");
    if (s.BoundLength(nVerts * 12) != nVerts * 12) return fail("Model fragment record ends early");
    for (uint32_t i = 0; i < nVerts; ++i) {
      pBasis[i].vTangent = ReadNormal(s);
      pBasis[i].vBinormal = ReadNormal(s);
      pBasis[i].vNormal = ReadNormal(s);
    }
  }

  uint32_t nPolys = 0, nDegen = 0;
  s << nPolys << nDegen;
  if (s.Err()) return fail("Model fragment record ends early");
  if (nPolys >= kMAX_WORD) return fail("iPolyCount < kMAX_WORD");
  if (nDegen >= kMAX_WORD) return fail("iDegenPolyCount < kMAX_WORD");
  m_nPolys = (uint16_t)nPolys;
  m_nDegenPolys = (uint16_t)nDegen;
  // A strip needs two indices more than it has polygons and a list needs three for each: 10
  // polygons take 12 or 30 indices.
  const unsigned nIndices = (m_dwMaterialFlags & kMAT_Strip) ? nPolys + 2 : nPolys * 3;
  if (nIndices == 0) return fail("Model fragment without polygons");
  uint16_t* pIndices = static_cast<uint16_t*>(StackAlloc(nIndices * 2));
  if (!pIndices) return fail("Model fragment: no room for the indices");
  if (s.BoundLength(nIndices * 2) != nIndices * 2) return fail("Model fragment record ends early");
  s.Stream(pIndices, nIndices * 2);
  // Converts in place, which works because each index is rebuilt from its own two bytes.
  for (unsigned i = 0; i < nIndices; ++i) pIndices[i] = GetLE16(reinterpret_cast<const uint8_t*>(&pIndices[i]));

  const bool bBlend = m_pBlendInfo != nullptr;
  // Holds what the record says. ReadCompressedBlendshapeData may add kBLEND_Sparse to the flags
  // later, but the choices below must follow the stored form.
  const bool bSparse = bBlend && (m_pBlendInfo->m_byBlendFlags & kBLEND_Sparse);
  if (m_dwMaterialFlags & kMAT_Skinned) {
    uint16_t wIgnored = 0, nPalette = 0, nInfluences = 0;
    s << wIgnored << nPalette << nInfluences;
    if (s.Err()) return fail("Model fragment record ends early");
    m_pAnimInfo = new EModelAnimInfo();
    m_pAnimInfo->m_nPaletteSize = nPalette;
    m_dwFragFlags |= kFRAG_Skin;
    // More influences only cause a warning; the layout read below stays the same.
    if (nInfluences > 2) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Loading model with %i influences per vertex (maximum is 2): %s",
                                   (int)nInfluences, s.GetName() ? s.GetName() : "");
    }
    // Software skinning leaves the shader as it was. On hardware, blend shapes with a delta for
    // each vertex take precedence over plain skinning.
    if (!bSoftSkin) m_eGeomShader = (bBlend && !bSparse) ? 4 : 2;
    // Each palette entry is stored as a 2-byte joint, a 32-byte weight record and a 24-byte box,
    // 58 bytes in all; 20 entries need 1160. Testing the sum first means the arrays are allocated
    // only when their data is there.
    const unsigned uPaletteBytes = nPalette * (2u + 32u + 24u);
    if (s.BoundLength(uPaletteBytes) != uPaletteBytes) return fail("Model fragment record ends early");
    m_pAnimInfo->m_pJointPalette = new uint16_t[nPalette ? nPalette : 1];
    m_pAnimInfo->m_pBoneMaxWeights = new EBoneMaxWeight[nPalette ? nPalette : 1];
    m_pAnimInfo->m_pBoxes = new EBox3[nPalette ? nPalette : 1];
    // The three parts are stored one array after another, not entry by entry, so they need
    // separate loops in this order.
    for (unsigned i = 0; i < nPalette; ++i) s << m_pAnimInfo->m_pJointPalette[i];
    for (unsigned i = 0; i < nPalette; ++i) {
      uint8_t raw[32];
      s.Read(raw, 1, 32);
      EBoneMaxWeight& w = m_pAnimInfo->m_pBoneMaxWeights[i];
      w.m_fWeight = GetLEFloat(raw);
      memcpy(w.m_abUnknown1, raw + 4, 12);
      w.m_iPaletteIndex = (int32_t)GetLE32(raw + 16);
      w.m_iPaletteIndex2 = (int32_t)GetLE32(raw + 20);
      memcpy(w.m_abUnknown2, raw + 24, 8);
    }
    for (unsigned i = 0; i < nPalette; ++i) s << m_pAnimInfo->m_pBoxes[i].vMin << m_pAnimInfo->m_pBoxes[i].vMax;
    if (s.BoundLength(nVerts * 12) != nVerts * 12) return fail("Model fragment record ends early");
    // The record has 12 bytes per vertex but only 8 are kept: the word and the first weight. The
    // second weight is read just to stay in step with the stream.
    uint8_t* pWeights = new uint8_t[(size_t)nVerts * 8];
    for (uint32_t i = 0; i < nVerts; ++i) {
      uint32_t dwWord = 0;
      float fFirst = 0.0f, fSecond = 0.0f;
      s << dwWord << fFirst << fSecond;
      memcpy(pWeights + i * 8, &dwWord, 4);
      memcpy(pWeights + i * 8 + 4, &fFirst, 4);
    }
    // Ownership passes to m_pAnimInfo before the buffer is made, so a failure there still frees
    // the weights.
    m_pAnimInfo->m_pSkinningOrigSkinWeights = pWeights;
    m_phVertBuffer[kMODELFRAGSTREAM_HWSKIN] =
        MakeBuffer(kVBFORMAT_TEXCOORD67, nVerts, uResourceFlags, "Hardware Skinning Stream", pWeights, 8);
    if (!m_phVertBuffer[kMODELFRAGSTREAM_HWSKIN]) return fail("Model fragment: no skinning buffer");
  } else {
    // Sparse blend shapes stay at 0 because their deltas are kept in memory and not in vertex
    // buffers.
    m_eGeomShader = (!bSoftSkin && bBlend && !bSparse) ? 4 : 0;
  }
  if (s.Err()) return fail("Model fragment record ends early");

  // Set after the skinning block has been read, so bSkinned guarantees that m_pAnimInfo exists.
  if (m_dwMaterialFlags & kMAT_Skinned) m_dwFragFlags |= kFRAG_Skin2;
  const bool bSkinned = (m_dwFragFlags & kFRAG_Skin2) != 0;
  if (bBlend) {
    m_dwFragFlags |= kFRAG_Blend | kFRAG_Blend2;
    // Dense blend shapes go without the third texture, the extra colour and the basis stream. This
    // has to wait until here because the flags cleared were needed to read the record.
    if (!bSparse) {
      m_dwMaterialFlags &= ~(kMAT_BlinnThird | kMAT_BlinnColor | kMAT_Quantise2);
      m_pBlinnInfo->m_hTexture3 = 0;
      pBasis = nullptr;
    }
  }
  // Sparse blending and software skinning get no geometry buffer, and blended fragments among them
  // keep the vertices in m_pBlendBasis instead. Unblended software skinning copies its vertices
  // further down.
  if (bSparse || (bSkinned && bSoftSkin)) {
    if (bBlend && (bSparse || bSoftSkin)) {
      m_pBlendInfo->m_pBlendBasis = new VERTEX_NOTEX_NORM[nVerts];
      memcpy(m_pBlendInfo->m_pBlendBasis, pVerts, nVerts * sizeof(VERTEX_NOTEX_NORM));
    }
  } else {
    m_phVertBuffer[kMODELFRAGSTREAM_GEOM] = MakeBuffer(kVBFORMAT_POSITION_NORMAL, nVerts, uResourceFlags,
                                                       "Geometry Stream", pVerts, sizeof(VERTEX_NOTEX_NORM));
    if (!m_phVertBuffer[kMODELFRAGSTREAM_GEOM]) return fail("Model fragment: no geometry buffer");
    // Reached for a dense blend without skinning under software skinning, which needs both the
    // buffer and a copy in memory.
    if (bBlend && bSoftSkin) {
      EASSERT(m_pBlendInfo->m_pBlendBasis == NULL);
      m_pBlendInfo->m_pBlendBasis = new VERTEX_NOTEX_NORM[nVerts];
      memcpy(m_pBlendInfo->m_pBlendBasis, pVerts, nVerts * sizeof(VERTEX_NOTEX_NORM));
    }
  }
  // Software skinning has no use for a fixed basis buffer; an unblended fragment keeps its basis
  // in m_pSkinningBasis below.
  if (pBasis && !(bSkinned && bSoftSkin)) {
    m_phVertBuffer[kMODELFRAGSTREAM_BASIS] = MakeBuffer(kVBFORMAT_TANGENT_BINORMAL_TEXCOORD4, nVerts, uResourceFlags,
                                                        "Basis Stream", pBasis, sizeof(VERTEX_STREAM_BASIS));
    if (!m_phVertBuffer[kMODELFRAGSTREAM_BASIS]) return fail("Model fragment: no basis buffer");
  }
  if (pRenderer) {
    m_hIndexBuffer = pRenderer->CreateIndexBuffer(nIndices, 0);
    uint16_t* p = m_hIndexBuffer ? pRenderer->LockIndexBuffer(m_hIndexBuffer, nIndices, 0, 0) : nullptr;
    // Covers a failed creation and a failed lock alike; in the second case FreeData deletes the
    // buffer that was created.
    if (!p) return fail("Model fragment: no index buffer");
    memcpy(p, pIndices, nIndices * 2);
    pRenderer->UnlockIndexBuffer(m_hIndexBuffer);
  }
  // The blend data comes last in the record. The callee has already traced its reason for
  // refusing, so only the clean-up remains to be done.
  if ((m_dwFragFlags & kFRAG_Blend) && !ReadCompressedBlendshapeData(s, uResourceFlags)) {
    FreeData();
    return false;
  }
  // The scratch copies vanish on return, so software skinning needs its own heap copies of the
  // vertices and the basis.
  if (bSoftSkin && bSkinned && !bBlend) {
    m_pAnimInfo->m_pSkinningVerts = new VERTEX_NOTEX_NORM[nVerts];
    memcpy(m_pAnimInfo->m_pSkinningVerts, pVerts, nVerts * sizeof(VERTEX_NOTEX_NORM));
    if (pBasis) {
      m_pAnimInfo->m_pSkinningBasis = new VERTEX_STREAM_BASIS[nVerts];
      memcpy(m_pAnimInfo->m_pSkinningBasis, pBasis, nVerts * sizeof(VERTEX_STREAM_BASIS));
    }
  }
  // One-bit alpha counts as no alpha. In that case kMAT_ErrorLater turns into kMAT_Error and
  // kMAT_AlphaOnly is dropped; with full alpha both stay as read.
  const bool bAlpha = (m_dwMaterialFlags & kMAT_Alpha) && !(m_dwMaterialFlags & kMAT_OneBitAlpha);
  if (!bAlpha) {
    if (m_dwMaterialFlags & kMAT_ErrorLater) m_dwMaterialFlags = (m_dwMaterialFlags & ~kMAT_ErrorLater) | kMAT_Error;
    m_dwMaterialFlags &= ~kMAT_AlphaOnly;
  }
  return true;
}

// Adds one entry per stream to the arrays of m_pBlendInfo. On failure the entries made so far stay
// there, and the caller must release them with FreeData, as Read does.
bool EModelFrag::ReadCompressedBlendshapeData(EStream& s, unsigned uResourceFlags) {
  using namespace ModelFragRead;
  ERenderer* pRenderer = g_pCurrentRenderer;
  EModelBlendInfo* pInfo = m_pBlendInfo;
  if (!pInfo) return Refuse("Blend-shape fragment without blend flags");
  uint32_t dwTag = 0;
  uint8_t nStreams = 0;
  s << dwTag;
  if (dwTag != 0x53504253) return Refuse("Invalid start tag in compressed blend shape");
  s << nStreams;
  if (nStreams == 0) return Refuse("byNumStreams > 0");
  // bSparse chooses how deltas are kept, in memory or in vertex buffers, while bIndexed tells how
  // they are stored in the record. Software skinning with a dense record sets only the first.
  const bool bSparse = (pInfo->m_byBlendFlags & kBLEND_Sparse) || (pRenderer && pRenderer->m_bSoftwareSkinning);
  const bool bIndexed = (pInfo->m_byBlendFlags & kBLEND_Sparse) != 0;
  EBlendShapeController* pController = m_pOwnerModel ? m_pOwnerModel->GetBlendShapeController() : nullptr;
  for (unsigned iStream = 0; iStream < nStreams; ++iStream) {
    char* szName = s.StreamStringPooled_4b(kMEMTYPE_BlndShpe);
    // Without an owner model each stream maps to 0.
    const unsigned uMapping = pController ? pController->AddBlendMapping(szName) : 0;
    free(szName);
    float fScale = 0.0f;
    if (bSparse) {
      // A dense record states no count; it has one delta for each vertex, in vertex order.
      uint32_t nDeltas = m_nVerts;
      if (bIndexed) s << nDeltas;
      s << fScale;
      // Two packed vectors take 8 bytes, and an index adds 2.
      const unsigned uEach = bIndexed ? 10u : 8u;
      // The count is limited before it is multiplied, so the product stays at or below 655360 and
      // can't wrap. The order of the tests matters.
      if (s.Err() || nDeltas > 0x10000 || s.BoundLength(nDeltas * uEach) != nDeltas * uEach) {
        return Refuse("Compressed blend shape ends early");
      }
      VERTEX_STREAM_SW_BLEND* pDeltas = new VERTEX_STREAM_SW_BLEND[nDeltas ? nDeltas : 1];
      for (uint32_t i = 0; i < nDeltas; ++i) {
        uint16_t wIndex = (uint16_t)i;
        if (bIndexed) s << wIndex;
        pDeltas[i].wIndex = wIndex;
        // Position deltas are packed in the same way as normals. The scale is stored beside them
        // in m_aScales and not multiplied in here.
        pDeltas[i].vPosDelta = ReadNormal(s);
        pDeltas[i].vNormalDelta = ReadNormal(s);
      }
      // The four arrays grow together, so the same position in each of them describes one stream.
      pInfo->m_aScales.AddData(fScale);
      pInfo->m_aMappingIndices.AddData(uMapping);
      pInfo->m_aDeltaCounts.AddData(nDeltas);
      pInfo->m_aSparseDeltas.AddData(pDeltas);
    } else {
      s << fScale;
      if (s.Err() || s.BoundLength(m_nVerts * 8u) != m_nVerts * 8u) return Refuse("Compressed blend shape ends early");
      pInfo->m_aMappingIndices.AddData(uMapping);
      pInfo->m_aScales.AddData(fScale);
      VERTEX_NOTEX_NORM* pDeltas = new VERTEX_NOTEX_NORM[m_nVerts];
      for (unsigned i = 0; i < m_nVerts; ++i) {
        pDeltas[i].vPos = ReadNormal(s);
        pDeltas[i].vNormal = ReadNormal(s);
      }
      const uint32_t hVB = MakeBuffer(kVBFORMAT_BLEND1, m_nVerts, uResourceFlags, "Blend Geometry Stream", pDeltas,
                                      sizeof(VERTEX_NOTEX_NORM));
      // The buffer has its own copy by now, and freeing before the test below covers the failure
      // as well.
      delete[] pDeltas;
      if (!hVB) return Refuse("Model fragment: no blend buffer");
      pInfo->m_aStreamBuffers.AddData(hVB);
    }
  }
  // Records that the deltas are in m_aSparseDeltas and not in m_aStreamBuffers, also for a dense
  // record that was unpacked for software skinning.
  if (bSparse) pInfo->m_byBlendFlags |= kBLEND_Sparse;
  if (pController) pController->CompactNames();
  s << dwTag;
  // The end tag shows that the streams were read in step; a wrong count or layout before it would
  // normally end up here.
  if (s.Err() || dwTag != 0x45504253) return Refuse("Invalid end tag in compressed blend shape");
  return true;
}
