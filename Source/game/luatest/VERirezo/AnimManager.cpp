/*
 * Keeps shared skeletal animations in one table by normalised name and holds their total size near
 * a byte budget. A request takes a reference and a time stamp; on a miss it loads the file
 * together with its event and blend-shape companions. When the budget is exceeded, unreferenced
 * animations lose their data but stay in the table as stubs, and the next request queues a read
 * that ProcessFrame hands to the stub. Packs fill the table with such stubs in advance. Each
 * successful Get needs one Release, and Create must come before Get() or any script native that
 * reaches the cache.
 */
#include "VERirezo/AnimManager.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Event/EEventAnim.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/FrameClock.h"
#include "Lua/lua.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/EPackageFile.h"
#include "TWUtil/EStream.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/Profiler.h"
#include "VERirezo/BlendAnim.h"
#include "VERirezo/EBlendAnimManager.h"
#include "VERirezo/SkelAnim.h"

namespace AnimCache {
// Section codes of an animation pack. The pack opens with kCODE_APAK; each entry opens with
// kCODE_ASTB, may carry a kCODE_EVNT block and then a kCODE_BLND block, and must close with
// kCODE_END.
const uint32_t kCODE_APAK = 0x4150414B;
const uint32_t kCODE_ASTB = 0x41535442;
const uint32_t kCODE_EVNT = 0x65766E74;
const uint32_t kCODE_BLND = 0x626C6E64;
const uint32_t kCODE_END = 0x656E645F;
// Marks a file offset or size that is not known. If either one has this value, the request looks
// the file up by name instead of reading a range of the master package.
const uint32_t kUNKNOWN = 0xFFFFFFFFu;

// Without an application clock the time stays at 0, so stamps carry no age and eviction goes by
// size and bias alone.
double ApplicationClock() { return AppClock() ? AppClock()->GetSimElapsedTime() : 0.0; }
}  // namespace AnimCache

// ---------------------------------------------------------------------------
// EQueuedReloadAnim

EQueuedReloadAnim::EQueuedReloadAnim() : m_iFileOffset(AnimCache::kUNKNOWN), m_iFileSize(AnimCache::kUNKNOWN) { Reset(); }

// The body resets only the run-time state; name, offset and size from the initialiser list are
// kept.
EQueuedReloadAnim::EQueuedReloadAnim(const char* szName, uint32_t uOffset, uint32_t uSize)
    : m_FileName(szName), m_iFileOffset(uOffset), m_iFileSize(uSize) {
  Reset();
}

// With m_bUnmapOnClose off the mapping outlives the request, and whoever fetched the pointer has
// to unmap it.
EQueuedReloadAnim::~EQueuedReloadAnim() {
  CloseDescriptor();
  if (m_pMap && m_bUnmapOnClose) munmap(m_pMap, m_iMapLength);
}

// Sets the fields without releasing anything, so a live mapping or an open descriptor must be
// given up through Close() first.
void EQueuedReloadAnim::Reset() {
  m_pMap = nullptr;
  m_iMapLength = 0;
  m_iDataSize = 0;
  m_nFramesWaited = 0;
  m_hFile = -1;
  m_bUnmapOnClose = true;
  m_bSharedFile = false;
}

// The package's shared descriptor stays open for the next reader; 0 is a
// descriptor like any other.
void EQueuedReloadAnim::CloseDescriptor() {
  if (m_hFile != -1 && !m_bSharedFile) close(m_hFile);
  m_hFile = -1;
  m_bSharedFile = false;
}

// Forgets the mapping even when it is not unmapped, so with m_bUnmapOnClose off GetData() has to
// be called before this.
bool EQueuedReloadAnim::Close() {
  CloseDescriptor();
  if (m_pMap && m_bUnmapOnClose) munmap(m_pMap, m_iMapLength);
  m_pMap = nullptr;
  m_iMapLength = 0;
  return true;
}

// Passing false for bUnmapOnClose hands the mapping over to the caller after a successful read.
bool EQueuedReloadAnim::Init(const char* szName, uint32_t uOffset, uint32_t uSize, bool bUnmapOnClose,
                             int eMemType) {
  m_FileName = szName;
  m_iFileOffset = uOffset;
  m_iFileSize = uSize;
  m_bUnmapOnClose = bUnmapOnClose;
  return Init(eMemType);
}

