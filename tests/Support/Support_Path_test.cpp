/*
 * Checks the path helpers on fixed strings: making a full, folded path from a name and a folder,
 * finding what follows a folder in a path, and joining or copying into a buffer of fixed size.
 * Path_MakeFull gives an allocated string that the caller frees, Path_After gives null when the
 * folder does not match, and the other two answer with a bool.
 */
#include "Files/Support/Support_Path.h"

#include <string>

#include "Platform/MemoryManager.h"
#include "support/LeakCheck.h"

namespace {

class SupportPathTest : public LeakCheckedTest {};

TEST_F(SupportPathTest, MakeFullFoldsSegments) {
  // Extra ".." segments stop at the root, a rooted name ignores the folder, and a trailing
  // separator is kept.
  struct Case {
    const char* name;
    const char* folder;
    const char* want;
  } cases[] = {
      {"f.txt", "/g", "/g/f.txt"},
      {"sub/f.txt", "/g/", "/g/sub/f.txt"},
      {"./a//b/./c", "/g", "/g/a/b/c"},
      {"../x", "/g/h", "/g/x"},
      {"../../../../etc/passwd", "/g/h", "/etc/passwd"},
      {"/abs/../y", "/g", "/y"},
      {"dir/", "/g", "/g/dir/"},
      {"", "/g", "/g"},
      {"..", "/", "/"},
      // A game's '\\' separates folders in its name; the folder is the system's own.
      {"w1\\w2\\f.txt", "/g", "/g/w1/w2/f.txt"},
      {"a\\..\\b\\", "/g", "/g/b/"},
      {"\\abs\\y", "/g", "/abs/y"},
      {"f.txt", "/odd\\folder", "/odd\\folder/f.txt"},
  };
  for (const Case& c : cases) {
    char* full = Path_MakeFull(c.name, c.folder);
    EXPECT_STREQ(full, c.want) << c.name;
    MEM_FREE(full);
  }
  EXPECT_EQ(Path_MakeFull(nullptr, "/g"), nullptr);
}

TEST_F(SupportPathTest, AfterStopsAtSeparator) {
  EXPECT_STREQ(Path_After("/a/game/x", "/a/game"), "x");
  EXPECT_STREQ(Path_After("/a/game/x", "/a/game/"), "x");
  EXPECT_STREQ(Path_After("/a/game", "/a/game/"), "");
  // "/a/game" is a prefix of the text "/a/game2", but the match must end at a separator.
  EXPECT_EQ(Path_After("/a/game2/x", "/a/game"), nullptr);
  EXPECT_EQ(Path_After("/a/game2/x", "/a/game/"), nullptr);
  EXPECT_EQ(Path_After("/A/Game/x", "/a/game"), nullptr);
  EXPECT_STREQ(Path_After("/A/Game/x", "/a/game", true), "x");
  EXPECT_STREQ(Path_After("/x/y", "/"), "x/y");
  EXPECT_EQ(Path_After("/x", ""), nullptr);
}

TEST_F(SupportPathTest, JoinAndCopyRefuseWhatDoesNotFit) {
  char out[12];
  EXPECT_TRUE(Path_Join(out, sizeof(out), "/g/", "a/b"));
  EXPECT_STREQ(out, "/g/a/b");
  EXPECT_FALSE(Path_Join(out, sizeof(out), "/game", "long.name"));
  EXPECT_STREQ(out, "");
  // Eleven characters and the terminator just fill the 12 bytes. One more is refused, and the
  // buffer is emptied instead of holding a cut path.
  EXPECT_TRUE(Path_Copy(out, sizeof(out), "12345678901"));
  EXPECT_FALSE(Path_Copy(out, sizeof(out), "123456789012"));
  EXPECT_STREQ(out, "");
}

}  // namespace
