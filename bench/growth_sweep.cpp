// growth_sweep: the rest of what a game fills, finds, deletes or moves one
// entry at a time (beside growth's tables), and memory under make-and-delete.
//
//   growth_sweep [-runs R] [-timeout S] [TABLE ...] [N ...]
//     As growth (GrowthRun.h): each TABLE filled with N entries by a game run
//     through the real start-up, which times the fill itself; counts default
//     to 10000, 40000 and 160000. The tables are listed in kTables below.
//   growth_sweep -churn SECONDS [-every S] [KIND ...]
//     One game per KIND (default: each but "all", the kinds together) that makes and deletes 10 things of
//     that kind each step, stepping without waits for SECONDS; every S
//     seconds (default SECONDS / 10) the tracked allocator's bytes in use and
//     the process's resident size are sampled. The row gives the steps run,
//     the bytes at the first and last sample and the slopes after the first
//     sample (KB a minute and bytes per 1000 steps).
//   growth_sweep -tolva SECONDS [-every S] [-seed K] [-nof1]
//     Tolva played with random keys and clicks at its own frame rate (F1, the
//     level skip, among them unless -nof1), sampled the same way (one line a
//     sample, with what the game holds).
// Pin it to one CPU: `taskset -c 5 build/release/growth_sweep ds_priority_add 10000 40000 160000`.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Files/Debug/Debug_Link.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/IO/IO_Main.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Game/Game_Binding.h"
#include "Game/Game_Descriptor.h"
#include "GrowthRun.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"
#include "support/ToneWav.h"

using namespace EndToEnd;

