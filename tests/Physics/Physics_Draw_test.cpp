// Physics debug drawing and particle drawing on the recording device.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "../Graphics/GraphicsTestSupport.h"
#include "Physics/PhysicsRoom.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Physics.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/Physics_Draw.h"
#include "Files/Physics/Physics_Fixture.h"
#include "Files/Physics/Physics_Joint.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_List.h"

namespace {

const std::string kNoWorld = "The current room does not have a physics world representation";

struct SDrawn {
  int64_t kind;
  std::vector<SVertexColour> plain;       // lines and points
  std::vector<SVertexTextured> textured;  // triangles, strips, quads
};

// A room of speed 30 with a world at 0.1 metres per pixel (10 pixels a metre).
class PhysicsDrawTest : public GraphicsTest {
 protected:
  static void SetUpTestSuite() { CInstance_Hash_Init(); }
  void SetUp() override {
    GraphicsTest::SetUp();
    // Lines land on the pixels they name, so vertices read as room pixels.
    g_View.primitiveOffsetX = g_View.primitiveOffsetY = 0;
    Error_SetDisplay(false);
    Function_FreeTable();
    InitPhysicsFunctions();
    Physics_InstallAssertHandler();
    PhysicsRoom_MakeObjects(1, false);
    room_ = PhysicsRoom_Open();
  }
  void TearDown() override {
    PhysicsRoom_Close(room_);
    Function_FreeTable();
    GraphicsTest::TearDown();
  }

  CPhysicsWorld* World() { return room_->physicsWorld; }

  double Do(const char* name, CInstance* self, std::initializer_list<double> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<ScriptValue> raw(args.size());
    size_t i = 0;
    for (double a : args) Value_SetReal(&raw[i++], a);
    ScriptValue result = {};
    Value_SetReal(&result, -1);
    BuiltinRoutine r = Function_GetRoutine(id);
    EXPECT_NE(r, nullptr) << name;
    if (r != nullptr) r(&result, self, nullptr, int32_t(raw.size()), raw.data());
    double out = result.real;
    Value_Free(&result);
    for (ScriptValue& v : raw) Value_Free(&v);
    return out;
  }

  CInstance* Make(float x, float y) { return PlaceInstance(room_, nextId_++, 0, x, y); }

  // A static body bound to a new instance: a box of half size (hw, hh)
  // pixels, or a circle of radius hw when hh is 0.
  CInstance* Body(float x, float y, double hw, double hh) {
    CInstance* inst = Make(x, y);
    double f = Do("physics_fixture_create", nullptr, {});
    if (hh == 0)
      Do("physics_fixture_set_circle_shape", nullptr, {f, hw});
    else
      Do("physics_fixture_set_box_shape", nullptr, {f, hw, hh});
    Do("physics_fixture_set_density", nullptr, {f, 0});
    EXPECT_EQ(Do("physics_fixture_bind", inst, {f, -1}), 0);
    Do("physics_fixture_delete", nullptr, {f});
    return inst;
  }

  std::vector<SDrawn> Drawn() {
    GraphicsFlush();
    std::vector<SDrawn> out;
    for (const HostRecordedCall* c : Calls(HREC_DRAW)) {
      SDrawn d;
      d.kind = c->a[0];
      if (c->a[3] == int64_t(sizeof(SVertexColour)))
        d.plain = Vertices<SVertexColour>(*c);
      else
        d.textured = Vertices<SVertexTextured>(*c);
      out.push_back(d);
    }
    device_->ClearLog();
    return out;
  }

