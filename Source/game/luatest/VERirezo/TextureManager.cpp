/*
 * Turns a file name or bitmap into a pooled texture with an id, and keeps a table from normalised
 * name to id so that a second request shares the first load. AddTexture drives the work: it
 * normalises the name, checks the table, claims a pool element, then fills it through
 * LoadGameTexture or registerBitmap. A failure after that point must give back the element, its
 * name and its renderer handles. Elements own their handles, which DeleteTexture releases before
 * the element goes. The same normalisation has to be applied to every name looked up in the table.
 */
#include "VERirezo/TextureManager.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Game/AppManagers.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ETga.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/TexAnim.h"
#include "VERirezo/TextureApp.h"

namespace {

// Indexed by TEXTUREFORMAT value, so the order must follow that enum.
const char* const kFormatNames[kNUM_TEXTUREFORMATS] = {"8888", "0888", "4444", "1555", "0555", "565",  "A8",  "L8",
                                                       "AL8",  "DXT1", "DXT3", "DXT5", "V8U8", "V16U16", "P8"};

// The copy comes from new[] and must be released with delete[], as the texture destructor and
// SetTrapTextureString do.
char* CopyString(const char* text) {
  size_t n = strlen(text) + 1;
  char* copy = new char[n];
  memcpy(copy, text, n);
  return copy;
}

// The text after the last '.' replaced; false when there is no '.'.
bool ReplaceExtension(std::string& name, const char* extension) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  name.resize(dot + 1);
  name += extension;
  return true;
}

// Comparing with v / 2 keeps the shift from overflowing for large v. For 100, p stops at 64
// because 64 is above 50; 0 gives 0.
unsigned LargestPowerOfTwoNotAbove(unsigned v) {
  unsigned p = 1;
  while (p <= v / 2) p <<= 1;
  return v ? p : 0;
}

bool IsPowerOfTwo(unsigned v) { return v && !(v & (v - 1)); }

EFileLoc ExistsLocation() { return TextureApp::DvdEnvironment() ? kFILELOC_Packages : kFILELOC_ReadPaths; }

}  // namespace

namespace TextureApp {

void HardBreak(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // The finished text goes through "%s" so that a percent sign in a texture name is not read as a
  // format again. Text beyond 1023 characters is cut.
  g_ErrorManager.TraceMessagef(TT_Warning, "%s", text);
}

const char* CallingScriptName() { return "Unknown"; }

}  // namespace TextureApp

// Two game flags are moved to the renderer's lowest two bits, while the memory category bits pass
// through in the same position. All other game flags are dropped.
unsigned GameTextureRendererFlags(unsigned flags) {
  return ((flags & kGAMETEXTURE_RENDERER_BIT0) ? 0x1u : 0u) | ((flags & kGAMETEXTURE_RENDERER_BIT1) ? 0x2u : 0u) |
         (flags & kGAMETEXTURE_MEMORY_CATEGORY);
}

EGameTextureManager* GetGameTextureManager() { return AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr; }

// ---------------------------------------------------------------------------
// EGameTexture

EGameTexture::EGameTexture()
    : m_phTextures(nullptr), m_phPalettes(nullptr), m_szName(nullptr), m_pTexAnimInfo(nullptr), m_fDensity(-1.0f),
      m_iVisualImportance(-1), m_iMemoryImportance(-1), m_dwReducedMemory(0), m_dwFlags(0) {}

// Frees just the arrays, the name and the animation data. The renderer textures and palettes
// behind the handles are not touched, which is why DeleteTexture releases them first.
EGameTexture::~EGameTexture() {
  delete[] m_phTextures;
  delete[] m_phPalettes;
  delete[] m_szName;
  delete m_pTexAnimInfo;
}

// Loops over m_phTextures take this as the array's length, so the frame count and the array must
// change together.
int EGameTexture::GetNumFrames() const { return m_pTexAnimInfo ? m_pTexAnimInfo->m_iNumFrames : 1; }

bool EGameTexture::HasAlpha() const {
  return g_pCurrentRenderer && m_phTextures && m_phTextures[0] && g_pCurrentRenderer->ContainsAlpha(m_phTextures[0]);
}

bool EGameTexture::HasBinaryAlpha() const {
  return g_pCurrentRenderer && m_phTextures && m_phTextures[0] &&
         g_pCurrentRenderer->ContainsBinaryAlpha(m_phTextures[0]);
}

