/*
 * Lets scripts build vertex buffers value by value, then submit or freeze them. vertex_begin ties
 * a format to a buffer, the writers add elements, and vertex_end turns the building format into
 * the finished one that vertex_submit asks for. Writers, submit and freeze come in two versions:
 * the checked one reports misuse and its writers place elements by the format, while the unchecked
 * one stays silent and its writers append in call order. Buffers can also be filled from raw bytes
 * and count as finished at once.
 */
#include "Function/Function_VertexBuffer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Buffer/IBuffer.h"
#include "Graphics/Graphics_Colour.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_Graphics.h"
#include "Graphics_API/Graphics_VertexBuffer.h"
#include "Graphics_API/Graphics_VertexFormat.h"
#include "Runner/Runner_Main.h"

#include "Files/Code/Code_Builtin.h"
#include "Platform/StartupCode.h"

namespace {
bool AllReal(const ScriptValue* a, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (a[i].Kind() != VALUE_REAL) return false;
  return true;
}
// Any kind but a real reads as 0, which as a buffer number means buffer 0; the checked routines
// therefore test the kinds first.
int32_t Trunc(const ScriptValue* a, int32_t i) { return Value_TruncInt32(a[i].Kind() == VALUE_REAL ? a[i].real : 0); }
float F(const ScriptValue* a, int32_t i) { return a[i].Kind() == VALUE_REAL ? float(a[i].real) : 0.0f; }
// Used for the last argument of vertex_submit, which may be a plain number or a handle.
bool IsNumberOrPointer(const ScriptValue& v) {
  uint32_t k = v.Kind();
  return k == VALUE_REAL || k == VALUE_INT64 || k == VALUE_INT32 || k == VALUE_PTR;
}

// --- writers

// What a writer fills: the element's data type and usage (0: any usage), its byte count, and its values.
struct SWrite {
  // Zero in the usage is a wildcard in the element search of Checked.
  int32_t type, usage;
  uint8_t bytes[16];
  uint32_t size;
};

// At most four values fit the 16 bytes of SWrite. Each double is narrowed to a 4-byte float.
void PutFloats(SWrite* w, const ScriptValue* a, int32_t from, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    float f = F(a, from + i);
    memcpy(w->bytes + 4 * i, &f, 4);
  }
  w->size = uint32_t(4 * n);
}

enum EWriter { W_POSITION, W_POSITION3D, W_COLOUR, W_ARGB, W_TEXCOORD, W_NORMAL, W_F1, W_F2, W_F3, W_F4, W_UBYTE4 };
// Indexed by EWriter, so the order must match the enum. The counts include the buffer: 3 for
// W_POSITION is the buffer, x and y. The table of switched built-ins repeats these numbers and
// must agree.
const int32_t kArgs[11] = {3, 4, 3, 2, 3, 4, 2, 3, 4, 5, 5};

SWrite Build(EWriter which, const ScriptValue* a) {
  // Zeroing matters: the float and byte writers set no usage and so match an element of their type
  // whatever it is used for.
  SWrite w = {};
  switch (which) {
    case W_POSITION: w.type = 2, w.usage = 1; PutFloats(&w, a, 1, 2); break;
    case W_POSITION3D: w.type = 3, w.usage = 1; PutFloats(&w, a, 1, 3); break;
    case W_COLOUR: {
      w.type = 5, w.usage = 2;
      // Combines a colour and a separate alpha into one packed word, whereas W_ARGB below takes a
      // single number that is already packed.
      uint32_t c = Colour_ToARGB(Value_Colour(a[1].Kind() == VALUE_REAL ? a[1].real : 0), F(a, 2));
      memcpy(w.bytes, &c, 4);
      w.size = 4;
      break;
    }
    case W_ARGB: {
      w.type = 5, w.usage = 2;
      uint32_t c = Value_Colour(a[1].Kind() == VALUE_REAL ? a[1].real : 0);
      memcpy(w.bytes, &c, 4);
      w.size = 4;
      break;
    }
    case W_TEXCOORD: w.type = 2, w.usage = 4; PutFloats(&w, a, 1, 2); break;
    case W_NORMAL: w.type = 3, w.usage = 3; PutFloats(&w, a, 1, 3); break;
    case W_F1: w.type = 1; PutFloats(&w, a, 1, 1); break;
    case W_F2: w.type = 2; PutFloats(&w, a, 1, 2); break;
    case W_F3: w.type = 3; PutFloats(&w, a, 1, 3); break;
    case W_F4: w.type = 4; PutFloats(&w, a, 1, 4); break;
    case W_UBYTE4:
      w.type = 6;
      // Each value is truncated and keeps its low 8 bits: 300 is stored as 44 and -1 as 255.
      for (int32_t i = 0; i < 4; ++i) w.bytes[i] = uint8_t(Trunc(a, 1 + i));
      w.size = 4;
      break;
  }
  return w;
}

