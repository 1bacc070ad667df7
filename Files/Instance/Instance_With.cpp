#include "Files/Instance/Instance_With.h"

#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Queue.h"
#include "Platform/MemoryManager.h"

namespace {

void Add(SWithIterator* it, int32_t* capacity, CInstance* inst) {
  for (int32_t k = 0; k < it->count; ++k)
    if (it->targets[k] == inst) return;
  if (it->count == *capacity) {
    *capacity = *capacity ? *capacity * 2 : 16;
    it->targets = static_cast<CInstance**>(MEM_REALLOC(it->targets, sizeof(CInstance*) * size_t(*capacity)));
  }
  it->targets[it->count++] = inst;
}

void AddPending(SWithIterator* it, int32_t* capacity, const InstanceQueue& queue, int32_t object) {
  for (int32_t k = 0; k < queue.count; ++k) {
    CInstance* inst = queue.items[k];
    if (Command_Usable(inst) && inst->objectIndex == object) Add(it, capacity, inst);
  }
}

}  // namespace

int32_t WithIterator_Begin(SWithIterator* it, CInstance** self, CInstance** other, int32_t target) {
  *it = SWithIterator{nullptr, 0, 0, *self, *other};
  int32_t capacity = 0;
  if (target == -1 || target == -6) {
    if (Command_Usable(*self)) Add(it, &capacity, *self);
  } else if (target == -2) {
    if (Command_Usable(*other)) Add(it, &capacity, *other);
  } else if (target == TARGET_ALL || target >= 0) {
    Command_FindCandidate(target, [&](CInstance* inst) {
      Add(it, &capacity, inst);
      return false;
    });
    if (target >= 0 && target < INSTANCE_ID_BASE) {
      AddPending(it, &capacity, Run_ObjectChangeQueue, target);
      AddPending(it, &capacity, Run_ActivationChangeQueue, target);
    }
  }
  if (it->count > 0) {
    *other = it->savedSelf;
    *self = it->targets[0];
    it->next = 1;
  }
  return it->count;
}

bool WithIterator_Next(SWithIterator* it, CInstance** self, CInstance** other) {
  if (it->next >= it->count) return false;
  *self = it->targets[it->next++];
  *other = it->savedSelf;
  return true;
}

void WithIterator_End(SWithIterator* it, CInstance** self, CInstance** other) {
  MEM_FREE(it->targets);
  it->targets = nullptr;
  it->count = it->next = 0;
  *self = it->savedSelf;
  *other = it->savedOther;
}