// Without a renderer or a first frame the answer is 8888, so that result alone does not prove a
// texture exists.
TEXTUREFORMAT EGameTexture::GetTextureFormat() const {
  if (!g_pCurrentRenderer || !m_phTextures || !m_phTextures[0]) return kTEXTUREFORMAT_8888;
  return g_pCurrentRenderer->GetTextureFormat(m_phTextures[0]);
}

const char* EGameTexture::GetTextureFormatString() const {
  unsigned format = (unsigned)GetTextureFormat();
  // The unsigned cast in the line above turns a negative value into a large one, so this single
  // test covers both ends of the table.
  return format < kNUM_TEXTUREFORMATS ? kFormatNames[format] : "Unknown";
}

unsigned EGameTexture::GetTextureSize() const {
  if (!g_pCurrentRenderer || !m_phTextures) return 0;
  unsigned total = 0;
  // Frames whose handle is 0 add nothing, and palettes are not counted.
  for (int i = 0; i < GetNumFrames(); ++i)
    if (m_phTextures[i]) total += g_pCurrentRenderer->GetTextureSize(m_phTextures[i], 0);
  return total;
}

void EGameTexture::SetPlayMode(int mode, float startTimeMs, int frame) {
  if (m_pTexAnimInfo) m_pTexAnimInfo->SetPlayMode(mode, startTimeMs, frame);
}

// ---------------------------------------------------------------------------
// EGameTextureManager

EGameTextureManager::EGameTextureManager()
    : m_aFrenchTextures(kMEMTYPE_AppGraph), m_aGermanTextures(kMEMTYPE_AppGraph), m_NameTable(kMEMTYPE_AppGraph),
      m_szTrapString(nullptr), m_Textures("Game Textures", kMAX_GAME_TEXTURES, 0, kMEMTYPE_AppGraph) {}

// The purge needs the pool and the name table, which are members and so still exist while this
// body runs.
EGameTextureManager::~EGameTextureManager() {
  PurgeTextures(false);
  delete[] m_szTrapString;
}

unsigned EGameTextureManager::ErrorTextureId() const { return TextureApp::ErrorTextureId(); }

// Builds the key used by the name table; out must have room for kMAX_TEXTURE_NAME characters.
// "C:/WorkResource/Bricks/Wall.TGA" is lowered, cut after the resource folder, given backslashes
// and ends as "bricks\wall.dds". Input that is too long is cut, not refused, so AddTexture checks
// the length beforehand.
void EGameTextureManager::fixTextureFilename(char* out, const char* in) {
  char lower[kMAX_TEXTURE_NAME];
  size_t n = 0;
  for (; in[n] && n < kMAX_TEXTURE_NAME - 1; ++n) lower[n] = (char)tolower((unsigned char)in[n]);
  lower[n] = '\0';

  const char* p = lower;
  const char* hit = strstr(lower, "workresource");
  size_t skip = 12;
  if (!hit) hit = strstr(lower, "testresource");
  if (hit) {
    p = hit + skip;
    if (*p) ++p;  // the separator after the folder
  }
  // Drops a leading separator, for names that never had the resource folder or that had two
  // separators after it.
  if (*p == '\\' || *p == '/') ++p;

  memset(out, 0, kMAX_TEXTURE_NAME);
  size_t len = 0;
  for (; p[len] && len < kMAX_TEXTURE_NAME - 1; ++len) out[len] = p[len] == '/' ? '\\' : p[len];
  // Only a three-letter extension is replaced; a name with another kind of ending keeps it.
  if (len > 4 && out[len - 4] == '.') memcpy(out + len - 3, "dds", 3);
  // Height-field names are redirected to their normal map: "wall_hf.dds" becomes "wall_norm.dds".
  // The new ending is two characters longer, so the upper limit on len leaves room for those and
  // the terminator.
  if (len >= 8 && len <= kMAX_TEXTURE_NAME - 3 && !strcmp(out + len - 7, "_hf.dds")) strcpy(out + len - 7, "_norm.dds");
}

EGameTexture* EGameTextureManager::GetTexture(unsigned id) const { return id ? m_Textures.ElementTryToGet(id) : nullptr; }

unsigned EGameTextureManager::NewElement() {
  unsigned id = m_Textures.ElementNew();
  if (!id) g_ErrorManager.TraceMessagef(TT_Warning, "No room for another game texture (%d in use)", kMAX_GAME_TEXTURES);
  return id;
}

