/*
 * Checks the tables behind the particle system: types and their setters, systems and their
 * particle arrays, emitters, the other region components and shape textures. Ids are slot numbers,
 * so many tests rely on the fixture emptying the tables first, and use s + 1 or t + 5 as ids that
 * are not in use. Random results are tested by range, by rough share or by repeating a seed.
 * Console output is caught in a static log when a test calls Capture.
 */
#include <cmath>
#include <string>
#include <vector>

#include "Files/Graphics_API/Graphics_Texture.h"
#include "ParticleTestSupport.h"
#include "support/LeakCheck.h"

namespace {

class ParticleMainTest : public LeakCheckedTest {
 protected:
  void SetUp() override { ParticleTables_Reset(); }
  void TearDown() override {
    // The log callback is removed here, so later tests do not write into this fixture's log.
    Console_SetCapture(nullptr);
    ParticleTables_Reset();
    LeakCheckedTest::TearDown();
  }
  // Static because the callback in Capture is a lambda without captures and can reach no member of
  // the fixture. The text therefore outlives a test, and Capture clears it first.
  static std::string& Log() {
    static std::string log;
    return log;
  }
  void Capture() {
    Log().clear();
    Console_SetCapture([](const char* t) { Log() += t; });
  }
  // Positions of every particle after one burst from a fresh system.
  std::vector<std::pair<float, float>> Burst(uint32_t seed, int32_t shape, int32_t distribution, int32_t n) {
    // The reset sets a seed of its own, so it has to come before Random_SetSeed, or every burst
    // would use the same numbers.
    ParticleTables_Reset();
    Random_SetSeed(seed);
    int32_t s = ParticleSystem_Create(), t = ParticleType_Create(), e = ParticleEmitter_Create(s);
    ParticleEmitter_Region(s, e, 100, 200, 50, 150, shape, distribution);
    ParticleEmitter_Burst(s, e, t, n);
    std::vector<std::pair<float, float>> out;
    for (int32_t i = 0; i < ParticleSystem_ParticleCount(s); ++i) out.push_back({ParticleAt(s, i)->x, ParticleAt(s, i)->y});
    return out;
  }
};

TEST_F(ParticleMainTest, TypeSlotsAreReusedWithTheirDefaults) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ParticleType_Create(), i);
  // Blend and size are moved off their defaults so that the checks after reuse would notice a slot
  // that kept its old values.
  ParticleType_Blend(1, true);
  ParticleType_Size(1, 3, 4, 1, 1);
  ParticleType_Destroy(1);
  EXPECT_FALSE(ParticleType_Exists(1));
  EXPECT_EQ(ParticleType_Create(), 1);
  const SParticleType* t = ParticleType_Get(1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->additive, 0);
  EXPECT_EQ(t->sizeMin, 1);
  EXPECT_EQ(t->sprite, -1);
  EXPECT_EQ(t->lifeMin, 100);
  EXPECT_EQ(t->gravityDirection, 270);
  EXPECT_EQ(t->colours[0], 0xFFFFFF);
  EXPECT_EQ(t->animate, 1);
  EXPECT_EQ(ParticleType_Count(), 3);
  // Bad ids change nothing and answer false.
  for (int32_t bad : {-1, 3, INT32_MIN, INT32_MAX}) {
    ParticleType_Shape(bad, 2);
    EXPECT_FALSE(ParticleType_Exists(bad));
  }
}

TEST_F(ParticleMainTest, TypeSettersWriteTheirFields) {
  int32_t t = ParticleType_Create();
  ParticleType_Sprite(t, 4, false, true, true);
  // Choosing a shape drops the sprite set on the line above, which is why the sprite reads -1
  // again.
  ParticleType_Shape(t, 7);
  EXPECT_EQ(ParticleType_Get(t)->sprite, -1);
  EXPECT_EQ(ParticleType_Get(t)->shape, 7);
  ParticleType_Alpha2(t, 1, 0);
  EXPECT_FLOAT_EQ(ParticleType_Get(t)->alpha1, 1);
  // The two-value form fills the middle alpha with the mean: (1 + 0) / 2 = 0.5.
  EXPECT_FLOAT_EQ(ParticleType_Get(t)->alpha2, 0.5f);
  EXPECT_FLOAT_EQ(ParticleType_Get(t)->alpha3, 0);
  // All setters get the same int32_t-only signature through lambdas, so one loop can run them on
  // the same type. Each call must overwrite the mode left by the one before.
  const struct {
    void (*set)(int32_t);
    int32_t mode;
  } colours[] = {{[](int32_t i) { ParticleType_Colour1(i, 5); }, 0},
                 {[](int32_t i) { ParticleType_Colour2(i, 5, 6); }, 1},
                 {[](int32_t i) { ParticleType_Colour3(i, 5, 6, 7); }, 2},
                 {[](int32_t i) { ParticleType_ColourRGB(i, 1, 2, 3, 4, 5, 6); }, 3},
                 {[](int32_t i) { ParticleType_ColourHSV(i, 1, 2, 3, 4, 5, 6); }, 4},
                 {[](int32_t i) { ParticleType_ColourMix(i, 5, 6); }, 5}};
  for (const auto& c : colours) {
    c.set(t);
    EXPECT_EQ(ParticleType_Get(t)->colourMode, c.mode);
    // Modes 3 and 4 store component ranges, whose first number is 1 here, while the others store
    // whole colours starting with 5.
    EXPECT_EQ(ParticleType_Get(t)->colours[0], c.mode >= 3 && c.mode <= 4 ? 1 : 5);
  }
}

