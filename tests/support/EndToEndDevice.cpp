// A pixel test whose OpenGL device does not start fails: on the machines the
// tests are meant for (CI, set up by scripts/deps) the device is there, and a
// skip would hide its loss. A machine without one may say so with
// TOLVA_TESTS_ALLOW_NO_GL=1 (never set by scripts/test), and the pixel tests
// then skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/EndToEnd.h"

namespace {

void NoDevice(EndToEnd::SRunResult* r) {
  const char* allow = std::getenv("TOLVA_TESTS_ALLOW_NO_GL");
  if (allow && std::strcmp(allow, "1") == 0) return;
  ADD_FAILURE() << "the OpenGL device did not start (TOLVA_TESTS_ALLOW_NO_GL=1 lets the pixel tests skip)\n"
                << r->Describe();
  r->noDisplay = false;
}

struct SRegister {
  SRegister() { EndToEnd::SetNoDeviceHandler(NoDevice); }
} g_register;

}  // namespace
