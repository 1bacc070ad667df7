// The game fuzzer: random games from a seed, each run through the runner on
// the virtual machine and on the tree interpreter, their outputs compared and
// their runs judged (README, "The game fuzzer").
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/EndToEnd.h"

namespace GameFuzz {

struct SOp {
  int32_t step = 0;
  std::string kind;
  std::string code;  // LCL run by the controller at that step
};
struct SObjectPlan {
  int32_t parent = -1;
  bool persistent = false;
  int32_t depth = 0;
  int32_t sprite = -1;
  int32_t userCreates = -1;  // the object its user event 1 makes, or -1
};
struct SPlaced {
  int32_t object, x, y;
};
struct SRoomPlan {
  bool persistent = false;
  bool view = false;
  std::vector<SPlaced> placed;  // the controller first
};
struct SPlan {
  uint64_t seed = 0;
  int32_t objects = 0, rooms = 0, steps = 0;
  std::vector<SObjectPlan> objectPlans;
  std::vector<SRoomPlan> roomPlans;
  std::vector<SOp> ops;
};

SPlan Generate(uint64_t seed);
// keep: one flag per operation (empty keeps all).
EndToEnd::SGame Build(const SPlan& plan, const std::vector<bool>& keep);
// The game as text: objects, rooms and each kept operation.
std::string Listing(const SPlan& plan, const std::vector<bool>& keep);
std::vector<std::pair<std::string, int32_t>> OperationWeights();

}  // namespace GameFuzz
