// Damaged or hostile input seen from a running game: a damaged asset file is
// refused with its message and a non-zero exit, and what scripts pass on
// (collision boxes, path lengths, programs, relaunch names) stays bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/Zombies.h"

using namespace EndToEnd;

namespace {

SRunOptions Quick(int32_t frames = 5) {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = frames;
  return o;
}

// The offset of the little-endian words `words` in `bytes`, or npos.
size_t FindWords(const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& words) {
  std::string pattern;
  for (uint32_t w : words)
    for (int k = 0; k < 4; ++k) pattern.push_back(char(w >> (8 * k)));
  return std::string(bytes.begin(), bytes.end()).find(pattern);
}

// A 13 x 11 sprite on an object placed in the room; the game prints each step.
SGame SpriteGame() {
  SGame g;
  SSprite s;
  s.name = "spr_odd";
  s.width = 13;
  s.height = 11;
  g.sprites.push_back(s);
  g.Place(g.AddObject("obj_s", {Event(kStep, 0, "show_debug_message(\"step\");")}, 0), 20, 20);
  return g;
}

// A box word flipped far past the frame (as a damaged byte does) is kept as
// the entry gives it: the game runs, and precise tests never walk pixels
// beyond the frame.
TEST(EndToEndHostile, ASpriteBoxBeyondItsFrameIsKeptAsGiven) {
  SGame g = SpriteGame();
  g.objects[0].events = {Event(kStep, 0,
                               "show_debug_message(\"box \" + string(sprite_get_bbox_left(spr_odd)) + \" \" +"
                               " string(sprite_get_bbox_top(spr_odd)) + \" \" + string(sprite_get_bbox_right(spr_odd)) +"
                               " \" \" + string(sprite_get_bbox_bottom(spr_odd)));")};
  std::vector<uint8_t> bytes = Build(g);
  // width, height, left, right, bottom, top of the sprite entry
  size_t at = FindWords(bytes, {13, 11, 0, 12, 10, 0});
  ASSERT_NE(at, std::string::npos);

  struct Case {
    const char* what;
    size_t word;
    uint32_t value;
    const char* box;
  } cases[] = {
      {"right edge", 3, 0x01000000u, "box 0 0 16777216 10"},
      {"bottom edge", 4, 0x00FF000Au, "box 0 0 12 16711690"},
      {"left edge", 2, 0xFFFFFFFFu, "box -1 0 12 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> damaged = bytes;
    for (int k = 0; k < 4; ++k) damaged[at + 4 * c.word + k] = uint8_t(c.value >> (8 * k));
    SRunOptions o = Quick(2);
    o.gameFiles = {{"game.dat", std::string(damaged.begin(), damaged.end())}};
    SRunResult r = RunGame(g, o);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed(c.box)) << r.Describe();
  }
}

// sprite_collision_mask with a box far past the frame keeps the box on the
// frame, and precise collisions against it stay quick.
TEST(EndToEndHostile, ACollisionMaskBoxFromScriptEndsOnTheFrame) {
  SGame g;
  SSprite s;
  s.name = "spr_odd";
  s.width = 13;
  s.height = 11;
  g.sprites.push_back(s);
  g.Place(g.AddObject("obj_c", {Event(kCreate, 0,
                                      "spr = sprite_duplicate(spr_odd);\n"
                                      "sprite_collision_mask(spr, true, 2, -1000000, -1000000, 1000000, 1000000, 1, 0);\n"
                                      "sprite_index = spr;\n"
                                      "show_debug_message(\"box \" + string(sprite_get_bbox_left(spr)) + \" \" +"
                                      " string(sprite_get_bbox_top(spr)) + \" \" + string(sprite_get_bbox_right(spr)) +"
                                      " \" \" + string(sprite_get_bbox_bottom(spr)));\n"),
                                Event(kStep, 0,
                                      "for (i = 0; i < 20; i += 1) hit = collision_rectangle(-900000, -900000, 900000,"
                                      " 900000, obj_c, true, false);\n"
                                      "show_debug_message(\"hit \" + string(hit >= 0));\n")}),
          20, 20);
  SRunOptions o;
  o.maxFrames = 3;
  o.timeoutSeconds = 30;
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no GL context";
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("box 0 0 12 10")) << r.Describe();
  EXPECT_TRUE(r.Printed("hit 1")) << r.Describe();
}

