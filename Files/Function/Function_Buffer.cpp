#include "Files/Function/Function_Buffer.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_Async.h"

#include "Files/Buffer/Buffer_Fast.h"
#include "Files/Buffer/Buffer_Network.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_ReadBack.h"
#include "Files/Graphics_API/Graphics_VertexBuffer.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Platform/MemoryManager.h"

namespace {
IBuffer** g_buffers = nullptr;
uint32_t* g_serials = nullptr;  // per slot: the serial of the buffer stored there
uint32_t g_nextSerial = 0;
int32_t g_bufferCapacity = 0;

void Store(int32_t slot, IBuffer* b) {
  g_buffers[slot] = b;
  if (++g_nextSerial == 0) ++g_nextSerial;
  g_serials[slot] = g_nextSerial;
}
}  // namespace

// --- slot table

IBuffer* Buffer_Get(int32_t index) {
  if (index < 0 || index >= g_bufferCapacity) return nullptr;
  return g_buffers[index];
}

int32_t Buffer_AllocSlot() {
  for (int32_t i = 0; i < g_bufferCapacity; ++i)
    if (!g_buffers[i]) return i;
  int32_t first = g_bufferCapacity;
  int32_t capacity = g_bufferCapacity == 0 ? 32 : g_bufferCapacity * 2;
  g_buffers = static_cast<IBuffer**>(MEM_REALLOC(g_buffers, sizeof(IBuffer*) * size_t(capacity)));
  g_serials = static_cast<uint32_t*>(MEM_REALLOC(g_serials, sizeof(uint32_t) * size_t(capacity)));
  for (int32_t i = first; i < capacity; ++i) {
    g_buffers[i] = nullptr;
    g_serials[i] = 0;
  }
  g_bufferCapacity = capacity;
  return first;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  int32_t slot = Buffer_AllocSlot();
  IBuffer* b;
  if (kind == eBuffer_Fast) b = new Buffer_Fast(size, kind, alignment);
  else if (kind == eBuffer_Network) b = new Buffer_Network(size, kind, alignment);
  else b = new Buffer_Standard(size, kind, alignment);
  Store(slot, b);
  return slot;
}

int32_t Buffer_CreateFromMemory(uint8_t* data, int32_t size, bool owns) {
  int32_t slot = Buffer_AllocSlot();
  Store(slot, new Buffer_Standard(data, size, eBuffer_Fixed, 1, owns));
  return slot;
}

void Buffer_Delete(int32_t index) {
  IBuffer* b = Buffer_Get(index);
  if (!b) return;
  g_buffers[index] = nullptr;
  g_serials[index] = 0;
  delete b;
}

void Buffer_FreeAll() {
  for (int32_t i = 0; i < g_bufferCapacity; ++i) Buffer_Delete(i);
  MEM_FREE(g_buffers);
  MEM_FREE(g_serials);
  g_buffers = nullptr;
  g_serials = nullptr;
  g_bufferCapacity = 0;
}

int32_t Buffer_SlotCapacity() { return g_bufferCapacity; }

uint32_t Buffer_GetSerial(int32_t index) { return Buffer_Get(index) ? g_serials[index] : 0; }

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

SAsyncBufferEntry* g_pendingSaves = nullptr;
SAsyncBufferEntry* g_pendingLoads = nullptr;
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
    SAsyncBufferEntry* next = e->next;
    if (e->fileName) MEM_FREE(e->fileName);
    if (e->snapshot) MEM_FREE(e->snapshot);
    MEM_FREE(e);
    e = next;
  }
}

void ReplaceText(char** slot, const char* text) {
  if (*slot) MEM_FREE(*slot);
  *slot = text ? String_Dup(text) : nullptr;
}

int32_t AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
  *outMap = DsMap_CreateFromArgs(3, "id", double(r->id), nullptr, "status", double(r->status), nullptr, "error",
                                 double(r->error), nullptr);
  return 72;
}

