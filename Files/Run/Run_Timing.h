// The engine clock: microseconds since Timing_Init, never going backwards.
#pragma once
#include <cstdint>

void Timing_Init();
uint64_t Timing_Time();
