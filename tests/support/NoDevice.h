// The one rule for every pixel test: an OpenGL device that does not start
// fails the test. On the machines the tests are meant for (CI, set up by
// scripts/deps) the device is there, and a skip would hide its loss. A machine
// without one may say so with TOLVA_TESTS_ALLOW_NO_GL=1 (never set by
// scripts/test), and the pixel tests then skip.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

constexpr const char* NO_DEVICE_FAILURE =
    "the OpenGL device did not start (TOLVA_TESTS_ALLOW_NO_GL=1 lets the pixel tests skip)";

inline bool NoDevice_Allowed() {
  const char* allow = std::getenv("TOLVA_TESTS_ALLOW_NO_GL");
  return allow != nullptr && std::strcmp(allow, "1") == 0;
}

// Ends the test for a missing device: a skip when allowed, else a failure.
#define NO_DEVICE_SKIP_OR_FAIL(message)                       \
  do {                                                        \
    if (NoDevice_Allowed()) GTEST_SKIP() << message;          \
    FAIL() << NO_DEVICE_FAILURE << ": " << message;           \
  } while (0)