// A goal a hundred million pixels away in steps of a thousandth is refused at
// once instead of walking for hours; a near goal still makes its path.
TEST(EndToEndHostile, AFarLinearPathAnswersFalseAtOnce) {
  SGame g;
  g.Place(g.AddObject("obj_mp", {Event(kCreate, 0,
                                       "p = path_add();\n"
                                       "r = mp_linear_path(p, 100000000, 0, 0.001, false);\n"
                                       "show_debug_message(\"far \" + string(r) + \" \" + string(path_get_number(p)));\n"
                                       "r = mp_linear_path(p, x + 50, y, 10, false);\n"
                                       "show_debug_message(\"near \" + string(r) + \" \" + string(path_get_number(p)));\n")}),
          0, 0);
  SRunOptions o = Quick(2);
  o.timeoutSeconds = 30;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("far 0 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("near 1 6")) << r.Describe();
}

// Moments that clear their own moment, their whole time line, or delete it,
// finish their code safely; what they removed does not run afterwards, and
// the moments still there run in their turn.
TEST(EndToEndHostile, MomentsThatClearOrDeleteTheirTimeLineAreSafe) {
  SGame g;
  auto moment = [](int32_t time, const std::string& lcl) {
    AssetWriter::SAction a;
    a.codeText = lcl;
    return std::make_pair(time, std::vector<AssetWriter::SAction>{a});
  };
  AssetWriter::STimeLineEntry a;
  a.name = "tl_a";
  a.moments = {moment(0, "show_debug_message(\"a0\");"),
               moment(1, "show_debug_message(\"a1 in\"); timeline_moment_clear(tl_a, 1); show_debug_message(\"a1 out\");"),
               moment(2, "show_debug_message(\"a2 in\"); timeline_clear(tl_a); show_debug_message(\"a2 out\");"),
               moment(3, "show_debug_message(\"a3\");")};
  AssetWriter::STimeLineEntry b;
  b.name = "tl_b";
  b.moments = {moment(0, "show_debug_message(\"b0 in\"); timeline_delete(tl_b); show_debug_message(\"b0 out\");"),
               moment(1, "show_debug_message(\"b1\");")};
  AssetWriter::STimeLineEntry c;
  c.name = "tl_c";
  // Two moments in one step: the first deletes itself, the second still runs.
  c.moments = {moment(0, "show_debug_message(\"c0\"); timeline_moment_clear(tl_c, 0);"),
               moment(1, "show_debug_message(\"c1\");")};
  g.timelines = {a, b, c};
  g.Place(g.AddObject("obj_a", {Event(kCreate, 0, "timeline_index = tl_a; timeline_running = true;")}), 0, 0);
  g.Place(g.AddObject("obj_b", {Event(kCreate, 0, "timeline_index = tl_b; timeline_running = true;")}), 0, 0);
  g.Place(g.AddObject("obj_c", {Event(kCreate, 0,
                                      "timeline_index = tl_c; timeline_running = true; timeline_speed = 2;")}),
          0, 0);
  SRunResult r = RunGame(g, Quick(8));
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  for (const char* line : {"a0", "a1 in", "a1 out", "a2 in", "a2 out", "b0 in", "b0 out", "c0", "c1"})
    EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
  for (const char* line : {"a3", "b1"}) EXPECT_FALSE(r.Printed(line)) << line << "\n" << r.Describe();
}

// execute_shell opens only what url_open would: a program named by the game
// is not started. Children of execute_program beyond 64 are still reaped.
TEST(EndToEndHostile, ExecuteShellStartsNoProgramAndChildrenAreReaped) {
  std::string marker = "/tmp/tolva_hostile_" + std::to_string(getpid());
  std::filesystem::remove(marker);
  SGame g;
  g.Place(g.AddObject("obj_x", {Event(kCreate, 0,
                                      "r = execute_shell(\"/bin/sh\", '-c \"touch " + marker + "\"');\n"
                                      "show_debug_message(\"shell \" + string(r));\n"
                                      "for (i = 0; i < 70; i += 1) execute_program(\"sleep\", \"0.3\", false);\n"
                                      "n = 0;\n"),
                                Event(kStep, 0, "n += 1; if (n == 90) execute_program(\"true\", \"\", false);")}),
          0, 0);
  // All 70 run at once; when they have ended (well before step 90, even on a
  // loaded machine), the next start reaps them.
  SRunOptions o = Quick(100);
  o.onFrame = [](CFrame& f) {
    if (f.number == 95) f.Note("zombies " + std::to_string(ZombieChildren(getpid())));
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("shell -1")) << r.Describe();
  EXPECT_NE(r.output.find("Cannot execute /bin/sh"), std::string::npos) << r.Describe();
  usleep(200000);
  EXPECT_FALSE(std::filesystem::exists(marker));
  std::filesystem::remove(marker);
  ASSERT_EQ(r.notes.size(), 1u) << r.Describe();
  int zombies = atoi(r.notes[0].c_str() + 8);
  EXPECT_LE(zombies, 1) << r.notes[0];  // the last one started may not be reaped yet
}

// A quote in the name given to player_run would end the name's word in the
// relaunch line and turn the rest into options: it is refused and the game
// goes on.
TEST(EndToEndHostile, PlayerRunNamesCannotInjectOptions) {
  SGame g;
  g.Place(g.AddObject("obj_p", {Event(kCreate, 0, "player_run('next\" -debug \"tok', \"slot\", \"\", \"\");"),
                                Event(kStep, 0, "show_debug_message(\"step\");")}),
          0, 0);
  SRunResult r = RunGame(g, Quick(4));
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  size_t steps = 0;
  for (size_t at = r.output.find("step\n"); at != std::string::npos; at = r.output.find("step\n", at + 1)) ++steps;
  EXPECT_EQ(steps, 4u) << "the game ran on\n" << r.Describe();
  EXPECT_NE(r.output.find("player_run: refused"), std::string::npos) << r.Describe();
}

}  // namespace
