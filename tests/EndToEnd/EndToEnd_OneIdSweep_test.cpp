// Every way an instance enters a room, while an instance with the same id
// waits in each place instances wait, on both executors: after it the game
// tours its rooms, activating everything in each, and checks that one id
// names one instance (in one room, or travelling as a persistent one), that
// instance_find, with (id), instance_exists and instance_number agree, and
// that the game ends cleanly (the sanitized build reports any double free).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GamesAtOnce.h"

using namespace EndToEnd;

namespace {

// Room 0 (not persistent) places the controller (100001), o_pe (persistent,
// 100002) and o_b (100003); room 1 (persistent) places o_a (100004); room 2
// (persistent) is empty. The controller runs one phase a step; the phase
// count is kept in a list, which neither a load nor a restart rewinds.
SGame SweepGame(const std::vector<std::string>& phases) {
  SGame g;
  // Objects 0 to 3 are the four added below. seen lives for one call and catches an id found twice
  // in the current room ("twin"). global.M lasts for the whole tour and keeps the room of each id,
  // so an id met in room 0 and again in room 1 gives "two". A persistent instance is recorded as
  // -1, since it travels along and may be met in each room.
  std::string check =
      "var o, n, i, d, k, w, bad, total, seen, r; bad = \"\"; total = 0; seen = ds_map_create();"
      "for (o = 0; o < 4; o += 1) { n = instance_number(o); total += n; w = 0; with (o) w += 1;"
      "  if (w != n) bad += \"with\" + string(o) + \" \";"
      "  for (i = 0; i < n; i += 1) { d = instance_find(o, i); k = 0; with (d) k += 1;"
      "    if (!instance_exists(d) || k != 1) bad += \"find\" + string(d) + \" \";"
      "    if (ds_map_exists(seen, d)) bad += \"twin\" + string(d) + \" \"; ds_map_add(seen, d, 1);"
      "    r = room; if (d.persistent) r = -1;"
      "    if (ds_map_exists(global.M, d)) { if (ds_map_find_value(global.M, d) != r) bad += \"two\" + string(d) + \" \"; }"
      "    ds_map_replace(global.M, d, r); } }"
      "if (total != instance_count) bad += \"count \";"
      "ds_map_destroy(seen); show_debug_message(\"check \" + string(room) + \" \" + string(total) + \" \" + bad);";
  g.scripts.push_back({"check", check});
  std::vector<std::string> all = phases;
  // A room_goto takes effect after the step's code, so the move, the activation and the check each
  // get their own step; in one step, the check would look at the room being left.
  for (int32_t r : {0, 1, 2}) {
    all.push_back("room_goto(" + std::to_string(r) + ");");
    all.push_back("instance_activate_all();");
    all.push_back("check();");
  }
  all.push_back("game_end();");
  // The list grows by one a step: p is 1 in the first step, where no phase runs, and phase i runs
  // when p is i + 2. A count rewound by a load would reach the same load again and never get to
  // game_end.
  std::string step = "ds_list_add(global.L, 0); var p; p = ds_list_size(global.L);";
  for (size_t i = 0; i < all.size(); ++i) step += "if (p == " + std::to_string(i + 2) + ") { " + all[i] + " }";
  // Create runs again after game_restart. Taking up list 0 again keeps the count going; a new list
  // would start from 1 and reach the game_restart phase again.
  int32_t ctl = g.AddObject(
      "o_ctl", {Event(kCreate, 0,
                      "if (ds_exists(0, ds_type_list)) global.L = 0; else global.L = ds_list_create();"
                      "if (ds_exists(0, ds_type_map)) global.M = 0; else global.M = ds_map_create();"),
                Event(kStep, 1, step)});
  // Rooms 1 and 2 place no controller, so the phases go on there only because this one travels.
  g.objects[size_t(ctl)].persistent = true;
  int32_t pe = g.AddObject("o_pe", {});
  g.objects[size_t(pe)].persistent = true;
  int32_t b = g.AddObject("o_b", {});
  int32_t a = g.AddObject("o_a", {});
  g.Place(ctl, 0, 0);
  g.Place(pe, 20, 20);
  g.Place(b, 40, 40);
  AssetWriter::SRoomEntry room1 = g.rooms[0];
  room1.name = "room1";
  room1.persistent = 1;
  room1.instances.clear();
  // Copied while room1 is still empty; o_a is moved into room 1 alone, further down.
  AssetWriter::SRoomEntry room2 = room1;
  room2.name = "room2";
  g.rooms.push_back(room1);
  g.rooms.push_back(room2);
  g.Place(a, 60, 60);  // into room 0, moved below
  g.rooms[1].instances.push_back(g.rooms[0].instances.back());
  g.rooms[0].instances.pop_back();
  g.header.roomOrder = {0, 1, 2};
  return g;
}

struct SPlace {
  const char* name;
  std::vector<std::string> phases;  // from room 0, just started
};

// Run after the phases of a place, so they start in room 0 after "active" and "deactivated", and
// in room 2 after the other three.
struct SEntry {
  const char* name;
  std::vector<std::string> phases;
};

const std::vector<SPlace>& Places() {
  // In "left active" o_pe gives up its persistence in room 1, so it stays behind in that
  // persistent room under an id that room 0 also places.
  static const std::vector<SPlace> places = {
      {"active", {}},
      {"deactivated", {"instance_deactivate_object(o_pe);"}},
      {"left active", {"room_goto(1);", "with (o_pe) persistent = false; instance_deactivate_object(o_a); room_goto(2);"}},
      {"left deactivated", {"room_goto(1);", "instance_deactivate_object(o_pe); instance_deactivate_object(o_a);",
                            "room_goto(2);"}},
      {"carried", {"room_goto(1);", "room_goto(2);"}},
  };
  return places;
}

const std::vector<SEntry>& Entries() {
  // instance_copy leaves out the controller: a second one would add to the list too, and p would
  // skip phases. The buffer is wound back before each load, because saving and loading both move
  // its position.
  static const std::vector<SEntry> entries = {
      {"template", {"room_goto(0);"}},
      {"carried in", {"room_goto(2);", "room_goto(0);"}},
      {"persistent room again", {"room_goto(2);", "room_goto(1);"}},
      {"room_restart", {"room_restart();"}},
      {"room_instance_add", {"room_instance_add(0, 5, 5, o_pe); room_instance_add(0, 6, 6, o_b); room_goto(0);"}},
      {"instance_create", {"instance_create(1, 1, o_b); instance_create(2, 2, o_pe);"}},
      {"instance_copy", {"with (all) if (object_index != o_ctl) instance_copy(false);"}},
      {"game_load", {"game_save(\"s.sav\");", "room_goto(0);", "game_load(\"s.sav\");"}},
      {"game_load twice", {"game_save(\"s.sav\");", "room_goto(1);", "game_load(\"s.sav\");", "room_restart();",
                           "game_load(\"s.sav\");"}},
      {"game_load_buffer", {"global.B = buffer_create(1024, buffer_grow, 1); game_save_buffer(global.B);",
                            "room_goto(0);", "buffer_seek(global.B, buffer_seek_start, 0); game_load_buffer(global.B);"}},
      {"game_load_buffer twice",
       {"global.B = buffer_create(1024, buffer_grow, 1); game_save_buffer(global.B);", "room_goto(1);",
        "buffer_seek(global.B, buffer_seek_start, 0); game_load_buffer(global.B);", "room_restart();",
        "buffer_seek(global.B, buffer_seek_start, 0); game_load_buffer(global.B);"}},
      {"game_restart", {"game_restart();"}},
  };
  return entries;
}

}  // namespace

