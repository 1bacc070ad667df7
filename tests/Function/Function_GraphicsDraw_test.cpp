// The sprite, background, surface, text and tile built-ins through their
// registered routines, drawn on the recording device.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "../Graphics/GraphicsTestSupport.h"
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Particle/Particle_Step.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"
#include "Files/Window/Window_Main.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Graphics.h"

namespace {

// Drives the built-in drawing routines the way a script would: a test calls one by name with
// script values, then checks the returned value, the last error message and the vertices logged by
// the recording device. Each test gets fresh sprite, background, font and object tables and a 320
// x 240 room that is made current. Drawing is batched, so a flush has to come before the log is
// read. The result of a call lives in one shared member, and the next call overwrites it. Later
// tests also run the room's depth-ordered passes and a whole frame.
class GraphicDrawTest : public GraphicsTest {
 protected:
  // Runs once for the suite, before the first SetUp, so the tests share one instance hash instead
  // of building it again each time.
  static void SetUpTestSuite() { CInstance_Hash_Init(); }
  void SetUp() override {
    GraphicsTest::SetUp();
    // Several tests cause errors on purpose and read the text back through Message(), so
    // displaying them is switched off.
    Error_SetDisplay(false);
    InitGraphicFunctions();
    Sprite_Init();
    Background_Init();
    Font_Init();
    Object_InitTable();
    // The room has to be current before a test runs, because the tile routines take no room
    // argument and work on the current one. The fixture owns it and deletes it in TearDown.
    room_ = new CRoom();
    room_->width = 320;
    room_->height = 240;
    Run_CurrentRoom = room_;
    // The edges are inclusive, so this view is 640 x 480, twice the room in each direction. The
    // difference lets the tiled background test tell filling the room from filling the view.
    g_View.visibleLeft = g_View.visibleTop = 0;
    g_View.visibleRight = 639;
    g_View.visibleBottom = 479;
  }
  void TearDown() override {
    // The last result may still hold an array or a string, so it is released before the tables go.
    Value_Free(&result_);
    // The global pointer is cleared before the room is deleted, so none of the cleanup below can
    // reach a dead room through it.
    Run_CurrentRoom = nullptr;
    delete room_;
    Instance_FreeAll();
    Object_FreeAll();
    GR_Text_Shutdown();
    Font_Free();
    Sprite_Free();
    Background_Free();
    GR_Surface_FreeAll();
    AppSurface_ResetSettings();
    Run_FreeQueues();
    VariableList_FreePool();
    Function_FreeTable();
    GraphicsTest::TearDown();
  }
  // Clears the last message first, so whatever Message() returns afterwards comes from this call.
  // The same instance is passed as self and as other. The arguments are freed here, so a caller
  // must not use them again, and the returned reference shows new contents after the next call.
  const ScriptValue& CallValues(const char* name, std::vector<ScriptValue>& args, CInstance* self = nullptr) {
    Error_SetLastMessage(nullptr);
    CallIntoKeptResult(&result_, name, args, self, self);
    for (ScriptValue& v : args) Value_Free(&v);
    return result_;
  }
  // Shorthand for routines that take numbers alone. Strings need a vector filled with
  // Value_SetString and passed to CallValues.
  const ScriptValue& Call(const char* name, std::initializer_list<double> reals, CInstance* self = nullptr) {
    std::vector<ScriptValue> args = RealArgs(reals);
    return CallValues(name, args, self);
  }
  // Reads the real field without looking at the kind, so it suits numeric results. Pointer and
  // array results are checked through Call instead.
  double Real(const char* name, std::initializer_list<double> reals) { return Call(name, reals).real; }
  // Having no message reads as an empty string, which lets a test compare with "" to prove that a
  // call reported nothing.
  std::string Message() const { return Error_GetLastMessage() ? Error_GetLastMessage() : ""; }
  // The last report carries this message.
  bool Said(const char* text) const { return Message().find(std::string("\n") + text + "\n") != std::string::npos; }
  // A sprite of `frames` 8 x 8 frames in the table, each with its own texture.
  int32_t MakeSprite(int32_t frames, int32_t xOrigin = 0, int32_t yOrigin = 0) {
    // The frames must be added before InitTexture, since FrameTexture() later looks up one texture
    // slot for each frame. The origin is set before the bounding box is computed.
    int32_t s = Sprite_CreateEmpty();
    CSprite* sp = Sprite_Get(s);
    for (int32_t f = 0; f < frames; ++f) sp->AddFrameBitmap(CBitmap32::CreateFilled(8, 8, 0xFFFFFFFFu));
    sp->xOrigin = xOrigin;
    sp->yOrigin = yOrigin;
    sp->ComputeBoundingBox();
    sp->InitTexture();
    sp->InitLocalTPE();
    return s;
  }
  // Follows the frame's slot number to the device texture, the form in which the device reports
  // what is bound.
  HostTexture* FrameTexture(int32_t sprite, int32_t frame) {
    return GR_Texture_Get(Sprite_Get(sprite)->textures[frame])->texture;
  }
  // Returns the vertices of the last draw call in the log. The log is not cleared, so if nothing
  // new was drawn an older call comes back, and if a batch was split its earlier lists are missed.
  // Tests that expect several lists walk Calls(HREC_DRAW) themselves.
  std::vector<SVertexTextured> Flush() {
    GraphicsFlush();
    const HostRecordedCall* d = device_->Last(HREC_DRAW);
    return d ? Vertices<SVertexTextured>(*d) : std::vector<SVertexTextured>();
  }
  CRoom* room_ = nullptr;
  ScriptValue result_ = {};
};

TEST_F(GraphicDrawTest, IdsStayInTheirFixedOrderAndEveryEntryHasARoutine) {
  // SetUp has already registered the routines. Emptying the table and registering again lets the
  // test count exactly what one InitGraphicFunctions call adds.
  Function_FreeTable();
  int32_t base = g_BuiltinFunctionCount;
  InitGraphicFunctions();
  ASSERT_EQ(g_BuiltinFunctionCount - base, 277);
  // Offsets are relative to the first id registered here. These samples pin names across the
  // range, so inserting or removing an entry shifts the later ones and fails the comparison.
  struct Fixed {
    const char* name;
    int32_t offset;
  } fixed[] = {{"draw_set_font", 0},       {"draw_text_ext_transformed_colour", 18}, {"sprite_get_texture", 157},
               {"font_get_uvs", 162},      {"draw_self", 173},                       {"draw_sprite_ext", 175},
               {"draw_background", 184},   {"draw_surface", 193},                    {"surface_create", 202},
               {"surface_copy_part", 218}, {"tile_get_x", 219},                      {"tile_get_ids_at_depth", 253},
               {"skeleton_animation_set", 254}};
  for (const Fixed& f : fixed) EXPECT_STREQ(Function_GetName(base + f.offset), f.name);
  for (int32_t i = 0; i < 277; ++i) EXPECT_NE(Function_GetRoutine(base + i), nullptr) << Function_GetName(base + i);
  // The two spellings are separate table entries with separate ids, but they must lead to the same
  // routine.
  int32_t a, b;
  ASSERT_TRUE(Function_Find("draw_text_ext_color", &a));
  ASSERT_TRUE(Function_Find("draw_text_ext_colour", &b));
  EXPECT_EQ(Function_GetRoutine(a), Function_GetRoutine(b));
  EXPECT_EQ(Function_GetArgCount(a), 10);
}

TEST_F(GraphicDrawTest, DrawSpriteExtWritesOneTurnedTintedQuadOfTheFrame) {
  int32_t s = MakeSprite(3, 4, 4);
  device_->ClearLog();
  // The 8 x 8 frame has its origin at (4, 4), so its top left corner is (-4, -4), or (-8, -8) at
  // scale 2. A turn of 90 degrees takes that to (-8, 8), which lands at (92, 108) around (100,
  // 100).
  Call("draw_sprite_ext", {double(s), 1.9, 100, 100, 2, 2, 90, 0x0000FF, 0.5});
  auto v = Flush();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(device_->BoundTexture(0), FrameTexture(s, 1));  // subimage rounded down
  EXPECT_NEAR(v[0].x, 92, 1e-3);
  EXPECT_NEAR(v[0].y, 108, 1e-3);
  // Script colours keep red in the low byte while the vertex keeps it above green and blue, so
  // 0x0000FF becomes FF0000. Alpha 0.5 * 255 = 127.5 is cut to 0x7F.
  EXPECT_EQ(v[0].colour, 0x7FFF0000u);
  // A negative subimage takes the calling instance's frame.
  int32_t o = Object_Add();
  CInstance* inst = room_->CreateInstance(0, 0, o);
  // With -1 as the subimage the frame comes from here, and 2.7 is rounded down to frame 2. The x
  // of 46 below is 50 minus the origin of 4.
  inst->image_index = 2.7f;
  Call("draw_sprite", {double(s), -1, 50, 50}, inst);
  v = Flush();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(device_->BoundTexture(0), FrameTexture(s, 2));
  EXPECT_FLOAT_EQ(v[0].x, 46);
  // draw_self draws the instance's own sprite with its settings.
  inst->sprite_index = s;
  // With the origin at 4, drawing at x = 200 puts the left edge at 196.
  inst->x = 200;
  inst->y = 100;
  inst->image_index = 0;
  Call("draw_self", {}, inst);
  v = Flush();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(device_->BoundTexture(0), FrameTexture(s, 0));
  EXPECT_FLOAT_EQ(v[0].x, 196);
}

TEST_F(GraphicDrawTest, SpriteMessagesAndUnsupportedKinds) {
  int32_t s = MakeSprite(1);
  device_->ClearLog();
  Call("draw_sprite", {99, 0, 0, 0});
  EXPECT_TRUE(Said("Trying to draw non-existing sprite.")) << Message();
  // No instance is passed here, so draw_self has no sprite to use and must report that rather than
  // fail.
  Call("draw_self", {});
  EXPECT_TRUE(Said("Trying to draw non-existing sprite.")) << Message();
  // Just the kind field is changed. The bitmap frame and its texture stay in place, so a refusal
  // can come from the kind alone, and the sprite works again once the kind is put back.
  Sprite_Get(s)->kind = SPRITE_KIND_SKELETON;
  Call("draw_sprite_part", {double(s), 0, 0, 0, 4, 4, 10, 10});
  EXPECT_TRUE(Said("draw_sprite_part: not supported for skeleton based sprites")) << Message();
  Sprite_Get(s)->kind = SPRITE_KIND_VECTOR;
  Call("draw_sprite_pos", {double(s), 0, 0, 0, 8, 0, 8, 8, 0, 8, 1});
  EXPECT_TRUE(Said("draw_sprite_pos: not supported for vector sprites")) << Message();
  EXPECT_EQ(Call("sprite_get_texture", {double(s), 0}).real, -1);
  EXPECT_TRUE(Said("sprite_get_texture: not supported for vector sprites")) << Message();
  GraphicsFlush();
  // Flushing first matters: a quad queued by one of the refused calls would otherwise still be
  // waiting and the count would be 0 regardless.
  EXPECT_EQ(device_->Count(HREC_DRAW), 0);
  Sprite_Get(s)->kind = SPRITE_KIND_BITMAP;
  const ScriptValue& t = Call("sprite_get_texture", {double(s), 0});
  EXPECT_EQ(t.Kind(), VALUE_PTR);
  // The pointer value carries the texture slot number cast to a pointer, not an address, so it
  // must not be dereferenced.
  EXPECT_EQ(reinterpret_cast<intptr_t>(t.ptr), Sprite_Get(s)->textures[0]);
}

TEST_F(GraphicDrawTest, BackgroundDrawsAndReportsItsTextureAndUVs) {
  int32_t b = Background_NewEntry();
  Background_Get(b)->SetBitmap(CBitmap32::CreateFilled(16, 8, 0xFFFFFFFFu));
  device_->ClearLog();
  Call("draw_background", {double(b), 30, 40});
  auto v = Flush();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(device_->BoundTexture(0), GR_Texture_Get(Background_Get(b)->textureSlot)->texture);
  EXPECT_FLOAT_EQ(v[0].x, 30);
  // Vertex 2 is the corner opposite vertex 0: 30 + 16 = 46 across and 40 + 8 = 48 down.
  EXPECT_FLOAT_EQ(v[2].x, 46);
  EXPECT_FLOAT_EQ(v[2].y, 48);
  // Tiled over the room (320 x 240): 20 x 30 tiles of 16 x 8.
  device_->ClearLog();
  Call("draw_background_tiled", {double(b), 0, 0});
  GraphicsFlush();
  // The tiles may be spread over more than one list, so the vertices are summed over the logged
  // draws. Filling the 640 x 480 view instead of the room would give 40 x 60 tiles, four times as
  // many.
  size_t vertices = 0;
  for (const HostRecordedCall* c : Calls(HREC_DRAW)) vertices += Vertices<SVertexTextured>(*c).size();
  EXPECT_EQ(vertices, 20u * 30u * 6u);  // six vertices a tile, in a few lists
  EXPECT_LE(Calls(HREC_DRAW).size(), 2u);
  // One background has been made in this test, so the id after it is unused.
  Call("draw_background", {double(b + 1), 0, 0});
  EXPECT_TRUE(Said("Trying to draw non-existing background.")) << Message();
  // A background drawn from its own slot spans the whole texture.
  const ScriptValue& uvs = Call("background_get_uvs", {double(b)});
  ASSERT_EQ(uvs.Kind(), VALUE_ARRAY);
  ScriptValue e;
  double expected[4] = {0, 0, 1, 1};
  for (int32_t i = 0; i < 4; ++i) {
    // uvs refers to the shared result, so the array has to be read before the next Call replaces
    // it.
    ASSERT_TRUE(Value_ArrayGet(&e, const_cast<ScriptValue*>(&uvs), i));
    EXPECT_EQ(e.real, expected[i]);
  }
  EXPECT_EQ(Call("background_get_texture", {double(b)}).Kind(), VALUE_PTR);
  Call("font_get_texture", {0});
  EXPECT_TRUE(Said("trying to get texture from non-existing font")) << Message();
}

TEST_F(GraphicDrawTest, SurfacesAreMadeDrawnReadAndCopiedWithinTheirBounds) {
  Call("surface_create", {0, 10});
  EXPECT_TRUE(Said("Invalid surface dimensions")) << Message();
  EXPECT_EQ(result_.real, -1);  // no surface: 0 is an id surfaces are given
  int32_t s = int32_t(Real("surface_create", {32, 16}));
  ASSERT_TRUE(GR_Surface_Exists(s));
  EXPECT_EQ(Real("surface_get_width", {double(s)}), 32);
  EXPECT_EQ(Call("surface_get_texture", {double(s)}).Kind(), VALUE_PTR);
  device_->ClearLog();
  Call("draw_surface", {double(s), 5, 6});
  auto v = Flush();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(device_->BoundTexture(0), GR_Texture_Get(GR_Surface_GetTexture(s))->texture);
  EXPECT_FLOAT_EQ(v[0].x, 5);
  // The surface is 32 wide and drawn at x = 5, so its right edge is at 37.
  EXPECT_FLOAT_EQ(v[2].x, 37);
  Call("draw_surface", {double(s + 50), 0, 0});
  EXPECT_TRUE(Said("Trying to use non-existing surface.")) << Message();
  // Resizing: limits first, then the surface; the application surface waits for the next frame.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Covers a width below the range, one above it, and NaN, for which ordinary range comparisons
  // are false and which can therefore slip past a check written as "too small or too large".
  for (double w : {0.0, 9000.0, nan}) {
    Call("surface_resize", {double(s), w, 10});
    EXPECT_TRUE(Said("Invalid surface dimensions")) << Message();
  }
  EXPECT_EQ(Real("surface_resize", {double(s), 64, 8}), 1);
  EXPECT_EQ(GR_Surface_GetWidth(s), 64);
  // Makes the same surface pass for the application surface. The routine still returns 1, but the
  // surface keeps its width of 64 and the new size of 20 is stored as pending.
  g_AppSurface.surfaceId = s;
  EXPECT_EQ(Real("surface_resize", {double(s), 20, 10}), 1);
  EXPECT_EQ(GR_Surface_Find(s)->width, 64);
  EXPECT_EQ(g_AppSurface.pendingResize, 1);
  EXPECT_EQ(g_AppSurface.pendingWidth, 20);
  // Undone at once, so the calls below treat the surface as an ordinary one again.
  g_AppSurface.surfaceId = APPSURFACE_NOT_MADE;
  // Reading outside gives 0; copies far outside change nothing and do not fail.
  EXPECT_EQ(Real("surface_getpixel", {double(s), -5, 2}), 0);
  // 1e12 does not fit a 32-bit integer, so the coordinate must be handled before or during
  // conversion and still count as outside.
  EXPECT_EQ(Real("surface_getpixel_ext", {double(s), 1e12, 2}), 0);
  int32_t d = int32_t(Real("surface_create", {16, 16}));
  // Position plus size overflows 32 bits here: 2147483647 + 2147483647 is 4294967294. Both
  // surfaces exist, so the call gets past the id checks and reaches the clipping.
  Call("surface_copy_part", {double(d), -2147483648.0, 2147483647.0, double(s), -2147483648.0, -2147483648.0,
                             2147483647.0, 2147483647.0});
  Call("surface_copy", {double(d), 1e300, -1e300, double(s)});
  Call("surface_copy", {double(d), 0, 0, double(s + 99)});
  EXPECT_TRUE(Said("Trying to use non-existing surface.")) << Message();
  // Setting and resetting the target come as a pair, and the reset is done before the surface is
  // freed so that it is not freed while being drawn to.
  EXPECT_EQ(Real("surface_set_target", {double(d)}), 1);
  EXPECT_EQ(Real("surface_reset_target", {}), 1);
  Call("surface_free", {double(d)});
  EXPECT_EQ(Real("surface_exists", {double(d)}), 0);
}

TEST_F(GraphicDrawTest, DrawTextLaysOutLinesInTheCurrentFont) {
  int32_t s = MakeSprite(2);
  // The sprite's frames are matched to the string in order, so frame 0 is A and frame 1 is B.
  // Other characters have no glyph in this font.
  int32_t f = Font_AddSpriteExt(s, "AB", false, 0);
  ASSERT_TRUE(Font_Exists(f));
  Call("draw_set_font", {double(f)});
  device_->ClearLog();
  std::vector<ScriptValue> args(3);
  Value_SetReal(&args[0], 10);
  Value_SetReal(&args[1], 20);
  // The # is a line break and draws nothing itself, so three characters give two quads.
  Value_SetString(&args[2], "A#B");
  CallValues("draw_text", args);
  GraphicsFlush();
  std::vector<SVertexTextured> all;
  for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
    auto v = Vertices<SVertexTextured>(*c);
    all.insert(all.end(), v.begin(), v.end());
  }
  ASSERT_EQ(all.size(), 12u);  // two glyphs on two lines
  // Vertex 6 starts the second glyph. It has the same left edge as the first and lies further
  // down, which shows a new line rather than a glyph placed beside it.
  EXPECT_FLOAT_EQ(all[0].x, all[6].x);
  EXPECT_GT(all[6].y, all[0].y);
  double line = Real("string_height", {0});  // a number measures as its text "0": one line
  std::vector<ScriptValue> two(1);
  Value_SetString(&two[0], "A#B");
  EXPECT_EQ(CallValues("string_height", two).real, 2 * line);
  std::vector<ScriptValue> ext(3);
  Value_SetString(&ext[0], "A#B#A");
  Value_SetReal(&ext[1], 20);
  Value_SetReal(&ext[2], -1);
  // Three lines with a separation of 20 have two gaps between line tops, 2 * 20 = 40, and the last
  // line adds its own height.
  EXPECT_EQ(CallValues("string_height_ext", ext).real, line + 40);
  // A real is drawn as its text form: 1.5 becomes "1.50", which this font lacks.
  ScriptValue half;
  Value_SetReal(&half, 10);
  char* text = GR_Text_ValueToString(&half);
  EXPECT_STREQ(text, "10");
  // The returned text belongs to the caller and has to be released with MEM_FREE.
  MEM_FREE(text);
  Value_SetReal(&half, 1.5);
  text = GR_Text_ValueToString(&half);
  EXPECT_STREQ(text, "1.50");
  MEM_FREE(text);
  // 5 is not a usable alignment, so the setting reads 0 afterwards, while the 2 given to the
  // vertical one is accepted.
  Call("draw_set_halign", {5});
  EXPECT_EQ(GR_Text_GetHAlign(), 0);
  Call("draw_set_valign", {2});
  EXPECT_EQ(GR_Text_GetVAlign(), 2);
}

