// Tables a game fills one entry at a time and then searches, as a running game
// sees them: a map of many thousand keys keeps the order of its full bucket
// table (find_first/next, find_last/previous, ds_map_write, json_encode) with
// deletes in between; tiles found by id answer as the draw-ordered list says
// after deletes, depth changes, layer deletes and the draw's sort; paths and
// sprites made and deleted keep their indices (a deleted index stays unused).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Support/CRC32.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/RunnerPeak.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

// Every line that starts with the prefix, without it, run together (a long
// answer is printed in pieces: a message keeps 4,096 bytes).
std::string PrintedAfter(const SRunResult& r, const std::string& prefix) {
  std::istringstream lines(r.output);
  std::string line, all;
  bool found = false;
  while (std::getline(lines, line))
    if (line.compare(0, prefix.size(), prefix) == 0) all += line.substr(prefix.size()), found = true;
  return found ? all : "(not printed)";
}

// Empty when the two texts agree; otherwise where they part, briefly.
std::string Difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  size_t from = at > 40 ? at - 40 : 0;
  return "at " + std::to_string(at) + ": got ..." + got.substr(from, 100) + " want ..." + want.substr(from, 100);
}

struct SKey {
  std::string text;
  uint32_t hash;
};

// 10,000 text keys and 3,000 real ones; every third text key deleted, every
// ninth added again (to the end of its bucket). Checks every find, then walks.
const char* kMapGame =
    "m = ds_map_create();"
    "for (i = 0; i < 10000; i += 1) ds_map_add(m, \"k\" + string(i), i);"
    "for (i = 0; i < 3000; i += 1) ds_map_add(m, 100000 + i * 7, i);"
    "for (i = 0; i < 10000; i += 3) ds_map_delete(m, \"k\" + string(i));"
    "for (i = 0; i < 10000; i += 9) ds_map_add(m, \"k\" + string(i), -i);"
    "bad = 0;"
    "for (i = 0; i < 10000; i += 1) { v = ds_map_find_value(m, \"k\" + string(i));"
    " if (i mod 9 == 0) { if (v != -i) bad += 1; } else if (i mod 3 == 0) { if (!is_undefined(v)) bad += 1; }"
    " else if (v != i) bad += 1; }"
    "for (i = 0; i < 3000; i += 1) if (ds_map_find_value(m, 100000 + i * 7) != i) bad += 1;"
    "show_debug_message(\"finds \" + string(bad) + \" \" + string(ds_map_size(m)));"
    "s = \"\"; for (k = ds_map_find_first(m); !is_undefined(k); k = ds_map_find_next(m, k)) {"
    " s += string(k) + \" \"; if (string_length(s) > 2000) { show_debug_message(\"order \" + s); s = \"\"; } }"
    "show_debug_message(\"order \" + s);"
    "s = \"\"; for (k = ds_map_find_last(m); !is_undefined(k); k = ds_map_find_previous(m, k)) {"
    " s += string(k) + \" \"; if (string_length(s) > 2000) { show_debug_message(\"reverse \" + s); s = \"\"; } }"
    "show_debug_message(\"reverse \" + s);"
    "show_debug_message(\"written \" + md5_string_utf8(ds_map_write(m)));"
    "show_debug_message(\"json \" + md5_string_utf8(json_encode(m)));"
    "game_end();";

