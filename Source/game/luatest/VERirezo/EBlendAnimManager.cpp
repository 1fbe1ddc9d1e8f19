/*
 * Blend-animation data reaches its players here by one of three routes: a cache of whole files
 * keyed by full path, a stream read on the spot, or a pooled request filled by a reload record.
 * The cached route wraps its data in an instance and tracks it in a list, while the other two
 * return bare shared data. A request runs from LoadAsync to DoWork or FinishAsyncRequests, where
 * CompleteRequest hands its buffer to the target and the slot is then released.
 */
#include "VERirezo/EBlendAnimManager.h"

#include <SDL/SDL.h>

#include <cstdlib>
#include <cstring>

#include "TWUtil/ByteOrder.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/BlendAnim.h"

EBlendAnimManager* EBlendAnimManager::m_pBlendAnimManager = nullptr;
int EBlendAnimManager::m_nBlendShapes = 0;
int EBlendAnimManager::m_nBlendAnims = 0;
int EBlendAnimManager::m_nBlendChannels = 0;
int EBlendAnimManager::m_nBlendVertices = 0;

// The buffer is not freed here: whoever releases a request must first have handed it to the target
// or freed it.
BlendAnimRequest::~BlendAnimRequest() {
  if (m_pReload) {
    m_pReload->Close();
    delete m_pReload;
  }
}

EBlendAnimManager* EBlendAnimManager::createBlendAnimManager() {
  if (!m_pBlendAnimManager) m_pBlendAnimManager = new EBlendAnimManager();
  return m_pBlendAnimManager;
}

bool EBlendAnimManager::destroyBlendAnimManager() {
  if (!m_pBlendAnimManager) return false;
  delete m_pBlendAnimManager;
  m_pBlendAnimManager = nullptr;
  return true;
}

EBlendAnimManager::EBlendAnimManager()
    : m_List(kMEMTYPE_BlndAnim, kMAX_INSTANCES), m_Cache(kMEMTYPE_BlndAnim, kCACHE_FILES, 0),
      m_pRequests(new EDataArray<BlendAnimRequest>("BlendAnim Requests", kMAX_REQUESTS, 0, kMEMTYPE_BlndAnim)) {}

EBlendAnimManager::~EBlendAnimManager() {
  // Requests still pending give their buffers back; their targets belong to
  // the instances that play them.
  for (int i = 0; i < kMAX_REQUESTS; ++i) {
    // The abort by target comes first because it clears the name, which points into the buffer,
    // and frees the buffer; the second call then gives up the slot itself.
    BlendAnimRequest* pRequest = RequestAt(i);
    if (!pRequest) continue;
    if (pRequest->m_pTarget) AbortAsyncRequest(pRequest->m_pTarget);
    AbortAsyncRequest(pRequest);
  }
  delete m_pRequests;
  m_pRequests = nullptr;
  // The instances belong to the players that hold them.
  m_List.purge();
}

// Slots above the highest used one and slots with a zero id count as free and give null, so
// callers can loop over all kMAX_REQUESTS and skip nulls.
BlendAnimRequest* EBlendAnimManager::RequestAt(int i) const {
  if (!m_pRequests || i > m_pRequests->GetHighestUsed()) return nullptr;
  BlendAnimRequest& request = (*m_pRequests)[i];
  return request.m_id ? &request : nullptr;
}

void EBlendAnimManager::FullPath(const char* szName, char* szOut) {
  const char* szFull = szName && gFile ? gFile->GetFullPath(szName, kFILELOC_AsGiven) : szName;
  if (!szFull) szFull = szName ? szName : "";
  // A null name ends up as the empty string. A path of 5000 characters is cut to 4095, which
  // leaves the last of the 4096 bytes for the NUL.
  size_t len = strlen(szFull);
  if (len > kFULLPATH - 1) len = kFULLPATH - 1;
  memmove(szOut, szFull, len);
  szOut[len] = '\0';
}