void SaveEntry(ASYNC_SAVE_LOAD_REQ_CONTEXT* r, const SAsyncBufferEntry* e) {
  char folder[1024];
  LoadSave_SaveFileName(folder, sizeof(folder), r->groupName);
  char* target = String_ConcatMany(nullptr, folder, "/", e->fileName);
  if (!folder[0] || !LoadSave_WriteSaveFile(target, e->snapshot, e->size)) r->status = 0;
  MEM_FREE(target);
}

void LoadEntry(ASYNC_SAVE_LOAD_REQ_CONTEXT* r, const SAsyncBufferEntry* e) {
  char* source = String_ConcatMany(nullptr, r->groupName, "/", e->fileName);
  int32_t n = 0;
  uint8_t* bytes = LoadSave_SaveFileExists(source) ? LoadSave_ReadSaveFile(source, &n)
                                                   : LoadSave_ReadBundleFile(source, &n);
  MEM_FREE(source);
  // A buffer deleted since the call (its slot empty or holding another buffer) is not written.
  IBuffer* b = Buffer_GetSerial(e->bufferSlot) == e->bufferSerial ? Buffer_Get(e->bufferSlot) : nullptr;
  if (!bytes || !b) {
    r->status = 0;
  } else if (n > 0 && Buffer_CopyFromMemory(b, bytes, n, 0, e->size, e->offset, true, false, false) < 0) {
    r->status = 0;
  }
  if (bytes) MEM_FREE(bytes);
}

void AsyncSaveLoad_Tick(HTTP_REQ_CONTEXT* request) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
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

int32_t AsyncSaveLoad_Start(bool isSave, SAsyncBufferEntry* entries, const char* groupName, bool showDialog) {
  return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(isSave, entries, groupName, showDialog))->id;
}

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

const char* const MSG_COUNT = "Illegal argument count";
const char* const MSG_TYPE = "Illegal argument type";
const char* const MSG_INDEX = "Illegal Buffer Index";

void SetReal(ScriptValue* result, double d) {
  Value_Free(result);
  Value_SetReal(result, d);
}

bool IsReal(const ScriptValue& v) { return v.Kind() == VALUE_REAL; }
bool IsString(const ScriptValue& v) { return v.Kind() == VALUE_STRING; }
int32_t Int(const ScriptValue& v) { return Value_TruncInt32(v.real); }

// The common checks: the exact count, then the kind of each argument ('r' a
// real, 's' a string, '*' anything). Reports and answers false on a misfit.
bool CheckArgs(int32_t argc, const ScriptValue* args, const char* kinds, const char* countMsg = MSG_COUNT,
               const char* typeMsg = MSG_TYPE) {
  int32_t n = int32_t(std::strlen(kinds));
  if (argc != n) {
    Error_Report(countMsg, false);
    return false;
  }
  for (int32_t i = 0; i < n; ++i) {
    bool ok = kinds[i] == '*' || (kinds[i] == 'r' && IsReal(args[i])) || (kinds[i] == 's' && IsString(args[i]));
    if (!ok) {
      Error_Report(typeMsg, false);
      return false;
    }
  }
  return true;
}

IBuffer* BufferArg(const ScriptValue& v, const char* indexMsg = MSG_INDEX) {
  IBuffer* b = Buffer_Get(Int(v));
  if (!b) Error_Report(indexMsg, false);
  return b;
}

// Checks and the buffer named by the first argument.
IBuffer* Checked(ScriptValue* result, double preset, int32_t argc, const ScriptValue* args, const char* kinds) {
  SetReal(result, preset);
  if (!CheckArgs(argc, args, kinds)) return nullptr;
  return BufferArg(args[0]);
}

// A load that fills a new grow buffer; its slot, or -1 after the report.
int32_t StoreNewOrReport(IBuffer* b, bool ok) {
  if (!ok) {
    delete b;
    Error_Report("Cannot load buffer file", false);
    return -1;
  }
  int32_t slot = Buffer_AllocSlot();
  Store(slot, b);
  return slot;
}

