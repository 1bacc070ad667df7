// Worker threads and the engine's one lock. Game logic stays on the main
// thread; workers take orders and hand back results through fields that the
// main thread polls, guarded by a CMutex.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// A mutual-exclusion lock. The name is a label for diagnostics only: locks
// with the same name are independent. The holder may take it again.
class CMutex {
 public:
  explicit CMutex(const char* name);
  ~CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  bool Lock();    // true once the caller holds the lock
  void Unlock();

  static void* operator new(size_t size);
  static void operator delete(void* p);

  const char* Name;

 private:
  alignas(16) unsigned char m_Storage[64];  // the system lock
};

class CThread;
typedef int32_t (*ThreadRoutine)(CThread* thread);

class CThread {
 public:
  CThread();
  // Asks a thread still running to stop and waits for it.
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Starts routine(this) at once on a new thread; false when the system
  // refused (LastError then holds its code). flag is accepted and unused.
  bool Start(ThreadRoutine routine, void* argument, int flag);
  // Blocks until the thread has ended; returns at once when none was started.
  void WaitForExit();

  bool HasHandle() const { return m_HasHandle; }

  uint32_t LastError;
  std::atomic<uint8_t> StopRequest;  // written by the owner, polled by the routine
  std::atomic<uint8_t> Running;      // 1 from Start until the routine returns
  void* Argument;
  ThreadRoutine Routine;
  CMutex* TermLock;  // "TermMutex"

  // Engine objects go through the tracked allocator.
  static void* operator new(size_t size);
  static void operator delete(void* p);

 private:
  uint64_t m_Handle;
  bool m_HasHandle;
  bool m_Joined;
};

// Suspends the calling thread; 0 gives up the rest of its time slice.
void Thread_Sleep(int32_t milliseconds);

// The system call that creates a thread: returns 0 or the system's error
// code. Replaceable so that a refused creation can be exercised; null puts
// the system's own back.
typedef int (*ThreadCreateFn)(uint64_t* handle, void* (*entry)(void*), void* argument);
void Thread_SetCreateFunction(ThreadCreateFn fn);
