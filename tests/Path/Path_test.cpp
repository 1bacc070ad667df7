/*
 * Exercises paths at three levels: CPath objects directly, the path table behind Path_Add and
 * Path_Get, and the path built-ins called by name. Tests build small paths whose lengths and
 * positions can be worked out by hand, then check that edits, transforms and smoothing give those
 * numbers. Appending gets its own test, which compares its polyline byte for byte with a full
 * recompute. Drawing is checked by reading back the device's call log. The path table is global,
 * so every fixture empties it with Path_FreeAll before its base class tears down.
 */
#include "Files/Path/Path_Main.h"

#include <cstring>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Path/Path_Class.h"
#include "support/LeakCheck.h"

namespace {

class PathTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    // Paths and error state are global and outlive a test, so both are cleared before the base
    // teardown runs. Slot numbers such as the 0 expected from the first Path_Add depend on this.
    Path_FreeAll();
    Error_ResetState();
    LeakCheckedTest::TearDown();
  }
};

TEST_F(PathTest, ClosedSquareAndSinglePoint) {
  CPath* p = Path_Get(Path_Add());
  EXPECT_TRUE(p->GetClosed());
  float x, y, s;
  // With no points yet, the position query still fills in a speed of 100. Only the speed is
  // checked here.
  p->GetPosition(0.5f, &x, &y, &s);
  EXPECT_EQ(s, 100);
  p->AddPoint(0, 0, 100);
  p->AddPoint(100, 0, 100);
  p->AddPoint(100, 100, 100);
  p->AddPoint(0, 100, 100);
  // Four corners plus the first one again, because the path is closed. That closing side also
  // brings the length to 4 * 100 = 400.
  EXPECT_EQ(p->GetPolylineCount(), 5);
  EXPECT_FLOAT_EQ(p->GetLength(), 400);
  p->GetPosition(0.5f, &x, &y, &s);
  // Half of 400 is 200, which is two full sides from (0, 0), so the position falls on the corner
  // (100, 100).
  EXPECT_FLOAT_EQ(x, 100);
  EXPECT_FLOAT_EQ(y, 100);
  // Out-of-range settings are treated differently: kind 2 leaves the kind at 0, while precision 12
  // is cut to the maximum of 8.
  p->SetKind(2);
  EXPECT_EQ(p->GetKind(), 0);
  p->SetPrecision(12);
  EXPECT_EQ(p->GetPrecision(), 8);
  CPath* q = Path_Get(Path_Add());
  q->SetClosed(false);
  // An open path with one point has length 0, so a relative position has nothing to scale. Any
  // position must give the point itself.
  q->AddPoint(5, 6, 50);
  EXPECT_EQ(q->GetLength(), 0);
  EXPECT_EQ(q->GetX(0.7f), 5);
}

TEST_F(PathTest, TableSlotsNamesAndAssign) {
  EXPECT_EQ(Path_Add(), 0);
  EXPECT_EQ(Path_Add(), 1);
  EXPECT_EQ(Path_Add(), 2);
  EXPECT_STREQ(Path_GetName(2), "__newpath2");
  EXPECT_TRUE(Path_Delete(2));
  // A deleted slot is not handed out again: after 0, 1 and 2 the next path is 3, although 2 is
  // empty.
  EXPECT_EQ(Path_Add(), 3);
  EXPECT_EQ(Path_Find("__newpath2"), -1);
  EXPECT_FALSE(Path_Assign(1, 1));
  EXPECT_NE(std::strstr(Error_GetLastMessage(), "ERROR: Can not assign a path to itself!"), nullptr);
  // Assigning to the empty slot 2 brings a path back there. The table still ends at slot 3, so the
  // duplicate below lands in 4.
  EXPECT_TRUE(Path_Assign(2, 0));
  EXPECT_TRUE(Path_Exists(2));
  EXPECT_STREQ(Path_GetName(99), "<undefined>");
  EXPECT_EQ(Path_Duplicate(2), 4);
  EXPECT_EQ(Path_Duplicate(99), -1);
}

}  // namespace

