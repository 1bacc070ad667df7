// Tables a game fills one entry at a time, found by halving rather than by a
// walk from the start: the answers a game sees stay those of the walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// A time line built at run time from 300 moments added out of order (some
// added again with another script, some cleared), played forwards by one
// instance and backwards by another at 7 a step: each moment's script writes
// its digit, so the log is the order the moments ran in.
TEST(EndToEndGrowthSweep, ATimelineBuiltOutOfOrderPlaysInTimeOrderBothWays) {
  std::map<int32_t, int32_t> moments;  // time -> the digit its script writes
  for (int32_t i = 0; i < 300; ++i) {
    int32_t t = 1 + (i * 7919) % 601;
    moments.emplace(t, t % 10);
  }
  for (int32_t t = 1; t <= 10; ++t) moments[t] = 9;
  for (int32_t t = 50; t <= 650; t += 50) moments.erase(t);
  std::string forwards, backwards;
  for (const auto& m : moments) forwards += char('0' + m.second);
  for (auto m = moments.rbegin(); m != moments.rend(); ++m) backwards += char('0' + m->second);

  SGame g;
  for (int32_t d = 0; d < 10; ++d)
    g.scripts.push_back({"scr_" + std::to_string(d), "log += \"" + std::to_string(d) + "\";"});
  int32_t player = g.AddObject("obj_player", {Event(kCreate, 0, "log = \"\";")});
  std::string build =
      "var i, t; t = timeline_add(); global.t = t;"
      "for (i = 0; i < 300; i += 1) { m = 1 + (i * 7919) mod 601;"
      "  timeline_moment_add_script(t, m, asset_get_index(\"scr_\" + string(m mod 10))); }"
      "for (i = 1; i <= 10; i += 1) timeline_moment_add_script(t, i, scr_9);"
      "for (i = 50; i <= 650; i += 50) timeline_moment_clear(t, i);"
      "with (100001) { timeline_index = global.t; timeline_speed = 7; timeline_running = true; }"
      "with (100002) { timeline_index = global.t; timeline_position = 610; timeline_speed = -7;"
      "  timeline_running = true; }";
  std::string report =
      "if (global.step == 100) { show_debug_message(\"size \" + string(timeline_size(global.t)) + \" max \""
      " + string(timeline_max_moment(global.t)));"
      " show_debug_message(\"forwards \" + (100001).log); show_debug_message(\"backwards \" + (100002).log);"
      " game_end(); }";
  g.Place(player, 0, 0);  // 100001
  g.Place(player, 0, 0);  // 100002
  g.Place(g.AddObject("obj_ctl", {Event(kCreate, 0, "global.step = 0;"), Event(kStep, 1, "global.step += 1;"),
                                  Event(kStep, 0, "if (global.step == 1) { " + build + " }" + report)}),
          0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 110;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("size " + std::to_string(moments.size()) + " max " + std::to_string(moments.rbegin()->first)))
      << r.Describe();
  EXPECT_TRUE(r.Printed("forwards " + forwards)) << r.Describe();
  EXPECT_TRUE(r.Printed("backwards " + backwards)) << r.Describe();
}