// The table entry is removed only if it still leads to this element. A procedural texture can
// carry the same name as a file texture without being in the table, and deleting it must not
// unlink the other one.
void EGameTextureManager::FreeElement(EGameTexture* texture, bool removeName) {
  if (removeName && texture->m_szName) {
    unsigned named = 0;
    if (m_NameTable.Contains(texture->m_szName, &named) && named == texture->m_id) m_NameTable.Remove(texture->m_szName);
  }
  m_Textures.ElementDelete(texture);
}

// An unknown id is ignored. Handles are released before FreeElement because the arrays that hold
// them go with the element. Without a renderer only the element is freed.
void EGameTextureManager::DeleteTexture(unsigned id, bool removeName) {
  EGameTexture* texture = GetTexture(id);
  if (!texture) return;
  int frames = texture->m_phTextures ? texture->GetNumFrames() : 0;
  if (g_pCurrentRenderer) {
    for (int i = 0; i < frames; ++i) {
      if (texture->m_phTextures[i]) g_pCurrentRenderer->DeleteTexture(texture->m_phTextures[i], true);
      if (texture->m_phPalettes && texture->m_phPalettes[i]) g_pCurrentRenderer->DeletePalette(texture->m_phPalettes[i]);
    }
  }
  FreeElement(texture, removeName);
}

void EGameTextureManager::PurgeTextures(bool keepLocked) {
  // GetHighestUsed is an index, hence the inclusive bound, and slots with an id of 0 are free.
  for (int i = 0; i <= m_Textures.GetHighestUsed(); ++i) {
    EGameTexture& texture = m_Textures[i];
    if (!texture.m_id) continue;
    if (keepLocked && texture.GetLocked()) continue;
    // Procedural textures not marked as fit to purge survive even when locked ones are purged,
    // since they cannot be loaded again from a file.
    if (texture.GetProcedural() && !texture.GetPurgeOk()) continue;
    DeleteTexture(texture.m_id, true);
  }
  m_aFrenchTextures.Empty();
  m_aGermanTextures.Empty();
}

void EGameTextureManager::SetTrapTextureString(const char* substring) {
  delete[] m_szTrapString;
  m_szTrapString = substring ? CopyString(substring) : nullptr;
}

// The trap string is compared with the normalised name, so it matches only if given in lower case
// with backslashes. The trap fires once: the last step clears it, so later loads do not flood the
// trace.
void EGameTextureManager::CheckTrapTextureString(const char* name, const char* sceneContext) {
  if (!m_szTrapString || !name) return;
  char fixed[kMAX_TEXTURE_NAME];
  fixTextureFilename(fixed, name);
  if (!strstr(fixed, m_szTrapString)) return;
  const char* rule = "------------------------------------------------------------------";
  g_ErrorManager.TraceMessagef(TT_None, "%s", rule);
  g_ErrorManager.TraceMessagef(TT_None, "*** Trap texture string hit ***");
  g_ErrorManager.TraceMessagef(TT_None, "Texture filename: %s", name);
  g_ErrorManager.TraceMessagef(TT_None, "Scene context: %s", sceneContext ? sceneContext : "Unknown");
  g_ErrorManager.TraceMessagef(TT_None, "Script context: %s", TextureApp::CallingScriptName());
  g_ErrorManager.TraceMessagef(TT_None, "%s", rule);
  SetTrapTextureString(nullptr);
}