SAsyncBufferEntry* NewEntry(const char* fileName) {
  SAsyncBufferEntry* e = static_cast<SAsyncBufferEntry*>(MEM_ALLOC(sizeof(SAsyncBufferEntry)));
  e->fileName = String_Dup(fileName);
  e->bufferSlot = -1;
  return e;
}

}  // namespace

BUFFER_BUILTIN(BufferCreate) {
  SetReal(result, -1);
  if (!CheckArgs(argc, args, "rrr", "buffer_create: Illegal argument count", "buffer_create: Illegal argument type"))
    return;
  int32_t size = Int(args[0]), kind = Int(args[1]), alignment = Int(args[2]);
  if (size < 1) {
    Error_Report("buffer_create: Illegal size", false);
    return;
  }
  if (alignment < 1 || alignment > 1024) {
    Error_Report("buffer_create: Illegal alignment size", false);
    return;
  }
  SetReal(result, Buffer_Create(size, kind, alignment));
}

BUFFER_BUILTIN(BufferDelete) {
  SetReal(result, 0);
  if (!CheckArgs(argc, args, "r")) return;
  IBuffer* b = Buffer_Get(Int(args[0]));
  if (!b) return;
  if (b->useCount > 0) {
    Error_Report("Cannot delete buffer, it's in use", false);
    return;
  }
  Buffer_Delete(Int(args[0]));
}

BUFFER_BUILTIN(BufferWrite) {
  IBuffer* b = Checked(result, -1, argc, args, "rr*");
  if (!b) return;
  int32_t type = Int(args[1]);
  if (type == eBuffer_String ? !IsString(args[2]) : !IsReal(args[2])) {
    Error_Report("Wrong lcl type for buffer type", false);
    return;
  }
  SetReal(result, b->Write(type, &args[2].real));
}

BUFFER_BUILTIN(BufferRead) {
  IBuffer* b = Checked(result, 0, argc, args, "rr");
  if (!b) return;
  Value_Free(result);
  b->Read(Int(args[1]), result);
}

BUFFER_BUILTIN(BufferPoke) {
  IBuffer* b = Checked(result, 0, argc, args, "rrrr");
  if (!b) return;
  int32_t type = Int(args[2]);
  if (type == eBuffer_String) return;  // a real is no text
  b->Poke(Int(args[1]), type, &args[3].real);
}

BUFFER_BUILTIN(BufferPeek) {
  IBuffer* b = Checked(result, 0, argc, args, "rrr");
  if (!b) return;
  Value_Free(result);
  b->Peek(Int(args[1]), Int(args[2]), result);
}

BUFFER_BUILTIN(BufferSeek) {
  IBuffer* b = Checked(result, -1, argc, args, "rrr");
  if (b) SetReal(result, b->Seek(Int(args[1]), Int(args[2])));
}

BUFFER_BUILTIN(BufferSave) {
  IBuffer* b = Checked(result, 0, argc, args, "rs");
  if (b) b->Save(args[1].str, 0, -1);
}

BUFFER_BUILTIN(BufferSaveExt) {
  IBuffer* b = Checked(result, 0, argc, args, "rsrr");
  if (b) b->Save(args[1].str, Int(args[2]), Int(args[3]));
}

BUFFER_BUILTIN(BufferLoad) {
  SetReal(result, -1);
  if (!CheckArgs(argc, args, "s")) return;
  IBuffer* b = new Buffer_Standard();
  bool ok = b->Load(args[0].str, 0, -1, 0);
  SetReal(result, StoreNewOrReport(b, ok));
}

BUFFER_BUILTIN(BufferLoadExt) {
  IBuffer* b = Checked(result, 0, argc, args, "rsr");
  if (b) b->Load(args[1].str, 0, -1, Int(args[2]));
}

