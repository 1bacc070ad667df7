/*
 * Checks the life of a CThread and the locking of CMutex. A test passes Start a routine and a
 * pointer to data on its own stack; the routine reaches that data through Argument and reports
 * back through it, so the thread must end before the data goes away. Sleeps give a thread time to
 * reach the state under test.
 */
#include <errno.h>

#include <atomic>

#include "Files/Base/Thread.h"
#include "support/LeakCheck.h"

namespace {

class ThreadTest : public LeakCheckedTest {
 protected:
  void TearDown() override {
    // The creation hook is process-wide; left in place, it would make later threads fail to start.
    Thread_SetCreateFunction(nullptr);
    LeakCheckedTest::TearDown();
  }
};

// Runs until the gate opens; reports through the argument.
int32_t WaitForGate(CThread* t) {
  auto* gate = static_cast<std::atomic<int>*>(t->Argument);
  while (gate->load() == 0) Thread_Sleep(1);
  return 0;
}

int32_t PollStop(CThread* t) {
  auto* polls = static_cast<std::atomic<int>*>(t->Argument);
  while (!t->StopRequest.load()) {
    polls->fetch_add(1);
    Thread_Sleep(1);
  }
  return 7;
}

TEST_F(ThreadTest, RunningFlagFollowsTheRoutine) {
  CThread t;
  EXPECT_EQ(t.Running.load(), 0);
  EXPECT_FALSE(t.HasHandle());
  std::atomic<int> gate{0};
  ASSERT_TRUE(t.Start(WaitForGate, &gate, 0));
  EXPECT_TRUE(t.HasHandle());
  Thread_Sleep(5);
  EXPECT_EQ(t.Running.load(), 1);  // still inside the routine
  gate = 1;
  t.WaitForExit();
  EXPECT_EQ(t.Running.load(), 0);
  EXPECT_TRUE(t.HasHandle());  // finished keeps its handle
  t.WaitForExit();              // a second wait returns at once
  // A thread object runs once.
  EXPECT_FALSE(t.Start(WaitForGate, &gate, 1));
  EXPECT_EQ(t.Running.load(), 0);
}

TEST_F(ThreadTest, StopRequestEndsAPollingRoutine) {
  std::atomic<int> polls{0};
  CThread t;
  ASSERT_TRUE(t.Start(PollStop, &polls, 1));
  while (polls.load() < 2) Thread_Sleep(1);
  t.StopRequest = 1;
  t.WaitForExit();
  EXPECT_EQ(t.Running.load(), 0);

  // Deleting a thread object that still runs asks it to stop and waits.
  std::atomic<int> polls2{0};
  CThread* owned = new CThread();
  ASSERT_TRUE(owned->Start(PollStop, &polls2, 0));
  delete owned;
  // Once delete has returned the routine is over, so the count must stand still from here.
  int after = polls2.load();
  Thread_Sleep(5);
  EXPECT_EQ(polls2.load(), after);
}

TEST_F(ThreadTest, RefusedCreationIsReported) {
  // Like pthread_create, the hook returns its error code, which Start then keeps in LastError.
  Thread_SetCreateFunction([](uint64_t*, void* (*)(void*), void*) { return EAGAIN; });
  std::atomic<int> gate{1};
  CThread t;
  EXPECT_FALSE(t.Start(WaitForGate, &gate, 0));
  EXPECT_EQ(t.Running.load(), 0);
  EXPECT_EQ(t.LastError, uint32_t(EAGAIN));
  EXPECT_FALSE(t.HasHandle());
  t.WaitForExit();  // nothing to wait for
}

struct Shared {
  CMutex lock{"TestMutex"};
  int64_t counter = 0;
};

int32_t Increment(CThread* t) {
  auto* s = static_cast<Shared*>(t->Argument);
  for (int i = 0; i < 200000; ++i) {
    if (!s->lock.Lock()) return -1;
    // A plain read and write: without the lock the two threads would overwrite each other's sums,
    // and the total could fall short of 2 * 200000.
    s->counter = s->counter + 1;
    s->lock.Unlock();
  }
  return 0;
}

TEST_F(ThreadTest, TwoThreadsUnderOneMutexLoseNothing) {
  Shared s;
  // Declared after s and so destroyed before it: the threads end before the data they use.
  CThread a, b;
  ASSERT_TRUE(a.Start(Increment, &s, 0));
  ASSERT_TRUE(b.Start(Increment, &s, 0));
  a.WaitForExit();
  b.WaitForExit();
  EXPECT_EQ(s.counter, 400000);
}

int32_t TakeLock(CThread* t) {
  auto* s = static_cast<Shared*>(t->Argument);
  s->lock.Lock();
  s->counter = 1;
  s->lock.Unlock();
  return 0;
}

TEST_F(ThreadTest, HolderMayRelockOthersWait) {
  Shared s;
  ASSERT_TRUE(s.lock.Lock());
  ASSERT_TRUE(s.lock.Lock());
  // Two locks need two unlocks: after this one the other thread must still block.
  s.lock.Unlock();
  CThread t;
  ASSERT_TRUE(t.Start(TakeLock, &s, 0));
  Thread_Sleep(20);
  EXPECT_EQ(t.Running.load(), 1);  // still held once by this thread
  s.lock.Unlock();
  t.WaitForExit();
  EXPECT_EQ(s.counter, 1);
}

}  // namespace
