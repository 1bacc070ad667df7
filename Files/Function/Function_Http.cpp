/*
 * Starts web requests for scripts and turns each finished request into a result map for an event.
 * The F_ routines check their arguments, put a request id or -1 in the result and hand the HTTP
 * layer a callback; when the request ends, TextResult, FileResult or BufferResult builds the map.
 * The id in that map is what lets a script match an answer to its call. User data given with a
 * request belongs to it until FreeUserData runs, while a response block belongs to the request
 * unless a callback moves it out and clears the pointer.
 */
#include "Files/Function/Function_Http.h"

#include <cmath>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/IO/LoadSave.h"
#include "Files/Networking/Network_Http.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Map.h"
#include "Platform/MemoryManager.h"

namespace {
// Returned by all three callbacks on every path, so a failed request still raises the event and
// the script has to look at "status".
constexpr int32_t kHttpEvent = 62;

bool IsWebUrl(const char* url) {
  return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// Null means the argument is absent or not a string. A string value with no text gives "" instead,
// so callers can tell an empty body from a wrong argument.
const char* StringArg(int32_t argc, const ScriptValue* args, int32_t i) {
  if (i >= argc || args[i].Kind() != VALUE_STRING) return nullptr;
  return args[i].str ? args[i].str : "";
}

// A body cut short (by a limit or a broken connection) is a failure, not a result.
bool Whole(const HTTP_REQ_CONTEXT* r) { return !r->failed && r->data && r->dataLength > 0; }

// An empty body counts as failure: a reply of 0 bytes gives -1 whatever its HTTP code, which
// travels separately as "http_status".
double Status(const HTTP_REQ_CONTEXT* r) { return Whole(r) ? 0 : -1; }

// Builds the map with an empty "result" first, then swaps the body into that entry, so a large
// text need not pass through DsMap_CreateFromArgs.
int32_t TextResult(HTTP_REQ_CONTEXT* r, void*, int32_t* outMap) {
  *outMap = DsMap_CreateFromArgs(6, "id", double(r->id), nullptr, "url", 0.0, r->url ? r->url : "", "result", 0.0,
                                 "", "http_status", double(r->httpStatus), nullptr, "response_headers",
                                 double(r->headerMap), nullptr, "status", Status(r), nullptr);
  CDS_Map* map = DsMap_Get(*outMap);
  // On failure the empty placeholder stays as the result.
  if (!map || !Whole(r)) return kHttpEvent;
  ScriptValue key = {};
  key.str = const_cast<char*>("result");
  key.kind = VALUE_STRING;
  DsMapEntry* e = map->Find(&key);
  if (!e) return kHttpEvent;
  // The placeholder text has to be released before its pointer is overwritten, or it would leak.
  Value_Free(&e->value);
  // The closing zero needs one spare byte: 100 bytes in a block of 100 are copied, while in a
  // block of 101 the zero goes to index 100 and the block itself is handed over.
  if (r->dataLength >= r->dataCapacity) {
    e->value.str = String_DupRange(reinterpret_cast<const char*>(r->data), size_t(r->dataLength));
  } else {
    // The worker's block (with room for the closing zero) becomes the result
    // text as it is: however long the body, nothing is copied here.
    r->data[r->dataLength] = 0;
    e->value.str = reinterpret_cast<char*>(r->data);
    // The map entry owns the block now; leaving the pointer here would give it two owners.
    r->data = nullptr;
    r->dataCapacity = 0;
  }
  e->value.kind = VALUE_STRING;
  return kHttpEvent;
}

// Only requests made by HttpGetFile come here; their worker wrote the file.
int32_t FileResult(HTTP_REQ_CONTEXT* r, void* user, int32_t* outMap) {
  const char* path = static_cast<const char*>(user);
  // The path is reported as "result" even when the write failed; only "status" tells the two
  // apart.
  bool written = Whole(r) && static_cast<HTTP_REQ_CONTEXT_WIN32*>(r)->fileWritten.load();
  *outMap = DsMap_CreateFromArgs(6, "id", double(r->id), nullptr, "url", 0.0, r->url ? r->url : "", "result", 0.0,
                                 path, "http_status", double(r->httpStatus), nullptr, "response_headers",
                                 double(r->headerMap), nullptr, "status", written ? 0.0 : -1.0, nullptr);
  return kHttpEvent;
}

void FreeUserData(HTTP_REQ_CONTEXT* r) {
  if (r->userData) MEM_FREE(r->userData);
  r->userData = nullptr;
}

// Remembers which buffer a request was started for. The serial is needed because an index alone
// could by then name a different buffer in the same slot.
struct SBufferTarget {
  int32_t index;
  uint32_t serial;
};

int32_t BufferResult(HTTP_REQ_CONTEXT* r, void* user, int32_t* outMap) {
  const SBufferTarget* target = static_cast<const SBufferTarget*>(user);
  // A buffer deleted meanwhile (or its slot reused) receives nothing.
  IBuffer* b = Buffer_GetSerial(target->index) == target->serial ? Buffer_Get(target->index) : nullptr;
  int32_t written = 0;
  const double status = Status(r);  // before the block may move to the buffer
  if (b && Whole(r)) {
    // Only a growing buffer smaller than the body takes the block: 300 bytes arriving for a size
    // of 100 are adopted, 60 bytes are copied from offset 0. A refused Adopt falls through to the
    // copy as well.
    if (b->kind == eBuffer_Grow && r->dataLength > b->size && b->Adopt(r->data, r->dataLength)) {
      // The body replaces every byte the buffer had: it takes the worker's block, so a large body
      // is never copied on the main thread.
      r->data = nullptr;
      r->dataCapacity = 0;
      written = r->dataLength;
    } else {
      int32_t end = Buffer_CopyFromMemory(b, r->data, r->dataLength, 0, r->dataLength, 0, b->kind == eBuffer_Grow,
                                          b->kind == eBuffer_Wrap, false);
      // A negative return counts as nothing written, and the count is capped at the body's length
      // before it becomes "result" and the buffer position.
      written = end < 0 ? 0 : end;
      if (written > r->dataLength) written = r->dataLength;
    }
    b->position = written;
  }
  *outMap = DsMap_CreateFromArgs(8, "id", double(r->id), nullptr, "url", 0.0, r->url ? r->url : "", "result",
                                 double(written), nullptr, "http_status", double(r->httpStatus), nullptr,
                                 "response_headers", double(r->headerMap), nullptr, "contentLength",
                                 double(r->dataLength), nullptr, "sizeDownloaded", double(r->dataLength), nullptr,
                                 "status", status, nullptr);
  return kHttpEvent;
}
}  // namespace

// The caller frees the returned text with MEM_FREE. An entry "Accept" with value "text/plain"
// becomes "Accept: text/plain\r\n".
char* Http_MapToHeaders(int32_t map) {
  TextBuffer text;
  TextBuffer_Append(&text, "");
  if (CDS_Map* m = DsMap_Get(map)) {
    m->ForEach([&](const DsMapEntry* e) {
      Value_ToText(&text, &e->key);
      TextBuffer_Append(&text, ": ");
      Value_ToText(&text, &e->value);
      TextBuffer_Append(&text, "\r\n");
      return true;
    });
  }
  char* out = String_Dup(text.start ? text.start : "");
  TextBuffer_Free(&text);
  return out;
}

// The result is -1 until the URL has passed. The id is read before HttpGet is called, since the
// counter may have moved on afterwards.
void F_HttpGet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, -1);
  const char* url = StringArg(argc, args, 0);
  if (!IsWebUrl(url)) return;
  Result_SetReal(result, g_HttpNextId);
  HttpGet(url, TextResult, nullptr, nullptr);
}

