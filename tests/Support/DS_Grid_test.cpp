/*
 * Exercises grids through their script routines: single cells, rectangular regions, disks, copies
 * between grids, statistics, searches, sorting, resizing and the switch between checked and
 * unchecked access. Most tests build a small grid with Make, run one or more routines on it and
 * compare the text from Dump, which reads the cells directly and so does not depend on the routine
 * under test. Missing grids are counted as reports, while a write outside a grid prints to the
 * console text, so the tests look at both channels. Expected strings list rows from top to bottom,
 * although regions are scanned column by column.
 */
#include "Files/Support/DS_Grid.h"

#include <cmath>
#include <string>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_DS.h"
#include "support/DsTest.h"
#include "support/FatalCapture.h"

namespace {

class DsGridTest : public DsGridsTest {
 protected:

  // A grid filled from rows of text: numbers become reals, anything else a string.
  Val Make(std::initializer_list<std::initializer_list<Val>> rows) {
    // The first row sets the width, so there must be at least one row, and the others should be no
    // longer than the first, or their extra cells fall outside the grid.
    int h = int(rows.size()), w = int(rows.begin()->size());
    Val id = Call(F_DsGridCreate, {w, h});
    int y = 0;
    for (auto& row : rows) {
      int x = 0;
      // A braced list is evaluated from left to right, so x++ safely yields the column of the
      // current value before the next pass.
      for (const Val& v : row) Call(F_DsGridSet, {id, x++, y, v});
      ++y;
    }
    return id;
  }
  Val Get(const Val& id, int x, int y) { return Call(F_DsGridGet, {id, x, y}); }
  // The grid as text, row by row: "1 2|3 4"; strings in quotes.
  std::string Dump(const Val& id) {
    // The grid is used without a null check, so the id has to name a live grid.
    CDS_Grid* g = DsGrid_Get(int32_t(id.Real()));
    std::string out;
    for (int y = 0; y < g->Height(); ++y) {
      if (y) out += "|";
      for (int x = 0; x < g->Width(); ++x) {
        if (x) out += " ";
        const ScriptValue* c = g->Cell(x, y);
        // A string cell without text prints as '' instead of passing a null pointer to the string.
        if (c->kind == VALUE_STRING) out += std::string("'") + (c->str ? c->str : "") + "'";
        else {
          char buf[32];
          // Whole numbers come out without decimals under %g, so 220 reads as 220, but only six
          // significant digits are kept.
          snprintf(buf, sizeof buf, "%g", c->real);
          out += buf;
        }
      }
    }
    return out;
  }
};

TEST_F(DsGridTest, NewCellsAndSingleCellBounds) {
  Val id = Call(F_DsGridCreate, {3, 2});
  EXPECT_EQ(id.Real(), 0);
  EXPECT_EQ(Dump(id), "0 0 0|0 0 0");
  // Reading outside the grid gives 0 and prints nothing; only the write below leaves a message,
  // and it changes no cell.
  EXPECT_EQ(Get(id, 3, 0).Real(), 0);
  EXPECT_TRUE(ConsoleText().empty());
  Call(F_DsGridSet, {id, 3, 0, 7});
  EXPECT_EQ(ConsoleText(), "Grid 0, index out of bounds writing [3,0] - size is [3,2]\n");
  EXPECT_EQ(Dump(id), "0 0 0|0 0 0");
  ConsoleText().clear();

  // Coordinates round halves to even: 1.5 is cell 2, 0.5 is cell 0.
  Call(F_DsGridSet, {id, 1.5, 0.5, 9});
  EXPECT_EQ(Get(id, 2, 0).Real(), 9);
  // The pre form returns the value just stored and the post form the one it replaced, so the
  // second call still returns "new" although the cell now holds 4.
  EXPECT_EQ(Call(F_DsGridSetPre, {id, 0, 1, "new"}).Str(), "new");
  EXPECT_EQ(Call(F_DsGridSetPost, {id, 0, 1, 4}).Str(), "new");
  EXPECT_EQ(Get(id, 0, 1).Real(), 4);

  EXPECT_EQ(Call(F_DsGridWidth, {id}).Real(), 3);
  EXPECT_EQ(Call(F_DsGridHeight, {id}).Real(), 2);
  EXPECT_EQ(Call(F_DsGridWidth, {5}).Real(), 0);
  EXPECT_EQ(TakeMissingReports(), 1);

  // A grid with one side of 0 is allowed, and then both sides read as 0: the height of 5 is not
  // kept.
  Val empty = Call(F_DsGridCreate, {0, 5});
  EXPECT_EQ(Call(F_DsGridWidth, {empty}).Real(), 0);
  EXPECT_EQ(Call(F_DsGridHeight, {empty}).Real(), 0);
}

// Adding joins two strings, and when the kinds differ the added value replaces the cell, so "a"
// plus 2 becomes 2. Multiplying by a real changes only real cells: "a" stays and 3 becomes 6.
TEST_F(DsGridTest, AddAndMultiplyByKind) {
  Val id = Make({{"a", "a", "a", 3}});
  Call(F_DsGridAdd, {id, 0, 0, "b"});
  Call(F_DsGridAdd, {id, 1, 0, 2});
  Call(F_DsGridMultiply, {id, 2, 0, 2});
  Call(F_DsGridMultiply, {id, 3, 0, 2});
  EXPECT_EQ(Dump(id), "'ab' 2 'a' 6");
}

TEST_F(DsGridTest, RegionsClipInEitherCornerOrder) {
  Val id = Call(F_DsGridCreate, {4, 4});
  // The corners span x from -3 to 5 and y from 1 to 5, which clips to columns 0 to 3 and rows 1 to
  // 3.
  Call(F_DsGridSetRegion, {id, 5, 5, -3, 1, 1});
  EXPECT_EQ(Dump(id), "0 0 0 0|1 1 1 1|1 1 1 1|1 1 1 1");
  Call(F_DsGridAddRegion, {id, 1, 2, 2, 3, 2});
  // Only column 0 is multiplied, over all four rows: its 0 stays 0 and its three 1s become 5.
  Call(F_DsGridMultiplyRegion, {id, 0, 0, 0, 3, 5});
  EXPECT_EQ(Dump(id), "0 0 0 0|5 1 1 1|5 3 3 1|5 3 3 1");
  Call(F_DsGridSetRegion, {id, 10, 10, 20, 20, 9});  // entirely outside
  // If these corners were turned into INT32_MIN as out-of-range ids are, the region would collapse
  // outside the grid. The expected 8 in every cell shows that they clip to its edges instead.
  Call(F_DsGridSetRegion, {id, 1e300, -1e300, -1e300, 1e300, 8});  // far corners still clip
  EXPECT_EQ(Dump(id), "8 8 8 8|8 8 8 8|8 8 8 8|8 8 8 8");
}

TEST_F(DsGridTest, DisksTestCellCentres) {
  Val id = Call(F_DsGridCreate, {4, 4});
  // The four nearest cells lie about 0.707 from (1.5, 1.5), beyond a radius of 0.5 but within
  // 0.75. A cell is tested at its whole coordinates, not at its middle.
  Call(F_DsGridSetDisk, {id, 1.5, 1.5, 0.5, 1});
  EXPECT_EQ(Dump(id), "0 0 0 0|0 0 0 0|0 0 0 0|0 0 0 0");
  Call(F_DsGridSetDisk, {id, 1.5, 1.5, 0.75, 1});
  EXPECT_EQ(Dump(id), "0 0 0 0|0 1 1 0|0 1 1 0|0 0 0 0");
  // The edge counts as inside: (1,0) lies exactly 1 away and is changed, while (1,1) at about 1.41
  // is not.
  Call(F_DsGridAddDisk, {id, 0, 0, 1, 2});  // (0,0), (1,0), (0,1)
  EXPECT_EQ(Dump(id), "2 2 0 0|2 1 1 0|0 1 1 0|0 0 0 0");
  // The disk covers (3,3), (2,3) and (3,2), which all hold 0, so nothing visible changes; (2,2) is
  // too far away to be multiplied.
  Call(F_DsGridMultiplyDisk, {id, 3, 3, 1.0, 10});
  EXPECT_EQ(Dump(id), "2 2 0 0|2 1 1 0|0 1 1 0|0 0 0 0");
  // A radius of 0 still covers the cell at the centre, so (2,2) goes from 1 to 10.
  Call(F_DsGridMultiplyDisk, {id, 2, 2, 0, 10});
  EXPECT_EQ(Dump(id), "2 2 0 0|2 1 1 0|0 1 10 0|0 0 0 0");
  Call(F_DsGridSetDisk, {id, 1, 1, -2, 7});  // a negative radius spans nothing
  Call(F_DsGridSetDisk, {id, std::nan(""), 1, 2, 7});
  EXPECT_EQ(Dump(id), "2 2 0 0|2 1 1 0|0 1 10 0|0 0 0 0");
}

// Source and target are the same grid, so the copy must behave as if it read everything before
// writing. Moving row 1 2 3 one column right gives 1 1 2; a plain left-to-right copy would smear
// it into 1 1 1. Cells that land outside are dropped: with target (-1,-1), source cell (1,1) is
// the first to arrive, at (0,0).
TEST_F(DsGridTest, GridRegionCopiesThatOverlap) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2, xpos, ypos;
    const char* expect;
  } cases[] = {
      {"one column right", 0, 0, 2, 2, 1, 0, "1 1 2|4 4 5|7 7 8"},
      {"one column left", 1, 0, 2, 2, 0, 0, "2 3 3|5 6 6|8 9 9"},
      {"one row down", 0, 0, 2, 1, 0, 1, "1 2 3|1 2 3|4 5 6"},
      {"diagonal up-left", 1, 1, 2, 2, 0, 0, "5 6 3|8 9 6|7 8 9"},
      {"negative target shifts the source", 0, 0, 2, 2, -1, -1, "5 6 3|8 9 6|7 8 9"},
      {"clipped at the far edge", 0, 0, 2, 2, 2, 2, "1 2 3|4 5 6|7 8 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Val id = Make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    Call(F_DsGridSetGridRegion, {id, id, c.x1, c.y1, c.x2, c.y2, c.xpos, c.ypos});
    EXPECT_EQ(Dump(id), c.expect);
    Call(F_DsGridDestroy, {id});
  }

  Val a = Make({{1, 2}, {3, 4}});
  Val b = Make({{10, "s"}, {20, 30}});
  // Cells combine by the same kind rules as single adds: 1 + 10 is 11, but 2 plus "s" becomes "s".
  Call(F_DsGridAddGridRegion, {a, b, 0, 0, 1, 1, 0, 0});
  EXPECT_EQ(Dump(a), "11 's'|23 34");
  // The source is row 1 of b, which holds 20 and 30, and it lands on row 0 of a. So 11 becomes
  // 220, and the string is left alone.
  Call(F_DsGridMultiplyGridRegion, {a, b, 0, 1, 1, 1, 0, 0});
  EXPECT_EQ(Dump(a), "220 's'|23 34");
  Call(F_DsGridSetGridRegion, {a, 99, 0, 0, 1, 1, 0, 0});
  EXPECT_EQ(TakeMissingReports(), 1);
}

