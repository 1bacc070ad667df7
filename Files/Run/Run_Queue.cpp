#include "Files/Run/Run_Queue.h"

#include "Platform/MemoryManager.h"

InstanceQueue Run_ObjectChangeQueue = {nullptr, 0, 0};
InstanceQueue Run_DepthChangeQueue = {nullptr, 0, 0};
InstanceQueue Run_ActivationChangeQueue = {nullptr, 0, 0};
int64_t Run_StageCounter = 0;

bool InstanceQueue::Contains(const CInstance* inst) const {
  for (int32_t i = 0; i < count; ++i) {
    if (items[i] == inst) return true;
  }
  return false;
}

void InstanceQueue::AddUnique(CInstance* inst) {
  if (Contains(inst)) return;
  if (count == capacity) {
    capacity = capacity == 0 ? 32 : capacity * 2;
    items = static_cast<CInstance**>(MEM_REALLOC(items, sizeof(CInstance*) * capacity));
  }
  items[count++] = inst;
}

void InstanceQueue::Remove(CInstance* inst) {
  int32_t w = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (items[i] != inst) items[w++] = items[i];
  }
  count = w;
}

void InstanceQueue::Free() {
  MEM_FREE(items);
  items = nullptr;
  capacity = count = 0;
}

void Run_ClearQueues() {
  Run_ObjectChangeQueue.Clear();
  Run_DepthChangeQueue.Clear();
}

void Run_FreeQueues() {
  Run_ObjectChangeQueue.Free();
  Run_DepthChangeQueue.Free();
  Run_ActivationChangeQueue.Free();
}
