// Fixture: a game folder, a save folder under a private XDG data folder, and
// the game folder as the current folder, as when the game starts from it.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Folders.h"
#include "support/LeakCheck.h"
#include "support/TempFolder.h"

class GameFoldersTest : public LeakCheckedTest {
 protected:
  // The console takes a plain function with no object, so the log is static. All tests share it,
  // and SetUp clears it.
  static std::string& Log() {
    static std::string log;
    return log;
  }
  static void Capture(const char* text) { Log() += text; }

  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
    oldCwd_ = buf;
    const char* xdg = getenv("XDG_DATA_HOME");
    // Tells an unset variable from an empty one, so TearDown can remove it again instead of
    // setting it to "".
    hadXdg_ = xdg != nullptr;
    if (xdg) oldXdg_ = xdg;
    game_ = root_ / "game";
    save_ = root_.Path() + "/data/Tolva";
    mkdir(game_.c_str(), 0755);
    mkdir((game_ + "/sub").c_str(), 0755);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    // The game file is named below without a folder, so the game folder must be the current one
    // first.
    ASSERT_EQ(chdir(game_.c_str()), 0);
    Platform_SetGameFilePath("game.dat");
    Platform_SetGameName("Tolva");
    Log().clear();
    Console_SetCapture(Capture);
    WorkingDirectory_Init(Platform_GetGameFilePath());
  }
  void TearDown() override {
    // Stops the capture first; the base class's TearDown runs last, after the whitelists and
    // folders are freed.
    Console_SetCapture(nullptr);
    LoadSave_FreeWhitelists();
    Platform_FreeFolders();
    if (hadXdg_) setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    // Leaves the scratch folder before root_ is destroyed.
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    LeakCheckedTest::TearDown();
  }

  TempFolder root_;
  std::string game_, save_, oldCwd_, oldXdg_;
  bool hadXdg_ = false;
};
