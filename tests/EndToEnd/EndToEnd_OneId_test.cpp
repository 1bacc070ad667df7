// One id names one instance wherever instances wait. A persistent instance
// placed in a room that is not persistent, carried into a persistent room and
// left there (deactivated, or no longer persistent): when the first room is
// made again from its template, the template's instance of that id is not
// made; back in the persistent room the one instance is there, and the game
// ends without freeing anything twice.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// `leave` runs on the carried instance in room 1 (persistent) before the game
// goes back to room 0, whose template places it.
SGame LeftBehindGame(const std::string& leave) {
  SGame g;
  std::string report =
      "var w, v; w = 0; v = 0; with (o_pe) w += 1; with (global.pe) v += 1;"
      "show_debug_message(argument0 + \" \" + string(room) + \" \" + string(instance_number(o_pe)) + \" \""
      " + string(instance_exists(global.pe)) + \" \" + string(instance_find(o_pe, 0) == global.pe) + \" \""
      " + string(w) + \" \" + string(v) + \" \" + string(instance_count));";
  g.scripts.push_back({"report", report});
  int32_t ctl = g.AddObject(
      "o_ctl", {Event(kCreate, 0, "global.f = 0;"),
                Event(kStep, 1,
                      "global.f += 1;"
                      "if (global.f == 2) room_goto(1);"
                      "if (global.f == 4) { " + leave + " room_goto(0); }"
                      "if (global.f == 6) { report(\"first\"); room_goto(1); }"
                      "if (global.f == 8) { report(\"there\"); instance_activate_all(); with (global.pe) persistent = true; }"
                      "if (global.f == 10) { report(\"active\"); room_goto(0); }"
                      "if (global.f == 12) { report(\"carried\"); game_end(); }")});
  g.objects[size_t(ctl)].persistent = true;
  int32_t pe = g.AddObject("o_pe", {Event(kCreate, 0, "global.pe = id; global.made += 1;")});
  g.objects[size_t(pe)].persistent = true;
  g.Place(ctl, 0, 0);
  g.Place(pe, 20, 20);
  AssetWriter::SRoomEntry room1 = g.rooms[0];
  room1.name = "room1";
  room1.persistent = 1;
  room1.instances.clear();
  g.rooms.push_back(room1);
  g.header.roomOrder = {0, 1};
  return g;
}

}  // namespace

TEST(EndToEndOneId, APersistentInstanceLeftInAPersistentRoomIsNotMadeAgain) {
  struct SCase {
    const char* leave;
    const char* there;  // the report in room 1, before it is active again
  };
  const SCase cases[] = {
      // Deactivated: it waits in room 1, found by nothing in either room.
      {"instance_deactivate_object(o_pe);", "there 1 0 0 0 0 0 1"},
      // No longer persistent: it stays in room 1, active there.
      {"with (o_pe) persistent = false;", "there 1 1 1 1 1 1 2"},
  };
  for (const SCase& c : cases) {
    SGame g = LeftBehindGame(c.leave);
    for (bool interpreter : {false, true}) {
      SCOPED_TRACE(std::string(interpreter ? "interpreter " : "virtual machine ") + c.leave);
      SRunResult r = RunOnExecutor(g, interpreter, 20);
      EXPECT_EQ(r.exitCode, 0) << r.Describe();
      EXPECT_EQ(r.signal, 0) << r.Describe();
      // Room 0 made again: no instance of the id waiting in room 1.
      EXPECT_TRUE(r.Printed("first 0 0 0 0 0 0 1")) << r.output;
      EXPECT_TRUE(r.Printed(c.there)) << r.output;
      EXPECT_TRUE(r.Printed("active 1 1 1 1 1 1 2")) << r.output;
      // Carried into room 0 again: it takes the template's place, still one.
      EXPECT_TRUE(r.Printed("carried 0 1 1 1 1 1 2")) << r.output;
    }
  }
}

