// winphone_tile_wide_content reports "Illegal argument type" only when both
// arguments are of the wrong kind (one wrong kind is only logged).
#include <gtest/gtest.h>

#include <string>

#include "support/EndToEnd.h"

using namespace EndToEnd;

namespace {

// The game prints a marker before each call and one after the last, so the output can be cut into
// the part belonging to each call. Both executors run the same game and must agree.
TEST(EndToEndResourcesTileArguments, WideContentReportsATypeErrorOnlyWhenBothArgumentsAreWrong) {
  SGame g;
  // The 5 is of the wrong kind in both calls; "x" in place of 1 makes the second argument wrong
  // too.
  g.Place(g.AddObject("obj_tile", {Event(kCreate, 0,
                                         "show_debug_message(\"one wrong\"); winphone_tile_wide_content(5, 1);"
                                         "show_debug_message(\"both wrong\"); winphone_tile_wide_content(5, \"x\");"
                                         "show_debug_message(\"done\"); game_end();")}),
          0, 0);
  for (bool interpreter : {false, true}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "virtual machine");
    SRunResult r = RunOnExecutor(g, interpreter, 3);
    size_t one = r.output.find("one wrong\n"), both = r.output.find("both wrong\n"), done = r.output.find("done\n");
    // A marker that was not found would make substr throw or cut the wrong stretch, so the test
    // stops here first.
    ASSERT_TRUE(one != std::string::npos && both != std::string::npos && done != std::string::npos) << r.Describe();
    std::string first = r.output.substr(one, both - one), second = r.output.substr(both, done - both);
    EXPECT_EQ(first.find("Illegal argument type"), std::string::npos) << r.Describe();
    EXPECT_NE(second.find("Illegal argument type"), std::string::npos) << r.Describe();
  }
}

}  // namespace
