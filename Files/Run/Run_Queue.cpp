/*
 * Holds instances awaiting a change in arrays of borrowed pointers. Membership is recorded twice,
 * in the array and as a bit in the instance's queuedIn, and adding or removing updates both. Clear
 * and RemoveMany read through the stored pointers, so an instance must be dequeued before it is
 * freed.
 */
#include "Files/Run/Run_Queue.h"

#include "Files/Instance/Instance_Class.h"
#include "Platform/MemoryManager.h"

// The bits must differ, since the three queues share one queuedIn byte.
InstanceQueue Run_ObjectChangeQueue = {nullptr, 0, 0, 1};
InstanceQueue Run_DepthChangeQueue = {nullptr, 0, 0, 2};
InstanceQueue Run_ActivationChangeQueue = {nullptr, 0, 0, 4};
int64_t Run_StageCounter = 0;

// A scan per addition made a step in which every instance changes its depth
// quadratic in the instances.
bool InstanceQueue::Contains(const CInstance* inst) const { return (inst->queuedIn & bit) != 0; }

void InstanceQueue::AddUnique(CInstance* inst) {
  if (Contains(inst)) return;
  if (count == capacity) {
    // Grows 32, 64, 128; the array may move, so a loop that adds entries must index through items
    // afresh.
    capacity = capacity == 0 ? 32 : capacity * 2;
    items = static_cast<CInstance**>(MEM_REALLOC(items, sizeof(CInstance*) * capacity));
  }
  items[count++] = inst;
  inst->queuedIn |= bit;
}

void InstanceQueue::Remove(CInstance* inst) {
  if (!Contains(inst)) return;
  inst->queuedIn &= uint8_t(~bit);
  int32_t w = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (items[i] != inst) items[w++] = items[i];
  }
  count = w;
}

void InstanceQueue::RemoveMany(CInstance* const* dead, int32_t n) {
  // An entry stays while its bit is set: clearing the dead ones' bits marks
  // them all, and one pass closes up the gaps.
  bool any = false;
  for (int32_t i = 0; i < n; ++i) {
    if (!Contains(dead[i])) continue;
    // An instance listed twice in dead is skipped the second time, its bit being clear.
    dead[i]->queuedIn &= uint8_t(~bit);
    any = true;
  }
  if (!any) return;
  int32_t w = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (Contains(items[i])) items[w++] = items[i];
  }
  count = w;
}

void InstanceQueue::Clear() {
  for (int32_t i = 0; i < count; ++i) items[i]->queuedIn &= uint8_t(~bit);
  count = 0;
}

void InstanceQueue::Free() {
  // Needs the array still there: a bit left set would make AddUnique ignore that instance later.
  Clear();
  MEM_FREE(items);
  items = nullptr;
  capacity = count = 0;
}

void Run_ClearQueues() {
  Run_ObjectChangeQueue.Clear();
  Run_DepthChangeQueue.Clear();
}

bool Run_QueuesEmpty() {
  return Run_ObjectChangeQueue.count == 0 && Run_DepthChangeQueue.count == 0 && Run_ActivationChangeQueue.count == 0;
}

void Run_DequeueMany(CInstance* const* dead, int32_t n) {
  Run_ObjectChangeQueue.RemoveMany(dead, n);
  Run_DepthChangeQueue.RemoveMany(dead, n);
  Run_ActivationChangeQueue.RemoveMany(dead, n);
}

void Run_FreeQueues() {
  Run_ObjectChangeQueue.Free();
  Run_DepthChangeQueue.Free();
  Run_ActivationChangeQueue.Free();
}
