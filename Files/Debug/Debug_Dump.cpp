#include "Files/Debug/Debug_Dump.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_Write.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Grid.h"
#include "Files/Variable/Variable_List.h"

void Debug_WriteValue(IBuffer* b, const ScriptValue* v) {
  Debug_WriteU32(b, v->kind);
  switch (v->kind & 0x0FFFFFFFu) {
    case VALUE_REAL: Debug_WriteF64(b, v->real); break;
    case VALUE_STRING: Debug_WriteString(b, v->str ? v->str : ""); break;
    case VALUE_ARRAY:
    case VALUE_PTR: Debug_WriteU64(b, uint64_t(reinterpret_cast<uintptr_t>(v->ptr))); break;
    case VALUE_INT64: Debug_WriteU64(b, uint64_t(v->i64)); break;
    case VALUE_INT32: Debug_WriteI32(b, v->i32); break;
    default: break;
  }
}

void Debug_WriteVariables(IBuffer* b, const CVariableList* list, bool wanted) {
  int32_t at = b->position;
  Debug_WriteU32(b, 0);
  if (!list || !wanted) return;
  uint32_t n = 0;
  for (int32_t k = 0; k < VARIABLE_LIST_BUCKETS; ++k) {
    for (const SVariableNode* node = list->buckets[k]; node; node = node->bucketNext) {
      Debug_WriteU32(b, uint32_t(node->id));
      Debug_WriteValue(b, &node->value);
      ++n;
    }
  }
  Debug_PatchU32(b, at, n);
}

void Debug_WriteInstanceList(IBuffer* b, bool wanted) {
  int32_t at = b->position;
  Debug_WriteU32(b, 0);
  if (!wanted || !Run_CurrentRoom) return;
  uint32_t n = 0;
  for (CInstance* inst = Run_CurrentRoom->active.first; inst; inst = inst->next) {
    Debug_WriteU32(b, uint32_t(inst->id));
    Debug_WriteU32(b, uint32_t(inst->objectIndex));
    ++n;
  }
  Debug_PatchU32(b, at, n);
}

void Debug_WriteDSCounts(IBuffer* b) {
  int32_t grids = 0;
  DsGrid_GetTable(&grids);
  Debug_WriteU32(b, uint32_t(g_DsLists.count));
  Debug_WriteU32(b, uint32_t(g_DsStacks.count));
  Debug_WriteU32(b, uint32_t(g_DsMaps.count));
  Debug_WriteU32(b, uint32_t(g_DsQueues.count));
  Debug_WriteU32(b, uint32_t(g_DsPriorities.count));
  Debug_WriteU32(b, uint32_t(grids));
}
