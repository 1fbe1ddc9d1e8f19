// Texture packs: every texture a level (or the common set, or the menus)
// needs, in the renderer's own formats, in one file; and the game
// texture's record inside them.
#include <cstdio>
#include <cstring>

#include "Game/AppLevel.h"
#include "Game/DebugScreen.h"
#include "TWGraphics/Renderer.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/TexAnim.h"
#include "VERirezo/TextureApp.h"
#include "VERirezo/TextureManager.h"

namespace {

const TRACETYPE kPACK_TRACE = (TRACETYPE)18;
// The first word of a pack is this marker, the language block marker or a plain texture count, so
// neither marker value can serve as a count.
const unsigned short kPACK_VERSION_MARKER = 65021;
const unsigned short kPACK_LANGUAGE_BLOCK = 0xFFFF;
const unsigned kPACK_ENTRY_COOKIE = 0x31545820;  // '1TX '

// A field whose value is known only later: a placeholder now, the value
// written over it when known.
template <class T>
class StreamFixup {
public:
  StreamFixup() : m_stream(nullptr), m_iPosition(0) {}
  // The assert holds once WriteFinal has cleared m_stream, so a fixup that was started must be
  // finished before it leaves scope. One that was never started passes too.
  ~StreamFixup() { EASSERT(m_stream == 0); }

  // Remembers where the field lies and fills it with one bits, 0xFFFF for an unsigned short. The
  // writer must outlive the fixup, which keeps a pointer to it.
  void WriteTemp(EFileWriter& writer) {
    m_stream = &writer;
    m_iPosition = writer.GetFile()->Seek(0, SEEKTYPE_Current);
    T placeholder = (T)~(T)0;
    writer << placeholder;
  }
  // Counts from the end of the field to the current position; the 4 is the width of the unsigned
  // int fields this is called on. With the field at offset 4 and the position at 108 it gives 100.
  // It needs m_stream, so it must run before WriteFinal clears it.
  unsigned BytesPastFixup() const {
    return (unsigned)(m_stream->GetFile()->Seek(0, SEEKTYPE_Current) - m_iPosition - 4);
  }
  void WriteFinal(T value) {
    EFile* file = m_stream->GetFile();
    // The current position is saved and restored around the overwrite, so several fixups can be
    // open at once and finished in any order.
    int here = file->Seek(0, SEEKTYPE_Current);
    file->Seek(m_iPosition, SEEKTYPE_Begin);
    *m_stream << value;
    file->Seek(here, SEEKTYPE_Begin);
    m_stream = nullptr;
  }

private:
  EFileWriter* m_stream;
  int m_iPosition;
};

// Seeking by zero moves nothing and returns the current offset; -1 stands for a reader with no
// file.
int Position(EFileReader& reader) { return reader.GetFile() ? reader.GetFile()->Seek(0, SEEKTYPE_Current) : -1; }

}  // namespace

// ---------------------------------------------------------------------------
// The game texture's record

void EGameTexture::WriteToPackFile(EStream& s) {
  // The head goes first because ReadFromPackFile asks GetNumFrames how many textures follow only
  // after it has read the head. No frame count is written next to the textures.
  WriteHeadToPackFile(s);
  int frames = m_phTextures ? GetNumFrames() : 0;
  for (int i = 0; i < frames; ++i)
    g_pCurrentRenderer->WriteTextureToPackFile(m_phTextures[i], s, m_phPalettes ? &m_phPalettes[i] : nullptr);
}

// The order and types streamed here are the record layout, and ReadHeadFromPackFile must match
// them field by field. The handle and palette fields are written as 0, while the name and
// animation fields are flags saying whether that data follows.
void EGameTexture::WriteHeadToPackFile(EStream& s) {
  unsigned int id = m_id, handles = 0, palettes = 0;
  unsigned int nameField = m_szName ? 1 : 0, animField = m_pTexAnimInfo ? 1 : 0;
  unsigned int reduced = m_dwReducedMemory, flags = m_dwFlags;
  int visual = m_iVisualImportance, memory = m_iMemoryImportance;
  float density = m_fDensity;
  s << id << handles << palettes << nameField << animField << density << visual << memory << reduced << flags;
  if (m_szName) {
    // The stored length counts the closing zero, so "a.dds" is written as 6.
    unsigned short length = (unsigned short)(strlen(m_szName) + 1);
    s << length;
    s.Stream(static_cast<const void*>(m_szName), length);
  }
  if (m_pTexAnimInfo) {
    // StreamTexAnimInfo serves reading and writing alike, so it is handed a copy and not the live
    // animation.
    ETexAnimInfo copy;
    CopyTexAnimInfo(copy, *m_pTexAnimInfo);
    StreamTexAnimInfo(s, copy);
  }
}

