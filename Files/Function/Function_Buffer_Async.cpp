/*
 * Queues buffer saves and loads as requests that do their file work later, in a tick. Each call
 * adds an entry to a pending list; with no group open the list starts at once under the name
 * "default", otherwise it waits for buffer_async_group_end. Starting a list hands its entries to a
 * request, whose tick handles them all and whose process callback reports the outcome in a map.
 * Saves copy their bytes at the call, while loads look their buffer up again when the tick runs.
 * The pending lists and the group name are shared by all these built-ins.
 */
#include "Files/Function/Function_Buffer_Internal.h"

#include <cstdio>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_Async.h"
#include "Platform/MemoryManager.h"

using namespace BufferBuiltin;

// --- asynchronous save and load groups

namespace {

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  ASYNC_SAVE_LOAD_REQ_CONTEXT(bool save, SAsyncBufferEntry* list, const char* group, bool dialog);
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

  SAsyncBufferEntry* entries;
  char* groupName;
  bool isSave;
  int32_t status;  // 1, or 0 once any entry failed
  int32_t error;   // always 0
  bool showDialog;
};

// At most one of the two lists is non-null, because AsyncArgs refuses a call while the other kind
// is pending. New entries go in at the head, so calls A, B, C are processed as C, B, A.
SAsyncBufferEntry* g_pendingSaves = nullptr;
SAsyncBufferEntry* g_pendingLoads = nullptr;
// Null means that no group is open; an empty string is still an open group.
char* g_groupName = nullptr;
struct {
  char* subtitle;
  char* slotTitle;
  bool showDialog;
  int32_t padIndex;
  int32_t slotSize;
} g_groupOptions = {nullptr, nullptr, false, 0, 0};

void FreeEntries(SAsyncBufferEntry* e) {
  while (e) {
    // The link has to be read before the entry that holds it is freed.
    SAsyncBufferEntry* next = e->next;
    if (e->fileName) MEM_FREE(e->fileName);
    if (e->snapshot) MEM_FREE(e->snapshot);
    MEM_FREE(e);
    e = next;
  }
}

// The old text is freed before the new one is copied, so text must not point into the string being
// replaced. Null text just clears the slot.
void ReplaceText(char** slot, const char* text) {
  if (*slot) MEM_FREE(*slot);
  *slot = text ? String_Dup(text) : nullptr;
}

int32_t AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  // The id in the map is the one the script got when the request started, which lets it match the
  // outcome to its call.
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  *outMap = DsMap_CreateFromArgs(3, "id", double(r->id), nullptr, "status", double(r->status), nullptr, "error",
                                 double(r->error), nullptr);
  return 72;
}

// "<group>/<name>" is one script name, mapped once by the writer and the
// reader alike: a save and a load of the same name meet in the same file.
void SaveEntry(ASYNC_SAVE_LOAD_REQ_CONTEXT* r, const SAsyncBufferEntry* e) {
  // A save of "a.sav" outside a group goes to "default/a.sav". A failed write clears the status
  // for the whole request, but the remaining entries are still tried.
  char* target = String_ConcatMany(nullptr, r->groupName, "/", e->fileName);
  if (!LoadSave_WriteSaveFile(target, e->snapshot, e->size)) r->status = 0;
  MEM_FREE(target);
}

void LoadEntry(ASYNC_SAVE_LOAD_REQ_CONTEXT* r, const SAsyncBufferEntry* e) {
  char* source = String_ConcatMany(nullptr, r->groupName, "/", e->fileName);
  int32_t n = 0;
  uint8_t* bytes = LoadSave_ReadFile(source, &n);
  MEM_FREE(source);
  // A buffer deleted since the call (its slot empty or holding another buffer) is not written.
  IBuffer* b = Buffer_GetSerial(e->bufferSlot) == e->bufferSerial ? Buffer_Get(e->bufferSlot) : nullptr;
  // An unreadable file or a vanished buffer fails the entry. A file read with 0 bytes skips the
  // copy below and does not count as a failure.
  if (!bytes || !b) {
    r->status = 0;
  } else if (n > 0 && Buffer_CopyFromMemory(b, bytes, n, 0, e->size, e->offset, true, false, false) < 0) {
    r->status = 0;
  }
  if (bytes) MEM_FREE(bytes);
}

