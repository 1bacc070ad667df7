// The name index: which entry a name finds, while the table it indexes grows,
// moves its storage and holds duplicate names.
#include "Platform/NameIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LeakCheck.h"

namespace {

std::vector<std::string> g_names;
const char* NameOf(const void*, int32_t entry) { return g_names[size_t(entry)].c_str(); }

class NameIndexTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    g_names.clear();
    LeakCheckedTest::TearDown();
  }
  // Appends a name to the table and records it.
  static void Add(CNameIndex* index, const std::string& name, bool newestWins) {
    g_names.push_back(name);
    index->Add(int32_t(g_names.size() - 1), newestWins);
  }
};

TEST_F(NameIndexTest, FindsEveryNameOfAGrowingTable) {
  CNameIndex index(NameOf);
  EXPECT_EQ(index.Find("a"), -1);
  EXPECT_EQ(index.Find(nullptr), -1);
  // Enough names to regrow the index many times; the table's strings move as the vector grows.
  for (int i = 0; i < 20000; ++i) Add(&index, "v" + std::to_string(i), false);
  for (int i = 0; i < 20000; i += 7) EXPECT_EQ(index.Find(("v" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(index.Find("v20000"), -1);
  EXPECT_EQ(index.Find(""), -1);
  EXPECT_EQ(index.Find("v"), -1);
  index.Clear();
  EXPECT_EQ(index.Find("v1"), -1);
  Add(&index, "v1", false);
  EXPECT_EQ(index.Find("v1"), 20000);
}

TEST_F(NameIndexTest, DuplicateNamesFindTheFirstOrTheNewest) {
  CNameIndex first(NameOf), newest(NameOf);
  for (const char* name : {"pi", "x", "pi", "y", "pi"}) {
    g_names.push_back(name);
    first.Add(int32_t(g_names.size() - 1), false);
    newest.Add(int32_t(g_names.size() - 1), true);
  }
  EXPECT_EQ(first.Find("pi"), 0);
  EXPECT_EQ(newest.Find("pi"), 4);
  EXPECT_EQ(first.Find("y"), 3);
  EXPECT_EQ(newest.Find("x"), 1);
}

}  // namespace
