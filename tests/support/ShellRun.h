// In-process runs of the process shell: the dummy video driver, a frame
// limit, a private data folder and a dialog provider that answers at once.
#pragma once
#include <stdlib.h>

#include <list>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Services.h"
#include "Host/Host_Dialog.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Shell.h"
#include "support/LeakCheck.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

// Runs the shell with these arguments (the first names the program). Without
// `sound` the game runs with -noaudio: the test process never opens OpenAL,
// only a child does (OpenALChild.h).
inline int RunShell(std::vector<std::string> args, bool sound = false) {
  if (!sound) args.insert(args.begin() + (args.empty() ? 0 : 1), "-noaudio");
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
    env_.emplace_back("SDL_VIDEODRIVER", "dummy");
    env_.emplace_back("TOLVA_MAX_FRAMES", maxFrames_.c_str());
    // The run writes its save files (the achievement queue among them) into a private data folder.
    env_.emplace_back("XDG_DATA_HOME", data_.Path().c_str());
    Host_SetDialogProvider(&dialogs_);
    Run_ResetServices();
    savedCode_ = Code_Services();
  }
  void TearDown() override {
    env_.clear();
    Run_ResetServices();
    // The start-up connects the error services; an error a later suite
    // raises must not post a quit for the next game through them.
    Code_Services() = savedCode_;
    Host_SetDialogProvider(nullptr);
    dialogs_.Reset();
    LeakCheckedTest::TearDown();
  }
  static int Run(std::vector<std::string> args) { return RunShell(std::move(args)); }
  TempFolder data_;
  CScriptedDialogProvider dialogs_{true};

 private:
  SCodeServices savedCode_;
  std::string maxFrames_;
  std::list<ScopedEnv> env_;
};