  CRoom* room_ = nullptr;
  int32_t nextId_ = 100000;
};

TEST_F(PhysicsDrawTest, DebugColoursAndFlags) {
  EXPECT_EQ(Physics_DebugColour(b2Color(0.5f, 0.0f, 0.25f)), GR_MakeColour(128, 0, 64));
  EXPECT_EQ(Physics_DebugColour(b2Color(1.0f, 1.0f, 1.0f)), 0u);  // 256 keeps its low byte
  EXPECT_EQ(Physics_DebugFlags(PHY_DEBUG_RENDER_OBB | PHY_DEBUG_RENDER_CORE_SHAPES), 0u);
  EXPECT_EQ(Physics_DebugFlags(1 | 2 | 4 | 8 | 64),
            uint32_t(b2Draw::e_shapeBit | b2Draw::e_jointBit | b2Draw::e_centerOfMassBit | b2Draw::e_aabbBit |
                     b2Draw::e_pairBit));
}

TEST_F(PhysicsDrawTest, WorldDebugDrawsShapesInPixels) {
  Body(100, 50, 10, 20);  // a 20 x 40 pixel box
  GR_SetColour(0x123456);
  Do("physics_world_draw_debug", nullptr, {16});  // oriented boxes alone: nothing
  EXPECT_TRUE(Drawn().empty());
  EXPECT_EQ(GR_GetColour() & 0xFFFFFF, 0x123456u);

  Do("physics_world_draw_debug", nullptr, {1});
  std::vector<SDrawn> d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].kind, HPT_TRIANGLELIST);
  ASSERT_EQ(d[0].textured.size(), 6u);  // the box as two filled triangles
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const SVertexTextured& v : d[0].textured) {
    minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
  }
  EXPECT_NEAR(minX, 90, 1e-3);
  EXPECT_NEAR(maxX, 110, 1e-3);
  EXPECT_NEAR(minY, 30, 1e-3);
  EXPECT_NEAR(maxY, 70, 1e-3);
  // The drawing colour is left at the last shape's colour (a static body).
  EXPECT_EQ(GR_GetColour() & 0xFFFFFF, Physics_DebugColour(b2Color(0.5f, 0.9f, 0.5f)));

  // Centres of mass: a red line along the body's x axis, then a blue one along y.
  Do("physics_world_draw_debug", nullptr, {4});
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].kind, HPT_LINELIST);
  ASSERT_EQ(d[0].plain.size(), 4u);
  EXPECT_EQ(d[0].plain[0].colour & 0xFFFFFF, 0xFF0000u);  // device ARGB: red
  EXPECT_NEAR(d[0].plain[1].x - d[0].plain[0].x, 4, 1e-3);
  EXPECT_EQ(d[0].plain[2].colour & 0xFFFFFF, 0x0000FFu);  // blue
  EXPECT_NEAR(d[0].plain[3].y - d[0].plain[2].y, 4, 1e-3);
}

TEST_F(PhysicsDrawTest, RendererPrimitives) {
  CPhysicsDebugRender* r = World()->debugRender;
  b2Vec2 tri[3] = {{0, 0}, {1, 0}, {1, 1}};
  b2Color c(0.5f, 0.5f, 0.5f);
  r->DrawPolygon(tri, 3, c);       // three lines, closed
  r->DrawSolidPolygon(tri, 2, c);  // fewer than 3 vertices: nothing
  r->DrawSegment(b2Vec2(0, 0), b2Vec2(2, 0), c);
  std::vector<SDrawn> d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].plain.size(), 8u);
  EXPECT_FLOAT_EQ(d[0].plain[5].x, 0);  // the last edge comes back to the first vertex
  EXPECT_FLOAT_EQ(d[0].plain[7].x, 20);
  EXPECT_EQ(d[0].plain[0].colour & 0xFFFFFF, 0x808080u);

  r->DrawCircle(b2Vec2(1, 2), 0.5f, c);
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].kind, HPT_LINESTRIP);
  EXPECT_NEAR(d[0].textured[0].x, 15, 1e-3);  // the rim point at angle 0
  EXPECT_NEAR(d[0].textured[0].y, 20, 1e-3);

  SParticleColour pc[2] = {{255, 0, 0, 255}, {0, 0, 255, 0}};
  b2Vec2 centres[2] = {{1, 1}, {2, 2}};
  r->DrawParticles(centres, 0.1f, pc, 2);
  d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].textured[0].colour & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(d[1].textured[0].colour & 0xFFFFFF, 0x0000FFu);
}

