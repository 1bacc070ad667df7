// Script arrays: two-dimensional, reference counted, copied on write. The
// owning value writes in place; any other holder copies before its first
// write unless it is the only holder.
#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

ArrayIndexError g_ArrayIndexError;

namespace {

void DecodeIndex(int32_t index, int32_t* row, int32_t* column) {
  *row = index / ARRAY_ROW_STRIDE;
  *column = index % ARRAY_ROW_STRIDE;
}

void RecordIndexError(const ScriptArray* arr, int32_t row, int32_t column) {
  g_ArrayIndexError.flag = 1;
  g_ArrayIndexError.row = row;
  g_ArrayIndexError.column = column;
  g_ArrayIndexError.rowCount = arr ? arr->rowCount : 0;
  g_ArrayIndexError.rowLength = (arr && row >= 0 && row < arr->rowCount) ? arr->rows[row].length : -1;
}

// A copy of every row (strings duplicated, nested arrays shared), owned by `owner`.
ScriptArray* Array_Duplicate(const ScriptArray* arr, ScriptValue* owner) {
  ScriptArray* copy = Array_Create(owner);
  if (arr->rowCount <= 0) return copy;
  copy->rows = MemoryManager::AllocArray<ScriptArrayRow>(size_t(arr->rowCount));
  copy->rowCount = arr->rowCount;
  for (int32_t r = 0; r < arr->rowCount; ++r) {
    const ScriptArrayRow& from = arr->rows[r];
    ScriptArrayRow& to = copy->rows[r];
    to.length = from.length;
    if (from.length <= 0) continue;
    to.elements = MemoryManager::AllocArray<ScriptValue>(size_t(from.length));
    for (int32_t c = 0; c < from.length; ++c) Value_Copy(&to.elements[c], &from.elements[c]);
  }
  return copy;
}

// Room for `count` items of `size` bytes in a block of the allocator, grown
// geometrically: the block's recorded size is the capacity, and the bytes a
// regrowth adds are zero.
template <typename T>
T* Reserve(T* block, size_t count) {
  const size_t have = block ? size_t(MemoryManager::GetSize(block)) / sizeof(T) : 0;
  if (count <= have) return block;
  size_t grown = have + have / 2;
  if (grown < 4) grown = 4;
  return MemoryManager::ReAllocArray(block, grown > count ? grown : count);
}

// Grows the row array so that `row` exists; new rows are empty.
void GrowRows(ScriptArray* arr, int32_t row) {
  if (row < arr->rowCount) return;
  arr->rows = Reserve(arr->rows, size_t(row) + 1);
  std::memset(&arr->rows[arr->rowCount], 0, sizeof(ScriptArrayRow) * size_t(row + 1 - arr->rowCount));
  arr->rowCount = row + 1;
}

// Grows a row so that `column` exists; new elements are the real 0.
void GrowRow(ScriptArrayRow* r, int32_t column) {
  if (column < r->length) return;
  r->elements = Reserve(r->elements, size_t(column) + 1);
  std::memset(&r->elements[r->length], 0, sizeof(ScriptValue) * size_t(column + 1 - r->length));
  r->length = column + 1;
}

// The copy-on-write rule: a value that is neither the owner nor the only
// holder takes a private copy that it owns.
void TakeWritableArray(ScriptValue* v) {
  if (!v->arr) {
    v->arr = Array_Create(v);
  } else if (v->arr->owner != v && v->arr->refCount != 1) {
    v->arr = Array_CopyOnWrite(v->arr, v);
  }
}

void MakeEmptyArrayValue(ScriptValue* v) {
  Value_Free(v);
  v->kind = VALUE_ARRAY;
  v->arr = nullptr;
}

}  // namespace

ScriptArray* Array_Create(ScriptValue* owner) {
  auto* arr = static_cast<ScriptArray*>(MEM_ALLOC(sizeof(ScriptArray)));
  arr->refCount = 1;
  arr->rows = nullptr;
  arr->owner = owner;
  arr->rowCount = 0;
  return arr;
}

// Destruction runs off a work list: freeing an array's elements only queues
// the nested arrays that lose their last reference (linked through their dead
// owner field, so queueing needs no memory), and the outermost release works
// the list off. Per thread, as values die on the threads that hold them.
namespace {

thread_local ScriptArray* t_deadArrays = nullptr;
thread_local bool t_releasing = false;

void DestroyArray(ScriptArray* arr) {
  for (int32_t r = 0; r < arr->rowCount; ++r) {
    ScriptArrayRow& row = arr->rows[r];
    for (int32_t c = 0; c < row.length; ++c) Value_Free(&row.elements[c]);
    MEM_FREE(row.elements);
  }
  MEM_FREE(arr->rows);
  MEM_FREE(arr);
}

}  // namespace

