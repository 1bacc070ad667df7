// What every ds_ container shares: the per-kind slot tables that turn a script's
// id into a container, the one three-way value comparison, the ds precision,
// and the destruction of nested containers owned through value marks.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotTable.h"

class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Map;
class CDS_Priority;

// Container kind numbers (ds_type_map ... ds_type_priority).
enum DsKind : int32_t {
  DS_KIND_MAP = 1,
  DS_KIND_LIST = 2,
  DS_KIND_STACK = 3,
  DS_KIND_QUEUE = 4,
  DS_KIND_GRID = 5,
  DS_KIND_PRIORITY = 6,
};

// Containers live in tracked memory like everything else the engine owns.
class CDS_Allocated {
 public:
  static void* operator new(size_t size) { return MEM_ALLOC(size); }
  static void operator delete(void* p) { MEM_FREE(p); }
};

// One slot table per kind: {capacity, slots, count}. count is the high-water
// mark of ids handed out; a destroyed container leaves a null slot behind
// (emptied through Release, which files it among the free ones).
template <typename T>
struct TDsSlotTable {
  int32_t capacity = 0;
  T** slots = nullptr;
  int32_t count = 0;
  // The empty slots below count, lowest first: the lowest free id is found at
  // once, however the table was filled and emptied.
  SFreeSlots free{};

  // The lowest free id, or a new one at the end (the array grows by half, at
  // least 16 slots). The caller stores the container in it at once.
  int32_t Take() { return Table_TakeSlot(&slots, &count, &capacity, &free, STableGrowth{16, 2}); }
  // Empties a slot (the caller frees the container).
  void Release(int32_t id) {
    if (id < 0 || id >= count || slots[id] == nullptr) return;
    slots[id] = nullptr;
    free.Push(id);
  }
  bool Valid(int32_t id) const { return id >= 0 && id < count && slots[id] != nullptr; }
  T* Get(int32_t id) const { return Valid(id) ? slots[id] : nullptr; }
};

extern TDsSlotTable<CDS_Stack> g_DsStacks;
extern TDsSlotTable<CDS_Queue> g_DsQueues;
extern TDsSlotTable<CDS_List> g_DsLists;
extern TDsSlotTable<CDS_Map> g_DsMaps;
extern TDsSlotTable<CDS_Priority> g_DsPriorities;

// Take a slot and create an empty stack in it.
int32_t DsStack_NewIndex();
// Take a slot; the caller stores the new container with the matching Store.
int32_t DsList_NewIndex();
int32_t DsMap_NewIndex();
void DsList_Store(int32_t id, CDS_List* list);
void DsMap_Store(int32_t id, CDS_Map* map);
// Queue and priority slots: take a slot and create the empty container in it.
int32_t DsQueue_NewIndex();
int32_t DsPriority_NewIndex();

// The container with that id, or null when the id is not valid for its kind.
CDS_Stack* DsStack_Get(int32_t id);
CDS_Queue* DsQueue_Get(int32_t id);
CDS_List* DsList_Get(int32_t id);
CDS_Map* DsMap_Get(int32_t id);
CDS_Priority* DsPriority_Get(int32_t id);

// The slot arrays for the debugger.
CDS_Stack** DsStack_GetTable(int32_t* count);
CDS_Queue** DsQueue_GetTable(int32_t* count);
CDS_Priority** DsPriority_GetTable(int32_t* count);

// Destroy the list or map with that id and empty its slot, and with it every
// container it owns, at any depth, on a heap work list rather than the stack.
// A container that is already being cleared or destroyed is left alone, so a
// container that owns itself, or a cycle of owners, ends instead of recursing.
void DsList_DestroyById(int32_t id);
void DsMap_DestroyById(int32_t id);

// A list or map value may name a nested container it owns (kind-word marks).
// Destroys that container when the value carries a mark and names a valid one.
void DsValue_DestroyOwned(const ScriptValue* v);

// Three-way comparison used for list search and sort, priority order and grid search.
int32_t DsValue_Compare(const ScriptValue* a, const ScriptValue* b);
// Whether DsValue_Compare, at the current precision, orders `v` among other
// such values as a strict order whose equality is exact: a string, or a
// finite real that is zero or far enough from zero that two different ones
// (as singles) never fall within the precision of each other.
bool DsValue_OrdersExactly(const ScriptValue* v);
// A strict total order (-1, 0, 1) that agrees with DsValue_Compare on the
// values it orders exactly (reals before strings, reals as singles).
int32_t DsValue_CompareExact(const ScriptValue* a, const ScriptValue* b);
// A real as the comparisons narrow it to a single: to nearest, with reals
// just past the largest single rounding down to it and the rest to infinity.
float DsValue_ToSingle(double x);
void DsValue_SetPrecision(double x);
double DsValue_GetPrecision();

// Id and position conversion from script reals, by the engine's one number
// rule: anything that does not fit an int32 (NaN, infinities, huge values)
// gives INT32_MIN, which no table accepts.
// Nearest, halves to even. Ids are whole numbers, which need no rounding
// (nearbyint keeps the floating-point flags, which costs more than a lookup).
inline int32_t Ds_RoundToInt(double d) {
  if (d >= -2147483648.0 && d <= 2147483647.0) {
    int32_t whole = int32_t(d);
    if (double(whole) == d) return whole;
  }
  return Value_TruncInt32(std::nearbyint(d));
}
inline int32_t Ds_TruncateToInt(double d) { return Value_TruncInt32(d); }  // toward zero
// The real payload of an id argument (integers converted); -1 for other kinds.
double Ds_ArgNumberOther(const ScriptValue* v);
inline double Ds_ArgNumber(const ScriptValue* v) { return v->kind == VALUE_REAL ? v->real : Ds_ArgNumberOther(v); }

extern const char* const DS_MSG_NO_STRUCTURE;  // "Data structure with index does not exist."
void Ds_ReportMissing();

// --- Storage helpers shared by the container classes.
// Every storage slot owns what it holds, live or stale, so that a slot can be
// overwritten or freed without touching a value another slot still holds.

// Largest slot count a container's storage may reach (its size in bytes must fit the allocator).
constexpr int32_t DS_MAX_SLOTS = int32_t(0x7FFFFFFF / sizeof(ScriptValue)) - 64;

// Grows storage to at least newCapacity slots (new slots read as real 0). False when
// the request is beyond DS_MAX_SLOTS. A value pointer into the old storage is moved along.
bool DsStorage_Grow(ScriptValue** storage, int32_t newCapacity, const ScriptValue** keep = nullptr);
// Releases the slot's value and leaves the real 0.
void DsSlot_Reset(ScriptValue* slot);
// Releases the slot's value and stores a copy of v.
void DsSlot_Store(ScriptValue* slot, const ScriptValue* v);
