/*
 * Keeps the playing instances in a list, advances them and merges their weights into one table.
 * loadBlendAnim adds an instance, update moves it on and drops it when it is done, and
 * getBlendWeights reads the result. Stopping only marks an instance inactive and may start a fade;
 * its removal follows in update or houseclean. Binding needs both loaded data and the shape
 * controller, so it is tried at load and again on each update until it holds. The manager must be
 * set before the first load.
 */
#include "VERirezo/BlendAnimController.h"

#include <strings.h>

#include <cstring>

#include "Game/AppControls.h"
#include "Game/ControlHandler.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/BlendShapeController.h"
#include "VERirezo/EBlendAnimManager.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"

EBlendAnimController::BubbleQueryFn EBlendAnimController::sm_pfnBubbleQuery = nullptr;

EBlendAnimController::EBlendAnimController()
    : m_List(kMEMTYPE_BlndAnim, kMAX_ANIMS), m_pBlendAnimManager(nullptr), m_pBlendShapeController(nullptr) {
  memset(m_afWeights, 0, sizeof(m_afWeights));
}

EBlendAnimController::~EBlendAnimController() { ReleaseAll(); }

// A function set through SetBubbleQuery answers alone. Otherwise the control handler decides, and
// without AppControls the bubble counts as down.
bool EBlendAnimController::IsBubbleUp() {
  if (sm_pfnBubbleQuery) return sm_pfnBubbleQuery();
  return AppControls() && AppControls()->GetControlHandlerType() == kCONTROL_BUBBLE;
}

void EBlendAnimController::Bind(EBlendAnim* pAnim) {
  // Without the model's name list there is nothing to bind to yet; update
  // binds once the mesh entity has set it.
  if (m_pBlendShapeController) pAnim->quickBind(m_pBlendShapeController);
}

// Through the manager while it lives; a player that outlives it (at
// shut-down) lets its instances go by itself.
void EBlendAnimController::Release(EBlendAnim* pAnim) {
  if (m_pBlendAnimManager && m_pBlendAnimManager == EBlendAnimManager::Get()) {
    m_pBlendAnimManager->releaseBlendAnim(pAnim);
    return;
  }
  pAnim->notifySkelAnim();
  // Only borrowed shared data is counted down. This pairs with the AddRef on the skeletal path of
  // loadBlendAnim; the background path marks the instance as owner and adds no reference.
  if (!pAnim->OwnsShared() && pAnim->m_pShared) pAnim->m_pShared->RemoveRef();
  delete pAnim;
}

// Until purge runs the list still holds pointers to released instances, so nothing reached from
// Release may walk it.
void EBlendAnimController::ReleaseAll() {
  for (EStaticListIter<EBlendAnim*> it(m_List); !it.isDone(); it.next()) {
    Release(it.item());
  }
  m_List.purge();
}

// Collects the matches first and removes them after the walk, so the iterator never stands on an
// entry being taken out. The array has room for a full list, which is created with the same limit
// of kMAX_ANIMS.
template <class Pred>
bool EBlendAnimController::ReleaseIf(Pred pred) {
  EBlendAnim* apGone[kMAX_ANIMS];
  int nGone = 0;
  for (EStaticListIter<EBlendAnim*> it(m_List); !it.isDone(); it.next()) {
    if (nGone < kMAX_ANIMS && pred(it.item())) apGone[nGone++] = it.item();
  }
  for (int i = 0; i < nGone; ++i) {
    m_List.remove(apGone[i]);
    Release(apGone[i]);
  }
  return nGone > 0;
}

// Whether the instance plays the file of that full path.
bool EBlendAnimController::NameIs(EBlendAnim* pAnim, const char* szFullPath) {
  EBlendAnimShared* pShared = pAnim->m_pShared;
  if (!pShared) return false;
  // The cache entry's file name goes before the name set on the shared data. An instance with
  // neither matches nothing.
  const char* szName = pShared->getCacheRef() ? pShared->getCacheRef()->filename() : pShared->getName();
  return szName && strcasecmp(szName, szFullPath) == 0;
}

