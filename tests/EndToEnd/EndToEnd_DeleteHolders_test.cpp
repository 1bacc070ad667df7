// Resources deleted while something still holds them: an instance active,
// deactivated, waiting in a left persistent room, destroyed in the same step,
// or inside a saved game loaded later. Each game prints one line per cell;
// the sanitized build turns any read of a freed record into a failed run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/ToneWav.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

// Objects 7 .. 56 are the 50 made after the deletes: none may count or visit
// an instance of a deleted object.
const char* kCountNew =
    "global.n = 0; var k; for (k = 7; k < 57; k += 1) { if (object_exists(k)) { global.n += instance_number(k);"
    " with (k) global.n += 1; } } return global.n;";
const char* kCell =
    "var t; t = argument1; show_debug_message(\"cell \" + argument0 + \" exists=\" + string(instance_exists(t)) +"
    " \" oi=\" + string(t.object_index) + \" new=\" + string(scr_new()));";

// Room 0 (persistent) holds what the game places; room 1 starts empty.
void AddSecondRoom(SGame& g) {
  g.rooms[0].persistent = 1;
  AssetWriter::SRoomEntry room1 = g.rooms[0];
  room1.name = "room1";
  room1.persistent = 0;
  room1.instances.clear();
  g.rooms.push_back(room1);
  g.header.roomOrder = {0, 1};
}

// On the OpenGL device, so that textures are really drawn.
SRunResult RunDrawn(const SGame& g, bool interpreter, int32_t frames) {
  SRunOptions o;
  o.maxFrames = frames;
  o.timeoutSeconds = 120;
  if (interpreter) o.args.push_back("-oldexec");
  return RunGame(g, o);
}

SGame DeletedObjectGame() {
  SGame g;
  g.scripts.push_back({"scr_new", kCountNew});
  g.scripts.push_back({"scr_cell", kCell});
  // a, b wait in room 0 (persistent; b deactivated); c, d (deactivated), e
  // (destroyed in the step of the deletes) and f are in room 1, which a saved
  // game taken before the deletes holds too.
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0, "global.phase = 0; global.hits = 0;"),
       Event(kStep, 2,
             "var p; p = global.phase;"
             "if (p == 9) { show_debug_message(\"hits \" + string(global.hits)); show_debug_message(\"done\");"
             "  game_end(); }"
             "if (p == 8) { scr_cell(\"loaded-left-a\", global.a); scr_cell(\"loaded-left-b\", global.b);"
             "  instance_activate_all(); global.phase = 9; }"
             "if (p == 6) { scr_cell(\"left-b-activated\", global.b);"
             "  show_debug_message(\"hits \" + string(global.hits)); game_load(\"s.sav\"); global.phase = 7; }"
             "if (p == 5) { scr_cell(\"left-a\", global.a); scr_cell(\"left-b\", global.b);"
             "  show_debug_message(\"room0 \" + string(instance_count)); instance_activate_all(); global.phase = 6; }"
             "if (p == 4) { scr_cell(\"deactivated-activated\", global.d); room_goto(0); global.phase = 5; }"
             "if (p == 3) { var i, made; made = 0; for (i = 0; i < 50; i += 1) if (object_add() >= 0) made += 1;"
             "  show_debug_message(\"made \" + string(made));"
             "  scr_cell(\"active\", global.c); scr_cell(\"deactivated\", global.d);"
             "  show_debug_message(\"cell destroyed exists=\" + string(instance_exists(global.e)) + \" new=\" +"
             "  string(scr_new())); instance_activate_all(); global.phase = 4; }"
             "if (p == 2) {"
             "  if (object_exists(o_va)) {"
             "    with (global.e) instance_destroy();"
             "    var k; for (k = 1; k <= 6; k += 1) object_delete(k);"
             "    show_debug_message(\"hits \" + string(global.hits)); global.phase = 3;"
             "  } else {"
             "    show_debug_message(\"hits \" + string(global.hits));"
             "    scr_cell(\"loaded-active\", global.c); scr_cell(\"loaded-deactivated\", global.d);"
             "    scr_cell(\"loaded-destroyed\", global.e); scr_cell(\"loaded-f\", global.f);"
             "    room_goto(0); global.phase = 8;"
             "  }"
             "}"
             "if (p == 1) { global.c = instance_create(0, 0, o_vc); global.d = instance_create(0, 0, o_vd);"
             "  instance_deactivate_object(o_vd); global.f = instance_create(0, 0, o_vf);"
             "  global.e = instance_create(0, 0, o_ve); global.phase = 2; game_save(\"s.sav\"); }"
             "if (p == 0) { global.a = instance_find(o_va, 0); global.b = instance_find(o_vb, 0);"
             "  instance_deactivate_object(o_vb); global.phase = 1; room_goto(1); }")});
  g.objects[size_t(ctl)].persistent = true;
  const char* names[] = {"o_va", "o_vb", "o_vc", "o_vd", "o_ve", "o_vf"};
  for (const char* name : names) {
    int32_t o = g.AddObject(name, {Event(kStep, 0, "global.hits += 1;"), Event(kDraw, 0, "global.hits += 1;")});
    if (o <= 2) g.Place(o, 10, 10);
  }
  g.Place(ctl, 0, 0);
  AddSecondRoom(g);
  return g;
}

