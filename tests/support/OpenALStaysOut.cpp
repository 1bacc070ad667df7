// OpenAL reads its configuration once per process and keeps it. A run of many
// tests in one process forks its games from the test process, so a test that
// loaded OpenAL there would decide the sound device of every later game (a run
// meant to have no device, or the wave writer, would get the first one's).
// Tests open OpenAL only in a child (OpenALChild.h) or run games with
// -noaudio; this names the test that broke that rule.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Host/Linux/Host_Library.h"

namespace {

bool OpenALLoaded() {
  void* handle = dlopen(HOST_SONAME_OPENAL, RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

class COpenALStaysOut : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { loadedBefore_ = OpenALLoaded(); }
  void OnTestEnd(const testing::TestInfo& test) override {
    if (getpid() != testProcess_ || loadedBefore_ || !OpenALLoaded()) return;
    if (testing::UnitTest::GetInstance()->test_to_run_count() < 2) return;
    ADD_FAILURE() << test.test_suite_name() << "." << test.name()
                  << " loaded OpenAL in the test process: later games would inherit its configuration";
  }

 private:
  pid_t testProcess_ = getpid();
  bool loadedBefore_ = false;
};

struct SInstall {
  SInstall() { testing::UnitTest::GetInstance()->listeners().Append(new COpenALStaysOut); }
} g_install;

}  // namespace