// Takes the data from one of three sources: the skeletal animation, a background read or the
// manager's lookup by name. The new instance is on no list until add succeeds, so a refused one
// has to be released here.
bool EBlendAnimController::loadBlendAnim(const char* szName, bool bLoop, bool bStopOthers, ESkelAnim* pSkelAnim,
                                         float fBlendIn, bool bAsync, bool bLipSync) {
  EASSERT(m_pBlendAnimManager);
  EBlendAnim* pBlendAnim = nullptr;
  if (pSkelAnim) {
    EBlendAnimShared* pShared = pSkelAnim->GetShared() ? pSkelAnim->GetShared()->GetBlendAnimShared() : nullptr;
    if (!pShared) return false;
    pBlendAnim = new EBlendAnim();
    pBlendAnim->m_pShared = pShared;
    pShared->AddRef();
  } else if (bAsync) {
    char szPath[EBlendAnimManager::kFULLPATH];
    EBlendAnimManager::FullPath(szName, szPath);
    EBlendAnimShared* pShared = m_pBlendAnimManager->LoadAsync(szPath);
    if (!pShared) return false;
    pBlendAnim = new EBlendAnim();
    pBlendAnim->m_pShared = pShared;
    pBlendAnim->SetOwnsShared(true);
  } else {
    pBlendAnim = m_pBlendAnimManager->getBlendAnim(szName);
  }
  // Clearing out faded instances before the add below lets a list of eight take a new one when one
  // of them has finished fading.
  houseclean();
  // Shared data has either its own in-place block or a cache entry, not both at once.
  if (!(!pBlendAnim || (pBlendAnim->m_pShared &&
                        (!pBlendAnim->m_pShared->getData() || !pBlendAnim->m_pShared->getCacheRef()))))
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__,
                                "!pBlendAnim || (pBlendAnim->m_pShared && (!pBlendAnim->m_pShared->getData() || "
                                "!pBlendAnim->m_pShared->getCacheRef()))",
                                true);
  if (!pBlendAnim) return false;
  // The others go only now that the new instance exists, so a failed load leaves them playing.
  // They go at once, without a fade.
  if (bStopOthers) ReleaseAll();
  pBlendAnim->SetLooping(bLoop);
  pBlendAnim->SetLipSync(bLipSync);
  // Data still being read in the background is bound later, by update, once it reports itself
  // loaded.
  if (pBlendAnim->m_pShared && pBlendAnim->m_pShared->IsLoaded()) Bind(pBlendAnim);
  if (m_List.add(pBlendAnim)) {
    // The two are linked only after the add has succeeded, so the skeletal animation is never
    // handed an instance that was refused.
    pBlendAnim->setSkelAnim(pSkelAnim);
    if (pSkelAnim) pSkelAnim->setBlendAnim(pBlendAnim);
    pBlendAnim->SetAutoBlend(fBlendIn > 0.0f, fBlendIn > 0.0f ? fBlendIn : 0.0f);
    return true;
  }
  // A read still under way is called off before Release lets go of the instance that owns its
  // target.
  if (bAsync && pBlendAnim->m_pShared && !pBlendAnim->m_pShared->IsLoaded())
    m_pBlendAnimManager->AbortAsyncRequest(pBlendAnim->m_pShared);
  Release(pBlendAnim);
  return false;
}

bool EBlendAnimController::stopBlendAnim(const char* szName, float fBlendOut) {
  houseclean();
  char szPath[EBlendAnimManager::kFULLPATH];
  EDynamicCacheFile* pFile = nullptr;
  if (szName) {
    EBlendAnimManager::FullPath(szName, szPath);
    if (m_pBlendAnimManager) pFile = m_pBlendAnimManager->getBlendAnimCacheRef(szName);
  }
  bool bAny = false;
  for (EStaticListIter<EBlendAnim*> it(m_List); !it.isDone(); it.next()) {
    EBlendAnim* pAnim = it.item();
    EBlendAnimShared* pShared = pAnim->m_pShared;
    // Without a name every instance is chosen. With a cache entry the entries are compared by
    // pointer, otherwise the names by resolved path. szPath is filled only when a name was given,
    // and the tests of szName keep it from being read unset.
    bool bChosen = !szName;
    if (szName && pFile) bChosen = pShared && pShared->getCacheRef() == pFile;
    if (szName && !pFile) bChosen = pShared && pShared->getName() && strcasecmp(pShared->getName(), szPath) == 0;
    if (!bChosen) continue;
    bAny = true;
    pAnim->active(false);
    // The sign gives the direction: loadBlendAnim passes positive seconds to fade in, this passes
    // negative ones to fade out.
    if (fBlendOut > 0.0f) pAnim->SetAutoBlend(true, -fBlendOut);
  }
  return bAny;
}