TEST(EndToEndTablesById, AMapOfManyThousandKeysKeepsItsOrderAndText) {
  std::vector<SKey> keys;
  auto text = [](int i) {
    std::string s = "k" + std::to_string(i);
    return SKey{s, CRC32_String(s.c_str())};
  };
  for (int i = 0; i < 10000; ++i)
    if (i % 3 != 0) keys.push_back(text(i));
  for (int i = 0; i < 3000; ++i) {
    double d = 100000 + i * 7;
    keys.push_back(SKey{std::to_string(100000 + i * 7), CRC32_Bytes(&d, 8)});
  }
  for (int i = 0; i < 10000; i += 9) keys.push_back(text(i));
  // Ascending bucket of 4096, insertion order within one (a re-added key comes last).
  std::stable_sort(keys.begin(), keys.end(),
                   [](const SKey& a, const SKey& b) { return (a.hash & 4095) < (b.hash & 4095); });
  std::string order, reverse;
  for (const SKey& k : keys) order += k.text + " ";
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) reverse += k->text + " ";

  SGame g;
  g.Place(g.AddObject("o_map", {Event(kCreate, 0, kMapGame)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SRunResult r = RunOnExecutor(g, interpreter, 3);
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    EXPECT_EQ(PrintedAfter(r, "finds "), "0 " + std::to_string(keys.size())) << r.Describe();
    EXPECT_EQ(Difference(PrintedAfter(r, "order "), order), "");
    EXPECT_EQ(Difference(PrintedAfter(r, "reverse "), reverse), "");
    // The text the 4096-bucket table wrote before lookups had an index of their own.
    EXPECT_EQ(PrintedAfter(r, "written "), "75d3901fc50ff41fc123143efc3707a5");
    EXPECT_EQ(PrintedAfter(r, "json "), "0df55b2b00496129b672d002af65cc69");
  }
}

// Tile i has x = i and depth 100, 90 or 80 by i mod 3. Every fourth tile is
// deleted, four change depth, the layer at 80 goes, 500 more come at 90; each
// id's answers are checked in Create, after the draw's sort, and again after
// 100 tiles are deleted from the middle of the sorted list.
const char* kTileCreate =
    "b = background_create_colour(4, 4, c_red);"
    "for (i = 0; i < 3000; i += 1) t[i] = tile_add(b, 0, 0, 1, 1, i, 0, 100 - (i mod 3) * 10);"
    "for (i = 0; i < 3000; i += 4) tile_delete(t[i]);"
    "tile_set_depth(t[5], 50); tile_set_depth(t[6], 50); tile_set_depth(t[7], 120); tile_set_depth(t[101], 50);"
    "tile_layer_delete(80);"
    "for (i = 3000; i < 3500; i += 1) t[i] = tile_add(b, 0, 0, 1, 1, i, 0, 90);"
    "gone = -1; frame = 0; check();";
// The check, as a script: counts ids whose answers differ from the model.
const char* kTileCheck =
    "var i, bad, d, e; bad = 0;"
    "for (i = 0; i < 3500; i += 1) {"
    " d = 100 - (i mod 3) * 10; if (i >= 3000) d = 90;"
    " if (i == 5 || i == 6 || i == 101) d = 50; if (i == 7) d = 120;"
    " e = !(i < 3000 && (i mod 4 == 0 || d == 80)) && !(i >= 3000 && i < 3000 + gone);"
    " if (tile_exists(t[i]) != e) bad += 1;"
    " else if (e) { if (tile_get_x(t[i]) != i || tile_get_depth(t[i]) != d) bad += 1; } }"
    "show_debug_message(\"bad \" + string(bad) + \" of \" + string(tile_get_count()));";
const char* kTileStep =
    "frame += 1; if (frame != 2) exit;"
    "var ids, i, s; ids = tile_get_ids(); s = \"\";"
    "for (i = 0; i < array_length_1d(ids); i += 1) { s += string(tile_get_x(ids[i])) + \" \";"
    " if (string_length(s) > 2000) { show_debug_message(\"drawn \" + s); s = \"\"; } }"
    "show_debug_message(\"drawn \" + s);"
    "for (i = 3000; i < 3100; i += 1) tile_delete(t[i]);"
    "gone = 100; check(); game_end();";

TEST(EndToEndTablesById, TilesFoundByIdAnswerAsTheDrawOrderSays) {
  // The model: the tiles left in the order made, then the draw's stable sort by depth, deepest first.
  struct STileModel {
    int x;
    int depth;
  };
  std::vector<STileModel> tiles;
  for (int i = 0; i < 3500; ++i) {
    int d = i < 3000 ? 100 - (i % 3) * 10 : 90;
    if (i == 5 || i == 6 || i == 101) d = 50;
    if (i == 7) d = 120;
    if (i < 3000 && (i % 4 == 0 || d == 80)) continue;
    tiles.push_back({i, d});
  }
  std::stable_sort(tiles.begin(), tiles.end(), [](const STileModel& a, const STileModel& b) { return a.depth > b.depth; });
  std::string drawn;
  for (const STileModel& t : tiles) drawn += std::to_string(t.x) + " ";

  SGame g;
  g.scripts.push_back({"check", kTileCheck});
  g.Place(g.AddObject("o_tiles", {Event(kCreate, 0, kTileCreate), Event(kStep, 0, kTileStep)}), 0, 0);
  SRunOptions o;
  o.maxFrames = 10;
  SRunResult r = RunGame(g, o);
  std::string count = std::to_string(tiles.size());
  EXPECT_TRUE(r.Printed("bad 0 of " + count)) << r.Describe();
  EXPECT_EQ(Difference(PrintedAfter(r, "drawn "), drawn), "");
  EXPECT_TRUE(r.Printed("bad 0 of " + std::to_string(tiles.size() - 100))) << r.Describe();
}

// Frames added one at a time to a sprite made from a surface (its background
// removed, so it is precise): after each add, the box, which pixels of each
// frame collide and which are drawn; then a collision mask, and one more add
// that makes precise masks again.
const char* kFrameCreate =
    "sf = surface_create(8, 8); dr = surface_create(8, 8);"
    "p = instance_create(100, 100, o_probe);"
    "s = -1; xs[0] = 2; ys[0] = 2; xs[1] = 5; ys[1] = 5; xs[2] = 7; ys[2] = 0; xs[3] = 6; ys[3] = 2;"
    "for (f = 0; f < 5; f += 1) {"
    " surface_set_target(sf); draw_clear(c_black); draw_set_colour(c_white);"
    " if (f == 0) draw_rectangle(2, 2, 3, 3, false); if (f == 1) draw_rectangle(5, 4, 6, 6, false);"
    " if (f == 3) draw_point(7, 0); if (f == 4) draw_rectangle(6, 1, 6, 2, false);"
    " surface_reset_target();"
    " if (f == 4) sprite_collision_mask(s, false, 1, 0, 0, 0, 0, 1, 0);"
    " if (f == 0) { s = sprite_create_from_surface(sf, 0, 0, 8, 8, true, false, 0, 0); p.sprite_index = s; }"
    " else sprite_add_from_surface(s, sf, 0, 0, 8, 8, true, false);"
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

TEST(EndToEndTablesById, FramesAddedOneByOneKeepBoxMasksAndPixels) {
  SGame g;
  g.AddObject("o_probe", {});
  g.Place(g.AddObject("o_frames", {Event(kCreate, 0, kFrameCreate)}), 0, 0);
  SRunResult r = RunGame(g);
  if (r.noDisplay) GTEST_SKIP() << "no GL context could be made";
  // Each frame's four probe points (2,2) (5,5) (7,0) (6,2): collisions / white pixels drawn.
  EXPECT_TRUE(r.Printed("frames 1 box 2,2,3,3 hits 1000/1000")) << r.Describe();
  EXPECT_TRUE(r.Printed("frames 2 box 2,2,6,6 hits 1000/1000 0100/0100")) << r.Describe();
  EXPECT_TRUE(r.Printed("frames 3 box 2,2,6,6 hits 1000/1000 0100/0100 0000/0000")) << r.Describe();
  EXPECT_TRUE(r.Printed("frames 4 box 2,0,7,6 hits 1000/1000 0100/0100 0000/0000 0010/0010")) << r.Describe();
  EXPECT_TRUE(r.Printed("frames 5 box 2,0,7,6 hits 1000/1000 0100/0100 0000/0000 0010/0010 0001/0001"))
      << r.Describe();
}

// Made and deleted one after another, paths and sprites keep their numbering:
// a deleted index answers as missing and is never handed out again; a path
// given a copy by assignment exists again, without a name of its own, where
// a sprite index refuses it.
TEST(EndToEndTablesById, DeletedPathAndSpriteIndicesStayUnused) {
  const char* code =
      "p0 = path_add(); path_add_point(p0, 3, 4, 100);"
      "for (i = 0; i < 300; i += 1) { p = path_add(); path_add_point(p, i, i, 100); path_delete(p); }"
      "p1 = path_add();"
      "show_debug_message(\"paths \" + string(p1 - p0) + \" \" + string(path_exists(p0 + 1)) + \" \""
      " + path_get_name(p1) + \" \" + path_get_name(p0 + 7) + \" \" + string(path_get_number(p0)));"
      "path_assign(p0 + 3, p0);"
      "show_debug_message(\"assigned \" + string(path_exists(p0 + 3)) + \" [\" + path_get_name(p0 + 3) + \"] \""
      " + string(path_get_point_x(p0 + 3, 0)) + \" \" + string(path_add() - p1));"
      "sf = surface_create(2, 2); surface_set_target(sf); draw_clear(c_red); surface_reset_target();"
      "s0 = sprite_create_from_surface(sf, 0, 0, 2, 2, false, false, 0, 0);"
      "for (i = 0; i < 300; i += 1) { s = sprite_create_from_surface(sf, 0, 0, 1, 1, false, false, 0, 0);"
      " sprite_delete(s); }"
      "s1 = sprite_duplicate(s0);"
      "show_debug_message(\"sprites \" + string(s1 - s0) + \" \" + string(sprite_exists(s0 + 1)) + \" \""
      " + sprite_get_name(s1) + \" \" + sprite_get_name(s0 + 9) + \" \" + string(sprite_get_width(s1)));"
      "sprite_assign(s0 + 4, s0);"
      "show_debug_message(\"sprite assigned \" + string(sprite_exists(s0 + 4)) + \" \" + sprite_get_name(s0 + 4)"
      " + \" \" + string(sprite_get_width(s0 + 4)) + \" \" + string(sprite_create_from_surface(sf, 0, 0,"
      " 1, 1, false, false, 0, 0) - s1));"
      "game_end();";
  SGame g;
  g.Place(g.AddObject("o_churn", {Event(kCreate, 0, code)}), 0, 0);
  SRunOptions o;
  o.maxFrames = 10;
  SRunResult r = RunGame(g, o);
  EXPECT_TRUE(r.Printed("paths 301 0 __newpath301 <undefined> 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("assigned 1 [] 3 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("sprites 301 0 __newsprite301 <undefined> 2")) << r.Describe();
  EXPECT_TRUE(r.Printed("sprite assigned 0 <undefined> -1 1")) << r.Describe();
}

// Making and deleting paths and sprites (20 of each a round) for 16 times as
// long peaks no higher: each index made cost two pointers in each table
// before (150,000 more of each some 5 MiB more); now a table's pages go once
// their indices are all deleted.
TEST(EndToEndTablesById, MakingAndDeletingPathsAndSpritesKeepsMemoryFlat) {
  auto game = [](int rounds) {
    SGame g;
    g.Place(g.AddObject("o_churn", {Event(kCreate, 0,
                                           "sf = surface_create(1, 1);"
                                           "repeat (" + std::to_string(rounds) + ") repeat (20) {"
                                           " p = path_add(); path_add_point(p, 1, 2, 100); path_delete(p);"
                                           " s = sprite_create_from_surface(sf, 0, 0, 1, 1, false, false, 0, 0);"
                                           " sprite_delete(s); }"
                                           "show_debug_message(\"made \" + string(p) + \" \" + string(s)"
                                           " + \" \" + string(path_exists(p) + sprite_exists(s))); game_end();")}),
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
  EXPECT_LT(longPeak - shortPeak, 1536) << "KiB more for 150,000 more paths and sprites made and deleted";
}

// Tiles deleted the first made first, a dozen a step, with reads between the
// deletes (tile_exists, tile_get_count, tile_get_id of position 0), tiles
// added among them, then the ids in array order, tile_layer_find and a read
// of the next to go; the checker draws last and reads back each cell's top
// tile (two tiles a cell, so ties of depth show which is drawn last).
const char* kFirstGoneCreate =
    "depth = -1000;"
    "br = background_create_colour(8, 8, c_red); bg = background_create_colour(8, 8, c_lime);"
    "bb = background_create_colour(8, 8, c_blue);"
    "for (i = 0; i < 120; i += 1) { c = i mod 60; b = br; if (i >= 60) b = bg;"
    " t[i] = tile_add(b, 0, 0, 8, 8, (c mod 20) * 10, (c div 20) * 10, 10 + (i mod 3) * 10); }"
    "t0 = t[0]; gone = 0; added = 0; s = 0;";
const char* kFirstGoneStep =
    "s += 1; if (s > 10) { game_end(); exit; }"
    "var j, line, ids, f, k, c; line = \"step \" + string(s);"
    "for (j = 0; j < 12; j += 1) {"
    " tile_delete(t[gone]); line += \" \" + string(tile_exists(t[gone])) + \"/\" + string(tile_get_count());"
    " gone += 1; k = tile_get_id(0); if (k >= 0) k -= t0; line += \"/\" + string(k);"
    " if (j mod 4 == 3) { c = (added * 7) mod 60;"
    "  t[120 + added] = tile_add(bb, 0, 0, 8, 8, (c mod 20) * 10, (c div 20) * 10, 20); added += 1; } }"
    "ids = tile_get_ids(); line += \" ids\";"
    "for (j = 0; j < array_length_1d(ids); j += 1) line += \" \" + string(ids[j] - t0);"
    "f = tile_layer_find(20, 4, 4); if (f >= 0) f -= t0; line += \" find \" + string(f);"
    "if (tile_exists(t[gone])) line += \" x \" + string(tile_get_x(t[gone]));"
    "show_debug_message(line);";
const char* kFirstGoneDraw =
    "var c, line, p; line = \"draw \" + string(s) + \" \";"
    "for (c = 0; c < 60; c += 1) { p = draw_getpixel((c mod 20) * 10 + 4, (c div 20) * 10 + 4);"
    " if (p == c_red) line += \"R\"; else if (p == c_lime) line += \"G\"; else if (p == c_blue) line += \"B\";"
    " else line += \".\"; }"
    "show_debug_message(line);";

// The expected lines of one run, from a model of the tile array.
void CheckFirstGone(const SRunResult& r) {
  // The model: the array in order, sorted (stably, deepest first) at each draw.
  struct STileModel {
    int rel, cell, depth;
    char colour;
  };
  std::vector<STileModel> tiles;
  for (int i = 0; i < 120; ++i) tiles.push_back({i, i % 60, 10 + (i % 3) * 10, i < 60 ? 'R' : 'G'});
  auto draw = [&tiles]() {
    std::stable_sort(tiles.begin(), tiles.end(), [](const STileModel& a, const STileModel& b) { return a.depth > b.depth; });
    std::string cells;
    for (int c = 0; c < 60; ++c) {
      char top = '.';
      for (const STileModel& t : tiles)
        if (t.cell == c) top = t.colour;
      cells += top;
    }
    return cells;
  };
  if (r.output.find("draw 0 ") != std::string::npos) draw();
  int gone = 0, added = 0;
  for (int s = 1; s <= 10; ++s) {
    std::string line = "step " + std::to_string(s);
    for (int j = 0; j < 12; ++j) {
      tiles.erase(std::find_if(tiles.begin(), tiles.end(), [gone](const STileModel& t) { return t.rel == gone; }));
      ++gone;
      line += " 0/" + std::to_string(tiles.size()) + "/" + std::to_string(tiles.empty() ? -1 : tiles[0].rel);
      if (j % 4 == 3) {
        tiles.push_back({120 + added, (added * 7) % 60, 20, 'B'});
        ++added;
      }
    }
    line += " ids";
    for (const STileModel& t : tiles) line += " " + std::to_string(t.rel);
    int found = -1;
    for (const STileModel& t : tiles)
      if (found < 0 && t.depth == 20 && t.cell == 0) found = t.rel;
    line += " find " + std::to_string(found);
    for (const STileModel& t : tiles)
      if (t.rel == gone) line += " x " + std::to_string((t.cell % 20) * 10);
    EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
    std::string drawn = "draw " + std::to_string(s) + " " + draw();
    EXPECT_TRUE(r.Printed(drawn)) << drawn << "\n" << r.Describe();
  }
}

TEST(EndToEndTablesById, TilesDeletedFirstMadeFirstAnswerAndDrawAsBefore) {
  SGame g;
  g.Place(g.AddObject("o_tiles", {Event(kCreate, 0, kFirstGoneCreate), Event(kStep, 0, kFirstGoneStep),
                                  Event(kDraw, 0, kFirstGoneDraw)}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunOptions o;
    o.maxFrames = 30;
    if (interpreter) o.args.push_back("-oldexec");
    SRunResult r = RunGame(g, o);
    if (r.noDisplay) GTEST_SKIP() << "no GL context could be made";
    CheckFirstGone(r);
  }
}

}  // namespace
