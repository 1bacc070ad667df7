/*
 * Exercises maps through their script routines and through the direct functions that take an id.
 * Much of it concerns iteration order, which follows from the key's CRC-32, the bucket mask and
 * the order of insertion; Keys walks a map with find_first and find_next, and ExpectedOrder
 * computes the same order independently. The rest covers what add, replace and set return, which
 * bucket counts are accepted, and how lists and maps stored as values are owned by the map that
 * holds them.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Files/Support/CRC32.h"
#include "Files/Support/DS_Map.h"
#include "support/DsTest.h"

namespace {

class DsMapTest : public DsTest {
 protected:
  // Keys in find_first / find_next order, as text.
  std::vector<std::string> Keys(const Val& map) {
    std::vector<std::string> out;
    // Undefined marks the end, so a map with an undefined key would stop the walk early. Each step
    // passes the last key back, which means the map must not change during the loop.
    for (Val k = Call(F_DsMapFindFirst, {map}); !k.IsUndefined(); k = Call(F_DsMapFindNext, {map, k}))
      out.push_back(k.Kind() == VALUE_STRING ? k.Str() : std::to_string(k.Real()));
    return out;
  }
};

TEST_F(DsMapTest, AddReplaceSetAndFind) {
  Val m = Call(F_DsMapCreate, {});
  // Add stores only when the key is absent and returns 1 for that, so the second add leaves the
  // value at 1. Replace always stores, and its result only tells whether the key was there before:
  // 0 for "b" is not a failure.
  EXPECT_EQ(Call(F_DsMapAdd, {m, "a", 1}).Real(), 1);
  EXPECT_EQ(Call(F_DsMapAdd, {m, "a", 2}).Real(), 0);
  EXPECT_EQ(Call(F_DsMapFindValue, {m, "a"}).Real(), 1);
  EXPECT_EQ(Call(F_DsMapReplace, {m, "a", 2}).Real(), 1);
  EXPECT_EQ(Call(F_DsMapFindValue, {m, "a"}).Real(), 2);
  EXPECT_EQ(Call(F_DsMapReplace, {m, "b", "bee"}).Real(), 0);
  EXPECT_EQ(Call(F_DsMapFindValue, {m, "b"}).Str(), "bee");

  // With no old value to return, the post form gives the new one, 5. The next call stores 6 but
  // returns the replaced 5, while the pre form returns the 7 it stores.
  EXPECT_EQ(Call(F_DsMapSetPost, {m, "c", 5}).Real(), 5);
  EXPECT_EQ(Call(F_DsMapSetPost, {m, "c", 6}).Real(), 5);
  EXPECT_EQ(Call(F_DsMapSetPre, {m, "c", 7}).Real(), 7);
  Call(F_DsMapSet, {m, "b", "bee2"});
  EXPECT_EQ(Call(F_DsMapFindValue, {m, "b"}).Str(), "bee2");
  EXPECT_EQ(Call(F_DsMapSize, {m}).Real(), 3);

  // The real 1 and the text "1" differ; so do 0 and -0.
  Call(F_DsMapAdd, {m, 1, "real one"});
  Call(F_DsMapAdd, {m, "1", "text one"});
  Call(F_DsMapAdd, {m, 0.0, "zero"});
  Call(F_DsMapAdd, {m, -0.0, "minus zero"});
  EXPECT_EQ(Call(F_DsMapFindValue, {m, 1}).Str(), "real one");
  EXPECT_EQ(Call(F_DsMapFindValue, {m, "1"}).Str(), "text one");
  EXPECT_EQ(Call(F_DsMapFindValue, {m, -0.0}).Str(), "minus zero");
  // The three keys a, b and c are joined by four separate ones: 1, "1", 0 and -0.
  EXPECT_EQ(Call(F_DsMapSize, {m}).Real(), 7);

  EXPECT_TRUE(Call(F_DsMapFindValue, {m, "absent"}).IsUndefined());
  EXPECT_EQ(Call(F_DsMapExists, {m, "a"}).Real(), 1);
  Call(F_DsMapDelete, {m, "a"});
  // Deleting a key that is already gone is silent, as the final report count of 0 confirms.
  Call(F_DsMapDelete, {m, "a"});
  EXPECT_EQ(Call(F_DsMapExists, {m, "a"}).Real(), 0);
  EXPECT_EQ(Call(F_DsMapEmpty, {m}).Real(), 0);
  Call(F_DsMapClear, {m});
  EXPECT_EQ(Call(F_DsMapEmpty, {m}).Real(), 1);
  EXPECT_EQ(TakeMissingReports(), 0);

  // A failed add on an invalid id still gives 0; set_pre gives its value regardless.
  EXPECT_EQ(Call(F_DsMapAdd, {77, "k", 1}).Real(), 0);
  EXPECT_EQ(Call(F_DsMapSetPre, {77, "k", "v"}).Str(), "v");
  EXPECT_EQ(TakeMissingReports(), 2);
  Call(F_DsMapDestroy, {m});
}

// Expected order: ascending (CRC-32 of the key AND mask), insertion order within a bucket.
std::vector<std::string> ExpectedOrder(const std::vector<std::string>& keys, uint32_t mask) {
  std::vector<std::pair<uint32_t, size_t>> order;
  for (size_t i = 0; i < keys.size(); ++i) order.push_back({CRC32_String(keys[i].c_str()) & mask, i});
  // The sort must be stable, because keys that share a bucket are expected in their input order.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& o : order) out.push_back(keys[o.second]);
  return out;
}

TEST_F(DsMapTest, IterationFollowsTheKeyHashBuckets) {
  std::vector<std::string> keys;
  for (int i = 0; i < 60; ++i) keys.push_back("key" + std::to_string(i));
  Val big = Call(F_DsMapCreate, {});
  for (auto& k : keys) Call(F_DsMapAdd, {big, k.c_str(), 1});
  // A map created without a count has 4096 buckets, hence the mask 4095.
  EXPECT_EQ(Keys(big), ExpectedOrder(keys, 4095));

  // A copy into a 16-bucket map follows its own buckets; 60 keys in 16 buckets share chains.
  Val small = Call(F_DsMapCreate, {16});
  // Copying must replace the old content; if this key survived, it would turn up in the comparison
  // below.
  Call(F_DsMapAdd, {small, "stale", 1});
  Call(F_DsMapCopy, {small, big});
  // The copy adds entries in the source's iteration order, so chains in the small map follow the
  // big map's order rather than the original insertion order. That is why the expected order is
  // computed twice, first with 4095 and then with 15.
  EXPECT_EQ(Keys(small), ExpectedOrder(ExpectedOrder(keys, 4095), 15));

  // A count that is not a power of two masks with count - 1 as it is.
  Val ten = Call(F_DsMapCreate, {10});
  for (auto& k : keys) Call(F_DsMapAdd, {ten, k.c_str(), 1});
  // The mask 9 is 1001 in binary, so only buckets 0, 1, 8 and 9 of the ten are ever used.
  EXPECT_EQ(Keys(ten), ExpectedOrder(keys, 9));

  // Real keys hash their eight bytes.
  double reals[] = {1, 2, 3.5, -7};
  std::vector<std::pair<uint32_t, double>> byBucket;
  Val r = Call(F_DsMapCreate, {});
  for (double d : reals) {
    Call(F_DsMapAdd, {r, d, 0});
    byBucket.push_back({CRC32_Bytes(&d, 8) & 4095, d});
  }
  std::stable_sort(byBucket.begin(), byBucket.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> expected;
  // Keys turns reals into text with std::to_string, so the expected values must go through the
  // same call to match, such as "3.500000".
  for (auto& b : byBucket) expected.push_back(std::to_string(b.second));
  EXPECT_EQ(Keys(r), expected);

  // The last key: find_last; find_previous walks back.
  auto order = Keys(big);
  EXPECT_EQ(Call(F_DsMapFindLast, {big}).Str(), order.back());
  EXPECT_EQ(Call(F_DsMapFindPrevious, {big, order[1].c_str()}).Str(), order[0]);
  // Stepping past either end, or from a key that is not in the map, gives undefined.
  EXPECT_TRUE(Call(F_DsMapFindPrevious, {big, order[0].c_str()}).IsUndefined());
  EXPECT_TRUE(Call(F_DsMapFindNext, {big, order.back().c_str()}).IsUndefined());
  EXPECT_TRUE(Call(F_DsMapFindNext, {big, "absent"}).IsUndefined());
  Call(F_DsMapClear, {big});
  EXPECT_TRUE(Call(F_DsMapFindFirst, {big}).IsUndefined());
  EXPECT_TRUE(Call(F_DsMapFindLast, {big}).IsUndefined());
  EXPECT_TRUE(Call(F_DsMapFindNext, {big, "key1"}).IsUndefined());

  for (const Val* m : {&big, &small, &ten, &r}) Call(F_DsMapDestroy, {*m});
}

// The count is truncated, so 16.9 gives 16. Zero, negatives, NaN and anything above INT32_MAX fall
// back to 4096.
TEST_F(DsMapTest, BucketCountsOutsideTheUsableRangeTakeTheDefault) {
  // Memory follows the entries, so any positive count is taken as it is.
  struct {
    double asked;
    int32_t buckets;
  } cases[] = {{0, 4096}, {-5, 4096}, {std::nan(""), 4096}, {1, 1}, {16.9, 16}, {1e12, 4096},
               {3e9, 4096}, {double(1 << 30), 1 << 30}, {2147483647.0, INT32_MAX}};
  for (auto& c : cases) {
    Val m = Call(F_DsMapCreate, {c.asked});
    CDS_Map* map = DsMap_Get(int32_t(m.Real()));
    // Stops the test here, since the pointer is used on the next line.
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->BucketCount(), c.buckets) << c.asked;
    // Every map must work whatever its count; with a single bucket both keys share one chain.
    Call(F_DsMapAdd, {m, "k", 1});
    Call(F_DsMapAdd, {m, 2, 1});
    EXPECT_EQ(Call(F_DsMapSize, {m}).Real(), 2);
    Call(F_DsMapDestroy, {m});
  }
}

TEST_F(DsMapTest, HugeBucketCountsOrderByTheirOwnMask) {
  std::vector<std::string> keys;
  for (int i = 0; i < 500; ++i) keys.push_back("key" + std::to_string(i));
  // The mask is the count less one even when that leaves few usable buckets: 65539 gives 65538,
  // which has only two bits set, so 500 keys spread over just buckets 0, 2, 65536 and 65538.
  for (double count : {double(1 << 30), 2147483647.0, 65536.0 + 3}) {
    Val m = Call(F_DsMapCreate, {count});
    for (auto& k : keys) Call(F_DsMapAdd, {m, k.c_str(), 1});
    EXPECT_EQ(Keys(m), ExpectedOrder(keys, uint32_t(count) - 1)) << count;
    Call(F_DsMapDestroy, {m});
  }
}

TEST_F(DsMapTest, FindNextWithKeysThatHoldNoText) {
  // An undefined key has no text to compare; it matches as value equality says.
  Val m = Call(F_DsMapCreate, {1});
  Call(F_DsMapAdd, {m, Val::Undefined(), "u"});
  Call(F_DsMapAdd, {m, "after", 1});
  EXPECT_EQ(Call(F_DsMapFindValue, {m, Val::Undefined()}).Str(), "u");
  EXPECT_EQ(Call(F_DsMapFindNext, {m, Val::Undefined()}).Str(), "after");
  Call(F_DsMapDestroy, {m});
}

// A copy that emptied its target before reading the source would lose everything here.
TEST_F(DsMapTest, CopyOntoItselfChangesNothing) {
  Val m = Call(F_DsMapCreate, {});
  Call(F_DsMapAdd, {m, "a", "x"});
  Call(F_DsMapCopy, {m, m});
  EXPECT_EQ(Call(F_DsMapFindValue, {m, "a"}).Str(), "x");
  Call(F_DsMapDestroy, {m});
}

TEST_F(DsMapTest, ListAndMapValues) {
  Val m = Call(F_DsMapCreate, {});
  Val list = Call(F_DsListCreate, {});
  Val nested = Call(F_DsMapCreate, {});
  EXPECT_EQ(Call(F_DsMapAddList, {m, "l", list}).Real(), 1);
  EXPECT_EQ(Call(F_DsMapAddList, {m, "l", list}).Real(), 0);
  Val plain = Call(F_DsMapFindValue, {m, "l"});
  // The map remembers that the value is a list, but a lookup hands it out as a plain real, so
  // scripts see only the id.
  EXPECT_EQ(plain.Kind(), VALUE_REAL);  // no mark shows
  EXPECT_EQ(plain.Real(), list.Real());
  EXPECT_EQ(Call(F_DsMapFindFirst, {m}).Kind(), VALUE_STRING);

  // Wrong values: not a list id, a string, a destroyed map id.
  EXPECT_EQ(Call(F_DsMapAddList, {m, "bad", 55}).Real(), 0);
  EXPECT_EQ(TakeReports("Invalid list index for value"), 1);
  // Map 0 exists, yet the text "0" is refused, because the value has to be a real id. Neither
  // refused call leaves a "bad" key behind.
  EXPECT_EQ(Call(F_DsMapReplaceMap, {m, "bad", "0"}).Real(), 0);
  EXPECT_EQ(TakeReports("Invalid map index for value"), 1);
  EXPECT_EQ(Call(F_DsMapExists, {m, "bad"}).Real(), 0);

  EXPECT_EQ(Call(F_DsMapReplaceMap, {m, "n", nested}).Real(), 0);
  // Delete leaves the nested map alive; clear destroys what is still marked.
  Call(F_DsMapDelete, {m, "n"});
  // A missing map would also give a size of 0, so it is the report count on the next line that
  // proves the nested map is still alive.
  EXPECT_EQ(Call(F_DsMapSize, {nested}).Real(), 0);
  EXPECT_EQ(TakeMissingReports(), 0);
  // The delete removed the entry together with its ownership, so the nested map is added again for
  // the clear to destroy it. The list under "l" goes the same way, and asking both for their size
  // then gives two reports.
  Call(F_DsMapAddMap, {m, "n", nested});
  Call(F_DsMapClear, {m});
  Call(F_DsMapSize, {nested});
  Call(F_DsListSize, {list});
  EXPECT_EQ(TakeMissingReports(), 2);
  Call(F_DsMapDestroy, {m});
}

TEST_F(DsMapTest, ResultMapsForTheEngine) {
  // The count is the number of triples: key, real, text. A null text means the real is stored.
  // Arguments after the count are not converted, so reals must be written as doubles, 0.0 rather
  // than 0. The second "status" is ignored, because the first entry for a key wins.
  int32_t id = DsMap_CreateFromArgs(3, "status", 0.0, nullptr, "status", 1.0, nullptr, "url", 0.0, "http://x");
  Val m(id);
  EXPECT_EQ(Call(F_DsMapSize, {m}).Real(), 2);
  EXPECT_EQ(Call(F_DsMapFindValue, {m, "status"}).Real(), 0);
  EXPECT_EQ(Call(F_DsMapFindValue, {m, "url"}).Str(), "http://x");
  EXPECT_TRUE(DsMap_AddReal(id, "size", 12));
  // False means the key was already there, and its value of 12 stays. A missing map gives false
  // too, without the report that the script routines make.
  EXPECT_FALSE(DsMap_AddString(id, "size", "twelve"));
  EXPECT_FALSE(DsMap_AddReal(id + 1000, "k", 1));  // no such map: nothing happens
  DsMap_Destroy(id);
  EXPECT_EQ(DsMap_Get(id), nullptr);
  int32_t empty = DsMap_CreateFromArgs(0);
  EXPECT_EQ(DsMap_Get(empty)->Size(), 0);
  DsMap_Destroy(empty);
  EXPECT_EQ(TakeMissingReports(), 0);
}

}  // namespace
