// Games run through the real start-up name folders by relative paths or with
// '\' between folders: the profiler's dump file and a game's folders and files
// are made below the starting folder or the save folder, '\' and '/' alike.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GameFromHome.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The user's home folder is the starting folder and holds the save area.
class FoldersFromHome : public GameFromHome {
 protected:
  static constexpr const char* kGameName = "FoldersProbe";
  FoldersFromHome() : GameFromHome(kGameName, "obj_folders", 8) {}
};

// "-profiledump" given a relative path whose folders do not exist: they are
// made below the starting folder, with '\' between folders as with '/'.
TEST_F(FoldersFromHome, TheProfileDumpMakesItsRelativeFolders) {
  struct Case {
    const char* argument;
    const char* made;  // below the starting folder
  } cases[] = {
      {"sub/p.txt", "sub/p.txt"},
      {"one/two/p.txt", "one/two/p.txt"},
      {"back\\slash\\p.txt", "back/slash/p.txt"},
  };
  for (const Case& c : cases) {
    SRunOptions o = Options();
    o.args = {"-profiledump", c.argument, "0"};
    SRunResult r = RunGame(Game("frames = 0;", "frames += 1; if (frames == 4) game_end();"), o);
    ASSERT_TRUE(r.exited) << c.argument << ": " << r.Describe();
    EXPECT_EQ(r.output.find("FAILED to open file"), std::string::npos) << c.argument << ": " << r.Describe();
    std::string dump = TempFolder::ReadFile(home_ / c.made);
    EXPECT_NE(dump.find("Frame Count:"), std::string::npos) << c.argument << ": " << r.Describe();
  }
}

// A game's '\' separates folders wherever it names a file or a folder: the
// folders made, the files written into them and the lookups agree on the disk.
TEST_F(FoldersFromHome, BackslashSeparatesFoldersInEveryNameAGameGives) {
  std::string create =
      "directory_create(\"w1\\\\w2\");"
      "directory_create(\"d1/d2\\\\d3\");"
      "f = file_text_open_write(\"t1\\\\t2\\\\note.txt\"); file_text_write_string(f, \"hi\"); file_text_close(f);"
      "show_debug_message(\"slash \" + string(directory_exists(\"w1/w2\")) + string(directory_exists(\"d1/d2/d3\"))"
      "  + string(file_exists(\"t1/t2/note.txt\")));"
      "show_debug_message(\"back \" + string(directory_exists(\"w1\\\\w2\")) + string(file_exists(\"t1\\\\t2\\\\note.txt\")));";
  SRunResult r = RunGame(Game(create, ""), Options());
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("slash 111")) << r.Describe();
  EXPECT_TRUE(r.Printed("back 11")) << r.Describe();
  EXPECT_TRUE(IsFolder(Save("w1/w2")));
  EXPECT_TRUE(IsFolder(Save("d1/d2/d3")));
  EXPECT_EQ(TempFolder::ReadFile(Save("t1/t2/note.txt")), "hi");
  for (const char* odd : {"w1\\w2", "w1/w1\\w2", "d1/d2\\d3", "t1\\t2\\note.txt"})
    EXPECT_FALSE(IsFolder(Save(odd)) || !TempFolder::ReadFile(Save(odd)).empty()) << odd;
}

}  // namespace