TEST_F(GraphicDrawTest, TilesOfTheCurrentRoom) {
  int32_t b = Background_NewEntry();
  Background_Get(b)->SetBitmap(CBitmap32::CreateFilled(32, 32, 0xFFFFFFFFu));
  Call("tile_get_ids", {});
  EXPECT_EQ(result_.real, -12345);  // no tiles: the result is left alone
  // The id after the one background does not exist. The call returns -1 and, as the count shows,
  // leaves no half-made tile behind.
  EXPECT_EQ(Real("tile_add", {double(b + 1), 0, 0, 8, 8, 0, 0, 10}), -1);
  EXPECT_TRUE(Said("Background does not exist.")) << Message();
  EXPECT_EQ(Real("tile_get_count", {}), 0);
  // The arguments are background, left, top, width, height, x, y and depth. Two tiles share depth
  // 50 so that the layer routines have a group to work on.
  int32_t t1 = int32_t(Real("tile_add", {double(b), 0, 0, 8, 8, 10, 20, 100}));
  int32_t t2 = int32_t(Real("tile_add", {double(b), 8, 0, 8, 8, 50, 20, 50}));
  int32_t t3 = int32_t(Real("tile_add", {double(b), 16, 0, 8, 8, 90, 20, 50}));
  EXPECT_EQ(Real("tile_get_count", {}), 3);
  EXPECT_EQ(Real("tile_get_x", {double(t1)}), 10);
  EXPECT_EQ(Real("tile_get_left", {double(t2)}), 8);
  EXPECT_EQ(Real("tile_get_blend", {double(t2)}), 0xFFFFFF);
  EXPECT_EQ(Real("tile_get_alpha", {double(t2)}), 1);
  EXPECT_EQ(Real("tile_get_visible", {double(t2)}), 1);
  // A number counts as true from 0.5 upwards, so 0.49 hides the tile.
  Call("tile_set_visible", {double(t2), 0.49});
  EXPECT_EQ(Real("tile_get_visible", {double(t2)}), 0);
  // Region values are rounded to the nearest whole number, so 1.6 becomes 2. A sprite's subimage
  // is rounded down instead.
  Call("tile_set_region", {double(t2), 1.6, 2, 3, 4});
  EXPECT_EQ(Real("tile_get_left", {double(t2)}), 2);
  // The point (94, 24) lies in the third tile, which covers 8 x 8 from (90, 20). At x = 500 there
  // is no tile and the answer is -1.
  EXPECT_EQ(Real("tile_layer_find", {50, 94, 24}), t3);
  EXPECT_EQ(Real("tile_layer_find", {50, 500, 24}), -1);
  // The ids in the room's order; at a depth; none at a depth gives [0].
  auto ids = [&](const ScriptValue& v) {
    std::vector<double> out;
    ScriptValue e;
    // Value_ArrayGet fails past the last element, which ends the loop without asking for the
    // length.
    for (int32_t i = 0; Value_ArrayGet(&e, const_cast<ScriptValue*>(&v), i); ++i) out.push_back(e.real);
    return out;
  };
  // Greater depths come first, so the tile at 100 leads, and the two at 50 stay in the order they
  // were added.
  room_->SortTiles();
  EXPECT_EQ(ids(Call("tile_get_ids", {})), (std::vector<double>{double(t1), double(t2), double(t3)}));
  EXPECT_EQ(ids(Call("tile_get_ids_at_depth", {50})), (std::vector<double>{double(t2), double(t3)}));
  EXPECT_EQ(ids(Call("tile_get_ids_at_depth", {1000})), (std::vector<double>{0}));
  Call("tile_get_ids", {1});
  EXPECT_TRUE(Said("Incorrect argument count")) << Message();
  // A new depth shows at once but keeps the tile's place.
  Call("tile_set_depth", {double(t1), -5});
  EXPECT_EQ(Real("tile_get_depth", {double(t1)}), -5);
  // The first tile now has depth -5 but is still at position 0, as no sort has run since.
  // Positions 0 to 2 are valid; -1 and 3, which equals the count, give -1.
  EXPECT_EQ(Real("tile_get_id", {0}), t1);
  EXPECT_EQ(Real("tile_get_id", {-1}), -1);
  EXPECT_EQ(Real("tile_get_id", {3}), -1);
  // Shifts the tiles at depth 50 by (5, -5), taking the third from x = 90 to 95.
  Call("tile_layer_shift", {50, 5, -5});
  EXPECT_EQ(Real("tile_get_x", {double(t3)}), 95);
  Call("tile_delete", {double(t2)});
  // Asking whether a deleted tile exists is a plain question and reports no error. Reading a
  // property of it gives 0 and does report one.
  EXPECT_EQ(Real("tile_exists", {double(t2)}), 0);
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(Real("tile_get_x", {double(t2)}), 0);
  EXPECT_TRUE(Said("Tile does not exist.")) << Message();
  // The third tile is the last one at depth 50. The first had moved to depth -5, so it survives
  // and the count is 1.
  Call("tile_layer_delete", {50});
  EXPECT_EQ(Real("tile_get_count", {}), 1);
}

