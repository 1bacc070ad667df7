#include "Files/Instance/Instance_With.h"

#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Queue.h"
#include "Platform/MemoryManager.h"

namespace {

// Targets are kept in the order found; each is found once, so no search for duplicates is needed.
void Add(SWithIterator* it, int32_t* capacity, CInstance* inst) {
  if (it->count == *capacity) {
    *capacity = *capacity ? *capacity * 2 : 16;
    it->targets = static_cast<CInstance**>(MEM_REALLOC(it->targets, sizeof(CInstance*) * size_t(*capacity)));
  }
  it->targets[it->count++] = inst;
}

}  // namespace

int32_t WithIterator_Begin(SWithIterator* it, CInstance** self, CInstance** other, int32_t target) {
  *it = SWithIterator{nullptr, 0, -1, *self, *other};
  if (target == -4 || target == -5 || target == -7) return -1;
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
    // Instances whose object is about to change count as that object's; the activation queue does not.
    if (target >= 0 && target < INSTANCE_ID_BASE) {
      for (int32_t k = 0; k < Run_ObjectChangeQueue.count; ++k) {
        CInstance* inst = Run_ObjectChangeQueue.items[k];
        if (Command_Usable(inst) && inst->objectIndex == target) Add(it, &capacity, inst);
      }
    }
  }
  // As the virtual machine does: the last found first.
  if (it->count > 0) {
    *other = it->savedSelf;
    *self = it->targets[it->count - 1];
    it->next = it->count - 2;
  }
  return it->count;
}

bool WithIterator_Next(SWithIterator* it, CInstance** self, CInstance** other) {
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
