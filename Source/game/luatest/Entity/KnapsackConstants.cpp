#include "Entity/KnapsackConstants.h"

#include "TWUtil/ErrorManager.h"

namespace knapsack_constants {
float g_aTable[KNAPSACK_NUM_CONSTANTS] = {15.0f, 800.0f, 11.0f, 100.0f, 50.0f, 100.0f};
}  // namespace knapsack_constants

void SetKnapsackConstant(KNAPSACK_CONSTANT c, float fValue) {
  // Every step divides by the mass and by the range: neither may reach 0.
  if ((c == KNAPSACK_MASS || c == KNAPSACK_RANGE) && !(fValue > 0.0f)) {
    g_ErrorManager.TraceMessagef(TT_Warning, "SetKnapsackConstant: the %s must be above 0 (%g refused)",
                                 c == KNAPSACK_MASS ? "mass" : "range", (double)fValue);
    return;
  }
  knapsack_constants::g_aTable[c] = fValue;
}
float GetKnapsackConstant(KNAPSACK_CONSTANT c) { return knapsack_constants::g_aTable[c]; }
