#include "Files/Runner/Runner_Connect.h"

#include "Files/Code/Code_Error.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Services.h"
#include "Files/Run/Run_Shell.h"
#include "support/LeakCheck.h"

namespace {

class RunnerConnectTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    saved_ = Error_GetServices();
    Error_SetServices(ErrorServices{});
    Run_ResetServices();
    Error_ResetState();
    Error_SetDisplay(false);
  }
  void TearDown() override {
    // The quit the test's pump took ends with the frame loop, as in a game.
    Run_Running = 0;
    Shell_FrameLoop(0);
    Error_ResetState();
    Error_SetServices(saved_);
    Run_ResetServices();
    Run_PendingRoomCode = -1;
    Run_Running = 0;
    LeakCheckedTest::TearDown();
  }
  ErrorServices saved_;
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

}  // namespace
