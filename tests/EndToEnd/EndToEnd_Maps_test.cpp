// Maps as a running game sees them: the order of find_first/find_next (and
// find_last/find_previous, json_encode, ds_map_write) is that of the map's full
// bucket table, bucket = CRC-32 of the key AND (count - 1), insertion order
// within a bucket, however the map keeps its memory; a large JSON text of
// empty objects costs memory by what it holds; a fatal error from a container
// built-in ends the game as every fatal error does.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Support/CRC32.h"
#include "Platform/MemoryManager.h"
#include "Tools/AssetWriter/AssetWriter.h"
#include "support/Command.h"
#include "support/EndToEnd.h"
#include "support/RunnerPeak.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

struct SKey {
  std::string text;  // as the game prints it
  uint32_t hash;
};

SKey TextKey(const std::string& s) { return {s, CRC32_String(s.c_str())}; }
SKey RealKey(double d) {
  std::ostringstream s;
  s << d;
  return {s.str(), CRC32_Bytes(&d, 8)};
}

// The rule for a game's maps (4096 buckets): ascending bucket, insertion order within one.
std::string Expected(std::vector<SKey> keys, bool reverse = false) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const SKey& a, const SKey& b) { return (a.hash & 4095) < (b.hash & 4095); });
  if (reverse) std::reverse(keys.begin(), keys.end());
  std::string out;
  for (const SKey& k : keys) out += k.text + " ";
  return out;
}

std::string PrintedAfter(const SRunResult& r, const std::string& prefix) {
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  return "(not printed)";
}

// The member names of a JSON object's text, in order, each followed by a space.
std::string JsonNames(const std::string& json) {
  std::string out;
  for (size_t at = json.find('"'); at != std::string::npos; at = json.find('"', at)) {
    size_t end = json.find('"', at + 1);
    if (end == std::string::npos) break;
    out += json.substr(at + 1, end - at - 1) + " ";
    // Skip the value: every value here is a number.
    at = json.find('"', end + 1);
  }
  return out;
}

// The keys of a map's text form "T:hexkey:hexvalue,...", decoded from hexadecimal.
std::string WrittenKeys(const std::string& text) {
  std::string out;
  std::istringstream entries(text);
  std::string entry;
  while (std::getline(entries, entry, ',')) {
    size_t a = entry.find(':'), b = entry.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) return "(malformed " + entry + ")";
    std::string hex = entry.substr(a + 1, b - a - 1);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    out += " ";
  }
  return out;
}

// Prints the keys of map m in find_first/find_next order after `label`, and in
// find_last/find_previous order after `label` + "-back".
const char* kWalk =
    "var m, k, s; m = argument0; s = \"\";"
    "for (k = ds_map_find_first(m); !is_undefined(k); k = ds_map_find_next(m, k)) s += string(k) + \" \";"
    "show_debug_message(argument1 + \" \" + s);"
    "s = \"\";"
    "for (k = ds_map_find_last(m); !is_undefined(k); k = ds_map_find_previous(m, k)) s += string(k) + \" \";"
    "show_debug_message(argument1 + \"-back \" + s);";

TEST(EndToEndMaps, IterationFollowsTheFullBucketTable) {
  SGame g;
  g.scripts.push_back({"walk", kWalk});
  int32_t obj = g.AddObject(
      "obj_maps",
      {Event(kCreate, 0,
             "var mbig, i, mcopy, mreal, mtext;"
             // 300 keys: several share a bucket of 4096, and the map grows past its first tables.
             "mbig = ds_map_create();"
             "for (i = 0; i < 300; i += 1) ds_map_add(mbig, \"k\" + string(i), i);"
             // A deleted key leaves its bucket; added again it goes to the end of its bucket's chain.
             "ds_map_delete(mbig, \"k7\"); ds_map_delete(mbig, \"k100\"); ds_map_add(mbig, \"k7\", 7);"
             "walk(mbig, \"big\");"
             // The text forms of 80 of them (short lines to print).
             "mtext = ds_map_create(); for (i = 0; i < 80; i += 1) ds_map_add(mtext, \"k\" + string(i), i);"
             "show_debug_message(\"json \" + json_encode(mtext));"
             "show_debug_message(\"write \" + ds_map_write(mtext));"
             // A copy drops what the map held and appends the source's entries in the source's order.
             "mcopy = ds_map_create(); ds_map_add(mcopy, \"stale\", 0);"
             "ds_map_copy(mcopy, mbig); walk(mcopy, \"copy\");"
             // Real keys hash their eight bytes.
             "mreal = ds_map_create(); for (i = 0; i < 60; i += 1) ds_map_add(mreal, i * 3 - 50, i);"
             "walk(mreal, \"reals\");"
             // Emptied by deletes, the map fills again in the same order.
             "for (i = 0; i < 300; i += 1) ds_map_delete(mbig, \"k\" + string(i));"
             "show_debug_message(\"emptied \" + string(ds_map_size(mbig)) + \" \""
             "  + string(is_undefined(ds_map_find_first(mbig))));"
             "for (i = 299; i >= 0; i -= 1) ds_map_add(mbig, \"k\" + string(i), i);"
             "walk(mbig, \"refilled\");"
             "game_end();")});
  g.Place(obj, 0, 0);
  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 5;
  SRunResult r = RunGame(g, options);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();

  CRC32_InitTable();
  std::vector<SKey> big, reals, refilled;
  for (int i = 0; i < 300; ++i) {
    SKey k = TextKey("k" + std::to_string(i));
    if (i != 7 && i != 100) big.push_back(k);
    refilled.insert(refilled.begin(), k);
  }
  big.push_back(TextKey("k7"));
  for (int i = 0; i < 60; ++i) reals.push_back(RealKey(i * 3 - 50));

  struct SCase {
    const char* label;
    const std::vector<SKey>& keys;
  } cases[] = {{"big", big}, {"copy", big}, {"reals", reals}, {"refilled", refilled}};
  for (const SCase& c : cases) {
    EXPECT_EQ(PrintedAfter(r, std::string(c.label) + " "), Expected(c.keys)) << c.label;
    EXPECT_EQ(PrintedAfter(r, std::string(c.label) + "-back "), Expected(c.keys, true)) << c.label;
  }
  std::vector<SKey> text;
  for (int i = 0; i < 80; ++i) text.push_back(TextKey("k" + std::to_string(i)));
  EXPECT_EQ(JsonNames(PrintedAfter(r, "json ")), Expected(text));
  EXPECT_EQ(WrittenKeys(PrintedAfter(r, "write ")), Expected(text));
  EXPECT_TRUE(r.Printed("emptied 0 1")) << r.Describe();
}