TEST_F(ParticleMainTest, RandomValuesStayInTheirRange) {
  EXPECT_EQ(Particle_Random(5, 5, 0), 5);
  EXPECT_EQ(Particle_Random(5, 5, 2), 5);
  // With the ends reversed, the first one comes back unchanged.
  EXPECT_EQ(Particle_Random(7, 3, 1), 7);
  // Inverse gaussian values gather at both ends, gaussian ones in the middle.
  double ends[3] = {};
  for (int32_t d = 0; d < 3; ++d)
    for (int i = 0; i < 4000; ++i) {
      float v = Particle_Random(10, 20, d);
      ASSERT_GE(v, 10);
      ASSERT_LE(v, 20);
      ends[d] += std::fabs(v - 15);
    }
  EXPECT_GT(ends[2], ends[0]);
  EXPECT_LT(ends[1], ends[0]);
}

TEST_F(ParticleMainTest, ParticleArrayGrowsByHundreds) {
  int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
  // Capacity is the count rounded up to the next hundred. The 100th particle still fits, the 101st
  // takes it to 200, and 149 more in one call go straight past 200 to 300.
  const struct {
    int32_t add, count, capacity;
  } steps[] = {{1, 1, 100}, {99, 100, 100}, {1, 101, 200}, {149, 250, 300}};
  for (const auto& st : steps) {
    ParticleSystem_ParticlesCreate(s, 0, 0, t, st.add);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), st.count);
    EXPECT_EQ(ParticleSystem_Get(s)->capacity, st.capacity);
  }
  ParticleSystem_ClearParticles(s);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
  // Clearing gives up the array itself, not just the count.
  EXPECT_EQ(ParticleSystem_Get(s)->capacity, 0);
}

TEST_F(ParticleMainTest, BadSystemOrTypeIsLoggedAndMakesNothing) {
  int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
  Capture();
  ParticleSystem_ParticlesCreate(s + 1, 0, 0, t, 3);
  ParticleSystem_ParticlesCreateColour(s, 0, 0, t + 5, 0xFF, 3);
  int32_t e = ParticleEmitter_Create(s);
  // The type is checked once before the loop over the count.
  ParticleEmitter_Burst(s, e, t + 5, 1000);  // one report, not a thousand
  EXPECT_EQ(Log(),
            "part_particles_create :: particle system does not exist!\n"
            "part_particles_create :: particle type does not exist!\n"
            "part_particles_create :: particle type does not exist!\n");
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
  EXPECT_EQ(ParticleSystem_ParticleCount(s + 1), 0);
}

