// The room, view and transition built-ins as a game uses them: the room
// order, going between rooms, persistent rooms and instances, creation code,
// rooms made and edited at run time, views, transitions, and the game's end
// and restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/FamilyRows.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;
using FamilyRows::Do;
using FamilyRows::SRow;

namespace {

TEST(EndToEndFamily, RoomsViewsAndTransitions) {
  SGame g;
  g.sprites.push_back({"spr_coin", 8, 8, 0xFFFFFF00u, 0, 0});
  // Each visit runs its rows once, at the first step in the room.
  const std::vector<std::vector<SRow>> visits = {
      {
          // room0: the order, its views, and rooms made and edited for later.
          {"room", "0"},
          {"string(room_first) + \" \" + string(room_last)", "0 2"},
          {"room_exists(room1)", "1"},
          {"room_exists(9)", "0"},
          {"room_get_name(room2)", "room2"},
          {"room_name(9)", "<undefined>"},
          {"room_next(room0)", "1"},
          {"room_next(room2)", "-1"},
          {"room_previous(room0)", "-1"},
          {"room_previous(room2)", "1"},
          {"room_previous(9)", "-1"},
          {"string(room_width) + \"x\" + string(room_height) + \" \" + string(room_speed)", "320x240 60"},
          {"room_persistent", "0"},
          {"view_enabled", "1"},
          {"string(view_visible[0]) + \" \" + string(view_visible[1])", "1 0"},
          {"string(view_xview[0]) + \",\" + string(view_yview[0]) + \" \" + string(view_wview[0]) + \"x\" + "
           "string(view_hview[0])",
           "10,20 160x120"},
          {"string(view_xport[0]) + \",\" + string(view_yport[0]) + \" \" + string(view_wport[0]) + \"x\" + "
           "string(view_hport[0])",
           "0,0 320x240"},
          {"string(view_hborder[0]) + \" \" + string(view_vborder[0]) + \" \" + string(view_object[0])", "32 32 -1"},
          Do("view_xview[0] = 30; view_angle[0] = 0;"),
          {"view_xview[0]", "30"},
          Do("global.added = room_add();"),
          {"global.added", "3"},
          {"room_get_name(global.added)", "__newroom3"},
          Do("room_set_width(global.added, 200); room_set_height(global.added, 150);"
             "room_set_caption(global.added, \"Added\"); room_set_persistent(global.added, false);"
             "room_set_background_colour(global.added, c_red, true);"
             "room_set_background_color(global.added, c_red, true);"
             "room_set_background(global.added, 0, false, false, -1, 0, 0, true, true, 0, 0, 1);"
             "room_set_view_enabled(global.added, true);"
             "room_set_view(global.added, 0, true, 5, 6, 100, 75, 0, 0, 320, 240, 16, 16, -1, -1, -1);"
             "room_set_view(global.added, 8, true, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1);"
             "room_set_code(global.added, \"global.addedcode += 7;\");"
             "room_instance_clear(global.added); room_tile_clear(global.added);"),
          {"room_instance_add(room2, 50, 50, obj_coin) > 100002", "1"},
          // A copy of room0 made into one of room1.
          {"room_duplicate(room0)", "4"},
          {"room_get_name(4)", "__newroom4"},
          Do("room_assign(4, room1);"),
          // Tiles added to room1's template, seen when it is entered.
          Do("global.bg = background_create_colour(16, 16, c_red);"),
          {"room_tile_add(room1, global.bg, 0, 0, 16, 16, 10, 20, 100) > 10000000", "1"},
          Do("global.t1 = room_tile_add(room1, global.bg, 0, 0, 16, 16, 10, 20, 100);"
             "global.t2 = room_tile_add_ext(room1, global.bg, 0, 0, 16, 16, 30, 40, 50, 2, 2, 0.5);"),
          {"global.t2 - global.t1", "1"},
          {"transition_exists(1)", "1"},
          {"transition_exists(21)", "1"},
          {"transition_exists(22)", "0"},
          {"transition_define(22, \"scr_trans\")", "1"},
          {"transition_exists(22)", "0"},
          {"transition_define(1000000, \"scr_trans\")", "1"},
          {"transition_define(23, \"no_such_script\")", "0"},
          Do("transition_steps = 0;"),
          {"transition_steps", "1"},
          Do("transition_steps = 30;"),
          {"transition_steps", "30"},
          Do("transition_steps = 3000000000;"),
          {"transition_steps", "2147483647"},
          Do("transition_steps = -3000000000;"),
          {"transition_steps", "1"},
          Do("transition_kind = 5;"),
          {"transition_kind", "0"},
          Do("room_goto_next();"),
      },
      {
          // room1: its own size and caption; its creation code ran; the
          // persistent controller came along without a second Create.
          {"room", "1"},
          {"string(room_width) + \"x\" + string(room_height)", "400x300"},
          {"room_caption", "Level two"},
          {"global.made1", "1"},
          {"view_enabled", "0"},
          {"instance_number(obj_ctl)", "1"},
          {"global.creates", "1"},
          {"string(tile_exists(global.t1)) + \" \" + string(tile_get_x(global.t1)) + \" \" + "
           "string(tile_get_depth(global.t1))",
           "1 10 100"},
          {"string(tile_get_xscale(global.t2)) + \" \" + string(tile_get_alpha(global.t2))", "2 0.50"},
          Do("room_goto(room2);"),
      },
      {
          // room2, persistent: its placed coin and the one added to its template.
          {"room", "2"},
          {"room_persistent", "1"},
          {"instance_number(obj_coin)", "2"},
          {"global.coins", "2"},
          Do("with (instance_find(obj_coin, 0)) instance_destroy();"),
          Do("room_goto_previous();"),
      },
      {
          {"room", "1"},
          {"global.made1", "2"},
          Do("room_goto(room2);"),
      },
      {
          // room2 as it was left: one coin, no Create event again.
          {"room", "2"},
          {"instance_number(obj_coin)", "1"},
          {"global.coins", "2"},
          Do("room_goto(global.added);"),
      },
      {
          // The room made at run time, with what was set on it.
          {"room", "3"},
          {"string(room_width) + \"x\" + string(room_height)", "200x150"},
          {"room_caption", "Added"},
          {"view_enabled", "1"},
          {"string(view_xview[0]) + \",\" + string(view_yview[0]) + \" \" + string(view_wview[0]) + \"x\" + "
           "string(view_hview[0]) + \" \" + string(view_hborder[0])",
           "5,6 100x75 16"},
          // Setting a room's code changes its text only: nothing new runs.
          {"global.addedcode", "0"},
          Do("room_restart();"),
      },
      {
          {"room", "3"},
          {"global.addedcode", "0"},
          Do("room_goto(4);"),
      },
      {
          // Room 4, assigned from room1, carries its size and creation code.
          {"room", "4"},
          {"room_width", "400"},
          {"global.made1", "3"},
          Do("global.restarted = 1; game_restart();"),
      },
      {
          // After the restart: a room that does not exist stops the game.
          {"room", "0"},
          Do("room_goto(9);"),
      },
  };
  std::string step = "if (global.fresh) {\nglobal.fresh = false;\nglobal.visit += 1;\n";
  for (size_t i = 0; i < visits.size(); ++i)
    step += "if (global.visit == " + std::to_string(i + 1) + ") {\n" +
            FamilyRows::Text("visit" + std::to_string(i + 1), visits[i]) + "}\n";
  step += "}\n";
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             // A global never set reads 0: the restarted game keeps its globals.
             "if (global.restarted == 0) { global.creates = 0; global.visit = 0; global.made1 = 0;"
             "global.coins = 0; global.addedcode = 0; }"
             "global.creates += 1; if (global.creates > 1) show_debug_message(\"restarted in room \" + "
             "string(room) + \" visit \" + string(global.visit) + \" restarted \" + string(global.restarted));"),
       Event(kOther, 4, "global.fresh = true;"), Event(kStep, 0, step)});
  g.objects[size_t(ctl)].persistent = true;
  int32_t coin = g.AddObject("obj_coin", {Event(kCreate, 0, "global.coins += 1;")}, 0);
  g.scripts.push_back({"scr_trans", "return 0;"});
  g.Place(ctl, 0, 0);
  g.rooms[0].flags = 1;  // views enabled
  AssetWriter::SRoomViewRecord view;
  view.x = 10;
  view.y = 20;
  view.width = 160;
  view.height = 120;
  view.portWidth = 320;
  view.portHeight = 240;
  g.rooms[0].views.push_back(view);
  AssetWriter::SRoomEntry room1 = g.rooms[0];
  room1.name = "room1";
  room1.width = 400;
  room1.height = 300;
  room1.caption = "Level two";
  room1.flags = 0;
  room1.views.clear();
  room1.instances.clear();
  room1.creationText = "global.made1 += 1;";
  AssetWriter::SRoomEntry room2 = room1;
  room2.name = "room2";
  room2.caption = "";
  room2.persistent = 1;
  room2.creationText.clear();
  AssetWriter::SRoomInstanceRecord c;
  c.object = coin;
  c.x = 10;
  c.y = 10;
  c.id = 100002;
  room2.instances.push_back(c);
  g.header.lastInstanceId = 100002;
  g.rooms.push_back(room1);
  g.rooms.push_back(room2);
  g.header.roomOrder = {0, 1, 2};
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 20;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  for (size_t i = 0; i < visits.size(); ++i) FamilyRows::Expect(r, "visit" + std::to_string(i + 1), visits[i]);
  // The restarted game keeps its globals and makes its instances anew.
  EXPECT_TRUE(r.Printed("restarted in room 0 visit 8 restarted 1")) << r.Describe();
  EXPECT_NE(r.output.find("Unexisting room number: 9"), std::string::npos) << r.Describe();
  EXPECT_LT(r.frames, 19) << "the fatal report ends the game\n" << r.Describe();
}