// Finds the source, then reads the whole image before returning, which is why IsDone() and
// Finish() have nothing to wait for. A known offset and size select a range of the master package;
// otherwise the name is resolved to a package entry or a loose file. On failure the descriptor and
// mapping are released and false is returned. Expects a request that holds no mapping yet.
bool EQueuedReloadAnim::Init(int) {
  using AnimCache::kUNKNOWN;
  char szPath[EFileManager::kMAX_PATH];
  szPath[0] = '\0';
  int hShared = -1;
  if (m_iFileOffset != kUNKNOWN && m_iFileSize != kUNKNOWN) {
    const char* szMaster = EPackageFile::GetMasterPackageFileName();
    if (szMaster) {
      snprintf(szPath, sizeof(szPath), "%s", szMaster);
      hShared = EPackageFile::GetAsyncHandle(nullptr);
    }
  } else {
    EPackageFile::Directory* pPackage = nullptr;
    EPackageFile::FileEntry* pEntry = nullptr;
    const char* szResolved = gFile->GetFullPath(*m_FileName, g_masterFilePackage ? kFILELOC_Packages : kFILELOC_ReadPaths,
                                                &pPackage, &pEntry);
    if (szResolved && pPackage) {
      unsigned uOffset = 0, uSize = 0;
      const char* szPackage = EPackageFile::GetDirectAccessDetailsForFile(pPackage, pEntry, &uOffset, &uSize);
      if (szPackage) {
        snprintf(szPath, sizeof(szPath), "%s", szPackage);
        // The resolved range is stored in the request, so the size step below treats a package
        // entry just like a range known from the start.
        m_iFileOffset = uOffset;
        m_iFileSize = uSize;
        hShared = EPackageFile::GetAsyncHandle(pPackage);
      }
    } else if (szResolved) {
      if (g_masterFilePackage)
        g_ErrorManager.TraceMessagef("Loading %s from disk, but we have a package file", *m_FileName);
      // A loose file is read from its beginning to its end, so both values go back to unknown and
      // fstat supplies the size.
      m_iFileOffset = m_iFileSize = kUNKNOWN;
      snprintf(szPath, sizeof(szPath), "%s", szResolved);
    }
  }
  // A package without a direct handle reports 0: no descriptor to share.
  if (hShared > 0) {
    m_hFile = hShared;
    m_bSharedFile = true;
  }

  bool bOk = szPath[0] != '\0';
  // Only reached without a shared descriptor; this one belongs to the request and CloseDescriptor
  // will close it.
  if (bOk && m_hFile == -1) {
    m_hFile = open(szPath, O_RDONLY);
    bOk = m_hFile != -1;
  }
  off_t iOffset = 0;
  if (bOk) {
    if (m_iFileOffset == kUNKNOWN || m_iFileSize == kUNKNOWN) {
      struct stat st;
      // Files over 0x7fffffff bytes are refused, which keeps the cast to 32 bits exact.
      bOk = fstat(m_hFile, &st) == 0 && st.st_size <= 0x7fffffff;
      m_iDataSize = bOk ? (uint32_t)st.st_size : 0;
    } else {
      iOffset = (off_t)m_iFileOffset;
      m_iDataSize = m_iFileSize;
    }
  }
  // An empty image counts as a failure; mmap would reject a zero length anyway.
  if (bOk && m_iDataSize == 0) bOk = false;
  if (bOk) {
    m_iMapLength = m_iDataSize;
    // Private anonymous pages rather than a mapping of the file: the bytes are copied in by read,
    // so the offset need not be page-aligned and the data may be written to without touching the
    // file.
    void* p = mmap(nullptr, m_iMapLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      bOk = false;
    } else {
      m_pMap = p;
      // The seek is needed before the read because a shared descriptor stands wherever its last
      // reader left it. A short read counts as failure, so partial images are never handed on.
      bOk = lseek(m_hFile, iOffset, SEEK_SET) == iOffset && read(m_hFile, m_pMap, m_iDataSize) == (ssize_t)m_iDataSize;
    }
  }
  if (!bOk) {
    CloseDescriptor();
    if (m_pMap) munmap(m_pMap, m_iMapLength);
    m_pMap = nullptr;
    m_iMapLength = 0;
    return false;
  }
  return true;
}

const char* ErrorString(int) {
  STUBBED("win32 error strings?");
  return "???";
}

// ---------------------------------------------------------------------------
// The cache

EAnimManager* EAnimManager::m_pAnimManager = nullptr;
int EAnimManager::m_nSkeletonCount = 0;
int EAnimManager::m_nJointCount = 0;
int EAnimManager::m_nTransformCount = 0;
int EAnimManager::m_nJointFilter = 0;
int EAnimManager::m_nAnimCull = 0;
int EAnimManager::m_nPriorityCull = 0;
int EAnimManager::m_nInvalidJoints = 0;
// Set from the start, so Now() works without a call to SetClock.
EAnimManager::ClockFn EAnimManager::sm_pfnClock = &AnimCache::ApplicationClock;

EAnimManager::EAnimManager(unsigned uBudget)
    : m_ReloadQueue(kMEMTYPE_Anim), m_Hash(kMEMTYPE_Anim), m_iCurMem(0), m_iMaxMem(uBudget) {}

