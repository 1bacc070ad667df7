// A pixel test of a whole game follows the rule of support/NoDevice.h.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"
#include "support/NoDevice.h"

namespace {

void NoDevice(EndToEnd::SRunResult* r) {
  if (NoDevice_Allowed()) return;
  ADD_FAILURE() << NO_DEVICE_FAILURE << "\n" << r->Describe();
  r->noDisplay = false;
}

struct SRegister {
  SRegister() { EndToEnd::SetNoDeviceHandler(NoDevice); }
} g_register;

}  // namespace