// Every instance of a deleted object, wherever it was, stays an instance of an
// unknown object: no new object counts or visits it, it gets no events, and
// a left persistent room entered again does not touch the freed record.
TEST(EndToEndDeleteHolders, InstancesOfADeletedObjectEverywhere) {
  SGame g = DeletedObjectGame();
  const char* expected[] = {
      "made 50",
      "cell active exists=1 oi=3 new=0",
      "cell deactivated exists=0 oi=4 new=0",
      "cell destroyed exists=0 new=0",
      "cell deactivated-activated exists=1 oi=4 new=0",
      "cell left-a exists=1 oi=1 new=0",
      "cell left-b exists=0 oi=2 new=0",
      "room0 2",
      "cell left-b-activated exists=1 oi=2 new=0",
      "cell loaded-active exists=1 oi=3 new=0",
      "cell loaded-deactivated exists=0 oi=4 new=0",
      "cell loaded-destroyed exists=1 oi=5 new=0",
      "cell loaded-f exists=1 oi=6 new=0",
      "cell loaded-left-a exists=1 oi=1 new=0",
      "cell loaded-left-b exists=0 oi=2 new=0",
      "done",
  };
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 40);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    for (const char* line : expected) EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.output;
    // Their Step and Draw count hits: none after the delete (8 before it,
    // 2 in the saved game), also once activated or entered again.
    std::vector<std::string> hits;
    for (size_t at = r.output.find("hits "); at != std::string::npos; at = r.output.find("hits ", at + 1))
      hits.push_back(r.output.substr(at, r.output.find('\n', at) - at));
    EXPECT_EQ(hits, (std::vector<std::string>{"hits 8", "hits 8", "hits 2", "hits 2"})) << r.output;
  }
}

// What an instance holds, deleted while instances hold it in each place:
// a, b wait in room 0 (b deactivated), c, d (deactivated) and e (destroyed in
// the step of the delete) are in room 1, and a saved game taken before the
// delete holds them all. `hold` gives argument0 the resources `setup` made,
// `remove` deletes them, `there` tells they still exist (not after the load),
// and scr_cell (argument0 the place, argument1 the instance) prints a cell.
struct SHeld {
  std::string setup, hold, remove, there, cell;
  uint32_t physics = 0;
  bool save = true;  // a physics room cannot be saved
};