// Removes at once instead of fading. Without a name the result is true even if nothing was
// playing; with one it tells whether an instance matched.
bool EBlendAnimController::unloadBlendAnim(const char* szName) {
  houseclean();
  if (!szName) {
    ReleaseAll();
    return true;
  }
  EDynamicCacheFile* pFile = m_pBlendAnimManager ? m_pBlendAnimManager->getBlendAnimCacheRef(szName) : nullptr;
  if (pFile) return unloadBlendAnimRef(pFile);
  // Animations read in the background have no cache entry: they are named
  // by their resolved path, as stopping finds them.
  char szPath[EBlendAnimManager::kFULLPATH];
  EBlendAnimManager::FullPath(szName, szPath);
  return ReleaseIf([&szPath](EBlendAnim* p) {
    return p->m_pShared && !p->m_pShared->getCacheRef() && p->m_pShared->getName() &&
           strcasecmp(p->m_pShared->getName(), szPath) == 0;
  });
}

bool EBlendAnimController::unloadBlendAnimRef(EDynamicCacheFile* pFile) {
  if (!pFile) return false;
  houseclean();
  return ReleaseIf([pFile](EBlendAnim* p) { return p->m_pShared && p->m_pShared->getCacheRef() == pFile; });
}

// Both conditions count: an active instance at factor 0 stays, and so does a stopped one whose
// fade still shows.
void EBlendAnimController::houseclean() {
  ReleaseIf([](EBlendAnim* p) { return !p->IsActive() && p->getBlendFactor() == 0.0f; });
}

void EBlendAnimController::update(float dt) {
  const bool bBubble = IsBubbleUp();
  EBlendAnim* apGone[kMAX_ANIMS];
  int nGone = 0;
  for (EStaticListIter<EBlendAnim*> it(m_List); !it.isDone(); it.next()) {
    EBlendAnim* pAnim = it.item();
    if (!pAnim->IsBound() && pAnim->m_pShared && pAnim->m_pShared->IsLoaded()) Bind(pAnim);
    // An instance that ended while active goes at once; a stopped one waits until its factor is
    // down to 0. The test comes before update(dt), so one that ends in this call stays listed
    // until the next.
    if (pAnim->IsDone() && (pAnim->IsActive() || pAnim->getBlendFactor() <= 0.0f)) {
      if (nGone < kMAX_ANIMS) apGone[nGone++] = pAnim;
      continue;
    }
    // Speech stands still while the power-selection bubble is up.
    if (pAnim->IsLipSync() && bBubble) continue;
    pAnim->update(dt);
  }
  for (int i = 0; i < nGone; ++i) {
    m_List.remove(apGone[i]);
    Release(apGone[i]);
  }
}