void F_HttpPostString(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, -1);
  const char* url = StringArg(argc, args, 0);
  const char* body = StringArg(argc, args, 1);
  if (!IsWebUrl(url) || !body) return;
  Result_SetReal(result, g_HttpNextId);
  HttpPost(url, body, TextResult, nullptr, nullptr);
}

void F_HttpGetFile(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, -1);
  const char* url = StringArg(argc, args, 0);
  const char* name = StringArg(argc, args, 1);
  if (!IsWebUrl(url) || !name) return;
  char path[LOADSAVE_PATH_SIZE];
  LoadSave_SaveFileName(path, sizeof path, name);
  if (!LoadSave_PrepareWrite(path)) return;  // a name that leaves the save area or can never be written
  Result_SetReal(result, g_HttpNextId);
  // The path array ends with this call, so the callback gets its own copy, which FreeUserData
  // releases.
  HttpGetFile(url, path, FileResult, FreeUserData, String_Dup(path));
}

void F_HttpRequest(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, -1);
  const char* url = StringArg(argc, args, 0);
  const char* verb = StringArg(argc, args, 1);
  // The count is checked before args[2] and args[3] are read.
  if (!IsWebUrl(url) || !verb || argc < 4) return;
  // A headers argument that is not a real becomes map -1, which stands for no headers.
  char* headers = Http_MapToHeaders(int32_t(std::nearbyint(args[2].Kind() == VALUE_REAL ? args[2].real : -1)));
  int32_t id = g_HttpNextId;
  if (args[3].Kind() == VALUE_STRING) {
    HttpRequest(url, verb, headers, args[3].str ? args[3].str : "", TextResult, nullptr, nullptr);
  } else if (args[3].Kind() == VALUE_REAL) {
    int32_t index = int32_t(std::nearbyint(args[3].real));
    IBuffer* b = Buffer_Get(index);
    // The buffer position picks the buffer's role. Anything but 0 sends its text as the body and
    // the reply comes back as text; at 0 no body is sent and the reply is written into the buffer.
    if (b && b->position != 0) {
      // The buffer's text, up to its first zero byte, within the buffer.
      char* body = String_DupRange(reinterpret_cast<const char*>(b->data),
                                   strnlen(reinterpret_cast<const char*>(b->data), size_t(b->size)));
      HttpRequest(url, verb, headers, body, TextResult, nullptr, nullptr);
      // Body and headers are freed as soon as the call returns, so HttpRequest must not keep these
      // pointers.
      MEM_FREE(body);
    } else {
      SBufferTarget* target = static_cast<SBufferTarget*>(MEM_ALLOC(sizeof(SBufferTarget)));
      target->index = index;
      target->serial = Buffer_GetSerial(index);
      HttpRequest(url, verb, headers, nullptr, BufferResult, FreeUserData, target);
    }
  } else {
    // Any other kind of body starts no request and leaves the result at -1.
    MEM_FREE(headers);
    return;
  }
  MEM_FREE(headers);
  Result_SetReal(result, id);
}