TEST_F(ParticleMainTest, InitDrawsStartValuesFromTheType) {
  int32_t s = ParticleSystem_Create(), t = ParticleType_Create();
  // The setters come before the creation, since a particle draws its start values from the type at
  // that moment and later changes would not reach them.
  ParticleType_Speed(t, 2, 4, 0, 0);
  ParticleType_Life(t, 10, 20);
  ParticleType_ColourRGB(t, 0, 255, 0, 0, 0, 0);
  ParticleType_Alpha3(t, 0.25f, 0.5f, 1);
  ParticleType_Sprite(t, 1, true, false, true);
  ParticleSystem_ParticlesCreate(s, 3, 4, t, 50);
  for (int32_t i = 0; i < 50; ++i) {
    const SParticle* p = ParticleAt(s, i);
    EXPECT_EQ(p->alive, 1);
    EXPECT_EQ(p->x, 3);
    // The previous position starts equal to the current one.
    EXPECT_EQ(p->previousY, 4);
    EXPECT_GE(p->speed, 2);
    // The upper end of a range is left out, for speed as for life.
    EXPECT_LT(p->speed, 4);
    EXPECT_GE(p->life, 10);
    EXPECT_LT(p->life, 20);
    // Green and blue are fixed at 0 and red may be anything, so the low byte is red and the two
    // above it must be clear.
    EXPECT_EQ(p->colour & 0xFFFF00u, 0u);
    EXPECT_EQ(p->alpha, 0.25f);
    EXPECT_LT(p->image, 10000);
    EXPECT_LT(p->seed, 100000);
  }
  ParticleSystem_ParticlesCreateColour(s, 0, 0, t, 0x123456, 1);
  // The first 50 particles fill slots 0 to 49, so the new one is at 50. Its given colour wins over
  // the range set in the type.
  EXPECT_EQ(ParticleAt(s, 50)->colour, 0x123456u);
}

TEST_F(ParticleMainTest, BurstsRepeatWithTheSameSeed) {
  const struct {
    int32_t shape, distribution;
  } cases[] = {{PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR}, {PS_SHAPE_ELLIPSE, PS_DISTR_GAUSSIAN},
               {PS_SHAPE_DIAMOND, PS_DISTR_INVGAUSSIAN}, {PS_SHAPE_LINE, PS_DISTR_INVGAUSSIAN}};
  for (const auto& c : cases) {
    auto a = Burst(7, c.shape, c.distribution, 200), b = Burst(7, c.shape, c.distribution, 200);
    ASSERT_EQ(a.size(), 200u);
    EXPECT_EQ(a, b) << c.shape;
    for (const auto& p : a) {
      // Maps the region, x 100 to 200 and y 50 to 150, onto 0 to 1: a particle at (150, 75) gives
      // d = 0.5 and e = 0.25. The shape tests below then work around the centre (0.5, 0.5).
      float d = (p.first - 100) / 100, e = (p.second - 50) / 100;
      ASSERT_GE(d, 0);
      ASSERT_LE(d, 1);
      ASSERT_GE(e, 0);
      ASSERT_LE(e, 1);
      if (c.shape == PS_SHAPE_ELLIPSE) {
        // A circle of radius 0.5 has a squared radius of 0.25; the extra 0.0001 allows for float
        // rounding.
        EXPECT_LE((d - 0.5f) * (d - 0.5f) + (e - 0.5f) * (e - 0.5f), 0.2501f);
      } else if (c.shape == PS_SHAPE_DIAMOND) {
        EXPECT_LE(std::fabs(d - 0.5f) + std::fabs(e - 0.5f), 0.5001f);
      } else if (c.shape == PS_SHAPE_LINE) {
        // The line runs from corner to corner, so both fractions must agree.
        EXPECT_NEAR(d, e, 1e-5);
      }
    }
  }
  EXPECT_NE(Burst(7, 0, 0, 20), Burst(8, 0, 0, 20));
}

TEST_F(ParticleMainTest, NegativeBurstIsAChance) {
  int32_t s = ParticleSystem_Create(), t = ParticleType_Create(), e = ParticleEmitter_Create(s);
  // A count of -4 means one particle with a chance of one in four, so 4000 bursts give about 1000.
  // The seed is fixed by the fixture, so the result is the same on each run.
  for (int i = 0; i < 4000; ++i) ParticleEmitter_Burst(s, e, t, -4);
  EXPECT_GT(ParticleSystem_ParticleCount(s), 800);
  EXPECT_LT(ParticleSystem_ParticleCount(s), 1200);
  ParticleEmitter_Burst(s, e, t, INT32_MIN);  // no positive counterpart: still a chance, no overflow
  ParticleEmitter_Burst(s, e + 1, t, 5);      // unused emitter
  ParticleEmitter_Burst(s + 1, e, t, 5);      // bad system
  // Of the three calls above, just the first may add a particle: at most 1199 + 1 = 1200.
  EXPECT_LT(ParticleSystem_ParticleCount(s), 1201);
}

TEST_F(ParticleMainTest, HugeCountsStopAtTheSystemLimit) {
  int32_t s = ParticleSystem_Create(), t = ParticleType_Create(), e = ParticleEmitter_Create(s);
  Capture();
  // Leaves room for ten, so the huge burst has to be cut down to ten instead of looping to
  // INT32_MAX.
  ParticleSystem_ParticlesCreate(s, 0, 0, t, PARTICLE_SYSTEM_LIMIT - 10);
  ParticleEmitter_Burst(s, e, t, INT32_MAX);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), PARTICLE_SYSTEM_LIMIT);
  ParticleSystem_ParticlesCreate(s, 0, 0, t, INT32_MAX);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), PARTICLE_SYSTEM_LIMIT);
  EXPECT_NE(Log().find("particle system is full"), std::string::npos);
}