// Finds the place of a value by the format, so the elements of one vertex may arrive in any order.
// A vertex is complete once each element bit of the format has been written.
void Checked(EWriter which, ScriptValue* result, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0);
  if (argc != kArgs[which]) return Error_Report("VERTEX BUILDER: Illegal argument count", true);
  if (!AllReal(args, argc)) return Error_Report("VERTEX BUILDER: Illegal argument type", true);
  SVertexBuffer* b = VertexBuffer_Get(Trunc(args, 0));
  // A frozen buffer takes no more writes.
  if (!b || b->frozen) return Error_Report("VERTEX BUILDER: Illegal vertex buffer specified.", true);
  CVertexFormat* f = b->building;
  if (!f) return Error_Report("VERTEX BUILDER: Must use vertex_begin() before writing to buffer", true);
  // Room for a whole vertex is made at its first element, so the later elements of that vertex
  // need no growth. It must happen before the address below is computed from the data pointer.
  if (b->writtenMask == 0 && !VertexBuffer_Grow(b, uint32_t(f->stride), uint32_t(f->stride))) return;
  SWrite w = Build(which, args);
  const SVertexElement* target = nullptr;
  bool matched = false;
  for (int32_t i = 0; i < f->count; ++i) {
    const SVertexElement& e = f->elements[i];
    // Takes the first matching element not yet written, so in a format with two texture
    // coordinates the first call fills the first and the second call the second.
    if (e.type != w.type || (w.usage && e.usage != w.usage)) continue;
    // Remembered apart from the target, to tell "not in this format" from "already written in this
    // vertex".
    matched = true;
    if (!(b->writtenMask & e.bit)) {
      target = &e;
      break;
    }
  }
  if (!matched) return Error_Report("VERTEX BUILDER: Vertex format does not contain selected type.\n\n", true);
  if (!target)
    return Error_Report("VERTEX BUILDER: element already written, must write the whole vertex first\n\n", true);
  // The address is taken before the position moves on, because the last element of a vertex
  // advances it below and the bytes are copied only after that.
  uint8_t* dest = b->data + b->writePosition + target->offset;
  b->writtenMask |= target->bit;
  // With an 8-byte position followed by a 4-byte colour, the colour may come first and goes to
  // offset 8; the position then completes the mask, the vertex count rises by one and the write
  // position moves on by 12.
  if (b->writtenMask == f->mask) {
    b->writtenMask = 0;
    ++b->vertexCount;
    b->writePosition += uint32_t(f->stride);
  }
  memcpy(dest, w.bytes, w.size);
}

