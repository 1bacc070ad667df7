// Ready-made effects: twelve kinds in three sizes, shown in a system drawn
// behind everything (depth 100000) or one in front (depth -100000), with 35
// particle types of their own made on the first effect.
#pragma once
#include <cstdint>

constexpr int32_t EFFECT_TYPE_COUNT = 35;

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// Removes the particles of both systems; systems and types stay.
void Effect_Clear();
void Effect_Init();
float Effect_TimeFactor();
// The ids in use (tests): -1 before the first effect.
int32_t Effect_SystemBelow();
int32_t Effect_SystemAbove();
int32_t Effect_Type(int32_t n);
// Forgets the ids (a new run's tables are empty).
void Effect_Reset();
