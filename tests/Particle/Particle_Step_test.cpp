/*
 * Checks what one update does to particles and how systems are drawn. Tests of the step set up a
 * type and its particles, call ParticleSystem_Update and compare the result with values worked out
 * by hand. The drawing tests run against a recording device, so they can count vertices and
 * batches and read back render states. Sprite particles are caught by a drawer callback instead.
 * CParticleLayers is walked as a caller would: test Done, read Depth, then DrawNext, deepest
 * system first.
 */
#include <cmath>
#include <vector>

#include "Files/Graphics/Graphics_BuiltInPages.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Graphics/GraphicsTestSupport.h"
#include "ParticleTestSupport.h"
#include "support/LeakCheck.h"

namespace {

class ParticleStepTest : public LeakCheckedTest {
 protected:
  void SetUp() override { ParticleTables_Reset(); }
  void TearDown() override {
    ParticleTables_Reset();
    LeakCheckedTest::TearDown();
  }
};

TEST_F(ParticleStepTest, DeathEmitsParticlesThatAgeInTheSameStep) {
  int32_t s = ParticleSystem_Create(), t = ParticleType_Create(), child = ParticleType_Create();
  // A life of 1 ends in the first update. The count of 3 shows that the dead particle is gone and
  // its children took its place.
  ParticleType_Life(t, 1, 1);
  ParticleType_Death(t, 3, child);
  ParticleSystem_ParticlesCreate(s, 7, 9, t, 1);
  ParticleSystem_Update(s);
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ParticleAt(s, i)->type, child);
    EXPECT_EQ(ParticleAt(s, i)->age, 1);
    EXPECT_EQ(ParticleAt(s, i)->x, 7);
  }
}

TEST_F(ParticleStepTest, StepEmissionWithAChance) {
  int32_t s = ParticleSystem_Create(), t = ParticleType_Create(), child = ParticleType_Create();
  // A count of -2 is a chance of one in two for each particle, so 1000 particles give about 500
  // children.
  ParticleType_Step(t, -2, child);
  ParticleSystem_ParticlesCreate(s, 0, 0, t, 1000);
  ParticleSystem_Update(s);
  int32_t children = ParticleSystem_ParticleCount(s) - 1000;
  EXPECT_GT(children, 400);
  EXPECT_LT(children, 600);
}

TEST_F(ParticleStepTest, Motion) {
  // y grows downward: direction 90 is up and 270 down. Gravity changes the speed before the move,
  // so a particle at rest already covers 0.5 in its first step, and one going up at 1 against 0.5
  // rises by 0.5.
  const struct {
    const char* what;
    float speed, direction, gravity, gravityDirection;
    float x, y, newSpeed, newDirection;
  } cases[] = {
      {"gravity from rest", 0, 0, 0.5f, 270, 0, 0.5f, 0.5f, 270},
      {"straight right", 2, 0, 0, 270, 2, 0, 2, 0},
      {"up", 1, 90, 0, 270, 0, -1, 1, 90},
      {"gravity against motion", 1, 90, 0.5f, 270, 0, -0.5f, 0.5f, 90},
  };
  for (const auto& c : cases) {
    ParticleTables_Reset();
    auto [s, t] = OneParticle(0, 0);
    ParticleType_Gravity(t, c.gravity, c.gravityDirection);
    SParticle* p = ParticleAt(s, 0);
    // Speed and direction go straight into the particle, since its start values were drawn when
    // OneParticle made it. Gravity is set on the type, because the update reads it from there at
    // each step.
    p->speed = c.speed;
    p->direction = c.direction;
    ParticleSystem_Update(s);
    EXPECT_NEAR(p->x, c.x, 1e-5) << c.what;
    EXPECT_NEAR(p->y, c.y, 1e-5) << c.what;
    EXPECT_NEAR(p->speed, c.newSpeed, 1e-5) << c.what;
    EXPECT_NEAR(p->direction, c.newDirection, 1e-3) << c.what;
    EXPECT_EQ(p->previousX, 0) << c.what;
  }
}