// Every filled routine with unusable numbers and too few arguments: nothing
// may crash, hang or read past the arguments it was given.
TEST_F(GraphicDrawTest, UnusableNumbersAreHarmless) {
  // One real resource of several kinds is made, so that rounds with a usable first argument get
  // past the id lookup and into the code that works with the bad numbers.
  int32_t s = MakeSprite(2);
  int32_t b = Background_NewEntry();
  Background_Get(b)->SetBitmap(CBitmap32::CreateFilled(8, 8, 0xFFFFFFFFu));
  int32_t surface = GR_Surface_Create(16, 16, -1);
  STile t{};
  t.index = b;
  t.width = t.height = 8;
  t.xscale = t.yscale = t.alpha = 1;
  t.visible = true;
  room_->AddTile(t);
  Font_AddSpriteExt(s, "AB", true, 0);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Includes the first values beyond each end of the 32-bit range. 2e9 still fits, but adding it
  // to itself does not, so it probes the arithmetic after conversion.
  const double bad[] = {nan, inf, -inf, 1e300, -1e300, 2147483648.0, -2147483649.0, 2e9};
  int32_t first = -1;
  ASSERT_TRUE(Function_Find("draw_set_font", &first));
  // 254 ids cover offsets 0 to 253, ending with tile_get_ids_at_depth. The skeleton routines start
  // at 254 and are not called.
  for (int32_t id = first; id < first + 254; ++id) {
    BuiltinRoutine r = Function_GetRoutine(id);
    const char* name = Function_GetName(id);
    // Skips empty entries and the listed names. Each number is the full length of its prefix; a
    // shorter one would match more names and silently drop routines from the sweep.
    if (!r || std::strncmp(name, "display_set", 11) == 0 || std::strncmp(name, "window_", 7) == 0 ||
        std::strncmp(name, "screen_save", 11) == 0 || std::strncmp(name, "surface_save", 12) == 0 ||
        std::strncmp(name, "display_reset", 13) == 0 || std::strcmp(name, "display_mouse_set") == 0 ||
        std::strncmp(name, "draw_enable", 11) == 0 || std::strncmp(name, "draw_set_swf", 12) == 0)
      continue;
    int32_t n = Function_GetArgCount(id);
    for (double x : bad) {
      for (int32_t keep : {0, 1}) {  // the resource argument usable, or bad too
        std::vector<ScriptValue> args(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) Value_SetReal(&args[size_t(i)], x);
        if (keep && n > 0) {
          // The first match in this order decides which id is used, and a name with none of the
          // three words gets 0.
          double good = std::strstr(name, "sprite") ? s
                        : std::strstr(name, "background") ? b
                        : std::strstr(name, "surface") ? surface
                        : 0;
          Value_SetReal(&args[0], good);
        }
        Value_Free(&result_);
        Value_SetReal(&result_, 0);
        // The routine is called directly rather than by name, so its own handling of the arguments
        // is what gets tested. The second call passes no array at all, so reading even the first
        // argument without checking the count would touch a null pointer.
        r(&result_, nullptr, nullptr, n, args.data());
        r(&result_, nullptr, nullptr, 0, nullptr);  // fewer than registered
        for (ScriptValue& v : args) Value_Free(&v);
      }
    }
    while (GR_Surface_StackWords() > 0) GR_Surface_ResetTarget();
    // Flushing after each routine sends its vertices to the device before the next one runs. The
    // loop above first pops any surface targets left set, so they do not pile up from one routine
    // to the next.
    GraphicsFlush();
  }
  SUCCEED();
}

