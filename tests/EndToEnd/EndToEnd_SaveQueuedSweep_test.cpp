// Every change that waits in a queue until the end of a stage, made in the
// same step as each reader that writes or copies instance state (a save, a
// save to a buffer, a persistent room left, a room's end, instance_copy,
// game_restart), and made one step before it: after the load or the return
// both games show the same lists, counts, stepping and flags, on both
// executors, and they still agree once everything is activated again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/GamesAtOnce.h"

using namespace EndToEnd;

namespace {

// Room 0 (persistent) places the controller (100001, persistent), three o_t
// (100002-100004) and an o_p (100005, persistent); rooms 1 and 2 are empty,
// room 2 persistent. o_maker's Create makes an o_t. The controller runs one
// phase a step (counted in a list no load or restart rewinds); `roomEnd` runs
// in its Room End event while global.e is set.
SGame QueuedGame(const std::vector<std::string>& phases, const std::string& roomEnd) {
  SGame g;
  std::string digest =
      "var s, i, d; s = string(instance_count) + \":\";"
      "for (i = 0; i < instance_count; i += 1) { d = instance_id[i];"
      "  s += \" \" + string(d) + \"/\" + string(d.object_index) + \"/\" + string(d.depth); }"
      "s += \" |\"; for (i = 1; i < 5; i += 1) s += \" \" + string(instance_number(i));"
      "s += \" |\"; for (d = 100002; d <= 100012; d += 1) s += \" \" + string(instance_exists(d));"
      "show_debug_message(argument0 + \" \" + s + \" | \" + global.sl);";
  g.scripts.push_back({"digest", digest});
  std::vector<std::string> all = phases;
  all.push_back("global.dg = \"digest\";");
  all.push_back("instance_activate_all();");
  all.push_back("global.dg = \"again\";");
  all.push_back("game_end();");
  std::string step = "global.sl = \"\"; ds_list_add(global.L, 0); var p; p = ds_list_size(global.L);";
  for (size_t i = 0; i < all.size(); ++i) step += "if (p == " + std::to_string(i + 2) + ") { " + all[i] + " }";
  int32_t ctl = g.AddObject(
      "o_ctl", {Event(kCreate, 0,
                      "if (ds_exists(0, ds_type_list)) global.L = 0; else global.L = ds_list_create();"
                      "global.dg = \"\"; global.sl = \"\"; global.e = 0;"),
                Event(kStep, 1, step),
                Event(kStep, 2, "if (global.dg != \"\") { digest(global.dg); global.dg = \"\"; }"),
                Event(kOther, 5, "if (global.e) { global.e = 0; " + roomEnd + " }")});
  g.objects[size_t(ctl)].persistent = true;
  std::string logStep = "global.sl += string(id) + \" \";";
  int32_t t = g.AddObject("o_t", {Event(kStep, 0, logStep)});
  g.AddObject("o_u", {Event(kStep, 0, logStep)});
  int32_t p = g.AddObject("o_p", {Event(kStep, 0, logStep)});
  g.objects[size_t(p)].persistent = true;
  g.AddObject("o_maker", {Event(kCreate, 0, "instance_create(x + 1, y, o_t);")});
  g.Place(ctl, 0, 0);
  for (int32_t i = 0; i < 3; ++i) g.Place(t, 10 + 10 * i, 10);
  g.Place(p, 50, 10);
  g.rooms[0].persistent = 1;
  AssetWriter::SRoomEntry room1 = g.rooms[0];
  room1.name = "room1";
  room1.persistent = 0;
  room1.instances.clear();
  AssetWriter::SRoomEntry room2 = room1;
  room2.name = "room2";
  room2.persistent = 1;
  g.rooms.push_back(room1);
  g.rooms.push_back(room2);
  g.header.roomOrder = {0, 1, 2};
  return g;
}

struct SChange {
  const char* name;
  const char* setup;  // a step before the change
  const char* change;
};

const SChange kChanges[] = {
    {"activate by object", "instance_deactivate_object(o_t); instance_deactivate_object(o_p);",
     "instance_activate_object(o_t); instance_activate_object(o_p);"},
    {"activate by id", "instance_deactivate_object(o_t); instance_deactivate_object(o_p);",
     "instance_activate_object(100003); instance_activate_object(100005);"},
    {"activate by region", "instance_deactivate_object(o_t); instance_deactivate_object(o_p);",
     "instance_activate_region(15, 0, 100, 100, true);"},
    {"activate all", "instance_deactivate_object(o_t); instance_deactivate_object(o_p);", "instance_activate_all();"},
    {"deactivate by object", "", "instance_deactivate_object(o_t); instance_deactivate_object(o_p);"},
    {"deactivate by id", "", "instance_deactivate_object(100003); instance_deactivate_object(100005);"},
    {"deactivate by region", "", "instance_deactivate_region(15, 0, 100, 100, true, true);"},
    {"deactivate all", "", "instance_deactivate_all(true);"},
    {"depth", "", "with (100002) depth = 5; with (100005) depth = -5; with (100004) depth = 0;"},
    {"instance_change", "", "with (100002) instance_change(o_u, false); with (100005) instance_change(o_u, false);"},
    {"destroy", "", "with (100003) instance_destroy(); with (100005) instance_destroy();"},
    {"create in a Create", "", "instance_create(60, 10, o_maker);"},
};

struct SReader {
  const char* name;
  const char* read;                // in the step of the change, or the step after
  std::vector<std::string> after;  // then, one a step, up to the digest
  bool inRoomEnd = false;          // the change is made in the Room End event of the step that reads
};

const std::vector<SReader>& Readers() {
  static const std::vector<SReader> readers = {
      {"game_save", "game_save(\"q.sav\");", {"room_goto(2);", "game_load(\"q.sav\");", ""}},
      {"game_save_buffer", "global.B = buffer_create(1024, buffer_grow, 1); game_save_buffer(global.B);",
       {"room_goto(2);", "buffer_seek(global.B, buffer_seek_start, 0); game_load_buffer(global.B);", ""}},
      {"persistent room left", "room_goto(2);", {"room_goto(0);", ""}},
      {"room's end", "global.e = 1; room_goto(2);", {"room_goto(0);", ""}, true},
      {"instance_copy", "with (100003) instance_copy(false); with (100005) instance_copy(false);", {""}},
      {"game_restart", "game_restart();", {"", ""}},
  };
  return readers;
}

}  // namespace

