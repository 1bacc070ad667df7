/*
 * Checks the built-in particle effects: how their timing follows the room speed and frame rate,
 * when their systems and types are made, and how many particles each kind places and where. The
 * effects read the current room and Run_Fps, so the fixture puts its own 640 by 480 room at speed
 * 30 in those globals and restores them afterwards. Tests create an effect, then read the
 * particles back from the system above or below. Loops over cases reset the tables first where
 * particles are counted.
 */
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Global.h"
#include "ParticleTestSupport.h"
#include "support/LeakCheck.h"

namespace {

class EffectTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    ParticleTables_Reset();
    room_ = new CRoom();
    room_->speed = 30;
    room_->width = 640;
    room_->height = 480;
    saved_ = Run_CurrentRoom;
    savedFps_ = Run_Fps;
    Run_CurrentRoom = room_;
    Run_Fps = 30;
  }
  void TearDown() override {
    // The global goes back to the saved room before the fixture's room is deleted, so it never
    // points at freed memory.
    Run_CurrentRoom = saved_;
    Run_Fps = savedFps_;
    delete room_;
    ParticleTables_Reset();
    LeakCheckedTest::TearDown();
  }
  CRoom* room_ = nullptr;
  CRoom* saved_ = nullptr;
  int32_t savedFps_ = 0;
};

TEST_F(EffectTest, TimeFactor) {
  // The factor is 30 over the frame rate when that lags well behind the room speed: 60 and 45 give
  // 30/45. When the two are close the room speed counts instead: 60 and 55 give 30/60 = 0.5.
  const struct {
    int32_t speed, fps;
    float factor;
  } cases[] = {{30, 30, 1}, {60, 30, 1}, {60, 60, 0.5f}, {60, 45, 30.0f / 45}, {60, 55, 0.5f}, {120, 31, 30.0f / 31}};
  for (const auto& c : cases) {
    room_->speed = c.speed;
    Run_Fps = c.fps;
    EXPECT_FLOAT_EQ(Effect_TimeFactor(), c.factor) << c.speed << " " << c.fps;
  }
  Run_CurrentRoom = nullptr;
  EXPECT_EQ(Effect_TimeFactor(), 1);
}

TEST_F(EffectTest, FirstEffectMakesTheSystemsAndTypes) {
  Effect_Create(false, 0, 10, 20, 0, 0x00FF00);
  int32_t above = Effect_SystemAbove(), below = Effect_SystemBelow();
  ASSERT_TRUE(ParticleSystem_Exists(above));
  ASSERT_TRUE(ParticleSystem_Exists(below));
  EXPECT_EQ(ParticleSystem_Get(above)->depth, -100000);
  EXPECT_EQ(ParticleSystem_Get(below)->depth, 100000);
  EXPECT_EQ(ParticleType_Count(), EFFECT_TYPE_COUNT);
  ASSERT_EQ(ParticleSystem_ParticleCount(above), 21);
  EXPECT_EQ(ParticleSystem_ParticleCount(below), 0);
  int32_t black = 0;
  for (int32_t i = 0; i < 21; ++i) black += ParticleAt(above, i)->colour == 0 ? 1 : 0;
  EXPECT_EQ(black, 1);
  EXPECT_EQ(ParticleAt(above, 0)->colour, 0x00FF00u);

  // Clearing removes particles only; a destroyed system comes back with its depth.
  Effect_Clear();
  EXPECT_EQ(ParticleSystem_ParticleCount(above), 0);
  EXPECT_TRUE(ParticleSystem_Exists(above));
  ParticleSystem_Destroy(below);
  // The ids are asked for again after this call, because the destroyed system is made anew even
  // though the kind is unknown.
  Effect_Create(true, 12, 0, 0, 1, 0);  // no such kind: nothing made
  EXPECT_TRUE(ParticleSystem_Exists(Effect_SystemBelow()));
  EXPECT_EQ(ParticleSystem_Get(Effect_SystemBelow())->depth, 100000);
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_SystemBelow()), 0);
  EXPECT_EQ(ParticleType_Count(), EFFECT_TYPE_COUNT);
}

TEST_F(EffectTest, RingLivesLongerAtHigherRoomSpeeds) {
  // At speed 60 the time factor is 0.5, so life doubles from 10-12 to 20-24 steps and growth per
  // step halves from 0.15 to 0.075. The ring thus lasts as long and grows as far in real time.
  const struct {
    int32_t speed, fps, lifeMin, lifeMax;
    float grow;
  } cases[] = {{30, 30, 10, 12, 0.15f}, {60, 60, 20, 24, 0.075f}};
  for (const auto& c : cases) {
    ParticleTables_Reset();
    room_->speed = c.speed;
    Run_Fps = c.fps;
    for (int i = 0; i < 20; ++i) Effect_Create(true, 1, 0, 0, 0, 0xFF);
    int32_t s = Effect_SystemBelow();
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 20);
    for (int32_t i = 0; i < 20; ++i) {
      EXPECT_GE(ParticleAt(s, i)->life, c.lifeMin);
      EXPECT_LT(ParticleAt(s, i)->life, c.lifeMax);
    }
    EXPECT_FLOAT_EQ(ParticleType_Get(Effect_Type(6))->sizeIncrement, c.grow);
  }
}

TEST_F(EffectTest, ParticleCountsAndPlaces) {
  // Size 5 is not refused: kind 3 makes 150 particles for it, between the 75 of size 0 and the 250
  // of size 2. Kinds 10 and 11 ignore the given y of 100 and start above the room, at -30 to -10.
  const struct {
    int32_t kind, size, count;
    float yMin, yMax;
  } cases[] = {
      {3, 0, 75, 100, 100},     {3, 5, 150, 100, 100},  {3, 2, 250, 100, 100}, {4, 0, 6, 95, 105},
      {5, 2, 16, 70, 130},      {6, 1, 1, 100, 100},    {9, 2, 1, 100, 100},   {10, 2, 9, -30, -10},
      {11, 0, 1, -30, -10},     {2, 0, 1, 100, 100},
  };
  for (const auto& c : cases) {
    ParticleTables_Reset();
    Effect_Create(false, c.kind, 50, 100, c.size, 0xFF);
    int32_t s = Effect_SystemAbove();
    ASSERT_EQ(ParticleSystem_ParticleCount(s), c.count) << c.kind << "/" << c.size;
    for (int32_t i = 0; i < c.count; ++i) {
      EXPECT_GE(ParticleAt(s, i)->y, c.yMin) << c.kind;
      EXPECT_LE(ParticleAt(s, i)->y, c.yMax) << c.kind;
    }
  }
  // Rain lives for a fifth of the room's height in steps.
  ParticleTables_Reset();
  Effect_Create(true, 10, 0, 0, 0, 0);
  // 480 / 5 = 96, at room speed 30 where the time factor is 1.
  EXPECT_EQ(ParticleType_Get(Effect_Type(33))->lifeMin, 96);
}

}  // namespace