// Deletes the animations still in the table whatever their reference counts, so no holder may use
// or Release one afterwards. Pending requests go too, without being delivered.
EAnimManager::~EAnimManager() {
  for (EHashIter<ESkelAnimShared*> it(m_Hash); it;) delete it.remove_cur();
  for (int i = 0; i < m_ReloadQueue.Num(); ++i) delete m_ReloadQueue[i];
}

bool EAnimManager::Create(unsigned uBudget) {
  if (m_pAnimManager) {
    g_ErrorManager.TraceMessagef("Anim manager already created\n");
    return false;
  }
  m_pAnimManager = new EAnimManager(uBudget ? uBudget : (unsigned)kDEFAULT_BUDGET);
  return true;
}

bool EAnimManager::Destroy() {
  if (!m_pAnimManager) {
    g_ErrorManager.TraceMessagef("AnimManager was not initialized");
    return false;
  }
  delete m_pAnimManager;
  m_pAnimManager = nullptr;
  return true;
}

EAnimManager* EAnimManager::Get() {
  EASSERT(m_pAnimManager);
  return m_pAnimManager;
}

// Null brings the application's clock back.
void EAnimManager::SetClock(ClockFn pfnClock) { sm_pfnClock = pfnClock ? pfnClock : &AnimCache::ApplicationClock; }

// Whole seconds: the fraction is cut off, so requests within the same second get equal stamps.
int EAnimManager::Now() const { return (int)sm_pfnClock(); }

// Lower-cases the name, turns slashes into backslashes and drops everything through the first
// "workresource" plus any leading backslashes. "D:/Data/WorkResource/Anims/Walk.ska" becomes
// "anims\walk.ska". Null gives an empty string, and a result too long for the buffer is cut.
const char* EAnimManager::NormalizeName(const char* szName, char* szOut, int iOutSize) {
  std::string s = szName ? szName : "";
  for (char& c : s) c = (char)tolower((unsigned char)c);
  size_t uStart = 0;
  const size_t uWord = s.find("workresource");
  if (uWord != std::string::npos) uStart = uWord + 12;
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  while (uStart < s.size() && s[uStart] == '\\') ++uStart;
  snprintf(szOut, (size_t)iOutSize, "%s", s.c_str() + uStart);
  return szOut;
}

// Recounts from the table what m_iCurMem tracks by increments; DebugReport compares the two.
int EAnimManager::SumOfSizes() {
  int iSum = 0;
  for (EHashIter<ESkelAnimShared*> it(m_Hash); it; ++it) iSum += (*it)->GetSize();
  return iSum;
}

void EAnimManager::DeleteAnim(ESkelAnimShared* pAnim) { delete pAnim; }

// Returns the animation with one more reference, or null for a blank name or a failed load. The
// result may still be a stub: unless kFLAG_Block is given, its data arrives with a later
// ProcessFrame, and with kFLAG_NoReload no read is queued at all.
ESkelAnimShared* EAnimManager::Get(const char* szName, float fBias, unsigned uFlags) {
  if (!szName || !*szName) {
    g_ErrorManager.TraceMessagef("LoadAnimFile: Blank anim name");
    return nullptr;
  }
  char szKey[EFileManager::kMAX_PATH];
  NormalizeName(szName, szKey, sizeof(szKey));
  ESkelAnimShared* pAnim = m_Hash.Find(szKey, nullptr);
  if (pAnim) {
    ++pAnim->m_iSkelRefCount;
  } else {
    // With production loading on and the level in this state, animations are expected to be in the
    // table already, so a miss is reported through the script VM. The load still goes ahead after
    // that.
    if (AppLevel() && AppLevel()->GetPrefs().m_bProductionLoading && AppLevel()->GetLevelLoadedState() == 3) {
      char szMessage[EFileManager::kMAX_PATH + 256];
      const char* szLevel = AppLevel()->GetFullCurrentLevelName();
      snprintf(szMessage, sizeof(szMessage), "Anim preload error: '%s' <%s>", szName, szLevel ? szLevel : "");
      AppManagers()->GetScriptVM()->HardBreak(szMessage, nullptr);
    }
    pAnim = new ESkelAnimShared();
    // A failed load leaves nothing in the table, so the next request for the name tries the file
    // again.
    if (!pAnim->Init(szKey)) {
      delete pAnim;
      return nullptr;
    }
    // The reference is taken before the size is charged below; RemoveBestItem skips held
    // animations and so cannot discard the one just loaded.
    ++pAnim->m_iSkelRefCount;
    m_Hash.Set(szKey, pAnim);
    AdjustMemoryUsage(pAnim->GetSize());
    // The event track beside the file ("eve" in place of the extension) and
    // the blend-shape animation (".pba").
    char szSide[200];
    size_t uSideLength = strlen(szKey);
    if (uSideLength > sizeof(szSide) - 1) uSideLength = sizeof(szSide) - 1;
    memcpy(szSide, szKey, uSideLength);
    szSide[uSideLength] = '\0';
    if (uSideLength > 2) {
      // Overwrites the last three characters: "anims\walk.ska" becomes "anims\walk.eve". The
      // length test above keeps the write inside the buffer.
      memcpy(szSide + uSideLength - 3, "eve", 3);
      if (EFile* pSide = gFile->Open(szSide, FILE_READ, kFILELOC_Default)) {
        const int iSideSize = pSide->GetFilesize();
        {
          // The inner scope ends the reader before the file is closed, since kAUTOCLOSE_No leaves
          // closing to this function.
          EFileReader side(pSide, kAUTOCLOSE_No);
          if (iSideSize > 0) pAnim->m_pEventAnim = LoadEventAnim(side, (unsigned)iSideSize);
        }
        pSide->Close();
      }
    }
    LoadBlendAnimSideFile(pAnim, szKey);
  }
  // Hits are stamped as well as misses, so an animation in regular use stays young for the
  // eviction score.
  pAnim->m_iTimeStamp = Now();
  // A larger bias lowers the eviction score and keeps the data longer. Zero or a negative value
  // leaves the current bias alone.
  if (fBias > 0.0f) pAnim->m_fBias = fBias;
  if (pAnim->m_bReloadNeeded && !(uFlags & kFLAG_NoReload)) {
    AddToReloadQueue(pAnim);
    // Blocking delivers the whole queue, not just this animation. The flag is tested again
    // afterwards because the read or the reload may have failed.
    if (uFlags & kFLAG_Block) {
      BlockOnReloadQueue();
      if (pAnim->m_bReloadNeeded)
        g_ErrorManager.TraceMessagef(TT_Warning, "%s: %s", pAnim->GetName(), "! pAnim->m_bReloadNeeded");
    }
  }
  // The mark is only ever added here; a later request without the flag does not take it away.
  if (uFlags & kFLAG_Common) pAnim->m_bCommon = true;
  return pAnim;
}