// Sums and means skip strings, and the mean divides by the number of reals: 1 and 2 give 1.5, and
// a row without reals gives 0 rather than dividing by zero. Minimum and maximum compare only cells
// of the same kind as the first one scanned.
TEST_F(DsGridTest, StatisticsCountRealsAndKeepTheFirstKind) {
  Val id = Make({{1, 2, "x"}, {"b", "a", "c"}});
  EXPECT_EQ(Call(F_DsGridGetSum, {id, 0, 0, 2, 0}).Real(), 3);
  EXPECT_EQ(Call(F_DsGridGetMean, {id, 0, 0, 2, 0}).Real(), 1.5);
  EXPECT_EQ(Call(F_DsGridGetMean, {id, 0, 1, 2, 1}).Real(), 0);
  EXPECT_EQ(Call(F_DsGridGetMax, {id, 0, 0, 2, 1}).Real(), 2);     // first cell is a real
  EXPECT_EQ(Call(F_DsGridGetMax, {id, 0, 1, 2, 1}).Str(), "c");    // first cell is a string
  EXPECT_EQ(Call(F_DsGridGetMin, {id, 0, 1, 2, 1}).Str(), "a");
  EXPECT_EQ(Call(F_DsGridGetMin, {id, 2, 0, 2, 1}).Str(), "c");    // column 2: "x", "c"
  // No cell lies in this region, so the result keeps its real 0.
  Val untouched = Call(F_DsGridGetMax, {id, 5, 5, 6, 6});
  EXPECT_EQ(untouched.Kind(), VALUE_REAL);
  EXPECT_EQ(untouched.Real(), 0);

  EXPECT_EQ(Call(F_DsGridGetDiskSum, {id, 0, 0, 1}).Real(), 3);  // (0,0)=1, (1,0)=2, (0,1)="b"
  EXPECT_EQ(Call(F_DsGridGetDiskMean, {id, 0, 0, 1}).Real(), 1.5);
  // The disk holds (0,1)="b", (1,0)=2, (1,1)="a" and (2,1)="c". Column 0 is scanned first, so "b"
  // fixes the kind; going row by row would start at the 2 and return that instead.
  EXPECT_EQ(Call(F_DsGridGetDiskMax, {id, 1, 1, 1}).Str(), "c");  // "b" first, so the real 2 never competes
  EXPECT_EQ(Call(F_DsGridGetDiskMin, {id, 0.1, 0, 0.5}).Real(), 1);
}