SGame HeldResourcesGame(const SHeld& h) {
  SGame g;
  g.sprites.push_back(SSprite{});
  g.scripts.push_back({"scr_cell", h.cell});
  g.scripts.push_back({"scr_tick", "global.ticks += 1;"});
  g.scripts.push_back({"scr_hold", h.hold});
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0, "global.phase = 0; global.ticks = 0;" + h.setup),
       Event(kStep, 2,
             std::string("var p; p = global.phase;") +
             "if (p == 9) { show_debug_message(\"ticks \" + string(global.ticks)); show_debug_message(\"done\");"
             "  game_end(); }"
             "if (p == 8) { scr_cell(\"loaded-left-a\", global.a); scr_cell(\"loaded-left-b\", global.b);"
             "  instance_activate_all(); global.phase = 9; }"
             "if (p == 6) { scr_cell(\"left-b-activated\", global.b);"
             "  show_debug_message(\"ticks \" + string(global.ticks));" + (h.save ? "game_load(\"r.sav\"); global.phase = 7; }" : "global.phase = 9; }") +
             "if (p == 5) { scr_cell(\"left-a\", global.a); scr_cell(\"left-b\", global.b); instance_activate_all();"
             "  global.phase = 6; }"
             "if (p == 4) { scr_cell(\"deactivated-activated\", global.d); room_goto(0); global.phase = 5; }"
             "if (p == 3) { scr_cell(\"active\", global.c); scr_cell(\"deactivated\", global.d);"
             "  show_debug_message(\"cell destroyed exists=\" + string(instance_exists(global.e)));"
             "  instance_activate_all(); global.phase = 4; }"
             "if (p == 2) {"
             "  if (" + h.there + ") {"
             "    with (global.e) instance_destroy();" + h.remove + " scr_cell(\"same-step\", global.c);"
             "    show_debug_message(\"ticks \" + string(global.ticks)); global.phase = 3;"
             "  } else {"
             "    show_debug_message(\"ticks \" + string(global.ticks));"
             "    scr_cell(\"loaded-active\", global.c); scr_cell(\"loaded-deactivated\", global.d);"
             "    scr_cell(\"loaded-destroyed\", global.e); room_goto(0); global.phase = 8;"
             "  }"
             "}"
             "if (p == 1) { global.c = instance_create(20, 20, o_h); global.d = instance_create(20, 20, o_h);"
             "  global.e = instance_create(20, 20, o_h); scr_hold(global.c); scr_hold(global.d); scr_hold(global.e);"
             "  instance_deactivate_object(global.d); global.phase = 2;" + (h.save ? "game_save(\"r.sav\"); }" : "}") +
             "if (p == 0) { global.a = instance_create(20, 20, o_h); global.b = instance_create(20, 20, o_h);"
             "  scr_hold(global.a); scr_hold(global.b); instance_deactivate_object(global.b); global.phase = 1;"
             "  room_goto(1); }")});
  g.objects[size_t(ctl)].persistent = true;
  // Drawn by the default draw: a sprite named but gone is no error there.
  g.AddObject("o_h", {});
  g.Place(ctl, 0, 0);
  g.rooms[0].physics = h.physics;
  AddSecondRoom(g);
  return g;
}

SRunResult RunHeld(const SHeld& h, bool interpreter) { return RunDrawn(HeldResourcesGame(h), interpreter, 40); }

TEST(EndToEndDeleteHolders, SpritesPathsAndTimeLinesOfInstancesEverywhere) {
  SHeld h;
  h.setup =
      "global.spr = sprite_duplicate(0); global.msk = sprite_duplicate(0); global.pth = path_add();"
      "path_add_point(global.pth, 20, 20, 100); path_add_point(global.pth, 60, 20, 100); global.tl = timeline_add();"
      "timeline_moment_add_script(global.tl, 0, scr_tick); timeline_moment_add_script(global.tl, 1, scr_tick);";
  h.hold =
      "with (argument0) { sprite_index = global.spr; mask_index = global.msk; path_start(global.pth, 1, 1, true);"
      " timeline_index = global.tl; timeline_running = true; timeline_loop = true; }";
  h.remove =
      "sprite_delete(global.spr); sprite_delete(global.msk); path_delete(global.pth); timeline_delete(global.tl);";
  h.there = "sprite_exists(global.spr)";
  h.cell =
      "var t; t = argument1; show_debug_message(\"cell \" + argument0 + \" exists=\" + string(instance_exists(t)) +"
      " \" spr=\" + string(t.sprite_index) + \" msk=\" + string(t.mask_index) + \" path=\" + string(t.path_index) +"
      " \" tl=\" + string(t.timeline_index) + \" w=\" + string(t.sprite_width) + \" n=\" + string(t.image_number) +"
      " \" box=\" + string(t.bbox_right >= t.bbox_left) + \" hit=\" +"
      " string(collision_point(t.x + 1, t.y + 1, o_h, true, false)));";
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunHeld(h, interpreter);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    // The indices stay as they were, naming nothing: no size, no frames, no
    // mask to hit, no path to follow and no more moments (ticks stay at 2).
    for (const char* place : {"same-step", "active", "deactivated-activated", "left-a", "left-b-activated"})
      EXPECT_TRUE(r.Printed(std::string("cell ") + place + " exists=1 spr=1 msk=2 path=0 tl=0 w=0 n=0 box=1 hit=-4"))
          << place << "\n" << r.output;
    for (const char* place : {"deactivated", "left-b", "loaded-deactivated", "loaded-left-b"})
      EXPECT_TRUE(r.Printed(std::string("cell ") + place + " exists=0 spr=1 msk=2 path=0 tl=0 w=0 n=0 box=1 hit=-4"))
          << place << "\n" << r.output;
    for (const char* place : {"loaded-active", "loaded-destroyed", "loaded-left-a"})
      EXPECT_TRUE(r.Printed(std::string("cell ") + place + " exists=1 spr=1 msk=2 path=0 tl=0 w=0 n=0 box=1 hit=-4"))
          << place << "\n" << r.output;
    EXPECT_TRUE(r.Printed("cell destroyed exists=0")) << r.output;
    EXPECT_TRUE(r.Printed("ticks 2")) << r.output;
    EXPECT_FALSE(r.Printed("ticks 3")) << r.output;
    EXPECT_TRUE(r.Printed("done")) << r.output;
  }
}