TEST_F(ParticleMainTest, ComponentSlots) {
  int32_t s = ParticleSystem_Create();
  // The five component kinds share the same function signatures, so one table of function pointers
  // puts them all through the same slot rules.
  const struct {
    const char* kind;
    int32_t (*create)(int32_t);
    void (*destroy)(int32_t, int32_t);
    void (*destroyAll)(int32_t);
    bool (*exists)(int32_t, int32_t);
  } kinds[] = {
      {"emitter", ParticleEmitter_Create, ParticleEmitter_Destroy, ParticleEmitter_DestroyAll, ParticleEmitter_Exists},
      {"attractor", ParticleAttractor_Create, ParticleAttractor_Destroy, ParticleAttractor_DestroyAll,
       ParticleAttractor_Exists},
      {"destroyer", ParticleDestroyer_Create, ParticleDestroyer_Destroy, ParticleDestroyer_DestroyAll,
       ParticleDestroyer_Exists},
      {"deflector", ParticleDeflector_Create, ParticleDeflector_Destroy, ParticleDeflector_DestroyAll,
       ParticleDeflector_Exists},
      {"changer", ParticleChanger_Create, ParticleChanger_Destroy, ParticleChanger_DestroyAll, ParticleChanger_Exists}};
  for (const auto& k : kinds) {
    EXPECT_EQ(k.create(s + 1), -1) << k.kind;
    EXPECT_EQ(k.create(s), 0) << k.kind;
    EXPECT_EQ(k.create(s), 1) << k.kind;
    k.destroy(s, 0);
    EXPECT_FALSE(k.exists(s, 0)) << k.kind;
    EXPECT_TRUE(k.exists(s, 1)) << k.kind;
    EXPECT_FALSE(k.exists(s, 2)) << k.kind;
    EXPECT_FALSE(k.exists(s, -1)) << k.kind;
    // The lowest free slot is taken first: 0 was destroyed while 1 is still in use.
    EXPECT_EQ(k.create(s), 0) << k.kind;
    k.destroyAll(s);
    EXPECT_FALSE(k.exists(s, 1)) << k.kind;
    EXPECT_EQ(k.create(s), 0) << k.kind;
  }
  // Clears restore each kind's defaults.
  int32_t c = ParticleChanger_Create(s);
  ParticleChanger_Types(s, c, 3, 4);
  ParticleChanger_Clear(s, c);
  EXPECT_EQ(ParticleSystem_Get(s)->changers.items[c]->type1, -1);
  int32_t a = ParticleAttractor_Create(s);
  // Additive is set to false so that the 1 found after the clear must come from the defaults.
  ParticleAttractor_Force(s, a, 1, 2, 1, false);
  ParticleAttractor_Clear(s, a);
  EXPECT_EQ(ParticleSystem_Get(s)->attractors.items[a]->additive, 1);
  EXPECT_EQ(ParticleSystem_Get(s)->attractors.items[a]->force, 0);
  // Destroying the system frees its components; its slot is taken again.
  ParticleSystem_Depth(s, 4);
  ParticleSystem_Destroy(s);
  EXPECT_FALSE(ParticleSystem_Exists(s));
  EXPECT_EQ(ParticleEmitter_Create(s), -1);
  EXPECT_EQ(ParticleSystem_Create(), s);
  EXPECT_EQ(ParticleSystem_Get(s)->depth, 0);
  EXPECT_EQ(ParticleSystem_Get(s)->drawOrder, 1);
  EXPECT_EQ(ParticleSystem_Get(s)->emitters.count, 0);
}

TEST_F(ParticleMainTest, ShapeTexturesComeFromTheBuiltInPages) {
  // Without the page table there is nothing to make.
  GR_D3D_SetTexturePageData(nullptr, 0);
  // Creating the textures must get through without page data and leave the table empty. The ids -1
  // and 14 lie outside the table and also give null.
  Particle_CreateTextures();
  EXPECT_EQ(Particle_ShapeTexture(0), nullptr);
  EXPECT_EQ(Particle_ShapeTexture(-1), nullptr);
  EXPECT_EQ(Particle_ShapeTexture(14), nullptr);
}

}  // namespace
