// The script value: 16 bytes {payload, flags, kind}. A value owns its string
// and shares its array by reference count.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Files/Base/Numbers.h"

struct ScriptArray;

enum ValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_INT64 = 3,
  VALUE_INT32 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_PTR = 6,
  VALUE_VEC3 = 7,
  VALUE_MATRIX = 8,
};

constexpr uint32_t VALUE_KIND_MASK = 0x00FFFFFFu;
constexpr uint32_t VALUE_MARK_LIST = 0x40000000u;  // a real that is an owned nested list id
constexpr uint32_t VALUE_MARK_MAP = 0x80000000u;   // a real that is an owned nested map id

struct ScriptValue {
  union {
    double real;
    int64_t i64;
    int32_t i32;
    char* str;
    ScriptArray* arr;
    void* ptr;
  };
  uint32_t flags;
  uint32_t kind;

  uint32_t Kind() const { return kind & VALUE_KIND_MASK; }
};
static_assert(sizeof(ScriptValue) == 16, "script values are 16 bytes");

// A pointer value (a texture handle, say) as every comparison of both
// executors reads it: its address as a whole number.
inline int64_t Value_PointerNumber(const ScriptValue* v) { return int64_t(intptr_t(v->ptr)); }

// Packed element index: row * 32000 + column; ARRAY_NO_INDEX means the whole value.
constexpr int32_t ARRAY_ROW_STRIDE = 32000;
constexpr int32_t ARRAY_NO_INDEX = INT32_MIN;

// --- Value operations
// Value_Free's half for values that own something (a string or an array).
void Value_FreeOwned(ScriptValue* v);
// Inline: most values own nothing, and every temporary is freed.
inline void Value_Free(ScriptValue* v) {
  if (!v) return;
  const uint32_t kind = v->Kind();
  if (kind == VALUE_STRING || kind == VALUE_ARRAY) Value_FreeOwned(v);
  v->kind = VALUE_UNDEFINED;
  v->i64 = 0;
}
void Value_CopyAny(ScriptValue* dst, const ScriptValue* src);
// Inline for the common real copied over a value that holds no text.
inline void Value_Copy(ScriptValue* dst, const ScriptValue* src) {
  if (src->kind == VALUE_REAL && dst->kind != VALUE_STRING) {
    dst->i64 = src->i64;
    dst->kind = VALUE_REAL;
    return;
  }
  Value_CopyAny(dst, src);
}
// Value_Copy's core: sets dst's kind and payload from src without letting go of
// what dst held; texts are duplicated, arrays shared (one more reference).
void Value_CopyPayload(ScriptValue* dst, const ScriptValue* src);
bool Value_Equal(const ScriptValue* a, const ScriptValue* b);

// A growing text owned by the caller: cursor, start of block, capacity in bytes.
struct TextBuffer {
  char* cursor = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
};
void TextBuffer_Append(TextBuffer* tb, const char* text);
void TextBuffer_Free(TextBuffer* tb);
void Value_ToText(TextBuffer* tb, const ScriptValue* v);
// The one whole-number text of every place that writes a real as text
// (string(), messages, the error report's variables): a real equal to its
// 64-bit integer part is written as that integer, so -0 is "0" and
// 3000000000 has no decimals. False, nothing written, for fractions, NaN and
// numbers past 64 bits, which each place writes its own way.
bool Value_WholeNumberText(double d, char* text, size_t capacity);

// Convenience constructors for engine code and tests (the destination is overwritten).
inline void Value_SetReal(ScriptValue* v, double d) {
  v->real = d;
  v->kind = VALUE_REAL;
}
void Value_SetString(ScriptValue* v, const char* text);  // copies the text
void Value_SetUndefined(ScriptValue* v);

// Comparison epsilon (math_set_epsilon), initially 1e-10.
extern double g_ValueEpsilon;

// Name of the built-in now running, used in argument messages.
extern const char* g_CurrentBuiltinName;

// Debugger watch evaluation: errors are captured instead of ending the game.
extern bool g_ErrorCapture;
extern bool g_ErrorPending;

// The running script's 16 argument values (argument0 .. argument15): each
// script call points this at an array of its own (the virtual machine's frame
// or Script_Execute's) and points it back when the script ends; outside any
// script it is the game's own array.
constexpr int SCRIPT_ARG_COUNT = 16;
extern ScriptValue* g_ScriptArguments;
// Counts stores through the argument variables: a script frame that sees it
// unchanged when it ends knows its values past the call's own arguments
// are still zero bytes.
extern uint32_t g_ScriptArgumentStores;
void Arguments_FreeAll();

// --- Argument readers for built-ins (argument array, zero-based index)
double Argument_GetReal(const ScriptValue* args, int index);
int32_t Argument_GetInt(const ScriptValue* args, int index);
intptr_t Argument_GetPointer(const ScriptValue* args, int index);
const char* Argument_GetString(const ScriptValue* args, int index);

// Reports through Error_Report as fatal and ends the process with a failure
// status; with error capture on it only sets the pending flag and returns.
void Error_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- Strings (tracked blocks)
char* String_Dup(const char* text);
char* String_DupRange(const char* text, size_t length);  // length bytes, then a NUL
char* String_Concat(const char* a, const char* b);

// Every string a script makes (built-ins, "+", "*") is shorter than this
// many bytes; a longer result is refused with String_TooLongMessage's text.
constexpr uint64_t STRING_MAX_BYTES = uint64_t(1) << 28;
// "<what>: result of <length> bytes is longer than the 268435455 allowed".
void String_TooLongMessage(char* buffer, size_t size, const char* what, uint64_t length);
// a followed by b (null as empty), or null when that would pass the limit.
char* String_ConcatLimited(const char* a, const char* b);
// Appends text (null as empty) to the string v holds, in place: each value
// owns its text, so nothing else sees the change. The block keeps room to
// spare, grown by half again as needed, and its length in the allocator's
// tag word, so a loop of appends costs time linear in the text appended.
// False, v unchanged, when the result would pass STRING_MAX_BYTES.
bool Value_AppendString(ScriptValue* v, const char* text);

// --- Arrays
struct ScriptArrayRow {
  int32_t length;
  ScriptValue* elements;
};

struct ScriptArray {
  int32_t refCount;
  ScriptArrayRow* rows;
  union {
    ScriptValue* owner;
    ScriptArray* nextDead;  // once unreferenced: the next array waiting to be destroyed
  };
  int32_t rowCount;
};

// Written by a failed element access; read by the VM and variable access to word their messages.
struct ArrayIndexError {
  uint8_t flag;
  int32_t row;
  int32_t column;
  int32_t rowCount;
  int32_t rowLength;
};
extern ArrayIndexError g_ArrayIndexError;

ScriptArray* Array_Create(ScriptValue* owner);
// Drops the reference held by `holder` (clearing the owner link when it is the
// owner) and destroys the array at zero; Value_Free's share of the work.
// Arrays nested inside it are destroyed one after another, not one call
// deeper each, so a nest of any depth costs no stack.
void Array_Release(ScriptArray* arr, const ScriptValue* holder);
bool Value_ArrayGet(ScriptValue* dst, ScriptValue* src, int32_t index);
void Value_SetElement(ScriptValue* v, ScriptValue* src, int32_t index);
void Value_ArraySet(ScriptValue* v, const ScriptValue* src, int32_t index);
ScriptValue* Value_ArraySlotForWrite(ScriptValue* v, int32_t index);
ScriptArray* Array_CopyOnWrite(ScriptArray* arr, ScriptValue* newOwner);
void Value_DeepCopy(ScriptValue* dst, const ScriptValue* src);