TEST(EndToEndDeleteHolders, PhysicsFixturesOfBodiesEverywhere) {
  SHeld h;
  h.physics = 1;
  h.save = false;
  h.setup = "global.fix = physics_fixture_create(); physics_fixture_set_box_shape(global.fix, 4, 4);"
            "physics_fixture_set_density(global.fix, 1); global.marker = object_add();";
  h.hold = "with (argument0) physics_fixture_bind(global.fix, id);";
  // The object table is no part of a saved game: the marker tells the load.
  h.remove = "physics_fixture_delete(global.fix); object_delete(global.marker);";
  h.there = "object_exists(global.marker)";
  h.cell =
      "var t; t = argument1; show_debug_message(\"cell \" + argument0 + \" exists=\" + string(instance_exists(t)) +"
      " \" y=\" + string(t.phy_position_y > 20));";
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunHeld(h, interpreter);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    // A bound fixture is a copy: the bodies keep their shape and fall.
    for (const char* place : {"same-step", "active", "deactivated-activated", "left-a", "left-b-activated"})
      EXPECT_TRUE(r.Printed(std::string("cell ") + place + " exists=1 y=1")) << place << "\n" << r.output;
    for (const char* place : {"deactivated", "left-b"})
      EXPECT_TRUE(r.Printed(std::string("cell ") + place + " exists=0 y=1")) << place << "\n" << r.output;
    EXPECT_TRUE(r.Printed("done")) << r.output;
  }
}

// Holders outside instances: a room's background and tiles (the current
// room, a left persistent room, a saved game), the drawing font, a particle
// type an emitter streams and whose particles live, a destroyed system's
// emitter, a list marked inside a map, buffers under asynchronous loads and
// saves, and a surface freed while it is the drawing target.
SGame DeletedGlobalsGame() {
  SGame g;
  g.sprites.push_back(SSprite{});
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0, "global.phase = 0; global.async = 0;"),
       Event(kDraw, 0,
             "draw_text(0, 0, \"AA\"); if (global.phase == 2) { var s; s = surface_create(16, 16);"
             "  surface_set_target(s); surface_free(s); draw_text(0, 0, \"A\"); draw_rectangle(0, 0, 4, 4, false);"
             "  surface_reset_target(); show_debug_message(\"cell surface-target exists=\" + string(surface_exists(s))); }"),
       Event(kOther, 72, "global.async += 1;"),
       Event(kStep, 2,
             "var p; p = global.phase;"
             "if (p == 11) { show_debug_message(\"done\"); game_end(); }"
             "if (p == 10) { show_debug_message(\"cell loaded-room bg=\" + string(background_index[0]) + \" tile=\" +"
             "  string(tile_get_background(global.tile)) + \" exists=\" + string(background_exists(global.bg)));"
             "  global.phase = 11; }"
             "if (p == 4) { show_debug_message(\"cell left-room bg=\" + string(background_index[0]) + \" tile=\" +"
             "  string(tile_get_background(global.tile))); game_load(\"g.sav\"); global.phase = 5; }"
             "if (p == 3) {"
             "  show_debug_message(\"cell current-room bg=\" + string(background_index[0]) + \" tile=\" +"
             "  string(tile_get_background(global.tile1)));"
             "  show_debug_message(\"cell part-type particles=\" + string(part_particles_count(global.ps) > 0) +"
             "  \" type=\" + string(part_type_exists(global.pt)));"
             "  part_emitter_burst(global.ps2, global.em2, global.pt2, 3); part_emitter_stream(global.ps2, global.em2,"
             "  global.pt2, 1); show_debug_message(\"cell part-system exists=\" + string(part_system_exists(global.ps2)));"
             "  show_debug_message(\"cell ds-marked json=\" + json_encode(global.m) + \" list=\" +"
             "  string(ds_exists(global.l, ds_type_list)));"
             "  ds_map_destroy(global.m); show_debug_message(\"cell ds-after map=\" + string(ds_exists(global.m, ds_type_map)));"
             "  show_debug_message(\"cell buffers async=\" + string(global.async));"
             "  room_goto(0); global.phase = 4; }"
             "if (p == 2) { global.phase = 3; }"
             "if (p == 1) { background_index[0] = global.bg; background_visible[0] = true;"
             "  global.tile1 = tile_add(global.bg, 0, 0, 16, 16, 0, 0, 100);"
             "  background_delete(global.bg); font_delete(global.fnt); part_type_destroy(global.pt);"
             "  part_system_destroy(global.ps2); ds_list_destroy(global.l); global.phase = 2; }"
             "if (p == 0) {"
             "  global.bg = background_create_color(16, 16, c_red); background_index[0] = global.bg;"
             "  background_visible[0] = true; global.tile = tile_add(global.bg, 0, 0, 16, 16, 20, 20, 100);"
             "  global.fnt = font_add_sprite(0, ord(\"A\"), false, 1); draw_set_font(global.fnt);"
             "  global.ps = part_system_create(); global.pt = part_type_create(); part_type_life(global.pt, 100, 100);"
             "  global.em = part_emitter_create(global.ps); part_emitter_region(global.ps, global.em, 0, 10, 0, 10, 0, 0);"
             "  part_emitter_stream(global.ps, global.em, global.pt, 2);"
             "  global.ps2 = part_system_create(); global.pt2 = part_type_create();"
             "  global.em2 = part_emitter_create(global.ps2); part_emitter_stream(global.ps2, global.em2, global.pt2, 2);"
             "  global.m = ds_map_create(); global.l = ds_list_create(); ds_list_add(global.l, 1);"
             "  ds_map_add_list(global.m, \"k\", global.l);"
             "  global.b = buffer_create(16, buffer_fixed, 1); buffer_save(global.b, \"b.bin\");"
             "  global.b2 = buffer_create(16, buffer_fixed, 1); buffer_load_async(global.b2, \"b.bin\", 0, 16);"
             "  buffer_save_async(global.b, \"c.bin\", 0, 16); buffer_delete(global.b); buffer_delete(global.b2);"
             "  global.b3 = buffer_create(16, buffer_fixed, 1); buffer_async_group_begin(\"grp\");"
             "  buffer_save_async(global.b3, \"d.bin\", 0, 16); buffer_async_group_end(); buffer_delete(global.b3);"
             "  global.phase = 10; game_save(\"g.sav\"); global.phase = 1; room_goto(1); }")});
  g.objects[size_t(ctl)].persistent = true;
  g.Place(ctl, 0, 0);
  AddSecondRoom(g);
  return g;
}

