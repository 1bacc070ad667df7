#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "Files/Base/TStringList.h"
#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Platform/cARRAY_CLASS_NO_DELETE.h"
#include "Files/Platform/cARRAY_MEMORY.h"
#include "Files/Platform/cARRAY_STRUCTURE.h"
#include "Platform/Hash.h"
#include "Platform/List.h"
#include "Platform/SLinkedList.h"
#include "Platform/SlotTable.h"
#include "support/LeakCheck.h"

namespace {

class TemplatesTest : public LeakCheckedTest {};

// An engine object that records its destruction.
struct Probe {
  Probe(int id, std::vector<int>* log) : Id(id), Log(log) {}
  ~Probe() { if (Log) Log->push_back(Id); }
  int Id;
  std::vector<int>* Log;
};

char* TrackedText(const char* s) {
  char* p = static_cast<char*>(MEM_ALLOC(std::strlen(s) + 1));
  std::strcpy(p, s);
  return p;
}

// --- Hash

TEST_F(TemplatesTest, HashDuplicateKeysCoexistOldestFirst) {
  Hash<int> map(512);
  int a = 1, b = 2;
  map.Insert(7, &a);
  map.Insert(7, &b);
  EXPECT_EQ(map.Count, 2);
  EXPECT_EQ(map.Find(7), &a);
  EXPECT_TRUE(map.Delete(7, HASH_KEEP));
  EXPECT_EQ(map.Find(7), &b);
  EXPECT_TRUE(map.Delete(7, HASH_KEEP));
  EXPECT_FALSE(map.Delete(7, HASH_KEEP));
  EXPECT_EQ(map.Count, 0);
  EXPECT_EQ(map.Find(7), nullptr);
}

TEST_F(TemplatesTest, HashBucketIsKeyAndMask) {
  Hash<int> map(512);
  ASSERT_EQ(map.Mask, 511);
  const int32_t keys[] = {5, 5 + 512, -1, -512, -513, 0, 511, INT32_MIN};
  int values[8];
  for (int i = 0; i < 8; ++i) map.Insert(keys[i], &values[i]);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(map.Find(keys[i]), &values[i]);
    bool inBucket = false;
    for (auto* n = map.Buckets[keys[i] & 511].First; n; n = n->Next) inBucket |= n->Key == keys[i];
    EXPECT_TRUE(inBucket);
  }
  // 5 and 517 share bucket 5 in insertion order; removing one leaves the other.
  EXPECT_EQ(map.Buckets[5].First->Key, 5);
  EXPECT_EQ(map.Buckets[5].Last->Key, 517);
  EXPECT_EQ(map.Buckets[511].First->Key, -1);  // -1 & 511
  EXPECT_TRUE(map.Delete(5, HASH_KEEP));
  EXPECT_EQ(map.Find(5), nullptr);
  EXPECT_EQ(map.Find(517), &values[1]);
  EXPECT_EQ(map.Buckets[5].First, map.Buckets[5].Last);
  EXPECT_EQ(map.Buckets[5].First->Prev, nullptr);

  Hash<int> odd(100);  // not a power of two: rounded up so the mask works
  EXPECT_EQ(odd.Mask, 127);
}

// The buckets double as the map fills (two entries a bucket at most), and
// every key, duplicates oldest first, is still found.
TEST_F(TemplatesTest, HashGrowsWithItsCount) {
  Hash<int> map(8);
  std::vector<int> values(6000);
  for (int32_t i = 0; i < 5000; ++i) map.Insert(i * 3 - 7000, &values[size_t(i)]);
  for (int32_t i = 0; i < 1000; ++i) map.Insert(i * 3 - 7000, &values[size_t(5000 + i)]);
  EXPECT_EQ(map.Count, 6000);
  EXPECT_GE(map.Mask + 1, 3000);
  EXPECT_LE(map.Mask + 1, 8192);
  for (int32_t i = 0; i < 5000; ++i) ASSERT_EQ(map.Find(i * 3 - 7000), &values[size_t(i)]) << i;
  for (int32_t i = 0; i < 1000; ++i) {
    ASSERT_TRUE(map.Delete(i * 3 - 7000, HASH_KEEP));
    ASSERT_EQ(map.Find(i * 3 - 7000), &values[size_t(5000 + i)]) << i;
  }
  Hash<int>::Iterator it;
  int32_t seen = 0;
  for (int* p = map.First(&it); p; p = map.Next(&it)) ++seen;
  EXPECT_EQ(seen, 5000);
}