// The answers of a priority queue as a walk over its storage gives them:
// pairs in storage order, a removed pair's place taken by the last one, the
// least (greatest) the first a walk with the ds comparison keeps.
class CWalkedPriority {
 public:
  struct SPair {
    double value;
    bool text;
    double real;
    std::string str;
  };
  double precision = 0.00000001;
  std::vector<SPair> pairs;
  int32_t Compare(const SPair& a, const SPair& b) const {
    if (!a.text && !b.text) {
      float d = float(double(float(a.real)) - double(float(b.real)));
      if (precision > std::fabs(double(d))) return 0;
      return d < 0 ? -1 : 1;
    }
    if (a.text && b.text) {
      int c = std::strcmp(a.str.c_str(), b.str.c_str());
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return a.text ? 1 : -1;
  }
  int32_t Select(int32_t sign) const {
    int32_t best = 0;
    for (int32_t i = 1; i < int32_t(pairs.size()); ++i) {
      int32_t c = Compare(pairs[size_t(i)], pairs[size_t(best)]);
      if (sign < 0 ? c < 0 : c > 0) best = i;
    }
    return best;
  }
  double RemoveAt(int32_t i) {
    double v = pairs[size_t(i)].value;
    pairs[size_t(i)] = pairs.back();
    pairs.pop_back();
    return v;
  }
  double Delete(int32_t sign) { return pairs.empty() ? 0 : RemoveAt(Select(sign)); }
  double Find(int32_t sign) const { return pairs.empty() ? 0 : pairs[size_t(Select(sign))].value; }
  int32_t FindValue(double v) const {
    // The values are all reals.
    for (int32_t i = 0; i < int32_t(pairs.size()); ++i) {
      float d = float(double(float(pairs[size_t(i)].value)) - double(float(v)));
      if (precision > std::fabs(double(d))) return i;
    }
    return -1;
  }
};

// The same operations as the game below runs: adds (some priorities strings,
// many equal), deletes of the least and the greatest, changed priorities and
// deleted values, at the default precision and then at 100 (where nearby
// priorities count as equal) and back; each answer folds into a hash.
std::string WalkedAnswers() {
  CWalkedPriority q;
  std::string out;
  double h = 0;
  auto fold = [&h](double v) { h = std::fmod(h * 31 + v + 1, 1000003); };
  auto run = [&](int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) {
      int32_t k = i % 10;
      if (k < 5) {
        int32_t p = (i * 7919) % 211;
        CWalkedPriority::SPair pair{double(i), i % 13 == 0, double(p), "s" + std::to_string(p % 17)};
        q.pairs.push_back(pair);
      } else if (k == 5 || k == 8) {
        fold(q.Delete(-1));
      } else if (k == 6) {
        fold(q.Delete(1));
      } else if (k == 7) {
        int32_t at = q.FindValue(double(i / 3));
        if (at >= 0) q.pairs[size_t(at)] = {q.pairs[size_t(at)].value, false, double((i * 104729) % 97), ""};
      } else {
        int32_t at = q.FindValue(double(i / 4));
        if (at >= 0) q.RemoveAt(at);
      }
    }
    char line[96];
    std::snprintf(line, sizeof line, "h %.0f size %zu min %.0f max %.0f\n", h, q.pairs.size(), q.Find(-1), q.Find(1));
    out += line;
  };
  run(0, 4000);
  q.precision = 100;
  run(4000, 4400);
  q.precision = 0.00000001;
  run(4400, 4800);
  // A copy, and a queue read from the written text, emptied from the least.
  CWalkedPriority copy = q;
  h = 0;
  while (!copy.pairs.empty()) fold(copy.Delete(-1));
  char line[64];
  std::snprintf(line, sizeof line, "emptied %.0f\n", h);
  out += line;
  return out;
}