TEST_F(ParticleStepTest, AttractorsPullOrOffset) {
  // The particle is 10 away from an attractor of force 2 and reach 20. Constant force gives 2,
  // linear 2 * (1 - 10/20) = 1 and quadratic 2 * 0.5 * 0.5 = 0.5.
  const struct {
    int32_t kind;
    bool additive;
    float dx;
  } cases[] = {{PS_FORCE_CONSTANT, true, 2}, {PS_FORCE_LINEAR, true, 1}, {PS_FORCE_QUADRATIC, false, 0.5f}};
  for (const auto& c : cases) {
    ParticleTables_Reset();
    auto [s, t] = OneParticle(0, 0);
    (void)t;
    int32_t a = ParticleAttractor_Create(s);
    ParticleAttractor_Position(s, a, 10, 0);
    ParticleAttractor_Force(s, a, 2, 20, c.kind, c.additive);
    ParticleSystem_Update(s);
    EXPECT_NEAR(ParticleAt(s, 0)->x, c.dx, 1e-5) << c.kind;
    // An offset moves the particle but leaves its speed alone.
    EXPECT_NEAR(ParticleAt(s, 0)->speed, c.additive ? c.dx : 0, 1e-5) << c.kind;
  }
}

TEST_F(ParticleStepTest, DeflectorsMirrorTheLastMove) {
  auto [s, t] = OneParticle(0, 0);
  ParticleType_Speed(t, 2, 2, 0, 0);
  SParticle* p = ParticleAt(s, 0);
  p->speed = 2;
  // The move would end at (1.73, -1). The horizontal deflector turns the direction to 180 - 30 =
  // 150 and mirrors the x part about the previous position, giving (-1.73, -1). Friction then
  // takes 0.5 off the speed of 2, without shortening this move.
  p->direction = 30;
  int32_t d = ParticleDeflector_Create(s);
  ParticleDeflector_Region(s, d, -5, 5, -5, 5);
  ParticleDeflector_Kind(s, d, PS_DEFLECT_HORIZONTAL);
  ParticleDeflector_Friction(s, d, 0.5f);
  ParticleSystem_Update(s);
  EXPECT_NEAR(p->direction, 150, 1e-4);
  EXPECT_NEAR(p->x, -std::cos(30 * 3.1415927f / 180) * 2, 1e-4);
  EXPECT_NEAR(p->y, -1, 1e-4);
  EXPECT_FLOAT_EQ(p->speed, 1.5f);
}

TEST_F(ParticleStepTest, DestroyersAndChangersUseTheirShapes) {
  int32_t s = ParticleSystem_Create(), t = ParticleType_Create(), other = ParticleType_Create();
  ParticleType_Colour1(other, 0x00FF00);
  ParticleSystem_ParticlesCreate(s, 50, 50, t, 1);  // centre
  ParticleSystem_ParticlesCreate(s, 1, 1, t, 1);    // corner
  int32_t d = ParticleDestroyer_Create(s);
  // The ellipse fills the square from 0 to 100, so it holds the centre but not the point (1, 1) in
  // the corner. Once the centre particle is destroyed, the other moves down to index 0.
  ParticleDestroyer_Region(s, d, 0, 100, 0, 100, PS_SHAPE_ELLIPSE);
  ParticleSystem_Update(s);
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 1);
  EXPECT_EQ(ParticleAt(s, 0)->x, 1);
  ParticleDestroyer_DestroyAll(s);

  // A changer to an unused type changes nothing; to a used one, the whole particle.
  int32_t c = ParticleChanger_Create(s);
  // The line runs from (0, 0) to (2, 2), so the particle at (1, 1) lies on it.
  ParticleChanger_Region(s, c, 0, 2, 0, 2, PS_SHAPE_LINE);
  ParticleChanger_Types(s, c, t, 9);
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleAt(s, 0)->type, t);
  EXPECT_EQ(ParticleAt(s, 0)->age, 2);
  ParticleChanger_Types(s, c, t, other);
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleAt(s, 0)->type, other);
  EXPECT_EQ(ParticleAt(s, 0)->colour, 0x00FF00u);
  // The change starts the particle afresh as the new type, after this step's ageing, hence 0 and
  // not 3.
  EXPECT_EQ(ParticleAt(s, 0)->age, 0);
}

