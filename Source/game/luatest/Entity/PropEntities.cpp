// Traversal props: class records.
#include "Entity/PropEntities.h"

// These records share EntityType_NameOnly, so that value cannot tell one prop class from another;
// the name string, spelled like the class, can.
IMPLEMENT_ENTITY_CLASS(ETrampolineEntity, "ETrampolineEntity", EntityType_NameOnly, EMeshEntity)
IMPLEMENT_ENTITY_CLASS(ERopeEntity, "ERopeEntity", EntityType_NameOnly, EMeshEntity)
IMPLEMENT_ENTITY_CLASS(EMoverEntity, "EMoverEntity", EntityType_NameOnly, EMeshEntity)
IMPLEMENT_ENTITY_CLASS(EMMGravityEntity, "EMMGravityEntity", EntityType_NameOnly, EMeshEntity)

