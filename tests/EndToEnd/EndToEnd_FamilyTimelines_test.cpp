// The timeline and alarm built-ins as a game uses them: a timeline from the
// game file and one built at run time from scripts play their moments at the
// steps their positions pass, looping; alarms count down and fire.
#include <gtest/gtest.h>

#include "support/FamilyRows.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using FamilyRows::Do;
using FamilyRows::SRow;

namespace {

AssetWriter::SAction Code(const std::string& lcl) {
  AssetWriter::SAction a;
  a.codeText = lcl;
  return a;
}

TEST(EndToEndFamily, TimelinesAndAlarms) {
  SGame g;
  AssetWriter::STimeLineEntry tl;
  tl.name = "tl_main";
  for (int32_t at : {0, 3, 5})
    tl.moments.push_back({at, {Code("global.log += \"m" + std::to_string(at) + "@\" + string(global.step) + \" \";")}});
  g.timelines.push_back(tl);
  for (const char* s : {"a", "b", "c", "d"})
    g.scripts.push_back(
        {std::string("scr_") + s, std::string("global.tl += \"") + s + "\" + string(global.step) + \" \";"});
  // Runs tl_main from its Create; alarm 3 has no handler and so never counts down.
  int32_t runner = g.AddObject(
      "obj_runner",
      {Event(kCreate, 0,
             "timeline_index = tl_main; timeline_position = 0; timeline_running = true;"
             "alarm[0] = 3; alarm[1] = 1; alarm[2] = 0; alarm[3] = 5;"),
       Event(kAlarm, 0, "global.log += \"al0@\" + string(global.step) + \" \";"),
       Event(kAlarm, 1, "global.log += \"al1@\" + string(global.step) + \" \";"),
       Event(kAlarm, 2, "global.log += \"al2@\" + string(global.step) + \" \";")});
  int32_t player = g.AddObject("obj_player", {});
  const std::vector<SRow> setup = {
      {"timeline_exists(tl_main)", "1"},
      {"timeline_exists(5)", "0"},
      {"timeline_get_name(tl_main)", "tl_main"},
      {"timeline_name(-1)", "<undefined>"},
      {"timeline_size(tl_main)", "3"},
      {"timeline_max_moment(tl_main)", "5"},
      {"(100001).timeline_index", "0"},
      {"(100001).timeline_speed", "1"},
      Do("t = timeline_add();"),
      {"t", "1"},
      {"timeline_get_name(t)", "__newtimeline1"},
      {"timeline_size(t)", "0"},
      {"timeline_max_moment(t)", "0"},
      Do("timeline_moment_add_script(t, 0, scr_a); timeline_moment_add_script(t, 10, scr_b);"
         "timeline_moment_add_script(t, 5, scr_c);"),
      {"string(timeline_size(t)) + \" \" + string(timeline_max_moment(t))", "3 10"},
      Do("timeline_moment_add_script(t, 5, scr_d);"),
      {"timeline_size(t)", "3"},
      Do("timeline_moment_clear(t, 10);"),
      {"string(timeline_size(t)) + \" \" + string(timeline_max_moment(t))", "2 5"},
      Do("timeline_moment_add(t, 1, \"x\");"),
      {"timeline_size(t)", "2"},
      // Speed 2, looping: positions 0, 2, 4, then past the last moment back to 0.
      Do("with (obj_player) { timeline_index = other.t; timeline_speed = 2; timeline_loop = true;"
         "timeline_running = true; }"),
  };
  const std::vector<SRow> after = {
      {"global.log", "m0@1 al1@1 al0@3 m3@4 m5@6 "},
      // Started in the Step event: the timelines stage of the next step is its first.
      {"global.tl", "a2 d4 a5 d7 "},
      {"(100001).alarm[3]", "5"},
      {"(100001).alarm[2]", "-1"},
      {"(100001).alarm[0]", "-1"},
      {"(100001).timeline_position", "9"},
      {"(100002).timeline_position", "0"},
      Do("timeline_clear(t);"),
      {"timeline_size(t)", "0"},
      {"timeline_delete(t)", "1"},
      {"timeline_exists(t)", "0"},
      {"timeline_exists(tl_main)", "1"},
  };
  int32_t ctl = g.AddObject(
      "obj_ctl", {Event(kCreate, 0, "global.step = 0; global.log = \"\"; global.tl = \"\";"),
                  Event(kStep, 1, "global.step += 1;"),
                  Event(kStep, 0,
                        "if (global.step == 1) {\n" + FamilyRows::Text("setup", setup) +
                            "}\nif (global.step == 7) with (obj_player) timeline_running = false;\n"
                            "if (global.step == 9) {\n" + FamilyRows::Text("after", after) + "}\n")});
  g.Place(runner, 0, 0);  // 100001
  g.Place(player, 0, 0);  // 100002
  g.Place(ctl, 0, 0);     // 100003
  // The controller's Create sets the globals before the others use them.
  std::swap(g.rooms[0].instances[0], g.rooms[0].instances[2]);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 11;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  FamilyRows::Expect(r, "setup", setup);
  FamilyRows::Expect(r, "after", after);
}

// Played backwards a time line runs every moment its position passes, latest
// first, each at the step whose position reaches it, as forwards; looping, a
// position below 0 goes back to the last moment.
TEST(EndToEndFamily, TimelinesPlayBackwards) {
  SGame g;
  AssetWriter::STimeLineEntry tl;
  tl.name = "tl_back";
  for (int32_t at : {0, 5, 10})
    tl.moments.push_back({at, {Code("global.log += \"m" + std::to_string(at) + "@\" + string(global.step) + \" \";")}});
  g.timelines.push_back(tl);
  g.Place(g.AddObject("obj_back",
                      {Event(kCreate, 0,
                             "global.step = 0; global.log = \"\"; timeline_index = tl_back;"
                             "timeline_position = 12; timeline_speed = -1; timeline_loop = true; timeline_running = true;"),
                       Event(kStep, 1, "global.step += 1;"),
                       Event(kStep, 0, "if (global.step == 16) { show_debug_message(global.log); game_end(); }")}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 20;
  SRunResult r = RunGame(g, o);
  // Positions 12, 11, 10 (step 3), ..., 5 (step 8), ..., 0 (step 13), then -1 is 10 again (step 14).
  EXPECT_TRUE(r.Printed("m10@3 m5@8 m0@13 m10@14 ")) << r.Describe();
}

}  // namespace