// With several matches the column order decides: 5 is found at (0,1) before (1,0). A search that
// finds nothing gives -1 for both coordinates, which no cell can have.
TEST_F(DsGridTest, SearchesScanColumnsThenRows) {
  Val id = Make({{0, 5, 0}, {5, 0, 5}});
  EXPECT_EQ(Call(F_DsGridValueExists, {id, 0, 0, 2, 1, 5}).Real(), 1);
  EXPECT_EQ(Call(F_DsGridValueX, {id, 0, 0, 2, 1, 5}).Real(), 0);
  EXPECT_EQ(Call(F_DsGridValueY, {id, 0, 0, 2, 1, 5}).Real(), 1);
  EXPECT_EQ(Call(F_DsGridValueX, {id, 0, 0, 2, 1, 7}).Real(), -1);
  EXPECT_EQ(Call(F_DsGridValueY, {id, 0, 0, 2, 1, 7}).Real(), -1);
  EXPECT_EQ(Call(F_DsGridValueExists, {id, 0, 0, 2, 1, 7}).Real(), 0);
  EXPECT_EQ(Call(F_DsGridValueDiskExists, {id, 2, 0, 1, 5}).Real(), 1);
  EXPECT_EQ(Call(F_DsGridValueDiskX, {id, 2, 0, 1, 5}).Real(), 1);
  EXPECT_EQ(Call(F_DsGridValueDiskY, {id, 2, 0, 1, 5}).Real(), 0);
  EXPECT_EQ(Call(F_DsGridValueDiskX, {id, 2, 0, 0.5, 5}).Real(), -1);
}

