// Tables a game fills one entry at a time (instance ids, a made room's
// entries, slot tables) keep every entry, its id and its order however many
// there are; and the numbers a room entry or tile id carries pass through
// whole. The speed of the fills is measured by bench/growth.cpp.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// One game whose Create event prints its lines, on both executors.
void ExpectPrinted(const SGame& g, const std::vector<std::string>& lines) {
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 4);
    EXPECT_EQ(r.signal, 0) << r.Describe();
    for (const std::string& line : lines) EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
  }
}

SGame OneCreate(const std::string& code) {
  SGame g;
  g.AddObject("o_thing", {});
  g.Place(g.AddObject("o_run", {Event(kCreate, 0, code)}), 0, 0);
  return g;
}

}  // namespace

// Far more instances than the id table's first buckets: each is found by its
// id (id.x and with), the last one too, before and after half are destroyed.
TEST(EndToEndGrowth, EveryInstanceOfManyIsFoundByItsId) {
  ExpectPrinted(OneCreate("var n, i, first, last, o, bad, k; n = 6000; bad = 0;"
                          "first = instance_create(0, 0, o_thing);"
                          "for (i = 1; i < n; i += 1) { last = instance_create(i, 0, o_thing); if (last != first + i) bad += 1; }"
                          "for (i = 0; i < n; i += 1) { o = first + i; if (o.x != i) bad += 1;"
                          "  k = -1; with (o) k = x; if (k != i) bad += 1; }"
                          "for (i = 0; i < n; i += 2) with (first + i) instance_destroy();"
                          "for (i = 1; i < n; i += 2) { o = first + i; if (!instance_exists(o) || o.x != i) bad += 1;"
                          "  if (instance_exists(o - 1)) bad += 1; }"
                          "show_debug_message(\"ids \" + string(bad) + \" \" + string(instance_number(o_thing)) + \" \""
                          "  + string(last.x) + \" \" + string(last - first));"),
                {"ids 0 3000 5999 5999"});
}

// A room made at run time gets thousands of tiles and instances: in the room
// every one is there, with its id, position and place in the order.
TEST(EndToEndGrowth, ThousandsOfEntriesAddedToAMadeRoomAreAllThere) {
  SGame g;
  int32_t thing = g.AddObject("o_thing", {});
  (void)thing;
  int32_t check = g.AddObject(
      "o_check", {Event(kCreate, 0,
                        "var i, bad, t, o; bad = 0;"
                        "for (i = 0; i < global.n; i += 1) { t = global.firstTile + i;"
                        "  if (tile_get_x(t) != i || tile_get_depth(t) != 5 - (i mod 3)) bad += 1; }"
                        "o = global.firstInst; for (i = 0; i < global.n; i += 1) { if (!instance_exists(o + i) || (o + i).x != i) bad += 1; }"
                        "show_debug_message(\"room \" + string(bad) + \" \" + string(tile_get_count()) + \" \""
                        "  + string(instance_number(o_thing)) + \" \" + string(tile_get_x(global.lastTile)) + \" \""
                        "  + string(global.lastInst.x) + \" \" + string(global.lastInst - global.firstInst));")});
  (void)check;
  g.Place(g.AddObject("o_make", {Event(kCreate, 0,
                                       "var r, b, i; r = room_add(); b = background_create_colour(4, 4, c_red);"
                                       "global.n = 5000;"
                                       "for (i = 0; i < global.n; i += 1) {"
                                       "  global.lastTile = room_tile_add(r, b, 0, 0, 1, 1, i, 0, 5 - (i mod 3));"
                                       "  if (i == 0) global.firstTile = global.lastTile;"
                                       "  global.lastInst = room_instance_add(r, i, 0, o_thing);"
                                       "  if (i == 0) global.firstInst = global.lastInst; }"
                                       "room_instance_add(r, 0, 0, o_check); room_goto(r);")}),
          0, 0);
  ExpectPrinted(g, {"room 0 5000 5000 4999 4999 4999"});
}

