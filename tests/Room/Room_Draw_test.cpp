#include "Files/Room/Room_Draw.h"

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"
#include "Graphics/GraphicsTestSupport.h"

namespace {

class RoomDrawTest : public GraphicsTest {
 protected:
  static void SetUpTestSuite() { CInstance_Hash_Init(); }
  void SetUp() override {
    GraphicsTest::SetUp();
    Sprite_Init();
    Object_InitTable();
    Background_Init();
    room_ = new CRoom();
    room_->colour = 0x102030;
    room_->showColour = true;
    Run_CurrentRoom = room_;
  }
  void TearDown() override {
    Run_CurrentRoom = nullptr;
    delete room_;
    Instance_FreeAll();
    Object_FreeAll();
    Sprite_Free();
    Background_Free();
    if (GR_Surface_Exists(g_AppSurface.surfaceId)) GR_Surface_Free(g_AppSurface.surfaceId, true);
    AppSurface_ResetSettings();
    Run_FreeQueues();
    VariableList_FreePool();
    GraphicsTest::TearDown();
  }
  // An object at `depth` whose sprite is one 4 x 4 frame with its own texture.
  int32_t ObjectAtDepth(float depth) {
    int32_t s = Sprite_CreateEmpty();
    Sprite_Get(s)->AddFrameBitmap(CBitmap32::CreateFilled(4, 4, 0xFFFFFFFFu));
    Sprite_Get(s)->ComputeBoundingBox();
    Sprite_Get(s)->InitTexture();
    Sprite_Get(s)->InitLocalTPE();
    int32_t o = Object_Add();
    Object_Get(o)->spriteIndex = s;
    Object_Get(o)->depth = int32_t(depth);
    return o;
  }
  // The first x of every draw call, in order.
  std::vector<float> DrawXs() {
    std::vector<float> xs;
    for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
      auto v = Vertices<SVertexTextured>(*c);
      for (size_t i = 0; i < v.size(); i += 6) xs.push_back(v[i].x);
    }
    return xs;
  }
  CRoom* room_ = nullptr;
};

TEST_F(RoomDrawTest, InstancesAndTilesDrawFromTheBackByDepth) {
  room_->CreateInstance(70, 0, ObjectAtDepth(-5));
  room_->CreateInstance(10, 0, ObjectAtDepth(10));
  room_->CreateInstance(30, 0, ObjectAtDepth(3));
  CInstance* hidden = room_->CreateInstance(90, 0, ObjectAtDepth(4));
  hidden->visible = false;
  int32_t b = Background_NewEntry();
  Background_Get(b)->SetBitmap(CBitmap32::CreateFilled(8, 8, 0xFFFFFFFFu));
  STile t{};
  t.x = 50;
  t.index = b;
  t.width = t.height = 8;
  t.xscale = t.yscale = 1;
  t.depth = 3;  // same depth as an instance: the instance goes first
  t.blend = 0xFFFFFF;
  t.alpha = 1;
  t.visible = true;
  room_->AddTile(t);
  STile off = t;
  off.x = 5000;  // outside the visible rectangle
  room_->AddTile(off);
  room_->SortTiles();
  g_View.visibleLeft = g_View.visibleTop = 0;
  g_View.visibleRight = 639;
  g_View.visibleBottom = 479;
  device_->ClearLog();
  DrawTheRoom({0, 0, 639, 479});
  EXPECT_EQ(DrawXs(), (std::vector<float>{10, 30, 50, 70}));
  const HostRecordedCall* clear = device_->Last(HREC_CLEAR);
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(device_->Count(HREC_CLEAR), 1);
}

TEST_F(RoomDrawTest, ScaledInstancesUseTheExtendedDrawAndTheFrameDrawsIntoTheApplicationSurface) {
  CInstance* a = room_->CreateInstance(100, 100, ObjectAtDepth(0));
  a->SetImageXScale(2);
  room_->width = 320;
  room_->height = 240;
  device_->ClearLog();
  DrawRoom();
  ASSERT_TRUE(GR_Surface_Exists(g_AppSurface.surfaceId));
  EXPECT_EQ(GR_Surface_StackWords(), 0);
  std::vector<float> xs = DrawXs();
  ASSERT_EQ(xs.size(), 2u);  // the instance, then the application surface into the window
  EXPECT_FLOAT_EQ(xs[0], 100);
  auto first = Vertices<SVertexTextured>(*Calls(HREC_DRAW)[0]);
  EXPECT_FLOAT_EQ(first[2].x, 108);  // 4 pixels at x scale 2
  EXPECT_FLOAT_EQ(xs[1], 0);
}

}  // namespace
