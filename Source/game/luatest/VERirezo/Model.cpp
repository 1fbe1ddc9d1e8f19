/*
 * Sets up and tears down a model and its level-of-detail distances, while constructor and
 * destructor keep the count of living models.
 */
#include "VERirezo/Model.h"

#include "VERirezo/EntityInitData.h"
#include "VERirezo/TriggerShapes.h"

int EModel::sm_iTotalModelCount = 0;

EModel::EModel()
    : m_vPosition(0.0f, 0.0f, 0.0f),
      m_vScale(1.0f, 1.0f, 1.0f),
      m_Box(EVec3(0.0f, 0.0f, 0.0f), EVec3(0.0f, 0.0f, 0.0f)),
      m_pCollisionTree(nullptr),
      m_iNumTriggers(0),
      m_byHasBlendShape(0),
      m_iNumLODs(0) {
  ++sm_iTotalModelCount;
}

// The flag only picks this overload; the delegated constructor counts the model once.
EModel::EModel(bool) : EModel() {}

EModel::~EModel() {
  --sm_iTotalModelCount;
  for (int i = 0; i < m_apTriggerShapes.Num(); ++i) delete m_apTriggerShapes[i];
  m_apTriggerShapes.Empty();
  m_iNumTriggers = 0;
  delete m_pInitData;
  m_pInitData = nullptr;
}

void EModel::SetLODs(const float* pDistances, int iNumDistances) {
  m_aLODDistances.Empty();
  for (int i = 0; i < iNumDistances; ++i) m_aLODDistances.AddData(pDistances[i]);
  // Two distances give three levels; no distances give 0, not 1.
  m_iNumLODs = iNumDistances ? iNumDistances + 1 : 0;
}

EModel* GetEmptyModel() {
  static EModel s_EmptyModel(true);
  return &s_EmptyModel;
}