// The free slots answer the lowest one, as an ordered set would, through
// runs of taking and freeing (the slot just taken freed again, lower and
// higher ones) and after a Clear.
TEST_F(TemplatesTest, FreeSlotsGiveTheLowestFirst) {
  SFreeSlots slots{};
  std::set<int32_t> free;
  std::mt19937 random(7);
  int32_t next = 0;
  for (int32_t round = 0; round < 2; ++round) {
    for (int32_t step = 0; step < 20000; ++step) {
      uint32_t pick = random() % 8;
      if (pick < 3 || free.empty()) {
        // A slot not free yet: a new one, or the one just taken.
        int32_t index = next++;
        slots.Push(index);
        free.insert(index);
      } else if (pick < 4) {
        int32_t taken = slots.PopLowest();
        ASSERT_EQ(taken, *free.begin()) << step;
        free.erase(free.begin());
        slots.Push(taken);
        free.insert(taken);
      } else if (pick < 5 && free.size() >= 2) {
        // Two taken, freed again in the other order.
        int32_t a = slots.PopLowest(), b = slots.PopLowest();
        ASSERT_EQ(a, *free.begin()) << step;
        ASSERT_EQ(b, *std::next(free.begin())) << step;
        slots.Push(b);
        slots.Push(a);
      } else {
        ASSERT_EQ(slots.PopLowest(), *free.begin()) << step;
        free.erase(free.begin());
      }
      ASSERT_EQ(slots.Count(), int32_t(free.size())) << step;
    }
    while (!free.empty()) {
      ASSERT_EQ(slots.PopLowest(), *free.begin());
      free.erase(free.begin());
    }
    EXPECT_EQ(slots.PopLowest(), -1);
    slots.Push(5);
    slots.Clear();
    EXPECT_EQ(slots.Count(), 0);
    EXPECT_EQ(slots.PopLowest(), -1);
  }
}

// A slot table hands out freed slots lowest first, then new ones at the end;
// it grows as its rule says (never past its maximum) and every new slot past
// the ones handed out is empty, since some tables are read up to their capacity.
TEST_F(TemplatesTest, TakeSlotReusesTheLowestAndGrowsByItsRule) {
  struct SCase {
    STableGrowth growth;
    std::vector<int32_t> capacities;  // after each growth
  };
  for (const SCase& c : {SCase{{}, {10, 20, 30, 45}}, SCase{{32, 1}, {32, 64}}, SCase{{8, 2}, {8, 16, 24}},
                         SCase{{16, 1, 40}, {16, 32, 40}}}) {
    int32_t* items = nullptr;
    int32_t count = 0, capacity = 0;
    SFreeSlots free{};
    std::vector<int32_t> seen;
    for (int32_t i = 0; i < c.capacities.back(); ++i) {
      ASSERT_EQ(Table_TakeSlot(&items, &count, &capacity, &free, c.growth), i);
      if (seen.empty() || seen.back() != capacity) {
        seen.push_back(capacity);
        for (int32_t k = count; k < capacity; ++k) EXPECT_EQ(items[k], 0) << k;
      }
      items[i] = i + 100;
    }
    EXPECT_EQ(seen, c.capacities);
    free.Push(7);
    free.Push(3);
    EXPECT_EQ(Table_TakeSlot(&items, &count, &capacity, &free, c.growth), 3);
    EXPECT_EQ(Table_TakeSlot(&items, &count, &capacity, &free, c.growth), 7);
    if (c.growth.maximum > count) {
      EXPECT_EQ(Table_TakeSlot(&items, &count, &capacity, &free, c.growth), c.capacities.back());
    }
    EXPECT_EQ(items[3], 103);  // a reused slot is the caller's to fill
    MEM_FREE(items);
    free.Clear();
  }
}