// Brings the animation into the cache without keeping a reference. The returned pointer holds
// nothing, so a purge or the end of the level may delete it.
ESkelAnimShared* EAnimManager::Preload(const char* szName, float fBias, unsigned uFlags) {
  ESkelAnimShared* pAnim = Get(szName, fBias, uFlags);
  if (pAnim) Release(pAnim);
  return pAnim;
}

// At zero references an animation normally stays in the table for reuse. The new stamp makes its
// idle time count from the last release.
void EAnimManager::Release(ESkelAnimShared* pAnim) {
  --pAnim->m_iSkelRefCount;
  EASSERT(pAnim->m_iSkelRefCount >= 0);
  pAnim->m_iTimeStamp = Now();
  // An animation purged from the table while held goes with its last holder.
  if (pAnim->GetRefCount() == 0 && m_Hash.Find(pAnim->GetName() ? pAnim->GetName() : "", nullptr) != pAnim)
    DeleteAnim(pAnim);
}

// Applies a change in size and, unless memory shrank, discards data until the total fits. The
// budget is soft: when nothing more can be discarded the cache stays over it and a warning is
// traced.
void EAnimManager::AdjustMemoryUsage(int iDelta) {
  m_iCurMem += iDelta;
  if (iDelta < 0) return;
  while ((unsigned)m_iCurMem > m_iMaxMem) {
    if (!RemoveBestItem()) break;
  }
  if ((unsigned)m_iCurMem > m_iMaxMem)
    g_ErrorManager.TraceMessagef(TT_Warning, "Anim cache usage too high: %d (max %d)", m_iCurMem, (int)m_iMaxMem);
}

// Discards the data of the one animation with the highest score, which is idle seconds plus size
// in kilobytes, divided by the bias. Idle for 30 seconds at 64 KB with bias 2 scores (30 + 64) / 2
// = 47. Returns false when there is no candidate.
bool EAnimManager::RemoveBestItem() {
  const int iNow = Now();
  ESkelAnimShared* pBest = nullptr;
  float fBest = 0.0f;
  for (EHashIter<ESkelAnimShared*> it(m_Hash); it; ++it) {
    ESkelAnimShared* p = *it;
    // Stubs have no data left to give up, and held animations may be playing.
    if (p->m_bReloadNeeded || p->m_iSkelRefCount > 0) continue;
    const uint32_t uRaw = (uint32_t)(iNow - p->m_iTimeStamp + p->GetSize() / 1024);
    const float fScore = (float)uRaw / p->m_fBias;
    // Starting from 0, an animation under 1 KB released within the current second scores 0 and is
    // not picked.
    if (fScore > fBest) {
      fBest = fScore;
      pBest = p;
    }
  }
  if (!pBest) return false;
  const int iOld = pBest->GetSize();
  // The entry stays in the table, so its name still hits and a later Get can queue the reload. The
  // total falls by the difference in size, not by the full size, because the stub still counts.
  pBest->DiscardData();
  m_iCurMem += pBest->GetSize() - iOld;
  return true;
}

