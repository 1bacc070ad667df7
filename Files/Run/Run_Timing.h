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

// Waits n microseconds (none for n <= 0, at most 3,000,000): whole
// milliseconds of sleep while 2 ms or more remain, then a spin that pumps
// window messages until the clock reaches the end.
void Timing_Sleep(int64_t microseconds);
// What performs the millisecond sleep; null puts nanosleep back. Tests pair
// it with a counter of their own so that sleeping moves their clock.
typedef void (*TimingSleeper)(uint32_t milliseconds);
void Timing_SetSleeper(TimingSleeper sleeper);
