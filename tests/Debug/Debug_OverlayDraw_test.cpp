// The overlay font image, the text layer's default font on it, and the
// overlay's sections, bars and text drawn on the recording device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Overlay.h"
#include "Files/Font/Font_Class.h"
#include "Files/Graphics/Graphics_BuiltInPages.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/IO/IO_Main.h"
#include "Graphics/GraphicsTestSupport.h"

namespace {

class OverlayDrawTest : public GraphicsTest {
 protected:
  void SetUp() override {
    uint32_t size = 0;
    const uint8_t* pages = GR_BuiltInPages(&size);
    GR_D3D_SetTexturePageData(pages, size);
    DebugOverlay_ResetState();
    DebugOverlay_Flags = 0;
    GraphicsTest::SetUp();
  }
  void TearDown() override {
    DebugOverlay_Flags = 0;
    DebugOverlay_ResetState();
    GR_Text_Shutdown();
    GraphicsTest::TearDown();
    GR_D3D_SetTexturePageData(nullptr, 0);
  }
  // Every vertex drawn since the log was cleared, by vertex size.
  template <typename T>
  std::vector<T> Drawn(uint32_t stride) {
    std::vector<T> out;
    for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
      if (c->a[3] != int64_t(stride)) continue;
      auto v = Vertices<T>(*c);
      out.insert(out.end(), v.begin(), v.end());
    }
    return out;
  }
  static const uint8_t* Rect(int32_t ch) { return GR_BuiltInFontRects() + (ch - BUILTIN_FONT_FIRST) * 4; }
};

TEST_F(OverlayDrawTest, FontImageKeepsTheKnownRowsAndNoGlyphsOverlap) {
  struct Row {
    int32_t ch, x, y, w, h;
  } rows[] = {{32, 255, 2, 7, 13}, {'!', 7, 2, 7, 13},  {'0', 0, 17, 11, 13},  {'A', 14, 32, 11, 13},
              {'F', 72, 32, 10, 13}, {'a', 11, 65, 9, 14}, {'~', 143, 81, 8, 15}, {136, 134, 103, 13, 13}};
  for (const Row& r : rows) {
    const uint8_t* g = Rect(r.ch);
    EXPECT_EQ(g[0], r.x) << r.ch;
    EXPECT_EQ(g[1], r.y) << r.ch;
    EXPECT_EQ(g[2], r.w) << r.ch;
    EXPECT_EQ(g[3], r.h) << r.ch;
  }
  uint32_t size = 0;
  const uint8_t* table = GR_BuiltInPages(&size);
  uint32_t at = table[8 + 15 * 8] | table[9 + 15 * 8] << 8 | table[10 + 15 * 8] << 16;
  const uint8_t* px = table + at + 16;
  for (int32_t a = 33; a <= BUILTIN_FONT_LAST; ++a) {
    const uint8_t* r = Rect(a);
    ASSERT_LE(r[0] + r[2], BUILTIN_FONT_WIDTH) << a;
    ASSERT_LE(r[1] + r[3], BUILTIN_FONT_HEIGHT) << a;
    for (int32_t b = a + 1; b <= BUILTIN_FONT_LAST; ++b) {
      const uint8_t* s = Rect(b);
      bool apart = r[0] + r[2] <= s[0] || s[0] + s[2] <= r[0] || r[1] + r[3] <= s[1] || s[1] + s[3] <= r[1];
      ASSERT_TRUE(apart) << a << " and " << b;
    }
    // Every visible character has ink inside its rectangle.
    int32_t ink = 0;
    for (int32_t y = r[1]; y < r[1] + r[3]; ++y)
      for (int32_t x = r[0]; x < r[0] + r[2]; ++x) ink += px[(y * BUILTIN_FONT_WIDTH + x) * 4 + 3] != 0;
    EXPECT_GT(ink, 0) << a;
  }
}