// Particle systems join the depth merge of a pass.
TEST_F(GraphicDrawTest, ParticleLayersDrawBetweenInstancesAndTilesByDepth) {
  // Particles draw their sprites through this callback, so it has to be installed before the
  // passes below. It is global and is taken out again at the end of the test.
  ParticleSystem_SetSpriteDrawer([](int32_t sprite, int32_t frame, float x, float y, float xs, float ys, float angle,
                                    uint32_t colour, float alpha) {
    Sprite_Get(sprite)->Draw(frame, x, y, xs, ys, angle, colour, alpha);
  });
  // Every object gets its own sprite with origin 0, so the first vertex of a quad has the x of the
  // instance that drew it.
  auto objectAt = [&](int32_t depth) {
    int32_t o = Object_Add();
    Object_Get(o)->spriteIndex = MakeSprite(1);
    Object_Get(o)->depth = depth;
    return o;
  };
  room_->CreateInstance(10, 0, objectAt(10));
  room_->CreateInstance(30, 0, objectAt(5));
  int32_t system = ParticleSystem_Create(), type = ParticleType_Create();
  ParticleType_Sprite(type, MakeSprite(1), false, false, false);
  ParticleSystem_Depth(system, 5);  // same as an instance: drawn after it
  ParticleSystem_ParticlesCreate(system, 20, 0, type, 1);
  // Lists the left edge of each quad in drawing order, one per six vertices. It clears the log
  // afterwards, so the next use sees just the pass that follows.
  auto xs = [&]() {
    std::vector<float> out;
    GraphicsFlush();
    for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
      auto v = Vertices<SVertexTextured>(*c);
      for (size_t i = 0; i < v.size(); i += 6) out.push_back(v[i].x);
    }
    device_->ClearLog();
    return out;
  };
  device_->ClearLog();
  Room_DrawInstancesParticles({0, 0, 639, 479});
  // Depth 10 is drawn before depth 5. The x positions are not in ascending order of drawing, so
  // the list shows the merge by depth and not a sort by place.
  EXPECT_EQ(xs(), (std::vector<float>{10, 30, 20}));
  // With a tile at the same depth the layer still comes before it.
  STile t{};
  t.x = 40;
  t.index = Background_NewEntry();
  Background_Get(t.index)->SetBitmap(CBitmap32::CreateFilled(8, 8, 0xFFFFFFFFu));
  t.width = t.height = 8;
  t.xscale = t.yscale = t.alpha = 1;
  t.blend = 0xFFFFFF;
  t.depth = 5;
  t.visible = true;
  room_->AddTile(t);
  Room_DrawInstancesAndTiles({0, 0, 639, 479});
  // At depth 5 the order is instance, particle layer, tile, so the tile at x = 40 ends up on top.
  EXPECT_EQ(xs(), (std::vector<float>{10, 30, 20, 40}));
  ParticleSystem_SetSpriteDrawer(nullptr);
  Particle_Free();
}

