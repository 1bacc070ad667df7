// Many instances put back into the depth-ordered list in one walk land where
// inserting them one after another puts them: equal depths keep the order
// they came in, behind those already there; a depth that is not a number
// (in the list or among the new ones) lands where one at a time puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "support/LeakCheck.h"
#include "support/ObjectWorld.h"

namespace {

class InstanceListMergeTest : public LeakCheckedTest {
 protected:
  void SetUp() override { Object_InitTable(); }
  void TearDown() override {
    FreeObjectWorld();
    LeakCheckedTest::TearDown();
  }
};

struct SLists {
  SInstanceList list{nullptr, nullptr, 0};
  std::vector<CInstance*> all;
  ~SLists() {
    for (CInstance* inst : all) delete inst;
  }
  CInstance* Make(float depth) {
    CInstance* inst = new CInstance(0, 0, 100001 + int32_t(all.size()), 0, false);
    inst->depth = depth;
    all.push_back(inst);
    return inst;
  }
  std::vector<CInstance*> Order() const {
    std::vector<CInstance*> out;
    for (CInstance* at = list.first; at != nullptr; at = at->next) out.push_back(at);
    return out;
  }
};

// Builds the same list twice, takes the same instances out, changes their
// depths and puts them back: one at a time into the first, at once into the second.
void Compare(const std::vector<float>& start, const std::vector<int>& moved, const std::vector<float>& to) {
  SLists one, many;
  for (SLists* l : {&one, &many})
    for (float d : start) InstanceList_Insert(&l->list, l->Make(d));
  std::vector<CInstance*> back;
  for (size_t k = 0; k < moved.size(); ++k) {
    for (SLists* l : {&one, &many}) {
      CInstance* inst = l->all[size_t(moved[k])];
      InstanceList_Remove(&l->list, inst);
      inst->depth = to[k];
    }
    back.push_back(many.all[size_t(moved[k])]);
  }
  for (int m : moved) InstanceList_Insert(&one.list, one.all[size_t(m)]);
  InstanceList_InsertMany(&many.list, back.data(), int32_t(back.size()));
  std::vector<CInstance*> a = one.Order(), b = many.Order();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i]->id, b[i]->id) << "at " << i;
  EXPECT_EQ(many.list.count, int32_t(start.size()));
  EXPECT_EQ(many.list.last, b.back());
  // Backward links and ranks follow the order.
  int64_t rank = -1;
  for (CInstance* at = many.list.first; at != nullptr; at = at->next) {
    EXPECT_EQ(at->previous != nullptr ? at->previous->next : many.list.first, at);
    EXPECT_GT(at->listRank, rank);
    rank = at->listRank;
    EXPECT_TRUE(at->listDepth == at->depth || (std::isnan(at->listDepth) && std::isnan(at->depth))) << at->id;
  }
}

TEST_F(InstanceListMergeTest, PutsManyBackWhereOneAtATimeWould) {
  const float nan = std::nanf("");
  struct SCase {
    const char* name;
    std::vector<float> start;
    std::vector<int> moved;
    std::vector<float> to;
  } cases[] = {
      {"equal depths behind those there, in the order given", {0, 10, 10, 20, 10}, {4, 0, 3}, {10, 10, 10}},
      {"to the front, the back and between", {5, 5, 5, 5}, {3, 1, 2}, {-1, 9, 5}},
      {"every instance moved", {1, 2, 3, 4, 5, 6}, {5, 4, 3, 2, 1, 0}, {0, 0, 1, 1, 0, 1}},
      {"a depth that is not a number already in the list", {0, nan, 10, 20}, {3, 0}, {5, 15}},
      {"new depths that are not numbers", {0, 10, 20}, {0, 1, 2}, {nan, 5, nan}},
      {"infinities and a negative zero", {0, 1, 2, 3}, {0, 1, 2}, {INFINITY, -0.0f, -INFINITY}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    Compare(c.start, c.moved, c.to);
  }
  // Random lists over a few depths (many ties), a random share moved.
  uint32_t seed = 12345;
  auto next = [&seed]() { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    int n = 1 + int(next() % 60);
    std::vector<float> start;
    for (int i = 0; i < n; ++i) start.push_back(float(next() % 5));
    std::vector<int> moved;
    std::vector<float> to;
    for (int i = 0; i < n; ++i)
      if (next() % 3 != 0) {
        moved.push_back(i);
        to.push_back(float(next() % 6) - 0.5f * float(next() % 2));
      }
    // Moved in a shuffled order, as a step's changes come.
    for (size_t i = moved.size(); i > 1; --i) std::swap(moved[i - 1], moved[next() % i]);
    Compare(start, moved, to);
  }
}

}  // namespace