// 20,000 empty objects decode into as many maps, each costing what it holds:
// the tracked allocator's bytes in use (read in the game's process between
// frames) grow by less than 16 MiB over the decode.
TEST(EndToEndMaps, ManyEmptyObjectsDecodeSmall) {
  SGame g;
  int32_t obj = g.AddObject(
      "obj_json",
      {Event(kCreate, 0,
             "small = json_decode(\"[]\"); big = -1; frame = 0;"
             "text = \"[\" + string_repeat(\"{},\", 19999) + \"{}]\";"),
       Event(kStep, 0,
             "frame += 1;"
             "if (frame == 1) {"
             "  big = json_decode(text);"
             "  show_debug_message(\"objects \" + string(ds_list_size(ds_map_find_value(big, \"default\"))));"
             "}"
             "if (frame == 3) {"
             "  ds_map_destroy(big);"
             "  show_debug_message(\"destroyed \" + string(ds_exists(big, ds_type_map)));"
             "  game_end();"
             "}")});
  g.Place(obj, 0, 0);
  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 10;
  options.timeoutSeconds = 120;
  options.onFrame = [](CFrame& f) {
    // Frame 0 comes before the first step (the text made, "[]" decoded), frame 2 after the decode.
    if (f.number == 0 || f.number == 2) f.Note(std::to_string(MemoryManager::BytesInUse()));
    return true;
  };
  SRunResult r = RunGame(g, options);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  EXPECT_TRUE(r.Printed("objects 20000")) << r.Describe();
  EXPECT_TRUE(r.Printed("destroyed 0")) << r.Describe();
  ASSERT_EQ(r.notes.size(), 2u) << r.Describe();
  long long grown = std::atoll(r.notes[1].c_str()) - std::atoll(r.notes[0].c_str());
  EXPECT_GT(grown, 0);
  EXPECT_LT(grown, 16ll << 20) << "bytes held by the decoded text: " << grown;
}

// A large array from outside is read one element at a time: a game decoding
// 200,000 empty objects peaks less than 20 MiB above the same game decoding
// "[]". The decode's own memory (some 22 MiB) mostly falls under the peak of
// the start-up; json-c's tree of the whole text, some 800 bytes an object,
// would add over 130 MiB on top of it.
TEST(EndToEndMaps, ALargeArrayDecodesWithoutItsWholeParseTree) {
  auto game = [](const char* decoded) {
    SGame g;
    int32_t obj = g.AddObject(
        "obj_json", {Event(kCreate, 0, "text = \"[\" + string_repeat(\"{},\", 199999) + \"{}]\"; frame = 0;"),
                     Event(kStep, 0,
                           std::string("frame += 1; if (frame == 2) { var m; m = json_decode(") + decoded +
                               "); show_debug_message(\"objects \" + string(ds_list_size(ds_map_find_value(m, "
                               "\"default\")))); game_end(); }")});
    g.Place(obj, 0, 0);
    return g;
  };
  TempFolder dir;
  std::string smallOut, bigOut;
  long small = PeakOfRunner(game("\"[]\""), dir, "small", &smallOut);
  long big = PeakOfRunner(game("text"), dir, "big", &bigOut);
  ASSERT_GT(small, 0) << smallOut;
  ASSERT_GT(big, 0) << bigOut;
  EXPECT_NE(smallOut.find("objects 0"), std::string::npos) << smallOut;
  EXPECT_NE(bigOut.find("objects 200000"), std::string::npos) << bigOut;
  EXPECT_LT(big - small, 20 * 1024) << "KiB above decoding \"[]\"";
}

