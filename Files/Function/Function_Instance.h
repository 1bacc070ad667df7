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
