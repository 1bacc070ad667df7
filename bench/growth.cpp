// growth: tables a game fills one entry at a time, filled through the
// built-ins as a game calls them.
//
//   growth [-runs R] [-timeout S] [TABLE ...] [N ...]
//
// Each TABLE is filled with N entries by a game run through the real start-up
// on SDL's dummy driver, one game (a child process) per table, count and run;
// the game times the fill itself (`get_timer`, wall microseconds) and prints
// the time with the last entry's answer (so the work cannot be skipped). The
// row gives the best of R runs (default 3) in milliseconds, the microseconds
// per entry and that answer; a run past S seconds (default 120) is "timeout".
// Tables (default: all):
//   instances      instance_create of N instances
//   lookups        then N reads `id.x` and N `with (id)` over their ids (the fill untimed)
//   room_tiles     room_tile_add of N tiles into a room made with room_add
//   room_instances room_instance_add of N instances into a room made with room_add
//   emitters       audio_emitter_create N times
//   part_systems   part_system_create N times
//   part_types     part_type_create N times
//   part_emitters  part_emitter_create N times into one system
//   ds_lists_churn N lists made, then N times a low one destroyed and made again and one more
//                  made and destroyed
//   globals        variable_global_set of N names; ds_list_add, ds_map_add: N values into one
//   page_handles   sprite_get_texture of each of N file sprites, and of sprite i div 2 again
//   vertex_formats vertex_format_begin ... vertex_format_end N times
//   texture_churn  N textures made, then N times a low one deleted and made again and one more
//                  made and deleted (N at most 32768, the slots there are)
//   models         d3d_model_create N times
//   instance_vars  variable_local_set of N names on one instance
//   collision_pairs object_add N times, each made a child of o_hitter (one collision pair more each)
//   events_cleared object_event_clear of N collision handlers of one object, one at a time
//   objects_deleted object_add and object_delete N times
//   objects_deleted_held, objects_deleted_after: 2,000 such pairs beside N instances, and after N
//                  instances were made and destroyed (the time is the pairs'; us/entry divides it by N)
//   objects_held_deleted N objects made (untimed), then deleted one at a time (N at most 99999)
//   objects_deleted_instances N objects made with an instance each (untimed), then deleted one at a time
//   depth_steps    20 steps of N instances each setting depth = -y in its Step (the fill makes them)
//   particle_groups physics_particle_group_end N times (a circle of a few particles each)
//   ds_map_find    ds_map_add of key "k" + i into one map, then ds_map_find_value of key i div 2
//   ds_map_walk    find_first / find_next over a map of N keys (the fill untimed)
//   tiles_read     tile_get_x of each of N tiles by id, in the order made (the tile_add untimed)
//   tiles_deleted  tile_get_x and tile_delete of each of N tiles by id, the last made first
//   tiles_deleted_first  the same, the first made first
//   sprite_frames  sprite_add_from_surface of a 1 x 1 frame N times to one sprite
//   paths_churn    path_add, path_add_point, path_delete N times
//   sprites_churn  sprite_create_from_surface of 1 x 1 and sprite_delete N times
//   buffers, vertex_buffers, mp_grids, ds_lists, objects, paths
//                  buffer_create(1, buffer_fixed, 1), vertex_create_buffer,
//                  mp_grid_create of one cell, ds_list_create, object_add, path_add N times
// Counts default to 10000 and 1000000. Pin it to one CPU:
// `taskset -c 5 build/release/growth instances lookups 10000 1000000`.
#include <string>
#include <vector>

#include "GrowthRun.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

struct STable {
  const char* name;
  const char* setup;  // untimed, before the fill; may use n
  const char* fill;   // one entry, in a for over i < n; leaves the last answer in `last`
  const char* check;  // the answer printed after the fill
  bool sprites = false;  // the game has n file sprites of 1 x 1, each its own page entry
  bool handlers = false;  // o_many has a collision handler for each of objects 0 .. n - 1
  bool physics = false;   // the room has a physics world
  int32_t steps = 0;      // when set, the time is that of this many steps after the fill, not the fill's
  bool pixels = false;    // drawn offscreen (surfaces need the OpenGL device)
};

