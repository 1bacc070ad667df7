// A run of many tests in one process starts and stops SDL video in-process
// again and again; Mesa unloads its EGL vendor library and software driver
// each time, and what they allocated then shows as leaks at exit. Such a run
// keeps both loaded; a single test (as ctest runs them) is left as it is.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

class CKeepDriversLoaded : public testing::Environment {
 public:
  void SetUp() override {
    if (testing::UnitTest::GetInstance()->test_to_run_count() < 2) return;
    // Best effort: a machine without them never loads them either.
    for (const char* name : {"libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
      dlopen(name, RTLD_NOW | RTLD_NODELETE);
  }
};

testing::Environment* const g_keepDriversLoaded = testing::AddGlobalTestEnvironment(new CKeepDriversLoaded);

}  // namespace