// Two passes: the first finds the strongest speech factor, the second scales each instance and
// keeps the maximum per target. The table starts at 0, so negative weights never show. The
// returned pointer is to a member that the next call overwrites.
const float* EBlendAnimController::getBlendWeights() {
  memset(m_afWeights, 0, sizeof(m_afWeights));
  const bool bBubble = IsBubbleUp();
  float fSpeech = 0.0f;
  if (m_List.count()) {
    for (EStaticListIter<EBlendAnim*> it(m_List); !it.isDone(); it.next()) {
      EBlendAnim* pAnim = it.item();
      if (pAnim->IsBound() && pAnim->IsLipSync() && !bBubble && pAnim->getBlendFactor() > fSpeech)
        fSpeech = pAnim->getBlendFactor();
    }
    // Speech dims the rest by up to four fifths. At a speech factor of 1 the others are scaled by
    // 0.2, so a weight of 0.5 counts as 0.1. While the bubble is up fSpeech stays 0 and the others
    // keep full strength.
    fSpeech *= 0.8f;
  }
  for (EStaticListIter<EBlendAnim*> it(m_List); !it.isDone(); it.next()) {
    EBlendAnim* pAnim = it.item();
    const float* pWeights = pAnim->getBlendWeights();
    const float fScale = pAnim->IsLipSync() ? (bBubble ? 0.0f : 1.0f) : 1.0f - fSpeech;
    for (int i = 0; i < MAX_BLENDWEIGHTS; ++i) {
      const float w = pWeights[i] * fScale;
      if (w > m_afWeights[i]) m_afWeights[i] = w;
    }
  }
  return m_afWeights;
}

float EBlendAnimController::GetBlendAnimCompletion(const char* szName) {
  char szPath[EBlendAnimManager::kFULLPATH];
  EBlendAnimManager::FullPath(szName, szPath);
  for (EStaticListIter<EBlendAnim*> it(m_List); !it.isDone(); it.next()) {
    EBlendAnim* pAnim = it.item();
    if (!NameIs(pAnim, szPath)) continue;
    if (pAnim->IsDone()) return 1.0f;
    return pAnim->GetAnimCompletion();
  }
  // An animation that is not on the list counts as complete, so a caller waiting for its end does
  // not hang.
  return 1.0f;
}

// Looks only at this player's instances, and only at those with a cache entry; background-read
// data is not found here.
bool EBlendAnimController::IsBlendAnimLoaded(const char* szName) {
  char szPath[EBlendAnimManager::kFULLPATH];
  EBlendAnimManager::FullPath(szName, szPath);
  for (EStaticListIter<EBlendAnim*> it(m_List); !it.isDone(); it.next()) {
    EBlendAnimShared* pShared = it.item()->m_pShared;
    if (pShared && pShared->getCacheRef() && pShared->getCacheRef()->filename() &&
        strcasecmp(pShared->getCacheRef()->filename(), szPath) == 0)
      return true;
  }
  return false;
}

bool EBlendAnimController::PlayDefaultAnim(const char* szName) {
  char szPath[EBlendAnimManager::kFULLPATH];
  EBlendAnimManager::FullPath(szName, szPath);
  bool bDefaultPlaying = false, bOtherPlaying = false;
  for (EStaticListIter<EBlendAnim*> it(m_List); !it.isDone(); it.next()) {
    EBlendAnim* pBlendAnim = it.item();
    EASSERT_WARN(pBlendAnim);
    if (!pBlendAnim) continue;
    EASSERT_WARN(pBlendAnim->m_pShared);
    if (!pBlendAnim->m_pShared) continue;
    EASSERT_WARN(!pBlendAnim->m_pShared->getCacheRef() || pBlendAnim->m_pShared->getCacheRef()->filename());
    // A default that is already fading out does not count as playing, so a fresh instance may
    // start beside it.
    if (!pBlendAnim->IsActive()) continue;
    if (NameIs(pBlendAnim, szPath)) {
      bDefaultPlaying = true;
      continue;
    }
    // Blinks never count as another animation.
    EDynamicCacheFile* pFile = pBlendAnim->m_pShared->getCacheRef();
    const char* szOther = pFile ? (pFile->data() ? pFile->filename() : nullptr) : pBlendAnim->m_pShared->getName();
    if (szOther && !strstr(szOther, "blink")) bOtherPlaying = true;
  }
  // With both playing the default fades out over 0.1 seconds; with just one of them nothing
  // changes; with neither the default starts, looping. True therefore means that something was
  // stopped or started.
  if (bDefaultPlaying && bOtherPlaying) return stopBlendAnim(szName, 0.1f);
  if (bDefaultPlaying || bOtherPlaying) return false;
  return loadBlendAnim(szName, true, false, nullptr, 0.1f, false, false);
}