// Whole rows move with their key, and rows with equal keys keep their order in both directions, so
// descending is not the ascending result reversed: r2 stays ahead of r3. Strings come before reals
// here, the opposite of what DsValue_Compare gives.
TEST_F(DsGridTest, SortIsStableAndPutsStringsFirstWhenAscending) {
  Val id = Make({{3, "r0"}, {"b", "r1"}, {1, "r2"}, {1, "r3"}, {"b", "r4"}});
  Call(F_DsGridSort, {id, 0, 1});
  EXPECT_EQ(Dump(id), "'b' 'r1'|'b' 'r4'|1 'r2'|1 'r3'|3 'r0'");
  Call(F_DsGridSort, {id, 0, 0});
  EXPECT_EQ(Dump(id), "3 'r0'|1 'r2'|1 'r3'|'b' 'r1'|'b' 'r4'");
  Call(F_DsGridSort, {id, 1, 0});
  EXPECT_EQ(Dump(id), "'b' 'r4'|1 'r3'|1 'r2'|'b' 'r1'|3 'r0'");

  // A bad column, a wrong argument count or a key column that is not a real leaves the grid as it
  // was without a report. Only a missing grid is reported.
  std::string before = Dump(id);
  Call(F_DsGridSort, {id, 2, 1});     // column == width
  Call(F_DsGridSort, {id, -1, 1});
  Call(F_DsGridSort, {id, 0});        // wrong count
  Call(F_DsGridSort, {id, "0", 1});   // not a real
  EXPECT_EQ(Dump(id), before);
  EXPECT_EQ(TakeMissingReports(), 0);
  Call(F_DsGridSort, {42, 0, 1});
  EXPECT_EQ(TakeMissingReports(), 1);

  // A key column of one value, NaNs and mixed kinds still sorts without upsetting the order.
  Val mixed = Make({{std::nan(""), 0}, {Val::Undefined(), 1}, {2, 2}, {std::nan(""), 3}, {"", 4}});
  // NaN is unordered against every number, so a plain less-than would not give a consistent order.
  // The expected order is undefined, string, 2, then the two NaNs as they stood.
  Call(F_DsGridSort, {mixed, 0, 1});
  CDS_Grid* g = DsGrid_Get(int32_t(mixed.Real()));
  std::vector<double> rows;
  // Column 1 holds each row's original number, which identifies rows whose keys are NaN or
  // undefined.
  for (int y = 0; y < 5; ++y) rows.push_back(g->Cell(1, y)->real);
  EXPECT_EQ(rows, (std::vector<double>{1, 4, 2, 0, 3}));
}

