#include "Files/Instance/Instance_With.h"

#include "Files/Code/Code_Services.h"
#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Run/Run_Walk.h"
#include "Platform/MemoryManager.h"

namespace {

// A queued instance of the object that the family list has not given already
// (an instance may wait in a queue and still be in the list).
void AddQueued(const InstanceQueue& queue, int32_t target, SWithTargets* out) {
  for (int32_t k = 0; k < queue.count; ++k) {
    CInstance* inst = queue.items[k];
    if (Command_Usable(inst) && inst->objectIndex == target && !out->Contains(inst)) out->Add(inst);
  }
}

}  // namespace

void Instance_WithTargets(int32_t target, SWithTargets* out) {
  if (target != TARGET_ALL && target < 0) return;
  Command_FindCandidate(target, [&](CInstance* inst) {
    out->Add(inst);
    return false;
  });
  // Instances about to become the object's, or active again, count as its own.
  if (target >= 0 && target < INSTANCE_ID_BASE) {
    AddQueued(Run_ObjectChangeQueue, target, out);
    AddQueued(Run_ActivationChangeQueue, target, out);
  }
}

// The targets were all made before the with began: the current stamp passes them.
bool Instance_WithVisits(const CInstance* inst) { return Walk_Eligible(inst, Run_StageCounter); }

int32_t WithIterator_Begin(SWithIterator* it, CInstance** self, CInstance** other, int32_t target) {
  *it = SWithIterator{nullptr, 0, -1, *self, *other};
  if (target == -4 || target == -5 || target == -7) return -1;
  SWithTargets found = {nullptr, 0, 0};
  // Self and other run the block once even when destroyed or deactivated,
  // as the virtual machine runs it for them.
  if (target == -1 || target == -6) {
    if (*self) found.Add(*self);
  } else if (target == -2) {
    if (*other) found.Add(*other);
  } else {
    Instance_WithTargets(target, &found);
  }
  it->targets = found.items;
  it->count = found.count;
  // As the virtual machine does: the last found first.
  if (it->count > 0) {
    *other = it->savedSelf;
    *self = it->targets[it->count - 1];
    it->next = it->count - 2;
  }
  return it->count;
}

bool WithIterator_Next(SWithIterator* it, CInstance** self, CInstance** other) {
  while (it->next >= 0 && !Instance_WithVisits(it->targets[it->next])) --it->next;
  if (it->next < 0) return false;
  *self = it->targets[it->next--];
  *other = it->savedSelf;
  return true;
}

void WithIterator_End(SWithIterator* it, CInstance** self, CInstance** other) {
  MEM_FREE(it->targets);
  it->targets = nullptr;
  it->count = 0;
  it->next = -1;
  *self = it->savedSelf;
  *other = it->savedOther;
}
