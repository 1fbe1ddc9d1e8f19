/*
 * Keeps the single manager instance, loads event tracks from game files and converts text event
 * lists into the binary form that the track loader reads. Loading reads the whole file into the
 * thread's memory stack and lets EEventAnim parse it. Conversion first collects the records by
 * channel on that same stack, then writes all string tables before all channels, which is the
 * order EEventAnim::loadFromMemory expects.
 */
#include "Event/EEventAnimManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Event/EEventAnim.h"
#include "TWUtil/ByteAppend.h"
#include "TWUtil/ByteOrder.h"
#include "TWUtil/EFile.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"

EEventAnimManager* EEventAnimManager::sm_pInstance = nullptr;

EEventAnimManager* EEventAnimManager::createEventAnimManager() {
  if (!sm_pInstance) sm_pInstance = new EEventAnimManager();
  return sm_pInstance;
}

bool EEventAnimManager::destroyEventAnimManager() {
  if (!sm_pInstance) return false;
  delete sm_pInstance;
  sm_pInstance = nullptr;
  return true;
}

// Each successful call allocates a new track that the caller must delete; nothing is cached here.
// Null means that the file could not be opened or read, or is not a valid track.
EEventAnim* EEventAnimManager::LoadEventAnim(const char* szName) {
  EFile* pFile = szName ? gFile->Open(szName, FILE_READ, kFILELOC_Default) : nullptr;
  if (!pFile) return nullptr;
  const int iSize = pFile->GetFilesize();
  EMemStack& stack = *GetThreadLocalStack();
  // The file may use at most half of the free stack: with 1000 bytes free, 500 pass and 501 are
  // refused.
  if (iSize > 0 && (unsigned)iSize > (stack.GetSize() - stack.GetUsedBytes()) / 2) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Bad event track: %s is too big to read", szName);
    pFile->Close();
    return nullptr;
  }
  EMemMark mark(stack);
  uint8_t* pData = iSize > 0 ? stack.Push((unsigned)iSize, 4) : nullptr;
  const bool bRead = iSize > 0 && pFile->Read(pData, iSize) == iSize;
  pFile->Close();
  EEventAnim* pAnim = new EEventAnim;
  if (!bRead || !pAnim->loadFromMemory(pData, (uint32_t)iSize)) {
    delete pAnim;
    return nullptr;
  }
  return pAnim;
}

namespace EventConvertDetail {

enum { kCHANNELS = 16, kMAX_FRAMES = 255, kTEXT_BYTES = 4096, kLINE_BYTES = 256 };

struct Channel {
  int32_t aiFrames[kMAX_FRAMES];
  uint32_t nFrames;
  uint32_t uTextLength;  // without the NUL
  char szText[kTEXT_BYTES];
};

}  // namespace EventConvertDetail