// Slot tables hand out the lowest free slot first, and keep doing so past
// thousands of slots.
TEST(EndToEndGrowth, SlotTablesReuseTheLowestFreeSlotFirst) {
  // Name, create call, destroy call up to its id argument.
  const std::string kinds[][3] = {{"part_system", "part_system_create()", "part_system_destroy("},
                                  {"part_type", "part_type_create()", "part_type_destroy("},
                                  {"part_emitter", "part_emitter_create(ps)", "part_emitter_destroy(ps, "},
                                  {"emitter", "audio_emitter_create()", "audio_emitter_free("},
                                  {"buffer", "buffer_create(1, buffer_fixed, 1)", "buffer_delete("},
                                  {"vertex_buffer", "vertex_create_buffer()", "vertex_delete_buffer("},
                                  {"mp_grid", "mp_grid_create(0, 0, 1, 1, 16, 16)", "mp_grid_destroy("},
                                  {"ds_list", "ds_list_create()", "ds_list_destroy("},
                                  {"ds_map", "ds_map_create()", "ds_map_destroy("}};
  // The system of the emitters is made first, so the systems' own ids count from 1.
  std::string code = "var a, i, s, last, ps; ps = part_system_create();";
  std::vector<std::string> want;
  for (const auto& k : kinds) {
    code += "s = \"\"; for (i = 0; i < 5; i += 1) a[i] = " + k[1] + ";" + k[2] + "a[3]); " + k[2] + "a[1]);" +
            "s += string(" + k[1] + ") + \",\"; s += string(" + k[1] + ") + \",\"; s += string(" + k[1] + ");" +
            "for (i = 0; i < 3000; i += 1) last = " + k[1] + ";" + k[2] + "100); s += \" \" + string(last) +" +
            "\" \" + string(" + k[1] + ");" + "show_debug_message(\"" + k[0] + " \" + s);";
    want.push_back(k[0] == "part_system" ? "part_system 2,4,6 3006 100" : k[0] + " 1,3,5 3005 100");
  }
  SGame g = OneCreate(code);
  g.optionFlags = 0x14;  // the newer audio interface: emitters need the audio engine
  ExpectPrinted(g, want);
}

// A placed tile's id past 2^24 that a float cannot hold (odd) names that
// tile in every tile built-in.
TEST(EndToEndGrowth, TileIdsPastTwoToTheTwentyFourAreFoundWhole) {
  SGame g;
  AssetWriter::SRoomTileRecord tile;
  tile.id = 20000001;
  tile.x = 40;
  tile.y = 24;
  tile.depth = 7;
  g.rooms[0].tiles.push_back(tile);
  g.Place(g.AddObject("o_run", {Event(kCreate, 0,
                                      "var t; t = 20000001;"
                                      "show_debug_message(\"tile \" + string(tile_exists(t)) + \" \" + string(tile_get_x(t))"
                                      "  + \" \" + string(tile_get_y(t)) + \" \" + string(tile_get_depth(t))"
                                      "  + \" \" + string(tile_get_width(t)));")}),
          0, 0);
  ExpectPrinted(g, {"tile 1 40 24 7 16"});
}

// Positions and depths past 32 bits given to a made room's entries, and a
// view width past them kept through a saved game, hold at the 32-bit limits.
TEST(EndToEndGrowth, RoomEntryNumbersPast32BitsHoldAtTheLimits) {
  SGame g;
  g.AddObject("o_thing", {});
  g.AddObject("o_check", {Event(kCreate, 0,
                                "show_debug_message(\"far \" + string(global.a.x) + \" \" + string(global.a.y)"
                                "  + \" \" + string(global.b.x) + \" \" + string(tile_get_x(global.t))"
                                "  + \" \" + string(tile_get_y(global.t)) + \" \" + string(tile_get_depth(global.t))"
                                "  + \" \" + string(tile_get_depth(global.u)));")});
  g.Place(g.AddObject("o_make", {Event(kCreate, 0,
                                       "var r, b; b = background_create_colour(4, 4, c_red); r = room_add();"
                                       "global.a = room_instance_add(r, 3000000000, -3000000000, o_thing);"
                                       "global.b = room_instance_add(r, 2147483648, 0, o_thing);"
                                       "global.t = room_tile_add(r, b, 0, 0, 1, 1, -3000000000, 3000000000, 3000000000);"
                                       "global.u = room_tile_add(r, b, 0, 0, 1, 1, 0, 0, -3000000000);"
                                       "room_instance_add(r, 0, 0, o_check); room_goto(r);")}),
          0, 0);
  ExpectPrinted(g, {"far 2147483648 -2147483648 2147483648 -2147483648 2147483648 2147483648 -2147483648"});

  // The load takes effect after the event: the Step shows what it restored.
  SGame v;
  v.Place(v.AddObject("o_view", {Event(kCreate, 0,
                                       "var buf; view_wview[0] = 3000000000; buf = buffer_create(1024, buffer_grow, 1);"
                                       "game_save_buffer(buf); view_wview[0] = 5; buffer_seek(buf, buffer_seek_start, 0);"
                                       "game_load_buffer(buf);"),
                                 Event(kStep, 0, "show_debug_message(\"view \" + string(view_wview[0]));")}),
          0, 0);
  ExpectPrinted(v, {"view 2147483648"});
}
