// Assets a game makes one at a time: sprites merged frame after frame answer
// as before (frames, box, precise collision, pixels drawn); backgrounds and
// fonts made and deleted keep their indices (a deleted index stays unused)
// and hold no memory for the indices they no longer use.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/RunnerPeak.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

// Single frames made from a surface (background removed, so precise) merged
// one by one into the first: a 2-frame sprite, a larger sprite (scaled to
// the first's size), a collision mask (the next merge rebuilds everything), then
// the sprite merged with itself. After each merge: frame count, box, and for
// each frame which of four points collide / are drawn white.
const char* kMergeCreate =
    "sf = surface_create(12, 12); dr = surface_create(8, 8);"
    "p = instance_create(100, 100, o_probe);"
    "xs[0] = 2; ys[0] = 2; xs[1] = 5; ys[1] = 5; xs[2] = 7; ys[2] = 0; xs[3] = 6; ys[3] = 2;"
    "for (f = 0; f < 6; f += 1) {"
    " surface_set_target(sf); draw_clear(c_black); draw_set_colour(c_white);"
    " if (f == 0) draw_rectangle(2, 2, 3, 3, false); if (f == 1) draw_rectangle(5, 4, 6, 6, false);"
    " if (f == 2) draw_point(7, 0); if (f == 3) { draw_rectangle(6, 1, 6, 2, false); draw_point(10, 10); }"
    " if (f == 5) draw_point(5, 5);"
    " surface_reset_target();"
    " if (f == 0) { s = sprite_create_from_surface(sf, 0, 0, 8, 8, true, false, 0, 0); p.sprite_index = s; }"
    " else if (f == 2) { o = sprite_create_from_surface(sf, 0, 0, 8, 8, true, false, 0, 0);"
    "  sprite_add_from_surface(o, sf, 0, 0, 8, 8, true, false); sprite_merge(s, o); }"
    " else if (f == 3) { o = sprite_create_from_surface(sf, 0, 0, 12, 12, true, false, 0, 0); sprite_merge(s, o); }"
    " else if (f == 4) sprite_merge(s, s);"
    " else { if (f == 5) sprite_collision_mask(s, false, 1, 0, 0, 0, 0, 1, 0);"
    "  o = sprite_create_from_surface(sf, 0, 0, 8, 8, true, false, 0, 0); sprite_merge(s, o); }"
    " t = \"frames \" + string(sprite_get_number(s)) + \" box \" + string(sprite_get_bbox_left(s)) + \",\""
    "  + string(sprite_get_bbox_top(s)) + \",\" + string(sprite_get_bbox_right(s)) + \",\""
    "  + string(sprite_get_bbox_bottom(s)) + \" hits\";"
    " for (k = 0; k < sprite_get_number(s); k += 1) {"
    "  p.image_index = k; t += \" \";"
    "  for (j = 0; j < 4; j += 1) t += string(position_meeting(100 + xs[j], 100 + ys[j], o_probe));"
    "  surface_set_target(dr); draw_clear_alpha(c_black, 0); draw_sprite(s, k, 0, 0); surface_reset_target();"
    "  t += \"/\"; for (j = 0; j < 4; j += 1) t += string(surface_getpixel(dr, xs[j], ys[j]) == c_white); }"
    " show_debug_message(t); }"
    "game_end();";

TEST(EndToEndAssetChurn, MergedFramesKeepBoxMasksAndPixels) {
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SGame g;
    g.AddObject("o_probe", {});
    g.Place(g.AddObject("o_merge", {Event(kCreate, 0, kMergeCreate)}), 0, 0);
    SRunOptions o;
    if (interpreter) o.args.push_back("-oldexec");
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no GL context could be made";
    // Points (2,2) (5,5) (7,0) (6,2): collisions / white pixels drawn.
    EXPECT_TRUE(r.Printed("frames 1 box 2,2,3,3 hits 1000/1000")) << r.Describe();
    EXPECT_TRUE(r.Printed("frames 2 box 2,2,6,6 hits 1000/1000 0100/0100")) << r.Describe();
    EXPECT_TRUE(r.Printed("frames 4 box 2,0,7,6 hits 1000/1000 0100/0100 0010/0010 0010/0010")) << r.Describe();
    // The larger frame is scaled to 8x8: its point at (10,10) widens the box,
    // its line at (6,1..2) moves off the probes.
    EXPECT_TRUE(r.Printed("frames 5 box 2,0,7,7 hits 1000/1000 0100/0100 0010/0010 0010/0010 0000/0000"))
        << r.Describe();
    const std::string five = "1000/1000 0100/0100 0010/0010 0010/0010 0000/0000";
    EXPECT_TRUE(r.Printed("frames 10 box 2,0,7,7 hits " + five + " " + five)) << r.Describe();
    EXPECT_TRUE(r.Printed("frames 11 box 2,0,7,7 hits " + five + " " + five + " 0100/0100")) << r.Describe();
  }
}

