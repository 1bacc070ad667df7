// The in-app purchase store state machine. Requests the store cannot take now
// are deferred and run when it becomes ready; a back end answers by posting
// result maps, which the asynchronous stage folds into the records and hands to
// the scripts as the IAP event (Other 66).
#pragma once
#include <cstdint>

class CDS_Map;

enum EIAPStoreState : int32_t {
  eIAP_NotActivated = -2,
  eIAP_Unavailable = -1,
  eIAP_Activating = 0,
  eIAP_Ready = 1,
  eIAP_Busy = 2,
  eIAP_Restoring = 3,
};

int32_t IAP_GetState();

// Makes the event-queue lock (registration).
void IAP_Init();
// A request map outside the ds_map table: count triples of key, real, text (text wins when given).
CDS_Map* IAP_CreateMap(int32_t count, ...);
// The store's decision: execute, defer, or log and drop. Takes the map.
void IAP_QueueOrExecute(CDS_Map* request, bool activation);
void IAP_ExecuteRequest(CDS_Map* request);

// The store back end; this build's desktop one has no store.
struct SIAPStore {
  void (*activate)();
  void (*purchase)(const char* productId, const char* payload, int32_t purchaseIndex);
  void (*consume)(const char* productId);
  void (*requestDetails)(const char* productId);
  void (*restore)();
};
// Null puts the desktop back end back.
void IAP_SetStore(const SIAPStore* store);

// Posting from a back end, any thread: a result map (taken) or a store status.
void IAP_PostResult(CDS_Map* result);
void IAP_PostStoreStatus(int32_t status);
// Start of the asynchronous stage: queued results become IAP events.
void IAP_ProcessEvents();
void IAP_HandleEvent(CDS_Map* result);

// Forgets the state, both queues and the records (teardown and tests).
void IAP_Free();