// Turns loaded animations into stubs but removes none from the table. With bForce, animations
// still held lose their data too. One going from 40000 to 1500 bytes adds -38500 to the net
// change.
void EAnimManager::SqueezeCache(bool bForce) {
  int iNet = 0;
  for (EHashIter<ESkelAnimShared*> it(m_Hash); it; ++it) {
    ESkelAnimShared* p = *it;
    if (p->m_bReloadNeeded || (!bForce && p->m_iSkelRefCount > 0)) continue;
    const int iOld = p->GetSize();
    p->DiscardData();
    iNet += p->GetSize() - iOld;
  }
  AdjustMemoryUsage(iNet);
  g_ErrorManager.TraceMessagef("Net change: %d bytes (now at %d/%d)", iNet, m_iCurMem, (int)m_iMaxMem);
}

// Removes whole entries, unlike SqueezeCache, and spares common ones no more than others. With
// bForce held animations leave the table as well, but they are not deleted here: Release does that
// when the last reference goes.
void EAnimManager::SafePurgeCache(bool bForce) {
  for (EHashIter<ESkelAnimShared*> it(m_Hash); it;) {
    ESkelAnimShared* p = *it;
    if (!bForce && p->GetRefCount() != 0) {
      ++it;
      continue;
    }
    // Removing the current entry also moves the iterator on, so this path has no increment.
    it.remove_cur();
    m_iCurMem -= p->GetSize();
    if (p->GetRefCount() == 0) DeleteAnim(p);
  }
  // With the table empty the running total must be exactly 0; anything else means some change in
  // size was not accounted for.
  if (bForce) {
    EASSERT(m_iCurMem == 0);
    EASSERT(m_Hash.GetNumEntries() == 0);
    m_Hash.RemoveAll();
  }
}

// Drops what the finished level leaves unreferenced. Common animations stay for the next level, as
// do those still held.
void EAnimManager::onEndLevel() {
  for (EHashIter<ESkelAnimShared*> it(m_Hash); it;) {
    ESkelAnimShared* p = *it;
    if (p->GetRefCount() != 0 || p->m_bCommon) {
      ++it;
      continue;
    }
    it.remove_cur();
    m_iCurMem -= p->GetSize();
    DeleteAnim(p);
  }
}

void EAnimManager::SetCacheSize(unsigned uBytes) {
  m_iMaxMem = uBytes;
  // A change of 0 passes the test for shrinking, so a lowered budget starts discarding at once.
  AdjustMemoryUsage(0);
}

// The name is looked up as given and must already be in normalised form. A held animation leaves
// the table now and is deleted by its last Release.
void EAnimManager::PurgeOneAnim(const char* szName) {
  ESkelAnimShared* p = m_Hash.Find(szName ? szName : "", nullptr);
  if (!p) {
    g_ErrorManager.TraceMessagef("%s not found in cache", szName ? szName : "");
    return;
  }
  m_Hash.Remove(szName);
  AdjustMemoryUsage(-p->GetSize());
  if (p->GetRefCount() == 0) DeleteAnim(p);
}

// Adds a stub for each entry of the pack. A wrong code or a read error stops the loop with false,
// and entries added before that remain in the table.
bool EAnimManager::ReadPackFile(EStream& reader, bool bCommon) {
  using namespace AnimCache;
  uint32_t uCode = 0, nEntries = 0;
  reader << uCode << nEntries;
  if (reader.Err() || uCode != kCODE_APAK) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Bad animation pack: %s", "cooky == 'APAK'");
    return false;
  }
  for (uint32_t i = 0; i < nEntries; ++i) {
    reader << uCode;
    if (reader.Err() || uCode != kCODE_ASTB) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Bad animation pack: %s", "cooky == 'ASTB'");
      return false;
    }
    char szName[4096];
    reader.StreamString_2b(szName, sizeof(szName));
    char szKey[EFileManager::kMAX_PATH];
    NormalizeName(szName, szKey, sizeof(szKey));
    ESkelAnimShared* pAnim = new ESkelAnimShared();
    if (!pAnim->InitAsStub(szKey, reader)) {
      delete pAnim;
      return false;
    }
    pAnim->m_bCommon = bCommon;
    // The pack carries no more than the stub, so the first Get without kFLAG_NoReload queues a
    // read of the full data.
    pAnim->m_bReloadNeeded = true;
    reader << uCode;
    // The optional event track, then the optional blend-shape animation.
    if (uCode == kCODE_EVNT) {
      uint32_t uSize = 0;
      reader << uSize;
      pAnim->m_pEventAnim = LoadEventAnim(reader, uSize);
      // Reads the code after the optional block, so the tests below work the same whether or not
      // there was an event track.
      reader << uCode;
    }
    if (uCode == kCODE_BLND) {
      uint32_t uSize = 0;
      reader << uSize;
      const unsigned uBytes = reader.BoundLength(uSize);
      // Without a blend manager the block is still streamed past, or the next code would be read
      // from the middle of its data.
      if (EBlendAnimManager* pBlend = EBlendAnimManager::Get())
        pAnim->m_pBlendAnimShared = pBlend->getBlendAnimNoCache(reader, uBytes, szKey);
      else
        reader.Stream(nullptr, uBytes);
      reader << uCode;
    }
    if (reader.Err() || uCode != kCODE_END) {
      delete pAnim;
      g_ErrorManager.TraceMessagef(TT_Warning, "Bad animation pack: %s", "cooky == 'end_'");
      return false;
    }
    AdjustMemoryUsage(pAnim->GetSize());
    // The first entry under a name wins. A duplicate is deleted and its size taken off again, so
    // pointers to the existing animation stay valid.
    if (m_Hash.Find(szKey, nullptr)) {
      g_ErrorManager.TraceMessagef(TT_Warning, "Redundant packfile read: %s", szKey);
      AdjustMemoryUsage(-pAnim->GetSize());
      delete pAnim;
    } else {
      m_Hash.Set(szKey, pAnim);
    }
  }
  return true;
}