BUFFER_BUILTIN(BufferLoadPartial) {
  IBuffer* b = Checked(result, 0, argc, args, "rsrrr");
  if (b) b->Load(args[1].str, Int(args[2]), Int(args[3]), Int(args[4]));
}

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
  SetReal(result, -1);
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
  if (offset > b->size) offset = b->size;
  if (size < 0 || size > b->size - offset) size = b->size - offset;
  SAsyncBufferEntry* e = NewEntry(name);
  e->snapshot = static_cast<uint8_t*>(MEM_ALLOC_RAW(size > 0 ? size : 1));
  if (size > 0) std::memcpy(e->snapshot, b->data + offset, size_t(size));
  e->size = size;
  e->offset = offset;
  e->next = g_pendingSaves;
  g_pendingSaves = e;
  if (!g_groupName) {
    SetReal(result, AsyncSaveLoad_Start(true, g_pendingSaves, "default", false));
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
  e->size = size;
  e->offset = offset;
  e->next = g_pendingLoads;
  g_pendingLoads = e;
  if (!g_groupName) {
    SetReal(result, AsyncSaveLoad_Start(false, g_pendingLoads, "default", false));
    g_pendingLoads = nullptr;
  }
}

BUFFER_BUILTIN(BufferAsyncGroupBegin) {
  SetReal(result, 0);
  if (!CheckArgs(argc, args, "s")) return;
  if (g_groupName) {
    Error_Fatal("%s", "only one buffer group at a time");
    return;
  }
  g_groupName = String_Dup(args[0].str);
}

BUFFER_BUILTIN(BufferAsyncGroupEnd) {
  SetReal(result, -1);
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
  SetReal(result, id);
  ReplaceText(&g_groupName, nullptr);
}

