/*
 * Checks the particle built-ins from the script side: arguments go in by function name, and the
 * effect is read from the particle tables or through the query built-ins. The fixture resets those
 * tables before and after each test, so ids start from 0 and no system or type carries over into
 * another test.
 */
#include "Files/Function/Function_Particle.h"

#include <cmath>

#include "Particle/ParticleTestSupport.h"
#include "support/BuiltinCall.h"

namespace {

class ParticleBuiltinTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    ParticleTables_Reset();
    InitParticleFunctions();
  }
  void TearDown() override {
    ParticleTables_Reset();
    BuiltinTest::TearDown();
  }
};

// Ids follow the order of registration, 0 to 89 for 90 functions. The two spellings of colour are
// separate entries: part_type_color is 21 and part_type_colour is 28.
TEST_F(ParticleBuiltinTest, RegistersTheAreaInItsFixedOrder) {
  EXPECT_EQ(g_BuiltinFunctionCount, 90);
  const struct {
    int32_t id;
    const char* name;
    int32_t args;
  } cases[] = {{0, "part_type_create", 0},          {5, "part_type_sprite", 5},
               {21, "part_type_color", 4},          {28, "part_type_colour", 4},
               {32, "part_type_alpha", 4},          {33, "part_type_blend", 2},
               {34, "part_system_create", 0},       {44, "part_system_drawit", 1},
               {46, "part_particles_create_color", 6}, {47, "part_particles_create_colour", 6},
               {55, "part_emitter_region", 8},      {64, "part_attractor_force", 6},
               {70, "part_destroyer_region", 7},    {78, "part_deflector_friction", 3},
               {86, "part_changer_types", 4},       {87, "effect_create_below", 5},
               {89, "effect_clear", 0}};
  for (const auto& c : cases) {
    EXPECT_STREQ(Function_GetName(c.id), c.name);
    EXPECT_EQ(Function_GetArgCount(c.id), c.args) << c.name;
  }
}

// Numbers go to the nearest integer, so shape 2.6 becomes 3. Flags turn on from 0.5, so 0.5 is
// stored as 1 and 0.49 as 0.
TEST_F(ParticleBuiltinTest, ArgumentsAreRoundedAndFlagsCutAtAHalf) {
  double t = Real("part_type_create");
  EXPECT_EQ(t, 0);
  Call("part_type_shape", {t, 2.6});
  EXPECT_EQ(ParticleType_Get(0)->shape, 3);
  Call("part_type_sprite", {t, 4, 0.5, 0.49, 1});
  const SParticleType* p = ParticleType_Get(0);
  EXPECT_EQ(p->sprite, 4);
  EXPECT_EQ(p->animate, 1);
  EXPECT_EQ(p->stretch, 0);
  EXPECT_EQ(p->randomImage, 1);
  // part_type_color and part_type_colour3 are the same routine.
  Call("part_type_color", {t, 1, 2, 3});
  EXPECT_EQ(p->colourMode, 2);
  Call("part_type_colour1", {t, 9});
  Call("part_type_colour3", {t, 1, 2, 3});
  EXPECT_EQ(p->colourMode, 2);
  EXPECT_EQ(p->colours[2], 3);
  // A text where a number belongs reads as 0, with no report.
  Call("part_type_life", {t, "many", 40});
  EXPECT_EQ(p->lifeMin, 0);
  EXPECT_EQ(p->lifeMax, 40);
  EXPECT_EQ(LastReport(), "");
}

TEST_F(ParticleBuiltinTest, BadIdsAreIgnored) {
  EXPECT_EQ(Real("part_system_exists", {-1}), 0);
  double s = Real("part_system_create");
  EXPECT_EQ(Real("part_system_exists", {s}), 1);
  Call("part_system_destroy", {s});
  EXPECT_EQ(Real("part_emitter_create", {s}), -1);
  double t = Real("part_type_create");
  s = Real("part_system_create");
  double e = Real("part_emitter_create", {s});
  // A stream makes particles only when its system is updated, hence the update before counting.
  // The same call with the right ids then yields 5 particles from one update, which shows that the
  // zero came from ignored ids and not from a setup that could never emit.
  Call("part_emitter_stream", {s + 1, e, t, 5});
  Call("part_emitter_stream", {s, e + 1, t, 5});
  Call("part_emitter_stream", {1e300, NAN, t, 5});
  Call("part_system_update", {s});
  EXPECT_EQ(Real("part_particles_count", {s}), 0);
  Call("part_emitter_stream", {s, e, t, 5});
  Call("part_system_update", {s});
  EXPECT_EQ(Real("part_particles_count", {s}), 5);
  EXPECT_EQ(Real("part_particles_count", {-7}), 0);
  EXPECT_EQ(LastReport(), "");
}

TEST_F(ParticleBuiltinTest, TooFewArgumentsAreReported) {
  double s = Real("part_system_create");
  ScriptValue one = {};
  Value_SetReal(&one, s);
  ScriptValue out = {};
  // The short call is refused before it makes anything: it is reported and the system stays empty.
  CallRaw("part_particles_create", &out, 1, &one);
  EXPECT_TRUE(Reported("Wrong number of arguments"));
  EXPECT_EQ(ParticleSystem_ParticleCount(int32_t(s)), 0);
}

TEST_F(ParticleBuiltinTest, EffectsAndParticlesThroughScripts) {
  Call("effect_create_above", {0, 10, 10, 0, 0xFF});
  // The 21 particles are there at once, with no update in between.
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_SystemAbove()), 21);
  Call("effect_clear");
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_SystemAbove()), 0);
  double s = Real("part_system_create"), t = Real("part_type_create");
  Call("part_particles_create_colour", {s, 1, 2, t, 0x123456, 3});
  EXPECT_EQ(Real("part_particles_count", {s}), 3);
  // Index 2 is the last of the three particles, so the colour reached the whole batch and not just
  // its start.
  EXPECT_EQ(ParticleAt(int32_t(s), 2)->colour, 0x123456u);
}

}  // namespace
