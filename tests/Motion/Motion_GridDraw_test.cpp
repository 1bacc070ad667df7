// Drawing a motion grid on the recording device.
#include <vector>

#include "../Graphics/GraphicsTestSupport.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Motion/Motion_Grid.h"

namespace {

class GridDrawTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // With no view offset, recorded vertices equal the grid's own coordinates.
    g_View.primitiveOffsetX = g_View.primitiveOffsetY = 0;
  }
  void TearDown() override {
    MpGrid_FreeAll();
    GraphicsTest::TearDown();
  }
  // Each filled rectangle is one fan of five vertices.
  std::vector<std::vector<SVertexTextured>> Rects() {
    // Flushing first sends any batched rectangles to the device, so they are in the log when it is
    // read.
    GraphicsFlush();
    std::vector<std::vector<SVertexTextured>> out;
    for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
      EXPECT_EQ(c->a[0], HPT_TRIANGLEFAN);
      out.push_back(Vertices<SVertexTextured>(*c));
    }
    // Emptied so that the next call sees only later draws; the final check for no rectangles
    // relies on it.
    device_->ClearLog();
    return out;
  }
};

TEST_F(GridDrawTest, CellsColumnAfterColumnBlockedInRed) {
  int32_t id = MpGrid_Create(10, 20, 2, 3, 16, 8);
  MpGrid_AddCell(id, 1, 0);
  MpGrid_AddCell(id, 0, 2);
  // Half alpha becomes 0x7F, since 0.5 * 255 = 127.5 is cut to 127.
  GR_SetAlpha(0.5);
  BuiltinRoutine draw = MotionBuiltin::F_MpGridDraw;
  ASSERT_NE(draw, nullptr);
  ScriptValue arg = {}, result = {};
  Value_SetReal(&arg, id);
  draw(&result, nullptr, nullptr, 1, &arg);
  std::vector<std::vector<SVertexTextured>> r = Rects();
  // ASSERT, because the loop below indexes all six entries.
  ASSERT_EQ(r.size(), 6u);
  // Order: (0,0), (0,1), (0,2), (1,0), (1,1), (1,2).
  const int blocked[6] = {0, 0, 1, 1, 0, 0};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(r[i].size(), 5u);
    // Three rows per column: entry 2 is cell (0,2) and entry 3 is (1,0), the two blocked cells.
    int h = i / 3, v = i % 3;
    EXPECT_FLOAT_EQ(r[i][0].x, 10 + h * 16);
    EXPECT_FLOAT_EQ(r[i][0].y, 20 + v * 8);
    // Vertex 2 is the corner opposite vertex 0, compared with a small tolerance.
    EXPECT_NEAR(r[i][2].x, 10 + (h + 1) * 16, 0.02);
    EXPECT_NEAR(r[i][2].y, 20 + (v + 1) * 8, 0.02);
    // Device ARGB: red 255 or green 128, in the drawing alpha.
    EXPECT_EQ(r[i][0].colour, blocked[i] ? 0x7FFF0000u : 0x7F008000u);
  }
  // A grid that does not exist draws nothing.
  Value_SetReal(&arg, id + 1);
  draw(&result, nullptr, nullptr, 1, &arg);
  // Both a never-used id and a destroyed one must stay silent, so one check covers both draws.
  MpGrid_Destroy(id);
  MpGrid_Draw(id);
  EXPECT_TRUE(Rects().empty());
}

}  // namespace