TEST(EndToEndDeleteHolders, BackgroundsFontsParticlesStructuresBuffersSurfaces) {
  SGame g = DeletedGlobalsGame();
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunDrawn(g, interpreter, 40);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    const char* expected[] = {
        "cell surface-target exists=0",
        // Rooms and tiles keep the index, drawing nothing.
        "cell current-room bg=0 tile=0",
        "cell left-room bg=0 tile=0",
        "cell loaded-room bg=0 tile=0 exists=0",
        // A destroyed type's particles go with it; a destroyed system's emitter is refused.
        "cell part-type particles=0 type=0",
        "cell part-system exists=0",
        // A marked list destroyed on its own leaves its entry reading undefined.
        "cell ds-marked json={ \"k\": null } list=0",
        "cell ds-after map=0",
        // The asynchronous operations (one a group's) report, their buffers deleted meanwhile.
        "cell buffers async=3",
        "done",
    };
    for (const char* line : expected) EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.output;
  }
}

// A deleted parent is no parent any more, also once its index is handed out
// again: the newcomer is no ancestor, counts no instance of the old child,
// and the old child inherits nothing through it. The deleted object's own
// instance, whose object_index now names the newcomer, gets none of its events.
TEST(EndToEndDeleteHolders, AReusedParentIndexIsNoAncestor) {
  SGame g;
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0,
             "global.inh = 0; global.old = instance_create(0, 0, o_p); object_delete(o_p); var c; c = object_add();"
             "while (c != o_p && c >= 0) { object_delete(c); c = object_add(); }"
             "object_set_parent(c, o_q);"
             "global.k = c; instance_create(0, 0, o_b); with (global.old) event_user(0);"
             "show_debug_message(\"reused \" + string(c) + \" ancestor=\" + string(object_is_ancestor(o_b, c)) +"
             "  \" parent=\" + string(object_get_parent(o_b)) + \" number=\" + string(instance_number(c)) +"
             "  \" old=\" + string(global.old.object_index));"),
       Event(kStep, 2, "show_debug_message(\"inherited \" + string(global.inh)); game_end();")});
  int32_t p = g.AddObject("o_p", {});
  int32_t b = g.AddObject("o_b", {});
  g.AddObject("o_q", {Event(kStep, 0, "global.inh += 1;"), Event(kOther, 10, "global.inh += 100;")});
  g.objects[size_t(b)].parent = p;
  g.Place(ctl, 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 3);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("reused 1 ancestor=0 parent=-1 number=0 old=1")) << r.output;
    EXPECT_TRUE(r.Printed("inherited 0")) << r.output;
  }
}