// Reads the image now but leaves installing it to ProcessFrame. The in-progress flag allows one
// request per animation; it is set only after a successful read, so after a failure a later Get
// can try again.
void EAnimManager::AddToReloadQueue(ESkelAnimShared* pAnim) {
  if (pAnim->m_bReloadInProgress) return;
  EQueuedReloadAnim* pRequest = new EQueuedReloadAnim(pAnim->GetName(), pAnim->m_iPackOffset, pAnim->m_iPackSize);
  if (!pRequest->Init(kMEMTYPE_Anim)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Could not reload '%s'", pAnim->GetName() ? pAnim->GetName() : "");
    delete pRequest;
    return;
  }
  pAnim->m_bReloadInProgress = true;
  m_ReloadQueue.AddData(pRequest);
}

// Installs the images that have been read, then settles the memory total once for all of them.
void EAnimManager::ProcessFrame(float) {
  int iDelta = 0;
  for (int i = 0; i < m_ReloadQueue.Num();) {
    EQueuedReloadAnim* pRequest = m_ReloadQueue[i];
    ++pRequest->m_nFramesWaited;
    if (!pRequest->IsDone()) {
      ++i;
      continue;
    }
    // Searched by name instead of through a kept pointer, because the animation may have been
    // purged and deleted while its request waited.
    ESkelAnimShared* pAnim = m_Hash.Find(pRequest->GetFileName(), nullptr);
    if (pAnim) {
      g_ErrorManager.TraceMessagef(TT_Anim, "%s: loaded (%d frames latency)", pRequest->GetFileName(),
                                   pRequest->m_nFramesWaited);
      const int iOld = pAnim->GetSize();
      // An image that is no longer wanted is dropped, for instance when another object has since
      // taken the name.
      if (pAnim->m_bReloadInProgress && pAnim->m_bReloadNeeded) {
        if (!pAnim->ReloadData(pRequest->GetData(), pRequest->GetDataSize()))
          g_ErrorManager.TraceMessagef(TT_Warning, "Could not reload '%s'", pRequest->GetFileName());
      }
      iDelta += pAnim->GetSize() - iOld;
    } else {
      g_ErrorManager.TraceMessagef(TT_Warning, "Reloaded data for %s: not in cache???", pRequest->GetFileName());
    }
    // Deleting the request also unmaps its image, so the data has to have been consumed by now.
    delete pRequest;
    // The index does not advance: removal puts another request into this slot, and that one has to
    // be looked at too.
    m_ReloadQueue.RemoveSwap(i);
  }
  // Discarding waits until the loop is over, so no animation is evicted between two reloads of the
  // same pass.
  AdjustMemoryUsage(iDelta);
}

// Finishes each request first, so that the ProcessFrame call finds them done and leaves the queue
// empty.
void EAnimManager::BlockOnReloadQueue() {
  for (int i = 0; i < m_ReloadQueue.Num(); ++i) m_ReloadQueue[i]->Finish();
  ProcessFrame(0.0f);
}

