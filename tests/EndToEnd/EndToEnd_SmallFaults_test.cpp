// Small faults found by trying games as a user does, each held by a game run
// through the real start-up: built-ins that answered wrongly (an empty buffer
// file, a map's bucket count, the name of a background assigned into a
// deleted index, a string given to a number variable), the effect systems a game's own system could stand in for,
// the ambient light with lighting on, and start-up's refusals (a folder given
// as the game file, a room order with no room to start in).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/FamilyRows.h"
#include "support/TempFolder.h"

using namespace EndToEnd;
using FamilyRows::Do;
using FamilyRows::SRow;

namespace {

// The rows hold on both executors.
const std::vector<SRow> kBuiltinRows = {
    // A file that yields no data fails as a missing one does.
    {"buffer_load(\"empty.bin\")", "-1"},
    {"reported(\"Cannot load buffer file\")", "1"},
    Do("error_last = \"\""),
    {"buffer_get_size(buffer_load(\"one.bin\"))", "1"},
    {"reported(\"Cannot load buffer file\")", "0"},
    // None, or a bucket count; the count changes no answer.
    Do("m = ds_map_create(16); for (i = 0; i < 40; i += 1) ds_map_add(m, \"k\" + string(i), i)"),
    {"ds_map_size(m)", "40"},
    {"ds_map_find_value(m, \"k37\")", "37"},
    {"ds_map_find_value(ds_map_create(1), \"none\")", "undefined"},
    // Assigned into a deleted index: there again, with no name of its own, as a path is.
    Do("b = background_create_colour(8, 8, c_red); b2 = background_create_colour(4, 4, c_blue);"
       "background_delete(b); background_assign(b, b2)"),
    {"background_exists(b)", "1"},
    {"background_get_width(b)", "4"},
    {"\"[\" + background_get_name(b) + \"]\"", "[]"},
    Do("p = path_add(); p2 = path_add(); path_delete(p); path_assign(p, p2)"),
    {"\"[\" + path_get_name(p) + \"]\"", "[]"},
    {"background_get_name(b + 100)", "<undefined>"},
    // A number variable given a string: one rule, refused with its reason, the game going on.
    Do("error_last = \"\"; x = 3; x = \"12\""),
    {"x", "3"},
    {"reported(\"Variable set failed x - a number is needed, not a string\")", "1"},
    Do("score = 2; score = \"5\""),
    {"score", "2"},
    {"reported(\"Variable set failed score - a number is needed, not a string\")", "1"},
    Do("keyboard_string = \"typed\""),
    {"keyboard_string", "typed"},
};

TEST(EndToEndSmallFaults, BuiltinsAnswerAsTheirRulesSayOnBothExecutors) {
  SGame g = FamilyRows::Game(kBuiltinRows);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "-oldexec" : "virtual machine");
    SRunOptions o;
    o.gameFiles = {{"empty.bin", ""}, {"one.bin", "x"}};
    if (interpreter) o.args.push_back("-oldexec");
    SRunResult r = FamilyRows::Run(g, o);
    ASSERT_TRUE(r.exited) << r.Describe();
    FamilyRows::Expect(r, "row", kBuiltinRows);
  }
}

// The effect systems are found again by their making: a game that destroys
// them and makes a system of its own (which takes a destroyed one's index)
// keeps its particles through the next effect and the next room's start, and
// the next effect makes new systems (below and above) of its own.
TEST(EndToEndSmallFaults, AGamesOwnSystemInAnEffectSystemsIndexIsLeftAlone) {
  SGame g;
  g.rooms.push_back(g.rooms[0]);
  g.rooms[1].name = "room_next";
  g.header.roomOrder = {0, 1};
  int32_t first = g.AddObject(
      "obj_first",
      {Event(kCreate, 0,
             "effect_create_below(ef_ring, 10, 10, 1, c_white); effect_create_above(ef_ring, 10, 10, 1, c_white);"
             "show_debug_message(\"effect systems \" + string(part_system_exists(0)) + string(part_system_exists(1)));"
             "part_system_destroy(0); part_system_destroy(1);"
             "global.s = part_system_create(); part_system_depth(global.s, 7);"
             "show_debug_message(\"own system \" + string(global.s));"
             "t = part_type_create(); part_type_life(t, 1000, 1000);"
             "part_particles_create(global.s, 20, 20, t, 5);"
             "effect_create_below(ef_ring, 30, 30, 1, c_white);"
             "show_debug_message(\"after the effect \" + string(part_particles_count(global.s)));"
             "room_goto_next();")});
  int32_t next = g.AddObject(
      "obj_next", {Event(kCreate, 0,
                         "show_debug_message(\"next room \" + string(part_particles_count(global.s)));"
                         "n = 0; for (i = 0; i < 8; i += 1) if (i != global.s && part_system_exists(i)) n += 1;"
                         "show_debug_message(\"other systems \" + string(n));"
                         "game_end();")});
  g.Place(first, 0, 0);
  AssetWriter::SRoomInstanceRecord in;
  in.object = next;
  in.id = 100050;
  g.header.lastInstanceId = 100050;
  g.rooms[1].instances.push_back(in);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 20;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  ASSERT_TRUE(r.Printed("effect systems 11")) << r.Describe();
  ASSERT_TRUE(r.Printed("own system 0") || r.Printed("own system 1")) << "the fault needs the index reused\n"
                                                                       << r.Describe();
  EXPECT_TRUE(r.Printed("after the effect 5")) << r.Describe();
  EXPECT_TRUE(r.Printed("next room 5")) << r.Describe();
  EXPECT_TRUE(r.Printed("other systems 2")) << "the effect made systems of its own\n" << r.Describe();
}

