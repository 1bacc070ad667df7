// Containers a game fills and empties at their ends, through runner on both
// executors: a list grown and emptied at the front, in the middle and as a
// queue keeps the values, text, copy, sort and shuffle a list built by adds
// gives; a priority queue searched by value (change, delete, find priority)
// answers the first equal value in storage order, with duplicate values, ties,
// strings, reals equal only within the precision and a precision change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// Joins the rest of each output line that starts with the prefix, in print order, so a list that
// scr_join split over several messages comes back as one string. "(not printed)" keeps a message
// that never came apart from one with nothing after its prefix.
std::string PrintedAfter(const SRunResult& r, const std::string& prefix) {
  std::istringstream lines(r.output);
  std::string line, all;
  bool found = false;
  while (std::getline(lines, line))
    if (line.compare(0, prefix.size(), prefix) == 0) all += line.substr(prefix.size()), found = true;
  return found ? all : "(not printed)";
}

// scr_join(list, prefix) prints the list as "v,v,...," in pieces a message holds.
const char* kJoin =
    "var s, j; s = \"\"; for (j = 0; j < ds_list_size(argument0); j += 1) {"
    " s += string(ds_list_find_value(argument0, j)) + \",\";"
    " if (string_length(s) > 2000) { show_debug_message(argument1 + s); s = \"\"; } }"
    " show_debug_message(argument1 + s);";

// Must stay step for step with the vector operations in the list test below: each insert, delete
// and set there has its twin here, in the same order and with the same index formula. Both lists
// are 315 long when the 2,000 add-and-delete passes begin, so these push out everything put in
// before and leave 2685..2999.
const char* kListGame =
    "l = ds_list_create();"
    "for (i = 0; i < 300; i += 1) ds_list_insert(l, 0, i);"
    "for (i = 0; i < 300; i += 3) ds_list_add(l, \"s\" + string(i));"
    "for (i = 0; i < 100; i += 1) ds_list_delete(l, 0);"
    "for (i = 0; i < 50; i += 1) ds_list_insert(l, (i * 7) mod (ds_list_size(l) + 1), -i - 1);"
    "for (i = 0; i < 40; i += 1) ds_list_delete(l, (i * 13) mod ds_list_size(l));"
    "ds_list_insert(l, 0, ds_list_find_value(l, 5));"
    "ds_list_set(l, ds_list_size(l) + 3, \"end\");"
    "for (i = 0; i < 2000; i += 1) { ds_list_add(l, 1000 + i); ds_list_delete(l, 0); }"
    "while (ds_list_size(l) > 30) ds_list_delete(l, ds_list_size(l) div 3);"
    "for (i = 0; i < 500; i += 1) ds_list_insert(l, (i mod 2) * ds_list_size(l), 5000 + i);"
    "for (i = 0; i < 20; i += 1) ds_list_insert(l, 1, \"f\" + string(i));"
    "scr_join(l, \"list \");"
    "show_debug_message(\"find \" + string(ds_list_find_index(l, 5010)) + \" \" + string(ds_list_find_index(l, \"f3\"))"
    " + \" \" + string(ds_list_find_index(l, 77)));"
    // The same values added one by one: the text, the copy, sort and shuffle agree.
    "a = ds_list_create(); for (j = 0; j < ds_list_size(l); j += 1) ds_list_add(a, ds_list_find_value(l, j));"
    "show_debug_message(\"text \" + string(ds_list_write(l) == ds_list_write(a)));"
    "r = ds_list_create(); ds_list_read(r, ds_list_write(l)); scr_join(r, \"read \");"
    "c = ds_list_create(); ds_list_add(c, 1, 2, 3); ds_list_copy(c, l); scr_join(c, \"copy \");"
    "random_set_seed(7); ds_list_shuffle(l); random_set_seed(7); ds_list_shuffle(a);"
    "show_debug_message(\"shuffle \" + string(ds_list_write(l) == ds_list_write(a)));"
    "ds_list_sort(l, true); scr_join(l, \"sorted \");"
    "ds_list_clear(l); ds_list_insert(l, 0, \"x\"); ds_list_insert(l, 0, \"y\"); ds_list_add(l, \"z\"); scr_join(l, \"again \");"
    "game_end();";