TEST_F(TemplatesTest, HashIteration) {
  Hash<int> empty(128);
  Hash<int>::Iterator it;
  EXPECT_EQ(empty.First(&it), nullptr);
  EXPECT_EQ(it.BucketIndex, -1);
  EXPECT_EQ(empty.Next(&it), nullptr);

  Hash<int> map(8);
  int v[5] = {};
  const int32_t keys[] = {3, 11, 1, -1, 19};  // buckets 3, 3, 1, 7, 3
  for (int i = 0; i < 5; ++i) map.Insert(keys[i], &v[i]);
  std::vector<int32_t> seen;
  for (int* p = map.First(&it); p; p = map.Next(&it)) seen.push_back(keys[p - v]);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 11, 19, -1}));
  EXPECT_EQ(it.BucketIndex, -1);
  EXPECT_EQ(map.Next(&it), nullptr);
}

TEST_F(TemplatesTest, HashReleaseModes) {
  // Clear walks the buckets from the last down; Delete and the destructor
  // release by mode too.
  std::vector<int> log;
  {
    Hash<Probe> map(4, HASH_DELETE);
    for (int k = 0; k < 4; ++k) map.Insert(k, new Probe(k, &log));
    map.Insert(4, new Probe(4, &log));  // bucket 0, after key 0
    EXPECT_TRUE(map.Delete(2, HASH_DELETE));
    EXPECT_EQ(log, (std::vector<int>{2}));
    map.Clear(HASH_DELETE);
    EXPECT_EQ(log, (std::vector<int>{2, 3, 1, 0, 4}));
    EXPECT_EQ(map.Count, 0);
    map.Insert(9, new Probe(9, &log));
  }
  EXPECT_EQ(log.back(), 9);  // the destructor used the map's mode

  {
    Hash<char> map(16);
    map.Insert(1, TrackedText("one"));
    map.Insert(17, TrackedText("seventeen"));
    EXPECT_TRUE(map.Delete(1, HASH_FREE));
    map.Clear(HASH_FREE);  // the leak check proves both went
  }

  Probe kept(5, nullptr);
  {
    Hash<Probe> map(16);
    map.Insert(5, &kept);
    map.Clear(HASH_KEEP);
    EXPECT_EQ(map.Count, 0);
  }
  EXPECT_EQ(kept.Id, 5);
}

// --- List and SLinkedList

TEST_F(TemplatesTest, ListRefusesDuplicatesAndDoublesAt33rdAdd) {
  List<int> list;
  EXPECT_EQ(list.Capacity, 32);
  int v[40];
  for (int i = 0; i < 32; ++i) EXPECT_EQ(list.Add(&v[i]), i);
  EXPECT_EQ(list.Capacity, 32);
  EXPECT_EQ(list.Add(&v[33]), 32);
  EXPECT_EQ(list.Capacity, 64);
  EXPECT_EQ(list.Add(&v[4]), 4);
  EXPECT_EQ(list.Count, 33);
  EXPECT_EQ(list.Get(32), &v[33]);
  EXPECT_EQ(list.Get(0), &v[0]);
  EXPECT_EQ(list.Get(33), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);
  list.Reset();
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.Capacity, 64);
  EXPECT_EQ(list.Get(0), nullptr);
}

TEST_F(TemplatesTest, SLinkedListAppendRemoveClear) {
  SLinkedList<char> list;
  char* t[4];
  for (int i = 0; i < 4; ++i) list.Append(t[i] = TrackedText("x"));
  const struct { int index; } removals[] = {{1}, {0}, {3}};  // middle, first, last
  for (auto r : removals) EXPECT_TRUE(list.Remove(t[r.index])) << r.index;
  EXPECT_FALSE(list.Remove(t[0]));
  EXPECT_EQ(list.Count, 1);
  ASSERT_EQ(list.First, list.Last);
  EXPECT_EQ(list.First->Value, t[2]);
  EXPECT_EQ(list.First->Prev, nullptr);
  EXPECT_EQ(list.First->Next, nullptr);
  for (int i : {0, 1, 3}) MEM_FREE(t[i]);
  list.Append(TrackedText("y"));
  list.Clear(HASH_FREE);
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.First, nullptr);
}

