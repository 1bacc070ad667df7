// Unit tests run the script runtime without the whole start-up: its
// services (consoles, profiler, debugger, the world's with targets, the error
// report's view of the machine) are connected once for the process the way
// start-up connects them.
#include <gtest/gtest.h>

#include "Files/Code/Code_Services.h"
#include "Files/Runner/Runner_Connect.h"

namespace {

class CCodeServicesConnected : public testing::Environment {
 public:
  void SetUp() override {
    Runner_ConnectCode();
    // No game runs here: an error must not stop one (room code, quit message)
    // nor reach the window, the input or the global variables. The start-up
    // tests connect these themselves and put the table back.
    SCodeServices& c = Code_Services();
    c.GlobalVariables = nullptr;
    c.TimeLineName = nullptr;
    c.ApplyDisplayChanges = nullptr;
    c.SettleBeforeModal = nullptr;
    c.ClearInput = nullptr;
    c.SetPendingRoomCode = nullptr;
    c.PostQuit = nullptr;
  }
};

testing::Environment* const g_codeServices = testing::AddGlobalTestEnvironment(new CCodeServicesConnected);

}  // namespace
