// A text file of one long line (a game's saved JSON, say) is read by
// file_text_readln in one go, as quickly as by file_text_read_string.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

TEST(EndToEndLongLines, AFourMegabyteLineIsReadWholeWithoutTheGameStalling) {
  SGame g;
  g.header.gameName = "LongLines";
  g.Place(g.AddObject("obj_read",
                      {Event(kCreate, 0,
                             "f = file_text_open_read(\"long.txt\");"
                             "s = file_text_readln(f);"
                             "show_debug_message(\"line \" + string(string_length(s)) + \" \" + string_copy(s, 1, 3));"
                             "show_debug_message(\"next \" + file_text_read_string(f));"
                             "file_text_close(f);"
                             "game_end();")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  // A line grown by a fixed step took minutes here, the frame stalled all along.
  o.timeoutSeconds = 20;
  o.gameFiles = {{"long.txt", "abc" + std::string(4000000, 'x') + "\nnext line\n"}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("line 4000004 abc")) << r.Describe();
  EXPECT_TRUE(r.Printed("next next line")) << r.Describe();
}
