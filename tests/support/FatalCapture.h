// Runs fn with fatal script errors captured instead of ending the process;
// true when one came.
#pragma once
#include "Files/Code/Code_Value.h"

template <typename Fn>
bool FatalCaptured(Fn fn) {
  g_ErrorCapture = true;
  g_ErrorPending = false;
  fn();
  bool pending = g_ErrorPending;
  g_ErrorCapture = false;
  g_ErrorPending = false;
  return pending;
}