// A room duplicated from a persistent room copies its placed instances' ids:
// with the first room left (its instance waiting there), the copy's instance
// is made with an id of its own, and each room keeps its own.
TEST(EndToEndOneId, ADuplicatedRoomsInstanceTakesAnIdOfItsOwn) {
  SGame g;
  std::string report =
      "var d; d = instance_find(o_a, 0);"
      "show_debug_message(argument0 + \" \" + string(room == global.d) + \" \" + string(instance_number(o_a)) + \" \""
      " + string(d == global.a) + \" \" + string(instance_exists(d)) + \" \" + string(instance_count));";
  g.scripts.push_back({"report", report});
  int32_t ctl = g.AddObject("o_ctl", {Event(kCreate, 0, "global.f = 0; global.d = -1;"),
                                      Event(kStep, 1,
                                            "global.f += 1;"
                                            "if (global.f == 2) { global.d = room_duplicate(1); room_goto(1); }"
                                            "if (global.f == 4) { global.a = instance_find(o_a, 0); room_goto(global.d); }"
                                            "if (global.f == 6) { report(\"copy\"); room_goto(1); }"
                                            "if (global.f == 8) { report(\"first\"); game_end(); }")});
  g.objects[size_t(ctl)].persistent = true;
  int32_t a = g.AddObject("o_a", {});
  g.Place(ctl, 0, 0);
  AssetWriter::SRoomEntry room1 = g.rooms[0];
  room1.name = "room1";
  room1.persistent = 1;
  room1.instances.clear();
  g.rooms.push_back(room1);
  g.Place(a, 30, 30);  // into room 0, moved to room 1
  g.rooms[1].instances.push_back(g.rooms[0].instances.back());
  g.rooms[0].instances.pop_back();
  g.header.roomOrder = {0, 1};
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 14);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_EQ(r.signal, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("copy 1 1 0 1 2")) << r.output;
    EXPECT_TRUE(r.Printed("first 0 1 1 1 2")) << r.output;
  }
}

// The templates are not in a saved game: a placed instance and a tile added
// to a room after the save keep their ids through the load, so the ids made
// after it (another add, an instance made) are new ones, and in that room
// each record's id names its own instance and tile. The added ids are kept in
// a list, which the load does not rewind.
TEST(EndToEndOneId, IdsAddedToARoomAfterASaveStayTheirsThroughTheLoad) {
  SGame g;
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0, "global.f = 0; global.k = ds_list_create(); global.bg = background_create_colour(16, 16, c_red);"),
       Event(kStep, 1,
             "global.f += 1;"
             "if (global.f == 2) game_save(\"g.sav\");"
             "if (global.f == 3) {"
             "  if (ds_list_size(global.k) == 0) {"
             "    ds_list_add(global.k, room_instance_add(1, 200, 98, o_a));"
             "    ds_list_add(global.k, room_tile_add(1, global.bg, 0, 0, 16, 16, 20, 40, 100));"
             "    game_load(\"g.sav\");"
             "  } else {"
             "    global.a = ds_list_find_value(global.k, 0); global.t = ds_list_find_value(global.k, 1);"
             "    global.a2 = room_instance_add(1, 300, 98, o_a);"
             "    global.t2 = room_tile_add(1, global.bg, 0, 0, 16, 16, 60, 40, 100);"
             "    global.b = instance_create(10, 10, o_b);"
             "    room_goto(1);"
             "  }"
             "}"
             "if (global.f == 5) {"
             "  var ax, a2x; ax = -1; a2x = -1; with (global.a) ax = x; with (global.a2) a2x = x;"
             "  show_debug_message(\"ids \" + string(global.a2 != global.a) + \" \""
             "    + string(global.b != global.a && global.b != global.a2) + \" \" + string(ax) + \" \" + string(a2x)"
             "    + \" \" + string(instance_number(o_a)) + \" \" + string(instance_exists(global.b)));"
             "  show_debug_message(\"tiles \" + string(global.t2 != global.t) + \" \" + string(tile_get_x(global.t))"
             "    + \" \" + string(tile_get_x(global.t2)));"
             "  room_goto(0);"
             "}"
             "if (global.f == 7) { show_debug_message(\"back \" + string(instance_number(o_b)) + \" \""
             "  + string(instance_find(o_b, 0) == global.b) + \" \" + string(instance_number(o_a))); game_end(); }")});
  g.objects[size_t(ctl)].persistent = true;
  g.AddObject("o_a", {});
  g.AddObject("o_b", {});
  g.Place(ctl, 0, 0);
  g.rooms[0].persistent = 1;
  AssetWriter::SRoomEntry room1 = g.rooms[0];
  room1.name = "room1";
  room1.persistent = 0;
  room1.instances.clear();
  g.rooms.push_back(room1);
  g.header.roomOrder = {0, 1};
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 20);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_EQ(r.signal, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("ids 1 1 200 300 2 0")) << r.output;
    EXPECT_TRUE(r.Printed("tiles 1 20 60")) << r.output;
    // The instance made in room 0 is still the one there.
    EXPECT_TRUE(r.Printed("back 1 1 0")) << r.output;
  }
}