// With lighting on and no light reaching a face, the ambient light times the
// material's ambient colour (white) lights it, whatever the vertex colour.
TEST(EndToEndSmallFaults, TheAmbientLightTakesTheMaterialsColourNotTheVertexColour) {
  SGame g;
  int32_t o3 = g.AddObject(
      "obj_lit", {Event(kCreate, 0, "d3d_start(); d3d_set_culling(false);"),
                  Event(kDraw, 0,
                        "d3d_set_lighting(true); d3d_light_define_ambient($404040);"
                        "d3d_primitive_begin(pr_trianglestrip);"
                        "d3d_vertex_normal_colour(0, 0, 0, 0, 0, -1, c_red, 1);"
                        "d3d_vertex_normal_colour(room_width, 0, 0, 0, 0, -1, c_red, 1);"
                        "d3d_vertex_normal_colour(0, room_height, 0, 0, 0, -1, c_red, 1);"
                        "d3d_vertex_normal_colour(room_width, room_height, 0, 0, 0, -1, c_red, 1);"
                        "d3d_primitive_end(); d3d_set_lighting(false);")});
  g.Place(o3, 0, 0);
  const std::vector<FamilyRows::SPixel> pixels = {{40, 40, 0x404040, "ambient on a red face"}};
  SRunOptions o;
  o.maxFrames = 6;
  o.onFrame = FamilyRows::NotePixels(pixels, 4);
  SRunResult r = RunGame(g, o);
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL context here: " << r.Describe();
  ASSERT_TRUE(r.exited) << r.Describe();
  FamilyRows::ExpectPixels(r, pixels);
}

// A room order with no room to start in is refused as a damaged file, with
// the reason and exit code 1, before any window runs.
TEST(EndToEndSmallFaults, ARoomOrderWithNoRoomToStartInIsRefused) {
  struct SCase {
    const char* name;
    bool noRooms;
    std::vector<uint32_t> order;
    const char* reason;
  };
  const SCase cases[] = {
      {"first room missing", false, {5, 0}, "The game file is damaged: the first room of its room order (5) is not in the game"},
      {"empty order", true, {}, "The game file is damaged: its room order names no room to start in"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SGame g;
    g.Place(g.AddObject("obj_a", {Event(kCreate, 0, "show_debug_message(\"started\");")}), 0, 0);
    if (c.noRooms) g.rooms.clear();
    g.header.roomOrder = c.order;
    SRunOptions o;
    o.pixels = false;
    o.maxFrames = 30;
    SRunResult r = RunGame(g, o);
    ASSERT_TRUE(r.exited) << r.Describe();
    EXPECT_EQ(r.exitCode, 1) << r.Describe();
    EXPECT_EQ(r.frames, 0) << r.Describe();
    EXPECT_FALSE(r.Printed("started")) << r.Describe();
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.Describe();
  }
}

// A folder given as the game file: the message says why it cannot be read.
TEST(EndToEndSmallFaults, AFolderGivenAsTheGameFileSaysWhy) {
  TempFolder dir;
  int code = -1;
  RunCommand("mkdir '" + (dir / "game.dat") + "'", &code);
  ASSERT_EQ(code, 0);
  std::string out = RunCommand("cd '" + dir.Path() + "' && SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=5 XDG_DATA_HOME='" +
                                   dir.Path() + "/data' '" + RunnerExecutable() + "' -game game.dat -noaudio -noerrors 2>&1",
                               &code);
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("Unable to find game!!: " + (dir / "game.dat") + "\nThe game file " + (dir / "game.dat") +
                     " is a folder"),
            std::string::npos)
      << out;
}

}  // namespace
