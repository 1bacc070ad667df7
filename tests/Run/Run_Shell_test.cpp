#include "Run/Run_Shell.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "Host/Host_Dialog.h"
#include "Option/Option_Main.h"
#include "Run/Run_Global.h"
#include "Run/Run_Services.h"
#include "Runner/Runner_Load.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "support/LeakCheck.h"
#include "support/TempFolder.h"

using namespace AssetWriter;

namespace {

int g_frames = 0;

// A game of a header and an option chunk (newer layout, two constants).
std::vector<uint8_t> TinyGame() {
  CWriter w;
  SGen8 h;
  h.gameName = "TinyGame";
  h.displayName = "Tiny";
  h.windowWidth = 320;
  h.windowHeight = 200;
  WriteGEN8(w, h);
  w.BeginChunk("OPTN");
  w.I32(-1);
  w.U32(2);
  w.U32(0x10 | 0x8000);  // show cursor, freeze when inactive
  for (int i = 3; i <= 14; ++i) w.U32(i == 5 ? 0x00FF00 : 0);
  w.U32(2);
  w.Ref(w.String("VersionMajor"));
  w.Ref(w.String("1"));
  w.Ref(w.String("VersionMinor"));
  w.Ref(w.String("4"));
  w.EndChunk();
  w.WriteSTRG();
  return w.Finish();
}

class ShellTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("TOLVA_MAX_FRAMES", "3", 1);
    // The run writes its save files (the achievement queue among them) into a private data folder.
    const char* xdg = getenv("XDG_DATA_HOME");
    hadXdg_ = xdg != nullptr;
    if (xdg) oldXdg_ = xdg;
    setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
    Host_SetDialogProvider(&dialogs_);
    Run_ResetServices();
    g_frames = 0;
    Run_Services().StartFrame = [] { ++g_frames; };
  }
  void TearDown() override {
    unsetenv("TOLVA_MAX_FRAMES");
    if (hadXdg_) setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    Run_ResetServices();
    Host_SetDialogProvider(nullptr);
    dialogs_.Reset();
    LeakCheckedTest::TearDown();
  }
  TempFolder data_;
  std::string oldXdg_;
  bool hadXdg_ = false;
  int Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    return Shell_Main(int(argv.size()), argv.data());
  }
  CScriptedDialogProvider dialogs_{true};
};

TEST_F(ShellTest, HeadlessRunOfATinyGameEndsCleanly) {
  TempFolder dir;
  ASSERT_TRUE(SaveFile(dir / "tiny game.win", TinyGame()));
  EXPECT_EQ(Run({"tolva", "-game", dir / "tiny game.win", "-inawindow"}), 0);
  EXPECT_EQ(g_frames, 3);
  EXPECT_EQ(dialogs_.ShownCount(), 0);
  EXPECT_EQ(Run_Running, 0);
  EXPECT_TRUE(g_Option_FreezeWhenInactive);
  EXPECT_EQ(g_Option_VersionMajor, 1);
  EXPECT_EQ(g_Option_VersionMinor, 4);
  EXPECT_EQ(Runner_GameData(), nullptr);  // released by the teardown
}

TEST_F(ShellTest, OptionsIniBesideTheGameIsRead) {
  TempFolder dir;
  ASSERT_TRUE(SaveFile(dir / "g.win", TinyGame()));
  TempFolder::WriteFile(dir / "options.ini", "[DEFAULT]\nOrientPortrait=0\n");
  EXPECT_EQ(Run({"tolva", "-game", dir / "g.win"}), 0);
  EXPECT_FALSE(g_Orientation.portrait);
  EXPECT_TRUE(g_Orientation.landscape);
  g_Orientation = SOrientation{true, true, true, true};
}

TEST_F(ShellTest, UnreadableGameFileIsRefused) {
  TempFolder dir;
  EXPECT_EQ(Run({"tolva", "-game", dir / "missing.win"}), 1);
  EXPECT_EQ(g_frames, 0);
  ASSERT_EQ(dialogs_.ShownCount(), 1);
  EXPECT_EQ(std::string(dialogs_.LastText()), "Unable to find game!!: " + (dir / "missing.win"));
}

TEST_F(ShellTest, DamagedGameFileRunsNoFrame) {
  TempFolder dir;
  TempFolder::WriteFile(dir / "bad.win", "FORM\x04\0\0\0abcd");
  EXPECT_EQ(Run({"tolva", "-game", dir / "bad.win"}), 0);
  EXPECT_EQ(g_frames, 0);
}

TEST_F(ShellTest, NoGameAtAllExitsWithOne) {
  EXPECT_EQ(Run({"tolva"}), 1);
  EXPECT_EQ(g_frames, 0);
}

}  // namespace