// Ids of instances made one after another are consecutive (first, first + 1 ...).
const STable kTables[] = {
    {"instances", "", "last = instance_create(0, 0, o_thing);", "instance_exists(last)"},
    {"lookups", "first = instance_create(0, 0, o_thing); for (i = 1; i < n; i += 1) instance_create(0, 0, o_thing);",
     "o = first + i; s += o.x; with (o) global.k += 1; last = o;", "string(s) + \" \" + string(global.k)"},
    {"room_tiles", "r = room_add(); b = background_create_colour(4, 4, c_red);",
     "last = room_tile_add(r, b, 0, 0, 1, 1, i, 0, 0);", "last"},
    {"room_instances", "r = room_add();", "last = room_instance_add(r, i, 0, o_thing);", "last"},
    {"emitters", "", "last = audio_emitter_create();", "last"},
    {"part_systems", "", "last = part_system_create();", "last"},
    {"part_types", "", "last = part_type_create();", "last"},
    {"part_emitters", "s = part_system_create();", "last = part_emitter_create(s);", "last"},
    {"buffers", "", "last = buffer_create(1, buffer_fixed, 1);", "last"},
    {"vertex_buffers", "", "last = vertex_create_buffer();", "last"},
    {"mp_grids", "", "last = mp_grid_create(0, 0, 1, 1, 16, 16);", "last"},
    {"ds_lists", "", "last = ds_list_create();", "last"},
    // N lists, then N times: a low one destroyed and made again, and a passing one made and destroyed.
    {"ds_lists_churn", "for (i = 0; i < n; i += 1) ds_list_create();",
     "ds_list_destroy(i mod 100); last = ds_list_create(); o = ds_list_create(); ds_list_destroy(o);",
     "string(last) + \" \" + string(o)"},
    {"objects", "", "last = object_add();", "last"},
    {"globals", "", "variable_global_set(\"g\" + string(i), i); last = i;", "variable_global_get(\"g\" + string(n - 1))"},
    {"ds_list_add", "r = ds_list_create();", "ds_list_add(r, i); last = i;", "ds_list_size(r)"},
    {"ds_map_add", "r = ds_map_create();", "ds_map_add(r, i, i); last = i;", "ds_map_size(r)"},
    {"paths", "", "last = path_add();", "last"},
    // Each sprite's page handle asked for the first time, and an earlier one again.
    {"page_handles", "", "last = sprite_get_texture(i, 0); if (sprite_get_texture(i div 2, 0) == last) s += 1;",
     "string(last) + \" \" + string(s)", true},
    {"vertex_formats", "",
     "vertex_format_begin(); vertex_format_add_position(); vertex_format_add_colour(); last = vertex_format_end();",
     "last"},
    // N textures (at most 32768), then N times: a low one deleted and made again, and one more made and deleted.
    {"texture_churn", "for (i = 0; i < n; i += 1) b[i] = background_create_colour(1, 1, c_red);",
     "background_delete(b[i mod 100]); b[i mod 100] = background_create_colour(1, 1, c_red);"
     "o = background_create_colour(1, 1, c_red); last = background_get_texture(o); background_delete(o);",
     "string(last) + \" \" + string(background_get_texture(b[99]))"},
    {"models", "", "last = d3d_model_create();", "last"},
    {"instance_vars", "", "variable_local_set(\"v\" + string(i), i); last = i;",
     "variable_local_get(\"v\" + string(n - 1))"},
    // Each new object a child of o_hitter, whose collision handler for o_thing it inherits: one pair more each.
    {"collision_pairs", "", "last = object_add(); object_set_parent(last, o_hitter);", "object_get_parent(last)"},
    // o_many has a collision handler for each of objects 0 .. n - 1; they leave one at a time.
    {"events_cleared", "", "object_event_clear(o_many, ev_collision, i); last = i;", "last", false, true},
    {"objects_deleted", "", "last = object_add(); object_delete(last);", "object_exists(last)"},
    // 2,000 pairs beside N instances, and after N instances were made and destroyed: the time is the pairs'.
    {"objects_deleted_held", "for (i = 0; i < n; i += 1) instance_create(0, 0, o_thing); n = 2000;",
     "last = object_add(); object_delete(last);", "string(object_exists(last)) + \" \" + string(instance_number(o_thing))"},
    {"objects_deleted_after",
     "for (i = 0; i < n; i += 1) instance_create(0, 0, o_thing); with (o_thing) instance_destroy(); n = 2000;",
     "last = object_add(); object_delete(last);", "string(object_exists(last)) + \" \" + string(instance_number(o_thing))"},
    // N objects made, then deleted one at a time.
    {"objects_held_deleted", "first = object_add(); for (i = 1; i < n; i += 1) object_add();",
     "object_delete(first + i); last = first + i;", "string(object_exists(last)) + \" \" + string(last)"},
    // N objects made with an instance each, then deleted one at a time: each delete unbinds its own.
    {"objects_deleted_instances",
     "first = object_add(); instance_create(0, 0, first); for (i = 1; i < n; i += 1) instance_create(i, 0, object_add());",
     "object_delete(first + i); last = first + i;",
     "string(object_exists(last)) + \" \" + string(instance_count) + \" \" + string(instance_number(first))"},
    // N movers drawn back to front: each sets depth = -y in its Step, every step (20 steps timed).
    {"depth_steps", "", "last = instance_create((i * 37) mod 1000, (i * 53) mod 700, o_mover);",
     "string(instance_number(o_mover)) + \" \" + string(global.order)", false, false, false, 20},
    {"particle_groups", "physics_particle_set_radius(1);",
     "physics_particle_group_begin(0, 0, 10, 10, 0, 0, 0, 0, c_blue, 1, 1, 0); physics_particle_group_circle(1, 0);"
     "last = physics_particle_group_end(0);",
     "last", false, false, true},
    // One map past 4096 keys: each key added, and an earlier one found.
    {"ds_map_find", "r = ds_map_create();",
     "ds_map_add(r, \"k\" + string(i), i); s += ds_map_find_value(r, \"k\" + string(i div 2)); last = i;",
     "string(s) + \" \" + string(ds_map_size(r))"},
    // A map of n keys (made untimed) walked with find_first / find_next.
    {"ds_map_walk", "r = ds_map_create(); for (i = 0; i < n; i += 1) ds_map_add(r, i, i); o = undefined;",
     "if (i == 0) o = ds_map_find_first(r); else o = ds_map_find_next(r, o); s += o; last = o;",
     "string(s)"},
    // n tiles (made untimed; their ids follow each other), each read once by id in the order made.
    {"tiles_read", "b = background_create_colour(4, 4, c_red); first = tile_add(b, 0, 0, 1, 1, 0, 0, 0);"
     "for (i = 1; i < n; i += 1) tile_add(b, 0, 0, 1, 1, i, 0, 0);",
     "s += tile_get_x(first + i); last = first + i;", "string(s)"},
    // n tiles (made untimed), each read by id and deleted, the last made first.
    {"tiles_deleted", "b = background_create_colour(4, 4, c_red); first = tile_add(b, 0, 0, 1, 1, 0, 0, 0);"
     "for (i = 1; i < n; i += 1) tile_add(b, 0, 0, 1, 1, i, 0, 0);",
     "o = first + n - 1 - i; s += tile_get_x(o); tile_delete(o); last = o;", "string(s) + \" \" + string(tile_get_count())"},
    // One sprite of 1 x 1 frames from a surface, a frame added each time.
    {"sprite_frames",
     "o = surface_create(1, 1); surface_set_target(o); draw_clear(c_red); surface_reset_target();"
     "r = sprite_create_from_surface(o, 0, 0, 1, 1, false, false, 0, 0);",
     "sprite_add_from_surface(r, o, 0, 0, 1, 1, false, false); last = i;", "string(sprite_get_number(r))", false, false,
     false, 0, true},
    // A path made with a point and deleted, n times.
    {"paths_churn", "", "last = path_add(); path_add_point(last, 0, 0, 100); path_delete(last);",
     "string(last) + \" \" + string(path_exists(last))"},
    // A 1 x 1 sprite made from a surface and deleted, n times.
    {"sprites_churn", "o = surface_create(1, 1); surface_set_target(o); draw_clear(c_red); surface_reset_target();",
     "last = sprite_create_from_surface(o, 0, 0, 1, 1, false, false, 0, 0); sprite_delete(last);",
     "string(last) + \" \" + string(sprite_exists(last))", false, false, false, 0, true},
    // n tiles (made untimed), each read by id and deleted, the first made first.
    {"tiles_deleted_first", "b = background_create_colour(4, 4, c_red); first = tile_add(b, 0, 0, 1, 1, 0, 0, 0);"
     "for (i = 1; i < n; i += 1) tile_add(b, 0, 0, 1, 1, i, 0, 0);",
     "o = first + i; s += tile_get_x(o); tile_delete(o); last = o;", "string(s) + \" \" + string(tile_get_count())"},
};

