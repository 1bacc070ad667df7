// A recording device behind the graphics modules, set up and torn down per test.
#pragma once
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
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

// The graphics modules started on a fresh 640 x 480 recording device, and
// stopped with every module state they set given back.
inline CRecordingRenderDevice* RecordingGraphics_Start() {
  GR_D3D_ResetModuleState();
  // The desktop of a fresh start without a window, whatever an earlier test or game set or read.
  GR_SetDesktopSize(1920, 1080, 32);
  g_RenderStateCache.Reinit();
  GR_ResetDrawSettings();
  GR_View_ResetModuleState();
  GR_InitDrawState();
  g_CornerIds = false;
  g_GR_Depth = 0;
  g_Batch.frame = 10;
  g_Batch.minimumSize = 16384;
  CRecordingRenderDevice* device = new CRecordingRenderDevice();
  EXPECT_TRUE(GR_D3D_Init(device, 640, 480, 0));
  device->ClearLog();
  return device;
}

inline void RecordingGraphics_Stop(CRecordingRenderDevice* device) {
  GR_D3D_Shutdown();
  GR_PageEntry_ClearHandles();
  EXPECT_EQ(device->LiveObjects(), 0) << "device objects left";
  delete device;
  // The device's sizes would otherwise map a later game's pointer: the
  // letterbox reads the display's, the back buffer the view's.
  GR_D3D_ResetModuleState();
  GR_View_ResetModuleState();
}

// Real arguments as script values.
inline std::vector<ScriptValue> RealArgs(std::initializer_list<double> reals) {
  std::vector<ScriptValue> args;
  for (double d : reals) {
    ScriptValue v;
    Value_SetReal(&v, d);
    args.push_back(v);
  }
  return args;
}

// Calls the built-in registered under `name` into a result the test keeps:
// freed and set to -12345 first, so that a result the call leaves shows.
inline void CallIntoKeptResult(ScriptValue* result, const char* name, std::vector<ScriptValue>& args,
                               CInstance* self = nullptr, CInstance* other = nullptr) {
  int32_t id = -1;
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  BuiltinRoutine r = id >= 0 ? Function_GetRoutine(id) : nullptr;
  EXPECT_NE(r, nullptr) << name;
  Value_Free(result);
  Value_SetReal(result, -12345);
  if (r) r(result, self, other, int32_t(args.size()), args.data());
}

class GraphicsTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    device_ = RecordingGraphics_Start();
    ASSERT_FALSE(HasFailure());
  }
  void TearDown() override {
    RecordingGraphics_Stop(device_);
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
  // The textured vertices of every draw recorded so far, the batch flushed first.
  std::vector<SVertexTextured> Drawn() {
    GraphicsFlush();
    std::vector<SVertexTextured> all;
    for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
      auto v = Vertices<SVertexTextured>(*c);
      all.insert(all.end(), v.begin(), v.end());
    }
    return all;
  }
  CRecordingRenderDevice* device_ = nullptr;
};