// Takes ownership of the bitmap: each path that ends without using it deletes it. The name enters
// the table before loading starts, so the failure paths below have to undo that as well.
unsigned EGameTextureManager::AddTexture(const char* name, unsigned flags, EBitmap* bitmap) {
  if (!name) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "szFilename", false);
  if (strlen(name) > kMAX_TEXTURE_NAME - 2) {
    // Longer names would be cut and could name another texture.
    g_ErrorManager.TraceMessagef(TT_Warning, "Texture filename too long: %.80s...", name);
    delete bitmap;
    return ErrorTextureId();
  }
  char fixed[kMAX_TEXTURE_NAME];
  fixTextureFilename(fixed, name);
  CheckTrapTextureString(name, nullptr);
  if (strstr(fixed, "resource"))
    g_ErrorManager.TraceMessagef(TT_Warning, "Failed to convert texture filename to a local path: %s", fixed);

  unsigned existing = 0;
  if (m_NameTable.Contains(fixed, &existing)) {
    EGameTexture* texture = GetTexture(existing);
    // Locking an unlocked texture is refused once startup is complete, but the existing id is
    // still returned and the texture stays usable. One that is already locked passes without a
    // warning.
    if (flags & kGAMETEXTURE_LOCKED) {
      if (!texture->GetLocked() && TextureApp::StartUpComplete())
        TextureApp::HardBreak(
            "Texture '%s' being changed to Locked after startup is complete. Operation not allowed", name);
      else
        texture->m_dwFlags |= kGAMETEXTURE_LOCKED;
      RecordPlayerModelTexture(texture, fixed);
    }
    // A plain request shares the loaded texture. With a bitmap the old texture is deleted first,
    // name included, and the code below creates its replacement.
    if (!bitmap) return existing;
    DeleteTexture(existing, true);
  }

  // Here the request goes on with the lock flag removed, so the texture loads but a purge that
  // keeps locked textures will not keep it.
  if ((flags & kGAMETEXTURE_LOCKED) && TextureApp::StartUpComplete()) {
    TextureApp::HardBreak("Texture '%s' added as common after startup is complete. Operation not allowed", name);
    flags &= ~(unsigned)kGAMETEXTURE_LOCKED;
  }
  // In this mode a texture first asked for at this stage counts as missing from the preload, so it
  // is reported and replaced by the error texture instead of being loaded.
  if (TextureApp::ProductionLoading() && TextureApp::LevelLoadedState() == 3 && !TextureApp::MakingPackfiles()) {
    TextureApp::HardBreak("Texture preload error: '%s' <%s>", fixed, TextureApp::FullCurrentLevelName());
    delete bitmap;
    return ErrorTextureId();
  }
  // Asks for 0x100000 bytes, 1 MiB, of room. This comes before NewElement, so the texture about to
  // load is not yet in the pool.
  AutoReduceTextures(0x100000);

  unsigned id = NewElement();
  if (!id) {
    delete bitmap;
    return ErrorTextureId();
  }
  m_NameTable.Set(fixed, id);
  EGameTexture* texture = GetTexture(id);
  // The flags must be set before loading, because LoadGameTexture passes them on to the renderer.
  texture->m_dwFlags = flags;
  if (bitmap) {
    texture->m_phTextures = new uint32_t[1];
    texture->m_phTextures[0] = registerBitmap(bitmap, flags, true, false);
    delete bitmap;
    if (!texture->m_phTextures[0]) {
      FreeElement(texture, true);
      return ErrorTextureId();
    }
    texture->m_szName = CopyString(fixed);
  } else if (!LoadGameTexture(fixed, texture)) {
    // Frames that loaded before the failure go with the texture.
    if (!texture->m_szName) texture->m_szName = CopyString(fixed);
    // FreeElement finds the table entry through m_szName, so the line above sets it when the
    // loader had not got that far.
    DeleteTexture(id, true);
    return ErrorTextureId();
  }

  if (TextureApp::TextureDebug())
    g_ErrorManager.TraceMessagef(TT_None, "Loaded texture '%s' (%i bytes)", fixed, (int)texture->GetTextureSize());

  // Normal maps are recognised by name alone. One made from a bitmap has a single level, as
  // registerBitmap is called without mips, and so draws the mip warning. With compression on, 8888
  // is converted, P8 is taken as already done and other formats are only reported.
  if (strstr(fixed, "_norm.")) {
    if (g_pCurrentRenderer && texture->m_phTextures[0] &&
        g_pCurrentRenderer->GetTextureLevelCount(texture->m_phTextures[0]) == 1)
      g_ErrorManager.TraceMessagef(TT_Warning, "Texture isn't mip mapped: %s", fixed);
    if (TextureApp::CompressBumpmaps()) {
      TEXTUREFORMAT format = texture->GetTextureFormat();
      if (format == kTEXTUREFORMAT_8888)
        PalettizeBumpmapTexture(texture);
      else if (format != kTEXTUREFORMAT_P8)
        g_ErrorManager.TraceMessagef(TT_Warning, "Bumpmap texture '%s' is of incorrect format %s", fixed,
                                     texture->GetTextureFormatString());
    }
  }
  // Comes after any palettising, so the size that is counted is that of the final texture.
  RecordPlayerModelTexture(texture, fixed);
  return id;
}

