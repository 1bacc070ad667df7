// The log's "Total memory used" at a game's start counts every byte the game
// holds, past 2 GiB too: a game holding 2.4 GB of buffers through a restart
// reads 2.4 billion bytes and more, not a negative or wrapped number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/TempFolder.h"

using namespace EndToEnd;

namespace {

TEST(EndToEndMemoryTotal, ATotalPast2GiBPrintsInFull) {
  // Without overcommit the system would refuse the blocks up front.
  if (TempFolder::ReadFile("/proc/sys/vm/overcommit_memory").rfind("2", 0) == 0)
    GTEST_SKIP() << "the system does not overcommit memory";
  SGame g;
  // Zero-filled blocks this large are mapped lazily: the game touches none of it.
  g.Place(g.AddObject("obj_big", {Event(kStep, 0,
                                        "global.starts += 1; if (global.starts == 1) {"
                                        " global.a = buffer_create(1200000000, buffer_fixed, 1);"
                                        " global.b = buffer_create(1200000000, buffer_fixed, 1);"
                                        " game_restart(); } else { show_debug_message(\"held\"); game_end(); }")}),
          0, 0);
  TempFolder logs;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 10;
  o.args = {"-debugoutput", logs / "debug.txt"};
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.Printed("held")) << r.Describe();
  const std::string log = TempFolder::ReadFile(logs / "debug.txt");
  std::vector<long long> totals;
  const std::string label = "Total memory used = ";
  for (size_t at = log.find(label); at != std::string::npos; at = log.find(label, at + 1)) {
    const char* text = log.c_str() + at + label.size();
    char* end = nullptr;
    const long long total = std::strtoll(text, &end, 10);
    totals.push_back(total);
    // The same number in hexadecimal follows in brackets.
    ASSERT_EQ(*end, '(') << log;
    EXPECT_EQ(std::strtoll(end + 1, nullptr, 16), total) << log;
  }
  ASSERT_EQ(totals.size(), 2u) << log;
  EXPECT_GE(totals[1], 2400000000ll) << log;
  EXPECT_LT(totals[1], totals[0] + 2500000000ll) << log;
}

}  // namespace