TEST_F(PhysicsDrawTest, BodyDebugDrawsFixturesAndJoints) {
  CInstance* box = Body(100, 100, 10, 10);
  CInstance* ball = Body(200, 100, 5, 0);
  Do("physics_joint_revolute_create", nullptr,
     {double(box->id), double(ball->id), 150, 100, 0, 0, 0, 0, 0, 0, 0});
  GR_SetColour(GR_MakeColour(0, 255, 0));

  Do("physics_draw_debug", ball, {});
  std::vector<SDrawn> d = Drawn();
  // The circle outline, then the revolute joint's cross at its anchor.
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].kind, HPT_LINESTRIP);
  EXPECT_NEAR(d[0].textured[0].x, 205, 1e-3);
  EXPECT_EQ(d[0].textured[0].colour & 0xFFFFFF, 0x00FF00u);
  ASSERT_EQ(d[1].plain.size(), 4u);
  EXPECT_NEAR(d[1].plain[0].x, 148, 1e-3);
  EXPECT_NEAR(d[1].plain[0].y, 98, 1e-3);
  EXPECT_NEAR(d[1].plain[3].y, 98, 1e-3);

  // The box turned by 90 degrees: four edges of its outline.
  box->physicsObject->SetRotation(90);
  Do("physics_draw_debug", box, {});
  d = Drawn();
  ASSERT_GE(d.size(), 1u);
  ASSERT_GE(d[0].plain.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(std::fabs(d[0].plain[i].x - 100), 10, 1e-3);
    EXPECT_NEAR(std::fabs(d[0].plain[i].y - 100), 10, 1e-3);
  }

  // No body: nothing, no report; no world: the report.
  Do("physics_draw_debug", Make(0, 0), {});
  EXPECT_TRUE(Drawn().empty());
  delete room_->physicsWorld;
  room_->physicsWorld = nullptr;
  Error_SetLastMessage(nullptr);
  Do("physics_draw_debug", box, {});
  EXPECT_NE(std::string(Error_GetLastMessage()).find(kNoWorld), std::string::npos);
  Do("physics_world_draw_debug", nullptr, {1});
  EXPECT_TRUE(Drawn().empty());
}

class PhysicsParticleDrawTest : public PhysicsDrawTest {
 protected:
  void SetUp() override {
    PhysicsDrawTest::SetUp();
    slot_ = GR_Texture_Create(64, 32, false);
    ASSERT_GE(slot_, 0);
    // A 16 x 8 frame at (8, 4) of the page, cropped to 10 x 0 at offset (2, 1).
    const int16_t f[11] = {8, 4, 16, 8, 2, 1, 10, 0, 16, 8, int16_t(slot_)};
    for (int i = 0; i < 11; ++i) entry_.Set(TPAGE_ENTRY::Field(i), f[i]);
    sprite_ = Sprite_CreateEmpty();
    CSprite* s = Sprite_Get(sprite_);
    s->width = 16;
    s->height = 8;
    s->frameCount = 1;
    s->xOrigin = 4;
    s->yOrigin = 3;
    s->pageEntries = static_cast<TPAGE_ENTRY**>(MEM_ALLOC(sizeof(TPAGE_ENTRY*)));
    s->pageEntries[0] = &entry_;
  }
  void TearDown() override {
    Sprite_Free();
    GR_Texture_FreeAll();
    PhysicsDrawTest::TearDown();
  }
  TPAGE_ENTRY entry_;
  int32_t slot_ = -1, sprite_ = -1;
};

