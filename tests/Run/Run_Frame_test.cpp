#include "Run/Run_Frame.h"

#include <string>
#include <vector>

#include "Debug/Debug_Link.h"
#include "Instance/Instance_Class.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Global.h"
#include "Run/Run_Services.h"
#include "Run/Run_Step.h"
#include "Run/Run_Timing.h"
#include "support/LeakCheck.h"

namespace {

// A clock in microseconds that the test and the sleeps move; every reading
// also moves it by 10 us, so the spin of a wait comes to an end.
uint64_t g_now = 0;
std::vector<uint32_t> g_sleeps;
uint64_t FakeCounter() { return g_now += 10; }
void FakeSleep(uint32_t ms) {
  g_sleeps.push_back(ms);
  g_now += uint64_t(ms) * 1000;
}
int64_t g_stepCost = 0;
std::vector<std::string> g_events;
int g_presented = 0, g_frames = 0;

class FrameTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    g_now = 1000000;
    g_sleeps.clear();
    g_events.clear();
    g_stepCost = 0;
    g_presented = g_frames = 0;
    Timing_SetCounter(FakeCounter, 1000000);
    Timing_SetSleeper(FakeSleep);
    Timing_Init();
    Run_ResetServices();
    SRunServices& s = Run_Services();
    s.HandleStep = [](int32_t kind) {
      if (kind == 0) g_now += uint64_t(g_stepCost);
    };
    s.PerformEventAll = [](int32_t type, int32_t sub) {
      g_events.push_back(std::to_string(type) + ":" + std::to_string(sub) + "@" +
                         std::to_string(Run_CurrentRoomIndex));
    };
    s.EndFrame = [](bool present) {
      ++g_frames;
      if (present) ++g_presented;
    };
    Room_InitTables();
    Run_Running = 0;
    Run_PendingRoomCode = -1;
    Run_CurrentRoom = nullptr;
  }
  void TearDown() override {
    Run_EndGame();
    Run_FreeHeldInstances();
    Room_Free();
    Run_ResetServices();
    Timing_SetCounter(nullptr, 0);
    Timing_SetSleeper(nullptr);
    Timing_Init();
    Run_Running = 0;
    Run_PendingRoomCode = -1;
    LeakCheckedTest::TearDown();
  }
  // Rooms 0 .. n-1 with the given speeds, in that order.
  void MakeRooms(std::vector<int32_t> speeds) {
    std::vector<int32_t> order;
    for (size_t i = 0; i < speeds.size(); ++i) {
      CRoom* r = new CRoom();
      r->speed = speeds[i];
      Room_InsertTemplate(int32_t(i), r);
      order.push_back(int32_t(i));
    }
    Room_SetOrder(order.data(), int32_t(order.size()));
  }
};

TEST_F(FrameTest, BudgetFollowsRoomSpeed) {
  struct {
    int32_t speed;
    int64_t elapsed, wait;
  } cases[] = {{60, 5000, 11666}, {30, 12000, 21333}, {0, 250000, 750000}, {30, 40000, 0},
               {1, 0, 1000000},   {60, -5000000, 1000000}};
  for (auto& c : cases) EXPECT_EQ(Run_FrameBudget(c.speed, c.elapsed), c.wait) << c.speed << " " << c.elapsed;
}

TEST_F(FrameTest, WaitSleepsWholeMillisecondsThenSpins) {
  Timing_Sleep(11666);
  ASSERT_EQ(g_sleeps.size(), 1u);
  EXPECT_EQ(g_sleeps[0], 10u);  // (11666 - 1000) / 1000
  g_sleeps.clear();
  uint64_t start = g_now;
  Timing_Sleep(1999);  // below 2 ms: only the spin
  EXPECT_TRUE(g_sleeps.empty());
  EXPECT_GE(g_now - start, 1999u);
  Timing_Sleep(5000000);  // capped at 3 s
  EXPECT_EQ(g_sleeps.back(), 2999u);
}

TEST_F(FrameTest, FramesArePacedAndCounted) {
  MakeRooms({60});
  g_stepCost = 5000;
  Run_Start();
  ASSERT_EQ(Run_Running, 1);
  ASSERT_NE(Run_CurrentRoom, nullptr);
  int64_t first = int64_t(Timing_Time());
  for (int i = 0; i < 130; ++i) Run_FrameTick();
  // Each frame took 5 ms of step and was granted the rest of its 16.67 ms.
  EXPECT_GE(Run_FrameTiming().wait, 11000);
  EXPECT_LE(Run_FrameTiming().wait, 11666);
  int64_t spent = int64_t(Timing_Time()) - first;
  EXPECT_NEAR(double(spent) / 130.0, 16666.0, 400.0);
  EXPECT_NEAR(Run_Fps, 60, 1);
  EXPECT_EQ(g_presented, 130);
}