TEST(EndToEndGrowthSweep, PriorityQueuesAnswerAsAWalkOverTheirStorage) {
  std::string run =
      "for (i = from; i < to; i += 1) { k = i mod 10;"
      "  if (k < 5) { p = (i * 7919) mod 211; if (i mod 13 == 0) p = \"s\" + string(p mod 17);"
      "    ds_priority_add(q, i, p); }"
      "  else if (k == 5 || k == 8) h = (h * 31 + ds_priority_delete_min(q) + 1) mod 1000003;"
      "  else if (k == 6) h = (h * 31 + ds_priority_delete_max(q) + 1) mod 1000003;"
      "  else if (k == 7) ds_priority_change_priority(q, i div 3, (i * 104729) mod 97);"
      "  else ds_priority_delete_value(q, i div 4); }"
      "show_debug_message(\"h \" + string(h) + \" size \" + string(ds_priority_size(q)) + \" min \""
      "  + string(ds_priority_find_min(q)) + \" max \" + string(ds_priority_find_max(q)));";
  std::string code =
      "q = ds_priority_create(); h = 0;"
      "from = 0; to = 4000; " + run + "ds_set_precision(100); from = 4000; to = 4400; " + run +
      "ds_set_precision(0.00000001); from = 4400; to = 4800; " + run +
      "c = ds_priority_create(); ds_priority_copy(c, q); t = ds_priority_create();"
      "ds_priority_read(t, ds_priority_write(q)); h = 0; g = 0;"
      "while (ds_priority_size(c) > 0) h = (h * 31 + ds_priority_delete_min(c) + 1) mod 1000003;"
      "while (ds_priority_size(t) > 0) g = (g * 31 + ds_priority_delete_min(t) + 1) mod 1000003;"
      "show_debug_message(\"emptied \" + string(h)); show_debug_message(\"read \" + string(g)); game_end();";
  SGame g;
  g.Place(g.AddObject("obj_q", {Event(kCreate, 0, code)}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 3;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  std::string want = WalkedAnswers();
  size_t start = 0;
  for (size_t end; (end = want.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_TRUE(r.Printed(want.substr(start, end - start))) << want.substr(start, end - start) << "\n" << r.Describe();
  std::string emptied = want.substr(want.rfind("emptied ") + 8);
  EXPECT_TRUE(r.Printed("read " + emptied.substr(0, emptied.size() - 1))) << r.Describe();
}

// A grid resized a column (of one row) or a row at a time keeps its storage
// and grows it; other resizes copy. Either way each kept cell keeps its value
// and every other cell reads 0, whatever the cell held before a shrink.
TEST(EndToEndGrowthSweep, GridsResizedEveryWayKeepTheirCells) {
  struct SGrid {
    int32_t w = 1, h = 1;
    std::map<std::pair<int32_t, int32_t>, std::string> cells;
    void Resize(int32_t width, int32_t height) {
      for (auto c = cells.begin(); c != cells.end();)
        c = c->first.first >= width || c->first.second >= height ? cells.erase(c) : std::next(c);
      w = width;
      h = height;
    }
    std::string Dump() const {
      std::string out = std::to_string(w) + "x" + std::to_string(h);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          auto c = cells.find({x, y});
          out += "," + (c == cells.end() ? std::string("0") : c->second);
        }
      return out;
    }
  } m;
  std::string code = "g = ds_grid_create(1, 1); ds_grid_set(g, 0, 0, \"a\");";
  m.cells[{0, 0}] = "a";
  code += "for (i = 1; i < 50; i += 1) { ds_grid_resize(g, i + 1, 1); ds_grid_set(g, i, 0, i * 2); }";
  for (int32_t i = 1; i < 50; ++i) {
    m.Resize(i + 1, 1);
    m.cells[{i, 0}] = std::to_string(i * 2);
  }
  struct SStep {
    int32_t w, h;
    int32_t x, y;  // then this cell set to `text` (x < 0: none)
    const char* text;
  };
  const SStep steps[] = {{50, 6, 49, 5, "z"}, {50, 6, 3, 4, "q"}, {20, 6, -1, 0, ""}, {20, 3, 19, 2, "e"},
                         {20, 9, -1, 0, ""},  {7, 1, -1, 0, ""},  {9, 1, -1, 0, ""},   {9, 4, 8, 3, "w"},
                         {2, 2, -1, 0, ""}};
  std::vector<std::string> want;
  for (const SStep& s : steps) {
    code += "ds_grid_resize(g, " + std::to_string(s.w) + ", " + std::to_string(s.h) + ");";
    m.Resize(s.w, s.h);
    if (s.x >= 0) {
      code += "ds_grid_set(g, " + std::to_string(s.x) + ", " + std::to_string(s.y) + ", \"" + s.text + "\");";
      m.cells[{s.x, s.y}] = s.text;
    }
    code += "d = string(ds_grid_width(g)) + \"x\" + string(ds_grid_height(g));"
            "for (y = 0; y < ds_grid_height(g); y += 1) for (x = 0; x < ds_grid_width(g); x += 1)"
            "  d += \",\" + string(ds_grid_get(g, x, y));"
            "show_debug_message(d);";
    want.push_back(m.Dump());
  }
  SGame g;
  g.Place(g.AddObject("obj_grid", {Event(kCreate, 0, code + "game_end();")}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 3;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  for (const std::string& line : want) EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
}

// Time lines made and deleted every step: indices go on rising (a deleted one
// is never handed out again) while the memory stays what the game holds, not
// a slot for every time line ever made. The file's time line and one made
// before the churn stay, with their names.
TEST(EndToEndGrowthSweep, TimelinesMadeAndDeletedEveryStepKeepMemoryFlat) {
  SGame g;
  AssetWriter::STimeLineEntry file;
  file.name = "tl_file";
  AssetWriter::SAction moment;
  moment.codeText = "x += 1;";
  file.moments.push_back({5, {moment}});
  g.timelines.push_back(file);
  std::string create =
      "a = timeline_add(); b = timeline_add(); c = timeline_add(); timeline_delete(b); global.steps = 0;"
      "show_debug_message(\"made \" + string(a) + \" \" + string(c) + \" \" + string(timeline_exists(b)) + \" \""
      "  + timeline_get_name(c) + \" \" + timeline_get_name(tl_file) + \" \" + string(timeline_size(tl_file)));";
  std::string step =
      "global.steps += 1;"
      "repeat (200) { t = timeline_add(); timeline_moment_add_script(t, 3, scr_x); timeline_delete(t); }"
      "if (global.steps == 60) {"
      "  show_debug_message(\"last \" + string(t) + \" \" + string(timeline_exists(t)) + \" \""
      "    + string(timeline_exists(a)) + \" \" + timeline_get_name(a) + \" \" + string(timeline_exists(tl_file)));"
      "  game_end(); }";
  g.scripts.push_back({"scr_x", "x += 1;"});
  g.Place(g.AddObject("obj_churn", {Event(kCreate, 0, create), Event(kStep, 0, step)}), 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 70;
  o.onFrame = [](CFrame& f) {
    if (f.number == 10 || f.number == 50) f.Note(std::to_string(MemoryManager::BytesInUse()));
    return true;
  };
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("made 1 3 0 __newtimeline3 tl_file 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("last 12003 0 1 __newtimeline1 1")) << r.Describe();
  ASSERT_EQ(r.notes.size(), 2u) << r.Describe();
  // 40 steps of 200 time lines: 8,000 made and deleted between the two samples.
  EXPECT_LT(std::atoll(r.notes[1].c_str()) - std::atoll(r.notes[0].c_str()), 8192) << r.notes[0] << " " << r.notes[1];
}

}  // namespace