// Counts memory only for names under this folder and only until a level is loaded. The search text
// has backslashes, so the name must already be normalised.
void EGameTextureManager::RecordPlayerModelTexture(EGameTexture* texture, const char* name) {
  if (!AppManagers() || TextureApp::LevelLoaded() || !strstr(name, "characters\\ruzi\\")) return;
  EArray<unsigned int>& list = AppManagers()->m_aPlayerModelTextures;
  for (int i = 0; i < list.Num(); ++i)
    if (list[i] == texture->m_id) return;
  unsigned before = AppManagers()->m_dwPlayerModelTextureBytes;
  AppManagers()->m_dwPlayerModelTextureBytes += texture->GetTextureSize();
  // The test uses the total before this texture, so the one that crosses 2 MiB (0x200000) is still
  // listed. With 1.9 MiB counted, a 0.5 MiB texture is listed and the next one only adds to the
  // byte total.
  if (before <= 0x1FFFFF) list.AddData(texture->m_id);
}

// Reserves a name with a handle of 0, to be filled in by SetTextureHandle. A name already in use
// returns the existing id with its flags unchanged, and a full pool returns 0, not the error
// texture.
unsigned EGameTextureManager::CreateEmptyTexture(const char* name, unsigned flags) {
  if (!name) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "szFilename", false);
  char fixed[kMAX_TEXTURE_NAME];
  fixTextureFilename(fixed, name);
  CheckTrapTextureString(name, nullptr);
  if (strstr(fixed, "resource"))
    g_ErrorManager.TraceMessagef(TT_Warning, "Failed to convert texture filename to a local path: %s", fixed);
  unsigned existing = 0;
  if (m_NameTable.Contains(fixed, &existing)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Texture name %s already exists", fixed);
    return existing;
  }
  unsigned id = NewElement();
  if (!id) return 0;
  m_NameTable.Set(fixed, id);
  EGameTexture* texture = GetTexture(id);
  texture->m_szName = CopyString(fixed);
  texture->m_phTextures = new uint32_t[1];
  texture->m_phTextures[0] = 0;
  texture->m_dwFlags = flags;
  return id;
}

// Replaces the first frame only. The previous handle is not released here, while the new one will
// be deleted along with the texture.
void EGameTextureManager::SetTextureHandle(unsigned id, HTEXTURE hTexture) {
  EGameTexture* texture = GetTexture(id);
  if (texture && texture->m_phTextures) texture->m_phTextures[0] = hTexture;
}

// The element takes over the handle, and DeleteTexture will delete it. The name is stored as given
// and kept out of the table, so several textures may share it.
unsigned EGameTextureManager::AddProceduralTexture(HTEXTURE hTexture, bool purgeOk, const char* name) {
  unsigned id = NewElement();
  if (!id) return 0;
  EGameTexture* texture = GetTexture(id);
  texture->m_phTextures = new uint32_t[1];
  texture->m_phTextures[0] = hTexture;
  texture->m_szName = CopyString(name ? name : "Procedural");
  texture->m_dwFlags = kGAMETEXTURE_PROCEDURAL | (purgeOk ? kGAMETEXTURE_PURGE_OK : 0);
  return id;
}

HTEXTURE EGameTextureManager::GetTextureHandle(unsigned id, const ETexAnimInfo* info) const {
  EGameTexture* texture = GetTexture(id);
  if (!texture || !texture->m_phTextures) return 0;
  if (!info) info = texture->m_pTexAnimInfo;
  if (!info) return texture->m_phTextures[0];
  int frame = info->GetFrameIndex();
  // The info may belong to another texture with more frames, so the index is held within this
  // one's: index 7 of 4 frames gives frame 3. The return line treats a negative index as frame 0.
  if (frame >= texture->GetNumFrames()) frame = texture->GetNumFrames() - 1;
  return frame > 0 ? texture->m_phTextures[frame] : texture->m_phTextures[0];
}

HPALETTE EGameTextureManager::GetPaletteHandle(unsigned id) const {
  EGameTexture* texture = GetTexture(id);
  return texture && texture->m_phPalettes ? texture->m_phPalettes[0] : 0;
}

EGameTexture* EGameTextureManager::FindTextureByName(const char* name) const {
  if (!name) return nullptr;
  char fixed[kMAX_TEXTURE_NAME];
  fixTextureFilename(fixed, name);
  unsigned id = 0;
  return m_NameTable.Contains(fixed, &id) ? GetTexture(id) : nullptr;
}

