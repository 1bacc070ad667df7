// The engine clock on the monotonic system clock, in nanoseconds.
#include <time.h>

#include "Files/Run/Run_Timing.h"
#include "Platform/StartupCode.h"

namespace {

uint64_t MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

TimingCounter g_counter = MonotonicNanoseconds;
uint64_t g_frequency = 1000000000ull;
uint64_t g_base = 0;

}  // namespace

void Timing_SetCounter(TimingCounter counter, uint64_t frequency) {
  g_counter = counter ? counter : MonotonicNanoseconds;
  g_frequency = counter && frequency ? frequency : 1000000000ull;
}

STARTUP_CODE void Timing_Init() { g_base = g_counter(); }

uint64_t Timing_Time() {
  uint64_t ticks = g_counter() - g_base;
  // Whole seconds and the remainder apart, so the product cannot overflow.
  return ticks / g_frequency * 1000000ull + ticks % g_frequency * 1000000ull / g_frequency;
}

uint64_t Timing_BaseCounter() { return g_base; }

void ProcessMessages();

namespace {
void NanoSleep(uint32_t milliseconds) {
  timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = long(milliseconds % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0) {
  }
}
TimingSleeper g_sleeper = NanoSleep;
}  // namespace

void Timing_SetSleeper(TimingSleeper sleeper) { g_sleeper = sleeper ? sleeper : NanoSleep; }

void Timing_Sleep(int64_t n) {
  if (n <= 0) return;
  if (n >= 3000000) n = 3000000;
  uint64_t start = Timing_Time();
  uint64_t end = start + uint64_t(n);
  // Sleep ends at least a millisecond early; the spin finishes on the clock.
  if (n >= 2000) g_sleeper(uint32_t(uint64_t(n - 1000) / 1000));
  for (;;) {
    ProcessMessages();
    uint64_t now = Timing_Time();
    if (now >= end || now < start) break;
  }
}
