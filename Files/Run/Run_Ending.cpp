#include "Files/Run/Run_Ending.h"

#include "Files/Code/Code_Error.h"

namespace {
ERunEnding g_reason = RUN_ENDING_NONE;
// Between the start and the end of a pass of the restart loop: the record is
// the shell's game's, and code run outside one (tests of single modules) has none.
bool g_inPass = false;
bool g_hurried = false;
bool g_endEvents = false;
// The ending was recorded before those events began: a quit during them is a second one.
bool g_endingBefore = false;
}  // namespace

// An aborting error is the error report's own state (reset with it); it is
// this record's reason unless another ending came first.
ERunEnding Run_EndingReason() {
  if (g_reason != RUN_ENDING_NONE) return g_reason;
  if (g_inPass && Error_IsAborting()) return Error_EndedFatally() ? RUN_ENDING_FATAL : RUN_ENDING_ERROR_ABORT;
  return RUN_ENDING_NONE;
}
bool Run_IsEnding() { return Run_EndingReason() != RUN_ENDING_NONE; }

bool Run_SetEnding(ERunEnding reason) {
  if (reason == RUN_ENDING_SECOND_QUIT) {
    // A quit that itself began the ending in those events (a close repeats as
    // SDL's quit) only gives up the code it came in.
    if (g_endEvents && g_endingBefore) g_hurried = true;
    return false;
  }
  // The error report records its own (Error_Show's Abort).
  if (!g_inPass || reason == RUN_ENDING_NONE || reason == RUN_ENDING_ERROR_ABORT || reason == RUN_ENDING_FATAL ||
      Run_IsEnding())
    return false;
  g_reason = reason;
  return true;
}

bool Run_EndingHurried() { return g_hurried; }

void Run_ClearEnding(bool passStarts) {
  g_inPass = passStarts;
  g_reason = RUN_ENDING_NONE;
  g_hurried = false;
  g_endEvents = false;
}

void Run_SetEndEventsRunning(bool running) {
  g_endEvents = running;
  g_endingBefore = running && Run_IsEnding();
}
bool Run_EndEventsRunning() { return g_endEvents; }

bool Run_EventsMayStart() {
  if (g_endEvents) return !g_hurried;
  return !Run_IsEnding();
}
