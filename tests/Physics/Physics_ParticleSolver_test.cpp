// The particle solver's behaviours, each shown by a small scene with an
// outcome that can be measured: a heap's slope, a shape coming back, a
// spring swinging, a body keeping its distances, a droplet holding together.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Physics/Physics_Particles.h"
#include "Files/Physics/Physics_World.h"
#include "support/LeakCheck.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

class ParticleSolverTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    Physics_InstallAssertHandler();
    ASSERT_TRUE(Physics_OpenBox2D());
    world_ = Box2D->World_Construct(MEM_ALLOC(sizeof(b2World)), b2Vec2(0.0f, 10.0f));
    ps_ = new CParticleSystem(world_);
    ps_->SetRadius(0.25f);
  }
  void TearDown() override {
    delete ps_;
    Box2D->World_Destruct(world_);
    MEM_FREE(world_);
    LeakCheckedTest::TearDown();
  }

  void NoGravity() { world_->SetGravity(b2Vec2(0.0f, 0.0f)); }

  CParticleGroup* Box(uint32_t flags, uint32_t groupFlags, float x, float y, float hw, float hh,
                      float strength = 1.0f) {
    CPhysicsScopedShape<b2PolygonShape> box;
    Box2D->PolygonShape_SetAsBox(box.shape, hw, hh);
    SParticleGroupDef def;
    def.flags = flags;
    def.groupFlags = groupFlags;
    def.position.Set(x, y);
    def.strength = strength;
    def.shape = box.shape;
    return ps_->CreateParticleGroup(def);
  }

  // A static box whose top is at y.
  void Floor(float y, float x = 0.0f, float halfWidth = 50.0f) {
    b2BodyDef bd;
    bd.position.Set(x, y + 0.5f);
    StaticBox(bd, halfWidth, 0.5f);
  }

  // A static body at bd's position with a box of these half sizes.
  void StaticBox(const b2BodyDef& bd, float hw, float hh) {
    CPhysicsScopedShape<b2PolygonShape> box;
    Box2D->PolygonShape_SetAsBox(box.shape, hw, hh);
    b2FixtureDef fd;
    fd.shape = box.shape;
    Box2D->Body_CreateFixture(Box2D->World_CreateBody(world_, &bd), &fd);
  }

  void Run(int32_t steps) {
    for (int32_t i = 0; i < steps; ++i) {
      Box2D->World_Step(world_, kDt, 8, 3);
      ps_->Step(kDt);
    }
  }

  std::vector<b2Vec2> Positions(const CParticleGroup* g) {
    const b2Vec2* p = ps_->GetPositionBuffer();
    return std::vector<b2Vec2>(p + g->GetBufferIndex(), p + g->GetBufferIndex() + g->GetParticleCount());
  }

  static float Width(const std::vector<b2Vec2>& p) {
    float lo = p[0].x, hi = p[0].x;
    for (const b2Vec2& v : p) lo = std::min(lo, v.x), hi = std::max(hi, v.x);
    return hi - lo;
  }
  static float Height(const std::vector<b2Vec2>& p) {
    float lo = p[0].y, hi = p[0].y;
    for (const b2Vec2& v : p) lo = std::min(lo, v.y), hi = std::max(hi, v.y);
    return hi - lo;
  }
  // Root-mean-square distance from the centre.
  static float Spread(const std::vector<b2Vec2>& p) {
    b2Vec2 c(0.0f, 0.0f);
    for (const b2Vec2& v : p) c += v;
    c *= 1.0f / float(p.size());
    float sum = 0.0f;
    for (const b2Vec2& v : p) sum += b2DistanceSquared(v, c);
    return std::sqrt(sum / float(p.size()));
  }
  // Largest change of any distance between two particles of the group.
  static float DistanceChange(const std::vector<b2Vec2>& a, const std::vector<b2Vec2>& b) {
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
      for (size_t j = i + 1; j < a.size(); ++j)
        worst = std::max(worst, std::fabs(b2Distance(a[i], a[j]) - b2Distance(b[i], b[j])));
    return worst;
  }
  // Gives each particle of the group a fixed, scattered velocity.
  void Scatter(const CParticleGroup* g, float speed) {
    b2Vec2* v = ps_->GetVelocityBuffer();
    uint32_t seed = 12345;
    for (int32_t i = g->GetBufferIndex(); i < g->GetBufferIndex() + g->GetParticleCount(); ++i) {
      seed = seed * 1103515245u + 12345u;
      float a = float(seed >> 8) / float(1 << 24) * 6.2831853f;
      v[i].Set(speed * std::cos(a), speed * std::sin(a));
    }
  }

  b2World* world_;
  CParticleSystem* ps_;
};

