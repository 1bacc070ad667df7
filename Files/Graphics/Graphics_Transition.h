// Room transitions are recorded but never played; only their step count is kept.
#pragma once
#include <cstdint>

// Values below 1 are stored as 1.
void Transition_SetSteps(int32_t n);
int32_t Transition_GetSteps();