BUFFER_BUILTIN(BufferAsyncGroupOption) {
  SetReal(result, 0);
  if (!CheckArgs(argc, args, "s*")) return;
  const char* option = args[0].str;
  const ScriptValue& v = args[1];
  // Text options take only text; a number is never read as a text pointer.
  const char* text = IsString(v) ? v.str : nullptr;
  double number = IsReal(v) ? v.real : 0;
  if (!std::strcmp(option, "subtitle")) {
    if (text) ReplaceText(&g_groupOptions.subtitle, text);
    SetReal(result, 1);
  } else if (!std::strcmp(option, "slottitle")) {
    if (text) ReplaceText(&g_groupOptions.slotTitle, text);
    SetReal(result, 1);
  } else if (!std::strcmp(option, "showdialog")) {
    g_groupOptions.showDialog = number > 0;
    SetReal(result, 1);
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

BUFFER_BUILTIN(BufferCopy) {
  SetReal(result, 0);
  if (!CheckArgs(argc, args, "rrrrr")) return;
  int32_t srcIndex = Int(args[0]), destIndex = Int(args[3]);
  IBuffer* src = Buffer_Get(srcIndex);
  IBuffer* dest = Buffer_Get(destIndex);
  if (!src || !dest) {
    Error_Report("Illegal Source Buffer Index", false);
    return;
  }
  if (srcIndex == destIndex) {
    Error_Report("Source and Destination buffers can't be the same", false);
    return;
  }
  src->CopyTo(Int(args[1]), Int(args[2]), dest, Int(args[4]));
}

BUFFER_BUILTIN(BufferFill) {
  IBuffer* b = Checked(result, 0, argc, args, "rrrrr");
  if (!b) return;
  int32_t type = Int(args[2]);
  if (type == eBuffer_String) return;  // a real is no text
  b->Fill(Int(args[1]), Int(args[4]), type, &args[3].real, -1, true);
}

BUFFER_BUILTIN(BufferGetSize) {
  IBuffer* b = Checked(result, -1, argc, args, "r");
  if (b) SetReal(result, b->size);
}

BUFFER_BUILTIN(BufferTell) {
  IBuffer* b = Checked(result, -1, argc, args, "r");
  if (b) SetReal(result, b->position);
}

BUFFER_BUILTIN(BufferResize) {
  IBuffer* b = Checked(result, 0, argc, args, "rr");
  if (b) b->Resize(Int(args[1]));
}

namespace {
void SetEmptyString(ScriptValue* result) {
  Value_Free(result);
  result->str = nullptr;
  result->flags = 0;
  result->kind = VALUE_STRING;
}
}  // namespace

BUFFER_BUILTIN(BufferMD5) {
  SetEmptyString(result);
  if (!CheckArgs(argc, args, "rrr")) return;
  if (IBuffer* b = BufferArg(args[0])) b->MD5(result, Int(args[1]), Int(args[2]));
}

BUFFER_BUILTIN(BufferSHA1) {
  SetEmptyString(result);
  if (!CheckArgs(argc, args, "rrr")) return;
  if (IBuffer* b = BufferArg(args[0])) b->SHA1(result, Int(args[1]), Int(args[2]));
}

BUFFER_BUILTIN(BufferBase64Encode) {
  IBuffer* b = Checked(result, -1, argc, args, "rrr");
  if (b) b->Base64Encode(result, Int(args[1]), Int(args[2]));
}

BUFFER_BUILTIN(BufferBase64Decode) {
  SetReal(result, -1);
  if (!CheckArgs(argc, args, "s")) return;
  IBuffer* b = new Buffer_Standard();
  bool ok = b->Base64Decode(args[0].str, 0, -1);
  SetReal(result, StoreNewOrReport(b, ok));
}

BUFFER_BUILTIN(BufferBase64DecodeExt) {
  IBuffer* b = Checked(result, 0, argc, args, "rsr");
  if (b) b->Base64Decode(args[1].str, Int(args[2]), -1);
}

BUFFER_BUILTIN(BufferSizeof) {
  SetReal(result, -1);
  if (CheckArgs(argc, args, "r")) SetReal(result, Buffer_TypeSize(Int(args[0])));
}

BUFFER_BUILTIN(BufferGetAddress) {
  SetReal(result, -1);
  if (!CheckArgs(argc, args, "r", "buffer_get_address: Illegal argument count",
                 "buffer_get_address: Illegal argument type"))
    return;
  IBuffer* b = BufferArg(args[0], "buffer_get_address: Illegal Buffer Index");
  if (!b) return;
  Value_Free(result);
  result->ptr = b->data;
  result->flags = 0;
  result->kind = VALUE_PTR;
}

// A surface's pixels into the buffer, row by row with a gap after each row.
void Buffer_GetSurface(IBuffer* b, int32_t surface, int32_t offset, int32_t rowGap) {
  if (!GR_Surface_Exists(surface)) return;
  int64_t w = GR_Surface_GetWidth(surface), h = GR_Surface_GetHeight(surface);
  if (w <= 0 || h <= 0 || offset < 0) return;
  int64_t row = w * 4;
  if (offset + row * h > b->size) return;
  // The last row must fit with every gap before it.
  if (offset + (h - 1) * (row + rowGap) + row > b->size || offset + (h - 1) * (row + rowGap) < 0) return;
  uint32_t* pixels = GR_Texture_ReadPixels(GR_Texture_Get(GR_Surface_GetTexture(surface)), 0, 0, int32_t(w), int32_t(h));
  if (!pixels) return;
  for (int64_t k = 0; k < h; ++k)
    std::memcpy(b->data + offset + k * (row + rowGap), reinterpret_cast<uint8_t*>(pixels) + k * row, size_t(row));
  MEM_FREE(pixels);
}

BUFFER_BUILTIN(BufferGetSurface) {
  result->kind = VALUE_REAL;
  result->real = -1;
  if (argc != 5) return Error_Report("Error in buffer_get_surface(): Illegal argument count", false);
  for (int32_t i = 0; i < 5; ++i)
    if (!IsReal(args[i])) return Error_Report("Error in buffer_get_surface(): Illegal argument type", false);
  IBuffer* b = Buffer_Get(Int(args[0]));
  if (!b) return Error_Report("Error in buffer_get_surface(): Illegal Buffer Index", false);
  if (!GR_Surface_Exists(Int(args[1]))) return Error_Report("Error in buffer_get_surface(): surface does not exist", false);
  Buffer_GetSurface(b, Int(args[1]), Int(args[3]), Int(args[4]));
}

namespace {
// The vertex buffer of a buffer_*_vertex_buffer call, with its stride; reports with the prefix and answers null.
SVertexBuffer* ReadableVertexBuffer(const ScriptValue& v, const char* prefix, const char* missing, const char* frozen,
                                    const char* empty, int32_t* stride) {
  char text[200];
  SVertexBuffer* vb = VertexBuffer_Get(Int(v));
  const char* problem = !vb ? missing : vb->frozen ? frozen
                        : (vb->vertexCount <= 0 || !vb->finished || vb->finished->stride <= 0 || !vb->data) ? empty
                                                                                                           : nullptr;
  if (problem) {
    std::snprintf(text, sizeof text, "%s%s", prefix, problem);
    Error_Report(text, false);
    return nullptr;
  }
  *stride = vb->finished->stride;
  return vb;
}

// The bytes a vertex buffer really holds: never more than its block.
int64_t VertexBytes(const SVertexBuffer* vb, int32_t stride) {
  int64_t bytes = int64_t(vb->vertexCount) * stride;
  return bytes > int64_t(vb->capacity) ? int64_t(vb->capacity) / stride * stride : bytes;
}

void CreateFromVertexBuffer(ScriptValue* result, int32_t argc, ScriptValue* args, bool ext) {
  const char* prefix = ext ? "buffer_create_from_vertex_buffer_ext: " : "buffer_create_from_vertex_buffer: ";
  char text[200];
  result->kind = VALUE_REAL;
  result->real = -1;
  int32_t want = ext ? 5 : 3;
  if (argc != want) {
    std::snprintf(text, sizeof text, "%sIllegal argument count", prefix);
    return Error_Report(text, false);
  }
  for (int32_t i = 0; i < want; ++i)
    if (!IsReal(args[i])) {
      std::snprintf(text, sizeof text, "%sIllegal argument type", prefix);
      return Error_Report(text, false);
    }
  int32_t stride = 0;
  SVertexBuffer* vb = ReadableVertexBuffer(args[0], prefix, "Specified vertex buffer doesn't exist.",
                                           "Can't create buffer from frozen vertex buffer.",
                                           "Can't create buffer from empty vertex buffer.", &stride);
  if (!vb) return;
  int32_t alignment = Int(args[2]);
  if (alignment < 1 || alignment > 1024) {
    std::snprintf(text, sizeof text, "%sIllegal alignment size", prefix);
    return Error_Report(text, false);
  }
  int64_t available = VertexBytes(vb, stride) / stride;
  int64_t first = 0, count = available;
  if (ext) {
    count = Int(args[4]);
    first = Int(args[3]);
    if (count <= 0) {
      std::snprintf(text, sizeof text, "%sSpecified number of verts invalid.", prefix);
      return Error_Report(text, false);
    }
    if (first < 0 || first >= available) {
      std::snprintf(text, sizeof text, "%sSpecified start vertex out of range.", prefix);
      return Error_Report(text, false);
    }
    if (count > available - first) count = available - first;
  }
  int64_t bytes = count * stride;
  if (bytes <= 0 || bytes > 0x7FFFFFFF) return Error_Report("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
  int32_t index = Buffer_Create(int32_t(bytes), Int(args[1]), alignment);
  result->real = index;
  IBuffer* b = Buffer_Get(index);
  if (!b) return Error_Report("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
  Buffer_CopyFromMemory(b, vb->data, int32_t(VertexBytes(vb, stride)), int32_t(first * stride), int32_t(bytes), 0, false,
                        false, false);
}
}  // namespace

BUFFER_BUILTIN(BufferCreateFromVertexBuffer) { CreateFromVertexBuffer(result, argc, args, false); }
BUFFER_BUILTIN(BufferCreateFromVertexBufferExt) { CreateFromVertexBuffer(result, argc, args, true); }

BUFFER_BUILTIN(BufferCopyFromVertexBuffer) {
  const char* prefix = "buffer_copy_from_vertex_buffer: ";
  result->kind = VALUE_REAL;
  result->real = 0;
  if (argc != 5) return Error_Report("buffer_copy_from_vertex_buffer: Illegal argument count", false);
  for (int32_t i = 0; i < 5; ++i)
    if (!IsReal(args[i])) return Error_Report("buffer_copy_from_vertex_buffer: Illegal argument type", false);
  int32_t stride = 0;
  SVertexBuffer* vb = ReadableVertexBuffer(args[0], prefix, "Illegal Vertex Buffer Index",
                                           "Can't copy from frozen vertex buffer.",
                                           "Can't copy from empty vertex buffer.", &stride);
  if (!vb) return;
  int64_t available = VertexBytes(vb, stride) / stride;
  int64_t first = Int(args[1]), count = Int(args[2]);
  if (count <= 0) return Error_Report("buffer_copy_from_vertex_buffer: Specified number of verts invalid.", false);
  if (first < 0 || first >= available)
    return Error_Report("buffer_copy_from_vertex_buffer: Specified start vertex out of range.", false);
  if (count > available - first) count = available - first;
  IBuffer* dest = Buffer_Get(Int(args[3]));
  if (!dest) return Error_Report("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index", false);
  bool grow = dest->kind == eBuffer_Grow || dest->size == 0;
  Buffer_CopyFromMemory(dest, vb->data, int32_t(VertexBytes(vb, stride)), int32_t(first * stride),
                        int32_t(count * stride), Int(args[4]), grow, dest->kind == eBuffer_Wrap, false);
}

BUFFER_BUILTIN(BufferSetSurface) {
  Error_Report("Error in buffer_set_surface(): Not yet implemented.", false);
  result->kind = VALUE_REAL;
  result->real = -1;
}

void InitBufferFunctions() {
  Function_Add("buffer_create", F_BufferCreate, 3);
  Function_Add("buffer_delete", F_BufferDelete, 1);
  Function_Add("buffer_write", F_BufferWrite, 3);
  Function_Add("buffer_read", F_BufferRead, 2);
  Function_Add("buffer_poke", F_BufferPoke, 4);
  Function_Add("buffer_peek", F_BufferPeek, 3);
  Function_Add("buffer_seek", F_BufferSeek, 3);
  Function_Add("buffer_save", F_BufferSave, 2);
  Function_Add("buffer_save_ext", F_BufferSaveExt, 4);
  Function_Add("buffer_load", F_BufferLoad, 1);
  Function_Add("buffer_load_ext", F_BufferLoadExt, 3);
  Function_Add("buffer_load_partial", F_BufferLoadPartial, 5);
  Function_Add("buffer_save_async", F_BufferSaveAsync, 4);
  Function_Add("buffer_load_async", F_BufferLoadAsync, 4);
  Function_Add("buffer_async_group_begin", F_BufferAsyncGroupBegin, 1);
  Function_Add("buffer_async_group_end", F_BufferAsyncGroupEnd, 0);
  Function_Add("buffer_async_group_option", F_BufferAsyncGroupOption, 2);
  Function_Add("buffer_copy", F_BufferCopy, 5);
  Function_Add("buffer_fill", F_BufferFill, 5);
  Function_Add("buffer_get_size", F_BufferGetSize, 1);
  Function_Add("buffer_tell", F_BufferTell, 1);
  Function_Add("buffer_resize", F_BufferResize, 2);
  Function_Add("buffer_md5", F_BufferMD5, 3);
  Function_Add("buffer_sha1", F_BufferSHA1, 3);
  Function_Add("buffer_base64_encode", F_BufferBase64Encode, 3);
  Function_Add("buffer_base64_decode", F_BufferBase64Decode, 1);
  Function_Add("buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3);
  Function_Add("buffer_sizeof", F_BufferSizeof, 1);
  Function_Add("buffer_get_address", F_BufferGetAddress, 1);
  Function_Add("buffer_get_surface", F_BufferGetSurface, 5);
  Function_Add("buffer_set_surface", F_BufferSetSurface, 5);
  Function_Add("buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3);
  Function_Add("buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5);
  Function_Add("buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5);
}