EDynamicCacheFile* EBlendAnimManager::loadBlendAnim(const char* szName) {
  char szPath[kFULLPATH];
  FullPath(szName, szPath);
  if (EDynamicCacheFile* pFile = m_Cache.getCachedFile(szPath)) return pFile;
  if (!m_Cache.hasFreeSlots()) {
    g_ErrorManager.TraceMessagef("Purging blend anim cache!");
    const unsigned now = SDL_GetTicks();
    // Files that instances still play get a fresh access time before the purge. The unsigned
    // subtraction stays right when the tick counter wraps: now 5 and last access 0xFFFFFFFB give
    // 10 ms.
    for (EStaticListIter<EBlendAnim*> it(m_List); !it.isDone(); it.next()) {
      EBlendAnimShared* pShared = it.item()->m_pShared;
      EDynamicCacheFile* pFile = pShared ? pShared->getCacheRef() : nullptr;
      if (!pFile || now - pFile->lastAccess() <= (unsigned)kPURGE_REFRESH_MS) continue;
      g_ErrorManager.TraceMessagef("Trying to purge file still in use: %s, marking access time as now",
                                   pFile->filename());
      pFile->setLastAccess(now);
    }
    // The same limit as in the loop above, turned into seconds: 30000 / 1000 = 30.
    if (!m_Cache.purgeEmptyFiles(kPURGE_REFRESH_MS / 1000.0f)) return nullptr;
  }
  // A missing file gets an entry too, so a non-null result does not mean there is data;
  // getBlendAnim tests data() for that reason.
  if (!m_Cache.cacheFileOrEmpty(szPath)) return nullptr;
  return m_Cache.getCachedFile(szPath);
}

EBlendAnim* EBlendAnimManager::getBlendAnim(const char* szName) {
  EDynamicCacheFile* pFile = loadBlendAnim(szName);
  if (!pFile) g_ErrorManager.TraceMessagef("Can't find cached file for blend anim '%s'\n", szName ? szName : "");
  if (!pFile || !pFile->data()) return nullptr;
  EBlendAnim* pAnim = new EBlendAnim();
  EBlendAnimShared* pShared = new EBlendAnimShared();
  pShared->loadFromMemory(pFile);
  pAnim->m_pShared = pShared;
  // Ownership decides the release: for an owning instance releaseBlendAnim drops no reference by
  // hand.
  pAnim->SetOwnsShared(true);
  // A full list still hands the instance out; the file stays protected by
  // the instance's use of it.
  m_List.add(pAnim);
  return pAnim;
}

EDynamicCacheFile* EBlendAnimManager::getBlendAnimCacheRef(const char* szName) {
  char szPath[kFULLPATH];
  FullPath(szName, szPath);
  return m_Cache.getCachedFile(szPath);
}

EBlendAnimShared* EBlendAnimManager::getBlendAnimNoCache(EStream& reader, unsigned size, const char* szName) {
  const char* szShown = szName ? szName : "";
  if (size <= kPBA_HEADER_BYTES) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Bad pba, header only - '%s'", szShown);
    reader.Stream(nullptr, reader.BoundLength(size));
    return nullptr;
  }
  const size_t nameLen = strlen(szShown);
  // The stream may hold less than the caller claims. Only what is there is read, and the shortfall
  // then fails the have != size test even if the magic number is right.
  const unsigned have = reader.BoundLength(size);
  // The name sits right behind the file bytes in the same block: 1000 bytes of data and "a.pba"
  // need 1000 + 5 + 1 = 1006 bytes, with the name at offset 1000.
  char* pBuffer = static_cast<char*>(malloc((size_t)size + nameLen + 1));
  EASSERT(pBuffer);
  reader.Read(pBuffer, 1, have);
  // The length test stands first so that the magic number is never taken from bytes that were not
  // read.
  if (have < 4 || GetLE32(reinterpret_cast<const uint8_t*>(pBuffer)) != kPBA_MAGIC || have != size) {
    if (reader.Err())
      g_ErrorManager.TraceMessagef(TT_Warning, "Error reading from pba - '%s'", szShown);
    else
      g_ErrorManager.TraceMessagef(TT_Warning, "Read from pba succeeded, but data is corrupt - '%s'", szShown);
    free(pBuffer);
    return nullptr;
  }
  memcpy(pBuffer + size, szShown, nameLen + 1);
  EBlendAnimShared* pShared = new EBlendAnimShared();
  pShared->setName(pBuffer + size);
  // A failed fixup is only traced and the object is still returned, so the caller cannot take a
  // non-null result as proof of complete data.
  if (!pShared->loadFromMemoryFixup(pBuffer, size))
    g_ErrorManager.TraceMessagef(TT_Warning, "Bad pba, incomplete data - '%s' (loading anyway)", szShown);
  return pShared;
}