// Maps made and dropped in a loop through the virtual machine: each new map
// takes the id the last one freed, and the running code's variables keep
// their values across built-in calls, including calls that run a script
// whose own locals are given back, and string results.
TEST(EndToEndMaps, MadeAndDroppedInALoopKeepTheCallersVariables) {
  SGame g;
  g.scripts.push_back({"twice_plus_one", "var a, b; a = argument0 * 2; b = a + 1; return b;"});
  // Instance variables across the same calls.
  g.scripts.push_back({"self_sums",
                       "var m; total = 0;"
                       "repeat (50) { m = ds_map_create(); ds_map_add(m, 1, 2);"
                       "  total += ds_map_size(m) + ds_map_find_value(m, 1); ds_map_destroy(m); }"
                       "return total;"});
  int32_t obj = g.AddObject(
      "obj_loop",
      {Event(kCreate, 0,
             "var i, m, s, t, ids, n;"
             "s = 0; t = \"\"; ids = 0;"
             "for (i = 0; i < 1000; i += 1) {"
             "  m = ds_map_create();"
             "  ids += m;"
             "  ds_map_add(m, \"k\", i);"
             "  s += ds_map_size(m) + ds_map_find_value(m, \"k\");"
             "  n = script_execute(twice_plus_one, i);"
             "  s += n;"
             "  t = string(i mod 10) + t;"
             "  ds_map_destroy(m);"
             "  t = string_copy(t, 1, 3);"
             "}"
             "show_debug_message(\"loop \" + string(s) + \" \" + string(ids) + \" \" + t + \" \""
             "  + string(ds_exists(0, ds_type_map)) + \" \" + string(self_sums()));"
             "game_end();")});
  g.Place(obj, 0, 0);
  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 5;
  SRunResult r = RunGame(g, options);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  // Sum over i of (1 + i) + (2i + 1); every map had id 0; the last three digits, newest first.
  EXPECT_TRUE(r.Printed("loop 1500500 0 987 0 150")) << r.Describe();
}

// ds_grid_resize to a dimension of 0 is fatal: the event stops there and the
// process ends with a failure status, as for every fatal error.
TEST(EndToEndMaps, GridResizeToZeroEndsTheGame) {
  SGame g;
  int32_t obj = g.AddObject(
      "obj_grid", {Event(kCreate, 0,
                         "var gr; gr = ds_grid_create(3, 3); show_debug_message(\"before\");"
                         "ds_grid_resize(gr, 0, 2);"
                         "show_debug_message(\"after \" + string(ds_grid_width(gr))); game_end();")});
  g.Place(obj, 0, 0);
  TempFolder dir;
  std::string game = dir / "game.dat";
  ASSERT_TRUE(AssetWriter::SaveFile(game, Build(g)));
  int code = -1;
  std::string command = "unset DISPLAY WAYLAND_DISPLAY; SDL_VIDEODRIVER=dummy TOLVA_MAX_FRAMES=30 timeout -s KILL 120 '" +
                        RunnerExecutable() + "' -game '" + game + "' 2>&1";
  std::string out = RunCommand(command, &code);
  EXPECT_EQ(code, 255) << out;
  EXPECT_NE(out.find("before"), std::string::npos) << out;
  EXPECT_NE(out.find("Error: Can not resize a grid with a dimension of 0"), std::string::npos) << out;
  EXPECT_EQ(out.find("\nafter"), std::string::npos) << out;  // a printed line, not the echoed source
}

// A game that destroys the result map of an asynchronous event and makes a
// map of its own gets the freed slot back; the event's map is gone already,
// so the game's map stays after the event.
TEST(EndToEndMaps, AMapMadeInTheSlotOfADestroyedResultMapOutlivesTheEvent) {
  SGame g;
  g.Place(g.AddObject("obj_save",
                      {Event(kCreate, 0,
                             "var b; b = buffer_create(4, buffer_fixed, 1); buffer_save_async(b, \"x.bin\", 0, 4);"
                             "mine = -1; steps = 0;"),
                       Event(kOther, 72,
                             "var made; made = async_load; ds_map_destroy(async_load);"
                             "mine = ds_map_create(); ds_map_add(mine, \"k\", 5);"
                             "show_debug_message(\"same slot \" + string(mine == made));"),
                       Event(kStep, 0,
                             "steps += 1;"
                             "if (mine >= 0) { show_debug_message(\"mine \" + string(ds_exists(mine, ds_type_map))"
                             "  + \" \" + string(ds_map_find_value(mine, \"k\"))); game_end(); }"
                             "else if (steps > 100) { show_debug_message(\"no event\"); game_end(); }")}),
          0, 0);
  SRunOptions options;
  options.pixels = false;
  options.maxFrames = 120;
  SRunResult r = RunGame(g, options);
  EXPECT_TRUE(r.Printed("same slot 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("mine 1 5")) << r.Describe();
}

}  // namespace
