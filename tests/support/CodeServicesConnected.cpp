// Unit tests run the script runtime without the whole start-up: its
// services (consoles, profiler, debugger, the world's with targets) are
// connected once for the process the way start-up connects them.
#include <gtest/gtest.h>

#include "Files/Runner/Runner_Connect.h"

namespace {

class CCodeServicesConnected : public testing::Environment {
 public:
  void SetUp() override { Runner_ConnectCode(); }
};

testing::Environment* const g_codeServices = testing::AddGlobalTestEnvironment(new CCodeServicesConnected);

}  // namespace