void Array_Release(ScriptArray* arr, const ScriptValue* holder) {
  if (!arr) return;
  arr->refCount--;
  if (arr->owner == holder) arr->owner = nullptr;
  if (arr->refCount > 0) return;
  if (t_releasing) {
    arr->nextDead = t_deadArrays;
    t_deadArrays = arr;
    return;
  }
  t_releasing = true;
  DestroyArray(arr);
  while (ScriptArray* next = t_deadArrays) {
    t_deadArrays = next->nextDead;
    DestroyArray(next);
  }
  t_releasing = false;
}

ScriptArray* Array_CopyOnWrite(ScriptArray* arr, ScriptValue* newOwner) {
  if (!arr) return nullptr;
  ScriptArray* copy = Array_Duplicate(arr, newOwner);
  // The writer gives up its share; the other holders keep the original alive.
  arr->refCount--;
  return copy;
}

bool Value_ArrayGet(ScriptValue* dst, ScriptValue* src, int32_t index) {
  if (src->Kind() != VALUE_ARRAY) {
    if (index != ARRAY_NO_INDEX) Error_Fatal("trying to index variable that is not an array");
    Value_Copy(dst, src);
    return true;
  }
  ScriptArray* arr = src->arr;
  if (arr && !arr->owner) arr->owner = src;
  if (index == ARRAY_NO_INDEX) {
    Value_Copy(dst, src);
    return true;
  }
  int32_t row, column;
  DecodeIndex(index, &row, &column);
  if (!arr || row < 0 || row >= arr->rowCount || column < 0 || column >= arr->rows[row].length) {
    RecordIndexError(arr, row, column);
    if (dst->kind == VALUE_STRING) MEM_FREE(dst->str);
    dst->kind = VALUE_REAL;
    dst->real = 0.0;
    return false;
  }
  Value_Copy(dst, &arr->rows[row].elements[column]);
  return true;
}

void Value_SetElement(ScriptValue* v, ScriptValue* src, int32_t index) {
  if (index == ARRAY_NO_INDEX) {
    if (src->Kind() == VALUE_ARRAY && src->arr && !src->arr->owner) src->arr->owner = src;
    // Storing a value into itself changes nothing; freeing first would lose it.
    if (v == src) return;
    // Copied before the release, which could free the array holding the source.
    ScriptValue held = {};
    Value_Copy(&held, src);
    Value_Free(v);
    v->i64 = held.i64;
    v->kind = held.kind;
    return;
  }
  // v[i] = v: turning v into an array would free the value being stored.
  ScriptValue held = {};
  if (src == v) {
    Value_Copy(&held, src);
    src = &held;
  }
  if (v->Kind() != VALUE_ARRAY) MakeEmptyArrayValue(v);
  TakeWritableArray(v);
  if (!v->arr->owner) v->arr->owner = v;
  Value_ArraySet(v, src, index);
  if (src == &held) Value_Free(&held);
}

void Value_ArraySet(ScriptValue* v, const ScriptValue* src, int32_t index) {
  ScriptArray* arr = v->arr;
  if (!arr) return;
  int32_t row, column;
  DecodeIndex(index, &row, &column);
  if (row >= 0) GrowRows(arr, row);
  if (row < 0 || column < 0) {
    RecordIndexError(arr, row, column);
    return;
  }
  ScriptArrayRow* r = &arr->rows[row];
  // The source may be an element of the row about to be regrown or of the
  // very slot being written: take it out of harm's way first.
  ScriptValue held = {};
  bool inRow = r->elements && src >= r->elements && src < r->elements + r->length;
  if (inRow) {
    Value_Copy(&held, src);
    src = &held;
  }
  GrowRow(r, column);
  ScriptValue* slot = &r->elements[column];
  Value_Free(slot);
  Value_Copy(slot, src);
  if (inRow) Value_Free(&held);
}

ScriptValue* Value_ArraySlotForWrite(ScriptValue* v, int32_t index) {
  int32_t row, column;
  DecodeIndex(index, &row, &column);
  if (v->Kind() != VALUE_ARRAY || !v->arr) {
    MakeEmptyArrayValue(v);
    v->arr = Array_Create(v);
  }
  TakeWritableArray(v);
  ScriptArray* arr = v->arr;
  if (row >= 0) GrowRows(arr, row);
  if (row < 0 || column < 0) return nullptr;
  ScriptArrayRow* r = &arr->rows[row];
  GrowRow(r, column);
  return &r->elements[column];
}

void Value_DeepCopy(ScriptValue* dst, const ScriptValue* src) {
  if (src->Kind() != VALUE_ARRAY) {
    Value_CopyPayload(dst, src);
    return;
  }
  dst->kind = src->kind;
  dst->arr = src->arr ? Array_Duplicate(src->arr, dst) : nullptr;
}
