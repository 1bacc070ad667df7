// Callback objects handed to the Steam client library. The library calls them
// through their virtual slots while it runs its callbacks, so the slot order
// and the two fields after the table pointer are fixed: Run(parameter),
// Run(parameter, I/O failure, call handle), GetCallbackSizeBytes(); then the
// flags byte (bit 0: registered) and the callback id.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Host/Host_Steam.h"
#include "Platform/MemoryManager.h"

// The library the Steam layer talks to.
ISteamLibrary* Steam_Library();

class CCallbackBase {
 public:
  explicit CCallbackBase(int32_t id) : m_flags(0), m_id(id) {}
  virtual void Run(void* param) = 0;
  virtual void Run(void* param, bool ioFailure, SteamAPICall call) = 0;
  virtual int GetCallbackSizeBytes() = 0;

  uint8_t m_flags;
  int32_t m_id;

 protected:
  ~CCallbackBase() = default;
};

// Engine objects that hold callbacks live in tracked memory.
struct CSteamAllocated {
  static void* operator new(size_t size) { return MEM_ALLOC(size); }
  static void operator delete(void* p) { MEM_FREE(p); }
};

// A callback for every result of one id; registered from construction to destruction.
template <class T, class P>
class CCallback final : public CCallbackBase {
 public:
  typedef void (T::*Handler)(P* param);
  CCallback(T* object, Handler handler, int32_t id) : CCallbackBase(id), m_object(object), m_handler(handler) {
    Register();
  }
  ~CCallback() { Unregister(); }
  CCallback(const CCallback&) = delete;
  CCallback& operator=(const CCallback&) = delete;

  void Register() {
    if (m_flags & 1) Steam_Library()->UnregisterCallback(this);
    Steam_Library()->RegisterCallback(this, m_id);
    m_flags |= 1;
  }
  void Unregister() {
    if (!(m_flags & 1)) return;
    Steam_Library()->UnregisterCallback(this);
    m_flags &= uint8_t(~1u);
  }
  bool Registered() const { return (m_flags & 1) != 0; }

  void Run(void* param) override { (m_object->*m_handler)(static_cast<P*>(param)); }
  void Run(void* param, bool, SteamAPICall) override { Run(param); }
  int GetCallbackSizeBytes() override { return int(sizeof(P)); }

 private:
  T* m_object;
  Handler m_handler;
};

// The result of one asynchronous call; setting a new call drops the pending one.
template <class T, class P>
class CCallResult final : public CCallbackBase {
 public:
  typedef void (T::*Handler)(P* param, bool ioFailure);
  CCallResult(T* object, Handler handler, int32_t id) : CCallbackBase(id), m_object(object), m_handler(handler) {}
  ~CCallResult() { Cancel(); }
  CCallResult(const CCallResult&) = delete;
  CCallResult& operator=(const CCallResult&) = delete;

  void Set(SteamAPICall call) {
    Cancel();
    m_call = call;
    if (call) Steam_Library()->RegisterCallResult(this, call);
  }
  void Cancel() {
    if (m_call) Steam_Library()->UnregisterCallResult(this, m_call);
    m_call = 0;
  }
  bool Pending() const { return m_call != 0; }
  SteamAPICall Call() const { return m_call; }

  void Run(void* param) override {
    m_call = 0;
    (m_object->*m_handler)(static_cast<P*>(param), false);
  }
  void Run(void* param, bool ioFailure, SteamAPICall call) override {
    if (call != m_call) return;
    m_call = 0;
    (m_object->*m_handler)(static_cast<P*>(param), ioFailure);
  }
  int GetCallbackSizeBytes() override { return int(sizeof(P)); }

 private:
  T* m_object;
  Handler m_handler;
  SteamAPICall m_call = 0;
};