// Two seconds after the same column falls, water has run flat and powder
// stands in a heap with a slope.
TEST_F(ParticleSolverTest, PowderHeapsWhereWaterSpreads) {
  Floor(10.0f, 0.0f, 500.0f);
  CParticleGroup* water = Box(PARTICLE_FLAG_WATER, 0, -20.0f, 7.0f, 1.0f, 3.0f);
  CParticleGroup* powder = Box(PARTICLE_FLAG_POWDER, 0, 20.0f, 7.0f, 1.0f, 3.0f);
  Run(120);
  std::vector<b2Vec2> w = Positions(water), p = Positions(powder);
  float waterSlope = std::atan2(Height(w), Width(w) / 2) * 180.0f / 3.14159265f;
  float powderSlope = std::atan2(Height(p), Width(p) / 2) * 180.0f / 3.14159265f;
  EXPECT_LT(waterSlope, 5.0f) << "water did not run flat";
  EXPECT_GT(powderSlope, 15.0f) << "powder did not keep a heap";
  for (const b2Vec2& v : p) ASSERT_LT(v.y, 10.0f) << "a grain went through the floor";
}

// A sheared elastic group takes its shape back; water keeps the shear.
TEST_F(ParticleSolverTest, ElasticGroupReturnsToItsShape) {
  NoGravity();
  CParticleGroup* elastic = Box(PARTICLE_FLAG_ELASTIC, 0, 0.0f, 0.0f, 1.5f, 1.5f);
  CParticleGroup* water = Box(PARTICLE_FLAG_WATER, 0, 10.0f, 0.0f, 1.5f, 1.5f);
  EXPECT_GT(ps_->GetTriadCount(), elastic->GetParticleCount());
  std::vector<b2Vec2> e0 = Positions(elastic), w0 = Positions(water);
  b2Vec2* p = ps_->GetPositionBuffer();
  for (int32_t i = 0; i < ps_->GetParticleCount(); ++i) p[i].x += 0.3f * (p[i].y - 0.0f);
  float shearedBy = DistanceChange(e0, Positions(elastic));
  Run(240);
  EXPECT_LT(DistanceChange(e0, Positions(elastic)), 0.25f * shearedBy);
  EXPECT_GT(DistanceChange(w0, Positions(water)), 0.5f * shearedBy);
}

// Halves of a spring group thrown apart swing back past their rest width and
// out again; a stronger group swings faster.
TEST_F(ParticleSolverTest, SpringGroupOscillates) {
  NoGravity();
  auto firstReturn = [&](float strength, int32_t* crossings) {
    CParticleGroup* g = Box(PARTICLE_FLAG_SPRING, 0, 0.0f, 0.0f, 2.0f, 0.5f, strength);
    EXPECT_GT(ps_->GetPairCount(), 0);
    float rest = Width(Positions(g));
    b2Vec2* v = ps_->GetVelocityBuffer();
    const b2Vec2* p = ps_->GetPositionBuffer();
    for (int32_t i = g->GetBufferIndex(); i < g->GetBufferIndex() + g->GetParticleCount(); ++i)
      v[i].Set(p[i].x < 0.0f ? -2.0f : 2.0f, 0.0f);
    int32_t back = -1;
    bool wide = false;
    *crossings = 0;
    for (int32_t step = 0; step < 300; ++step) {
      Run(1);
      bool nowWide = Width(Positions(g)) > rest + 0.01f;
      if (nowWide != wide) {
        ++*crossings;
        if (!nowWide && back < 0) back = step;
      }
      wide = nowWide;
    }
    ps_->DestroyParticlesInGroup(g);
    Run(1);
    return back;
  };
  int32_t weakCrossings = 0, strongCrossings = 0;
  int32_t weak = firstReturn(0.5f, &weakCrossings);
  int32_t strong = firstReturn(2.0f, &strongCrossings);
  EXPECT_GE(weakCrossings, 3) << "the spring did not swing out again";
  ASSERT_GT(weak, 0);
  ASSERT_GT(strong, 0);
  EXPECT_LT(strong, weak);
}

