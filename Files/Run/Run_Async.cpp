#include "Files/Run/Run_Async.h"

#include "Files/Run/Run_Events.h"

#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_Async.h"

int32_t g_AsyncLoad = -1;

namespace {
OtherEventPerformer g_performer = Run_PerformOtherEvents;
}

void Run_SetOtherEventPerformer(OtherEventPerformer performer) {
  g_performer = performer ? performer : Run_PerformOtherEvents;
}

bool Run_IsAsyncEventPerformed(int32_t code) {
  return (code >= 60 && code <= 64) || code == 67 || (code >= 69 && code <= 75);
}

void Run_PerformOtherAll(int32_t eventCode) {
  if (Run_IsAsyncEventPerformed(eventCode)) g_performer(eventCode);
}

void Run_PerformIapEvent() { g_performer(66); }

namespace {
// The first request on the list made after `id`: the list keeps the order the
// requests were made in, so their ids rise along it.
HTTP_REQ_CONTEXT* After(int32_t id) {
  HTTP_REQ_CONTEXT* r = g_pHttpHead;
  while (r && r->id <= id) r = r->next;
  return r;
}
}  // namespace

// Each request on the list when the pass begins is looked at once. One the
// events make (a save asked again from its own Save/Load event, a dialog that
// asks until the answer suits) waits for the next step's pass: answered in
// this one, a game that always asks again would never end the step.
void Run_HandleAsync() {
  const int32_t end = g_HttpNextId;
  HTTP_REQ_CONTEXT* r = g_pHttpHead;
  while (r && r->id < end) {
    if (!r->active) {
      r = r->next;
      continue;
    }
    if (r->tick) r->tick(r);
    if (r->state == eHttpReq_Headers && r->process) {
      // A progress event tells of new bytes; a stalled body raises none.
      if (r->dataLength <= r->progressLength) {
        r = r->next;
        continue;
      }
      r->progressLength = r->dataLength;
      g_AsyncLoad = DsMap_CreateFromArgs(5, "id", double(r->id), nullptr, "status", 1.0, nullptr, "url", 0.0,
                                         r->url ? r->url : "", "contentLength", double(r->contentLength), nullptr,
                                         "sizeDownloaded", double(r->dataLength), nullptr);
      const uint64_t made = DsMap_SerialOf(g_AsyncLoad);
      const int32_t shown = r->id;
      Run_PerformOtherAll(62);
      DsMap_DestroyIfSame(g_AsyncLoad, made);
      g_AsyncLoad = -1;
      r = After(shown);
      continue;
    }
    if (r->state != eHttpReq_Finished) {
      r = r->next;
      continue;
    }
    Async_Unlink(r);
    g_AsyncLoad = -1;
    int32_t code = r->process ? r->process(r, r->userData, &g_AsyncLoad) : 0;
    // The events may destroy the map and make another in its slot: only the
    // map handed to them is the pump's to destroy.
    const uint64_t made = DsMap_SerialOf(g_AsyncLoad);
    if (code >= 60) Run_PerformOtherAll(code);
    DsMap_DestroyIfSame(g_AsyncLoad, made);
    g_AsyncLoad = -1;
    const int32_t served = r->id;
    if (r->cleanup) r->cleanup(r);
    delete r;
    // The events may have ended other requests: the walk finds its place again by id.
    r = After(served);
  }
}
