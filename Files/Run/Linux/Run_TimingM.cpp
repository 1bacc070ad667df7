#include <time.h>

#include "Files/Run/Run_Timing.h"

namespace {
int64_t g_base = 0;

int64_t Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
}  // namespace

void Timing_Init() { g_base = Now(); }

uint64_t Timing_Time() { return uint64_t(Now() - g_base); }