// Sounds: a group unloaded while its sound plays, the emitter freed under
// the voice it plays (which stops it), a buffer sound freed while it plays and
// then its buffer deleted (a buffer
// a sound still uses is refused by design), an older-interface sound deleted
// while it plays; each voice is then
// asked about and changed, and the game goes on and ends.
TEST(EndToEndDeleteHolders, SoundsAndGroupsUnderTheirVoices) {
  SGame g;
  g.audioGroups = {"audiogroup_default", "grp_sfx"};
  AssetWriter::SSoundEntry main, sfx;
  main.name = "snd_main";
  main.fileName = "main.wav";
  sfx.name = "snd_sfx";
  sfx.fileName = "sfx.wav";
  sfx.group = 1;
  sfx.audoIndex = 0;
  g.sounds = {main, sfx};
  g.audio = {ToneWav(1.0)};
  const char* voices =
      "show_debug_message(\"cell \" + argument0 + \" group=\" + string(audio_is_playing(global.v1)) +"
      " \" emitter=\" + string(audio_is_playing(global.v2)) + \" buffer=\" + string(audio_is_playing(global.v3)) +"
      " \" main=\" + string(audio_is_playing(global.v4)));"
      "var v; for (v = 1; v <= 4; v += 1) { var h; h = variable_global_get(\"v\" + string(v));"
      " audio_sound_gain(h, 0.5, 0); audio_sound_pitch(h, 1.5); audio_sound_set_track_position(h, 0.1);"
      " audio_sound_get_track_position(h); }"
      "audio_emitter_position(global.em, 1, 2, 0);";
  g.scripts.push_back({"scr_voices", voices});
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0, "global.phase = 0; audio_group_load(1);"),
       Event(kOther, 72,
             "if (ds_map_find_value(async_load, \"group_id\") == 1) {"
             "  global.v1 = audio_play_sound(snd_sfx, 1, true); global.em = audio_emitter_create();"
             "  global.v2 = audio_play_sound_on(global.em, snd_main, true, 1);"
             "  global.buf = buffer_create(8820, buffer_fixed, 1); buffer_fill(global.buf, 0, buffer_u8, 7, 8820);"
             "  global.bs = audio_create_buffer_sound(global.buf, buffer_s16, 22050, 0, 8820, audio_mono);"
             "  global.v3 = audio_play_sound(global.bs, 1, true); global.v4 = audio_play_sound(snd_main, 1, true);"
             "  global.phase = 1; }"),
       Event(kStep, 0,
             "var p; p = global.phase;"
             "if (p == 5) { audio_stop_all(); show_debug_message(\"done\"); game_end(); }"
             "if (p == 4) { scr_voices(\"freed\"); global.phase = 5; }"
             "if (p == 3) { buffer_delete(global.buf); scr_voices(\"buffer-deleted\"); global.phase = 4; }"
             "if (p == 2) { scr_voices(\"later\"); global.phase = 3; }"
             "if (p == 1) { audio_group_unload(1); audio_free_buffer_sound(global.bs); sound_delete(snd_main);"
             "  audio_emitter_free(global.em);"
             "  scr_voices(\"same-step\"); global.phase = 2; }")});
  g.Place(ctl, 0, 0);
  AssetWriter::CWriter file;
  AssetWriter::WriteAUDO(file, {ToneWav(2.0)});
  std::vector<uint8_t> groupFile = file.Finish();
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 100000;  // the game ends once its phases are done; the run's timeout guards it
  o.gameFiles = {{"audiogroup1.dat", std::string(groupFile.begin(), groupFile.end())}};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  // The group's voices and the freed buffer sound's stop; the deleted
  // older-interface call leaves a newer sound alone.
  for (const char* when : {"same-step", "later", "buffer-deleted", "freed"})
    EXPECT_TRUE(r.Printed(std::string("cell ") + when + " group=0 emitter=0 buffer=0 main=1")) << when << r.Describe();
  EXPECT_TRUE(r.Printed("done")) << r.Describe();
  EXPECT_EQ(r.output.find("AL Error"), std::string::npos) << r.Describe();
}

