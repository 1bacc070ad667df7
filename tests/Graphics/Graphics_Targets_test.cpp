// Further render targets: a target the device or the engine refuses is not
// recorded as bound at either layer.
#include "GraphicsTestSupport.h"
#include "Graphics_API/Graphics_RenderTarget.h"

namespace {

class TargetsTest : public GraphicsTest {};

TEST_F(TargetsTest, ARefusedFurtherTargetLeavesNoBoundId) {
  int32_t first = GR_Surface_Create(32, 32, -1), s = GR_Surface_Create(32, 32, -1);
  ASSERT_GE(s, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(0, first));
  ASSERT_TRUE(GR_Surface_SetTarget(1, s)) << "four targets by the shared table";
  EXPECT_EQ(GR_Surface_BoundId(1), s);
  EXPECT_NE(GR_D3D_BoundTargetTexture(1), nullptr);
  // The device now offers one target: index 2 is refused there; index 4 is past any target.
  int32_t t = GR_Surface_Create(32, 32, -1);
  device_->caps.numSimultaneousRTs = 1;
  EXPECT_FALSE(GR_Surface_SetTarget(2, t));
  EXPECT_EQ(GR_Surface_BoundId(2), -1);
  EXPECT_EQ(GR_D3D_BoundTargetTexture(2), nullptr);
  EXPECT_FALSE(GR_Surface_SetTarget(4, t));
  EXPECT_EQ(GR_Surface_BoundId(1), s) << "the earlier binding stays";
  device_->caps.numSimultaneousRTs = 4;
  EXPECT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(device_->CurrentTarget(1), nullptr);
  GR_Surface_Free(first, false);
  GR_Surface_Free(s, false);
  GR_Surface_Free(t, false);
}

}  // namespace
