// The asynchronous request list: every piece of work that finishes outside the
// game step (HTTP requests, dialogs, buffer save/load groups, posted results)
// is a request on one list. The game step's asynchronous stage turns finished
// requests into events that scripts read through async_load.
#pragma once
#include <cstddef>
#include <cstdint>

struct HTTP_REQ_CONTEXT;

// Builds the result map, stores its id through outMap and answers the event code.
typedef int32_t (*HttpProcessFn)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap);
// Releases what the user data holds.
typedef void (*HttpCleanupFn)(HTTP_REQ_CONTEXT* request);
// Called every frame while the request is on the list, before its state is looked at.
typedef void (*HttpTickFn)(HTTP_REQ_CONTEXT* request);

// Request states; only 3 and 7 are acted on by the pump.
enum HttpReqState : int32_t {
  eHttpReq_Running = 1,
  eHttpReq_Headers = 3,  // response headers in, body arriving
  eHttpReq_GetSent = 5,
  eHttpReq_PostSent = 6,
  eHttpReq_Finished = 7,
  eHttpReq_WaitPost = 8,  // waiting for a worker slot (form POST)
  eHttpReq_WaitGet = 9,   // waiting for a worker slot (GET or general request)
};

struct HTTP_REQ_CONTEXT {
  // Takes the next id and joins the end of the list in state 1. A data size
  // above 0 allocates that many bytes filled with 0xFF.
  HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, HttpProcessFn process, HttpCleanupFn cleanup, void* userData);
  // Frees the data, the url and the header map (only while its slot still holds
  // that map). Does not unlink: requests leave the list through the pump before
  // they are deleted.
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  // Splits a raw header block (modified in place) at CR and LF into a new map of
  // "name: value" lines; the first value of a name wins. Main thread only: the
  // map slot table is the main thread's.
  void ParseResponseHeaders(char* text);

  HTTP_REQ_CONTEXT* next;
  bool active;
  int32_t state;
  HttpProcessFn process;
  HttpCleanupFn cleanup;
  HttpTickFn tick;
  void* userData;
  char* url;
  int32_t id;
  int32_t httpStatus;
  int32_t headerMap;  // -1 when none
  uint64_t headerMapSerial;  // the header map's serial: the game may free it and reuse its slot
  uint8_t* data;
  int32_t dataCapacity;
  int32_t dataLength;
  int32_t contentLength;  // -1 when unknown
  int32_t progressLength;  // bytes received at the last progress event
  // The transfer ended in an error (a limit, a cut connection): its body is not whole.
  bool failed;
};

// The list head (oldest first) and the id the next request takes.
extern HTTP_REQ_CONTEXT* g_pHttpHead;
extern int32_t g_HttpNextId;

// Takes a request off the list; false when it was not on it.
bool Async_Unlink(HTTP_REQ_CONTEXT* request);
// Empties the list at shutdown without deleting the requests.
void Async_ForgetAll();
// The request with that id, or null.
HTTP_REQ_CONTEXT* Async_FindById(int32_t id);

// User data of a posted result.
struct ASYNC_EVENT_DATA {
  int32_t map;
  int32_t eventCode;
  int32_t bufferSlot;  // deleted after the event; -1 for none
  uint32_t bufferSerial;  // the buffer's serial: the game may delete it and reuse its slot
};

// Posts a finished result: the next asynchronous stage fires the event with
// async_load = map, then destroys the map and the buffer, each only while its
// slot still holds it.
void Async_PostEvent(int32_t map, int32_t eventCode);
void Async_PostEventWithBuffer(int32_t map, int32_t bufferSlot, int32_t eventCode);
int32_t Async_PostedProcess(HTTP_REQ_CONTEXT* request, void* data, int32_t* outMap);
void Async_PostedCleanup(HTTP_REQ_CONTEXT* request);