// The debugger link owns the pause and the room-speed wait; the frame loop
// only asks it.
TEST_F(FrameTest, DebuggerPauseHoldsTheStepAndRoomSpeedSyncDropsTheWait) {
  MakeRooms({60});
  Run_Start();
  Run_FrameTick();
  ASSERT_EQ(Run_StepCounter, 1);
  Debug_Paused = 1;
  g_sleeps.clear();
  for (int i = 0; i < 3; ++i) Run_FrameTick();
  EXPECT_EQ(Run_StepCounter, 1);
  EXPECT_EQ(g_frames, 1);
  EXPECT_EQ(g_sleeps.size(), 3u) << "a held game keeps its pace";
  Debug_Paused = 0;
  Run_FrameTick();
  EXPECT_EQ(Run_StepCounter, 2);
  Debug_RoomSpeedSync = 0;
  g_sleeps.clear();
  for (int i = 0; i < 3; ++i) Run_FrameTick();
  Debug_RoomSpeedSync = 1;
  EXPECT_TRUE(g_sleeps.empty());
  EXPECT_EQ(Run_StepCounter, 5);
}

TEST_F(FrameTest, SlowFrameDoesNotWait) {
  MakeRooms({30});
  g_stepCost = 50000;
  Run_Start();
  Run_FrameTick();
  g_sleeps.clear();
  Run_FrameTick();
  EXPECT_EQ(Run_FrameTiming().wait, 0);
  EXPECT_TRUE(g_sleeps.empty());
}

TEST_F(FrameTest, SpeedZeroIsRepairedInTheRoom) {
  MakeRooms({0});
  Run_Start();
  EXPECT_EQ(Run_FrameTick(), 1);
  EXPECT_EQ(Run_CurrentRoom->speed, 1);
}

TEST_F(FrameTest, PendingRoomCodes) {
  MakeRooms({60, 60, 60});
  Run_Start();
  g_events.clear();

  Run_PendingRoomCode = 2;  // go to room 2: not presented, room ends and starts
  Run_FrameTick();
  EXPECT_EQ(Run_CurrentRoomIndex, 2);
  EXPECT_EQ(Run_PendingRoomCode, -1);
  EXPECT_EQ(g_presented, 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"7:5@0", "7:4@2"}));
  g_events.clear();

  Run_PendingRoomCode = -200;  // restart: game end, then a new game in the first room
  Run_FrameTick();
  EXPECT_EQ(Run_Running, 1);
  EXPECT_EQ(Run_CurrentRoomIndex, 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"7:5@2", "7:3@2", "7:2@0", "7:4@0"}));

  for (int32_t code : {-100, -400}) {
    Run_Running = 1;
    Run_PendingRoomCode = code;
    int before = g_presented;
    EXPECT_EQ(Run_FrameTick(), 60);
    EXPECT_EQ(Run_Running, 0) << code;
    EXPECT_EQ(g_presented, before + 1) << code;  // that frame is still shown
  }
}

TEST_F(FrameTest, RoomChangeInBeginStepStopsTheStep) {
  MakeRooms({60, 60});
  Run_Start();
  static std::vector<int32_t> kinds;
  kinds.clear();
  Run_Services().HandleStep = [](int32_t kind) {
    kinds.push_back(kind);
    if (kind == 1) Run_PendingRoomCode = 1;
  };
  int32_t steps = Run_StepCounter;
  Run_FrameTick();
  EXPECT_EQ(kinds, std::vector<int32_t>{1});
  EXPECT_EQ(Run_StepCounter, steps);
  EXPECT_EQ(Run_CurrentRoomIndex, 1);
}

TEST_F(FrameTest, UnknownNegativeCodeIsDropped) {
  MakeRooms({60});
  Run_Start();
  Run_PendingRoomCode = -300;
  Run_FrameTick();
  EXPECT_EQ(Run_Running, 1);
  EXPECT_EQ(Run_CurrentRoomIndex, 0);
  EXPECT_EQ(Run_PendingRoomCode, -1);
}

TEST_F(FrameTest, GameWithoutRoomsRunsAtSixty) {
  Run_Start();
  EXPECT_EQ(Run_CurrentRoom, nullptr);
  EXPECT_EQ(Run_FrameTick(), 60);
}

TEST_F(FrameTest, AnimationEndWrapsOnce) {
  MakeRooms({60});
  Run_Start();
  static int ends = 0;
  ends = 0;
  Run_Services().PerformEvent = [](CInstance*, int32_t type, int32_t sub) { ends += type == 7 && sub == 7; };
  CInstance* inst = new CInstance(0, 0, 100001, -1, false);
  InstanceList_Insert(&Run_CurrentRoom->active, inst);
  inst->image_index = 0;
  inst->image_speed = -1;  // no sprite: an image count of 0
  Run_GameStep();
  EXPECT_EQ(inst->image_index, -1.0f);
  inst->image_speed = 0;
  inst->image_index = 0;
  Run_GameStep();  // count 0 and index 0 or more: wraps every step
  EXPECT_EQ(inst->image_index, 0.0f);
  // No object handles Animation End here, so none is performed; the event
  // every step with a handler is shown by RunStepEndToEnd.
  EXPECT_EQ(ends, 0);
  InstanceList_Remove(&Run_CurrentRoom->active, inst);
  delete inst;
}

}  // namespace