// Each input record is a channel, a frame and a text running to the end of the line. Records keep
// their input order within a channel, so frames should ascend there for playback. The output is
// truncated on opening, so a bad channel number leaves an empty file behind.
bool EEventAnimManager::CreateBinaryEventFile(const char* szTextPath, const char* szBinaryPath) {
  using namespace EventConvertDetail;
  FILE* pIn = fopen(szTextPath, "r");
  if (!pIn) g_ErrorManager.TraceMessagef(TT_None, "Failed to open '%s' file", szTextPath);
  FILE* pOut = fopen(szBinaryPath, "wb");
  if (!pOut) g_ErrorManager.TraceMessagef(TT_None, "Failed to open '%s' file", szBinaryPath);
  if (!pIn || !pOut) {
    if (pIn) fclose(pIn);
    if (pOut) fclose(pOut);
    return false;
  }
  g_ErrorManager.TraceMessagef(TT_None, "Reading ASCII file '%s'", szTextPath);
  EMemStack& stack = *GetThreadLocalStack();
  EMemMark mark(stack);
  Channel* pChannels = reinterpret_cast<Channel*>(stack.Push(sizeof(Channel) * kCHANNELS, 4));
  for (int i = 0; i < kCHANNELS; ++i) {
    pChannels[i].nFrames = 0;
    pChannels[i].uTextLength = 0;
    pChannels[i].szText[0] = '\0';
  }
  bool bOk = true;
  while (!feof(pIn)) {
    int iChannel = 0, iFrame = 0;
    char szLine[kLINE_BYTES];
    szLine[0] = '\0';
    const long lBefore = ftell(pIn);
    const int n = fscanf(pIn, "%i %i %255[^\n]", &iChannel, &iFrame, szLine);
    // A failed match that consumes nothing would repeat forever, because the end of the file is
    // never reached.
    if (ftell(pIn) == lBefore) break;  // nothing that reads as a record is left
    if (n != 3) continue;
    const int c = fgetc(pIn);
    // Anything but a line end here means that the text hit the 255-character limit; the rest is
    // skipped so that it is not read as a new record.
    if (c != '\n' && c != EOF) {
      g_ErrorManager.TraceMessagef(TT_None, "Event line cut to 255 characters: '%s'", szLine);
      int d;
      while ((d = fgetc(pIn)) != '\n' && d != EOF) {
      }
    }
    g_ErrorManager.TraceMessagef(TT_None, " Channel %i, Frame %i, String '%s'", iChannel, iFrame, szLine);
    if (iChannel < 0 || iChannel > 15) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Bad event channel %i: %s", iChannel, "channel>=0 && channel<=15");
      bOk = false;
      break;
    }
    Channel& ch = pChannels[iChannel];
    const size_t uLength = strlen(szLine);
    // The 2 extra bytes are the tab and the NUL. Dropping frame and text together keeps the nth
    // string matched to the nth key.
    if (ch.nFrames >= kMAX_FRAMES || ch.uTextLength + uLength + 2 > kTEXT_BYTES) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Event channel %i is full, key at frame %i dropped", iChannel, iFrame);
      continue;
    }
    memcpy(ch.szText + ch.uTextLength, szLine, uLength);
    ch.uTextLength += (uint32_t)uLength;
    ch.szText[ch.uTextLength++] = '\t';
    ch.szText[ch.uTextLength] = '\0';
    ch.aiFrames[ch.nFrames++] = iFrame;
  }
  fclose(pIn);
  if (!bOk) {
    fclose(pOut);
    return false;
  }
  g_ErrorManager.TraceMessagef(TT_None, "Writing event file '%s'", szBinaryPath);
  std::vector<uint8_t> out;
  AppendLE32(out, 0x50455645);
  // Version 101 tells the loader to split the strings at tabs, matching the separator added above.
  AppendLE32(out, 101);
  AppendLE32(out, 1);
  AppendLE32(out, kCHANNELS);
  for (int i = 0; i < kCHANNELS; ++i) {
    // The NUL is counted, so an unused channel still writes a one-byte table, as the loader
    // refuses one without a NUL. The length is at most 4096 and fits the 16-bit field.
    const uint32_t uLength = pChannels[i].uTextLength + 1;
    out.push_back((uint8_t)(uLength & 0xFF));
    out.push_back((uint8_t)(uLength >> 8));
    out.insert(out.end(), pChannels[i].szText, pChannels[i].szText + uLength);
  }
  AppendLE32(out, kCHANNELS);
  for (int i = 0; i < kCHANNELS; ++i) {
    AppendLE32(out, pChannels[i].nFrames);
    for (uint32_t k = 0; k < pChannels[i].nFrames; ++k) {
      AppendLE32(out, (uint32_t)pChannels[i].aiFrames[k]);
      AppendLE32(out, 0);
    }
  }
  const bool bWritten = fwrite(out.data(), 1, out.size(), pOut) == out.size();
  // fclose comes first so that the file is closed even after a short write, and an error while
  // flushing also gives false.
  return (fclose(pOut) == 0) && bWritten;
}