void AsyncSaveLoad_Tick(HTTP_REQ_CONTEXT* request) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  // Keeps a further tick from repeating the file work, since the entries stay in the request until
  // it is destroyed.
  if (r->state == eHttpReq_Finished) return;
  for (const SAsyncBufferEntry* e = r->entries; e; e = e->next) {
    if (r->isSave) SaveEntry(r, e);
    else LoadEntry(r, e);
  }
  r->state = eHttpReq_Finished;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(bool save, SAsyncBufferEntry* list, const char* group,
                                                         bool dialog)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoad_Process, nullptr, nullptr),
      entries(list),
      groupName(String_Dup(group ? group : "")),
      isSave(save),
      status(1),
      error(0),
      showDialog(dialog) {
  tick = AsyncSaveLoad_Tick;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
  FreeEntries(entries);
  MEM_FREE(groupName);
}

}  // namespace

// The request takes over the entries without copying them and frees them in its destructor, so the
// caller must drop its own pointer to the list. The group name is copied and stays with the
// caller.
int32_t AsyncSaveLoad_Start(bool isSave, SAsyncBufferEntry* entries, const char* groupName, bool showDialog) {
  return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(isSave, entries, groupName, showDialog))->id;
}

// Reaches only entries that are still pending; those of a started request belong to that request.
void BufferAsync_Reset() {
  FreeEntries(g_pendingSaves);
  FreeEntries(g_pendingLoads);
  g_pendingSaves = g_pendingLoads = nullptr;
  ReplaceText(&g_groupName, nullptr);
  ReplaceText(&g_groupOptions.subtitle, nullptr);
  ReplaceText(&g_groupOptions.slotTitle, nullptr);
  g_groupOptions.showDialog = false;
  g_groupOptions.padIndex = 0;
  g_groupOptions.slotSize = 0;
}

// --- built-ins

namespace {

SAsyncBufferEntry* NewEntry(const char* fileName) {
  SAsyncBufferEntry* e = static_cast<SAsyncBufferEntry*>(MEM_ALLOC(sizeof(SAsyncBufferEntry)));
  e->fileName = String_Dup(fileName);
  // No buffer has a negative index, so a save entry, which keeps this value, refers to no slot.
  e->bufferSlot = -1;
  return e;
}

}  // namespace

namespace {

// The four arguments of an async save or load (buffer, file name, offset, size),
// read whatever the count says: fewer are refused, and so is mixing with the
// other kind while it is pending.
struct SAsyncArgs {
  int32_t index;
  const char* name;
  int32_t offset, size;
};

bool AsyncArgs(ScriptValue* result, int32_t argc, ScriptValue* args, const SAsyncBufferEntry* otherKind,
               SAsyncArgs* out) {
  // Set before the checks, so a refused call returns -1, as does one that only adds to an open
  // group.
  Result_SetReal(result, -1);
  if (argc < 4) {
    Error_Report(MSG_COUNT, false);
    return false;
  }
  out->index = Argument_GetInt(args, 0);
  out->name = Argument_GetString(args, 1);
  out->offset = Argument_GetInt(args, 2);
  out->size = Argument_GetInt(args, 3);
  if (otherKind) {
    Error_Fatal("%s", "mixing async save and loads in the same group");
    return false;
  }
  return true;
}

}  // namespace

BUFFER_BUILTIN(BufferSaveAsync) {
  SAsyncArgs a;
  if (!AsyncArgs(result, argc, args, g_pendingLoads, &a)) return;
  int32_t index = a.index, offset = a.offset, size = a.size;
  const char* name = a.name;
  IBuffer* b = Buffer_Get(index);
  if (!b) Error_Report(MSG_INDEX, false);
  if (!b || !name) return;
  // The snapshot never reaches outside the buffer: the range is cut to it.
  if (offset < 0) offset = 0;
  // The offset is cut first so that the room left cannot be negative. In a buffer of 100 bytes,
  // offset 80 with size 50 gives 20 bytes, and offset 120 becomes 100 with size 0. Comparing with
  // the room left also avoids overflow in offset + size.
  if (offset > b->size) offset = b->size;
  if (size < 0 || size > b->size - offset) size = b->size - offset;
  SAsyncBufferEntry* e = NewEntry(name);
  e->snapshot = static_cast<uint8_t*>(MEM_ALLOC_RAW(size > 0 ? size : 1));
  if (size > 0) std::memcpy(e->snapshot, b->data + offset, size_t(size));
  e->size = size;
  e->offset = offset;
  e->next = g_pendingSaves;
  g_pendingSaves = e;
  // Without a group the entry becomes a request of its own and the script gets its id now. Inside
  // a group the id comes from buffer_async_group_end.
  if (!g_groupName) {
    Result_SetReal(result, AsyncSaveLoad_Start(true, g_pendingSaves, "default", false));
    g_pendingSaves = nullptr;
  }
}

