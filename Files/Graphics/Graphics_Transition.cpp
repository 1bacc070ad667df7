#include "Files/Graphics/Graphics_Transition.h"

namespace {
int32_t g_steps = 80;
}

void Transition_SetSteps(int32_t n) { g_steps = n < 1 ? 1 : n; }
int32_t Transition_GetSteps() { return g_steps; }