TEST_F(DsGridTest, ResizeCopyClearShuffleAndDestroy) {
  Val id = Make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  Call(F_DsGridResize, {id, 2, 2});
  EXPECT_EQ(Dump(id), "1 2|4 5");
  // Growing back to three columns gives a fresh 0, not the 3 that the previous resize dropped.
  Call(F_DsGridResize, {id, 3, 1});
  EXPECT_EQ(Dump(id), "1 2 0");
  // A fatal error ends the process; captured (as the debugger's watches do), it changes nothing.
  EXPECT_TRUE(FatalCaptured([&] { Call(F_DsGridResize, {id, 0, 2}); }));
  // Resizing refuses a size of 0 or less, although creating a grid with a side of 0 is allowed.
  EXPECT_TRUE(FatalCaptured([&] { Call(F_DsGridResize, {id, 2, -0.5}); }));
  EXPECT_EQ(Dump(id), "1 2 0");

  Val other = Call(F_DsGridCreate, {1, 1});
  // The first argument is the target, and it takes the source's size as well: 1 by 1 becomes 3 by
  // 1. Clearing afterwards fills the cells and keeps that size.
  Call(F_DsGridCopy, {other, id});
  EXPECT_EQ(Dump(other), "1 2 0");
  Call(F_DsGridClear, {other, "z"});
  EXPECT_EQ(Dump(other), "'z' 'z' 'z'");

  // A fixed seed makes the shuffle repeatable. Without it the last check could fail by chance,
  // since a shuffle may return the original order; the sum of 21 does not depend on the order.
  Random_SetSeed(7);
  Val big = Make({{1, 2, 3}, {4, 5, 6}});
  Call(F_DsGridShuffle, {big});
  EXPECT_EQ(Call(F_DsGridGetSum, {big, 0, 0, 2, 1}).Real(), 21);
  EXPECT_NE(Dump(big), "1 2 3|4 5 6");

  Call(F_DsGridDestroy, {other});
  Call(F_DsGridDestroy, {other});
  EXPECT_EQ(TakeMissingReports(), 1);
}