TEST_F(PhysicsParticleDrawTest, QuadsPerMatchingParticle) {
  // Water (flags 0) in category 0, a wall particle in category 3.
  Do("physics_particle_create", nullptr, {0, 100, 50, 0, 0, 0x0000FF, 1, 0});
  Do("physics_particle_create", nullptr, {4, 200, 60, 0, 0, 0xFF0000, 0.5, 3});

  // Typeflags 0, category 0: only particles whose flags are 0.
  Do("physics_particle_draw", nullptr, {0, 0, double(sprite_), 0});
  std::vector<SDrawn> d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].kind, HPT_TRIANGLELIST);
  ASSERT_EQ(d[0].textured.size(), 6u);
  EXPECT_EQ(entry_.Get(TPAGE_ENTRY::CROPH), 1);  // a zero crop becomes 1
  const SVertexTextured* v = d[0].textured.data();
  // left = 2 - 4, top = 1 - 3, right = left + 10, bottom = top + 1.
  EXPECT_NEAR(v[0].x, 98, 1e-3);
  EXPECT_NEAR(v[0].y, 48, 1e-3);
  EXPECT_NEAR(v[2].x, 108, 1e-3);
  EXPECT_NEAR(v[2].y, 49, 1e-3);
  EXPECT_NEAR(v[4].x, 98, 1e-3);
  EXPECT_NEAR(v[4].y, 49, 1e-3);
  EXPECT_FLOAT_EQ(v[0].u, 8.0f / 64);
  EXPECT_FLOAT_EQ(v[0].v, 4.0f / 32);
  EXPECT_FLOAT_EQ(v[2].u, 24.0f / 64);
  EXPECT_FLOAT_EQ(v[2].v, 12.0f / 32);
  EXPECT_EQ(v[0].colour, 0xFFFF0000u);  // the particle's own red, alpha 255

  // Typeflags with the wall bit take both; category 3 only the wall particle.
  Do("physics_particle_draw", nullptr, {4, 0, double(sprite_), 0});
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].textured.size(), 12u);
  Do("physics_particle_draw", nullptr, {4, 3, double(sprite_), 0});
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].textured.size(), 6u);
  EXPECT_EQ(d[0].textured[0].colour >> 24, 127u);
  EXPECT_EQ(d[0].textured[0].colour & 0xFFFFFF, 0x0000FFu);

  // No sprite, a frame the sprite lacks, or no match: nothing.
  Do("physics_particle_draw", nullptr, {0, 0, 99, 0});
  Do("physics_particle_draw", nullptr, {0, 0, double(sprite_), 1});
  Do("physics_particle_draw", nullptr, {0, 9, double(sprite_), 0});
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(PhysicsParticleDrawTest, ExtScalesTurnsAndColours) {
  Do("physics_particle_create", nullptr, {0, 100, 50, 0, 0, 0x0000FF, 1, 0});
  // 0.05 degrees is below the turning threshold.
  Do("physics_particle_draw_ext", nullptr, {0, 0, double(sprite_), 0, 2, 3, 0.05, 0x00FF00, 0.5});
  std::vector<SDrawn> d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].textured.size(), 6u);
  const SVertexTextured* v = d[0].textured.data();
  EXPECT_NEAR(v[0].x, 100 - 4, 1e-3);  // (2 - 4) * 2
  EXPECT_NEAR(v[0].y, 50 - 6, 1e-3);   // (1 - 3) * 3
  EXPECT_NEAR(v[2].x, 100 - 4 + 20, 1e-3);
  EXPECT_NEAR(v[2].y, 50 - 6 + 3, 1e-3);
  EXPECT_EQ(v[0].colour, 0x7F00FF00u);  // one colour for all: green, alpha 127

  // 90 degrees: a corner (dx, dy) lands at (px + dy, py - dx).
  Do("physics_particle_draw_ext", nullptr, {0, 0, double(sprite_), 0, 1, 1, 90, 0xFFFFFF, 1});
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  v = d[0].textured.data();
  EXPECT_NEAR(v[0].x, 100 - 2, 1e-3);  // dx -2, dy -2
  EXPECT_NEAR(v[0].y, 50 + 2, 1e-3);
  EXPECT_NEAR(v[1].x, 100 - 2, 1e-3);  // dx 8, dy -2
  EXPECT_NEAR(v[1].y, 50 - 8, 1e-3);
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);

  delete room_->physicsWorld;
  room_->physicsWorld = nullptr;
  Error_SetLastMessage(nullptr);
  Do("physics_particle_draw", nullptr, {0, 0, double(sprite_), 0});
  EXPECT_NE(std::string(Error_GetLastMessage()).find("physics_particles_draw() " + kNoWorld), std::string::npos);
}

}  // namespace