SGame Game(const STable& t, int64_t n) {
  SGame g;
  if (t.sprites)
    for (int64_t i = 0; i < n; ++i) g.sprites.push_back({"spr" + std::to_string(i), 1, 1, 0xFFFF0000u});
  g.rooms[0].physics = t.physics ? 1 : 0;
  g.optionFlags = 0x14;  // the newer audio interface: emitters need the audio engine
  g.AddObject("o_thing", {});
  g.AddObject("o_hitter", {Event(kCollision, 0, "x += 1;")});
  std::vector<AssetWriter::SObjectEvent> many;
  for (int64_t i = 0; t.handlers && i < n; ++i) many.push_back(Event(kCollision, uint32_t(i), "x += 1;"));
  g.AddObject("o_many", many);
  // The first mover's place in the last step's order: an answer a faster build must keep.
  g.AddObject("o_mover", {Event(kStep, 0, "y += ((x mod 7) - 3) * 0.5; depth = -y; global.seen += 1;"
                                          "if (id == global.first) global.order = global.seen;")});
  if (t.steps == 0) {
    g.Place(g.AddObject("o_fill", {Event(kCreate, 0, GrowthRun::FillCode(t.setup, t.fill, t.check, n))}), 0, 0);
    return g;
  }
  g.rooms[0].speed = 9999;  // no wait between frames
  std::string report = "show_debug_message(\"fill \" + string(t) + \" \" + string(" + std::string(t.check) + "));"
                       "game_end();";
  std::string code = "var n, i, t, last, first, o, s, r, b; n = " + std::to_string(n) +
                     "; last = -1; s = 0; global.k = 0;" + t.setup +
                     "for (i = 0; i < n; i += 1) { " + t.fill + " }";
  // The fill is untimed; the steps are timed from the end of the Create event to this step's end.
  std::string steps = "global.steps += 1; if (global.steps == " + std::to_string(t.steps) +
                      ") { var t; t = get_timer() - global.t; " + report + " }"
                      "global.seen = 0;";
  code += "global.first = last - n + 1; global.seen = 0; global.order = -1; global.steps = 0; global.t = get_timer();";
  // In End Step: after the step's movers, whose depth changes are in the list by then.
  g.Place(g.AddObject("o_fill", {Event(kCreate, 0, code), Event(kStep, 2, steps)}), 0, 0);
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> names;
  for (const STable& t : kTables) names.push_back(t.name);
  return GrowthRun::Main(argc, argv, names, {10000, 1000000},
                         [](size_t index, int64_t n, int32_t timeout, std::string* answer) {
                           SRunOptions o;
                           o.pixels = kTables[index].pixels;
                           o.maxFrames = kTables[index].steps + 3;
                           o.timeoutSeconds = timeout;
                           return GrowthRun::RunOnce(Game(kTables[index], n), kTables[index].name, n, o, answer);
                         });
}
