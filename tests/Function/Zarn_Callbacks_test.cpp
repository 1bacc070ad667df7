#include "Files/Function/Zarn_Callbacks.h"

#include <string>

#include "Files/Support/DS_Queue.h"
#include "support/DsTest.h"

namespace {

class CallbackTest : public DsTest {
 protected:
  void SetUp() override {
    DsTest::SetUp();
    savedDebug_ = DebugConsole;
    DebugConsole = &debug_;
    savedOutput_ = OutputConsole;
    OutputConsole = &output_;
  }
  void TearDown() override {
    if (ScriptCallback_GetQueue() >= 0) {
      Call(F_DsQueueDestroy, {ScriptCallback_GetQueue()});
      ScriptCallback_SetQueue(-1);
    }
    OS_ResetPause();
    DebugConsole = savedDebug_;
    OutputConsole = savedOutput_;
    DsTest::TearDown();
  }
  CaptureConsole debug_, output_;
  tagIConsole* savedDebug_ = nullptr;
  tagIConsole* savedOutput_ = nullptr;
};

TEST_F(CallbackTest, MalformedValuesAreDroppedAndEveryCallRuns) {
  // Without a queue the drain does nothing.
  ScriptCallback_ProcessQueue();
  EXPECT_EQ(output_.text, "");

  Val q = Call(F_DsQueueCreate, {});
  ScriptCallback_SetQueue(int32_t(q.Real()));
  // "a" is dropped; 9 with 0 arguments; -1 dropped; 8 with one argument "x";
  // 7 announcing 5 arguments of which only one is there.
  for (Val v : {Val("a"), Val(9), Val(0), Val(-1), Val(8), Val(1), Val("x"), Val(7), Val(5), Val(3)})
    Call(F_DsQueueEnqueue, {q, v});
  ScriptCallback_ProcessQueue();
  EXPECT_EQ(DsQueue_Size(int32_t(q.Real())), 0);
  // None of the scripts exists: each of the three calls is reported and the drain goes on.
  size_t reports = 0;
  for (size_t at = 0; (at = output_.text.find("ERROR in", at)) != std::string::npos; ++at) ++reports;
  EXPECT_EQ(reports, 3u) << output_.text;
}

TEST_F(CallbackTest, PauseLastsOneFrame) {
  struct Step {
    int losses;  // activation losses before this frame's tick
    double paused;
  } steps[] = {{1, 1}, {0, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 0}};
  for (const Step& s : steps) {
    for (int i = 0; i < s.losses; ++i) OS_SetPauseEvent();
    PlatformServices_Tick();
    EXPECT_EQ(Call(F_OsIsPaused, {}).Real(), s.paused);
    EXPECT_EQ(Call(F_WindowHasFocus, {}).Real(), 1);
  }
  std::string log = debug_.text;
  size_t registered = 0, unregistered = 0;
  for (size_t at = 0; (at = log.find("Pause event has been registered for this frame\n", at)) != std::string::npos; ++at)
    ++registered;
  for (size_t at = 0; (at = log.find("Pause event has been unregistered\n", at)) != std::string::npos; ++at)
    ++unregistered;
  EXPECT_EQ(registered, 3u);
  EXPECT_EQ(unregistered, 2u);
  EXPECT_EQ(Call(F_OsIsPaused, {1}).Real(), 0);
  EXPECT_NE(output_.text.find("Illegal argument count"), std::string::npos);
}

}  // namespace