TEST_F(OverlayDrawTest, TextWithNoFontSetDrawsWithTheDefaultFont) {
  ASSERT_NE(DebugOverlay_FontTexture(), nullptr);
  GR_Text_SetFont(-1);
  CFontLC* f = GR_Text_FontInUse();
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->GetFontName(), "debug");
  EXPECT_EQ(f->lineHeight, 15);
  device_->ClearLog();
  GR_Text_Draw(10, 20, "A!", -1, -1);
  GraphicsFlush();
  auto v = Drawn<SVertexTextured>(24);
  ASSERT_EQ(v.size(), 12u);
  const uint8_t* a = Rect('A');
  EXPECT_FLOAT_EQ(v[0].x, 10 - 0.5f);
  EXPECT_FLOAT_EQ(v[0].y, 20 - 0.5f);
  EXPECT_FLOAT_EQ(v[2].x, 10 + a[2] + 0.5f);
  EXPECT_FLOAT_EQ(v[0].u, (a[0] - 0.5f) / 256.0f);
  EXPECT_FLOAT_EQ(v[0].v, (a[1] - 0.5f) / 128.0f);
  EXPECT_FLOAT_EQ(v[6].x, 10 + a[2] - 0.5f);  // "!" follows at A's width
  EXPECT_EQ(GR_Text_GetWidth("A!", -1, -1), a[2] + Rect('!')[2]);
}

TEST_F(OverlayDrawTest, FrameWithBarsDrawsSectionsGridAndRateLine) {
  DebugOverlay_Show(true);
  GR_D3D_BeginScene();
  DebugOverlay_BeginSection(0xFF0000FFu, "Update");
  DebugOverlay_EndSection();
  DebugOverlay_BeginSection(0xFF00FFFFu, "Draw");  // "Total" comes first
  device_->ClearLog();
  GR_D3D_EndScene();
  // Untextured: three bars (6 vertices each) at depth 0.5, in device colours.
  auto quads = Drawn<SVertexColour>(16);
  std::vector<SVertexColour> bars, lines;
  for (const SVertexColour& q : quads) (q.z == 0.5f ? bars : lines).push_back(q);
  ASSERT_EQ(bars.size(), 18u);
  EXPECT_EQ(bars[0].colour, 0xFF800000u);  // Total 0xFF000080
  EXPECT_EQ(bars[6].colour, 0xFFFF0000u);  // Update 0xFF0000FF
  EXPECT_FLOAT_EQ(bars[0].y, 10);
  EXPECT_FLOAT_EQ(bars[2].y, 20);
  // Five quarter lines across the window.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_FLOAT_EQ(lines[2].x, 160);
  EXPECT_FLOAT_EQ(lines[8].x, 640);
  // The rate line: outlined text, five passes of each character, at depth 0.7.
  auto text = Drawn<SVertexTextured>(24);
  EXPECT_GT(text.size(), 0u);
  EXPECT_EQ(text.size() % 30, 0u);
  EXPECT_FLOAT_EQ(text[0].z, 0.7f);
  EXPECT_GT(DebugOverlay_FpsReal, 0.0f);
}

TEST_F(OverlayDrawTest, OverlayOffDrawsNothingAndSectionsAreBounded) {
  for (bool shown : {false, true}) {
    DebugOverlay_Show(shown);
    GR_D3D_BeginScene();
    for (int32_t i = 0; i < 2000; ++i) {
      DebugOverlay_BeginSection(0x00FFFF00u, "Text");
      DebugOverlay_EndSection();
    }
    // More than 20 open: the extra ones are not recorded and their ends close nothing.
    for (int32_t i = 0; i < 30; ++i) DebugOverlay_BeginSection(0xFF00FF00u, "Nested");
    for (int32_t i = 0; i < 30; ++i) DebugOverlay_EndSection();
    device_->ClearLog();
    GR_D3D_EndScene();
    if (!shown) {
      EXPECT_EQ(device_->Count(HREC_DRAW), 0);
      EXPECT_EQ(device_->Count(HREC_TRANSFORM), 0);
      continue;
    }
    size_t bars = 0;
    for (const SVertexColour& v : Drawn<SVertexColour>(16)) bars += v.z == 0.5f;
    EXPECT_EQ(bars, size_t(DEBUG_OVERLAY_MAX_SECTIONS) * 6);
  }
}