// The fixed fields go into locals first, so a stream that ends inside them leaves the texture
// unchanged. The stored id, handle and palette values are read only to get past them; the texture
// keeps the id the manager gave it.
bool EGameTexture::ReadHeadFromPackFile(EStream& s) {
  unsigned int id = 0, handles = 0, palettes = 0, nameField = 0, animField = 0, reduced = 0, flags = 0;
  int visual = -1, memory = -1;
  float density = -1.0f;
  s << id << handles << palettes << nameField << animField << density << visual << memory << reduced << flags;
  if (s.Err()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Texture pack record ends inside its header");
    return false;
  }
  m_fDensity = density;
  m_iVisualImportance = visual;
  m_iMemoryImportance = memory;
  m_dwReducedMemory = reduced;
  m_dwFlags = flags;
  delete[] m_szName;
  m_szName = nullptr;
  if (nameField) {
    unsigned short length = 0;
    s << length;
    unsigned have = s.BoundLength(length);
    // A rejected name still has its remaining bytes consumed, so that the next field is read from
    // the right place. The texture then gets an empty string, which differs from the null that a
    // record without a name leaves.
    if (length == 0 || length >= kMAX_TEXTURE_NAME || have < length) {
      s.Stream(nullptr, have);
      m_szName = new char[1];
      m_szName[0] = '\0';
    } else {
      m_szName = new char[length];
      s.Stream(m_szName, length);
      // The last byte is forced to zero, so the string ends inside its buffer whatever the pack
      // holds.
      m_szName[length - 1] = '\0';
    }
  }
  if (animField) {
    delete m_pTexAnimInfo;
    m_pTexAnimInfo = new ETexAnimInfo();
    StreamTexAnimInfo(s, *m_pTexAnimInfo);
    // The count is held to the range 1 to kMAX_ATX_FRAMES before ReadFromPackFile goes on to size
    // its arrays. Setting the stream error makes callers that test the stream stop as well.
    if (m_pTexAnimInfo->m_iNumFrames < 1 || m_pTexAnimInfo->m_iNumFrames > kMAX_ATX_FRAMES) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Texture pack record has %d frames", m_pTexAnimInfo->m_iNumFrames);
      s.SetErr();
      return false;
    }
  }
  if (s.Err()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Texture pack record ends inside its header");
    return false;
  }
  return true;
}

