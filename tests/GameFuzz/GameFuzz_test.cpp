// The game fuzzer's generator: a seed always makes the same game, a kept
// subset of its operations makes the same operations (what the minimiser and
// the regression lists rely on), and its games run on both executors.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/GameFuzz/GameFuzz.h"
#include "support/EndToEnd.h"

namespace {

std::vector<std::string> OpLines(const std::string& listing) {
  std::vector<std::string> ops;
  std::istringstream in(listing);
  std::string l;
  while (std::getline(in, l))
    if (l.rfind("op ", 0) == 0) ops.push_back(l);
  return ops;
}

TEST(GameFuzzGenerator, ASeedMakesOneGameAndKeptOperationsStayAsTheyWere) {
  for (uint64_t seed : {1ull, 30048ull, 123456789ull}) {
    GameFuzz::SPlan a = GameFuzz::Generate(seed), b = GameFuzz::Generate(seed);
    std::string all = GameFuzz::Listing(a, {});
    EXPECT_EQ(all, GameFuzz::Listing(b, {}));
    EXPECT_EQ(EndToEnd::Build(GameFuzz::Build(a, {})), EndToEnd::Build(GameFuzz::Build(b, {})));
    std::vector<bool> keep(a.ops.size(), false);
    std::vector<std::string> expected, full = OpLines(all);
    ASSERT_EQ(full.size(), a.ops.size());
    for (size_t i = 0; i < keep.size(); i += 3) {
      keep[i] = true;
      expected.push_back(full[i]);
    }
    EXPECT_EQ(OpLines(GameFuzz::Listing(a, keep)), expected) << "seed " << seed;
  }
}

TEST(GameFuzzGenerator, NeighbouringSeedsDifferAndEveryKindIsDrawn) {
  std::map<std::string, int> drawn;
  std::set<std::string> firstOps;
  for (uint64_t seed = 500; seed < 700; ++seed) {
    GameFuzz::SPlan p = GameFuzz::Generate(seed);
    ASSERT_FALSE(p.ops.empty());
    firstOps.insert(p.ops[0].code + "@" + std::to_string(p.ops[0].step));
    for (const GameFuzz::SOp& op : p.ops) ++drawn[op.kind];
  }
  EXPECT_GT(firstOps.size(), 150u);
  for (const auto& w : GameFuzz::OperationWeights()) EXPECT_GT(drawn[w.first], 0) << w.first;
}

// Through the real start-up on both executors: the controller's observation
// and the game's start and end print the same on each.
TEST(GameFuzzGenerator, AGeneratedGameRunsAndPrintsTheSameOnBothExecutors) {
  GameFuzz::SPlan p = GameFuzz::Generate(20091);
  EndToEnd::SGame g = GameFuzz::Build(p, std::vector<bool>(p.ops.size(), false));
  EndToEnd::SRunResult vm = EndToEnd::RunOnExecutor(g, false, 6);
  EndToEnd::SRunResult interp = EndToEnd::RunOnExecutor(g, true, 6);
  for (const EndToEnd::SRunResult* r : {&vm, &interp}) {
    EXPECT_TRUE(r->exited) << r->Describe();
    EXPECT_TRUE(r->Printed("GAMESTART")) << r->Describe();
    EXPECT_TRUE(r->Printed("S3 room=r0 count=" + std::to_string(p.roomPlans[0].placed.size()))) << r->Describe();
    EXPECT_TRUE(r->Printed("GAMEEND")) << r->Describe();
    EXPECT_EQ(r->output.find("INVARIANT"), std::string::npos) << r->Describe();
  }
  EXPECT_EQ(vm.output.substr(vm.output.find("GAMESTART")), interp.output.substr(interp.output.find("GAMESTART")));
}

}  // namespace