// A linear search that compares first frames only, so a later frame of an animation is not found.
// A handle of 0 matches a texture whose handle is still unset.
EGameTexture* EGameTextureManager::FindTextureByHandle(HTEXTURE hTexture) const {
  for (int i = 0; i <= m_Textures.GetHighestUsed(); ++i) {
    const EGameTexture& texture = m_Textures[i];
    if (texture.m_id && texture.m_phTextures && texture.m_phTextures[0] == hTexture)
      return const_cast<EGameTexture*>(&texture);
  }
  return nullptr;
}

// An ".atx" file of the same name takes precedence over the image. On the still-image path nothing
// is stored in the texture until the load has succeeded, so a failure leaves its arrays null.
bool EGameTextureManager::LoadGameTexture(const char* name, EGameTexture* texture) {
  std::string atx = name;
  if (!ReplaceExtension(atx, "atx")) {
    g_ErrorManager.TraceMessagef(TT_None, "Texture filename has no extension: %s.\n", name);
    return false;
  }
  if (gFile->Exists(atx.c_str(), ExistsLocation())) return LoadATXTexture(name, atx.c_str(), texture);

  HTEXTURE hTexture = 0;
  HPALETTE hPalette = 0;
  if (!LoadRendererTexture(name, texture->m_dwFlags, &hTexture, &hPalette)) return false;
  CheckForLocalizedTexture(name);
  texture->m_szName = CopyString(name);
  texture->m_phTextures = new uint32_t[1];
  texture->m_phTextures[0] = hTexture;
  if (hPalette) {
    texture->m_phPalettes = new uint32_t[1];
    texture->m_phPalettes[0] = hPalette;
  }
  return true;
}

// Tries the ".dds" file first, then a ".tga" of the same name. Names containing "lightmap" go
// straight to the ".tga", even when a ".dds" exists. Both outputs are 0 on failure.
bool EGameTextureManager::LoadRendererTexture(const char* name, unsigned flags, HTEXTURE* phTexture,
                                              HPALETTE* phPalette) {
  *phTexture = 0;
  *phPalette = 0;
  ERenderer* renderer = g_pCurrentRenderer;
  if (!renderer) return false;
  if (gFile->Exists(name, kFILELOC_ReadPaths) && !strstr(name, "lightmap")) {
    if (TextureApp::CompressBumpmaps() && strstr(name, "_norm.")) {
      // A palettised copy saved by an earlier run, while it is newer.
      const char* bare = name;
      for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') bare = p + 1;
      EFile* source = gFile->Open(name, FILE_READ, kFILELOC_ReadPaths);
      EFile* copy = gFile->Open(bare, FILE_READ, kFILELOC_WritePath);
      // The copy must be strictly newer; with equal times the source is loaded, so an edited
      // normal map replaces its old copy.
      bool newer = source && copy && copy->GetFiletime() > source->GetFiletime();
      if (source) source->Close();
      if (newer) {
        *phTexture = renderer->LoadTextureFromDDSStream(copy, bare, flags & kGAMETEXTURE_MEMORY_CATEGORY, phPalette);
        // The copy was saved with the shared bump-map palette, so a palette of its own is dropped.
        // The texture then reports none, just like one palettised during this run.
        if (*phPalette) renderer->DeletePalette(*phPalette);
        *phPalette = 0;
      } else if (copy) {
        copy->Close();
      }
    }
    // Also reached when the saved copy was there but failed to load.
    if (!*phTexture) *phTexture = renderer->LoadTextureFromDDS(name, GameTextureRendererFlags(flags), phPalette);
    return *phTexture != 0;
  }

  std::string tga = name;
  if (!ReplaceExtension(tga, "tga")) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Texture filename has no extension: %s", name);
    return false;
  }
  EFile* file = gFile->Open(tga.c_str(), FILE_READ, kFILELOC_ReadPaths);
  if (!file) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Couldn't find texture: %s\n", name);
    return false;
  }
  EBitmap* bitmap = new EBitmap();
  ETGAFile reader;
  bool ok = reader.ReadImage(file, bitmap);
  file->Close();
  if (!ok) {
    delete bitmap;
    return false;
  }
  *phTexture = registerBitmap(bitmap, flags, false, true);
  delete bitmap;
  return *phTexture != 0;
}

