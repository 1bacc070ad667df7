// Nested containers owned through marks: destruction must reach every owned
// container exactly once, whatever shape the ownership takes.
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "support/DsTest.h"

namespace {

class DsNestedTest : public DsTest {
 protected:
  bool MapAlive(const Val& id) { return DsMap_Get(int32_t(id.Real())) != nullptr; }
  bool ListAlive(const Val& id) { return DsList_Get(int32_t(id.Real())) != nullptr; }
};

TEST_F(DsNestedTest, MarkedListValueOwnsTheMap) {
  Val l = Call(F_DsListCreate, {});
  Val m = Call(F_DsMapCreate, {});
  Call(F_DsMapAdd, {m, "k", "v"});
  Call(F_DsListAdd, {l, m, 99});
  Val r = Call(F_DsListMarkAsMap, {l, 0});
  EXPECT_EQ(r.Kind(), VALUE_REAL);  // the mark does not show
  EXPECT_EQ(DsList_Get(int32_t(l.Real()))->Get(0)->kind, VALUE_MARK_MAP);
  Call(F_DsListMarkAsList, {l, 5});  // outside the list: nothing
  Call(F_DsListDestroy, {l});
  EXPECT_FALSE(MapAlive(m));
  EXPECT_EQ(TakeMissingReports(), 0);
}

TEST_F(DsNestedTest, AMapThatHoldsItself) {
  Val m = Call(F_DsMapCreate, {});
  Call(F_DsMapAdd, {m, "name", "loop"});
  EXPECT_EQ(Call(F_DsMapAddMap, {m, "self", m}).Real(), 1);
  // Clearing empties the map but leaves it alive: it cannot destroy itself mid-clear.
  Call(F_DsMapClear, {m});
  EXPECT_TRUE(MapAlive(m));
  EXPECT_EQ(Call(F_DsMapSize, {m}).Real(), 0);
  Call(F_DsMapAddMap, {m, "self", m});
  Call(F_DsMapDestroy, {m});
  EXPECT_FALSE(MapAlive(m));

  Val l = Call(F_DsListCreate, {});
  Call(F_DsListAdd, {l, l});
  Call(F_DsListMarkAsList, {l, 0});
  Call(F_DsListClear, {l});
  EXPECT_TRUE(ListAlive(l));
  Call(F_DsListAdd, {l, l});
  Call(F_DsListMarkAsList, {l, 0});
  Call(F_DsListDestroy, {l});
  EXPECT_FALSE(ListAlive(l));
  EXPECT_EQ(TakeMissingReports(), 0);
}

TEST_F(DsNestedTest, ACycleOfOwners) {
  // map a -> list b -> map c -> map a
  Val a = Call(F_DsMapCreate, {});
  Val b = Call(F_DsListCreate, {});
  Val c = Call(F_DsMapCreate, {});
  Call(F_DsMapAddList, {a, "b", b});
  Call(F_DsListAdd, {b, c, "text"});
  Call(F_DsListMarkAsMap, {b, 0});
  Call(F_DsMapAddMap, {c, "a", a});
  Call(F_DsMapDestroy, {a});
  EXPECT_FALSE(MapAlive(a));
  EXPECT_FALSE(ListAlive(b));
  EXPECT_FALSE(MapAlive(c));

  // Clearing a member of a cycle destroys the rest and keeps the cleared one.
  Val x = Call(F_DsListCreate, {});
  Val y = Call(F_DsMapCreate, {});
  Call(F_DsListAdd, {x, y});
  Call(F_DsListMarkAsMap, {x, 0});
  Call(F_DsMapAddList, {y, "x", x});
  Call(F_DsListClear, {x});
  EXPECT_TRUE(ListAlive(x));
  EXPECT_FALSE(MapAlive(y));
  Call(F_DsListDestroy, {x});
  EXPECT_EQ(TakeMissingReports(), 0);
}

TEST_F(DsNestedTest, MarksNamingOneContainerTwiceDestroyItOnce) {
  // map top: a -> list l, b -> list l; l: [m, m] marked; m: x -> list q
  Val top = Call(F_DsMapCreate, {});
  Val l = Call(F_DsListCreate, {});
  Val m = Call(F_DsMapCreate, {});
  Val q = Call(F_DsListCreate, {});
  Call(F_DsMapAddList, {top, "a", l});
  Call(F_DsMapAddList, {top, "b", l});
  Call(F_DsListAdd, {l, m, m});
  Call(F_DsListMarkAsMap, {l, 0});
  Call(F_DsListMarkAsMap, {l, 1});
  Call(F_DsMapAddList, {m, "x", q});
  Call(F_DsMapDestroy, {top});
  EXPECT_FALSE(MapAlive(top));
  EXPECT_FALSE(ListAlive(l));
  EXPECT_FALSE(MapAlive(m));
  EXPECT_FALSE(ListAlive(q));
  EXPECT_EQ(TakeMissingReports(), 0);
}

TEST_F(DsNestedTest, CopiesDoNotShareOwnership) {
  // After a map copy only the source owns the nested map; destroying the copy
  // later must not hit the container that took the freed id.
  Val src = Call(F_DsMapCreate, {});
  Val nested = Call(F_DsMapCreate, {});
  Call(F_DsMapAddMap, {src, "n", nested});
  Val dst = Call(F_DsMapCreate, {});
  Call(F_DsMapCopy, {dst, src});
  EXPECT_EQ(Call(F_DsMapFindValue, {dst, "n"}).Real(), nested.Real());
  Call(F_DsMapDestroy, {src});
  EXPECT_FALSE(MapAlive(nested));
  Val first = Call(F_DsMapCreate, {});  // takes the source's id
  Val reused = Call(F_DsMapCreate, {});
  EXPECT_EQ(reused.Real(), nested.Real());
  Call(F_DsMapDestroy, {dst});
  EXPECT_TRUE(MapAlive(reused));

  // The same for lists, the other way round: the copy goes first and the source still owns.
  Val ls = Call(F_DsListCreate, {});
  Val inner = Call(F_DsListCreate, {});
  Call(F_DsListAdd, {inner, "deep"});
  Call(F_DsListAdd, {ls, inner});
  Call(F_DsListMarkAsList, {ls, 0});
  Val ld = Call(F_DsListCreate, {});
  Call(F_DsListCopy, {ld, ls});
  Call(F_DsListDestroy, {ld});
  EXPECT_TRUE(ListAlive(inner));
  Call(F_DsListDestroy, {ls});
  EXPECT_FALSE(ListAlive(inner));
  Call(F_DsMapDestroy, {reused});
  Call(F_DsMapDestroy, {first});
  EXPECT_EQ(TakeMissingReports(), 0);
}

TEST_F(DsNestedTest, DeepNestingIsFreedWhole) {
  Val top = Call(F_DsListCreate, {});
  Val parent = top;
  bool parentIsList = true;
  for (int depth = 0; depth < 12; ++depth) {
    bool childIsList = depth % 2 == 1;
    Val child = Call(childIsList ? F_DsListCreate : F_DsMapCreate, {});
    if (childIsList) Call(F_DsListAdd, {child, "payload"});
    else Call(F_DsMapAdd, {child, "payload", "text"});
    if (parentIsList) {
      Call(F_DsListAdd, {parent, child});
      int last = int(Call(F_DsListSize, {parent}).Real()) - 1;
      Call(childIsList ? F_DsListMarkAsList : F_DsListMarkAsMap, {parent, last});
    } else {
      Call(childIsList ? F_DsMapAddList : F_DsMapAddMap, {parent, "child", child});
    }
    parent = child;
    parentIsList = childIsList;
  }
  Call(F_DsListDestroy, {top});
  // Everything came back (the leak check of the fixture) and every id is free again.
  EXPECT_EQ(Call(F_DsListCreate, {}).Real(), 0);
  EXPECT_EQ(Call(F_DsMapCreate, {}).Real(), 0);
  Call(F_DsListDestroy, {0});
  Call(F_DsMapDestroy, {0});
  EXPECT_EQ(TakeMissingReports(), 0);
}

}  // namespace