// Holders of a sprite, background or surface other than instances: a font
// made from the sprite, a particle type drawing it (with particles alive),
// the object new instances take it from, the cursor, a view drawing into a
// surface freed under it, and texture handles a
// script keeps of a deleted sprite, background, font and freed surface, drawn
// through after the delete.
SGame TextureHoldersGame(const std::string& stale) {
  SGame g;
  g.sprites.push_back(SSprite{});
  const char* triangle =
      "draw_primitive_begin_texture(pr_trianglelist, argument0); draw_vertex_texture(0, 0, 0, 0);"
      "draw_vertex_texture(8, 0, 1, 0); draw_vertex_texture(0, 8, 0, 1); draw_primitive_end();";
  g.scripts.push_back({"scr_tri", triangle});
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0,
             "global.phase = 0; global.made = false; global.spr = sprite_duplicate(0); global.fnt = font_add_sprite(global.spr, ord(\"A\"),"
             "false, 1); global.pt = part_type_create(); part_type_sprite(global.pt, global.spr, false, false, false);"
             "part_type_life(global.pt, 100, 100); global.ps = part_system_create();"
             "part_particles_create(global.ps, 10, 10, global.pt, 5); cursor_sprite = global.spr;"
             "object_set_sprite(o_h, global.spr); instance_create(30, 30, o_h);"
             "global.bg = background_create_color(16, 16, c_blue); global.fs = sprite_duplicate(0);"
             "global.fnt2 = font_add_sprite(global.fs, ord(\"A\"), false, 1);"),
       Event(kDraw, 0,
             "if (!global.made) { global.made = true; global.srf = surface_create(16, 16);"
             "  global.ts = sprite_get_texture(global.spr, 0);"
             "  global.vs = surface_create(64, 64); view_enabled = true; view_visible[0] = true; view_wview[0] = 64;"
             "  view_hview[0] = 64; view_wport[0] = 64; view_hport[0] = 64; view_surface_id[0] = global.vs;"
             "  global.tb = background_get_texture(global.bg); global.tf = font_get_texture(global.fnt2);"
             "  global.tsf = surface_get_texture(global.srf); }"
             "draw_set_font(global.fnt); draw_text(0, 0, \"AA\");"
             "if (global.phase <= 1) { scr_tri(global.ts); scr_tri(global.tb); scr_tri(global.tf); scr_tri(global.tsf); }"
             "if (global.phase == 4) { show_debug_message(\"stale\"); scr_tri(" + stale + "); }"),
       Event(kStep, 2,
             "var p; p = global.phase;"
             "if (p == 3) { instance_create(40, 40, o_h);"
             "  show_debug_message(\"cell object-sprite=\" + string(object_get_sprite(o_h)) + \" new=\" +"
             "  string(instance_find(o_h, 1).sprite_index) + \" cursor=\" + string(cursor_sprite) + \" font=\" +"
             "  string(font_exists(global.fnt)) + \" particles=\" + string(part_particles_count(global.ps)) +"
             "  \" view=\" + string(view_surface_id[0] == global.vs) + string(surface_exists(global.vs)) +"
             "  \" app=\" + string(surface_exists(application_surface)));"
             "  global.phase = 4; }"
             "if (p == 2) { global.phase = 3; }"
             "if (p == 1) { sprite_delete(global.spr); background_delete(global.bg); font_delete(global.fnt2);"
             "  sprite_delete(global.fs); surface_free(global.srf); surface_free(global.vs);"
             "  surface_free(application_surface); global.phase = 2; }"
             "if (p == 0 && global.made) { global.phase = 1; }")});
  g.AddObject("o_h", {});
  g.Place(ctl, 0, 0);
  return g;
}

TEST(EndToEndDeleteHolders, TextureHoldersDrawAfterTheDelete) {
  // A stale sprite, background or surface handle is refused when drawn
  // through (the game ends with the error, having read nothing freed). The
  // sprite font's handle is a texture slot, handed out again to the next
  // texture made: it may name that one, and is only drawn through here.
  const std::pair<const char*, bool> kStale[] = {
      {"global.ts", true}, {"global.tb", true}, {"global.tsf", true}, {"global.tf", false}};
  for (const auto& c : kStale) {
    for (bool interpreter : {false, true}) {
      if (interpreter && std::string(c.first) != "global.ts") continue;
      SCOPED_TRACE(std::string(c.first) + (interpreter ? " interpreter" : " virtual machine"));
      SRunResult r = RunDrawn(TextureHoldersGame(c.first), interpreter, 20);
      ASSERT_TRUE(r.exited) << r.Describe();
      // The font and the particles keep what they took from the sprite; the
      // view keeps naming its freed surface, and the application surface
      // freed is made again.
      EXPECT_TRUE(r.Printed("cell object-sprite=1 new=1 cursor=1 font=1 particles=5 view=10 app=1")) << r.output;
      EXPECT_TRUE(r.Printed("stale")) << r.output;
      if (c.second) {
        EXPECT_NE(r.output.find("Illegal texture supplied."), std::string::npos) << r.output;
      }
    }
  }
}

