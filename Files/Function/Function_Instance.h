// The instance, room and game built-ins, and InitGameFunctions, which
// registers them together with the motion area in their fixed order.
#pragma once
#include <cstdint>

class CInstance;

void InitGameFunctions();

// Entry points of compiled code.
int32_t Direct_InstanceNumber(CInstance* self, CInstance* other, int32_t obj);
bool Direct_InstanceExists(CInstance* self, CInstance* other, int32_t obj);
void Direct_GameEnd();
// A new instance with its Create event run; its id, or -1 (reported) for an unknown object.
int32_t Direct_InstanceCreate(float x, float y, int32_t object);
// Destroy event once; the instance is marked deleted.
void Direct_InstanceDestroy(CInstance* inst);
