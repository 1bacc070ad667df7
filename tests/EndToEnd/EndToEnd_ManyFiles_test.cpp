// A folder of many thousand files is listed by file_find_first and
// file_find_next in one go: every name once, without the game stalling.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

TEST(EndToEndManyFiles, TwentyThousandFilesAreListedOnceEachWithoutTheGameStalling) {
  TempFolder data;
  const std::string folder = data / "ManyFiles/many";
  ASSERT_EQ(mkdir((data / "ManyFiles").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const int kFiles = 20000;
  for (int i = 0; i < kFiles; ++i) {
    int fd = open((folder + "/f" + std::to_string(i) + ".txt").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  SGame g;
  g.header.gameName = "ManyFiles";
  g.Place(g.AddObject("obj_list",
                      {Event(kCreate, 0,
                             "c = 0; seen = ds_map_create();"
                             "n = file_find_first(\"many/*.txt\", 0);"
                             "while (n != \"\") { c += 1; ds_map_add(seen, n, 1); n = file_find_next(); }"
                             "file_find_close();"
                             "show_debug_message(\"listed \" + string(c) + \" distinct \" + string(ds_map_size(seen)));"
                             "game_end();")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.dataFolder = data.Path();
  // Each name checked against every earlier one took over half a minute here.
  o.timeoutSeconds = 20;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("listed 20000 distinct 20000")) << r.Describe();
}