TEST(EndToEndOneIdSweep, OneIdNamesOneInstanceWhereverItEntersAndWaits) {
  std::vector<std::function<EndToEnd::SRunResult()>> jobs;
  std::vector<std::string> names;
  for (const SEntry& e : Entries()) {
    for (const SPlace& p : Places()) {
      std::vector<std::string> phases = p.phases;
      phases.insert(phases.end(), e.phases.begin(), e.phases.end());
      for (bool interpreter : {false, true}) {
        // Each job owns its game, as phases is gone by the time the jobs run. The longest run has
        // 3 place, 5 entry and 9 tour phases plus game_end, the last at p = 19, well within 80
        // frames.
        jobs.push_back([game = SweepGame(phases), interpreter] {
          return EndToEnd::RunOnExecutor(game, interpreter, 80);
        });
        names.push_back(std::string(e.name) + " x " + p.name + (interpreter ? " (interpreter)" : " (vm)"));
      }
    }
  }
  std::vector<EndToEnd::SRunResult> results = EndToEnd::RunGamesAtOnce(jobs);
  for (size_t i = 0; i < results.size(); ++i) {
    const EndToEnd::SRunResult& r = results[i];
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.signal, 0) << r.output;
    int32_t checks = 0;
    bool clean = true;
    for (size_t at = r.output.find("check "); at != std::string::npos; at = r.output.find("check ", at + 1)) {
      ++checks;
      size_t end = r.output.find('\n', at);
      // In "check 0 3 " the space after the total is at index 9, the last character; a complaint
      // such as "twin100002 " makes the line longer than that.
      std::string line = r.output.substr(at, end - at);
      // "check <room> <total> " and nothing after.
      clean = clean && line.find(' ', line.find(' ', 6) + 1) == line.size() - 1;
      EXPECT_EQ(line.find(' ', line.find(' ', 6) + 1), line.size() - 1) << line;
    }
    // A game that stops early may print no complaint at all, so the three checks of the tour are
    // counted too.
    EXPECT_EQ(checks, 3) << r.output;
    bool ok = r.exitCode == 0 && r.signal == 0 && checks == 3 && clean;
    std::printf("cell %-60s %s\n", names[i].c_str(), ok ? "one id, one instance" : "FAILS");
  }
}
