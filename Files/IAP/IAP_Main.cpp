/*
 * Runs in-app purchase requests against a replaceable table of store functions. A request map
 * enters through IAP_QueueOrExecute, which runs, defers or drops it according to g_state. The back
 * end answers by posting result maps to a locked queue; IAP_ProcessEvents later takes them, lets
 * IAP_HandleEvent update the records and the state, and raises the script event for each. An
 * answer that makes the store ready also starts the next deferred request. Request and result maps
 * number their types differently: 2 asks to consume a product in a request but reports a purchase
 * in a result.
 */
#include "Files/IAP/IAP_Main.h"

#include <cstdarg>

#include "Files/Base/Thread.h"
#include "Files/Base/Console.h"
#include "Files/Function/Zarn_Functions.h"
#include "Files/IAP/IAP_Records.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Map.h"

namespace {

// A first-in first-out list of maps that live outside the ds_map table.
struct MapQueue {
  struct Node {
    CDS_Map* map;
    Node* next;
  };
  Node* head = nullptr;
  Node* tail = nullptr;
  void Push(CDS_Map* m) {
    Node* n = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
    n->map = m;
    n->next = nullptr;
    if (tail) tail->next = n;
    else head = n;
    tail = n;
  }
  CDS_Map* Pop() {
    Node* n = head;
    if (!n) return nullptr;
    head = n->next;
    // Emptying the list must reset tail too, or the next Push would link through a node already
    // freed.
    if (!head) tail = nullptr;
    CDS_Map* m = n->map;
    MEM_FREE(n);
    return m;
  }
  void Clear() {
    while (CDS_Map* m = Pop()) delete m;
  }
};

int32_t g_state = eIAP_NotActivated;
MapQueue g_deferred;
MapQueue g_events;
CMutex* g_lock = nullptr;

// Status -1 makes IAP_HandleEvent set eIAP_Unavailable, so with this store later requests other
// than activation are logged and dropped.
void DesktopActivate() { IAP_PostStoreStatus(-1); }
void DesktopPurchase(const char*, const char*, int32_t) {}
void DesktopProduct(const char*) {}
void DesktopRestore() {}
const SIAPStore kDesktopStore = {DesktopActivate, DesktopPurchase, DesktopProduct, DesktopProduct, DesktopRestore};
const SIAPStore* g_store = &kDesktopStore;

CMutex* Lock() {
  if (!g_lock) g_lock = new CMutex("comsiapevents");
  return g_lock;
}

const ScriptValue* Value(CDS_Map* map, const char* key) {
  ScriptValue k = {};
  Value_SetString(&k, key);
  DsMapEntry* e = map->Find(&k);
  Value_Free(&k);
  return e ? &e->value : nullptr;
}
double Real(CDS_Map* map, const char* key, double fallback) {
  const ScriptValue* v = Value(map, key);
  return v && v->Kind() != VALUE_STRING ? Ds_ArgNumber(v) : fallback;
}
const char* Text(CDS_Map* map, const char* key) {
  const ScriptValue* v = Value(map, key);
  return v && v->Kind() == VALUE_STRING ? v->str : nullptr;
}

// Starts at most one deferred request. With purchases A and B waiting, A runs and sets eIAP_Busy
// again; B stays queued until a later answer calls Ready.
void Ready() {
  g_state = eIAP_Ready;
  if (CDS_Map* next = g_deferred.Pop()) {
    OutputConsole->Output("BILLING: Executing deferred request=%d\n", Ds_RoundToInt(Real(next, "type", -1)));
    IAP_ExecuteRequest(next);
  }
}

}  // namespace

int32_t IAP_GetState() { return g_state; }

// Must run before a back-end thread posts: Lock() creates the mutex on first use, and nothing
// guards that step.
STARTUP_CODE void IAP_Init() { Lock(); }

void IAP_SetStore(const SIAPStore* store) { g_store = store ? store : &kDesktopStore; }

CDS_Map* IAP_CreateMap(int32_t count, ...) {
  CDS_Map* map = new CDS_Map(16);
  va_list ap;
  va_start(ap, count);
  for (int32_t i = 0; i < count; ++i) {
    const char* key = va_arg(ap, const char*);
    // The caller must pass a real double here, such as 0.0 and not 0, because variable arguments
    // are not converted to the type read.
    double real = va_arg(ap, double);
    const char* text = va_arg(ap, const char*);
    map->AddNamed(key, real, text);
  }
  va_end(ap);
  return map;
}

