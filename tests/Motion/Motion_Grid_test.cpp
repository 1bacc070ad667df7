/*
 * Checks the motion grid: marking cells, searching for paths, reusing slots and copying into a
 * ds_grid. Cells hold -1 when blocked and 0 when free, and a search writes temporary labels into
 * the same array, which it must clear again whether or not it succeeds. Each test makes its own
 * grids, and TearDown frees them all along with the path that receives the results. The ds_grid
 * table and the search queue are shared by the whole suite, so they are set up once around it.
 */
#include "Files/Motion/Motion_Grid.h"

#include <string>
#include <utility>
#include <vector>

#include "Files/Function/Function_DS.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "support/DsTest.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

class MotionGridTest : public DsTest {
 protected:
  static void SetUpTestSuite() {
    // The ds_grid table and the shared search queue live past one test; grow them once.
    Val id = CallRaw(F_DsGridCreate, {Val(1), Val(1)});
    CallRaw(F_DsGridDestroy, {id});
    int32_t g = MpGrid_Create(0, 0, 1, 1, 1, 1);
    Path_InitTable();
    CPath* p = new CPath();
    // Even a search from a cell to itself is enough to bring the shared queue into being.
    MpGrid_Path(g, p, 0, 0, 0, 0, false);
    CPath::Free(p);
    MpGrid_FreeAll();
  }
  // The queue is not part of any grid, so it needs its own release once the last test is done.
  static void TearDownTestSuite() { MpGrid_FreeQueue(); }

  void SetUp() override {
    DsTest::SetUp();
    path_ = new CPath();
  }
  void TearDown() override {
    CPath::Free(path_);
    MpGrid_FreeAll();
    DsTest::TearDown();
  }

  Points PathPoints() const {
    Points out;
    for (int32_t i = 0; i < path_->GetCount(); ++i) out.emplace_back(path_->GetPoint(i)->x, path_->GetPoint(i)->y);
    return out;
  }
  // Blocked and free cells are -1 and 0, so a value above 0 can only be a label left behind by a
  // search.
  void ExpectNoLabels(int32_t id) {
    CGrid* g = MpGrid_Get(id);
    for (int32_t i = 0; i < g->cellCount; ++i) EXPECT_LE(g->cells[i], 0) << "cell " << i;
  }

  CPath* path_ = nullptr;
};

TEST_F(MotionGridTest, PathsOnAnOpenGrid) {
  struct Case {
    const char* name;
    int32_t xs, ys, xg, yg;
    bool diag;
    Points want;
  };
  const Case cases[] = {
      {"straight: left column then bottom row", 16, 16, 80, 80, false,
       {{16, 16}, {16, 48}, {16, 80}, {48, 80}, {80, 80}}},
      {"diagonal", 16, 16, 80, 80, true, {{16, 16}, {48, 48}, {80, 80}}},
      {"same cell", 5, 6, 20, 30, false, {{5, 6}, {20, 30}}},
  };
  // One grid and one path serve every case, so each search must replace the earlier points and
  // start from clean cells.
  int32_t id = MpGrid_Create(0, 0, 3, 3, 32, 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MpGrid_Path(id, path_, c.xs, c.ys, c.xg, c.yg, c.diag));
    // Cells are 32 wide, so centres lie at 16, 48 and 80. The ends keep the exact coordinates
    // asked for, as the same-cell case shows with (5,6) and (20,30).
    EXPECT_EQ(PathPoints(), c.want);
    EXPECT_EQ(path_->GetKind(), 0);
    EXPECT_FALSE(path_->GetClosed());
    EXPECT_EQ(path_->GetPoint(0)->speed, 100);
    ExpectNoLabels(id);
  }
}