TEST_F(ParticleStepTest, SizeColourAndAlphaFollowTheLife) {
  auto [s, t] = OneParticle(0, 0);
  ParticleType_Life(t, 10, 10);
  ParticleType_Colour2(t, 0x0000FF, 0xFF0000);
  ParticleType_Alpha3(t, 1, 0.5f, 0);
  ParticleType_Size(t, 1, 1, -0.3f, 0);
  // The particle was made before the type was set up, so its life, colour and size are written by
  // hand.
  SParticle* p = ParticleAt(s, 0);
  p->life = 10;
  p->colour = 0x0000FF;
  p->size = 1;
  // Alpha runs from 1 to 0.5 over the first half of the life and on to 0 over the second: age 5 of
  // 10 gives 0.5, age 6 gives 0.4. Size loses 0.3 a step and stops at 0, where a fourth step would
  // give -0.2.
  const struct {
    int32_t age;
    float alpha, size;
  } steps[] = {{1, 0.9f, 0.7f}, {2, 0.8f, 0.4f}, {3, 0.7f, 0.1f}, {4, 0.6f, 0}, {5, 0.5f, 0}, {6, 0.4f, 0}};
  for (const auto& st : steps) {
    ParticleSystem_Update(s);
    EXPECT_EQ(p->age, st.age);
    EXPECT_NEAR(p->alpha, st.alpha, 1e-5) << st.age;
    EXPECT_NEAR(p->size, st.size, 1e-5) << st.age;
  }
  // Age 6 of 10 puts the colour 0.6 of the way from the first to the second.
  EXPECT_EQ(p->colour, GR_MergeColour(0x0000FF, 0xFF0000, 0.6f));
}

TEST_F(ParticleStepTest, StreamsAddEveryStepAndUpdateAllSkipsManualSystems) {
  int32_t s = ParticleSystem_Create(), manual = ParticleSystem_Create(), t = ParticleType_Create();
  for (int32_t sys : {s, manual}) {
    int32_t e = ParticleEmitter_Create(sys);
    ParticleEmitter_Region(sys, e, 0, 10, 0, 10, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR);
    ParticleEmitter_Stream(sys, e, t, 3);
  }
  // This switch affects UpdateAll alone; a direct ParticleSystem_Update still runs the emitter
  // below.
  ParticleSystem_AutomaticUpdate(manual, false);
  for (int i = 1; i <= 4; ++i) {
    ParticleSystem_UpdateAll();
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 3 * i);
  }
  EXPECT_EQ(ParticleSystem_ParticleCount(manual), 0);
  ParticleSystem_Update(manual);
  EXPECT_EQ(ParticleSystem_ParticleCount(manual), 3);
}

TEST_F(ParticleStepTest, DepthQueriesSeeOnlyAutomaticallyDrawnSystems) {
  // With no system to draw, the answer is a depth below any used here.
  EXPECT_EQ(ParticleSystem_GetMaxDepth(), -1e9f);
  int32_t a = ParticleSystem_Create(), b = ParticleSystem_Create(), hidden = ParticleSystem_Create();
  ParticleSystem_Depth(a, 5);
  ParticleSystem_Depth(b, -3);
  // Depth 50 would be the largest, so a hidden system that was counted would show up in both
  // checks.
  ParticleSystem_Depth(hidden, 50);
  ParticleSystem_AutomaticDraw(hidden, false);
  EXPECT_EQ(ParticleSystem_GetMaxDepth(), 5);
  int32_t tie = ParticleSystem_Create();
  ParticleSystem_Depth(tie, 5);
  CParticleLayers layers;
  std::vector<float> depths;
  // Systems of equal depth each get a layer of their own, so 5 appears twice.
  while (!layers.Done()) {
    depths.push_back(layers.Depth());
    layers.DrawNext();
  }
  EXPECT_EQ(depths, (std::vector<float>{5, 5, -3}));
}

// Drawing into the recording device.
class ParticleDrawTest : public GraphicsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the textures need its device. The page data must be in
    // place before the textures are made, and the log is cleared last so tests see none of the
    // calls made here.
    GraphicsTest::SetUp();
    ParticleTables_Reset();
    uint32_t size = 0;
    const uint8_t* pages = GR_BuiltInPages(&size);
    GR_D3D_SetTexturePageData(pages, size);
    Particle_CreateTextures();
    device_->ClearLog();
  }
  void TearDown() override {
    // Particles go before the base tear-down takes the device away.
    ParticleTables_Reset();
    GraphicsTest::TearDown();
  }
};

TEST_F(ParticleDrawTest, ShapeTexturesHoldTheirImages) {
  for (int32_t i = 0; i < PARTICLE_SHAPE_COUNT; ++i) {
    STexture* t = Particle_ShapeTexture(i);
    ASSERT_NE(t, nullptr) << i;
    EXPECT_EQ(t->Width(), 64);
    EXPECT_EQ(t->Height(), 64);
  }
  auto alpha = [](int32_t shape, int x, int y) {
    // Rows are 64 pixels of four bytes with alpha last, so (32, 32) is read at (32 * 64 + 32) * 4
    // + 3 = 8323.
    return CRecordingRenderDevice::TexturePixels(Particle_ShapeTexture(shape)->texture)[(y * 64 + x) * 4 + 3];
  };
  EXPECT_EQ(alpha(2, 0, 0), 255);   // square: everywhere
  EXPECT_EQ(alpha(1, 32, 32), 255);  // disk: centre
  EXPECT_EQ(alpha(1, 0, 0), 0);      // disk: not the corner
  EXPECT_EQ(alpha(0, 0, 0), 0);      // pixel: only the middle
}

