// The engine clock: microseconds since Timing_Init, from a raw counter of
// fixed frequency. Tests may put a counter of their own in its place.
#pragma once
#include <cstdint>

void Timing_Init();
// Microseconds since Timing_Init.
uint64_t Timing_Time();
// The raw counter value taken by Timing_Init.
uint64_t Timing_BaseCounter();

// A raw counter and its ticks per second; null puts the system clock back.
typedef uint64_t (*TimingCounter)();
void Timing_SetCounter(TimingCounter counter, uint64_t frequency);
