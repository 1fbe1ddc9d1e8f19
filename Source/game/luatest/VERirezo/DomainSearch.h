// The distance query's walk over a domain's subtree, with the caller's own
// test of each position inlined into it (keep should be free of branches).
#pragma once

#include "TWUtil/EMemStack.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Entity.h"
#include "VERirezo/EntityManager.h"

template <class Keep>
int EDomain::GetEntitiesWithinDistanceWhere(const EVec3& vPoint, float fDistance, bool bMeshOnly,
                                            ETempArray<EEntity*>& out, Keep keep) {
  const float fDistSq = fDistance * fDistance;
  for (EEntityIter it(this, true); it; ++it) {
    EEntity* pEntity = *it;
    if (!pEntity->GetVisible() || (bMeshOnly && !pEntity->IsMeshEntity())) continue;
    const EVec3 vPosition = pEntity->GetPosition();
    // Both tests are taken whole, and the one branch is on their answer: a
    // sifted query keeps few, so the branch is foreseen where the tests
    // alone would go either way.
    if ((int)((vPosition - vPoint).LengthSquared() < fDistSq) & (int)keep(vPosition)) out.AddData(pEntity);
  }
  return (int)out.Num();
}
