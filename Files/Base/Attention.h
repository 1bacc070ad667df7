// The word every long loop reads on each pass (a script's branch, an
// interpreter pass, a built-in's inner loop): set when the main thread should
// read its messages now, whatever the pass costs. A signal handler sets it
// (SIGTERM, SIGINT), and the ticker sets it every ATTENTION_TICK_MS while the
// shell runs, so the window's close is heard within one pass of that; the
// message pump clears it. Reading it is one relaxed load.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int32_t ATTENTION_TICK_MS = 100;

extern std::atomic<uint32_t> g_Attention;
static_assert(std::atomic<uint32_t>::is_always_lock_free, "set from a signal handler");

inline bool Attention_Due() { return g_Attention.load(std::memory_order_relaxed) != 0; }
// Async-signal-safe.
inline void Attention_Raise() { g_Attention.store(1, std::memory_order_relaxed); }
inline void Attention_Clear() { g_Attention.store(0, std::memory_order_relaxed); }

// The ticker's thread, for the length of a shell's run; Stop waits for it.
void Attention_StartTicker();
void Attention_StopTicker();