// Each game_restart ends the room holding copies of the persistent instances
// and starts afresh without them: the copies are freed, so the tracked memory
// in use at each start (logged on the debug output) stays level.
TEST(EndToEndFamily, RoomsRestartsFreeTheHeldPersistentInstances) {
  SGame g;
  int32_t keep = g.AddObject(
      "obj_keep",
      {Event(kCreate, 0, "name = \"kept instance \" + string(id); for (i = 0; i < 20; i += 1) list[i] = i;")});
  g.objects[size_t(keep)].persistent = true;
  for (int32_t i = 0; i < 20; ++i) g.Place(keep, 10 * i, 10);
  g.Place(g.AddObject("obj_ctl", {Event(kStep, 0,
                                        "global.starts += 1; if (global.starts < 6) game_restart();"
                                        " else { show_debug_message(\"done\"); game_end(); }")}),
          0, 0);
  TempFolder logs;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 20;
  o.args = {"-debugoutput", logs / "debug.txt"};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_TRUE(r.Printed("done")) << r.Describe();
  std::string log = TempFolder::ReadFile(logs / "debug.txt");
  std::vector<long> totals;
  const std::string label = "Total memory used = ";
  for (size_t at = log.find(label); at != std::string::npos; at = log.find(label, at + 1))
    totals.push_back(std::atol(log.c_str() + at + label.size()));
  ASSERT_EQ(totals.size(), 6u) << log;
  // The first starts may fill caches; from the third on nothing held is left behind.
  EXPECT_LE(totals[5], totals[2]) << "memory at each start: " << totals[2] << " " << totals[3] << " " << totals[4]
                                  << " " << totals[5];
}

}  // namespace
