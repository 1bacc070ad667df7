#include "Files/Support/Support_Async.h"

#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Map.h"
#include "Platform/MemoryManager.h"

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;
int32_t g_HttpNextId = 0;

void* HTTP_REQ_CONTEXT::operator new(size_t size) { return MEM_ALLOC(size); }
void HTTP_REQ_CONTEXT::operator delete(void* p) { MEM_FREE(p); }

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* requestUrl, int32_t dataSize, HttpProcessFn processFn,
                                   HttpCleanupFn cleanupFn, void* user)
    : next(nullptr),
      active(true),
      state(eHttpReq_Running),
      process(processFn),
      cleanup(cleanupFn),
      tick(nullptr),
      userData(user),
      url(requestUrl ? String_Dup(requestUrl) : nullptr),
      id(g_HttpNextId++),
      httpStatus(200),
      headerMap(-1),
      headerMapSerial(0),
      data(nullptr),
      dataCapacity(dataSize),
      dataLength(0),
      contentLength(-1),
      progressLength(0),
      failed(false) {
  if (dataSize > 0) {
    data = static_cast<uint8_t*>(MEM_ALLOC_RAW(dataSize));
    std::memset(data, 0xFF, size_t(dataSize));
  }
  // Joins the end: the pump hands results to the game in the order they came.
  HTTP_REQ_CONTEXT** link = &g_pHttpHead;
  while (*link) link = &(*link)->next;
  *link = this;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  if (data) MEM_FREE(data);
  if (url) MEM_FREE(url);
  data = nullptr;
  url = nullptr;
  // The event handed the header map to the game, which may have destroyed it
  // and made a map of its own in its slot.
  if (headerMap != -1) {
    DsMap_DestroyIfSame(headerMap, headerMapSerial);
    headerMap = -1;
  }
}

void HTTP_REQ_CONTEXT::ParseResponseHeaders(char* text) {
  if (!text) return;
  headerMap = DsMap_CreateFromArgs(0);
  headerMapSerial = DsMap_SerialOf(headerMap);
  char* p = text;
  while (*p) {
    char* line = p;
    while (*p && *p != '\r' && *p != '\n') ++p;
    if (*p) *p++ = '\0';
    if (!*line) continue;
    char* sep = std::strstr(line, ": ");
    if (!sep) continue;  // the status line and anything malformed
    *sep = '\0';
    DsMap_AddString(headerMap, line, sep + 2);
  }
}

bool Async_Unlink(HTTP_REQ_CONTEXT* request) {
  for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link; link = &(*link)->next) {
    if (*link == request) {
      *link = request->next;
      request->next = nullptr;
      return true;
    }
  }
  return false;
}

void Async_ForgetAll() { g_pHttpHead = nullptr; }

HTTP_REQ_CONTEXT* Async_FindById(int32_t id) {
  for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->next)
    if (r->id == id) return r;
  return nullptr;
}

// --- posted results

void Async_PostEvent(int32_t map, int32_t eventCode) { Async_PostEventWithBuffer(map, -1, eventCode); }

void Async_PostEventWithBuffer(int32_t map, int32_t bufferSlot, int32_t eventCode) {
  ASYNC_EVENT_DATA* record = static_cast<ASYNC_EVENT_DATA*>(MEM_ALLOC(sizeof(ASYNC_EVENT_DATA)));
  record->map = map;
  record->eventCode = eventCode;
  record->bufferSlot = bufferSlot;
  record->bufferSerial = Buffer_GetSerial(bufferSlot);
  HTTP_REQ_CONTEXT* request = new HTTP_REQ_CONTEXT(nullptr, 0, Async_PostedProcess, Async_PostedCleanup, record);
  request->state = eHttpReq_Finished;
}

int32_t Async_PostedProcess(HTTP_REQ_CONTEXT*, void* data, int32_t* outMap) {
  ASYNC_EVENT_DATA* record = static_cast<ASYNC_EVENT_DATA*>(data);
  if (outMap) *outMap = record->map;
  // The pump owns the map from here and destroys it after the event; cleanup
  // must not destroy that id again, as a later map may have taken its slot.
  record->map = -1;
  return record->eventCode;
}

void Async_PostedCleanup(HTTP_REQ_CONTEXT* request) {
  ASYNC_EVENT_DATA* record = static_cast<ASYNC_EVENT_DATA*>(request->userData);
  if (!record) return;
  if (record->map >= 0) DsMap_DestroyById(record->map);
  // The event may have deleted the buffer and the game made another in its slot.
  if (record->bufferSlot >= 0 && Buffer_GetSerial(record->bufferSlot) == record->bufferSerial)
    Buffer_Delete(record->bufferSlot);
  MEM_FREE(record);
  request->userData = nullptr;
}
