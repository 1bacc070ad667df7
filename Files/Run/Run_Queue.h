// The deferred instance queues that the game step applies between stages,
// and the stage counter that stamps new instances.
#pragma once
#include <cstdint>

class CInstance;

struct InstanceQueue {
  CInstance** items;
  int32_t capacity;
  int32_t count;
  // This queue's bit in each instance's queuedIn: membership without a scan.
  uint8_t bit;

  // Appends unless already present; the capacity doubles when full.
  void AddUnique(CInstance* inst);
  void Remove(CInstance* inst);
  // Takes every one of `dead` that is queued out in one pass, keeping the
  // order of the rest.
  void RemoveMany(CInstance* const* dead, int32_t n);
  bool Contains(const CInstance* inst) const;
  void Clear();
  void Free();
};

extern InstanceQueue Run_ObjectChangeQueue;
extern InstanceQueue Run_DepthChangeQueue;
extern InstanceQueue Run_ActivationChangeQueue;

extern int64_t Run_StageCounter;

void Run_ClearQueues();
bool Run_QueuesEmpty();
// Takes `dead` (to be freed) out of every queue, one pass a queue.
void Run_DequeueMany(CInstance* const* dead, int32_t n);
// Process teardown: releases the three queues' storage.
void Run_FreeQueues();
