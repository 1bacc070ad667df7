// A recording device behind the graphics modules, set up and torn down per test.
#pragma once
#include <cstring>
#include <vector>

#include "Code/Code_Error.h"
#include "Graphics/Graphics_Draw.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_TextureSlot.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Graphics_API/Graphics_Texture.h"
#include "Host/Host_RenderDeviceRecording.h"
#include "support/LeakCheck.h"

class GraphicsTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    GR_D3D_ResetModuleState();
    g_RenderStateCache.Reinit();
    GR_ResetDrawSettings();
    GR_View_ResetModuleState();
    GR_InitDrawState();
    g_CornerIds = false;
    g_GR_Depth = 0;
    g_Batch.frame = 10;
    g_Batch.minimumSize = 16384;
    device_ = new CRecordingRenderDevice();
    ASSERT_TRUE(GR_D3D_Init(device_, 640, 480, 0));
    device_->ClearLog();
  }
  void TearDown() override {
    GR_D3D_Shutdown();
    GR_PageEntry_ClearHandles();
    EXPECT_EQ(device_->LiveObjects(), 0) << "device objects left";
    delete device_;
    Error_ResetState();
    LeakCheckedTest::TearDown();
  }
  // The vertices of a recorded draw as records of type T.
  template <typename T>
  std::vector<T> Vertices(const HostRecordedCall& c) const {
    std::vector<T> out(c.dataSize / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), device_->CallData(c), out.size() * sizeof(T));
    return out;
  }
  std::vector<const HostRecordedCall*> Calls(HostRecordedOp op) const {
    std::vector<const HostRecordedCall*> out;
    for (int32_t i = 0; i < device_->CallCount(); ++i)
      if (device_->Call(i).op == op) out.push_back(&device_->Call(i));
    return out;
  }
  CRecordingRenderDevice* device_ = nullptr;
};