// Each resource deleted by the holder's own event while that event runs: a
// time line from its moment, a path from End of Path, a sprite from Animation
// End and from Draw after drawing it, an object from its instance's Step, a
// particle type whose particles are dying into it, and the asynchronous
// event's own map.
SGame SelfDeleteGame() {
  SGame g;
  g.sprites.push_back(SSprite{});
  g.scripts.push_back({"scr_moment", "timeline_delete(timeline_index); global.moments += 1;"});
  int32_t ctl = g.AddObject(
      "o_ctl",
      {Event(kCreate, 0,
             "global.moments = 0; global.paths = 0; global.anims = 0; global.async = 0; global.steps = 0;"
             "global.tl = timeline_add(); timeline_moment_add_script(global.tl, 0, scr_moment);"
             "timeline_moment_add_script(global.tl, 1, scr_moment);"
             "global.pth = path_add(); path_add_point(global.pth, 0, 0, 100); path_add_point(global.pth, 2, 0, 100);"
             "global.spr = sprite_duplicate(0); global.spr2 = sprite_duplicate(0);"
             "global.ps = part_system_create(); global.dying = part_type_create(); global.born = part_type_create();"
             "part_type_life(global.dying, 1, 1); part_type_death(global.dying, 2, global.born);"
             "part_particles_create(global.ps, 5, 5, global.dying, 4);"
             "var b; b = buffer_create(4, buffer_fixed, 1); buffer_save(b, \"a.bin\");"
             "buffer_load_async(b, \"a.bin\", 0, 4);"
             "with (instance_create(0, 0, o_self)) { timeline_index = global.tl; timeline_running = true;"
             "  path_start(global.pth, 1, 1, true); sprite_index = global.spr; image_speed = 1; }"
             "with (instance_create(0, 0, o_drawn)) sprite_index = global.spr2;"
             "instance_create(0, 0, o_gone); instance_create(0, 0, o_gone);"),
       Event(kOther, 72, "global.async += 1; ds_map_destroy(async_load);"),
       Event(kStep, 0, "part_type_destroy(global.born);"),
       Event(kStep, 2,
             "global.steps += 1; if (global.steps == 6) {"
             "  show_debug_message(\"self moments=\" + string(global.moments) + \" paths=\" + string(global.paths) +"
             "  \" anims=\" + string(global.anims) + \" async=\" + string(global.async) + \" timeline=\" +"
             "  string(timeline_exists(global.tl)) + \" path=\" + string(path_exists(global.pth)) + \" sprite=\" +"
             "  string(sprite_exists(global.spr)) + \" drawn=\" + string(sprite_exists(global.spr2)) + \" object=\" +"
             "  string(object_exists(o_gone)) + \" gone=\" + string(instance_number(o_gone)) + \" particles=\" +"
             "  string(part_particles_count(global.ps)));"
             "  game_end(); }")});
  // Its path restarts at the end, so the event still names it.
  g.AddObject("o_self", {Event(kOther, 8, "path_delete(path_index); global.paths += 1;"),
                         // Without frames it wraps every step: the delete is asked for once.
                         Event(kOther, 7, "if (sprite_exists(sprite_index)) { sprite_delete(sprite_index);"
                                          " global.anims += 1; }")});
  g.AddObject("o_drawn", {Event(kDraw, 0, "if (sprite_exists(sprite_index)) { draw_self(); sprite_delete(sprite_index); }")});
  g.AddObject("o_gone", {Event(kStep, 0, "if (object_exists(object_index)) object_delete(object_index); x += 1;")});
  g.Place(ctl, 0, 0);
  return g;
}

TEST(EndToEndDeleteHolders, ResourcesDeletedByTheirHoldersOwnEvents) {
  SGame g = SelfDeleteGame();
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunDrawn(g, interpreter, 12);
    EXPECT_EQ(r.exitCode, 0) << r.Describe();
    EXPECT_TRUE(r.Printed("self moments=1 paths=1 anims=1 async=1 timeline=0 path=0 sprite=0 drawn=0 object=0 gone=0 "
                          "particles=0"))
        << r.output;
  }
}

}  // namespace
