// Tables a game fills one entry at a time (instance ids, a made room's
// entries, slot tables) keep every entry, its id and its order however many
// there are; and the numbers a room entry or tile id carries pass through
// whole. The speed of the fills is measured by bench/growth.cpp.
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// One game whose Create event prints its lines, on both executors.
void ExpectPrinted(const SGame& g, const std::vector<std::string>& lines) {
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 4);
    EXPECT_EQ(r.signal, 0) << r.Describe();
    for (const std::string& line : lines) EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.Describe();
  }
}

SGame OneCreate(const std::string& code) {
  SGame g;
  g.AddObject("o_thing", {});
  g.Place(g.AddObject("o_run", {Event(kCreate, 0, code)}), 0, 0);
  return g;
}

}  // namespace

// Far more instances than the id table's first buckets: each is found by its
// id (id.x and with), the last one too, before and after half are destroyed.
TEST(EndToEndGrowth, EveryInstanceOfManyIsFoundByItsId) {
  ExpectPrinted(OneCreate("var n, i, first, last, o, bad, k; n = 6000; bad = 0;"
                          "first = instance_create(0, 0, o_thing);"
                          "for (i = 1; i < n; i += 1) { last = instance_create(i, 0, o_thing); if (last != first + i) bad += 1; }"
                          "for (i = 0; i < n; i += 1) { o = first + i; if (o.x != i) bad += 1;"
                          "  k = -1; with (o) k = x; if (k != i) bad += 1; }"
                          "for (i = 0; i < n; i += 2) with (first + i) instance_destroy();"
                          "for (i = 1; i < n; i += 2) { o = first + i; if (!instance_exists(o) || o.x != i) bad += 1;"
                          "  if (instance_exists(o - 1)) bad += 1; }"
                          "show_debug_message(\"ids \" + string(bad) + \" \" + string(instance_number(o_thing)) + \" \""
                          "  + string(last.x) + \" \" + string(last - first));"),
                {"ids 0 3000 5999 5999"});
}
