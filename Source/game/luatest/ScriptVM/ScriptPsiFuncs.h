// The psychic powers' natives: what the rest of the engine calls of them.
#pragma once

// Stops every power the player is using and gives the controls back to
// their normal handling; bForce also stops powers that would finish first.
void _InterruptZolPowers(bool bForce);
