#include "Files/Support/DS_Common.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/DS_Priority.h"
#include "Files/Support/DS_Queue.h"
#include "Files/Support/DS_Stack.h"

TDsSlotTable<CDS_Stack> g_DsStacks;
TDsSlotTable<CDS_Queue> g_DsQueues;
TDsSlotTable<CDS_List> g_DsLists;
TDsSlotTable<CDS_Map> g_DsMaps;
TDsSlotTable<CDS_Priority> g_DsPriorities;

const char* const DS_MSG_NO_STRUCTURE = "Data structure with index does not exist.";

namespace {
double g_dsPrecision = 0.00000001;
}

void Ds_ReportMissing() { Error_Report(DS_MSG_NO_STRUCTURE, false); }

// --- Slot tables

int32_t DsStack_NewIndex() {
  int32_t id = g_DsStacks.Take();
  g_DsStacks.slots[id] = new CDS_Stack();
  return id;
}

int32_t DsQueue_NewIndex() {
  int32_t id = g_DsQueues.Take();
  g_DsQueues.slots[id] = new CDS_Queue();
  return id;
}

int32_t DsPriority_NewIndex() {
  int32_t id = g_DsPriorities.Take();
  g_DsPriorities.slots[id] = new CDS_Priority();
  return id;
}

int32_t DsList_NewIndex() { return g_DsLists.Take(); }
int32_t DsMap_NewIndex() { return g_DsMaps.Take(); }

void DsList_Store(int32_t id, CDS_List* list) {
  if (id >= 0 && id < g_DsLists.count) g_DsLists.slots[id] = list;
}

void DsMap_Store(int32_t id, CDS_Map* map) {
  if (id >= 0 && id < g_DsMaps.count) g_DsMaps.slots[id] = map;
}

CDS_Stack* DsStack_Get(int32_t id) { return g_DsStacks.Get(id); }
CDS_Queue* DsQueue_Get(int32_t id) { return g_DsQueues.Get(id); }
CDS_List* DsList_Get(int32_t id) { return g_DsLists.Get(id); }
CDS_Map* DsMap_Get(int32_t id) { return g_DsMaps.Get(id); }
CDS_Priority* DsPriority_Get(int32_t id) { return g_DsPriorities.Get(id); }

CDS_Stack** DsStack_GetTable(int32_t* count) {
  *count = g_DsStacks.count;
  return g_DsStacks.slots;
}

CDS_Queue** DsQueue_GetTable(int32_t* count) {
  *count = g_DsQueues.count;
  return g_DsQueues.slots;
}

CDS_Priority** DsPriority_GetTable(int32_t* count) {
  *count = g_DsPriorities.count;
  return g_DsPriorities.slots;
}

// Destruction of nested containers runs off a work list: destroying one
// container only queues the containers it owns, and the outermost destroy
// works the list off, so ownership chains of any depth cost heap, not stack.
namespace {

struct SPendingDestroy {
  CDS_List* list;
  CDS_Map* map;
};

SPendingDestroy* g_pending = nullptr;
int32_t g_pendingCount = 0;
int32_t g_pendingCapacity = 0;
bool g_draining = false;

// Destroys a container already taken out of its slot, and everything it owns.
void DestroyDetached(CDS_List* list, CDS_Map* map) {
  if (g_draining) {
    if (g_pendingCount == g_pendingCapacity) {
      int32_t grown = g_pendingCapacity < 64 ? 64 : g_pendingCapacity * 2;
      g_pending = static_cast<SPendingDestroy*>(MEM_REALLOC(g_pending, sizeof(SPendingDestroy) * size_t(grown)));
      g_pendingCapacity = grown;
    }
    g_pending[g_pendingCount++] = {list, map};
    return;
  }
  g_draining = true;
  delete list;
  delete map;
  while (g_pendingCount > 0) {
    SPendingDestroy next = g_pending[--g_pendingCount];
    delete next.list;
    delete next.map;
  }
  MEM_FREE(g_pending);
  g_pending = nullptr;
  g_pendingCapacity = 0;
  g_draining = false;
}

}  // namespace

// The slot is emptied before the container goes, so that anything the
// destruction reaches through marks sees the id as already gone.
void DsList_DestroyById(int32_t id) {
  CDS_List* list = g_DsLists.Get(id);
  if (!list || list->Busy()) return;
  g_DsLists.Release(id);
  DestroyDetached(list, nullptr);
}

void DsMap_DestroyById(int32_t id) {
  CDS_Map* map = g_DsMaps.Get(id);
  if (!map || map->Busy()) return;
  g_DsMaps.Release(id);
  DestroyDetached(nullptr, map);
}

