#include "Files/Instance/Instance_Access.h"

#include <cstddef>

#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Queue.h"
#include "Files/Variable/Variable_Access.h"

namespace {

ScriptValue* SlotOf(CInstance* inst, int32_t slot) {
  if (inst->variableSlots == nullptr || slot < 0 || slot >= Instance_VariableSlotCount) return nullptr;
  return &inst->variableSlots[slot];
}

// -3 every usable instance of the current room; an id that instance, even
// deactivated; an object its usable family, then the queued object changes
// (and with withActivationQueue the queued activation changes) matching by
// their own object index.
void ForEachTarget(int32_t target, bool withActivationQueue, bool (*visit)(CInstance*, void*), void* context) {
  if (target == TARGET_ALL) {
    if (Run_CurrentRoom == nullptr) return;
    for (CInstance* inst = Run_CurrentRoom->active.first; inst; inst = inst->next)
      if (Command_Usable(inst) && !visit(inst, context)) return;
    return;
  }
  if (target >= INSTANCE_ID_BASE) {
    CInstance* inst = CInstance_Hash_Find(target);
    if (inst && !inst->deleted) visit(inst, context);
    return;
  }
  if (target < 0) return;
  CObject* obj = Object_Get(target);
  if (obj) {
    for (auto* node = obj->familyInstances.First; node; node = node->Next)
      if (Command_Usable(node->Value) && !visit(node->Value, context)) return;
  }
  for (int32_t i = 0; i < Run_ObjectChangeQueue.count; ++i) {
    CInstance* inst = Run_ObjectChangeQueue.items[i];
    if (Command_Usable(inst) && inst->objectIndex == target && !visit(inst, context)) return;
  }
  if (!withActivationQueue) return;
  for (int32_t i = 0; i < Run_ActivationChangeQueue.count; ++i) {
    CInstance* inst = Run_ActivationChangeQueue.items[i];
    if (Command_Usable(inst) && inst->objectIndex == target && !visit(inst, context)) return;
  }
}

}  // namespace

STARTUP_CODE void Instance_BindVariableAccess() { Variable_SetInstanceAccess({int32_t(offsetof(CInstance, variables)), SlotOf, ForEachTarget}); }
