// A room filled with many tiles at run time (a map of 150,000 one-pixel
// tiles) is built at once, as quickly as its array can grow.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"

using namespace EndToEnd;

TEST(EndToEndManyTiles, HundredsOfThousandsOfTilesAreAddedWithoutTheGameStalling) {
  SGame g;
  g.Place(g.AddObject("obj_tiles",
                      {Event(kCreate, 0,
                             "var b, i; b = background_create_colour(4, 4, c_red);"
                             "for (i = 0; i < 150000; i += 1) tile_add(b, 0, 0, 1, 1, i mod 300, i div 300, 0);"
                             "show_debug_message(\"tiles \" + string(tile_get_count()));"
                             "game_end();")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  // Grown ten tiles at a time, the array was copied again and again: minutes here.
  o.timeoutSeconds = 30;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("tiles 150000")) << r.Describe();
}
