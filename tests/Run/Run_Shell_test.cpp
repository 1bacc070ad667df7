#include "Run/Run_Shell.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <string>
#include <vector>

#include "Host/Host_Dialog.h"
#include "Option/Option_Main.h"
#include "Run/Run_Folders.h"
#include "Run/Run_Global.h"
#include "Run/Run_Services.h"
#include "Window/Window_Main.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Load.h"
#include "Runner/Runner_Parameters.h"
#include "Runner/Runner_Main.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "support/OpenALChild.h"
#include "support/ShellRun.h"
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
  h.roomOrder = {0};  // a game starts in a room: one without is refused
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
  WriteROOM(w, std::vector<SRoomEntry>(1));
  w.WriteSTRG();
  return w.Finish();
}

class ShellTest : public ShellRunTest {
 protected:
  ShellTest() : ShellRunTest(3) {}
  void SetUp() override {
    ShellRunTest::SetUp();
    g_frames = 0;
    Run_Services().StartFrame = [] { ++g_frames; };
  }
};

TEST_F(ShellTest, HeadlessRunOfATinyGameEndsCleanly) {
  TempFolder dir;
  ASSERT_TRUE(SaveFile(dir / "tiny game.dat", TinyGame()));
  EXPECT_EQ(Run({"tolva", "-game", dir / "tiny game.dat", "-inawindow"}), 0);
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
  ASSERT_TRUE(SaveFile(dir / "g.dat", TinyGame()));
  TempFolder::WriteFile(dir / "options.ini", "[DEFAULT]\nOrientPortrait=0\n");
  EXPECT_EQ(Run({"tolva", "-game", dir / "g.dat"}), 0);
  EXPECT_FALSE(g_Orientation.portrait);
  EXPECT_TRUE(g_Orientation.landscape);
  g_Orientation = SOrientation{true, true, true, true};
}

TEST_F(ShellTest, UnreadableGameFileIsRefused) {
  TempFolder dir;
  EXPECT_EQ(Run({"tolva", "-game", dir / "missing.dat"}), 1);
  EXPECT_EQ(g_frames, 0);
  ASSERT_EQ(dialogs_.ShownCount(), 1);
  EXPECT_EQ(std::string(dialogs_.LastText()), "Unable to find game!!: " + (dir / "missing.dat"));
}

TEST_F(ShellTest, DamagedGameFileRunsNoFrameAndExitsWithOne) {
  TempFolder dir;
  TempFolder::WriteFile(dir / "bad.dat", std::string("FORM\x04\0\0\0abcd", 12));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"tolva", "-game", dir / "bad.dat"}), 1);
  std::string err = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_frames, 0);
  EXPECT_NE(err.find("is not a game this engine can run"), std::string::npos) << err;
}

TEST_F(ShellTest, NoGameAtAllAsksForOneAndExitsWithOneWhenNoneIsPicked) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"tolva"}), 1);
  std::string err = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_frames, 0);
  EXPECT_EQ(dialogs_.DialogsOpened(), 1);
  EXPECT_EQ(dialogs_.LastForm(), HOST_FORM_OPEN_FILE);
  EXPECT_NE(err.find("No game to run"), std::string::npos) << err;
}

TEST_F(ShellTest, TheGamePickedInTheOpenFileDialogRuns) {
  TempFolder dir;
  ASSERT_TRUE(SaveFile(dir / "picked.dat", TinyGame()));
  dialogs_.QueueDialogAnswer(true, (dir / "picked.dat").c_str());
  EXPECT_EQ(Run({"tolva"}), 0);
  EXPECT_EQ(g_frames, 3);
}

TEST_F(ShellTest, CommandLineIsCutAt8191Characters) {
  TempFolder dir;
  ASSERT_TRUE(SaveFile(dir / "g.dat", TinyGame()));
  EXPECT_EQ(Run({"tolva", "-game", dir / "g.dat", std::string(9000, 'x')}), 0);
  const char* line = Runner_CommandLineBuffer();
  ASSERT_EQ(strlen(line), 8191u);
  EXPECT_EQ(line[8190], 'x');
}

// A game started with -exit hands control back: a second pass runs the other game.
// (in a child: the second pass has only the exit game's own arguments, so it opens OpenAL)
TEST_F(ShellTest, ExitGameRunsInASecondPass) {
  TempFolder dir;
  ASSERT_TRUE(SaveFile(dir / "a.dat", TinyGame()));
  ASSERT_TRUE(SaveFile(dir / "b.dat", TinyGame()));
  RunInOpenALChild([&] {
    EXPECT_EQ(Run({"tolva", "-game", dir / "a.dat", "-exit", dir / "b.dat"}), 0);
    EXPECT_EQ(g_frames, 6);
    EXPECT_FALSE(Platform_FirstRun());
    EXPECT_EQ(std::string(Runner_CommandLineBuffer()), "-game \"" + (dir / "b.dat") + "\"");
  });
}

// A quit posted during a frame ends the loop after that frame.
TEST_F(ShellTest, QuitArrivingMidFrameEndsTheLoopAfterThatFrame) {
  TempFolder dir;
  ASSERT_TRUE(SaveFile(dir / "g.dat", TinyGame()));
  Run_Services().StartFrame = [] {
    if (++g_frames == 2) Platform_PostQuit();
  };
  EXPECT_EQ(Run({"tolva", "-game", dir / "g.dat"}), 0);
  EXPECT_EQ(g_frames, 2);
}

