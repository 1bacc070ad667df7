/*
 * Checks how a room's frame is drawn by reading back the calls that a recording graphics device
 * received. Typically a test arranges the fixture's room and the graphics globals, clears the
 * device log, draws the room alone with DrawTheRoom() or a whole frame with DrawRoom(), and then
 * looks at the order, position and number of the calls. Other tests read back the matrices or the
 * window size asked for. Most expected numbers follow from fitting a surface or GUI layer into a
 * 640 x 480 window. Much of the state is global, so the fixture resets it after each test.
 */
#include "Files/Room/Room_Draw.h"

#include <functional>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Graphics_3D.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_GUI.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Window/Window_Main.h"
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
    // The drawing finds the room through Run_CurrentRoom; the fixture owns it and deletes it in
    // TearDown.
    room_ = new CRoom();
    room_->colour = 0x102030;
    room_->showColour = true;
    Run_CurrentRoom = room_;
  }
  void TearDown() override {
    // The global pointer is cleared before the room it points to is deleted. Surfaces and the
    // other graphics objects go while the device is still there, so the base class comes last. The
    // application surface is checked first because several tests free it themselves.
    Run_CurrentRoom = nullptr;
    delete room_;
    Instance_FreeAll();
    Object_FreeAll();
    Sprite_Free();
    Background_Free();
    if (GR_Surface_Exists(g_AppSurface.surfaceId)) GR_Surface_Free(g_AppSurface.surfaceId, true);
    AppSurface_ResetSettings();
    Window_SetAppSurfaceInUse(false);
    GUI_ResetSettings();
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
    // The table keeps whole depths, so a fraction is dropped: 3.5 becomes 3.
    Object_Get(o)->depth = int32_t(depth);
    return o;
  }
  // The first x of every draw call, in order.
  std::vector<float> DrawXs() {
    std::vector<float> xs;
    for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
      auto v = Vertices<SVertexTextured>(*c);
      // Six vertices make one rectangle, so this takes one x per rectangle. Two sprites merged
      // into one draw call still give two entries.
      for (size_t i = 0; i < v.size(); i += 6) xs.push_back(v[i].x);
    }
    return xs;
  }
  // The rectangle {left, top, right, bottom} the last draw covers.
  std::vector<float> LastDrawBounds() {
    std::vector<const HostRecordedCall*> draws = Calls(HREC_DRAW);
    if (draws.empty()) return {};
    auto v = Vertices<SVertexTextured>(*draws.back());
    // Starts inside out, so the first vertex sets all four sides. With no draw at all the result
    // is empty and matches no expected rectangle.
    std::vector<float> r = {1e9f, 1e9f, -1e9f, -1e9f};
    for (const SVertexTextured& p : v) {
      r[0] = std::min(r[0], p.x), r[1] = std::min(r[1], p.y);
      r[2] = std::max(r[2], p.x), r[3] = std::max(r[3], p.y);
    }
    return r;
  }
  // Overwrites the surface id, so a caller that already has an application surface frees it first.
  // TearDown frees the last one.
  void MakeAppSurface(int32_t w, int32_t h) {
    g_AppSurface.width = w;
    g_AppSurface.height = h;
    g_AppSurface.surfaceId = GR_Surface_Create(w, h, -1);
    Window_SetAppSurfaceInUse(true);
  }
  // A frame, then the whole-window view it drew Post-Draw with (the GUI layer's replaced it since).
  void WholeWindowViewOfAFrame() {
    // The frame also leaves an application surface behind, which the callers draw or replace.
    DrawRoom();
    GR_SetViewport(0, 0, 640, 480);
    GR_SetView(0, 0, 640, 480, 0);
  }
  // The sixteen values are row by row with the translation in the last row, so x and y offsets are
  // at 12 and 13.
  std::vector<float> Matrix(int32_t which) {
    float m[16];
    GR_D3D_GetMatrix(which, m);
    return std::vector<float>(m, m + 16);
  }
  CRoom* room_ = nullptr;
};