TEST(EndToEndSaveQueuedSweep, AChangeQueuedInTheStepOfAReaderComesBackAsOneStepLater) {
  std::vector<std::function<EndToEnd::SRunResult()>> jobs;
  std::vector<std::string> names;
  for (const SChange& c : kChanges) {
    for (const SReader& rd : Readers()) {
      for (bool interpreter : {false, true}) {
        for (bool sameStep : {true, false}) {
          std::vector<std::string> phases;
          if (c.setup[0] != '\0') phases.push_back(c.setup);
          std::string roomEnd = rd.inRoomEnd && sameStep ? c.change : "";
          if (sameStep) {
            phases.push_back(std::string(rd.inRoomEnd ? "" : c.change) + " " + rd.read);
          } else {
            phases.push_back(c.change);
            phases.push_back(rd.read);
          }
          phases.insert(phases.end(), rd.after.begin(), rd.after.end());
          jobs.push_back([game = QueuedGame(phases, roomEnd), interpreter] {
            return EndToEnd::RunOnExecutor(game, interpreter, 60);
          });
        }
        names.push_back(std::string(c.name) + " x " + rd.name + (interpreter ? " (interpreter)" : " (vm)"));
      }
    }
  }
  std::vector<EndToEnd::SRunResult> results = EndToEnd::RunGamesAtOnce(jobs);
  // The whole printed line that starts with the tag.
  auto line = [](const std::string& out, const std::string& tag) {
    std::string text = "\n" + out;
    size_t at = text.find("\n" + tag + " ");
    if (at == std::string::npos) return std::string("(none)");
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  };
  // Each section of a digest with its entries sorted: what is in the lists
  // and how each stands, whatever their order.
  auto unordered = [](const std::string& digest) {
    std::string out, section;
    std::vector<std::string> words;
    std::istringstream in(digest);
    for (std::string w; in >> w;) {
      if (w != "|") {
        words.push_back(w);
        continue;
      }
      std::sort(words.begin(), words.end());
      for (const std::string& x : words) out += x + " ";
      out += "| ";
      words.clear();
    }
    std::sort(words.begin(), words.end());
    for (const std::string& x : words) out += x + " ";
    return out;
  };
  for (size_t i = 0; i < names.size(); ++i) {
    const EndToEnd::SRunResult& same = results[2 * i];
    const EndToEnd::SRunResult& next = results[2 * i + 1];
    SCOPED_TRACE(names[i]);
    bool ok = true, ordered = true;
    for (const EndToEnd::SRunResult* r : {&same, &next}) {
      ok = ok && r->exitCode == 0 && r->signal == 0;
      EXPECT_EQ(r->exitCode, 0) << r->output;
      EXPECT_EQ(r->signal, 0) << r->output;
    }
    for (const char* tag : {"digest", "again"}) {
      std::string a = line(same.output, tag), b = line(next.output, tag);
      ok = ok && unordered(a) == unordered(b) && a != "(none)";
      ordered = ordered && a == b;
      EXPECT_EQ(unordered(a), unordered(b)) << "same step:\n" << same.output << "\nnext step:\n" << next.output;
      EXPECT_NE(a, "(none)");
    }
    // Made in the step the original is queued to rejoin its lists (activated,
    // or changed to another object), a copy stands before it among equal
    // depths; made a step later, after it. Lists, counts, flags and events
    // agree.
    std::printf("cell %-60s %s\n", names[i].c_str(),
                !ok ? "DIFFERS" : ordered ? "agrees" : "agrees; order among equal depths differs");
  }
}