// --- Editing, transforms, drawing and the path built-ins

#include "Files/Function/Function_Resource.h"
#include "support/BuiltinCall.h"
#include "Graphics/GraphicsTestSupport.h"

namespace {

TEST_F(PathTest, EditingOperations) {
  CPath* p = Path_Get(Path_Add());
  p->SetClosed(false);
  p->AddPoint(0, 0, 100);
  p->AddPoint(10, 0, 50);
  p->AddPoint(20, 0, 100);
  p->ChangePoint(1, 10, 10, 60);
  EXPECT_EQ(p->GetPoint(1)->y, 10);
  p->ChangePoint(3, 1, 1, 1);  // out of range: ignored
  // Leaves (10, 10) and (20, 0). The deletions at -1 and 2 below are both outside the range 0 to 1
  // and change nothing.
  p->DeletePoint(0);
  EXPECT_EQ(p->GetCount(), 2);
  EXPECT_EQ(p->GetPoint(0)->x, 10);
  p->DeletePoint(-1);
  p->DeletePoint(2);
  EXPECT_EQ(p->GetCount(), 2);
  EXPECT_EQ(p->GetPoint(5)->speed, 1) << "the shared point";
  // Moves the points to (15, 5) and (25, -5). The doubled path then ends with a copy of the second
  // one, so point 3 has x 25.
  p->Shift(5, -5);
  EXPECT_EQ(p->GetPoint(1)->x, 25);
  EXPECT_EQ(p->GetPoint(1)->y, -5);
  // Appending a path to itself doubles its points.
  p->Append(p);
  EXPECT_EQ(p->GetCount(), 4);
  EXPECT_EQ(p->GetPoint(3)->x, 25);
  p->Append(nullptr);
  EXPECT_EQ(p->GetCount(), 4);
}

TEST_F(PathTest, TransformsAboutTheCentre) {
  struct Case {
    const char* name;
    void (*apply)(CPath*);
    // Expected coordinates of the two points after the transform. The points (0, 0) and (100, 0)
    // have their centre at (50, 0), so a rescale by 2 turns the offsets of -50 and 50 into -100
    // and 100, giving x -50 and 150. Flip changes nothing because both points lie on the centre's
    // y.
    float x0, y0, x1, y1;
  } cases[] = {
      {"rotate 90", [](CPath* p) { p->Rotate(90); }, 50, 50, 50, -50},
      {"mirror", [](CPath* p) { p->Mirror(); }, 100, 0, 0, 0},
      {"flip", [](CPath* p) { p->Flip(); }, 0, 0, 100, 0},
      {"rescale", [](CPath* p) { p->Rescale(2, 3); }, -50, 0, 150, 0},
  };
  for (const Case& c : cases) {
    CPath* p = new CPath();
    p->AddPoint(0, 0, 100);
    p->AddPoint(100, 0, 100);
    c.apply(p);
    EXPECT_NEAR(p->GetPoint(0)->x, c.x0, 1e-3) << c.name;
    EXPECT_NEAR(p->GetPoint(0)->y, c.y0, 1e-3) << c.name;
    EXPECT_NEAR(p->GetPoint(1)->x, c.x1, 1e-3) << c.name;
    EXPECT_NEAR(p->GetPoint(1)->y, c.y1, 1e-3) << c.name;
    CPath::Free(p);
  }
  CPath empty;
  // Starts at 1 so that the zeros below prove GetCentre writes both values for a path without
  // points.
  float x = 1, y = 1;
  empty.GetCentre(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

// A precision read from a file beyond what the setters allow must not let
// the smoothing multiply points without bound.
TEST_F(PathTest, HugePrecisionFromAFileIsBounded) {
  // A 20 byte header followed by three points of three floats each, 56 bytes in all. Offset 12
  // holds the precision and offset 16 the number of points.
  uint8_t entry[20 + 3 * 12] = {};
  auto put = [&](int off, uint32_t v) { memcpy(entry + off, &v, 4); };
  put(4, 1);
  put(8, 1);
  put(12, 60);
  put(16, 3);
  float pts[9] = {0, 0, 100, 1e30f, 0, 100, 0, 1e30f, 100};
  memcpy(entry + 20, pts, sizeof pts);
  CPath p;
  ASSERT_TRUE(p.LoadFromChunk(entry, sizeof entry));
  // The loaded precision is kept as read, unlike SetPrecision, which stops at 8. The bound
  // therefore has to hold where the polyline is built: at most 3 * 255 + 1 = 766 records.
  EXPECT_EQ(p.GetPrecision(), 60);
  EXPECT_LE(p.GetPolylineCount(), 3 * 255 + 1);
  EXPECT_FALSE(p.LoadFromChunk(entry, sizeof entry - 1)) << "cut short";
}

// A point added at the end recomputes only the last records: the polyline,
// its running distances and the length are bit for bit those of a whole
// recompute (Assign) for every kind, closed flag and precision, also across
// changes of kind, closed flag and precision between the additions.
TEST_F(PathTest, AddedPointsGiveTheWholeRecomputesRecords) {
  // Compares bytes instead of using a float tolerance, so even a last-bit difference from a
  // changed order of additions fails. A failed ASSERT returns from this lambda only, and the
  // calling loop carries on.
  auto same = [](const CPath& a, const char* what, int32_t n) {
    CPath whole;
    whole.Assign(&a);
    ASSERT_EQ(a.GetPolylineCount(), whole.GetPolylineCount()) << what << " at " << n;
    float la = a.GetLength(), lw = whole.GetLength();
    ASSERT_EQ(memcmp(&la, &lw, sizeof la), 0) << what << " at " << n;
    if (a.GetPolylineCount() > 0) {
      ASSERT_EQ(memcmp(a.GetPolyline(), whole.GetPolyline(), sizeof(SPathPolyPoint) * size_t(a.GetPolylineCount())), 0)
          << what << " at " << n;
    }
  };
  // Points far apart and within 4 pixels of each other (no subdivision), and repeats.
  auto point = [](int32_t i, float* x, float* y, float* sp) {
    // The unsigned product wraps, which is well defined, so each index gives the same point on
    // every run. Index 3, for example, takes x from 3 to 6 through the small offset, close to its
    // own index.
    uint32_t h = uint32_t(i) * 2654435761u;
    float near = float(h % 7) * 0.5f;
    *x = (i % 5 == 3) ? float(i) + near : float(h % 613) * 0.37f;
    *y = (i % 7 == 2) ? float(i) : float((h >> 11) % 419) * 0.71f;
    *sp = float(50 + h % 101);
  };
  for (int32_t kind = 0; kind <= 1; ++kind) {
    for (bool closed : {false, true}) {
      for (int32_t precision : {0, 1, 4, 8}) {
        std::string what = "kind " + std::to_string(kind) + (closed ? " closed" : " open") + " precision " +
                           std::to_string(precision);
        CPath p;
        p.SetKind(kind);
        p.SetClosed(closed);
        p.SetPrecision(precision);
        for (int32_t i = 0; i < 40; ++i) {
          float x, y, sp;
          point(i, &x, &y, &sp);
          // Odd steps append and even steps insert at index i, which equals the current count.
          // Both ways of adding at the end must leave the same records, also for the insertion
          // into an empty path at i = 0.
          if (i % 2) {
            ASSERT_EQ(p.AddPoint(x, y, sp), i);
          } else {
            p.InsertPoint(i, x, y, sp);
          }
          same(p, what.c_str(), i + 1);
        }
      }
    }
  }
  // Settings changed between additions; an insertion before the end and a deletion.
  CPath p;
  float x, y, sp;
  // Each change comes just before an AddPoint, so the append has to continue from the records that
  // change left behind. After Clear at 90 the path grows again from one point. The number reported
  // on failure here is the step, not the point count.
  for (int32_t i = 0; i < 120; ++i) {
    if (i == 10) p.SetKind(1);
    if (i == 30) p.SetClosed(false);
    if (i == 50) p.SetPrecision(7);
    if (i == 60) p.SetClosed(true);
    if (i == 70) p.InsertPoint(3, 1, 2, 100);
    if (i == 80) p.DeletePoint(p.GetCount() - 1);
    if (i == 90) p.Clear();
    if (i == 100) p.SetKind(0);
    point(i, &x, &y, &sp);
    p.AddPoint(x, y, sp);
    same(p, "mixed", i);
  }
}

class PathDrawTest : public GraphicsTest {
 protected:
  void TearDown() override {
    Path_FreeAll();
    GraphicsTest::TearDown();
  }
};

// Drawing takes one step per 4 pixels of length: 40 pixels give 10 steps and 11 vertices, from x
// 100 to 140. With the last argument false the first point moves to the given position; with true
// the position is added to the path's own coordinates, so x is 10 + 1 = 11.
TEST_F(PathDrawTest, DrawsALineStripAboutFourPixelsApart) {
  CPath p;
  p.SetClosed(false);
  p.AddPoint(10, 20, 100);
  p.AddPoint(50, 20, 100);
  // The log is cleared before each draw and flushed before it is read, so the single call found
  // belongs to this Draw.
  device_->ClearLog();
  p.Draw(100, 100, false);  // starts at (100, 100)
  GraphicsFlush();
  auto draws = Calls(HREC_DRAW);
  ASSERT_EQ(draws.size(), 1u);
  auto v = Vertices<SVertexTextured>(*draws[0]);
  EXPECT_EQ(draws[0]->a[0], HPT_LINESTRIP);
  ASSERT_EQ(v.size(), 11u);
  EXPECT_FLOAT_EQ(v[0].x, 100);
  EXPECT_FLOAT_EQ(v[0].y, 100);
  EXPECT_FLOAT_EQ(v[10].x, 140);
  EXPECT_FLOAT_EQ(v[1].x, 104);

  device_->ClearLog();
  p.Draw(1, 2, true);  // its own coordinates, offset
  GraphicsFlush();
  draws = Calls(HREC_DRAW);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_FLOAT_EQ(Vertices<SVertexTextured>(*draws[0])[0].x, 11);

  CPath shortPath;
  shortPath.SetClosed(false);
  shortPath.AddPoint(0, 0, 100);
  shortPath.AddPoint(2, 0, 100);
  device_->ClearLog();
  shortPath.Draw(0, 0, false);
  GraphicsFlush();
  EXPECT_TRUE(Calls(HREC_DRAW).empty()) << "a length of 2 draws nothing";
}

class PathBuiltinTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // Registers the built-ins the tests look up by name. The ids checked in the registration test
    // are positions in this table.
    InitResourceFunctions();
  }
  void TearDown() override {
    Path_FreeAll();
    BuiltinTest::TearDown();
  }
};

TEST_F(PathBuiltinTest, RegistrationKeepsTheAreaOrder) {
  // Adding or moving a built-in in this group shifts the ids after it, so the count, 94 and 183
  // have to be updated together. The last id is the count less one.
  EXPECT_EQ(g_BuiltinFunctionCount, 184);
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("path_name", &id));
  EXPECT_EQ(id, 94);
  EXPECT_EQ(Function_GetRoutine(id), Function_GetRoutine(id + 2)) << "path_name and path_get_name share one";
  ASSERT_TRUE(Function_Find("asset_get_type", &id));
  EXPECT_EQ(id, 183);
}