// Greater depths are drawn first. The x positions are chosen so that the right order reads 10, 30,
// 50, 70; the hidden instance would add 90 and the tile outside the view 5000.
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
  // DrawTheRoom() is called without the frame around it, so the test supplies the visible
  // rectangle that tiles are checked against.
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
  // Each surface target set during the frame has been taken off again.
  EXPECT_EQ(GR_Surface_StackWords(), 0);
  // The instance is drawn; the application surface, the window's size, is copied into it.
  EXPECT_EQ(DrawXs(), std::vector<float>{100});
  auto first = Vertices<SVertexTextured>(*Calls(HREC_DRAW)[0]);
  EXPECT_FLOAT_EQ(first[2].x, 108);  // 4 pixels at x scale 2
  EXPECT_EQ(device_->Count(HREC_STRETCHRECT), 1);
}

TEST_F(RoomDrawTest, ApplicationSurfaceKeepsItsAspectInsideTheWindow) {
  // The scale is the smaller of the two window ratios. For 320 x 320 that is min(640 / 320, 480 /
  // 320) = 1.5, giving 480 x 480 with (640 - 480) / 2 = 80 left on each side. For 640 x 240 it is
  // 1, with (480 - 240) / 2 = 120 above and below.
  struct Case {
    int32_t w, h;
    bool keep;
    std::vector<float> bounds;  // of the draw, or {left, top} of a copy texel for pixel
  } cases[] = {
      {320, 320, true, {80, 0, 560, 480}},    // square in 4:3: pillarboxed, centred
      {640, 240, true, {0, 120}},             // wide: letterboxed, 1:1
      {320, 240, true, {0, 0, 640, 480}},     // same shape: fills
      {320, 320, false, {0, 0, 640, 480}},    // stretched
  };
  room_->width = 640;
  room_->height = 480;
  for (const Case& c : cases) {
    WholeWindowViewOfAFrame();
    // Frees the surface that the frame just made; MakeAppSurface would otherwise lose its id.
    GR_Surface_Free(g_AppSurface.surfaceId, true);
    MakeAppSurface(c.w, c.h);
    device_->ClearLog();
    Room_DrawApplicationSurface(g_AppSurface.surfaceId, 0, 0, 640, 480, c.keep, true);
    // Only the case at scale 1 is expected as a copy, which gives two numbers. The stretched cases
    // are draws and give four, so the comparison also tells which way was taken.
    const HostRecordedCall* copy = device_->Last(HREC_STRETCHRECT);
    std::vector<float> got = copy ? std::vector<float>{float(copy->a[3]), float(copy->a[4])} : LastDrawBounds();
    EXPECT_EQ(got, c.bounds) << c.w << "x" << c.h << " keep " << c.keep;
    GR_Surface_Free(g_AppSurface.surfaceId, true);
  }
}

// A copy skips the drawing states: anything left that would change the drawn
// texels (masks, transforms, a bound surface) keeps the draw.
TEST_F(RoomDrawTest, ApplicationSurfaceIsCopiedOnlyWhileTheDrawWouldGiveItsTexels) {
  room_->width = 640;
  room_->height = 480;
  // Each change is made after the frame and undone after the check. The moved view needs no undo,
  // because the next turn sets the view again; the colour mask, world matrix and target are not
  // set there and would leak into the next case.
  struct Case {
    const char* name;
    std::function<void()> change, undo;
    bool copied;
  } cases[] = {
      {"untouched", [] {}, [] {}, true},
      {"alpha not written", [] { GR_SetColourWriteEnable(true, true, true, false); },
       [] { GR_SetColourWriteEnable(true, true, true, true); }, false},
      {"world moved",
       [] {
         SMatrix m;
         Matrix_Identity(&m);
         // Row 3, column 0 is the x translation: everything drawn would move by 5.
         m.m[3][0] = 5;
         GR_D3D_SetMatrix(MATRIX_WORLD, &m.m[0][0]);
       },
       [] {
         SMatrix m;
         Matrix_Identity(&m);
         GR_D3D_SetMatrix(MATRIX_WORLD, &m.m[0][0]);
       },
       false},
      {"view moved", [] { GR_SetView(10, 0, 640, 480, 0); }, [] {}, false},
      {"surface target", [] { GR_Surface_SetTarget(0, GR_Surface_Create(8, 8, -1)); },
       [] { GR_Surface_ResetTarget(); }, false},
  };
  for (const Case& c : cases) {
    WholeWindowViewOfAFrame();
    c.change();
    device_->ClearLog();
    Room_DrawApplicationSurface(g_AppSurface.surfaceId, 0, 0, 640, 480, true, true);
    // Exactly one of the two is expected: a copy without a draw, or a draw without a copy.
    EXPECT_EQ(device_->Count(HREC_STRETCHRECT), c.copied ? 1 : 0) << c.name;
    EXPECT_EQ(device_->Count(HREC_DRAW), c.copied ? 0 : 1) << c.name;
    c.undo();
  }
}