TEST_F(MotionGridTest, RefusedSearchesLeaveThePathAndCells) {
  int32_t id = MpGrid_Create(0, 0, 3, 3, 32, 32);
  MpGrid_AddCell(id, 2, 2);
  // A marker point: if a refused search cleared or extended the path, the comparison below would
  // show it.
  path_->AddPoint(1, 2, 3);
  struct Case {
    const char* name;
    int32_t xs, ys, xg, yg;
  } cases[] = {
      {"goal blocked", 0, 0, 80, 80},
      {"goal outside right", 0, 0, 96, 0},
      {"start outside left", -1, 0, 10, 10},
  };
  // The grid covers 0 up to but not including 96, so a goal at x 96 is already outside, as is a
  // start at -1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(MpGrid_Path(id, path_, c.xs, c.ys, c.xg, c.yg, true));
    EXPECT_EQ(PathPoints(), (Points{{1, 2}}));
  }
  // Walled off: the search runs and fails, leaving no labels.
  MpGrid_AddCell(id, 1, 0);
  MpGrid_AddCell(id, 1, 1);
  MpGrid_AddCell(id, 1, 2);
  // Column 1 is now blocked from top to bottom, cutting the start in column 0 off from the goal in
  // column 2.
  EXPECT_FALSE(MpGrid_Path(id, path_, 0, 0, 80, 0, true));
  ExpectNoLabels(id);
  EXPECT_EQ(MpGrid_GetCell(id, 1, 1), -1);
  EXPECT_EQ(MpGrid_GetCell(id, 0, 0), 0);
  EXPECT_FALSE(MpGrid_Path(77, path_, 0, 0, 0, 0, true));
  // A grid that does not exist reads as blocked rather than free.
  EXPECT_EQ(MpGrid_GetCell(77, 0, 0), -1);
}

TEST_F(MotionGridTest, DiagonalsNeverCutABlockedCorner) {
  // From (0,0) to (1,1) with (1,0) blocked: the path must go round through (0,1).
  int32_t id = MpGrid_Create(0, 0, 2, 2, 10, 10);
  MpGrid_AddCell(id, 1, 0);
  // The direct diagonal would brush the blocked cell (1,0), so the path takes two straight steps
  // although diagonals are allowed.
  ASSERT_TRUE(MpGrid_Path(id, path_, 5, 5, 15, 15, true));
  EXPECT_EQ(PathPoints(), (Points{{5, 5}, {5, 15}, {15, 15}}));
  int32_t big = MpGrid_Create(0, 0, 3, 3, 10, 10);
  MpGrid_AddCell(big, 0, 1);
  // From (1,1) a diagonal to (0,2) would pass the corner of blocked (0,1), so the path goes down
  // to (1,2) before turning left.
  ASSERT_TRUE(MpGrid_Path(big, path_, 15, 5, 5, 25, true));
  EXPECT_EQ(PathPoints(), (Points{{15, 5}, {15, 15}, {15, 25}, {5, 25}}));
}

TEST_F(MotionGridTest, RectanglesAndCellsMapToTheSameCells) {
  int32_t a = MpGrid_Create(10, 10, 4, 4, 10, 10);
  int32_t b = MpGrid_Create(10, 10, 4, 4, 10, 10);
  MpGrid_AddRectangle(a, 35, 25, 15, 12);
  // The same rectangle with its corners swapped. Less the offset of 10, x 15 and 35 fall in
  // columns 0 and 2, y 12 and 25 in rows 0 and 1.
  MpGrid_AddRectangle(b, 15, 12, 35, 25);
  for (int32_t h = 0; h < 4; ++h)
    for (int32_t v = 0; v < 4; ++v) {
      EXPECT_EQ(MpGrid_GetCell(a, h, v), MpGrid_GetCell(b, h, v));
      EXPECT_EQ(MpGrid_GetCell(a, h, v), (h <= 2 && v <= 1) ? -1 : 0) << h << "," << v;
    }
  // Up to one cell left of the grid still maps to column 0; beyond the far edge is clamped.
  MpGrid_ClearAll(a);
  // (1 - 10) / 10 is -0.9, which truncates to 0, and x 1000 is held to the last column, 3.
  MpGrid_AddRectangle(a, 1, 1, 1000, 1);
  EXPECT_EQ(MpGrid_GetCell(a, 0, 0), -1);
  EXPECT_EQ(MpGrid_GetCell(a, 3, 0), -1);
  MpGrid_ClearRectangle(a, 1000, 1, 0, 0);
  EXPECT_EQ(MpGrid_GetCell(a, 3, 0), 0);
  MpGrid_AddCell(a, 4, 0);  // outside: ignored
  MpGrid_AddCell(a, -1, 0);
  // Reading outside gives -1 whether or not anything was added there.
  EXPECT_EQ(MpGrid_GetCell(a, 4, 0), -1);
}

