/*
 * Calls show_debug_overlay with reals and a string, and checks that it sets or clears the bars bit
 * of DebugOverlay_Flags while the banner and FPS switch bits stay as they were.
 */
#include "Files/Debug/Debug_Overlay.h"

#include "Files/Function/Function_Misc.h"
#include "support/BuiltinCall.h"

namespace {

class OverlayTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    InitMiscFunctions();
    DebugOverlay_Flags = 0;
  }
  void TearDown() override {
    DebugOverlay_Flags = 0;
    BuiltinTest::TearDown();
  }
};

TEST_F(OverlayTest, ShowDebugOverlaySwitchesOnlyTheBars) {
  // 0.5 clears the bars bit and 0.6 sets it, so the turning point lies between them.
  const struct {
    Arg arg;
    uint32_t before, after;
  } cases[] = {
      {Arg(1), 0, DEBUG_OVERLAY_BARS},
      {Arg(0.6), DEBUG_OVERLAY_BANNER, DEBUG_OVERLAY_BANNER | DEBUG_OVERLAY_BARS},
      {Arg(0.5), DEBUG_OVERLAY_BARS | DEBUG_OVERLAY_FPS_SWITCH, DEBUG_OVERLAY_FPS_SWITCH},
      {Arg(0), DEBUG_OVERLAY_BARS, 0},
      {Arg("1"), 0, 0},  // not a real: nothing
  };
  for (const auto& c : cases) {
    DebugOverlay_Flags = c.before;
    Call("show_debug_overlay", {c.arg});
    EXPECT_EQ(DebugOverlay_Flags, c.after);
  }
}

}  // namespace