// Does nothing without a blend manager, for a name shorter than three characters or when there is
// no such file. The last three characters are replaced, so "anims\walk.ska" leads to
// "anims\walk.pba".
void EAnimManager::LoadBlendAnimSideFile(ESkelAnimShared* pAnim, const char* szKey) {
  EBlendAnimManager* pBlend = EBlendAnimManager::Get();
  char szSide[200];
  snprintf(szSide, sizeof(szSide), "%s", szKey);
  const size_t n = strlen(szSide);
  if (!pBlend || n <= 2) return;
  memcpy(szSide + n - 3, "pba", 3);
  EFile* pFile = gFile->Open(szSide, FILE_READ, kFILELOC_Default);
  if (!pFile) return;
  // The pointer is overwritten below, so an animation that already has a blend animation must not
  // come here.
  EASSERT(pAnim->m_pBlendAnimShared == 0);
  const int64_t iStart = Profile_GetTimestamp();
  const int iSize = pFile->GetFilesize();
  // This reader closes the file itself, so there is no Close call as there is for the event track.
  EFileReader reader(pFile, kAUTOCLOSE_Yes);
  pAnim->m_pBlendAnimShared = pBlend->getBlendAnimNoCache(reader, iSize > 0 ? (unsigned)iSize : 0u, szSide);
  const double dSeconds = Profile_TimestampsToSeconds(Profile_GetTimestamp() - iStart);
  // Loads that hold up the caller for more than 50 milliseconds are traced.
  if (dSeconds > 0.05)
    g_ErrorManager.TraceMessagef(TT_Warning, "EAnimManager::Get getBlendAnimNoCache: %s took %lf secs", szSide,
                                 dSeconds);
}

// Reads an event track through the thread's scratch stack; used both for side files and for blocks
// inside a pack. Returns null when the track is too large, unreadable or rejected, and the
// animation then goes without events.
EEventAnim* EAnimManager::LoadEventAnim(EStream& reader, unsigned uSize) {
  uSize = reader.BoundLength(uSize);
  EMemStack& stack = *GetThreadLocalStack();
  // A track may take at most half of the free scratch memory: with 800 KB free the limit is 400
  // KB. A larger one is streamed past, so a pack can still be read on from its next code.
  if (uSize > (stack.GetSize() - stack.GetUsedBytes()) / 2) {
    g_ErrorManager.TraceMessagef(TT_Warning, "Bad event track: %u bytes do not fit the scratch memory", uSize);
    reader.Stream(nullptr, uSize);
    return nullptr;
  }
  EMemMark mark(stack);
  unsigned char* pData = uSize ? stack.Push(uSize, 4) : nullptr;
  if (pData) reader.Stream(pData, uSize);
  if (reader.Err()) return nullptr;
  EEventAnim* pTrack = new EEventAnim;
  if (!pTrack->loadFromMemory(pData, uSize)) {
    delete pTrack;
    return nullptr;
  }
  return pTrack;
}

// ---------------------------------------------------------------------------
// Reports

void EAnimManager::DebugReport(int iLevel) {
  const int iSum = SumOfSizes();
  if (iSum != m_iCurMem) g_ErrorManager.TraceMessagef("!!! Bad cur mem count: %d / %d", iSum, m_iCurMem);
  g_ErrorManager.TraceMessagef("Cur:   %5d K   Max: %5d K", m_iCurMem / 1024, (int)(m_iMaxMem / 1024));
  g_ErrorManager.TraceMessagef("Anims: %d", GetNumAnims());
  std::vector<ESkelAnimShared*> loaded, discarded;
  int nLocked = 0, iLocked = 0, nLoaded = 0, iLoaded = 0, nPartial = 0, iPartial = 0;
  for (EHashIter<ESkelAnimShared*> it(m_Hash); it; ++it) {
    ESkelAnimShared* p = *it;
    if (p->m_bReloadNeeded) {
      ++nPartial;
      iPartial += p->GetSize();
      discarded.push_back(p);
    } else {
      if (p->m_iSkelRefCount > 0) {
        ++nLocked;
        iLocked += p->GetSize();
      } else {
        ++nLoaded;
        iLoaded += p->GetSize();
      }
      loaded.push_back(p);
    }
  }
  g_ErrorManager.TraceMessagef("Locked and loaded: %4d   %7d", nLocked, iLocked);
  g_ErrorManager.TraceMessagef("Loaded:            %4d   %7d", nLoaded, iLoaded);
  g_ErrorManager.TraceMessagef("Partially loaded:  %4d   %7d", nPartial, iPartial);
  const int iNow = Now();
  auto line = [iNow](ESkelAnimShared* p) {
    g_ErrorManager.TraceMessagef("%-5d %6.1f %6.1f %3d %c%c %s", iNow - p->m_iTimeStamp, p->GetSize() / 1024.0,
                                 (double)p->m_fBias, p->GetRefCount(), p->m_Header.fileVersion > 200 ? 'o' : ' ',
                                 p->m_bCommon ? 'C' : ' ', p->GetName() ? p->GetName() : "");
  };
  if (iLevel >= 1) {
    g_ErrorManager.TraceMessagef("------------------ (Loaded anims)");
    g_ErrorManager.TraceMessagef("Age     Size   Bias Ref Name");
    // Referenced animations come first, then the most recently stamped, then the larger ones.
    std::stable_sort(loaded.begin(), loaded.end(), [](ESkelAnimShared* a, ESkelAnimShared* b) {
      const bool ra = a->GetRefCount() > 0, rb = b->GetRefCount() > 0;
      if (ra != rb) return ra;
      if (a->m_iTimeStamp != b->m_iTimeStamp) return a->m_iTimeStamp > b->m_iTimeStamp;
      return a->GetSize() > b->GetSize();
    });
    for (ESkelAnimShared* p : loaded) {
      if (iLevel >= 2 || p->GetRefCount() > 0) line(p);
    }
  }
  if (iLevel >= 3) {
    g_ErrorManager.TraceMessagef("------------------ (Loaded anims)");
    g_ErrorManager.TraceMessagef("Age     Size   Bias Ref (o)ptimized/(C)ommon/Name");
    std::stable_sort(discarded.begin(), discarded.end(),
                     [](ESkelAnimShared* a, ESkelAnimShared* b) { return a->GetSize() > b->GetSize(); });
    for (ESkelAnimShared* p : discarded) line(p);
  }
}