bool EBlendAnimManager::releaseBlendAnim(EBlendAnim* pAnim) {
  if (!pAnim) return true;
  // The instance leaves the list first, so the purge and dump loops cannot meet a deleted one, and
  // the notification runs while it is still whole. A null instance counts as released.
  m_List.remove(pAnim);
  pAnim->notifySkelAnim();
  if (!pAnim->OwnsShared() && pAnim->m_pShared) pAnim->m_pShared->RemoveRef();
  delete pAnim;
  return true;
}

bool EBlendAnimManager::purgeBlendAnim(const char* szKey) {
  // The key does not pass through FullPath, so it must already be the full path under which
  // loadBlendAnim stored the file.
  EDynamicCacheFile* pFile = szKey ? m_Cache.getCachedFile(szKey) : nullptr;
  if (!pFile || pFile->users()) return false;
  return m_Cache.uncacheFile(szKey);
}

// ---------------------------------------------------------------------------
// Asynchronous requests

BlendAnimRequest* EBlendAnimManager::StartAsyncRequest() {
  const EDataId id = m_pRequests->ElementNew();
  return id ? m_pRequests->ElementTryToGet(id) : nullptr;
}

void EBlendAnimManager::AbortAsyncRequest(BlendAnimRequest* pRequest) {
  // The test for use makes a second abort of the same request harmless.
  if (!pRequest || !EDataArray<BlendAnimRequest>::ElementIsUsed(pRequest)) return;
  m_pRequests->ElementDelete(pRequest);
}

// Detaches the target but keeps the slot, since the read may still be running. DoWork later finds
// the request finished, CompleteRequest returns early on the null target, and the slot is released
// then.
void EBlendAnimManager::AbortAsyncRequest(EBlendAnimShared* pShared) {
  for (int i = 0; i < kMAX_REQUESTS; ++i) {
    BlendAnimRequest* pRequest = RequestAt(i);
    if (!pRequest || !pShared || pRequest->m_pTarget != pShared) continue;
    pShared->setName(nullptr);
    // A buffer that the target already holds as its data is the target's to free.
    if (pRequest->m_pBuffer != pShared->getData()) free(pRequest->m_pBuffer);
    pRequest->m_pTarget = nullptr;
    pRequest->m_pBuffer = nullptr;
  }
}

bool EBlendAnimManager::HasPendingAsyncRequest(const EBlendAnimShared* pShared) const {
  for (int i = 0; i < kMAX_REQUESTS; ++i) {
    BlendAnimRequest* pRequest = RequestAt(i);
    if (pRequest && pShared && pRequest->m_pTarget == pShared) return true;
  }
  return false;
}

int EBlendAnimManager::GetNumRequests() const {
  int n = 0;
  for (int i = 0; i < kMAX_REQUESTS; ++i) {
    if (RequestAt(i)) ++n;
  }
  return n;
}

// Copies the finished read into the buffer and hands it to the target.
void EBlendAnimManager::CompleteRequest(BlendAnimRequest* pRequest) {
  if (!pRequest->m_pTarget || !pRequest->m_pBuffer) return;
  const uint32_t size = pRequest->m_pReload->GetDataSize();
  const uint8_t* pData = static_cast<const uint8_t*>(pRequest->m_pReload->GetData());
  // A missing read or one shorter than 4 bytes counts as signature 0, which keeps GetLE32 within
  // the data.
  const uint32_t fileSig = pData && size >= 4 ? GetLE32(pData) : 0;
  if (fileSig != kPBA_MAGIC) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "fileSig == 'EPBA'", true);
  if (pData && size) memcpy(pRequest->m_pBuffer, pData, size);
  EBlendAnimShared* pTarget = pRequest->m_pTarget;
  char* pBuffer = pRequest->m_pBuffer;
  // The target owns the buffer from here on.
  pRequest->m_pTarget = nullptr;
  // With both fields null an abort by target no longer matches this request, so it cannot free a
  // buffer that has changed hands.
  pRequest->m_pBuffer = nullptr;
  pTarget->loadFromMemoryFixup(pBuffer, size);
}