TEST_F(OverlayDrawTest, TextDrawingMovesByGlyphWidthsAndTabs) {
  DebugOverlay_BeginDraw();
  float moved = DebugOverlay_DrawText(3.7f, 0, 1, 1, 0xFFFFFFFFu, "A\tA \x01", 100);
  DebugOverlay_EndDraw();
  // 3 + A's 11 = 14, the tab goes to 64, then A and the space's 7; code 1 does not move.
  EXPECT_FLOAT_EQ(moved, 64 + 11 + 7 - 3);
  EXPECT_FLOAT_EQ(DebugOverlay_DrawText(0, 0, 2, 1, 0, "AF", 1), 22);
}

TEST_F(OverlayDrawTest, FrameRateStatisticsWaitForAHundredFrames) {
  std::string log;
  for (int32_t i = 0; i < 100; ++i) {
    GR_D3D_BeginScene();
    GR_D3D_EndScene();
  }
  EXPECT_EQ(DebugOverlay_FPSMin, 2147483647);
  EXPECT_EQ(DebugOverlay_FPSMax, -2147483647 - 1);
  EXPECT_EQ(DebugOverlay_FPSAverage, 30);
  for (int32_t i = 0; i < 2; ++i) {
    GR_D3D_BeginScene();
    GR_D3D_EndScene();
  }
  EXPECT_NE(DebugOverlay_FPSMin, 2147483647);
  EXPECT_LE(DebugOverlay_FPSMin, DebugOverlay_FPSMax);
  // The average is of the same measured rates: never outside them.
  EXPECT_GE(DebugOverlay_FPSAverage, DebugOverlay_FPSMin);
  EXPECT_LE(DebugOverlay_FPSAverage, DebugOverlay_FPSMax);
}

TEST_F(OverlayDrawTest, TapSequenceAdvancesResetsAndCompletes) {
  // Cells of a 10 x 10 grid over the 640 x 480 window: (2, 3) exactly, then (5, 5) give or take one.
  const uint32_t seq[2] = {2u | 3u << 8, 5u | 5u << 8 | 1u << 16};
  const struct {
    float x, y;
    bool completes;
  } taps[] = {
      {140, 160, false},  // cell (2, 3): first entry
      {400, 100, false},  // (6, 2): too far from (5, 5), back to the start
      {140, 160, false},
      {700, 100, false},  // column 10, outside the grid: progress kept
      {390, 290, true},   // (6, 6) within one cell of (5, 5)
      {390, 290, false},  // a new round: not the first entry
  };
  for (const auto& t : taps) EXPECT_EQ(DebugOverlay_MatchTapSequence(seq, 2, t.x, t.y), t.completes) << t.x;
}

TEST_F(OverlayDrawTest, TapsRevealTheBannerAndCloseHidesItWithTheSwitch) {
  auto tap = [](int32_t x, int32_t y) {
    IO_SetLiveMousePosition(x, y);
    IO_OnMouseDown(1, x, y);
    IO_StartStep();
    IO_OnMouseUp(1, x, y);
    IO_StartStep();
    DebugOverlay_HandleTouches();
  };
  DebugOverlay_Flags = DEBUG_OVERLAY_BARS;
  const int32_t corners[4][2] = {{10, 10}, {630, 10}, {630, 470}, {10, 470}};
  for (int32_t k = 0; k < 7; ++k) {
    EXPECT_FALSE(DebugOverlay_Flags & DEBUG_OVERLAY_BANNER) << k;
    tap(corners[k % 4][0], corners[k % 4][1]);
  }
  EXPECT_TRUE(DebugOverlay_Flags & DEBUG_OVERLAY_BANNER);
  // The FPS switch: top left twice, bottom right twice, top right twice, bottom left twice.
  for (int32_t c : {0, 0, 2, 2, 1, 1, 3, 3}) tap(corners[c][0], corners[c][1]);
  ASSERT_TRUE(DebugOverlay_Flags & DEBUG_OVERLAY_FPS_SWITCH);
  tap(40, 20);  // the switch flips the bars
  EXPECT_FALSE(DebugOverlay_Flags & DEBUG_OVERLAY_BARS);
  tap(40, 20);
  EXPECT_TRUE(DebugOverlay_Flags & DEBUG_OVERLAY_BARS);
  tap(600, 88);  // CLOSE
  EXPECT_EQ(DebugOverlay_Flags, DEBUG_OVERLAY_BARS);
  IO_Clear();
}

}  // namespace