// Lists the table sorted by name, one line each with 1 for common or 0 and then the name, as in "1
// anims\walk.ska", between a begin and an end mark.
void EAnimManager::PackfileReport() {
  std::vector<ESkelAnimShared*> all;
  for (EHashIter<ESkelAnimShared*> it(m_Hash); it; ++it) all.push_back(*it);
  std::sort(all.begin(), all.end(), [](ESkelAnimShared* a, ESkelAnimShared* b) {
    return strcmp(a->GetName() ? a->GetName() : "", b->GetName() ? b->GetName() : "") < 0;
  });
  g_ErrorManager.TraceMessagef("# Begin report");
  for (ESkelAnimShared* p : all) g_ErrorManager.TraceMessagef("%d %s", p->m_bCommon ? 1 : 0, p->GetName() ? p->GetName() : "");
  g_ErrorManager.TraceMessagef("# End report");
}

// ---------------------------------------------------------------------------
// Script natives

LUA_NATIVE(AnimManager_SqueezeCache) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  // A missing argument or 0 means the gentle form, which spares animations in use.
  const bool bForce = lua_gettop(L) >= 1 && Lua_ToNumberStrict(L, 1, true) != 0.0f;
  EAnimManager::Get()->SqueezeCache(bForce);
  return 0;
}

LUA_NATIVE(AnimManager_PurgeCache) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bForce = lua_gettop(L) >= 1 && Lua_ToNumberStrict(L, 1, true) != 0.0f;
  EAnimManager::Get()->SafePurgeCache(bForce);
  return 0;
}

LUA_NATIVE(AnimManager_SetCacheSize) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iKilobytes = (int)Lua_ToNumberStrict(L, 1, false);
  // The argument is in kilobytes and values outside 129 to 65535 are refused. 4608 gives 4718592
  // bytes, the same as kDEFAULT_BUDGET.
  if (iKilobytes >= 129 && iKilobytes <= 65535) EAnimManager::Get()->SetCacheSize((unsigned)iKilobytes * 1024u);
  else g_ErrorManager.TraceMessagef("Bad cache size: %d K", iKilobytes);
  return 0;
}

LUA_NATIVE(AnimManager_PurgeOneAnim) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // The name goes on unchanged, so scripts have to pass it lower-case and with backslashes, as
  // PackfileReport prints it.
  const char* szName = Lua_ToStringStrict(L, 1, false);
  if (szName) EAnimManager::Get()->PurgeOneAnim(szName);
  return 0;
}

LUA_NATIVE(AnimManager_ReadPackfile) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  const bool bCommon = Lua_ToNumberStrict(L, 2, false) != 0.0f;
  if (!szName) return 0;
  char szPath[EFileManager::kMAX_PATH];
  // Scripts give the bare pack name; "intro" opens "LevelPackFiles/intro.apf". A pack that cannot
  // be opened is passed over silently.
  snprintf(szPath, sizeof(szPath), "LevelPackFiles/%s.apf", szName);
  EFile* pFile = gFile->Open(szPath, FILE_READ, kFILELOC_Default);
  if (!pFile) return 0;
  {
    EFileReader reader(pFile, kAUTOCLOSE_No);
    EAnimManager::Get()->ReadPackFile(reader, bCommon);
  }
  pFile->Close();
  return 0;
}

LUA_NATIVE(AnimManager_Report) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const int iLevel = lua_gettop(L) >= 1 ? (int)Lua_ToNumberStrict(L, 1, true) : 0;
  EAnimManager::Get()->DebugReport(iLevel);
  return 0;
}

LUA_NATIVE(AnimManager_PackfileReport) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EAnimManager::Get()->PackfileReport();
  return 0;
}