// Copies the pixels into a new renderer texture, and returns 0 on failure. The bitmap stays with
// the caller, who deletes it afterwards.
HTEXTURE EGameTextureManager::registerBitmap(EBitmap* bitmap, unsigned flags, bool, bool buildMips) {
  ERenderer* renderer = g_pCurrentRenderer;
  unsigned width = bitmap->Width() > 0 ? (unsigned)bitmap->Width() : 0;
  unsigned height = bitmap->Height() > 0 ? (unsigned)bitmap->Height() : 0;
  if (!width) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Texture has a width of zero in registerBitmap");
    return 0;
  }
  if (!height) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Texture has a height of zero in registerBitmap");
    return 0;
  }
  // Sides are rounded down to powers of two, so 300x200 becomes 256x128.
  unsigned targetWidth = LargestPowerOfTwoNotAbove(width), targetHeight = LargestPowerOfTwoNotAbove(height);
  int format = bitmap->Format();
  int depth = bitmap->Depth();
  if (!renderer || depth == 0 || format < 0 || format >= kNUM_TEXTUREFORMATS || !bitmap->Buffer()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Failed to create texture in registerBitmap");
    return 0;
  }
  // 0888 counts as 4 bytes even when the bitmap has 24-bit pixels, because those are expanded
  // further down before anything reads them at this size.
  unsigned bytesPerPixel = (format == kTEXTUREFORMAT_0888) ? 4 : (unsigned)depth / 8;
  bool resize = !IsPowerOfTwo(width) || !IsPowerOfTwo(height);
  // resizeBitmap averages four separate byte channels, which would make nonsense of palette
  // indices or packed 16-bit colours.
  if (resize && bytesPerPixel != 4) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Can't resize an 8-bit texture in registerBitmap");
    return 0;
  }
  HTEXTURE hTexture = renderer->CreateBitmapTexture((TEXTUREFORMAT)format, targetWidth, targetHeight,
                                                    buildMips ? 0 : 1, GameTextureRendererFlags(flags));
  if (!hTexture) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Failed to create texture in registerBitmap");
    return 0;
  }

  const uint8_t* pixels = reinterpret_cast<const uint8_t*>(bitmap->Buffer());
  uint8_t* expanded = nullptr;
  if (format == kTEXTUREFORMAT_0888 && depth == 24) {
    // 0888 textures hold 32-bit texels.
    expanded = static_cast<uint8_t*>(malloc((size_t)width * height * 4));
    if (!expanded) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Out of memory in registerBitmap");
      renderer->DeleteTexture(hTexture, true);
      return 0;
    }
    // Expansion has to precede the resize, which steps through its source four bytes at a time.
    // The added fourth byte is 255, fully opaque.
    for (size_t i = 0; i < (size_t)width * height; ++i) {
      expanded[i * 4 + 0] = pixels[i * 3 + 0];
      expanded[i * 4 + 1] = pixels[i * 3 + 1];
      expanded[i * 4 + 2] = pixels[i * 3 + 2];
      expanded[i * 4 + 3] = 255;
    }
    pixels = expanded;
  }
  uint8_t* resized = nullptr;
  if (resize) {
    resized = static_cast<uint8_t*>(malloc((size_t)targetWidth * targetHeight * 4));
    if (!resized) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Out of memory in registerBitmap");
      free(expanded);
      renderer->DeleteTexture(hTexture, true);
      return 0;
    }
    resizeBitmap(width, height, pixels, targetWidth, targetHeight, resized);
    pixels = resized;
  }
  void* level0 = renderer->LockTexture(hTexture, 0, nullptr, false, (CUBEMAPFACE)-1, true);
  // Copied as one block without a pitch, which relies on the rows of level 0 being tightly packed.
  memcpy(level0, pixels, (size_t)targetWidth * targetHeight * bytesPerPixel);
  renderer->UnlockTexture(hTexture, 0, false, (CUBEMAPFACE)-1);
  // Runs after level 0 is written and unlocked, since the smaller levels are derived from it.
  if (buildMips) renderer->FilterTexture(hTexture, true);
  free(expanded);
  free(resized);
  return hTexture;
}