// 65536 by 65536 is 2^32 cells, which wraps to 0 in 32 bits, so the limit has to be tested on a
// wider product. A refused create gives -1, and a refused resize keeps the old grid.
TEST_F(DsGridTest, OversizedGridsAreRefused) {
  Val id = Call(F_DsGridCreate, {100000, 100000});
  EXPECT_EQ(id.Real(), -1);
  EXPECT_EQ(TakeReports(DS_MSG_GRID_TOO_LARGE), 1);
  Val small = Call(F_DsGridCreate, {2, 2});
  Call(F_DsGridResize, {small, 65536, 65536});
  EXPECT_EQ(TakeReports(DS_MSG_GRID_TOO_LARGE), 1);
  EXPECT_EQ(Call(F_DsGridWidth, {small}).Real(), 2);
}

TEST_F(DsGridTest, ReleaseModeAccessorsStillRefuseBadCells) {
  Function_Add("ds_grid_set", F_DsGridSet, 4);
  Function_Add("ds_grid_get", F_DsGridGet, 3);
  int32_t setId = -1, getId = -1;
  // The asserts end the test before an id of -1 could be used to fetch a routine.
  ASSERT_TRUE(Function_Find("ds_grid_set", &setId));
  ASSERT_TRUE(Function_Find("ds_grid_get", &getId));

  DsGrid_SetAccessChecks(false);
  // The switch swaps the entries in the function table, so the routines have to be fetched after
  // it to get the unchecked versions.
  BuiltinRoutine set = Function_GetRoutine(setId), get = Function_GetRoutine(getId);
  EXPECT_EQ(set, F_DsGridSetUnchecked);
  Val id = Call(F_DsGridCreate, {2, 2});
  Call(set, {id, 1, 1, 5});
  EXPECT_EQ(Call(get, {id, 1, 1}).Real(), 5);
  Call(set, {id, 2, 0, 6});    // outside: nothing, silently
  Call(set, {id, 0, -1, 6});
  Call(set, {99, 0, 0, 6});    // no grid: nothing, silently
  EXPECT_EQ(Call(get, {99, 0, 0}).Real(), 0);
  EXPECT_EQ(Call(get, {id, 5, 5}).Real(), 0);
  EXPECT_EQ(Dump(id), "0 0|0 5");
  EXPECT_TRUE(ConsoleText().empty());

  // The switch is shared state, so it is turned back on, and both entries must point to the
  // checked routines again before the table is freed.
  DsGrid_SetAccessChecks(true);
  EXPECT_EQ(Function_GetRoutine(setId), F_DsGridSet);
  EXPECT_EQ(Function_GetRoutine(getId), F_DsGridGet);
  Function_FreeTable();
}

// The second argument selects the table: grid 0 and map 0 both exist under their own kind numbers,
// 5 and 1, and 1.4 converts to 1. An unknown kind such as 7, a destroyed map or a negative id just
// gives 0, with no report.
TEST_F(DsGridTest, ExistsChecksTheKindsTable) {
  Val grid = Call(F_DsGridCreate, {1, 1});
  Val map = Call(F_DsMapCreate, {});
  EXPECT_EQ(Call(F_DsExists, {grid, 5}).Real(), 1);
  EXPECT_EQ(Call(F_DsExists, {map, 1.4}).Real(), 1);
  EXPECT_EQ(Call(F_DsExists, {map, 7}).Real(), 0);
  Call(F_DsMapDestroy, {map});
  EXPECT_EQ(Call(F_DsExists, {map, 1}).Real(), 0);
  EXPECT_EQ(Call(F_DsExists, {-1, 5}).Real(), 0);
  EXPECT_EQ(TakeMissingReports(), 0);
}

}  // namespace