// Long lists find a removal's node by value: the first of a value's nodes
// goes, the rest keep their order, through growing and shrinking, and a
// value not in the list is refused. Removals from anywhere, and mostly from
// the front (which goes without the look-up) with some past it.
TEST_F(TemplatesTest, SLinkedListRemovesFirstOfAValueAtAnyLength) {
  int v[300];
  for (int frontShare : {0, 90})
  for (int size : {10, 17, 40, 300}) {
    SCOPED_TRACE(testing::Message() << size << " front " << frontShare << "%");
    SLinkedList<int> list;
    std::vector<int*> model;
    // Each value twice, the second copies later in the list.
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < size; ++i) {
        list.Append(&v[i]);
        model.push_back(&v[i]);
      }
    std::mt19937 pick{uint32_t(size)};
    while (!model.empty()) {
      int* value = int(pick() % 100) < frontShare ? model.front() : model[pick() % model.size()];
      ASSERT_TRUE(list.Remove(value));
      model.erase(std::find(model.begin(), model.end(), value));
      // Now and then one more at the end, as a join after leaves.
      if (pick() % 7 == 0) {
        list.Append(value);
        model.push_back(value);
      }
      ASSERT_EQ(list.Count, int32_t(model.size()));
      if (model.size() % 13 != 0 && model.size() > 3) continue;
      std::vector<int*> order;
      for (auto* n = list.First; n != nullptr; n = n->Next) order.push_back(n->Value);
      ASSERT_EQ(order, model);
      std::vector<int*> back;
      for (auto* n = list.Last; n != nullptr; n = n->Prev) back.insert(back.begin(), n->Value);
      ASSERT_EQ(back, model);
    }
    EXPECT_FALSE(list.Remove(&v[0]));
    EXPECT_EQ(list.First, nullptr);
    EXPECT_EQ(list.Last, nullptr);
  }
}

// --- Growable arrays

TEST_F(TemplatesTest, ArrayGrowthZeroFillsAndShrinkKeepsStorage) {
  cARRAY_STRUCTURE<int32_t> a;
  a.setLength(3);
  for (int i = 0; i < 3; ++i) a[i] = i + 1;
  a.setLength(6);  // new slots from the regrown block are zero
  EXPECT_EQ(std::vector<int32_t>(a.Items, a.Items + 6), (std::vector<int32_t>{1, 2, 3, 0, 0, 0}));

  a.setLength(10);
  for (int i = 0; i < 10; ++i) a[i] = 100 + i;
  int32_t* storage = a.Items;
  a.setLength(5);
  EXPECT_EQ(a.Count, 5);
  EXPECT_EQ(a.Items, storage);
  a.setLength(10);
  EXPECT_EQ(a.Items, storage);
  for (int i = 5; i < 10; ++i) EXPECT_EQ(a[i], 100 + i);
  a.setLength(0);
  EXPECT_EQ(a.Items, nullptr);
  EXPECT_EQ(a.Count, 0);
}

TEST_F(TemplatesTest, MemoryArrayFreesOnlyTrackedBlocks) {
  // The literal is never handed to free (ASan would catch it) and never
  // probed: IsManaged reads nothing in front of memory it does not own.
  static const char literal[] = "from the asset file";
  cARRAY_MEMORY<const char*> a;
  a.setLength(3);
  a[0] = TrackedText("owned");
  a[1] = literal;
  a[2] = nullptr;
  a.setLength(0);  // the leak check shows the tracked block went
  EXPECT_EQ(a.Count, 0);
  EXPECT_EQ(a.Items, nullptr);
  EXPECT_STREQ(literal, "from the asset file");

  // A shorter length neither frees nor clears; the old block comes back.
  a.setLength(10);
  char* late = TrackedText("late");
  a[7] = late;
  a.setLength(5);
  a.setLength(10);
  EXPECT_EQ(a[7], late);
  a.setLength(0);
}