TEST_F(PathBuiltinTest, QueriesAndEdits) {
  int32_t p = int32_t(Real("path_add"));
  EXPECT_EQ(Real("path_exists", {p}), 1);
  EXPECT_EQ(Call("path_get_name", {p}).text, "__newpath0");
  Real("path_set_closed", {p, 0.5});  // at least 0.5 is closed
  EXPECT_EQ(Real("path_get_closed", {p}), 1);
  Real("path_set_closed", {p, 0.4});
  EXPECT_EQ(Real("path_get_closed", {p}), 0);
  Real("path_add_point", {p, 0, 0, 100});
  Real("path_add_point", {p, 100, 0, 50});
  // Inserting at index 1 puts x 50 between 0 and 100. The path is open and straight, so its length
  // is 100 and position 0.25 is at x 25.
  Real("path_insert_point", {p, 1, 50, 0, 80});
  EXPECT_EQ(Real("path_get_number", {p}), 3);
  EXPECT_EQ(Real("path_get_point_x", {p, 1}), 50);
  EXPECT_EQ(Real("path_get_point_speed", {p, 9}), 1);
  EXPECT_EQ(Real("path_get_length", {p}), 100);
  EXPECT_EQ(Real("path_get_x", {p, 0.25}), 25);
  EXPECT_EQ(Real("path_get_speed", {p, 1}), 50);
  Real("path_set_precision", {p, 12});
  EXPECT_EQ(Real("path_get_precision", {p}), 8);
  Real("path_set_kind", {p, 1});
  EXPECT_EQ(Real("path_get_kind", {p}), 1);
  // The x values become 10, 60 and 110, so reversing puts 110 first. Deleting that point leaves
  // two, and appending the two-point duplicate makes four.
  Real("path_shift", {p, 10, 10});
  EXPECT_EQ(Real("path_get_point_y", {p, 0}), 10);
  Real("path_reverse", {p});
  EXPECT_EQ(Real("path_get_point_x", {p, 0}), 110);
  Real("path_delete_point", {p, 0});
  EXPECT_EQ(Real("path_get_number", {p}), 2);
  int32_t q = int32_t(Real("path_duplicate", {p}));
  EXPECT_EQ(q, p + 1);
  Real("path_append", {p, q});
  EXPECT_EQ(Real("path_get_number", {p}), 4);
  Real("path_clear_points", {q});
  EXPECT_EQ(Real("path_get_number", {q}), 0);
  Real("path_assign", {q, p});
  EXPECT_EQ(Real("path_get_number", {q}), 4);
  EXPECT_EQ(Real("path_delete", {q}), 1);
  EXPECT_EQ(Real("path_exists", {q}), 0);
}