// A rigid group turns and moves as one body, in the air and on the floor.
TEST_F(ParticleSolverTest, RigidGroupMovesAsOneBody) {
  NoGravity();
  CParticleGroup* g = Box(0, PARTICLE_GROUP_RIGID, 0.0f, 0.0f, 1.0f, 0.5f);
  b2Vec2* v = ps_->GetVelocityBuffer();
  const b2Vec2* p = ps_->GetPositionBuffer();
  for (int32_t i = g->GetBufferIndex(); i < g->GetBufferIndex() + g->GetParticleCount(); ++i)
    v[i] = b2Vec2(1.0f, 0.0f) + b2Cross(1.0f, p[i]);
  std::vector<b2Vec2> start = Positions(g);
  Run(60);
  EXPECT_LT(DistanceChange(start, Positions(g)), 0.01f);
  EXPECT_NEAR(g->GetCenter().x, 1.0f, 0.05f);
  EXPECT_NEAR(g->GetAngle(), 1.0f, 0.05f);
  EXPECT_NEAR(g->GetAngularVelocity(), 1.0f, 0.02f);

  world_->SetGravity(b2Vec2(0.0f, 10.0f));
  Floor(3.0f);
  Run(180);
  EXPECT_LT(DistanceChange(start, Positions(g)), 0.05f) << "the body was squashed by the floor";
  for (const b2Vec2& q : Positions(g)) EXPECT_LT(q.y, 3.0f);
}

// Scattered tensile particles keep together as a droplet; water flies apart.
TEST_F(ParticleSolverTest, TensileDropletHoldsTogether) {
  NoGravity();
  CPhysicsScopedShape<b2CircleShape> circle;
  circle.shape->m_radius = 1.5f;
  SParticleGroupDef def;
  def.shape = circle.shape;
  def.flags = PARTICLE_FLAG_TENSILE;
  CParticleGroup* drop = ps_->CreateParticleGroup(def);
  def.flags = PARTICLE_FLAG_WATER;
  def.position.Set(20.0f, 0.0f);
  CParticleGroup* water = ps_->CreateParticleGroup(def);
  float d0 = Spread(Positions(drop)), w0 = Spread(Positions(water));
  Scatter(drop, 1.0f);
  Scatter(water, 1.0f);
  Run(180);
  EXPECT_LT(Spread(Positions(drop)), 1.5f * d0);
  EXPECT_GT(Spread(Positions(water)), 2.0f * w0);
}

// Viscous particles share their velocity: scattered motion dies down fast.
TEST_F(ParticleSolverTest, ViscousDampsScatteredMotion) {
  NoGravity();
  auto leftover = [&](uint32_t flags) {
    CParticleGroup* g = Box(flags, 0, flags ? 0.0f : 30.0f, 0.0f, 1.5f, 1.5f);
    Scatter(g, 1.0f);
    Run(20);
    b2Vec2 mean = g->GetLinearVelocity();
    const b2Vec2* v = ps_->GetVelocityBuffer();
    float sum = 0.0f;
    for (int32_t i = g->GetBufferIndex(); i < g->GetBufferIndex() + g->GetParticleCount(); ++i)
      sum += (v[i] - mean).Length();
    return sum / float(g->GetParticleCount());
  };
  float water = leftover(PARTICLE_FLAG_WATER);
  float viscous = leftover(PARTICLE_FLAG_VISCOUS);
  EXPECT_LT(viscous, 0.5f * water);
}

// Pressure: a column of water in a tank keeps most of its height under its
// own weight, and no two particles are squeezed together.
TEST_F(ParticleSolverTest, PressureHoldsTheColumnUp) {
  Floor(10.0f);
  for (float x : {-2.2f, 2.2f}) {
    b2BodyDef bd;
    bd.position.Set(x, 5.0f);
    StaticBox(bd, 0.2f, 5.0f);
  }
  CParticleGroup* g = Box(PARTICLE_FLAG_WATER, 0, 0.0f, 7.0f, 1.9f, 2.9f);
  float h0 = Height(Positions(g));
  Run(300);
  std::vector<b2Vec2> p = Positions(g);
  float h = Height(p), closest = 1e9f;
  for (size_t i = 0; i < p.size(); ++i)
    for (size_t j = i + 1; j < p.size(); ++j) closest = std::min(closest, b2Distance(p[i], p[j]));
  EXPECT_GT(h, 0.75f * h0);
  EXPECT_LT(h, 1.1f * h0);
  EXPECT_GT(closest, 0.4f * 2.0f * ps_->GetRadius()) << "particles were squeezed into each other";
  for (const b2Vec2& q : p) ASSERT_LT(q.y, 10.0f);
}