TEST_F(RoomDrawTest, ApplicationSurfaceDrawsWithStatesOffAndRestoresThem) {
  // A square surface has to be stretched to fit the window, so it is drawn and not copied, and the
  // render states come into play.
  MakeAppSurface(320, 320);
  g_RenderStateCache.SetRenderState(RS_ALPHABLENDENABLE, 1);
  g_RenderStateCache.SetRenderState(RS_CULLMODE, 2);
  Room_DrawApplicationSurface(g_AppSurface.surfaceId, 0, 0, 640, 480, true, true);
  EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_ALPHABLENDENABLE), 1);
  EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_CULLMODE), 2);
  // Without a texture behind the application surface nothing is drawn.
  GR_Surface_Free(g_AppSurface.surfaceId, true);
  device_->ClearLog();
  Room_DrawApplicationSurface(g_AppSurface.surfaceId, 0, 0, 640, 480, true, true);
  EXPECT_EQ(device_->Count(HREC_DRAW), 0);
}

TEST_F(RoomDrawTest, FrameLetterboxesTheApplicationSurfaceWhenKeepingAspect) {
  room_->width = room_->height = 100;
  g_Graphics.keepAspect = true;
  // Only the size is set; DrawRoom() makes the surface from it. At 240 x 240 the scale is 2, which
  // again gives 480 x 480 starting at x 80.
  g_AppSurface.width = g_AppSurface.height = 240;
  device_->ClearLog();
  DrawRoom();
  EXPECT_EQ(LastDrawBounds(), (std::vector<float>{80, 0, 560, 480}));
}