EBlendAnimShared* EBlendAnimManager::LoadAsync(const char* szFullPath) {
  BlendAnimRequest* pRequest = StartAsyncRequest();
  if (!pRequest) return nullptr;
  pRequest->m_pReload = new EQueuedReloadAnim();
  pRequest->m_pReload->m_FileName = szFullPath;
  if (!pRequest->m_pReload->Init(kMEMTYPE_Anim)) {
    AbortAsyncRequest(pRequest);
    return nullptr;
  }
  // The size is taken before the read ends, so the buffer and the name behind it are ready at
  // once. The caller gets the target before its data; HasPendingAsyncRequest tells when it has
  // been handed over.
  const uint32_t size = pRequest->m_pReload->GetDataSize();
  const size_t nameLen = strlen(szFullPath);
  EBlendAnimShared* pShared = new EBlendAnimShared();
  char* pBuffer = static_cast<char*>(malloc((size_t)size + nameLen + 1));
  EASSERT(pBuffer);
  memcpy(pBuffer + size, szFullPath, nameLen + 1);
  pShared->setName(pBuffer + size);
  pRequest->m_pBuffer = pBuffer;
  pRequest->m_pTarget = pShared;
  // A read that is already done is completed here, so its slot need not wait for the next DoWork.
  if (pRequest->m_pReload->IsDone()) {
    CompleteRequest(pRequest);
    AbortAsyncRequest(pRequest);
  }
  return pShared;
}

void EBlendAnimManager::DoWork(float) {
  for (int i = 0; i < kMAX_REQUESTS; ++i) {
    BlendAnimRequest* pRequest = RequestAt(i);
    if (!pRequest) continue;
    if (pRequest->m_pReload) ++pRequest->m_pReload->m_nFramesWaited;
    // An unfinished read keeps its slot until a later frame; a request without a reload record
    // falls through and is released.
    if (pRequest->m_pReload && !pRequest->m_pReload->IsDone()) continue;
    if (pRequest->m_pReload) CompleteRequest(pRequest);
    AbortAsyncRequest(pRequest);
  }
}

void EBlendAnimManager::FinishAsyncRequests() {
  for (int i = 0; i < kMAX_REQUESTS; ++i) {
    BlendAnimRequest* pRequest = RequestAt(i);
    if (!pRequest) continue;
    if (pRequest->m_pReload) {
      // Finish must come before the copy so that the data is whole, and Close after it, because
      // CompleteRequest copies out of the reload record's memory.
      pRequest->m_pReload->Finish();
      CompleteRequest(pRequest);
      pRequest->m_pReload->Close();
    }
    AbortAsyncRequest(pRequest);
  }
}

void EBlendAnimManager::DebugDumpBlendAnims() {
  g_ErrorManager.TraceMessagef("%d blend anims\n", (int)m_List.count());
  for (EStaticListIter<EBlendAnim*> it(m_List); !it.isDone(); it.next()) {
    EBlendAnimShared* pShared = it.item()->m_pShared;
    if (pShared && pShared->getCacheRef()) g_ErrorManager.TraceMessagef("%s\n", pShared->getCacheRef()->filename());
  }
  // The total runs over the cached files, whether or not an instance plays them.
  unsigned total = 0;
  for (EStaticListIter<EDynamicCacheFile*> it(m_Cache.GetCacheList()); !it.isDone(); it.next()) {
    g_ErrorManager.TraceMessagef("%s: %d", it.item()->filename(), (int)it.item()->filesize());
    total += it.item()->filesize();
  }
  g_ErrorManager.TraceMessagef("Total: %d bytes", (int)total);
}
