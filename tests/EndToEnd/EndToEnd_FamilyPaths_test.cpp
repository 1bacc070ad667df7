// The path, motion planning and motion grid built-ins as a game uses them:
// paths built and edited at run time, instances following them, planners
// stepping round a wall and grids finding a way round blocked cells.
#include <gtest/gtest.h>

#include "support/FamilyRows.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;
using FamilyRows::Do;
using FamilyRows::SRow;

namespace {

// Scripts inside a small headless game do the work here, and the C++ side only builds the game and
// checks what was printed. In the first test each row pairs a GML expression with the text it must
// give, and rows run in order, so a path changed by one row is the input of the next. The other
// two tests follow one path with many walkers, and build very long paths to compare them with
// whole recomputes. Path movement happens after the Step event, so its results are read later than
// the call that started it.
TEST(EndToEndFamily, PathsAndMotionPlanning) {
  SGame g;
  // The size matters to the numbers below: an instance at (100, 200) covers 100 to 115 across and
  // 200 to 215 down, which on the 16-pixel grid is columns 6 and 7, rows 12 and 13.
  g.sprites.push_back({"spr_block", 16, 16, 0xFF00FF00u, 0, 0});
  // The block must be solid because the planner calls that pass false as their last argument avoid
  // solid instances only. Without it mp_linear_path to (200, 200) would go straight through and
  // return 1.
  int32_t block = g.AddObject("obj_block", {}, 0);
  g.objects[size_t(block)].solid = true;
  // The event prints where the instance stands when its path ends, so the final check covers both
  // that the event ran and that the position was already set by then.
  int32_t runner = g.AddObject(
      "obj_runner", {Event(kOther, 8, "show_debug_message(\"path end \" + string(x) + \",\" + string(y));")});
  // The walker (16 by 16 at (35, 200)) plans round the block at (100, 200).
  const std::vector<SRow> first = {
      {"string(path_action_stop) + string(path_action_restart) + string(path_action_continue)"
       " + string(path_action_reverse)", "0123"},
      Do("p = path_add();"),
      {"p", "0"},
      {"path_exists(p)", "1"},
      {"path_exists(7)", "0"},
      {"path_get_name(p)", "__newpath0"},
      {"path_name(7)", "<undefined>"},
      {"string(path_get_kind(p)) + \" \" + string(path_get_closed(p)) + \" \" + string(path_get_precision(p))",
       "0 1 4"},
      {"string(path_get_length(p)) + \" \" + string(path_get_number(p))", "0 0"},
      {"string(path_get_x(p, 0.5)) + \",\" + string(path_get_y(p, 0.5)) + \" \" + string(path_get_speed(p, 0.3))",
       "0,0 100"},
      {"path_get_length(7)", "-1"},
      Do("path_add_point(p, 0, 0, 100); path_add_point(p, 100, 0, 100); path_add_point(p, 100, 100, 50);"
         "path_add_point(p, 0, 100, 100);"),
      // Closed: back to the start, 400 long; halfway is the opposite corner.
      {"path_get_length(p)", "400"},
      {"string(path_get_x(p, 0.5)) + \",\" + string(path_get_y(p, 0.5)) + \" \" + string(path_get_speed(p, 0.5))",
       "100,100 50"},
      {"string(path_get_point_x(p, 2)) + \",\" + string(path_get_point_y(p, 2)) + \" \" + "
       "string(path_get_point_speed(p, 2))",
       "100,100 50"},
      {"string(path_get_point_x(p, 9)) + \" \" + string(path_get_point_speed(p, 9))", "0 1"},
      Do("path_set_closed(p, false);"),
      {"path_get_length(p)", "300"},
      {"string(path_get_x(p, 1)) + \",\" + string(path_get_y(p, 1))", "0,100"},
      Do("path_insert_point(p, 1, 50, 0, 100);"),
      {"string(path_get_number(p)) + \" \" + string(path_get_length(p)) + \" \" + string(path_get_point_x(p, 1))",
       "5 300 50"},
      Do("path_change_point(p, 1, 50, -50, 100);"),
      {"path_get_length(p)", "341.42"},
      Do("path_delete_point(p, 1);"),
      {"string(path_get_number(p)) + \" \" + string(path_get_length(p))", "4 300"},
      Do("q = path_duplicate(p);"),
      {"q", "1"},
      {"path_get_length(q)", "300"},
      Do("path_reverse(q);"),
      {"string(path_get_point_x(q, 0)) + \",\" + string(path_get_point_y(q, 0))", "0,100"},
      Do("path_shift(q, 10, 20);"),
      {"string(path_get_point_x(q, 0)) + \",\" + string(path_get_point_y(q, 0))", "10,120"},
      Do("path_mirror(q);"),
      {"string(path_get_point_x(q, 0)) + \",\" + string(path_get_point_y(q, 0))", "110,120"},
      Do("path_flip(q);"),
      {"string(path_get_point_x(q, 0)) + \",\" + string(path_get_point_y(q, 0))", "110,20"},
      Do("path_rotate(q, 90);"),
      {"string(round(path_get_point_x(q, 0))) + \",\" + string(round(path_get_point_y(q, 0)))", "10,20"},
      Do("r = path_add(); path_add_point(r, 0, 0, 100); path_add_point(r, 10, 0, 100); path_set_closed(r, false);"
         "path_rescale(r, 3, 1);"),
      {"string(path_get_length(r)) + \" \" + string(path_get_point_x(r, 0))", "30 -10"},
      Do("path_append(r, p);"),
      {"path_get_number(r)", "6"},
      Do("path_assign(r, p);"),
      {"string(path_get_number(r)) + \" \" + string(path_get_closed(r)) + \" \" + string(path_get_length(r))",
       "4 0 300"},
      Do("path_set_kind(r, 1);"),
      {"string(path_get_kind(r)) + \" \" + string(path_get_length(r) < 300)", "1 1"},
      Do("path_set_kind(r, 2); path_set_precision(r, 12);"),
      {"string(path_get_kind(r)) + \" \" + string(path_get_precision(r))", "0 8"},
      Do("path_clear_points(r);"),
      {"string(path_get_number(r)) + \" \" + string(path_get_length(r))", "0 0"},
      {"path_delete(r)", "1"},
      {"path_exists(r)", "0"},
      // Following paths: absolute from the start, relative from where it
      // stands. End actions by number: 0 stop, 1 restart.
      Do("path_start(p, 10, 0, true);"),
      {"string(x) + \",\" + string(y) + \" \" + string(path_index)", "0,0 0"},
      Do("with (obj_runner) path_start(other.p, 1000, 0, true);"),
      Do("with (obj_block) path_start(other.p, 5, 1, false);"),
  };
  // These rows run one step after the first list, once the started paths have moved. Worked
  // values: a linear path from x = 35 to 60 in steps of 10 has points 35, 45, 55 and 60, so 4
  // points and length 25. The potential path covers 165 pixels, so a length factor of 4 leaves
  // room for the detour, while 0.5 allows less than the straight line and fails. On the grid,
  // passing the wall takes 8 cells down, 3 across and 8 up: 19 moves of 16 make 304, with 20
  // points.
  const std::vector<SRow> second = {
      // One step of 10 along a path 300 long (single precision: about 10).
      {"string(round(x)) + \",\" + string(y) + \" \" + string(path_position)", "10,0 0.03"},
      {"string((100001).x) + \",\" + string((100001).y)", "105,200"},
      {"string(path_speed) + \" \" + string(speed)", "10 0"},
      Do("path_end();"),
      {"path_index", "-1"},
      Do("with (obj_block) { path_end(); x = 100; y = 200; }"),
      Do("x = 35; y = 200; direction = 180;"),
      {"mp_linear_step(60, 200, 10, false)", "0"},
      {"string(x) + \" \" + string(direction)", "45 0"},
      {"mp_linear_step(48, 200, 10, false)", "1"},
      {"x", "48"},
      {"mp_linear_step_object(200, 200, 60, obj_block)", "0"},
      {"x", "48"},
      {"mp_linear_step_object(48, 150, 60, obj_block)", "1"},
      {"y", "150"},
      Do("y = 200; x = 35;"),
      Do("pp = path_add();"),
      {"mp_linear_path(pp, 200, 200, 10, false)", "0"},
      {"mp_linear_path(pp, 60, 200, 10, false)", "1"},
      {"string(path_get_number(pp)) + \" \" + string(path_get_length(pp)) + \" \" + string(path_get_closed(pp))",
       "4 25 0"},
      {"mp_linear_path_object(pp, 200, 200, 10, obj_block)", "0"},
      {"string(x) + \",\" + string(y)", "35,200"},
      Do("mp_potential_settings(45, 10, 3, true);"),
      {"mp_potential_step(35, 150, 5, false)", "0"},
      {"string(x) + \",\" + string(y) + \" \" + string(direction)", "35,195 90"},
      {"mp_potential_step(35, 193, 5, false)", "1"},
      {"y", "193"},
      {"mp_potential_step_object(35, 150, 5, obj_block)", "0"},
      {"y", "188"},
      Do("x = 35; y = 200; direction = 0;"),
      {"mp_potential_path(pp, 200, 200, 4, 4, false)", "1"},
      {"string(path_get_x(pp, 0)) + \",\" + string(path_get_y(pp, 0)) + \" \" + string(path_get_x(pp, 1)) + \",\" + "
       "string(path_get_y(pp, 1))",
       "35,200 200,200"},
      {"string(x) + \",\" + string(y) + \" \" + string(direction)", "35,200 0"},
      {"mp_potential_path(pp, 200, 200, 4, 0.5, false)", "0"},
      {"mp_potential_path_object(pp, 200, 200, 4, 4, obj_block)", "1"},
      // A grid of 20 by 20 cells of 16 pixels; column 2 blocked in rows 0 to 7.
      Do("gr = mp_grid_create(0, 0, 20, 20, 16, 16);"),
      {"gr", "0"},
      {"mp_grid_get_cell(gr, 0, 0)", "0"},
      Do("mp_grid_add_cell(gr, 1, 0);"),
      {"string(mp_grid_get_cell(gr, 1, 0)) + \" \" + string(mp_grid_get_cell(gr, 20, 0))", "-1 -1"},
      Do("mp_grid_clear_cell(gr, 1, 0);"),
      {"mp_grid_get_cell(gr, 1, 0)", "0"},
      Do("mp_grid_add_rectangle(gr, 32, 0, 47, 127);"),
      {"string(mp_grid_get_cell(gr, 2, 7)) + \" \" + string(mp_grid_get_cell(gr, 2, 8))", "-1 0"},
      {"mp_grid_path(gr, pp, 8, 8, 56, 8, false)", "1"},
      {"string(path_get_number(pp)) + \" \" + string(path_get_length(pp))", "20 304"},
      {"string(path_get_point_x(pp, 1)) + \",\" + string(path_get_point_y(pp, 1))", "8,24"},
      {"mp_grid_path(gr, pp, 8, 8, 56, 8, true)", "1"},
      {"path_get_length(pp) < 304", "1"},
      {"mp_grid_path(gr, pp, 8, 8, 40, 8, false)", "0"},
      {"mp_grid_path(gr, pp, 8, 8, 400, 8, false)", "0"},
      {"mp_grid_get_cell(gr, 0, 1)", "0"},
      Do("mp_grid_clear_rectangle(gr, 32, 0, 47, 127);"),
      {"mp_grid_get_cell(gr, 2, 3)", "0"},
      Do("mp_grid_add_instances(gr, obj_block, false);"),
      {"string(mp_grid_get_cell(gr, 6, 12)) + \" \" + string(mp_grid_get_cell(gr, 7, 13)) + \" \" + "
       "string(mp_grid_get_cell(gr, 8, 12))",
       "-1 -1 0"},
      Do("d = ds_grid_create(20, 20); mp_grid_to_ds_grid(gr, d); mp_grid_draw(gr);"),
      {"string(ds_grid_get(d, 6, 12)) + \" \" + string(ds_grid_get(d, 0, 0))", "-1 0"},
      Do("mp_grid_clear_all(gr);"),
      {"mp_grid_get_cell(gr, 6, 12)", "0"},
      Do("mp_grid_destroy(gr);"),
      {"mp_grid_get_cell(gr, 0, 0)", "-1"},
      // A failing call comes last: its error report ends a headless game.
      {"mp_grid_path(gr, 99, 8, 8, 56, 8, false)", "0"},
  };
  // Both lists sit in the Step event behind a counter, since path_start only shows its effect
  // after the event has finished. Running them in the same step would read the positions from
  // before any movement. The labels given to Text must be the ones given to Expect below.
  int32_t walker = g.AddObject(
      "obj_walker", {Event(kCreate, 0, "step = 0;"),
                     Event(kStep, 0,
                           "step += 1;\nif (step == 1) {\n" + FamilyRows::Text("first", first) +
                               "}\nif (step == 2) {\n" + FamilyRows::Text("second", second) + "}\n")},
                    0);
  // The order of placing fixes the instance ids, and the second list reads the block as
  // (100001).x. Placing something ahead of it would make those rows read another instance.
  g.Place(block, 100, 200);   // 100001
  g.Place(runner, 300, 10);   // 100002
  g.Place(walker, 35, 200);   // 100003
  SRunOptions o;
  o.pixels = false;
  // The rows need two steps; the other frames are slack.
  o.maxFrames = 4;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  FamilyRows::Expect(r, "first", first);
  FamilyRows::Expect(r, "second", second);
  // The runner moves 1000 a step on a path 300 long, so it passes the end in its first step. It
  // must be put exactly on the last point, (0, 100), and not beyond it.
  EXPECT_TRUE(r.Printed("path end 0,100")) << r.Describe();
}

// Walkers on a 256-pixel open path from (32, 50) to (288, 50), at 8 pixels a
// step, so that each pass lands exactly on the path's ends. Each prints x,y,
// path_position and path_speed after steps 1, 32, 33, 64 and 65, and the
// steps whose End Of Path event ran. Absolute walkers start on the path's
// start (or end, going backwards); relative ones at (400, 100), taking that
// place as the path's start (or end).
TEST(EndToEndFamily, PathEndsAtEitherEndWithEachEndAction) {
  // The expected text holds five samples, a bar, then the steps at which the path ended. One step
  // is 8 / 256 = 0.03125 of the path, printed as 0.03, and a pass takes 32 steps. With continue,
  // the end at x = 288 becomes the start of the next pass, so step 32 already shows position 0 and
  // step 64 reaches 288 + 256 = 544.
  struct Case {
    const char* name;
    double speed;
    int endAction;
    bool absolute;
    const char* expected;
  } cases[] = {
      {"stop +8", 8, 0, true, "40,50/0.03/8 288,50/1/8 288,50/1/8 288,50/1/8 288,50/1/8 | 32 "},
      {"restart +8", 8, 1, true, "40,50/0.03/8 32,50/0/8 40,50/0.03/8 32,50/0/8 40,50/0.03/8 | 32 64 "},
      {"continue +8", 8, 2, true, "40,50/0.03/8 288,50/0/8 296,50/0.03/8 544,50/0/8 552,50/0.03/8 | 32 64 "},
      {"reverse +8", 8, 3, true, "40,50/0.03/8 288,50/1/-8 280,50/0.97/-8 32,50/0/8 40,50/0.03/8 | 32 64 "},
      // Backwards the walk starts on the path's end and ends on its start.
      {"stop -8", -8, 0, true, "280,50/0.97/-8 32,50/0/-8 32,50/0/-8 32,50/0/-8 32,50/0/-8 | 32 "},
      {"restart -8", -8, 1, true, "280,50/0.97/-8 288,50/1/-8 280,50/0.97/-8 288,50/1/-8 280,50/0.97/-8 | 32 64 "},
      {"continue -8", -8, 2, true, "280,50/0.97/-8 32,50/1/-8 24,50/0.97/-8 -224,50/1/-8 -232,50/0.97/-8 | 32 64 "},
      {"reverse -8", -8, 3, true, "280,50/0.97/-8 32,50/0/8 40,50/0.03/8 288,50/1/-8 280,50/0.97/-8 | 32 64 "},
      {"relative stop -8", -8, 0, false,
       "392,100/0.97/-8 144,100/0/-8 144,100/0/-8 144,100/0/-8 144,100/0/-8 | 32 "},
      {"relative continue +8", 8, 2, false,
       "408,100/0.03/8 656,100/0/8 664,100/0.03/8 912,100/0/8 920,100/0.03/8 | 32 64 "},
      {"relative reverse -8", -8, 3, false,
       "392,100/0.97/-8 144,100/0/8 152,100/0.03/8 400,100/1/-8 392,100/0.97/-8 | 32 64 "},
  };
  SGame g;
  // The counter goes up in the Step event, the path then moves the walker and may run its end
  // event, and the sample is taken in the later Step 2 event. So sample 1 already includes one
  // move, and an end at step 32 is recorded as 32. Sampling in the first event would put every
  // value one step behind. Step 66 prints the line, after the last sample at 65.
  g.AddObject(
      "obj_walker",
      {Event(kCreate, 0, "n = 0; ends = \"\"; trace = \"\"; tag = \"\";"), Event(kStep, 0, "n += 1;"),
       Event(kOther, 8, "ends += string(n) + \" \";"),
       Event(kStep, 2,
             "if (n == 1 || n == 32 || n == 33 || n == 64 || n == 65) trace += string(x) + \",\" + string(y) + "
             "\"/\" + string(path_position) + \"/\" + string(path_speed) + \" \";\n"
             "if (n == 66) show_debug_message(tag + \": \" + trace + \"| \" + ends);")});
  // One open path serves all the walkers, which is fine because following a path does not change
  // its points. Left closed, as path_add makes it, the path would also run back to its start and
  // be 512 long.
  std::string create =
      "global.p = path_add(); path_set_closed(global.p, false);"
      "path_add_point(global.p, 32, 50, 100); path_add_point(global.p, 288, 50, 100);\n";
  // instance_create runs the walker's Create event before it returns, so the tag set inside the
  // with block replaces the empty one. All walkers start in the same event and count their steps
  // alike.
  for (const Case& c : cases)
    create += "with (instance_create(400, 100, obj_walker)) { tag = \"" + std::string(c.name) +
              "\"; path_start(global.p, " + std::to_string(c.speed) + ", " + std::to_string(c.endAction) + ", " +
              (c.absolute ? "true" : "false") + "); }\n";
  g.Place(g.AddObject("obj_paths", {Event(kCreate, 0, create)}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  // The walkers print at step 66, so fewer frames than that would lose every line.
  o.maxFrames = 70;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  // The trace and the list of ends both finish with a space, so the expected strings keep theirs.
  // Checking each case by name lets one failure leave the others reported.
  for (const Case& c : cases)
    EXPECT_TRUE(r.Printed(std::string(c.name) + ": " + c.expected)) << c.name << "\n" << r.Describe();
}

// A linear walk of 20,000 steps is kept whole. Work that grows with a path
// stays in proportion inside one step: 300,000 points added one by one (with
// a whole recompute per point this would not finish), every answer that of
// the same path recomputed whole (path_duplicate); a potential path to a
// goal 1,000,000 pixels away.
TEST(EndToEndFamily, LongPathsAndLongPlannerWalks) {
  // Builds GML that samples two paths at 41 places, from 0 to 1 in steps of 1/40, and counts in
  // bad the places where x, y or speed differ. The comparison is exact, with no tolerance: adding
  // points one by one must give the very same numbers as the whole recompute. It resets bad and
  // reuses i and t, so each use must be followed by its own check of bad.
  auto compare = [](const std::string& a, const std::string& b) {
    return "bad = 0; for (i = 0; i <= 40; i += 1) { t = i / 40;"
           " if (path_get_x(" + a + ", t) != path_get_x(" + b + ", t) || path_get_y(" + a + ", t) != path_get_y(" +
           b + ", t) || path_get_speed(" + a + ", t) != path_get_speed(" + b + ", t)) bad += 1; }";
  };
  // A planned path has one point more than it has steps, since the start is stored too: 20,000
  // steps of 1 give 20001 points, and 1,000,000 pixels at 4 a step give 250001. The second plan
  // reuses w, so its count also shows that the old points were replaced. Planning leaves the
  // instance in place, hence x stays 0. Path p is closed, as path_add makes it, so every added
  // point also moves the closing segment, which the running length has to take back before adding
  // the new one.
  const std::vector<SRow> rows = {
      Do("w = path_add(); x = 0; y = 0;"),
      {"mp_linear_path(w, 20000, 0, 1, false)", "1"},
      {"string(path_get_number(w)) + \" \" + string(path_get_length(w)) + \" \" + string(x)", "20001 20000 0"},
      Do("p = path_add(); for (i = 0; i < 300000; i += 1) path_add_point(p, (i * 37) mod 1000, i div 100, 100 + i mod 3);"
         "q = path_duplicate(p);"),
      {"string(path_get_number(p)) + \" \" + string(path_get_length(p) == path_get_length(q))", "300000 1"},
      Do(compare("p", "q")),
      {"bad", "0"},
      // Smooth and closed: the curves next to the new point change too.
      Do("s = path_add(); path_set_kind(s, 1); path_set_precision(s, 6);"
         "for (i = 0; i < 20000; i += 1) path_add_point(s, (i * 53) mod 700 + (i mod 4) * 0.5, i div 10, 100);"
         "r = path_duplicate(s);"),
      {"string(path_get_number(s)) + \" \" + string(path_get_length(s) == path_get_length(r))", "20000 1"},
      Do(compare("s", "r")),
      {"bad", "0"},
      {"mp_potential_path(w, 1000000, 0, 4, 2, false)", "1"},
      {"string(path_get_number(w)) + \" \" + string(path_get_length(w)) + \" \" + string(x)", "250001 1000000 0"},
  };
  SRunOptions o;
  o.timeoutSeconds = 600;  // a guard: seconds of work, many more on a loaded machine
  SRunResult r = FamilyRows::Run(FamilyRows::Game(rows), o);
  ASSERT_TRUE(r.exited) << r.Describe();
  // Mismatches gathers the rows that differ into one text, so an empty string means that every row
  // matched.
  std::string wrong = FamilyRows::Mismatches(rows, r);
  EXPECT_TRUE(wrong.empty()) << wrong << r.Describe();
}

}  // namespace