bool EGameTexture::ReadFromPackFile(EStream& s) {
  if (!ReadHeadFromPackFile(s)) return false;
  int frames = GetNumFrames();
  delete[] m_phTextures;
  delete[] m_phPalettes;
  m_phPalettes = nullptr;
  // The trailing parentheses zero the array, so if a frame fails part way the later entries hold 0
  // and not stray handles.
  m_phTextures = new uint32_t[frames]();
  for (int i = 0; i < frames; ++i) {
    HPALETTE* palette = nullptr;
    m_phTextures[i] = g_pCurrentRenderer->ReadTextureFromPackFile(s, &palette);
    if (palette) {
      // The palette array is made at the first frame that brings a palette, and frames without one
      // keep 0. The array returned by the renderer belongs to this method, which keeps its first
      // handle and frees it.
      if (!m_phPalettes) m_phPalettes = new uint32_t[frames]();
      m_phPalettes[i] = palette[0];
      delete[] palette;
    }
    if (!m_phTextures[i]) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reading packs

bool EGameTextureManager::ReadPackFile(const char* name, bool bFlag) {
  char path[kMAX_TEXTURE_NAME];
  snprintf(path, sizeof(path), "textures/pcpackfiles/%s.tpf", name ? name : "");
  EFile* file = gFile->Open(path, FILE_READ, kFILELOC_ReadPaths);
  if (!file) {
    g_ErrorManager.TraceMessagef(kPACK_TRACE, "Could not open texture packfile '%s'", name ? name : "");
    return false;
  }
  g_ErrorManager.TraceMessagef(kPACK_TRACE, "Loading texture packfile '%s'", name);
  EFileReader reader(file, kAUTOCLOSE_Yes);
  ReadPackFile(reader, bFlag);
  return true;
}

bool EGameTextureManager::ReadPackFile(EFileReader& reader, bool) {
  unsigned short word = 0, version = 0;
  reader << word;
  // Without the marker the version stays 0, and the word just read is already the count or the
  // first language block.
  if (word == kPACK_VERSION_MARKER) {
    reader << version;
    reader << word;
  }
  // After each block another word is read: 0xFFFF opens a further block, and any other value is
  // the count of the main list.
  while (word == kPACK_LANGUAGE_BLOCK && !reader.Err()) {
    unsigned short language = 0;
    unsigned int size = 0;
    reader << language << size;
    if (language == (unsigned)TextureApp::Language()) {
      unsigned short count = 0;
      reader << count;
      if (!ReadPackFileTextures(reader, count, version)) return false;
    } else {
      // The block size covers its count and its entries, so skipping that many bytes lands on the
      // next word.
      reader.Stream(nullptr, reader.BoundLength(size));
    }
    reader << word;
  }
  if (reader.Err()) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Texture pack ends early");
    return false;
  }
  return ReadPackFileTextures(reader, word, version);
}

bool EGameTextureManager::ReadPackFileTextures(EFileReader& reader, unsigned short count, unsigned short version) {
  g_ErrorManager.TraceMessagef(kPACK_TRACE, "Info: Texture pack file contains %i textures", (int)count);
  if (!g_pCurrentRenderer) return false;
  for (unsigned i = 0; i < count; ++i) {
    unsigned id = NewElement();
    if (!id) return false;
    EGameTexture* texture = GetTexture(id);
    int end = -1;
    // Entries carry a cookie and a size only in packs with a version. Otherwise end stays -1,
    // which turns off the size check below.
    if (version) {
      unsigned int cookie = 0, size = 0;
      reader << cookie << size;
      if (reader.Err() || cookie != kPACK_ENTRY_COOKIE) {
        g_ErrorManager.TraceMessagef(TT_Warning, "Damaged texture pack entry %u: no entry cookie", i);
        FreeElement(texture, false);
        return false;
      }
      // The end is measured from just after the size field, the same point from which
      // WritePackEntry counts.
      end = Position(reader) + (int)size;
    }
    bool ok = texture->ReadFromPackFile(reader);
    if (ok && end >= 0 && Position(reader) != end) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Damaged texture pack entry %u: its record does not fill its size", i);
      ok = false;
    }
    if (!ok || reader.Err()) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Damaged texture pack entry %u", i);
      DeleteTexture(id, false);
      return false;
    }
    // The texture registered first wins: a language variant read before the
    // main list, or a texture loaded before the pack.
    if (!texture->m_szName || m_NameTable.Contains(texture->m_szName)) DeleteTexture(id, false);
    else m_NameTable.Set(texture->m_szName, id);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writing packs

void EGameTextureManager::WritePackEntry(EFileWriter& file, EGameTexture* texture, unsigned short version) {
  if (!version) {
    texture->WriteToPackFile(file);
    return;
  }
  unsigned int cookie = kPACK_ENTRY_COOKIE;
  file << cookie;
  // The size covers the record alone, without the cookie or the size field itself.
  StreamFixup<unsigned int> size;
  size.WriteTemp(file);
  texture->WriteToPackFile(file);
  size.WriteFinal(size.BytesPastFixup());
}

void EGameTextureManager::WriteAllTexturesToPackFile(bool common, unsigned short version) {
  char name[kMAX_TEXTURE_NAME];
  const char* level = TextureApp::FullCurrentLevelName();
  if (common) snprintf(name, sizeof(name), "common.tpf");
  else if (level && level[0]) snprintf(name, sizeof(name), "%s.tpf", level);
  else snprintf(name, sizeof(name), "menus.tpf");
  EFile* file = gFile->Open(name, FILE_WRITE | FILE_CREATE | FILE_TRUNCATE, kFILELOC_WritePath);
  if (!file) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Could not create texture pack file '%s'", name);
    return;
  }
  EFileWriter writer(file, kAUTOCLOSE_Yes);
  if (version) {
    unsigned short marker = kPACK_VERSION_MARKER, v = version;
    writer << marker << v;
  }
  // The language blocks must precede the main count, because the reader looks for them only until
  // it meets a word that is not 0xFFFF.
  WriteAllLocalizedTexturesToPackFile(writer, kLANGUAGE_French, common, version);
  WriteAllLocalizedTexturesToPackFile(writer, kLANGUAGE_German, common, version);
  StreamFixup<unsigned short> countField;
  countField.WriteTemp(writer);
  unsigned short written = 0;
  for (int i = 0; i <= m_Textures.GetHighestUsed(); ++i) {
    EGameTexture& t = m_Textures[i];
    // Free slots (id 0), procedural textures and those whose lock state differs from common are
    // passed over. The count is therefore known only after the loop, which is why it is a fixup.
    if (!t.m_id || t.GetProcedural() || t.GetLocked() != common) continue;
    WritePackEntry(writer, &t, version);
    ++written;
  }
  // The count must be filled in before Close, since WriteFinal still seeks and writes in the file.
  countField.WriteFinal(written);
  writer.Close();
  g_ErrorManager.TraceMessagef(TT_None, "Wrote %i textures to texture pack file '%s'", (int)written, name);
}