TEST_F(RoomDrawTest, GuiProjectionScalesTheGuiSizeIntoTheDrawnArea) {
  // The view puts the origin at the window's centre, so a layer starting at window x has tx = x -
  // 320. Pillarboxed: the area starts at 80 and is 480 wide, so the scale is 480 / 320 = 1.5 and
  // tx = -240. The visible rectangle is the window in GUI units, rounded outwards: -80 / 1.5 gives
  // -54 and 560 / 1.5 gives 374. Maximised with offset 10 and scale 2: tx = -310, left = -10 / 2 =
  // -5, right = 630 / 2 = 315.
  struct Case {
    const char* name;
    int32_t surfaceW, surfaceH;  // 0: no application surface in use
    GUILayerSettings gui;
    float sx, sy, tx, ty;
    SVisibleRect rect;
  } cases[] = {
      {"unset", 0, 0, {-1, -1, -1, -1, 1, 1, false}, 1, 1, -320, -240, {0, 0, 640, 480}},
      {"half size", 0, 0, {320, 240, GUI_NO_OFFSET, GUI_NO_OFFSET, 1, 1, false}, 2, 2, -320, -240, {0, 0, 320, 240}},
      {"pillarboxed", 320, 320, {320, 320, GUI_NO_OFFSET, GUI_NO_OFFSET, 1, 1, false}, 1.5f, 1.5f, -240, -240,
       {-54, 0, 374, 320}},
      {"maximised", 0, 0, {-1, -1, 10, GUI_NO_OFFSET, 2, 3, true}, 2, 3, -310, -240, {-5, 0, 315, 160}},
      // A zero scale has no inverse: the layer stays unscaled.
      {"zero scale", 0, 0, {-1, -1, GUI_NO_OFFSET, GUI_NO_OFFSET, 0, 0, true}, 1, 1, -320, -240, {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    g_Graphics.keepAspect = true;
    if (c.surfaceW) MakeAppSurface(c.surfaceW, c.surfaceH);
    g_GUILayer = c.gui;
    GUI_SetProjection();
    std::vector<float> view = Matrix(MATRIX_VIEW), projection = Matrix(MATRIX_PROJECTION);
    EXPECT_FLOAT_EQ(view[0], c.sx) << c.name;
    EXPECT_FLOAT_EQ(view[5], c.sy) << c.name;
    EXPECT_FLOAT_EQ(view[12], c.tx) << c.name;
    EXPECT_FLOAT_EQ(view[13], c.ty) << c.name;
    EXPECT_FLOAT_EQ(view[14], 1) << c.name;
    // The window's 640 pixels cover the two units of clip space from -1 to 1.
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 640) << c.name;
    EXPECT_FLOAT_EQ(projection[5], -2.0f / 480) << c.name;  // y grows downwards
    SVisibleRect r = GUI_GetVisibleRect();
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int32_t>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
        << c.name;
    // Leaves no surface in use, since the cases with size 0 expect the layer to follow the whole
    // window.
    if (c.surfaceW) {
      GR_Surface_Free(g_AppSurface.surfaceId, true);
      Window_SetAppSurfaceInUse(false);
    }
  }
}

TEST_F(RoomDrawTest, WindowPositionsMapBackToGuiCoordinates) {
  g_Graphics.keepAspect = true;
  MakeAppSurface(320, 320);  // drawn at x 80..560
  g_GUILayer = GUILayerSettings{320, 320, GUI_NO_OFFSET, GUI_NO_OFFSET, 1, 1, false};
  int32_t gx = 0, gy = 0;
  // The inverse of the pillarboxed projection: (x - 80) / 1.5 and y / 1.5, so the window's centre
  // 320, 240 becomes 160, 160. No projection is set beforehand; the settings and the surface are
  // enough.
  GUI_WindowToGui(80, 0, &gx, &gy);
  EXPECT_EQ(gx, 0);
  EXPECT_EQ(gy, 0);
  GUI_WindowToGui(560, 480, &gx, &gy);
  EXPECT_EQ(gx, 320);
  EXPECT_EQ(gy, 320);
  GUI_WindowToGui(320, 240, &gx, &gy);
  EXPECT_EQ(gx, 160);
  EXPECT_EQ(gy, 160);
}

TEST_F(RoomDrawTest, GuiEventsDrawThroughTheGuiTransform) {
  room_->width = room_->height = 100;
  g_GUILayer = GUILayerSettings{320, 240, GUI_NO_OFFSET, GUI_NO_OFFSET, 1, 1, false};
  DrawRoom();
  // The GUI transform is still in the view matrix when the frame ends: scale 640 / 320 = 2,
  // shifted by half the window. The drawing flag, however, is down again.
  std::vector<float> view = Matrix(MATRIX_VIEW);
  EXPECT_FLOAT_EQ(view[0], 2);
  EXPECT_FLOAT_EQ(view[12], -320);
  EXPECT_FALSE(g_GUIDrawing);
}

TEST_F(RoomDrawTest, WindowIsSizedToTheRoomOrItsViewPorts) {
  room_->width = 320;
  room_->height = 200;
  int32_t drawW = 0, drawH = 0;
  GR_D3D_GetScreenSize(&drawW, &drawH);
  // The window is asked for the size (the next frame resizes it, with no
  // reset that would free surfaces); the drawing keeps covering the window
  // it has until then.
  Run_DeviceResetPending = false;
  Room_SetWindowSize();
  int32_t w = g_Graphics.pendingWidth, h = g_Graphics.pendingHeight;
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_TRUE(g_Graphics.resizePending);
  EXPECT_FALSE(Run_DeviceResetPending);
  int32_t nowW = 0, nowH = 0;
  GR_D3D_GetScreenSize(&nowW, &nowH);
  EXPECT_EQ(nowW, drawW);
  EXPECT_EQ(nowH, drawH);
  room_->viewsEnabled = true;
  room_->views[0].visible = true;
  room_->views[0].xport = 0, room_->views[0].yport = 0, room_->views[0].wport = 300, room_->views[0].hport = 200;
  room_->views[3].visible = true;
  // Together the two visible ports reach x = 300 + 200 = 500 and y = 100 + 150 = 250, which is the
  // size expected. Counting the hidden port below would give a width of 1800.
  room_->views[3].xport = 300, room_->views[3].yport = 100, room_->views[3].wport = 200, room_->views[3].hport = 150;
  room_->views[5].xport = 900;  // not visible: ignored
  room_->views[5].wport = 900;
  Room_SetWindowSize();
  w = g_Graphics.pendingWidth, h = g_Graphics.pendingHeight;
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 250);
  GR_SetDesktopSize(400, 220, 32);  // capped at the screen
  Room_SetWindowSize();
  w = g_Graphics.pendingWidth, h = g_Graphics.pendingHeight;
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 220);
  room_->views[0].visible = room_->views[3].visible = false;  // no visible port: the smallest size
  Room_SetWindowSize();
  w = g_Graphics.pendingWidth, h = g_Graphics.pendingHeight;
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
}