// The frame tells the mouse mapping that the room went through a wide
// application surface, so the window shows it letterboxed.
TEST_F(GraphicDrawTest, DrawRoomHandsTheApplicationSurfaceToTheMouseMapping) {
  // keepAspect is a global setting, so its old value is put back at the end.
  bool keep = g_Graphics.keepAspect;
  g_Graphics.keepAspect = true;
  g_AppSurface.width = 640;
  g_AppSurface.height = 240;
  // Starts from "not in use", so the bars checked below can come only from what DrawRoom reports.
  Window_SetAppSurfaceInUse(false);
  DrawRoom();
  int32_t l, t, r, b;
  Window_GetLetterbox(&l, &t, &r, &b);
  // The 640 x 240 surface is fitted to the screen's width and the height left over is split
  // between top and bottom. On a 640 x 480 screen, for example, the picture would be 240 high with
  // bars of (480 - 240) / 2 = 120.
  EXPECT_EQ(t, (g_Graphics.screenHeight - g_Graphics.screenWidth * 240 / 640) / 2);
  EXPECT_GT(t, 0);
  // With the application surface off, the next frame must withdraw the mapping too, and the top
  // bar goes back to 0.
  g_AppSurface.enabled = false;
  DrawRoom();
  Window_GetLetterbox(&l, &t, &r, &b);
  EXPECT_EQ(t, 0);
  g_AppSurface.enabled = true;
  g_Graphics.keepAspect = keep;
}

}  // namespace