void DsValue_DestroyOwned(const ScriptValue* v) {
  uint32_t kind = v->kind;
  if ((kind & 0xFFFFu) != 0 || kind <= 0x3FFFFFFFu) return;
  int32_t id = Ds_TruncateToInt(v->real);
  if ((kind & VALUE_MARK_MAP) && g_DsMaps.Valid(id)) {
    DsMap_DestroyById(id);
  } else if ((kind & VALUE_MARK_LIST) && g_DsLists.Valid(id)) {
    DsList_DestroyById(id);
  }
}

// --- Comparison

namespace {

// Narrowing as the hardware does it (round to nearest, overflow to infinity),
// without the language's undefined conversion of out-of-range values.
float ToSingle(double x) {
  double a = std::fabs(x);
  if (a > double(FLT_MAX)) {
    const double limit = double(FLT_MAX) + std::ldexp(1.0, 103);  // half an ulp above FLT_MAX
    float big = a >= limit ? INFINITY : FLT_MAX;
    return std::signbit(x) ? -big : big;
  }
  return float(x);
}

}  // namespace

int32_t DsValue_Compare(const ScriptValue* a, const ScriptValue* b) {
  if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
    float d = ToSingle(double(ToSingle(a->real)) - double(ToSingle(b->real)));
    if (g_dsPrecision > double(std::fabs(d))) return 0;
    return d < 0 ? -1 : 1;
  }
  if (a->kind == VALUE_STRING && b->kind == VALUE_STRING) {
    if (!a->str || !b->str) return 1;
    int c = std::strcmp(a->str, b->str);  // compares as unsigned characters
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return a->kind != VALUE_REAL ? 1 : -1;
}

bool DsValue_OrdersExactly(const ScriptValue* v) {
  if (v->kind == VALUE_STRING) return v->str != nullptr;
  if (v->kind != VALUE_REAL || !(g_dsPrecision > 0)) return false;
  // Two different singles at least this far from zero (or one of them zero)
  // lie a whole precision apart or more.
  float f = ToSingle(v->real);
  double floor = std::max(std::ldexp(g_dsPrecision, 24), 2.0 * double(FLT_MIN));
  return std::isfinite(f) && (f == 0 || double(std::fabs(f)) >= floor);
}

int32_t DsValue_CompareExact(const ScriptValue* a, const ScriptValue* b) {
  auto rank = [](const ScriptValue* v) { return v->kind == VALUE_REAL ? 0 : v->kind == VALUE_STRING ? 1 : 2; };
  int32_t ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) {
    float fa = ToSingle(a->real), fb = ToSingle(b->real);
    if (fa < fb || (fa == fa && fb != fb)) return -1;  // NaN last
    if (fb < fa || (fa != fa && fb == fb)) return 1;
    return 0;
  }
  if (ra == 1) {
    if (!a->str || !b->str) return a->str ? 1 : b->str ? -1 : 0;
    int c = std::strcmp(a->str, b->str);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return 0;
}

float DsValue_ToSingle(double x) { return ToSingle(x); }

void DsValue_SetPrecision(double x) { g_dsPrecision = std::fabs(x); }
double DsValue_GetPrecision() { return g_dsPrecision; }

// --- Conversions

double Ds_ArgNumberOther(const ScriptValue* v) {
  switch (v->Kind()) {
    case VALUE_REAL: return v->real;
    case VALUE_INT64: return double(v->i64);
    case VALUE_INT32: return double(v->i32);
    default: return -1;
  }
}

// --- Storage

bool DsStorage_Grow(ScriptValue** storage, int32_t newCapacity, const ScriptValue** keep) {
  if (newCapacity < 0 || newCapacity > DS_MAX_SLOTS) return false;
  ScriptValue* old = *storage;
  int32_t oldBytes = MemoryManager::GetSize(old);
  uint32_t bytes = uint32_t(newCapacity) * uint32_t(sizeof(ScriptValue));
  if (bytes == 0 || uint32_t(oldBytes) >= bytes) return true;
  ScriptValue* grown = static_cast<ScriptValue*>(MEM_REALLOC(old, bytes));
  if (keep && *keep && old && *keep >= old &&
      reinterpret_cast<const char*>(*keep) < reinterpret_cast<const char*>(old) + oldBytes)
    *keep = grown + (*keep - old);
  *storage = grown;
  return true;
}

void DsSlot_Reset(ScriptValue* slot) {
  slot->kind &= 0xFFFFu;  // a marked string is still a string to free
  Value_Free(slot);
  std::memset(static_cast<void*>(slot), 0, sizeof(ScriptValue));
}

void DsSlot_Store(ScriptValue* slot, const ScriptValue* v) {
  if (slot == v) return;
  DsSlot_Reset(slot);
  Value_Copy(slot, v);
}