namespace {

struct STable {
  const char* name;
  const char* setup;  // untimed, before the fill; may use n
  const char* fill;   // one entry, in a for over i < n
  const char* check;  // the answer printed after the fill
  bool pixels = false;  // offscreen OpenGL rather than the dummy driver (surfaces)
  // Stepped rows (the instance lists): `setup` in the Create, `pre` at the
  // first step, `fill` at the second (the timer starts), `mid` at the third;
  // the answer `check` at the fourth. Each runs once (not per i); `OBJ` names
  // o_sorted (its Create sets depth = -y) in a row named *_differ, o_thing
  // (depth 0) in *_equal, `POBJ` their persistent twins, and `QOBJ` one
  // whose Create sets depth = -y (*_differ) or depth = 1 (*_equal), then
  // destroys it.
  bool stepped = false;
  const char* pre = "";
  const char* mid = "";
  bool persistentRoom = false;  // the first room is persistent
};

// n instances of OBJ at scattered y, the first one's id in global.first.
#define MAKE_CODE \
  "global.first = instance_create(0, 0, OBJ); for (i = 1; i < n; i += 1) instance_create(0, (i * 7919) mod n, OBJ);"

// Every game has spr_a (a 4 x 4 file sprite), snd (a short tone), scr_a, o_thing
// (an object with no events) and a save folder to write to.
const STable kTables[] = {
    // Lists: at the end, at the front and in the middle; taken from the front and the end.
    {"ds_list_insert_end", "r = ds_list_create();", "ds_list_insert(r, i, i);", "ds_list_find_value(r, n - 1)"},
    {"ds_list_insert_front", "r = ds_list_create();", "ds_list_insert(r, 0, i);", "ds_list_find_value(r, 0)"},
    {"ds_list_insert_middle", "r = ds_list_create();", "ds_list_insert(r, i div 2, i);",
     "ds_list_find_value(r, n div 2)"},
    {"ds_list_delete_front", "r = ds_list_create(); for (i = 0; i < n; i += 1) ds_list_add(r, i);",
     "ds_list_delete(r, 0);", "ds_list_size(r)"},
    {"ds_list_delete_end", "r = ds_list_create(); for (i = 0; i < n; i += 1) ds_list_add(r, i);",
     "ds_list_delete(r, n - 1 - i);", "ds_list_size(r)"},
    // Priorities: added in a scattered order; the least and the greatest taken; every one changed.
    {"ds_priority_add", "r = ds_priority_create();", "ds_priority_add(r, i, (i * 7919) mod 100003);",
     "string(ds_priority_find_min(r)) + \" \" + string(ds_priority_find_max(r))"},
    {"ds_priority_delete_min",
     "r = ds_priority_create(); for (i = 0; i < n; i += 1) ds_priority_add(r, i, (i * 7919) mod 100003);",
     "last = ds_priority_delete_min(r);", "last"},
    {"ds_priority_delete_max",
     "r = ds_priority_create(); for (i = 0; i < n; i += 1) ds_priority_add(r, i, (i * 7919) mod 100003);",
     "last = ds_priority_delete_max(r);", "last"},
    {"ds_priority_change",
     "r = ds_priority_create(); for (i = 0; i < n; i += 1) ds_priority_add(r, i, (i * 7919) mod 100003);",
     "ds_priority_change_priority(r, i, -i);", "ds_priority_find_min(r)"},
    {"ds_priority_find_value",
     "r = ds_priority_create(); for (i = 0; i < n; i += 1) ds_priority_add(r, \"k\" + string(i), i mod 1000);",
     "last = ds_priority_find_priority(r, \"k\" + string(n - 1 - i));", "last"},
    {"ds_priority_delete_value",
     "r = ds_priority_create(); for (i = 0; i < n; i += 1) ds_priority_add(r, i, (i * 7919) mod 100003);",
     "ds_priority_delete_value(r, (i * 7919) mod n);", "ds_priority_size(r)"},
    {"ds_list_queue", "r = ds_list_create(); for (i = 0; i < 100; i += 1) ds_list_add(r, i);",
     "ds_list_add(r, i); ds_list_delete(r, 0);", "ds_list_find_value(r, 0)"},
    {"ds_queue_enqueue", "r = ds_queue_create();", "ds_queue_enqueue(r, i);", "ds_queue_tail(r)"},
    {"ds_queue_dequeue", "r = ds_queue_create(); for (i = 0; i < n; i += 1) ds_queue_enqueue(r, i);",
     "last = ds_queue_dequeue(r);", "last"},
    {"ds_stack_push", "r = ds_stack_create();", "ds_stack_push(r, i);", "ds_stack_top(r)"},
    {"ds_stack_pop", "r = ds_stack_create(); for (i = 0; i < n; i += 1) ds_stack_push(r, i);",
     "last = ds_stack_pop(r);", "last"},
    // A grid one column wider each time; one of four columns a row longer each time.
    {"ds_grid_resize", "r = ds_grid_create(1, 1);", "ds_grid_resize(r, i + 1, 1); ds_grid_set(r, i, 0, i);",
     "ds_grid_get(r, n - 1, 0)"},
    {"ds_grid_add_rows", "r = ds_grid_create(4, 1);", "ds_grid_resize(r, 4, i + 1); ds_grid_set(r, 3, i, i);",
     "ds_grid_get(r, 3, n - 1)"},
    // Maps held in a map; a map saved and loaded, written and read back (once, of n keys).
    {"ds_map_nested", "r = ds_map_create();",
     "o = ds_map_create(); ds_map_add(o, \"v\", i); ds_map_add_map(r, i, o);",
     "ds_map_find_value(ds_map_find_value(r, n - 1), \"v\")"},
    {"ds_map_secure_once", "r = ds_map_create(); for (i = 0; i < n; i += 1) ds_map_add(r, i, i);",
     "if (i == 0) { ds_map_secure_save(r, \"m.dat\"); o = ds_map_secure_load(\"m.dat\"); }",
     "ds_map_size(o)"},
    {"ds_map_write_read_once", "r = ds_map_create(); for (i = 0; i < n; i += 1) ds_map_add(r, i, i);",
     "if (i == 0) { s = ds_map_write(r); o = ds_map_create(); ds_map_read(o, s); }", "ds_map_find_value(o, n - 1)"},
    {"ds_list_write_read_once", "r = ds_list_create(); for (i = 0; i < n; i += 1) ds_list_add(r, i);",
     "if (i == 0) { s = ds_list_write(r); o = ds_list_create(); ds_list_read(o, s); }",
     "ds_list_find_value(o, n - 1)"},
    {"ds_grid_write_read_once", "r = ds_grid_create(n, 1); for (i = 0; i < n; i += 1) ds_grid_set(r, i, 0, i);",
     "if (i == 0) { s = ds_grid_write(r); o = ds_grid_create(1, 1); ds_grid_read(o, s); }",
     "ds_grid_get(o, n - 1, 0)"},
    // Buffers: growing by a number or a string, then read back at scattered places.
    {"buffer_write", "r = buffer_create(1, buffer_grow, 1);", "buffer_write(r, buffer_u32, i);", "buffer_tell(r)"},
    {"buffer_write_string", "r = buffer_create(1, buffer_grow, 1);", "buffer_write(r, buffer_string, \"ab\");",
     "buffer_tell(r)"},
    {"buffer_seek_read",
     "r = buffer_create(1, buffer_grow, 1); for (i = 0; i < n; i += 1) buffer_write(r, buffer_u32, i);",
     "buffer_seek(r, buffer_seek_start, 4 * ((i * 7919) mod n)); s += buffer_read(r, buffer_u32);", "s"},
    {"vertex_appends",
     "vertex_format_begin(); vertex_format_add_position(); vertex_format_add_colour(); o = vertex_format_end();"
     "r = vertex_create_buffer(); vertex_begin(r, o);",
     "vertex_position(r, i, i); vertex_colour(r, c_red, 1);", "vertex_get_number(r)"},
    // Instances: made and destroyed while n - 1 stay; each of n given a name of its own.
    {"instance_churn", "", "last = instance_create(0, 0, o_thing); with (last) instance_destroy();",
     "instance_number(o_thing)"},
    {"instance_destroy_by_id",
     "first = instance_create(0, 0, o_thing); for (i = 1; i < n; i += 1) instance_create(0, 0, o_thing);",
     "with (first + i) instance_destroy();", "instance_number(o_thing)"},
    {"instance_own_names",
     "first = instance_create(0, 0, o_thing); for (i = 1; i < n; i += 1) instance_create(0, 0, o_thing);",
     "with (first + i) { variable_local_set(\"w\" + string(global.k), global.k);"
     " global.v = variable_local_get(\"w\" + string(global.k)); } global.k += 1;",
     "global.v"},
    {"audio_voices", "", "last = audio_play_sound(snd, 1, false);", "audio_is_playing(last)"},
    {"part_particles", "r = part_system_create(); o = part_type_create(); part_type_life(o, 1000, 1000);",
     "part_particles_create(r, i, 0, o, 1);", "part_particles_count(r)"},
    {"mp_grid_add_cell", "r = mp_grid_create(0, 0, n, 1, 16, 16);", "mp_grid_add_cell(r, i, 0);",
     "mp_grid_get_cell(r, n - 1, 0)"},
    // Moments at later steps, then at earlier ones (each goes first).
    {"timeline_moments", "r = timeline_add();", "timeline_moment_add_script(r, i, scr_a);", "timeline_size(r)"},
    {"timeline_moments_back", "r = timeline_add();", "timeline_moment_add_script(r, n - i, scr_a);",
     "timeline_size(r)"},
    {"timelines", "", "last = timeline_add();", "last"},
    {"rooms", "", "last = room_add();", "last"},
    {"fonts_from_sprite", "", "last = font_add_sprite(spr_a, 65, false, 0);", "last"},
    // Script-made strings and arrays.
    {"string_concat", "s = \"\";", "s += \"x\";", "string_length(s)"},
    {"array_by_index", "", "b[i] = i;", "array_length_1d(b)"},
    {"array_of_strings", "", "b[i] = \"s\" + string(i);", "b[n - 1]"},
    {"array_2d_by_index", "", "b[i div 100, i mod 100] = i;", "array_height_2d(b)"},
    {"sprite_merge", "r = sprite_duplicate(spr_a); o = sprite_duplicate(spr_a);", "sprite_merge(r, o);",
     "sprite_get_number(r)", true},
    {"sprite_add_from_surface",
     "o = surface_create(4, 4); surface_set_target(o); draw_clear(c_red); surface_reset_target();"
     "r = sprite_create_from_surface(o, 0, 0, 4, 4, false, false, 0, 0);",
     "sprite_add_from_surface(r, o, 0, 0, 4, 4, false, false);", "sprite_get_number(r)", true},
    // A buffer one byte longer each time, the new byte written.
    {"buffer_resize", "r = buffer_create(1, buffer_fixed, 1);",
     "buffer_resize(r, i + 2); buffer_poke(r, i + 1, buffer_u8, i mod 256);",
     "string(buffer_get_size(r)) + \" \" + string(buffer_peek(r, n, buffer_u8))"},
    // Path points: at the end, at the front, taken from the front.
    {"path_add_point", "r = path_add();", "path_add_point(r, i, i, 100);", "path_get_number(r)"},
    {"path_insert_front", "r = path_add();", "path_insert_point(r, 0, i, i, 100);", "path_get_number(r)"},
    {"path_delete_front", "r = path_add(); for (i = 0; i < n; i += 1) path_add_point(r, i, i, 100);",
     "path_delete_point(r, 0);", "path_get_number(r)"},
    // Events: a new object with one each; one object gaining a collision handler for each new object.
    {"object_event_add", "", "last = object_add(); object_event_add(last, ev_create, 0, \"x = 1;\");", "last"},
    {"object_collisions_add", "r = object_add();",
     "last = object_add(); object_event_add(r, ev_collision, last, \"x += 1;\");", "last"},
    {"surface_churn", "", "last = surface_create(4, 4); surface_free(last);", "surface_exists(last)", true},
    // The instance lists at depths that differ (depth = -y) and equal: each way an instance joins or leaves the
    // room's depth-ordered list and its object's lists, all n in one step.
    {"lists_create_differ", "", "for (i = 0; i < n; i += 1) instance_create(0, (i * 7919) mod n, OBJ);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_create_equal", "", "for (i = 0; i < n; i += 1) instance_create(0, (i * 7919) mod n, OBJ);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_create_at_depth_differ", MAKE_CODE, "for (i = 0; i < n; i += 1) instance_create(0, 0, o_mid);", "instance_number(o_mid)", false, true, "", "", false},
    {"lists_create_at_depth_equal", MAKE_CODE, "for (i = 0; i < n; i += 1) instance_create(0, 0, o_mid);", "instance_number(o_mid)", false, true, "", "", false},
    {"lists_copy_differ", MAKE_CODE, "for (i = 0; i < n; i += 1) with (global.first + i) instance_copy(false);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_copy_equal", MAKE_CODE, "for (i = 0; i < n; i += 1) with (global.first + i) instance_copy(false);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_destroy_differ", MAKE_CODE, "with (OBJ) instance_destroy();", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_destroy_equal", MAKE_CODE, "with (OBJ) instance_destroy();", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_destroy_by_id_differ", MAKE_CODE, "for (i = 0; i < n; i += 1) with (global.first + (i * 7919) mod n) instance_destroy();", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_destroy_by_id_equal", MAKE_CODE, "for (i = 0; i < n; i += 1) with (global.first + (i * 7919) mod n) instance_destroy();", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_deactivate_object_differ", MAKE_CODE, "instance_deactivate_object(OBJ);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_deactivate_object_equal", MAKE_CODE, "instance_deactivate_object(OBJ);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_activate_object_differ", MAKE_CODE, "instance_activate_object(OBJ);", "instance_number(OBJ)", false, true, "instance_deactivate_object(OBJ);", "", false},
    {"lists_activate_object_equal", MAKE_CODE, "instance_activate_object(OBJ);", "instance_number(OBJ)", false, true, "instance_deactivate_object(OBJ);", "", false},
    {"lists_deactivate_id_differ", MAKE_CODE, "for (i = 0; i < n; i += 1) instance_deactivate_object(global.first + i);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_deactivate_id_equal", MAKE_CODE, "for (i = 0; i < n; i += 1) instance_deactivate_object(global.first + i);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_activate_id_differ", MAKE_CODE, "for (i = 0; i < n; i += 1) instance_activate_object(global.first + i);", "instance_number(OBJ)", false, true, "instance_deactivate_object(OBJ);", "", false},
    {"lists_activate_id_equal", MAKE_CODE, "for (i = 0; i < n; i += 1) instance_activate_object(global.first + i);", "instance_number(OBJ)", false, true, "instance_deactivate_object(OBJ);", "", false},
    {"lists_deactivate_region_differ", MAKE_CODE, "instance_deactivate_region(-10, -10, n + 20, n + 20, true, true);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_deactivate_region_equal", MAKE_CODE, "instance_deactivate_region(-10, -10, n + 20, n + 20, true, true);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_activate_region_differ", MAKE_CODE, "instance_activate_region(-10, -10, n + 20, n + 20, true);", "instance_number(OBJ)", false, true, "instance_deactivate_object(OBJ);", "", false},
    {"lists_activate_region_equal", MAKE_CODE, "instance_activate_region(-10, -10, n + 20, n + 20, true);", "instance_number(OBJ)", false, true, "instance_deactivate_object(OBJ);", "", false},
    {"lists_instance_change_differ", MAKE_CODE, "with (OBJ) instance_change(o_other, false);", "instance_number(o_other)", false, true, "", "", false},
    {"lists_instance_change_equal", MAKE_CODE, "with (OBJ) instance_change(o_other, false);", "instance_number(o_other)", false, true, "", "", false},
    {"lists_room_end_differ", MAKE_CODE, "room_goto(room_b);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_room_end_equal", MAKE_CODE, "room_goto(room_b);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_persistent_leave_differ", MAKE_CODE, "room_goto(room_b);", "instance_number(OBJ)", false, true, "", "", true},
    {"lists_persistent_leave_equal", MAKE_CODE, "room_goto(room_b);", "instance_number(OBJ)", false, true, "", "", true},
    {"lists_persistent_return_differ", MAKE_CODE, "room_goto(room0);", "instance_number(OBJ)", false, true, "room_goto(room_b);", "", true},
    {"lists_persistent_return_equal", MAKE_CODE, "room_goto(room0);", "instance_number(OBJ)", false, true, "room_goto(room_b);", "", true},
    {"lists_room_instance_add_differ", "for (i = 0; i < n; i += 1) room_instance_add(room_b, 0, (i * 7919) mod n, OBJ);", "room_goto(room_b);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_room_instance_add_equal", "for (i = 0; i < n; i += 1) room_instance_add(room_b, 0, (i * 7919) mod n, OBJ);", "room_goto(room_b);", "instance_number(OBJ)", false, true, "", "", false},
    {"lists_carried_differ", "for (i = 0; i < n; i += 1) instance_create(0, (i * 7919) mod n, POBJ);", "room_goto(room_b);", "instance_number(POBJ)", false, true, "", "", false},
    {"lists_carried_equal", "for (i = 0; i < n; i += 1) instance_create(0, (i * 7919) mod n, POBJ);", "room_goto(room_b);", "instance_number(POBJ)", false, true, "", "", false},
    {"lists_game_load_differ", MAKE_CODE, "game_load(\"g.sav\");", "instance_number(OBJ)", false, true, "game_save(\"g.sav\");", "", false},
    {"lists_game_load_equal", MAKE_CODE, "game_load(\"g.sav\");", "instance_number(OBJ)", false, true, "game_save(\"g.sav\");", "", false},
    // Instances placed in the next room that change their depth in their Create and destroy themselves (QOBJ):
    // the room's start frees all n while they wait in the depth-change queue.
    {"lists_queued_destroy_differ", "for (i = 0; i < n; i += 1) room_instance_add(room_b, 0, (i * 7919) mod n, QOBJ);", "room_goto(room_b);", "instance_number(QOBJ)", false, true, "", "", false},
    {"lists_queued_destroy_equal", "for (i = 0; i < n; i += 1) room_instance_add(room_b, 0, (i * 7919) mod n, QOBJ);", "room_goto(room_b);", "instance_number(QOBJ)", false, true, "", "", false},
};

SGame BaseGame() {
  SGame g;
  g.sprites.push_back({"spr_a", 4, 4, 0xFFFF0000u});
  AssetWriter::SSoundEntry tone;
  tone.name = "snd";
  tone.fileName = "snd.wav";
  g.sounds = {tone};
  g.audio = {ToneWav(0.05)};
  g.optionFlags = 0x14;  // the newer audio interface
  g.scripts.push_back({"scr_a", "x += 1;"});
  g.AddObject("o_thing", {});
  return g;
}

SRunOptions BaseOptions(int32_t timeout, bool pixels) {
  SRunOptions o;
  o.pixels = pixels;
  o.maxFrames = 3;
  o.timeoutSeconds = timeout;
  // A sound card that plays nowhere: voices are made as on any machine.
  o.environment = {{"ALSOFT_DRIVERS", "null"}};
  return o;
}

std::string Replaced(std::string text, const char* from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, std::strlen(from), to);
  return text;
}