// Colour-mixing neighbours move towards each other's colour; the total stays.
TEST_F(ParticleSolverTest, ColourMixingNeighboursBlend) {
  NoGravity();
  SParticleDef red, blue;
  red.flags = blue.flags = PARTICLE_FLAG_COLOUR_MIXING;
  red.colour = {200, 0, 0, 255};
  blue.colour = {0, 0, 200, 255};
  red.position.Set(0.0f, 0.0f);
  blue.position.Set(0.3f, 0.0f);
  ps_->CreateParticle(red);
  ps_->CreateParticle(blue);
  SParticleDef plain = red;
  plain.flags = 0;
  plain.position.Set(10.0f, 0.0f);
  ps_->CreateParticle(plain);
  blue.flags = 0;
  blue.position.Set(10.3f, 0.0f);
  ps_->CreateParticle(blue);
  Run(1);
  const SParticleColour* c = ps_->GetColourBuffer();
  EXPECT_EQ(c[0].r, 150);
  EXPECT_EQ(c[1].r, 50);
  EXPECT_EQ(c[0].b, 50);
  EXPECT_EQ(c[0].r + c[1].r, 200);
  EXPECT_EQ(c[2].r, 200) << "mixing needs the flag on both";
}

// A group thrown at a solid group is held at its surface; thrown at a plain
// one it ploughs in.
TEST_F(ParticleSolverTest, SolidGroupKeepsOthersOut) {
  NoGravity();
  auto reach = [&](uint32_t groupFlags, float y) {
    CParticleGroup* target = Box(0, groupFlags, 0.0f, y, 1.5f, 1.5f);
    CParticleGroup* shot = Box(0, 0, -2.5f, y, 0.5f, 0.5f);
    b2Vec2* v = ps_->GetVelocityBuffer();
    for (int32_t i = shot->GetBufferIndex(); i < shot->GetBufferIndex() + shot->GetParticleCount(); ++i)
      v[i].Set(4.0f, 0.0f);
    float deepest = -10.0f;
    for (int32_t k = 0; k < 40; ++k) {
      Run(1);
      deepest = std::max(deepest, shot->GetCenter().x);
    }
    ps_->DestroyParticlesInGroup(target);
    ps_->DestroyParticlesInGroup(shot);
    return deepest;
  };
  float plain = reach(0, 0.0f);
  float solid = reach(PARTICLE_GROUP_SOLID, 30.0f);
  EXPECT_LT(solid, plain - 0.3f);
  EXPECT_LT(solid, -1.0f) << "the shot went into the solid group";
}

// Deleting keeps every index until the next step; then the particles go with
// their links, and the rest move down.
TEST_F(ParticleSolverTest, DeletedParticlesGoAtTheNextStep) {
  NoGravity();
  CParticleGroup* g = Box(PARTICLE_FLAG_SPRING, 0, 0.0f, 0.0f, 1.0f, 1.0f);
  int32_t n = ps_->GetParticleCount();
  int32_t pairs = ps_->GetPairCount();
  b2Vec2 last = ps_->GetPositionBuffer()[n - 1];
  ps_->DestroyParticle(0);
  CPhysicsScopedShape<b2CircleShape> circle;
  circle.shape->m_radius = 0.01f;
  ps_->DestroyParticlesInShape(*circle.shape, b2Transform(ps_->GetPositionBuffer()[1], b2Rot(0.0f)));
  EXPECT_EQ(ps_->GetParticleCount(), n);
  EXPECT_EQ(g->GetParticleCount(), n);
  EXPECT_EQ(ps_->GetPositionBuffer()[n - 1].x, last.x);
  Run(1);
  EXPECT_EQ(ps_->GetParticleCount(), n - 2);
  EXPECT_EQ(g->GetParticleCount(), n - 2);
  EXPECT_NEAR(ps_->GetPositionBuffer()[n - 3].x, last.x, 1e-4f);
  EXPECT_LT(ps_->GetPairCount(), pairs);
  for (int32_t k = 0; k < 10; ++k) Run(1);  // the links left still point at live particles
  ps_->DestroyParticlesInGroup(g);
  EXPECT_TRUE(ps_->OwnsGroup(g));
  Run(1);
  EXPECT_FALSE(ps_->OwnsGroup(g));
  EXPECT_EQ(ps_->GetPairCount(), 0);
}

}  // namespace
