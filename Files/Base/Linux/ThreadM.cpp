// Threads and locks on POSIX threads.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <new>

#include "Files/Base/Thread.h"
#include "Platform/MemoryManager.h"

// CMutex keeps the system lock in a plain byte array, so a larger or stricter type must stop the
// build.
static_assert(sizeof(pthread_mutex_t) <= 64, "the lock fits CMutex's storage");
static_assert(alignof(pthread_mutex_t) <= 16, "the lock fits CMutex's storage");
static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "a thread id fits the handle");

namespace {

// Gives back pthread_create's own error code, and leaves *handle untouched on failure.
int SystemCreate(uint64_t* handle, void* (*entry)(void*), void* argument) {
  pthread_t t;
  int rc = pthread_create(&t, nullptr, entry, argument);  // default stack size
  if (rc == 0) *handle = uint64_t(t);
  return rc;
}

ThreadCreateFn g_create = SystemCreate;

pthread_mutex_t* SystemLock(unsigned char* storage) {
  return reinterpret_cast<pthread_mutex_t*>(storage);
}

// The routine receives the CThread and finds its Argument there. Its result goes to the join,
// where WaitForExit discards it.
void* Trampoline(void* p) {
  CThread* thread = static_cast<CThread*>(p);
  int32_t result = thread->Routine(thread);
  // The last access to the object from this thread. The release order lets an owner that reads 0
  // with acquire order see the routine's results.
  thread->Running.store(0, std::memory_order_release);
  return reinterpret_cast<void*>(intptr_t(result));
}

}  // namespace

// --- CMutex

CMutex::CMutex(const char* name) : Name(name) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // The holder may lock again, as the rest of the engine expects.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  new (m_Storage) pthread_mutex_t;
  pthread_mutex_init(SystemLock(m_Storage), &attr);
  pthread_mutexattr_destroy(&attr);
}

CMutex::~CMutex() { pthread_mutex_destroy(SystemLock(m_Storage)); }

// Each successful Lock needs its own Unlock, since the lock counts repeated takes by its holder.
bool CMutex::Lock() { return pthread_mutex_lock(SystemLock(m_Storage)) == 0; }

void CMutex::Unlock() { pthread_mutex_unlock(SystemLock(m_Storage)); }

void* CMutex::operator new(size_t size) {
  return MemoryManager::Alloc(uint32_t(size), __FILE__, __LINE__, true);
}
void CMutex::operator delete(void* p) { MemoryManager::Free(p); }

// --- CThread

CThread::CThread()
    : LastError(0),
      StopRequest(0),
      Running(0),
      Argument(nullptr),
      Routine(nullptr),
      TermLock(new CMutex("TermMutex")),
      m_Handle(0),
      m_HasHandle(false),
      m_Joined(false) {}

CThread::~CThread() {
  // The worker reads this object until it returns, so it must be gone first.
  if (m_HasHandle && !m_Joined) {
    // Only a request: a routine that never polls it keeps the destructor waiting.
    StopRequest.store(1, std::memory_order_release);
    WaitForExit();
  }
  // Freed after the join, as the routine may still use it until then.
  delete TermLock;
}

bool CThread::Start(ThreadRoutine routine, void* argument, int /*flag*/) {
  if (m_HasHandle || !routine) {
    // A thread object runs once; a second start would lose the first thread.
    LastError = EINVAL;
    return false;
  }
  Argument = argument;
  Routine = routine;
  // Set before the thread exists. Set afterwards, it could overwrite the 0 of a routine that had
  // already finished.
  Running.store(1, std::memory_order_release);
  uint64_t handle = 0;
  int rc = g_create(&handle, Trampoline, this);
  if (rc != 0) {
    // No handle is recorded, so Start may be tried again on this object.
    LastError = uint32_t(rc);
    Running.store(0, std::memory_order_release);
    return false;
  }
  // The routine may already be running here, so it must not rely on HasHandle.
  m_Handle = handle;
  m_HasHandle = true;
  return true;
}

void CThread::WaitForExit() {
  // A POSIX thread may be joined only once, so repeated calls return here.
  if (!m_HasHandle || m_Joined) return;
  pthread_join(pthread_t(m_Handle), nullptr);
  m_Joined = true;
}

void* CThread::operator new(size_t size) {
  return MemoryManager::Alloc(uint32_t(size), __FILE__, __LINE__, true);
}
void CThread::operator delete(void* p) { MemoryManager::Free(p); }

// --- Sleep and the creation hook

void Thread_Sleep(int32_t milliseconds) {
  if (milliseconds <= 0) {
    sched_yield();
    return;
  }
  // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part must stay below one second.
  timespec req{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
  // Receives the time left when a signal interrupts the sleep, so the loop finishes the full wait.
  timespec rem;
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

void Thread_SetCreateFunction(ThreadCreateFn fn) { g_create = fn ? fn : SystemCreate; }