// Writes the form scr_join prints, with a comma after the last value too.
std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& e : v) s += e + ",";
  return s;
}

// Replays the script's changes on a vector of printed values, then compares the texts the game
// prints on each executor with those the vector gives. Shuffle and write are checked inside the
// game instead, against a second list built by adds alone.
TEST(EndToEndContainerEnds, AListChangedAtItsEndsKeepsEveryAnswer) {
  // The same sequence on a vector of printed values ("s.." strings, reals).
  std::vector<std::string> l;
  auto num = [](long v) { return std::to_string(v); };
  for (int i = 0; i < 300; ++i) l.insert(l.begin(), num(i));
  for (int i = 0; i < 300; i += 3) l.push_back("s" + num(i));
  for (int i = 0; i < 100; ++i) l.erase(l.begin());
  // The + 1 lets an insert land just past the last element. Position i * 7 never wraps here: the
  // last is 343 in a list of 349.
  for (int i = 0; i < 50; ++i) l.insert(l.begin() + (i * 7) % (long(l.size()) + 1), num(-i - 1));
  // Wraps from i = 25 on, when 325 mod the size of 325 gives the front again.
  for (int i = 0; i < 40; ++i) l.erase(l.begin() + (i * 13) % long(l.size()));
  l.insert(l.begin(), l[5]);
  // Setting at size + 3 leaves three places before "end", which count as zeros: 311 values become
  // 315.
  l.resize(l.size() + 3, "0");
  l.push_back("end");
  for (int i = 0; i < 2000; ++i) l.push_back(num(1000 + i)), l.erase(l.begin());
  while (l.size() > 30) l.erase(l.begin() + long(l.size()) / 3);
  // Even i goes to the front and odd i to the end, so the list then starts with 5498 and ends with
  // 5499, with the 30 older values in the middle.
  for (int i = 0; i < 500; ++i) l.insert(l.begin() + (i % 2) * long(l.size()), num(5000 + i));
  // Each one goes in behind the first element and pushes the earlier ones back: f19 ends at index
  // 1 and f0 at index 20.
  for (int i = 0; i < 20; ++i) l.insert(l.begin() + 1, "f" + num(i));
  auto at = [&](const std::string& v) {
    auto f = std::find(l.begin(), l.end(), v);
    return f == l.end() ? std::string("-1") : num(long(f - l.begin()));
  };
  // Gives "264 17 -1": 5010 was at 244 before the twenty "f" strings went in ahead of it, and 77
  // is no longer in the list.
  std::string finds = at("5010") + " " + at("f3") + " " + at("77");
  // Ascending: reals by value before strings by their bytes; equal ones keep their order.
  std::vector<std::string> sorted = l;
  // Tells strings by their first letter, which works because printed reals start with a digit or a
  // minus sign. A string with another first letter added to the script needs its letter here, or
  // stod throws on it.
  auto isText = [](const std::string& s) { return s[0] == 's' || s[0] == 'f' || s[0] == 'e'; };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
    if (isText(a) != isText(b)) return !isText(a);
    return isText(a) ? a < b : std::stod(a) < std::stod(b);
  });

  SGame g;
  g.scripts.push_back({"scr_join", kJoin});
  g.Place(g.AddObject("o_list", {Event(kCreate, 0, kListGame)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 3);
    EXPECT_EQ(PrintedAfter(r, "list "), Joined(l)) << r.Describe();
    EXPECT_EQ(PrintedAfter(r, "find "), finds);
    EXPECT_EQ(PrintedAfter(r, "text "), "1");
    EXPECT_EQ(PrintedAfter(r, "read "), Joined(l));
    EXPECT_EQ(PrintedAfter(r, "copy "), Joined(l));
    // Both lists are shuffled from the same seed, so equal contents must give equal orders; the
    // order itself is not modelled.
    EXPECT_EQ(PrintedAfter(r, "shuffle "), "1");
    EXPECT_EQ(PrintedAfter(r, "sorted "), Joined(sorted));
    EXPECT_EQ(PrintedAfter(r, "again "), "y,x,z,");
  }
}

