// Path points and time-line moments changed one at a time at the front, mixed
// with reads: every answer is the one the whole path or time line gives, on
// both executors. And the application surface on a device that cannot make it.
#include <gtest/gtest.h>

#include <string>

#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

// Each line the game prints is checked whole; the loops count wrong answers
// so that one line tells whether hundreds of reads held.
const char* kPathRows = R"(
p = path_add(); path_set_closed(p, false);
// 300 points put in at the front, past several growths: point k is (299 - k).
for (i = 0; i < 300; i += 1) path_insert_point(p, 0, i, 2 * i, 100);
bad = 0;
for (k = 0; k < 300; k += 1) if (path_get_point_x(p, k) != 299 - k || path_get_point_y(p, k) != 2 * (299 - k)) bad += 1;
show_debug_message("front " + string(path_get_number(p)) + " " + string(bad));
// Length read after the run of inserts: the polyline is the whole path.
show_debug_message("len " + string(round(path_get_length(p) * sqrt(5) / 5)));
// Take 100 from the front, 100 from the back: points 299-100 .. 100 are left.
for (i = 0; i < 100; i += 1) { path_delete_point(p, 0); path_delete_point(p, path_get_number(p) - 1); }
bad = 0;
for (k = 0; k < 100; k += 1) if (path_get_point_x(p, k) != 199 - k) bad += 1;
show_debug_message("after delete " + string(path_get_number(p)) + " " + string(bad) + " "
  + string(round(path_get_length(p) * sqrt(5) / 5)) + " " + string(path_get_x(p, 0)) + " " + string(path_get_x(p, 1)));
// Alternate reads and changes: each read sees the change before it.
q = path_add(); path_set_closed(q, false);
path_add_point(q, 0, 0, 100);
s = "";
for (i = 1; i <= 4; i += 1) { path_insert_point(q, 0, -10 * i, 0, 100); s += string(path_get_length(q)) + ","; }
path_delete_point(q, 0); s += string(path_get_length(q)) + ",";
path_change_point(q, 0, -100, 0, 100); s += string(path_get_length(q)) + ",";
path_add_point(q, 50, 0, 100); s += string(path_get_length(q)) + "," + string(path_get_x(q, 0.5));
show_debug_message("steps " + s);
// Closed smooth path: built at the front and at the back give one curve.
a = path_add(); b = path_add(); path_set_kind(a, 1); path_set_kind(b, 1);
for (i = 0; i < 8; i += 1) { path_insert_point(a, 0, 100 * (i mod 3), 37 * i, 100); }
for (i = 7; i >= 0; i -= 1) { path_add_point(b, 100 * (i mod 3), 37 * i, 100); z = path_get_length(b); }
show_debug_message("smooth " + string(path_get_length(a) == path_get_length(b)) + " "
  + string(path_get_x(a, 0.3) == path_get_x(b, 0.3)) + " " + string(path_get_y(a, 0.7) == path_get_y(b, 0.7)));
// An instance follows the path as it is after the last change.
r = path_add(); path_set_closed(r, false);
path_add_point(r, 10, 10, 100);
path_insert_point(r, 0, 0, 0, 100); path_insert_point(r, 0, 500, 0, 100); path_delete_point(r, 0);
path_insert_point(r, 0, 0, 50, 100);
path_start(r, 5, path_action_stop, true);
)";

const char* kStepRows = R"(
if (path_index == r) show_debug_message("follow " + string(x) + "," + string(y) + " " + string(path_position));
)";

// Moments added at falling steps (each goes first), some taken out again;
// an instance running the time line prints each moment's step as it passes
// (script k prints "moment k").
const char* kTimelineRows = R"(
t = timeline_add();
for (i = 40; i >= 2; i -= 2) timeline_moment_add_script(t, i, i);
timeline_moment_add_script(t, 7, 7);
timeline_moment_add_script(t, 8, 8);
timeline_moment_clear(t, 2); timeline_moment_clear(t, 40); timeline_moment_clear(t, 20);
show_debug_message("moments " + string(timeline_size(t)) + " " + string(timeline_max_moment(t)));
timeline_index = t; timeline_position = 0; timeline_speed = 4; timeline_running = true;
)";

SGame Game() {
  SGame g;
  for (int32_t k = 0; k <= 40; ++k)
    g.scripts.push_back({"scr_s" + std::to_string(k), "show_debug_message(\"moment " + std::to_string(k) + "\");"});
  int32_t o = g.AddObject("obj_points", {Event(kCreate, 0, std::string(kPathRows) + kTimelineRows),
                                         Event(kStep, 0, kStepRows)});
  g.Place(o, 0, 0);
  return g;
}

TEST(EndToEndPointsAndMoments, FrontChangesGiveTheSameAnswers) {
  SGame g = Game();
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "vm");
    SRunResult r = RunOnExecutor(g, interpreter, 24);
    EXPECT_TRUE(r.Printed("front 300 0")) << r.Describe();
    // Every step is (1, 2) long: 299 of them.
    EXPECT_TRUE(r.Printed("len 299")) << r.Describe();
    EXPECT_TRUE(r.Printed("after delete 100 0 99 199 100")) << r.Describe();
    EXPECT_TRUE(r.Printed("steps 10,20,30,40,30,100,150,-25")) << r.Describe();
    EXPECT_TRUE(r.Printed("smooth 1 1 1")) << r.Describe();
    // Path (0,50) -> (0,0) -> (10,10) at speed 5: after one step 5 down it.
    EXPECT_TRUE(r.Printed("follow 0,45 0.08")) << r.Describe();
    EXPECT_TRUE(r.Printed("moments 18 38")) << r.Describe();
    // The moments in step order, 7 and 8 among the even ones.
    size_t before = 0;
    for (int32_t step : {4, 6, 7, 8, 10, 12, 14, 16, 18, 22, 38}) {
      size_t at = r.output.find("moment " + std::to_string(step) + "\n");
      EXPECT_NE(at, std::string::npos) << "moment " << step << "\n" << r.Describe();
      if (at == std::string::npos) continue;
      EXPECT_GT(at, before) << "moment " << step << " out of order";
      before = at;
    }
    EXPECT_EQ(r.output.find("moment 2\n"), std::string::npos);
    EXPECT_EQ(r.output.find("moment 20\n"), std::string::npos);
  }
}

// On the dummy driver (no OpenGL) the application surface cannot be made: the
// log says so once, where it said "created" at every frame. The log is the
// runner's standard output, so the runner is started as a player would.
TEST(EndToEndPointsAndMoments, AppSurfaceFailureIsLoggedOnce) {
  TempFolder dir;
  SGame g;
  // The game ends itself after 20 drawn frames.
  g.Place(g.AddObject("obj_idle", {Event(kCreate, 0, "n = 0;"), Event(kStep, 0, "n += 1; if (n == 20) game_end();")}),
          0, 0);
  ASSERT_TRUE(AssetWriter::SaveFile(dir / "game.dat", Build(g)));
  int code = -1;
  std::string out = RunCommand("cd '" + dir.Path() + "' && SDL_VIDEODRIVER=dummy XDG_DATA_HOME='" + dir.Path() +
                                   "/data' '" + RunnerExecutable() + "' -game game.dat -noaudio 2>&1",
                               &code);
  EXPECT_EQ(code, 0) << out;
  auto count = [&out](const std::string& text) {
    size_t n = 0;
    for (size_t at = 0; (at = out.find(text, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  // One line in all, whichever the device does.
  EXPECT_EQ(count("Application Surface created") + count("Application Surface could not be created"), 1u) << out;
}

}  // namespace