TEST_F(TemplatesTest, DeleteOneOfFiveClosesTheGap) {
  std::vector<int> log;
  {
    cARRAY_CLASS<Probe> a;
    a.setLength(5);
    for (int i = 0; i < 5; ++i) a[i] = new Probe(i, &log);
    Probe* before[5];
    std::memcpy(before, a.Items, sizeof before);
    a.Delete(1);
    EXPECT_EQ(log, (std::vector<int>{1}));
    EXPECT_EQ(a.Count, 5);
    const Probe* want[5] = {before[0], before[2], before[3], before[4], nullptr};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], want[i]) << i;
    a.Delete(5);   // out of range: ignored
    a.Delete(-1);
    EXPECT_EQ(log.size(), 1u);
  }
  EXPECT_EQ(log, (std::vector<int>{1, 0, 2, 3, 4}));  // setLength(0) on destruction

  cARRAY_MEMORY<char*> m;
  m.setLength(5);
  for (int i = 0; i < 5; ++i) m[i] = TrackedText("ABCDE" + i);
  char* b = m[1];
  m.Delete(1);
  EXPECT_NE(m[0], b);
  const char* mwant[4] = {"ABCDE", "CDE", "DE", "E"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(m[i], mwant[i]);
  EXPECT_EQ(m[4], nullptr);
  m.setLength(0);

  cARRAY_STRUCTURE<int32_t> s;
  s.setLength(5);
  for (int i = 0; i < 5; ++i) s[i] = 'A' + i;
  s.Delete(1);
  EXPECT_EQ(std::vector<int32_t>(s.Items, s.Items + 5), (std::vector<int32_t>{'A', 'C', 'D', 'E', 0}));

  int v[5];
  cARRAY_CLASS_NO_DELETE<int> n;
  n.setLength(5);
  for (int i = 0; i < 5; ++i) n[i] = &v[i];
  n.Delete(1);
  const int* nwant[5] = {&v[0], &v[2], &v[3], &v[4], nullptr};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(n[i], nwant[i]);
}

TEST_F(TemplatesTest, ClassArrayInsertAndClear) {
  std::vector<int> log;
  cARRAY_CLASS<Probe> a;
  EXPECT_TRUE(a.Insert(0, new Probe(2, &log)));
  EXPECT_TRUE(a.Insert(0, new Probe(0, &log)));
  EXPECT_TRUE(a.Insert(1, new Probe(1, &log)));
  EXPECT_TRUE(a.Insert(3, new Probe(3, &log)));
  EXPECT_FALSE(a.Insert(5, nullptr));  // past the end: refused, nothing grows
  EXPECT_FALSE(a.Insert(-1, nullptr));
  ASSERT_EQ(a.Count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i]->Id, i);
  a.setLength(4);  // same length: nothing happens
  EXPECT_TRUE(log.empty());
  a.setLength(0);
  EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(a.Items, nullptr);
}

// --- TStringList

TEST_F(TemplatesTest, StringListOwnsItsBuffer) {
  static const uint16_t text[] = {'a', 'b', 0, 'c', 0};
  TStringList list;
  auto* buffer = static_cast<uint16_t*>(MEM_ALLOC(sizeof text));
  std::memcpy(buffer, text, sizeof text);
  list.SetBuffer(buffer);
  list.Append(buffer);
  list.Append(buffer + 3);
  EXPECT_EQ(list.Count, 2);
  EXPECT_EQ(list.First->Text[1], 'b');
  EXPECT_EQ(list.First->Next, list.Last);
  EXPECT_EQ(list.Last->Text[0], 'c');
  list.Clear();
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.Buffer, nullptr);
  EXPECT_EQ(list.First, nullptr);
}

}  // namespace