TEST_F(RoomDrawTest, DeviceResetDropsSurfacesAndTheNextFrameMakesTheApplicationSurfaceAgain) {
  room_->width = room_->height = 100;
  DrawRoom();
  int32_t first = g_AppSurface.surfaceId;
  ASSERT_TRUE(GR_Surface_Exists(first));
  // A second surface, unrelated to the application surface, shows that the reset drops both kinds.
  int32_t scripted = GR_Surface_Create(16, 16, -1);
  device_->ClearLog();
  ASSERT_TRUE(GR_D3D_Reset());
  EXPECT_EQ(device_->Count(HREC_RESET), 1);
  EXPECT_FALSE(GR_Surface_Exists(first));
  EXPECT_FALSE(GR_Surface_Exists(scripted));
  DrawRoom();
  EXPECT_TRUE(GR_Surface_Exists(g_AppSurface.surfaceId));
  EXPECT_GE(device_->Count(HREC_CREATETEXTURE), 1);
}

TEST_F(RoomDrawTest, RoomClearTakesTheColourOnceAndTheDepthIn3D) {
  struct Case {
    const char* name;
    bool showColour, mode3D;
    int32_t clears;
    uint32_t flags, argb;
  } cases[] = {
      // 0x302010 is red 0x10, green 0x20, blue 0x30 in the script's word.
      {"colour", true, false, 1, HCLEAR_TARGET | HCLEAR_ZBUFFER | HCLEAR_STENCIL, 0xFF102030u},
      {"colour in 3D", true, true, 1, HCLEAR_TARGET | HCLEAR_ZBUFFER | HCLEAR_STENCIL, 0xFF102030u},
      {"no colour in 3D", false, true, 1, HCLEAR_ZBUFFER | HCLEAR_STENCIL, 0},
      {"no colour", false, false, 0, 0, 0},
  };
  // Replaces the fixture's colour. Red is the low byte here but the third byte of the device's
  // ARGB word, so 0x302010 must arrive as 0xFF102030.
  room_->colour = 0x302010;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    room_->showColour = c.showColour;
    GR_3D_SetMode(c.mode3D);
    device_->ClearLog();
    DrawTheRoom({0, 0, 639, 479});
    GR_3D_SetMode(false);
    ASSERT_EQ(device_->Count(HREC_CLEAR), c.clears);
    // With no clear expected there is no recorded call to look at.
    if (c.clears == 0) continue;
    const HostRecordedCall* clear = device_->Last(HREC_CLEAR);
    EXPECT_EQ(uint32_t(clear->a[0]), c.flags);
    if (c.flags & HCLEAR_TARGET) {
      EXPECT_EQ(uint32_t(clear->a[1]), c.argb);
    }
  }
}