// A stepped row: the step count and the start time are kept in lists, which a
// saved game does not hold (a load puts back the globals).
double SweepStepped(const STable& t, int64_t n, int32_t timeout, std::string* answer) {
  SGame g = BaseGame();
  bool differ = std::strstr(t.name, "_differ") != nullptr;
  g.AddObject("o_sorted", {Event(kCreate, 0, "depth = -y;")});
  int32_t p = g.AddObject("o_pthing", {});
  g.objects[size_t(p)].persistent = true;
  p = g.AddObject("o_psorted", {Event(kCreate, 0, "depth = -y;")});
  g.objects[size_t(p)].persistent = true;
  g.objects[size_t(g.AddObject("o_mid", {}))].depth = -5000;
  g.AddObject("o_other", {});
  g.AddObject("o_qsorted", {Event(kCreate, 0, "depth = -y; instance_destroy();")});
  g.AddObject("o_qthing", {Event(kCreate, 0, "depth = 1; instance_destroy();")});
  auto code = [&](const char* text) {
    std::string c = Replaced(text, "QOBJ", differ ? "o_qsorted" : "o_qthing");
    c = Replaced(c, "POBJ", differ ? "o_psorted" : "o_pthing");
    return Replaced(c, "OBJ", differ ? "o_sorted" : "o_thing");
  };
  std::string head = "var n, i, f; n = " + std::to_string(n) + ";";
  std::string create = head + "global.q = ds_list_create(); global.tl = ds_list_create();" + code(t.setup);
  std::string step = head + "ds_list_add(global.q, 0); f = ds_list_size(global.q);"
                     "if (f == 1) { " + code(t.pre) + " }"
                     "if (f == 2) { ds_list_add(global.tl, get_timer()); " + code(t.fill) + " }"
                     "if (f == 3) { " + code(t.mid) + " }"
                     "if (f == 4) { show_debug_message(\"fill \" + string(get_timer() - ds_list_find_value(global.tl, 0)) + "
                     "\" \" + string(" + code(t.check) + ")); game_end(); }";
  int32_t fill = g.AddObject("o_fill", {Event(kCreate, 0, create), Event(kStep, 0, step)});
  g.objects[size_t(fill)].persistent = true;
  g.Place(fill, 0, 0);
  g.rooms[0].persistent = t.persistentRoom ? 1 : 0;
  AssetWriter::SRoomEntry b;
  b.name = "room_b";
  g.rooms.push_back(b);
  g.header.roomOrder = {0, 1};
  SRunOptions o = BaseOptions(timeout, t.pixels);
  o.maxFrames = 8;
  // The machine is shared: the row gives the game process's CPU time from
  // the top of the second step's frame to the top of the fourth's (the
  // game's own timer, wall time, follows the answer).
  o.onFrame = [](CFrame& f) {
    timespec c{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
    f.Note(std::to_string(f.number) + " " + std::to_string(double(c.tv_sec) * 1e6 + double(c.tv_nsec) / 1e3));
    return true;
  };
  EndToEnd::SRunResult r = GrowthRun::RunQuiet(g, o);
  if (r.timedOut) return -2;
  size_t at = r.output.find("fill ");
  double cpu[8] = {};
  for (const std::string& note : r.notes) {
    int frame = -1;
    double us = 0;
    if (std::sscanf(note.c_str(), "%d %lf", &frame, &us) == 2 && frame >= 0 && frame < 8) cpu[frame] = us;
  }
  if (at == std::string::npos || cpu[1] <= 0 || cpu[3] <= 0) {
    std::fprintf(stderr, "%s %lld: no result\n%s\n", t.name, static_cast<long long>(n), r.Describe().c_str());
    return -1;
  }
  size_t space = r.output.find(' ', at + 5), end = r.output.find('\n', at);
  char wall[48];
  std::snprintf(wall, sizeof wall, " (wall %.1f ms)", std::atof(r.output.c_str() + at + 5) / 1000.0);
  *answer = (space != std::string::npos && space < end ? r.output.substr(space + 1, end - space - 1) : "") + wall;
  return cpu[3] - cpu[1];
}

double Sweep(size_t index, int64_t n, int32_t timeout, std::string* answer) {
  const STable& t = kTables[index];
  if (t.stepped) return SweepStepped(t, n, timeout, answer);
  SGame g = BaseGame();
  g.Place(g.AddObject("o_fill", {Event(kCreate, 0, GrowthRun::FillCode(t.setup, t.fill, t.check, n))}), 0, 0);
  return GrowthRun::RunOnce(g, t.name, n, BaseOptions(timeout, t.pixels), answer);
}

// ---- Memory under make-and-delete ----

struct SChurn {
  const char* name;
  const char* step;  // makes and deletes one thing (run 10 times a step, k the count)
  bool pixels = false;
};

const SChurn kChurns[] = {
    {"instances", "d = instance_create(0, 0, o_thing); d.v = k; d.s = \"s\" + string(k); with (d) instance_destroy();"},
    {"ds_list", "d = ds_list_create(); ds_list_add(d, 1, \"a\"); ds_list_insert(d, 0, 2); ds_list_destroy(d);"},
    {"ds_map", "d = ds_map_create(); ds_map_add(d, \"a\", 1); ds_map_add(d, k, \"x\"); ds_map_destroy(d);"},
    {"ds_map_nested",
     "d = ds_map_create(); e = ds_list_create(); ds_list_add(e, 1); ds_map_add_list(d, \"l\", e);"
     "e = ds_map_create(); ds_map_add(e, \"v\", k); ds_map_add_map(d, \"m\", e); ds_map_destroy(d);"},
    {"ds_grid", "d = ds_grid_create(4, 4); ds_grid_resize(d, 8, 8); ds_grid_set(d, 7, 7, \"x\"); ds_grid_destroy(d);"},
    {"ds_queue_stack",
     "d = ds_queue_create(); ds_queue_enqueue(d, \"a\", 2); ds_queue_destroy(d);"
     "d = ds_stack_create(); ds_stack_push(d, \"a\", 2); ds_stack_destroy(d);"},
    {"ds_priority", "d = ds_priority_create(); ds_priority_add(d, \"a\", 1); ds_priority_add(d, 2, 0); ds_priority_destroy(d);"},
    {"ds_write_read",
     "d = ds_list_create(); ds_list_add(d, 1, \"a\"); e = ds_list_create(); ds_list_read(e, ds_list_write(d));"
     "ds_list_destroy(d); ds_list_destroy(e);"
     "d = ds_map_create(); ds_map_add(d, \"a\", 1); e = ds_map_create(); ds_map_read(e, ds_map_write(d));"
     "ds_map_destroy(d); ds_map_destroy(e);"},
    {"buffers", "d = buffer_create(16, buffer_grow, 1); buffer_write(d, buffer_string, \"hello\"); buffer_delete(d);"},
    {"vertex_buffers",
     "d = vertex_create_buffer(); vertex_begin(d, global.fmt); vertex_position(d, 1, 2); vertex_colour(d, c_red, 1);"
     "vertex_end(d); vertex_delete_buffer(d);"},
    {"models", "d = d3d_model_create(); d3d_model_destroy(d);"},
    {"surfaces", "d = surface_create(8, 8); surface_free(d);", true},
    {"particles",
     "d = part_system_create(); e = part_type_create(); part_particles_create(d, 0, 0, e, 5);"
     "part_type_destroy(e); part_system_destroy(d);"},
    {"audio_emitters", "d = audio_emitter_create(); audio_emitter_free(d);"},
    {"audio_voices", "d = audio_play_sound(snd, 1, false); audio_stop_sound(d);"},
    {"mp_grids", "d = mp_grid_create(0, 0, 4, 4, 16, 16); mp_grid_add_cell(d, 1, 1); mp_grid_destroy(d);"},
    {"timelines", "d = timeline_add(); timeline_moment_add_script(d, 0, scr_a); timeline_delete(d);"},
    {"paths", "d = path_add(); path_add_point(d, 1, 1, 100); path_delete(d);"},
    {"backgrounds", "d = background_create_colour(4, 4, c_red); background_delete(d);"},
    {"sprites", "d = sprite_duplicate(spr_a); sprite_delete(d);"},
    {"fonts", "d = font_add_sprite(spr_a, 65, false, 0); font_delete(d);"},
    {"objects", "d = object_add(); object_event_add(d, ev_step, 0, \"x += 1;\"); object_delete(d);"},
    {"strings_arrays", "s = \"\"; for (j = 0; j < 50; j += 1) s += \"ab\"; a = 0; a[50] = s; a[3, 3] = 1;"},
};

int64_t ResidentKb() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return int64_t(resident) * sysconf(_SC_PAGESIZE) / 1024;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A sample: "<seconds> <frame> <tracked bytes> <tracked blocks> <resident KB>".
std::string Sample(double seconds, int32_t frame) {
  char line[128];
  std::snprintf(line, sizeof line, "%.1f %d %d %d %lld", seconds, frame, MemoryManager::BytesInUse(),
                MemoryManager::BlockCount(), static_cast<long long>(ResidentKb()));
  return line;
}

struct SSample {
  double seconds = 0;
  int64_t frame = 0, bytes = 0, blocks = 0, residentKb = 0;
};

std::vector<SSample> Parse(const std::vector<std::string>& notes) {
  std::vector<SSample> out;
  for (const std::string& n : notes) {
    SSample s;
    long long f = 0, b = 0, k = 0, r = 0;
    if (std::sscanf(n.c_str(), "%lf %lld %lld %lld %lld", &s.seconds, &f, &b, &k, &r) == 5) {
      s.frame = f;
      s.bytes = b;
      s.blocks = k;
      s.residentKb = r;
      out.push_back(s);
    }
  }
  return out;
}

int Churn(double seconds, double every, const std::vector<std::string>& kinds) {
  std::printf("%-16s %9s %12s %12s %10s %12s %14s %12s\n", "kind", "steps", "bytes first", "bytes last",
              "KB/min", "B/1000 steps", "RSS KB first", "RSS KB/min");
  // "all": every kind's make-and-delete in one game (the surfaces' too: it runs offscreen).
  // Objects stay out of it: their deleted indices count toward the object cap, reached within minutes.
  std::string allSteps;
  for (const SChurn& c : kChurns)
    if (std::strcmp(c.name, "objects") != 0) allSteps += c.step;
  std::vector<SChurn> churns(std::begin(kChurns), std::end(kChurns));
  churns.push_back({"all", allSteps.c_str(), true});
  int failures = 0;
  for (const SChurn& c : churns) {
    bool chosen = kinds.empty() ? std::strcmp(c.name, "all") != 0 : false;
    for (const std::string& k : kinds) chosen = chosen || k == c.name;
    if (!chosen) continue;
    SGame g = BaseGame();
    g.rooms[0].speed = 9999;  // no wait between frames
    std::string create =
        "vertex_format_begin(); vertex_format_add_position(); vertex_format_add_colour(); global.fmt = "
        "vertex_format_end();";
    std::string step = "var d, e, k, j, s, a; for (k = 0; k < 10; k += 1) { " + std::string(c.step) + " }";
    g.Place(g.AddObject("o_churn", {Event(kCreate, 0, create), Event(kStep, 0, step)}), 0, 0);
    SRunOptions o = BaseOptions(int32_t(seconds) + 120, c.pixels);
    o.maxFrames = 2000000000;
    double start = -1, next = 0;
    o.onFrame = [&](CFrame& f) {
      double now = Now();
      if (f.number == 2) {  // after the room's first steps
        start = now;
        next = now + every;
      }
      if (start >= 0 && now >= next) {
        f.Note(Sample(now - start, f.number));
        next += every;
        return now - start < seconds;
      }
      return true;
    };
    SRunResult r = GrowthRun::RunQuiet(g, o);
    std::vector<SSample> s = Parse(r.notes);
    if (s.size() < 2 || r.output.find("ERROR") != std::string::npos) {
      std::printf("%-16s failed (%zu samples) %s\n", c.name, s.size(), r.output.substr(0, 1200).c_str());
      ++failures;
      continue;
    }
    const SSample& a = s.front();
    const SSample& b = s.back();
    double minutes = (b.seconds - a.seconds) / 60.0;
    std::printf("%-16s %9lld %12lld %12lld %10.2f %12.2f %14lld %12.1f\n", c.name, static_cast<long long>(b.frame),
                static_cast<long long>(a.bytes), static_cast<long long>(b.bytes), (b.bytes - a.bytes) / 1024.0 / minutes,
                double(b.bytes - a.bytes) * 1000.0 / double(b.frame - a.frame), static_cast<long long>(a.residentKb),
                (b.residentKb - a.residentKb) / minutes);
    for (const SSample& x : s)
      std::printf("  %8.1f s %10lld steps %12lld bytes %9lld blocks %9lld KB resident\n", x.seconds,
                  static_cast<long long>(x.frame), static_cast<long long>(x.bytes), static_cast<long long>(x.blocks),
                  static_cast<long long>(x.residentKb));
    std::fflush(stdout);
  }
  return failures ? 1 : 0;
}

// ---- Tolva under random input ----

std::mt19937 g_random;
double g_tolvaStart = 0, g_tolvaSeconds = 0, g_tolvaEvery = 60, g_tolvaNext = 0;
int32_t g_tolvaFrame = 0;
int32_t g_keyDown[8] = {};
bool g_levelSkips = true;  // F1 among the random keys
FILE* g_samples = stdout;

void TolvaFrame() {
  Start_Frame();
  ++g_tolvaFrame;
  double now = Now();
  if (now >= g_tolvaNext) {
    // What the game holds: its instances, its level, particles and emitters in use.
    int32_t instances = 0, particles = 0, emitters = 0;
    double level = -1;
    for (CInstance* i = Run_CurrentRoom ? Run_CurrentRoom->active.first : nullptr; i; i = i->next) {
      if (i->deleted) continue;
      ++instances;
      if (i->objectIndex == OBJ_gameController) level = i->variableSlots[SLOT_level].real;
    }
    for (int32_t p = 0; p < ParticleSystem_Count(); ++p) particles += ParticleSystem_ParticleCount(p);
    for (int32_t e = 0; e < g_AudioEmitters.Count; ++e) emitters += Audio_EmitterExists(e) ? 1 : 0;
    std::fprintf(g_samples, "%s %d %g %d %d\n", Sample(now - g_tolvaStart, g_tolvaFrame).c_str(), instances, level,
                 particles, emitters);
    std::fflush(g_samples);
    g_tolvaNext += g_tolvaEvery;
    if (now - g_tolvaStart >= g_tolvaSeconds) Run_Running = 0;
  }
  // Arrows, Space, Enter and F1 go down and up at random; now and then a click anywhere.
  static const int32_t keys[7] = {37, 38, 39, 40, 32, 13, 112};
  for (int32_t k = 0; k < 7; ++k) {
    uint32_t roll = g_random() % 1000;
    int32_t chance = k < 4 ? 60 : k == 6 ? (g_levelSkips ? 2 : 0) : 8;
    if (g_keyDown[k] && roll < 150) {
      IO_OnKeyUp(keys[k]);
      g_keyDown[k] = 0;
    } else if (!g_keyDown[k] && roll < uint32_t(chance)) {
      IO_OnKeyDown(keys[k], false);
      g_keyDown[k] = 1;
    }
  }
  static int32_t up = -1, cx = 0, cy = 0;
  if (up == g_tolvaFrame) CFrame().MouseButton(cx, cy, 1, false);
  if (g_random() % 1000 < 5) {
    cx = int32_t(g_random() % 1024);
    cy = int32_t(g_random() % 768);
    CFrame().MouseButton(cx, cy, 1, true);
    up = g_tolvaFrame + 2;
  }
}

int Tolva(double seconds, double every, uint32_t seed) {
  g_random.seed(seed);
  g_tolvaSeconds = seconds;
  g_tolvaEvery = every;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  Run_Services().StartFrame = TolvaFrame;
  Runner_SetDescriptorFiller(CompiledGame_FillDescriptor);
  // The game's log goes nowhere: the samples are the output.
  std::fflush(stdout);
  int saved = dup(1), none = open("/dev/null", O_WRONLY);
  g_samples = fdopen(saved, "w");
  dup2(none, 1);
  dup2(none, 2);
  std::fprintf(g_samples, "seconds frame tracked-bytes tracked-blocks resident-KB instances level particles emitters\n");
  g_tolvaStart = Now();
  g_tolvaNext = g_tolvaStart;
  char program[] = "tolva";
  char* argv[] = {program, nullptr};
  int result = Shell_Main(1, argv);
  std::fclose(g_samples);
  close(none);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && (!std::strcmp(argv[1], "-churn") || !std::strcmp(argv[1], "-tolva"))) {
    double seconds = std::atof(argv[2]), every = seconds / 10;
    uint32_t seed = 1;
    std::vector<std::string> kinds;
    for (int i = 3; i < argc; ++i) {
      if (!std::strcmp(argv[i], "-every") && i + 1 < argc) every = std::atof(argv[++i]);
      else if (!std::strcmp(argv[i], "-seed") && i + 1 < argc) seed = uint32_t(std::atoi(argv[++i]));
      else if (!std::strcmp(argv[i], "-nof1")) g_levelSkips = false;
      else kinds.push_back(argv[i]);
    }
    if (seconds <= 0 || every <= 0) {
      std::fprintf(stderr, "give a positive number of seconds\n");
      return 2;
    }
    return argv[1][1] == 'c' ? Churn(seconds, every, kinds) : Tolva(seconds, every, seed);
  }
  std::vector<const char*> names;
  for (const STable& t : kTables) names.push_back(t.name);
  return GrowthRun::Main(argc, argv, names, {10000, 40000, 160000}, Sweep);
}
