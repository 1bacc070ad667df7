// An instance deactivated in a persistent room stays that room's: activated
// by id from another room it is not found there, and back in its room
// instance_activate_all brings it back. Reads and writes through its id
// work wherever the game is.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

SGame AcrossRoomsGame() {
  SGame g;
  // The persistent controller deactivates the thing in room 0 (persistent),
  // activates it by id in room 1, then goes back.
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0, "global.phase = 0; global.tsteps = 0;"),
       Event(kStep, 2,
             "var t; t = global.thing;"
             "if (global.phase == 3) { show_debug_message(\"after \" + string(instance_number(o_thing)) + \" \" +"
             "  string(instance_count) + \" \" + string(global.tsteps > 0)); game_end(); global.phase = 4; }"
             "if (global.phase == 2) { show_debug_message(\"back \" + string(instance_number(o_thing)) + \" \" +"
             "  string(instance_count) + \" \" + string(t.x)); instance_activate_all(); global.tsteps = 0;"
             "  global.phase = 3; }"
             "if (global.phase == 1 && room == 1) { global.k = 0; with (t) global.k += 1; t.x = 7;"
             "  show_debug_message(\"there \" + string(instance_exists(t)) + \" \" + string(global.k) + \" \" +"
             "  string(instance_number(o_thing)) + \" \" + string(instance_find(t, 0)) + \" \" + string(t.x));"
             "  global.phase = 2; room_goto(0); }"
             "if (global.phase == 0) { instance_deactivate_object(t); global.phase = 1; room_goto(1); }"),
       Event(kOther, 4,
             "if (room == 1) { instance_activate_object(global.thing); instance_activate_all();"
             "  instance_activate_region(-1000, -1000, 3000, 3000, true); }")});
  g.objects[size_t(ctl)].persistent = true;
  int32_t thing = g.AddObject("o_thing", {Event(kCreate, 0, "global.thing = id;"),
                                          Event(kStep, 0, "global.tsteps += 1;")});
  g.Place(ctl, 0, 0);
  g.Place(thing, 0, 0);
  g.rooms[0].persistent = 1;
  AssetWriter::SRoomEntry room1 = g.rooms[0];
  room1.name = "room1";
  room1.persistent = 0;
  room1.instances.clear();
  g.rooms.push_back(room1);
  g.header.roomOrder = {0, 1};
  return g;
}

TEST(EndToEndActivationRooms, AnInstanceIsActivatedOnlyInItsOwnRoom) {
  SGame g = AcrossRoomsGame();
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 12);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    // In room 1 the call finds nothing; the id still reads and writes it.
    EXPECT_TRUE(r.Printed("there 0 0 0 -4 7")) << r.output;
    // Back in room 0 it is still deactivated, with the value written there.
    EXPECT_TRUE(r.Printed("back 0 1 7")) << r.output;
    EXPECT_TRUE(r.Printed("after 1 2 1")) << r.output;
  }
}

}  // namespace