TEST_F(RoomDrawTest, In3DModeEachItemDrawsAtItsOwnDepthCappedBehind) {
  // 20000 lies beyond the cap and must come out at z 11000, while -40 is kept. The farther one is
  // still drawn first.
  room_->CreateInstance(10, 0, ObjectAtDepth(20000));
  room_->CreateInstance(30, 0, ObjectAtDepth(-40));
  g_View.visibleLeft = g_View.visibleTop = 0;
  g_View.visibleRight = 639;
  g_View.visibleBottom = 479;
  // The room is drawn twice, the second time with a tile in it, because instances alone and
  // instances merged with tiles are separate cases that must give the same depths.
  for (bool tiles : {false, true}) {
    SCOPED_TRACE(tiles ? "with tiles" : "instances only");
    if (tiles) {
      STile t{};
      t.x = 5000;  // not drawn: only chooses the merge with tiles
      t.width = t.height = 1;
      t.xscale = t.yscale = 1;
      t.visible = true;
      room_->AddTile(t);
    }
    GR_3D_SetMode(true);
    device_->ClearLog();
    DrawTheRoom({0, 0, 639, 479});
    GR_3D_SetMode(false);
    std::vector<float> zs;
    for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
      auto v = Vertices<SVertexTextured>(*c);
      for (size_t i = 0; i < v.size(); i += 6) zs.push_back(v[i].z);
    }
    EXPECT_EQ(zs, (std::vector<float>{11000, -40}));
  }
}

TEST_F(RoomDrawTest, ApplicationSurfaceEnableSwitchesTheFrameAndKeepsTheSizeItHad) {
  room_->width = room_->height = 100;
  g_AppSurface.width = 320;
  g_AppSurface.height = 200;
  DrawRoom();
  ASSERT_TRUE(GR_Surface_Exists(g_AppSurface.surfaceId));
  // As application_surface_enable(false) leaves it.
  g_AppSurface.rememberedWidth = g_AppSurface.width;
  g_AppSurface.rememberedHeight = g_AppSurface.height;
  g_AppSurface.enabled = false;
  DrawRoom();
  EXPECT_FALSE(GR_Surface_Exists(g_AppSurface.surfaceId));
  int32_t bw = 0, bh = 0;
  GR_D3D_GetScreenSize(&bw, &bh);
  EXPECT_EQ(g_AppSurface.width, bw);  // the back buffer's size while off
  g_AppSurface.enabled = true;
  DrawRoom();
  ASSERT_TRUE(GR_Surface_Exists(g_AppSurface.surfaceId));
  // The surface comes back at 320 x 200 from the remembered size and not at the size of the back
  // buffer.
  EXPECT_EQ(GR_Surface_GetWidth(g_AppSurface.surfaceId), 320);
  EXPECT_EQ(GR_Surface_GetHeight(g_AppSurface.surfaceId), 200);
  device_->ClearLog();
  DrawRoom();
  // The room has no instances or tiles, so any draw counted here is the surface itself. At 320 x
  // 200 it is stretched and therefore drawn, not copied.
  EXPECT_EQ(device_->Count(HREC_DRAW), 1);  // the surface into the window
  g_AppSurface.drawEnabled = false;         // application_surface_draw_enable(false): the game draws it
  device_->ClearLog();
  DrawRoom();
  EXPECT_EQ(device_->Count(HREC_DRAW), 0);
}

}  // namespace