// Files named with '@' are sorted into folders; hidden and odd names stay.
TEST_F(ShellTest, AtFilesMoveIntoFolders) {
  TempFolder dir;
  for (const char* name : {"a@b.txt", "x@y@z.txt", ".h@idden", "@lead", "p@..", "taken@f"})
    TempFolder::WriteFile(dir / name, name);
  ASSERT_EQ(mkdir((dir / "taken").c_str(), 0755), 0);
  TempFolder::WriteFile(dir / "taken/f", "kept");
  Platform_MoveAtFiles(dir.Path().c_str());
  struct Case {
    const char* path;
    const char* content;  // null: absent
  } cases[] = {
      {"a/b.txt", "a@b.txt"}, {"a@b.txt", nullptr},    {"x/y/z.txt", "x@y@z.txt"}, {".h@idden", ".h@idden"},
      {"@lead", "@lead"},     {"p@..", "p@.."},         {"taken/f", "kept"},         {"taken@f", "taken@f"},
  };
  for (const Case& c : cases) {
    struct stat st;
    bool exists = stat((dir / c.path).c_str(), &st) == 0;
    EXPECT_EQ(exists, c.content != nullptr) << c.path;
    if (c.content && exists) {
      EXPECT_EQ(TempFolder::ReadFile(dir / c.path), c.content) << c.path;
    }
  }
}

// Started from another folder (the home folder, say), a game rearranges only
// its own folder: the user's "me@example.com.txt" where it was started stays.
TEST_F(ShellTest, AtFilesMoveOnlyInTheGamesFolder) {
  TempFolder game, home;
  ASSERT_TRUE(SaveFile(game / "g.dat", TinyGame()));
  TempFolder::WriteFile(game / "lvl@one.txt", "1");
  TempFolder::WriteFile(home / "me@example.com.txt", "mail");
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(home.Path().c_str()), 0);
  Run_Services().StartFrame = [] { Platform_PostQuit(); };
  EXPECT_EQ(Run({"runner", "-game", game / "g.dat"}), 0);
  EXPECT_EQ(chdir(old), 0);
  free(old);
  EXPECT_EQ(TempFolder::ReadFile(home / "me@example.com.txt"), "mail");
  struct stat st;
  EXPECT_NE(stat((home / "me").c_str(), &st), 0);
  EXPECT_EQ(TempFolder::ReadFile(game / "lvl/one.txt"), "1");
}

}  // namespace

namespace {

// player_run's save folder stands for the started game's own, across the runs that follow.
TEST_F(ShellTest, PlayerRunSaveFolderIsKeptForTheStartedGame) {
  Runner_RequestRelaunch("/games/next.dat", nullptr, "/saves/slot1");
  Runner_Relaunch();
  EXPECT_TRUE(Runner_RestartFlag());
  EXPECT_STREQ(Runner_CommandLineBuffer(), "-game \"/games/next.dat\"");
  Platform_FreeFolders();
  Platform_SetGameName("NextGame");
  EXPECT_STREQ(Platform_GetSaveFolder(), "/saves/slot1/");
  Platform_SetSaveFolderOverride(nullptr);
  EXPECT_STRNE(Platform_GetSaveFolder(), "/saves/slot1/");
  Runner_ClearRestartFlag();
  Platform_FreeFolders();
}

// A game name cannot smuggle options into the relaunch line: a quote would end
// its word there, so such a name (or one too long for a word) is refused.
TEST_F(ShellTest, RelaunchNamesCannotAddOptions) {
  const std::string longName(5000, 'a');
  struct Case {
    const char* what;
    std::string target, exitText;
  } cases[] = {
      {"a quote in the target", "/s/x\" -debug \"tok", ""},
      {"a quote in the exit game", "/s/next", "/g/a\" -output \"/tmp/o"},
      {"a name longer than a word", "/s/" + longName, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Runner_RequestRelaunch(c.target.c_str(), c.exitText.empty() ? nullptr : c.exitText.c_str(), "/s"));
    EXPECT_FALSE(Runner_RelaunchRequested());
    Runner_Relaunch();
    EXPECT_FALSE(Runner_RestartFlag());
  }
  // Blanks and shell characters travel inside one word.
  ASSERT_TRUE(Runner_RequestRelaunch("/s/a b;$(x)&", "/g/it's", "/s"));
  Runner_Relaunch();
  ASSERT_TRUE(Runner_RestartFlag());
  Runner_ParseCommandLine(Runner_CommandLineBuffer());
  EXPECT_STREQ(g_Startup.gameFile, "/s/a b;$(x)&");
  EXPECT_STREQ(g_Startup.exitGame, "/g/it's");
  EXPECT_EQ(g_Startup.debugLink, 0);
  Runner_ClearRestartFlag();
  Runner_ReturnFlag = 0;
  Platform_SetSaveFolderOverride(nullptr);
  Platform_FreeFolders();
  Runner_FreeOptions();
  Parameters_Clear();
}

}  // namespace
