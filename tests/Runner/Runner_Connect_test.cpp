#include "Files/Runner/Runner_Connect.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Services.h"
#include "Files/Physics/Physics_Fixture.h"
#include "Files/Physics/Physics_Joint.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Run/Run_Step.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Linux/Audio_OpenAL.h"
#include "Files/Support/Support_Async.h"
#include "support/LeakCheck.h"

namespace {

class RunnerConnectTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    saved_ = Code_Services();
    Run_ResetServices();
    Error_ResetState();
    Error_SetDisplay(false);
  }
  void TearDown() override {
    // The quit the test's pump took ends with the frame loop, as in a game.
    Run_Running = 0;
    Shell_FrameLoop(0);
    Error_ResetState();
    Code_Services() = saved_;
    Run_ResetServices();
    Run_PendingRoomCode = -1;
    Run_Running = 0;
    LeakCheckedTest::TearDown();
  }
  SCodeServices saved_;
};

// An aborting error stops the running game: the frame loop sees room code
// -400 and the quit message ends the loop.
TEST_F(RunnerConnectTest, AnAbortingErrorStopsTheGame) {
  Runner_ConnectModules();
  Run_PendingRoomCode = -1;
  Run_Running = 1;
  Error_Show("the game met an error", true);
  EXPECT_EQ(Run_PendingRoomCode, -400);
  ProcessMessages();
  EXPECT_EQ(Run_Running, 0);

  // A non-aborting error leaves the game running.
  Error_ResetState();
  Error_SetDisplay(false);
  Run_PendingRoomCode = -1;
  Run_Running = 1;
  Error_Show("a warning", false);
  EXPECT_EQ(Run_PendingRoomCode, -1);
  EXPECT_EQ(Run_Running, 1);
}

// Fixture definitions scripts made go with the game, so a restarted game
// starts its ids again and nothing is left at exit.
TEST_F(RunnerConnectTest, GameEndFreesPhysicsDefinitions) {
  Runner_ConnectModules();
  int32_t first = PhysicsFixture_Create()->id;
  PhysicsFixture_Create();
  Run_EndGame();
  EXPECT_EQ(PhysicsFixture_Find(first), nullptr);
  EXPECT_EQ(PhysicsFixture_Create()->id, 1);
  PhysicsFixture_FreeAll();
  PhysicsJoint_FreeAll();
}

// Start-up puts sound on OpenAL and sends audio results (group loads,
// playback and recording) to the asynchronous list, where their events fire.
TEST_F(RunnerConnectTest, SoundGoesToOpenALAndItsResultsToTheAsyncList) {
  Audio_SetDevice(nullptr);
  Runner_ConnectModules();
  EXPECT_EQ(Audio_Device(), Audio_OpenALDevice());
  for (int with = 0; with < 2; ++with) {
    HTTP_REQ_CONTEXT* before = g_pHttpHead;
    if (with) Audio_PostResultWithBuffer(-1, -1, 74);
    else Audio_PostResult(-1, 72);
    HTTP_REQ_CONTEXT* posted = g_pHttpHead;
    ASSERT_NE(posted, before) << "nothing reached the list";
    int32_t map = 0;
    EXPECT_EQ(posted->process(posted, posted->userData, &map), with ? 74 : 72);
    Async_Unlink(posted);
    posted->cleanup(posted);
    delete posted;
  }
  Audio_SetDevice(nullptr);
  Audio_SetResultPoster(nullptr);
  Audio_SetBufferResultPoster(nullptr);
}

}  // namespace