TEST_F(MotionGridTest, SlotsAreReusedAndBadSizesAreSafe) {
  EXPECT_EQ(MpGrid_Create(0, 0, 2, 2, 8, 8), 0);
  EXPECT_EQ(MpGrid_Create(0, 0, 2, 2, 8, 8), 1);
  MpGrid_Destroy(0);
  // Destroying an empty slot again does nothing, and the next grid still takes slot 0.
  MpGrid_Destroy(0);
  EXPECT_EQ(MpGrid_Create(0, 0, 2, 2, 8, 8), 0);
  // Zero cell sizes and negative counts do not divide by zero or allocate wildly.
  int32_t z = MpGrid_Create(0, 0, -5, 3, 0, 0);
  MpGrid_AddRectangle(z, 0, 0, 100, 100);
  EXPECT_FALSE(MpGrid_Path(z, path_, 0, 0, 0, 0, false));
  int32_t flat = MpGrid_Create(0, 0, 3, 1, 0, 0);
  MpGrid_AddRectangle(flat, 1, 0, 1, 0);
  // With a cell size of 0, x 1 still lands in column 1, as it would with cells of size 1.
  EXPECT_EQ(MpGrid_GetCell(flat, 1, 0), -1);
  // The product, 10,000,000,000 cells, does not fit in 32 bits; the request is refused with -1 and
  // a console message.
  EXPECT_EQ(MpGrid_Create(0, 0, 100000, 100000, 1, 1), -1);
  EXPECT_NE(ConsoleText().find("too large"), std::string::npos);
}

TEST_F(MotionGridTest, CopiesIntoADsGrid) {
  int32_t id = MpGrid_Create(0, 0, 3, 2, 10, 10);
  MpGrid_AddCell(id, 2, 1);
  Val ds = Call(F_DsGridCreate, {Val(3), Val(2)});
  MpGrid_ToDsGrid(id, int32_t(ds.Real()));
  EXPECT_EQ(Call(F_DsGridGet, {ds, Val(2), Val(1)}).Real(), -1);
  EXPECT_EQ(Call(F_DsGridGet, {ds, Val(1), Val(1)}).Real(), 0);
  // 2 x 3 has the same six cells as 3 x 2, so this shows that width and height are compared
  // separately, not the total.
  Val other = Call(F_DsGridCreate, {Val(2), Val(3)});
  Call(F_DsGridSet, {other, Val(0), Val(0), Val(7)});
  MpGrid_ToDsGrid(id, int32_t(other.Real()));
  EXPECT_EQ(TakeReports("Error, grid sizes do not match (mp_grid_to_ds_grid) "), 1);
  // The 7 survives, so a mismatch is refused before anything is written.
  EXPECT_EQ(Call(F_DsGridGet, {other, Val(0), Val(0)}).Real(), 7);
  MpGrid_ToDsGrid(9, int32_t(ds.Real()));
  MpGrid_ToDsGrid(id, 99);
  // One report for the missing source and one for the missing destination.
  EXPECT_EQ(TakeReports("Invalid source or destination grid"), 2);
  Call(F_DsGridDestroy, {ds});
  Call(F_DsGridDestroy, {other});
}

}  // namespace