// Values: 0..149 (most two or three times), strings "v0".."v19" (three times
// each), and 1e-9 and 2e-9, equal to 0 within the precision. Priorities are
// whole numbers with many ties.
const char* kPriorityGame =
    "ds_set_precision(0.00000001);"
    "p = ds_priority_create();"
    "for (i = 0; i < 400; i += 1) ds_priority_add(p, i mod 150, (i * 37) mod 101);"
    "for (i = 0; i < 60; i += 1) ds_priority_add(p, \"v\" + string(i mod 20), i mod 7);"
    "ds_priority_add(p, 0.000000001, 5); ds_priority_add(p, 0.000000002, 6);"
    "for (i = 0; i < 150; i += 1) ds_priority_change_priority(p, (i * 11) mod 150, 200 + i mod 5);"
    "for (i = 0; i < 50; i += 1) ds_priority_delete_value(p, (i * 17) mod 160);"
    "for (i = 0; i < 30; i += 1) ds_priority_delete_value(p, \"v\" + string(i mod 25));"
    "ds_priority_change_priority(p, 0, -1);"
    "ds_priority_delete_value(p, 0.0000000015);"
    "ds_priority_change_priority(p, 0.0000000015, -2);"
    "ds_set_precision(0.01); ds_priority_change_priority(p, 3.001, 300); ds_priority_delete_value(p, 4.004);"
    "ds_set_precision(0.00000001);"
    "ds_priority_change_priority(p, 3.001, 301);"
    "s = \"\"; for (v = 0; v < 160; v += 1) { q = ds_priority_find_priority(p, v);"
    " if (is_undefined(q)) s += \"u,\"; else s += string(q) + \",\"; }"
    "for (v = 0; v < 25; v += 1) { q = ds_priority_find_priority(p, \"v\" + string(v));"
    " if (is_undefined(q)) s += \"u,\"; else s += string(q) + \",\"; }"
    "show_debug_message(\"priorities \" + s);"
    "s = \"\"; k = 0; while (!ds_priority_empty(p)) { k += 1;"
    " if (k mod 2 == 0) v = ds_priority_delete_min(p); else v = ds_priority_delete_max(p);"
    " if (is_string(v)) s += v + \",\"; else s += string(round(v * 1000)) + \",\";"
    " if (k mod 3 == 0) { q = ds_priority_find_priority(p, (k * 7) mod 150);"
    "  if (is_undefined(q)) s += \"u;\"; else s += string(q) + \";\";"
    "  ds_priority_change_priority(p, (k * 5) mod 150, k mod 4); }"
    " if (string_length(s) > 2000) { show_debug_message(\"drain \" + s); s = \"\"; } }"
    "show_debug_message(\"drain \" + s);"
    "game_end();";

// One queue entry: text says whether str or real holds the value. Search keys use the same type,
// and their priority is ignored.
struct SEntry {
  bool text;
  double real;
  std::string str;
  double priority;
};

// The comparison of two values as containers make it: reals as singles within
// the precision, strings by their bytes, never a real and a string.
bool Equal(const SEntry& a, const SEntry& b, double precision) {
  if (a.text != b.text) return false;
  if (a.text) return a.str == b.str;
  // Each value is rounded to single before the subtraction, so reals that differ only beyond
  // single precision compare equal.
  float d = float(double(float(a.real)) - double(float(b.real)));
  // Strict: a difference of exactly the precision is not equal.
  return precision > std::fabs(double(d));
}

// The expected queue as a plain unsorted vector. Storage order decides which of several equal
// values or tied priorities is meant, so each method must leave the entries in the order the
// game's queue would.
struct SModel {
  std::vector<SEntry> e;
  double precision = 0.00000001;
  int Find(const SEntry& v) const {
    for (size_t i = 0; i < e.size(); ++i)
      if (Equal(e[i], v, precision)) return int(i);
    return -1;
  }
  // Moves the last entry into the gap instead of shifting the rest, which changes which equal
  // value is found first later on. The index must be valid.
  void RemoveAt(int i) {
    e[size_t(i)] = e.back();
    e.pop_back();
  }
  void Change(const SEntry& v, double pr) {
    int i = Find(v);
    if (i >= 0) e[size_t(i)].priority = pr;
  }
  void Delete(const SEntry& v) {
    int i = Find(v);
    if (i >= 0) RemoveAt(i);
  }
  // The first in storage order with the least (greatest) priority.
  SEntry Take(bool least) {
    // The strict comparisons below keep the earliest entry on a tie. The queue must not be empty.
    size_t best = 0;
    for (size_t i = 1; i < e.size(); ++i)
      if (least ? e[i].priority < e[best].priority : e[i].priority > e[best].priority) best = i;
    // Copied before the removal, which overwrites this slot.
    SEntry out = e[best];
    RemoveAt(int(best));
    return out;
  }
  // "u" stands for the undefined the script gets for an absent value. The cast to long matches the
  // printed text only while priorities are whole numbers.
  std::string PriorityOf(const SEntry& v) const {
    int i = Find(v);
    return i < 0 ? "u" : std::to_string(long(e[size_t(i)].priority));
  }
};