BUFFER_BUILTIN(BufferLoadAsync) {
  SAsyncArgs a;
  if (!AsyncArgs(result, argc, args, g_pendingSaves, &a)) return;
  int32_t index = a.index, offset = a.offset, size = a.size;
  const char* name = a.name;
  if (!Buffer_Get(index)) Error_Report(MSG_INDEX, false);
  if (!Buffer_Get(index) || !name) return;
  SAsyncBufferEntry* e = NewEntry(name);
  e->bufferSlot = index;
  e->bufferSerial = Buffer_GetSerial(index);
  // The range is not cut here as it is for a save: the file's length is known only when LoadEntry
  // has read it.
  e->size = size;
  e->offset = offset;
  e->next = g_pendingLoads;
  g_pendingLoads = e;
  if (!g_groupName) {
    Result_SetReal(result, AsyncSaveLoad_Start(false, g_pendingLoads, "default", false));
    g_pendingLoads = nullptr;
  }
}

BUFFER_BUILTIN(BufferAsyncGroupBegin) {
  Result_SetReal(result, 0);
  if (!CheckArgs(argc, args, "s")) return;
  if (g_groupName) {
    Error_Fatal("%s", "only one buffer group at a time");
    return;
  }
  // A string without text (buffer_md5 of a wrong index gives one) names the group "".
  g_groupName = String_Dup(args[0].str ? args[0].str : "");
}

BUFFER_BUILTIN(BufferAsyncGroupEnd) {
  Result_SetReal(result, -1);
  if (!g_groupName) {
    Error_Fatal("%s", "no matching buffer_group_begin");
    return;
  }
  int32_t id;
  if (g_pendingLoads) {
    id = AsyncSaveLoad_Start(false, g_pendingLoads, g_groupName, true);
    g_pendingLoads = nullptr;
  } else if (g_pendingSaves) {
    id = AsyncSaveLoad_Start(true, g_pendingSaves, g_groupName, true);
    g_pendingSaves = nullptr;
  } else {
    Error_Fatal("%s", "no content in group to save");
    return;
  }
  Result_SetReal(result, id);
  // Can be freed now, because the request made its own copy of the name.
  ReplaceText(&g_groupName, nullptr);
}

BUFFER_BUILTIN(BufferAsyncGroupOption) {
  Result_SetReal(result, 0);
  if (!CheckArgs(argc, args, "s*")) return;
  const char* option = args[0].str ? args[0].str : "";
  const ScriptValue& v = args[1];
  // Text options take only text; a number is never read as a text pointer.
  const char* text = IsString(v) ? v.str : nullptr;
  double number = IsReal(v) ? v.real : 0;
  if (!std::strcmp(option, "subtitle")) {
    // A value that is not text leaves the earlier subtitle in place, and the call still returns 1.
    if (text) ReplaceText(&g_groupOptions.subtitle, text);
    Result_SetReal(result, 1);
  } else if (!std::strcmp(option, "slottitle")) {
    if (text) ReplaceText(&g_groupOptions.slotTitle, text);
    Result_SetReal(result, 1);
  } else if (!std::strcmp(option, "showdialog")) {
    // Text counts as 0 here, so it turns the option off.
    g_groupOptions.showDialog = number > 0;
    Result_SetReal(result, 1);
  } else if (!std::strcmp(option, "temprloc")) {
    // A script-given folder is not added to the save whitelist: it would let
    // saves leave the save area. Group files always go there on this platform.
  } else if (!std::strcmp(option, "savepadindex")) {
    g_groupOptions.padIndex = Value_TruncInt32(number);
  } else if (!std::strcmp(option, "saveslotsize")) {
    g_groupOptions.slotSize = Value_TruncInt32(number);
  } else {
    OutputConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
  }
}
