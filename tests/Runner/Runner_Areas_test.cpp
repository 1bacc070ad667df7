// The built-in areas register in their fixed order: the 3D area between the
// interaction and particle areas, the vertex-buffer area right after the
// buffer built-ins, then shaders and vertex formats after networking.
#include "Code/Code_Services.h"
#include "Code/Code_Function.h"
#include "IAP/IAP_Main.h"
#include "IO/IO_Gamepad.h"
#include "IO/IO_Main.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Services.h"
#include "Window/Window_Main.h"
#include "Runner/Runner_Connect.h"
#include "Run/Run_Highscore.h"
#include "Run/Run_Shell.h"
#include "Runner/Runner_Main.h"
#include "support/LeakCheck.h"

namespace {

class RunnerAreasTest : public LeakCheckedTest {
 protected:
  // The first registration makes tables that live for the process; make them before the leak check starts.
  static void SetUpTestSuite() {
    savedCode_ = Code_Services();
    Runner_ConnectModules();
    InitLCLFunctions();
    Function_FreeTable();
    Score_Free();
  }
  // What the suite made for the process goes with it: the pads and the
  // purchase state the areas make (a game's run frees them), and the error
  // services whose quit a later suite's error would post.
  static void TearDownTestSuite() {
    Gamepad_Free();
    IAP_Free();
    Code_Services() = savedCode_;
  }
  void TearDown() override {
    Function_FreeTable();
    Score_Free();
    Platform_Shutdown();
    LeakCheckedTest::TearDown();
  }
  static inline SCodeServices savedCode_;
  static int32_t Id(const char* name) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    return id;
  }
};

TEST_F(RunnerAreasTest, RenderingAreasTakeTheirPlacesInTheRegistrationOrder) {
  InitLCLFunctions();
  // 3D: after the last interaction built-in, before the first particle one; models close it.
  EXPECT_LT(Id("d3d_start"), Id("d3d_model_floor"));
  EXPECT_LT(Id("draw_texture_flush"), Id("d3d_primitive_begin"));
  EXPECT_LT(Id("d3d_model_floor"), Id("part_type_create"));
  EXPECT_LT(Id("buffer_copy_from_vertex_buffer"), Id("vertex_create_buffer"));
  EXPECT_EQ(Id("vertex_create_buffer") + 20, Id("vertex_create_buffer_from_buffer_ext"));
  EXPECT_LT(Id("vertex_create_buffer_from_buffer_ext"), Id("shader_set"));
  EXPECT_EQ(Id("shader_set") + 14, Id("texture_get_texel_height"));
  EXPECT_EQ(Id("texture_get_texel_height") + 1, Id("vertex_format_begin"));
  EXPECT_EQ(Id("vertex_format_begin") + 7, Id("vertex_format_end"));
  for (const char* name : {"buffer_get_surface", "buffer_create_from_vertex_buffer", "buffer_create_from_vertex_buffer_ext",
                           "buffer_copy_from_vertex_buffer", "d3d_model_draw", "vertex_submit", "shader_reset"})
    EXPECT_NE(Function_GetRoutine(Id(name)), nullptr) << name;
}

TEST_F(RunnerAreasTest, EveryEntryOfEveryAreaHasItsRoutine) {
  InitLCLFunctions();
  ASSERT_GT(g_BuiltinFunctionCount, 1000);
  for (int32_t id = 0; id < g_BuiltinFunctionCount; ++id)
    EXPECT_NE(Function_GetRoutine(id), nullptr) << Function_GetName(id);
  // The motion routines of the game area are bound where the table is written.
  EXPECT_EQ(Function_GetRoutine(Id("move_bounce")), Function_GetRoutine(Id("move_bounce_solid")));
  EXPECT_LT(Id("move_random"), Id("instance_find"));
}

TEST_F(RunnerAreasTest, FrameHooksReachTheirModules) {
  const SRunServices& s = Run_Services();
  EXPECT_NE(s.DeviceReset, nullptr);
  EXPECT_EQ(s.DrawVirtualButtons, &IO_DrawVirtualButtons);
  EXPECT_EQ(s.WindowSetCursor, &Window_SetCursor);
  EXPECT_EQ(s.RoomSetWindowSize, &Room_SetWindowSize);
}

}  // namespace