SEntry Real(double r, double pr = 0) { return SEntry{false, r, "", pr}; }
SEntry Text(const std::string& s, double pr = 0) { return SEntry{true, 0, s, pr}; }

// Runs the script's steps on the model in the same order, then compares the priorities found and
// the whole drain on both executors.
TEST(EndToEndContainerEnds, APriorityQueueSearchedByValueKeepsEveryAnswer) {
  SModel m;
  for (int i = 0; i < 400; ++i) m.e.push_back(Real(i % 150, (i * 37) % 101));
  for (int i = 0; i < 60; ++i) m.e.push_back(Text("v" + std::to_string(i % 20), i % 7));
  m.e.push_back(Real(0.000000001, 5));
  m.e.push_back(Real(0.000000002, 6));
  // 11 and 150 share no factor, so this reaches each of 0..149 once and raises its first copy to
  // 200..204.
  for (int i = 0; i < 150; ++i) m.Change(Real((i * 11) % 150), 200 + i % 5);
  // Deleting 0 first moves 2e-9 from the end into slot 0, where it becomes the first value equal
  // to 0. Keys from 150 up, such as 153 at i = 9, match nothing.
  for (int i = 0; i < 50; ++i) m.Delete(Real((i * 17) % 160));
  // v20..v24 are absent, and v0..v4 lose two of their three copies.
  for (int i = 0; i < 30; ++i) m.Delete(Text("v" + std::to_string(i % 25)));
  m.Change(Real(0), -1);
  // Removes the 2e-9 in slot 0, which has just been given priority -1 as the first match for 0.
  m.Delete(Real(0.0000000015));
  m.Change(Real(0.0000000015), -2);
  // With the wider precision 3.001 finds a 3 and 4.004 a 4. Once it is narrowed again 3.001 finds
  // nothing, so 301 is never set and 3 reports 300.
  m.precision = 0.01;
  m.Change(Real(3.001), 300);
  m.Delete(Real(4.004));
  m.precision = 0.00000001;
  m.Change(Real(3.001), 301);
  std::string priorities;
  // Runs past the stored values on purpose: 150..159 here and v20..v24 below must give "u".
  for (int v = 0; v < 160; ++v) priorities += m.PriorityOf(Real(v)) + ",";
  for (int v = 0; v < 25; ++v) priorities += m.PriorityOf(Text("v" + std::to_string(v))) + ",";
  std::string drain;
  // k counts from 1 as in the script, so odd passes take the greatest priority and even ones the
  // least. Changes never add an entry, so each pass shortens the queue by one.
  for (int k = 1; !m.e.empty(); ++k) {
    SEntry v = m.Take(k % 2 == 0);
    // Thousandths are rounded to whole numbers to keep the text simple; 1e-9 prints as 0.
    drain += (v.text ? v.str : std::to_string(long(std::round(v.real * 1000)))) + ",";
    if (k % 3 == 0) {
      drain += m.PriorityOf(Real((k * 7) % 150)) + ";";
      // Drops a value that is still queued to priority 0..3, so the order keeps changing during
      // the drain.
      m.Change(Real((k * 5) % 150), k % 4);
    }
  }

  SGame g;
  g.Place(g.AddObject("o_priority", {Event(kCreate, 0, kPriorityGame)}), 0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 3);
    EXPECT_EQ(PrintedAfter(r, "priorities "), priorities) << r.Describe();
    EXPECT_EQ(PrintedAfter(r, "drain "), drain);
  }
}

}  // namespace