TEST_F(PathBuiltinTest, MissingPaths) {
  const char* queries[] = {"path_get_length", "path_get_kind", "path_get_closed", "path_get_precision",
                           "path_get_number"};
  // The table is empty in this test, so slot 7 names no path. Numeric queries answer -1 without a
  // report, whereas the built-ins in the table below report and return 0.
  for (const char* q : queries) EXPECT_EQ(Real(q, {7}), -1) << q;
  EXPECT_EQ(Real("path_get_point_x", {7, 0}), -1);
  EXPECT_EQ(Real("path_get_x", {-1, 0.5}), -1);
  EXPECT_EQ(Call("path_name", {7}).text, "<undefined>");
  Real("path_add_point", {7, 1, 1, 1});  // nothing happens, nothing reported
  EXPECT_EQ(LastReport(), "");
  const struct {
    const char* name;
    std::initializer_list<Arg> args;
    const char* message;
    double result;
  } cases[] = {
      {"path_duplicate", {7}, "Trying to duplicate non-existing path.", 0},
      {"path_delete", {7}, "Trying to delete non-existing path.", 0},
      {"path_assign", {7, 8}, "Error assigning a path.", 0},
      {"path_append", {7, 8}, "Appending to non-existing path.", 0},
  };
  for (const auto& c : cases) {
    // Reset for each case, so that a report left by the previous one cannot satisfy the check.
    Error_ResetState();
    Error_SetDisplay(false);
    EXPECT_EQ(Real(c.name, c.args), c.result) << c.name;
    EXPECT_TRUE(Reported(c.message)) << c.name << ": " << LastReport();
  }
  // With an existing target only the source is missing, which gives a different message from the
  // {7, 8} case, where the target is reported.
  int32_t p = int32_t(Real("path_add"));
  Error_ResetState();
  Error_SetDisplay(false);
  Real("path_append", {p, 9});
  EXPECT_TRUE(Reported("Appending a non-existing path."));
}

}  // namespace