// Made and deleted one after another (past a page of 1,024 indices),
// backgrounds and fonts keep their numbering: a deleted index answers as
// missing and is never handed out again; an add that fails gives its index to
// the next; a background assigned into a deleted index fills it again,
// nameless, where a font replace refuses a deleted index.
TEST(EndToEndAssetChurn, DeletedBackgroundAndFontIndicesStayUnused) {
  const char* code =
      "b0 = background_create_colour(4, 4, c_red);"
      "for (i = 0; i < 2100; i += 1) background_delete(background_create_colour(2, 2, c_blue));"
      "b1 = background_create_colour(4, 4, c_red);"
      "show_debug_message(\"backgrounds \" + string(b1 - b0) + \" \" + string(background_exists(b0))"
      " + string(background_exists(b0 + 1)) + string(background_exists(b0 + 1500)) + \" \""
      " + background_get_name(b1) + \" \" + background_get_name(b0 + 7) + \" \" + string(background_get_width(b0)));"
      "f = file_text_open_write(\"bad.png\"); file_text_write_string(f, \"not an image\"); file_text_close(f);"
      "show_debug_message(\"bad \" + string(background_add(\"bad.png\", false, false))"
      " + \" \" + string(background_create_colour(2, 2, c_blue) - b1));"
      "background_assign(b0 + 1500, b0);"
      "show_debug_message(\"assigned \" + string(background_exists(b0 + 1500)) + \" [\""
      " + background_get_name(b0 + 1500) + \"] \" + string(background_get_width(b0 + 1500)));"
      "sf = surface_create(4, 4); spr = sprite_create_from_surface(sf, 0, 0, 4, 4, false, false, 0, 0);"
      "f0 = font_add_sprite(spr, 65, false, 0);"
      "for (i = 0; i < 2100; i += 1) font_delete(font_add_sprite(spr, 65, false, 0));"
      "f1 = font_add_sprite(spr, 65, false, 0);"
      "show_debug_message(\"fonts \" + string(f1 - f0) + \" \" + string(font_exists(f0))"
      " + string(font_exists(f0 + 1)) + string(font_exists(f0 + 1500)) + \" \" + font_get_name(f1) + \" \""
      " + font_get_name(f0 + 7) + \" \" + string(font_delete(f0 + 7)));"
      "font_replace_sprite(f0 + 1500, spr, 65, false, 0);"
      "show_debug_message(\"replaced \" + string(font_exists(f0 + 1500)) + \" [\" + font_get_name(f0 + 1500)"
      " + \"] \" + string(font_add_sprite(spr, 65, false, 0) - f1));"
      "game_end();";
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SGame g;
    g.Place(g.AddObject("o_tables", {Event(kCreate, 0, code)}), 0, 0);
    SRunResult r = RunOnExecutor(g, interpreter);
    EXPECT_TRUE(r.Printed("backgrounds 2101 100 __newbackground2101 <undefined> 4")) << r.Describe();
    EXPECT_TRUE(r.Printed("bad -1 1")) << r.Describe();
    EXPECT_TRUE(r.Printed("assigned 1 [] 4")) << r.Describe();  // nameless, as a path is
    EXPECT_TRUE(r.Printed("fonts 2101 100 __newfont2101 <undefined> 0")) << r.Describe();
    EXPECT_TRUE(r.Printed("replaced 0 [<undefined>] 1")) << r.Describe();
  }
}

// Making and deleting backgrounds and fonts (20 of each a round) for 16 times
// as long peaks no higher: each index ever made kept two pointers in each
// table (150,000 more of each some 4.6 MiB more).
TEST(EndToEndAssetChurn, MakingAndDeletingBackgroundsAndFontsKeepsMemoryFlat) {
  auto game = [](int rounds) {
    SGame g;
    g.Place(g.AddObject("o_churn", {Event(kCreate, 0,
                                           "sf = surface_create(1, 1);"
                                           "spr = sprite_create_from_surface(sf, 0, 0, 1, 1, false, false, 0, 0);"
                                           "repeat (" + std::to_string(rounds) + ") repeat (20) {"
                                           " b = background_create_colour(2, 2, c_red); background_delete(b);"
                                           " f = font_add_sprite(spr, 65, false, 0); font_delete(f); }"
                                           "show_debug_message(\"made \" + string(b) + \" \" + string(f)"
                                           " + \" \" + string(background_exists(b) + font_exists(f))); game_end();")}),
            0, 0);
    return g;
  };
  TempFolder dir;
  std::string shortOut, longOut;
  long shortPeak = PeakOfRunner(game(500), dir, "short", &shortOut);
  long longPeak = PeakOfRunner(game(8000), dir, "long", &longOut);
  ASSERT_GT(shortPeak, 0) << shortOut;
  ASSERT_GT(longPeak, 0) << longOut;
  EXPECT_NE(shortOut.find("made 9999 9999 0"), std::string::npos) << shortOut;
  EXPECT_NE(longOut.find("made 159999 159999 0"), std::string::npos) << longOut;
  EXPECT_LT(longPeak - shortPeak, 1536) << "KiB more for 150,000 more backgrounds and fonts made and deleted";
}

}  // namespace