void EGameTextureManager::WriteAllLocalizedTexturesToPackFile(EFileWriter& writer, EGameLanguage language, bool common,
                                                              unsigned short version) {
  if (language != kLANGUAGE_German && language != kLANGUAGE_French)
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__,
                                "eLanguage == kGAMELANGUAGE_GERMAN || eLanguage == kGAMELANGUAGE_FRENCH", false);
  EArray<EString>& list = language == kLANGUAGE_French ? m_aFrenchTextures : m_aGermanTextures;
  // Returning here, before the block marker is written, means a language without textures leaves
  // no trace in the pack.
  if (list.Num() == 0 || !AppDebugHooks()) return;

  // Loading the variants neither reduces textures nor trips the start-up
  // rules of AddTexture.
  bool autoReduce = AppDebugHooks()->AutoReduceTextures;
  bool startUpComplete = AppLevel()->m_bStartUpComplete;
  // Both settings are global and are put back at the end of the method, so the code in between
  // must not return early.
  AppDebugHooks()->AutoReduceTextures = false;
  AppLevel()->m_bStartUpComplete = false;

  unsigned short marker = kPACK_LANGUAGE_BLOCK, lang = (unsigned short)language;
  writer << marker << lang;
  StreamFixup<unsigned int> size;
  size.WriteTemp(writer);
  StreamFixup<unsigned short> countField;
  countField.WriteTemp(writer);
  unsigned short written = 0;
  const char* languageName = EAppLevel::GetLanguageString(language);
  EArray<EString> names(list);  // loading a variant may add to the list
  for (int i = 0; i < names.Num(); ++i) {
    const char* base = *names[i];
    size_t length = strlen(base);
    // The last four characters are cut off as the extension, so a shorter name cannot be used.
    // "wall.tga" becomes "wall_", the language name and ".dds".
    if (length < 4) continue;
    g_ErrorManager.TraceMessagef(TT_None, "Writing %s for %s loc tex file", base, languageName);
    char variant[kMAX_TEXTURE_NAME + 32];
    snprintf(variant, sizeof(variant), "%.*s_%s.dds", (int)(length - 4), base, languageName);
    unsigned id = AddTexture(variant, common ? kGAMETEXTURE_LOCKED : 0, nullptr);
    if (id == ErrorTextureId()) {
      g_ErrorManager.TraceMessagef(TT_Error, "Failed to load loc texture %s", variant);
      continue;
    }
    EGameTexture* texture = GetTexture(id);
    char* own = texture->m_szName;
    size_t n = length + 1;
    // The entry is written under the base name, so that a lookup of that name finds the variant
    // once the pack is read. The texture's own name is put back before DeleteTexture, and the
    // temporary copy is freed here.
    texture->m_szName = new char[n];
    memcpy(texture->m_szName, base, n);
    WritePackEntry(writer, texture, version);
    delete[] texture->m_szName;
    texture->m_szName = own;
    DeleteTexture(id, true);
    ++written;
  }
  // This size takes in the count field as well as the entries, as the reader's skip expects.
  size.WriteFinal(size.BytesPastFixup());
  countField.WriteFinal(written);
  list.Empty();

  AppDebugHooks()->AutoReduceTextures = autoReduce;
  AppLevel()->m_bStartUpComplete = startUpComplete;
}
