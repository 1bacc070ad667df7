#include "Files/Base/Attention.h"

#include "Files/Base/Thread.h"

std::atomic<uint32_t> g_Attention{0};

namespace {
CThread* g_ticker = nullptr;
constexpr int32_t kSlice = 10;  // how soon Stop is heard

int32_t Tick(CThread* self) {
  for (int32_t waited = 0; !self->StopRequest.load(); waited += kSlice) {
    if (waited >= ATTENTION_TICK_MS) {
      Attention_Raise();
      waited = 0;
    }
    Thread_Sleep(kSlice);
  }
  return 0;
}
}  // namespace

void Attention_StartTicker() {
  if (g_ticker) return;
  g_ticker = new CThread();
  // Without the thread the window's close is heard every 4,096 passes, as before.
  if (!g_ticker->Start(Tick, nullptr, 0)) {
    delete g_ticker;
    g_ticker = nullptr;
  }
}

void Attention_StopTicker() {
  if (!g_ticker) return;
  g_ticker->StopRequest.store(1);
  g_ticker->WaitForExit();
  delete g_ticker;
  g_ticker = nullptr;
  Attention_Clear();
}