TEST_F(ParticleDrawTest, OneQuadPerParticle) {
  int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
  ParticleType_Shape(t, 1);
  ParticleType_Scale(t, 2, 1);
  ParticleType_Size(t, 0.5f, 0.5f, 0, 0);
  ParticleType_Colour1(t, 0x0000FF);  // red
  ParticleType_Alpha1(t, 0.5f);
  ParticleSystem_Position(s, 10, 20);
  ParticleSystem_ParticlesCreate(s, 100.7f, 50.2f, t, 3);
  g_GR_Depth = 7;
  ParticleSystem_Draw(s);
  auto v = Drawn();
  ASSERT_EQ(v.size(), 18u);
  EXPECT_EQ(Calls(HREC_DRAW).size(), 1u);  // one batch for one texture
  // The system offset is added and the fraction dropped: 100.7 + 10 is drawn at 110 and 50.2 + 20
  // at 70. Half of the 64 pixel texture, times size 0.5 and scale 2 or 1, gives 32 and 16.
  const float cx = 110, cy = 70, hx = 32, hy = 16;
  // Two triangles per particle, six vertices in all, starting at the top left and going round;
  // three particles make the 18 above.
  const float ex[6] = {cx - hx, cx + hx, cx + hx, cx + hx, cx - hx, cx - hx};
  const float ey[6] = {cy - hy, cy - hy, cy + hy, cy + hy, cy + hy, cy - hy};
  const float eu[6] = {0, 1, 1, 1, 0, 0}, ev[6] = {0, 0, 1, 1, 1, 0};
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(v[k].x, ex[k]) << k;
    EXPECT_FLOAT_EQ(v[k].y, ey[k]) << k;
    EXPECT_EQ(v[k].u, eu[k]);
    EXPECT_EQ(v[k].v, ev[k]);
    EXPECT_EQ(v[k].z, 7);
    // The device wants red in the third byte, so 0x0000FF becomes 0xFF0000. Alpha 0.5 * 255 =
    // 127.5 is cut to 0x7F.
    EXPECT_EQ(v[k].colour, 0x7FFF0000u);
  }
  // The depth is a global, so it is put back for the tests that follow.
  g_GR_Depth = 0;
}

TEST_F(ParticleDrawTest, DrawOrderAndStoppingParticles) {
  int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
  ParticleSystem_ParticlesCreate(s, 0, 0, t, 1);
  ParticleSystem_ParticlesCreate(s, 200, 0, t, 1);
  ParticleSystem_DrawOrder(s, false);
  ParticleSystem_Draw(s);
  auto v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  EXPECT_FLOAT_EQ(v[0].x, 200 - 32);  // newest first
  // Each particle takes six vertices, so index 6 starts the second one, the older particle at x 0.
  EXPECT_FLOAT_EQ(v[6].x, -32);

  // A particle without life, or a shape outside the table, ends the walk.
  device_->ClearLog();
  ParticleSystem_DrawOrder(s, true);
  // Now the oldest is drawn first: particle 0 gives six vertices, then the walk stops at particle
  // 1. With the bad shape it stops at the first particle and draws nothing.
  ParticleAt(s, 1)->life = 0;
  ParticleSystem_Draw(s);
  EXPECT_EQ(Drawn().size(), 6u);
  device_->ClearLog();
  ParticleType_Shape(t, 14);
  ParticleSystem_Draw(s);
  EXPECT_EQ(Drawn().size(), 0u);
}

TEST_F(ParticleDrawTest, AdditiveParticlesSwitchTheBlendAndLeaveItNormal) {
  int32_t s = ParticleSystem_Create(), plain = ParticleType_Create(), glow = ParticleType_Create();
  ParticleType_Blend(glow, true);
  ParticleSystem_ParticlesCreate(s, 0, 0, plain, 1);
  ParticleSystem_ParticlesCreate(s, 0, 0, glow, 1);
  ParticleSystem_Draw(s);
  auto v = Drawn();
  EXPECT_EQ(v.size(), 12u);
  EXPECT_EQ(Calls(HREC_DRAW).size(), 2u);  // the blend change splits the batch
  bool additive = false;
  for (const HostRecordedCall* c : Calls(HREC_RENDERSTATE))
    if (c->a[0] == HRS_DESTBLEND && c->a[1] == 2) additive = true;
  EXPECT_TRUE(additive);
  // The next drawing uses the normal mode.
  GR_DrawRectangle(0, 0, 4, 4, false);
  // Drawing is batched, so the flush is needed before the device state can show what the rectangle
  // used.
  GraphicsFlush();
  EXPECT_EQ(device_->RenderState(HRS_DESTBLEND), 6);
}