void IAP_ExecuteRequest(CDS_Map* request) {
  switch (Ds_RoundToInt(Real(request, "type", -1))) {
    case 0:
      g_state = eIAP_Activating;
      g_store->activate();
      break;
    case 1:
      g_state = eIAP_Busy;
      // Both strings are borrowed from the request, which is deleted below, so a back end that
      // needs them after this call must copy them.
      g_store->purchase(Text(request, "product"), Text(request, "payload"),
                        Ds_RoundToInt(Real(request, "purchaseIndex", -1)));
      break;
    case 2:
      g_state = eIAP_Busy;
      g_store->consume(Text(request, "product"));
      break;
    case 3:
      g_state = eIAP_Busy;
      g_store->requestDetails(Text(request, "product"));
      break;
    case 4:
      g_state = eIAP_Restoring;
      g_store->restore();
      break;
    default:
      g_state = eIAP_Ready;
      break;
  }
  delete request;
}

void IAP_QueueOrExecute(CDS_Map* request, bool activation) {
  switch (g_state) {
    case eIAP_NotActivated:
    case eIAP_Unavailable:
      if (activation) {
        IAP_ExecuteRequest(request);
        return;
      }
      OutputConsole->Output("BILLING: Request ignored; Store is not available\n");
      break;
    case eIAP_Activating:
    case eIAP_Busy:
      OutputConsole->Output("BILLING: Request deferred, store isn't available right now\n");
      g_deferred.Push(request);
      return;
    case eIAP_Ready:
      if (!activation) {
        IAP_ExecuteRequest(request);
        return;
      }
      OutputConsole->Output("BILLING: Activate request ignored; Store has already loaded\n");
      break;
    default:
      break;
  }
  delete request;
}

void IAP_PostResult(CDS_Map* result) {
  CMutex* lock = Lock();
  lock->Lock();
  g_events.Push(result);
  lock->Unlock();
}

void IAP_PostStoreStatus(int32_t status) {
  IAP_PostResult(IAP_CreateMap(2, "type", 0.0, nullptr, "status", double(status), nullptr));
}

void IAP_HandleEvent(CDS_Map* result) {
  if (!Value(result, "type")) return;
  switch (Ds_RoundToInt(Real(result, "type", -1))) {
    case 0:
      if (Real(result, "status", 0) != 0) {
        g_state = eIAP_Unavailable;
        return;
      }
      Ready();
      return;
    case 1:
      IAP_OnProductData(result);
      if (g_state != eIAP_Activating) Ready();
      return;
    case 2:
      IAP_OnPurchase(result);
      // A purchase reported during a restore leaves the state alone, so the restore goes on until
      // its type 4 result.
      if (g_state != eIAP_Activating && g_state != eIAP_Restoring) Ready();
      return;
    case 3:
      IAP_OnConsumed(result);
      Ready();
      return;
    case 4:
      Ready();
      return;
    default:
      return;
  }
}

void IAP_ProcessEvents() {
  MapQueue taken;
  if (g_lock) {
    g_lock->Lock();
    // Copying head and tail and then resetting g_events moves the whole list, so the lock is held
    // only briefly. Results posted while these are handled wait for the next call.
    taken = g_events;
    g_events = MapQueue();
    g_lock->Unlock();
  }
  while (CDS_Map* map = taken.Pop()) {
    int32_t index = DsMap_NewIndex();
    DsMap_Store(index, map);
    IAP_HandleEvent(map);
    // The serial is read before the event because a script may destroy the map, after which this
    // pointer could not be used.
    const uint64_t made = map->Serial();
    int32_t savedLoad = g_AsyncLoad;
    g_AsyncLoad = index;
    Zarn_IapDataMap = index;
    Run_PerformIapEvent();
    Zarn_IapDataMap = -1;
    g_AsyncLoad = savedLoad;
    DsMap_DestroyIfSame(index, made);
  }
}

// No back end may still be posting here, since the mutex is deleted. A later post makes a new one
// through Lock().
STARTUP_CODE void IAP_Free() {
  g_deferred.Clear();
  if (g_lock) {
    g_lock->Lock();
    g_events.Clear();
    g_lock->Unlock();
  }
  delete g_lock;
  g_lock = nullptr;
  g_state = eIAP_NotActivated;
  g_store = &kDesktopStore;
  IAP_FreeRecords();
}