// Writes in format order without checks of the script's use; a missing buffer or format still writes nothing.
void Unchecked(EWriter which, ScriptValue* result, int32_t argc, ScriptValue* args) {
  Result_SetReal(result, 0);
  // Extra arguments are ignored here; only too few stop the write.
  if (argc < kArgs[which] || !args) return;
  SVertexBuffer* b = VertexBuffer_Get(Trunc(args, 0));
  if (!b || b->frozen || !b->building) return;
  SWrite w = Build(which, args);
  // Makes room for this element only, since each write extends the data by its own size.
  if (!VertexBuffer_Grow(b, w.size, uint32_t(b->building->stride))) return;
  memcpy(b->data + b->writePosition, w.bytes, w.size);
  b->writePosition += w.size;
  // Counts writes, not which elements they were: with three elements in the format, every third
  // write completes a vertex. A value of the wrong size or order shifts everything behind it.
  if (++b->elementCounter >= b->elementCount) {
    ++b->vertexCount;
    b->elementCounter = 0;
  }
}

// Pastes two routines per writer, such as F_PositionChecked and F_PositionUnchecked, which the
// switched table below refers to by name.
#define WRITERS(Name, which)                                                        \
  BUILTIN(F_##Name##Checked) { Checked(which, result, argc, args); }       \
  BUILTIN(F_##Name##Unchecked) { Unchecked(which, result, argc, args); }
WRITERS(Position, W_POSITION)
WRITERS(Position3D, W_POSITION3D)
WRITERS(Colour, W_COLOUR)
WRITERS(Argb, W_ARGB)
WRITERS(Texcoord, W_TEXCOORD)
WRITERS(Normal, W_NORMAL)
WRITERS(Float1, W_F1)
WRITERS(Float2, W_F2)
WRITERS(Float3, W_F3)
WRITERS(Float4, W_F4)
WRITERS(Ubyte4, W_UBYTE4)

// --- buffers

BUILTIN(F_CreateBuffer) {
  Result_SetReal(result, -1);
  if (argc != 0) return Error_Report("vertex_create_buffer: Illegal argument count", true);
  // Only a starting size in bytes; the writers grow the buffer as needed.
  Result_SetReal(result, VertexBuffer_Create(32768));
}
BUILTIN(F_CreateBufferExt) {
  Result_SetReal(result, -1);
  if (argc != 1) return Error_Report("vertex_create_buffer: Illegal argument count", true);
  if (args[0].Kind() != VALUE_REAL) return Error_Report("vertex_create_buffer: Illegal argument type", true);
  int32_t size = Trunc(args, 0);
  // Sizes below 256, negative ones included, are raised to 256. This has to happen before the
  // cast, which would turn a negative number into a huge one.
  int32_t id = VertexBuffer_Create(uint32_t(size < 256 ? 256 : size));
  if (id < 0) {
    char text[96];
    // Quotes the size the script asked for, not the raised one.
    snprintf(text, sizeof text, "vertex_create_buffer: could not create vertex buffer of %d bytes", size);
    return Error_Report(text, true);
  }
  Result_SetReal(result, id);
}
BUILTIN(F_DeleteBuffer) {
  Result_SetReal(result, -1);
  if (argc != 1) return Error_Report("vertex_delete_buffer: Illegal argument count", true);
  if (args[0].Kind() != VALUE_REAL) return Error_Report("vertex_delete_buffer: Illegal argument type", true);
  int32_t id = Trunc(args, 0);
  // Looked up first so that an unknown number is reported; a successful deletion leaves the result
  // at -1 as well.
  if (!VertexBuffer_Get(id)) return Error_Report("vertex_delete_buffer: Invalid vertex buffer specified", true);
  VertexBuffer_Delete(id);
}
BUILTIN(F_Begin) {
  Result_SetReal(result, 0);
  if (argc != 2) return Error_Report("vertex_begin: Illegal argument count", true);
  if (!AllReal(args, 2)) return Error_Report("vertex_begin: Illegal argument type", true);
  SVertexBuffer* b = VertexBuffer_Get(Trunc(args, 0));
  if (!b || b->frozen) return Error_Report("vertex_begin: Illegal vertex buffer specified.", true);
  CVertexFormat* f = VertexFormat_Get(Trunc(args, 1));
  if (!f) return Error_Report("vertex_create_buffer: Illegal vertex format specified", true);
  // Starts over at the front of the buffer, so vertices from an earlier build are overwritten. The
  // progress of both writer versions is reset, the mask of the checked and the counter of the
  // unchecked.
  b->writtenMask = 0;
  b->writePosition = 0;
  b->vertexCount = 0;
  b->elementCounter = 0;
  // The writers take a non-null building format as the sign that a build is open.
  b->building = f;
  b->elementCount = f->count;
}
BUILTIN(F_End) {
  Result_SetReal(result, 0);
  if (argc != 1) return Error_Report("vertex_end: Illegal argument count", true);
  if (args[0].Kind() != VALUE_REAL) return Error_Report("vertex_end: Illegal argument type", true);
  SVertexBuffer* b = VertexBuffer_Get(Trunc(args, 0));
  if (!b || b->frozen) return Error_Report("vertex_end: Illegal vertex buffer specified.", true);
  // A set mask means the checked writers have begun a vertex and not completed it.
  if (b->writtenMask != 0) return Error_Report("vertex_end: Must finish writing vertex before end.", true);
  // Submitting looks at the finished format, and clearing the building one makes the writers
  // refuse and lets the buffer be frozen.
  b->finished = b->building;
  b->building = nullptr;
}
BUILTIN(F_SubmitChecked) {
  Result_SetReal(result, -1);
  if (argc != 3) return Error_Report("vertex_submit: Illegal argument count", true);
  // Only the first two arguments must be reals; the third may also be an integer or a pointer.
  if (!AllReal(args, 2) || !IsNumberOrPointer(args[2]))
    return Error_Report("vertex_submit: Illegal argument type", true);
  SVertexBuffer* b = VertexBuffer_Get(Trunc(args, 0));
  if (!b) return Error_Report("vertex_submit: Illegal vertex buffer specified.", true);
  if (!b->finished) return Error_Report("vertex_submit: Must finish with vertex_end() before submitting.", true);
  int32_t kind = Trunc(args, 1);
  if (kind < 1 || kind > 5) return Error_Report("vertex_submit: Primitive type error.", true);
  VertexBuffer_Submit(b, kind, Graphic_ArgumentHandle(args, 2));
}
BUILTIN(F_SubmitUnchecked) {
  // No answer but -1 is ever set, so a script cannot read success or failure from it.
  Result_SetReal(result, -1);
  if (argc < 3 || !args) return;
  int32_t kind = Trunc(args, 1);
  // The device takes only its own primitive kinds, checked or not.
  if (kind < 1 || kind > 6) return;
  VertexBuffer_Submit(VertexBuffer_Get(Trunc(args, 0)), kind, Graphic_ArgumentHandle(args, 2));
}
BUILTIN(F_FreezeChecked) {
  Result_SetReal(result, -1);
  if (argc != 1) return Error_Report("vertex_freeze: Illegal argument count", true);
  if (args[0].Kind() != VALUE_REAL) return Error_Report("vertex_freeze: Illegal argument type", true);
  SVertexBuffer* b = VertexBuffer_Get(Trunc(args, 0));
  if (!b) return Error_Report("vertex_freeze: Illegal vertex buffer specified.", true);
  // Tested before the frozen state so that an open build gets its own message.
  if (b->building) return Error_Report("vertex_freeze: must end the vertex builder first", true);
  if (b->frozen) return Error_Report("vertex_freeze: Illegal vertex buffer specified.", true);
  VertexBuffer_Freeze(b);
}
BUILTIN(F_FreezeUnchecked) {
  Result_SetReal(result, -1);
  if (argc < 1 || !args) return;
  SVertexBuffer* b = VertexBuffer_Get(Trunc(args, 0));
  // The same three conditions as in the checked version, but a failed one just does nothing.
  if (b && !b->building && !b->frozen) VertexBuffer_Freeze(b);
}
BUILTIN(F_GetNumber) {
  Result_SetReal(result, 0);
  if (argc != 1) return Error_Report("vertex_get_number: Illegal argument count", true);
  if (args[0].Kind() != VALUE_REAL) return Error_Report("vertex_get_number: Illegal argument type", true);
  SVertexBuffer* b = VertexBuffer_Get(Trunc(args, 0));
  if (!b) return Error_Report("vertex_get_number: specified vertex buffer doesn't exists", true);
  // Counts completed vertices, also while a build is still open.
  Result_SetReal(result, b->vertexCount);
}
// A buffer made from bytes: finished in format f, holding `size` bytes of `vertices` vertices.
void MarkFilled(SVertexBuffer* b, CVertexFormat* f, uint32_t size, int32_t vertices) {
  // Leaves the state that a finished build would have, so the buffer can be submitted without
  // vertex_begin and vertex_end.
  b->finished = f;
  b->building = nullptr;
  b->writtenMask = 0;
  b->elementCounter = 0;
  b->writePosition = size;
  b->vertexCount = vertices;
  b->elementCount = f->count;
}
BUILTIN(F_FromBuffer) {
  Result_SetReal(result, -1);
  if (argc != 2) return Error_Report("vertex_create_buffer_from_buffer: Illegal argument count", true);
  if (!AllReal(args, 2)) return Error_Report("vertex_create_buffer_from_buffer: Illegal argument type", true);
  IBuffer* src = Buffer_Get(Trunc(args, 0));
  if (!src) return Error_Report("vertex_create_buffer_from_buffer: specified buffer doesn't exists", true);
  CVertexFormat* f = VertexFormat_Get(Trunc(args, 1));
  if (!f) return Error_Report("vertex_create_buffer_from_buffer: specified vertex format doesn't exist", true);
  // Keeps the used size between 0 and the source's real size, as the copy below reads that many
  // bytes.
  int32_t used = src->usedSize < 0 ? 0 : src->usedSize > src->size ? src->size : src->usedSize;
  // The capacity is at least 256 bytes, but MarkFilled records only the bytes really copied.
  int32_t id = VertexBuffer_Create(uint32_t(used < 256 ? 256 : used));
  SVertexBuffer* b = VertexBuffer_Get(id);
  if (!b) return Error_Report("vertex_create_buffer_from_buffer: could not create vertex buffer", true);
  if (used > 0) memcpy(b->data, src->data, size_t(used));
  // Counts whole vertices only: 100 bytes at a stride of 12 make 8, with 4 bytes left over. A
  // stride of 0 would otherwise divide by zero.
  MarkFilled(b, f, uint32_t(used), f->stride > 0 ? used / f->stride : 0);
  Result_SetReal(result, id);
}
BUILTIN(F_FromBufferExt) {
  Result_SetReal(result, -1);
  if (argc != 4) return Error_Report("vertex_create_buffer_from_buffer_ext: Illegal argument count", true);
  if (!AllReal(args, 4)) return Error_Report("vertex_create_buffer_from_buffer_ext: Illegal argument type", true);
  IBuffer* src = Buffer_Get(Trunc(args, 0));
  if (!src) return Error_Report("vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists", true);
  CVertexFormat* f = VertexFormat_Get(Trunc(args, 1));
  if (!f) return Error_Report("vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist", true);
  int32_t offset = Trunc(args, 2), count = Trunc(args, 3);
  // Multiplied in 64 bits, since 32 would overflow: a stride of 36 times 100,000,000 vertices is
  // 3,600,000,000, which the test below then rejects.
  int64_t size = int64_t(f->stride) * count;
  // No vertices, a start outside the source or a size past what a buffer holds makes nothing.
  bool wrap = src->kind == 2;
  // For a wrapping source the end is not tested, because the copy continues at its start. Other
  // sources must hold the whole range.
  if (count < 1 || size <= 0 || size > 0x7FFFFFFF || offset < 0 || (!wrap && int64_t(offset) + size > src->size) ||
      src->size <= 0)
    return Error_Report("vertex_create_buffer_from_buffer_ext: could not create vertex buffer", true);
  int32_t id = VertexBuffer_Create(uint32_t(size));
  SVertexBuffer* b = VertexBuffer_Get(id);
  if (!b || Buffer_CopyRawWrapped(b->data, int32_t(size), src->data, src->size, offset, int32_t(size), 0, false,
                                  wrap) < 0) {
    // Removes the new buffer before reporting, so a failed copy leaves no half-made one behind.
    VertexBuffer_Delete(id);
    return Error_Report("vertex_create_buffer_from_buffer_ext: could not create vertex buffer", true);
  }
  // The script's count can be used as it is, because the size was computed from it.
  MarkFilled(b, f, uint32_t(size), count);
  Result_SetReal(result, id);
}

// Pairs the two versions of one built-in; they share the name and the argument count, so swapping
// them changes neither.
struct SWriterEntry {
  const char* name;
  BuiltinRoutine checked, unchecked;
  int32_t argCount;
};
// Serves both registration and the later swap, so a built-in added here takes part in both.
const SWriterEntry kSwitched[] = {
    {"vertex_position", F_PositionChecked, F_PositionUnchecked, 3},
    {"vertex_position_3d", F_Position3DChecked, F_Position3DUnchecked, 4},
    {"vertex_colour", F_ColourChecked, F_ColourUnchecked, 3},
    {"vertex_argb", F_ArgbChecked, F_ArgbUnchecked, 2},
    {"vertex_texcoord", F_TexcoordChecked, F_TexcoordUnchecked, 3},
    {"vertex_normal", F_NormalChecked, F_NormalUnchecked, 4},
    {"vertex_float1", F_Float1Checked, F_Float1Unchecked, 2},
    {"vertex_float2", F_Float2Checked, F_Float2Unchecked, 3},
    {"vertex_float3", F_Float3Checked, F_Float3Unchecked, 4},
    {"vertex_float4", F_Float4Checked, F_Float4Unchecked, 5},
    {"vertex_ubyte4", F_Ubyte4Checked, F_Ubyte4Unchecked, 5},
    {"vertex_submit", F_SubmitChecked, F_SubmitUnchecked, 3},
    {"vertex_freeze", F_FreezeChecked, F_FreezeUnchecked, 1},
};
}  // namespace

// Registers in three steps to keep the order of the names: the switched built-ins belong between
// the two plain tables. They start out in their checked version.
STARTUP_CODE void InitVertexBufferFunctions() {
  static const SBuiltinEntry kFirst[] = {
      {"vertex_create_buffer", F_CreateBuffer, 0},
      {"vertex_create_buffer_ext", F_CreateBufferExt, 1},
      {"vertex_delete_buffer", F_DeleteBuffer, 1},
      {"vertex_begin", F_Begin, 2},
      {"vertex_end", F_End, 1},
  };
  Builtin_AddAll(kFirst);
  for (const SWriterEntry& e : kSwitched) Function_Add(e.name, e.checked, e.argCount);
  static const SBuiltinEntry kSecond[] = {
      {"vertex_get_number", F_GetNumber, 1},
      {"vertex_create_buffer_from_buffer", F_FromBuffer, 2},
      {"vertex_create_buffer_from_buffer_ext", F_FromBufferExt, 4},
  };
  Builtin_AddAll(kSecond);
}

// Swaps the routines behind names that are already registered, so it must run after
// InitVertexBufferFunctions. The two writer versions track a vertex differently, one by mask and
// one by counter, so a swap belongs between builds and not inside one.
void VertexBuffer_SelectWriters(bool checked) {
  for (const SWriterEntry& e : kSwitched) Function_Replace(e.name, checked ? e.checked : e.unchecked);
}