struct SpriteCall {
  int32_t sprite, frame;
  float x, y, xs, ys;
};
// A static list, because the drawer is a lambda without captures and can reach no local variable.
std::vector<SpriteCall>& SpriteCalls() {
  static std::vector<SpriteCall> calls;
  return calls;
}

TEST_F(ParticleDrawTest, SpriteParticlesGoToTheSpriteDrawing) {
  Sprite_Init();
  int32_t sprite = Sprite_CreateEmpty();
  Sprite_Get(sprite)->frameCount = 4;
  SpriteCalls().clear();
  ParticleSystem_SetSpriteDrawer([](int32_t s, int32_t f, float x, float y, float xs, float ys, float, uint32_t, float) {
    SpriteCalls().push_back({s, f, x, y, xs, ys});
  });
  // After five steps a plain animation is at frame 5, passed on without wrapping at the sprite's 4
  // frames. Stretched over the life it is at 5 * 4 / 10 = 2, and without animation it stays at 0.
  const struct {
    bool animate, stretch;
    int32_t frame;
  } cases[] = {{false, false, 0}, {true, false, 5}, {true, true, 2}};
  for (const auto& c : cases) {
    ParticleTables_Reset();
    int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Sprite(t, sprite, c.animate, c.stretch, false);
    ParticleType_Scale(t, 2, 3);
    ParticleType_Life(t, 10, 10);
    ParticleSystem_ParticlesCreate(s, 5, 6, t, 1);
    for (int i = 0; i < 5; ++i) ParticleSystem_Update(s);
    // The drawer may have been called for an earlier case, and the check wants exactly one call
    // from this draw.
    SpriteCalls().clear();
    ParticleSystem_Draw(s);
    ASSERT_EQ(SpriteCalls().size(), 1u);
    EXPECT_EQ(SpriteCalls()[0].sprite, sprite);
    EXPECT_EQ(SpriteCalls()[0].frame, c.frame) << c.animate << c.stretch;
    EXPECT_EQ(SpriteCalls()[0].x, 5);
    EXPECT_EQ(SpriteCalls()[0].xs, 2);
    EXPECT_EQ(SpriteCalls()[0].ys, 3);
  }
  // Sprites go through the callback alone, so no textured quads reach the device.
  EXPECT_EQ(Drawn().size(), 0u);
  // A sprite without frames ends the walk.
  Sprite_Get(sprite)->frameCount = 0;
  SpriteCalls().clear();
  // The reset in each case makes its system id 0, so this draws the last case's particle again.
  ParticleSystem_Draw(0);
  EXPECT_TRUE(SpriteCalls().empty());
  // The drawer is global and would stay set for later tests.
  ParticleSystem_SetSpriteDrawer(nullptr);
  Sprite_Free();
}

// The layers are taken when the walk begins: a system moved or stopped
// after that is drawn where it stood, or not at all, never twice.
TEST_F(ParticleDrawTest, LayersKeepTheOrderTheWalkBeganWith) {
  int32_t a = ParticleSystem_Create(), b = ParticleSystem_Create(), t = ParticleType_Create();
  ParticleSystem_Depth(a, 5);
  ParticleSystem_Depth(b, -5);
  ParticleSystem_ParticlesCreate(a, 0, 0, t, 1);
  ParticleSystem_ParticlesCreate(b, 0, 0, t, 1);
  CParticleLayers layers;
  // The walk has already taken its layers, so this new depth must neither move the system behind b
  // nor give it a second layer.
  ParticleSystem_Depth(a, -10);
  ASSERT_FALSE(layers.Done());
  EXPECT_EQ(layers.Depth(), 5);
  layers.DrawNext();
  EXPECT_EQ(Drawn().size(), 6u);
  ParticleSystem_AutomaticDraw(b, false);
  EXPECT_EQ(layers.Depth(), -5);
  layers.DrawNext();
  // The log still holds the six vertices from a. A count of 6 means that b, now switched off, kept
  // its place in the walk but drew nothing.
  EXPECT_EQ(Drawn().size(), 6u);
  EXPECT_TRUE(layers.Done());
}

}  // namespace
