// The psychic powers' natives.
#include "ScriptVM/ScriptPsiFuncs.h"

// No power runs yet: the power entities have no behaviour, so there is
// nothing to stop.
void _InterruptZolPowers(bool) {}