// A box filter: each target texel is the mean of all source texels its box touches. From 6 to 4
// texels the ratio is 1.5, so the boxes are 0-1, 1-2, 3-4 and 4-5, and a texel on a border counts
// in full for both neighbours.
void EGameTextureManager::resizeBitmap(unsigned srcWidth, unsigned srcHeight, const uint8_t* src, unsigned dstWidth,
                                       unsigned dstHeight, uint8_t* dst) {
  const float ry = (float)srcHeight / (float)dstHeight, rx = (float)srcWidth / (float)dstWidth;
  for (unsigned i = 0; i < dstHeight; ++i) {
    unsigned y0 = (unsigned)floorf((float)i * ry), y1 = (unsigned)ceilf((float)(i + 1) * ry);
    // Float rounding could carry the last box past the edge of the source; the next line then
    // keeps at least one row, so count below is never zero.
    if (y1 > srcHeight) y1 = srcHeight;
    if (y1 <= y0) y1 = y0 + 1;
    for (unsigned j = 0; j < dstWidth; ++j) {
      unsigned x0 = (unsigned)floorf((float)j * rx), x1 = (unsigned)ceilf((float)(j + 1) * rx);
      if (x1 > srcWidth) x1 = srcWidth;
      if (x1 <= x0) x1 = x0 + 1;
      float sum[4] = {0, 0, 0, 0};
      for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x)
          for (int c = 0; c < 4; ++c) sum[c] += (float)src[((size_t)y * srcWidth + x) * 4 + c];
      float count = (float)((y1 - y0) * (x1 - x0));
      for (int c = 0; c < 4; ++c) dst[((size_t)i * dstWidth + j) * 4 + c] = (uint8_t)floorf(sum[c] / count);
    }
  }
}

// Needs exactly one dot in the whole path, otherwise it does nothing. For "signs\stop.dds" it
// looks for "signs\stop_french.dds" and "signs\stop_german.dds", and what it lists is the base
// name, not the variant.
void EGameTextureManager::CheckForLocalizedTexture(const char* name) {
  const char* dot = strchr(name, '.');
  if (!dot || strchr(dot + 1, '.')) return;
  std::string base(name, (size_t)(dot - name)), extension(dot + 1);
  std::string french = base + "_french." + extension, german = base + "_german." + extension;
  if (gFile->Exists(french.c_str(), ExistsLocation())) m_aFrenchTextures.AddData(EString(name));
  if (gFile->Exists(german.c_str(), ExistsLocation())) m_aGermanTextures.AddData(EString(name));
}

namespace {

// Smallest first, so the largest textures end up at the bottom of the dump, next to the total.
bool SmallerTexture(EGameTexture* a, EGameTexture* b) { return a->GetTextureSize() < b->GetTextureSize(); }

}  // namespace

void EGameTextureManager::DumpTextureInfo(bool withDensities) {
  g_ErrorManager.TraceMessagef(TT_None, "-------------------");
  g_ErrorManager.TraceMessagef(TT_None, "Game Texture Memory");
  g_ErrorManager.TraceMessagef(TT_None, "-------------------");
  EArray<EDataId> ids;
  for (int i = 0; i <= m_Textures.GetHighestUsed(); ++i)
    if (m_Textures[i].m_id) ids.AddData(m_Textures[i].m_id);
  // Sorts a list of ids and leaves the pool in place, because an element's position must not
  // change while others hold its id.
  if (ids.Num() > 1) m_Textures.SortIndexArray(ids.GetData(), ids.Num(), SmallerTexture);
  double total = 0.0;
  for (int i = 0; i < ids.Num(); ++i) {
    EGameTexture* texture = GetTexture(ids[i]);
    unsigned size = texture->GetTextureSize();
    // Adds exact bytes, while the printed sizes drop the remainder: two textures of 1536 bytes
    // show as 1K each but add 3072 to the total.
    total += size;
    unsigned width = 0, height = 0;
    if (g_pCurrentRenderer && texture->m_phTextures && texture->m_phTextures[0])
      g_pCurrentRenderer->GetTextureDimensions(texture->m_phTextures[0], width, height);
    const char* name = texture->m_szName ? texture->m_szName : "";
    if (withDensities) {
      char density[32];
      float d = texture->GetTextureDensity();
      if (d == 0.0f) snprintf(density, sizeof(density), "unknown");
      else snprintf(density, sizeof(density), "%i tex/cm", (int)d);
      g_ErrorManager.TraceMessagef(TT_None, "Texture size %iK, density %s, format %s (%ix%i): %s", (int)(size / 1024),
                                   density, texture->GetTextureFormatString(), (int)width, (int)height, name);
    } else {
      g_ErrorManager.TraceMessagef(TT_None, "Texture size %iK, format %s (%ix%i): %s", (int)(size / 1024),
                                   texture->GetTextureFormatString(), (int)width, (int)height, name);
    }
  }
  g_ErrorManager.TraceMessagef(TT_None, "--------------------------------");
  g_ErrorManager.TraceMessagef(TT_None, "Total game texture memory = %.2fMB", total / 1048576.0);
  g_ErrorManager.TraceMessagef(TT_None, "--------------------------------");
}
