// In-process runs of the process shell: the dummy video driver, a frame
// limit, a private data folder and a dialog provider that answers at once.
#pragma once
#include <stdlib.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Host/Host_Dialog.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Shell.h"
#include "support/LeakCheck.h"
#include "support/TempFolder.h"

// Runs the shell with these arguments (the first names the program).
inline int RunShell(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  return Shell_Main(int(argv.size()), argv.data());
}

// The id hash lives for the process; it is made before the leak check starts.
struct IdHashBeforeLeakCheck {
  IdHashBeforeLeakCheck() { CInstance_Hash_Init(); }
};

// Fixture base: a suite's own SetUp and TearDown call these around its state.
class ShellRunTest : private IdHashBeforeLeakCheck, public LeakCheckedTest {
 protected:
  explicit ShellRunTest(int maxFrames) : maxFrames_(std::to_string(maxFrames)) {}
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("TOLVA_MAX_FRAMES", maxFrames_.c_str(), 1);
    // The run writes its save files (the achievement queue among them) into a private data folder.
    const char* xdg = getenv("XDG_DATA_HOME");
    hadXdg_ = xdg != nullptr;
    if (xdg) oldXdg_ = xdg;
    setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
    Host_SetDialogProvider(&dialogs_);
    Run_ResetServices();
    savedErrors_ = Error_GetServices();
  }
  void TearDown() override {
    unsetenv("TOLVA_MAX_FRAMES");
    if (hadXdg_) setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    Run_ResetServices();
    // The start-up connects the error services; an error a later suite
    // raises must not post a quit for the next game through them.
    Error_SetServices(savedErrors_);
    Host_SetDialogProvider(nullptr);
    dialogs_.Reset();
    LeakCheckedTest::TearDown();
  }
  static int Run(std::vector<std::string> args) { return RunShell(std::move(args)); }
  TempFolder data_;
  CScriptedDialogProvider dialogs_{true};

 private:
  ErrorServices savedErrors_;
  std::string maxFrames_, oldXdg_;
  bool hadXdg_ = false;
};
